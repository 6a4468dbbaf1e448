/*
 * Prepares and runs a parsed statement of whatever kind, passing each kind to the routines that
 * implement it. Both passes work depth first: sub-queries and set members are handled before the
 * query that holds them. Preparation also opens the database and cursor that receive a result,
 * checking the user's rights where a server session names a target. Execution times the work and,
 * when a plan is wanted, brackets it with a header and a footer. The forwarders at the end connect
 * a cursor's call-backs to the statement that owns the query.
 */
#include "db/sql/query_execution.h"

#include "db/cursor/data_cursor.h"
#include "db/engine/data_session.h"
#include "db/sql/data_changes.h"
#include "db/sql/query_plan.h"
#include "db/sql/query_statement.h"
#include "db/sql/select_execution.h"
#include "db/sql/table_definition.h"
#include "db/sql/table_statement.h"
#include "db/sql/transaction_statements.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/strings.h"

namespace {

// Gives null for a missing database as well as for a session of another class, so callers have to
// test the result.
TDataSession* SessionOf(const TDataDirectory* Database) {
  return Database != nullptr ? dynamic_cast<TDataSession*>(Database->Session()) : nullptr;
}

AnsiString TableDataExtension(const TDataQuery& Query) {
  return Query.Owner != nullptr && Query.Owner->Parser != nullptr ? Query.Owner->Parser->TableDataExtension
                                                                   : AnsiString(".dat");
}

bool IsSetMember(const TDataQuery& Query) { return Query.SetOperation != kSetNone; }

bool IsSubQuery(const TDataQuery& Query) { return Query.SubQueryRole != kRoleMain; }

// The sub-query test comes first, so a query that is both a sub-query and a set member gets the
// sub-query header. Nested queries show their own StatementText, the outermost one the SQL text of
// the whole statement.
void WritePlanHeader(TDataQuery& Query, TQueryStatement& Statement) {
  if (IsSubQuery(Query)) {
    Statement.Plan().AddSubQueryHeader(Query.StatementText);
  } else if (IsSetMember(Query)) {
    Statement.Plan().AddSetMemberHeader(Query.SetOperation, Query.StatementText);
  } else {
    Statement.Plan().AddStatementHeader(Statement.SqlText());
  }
}

// Has to separate nested queries from the main one by the same tests as WritePlanHeader, or
// headers and footers would not pair up. RowsAffected and ExecutionTime must be set before the
// call, as the statement footer prints them.
void WritePlanFooter(TDataQuery& Query, TQueryStatement& Statement) {
  if (IsSubQuery(Query) || IsSetMember(Query)) {
    Statement.Plan().AddMemberFooter();
  } else {
    Statement.Plan().AddStatementFooter(Query.RowsAffected, Query.ExecutionTime);
  }
}

}  // namespace

// Null when the query has no owner or its owner is of another class; the plan and call-back
// helpers below then do nothing.
TQueryStatement* QueryStatementOf(const TDataQuery& Query) { return dynamic_cast<TQueryStatement*>(Query.Owner); }

void AddPlanLine(const TDataQuery& Query, const AnsiString& Text) {
  TQueryStatement* statement = QueryStatementOf(Query);
  if (statement != nullptr && Query.IsPlanWanted()) statement->Plan().AddLine(Text);
}

// Kinds that share a case need the same right, as the four maintenance statements do with 8. A
// result of -1 means the kind has no right of its own, and CheckDatabaseRight then returns without
// asking the session.
Integer StatementRight(Byte Kind) {
  switch (Kind) {
    case kStatementSelect:
    case kStatementExportTable: return 0;
    case kStatementInsert:
    case kStatementImportTable: return 1;
    case kStatementUpdate: return 2;
    case kStatementDelete:
    case kStatementEmptyTable: return 3;
    case kStatementCreateTable:
    case kStatementCreateIndex: return 4;
    case kStatementAlterTable: return 5;
    case kStatementDropTable:
    case kStatementDropIndex: return 6;
    case kStatementRenameTable: return 7;
    case kStatementOptimizeTable:
    case kStatementVerifyTable:
    case kStatementRepairTable:
    case kStatementUpgradeTable: return 8;
    default: return -1;
  }
}

// Applies to server sessions only. The session asked is that of the query's own database, while
// the right is checked on the Database passed in, which may be a different one.
void CheckDatabaseRight(const TDataQuery& Query, TDataDirectory* Database) {
  if (Query.Owner == nullptr || !Query.Owner->IsServerSession()) return;
  const Integer right = StatementRight(Query.StatementKind);
  if (right < 0) return;
  TDataSession* session = SessionOf(Query.GetDatabase());
  if (session != nullptr) session->DoCheckDatabaseRight(Database, right);
}

// Unlike CheckDatabaseRight, this ignores the statement kind: a database that already lets records
// be changed passes at once, and otherwise the session is asked for right 1, the one
// StatementRight gives for INSERT.
void CheckWriteRight(const TDataQuery& Query, TDataDirectory* Database) {
  if (Query.Owner == nullptr || !Query.Owner->IsServerSession() || Database == nullptr) return;
  if (Database->MayChangeRecords()) return;
  TDataSession* session = SessionOf(Query.GetDatabase());
  if (session != nullptr) session->DoCheckDatabaseRight(Database, 1);
}

// Completes a cursor that CreateResultCursor made with NameLater, so ResultDatabase and
// ResultCursor must already be set. A table name of tmp1 gives the display name "query (tmp1)".
void NameResultCursor(TDataQuery& Query) {
  const AnsiString tableName = StripFileExtension(Query.ResultDatabase->GetTempTableName(), TableDataExtension(Query));
  Query.ResultCursor->SetTableName(tableName);
  Query.ResultCursor->SetDisplayName("query (" + tableName + ")");
}

// Any earlier result is closed first. The target name then decides the place: none means a
// temporary table in the session's private folder, a name with a directory means that database or
// folder, and a bare name means the query's own database. Query.Owner must not be null.
void CreateResultCursor(TDataQuery& Query, bool NameLater) {
  Query.CloseResult();
  TDataDirectory* own = Query.GetDatabase();
  TDataSession* session = SessionOf(own);
  if (session == nullptr) Query.Owner->RaiseExecutionError("The statement has no database session");
  const bool server = Query.Owner->IsServerSession();
  const AnsiString extension = TableDataExtension(Query);
  AnsiString target = Query.TargetTableName;
  // Only the local copy is changed; Query.TargetTableName keeps its separators as written.
  for (char& c : target) {
    if (c == '/') c = '\\';  // never a trail byte in CP932
  }
  AnsiString tableName;
  AnsiString displayName;
  bool checkRight = false;
  if (target.empty()) {
    const AnsiString folder = session->GetPrivateDir();
    Query.ResultDatabase = session->OpenDataDirectory(StripTrailingBackslashes(folder), folder);
    // NameLater matters only without a target. The cursor is left unnamed, and NameResultCursor
    // must be called before its table name is needed.
    if (NameLater) {
      Query.ResultCursor = new TDataCursor(Query.ResultDatabase);
      return;
    }
    tableName = StripFileExtension(Query.ResultDatabase->GetTempTableName(), extension);
    displayName = "query (" + tableName + ")";
  } else if (PathHasDirectory(target)) {
    tableName = ExtractBaseFileName(target, extension);
    const AnsiString part = target.substr(0, target.size() - ExtractBaseFileName(target, "").size());
    // In a server session the part before the table name is a database name, which the session
    // resolves to a path and whose rights it supplies. Otherwise it is a folder, opened directly
    // without a rights check.
    if (server) {
      const AnsiString name = StripBackslashes(part);
      Query.ResultDatabase = session->OpenDataDirectory(name, session->DoResolveDatabase(name), own->KeepTablesOpen(),
                                                        false, true);
      Query.ResultDatabase->Rights = session->DoGetDatabaseRights(name);
      checkRight = true;
    } else {
      const AnsiString folder = StripTrailingBackslashes(part);
      Query.ResultDatabase = IsMemoryDatabaseName(folder) ? session->OpenDataDirectory("Memory", "")
                                                          : session->OpenDataDirectory(folder, folder);
    }
  } else {
    tableName = ExtractBaseFileName(target, extension);
    // Opening by the same name and path as the query's own database puts the new table beside its
    // source tables, with the same KeepTablesOpen setting.
    Query.ResultDatabase =
        session->OpenDataDirectory(own->DatabaseName(), own->DirectoryPath(), own->KeepTablesOpen(), false, server);
    checkRight = server;
  }
  // The check precedes the creation of the cursor, so a refusal raised here leaves no new cursor
  // on the target.
  if (checkRight) CheckDatabaseRight(Query, Query.ResultDatabase);
  Query.ResultCursor = new TDataCursor(Query.ResultDatabase);
  Query.ResultCursor->SetTableName(tableName);
  if (!displayName.empty()) Query.ResultCursor->SetDisplayName(displayName);
}

// Nested queries come first, so they are already prepared when the routine for the outer statement
// runs. A kind outside the switch is passed over without an error; ExecuteQuery is where an
// unsupported kind fails.
void PrepareQuery(TDataQuery& Query) {
  for (TDataQuery* sub : Query.SubQueries) PrepareQuery(*sub);
  for (TDataQuery* member : Query.SetQueries) PrepareQuery(*member);
  if (Query.Owner != nullptr && Query.Owner->Parser != nullptr && Query.Owner->Verifier != nullptr) {
    Query.Owner->Verifier->ContextName = Query.Owner->Parser->ContextName;
  }
  switch (Query.StatementKind) {
    case kStatementCreateTable: PrepareCreateTable(Query); break;
    case kStatementCreateIndex: PrepareCreateIndex(Query); break;
    case kStatementAlterTable: PrepareAlterTable(Query); break;
    case kStatementEmptyTable:
    case kStatementOptimizeTable:
    case kStatementExportTable:
    case kStatementImportTable:
    case kStatementVerifyTable:
    case kStatementRepairTable:
    case kStatementUpgradeTable:
    case kStatementDropTable:
    case kStatementRenameTable:
    case kStatementDropIndex: CreateResultCursor(Query); break;
    case kStatementSelect: PrepareSelect(Query); break;
    case kStatementInsert: PrepareInsert(Query); break;
    case kStatementUpdate: PrepareUpdate(Query); break;
    case kStatementDelete: PrepareDelete(Query); break;
    default: break;
  }
}

// The clock starts before the nested queries run, so ExecutionTime includes theirs. With a plan, a
// SELECT holding one sub-query writes its own header, the sub-query's header and footer, then its
// own footer.
bool ExecuteQuery(TDataQuery& Query, TDataCursor*& Result) {
  const DWORD start = ReadStatementTicks();
  TQueryStatement* statement = QueryStatementOf(Query);
  const bool plan = statement != nullptr && Query.IsPlanWanted();
  if (plan) WritePlanHeader(Query, *statement);
  for (TDataQuery* sub : Query.SubQueries) {
    TDataCursor* ignored = nullptr;
    // A nested false ends the whole execution at once, before Result is assigned, the time is
    // taken or the footer is written. The cursor returned here can be dropped because a nested
    // SELECT keeps it in its own ResultCursor.
    if (!ExecuteQuery(*sub, ignored)) return false;
  }
  for (TDataQuery* member : Query.SetQueries) {
    TDataCursor* ignored = nullptr;
    if (!ExecuteQuery(*member, ignored)) return false;
  }
  Result = nullptr;
  bool done = true;
  if (IsTableStatement(Query.StatementKind)) {
    ExecuteTableStatement(Query);
  } else if (Query.StatementKind == kStatementSelect) {
    done = ExecuteSelect(Query);
    Result = Query.ResultCursor;
  } else if (Query.StatementKind == kStatementInsert || Query.StatementKind == kStatementUpdate ||
             Query.StatementKind == kStatementDelete) {
    done = ExecuteDataChange(Query);
  } else if (IsTransactionStatement(Query.StatementKind)) {
    ExecuteTransactionStatement(Query);
  } else {
    const AnsiString kind = Query.Owner != nullptr && Query.Owner->Parser != nullptr
                                ? Query.Owner->Parser->ContextName
                                : AnsiString("SQL statement");
    Query.Owner->RaiseExecutionError(kind + " cannot be executed");
  }
  // Must come before the footer, which prints this time.
  Query.ExecutionTime = StatementSeconds(start, ReadStatementTicks());
  if (plan) WritePlanFooter(Query, *statement);
  return done;
}

// The call-back holds a plain pointer to the statement, so the statement has to live for as long
// as the cursor may report progress. The same holds for the other forwarders below.
void InstallProgressForwarder(TDataQuery& Query, TDataCursor& Cursor) {
  TQueryStatement* statement = QueryStatementOf(Query);
  if (statement == nullptr) return;
  Cursor.SetProgressCallback([statement](TObject*, Integer Percent) { statement->DoProgress(Percent); }, &Query);
}

void InstallDataLostForwarder(TDataQuery& Query, TDataCursor& Cursor) {
  TQueryStatement* statement = QueryStatementOf(Query);
  // Records leave a table only when the caller has a call-back that may refuse it: without one the cursor's
  // operation fails (9729 for a duplicate key) and leaves the table as it was.
  if (statement == nullptr || !statement->HasDataLost()) return;
  // Continue and StopAsking are passed on by reference, which is how the caller's answers get back
  // to the cursor.
  Cursor.SetDataLostCallback(
      [statement](TObject*, Byte Cause, const AnsiString& Context, bool& Continue, bool& StopAsking) {
        statement->DoDataLost(Cause, Context, Continue, StopAsking);
      },
      &Query);
}

// Progress and log lines are separate call-backs: the first carries a text with a percentage, the
// second a text alone.
void InstallMaintenanceForwarders(TDataQuery& Query, TDataCursor& Cursor) {
  TQueryStatement* statement = QueryStatementOf(Query);
  if (statement == nullptr) return;
  Cursor.SetMaintenanceProgressCallback(
      [statement](TObject*, const AnsiString& Text, Integer Percent) {
        statement->DoMaintenanceProgress(Text, Percent);
      },
      &Query);
  Cursor.SetMaintenanceLogCallback([statement](TObject*, const AnsiString& Text) { statement->DoMaintenanceLog(Text); },
                                   &Query);
}
