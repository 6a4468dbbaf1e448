#include "db/storage/engine_numbers.h"
