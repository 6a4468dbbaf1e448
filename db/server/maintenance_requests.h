// The main port's table maintenance requests: create, alter, repair, upgrade, optimize and copy a table,
// indexes added and dropped, import and export of text files and record streams.
// Each handler takes the cursor handle first, checks the request's right on the cursor's database, reads the
// rest in order and runs the cursor's local operation. The call-backs a request asks for (progress, status,
// log, data lost, record errors) are pointed at the connection for that operation alone.
#pragma once

#include "db/server/server_thread.h"

// Puts the maintenance requests' handlers into the main port's table.
void InstallMaintenanceRequests(TRequestTable& Table);
