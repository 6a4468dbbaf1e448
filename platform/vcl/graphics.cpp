#include "platform/vcl/graphics.h"
