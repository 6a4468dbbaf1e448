#include "platform/rtl/ini_file.h"
