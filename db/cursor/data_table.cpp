// TDataTable: lifetime, opening and closing, the table files, buffers and passwords. The locks and the
// transaction part are in data_table_locks.cpp, the journal of write units in data_table_journal.cpp. What
// stays here is one piece: opening, flushing, emptying and closing keep the three files, their headers and
// the cache in step, and each of them undoes the others' half-done work.
#include "db/cursor/data_table.h"
#include "db/storage/file_swap.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "db/cursor/table_files.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/storage/engine_error.h"
#include "db/storage/base_file.h"
#include "db/storage/engine_file.h"
#include "db/storage/lock_file.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/strings.h"

namespace {

// Servers from this version send the table's password after its data header.
constexpr Integer kTableInfoPasswordVersion = 41600;
// A password text item is at most this long.
constexpr Integer kMaxPasswordTextLength = 255;

class TDataTableFactory : public TDirectoryTableFactory {
 public:
  TDirectoryTable* NewTable(TDataDirectory* Directory, const AnsiString& TableName,
                            const AnsiString& DisplayName) override {
    return new TDataTable(Directory, TableName, DisplayName);
  }
};

// The file-name part of a path (after the last "\" or ":"), stepping over double-byte characters.
AnsiString FileNamePart(const AnsiString& Path) {
  size_t start = 0;
  size_t i = 0;
  while (i < Path.size()) {
    const size_t length = static_cast<size_t>(CharLengthAt(Path, static_cast<Integer>(i)));
    if (length == 1 && (Path[i] == '\\' || Path[i] == ':')) start = i + 1;
    i += length == 0 ? 1 : length;
  }
  return Path.substr(start);
}

// The path of a file of the table's database (the name alone without one).
AnsiString TablePath(const TDataDirectory* Database, const AnsiString& Name) {
  return Database != nullptr ? Database->FilePath(Name) : Name;
}

// Copies the whole of Source (open) into a new file Target names, in the same medium.
void CopyEngineFile(TEngineFile& Source, const AnsiString& TargetName, bool InMemory) {
  TEngineFile target;
  target.FileName = TargetName;
  target.InMemory = InMemory;
  try {
    target.CreateFile();
  } catch (...) {
    // A file the failed creation made (or would have emptied) is no copy either.
    try {
      if (target.Exists()) target.DeleteFile();
    } catch (const Exception&) {
      // The failure to create is the one to report.
    }
    throw;
  }
  try {
    std::vector<Byte> chunk(65536);
    Int64 offset = 0;
    for (;;) {
      Integer got = 0;
      {
        TFileAccessGuard guard(Source);
        Source.Seek(kSeekBegin, offset);
        got = Source.Read(chunk.data(), static_cast<Integer>(chunk.size()), true);
      }
      if (got <= 0) break;
      target.Write(chunk.data(), got);
      offset += got;
    }
    target.FlushToDisk();
  } catch (...) {
    // A copy cut short is no copy.
    try {
      target.Close();
      target.DeleteFile();
    } catch (const Exception&) {
      // The failure to copy is the one to report.
    }
    throw;
  }
  target.Close();
}

void DeleteEngineFile(const AnsiString& Name, bool InMemory) {
  TEngineFile file;
  file.FileName = Name;
  file.InMemory = InMemory;
  if (file.Exists()) file.DeleteFile();
}

}  // namespace

namespace {
TTableFileStepHook& FileStepHook() {
  static TTableFileStepHook hook;
  return hook;
}
}  // namespace

void SetTableFileStepHook(TTableFileStepHook Hook) { FileStepHook() = std::move(Hook); }

void TableFileStep(const AnsiString& Step) {
  if (FileStepHook()) FileStepHook()(Step);
}

void InstallDataTableFactory() {
  static TDataTableFactory factory;
  SetDefaultTableFactory(&factory);
}

namespace {
// Any program that links the tables makes its databases use them.
const bool kFactoryInstalled = (InstallDataTableFactory(), true);
}  // namespace

// ---- Lifetime and state ----

TDataTable::TDataTable(TDataDirectory* Database, const AnsiString& TableName, const AnsiString& DisplayName)
    : Database(Database), DisplayName(DisplayName), FTableName(TableName) {
  Password = std::make_unique<TDataPassword>(GetSession());
  LockedRecords = std::make_unique<TRecordsBitmap>();
  LockedRecords->SetCount(kTableLockBitmapSize);
  KeptRecordLocks = std::make_unique<TRecordsBitmap>();
  KeptRecordLocks->SetCount(kTableLockBitmapSize);
  Semaphores = std::make_unique<TRecordsBitmap>();
  Semaphores->SetCount(StorageEngine().Limits().MaxSemaphores);
  DataFile = std::make_unique<TDataFile>(this);
  IndexFile = std::make_unique<TIndexFile>(this, [this](SmallInt FieldNo) -> const TFieldDescriptor* {
    return DataFile->FindFieldDefinition(FieldNo);
  });
  BlobFile = std::make_unique<TBlobFile>(this);
}

TDataTable::~TDataTable() {
  try {
    CloseTable(true, true);
  } catch (...) {
    // A destructor cannot report; the table is closed all the same, and the files close themselves below
    // without raising.
  }
  BlobFile.reset();
  IndexFile.reset();
  DataFile.reset();
}

TDataSession* TDataTable::GetSession() const {
  return Database != nullptr ? dynamic_cast<TDataSession*>(Database->Session()) : nullptr;
}

bool TDataTable::IsRemote() const { return Database != nullptr && Database->IsRemote(); }

AnsiString TDataTable::GetDatabaseName() const { return Database != nullptr ? Database->GetDisplayName() : ""; }

AnsiString TDataTable::GetDisplayName() const { return DisplayName.empty() ? FTableName : DisplayName; }

bool TDataTable::StrictChangeDetection() const {
  const TDataSession* session = GetSession();
  return session != nullptr && session->StrictChangeDetection();
}

bool TDataTable::ForceBufferFlush() const {
  const TDataSession* session = GetSession();
  return session != nullptr && session->ForceBufferFlush();
}

Integer TDataTable::LockRetryCount() const {
  const TDataSession* session = GetSession();
  return session != nullptr ? session->LockRetryCount() : 15;
}

Integer TDataTable::LockWaitTime() const {
  const TDataSession* session = GetSession();
  return session != nullptr ? session->LockWaitTime() : 100;
}

void TDataTable::RaiseTableError(Word Code) const { RaiseEngineError(Code, "", GetDisplayName(), GetDatabaseName()); }

Integer TDataTable::LockSlot() const { return Locks != nullptr ? Locks->Slot() : 0; }

void TDataTable::SetFileNames(bool OpenFlag) {
  const TStorageSettings& settings = StorageEngine().Settings();
  const AnsiString base = TablePath(Database, FTableName);
  const bool inMemory = Database != nullptr && Database->IsMemoryDatabase();
  struct TNaming {
    TEngineFile* File;
    const AnsiString* Extension;
    const AnsiString* TempExtension;
  };
  const TNaming files[] = {
      {DataFile.get(), &settings.TableDataExtension, &settings.TableDataTempExtension},
      {IndexFile.get(), &settings.TableIndexExtension, &settings.TableIndexTempExtension},
      {BlobFile.get(), &settings.TableBlobExtension, &settings.TableBlobTempExtension},
  };
  for (const TNaming& f : files) {
    f.File->FileName = base + (Temporary ? *f.TempExtension : *f.Extension);
    f.File->Exclusive = Exclusive;
    f.File->ReadOnly = ReadOnly;
    f.File->InMemory = inMemory;
    if (OpenFlag) f.File->Temporary = Temporary;
  }
}

// ---- Opening and closing ----

void TDataTable::OpenTableWithOptions(const TTableOpenOptions& Options, bool DatabaseReadOnly) {
  if (!IsOpen) {
    Exclusive = Options.Exclusive;
    ReadOnly = DatabaseReadOnly || Options.ReadOnly;
    Temporary = Options.Temporary;
  }
  IndexFile->SalvageUnreadableHeader = Options.SalvageIndexHeader;
  try {
    OpenTable(!Options.Counted, Options.VerifyHeaders);
  } catch (...) {
    IndexFile->SalvageUnreadableHeader = false;
    throw;
  }
  IndexFile->SalvageUnreadableHeader = false;
}

void TDataTable::OpenTable(bool ExclusiveOpen, bool DatabaseReadOnly, bool Counted) {
  TTableOpenOptions options;
  options.Exclusive = ExclusiveOpen;
  options.Counted = Counted;
  OpenTableWithOptions(options, DatabaseReadOnly);
}

void TDataTable::CloseTable(bool Force) { CloseTable(Force, false); }

void TDataTable::CloseTableWithOptions(bool Force, bool Counted) { CloseTable(Force, !Counted); }

void TDataTable::RecreateIndexFile() {
  IndexRecreated = true;
  IndexFile->Close();
  IndexFile->CreateFile();
  IndexFile->WriteHeader(true);
  IndexFile->WriteIndexDescriptors(true);
  IndexFile->Close();
  IndexFile->Open();
}

void TDataTable::OpenIndexFile() {
  try {
    IndexFile->Open();
    return;
  } catch (const EEngineError& e) {
    // A missing index file holds nothing to lose and is made anew. An unreadable one may still hold the
    // secondary index definitions: a shared open reports it (the table needs repairing), and an exclusive
    // open keeps the old file under the index backup name before making a new one.
    if (e.ErrorCode() == kFileNotFoundCode) {
      // fall through to the recreation below, which a read-only open must not do
      if (ReadOnly) throw;
    } else if (e.ErrorCode() == kReadErrorCode && Exclusive && !ReadOnly) {
      IndexFile->Close();
      const AnsiString backup = TablePath(Database, FTableName + StorageEngine().Settings().TableIndexBackupExtension);
      DeleteEngineFile(backup, IndexFile->InMemory);
      IndexFile->RenameFile(backup);
      SetFileNames(true);
    } else {
      throw;
    }
  }
  RecreateIndexFile();
}

void TDataTable::OpenTable(bool Uncounted, bool VerifyHeaders) {
  if (!Uncounted) AddUser();
  if (IsOpen) return;
  if (IsRemote()) {
    IsOpen = true;
    return;
  }
  IndexRecreated = false;
  IsOpen = true;
  try {
    SetFileNames(true);
    FJournalHost.clear();
    // A swap of the table's files that a dead process left half done is finished before anything is opened.
    if (JournalApplies() && !ReadOnly) FinishLeftSwap(TablePath(Database, FTableName + kSwapJournalExtension));
    RecoverLeftJournal(Exclusive);
    DataFile->Open();
    // The index file's pages have the size the data file gives, which no table is made with outside these
    // bounds: any other stems from a damaged header.
    const Integer pageSize = DataFile->GetIndexPageSize();
    if (pageSize < kMinIndexPageSize || pageSize > kMaxIndexPageSize) DataFile->RaiseFileError(kHeaderCorruptCode);
    OpenIndexFile();
    if (HasBlobFields()) BlobFile->Open();
    const bool blobOpen = BlobFile->IsOpen();
    ReadOnly = ReadOnly || DataFile->ReadOnly || IndexFile->ReadOnly || (blobOpen && BlobFile->ReadOnly);
    MediaReadOnly = DataFile->ReadOnlyByAttribute || IndexFile->ReadOnlyByAttribute ||
                    (blobOpen && BlobFile->ReadOnlyByAttribute);
    if (MediaReadOnly) ReadOnly = true;
    Locks = nullptr;
    if (!Exclusive && !MediaReadOnly && Database != nullptr && Database->Locks() != nullptr)
      Locks = Database->Locks()->GetTableLocks(FTableName);
    AttachJournal();
    const bool locked = Locks != nullptr && Locks->ReadLock();
    try {
      ReadHeaders();
      if (VerifyHeaders) this->VerifyHeaders();
    } catch (...) {
      if (locked) Locks->ReadUnlock();
      throw;
    }
    if (locked) Locks->ReadUnlock();
    // The table is whole and open: what a dead alteration of it left beside it can go. Files that live in
    // this process's memory were never altered by another.
    if (!ReadOnly && !DataFile->KeptInMemory()) DropLeftAlterWork(Database, FTableName);
  } catch (...) {
    try {
      CloseTable(true, Uncounted);
    } catch (const Exception&) {
      // The open's own failure is the one to report.
    }
    throw;
  }
}

void TDataTable::CloseTable(bool Force, bool Uncounted) {
  if (!IsOpen) return;
  if (!Uncounted) ReleaseUser();
  if (FInTransaction) return;
  if (Database != nullptr && Database->KeepTablesOpen() && !Uncounted && !Exclusive) return;
  if (UseCount > 0) return;
  try {
    RollbackTransaction();
  } catch (const Exception&) {
    // Nothing of a failed rollback can be kept at close.
  }
  // The table closes even when a step fails (a full disk at the last flush): the first failure is raised
  // once everything is let go.
  std::exception_ptr failure;
  auto step = [&failure](const std::function<void()>& Action) {
    try {
      Action();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  if (IsRemote()) {
    step([this] { UnlockAllRecords(false); });
  } else {
    if (Exclusive && !ReadOnly) {
      if (Force && Temporary)
        FreeBuffers(true);
      else
        step([this] { FlushBuffers(true); });
      if (failure) DiscardUnflushed();
    }
    step([this] { UnlockAllRecords(false); });
    step([this] { UnlockAllSemaphores(); });
    step([this] {
      FReadDepth = 1;
      ReadUnlock();
    });
    step([this] {
      FWriteDepth = 1;
      WriteUnlock();
    });
    TBufferedFile* files[] = {IndexFile.get(), HasBlobFields() ? BlobFile.get() : nullptr, DataFile.get()};
    for (TBufferedFile* file : files) {
      if (file == nullptr || !file->IsOpen()) continue;
      step([file] { file->Close(); });
      // A close that could not write what is left drops it, and closes.
      if (file->IsOpen()) {
        file->FreeBuffers();
        step([file] { file->Close(); });
      }
    }
    DetachJournal();
    IndexRecreated = false;
    HeaderModified = false;
  }
  IsOpen = false;
  if (failure) std::rethrow_exception(failure);
}

void TDataTable::DiscardUnflushed() {
  // The journal holds what the writes since the last flush overwrote: the files go back to that flush.
  if (FJournal != nullptr && FJournal->Active()) {
    try {
      FJournal->Rollback();
    } catch (const Exception&) {
      // The journal stays on disk, for the next opener of the table to roll back.
      FJournal->Abandon();
    }
  }
  DataFile->FreeBuffers();
  IndexFile->FreeBuffers();
  BlobFile->FreeBuffers();
}

void TDataTable::ReadRemoteTableState(const TReplyItemReader& Reader) {
  bool readOnly = false;
  bool mediaReadOnly = false;
  Reader(&readOnly, 1);
  Reader(&mediaReadOnly, 1);
  ReadOnly = readOnly || mediaReadOnly;
  MediaReadOnly = mediaReadOnly;
  std::vector<Byte> header(kTableHeaderSize);
  Reader(header.data(), kTableHeaderSize);
  if (Database->GetServerVersion() >= kTableInfoPasswordVersion) {
    AnsiString password(kMaxPasswordTextLength, '\0');
    password.resize(static_cast<size_t>(Reader(&password[0], kMaxPasswordTextLength)));
    password.resize(std::min(password.size(), password.find('\0')));
    if (!password.empty()) {
      if (TDataPassword* known = FindPassword(password)) {
        Password->Assign(*known);
      } else {
        Password->SetPassword(password);
      }
    }
  }
  const Integer fieldCount = HeaderWord(header.data(), kDataHeaderFieldCount);
  std::vector<Byte> definitions(static_cast<size_t>(fieldCount) * kFieldDescriptorSize);
  if (!definitions.empty()) Reader(definitions.data(), static_cast<Integer>(definitions.size()));
  DataFile->ReadRemoteHeader(header.data(), definitions.data());
  std::vector<Byte> indexHeader(kIndexHeaderSize);
  Reader(indexHeader.data(), kIndexHeaderSize);
  const Integer count = indexHeader[33];
  std::vector<Byte> descriptors(static_cast<size_t>(count + 1) * kIndexDescriptorSize);
  Reader(descriptors.data(), static_cast<Integer>(descriptors.size()));
  std::vector<Byte> textDescriptor(kIndexDescriptorSize);
  Reader(textDescriptor.data(), kIndexDescriptorSize);
  IndexFile->ReadRemoteHeader(indexHeader.data(), descriptors.data(), count + 1, textDescriptor.data());
  std::vector<Byte> blobHeader(kTableHeaderSize);
  Reader(blobHeader.data(), kTableHeaderSize);
  BlobFile->ReadRemoteHeader(blobHeader.data());
}

void TDataTable::ReadRemoteDataHeader(Integer PhysicalRecordCount, Integer AutoIncValue, TDateTime LastUpdated,
                                      Integer RecordCount) {
  DataFile->ReadRemoteHeaderValues(PhysicalRecordCount, AutoIncValue, LastUpdated, RecordCount);
}

// ---- Files ----

void TDataTable::CreateTable(const TTableDefinition& Definition) {
  AddUser();
  IsOpen = true;
  if (IsRemote()) return;
  Temporary = Definition.Temporary;
  bool blobs = false;
  try {
    // A temporary table's files take the temporary names but outlive this creating object: they go with the
    // last cursor that opens the table.
    SetFileNames(false);
    DataFile->Temporary = IndexFile->Temporary = BlobFile->Temporary = false;
    DataFile->SpillLater = IndexFile->SpillLater = BlobFile->SpillLater = Definition.SpillLater;
    TableFileStep("create data file");
    DataFile->CreateFile();
    Byte check[kPasswordCheckSize] = {};
    if (Definition.Encrypted) {
      if (TDataSession* session = GetSession()) session->AddPassword(Definition.PasswordText);
      GetPasswordCheckBlock(Definition.PasswordText, check);
    }
    DataFile->SetTableOptions(Definition.LocaleID, Definition.UserMajorVersion, Definition.UserMinorVersion,
                              Definition.AutoIncValue == -1 ? 0 : Definition.AutoIncValue, Definition.BlobBlockSize,
                              Definition.IndexPageSize, Definition.Description, Definition.Encrypted, check);
    DataFile->SetFieldDefinitions(static_cast<Integer>(Definition.FieldDefinitions.size()),
                                  Definition.FieldDefinitions.data());
    DataFile->WriteHeader(true);
    DataFile->WriteFieldDefinitions();
    DataFile->InitCache();

    TableFileStep("create index file");
    IndexFile->CreateFile();
    if (!Definition.IndexDescriptors.empty()) IndexFile->DefinePrimaryIndex(Definition.IndexDescriptors[0]);
    for (Integer slot = 1; slot <= Definition.SecondaryIndexCount &&
                           slot < static_cast<Integer>(Definition.IndexDescriptors.size());
         ++slot)
      IndexFile->AddSecondaryIndex(Definition.IndexDescriptors[static_cast<size_t>(slot)]);
    if (static_cast<Integer>(Definition.IndexDescriptors.size()) > kTextIndexSlot) {
      IndexFile->SetIndexDescriptor(kTextIndexSlot, Definition.IndexDescriptors[kTextIndexSlot]);
    } else {
      // Without one given, the text index slot gets its standard empty definition.
      TIndexDescriptor text;
      text.SetName(kTextIndexName);
      text.SetKeyLength(kTextIndexKeyLength);
      text.SetCompression(kCompressBoth);
      text.SetNoKeyStatistics(true);
      IndexFile->SetIndexDescriptor(kTextIndexSlot, text);
    }
    IndexFile->WriteHeader(true);
    IndexFile->WriteIndexDescriptors(true);
    IndexFile->InitCache();

    if (HasBlobFields()) {
      blobs = true;
      TableFileStep("create BLOB file");
      BlobFile->CreateFile();
      BlobFile->WriteHeader(true);
      BlobFile->InitCache();
    }
    Locks = nullptr;
    if (!Exclusive && Database != nullptr && Database->Locks() != nullptr)
      Locks = Database->Locks()->GetTableLocks(FTableName);
    // A journal of a former table of the name has nothing to undo in this one.
    FJournalHost.clear();
    if (JournalApplies()) {
      FJournalHost = TTableJournal::HostNameFor(DataFile->FileName);
      if (!DeletePlainFile(FJournalHost)) DataFile->RaiseFileError(kWriteErrorCode);
    }
    AttachJournal();
  } catch (...) {
    // Nothing half-made stays behind: every file that exists is closed and deleted.
    for (TBufferedFile* file : {static_cast<TBufferedFile*>(BlobFile.get()), static_cast<TBufferedFile*>(IndexFile.get()),
                                static_cast<TBufferedFile*>(DataFile.get())}) {
      try {
        if (file == BlobFile.get() && !blobs) continue;
        file->FreeBuffers();
        file->Close();
        if (file->Exists()) file->DeleteFile();
      } catch (const Exception&) {
      }
    }
    ReleaseUser();
    IsOpen = false;
    throw;
  }
}

void TDataTable::DeleteTableFiles() {
  if (IsRemote()) return;
  SetFileNames(false);
  // The data file goes first: once it is gone the table no longer exists, and what a failure leaves of the
  // other two is replaced by the next table of the name.
  const std::string journal = JournalApplies() ? TTableJournal::HostNameFor(DataFile->FileName) : std::string();
  TableFileStep("delete data file");
  DataFile->DeleteFile();
  // A journal left beside it belongs to the table that is gone.
  if (!journal.empty()) DeletePlainFile(journal);
  TableFileStep("delete index file");
  IndexFile->DeleteFile();
  if (BlobFile->Exists()) {
    TableFileStep("delete BLOB file");
    BlobFile->DeleteFile();
  }
}

void TDataTable::RenameTable(TDataDirectory* Target, const AnsiString& NewName, bool ToBackup) {
  if (IsRemote()) return;
  SetFileNames(false);
  // A unit a killed writer left is undone first: its journal names the files by the table's name.
  FJournalHost.clear();
  RecoverLeftJournal(true);
  FJournalHost.clear();
  const TStorageSettings& settings = StorageEngine().Settings();
  const AnsiString base = TablePath(Target, FileNamePart(NewName));
  struct TRename {
    TEngineFile* File;
    const AnsiString* Extension;
    const AnsiString* BackupExtension;
  };
  const TRename files[] = {
      {DataFile.get(), &settings.TableDataExtension, &settings.TableDataBackupExtension},
      {IndexFile.get(), &settings.TableIndexExtension, &settings.TableIndexBackupExtension},
      {BlobFile.get(), &settings.TableBlobExtension, &settings.TableBlobBackupExtension},
  };
  // A table whose files went apart half-way would be neither under the old name nor under the new one.
  std::vector<std::pair<TEngineFile*, AnsiString>> renamed;
  try {
    for (const TRename& f : files) {
      const AnsiString name = base + (ToBackup ? *f.BackupExtension : *f.Extension);
      if (ToBackup) {
        TableFileStep("delete old backup file");
        DeleteEngineFile(name, f.File->InMemory);
      }
      if (!f.File->Exists()) continue;
      const AnsiString old = f.File->FileName;
      TableFileStep("rename table file");
      f.File->RenameFile(name);
      renamed.emplace_back(f.File, old);
    }
  } catch (...) {
    for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
      try {
        it->first->RenameFile(it->second);
      } catch (const Exception&) {
        // The first failure is the one to report; this file keeps its new name.
      }
    }
    throw;
  }
}

void TDataTable::TruncateFiles() {
  if (DataFile->IsOpen()) DataFile->Truncate();
  if (IndexFile->IsOpen()) IndexFile->Truncate();
  if (BlobFile->IsOpen()) BlobFile->Truncate();
}

void TDataTable::EmptyTable() {
  // What was changed before is written first: the cuts are a unit of their own, undone whole when one fails.
  FlushBuffers();
  try {
    TruncateFiles();
  } catch (...) {
    RollBackJournaledWrites();
    throw;
  }
  FreeBuffers(true);
}

void TDataTable::EmptyIndexFile() {
  if (IndexFile->IsOpen()) IndexFile->Truncate();
  IndexFile->FreeBuffers();
}

void TDataTable::BackupIndexFile(TDataDirectory* Target) {
  FlushBuffers();
  const AnsiString name = TablePath(Target, FTableName + StorageEngine().Settings().TableIndexBackupExtension);
  CopyEngineFile(*IndexFile, name, IndexFile->InMemory);
}

void TDataTable::RestoreIndexFile(TDataDirectory* Source, bool SkipRestore, bool DeleteBackup) {
  const AnsiString extension = StorageEngine().Settings().TableIndexBackupExtension;
  const AnsiString backup = TablePath(Source, FTableName + extension);
  const bool inMemory = IndexFile->InMemory;
  if (!SkipRestore) {
    TEngineFile source;
    source.FileName = backup;
    source.InMemory = inMemory;
    source.Open();
    try {
      IndexFile->FreeBuffers();
      std::vector<Byte> chunk(65536);
      Int64 offset = 0;
      {
        TFileAccessGuard guard(*IndexFile);
        IndexFile->Seek(kSeekBegin, 0);
        IndexFile->Write(chunk.data(), 0);
      }
      for (;;) {
        Integer got = 0;
        {
          TFileAccessGuard guard(source);
          source.Seek(kSeekBegin, offset);
          got = source.Read(chunk.data(), static_cast<Integer>(chunk.size()), true);
        }
        if (got <= 0) break;
        TFileAccessGuard guard(*IndexFile);
        IndexFile->Seek(kSeekBegin, offset);
        IndexFile->Write(chunk.data(), got);
        offset += got;
      }
    } catch (...) {
      source.Close();
      throw;
    }
    source.Close();
    IndexFile->ReadHeader();
    IndexFile->ReadIndexDescriptors();
  }
  if (DeleteBackup) {
    DeleteEngineFile(backup, inMemory);
  } else if (Source != Database && Database != nullptr) {
    TEngineFile source;
    source.FileName = backup;
    source.InMemory = inMemory;
    source.Open();
    try {
      CopyEngineFile(source, Database->FilePath(FTableName + extension), inMemory);
    } catch (...) {
      source.Close();
      throw;
    }
    source.Close();
    DeleteEngineFile(backup, inMemory);
  }
}

void TDataTable::ReadHeaders() {
  DataFile->ReadHeader();
  IndexFile->ReadHeader();
  if (HasBlobFields()) BlobFile->ReadHeader();
}

void TDataTable::VerifyHeaders() {
  DataFile->VerifyHeader();
  if (!IndexRecreated) IndexFile->VerifyHeader();
  if (HasBlobFields()) BlobFile->VerifyHeader();
}

void TDataTable::VerifyAndRepairHeaders(TBufferCursor* Cursor, bool Repair, bool& DataSound, bool& IndexSound,
                                        bool& BlobSound) {
  DataSound = DataFile->VerifyAndRepair(Cursor, !Repair);
  IndexSound = IndexFile->VerifyAndRepair(Cursor, !Repair);
  BlobSound = HasBlobFields() ? BlobFile->VerifyAndRepair(Cursor, !Repair) : true;
}

// ---- Buffers ----

void TDataTable::TouchHeaders(bool Data, bool Index, bool Blob) {
  if (Data && DataFile->IsOpen()) DataFile->TouchHeader();
  if (Index && IndexFile->IsOpen()) IndexFile->TouchHeader();
  if (Blob && BlobFile->IsOpen()) BlobFile->TouchHeader();
  if (Data || Index || Blob) HeaderModified = true;
}

void TDataTable::FlushFile(TBufferedFile& File, bool ForceHeader, bool ForceOSFlush, bool& HeaderWritten) {
  bool written = File.WriteModifiedBuffers(false);
  HeaderWritten = File.WriteHeader(ForceHeader || written);
  written = written || HeaderWritten;
  if (&File == DataFile.get()) {
    written = written || DataFile->DefinitionsModified();
    DataFile->WriteFieldDefinitions();
  } else if (&File == IndexFile.get()) {
    written = written || IndexFile->DescriptorsModified();
    IndexFile->WriteIndexDescriptors(false);
  }
  if (written && (ForceOSFlush || ForceBufferFlush())) File.FlushToDisk();
}

void TDataTable::FlushBuffers(bool Trim, bool ForceDataHeader, bool ForceOSFlush, bool ForceBlobHeader,
                              bool ForceIndexHeader) {
  if (ReadOnly) return;
  if (FInTransaction) {
    TouchHeaders(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
    return;
  }
  bool dataHeader = false;
  bool indexHeader = false;
  bool blobHeader = false;
  TFlushUnit unit(*this, ForceOSFlush);
  if (DataFile->IsOpen()) FlushFile(*DataFile, ForceDataHeader, ForceOSFlush, dataHeader);
  if (IndexFile->IsOpen()) FlushFile(*IndexFile, ForceIndexHeader, ForceOSFlush, indexHeader);
  if (HasBlobFields() && BlobFile->IsOpen()) FlushFile(*BlobFile, ForceBlobHeader, ForceOSFlush, blobHeader);
  // Other processes watch only the data header's counter, so it moves whenever another header was written.
  if (DataFile->IsOpen() && !dataHeader && (indexHeader || blobHeader)) {
    DataFile->WriteHeader(true);
    if (ForceOSFlush || ForceBufferFlush()) DataFile->FlushToDisk();
  }
  unit.Whole();
  // Only once every file is written: a buffer trimmed away cannot be written again when a later file fails.
  if (Trim) {
    if (DataFile->IsOpen()) DataFile->TrimBuffers();
    if (IndexFile->IsOpen()) IndexFile->TrimBuffers();
    if (HasBlobFields() && BlobFile->IsOpen()) BlobFile->TrimBuffers();
  }
}

void TDataTable::BeginHeldWrites() {
  if (FHeldWrites == 0 && !IsRemote() && !ReadOnly && !FInTransaction) {
    TBufferedFile* files[] = {DataFile.get(), IndexFile.get(), HasBlobFields() ? BlobFile.get() : nullptr};
    for (TBufferedFile* file : files) {
      if (file != nullptr && file->IsOpen()) file->MakeRoomForHeldWrites(file->HeldWriteLimit(FHeldWriteSize));
    }
    for (TBufferedFile* file : files) {
      if (file != nullptr) file->SetHoldWrites(true);
    }
    FWritesHeld = true;
  }
  ++FHeldWrites;
}

void TDataTable::EndHeldWrites() {
  if (FHeldWrites == 0 || --FHeldWrites > 0 || !FWritesHeld) return;
  FWritesHeld = false;
  DataFile->SetHoldWrites(false);
  IndexFile->SetHoldWrites(false);
  BlobFile->SetHoldWrites(false);
}

void TDataTable::FreeBuffers(bool Trim, bool RereadHeaders, bool RereadDescriptors) {
  TBufferedFile* files[] = {DataFile.get(), IndexFile.get(), HasBlobFields() ? BlobFile.get() : nullptr};
  for (TBufferedFile* file : files) {
    if (file == nullptr || !file->IsOpen()) continue;
    file->FreeBuffers();
    if (Trim) file->TrimBuffers();
    if (RereadHeaders) file->ReadHeader();
    if (file == IndexFile.get() && RereadDescriptors) IndexFile->ReadIndexDescriptors();
  }
}

// ---- Backup ----

void TDataTable::FlushTable() {
  if (!IsRemote() && !FInTransaction) FlushBuffers();
}

void TDataTable::BackupReadLock() {
  if (IsRemote()) RaiseTableError(kTableAccessCode);
  // Under the read lock no other session writes the table, and the headers read again tell the files' ends.
  ReadLockAndCheck();
}

void TDataTable::BackupReadUnlock() { ReadUnlock(); }

bool TDataTable::HasBlobFile() const { return HasBlobFields() && BlobFile->IsOpen(); }

TEngineFile* TDataTable::BackupFile(Integer Kind) {
  TBufferedFile* file = Kind == 0 ? static_cast<TBufferedFile*>(DataFile.get())
                        : Kind == 1 ? static_cast<TBufferedFile*>(IndexFile.get())
                                    : static_cast<TBufferedFile*>(BlobFile.get());
  return file->IsOpen() ? file : nullptr;
}

Int64 TDataTable::BackupFileLength(Integer Kind) {
  // The logical end its header tells, read again under the backup's read lock.
  return Kind == 0 ? DataFile->GetFileEnd() : Kind == 1 ? IndexFile->GetFileEnd() : GetBlobFileEnd();
}

void TDataTable::FlushOSBuffers() {
  if (ReadOnly || ForceBufferFlush()) return;
  if (DataFile->IsOpen()) DataFile->FlushToDisk();
  if (IndexFile->IsOpen()) IndexFile->FlushToDisk();
  if (BlobFile->IsOpen()) BlobFile->FlushToDisk();
}

// ---- Passwords ----

bool TDataTable::DoPassword() {
  TDataSession* session = GetSession();
  return session != nullptr && session->DoPassword();
}

TDataPassword* TDataTable::FindPassword(const AnsiString& Text) const {
  const TDataSession* session = GetSession();
  return session != nullptr ? session->FindPassword(Text) : nullptr;
}

TDataPassword* TDataTable::FindPasswordForDigest(const Byte* CheckBlock) const {
  const TDataSession* session = GetSession();
  return session != nullptr ? session->FindPasswordForDigest(CheckBlock) : nullptr;
}

TDataPassword* TDataTable::WaitForPassword(const std::function<TDataPassword*()>& Find) {
  for (;;) {
    if (TDataPassword* found = Find()) return found;
    if (!DoPassword()) RaiseTableError(kPasswordRequiredCode);
  }
}

void TDataTable::CheckPassword(const Byte* CheckBlock) {
  TDataPassword* found = WaitForPassword([&] { return FindPasswordForDigest(CheckBlock); });
  Password->Assign(*found);
}

void TDataTable::GetPasswordCheckBlock(const AnsiString& Text, Byte* CheckBlock) {
  std::memset(CheckBlock, 0, kPasswordCheckSize);
  TDataPassword* found = WaitForPassword([&] { return FindPassword(Text); });
  Password->Assign(*found);
  std::memcpy(CheckBlock, Password->Digest().data(), kPasswordCheckSize);
  StorageEngine().EncryptBuffer(Password->CryptoContext(), CheckBlock, kPasswordCheckSize);
}

AnsiString TDataTable::GetPasswordText() const { return Password->Text(); }

void TDataTable::EncryptBuffer(void* Buffer, Integer Length) {
  StorageEngine().EncryptBuffer(Password->CryptoContext(), Buffer, Length);
}

void TDataTable::DecryptBuffer(void* Buffer, Integer Length) {
  StorageEngine().DecryptBuffer(Password->CryptoContext(), Buffer, Length);
}

void TDataTable::SetTableOptions(Integer LocaleID, Word UserMajorVersion, Integer AutoIncValue, Integer BlobBlockSize,
                                 Integer IndexPageSize, const AnsiString& Description, const AnsiString& PasswordText,
                                 bool Encrypted, Word UserMinorVersion) {
  Byte check[kPasswordCheckSize] = {};
  if (Encrypted) GetPasswordCheckBlock(PasswordText, check);
  DataFile->SetTableOptions(LocaleID, UserMajorVersion, UserMinorVersion, AutoIncValue, BlobBlockSize, IndexPageSize,
                            Description, Encrypted, check);
}

// ---- Forwards that need a condition ----

Int64 TDataTable::GetBlobFileEnd() const { return HasBlobFields() ? BlobFile->GetFileEnd() : 0; }

void TDataTable::GetIndexHeader(Byte* Header) const {
  std::memcpy(Header, IndexFile->Header().data(), kIndexHeaderSize);
}

void TDataTable::GetBlobHeader(Byte* Header) const {
  if (HasBlobFields()) BlobFile->GetHeader(Header);
}

bool TDataTable::GetRecord(TBufferCursor* Cursor, Integer Number, TRecord*& Record, Integer Direction, bool ReadAhead) {
  TBuffer* buffer = nullptr;
  const bool got = DataFile->GetBuffer(Cursor, 0, buffer, Direction, ReadAhead, Number);
  Record = static_cast<TRecord*>(buffer);
  return got;
}

void TDataTable::ReleaseRecord(TRecord* Record) { ReleaseBuffer(nullptr, Record); }

void TDataTable::PrefetchRecords(const Integer* Numbers, size_t Count) const {
  if (DataFile != nullptr) DataFile->PrefetchCached(Numbers, Count);
}

bool TDataTable::GetIndexPage(TBufferCursor* Cursor, Integer Slot, TPage*& Page, Integer Number) {
  TBuffer* buffer = nullptr;
  const bool got = IndexFile->GetBuffer(Cursor, Slot, buffer, kReadNoDirection, false, Number);
  Page = static_cast<TPage*>(buffer);
  return got;
}

void TDataTable::ReleaseIndexPage(TPage* Page) { ReleaseBuffer(nullptr, Page); }

bool TDataTable::GetBlock(TBufferCursor* Cursor, Integer Number, TBlock*& Block, bool ReadAhead) {
  TBuffer* buffer = nullptr;
  const bool got = BlobFile->GetBuffer(Cursor, 0, buffer, kReadForward, ReadAhead, Number);
  Block = static_cast<TBlock*>(buffer);
  return got;
}

void TDataTable::ReleaseBlock(TBlock* Block) { ReleaseBuffer(nullptr, Block); }

TRecord* TDataTable::NewRecordBuffer() {
  auto* record = static_cast<TRecord*>(DataFile->NewBufferObject());
  record->Clear(0);
  return record;
}

void TDataTable::FreeRecordBuffer(TRecord*& Record) {
  delete Record;
  Record = nullptr;
}

TPage* TDataTable::NewPageBuffer(Integer Slot) {
  auto* page = static_cast<TPage*>(IndexFile->NewBufferObject());
  page->Clear(Slot);
  return page;
}

void TDataTable::FreePageBuffer(TPage*& Page) {
  delete Page;
  Page = nullptr;
}
