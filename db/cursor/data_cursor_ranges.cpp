// TDataCursor's range bounds: the first and last logical numbers of the range in the active index, and the
// bounds, filters and visible records brought up to date after a range, an index or the table changed.

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/read_ahead.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "db/storage/index_file.h"
#include "db/storage/index_page.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/exceptions.h"

// ---- Range bounds ----

void TDataCursor::ComputeRangeBounds() {
  FWalk.PreparePositionPages();
  if (IsPhysicalOrder() || !RangeActive || FilterActive) {
    RangeFirst = 1;
    RangeLast = GetTableRecordCount();
    if (RangeLast == 0) RangeFirst = 0;
    return;
  }
  for (Integer restarts = 0;; ++restarts) {
    if (restarts > kMaxRestarts) RaiseCursorError(ROVADA_INDEXCORRUPT);
    FRestart = false;
    if (CompareKeys(RangeStartKey.data(), RangeEndKey.data(), KeySize) > 0) {
      RangeFirst = RangeLast = 0;
      return;
    }
    // Both bound descents run on the search page, leaving the position alone.
    auto bound = [&](bool Start, Integer& Result) -> bool {
      Integer entry = 0;
      Integer logical = 0;
      bool found = false;
      const Byte* key = Start ? RangeStartKey.data() : RangeEndKey.data();
      if (!FWalk.Descend(Start ? TPageChoice::LowerBound : TPageChoice::UpperBound, key, KeySize, 0, entry, logical,
                   found)) {
        Result = 0;
        return !FRestart;
      }
      const Integer c = CompareKeys(FWalk.SearchPage()->GetEntry(entry), key, KeySize);
      Result = logical;
      if (Start && c < 0) {
        const Integer next = FWalk.SearchPage()->GetNextPage();
        Result = 0;
        if (next != 0) {
          TPage* page = nullptr;
          if (!FWalk.ReadIndexPage(next, page)) return false;
          if (page->GetEntryCount() > 0 && CompareKeys(page->GetEntry(1), key, KeySize) >= 0) Result = logical + 1;
          Table->ReleaseIndexPage(page);
        }
      } else if (!Start && c > 0) {
        const Integer prior = FWalk.SearchPage()->GetPriorPage();
        Result = 0;
        if (prior != 0) {
          TPage* page = nullptr;
          if (!FWalk.ReadIndexPage(prior, page)) return false;
          const Integer count = page->GetEntryCount();
          if (count > 0 && CompareKeys(page->GetEntry(count), key, KeySize) <= 0) Result = logical - 1;
          Table->ReleaseIndexPage(page);
        }
      }
      return true;
    };
    // Both descents, and the neighbour leaf a bound may look at, are read under the change check of their first
    // page miss: no writer comes between the two bounds, and the later misses need no check of their own.
    TMissLockHold hold(FWalk);
    Integer first = 0;
    Integer last = 0;
    if (!bound(true, first) || !bound(false, last)) continue;
    if (first == 0 || last == 0 || first > last) first = last = 0;
    RangeFirst = first;
    RangeLast = last;
    return;
  }
}

void TDataCursor::UpdateNavigationFilterFlag() {
  bool active = IsPhysicalOrder();
  for (const TFilter* f : Filters) active = active || f->Active;
  FilterActive = active;
  if (!active) FLiveRecordsGathered = false;
}

void TDataCursor::RebuildVisibleRecords() {
  // Without an active filter the visible records are the live ones: physical order walks this set.
  CountFilteredRecords();
}

void TDataCursor::RecountBounds() {
  ComputeRangeBounds();
  if (!FilterActive) return;
  bool anyActive = false;
  for (const TFilter* f : Filters) anyActive = anyActive || f->Active;
  if (!anyActive) RebuildVisibleRecords();
}

void TDataCursor::RefreshBounds() {
  RecountBounds();
  bool anyActive = false;
  for (const TFilter* f : Filters) anyActive = anyActive || f->Active;
  if (!anyActive) return;
  // The filters' sets hold the records that passed under the range and the table as they were when they were
  // evaluated: a new range, no range or another writer's records need every active filter evaluated again
  // before the visible records are counted.
  EvaluateFilters();
  CountFilteredRecords();
  DeferFilteredKeyList();
}

// The write has already brought the filters' sets, and the live records where they are gathered, up to date
// for its one record: a cursor that writes in physical order does not scan the table again after each write.
void TDataCursor::RefreshBoundsAfterWrite() {
  if (IsRemote() || !ShowsLiveRecords()) return RecountBounds();
  ComputeRangeBounds();
  if (!FLiveRecordsGathered || FLiveRecordCount != GetTableRecordCount() ||
      FilterResult->Count() != GetPhysicalCount()) {
    FLiveRecordsGathered = false;
    FilteredCount = GetTableRecordCount();
  }
}

void TDataCursor::RefreshBoundsAfterDelete() { RefreshBoundsAfterWrite(); }
