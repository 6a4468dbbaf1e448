/*
 * Checks the date routines against tables of expected texts and dates, mostly one row per kind,
 * layout or input, with SCOPED_TRACE naming the row that failed. Texts with Japanese characters
 * are compared after conversion to UTF-8 on both sides, so a mismatch is reported in that
 * encoding. Two settings outlive a single call, the fixed today and the scanner's current year,
 * and the tests that change them set them back to 0.
 */
#include "base/date_texts.h"

#include <gtest/gtest.h>

#include "base/date_test_util.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text_codec.h"

namespace {

TEST(DateTextsTest, FormatDateByCodeKinds) {
  // The time of day is there for kind 6, the one pattern that shows it; the other kinds must drop
  // it.
  const TDateTime t = EncodeDateTime(2008, 3, 15, 14, 5, 9, 0);
  struct Case {
    Integer Kind;
    AnsiString Text;
  };
  // 4 and 99 have no pattern of their own and stand for the fallback "yy/mm/dd".
  const Case cases[] = {{1, "2008/03/15"}, {2, "2008年03月15日"}, {3, "20080315"}, {4, "08/03/15"},
                        {5, "080315"},     {6, "080315140509"},  {7, "0803"},     {11, "2008-03-15"},
                        {12, "08-03-15"},  {99, "08/03/15"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    EXPECT_EQ(Cp932ToUtf8(c.Text), Cp932ToUtf8(FormatDateByCode(c.Kind, t)));
    EXPECT_EQ("", FormatDateByCode(c.Kind, 0));
  }
  // Half a day is not 0 but still lies below 1, the limit for a date.
  EXPECT_EQ("", FormatDateByCode(1, 0.5));
}

TEST(DateTextsTest, FormatDateByLayoutKinds) {
  struct Case {
    Integer Layout;
    TDateTime Date;
    AnsiString Text;
  };
  // 1989-01-07 and 08, and 2019-04-30 and 05-01, lie on either side of a change of Japanese era;
  // the years stay Western on both sides. Layout 7 does not exist and gives "".
  const Case cases[] = {
      {1, D(1989, 1, 7), "89年01月07日"},  {2, D(1989, 1, 8), "89/01/08"},  {3, D(2019, 4, 30), "19/04"},
      {4, D(2019, 4, 30), "04/30"},         {5, D(2019, 5, 1), "05月01日"},  {6, D(2019, 5, 1), "190501"},
      {40, D(2008, 3, 15), "0803"},         {41, D(2008, 3, 5), "05"},       {42, D(2008, 3, 5), "0305"},
      {62, D(2008, 3, 5), "2008/03/05"},    {90, D(1999, 12, 31), "1999-12-31"},
      {2000, D(2019, 5, 1), "2019年 5月 1日"}, {7, D(2019, 5, 1), ""},
      // No date counts as 2000-00-00.
      {2, 0, "00/00/00"},                   {2000, 0, "2000年 0月 0日"},
      // 1899-12-31, the one day of a date number of 1 or more before 1900, keeps its two digits.
      {2, 1, "99/12/31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Layout << " " << c.Date);
    EXPECT_EQ(Cp932ToUtf8(c.Text), Cp932ToUtf8(FormatDateByLayout(c.Layout, c.Date)));
  }
  EXPECT_EQ("19/04/30～19/05/01", FormatDateRange(2, D(2019, 4, 30), D(2019, 5, 1)));
  // Noon of the same day has the same text in layout 2, so no "～" appears.
  EXPECT_EQ("19/05/01", FormatDateRange(2, D(2019, 5, 1), D(2019, 5, 1) + 0.5));
}

TEST(DateTextsTest, WeekdayTextsAcrossTheEraChanges) {
  struct Case {
    Integer Kind;
    TDateTime Date;
    AnsiString Text;
  };
  // Kind 5 is unknown and gives "", though 5 is a valid number for the other two formatters. The
  // two 2001 rows show the blank form and the filled form with the same column positions.
  const Case cases[] = {
      {103, D(2008, 3, 15), "2008/03/15(土)"},
      {2001, 0, "    年  月  日 (  )"},
      {2001, D(2008, 3, 15), "2008年 3月15日 (土)"},
      {2000, D(2008, 3, 15), "2008年 3月15日 土曜日"},
      {1, D(1989, 1, 7), "土曜日"},
      {11, D(1989, 1, 8), "日曜"},
      {2, D(2019, 4, 30), "火"},
      {41, D(2019, 5, 1), "01 水"},
      {42, D(2019, 5, 1), "01(水)"},
      {100, D(2019, 5, 1), "5/1 水"},
      {101, D(2019, 5, 1), "05/01 水"},
      {102, D(2019, 5, 1), "05/01水"},
      {5, D(2019, 5, 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Kind << " " << c.Date);
    EXPECT_EQ(Cp932ToUtf8(c.Text), Cp932ToUtf8(FormatDateWithWeekday(c.Kind, c.Date)));
  }
  // The text route must end in the same result as the first row's date.
  EXPECT_EQ(Cp932ToUtf8("2008/03/15(土)"), Cp932ToUtf8(FormatDateTextWithWeekday(103, "2008/03/15")));
  EXPECT_EQ("日", WeekdayName(0));
  EXPECT_EQ("土", WeekdayName(6));
  // 7 is the first index past Saturday.
  EXPECT_EQ("", WeekdayName(7));
}

// Pins the year the two-digit window is counted from, so the expected centuries do not depend on
// the day the tests run.
class DigitsToDateTest : public testing::Test {
 protected:
  void SetUp() override { SetScanCurrentYear(2025); }
  void TearDown() override { SetScanCurrentYear(0); }
};

TEST_F(DigitsToDateTest, SixDigitsFollowTheWindowAndEightKeepTheirCentury) {
  struct Case {
    const char* Text;
    TDateTime Date;
  };
  // With 2025 as the current year, "400315" falls in 2040 and "760315" in 1976, while "19400315"
  // keeps 1940. The rows giving 0 each break one rule: month 13, April 31, day 0, month 0, five
  // digits, a letter, year 0, February 29 in a common year, and the empty text.
  const Case cases[] = {
      {"19400315", D(1940, 3, 15)}, {"20400315", D(2040, 3, 15)}, {"080315", D(2008, 3, 15)},
      {"400315", D(2040, 3, 15)},   {"760315", D(1976, 3, 15)},   {"000315", D(2000, 3, 15)},
      {"890107", D(1989, 1, 7)},    {"20190501", D(2019, 5, 1)},  {"081315", 0},
      {"080431", 0},                {"080300", 0},                {"080015", 0},
      {"08031", 0},                 {"0803a5", 0},                {"00000315", 0},
      {"20230229", 0},              {"20240229", D(2024, 2, 29)}, {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(c.Date, DigitsToDate(c.Text));
  }
}

TEST(DateTextsTest, StrToDateSafeGivesZeroForNoDate) {
  EXPECT_EQ(D(2008, 3, 15), StrToDateSafe("2008/03/15"));
  EXPECT_EQ(0, StrToDateSafe(""));
  EXPECT_EQ(0, StrToDateSafe("  /  /  "));
  // Has the form of a date, but month 13 makes the conversion fail.
  EXPECT_EQ(0, StrToDateSafe("2008/13/01"));
  EXPECT_EQ(0, StrToDateSafe("abc"));
}

TEST(DateTextsTest, TwoDigitYearsAndDateParts) {
  EXPECT_EQ(99, TwoDigitYear(1999));
  EXPECT_EQ(0, TwoDigitYear(2000));
  EXPECT_EQ(19, TwoDigitYear(2019));
  // 1899 is the last year below the accepted range.
  EXPECT_THROW(TwoDigitYear(1899), ERangeError);
  // Starting at -1, which no date part can be, shows that the call really wrote the values.
  Integer yy = -1, m = -1, d = -1;
  EXPECT_EQ(1, DecodeShortYear(yy, m, d, D(2019, 5, 1) + 0.75));
  EXPECT_EQ(19, yy);
  EXPECT_EQ(5, m);
  // Today is fixed so that the result is known; the reset to 0 further down keeps 2001-02-03 from
  // reaching later tests.
  SetTodayDate(D(2001, 2, 3));
  EXPECT_EQ(3, DecodeShortYearToday(yy, m, d));
  EXPECT_EQ(1, yy);
  SetTodayDate(0);
  const TDateRec rec = DecodeDateRec(D(2008, 3, 15) + 0.75);
  // The 0.75 added above is 18:00, which must be gone from Date.
  EXPECT_EQ(D(2008, 3, 15), rec.Date);
  EXPECT_EQ(2008, rec.Year);
  EXPECT_EQ(3, rec.Month);
  EXPECT_EQ(15, rec.Day);
  // 2008-03-15 was a Saturday, the last number when Sunday is 1.
  EXPECT_EQ(7, rec.DayOfWeek);
}

TEST(DateTextsTest, MonthLengthsAndClamping) {
  EXPECT_FALSE(IsLeapYearOf(1900));
  EXPECT_TRUE(IsLeapYearOf(2000));
  EXPECT_TRUE(IsLeapYearOf(2024));
  // 1900 divides by 100 but not by 400, so it is a common year; 2000 divides by 400 and has the
  // leap day.
  EXPECT_EQ(28, DaysInMonthOf(1900, 2));
  EXPECT_EQ(29, DaysInMonthOf(2000, 2));
  EXPECT_EQ(30, DaysInMonthOf(2023, 4));
  EXPECT_EQ(0, DaysInMonthOf(2023, 13));
  EXPECT_EQ(30, ClampDayToMonth(2023, 4, 31));
  // The same overlong February ends on the 28th in 2009 and on the 29th in 2008.
  EXPECT_EQ(D(2009, 2, 28), EncodeDateClamped(2009, 2, 31));
  EXPECT_EQ(D(2009, 2, 1), EncodeDateClamped(2009, 2, 0));
  EXPECT_EQ(D(2008, 2, 29), EncodeDateClamped(2008, 2, 30));
}

}  // namespace
