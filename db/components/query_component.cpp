// TROVADAQuery: the SQL text and its parameters, preparing, running the script statement by statement with
// its call-backs and error answers, opening on the last result, the master link and the file operations on
// the result (see query_component.h).
#include "db/components/query_component.h"

#include <exception>

#include "db/components/database_component.h"
#include "db/components/dataset_cursor.h"
#include "db/components/engine_component.h"
#include "db/engine/engine_params.h"
#include "platform/data/data_source.h"
#include "platform/data/db_errors.h"
#include "platform/data/params.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

// The use flag a prepared statement holds its database open by.
constexpr Integer kFlagPrepared = 1;

// Text of white space only counts as no statement. This refuses preparing it, and it ends a script
// whose last ";" is followed by nothing but line breaks.
bool IsBlank(const AnsiString& Text) { return Trim(Text).empty(); }

}  // namespace

// ---- The master link ----

void TROVADAQueryDataLink::ActiveChanged() {
  // Only a query that is already open is run again; the master never opens a closed one. When the
  // master closes, RefreshParams finds it inactive and leaves the result alone.
  if (FQuery->Active()) FQuery->RefreshParams();
}

void TROVADAQueryDataLink::CheckBrowseMode() {
  if (FQuery->Active()) FQuery->CheckBrowseMode();
}

void TROVADAQueryDataLink::RecordChanged(TField* Field) {
  // A null field means that the master stands on another record. A change of a single field does
  // not run the query again.
  if (Field == nullptr && FQuery->Active()) FQuery->RefreshParams();
}

// ---- Construction and properties ----

TROVADAQuery::TROVADAQuery(TComponent* AOwner)
    : TROVADADBDataSet(AOwner),
      FSQL(std::make_unique<TStringList>()),
      FParams(std::make_unique<TROVADAParams>(this)),
      FPlan(std::make_unique<TStringList>()),
      FProviderParams(std::make_unique<TParams>(this)),
      FDataLink(std::make_unique<TROVADAQueryDataLink>(this)) {
  // SQL() hands out this list for direct editing, so the handler is what keeps the statement, the
  // parameters and the scan position in step with the text.
  FSQL->OnChange = [this](TObject* Sender) { SQLChanged(Sender); };
}

TROVADAQuery::~TROVADAQuery() {
  try {
    // An error on closing is swallowed, because an exception must not leave a destructor. The
    // statement is freed only after this, since the open result's cursor belongs to it.
    Close();
  } catch (...) {
  }
  FStatement.reset();
  FDataLink->SetDataSource(nullptr);
  FSQL->OnChange = nullptr;
}

AnsiString TROVADAQuery::EngineVersion() const { return kEngineVersionText; }

TStrings* TROVADAQuery::SQL() const { return FSQL.get(); }
TStrings* TROVADAQuery::Plan() const { return FPlan.get(); }

void TROVADAQuery::SetSQL(const TStrings* Value) {
  // The same text changes nothing, so an open or prepared query stays as it is.
  if (Value == nullptr || Value->Text() == FSQL->Text()) return;
  // Close has to come before Unprepare, which raises on an open query.
  Close();
  Unprepare();
  // The update bracket turns the line changes of Assign into a single notification. EndUpdate must
  // also run on an error, or the list would stay silent for good.
  FSQL->BeginUpdate();
  try {
    FSQL->Assign(Value);
  } catch (...) {
    FSQL->EndUpdate();
    throw;
  }
  FSQL->EndUpdate();
}

void TROVADAQuery::SQLChanged(TObject* /*Sender*/) {
  FScript = TScriptPosition();
  // While the component is being loaded the parameter list is not rebuilt, whatever ParamCheck
  // says, so that parameters already loaded are not replaced.
  if (ComponentState().Contains(csLoading)) {
    ParseParams(false);
    return;
  }
  Close();
  Unprepare();
  ParseParams(FParamCheck || ComponentState().Contains(csDesigning));
  DataEvent(dePropertyChange, 0);
}

void TROVADAQuery::ParseParams(bool Rebuild) {
  // Remembers where the current statement starts before the scan moves on. ExecuteScript goes back
  // to this place to scan the same statement again for a retry.
  FSavedScript = FScript;
  const AnsiString script = FSQL->Text();
  if (Rebuild) {
    // The new list is filled aside and takes over values by name before it replaces the old one. A
    // parameter whose marker is gone from the statement disappears with its value.
    TROVADAParams fresh(this);
    fresh.ParseSQL(script, FScript.Position, FScript.Line, FScript.Column, FScript.StatementLine,
                   FScript.StatementColumn, true, FStatementText);
    fresh.AssignValues(FParams.get());
    FParams->Assign(&fresh);
  } else {
    FParams->ParseSQL(script, FScript.Position, FScript.Line, FScript.Column, FScript.StatementLine,
                      FScript.StatementColumn, false, FStatementText);
  }
}

void TROVADAQuery::SetParams(const TROVADAParams* Value) { FParams->AssignValues(Value); }

void TROVADAQuery::SetRequestLive(bool Value) {
  if (Value == FRequestLive) return;
  CheckInactive();
  // The prepared statement was made with the old setting, so it has to be made again.
  Unprepare();
  FRequestLive = Value;
}

void TROVADAQuery::SetMaxRowCount(Integer Value) {
  FMaxRowCount = Value;
  if (FStatement != nullptr) SetStatementMaxRowCount(*FStatement, Value);
}

void TROVADAQuery::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

TDataSource* TROVADAQuery::DataSource() const { return FDataLink->DataSource(); }

void TROVADAQuery::SetDataSource(TDataSource* Value) {
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(db_msg::SCircularDataLink, this);
  FDataLink->SetDataSource(Value);
}

bool TROVADAQuery::GetCanModify() {
  // A canned result is a copy of the rows: only a live one writes through to its table.
  const bool live = FStatement != nullptr && StatementIsLive(*FStatement);
  // All three must hold: the base class allows it, the query is not set read-only and the result
  // is live.
  return TROVADADBDataSet::GetCanModify() && !FReadOnly && live;
}

// ---- Preparing ----

void TROVADAQuery::SetPrepared(bool Value) {
  // The check comes first, so an open query raises even when the value would not change.
  CheckInactive();
  if (Value == Prepared()) return;
  if (!Value) {
    // The statement goes before the flag, because the flag is what keeps the database open under
    // it.
    FStatement.reset();
    SetDatabaseFlag(kFlagPrepared, false);
    return;
  }
  PrepareStatement();
}

void TROVADAQuery::PrepareStatement() {
  if (IsBlank(FStatementText)) DatabaseError(SNoSQLStatement, this);
  // The flag is set first so that the database is open while the statement is prepared, and taken
  // back if preparing fails.
  SetDatabaseFlag(kFlagPrepared, true);
  try {
    FStatement.reset(PrepareQueryStatement(DataDirectory(), FRequestLive, FMaxRowCount, FStatementText,
                                           FScript.StatementLine, FScript.StatementColumn));
  } catch (...) {
    SetDatabaseFlag(kFlagPrepared, false);
    throw;
  }
}

bool TROVADAQuery::SetDatabaseFlag(Integer Flag, bool Value) {
  const Word bit = static_cast<Word>(1u << Flag);
  // When the flag being cleared is the last one set, the database is about to be let go, so the
  // statement must go first. With the word at 2, clearing flag 1 leaves nothing and frees the
  // statement; with the word at 3, bit 0 still holds the database and the statement stays.
  if (!Value && (DatabaseFlags() & bit) != 0 && (DatabaseFlags() & ~bit) == 0) FStatement.reset();
  return TROVADADBDataSet::SetDatabaseFlag(Flag, Value);
}

void TROVADAQuery::CloseForDatabase() {
  Close();
  FStatement.reset();
  SetDatabaseFlag(kFlagPrepared, false);
}

// ---- Running the script ----

void TROVADAQuery::SetParamsFromMaster() {
  TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
  if (master == nullptr) return;
  master->FieldDefs()->Update();
  for (Integer i = 0; i < FParams->Count(); ++i) {
    TROVADAParam* param = FParams->Items(i);
    // A value the application bound itself wins over the master's field.
    if (param->Bound()) continue;
    const TField* field = master->FieldByName(param->Name());
    // A parameter only carries a value and generates none, so a master's autoincrement field
    // counts as a plain integer.
    const TFieldType type = field->DataType() == ftAutoInc ? ftInteger : field->DataType();
    if (param->DataType() != type) param->SetDataType(type);
    param->SetValue(field->Value());
    // The value came from the master, not the application, so the parameter stays unbound and the
    // next master record can fill it again.
    param->SetBound(false);
  }
}

// An event that is not assigned leaves its call-back empty. The call-backs refer to the query's
// own event members instead of copying them, so they must not outlive the query.
TStatementCalls TROVADAQuery::StatementCalls(bool& ScriptTransaction) {
  TStatementCalls calls;
  auto progress = [this, &calls](const TProgressEvent& Event) {
    if (Event) calls.Progress = [this, &Event](Word Percent) { Event(this, Percent); };
  };
  auto maintenance = [this, &calls](const TSteppedProgressEvent& Progress, const TLogEvent& Log) {
    if (Progress) calls.MaintenanceProgress = [this, &Progress](const AnsiString& Step, Word Percent) {
      Progress(this, Step, Percent);
    };
    if (Log) calls.Log = [this, &Log](const AnsiString& Text) { Log(this, Text); };
  };
  auto dataLost = [this, &calls] {
    if (OnDataLost) calls.DataLost = [this](Byte Cause, const AnsiString& Context, bool& Continue, bool& StopAsking) {
      OnDataLost(this, Cause, Context, Continue, StopAsking);
    };
  };
  switch (StatementRole(*FStatement)) {
    case TStatementRole::Data:
      if (OnQueryProgress) calls.QueryProgress = [this](Word Percent, bool& Abort) { OnQueryProgress(this, Percent, Abort); };
      // The event comes before the master, so parameters it binds are passed over when the
      // master's fields are filled in.
      if (FParams->Count() > 0 && OnGetParams) OnGetParams(this);
      if (DataSource() != nullptr) SetParamsFromMaster();
      break;
    case TStatementRole::Alter:
      progress(OnAlterProgress);
      dataLost();
      break;
    case TStatementRole::Optimize: progress(OnOptimizeProgress); break;
    case TStatementRole::Export: progress(OnExportProgress); break;
    case TStatementRole::Import: progress(OnImportProgress); break;
    case TStatementRole::Verify: maintenance(OnVerifyProgress, OnVerifyLog); break;
    case TStatementRole::Repair: maintenance(OnRepairProgress, OnRepairLog); break;
    case TStatementRole::Upgrade: maintenance(OnUpgradeProgress, OnUpgradeLog); break;
    case TStatementRole::CreateIndex:
      progress(OnIndexProgress);
      dataLost();
      break;
    case TStatementRole::StartTransaction: ScriptTransaction = true; break;
    case TStatementRole::EndTransaction: ScriptTransaction = false; break;
    case TStatementRole::Other: break;
  }
  return calls;
}

void TROVADAQuery::RestartScript() {
  FScript = TScriptPosition();
  ParseParams(FParamCheck || ComponentState().Contains(csDesigning));
}

// The first statement was already scanned when the text changed or the script was rewound, so each
// pass prepares and runs the current statement and then scans the next. For two statements the
// first pass runs the first and scans the second; the second pass runs it, finds the script used
// up and leaves the loop.
TDataCursor* TROVADAQuery::ExecuteScript() {
  if (FSQL->Count() == 0) DatabaseError(SNoSQLStatement, this);
  FRowsAffected = 0;
  FExecutionTime = 0;
  TAbortAction action = aaContinue;
  bool several = false;
  bool scriptTransaction = false;
  Integer retries = 0;
  std::exception_ptr passedError;
  TDataCursor* result = nullptr;
  const AnsiString script = FSQL->Text();
  const Integer length = static_cast<Integer>(script.size());
  // A statement prepared for another place of the script (the last of an earlier run) is made again.
  if (FStatement != nullptr && ::StatementText(*FStatement) != FStatementText) FStatement.reset();
  auto rollbackScriptTransaction = [&] {
    if (scriptTransaction && Database() != nullptr && Database()->InTransaction()) Database()->Rollback();
    scriptTransaction = false;
  };
  try {
    while (action != aaAbort) {
      // Text remains after the current statement, so the script has to be rewound at the end. A
      // single statement never sets this and can stay prepared for the next run.
      if (FScript.Position < length) several = true;
      TStatementRun run;
      std::exception_ptr failure;
      try {
        if (FStatement == nullptr) PrepareStatement();
        // This may call OnGetParams and read the master. It and BeforeExecute come before
        // WriteToBuffers, so values set in either still reach the run.
        const TStatementCalls calls = StatementCalls(scriptTransaction);
        if (BeforeExecute) BeforeExecute(this);
        FPlan->Clear();
        try {
          std::vector<Byte> descriptors, values;
          // The statement fetches blob values by handle through the call-back below, so this store
          // has to live until the run returns.
          TParamBlobs blobs;
          const Integer count = FParams->WriteToBuffers(descriptors, values, blobs);
          RunQueryStatement(*FStatement, count, descriptors, values,
                            [&blobs](LongWord Handle) { return blobs.Find(Handle); }, FGeneratePlan, calls, run);
        } catch (...) {
          // The plan is kept for a failed statement too.
          FPlan->SetText(run.Plan);
          throw;
        }
        FPlan->SetText(run.Plan);
      } catch (const Exception&) {
        failure = std::current_exception();
      }
      result = run.Result;
      // Added up over all statements of the script, a failed one included, and therefore taken
      // before the error is dealt with.
      FRowsAffected += run.RowsAffected;
      FExecutionTime += run.ExecutionTime;
      bool retrying = false;
      if (failure) {
        // With nobody to ask, or while designing, the error ends the script at once.
        if (!OnQueryError || ComponentState().Contains(csDesigning)) {
          rollbackScriptTransaction();
          std::rethrow_exception(failure);
        }
        try {
          std::rethrow_exception(failure);
        } catch (const Exception& e) {
          OnQueryError(this, e, action);
        }
        if (action == aaAbort) {
          rollbackScriptTransaction();
          // Abort raises too, so control leaves through the outer handler, which rewinds the
          // script.
          Abort();
        }
        if (action == aaRetry) {
          // The answer may run the statement again a bounded number of times; then the error stands.
          if (++retries > FRetryLimit) {
            rollbackScriptTransaction();
            std::rethrow_exception(failure);
          }
          // Back to the start of the failed statement, so that ParseParams below scans this one
          // and not the next.
          FScript = FSavedScript;
          retrying = true;
        } else {
          passedError = failure;
        }
      }
      // The limit counts for each statement, so the count starts over once the script moves on.
      if (!retrying) retries = 0;
      if (AfterExecute) AfterExecute(this);
      if (FScript.Position >= length && !retrying) break;
      ParseParams(FParamCheck || ComponentState().Contains(csDesigning));
      // Leaving here, before the result is cleared, keeps the cursor of the last real statement
      // although only blanks follow it.
      if (IsBlank(FStatementText)) break;
      // The cursor belongs to the statement freed on the next line, so it must not be kept. Only
      // the last statement's result reaches the caller.
      result = nullptr;
      FStatement.reset();
    }
    // A transaction the script began and left open past an error it went on from is not left to anybody.
    if (scriptTransaction && passedError && Database() != nullptr && Database()->InTransaction()) {
      Database()->Rollback();
      std::rethrow_exception(passedError);
    }
    if (result != nullptr && CursorIsReadOnly(result)) FReadOnly = true;
  } catch (...) {
    if (several) RestartScript();
    throw;
  }
  if (several) RestartScript();
  return result;
}

void TROVADAQuery::ExecSQL() {
  CheckInactive();
  // Holds the database open for the whole script, also between statements. After a SELECT the flag
  // stays set for the open result; otherwise it is cleared.
  SetDatabaseFlag(kFlagCursorOpen, true);
  try {
    TDataCursor* cursor = ExecuteScript();
    if (FStatement != nullptr && StatementIsSelect(*FStatement)) {
      // Open asks CreateCursor for a cursor. With this mark it gets the one just made instead of
      // running the whole script a second time, and the mark is removed afterwards so that a later
      // Open runs the script normally.
      FOpeningExecutedResult = true;
      FExecutedCursor = cursor;
      try {
        Open();
      } catch (...) {
        FOpeningExecutedResult = false;
        FExecutedCursor = nullptr;
        throw;
      }
      FOpeningExecutedResult = false;
      FExecutedCursor = nullptr;
    } else {
      SetDatabaseFlag(kFlagCursorOpen, false);
    }
  } catch (...) {
    SetDatabaseFlag(kFlagCursorOpen, false);
    throw;
  }
}

TDataCursor* TROVADAQuery::CreateCursor() {
  if (FOpeningExecutedResult) return FExecutedCursor;
  return ExecuteScript();
}

void TROVADAQuery::DestroyCursor() {
  // The result cursor, also the table cursor of a live result, belongs to the statement.
  FCursor = nullptr;
}

void TROVADAQuery::RefreshParams() {
  // Visible controls do not follow the closing and opening in between. EnableControls has to run
  // on both ways out to keep the calls paired.
  DisableControls();
  try {
    TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
    // While the master is in dsSetKey its fields hold search values and not a record, so there is
    // nothing to follow.
    if (master != nullptr && master->Active() && master->State() != dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TROVADAQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
  if (master == nullptr) return;
  for (Integer i = 0; i < FParams->Count(); ++i) {
    const AnsiString& name = FParams->Items(i)->Name();
    // A parameter without a field of its name in the master takes no part in the link and is
    // skipped without an error.
    TField* field = master->FindField(name);
    if (field == nullptr) continue;
    MasterFields.push_back(field);
    if (TField* own = FindField(name)) DetailFields.push_back(own);
  }
}

// ---- File operations on the result ----

void TROVADAQuery::RunOnResult(const std::function<void(TDataCursor*)>& Operation) {
  CheckActive();
  CheckBrowseMode();
  // Marks the file operation on the database for as long as this block lasts, on the error path
  // too.
  TFlagScope flag(this, kFlagFileOperation);
  try {
    Operation(FCursor);
  } catch (...) {
    // A failed operation may already have changed records, so the view is brought up to date here
    // as well. A second error while doing so is dropped, so that the caller gets the first one.
    CursorPosChanged();
    try {
      Resync(TResyncMode{});
    } catch (...) {
    }
    throw;
  }
  CursorPosChanged();
  Resync(TResyncMode{});
}

void TROVADAQuery::ImportTable(const AnsiString& FileName, char Delimiter, bool ReadHeaders,
                               const AnsiString& FieldsToImport, const AnsiString& DateFormat,
                               const AnsiString& TimeFormat, char DecimalSeparator) {
  const std::vector<AnsiString> names = SplitFieldNames(FieldsToImport);
  RunOnResult([&](TDataCursor* Cursor) {
    CursorImportTable(Cursor, FileName, Delimiter, names, ReadHeaders, DateFormat, TimeFormat, DecimalSeparator,
                      ComponentProgress(this, OnImportProgress));
  });
}

void TROVADAQuery::ExportTable(const AnsiString& FileName, char Delimiter, bool WriteHeaders,
                               const AnsiString& FieldsToExport, const AnsiString& DateFormat,
                               const AnsiString& TimeFormat, char DecimalSeparator) {
  const std::vector<AnsiString> names = SplitFieldNames(FieldsToExport);
  RunOnResult([&](TDataCursor* Cursor) {
    CursorExportTable(Cursor, FileName, Delimiter, names, WriteHeaders, DateFormat, TimeFormat, DecimalSeparator,
                      ComponentProgress(this, OnExportProgress));
  });
}

void TROVADAQuery::LoadFromStream(TStream* Stream) {
  // The lambda refers to the caller's arguments, which is enough because RunOnResult calls it
  // before it returns.
  RunOnResult([&](TDataCursor* Cursor) {
    CursorLoadFromStream(Cursor, Stream, ComponentProgress(this, OnLoadFromStreamProgress));
  });
}

void TROVADAQuery::SaveToStream(TStream* Stream) {
  RunOnResult([&](TDataCursor* Cursor) {
    CursorSaveToStream(Cursor, Stream, ComponentProgress(this, OnSaveToStreamProgress));
  });
}
