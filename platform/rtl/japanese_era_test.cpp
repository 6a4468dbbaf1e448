#include "platform/rtl/japanese_era.h"

#include <gtest/gtest.h>
