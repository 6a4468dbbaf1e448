/*
 * Checks the starter rows built into the program, without a database: how their text is parsed,
 * which tables have rows, and whether the dish rows agree with each other and with the word lists
 * and the dish tree of the source texts. Most checks go through Value, which looks a field up by
 * name in a row and gives text. Set meals are dish rows of their own whose nutrient fields hold
 * the codes of their member dishes. Lower bounds on counts keep the loops from passing on empty
 * data.
 */
#include "app/starter_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "data/shipped_text_test_util.h"

namespace {

// Base 10 is given outright so that leading zeros do not make the code octal: "0081001" gives
// 81001 and counts, "0011001" gives 11001 and does not.
bool IsSetMeal(const AnsiString& code) {
  const long number = std::strtol(code.c_str(), nullptr, 10);
  return number >= 81001 && number <= 89998;
}

// The note and the empty line give no row, and "x" is padded to three values. Field names are
// matched without regard to case, and an unknown field gives an empty text instead of an error.
// The last case also shows that LF alone ends a line.
TEST(StarterRowsTest, ParseSkipsNotesPadsShortRowsAndRefusesLongOnes) {
  const TStarterTable table = ParseStarterTable("# note\r\nA\tB\tC\r\n1\t2\t3\r\nx\r\n\r\n");
  ASSERT_EQ(table.Fields, (std::vector<AnsiString>{"A", "B", "C"}));
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[0], (std::vector<AnsiString>{"1", "2", "3"}));
  EXPECT_EQ(table.Rows[1], (std::vector<AnsiString>{"x", "", ""}));
  EXPECT_EQ(table.Value(0, "b"), "2");
  EXPECT_EQ(table.Value(0, "Missing"), "");
  EXPECT_THROW(ParseStarterTable("A\tB\n1\t2\t3\n"), std::runtime_error);
}

TEST(StarterRowsTest, TablesAreBuiltInAsCp932AndOnlyForTheMasters) {
  // The table name is in capitals here and "Rdata" elsewhere, so the lookup must ignore case.
  const TStarterTable& dishes = StarterRows("RDATA");
  ASSERT_FALSE(dishes.Rows.empty());
  EXPECT_EQ(dishes.Value(0, "Rname"), "ご飯（大盛り）");  // the literal is CP932 here too
  EXPECT_EQ(dishes.Value(0, "Rkana"), "ｺﾞﾊﾝ");  // half-width kana: one byte each, as the kana tabs filter
  EXPECT_EQ(dishes.Value(0, "Rkana").size(), 4u);
  EXPECT_EQ(StarterRows("MasSavData").Rows.size(), 9u);
  EXPECT_FALSE(StarterRows("MasCood").Rows.empty());
  for (const char* clientTable : {"Kdata", "K_Ssav", "K_SsavSub", "K_Karada", "K_Msav", "K_Taijyuu", "K_Byou2"}) {
    SCOPED_TRACE(clientTable);
    EXPECT_TRUE(StarterRows(clientTable).Rows.empty());
    // Fields must be empty too, which tells a table with no starter text from one that has a
    // header line but no rows.
    EXPECT_TRUE(StarterRows(clientTable).Fields.empty());
  }
}

TEST(StarterRowsTest, DishCodesAreSevenDigitsUniqueWithTheThreeRiceSizes) {
  const TStarterTable& dishes = StarterRows("Rdata");
  EXPECT_GE(dishes.Rows.size(), 100u);
  std::set<AnsiString> codes;
  for (size_t i = 0; i < dishes.Rows.size(); ++i) {
    const AnsiString code = dishes.Value(i, "Rcode");
    SCOPED_TRACE(code);
    EXPECT_EQ(code.size(), 7u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), AnsiString::npos);
    // insert reports false in second when the code was there already.
    EXPECT_TRUE(codes.insert(code).second) << "code twice";
    EXPECT_FALSE(dishes.Value(i, "Rname").empty());
    EXPECT_FALSE(dishes.Value(i, "Rkana").empty());
  }
  // The set-meal fill swaps 11003 for 11002 or 11001 by the energy target: large, medium, small rice.
  const struct {
    const char* code;
    const char* servings;
  } rice[] = {{"0011001", "2"}, {"0011002", "1.5"}, {"0011003", "1"}};
  for (const auto& r : rice) {
    SCOPED_TRACE(r.code);
    // Without the flag a missing code would pass, because the loop would simply compare nothing.
    bool found = false;
    for (size_t i = 0; i < dishes.Rows.size(); ++i) {
      if (dishes.Value(i, "Rcode") != r.code) continue;
      found = true;
      EXPECT_EQ(dishes.Value(i, "Shushoku"), r.servings);
    }
    EXPECT_TRUE(found);
  }
}

// The guide's own examples of how many servings a dish counts.
TEST(StarterRowsTest, GuideExamplesCountTheirPublishedServings) {
  const struct {
    const char* name;
    const char* group;
    const char* servings;
  } examples[] = {
      {"ご飯（小盛り）", "Shushoku", "1"},      {"ご飯（中盛り）", "Shushoku", "1.5"},
      {"ご飯（大盛り）", "Shushoku", "2"},      {"かけうどん", "Shushoku", "2"},
      {"野菜炒め", "Fukusai", "2"},             {"焼き魚（さけの塩焼き）", "Shusai", "2"},
      {"ハンバーグ", "Shusai", "3"},            {"牛乳（コップ1杯）", "Milk", "2"},
      {"みかん（1個）", "Fruit", "1"},          {"野菜サラダ", "Fukusai", "1"},
      {"冷奴", "Shusai", "1"},                  {"ヨーグルト（1パック）", "Milk", "1"},
  };
  const TStarterTable& dishes = StarterRows("Rdata");
  for (const auto& e : examples) {
    SCOPED_TRACE(Cp932ToUtf8(e.name));
    // The row count stands for "not found". ASSERT_LT then ends the test before Value is called
    // with a row that does not exist.
    size_t row = dishes.Rows.size();
    for (size_t i = 0; i < dishes.Rows.size(); ++i) {
      if (dishes.Value(i, "Rname") == e.name) row = i;
    }
    ASSERT_LT(row, dishes.Rows.size());
    EXPECT_EQ(dishes.Value(row, e.group), e.servings);
    EXPECT_FALSE(dishes.Value(row, "Kcal").empty());
  }
}

TEST(StarterRowsTest, SetMealsAreMarkedAndEveryMemberIsADish) {
  const TStarterTable& dishes = StarterRows("Rdata");
  std::set<AnsiString> codes;
  // The codes are collected in a pass of their own because a set meal may come before its members
  // in the table.
  for (size_t i = 0; i < dishes.Rows.size(); ++i) codes.insert(dishes.Value(i, "Rcode"));
  int setMeals = 0;
  for (size_t i = 0; i < dishes.Rows.size(); ++i) {
    const AnsiString code = dishes.Value(i, "Rcode");
    SCOPED_TRACE(code);
    const bool marked = dishes.Value(i, "Bunrui").find("定食") != AnsiString::npos;
    // The class text and the code range are two separate marks of a set meal, and they must agree
    // in both directions: a plain dish may not have a code in the range either.
    EXPECT_EQ(marked, IsSetMeal(code)) << "the class and the code range disagree";
    if (!marked) continue;
    ++setMeals;
    int members = 0;
    for (const char* field : {"gr", "Prot", "Fat", "Carbo", "K", "P"}) {
      const AnsiString member = dishes.Value(i, field);
      // An unused member field is left empty; the count below still asks for two members.
      if (member.empty()) continue;
      ++members;
      char padded[16];
      // Members are written as plain numbers while dish codes have seven digits, so "11003" must
      // become "0011003" before the lookup. The precision in "%.7d" adds the zeros.
      std::snprintf(padded, sizeof padded, "%.7d", std::atoi(member.c_str()));
      EXPECT_TRUE(codes.count(padded)) << "member " << member << " is no dish";
      // Set meals do not nest: a member must be a plain dish.
      EXPECT_FALSE(IsSetMeal(padded)) << "member " << member << " is itself a set meal";
    }
    EXPECT_GE(members, 2);
  }
  EXPECT_GE(setMeals, 4);
}

TEST(StarterRowsTest, EveryClassWordIsAWordOfTheWordGroups) {
  const std::set<AnsiString> words = GroupWords();
  ASSERT_FALSE(words.empty());
  const TStarterTable& dishes = StarterRows("Rdata");
  for (size_t i = 0; i < dishes.Rows.size(); ++i) {
    // A dish may name several classes, separated by commas. Each must equal a word of the groups
    // in full, unlike the tree test below, where a part of the text is enough.
    for (const AnsiString& word : SplitCommas(dishes.Value(i, "Bunrui"))) {
      SCOPED_TRACE(Cp932ToUtf8(dishes.Value(i, "Rname")) + " / " + Cp932ToUtf8(word));
      EXPECT_TRUE(words.count(word));
    }
  }
}

// The dish selection finds a dish under a leaf when the leaf's text occurs in the dish's class text.
TEST(StarterRowsTest, EveryLeafOfTheDishTreeFindsADish) {
  const std::vector<AnsiString> lines = Lines(SourceFile("btext\\料理分類.tvt"));
  ASSERT_FALSE(lines.empty());
  // The depth of a line is the number of tabs and spaces before its text, each counting as one.
  auto level = [](const AnsiString& line) { return line.find_first_not_of("\t "); };
  const TStarterTable& dishes = StarterRows("Rdata");
  int leaves = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    // A line is a leaf unless the very next line is deeper. For "A", tab "B", tab "C" the depths
    // are 0, 1, 1, so A has a child while B and C are leaves. The last line and a line before an
    // empty one are leaves as well.
    const bool hasChild = i + 1 < lines.size() && !lines[i + 1].empty() && level(lines[i + 1]) > level(lines[i]);
    if (hasChild) continue;
    ++leaves;
    const AnsiString leaf = lines[i].substr(level(lines[i]));
    SCOPED_TRACE(Cp932ToUtf8(leaf));
    bool found = false;
    for (size_t d = 0; d < dishes.Rows.size() && !found; ++d) {
      found = dishes.Value(d, "Bunrui").find(leaf) != AnsiString::npos;
    }
    EXPECT_TRUE(found);
  }
  EXPECT_GT(leaves, 20);
}

}  // namespace
