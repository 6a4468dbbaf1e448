#include "db/storage/import_parser.h"
