/*
 * Compares the month grid with known calendar dates, first through the functions that depend only
 * on their argument, then through the shared state. In the last test SetMonthCalendar has to come
 * first, because the cell lookups after it count from the CalendarStart it sets.
 */
#include "base/month_calendar.h"

#include <gtest/gtest.h>

#include "base/date_test_util.h"
#include "platform/rtl/date_time.h"

namespace {

TEST(MonthCalendarTest, WeekRowsByTheWeekdayOfTheFirst) {
  struct Case {
    const char* Name;
    TDateTime Date;
    Integer Rows;
  };
  // The rule looks at the weekday alone: November 2019 has 30 days and would fit five rows, yet
  // gets six.
  const Case cases[] = {
      {"31 days from a Friday", D(2009, 5, 20), 6},
      {"30 days from a Friday", D(2019, 11, 3), 6},
      {"from a Saturday", D(2020, 8, 1), 6},
      {"February from a Sunday", D(2015, 2, 10), 5},
      {"from a Thursday", D(2020, 10, 31), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Rows, CalendarWeekRows(c.Date));
  }
  EXPECT_EQ(5, PrevMonthWeekRows(D(2009, 5, 20)));  // April 2009 began on a Wednesday
}

TEST(MonthCalendarTest, GridStartsOnTheSundayOnOrBeforeTheFirst) {
  EXPECT_EQ(D(2009, 4, 26), CalendarStartDate(D(2009, 5, 20)));
  EXPECT_EQ(D(2015, 2, 1), CalendarStartDate(D(2015, 2, 28)));
  EXPECT_EQ(D(2009, 3, 29), PrevCalendarStartDate(D(2009, 5, 20)));
  // 31 March goes back to 28 February; January to December of the year before.
  EXPECT_EQ(D(2009, 2, 1), PrevCalendarStartDate(D(2009, 3, 31)));
  EXPECT_EQ(D(2009, 11, 29), PrevCalendarStartDate(D(2010, 1, 15)));
}

TEST(MonthCalendarTest, SetMonthCalendarAndCellsOfDates) {
  // From 29 March to 26 April is 28 days, four whole weeks.
  EXPECT_EQ(28, SetMonthCalendar(D(2009, 5, 20)));
  EXPECT_EQ(D(2009, 4, 26), CalendarStart);
  EXPECT_EQ(D(2009, 3, 29), PrevCalendarStart);
  EXPECT_EQ(5, PrevWeekRows);
  EXPECT_EQ(28, DaysFromPrevStart);
  EXPECT_EQ(D(2009, 4, 26), WeekStartDate(0, 1));
  EXPECT_EQ(D(2009, 5, 1), WeekStartDate(5, 1));
  // Three full weeks and three days after 26 April: 21 + 3 = 24 days, which is 20 May.
  EXPECT_EQ(D(2009, 5, 20), WeekStartDate(3, 4));
  // A row near the top of the range counts its weeks without wrapping.
  EXPECT_DOUBLE_EQ(D(2009, 4, 26) + 2147483646.0 * 7 + 6, WeekStartDate(6, 2147483647));
  EXPECT_DOUBLE_EQ(D(2009, 4, 26) - 7.0 * 2147483649.0, WeekStartDate(0, -2147483647 - 1));
  Integer column = -1, row = -1;
  // The quarter day is rounded off: 24.25 becomes 24, so the column is 24 % 7 = 3 and the row 24 /
  // 7 + 1 = 4.
  WeekIndexOfDate(column, row, D(2009, 5, 20) + 0.25);
  EXPECT_EQ(3, column);
  EXPECT_EQ(4, row);
  WeekIndexOfDate(column, row, D(2009, 4, 26));
  EXPECT_EQ(0, column);
  EXPECT_EQ(1, row);
}

}  // namespace
