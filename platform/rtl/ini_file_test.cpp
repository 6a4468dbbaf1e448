#include "platform/rtl/ini_file.h"

#include <gtest/gtest.h>
