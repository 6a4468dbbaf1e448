/*
 * Carries out one opener's file operations: naming ones go to the engine's file table, reads,
 * writes and locks to the shared TBaseFile behind this opener's handle. Open and CreateFile fill
 * FFile, FHandle and FIsOpen together and Close clears them together, so a null FFile marks a
 * closed file for the methods that use it. The table answers with negated codes, which CheckResult
 * turns into raised errors. Failures of the file object itself are raised through
 * RaiseSystemFileError, reads that merely end early through RaiseFileError.
 */
#include "db/storage/engine_file.h"

#include "db/storage/base_file.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/storage_engine.h"
#include "platform/os/handle.h"

// A derived part is already destroyed when this runs, so an override of Close is not reached from
// here; a derived class with closing work of its own has to do it in its own destructor.
TEngineFile::~TEngineFile() { TEngineFile::Close(); }

AnsiString TEngineFile::GetDisplayName() const { return FileName; }

AnsiString TEngineFile::GetDatabaseName() const { return ""; }

void TEngineFile::RaiseFileError(Word Code) const {
  TEngineErrorInfo info;
  info.Code = Code;
  info.TableName = GetDisplayName();
  info.DatabaseName = GetDatabaseName();
  // The message of an unknown system error names the system's own number.
  if (Code == kUnknownOSErrorCode) info.OSErrorCode = static_cast<Integer>(StorageEngine().LastOSErrorNumber());
  RaiseEngineError(info);
}

void TEngineFile::RaiseSystemFileError(Word Code) const {
  TEngineErrorInfo info;
  info.Code = Code;
  info.TableName = GetDisplayName();
  info.DatabaseName = GetDatabaseName();
  // The thread's last error may stem from some unrelated call, so an in-memory file does not read
  // it; ERROR_SUCCESS then leaves the number and the text of the record unset.
  const DWORD error = InMemory ? ERROR_SUCCESS : GetLastError();
  if (error != ERROR_SUCCESS) {
    info.OSErrorCode = static_cast<Integer>(error);
    info.MessageText = OSErrorText(error);
  }
  RaiseEngineError(info);
}

void TEngineFile::CheckResult(Integer Result) const {
  // Handles and 0 pass through; a result of -11013 raises engine error 11013.
  if (Result < 0) RaiseFileError(static_cast<Word>(-Result));
}

void TEngineFile::Open() {
  // The table answers into locals, and the members are set only after CheckResult, so a refused
  // open leaves this object's state and its ReadOnly request as they were.
  TBaseFile* file = nullptr;
  bool readOnly = ReadOnly;
  bool byAttribute = false;
  const Integer result = StorageEngine().FileTable().OpenFile(FileName, InMemory, Hidden, Temporary, Exclusive,
                                                              readOnly, byAttribute, file);
  // Whether the file is there is asked only when it could not be opened, not on every open.
  if (result < 0 && !Exists()) RaiseFileError(kFileNotFoundCode);
  CheckResult(result);
  FFile = file;
  FHandle = result;
  ReadOnly = readOnly;
  ReadOnlyByAttribute = byAttribute;
  FIsOpen = true;
}

void TEngineFile::Close() {
  if (FFile != nullptr && FHandle != 0) {
    // A file the table no longer lists has nothing left to give back.
    StorageEngine().FileTable().CloseFile(FFile, InMemory, FHandle);
  }
  // Cleared whatever the table answered, so a second Close, such as the destructor's after an
  // explicit one, does nothing.
  FFile = nullptr;
  FHandle = 0;
  FIsOpen = false;
}

void TEngineFile::CreateFile() {
  TBaseFile* file = nullptr;
  const Integer result =
      StorageEngine().FileTable().CreateFile(FileName, InMemory, Hidden, Temporary, file, SpillLater);
  CheckResult(result);
  FFile = file;
  FHandle = result;
  FIsOpen = true;
}

// The table refuses while the file has users, this object among them, so Close must come before
// DeleteFile and RenameFile.
void TEngineFile::DeleteFile() { CheckResult(StorageEngine().FileTable().DeleteFile(FileName, InMemory)); }

void TEngineFile::RenameFile(const AnsiString& NewName) {
  CheckResult(StorageEngine().FileTable().RenameFile(FileName, InMemory, NewName));
  FileName = NewName;
}

Integer TEngineFile::Read(void* Buffer, Integer Count, bool AllowShort) {
  if (FFile == nullptr) RaiseFileError(kReadErrorCode);
  const Integer done = FFile->Read(FHandle, Buffer, Count);
  // A short read is no failure of the system's: the file ends there.
  if (done < 0) RaiseSystemFileError(kReadErrorCode);
  // With 40 bytes left and a Count of 100, AllowShort returns 40; without it the read raises 9217,
  // though the 40 bytes are already in Buffer.
  if (done < Count && !AllowShort) RaiseFileError(kReadErrorCode);
  return done;
}

Integer TEngineFile::ReadAt(Int64 Offset, void* Buffer, Integer Count, bool AllowShort) {
  if (FFile == nullptr) RaiseFileError(kReadErrorCode);
  const Integer done = FFile->ReadAt(FHandle, Offset, Buffer, Count);
  if (done < 0) RaiseSystemFileError(kReadErrorCode);
  if (done < Count && !AllowShort) RaiseFileError(kReadErrorCode);
  return done;
}

void TEngineFile::Write(const void* Buffer, Integer Count) {
  if (FFile == nullptr) RaiseFileError(kWriteErrorCode);
  const Integer done = FFile->Write(FHandle, Buffer, Count);
  if (done < Count || done < 0) RaiseSystemFileError(kWriteErrorCode);
}

void TEngineFile::FlushToDisk() {
  if (FFile == nullptr || ReadOnly) return;
  if (!FFile->Flush()) RaiseSystemFileError(kWriteErrorCode);
}

Int64 TEngineFile::Seek(Integer Origin, Int64 Offset) {
  if (FFile == nullptr) return 0;
  return FFile->Seek(FHandle, Origin, Offset);
}

Int64 TEngineFile::GetSize() {
  if (FFile == nullptr) return 0;
  // The lock spans saving the position, asking for the size and putting the position back, so
  // another user's bracketed seek and read cannot fall in between.
  TFileAccessGuard guard(*this);
  const Int64 position = FFile->Seek(FHandle, kSeekCurrent, 0);
  Int64 size = 0;
  try {
    size = FFile->GetSize();
  } catch (...) {
    FFile->Seek(FHandle, kSeekBegin, position);
    throw;
  }
  FFile->Seek(FHandle, kSeekBegin, position);
  return size;
}

bool TEngineFile::KeptInMemory() const {
  if (!FIsOpen || FFile == nullptr) return false;
  if (InMemory) return true;
  // The cast gives null for a plain disk file, which therefore answers false. A spill file answers
  // true only until it has spilled, so the result can change while the file stays open.
  const auto* spill = dynamic_cast<const TSpillFile*>(FFile);
  return spill != nullptr && !spill->Spilled();
}

bool TEngineFile::Exists() const { return StorageEngine().FileTable().FileExists(FileName, InMemory); }

void TEngineFile::LockAccess() {
  if (FFile != nullptr) FFile->LockAccess();
}

void TEngineFile::UnlockAccess() {
  if (FFile != nullptr) FFile->UnlockAccess();
}

bool TEngineFile::LockRegion(Int64 Offset, Int64 Length) {
  return FFile != nullptr && FFile->LockRange(Offset, Length);
}

bool TEngineFile::UnlockRegion(Int64 Offset, Int64 Length) {
  return FFile != nullptr && FFile->UnlockRange(Offset, Length);
}

bool TEngineFile::LockRegions(Int64 Offset, Int64 Length, Integer Count) {
  return FFile != nullptr && FFile->LockRanges(Offset, Length, Count);
}

bool TEngineFile::UnlockRegions(Int64 Offset, Int64 Length, Integer Count) {
  return FFile != nullptr && FFile->UnlockRanges(Offset, Length, Count);
}

TFileAccessGuard::TFileAccessGuard(TEngineFile& File) : FFile(File.File()) {
  if (FFile != nullptr) FFile->LockAccess();
}

TFileAccessGuard::~TFileAccessGuard() {
  if (FFile != nullptr) FFile->UnlockAccess();
}
