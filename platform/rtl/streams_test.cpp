#include "platform/rtl/streams.h"

#include <gtest/gtest.h>
