/*
 * Exercises the loader, the header reader and the title lookup on small files that the tests write
 * themselves, then compares the resulting tree in outline form. File shapes and lookups stand in
 * tables, so a new case is one more row. The loads go through global state (LastDfnEnviron,
 * DfnEnvironStore and KankyouData), which the fixture resets or the test that changes it puts
 * back. The last test stands apart: it splits clipboard text into lines and needs no files.
 */
#include "services/dfn_file.h"
#include "services/kankyou_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "services/dfn_test_files.h"
#include "services/tree_ed_v.h"
#include "platform/rtl/exceptions.h"

namespace {

class DfnFileTest : public DfnFilesTest {
 protected:
  void SetUp() override {
    DfnFilesTest::SetUp();
    // LoadDfnTree requires this flag, because the body lines hang on the nodes as string lists.
    Tree.SetfListHaveFlg(true);
    // The record is global, so values read by an earlier test in the same process would otherwise
    // still be there.
    LastDfnEnviron = TDfnEnviron();
  }
  // As a member of the derived class the tree is destroyed before the base fixture's kept program
  // state.
  TTrView Tree{nullptr};
};

TEST_F(DfnFileTest, TheLoaderBuildsTheSectionTreeOfEachFileShape) {
  struct TCase {
    const char* name;
    std::vector<AnsiString> lines;
    std::vector<AnsiString> outline;
  };
  std::vector<AnsiString> farHeader = {"<Environ>"};
  for (int i = 0; i < 21; ++i) farHeader.push_back("TreeSize=x");
  farHeader.insert(farHeader.end(), {"</Environ>", "<chapter>A", "a"});
  const AnsiString sixty(60, 'x');
  // "TreeSize=x" is no whole number and would raise if it were read. The rows that hold it thus
  // also prove that their header values are left alone.
  const std::vector<TCase> cases = {
      {"no header: text before the first chapter is dropped",
       {"前書き", "<chapter>A", "a1", "  a2 ", "<chapter>B", "b"}, {"A:a1|  a2 ", "B:b"}},
      {"a header closed beyond line 20 is body text standing before any chapter", farHeader, {"A:a"}},
      {"a short file whose header never closes loads from line 0",
       {"<Environ>", "TreeSize=x", "<chapter>A", "a"}, {"A:a"}},
      {"a header closed on line 2 is skipped unread", {"<Environ>", "TreeSize=x", "</Environ>", "<chapter>A"}, {"A:"}},
      {"a 60-byte title keeps its first 50 bytes", {"<chapter>" + sixty}, {AnsiString(50, 'x') + ":"}},
      {"a group opener before a text line consumes it and nests nothing",
       {"<chapter>A", "<group>", "消える行", "<chapter>B", "b"}, {"A:", "B:b"}},
      {"a group opener on the last line ends the load", {"<chapter>A", "a", "<group>"}, {"A:a"}},
      {"a group closer at the top level drops text until the next chapter",
       {"<chapter>A", "</group>", "dropped", "<chapter>B", "b"}, {"A:", "B:b"}},
      {"groups nest and each closer returns one level",
       {"<chapter>A", "<group>", "<chapter>A1", "x", "<chapter>A2", "<group>", "<chapter>A2a", "</group>",
        "<chapter>A3", "</group>", "<chapter>B"},
       {"A:", "\tA1:x", "\tA2:", "\t\tA2a:", "\tA3:", "B:"}},
      {"a group opener before any chapter puts its chapter at the top",
       {"<group>", "<chapter>A", "<chapter>B"}, {"A:", "B:"}},
      {"content markers are skipped, but not with a blank beside them",
       {"<chapter>A", "<content>", "x", " <content>", "<content> ", "</content>", "y"},
       {"A:x| <content>|<content> |y"}},
      {"tags match whole lines only", {"<chapter>A", "<Group>", "<group> ", "</group >"},
       {"A:<Group>|<group> |</group >"}},
      {"RTF bodies stay as their lines", {"<chapter>R", "{\\rtf1 ", "\\'8e\\'e5}"}, {"R:{\\rtf1 |\\'8e\\'e5}"}},
  };
  // One tree serves every row, so each load also has to clear away the sections of the row before.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadDfnTree(WriteDfn("Case.Dfn", c.lines), &Tree);
    EXPECT_EQ(Outline(Tree), c.outline);
    ASSERT_NE(Tree.Selected(), nullptr);
    EXPECT_EQ(Tree.Selected(), Tree.Items()->GetFirstNode());
  }
}

TEST_F(DfnFileTest, ALongTitleIsCutBeforeADoubleByteCharacterThatWouldStraddleTheLimit) {
  // 1 + 30 x 2 bytes: a plain cut at 50 bytes would leave the first byte of the 25th character alone, so
  // here the title stops one byte short of the limit instead.
  AnsiString title = "a";
  for (int i = 0; i < 30; ++i) title += "食";
  LoadDfnTree(WriteDfn("Long.Dfn", {"<chapter>" + title}), &Tree);
  // One byte and 24 characters of two bytes make 49 bytes; a 25th character would need bytes 50
  // and 51.
  AnsiString expected = "a";
  for (int i = 0; i < 24; ++i) expected += "食";
  EXPECT_EQ(Tree.Items()->Item(0)->Text(), expected);
}

TEST_F(DfnFileTest, AHeaderOfThreeLinesOrMoreGivesItsWholeNumbersToTheEnvironment) {
  std::vector<TDfnEnviron> stored;
  // The lambda refers to the local vector, so the default store has to be back in place before
  // this test returns.
  DfnEnvironStore = [&](const TDfnEnviron& e) { stored.push_back(e); };
  LoadDfnTree(WriteDfn("Env.Dfn", {"<Environ>", "TreeFont=ＭＳ ゴシック", "TreeSize= 12", "ZoomSize=$1A",
                                   "MWakuColor=-5", "RichFont=x", "MFontColor=赤", "</Environ>", "<chapter>A"}),
              &Tree);
  DfnEnvironStore = StoreDfnEnvironInKankyouData;
  // One header must lead to exactly one call, with the values together in it.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].TreeSize, 12);
  EXPECT_EQ(stored[0].ZoomSize, 26);
  EXPECT_EQ(stored[0].MWakuColor, -5);
  EXPECT_TRUE(stored[0].TreeSizeRead && stored[0].ZoomSizeRead && stored[0].MWakuColorRead);
  EXPECT_EQ(Outline(Tree), std::vector<AnsiString>{"A:"});
}

TEST_F(DfnFileTest, AHeaderReachesTheEnvironmentRecordAndKeepsTheValuesItDoesNotHold) {
  // The record is shared by the program, so a copy is kept and written back at the end.
  const TKankyouData saved = KankyouData;
  KankyouData.TreeSize = 9;
  KankyouData.ZoomSize = 7;
  KankyouData.MWakuColor = 5;
  LoadDfnTree(WriteDfn("Rec.Dfn", {"<Environ>", "x", "ZoomSize=14", "MWakuColor=$FF", "</Environ>", "<chapter>A"}),
              &Tree);
  EXPECT_EQ(KankyouData.TreeSize, 9);
  EXPECT_EQ(KankyouData.ZoomSize, 14);
  EXPECT_EQ(KankyouData.MWakuColor, 255);
  KankyouData = saved;
}

TEST_F(DfnFileTest, ABadHeaderNumberOrAMissingFileRaisesAndLeavesTheTreeEmpty) {
  LoadDfnTree(WriteDfn("Good.Dfn", {"<chapter>A", "<chapter>B"}), &Tree);
  ASSERT_EQ(Tree.Items()->Count(), 2);
  // The count covers the whole process, so the test compares differences: the two lists of the
  // good tree must be gone after the failed load, and no new one may be left.
  const Integer lists = TNodeStrings::LiveCount();
  EXPECT_THROW(LoadDfnTree(WriteDfn("Bad.Dfn", {"<Environ>", "a", "b", "ZoomSize=1x", "</Environ>", "<chapter>A"}),
                           &Tree),
               EConvertError);
  EXPECT_EQ(Tree.Items()->Count(), 0);
  EXPECT_EQ(TNodeStrings::LiveCount(), lists - 2);
  // Filled again, so that the missing file also has a tree to empty.
  LoadDfnTree(BTextFolder + "\\Good.Dfn", &Tree);
  EXPECT_THROW(LoadDfnTree(BTextFolder + "\\Missing.Dfn", &Tree), EFOpenError);
  EXPECT_EQ(Tree.Items()->Count(), 0);
}

TEST_F(DfnFileTest, ALookupPrefersAnEqualTitleThenTheFirstThatContainsTheName) {
  // Indexes run through nested nodes too: "Ac_10" is 3, its child "Ac_1" is 4 and "表示" is 5.
  LoadDfnTree(WriteDfn("Find.Dfn", {"<chapter>主食の量", "<chapter>主食", "<chapter>主菜と副菜", "<chapter>Ac_10",
                                    "<group>", "<chapter>Ac_1", "</group>", "<chapter>表示"}),
              &Tree);
  struct TCase {
    const char* name;
    Integer index;
  };
  // "主食" is contained in title 0 but equals title 1, so 1 wins; likewise "Ac_1" passes over
  // "Ac_10". "Ac_" equals none, so the first title containing it is taken.
  const std::vector<TCase> cases = {
      {"主食", 1},  {"量", 0},    {"主菜", 2}, {"副菜", 2}, {"Ac_1", 4}, {"Ac_", 3},
      {"", -1},     {"乳製品", -1},
      {"\\", -1},  // the trail byte of 表 is no backslash
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindDfnSection(c.name, Tree.Items()), c.index);
  }
}

TEST(ClipboardLinesTest, CellsJoinAndEveryLineIsKept) {
  struct TCase {
    AnsiString text;
    std::vector<AnsiString> lines;
  };
  // The tab between two cells disappears ("主食", tab, "5" becomes "主食5"). A closing line end adds
  // no empty line, but two line ends alone give two empty lines.
  const std::vector<TCase> cases = {
      {"主食\t5\r\n副菜\t6\r\n", {"主食5", "副菜6"}},
      {"a\r\nb", {"a", "b"}},  // a last line without a line feed is kept, not lost
      {"p\nq\n", {"p", "q"}},
      {"\r\n\r\n", {"", ""}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    Clipbord2List(c.text, &list);
    std::vector<AnsiString> got;
    for (Integer i = 0; i < list.Count(); ++i) got.push_back(list[i]);
    EXPECT_EQ(got, c.lines);
  }
}

}  // namespace
