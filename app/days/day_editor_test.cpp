/*
 * Checks the day editor without a window: first the free rules on plain tables of cases, then the
 * editing commands on a small day, then the making of new set meals. Editor tests put a few dishes
 * into the global dish cache, place them by code, and read the outcome from the day matrix, the
 * two grids' texts and the bars. The cache, the targets, the copy buffer and the meal photos are
 * globals shared with the code under test, so the fixture sets them before each test and clears
 * them after it. The set-meal append tests at the end work on a dish table instead.
 */
#include "app/days/day_editor.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/clients/dish_cache_test_fixture.h"
#include "app/dish_cache_test_util.h"
#include "services/table_helpers.h"
#include "controls/grid_draw.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/grids.h"

namespace {

// Gives each test an editor over its own matrix, twelve-odd facts of which tests rely on: five
// groups' targets, an energy target of 2200 and bar grids 200 wide. Changing a dish or a target
// here shifts the totals and bar lengths expected further down.
class DayEditorTest : public ::testing::Test {
 protected:
  // Fills the dish cache directly and sets its loaded flag, so the codes below are the dishes the
  // tests look up. The cache, targets and matrix are prepared before the editor is created on
  // them.
  DayEditorTest() {
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    CookCacheLoaded = true;
    // With this choice the ninth grid column shows the 水 figure: a day whose only water is the 150
    // of 0011002 totals 150 there.
    Sys_SelEiyou = 0;
    //                                       主食 副菜 主菜 乳 果 嗜 菓 kcal 塩 水 gr 蛋白 脂 炭 K P 絵
    AddCachedDish(1, "0011001", "ご飯大", "2,0,0,0,0,0,0,312,0,200,,,,,,,big.jpg,");
    AddCachedDish(2, "0011002", "ご飯中", "1.5,0,0,0,0,0,0,234,0,150,,,,,,,mid.jpg,");
    AddCachedDish(3, "0011003", "ご飯小", "1,0,0,0,0,0,0,156,0,100,,,,,,,small.jpg,");
    AddCachedDish(4, "0022001", "和え物", "0,0.1,0,0,0,0,0,41,0.3,0,,,,,,,,");
    AddCachedDish(5, "0031001", "焼き魚", "0,0,2,0,0,0,0,355,1.2,0,,,,,,,fish.jpg,");
    AddCachedDish(6, "0041001", "牛乳", "0,0,0,2,0,0,0,134,0.2,0,,,,,,,,");
    AddCachedDish(7, "0051001", "みかん", "0,0,0,0,1,0,0,45,0,0,,,,,,,,");
    AddCachedDish(8, "0022002", "お浸し", "0,0.2,0,0,0,0,0,20,0.4,0,,,,,,,,");
    // Set meals: the members sit in gr, Prot, Fat, Carbo, K and P.
    AddCachedDish(9, "0081001", "朝定食", "0,0,0,0,0,0,0,0,0,0,11003,31001,0,41001,51001,22001,asa.jpg,");
    // A set meal whose first member is itself a set meal code, for the case where a member must
    // not be placed.
    AddCachedDish(10, "0081002", "入れ子", "0,0,0,0,0,0,0,0,0,0,81001,22001,0,0,0,0,,");
    ClearMokuhyou();
    SetTargets({"5～7", "5～6", "3～5", "2", "2"});
    // Target 7 is the energy target that PlaceDish uses for the rice swap: 2200 would turn member
    // 11003 into 11002.
    Mokuhyou(7) = MokuhyouFromText("2200");
    DayCopyBuffer = TDayCopyBuffer();
    for (AnsiString& photo : MealPhotos) photo.clear();
    InitMatrix(Matrix);
    Editor = std::make_unique<TDayEditor>(Matrix);
    const Integer widths[kKomaGroups] = {200, 200, 200, 200, 200};
    // The design widths have to be known before Init_KomaData, which divides them by each goal to
    // get the column widths.
    Editor->SetBarDesign(widths, 2);
    Editor->Init_KomaData(true);
  }
  // Empties the globals again, so that dishes, targets, copied rows or photo names of one test
  // cannot leak into the next.
  ~DayEditorTest() override {
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    ClearMokuhyou();
    DayCopyBuffer = TDayCopyBuffer();
    for (AnsiString& photo : MealPhotos) photo.clear();
  }

  // Writes the texts to targets 1, 2, 3 and so on in the order given; targets beyond the end of
  // the list keep their value.
  static void SetTargets(std::initializer_list<const char*> Groups) {
    Integer g = 1;
    for (const char* text : Groups) Mokuhyou(g++) = MokuhyouFromText(text);
  }

  // Places the dish of Code in Row through the dish choice.
  void Place(Integer Row, const AnsiString& Code) { Editor->PlaceDish(Row, DishFromCache(Code)); }

  // Every row ends with "|", so an empty row still shows: codes in rows 1 and 2 with row 3 empty
  // read "0011002|0031001||".
  AnsiString Codes(Integer First, Integer Last) const {
    AnsiString s;
    for (Integer r = First; r <= Last; ++r) s += Matrix[r].Rcode + "|";
    return s;
  }

  // The editor keeps a reference to this matrix, so it has to be declared before Editor: members
  // are destroyed in reverse order and the editor goes first.
  TShokujiRows Matrix;
  std::unique_ptr<TDayEditor> Editor;
};

TEST(DayRulesTest, RowsMealsAndButtonsFollowTheirTables) {
  // The index is the row number and entry 0 is unused. The pattern repeats every six rows, one
  // meal's length, so the snack rows 19 and 20 begin it again with "主食" and "副菜".
  const char* const classes[21] = {"", "主食", "副菜", "副菜", "主菜", "乳", "果物", "主食", "副菜", "副菜", "主菜",
                                   "乳", "果物", "主食", "副菜", "副菜", "主菜", "乳", "果物", "主食", "副菜"};
  for (Integer r = 1; r <= 20; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(classes[r], RowSearchClass(r));
    EXPECT_EQ(r == 20 ? 1 : r + 1, NextPictureRow(r));
  }
  const char* const setClasses[] = {"", "朝定", "洋定", "和定", "中定", ""};
  // Meals 0 and 5 lie outside the four meals and come back unchanged, as meal 4 does.
  const Integer nextMeal[] = {0, 2, 3, 4, 4, 5};
  for (Integer m = 0; m <= 5; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(setClasses[m], SetMealSearchClass(m));
    EXPECT_EQ(nextMeal[m], NextSetMealMeal(m));
  }
  // Totals rows 2-5 stand for meals 1-4, so the meal is the row less one; titles, units, "計" and
  // "目標" mark nothing.
  const Integer marks[] = {0, 0, 1, 2, 3, 4, 0, 0};
  for (Integer r = 0; r <= 7; ++r) EXPECT_EQ(marks[r], MealOfTotalsRow(r)) << r;
  EXPECT_EQ(1, EntryControlKind(true));
  EXPECT_EQ(2, EntryControlKind(false));
}

// Covers both ends of the set-meal range, 81000 and 89999 being just outside it, and a code with a
// trailing letter, which does not read as a number. The energy is compared unrounded: 1999.9 still
// leaves 11003 alone. Only 11003 is swapped, so 11002 stays even at 2400.
TEST(DayRulesTest, SetMealCodesAndTheRiceSwapByEnergy) {
  struct {
    const char* Code;
    bool SetMeal;
  } codes[] = {{"0081000", false}, {"0081001", true}, {"81001", true}, {"0089998", true},
               {"0089999", false}, {"0011003", false}, {"", false},     {"0081001a", false}};
  for (const auto& c : codes) EXPECT_EQ(c.SetMeal, IsSetMealCode(c.Code)) << c.Code;

  struct {
    double EnergyHigh;
    Integer Code, Expected;
  } swaps[] = {{1800, 11003, 11003}, {1999, 11003, 11003}, {1999.9, 11003, 11003}, {2000, 11003, 11002},
               {2399.9, 11003, 11002}, {2400, 11003, 11001}, {3000, 11003, 11001}, {2400, 11002, 11002},
               {1800, 22001, 22001}};
  for (const auto& c : swaps) {
    SCOPED_TRACE(c.EnergyHigh);
    EXPECT_EQ(c.Expected, SwapByEnergyTarget(c.Code, c.EnergyHigh));
  }
}

// Each case builds the bar from its range first and then draws the servings into it. For the low
// end of "4～5" the column is (200 - 2 × 5) div 4 = 47 and the width 2 × 5 + 47 × 4 = 198.
TEST(DayRulesTest, BarGeometryFollowsGoalAndServings) {
  struct {
    const char* Range;
    bool MinMaxSW;
    double Servings;
    Integer Goal, ColWidth, Filled, Width;
  } cases[] = {
      // (200 - 2 × 6) div 5 = 37; the goal fills 2 × 6 + 37 × 5 = 197.
      {"4～5", true, 0, 5, 37, 0, 197},
      {"4～5", false, 0, 4, 47, 0, 198},
      {"5", false, 3, 5, 37, 3, 197},
      {"5", true, 5, 5, 37, 5, 197},
      // Half to even: 2.5 fills 2 columns, 3.5 fills 4.
      {"5", true, 2.5, 5, 37, 2, 197},
      {"5", true, 3.5, 5, 37, 4, 197},
      // Above the goal the bar grows by a column per serving.
      {"5", true, 7, 5, 37, 7, 2 * 6 + 37 * 7},
      // The last column is never filled.
      {"5", true, 19.6, 5, 37, 19, 2 * 6 + 37 * 19},
      {"5", true, 25, 5, 37, 19, 2 * 6 + 37 * 19},
      {"5", true, -1, 5, 37, 0, 197},
      // Without a goal no bar is drawn, whatever was eaten.
      {"", true, 3, 0, 0, 0, 0},
      {"0", false, 3, 0, 0, 0, 0},
  };
  // The line part of the width stays at goal + 1 lines even when the bar passes its goal: 7
  // servings on a goal of 5 give 2 × 6 + 37 × 7 = 271. 19.6 would round to 20 and is held at 19.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Range << " " << c.MinMaxSW << " " << c.Servings);
    TKomaBar bar = KomaBarOf(c.Range, c.MinMaxSW, 200, 2);
    EXPECT_EQ(c.Goal, bar.Goal);
    EXPECT_EQ(c.ColWidth, bar.ColWidth);
    EXPECT_EQ(kKomaColumns, bar.ColCount);
    KomaBarDraw(bar, c.Servings, 2);
    EXPECT_EQ(c.Filled, bar.Filled);
    EXPECT_EQ(c.Width, bar.Width);
  }
}

// For modes 1 and 2 the day is asked when the client differs or the previous date is 0; otherwise
// the previous day is reused, not the given one. Mode 3 takes the given day. Mode 1 loads the
// client block even when the client is the same.
TEST(DayRulesTest, ActivationAsksTheDayOnlyForAnotherClientOrTheFirstOpening) {
  const TDateTime given = 46000;
  const TDateTime previous = 45990;
  struct {
    Integer Mode;
    const char* Code;
    const char* PreviousCode;
    TDateTime PreviousDate;
    bool Run, LoadClient, AskDay;
    TDateTime Day;
    bool DayButton, Next;
  } cases[] = {
      {1, "K01", "K01", previous, true, true, false, previous, true, true},
      {1, "K01", "K02", previous, true, true, true, given, true, true},
      {1, "K01", "K01", 0, true, true, true, given, true, true},
      {1, "K01", "", 0, true, true, true, given, true, true},
      {2, "K01", "K01", previous, true, false, false, previous, true, true},
      {2, "K01", "K02", previous, true, false, true, given, true, true},
      // The monthly record hands its own day and client: never asked.
      {3, "K01", "K02", 0, true, false, false, given, false, false},
      {3, "K01", "K01", previous, true, false, false, given, false, false},
      {0, "K01", "K01", previous, false, false, false, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Mode << " " << c.Code << " " << c.PreviousCode << " " << c.PreviousDate);
    const TActivationPlan plan = PlanActivation(c.Mode, c.Code, given, c.PreviousCode, c.PreviousDate);
    EXPECT_EQ(c.Run, plan.Run);
    EXPECT_EQ(c.Run, plan.ResetFlags);
    EXPECT_EQ(c.LoadClient, plan.LoadClient);
    EXPECT_EQ(c.AskDay, plan.AskDay);
    // When the day is to be asked, the plan's Day has no meaning, so the table's value for those
    // cases is not compared.
    if (!c.AskDay) {
      EXPECT_EQ(c.Day, plan.Day);
    }
    EXPECT_EQ(c.DayButton, plan.DayButtonEnabled);
    EXPECT_FALSE(plan.DatePickerEnabled);
    EXPECT_EQ(c.Next, plan.NextEnabled);
  }
}

TEST(DayRulesTest, SurveyDayAnswersAndOneActivationPerShowing) {
  // Counts the openings of the calendar: only answer 1 may open it, so the count ends at 1
  // although the function is passed in four of the calls.
  Integer calendarCalls = 0;
  const auto calendar = [&calendarCalls] {
    ++calendarCalls;
    return TDateTime(45000);
  };
  EXPECT_EQ(46000, SurveyDayOfChoice(0, 46000, calendar));
  EXPECT_EQ(45000, SurveyDayOfChoice(1, 46000, calendar));
  // A calendar that returns 0 was cancelled, and the 0 is handed on to stop the survey.
  EXPECT_EQ(0, SurveyDayOfChoice(1, 46000, [] { return TDateTime(0); }));
  EXPECT_EQ(0, SurveyDayOfChoice(2, 46000, calendar));
  EXPECT_EQ(0, SurveyDayOfChoice(-1, 46000, calendar));
  EXPECT_EQ(1, calendarCalls);

  TActivationOnce once;
  // Without a preceding Shown an activation does nothing, the very first one included.
  EXPECT_FALSE(once.Take());
  once.Shown();
  EXPECT_TRUE(once.Take());
  // A modal child (the dish selection, a dialog) closing activates the form again: nothing is reloaded.
  EXPECT_FALSE(once.Take());
  once.Shown();
  EXPECT_TRUE(once.Take());
}

// Breakfast sums to 1.5 + 0.1 + 0.2 = 1.8 servings and 234 + 41 + 20 = 295 kcal; with the fish
// (355) and the milk (134) the day reaches 784 kcal. The same day figures must appear in both
// grids, and the matrix's row 21 must carry the number behind the text.
TEST_F(DayEditorTest, TotalsPerMealAndDayBlankZerosAndTheBars) {
  Place(1, "0011002");
  Place(2, "0022001");
  Place(3, "0022002");
  Place(7, "0031001");
  Place(19, "0041001");
  // Meal rows: 朝 2, 昼 3, 夕 4, 間 5.
  EXPECT_EQ("1.5", Editor->Cell2(1, 2));
  EXPECT_EQ("0.3", Editor->Cell2(2, 2));  // 0.1 + 0.2 shown in its shortest text
  EXPECT_EQ("", Editor->Cell2(3, 2));
  EXPECT_EQ("1.8", Editor->Cell2(6, 2));
  EXPECT_EQ("295", Editor->Cell2(7, 2));
  EXPECT_EQ("0.7", Editor->Cell2(8, 2));
  EXPECT_EQ("2", Editor->Cell2(3, 3));
  // Nothing was placed for dinner, so each of its sums is 0 and has to show as an empty cell
  // rather than "0".
  for (Integer c = 1; c <= 9; ++c) EXPECT_EQ("", Editor->Cell2(c, 4)) << c;
  EXPECT_EQ("2", Editor->Cell2(4, 5));
  // The day: the meals-totals "計" row, the dish grid's row 21 and the matrix's row 21.
  const char* const day[10] = {"", "1.5", "0.3", "2", "2", "", "5.8", "784", "2.1", "150"};
  for (Integer c = 1; c <= 9; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(day[c], Editor->Cell2(c, kTotalsDayRow));
    EXPECT_EQ(day[c], Editor->Cell1(c, kShokujiTotalRow));
  }
  EXPECT_DOUBLE_EQ(784, Matrix[kShokujiTotalRow].Val[7]);
  EXPECT_EQ("計", Editor->Cell1(0, kShokujiTotalRow));
  EXPECT_EQ("ご飯中", Editor->Cell1(0, 1));
  EXPECT_EQ("1.5", Editor->Cell1(1, 1));
  // Bars by the high end of each target: 1.5 rounds to 2, 0.3 to 0.
  EXPECT_EQ(7, Editor->Bar(1).Goal);
  EXPECT_EQ(2, Editor->Bar(1).Filled);
  EXPECT_EQ(0, Editor->Bar(2).Filled);
  EXPECT_EQ(2, Editor->Bar(3).Filled);
  EXPECT_EQ(2, Editor->Bar(4).Filled);
  EXPECT_EQ(0, Editor->Bar(5).Filled);
  EXPECT_THROW(Editor->Bar(0), ERangeError);
  EXPECT_THROW(Editor->Bar(6), ERangeError);

  // Setting the bars up again by the low end turns the goal of "5～7" from 7 to 5.
  Editor->Init_KomaData(false);
  EXPECT_EQ(5, Editor->Bar(1).Goal);
}

TEST_F(DayEditorTest, GoalRowAndTotalsFeedTheDayEvaluation) {
  Editor->MokuhyouSet("5～7,5～6,3～5,2,2,14～19,2000,8,2000,");
  EXPECT_EQ("5～7", Editor->Cell2(1, kTotalsGoalRow));
  EXPECT_EQ("2", Editor->Cell2(5, kTotalsGoalRow));
  EXPECT_EQ("2000", Editor->Cell2(7, kTotalsGoalRow));
  EXPECT_EQ("目標", Editor->Cell2(0, kTotalsGoalRow));
  Place(1, "0011001");
  // The cells are indexed [column][row]: [1][6] is the day's 主食 sum and [1][7] its target. The
  // evaluation reads these texts and leaves its result in DayScores.
  const TDayTotalsCells cells = Editor->TotalsCells();
  EXPECT_EQ("2", cells.Cell[1][6]);
  EXPECT_EQ("5～7", cells.Cell[1][7]);
  DayEvaluationOf(cells);
  // 2 servings of a 5～7 target scores 2 / 5 × 10.
  EXPECT_EQ(4, DayScores[0]);

  Editor->SetNutrientTitle("水分");
  EXPECT_EQ("水分", Editor->Cell1(9, 0));
  EXPECT_EQ("水分", Editor->Cell2(9, 0));
  EXPECT_EQ("mg", Editor->Cell2(9, 1));
  EXPECT_EQ(" ", Editor->Cell2(0, 0));
  // Column 10 and row 8 are the first indexes past the end; they raise an error instead of reading
  // beyond the arrays.
  EXPECT_THROW(Editor->Cell1(10, 0), ERangeError);
  EXPECT_THROW(Editor->Cell2(0, 8), ERangeError);
}

// ShowIn must stop at the size of the grid it is given, here 3 by 3 for the second one, and must
// skip a null grid.
TEST_F(DayEditorTest, ShowInCopiesTheTextsIntoGridsOfAnySize) {
  TStringGrid grid1(nullptr);
  grid1.SetColCount(10);
  grid1.SetRowCount(22);
  TStringGrid small(nullptr);
  small.SetColCount(3);
  small.SetRowCount(3);
  Place(20, "0051001");
  Editor->ShowIn(&grid1, &small);
  EXPECT_EQ("みかん", grid1.Cells(0, 20));
  EXPECT_EQ("1", grid1.Cells(5, 20));
  EXPECT_EQ("1", grid1.Cells(5, 21));
  EXPECT_EQ("単位", small.Cells(0, 1));
  Editor->ShowIn(nullptr, nullptr);
}

TEST_F(DayEditorTest, PasteWritesFromTheCurrentRowAndStopsAtRowTwenty) {
  for (Integer r = 1; r <= 6; ++r) Place(r, r % 2 ? "0011002" : "0031001");
  // Halves the fish in row 2 before the copy, so that the pasted rows can show whether a row's own
  // multiplier travels with it.
  Editor->SetMultiplier(2, 2, 4);
  Editor->Copy(1, 6);
  EXPECT_EQ(6, DayCopyBuffer.Count);
  struct {
    Integer Row;
    Integer Last;  // the last row written
  } cases[] = {{18, 20}, {20, 20}, {13, 18}, {7, 12}};
  // The buffer holds six rows and is not used up by a paste, so one copy serves all cases. Pasting
  // at row 18 writes rows 18-20 and drops the last three. Rows 7-20 are emptied first, or rows of
  // the previous case would look like pasted ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    Editor->ClearRows(7, 20);
    Editor->Paste(c.Row);
    for (Integer r = 7; r <= 20; ++r) {
      SCOPED_TRACE(r);
      const bool written = r >= c.Row && r <= c.Last;
      // Rows 1-6 are left alone and still hold what was copied: with the paste at 18, row 20 must
      // equal row 3.
      EXPECT_EQ(written ? Matrix[r - c.Row + 1].Rcode : AnsiString(), Matrix[r].Rcode);
    }
    // The pasted row keeps its own multiplier and is rebuilt from the master.
    if (c.Row + 1 <= c.Last) {
      EXPECT_EQ("焼き魚*1/2", Matrix[c.Row + 1].DispName);
      EXPECT_DOUBLE_EQ(1, Matrix[c.Row + 1].Val[3]);
    }
  }
  EXPECT_TRUE(Editor->Dirty());
  EXPECT_TRUE(Editor->UndoEnabled());
}

TEST_F(DayEditorTest, CopyBufferSurvivesAnotherEditorAndEmptySelectionsEmptyIt) {
  Place(7, "0031001");
  Editor->Copy(7, 7);
  ASSERT_EQ(1, DayCopyBuffer.Count);
  // Placing the dish made the day dirty; clearing the flag here lets the later check show that
  // Copy did not set it.
  Editor->SetDirty(false);
  {
    TShokujiRows other;
    TDayEditor reopened(other);
    reopened.Paste(13);
    EXPECT_EQ("0031001", other[13].Rcode);
    EXPECT_DOUBLE_EQ(2, other[kShokujiTotalRow].Val[3]);
  }
  // Copying takes no undo copy and leaves the day as it was.
  EXPECT_FALSE(Editor->Dirty());
  // Row 0 holds the titles and lies outside the rows that can be copied, which makes this an empty
  // selection.
  Editor->Copy(0, 0);
  EXPECT_EQ(0, DayCopyBuffer.Count);
  Editor->Copy(5, 3);  // a selection dragged upwards
  EXPECT_EQ(3, DayCopyBuffer.Count);
  Editor->Copy(20, 21);  // the totals row can be copied; it pastes as an empty row
  EXPECT_EQ(2, DayCopyBuffer.Count);
}

TEST_F(DayEditorTest, CutAndUndoAndClearAll) {
  Place(1, "0011002");
  Place(2, "0031001");
  Place(13, "0041001");
  MealPhotos[0] = "a.jpg";
  MealPhotos[3] = "k.jpg";
  Integer shownFirst = 0;
  Integer shownLast = 0;
  // The callback refers to locals of this test, so no command that shows rows may run on this
  // editor once the test body has ended.
  Editor->OnRowsShown = [&](Integer First, Integer Last) {
    shownFirst = First;
    shownLast = Last;
  };

  Editor->Cut(1, 2);
  EXPECT_EQ("||0041001|", Codes(1, 2) + Matrix[13].Rcode + "|");
  EXPECT_EQ(2, DayCopyBuffer.Count);
  EXPECT_EQ(1, shownFirst);
  EXPECT_EQ(2, shownLast);
  EXPECT_EQ("", Editor->Cell1(0, 1));
  EXPECT_EQ("2", Editor->Cell2(6, kTotalsDayRow));
  // One undo step uses up the copy: the rows and the total of 1.5 + 2 + 2 = 5.5 return, and undo
  // is disabled until the next edit.
  Editor->Undo();
  EXPECT_EQ("0011002|0031001|", Codes(1, 2));
  EXPECT_EQ("5.5", Editor->Cell2(6, kTotalsDayRow));
  EXPECT_FALSE(Editor->UndoEnabled());

  Editor->ClearAll();
  for (Integer r = 1; r <= 20; ++r) EXPECT_EQ("", Matrix[r].Rcode) << r;
  for (const AnsiString& photo : MealPhotos) EXPECT_EQ("", photo);
  EXPECT_EQ("", Editor->Cell2(6, kTotalsDayRow));
  // Undo brings the rows back, not the photo names.
  Editor->Undo();
  EXPECT_EQ("0011002|0031001|", Codes(1, 2));
  EXPECT_EQ("0041001", Matrix[13].Rcode);
  EXPECT_EQ("", MealPhotos[0]);
}

// Each step starts from the master values, not from the row's present ones: going from 1/3 back to
// index 0 restores 2 and 355 exactly, and choosing index 2 twice gives 4, not 8. Servings are
// rounded to one decimal and energy to a whole number. For 1/3 the expected energy is 117, as a
// factor of 0.33 gives; an exact third would be 118.
TEST_F(DayEditorTest, MultiplierAlwaysScalesTheMasterValues) {
  Place(7, "0031001");
  Place(8, "0011002");
  struct {
    Integer Index;
    const char* Name;
    double Shusai, Kcal;
  } steps[] = {{5, "焼き魚*1/3", 0.7, 117}, {0, "焼き魚", 2, 355}, {2, "焼き魚*2", 4, 710}, {2, "焼き魚*2", 4, 710}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Index);
    Editor->SetMultiplier(7, 7, s.Index);
    EXPECT_EQ(s.Name, Matrix[7].DispName);
    EXPECT_DOUBLE_EQ(s.Shusai, Matrix[7].Val[3]);
    EXPECT_DOUBLE_EQ(s.Kcal, Matrix[7].Val[7]);
    EXPECT_EQ(s.Name, Editor->Cell1(0, 7));
  }
  EXPECT_EQ("ご飯中", Matrix[8].DispName);
  Editor->SetMultiplier(8, 7, 4);  // both rows of a selection
  EXPECT_EQ("ご飯中*1/2", Matrix[8].DispName);
  EXPECT_EQ("焼き魚*1/2", Matrix[7].DispName);
  // Rows are rounded before they are summed: half of 1.5 is 0.75, kept as 0.8, and with 1 for the
  // fish the meal shows 1.8.
  EXPECT_EQ("1.8", Editor->Cell2(6, 3));
  Editor->SetDirty(false);
  // The index is checked before the undo copy is taken, so a refused multiplier leaves the day
  // clean.
  EXPECT_THROW(Editor->SetMultiplier(7, 7, 6), ERangeError);
  EXPECT_FALSE(Editor->Dirty());
}

TEST_F(DayEditorTest, PushAndPopTakeNoUndoAndLeaveTheDayClean) {
  Place(1, "0011002");
  Editor->SetDirty(false);
  EXPECT_FALSE(Editor->PopEnabled());
  Editor->Pop();  // nothing pushed: nothing happens
  EXPECT_EQ("0011002", Matrix[1].Rcode);
  Editor->Push();
  EXPECT_TRUE(Editor->PopEnabled());
  EXPECT_FALSE(Editor->Dirty());
  // Two edits follow the push. The second takes its undo copy while row 1 holds the fish with
  // multiplier 1, which is the state the final Undo must show, neither the pushed rice nor the
  // doubled fish.
  Place(1, "0031001");
  Editor->SetMultiplier(1, 1, 2);
  Editor->SetDirty(false);
  Editor->Pop();
  EXPECT_EQ("ご飯中", Matrix[1].DispName);
  EXPECT_EQ("1.5", Editor->Cell2(1, kTotalsDayRow));
  EXPECT_FALSE(Editor->Dirty());
  EXPECT_TRUE(Editor->UndoEnabled());
  Editor->Undo();  // the undo copy is the one the last edit took
  EXPECT_EQ("焼き魚", Matrix[1].DispName);
}

TEST_F(DayEditorTest, GuidancePageOffWithoutKeepingShowsTheDayAsItWas) {
  Place(1, "0011002");
  Editor->GuidanceOn();
  // Switching the guidance page on disables undo, so an edit made before it cannot be undone from
  // within the page.
  EXPECT_FALSE(Editor->UndoEnabled());
  Place(2, "0031001");
  // ClearRows takes no undo copy itself; undo is enabled below because of the dish placed just
  // before.
  Editor->ClearRows(1, 1);
  EXPECT_TRUE(Editor->UndoEnabled());
  Editor->GuidanceOff(false);
  EXPECT_EQ("0011002||", Codes(1, 2));
  EXPECT_EQ("1.5", Editor->Cell2(6, kTotalsDayRow));

  Editor->GuidanceOn();
  Place(2, "0031001");
  Editor->GuidanceOff(true);
  EXPECT_EQ("0011002|0031001|", Codes(1, 2));
}

TEST_F(DayEditorTest, ActivationDropsTheCopiesOfAnEarlierOpening) {
  // The last opening: another client's day, edited and on the guidance page.
  Place(1, "0011002");
  Place(2, "0031001");
  Editor->GuidanceOn();
  Editor->MarkMeal(1);
  Editor->SetHoveredGroup(1);
  Editor->CurrentMeal = 3;
  // This opening: a day without a record is shown empty.
  Editor->Activated(true);
  // ClearRows neither takes an undo copy nor makes the day dirty, so the checks after it still see
  // the state Activated left.
  Editor->ClearRows(1, 20);
  EXPECT_FALSE(Editor->Dirty());
  EXPECT_FALSE(Editor->RangeMarked());
  EXPECT_EQ(0, Editor->CurrentMeal);
  EXPECT_EQ(0, Editor->HoveredGroup());
  EXPECT_FALSE(Editor->RowMarked(1));
  EXPECT_FALSE(Editor->UndoEnabled());
  // Both calls would bring the earlier day's rows back if Activated had kept its copies; they must
  // do nothing, and rows 1 and 2 stay empty.
  Editor->Undo();
  Editor->GuidanceOff(false);
  EXPECT_EQ("||", Codes(1, 2));

  Editor->Activated(false);  // without a mode the flags stay
  Place(5, "0041001");
  Editor->Activated(false);
  EXPECT_TRUE(Editor->Dirty());
}

TEST_F(DayEditorTest, SetMealFillsItsWholeMealWithTheRiceOfTheEnergyTarget) {
  struct {
    Integer Row;
    double EnergyHigh;
    // The third member is 0, which leaves the meal's third row empty, hence the "||" in the texts.
    const char* Rows;  // the meal's row codes
  } cases[] = {
      {1, 1999, "0011003|0031001||0041001|0051001|0022001|"},
      {4, 2000, "0011002|0031001||0041001|0051001|0022001|"},
      {12, 2400, "0011001|0031001||0041001|0051001|0022001|"},
      {15, 2200, "0011002|0031001||0041001|0051001|0022001|"},
      // Snacks take the first two members only.
      {20, 1800, "0011003|0031001|"},
  };
  const TRyouriVal setMeal = DishFromCache("0081001");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    InitMatrix(Matrix);
    // Shows the emptied matrix, so that the editor's texts match it and undo is disabled; only
    // then does the check at the end of the loop prove that TeishokuSet took its own undo copy.
    Editor->FromSelr_BkDataSet(Matrix);
    Editor->TeishokuSet(c.Row, setMeal, c.EnergyHigh);
    Integer first = 0;
    Integer last = 0;
    ShokujiRowRange(MealPeriodOfRow(c.Row), first, last);
    EXPECT_EQ(c.Rows, Codes(first, last));
    for (Integer r = 1; r <= 20; ++r) {
      if (r < first || r > last) {
        EXPECT_EQ("", Matrix[r].Rcode) << r;
      }
    }
    EXPECT_TRUE(Editor->UndoEnabled());
  }
  EXPECT_EQ("1", Editor->Cell2(1, 5));
}

TEST_F(DayEditorTest, SetMealIsNeverPlacedInASingleRow) {
  Place(8, "0031001");
  // Here the energy comes from target 7 rather than from an argument, and 2400 turns member 11003
  // into 0011001.
  Mokuhyou(7) = MokuhyouFromText("2400");
  Integer shownFirst = 0;
  Integer shownLast = 0;
  Editor->OnRowsShown = [&](Integer First, Integer Last) {
    shownFirst = First;
    shownLast = Last;
  };
  // Row 10 only picks the meal: the set meal fills lunch from row 7 to row 12, replacing the dish
  // already in row 8.
  EXPECT_TRUE(Editor->PlaceDish(10, DishFromCache("0081001")));
  EXPECT_EQ("0011001|0031001||0041001|0051001|0022001|", Codes(7, 12));
  EXPECT_EQ(7, shownFirst);
  EXPECT_EQ(12, shownLast);
  // A set meal among the members would take a row of its own: it stays empty.
  EXPECT_TRUE(Editor->PlaceDish(3, DishFromCache("0081002")));
  EXPECT_EQ("|0022001|||||", Codes(1, 6));
  EXPECT_FALSE(Editor->PlaceDish(3, DishFromCache("0051001")));
  EXPECT_EQ("0051001", Matrix[3].Rcode);
  // Rows outside 1-20 also answer false, so false alone does not tell that a dish was placed.
  EXPECT_FALSE(Editor->PlaceDish(21, DishFromCache("0051001")));
  EXPECT_FALSE(Editor->PlaceDish(0, DishFromCache("0051001")));
}

TEST_F(DayEditorTest, MarkedMealDrawsItsOwnSumsAndKeepsTheDayTotals) {
  Place(1, "0011001");
  Place(7, "0011002");
  Place(8, "0031001");
  Place(13, "0011002");
  Place(19, "0041001");
  struct {
    Integer Meal;
    bool Range;
    Integer Shushoku, Shusai, Milk;
  } cases[] = {{1, true, 2, 0, 0}, {2, true, 2, 2, 0}, {4, true, 0, 0, 2}, {0, false, 5, 2, 2}};
  // The case without a mark comes last and shows the way back: the bars return to the day's 2 +
  // 1.5 + 1.5 = 5, and the dish grid's "計" row is filled again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Meal);
    Editor->MarkMeal(c.Meal);
    EXPECT_EQ(c.Range, Editor->RangeMarked());
    EXPECT_EQ(c.Shushoku, Editor->Bar(1).Filled);
    EXPECT_EQ(c.Shusai, Editor->Bar(3).Filled);
    EXPECT_EQ(c.Milk, Editor->Bar(4).Filled);
    EXPECT_EQ(c.Range ? "" : "5", Editor->Cell1(1, kShokujiTotalRow));
    // The saved totals stay the whole day's whatever is marked.
    EXPECT_DOUBLE_EQ(5, Matrix[kShokujiTotalRow].Val[1]);
    EXPECT_EQ("5", Editor->Cell2(1, kTotalsDayRow));
  }
  // A selection dragged upwards is put in order, top first.
  Editor->MarkRows(8, 7);
  EXPECT_EQ(7, Editor->MarkTop());
  EXPECT_EQ(8, Editor->MarkBottom());
  // The array starts uninitialised, so the 0 expected at index 7 has to be written by RangeSums
  // itself.
  double sums[kShokujiValHigh + 1];
  Editor->RangeSums(7, 8, sums);
  EXPECT_DOUBLE_EQ(1.5, sums[1]);
  EXPECT_DOUBLE_EQ(3.5, sums[6]);
  EXPECT_DOUBLE_EQ(0, sums[7]);  // energy is not summed for a mark
  Editor->MarkRows(7, 7);
  EXPECT_FALSE(Editor->RangeMarked());
}

TEST_F(DayEditorTest, HoverMarksRowsHoldingTheGroupAndItsColumns) {
  Place(1, "0011002");
  Place(8, "0031001");
  Place(9, "0031001");
  // A third of the fish leaves 0.7 servings; a row is marked for holding the group at all, not for
  // a whole serving.
  Editor->SetMultiplier(9, 9, 5);
  Editor->SetHoveredGroup(3);
  for (Integer r = 1; r <= 20; ++r) EXPECT_EQ(r == 8 || r == 9, Editor->RowMarked(r)) << r;
  EXPECT_TRUE(Editor->Cell1Marked(0, 8));
  EXPECT_TRUE(Editor->Cell1Marked(3, kShokujiTotalRow));
  EXPECT_FALSE(Editor->Cell1Marked(1, kShokujiTotalRow));
  EXPECT_FALSE(Editor->Cell1Marked(3, 1));
  for (Integer r = 0; r < kDayGrid2Rows; ++r) {
    EXPECT_TRUE(Editor->Cell2Marked(3, r));
    EXPECT_FALSE(Editor->Cell2Marked(2, r));
  }
  Editor->SetHoveredGroup(0);
  EXPECT_FALSE(Editor->RowMarked(8));
  // Hovered group 0 means none and must not be taken for column 0, the name column.
  EXPECT_FALSE(Editor->Cell2Marked(0, 0));
  EXPECT_FALSE(Editor->Cell1Marked(0, kShokujiTotalRow));
  // A group outside 1-5 counts as no group.
  Editor->SetHoveredGroup(9);
  EXPECT_EQ(0, Editor->HoveredGroup());

  TDrawOptions options;
  // The title font is left out of the mark, so its size is remembered to show that it does not
  // change; the other three go from 9 to 10.
  const Integer fixedSize = options.doFixedFont->Size();
  SGridMarkSet(&options, 9);
  for (const TFont* font : {options.doFont, options.doFocusedFont, options.doSelectedFont}) {
    EXPECT_EQ(clRed, font->Color());
    EXPECT_EQ(10, font->Size());
    EXPECT_TRUE(font->Style() & fsBold);
  }
  EXPECT_EQ(fixedSize, options.doFixedFont->Size());
  SGridMarkSet(nullptr, 9);
}

// Only code and multiplier are taken from the source: the stale 99 is replaced by 2 × 1/2 = 1 from
// the master, and row 5, given nothing but a code, gets its name and values.
TEST_F(DayEditorTest, ShowingAMatrixRebuildsItsRowsFromTheMaster) {
  TShokujiRows stored;
  stored[4] = RowFromDish(DishFromCache("0031001"));
  stored[4].MultIdx = 4;
  stored[4].Val[3] = 99;  // a stale value is never shown
  stored[5].Rcode = "0051001";
  MealPhotos[1] = "h.jpg";
  Editor->ToSelr_BkDataSet();
  Editor->FromSelr_BkDataSet(stored);
  EXPECT_EQ("焼き魚*1/2", Matrix[4].DispName);
  EXPECT_DOUBLE_EQ(1, Matrix[4].Val[3]);
  EXPECT_EQ("みかん", Matrix[5].DispName);
  EXPECT_EQ("1", Editor->Cell2(3, kTotalsDayRow));
  EXPECT_EQ("h.jpg", MealPhotos[1]);
  EXPECT_FALSE(Editor->UndoEnabled());
  // Source and target are the same matrix here, so the rebuild must not lose a code or multiplier
  // before it has read it. The half is not applied a second time.
  Editor->FromSelr_BkDataSet(Matrix);  // the matrix itself as the source
  EXPECT_EQ("焼き魚*1/2", Matrix[4].DispName);
}

TEST(SetMealCreationTest, NamesCodesAndMembers) {
  struct {
    // In Shift_JIS the second byte of 表, ソ and 能 equals that of "\", so a check that goes byte by
    // byte would refuse a good name. Blank names and control characters such as a tab are refused
    // as well.
    const char* Name;
    bool Allowed;
  } names[] = {{"朝定食", true},  {"表ソ能", true}, {"A set", true}, {"", false},     {"  ", false},
               {"a\\b", false},   {"a/b", false},  {"c:x", false},  {"..x", false},  {"a*b", false},
               {"a?b", false},    {"a\"b", false}, {"a<b", false},  {"a|b", false},  {"a\tb", false}};
  for (const auto& n : names) EXPECT_EQ(n.Allowed, SetMealNameAllowed(n.Name)) << n.Name;

  EXPECT_EQ("0081", SetMealCodeClass("0011002"));
  EXPECT_EQ("0081", SetMealCodeClass(""));
  EXPECT_EQ("0082", SetMealCodeClass("0082005"));
  EXPECT_EQ("0089", SetMealCodeClass("0089998"));
  EXPECT_EQ("0081", SetMealCodeClass("0089999"));

  // A class ends at its third digit, 0081999, and class 0089 already at 0089998, the last set-meal
  // code; past either the answer is "". A letter after the largest code is ignored, so "0081008a"
  // is followed by 0081009.
  struct {
    const char* Class;
    const char* Largest;
    const char* Next;
  } codes[] = {{"0081", "", "0081001"},       {"0081", "0081008", "0081009"}, {"0082", "0082998", "0082999"},
               {"0081", "0081999", ""},       {"0089", "0089997", "0089998"}, {"0089", "0089998", ""},
               {"0081", "0081008a", "0081009"}};
  for (const auto& c : codes) {
    SCOPED_TRACE(::testing::Message() << c.Class << " " << c.Largest);
    EXPECT_EQ(c.Next, NextSetMealCode(c.Class, c.Largest));
  }

  TShokujiRows matrix;
  matrix[1].Rcode = "0011003";
  matrix[3].Rcode = "0031001";
  matrix[19].Rcode = "0041001";
  // Empty rows keep their comma, so a main meal gives six fields and snacks give two, and each
  // member keeps its position.
  EXPECT_EQ("11003,,31001,,,,", SetMealCodesText(matrix, 1));
  EXPECT_EQ("41001,,", SetMealCodesText(matrix, 4));
  EXPECT_EQ("", SetMealCodesText(matrix, 0));
}

// Takes the dish table and the working folder from the starter-dishes fixture, because appending
// needs real records to count and find.
class SetMealAppendTest : public StarterDishesTest {};

TEST_F(SetMealAppendTest, NewSetMealGetsASetMealCodeAndAPictureOfItsOwn) {
  // The current dish is a rice dish: the new code still lies among the set meals.
  ASSERT_TRUE(Dishes()->Locate("Rcode", "0011002", TLocateOptions()));
  const Integer before = Dishes()->RecordCount();
  const AnsiString code = TeiShokuAppend(Dishes(), "0011002", "夕定食", "yu.jpg", "11003,31001,,41001,51001,22001,");
  EXPECT_EQ("0081009", code);
  EXPECT_EQ(before + 1, Dishes()->RecordCount());
  ASSERT_TRUE(Dishes()->Locate("Rcode", code, TLocateOptions()));
  EXPECT_EQ("定食", Dishes()->FieldByName("Bunrui")->AsString());
  EXPECT_EQ("yu.jpg", Dishes()->FieldByName("Gazou")->AsString());
  EXPECT_EQ(11003, Dishes()->FieldByName("gr")->AsInteger());
  // The third code was blank, and Fat holds the third member: the six go in order into gr, Prot,
  // Fat, Carbo, K and P.
  EXPECT_EQ(0, Dishes()->FieldByName("Fat")->AsInteger());
  EXPECT_EQ(22001, Dishes()->FieldByName("P")->AsInteger());
  EXPECT_TRUE(IsSetMealCode(code));
  EXPECT_EQ("0081010", TeiShokuAppend(Dishes(), code, "次の定食", "", ""));

  // Bad names write nothing.
  for (const char* name : {"..\\..\\x", "a/b", ""}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(TeiShokuAppend(Dishes(), "0081001", name, "", ""), Exception);
    // Two set meals were appended above, hence before + 2; a refused name must not leave a
    // half-made record behind.
    EXPECT_EQ(before + 2, Dishes()->RecordCount());
  }

  // The picture never takes the name of another dish's file.
  const AnsiString pictures = folder + "\\bdata";
  ForceDirectories(pictures);
  EXPECT_EQ("夕定食.jpg", SetMealPictureName(pictures, "夕定食"));
  for (const char* taken : {"夕定食.jpg", "夕定食_2.jpg"}) {
    // Creates an empty file and closes it at the end of each pass; the name alone makes it count
    // as taken.
    TFileStream file(pictures + "\\" + taken, fmCreate);
  }
  EXPECT_EQ("夕定食_3.jpg", SetMealPictureName(pictures, "夕定食"));
  // Within the 20 bytes the dish table keeps, never cutting a character in two.
  const AnsiString longName = SetMealPictureName(pictures, "あいうえおかきくけこさし");
  EXPECT_EQ("あいうえおかきく.jpg", longName);
  EXPECT_LE(longName.size(), 20u);
}

}  // namespace
