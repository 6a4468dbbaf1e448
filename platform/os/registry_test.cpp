#include "platform/os/registry.h"

#include <gtest/gtest.h>
