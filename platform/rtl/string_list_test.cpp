#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>
