#include "db/storage/locale_string_list.h"
