#include "platform/rtl/date_time.h"
