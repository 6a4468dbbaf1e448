/*
 * Checks the era table and the lookups built on it, mostly through tables of cases placed on
 * either side of each limit. Dates go to an era and a year within it, era years go back to
 * Gregorian years, and names go to table entries. A null era in a case table means that no era is
 * expected.
 */
#include "platform/rtl/japanese_era.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/rtl/date_time.h"

namespace {

TEST(JapaneseEraTest, EraAndYearAtEveryBoundary) {
  const struct {
    Word y, m, d;
    const char* era;  // nullptr: before 明治
    Integer year;
  } cases[] = {
      {1867, 12, 31, nullptr, 0}, {1868, 1, 1, "明治", 1},   {1912, 7, 29, "明治", 45},
      {1912, 7, 30, "大正", 1},   {1926, 12, 24, "大正", 15}, {1926, 12, 25, "昭和", 1},
      {1989, 1, 7, "昭和", 64},   {1989, 1, 8, "平成", 1},    {2019, 4, 30, "平成", 31},
      {2019, 5, 1, "令和", 1},    {2026, 12, 5, "令和", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    // Late in the day as well as at midnight: the time never moves a date into another era.
    for (Word hour : {0, 18}) {
      // At 18:00 the value carries a fraction, which must not affect the era chosen.
      const TDateTime dt = EncodeDateTime(c.y, c.m, c.d, hour, 0, 0, 0);
      const TJapaneseEra* era = JapaneseEraOf(dt);
      if (c.era == nullptr) {
        EXPECT_EQ(era, nullptr);
      } else {
        ASSERT_NE(era, nullptr);
        EXPECT_EQ(era->Name, c.era);
      }
      EXPECT_EQ(JapaneseEraYear(dt), c.year);
    }
  }
  // 1899-12-29 06:00 is stored as -1.25; its day is -1, well inside 明治.
  ASSERT_NE(JapaneseEraOf(-1.25), nullptr);
  EXPECT_EQ(JapaneseEraOf(-1.25)->Name, "明治");
  // -1.25 lies in 1899, and 1899 - 1868 + 1 = 32.
  EXPECT_EQ(JapaneseEraYear(-1.25), 32);
}

TEST(JapaneseEraTest, TheTableListsTheErasOldestFirst) {
  const std::vector<TJapaneseEra>& eras = JapaneseEras();
  ASSERT_EQ(eras.size(), 5u);
  EXPECT_EQ(eras[0].Name, "明治");
  EXPECT_EQ(eras[0].FirstDay, EncodeDate(1868, 1, 1));
  EXPECT_EQ(eras[3].Name, "平成");
  EXPECT_EQ(eras[3].FirstDay, EncodeDate(1989, 1, 8));
  EXPECT_EQ(eras[3].FirstYear, 1989);
  EXPECT_EQ(eras[4].Name, "令和");
}

TEST(JapaneseEraTest, EraYearBackToGregorianRefusesYearsOfALaterEra) {
  // An era's last year may equal the next era's first: 平成31 is 1989 + 31 - 1 = 2019 and is
  // accepted, while 平成32 gives 2020 and is refused. 令和 has no successor, so its limit is the year
  // 9999, reached at 7981.
  const struct {
    const char* era;
    Integer eraYear;
    Word expected;  // 0: refused
  } cases[] = {
      {"明治", 1, 1868}, {"明治", 45, 1912}, {"明治", 46, 0},    {"昭和", 64, 1989}, {"昭和", 65, 0},
      {"平成", 1, 1989}, {"平成", 31, 2019}, {"平成", 32, 0},    {"令和", 8, 2026},  {"令和", 0, 0},
      {"令和", -1, 0},   {"令和", 7981, 9999}, {"令和", 7982, 0},
      // Years so large that adding the era's first year would wrap round to a small one.
      {"令和", INT32_MAX, 0}, {"明治", INT32_MAX - 1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eraYear);
    const TJapaneseEra* era = FindJapaneseEra(c.era);
    ASSERT_NE(era, nullptr);
    // Starting from 0 lets one comparison also prove that a refused call leaves year untouched.
    Word year = 0;
    EXPECT_EQ(TryJapaneseEraToYear(*era, c.eraYear, year), c.expected != 0);
    EXPECT_EQ(year, c.expected);
  }
}

TEST(JapaneseEraTest, FindByFullNameOrFirstCharacter) {
  // 平和 starts with the character of 平成 but is two characters long, so the single-character rule
  // does not apply. 成 is a single character but begins no era.
  const struct {
    const char* name;
    const char* expected;  // nullptr: no era
  } cases[] = {
      {"平成", "平成"}, {"平", "平成"},   {"令", "令和"},   {"昭和", "昭和"}, {"明", "明治"},
      {"平和", nullptr}, {"平成元", nullptr}, {"", nullptr}, {"H", nullptr},   {"成", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TJapaneseEra* era = FindJapaneseEra(c.name);
    if (c.expected == nullptr) {
      EXPECT_EQ(era, nullptr);
    } else {
      // Stops the test here on a null result, before the next line would dereference it.
      ASSERT_NE(era, nullptr);
      EXPECT_EQ(era->Name, c.expected);
    }
  }
}

}  // namespace
