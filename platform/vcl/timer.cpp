#include "platform/vcl/timer.h"
