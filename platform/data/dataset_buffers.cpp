// TDataSet: the ring of record buffers, navigation, re-reading around the cursor and bookmarks.
//
// The ring is FBuffers[0 .. FBufferCount - 1] plus one spare at FBuffers[FBufferCount], into which every
// record is read before it takes its place. Records fill FBuffers[0 .. FRecordCount - 1] in dataset order.
// Reading past the last buffer of a full ring drops the first record (its buffer becomes the spare), and
// reading before the first drops the last. FRingShift counts how far the records moved within the ring
// during one scroll (positive when they moved towards index 0), so data links can move their windows.
#include <algorithm>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"

TRecordBuffer TDataSet::ActiveBuffer() const {
  return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FActiveRecord)];
}

bool TDataSet::IsEmpty() const { return FActiveRecord >= FRecordCount; }

void TDataSet::SetBufListSize(Integer Value) {
  if (Value <= 0) {
    for (TRecordBuffer& buffer : FBuffers) FreeRecordBuffer(buffer);
    FBuffers.clear();
    FBufferCount = 0;
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    return;
  }
  if (FBuffers.empty()) {
    for (Integer i = 0; i <= Value; ++i) FBuffers.push_back(AllocRecordBuffer());
    FBufferCount = Value;
    return;
  }
  if (Value > FBufferCount) {
    // New buffers go before the spare.
    for (Integer i = FBufferCount; i < Value; ++i) FBuffers.insert(FBuffers.end() - 1, AllocRecordBuffer());
    FBufferCount = Value;
    return;
  }
  if (Value < FBufferCount) {
    // The records kept are those around the active one: drop from the front until it fits.
    const Integer start = FActiveRecord >= Value ? FActiveRecord - Value + 1 : 0;
    std::rotate(FBuffers.begin(), FBuffers.begin() + start, FBuffers.begin() + FBufferCount);
    FActiveRecord -= start;
    FRecordCount = std::min(FRecordCount - start, Value);
    FCurrentRecord = FCurrentRecord - start;
    if (FCurrentRecord < 0 || FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
    for (Integer i = Value; i < FBufferCount; ++i) FreeRecordBuffer(FBuffers[static_cast<size_t>(i)]);
    FBuffers.erase(FBuffers.begin() + Value, FBuffers.begin() + FBufferCount);
    FBufferCount = Value;
    FRingShift += start;
  }
}

void TDataSet::UpdateBufferCount() {
  if (FState != dsBrowse || !IsCursorOpen()) return;
  Integer needed = 1;
  for (TDataSource* source : FDataSources) needed = std::max(needed, source->MaxBufferCount());
  if (needed == FBufferCount) return;
  const Integer oldRecords = FRecordCount;
  FRingShift = 0;
  SetBufListSize(needed);
  GetNextRecords();
  GetPriorRecords();
  if (FRecordCount != oldRecords || FRingShift != 0) DataEvent(deDataSetChange, 0);
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = false;
  FEOF = false;
}

void TDataSet::SetCurrentRecord(Integer Index) {
  if (FCurrentRecord == Index) return;
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(Index)];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
    // An inserted record stands before the record its bookmark names, which is where the cursor went.
    if (FState == dsInsert && GetBookmarkFlag(FBuffers[static_cast<size_t>(FRecordCount - 1)]) == bfInserted) {
      mode = gmCurrent;
    }
  }
  if (GetRecord(FBuffers[static_cast<size_t>(FBufferCount)], mode, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount < FBufferCount) {
    std::swap(FBuffers[static_cast<size_t>(FRecordCount)], FBuffers[static_cast<size_t>(FBufferCount)]);
    ++FRecordCount;
  } else {
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
    if (FActiveRecord > 0) --FActiveRecord;
    ++FRingShift;
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  if (GetRecord(FBuffers[static_cast<size_t>(FBufferCount)], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  const bool hadRecords = FRecordCount > 0;
  if (FRecordCount < FBufferCount) {
    std::swap(FBuffers[static_cast<size_t>(FRecordCount)], FBuffers[static_cast<size_t>(FBufferCount)]);
    std::rotate(FBuffers.begin(), FBuffers.begin() + FRecordCount, FBuffers.begin() + FRecordCount + 1);
    ++FRecordCount;
    if (hadRecords) ++FActiveRecord;
  } else {
    std::rotate(FBuffers.begin(), FBuffers.end() - 1, FBuffers.end());
    if (FActiveRecord < FRecordCount - 1) ++FActiveRecord;
  }
  if (hadRecords) --FRingShift;
  FCurrentRecord = 0;
  return true;
}

Integer TDataSet::GetNextRecords() {
  Integer count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
  return count;
}

Integer TDataSet::GetPriorRecords() {
  Integer count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
  return count;
}

void TDataSet::Resync(TResyncMode Mode) {
  TRecordBuffer spare = FBuffers[static_cast<size_t>(FBufferCount)];
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(db_msg::SRecordNotFound, this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    FBOF = FEOF = true;
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The current record alone in buffer 0, then as many before it as keep it in its place (or the middle),
  // then those after it.
  const Integer priors = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : std::min(FActiveRecord, FBufferCount - 1);
  std::swap(FBuffers[0], FBuffers[static_cast<size_t>(FBufferCount)]);
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = FEOF = false;
  for (Integer i = 0; i < priors; ++i) {
    if (!GetPriorRecord()) break;
  }
  GetNextRecords();
  // Near the end there are too few records after it: the ones before fill the rest of the ring.
  GetPriorRecords();
  DataEvent(deDataSetChange, 0);
}

// --- Navigation ---

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FBOF = true;
  FEOF = FRecordCount == 0;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  FBOF = FRecordCount == 0;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

Integer TDataSet::MoveBy(Integer Distance) {
  CheckBrowseMode();
  if (Distance == 0 || (Distance > 0 && FEOF) || (Distance < 0 && FBOF)) return 0;
  DoBeforeScroll();
  FBOF = FEOF = false;
  FRingShift = 0;
  Integer moved = 0;
  try {
    while (Distance > 0) {
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
      } else if (GetNextRecord()) {
        FActiveRecord = FRecordCount - 1;
      } else {
        FEOF = true;
        break;
      }
      --Distance;
      ++moved;
    }
    while (Distance < 0) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
      } else if (GetPriorRecord()) {
        FActiveRecord = 0;
      } else {
        FBOF = true;
        break;
      }
      ++Distance;
      --moved;
    }
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetScroll, FRingShift);
  DoAfterScroll();
  return moved;
}

// --- Bookmarks ---

bool TDataSet::BookmarkAvailable() {
  return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  TBookmark bookmark;
  if (!BookmarkAvailable()) return bookmark;
  bookmark.resize(static_cast<size_t>(FBookmarkSize));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark.data());
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}
