#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>
