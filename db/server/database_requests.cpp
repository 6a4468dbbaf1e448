#include "db/server/database_requests.h"

#include "db/remote/remote_requests.h"
#include "db/server/server_session.h"

void InstallDatabaseRequests(TRequestTable&) {}

bool IsPlainFileName(const AnsiString&) { return false; }
