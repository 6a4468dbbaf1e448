// TDataTable: its journal of write units. A local table on disk journals every write to its three files
// (TTableJournal); a unit ends at the table's flush, or when its write bracket is given back, and a unit that
// failed is undone there instead. A journal that a killed writer left is rolled back by whoever opens or locks
// the table next, under the table's write lock, before anything of the table is read.
#include <exception>
#include <memory>

#include "db/cursor/data_table.h"
#include "db/storage/lock_file.h"
#include "platform/os/plain_file.h"
#include "platform/rtl/exceptions.h"

bool TDataTable::JournalApplies() const { return !IsRemote() && !Temporary && !DataFile->InMemory; }

void TDataTable::AttachJournal() {
  if (!JournalApplies() || ReadOnly) return;
  if (FJournal == nullptr) FJournal = std::make_unique<TTableJournal>();
  if (FJournalHost.empty()) FJournalHost = TTableJournal::HostNameFor(DataFile->FileName);
  TBlobFile* blobs = HasBlobFields() && BlobFile->IsOpen() ? BlobFile.get() : nullptr;
  FJournal->Attach(FJournalHost, {DataFile.get(), IndexFile.get(), blobs});
  FJournal->SetSyncWrites(ForceBufferFlush());
  DataFile->SetJournal(FJournal.get(), kJournalDataFile);
  IndexFile->SetJournal(FJournal.get(), kJournalIndexFile);
  if (blobs != nullptr) BlobFile->SetJournal(FJournal.get(), kJournalBlobFile);
}

void TDataTable::DetachJournal() {
  DataFile->SetJournal(nullptr, 0);
  IndexFile->SetJournal(nullptr, 0);
  BlobFile->SetJournal(nullptr, 0);
  if (FJournal != nullptr && FJournal->Attached() && !FJournal->Active() && PlainFileExists(FJournal->HostName())) {
    // The empty journal goes with the table's last user here; while another process may be writing, only
    // under the write lock, and when that is busy the journal is left to a later close. Without a journal on
    // the disk there is nothing to lock for.
    try {
      if (Locks == nullptr) {
        FJournal->DeleteIfEmpty();
      } else if (Locks->TryWriteLock()) {
        FJournal->DeleteIfEmpty();
        Locks->WriteUnlock(false);
      }
    } catch (const Exception&) {
      // An empty journal left behind is no journal.
    }
  }
  if (FJournal != nullptr) FJournal->Detach();
  FJournalHost.clear();
  FUnitFailed = false;
}

bool TDataTable::RecoverLeftJournal(bool ExclusiveFiles) {
  if (!JournalApplies() || ReadOnly) return false;
  if (FJournalHost.empty()) FJournalHost = TTableJournal::HostNameFor(DataFile->FileName);
  if (!PlainFileExists(FJournalHost)) return false;
  TDataTableLocks* locks = nullptr;
  if (!ExclusiveFiles && Database != nullptr && Database->Locks() != nullptr)
    locks = Database->Locks()->GetTableLocks(FTableName);
  const bool locked = locks != nullptr && (locks->Flags & kWriteLockHeld) == 0;
  if (locked) locks->WriteLock(false);
  bool recovered = false;
  try {
    // Files of its own: the table's are not open yet, and must not be read before the rollback.
    std::unique_ptr<TEngineFile> files[kJournalFileCount];
    TJournalFiles open{};
    bool writable = true;
    const TEngineFile* names[kJournalFileCount] = {DataFile.get(), IndexFile.get(), BlobFile.get()};
    for (Integer i = 0; i < kJournalFileCount; ++i) {
      auto file = std::make_unique<TEngineFile>();
      file->FileName = names[i]->FileName;
      file->Exclusive = ExclusiveFiles;
      if (i != kJournalDataFile && !file->Exists()) continue;
      file->Open();
      writable = writable && !file->ReadOnly;
      open[static_cast<size_t>(i)] = file.get();
      files[i] = std::move(file);
    }
    // On a medium that can only be read nothing can be rolled back; the table opens read-only as it stands.
    if (writable) recovered = TTableJournal::Recover(FJournalHost, open, ForceBufferFlush());
  } catch (...) {
    if (locked) locks->WriteUnlock(false);
    throw;
  }
  if (locked) locks->WriteUnlock(false);
  return recovered;
}

bool TDataTable::RollBackAbandonedUnit() {
  if (FJournal == nullptr || !FJournal->Attached() || FJournal->Active() || !FJournal->FoundOnDisk()) return false;
  // Only the write lock proves that the unit's writer is gone.
  const bool hadWrite = Locks != nullptr && (Locks->Flags & kWriteLockHeld) != 0;
  const bool hadRead = Locks != nullptr && (Locks->Flags & kReadLockHeld) != 0;
  const bool takeWrite = Locks != nullptr && !hadWrite;
  if (takeWrite) {
    if (hadRead) Locks->ReadUnlock();
    try {
      Locks->WriteLock(false);
    } catch (...) {
      if (hadRead) Locks->ReadLock();
      throw;
    }
  }
  auto giveBack = [&] {
    if (!takeWrite) return;
    Locks->WriteUnlock(false);
    if (hadRead) Locks->ReadLock();
  };
  bool recovered = false;
  try {
    recovered = FJournal->Recover(ForceBufferFlush());
    // What the cache holds may stem from the half-written unit.
    if (recovered) FreeBuffers(false, true, true);
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
  return recovered;
}

void TDataTable::UndoWriteUnit() {
  FUnitFailed = false;
  if (IsRemote() || FInTransaction || Locks == nullptr || (Locks->Flags & kWriteLockHeld) == 0) return;
  RollBackJournaledWrites();
}

void TDataTable::RollBackJournaledWrites() {
  if (FJournal != nullptr && FJournal->Active()) {
    try {
      FJournal->Rollback();
    } catch (const Exception&) {
      // The journal stays on disk, for the next locker or opener of the table to roll back.
      FJournal->Abandon();
    }
  }
  try {
    FreeBuffers(false, true, true);
  } catch (const Exception&) {
    // The caller's own error is the one to report; the next change check reads the headers again.
  }
}

TDataTable::TFlushUnit::TFlushUnit(TDataTable& Table, bool Durable)
    : FTable(Table), FExceptions(std::uncaught_exceptions()) {
  TTableJournal* journal = FTable.FJournal.get();
  if (journal == nullptr || !journal->Attached()) return;
  journal->SetSyncWrites(Durable || FTable.ForceBufferFlush());
  TBufferedFile* files[] = {FTable.DataFile.get(), FTable.IndexFile.get(), FTable.BlobFile.get()};
  for (TBufferedFile* file : files) {
    if (file->IsOpen()) file->SaveModifiedForJournal(kTableHeaderSize);
  }
  journal->WriteSaved();
}

TDataTable::TFlushUnit::~TFlushUnit() {
  if (std::uncaught_exceptions() <= FExceptions) return;
  if (FTable.Locks != nullptr && (FTable.Locks->Flags & kWriteLockHeld) != 0 && FTable.FWriteDepth > 0)
    FTable.FUnitFailed = true;
}

void TDataTable::TFlushUnit::Whole() {
  // Everything the unit changed is in the files.
  if (FTable.FJournal != nullptr && FTable.FJournal->Active()) FTable.FJournal->Commit();
}

void TDataTable::FinishWriteUnit() {
  if (FUnitFailed) {
    UndoWriteUnit();
    return;
  }
  if (FJournal != nullptr && FJournal->Active()) FJournal->Commit();
}
