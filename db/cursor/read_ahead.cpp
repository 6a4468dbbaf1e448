#include "db/cursor/read_ahead.h"

#include <algorithm>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/storage/records_bitmap.h"

bool TPositionReads::CheckTableChanged() {
  // An exclusive open or a read-only medium has no other writer, and a lock held against writers was taken
  // with a check of its own.
  if (FCursor.Exclusive || FCursor.MediaReadOnly || FCursor.Table->HoldsLockAgainstWriters()) return false;
  return FCursor.CheckTableChanged();
}

Integer TPositionReads::GetReadAheadCount(Integer Count, Integer Direction) {
  FMissed = true;
  return FCursor.GetReadAheadCount(FLimit > 0 ? std::min(Count, FLimit) : Count, Direction);
}

Integer CountVisibleRun(const TRecordsBitmap& Records, Integer From, Integer Count, Integer Direction) {
  const bool backward = Direction == kReadBackward;
  const Integer step = backward ? -1 : 1;
  const Integer limit = Records.Count();
  const Integer reach = Count / 4;
  Integer result = 1;
  Integer n = From + step;
  while (result < Count && n >= 1 && n <= limit) {
    if (Records.GetBit(n)) {
      ++result;
      n += step;
      continue;
    }
    // Record n is hidden: the gap ends at the next visible record beyond it, if that lies within reach.
    Integer m = n;
    if (!(backward ? Records.FindPrior(m) : Records.FindNext(m)) || (m - n) * step > reach) break;
    n = m;
  }
  return result;
}

Integer TScanReads::GetReadAheadCount(Integer Count, Integer Direction) {
  if (Direction != kReadForward || Count <= 1) return 1;
  if (FList != nullptr) {
    const Integer limit = FAt + (Count - 1);
    Integer last = FAt;
    for (auto it = std::upper_bound(FList->begin(), FList->end(), FAt);
         it != FList->end() && *it <= limit && *it - last <= kScanGapBridge + 1; ++it) {
      last = *it;
    }
    return last - FAt + 1;
  }
  if (FVisits == nullptr) return std::max(1, std::min(Count, FCount - FAt + 1));
  const Integer limit = std::min(FVisits->Count(), FAt + (Count - 1));
  Integer last = FAt;
  Integer n = FAt;
  while (FVisits->FindNext(n) && n <= limit && n - last <= kScanGapBridge + 1) last = n;
  return last - FAt + 1;
}
