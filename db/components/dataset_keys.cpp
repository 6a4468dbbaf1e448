// The key buffers of TROVADADataSet: record images edited through the dataset's fields in dsSetKey, from
// which the cursor builds the keys of a search or a range. Buffer 0 holds the search key of GotoKey and
// FindKey, 1 and 2 the range being set, 3 and 4 the range last sent to the cursor, 5 the copy that
// cancelling a key edit puts back.
#include <cstring>

#include "db/components/dataset.h"
#include "db/components/dataset_view_cursor.h"
#include "platform/data/db_errors.h"
#include "platform/data/field.h"

namespace {

constexpr Integer kSearchKeyBuffer = 0;
constexpr Integer kRangeStartBuffer = 1;
constexpr Integer kRangeEndBuffer = 2;
constexpr Integer kSentStartBuffer = 3;
constexpr Integer kSentEndBuffer = 4;
constexpr Integer kCancelCopyBuffer = 5;

// A key buffer is a header, with the Modified flag and the field count, followed directly by a
// record image. Cursor calls take the image; copies and comparisons take both parts.
TKeyBufferHeader* HeaderOf(Byte* Buffer) { return reinterpret_cast<TKeyBufferHeader*>(Buffer); }
Byte* ImageOf(Byte* Buffer) { return Buffer + sizeof(TKeyBufferHeader); }

inline constexpr const char* SCannotAccessIndexField = "Cannot access index field '%s'";

}  // namespace

// Zeroing the whole buffer first gives header padding a fixed value, which the byte comparison in
// ApplyRangeBuffers relies on. It also leaves Modified false and the field count 0.
void TROVADADataSet::InitKeyBuffer(Byte* Buffer) {
  std::memset(Buffer, 0, static_cast<size_t>(KeyBufferSize()));
  if (FCursor != nullptr) ViewClearRecord(FCursor, ImageOf(Buffer));
}

// On a failure part way, FreeKeyBuffers deletes every slot, so slots not reached yet must already
// hold null.
void TROVADADataSet::AllocateKeyBuffers() {
  try {
    for (Integer i = 0; i < kKeyBufferCount; ++i) {
      FKeyBuffers[static_cast<size_t>(i)] = new Byte[static_cast<size_t>(KeyBufferSize())];
      InitKeyBuffer(FKeyBuffers[static_cast<size_t>(i)]);
      FSavedKeyBuffers[static_cast<size_t>(i)] = new Byte[static_cast<size_t>(KeyBufferSize())];
      InitKeyBuffer(FSavedKeyBuffers[static_cast<size_t>(i)]);
    }
  } catch (...) {
    FreeKeyBuffers();
    throw;
  }
  FCurrentKeyBuffer = FKeyBuffers[0];
}

// Nulling the pointers makes a second call harmless, and a null first buffer is how the other
// methods recognise that none are allocated. FCurrentKeyBuffer merely points into the set and is
// not deleted itself.
void TROVADADataSet::FreeKeyBuffers() {
  for (Integer i = 0; i < kKeyBufferCount; ++i) {
    delete[] FKeyBuffers[static_cast<size_t>(i)];
    FKeyBuffers[static_cast<size_t>(i)] = nullptr;
    delete[] FSavedKeyBuffers[static_cast<size_t>(i)];
    FSavedKeyBuffers[static_cast<size_t>(i)] = nullptr;
  }
  FCurrentKeyBuffer = nullptr;
}

// There is one saved set, so a second save before a restore overwrites the first. The live buffers
// are zeroed, which makes pending and sent range equal: ApplyRangeBuffers then has nothing to
// send.
void TROVADADataSet::SaveKeyBuffers() {
  if (FKeyBuffers[0] == nullptr) return;
  const size_t size = static_cast<size_t>(KeyBufferSize());
  for (Integer i = 0; i < kKeyBufferCount; ++i) {
    std::memcpy(FSavedKeyBuffers[static_cast<size_t>(i)], FKeyBuffers[static_cast<size_t>(i)], size);
    std::memset(FKeyBuffers[static_cast<size_t>(i)], 0, size);
  }
}

void TROVADADataSet::RestoreKeyBuffers() {
  if (FKeyBuffers[0] == nullptr) return;
  const size_t size = static_cast<size_t>(KeyBufferSize());
  for (Integer i = 0; i < kKeyBufferCount; ++i) {
    std::memcpy(FKeyBuffers[static_cast<size_t>(i)], FSavedKeyBuffers[static_cast<size_t>(i)], size);
  }
  // The cursor's range was removed meanwhile: the next apply must send the range again.
  std::memset(FKeyBuffers[kSentStartBuffer], 0, size);
  std::memset(FKeyBuffers[kSentEndBuffer], 0, size);
}

void TROVADADataSet::SetKeyBuffer(Integer Index, bool Clear) {
  CheckBrowseMode();
  CheckActive();
  FCurrentKeyBuffer = FKeyBuffers[static_cast<size_t>(Index)];
  // The copy must precede the clearing, or cancelling after SetKey would bring back an empty key
  // instead of the previous one.
  std::memcpy(FKeyBuffers[kCancelCopyBuffer], FCurrentKeyBuffer, static_cast<size_t>(KeyBufferSize()));
  if (Clear) InitKeyBuffer(FCurrentKeyBuffer);
  SetState(dsSetKey);
  // EditKey carries on the flag of the existing key, while SetKey starts from false because the
  // header was just cleared.
  SetModified(HeaderOf(FCurrentKeyBuffer)->Modified);
  DataEvent(deDataSetChange, 0);
}

void TROVADADataSet::PostKeyBuffer(bool Commit) {
  // Sent while the state is still dsSetKey and before Modified is read, so that whatever listeners
  // do in response still belongs to this key edit.
  DataEvent(deCheckBrowseMode, 0);
  if (Commit) {
    HeaderOf(FCurrentKeyBuffer)->Modified = Modified();
  } else {
    // Restores header and image together, so the field count and Modified flag go back as well.
    std::memcpy(FCurrentKeyBuffer, FKeyBuffers[kCancelCopyBuffer], static_cast<size_t>(KeyBufferSize()));
  }
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

// Position counts from 0 within the active index. The method returns a field or raises, never
// null, so callers use the result unchecked.
TField* TROVADADataSet::GetIndexField(Integer Position) {
  if (Position < 0 || Position >= FIndexInfo.FieldCount) DatabaseError(db_msg::SFieldIndexError, this);
  const Word number = FIndexInfo.FieldNumbers[static_cast<size_t>(Position)];
  // Numbers from kIndexFieldRecordHash upward are not looked up as dataset fields; they end in the
  // error below.
  TField* field = number < kIndexFieldRecordHash ? FieldByNumber(number) : nullptr;
  if (field != nullptr) return field;
  AnsiString name;
  if (number == kIndexFieldRecordID) {
    name = "RecordID";
  } else if (number == kIndexFieldRecordHash) {
    name = "RecordHash";
  } else if (FCursor != nullptr) {
    // The dataset may have no field for this column, so the name comes from the cursor.
    name = ViewTableFieldName(FCursor, number);
  }
  DatabaseErrorFmt(SCannotAccessIndexField, {name}, this);
}

void TROVADADataSet::SetIndexFieldValue(Integer Position, TField* Source) {
  GetIndexField(Position)->Assign(Source);
}

// Builds a range whose start and end are the same key, so that it covers the records matching the
// source fields. Source field i goes to index position i; two fields give a field count of 2.
// Nothing reaches the cursor until ApplyRangeBuffers runs.
void TROVADADataSet::SetLinkRange(const std::vector<TField*>& Fields) {
  const TDataSetState previous = SetTempState(dsSetKey);
  try {
    // Assignments in dsSetKey land in the current key buffer, so it is switched before any field
    // is written.
    FCurrentKeyBuffer = FKeyBuffers[kRangeStartBuffer];
    InitKeyBuffer(FCurrentKeyBuffer);
    HeaderOf(FCurrentKeyBuffer)->Modified = true;
    for (size_t i = 0; i < Fields.size(); ++i) GetIndexField(static_cast<Integer>(i))->Assign(Fields[i]);
    HeaderOf(FCurrentKeyBuffer)->FieldCount = static_cast<Integer>(Fields.size());
  } catch (...) {
    RestoreState(previous);
    throw;
  }
  RestoreState(previous);
  std::memcpy(FKeyBuffers[kRangeEndBuffer], FKeyBuffers[kRangeStartBuffer], static_cast<size_t>(KeyBufferSize()));
}

// Sends the pending range if it differs from the one last sent, and returns true only when it did.
// The comparison includes the headers, so changing just the field count from 2 to 1 sends the
// range again.
bool TROVADADataSet::ApplyRangeBuffers() {
  if (FCursor == nullptr || FKeyBuffers[0] == nullptr) return false;
  const size_t size = static_cast<size_t>(KeyBufferSize());
  Byte* start = FKeyBuffers[kRangeStartBuffer];
  Byte* end = FKeyBuffers[kRangeEndBuffer];
  if (std::memcmp(start, FKeyBuffers[kSentStartBuffer], size) == 0 &&
      std::memcmp(end, FKeyBuffers[kSentEndBuffer], size) == 0) {
    return false;
  }
  const bool hasStart = HeaderOf(start)->Modified;
  const bool hasEnd = HeaderOf(end)->Modified;
  // An end that was never set is passed as null, not as a blank record the cursor could take for a
  // key.
  ViewSetRange(FCursor, hasStart ? ImageOf(start) : nullptr, HeaderOf(start)->FieldCount,
               hasEnd ? ImageOf(end) : nullptr, HeaderOf(end)->FieldCount);
  // Recorded after the call, so that a range the cursor refuses with an exception still counts as
  // unsent and the next call tries again.
  std::memcpy(FKeyBuffers[kSentStartBuffer], start, size);
  std::memcpy(FKeyBuffers[kSentEndBuffer], end, size);
  return true;
}

// Without an active range in the cursor the buffers stay untouched, even a pending range not yet
// applied.
bool TROVADADataSet::ResetRangeBuffers() {
  if (FCursor == nullptr || !ViewRangeActive(FCursor)) return false;
  ViewResetRange(FCursor);
  // Clears buffers 1 to 4, pending and sent alike, so that they match again; the search key and
  // the cancel copy are kept.
  for (Integer i = kRangeStartBuffer; i <= kSentEndBuffer; ++i) InitKeyBuffer(FKeyBuffers[static_cast<size_t>(i)]);
  return true;
}

// ---- Search keys ----

void TROVADADataSet::SetKey() { SetKeyBuffer(kSearchKeyBuffer, true); }
void TROVADADataSet::EditKey() { SetKeyBuffer(kSearchKeyBuffer, false); }

Integer TROVADADataSet::KeyFieldCount() const {
  return FKeyBuffers[kSearchKeyBuffer] != nullptr ? HeaderOf(FKeyBuffers[kSearchKeyBuffer])->FieldCount : 0;
}

// Sets how many leading index fields the next search uses, and does nothing when no buffers are
// allocated.
void TROVADADataSet::SetKeyFieldCount(Integer Value) {
  if (FKeyBuffers[kSearchKeyBuffer] != nullptr) HeaderOf(FKeyBuffers[kSearchKeyBuffer])->FieldCount = Value;
}

void TROVADADataSet::SetKeyFields(const std::vector<Variant>& KeyValues) {
  CheckBrowseMode();
  CheckActive();
  FCurrentKeyBuffer = FKeyBuffers[kSearchKeyBuffer];
  // A local copy serves for the rollback, which leaves the cancel copy of SetKeyBuffer alone.
  std::vector<Byte> previous(FCurrentKeyBuffer, FCurrentKeyBuffer + KeyBufferSize());
  const TDataSetState state = SetTempState(dsSetKey);
  try {
    InitKeyBuffer(FCurrentKeyBuffer);
    for (size_t i = 0; i < KeyValues.size(); ++i) {
      // Values go to index positions in order. Three values on an index of two fields raise an
      // error at position 2, and the previous key is put back.
      GetIndexField(static_cast<Integer>(i))->SetAsVariant(KeyValues[i]);
    }
    // The header is filled in after InitKeyBuffer, which zeroes it. One value on an index of three
    // fields gives a count of 1, so the search compares just the first.
    HeaderOf(FCurrentKeyBuffer)->FieldCount = static_cast<Integer>(KeyValues.size());
    HeaderOf(FCurrentKeyBuffer)->Modified = true;
  } catch (...) {
    // A value the key cannot take leaves the search key as it was.
    std::memcpy(FCurrentKeyBuffer, previous.data(), previous.size());
    RestoreState(state);
    throw;
  }
  RestoreState(state);
}

bool TROVADADataSet::GotoSearchKey(bool Nearest) {
  CheckBrowseMode();
  CheckActive();
  DoBeforeScroll();
  Byte* key = FKeyBuffers[kSearchKeyBuffer];
  // Marks the dataset's idea of the cursor position as outdated, so that a later UpdateCursorPos
  // really moves the cursor back.
  CursorPosChanged();
  FFoundRecord.resize(static_cast<size_t>(ViewRecordSize(FCursor)));
  bool checked = false;
  const bool found =
      ViewFindKey(FCursor, ImageOf(key), HeaderOf(key)->FieldCount, Nearest, FFoundRecord.data(), checked);
  // A nearest search goes on without an exact match and returns true; just an exact search can
  // report failure.
  if (!found && !Nearest) {
    // The cursor moved during the search: back to the record the dataset shows.
    UpdateCursorPos();
    return false;
  }
  // The resync's first read of the current record takes the one the search read under its change check.
  FFoundRecordReady = checked;
  try {
    // Without rmExact the resync may settle on a neighbouring record, which suits a nearest
    // search.
    Resync(Nearest ? TResyncMode{rmCenter} : TResyncMode{rmExact, rmCenter});
  } catch (...) {
    // The flag must not outlive this resync, or a later read would be given the record of an old
    // search.
    FFoundRecordReady = false;
    throw;
  }
  FFoundRecordReady = false;
  DoAfterScroll();
  return true;
}

bool TROVADADataSet::GotoKey() { return GotoSearchKey(false); }
void TROVADADataSet::GotoNearest() { GotoSearchKey(true); }

// The values replace the search key and stay in it, so GotoKey can repeat the search. A value that
// fails raises before the cursor moves.
bool TROVADADataSet::FindKey(const std::vector<Variant>& KeyValues) {
  SetKeyFields(KeyValues);
  return GotoKey();
}

void TROVADADataSet::FindNearest(const std::vector<Variant>& KeyValues) {
  SetKeyFields(KeyValues);
  GotoNearest();
}
