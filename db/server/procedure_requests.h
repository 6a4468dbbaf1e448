// The main port's server procedure request (1251): a client runs a procedure of the configuration through
// the engine's procedure hook, handing it a parameter list and receiving the list as the procedure left it.
// The hook reaches the call's parameters through ServerProcedureParams on the thread that serves the call.
#pragma once

#include "db/server/server_thread.h"
#include "db/server/statement_requests.h"

class TDataSession;

// Puts the procedure request's handler into the main port's table.
void InstallProcedureRequests(TRequestTable& Table);

// The parameters of the procedure Session runs on this thread: the client's list on entry; what the
// procedure leaves in it is the reply, unless it hands back a result of its own through the hook. nullptr
// outside a call of Session.
TParameterList* ServerProcedureParams(const TDataSession* Session);
