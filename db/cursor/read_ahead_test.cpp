#include "db/cursor/read_ahead.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/storage/records_bitmap.h"

namespace {

TEST(ScanReadsTest, AReadFetchesTheRecordsTheScanVisitsNextAcrossShortGapsOnly) {
  // Records 10..19, then 19 + kScanGapBridge + 1 (a gap the read bridges), then one after a longer gap.
  const Integer bridged = 19 + kScanGapBridge + 1;
  const Integer far = bridged + kScanGapBridge + 2;
  TRecordsBitmap visits;
  visits.SetCount(far + 10);
  for (Integer n = 10; n <= 19; ++n) visits.SetBit(n);
  visits.SetBit(bridged);
  visits.SetBit(far);
  struct Case {
    const char* what;
    Integer at, count, direction, units;
  };
  const std::vector<Case> cases = {
      {"the run, then the bridged gap", 10, 1000, kReadForward, bridged - 10 + 1},
      {"cut at the count", 10, 4, kReadForward, 4},
      {"from inside the run", 15, 1000, kReadForward, bridged - 15 + 1},
      {"the last visit alone", far, 1000, kReadForward, 1},
      {"one wanted", 10, 1, kReadForward, 1},
      {"not forward", 10, 1000, kReadBackward, 1},
  };
  TScanReads reads(visits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reads.At(c.at);
    EXPECT_EQ(c.units, reads.GetReadAheadCount(c.count, c.direction));
  }
  EXPECT_FALSE(reads.CheckTableChanged());
}

TEST(ScanReadsTest, AScanOfEveryRecordReadsUpToTheLastRecord) {
  TScanReads reads(100);
  reads.At(1);
  EXPECT_EQ(50, reads.GetReadAheadCount(50, kReadForward));
  reads.At(90);
  EXPECT_EQ(11, reads.GetReadAheadCount(50, kReadForward));
  reads.At(100);
  EXPECT_EQ(1, reads.GetReadAheadCount(50, kReadForward));
}

}  // namespace
