#include "platform/rtl/files.h"

#include <gtest/gtest.h>
