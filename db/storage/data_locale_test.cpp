/*
 * Checks the locale list and the character order table against the system's own locales. The list
 * tests go through an engine, which hands out entries by id and the list as a whole; the others
 * call the callback, the table and the name comparison directly on entries they make themselves.
 */
#include "db/storage/data_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "db/storage/engine_locale.h"
#include "db/storage/storage_engine.h"

namespace {

TEST(DataLocaleListTest, StartsWithAnsiStandardThenTheSystemLocalesByName) {
  TDefaultStorageEngine engine;
  const TDataLocaleList& list = engine.Locales();
  // At least three entries are needed for the loop below to compare a pair.
  ASSERT_GT(list.size(), 2u);
  EXPECT_EQ(0u, list[0]->LocaleID);
  EXPECT_EQ("ANSI Standard", list[0]->LocaleName);
  EXPECT_EQ("ANSI", list[0]->LocaleAbbreviation);
  // Starts at 2 because entry 0, the ANSI one, stands first regardless of its name.
  for (size_t i = 2; i < list.size(); ++i) {
    SCOPED_TRACE(list[i]->LocaleName);
    EXPECT_LE(CompareLocaleNames(list[i - 1].get(), list[i].get()), 0);
  }
  const TDataLocale* japanese = engine.GetLocale(1041);
  EXPECT_EQ(1041u, japanese->LocaleID);
  EXPECT_EQ("JPN", japanese->LocaleAbbreviation);
  // 0x10407 is sort order 1 above language 0x407, the entry the callback adds after German
  // (Germany).
  const TDataLocale* phoneBook = engine.GetLocale(0x10407);
  EXPECT_EQ("German (German Phone Book)", phoneBook->LocaleName);
  EXPECT_EQ("DEP", phoneBook->LocaleAbbreviation);
}

TEST(DataLocaleListTest, AnUnknownIdGivesTheFirstEntry) {
  TDefaultStorageEngine engine;
  EXPECT_EQ(0u, engine.GetLocale(0x12345)->LocaleID);
}

// "ANSI Standard" is handed out before the rest of the list is made: it must stay the list's first entry.
TEST(DataLocaleListTest, AnsiStandardAskedFirstStaysTheListsFirstEntry) {
  TDefaultStorageEngine engine;
  const TDataLocale* ansi = engine.GetLocale(0);
  EXPECT_EQ("ANSI Standard", ansi->LocaleName);
  // Asking for a nonzero id forces the rest of the list to be made while the pointer from above is
  // still held.
  EXPECT_EQ(1041u, engine.GetLocale(1041)->LocaleID);
  const TDataLocaleList& list = engine.Locales();
  EXPECT_EQ(ansi, list.front().get());
  EXPECT_EQ(1, std::count_if(list.begin(), list.end(), [](const auto& l) { return l->LocaleID == 0; }));
  EXPECT_EQ(ansi, engine.GetLocale(0));
}

// The last two texts yield nothing for different reasons: ABCD is valid hexadecimal but has no
// abbreviated name, while 0411 is shorter than eight characters. The callback must return true
// even then, or the enumeration would stop.
TEST(EnumLocaleCallbackTest, TakesTheIdFromTheLastFourDigitsAndSkipsUnnamedLocales) {
  struct Case {
    const char* text;
    std::vector<LongWord> ids;
  } cases[] = {
      {"00000411", {0x411}},
      {"00000407", {0x407, 0x10407}},
      {"00000409", {0x409}},
      {"0000ABCD", {}},
      {"0411", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDataLocaleList list;
    EXPECT_TRUE(EnumLocaleCallback(c.text, nullptr, list));
    std::vector<LongWord> ids;
    for (const auto& l : list) ids.push_back(l->LocaleID);
    EXPECT_EQ(c.ids, ids);
  }
}

TEST(CharOrderTableTest, LocaleZeroIsTheIdentity) {
  TDataLocale ansi(nullptr, 0, "ANSI Standard", "ANSI");
  const Byte* t = ansi.GetCharOrderTable();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(i, t[i]) << i;
}

TEST(CharOrderTableTest, ANamedLocaleListsEveryCharacterOnceInItsCollatingOrder) {
  TDataLocale english(nullptr, 1033, "English (United States)", "ENU");
  const Byte* t = english.GetCharOrderTable();
  for (int i = 0; i < 31; ++i) EXPECT_EQ(i, t[i]) << i;
  std::set<int> seen(t + 31, t + 256);
  // 225 different byte values whose smallest is 31 can only be 31 to 255, so these two checks
  // prove that no character is missing or repeated.
  EXPECT_EQ(225u, seen.size());
  EXPECT_EQ(31, *seen.begin());
  // Turns the table round: position[c] is the place at which character c is listed.
  int position[256] = {};
  for (int i = 31; i < 256; ++i) position[t[i]] = i;
  // Digits before letters, and the letters alphabetical whatever their case.
  EXPECT_LT(position['9'], position['a']);
  // By code B (66) would come before a (97), so this fails if the table was left in code order.
  EXPECT_LT(position['a'], position['B']);
  EXPECT_LT(position['B'], position['c']);
  EXPECT_LT(position['Y'], position['z']);
}

// The first pair differs after its common start, where a space sorts before y. Equal names with
// the ids 1 and 2 give 0, which shows that the id plays no part.
TEST(CompareLocaleNamesTest, ComparesNamesWithCase) {
  struct Case {
    const char* a;
    const char* b;
    Integer expected;
  } cases[] = {
      {"German (Germany)", "German (German Phone Book)", 1},
      {"Japanese (Japan)", "Japanese (Japan)", 0},
      {"a", "B", -1},
      {"abc", "ABC", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    TDataLocale a(nullptr, 1, c.a, ""), b(nullptr, 2, c.b, "");
    EXPECT_EQ(c.expected, CompareLocaleNames(&a, &b));
    // Swapping the arguments must flip the sign, as a sort relies on.
    EXPECT_EQ(-c.expected, CompareLocaleNames(&b, &a));
  }
}

}  // namespace
