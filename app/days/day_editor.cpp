#include "app/days/day_editor.h"

TDayCopyBuffer DayCopyBuffer;
