// TDataCursor's numbers and counts (record numbers, the record count of the range or filter) and the
// read-ahead counts the data file asks for: the run of records next to the current one in the walk's
// order, and the blocks a BLOB read takes.

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/index_walk_inline.h"
#include "db/cursor/read_ahead.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "db/storage/index_file.h"
#include "db/storage/index_page.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/exceptions.h"

// ---- Numbers and counts ----

Integer TDataCursor::GetPhysicalCount() { return Table != nullptr ? Table->GetDataBufferCount() : 0; }

Integer TDataCursor::GetTableRecordCount() {
  if (IsRemote()) return RemoteRecordCount;
  return Table != nullptr ? Table->GetRecordCount() : 0;
}

Integer TDataCursor::GetRecNo() {
  // A remote cursor's number is the server's, counted within its range already.
  if (IsRemote()) return IsPhysicalOrder() ? 0 : LogicalRecordNo;
  if (IsPhysicalOrder()) return 0;
  if (LogicalRecordNo > 0 && GetRecordCount() != 0) return LogicalRecordNo - RangeFirst + 1;
  return 0;
}

Integer TDataCursor::GetPhysicalRecordNo() {
  if (IsRemote()) return PhysicalRecordNo;
  if (GetTableRecordCount() == 0) return 0;
  if (IsPhysicalOrder()) return PhysicalRecordNo;
  return FWalk.HasPageEntry() ? CurrentPage->GetEntryPointer(EntryIndex) : 0;
}

Integer TDataCursor::GetRecordCount() {
  if (IsRemote()) return RemoteRecordCount;
  if (FilterActive) return FilteredCount;
  if (RangeFirst == 0 || RangeLast == 0) return 0;
  return RangeLast - RangeFirst + 1;
}

// ---- Read-ahead ----

Integer TDataCursor::CountConsecutiveEntries(Integer Count, Integer Direction) {
  if (!FWalk.HasPageEntry()) return 1;
  Integer result = 1;
  Integer expected = CurrentPage->GetEntryPointer(EntryIndex);
  const Integer step = Direction == kReadBackward ? -1 : 1;
  const TPage* page = CurrentPage;
  Integer i = EntryIndex + step;
  for (;; i += step) {
    if (i < 1 || i > page->GetEntryCount()) {
      // The walk's next leaf, read ahead with the records, goes on with the run.
      if (page != CurrentPage || FLeafAhead == nullptr) break;
      page = FLeafAhead;
      i = step > 0 ? 1 : page->GetEntryCount();
    }
    if (result >= Count) break;
    expected += step;
    if (page->GetEntryPointer(i) != expected) break;
    ++result;
  }
  return result;
}

Integer TDataCursor::CountConsecutiveRecords(Integer Count, Integer Direction) {
  return CountVisibleRun(VisibleRecords(), PhysicalRecordNo, Count, Direction);
}

Integer TDataCursor::GetReadAheadCount(Integer Count, Integer Direction) {
  const Integer result = std::max<Integer>(1, IsPhysicalOrder() ? CountConsecutiveRecords(Count, Direction)
                                                                  : CountConsecutiveEntries(Count, Direction));
  ++ProgressCount;
  ProgressTotal += result;
  return std::min(result, std::max<Integer>(1, Count));
}

Integer TDataCursor::GetBlobReadAheadCount(Integer Count) const { return std::min(Count, BlobReadFlag); }

Integer TDataCursor::BlobBlocksNeeded(Integer Total, Integer Offset) {
  if (Total == 0 || Offset >= Total) return 1;
  const Integer perBlock = Table->GetBlobBlockSize() - 18;
  return (Total - Offset + perBlock - 1) / perBlock;
}
