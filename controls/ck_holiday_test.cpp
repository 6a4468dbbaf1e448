/*
 * Checks the holiday functions against fixed tables of dates. One table pins the equinox days at
 * the edges of each formula period. A second gives the expected answer of both name functions for
 * each date, so a day that owes its name to the general substitute rule shows up as a difference
 * between them. Last, dates with a time of day must give the same names as the plain dates.
 */
#include "controls/ck_holiday.h"

#include <gtest/gtest.h>

#include "platform/rtl/format.h"
#include "platform/rtl/text_codec.h"

namespace {

// For 2024 the March sum is 20.8431 + 0.242194 * 44 - 11 = 20.4996, cut to 20, and the September
// sum is 23.2488 + 10.6565 - 11 = 22.905, cut to 22. 1947 and 2151 lie just outside the range and
// give 99.
TEST(CkHolidayTest, EquinoxDaysFollowTheFormulaOfTheirPeriodAndNoneOutsideIt) {
  const struct {
    Integer Year;
    Integer Vernal;
    Integer Autumnal;
  } cases[] = {
      {1947, 99, 99}, {1948, 21, 23}, {1960, 20, 23}, {1979, 21, 24}, {1980, 20, 23}, {2000, 20, 23},
      {2012, 20, 22}, {2024, 20, 22}, {2025, 20, 23}, {2099, 20, 23}, {2100, 20, 23}, {2150, 21, 23},
      {2151, 99, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Year);
    EXPECT_EQ(VernalEquinoxDay(c.Year), c.Vernal);
    EXPECT_EQ(AutumnalEquinoxDay(c.Year), c.Autumnal);
  }
}

// 30 April 2019 is a citizens' holiday because 29 April and 1 May are both named. 6 May 2024 is a
// Monday right after the named Sunday 5 May, so the substitute rule names it.
TEST(CkHolidayTest, HolidaysFollowTheYearRulesTheSubstituteAndTheCitizensHoliday) {
  const struct {
    Word Y, M, D;
    const char* Name;      // HolidayName
    // An empty string marks a day that HolidayName alone names, such as 24 February 2020, the
    // Monday after a Sunday holiday.
    const char* National;  // NationalHolidayName, when it differs
  } cases[] = {
      {1948, 5, 3, "", nullptr},  // before the law
      {1949, 1, 1, "元日", nullptr},
      {1959, 4, 10, "皇太子明仁親王の結婚の儀", nullptr},
      {1973, 2, 12, "", nullptr},  // Monday after a Sunday holiday, before substitutes began
      {1973, 4, 30, "振替休日", ""},
      {1985, 5, 4, "", nullptr},   // a Saturday between two holidays, before the citizens' holiday
      {1987, 5, 4, "振替休日", ""},  // Monday after 3 May on a Sunday
      {1988, 4, 29, "天皇誕生日", nullptr},
      {1988, 5, 4, "国民の休日", nullptr},
      {1989, 2, 24, "昭和天皇の大喪の礼", nullptr},
      {1989, 4, 29, "みどりの日", nullptr},
      {1989, 12, 23, "天皇誕生日", nullptr},
      {1990, 11, 12, "即位礼正殿の儀", nullptr},
      {1992, 5, 4, "振替休日", ""},
      {1993, 5, 4, "国民の休日", nullptr},
      {1993, 6, 9, "皇太子徳仁親王の結婚の儀", nullptr},
      {1999, 1, 15, "成人の日", nullptr},
      {2000, 1, 10, "成人の日", nullptr},  // second Monday
      {2006, 4, 29, "みどりの日", nullptr},
      {2007, 4, 29, "昭和の日", nullptr},
      {2007, 5, 6, "", nullptr},  // a Sunday: the 6 May rule is for Tuesdays and Wednesdays
      {2008, 5, 4, "みどりの日", nullptr},
      {2008, 5, 6, "振替休日", nullptr},
      {2009, 9, 22, "国民の休日", nullptr},
      {2015, 8, 11, "", nullptr},
      {2015, 9, 21, "敬老の日", nullptr},
      {2015, 9, 22, "国民の休日", nullptr},
      {2015, 9, 23, "秋分の日", nullptr},
      {2016, 8, 11, "山の日", nullptr},  // 11 August is a holiday from 2016
      {2018, 12, 23, "天皇誕生日", nullptr},
      {2019, 4, 30, "国民の休日", nullptr},
      {2019, 5, 1, "天皇の即位の日", nullptr},
      {2019, 5, 2, "国民の休日", nullptr},
      {2019, 5, 6, "振替休日", ""},
      {2019, 10, 14, "体育の日", nullptr},
      {2019, 10, 22, "即位礼正殿の儀", nullptr},
      {2019, 12, 23, "", nullptr},  // 23 December is no holiday from 2019
      {2020, 2, 23, "天皇誕生日", nullptr},  // and 23 February is from 2020
      {2020, 2, 24, "振替休日", ""},
      {2020, 7, 20, "", nullptr},  // the third Monday gave way to the moved days
      {2020, 7, 23, "海の日", nullptr},
      {2020, 7, 24, "スポーツの日", nullptr},
      {2020, 8, 10, "山の日", nullptr},
      {2020, 8, 11, "", nullptr},
      {2020, 10, 12, "", nullptr},
      {2021, 7, 22, "海の日", nullptr},
      {2021, 7, 23, "スポーツの日", nullptr},
      {2021, 8, 8, "山の日", nullptr},
      {2021, 8, 9, "振替休日", ""},
      {2021, 10, 11, "", nullptr},
      {2022, 10, 10, "スポーツの日", nullptr},
      {2024, 3, 20, "春分の日", nullptr},
      {2024, 5, 6, "振替休日", ""},
      {2024, 9, 16, "敬老の日", nullptr},
      {2024, 9, 22, "秋分の日", nullptr},
      {2024, 9, 23, "振替休日", ""},
      {2024, 11, 4, "振替休日", ""},
      {2025, 5, 6, "振替休日", nullptr},  // by the 6 May rule
      {2025, 2, 11, "建国記念の日", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("%d-%d-%d", {c.Y, c.M, c.D}));
    const TDateTime date = EncodeDate(c.Y, c.M, c.D);
    EXPECT_EQ(Cp932ToUtf8(HolidayName(date)), Cp932ToUtf8(c.Name));
    // A null National falls back to Name, so a row spells out the second answer just where the two
    // functions disagree.
    EXPECT_EQ(Cp932ToUtf8(NationalHolidayName(date)), Cp932ToUtf8(c.National != nullptr ? c.National : c.Name));
  }
}

TEST(CkHolidayTest, TheTimeOfDayDoesNotChangeTheAnswer) {
  // 0.75 of a day is 18:00.
  EXPECT_EQ(HolidayName(EncodeDate(2024, 3, 20) + 0.75), "春分の日");
  // Noon on a substitute holiday: the time is dropped before the search steps back to Sunday 22
  // September.
  EXPECT_EQ(HolidayName(EncodeDate(2024, 9, 23) + 0.5), "振替休日");
}

}  // namespace
