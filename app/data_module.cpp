#include "app/data_module.h"
