// The file sets of the whole-table operations and their all-or-nothing renames.
#include "db/cursor/table_files.h"

#include <algorithm>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/storage/base_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file.h"
#include "db/storage/file_swap.h"
#include "db/storage/storage_engine.h"
#include "db/storage/table_journal.h"
#include "platform/os/plain_file.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"

namespace {

void DeleteEngineFileStep(const AnsiString& Name, bool InMemory, const AnsiString& Step) {
  TEngineFile f;
  f.FileName = Name;
  f.InMemory = InMemory;
  if (!f.Exists()) return;
  TableFileStep(Step);
  f.DeleteFile();
}

void RenameEngineFile(const AnsiString& From, const AnsiString& To, bool InMemory) {
  TEngineFile f;
  f.FileName = From;
  f.InMemory = InMemory;
  f.RenameFile(To);
}

}  // namespace

AnsiString TFileSet::Name(Integer FileKind) const {
  const TStorageSettings& s = StorageEngine().Settings();
  const AnsiString* names[3][3] = {
      {&s.TableDataExtension, &s.TableIndexExtension, &s.TableBlobExtension},
      {&s.TableDataBackupExtension, &s.TableIndexBackupExtension, &s.TableBlobBackupExtension},
      {&s.TableDataUpgradeExtension, &s.TableIndexUpgradeExtension, &s.TableBlobUpgradeExtension},
  };
  const Integer set = Kind == TFileSetKind::Table ? 0 : (Kind == TFileSetKind::Backup ? 1 : 2);
  return Base + *names[set][FileKind < 0 ? 0 : (FileKind > 2 ? 2 : FileKind)];
}

TFileSet TFileSet::As(TFileSetKind Other) const {
  TFileSet set = *this;
  set.Kind = Other;
  return set;
}

bool IsTableFileName(const AnsiString& FileName) {
  const TStorageSettings& s = StorageEngine().Settings();
  const AnsiString name = ExtractFileName(FileName);
  if (CompareText(name, s.LockFileName) == 0) return true;
  const AnsiString extension = ExtractFileExt(name);
  const AnsiString* extensions[] = {
      &s.TableDataExtension,        &s.TableIndexExtension,        &s.TableBlobExtension,
      &s.TableDataBackupExtension,  &s.TableIndexBackupExtension,  &s.TableBlobBackupExtension,
      &s.TableDataUpgradeExtension, &s.TableIndexUpgradeExtension, &s.TableBlobUpgradeExtension,
      &s.TableDataTempExtension,    &s.TableIndexTempExtension,    &s.TableBlobTempExtension,
  };
  for (const AnsiString* known : extensions) {
    if (!known->empty() && CompareText(extension, *known) == 0) return true;
  }
  return CompareText(extension, kTableJournalExtension) == 0 || CompareText(extension, kAlterNoteExtension) == 0 ||
         CompareText(extension, kSwapJournalExtension) == 0;
}

void CheckExportTarget(TDataDirectory* Database, const AnsiString& Path) {
  auto* session = dynamic_cast<TDataSession*>(Database->Session());
  if (session == nullptr || !session->IsServerSession()) return;
  if (IsTableFileName(Path)) RaiseEngineError(kTableAccessCode, "", ExtractFileName(Path), Database->GetDisplayName());
  if (!EngineFileExists(Path, Database->IsMemoryDatabase())) return;
  // Insert, update and delete: the rights of kRecordWriteRights.
  for (const Integer right : {1, 2, 3}) session->DoCheckDatabaseRight(Database, right);
}

TFileSet TableFiles(TDataDirectory* Database, const AnsiString& Name) {
  TFileSet set;
  set.Base = Database->FilePath(Name);
  set.InMemory = Database->IsMemoryDatabase();
  return set;
}

bool EngineFileExists(const AnsiString& Name, bool InMemory) {
  TEngineFile f;
  f.FileName = Name;
  f.InMemory = InMemory;
  return f.Exists();
}

bool FileSetExists(const TFileSet& Files) { return EngineFileExists(Files.Name(0), Files.InMemory); }

void MoveFileSet(const TFileSet& From, const TFileSet& To) {
  std::vector<Integer> moved;
  try {
    for (Integer kind = 0; kind < 3; ++kind) {
      DeleteEngineFileStep(To.Name(kind), To.InMemory, "delete replaced file");
      if (!EngineFileExists(From.Name(kind), From.InMemory)) continue;
      TableFileStep("rename table file");
      RenameEngineFile(From.Name(kind), To.Name(kind), From.InMemory);
      moved.push_back(kind);
    }
  } catch (...) {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      try {
        RenameEngineFile(To.Name(*it), From.Name(*it), From.InMemory);
      } catch (const Exception&) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
}

void DeleteFileSet(const TFileSet& Files) {
  for (Integer kind = 0; kind < 3; ++kind) DeleteEngineFileStep(Files.Name(kind), Files.InMemory, "delete table file");
}

void ReplaceTable(const TFileSet& Target, const TFileSet& Work, const TFileSet& Aside, bool KeepAside,
                  const std::function<void(const AnsiString&)>& /*Log*/) {
  // One swap of the whole set (file_swap.h): a kill or a power cut anywhere leaves the old table or the new one.
  std::vector<TSwapFile> files;
  for (Integer kind = 0; kind < 3; ++kind) {
    const bool work = EngineFileExists(Work.Name(kind), Work.InMemory);
    if (!work && !EngineFileExists(Target.Name(kind), Target.InMemory)) continue;
    TSwapFile file;
    file.Target = Target.Name(kind);
    if (work) file.Source = Work.Name(kind);
    file.Aside = Aside.Name(kind);
    files.push_back(file);
  }
  TableFileStep("rename table file");
  SwapTableFiles(Target.Base + kSwapJournalExtension, files, KeepAside,
                 Target.InMemory ? std::string() : TTableJournal::HostNameFor(Target.Name(0)), Target.InMemory);
  // The work table's empty journal, when its close could not remove it, has no table any more to go with.
  if (!Work.InMemory) DeletePlainFile(TTableJournal::HostNameFor(Work.Name(0)));
}

void ReplaceTable(const TFileSet& Target, const TFileSet& Work, bool KeepBackup,
                  const std::function<void(const AnsiString&)>& Log) {
  ReplaceTable(Target, Work, Target.As(TFileSetKind::Backup), KeepBackup, Log);
}

void DropWorkTable(const TFileSet& Target, const TFileSet& Work) {
  if (!FileSetExists(Target)) return;
  // A swap that could not be undone is finished by the next open, from the work files.
  if (EngineFileExists(Target.Base + kSwapJournalExtension, Target.InMemory)) return;
  try {
    DeleteFileSet(Work);
    // A unit of the work table that failed left its journal; the work table is gone with it.
    if (!Work.InMemory) DeletePlainFile(TTableJournal::HostNameFor(Work.Name(0)));
  } catch (const Exception&) {
    // A work table left behind costs space only.
  }
}

// ---- A dead alteration's work files ----

namespace {

AnsiString AlterNoteName(TDataDirectory* Database, const AnsiString& TableName) {
  return Database->FilePath(TableName + kAlterNoteExtension);
}

bool IsWorkTableName(const AnsiString& Name) {
  return !Name.empty() && Name.size() <= 30 &&
         std::all_of(Name.begin(), Name.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Whether the file can be had exclusively just now (a missing file can).
bool NoOneHasOpen(const AnsiString& Name) {
  TEngineFile f;
  f.FileName = Name;
  f.Exclusive = true;
  if (!f.Exists()) return true;
  try {
    f.Open();
  } catch (const Exception&) {
    return false;
  }
  f.Close();
  return true;
}

}  // namespace

TAlterWorkNote::TAlterWorkNote(TDataDirectory* Database, const AnsiString& TableName, const AnsiString& WorkName) {
  if (Database->IsMemoryDatabase()) return;
  auto file = std::make_unique<TEngineFile>();
  file->FileName = AlterNoteName(Database, TableName);
  TableFileStep("write alter note");
  file->CreateFile();
  try {
    TFileAccessGuard guard(*file);
    file->Seek(kSeekBegin, 0);
    file->Write(WorkName.data(), static_cast<Integer>(WorkName.size()));
  } catch (...) {
    try {
      file->Close();
      file->DeleteFile();
    } catch (const Exception&) {
      // The failure to write is the one to report.
    }
    throw;
  }
  FFile = std::move(file);
}

TAlterWorkNote::~TAlterWorkNote() { Drop(); }

void TAlterWorkNote::Drop() {
  if (FFile == nullptr) return;
  try {
    FFile->Close();
    FFile->DeleteFile();
  } catch (const Exception&) {
    // The next open of the table finds the note unheld and its work table gone.
  }
  FFile.reset();
}

void DropLeftAlterWork(TDataDirectory* Database, const AnsiString& TableName) {
  if (Database == nullptr || Database->IsMemoryDatabase()) return;
  try {
    TEngineFile note;
    note.FileName = AlterNoteName(Database, TableName);
    if (!note.Exists()) return;
    note.Exclusive = true;
    try {
      note.Open();
    } catch (const Exception&) {
      return;  // an alteration is running, or the note cannot be had: left alone
    }
    AnsiString work;
    {
      std::vector<char> text(64, '\0');
      Integer got = 0;
      {
        TFileAccessGuard guard(note);
        note.Seek(kSeekBegin, 0);
        got = note.Read(text.data(), static_cast<Integer>(text.size()), true);
      }
      work.assign(text.data(), static_cast<size_t>(std::max<Integer>(got, 0)));
    }
    // A note that names no work table is only dropped.
    bool done = true;
    if (IsWorkTableName(work)) {
      const TFileSet files = TableFiles(Database, work);
      done = FileSetExists(TableFiles(Database, TableName)) && !Database->TableExists(work, true, false) &&
             NoOneHasOpen(files.Name(0)) && NoOneHasOpen(files.Name(1)) && NoOneHasOpen(files.Name(2));
      if (done) {
        DeleteFileSet(files);
        done = DeletePlainFile(TTableJournal::HostNameFor(files.Name(0)));
      }
    }
    note.Close();
    if (done) note.DeleteFile();
  } catch (const Exception&) {
    // Left for a later open: what is left behind costs space only.
  }
}

AnsiString UnusedTableName(TDataDirectory* Database) {
  for (;;) {
    const AnsiString name = Database->GetTempTableName();
    if (!Database->TableExists(name, false, false)) return name;
  }
}

void CloseQuietly(TDataCursor& Cursor) {
  try {
    Cursor.CloseCursor(true);
  } catch (...) {
    // The failure that brought us here is the one to report.
  }
}

TWorkDatabase::TWorkDatabase(TDataSession* Session, const AnsiString& Name, const AnsiString& Directory)
    : FSession(Session), Database(Session->OpenDataDirectory(Name, Directory)) {}

TWorkDatabase::TWorkDatabase(TDataSession* Session, TDataDirectory* Beside)
    : FSession(Session),
      Database(Beside->IsMemoryDatabase() ? Session->OpenDataDirectory("Memory", "Temp")
                                          : Session->OpenDataDirectory("", Beside->DirectoryPath())) {}

TWorkDatabase::~TWorkDatabase() {
  try {
    FSession->CloseDataDirectory(Database);
  } catch (const Exception&) {
    // Closing a database the operation opened for itself cannot change its outcome.
  }
}
