#include "platform/rtl/list.h"
