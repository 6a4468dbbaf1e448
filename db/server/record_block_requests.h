// The main port's record-block requests beyond the plain block reads: a block read from a bookmark, a set
// of shown records refreshed, one record added or updated from a field-values block with its BLOB contents, a
// set of records deleted; and two requests that name a second object: one cursor moved onto another's record,
// and whether a table exists in a database. Every count is checked against what one reply may carry, and
// every block item against the count, before a buffer is sized from it.
#pragma once

#include "db/server/server_thread.h"

// Puts these requests' handlers into the main port's table.
void InstallRecordBlockRequests(TRequestTable& Table);
