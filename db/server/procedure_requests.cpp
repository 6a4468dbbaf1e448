// The server procedure request. The call's parameters live on the serving thread for the length of the
// call, so the engine's hook, which is handed the client's engine session only, finds them by that session.
#include "db/server/procedure_requests.h"

#include <cstring>

#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/database_requests.h"
#include "db/server/server_session.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"

namespace {

constexpr Word kProcedureMissing = 11300;

// The call this thread runs now.
struct TProcedureCall {
  const TDataSession* Session = nullptr;
  TParameterList* Params = nullptr;
};
thread_local TProcedureCall gCall;

class TCallScope {
 public:
  TCallScope(const TDataSession* Session, TParameterList* Params) : FSaved(gCall) { gCall = {Session, Params}; }
  ~TCallScope() { gCall = FSaved; }
  TCallScope(const TCallScope&) = delete;
  TCallScope& operator=(const TCallScope&) = delete;

 private:
  TProcedureCall FSaved;
};

// A result the hook handed back: Count definitions of 768 bytes and their values. Its BLOB values name
// their bytes among the call's.
TParameterList ResultList(const TServerProcedureResult& Result, const TParameterList& Call) {
  if (Result.Count < 0 || Result.Count > 0xFFFF ||
      Result.Descriptors.size() != static_cast<size_t>(Result.Count) * kFieldDescriptorSize) {
    RaiseEngineError(ROVADA_SQLEXEC, "The procedure's result does not hold together");
  }
  TParameterList list;
  list.Definitions.resize(static_cast<size_t>(Result.Count));
  for (size_t i = 0; i < list.Definitions.size(); ++i) {
    LoadFieldDescriptor(Result.Descriptors.data() + i * kFieldDescriptorSize, list.Definitions[i]);
  }
  list.Values = Result.Values;
  list.Blobs = Call.Blobs;
  return list;
}

bool CallProcedure(TServerThread& Thread) {
  TServerSession& session = AttachedSession(Thread);
  const AnsiString name = Thread.ReadRequestText();
  // A procedure the user may not run answers as one that does not exist.
  if (!Thread.Server().Configuration().CanExecuteProcedure(Thread.GetUserName(), name)) {
    TEngineErrorInfo info;
    info.Code = kProcedureMissing;
    info.ProcedureName = name;
    info.ServerName = Thread.Server().Name();
    RaiseEngineError(info);
  }
  TParameterList params = ReadParameterList(Thread);
  TServerProcedureResult result;
  {
    TCallScope scope(session.DataSession(), &params);
    Thread.Server().Engine().DoServerProcedure(&Thread.Server(), session.DataSession(), name, result);
  }
  const TParameterList reply = result.Count > 0 ? ResultList(result, params) : TParameterList();
  Thread.SetReplyCode(0);
  Thread.BeginReply();
  WriteParameterList(Thread, result.Count > 0 ? reply : params);
  Thread.FinishReply();
  return true;
}

}  // namespace

TParameterList* ServerProcedureParams(const TDataSession* Session) {
  return Session != nullptr && gCall.Session == Session ? gCall.Params : nullptr;
}

void InstallProcedureRequests(TRequestTable& Table) {
  AddSessionHandlers(Table, {{REQUEST_PROCEDURE, CallProcedure}});
}
