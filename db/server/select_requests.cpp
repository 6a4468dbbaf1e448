// The SELECT results of the statement requests: the items of the result's cursor in the order the client's
// statement reads them, and the rights of the result's database.
#include "db/server/select_requests.h"

#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_stream.h"
#include "db/server/configuration.h"
#include "db/server/cursor_request_items.h"
#include "db/server/server_session.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_model.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"

namespace {

using cursor_items::FirstClientCursor;
using cursor_items::WriteState;
using cursor_items::WriteTableInfo;

// From this client version a live result names its database's handle.
constexpr Int64 kResultHandleVersion = 42400;

TServerSession& SessionOf(TServerThread& Thread) {
  TServerSession* session = Thread.ServerSession();
  if (session == nullptr) RaiseEngineError(ROVADA_REMOTEINVREQUEST);
  return *session;
}

TDataCursor& ResultOf(const TQueryStatement& Statement) {
  TDataCursor* result = Statement.GetResultCursor();
  if (result == nullptr || !result->IsOpen || result->Table == nullptr) {
    Statement.RaiseExecutionError("The statement has no result to read");
  }
  return *result;
}

// The session's private folder, where a canned result is made: a database opened on that folder under the
// folder's own name. A database of the configuration that happens to share the folder keeps its name, and
// with it the user's rights.
bool IsPrivateResultDatabase(const TServerSession& Session, const TQueryStatement& Statement,
                             const TDataDirectory& Database) {
  const AnsiString folder = Session.DataSession()->GetPrivateDir();
  if (folder.empty() || Database.IsMemoryDatabase() || &Database == Statement.GetDatabase()) return false;
  return SameText(IncludeTrailingBackslash(Database.DirectoryPath()), IncludeTrailingBackslash(folder)) &&
         SameText(Database.DatabaseName(), ExcludeTrailingBackslash(folder));
}

void WriteCursorInfo(TServerThread& Thread, TServerSession& Session, TQueryStatement& Statement,
                     TDataCursor& Result) {
  Thread.WriteReplyInteger(static_cast<Integer>(Session.AddObject(okCursor, &Result, true)));
  Thread.WriteReplyText(Result.TableName());
  Thread.WriteReplyBoolean(Result.Exclusive);
  Thread.WriteReplyBoolean(Result.Temporary);
  // The client's cursor is the statement's result either way; it never closes or frees it by itself.
  Thread.WriteReplyBoolean(true);
  Thread.WriteReplyBoolean(Statement.SourceCursorResult() != 0);
}

// The result's columns with the stored expression of each computed one.
void WriteFieldDefinitions(TServerThread& Thread, TDataCursor& Result) {
  const Word count = Result.FieldCount;
  Thread.WriteReplyWord(count);
  std::vector<Byte> raw(kFieldDescriptorSize);
  std::vector<Byte> stream;
  for (Word n = 1; n <= count; ++n) {
    const TCursorField* field = Result.GetFieldDefinition(n);
    SaveFieldDescriptor(*field, raw.data());
    Thread.WriteReplyItem(raw.data(), kFieldDescriptorSize);
    if (!field->NoSpace) continue;
    // The stream is written from a copy: saving leaves offsets in the nodes, and the old numbering is the
    // client's, not the query's.
    TExpToken* copy = CopyExpressionTree(field->Expression);
    try {
      if (Thread.ClientVersion <= kLastOldKindNumberingVersion) ExpressionKindsToOldVersion(copy);
      const Integer size = SaveExpressionTree(copy, stream);
      FreeExpressionTree(copy);
      Thread.WriteReplyInteger(size);
      Thread.WriteReplyItem(stream.data(), size);
    } catch (...) {
      FreeExpressionTree(copy);
      throw;
    }
  }
}

}  // namespace

void CheckSelectServed(const TQueryStatement& Statement) {
  const TDataQuery* query = Statement.Query();
  if (query != nullptr && !query->TargetTableName.empty()) {
    Statement.RaiseExecutionError("SELECT INTO is not available on a database of the server");
  }
}

void GrantResultRights(TServerThread& Thread, TQueryStatement& Statement) {
  TDataDirectory* database = ResultOf(Statement).Database;
  if (IsPrivateResultDatabase(SessionOf(Thread), Statement, *database)) {
    database->Rights = TConfiguration::GetAllRights();
  } else {
    database->Rights = Thread.DatabaseRights(database->DatabaseName());
  }
}

void WriteSelectResult(TServerThread& Thread, TQueryStatement& Statement) {
  TServerSession& session = SessionOf(Thread);
  TDataCursor& result = ResultOf(Statement);
  GrantResultRights(Thread, Statement);
  const bool live = Statement.LiveResult() != 0;
  if (live) {
    Thread.WriteReplyText(result.Database->DatabaseName());
    if (Thread.ClientVersion >= kResultHandleVersion) {
      Thread.WriteReplyInteger(static_cast<Integer>(session.AddObject(okDatabase, result.Database, true)));
    }
  }
  WriteCursorInfo(Thread, session, Statement, result);
  if (!live || FirstClientCursor(session, result)) WriteTableInfo(Thread, result);
  WriteState(Thread, result);
  Thread.WriteReplyByte(static_cast<Byte>(result.ActiveIndex));
  if (live && Statement.SelectStar() == 0) WriteFieldDefinitions(Thread, result);
}

void WriteSelectState(TServerThread& Thread, TQueryStatement& Statement) {
  GrantResultRights(Thread, Statement);
  WriteState(Thread, ResultOf(Statement));
}

void ForgetSelectResult(TServerSession& Session, const TQueryStatement& Statement) {
  if (Statement.StatementKind() != kStatementSelect) return;
  if (TDataCursor* result = Statement.GetResultCursor()) Session.RemoveBorrowed(result->Handle());
}
