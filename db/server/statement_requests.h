// The main port's statement requests: creating, preparing, running and freeing SQL statements on a database
// the client has open, and saving a statement's result as a table of a database of the configuration.
#pragma once

#include "db/server/server_thread.h"

// Puts the statement requests' handlers into the main port's table.
void InstallStatementRequests(TRequestTable& Table);
