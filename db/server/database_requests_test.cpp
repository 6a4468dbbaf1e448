#include "db/server/database_requests.h"
