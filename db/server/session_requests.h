// The main port's session requests: connect, reconnect, login, logout and the session settings, and the
// database rights the other requests check.
#pragma once

#include "db/server/server_thread.h"

// A connection whose logins are refused this many times is closed after the last refusal.
constexpr Integer kMaxRefusedLogins = 3;

// Puts the session requests' handlers into the main port's table.
void InstallSessionRequests(TRequestTable& Table);

class TServerSession;

// The folder of the session's own in-memory database, named by the server's session number.
AnsiString MemoryDirectoryName(const TServerSession& Session);

// The right (0 to 10) a main-port request needs on the database of its cursor or statement; -1 for a request
// that needs none.
Integer RequestRight(Word RequestCode);
// Raises 11288 with the user's and the database's names when the request needs a right the session's user
// lacks on Database; does nothing for a request that needs none.
void CheckRequestRight(TServerThread& Thread, Word RequestCode, TDataDirectory* Database);
