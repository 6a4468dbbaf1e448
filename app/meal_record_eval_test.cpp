/*
 * Checks the marks, day scoring, score classes, advice keys and target conversions with small
 * tables of values and expected results. Most tests work through the unit's globals, so they set
 * what they depend on first and read DayScores, CurHyouka or the target texts afterwards. Scoring
 * is driven mainly through a plain cell block, with one test passing through a real grid to prove
 * the column and row order. The last test writes a definitions file and loads advice from it into
 * a rich edit.
 */
#include "app/meal_record_eval.h"

#include <gtest/gtest.h>

#include "app/meal_record_rows.h"
#include "services/dfn_test_files.h"
#include "services/help_dfn.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "base/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

namespace {

// The values run across each change of level from 6 to 14; 0 stands for a day far below target.
TEST(MakeHyoukaTest, MarksAndLevelsByValue) {
  struct {
    Integer Value, Level;
    const char* Text;
  } cases[] = {
      {6, 3, " ×:6"},   {7, 2, " △:7"},   {8, 1, " ○:8"},   {9, 0, " ◎:9"}, {10, 0, " ◎:10"},
      {11, 0, " ◎:11"}, {12, 1, " ○:12"}, {13, 2, " △:13"}, {14, 3, " ×:14"}, {0, 3, " ×:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    const TShokujiHyouka h = MakeHyouka(c.Value);
    EXPECT_EQ(c.Value, h.Value);
    EXPECT_EQ(c.Level, h.Level);
    EXPECT_EQ(c.Text, h.Text);
    EXPECT_EQ(c.Level, LevelOfValue(c.Value));
  }
}

// The totals grid of a day: the groups' values and targets, the meals' total servings, the day's total
// servings and energy with their targets.
TDayTotalsCells DayCells(const char* Group, const char* GroupTarget, const char* Meal, const char* Total,
                         const char* TotalTarget, const char* Kcal, const char* KcalTarget) {
  // Cells not set here stay empty, so a case holds just what the scoring reads.
  TDayTotalsCells cells;
  for (Integer i = 1; i <= 5; ++i) {
    cells.Cell[i][6] = Group;
    cells.Cell[i][7] = GroupTarget;
  }
  for (Integer r = 2; r <= 4; ++r) cells.Cell[6][r] = Meal;
  cells.Cell[6][6] = Total;
  cells.Cell[6][7] = TotalTarget;
  cells.Cell[7][6] = Kcal;
  cells.Cell[7][7] = KcalTarget;
  return cells;
}

TEST(DayEvaluationTest, ScoresTheDayAgainstItsTargetsAndMarksIt) {
  // The expected scores can be worked by hand. In "sum 79" the groups give 1.6 / 2 = 0.8, so 8;
  // the meal range from 13 is 3～5 and 2.4 / 3 gives 8; energy 1400 / 2000 gives 7. In "sum 140"
  // values above the range are measured from its high end: 4.2 / 3 and 7 / 5 both give 14. Without
  // targets the groups, total and energy count 10 each and the meals 0, so 70 div 10 is 7.
  struct {
    const char* Name;
    TDayTotalsCells Cells;
    Integer Group, Meal, Total, Kcal, Value, Level;
  } cases[] = {
      {"on target", DayCells("2.5", "2～3", "4", "13", "13", "2000", "2000"), 10, 10, 10, 10, 10, 0},
      // Nine scores of 8 and one of 7: 79 div 10.
      {"sum 79", DayCells("1.6", "2～3", "2.4", "10.4", "13", "1400", "2000"), 8, 8, 8, 7, 7, 2},
      // Ten scores of 14.
      {"sum 140", DayCells("4.2", "2～3", "7", "18.2", "13", "2800", "2000"), 14, 14, 14, 14, 14, 3},
      // A day without targets still scores instead of failing on a meal range that cannot be packed.
      {"no targets", DayCells("", "", "", "", "", "", ""), 10, 0, 10, 10, 7, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Value, DayEvaluationOf(c.Cells));
    for (Integer i = 0; i < 5; ++i) EXPECT_EQ(c.Group, DayScores[i]);
    for (Integer i = 5; i < 8; ++i) EXPECT_EQ(c.Meal, DayScores[i]);
    EXPECT_EQ(c.Total, DayScores[8]);
    EXPECT_EQ(c.Kcal, DayScores[9]);
    EXPECT_EQ(c.Value, CurHyouka.Value);
    EXPECT_EQ(c.Level, CurHyouka.Level);
  }
}

// 13 / 3 is 4.33, cut to 4; 15 / 3 is exactly 5. The last case would give 5～7 if the third were
// rounded.
TEST(DayEvaluationTest, MealRangeIsAThirdOfTheTotalTargetPlusMinusOne) {
  EXPECT_EQ("3～5", MealTargetRange(13));
  EXPECT_EQ("4～6", MealTargetRange(15));
  EXPECT_EQ("4～6", MealTargetRange(17.9));  // 5.97, whole part 5
}

TEST(DayEvaluationTest, ReadsTheTotalsGridByColumnAndRow) {
  TForm form(nullptr);
  TStringGrid grid(&form);
  grid.SetColCount(8);
  grid.SetRowCount(8);
  const TDayTotalsCells cells = DayCells("1.6", "2～3", "4", "13", "13", "2000", "2000");
  for (Integer c = 0; c < 8; ++c) {
    for (Integer r = 0; r < 8; ++r) grid.SetCells(c, r, cells.Cell[c][r]);
  }
  // The sum is 5 × 8 for the groups, 10 + 8 + 10 for the meals and 10 + 10 for total and energy:
  // 88, so the value is 8. Changing one meal shows that row 3 lands in DayScores[6] and nowhere
  // else.
  grid.SetCells(6, 3, "2.4");  // lunch alone scores 8
  EXPECT_EQ(8, DayEvaluation(&grid));
  EXPECT_EQ(8, DayScores[0]);
  EXPECT_EQ(10, DayScores[5]);
  EXPECT_EQ(8, DayScores[6]);
  EXPECT_EQ(10, DayScores[7]);
}

TEST(RatioScoreTest, TenTimesTheRatioWithAZeroBaseReadAsOne) {
  EXPECT_EQ(9, RatioScore(9, 10));
  EXPECT_EQ(12, RatioScore(2400, 2000));
  EXPECT_EQ(50, RatioScore(5, 0));
  EXPECT_EQ(2, RatioScore(0.25, 1));  // 2.5 to the even 2
}

// The scores sit on both sides of the class limits. 7 and 8 share a class on the five-point scale
// but not on the other, and so do 12 and 13 the other way round, which would expose mixed-up
// limits.
TEST(EvalClassesTest, ClassesAndAdviceKeysOfTheMeals) {
  struct {
    Integer Score, Class5, Class3;
  } cases[] = {{-1, 5, 1}, {0, 0, 1}, {1, 0, 1}, {2, 1, 1}, {6, 1, 1},  {7, 2, 1},  {8, 2, 2},
               {9, 3, 2},  {11, 3, 2}, {12, 4, 2}, {13, 4, 3}, {14, 5, 3}, {30, 5, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Score);
    for (Integer& s : DayScores) s = c.Score;
    EvalClasses();
    for (Integer i = 1; i <= 10; ++i) {
      EXPECT_EQ(c.Class5, ScoreClass5[i]);
      EXPECT_EQ(c.Class3, ScoreClass3[i]);
    }
  }
  // Three different meal scores show that each meal picks its own classes: 1 gives 0 and 1, 10
  // gives 3 and 2, 14 gives 5 and 3. The rest stay at 10.
  for (Integer& s : DayScores) s = 10;
  DayScores[5] = 1;
  DayScores[6] = 10;
  DayScores[7] = 14;
  EvalClasses();
  EXPECT_EQ(",Ac_1,Ar_0,Aa_1,Ac_2,Ar_3,Ah_2,Ac_3,Ar_5,Ay_3", MealAdviceKeys());
}

// The picture numbers do not follow the levels: levels 0 to 3 take 21, 23, 24 and 22.
TEST(EvalAnimationPathTest, OnePictureForEachLevel) {
  struct {
    Integer Value;
    const char* Name;
  } cases[] = {{10, "\\Tavelin21.gif"}, {12, "\\Tavelin23.gif"}, {7, "\\Tavelin24.gif"}, {3, "\\Tavelin22.gif"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    CurHyouka = MakeHyouka(c.Value);
    EXPECT_EQ(BTextFolder + c.Name, EvalAnimationPath());
  }
}

// In these cases the first decimal belongs to the low bound and the next two hold the high one:
// 1.503 is 1.5 to 3, 4.012 is 4 to 12. A number without such decimals is a single value, and an
// empty text reads as 0.
TEST(MokuhyouTest, PackedTargetsDecodeToTheirRanges) {
  struct {
    const char* Packed;
    const char* Text;
    double High;
  } cases[] = {{"4.005", "4～5", 5}, {"2", "2", 2}, {"1.503", "1.5～3", 3}, {"4.012", "4～12", 12}, {"", "0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Packed);
    const TMokHyouVal t = MokuhyouFromPacked(c.Packed);
    EXPECT_EQ(c.Text, t.RangeText);
    EXPECT_DOUBLE_EQ(c.High, t.High);
  }
  EXPECT_DOUBLE_EQ(4.005, MokuhyouFromText("4～5").Packed);
  EXPECT_DOUBLE_EQ(2200, MokuhyouFromText("2200").Packed);
}

TEST(MokuhyouTest, TargetRecordGivesTheNineTargetsAndGoesBackUnchanged) {
  // Sys_SelEiyou is a global that picks both the element read and the element written back.
  Sys_SelEiyou = 2;  // protein, element 15
  AnsiString fields[24];
  const char* stored[24] = {"7",    "0109060001", "2009/06/01", "58", "5.007", "5.006", "3.005", "2",
                            "2",    "1",          "",           "2200", "8", "",    "",      "60",
                            "",     "",           "",           "",     "",  "",    "",      ""};
  for (Integer i = 0; i < 24; ++i) fields[i] = stored[i];
  EXPECT_EQ("5～7,5～6,3～5,2,2,22,2200,8,60,", MokuhyouFromMsavRow(fields));
  EXPECT_EQ("2200,5～7,5～6,3～5,2,2,8,60", MokuhyouRowText);
  EXPECT_DOUBLE_EQ(22, Mokuhyou(6).Packed);
  EXPECT_DOUBLE_EQ(7, Mokuhyou(1).High);

  AnsiString written[24];
  // Everything but element 9 starts empty, so a wrongly placed write would show.
  for (Integer i = 0; i < 24; ++i) written[i] = i == 9 ? "keep" : "";
  MokuhyouToMsavRow(written);
  for (Integer i : {4, 5, 6, 7, 8, 11, 12, 15}) EXPECT_EQ(fields[i], written[i]) << i;
  EXPECT_EQ("keep", written[9]);
  // Element 13 belongs to choice 0; with choice 2 in force it must stay untouched.
  EXPECT_EQ("", written[13]);
  // Put back for later tests. A failed EXPECT does not leave the function, so this line is still
  // reached.
  Sys_SelEiyou = 0;
}

TEST(MokuhyouTest, TargetTableRowGivesTheTargetsWithTheTotalOfTheHighBounds) {
  TForm form(nullptr);
  TStringGrid grid(&form);
  grid.SetColCount(8);
  grid.SetRowCount(3);
  const char* row[8] = {"2200", "5～7", "5～6", "3～5", "2", "2", "8", "60"};
  for (Integer c = 0; c < 8; ++c) grid.SetCells(c, 2, row[c]);
  EXPECT_EQ("5～7,5～6,3～5,2,2,22,2200,8,60,", MokuhyouFromGridRow(&grid, 2));
  EXPECT_EQ("2200,5～7,5～6,3～5,2,2,8,60", MokuhyouRowText);
  EXPECT_DOUBLE_EQ(5.007, Mokuhyou(1).Packed);
  EXPECT_DOUBLE_EQ(22, Mokuhyou(6).High);
  // A range the tables cannot hold is refused, not stored as another.
  grid.SetCells(1, 2, "5～150");
  EXPECT_THROW(MokuhyouFromGridRow(&grid, 2), EConvertError);
  // The refused row had already replaced MokuhyouRowText before the exception, so the clearing
  // starts from half-filled targets.
  ClearMokuhyou();
  EXPECT_EQ("", MokuhyouText);
  EXPECT_EQ("", Mokuhyou(9).RangeText);
}

}  // namespace

// The meal advice comes from the program's own guidance definitions in the text folder.
class MealAdviceShowTest : public DfnFilesTest {
 protected:
  // The help object goes before the base class tears down its part; deleting a null pointer does
  // nothing.
  void TearDown() override {
    delete HelpDfnF;
    DfnFilesTest::TearDown();
  }
};

TEST_F(MealAdviceShowTest, ReadsTheSectionsOfTheDefinitionsInTheTextFolder) {
  // One section is enough here: Ac_1 is numbered by the meal and not by a class, so it is among
  // the keys whatever scores earlier tests left behind. The other eight keys have no section in
  // this file, and the call is still expected to return true.
  WriteDfn("Tavelin.Dfn", {"<chapter>Ac_1", "朝食の話"});
  TJvRichEdit edit(nullptr);
  EXPECT_TRUE(MealAdviceShow(&edit));
  EXPECT_NE(std::string::npos, edit.Text().find("朝食の話"));
}
