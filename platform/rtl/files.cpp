#include "platform/rtl/files.h"
