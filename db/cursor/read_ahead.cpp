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

bool TPositionReads::KeepsUnit(Integer Number) {
  if (!FCursor.IsPhysicalOrder()) return true;
  const TRecordsBitmap* visible = FCursor.KnownVisibleRecords();
  return visible == nullptr || (Number >= 1 && Number <= visible->Count() && visible->GetBit(Number));
}

Integer CountVisibleRun(const TRecordsBitmap& Records, Integer From, Integer Count, Integer Direction) {
  const bool backward = Direction == kReadBackward;
  const Integer step = backward ? -1 : 1;
  const Integer limit = Records.Count();
  const Integer reach = Count / 4;
  // The run ends at the unit Count - 1 past From at the latest.
  const Integer edge = From + step * (Count - 1);
  Integer last = From;
  Integer n = From + step;
  while ((n - edge) * step <= 0 && n >= 1 && n <= limit) {
    if (Records.GetBit(n)) {
      last = n;
      n += step;
      continue;
    }
    // Record n is hidden: the gap ends at the next visible record beyond it, if that lies within reach.
    Integer m = n;
    if (!(backward ? Records.FindPrior(m) : Records.FindNext(m)) || (m - n) * step > reach) break;
    n = m;
  }
  return (last - From) * step + 1;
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

bool TScanReads::KeepsUnit(Integer Number) {
  if (FList != nullptr) return std::binary_search(FList->begin(), FList->end(), Number);
  if (FVisits == nullptr) return true;
  return Number >= 1 && Number <= FVisits->Count() && FVisits->GetBit(Number);
}
