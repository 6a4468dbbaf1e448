/*
 * Each test runs a table of cases through one or two free functions that need no form: energy to
 * row, row to servings, client to chart marks, client to salt and potassium, and the text of
 * candidates, messages and typed rows. Many cases sit on either side of a boundary, so a shifted
 * limit fails by name through the trace. The functions build on one another: the candidate test
 * feeds table rows into the builder, and the last test splits text into values, checks them and
 * joins them again.
 */
#include "app/clients/target_servings.h"

#include <gtest/gtest.h>

namespace {

// Rows run from 1400 to 3000 in steps of 200, and a midpoint goes to the higher row: 1499 stays in
// row 0, 1500 moves to row 1. Energies outside the table, including zero and negatives, are held
// at its first or last row.
TEST(TargetServingsTest, EnergySelectsTheNearestRowWithinTheTable) {
  const struct {
    Integer energy;
    Integer row;
  } cases[] = {{1499, 0}, {1500, 1}, {900, 0}, {3500, 8}, {1400, 0}, {2200, 4}, {2999, 8}, {3000, 8},
               {2099, 3}, {2100, 4}, {0, 0}, {-50, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.energy);
    EXPECT_EQ(c.row, TargetRowOfEnergy(c.energy));
  }
}

// The milk column changes at age 19: row 0 gives 2～3 at 18 but 2 at 19. A row index outside 0 to 8
// yields six empty cells instead of failing.
TEST(TargetServingsTest, TableRowsTakeMilkAndFruitByAge) {
  const struct {
    Integer row, age;
    const char* cells[6];
  } cases[] = {
      {0, 19, {"1400", "4～5", "5～6", "3～4", "2", "2"}},
      {4, 30, {"2200", "5～7", "5～6", "3～5", "2", "2"}},
      {5, 40, {"2400", "6～8", "6～7", "4～6", "2～3", "2～3"}},
      {0, 18, {"1400", "4～5", "5～6", "3～4", "2～3", "2"}},
      {8, 4, {"3000", "6～8", "6～7", "4～6", "2～4", "2～3"}},
      {9, 30, {"", "", "", "", "", ""}},
      {-1, 30, {"", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " " << c.age);
    const auto cells = TargetTableRow(c.row, c.age);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.cells[i], cells[i]) << i;
  }
}

// Age bounds differ by sex: 69 and 70 split two male classes. Activity 1 and 2 share a mark for a
// man of 45, and -1 counts as 0, while a woman of 75 gets the same mark at 0 and 2. Ages under 6
// and sex states outside the known range return false.
TEST(TargetServingsTest, ClassMarksFollowSexAgeAndActivity) {
  const struct {
    Integer sex, age, activity;
    bool marked;
    Integer button, arrow, group;
  } cases[] = {
      {0, 45, 0, true, 4, 5, 2},  {0, 45, 1, true, 4, 6, 3},  {0, 45, 2, true, 4, 6, 3},
      {0, 45, -1, true, 4, 5, 2}, {0, 7, 1, true, 1, 1, 1},   {0, 10, 0, true, 3, 4, 2},
      {0, 12, 0, true, 4, 5, 2},  {0, 69, 1, true, 4, 6, 3},  {0, 70, 0, true, 2, 2, 1},
      {0, 85, 1, true, 2, 3, 2},  {1, 75, 0, true, 6, 8, 1},  {1, 75, 2, true, 6, 8, 1},
      {1, 6, 0, true, 5, 7, 1},   {1, 11, 2, true, 5, 7, 1},  {3, 30, 0, true, 7, 9, 1},
      {5, 40, 1, true, 7, 10, 2}, {1, 5, 1, false, 0, 0, 0},  {0, 4, 0, false, 0, 0, 0},
      {6, 30, 0, false, 0, 0, 0}, {-1, 30, 0, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sex << " " << c.age << " " << c.activity);
    // Fresh for each case, so the unmarked cases also show that all three numbers are zero when
    // the function returns false.
    TTargetClassMark m;
    EXPECT_EQ(c.marked, TargetClassMarkOf(c.sex, c.age, c.activity, m));
    EXPECT_EQ(c.button, m.ClassButton);
    EXPECT_EQ(c.arrow, m.Arrow);
    EXPECT_EQ(c.group, m.Group);
  }
}

TEST(TargetServingsTest, SaltAndPotassiumBySexAndAge) {
  const struct {
    Integer sex, age;
    const char* salt;
    const char* potassium;
  } cases[] = {
      {0, 49, "9", "2500"},   {1, 49, "7.5", "2000"}, {3, 30, "7.5", "2000"}, {0, 50, "6", "2500"},
      {1, 75, "6", "2000"},   {0, 1, "9", "900"},     {1, 2, "7.5", "800"},   {0, 4, "9", "1000"},
      {1, 7, "7.5", "1200"},  {0, 9, "9", "1500"},    {1, 11, "7.5", "1700"}, {0, 14, "9", "2300"},
      {0, 17, "9", "2700"},   {1, 17, "7.5", "2000"}, {0, 120, "6", "2500"},  {0, 121, "6", ""},
      {0, 0, "9", ""},        {5, 40, "7.5", "2400"}, {5, 16, "7.5", "2400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sex << " " << c.age);
    EXPECT_EQ(c.salt, TargetSalt(c.sex, c.age));
    EXPECT_EQ(c.potassium, TargetPotassium(c.sex, c.age));
  }
}

// Additions apply to the energy and to the upper end of a range or to a single value. State 5 on
// the 2200 row adds 350 and one to each of the five groups: 5～7 becomes 5～8 and 2 becomes 3. State
// 2 adds just 50 kcal, and state 4 adds 450.
TEST(TargetServingsTest, CandidatesCarryTheLifeStageAdditions) {
  const struct {
    Integer sex, age, row;
    const char* candidate;
  } cases[] = {
      {3, 30, 2, "2050,4～5,5～7,3～5,2,3,7.5,2000,"},
      {5, 40, 4, "2550,5～8,5～7,3～6,3,3,7.5,2400,"},
      {2, 30, 4, "2250,5～7,5～6,3～5,2,2,7.5,2000,"},
      {4, 30, 5, "2850,6～9,6～8,4～7,2～4,2～4,7.5,2000,"},
      {0, 45, 4, "2200,5～7,5～6,3～5,2,2,9,2500,"},
      {1, 75, 0, "1400,4～5,5～6,3～4,2,2,6,2000,"},
      {0, 4, 0, "1400,4～5,5～6,3～4,2～3,2,9,1000,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidate);
    EXPECT_EQ(c.candidate, TargetCandidate(TargetTableRow(c.row, c.age), c.sex, c.age));
  }
}

// The kind picks the wording and the row supplies the number: row 2 gives 1400 + 2 * 200 = 1800.
TEST(TargetServingsTest, MessagesNameTheRowsEnergy) {
  EXPECT_EQ("\r\n貴方の性別・年齢・活動強度で(1800kcal)の行を選択しています。\r\n"
            "後での加算を考え標準体重で算定しています\r\n\r\n目標とするエネルギ－量の行を選択して下さい。",
            TargetRowMessage(0, 2));
  EXPECT_EQ("\r\n前回の設定値より(2200kcal)の行を選択しています。\r\n"
            "今回方の体格（身長や体重）は、考慮していません。\r\n\r\n目標とするエネルギ－量の行を選択して下さい。",
            TargetRowMessage(1, 4));
  EXPECT_EQ("\r\n貴方の目標エネルギ－で(3000kcal)の行を選択しています。\r\n"
            "性別・年齢・活動強度+目標エネルギ－\r\n\r\n目標とするエネルギ－量の行を選択して下さい。",
            TargetRowMessage(4, 8));
  EXPECT_EQ("", TargetPanelMessage(2)[0]);
  EXPECT_EQ("  例　[4～6]　--＞　[4-6]　", TargetPanelMessage(1)[1]);
}

// The dash is accepted in the serving columns 1 to 5 and refused for energy, salt and potassium.
// Backspace must pass everywhere, or a typed value could not be corrected.
TEST(TargetServingsTest, KeyFilterTakesNumbersDashesInGroupsAndBackspace) {
  const struct {
    Integer col;
    char key;
    bool accepted;
  } cases[] = {
      {0, '5', true},  {0, '.', true},  {0, '-', false}, {1, '-', true},  {5, '-', true},
      {6, '-', false}, {7, '0', true},  {3, 'a', false}, {0, ' ', false}, {2, '\b', true},
      {0, '\b', true}, {7, '\b', true}, {4, '+', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.col << " " << int(c.key));
    EXPECT_EQ(c.accepted, TargetKeyAccepted(c.col, c.key));
  }
}

TEST(TargetServingsTest, RowCheckStopsAtTheFirstEmptyCellAndTurnsDashesIntoRanges) {
  std::array<AnsiString, kTargetRowValues> full = TargetRowValues("2000,4-6,5～6,3-5,2,2,7.5,2000,");
  // The check edits the array it is given, so the text below shows ranges where dashes were typed.
  EXPECT_TRUE(TargetRowComplete(full));
  EXPECT_EQ("2000,4～6,5～6,3～5,2,2,7.5,2000,", TargetRowText(full));

  std::array<AnsiString, kTargetRowValues> gap = TargetRowValues("2000,4-6, ,3-5,2,2,7.5,2000");
  EXPECT_FALSE(TargetRowComplete(gap));
  // Cells are handled from left to right: the one before the gap is already converted, while the
  // one after it keeps its dash.
  EXPECT_EQ("4～6", gap[1]);
  EXPECT_EQ("3-5", gap[3]);

  // Values absent from a short text become empty strings, so the array can be read to its last
  // index and the row counts as incomplete.
  std::array<AnsiString, kTargetRowValues> shortRow = TargetRowValues("2000,4～6");
  EXPECT_FALSE(TargetRowComplete(shortRow));
  EXPECT_EQ("", shortRow[7]);
}

}  // namespace
