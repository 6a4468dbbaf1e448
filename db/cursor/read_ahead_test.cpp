/*
 * Checks read-ahead counts on bitmaps and plain record counts built in memory, with no cursor or
 * table behind them. The scan tests place a reader with At and then ask for the count, which runs
 * from that record. The visible-run test calls CountVisibleRun directly, in both directions, over
 * the same records held in two forms. An expected value spans the units from the start to the last
 * wanted record, bridged hidden ones included.
 */
#include "db/cursor/read_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/storage/records_bitmap.h"

namespace {

TEST(ScanReadsTest, AReadFetchesTheRecordsTheScanVisitsNextAcrossShortGapsOnly) {
  // Records 10..19, then 19 + kScanGapBridge + 1 (a gap the read bridges), then one after a longer gap.
  const Integer bridged = 19 + kScanGapBridge + 1;
  // Here bridged is 84 and far is 150. The reader goes on while the next visit is at most 65 away:
  // 84 - 19 = 65 passes, 150 - 84 = 66 does not, so a read from 10 ends at 84.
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
  // From 90 there are 100 - 90 + 1 = 11 records left, fewer than the 50 asked for.
  reads.At(90);
  EXPECT_EQ(11, reads.GetReadAheadCount(50, kReadForward));
  reads.At(100);
  EXPECT_EQ(1, reads.GetReadAheadCount(50, kReadForward));
}

TEST(VisibleRunTest, AWalkInRecordOrderReadsAheadItsRunsAcrossGapsWithinAQuarterOfTheCount) {
  // 100 records, visible: 10-12, 23-24 (after a gap of 10, a quarter of 40), 36 (after a gap of 11), 98-100.
  // The count is in units, from the first record to the last visible one it reaches.
  const std::vector<Integer> visible = {10, 11, 12, 23, 24, 36, 98, 99, 100};
  struct Case {
    const char* what;
    Integer from, count, direction, units;
  };
  // The quarter is a whole-number division: counts of 40 and 41 both bridge 10 hidden records, a
  // count of 4 just one.
  const std::vector<Case> cases = {
      {"a run, a gap of a quarter bridged, then one too long", 10, 40, kReadForward, 24 - 10 + 1},
      {"from inside the run", 11, 40, kReadForward, 24 - 11 + 1},
      {"a gap one longer than a quarter", 24, 40, kReadForward, 1},
      {"a gap a quarter long, backward", 23, 40, kReadBackward, 23 - 10 + 1},
      {"a gap one too long, backward", 36, 40, kReadBackward, 1},
      {"no visible record past the gap", 10, 40, kReadBackward, 1},
      {"cut at the count", 10, 2, kReadForward, 2},
      {"a small count bridges no gap", 10, 4, kReadForward, 3},
      {"a count whose quarter is the gap", 12, 41, kReadForward, 24 - 12 + 1},
      {"the table's end", 98, 40, kReadForward, 3},
      {"a long gap within a large count, to the end", 36, 400, kReadForward, 100 - 36 + 1},
      {"one wanted", 10, 1, kReadForward, 1},
  };
  // Set record by record, a few records are listed beside the bits; a bit cleared ends the list.
  for (const bool listed : {true, false}) {
    TRecordsBitmap records;
    records.SetCount(100);
    for (const Integer n : visible) records.SetBit(n);
    // Record 50 is hidden before and after, so both passes expect the same units.
    if (!listed) {
      records.SetBit(50);
      records.ClearBit(50);
    }
    // A bitmap in the wrong form ends the test here, as the cases would otherwise cover one form
    // twice.
    ASSERT_EQ(listed, records.Listing());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (listed ? ", listed" : ", in words"));
      EXPECT_EQ(c.units, CountVisibleRun(records, c.from, c.count, c.direction));
    }
  }
}

}  // namespace
