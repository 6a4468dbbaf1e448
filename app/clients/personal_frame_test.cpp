// The personal-data frame's rules: which entry the check stops at (the first empty one, then the first out
// of its range), what a complete set of entries puts into the record, and the birthday an age typed over
// another birthday gives, at the turn of the year.
#include "app/clients/personal_frame.h"

#include <gtest/gtest.h>

#include "base/ages.h"
#include "base/date_texts.h"
#include "platform/rtl/date_time.h"

namespace {

Integer Day(Word y, Word m, Word d) { return static_cast<Integer>(EncodeDate(y, m, d)); }

TKnjEntries Filled() {
  TKnjEntries e;
  e.Name = "やまだ";
  e.Age = "45";
  e.SexIndex = 1;
  e.ActivityIndex = 1;
  e.Height = "160";
  e.Weight = "60";
  e.Waist = "80";
  return e;
}

TEST(PersonalFrameCheck, StopsAtTheFirstEmptyOrOutOfRangeEntry) {
  struct Case {
    const char* What;
    void (*Change)(TKnjEntries&);
    Integer Expected;
  };
  const Case cases[] = {
      {"all valid", [](TKnjEntries&) {}, keOk},
      {"blank name", [](TKnjEntries& e) { e.Name = "  "; }, keName},
      {"empty age before empty waist", [](TKnjEntries& e) { e.Age = ""; e.Waist = ""; }, keAge},
      {"no sex chosen", [](TKnjEntries& e) { e.SexIndex = -1; }, keSex},
      {"no activity chosen", [](TKnjEntries& e) { e.ActivityIndex = -1; }, keActivity},
      {"empty waist", [](TKnjEntries& e) { e.Waist = ""; }, keWaist},
      {"waist 5", [](TKnjEntries& e) { e.Waist = "5"; }, keWaist},
      {"waist 200", [](TKnjEntries& e) { e.Waist = "200"; }, keOk},
      {"height 230", [](TKnjEntries& e) { e.Height = "230"; }, keHeight},
      {"height not a number", [](TKnjEntries& e) { e.Height = "abc"; }, keHeight},
      {"weight 251", [](TKnjEntries& e) { e.Weight = "251"; }, keWeight},
      {"age 0", [](TKnjEntries& e) { e.Age = "0"; }, keAge},
      {"age 121", [](TKnjEntries& e) { e.Age = "121"; }, keAge},
      {"age 300 must not wrap", [](TKnjEntries& e) { e.Age = "300"; }, keAge},
      {"age 120", [](TKnjEntries& e) { e.Age = "120"; }, keOk},
      {"sex stage 6", [](TKnjEntries& e) { e.SexIndex = 6; }, keSex},
      {"activity 3", [](TKnjEntries& e) { e.ActivityIndex = 3; }, keActivity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TKnjEntries e = Filled();
    c.Change(e);
    TKojinKoz k;
    EXPECT_EQ(c.Expected, KjInpEntryCheck(e, k));
  }
}

TEST(PersonalFrameCheck, ValidEntriesAreReadIntoTheRecord) {
  TKojinKoz k;
  k.Kcode = "0112100001";
  ASSERT_EQ(keOk, KjInpEntryCheck(Filled(), k));
  EXPECT_EQ("やまだ", k.Name);
  EXPECT_EQ(45, k.Age);
  EXPECT_EQ(1, k.SexState);
  EXPECT_EQ(1, k.Activity);
  EXPECT_FLOAT_EQ(160, k.Height);
  EXPECT_FLOAT_EQ(60, k.Weight);
  EXPECT_FLOAT_EQ(80, k.Waist);
  EXPECT_EQ("0112100001", k.Kcode);
}

class TypedAgeTest : public ::testing::Test {
 protected:
  ~TypedAgeTest() override { SetTodayDate(0); }
};

TEST_F(TypedAgeTest, AnAgeThatDiffersFromTheBirthdayMovesItToAYearEnd) {
  struct Case {
    const char* What;
    Integer Today, Age, Birth, Expected;
  };
  const Case cases[] = {
      // 45 years are 16,436 days back from 2024-06-15: 1979-06-15, so the year before ends 1978-12-31.
      {"other age", Day(2024, 6, 15), 45, Day(1990, 5, 1), Day(1978, 12, 31)},
      {"no birthday", Day(2024, 6, 15), 45, 0, Day(1978, 12, 31)},
      {"same age keeps the birthday", Day(2024, 6, 15), 34, Day(1990, 5, 1), Day(1990, 5, 1)},
      // On 31 December a birthday of that day counts; on 1 January the new year has begun.
      {"31 December, birthday today", Day(2024, 12, 31), 30, Day(1994, 12, 31), Day(1994, 12, 31)},
      {"31 December, a day short", Day(2024, 12, 31), 30, Day(1995, 1, 1), Day(1994, 12, 31)},
      {"1 January", Day(2025, 1, 1), 30, Day(1994, 12, 31), Day(1994, 12, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetTodayDate(c.Today);
    EXPECT_EQ(c.Expected, BirthDayForTypedAge(c.Age, c.Birth));
    EXPECT_EQ(c.Age, AgeToday(false, BirthDayForTypedAge(c.Age, c.Birth)));
  }
}

}  // namespace
