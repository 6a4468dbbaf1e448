#include "platform/rtl/numbers.h"
