// TDataCursor: the append of a row to a statement's own result table, which no other cursor sees.
#include <array>
#include <cstring>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/storage/data_file.h"
#include "db/storage/index_page.h"

bool TDataCursor::AppendsPrivately() {
  if (IsRemote() || Table == nullptr || !IsOpen) return false;
  if (!ResultCursor || !Temporary || !Exclusive || !NoTriggers || ReadOnly || ChangeMarking) return false;
  if (HasAutoInc || HasConstraints || GetBlobFieldCount() > 0 || IsInTransaction()) return false;
  if (!Filters.empty() || RangeActive || Table->UseCount != 1) return false;
  return Table->GetIndexDefinition(kTextIndexSlot).FieldCount() == 0;
}

void TDataCursor::AppendPrivateRecord(Byte* Buffer, bool ComputeHash) {
  if (!AppendsPrivately()) {
    AppendRecord(Buffer, false, false, true, true, ComputeHash);
    return;
  }
  CheckWritable();
  const Integer readDepth = Table->ReadLockDepth();
  const Byte savedIndex = ActiveIndex;
  Byte* work = RecordBuffers[rbOld]->Data();
  ClearRecordBuffer(work);
  std::memcpy(work, Buffer, RecordSize);
  SetRecordLink(work, 0);
  AssignRecordID(work, false);
  if (ComputeHash) {
    Byte digest[kRecordHashSize];
    ComputeRecordHash(work, digest);
    SetRecordHash(work, digest);
  }
  FSearchedPath.Slot = -1;
  BeginParkingIndex();
  TRecord* slot = nullptr;
  try {
    slot = NewRecord();
    if (slot == nullptr) RaiseCursorError(kIndexBuffersCorruptCode);
    const Integer allocated = slot->Number();
    slot->SetNextFreeNoModify(allocated);
    Byte* record = slot->Data();
    std::memset(record, 0, static_cast<size_t>(slot->DataSize()));
    std::memcpy(record, work, RecordSize);
    slot->SetModified(true);
    IncRecordCount();
    AssignRecordID(record, true);
    std::array<Byte, kMaxKeyLength> key;  // BuildKey fills the key size, all that the insert looks at
    for (Integer index = 0; index <= GetIndexCount(); ++index) {
      SelectIndex(index);
      BuildKey(record, key.data());
      // A result's keys mostly come in ascending order: its RecordIDs always, and the keys of its fields where
      // the rows come in their order (a range read in record order of a table filled in key order). Such a key
      // goes after the index's last, and the descent looks there first; a key that does not pays one
      // comparison a level.
      InsertKey(key.data(), allocated, nullptr, true);
    }
    // A cursor in record-number order keeps its live records' bits.
    UpdateFilterBitsAfterWrite(allocated, nullptr, record);
    ShowAppendedRecord(record, allocated, Buffer);
    ReleaseRecord(slot);
    slot = nullptr;
    FlushBuffers(false, false, false, true, true);
  } catch (...) {
    if (slot != nullptr) ReleaseRecord(slot);
    FSearchedPath.Slot = -1;
    SelectIndex(savedIndex);
    EndParkingIndex();
    GiveBackReadLocks(readDepth);
    throw;
  }
  SelectIndex(savedIndex);
  EndParkingIndex();
  // The position stays where it was, but the count and the record numbers follow the write.
  ComputeRangeBounds();
  GiveBackReadLocks(readDepth);
}
