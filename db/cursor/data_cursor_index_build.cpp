// Index builds and drops.
#include "db/cursor/data_cursor.h"
