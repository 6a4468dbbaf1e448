// TDataDirectory: one session's view of one database, a folder of table files or the in-memory database
// "Memory". It keeps the session's open tables (shared by its cursors) sorted by name, its cursors and
// statements, the database-wide transaction, and, for local sessions, the folder's lock file
// (TDataDirectoryLocks). It reaches its session and tables only through TDirectorySession and
// TDirectoryTable, and creates tables through TDirectoryTableFactory; it owns the tables it lists and its
// locks. A directory belongs to one session and is used by that session's thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "db/storage/system_services.h"
#include "platform/rtl/sys_types.h"

class TDataDirectory;
class TDataDirectoryLocks;
class TStrings;

// The session as its databases see it. The remote requests are sent only for remote sessions.
class TDirectorySession {
 public:
  virtual ~TDirectorySession() = default;
  virtual bool IsRemote() const = 0;
  // True inside the database server.
  virtual bool IsServerSession() const = 0;
  // The server's version as a number (41600 for 4.16); 0 for a local session.
  virtual Integer GetServerVersion() const = 0;
  // Request 50: the table names of the remote database.
  virtual void RemoteGetTableNames(LongWord RemoteHandle, TStrings* List) = 0;
  // Request 450: whether the remote database holds the table.
  virtual bool RemoteTableExists(LongWord RemoteHandle, const AnsiString& Name) = 0;
  // Requests 110 (with the names for servers from 40600), 120 and 130.
  virtual void RemoteStartTransaction(LongWord RemoteHandle, const std::vector<AnsiString>& Names) = 0;
  virtual void RemoteCommitTransaction(LongWord RemoteHandle, bool End, bool Flush) = 0;
  virtual void RemoteRollbackTransaction(LongWord RemoteHandle) = 0;
};

// How a cursor opens a table: Counted counts a use (a transaction's own open does not), VerifyHeaders checks
// the headers (not for repair), Temporary names the files with the temporary-table extensions.
struct TTableOpenOptions {
  bool Exclusive = false;
  bool Counted = true;
  bool VerifyHeaders = true;
  bool Temporary = false;
  // The table's files are opened read-only (a verification, which must not change them).
  bool ReadOnly = false;
  // A verification or repair: an unreadable index header is made anew from the index definitions.
  bool SalvageIndexHeader = false;
};

// A table as its database sees it.
class TDirectoryTable {
 public:
  virtual ~TDirectoryTable() = default;
  virtual AnsiString TableName() const = 0;
  virtual bool IsExclusive() const = 0;
  // True while a cursor uses the table.
  virtual bool IsInUse() const = 0;
  virtual bool InTransaction() const = 0;
  // The slot of the table's lock-file entry; 0 without one.
  virtual Integer LockSlot() const = 0;
  // Opens the table (again); an uncounted open does not count as a use (a transaction's own open).
  virtual void OpenTable(bool Exclusive, bool ReadOnly, bool Counted) = 0;
  // The same with every open option; a table that knows no more than OpenTable ignores the others.
  virtual void OpenTableWithOptions(const TTableOpenOptions& Options, bool ReadOnly) {
    OpenTable(Options.Exclusive, ReadOnly, Options.Counted);
  }
  // Ends one counted use.
  virtual void CloseTable(bool Force) = 0;
  // Ends a use; an uncounted close leaves the count alone.
  virtual void CloseTableWithOptions(bool Force, bool Counted) {
    if (Counted) CloseTable(Force);
  }
  virtual void StartTransaction() = 0;
  virtual void CommitTransaction(bool Flush, bool End) = 0;
  virtual void RollbackTransaction() = 0;
};

// Makes the table objects of a database.
class TDirectoryTableFactory {
 public:
  virtual ~TDirectoryTableFactory() = default;
  virtual TDirectoryTable* NewTable(TDataDirectory* Directory, const AnsiString& TableName,
                                    const AnsiString& DisplayName) = 0;
};

constexpr Word kTableMissingCode = 11010;  // "Table or backup file '%s' does not exist"
constexpr Word kTableAccessCode = 11013;   // "Access denied to table or backup file '%s'"

// Base names and database names are cut to this many bytes.
constexpr Integer kMaxTableNameLength = 60;

// The rights (bit n is right n) that change records: insert, update and delete. A lock or a transaction that
// makes other sessions wait needs one of them, and overwriting a file of the database needs all three.
constexpr LongWord kRecordWriteRights = (1u << 1) | (1u << 2) | (1u << 3);

// Whether Name can only name a file directly inside a database's folder, and one no other name reaches: not
// empty, not "." or "..", no "\" (by characters: the trail byte of 表 is none), "/", ":", NUL or other control
// byte, and spelt on the host as written (KeepsSpellingOnHost). On this host "/" separates folders as "\" does.
bool IsBareFileName(const AnsiString& Name);

// What a statement keeps for the next one while a transaction runs (an INSERT's target, open).
class TTransactionKept {
 public:
  virtual ~TTransactionKept() = default;
};

class TDataDirectory : public TSafeObject {
 public:
  using TProgressCallback = std::function<void(const AnsiString& Text, Integer Percent)>;
  using TLogCallback = std::function<void(const AnsiString& Message)>;

  // A local session opens the folder's lock file here; ReadOnly follows its locking.
  // REQUIRES: Session and Factory outlive the directory; DirectoryPath ends in "\".
  TDataDirectory(TDirectorySession* Session, TDirectoryTableFactory* Factory, const AnsiString& DirectoryPath,
                 const AnsiString& DatabaseName, bool KeepTablesOpen = false);
  // Rolls back an active local transaction and frees the tables and the locks.
  ~TDataDirectory() override;
  TDataDirectory(const TDataDirectory&) = delete;
  TDataDirectory& operator=(const TDataDirectory&) = delete;

  // The database name for remote and server sessions, else the folder without its trailing "\".
  AnsiString GetDisplayName() const;
  // The database name is "Memory", in any letter case.
  bool IsMemoryDatabase() const;
  // The base names of the database's tables.
  void GetTableNames(TStrings* List);
  // Whether the table (name with or without the data extension) is open here, or, unless OpenOnly, exists.
  bool TableExists(const AnsiString& Name, bool OpenOnly, bool Temporary);
  // The first unused temporary name: five digits of the thread id and a counter.
  AnsiString GetTempTableName();

  // The shared table of the name, created and opened on first use. 11013 when an exclusive request meets a
  // table in use or in a transaction, or any request meets a table opened exclusively.
  TDirectoryTable* OpenTable(const AnsiString& Name, const AnsiString& DisplayName, bool Exclusive,
                             bool Counted = true);
  TDirectoryTable* OpenTable(const AnsiString& Name, const AnsiString& DisplayName,
                             const TTableOpenOptions& Options);
  // One use of the table ends; a table no cursor uses is freed unless a transaction or KeepTablesOpen keeps
  // it. 11010 for a table not listed here.
  void CloseTable(TDirectoryTable* Table);
  // The same for a use opened with Counted as given.
  void CloseTable(TDirectoryTable* Table, bool Force, bool Counted);
  // The open table of the name, or null.
  TDirectoryTable* FindTable(const AnsiString& Name) const;
  // Before creating, renaming or deleting a table: 11013 when the database is read-only or a cursor uses the
  // table (creating: also while it is in a transaction); a table kept open only by KeepTablesOpen is closed.
  void ReleaseTableForChange(const AnsiString& Name, bool Creating);

  // Transactions. Names restrict a transaction to those tables (taken in slot order); none takes all.
  void StartTransaction(bool LocalOnly, const std::vector<AnsiString>& Names = {});
  void CommitTransaction(bool Flush, bool End, bool LocalOnly);
  void RollbackTransaction(bool LocalOnly);
  // Commits with flush and end when a transaction is active.
  void CommitPendingTransaction();
  // The one object kept for the transaction (one kept before is let go). It is let go when the transaction
  // ends and when the database closes. (Whatever creates, renames or deletes a table, or restores one, commits
  // the pending transaction first.)
  void KeepForTransaction(std::unique_ptr<TTransactionKept> Kept);
  // The kept object, handed to the caller; null when there is none.
  std::unique_ptr<TTransactionKept> TakeTransactionKept() { return std::move(FTransactionKept); }
  void ReleaseTransactionKept() noexcept;

  void AddCursor(TObject* Cursor);
  void RemoveCursor(TObject* Cursor);
  void AddStatement(TObject* Statement);
  void RemoveStatement(TObject* Statement);
  void AddReference() { ++FOpenCount; }
  void ReleaseReference() {
    if (FOpenCount > 0) --FOpenCount;
  }

  void SetProgressCallback(TProgressCallback Callback) { FProgress = std::move(Callback); }
  void SetLogCallback(TLogCallback Callback) { FLog = std::move(Callback); }
  // Locally the file name becomes the table's base name and " (data)", " (indexes)" or " (BLOBs)" by its
  // extension (no call for other files); remote texts pass unchanged.
  void DoProgress(const AnsiString& FileName, Integer Percent);
  void DoLog(const AnsiString& Message);
  Integer GetServerVersion() const;

  TDirectorySession* Session() const { return FSession; }
  const AnsiString& DatabaseName() const { return FDatabaseName; }
  const AnsiString& DirectoryPath() const { return FDirectoryPath; }
  // The path of the file Name in the database's folder. Every table and file name of a server session comes
  // from a client: one that is not a bare name (IsBareFileName) raises 11013 there, so that no name reaches
  // a file outside the folder; local sessions name what they like.
  AnsiString FilePath(const AnsiString& Name) const;
  // In a server session: whether Rights hold one of the record-changing rights.
  bool MayChangeRecords() const { return (Rights & kRecordWriteRights) != 0; }
  bool ReadOnly() const { return FReadOnly; }
  // A remote database is read-only when its server says so at each open.
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // Inline: every record read and write asks it several times.
  bool IsRemote() const { return FSession != nullptr && FSession->IsRemote(); }
  TDataDirectoryLocks* Locks() const { return FLocks.get(); }
  const std::vector<TDirectoryTable*>& Tables() const { return FTables; }
  const std::vector<TDirectoryTable*>& TransactionTables() const { return FTransactionTables; }
  Integer CursorCount() const { return static_cast<Integer>(FCursors.size()); }
  Integer StatementCount() const { return static_cast<Integer>(FStatements.size()); }
  Integer OpenCount() const { return FOpenCount; }
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  bool TransactionActive() const { return FTransactionActive; }
  bool TransactionRestricted() const { return FTransactionRestricted; }

  LongWord RemoteHandle = 0;
  // In a server session: the user's rights on the database (bit n is right n), fixed when it is opened.
  LongWord Rights = 0;

 private:
  bool FindTableIndex(const AnsiString& Name, size_t& Index) const;
  void FreeTable(TDirectoryTable* Table);
  void CloseUnusedTables();
  [[noreturn]] void RaiseTableError(Word Code, const AnsiString& TableName) const;

  TDirectorySession* FSession;
  TDirectoryTableFactory* FFactory;
  AnsiString FDatabaseName;
  AnsiString FDirectoryPath;
  bool FReadOnly = false;
  std::unique_ptr<TDataDirectoryLocks> FLocks;
  std::vector<TDirectoryTable*> FTables;  // sorted by name
  std::vector<TDirectoryTable*> FTransactionTables;
  std::vector<TObject*> FCursors;
  std::vector<TObject*> FStatements;
  Integer FOpenCount = 0;
  bool FKeepTablesOpen;
  bool FTransactionActive = false;
  bool FTransactionRestricted = false;
  std::unique_ptr<TTransactionKept> FTransactionKept;
  TProgressCallback FProgress;
  TLogCallback FLog;
  Integer FTempCounter = 0;
};

// The base name of a table: Name without a trailing Extension (case ignored), cut to 60 bytes.
AnsiString TableBaseName(const AnsiString& Name, const AnsiString& Extension);
