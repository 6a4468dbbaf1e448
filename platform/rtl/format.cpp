#include "platform/rtl/format.h"
