// The main port's database requests. Each handler reads its handle first, checks the request's right on the
// handle's database and only then reads the other items; what it raises becomes the error reply.
#include "db/server/database_requests.h"

#include <chrono>
#include <vector>

#include "db/cursor/table_files.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/request_guards.h"
#include "db/server/server_session.h"
#include "db/server/session_requests.h"
#include "db/server/statement_requests.h"
#include "db/storage/backup_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

// Clients send the keep-tables-open byte of request 60 from this version, and a table list with request 110.
constexpr Int64 kKeepTablesOpenVersion = 41700;
constexpr Int64 kTransactionTablesVersion = 40600;
// A user's change of their own password; the request has no name of its own.
constexpr Word kRequestSetOwnPassword = 840;

// The date-time value of the system clock's UTC time: days since 1899-12-30.
TDateTime UtcNow() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since).count() / 86400.0 + 25569.0;
}

[[noreturn]] void RaiseServerError(TServerThread& Thread, Word Code, const AnsiString& DatabaseName = "",
                                   const AnsiString& UserName = "") {
  TEngineErrorInfo info;
  info.Code = Code;
  info.ServerName = Thread.Server().Name();
  info.UserName = UserName.empty() ? Thread.GetUserName() : UserName;
  info.DatabaseName = DatabaseName;
  RaiseEngineError(info);
}

// The database a handle from the wire names, with the request's right checked on it.
TDataDirectory* ReadDatabase(TServerThread& Thread) {
  const LongWord handle = Thread.ReadRequestLongWord();
  TDataDirectory* database = AttachedSession(Thread).Find<TDataDirectory>(handle, okDatabase);
  CheckRequestRight(Thread, Thread.RequestCode(), database);
  return database;
}

void WriteNames(TServerThread& Thread, const std::vector<AnsiString>& Names) {
  Thread.WriteReplyInteger(static_cast<Integer>(Names.size()));
  for (const AnsiString& name : Names) Thread.WriteReplyText(name);
}

void WriteNames(TServerThread& Thread, const TStrings& List) {
  Thread.WriteReplyInteger(List.Count());
  for (Integer i = 0; i < List.Count(); ++i) Thread.WriteReplyText(List.Strings(i));
}

void WriteDateTime(TServerThread& Thread, TDateTime Value) {
  const double value = Value;
  Thread.WriteReplyItem(&value, sizeof(value));
}

void ReplyEmpty(TServerThread& Thread) {
  Thread.SetReplyCode(0);
  Thread.BeginReply();
  Thread.FinishReply();
}

void BeginOk(TServerThread& Thread) {
  Thread.SetReplyCode(0);
  Thread.BeginReply();
}

// A reply of the items that Write adds.
template <typename F>
bool ReplyWith(TServerThread& Thread, F&& Write) {
  BeginOk(Thread);
  Write();
  Thread.FinishReply();
  return true;
}

// A file name from the wire, resolved inside the database's folder; 11308 for anything but a bare name.
AnsiString DatabaseFile(TServerThread& Thread, TDataDirectory& Database, const AnsiString& Name) {
  if (!IsBareFileName(Name)) RaiseServerError(Thread, ROVADA_REMOTEINVREQUEST, Database.DatabaseName());
  return Database.DirectoryPath() + Name;
}

// Points the database's progress and log at this thread's call-backs for one operation, as wanted.
class TMaintenanceCallbacks {
 public:
  TMaintenanceCallbacks(TServerThread& Thread, TDataDirectory& Database, bool Progress, bool Log)
      : FDatabase(Database) {
    if (Progress) {
      FDatabase.SetProgressCallback([&Thread](const AnsiString& Text, Integer Percent) {
        Thread.StatusProgressCallback(Text, static_cast<Word>(Percent));
      });
    }
    if (Log) FDatabase.SetLogCallback([&Thread](const AnsiString& Text) { Thread.LogMessageCallback(Text); });
  }
  ~TMaintenanceCallbacks() {
    FDatabase.SetProgressCallback(nullptr);
    FDatabase.SetLogCallback(nullptr);
  }
  TMaintenanceCallbacks(const TMaintenanceCallbacks&) = delete;
  TMaintenanceCallbacks& operator=(const TMaintenanceCallbacks&) = delete;

 private:
  TDataDirectory& FDatabase;
};

bool DeleteAllMemoryTables(TServerThread& Thread) {
  Thread.ReadRequestText();  // the client's prefix: a session deletes in its own in-memory database only
  TServerSession& session = AttachedSession(Thread);
  TDataEngine& engine = Thread.Server().Engine();
  const TStorageSettings& s = engine.Settings();
  const AnsiString base = IncludeTrailingBackslash(MemoryDirectoryName(session)) + "*";
  const AnsiString extensions[] = {
      s.TableDataExtension,        s.TableIndexExtension,        s.TableBlobExtension,
      s.TableDataBackupExtension,  s.TableIndexBackupExtension,  s.TableBlobBackupExtension,
      s.TableDataUpgradeExtension, s.TableIndexUpgradeExtension, s.TableBlobUpgradeExtension,
      s.TableDataTempExtension,    s.TableIndexTempExtension,    s.TableBlobTempExtension,
  };
  const AnsiString folder = IncludeTrailingBackslash(MemoryDirectoryName(session));
  for (const AnsiString& extension : extensions) {
    TStringList names;
    engine.FileTable().GetTableFileNames(true, base + extension, &names, true);
    // A file that cannot go (open in a cursor) stays; the others are deleted.
    for (Integer i = 0; i < names.Count(); ++i) engine.FileTable().DeleteFile(folder + names.Strings(i), true);
  }
  ReplyEmpty(Thread);
  return true;
}

bool GetTableNames(TServerThread& Thread) {
  TDataDirectory* database = ReadDatabase(Thread);
  TStringList names;
  database->GetTableNames(&names);
  BeginOk(Thread);
  WriteNames(Thread, names);
  Thread.FinishReply();
  return true;
}

bool OpenDatabase(TServerThread& Thread) {
  const AnsiString name = Thread.ReadRequestText();
  const bool keepTablesOpen = Thread.ClientVersion >= kKeepTablesOpenVersion && Thread.ReadRequestBoolean();
  TServerSession& session = AttachedSession(Thread);
  TDataSession* data = session.DataSession();
  const bool memory = IsMemoryDatabaseName(name);
  AnsiString directory;
  Thread.ResolveDatabase(name, directory);
  TDataDirectory* database = data->OpenDataDirectory(name, directory, keepTablesOpen, false, !memory);
  try {
    database->Rights = Thread.DatabaseRights(name);
    const LongWord handle = session.AddObject(okDatabase, database);
    session.CountClientOpen(handle);
    BeginOk(Thread);
    Thread.WriteReplyInteger(static_cast<Integer>(handle));
    Thread.WriteReplyBoolean(database->ReadOnly());
    Thread.FinishReply();
  } catch (...) {
    data->CloseDataDirectory(database);
    throw;
  }
  return true;
}

bool CloseDatabase(TServerThread& Thread) {
  const LongWord handle = Thread.ReadRequestLongWord();
  TServerSession& session = AttachedSession(Thread);
  auto* database = dynamic_cast<TDataDirectory*>(session.FindObjectToFree(handle, okDatabase));
  if (database == nullptr) RaiseServerError(Thread, ROVADA_REMOTEINVREQUEST);
  // The database is counted once per open, the client's and its statements'; the client closes only what it
  // opened, and the handle goes with the last reference.
  // With the client's last open its own cursors on the database go too: none of them outlives it.
  if (session.ReleaseClientOpen(handle) == 0) {
    try {
      session.FreeClientCursorsOn(database);
    } catch (...) {
      session.CountClientOpen(handle);
      throw;
    }
  }
  const bool last = database->OpenCount() <= 1;
  session.DataSession()->CloseDataDirectory(database);
  if (last) session.RemoveObject(handle);
  ReplyEmpty(Thread);
  return true;
}

bool AddPassword(TServerThread& Thread) {
  const AnsiString password = Thread.ReadRequestText();
  AttachedSession(Thread).DataSession()->AddPassword(password);
  ReplyEmpty(Thread);
  return true;
}

bool RemovePassword(TServerThread& Thread) {
  const AnsiString password = Thread.ReadRequestText();
  AttachedSession(Thread).DataSession()->RemovePassword(password);
  ReplyEmpty(Thread);
  return true;
}

bool RemoveAllPasswords(TServerThread& Thread) {
  AttachedSession(Thread).DataSession()->RemoveAllPasswords();
  ReplyEmpty(Thread);
  return true;
}

bool StartTransaction(TServerThread& Thread) {
  TDataDirectory* database = ReadDatabase(Thread);
  // A transaction makes other sessions' writes to its tables wait.
  CheckWriteRight(Thread, database);
  std::vector<AnsiString> names;
  if (Thread.ClientVersion >= kTransactionTablesVersion) names = ReadBareNames(Thread);
  database->StartTransaction(false, names);
  ReplyEmpty(Thread);
  return true;
}

bool CommitTransaction(TServerThread& Thread) {
  TDataDirectory* database = ReadDatabase(Thread);
  Thread.ReadRequestBoolean();  // the end flag: a commit over the wire always ends the transaction
  const bool flush = Thread.ReadRequestBoolean();
  database->CommitTransaction(flush, true, false);
  ReplyEmpty(Thread);
  return true;
}

bool RollbackTransaction(TServerThread& Thread) {
  TDataDirectory* database = ReadDatabase(Thread);
  database->RollbackTransaction(false);
  ReplyEmpty(Thread);
  return true;
}

// The tail that backup and restore share: the wanted flags, the file inside the database's folder, the work
// with the call-backs wired, and its result as the reply.
template <typename F>
bool RunWithFile(TServerThread& Thread, TDataDirectory& Database, const AnsiString& FileName, F&& Work) {
  const bool progress = Thread.ReadRequestBoolean();
  const bool log = Thread.ReadRequestBoolean();
  const AnsiString path = DatabaseFile(Thread, Database, FileName);
  bool result;
  {
    TMaintenanceCallbacks callbacks(Thread, Database, progress, log);
    result = Work(path);
  }
  return ReplyWith(Thread, [&] { Thread.WriteReplyBoolean(result); });
}

bool Backup(TServerThread& Thread) {
  TDataDirectory* database = ReadDatabase(Thread);
  const AnsiString fileName = Thread.ReadRequestText();
  const AnsiString description = Thread.ReadRequestText();
  const Byte compression = Thread.ReadRequestByte();
  const std::vector<AnsiString> tables = ReadBareNames(Thread);
  // A backup replaces its file: never one of a table.
  if (IsTableFileName(fileName)) RaiseEngineError(kTableAccessCode, "", fileName, database->DatabaseName());
  return RunWithFile(Thread, *database, fileName, [&](const AnsiString& Path) {
    return BackupDatabase(*database, Path, description, compression, tables);
  });
}

bool BackupInfo(TServerThread& Thread) {
  TDataDirectory* database = ReadDatabase(Thread);
  const AnsiString path = DatabaseFile(Thread, *database, Thread.ReadRequestText());
  AnsiString description;
  std::vector<AnsiString> tables;
  TDateTime date = 0;
  const bool result = GetBackupInfo(*database, path, description, tables, date);
  BeginOk(Thread);
  Thread.WriteReplyBoolean(result);
  Thread.WriteReplyText(description);
  WriteDateTime(Thread, date);
  WriteNames(Thread, tables);
  Thread.FinishReply();
  return true;
}

bool Restore(TServerThread& Thread) {
  TDataDirectory* database = ReadDatabase(Thread);
  const AnsiString fileName = Thread.ReadRequestText();
  const std::vector<AnsiString> tables = ReadBareNames(Thread);
  return RunWithFile(Thread, *database, fileName,
                     [&](const AnsiString& Path) { return RestoreDatabase(*database, Path, tables); });
}

bool SetOwnPassword(TServerThread& Thread) {
  const AnsiString user = Thread.ReadRequestText();
  const AnsiString password = Thread.ReadRequestText();
  const AnsiString own = Thread.GetUserName();
  if (!SameText(user, own) || !Thread.Server().Configuration().SetUserPassword(own, password)) {
    RaiseServerError(Thread, ROVADA_REMOTENOUSER, "", user);
  }
  ReplyEmpty(Thread);
  return true;
}

// The names a configuration list gives the session's user (only those the user may use).
bool ReplyUserNames(TServerThread& Thread,
                    void (TConfiguration::*List)(const AnsiString&, bool, TStrings*) const) {
  TStringList names;
  (Thread.Server().Configuration().*List)(Thread.GetUserName(), true, &names);
  BeginOk(Thread);
  WriteNames(Thread, names);
  Thread.FinishReply();
  return true;
}

bool GetDatabaseNames(TServerThread& Thread) {
  return ReplyUserNames(Thread, &TConfiguration::GetUserDatabaseNames);
}

bool GetProcedureNames(TServerThread& Thread) {
  return ReplyUserNames(Thread, &TConfiguration::GetUserProcedureNames);
}

bool GetDatabaseUser(TServerThread& Thread) {
  const AnsiString databaseName = Thread.ReadRequestText();
  const AnsiString user = Thread.ReadRequestText();
  TConfiguration& config = Thread.Server().Configuration();
  AnsiString description, directory;
  LongWord rights = 0;
  // Another user's entry is answered as one that is not there.
  if (!SameText(user, Thread.GetUserName())) RaiseServerError(Thread, ROVADA_REMOTENODBUSER, databaseName, user);
  if (!config.GetDatabase(databaseName, description, directory)) {
    RaiseServerError(Thread, ROVADA_REMOTENODB, databaseName, user);
  }
  if (!config.GetDatabaseUser(databaseName, user, rights)) {
    RaiseServerError(Thread, ROVADA_REMOTENODBUSER, databaseName, user);
  }
  BeginOk(Thread);
  Thread.WriteReplyInteger(static_cast<Integer>(rights));
  Thread.FinishReply();
  return true;
}

bool GetServerName(TServerThread& Thread) {
  return ReplyWith(Thread, [&] { Thread.WriteReplyText(Thread.Server().Name()); });
}

bool GetServerDescription(TServerThread& Thread) {
  return ReplyWith(Thread, [&] { Thread.WriteReplyText(Thread.Server().Description()); });
}

bool GetDateTime(TServerThread& Thread) {
  return ReplyWith(Thread, [&] { WriteDateTime(Thread, Thread.Server().Now()); });
}

bool GetUtcDateTime(TServerThread& Thread) {
  return ReplyWith(Thread, [&] { WriteDateTime(Thread, UtcNow()); });
}

}  // namespace

TServerSession& AttachedSession(TServerThread& Thread) {
  TServerSession* session = Thread.ServerSession();
  if (session == nullptr) RaiseEngineError(ROVADA_REMOTEINVREQUEST);
  return *session;
}

void AddSessionHandlers(TRequestTable& Table, std::initializer_list<std::pair<Word, TSessionHandler>> Handlers) {
  for (const auto& entry : Handlers) {
    const TSessionHandler handler = entry.second;
    Table.Add(entry.first, [handler](TServerThread& Thread) {
      try {
        return handler(Thread);
      } catch (...) {
        Thread.ReplyError(std::current_exception());
        return true;
      }
    });
  }
}

void InstallDatabaseRequests(TRequestTable& Table) {
  AddSessionHandlers(Table, {
      {REQUEST_DELALLMEMTABLES, DeleteAllMemoryTables},
      {REQUEST_GETTABLENAMES, GetTableNames},
      {REQUEST_OPENDATADIR, OpenDatabase},
      {REQUEST_CLOSEDATADIR, CloseDatabase},
      {REQUEST_ADDPASSWORD, AddPassword},
      {REQUEST_DELPASSWORD, RemovePassword},
      {REQUEST_DELALLPASSWORDS, RemoveAllPasswords},
      {REQUEST_STARTTRANS, StartTransaction},
      {REQUEST_COMMITTRANS, CommitTransaction},
      {REQUEST_ROLLBACKTRANS, RollbackTransaction},
      {REQUEST_BACKUP, Backup},
      {REQUEST_BACKUPINFO, BackupInfo},
      {REQUEST_RESTORE, Restore},
      {kRequestSetOwnPassword, SetOwnPassword},
      {REQUEST_GETDBNAMES, GetDatabaseNames},
      {REQUEST_GETPROCNAMES, GetProcedureNames},
      {REQUEST_GETDBUSER, GetDatabaseUser},
      {REQUEST_GETSERVERNAME, GetServerName},
      {REQUEST_GETSERVERDESC, GetServerDescription},
      {REQUEST_GETDATETIME, GetDateTime},
      {REQUEST_GETUTCDATETIME, GetUtcDateTime},
  });
  InstallStatementRequests(Table);
}
