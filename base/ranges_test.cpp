/*
 * Runs the range functions over tables of texts and numbers: a text is parsed to low and high,
 * packed into one double, decoded back to text, and used for scoring. Texts that do not fit the
 * packed form must be refused by both encoders. The tests share no state, so each can run alone.
 */
#include "base/ranges.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_codec.h"

namespace {

TEST(RangesTest, ParseRangeReadsBothEndsInAnyWidthAndOrder) {
  struct Case {
    AnsiString Text;
    double Low, High;
  };
  const Case cases[] = {
      {"5～7", 5, 7},      {"0.5～1", 0.5, 1},  {"2.1～3", 2.1, 3}, {"５～７", 5, 7},
      {"7～5", 5, 7},      {"3", 3, 3},         {"", 0, 0},        {"約 5 ～ 7 SV", 5, 7},
      {"A B 5～6", 5, 6},  // a run of blanks alone is no number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cp932ToUtf8(c.Text));
    // Starting at -1 shows that the empty text really writes 0 to both ends.
    double low = -1, high = -1;
    ParseRange(c.Text, low, high);
    EXPECT_DOUBLE_EQ(c.Low, low);
    EXPECT_DOUBLE_EQ(c.High, high);
  }
  EXPECT_DOUBLE_EQ(7, RangeMaxValue("7～5"));
  TStringList numbers;
  EXPECT_EQ(2, ExtractNumbers("1.5～3", &numbers));
  EXPECT_EQ("1.5", numbers[0]);
  EXPECT_EQ("3", numbers[1]);
}

TEST(RangesTest, OrderPairFillsAMissingHighAndSwaps) {
  double low = 4, high = 0;
  OrderPair(low, high);
  EXPECT_EQ(4, high);
  low = 9, high = 2;
  OrderPair(low, high);
  EXPECT_EQ(2, low);
  EXPECT_EQ(9, high);
}

TEST(RangesTest, PackedRangesRoundTrip) {
  struct Case {
    AnsiString Text;
    double Packed;
    AnsiString Decoded;
  };
  // "98.5～99" is the largest pair here: 98.599 gives m = 98599, high = 99 and low = 98500 / 1000 =
  // 98.5. Equal ends pack as a single value, so "4～4" comes back as "4".
  const Case cases[] = {
      {"1.5～3", 1.503, "1.5～3"}, {"5～45", 5.045, "5～45"}, {"3", 3, "3"},
      {"5～7", 5.007, "5～7"},     {"2.1～3", 2.103, "2.1～3"}, {"0.5～2", 0.502, "0.5～2"},
      {"1800", 1800, "1800"},     {"7.5", 7.5, "7.5"},        {"4～4", 4, "4"},
      {"98.5～99", 98.599, "98.5～99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cp932ToUtf8(c.Text));
    const double packed = RangeEncode(c.Text);
    EXPECT_NEAR(c.Packed, packed, 1e-12);
    EXPECT_EQ(Cp932ToUtf8(c.Decoded), Cp932ToUtf8(RangeDecodeText(packed)));
  }
}

TEST(RangesTest, RangesThatCannotBePackedAreRefused) {
  // "2.55" is refused although it is a single value: m would be 2550, which decodes as high 50 and
  // low 2.5. The others have a high of 1, 100 or 2.5, or a low with two decimals.
  const char* cases[] = {"0.5～1", "1～100", "1.25～3", "2.55", "1～2.5"};
  for (const char* text : cases) {
    SCOPED_TRACE(Cp932ToUtf8(text));
    double packed = -1;
    EXPECT_FALSE(TryRangeEncode(text, packed));
    EXPECT_EQ(0, packed);
    EXPECT_THROW(RangeEncode(text), EConvertError);
  }
}

TEST(RangesTest, RangeTextsOfLowAndHigh) {
  EXPECT_EQ(Cp932ToUtf8("1.5～3"), Cp932ToUtf8(RangeText(1.5, 3)));
  EXPECT_EQ("2", RangeText(2, 0));
}

TEST(RangesTest, ScoresAgainstARange) {
  struct Case {
    double Value, Low, High, Score;
  };
  // 2 against 3 is 6.66, cut to 6.6 and not rounded to 6.7. A missing high becomes the low, so 7
  // against 10 and 0 scores 7. Reversed ends are swapped first: 13 is measured against 12, giving
  // 10.8.
  const Case cases[] = {
      {5, 10, 12, 5},    {15, 10, 12, 12.5}, {11, 10, 12, 10}, {3, 0, 0, 10},
      {7, 10, 0, 7},     {2, 3, 3, 6.6},     {3.5, 5, 6, 7},   {13, 12, 10, 10.8},
      {-1, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Value << " in " << c.Low << ".." << c.High);
    EXPECT_DOUBLE_EQ(c.Score, RangeScore(c.Value, c.Low, c.High));
  }
  double bound = 0;
  EXPECT_DOUBLE_EQ(5, RangeTextScore("10～12", bound, true, 5));
  EXPECT_EQ(10, bound);
  EXPECT_DOUBLE_EQ(12.5, PackedRangeScore(bound, false, 10.012, 15));
  EXPECT_EQ(12, bound);
}

TEST(RangesTest, RangeToIntsRoundsAfterAddingPointFortyFive) {
  Integer low = 0, high = 0;
  // 1.04 + 0.45 = 1.49 rounds to 1, and 2.06 + 0.45 = 2.51 rounds to 3.
  RangeToInts("1.04～2.06", low, high);
  EXPECT_EQ(1, low);
  EXPECT_EQ(3, high);
  RangeToInts("4", low, high);
  EXPECT_EQ(4, low);
  EXPECT_EQ(4, high);
  // Beyond 32 bits a bound is refused as a whole number read from a text is, never wrapped.
  for (const char* text : {"99999999999", "1～99999999999", "-99999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(RangeToInts(text, low, high), ERangeError);
  }
  RangeToInts("2147483646", low, high);
  EXPECT_EQ(2147483646, high);
}

}  // namespace
