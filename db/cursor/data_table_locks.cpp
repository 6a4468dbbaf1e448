// TDataTable: change detection, the table's read and write brackets in the lock file, record, table and
// semaphore locks with their retries, and the table's part of a database transaction.
#include <algorithm>
#include <limits>

#include "db/cursor/data_table.h"
#include "db/engine/engine_errors.h"
#include "db/storage/engine_error.h"
#include "db/storage/lock_file.h"
#include "db/storage/storage_engine.h"

namespace {

// The write lock without the transaction byte; true when this call took it (false: it was held already).
// The locks a transaction's appends take ahead of them: a first run, doubled by every run after it up to the
// largest.
constexpr Integer kFirstLocksAhead = 64;
constexpr Integer kMostLocksAhead = 4096;

bool TakeWriteLock(TDataTableLocks& Locks) {
  const bool held = (Locks.Flags & kWriteLockHeld) != 0;
  Locks.WriteLock(false);
  return !held;
}

}  // namespace

// ---- Change detection ----

bool TDataTable::CheckForChanges() {
  if (IsRemote() || !DataFile->IsOpen()) return false;
  if (!DataFile->ReadHeaderChanged()) return false;
  DataFile->FreeBuffers();
  if (IndexFile->IsOpen()) {
    IndexFile->ReadHeader();
    IndexFile->FreeBuffers();
  }
  if (HasBlobFields() && BlobFile->IsOpen()) {
    BlobFile->ReadHeader();
    BlobFile->FreeBuffers();
  }
  return true;
}

bool TDataTable::WritersKeptOut() const {
  return FInTransaction && Locks != nullptr && (Locks->Flags & kTransLockHeld) != 0;
}

bool TDataTable::HoldsLockAgainstWriters() const {
  return Locks != nullptr && (Locks->Flags & (kReadLockHeld | kWriteLockHeld | kTransLockHeld)) != 0;
}

bool TDataTable::DataCounterMovedOnDisk() {
  if (IsRemote() || !DataFile->IsOpen()) return false;
  // No one else writes the table while it is open exclusively or while this session holds its write or its
  // transaction lock (taken with a look at the counter): the counter on disk is the one last read.
  if (Exclusive || (Locks != nullptr && (Locks->Flags & (kWriteLockHeld | kTransLockHeld)) != 0)) return false;
  return DataFile->ReadUpdateCounterOnDisk() != DataFile->GetUpdateCounter();
}

// ---- Read and write brackets ----

bool TDataTable::ReadLockAndCheck() {
  ++FReadDepth;
  if (Locks == nullptr || TableLocked || (Locks->Flags & kReadLockHeld) != 0) return false;
  bool recovered = false;
  try {
    if (!Locks->ReadLock()) return false;
    recovered = RollBackAbandonedUnit();
  } catch (...) {
    --FReadDepth;
    throw;
  }
  return CheckForChanges() || recovered;
}

void TDataTable::ReadUnlock() {
  if (FReadDepth > 0) --FReadDepth;
  if (FReadDepth > 0) return;
  if (Locks != nullptr) Locks->ReadUnlock();
}

Integer TDataTable::SuspendReadLock() {
  const Integer depth = FReadDepth;
  FReadDepth = 0;
  if (Locks != nullptr) Locks->ReadUnlock();
  return depth;
}

bool TDataTable::ResumeReadLock(Integer Depth) {
  const bool changed = ReadLockAndCheck();
  FReadDepth = std::max(Depth, 1);
  return changed;
}

bool TDataTable::WriteLockAndCheck() {
  ++FWriteDepth;
  if (Locks == nullptr || TableLocked || (Locks->Flags & kWriteLockHeld) != 0) return false;
  try {
    FWriteTookTransByte = Locks->WriteLock(!FInTransaction);
  } catch (...) {
    --FWriteDepth;
    throw;
  }
  FUnitFailed = false;
  bool recovered = false;
  try {
    recovered = RollBackAbandonedUnit();
  } catch (...) {
    FWriteDepth = 1;
    WriteUnlock();
    throw;
  }
  return CheckForChanges() || recovered;
}

void TDataTable::WriteUnlock() {
  if (FWriteDepth > 0) --FWriteDepth;
  if (FWriteDepth > 0) return;
  if (Locks == nullptr || (Locks->Flags & kWriteLockHeld) == 0) return;
  const bool withTransByte = FWriteTookTransByte;
  try {
    FinishWriteUnit();
  } catch (...) {
    FWriteTookTransByte = false;
    Locks->WriteUnlock(withTransByte);
    throw;
  }
  FWriteTookTransByte = false;
  Locks->WriteUnlock(withTransByte);
}

// ---- Record locks ----

bool TDataTable::IsRecordLocked(Integer N) const {
  return N >= 1 && N <= LockedRecords->Count() && LockedRecords->GetBit(N);
}

bool TDataTable::IsRecordLockKept(Integer N) const {
  return N >= 1 && N <= KeptRecordLocks->Count() && KeptRecordLocks->GetBit(N);
}

bool TDataTable::LockRecord(Integer N, bool Appended) {
  if (TableLocked || TableLockKept) return false;
  if (N <= 0 || IsRecordLocked(N)) RaiseTableError(ROVADA_RECLOCKFAILED);
  bool changed = false;
  if (!IsRecordLockKept(N) && !IsRemote()) {
    // The read lock is taken before the record lock, and given back entirely while waiting for it, so the
    // holder of the record can write meanwhile.
    const Integer callerDepth = FReadDepth;
    if (!StrictChangeDetection() && FReadDepth == 0) changed = ReadLockAndCheck();
    Integer tries = 0;
    while (!LockRecordInFile(N, Appended)) {
      const Integer depth = SuspendReadLock();
      if (++tries > LockRetryCount()) {
        // Only the caller's own bracket gets its lock back; a lock this call took goes with its failure.
        if (callerDepth > 0) ResumeReadLock(callerDepth);
        RaiseTableError(ROVADA_RECLOCKFAILED);
      }
      LockWait(LockWaitTime());
      changed = ResumeReadLock(depth) || changed;
    }
  }
  // The bitmaps grow by half again at least, not record by record as a transaction's appends lock them.
  for (TRecordsBitmap* bitmap : {LockedRecords.get(), KeptRecordLocks.get()}) {
    if (N > bitmap->Count()) {
      const Int64 grown = std::min<Int64>(bitmap->Count() * Int64{3} / 2, std::numeric_limits<Integer>::max());
      bitmap->SetCount(std::max(N, static_cast<Integer>(grown)));
    }
  }
  LockedRecords->SetBit(N);
  KeptRecordLocks->ClearBit(N);
  return changed;
}

bool TDataTable::LockRecordInFile(Integer N, bool Appended) {
  if (N >= FAheadFirst && N <= FAheadLast) {
    // Numbers passed over below it have no use any more.
    if (N > FAheadFirst) DataFile->UnlockRecords(FAheadFirst, N - 1);
    FAheadFirst = N + 1;
    return true;
  }
  if (Appended && WritersKeptOut() && N == GetDataBufferCount() + 1) {
    ReleaseLocksAhead();
    FAheadStep = std::min(std::max(FAheadStep * 2, kFirstLocksAhead), kMostLocksAhead);
    const Integer last =
        static_cast<Integer>(std::min<Int64>(Int64{N} + FAheadStep, StorageEngine().Limits().MaxRecordCount));
    if (last > N && DataFile->LockRecords(N, last)) {
      FAheadFirst = N + 1;
      FAheadLast = last;
      return true;
    }
  }
  return DataFile->LockRecord(N);
}

void TDataTable::ReleaseLocksAhead() {
  // A file closed meanwhile holds none of them any more.
  if (FAheadFirst <= FAheadLast && DataFile->IsOpen()) DataFile->UnlockRecords(FAheadFirst, FAheadLast);
  FAheadFirst = 0;
  FAheadLast = -1;
}

void TDataTable::UnlockRecord(Integer N) {
  if (TableLocked || TableLockKept) return;
  if (N != 0 && (IsRecordLocked(N) || IsRecordLockKept(N))) {
    if (FInTransaction) {
      KeptRecordLocks->SetBit(N);
      LockedRecords->ClearBit(N);
      return;
    }
    if (IsRemote() || DataFile->UnlockRecord(N)) {
      LockedRecords->ClearBit(N);
      KeptRecordLocks->ClearBit(N);
      return;
    }
  }
  RaiseTableError(ROVADA_UNLOCKFAILED);
}

void TDataTable::UnlockAllRecords(bool KeptSet) {
  TRecordsBitmap& set = KeptSet ? *KeptRecordLocks : *LockedRecords;
  // Outside a transaction each run of consecutive records (a transaction's appends) is given back in one
  // call; a run the file refuses is gone through record by record, so that the failing record raises.
  const bool byRuns = !FInTransaction && !IsRemote() && !TableLocked && !TableLockKept;
  Integer n = 0;
  while (set.FindNext(n)) {
    Integer last = n;
    if (byRuns) {
      while (last < set.Count() && set.GetBit(last + 1)) ++last;
    }
    if (last > n && DataFile->UnlockRecords(n, last)) {
      for (Integer k = n; k <= last; ++k) {
        LockedRecords->ClearBit(k);
        if (k <= KeptRecordLocks->Count()) KeptRecordLocks->ClearBit(k);
      }
      n = last;
      continue;
    }
    UnlockRecord(n);
  }
  if (KeptSet ? TableLockKept : TableLocked) UnlockTable();
}

// ---- Table lock ----

bool TDataTable::HoldsDirectoryLock() const {
  return Locks != nullptr && (Locks->Flags & (kReadLockHeld | kWriteLockHeld | kTransLockHeld)) != 0;
}

bool TDataTable::LockTable() {
  if (TableLocked || LockedRecords->CountSet() > 0 || KeptRecordLocks->CountSet() > 0)
    RaiseTableError(ROVADA_LOCKED);
  bool changed = false;
  if (!TableLockKept && !IsRemote()) {
    Integer tries = 0;
    while (!DataFile->LockTable()) {
      if (++tries > LockRetryCount()) RaiseTableError(ROVADA_LOCKED);
      LockWait(LockWaitTime());
    }
    if (!HoldsDirectoryLock()) {
      const bool recovered = RollBackAbandonedUnit();
      changed = CheckForChanges() || recovered;
    }
  }
  TableLocked = true;
  return changed;
}

bool TDataTable::TryLockTable(bool& Changed) {
  Changed = false;
  if (IsRemote() || TableLocked || TableLockKept || LockedRecords->CountSet() > 0 || KeptRecordLocks->CountSet() > 0)
    return false;
  if (!DataFile->LockTable()) return false;
  if (!HoldsDirectoryLock()) {
    const bool recovered = RollBackAbandonedUnit();
    Changed = CheckForChanges() || recovered;
  }
  TableLocked = true;
  return true;
}

void TDataTable::UnlockTable() {
  if (TableLocked || TableLockKept) {
    if (FInTransaction) {
      TableLockKept = true;
      TableLocked = false;
      return;
    }
    if (IsRemote() || DataFile->UnlockTable()) {
      TableLocked = false;
      TableLockKept = false;
      return;
    }
  }
  RaiseTableError(ROVADA_UNLOCKFAILED);
}

// ---- Semaphores ----

bool TDataTable::LockSemaphore(Integer N) {
  if (N <= 0 || N > Semaphores->Count()) return false;
  if (!IsRemote()) {
    Integer tries = 0;
    while (!DataFile->LockSemaphore(N)) {
      if (++tries > LockRetryCount()) return false;
      LockWait(LockWaitTime());
    }
  }
  Semaphores->SetBit(N);
  return true;
}

bool TDataTable::UnlockSemaphore(Integer N) {
  if (N <= 0 || N > Semaphores->Count()) return false;
  if (!IsRemote() && !DataFile->UnlockSemaphore(N)) return false;
  Semaphores->ClearBit(N);
  return true;
}

void TDataTable::UnlockAllSemaphores() {
  Integer n = 0;
  while (Semaphores->FindNext(n)) UnlockSemaphore(n);
}

// ---- Transactions ----

bool TDataTable::TransactionRestricted() const { return Database != nullptr && Database->TransactionRestricted(); }

void TDataTable::StartTransaction() {
  if (ReadOnly || FInTransaction) return;
  if (!IsRemote()) {
    TBufferedFile* files[] = {DataFile.get(), IndexFile.get(), BlobFile.get()};
    for (TBufferedFile* file : files) {
      if (file != nullptr) file->SetTransactionHeldSize(FTransactionHeldSize);
    }
    if (Exclusive) FlushBuffers();
    if (Locks != nullptr) {
      if (TransactionRestricted()) {
        // The transaction starts only once its lock is held; a failing lock raises and starts nothing.
        if (Locks->TransLock()) {
          RollBackAbandonedUnit();
          CheckForChanges();
        }
      } else {
        Locks->Flags |= kTransLockHeld;
        RollBackAbandonedUnit();
        CheckForChanges();
      }
    }
  }
  FInTransaction = true;
}

void TDataTable::RollbackTransaction() {
  if (ReadOnly || !FInTransaction) return;
  FInTransaction = false;
  if (!IsRemote()) {
    // Whatever of the transaction reached the files is put back first.
    if (FJournal != nullptr && FJournal->Active()) FJournal->Rollback();
    FreeBuffers(true, true);
  }
  ReleaseLocksAhead();
  FAheadStep = 0;
  UnlockAllRecords(true);
  if (!IsRemote() && TransactionRestricted() && Locks != nullptr) Locks->TransUnlock();
}

void TDataTable::CommitTransaction(bool ForceOSFlush, bool End) {
  if (ReadOnly || !FInTransaction) return;
  if (!IsRemote()) {
    // A failing lock or flush leaves the transaction open, the table as before the commit.
    const bool restricted = TransactionRestricted() && Locks != nullptr;
    const bool took = restricted && TakeWriteLock(*Locks);
    try {
      // An ending commit writes with trim; either reaches the disk when asked.
      FlushCommit(End, ForceOSFlush);
    } catch (...) {
      if (took) {
        try {
          Locks->WriteUnlock(false);
        } catch (const Exception&) {
          // The commit's own failure is the one to report.
        }
      }
      throw;
    }
    if (took) Locks->WriteUnlock(false);
    if (End && restricted) Locks->TransUnlock();
  }
  if (End) FInTransaction = false;
  ReleaseLocksAhead();
  FAheadStep = 0;
  UnlockAllRecords(true);
}

void TDataTable::FlushCommit(bool Trim, bool ForceOSFlush) {
  const bool unitBefore = FJournal != nullptr && FJournal->Active();
  const bool definitions = DataFile->DefinitionsModified() || IndexFile->DescriptorsModified();
  FInTransaction = false;
  try {
    FlushBuffers(Trim, false, ForceOSFlush);
  } catch (...) {
    FInTransaction = true;
    UndoFailedCommit(unitBefore || definitions);
    throw;
  }
  FInTransaction = true;
}

void TDataTable::UndoFailedCommit(bool BeyondFlush) {
  if (FJournal == nullptr || !FJournal->Attached()) return;  // a table without a journal keeps what got written
  // The files go back as before the commit while its write lock is still held, so that no other session ever
  // reads them half-written.
  bool undone = true;
  if (FJournal->Active()) {
    try {
      FJournal->Rollback();
    } catch (const Exception&) {
      // The journal stays on disk, for the next locker of the table to roll back.
      FJournal->Abandon();
      undone = false;
    }
  }
  if (undone && !BeyondFlush) {
    // The transaction goes on as before the commit: what the commit was to write is modified again.
    TBufferedFile* files[] = {DataFile.get(), IndexFile.get(), HasBlobFields() ? BlobFile.get() : nullptr};
    for (TBufferedFile* file : files) {
      if (file != nullptr && file->IsOpen()) file->ModifySavedAgain();
    }
    HeaderModified = true;
    return;
  }
  // The files are not as the cache expects them (the journal went further back than this commit, or could not
  // be rolled back): the transaction cannot go on, and is rolled back here.
  try {
    RollbackTransaction();
  } catch (const Exception&) {
    // The next change check of the table reads it again.
  }
}
