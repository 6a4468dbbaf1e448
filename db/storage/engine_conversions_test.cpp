#include "db/storage/engine_conversions.h"
