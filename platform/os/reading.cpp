#include "platform/os/reading.h"
