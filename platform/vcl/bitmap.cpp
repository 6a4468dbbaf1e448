#include "platform/vcl/bitmap.h"
