/*
 * Pins down the integer conversions, the rounding of Extended values and the random generator at
 * the edges of their ranges. Conversion and rounding tests are mostly tables of input and expected
 * result, run under SCOPED_TRACE so that a failure names its case. The parsing tests put the same
 * text through the Try, raising and default forms, which share one parser and must agree. The
 * random tests set the global RandSeed before drawing, and their expected values follow from
 * stepping that seed by hand.
 */
#include "platform/rtl/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/rtl/exceptions.h"

TEST(IntToStr, EveryIntegerTypeKeepsItsFullValue) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-1), "-1");
  EXPECT_EQ(IntToStr(Integer{INT32_MIN}), "-2147483648");
  // The magnitude 2^63 has no positive Int64, so it is formed as an unsigned value before the
  // digits are made.
  EXPECT_EQ(IntToStr(Int64{INT64_MIN}), "-9223372036854775808");
  EXPECT_EQ(IntToStr(Int64{INT64_MAX}), "9223372036854775807");
  // At most one of long and long long is Int64 itself; the other reaches the template overload,
  // which widens it.
  EXPECT_EQ(IntToStr(-5L), "-5");
  EXPECT_EQ(IntToStr(-5LL), "-5");
  EXPECT_EQ(IntToStr(4000000000u), "4000000000");  // not cut to an Integer
  EXPECT_EQ(IntToStr(Cardinal{UINT32_MAX}), "4294967295");
  EXPECT_EQ(IntToStr(std::uint64_t{UINT64_MAX}), "18446744073709551615");
  EXPECT_EQ(IntToStr(static_cast<short>(-7)), "-7");
}

TEST(IntToHex, PadsToDigitsAndShowsNegativesAsTheirBitPattern) {
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The digit loop runs once even for zero, so asking for no digits still gives one. A negative
  // digit count, as in the next case, simply adds no padding.
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(10, -3), "A");
  EXPECT_EQ(IntToHex(0x1234ABCD, 2), "1234ABCD");
  EXPECT_EQ(IntToHex(-1, 1), "FFFFFFFF");
  EXPECT_EQ(IntToHex(Int64{-1}, 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(Int64{0x123456789}, 12), "000123456789");
  EXPECT_EQ(IntToHex(0x123456789LL, 1), "123456789");
  EXPECT_EQ(IntToHex(Cardinal{0xFFFFFFFF}, 1), "FFFFFFFF");
}

TEST(StrToInt, AcceptsSignsBlanksAndHexPrefixes) {
  struct Case { const char* s; Integer expected; };
  // A minus sign limits the magnitude to 2^31, in hex too, which just admits "-$80000000". Without
  // a minus, hex may fill all 32 bits, so "$FFFFFFFF" is taken as a pattern and becomes -1.
  const Case cases[] = {
      {"0", 0},           {"123", 123},      {"  42", 42},       {"+7", 7},
      {"-7", -7},         {" -0", 0},        {"007", 7},         {"$FF", 255},
      {"$ff", 255},       {"0x1f", 31},      {"0XFF", 255},      {"x10", 16},
      {"X10", 16},        {"-$10", -16},     {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},            {"$7FFFFFFF", INT32_MAX},
      {"$FFFFFFFF", -1},  {"$80000000", INT32_MIN},               {"-$80000000", INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(StrToInt(c.s), c.expected);
    // No case expects 99, so a call that reports success without storing a result shows up.
    Integer v = 99;
    EXPECT_TRUE(TryStrToInt(c.s, v));
    EXPECT_EQ(v, c.expected);
  }
}

TEST(StrToInt, RejectsTrailingTextMissingDigitsAndOutOfRange) {
  // The limit is tested before each digit is added: for "2147483648" the parser holds 214748364
  // and refuses the 8, since (2147483647 - 8) / 10 is 214748363. The last entry passes its length
  // explicitly, because a plain literal would end at the NUL and read as a valid "12".
  const AnsiString cases[] = {
      "",   " ",  "abc", "12 ", "12a", "1 2", "--1", "+-1", "- 1", "-",  "$", "0x", "x", "$-1",
      "1.0", "1e3", "2147483648", "-2147483649", "$100000000", "-$80000001", "$FFFFFFFFFFFFFFFF",
      AnsiString("12\0", 3),
  };
  for (const AnsiString& s : cases) {
    SCOPED_TRACE("[" + s + "]");
    Integer v = 0;
    EXPECT_FALSE(TryStrToInt(s, v));
    EXPECT_THROW(StrToInt(s), EConvertError);
    EXPECT_EQ(StrToIntDef(s, -5), -5);
  }
  EXPECT_EQ(StrToIntDef("12", -5), 12);
}

TEST(StrToInt, ErrorNamesTheText) {
  try {
    StrToInt("abc");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
  try {
    StrToInt64("9223372036854775808");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'9223372036854775808' is not a valid integer value");
  }
}

TEST(StrToInt64, CoversTheWholeInt64Range) {
  struct Case { const char* s; Int64 expected; };
  const Case cases[] = {
      {"4294967296", 4294967296LL},  // past 32 bits
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"$FFFFFFFF", 0xFFFFFFFFLL},   // positive as an Int64
      {"$FFFFFFFFFFFFFFFF", -1},
      {"$8000000000000000", INT64_MIN},
      {"  -0x10", -16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(StrToInt64(c.s), c.expected);
  }
  // 18446744073709551616 is 2^64 and would wrap to 0 in unsigned arithmetic; the check before the
  // multiplication refuses its last digit.
  const char* bad[] = {"9223372036854775808", "-9223372036854775809", "$10000000000000000",
                       "18446744073709551616", "99999999999999999999999", "1 "};
  for (const char* s : bad) {
    SCOPED_TRACE(s);
    Int64 v = 0;
    EXPECT_FALSE(TryStrToInt64(s, v));
    EXPECT_THROW(StrToInt64(s), EConvertError);
    EXPECT_EQ(StrToInt64Def(s, 7), 7);
  }
}

TEST(Round, HalvesGoToTheEvenNeighbour) {
  struct Case { Extended x; Int64 expected; };
  // At an exact half the truncated part decides: 2.5 keeps the even 2, 3.5 moves from the odd 3 to
  // 4, and -1.5 moves from -1 away from zero to -2.
  const Case cases[] = {
      {0.5L, 0},      {1.5L, 2},      {2.5L, 2},      {3.5L, 4},      {-0.5L, 0},
      {-1.5L, -2},    {-2.5L, -2},    {2.4999999L, 2}, {2.5000001L, 3}, {-2.5000001L, -3},
      {0.0L, 0},      {-0.4L, 0},     {1e15L + 0.5L, 1000000000000000LL},
      {9007199254740993.5L, 9007199254740994LL},   // needs more than a double's 53 bits
      {9223372036854775807.0L, INT64_MAX},
      {-9223372036854775808.0L, INT64_MIN},
  };
  for (const Case& c : cases) {
    // The cast is for the trace text only and may lose digits; Round still gets the full Extended.
    SCOPED_TRACE(static_cast<double>(c.x));
    EXPECT_EQ(Round(c.x), c.expected);
  }
}

TEST(RoundTrunc, RaiseInvalidOpOutsideInt64) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  // -2^63 - 1 needs 64 significant bits. In a narrower type it would round to -2^63, which is in
  // range, and nothing would be raised.
  const Extended bad[] = {std::numeric_limits<Extended>::quiet_NaN(), inf, -inf, 1e19L, -1e19L,
                          9223372036854775808.0L, -9223372036854775809.0L};
  for (Extended x : bad) {
    SCOPED_TRACE(static_cast<double>(x));
    EXPECT_THROW(Round(x), EInvalidOp);
    EXPECT_THROW(Trunc(x), EInvalidOp);
  }
  // 2^63 - 0.5 truncates into range but rounds (to even) to 2^63.
  EXPECT_THROW(Round(9223372036854775807.5L), EInvalidOp);
  EXPECT_EQ(Trunc(9223372036854775807.5L), INT64_MAX);
}

TEST(Trunc, CutsTowardZero) {
  EXPECT_EQ(Trunc(2.9L), 2);
  EXPECT_EQ(Trunc(-2.9L), -2);
  EXPECT_EQ(Trunc(-0.5L), 0);
  EXPECT_EQ(Trunc(-9223372036854775808.0L), INT64_MIN);
}

TEST(IntFrac, SplitTowardZero) {
  EXPECT_EQ(Int(2.75L), 2.0L);
  EXPECT_EQ(Int(-2.75L), -2.0L);
  EXPECT_EQ(Frac(2.75L), 0.75L);
  EXPECT_EQ(Frac(-2.75L), -0.75L);
  EXPECT_EQ(Int(1e30L), 1e30L);
  // At this size neighbouring Extended values lie more than 1 apart, so there is no fraction to
  // split off.
  EXPECT_EQ(Frac(1e30L), 0.0L);
  const Extended inf = std::numeric_limits<Extended>::infinity();
  EXPECT_EQ(Int(inf), inf);
  EXPECT_THROW(Frac(inf), EInvalidOp);
  EXPECT_TRUE(std::isnan(Frac(std::numeric_limits<Extended>::quiet_NaN())));
}

// RandSeed is global to the process, so the fixture puts back the value it found and the seeds set
// here do not leak into other tests.
class RandomTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = RandSeed; }
  void TearDown() override { RandSeed = saved_; }
  Integer saved_ = 0;
};

// Seeds by hand from RandSeed := RandSeed * 0x08088405 + 1: 0 -> 1 -> 134775814 -> 3698175007 -> 870078620.
TEST_F(RandomTest, GivesTheRuntimeSequenceForASeed) {
  RandSeed = 0;
  EXPECT_EQ(Random(100), 0);   // 1 * 100 >> 32
  EXPECT_EQ(Random(100), 3);   // 134775814 * 100 >> 32
  EXPECT_EQ(Random(100), 86);  // 3698175007 * 100 >> 32
  EXPECT_EQ(Random(100), 20);  // 870078620 * 100 >> 32
  EXPECT_EQ(RandSeed, 870078620);

  RandSeed = 0;
  EXPECT_EQ(Random(), 1.0L / 4294967296.0L);
  EXPECT_EQ(Random(), 134775814.0L / 4294967296.0L);

  RandSeed = -1;  // -1 * 0x08088405 + 1
  // The seed steps to 1 - 134775813 = -134775812, which is 4160191484 unsigned; times 6 and
  // shifted right by 32 bits that gives 5.
  EXPECT_EQ(Random(6), 5);
  EXPECT_EQ(RandSeed, -134775812);
}

TEST_F(RandomTest, StaysBelowTheUpperBound) {
  RandSeed = 1298181734;  // steps to 0xFFFFFFFF, the largest seed
  EXPECT_EQ(Random(10), 9);
  EXPECT_EQ(RandSeed, -1);
  RandSeed = 1298181734;
  const Extended r = Random();
  EXPECT_LT(r, 1.0L);
  EXPECT_EQ(r, 4294967295.0L / 4294967296.0L);
}

TEST_F(RandomTest, EmptyRangeGivesZeroAndStillSteps) {
  RandSeed = 0;
  // The seed is stepped before the range is looked at, so code that draws from an empty range
  // still moves the sequence on.
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(RandSeed, 1);
  EXPECT_EQ(Random(-5), 0);
  EXPECT_EQ(RandSeed, 134775814);
}

TEST_F(RandomTest, RandomRangeTakesEitherOrderAndTheFullIntegerSpan) {
  RandSeed = 134775814;  // steps to 3698175007; * 10 >> 32 is 8
  // The bounds are put in order first, so both calls add the scaled 8 to the lower bound 10.
  EXPECT_EQ(RandomRange(20, 10), 18);
  RandSeed = 134775814;
  EXPECT_EQ(RandomRange(10, 20), 18);
  EXPECT_EQ(RandomRange(5, 5), 5);
  // A span of 2^32 - 1 does not fit an Integer: seed s scales to s - 1.
  RandSeed = 1;
  // Seed 1 steps to 134775814. Multiplying by 2^32 - 1 gives s * 2^32 - s, whose upper half is s -
  // 1, here 134775813.
  EXPECT_EQ(RandomRange(INT32_MIN, INT32_MAX), INT32_MIN + 134775813);
}
