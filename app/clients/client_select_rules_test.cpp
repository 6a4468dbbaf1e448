/*
 * Checks the selection rules through inputs and expected results, with no window. The tab test
 * passes filters to MatchesInputFilter as BuildSelectList does, and the list test reuses one
 * display list, so it also shows that a call replaces the old lines. The choice test hands
 * ClientChoiceResult a lambda that records whether it was called.
 */
#include "app/clients/client_select_rules.h"

#include <gtest/gtest.h>

#include "app/clients/string_lines_test_util.h"
#include "base/input_fields.h"

namespace {

// Sets just the two fields BuildSelectList reads.
TKokyakuKoz Block(const AnsiString& yomi, const AnsiString& name) {
  TKokyakuKoz b;
  b.Kojin.Yomi = yomi;
  b.Kojin.Name = name;
  return b;
}

// The first character decides, so "1A" fails on the letter tab. ｲ belongs to two rows, which is
// why ｲﾄｳ passes on tab 8 as well. Tab 13 lies past the last tab and gets the empty filter, which
// passes nothing.
TEST(SelectTabFilterTest, EachTabAcceptsItsCharacters) {
  struct Case {
    Integer tab;
    const char* reading;
    bool passes;
  } cases[] = {
      {0, "ﾜﾀﾅﾍﾞ", true},  {0, "ABC", true},      {1, "ｱｵｷ", true},   {1, "ｵｶﾀﾞ", true},
      {1, "ｶﾄｳ", false},   {2, "ｺﾊﾞﾔｼ", true},    {8, "ﾔﾏﾀﾞ", true},   {8, "ｲﾄｳ", true},
      {8, "ﾖｼﾀﾞ", true},   {8, "ﾗｲ", false},      {8, "ﾘｭｳ", false},   {9, "ﾘｭｳ", true},
      {10, "ﾜﾀﾅﾍﾞ", true}, {10, "ｦﾉ", true},     {10, "ｴﾝﾄﾞｳ", true}, {10, "ﾝｶﾞ", false},
      {10, "ﾞ", false},    {10, "\x88\x9f", false}, {11, "123", true},   {11, "-5", true},
      {11, "ｱ", false},    {12, "smith", true},   {12, "1A", false},   {13, "ｱ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.passes, MatchesInputFilter(SelectTabFilter(c.tab), c.reading))
        << "tab " << c.tab << " reading " << c.reading;
  }
}

// The panel needs more than 6 clients, so 6 and 7 stand on both sides of the limit; tabs 0, 11 and
// 12 have no kana row.
TEST(SelectTabFilterTest, KanaPanelAndItsButtons) {
  EXPECT_FALSE(KanaPanelShown(6, 1));
  EXPECT_TRUE(KanaPanelShown(7, 1));
  EXPECT_TRUE(KanaPanelShown(7, 10));
  EXPECT_FALSE(KanaPanelShown(7, 0));
  EXPECT_FALSE(KanaPanelShown(7, 11));
  EXPECT_FALSE(KanaPanelShown(7, 12));
  AnsiString yaRow, waRow;
  for (Integer b = 0; b < 5; ++b) {
    yaRow += KanaButtonCaption(8, b);
    waRow += KanaButtonCaption(10, b);
  }
  EXPECT_EQ("ﾔｲﾕｴﾖ", yaRow);
  EXPECT_EQ("ﾜｲｳｴｦ", waRow);
  EXPECT_EQ("", KanaButtonCaption(0, 0));
  EXPECT_EQ("", KanaButtonCaption(1, 5));
  // The ｲ of the や row passes what the ｲ of the あ row passes.
  EXPECT_EQ(KanaButtonCaption(1, 1), KanaButtonCaption(8, 1));
}

TEST(BuildSelectListTest, FiltersAndSortsByReadingNameThenPositionText) {
  std::vector<TKokyakuKoz> blocks;
  // Dummies that tab 1 rejects stay at positions 5 to 8, so that positions 9 and 10 exist.
  for (int i = 0; i < 11; ++i) blocks.push_back(Block("ﾀﾞﾐｰ", "控"));
  blocks[0] = Block("ｲﾄｳ", "伊藤二");
  blocks[1] = Block("ｱｵｷ", "青木");
  blocks[2] = Block("ｲﾄｳ", "伊藤一");
  blocks[3] = Block("", "無読");
  blocks[4] = Block("  ｵｶﾞﾜ", "小川");
  // Blocks 1, 9 and 10 share reading and name, so the position decides, and as text 10 comes
  // before 9.
  blocks[9] = Block("ｱｵｷ", "青木");
  blocks[10] = Block("ｱｵｷ", "青木");
  TStringList display;
  BuildSelectList(blocks, 11, SelectTabFilter(1), &display);
  // The reading passes trimmed but is listed as it stands, so its blanks sort it first.
  EXPECT_EQ((std::vector<AnsiString>{"  ｵｶﾞﾜ,小川,4", "ｱｵｷ,青木,1", "ｱｵｷ,青木,10", "ｱｵｷ,青木,9", "ｲﾄｳ,伊藤一,2", "ｲﾄｳ,伊藤二,0"}),
            Lines(display));
  // The block with the empty reading counts here, though tab 1 dropped it.
  BuildSelectList(blocks, 11, "全", &display);
  EXPECT_EQ(11, display.Count());
  // A count below the blocks' leaves the rest unread; an empty filter lets nothing pass.
  BuildSelectList(blocks, 2, "全", &display);
  EXPECT_EQ(2, display.Count());
  BuildSelectList(blocks, 11, "", &display);
  EXPECT_EQ(0, display.Count());
}

// The name lies between the first and the last comma, so "青木,太郎" survives its own comma; a missing
// or non-numeric position gives -1.
TEST(SelectLineTest, NameAndPositionOfALine) {
  struct Case {
    const char* line;
    const char* name;
    Integer position;
  } cases[] = {
      {"ｱｵｷ,青木,12", "青木", 12}, {"ｱｵｷ,青木,太郎,3", "青木,太郎", 3}, {",,0", "", 0},
      {"ｱｵｷ,青木", "青木", -1},    {"ｱｵｷ", "", -1},                      {"ｱ,名,x", "名", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, SelectLineName(c.line)) << c.line;
    EXPECT_EQ(c.position, SelectLinePosition(c.line)) << c.line;
  }
}

// An empty list still gets 15 rows, and 102 names fill exactly 17 rows of 6.
TEST(NameGridTest, RowsGrowBeyondNinetyNames) {
  EXPECT_EQ(15, NameGridRowCount(0));
  EXPECT_EQ(15, NameGridRowCount(90));
  EXPECT_EQ(16, NameGridRowCount(91));
  EXPECT_EQ(17, NameGridRowCount(102));
  EXPECT_EQ(7, NameCellIndex(1, 1));
  EXPECT_EQ("95 / 120 名", SelectCountText(95, 120));
}

TEST(ClientChoiceTest, ResultOfEachChoice) {
  struct Case {
    Integer chosen;
    bool flag;
    const char* picked;
    Integer result;
    const char* code;
  } cases[] = {
      {0, false, "", 1, "old"},       {1, false, "K001", 2, "K001"}, {1, false, "", 4, "old"},
      {1, true, "", 9, "old"},        {2, true, "", 9, "old"},       {2, false, "", 4, "old"},
      {3, true, "", 4, "old"},        {-1, true, "", 0, "old"},
  };
  for (const Case& c : cases) {
    // Starts as "old" to show that a result without a picked code leaves it alone; asked shows
    // that select runs for choice 1 and for no other case.
    AnsiString code = "old";
    bool asked = false;
    const Integer result = ClientChoiceResult(c.chosen, c.flag,
                                              [&] {
                                                asked = true;
                                                return AnsiString(c.picked);
                                              },
                                              code);
    EXPECT_EQ(c.result, result) << c.chosen << " " << c.flag;
    EXPECT_EQ(c.code, code) << c.chosen << " " << c.flag;
    EXPECT_EQ(c.chosen == 1, asked) << c.chosen;
  }
  EXPECT_EQ("新規利用者,登録済み利用者,メニュ－へ戻る", ClientChoiceItems(false));
  EXPECT_EQ("新規利用者,登録済み利用者,継続,メニュ－へ戻る", ClientChoiceItems(true));
}

}  // namespace
