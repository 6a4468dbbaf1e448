/*
 * Checks the date and time runtime in three parts: the calendar arithmetic on day numbers, the
 * formatting of a value as text, and the scanning of text back into a value. Most tests walk a
 * table of cases under SCOPED_TRACE, so a failure names its row, and many compare doubles exactly,
 * because encoding the same fields has to give the same bits. Formatting and scanning read global
 * settings that some tests overwrite, and scanning also reads a current year, so the two fixtures
 * restore these after each test. The scanning tests lean on the encoders, which the first tests
 * check against fixed day numbers.
 */
#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

// Day numbers worked out by hand: 1899-12-30 is 0, 2000-01-01 is 36526, 2026-01-01 is 36526 + 26 * 365 + 7
// leap days = 46023, and 2026-12-05 is 46023 + 334 + 4 = 46361.
struct DateCase {
  Word y, m, d;
  // Read only by the encode and decode test; the table of refused dates fills it with 0.
  double serial;
};

// The rows on both sides of 1900-03-01 show that 1900 has no February 29: 1899-12-31 is 1, January
// ends at 32, February 28 is 60 and March 1 is 61. 2000 does have one, 36526 + 31 + 28 = 36585.
TEST(DateTimeTest, EncodeAndDecodeDateAgreeWithHandCountedDayNumbers) {
  const DateCase cases[] = {
      {1, 1, 1, -693593},   {1899, 12, 29, -1},  {1899, 12, 30, 0},    {1899, 12, 31, 1},
      {1900, 2, 28, 60},    {1900, 3, 1, 61},    {2000, 1, 1, 36526},  {2000, 2, 29, 36585},
      {2026, 12, 5, 46361}, {9999, 12, 31, 2958465},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    // Whole day numbers of this size are exact in a double, so plain equality is enough.
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    Word y = 0, m = 0, d = 0;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

// Each row breaks one bound: a February 29 in two common years, April 31, months 13 and 0, day 0,
// and the years just outside 1 to 9999.
TEST(DateTimeTest, InvalidDatesAreRefusedWithTheEncodeMessage) {
  const DateCase cases[] = {
      {1900, 2, 29, 0}, {2026, 2, 29, 0}, {2026, 4, 31, 0},  {2026, 13, 1, 0},
      {2026, 0, 10, 0}, {2026, 1, 0, 0},  {0, 1, 1, 0},      {10000, 1, 1, 0},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    // The 123 is a marker: a refused date must leave the caller's variable as it was.
    TDateTime dt = 123;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, dt));
    EXPECT_EQ(dt, 123);
    try {
      EncodeDate(c.y, c.m, c.d);
      // Without this line an EncodeDate that returned normally would let the test pass.
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), rtl_msg::SDateEncodeError);
    }
  }
}

// 1900 and 2100 divide by 100 but not by 400 and are common years; 2000 and 2400 divide by 400 and
// are leap years.
TEST(DateTimeTest, LeapYearsFollowTheGregorianCenturyRule) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_TRUE(IsLeapYear(2400));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(2026));
  // The first index is 1 for a leap year and the second is the month counted from zero, so [1][1]
  // is February of a leap year.
  EXPECT_EQ(MonthDays[1][1], 29);
  EXPECT_EQ(MonthDays[0][1], 28);
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(1900, 2), 28);
  EXPECT_EQ(DaysInAMonth(2026, 12), 31);
  // A month outside 1 to 12 has 0 days here; it does not raise an exception.
  EXPECT_EQ(DaysInAMonth(2026, 13), 0);
}

// Near day 2958465 neighbouring doubles lie about 0.04 ms apart, so a stored time is slightly off
// but still nearest to the right millisecond. Decoding has to round to get 999 back; cutting off
// could give 998.
TEST(DateTimeTest, DateAndTimeRoundTripToTheMillisecondAtTheEndsOfTheCalendar) {
  struct Case {
    Word y, m, d, h, n, s, ms;
  } const cases[] = {
      {1, 1, 1, 0, 0, 0, 0},          {1, 1, 1, 23, 59, 59, 999},       {1899, 12, 29, 6, 0, 0, 0},
      {1899, 12, 30, 0, 0, 0, 1},     {2026, 12, 5, 14, 7, 9, 45},      {9999, 12, 31, 23, 59, 59, 999},
      {1899, 12, 29, 23, 59, 59, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.n << ":"
                                    << c.s << "." << c.ms);
    const TDateTime dt = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms);
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(dt, y, m, d, h, n, s, ms);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(ms, c.ms);
  }
}

// The sign belongs to the day alone: -1.25 is day -1 plus a quarter of a day, 06:00 on 1899-12-29.
// Read as a plain number it would be 18:00 on 1899-12-28.
TEST(DateTimeTest, BeforeTheEpochTheFractionIsStillTheTimeOfDay) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  Word y, m, d, h, n, s, ms;
  DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
  EXPECT_EQ(y, 1899);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(n, 0);
  // The date part is cut towards zero; rounding down would give -2, a day too early.
  EXPECT_EQ(DateOf(-1.25), -1);
  EXPECT_EQ(TimeOf(-1.25), 0.25);
}

// Rounding must be done on the whole count of milliseconds, before it is split into fields.
// Rounding the seconds on their own would turn 59.9996 into 60 without carrying into the minute.
TEST(DateTimeTest, DecodeRoundsToTheMillisecondAndNeverGivesSixtySeconds) {
  Word h, n, s, ms;
  // 12:00:59.9996 rounds up to 12:01:00.000.
  DecodeTime(43259999.6 / 86400000.0, h, n, s, ms);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(ms, 0);
  // 14:07:09.045 stored with the error of a double still reads back as 45 ms, not 44.
  DecodeTime(EncodeTime(14, 7, 9, 45), h, n, s, ms);
  EXPECT_EQ(ms, 45);
  // A hair before midnight is midnight of the next day, for the date as well as the time.
  const TDateTime late = 46361 + 0.99999999999;
  DecodeTime(late, h, n, s, ms);
  // The fields are unsigned, so this sum is 0 only when all three are 0.
  EXPECT_EQ(h * 10000 + n * 100 + s, 0);
  // The date functions have to round as DecodeTime does; otherwise this value would read as
  // midnight at the start of the 5th, a whole day off.
  EXPECT_EQ(DayOf(late), 6);
  EXPECT_EQ(DateOf(late), 46362);
}

// Each row puts one field a single step past its largest value, so 24:00 and a 60th second are
// refused too.
TEST(DateTimeTest, InvalidTimesAreRefusedWithTheEncodeMessage) {
  struct Case {
    Word h, n, s, ms;
  } const cases[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << ":" << c.n << ":" << c.s << "." << c.ms);
    TDateTime t = 0;
    EXPECT_FALSE(TryEncodeTime(c.h, c.n, c.s, c.ms, t));
    try {
      EncodeTime(c.h, c.n, c.s, c.ms);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), rtl_msg::STimeEncodeError);
    }
  }
  // Six hours is a quarter of a day, which a double holds exactly.
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

// Sunday is 1 and Saturday 7. Day 0 is a Saturday, and 36526 is 7 * 5218, so it is one as well.
// Negative days must not yield a negative remainder: -693593 lies 5 days past a whole number of
// weeks back, which gives 7 - 5 = 2, a Monday.
TEST(DateTimeTest, DayOfWeekCountsFromSunday) {
  const struct {
    TDateTime dt;
    Word expected;
  } cases[] = {
      {0, 7},                              // 1899-12-30, a Saturday
      {-1.25, 6},                          // 1899-12-29 06:00, a Friday
      {-693593, 2},                        // 0001-01-01, a Monday
      {36526, 7},                          // 2000-01-01, a Saturday
      {46361.75, 7},                       // 2026-12-05 18:00, a Saturday
      {EncodeDate(1989, 1, 8), 1},         // a Sunday
      {EncodeDate(2026, 3, 4), 4},         // a Wednesday
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    EXPECT_EQ(DayOfWeek(c.dt), c.expected);
  }
}

// The day is cut once, against the final month: January 31 plus 3 months is April 30. Going month
// by month through February 28 would end on April 28. Month counts also carry over years, so -13
// from January 2026 is December 2024.
TEST(DateTimeTest, IncMonthCutsTheDayToTheMonthAndKeepsTheTime) {
  const struct {
    TDateTime from;
    Integer months;
    TDateTime expected;
  } cases[] = {
      {EncodeDate(2026, 1, 31), 1, EncodeDate(2026, 2, 28)},
      {EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 2, 29)},
      {EncodeDate(2026, 1, 31), 3, EncodeDate(2026, 4, 30)},
      {EncodeDate(2026, 3, 31), -1, EncodeDate(2026, 2, 28)},
      {EncodeDate(2026, 12, 31), 1, EncodeDate(2027, 1, 31)},
      {EncodeDate(2026, 1, 15), -13, EncodeDate(2024, 12, 15)},
      {EncodeDate(2026, 1, 31) + 0.75, 1, EncodeDate(2026, 2, 28) + 0.75},
      {-1.25, 1, 30.25},  // 1899-12-29 06:00 -> 1900-01-29 06:00
      {EncodeDate(1900, 1, 29) + 0.25, -1, -1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " + " << c.months);
    EXPECT_EQ(IncMonth(c.from, c.months), c.expected);
  }
  // The month count defaults to 1.
  EXPECT_EQ(IncMonth(EncodeDate(2026, 1, 31)), EncodeDate(2026, 2, 28));
  // A result outside the years 1 to 9999 raises the conversion error instead of giving an odd day
  // number.
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
  EXPECT_THROW(IncMonth(EncodeDate(1, 1, 1), -1), EConvertError);
}

TEST(DateTimeTest, DayArithmeticCountsCalendarDaysAcrossTheEpoch) {
  // Raw addition would take 1899-12-30 06:00 (0.25) back one day to -0.75, which is 1899-12-30 18:00.
  EXPECT_EQ(IncDay(0.25, -1), -1.25);
  // 1899-12-29 06:00 plus two days is 1899-12-31 06:00, which is 1.25; raw addition would give
  // 0.75.
  EXPECT_EQ(IncDay(-1.25, 2), 1.25);
  EXPECT_EQ(IncDay(46361.5), 46362.5);
  // 1899-12-29 18:00 to 1899-12-30 12:00 is 18 hours, though the raw values lie 2.25 apart.
  EXPECT_EQ(DaysBetween(-1.75, 0.5), 0);
  // The order of the two arguments does not matter, and the result is not negative.
  EXPECT_EQ(DaysBetween(0.5, -1.75), 0);
  // Only full 24-hour spans count: 1 day and 23 hours is 1 here, and the single hour in the next
  // check is 0 although the two dates differ.
  EXPECT_EQ(DaysBetween(46361 + 23.0 / 24, 46360), 1);
  EXPECT_EQ(DaysBetween(46361, 46360 + 23.0 / 24), 0);
  EXPECT_EQ(DaysBetween(46360, 46361), 1);
}

// Now and Date read the clock one after the other, so the two can fall on different days. The year
// check is only a lower bound that catches a badly converted clock.
TEST(DateTimeTest, ClockReadsToday) {
  const TDateTime now = Now();
  EXPECT_EQ(Date(), DateOf(now)) << "unless the test ran across midnight";
  EXPECT_GE(YearOf(now), 2024);
  EXPECT_GE(Time(), 0);
  EXPECT_LT(Time(), 1);
}

// ---- FormatDateTime ----

class FormatDateTimeTest : public testing::Test {
 protected:
  // The test framework calls this even after a failed assertion, so one test's separators or
  // formats do not change what the next one expects.
  void TearDown() override { ResetFormatSettings(); }
  // 2026-12-05 (a Saturday) 14:07:09.045, and 2026-03-04 01:02:03.004 for the padding.
  const TDateTime kAfternoon = EncodeDateTime(2026, 12, 5, 14, 7, 9, 45);
  const TDateTime kEarly = EncodeDateTime(2026, 3, 4, 1, 2, 3, 4);
};

// The texts are compared byte for byte, so the Japanese literals must reach the compiled test in
// CP932, the encoding the formatter steps through.
struct FormatCase {
  const char* format;
  const char* expected;
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong format in the
// list.
void ExpectFormats(TDateTime dt, std::initializer_list<FormatCase> cases) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatDateTime(c.format, dt), c.expected);
  }
}

// One or two y give two digits and three or four give the full year. Quoted text is copied without
// its quotes, and two quoted runs side by side simply join, so 'o''clock' prints oclock. A letter
// that is no specifier, such as x, is copied as it is.
TEST_F(FormatDateTimeTest, EverySpecifierInEitherCase) {
  ExpectFormats(kAfternoon, {
                                {"yyyy/mm/dd", "2026/12/05"},
                                {"YYYY/MM/DD", "2026/12/05"},
                                {"y yy yyy yyyy", "26 26 2026 2026"},
                                {"d dd ddd dddd", "5 05 土 土曜日"},
                                {"ddddd", "2026/12/05"},
                                {"dddddd", "2026年12月5日"},
                                {"mmm mmmm", "12月 12月"},
                                {"aaa aaaa", "土 土曜日"},
                                {"hh:nn:ss.zzz", "14:07:09.045"},
                                {"h:n:s.z", "14:7:9.45"},
                                {"t", "14:07"},
                                {"tt", "14:07:09"},
                                {"c", "2026/12/05 14:07:09"},
                                {"", "2026/12/05 14:07:09"},
                                {"\"at\" h 'o''clock'", "at 14 oclock"},
                                {"yyyy-mm-dd x", "2026-12-05 x"},
                            });
  ExpectFormats(kEarly, {
                            {"m/d h:n:s z", "3/4 1:2:3 4"},
                            {"mm/dd hh:nn:ss zzz", "03/04 01:02:03 004"},
                        });
  // Four y pad a small year with zeros up to four digits.
  ExpectFormats(EncodeDate(5, 1, 2), {{"yyyy yy", "0005 05"}});
}

// The meaning of m depends on what came before it: in "mm/dd hh:mm" the first pair is the month 12
// and the second, after the hour, is the minute 07. Quoted text in between does not break that
// link.
TEST_F(FormatDateTimeTest, MAfterAnHourIsMinutes) {
  ExpectFormats(kAfternoon, {
                                {"hh:mm", "14:07"},
                                {"mm/dd hh:mm", "12/05 14:07"},
                                {"hh'時'mm'分'", "14時07分"},
                                // The runtime forgets the hour at an unquoted double-byte character.
                                {"h時mm分", "14時12分"},
                            });
}

TEST_F(FormatDateTimeTest, CShowsTheTimeOnlyWhenThereIsOne) {
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2026, 12, 5)), "2026/12/05");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 12, 5)), "2026/12/05");
  EXPECT_EQ(DateTimeToStr(kAfternoon), "2026/12/05 14:07:09");
  EXPECT_EQ(DateToStr(kAfternoon), "2026/12/05");
  EXPECT_EQ(TimeToStr(kAfternoon), "14:07:09");
  AnsiString s;
  DateTimeToString(s, "", kEarly);
  // The hour prints as 1 while the minute and second are padded, so the default long time format
  // has a single h.
  EXPECT_EQ(s, "2026/03/04 1:02:03");
}

TEST_F(FormatDateTimeTest, DoubleByteCharactersAreNeverReadAsSpecifiers) {
  // 年 is 0x94 0x4E: read byte by byte its trail 'N' would print the minutes ("07"). 月 (0x8C 0x8E) and
  // 日 (0x93 0xFA) have no letter in them, so the quoted and unquoted forms agree only when scanning steps
  // over whole characters. ヅ ノ ペ end in 'd' 'm' 'y', ソ and 表 in 0x5C.
  ExpectFormats(kAfternoon, {
                                {"yyyy年m月d日", "2026年12月5日"},
                                {"yyyy'年'm'月'd'日'", "2026年12月5日"},
                                {"\"年\"yyyy", "年2026"},
                                {"ヅノペ", "ヅノペ"},
                                {"ソ表yyyy", "ソ表2026"},
                                // ア is 0x83 0x41: its trail 'A' followed by "M/PM" is no am/pm marker, so
                                // the hour stays 24-hour and the following M's are months.
                                {"hアM/PM", "14ア12/P12"},
                            });
}

// The marker may stand after the hour, so the formatter has to look ahead before it prints h. Hour
// 0 becomes 12 AM and hour 12 stays 12 PM. A marker inside quotes is plain text and leaves the
// hour at 14.
TEST_F(FormatDateTimeTest, AmPmMarkersMakeTheHourTwelveHour) {
  ExpectFormats(kAfternoon, {
                                {"h:nn am/pm", "2:07 pm"},
                                {"h:nn AM/PM", "2:07 PM"},
                                {"h:nn a/p", "2:07 p"},
                                {"h:nn ampm", "2:07 午後"},
                                {"ampm h:nn", "午後 2:07"},
                                {"h 'am/pm'", "14 am/pm"},
                                {"h:nn", "14:07"},
                            });
  ExpectFormats(EncodeTime(0, 30, 0, 0), {{"hh:nn AM/PM", "12:30 AM"}, {"h ampm", "12 午前"}});
  ExpectFormats(EncodeTime(12, 0, 0, 0), {{"h:nn am/pm", "12:00 pm"}});
  ExpectFormats(EncodeTime(9, 5, 0, 0), {{"h:nn ampm", "9:05 午前"}});
}

// The / and : in a format stand for the current separators and are not copied literally.
TEST_F(FormatDateTimeTest, SeparatorsComeFromTheSettings) {
  DateSeparator = '-';
  TimeSeparator = '.';
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", kAfternoon), "2026-12-05 14.07");
  EXPECT_EQ(DateToStr(kAfternoon), "2026-12-05");
}

TEST_F(FormatDateTimeTest, NestedFormatsExpandOnceAndNeverEndlessly) {
  // From "ddddd" the short format is expanded once, and the ddddd inside it then yields nothing,
  // which leaves "|26".
  ShortDateFormat = "ddddd|yy";  // names itself
  EXPECT_EQ(FormatDateTime("ddddd", kAfternoon), "|26");
  // DateToStr is the short format at the top level, so its own ddddd expands once more.
  EXPECT_EQ(DateToStr(kAfternoon), "|26|26");
  // The "c" format joins the short date, a space and the long time. The tt inside the long time
  // format is already nested and yields nothing, so the text ends with the space.
  LongTimeFormat = "tt";
  EXPECT_EQ(FormatDateTime("c", kAfternoon), "|26 ");
}

// The era changes overnight between January 7 and 8 of 1989, so the era year cannot be worked out
// from the calendar year alone: 1989 is both 昭和64 and 平成1. One g gives the short name, and ee pads
// the year to two digits where e does not.
TEST_F(FormatDateTimeTest, EraSpecifiersAtTheBoundaries) {
  const TDateTime showaLast = EncodeDate(1989, 1, 7);
  const TDateTime heiseiFirst = EncodeDate(1989, 1, 8);
  ExpectFormats(showaLast, {{"ggge年", "昭和64年"}, {"gge", "昭和64"}, {"gee", "昭64"}, {"ge", "昭64"}});
  ExpectFormats(heiseiFirst, {{"ggge年", "平成1年"}, {"gge", "平成1"}, {"gee", "平01"}, {"GE", "平1"}});
  ExpectFormats(EncodeDate(2019, 5, 1), {{"ggge/m/d", "令和1/5/1"}});
  ExpectFormats(EncodeDate(1868, 1, 1), {{"ggge", "明治1"}});
  // Before 明治 there is no era name and e is the Gregorian year.
  ExpectFormats(EncodeDate(1867, 12, 31), {{"ggge年", "1867年"}, {"[g]", "[]"}});
  // The era follows the rounded date: 23:59:59.9999 on 1989-01-07 prints as 1989-01-08 00:00.
  ExpectFormats(showaLast + 0.99999999999, {{"ggge/mm/dd hh:nn:ss", "平成1/01/08 00:00:00"}});
}

// ---- Scanning ----

class StrToDateTest : public testing::Test {
 protected:
  // Dates without a year and two-digit years depend on the current year, so it is pinned to 2026;
  // otherwise the expected values would change with the calendar. Passing 0 returns to the clock.
  void SetUp() override { SetScanCurrentYear(2026); }
  void TearDown() override {
    SetScanCurrentYear(0);
    ResetFormatSettings();
  }
};

struct ScanCase {
  const char* text;
  Word y, m, d;
};

void ExpectDates(std::initializer_list<ScanCase> cases) {
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' under " << ShortDateFormat);
    TDateTime dt = 0;
    // A fatal assertion leaves only this helper, so the rest of this list is skipped while the
    // calling test goes on.
    ASSERT_TRUE(TryStrToDate(c.text, dt));
    EXPECT_EQ(dt, EncodeDate(c.y, c.m, c.d));
  }
}

// The 42 checks that a failed scan leaves the variable alone, and the 7 that the Def form hands
// back the caller's default.
void ExpectNoDates(std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    SCOPED_TRACE(testing::Message() << "'" << text << "' under " << ShortDateFormat);
    TDateTime dt = 42;
    EXPECT_FALSE(TryStrToDate(text, dt));
    EXPECT_EQ(dt, 42);
    EXPECT_EQ(StrToDateDef(text, 7), 7);
  }
}

// The number of digits decides, not the value: "26" goes through the century window, while "026"
// and "0026" both mean the year 26. Two fields are a month and a day of the current year. Blanks
// around the fields and one closing separator are accepted.
TEST_F(StrToDateTest, YearMonthDayWithTheCenturyWindow) {
  // In 2026 with a window of 50 the base is 1976: two-digit years run from 1976 to 2075.
  ExpectDates({
      {"2026/12/05", 2026, 12, 5},
      {" 2026 / 12 / 5 ", 2026, 12, 5},
      {"2026/12/05/", 2026, 12, 5},
      {"26/12/05", 2026, 12, 5},
      {"76/1/2", 1976, 1, 2},
      {"75/1/2", 2075, 1, 2},
      {"0026/12/05", 26, 12, 5},
      {"026/1/1", 26, 1, 1},
      {"12/05", 2026, 12, 5},
      {"2000/2/29", 2000, 2, 29},
  });
  ShortDateFormat = "yy/mm/dd";
  ExpectDates({{"99/12/31", 1999, 12, 31}, {"50/1/1", 2050, 1, 1}, {"2001/1/1", 2001, 1, 1}});
  TwoDigitYearCenturyWindow = 0;  // no window: the current century
  // With the window on, 99 was 1999; now it lands in the current century as 2099.
  ExpectDates({{"99/1/1", 2099, 1, 1}, {"26/1/1", 2026, 1, 1}});
}

// The same text means different dates under different orders. When the year is left out, the month
// and day keep their order, so "5/12" under dd/mm/yyyy is December 5.
TEST_F(StrToDateTest, OrderComesFromTheFirstDateLetterOfTheShortFormat) {
  ShortDateFormat = "mm/dd/yy";
  ExpectDates({{"12/05/26", 2026, 12, 5}, {"12/05", 2026, 12, 5}, {"01/02/1999", 1999, 1, 2}});
  ShortDateFormat = "dd/mm/yyyy";
  ExpectDates({{"05/12/2026", 2026, 12, 5}, {"5/12", 2026, 12, 5}});
  ShortDateFormat = "yyyy-mm-dd";
  DateSeparator = '-';
  ExpectDates({{"2026-12-05", 2026, 12, 5}});
  // Only the current DateSeparator splits the fields, so slashes fail once it is a dash.
  ExpectNoDates({"2026/12/05"});
}

// "2026/12" fails because two fields are read as month and day, and a time after the date fails
// because StrToDate takes dates only.
TEST_F(StrToDateTest, InvalidTextRaisesTheRuntimeMessage) {
  ExpectNoDates({"2026/02/30", "abc", "", "2026/13/01", "2026/12", "2026-12-05", "2026/12/05x", "12345/1/1",
                 "2026/12/05 10:00", "/12/05", "2026//05"});
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"2026/02/30", "'2026/02/30' is not a valid date"},
      {"abc", "'abc' is not a valid date"},
      {"", "'' is not a valid date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      StrToDate(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(StrToDateTest, WhatDateToStrWritesReadsBack) {
  const TDateTime dt = EncodeDate(2026, 12, 5);
  EXPECT_EQ(StrToDate(DateToStr(dt)), dt);
  ShortDateFormat = "yyyy/mm/dd (ddd)";
  // This is an ASSERT because the round trip below proves nothing unless the weekday is really in
  // the text. The scanner has to pass over that weekday, and StrToDateTime must still find the
  // time behind it.
  ASSERT_EQ(DateToStr(dt), "2026/12/05 (土)");
  EXPECT_EQ(StrToDate(DateToStr(dt)), dt);
  EXPECT_EQ(StrToDateTime("2026/12/05 (土) 14:07"), dt + EncodeTime(14, 7, 0, 0));
}

TEST_F(StrToDateTest, EraNamedShortFormatReadsEraYears) {
  ShortDateFormat = "ggge/mm/dd";
  ExpectDates({
      {"平成1/01/08", 1989, 1, 8},
      {"昭和64/1/7", 1989, 1, 7},
      {"令和8/12/5", 2026, 12, 5},
      {"令 8/12/5", 2026, 12, 5},
      {"2026/12/05", 2026, 12, 5},
  });
  // 昭和 ended in its year 64, so a year 65 is refused rather than carried on into 1990; 平和 is not
  // an era name.
  ExpectNoDates({"昭和65/1/1", "平和1/1/1"});
}

TEST_F(StrToDateTest, TimesWithAmPmBeforeOrAfter) {
  const struct {
    const char* text;
    Word h, n, s, ms;
  } cases[] = {
      {"14:07", 14, 7, 0, 0},      {"14:07:09", 14, 7, 9, 0},   {"14:07:09.045", 14, 7, 9, 45},
      {"2:07 PM", 14, 7, 0, 0},    {"2:07pm", 14, 7, 0, 0},     {"午後2:07", 14, 7, 0, 0},
      {"午前 12:30", 0, 30, 0, 0}, {"12:00 AM", 0, 0, 0, 0},    {"12:00 PM", 12, 0, 0, 0},
      {"7", 7, 0, 0, 0},           {" 7 : 05 ", 7, 5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime t = -1;
    ASSERT_TRUE(TryStrToTime(c.text, t));
    EXPECT_EQ(t, EncodeTime(c.h, c.n, c.s, c.ms));
  }
  // With a marker the hour must lie between 1 and 12, so "13:00 PM" and "0:30 AM" fail although
  // both hours are fine on a 24-hour clock.
  for (const char* text : {"24:00", "13:00 PM", "0:30 AM", "12:60", "abc", "", "1:2:3.4.5", "14:07 xyz"}) {
    SCOPED_TRACE(text);
    TDateTime t = -1;
    EXPECT_FALSE(TryStrToTime(text, t));
    EXPECT_EQ(StrToTimeDef(text, 3), 3);
  }
  try {
    StrToTime("25:00");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'25:00' is not a valid time");
  }
}

TEST_F(StrToDateTest, AnEmptyAmStringDoesNotMakeEveryTimeAMorning) {
  TimeAMString = "";
  EXPECT_EQ(StrToTime("13:00"), EncodeTime(13, 0, 0, 0));
}

// A missing time means midnight, and a missing date means day 0, so "14:07" equals the bare
// EncodeTime value.
TEST_F(StrToDateTest, DateAndTimeTogether) {
  EXPECT_EQ(StrToDateTime("2026/12/05 14:07:09"), EncodeDateTime(2026, 12, 5, 14, 7, 9, 0));
  EXPECT_EQ(StrToDateTime("2026/12/05 午後2:07"), EncodeDateTime(2026, 12, 5, 14, 7, 0, 0));
  EXPECT_EQ(StrToDateTime("2026/12/05"), EncodeDate(2026, 12, 5));
  EXPECT_EQ(StrToDateTime("14:07"), EncodeTime(14, 7, 0, 0));
  EXPECT_EQ(StrToDateTime("12/05 14:07"), EncodeDateTime(2026, 12, 5, 14, 7, 0, 0));
  // Adding the parts as plain numbers would give -1 + 0.25 = -0.75; before day 0 the time has to
  // be taken away from the day.
  EXPECT_EQ(StrToDateTime("1899/12/29 06:00"), -1.25);
  EXPECT_EQ(StrToDateTimeDef("2026/12/05 14:07xyz", 9), 9);
  try {
    StrToDateTime("2026/12/05 25:00");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    // The message quotes the whole text, not just the time that was refused.
    EXPECT_EQ(e.Message(), "'2026/12/05 25:00' is not a valid date and time");
  }
}

TEST_F(StrToDateTest, WithoutTheSeamTheClocksYearIsTheCurrentOne) {
  // This takes back the pin made in SetUp, so the year comes from the clock.
  SetScanCurrentYear(0);
  EXPECT_EQ(YearOf(StrToDate("1/2")), YearOf(Date())) << "unless the test ran across New Year";
}

}  // namespace
