// The readers a cursor hands its table's buffered files on a record read, so that one disk read fetches the
// records it will read next: TPositionReads from the cursor's position in the direction it moves (the counts
// of TDataCursor::GetReadAheadCount), TScanReads over the records of a bitmap that a scan visits in ascending
// order. A position's read makes the cursor's change check on a miss, so that a record another session wrote
// is never shown beside the index and the count of before; a scan makes none. Each lives for one read or one
// scan, on the stack of the thread that uses the cursor.
#pragma once

#include <vector>

#include "db/storage/buffered_file.h"
#include "platform/rtl/sys_types.h"

class TDataCursor;
class TRecordsBitmap;

class TPositionReads final : public TBufferCursor {
 public:
  explicit TPositionReads(TDataCursor& Cursor) : FCursor(Cursor) {}
  bool CheckTableChanged() override;
  Integer GetReadAheadCount(Integer Count, Integer Direction) override;
  Integer GetBlobReadAheadCount(Integer /*Count*/) override { return 1; }
  // In record order the visible records; in index order every unit (the run's entries name them all).
  bool KeepsUnit(Integer Number) override;
  // Whether a read that reads ahead went to the file since the reader was made.
  bool Missed() const { return FMissed; }
  // A read from the file takes at most Count units from then on.
  void LimitReadAhead(Integer Count) { FLimit = Count; }

 private:
  TDataCursor& FCursor;
  bool FMissed = false;
  Integer FLimit = 0;  // 0: as many as the file allows
};

// The read-ahead count of a walk in record order from record From over the set records of Records, the
// walk's visible records: the units from From to the last of the visible records next to it in the
// direction, at most Count units, across gaps of hidden records no longer than Count / 4 (reading them costs
// less than a second disk read). Each gap is passed by the bitmap's search for its next set record, not
// record by record.
Integer CountVisibleRun(const TRecordsBitmap& Records, Integer From, Integer Count, Integer Direction);

// Gaps of records the scan skips are read along when they are at most this many records long: reading them
// costs less than another system call.
constexpr Integer kScanGapBridge = 64;

class TScanReads final : public TBufferCursor {
 public:
  // The scan visits the records Visits holds.
  explicit TScanReads(const TRecordsBitmap& Visits) : FVisits(&Visits) {}
  // The scan visits every record from 1 to Count.
  explicit TScanReads(Integer Count) : FCount(Count) {}
  // The scan visits the records of Visits, ascending. REQUIRES: Visits outlives the reader.
  explicit TScanReads(const std::vector<Integer>& Visits) : FList(&Visits) {}
  // The record the scan reads now; the read-ahead counts run from it.
  void At(Integer Number) { FAt = Number; }
  bool CheckTableChanged() override { return false; }
  // Units from the current record up to the last record to visit within Count units, stopping at a gap longer
  // than kScanGapBridge.
  Integer GetReadAheadCount(Integer Count, Integer Direction) override;
  Integer GetBlobReadAheadCount(Integer /*Count*/) override { return 1; }
  // The records the scan visits.
  bool KeepsUnit(Integer Number) override;

 private:
  const TRecordsBitmap* FVisits = nullptr;
  const std::vector<Integer>* FList = nullptr;
  Integer FCount = 0;
  Integer FAt = 1;
};
