#include "platform/rtl/list.h"

#include <gtest/gtest.h>
