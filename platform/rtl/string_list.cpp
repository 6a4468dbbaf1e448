#include "platform/rtl/string_list.h"
