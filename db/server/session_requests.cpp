#include "db/server/session_requests.h"

#include "db/engine/engine_errors.h"
#include "db/storage/engine_error.h"

void InstallSessionRequests(TRequestTable&) {}

void TServerThread::ResolveDatabase(const AnsiString& DatabaseName, AnsiString&) {
  RaiseEngineError(ROVADA_REMOTENODB, "", "", DatabaseName);
}

LongWord TServerThread::DatabaseRights(const AnsiString&) { return 0; }

void TServerThread::CheckDatabaseRight(TDataDirectory*, Integer) { RaiseEngineError(ROVADA_REMOTENOTAUTH); }
