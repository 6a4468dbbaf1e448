#include "db/storage/engine_text.h"
