#include "platform/os/engine_file.h"

#include <gtest/gtest.h>
