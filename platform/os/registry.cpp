#include "platform/os/registry.h"
