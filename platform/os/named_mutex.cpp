#include "platform/os/named_mutex.h"
