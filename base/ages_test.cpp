/*
 * Checks the age rules at the days where they change: the birthday and its eve, month ends, leap
 * days and the turn of the year. AgeYearsMonths gets both of its dates from the tests. The
 * functions that read today run in a fixture that pins it to 15 June 2025, so their results don't
 * depend on the day of the run.
 */
#include "base/ages.h"

#include <gtest/gtest.h>

#include "base/date_test_util.h"
#include "base/date_texts.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace {

TEST(AgesTest, YearsAndMonthsByBothBirthdayRules) {
  struct Case {
    const char* Name;
    TDateTime Birth, To;
    bool MonthEnd;
    Integer Years, Months;
  };
  // Leap day to 28 Feb 2001 shows the two rules apart. Plain: 28 < 29 takes m to 1, so mo is -1
  // and the age 0 years 11 months. Month end: 28 Feb becomes day 0 of March, 1 < 29 takes m back
  // to 2, and the age is 1 year 0 months.
  const Case cases[] = {
      {"31 Dec to 30 Jan", D(2000, 12, 31), D(2001, 1, 30), false, 0, 0},
      {"31 Dec to 30 Jan, month end", D(2000, 12, 31), D(2001, 1, 30), true, 0, 1},
      {"1 Feb to 31 Jan, month end", D(2000, 2, 1), D(2001, 1, 31), true, 1, 0},
      {"1 Feb to 31 Jan", D(2000, 2, 1), D(2001, 1, 31), false, 0, 11},
      {"day before the birthday", D(1980, 5, 10), D(2020, 5, 9), false, 39, 11},
      {"birthday", D(1980, 5, 10), D(2020, 5, 10), false, 40, 0},
      {"month end rule: day before counts", D(1980, 5, 10), D(2020, 5, 9), true, 40, 0},
      {"leap day, 28 Feb", D(2000, 2, 29), D(2001, 2, 28), false, 0, 11},
      {"leap day, 28 Feb, month end", D(2000, 2, 29), D(2001, 2, 28), true, 1, 0},
      {"leap day, 1 Mar", D(2000, 2, 29), D(2001, 3, 1), false, 1, 0},
      {"leap day to leap day", D(2000, 2, 29), D(2004, 2, 29), false, 4, 0},
      {"31 Dec counts as 0 January, month end", D(2000, 12, 31), D(2001, 12, 31), true, 1, 0},
      {"same day", D(2000, 3, 15), D(2000, 3, 15), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starting at -1 shows that both outputs are really written, even where 0 is expected.
    Integer years = -1, months = -1;
    EXPECT_TRUE(AgeYearsMonths(c.MonthEnd, years, months, c.Birth, c.To));
    EXPECT_EQ(c.Years, years);
    EXPECT_EQ(c.Months, months);
  }
}

TEST(AgesTest, ToBeforeBirthOrUnreadableDateIsFalseWithZeros) {
  Integer years = -1, months = -1;
  EXPECT_FALSE(AgeYearsMonths(false, years, months, D(2000, 3, 15), D(2000, 3, 14)));
  EXPECT_EQ(0, years);
  EXPECT_EQ(0, months);
  // This day number lies before year 1, so it has no calendar date to decode.
  EXPECT_FALSE(AgeYearsMonths(false, years, months, -800000, D(2000, 3, 14)));
}

class AgesTodayTest : public testing::Test {
 protected:
  void SetUp() override { SetTodayDate(D(2025, 6, 15)); }
  // Today is shared by all tests in the program, so the pinned date must not outlast this one.
  void TearDown() override { SetTodayDate(0); }
};

TEST_F(AgesTodayTest, AgeYearsTodayCountsTheBirthdayAsReached) {
  EXPECT_EQ(40, AgeYearsToday(D(1985, 6, 15)));
  EXPECT_EQ(39, AgeYearsToday(D(1985, 6, 16)));
  EXPECT_EQ(0, AgeYearsToday(D(2026, 1, 1)));
  EXPECT_EQ(125, AgeYearsToday(D(1900, 1, 1)));
  // From 1700 to 2025 is 325 years, above the limit of 255.
  EXPECT_THROW(AgeYearsToday(D(1700, 1, 1)), ERangeError);
  EXPECT_EQ(39, AgeToday(false, D(1985, 6, 16)));
  // One day before the birthday the month-end rule already gives 40, since 15 + 1 is not below 16.
  EXPECT_EQ(40, AgeToday(true, D(1985, 6, 16)));
}

TEST_F(AgesTodayTest, BirthDateAndAgeKeptInStep) {
  // 40 years are 14,610 days: back to 1985-06-15, so the year before ends 1984-12-31.
  EXPECT_EQ(D(1984, 12, 31), YearEndYearsAgo(40));
  struct Case {
    const char* Name;
    Integer Birth, Age;
    Integer NewBirth, NewAge;
  };
  // A birth date wins over a given age, so the 7 is replaced by 39; the birthday is still one day
  // off.
  const Case cases[] = {
      {"age from birth", static_cast<Integer>(D(1985, 6, 16)), 7, static_cast<Integer>(D(1985, 6, 16)), 39},
      {"birth from age", 0, 40, static_cast<Integer>(D(1984, 12, 31)), 40},
      {"neither stays unset", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Integer birth = c.Birth, age = c.Age;
    SyncBirthAndAge(birth, age);
    EXPECT_EQ(c.NewBirth, birth);
    EXPECT_EQ(c.NewAge, age);
  }
  // 300 is refused before the birth date is set, so birth stays 0.
  Integer birth = 0, age = 300;
  EXPECT_THROW(SyncBirthAndAge(birth, age), ERangeError);
  EXPECT_EQ(0, birth);
}

}  // namespace
