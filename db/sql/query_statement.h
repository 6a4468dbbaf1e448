// TQueryStatement: one SQL statement prepared against one database of a session. It owns the parsed
// statement (TDataQuery) with the expression parser and verifier the parse uses, the list of parameter
// markers and the plan text, and keeps the five call-backs the execution reports through. The statement
// enters its database's statement list when made and leaves it when freed. One thread at a time: the
// caller's, or in a server the thread that serves the client.
//
// On a database of a remote session the statement parses nothing itself: it holds the server's handle of
// the statement and turns each operation into one request (790 create, 800 prepare, 810 execute, 820 free,
// 830 save the result), each under the session lock; the server's call-backs during a request reach the
// statement's call-backs. A SELECT's result is a client-side cursor on the server's result: on the statement's
// result database when the result is live, else on the database "Remote_Query".
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "db/cursor/data_cursor.h"
#include "db/sql/query_plan.h"
#include "db/sql/source_tables.h"
#include "db/sql/sql_model.h"
#include "db/storage/system_services.h"

class TDataDirectory;
class TDataSession;
class TRemoteExchange;

// The bytes of a BLOB parameter by the handle its value carries; nullptr for an unknown handle.
using TParamBlobLookup = std::function<const AnsiString*(LongWord Handle)>;

// Percent done of SELECT, INSERT, UPDATE and DELETE; setting Abort stops the statement after the current row.
using TQueryProgressProc = std::function<void(TObject* User, Word Percent, bool& Abort)>;

class TQueryStatement : public TSafeObject, public TQueryOwner {
 public:
  // REQUIRES: Database outlives the statement. On a remote database the server makes its statement first
  // (what it raises, the constructor raises).
  explicit TQueryStatement(TDataDirectory* Database);
  // A remote statement is freed on the server; a failure there is traced, never raised.
  ~TQueryStatement() override;
  TQueryStatement(const TQueryStatement&) = delete;
  TQueryStatement& operator=(const TQueryStatement&) = delete;

  // ---- TQueryOwner ----
  TDataDirectory* GetDatabase() const override { return FDatabase; }
  Integer GetProgressStep() const override;
  TDataSession* GetSession() const;

  // Stored (and copied into the main query) only when it differs; -1 is no limit.
  void SetMaxRowCount(Integer Count);
  Integer MaxRowCount() const { return FMaxRowCount; }
  // Set before Prepare: whether a SELECT should hand out its source table's own cursor.
  Byte RequestLive = 0;

  // Parses and prepares one statement. FirstLine and FirstColumn are those of the statement's first character
  // within the caller's whole SQL text, so that error positions refer to that text. Raises 11949 for what the
  // text or the preparation refuses; a statement whose Prepare failed is not used again. Prepared again, the
  // statement drops its earlier query with its result and runs the new text.
  void Prepare(const AnsiString& Text, Integer FirstLine = 1, Integer FirstColumn = 1);

  // Runs the prepared statement. ParamDefinitions hold ParamCount field definitions (type, subtype, physical
  // size and scale, offset into ParamValues), ParamValues one record buffer: at each offset a null byte
  // (1 = value) and the value; a BLOB's value is a 4-byte length and the 4-byte handle of its bytes in Blobs.
  // Result receives the result cursor (nullptr for every kind but SELECT); PlanText the plan when wanted. The
  // three wanted flags tell a server which call-backs its client handles; a local statement ignores them.
  // False when the query-progress call-back stopped the statement (the rows affected are those that stay
  // changed).
  bool Execute(TDataCursor*& Result, Word ParamCount, const TFieldDescriptor* ParamDefinitions, Integer Capacity,
               const Byte* ParamValues, bool PlanWanted, AnsiString& PlanText, bool ProgressWanted = false,
               bool DataLostWanted = false, bool LogWanted = false, const TParamBlobLookup& Blobs = {});
  // Gives every parameter marker its value. Raises 11950 when fewer values than markers are given (so no
  // marker runs with a value of an earlier execution) or a BLOB's bytes are not in Blobs; surplus values are
  // ignored.
  void AssignParams(Word Count, const TFieldDescriptor* Definitions, const Byte* Values,
                    const TParamBlobLookup& Blobs = {});

  // The main query's result cursor; nullptr before Execute and for statements without a result. Remote: the
  // cursor on the server's result, from the Prepare of a SELECT on.
  TDataCursor* GetResultCursor() const;

  // Copies the current result into the new table TableName of the database DatabaseName (a folder, "Memory",
  // or empty for the statement's own), with its indexes; ProgressWanted reports the percent done through the
  // progress call-back. 11950 without a result.
  void SaveResult(const AnsiString& TableName, const AnsiString& DatabaseName, bool ProgressWanted);

  // ---- Remote statements ----
  bool IsRemote() const;
  LongWord ServerHandle() const { return FServerHandle; }
  // The database the remote result's cursor is on, and its name; empty without a remote result.
  TDataDirectory* RemoteResultDatabase() const { return FRemoteResultDatabase; }
  const AnsiString& RemoteResultDatabaseName() const { return FRemoteResultDatabaseName; }

  // ---- Call-backs: nil clears one ----
  void SetQueryProgressCallback(TObject* User, TQueryProgressProc Proc);
  void SetProgressCallback(TObject* User, TProgressProc Proc);
  void SetMaintenanceProgressCallback(TObject* User, TMaintenanceProgressProc Proc);
  void SetDataLostCallback(TObject* User, TDataLostProc Proc);
  void SetMaintenanceLogCallback(TObject* User, TMaintenanceLogProc Proc);
  // Each call-back that is set takes the server thread as its user object, which relays it to its client.
  void SetCallbackThread(TObject* ServerThread);
  // Each calls its stored call-back with its user object when one is set.
  void DoQueryProgress(Word Percent, bool& Abort);
  bool HasQueryProgress() const { return static_cast<bool>(FQueryProgress.Proc); }
  void DoProgress(Integer Percent);
  void DoMaintenanceProgress(const AnsiString& Text, Integer Percent);
  void DoDataLost(Byte Cause, const AnsiString& Context, bool& Continue, bool& StopAsking);
  bool HasDataLost() const { return static_cast<bool>(FDataLost.Proc); }
  void DoMaintenanceLog(const AnsiString& Text);

  // ---- What Prepare and Execute report ----
  Byte StatementKind() const { return FStatementKind; }
  Byte LiveResult() const { return FLiveResult; }
  Byte SourceCursorResult() const { return FSourceCursor; }
  Byte SelectStar() const { return FSelectStar; }
  Integer ParameterCount() const { return FParameterCount; }
  // INSERT, UPDATE, DELETE: the first source table; the table and index statements: the target table.
  const AnsiString& TargetTableName() const { return FTargetTableName; }
  double ExecutionTime() const { return FExecutionTime; }
  Integer RowsAffected() const { return FRowsAffected; }

  // The statement's whole text as given to Prepare.
  const AnsiString& SqlText() const { return FSqlText; }
  TDataQuery* Query() const { return FQuery ? const_cast<TDataQuery*>(&*FQuery) : nullptr; }
  TQueryPlan& Plan() { return FPlan; }

 private:
  template <typename TProc>
  struct TCallback {
    TProc Proc;
    TObject* User = nullptr;
  };

  // One request of this statement under the session lock: Write adds the items after the code, Read takes the
  // reply's items; call-backs go to AnswerCallback. What a call-back handler raised is raised after the reply,
  // so that the connection stays in step with the server.
  void RemoteRequest(Word Code, const std::function<void(TRemoteExchange&)>& Write,
                     const std::function<void(TRemoteExchange&)>& Read = {});
  bool AnswerCallback(TRemoteExchange& Request, Byte Kind);
  void CreateRemote();
  void FreeRemote();
  void PrepareRemote(const AnsiString& Text, Integer FirstLine, Integer FirstColumn);
  void ExecuteRemote(TDataCursor*& Result, Word ParamCount, const TFieldDescriptor* ParamDefinitions,
                     const Byte* ParamValues, bool PlanWanted, AnsiString& PlanText, bool ProgressWanted,
                     bool DataLostWanted, bool LogWanted, const TParamBlobLookup& Blobs);
  void OpenRemoteResult(TRemoteExchange& Request);
  void CloseRemoteResult();
  void ResetRemoteResult();
  void SaveResultRemote(const AnsiString& TableName, const AnsiString& DatabaseName, bool ProgressWanted);
  // The bytes of BLOB parameter Index whose value lies at Field; nullptr for a NULL or empty value. 11950 when
  // the value's bytes are not in Blobs.
  const AnsiString* ParamBlobBytes(size_t Index, const Byte* Field, const TParamBlobLookup& Blobs,
                                   Integer& Length);

  TDataDirectory* FDatabase;
  LongWord FServerHandle = 0;
  AnsiString FRemoteResultDatabaseName;
  TDataDirectory* FRemoteResultDatabase = nullptr;
  std::unique_ptr<TDataCursor> FRemoteResultCursor;
  std::exception_ptr FCallbackFailure;
  // The parser and verifier are the statement's own parts (a remote statement leaves them unused).
  TExpressionParser FParser{this};
  TStatementVerifier FVerifier{this};
  std::optional<TDataQuery> FQuery;  // in place: a statement is made and freed for each text run
  TCallback<TQueryProgressProc> FQueryProgress;
  TCallback<TProgressProc> FProgress;
  TCallback<TMaintenanceProgressProc> FMaintenanceProgress;
  TCallback<TDataLostProc> FDataLost;
  TCallback<TMaintenanceLogProc> FMaintenanceLog;
  AnsiString FSqlText;
  Byte FStatementKind = 0;
  double FExecutionTime = 0;
  Integer FMaxRowCount = -1;
  Byte FLiveResult = 0;
  Byte FSourceCursor = 0;
  Byte FSelectStar = 0;
  Integer FParameterCount = 0;
  AnsiString FTargetTableName;
  Integer FRowsAffected = 0;
  TQueryPlan FPlan;
};
