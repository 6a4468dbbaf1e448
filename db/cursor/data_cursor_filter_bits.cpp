// TDataCursor: the evaluation of its filters into bitmaps of passing records (whole-table scans, key ranges,
// deleted records), the count of visible records and the sorted key list of a small filtered set, and their
// upkeep when a record is added, changed or deleted. Runs under the cursor's read lock on the table.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "db/cursor/active_index_scope.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/read_ahead.h"
#include "db/engine/engine_errors.h"
#include "db/expr/exp_token.h"
#include "db/expr/expression_prepare.h"
#include "db/expr/value_conversion.h"
#include "db/storage/data_file.h"
#include "db/storage/index_page.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/storage_engine.h"

namespace {

// Sizes a bitmap to the physical record count, keeping the bits it has.
void SizeBitmap(TRecordsBitmap& Bitmap, Integer Count) {
  if (Bitmap.Count() != Count) Bitmap.SetCount(Count);
}

void PutBit(TRecordsBitmap& Bitmap, Integer N, bool Value) {
  if (N < 1 || N > Bitmap.Count()) return;
  if (Value) {
    Bitmap.SetBit(N);
  } else {
    Bitmap.ClearBit(N);
  }
}

}  // namespace

// ---- Evaluation ----

void TDataCursor::FillRangeBitmap() {
  const Integer count = GetPhysicalCount();
  SizeBitmap(*RangeBitmap, count);
  RangeBitmap->ClearAll();
  FRangeBitmapIndex = ActiveIndex;
  if (IsPhysicalOrder() || count == 0) return;
  CollectKeyRangeRecords(*RangeBitmap, RangeStartKey.data(), RangeEndKey.data());
}

void TDataCursor::EvaluateFilter(TFilter* Filter) {
  if (!Filter->Active || !Filter->Result) return;
  const Integer count = GetPhysicalCount();
  if (count == 0) return;
  SizeBitmap(*FilterResult, count);
  TRecordsBitmap& result = *Filter->Result;
  const bool range = RangeActive && !IsPhysicalOrder();
  if (range) {
    result.Assign(*RangeBitmap);
  } else {
    result.SetCount(count);
    result.SetAll();
  }
  bool restricted = range;
  if (Filter->OptimizeLevel != kFilterFullyOptimized && Filter->PlaceLast) {
    // A place-last filter visits only the records that passed the filters before it.
    for (TFilter* f : Filters) {
      if (f == Filter) break;
      if (!f->Active || !f->Result) continue;
      if (restricted) {
        result.AndWith(*f->Result);
      } else {
        result.Assign(*f->Result);
      }
      restricted = true;
    }
  }
  if (restricted) {
    Filter->Evaluate(true);
  } else {
    Filter->Evaluate(false);
  }
}

void TDataCursor::EvaluateFilters() {
  if (RangeActive && !IsPhysicalOrder()) FillRangeBitmap();
  for (TFilter* f : Filters) EvaluateFilter(f);
}

bool TDataCursor::ShowsLiveRecords() const {
  if (!FilterActive || (RangeActive && !IsPhysicalOrder())) return false;
  for (const TFilter* f : Filters) {
    if (f->Active && f->Result) return false;
  }
  return true;
}

void TDataCursor::GatherLiveRecords() {
  const Integer count = GetPhysicalCount();
  SizeBitmap(*FilterResult, count);
  FilterResult->ClearAll();
  FLiveRecordsGathered = true;
  FLiveProbeSteps = 0;
  if (GetTableRecordCount() == 0 || count == 0) {
    FLiveRecordCount = FilteredCount = 0;
    return;
  }
  if (GetTableRecordCount() == count) {
    // As many records as slots: no slot is free, and no record needs reading to know it is live.
    FilterResult->SetAll();
    FLiveRecordCount = FilteredCount = count;
    return;
  }
  Integer visited = 0;
  TScanReads reads(count);
  for (Integer n = 1; n <= count; ++n) {
    TRecord* record = nullptr;
    reads.At(n);
    if (!Table->GetRecord(&reads, n, record, kReadForward, true)) continue;
    if (record->GetStatus() != kRecordStatusFree) FilterResult->SetBit(n);
    Table->ReleaseRecord(record);
    ReleaseReadLockPeriodically(visited, count);
  }
  FLiveRecordCount = FilterResult->CountSet();
  FilteredCount = std::min(FLiveRecordCount, GetTableRecordCount());
}

TRecordsBitmap& TDataCursor::VisibleRecords() {
  if (!FLiveRecordsGathered && ShowsLiveRecords() && !IsRemote()) GatherLiveRecords();
  return *FilterResult;
}

const TRecordsBitmap* TDataCursor::KnownVisibleRecords() const {
  if (!FLiveRecordsGathered && ShowsLiveRecords()) return nullptr;
  return FilterResult.get();
}

void TDataCursor::KeepLiveRecords(Integer N, bool Live) {
  const Integer count = GetPhysicalCount();
  // A set that would lose records to a smaller file, or whose count no longer agrees with the table's, is
  // gathered again when next walked.
  if (FLiveRecordsGathered && count >= FilterResult->Count()) {
    SizeBitmap(*FilterResult, count);
    if (N >= 1 && N <= count && FilterResult->GetBit(N) != Live) {
      PutBit(*FilterResult, N, Live);
      FLiveRecordCount += Live ? 1 : -1;
    }
    if (FLiveRecordCount == GetTableRecordCount()) {
      FilteredCount = FLiveRecordCount;
      return;
    }
  }
  FLiveRecordsGathered = false;
  FilteredCount = GetTableRecordCount();
}

void TDataCursor::CountFilteredRecords() {
  if (!FilterActive) return;
  const Integer count = GetPhysicalCount();
  SizeBitmap(*FilterResult, count);
  if (GetTableRecordCount() == 0 || count == 0) {
    FilterResult->ClearAll();
    FilteredCount = 0;
    FLiveRecordsGathered = true;
    FLiveRecordCount = 0;
    return;
  }
  bool any = false;
  for (const TFilter* f : Filters) any = any || (f->Active && f->Result);
  const bool range = RangeActive && !IsPhysicalOrder();
  if (range) {
    SizeBitmap(*RangeBitmap, count);
    FilterResult->Assign(*RangeBitmap);
  } else if (!any) {
    // Without an active filter the visible records are the live ones, as many as the table counts; their set
    // (which physical order walks) is gathered when navigation first needs it, not for every count.
    FLiveRecordsGathered = false;
    FilteredCount = GetTableRecordCount();
    return;
  }
  FLiveRecordsGathered = false;
  // Without a range the first filter's result is taken as it stands rather than and-ed with every record.
  bool first = any && !range;
  for (TFilter* f : Filters) {
    if (!f->Active || !f->Result) continue;
    SizeBitmap(*f->Result, count);
    if (first) {
      FilterResult->Assign(*f->Result);
      first = false;
    } else {
      FilterResult->AndWith(*f->Result);
    }
  }
  FilteredCount = std::min(FilterResult->CountSet(), GetTableRecordCount());
}

bool TDataCursor::WantsFilteredKeyList() {
  const Integer physical = GetPhysicalCount();
  if (IsPhysicalOrder() || RangeActive || FilteredCount == 0 || physical == 0) return false;
  const Integer threshold = std::min<Integer>(100, StorageEngine().Settings().TableFilterIndexThreshhold);
  return static_cast<double>(FilteredCount) / physical * 100.0 <= threshold;
}

void TDataCursor::DeferFilteredKeyList() {
  if (!FilterActive) return;
  FreeFilteredKeyList();
  if (!WantsFilteredKeyList()) return;
  FilterKeyIndex = ActiveIndex;
  FKeyListDeferred = true;
}

void TDataCursor::BuildFilteredKeyList() {
  if (!FilterActive) return;
  FreeFilteredKeyList();
  if (!WantsFilteredKeyList()) return;
  FilterKeyIndex = ActiveIndex;
  // The records lie scattered over the table: those in the cache are fetched from memory all at once.
  std::vector<Integer>& numbers = FFilteredNumbers;
  numbers.clear();
  FilterResult->AppendSet(numbers);
  Table->PrefetchRecords(numbers.data(), numbers.size());
  // The keys are built side by side and sorted there, then handed to the entries in their order. A key
  // slot holds the key size and the compared size, whichever is larger; a key written past its slot is
  // overwritten by the next one, and the last one has room after it.
  const Integer compared = std::min<Integer>(FKeyComparison.KeySize(), kMaxKeyLength);
  const size_t slot = static_cast<size_t>(std::max<Integer>({KeySize, compared, 1}));
  std::vector<Byte>& keys = FFilteredKeys;
  keys.assign(numbers.size() * slot + kMaxKeyLength, 0);
  size_t built = 0;
  TScanReads reads(*FilterResult);
  for (const Integer number : numbers) {
    TRecord* record = nullptr;
    reads.At(number);
    if (!Table->GetRecord(&reads, number, record, kReadForward, true) &&
        !Table->GetRecord(&reads, number, record, kReadForward, true)) {
      continue;
    }
    BuildKey(record->Data(), keys.data() + built * slot);
    Table->ReleaseRecord(record);
    ++built;
  }
  std::vector<Integer>& order = FFilteredOrder;
  order.resize(built);
  for (size_t i = 0; i < built; ++i) order[i] = static_cast<Integer>(i);
  const Byte* base = keys.data();
  std::sort(order.begin(), order.end(), [&](Integer a, Integer b) {
    return FKeyComparison.CompareKeys(base + static_cast<size_t>(a) * slot, base + static_cast<size_t>(b) * slot,
                                      compared) < 0;
  });
  FilteredKeyList.reserve(built);
  for (const Integer i : order) {
    TKeyListEntry* entry = NewKeyListEntry();
    std::memcpy(entry->Key.data(), base + static_cast<size_t>(i) * slot, std::min(slot, entry->Key.size()));
    FilteredKeyList.push_back(entry);
  }
}

// ---- Records ----

bool TDataCursor::EvaluateFilterRecord(const std::function<bool(void*, Integer, const Byte*, Integer)>& Callback,
                                       void* UserData, TExpToken* Expression, Integer PhysicalRecordNo,
                                       const Byte* RecordBuffer) {
  if (Callback) return Callback(UserData, RecordSize, RecordBuffer, PhysicalRecordNo);
  if (Expression == nullptr) return true;
  EvaluateExpression(Expression, RecordBuffer, this, &TDataCursor::GetFilterColumnValue, LocaleID);
  if (Expression->IsNull != 0) return false;
  Word value = 0;
  std::memcpy(&value, Expression->Value(), sizeof(value));
  return NormalizeBoolean(value) != 0;
}

void TDataCursor::EvaluateFilterRecords(TRecordsBitmap& Bitmap,
                                        const std::function<bool(void*, Integer, const Byte*, Integer)>& Callback,
                                        void* UserData, TExpToken* Expression, bool Restricted) {
  const Integer count = GetPhysicalCount();
  if (!Restricted) {
    SizeBitmap(Bitmap, count);
    Bitmap.SetAll();
  }
  const Integer total = Restricted ? Bitmap.CountSet() : Bitmap.Count();
  Integer visited = 0;
  std::vector<Byte> copy;
  // The record's bit stays set when it passes.
  auto check = [&](Integer n, TScanReads& Reads) {
    TRecord* record = nullptr;
    Reads.At(n);
    if (!Table->GetRecord(&Reads, n, record, kReadForward, true) &&
        !Table->GetRecord(&Reads, n, record, kReadForward, true)) {
      // A record that cannot be read is not shown as passing.
      Bitmap.ClearBit(n);
      return;
    }
    copy.assign(record->Data(), record->Data() + record->DataSize());
    Table->ReleaseRecord(record);
    if (copy.empty() || copy[0] == kRecordStatusFree) {
      Bitmap.ClearBit(n);
    } else {
      std::memcpy(copy.data() + kRecordNextFree, &n, 4);
      bool passes = false;
      try {
        passes = EvaluateFilterRecord(Callback, UserData, Expression, n, copy.data());
      } catch (const EEngineError& e) {
        // A record another user changed under the scan is left out; anything else ends the evaluation.
        if (e.Info().Code != ROVADA_KEYORRECDELETED) throw;
      }
      if (!passes) Bitmap.ClearBit(n);
    }
    ReleaseReadLockPeriodically(visited, total);
  };
  // The cached records lie anywhere in memory, whatever their numbers: those the scan visits next are
  // fetched ahead of it, so that it waits for them together rather than one by one.
  constexpr size_t kAhead = 32;
  if (Restricted && Bitmap.Listing()) {
    // A few records, listed beside the bits: the scan walks their list, which its first cleared bit would
    // drop, rather than passing over the words between them for every next one.
    std::vector<Integer> visits;
    Bitmap.AppendSet(visits);
    TScanReads reads(visits);
    size_t fetchAt = 0;
    for (size_t i = 0; i < visits.size(); ++i) {
      const Integer n = visits[i];
      if (n > count) {
        Bitmap.ClearBit(n);
        continue;
      }
      if (i >= fetchAt) {
        Table->PrefetchRecords(visits.data() + i, std::min(kAhead, visits.size() - i));
        fetchAt = i + kAhead / 2;
      }
      check(n, reads);
    }
    return;
  }
  Integer n = 0;
  TScanReads reads(Bitmap);
  std::array<Integer, kAhead> ahead{};
  Integer fetched = 0;  // the last record asked for ahead
  while (Bitmap.FindNext(n)) {
    if (n > count) {
      Bitmap.ClearBit(n);
      continue;
    }
    if (fetched < n + static_cast<Integer>(kAhead / 2)) {
      Integer m = std::max(fetched, n);
      size_t k = 0;
      while (k < kAhead && Bitmap.FindNext(m) && m <= count) ahead[k++] = m;
      Table->PrefetchRecords(ahead.data(), k);
      fetched = k < kAhead ? count : ahead[k - 1];
    }
    check(n, reads);
  }
}

void TDataCursor::RemoveDeletedRecords(TRecordsBitmap& Bitmap) {
  const Integer count = GetPhysicalCount();
  Integer n = 0;
  TScanReads reads(Bitmap);
  while (Bitmap.FindNext(n)) {
    TRecord* record = nullptr;
    reads.At(n);
    if (n > count || !Table->GetRecord(&reads, n, record, kReadForward, true)) {
      Bitmap.ClearBit(n);
      continue;
    }
    const bool deleted = record->GetStatus() == kRecordStatusFree;
    Table->ReleaseRecord(record);
    if (deleted) Bitmap.ClearBit(n);
  }
}

void TDataCursor::CollectKeyRangeRecords(TRecordsBitmap& Bitmap, const Byte* Low, const Byte* High) {
  Bitmap.ClearAll();
  if (IsPhysicalOrder() || KeySize == 0) return;
  if (CompareKeys(Low, High, KeySize) > 0) return;
  const Integer root = Table->GetRootPage(ActiveIndex);
  if (root == 0) return;
  Integer number = root;
  for (Integer depth = 1;; ++depth) {
    if (depth > kMaxPathDepth) RaiseCursorError(ROVADA_INDEXCORRUPT);
    TPage* page = nullptr;
    if (!FWalk.ReadIndexPage(number, page)) {
      // The table changed under the descent: start again from the root.
      number = Table->GetRootPage(ActiveIndex);
      depth = 0;
      if (number == 0) return;
      continue;
    }
    const Integer count = page->GetEntryCount();
    if (page->IsLeaf()) {
      const Integer entry = 1 + CountEntriesBefore(*page, 1, Low, false);
      Table->ReleaseIndexPage(page);
      if (entry > count) {
        // Every key of this leaf lies below the range: the next leaf starts it.
        TPage* leaf = nullptr;
        if (!FWalk.ReadIndexPage(number, leaf)) return CollectKeyRangeRecords(Bitmap, Low, High);
        const Integer next = leaf->GetNextPage();
        Table->ReleaseIndexPage(leaf);
        if (next == 0) return;
        MarkKeysUpTo(next, 1, &Bitmap, High);
      } else {
        MarkKeysUpTo(number, entry, &Bitmap, High);
      }
      return;
    }
    // The last child whose first key is not above the low bound holds the first key of the range.
    const Integer chosen = 1 + CountEntriesBefore(*page, 2, Low, true);
    number = page->GetEntryPointer(chosen);
    Table->ReleaseIndexPage(page);
  }
}

// ---- Upkeep ----

bool TDataCursor::RecordInRange(const Byte* Record, const Byte* Key) {
  std::array<Byte, kMaxKeyLength> built;  // BuildKey fills the key size, all that is compared
  if (Key == nullptr) {
    BuildKey(Record, built.data());
    Key = built.data();
  }
  return CompareKeys(Key, RangeStartKey.data(), KeySize) >= 0 && CompareKeys(Key, RangeEndKey.data(), KeySize) <= 0;
}

bool TDataCursor::RecordPassesFilters(Integer PhysicalRecordNo, const Byte* Record, const Byte* Key) {
  if (GetPhysicalCount() == 0) return false;
  if (IsPhysicalOrder()) return true;
  const bool deleted = GetRecordFlags(Record) == kRecordStatusFree;
  if (!FilterActive) return !deleted && (!RangeActive || RecordInRange(Record, Key));
  const Integer count = GetPhysicalCount();
  SizeBitmap(*FilterResult, count);
  if (deleted) {
    ClearRecordFilterBits(PhysicalRecordNo);
    return false;
  }
  bool result = true;
  if (RangeActive) {
    SizeBitmap(*RangeBitmap, count);
    result = RecordInRange(Record, Key);
    PutBit(*RangeBitmap, PhysicalRecordNo, result);
  }
  for (TFilter* f : Filters) {
    if (!f->Active) continue;
    if (!result && f->PlaceLast && f->OptimizeLevel != kFilterFullyOptimized) {
      // A place-last filter (a callback) is asked only about the records that passed the filters before it.
      f->ExcludeRecord(PhysicalRecordNo);
      continue;
    }
    // Every other filter takes the record's answer into its bitmap, also after an earlier one refused it.
    if (!f->EvaluateRecord(PhysicalRecordNo, Record)) result = false;
  }
  PutBit(*FilterResult, PhysicalRecordNo, result);
  return result;
}

void TDataCursor::UpdateRecordFilterBits(Integer PhysicalRecordNo, const Byte* Record) {
  const Integer count = GetPhysicalCount();
  if (count == 0) return;
  SizeBitmap(*FilterResult, count);
  if (RangeActive && !IsPhysicalOrder()) {
    SizeBitmap(*RangeBitmap, count);
    // The range belongs to the index it was set on, whichever index the write has active now.
    TActiveIndexScope use(*this, FRangeBitmapIndex == kActiveIndexNotChosen ? ActiveIndex : FRangeBitmapIndex);
    PutBit(*RangeBitmap, PhysicalRecordNo, RecordInRange(Record));
  }
  bool passed = true;
  for (TFilter* f : Filters) {
    if (!f->Active) continue;
    if (!passed && f->PlaceLast && f->OptimizeLevel != kFilterFullyOptimized) {
      f->ExcludeRecord(PhysicalRecordNo);
      continue;
    }
    if (!f->UpdateRecord(PhysicalRecordNo, Record)) passed = false;
  }
}

void TDataCursor::ClearRecordFilterBits(Integer PhysicalRecordNo) {
  PutBit(*RangeBitmap, PhysicalRecordNo, false);
  PutBit(*FilterResult, PhysicalRecordNo, false);
  for (TFilter* f : Filters) {
    if (f->Active) f->ExcludeRecord(PhysicalRecordNo);
  }
}

void TDataCursor::UpdateFilteredKey(Integer PhysicalRecordNo, const Byte* New, const Byte* Old) {
  // A deferred list is built from the bitmap, which the write has brought up to date; only the first key
  // kept for it may have changed.
  FFirstVisibleKnown = false;
  if (FilteredKeyList.empty()) return;
  TActiveIndexScope use(*this, static_cast<Byte>(FilterKeyIndex));
  if (Old != nullptr) RemoveFilteredKey(Old);
  if (New == nullptr || GetTableRecordCount() == 0 || FilteredCount == 0) return;
  if (PhysicalRecordNo < 1 || PhysicalRecordNo > FilterResult->Count() || !FilterResult->GetBit(PhysicalRecordNo)) {
    return;
  }
  TKeyListEntry* entry = NewKeyListEntry();
  BuildKey(New, entry->Key.data());
  auto at = std::lower_bound(FilteredKeyList.begin(), FilteredKeyList.end(), entry,
                             [](const TKeyListEntry* a, const TKeyListEntry* b) {
                               return CompareKeyEntry(*a, b->Key.data()) < 0;
                             });
  FilteredKeyList.insert(at, entry);
}

void TDataCursor::RemoveFilteredKey(const Byte* Record) {
  FFirstVisibleKnown = false;
  if (FilteredKeyList.empty() || Record == nullptr) return;
  TActiveIndexScope use(*this, static_cast<Byte>(FilterKeyIndex));
  std::array<Byte, kMaxKeyLength> key{};
  BuildKey(Record, key.data());
  auto at = std::lower_bound(FilteredKeyList.begin(), FilteredKeyList.end(), key.data(),
                             [](const TKeyListEntry* e, const Byte* k) { return CompareKeyEntry(*e, k) < 0; });
  if (at != FilteredKeyList.end() && CompareKeyEntry(**at, key.data()) == 0) {
    delete *at;
    FilteredKeyList.erase(at);
  }
}

void TDataCursor::UpdateFilterBitsAfterWrite(Integer PhysicalRecordNo, const Byte* Old, const Byte* New) {
  if (!FilterActive || IsRemote()) return;
  if (ShowsLiveRecords()) return KeepLiveRecords(PhysicalRecordNo, New != nullptr);
  if (New != nullptr) {
    UpdateRecordFilterBits(PhysicalRecordNo, New);
    CountFilteredRecords();
    UpdateFilteredKey(PhysicalRecordNo, New, Old);
  } else {
    ClearRecordFilterBits(PhysicalRecordNo);
    CountFilteredRecords();
    RemoveFilteredKey(Old);
  }
}

// ---- The table read whole ----

void TDataCursor::ReadRecordsInUse(const std::function<void(Integer Number, const Byte* Record)>& Visit) {
  BeginRead();
  try {
    // The records come in pieces of one read ahead's size, past the cache: a table read whole would only push
    // out what the cache holds for the walks.
    const Integer count = GetPhysicalCount();
    TDataFile& data = *Table->DataFile;
    const size_t size = static_cast<size_t>(data.GetBufferDataSize());
    const Integer piece = std::max<Integer>(data.MaxReadAhead(), 64);
    std::vector<Byte> records;
    std::vector<Byte> padded(static_cast<size_t>(RecordSize), 0);
    for (Integer first = 1; first <= count; first += piece) {
      const Integer n = std::min(piece, count - first + 1);
      records.resize(static_cast<size_t>(n) * size);
      data.CopyUnits(first, n, records.data());
      for (Integer i = 0; i < n; ++i) {
        Byte* record = records.data() + static_cast<size_t>(i) * size;
        if (record[kRecordStatus] != kRecordStatusInUse) continue;
        const Integer number = first + i;
        std::memcpy(record + kRecordNextFree, &number, 4);
        if (size == padded.size()) {
          Visit(number, record);
          continue;
        }
        std::fill(padded.begin(), padded.end(), Byte{0});
        std::memcpy(padded.data(), record, std::min(size, padded.size()));
        Visit(number, padded.data());
      }
    }
  } catch (...) {
    EndRead();
    throw;
  }
  EndRead();
}
