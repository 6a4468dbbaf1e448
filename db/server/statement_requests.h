// The main port's statement requests: creating, preparing, running and freeing SQL statements on a database
// the client has open, and saving a statement's result as a table of a database of the configuration.
#pragma once

#include <vector>

#include "db/server/server_thread.h"
#include "db/storage/field_keys.h"

// Puts the statement requests' handlers into the main port's table.
void InstallStatementRequests(TRequestTable& Table);

// A parameter list as the statement and procedure requests carry it: the definitions, one buffer of values
// (at each definition's offset a null byte, 1 for a value, and the value) and the BLOBs' bytes. A BLOB's value
// is its length (4) and the handle (4, from 1) of its bytes in Blobs.
struct TParameterList {
  std::vector<TFieldDescriptor> Definitions;
  std::vector<Byte> Values;
  std::vector<AnsiString> Blobs;
};
// Reads the 2-byte count, one definition per parameter, then each value, a BLOB's followed by its bytes. The
// lengths are checked against what came.
TParameterList ReadParameterList(TServerThread& Thread);
// Writes the list in the same form; only the count (0) when there are no values. Raises before writing
// anything when a value lies outside the buffer or a BLOB's bytes are not there.
void WriteParameterList(TServerThread& Thread, const TParameterList& Params);
