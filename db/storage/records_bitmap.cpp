#include "db/storage/records_bitmap.h"
