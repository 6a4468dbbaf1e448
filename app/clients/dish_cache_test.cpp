/*
 * Checks the dish cache in two ways. The search tests put a small hand-made list straight into the
 * shared cache and need no tables. The loading tests use the starter dish table and follow a dish
 * from its record through the cache to the daily record's lookup. As the cache, its count and its
 * loaded flag are shared by the whole program, both fixtures reset them before and after a test.
 */
#include "app/clients/dish_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/clients/dish_cache_test_fixture.h"
#include "services/table_helpers.h"
#include "platform/rtl/numbers.h"

namespace {

// Sets only the three texts that CookSearch looks at; the other members keep their defaults.
TSelRyouri0 Dish(const char* Name, const char* Kana, const char* Bunrui) {
  TSelRyouri0 d;
  d.Rname = Name;
  d.Rkana = Kana;
  d.Bunrui = Bunrui;
  return d;
}

std::vector<Integer> Indexes(const TStrings& Hits) {
  std::vector<Integer> out;
  for (Integer i = 0; i < Hits.Count(); ++i) out.push_back(StrToInt(Hits[i]));
  return out;
}

class CookSearchTest : public ::testing::Test {
 protected:
  // The list is assigned directly and not loaded, so CookCount has to be set by hand; left at 0, a
  // search would find nothing.
  CookSearchTest() {
    ResetDishCache();
    CookCache = {
        Dish("ご飯", "ｺﾞﾊﾝ", "主食,穀類,ご飯,茶碗"),
        Dish("1日分の野菜", " 1ﾆﾁﾌﾞﾝ", "野菜,副菜,"),
        Dish("豚肉の生姜焼き", "ﾌﾞﾀﾆｸ", "肉,主菜,大皿"),
        Dish("鶏肉のサラダ", "ﾄﾘﾆｸ", "肉,副菜,中皿"),
        Dish("+ソース", "+ｿｰｽ", "調味料"),
        Dish("ABCスープ", "ABCｽｰﾌﾟ", "汁物"),
        Dish("アイス", "ｱｲｽ", "菓子"),
        Dish("読み無し", "", "菓子"),
    };
    CookCount = static_cast<Integer>(CookCache.size());
  }
  ~CookSearchTest() override { ResetDishCache(); }
};

TEST_F(CookSearchTest, HitsPassTheTabHoldTheNamePartAndEveryClassWordInCacheOrder) {
  struct {
    const char* Name;
    const char* Class;
    const char* Tab;
    std::vector<Integer> Hits;
  } cases[] = {
      {"", "", "全", {0, 1, 2, 3, 4, 5, 6, 7}},
      // The reading's first character after its blanks: digits and ".+-/*" for "1", letters for "A".
      {"", "", "1", {1, 4}},
      {"", "", "A", {5}},
      {"", "", "ｶ", {0}},
      {"", "", "ﾊ", {2}},
      {"", "", "ﾜ", {}},
      // Every word must be in the class; a trailing comma adds no empty word.
      {"", "肉", "全", {2, 3}},
      {"", "肉,主菜,", "全", {2}},
      {"", "肉,主菜,大皿", "全", {2}},
      {"", "肉,主菜,小皿", "全", {}},
      {"", " 肉 , 副菜 ", "全", {3}},
      // The name part is matched by characters: "A" is no half of "ア".
      {"ご飯", "", "全", {0}},
      {"A", "", "全", {5}},
      {"肉", "主菜", "ﾊ", {2}},
      {"肉", "主菜", "ﾀ", {}},
  };
  for (const auto& c : cases) {
    TStringList hits;
    // Left over on purpose: if the search did not empty the list first, this entry would upset the
    // comparison.
    hits.Add("stale");
    const Integer n = CookSearch(c.Name, c.Class, c.Tab, &hits);
    EXPECT_EQ(c.Hits, Indexes(hits)) << c.Name << "|" << c.Class << "|" << c.Tab;
    EXPECT_EQ(static_cast<Integer>(c.Hits.size()), n);
  }
}

TEST_F(CookSearchTest, SearchesOnlyTheCountedDishes) {
  // Counts indexes 0 to 2 only, so of the two dishes of class 肉, at 2 and 3, just the first is
  // found.
  CookCount = 3;
  TStringList hits;
  EXPECT_EQ(3, CookSearch("", "", "全", &hits));
  EXPECT_EQ(1, CookSearch("", "肉", "全", &hits));
  CookCount = 20;  // beyond the array: only what it holds
  EXPECT_EQ(8, CookSearch("", "", "全", &hits));
}

// The entries are added with the indexes 7, 3 and 1 and sort to 1, 3 and 7, so each index must
// have moved with its name. The commas and the 2 inside the first name must not be read as its
// index.
TEST_F(CookSearchTest, HitEntriesKeepTheirCacheIndexApartFromTheNameThroughTheSort) {
  CookHitAdd("ご飯,大盛り,2", 7);
  CookHitAdd("あ", 3);
  CookHitAdd(AnsiString(50, 'x'), 1);
  CookHitList.Sort();
  ASSERT_EQ(3, CookHitList.Count());
  EXPECT_EQ("あ", CookHitList[1]);
  EXPECT_EQ(3, CookHitIndex(1));
  EXPECT_EQ("ご飯,大盛り,2", CookHitList[2]);
  EXPECT_EQ(7, CookHitIndex(2));
  EXPECT_EQ(AnsiString(40, 'x'), CookHitList[0]);
  EXPECT_EQ(1, CookHitIndex(0));
  EXPECT_EQ(-1, CookHitIndex(3));
  EXPECT_EQ(-1, CookHitIndex(-1));
}

using DishCacheTest = StarterDishesTest;

TEST_F(DishCacheTest, LoadsEveryDishOnceWithItsValueTextAndLeavesTheTablesFilterAndPlace) {
  TROVADATable* t = Dishes();
  ApplyFilter(t, "Shushoku > 0");
  const Integer filtered = t->RecordCount();
  ASSERT_GT(filtered, 0);
  // Leaves the first record, so that a load which fails to restore the place shows up.
  t->Next();
  const AnsiString here = t->FieldByName("Rcode")->AsString();

  CookCacheLoad(t);
  EXPECT_EQ(here, t->FieldByName("Rcode")->AsString());
  // Switches the filter off just to count the whole table and on again for the checks below.
  t->SetFiltered(false);
  const Integer all = t->RecordCount();
  t->SetFiltered(true);
  EXPECT_GT(all, filtered);
  EXPECT_EQ(all, CookCount);
  ASSERT_EQ(all, static_cast<Integer>(CookCache.size()));
  EXPECT_EQ(all, CookCodeList.Count());
  EXPECT_TRUE(CookCacheLoaded);
  EXPECT_TRUE(t->Filtered());
  EXPECT_EQ(filtered, t->RecordCount());

  const Integer i = CacheIndexOf("0011002");
  ASSERT_GE(i, 0);
  const TSelRyouri0& rice = CookCache[i];
  EXPECT_EQ("ご飯（中盛り）", rice.Rname);
  EXPECT_EQ("ｺﾞﾊﾝ", rice.Rkana);
  EXPECT_EQ("主食,穀類,ご飯,茶碗", rice.Bunrui);
  // Shushoku ... P and then Gazou, each followed by a comma.
  EXPECT_EQ("1.5,,,,,,,234,,90,150,3.8,0.5,55.7,44,51,0011002.jpg,", rice.Values);
  // Val counts from 1: the first text, 1.5, is Val[1], and 234, after six empty texts, is Val[8].
  const TRyouriVal v = SelRyouri0ToRyouriVal(rice);
  EXPECT_EQ(1.5, v.Val[1]);
  EXPECT_EQ(234, v.Val[8]);

  // Loaded once: a change the table does not post leaves the cache.
  CookCache.clear();
  // The loaded flag still stands, so this returns without reading and the cache emptied by hand
  // stays empty.
  CookCacheLoad(t);
  EXPECT_TRUE(CookCache.empty());
}

TEST_F(DishCacheTest, APostOrADeleteInTheDishTableReloadsTheCacheForTheDailyRecord) {
  // The fixture's reset removes the loader, so the lookup below could not fill the cache without
  // this.
  InstallCookCacheLoader();
  EXPECT_EQ(1.5, DishFromCache("0011002").Val[1]);
  const Integer before = CookCount;
  TROVADATable* t = Dishes();
  ASSERT_TRUE(CookLocate("Rcode", Variant("0011002")));
  t->Edit();
  t->FieldByName("Shushoku")->SetAsFloat(1.8);
  t->Post();
  EXPECT_EQ(1.8, DishFromCache("0011002").Val[1]);

  ASSERT_TRUE(CookLocate("Rcode", Variant("0011001")));
  t->Delete();
  // The delete only marks the cache stale; the next lookup is what reads the table again, and it
  // gives Id 0 for the dish that is gone.
  EXPECT_FALSE(CookCacheLoaded);
  EXPECT_EQ(0, DishFromCache("0011001").Id);
  EXPECT_EQ(before - 1, CookCount);
  EXPECT_EQ(1.8, DishFromCache("0011002").Val[1]);
}

TEST_F(DishCacheTest, APrintListLeavesTheCachesCodesAndIsCutAtTheLastIndex) {
  CookCacheLoad(Dishes());
  const AnsiString third = CookCodeList[2];
  ApplyFilter(Dishes(), "Fruit > 0");
  const Integer filtered = Dishes()->RecordCount();
  ASSERT_GT(filtered, 1);
  // The last argument is an index, not a count: filtered - 1 reads the whole filtered table and 0
  // reads one dish.
  EXPECT_EQ(filtered, CookTableToCache(Dishes(), CookPrintList, filtered - 1));
  EXPECT_EQ(1, CookTableToCache(Dishes(), CookPrintList, 0));
  ASSERT_EQ(1u, CookPrintList.size());
  // Shows that the dish came from the filtered records, whose Fruit is above 0.
  EXPECT_GT(SelRyouri0ToRyouriVal(CookPrintList[0]).Val[5], 0);
  // The print list is a different vector from the cache, so filling it must not touch the cache's
  // codes or their order.
  EXPECT_EQ(CookCount, CookCodeList.Count());
  EXPECT_EQ(third, CookCodeList[2]);
  EXPECT_EQ(third, CookCache[2].Rcode);
}

}  // namespace
