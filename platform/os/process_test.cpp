#include "platform/os/process.h"

#include <gtest/gtest.h>
