#include "db/storage/system_services.h"
