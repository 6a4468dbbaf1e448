// The main port's cursor and table requests: creating, opening and closing server-side cursors, moving and
// reading, single-record writes, find, locate, ranges and record blocks. Each handler takes the cursor handle
// first, checks the request's right on the cursor's database, reads the rest in order, brings the cursor to
// the client's position when it names one, runs the cursor's local operation and answers with its items.
#pragma once

#include "db/server/server_thread.h"

// Puts the cursor requests' handlers into the main port's table.
void InstallCursorRequests(TRequestTable& Table);
