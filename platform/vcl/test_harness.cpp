#include "platform/vcl/test_harness.h"
