// The query component's use of TQueryStatement (see query_component_statement.h).
#include "db/components/query_component_statement.h"

#include <memory>
#include <vector>

#include "db/sql/query_statement.h"
#include "db/sql/sql_model.h"
#include "db/storage/field_keys.h"

namespace {
// The room the callers of the engine make for parameters.
constexpr Integer kMaxParamCount = 1023;
}  // namespace

// Defined here because the header only forward-declares TQueryStatement; deleting it where the
// type is incomplete would not run its destructor.
void TStatementDeleter::operator()(TQueryStatement* Statement) const { delete Statement; }

// The unique_ptr owns the statement until Prepare has returned, so an exception from any step
// frees it and passes on. On success the caller owns the raw pointer and has to delete it, for
// which TStatementDeleter serves.
TQueryStatement* PrepareQueryStatement(TDataDirectory* Database, bool RequestLive, Integer MaxRowCount,
                                       const AnsiString& Text, Integer Line, Integer Column) {
  auto statement = std::make_unique<TQueryStatement>(Database);
  // The live request and the row limit are set first so that they are already in place when
  // Prepare sees the text.
  statement->RequestLive = RequestLive ? 1 : 0;
  statement->SetMaxRowCount(MaxRowCount);
  statement->Prepare(Text, Line, Column);
  return statement.release();
}

void SetStatementMaxRowCount(TQueryStatement& Statement, Integer Count) { Statement.SetMaxRowCount(Count); }

// Folds the engine's statement kinds into what the query's events tell apart: the four data
// statements share Data, and COMMIT and ROLLBACK share EndTransaction. A kind not listed falls
// into Other without an error, so a new kind that needs its own event has to be added here.
TStatementRole StatementRole(const TQueryStatement& Statement) {
  switch (Statement.StatementKind()) {
    case kStatementSelect:
    case kStatementInsert:
    case kStatementUpdate:
    case kStatementDelete: return TStatementRole::Data;
    case kStatementAlterTable: return TStatementRole::Alter;
    case kStatementOptimizeTable: return TStatementRole::Optimize;
    case kStatementExportTable: return TStatementRole::Export;
    case kStatementImportTable: return TStatementRole::Import;
    case kStatementVerifyTable: return TStatementRole::Verify;
    case kStatementRepairTable: return TStatementRole::Repair;
    case kStatementUpgradeTable: return TStatementRole::Upgrade;
    case kStatementCreateIndex: return TStatementRole::CreateIndex;
    case kStatementStartTransaction: return TStatementRole::StartTransaction;
    case kStatementRollback:
    case kStatementCommit: return TStatementRole::EndTransaction;
    default: return TStatementRole::Other;
  }
}

bool StatementIsSelect(const TQueryStatement& Statement) { return Statement.StatementKind() == kStatementSelect; }
bool StatementIsLive(const TQueryStatement& Statement) { return Statement.LiveResult() != 0; }
const AnsiString& StatementText(const TQueryStatement& Statement) { return Statement.SqlText(); }

// Count must not be negative, and Descriptors must hold at least Count records, since neither is
// checked here. The attached lambdas refer to Calls, so it has to live until this function
// returns.
void RunQueryStatement(TQueryStatement& Statement, Integer Count, const std::vector<Byte>& Descriptors,
                       const std::vector<Byte>& Values,
                       const std::function<const AnsiString*(LongWord Handle)>& Blobs, bool PlanWanted,
                       const TStatementCalls& Calls, TStatementRun& Run) {
  // A reused Run must not show the cursor, plan or counts of an earlier statement when this one
  // fails.
  Run = TStatementRun();
  // Declared before the first call-back is attached, so its destructor also clears up after an
  // exception halfway. A lambda left on the statement would refer to a Calls that may be gone by
  // the next run.
  struct TDetach {
    TQueryStatement& S;
    ~TDetach() {
      S.SetQueryProgressCallback(nullptr, nullptr);
      S.SetProgressCallback(nullptr, nullptr);
      S.SetMaintenanceProgressCallback(nullptr, nullptr);
      S.SetMaintenanceLogCallback(nullptr, nullptr);
      S.SetDataLostCallback(nullptr, nullptr);
    }
  } detach{Statement};
  // Invoking an empty std::function throws, so a lambda is attached just for the call-backs that
  // are set.
  if (Calls.QueryProgress) {
    Statement.SetQueryProgressCallback(nullptr, [&Calls](TObject*, Word Percent, bool& Abort) {
      Calls.QueryProgress(Percent, Abort);
    });
  }
  if (Calls.Progress) {
    Statement.SetProgressCallback(nullptr, [&Calls](TObject*, Integer Percent) {
      Calls.Progress(static_cast<Word>(Percent));
    });
  }
  if (Calls.MaintenanceProgress) {
    Statement.SetMaintenanceProgressCallback(nullptr, [&Calls](TObject*, const AnsiString& Step, Integer Percent) {
      Calls.MaintenanceProgress(Step, static_cast<Word>(Percent));
    });
  }
  if (Calls.Log) {
    Statement.SetMaintenanceLogCallback(nullptr, [&Calls](TObject*, const AnsiString& Text) { Calls.Log(Text); });
  }
  if (Calls.DataLost) {
    Statement.SetDataLostCallback(nullptr, [&Calls](TObject*, Byte Cause, const AnsiString& Context,
                                                    bool& Continue, bool& StopAsking) {
      Calls.DataLost(Cause, Context, Continue, StopAsking);
    });
  }
  // Unpacks the packed descriptors one by one; with 768 bytes each, the third parameter (i = 2) is
  // read from offset 1536.
  std::vector<TFieldDescriptor> definitions(static_cast<size_t>(Count));
  for (size_t i = 0; i < definitions.size(); ++i) {
    LoadFieldDescriptor(Descriptors.data() + i * kFieldDescriptorSize, definitions[i]);
  }
  try {
    // One flag asks for progress if at least one of the three progress call-backs is set; data
    // loss and log have their own. Result and Plan are filled in Run directly, so what Execute
    // wrote before an exception stays there.
    Statement.Execute(Run.Result, static_cast<Word>(Count), definitions.data(), kMaxParamCount, Values.data(),
                      PlanWanted, Run.Plan, static_cast<bool>(Calls.Progress || Calls.MaintenanceProgress ||
                                                              Calls.QueryProgress),
                      static_cast<bool>(Calls.DataLost), static_cast<bool>(Calls.Log),
                      Blobs);
  } catch (...) {
    // The counts are read before the rethrow so that the caller can still report what a failed
    // statement had done.
    Run.RowsAffected = Statement.RowsAffected();
    Run.ExecutionTime = Statement.ExecutionTime();
    throw;
  }
  Run.RowsAffected = Statement.RowsAffected();
  Run.ExecutionTime = Statement.ExecutionTime();
}
