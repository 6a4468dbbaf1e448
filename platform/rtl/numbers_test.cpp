#include "platform/rtl/numbers.h"

#include <gtest/gtest.h>
