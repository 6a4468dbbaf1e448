/*
 * Checks the body metrics through their globals: most tests build a record with Client, run
 * CalcKaradaFromKojin and compare the globals with values worked out by hand. The pure functions
 * for standard weight, BMI class, age groups and row order are called directly. Because the
 * globals outlive a test, the fixture clears them before each one. Most cases sit on or next to a
 * boundary, so a changed comparison shows up at once.
 */
#include "app/body_metrics.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace {

// The name is filled in because CalcKaradaFromKojin refuses a record without one; tests of that
// rule clear it afterwards.
TKojinKoz Client(ShortInt SexState, ShortInt Age, ShortInt Activity, Single Height, Single Weight,
                 Single Target = 0, Single Waist = 0) {
  TKojinKoz k;
  k.Name = "山田花子";
  k.SexState = SexState;
  k.Age = Age;
  k.Activity = Activity;
  k.Height = Height;
  k.Weight = Weight;
  k.TargetWeight = Target;
  k.Waist = Waist;
  return k;
}

class BodyMetricsTest : public ::testing::Test {
 protected:
  // MokuhyouProfile is not among the values cleared here, so a test that depends on it has to
  // store its own first.
  void SetUp() override { ClearKaradaValues(); }
};

// 160 × 160 × 22 / 10000 is 56.32, the standard weight the later tests at 160 cm rely on.
TEST_F(BodyMetricsTest, StandardWeightIsTwentyTwoTimesHeightSquaredAndZeroWithoutHeight) {
  const struct {
    Single height;
    Single expected;
  } cases[] = {{160, 56.32f}, {175, 67.375f}, {0, 0}, {-10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_NEAR(c.expected, CalcStdWeight(c.height), 1e-4);
  }
}

// Each limit appears with a value just below it: 18.49 is still class 0 and 18.5 already class 1.
TEST_F(BodyMetricsTest, BmiBandsAreHalfOpenWithNoGapBetweenThem) {
  const struct {
    Single bmi;
    Integer expected;
  } cases[] = {{0, 0},      {18.4f, 0}, {18.49f, 0}, {18.5f, 1}, {24.99f, 1}, {25.0f, 2}, {25.05f, 2},
               {27.0f, 2},  {29.89f, 2}, {29.9f, 3}, {30.0f, 3}, {35.0f, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bmi);
    EXPECT_EQ(c.expected, BmiClassOf(c.bmi));
  }
}

// 60 kg at 160 cm is 60 / 25600 × 10000 = 23.4375. In the row without height the class number is 0
// as for a low BMI, and only the empty text tells the two apart.
TEST_F(BodyMetricsTest, BmiAndClassNameComeFromHeightAndWeight) {
  const struct {
    Single height, weight;
    Single bmi;
    Integer cls;
    const char* text;
  } cases[] = {
      {160, 60, 23.4375f, 1, "健康的"},
      {160, 45, 17.578125f, 0, "痩せすぎ"},
      {160, 70, 27.34375f, 2, "肥満体型"},
      {160, 90, 35.15625f, 3, "高肥満体型"},
      {0, 60, 0, 0, ""},  // no height: no BMI and no class to name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    ASSERT_TRUE(CalcKaradaFromKojin(Client(1, 35, 1, c.height, c.weight)));
    EXPECT_NEAR(c.bmi, KBMI, 1e-4);
    EXPECT_EQ(c.cls, KBmiClass);
    EXPECT_EQ(AnsiString(c.text), KBmiClassText);
  }
}

// Both ends of every band are listed. Age 128 gives group 0 here, since AgeGroup itself raises
// nothing; the range check is in CalcEnergyNeeds.
TEST_F(BodyMetricsTest, AgeGroupsCoverEveryBoundary) {
  const struct {
    Integer age, expected;
  } cases[] = {{-1, 0}, {0, 0},  {2, 0},  {3, 1},  {5, 1},  {6, 2},   {7, 2},   {8, 3},   {9, 3},
               {10, 4}, {11, 4}, {12, 5}, {14, 5}, {15, 6}, {17, 6},  {18, 7},  {29, 7},  {30, 8},
               {49, 8}, {50, 9}, {69, 9}, {70, 10}, {75, 10}, {127, 10}, {128, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age);
    EXPECT_EQ(c.expected, AgeGroup(c.age));
  }
}

// Sex 3 and 5 are life stages and count as women. The unset sex -1 is not above 0, so age 35 stays
// at 7, and age 3 stays at 0 even for a woman.
TEST_F(BodyMetricsTest, SecondAgeGroupingIsOneHigherForWomenExceptTheYoungest) {
  const struct {
    Integer sex, age, expected;
  } cases[] = {{0, 0, 0},   {0, 3, 0},   {0, 4, 1},   {0, 12, 1},  {0, 13, 3},  {0, 18, 3},
               {0, 19, 5},  {0, 29, 5},  {0, 30, 7},  {0, 49, 7},  {0, 50, 9},  {0, 69, 9},
               {0, 70, 11}, {1, 3, 0},   {1, 4, 2},   {1, 18, 4},  {1, 19, 6},  {3, 35, 8},
               {5, 60, 10}, {1, 80, 12}, {-1, 35, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sex << "/" << c.age);
    EXPECT_EQ(c.expected, AgeGroup2(c.sex, c.age));
  }
}

// The first row works out as 60 × 21.7 × 1.75 = 2278.5. The rows for ages 2 and 75 reach the first
// and last columns of the tables, where an index off by one would show.
TEST_F(BodyMetricsTest, EnergyIsWeightTimesReferenceTimesActivityFactor) {
  const struct {
    const char* name;
    ShortInt sex, age, activity;
    Single weight;
    Integer group;
    Single perKg, factor, energy;
  } cases[] = {
      {"woman of 35", 1, 35, 1, 60, 8, 21.7f, 1.75f, 2278.5f},
      {"man of 35", 0, 35, 1, 60, 8, 22.3f, 1.75f, 2341.5f},
      {"boy of 2, first column", 0, 2, 2, 12, 0, 61.0f, 1.35f, 988.2f},
      {"woman of 75, last column", 1, 75, 0, 50, 10, 20.7f, 1.45f, 1500.75f},
      {"man of 16, high activity", 0, 16, 2, 60, 6, 27.0f, 1.95f, 3159.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CalcKaradaFromKojin(Client(c.sex, c.age, c.activity, 160, c.weight)));
    EXPECT_EQ(c.group, KAgeGroup);
    EXPECT_FLOAT_EQ(c.perKg, KKcalPerKg);
    EXPECT_FLOAT_EQ(c.factor, KActivityFactor);
    EXPECT_NEAR(c.energy, KEnergy[0], 0.01);
  }
}

// The height is 160 in all cases, so the energy at the standard weight stays the same while the
// working target changes. KTarget must keep the entered value even when KTargetWork moves away
// from it.
TEST_F(BodyMetricsTest, WorkingTargetMovesTwoKilosTowardTheStandardWeight) {
  const struct {
    Single weight, target, expected;
  } cases[] = {
      {60, 70, 58},  // 3.68 kg above the standard 56.32: whatever was entered
      {57, 55, 55},  // within 2 kg: the entered target stays
      {50, 45, 52},  // more than 2 kg below
      {58.32f, 54, 54},  // exactly 2 kg above is still within
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    ASSERT_TRUE(CalcKaradaFromKojin(Client(1, 35, 1, 160, c.weight, c.target)));
    EXPECT_NEAR(c.expected, KTargetWork, 1e-4);
    EXPECT_FLOAT_EQ(c.target, KTarget);
    EXPECT_NEAR(c.expected * 21.7f * 1.75f, KEnergy[1], 0.01);
    EXPECT_NEAR(56.32f * 21.7f * 1.75f, KEnergy[2], 0.01);
  }
}

// Age, weight and activity are fixed, so only sex and waist decide the results. The 200 cm waist
// in stage 3 shows that the flag stays 2 there whatever the measurement, while stages 2 and 5 are
// judged by the women's limit.
TEST_F(BodyMetricsTest, LifeStageGivesExtraEnergyAndWaistJudgement) {
  const struct {
    ShortInt sex;
    Single waist;
    Integer stateAdd, waistFlag;
    Single perKg;
  } cases[] = {
      {0, 84.9f, 0, 0, 22.3f},  {0, 85.0f, 0, 1, 22.3f},   {1, 89.9f, 0, 0, 21.7f},
      {1, 90.0f, 0, 1, 21.7f},  {2, 95.0f, 50, 1, 21.7f},  {3, 200.0f, 250, 2, 21.7f},
      {4, 0.0f, 450, 2, 21.7f}, {5, 89.0f, 350, 0, 21.7f}, {5, 95.0f, 350, 1, 21.7f},
      {-1, 120.0f, 0, 2, 21.7f},  // no sex given: the other row, no extra energy, not judged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.sex) << "/" << c.waist);
    ASSERT_TRUE(CalcKaradaFromKojin(Client(c.sex, 35, 1, 160, 60, 58, c.waist)));
    EXPECT_EQ(c.stateAdd, KStateAdd);
    EXPECT_EQ(c.waistFlag, KWaistFlag);
    EXPECT_FLOAT_EQ(c.perKg, KKcalPerKg);
    // The extra energy is kept apart from the requirement.
    EXPECT_NEAR(60 * c.perKg * 1.75f, KEnergy[0], 0.01);
  }
}

// Checked through a whole calculation: without the limiting, -1, 3 and 100 would make
// CalcEnergyNeeds raise.
TEST_F(BodyMetricsTest, ActivityLevelIsLimitedToTheThreeLevels) {
  const struct {
    ShortInt given;
    Integer expected;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {100, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.given));
    ASSERT_TRUE(CalcKaradaFromKojin(Client(0, 40, c.given, 170, 65)));
    EXPECT_EQ(c.expected, KActivity);
  }
}

// The globals are set directly because a record cannot bring these cases about: TakeKojin limits
// the activity, and a ShortInt age cannot hold 128 or -129.
TEST_F(BodyMetricsTest, OutOfRangeIndexesAreRangeErrors) {
  ASSERT_TRUE(CalcKaradaFromKojin(Client(1, 35, 1, 160, 60)));
  struct Case {
    const char* name;
    Integer sex, activity, age;
  };
  const Case cases[] = {
      {"sex 6", 6, 1, 35}, {"sex -2", -2, 1, 35}, {"activity 3", 1, 3, 35},
      {"activity unset", 1, -1, 35}, {"age 128", 1, 1, 128}, {"age -129", 1, 1, -129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three are set in every round, so a bad value from the case before cannot cause the
    // error.
    KSexState = c.sex;
    KActivity = c.activity;
    KAge = c.age;
    EXPECT_THROW(CalcEnergyNeeds(), ERangeError);
  }
  // The sex is not limited on the way in as the activity is, so a record with 6 reaches the check
  // and raises.
  EXPECT_THROW(CalcKaradaFromKojin(Client(6, 35, 1, 160, 60)), ERangeError);
}

TEST_F(BodyMetricsTest, RecordWithoutNameLeavesNoValuesOfThePreviousClient) {
  ASSERT_TRUE(CalcKaradaFromKojin(Client(0, 40, 2, 170, 90, 80, 100)));
  // Shows that the first client really left a judged waist (100 is above 84.9); otherwise the
  // checks for reset values below would prove little.
  ASSERT_EQ(1, KWaistFlag);
  TKojinKoz nameless = Client(0, 40, 2, 170, 90, 80, 100);
  nameless.Name.clear();
  EXPECT_FALSE(CalcKaradaFromKojin(nameless));
  EXPECT_EQ(0, KHeight);
  EXPECT_EQ(0, KWeight);
  EXPECT_EQ(0, KBMI);
  EXPECT_EQ(0, KStdWeight);
  EXPECT_EQ(0, KTargetWork);
  EXPECT_EQ(0, KEnergy[0]);
  EXPECT_EQ(0, KEnergy[2]);
  EXPECT_EQ(0, KAge);
  EXPECT_EQ(0, KBmiClass);
  EXPECT_EQ(-1, KSexState);
  EXPECT_EQ(-1, KActivity);
  EXPECT_EQ(2, KWaistFlag);
  EXPECT_EQ("", KBmiClassText);
}

// The 99s are markers that must be overwritten. The missing name would stop CalcKaradaFromKojin,
// but not this function.
TEST_F(BodyMetricsTest, UpdateWritesStandardWeightAndBmiBackEvenWithoutName) {
  TKojinKoz k = Client(1, 35, 1, 160, 60, 55);
  k.Name.clear();
  k.BMI = 99;
  k.StdWeight = 99;
  EXPECT_TRUE(UpdateKojinKarada(k));
  EXPECT_NEAR(23.4375f, k.BMI, 1e-4);
  EXPECT_NEAR(56.32f, k.StdWeight, 1e-4);
  EXPECT_NEAR(2278.5f, KEnergy[0], 0.01);
}

// The record being initialised is not the one the values came from: the reset reaches the globals
// through the installed hook, not through the record.
TEST_F(BodyMetricsTest, InstalledBodyMetricsAreResetWithEveryNewClientRecord) {
  InstallBodyMetrics();
  ASSERT_TRUE(CalcKaradaFromKojin(Client(0, 40, 2, 170, 90, 80, 100)));
  TKojinKoz k;
  InitKojinKoz(k);
  EXPECT_EQ(0, KWeight);
  EXPECT_EQ(0, KEnergy[0]);
  EXPECT_EQ(-1, KSexState);
  EXPECT_EQ(-1, KActivity);
  EXPECT_EQ("", KBmiClassText);
}

// The last two rows are positive as given but negative as signed 8-bit values: 200 reads as -56
// and 128 as -128. The profile stored first differs from the refused ones, so a partial store
// would be seen.
TEST_F(BodyMetricsTest, ProfileIsRefusedWhenAnyNumberReadsNegative) {
  ASSERT_TRUE(SetMokuhyouProfile(3, 30, 1, "妊娠中期"));
  const struct {
    Integer sex, age, activity;
  } refused[] = {{-1, 30, 1}, {1, -1, 1}, {1, 30, -1}, {1, 200, 1}, {128, 30, 1}};
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::Message() << c.sex << "/" << c.age << "/" << c.activity);
    EXPECT_FALSE(SetMokuhyouProfile(c.sex, c.age, c.activity, "女"));
    // A refused profile leaves the stored one as it was.
    EXPECT_EQ(3, MokuhyouProfile.SexState);
    EXPECT_EQ(30, MokuhyouProfile.Age);
    EXPECT_EQ(1, MokuhyouProfile.Activity);
    EXPECT_EQ("妊娠中期", MokuhyouProfile.SexText);
  }
}

// Each kana takes two bytes. Six make 12 and are cut to five; with the leading "a" a cut at byte
// 10 would split the fifth kana, so it is dropped whole and 9 bytes remain.
TEST_F(BodyMetricsTest, ProfileSexTextIsCutToTenBytesOnACharacterBoundary) {
  ASSERT_TRUE(SetMokuhyouProfile(1, 0, 0, "あいうえおか"));
  EXPECT_EQ("あいうえお", MokuhyouProfile.SexText);
  ASSERT_TRUE(SetMokuhyouProfile(1, 127, 2, "aあいうえお"));
  EXPECT_EQ("aあいうえ", MokuhyouProfile.SexText);
}

// In the first row 2200 moves from field 6 to the front and the 18 of field 5 disappears. The
// second row shows that a trailing comma changes nothing, and the short text still gives all eight
// fields, whereas an empty one gives no commas at all.
TEST_F(BodyMetricsTest, TargetRowPutsEnergyFirst) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"5,5,4,2,2,18,2200,8,2800", "2200,5,5,4,2,2,8,2800"},
      {"5,5,4,2,2,18,2200,8,2800,", "2200,5,5,4,2,2,8,2800"},
      {"4～5,5～6,3～4,2,2,16,1800,7.5,2600", "1800,4～5,5～6,3～4,2,2,7.5,2600"},
      {"1,2", ",1,2,,,,,"},  // a short text: missing fields read as empty
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AnsiString(c.expected), ReorderTargetRow(c.text));
  }
}

}  // namespace
