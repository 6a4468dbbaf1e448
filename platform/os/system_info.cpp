#include "platform/os/system_info.h"
