// TDataCursor: records read and written in blocks, as the database server runs them for a remote client
// (several records with their bookmarks per request, a set of shown records refreshed, one record written with
// its BLOB contents), and the client side of those requests. Built from single-record navigation and writes.
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/remote_cursor.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/buffered_file.h"
#include "platform/rtl/exceptions.h"

namespace {

// Where ReadRecordBlockFrom starts.
constexpr Integer kFromNext = 0;
constexpr Integer kFromPrior = 1;
constexpr Integer kFromFirst = 2;
constexpr Integer kFromLast = 3;

// Status put in byte 0 of a returned record, over the byte stored there. kBlockGone covers two
// cases: the record was not found under its bookmark, or DeleteRecordBlock has just deleted it.
constexpr Byte kBlockDone = 0;
constexpr Byte kBlockGone = 1;
constexpr Byte kBlockFailed = 2;
// Size of a BLOB's entry in a field block: one flag byte, four bytes of length and four of a
// TFieldBlockBlob handle, 1 + 4 + 4 = 9. The contents stay outside the block.
constexpr Integer kBlobEntrySize = 9;

// One read of the cursor around a whole block operation.
class TBlockRead {
 public:
  // Ending the read in the destructor covers early returns and exceptions alike. Copying is
  // deleted because a copy would end the same read a second time.
  explicit TBlockRead(TDataCursor& Cursor) : FCursor(Cursor) { FCursor.BeginRead(); }
  ~TBlockRead() { FCursor.EndRead(); }
  TBlockRead(const TBlockRead&) = delete;
  TBlockRead& operator=(const TBlockRead&) = delete;

 private:
  TDataCursor& FCursor;
};

// Overwrites the first five bytes of the record: the status in byte 0, the error code in bytes 1
// to 4 in the machine's byte order. Clear wipes the rest too, so a gone record hands back no old
// field values; a failed one keeps them.
void SetStatus(Byte* Record, Integer RecordSize, Byte Status, Integer Code, bool Clear) {
  if (Clear) std::memset(Record, 0, static_cast<size_t>(RecordSize));
  Record[0] = Status;
  std::memcpy(Record + 1, &Code, 4);
}

// Works from inside a catch block only, where std::current_exception() has an exception to give.
Integer CurrentErrorCode() { return TEngineErrors::GetErrorCode(std::current_exception()); }

// Copies byte by byte because block entries are packed: a handle at offset 5 of its entry need not
// be aligned for a direct read.
template <class T>
T Load(const Byte* At) {
  T v;
  std::memcpy(&v, At, sizeof(T));
  return v;
}

}  // namespace

// ---- Filling ----

Word TDataCursor::FillBlockForward(Integer& Count, Byte* Records, Byte* Bookmarks) {
  // Count comes in as the room in both arrays and goes out as the number of records filled, so the
  // room is saved before it is reset.
  const Integer wanted = Count;
  const Integer keySize = GetKeySize();
  Count = 0;
  for (Integer slot = 0; slot < wanted; ++slot) {
    // The step comes before the load, so a cursor standing on a record gets a block that starts
    // with the one after it. From the beginning crack the first record is the next one; on the end
    // crack no step is made.
    if (BeginCrack) {
      MoveToFirst();
    } else if (!EndCrack) {
      MoveBy(1);
    }
    LoadCurrentRecord(kReadForward);
    SettleOnVisibleRecord(kReadForward);
    Byte* record = Records + static_cast<size_t>(slot) * RecordSize;
    Byte* bookmark = Bookmarks + static_cast<size_t>(slot) * keySize;
    // Tested after settling, since that may run off the end as well. With room for 5 and 3 records
    // left, slots 0 to 2 are filled, slot 3 is zeroed, slot 4 stays untouched, and Count is 3. A
    // block that fills exactly returns ROVADA_NONE even if it took the last record.
    if (EndCrack) {
      std::memset(record, 0, RecordSize);
      std::memset(bookmark, 0, static_cast<size_t>(keySize));
      return ROVADA_EOF;
    }
    std::memcpy(record, RecordBuffers[rbCurrent]->Data(), RecordSize);
    GetBookmark(bookmark);
    ++Count;
  }
  return ROVADA_NONE;
}

Word TDataCursor::FillBlockBackward(Integer& Count, Byte* Records, Byte* Bookmarks) {
  const Integer wanted = Count;
  const Integer keySize = GetKeySize();
  Word result = ROVADA_NONE;
  Integer filled = 0;
  // Fills from the last slot down, so that records met in descending order end up ascending in the
  // arrays.
  for (Integer slot = wanted - 1; slot >= 0; --slot) {
    if (EndCrack) {
      MoveToLast();
    } else if (!BeginCrack) {
      MoveBy(-1);
    }
    LoadCurrentRecord(kReadBackward);
    SettleOnVisibleRecord(kReadBackward);
    Byte* record = Records + static_cast<size_t>(slot) * RecordSize;
    Byte* bookmark = Bookmarks + static_cast<size_t>(slot) * keySize;
    if (BeginCrack) {
      std::memset(record, 0, RecordSize);
      std::memset(bookmark, 0, static_cast<size_t>(keySize));
      result = ROVADA_BOF;
      break;
    }
    std::memcpy(record, RecordBuffers[rbCurrent]->Data(), RecordSize);
    GetBookmark(bookmark);
    ++filled;
  }
  // A short block sits at the end of the arrays and must move to their start, where the caller
  // expects it. With room for 10 and 3 found, slots 7 to 9 go to 0 to 2. With 7 found, 3 to 9 go
  // to 0 to 6; source and target overlap, hence memmove.
  if (filled < wanted && filled > 0) {
    const size_t from = static_cast<size_t>(wanted - filled);
    std::memmove(Records, Records + from * RecordSize, static_cast<size_t>(filled) * RecordSize);
    std::memmove(Bookmarks, Bookmarks + from * keySize, static_cast<size_t>(filled) * keySize);
  }
  Count = filled;
  return result;
}

// ---- Reads ----

Word TDataCursor::ReadRecordBlockFrom(Integer From, Integer& Count, Byte* Records, Byte* Bookmarks) {
  TBlockRead read(*this);
  // From the first record the block fills forward from the beginning crack, from the last backward from the
  // end crack.
  if (From == kFromFirst) {
    MoveToFirst();
    MoveBy(-1);
  } else if (From == kFromLast) {
    MoveToLast();
    MoveBy(1);
  }
  const bool forward = From == kFromFirst || From == kFromNext;
  return forward ? FillBlockForward(Count, Records, Bookmarks) : FillBlockBackward(Count, Records, Bookmarks);
}

Word TDataCursor::ReadFirstRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks) {
  if (IsRemote()) return Remote().ReadFirstRecordBlock(Count, Records, Bookmarks);
  return ReadRecordBlockFrom(kFromFirst, Count, Records, Bookmarks);
}

Word TDataCursor::ReadNextRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks) {
  if (IsRemote()) return Remote().ReadNextRecordBlock(Count, Records, Bookmarks);
  return ReadRecordBlockFrom(kFromNext, Count, Records, Bookmarks);
}

Word TDataCursor::ReadPriorRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks) {
  if (IsRemote()) return Remote().ReadPriorRecordBlock(Count, Records, Bookmarks);
  return ReadRecordBlockFrom(kFromPrior, Count, Records, Bookmarks);
}

Word TDataCursor::ReadLastRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks) {
  if (IsRemote()) return Remote().ReadLastRecordBlock(Count, Records, Bookmarks);
  return ReadRecordBlockFrom(kFromLast, Count, Records, Bookmarks);
}

// Bookmarks stands before Records here, unlike in the other block reads. Both are Byte*, so the
// compiler accepts swapped arguments.
Word TDataCursor::ReadAbsoluteRecordBlock(Integer RecordNo, Integer& Count, Byte* Bookmarks, Byte* Records) {
  if (IsRemote()) return Remote().ReadAbsoluteRecordBlock(RecordNo, Count, Bookmarks, Records);
  TBlockRead read(*this);
  // The cursor goes onto record RecordNo and one record back, so that the block starts with it whatever the
  // filters hide before it.
  if (RecordNo < 1) {
    MoveToFirst();
  } else if (ResultCursor && SourceCursor) {
    // A result read from its source has no record numbers of its own: it steps from the nearer end.
    const Integer total = GetRecordCount();
    // With 100 records, number 80 is reached from the last by MoveBy(-20), number 30 from the
    // first by MoveBy(29).
    if (RecordNo > total / 2) {
      MoveToLast();
      MoveBy(RecordNo - total);
    } else {
      MoveToFirst();
      MoveBy(RecordNo - 1);
    }
    LoadCurrentRecord(kReadForward);
    SettleOnVisibleRecord(kReadForward);
  } else {
    SetToRecNo(RecordNo);
  }
  // FillBlockForward steps on before it loads, and this step back cancels that. On the end crack
  // neither step is made.
  if (!EndCrack) MoveBy(-1);
  return FillBlockForward(Count, Records, Bookmarks);
}

Word TDataCursor::ReadBookmarkRecordBlock(Integer Offset, const Byte* Bookmark, Byte* Records, Byte* Bookmarks,
                                          Integer& Count, bool Restore) {
  if (IsRemote()) return Remote().ReadBookmarkRecordBlock(Offset, Bookmark, Records, Bookmarks, Count, Restore);
  TBlockRead read(*this);
  // A bookmark that leads nowhere gives an empty block, with both arrays left as they were.
  if (!SetToBookmark(Bookmark, false, false)) {
    Count = 0;
    return ROVADA_EOF;
  }
  // One less than Offset, because the fill makes the remaining step. Offset 1 moves nothing here
  // and starts the block right after the bookmarked record; Offset 0 goes one back and starts with
  // that record itself.
  MoveBy(Offset - 1);
  EndCrack = false;
  const Word result = FillBlockForward(Count, Records, Bookmarks);
  // The fill has left the cursor at the end of the block. The result returned is still that of the
  // fill.
  if (Restore) SetToBookmark(Bookmark, false, false);
  return result;
}

// ---- Refresh, add, update, delete ----

bool TDataCursor::FindBlockRecord(const Byte* Bookmark, const Byte* Record) {
  // Moves the cursor as well as testing it: on success the callers go on to read, change or delete
  // the current record.
  if (!SetToBookmark(Bookmark, false, false) || BeginCrack || EndCrack) return false;
  // A bookmark names a key or a slot; another record may have taken either since.
  const Integer wanted = GetRecordID(Record);
  // A record that carries no ID (0) is matched by its bookmark alone.
  return wanted == 0 || GetRecordID(RecordBuffers[rbCurrent]->Data()) == wanted;
}

Word TDataCursor::RefreshRecordBlock(Integer Count, Byte* Records, Byte* Bookmarks) {
  const Integer keySize = GetKeySize();
  if (IsRemote()) return Remote().RefreshRecordBlock(Count, Records, Bookmarks);
  TDataSession* session = GetSession();
  if (session == nullptr || !session->StrictChangeDetection()) Refresh();
  TBlockRead read(*this);
  for (Integer slot = 0; slot < Count; ++slot) {
    Byte* record = Records + static_cast<size_t>(slot) * RecordSize;
    Byte* bookmark = Bookmarks + static_cast<size_t>(slot) * keySize;
    // Errors are caught per slot, so one bad record does not stop the others. The call itself
    // returns ROVADA_NONE, and callers have to look at byte 0 of the records.
    try {
      if (!FindBlockRecord(bookmark, record)) {
        SetStatus(record, RecordSize, kBlockGone, ROVADA_KEYORRECDELETED, true);
        continue;
      }
      GetCurrentRecord(record, false);
      // Bytes 1 to 4 hold record data here, not an error code.
      record[0] = kBlockDone;
      GetBookmark(bookmark);
    } catch (...) {
      SetStatus(record, RecordSize, kBlockFailed, CurrentErrorCode(), false);
    }
  }
  return ROVADA_NONE;
}

Integer TDataCursor::GetFieldBlockSize() {
  Integer size = 0;
  for (Integer n = 1; n <= FieldCount; ++n) {
    const TCursorField* f = GetFieldDefinition(n);
    // An Integer, a string with a PhysicalSize of 11 and a memo take 5 + 12 + 9 = 26 bytes. Fields
    // with NoSpace count too, because ApplyFieldBlock steps over their entries.
    size += f->DataType == ftBlob ? kBlobEntrySize : 1 + f->PhysicalSize;
  }
  return size;
}

void TDataCursor::ApplyFieldBlock(const Byte* FieldBlock, Byte* Record) {
  const Byte* at = FieldBlock;
  for (Integer n = 1; n <= FieldCount; ++n) {
    const TCursorField* f = GetFieldDefinition(n);
    if (f->DataType == ftBlob) {
      const bool has = at[0] != 0;
      const Integer length = Load<Integer>(at + 1);
      const LongWord handle = Load<LongWord>(at + 5);
      // Moves past the entry before the checks below, so that whichever of them skips the field
      // leaves the pointer on the next entry.
      at += kBlobEntrySize;
      if (f->NoSpace) continue;
      Integer size = 0;
      OpenBlob(n, Record, true, size, true, false, kBlobOpenWrite);
      // Emptied before writing, so a NULL or zero-length entry clears the BLOB and a shorter value
      // keeps no tail of the old one.
      TruncateBlob(n, Record, false, 0);
      if (!has || length <= 0) continue;
      const TFieldBlockBlob* contents = TSafeObject::FindHandleAs<TFieldBlockBlob>(handle);
      // The entry must name contents that hold as many bytes as it says.
      if (contents == nullptr || contents->Length < length) RaiseCursorError(ROVADA_INVALIDBLOBHANDLE);
      PutBlob(n, Record, false, length, contents->Data, 0);
      continue;
    }
    const bool has = at[0] != 0;
    const Byte* value = at + 1;
    at += 1 + f->PhysicalSize;
    if (f->NoSpace) continue;
    PutField(n, Record, false, false, has ? value : nullptr);
  }
}

Word TDataCursor::AddRecordBlock(Integer& Count, const Byte* FieldBlock, Byte* Bookmark, Byte* Record) {
  if (IsRemote()) return Remote().AddRecordBlock(Count, FieldBlock, Bookmark, Record);
  // The writes take the table's write lock record by record, which a read held around them would block.
  Count = 0;
  try {
    // BLOB references of a record made elsewhere name nothing of this cursor.
    for (Integer n = 1; n <= FieldCount; ++n) {
      const TCursorField* f = GetFieldDefinition(n);
      // Skips the NULL byte at Offset and clears the eight bytes after it, the BLOB's reference
      // and stamp.
      if (f->DataType == ftBlob && !f->NoSpace) std::memset(Record + f->Offset + 1, 0, 8);
    }
    ApplyFieldBlock(FieldBlock, Record);
    AppendRecord(Record, true, false, false, false, true);
  } catch (...) {
    const Integer code = CurrentErrorCode();
    // The cleanup comes before SetStatus, which overwrites the first bytes of the record whose
    // BLOBs are being released.
    ReleaseRecordBlobs(Record);
    CancelRecord();
    SetStatus(Record, RecordSize, kBlockFailed, code, false);
    return ROVADA_NONE;
  }
  ReleaseRecordBlobs(Record);
  // The caller gets the record as the cursor now holds it, not the bytes it sent.
  std::memcpy(Record, RecordBuffers[rbCurrent]->Data(), RecordSize);
  Record[0] = kBlockDone;
  GetBookmark(Bookmark);
  Count = 1;
  return ROVADA_NONE;
}

Word TDataCursor::UpdateRecordBlock(Integer& Count, const Byte* FieldBlock, Byte* Bookmark, Byte* Record) {
  if (IsRemote()) return Remote().UpdateRecordBlock(Count, FieldBlock, Bookmark, Record);
  Count = 0;
  Integer locked = 0;
  try {
    if (!FindBlockRecord(Bookmark, Record)) {
      SetStatus(Record, RecordSize, kBlockGone, ROVADA_KEYORRECDELETED, true);
      return ROVADA_NONE;
    }
    // Remembered before the edit begins, so that the handler can name the locked record. It is
    // still 0 if the failure came earlier.
    locked = PhysicalRecordNo;
    // Has to follow FindBlockRecord, which needs the record ID the client sent; this call
    // overwrites Record with the current contents. Fields that ApplyFieldBlock skips keep those
    // contents.
    GetCurrentRecord(Record, true);
    ApplyFieldBlock(FieldBlock, Record);
    ModifyRecord(Record, true, false, true);
  } catch (...) {
    const Integer code = CurrentErrorCode();
    ReleaseRecordBlobs(Record);
    // The edit ends here whatever failed: its lock is given back.
    ReleaseHeldRecordLock(locked);
    CancelRecord();
    SetStatus(Record, RecordSize, kBlockFailed, code, false);
    return ROVADA_NONE;
  }
  ReleaseRecordBlobs(Record);
  std::memcpy(Record, RecordBuffers[rbCurrent]->Data(), RecordSize);
  Record[0] = kBlockDone;
  GetBookmark(Bookmark);
  Count = 1;
  return ROVADA_NONE;
}

Word TDataCursor::DeleteRecordBlock(Integer Count, Integer& Deleted, Byte* Bookmarks, Byte* Records) {
  const Integer keySize = GetKeySize();
  if (IsRemote()) return Remote().DeleteRecordBlock(Count, Deleted, Bookmarks, Records);
  // No TBlockRead is held here, for the reason given in AddRecordBlock: the loop writes.
  Deleted = 0;
  for (Integer slot = 0; slot < Count; ++slot) {
    Byte* record = Records + static_cast<size_t>(slot) * RecordSize;
    const Byte* bookmark = Bookmarks + static_cast<size_t>(slot) * keySize;
    try {
      if (!FindBlockRecord(bookmark, record)) {
        SetStatus(record, RecordSize, kBlockGone, ROVADA_KEYORRECDELETED, true);
        continue;
      }
      DeleteRecord(record, true);
      MoveBy(-1);
      // The same status as for a record that was already gone, but without an error code: bytes 1
      // to 4 keep record data. Deleted counts just the records removed by this call.
      record[0] = kBlockGone;
      ++Deleted;
    } catch (...) {
      SetStatus(record, RecordSize, kBlockFailed, CurrentErrorCode(), false);
    }
  }
  return ROVADA_NONE;
}
