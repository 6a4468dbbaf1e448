#include "db/storage/engine_locale.h"
