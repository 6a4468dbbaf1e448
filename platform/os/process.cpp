#include "platform/os/process.h"
