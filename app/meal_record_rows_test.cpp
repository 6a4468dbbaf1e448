/*
 * Checks the rows built from dish codes, stored lines and received day blocks, with expected
 * figures worked out by hand. The fixture fills the dish list and cache in memory, so MakeRow,
 * RowFromLine and SetGridRow run without a database. The lists, the loader, Sys_SelEiyou and
 * ShokujiWork are globals shared by the tests, which is why the fixture resets what it uses before
 * and after each one. The tests of meal periods and day blocks need no dishes and do without the
 * fixture.
 */
#include "app/meal_record_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "app/dish_cache_test_util.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

namespace {

class MealRowsTest : public ::testing::Test {
 protected:
  MealRowsTest() {
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    // Keeps DishFromCache from running a loader or reading the data module's table over the dishes
    // added below.
    CookCacheLoaded = true;
    Sys_SelEiyou = 0;
    //                               主食 副菜 主菜 乳 果 嗜 菓 kcal  塩   水  gr 蛋白 脂 炭 K  P  絵
    AddCachedDish(11, "0011002", "ご飯", "1.5,0,0,0,0,0,0,252,0,90,150,3.8,0.5,55.7,44,51,rice.jpg,");
    AddCachedDish(12, "0031001", "焼き魚", "0,0,2,0,0,0,0,355,1.25,0,0,20.4,0,0,0,0,,");
    AddCachedDish(13, "0021001", "和え物", "0.25,0.75,0,0,0,0,0,41,0.35,0,0,0,0,0,0,0,,");
  }
  ~MealRowsTest() override {
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    Sys_SelEiyou = 0;
  }
};

// The energy of 1/3 is 252 × 0.33000001 = 83.16, rounded to 83.2 and cut to 83; 41 × 1.5 = 61.5 is
// cut to 61. The salt 0.35 lies slightly below that value in binary, so it rounds down to 0.3 and
// not to the even 0.4.
TEST_F(MealRowsTest, MakeRowScalesEachValueToOneDecimalHalfToEvenAndCutsTheEnergy) {
  struct {
    const char* Code;
    Integer MultIdx;
    const char* Name;
    double Group1, Group2, Group3, Sum, Kcal, Salt;
  } cases[] = {
      // 1.5 × 0.33000001 = 0.495..., times 10 rounds to 5.
      {"0011002", 5, "ご飯*1/3", 0.5, 0, 0, 0.5, 83, 0},
      {"0011002", 0, "ご飯", 1.5, 0, 0, 1.5, 252, 0},
      // 355 × 0.5 = 177.5 is cut to 177; salt 0.625 rounds to 0.6.
      {"0031001", 4, "焼き魚*1/2", 0, 0, 1, 1, 177, 0.6},
      {"0031001", 2, "焼き魚*2", 0, 0, 4, 4, 710, 2.5},
      // 2.5 and 7.5 tenths go to the even neighbour.
      {"0021001", 0, "和え物", 0.2, 0.8, 0, 1, 41, 0.3},
      {"0021001", 1, "和え物*1.5", 0.4, 1.1, 0, 1.5, 61, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TShokujiRow row = MakeRow(c.Code, c.MultIdx);
    EXPECT_EQ(c.Name, row.DispName);
    EXPECT_EQ(c.Code, row.Rcode);
    EXPECT_EQ(c.MultIdx, row.MultIdx);
    EXPECT_EQ(c.MultIdx, row.Val[11]);
    EXPECT_DOUBLE_EQ(c.Group1, row.Val[1]);
    EXPECT_DOUBLE_EQ(c.Group2, row.Val[2]);
    EXPECT_DOUBLE_EQ(c.Group3, row.Val[3]);
    EXPECT_DOUBLE_EQ(c.Sum, row.Val[6]);
    EXPECT_DOUBLE_EQ(c.Kcal, row.Val[7]);
    EXPECT_DOUBLE_EQ(c.Salt, row.Val[8]);
  }
  EXPECT_EQ("rice.jpg", MakeRow("0011002", 0).Gazou);
  EXPECT_EQ(11, MakeRow("0011002", 0).DishNo);
}

// The choice is added to index 10 of the dish's values: 0 reads the tenth number of the fixture's
// list, 90, and 6 the sixteenth, 51.
TEST_F(MealRowsTest, MakeRowTakesTheChosenNutrient) {
  struct {
    Integer Sel;
    double Expected;
  } cases[] = {{0, 90}, {1, 150}, {2, 3.8}, {4, 55.7}, {6, 51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sel);
    Sys_SelEiyou = c.Sel;
    EXPECT_DOUBLE_EQ(c.Expected, MakeRow("0011002", 0).Val[9]);
  }
}

TEST_F(MealRowsTest, UnknownOrEmptyCodesGiveEmptyRowsAndBadMultipliersFail) {
  for (const char* code : {"", "9999999"}) {
    SCOPED_TRACE(code);
    const TShokujiRow row = MakeRow(code, 2);
    EXPECT_EQ(0, row.DishNo);
    EXPECT_EQ("", row.DispName);
    for (double v : row.Val) EXPECT_EQ(0, v);
  }
  // The code must be a known or at least non-empty one, as an empty code returns before the
  // multiplier is checked.
  EXPECT_THROW(MakeRow("0011002", 6), ERangeError);
  EXPECT_THROW(MakeRow("0011002", -1), ERangeError);
}

TEST_F(MealRowsTest, DishCacheIsLoadedOnceWhenMarkedNotLoaded) {
  SelRyouriCache.clear();
  SelRyouriCodes.Clear();
  CookCacheLoaded = false;
  Integer loads = 0;
  SetCookCacheLoader([&loads] {
    ++loads;
    AddCachedDish(21, "0041001", "牛乳", "0,0,0,2,0,0,0,134,0.2,0,0,0,0,0,0,0,,");
    // The loader has to set the flag itself; otherwise the second search below would load again
    // and the count would be 2.
    CookCacheLoaded = true;
  });
  EXPECT_DOUBLE_EQ(2, MakeRow("0041001", 0).Val[4]);
  EXPECT_EQ(21, DishFromCache("0041001").Id);
  EXPECT_EQ(1, loads);
  // The loader holds a reference to the local counter, so it must be gone before the test returns.
  SetCookCacheLoader(nullptr);
}

// A dish is found by its code without regard to ASCII case, the first one of a code given twice, through
// whatever changes the dish list between two searches.
TEST_F(MealRowsTest, ADishFoundByItsCodeIsTheListsFirstOfThatCodeAfterEveryChangeOfTheList) {
  // Cache and codes change at the same position, because the position found among the codes is
  // used as the index into the cache. The code goes in last.
  auto insert = [](Integer At, Integer Id, const AnsiString& Code) {
    TSelRyouri0 dish;
    dish.Id = Id;
    dish.Rcode = Code;
    SelRyouriCache.insert(SelRyouriCache.begin() + At, dish);
    SelRyouriCodes.Insert(At, Code);
  };
  auto remove = [](Integer At) {
    SelRyouriCache.erase(SelRyouriCache.begin() + At);
    SelRyouriCodes.Delete(At);
  };
  // The steps run in order on one list, each starting from what the one before left. The searches
  // within a step also cover a lookup that is used again without a change.
  const struct {
    const char* Name;
    std::function<void()> Change;
    std::vector<std::pair<const char*, Integer>> Found;  // code -> Id (0: none)
  } steps[] = {
      {"as loaded", [] { AddCachedDish(14, "ab12", "", ""); },
       {{"0011002", 11}, {"0031001", 12}, {"AB12", 14}, {"ab12", 14}, {"0099999", 0}, {"", 0}}},
      {"a code given twice, the second first", [&] { insert(0, 15, "0031001"); },
       {{"0031001", 15}, {"0011002", 11}, {"AB12", 14}}},
      {"that one gone again", [&] { remove(0); }, {{"0031001", 12}, {"0011002", 11}}},
      {"a code put in place of another", [] {
         // Put leaves the number of codes as it was, so only the list's change notice can make the
         // old lookup go.
         SelRyouriCodes.Put(0, "0099999");
         SelRyouriCache[0].Rcode = "0099999";
       }, {{"0011002", 0}, {"0099999", 11}}},
      {"codes added inside an update", [] {
         SelRyouriCodes.BeginUpdate();
         AddCachedDish(16, "0051001", "", "");
         // Searched before EndUpdate, when the list has not yet told of the new code; the dish
         // must be found all the same.
         EXPECT_EQ(16, DishFromCache("0051001").Id);
         AddCachedDish(17, "ｱｲ01", "", "");
         SelRyouriCodes.EndUpdate();
       }, {{"0051001", 16}, {"ｱｲ01", 17}, {"0099999", 11}}},
      {"two codes exchanged", [] {
         SelRyouriCodes.Exchange(0, 1);
         std::swap(SelRyouriCache[0], SelRyouriCache[1]);
       }, {{"0099999", 11}, {"0031001", 12}}},
      {"the list compared with case", [] { SelRyouriCodes.SetCaseSensitive(true); },
       {{"ab12", 14}, {"AB12", 0}, {"0051001", 16}}},
      {"the list emptied and loaded again", [] {
         // Undoes the step before. The fixture's destructor empties the list but leaves this
         // setting alone, so later tests depend on it too.
         SelRyouriCodes.SetCaseSensitive(false);
         SelRyouriCache.clear();
         SelRyouriCodes.Clear();
         AddCachedDish(18, "0011002", "", "");
       }, {{"0011002", 18}, {"0031001", 0}, {"0051001", 0}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Change();
    for (const auto& [code, id] : step.Found) EXPECT_EQ(id, DishFromCache(code).Id) << code;
  }
}

// Field 2 is the dish number, 3 the multiplier, 4 the row and 5 the code. Multiplier 4 halves 252
// kcal to 126; 9, -3 and a number beyond 32 bits all read as index 0 and leave 252.
TEST_F(MealRowsTest, StoredLineKeepsItsDishNumberAndRowAndReadsBadMultipliersAsOne) {
  struct {
    const char* Line;
    Integer DishNo, RowNo, MultIdx;
    double Kcal;
  } cases[] = {
      {"5,2,11,4,7,0011002,,", 11, 7, 4, 126},
      {"5,2,11,9,7,0011002,,", 11, 7, 0, 252},
      {"5,2,11,-3,7,0011002,,", 11, 7, 0, 252},
      {"5,2,11,99999999999,0,0011002,,", 11, 0, 0, 252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    const TShokujiRow row = RowFromLine(c.Line);
    EXPECT_EQ(c.DishNo, row.DishNo);
    EXPECT_EQ(c.RowNo, row.RowNo);
    EXPECT_EQ(c.MultIdx, row.MultIdx);
    EXPECT_DOUBLE_EQ(c.Kcal, row.Val[7]);
  }
}

TEST_F(MealRowsTest, GridRowShowsTheRowAndKeepsItInTheWorkMatrix) {
  TForm form(nullptr);
  TStringGrid grid(&form);
  grid.SetColCount(10);
  // Grid rows carry the matrix's own numbers, 1 to 21, so 22 rows are needed with row 0 unused
  // here.
  grid.SetRowCount(22);
  SetGridRow(&grid, 7, "0031001", 4);
  EXPECT_EQ("焼き魚*1/2,,,1,,,1,177,0.6,", grid.Rows(7)->CommaText());
  EXPECT_EQ(12, ShokujiWork[7].DishNo);
  EXPECT_EQ(7, ShokujiWork[7].RowNo);
  // An unknown code empties the row on screen and in the matrix.
  SetGridRow(&grid, 7, "9999999", 0);
  EXPECT_EQ(",,,,,,,,,", grid.Rows(7)->CommaText());
  EXPECT_EQ(0, ShokujiWork[7].DishNo);
}

TEST(MealPeriodTest, RowsFallIntoTheirMeals) {
  struct {
    Integer Row, Period;
  } cases[] = {{1, 1}, {6, 1}, {7, 2}, {12, 2}, {13, 3}, {18, 3}, {19, 4}, {20, 4}, {21, 4}, {0, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    EXPECT_EQ(c.Period, MealPeriodOfRow(c.Row));
  }
  // MealPeriodOfRow answers for any number, with 4 for rows 0 and 21, but reaching into the matrix
  // is bounded to 1-21.
  TShokujiRows m;
  EXPECT_THROW(m[0], ERangeError);
  EXPECT_THROW(m[22], ERangeError);
}

TEST(DayBlockFromLinesTest, FillsTheNamedRowsSkipsBadOnesAndStopsOnTheEndMark) {
  TStringList lines;
  lines.Add("45000,10,4～5,");
  lines.Add("a.jpg,,,");
  //         dish code    name    picture row  Val[0] .. Val[19]
  lines.Add("11,0011002,ご飯*2,rice.jpg,3,0,3,0,0,0,0,3,504,0,0,0,2,0,0,0,0,0,0,0,0");
  lines.Add("12,0031001,焼き魚,,0,0,0,0,2,0,0,2,355,1.3,0,0,0,0,0,0,0,0,0,0,0");
  lines.Add("12,0031001,焼き魚,,21,0,0,0,2,0,0,2,355,1.3,0,0,0,0,0,0,0,0,0,0,0");
  lines.Add("13,0021001,和え物,,14,0,0,1,0,0,0,1,41,0.3,0,0,9,0,0,0,0,0,0,0,0");
  lines.Add(">");
  lines.Add("45001,9,4～5,");
  Integer index = 0;
  TShokujiRows m;
  m[5].DishNo = 99;  // a stale row of an earlier day
  // The photo line names no row and is passed over.
  EXPECT_EQ("45000,10,4～5,", DayBlockFromLines(&lines, index, m));
  // Index stands on the end mark itself, the seventh line, and not on the line after it.
  EXPECT_EQ(6, index);
  EXPECT_EQ(0, m[5].DishNo);
  EXPECT_EQ(11, m[3].DishNo);
  EXPECT_EQ(3, m[3].RowNo);
  EXPECT_EQ("ご飯*2", m[3].DispName);
  EXPECT_EQ("rice.jpg", m[3].Gazou);
  EXPECT_DOUBLE_EQ(3, m[3].Val[1]);
  EXPECT_DOUBLE_EQ(504, m[3].Val[7]);
  EXPECT_EQ(2, m[3].MultIdx);
  // A multiplier of 9 reads as 0; rows 0 and 21 are not rows of dishes.
  EXPECT_EQ(13, m[14].DishNo);
  EXPECT_EQ(0, m[14].MultIdx);
  EXPECT_EQ(0, m[14].Val[11]);
  // The line for row 21 is passed over too, so a received block cannot write into the totals row.
  EXPECT_EQ(0, m[21].DishNo);
  // The next block starts on the line after the end mark; the end of the lines ends a block too.
  index = 7;
  EXPECT_EQ("45001,9,4～5,", DayBlockFromLines(&lines, index, m));
  // Equals the number of lines, which tells the caller that no block is left.
  EXPECT_EQ(8, index);
  EXPECT_EQ(0, m[3].DishNo);
}

}  // namespace
