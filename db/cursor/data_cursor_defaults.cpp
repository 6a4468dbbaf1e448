#include "db/cursor/data_cursor.h"
