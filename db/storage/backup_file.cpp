/*
 * Writes the named tables of a database into one backup file and reads such a file's header back.
 * The file starts with the signature digest, version, date, description and table names; after
 * that comes one entry per table file, with its name, length and content. Writer and reader share
 * this layout only through the order of their calls, so a change to one needs the same change in
 * the other. BackupDatabase holds the transaction lock over the whole run and a read lock on one
 * table at a time, and a failure removes the unfinished file.
 */
#include "db/storage/backup_file.h"

#include <algorithm>
#include <cstring>

#include "db/storage/backup_stream.h"
#include "db/storage/data_directory.h"
#include "db/storage/digest.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/engine_locale.h"
#include "db/storage/file_swap.h"
#include "db/storage/lock_file.h"
#include "db/storage/storage_engine.h"
#include "db/storage/table_header.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"

namespace {

constexpr Integer kDataKind = 0;
constexpr Integer kIndexKind = 1;
// Indexed by kind, so the order must stay data, index, BLOBs; the last has the number 2 and no
// constant.
const char* const kBackupKindText[] = {" (data) ", " (index) ", " (BLOBs) "};

AnsiString KindExtension(Integer Kind) {
  const TStorageSettings& s = StorageEngine().Settings();
  return Kind == kDataKind ? s.TableDataExtension : Kind == kIndexKind ? s.TableIndexExtension : s.TableBlobExtension;
}

[[noreturn]] void RaiseInvalid(const TEngineFile& Backup) {
  RaiseEngineError(kInvalidTableFileCode, "", Backup.FileName);
}

// The length takes one byte, so a text of 300 bytes is cut to 255. An empty text is just the zero
// byte.
void WriteShort(TEngineFile& File, const AnsiString& Text) {
  const AnsiString text = CutToBytes(Text, 255);
  const Byte length = static_cast<Byte>(text.size());
  File.Write(&length, 1);
  if (length > 0) File.Write(text.data(), length);
}

AnsiString ReadShort(TEngineFile& File) {
  Byte length = 0;
  File.Read(&length, 1, false);
  AnsiString text(length, '\0');
  if (length > 0) File.Read(&text[0], length, false);
  return text;
}

// Stores the value's bytes as they lie in memory, so T must be a plain type, and ReadValue must be
// called with the same T.
template <typename T>
void WriteValue(TEngineFile& File, T Value) {
  File.Write(&Value, sizeof(T));
}

template <typename T>
T ReadValue(TEngineFile& File) {
  T value;
  File.Read(&value, sizeof(T), false);
  return value;
}

// Filled in reading order, so after a failed read it still holds what came before the failure.
struct TBackupHeader {
  AnsiString Description;
  std::vector<AnsiString> TableNames;
  TDateTime Date = 0;
  Int64 Version = 0;
};

// Reads the header, checking the digest (and the version when asked) and every count before it is used.
void ReadBackupHeader(TEngineFile& Backup, bool CheckVersion, TBackupHeader& Header) {
  Byte digest[16];
  Backup.Read(digest, 16, false);
  const TStorageEngine& engine = StorageEngine();
  // A backup is accepted under the engine's present signature or under the default one.
  if (!SameDigest(digest, engine.SignatureDigest().data()) && !SameDigest(digest, engine.DefaultSignatureDigest().data()))
    RaiseInvalid(Backup);
  Header.Version = ReadValue<Int64>(Backup);
  if (CheckVersion && Header.Version != kBackupEngineVersion) RaiseInvalid(Backup);
  Header.Date = ReadValue<double>(Backup);
  Header.Description = ReadShort(Backup);
  const Integer count = ReadValue<Integer>(Backup);
  // Bounds the loop before it starts, so a damaged count, negative or huge, ends as an invalid
  // file.
  if (count < 0 || count > kMaxTableSlots) RaiseInvalid(Backup);
  for (Integer i = 0; i < count; ++i) Header.TableNames.push_back(ReadShort(Backup));
}

void CopyTableFiles(TDataDirectory& Directory, TBackupTable& Table, const AnsiString& Base, TEngineFile& Backup,
                    Byte Compression, Integer Step) {
  // A table without BLOBs has two entries. The flag written with the data entry, 1 or 0, tells a
  // reader whether a third one follows.
  const Integer kinds = Table.HasBlobFile() ? 3 : 2;
  for (Integer kind = 0; kind < kinds; ++kind) {
    TEngineFile* file = Table.BackupFile(kind);
    if (file == nullptr) RaiseEngineError(kTableMissingCode, "", Base + KindExtension(kind), Directory.GetDisplayName());
    WriteShort(Backup, Base + KindExtension(kind));
    if (kind == kDataKind) WriteValue<Integer>(Backup, kinds == 3 ? 1 : 0);
    // Seek(1, 0) moves nowhere and returns the present position. The zero written next holds the
    // place of the length, which is known only after the copy.
    const Int64 lengthAt = Backup.Seek(1, 0);
    WriteValue<Int64>(Backup, 0);
    const AnsiString name = file->FileName;
    const Int64 copied = BackupFileTo(*file, Table.BackupFileLength(kind), Backup, Compression, Step,
                                      [&](const AnsiString&, Integer Percent) { Directory.DoProgress(name, Percent); });
    // The entry holds what was copied, which a reader must be given to find the next entry.
    const Int64 end = Backup.Seek(1, 0);
    Backup.Seek(0, lengthAt);
    WriteValue<Int64>(Backup, copied);
    Backup.Seek(0, end);
    Directory.DoLog("Backing up table " + Base + kBackupKindText[kind] + IntToStr(copied) + " bytes");
  }
}

}  // namespace

// An exception leaving a destructor while another is under way would end the program, so failures
// stop here.
TBackupLocks::~TBackupLocks() {
  try {
    Release();
  } catch (const Exception&) {
    // Leaving after a failure that is reported already; the ranges go with the lock file at the latest.
  }
}

void TBackupLocks::LockTransactions() {
  // Without a lock file nothing is locked, and the flags stay false, so Release has nothing to
  // undo.
  if (FLocks == nullptr) return;
  FLocks->TransLockAll();
  // Set after the call, so that a lock that failed is not unlocked later.
  FTrans = true;
}

void TBackupLocks::LockWrites() {
  if (FLocks == nullptr) return;
  FLocks->WriteLockAll();
  FWrite = true;
}

// Each flag is cleared before its unlock, so a throwing unlock is not tried twice. Writes go
// first; if that throws, the transaction flag is still set and the destructor releases that lock.
void TBackupLocks::Release() {
  if (FWrite) {
    FWrite = false;
    FLocks->WriteUnlockAll();
  }
  if (FTrans) {
    FTrans = false;
    FLocks->TransUnlockAll();
  }
}

bool BackupDatabase(TDataDirectory& Directory, const AnsiString& BackupFileName, const AnsiString& Description,
                    Byte Compression, const std::vector<AnsiString>& TableNames, Integer ProgressStepPercent) {
  // Stands outside the try block, so a failing commit reaches the caller as an exception and not
  // as a false result.
  Directory.CommitPendingTransaction();
  const AnsiString display = Directory.GetDisplayName();
  Directory.DoLog("Backup of database " + display + " started at " + DateTimeToStr(Now()));
  const AnsiString dataExtension = StorageEngine().Settings().TableDataExtension;
  TBackupLocks locks(Directory.Locks());
  TEngineFile backup;
  backup.FileName = BackupFileName;
  bool created = false;
  // Closes before it deletes, and deletes only a file this run created: if CreateFile fails,
  // whatever has that name is left alone.
  auto discard = [&]() {
    backup.Close();
    if (created) StorageEngine().FileTable().DeleteFile(BackupFileName, false);
    try {
      locks.Release();
    } catch (const Exception&) {
      // The failure that brought us here is the one reported.
    }
  };
  try {
    locks.LockTransactions();
    backup.CreateFile();
    created = true;
    Directory.DoLog("Backup file " + BackupFileName + " created");
    const TSignatureDigest digest = StorageEngine().SignatureDigest();
    backup.Write(digest.data(), 16);
    WriteValue<Int64>(backup, kBackupEngineVersion);
    WriteValue<double>(backup, Now());
    WriteShort(backup, Description);
    WriteValue<Integer>(backup, static_cast<Integer>(TableNames.size()));
    for (const AnsiString& name : TableNames) WriteShort(backup, TableBaseName(name, dataExtension));
    for (const AnsiString& name : TableNames) {
      const AnsiString base = TableBaseName(name, dataExtension);
      Directory.DoLog("Starting backup of table " + base);
      TDirectoryTable* table = Directory.OpenTable(base, "", false);
      try {
        TBackupTable* source = dynamic_cast<TBackupTable*>(table);
        if (source == nullptr) RaiseEngineError(kTableAccessCode, "", base, display);
        // Flushed before the read lock is taken, so that changes still in buffers are in the files
        // being copied.
        source->FlushTable();
        source->BackupReadLock();
        try {
          CopyTableFiles(Directory, *source, base, backup, Compression, ProgressStepPercent);
        } catch (...) {
          // The unlock has to come before CloseTable, which the outer handler calls on the way
          // out.
          source->BackupReadUnlock();
          throw;
        }
        source->BackupReadUnlock();
      } catch (...) {
        Directory.CloseTable(table);
        throw;
      }
      Directory.CloseTable(table);
      Directory.DoLog("Backup of table " + base + " completed");
    }
    // A backup that reported success is on the disk, under its name.
    backup.FlushToDisk();
    backup.Close();
    SyncFolderOf(BackupFileName);
    // Released here and not left to the destructor, which would swallow a failure. One raised here
    // discards the backup and returns false.
    locks.Release();
  } catch (const Exception& e) {
    // Engine exceptions are logged and become false; the handler below cleans up in the same way
    // but passes anything else on.
    discard();
    Directory.DoLog("Error during backup of database " + display + " - " + e.Message());
    return false;
  } catch (...) {
    discard();
    throw;
  }
  Directory.DoLog("Backup of database " + display + " completed at " + DateTimeToStr(Now()));
  return true;
}

bool GetBackupInfo(TDataDirectory& /*Directory*/, const AnsiString& BackupFileName, AnsiString& Description,
                   std::vector<AnsiString>& TableNames, TDateTime& BackupDate) {
  Description.clear();
  TableNames.clear();
  BackupDate = 0;
  TEngineFile backup;
  backup.FileName = BackupFileName;
  backup.Exclusive = true;
  TBackupHeader header;
  try {
    backup.Open();
    // The version is not checked, so a backup written under another version can still be
    // described.
    ReadBackupHeader(backup, false, header);
  } catch (const Exception&) {
    // Hands over what was read before the failure: if the third table name cannot be read, the
    // description, the date and two names are still returned with false.
    Description = header.Description;
    TableNames = header.TableNames;
    BackupDate = header.Date;
    return false;
  }
  Description = header.Description;
  TableNames = header.TableNames;
  BackupDate = header.Date;
  return true;
}
