/*
 * Pins down how the locale-ordered string list behaves: the order its items take, its searches,
 * and the comparison of two lists. The lists are filled through Add, so the checks on searching
 * rest on the sorted insertion, and expected indexes count in sorted order, not in the order of
 * adding. The searches run as tables of cases, with SCOPED_TRACE naming the row that fails.
 */
#include "db/storage/locale_string_list.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "db/storage/engine_locale.h"

namespace {

constexpr LongWord kJapanese = 1041;

// Copies the list out, so that one comparison covers the items, their spelling, their order and
// their count.
std::vector<AnsiString> Items(const TStrings& list) {
  std::vector<AnsiString> items;
  for (Integer i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
  return items;
}

void AddAll(TStrings& list, std::initializer_list<const char*> items) {
  for (const char* item : items) list.Add(item);
}

TEST(LocaleStringListTest, StartsSortedIgnoringDuplicatesWithoutCase) {
  TLocaleStringList list;
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.Duplicates(), dupIgnore);
  EXPECT_EQ(list.GetLocaleID(), 0u);
  AddAll(list, {"b", "A", "c"});
  EXPECT_EQ(Items(list), (std::vector<AnsiString>{"A", "b", "c"}));
  // A refused duplicate gives the index of its equal, 0 for "A" and 1 for "b", and the stored
  // spelling stays.
  EXPECT_EQ(list.Add("a"), 0) << "an item equal apart from case is already there";
  EXPECT_EQ(list.AddObject("B", nullptr), 1);
  EXPECT_EQ(Items(list), (std::vector<AnsiString>{"A", "b", "c"}));
}

// A miss still sets the index, to the place where the text would go: "abc" falls between "ab*" and
// "mid" and gives 1, "zz" falls after all three and gives 3.
TEST(LocaleStringListTest, FindMatchesWholeItemsOnly) {
  TLocaleStringList list;
  AddAll(list, {"ab*", "mid", "x"});
  struct Case {
    const char* text;
    bool found;
    Integer index;
  } cases[] = {
      {"MID", true, 1}, {"ab*", true, 0}, {"abc", false, 1}, {"zz", false, 3}, {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Integer index = -1;
    EXPECT_EQ(list.Find(c.text, index), c.found);
    EXPECT_EQ(index, c.index);
  }
}

// The match need not be next to the text's own place: "abz" sorts after "abd", while "ab*" stands
// two items further back.
TEST(LocaleStringListTest, StarItemsMatchEveryTextWithTheirPrefix) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> items;
    const char* text;
    bool found;
    const char* matched;
  } cases[] = {
      {"prefix of the text, other case", {"ab*", "mid", "x"}, "ABCDEF", true, "ab*"},
      {"the prefix alone", {"ab*", "mid", "x"}, "ab", true, "ab*"},
      {"a plain item still matches whole", {"ab*", "mid", "x"}, "Mid", true, "mid"},
      {"a plain item is no prefix", {"ab*", "mid", "x"}, "middle", false, ""},
      {"shorter than the prefix", {"ab*", "mid", "x"}, "a", false, ""},
      {"other items share the prefix", {"ab*", "abc", "abd"}, "abz", true, "ab*"},
      {"a star alone matches anything", {"*", "q"}, "zebra", true, "*"},
      {"Japanese prefix", {"食事*", "運動"}, "食事記録", true, "食事*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLocaleStringList list;
    AddAll(list, c.items);
    Integer index = -1;
    // ASSERT ends the test on a wrong result, so Strings is not called with an index that a failed
    // search left.
    ASSERT_EQ(list.FindMatch(c.text, index), c.found);
    if (c.found) {
      EXPECT_EQ(list.Strings(index), c.matched);
    }
  }
}

// The index goes in as the lower bound and comes out as the hit or, on a miss, the insertion
// point: "bz" gives 4, between "band" and "cherry". Length 0 takes the whole text, so "band" finds
// item 3 and not "banana"; length 4 cuts "bandana" to "band".
TEST(LocaleStringListTest, FindPrefixGivesTheFirstItemFromTheLowerBound) {
  TLocaleStringList list;
  AddAll(list, {"apple", "apricot", "banana", "band", "cherry"});
  struct Case {
    const char* text;
    Integer from, length;
    bool found;
    Integer index;
  } cases[] = {
      {"ban", 0, 3, true, 2},   {"BAN", 0, 3, true, 2},     {"ap", 0, 2, true, 0},  {"ap", 1, 2, true, 1},
      {"ap", 2, 2, false, 2},   {"bz", 0, 2, false, 4},     {"c", 0, 1, true, 4},   {"d", 0, 1, false, 5},
      {"band", 0, 0, true, 3},  {"bandana", 0, 4, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " from " << c.from << " length " << c.length);
    Integer index = c.from;
    EXPECT_EQ(list.FindPrefix(c.text, index, c.length), c.found);
    EXPECT_EQ(index, c.index);
  }
}

TEST(LocaleStringListTest, ListsAreTheSameWhenTheirItemsMatchInOrderWithoutCase) {
  TStringList abc, abcUpper, ab, acb, abd;
  AddAll(abc, {"a", "b", "c"});
  AddAll(abcUpper, {"A", "B", "C"});
  AddAll(ab, {"a", "b"});
  AddAll(acb, {"a", "c", "b"});
  AddAll(abd, {"a", "b", "d"});
  struct Case {
    const char* name;
    const TStrings* list1;
    const TStrings* list2;
    bool same;
  } cases[] = {
      {"both missing", nullptr, nullptr, true},   {"first missing", nullptr, &abc, false},
      {"second missing", &abc, nullptr, false},   {"other case", &abc, &abcUpper, true},
      {"other count", &abc, &ab, false},          {"other order", &abc, &acb, false},
      {"other item", &abc, &abd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SameLocaleLists(0, c.list1, c.list2), c.same);
  }
}

TEST(LocaleStringListTest, ANewLocaleSortsTheListAgain) {
  if (!IsLocaleInstalled(kJapanese)) GTEST_SKIP() << "no Japanese collation on this host";
  TLocaleStringList list;
  // By bytes the full-width "ａ" (0x82 0x81) comes after "b"; in Japanese order it sorts with "a".
  AddAll(list, {"ａ", "b"});
  EXPECT_EQ(Items(list), (std::vector<AnsiString>{"b", "ａ"}));
  list.SetLocaleID(kJapanese);
  EXPECT_EQ(list.GetLocaleID(), kJapanese);
  EXPECT_EQ(Items(list), (std::vector<AnsiString>{"ａ", "b"}));
  Integer index = -1;
  // Searching has to follow the new order as well, and still without regard to case.
  EXPECT_TRUE(list.Find("B", index));
  EXPECT_EQ(index, 1);
  list.Add("c");
  EXPECT_EQ(Items(list), (std::vector<AnsiString>{"ａ", "b", "c"}));
  list.SetLocaleID(0);
  EXPECT_EQ(Items(list), (std::vector<AnsiString>{"b", "c", "ａ"}));
}

TEST(LocaleStringListTest, SortOrdersAListThatWasFilledUnsorted) {
  TLocaleStringList list;
  list.SetSorted(false);
  AddAll(list, {"c", "B", "a"});
  list.Sort();
  EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a", "B", "c"}));
  // Sort orders the items once and leaves the list unsorted as a setting.
  EXPECT_FALSE(list.Sorted());
}

}  // namespace
