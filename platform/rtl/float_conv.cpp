#include "platform/rtl/float_conv.h"
