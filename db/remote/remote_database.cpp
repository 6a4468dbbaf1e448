// The database requests of a remote session.
#include "db/remote/remote_database.h"

#include "db/storage/engine_error.h"

namespace {

[[noreturn]] void NotYet() { RaiseEngineError(11279, "not yet"); }

}  // namespace

void RemoteDeleteAllMemoryTables(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/,
                                 const AnsiString& /*Prefix*/) { NotYet(); }

void RemoteGetTableNames(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/, LongWord /*DatabaseHandle*/,
                         TStrings* /*List*/) { NotYet(); }

void RemoteOpenDatabase(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/, const AnsiString& /*DatabaseName*/,
                        bool /*KeepTablesOpen*/, LongWord& /*DatabaseHandle*/, bool& /*ReadOnly*/) { NotYet(); }

bool RemoteCloseDatabase(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/, LongWord /*DatabaseHandle*/,
                         const TRemoteFailureHandler& /*OnFailure*/) { NotYet(); }

bool RemoteTableExists(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/, LongWord /*DatabaseHandle*/,
                       const AnsiString& /*TableName*/) { NotYet(); }

void RemoteStartTransaction(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/, LongWord /*DatabaseHandle*/,
                            const std::vector<AnsiString>& /*Names*/) { NotYet(); }

void RemoteCommitTransaction(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/, LongWord /*DatabaseHandle*/,
                             bool /*End*/, bool /*Flush*/) { NotYet(); }

void RemoteRollbackTransaction(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/,
                               LongWord /*DatabaseHandle*/) { NotYet(); }

bool RemoteBackupDatabase(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/, LongWord /*DatabaseHandle*/,
                          const AnsiString& /*FileName*/, const AnsiString& /*Description*/, Byte /*Compression*/,
                          const std::vector<AnsiString>& /*Tables*/, const TRemoteProgressHandler& /*OnProgress*/,
                          const TRemoteLogHandler& /*OnLog*/) { NotYet(); }

bool RemoteGetBackupInfo(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/, LongWord /*DatabaseHandle*/,
                         const AnsiString& /*FileName*/, TRemoteBackupInfo& /*Info*/) { NotYet(); }

bool RemoteRestoreDatabase(TRemoteRequestChannel& /*Channel*/, const TRemoteServer& /*Server*/, LongWord /*DatabaseHandle*/,
                           const AnsiString& /*FileName*/, const std::vector<AnsiString>& /*Tables*/,
                           const TRemoteProgressHandler& /*OnProgress*/, const TRemoteLogHandler& /*OnLog*/) { NotYet(); }

void RemoteDeleteAllMemoryTables(TDataDirectory& /*Database*/, const AnsiString& /*Prefix*/) { NotYet(); }

bool RemoteBackupDatabase(TDataDirectory& /*Database*/, const AnsiString& /*FileName*/, const AnsiString& /*Description*/,
                          Byte /*Compression*/, const std::vector<AnsiString>& /*Tables*/, bool /*ProgressWanted*/,
                          bool /*LogWanted*/) { NotYet(); }

bool RemoteGetBackupInfo(TDataDirectory& /*Database*/, const AnsiString& /*FileName*/, TRemoteBackupInfo& /*Info*/) { NotYet(); }

bool RemoteRestoreDatabase(TDataDirectory& /*Database*/, const AnsiString& /*FileName*/,
                           const std::vector<AnsiString>& /*Tables*/, bool /*ProgressWanted*/, bool /*LogWanted*/) { NotYet(); }
