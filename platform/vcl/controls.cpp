#include "platform/vcl/controls.h"
