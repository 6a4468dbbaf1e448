// TDataCursor: the read and write brackets of its operations, record, table and semaphore locks, writing the
// table's buffers and the table's size. The locks with their retries are the shared table's.
#include <cstring>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/remote_cursor.h"
#include "db/engine/data_session.h"

void TDataCursor::ResyncAfterChange(bool Changed) {
  // Changed may only mean that a callback filter asks for a re-read; the filters are evaluated again only
  // when the table itself changed.
  const bool tableChanged = HasTableChanged();
  if (!Changed && !tableChanged) return;
  UpdateChangeStamps();
  if (tableChanged) {
    RefreshBounds();
  } else {
    RecountBounds();
  }
  Resync();
}

// ---- Brackets ----

bool TDataCursor::HasActiveCallbackFilter() {
  for (const TFilter* f : Filters) {
    if (f->Active && f->IsCallback) return true;
  }
  return false;
}

void TDataCursor::BeginRead() {
  if (IsRemote() || Table == nullptr || LockingSwitchedOff()) return;
  const bool changed = Table->ReadLockAndCheck();
  // A callback filter may answer differently at any time, so its cursor re-reads on every operation.
  ResyncAfterChange(changed || HasActiveCallbackFilter());
}

void TDataCursor::EndRead() {
  if (IsRemote() || Table == nullptr || LockingSwitchedOff()) return;
  Table->ReadUnlock();
}

void TDataCursor::BeginWrite() {
  if (IsRemote() || Table == nullptr) return;
  // An exclusive open has no lock to take; its post holds the table's writes instead.
  if (Exclusive) Table->BeginHeldWrites();
  if (LockingSwitchedOff()) return;
  ResyncAfterChange(Table->WriteLockAndCheck());
}

void TDataCursor::EndWrite() {
  if (IsRemote() || Table == nullptr) return;
  if (Exclusive) Table->EndHeldWrites();
  if (LockingSwitchedOff()) return;
  Table->WriteUnlock();
}

bool TDataCursor::CheckTableChanged() {
  if (IsRemote() || Table == nullptr || LockingSwitchedOff()) return false;
  // Inside a read bracket the lock is held: only the counter is compared. Otherwise the lock taken here is
  // given back by the operation's EndRead.
  if (Table->ReadLockDepth() > 0) return Table->CheckForChanges();
  return Table->ReadLockAndCheck();
}

// ---- Record and table locks ----

void TDataCursor::LockRecord(Integer N, bool Appended) {
  if (Table == nullptr || LockingSwitchedOff()) return;
  if (IsRemote()) return Remote().LockRecord(N);
  if (N == 0) N = PhysicalRecordNo;
  ResyncAfterChange(Table->LockRecord(N, Appended));
}

void TDataCursor::UnlockRecord(Integer N, bool LocalOnly) {
  if (Table == nullptr || LockingSwitchedOff()) return;
  if (IsRemote()) {
    if (!LocalOnly) Remote().UnlockRecord(N);
  } else if (N == 0) {
    N = PhysicalRecordNo;
  }
  Table->UnlockRecord(N);
}

void TDataCursor::LockTable() {
  if (Table == nullptr || LockingSwitchedOff()) return;
  if (IsRemote()) return Remote().LockTable();
  ResyncAfterChange(Table->LockTable());
}

bool TDataCursor::TryLockTable() {
  if (Table == nullptr || LockingSwitchedOff() || IsRemote()) return false;
  bool changed = false;
  if (!Table->TryLockTable(changed)) return false;
  ResyncAfterChange(changed);
  return true;
}

void TDataCursor::UnlockTable() {
  if (Table == nullptr || LockingSwitchedOff()) return;
  if (IsRemote()) Remote().UnlockTable();
  Table->UnlockTable();
}

bool TDataCursor::LockSemaphore(Integer N) {
  if (Table == nullptr) return false;
  if (IsRemote()) return Remote().LockSemaphore(N);
  return Table->LockSemaphore(N);
}

bool TDataCursor::UnlockSemaphore(Integer N) {
  if (Table == nullptr) return false;
  if (IsRemote()) return Remote().UnlockSemaphore(N);
  return Table->UnlockSemaphore(N);
}

// ---- Buffers ----

void TDataCursor::FlushBuffers(bool Force, bool Trim, bool BlobsChanged, bool IndexChanged, bool DataChanged,
                               bool ForceOSFlush) {
  if (Table == nullptr) return;
  if (IsRemote()) return Remote().FlushBuffers(Force, Trim, BlobsChanged, IndexChanged, DataChanged);
  if (!Exclusive || Force)
    Table->FlushBuffers(Trim, DataChanged, ForceOSFlush, BlobsChanged, IndexChanged);
  else
    Table->TouchHeaders(DataChanged, IndexChanged, BlobsChanged);
  // The cursor's own change is not another session's.
  UpdateChangeStamps();
}

void TDataCursor::FlushOSBuffers() {
  if (Table == nullptr) return;
  if (IsRemote()) return Remote().FlushOSBuffers();
  Table->FlushOSBuffers();
}

void TDataCursor::ReloadTableHeaders(bool Trim, bool RereadHeaders, bool RereadDescriptors) {
  if (Table == nullptr || IsRemote()) return;
  Table->FreeBuffers(Trim, RereadHeaders, RereadDescriptors);
}

// ---- Table size ----

Int64 TDataCursor::GetTableSize() {
  if (!IsOpen || Table == nullptr) return 0;
  if (IsRemote()) return Remote().GetTableSize();
  return GetDataFileSize() + GetIndexFileSize() + GetBlobFileSize();
}

Int64 TDataCursor::GetDataFileSize() { return Table != nullptr ? Table->GetDataFileEnd() : 0; }

Int64 TDataCursor::GetIndexFileSize() { return Table != nullptr ? Table->GetIndexFileEnd() : 0; }

Int64 TDataCursor::GetBlobFileSize() { return Table != nullptr ? Table->GetBlobFileEnd() : 0; }

bool TDataCursor::IsInTransaction() { return Table != nullptr && Table->InTransaction(); }

void TDataCursor::SetRecordCount(Integer Value) { Table->SetRecordCount(Value); }

void TDataCursor::IncRecordCount() { Table->IncRecordCount(); }

void TDataCursor::DecRecordCount() { Table->DecRecordCount(); }
