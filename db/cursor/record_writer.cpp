// TRecordWriter: the local record write of a cursor (append, modify, delete). Each write is one unit under
// the table's write lock: duplicate checks before anything changes, then the record, the keys of every index,
// the text index, the BLOBs, the filter bits and the flush that makes the change visible to the other cursors.
#include "db/cursor/record_writer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr Byte kStatusChangeMarked = 3;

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

// The table's lock (or, inside a transaction, its kept lock) is held: no record lock is taken under it, and
// none is held (the table lock is refused while one is).
bool HoldsTableLock(const TDataTable* Table) { return Table != nullptr && (Table->TableLocked || Table->TableLockKept); }

}  // namespace

// One record write's frame: the write lock (or, inside a transaction, the change check), and on the way out
// the slot and record lock it took given back, the active index restored, the position refreshed when asked
// (the bounds of the count after every write), and the read-lock levels taken meanwhile released.
class TRecordWriter::TWriteUnit {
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
  TDataCursor::TKeyPlace Appended;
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

void TRecordWriter::RunTrigger(Integer Kind, Byte* Before, Byte* After, Integer RecordNo) {
  TDataCursor& c = FCursor;
  if (c.NoTriggers) return;
  DataEngine()->DoTrigger(Kind, c.GetSession(), c.Database, &c, RecordNo, Before, After);
}

void TRecordWriter::RunRecordWrite(Integer Kind, Integer RecordNo, Byte* Buffer,
                                   const std::function<void()>& Operation) {
  TDataCursor& c = FCursor;
  if (c.NoTriggers) {
    Operation();
    return;
  }
  DataEngine()->RunRecordOperation(Kind, c.GetSession(), c.Database, &c, RecordNo, Buffer, Operation);
}

void TRecordWriter::CheckUniqueKeys(const Byte* Record, const Byte* Old, std::uint64_t KeptInputs) {
  TDataCursor& c = FCursor;
  // BuildKey fills the key size, all that the search and the comparison look at.
  std::array<Byte, kMaxKeyLength> key, oldKey;
  for (Integer slot = 0; slot <= c.GetIndexCount(); ++slot) {
    if (!c.IsIndexUnique(slot)) continue;
    // A key the write leaves as it was is not looked for.
    if (Old != nullptr && ((slot < 64 && (KeptInputs >> slot & 1) != 0) || c.SameKeyInputs(slot, Record, Old))) {
      continue;
    }
    c.SelectIndex(slot);
    c.BuildKey(Record, key.data());
    if (Old != nullptr) {
      c.BuildKey(Old, oldKey.data());
      if (std::memcmp(key.data(), oldKey.data(), c.KeySize) == 0) continue;
    }
    // An append's insert follows the path of this search: the key is looked for once.
    if (Old == nullptr ? c.KeyExistsForAppend(key.data()) : c.KeyExists(key.data())) c.RaiseDuplicateKey();
  }
}

bool TRecordWriter::HasTextIndex() const {
  return FCursor.Table->GetIndexDefinition(kTextIndexSlot).FieldCount() != 0;
}

void TRecordWriter::AddTextWords(const Byte* Record) {
  TDataCursor& c = FCursor;
  if (!HasTextIndex()) return;
  std::vector<Byte> numbered(Record, Record + c.RecordSize);
  TDataCursor::SetRecordLink(numbered.data(), TDataCursor::GetRecordLink(c.RecordBuffers[rbEdit]->Data()));
  c.AddRecordTextWords(numbered.data());
}

void TRecordWriter::ReleaseEditBlobs() {
  TDataCursor& c = FCursor;
  if (c.RecordBuffers[rbEdit] != nullptr && !c.OpenBlobs.empty()) c.ReleaseRecordBlobs(c.RecordBuffers[rbEdit]->Data());
}

// ---- Append ----

void TRecordWriter::Append(Byte* Buffer, bool Reposition, bool KeepRecordNumber, bool KeepAutoIncValues,
                           bool SkipDuplicateCheck, bool ComputeHash) {
  FCursor.CheckWritable();
  // Handed on by reference: the call-back holds no copy of the lambda, so no block is allocated for it.
  const auto once = [&] {
    AppendOnce(Buffer, Reposition, KeepRecordNumber, KeepAutoIncValues, SkipDuplicateCheck, ComputeHash);
  };
  try {
    RunRecordWrite(kInsertError, -1, Buffer, std::cref(once));
  } catch (...) {
    FCursor.ClearRecordBuffer(FCursor.RecordBuffers[rbEdit]->Data());
    throw;
  }
}

void TRecordWriter::AppendOnce(Byte* Buffer, bool Reposition, bool KeepRecordNumber, bool KeepAutoIncValues,
                               bool SkipDuplicateCheck, bool ComputeHash) {
  TDataCursor& c = FCursor;
  Byte* edit = c.RecordBuffers[rbEdit]->Data();
  Byte* work = c.RecordBuffers[rbOld]->Data();
  c.ClearRecordBuffer(edit);
  RunTrigger(kBeforeInsert, edit, Buffer, -1);
  TWriteUnit unit(c, Reposition, false);
  unit.Run([&] {
    const Integer number = c.GetFreeRecordNumber();
    TDataCursor::SetRecordLink(edit, number);
    c.LockRecord(number, true);
    unit.LockedNo = number;

    c.ClearRecordBuffer(work);
    std::memcpy(work, Buffer, c.RecordSize);
    if (!KeepRecordNumber) TDataCursor::SetRecordLink(work, 0);
    if (c.HasAutoInc && !KeepAutoIncValues) c.AssignAutoIncValues(work, false);
    if (c.HasConstraints) c.ValidateRecord(work);
    c.AssignRecordID(work, false);
    if (ComputeHash) {
      Byte digest[kHashSize];
      c.ComputeRecordHash(work, digest);
      TDataCursor::SetRecordHash(work, digest);
    }
    if (!SkipDuplicateCheck) CheckUniqueKeys(work, nullptr);

    // Nothing has changed so far; from here on the record and its keys are written.
    unit.Slot = c.NewRecord();
    if (unit.Slot == nullptr) c.RaiseCursorError(kIndexBuffersCorruptCode);
    const Integer allocated = unit.Slot->Number();
    unit.Slot->SetNextFreeNoModify(allocated);
    Byte* record = unit.Slot->Data();
    // The appended record takes the BLOB chains its slot holds on disk; its open BLOBs will be written there.
    if (c.GetBlobFieldCount() > 0) c.TakeSlotBlobReferences(record, work);
    std::memset(record, 0, static_cast<size_t>(unit.Slot->DataSize()));
    std::memcpy(record, work, c.RecordSize);
    if (c.ChangeMarking) TDataCursor::SetRecordFlags(record, kStatusChangeMarked);
    unit.Slot->SetModified(true);
    c.IncRecordCount();
    if (c.HasAutoInc) c.AssignAutoIncValues(record, true);
    c.AssignRecordID(record, true);

    std::array<Byte, kMaxKeyLength> key;  // BuildKey fills the key size, all that the insert looks at
    for (Integer index = 0; index <= c.GetIndexCount(); ++index) {
      c.SelectIndex(index);
      c.BuildKey(record, key.data());
      const bool active = index == unit.SavedIndex() && Reposition;
      c.InsertKey(key.data(), allocated, active ? &unit.Appended : nullptr);
      if (active) unit.AppendedNo = allocated;
    }
    AddTextWords(record);
    const bool blobsWritten = c.WriteRecordBlobs(record);
    c.UpdateFilterBitsAfterWrite(allocated, nullptr, record);

    c.ShowAppendedRecord(record, allocated, Buffer);
    unit.Written(blobsWritten, true);
  });
  RunTrigger(kAfterInsert, edit, c.RecordBuffers[rbCurrent]->Data(), c.PhysicalRecordNo);
  c.ClearRecordBuffer(edit);
}

// ---- Modify ----

void TRecordWriter::Modify(Byte* Buffer, bool ReleaseLock, bool SkipDuplicateCheck, bool Reposition) {
  FCursor.CheckWritable();
  // Two words of capture fit in the operation's own room: no allocation for each record written.
  const struct {
    Byte* Buffer;
    bool ReleaseLock, SkipDuplicateCheck, Reposition;
  } call{Buffer, ReleaseLock, SkipDuplicateCheck, Reposition};
  RunRecordWrite(kUpdateError, FCursor.PhysicalRecordNo, Buffer, [this, &call] {
    ModifyOnce(call.Buffer, call.ReleaseLock, call.SkipDuplicateCheck, call.Reposition);
  });
}

void TRecordWriter::ModifyOnce(Byte* Buffer, bool ReleaseLock, bool SkipDuplicateCheck, bool Reposition) {
  TDataCursor& c = FCursor;
  Byte* edit = c.RecordBuffers[rbEdit]->Data();
  Byte* work = c.RecordBuffers[rbOld]->Data();
  Byte* current = c.RecordBuffers[rbCurrent]->Data();
  RunTrigger(kBeforeUpdate, edit, Buffer, c.PhysicalRecordNo);
  TWriteUnit unit(c, Reposition, false);
  const bool pessimistic = c.UsesPessimisticLocks();
  std::vector<Byte>& oldImage = FOldImage;
  try {
    unit.Run([&] {
      // Without a current record the write would land on whatever slot the cursor last stood on.
      if (c.AtCrack()) c.RaiseCursorError(ROVADA_NOCURRREC);
      const Integer number = c.PhysicalRecordNo;
      if (!pessimistic && !c.Exclusive) {
        if (!SameHash(edit, current) || TDataCursor::GetRecordFlags(current) == kRecordStatusFree) {
          c.RaiseCursorError(ROVADA_KEYORRECDELETED);
        }
        c.LockRecord(number);
        unit.LockedNo = number;
      }

      std::memcpy(work, Buffer, c.RecordSize);  // every byte of the record: nothing to clear first
      TDataCursor::SetRecordLink(work, number);
      if (c.HasConstraints) c.ValidateRecord(work);
      if (!c.KeepRecordIdentity) TDataCursor::SetRecordID(work, TDataCursor::GetRecordID(current));
      if (!c.ChangeMarking) {
        Byte digest[kHashSize];
        c.ComputeRecordHash(work, digest);
        TDataCursor::SetRecordHash(work, digest);
      }
      // The indexes whose key inputs the write leaves as they were, looked for once for the uniqueness check
      // and the keys' move (the slot gets work's bytes, which keep the inputs of each key).
      std::uint64_t keptInputs = 0;
      const Integer indexCount = c.GetIndexCount();
      for (Integer index = 0; index <= indexCount && index < 64; ++index) {
        if (c.SameKeyInputs(index, work, current)) keptInputs |= std::uint64_t{1} << index;
      }
      // Every index keeping its key inputs: the check would pass over each of them.
      const bool allKept = indexCount < 63 && keptInputs == (std::uint64_t{1} << (indexCount + 1)) - 1;
      if (!SkipDuplicateCheck && !allKept) CheckUniqueKeys(work, current, keptInputs);

      if (!c.GetRecord(number, false, kReadNoDirection, unit.Slot) || unit.Slot == nullptr) {
        unit.Slot = nullptr;
        c.RaiseCursorError(kIndexBuffersCorruptCode);
      }
      Byte* record = unit.Slot->Data();
      oldImage.assign(current, current + c.RecordSize);
      std::memcpy(record, work, c.RecordSize);
      if (c.ChangeMarking) TDataCursor::SetRecordFlags(record, kStatusChangeMarked);
      unit.Slot->SetModified(true);
      c.AssignRecordID(record, true);

      bool keysMoved = false;
      // BuildKey clears the key's bytes before it writes them.
      FNewKey.resize(static_cast<size_t>(kMaxKeyLength));
      FOldKey.resize(static_cast<size_t>(kMaxKeyLength));
      for (Integer index = 0; index <= indexCount; ++index) {
        // An index none of whose key fields the write changed keeps its key: nothing to build or compare.
        if (index < 64 ? (keptInputs >> index & 1) != 0 : c.SameKeyInputs(index, record, oldImage.data())) continue;
        c.SelectIndex(index);
        c.BuildKey(record, FNewKey.data());
        c.BuildKey(oldImage.data(), FOldKey.data());
        if (std::memcmp(FNewKey.data(), FOldKey.data(), c.KeySize) == 0) continue;
        c.ReplaceKey(FOldKey.data(), FNewKey.data(), number);
        keysMoved = true;
      }
      // The text-index entries of the changed words move.
      if (HasTextIndex() && c.UpdateRecordTextWords(record, oldImage.data())) keysMoved = true;
      const bool blobsWritten = c.WriteRecordBlobs(record);
      c.UpdateFilterBitsAfterWrite(number, oldImage.data(), record);

      std::memcpy(current, record, c.RecordSize);
      TDataCursor::SetRecordLink(current, number);
      std::memcpy(work, current, c.RecordSize);
      unit.Written(blobsWritten, keysMoved);
      if (ReleaseLock && pessimistic && !HoldsTableLock(c.Table)) c.ReleaseHeldRecordLock(number);
    });
    // The edit record's BLOBs stay open through the after-update trigger, which reads the old values there.
    RunTrigger(kAfterUpdate, edit, work, TDataCursor::GetRecordLink(work));
  } catch (...) {
    ReleaseEditBlobs();
    throw;
  }
  ReleaseEditBlobs();
  c.ClearRecordBuffer(edit);
}

// ---- Delete ----

void TRecordWriter::Delete(Byte* Buffer, bool Reposition) {
  FCursor.CheckWritable();
  try {
    RunRecordWrite(kDeleteError, FCursor.PhysicalRecordNo, Buffer, [&] { DeleteOnce(Buffer, Reposition); });
  } catch (...) {
    ReleaseEditBlobs();
    FCursor.ClearRecordBuffer(FCursor.RecordBuffers[rbEdit]->Data());
    throw;
  }
}

void TRecordWriter::DeleteOnce(Byte* Buffer, bool Reposition) {
  TDataCursor& c = FCursor;
  Byte* edit = c.RecordBuffers[rbEdit]->Data();
  Byte* work = c.RecordBuffers[rbOld]->Data();
  Byte* current = c.RecordBuffers[rbCurrent]->Data();
  std::memcpy(edit, current, c.RecordSize);
  RunTrigger(kBeforeDelete, edit, current, c.PhysicalRecordNo);
  TWriteUnit unit(c, Reposition, true);
  Integer number = 0;
  unit.Run([&] {
    // Any crack means no current record (its buffer is cleared there); checked first so that the caller's
    // buffer is cleared and no slot is touched.
    if (c.AtCrack()) {
      std::memset(Buffer, 0, c.RecordSize);
      c.RaiseCursorError(ROVADA_NOCURRREC);
    }
    number = c.PhysicalRecordNo;
    c.LockRecord(number);
    unit.LockedNo = number;
    if (!c.Exclusive && (!SameHash(Buffer, current) || TDataCursor::GetRecordFlags(current) == kRecordStatusFree)) {
      c.RaiseCursorError(ROVADA_KEYORRECDELETED);
    }

    if (!c.GetRecord(number, false, kReadNoDirection, unit.Slot) || unit.Slot == nullptr) {
      unit.Slot = nullptr;
      c.RaiseCursorError(kIndexBuffersCorruptCode);
    }
    Byte* record = unit.Slot->Data();
    std::memcpy(record, current, c.RecordSize);
    // Emptying the BLOBs reads their chains, which fails on a damaged BLOB: it runs before any key or count
    // changes, so that such a delete leaves the record whole, in every index. The slot gets its record back.
    if (c.GetBlobFieldCount() > 0) {
      try {
        c.ClearRecordBlobs(record);
      } catch (...) {
        c.FreeAllBlobs(false, true);
        std::memcpy(record, current, c.RecordSize);
        throw;
      }
    }
    std::array<Byte, kMaxKeyLength> key{};
    for (Integer index = 0; index <= c.GetIndexCount(); ++index) {
      c.SelectIndex(index);
      c.BuildKey(record, key.data());
      c.DeleteKey(key.data());
    }
    c.DecRecordCount();
    if (HasTextIndex()) c.RemoveRecordTextWords(record);
    const bool blobsWritten = c.WriteRecordBlobs(record);
    c.UpdateFilterBitsAfterWrite(number, record, nullptr);
    c.FreeRecord(unit.Slot);
    unit.Slot->SetModified(true);

    std::memcpy(current, record, c.RecordSize);
    TDataCursor::SetRecordLink(current, number);
    unit.Written(blobsWritten, true);
  });
  c.ClearRecordBuffer(work);
  TDataCursor::SetRecordLink(work, number);
  RunTrigger(kAfterDelete, edit, work, number);
  ReleaseEditBlobs();
  c.ClearRecordBuffer(edit);
}
