/*
 * Runs the three mail date formatters over tables of code, date and expected text. Each row begins
 * with the marker text in the output argument, so a row that expects the marker shows the
 * formatter left its argument alone. The first table has no such row, because the pattern
 * formatter assigns a text for every code.
 */
#include "mail/mail_dates.h"

#include <gtest/gtest.h>

#include "platform/rtl/date_time.h"

namespace {

const char kUnchanged[] = "unchanged";

TEST(MailDatesTest, CodePatternsNameFilesAndFolders) {
  // Month, day, minute and second are all below 10, so a pattern that dropped the leading zero
  // would show up: code 6 must give 240305140709.
  const TDateTime date = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  struct Case {
    Integer code;
    TDateTime date;
    const char* expected;
  };
  // The value 0.5 is a time of day without a day. It gives "" even for code 6, whose pattern
  // includes the time.
  const Case kCases[] = {
      {1, date, "2024/03/05"}, {2, date, "2024年03月05日"}, {3, date, "20240305"},   {5, date, "240305"},
      {6, date, "240305140709"}, {7, date, "2403"},         {4, date, "24/03/05"},   {0, date, "24/03/05"},
      // The mail program has no dash patterns: they fall to the default.
      {11, date, "24/03/05"},   {12, date, "24/03/05"},   {6, 0.5, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    AnsiString text = kUnchanged;
    FormatDateByCodeInMail(c.code, text, c.date);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(MailDatesTest, LayoutsShortenTheYearBothSidesOf2000) {
  const TDateTime end_of_1999 = EncodeDate(1999, 12, 31);
  const TDateTime early_2005 = EncodeDate(2005, 1, 2);
  struct Case {
    Integer code;
    TDateTime date;
    const char* expected;
  };
  // Codes 7, 40 and 62 are outside the formatter's case list and keep the marker. The value 0.9
  // shows that the limit for a missing date is 1, not 0.
  const Case kCases[] = {
      {1, end_of_1999, "99年12月31日"},
      {1, early_2005, "05年01月02日"},
      {2000, early_2005, "2005年 1月 2日"},
      {2, early_2005, "05/01/02"},
      {6, early_2005, "050102"},
      {3, early_2005, "05/01"},
      {4, early_2005, "01/02"},
      {5, early_2005, "01月02日"},
      {41, early_2005, "02"},
      {42, early_2005, "0102"},
      {7, early_2005, kUnchanged},
      {40, early_2005, kUnchanged},
      {62, early_2005, kUnchanged},
      // A date below 1 is year 2000, month 0, day 0.
      {1, 0, "00年00月00日"},
      {2000, 0.9, "2000年 0月 0日"},
  };
  // The date is traced along with the code because codes 1 and 2000 occur with more than one date.
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.date);
    AnsiString text = kUnchanged;
    FormatDateByLayoutInMail(c.code, text, c.date);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(MailDatesTest, WeekdayLayoutsNameTheRightDay) {
  const TDateTime sunday = EncodeDate(2005, 1, 2);
  const TDateTime friday = EncodeDate(1999, 12, 31);
  struct Case {
    Integer code;
    TDateTime date;
    const char* expected;
  };
  // Code 2001 on date 0 keeps the widths 4, 2, 2 and 2 as spaces, so the line stays as long as one
  // with a date.
  const Case kCases[] = {
      {1, sunday, "日曜日"},
      {2, friday, "金"},
      {11, friday, "金曜"},
      {41, sunday, "02 日"},
      {42, sunday, "02(日)"},
      {101, sunday, "01/02 日"},
      {102, friday, "12/31金"},
      {103, friday, "1999/12/31(金)"},
      {103, sunday, "2005/01/02(日)"},
      {100, sunday, kUnchanged},
      {2000, sunday, "2005年 1月 2日 日曜日"},
      {2001, friday, "1999年12月31日 (金)"},
      // No date: every place, the weekday's too, stays blank.
      {2001, 0, "    年  月  日 (  )"},
      {3, sunday, kUnchanged},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    AnsiString text = kUnchanged;
    FormatDateWithWeekdayInMail(c.code, text, c.date);
    EXPECT_EQ(text, c.expected);
  }
}

}  // namespace
