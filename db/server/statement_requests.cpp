// The main port's statement requests. A statement lives in the client's engine session on one of its open
// databases; its handle goes to the client. The SQL text, cut to 255 characters, is the context of an error
// reply of prepare and free.
#include "db/server/statement_requests.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/engine/engine_errors.h"
#include "db/server/database_requests.h"
#include "db/server/procedure_requests.h"
#include "db/server/request_guards.h"
#include "db/server/select_requests.h"
#include "db/server/server_session.h"
#include "db/server/session_requests.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_model.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/strings.h"

namespace {

// InstallStatementRequests binds each of these codes to its handler. A code also selects the right
// a request needs: ReadStatement checks the current request's code, and SaveResult passes its own
// to RequestRight.
constexpr Word kRequestCreateStatement = 790;
constexpr Word kRequestPrepareStatement = 800;
constexpr Word kRequestExecuteStatement = 810;
constexpr Word kRequestFreeStatement = 820;
constexpr Word kRequestSaveResult = 830;

// The versions at which the statement's items change.
constexpr Int64 kTargetNameVersion = 40100;
constexpr Int64 kParameterCountVersion = 40300;  // above: the prepare reply carries the parameter count
// From this version on, the execute reply of a start-transaction statement ends with a table count
// and names.
constexpr Int64 kTransactionListVersion = 40600;
// From this version on, a prepare request carries the line and column where its text begins.
constexpr Int64 kFirstPositionVersion = 40900;
// From this version on, an execute request carries a flag asking for the plan.
constexpr Int64 kPlanVersion = 41100;

constexpr Byte kBlobType = 3;
// The longest SQL text a prepare takes.
constexpr Integer kMaxSqlLength = 1024 * 1024;
constexpr Integer kMaxContextLength = 255;

// The statement kinds whose call-backs execute wires.
constexpr Byte kStatementAlterTable = 6;
// WireCallbacks tests ranges bounded by these values, 8 to 10 and 11 to 13, so the kinds 9 and 12
// are wired like their neighbours. Renumbering a kind can move it into another branch.
constexpr Byte kStatementOptimizeTable = 8;
constexpr Byte kStatementImportTable = 10;
constexpr Byte kStatementVerifyTable = 11;
constexpr Byte kStatementUpgradeTable = 13;
constexpr Byte kStatementCreateIndex = 16;

[[noreturn]] void RaiseInvalid() { RaiseEngineError(ROVADA_REMOTEINVREQUEST); }

// Finds the handle's statement in the client's session and checks the right for the current
// request code on the statement's database, before the handler reads any further item.
TQueryStatement* ReadStatement(TServerThread& Thread, LongWord& Handle) {
  Handle = Thread.ReadRequestLongWord();
  TQueryStatement* statement = AttachedSession(Thread).Find<TQueryStatement>(Handle, okStatement);
  CheckRequestRight(Thread, Thread.RequestCode(), statement->GetDatabase());
  return statement;
}

AnsiString Context(const TQueryStatement& Statement) { return Statement.SqlText().substr(0, kMaxContextLength); }

// Runs Work; its failure becomes the error reply with the statement's text as context.
template <typename F>
bool WithContext(TServerThread& Thread, const TQueryStatement* Statement, F&& Work) {
  try {
    Work();
  } catch (...) {
    Thread.ReplyError(std::current_exception(), Statement != nullptr ? Context(*Statement) : AnsiString());
  }
  // Also true after a failure, because the error has been answered by then and must not be
  // answered again.
  return true;
}

bool CreateStatement(TServerThread& Thread) {
  const LongWord handle = Thread.ReadRequestLongWord();
  TServerSession& session = AttachedSession(Thread);
  TDataDirectory* database = session.Find<TDataDirectory>(handle, okDatabase);
  auto statement = std::make_unique<TQueryStatement>(database);
  // The session gets a plain pointer while the unique_ptr still owns the statement, so a failure
  // up to the end of the reply deletes it.
  const LongWord statementHandle = session.AddObject(okStatement, statement.get());
  // The statement holds its database open until it is freed, whatever the client closes meanwhile.
  database->AddReference();
  try {
    Thread.SetReplyCode(0);
    Thread.BeginReply();
    Thread.WriteReplyInteger(static_cast<Integer>(statementHandle));
    Thread.FinishReply();
  } catch (...) {
    // Undoes both steps in turn: the handle goes first, so that it can't name a deleted statement,
    // then the reference taken above is given back. Unwinding deletes the statement itself.
    session.RemoveObject(statementHandle);
    session.DataSession()->CloseDataDirectory(database);
    throw;
  }
  // Given up only when the reply is complete. From then on FreeStatement has to delete the object,
  // since RemoveObject drops just the handle.
  statement.release();
  return true;
}

// Reads all items of the request first, then prepares and replies under WithContext. The reply
// holds the kind and three result flags, the parameter count for newer clients, and then either
// the description of the SELECT result or the target table's name.
bool PrepareStatement(TServerThread& Thread) {
  LongWord handle = 0;
  TQueryStatement* statement = ReadStatement(Thread, handle);
  const Integer length = Thread.ReadRequestInteger();
  // Tested before the text is read, so a negative or huge length never reaches ReadRequestText. A
  // length of 1048576 passes, 1048577 is refused.
  if (length < 0 || length > kMaxSqlLength) RaiseInvalid();
  const AnsiString text = Thread.ReadRequestText(length);
  const Byte live = Thread.ReadRequestByte();
  const Integer maxRows = Thread.ReadRequestInteger();
  Integer firstLine = 1, firstColumn = 1;
  if (Thread.ClientVersion >= kFirstPositionVersion) {
    firstLine = Thread.ReadRequestInteger();
    firstColumn = Thread.ReadRequestInteger();
  }
  return WithContext(Thread, statement, [&] {
    // A statement keeps the query of its first text (an executed one would run it again in place of the new
    // one): new text needs a new statement.
    if (!statement->SqlText().empty()) statement->RaiseExecutionError("The statement is prepared already");
    statement->RequestLive = live != 0;
    statement->SetMaxRowCount(maxRows);
    statement->Prepare(text, firstLine, firstColumn);
    const bool select = statement->StatementKind() == kStatementSelect;
    // Stands before BeginReply, so that an error raised here is answered before any part of a
    // normal reply is written.
    if (select) CheckSelectServed(*statement);
    Thread.SetReplyCode(0);
    Thread.BeginReply();
    Thread.WriteReplyByte(statement->StatementKind());
    Thread.WriteReplyByte(statement->LiveResult());
    Thread.WriteReplyByte(statement->SourceCursorResult());
    Thread.WriteReplyByte(statement->SelectStar());
    // This test is strict: a client at exactly 40300 gets no count, whereas the other version
    // tests of these handlers include the version they name.
    if (Thread.ClientVersion > kParameterCountVersion) Thread.WriteReplyInteger(statement->ParameterCount());
    if (select) {
      WriteSelectResult(Thread, *statement);
    } else if (Thread.ClientVersion >= kTargetNameVersion) {
      Thread.WriteReplyText(statement->TargetTableName());
    }
    Thread.FinishReply();
  });
}

// Asks the client whether to go on after a loss of data. Both flags go out with their current
// values and are overwritten by the answers, which must be read in the order they were written.
void DataLossCallback(TServerThread& Thread, Byte Cause, const AnsiString& Context, bool& CarryOn, bool& StopAsking) {
  Thread.Callback(
      kCallbackDataLoss,
      [&] {
        Thread.WriteReplyByte(Cause);
        Thread.WriteReplyText(Context);
        Thread.WriteReplyBoolean(CarryOn);
        Thread.WriteReplyBoolean(StopAsking);
      },
      true,
      [&] {
        CarryOn = Thread.ReadRequestBoolean();
        StopAsking = Thread.ReadRequestBoolean();
      });
}

// Points the statement's call-backs at this thread as its client wants them, by the statement's kind.
void WireCallbacks(TServerThread& Thread, TQueryStatement& Statement, bool Progress, bool DataLost, bool Log) {
  // Each branch sets its call-backs even when the client wants none: the empty one replaces what
  // an earlier execute of the same statement may have left. Kinds outside the branches, such as
  // start transaction, get no call-backs.
  const Byte kind = Statement.StatementKind();
  // Like the other call-backs here it holds a reference to the thread, so it must not be called
  // after that thread is gone.
  auto progress = [&Thread](TObject*, Integer Percent) { Thread.ProgressCallback(static_cast<Word>(Percent)); };
  if (kind >= kStatementSelect && kind <= kStatementDelete) {
    Statement.SetQueryProgressCallback(nullptr, Progress ? TQueryProgressProc([&Thread](TObject*, Word Percent,
                                                                                        bool& Abort) {
      Thread.QueryProgressCallback(Percent, Abort);
    })
                                                         : TQueryProgressProc());
  } else if (kind == kStatementAlterTable || kind == kStatementCreateIndex) {
    Statement.SetProgressCallback(nullptr, Progress ? TProgressProc(progress) : TProgressProc());
    Statement.SetDataLostCallback(
        nullptr, DataLost ? TDataLostProc([&Thread](TObject*, Byte Cause, const AnsiString& Context, bool& CarryOn,
                                                     bool& StopAsking) {
          DataLossCallback(Thread, Cause, Context, CarryOn, StopAsking);
        })
                          : TDataLostProc());
  } else if (kind >= kStatementOptimizeTable && kind <= kStatementImportTable) {
    Statement.SetProgressCallback(nullptr, Progress ? TProgressProc(progress) : TProgressProc());
  } else if (kind >= kStatementVerifyTable && kind <= kStatementUpgradeTable) {
    Statement.SetMaintenanceProgressCallback(
        nullptr, Progress ? TMaintenanceProgressProc([&Thread](TObject*, const AnsiString& Text, Integer Percent) {
          Thread.StatusProgressCallback(Text, static_cast<Word>(Percent));
        })
                          : TMaintenanceProgressProc());
    Statement.SetMaintenanceLogCallback(
        nullptr, Log ? TMaintenanceLogProc([&Thread](TObject*, const AnsiString& Text) {
          Thread.LogMessageCallback(Text);
        })
                     : TMaintenanceLogProc());
  }
}

bool ExecuteStatement(TServerThread& Thread) {
  LongWord handle = 0;
  TQueryStatement* statement = ReadStatement(Thread, handle);
  const TParameterList params = ReadParameterList(Thread);
  // The && reads the flag only from clients that send it. For an older client the next byte is
  // already the progress flag, and reading it here would shift all that follows.
  const bool planWanted = Thread.ClientVersion >= kPlanVersion && Thread.ReadRequestBoolean();
  const bool progress = Thread.ReadRequestBoolean();
  const bool dataLost = Thread.ReadRequestBoolean();
  const bool log = Thread.ReadRequestBoolean();
  return WithContext(Thread, statement, [&] {
    // The statement stays this request's while call-backs wait for their answers.
    TObjectUse use(AttachedSession(Thread), handle);
    WireCallbacks(Thread, *statement, progress, dataLost, log);
    TDataCursor* result = nullptr;
    AnsiString plan;
    const std::vector<AnsiString>& blobs = params.Blobs;
    statement->Execute(result, static_cast<Word>(params.Definitions.size()), params.Definitions.data(),
                       static_cast<Integer>(params.Values.size()), params.Values.data(), planWanted, plan, progress,
                       dataLost, log, [&blobs](LongWord Blob) -> const AnsiString* {
                         // Handles count from 1: handle 1 names blobs[0], while 0 or a handle past
                         // the end gives null. The pointer leads into params, which lives until
                         // the handler returns.
                         return Blob >= 1 && Blob <= blobs.size() ? &blobs[Blob - 1] : nullptr;
                       });
    // The reply starts only after Execute has returned, because the call-backs exchange their own
    // messages with the client while it runs.
    Thread.SetReplyCode(0);
    Thread.BeginReply();
    const double time = statement->ExecutionTime();
    Thread.WriteReplyItem(&time, sizeof(time));
    Thread.WriteReplyInteger(statement->RowsAffected());
    // Stays false for clients below 40100 and up to 41100, which expect no plan items in the
    // reply.
    if (planWanted) {
      Thread.WriteReplyInteger(static_cast<Integer>(plan.size()));
      Thread.WriteReplyItem(plan.data(), static_cast<Integer>(plan.size()));
    }
    if (statement->StatementKind() == kStatementSelect) WriteSelectState(Thread, *statement);
    if (statement->StatementKind() == kStatementStartTransaction && Thread.ClientVersion >= kTransactionListVersion) {
      TDataDirectory* database = statement->GetDatabase();
      // The names are gathered first because their count goes out before them. An unrestricted
      // transaction sends a count of 0.
      std::vector<AnsiString> names;
      if (database->TransactionRestricted()) {
        for (TDirectoryTable* table : database->TransactionTables()) names.push_back(table->TableName());
      }
      Thread.WriteReplyInteger(static_cast<Integer>(names.size()));
      for (const AnsiString& name : names) Thread.WriteReplyText(name);
    }
    Thread.FinishReply();
  });
}

// SAVERESULT: the result goes into a database of the configuration (the statement's own when none is named),
// so the right it needs is that of creating a table there, not on the statement's database.
bool SaveResult(TServerThread& Thread) {
  const LongWord handle = Thread.ReadRequestLongWord();
  TServerSession& session = AttachedSession(Thread);
  // Found without ReadStatement, which would check the right on the statement's own database
  // instead of the target.
  TQueryStatement* statement = session.Find<TQueryStatement>(handle, okStatement);
  const AnsiString tableName = ReadBareName(Thread);
  const AnsiString databaseName = Trim(Thread.ReadRequestText());
  const bool progress = Thread.ReadRequestBoolean();
  return WithContext(Thread, statement, [&] {
    TObjectUse use(session, handle);
    const AnsiString name = databaseName.empty() ? statement->GetDatabase()->DatabaseName() : databaseName;
    AnsiString directory;
    Thread.ResolveDatabase(name, directory);
    TDataSession* data = session.DataSession();
    TDataDirectory* target = data->OpenDataDirectory(name, directory, false, false, !IsMemoryDatabaseName(name));
    try {
      // The rights are set before the target is handed to the check. Both steps stand inside the
      // try, so that a refusal still closes the database opened above.
      target->Rights = Thread.DatabaseRights(name);
      Thread.CheckDatabaseRight(target, RequestRight(kRequestSaveResult));
      statement->SetProgressCallback(nullptr, progress ? TProgressProc([&Thread](TObject*, Integer Percent) {
        Thread.ProgressCallback(static_cast<Word>(Percent));
      })
                                                        : TProgressProc());
      // The copy finds the target by its folder: the database opened here, held open until it is done.
      statement->SaveResult(tableName, target->DirectoryPath(), progress);
      statement->SetProgressCallback(nullptr, TProgressProc());
    } catch (...) {
      // The call-back is taken off on both ways out: it refers to this request's thread, but the
      // statement lives on and may run again.
      statement->SetProgressCallback(nullptr, TProgressProc());
      data->CloseDataDirectory(target);
      throw;
    }
    // Closed before the reply begins, so a failure to close still becomes an error reply.
    data->CloseDataDirectory(target);
    Thread.SetReplyCode(0);
    Thread.BeginReply();
    Thread.FinishReply();
  });
}

// Does not use WithContext, which would read the SQL text from a statement that the work may
// already have deleted.
bool FreeStatement(TServerThread& Thread) {
  const LongWord handle = Thread.ReadRequestLongWord();
  TServerSession& session = AttachedSession(Thread);
  auto* statement = dynamic_cast<TQueryStatement*>(session.FindObjectToFree(handle, okStatement));
  // The cast gives null both for a missing object and for one of another type, so either ends as
  // an invalid request.
  if (statement == nullptr) RaiseInvalid();
  // The context and the database pointer are taken now because both are needed after the statement
  // is deleted.
  const AnsiString context = Context(*statement);
  TDataDirectory* database = statement->GetDatabase();
  try {
    // The order matters: the select result is forgotten while its statement still exists, the
    // handle goes before the object it names, and the database is closed last because the
    // statement refers to it.
    ForgetSelectResult(session, *statement);
    session.RemoveObject(handle);
    delete statement;
    session.DataSession()->CloseDataDirectory(database);
  } catch (...) {
    Thread.ReplyError(std::current_exception(), context);
    return true;
  }
  Thread.SetReplyCode(0);
  Thread.BeginReply();
  Thread.FinishReply();
  return true;
}

}  // namespace

// Works in two passes, since all definitions come before the first value: the first collects them
// and finds the size of the buffer, the second reads each value into its place.
TParameterList ReadParameterList(TServerThread& Thread) {
  TParameterList params;
  const Word count = Thread.ReadRequestWord();
  std::vector<Byte> raw(kFieldDescriptorSize);
  Integer size = 0;
  for (Word i = 0; i < count; ++i) {
    if (Thread.ReadRequestItem(raw.data(), kFieldDescriptorSize) != kFieldDescriptorSize) RaiseInvalid();
    TFieldDescriptor definition;
    LoadFieldDescriptor(raw.data(), definition);
    // A BLOB's place holds its length and handle.
    if (definition.DataType == kBlobType && definition.PhysicalSize < 8) RaiseInvalid();
    // A field takes a null byte and its value: offset 10 with a physical size of 8 needs 10 + 1 +
    // 8 = 19 bytes. Taking the maximum lets the definitions come in any order of offsets.
    size = std::max<Integer>(size, definition.Offset + 1 + definition.PhysicalSize);
    params.Definitions.push_back(definition);
  }
  // Zero bytes make each field NULL until its value is read and leave gaps between fields defined.
  params.Values.assign(static_cast<size_t>(size), 0);
  for (Word i = 0; i < count; ++i) {
    const TFieldDescriptor& definition = params.Definitions[i];
    // Null byte and value arrive as one item. The limit of 1 + PhysicalSize keeps it within the
    // room counted in the first pass.
    Thread.ReadRequestItem(params.Values.data() + definition.Offset, 1 + definition.PhysicalSize);
    if (definition.DataType != kBlobType) continue;
    Byte* field = params.Values.data() + definition.Offset;
    Integer length = 0;
    std::memcpy(&length, field + 1, 4);
    std::vector<Byte> bytes = Thread.ReadRequestBytes(kDefaultMaxRequestLength);
    // The length in the value must be the length of the bytes that came with it.
    // (A length below 1 names no bytes.)
    if (field[0] != 0 && std::max<Integer>(length, 0) != static_cast<Integer>(bytes.size())) RaiseInvalid();
    params.Blobs.emplace_back(bytes.begin(), bytes.end());
    // The handle is the list's size after the append, so the second BLOB gets 2. It replaces
    // whatever handle the client sent, and NULL or empty BLOBs take a number too.
    const LongWord blobHandle = static_cast<LongWord>(params.Blobs.size());
    std::memcpy(field + 5, &blobHandle, 4);
  }
  return params;
}

void WriteParameterList(TServerThread& Thread, const TParameterList& Params) {
  const size_t count = Params.Values.empty() ? 0 : Params.Definitions.size();
  if (count > 0xFFFF) RaiseInvalid();
  // Every value must lie inside the buffer before anything is written.
  for (size_t i = 0; i < count; ++i) {
    const TFieldDescriptor& definition = Params.Definitions[i];
    // Widened to size_t before adding, so the sum can't wrap. With offset 10 and size 8, a buffer
    // of 19 bytes passes and one of 18 raises. The BLOB test covers the length and handle read
    // further down.
    if (static_cast<size_t>(definition.Offset) + 1 + definition.PhysicalSize > Params.Values.size() ||
        (definition.DataType == kBlobType && definition.PhysicalSize < 8)) {
      RaiseEngineError(ROVADA_SQLEXEC, "Parameter " + std::to_string(i + 1) + " lies outside its values");
    }
  }
  Thread.WriteReplyWord(static_cast<Word>(count));
  std::vector<Byte> raw(kFieldDescriptorSize);
  // All definitions go out before the first value, as the two passes of ReadParameterList expect.
  for (size_t i = 0; i < count; ++i) {
    SaveFieldDescriptor(Params.Definitions[i], raw.data());
    Thread.WriteReplyItem(raw.data(), kFieldDescriptorSize);
  }
  for (size_t i = 0; i < count; ++i) {
    const TFieldDescriptor& definition = Params.Definitions[i];
    const Byte* field = Params.Values.data() + definition.Offset;
    Thread.WriteReplyItem(field, 1 + definition.PhysicalSize);
    if (definition.DataType != kBlobType) continue;
    // A BLOB's bytes follow its value: those its handle names, as long as its length says.
    Integer length = 0;
    LongWord handle = 0;
    std::memcpy(&length, field + 1, 4);
    std::memcpy(&handle, field + 5, 4);
    const AnsiString* bytes = handle >= 1 && handle <= Params.Blobs.size() ? &Params.Blobs[handle - 1] : nullptr;
    // NULL and empty BLOBs still send an empty item, because the reader takes one item of bytes
    // for every BLOB parameter.
    if (field[0] == 0 || length <= 0) {
      Thread.WriteReplyItem(nullptr, 0);
    } else if (bytes == nullptr || static_cast<size_t>(length) != bytes->size()) {
      RaiseEngineError(ROVADA_SQLEXEC, "The value of parameter " + std::to_string(i + 1) + " is missing");
    } else {
      Thread.WriteReplyItem(bytes->data(), length);
    }
  }
}

void InstallStatementRequests(TRequestTable& Table) {
  AddSessionHandlers(Table, {
      {kRequestCreateStatement, CreateStatement},
      {kRequestPrepareStatement, PrepareStatement},
      {kRequestExecuteStatement, ExecuteStatement},
      {kRequestFreeStatement, FreeStatement},
      {kRequestSaveResult, SaveResult},
  });
  // The procedure requests go into the same table, so one call installs both groups.
  InstallProcedureRequests(Table);
}
