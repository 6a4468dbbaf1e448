// The database requests of a remote session, each one exchange over the session's request channel.
#include "db/remote/remote_database.h"

#include <mutex>

#include "db/engine/data_session.h"
#include "db/engine/remote_exchange.h"
#include "db/remote/remote_requests.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/string_list.h"

namespace {

// Servers from this version take the keep-tables-open flag with request 60.
constexpr Int64 kKeepTablesOpenVersion = 41700;
// Servers from this version take the table list of a transaction.
constexpr Int64 kTransactionTablesVersion = 40600;

// Hands the server's name and version to the exchange along with the channel, so the functions
// below differ just in the items they write and read.
TRemoteExchange Exchange(TRemoteRequestChannel& Channel, const TRemoteServer& Server) {
  return TRemoteExchange(Channel, Server.Name, Server.Version);
}

// The call-backs of backup and restore: progress (kind 4) and log lines (kind 5), neither answered.
TRemoteExchange::TCallbackHandler MaintenanceCallbacks(TRemoteExchange& Request,
                                                       const TRemoteProgressHandler& OnProgress,
                                                       const TRemoteLogHandler& OnLog) {
  // Holds references to the exchange and to both handlers, so the result must not outlive them.
  // Backup and restore keep to this by passing it directly to Execute on that same exchange.
  return [&Request, &OnProgress, &OnLog](Byte Kind) {
    switch (Kind) {
      case 4: {
        // The items are read in the order the server wrote them, text before percentage, and also
        // when there is no handler, so that they do not stay behind in the reply.
        const AnsiString text = Request.ReadText(255);
        const Integer percent = Request.ReadWord();
        if (OnProgress) OnProgress(text, percent);
        return true;
      }
      case 5: {
        const AnsiString text = Request.ReadText(255);
        if (OnLog) OnLog(text);
        return true;
      }
      default:
        // False reports the kind as not handled here.
        return false;
    }
  };
}

}  // namespace

// The one request here without a database handle: the prefix is all that is sent.
void RemoteDeleteAllMemoryTables(TRemoteRequestChannel& Channel, const TRemoteServer& Server,
                                 const AnsiString& Prefix) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_DELALLMEMTABLES);
  request.WriteText(Prefix);
  request.Execute();
}

void RemoteGetTableNames(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                         TStrings* List) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_GETTABLENAMES);
  request.WriteInteger(static_cast<Integer>(DatabaseHandle));
  request.Execute();
  // The whole list is read before the caller's list is cleared, so an exchange that fails leaves
  // List as it was.
  const std::vector<AnsiString> names = request.ReadNames();
  List->Clear();
  for (const AnsiString& name : names) List->Add(name);
}

void RemoteOpenDatabase(TRemoteRequestChannel& Channel, const TRemoteServer& Server, const AnsiString& DatabaseName,
                        bool KeepTablesOpen, LongWord& DatabaseHandle, bool& ReadOnly) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_OPENDATADIR);
  request.WriteText(DatabaseName);
  // The item is left out altogether for an older server, as its position would not be expected
  // there: version 41699 gets the name alone, 41700 the name and the flag.
  if (Server.Version >= kKeepTablesOpenVersion) request.WriteBool(KeepTablesOpen);
  request.Execute();
  // Handles are unsigned here but travel as a signed Integer. The cast on the way in and the one
  // on the way out cancel each other, so handles above 0x7FFFFFFF survive.
  DatabaseHandle = static_cast<LongWord>(request.ReadInteger());
  ReadOnly = request.ReadBool();
}

bool RemoteCloseDatabase(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                         const TRemoteFailureHandler& OnFailure) {
  // A failed exchange does not leave this function as an exception: it becomes a call of OnFailure
  // and a result of false, so that the caller can finish its own side of the close.
  try {
    TRemoteExchange request = Exchange(Channel, Server);
    request.Begin(REQUEST_CLOSEDATADIR);
    request.WriteInteger(static_cast<Integer>(DatabaseHandle));
    request.Execute();
    return true;
  } catch (...) {
    Word code = 0;
    AnsiString message;
    // Works on the exception being handled at the moment, so it has to be called inside the catch
    // block.
    DescribeCurrentFailure(code, message);
    // The handler is optional. It runs outside the try, so anything it throws does reach the
    // caller.
    if (OnFailure) OnFailure(REQUEST_CLOSEDATADIR, code, message);
    return false;
  }
}

bool RemoteTableExists(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                       const AnsiString& TableName) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_TABLEEXISTS);
  request.WriteInteger(static_cast<Integer>(DatabaseHandle));
  request.WriteText(TableName);
  request.Execute();
  return request.ReadBool();
}

void RemoteStartTransaction(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                            const std::vector<AnsiString>& Names) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_STARTTRANS);
  request.WriteInteger(static_cast<Integer>(DatabaseHandle));
  // An older server gets the handle alone, and Names has no effect on it.
  if (Server.Version >= kTransactionTablesVersion) request.WriteNames(Names);
  request.Execute();
}

void RemoteCommitTransaction(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                             bool End, bool Flush) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_COMMITTRANS);
  request.WriteInteger(static_cast<Integer>(DatabaseHandle));
  // Two flags of the same type in a row: exchanging them would still make a well-formed request,
  // with the meanings swapped.
  request.WriteBool(End);
  request.WriteBool(Flush);
  request.Execute();
}

void RemoteRollbackTransaction(TRemoteRequestChannel& Channel, const TRemoteServer& Server,
                               LongWord DatabaseHandle) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_ROLLBACKTRANS);
  request.WriteInteger(static_cast<Integer>(DatabaseHandle));
  request.Execute();
}

bool RemoteBackupDatabase(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                          const AnsiString& FileName, const AnsiString& Description, Byte Compression,
                          const std::vector<AnsiString>& Tables, const TRemoteProgressHandler& OnProgress,
                          const TRemoteLogHandler& OnLog) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_BACKUP);
  request.WriteInteger(static_cast<Integer>(DatabaseHandle));
  request.WriteText(FileName);
  request.WriteText(Description);
  request.WriteByte(Compression);
  request.WriteNames(Tables);
  // These flags tell the server whether there is a handler for progress and for log lines, in that
  // order; an empty handler gives false.
  request.WriteBool(static_cast<bool>(OnProgress));
  request.WriteBool(static_cast<bool>(OnLog));
  // The call-backs are worked off inside Execute. When it returns, the final reply is in place and
  // its single flag is the result.
  request.Execute(MaintenanceCallbacks(request, OnProgress, OnLog));
  return request.ReadBool();
}

bool RemoteGetBackupInfo(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                         const AnsiString& FileName, TRemoteBackupInfo& Info) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_BACKUPINFO);
  request.WriteInteger(static_cast<Integer>(DatabaseHandle));
  request.WriteText(FileName);
  request.Execute();
  // On false nothing more is read and Info keeps its old contents.
  if (!request.ReadBool()) return false;
  // Filled first and moved into Info at the end, so a read that fails halfway does not leave the
  // caller with a mixture of old and new fields.
  TRemoteBackupInfo info;
  info.Description = request.ReadText(255);
  info.BackupDateTime = request.ReadDouble();
  info.Tables = request.ReadNames();
  Info = std::move(info);
  return true;
}

bool RemoteRestoreDatabase(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                           const AnsiString& FileName, const std::vector<AnsiString>& Tables,
                           const TRemoteProgressHandler& OnProgress, const TRemoteLogHandler& OnLog) {
  TRemoteExchange request = Exchange(Channel, Server);
  request.Begin(REQUEST_RESTORE);
  request.WriteInteger(static_cast<Integer>(DatabaseHandle));
  request.WriteText(FileName);
  // The same order as in a backup, but without description and compression, which a restore does
  // not send.
  request.WriteNames(Tables);
  request.WriteBool(static_cast<bool>(OnProgress));
  request.WriteBool(static_cast<bool>(OnLog));
  request.Execute(MaintenanceCallbacks(request, OnProgress, OnLog));
  return request.ReadBool();
}

// ---- On a remote database of a session ----

namespace {

// Runs Work with the session's request channel and server under the session lock.
template <class TWork>
auto OnDatabase(TDataDirectory& Database, TWork Work) {
  // The database has to belong to a TDataSession; dynamic_cast gives null for a session of another
  // type.
  auto* session = dynamic_cast<TDataSession*>(Database.Session());
  TRemoteRequestChannel& channel = SessionRequestChannel(session);
  TRemoteServer server;
  server.Name = session->GetServerName();
  server.Version = session->GetServerVersion();
  session->Lock();
  // Unlocks on each way out, including an exception from Work. It is created after Lock, so it
  // cannot release a lock that was not taken, and the result of Work is complete before its
  // destructor runs.
  struct TUnlock {
    TDataSession* Session;
    ~TUnlock() { Session->Unlock(); }
  } unlock{session};
  return Work(channel, server);
}

// An empty result does double duty: it makes the flag in the request false, and it makes the
// call-back code skip the call. The handler refers to Database, so it must not be kept beyond the
// operation.
TRemoteProgressHandler DatabaseProgress(TDataDirectory& Database, bool Wanted) {
  if (!Wanted) return {};
  return [&Database](const AnsiString& Text, Integer Percent) { Database.DoProgress(Text, Percent); };
}

// Works like DatabaseProgress, for log lines.
TRemoteLogHandler DatabaseLog(TDataDirectory& Database, bool Wanted) {
  if (!Wanted) return {};
  return [&Database](const AnsiString& Message) { Database.DoLog(Message); };
}

}  // namespace

void RemoteDeleteAllMemoryTables(TDataDirectory& Database, const AnsiString& Prefix) {
  OnDatabase(Database, [&](TRemoteRequestChannel& Channel, const TRemoteServer& Server) {
    // Picks the overload that takes a channel, so this is not a recursion. The database serves
    // just to find the session; its handle is not sent.
    RemoteDeleteAllMemoryTables(Channel, Server, Prefix);
  });
}

bool RemoteBackupDatabase(TDataDirectory& Database, const AnsiString& FileName, const AnsiString& Description,
                          Byte Compression, const std::vector<AnsiString>& Tables, bool ProgressWanted,
                          bool LogWanted) {
  return OnDatabase(Database, [&](TRemoteRequestChannel& Channel, const TRemoteServer& Server) {
    // Both handlers are temporaries that live until this call has returned, which covers the
    // references held by the call-back code. DoProgress and DoLog run while the session lock is
    // held.
    return RemoteBackupDatabase(Channel, Server, Database.RemoteHandle, FileName, Description, Compression, Tables,
                                DatabaseProgress(Database, ProgressWanted), DatabaseLog(Database, LogWanted));
  });
}

bool RemoteGetBackupInfo(TDataDirectory& Database, const AnsiString& FileName, TRemoteBackupInfo& Info) {
  return OnDatabase(Database, [&](TRemoteRequestChannel& Channel, const TRemoteServer& Server) {
    // The result and Info are both settled before the lock is released.
    return RemoteGetBackupInfo(Channel, Server, Database.RemoteHandle, FileName, Info);
  });
}

bool RemoteRestoreDatabase(TDataDirectory& Database, const AnsiString& FileName,
                           const std::vector<AnsiString>& Tables, bool ProgressWanted, bool LogWanted) {
  return OnDatabase(Database, [&](TRemoteRequestChannel& Channel, const TRemoteServer& Server) {
    // The lock covers the whole restore, so others who need this session's lock wait until it has
    // ended.
    return RemoteRestoreDatabase(Channel, Server, Database.RemoteHandle, FileName, Tables,
                                 DatabaseProgress(Database, ProgressWanted), DatabaseLog(Database, LogWanted));
  });
}
