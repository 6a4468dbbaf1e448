// The main port's BLOB requests: a BLOB of a record opened on the server-side cursor and sent whole, read,
// written and truncated piece by piece, its size, freed one by one or all at once; the text-index
// parameters; a copy of the current record with its BLOBs; and the BLOB list that single-record appends and
// modifies carry. A BLOB is named by the negated handle of the cursor's buffer in the record the client sends
// back, and only the cursor's own open BLOBs are ever found by it.
#pragma once

#include "db/server/server_thread.h"
#include "platform/rtl/sys_types.h"

class TDataCursor;

// Puts the BLOB requests' handlers into the main port's table.
void InstallBlobRequests(TRequestTable& Table);

// Reads the BLOB list of a single-record append or modify and applies it to Record: each listed BLOB of the
// cursor takes the bytes sent and the record names it. 11308 for a count above the table's BLOB fields, a
// handle that is not one of the cursor's open BLOBs and a length that its bytes do not bear out; 10030 for a
// BLOB the cursor opened only for reading. For a modify, Stored is the record being changed: a BLOB field
// that names none of the cursor's buffers (one the client opened and left unchanged) keeps its stored value.
void ApplyBlobList(TServerThread& Thread, TDataCursor& Cursor, Byte* Record, const Byte* Stored);
