#include "platform/vcl/canvas.h"
