/*
 * Reads names and checks rights for the request at hand, and raises an engine error at the first
 * thing it refuses, so a handler carries on only when the check has passed.
 */
#include "db/server/request_guards.h"

#include "db/engine/engine_errors.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"

namespace {

[[noreturn]] void RaiseBadName() { RaiseEngineError(ROVADA_REMOTEINVREQUEST, "", "", "", 0, 0); }

}  // namespace

AnsiString ReadBareName(TServerThread& Thread) {
  AnsiString name = Thread.ReadRequestText();
  if (!IsBareFileName(name)) RaiseBadName();
  return name;
}

std::vector<AnsiString> ReadBareNames(TServerThread& Thread) {
  const Integer count = Thread.ReadRequestInteger();
  // Without this a negative count would skip the loop and pass as an empty list.
  if (count < 0) RaiseBadName();
  std::vector<AnsiString> names;
  for (Integer i = 0; i < count; ++i) names.push_back(ReadBareName(Thread));
  return names;
}

void CheckWriteRight(TServerThread& Thread, TDataDirectory* Database) {
  // Without any of them the refusal is that of the first.
  if (Database == nullptr || !Database->MayChangeRecords()) Thread.CheckDatabaseRight(Database, 1);
}
