#include "platform/vcl/data_module.h"
