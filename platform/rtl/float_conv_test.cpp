#include "platform/rtl/float_conv.h"

#include <gtest/gtest.h>
