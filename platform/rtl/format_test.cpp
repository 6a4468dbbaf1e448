#include "platform/rtl/format.h"

#include <gtest/gtest.h>
