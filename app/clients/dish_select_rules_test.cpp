/*
 * Checks the dish selection's rules without opening a window: paging, search keys, row texts, the
 * stored mode and the choice of leaves. The first tests pass boundary values straight to the free
 * functions. The leaf tests share a fixture in which ChooseGroupLeaf changes the mark array and
 * the group sets together, so each choice in a test builds on those before it.
 */
#include "app/clients/dish_select_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(DishSelectRulesTest, PagesHoldThreeHundredHitsAndNoEmptyLastPage) {
  struct {
    Integer Hits;
    Integer Pages;
    bool Shown;
    Integer LastFrom;
    Integer LastTo;
  } cases[] = {
      {0, 0, false, 0, 0},       {1, 1, false, 0, 1},         {300, 1, false, 0, 300},
      {301, 2, true, 300, 301},  {600, 2, true, 300, 600},    {601, 3, true, 600, 601},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Hits);
    EXPECT_EQ(c.Pages, HitPageCount(c.Hits));
    EXPECT_EQ(c.Shown, HitPagesShown(c.Hits));
    Integer from = -1;
    Integer to = -1;
    // Pages count from 0, so 601 hits have their last page at index 2, from 600 to 601. With no
    // hits the index is -1, and the expected range is 0 to 0.
    HitPageRange(c.Pages - 1, c.Hits, from, to);
    EXPECT_EQ(c.LastFrom, from);
    EXPECT_EQ(c.LastTo, to);
    if (c.Pages > 1) {
      HitPageRange(0, c.Hits, from, to);
      EXPECT_EQ(0, from);
      EXPECT_EQ(300, to);
    }
    // The index c.Pages is the first one beyond the last page. Only an empty range is required
    // here, not a particular start.
    HitPageRange(c.Pages, c.Hits, from, to);
    EXPECT_EQ(from, to);
    HitPageRange(-1, c.Hits, from, to);
    EXPECT_EQ(from, to);
  }
}

TEST(DishSelectRulesTest, SearchKeysOfDifferentSearchesDiffer) {
  std::set<AnsiString> keys = {
      DishSearchKey("全", "", "", ""),         DishSearchKey("全", "a", "", ""),
      DishSearchKey("全", "", "a", ""),        DishSearchKey("全", "", "", "a"),
      DishSearchKey("全", "肉,", "主菜", ""),  DishSearchKey("全", "肉", ",主菜", ""),
      DishSearchKey("全1", "", "", ""),        DishSearchKey("全", "1", "", ""),
  };
  // Equal keys would merge in the set. Joining with commas would merge the fifth and sixth
  // searches, and joining with nothing the last two.
  EXPECT_EQ(8u, keys.size());
  EXPECT_EQ(DishSearchKey("ｱ", "x", "y", "z"), DishSearchKey("ｱ", "x", "y", "z"));
}

TEST(DishSelectRulesTest, RowTextsShowTheFiveGroupsTheirTotalTheEnergyAndTheChosenNutrient) {
  TRyouriVal dish;
  const double values[] = {0, 1.5, 1, 0.5, 0, 2, 9, 9, 250, 1.2, 300, 120, 8, 9, 30, 410, 90};
  for (Integer i = 0; i <= 16; ++i) dish.Val[i] = values[i];
  // Slots 1 to 5 add up to 5, the energy is slot 8, and the nutrient is slot 10 + SelEiyou: 5
  // gives slot 15, which holds 410.
  EXPECT_EQ((std::vector<AnsiString>{"1.5", "1", "0.5", "0", "2", "5", "250", "410"}), DishRowTexts(dish, 5));
  EXPECT_EQ("300", DishRowTexts(dish, 0)[7]);
  EXPECT_EQ("90", DishRowTexts(dish, 6)[7]);
  // A nutrient setting out of range reads as potassium, never a slot beyond the record.
  EXPECT_EQ("410", DishRowTexts(dish, 11)[7]);
  EXPECT_EQ("410", DishRowTexts(dish, -1)[7]);
}

TEST(DishSelectRulesTest, OnlyAStoredOneMeansTheDoubleClick) {
  const Integer stored[] = {-1, 0, 1, 2, 3};
  const Integer mode[] = {0, 0, 1, 0, 0};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(mode[i], SelectModeOfSetting(stored[i])) << stored[i];
}

class GroupLeafTest : public ::testing::Test {
 protected:
  // There are more marks (501) than nodes (400), so the two limits can be told apart.
  void Choose(Integer Leaf, Integer Group) { ChooseGroupLeaf(Sets, Marks, 501, 400, Leaf, Group); }
  std::vector<Integer> Marked() const {
    std::vector<Integer> out;
    for (Integer i = 0; i < 501; ++i) {
      if (Marks[i]) out.push_back(i);
    }
    return out;
  }
  TDishGroupSets Sets;
  Byte Marks[501] = {};
};

TEST_F(GroupLeafTest, ASecondLeafOfAGroupDropsTheFirstAndGroupsCombine) {
  Choose(3, 0);
  Choose(12, 2);
  EXPECT_EQ((std::vector<Integer>{3, 12}), Marked());
  Choose(5, 0);
  EXPECT_EQ((std::vector<Integer>{5, 12}), Marked());
  EXPECT_FALSE(Sets.Has(0, 3));
  EXPECT_TRUE(Sets.Has(0, 5));
  EXPECT_TRUE(Sets.Has(2, 12));
  // The same leaf again unmarks it and empties its group.
  Choose(5, 0);
  EXPECT_EQ((std::vector<Integer>{12}), Marked());
  EXPECT_TRUE(Sets.Empty(0));
}

TEST_F(GroupLeafTest, LeavesAndGroupsBeyondTheSetsAreMarkedButNotStoredAndBeyondTheMarksIgnored) {
  // Leaf 300 has a mark, but the sets end at leaf 255.
  Choose(300, 1);
  EXPECT_EQ((std::vector<Integer>{300}), Marked());
  EXPECT_TRUE(Sets.Empty(1));
  Choose(7, 25);
  Choose(8, -1);
  EXPECT_EQ((std::vector<Integer>{7, 8, 300}), Marked());
  EXPECT_TRUE(Sets.Empty(25));
  EXPECT_EQ(-1, Sets.Lowest(25, 400));
  Choose(501, 0);
  Choose(-1, 0);
  EXPECT_EQ((std::vector<Integer>{7, 8, 300}), Marked());
  // A stored leaf at or beyond the node count is not taken for the group's choice.
  Sets.Add(3, 200);
  ChooseGroupLeaf(Sets, Marks, 501, 150, 20, 3);
  EXPECT_TRUE(Sets.Has(3, 200));
  EXPECT_TRUE(Sets.Has(3, 20));
}

}  // namespace
