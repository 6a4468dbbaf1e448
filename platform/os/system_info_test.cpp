#include "platform/os/system_info.h"

#include <gtest/gtest.h>
