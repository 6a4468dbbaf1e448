#include "platform/rtl/strings.h"

#include <gtest/gtest.h>
