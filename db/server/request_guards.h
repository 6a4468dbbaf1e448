// What the main port's handlers check of what a client names and asks for beyond the request's own right: a
// table or file name from the wire is a bare name inside its database's folder, and a request that makes other
// sessions wait or fail (a table or record lock, an exclusive open, a transaction) needs a right that changes
// records. The handlers call these on the connection's own thread.
#pragma once

#include <vector>

#include "db/server/server_thread.h"
#include "platform/rtl/sys_types.h"

class TDataDirectory;

// The next text of the request, a table or file name; 11308 unless it is bare (IsBareFileName).
AnsiString ReadBareName(TServerThread& Thread);
// A name list: a count, then one bare name each. Names are read as they arrive, so a count larger than the
// request holds fails on the first missing item without memory taken for it.
std::vector<AnsiString> ReadBareNames(TServerThread& Thread);
// 11288 unless the user holds insert, update or delete on the database.
void CheckWriteRight(TServerThread& Thread, TDataDirectory* Database);
