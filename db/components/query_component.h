// TROVADAQuery, the dataset component for SQL: its SQL property holds a script of statements separated by
// ";". The query finds the parameter markers of each statement, prepares it with a TQueryStatement on the
// database component it is bound to, binds the values of Params, runs the statements one after another and
// opens on the result of the last SELECT: a live result writes through to its table, a canned one is
// read-only. Errors reach OnQueryError, which answers go on, run the statement again (a bounded number of
// times) or stop; a transaction the script started and did not end is rolled back when the run fails.
// Parameters that the application did not bind follow the fields of the same name of a master data source.
// Main thread only.
//
// TROVADAQueryDataLink is the query's link to that master source: it re-runs the open query when the
// master opens or moves.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "db/components/query_component_statement.h"
#include "db/components/table_component.h"
#include "platform/data/data_link.h"
#include "platform/rtl/exceptions.h"

class TDataSource;
class TParams;
class TQueryStatement;
class TROVADAParams;
class TROVADAQuery;
class TStringList;
class TStrings;

inline constexpr const char* SNoSQLStatement = "No SQL statement available";

enum TAbortAction { aaContinue = 0, aaRetry = 1, aaAbort = 2 };

using TAbortProgressEvent = std::function<void(TObject* Sender, Word PercentDone, bool& Abort)>;
using TAbortErrorEvent = std::function<void(TObject* Sender, const Exception& E, TAbortAction& Action)>;

class TROVADAQueryDataLink : public TDataLink {
 public:
  explicit TROVADAQueryDataLink(TROVADAQuery* Query) : FQuery(Query) {}
  AnsiString ClassName() const override { return "TROVADAQueryDataLink"; }
  TROVADAQuery* Query() const { return FQuery; }

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(TField* Field) override;

 private:
  TROVADAQuery* FQuery;
};

class TROVADAQuery : public TROVADADBDataSet {
 public:
  // Where the scanner stands in the script; all 1 after every change of the SQL text.
  struct TScriptPosition {
    Integer Position = 1;
    Integer Line = 1;
    Integer Column = 1;
    Integer StatementLine = 1;
    Integer StatementColumn = 1;
  };

  explicit TROVADAQuery(TComponent* AOwner);
  ~TROVADAQuery() override;
  AnsiString ClassName() const override { return "TROVADAQuery"; }

  AnsiString EngineVersion() const;
  void SetEngineVersion(const AnsiString& /*Value*/) {}

  // The script; a change of its text closes and unprepares the query and rebuilds Params (with ParamCheck).
  TStrings* SQL() const;
  void SetSQL(const TStrings* Value);
  // The query keeps its own parameters: the setter takes over the values of same-named parameters.
  TROVADAParams* Params() const { return FParams.get(); }
  void SetParams(const TROVADAParams* Value);
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }
  // Asks for a live (updatable) SELECT result; a result the engine cannot make live is canned.
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value);
  // -1: no limit. Passed at once to a prepared statement.
  Integer MaxRowCount() const { return FMaxRowCount; }
  void SetMaxRowCount(Integer Value);
  // Turns on by itself when the result cursor is read-only. Refused while open.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // The master the parameters follow; a source whose dataset is linked to this query raises
  // "Circular data links are not allowed".
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);
  TDataSource* GetDataSource() const override { return DataSource(); }
  // How often OnQueryError's aaRetry may run one statement again in one run; then the error stands.
  Integer RetryLimit() const { return FRetryLimit; }
  void SetRetryLimit(Integer Value) { FRetryLimit = Value; }

  // ---- Preparing and running ----
  bool Prepared() const { return FStatement != nullptr; }
  void SetPrepared(bool Value);
  void Prepare() { SetPrepared(true); }
  void Unprepare() { SetPrepared(false); }
  // Scans the statement at the current position into the statement text; Rebuild replaces Params by the
  // statement's markers (keeping the values of same-named parameters).
  void ParseParams(bool Rebuild);
  // Runs the whole script; the result cursor of the last statement (nullptr when it has none).
  TDataCursor* ExecuteScript();
  // Runs the script; when its last statement is a SELECT the query is left open on its result.
  void ExecSQL();
  // Re-runs an open query for the master's current record.
  void RefreshParams();
  void GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) override;

  // ---- Provider support (provider_query.cpp) ----
  void PSExecute() override;
  // The query's parameters in the platform's form (a copy the query keeps).
  TParams* PSGetParams() override;
  // Non-empty Params give their values to the same-named parameters; the query closes.
  void PSSetParams(TParams* Params) override;
  void PSSetCommandText(const AnsiString& CommandText) override;
  AnsiString PSGetTableName() override;
  // The dataset's default order, else the order of the SQL text's ORDER BY.
  std::unique_ptr<TIndexDef> PSGetDefaultOrder() override;

  // ---- Results of the last run ----
  Integer RowsAffected() const { return FRowsAffected; }
  double ExecutionTime() const { return FExecutionTime; }
  // The plan text of the last statement when GeneratePlan is on.
  TStrings* Plan() const;
  bool GeneratePlan() const { return FGeneratePlan; }
  void SetGeneratePlan(bool Value) { FGeneratePlan = Value; }

  TQueryStatement* Statement() const { return FStatement.get(); }
  // The current statement with "?" for its markers.
  const AnsiString& StatementText() const { return FStatementText; }
  const TScriptPosition& ScriptPosition() const { return FScript; }

  // ---- Import, export and streams: on the open result ----
  void ImportTable(const AnsiString& FileName, char Delimiter, bool ReadHeaders, const AnsiString& FieldsToImport,
                   const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator) override;
  void ExportTable(const AnsiString& FileName, char Delimiter, bool WriteHeaders, const AnsiString& FieldsToExport,
                   const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  void CloseForDatabase() override;
  bool SetDatabaseFlag(Integer Flag, bool Value) override;

  // ---- Events ----
  TAbortProgressEvent OnQueryProgress;
  // Published for form compatibility; no operation of the query raises it.
  TProgressEvent OnSaveProgress;
  TNotifyEvent OnGetParams;
  TNotifyEvent BeforeExecute;
  TNotifyEvent AfterExecute;
  TAbortErrorEvent OnQueryError;
  TProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
  TProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress;
  TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataLostEvent OnDataLost;

 protected:
  friend class TROVADAQueryDataLink;

  TDataCursor* CreateCursor() override;
  void DestroyCursor() override;
  bool GetCanModify() override;

  void SQLChanged(TObject* Sender);
  // Prepares the current statement text (the query's state unchecked).
  void PrepareStatement();
  // Fills the parameters the application did not bind from the master's fields of the same name.
  void SetParamsFromMaster();
  // The call-backs of the current statement by its kind; notes whether it begins or ends a transaction.
  TStatementCalls StatementCalls(bool& ScriptTransaction);
  void RestartScript();
  // The file operation on the open result's cursor.
  void RunOnResult(const std::function<void(TDataCursor*)>& Operation);

  std::unique_ptr<TStringList> FSQL;
  std::unique_ptr<TROVADAParams> FParams;
  std::unique_ptr<TStringList> FPlan;
  // The parameters in the platform's form, for the data-provider interface.
  std::unique_ptr<TParams> FProviderParams;
  std::unique_ptr<TROVADAQueryDataLink> FDataLink;
  std::unique_ptr<TQueryStatement, TStatementDeleter> FStatement;
  AnsiString FStatementText;
  TScriptPosition FScript;
  TScriptPosition FSavedScript;
  Integer FRowsAffected = 0;
  double FExecutionTime = 0;
  bool FGeneratePlan = false;
  bool FParamCheck = true;
  bool FRequestLive = false;
  Integer FMaxRowCount = -1;
  bool FReadOnly = false;
  Integer FRetryLimit = 3;
  bool FOpeningExecutedResult = false;
  TDataCursor* FExecutedCursor = nullptr;
};
