#include "platform/os/named_mutex.h"

#include <gtest/gtest.h>
