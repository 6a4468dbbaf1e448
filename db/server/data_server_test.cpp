#include "db/server/data_server.h"
