// Restoring tables from a database backup file (the reading half of backup_file.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/storage/backup_file.h"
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
#include "db/storage/table_journal.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"

namespace {

constexpr Integer kDataKind = 0;
constexpr Integer kBlobKind = 2;
const char* const kRestoreTempExtension = ".tmp";
const char* const kRestoreKindText[] = {" (data) ", " (indexes) ", " (BLOBs) "};

AnsiString KindExtension(Integer Kind) {
  const TStorageSettings& s = StorageEngine().Settings();
  return Kind == kDataKind ? s.TableDataExtension : Kind == 1 ? s.TableIndexExtension : s.TableBlobExtension;
}

[[noreturn]] void RaiseInvalid(const TEngineFile& Backup) {
  RaiseEngineError(kInvalidTableFileCode, "", Backup.FileName);
}

AnsiString ReadShort(TEngineFile& File) {
  Byte length = 0;
  File.Read(&length, 1, false);
  AnsiString text(length, '\0');
  if (length > 0) File.Read(&text[0], length, false);
  return text;
}

template <typename T>
T ReadValue(TEngineFile& File) {
  T value;
  File.Read(&value, sizeof(T), false);
  return value;
}

Int64 ReadLength(TEngineFile& Backup) {
  const Int64 length = ReadValue<Int64>(Backup);
  if (length < 0 || length > StorageEngine().Limits().MaxFileSize) RaiseInvalid(Backup);
  return length;
}

void CheckStoredName(const TEngineFile& Backup, const AnsiString& Stored, const AnsiString& Expected) {
  // A name from the backup may become a file of the database: no drive, no folder, no way up.
  if (!IsBareFileName(Stored) || !SameTextNoCase(Stored, Expected)) RaiseInvalid(Backup);
}

// One file of the table being restored: where it goes, where it was read to, where the old one was put.
struct TRestoredFile {
  AnsiString Original;
  AnsiString Temp;  // empty: the table has no such file any more (an old BLOB file goes)
};

class TTableRestore {
 public:
  TTableRestore(TDataDirectory& Directory, const AnsiString& Base)
      : FDirectory(Directory), FBase(Base), FInMemory(Directory.IsMemoryDatabase()) {}
  ~TTableRestore() {
    // A table not put in place leaves nothing behind but its old files.
    if (!FDone) Undo();
  }

  void ReadFile(Integer Kind, TEngineFile& Backup, Int64 Length, Integer Step) {
    TRestoredFile file;
    file.Original = FDirectory.FilePath(FBase + KindExtension(Kind));
    file.Temp = Files().MakeTempFileName(FDirectory.DirectoryPath(), kRestoreTempExtension, FInMemory);
    FFiles.push_back(file);
    FDirectory.DoLog("Restoring table " + FBase + kRestoreKindText[Kind] + IntToStr(Length) + " bytes");
    TEngineFile target;
    target.FileName = file.Temp;
    target.InMemory = FInMemory;
    target.CreateFile();
    const AnsiString original = file.Original;
    RestoreFileFrom(target, Backup, Length, Step,
                    [&](const AnsiString&, Integer Percent) { FDirectory.DoProgress(original, Percent); });
    target.Close();
  }
  void DropFile(Integer Kind) {
    TRestoredFile file;
    file.Original = FDirectory.FilePath(FBase + KindExtension(Kind));
    if (Files().FileExists(file.Original, FInMemory)) FFiles.push_back(file);
  }
  // Every file was read whole: the new files take the table's names in one swap, which a kill or a power cut
  // leaves either not begun or to be finished by the next open (file_swap.h). A journal that a killed writer
  // left belongs to the files replaced: applied to the restored ones it would damage them, so it goes with them.
  void PutInPlace() {
    std::vector<TSwapFile> swapped;
    for (const TRestoredFile& file : FFiles) {
      TSwapFile swap;
      swap.Target = file.Original;
      swap.Source = file.Temp;
      swap.Aside = FDirectory.FilePath(FBase + KindExtension(static_cast<Integer>(swapped.size())) + kRestoreTempExtension);
      swapped.push_back(swap);
    }
    const AnsiString dataFile = FDirectory.FilePath(FBase + StorageEngine().Settings().TableDataExtension);
    const AnsiString journal = FDirectory.FilePath(FBase + kSwapJournalExtension);
    FDone = true;
    try {
      SwapTableFiles(journal, swapped, false, FInMemory ? std::string() : TTableJournal::HostNameFor(dataFile),
                     FInMemory);
    } catch (...) {
      // Undone: the new files are only temporary ones. Left to be finished: they are the table's next files.
      if (FInMemory || !Files().FileExists(journal, false)) Undo();
      throw;
    }
  }

 private:
  static TEngineFileTable& Files() { return StorageEngine().FileTable(); }
  void Undo() {
    for (const TRestoredFile& file : FFiles) {
      if (!file.Temp.empty() && Files().FileExists(file.Temp, FInMemory)) Files().DeleteFile(file.Temp, FInMemory);
    }
  }

  TDataDirectory& FDirectory;
  AnsiString FBase;
  bool FInMemory;
  std::vector<TRestoredFile> FFiles;
  bool FDone = false;
};

}  // namespace

bool RestoreDatabase(TDataDirectory& Directory, const AnsiString& BackupFileName,
                     const std::vector<AnsiString>& TableNames, Integer ProgressStepPercent) {
  Directory.CommitPendingTransaction();
  const AnsiString display = Directory.GetDisplayName();
  Directory.DoLog("Restore of database " + display + " started at " + DateTimeToStr(Now()));
  const AnsiString dataExtension = StorageEngine().Settings().TableDataExtension;
  std::vector<AnsiString> wanted;
  for (const AnsiString& name : TableNames) wanted.push_back(TableBaseName(name, dataExtension));
  auto isWanted = [&](const AnsiString& Base) {
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](const AnsiString& w) { return SameTextNoCase(w, Base); });
  };
  TBackupLocks locks(Directory.Locks());
  TEngineFile backup;
  backup.FileName = BackupFileName;
  backup.Exclusive = true;
  try {
    locks.LockTransactions();
    backup.Open();
    Directory.DoLog("Backup file " + BackupFileName + " read");
    locks.LockWrites();
    Byte digest[16];
    backup.Read(digest, 16, false);
    const TStorageEngine& engine = StorageEngine();
    if (!SameDigest(digest, engine.SignatureDigest().data()) &&
        !SameDigest(digest, engine.DefaultSignatureDigest().data()))
      RaiseInvalid(backup);
    // A backup of another engine version may be laid out otherwise.
    if (ReadValue<Int64>(backup) != kBackupEngineVersion) RaiseInvalid(backup);
    ReadValue<double>(backup);
    ReadShort(backup);
    const Integer count = ReadValue<Integer>(backup);
    if (count < 0 || count > kMaxTableSlots) RaiseInvalid(backup);
    for (Integer i = 0; i < count; ++i) ReadShort(backup);

    for (Integer i = 0; i < count; ++i) {
      const AnsiString dataName = ReadShort(backup);
      const Integer hasBlob = ReadValue<Integer>(backup);
      if (hasBlob != 0 && hasBlob != 1) RaiseInvalid(backup);
      const Integer kinds = hasBlob == 1 ? 3 : 2;
      const AnsiString base = TableBaseName(dataName, dataExtension);
      // Every stored name must be the plain name of the table's own file, whether it is restored or not:
      // a backup that names anything else is not one this engine wrote.
      CheckStoredName(backup, dataName, base + dataExtension);
      if (!isWanted(base)) {
        SkipBackupFile(backup, ReadLength(backup));
        for (Integer kind = 1; kind < kinds; ++kind) {
          CheckStoredName(backup, ReadShort(backup), base + KindExtension(kind));
          SkipBackupFile(backup, ReadLength(backup));
        }
        continue;
      }
      Directory.ReleaseTableForChange(base, false);
      Directory.DoLog("Starting restore of table " + base);
      TTableRestore table(Directory, base);
      table.ReadFile(kDataKind, backup, ReadLength(backup), ProgressStepPercent);
      for (Integer kind = 1; kind < kinds; ++kind) {
        CheckStoredName(backup, ReadShort(backup), base + KindExtension(kind));
        table.ReadFile(kind, backup, ReadLength(backup), ProgressStepPercent);
      }
      // A table stored without BLOBs keeps no BLOB file of an older version of itself.
      if (kinds == 2) table.DropFile(kBlobKind);
      table.PutInPlace();
      Directory.DoLog("Restore of table " + base + " completed");
    }
    locks.Release();
    backup.Close();
  } catch (const Exception& e) {
    backup.Close();
    try {
      locks.Release();
    } catch (const Exception&) {
      // The failure that brought us here is the one reported.
    }
    Directory.DoLog("Error during restore of database " + display + " - " + e.Message());
    return false;
  }
  Directory.DoLog("Restore of database " + display + " completed at " + DateTimeToStr(Now()));
  return true;
}
