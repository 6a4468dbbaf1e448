/*
 * Pins down the number and calendar routines with GoogleTest, mostly through tables of cases run
 * in a loop. Expected values are written out as literals or built with the runtime's
 * EncodeDateTime, so they don't come from the routines under test. SCOPED_TRACE names the row in a
 * failure message, and the EXPECT macros let the remaining rows run after one fails. The tests
 * share no state of their own, except that the last one changes the global DecimalSeparator and
 * has to restore it.
 */
#include "db/storage/engine_numbers.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

// Time parts left out are zero, so At(2007, 1, 1) is midnight at the start of that day.
TDateTime At(Word y, Word m, Word d, Word h = 0, Word n = 0, Word s = 0, Word z = 0) {
  return EncodeDateTime(y, m, d, h, n, s, z);
}

// --- Stored forms ---

TEST(EngineNumbersTest, DateTimesSplitIntoDayNumbersAndMillisecondsAroundTheEpoch) {
  // The rows cover both sides of the epoch, where the fraction changes direction: -1.25 and 1.5
  // both carry a positive time of day. The last row checks the carry into the next day when
  // rounding fills up the milliseconds.
  struct Case {
    const char* name;
    TDateTime value;
    Integer date, time;
  } cases[] = {
      {"1899-12-30 is day 693594", 0.0, 693594, 0},
      {"noon of 1899-12-31", 1.5, 693595, 43200000},
      {"06:00 of 1899-12-29, fraction still the time", -1.25, 693593, 21600000},
      {"-0.5 is noon of 1899-12-30", -0.5, 693594, 43200000},
      {"first day of the calendar", At(1, 1, 1), 1, 0},
      {"last day of the calendar", At(9999, 12, 31), 3652059, 0},
      {"2007-01-31 13:05:07.250", At(2007, 1, 31, 13, 5, 7, 250), 732707, 47107250},
      {"a time that rounds up to midnight is the next day", 0.999999999999, 693595, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTimeStamp stamp = DateTimeToTimeStamp(c.value);
    EXPECT_EQ(stamp.Date, c.date);
    EXPECT_EQ(stamp.Time, c.time);
  }
}

// The reverse direction, with the stamps of the test above. -0.5 is left out because it cannot
// come back: its stamp is the same as that of 0.5, and 0.5 is what it converts to.
TEST(EngineNumbersTest, TimeStampsComeBackAsTheSameDateTime) {
  struct Case {
    Integer date, time;
    TDateTime expected;
  } cases[] = {
      {693594, 0, 0.0},
      {693595, 43200000, 1.5},
      {693593, 21600000, -1.25},
      {1, 0, At(1, 1, 1)},
      {732707, 47107250, At(2007, 1, 31, 13, 5, 7, 250)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    // Time is the first member of TTimeStamp, so the initializer names the time before the date,
    // opposite to the table's column order.
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(TTimeStamp{c.time, c.date}), c.expected);
  }
}

// 732707 days of 86,400,000 ms are 63,305,884,800,000, and 47,107,250 ms of the day bring the
// total to the literal below. Such totals are whole numbers under 2^53, so exact comparison of the
// doubles is right.
TEST(EngineNumbersTest, TimestampFieldHoldsDayNumberTimesADayPlusTheTime) {
  const TTimeStamp stamp{47107250, 732707};
  EXPECT_EQ(TimeStampToMSecs(stamp), 63305931907250.0);
  const TTimeStamp back = MSecsToTimeStamp(63305931907250.0);
  EXPECT_EQ(back.Date, 732707);
  EXPECT_EQ(back.Time, 47107250);
  EXPECT_EQ(TimeStampToMSecs(TTimeStamp{0, 693594}), 59926521600000.0);
}

// --- Calendar ---

TEST(EngineNumbersTest, DifferencesTruncateOnceOnTheTotalMilliseconds) {
  // Each row is checked in four units on the same pair of moments. In the row across 1899-12-30,
  // 0.25 is 06:00 and -1.75 is 18:00 of the day before: 12 hours, although subtracting the raw
  // doubles gives 2.0. An implementation that skips the split into day and milliseconds fails
  // there.
  struct Case {
    const char* name;
    TDateTime a, b;
    Int64 seconds, hours, days, weeks;
  } cases[] = {
      {"600 ms across midnight is no second", At(2007, 1, 2, 0, 0, 0, 500), At(2007, 1, 1, 23, 59, 59, 900), 0, 0,
       0, 0},
      {"1.1 s across midnight is one second", At(2007, 1, 2, 0, 0, 1, 0), At(2007, 1, 1, 23, 59, 59, 900), 1, 0, 0,
       0},
      {"backwards the truncation is toward zero", At(2007, 1, 1, 23, 59, 59, 900), At(2007, 1, 2, 0, 0, 1, 0), -1,
       0, 0, 0},
      {"6 days 23 hours", At(2007, 1, 8, 12), At(2007, 1, 1, 13), 601200, 167, 6, 0},
      {"two weeks", At(2007, 1, 15), At(2007, 1, 1), 1209600, 336, 14, 2},
      {"12 hours across 1899-12-30", 0.25, -1.75, 43200, 12, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DateTimeDiffSeconds(c.a, c.b), c.seconds);
    EXPECT_EQ(DateTimeDiffHours(c.a, c.b), c.hours);
    EXPECT_EQ(DateTimeDiffDays(c.a, c.b), c.days);
    EXPECT_EQ(DateTimeDiffWeeks(c.a, c.b), c.weeks);
  }
}

// The rows chosen for leap years tell the century rules apart: 1 March is day 61 in 2000 but day
// 60 in 1900. The row at 18:00 shows that the time of day does not shift the result.
TEST(EngineNumbersTest, IsoWeekdaysAndDaysOfTheYear) {
  struct Case {
    const char* name;
    TDateTime date;
    Word isoDay, dayInYear;
  } cases[] = {
      {"1899-12-30 was a Saturday", 0.0, 6, 364},
      {"0001-01-01 was a Monday", At(1, 1, 1), 1, 1},
      {"2005-01-01 Saturday", At(2005, 1, 1), 6, 1},
      {"2006-12-31 Sunday", At(2006, 12, 31), 7, 365},
      {"2004-12-31 in a leap year", At(2004, 12, 31, 18), 5, 366},
      {"2000-03-01 after a leap day", At(2000, 3, 1), 3, 61},
      {"1900-03-01, 1900 not leap", At(1900, 3, 1), 4, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsoDayOfWeek(c.date), c.isoDay);
    EXPECT_EQ(DayNumberInYear(c.date), c.dayInYear);
  }
}

// The years start on different weekdays, because the result depends on that alone: Monday to
// Thursday puts the start on or before 1 January, Friday to Sunday after it. 2004 begins on a
// Thursday, the last weekday that still pulls week 1 back into December.
TEST(EngineNumbersTest, IsoWeekOneStartsOnTheMondayOfTheWeekHoldingJanuaryFourth) {
  struct Case {
    Word year;
    TDateTime start;
  } cases[] = {
      {2004, At(2003, 12, 29)},  // 1 January a Thursday
      {2005, At(2005, 1, 3)},    // a Saturday
      {2006, At(2006, 1, 2)},    // a Sunday
      {2008, At(2007, 12, 31)},  // a Tuesday
      {2010, At(2010, 1, 4)},    // a Friday
      {2007, At(2007, 1, 1)},    // a Monday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    // Both sides are whole days, which a double holds exactly, so no tolerance is needed.
    EXPECT_EQ(IsoWeekStart(c.year), c.start);
  }
}

// Rows for dates that belong to the ISO year before, to the one after and to their own take each
// branch of the choice of week start. 2008-12-28 is day 364 from 2007-12-31, an exact multiple of
// 7, and must stay in week 52 rather than be rounded up to 53.
TEST(EngineNumbersTest, IsoWeekNumbersAtTheEndsOfYears) {
  struct Case {
    const char* name;
    TDateTime date;
    Word week;
  } cases[] = {
      {"2005-01-01 belongs to 2004's week 53", At(2005, 1, 1), 53},
      {"2005-01-03 starts week 1", At(2005, 1, 3, 23, 59), 1},
      {"2007-12-31 is week 1 of 2008", At(2007, 12, 31), 1},
      {"2006-01-01 belongs to 2005's week 52", At(2006, 1, 1), 52},
      {"2008-12-28 the last Sunday of week 52", At(2008, 12, 28), 52},
      {"2009-12-31 in week 53", At(2009, 12, 31), 53},
      {"2010-01-03 still 2009's week 53", At(2010, 1, 3), 53},
      {"2010-01-04 week 1", At(2010, 1, 4), 1},
      {"2007-01-14 end of week 2", At(2007, 1, 14), 2},
      {"9999-12-31 needs the week start of year 10000", At(9999, 12, 31), 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsoWeekNumber(c.date), c.week);
  }
}

TEST(EngineNumbersTest, WeekdayOccurrencesHoldOnExactlyOneDayOfTheMonth) {
  // September 2007 began on a Saturday: its Sundays are the 2nd, 9th, 16th, 23rd and 30th.
  struct Case {
    const char* name;
    char occurrence;
    Word weekday;
    Word day;  // the only day of September 2007 that answers true; 0 for none
  } cases[] = {
      {"first Sunday", kFirstOccurrence, 1, 2},
      {"second Tuesday", kSecondOccurrence, 3, 11},
      {"third Saturday", kThirdOccurrence, 7, 15},
      {"fourth Sunday although a fifth exists", kFourthOccurrence, 1, 23},
      {"last Sunday", kLastOccurrence, 1, 30},
      {"last Saturday", kLastOccurrence, 7, 29},
      {"unknown occurrence code", '%', 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All 30 days are tried, so a routine that accepts a second day, such as the fifth Sunday for
    // the fourth, fails as well as one that misses the right day. For the unknown code the
    // expected day is 0, which no loop value equals, so each day must answer false.
    for (Word day = 1; day <= 30; ++day) {
      SCOPED_TRACE(day);
      // The date carries 10:00 to show that a time of day does not disturb the match.
      EXPECT_EQ(MonthHasWeekdayOccurrence(c.occurrence, c.weekday, At(2007, 9, day, 10)), day == c.day);
    }
  }
}

// The second row is the largest value of each smaller part at once; one more millisecond would
// turn it into exactly one year. The third shows that days are counted after whole years are
// removed: 3 years and 1 day.
TEST(EngineNumbersTest, SpansSplitIntoYearsOf365DaysAndSmallerParts) {
  struct Case {
    Int64 msecs;
    Int64 years, days, hours, minutes, seconds, msecsLeft;
  } cases[] = {
      {31719845006LL, 1, 2, 3, 4, 5, 6},           // 1 year 2 days 03:04:05.006
      {31535999999LL, 0, 364, 23, 59, 59, 999},    // one millisecond short of a year
      {31536000000LL * 3 + 86400000, 3, 1, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msecs);
    EXPECT_EQ(MsecSpanYears(c.msecs), c.years);
    EXPECT_EQ(MsecSpanDays(c.msecs), c.days);
    EXPECT_EQ(MsecSpanHours(c.msecs), c.hours);
    EXPECT_EQ(MsecSpanMinutes(c.msecs), c.minutes);
    EXPECT_EQ(MsecSpanSeconds(c.msecs), c.seconds);
    EXPECT_EQ(MsecSpanMsecs(c.msecs), c.msecsLeft);
  }
}

// --- Numeric helpers ---

TEST(EngineNumbersTest, MinAndMaxCompareWithTheSignednessOfTheirType) {
  // Each pair of calls would go wrong with the wrong width or sign: 65535 read as a signed 16-bit
  // number is -1, 200 read as a signed byte is -56, and 5000000000 does not fit in 32 bits.
  EXPECT_EQ(MaxOfWords(65535, 1), 65535);
  EXPECT_EQ(MinOfWords(65535, 1), 1);
  EXPECT_EQ(MinOfSmallInts(-1, 1), -1);
  EXPECT_EQ(MaxOfSmallInts(-32768, 32767), 32767);
  EXPECT_EQ(MaxOfBytes(200, 100), 200);
  EXPECT_EQ(MaxOfIntegers(-5, -7), -5);
  EXPECT_EQ(MinOfIntegers(std::numeric_limits<Integer>::min(), 0), std::numeric_limits<Integer>::min());
  EXPECT_EQ(MaxOfLargeInts(5000000000LL, -1), 5000000000LL);
  EXPECT_EQ(MinOfLargeInts(5000000000LL, 4999999999LL), 4999999999LL);
  // Currency is built from its raw units, so these are -1 and -2; Value is compared directly.
  EXPECT_EQ(MaxOfCurrencies(Currency{-10000}, Currency{-20000}).Value, -10000);
  EXPECT_EQ(MinOfCurrencies(Currency{-10000}, Currency{-20000}).Value, -20000);
  EXPECT_EQ(MaxOfFloats(-0.5, -1.5), -0.5);
  EXPECT_EQ(MinOfFloats(2.25, 2.5), 2.25);
}

// Covers a value just below, on and just above a multiple, then zero and a negative one. -1000
// goes up to -512, not down to -1024.
TEST(EngineNumbersTest, RoundUpToMultipleKeepsExactMultiples) {
  struct Case {
    Integer value, unit, expected;
  } cases[] = {
      {1000, 512, 1024}, {1024, 512, 1024}, {1025, 512, 1536}, {0, 512, 0}, {1, 8, 8}, {-1000, 512, -512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundUpToMultiple(c.value, c.unit), c.expected);
  }
}

TEST(EngineNumbersTest, CountersWrapToOneAndHandlesNegateWithoutTrapping) {
  EXPECT_EQ(NextWrappedCounter(std::numeric_limits<Integer>::max()), 1);
  EXPECT_EQ(NextWrappedCounter(0), 1);
  EXPECT_EQ(NextWrappedCounter(41), 42);
  EXPECT_EQ(NegateHandle(5), -5);
  EXPECT_EQ(NegateHandle(-5), 5);
  // The smallest Integer has no positive counterpart in 32 bits, so the wrapped negation returns
  // it unchanged.
  EXPECT_EQ(NegateHandle(std::numeric_limits<Integer>::min()), std::numeric_limits<Integer>::min());
}

// --- Rounding and truncation ---

TEST(EngineNumbersTest, FloatsTruncateTowardZeroAndRoundHalvesAwayFromZero) {
  // Positive and negative twins show that both routines are symmetrical about zero. The halves
  // 0.25 and 1.125 are exact in binary, so these rows test the rounding rule itself and not the
  // correction of float errors.
  struct Case {
    const char* name;
    Byte decimals;
    double value, truncated, rounded;
  } cases[] = {
      {"2.5 to 0 decimals", 0, 2.5, 2, 3},
      {"-2.5 to 0 decimals", 0, -2.5, -2, -3},
      {"2.4 to 0 decimals", 0, 2.4, 2, 2},
      {"-2.349 to 2 decimals", 2, -2.349, -2.34, -2.35},
      {"an exact half of 0.1: 0.25 to 1 decimal", 1, 0.25, 0.2, 0.3},
      {"-0.25 to 1 decimal", 1, -0.25, -0.2, -0.3},
      {"1.125 to 2 decimals", 2, 1.125, 1.12, 1.13},
      {"1.23456 to 3 decimals", 3, 1.23456, 1.234, 1.235},
      {"more than 20 decimals count as 20", 25, 1.5, 1.5, 1.5},
      {"0 stays 0", 2, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The results are quotients narrowed to double, so they are compared within a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(TruncateFloatDecimals(c.decimals, c.value), c.truncated);
    EXPECT_DOUBLE_EQ(RoundFloatDecimals(c.decimals, c.value), c.rounded);
  }
}

// A decimal such as 0.29 is held as a binary float just below itself; scaled by the power of ten it lands a
// hair under the whole number or the half it stands for, which must not cost it a digit.
TEST(EngineNumbersTest, DecimalsHeldJustBelowThemselvesKeepTheirLastDigit) {
  // 1.005 scaled by 100 lies just under 100.5 and is snapped to it: truncation then gives 1.0 and
  // rounding 1.01. The last two rows guard the other side: 2.2999999 scales to 229.99999, which is
  // far outside the tolerance and must still truncate to 2.29.
  struct Case {
    const char* name;
    Byte decimals;
    double value, truncated, rounded;
  } cases[] = {
      {"0.29 to 2 decimals", 2, 0.29, 0.29, 0.29},
      {"-0.29 to 2 decimals", 2, -0.29, -0.29, -0.29},
      {"2.3 to 2 decimals", 2, 2.3, 2.3, 2.3},
      {"1.005 to 2 decimals", 2, 1.005, 1.0, 1.01},
      {"0.35 to 1 decimal", 1, 0.35, 0.3, 0.4},
      {"-0.35 to 1 decimal", 1, -0.35, -0.3, -0.4},
      {"a value truly below: 2.2999999 to 2 decimals", 2, 2.2999999, 2.29, 2.3},
      {"a value truly below a half: 0.3499999 to 1 decimal", 1, 0.3499999, 0.3, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(TruncateFloatDecimals(c.decimals, c.value), c.truncated);
    EXPECT_DOUBLE_EQ(RoundFloatDecimals(c.decimals, c.value), c.rounded);
  }
}

TEST(EngineNumbersTest, CurrenciesTruncateAndRoundToAtMostFourDecimals) {
  struct Case {
    const char* name;
    Byte decimals;
    // Amounts are raw ten-thousandths, so 12350 is 1.2350 and one step at 2 decimals is 100.
    Int64 value, truncated, rounded;
  } cases[] = {
      {"1.2350 to 2 decimals", 2, 12350, 12300, 12400},
      {"-1.2350 to 2 decimals", 2, -12350, -12300, -12400},
      {"1.2349 to 2 decimals", 2, 12349, 12300, 12300},
      {"2.5 to 0 decimals", 0, 25000, 20000, 30000},
      {"-2.5 to 0 decimals", 0, -25000, -20000, -30000},
      {"1.9999 to 0 decimals", 0, 19999, 10000, 20000},
      {"4 decimals leave the value", 4, 12345, 12345, 12345},
      {"7 decimals work as 4", 7, 12345, 12345, 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TruncateCurrencyDecimals(c.decimals, Currency{c.value}).Value, c.truncated);
    EXPECT_EQ(RoundCurrencyDecimals(c.decimals, Currency{c.value}).Value, c.rounded);
  }
  // The largest amount ends in .5807, so rounding to 0 decimals goes up and the added 10000 no
  // longer fits in 64 bits.
  EXPECT_THROW(RoundCurrencyDecimals(0, Currency{std::numeric_limits<Int64>::max()}), EOverflow);
}

// --- BCD ---

TEST(EngineNumbersTest, CurrencyToBcdWritesThirtyTwoDigitsHighHalfFirst) {
  struct Case {
    const char* name;
    Byte decimals;
    Int64 value;
    Byte signPlaces;
    // Digit i sits in byte i / 2, right-aligned in 32 digits, so the last one is the low half of
    // byte 15 and the bytes from 16 on stay zero. 1234500 takes digits 25 to 31, which puts its 1
    // in the low half of byte 12.
    std::initializer_list<std::pair<int, Byte>> bytes;  // non-zero digit bytes: index into Fraction, value
  } cases[] = {
      {"123.45 at 4 places", 4, 1234500, 0x04, {{12, 0x01}, {13, 0x23}, {14, 0x45}}},
      {"-123.45 at 2 places", 2, -1234500, 0x82, {{13, 0x01}, {14, 0x23}, {15, 0x45}}},
      {"2.5 at 0 places rounds away from zero", 0, 25000, 0x00, {{15, 0x03}}},
      {"0.0001 at 6 places", 6, 1, 0x06, {{14, 0x01}}},
      {"0 at 2 places", 2, 0, 0x02, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBcd bcd;
    CurrencyToBcdValue(c.decimals, bcd, Currency{c.value});
    EXPECT_EQ(bcd.Precision, 32);
    EXPECT_EQ(bcd.SignSpecialPlaces, c.signPlaces);
    // Starting from zeros means that a byte the table does not list must be zero, which also
    // catches stray digits in the padding.
    Byte expected[32] = {};
    for (const auto& [index, value] : c.bytes) expected[index] = value;
    for (int i = 0; i < 32; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(bcd.Fraction[i], expected[i]);
    }
  }
}

TEST(EngineNumbersTest, BcdRoundTripsEveryCurrencyAtFourPlaces) {
  // The two limits matter most: the smallest value has a magnitude of 2^63, which only fits while
  // it is unsigned on writing and 128 bits wide on reading.
  const Int64 values[] = {0, 1, -1, 1234567, -1234567, 10000, std::numeric_limits<Int64>::max(),
                          std::numeric_limits<Int64>::min()};
  for (Int64 value : values) {
    SCOPED_TRACE(value);
    TBcd bcd;
    CurrencyToBcdValue(4, bcd, Currency{value});
    EXPECT_EQ(BcdValueToCurrency(bcd).Value, value);
  }
}

TEST(EngineNumbersTest, BcdOfOtherPrecisionsReadsByItsPlaces) {
  struct Case {
    const char* name;
    Byte precision, signPlaces;
    // Digits are packed from the first byte, and with an odd precision the low half of the last
    // byte is not read. The last row holds 0xFF, which is no valid digit, and still gives 0
    // because precision 0 returns before the digits are looked at.
    std::initializer_list<Byte> fraction;
    Int64 expected;
  } cases[] = {
      {"12345 at 2 places", 5, 0x02, {0x12, 0x34, 0x50}, 1234500},
      {"-12345 at 2 places", 5, 0x82, {0x12, 0x34, 0x50}, -1234500},
      {"005 at 3 places", 3, 0x03, {0x00, 0x50}, 50},
      {"1.23456 rounds at the fourth place", 6, 0x05, {0x12, 0x34, 0x56}, 12346},
      {"precision 0 is 0 whatever the digits", 0, 0x85, {0xFF, 0xFF}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBcd bcd;
    bcd.Precision = c.precision;
    bcd.SignSpecialPlaces = c.signPlaces;
    int i = 0;
    for (Byte b : c.fraction) bcd.Fraction[i++] = b;
    EXPECT_EQ(BcdValueToCurrency(bcd).Value, c.expected);
  }
}

TEST(EngineNumbersTest, BcdThatDoesNotFitOrIsDamagedIsRefused) {
  TBcd bcd;
  EXPECT_THROW(CurrencyToBcdValue(33, bcd, Currency{10000}), EConvertError);
  // 15 integer digits and 20 places need 35 digits.
  EXPECT_THROW(CurrencyToBcdValue(20, bcd, Currency{std::numeric_limits<Int64>::max()}), EConvertError);
  // The largest amount has 19 digits at 4 places; 17 places append 13 zeros and fill the 32 digits
  // exactly. Reading it back must drop those zeros without rounding.
  EXPECT_NO_THROW(CurrencyToBcdValue(17, bcd, Currency{std::numeric_limits<Int64>::max()}));
  EXPECT_EQ(BcdValueToCurrency(bcd).Value, std::numeric_limits<Int64>::max());

  TBcd damaged;
  damaged.Precision = 2;
  // The low half is 10, which is not a decimal digit.
  damaged.Fraction[0] = 0x1A;
  EXPECT_THROW(BcdValueToCurrency(damaged), EConvertError);
  TBcd placesBeyondDigits;
  placesBeyondDigits.Precision = 2;
  // Three places of a two-digit number are refused rather than filled up with a leading zero.
  placesBeyondDigits.SignSpecialPlaces = 3;
  EXPECT_THROW(BcdValueToCurrency(placesBeyondDigits), EConvertError);
  TBcd tooLarge;  // 10^19 is beyond the Currency range
  tooLarge.Precision = 20;
  // A leading 1 followed by 19 zeros, with no decimal places.
  tooLarge.Fraction[0] = 0x10;
  EXPECT_THROW(BcdValueToCurrency(tooLarge), EConvertError);
}

// The rows cover places within the digits, places beyond them that need leading zeros, and no
// places at all. A lone 7 leaves no digits in front of its places and still has to read as 0.
TEST(EngineNumbersTest, DigitScaledValuesCarryTheirPlacesInTheLastDigit) {
  struct Case {
    Int64 value, expected;
  } cases[] = {
      {123452, 1234500},   // 12345 with 2 places
      {-123452, -1234500},
      {53, 50},            // 5 with 3 places
      {1230, 1230000},     // 123 with no places
      {0, 0},
      {7, 0},              // no digits, 7 places
      {123456789, 123},    // 0.012345678 to four places
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DigitScaledToCurrency(c.value).Value, c.expected);
  }
}

TEST(EngineNumbersTest, DigitScaledValuesReadTheSameWithAnotherDecimalSeparator) {
  // The separator is a global of the runtime, so it must be set back before the test ends or later
  // tests in the same process would parse with a comma. EXPECT_EQ does not stop the test when it
  // fails, so the reset is reached then too.
  DecimalSeparator = ',';
  EXPECT_EQ(DigitScaledToCurrency(123452).Value, 1234500);
  ResetFormatSettings();
}

}  // namespace
