// TDataCursor: reading the current record, and the face of the record writes (append, modify, delete,
// cancel). A remote cursor sends each operation to its server; a local one reads under the read bracket and
// hands each write to its record writer (record_writer.h).
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/record_writer.h"
#include "db/cursor/remote_cursor.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr Byte kAutoIncFieldSubType = 29;

constexpr Integer kHashOffset = 9;
constexpr Integer kHashSize = 16;

bool SameHash(const Byte* A, const Byte* B) { return std::memcmp(A + kHashOffset, B + kHashOffset, kHashSize) == 0; }

// The table's lock (or, inside a transaction, its kept lock) is held: no record lock is taken under it, and
// none is held (the table lock is refused while one is).
bool HoldsTableLock(const TDataTable* Table) { return Table != nullptr && (Table->TableLocked || Table->TableLockKept); }

}  // namespace

// The read bracket of a record read: the table read lock with the change check of BeginRead, ended by the
// destructor (counted: a read inside another read takes no second lock level). Outside StrictChangeDetection
// the data header's update counter is looked at first, and the lock and the check are taken only when another
// session moved it (or a callback filter asks for them): a read of a table nobody changed costs one small read
// and no lock.
class TDataCursor::TReadBracket {
 public:
  explicit TReadBracket(TDataCursor& C) : FCursor(C) {
    if (FCursor.ReadNeedsLockedCheck()) {
      FCursor.BeginRead();
      FLocked = true;
    } else {
      FDepth = FCursor.Table->ReadLockDepth();
      FCursor.CheckForChanges();
    }
  }
  ~TReadBracket() {
    if (FLocked) {
      FCursor.EndRead();
    } else {
      // A read from disk meanwhile took a level of the read lock for its change check; it ends here.
      FCursor.GiveBackReadLocks(FDepth);
    }
  }
  TReadBracket(const TReadBracket&) = delete;
  TReadBracket& operator=(const TReadBracket&) = delete;

 private:
  TDataCursor& FCursor;
  bool FLocked = false;
  Integer FDepth = 0;
};

bool TDataCursor::ReadNeedsLockedCheck() {
  if (IsRemote() || Table == nullptr || LockingSwitchedOff()) return true;  // BeginRead does nothing then
  const TDataSession* session = GetSession();
  if (session != nullptr && session->StrictChangeDetection()) return true;
  // Inside a transaction that keeps other writers out the counter on disk can only be the table's own.
  return HasActiveCallbackFilter() || (!Table->WritersKeptOut() && Table->DataCounterMovedOnDisk());
}

void TDataCursor::ReleaseHeldRecordLock(Integer N) {
  // Releasing a lock that is not held is an error of the table; an edit that never locked has none.
  if (Table != nullptr && N > 0 && (Table->IsRecordLocked(N) || Table->IsRecordLockKept(N))) UnlockRecord(N);
}

void TDataCursor::GiveBackReadLocks(Integer Depth) {
  // Pages and records read from disk during a write take a read-lock level of their own (the change check
  // of the buffered files); the write gives it back, or the next write could not lock the table.
  for (Integer level = Table->ReadLockDepth(); level > Depth; --level) EndRead();
}

bool TDataCursor::UsesPessimisticLocks() const {
  const TDataSession* session = GetSession();
  return session == nullptr || session->LockProtocol() == lpPessimistic;
}

TRecordWriter& TDataCursor::RecordWriter() {
  if (FRecordWriter == nullptr) FRecordWriter = std::make_unique<TRecordWriter>(*this);
  return *FRecordWriter;
}

// ---- Reading ----

Word TDataCursor::GetCurrentRecord(Byte* Buffer, bool Lock) {
  if (IsRemote()) return Remote().GetCurrentRecord(Buffer, Lock);
  TReadBracket read(*this);
  const Byte* current = RecordBuffers[rbCurrent]->Data();
  // At a crack there is no record to edit, so no lock is taken that nothing would release.
  if (Lock && !AtCrack()) {
    std::memcpy(RecordBuffers[rbEdit]->Data(), current, RecordSize);
    // Under the table's lock a record lock is none (the table lock keeps every other holder out of each
    // record), and its change look would repeat the read bracket's of a moment ago: the call is left out.
    const bool pessimistic = !HoldsTableLock(Table) && UsesPessimisticLocks();
    if (pessimistic) LockRecord(GetRecordLink(RecordBuffers[rbEdit]->Data()));
    if (!Exclusive && (!SameHash(Buffer, current) || GetRecordFlags(current) == kRecordStatusFree)) {
      if (pessimistic) UnlockRecord(GetRecordLink(RecordBuffers[rbEdit]->Data()));
      // The edit did not begin: nothing is left for a cancel to release.
      ClearRecordBuffer(RecordBuffers[rbEdit]->Data());
      RaiseCursorError(ROVADA_KEYORRECDELETED);
    }
  }
  if (BeginCrack || EndCrack) {
    std::memset(Buffer, 0, RecordSize);
    // An empty view has no record at all, whichever crack the cursor stands on.
    if ((BeginCrack && EndCrack) || GetRecordCount() == 0) return ROVADA_NOCURRREC;
    return BeginCrack ? ROVADA_BOF : ROVADA_EOF;
  }
  std::memcpy(Buffer, current, RecordSize);
  return ROVADA_NONE;
}

Word TDataCursor::CloneCurrentRecord(Byte* Buffer) {
  if (IsRemote()) return Remote().CloneCurrentRecord(Buffer);
  TReadBracket read(*this);
  LoadCurrentRecord(kReadNoDirection);
  SettleOnVisibleRecord(kReadNoDirection);
  if (BeginCrack && EndCrack) return ROVADA_NOCURRREC;
  if (Buffer == nullptr) return ROVADA_NONE;
  const Byte* current = RecordBuffers[rbCurrent]->Data();
  ClearRecordBuffer(Buffer);
  std::vector<Byte> value;
  for (Integer n = 1; n <= FieldCount; ++n) {
    const TCursorField* field = GetFieldDefinition(n);
    if (field->NoSpace) continue;  // computed: not a stored value
    value.assign(static_cast<size_t>(field->PhysicalSize) + 8, 0);
    bool isNull = true;
    GetField(n, current, isNull, value.data());
    if (isNull) continue;
    if (field->DataType == ftBlob) {
      CloneBlobField(n, current, Buffer);
    } else if (field->DataType == ftInteger && field->SubType == kAutoIncFieldSubType) {
      continue;  // the copy gets a value of its own when it is written
    } else {
      PutField(n, Buffer, false, false, value.data());
    }
  }
  return ROVADA_NONE;
}

// ---- Writing ----

void TDataCursor::AppendRecord(Byte* Buffer, bool Reposition, bool KeepRecordNumber, bool KeepAutoIncValues,
                               bool SkipDuplicateCheck, bool ComputeHash) {
  if (IsRemote()) return Remote().AppendRecord(Buffer, Reposition);
  RecordWriter().Append(Buffer, Reposition, KeepRecordNumber, KeepAutoIncValues, SkipDuplicateCheck, ComputeHash);
}

void TDataCursor::ModifyRecord(Byte* Buffer, bool ReleaseLock, bool SkipDuplicateCheck, bool Reposition) {
  if (IsRemote()) return Remote().ModifyRecord(Buffer, ReleaseLock, Reposition);
  RecordWriter().Modify(Buffer, ReleaseLock, SkipDuplicateCheck, Reposition);
}

void TDataCursor::DeleteRecord(Byte* Buffer, bool Reposition) {
  if (IsRemote()) return Remote().DeleteRecord(Buffer, Reposition);
  RecordWriter().Delete(Buffer, Reposition);
}

void TDataCursor::CancelRecord() {
  if (IsRemote()) {
    Remote().CancelRecord();
  } else if (UsesPessimisticLocks()) {
    ReleaseHeldRecordLock(PhysicalRecordNo);
  }
  // A remote cursor keeps no edit record of its own: the server's is cleared by the request.
  if (RecordBuffers[rbEdit] != nullptr) ClearRecordBuffer(RecordBuffers[rbEdit]->Data());
}

void TDataCursor::ShowAppendedRecord(const Byte* Record, Integer RecordNo, Byte* Buffer) {
  Byte* current = RecordBuffers[rbCurrent]->Data();
  std::memcpy(current, Record, RecordSize);
  SetRecordLink(current, RecordNo);
  PhysicalRecordNo = RecordNo;
  BeginCrack = EndCrack = false;
  SetRecordLink(Buffer, RecordNo);
}
