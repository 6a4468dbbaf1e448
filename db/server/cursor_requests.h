// The main port's cursor and table requests: creating, opening and closing server-side cursors, moving and
// reading, single-record writes, find, locate, ranges and record blocks. Each handler takes the cursor handle
// first, checks the request's right on the cursor's database, reads the rest in order, brings the cursor to
// the client's position when it names one, runs the cursor's local operation and answers with its items.
#pragma once

#include "db/server/server_thread.h"

class TDataCursor;
class TServerSession;

// Puts the cursor requests' handlers into the main port's table.
void InstallCursorRequests(TRequestTable& Table);

// The cursor's state, as replies end with it.
void WriteState(TServerThread& Thread, TDataCursor& Cursor);
// The table info a cursor's first user receives with its open. REQUIRES: Cursor is open.
void WriteTableInfo(TServerThread& Thread, TDataCursor& Cursor);
// Whether no other cursor the client holds (by handle) is open on Cursor's table: the client then lacks
// the table's info. Cursors the session's statements use among themselves are not the client's.
bool FirstClientCursor(TServerSession& Session, const TDataCursor& Cursor);
