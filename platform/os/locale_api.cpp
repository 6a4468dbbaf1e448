#include "platform/os/locale_api.h"
