/*
 * Implements opening, sharing, closing and transacting over one sorted list of tables, plus the
 * checks a name passes before it becomes a path. OpenTable finds or creates an entry; CloseTable
 * drops it once no cursor, transaction or FKeepTablesOpen setting holds it. A transaction runs
 * over FTransactionTables when names were given, otherwise over the whole list under the
 * directory-wide locks, and its end sweeps out tables that it alone was holding. Remote
 * directories forward their requests to the session and have no FLocks, so code that takes locks
 * sits behind an IsRemote test.
 */
#include "db/storage/data_directory.h"

#include <algorithm>

#include "db/storage/engine_error.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/file_swap.h"
#include "db/storage/engine_locale.h"
#include "db/storage/lock_file.h"
#include "db/storage/storage_engine.h"
#include "platform/os/system_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

// An empty Tail matches nothing, so an empty extension strips nothing. The size test must come
// before substr: the subtraction is unsigned and would wrap for a Text shorter than Tail.
bool EndsWithText(const AnsiString& Text, const AnsiString& Tail) {
  return !Tail.empty() && Text.size() >= Tail.size() &&
         SameTextNoCase(Text.substr(Text.size() - Tail.size()), Tail);
}

// Slot order of a transaction; a table without a lock entry comes first.
bool SlotBefore(const TDirectoryTable* A, const TDirectoryTable* B) { return A->LockSlot() < B->LockSlot(); }

}  // namespace

bool IsBareFileName(const AnsiString& Name) {
  if (Trim(Name).empty() || Name == "." || Name == "..") return false;
  // No control byte, "/" or ":" is ever the trail byte of a double-byte character; "\" may be one.
  for (const char c : Name) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and fail
    // the control-byte test.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '/' || c == ':') return false;
  }
  // For the Shift-JIS bytes 0x95 0x5C the step is 2, so the 0x5C is passed over; a 0x5C that
  // starts a character is a separator and rejects the name.
  for (size_t i = 0; i < Name.size(); i += CharLengthAt(Name, i)) {
    if (Name[i] == '\\') return false;
  }
  // A name the host spells as it spells another would reach that other's file.
  return KeepsSpellingOnHost(Name);
}

AnsiString TableBaseName(const AnsiString& Name, const AnsiString& Extension) {
  AnsiString base = Trim(Name);
  // The extension goes before the cut, so the 60-byte limit applies to the base alone: a 62-byte
  // name ending in a 4-byte extension keeps all 58 bytes of its base.
  if (EndsWithText(base, Extension)) base.resize(base.size() - Extension.size());
  return CutToBytes(base, kMaxTableNameLength);
}

TDataDirectory::TDataDirectory(TDirectorySession* Session, TDirectoryTableFactory* Factory,
                               const AnsiString& DirectoryPath, const AnsiString& DatabaseName, bool KeepTablesOpen)
    : FSession(Session),
      FFactory(Factory),
      FDatabaseName(CutToBytes(DatabaseName, kMaxTableNameLength)),
      FDirectoryPath(DirectoryPath),
      FKeepTablesOpen(KeepTablesOpen) {
  if (!IsRemote()) {
    FLocks = std::make_unique<TDataDirectoryLocks>(this);
    FLocks->Open();
    // With locking disabled the directory is read-only: tables open read-only, transaction calls
    // return at once and ReleaseTableForChange refuses.
    FReadOnly = FLocks->LockingDisabled();
  }
}

TDataDirectory::~TDataDirectory() {
  // Comes before the tables are deleted, because the kept object may close a table of this
  // directory as it goes.
  ReleaseTransactionKept();
  if (FTransactionActive && !IsRemote()) {
    try {
      RollbackTransaction(true);
    } catch (const Exception&) {
      // Leaving the database: the rollback discards what it can; the locks go with the lock file.
    }
  }
  FStatements.clear();
  FCursors.clear();
  // FTables owns these objects. FTransactionTables repeats some of the pointers, and cursors and
  // statements belong to others, so those lists are just cleared.
  for (TDirectoryTable* table : FTables) delete table;
  FTables.clear();
  FTransactionTables.clear();
  FLocks.reset();
}

// RaiseTableError puts this text into its errors, so those of a server session carry the database
// name instead of the folder path.
AnsiString TDataDirectory::GetDisplayName() const {
  if (IsRemote() || (FSession != nullptr && FSession->IsServerSession())) return FDatabaseName;
  return ExcludeTrailingBackslash(FDirectoryPath);
}

// (Names of other lengths never fold to it.)
bool TDataDirectory::IsMemoryDatabase() const {
  return FDatabaseName.size() == 6 && CompareText(FDatabaseName, "Memory") == 0;
}

void TDataDirectory::GetTableNames(TStrings* List) {
  if (IsRemote()) {
    FSession->RemoteGetTableNames(RemoteHandle, List);
    return;
  }
  const AnsiString extension = StorageEngine().Settings().TableDataExtension;
  StorageEngine().FileTable().GetTableFileNames(IsMemoryDatabase(), FDirectoryPath + "*" + extension, List, false);
}

bool TDataDirectory::TableExists(const AnsiString& Name, bool OpenOnly, bool Temporary) {
  const TStorageSettings& settings = StorageEngine().Settings();
  const AnsiString extension = Temporary ? settings.TableDataTempExtension : settings.TableDataExtension;
  const AnsiString base = TableBaseName(Name, extension);
  if (FindTable(base) != nullptr) return true;
  if (OpenOnly) return false;
  if (IsRemote()) return FSession->RemoteTableExists(RemoteHandle, base);
  const bool inMemory = IsMemoryDatabase();
  // The open list was tried first, so the disk is asked about tables this session does not have
  // open.
  if (StorageEngine().FileTable().FileExists(FilePath(base + extension), inMemory)) return true;
  // A swap of the table's files that a dead process left between its renames is finished first.
  if (inMemory || Temporary || FReadOnly) return false;
  // An unfinished or failing swap is reported as a missing table rather than raised; after a
  // finished one the file has to be looked for again, since the renames may have put it in place.
  try {
    if (!FinishLeftSwap(FilePath(base + kSwapJournalExtension))) return false;
  } catch (const Exception&) {
    return false;
  }
  return StorageEngine().FileTable().FileExists(FilePath(base + extension), false);
}

AnsiString TDataDirectory::GetTempTableName() {
  // Keeps at most five leading digits: thread 1234567 with the counter at 0 gives "123450", while
  // thread 842 gives "8420".
  const AnsiString thread = IntToStr(static_cast<Int64>(GetCurrentThreadId())).substr(0, 5);
  for (;;) {
    // The counter moves on even when the name is taken, so each pass tries a new name and later
    // calls do not retry old ones.
    const AnsiString name = thread + IntToStr(FTempCounter++);
    if (!TableExists(name, false, true)) return name;
  }
}

// ---- Tables ----

bool TDataDirectory::FindTableIndex(const AnsiString& Name, size_t& Index) const {
  const AnsiString name = Trim(Name);
  // A table is mostly asked for by the name it was opened under: the same bytes are the same table (no two
  // listed names compare equal), found without a comparison by the locale.
  for (size_t i = 0; i < FTables.size(); ++i) {
    if (Trim(FTables[i]->TableName()) == name) {
      Index = i;
      return true;
    }
  }
  // On a miss Index is where the name belongs: with Alpha and Delta listed, "beta" gives 1.
  // OpenTable inserts there, so this comparison must be the one the list is sorted by.
  const auto it = std::lower_bound(FTables.begin(), FTables.end(), name, [](const TDirectoryTable* t, const AnsiString& n) {
    return CompareTextNoCase(Trim(t->TableName()), n) < 0;
  });
  Index = static_cast<size_t>(it - FTables.begin());
  return it != FTables.end() && SameTextNoCase(Trim((*it)->TableName()), name);
}

TDirectoryTable* TDataDirectory::FindTable(const AnsiString& Name) const {
  size_t index = 0;
  return FindTableIndex(Name, index) ? FTables[index] : nullptr;
}

AnsiString TDataDirectory::FilePath(const AnsiString& Name) const {
  if (FSession != nullptr && FSession->IsServerSession() && !IsBareFileName(Name)) {
    RaiseTableError(kTableAccessCode, Name);
  }
  return FDirectoryPath + Name;
}

void TDataDirectory::RaiseTableError(Word Code, const AnsiString& TableName) const {
  RaiseEngineError(Code, "", TableName, GetDisplayName());
}

TDirectoryTable* TDataDirectory::OpenTable(const AnsiString& Name, const AnsiString& DisplayName, bool Exclusive,
                                          bool Counted) {
  TTableOpenOptions options;
  options.Exclusive = Exclusive;
  options.Counted = Counted;
  return OpenTable(Name, DisplayName, options);
}

TDirectoryTable* TDataDirectory::OpenTable(const AnsiString& Name, const AnsiString& DisplayName,
                                          const TTableOpenOptions& Options) {
  size_t index = 0;
  if (FindTableIndex(Name, index)) {
    TDirectoryTable* table = FTables[index];
    // An exclusively opened table refuses further opens, even by this same session. A shared one
    // refuses just an exclusive request, and does so even with no cursor on it if a transaction
    // holds it.
    if (table->IsExclusive() || (Options.Exclusive && (table->IsInUse() || table->InTransaction())))
      RaiseTableError(kTableAccessCode, DisplayName.empty() ? Name : DisplayName);
    table->OpenTableWithOptions(Options, FReadOnly);
    return table;
  }
  TDirectoryTable* table = FFactory->NewTable(this, Name, DisplayName);
  // The new table is not listed yet, so this function still owns it and must delete it when the
  // open fails.
  try {
    table->OpenTableWithOptions(Options, FReadOnly);
  } catch (...) {
    delete table;
    throw;
  }
  // Uses the position found before the table was made, so NewTable and the open must leave FTables
  // unchanged.
  FTables.insert(FTables.begin() + static_cast<std::ptrdiff_t>(index), table);
  // A table first opened during an unrestricted transaction joins it here; a restricted
  // transaction stays with the tables it was started for.
  if (FTransactionActive && !FTransactionRestricted) table->StartTransaction();
  return table;
}

void TDataDirectory::FreeTable(TDirectoryTable* Table) {
  // Both lists drop the pointer before the delete, so neither is left holding a freed table.
  FTables.erase(std::remove(FTables.begin(), FTables.end(), Table), FTables.end());
  FTransactionTables.erase(std::remove(FTransactionTables.begin(), FTransactionTables.end(), Table),
                           FTransactionTables.end());
  delete Table;
}

void TDataDirectory::CloseTable(TDirectoryTable* Table) { CloseTable(Table, false, true); }

void TDataDirectory::CloseTable(TDirectoryTable* Table, bool Force, bool Counted) {
  if (std::find(FTables.begin(), FTables.end(), Table) == FTables.end())
    RaiseTableError(kTableMissingCode, Table != nullptr ? Table->TableName() : AnsiString());
  try {
    Table->CloseTableWithOptions(Force, Counted);
  } catch (...) {
    // A table that closed with a failure (it reports after letting go of everything) goes all the same.
    if (!Table->IsInUse() && !Table->InTransaction()) FreeTable(Table);
    throw;
  }
  if (Table->IsInUse() || Table->InTransaction()) return;
  // An exclusive table is freed despite FKeepTablesOpen; kept in the list, it would make OpenTable
  // refuse that name.
  if (FKeepTablesOpen && !Table->IsExclusive()) return;
  FreeTable(Table);
}

void TDataDirectory::CloseUnusedTables() {
  // Collected first, because FreeTable erases from FTables and would invalidate a loop running
  // over it.
  std::vector<TDirectoryTable*> unused;
  for (TDirectoryTable* table : FTables) {
    if (!table->IsInUse() && !table->InTransaction() && !(FKeepTablesOpen && !table->IsExclusive()))
      unused.push_back(table);
  }
  for (TDirectoryTable* table : unused) {
    table->CloseTable(true);
    FreeTable(table);
  }
}

void TDataDirectory::ReleaseTableForChange(const AnsiString& Name, bool Creating) {
  if (FReadOnly) RaiseTableError(kTableAccessCode, Name);
  TDirectoryTable* table = FindTable(Name);
  if (table == nullptr) return;
  if (table->IsInUse() || (Creating && table->InTransaction())) RaiseTableError(kTableAccessCode, Name);
  // A table still in a transaction stays listed here, which can happen just when Creating is
  // false; otherwise the check above has raised.
  if (!table->InTransaction()) {
    table->CloseTable(true);
    FreeTable(table);
  }
}

// ---- Transactions ----

void TDataDirectory::StartTransaction(bool LocalOnly, const std::vector<AnsiString>& Names) {
  // Transactions do not nest: a second start returns silently and leaves the first one's table set
  // as it is.
  if (FReadOnly || FTransactionActive) return;
  if (IsRemote()) {
    if (!LocalOnly) {
      // A server below 40600 gets an empty list in place of the names; for example 40500 gets none
      // and 41600 gets them.
      FSession->RemoteStartTransaction(RemoteHandle, FSession->GetServerVersion() >= 40600 ? Names
                                                                                           : std::vector<AnsiString>());
    }
    FTransactionRestricted = !Names.empty();
    FTransactionActive = true;
    return;
  }
  if (!Names.empty()) {
    FTransactionRestricted = true;
    const AnsiString extension = StorageEngine().Settings().TableDataExtension;
    std::vector<AnsiString> bases;
    for (const AnsiString& name : Names) bases.push_back(TableBaseName(name, extension));
    for (const AnsiString& base : bases) {
      // Opened uncounted, so the table does not count as in use and can be freed when the
      // transaction ends. FTransactionActive is still false, so OpenTable does not start the
      // table's transaction; the loop below does.
      if (FindTable(base) == nullptr) OpenTable(base, "", false, false);
    }
    FTransactionTables.clear();
    for (TDirectoryTable* table : FTables) {
      const AnsiString base = TableBaseName(table->TableName(), extension);
      // The break adds a table once even if Names holds it twice, say as "Orders" and "orders".
      for (const AnsiString& wanted : bases) {
        if (SameTextNoCase(base, wanted)) {
          FTransactionTables.push_back(table);
          break;
        }
      }
    }
    // Slots 3, 0 and 1 are taken as 0, 1, 3. One common order keeps two sessions with overlapping
    // tables from each waiting for a table the other has taken. Equal slots stay in name order.
    std::stable_sort(FTransactionTables.begin(), FTransactionTables.end(), SlotBefore);
    try {
      for (TDirectoryTable* table : FTransactionTables) table->StartTransaction();
    } catch (...) {
      // Covers the whole list, including the table that failed and those not reached; errors here
      // are swallowed so that the first one is what the caller sees.
      for (TDirectoryTable* table : FTransactionTables) {
        try {
          table->RollbackTransaction();
        } catch (const Exception&) {
        }
      }
      FTransactionTables.clear();
      FTransactionActive = false;
      throw;
    }
  } else {
    FTransactionRestricted = false;
    // The directory-wide transaction lock is taken before any table starts and is given back if
    // one of them fails.
    FLocks->TransLockAll();
    try {
      for (TDirectoryTable* table : FTables) table->StartTransaction();
    } catch (...) {
      for (TDirectoryTable* table : FTables) {
        try {
          table->RollbackTransaction();
        } catch (const Exception&) {
        }
      }
      FLocks->TransUnlockAll();
      throw;
    }
  }
  FTransactionActive = true;
}

void TDataDirectory::CommitTransaction(bool Flush, bool End, bool LocalOnly) {
  if (FReadOnly || !FTransactionActive) return;
  // Nothing kept for the transaction keeps a table open or in use after its end.
  if (End) ReleaseTransactionKept();
  if (IsRemote()) {
    if (!LocalOnly) FSession->RemoteCommitTransaction(RemoteHandle, End, Flush);
  } else if (FTransactionRestricted) {
    // Tables commit in the reverse of the order they were started in.
    for (auto it = FTransactionTables.rbegin(); it != FTransactionTables.rend(); ++it)
      (*it)->CommitTransaction(Flush, End);
  } else {
    // The write lock spans the commits of all tables and is released on failure too. In that case
    // FTransactionActive stays set and the transaction lock stays held, so RollbackTransaction can
    // still follow.
    FLocks->WriteLockAll();
    try {
      for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) (*it)->CommitTransaction(Flush, End);
    } catch (...) {
      FLocks->WriteUnlockAll();
      throw;
    }
    FLocks->WriteUnlockAll();
    // Without End the transaction goes on, so its lock, its active flag and its table list remain.
    if (End) FLocks->TransUnlockAll();
  }
  if (End) {
    FTransactionActive = false;
    FTransactionTables.clear();
    // Tables whose last cursor closed during the transaction were kept for it; they can go now.
    if (!IsRemote()) CloseUnusedTables();
  }
}

void TDataDirectory::RollbackTransaction(bool LocalOnly) {
  if (FReadOnly || !FTransactionActive) return;
  ReleaseTransactionKept();
  if (IsRemote()) {
    if (!LocalOnly) FSession->RemoteRollbackTransaction(RemoteHandle);
  } else {
    // A restricted transaction took no directory-wide lock, so it rolls back its own tables and
    // has none to release below.
    const std::vector<TDirectoryTable*>& tables = FTransactionRestricted ? FTransactionTables : FTables;
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->RollbackTransaction();
    if (!FTransactionRestricted) FLocks->TransUnlockAll();
  }
  FTransactionActive = false;
  FTransactionTables.clear();
  if (!IsRemote()) CloseUnusedTables();
}

void TDataDirectory::CommitPendingTransaction() {
  if (FTransactionActive) CommitTransaction(true, true, false);
}

void TDataDirectory::KeepForTransaction(std::unique_ptr<TTransactionKept> Kept) {
  // The earlier object is destroyed before the new one is stored, so any table it closes is let go
  // first.
  ReleaseTransactionKept();
  FTransactionKept = std::move(Kept);
}

// The member is already null while the object is destroyed, so a nested call finds nothing to
// release a second time.
void TDataDirectory::ReleaseTransactionKept() noexcept {
  // Taken out first: letting go may close a table of this directory.
  std::unique_ptr<TTransactionKept> kept = std::move(FTransactionKept);
  kept.reset();
}

// ---- Users and callbacks ----

void TDataDirectory::AddCursor(TObject* Cursor) { FCursors.push_back(Cursor); }

void TDataDirectory::RemoveCursor(TObject* Cursor) {
  FCursors.erase(std::remove(FCursors.begin(), FCursors.end(), Cursor), FCursors.end());
}

void TDataDirectory::AddStatement(TObject* Statement) { FStatements.push_back(Statement); }

void TDataDirectory::RemoveStatement(TObject* Statement) {
  FStatements.erase(std::remove(FStatements.begin(), FStatements.end(), Statement), FStatements.end());
}

void TDataDirectory::DoProgress(const AnsiString& FileName, Integer Percent) {
  if (!FProgress) return;
  if (IsRemote()) {
    FProgress(FileName, Percent);
    return;
  }
  const TStorageSettings& settings = StorageEngine().Settings();
  const struct {
    const AnsiString& Extension;
    const char* Kind;
  } kinds[] = {{settings.TableDataExtension, " (data)"},
               {settings.TableIndexExtension, " (indexes)"},
               {settings.TableBlobExtension, " (BLOBs)"}};
  // The first matching extension decides. With ".dat" as the data extension, "C:\db\orders.dat" is
  // reported as "orders (data)".
  for (const auto& kind : kinds) {
    if (EndsWithText(FileName, kind.Extension)) {
      AnsiString base = ExtractFileName(FileName);
      // The match was made on the full path, so min guards the unsigned subtraction in case the
      // file name part is shorter than the extension.
      base.resize(base.size() - std::min(base.size(), kind.Extension.size()));
      FProgress(base + kind.Kind, Percent);
      return;
    }
  }
}

void TDataDirectory::DoLog(const AnsiString& Message) {
  // Calling an empty std::function would throw, so without a callback the message is dropped.
  if (FLog) FLog(Message);
}

Integer TDataDirectory::GetServerVersion() const { return FSession != nullptr ? FSession->GetServerVersion() : 0; }
