#include "platform/os/engine_file.h"
