// The main port's database requests: in-memory tables, databases and their table lists, table passwords,
// transactions, backup and restore, and what a client may ask about the server and its own account.
#pragma once

#include <initializer_list>
#include <utility>

#include "db/server/server_thread.h"

class TServerSession;

// Puts the database requests' handlers into the main port's table.
void InstallDatabaseRequests(TRequestTable& Table);

// A handler of these requests: what it raises becomes the error reply.
using TSessionHandler = bool (*)(TServerThread& Thread);
void AddSessionHandlers(TRequestTable& Table, std::initializer_list<std::pair<Word, TSessionHandler>> Handlers);
// The thread's session; 11308 without one.
TServerSession& AttachedSession(TServerThread& Thread);
