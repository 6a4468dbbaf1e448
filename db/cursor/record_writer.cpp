// TDataCursor: reading the current record and writing whole records (append, modify, delete, cancel). Each
// write is one unit under the table's write lock: duplicate checks before anything changes, then the record,
// the keys of every index and the flush that makes the change visible to the other cursors.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr Word kRequestGetCurrentRecord = 230;
constexpr Word kRequestCloneCurrentRecord = 240;
constexpr Word kRequestAppendRecord = 270;
constexpr Word kRequestModifyRecord = 280;
constexpr Word kRequestDeleteRecord = 290;
constexpr Word kRequestCancelRecord = 300;

constexpr Byte kStatusChangeMarked = 3;
constexpr Byte kAutoIncFieldSubType = 29;

// Trigger kinds.
constexpr Integer kBeforeInsert = 0;
constexpr Integer kAfterInsert = 1;
constexpr Integer kBeforeUpdate = 2;
constexpr Integer kAfterUpdate = 3;
constexpr Integer kBeforeDelete = 4;
constexpr Integer kAfterDelete = 5;

// Record-error kinds.
constexpr Integer kInsertError = 0;
constexpr Integer kUpdateError = 1;
constexpr Integer kDeleteError = 3;

constexpr Integer kHashOffset = 9;
constexpr Integer kHashSize = 16;

bool SameHash(const Byte* A, const Byte* B) { return std::memcmp(A + kHashOffset, B + kHashOffset, kHashSize) == 0; }

// Hooks of the record road for the BLOB buffers, the text index and the filter bits.
// The appended record takes the BLOB chains its slot holds on disk; its open BLOBs will be written there.
void CopyBlobReferencesHook(TDataCursor& C, const Byte* Slot, Byte* Record) {
  if (C.GetBlobFieldCount() > 0) C.TakeSlotBlobReferences(Slot, Record);
}
// Stamps and writes the modified BLOBs of Record, writes the first blocks back and frees the auto-released
// BLOBs; returns whether any BLOB was written.
bool WriteRecordBlobsHook(TDataCursor& C, Byte* Record) { return C.WriteRecordBlobs(Record); }
// Truncates every BLOB of a deleted record.
void ClearRecordBlobsHook(TDataCursor& C, Byte* Record) { C.ClearRecordBlobs(Record); }
// Releases the BLOB buffers kept for the edit record.
void ReleaseEditBlobsHook(TDataCursor& C) {
  if (C.RecordBuffers[rbEdit] != nullptr && !C.OpenBlobs.empty()) C.ReleaseRecordBlobs(C.RecordBuffers[rbEdit]->Data());
}
// Copies a non-NULL BLOB field of Source into a new BLOB of Target.
void CloneBlobFieldHook(TDataCursor& C, Integer FieldNo, const Byte* Source, Byte* Target) {
  C.CloneBlobField(FieldNo, Source, Target);
}
// Sends the pending BLOB contents of Buffer with a remote append or modify.
void WritePendingBlobsHook(TDataCursor& C, const Byte* Buffer) { C.WritePendingBlobs(Buffer); }
// Takes in the BLOBs of a remote copy as the cursor's own.
void ReadClonedBlobsHook(TDataCursor& C, Byte* Buffer) { C.ReadClonedBlobs(Buffer); }
// Adds the words of a new record to the text index. The new slot's number is the edit buffer's link here;
// the record itself receives it only after the write.
void AddRecordTextWordsHook(TDataCursor& Cursor, const Byte* Record) {
  if (Cursor.Table->GetIndexDefinition(kTextIndexSlot).FieldCount() == 0) return;
  std::vector<Byte> numbered(Record, Record + Cursor.RecordSize);
  TDataCursor::SetRecordLink(numbered.data(), TDataCursor::GetRecordLink(Cursor.RecordBuffers[rbEdit]->Data()));
  Cursor.AddRecordTextWords(numbered.data());
}
// Moves the text-index entries of the changed words; returns whether any moved.
bool UpdateRecordTextWordsHook(TDataCursor& Cursor, const Byte* Old, const Byte* New) {
  if (Cursor.Table->GetIndexDefinition(kTextIndexSlot).FieldCount() == 0) return false;
  return Cursor.UpdateRecordTextWords(New, Old);
}
// Removes the words of a deleted record from the text index.
void RemoveRecordTextWordsHook(TDataCursor& Cursor, const Byte* Record) {
  if (Cursor.Table->GetIndexDefinition(kTextIndexSlot).FieldCount() == 0) return;
  Cursor.RemoveRecordTextWords(Record);
}
// Sets or clears the record's bit in the results of the active filters (New null: the record is gone).
void UpdateFilterBitsHook(TDataCursor& Cursor, Integer RecordNo, const Byte* Old, const Byte* New) {
  Cursor.UpdateFilterBitsAfterWrite(RecordNo, Old, New);
}
// The table's lock (or, inside a transaction, its kept lock) is held: no record lock is taken under it, and
// none is held (the table lock is refused while one is).
bool HoldsTableLock(const TDataTable* Table) { return Table != nullptr && (Table->TableLocked || Table->TableLockKept); }

}  // namespace

// The read bracket of a record read (counted: a read inside another read takes no second lock level).
// The read bracket of a record read: the table read lock with the change check of BeginRead, ended by the
// destructor. Outside StrictChangeDetection the data header's update counter is looked at first, and the lock
// and the check are taken only when another session moved it (or a callback filter asks for them): a read of
// a table nobody changed costs one small read and no lock.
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

// One record write's frame: the write lock (or, inside a transaction, the change check), and on the way out
// the slot and record lock it took given back, the active index restored, the position refreshed when asked
// (the bounds of the count after every write), and the read-lock levels taken meanwhile released.
class TDataCursor::TWriteUnit {
 public:
  TWriteUnit(TDataCursor& Cursor, bool Reposition, bool AfterDelete)
      : FCursor(Cursor),
        FReposition(Reposition),
        FAfterDelete(AfterDelete),
        FReadDepth(Cursor.Table->ReadLockDepth()),
        InTransaction(Cursor.IsInTransaction()) {
    if (InTransaction) {
      FCursor.CheckForChanges();
    } else {
      FCursor.BeginWrite();
    }
    FSavedIndex = FCursor.ActiveIndex;
    // A path an earlier write's search kept leads nowhere now.
    FCursor.FSearchedPath.Slot = -1;
    FCursor.BeginParkingIndex();
  }
  ~TWriteUnit() { FCursor.EndParkingIndex(); }
  TWriteUnit(const TWriteUnit&) = delete;
  TWriteUnit& operator=(const TWriteUnit&) = delete;

  // Runs the write's Body; the unit is finished whether Body returns or throws. A unit that throws is undone
  // first (outside a transaction), so that neither the files nor the cache keep half of it.
  template <class TBody>
  void Run(TBody&& Body) {
    try {
      Body();
    } catch (...) {
      if (!InTransaction) FCursor.Table->UndoWriteUnit();
      // The undo may have read the definitions again: the index the write began on is loaded anew.
      FCursor.DropParkedIndex();
      Finish();
      throw;
    }
    Finish();
  }

  // The record slot is written: it is given back and the table's buffers are flushed.
  void Written(bool BlobsWritten, bool KeysMoved) {
    FCursor.ReleaseRecord(Slot);
    Slot = nullptr;
    FCursor.FlushBuffers(false, false, BlobsWritten, KeysMoved, true);
    FWritten = true;
  }

  // The index that was active when the write began, which the cursor returns to.
  Byte SavedIndex() const { return FSavedIndex; }
  // Where an append put record AppendedNo's key in that index, for the repositioning.
  TKeyPlace Appended;
  Integer AppendedNo = 0;

  void Finish() {
    FCursor.FSearchedPath.Slot = -1;
    if (Slot != nullptr) FCursor.ReleaseRecord(Slot);
    Slot = nullptr;
    if (LockedNo != 0) FCursor.UnlockRecord(LockedNo);
    FCursor.SelectIndex(FSavedIndex);
    if (FReposition) {
      if (FAfterDelete) {
        FCursor.RefreshBoundsAfterDelete();
      } else {
        FCursor.RefreshBoundsAfterWrite();
      }
      // An append that went through knows where its key went: no search for it.
      if (!FWritten || AppendedNo == 0 || !FCursor.ResyncOnAppended(Appended, AppendedNo)) FCursor.Resync();
    } else {
      // The position stays where it was, but the count and the record numbers follow the write.
      FCursor.ComputeRangeBounds();
    }
    if (!InTransaction) FCursor.EndWrite();
    FCursor.GiveBackReadLocks(FReadDepth);
  }

  TRecord* Slot = nullptr;
  Integer LockedNo = 0;

 private:
  TDataCursor& FCursor;
  bool FReposition;
  bool FAfterDelete;
  Integer FReadDepth;
  Byte FSavedIndex = 0;
  bool FWritten = false;

 public:
  const bool InTransaction;
};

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

void TDataCursor::RunTrigger(Integer Kind, Byte* Before, Byte* After, Integer RecordNo) {
  if (NoTriggers) return;
  DataEngine()->DoTrigger(Kind, GetSession(), Database, this, RecordNo, Before, After);
}

void TDataCursor::RunRecordWrite(Integer Kind, Integer RecordNo, Byte* Buffer,
                                 const std::function<void()>& Operation) {
  if (NoTriggers) {
    Operation();
    return;
  }
  DataEngine()->RunRecordOperation(Kind, GetSession(), Database, this, RecordNo, Buffer, Operation);
}

void TDataCursor::CheckUniqueKeys(const Byte* Record, const Byte* Old, std::uint64_t KeptInputs) {
  // BuildKey fills the key size, all that the search and the comparison look at.
  std::array<Byte, kMaxKeyLength> key, oldKey;
  for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
    if (!IsIndexUnique(slot)) continue;
    // A key the write leaves as it was is not looked for.
    if (Old != nullptr && ((slot < 64 && (KeptInputs >> slot & 1) != 0) || SameKeyInputs(slot, Record, Old))) continue;
    SelectIndex(slot);
    BuildKey(Record, key.data());
    if (Old != nullptr) {
      BuildKey(Old, oldKey.data());
      if (std::memcmp(key.data(), oldKey.data(), KeySize) == 0) continue;
    }
    // An append's insert follows the path of this search: the key is looked for once.
    if (Old == nullptr ? KeyExistsForAppend(key.data()) : KeyExists(key.data())) RaiseDuplicateKey();
  }
}

// ---- Reading ----

Word TDataCursor::GetCurrentRecord(Byte* Buffer, bool Lock) {
  if (IsRemote()) {
    Word result = ROVADA_NONE;
    RemoteRequest(
        kRequestGetCurrentRecord,
        [&] {
          WriteRequestPosition();
          WriteRequestItem(Buffer, RecordSize);
          WriteRequestBool(Lock);
        },
        [&] {
          result = ReadReplyWord();
          ReadPosition();
          ReadReplyItem(Buffer, RecordSize);
        });
    // The server holds the lock; the local note lets a later release find it.
    if (result == ROVADA_NONE && Lock && UsesPessimisticLocks()) LockRecord(PhysicalRecordNo);
    return result;
  }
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
  if (IsRemote()) {
    Word result = ROVADA_NONE;
    RemoteRequest(
        kRequestCloneCurrentRecord,
        [&] {
          WriteRequestPosition();
        },
        [&] {
          result = ReadReplyWord();
          ReadPosition();
          if (Buffer == nullptr) return;
          ReadReplyItem(Buffer, RecordSize);
          ReadClonedBlobsHook(*this, Buffer);
        });
    return result;
  }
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
      CloneBlobFieldHook(*this, n, current, Buffer);
    } else if (field->DataType == ftInteger && field->SubType == kAutoIncFieldSubType) {
      continue;  // the copy gets a value of its own when it is written
    } else {
      PutField(n, Buffer, false, false, value.data());
    }
  }
  return ROVADA_NONE;
}

// ---- Append ----

void TDataCursor::AppendRecord(Byte* Buffer, bool Reposition, bool KeepRecordNumber, bool KeepAutoIncValues,
                               bool SkipDuplicateCheck, bool ComputeHash) {
  if (IsRemote()) {
    RemoteRequest(
        kRequestAppendRecord,
        [&] {
          WriteRequestPosition();
          WriteRequestItem(Buffer, RecordSize);
          WriteRequestBool(Reposition);
          WritePendingBlobsHook(*this, Buffer);
        },
        [&] { ReadPosition(); });
    return;
  }
  CheckWritable();
  // Handed on by reference: the call-back holds no copy of the lambda, so no block is allocated for it.
  const auto once = [&] {
    AppendRecordOnce(Buffer, Reposition, KeepRecordNumber, KeepAutoIncValues, SkipDuplicateCheck, ComputeHash);
  };
  try {
    RunRecordWrite(kInsertError, -1, Buffer, std::cref(once));
  } catch (...) {
    ClearRecordBuffer(RecordBuffers[rbEdit]->Data());
    throw;
  }
}

void TDataCursor::AppendRecordOnce(Byte* Buffer, bool Reposition, bool KeepRecordNumber, bool KeepAutoIncValues,
                                   bool SkipDuplicateCheck, bool ComputeHash) {
  Byte* edit = RecordBuffers[rbEdit]->Data();
  Byte* work = RecordBuffers[rbOld]->Data();
  ClearRecordBuffer(edit);
  RunTrigger(kBeforeInsert, edit, Buffer, -1);
  TWriteUnit unit(*this, Reposition, false);
  unit.Run([&] {
    const Integer number = GetFreeRecordNumber();
    SetRecordLink(edit, number);
    LockRecord(number, true);
    unit.LockedNo = number;

    ClearRecordBuffer(work);
    std::memcpy(work, Buffer, RecordSize);
    if (!KeepRecordNumber) SetRecordLink(work, 0);
    if (HasAutoInc && !KeepAutoIncValues) AssignAutoIncValues(work, false);
    if (HasConstraints) ValidateRecord(work);
    AssignRecordID(work, false);
    if (ComputeHash) {
      Byte digest[kHashSize];
      ComputeRecordHash(work, digest);
      SetRecordHash(work, digest);
    }
    if (!SkipDuplicateCheck) CheckUniqueKeys(work, nullptr);

    // Nothing has changed so far; from here on the record and its keys are written.
    unit.Slot = NewRecord();
    if (unit.Slot == nullptr) RaiseCursorError(kIndexBuffersCorruptCode);
    const Integer allocated = unit.Slot->Number();
    unit.Slot->SetNextFreeNoModify(allocated);
    Byte* record = unit.Slot->Data();
    CopyBlobReferencesHook(*this, record, work);
    std::memset(record, 0, static_cast<size_t>(unit.Slot->DataSize()));
    std::memcpy(record, work, RecordSize);
    if (ChangeMarking) SetRecordFlags(record, kStatusChangeMarked);
    unit.Slot->SetModified(true);
    IncRecordCount();
    if (HasAutoInc) AssignAutoIncValues(record, true);
    AssignRecordID(record, true);

    std::array<Byte, kMaxKeyLength> key;  // BuildKey fills the key size, all that the insert looks at
    for (Integer index = 0; index <= GetIndexCount(); ++index) {
      SelectIndex(index);
      BuildKey(record, key.data());
      const bool active = index == unit.SavedIndex() && Reposition;
      InsertKey(key.data(), allocated, active ? &unit.Appended : nullptr);
      if (active) unit.AppendedNo = allocated;
    }
    AddRecordTextWordsHook(*this, record);
    const bool blobsWritten = WriteRecordBlobsHook(*this, record);
    UpdateFilterBitsHook(*this, allocated, nullptr, record);

    ShowAppendedRecord(record, allocated, Buffer);
    unit.Written(blobsWritten, true);
  });
  RunTrigger(kAfterInsert, edit, RecordBuffers[rbCurrent]->Data(), PhysicalRecordNo);
  ClearRecordBuffer(edit);
}

// ---- Modify ----

void TDataCursor::ModifyRecord(Byte* Buffer, bool ReleaseLock, bool SkipDuplicateCheck, bool Reposition) {
  if (IsRemote()) {
    // The reply moves the cursor (a reposition, a filter the record left): the lock noted here is the one of
    // the record that was edited.
    const Integer edited = PhysicalRecordNo;
    RemoteRequest(
        kRequestModifyRecord,
        [&] {
          WriteRequestPosition();
          WriteRequestItem(Buffer, RecordSize);
          WriteRequestBool(ReleaseLock);
          WriteRequestBool(Reposition);
          WritePendingBlobsHook(*this, Buffer);
        },
        [&] { ReadPosition(); });
    if (ReleaseLock && UsesPessimisticLocks() && Table != nullptr) UnlockRecord(edited, true);
    return;
  }
  CheckWritable();
  // Two words of capture fit in the operation's own room: no allocation for each record written.
  const struct {
    Byte* Buffer;
    bool ReleaseLock, SkipDuplicateCheck, Reposition;
  } call{Buffer, ReleaseLock, SkipDuplicateCheck, Reposition};
  RunRecordWrite(kUpdateError, PhysicalRecordNo, Buffer, [this, &call] {
    ModifyRecordOnce(call.Buffer, call.ReleaseLock, call.SkipDuplicateCheck, call.Reposition);
  });
}

void TDataCursor::ModifyRecordOnce(Byte* Buffer, bool ReleaseLock, bool SkipDuplicateCheck, bool Reposition) {
  Byte* edit = RecordBuffers[rbEdit]->Data();
  Byte* work = RecordBuffers[rbOld]->Data();
  Byte* current = RecordBuffers[rbCurrent]->Data();
  RunTrigger(kBeforeUpdate, edit, Buffer, PhysicalRecordNo);
  TWriteUnit unit(*this, Reposition, false);
  const bool pessimistic = UsesPessimisticLocks();
  std::vector<Byte>& oldImage = FModifyOldImage;
  try {
    unit.Run([&] {
      // Without a current record the write would land on whatever slot the cursor last stood on.
      if (AtCrack()) RaiseCursorError(ROVADA_NOCURRREC);
      const Integer number = PhysicalRecordNo;
      if (!pessimistic && !Exclusive) {
        if (!SameHash(edit, current) || GetRecordFlags(current) == kRecordStatusFree) {
          RaiseCursorError(ROVADA_KEYORRECDELETED);
        }
        LockRecord(number);
        unit.LockedNo = number;
      }

      std::memcpy(work, Buffer, RecordSize);  // every byte of the record: nothing to clear first
      SetRecordLink(work, number);
      if (HasConstraints) ValidateRecord(work);
      if (!KeepRecordIdentity) SetRecordID(work, GetRecordID(current));
      if (!ChangeMarking) {
        Byte digest[kHashSize];
        ComputeRecordHash(work, digest);
        SetRecordHash(work, digest);
      }
      // The indexes whose key inputs the write leaves as they were, looked for once for the uniqueness check
      // and the keys' move (the slot gets work's bytes, which keep the inputs of each key).
      std::uint64_t keptInputs = 0;
      const Integer indexCount = GetIndexCount();
      for (Integer index = 0; index <= indexCount && index < 64; ++index) {
        if (SameKeyInputs(index, work, current)) keptInputs |= std::uint64_t{1} << index;
      }
      // Every index keeping its key inputs: the check would pass over each of them.
      const bool allKept = indexCount < 63 && keptInputs == (std::uint64_t{1} << (indexCount + 1)) - 1;
      if (!SkipDuplicateCheck && !allKept) CheckUniqueKeys(work, current, keptInputs);

      if (!GetRecord(number, false, kReadNoDirection, unit.Slot) || unit.Slot == nullptr) {
        unit.Slot = nullptr;
        RaiseCursorError(kIndexBuffersCorruptCode);
      }
      Byte* record = unit.Slot->Data();
      oldImage.assign(current, current + RecordSize);
      std::memcpy(record, work, RecordSize);
      if (ChangeMarking) SetRecordFlags(record, kStatusChangeMarked);
      unit.Slot->SetModified(true);
      AssignRecordID(record, true);

      bool keysMoved = false;
      // BuildKey clears the key's bytes before it writes them.
      std::vector<Byte>& newKey = FModifyNewKey;
      std::vector<Byte>& oldKey = FModifyOldKey;
      newKey.resize(static_cast<size_t>(kMaxKeyLength));
      oldKey.resize(static_cast<size_t>(kMaxKeyLength));
      for (Integer index = 0; index <= indexCount; ++index) {
        // An index none of whose key fields the write changed keeps its key: nothing to build or compare.
        if (index < 64 ? (keptInputs >> index & 1) != 0 : SameKeyInputs(index, record, oldImage.data())) continue;
        SelectIndex(index);
        BuildKey(record, newKey.data());
        BuildKey(oldImage.data(), oldKey.data());
        if (std::memcmp(newKey.data(), oldKey.data(), KeySize) == 0) continue;
        ReplaceKey(oldKey.data(), newKey.data(), number);
        keysMoved = true;
      }
      if (UpdateRecordTextWordsHook(*this, oldImage.data(), record)) keysMoved = true;
      const bool blobsWritten = WriteRecordBlobsHook(*this, record);
      UpdateFilterBitsHook(*this, number, oldImage.data(), record);

      std::memcpy(current, record, RecordSize);
      SetRecordLink(current, number);
      std::memcpy(work, current, RecordSize);
      unit.Written(blobsWritten, keysMoved);
      if (ReleaseLock && pessimistic && !HoldsTableLock(Table)) ReleaseHeldRecordLock(number);
    });
    // The edit record's BLOBs stay open through the after-update trigger, which reads the old values there.
    RunTrigger(kAfterUpdate, edit, work, GetRecordLink(work));
  } catch (...) {
    ReleaseEditBlobsHook(*this);
    throw;
  }
  ReleaseEditBlobsHook(*this);
  ClearRecordBuffer(edit);
}

// ---- Delete ----

void TDataCursor::DeleteRecord(Byte* Buffer, bool Reposition) {
  if (IsRemote()) {
    RemoteRequest(
        kRequestDeleteRecord,
        [&] {
          WriteRequestPosition();
          WriteRequestItem(Buffer, RecordSize);
          WriteRequestBool(Reposition);
        },
        [&] { ReadPosition(); });
    return;
  }
  CheckWritable();
  try {
    RunRecordWrite(kDeleteError, PhysicalRecordNo, Buffer, [&] { DeleteRecordOnce(Buffer, Reposition); });
  } catch (...) {
    ReleaseEditBlobsHook(*this);
    ClearRecordBuffer(RecordBuffers[rbEdit]->Data());
    throw;
  }
}

void TDataCursor::DeleteRecordOnce(Byte* Buffer, bool Reposition) {
  Byte* edit = RecordBuffers[rbEdit]->Data();
  Byte* work = RecordBuffers[rbOld]->Data();
  Byte* current = RecordBuffers[rbCurrent]->Data();
  std::memcpy(edit, current, RecordSize);
  RunTrigger(kBeforeDelete, edit, current, PhysicalRecordNo);
  TWriteUnit unit(*this, Reposition, true);
  Integer number = 0;
  unit.Run([&] {
    // Any crack means no current record (its buffer is cleared there); checked first so that the caller's
    // buffer is cleared and no slot is touched.
    if (AtCrack()) {
      std::memset(Buffer, 0, RecordSize);
      RaiseCursorError(ROVADA_NOCURRREC);
    }
    number = PhysicalRecordNo;
    LockRecord(number);
    unit.LockedNo = number;
    if (!Exclusive && (!SameHash(Buffer, current) || GetRecordFlags(current) == kRecordStatusFree)) {
      RaiseCursorError(ROVADA_KEYORRECDELETED);
    }

    if (!GetRecord(number, false, kReadNoDirection, unit.Slot) || unit.Slot == nullptr) {
      unit.Slot = nullptr;
      RaiseCursorError(kIndexBuffersCorruptCode);
    }
    Byte* record = unit.Slot->Data();
    std::memcpy(record, current, RecordSize);
    // Emptying the BLOBs reads their chains, which fails on a damaged BLOB: it runs before any key or count
    // changes, so that such a delete leaves the record whole, in every index. The slot gets its record back.
    if (GetBlobFieldCount() > 0) {
      try {
        ClearRecordBlobsHook(*this, record);
      } catch (...) {
        FreeAllBlobs(false, true);
        std::memcpy(record, current, RecordSize);
        throw;
      }
    }
    std::array<Byte, kMaxKeyLength> key{};
    for (Integer index = 0; index <= GetIndexCount(); ++index) {
      SelectIndex(index);
      BuildKey(record, key.data());
      DeleteKey(key.data());
    }
    DecRecordCount();
    RemoveRecordTextWordsHook(*this, record);
    const bool blobsWritten = WriteRecordBlobsHook(*this, record);
    UpdateFilterBitsHook(*this, number, record, nullptr);
    FreeRecord(unit.Slot);
    unit.Slot->SetModified(true);

    std::memcpy(current, record, RecordSize);
    SetRecordLink(current, number);
    unit.Written(blobsWritten, true);
  });
  ClearRecordBuffer(work);
  SetRecordLink(work, number);
  RunTrigger(kAfterDelete, edit, work, number);
  ReleaseEditBlobsHook(*this);
  ClearRecordBuffer(edit);
}

// ---- Cancel ----

void TDataCursor::CancelRecord() {
  if (IsRemote()) {
    RemoteRequest(kRequestCancelRecord);
    if (UsesPessimisticLocks() && Table != nullptr) UnlockRecord(PhysicalRecordNo, true);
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
