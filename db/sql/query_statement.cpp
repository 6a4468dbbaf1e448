/*
 * Carries one SQL statement from text to result, either through a local query object or by handing
 * the same operations to the remote counterparts. On a local database, Prepare parses the text
 * into the query and copies out what it learned. Execute then loads the caller's record buffer
 * into the parameter markers and runs that same query, and SaveResult copies the cursor the query
 * holds. So the order is Prepare, Execute, SaveResult. The database's statement list and the
 * stored call-backs serve both local and remote statements.
 */
#include "db/sql/query_statement.h"

#include <cstring>

#include "db/engine/data_session.h"
#include "db/sql/query_execution.h"
#include "db/sql/source_tables.h"
#include "db/storage/data_directory.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

// Values of this type hold a length and a handle in the record buffer instead of the data itself.
constexpr Byte kBlobType = 3;
constexpr Byte kMemoSubType = 22;

}  // namespace

// A destructor does not run for an object whose constructor threw, so the remote branch takes
// itself off the database's list before passing the exception on. The local branch registers last,
// so a failure while making the query leaves no entry behind.
TQueryStatement::TQueryStatement(TDataDirectory* Database) : FDatabase(Database) {
  if (IsRemote()) {
    FDatabase->AddStatement(this);
    try {
      CreateRemote();
    } catch (...) {
      FDatabase->RemoveStatement(this);
      throw;
    }
    return;
  }
  Parser = &FParser;
  Verifier = &FVerifier;
  FQuery.emplace(this);
  FDatabase->AddStatement(this);
}

// The query is destroyed by hand while every other member still exists; left to the implicit
// order, the plan and call-backs, declared after it, would go first. IsRemote asks the database,
// which must therefore still be alive here.
TQueryStatement::~TQueryStatement() {
  FDatabase->RemoveStatement(this);
  if (IsRemote()) FreeRemote();
  FQuery.reset();
  Parameters.clear();
}

bool TQueryStatement::IsRemote() const { return FDatabase->IsRemote(); }

TDataSession* TQueryStatement::GetSession() const { return dynamic_cast<TDataSession*>(FDatabase->Session()); }

Integer TQueryStatement::GetProgressStep() const {
  const TDataSession* session = GetSession();
  return session != nullptr ? session->GetProgressStepPercent() : 1;
}

void TQueryStatement::SetMaxRowCount(Integer Count) {
  if (Count == FMaxRowCount) return;
  FMaxRowCount = Count;
  // A remote statement has no query object, so there only the stored count changes.
  if (FQuery) FQuery->MaxRowCount = Count;
}

void TQueryStatement::Prepare(const AnsiString& Text, Integer FirstLine, Integer FirstColumn) {
  FSqlText = Text;
  if (IsRemote()) {
    PrepareRemote(Text, FirstLine, FirstColumn);
    return;
  }
  // A query is parsed once and keeps what it produced: a statement prepared again starts from a new one, so
  // that the new text is the one that runs. The old query (with its result) goes first, so that the tables it
  // holds, exclusively or not, are free for the new one.
  if (FQuery->StatementKind != 0) {
    // The list holds plain pointers to markers of the old text, so it is emptied along with the
    // query; the count taken further down then covers the new text alone.
    Parameters.clear();
    FQuery.reset();
    FQuery.emplace(this);
  }
  ParseText(&*FQuery, Text, FirstLine, FirstColumn);
  FStatementKind = FQuery->StatementKind;
  // The kind is known only after the parse, and PrepareQuery comes next, so the caller's live
  // request and row limit are handed over between the two. Other kinds ignore both and run without
  // a limit.
  if (FStatementKind == kStatementSelect) {
    FQuery->LiveResultWanted = RequestLive;
    FQuery->MaxRowCount = FMaxRowCount;
  } else {
    FQuery->LiveResultWanted = 1;
    FQuery->MaxRowCount = -1;
  }
  PrepareQuery(*FQuery);
  FLiveResult = FQuery->LiveResult;
  FSourceCursor = FQuery->SourceCursor;
  FSelectStar = FQuery->SelectStar;
  FParameterCount = static_cast<Integer>(Parameters.size());
  // Cleared first so that a statement prepared again as a SELECT does not keep the earlier target.
  // The range test below relies on the table and index kinds having adjacent numbers.
  FTargetTableName.clear();
  if (FStatementKind == kStatementInsert || FStatementKind == kStatementUpdate ||
      FStatementKind == kStatementDelete) {
    if (const TSourceTable* first = FQuery->FirstSourceTable()) FTargetTableName = first->TableName;
  } else if (FStatementKind >= kStatementCreateTable && FStatementKind <= kStatementDropIndex &&
             FQuery->ResultCursor != nullptr) {
    FTargetTableName = FQuery->ResultCursor->TableName();
  }
}

void TQueryStatement::AssignParams(Word Count, const TFieldDescriptor* Definitions, const Byte* Values,
                                   const TParamBlobLookup& Blobs) {
  if (Count < Parameters.size()) {
    RaiseExecutionError("Only " + IntToStr(Count) + " of the " + IntToStr(static_cast<Integer>(Parameters.size())) +
                        " parameter values were given");
  }
  if (!Parameters.empty() && (Definitions == nullptr || Values == nullptr)) {
    RaiseExecutionError("The parameter values are missing");
  }
  // The loop runs over the markers, not the given values: with 3 markers, 2 values have already
  // raised, and of 5 values the last two are never read.
  for (size_t i = 0; i < Parameters.size(); ++i) {
    TExpToken* marker = Parameters[i];
    const TFieldDescriptor& definition = Definitions[i];
    const Byte* field = Values + definition.Offset;
    marker->DataType = definition.DataType;
    marker->SubType = definition.SubType;
    // The buffer's flag is inverted here: 0 in the buffer becomes IsNull 1.
    marker->IsNull = field[0] != 0 ? 0 : 1;
    if (definition.DataType != kBlobType) {
      // The size is set before the copy, which writes that many bytes into the marker. The copy
      // also runs for NULL, so the buffer must span the full physical size even then.
      marker->SetDataSize(definition.PhysicalSize);
      marker->Scale = definition.PhysicalDecimals;
      std::memcpy(marker->Value(), field + 1, definition.PhysicalSize);
      continue;
    }
    marker->Scale = 0;
    Integer length = 0;
    const AnsiString* bytes = ParamBlobBytes(i, field, Blobs, length);
    const Integer copied = bytes != nullptr ? length : 0;
    // A memo gets one byte more, which the clearing below leaves as a closing zero: 5 bytes of
    // text give size 6, a NULL memo size 1. Other BLOBs take the exact length, 0 for NULL.
    marker->SetDataSize(definition.SubType == kMemoSubType ? copied + 1 : copied);
    std::memset(marker->Value(), 0, static_cast<size_t>(marker->DataSize()));
    if (copied > 0) std::memcpy(marker->Value(), bytes->data(), static_cast<size_t>(copied));
  }
}

const AnsiString* TQueryStatement::ParamBlobBytes(size_t Index, const Byte* Field, const TParamBlobLookup& Blobs,
                                                  Integer& Length) {
  Length = 0;
  LongWord handle = 0;
  // Length lies at bytes 1 to 4 and the handle at 5 to 8, copied bytewise because neither need be
  // aligned. Both are read before the null flag is tested, so a NULL field must span nine bytes
  // too.
  std::memcpy(&Length, Field + 1, 4);
  std::memcpy(&handle, Field + 5, 4);
  if (Field[0] == 0 || Length <= 0) {
    Length = 0;
    return nullptr;
  }
  const AnsiString* bytes = Blobs ? Blobs(handle) : nullptr;
  // Stored bytes may be longer than the stated length: length 3 over 10 bytes uses the first 3,
  // while length 3 over 2 bytes raises.
  if (bytes == nullptr || static_cast<size_t>(Length) > bytes->size()) {
    RaiseExecutionError("The value of parameter " + IntToStr(static_cast<Integer>(Index + 1)) + " is missing");
  }
  return bytes;
}

bool TQueryStatement::Execute(TDataCursor*& Result, Word ParamCount, const TFieldDescriptor* ParamDefinitions,
                              Integer Capacity, const Byte* ParamValues, bool PlanWanted, AnsiString& PlanText,
                              bool ProgressWanted, bool DataLostWanted, bool LogWanted,
                              const TParamBlobLookup& Blobs) {
  this->PlanWanted = PlanWanted ? 1 : 0;
  FPlan.Clear();
  PlanText.clear();
  Result = nullptr;
  // Capacity caps the count: 5 parameters with capacity 2 count as 2, which AssignParams refuses
  // if there are 3 markers. A negative capacity sets no cap.
  const Word given = Capacity >= 0 && ParamCount > Capacity ? static_cast<Word>(Capacity) : ParamCount;
  if (IsRemote()) {
    ExecuteRemote(Result, given, ParamDefinitions, ParamValues, PlanWanted, PlanText, ProgressWanted,
                  DataLostWanted, LogWanted, Blobs);
    return true;
  }
  if (!Parameters.empty()) AssignParams(given, ParamDefinitions, ParamValues, Blobs);
  const bool done = ExecuteQuery(*FQuery, Result);
  // Time and row count are taken over even when the run was stopped, so they describe the partial
  // run.
  FExecutionTime = FQuery->ExecutionTime;
  FRowsAffected = FQuery->RowsAffected;
  if (this->PlanWanted != 0) PlanText = FPlan.Text();
  return done;
}

// The caller gets a borrowed pointer: the query or the remote holder keeps the cursor, and a new
// local Prepare invalidates it.
TDataCursor* TQueryStatement::GetResultCursor() const {
  return IsRemote() ? FRemoteResultCursor.get() : FQuery->ResultCursor;
}

void TQueryStatement::SaveResult(const AnsiString& TableName, const AnsiString& DatabaseName, bool ProgressWanted) {
  if (IsRemote()) {
    SaveResultRemote(TableName, DatabaseName, ProgressWanted);
    return;
  }
  TDataCursor* cursor = FQuery->ResultCursor;
  if (cursor == nullptr) RaiseExecutionError("There is no result to save");
  // The cursor's own progress call-back is set aside for the copy and put back on both the normal
  // and the failing path; otherwise later work on the cursor would report to this statement.
  const TCursorCallback<TProgressProc> saved = cursor->Progress;
  if (ProgressWanted) {
    cursor->SetProgressCallback([this](TObject*, Integer Percent) { DoProgress(Percent); }, nullptr);
  } else {
    cursor->SetProgressCallback({}, nullptr);
  }
  try {
    // Without a database name the copy goes into the statement's own database, wherever the result lies (a
    // canned result lies in the session's private folder).
    AnsiString target = Trim(DatabaseName);
    if (target.empty()) target = FDatabase->IsMemoryDatabase() ? FDatabase->DatabaseName() : FDatabase->DirectoryPath();
    cursor->CopyTable(target, TableName, 0, true);
  } catch (...) {
    cursor->Progress = saved;
    throw;
  }
  cursor->Progress = saved;
}

void TQueryStatement::SetQueryProgressCallback(TObject* User, TQueryProgressProc Proc) {
  FQueryProgress = {std::move(Proc), User};
}

void TQueryStatement::SetProgressCallback(TObject* User, TProgressProc Proc) { FProgress = {std::move(Proc), User}; }

void TQueryStatement::SetMaintenanceProgressCallback(TObject* User, TMaintenanceProgressProc Proc) {
  FMaintenanceProgress = {std::move(Proc), User};
}

void TQueryStatement::SetDataLostCallback(TObject* User, TDataLostProc Proc) { FDataLost = {std::move(Proc), User}; }

void TQueryStatement::SetMaintenanceLogCallback(TObject* User, TMaintenanceLogProc Proc) {
  FMaintenanceLog = {std::move(Proc), User};
}

// Only the user object is replaced, so this must follow the setters, each of which overwrites it
// again.
void TQueryStatement::SetCallbackThread(TObject* ServerThread) {
  if (FQueryProgress.Proc) FQueryProgress.User = ServerThread;
  if (FProgress.Proc) FProgress.User = ServerThread;
  if (FMaintenanceProgress.Proc) FMaintenanceProgress.User = ServerThread;
  if (FDataLost.Proc) FDataLost.User = ServerThread;
  if (FMaintenanceLog.Proc) FMaintenanceLog.User = ServerThread;
}

// Without a call-back Abort keeps the value the caller gave it.
void TQueryStatement::DoQueryProgress(Word Percent, bool& Abort) {
  if (FQueryProgress.Proc) FQueryProgress.Proc(FQueryProgress.User, Percent, Abort);
}

void TQueryStatement::DoProgress(Integer Percent) {
  if (FProgress.Proc) FProgress.Proc(FProgress.User, Percent);
}

void TQueryStatement::DoMaintenanceProgress(const AnsiString& Text, Integer Percent) {
  if (FMaintenanceProgress.Proc) FMaintenanceProgress.Proc(FMaintenanceProgress.User, Text, Percent);
}

// Continue and StopAsking stay as passed in when no call-back is set, so the caller must give both
// a default first.
void TQueryStatement::DoDataLost(Byte Cause, const AnsiString& Context, bool& Continue, bool& StopAsking) {
  if (FDataLost.Proc) FDataLost.Proc(FDataLost.User, Cause, Context, Continue, StopAsking);
}

void TQueryStatement::DoMaintenanceLog(const AnsiString& Text) {
  if (FMaintenanceLog.Proc) FMaintenanceLog.Proc(FMaintenanceLog.User, Text);
}
