// The database requests of a remote session: in-memory tables (41), table names (50), opening and closing a
// database (60, 70), whether a table exists (450), transactions (110, 120, 130), backup, backup information
// and restore (131, 132, 133). Each function is one whole exchange over the session's request channel; the
// caller holds the session lock (the TDataDirectory overloads take it themselves). A failed send is sent again
// once after a reconnect; a reply lost after the send is not, so no request runs twice on the server. The
// server's error replies are raised as engine errors with the server's name and texts.
//
// Items of each request after the code (texts are their characters only, names lists a 4-byte count and one
// text item per name):
//
// | code | items sent                                                      | reply items                        |
// |------|-----------------------------------------------------------------|------------------------------------|
// | 41   | name prefix                                                     | none                               |
// | 50   | database handle (4)                                             | names list                         |
// | 60   | database name; from servers of 41700 keep-tables-open (1)       | database handle (4); read-only (1) |
// | 70   | database handle (4)                                             | none                               |
// | 450  | database handle (4); table name                                 | exists (1)                         |
// | 110  | database handle (4); from servers of 40600 names list           | none                               |
// | 120  | database handle (4); end transaction (1); flush (1)             | none                               |
// | 130  | database handle (4)                                             | none                               |
// | 131  | handle; backup file; description; compression (1); names list;  | result (1)                         |
// |      | progress wanted (1); log wanted (1)                             |                                    |
// | 132  | handle; backup file                                             | result (1); description; date-time |
// |      |                                                                 | (8-byte float); names list         |
// | 133  | handle; backup file; names list; progress wanted (1); log (1)   | result (1)                         |
//
// While backup and restore run, the server reports progress (call-back kind 4: text, percent) and log lines
// (kind 5: text); they reach the given handlers and need no answer. Any other call-back kind there is a
// protocol error.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"

class TDataDirectory;
class TRemoteRequestChannel;
class TStrings;

// The server a session is connected to, as the requests need it: its name (named by the errors) and its
// engine version (42800 for 4.28; the items change at fixed versions).
struct TRemoteServer {
  AnsiString Name;
  Int64 Version = 0;
};

using TRemoteProgressHandler = std::function<void(const AnsiString& Text, Integer Percent)>;
using TRemoteLogHandler = std::function<void(const AnsiString& Message)>;
// Told about a failure that must not stop its caller (closing a database, freeing a statement): the request
// code, the engine error code (0 for a failure that is no engine error) and the message.
using TRemoteFailureHandler = std::function<void(Word RequestCode, Word ErrorCode, const AnsiString& Message)>;

// Request 41: deletes every in-memory table of the session's in-memory databases whose name begins with
// Prefix.
void RemoteDeleteAllMemoryTables(TRemoteRequestChannel& Channel, const TRemoteServer& Server,
                                 const AnsiString& Prefix);

// Request 50: List is cleared and filled with the database's table names.
void RemoteGetTableNames(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                         TStrings* List);

// Request 60: the server's handle of the database and whether it is read-only.
void RemoteOpenDatabase(TRemoteRequestChannel& Channel, const TRemoteServer& Server, const AnsiString& DatabaseName,
                        bool KeepTablesOpen, LongWord& DatabaseHandle, bool& ReadOnly);

// Request 70. Never raises: a failure goes to OnFailure (when set) and the result is false.
bool RemoteCloseDatabase(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                         const TRemoteFailureHandler& OnFailure);

// Request 450.
bool RemoteTableExists(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                       const AnsiString& TableName);

// Request 110; Names restrict the transaction to those tables (none: all). Servers before 40600 take no list
// and lock all tables.
void RemoteStartTransaction(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                            const std::vector<AnsiString>& Names);
// Request 120; the server always ends the transaction.
void RemoteCommitTransaction(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                             bool End, bool Flush);
// Request 130.
void RemoteRollbackTransaction(TRemoteRequestChannel& Channel, const TRemoteServer& Server,
                               LongWord DatabaseHandle);

// Request 131: backs up the listed tables into FileName, a path on the server. Progress and log lines are
// asked for only when their handler is set. The server's result.
bool RemoteBackupDatabase(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                          const AnsiString& FileName, const AnsiString& Description, Byte Compression,
                          const std::vector<AnsiString>& Tables, const TRemoteProgressHandler& OnProgress,
                          const TRemoteLogHandler& OnLog);

// What request 132 reports of a backup file.
struct TRemoteBackupInfo {
  AnsiString Description;
  double BackupDateTime = 0;
  std::vector<AnsiString> Tables;
};

// Request 132: reads the header of the backup file FileName on the server. The server's result; Info is
// filled only when it is true.
bool RemoteGetBackupInfo(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                         const AnsiString& FileName, TRemoteBackupInfo& Info);

// Request 133: restores the listed tables from FileName on the server. The server's result.
bool RemoteRestoreDatabase(TRemoteRequestChannel& Channel, const TRemoteServer& Server, LongWord DatabaseHandle,
                           const AnsiString& FileName, const std::vector<AnsiString>& Tables,
                           const TRemoteProgressHandler& OnProgress, const TRemoteLogHandler& OnLog);

// ---- The same on a remote database of a session ----
// Each locks the database's session, uses its request channel, server name and version and the database's
// server handle, and reports backup and restore progress and log lines through the database's own progress
// and log call-backs. 11280 when the session has no request channel.
void RemoteDeleteAllMemoryTables(TDataDirectory& Database, const AnsiString& Prefix);
bool RemoteBackupDatabase(TDataDirectory& Database, const AnsiString& FileName, const AnsiString& Description,
                          Byte Compression, const std::vector<AnsiString>& Tables, bool ProgressWanted,
                          bool LogWanted);
bool RemoteGetBackupInfo(TDataDirectory& Database, const AnsiString& FileName, TRemoteBackupInfo& Info);
bool RemoteRestoreDatabase(TDataDirectory& Database, const AnsiString& FileName,
                           const std::vector<AnsiString>& Tables, bool ProgressWanted, bool LogWanted);
