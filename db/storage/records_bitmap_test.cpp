/*
 * Checks a bitmap of record numbers against hand-worked answers and plain scans. One helper sets
 * up a bitmap record by record, and another reads it back through GetBit alone, so that the kept
 * count, the list of set records and the searches can be compared with the bits themselves. A
 * third looks through the block for bits past Count, since such a bit would turn into a set record
 * once the bitmap grows. The larger tests are driven by tables: some build a new bitmap for each
 * case, while the last carries one bitmap through a fixed sequence of changes, so there the order
 * of the steps matters.
 */
#include "db/storage/records_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Whether every bit of the block beyond Count is clear.
bool ClearBeyondCount(const TRecordsBitmap& bitmap) {
  // BlockSize is in bytes and may cover more words than WordCount after a cut, so the scan takes
  // its length from the block: words that are no longer in use have to be clear too.
  const Integer words = bitmap.BlockSize() / 4;
  for (Integer i = 0; i < words; ++i) {
    for (Integer b = 0; b < 32; ++b) {
      // i * 32 + b counts bits from 0 while records count from 1, so bit Count is the first one
      // out of use. With a Count of 33 that is bit 1 of word 1, which would be record 34.
      if (i * 32 + b >= bitmap.Count() && (bitmap.Bits()[i] >> b & 1u) != 0) return false;
    }
  }
  return true;
}

// Builds the expected answer for other checks: it tests each record with GetBit and asks neither
// CountSet nor AppendSet, so a wrong count or list cannot hide behind it. The result ascends,
// which lets it be compared directly with what AppendSet gives.
std::vector<Integer> SetRecords(const TRecordsBitmap& bitmap) {
  std::vector<Integer> records;
  for (Integer n = 1; n <= bitmap.Count(); ++n) {
    if (bitmap.GetBit(n)) records.push_back(n);
  }
  return records;
}

// Adds to what the bitmap already holds: SetCount keeps the records within the new count, so a
// bitmap in use must be clear beforehand if it is to end with just these records. SetCount has to
// come first, as SetBit requires each record to be within Count.
void Fill(TRecordsBitmap& bitmap, Integer count, std::initializer_list<Integer> records) {
  bitmap.SetCount(count);
  for (Integer n : records) bitmap.SetBit(n);
}

// The records chosen sit at both ends of a word: 32 is bit 31 of word 0, while 33 is bit 0 of word
// 1 and 64 its bit 31. An index that forgot the step from 1-based to 0-based would put 32 in the
// wrong word.
TEST(RecordsBitmapTest, RecordNIsBitNMinusOneOfWordNMinusOneDiv32) {
  TRecordsBitmap bitmap;
  bitmap.SetCount(64);
  bitmap.SetBit(1);
  EXPECT_EQ(bitmap.Bits()[0], 0x00000001u);
  bitmap.SetBit(32);
  EXPECT_EQ(bitmap.Bits()[0], 0x80000001u);
  bitmap.SetBit(33);
  bitmap.SetBit(64);
  EXPECT_EQ(bitmap.Bits()[1], 0x80000001u);
  bitmap.ClearBit(32);
  EXPECT_EQ(bitmap.Bits()[0], 0x00000001u);
  EXPECT_TRUE(bitmap.GetBit(1));
  EXPECT_FALSE(bitmap.GetBit(2));
  EXPECT_TRUE(bitmap.GetBit(64));
}

// For 100 records: 100 div 32 is 3 with 4 left over, so 4 words are needed, giving 128 rounded
// records, 4 partial bits and 16 bytes. A count of exactly 32 has 0 partial bits, which means a
// full last word and not an empty one.
TEST(RecordsBitmapTest, CountGivesWholeWordsAndThePartialBitsOfTheLast) {
  struct Case {
    Integer count, rounded, partial, words, blockSize;
  } cases[] = {
      {0, 0, 0, 0, 0}, {1, 32, 1, 1, 4}, {32, 32, 0, 1, 4}, {33, 64, 1, 2, 8}, {100, 128, 4, 4, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TRecordsBitmap bitmap;
    bitmap.SetCount(c.count);
    EXPECT_EQ(bitmap.Count(), c.count);
    EXPECT_EQ(bitmap.RoundedCount(), c.rounded);
    EXPECT_EQ(bitmap.PartialBits(), c.partial);
    EXPECT_EQ(bitmap.WordCount(), c.words);
    EXPECT_EQ(bitmap.BlockSize(), c.blockSize);
    EXPECT_TRUE(ClearBeyondCount(bitmap));
  }
}

TEST(RecordsBitmapTest, SetAllAndInvertStopAtCount) {
  TRecordsBitmap bitmap;
  bitmap.SetCount(33);
  bitmap.SetAll();
  EXPECT_EQ(bitmap.CountSet(), 33);
  // Record 33 is the one record in the second word, so filling must leave the other 31 bits of
  // that word clear.
  EXPECT_EQ(bitmap.Bits()[1], 0x00000001u);
  bitmap.Invert();
  EXPECT_EQ(bitmap.CountSet(), 0);
  EXPECT_TRUE(ClearBeyondCount(bitmap));
  // The inversion of a full bitmap has just left it empty, so Fill ends with records 2 and 33
  // alone; inverting these leaves 33 - 2 = 31 records.
  Fill(bitmap, 33, {2, 33});
  bitmap.Invert();
  EXPECT_EQ(bitmap.CountSet(), 31);
  EXPECT_FALSE(bitmap.GetBit(33));
  EXPECT_TRUE(ClearBeyondCount(bitmap));
  bitmap.ClearAll();
  EXPECT_EQ(bitmap.CountSet(), 0);
}

TEST(RecordsBitmapTest, ShrinkingClearsTheRecordsBeyondTheNewCountOnly) {
  TRecordsBitmap bitmap;
  Fill(bitmap, 100, {10, 50, 90});
  bitmap.SetCount(60);
  EXPECT_EQ(SetRecords(bitmap), (std::vector<Integer>{10, 50}));
  EXPECT_EQ(bitmap.BlockSize(), 16) << "the block never shrinks while in use";
  EXPECT_TRUE(ClearBeyondCount(bitmap));
  // Growing back to 100 makes record 90 addressable again within the same block. It must come back
  // clear, which holds only if the cut to 60 cleared its bit and did not merely lower the count.
  bitmap.SetCount(100);
  EXPECT_EQ(SetRecords(bitmap), (std::vector<Integer>{10, 50}));
  bitmap.SetCount(200);
  // 200 records need 7 words, more than the 4 in the block, so this growth reallocates to 28 bytes
  // and the old bits have to be carried over.
  EXPECT_EQ(bitmap.BlockSize(), 28);
  EXPECT_EQ(SetRecords(bitmap), (std::vector<Integer>{10, 50}));
  bitmap.SetCount(0);
  EXPECT_EQ(bitmap.Bits(), nullptr);
  EXPECT_EQ(bitmap.BlockSize(), 0);
}

// Records 3, 32, 33, the whole word of 65..96, and 100: 36 set records in a bitmap of 100.
class RecordsBitmapSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fill(FBitmap, 100, {3, 32, 33, 100});
    for (Integer n = 65; n <= 96; ++n) FBitmap.SetBit(n);
  }
  TRecordsBitmap FBitmap;
};

TEST_F(RecordsBitmapSearchTest, CountSetTakesFullWordsWhole) { EXPECT_EQ(FBitmap.CountSet(), 36); }

// The starts and counts cross word borders and the full word: from 33, the 32nd record is 96, the
// end of the run 65..96, and the 33rd is 100. A negative start searches from the beginning, while
// a start past Count or a k of 0 finds nothing.
TEST_F(RecordsBitmapSearchTest, FindNextGivesTheKthSetRecordAfterN) {
  struct Case {
    Integer from, k;
    bool found;
    Integer record;
  } cases[] = {
      {0, 1, true, 3},    {0, 2, true, 32},    {0, 3, true, 33},    {3, 1, true, 32},
      {33, 1, true, 65},  {33, 32, true, 96},  {33, 33, true, 100}, {0, 36, true, 100},
      {-5, 1, true, 3},   {100, 1, false, 0},  {0, 37, false, 0},   {96, 2, false, 0},
      {3, 0, false, 0},   {150, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " k " << c.k);
    Integer n = c.from;
    EXPECT_EQ(FBitmap.FindNext(n, c.k), c.found);
    // A failed search must leave n as it was, so the record column is ignored where found is
    // false.
    EXPECT_EQ(n, c.found ? c.record : c.from);
  }
}

// The mirror of the forward search: from 100, the run 96 down to 65 gives 32 records, so the 33rd
// is record 33. A start beyond Count, such as 1000, is valid and finds the last set record first.
TEST_F(RecordsBitmapSearchTest, FindPriorGivesTheKthSetRecordBeforeN) {
  struct Case {
    Integer from, k;
    bool found;
    Integer record;
  } cases[] = {
      {101, 1, true, 100}, {1000, 1, true, 100}, {100, 1, true, 96}, {100, 33, true, 33},
      {65, 1, true, 33},   {33, 1, true, 32},    {4, 1, true, 3},    {101, 36, true, 3},
      {3, 1, false, 0},    {1, 1, false, 0},     {0, 1, false, 0},   {101, 37, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " k " << c.k);
    Integer n = c.from;
    EXPECT_EQ(FBitmap.FindPrior(n, c.k), c.found);
    EXPECT_EQ(n, c.found ? c.record : c.from);
  }
}

// Sparse bitmaps are passed over eight words at a time: set records after long clear stretches, at the edges
// of such stretches and in the last, partial word are all found and counted.
TEST(RecordsBitmapTest, AppendSetAndCountSetFindEverySetRecordOfASparseBitmap) {
  // Eight words hold 256 records, so 256 and 257 lie on either side of the first such border, and
  // 512 and 513 on either side of the second. Record 9001 is the last of the bitmap, bit 8 of word
  // 281, in a word with 9 bits in use.
  const std::vector<std::vector<Integer>> cases = {
      {},
      {1},
      {256, 257},
      {1, 255, 256, 512, 513, 4000, 4001},
      {3000, 5000, 9000, 9001},
  };
  for (const std::vector<Integer>& records : cases) {
    SCOPED_TRACE(testing::Message() << records.size() << " records");
    TRecordsBitmap bitmap;
    bitmap.SetCount(9001);
    for (Integer n : records) bitmap.SetBit(n);
    // The leading -1 shows that AppendSet adds to the vector: had it replaced the contents, the
    // erase below would take away a real record and the comparison would fail.
    std::vector<Integer> found = {-1};
    bitmap.AppendSet(found);
    found.erase(found.begin());
    EXPECT_EQ(found, records);
    EXPECT_EQ(bitmap.CountSet(), static_cast<Integer>(records.size()));
  }
}

// A bitmap set record by record after clearing is searched through its list of set records; the answers
// must be those of its words, for every start and count, listed in order or not, and after a change drops the
// list.
TEST(RecordsBitmapTest, SearchesThroughTheListOfSetRecordsAgreeWithTheWords) {
  struct Case {
    const char* name;
    std::vector<Integer> records;
    bool dropList;
    std::vector<Integer> cleared = {};  // cleared afterwards
    std::vector<Integer> kept = {};     // when not empty, and-ed with a bitmap of these
  };
  const Case cases[] = {
      {"listed in order", {2, 31, 32, 33, 700, 9000}, false},
      {"listed out of order", {700, 2, 9000, 33, 31}, false},
      {"no longer listed", {5, 64, 65, 8999}, true},
      {"none listed", {}, false},
      {"listed in order, some cleared", {2, 31, 32, 33, 700, 9000}, false, {31, 9000, 4}},
      {"listed out of order, one cleared", {700, 2, 9000, 33, 31}, false, {33}},
      {"listed, and-ed with another", {2, 31, 32, 33, 700, 9000}, false, {}, {1, 32, 33, 9000}},
      {"listed, and-ed, then cleared", {2, 31, 32, 700, 9000}, false, {700}, {2, 700, 8000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordsBitmap bitmap;
    bitmap.SetCount(9000);
    bitmap.ClearAll();
    for (Integer n : c.records) bitmap.SetBit(n);
    // Setting and then clearing record 1 leaves the bits as they were, but clearing a bit ends the
    // listing. A case that asks for this must not hold record 1 itself, or the clearing would
    // remove it.
    if (c.dropList) {
      bitmap.SetBit(1);  // out of order
      bitmap.ClearBit(1);
    }
    // The expected records are worked out from the case alone. In the last case, and-ing leaves 2
    // and 700, clearing takes 700, and just 2 remains; 8000, set only in the other bitmap, must
    // not appear.
    std::vector<Integer> sorted;
    for (Integer n : c.records) {
      // An empty kept list means that no and takes place, so it lets every record through instead
      // of none.
      const bool kept = c.kept.empty() || std::find(c.kept.begin(), c.kept.end(), n) != c.kept.end();
      if (kept && std::find(c.cleared.begin(), c.cleared.end(), n) == c.cleared.end()) sorted.push_back(n);
    }
    std::sort(sorted.begin(), sorted.end());
    if (!c.kept.empty()) {
      TRecordsBitmap other;
      other.SetCount(9000);
      other.ClearAll();
      for (Integer n : c.kept) other.SetBit(n);
      bitmap.AndWith(other);
    }
    for (Integer n : c.cleared) bitmap.ClearBit(n);
    EXPECT_EQ(static_cast<Integer>(sorted.size()), bitmap.CountSet());
    std::vector<Integer> listed;
    bitmap.AppendSet(listed);
    EXPECT_EQ(sorted, listed);
    for (Integer n = 1; n <= 9000; ++n) {
      // ASSERT ends the test at the first record that differs, where EXPECT could report thousands
      // of them.
      ASSERT_EQ(std::binary_search(sorted.begin(), sorted.end(), n), bitmap.GetBit(n)) << "record " << n;
    }
    for (Integer from = -1; from <= 9001; from += (from < 40 || from > 8990 || from % 97 == 0) ? 1 : 97) {
      for (Integer k = 1; k <= 3; ++k) {
        SCOPED_TRACE(testing::Message() << "from " << from << " k " << k);
        // upper_bound gives the first record greater than from, so the k-th one after it is k - 1
        // further on. With 2, 31, 32, 33 listed, from 31 and k 2 it points at 32 and the answer is
        // 33.
        const auto after = std::upper_bound(sorted.begin(), sorted.end(), from);
        Integer n = from;
        const bool next = sorted.end() - after >= k;
        EXPECT_EQ(bitmap.FindNext(n, k), next);
        // The iterator is read only when enough records follow; otherwise it would point past the
        // end of the vector.
        EXPECT_EQ(n, next ? *(after + (k - 1)) : from);
        // lower_bound stops at the first record not below from, so from itself is left out and the
        // k-th prior record is k places back. From 32 with k 2, in 2, 31, 32, 33, that is record
        // 2.
        const auto before = std::lower_bound(sorted.begin(), sorted.end(), from);
        n = from;
        const bool prior = from > 1 && before - sorted.begin() >= k;
        EXPECT_EQ(bitmap.FindPrior(n, k), prior);
        EXPECT_EQ(n, prior ? *(before - k) : from);
      }
    }
  }
}

// A bitmap that was never given a count has no block, so the searches must answer from the count
// of 0 without reading a word, even when the start lies beyond it.
TEST(RecordsBitmapTest, EmptyBitmapFindsNothing) {
  TRecordsBitmap bitmap;
  Integer n = 0;
  EXPECT_FALSE(bitmap.FindNext(n));
  n = 5;
  EXPECT_FALSE(bitmap.FindPrior(n));
  EXPECT_EQ(bitmap.CountSet(), 0);
}

TEST(RecordsBitmapTest, AndAndOrCombineWordByWordWithinCount) {
  TRecordsBitmap a, b;
  Fill(a, 40, {1, 33, 40});
  Fill(b, 40, {33, 35, 40});
  TRecordsBitmap both;
  both.Assign(a);
  both.AndWith(b);
  EXPECT_EQ(SetRecords(both), (std::vector<Integer>{33, 40}));
  TRecordsBitmap either;
  either.Assign(a);
  either.OrWith(b);
  EXPECT_EQ(SetRecords(either), (std::vector<Integer>{1, 33, 35, 40}));

  // A longer bitmap never sets bits beyond this one's Count, and a shorter one clears what it lacks.
  TRecordsBitmap longer, shorter;
  // Records 41 and 50 share word 1 with this bitmap's own 33..40, so limiting the or to whole
  // words is not enough: the unused bits of the last word have to be masked off as well.
  Fill(longer, 70, {41, 50, 33});
  Fill(shorter, 20, {1});
  either.OrWith(longer);
  EXPECT_EQ(SetRecords(either), (std::vector<Integer>{1, 33, 35, 40}));
  EXPECT_TRUE(ClearBeyondCount(either));
  // The shorter bitmap has one word and this one two. The first is combined and keeps record 1;
  // the second has no counterpart and must be cleared, which removes 33, 35 and 40.
  either.AndWith(shorter);
  EXPECT_EQ(SetRecords(either), (std::vector<Integer>{1}));
}

TEST(RecordsBitmapTest, AssignTakesCountAndBitsAndDropsTheOldOnes) {
  TRecordsBitmap source, target;
  Fill(source, 70, {2, 69});
  Fill(target, 200, {5, 150});
  target.Assign(source);
  EXPECT_EQ(target.Count(), 70);
  EXPECT_EQ(SetRecords(target), (std::vector<Integer>{2, 69}));
  EXPECT_TRUE(ClearBeyondCount(target));
  // Growing to 200 brings the target's old record 150 back into range, so it shows up here if the
  // copy left its bit behind.
  target.SetCount(200);
  EXPECT_EQ(SetRecords(target), (std::vector<Integer>{2, 69}));

  TRecordsBitmap empty;
  target.Assign(empty);
  EXPECT_EQ(target.Count(), 0);
  EXPECT_EQ(target.CountSet(), 0);

  // A bitmap without a block takes one for the words it copies: every bit of it comes from the source,
  // whose block is larger than its count after a cut.
  TRecordsBitmap cut;
  Fill(cut, 200, {1, 100, 101, 199});
  // Cuts off record 199 but keeps the 7-word block, although 101 records need just 4 words. Of the
  // records cleared next, only 1 was set, so 100 and 101 remain.
  cut.SetCount(101);
  for (Integer n : {1, 33, 64}) cut.ClearBit(n);
  TRecordsBitmap fresh;
  fresh.Assign(cut);
  EXPECT_EQ(fresh.Count(), 101);
  EXPECT_EQ(SetRecords(fresh), (std::vector<Integer>{100, 101}));
  EXPECT_TRUE(ClearBeyondCount(fresh));
  fresh.SetCount(300);
  EXPECT_EQ(SetRecords(fresh), (std::vector<Integer>{100, 101}));
}

// A copy over a bitmap that lists its records clears only the listed bits and sets the source's: whatever the
// two held before (listed in or out of order, no longer listed, a smaller or larger count, no block), the copy
// holds the source's records and no other, and clearing and filling it afterwards reach every record.
TEST(RecordsBitmapTest, AssignKeepsNoRecordOfTheTargetAndClearAllAndSetAllReachEveryRecord) {
  // Make is a plain function pointer, so the lambdas in the tables must not capture anything; each
  // receives a newly constructed bitmap.
  struct TState {
    const char* Name;
    void (*Make)(TRecordsBitmap&);
  };
  const TState targets[] = {
      {"no block", [](TRecordsBitmap&) {}},
      {"listed, smaller count", [](TRecordsBitmap& b) { Fill(b, 100, {5, 64, 90}); }},
      {"listed, same count", [](TRecordsBitmap& b) { Fill(b, 300, {5, 90, 298}); }},
      {"listed out of order", [](TRecordsBitmap& b) { Fill(b, 300, {200, 3, 150}); }},
      {"listed, larger count", [](TRecordsBitmap& b) { Fill(b, 400, {5, 350, 399}); }},
      {"no longer listed", [](TRecordsBitmap& b) { Fill(b, 300, {7, 299}); b.Invert(); }},
      {"cleared after being filled", [](TRecordsBitmap& b) { Fill(b, 300, {}); b.SetAll(); b.ClearAll(); b.SetBit(77); }},
  };
  const TState sources[] = {
      {"listed", [](TRecordsBitmap& b) { Fill(b, 300, {2, 150, 299}); }},
      {"listed out of order", [](TRecordsBitmap& b) { Fill(b, 300, {299, 2, 90}); }},
      {"nothing set", [](TRecordsBitmap& b) { Fill(b, 300, {}); }},
      {"no longer listed", [](TRecordsBitmap& b) { Fill(b, 300, {5, 90}); b.Invert(); }},
      {"a smaller count", [](TRecordsBitmap& b) { Fill(b, 40, {1, 40}); }},
  };
  for (const TState& t : targets) {
    for (const TState& s : sources) {
      SCOPED_TRACE(std::string(t.Name) + " <- " + s.Name);
      TRecordsBitmap source, target;
      s.Make(source);
      t.Make(target);
      target.Assign(source);
      // Read after the copy, so the expected records are those the source still holds once it has
      // been copied from.
      const std::vector<Integer> records = SetRecords(source);
      EXPECT_EQ(target.Count(), source.Count());
      EXPECT_EQ(SetRecords(target), records);
      EXPECT_EQ(target.CountSet(), static_cast<Integer>(records.size()));
      std::vector<Integer> listed;
      target.AppendSet(listed);
      EXPECT_EQ(listed, records);
      EXPECT_TRUE(ClearBeyondCount(target));
      // A bitmap that lists its records may be cleared through that list, so a bit left from the
      // old target and missing from the list would survive this and be seen by the scan.
      target.ClearAll();
      EXPECT_EQ(SetRecords(target), std::vector<Integer>{});
      target.SetAll();
      EXPECT_EQ(static_cast<Integer>(SetRecords(target).size()), target.Count());
      EXPECT_TRUE(ClearBeyondCount(target));
      // Takes one record out of a full bitmap, so the next SetAll must notice that it is no longer
      // full. The smallest source has 40 records, so record 1 is within Count for each pair.
      target.ClearBit(1);
      target.SetAll();
      EXPECT_TRUE(target.GetBit(1));
      target.ClearAll();
      EXPECT_EQ(SetRecords(target), std::vector<Integer>{});
    }
  }
}

TEST(RecordsBitmapTest, SwapExchangesCountsBitsAndLists) {
  TRecordsBitmap a, b;
  Fill(a, 70, {2, 69});
  Fill(b, 300, {5, 150, 299});
  // Leaves b with 300 - 3 = 297 records and no list, while a still lists its two, so the swap has
  // to exchange the listing state along with the bits and counts.
  b.Invert();
  a.Swap(b);
  EXPECT_EQ(a.Count(), 300);
  EXPECT_EQ(a.CountSet(), 297);
  EXPECT_FALSE(a.GetBit(150));
  EXPECT_EQ(b.Count(), 70);
  EXPECT_EQ(SetRecords(b), (std::vector<Integer>{2, 69}));
  std::vector<Integer> listed;
  b.AppendSet(listed);
  EXPECT_EQ(listed, (std::vector<Integer>{2, 69}));
  EXPECT_TRUE(ClearBeyondCount(a));
  EXPECT_TRUE(ClearBeyondCount(b));
}

}  // namespace

// The count and the list of set records are kept through every change: setting or clearing a bit twice,
// records set out of order or more of them than are listed beside the bits, whole-bitmap changes, copies,
// combinations and a count cut below set records all leave CountSet and AppendSet giving the records set.
TEST(RecordsBitmapTest, CountSetAndAppendSetFollowEveryChange) {
  TRecordsBitmap other;
  Fill(other, 100, {3, 64, 99});
  struct TStep {
    const char* Name;
    void (*Apply)(TRecordsBitmap&, const TRecordsBitmap&);
  };
  // Each step starts from what the one before it left, so moving or removing a step changes the
  // later ones. From 1, 64, 65 the first gives 1, 7, 64, 65; after the clearing and the inversion
  // 97 records are set, and the and leaves 3 and 99. SetBit needs its record within Count, so the
  // steps after a cut grow the bitmap first.
  const std::vector<TStep> steps = {
      {"set twice, out of order", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.SetBit(7); b.SetBit(7); b.SetBit(64); }},
      {"copied while listed", [](TRecordsBitmap& b, const TRecordsBitmap&) { TRecordsBitmap c; c.Assign(b); b.ClearAll(); b.Assign(c); }},
      {"clear twice", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.ClearBit(7); b.ClearBit(7); b.ClearBit(8); }},
      {"invert", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.Invert(); }},
      {"and", [](TRecordsBitmap& b, const TRecordsBitmap& o) { b.AndWith(o); }},
      {"set after and", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.SetBit(50); b.SetBit(3); }},
      {"or", [](TRecordsBitmap& b, const TRecordsBitmap& o) { b.OrWith(o); }},
      {"set all", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.SetAll(); }},
      {"cut", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.SetCount(40); }},
      {"grow", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.SetCount(100); b.SetBit(100); }},
      {"assign", [](TRecordsBitmap& b, const TRecordsBitmap& o) { b.Assign(o); }},
      {"swapped with a changed copy", [](TRecordsBitmap& b, const TRecordsBitmap& o) { TRecordsBitmap c; c.Assign(o); c.SetBit(20); b.Swap(c); }},
      {"clear all, set descending", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.ClearAll(); b.SetBit(90); b.SetBit(2); }},
      {"many records", [](TRecordsBitmap& b, const TRecordsBitmap&) { for (Integer n = 100; n >= 41; --n) b.SetBit(n); }},
      {"clear all, set ascending", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.ClearAll(); b.SetBit(1); b.SetBit(33); }},
      {"to nothing", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.SetCount(0); }},
      {"from nothing", [](TRecordsBitmap& b, const TRecordsBitmap&) { b.SetCount(70); b.SetBit(70); b.SetBit(5); }},
  };
  TRecordsBitmap bitmap;
  Fill(bitmap, 100, {1, 64, 65});
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Apply(bitmap, other);
    // The bits are read afresh after each step, so the steps need no expected lists of their own.
    const std::vector<Integer> records = SetRecords(bitmap);
    EXPECT_EQ(bitmap.CountSet(), static_cast<Integer>(records.size()));
    // Counted twice: the count filled in by the first is the same.
    EXPECT_EQ(bitmap.CountSet(), static_cast<Integer>(records.size()));
    // Declared inside the loop because AppendSet adds to what the vector holds; a shared one would
    // still contain the records of earlier steps.
    std::vector<Integer> listed;
    bitmap.AppendSet(listed);
    EXPECT_EQ(listed, records);
  }
}
