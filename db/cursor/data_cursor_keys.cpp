// TDataCursor: the active index and its description, keys of records, bookmarks, the searches of the
// dataset component and the SQL engine (Find, FindRecordByKey, SeekKey, Locate) and ranges.
#include <algorithm>
#include <cstring>
#include <optional>

#include "db/cursor/data_cursor.h"
#include "db/cursor/index_walk_inline.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/remote_cursor.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "db/storage/engine_locale.h"
#include "db/storage/index_file.h"
#include "db/storage/index_page.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/strings.h"

namespace {

// Copied byte by byte because the Integer may sit at any offset in a record or bookmark, where a
// read through a cast pointer could be misaligned.
Integer ReadInt32(const Byte* At) {
  Integer value = 0;
  std::memcpy(&value, At, 4);
  return value;
}

}  // namespace

// ---- The active index ----

void TDataCursor::LoadIndexDescription() {
  ActiveIndexName.clear();
  KeySize = 0;
  // Entries past the key fields are always clear, so only those of the index before need clearing.
  const size_t used = static_cast<size_t>(std::clamp<Integer>(KeyFieldCount, 0, kMaxIndexFields));
  // The three arrays are cleared by the old field count, so this has to come before KeyFieldCount
  // itself is reset below.
  std::fill_n(KeyFieldNumbers.begin(), used, 0);
  std::fill_n(KeyFieldDefinitions.begin(), used, nullptr);
  std::fill_n(KeyFieldDescending.begin(), used, 0);
  KeyFieldCount = 0;
  Compression = 0;
  Descending = false;
  Unique = false;
  CaseInsensitive = false;
  NoKeyStatistics = false;
  FKeyComparison.Clear();
  // Without an index the description stays cleared, with KeySize 0 and an empty name. GetKeySize
  // answers 4 for physical order without looking at KeySize.
  if (ActiveIndex == kPhysicalOrderIndex || ActiveIndex == kActiveIndexNotChosen || Table == nullptr) return;
  const TIndexDescriptor& d = Table->GetIndexDefinition(ActiveIndex);
  ActiveIndexName = d.Name();
  KeySize = d.KeyLength();
  KeyFieldCount = d.FieldCount();
  Compression = d.Compression();
  Descending = d.Descending();
  Unique = d.Unique();
  CaseInsensitive = d.CaseInsensitive();
  NoKeyStatistics = d.NoKeyStatistics();
  for (Integer i = 0; i < KeyFieldCount && i < kMaxIndexFields; ++i) {
    KeyFieldNumbers[i] = d.FieldNumber(i);
    KeyFieldDescending[i] = d.FieldDescending(i) ? 1 : 0;
    KeyFieldDefinitions[i] = Table->FindFieldDefinition(d.FieldNumber(i));
  }
  // The comparison gets its segments from the descriptor and looks up field definitions through
  // the callback. The callback captures nothing, so the table is handed over as its context.
  FKeyComparison.Reset(
      d, ActiveIndex, static_cast<LongWord>(Table->GetLocaleID()),
      [](void* Context, SmallInt No) -> const TFieldDescriptor* {
        return static_cast<TDataTable*>(Context)->FindFieldDefinition(No);
      },
      Table);
}

// Exchanges two descriptions without loading either. The arrays are swapped only up to the larger
// field count, since both sides are clear beyond it: with 2 and 3 key fields, three entries move
// and the side that had 3 gets back a cleared third one. That count has to be taken before
// KeyFieldCount is swapped.
void TCursorIndexDescription::SwapDescription(TCursorIndexDescription& Other) {
  const size_t fields = static_cast<size_t>(std::clamp<Integer>(std::max(KeyFieldCount, Other.KeyFieldCount), 0,
                                                                kMaxIndexFields));
  std::swap_ranges(KeyFieldNumbers.begin(), KeyFieldNumbers.begin() + fields, Other.KeyFieldNumbers.begin());
  std::swap_ranges(KeyFieldDefinitions.begin(), KeyFieldDefinitions.begin() + fields,
                   Other.KeyFieldDefinitions.begin());
  std::swap_ranges(KeyFieldDescending.begin(), KeyFieldDescending.begin() + fields,
                   Other.KeyFieldDescending.begin());
  std::swap(ActiveIndexName, Other.ActiveIndexName);
  std::swap(KeySize, Other.KeySize);
  std::swap(KeyFieldCount, Other.KeyFieldCount);
  std::swap(Compression, Other.Compression);
  std::swap(Descending, Other.Descending);
  std::swap(Unique, Other.Unique);
  std::swap(CaseInsensitive, Other.CaseInsensitive);
  std::swap(NoKeyStatistics, Other.NoKeyStatistics);
}

// Swaps the description together with the comparison built for it, since a comparison left behind
// would order keys by the wrong index. ActiveIndex is not touched; SelectIndex sets it.
void TDataCursor::SwapParkedIndex() {
  SwapDescription(FParkedIndex.Description);
  std::swap(FKeyComparison, FParkedIndex.Comparison);
}

// Calls nest, and only the outermost one picks the slot to park. Between this call and the
// matching EndParkingIndex, SelectIndex can leave that slot and return to it without loading its
// description again.
void TDataCursor::BeginParkingIndex() {
  // Physical order has no description to keep.
  if (FParkingDepth++ == 0 && ActiveIndex < kIndexSlotCount) FParkedSlot = ActiveIndex;
}

// Only the call that brings the depth back to 0 ends the parking. A call without a matching begin
// does nothing, so the depth cannot go negative.
void TDataCursor::EndParkingIndex() {
  if (FParkingDepth > 0 && --FParkingDepth == 0) DropParkedIndex();
}

// Only the markers are reset. The old contents of FParkedIndex stay, but with FParked false they
// are not taken for a usable description.
void TDataCursor::DropParkedIndex() {
  FParkedSlot = -1;
  FParked = false;
}

// Changes the active index and its description but not the position, which is left to the caller.
// With slot 2 parked, going 2 to 0 swaps the description of 2 aside and loads that of 0; going
// back to 2 swaps it in again and returns without a load. A move from 0 on to 3 in between just
// loads 3 and leaves 2 parked.
void TDataCursor::SelectIndex(Integer Slot) {
  if (Slot == ActiveIndex) return;
  if (FParkedSlot >= 0) {
    if (FParked && Slot == FParkedSlot) {
      // The description of the index left is dropped (it is what the swap leaves in the parked one).
      SwapParkedIndex();
      FParked = false;
      ActiveIndex = static_cast<Byte>(Slot);
      return;
    }
    if (!FParked && ActiveIndex == FParkedSlot) {
      // What the swap brings in is a whole description too, so LoadIndexDescription clears it as its own.
      SwapParkedIndex();
      FParked = true;
    }
  }
  // Has to be set before the load, because LoadIndexDescription reads ActiveIndex to find the
  // descriptor.
  ActiveIndex = static_cast<Byte>(Slot);
  LoadIndexDescription();
  // Physical order walks the visible-records bitmap, so that bitmap is always in use there.
  if (Slot == kPhysicalOrderIndex) FilterActive = true;
}

// Unlike SelectIndex, this also moves the cursor's state over to the new index. The range goes
// first because its keys are laid out for the index being left. The bounds and the position are
// then worked out again under the new description.
void TDataCursor::SetIndexNo(Integer Slot) {
  if (Slot == ActiveIndex) return;
  if (IsRemote()) return Remote().SetIndexNo(Slot);
  InNavigationRead([&] {
    ClearRange();
    SelectIndex(Slot);
    UpdateNavigationFilterFlag();
    RefreshBounds();
    Resync();
  });
}

void TDataCursor::SetIndexName(const AnsiString& Name) {
  // Physical order has an empty ActiveIndexName, so an empty name would seem to be active already;
  // the second test lets such a request go on to the lookup.
  if (AnsiSameText(Name, ActiveIndexName) && !IsPhysicalOrder()) return;
  Integer slot = -1;
  // Slot 0, the primary index, is searched along with the secondary ones, hence the inclusive
  // bound. The lowest slot with a matching name wins; case and surrounding blanks do not count.
  for (Integer s = 0; s <= Table->GetSecondaryIndexCount(); ++s) {
    if (AnsiSameText(Trim(Table->GetIndexDefinition(s).Name()), Trim(Name))) {
      slot = s;
      break;
    }
  }
  if (slot < 0) {
    TEngineErrorInfo info;
    info.Code = ROVADA_INVALIDINDEXNAME;
    info.IndexName = Name;
    info.TableName = GetDisplayName();
    info.DatabaseName = GetDatabaseName();
    RaiseEngineError(info);
  }
  if (IsRemote()) return Remote().SetIndexName(Name, slot);
  SetIndexNo(slot);
}

Integer TDataCursor::GetIndexCount() { return Table->GetSecondaryIndexCount(); }

bool TDataCursor::HasDefaultPrimaryIndex() { return Table->HasDefaultPrimaryIndex(); }

// In physical order the position is a 4-byte record number, so that is the size of a bookmark
// there.
Integer TDataCursor::GetKeySize() const { return IsPhysicalOrder() ? 4 : KeySize; }

// ---- Keys ----

const Byte* TDataCursor::TableFieldValue(SmallInt FieldNo, const Byte* Record,
                                         const TFieldDescriptor*& Field) const {
  // Returns the value bytes after the has-value byte, or null for a NULL value as well as for an
  // unknown field. Callers tell the two apart by Field, which is null only when no definition was
  // found. RecordID and record hash have fixed places in the record and no has-value byte, so they
  // never come back as null.
  Field = Table->FindFieldDefinition(FieldNo);
  if (FieldNo == kRecordIDFieldNo) return Record + kRecordID;
  if (FieldNo == kRecordHashFieldNo) return Record + kRecordHash;
  if (Field == nullptr || Record[Field->Offset] == 0) return nullptr;
  return Record + Field->Offset + 1;
}

// Each field contributes a has-value byte and its converted value, and an index that is not unique
// ends with the RecordID. For one integer field in such an index, byte 0 is the flag, bytes 1 to 4
// the value and bytes 5 to 8 the RecordID, so KeySize is 9. Descending fields are written like
// ascending ones; their direction is left to the key comparison.
void TDataCursor::BuildKey(const Byte* Record, Byte* Key) {
  std::memset(Key, 0, KeySize);
  static const std::array<Byte, kMaxKeyLength> kZeroValue{};
  const LongWord locale = static_cast<LongWord>(Table->GetLocaleID());
  Integer at = 0;
  for (Integer i = 0; i < KeyFieldCount; ++i) {
    const SmallInt no = KeyFieldNumbers[i];
    if (no == kRecordIDFieldNo) {
      Key[at] = 1;
      IntegerToKey(ReadInt32(Record + kRecordID), Key + at + 1);
      at += kRecordIDKeySize;
      continue;
    }
    if (no == kRecordHashFieldNo) {
      Key[at] = 1;
      std::memcpy(Key + at + 1, Record + kRecordHash, kRecordHashSize);
      at += kRecordHashKeySize;
      continue;
    }
    const TFieldDescriptor* field = nullptr;
    const Byte* value = TableFieldValue(no, Record, field);
    if (field == nullptr) break;
    Key[at] = value != nullptr ? 1 : 0;
    // A NULL is converted from zero bytes, so that all NULLs of a field give the same key bytes
    // and differ from a real zero only in the has-value byte.
    FieldValueToKey(*field, value != nullptr ? value : kZeroValue.data(), Key + at + 1, locale, CaseInsensitive);
    at += GetFieldValueSize(*field) + 1;
  }
  // The suffix gives records with equal field values different keys and a fixed order among
  // themselves. It is written only where it still fits in KeySize.
  if (!Unique && at + kUniqueSuffixSize <= KeySize) IntegerToKey(ReadInt32(Record + kRecordID), Key + at);
}

// Tells from the raw record bytes, without building keys, whether both records give the same key
// in the slot. True can be relied on, but false only means that equality was not shown: in a
// case-insensitive index "abc" and "ABC" differ here although their keys may be equal.
bool TDataCursor::SameKeyInputs(Integer Slot, const Byte* A, const Byte* B) const {
  if (Table == nullptr || Slot == kPhysicalOrderIndex || Slot == kActiveIndexNotChosen) return false;
  // The record ID is the suffix of a key that is not unique.
  if (std::memcmp(A + kRecordID, B + kRecordID, 4) != 0) return false;
  const TIndexDescriptor& d = Table->GetIndexDefinition(Slot);
  for (Integer i = 0; i < d.FieldCount(); ++i) {
    const SmallInt no = d.FieldNumber(i);
    // The RecordIDs were found equal above, so this field has nothing more to compare.
    if (no == kRecordIDFieldNo) continue;
    if (no == kRecordHashFieldNo) {
      if (std::memcmp(A + kRecordHash, B + kRecordHash, kRecordHashSize) != 0) return false;
      continue;
    }
    const TFieldDescriptor* field = Table->FindFieldDefinition(no);
    if (field == nullptr) return false;
    // The null flag and as many value bytes as the key conversion reads.
    const size_t size = 1 + std::max<size_t>(field->PhysicalSize, GetFieldValueSize(*field));
    // A value that would reach past the end of the record is not compared; the answer falls back
    // to false.
    if (static_cast<size_t>(field->Offset) + size > static_cast<size_t>(RecordSize)) return false;
    if (std::memcmp(A + field->Offset, B + field->Offset, size) != 0) return false;
  }
  return true;
}

// Gives the number of leading key bytes a search compares: FieldCount whole fields, then
// PartialLength characters of the next field plus 1 for its has-value byte. One whole integer
// field (5 bytes) and a partial length of 3 make 5 + 3 + 1 = 9. FieldCount therefore must not
// include the partial field. The RecordID suffix is not counted.
Integer TDataCursor::ComparedKeyLength(Integer FieldCount, Word PartialLength) const {
  const auto& segments = FKeyComparison.Segments();
  Integer length = 0;
  const Integer n = std::min<Integer>(FieldCount, static_cast<Integer>(segments.size()));
  for (Integer i = 0; i < n; ++i) length += segments[static_cast<size_t>(i)].Size;
  if (PartialLength > 0) length += PartialLength + 1;
  return std::min<Integer>(length, KeySize);
}

// Lowest and highest key bytes per key field: a descending field has them the other way round, and its
// has-value byte is 1 in the lowest key and 0 in the highest.
void TDataCursor::PadKeyLow(Byte* Key, Integer From) const {
  // The walk starts at byte 0 even when From is larger, because the fill depends on the position
  // within the segment. With a segment starting at byte 5 and From 8, filling begins at i = 3 and
  // the segment's has-value byte is left alone.
  Integer at = 0;
  for (const TKeyComparison::TSegment& s : FKeyComparison.Segments()) {
    for (Integer i = 0; i < s.Size; ++i, ++at) {
      if (at < From) continue;
      Key[at] = s.Descending ? (i == 0 ? 1 : 0xFF) : 0;
    }
  }
  // What follows the last segment is the RecordID suffix, which ascends whatever the direction of
  // the fields, so zero is its lowest value.
  for (; at < KeySize; ++at) {
    if (at >= From) Key[at] = 0;
  }
}

void TDataCursor::PadKeyHigh(Byte* Key, Integer From) const {
  Integer at = 0;
  for (const TKeyComparison::TSegment& s : FKeyComparison.Segments()) {
    for (Integer i = 0; i < s.Size; ++i, ++at) {
      if (at < From) continue;
      // In an ascending field even the has-value byte becomes 0xFF, above the 1 of any stored
      // value.
      Key[at] = s.Descending ? 0 : 0xFF;
    }
  }
  for (; at < KeySize; ++at) {
    // A suffix of 0xFF bytes places the bound after the entries that share its field values,
    // whatever their RecordIDs.
    if (at >= From) Key[at] = 0xFF;
  }
}

// ---- Bookmarks ----

void TDataCursor::GetCurrentKey(Byte* Key) {
  if (FWalk.HasPageEntry()) {
    std::memcpy(Key, FWalk.CurrentEntryKey(), KeySize);
  } else {
    // Without an entry under the position the key is all zeros, so the caller's buffer holds
    // defined bytes in either case.
    std::memset(Key, 0, KeySize);
  }
}

// The bookmark takes the form of the active index: a key of KeySize bytes in an index, a native
// 4-byte record number in physical order. It is only meaningful while that same index is active,
// so code that switches index has to take it before the switch.
void TDataCursor::GetBookmark(Byte* Bookmark) {
  if (IsRemote()) {
    std::memcpy(Bookmark, PositionKey.data(), GetKeySize());
  } else if (IsPhysicalOrder()) {
    std::memcpy(Bookmark, &PhysicalRecordNo, 4);
  } else {
    GetCurrentKey(Bookmark);
  }
}

Integer TDataCursor::GetRecNoAndBookmark(Byte* Bookmark) {
  if (IsRemote()) return Remote().GetRecNoAndBookmark(Bookmark);
  if (IsPhysicalOrder()) {
    std::memcpy(Bookmark, &PhysicalRecordNo, 4);
    return 0;
  }
  GetCurrentKey(Bookmark);
  // GetRecNo's answer in an index, whose GetRecordCount is the filtered count or the range's.
  const Integer count = FilterActive ? FilteredCount : RangeFirst == 0 || RangeLast == 0 ? 0 : RangeLast - RangeFirst + 1;
  // LogicalRecordNo counts within the whole index and the result counts from the start of the
  // range: with RangeFirst 11 and LogicalRecordNo 13 the answer is 3. The count serves only to
  // give 0 when there are no records.
  return LogicalRecordNo > 0 && count != 0 ? LogicalRecordNo - RangeFirst + 1 : 0;
}

void TDataCursor::ClearBookmark(Byte* Bookmark) const { std::memset(Bookmark, 0, GetKeySize()); }

Integer TDataCursor::CompareBookmarks(const Byte* A, const Byte* B) {
  // Record numbers are stored in native byte order, so they are compared as integers and not byte
  // by byte.
  if (IsPhysicalOrder()) return CompareIntegers(ReadInt32(A), ReadInt32(B));
  return CompareKeys(A, B, KeySize);
}

// Rebuilds the key from the record buffer rather than reading the page entry, so the record has to
// be loaded first and the key must belong to the active index. Both cracks set at once mean there
// is no current record.
bool TDataCursor::CurrentKeyMatches(const Byte* Key, Integer Length) {
  if (BeginCrack && EndCrack) return false;
  std::array<Byte, kMaxKeyLength> current{};
  BuildKey(RecordBuffers[rbCurrent]->Data(), current.data());
  return CompareKeys(current.data(), Key, Length) == 0;
}

// ---- Searches ----

bool TDataCursor::SearchKeyPrefix(Byte* Key, Word PartialLength, bool Nearest, Integer FieldCount,
                                  Integer& Length) {
  // An index that is not unique is always searched by prefix, since its stored keys end in a
  // RecordID that the caller's values should not have to match.
  const bool prefix = (FieldCount >= 1 && FieldCount < KeyFieldCount) || !Unique ||
                      (FieldCount == 0 && PartialLength > 0);
  if (!prefix) {
    Length = KeySize;
    return FindKey(Key, Nearest, false);
  }
  // With neither a field count nor a partial length, all key fields are meant. With only a partial
  // length, n stays 0 and the prefix lies within the first field.
  Integer n = FieldCount;
  if (n <= 0 && PartialLength == 0) n = KeyFieldCount;
  Length = ComparedKeyLength(std::min<Integer>(n, KeyFieldCount), PartialLength);
  // Padding low makes the search land on the first entry with the prefix. In a unique index on an
  // integer and a string, FieldCount 1 gives length 5, and the remaining bytes get the lowest
  // values. The caller's key buffer is changed by this.
  PadKeyLow(Key, Length);
  FindKey(Key, true, false);
  // The search above is always a nearest one, so landing on an entry proves nothing. Only equal
  // leading bytes count as found, whatever Nearest says.
  return GetTableRecordCount() != 0 && FWalk.HasPageEntry() &&
         CompareKeys(FWalk.CurrentEntryKey(), Key, Length) == 0;
}

// Descends to the key, loads the record there and moves forward to a visible one. If that runs off
// the end, the cursor goes back to the last visible record. Result is filled even when nothing was
// found, so the return value has to be checked.
bool TDataCursor::Find(bool ValueIsKey, const Byte* Values, Byte* Result, Word PartialLength, bool Nearest,
                       Integer FieldCount, bool ReadAhead) {
  if (Values == nullptr) return false;
  if (IsRemote()) return Remote().Find(ValueIsKey, Values, Result, PartialLength, Nearest, FieldCount);
  std::array<Byte, kMaxKeyLength> key{};
  bool found = false;
  FFoundUnderCheck = false;
  InNavigationRead([&] {
    if (ValueIsKey) {
      std::memcpy(key.data(), Values, KeySize);
    } else {
      BuildKey(Values, key.data());
    }
    Integer length = KeySize;
    // The record is read under the check of the descent's first page miss, as its pages are (with a filter
    // the way to a visible record may be long: each miss on it then checks for itself).
    std::optional<TMissLockHold> hold;
    if (!FilterActive) hold.emplace(FWalk);
    found = SearchKeyPrefix(key.data(), PartialLength, Nearest, FieldCount, length);
    LoadCurrentRecord(ReadAhead ? kReadForward : kReadNoDirection);
    SettleOnVisibleRecord(kReadForward);
    if (EndCrack) {
      MoveToLast();
      LoadCurrentRecord(kReadBackward);
      SettleOnVisibleRecord(kReadBackward);
    }
    // The filter may have carried the cursor past the matching entry to a record with another key,
    // so an exact search checks the record it ended on. A nearest search keeps the answer of the
    // descent.
    if (found && !Nearest) found = CurrentKeyMatches(key.data(), length);
    if (Result != nullptr) {
      std::memcpy(Result, RecordBuffers[rbCurrent]->Data(), RecordSize);
      FFoundUnderCheck =
          hold && (hold->Took() || FKeepsReadLock) && !BeginCrack && !EndCrack && !HasActiveCallbackFilter();
    }
  });
  return found;
}

bool TDataCursor::FindRecordByKey(const Byte* Record, Byte* Result) {
  std::array<Byte, kMaxKeyLength> key{};
  BuildKey(Record, key.data());
  // Leaves out the RecordID suffix, so in an index that is not unique any record with equal key
  // fields is a hit.
  const Integer length = Unique ? KeySize : KeySize - kUniqueSuffixSize;
  FWalk.PreparePositionPages();
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  // A descent is repeated only when it failed and asked for it through FRestart, which is cleared
  // before each try. The loop gives up after 65 tries.
  for (Integer restarts = 0; restarts <= 64; ++restarts) {
    FRestart = false;
    if (FWalk.Descend(TPageChoice::Exact, key.data(), length, 0, entry, logical, found) || !FRestart) break;
  }
  if (!found) return false;
  // The result of the descent becomes the cursor's position only on a hit.
  FWalk.CommitSearch(entry, logical);
  BeginCrack = EndCrack = false;
  LoadCurrentRecord(kReadNoDirection);
  if (Result != nullptr) std::memcpy(Result, RecordBuffers[rbCurrent]->Data(), RecordSize);
  return true;
}

bool TDataCursor::SeekKey(const Byte* Record, Integer FieldCount) {
  if (Record == nullptr) return false;
  bool found = false;
  InNavigationRead([&] {
    std::array<Byte, kMaxKeyLength> key{};
    BuildKey(Record, key.data());
    // A non-unique index is searched on its user fields only: the RecordID suffix never takes part.
    if ((FieldCount > 0 && FieldCount < KeyFieldCount) || !Unique) {
      // A count of 0, or one beyond the number of key fields, means all key fields.
      const Integer n = FieldCount > 0 ? std::min<Integer>(FieldCount, KeyFieldCount) : KeyFieldCount;
      const Integer length = ComparedKeyLength(n, 0);
      PadKeyLow(key.data(), length);
      FindKey(key.data(), true, false);
      // Only an equal key is a hit: a key above every key leaves the cursor on the last record unfound.
      found = GetTableRecordCount() != 0 && !EndCrack && FWalk.HasPageEntry() &&
              CompareKeys(FWalk.CurrentEntryKey(), key.data(), length) == 0;
    } else {
      found = FindKey(key.data(), true, false);
    }
    if (EndCrack) MoveToLast();
    LoadCurrentRecord(kReadNoDirection);
  });
  return found;
}

bool TDataCursor::MatchIndexFields(const TIndexDescriptor& Wanted, const TIndexDescriptor& Candidate,
                                   bool OptionFlag, bool PrefixAllowed) {
  const Integer wanted = Wanted.FieldCount();
  // With PrefixAllowed a candidate may have further fields after the wanted ones: an index on
  // fields 1, 2, 3 serves a search on 1, 2. It does not serve one on 2, 1, as the fields are
  // compared by position.
  if (PrefixAllowed ? Candidate.FieldCount() < wanted : Candidate.FieldCount() != wanted) return false;
  if (OptionFlag) {
    if (Candidate.Descending() != Wanted.Descending()) return false;
    for (Integer i = 0; i < wanted; ++i) {
      if (Candidate.FieldDescending(i) != Wanted.FieldDescending(i)) return false;
    }
  }
  for (Integer i = 0; i < wanted; ++i) {
    const TFieldDescriptor* field = Table->FindFieldDefinition(Wanted.FieldNumber(i));
    // Case sensitivity matters only when a wanted field is a string; for integers alone either
    // kind of index will do.
    if (field != nullptr && field->DataType == ftString && Candidate.CaseInsensitive() != Wanted.CaseInsensitive()) {
      return false;
    }
    if (Candidate.FieldNumber(i) != Wanted.FieldNumber(i)) return false;
  }
  // An empty list of wanted fields would otherwise match every index when prefixes are allowed.
  return wanted > 0;
}

bool TDataCursor::FindIndexForFields(Integer Count, const SmallInt* FieldNumbers, Integer& Slot, bool OptionFlag,
                                     bool CaseInsensitive_) {
  TIndexDescriptor wanted;
  wanted.SetFieldCount(static_cast<Byte>(std::min<Integer>(Count, kMaxIndexFields)));
  for (Integer i = 0; i < wanted.FieldCount(); ++i) wanted.SetFieldNumber(i, FieldNumbers[i]);
  wanted.SetCaseInsensitive(CaseInsensitive_);
  // The lowest matching slot wins, even if the active index would match too. Slot is left
  // unchanged when none does.
  for (Integer s = 0; s <= Table->GetSecondaryIndexCount(); ++s) {
    if (MatchIndexFields(wanted, Table->GetIndexDefinition(s), OptionFlag, true)) {
      Slot = s;
      return true;
    }
  }
  return false;
}

bool TDataCursor::LocateByIndex(Integer Slot, const Byte* Values, Byte* Result, Word PartialLength,
                                Integer FieldCount) {
  const Integer own = ActiveIndex;
  std::array<Byte, kMaxKeyLength> bookmark{};
  // Taken before SelectIndex, while position and key layout still belong to the cursor's own
  // index.
  GetBookmark(bookmark.data());
  const bool hadBegin = BeginCrack;
  const bool hadEnd = EndCrack;
  SelectIndex(Slot);
  std::array<Byte, kMaxKeyLength> key{};
  BuildKey(Values, key.data());
  Integer length = KeySize;
  // For a partial search the last field is the incomplete one, so only FieldCount - 1 whole fields
  // are passed. Two fields and a partial length of 3 compare the first field whole and 3
  // characters of the second.
  bool found = PartialLength > 0 ? SearchKeyPrefix(key.data(), PartialLength, true, FieldCount - 1, length)
                                 : SearchKeyPrefix(key.data(), 0, false, FieldCount, length);
  LoadCurrentRecord(kReadForward);
  SettleOnVisibleRecord(kReadForward);
  if (EndCrack && found) {
    MoveToLast();
    LoadCurrentRecord(kReadBackward);
    SettleOnVisibleRecord(kReadBackward);
  }
  if (found) found = CurrentKeyMatches(key.data(), length);
  if (Slot != own) {
    SelectIndex(own);
    if (own == kPhysicalOrderIndex) {
      UpdateNavigationFilterFlag();
      if (found) {
        BeginCrack = EndCrack = false;
      } else {
        std::memcpy(&PhysicalRecordNo, bookmark.data(), 4);
      }
      ResyncPhysical();
      LoadCurrentRecord(kReadNoDirection);
    } else if (found) {
      // The record was found through the other index, so its key is built again under the cursor's
      // own description and searched there. This works only after SelectIndex(own), because
      // BuildKey uses the active description.
      std::array<Byte, kMaxKeyLength> ownKey{};
      BuildKey(RecordBuffers[rbCurrent]->Data(), ownKey.data());
      found = FindKey(ownKey.data(), false, false);
      LoadCurrentRecord(kReadNoDirection);
      found = found && CurrentKeyMatches(ownKey.data(), KeySize);
    }
    // Also reached when the record was found by the other index but not in the cursor's own. The
    // old cracks and the old key bring the former position back; the nearest search still lands
    // close by if that entry is gone.
    if (!found && own != kPhysicalOrderIndex) {
      BeginCrack = hadBegin;
      EndCrack = hadEnd;
      FindKey(bookmark.data(), true, true);
      LoadCurrentRecord(kReadNoDirection);
    }
  }
  if (found && Result != nullptr) std::memcpy(Result, RecordBuffers[rbCurrent]->Data(), RecordSize);
  return found;
}

bool TDataCursor::LocateByScan(Integer FieldCount, const SmallInt* FieldNumbers, const Byte* Values, Byte* Result,
                               Word PartialLength, bool CaseInsensitive_) {
  std::array<Byte, kMaxKeyLength> bookmark{};
  GetBookmark(bookmark.data());
  const bool hadBegin = BeginCrack;
  const bool hadEnd = EndCrack;
  auto matches = [&](const Byte* Record) {
    for (Integer i = 0; i < FieldCount; ++i) {
      const TFieldDescriptor* field = nullptr;
      const Byte* wanted = TableFieldValue(FieldNumbers[i], Values, field);
      const Byte* value = TableFieldValue(FieldNumbers[i], Record, field);
      if (wanted == nullptr || value == nullptr) {
        // NULL matches only NULL: the pointers are equal here only when both are null.
        if (wanted != value) return false;
        continue;
      }
      const Integer size = FieldNumbers[i] == kRecordIDFieldNo ? 4
                           : FieldNumbers[i] == kRecordHashFieldNo ? kRecordHashSize
                                                                    : field->PhysicalSize;
      if (field != nullptr && field->DataType == ftString) {
        // Strings are compared up to their terminator, so leftover bytes behind it make no
        // difference.
        AnsiString a(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), size));
        AnsiString b(reinterpret_cast<const char*>(wanted), strnlen(reinterpret_cast<const char*>(wanted), size));
        // Only the last field may be given in part: with PartialLength 3, "Smi" matches "Smith".
        // Fields before it must be equal in full.
        if (i == FieldCount - 1 && PartialLength > 0) {
          a = a.substr(0, PartialLength);
          b = b.substr(0, PartialLength);
        }
        if (CaseInsensitive_ ? CompareLocaleText(static_cast<LongWord>(Table->GetLocaleID()), a.c_str(), b.c_str(),
                                                 true, 0) != 0
                             : a != b) {
          return false;
        }
      } else if (std::memcmp(wanted, value, static_cast<size_t>(size)) != 0) {
        return false;
      }
    }
    return true;
  };
  // The scan starts at the first record, not at the current one, so the position saved above is
  // needed to return after a miss.
  MoveToFirst();
  Integer visited = 0;
  const Integer total = std::max<Integer>(1, GetRecordCount());
  bool found = false;
  while (!(BeginCrack && EndCrack)) {
    LoadCurrentRecord(kReadForward);
    SettleOnVisibleRecord(kReadForward);
    if (EndCrack) break;
    if (matches(RecordBuffers[rbCurrent]->Data())) {
      found = true;
      BeginCrack = EndCrack = false;
      break;
    }
    MoveBy(1);
    if (EndCrack) break;
    ReleaseReadLockPeriodically(visited, total);
  }
  if (!found) {
    BeginCrack = hadBegin;
    EndCrack = hadEnd;
    if (IsPhysicalOrder()) {
      std::memcpy(&PhysicalRecordNo, bookmark.data(), 4);
      ResyncPhysical();
    } else {
      FindKey(bookmark.data(), true, true);
    }
    LoadCurrentRecord(kReadNoDirection);
  } else if (Result != nullptr) {
    std::memcpy(Result, RecordBuffers[rbCurrent]->Data(), RecordSize);
  }
  return found;
}

bool TDataCursor::Locate(Integer FieldCount, const SmallInt* FieldNumbers, const Byte* Values, Byte* Result,
                         Word PartialLength, bool CaseInsensitive_) {
  if (Values == nullptr) return false;
  if (IsRemote()) return Remote().Locate(FieldCount, FieldNumbers, Values, Result, PartialLength, CaseInsensitive_);
  // A prefix longer than the text the last field can hold is the start of no value of it.
  if (PartialLength > 0 && FieldCount > 0) {
    const TFieldDescriptor* last = FindTableFieldDefinition(FieldNumbers[FieldCount - 1]);
    // The physical size of a string includes its terminator. With a size of 11 the field holds 10
    // characters, so a partial length of 11 cannot match.
    if (last != nullptr && last->DataType == ftString && PartialLength >= last->PhysicalSize) return false;
  }
  bool found = false;
  InNavigationRead([&] {
    Integer slot = 0;
    // While a range is set, only the active index may be used, because the range's keys and bounds
    // belong to it. If the lowest matching slot is another one, the records are scanned instead.
    if (FindIndexForFields(FieldCount, FieldNumbers, slot, false, CaseInsensitive_) &&
        (!RangeActive || slot == ActiveIndex)) {
      found = LocateByIndex(slot, Values, Result, PartialLength, FieldCount);
    } else {
      found = LocateByScan(FieldCount, FieldNumbers, Values, Result, PartialLength, CaseInsensitive_);
    }
  });
  return found;
}

// ---- Ranges ----

void TDataCursor::SetRangeStart(const Byte* Key) { std::memcpy(RangeStartKey.data(), Key, KeySize); }

void TDataCursor::SetRangeEnd(const Byte* Key) { std::memcpy(RangeEndKey.data(), Key, KeySize); }

// Resets the bounds to the whole table, 1 to the record count, or 0 and 0 when it is empty. The
// position is not moved; ResetRange and SetIndexNo do that afterwards.
void TDataCursor::ClearRange() {
  RangeActive = false;
  if (IsRemote()) return;
  RangeStartKey.fill(0);
  RangeEndKey.fill(0);
  RangeFirst = 1;
  RangeLast = GetTableRecordCount();
  if (RangeLast == 0) RangeFirst = 0;
}

void TDataCursor::SetRange(bool ValuesAreKeys, const Byte* Start, Integer StartCount, const Byte* End,
                           Integer EndCount) {
  std::array<Byte, kMaxKeyLength> start{};
  std::array<Byte, kMaxKeyLength> end{};
  auto make = [&](const Byte* Values, Integer Count, Byte* Key, bool High) {
    if (Values == nullptr) {
      // A missing bound leaves that side of the range open.
      High ? PadKeyHigh(Key, 0) : PadKeyLow(Key, 0);
      return;
    }
    if (ValuesAreKeys) {
      std::memcpy(Key, Values, KeySize);
    } else {
      BuildKey(Values, Key);
    }
    // Bytes the caller did not specify are padded outwards. In an integer index that is not
    // unique, a range from 5 to 5 gets a start suffix of zeros and an end suffix of 0xFF bytes, so
    // it takes in every record with the value 5. A complete key of a unique index is left as
    // built.
    if ((Count > 0 && Count < KeyFieldCount) || !Unique) {
      const Integer length = ComparedKeyLength(Count > 0 ? Count : KeyFieldCount, 0);
      High ? PadKeyHigh(Key, length) : PadKeyLow(Key, length);
    }
  };
  make(Start, StartCount, start.data(), false);
  make(End, EndCount, end.data(), true);
  // The keys are already built and padded here, so the remote side receives keys even when the
  // caller passed record values.
  if (IsRemote()) return Remote().SetRange(start.data(), StartCount, end.data(), EndCount);
  InNavigationRead([&] {
    SetRangeStart(start.data());
    SetRangeEnd(end.data());
    RangeActive = true;
    // The record the position lands on is read under the change check of the bounds' first page miss.
    std::optional<TMissLockHold> hold;
    if (!FilterActive) hold.emplace(FWalk);
    // Both keys and RangeActive have to be set by now, as the bounds are worked out from them
    // before the position is brought in line.
    RefreshBounds();
    Resync();
    // When that check was made, the records that a walk of the range from its start reaches first come
    // under it too: First finds them cached, and its walk makes its next check where they end.
    if (hold && hold->Took()) ReadAlongFromRangeStart();
  });
}

void TDataCursor::ResetRange() {
  if (IsRemote()) return Remote().ResetRange();
  InNavigationRead([&] {
    ClearRange();
    RefreshBounds();
    Resync();
  });
}

void TDataCursor::SyncPosition(const Byte* ClientKey, bool ClientBeginCrack, bool ClientEndCrack) {
  // The client's position is taken over once; further calls do nothing until PositionSynced is
  // cleared again.
  if (PositionSynced) return;
  PositionSynced = true;
  BeginCrack = ClientBeginCrack;
  EndCrack = ClientEndCrack;
  std::array<Byte, kMaxKeyLength> own{};
  GetBookmark(own.data());
  // The cursor moves only when the client's key differs from its own, which saves a search when
  // both already stand on the same entry.
  if (CompareBookmarks(ClientKey, own.data()) != 0) SetToBookmark(ClientKey, true, false);
}
