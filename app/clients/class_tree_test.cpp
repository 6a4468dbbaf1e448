/*
 * Runs the tree routines over small trees built from tab-indented lines and compares marks,
 * images, expansion, outline lines and the printed page with expected values. The fixture builds a
 * default tree for each test, and tests that need another shape build over it. The mark array is
 * global and outlives the fixture, so a test that reads marks calls TreeMarkNames first. The
 * printing tests put a PDF printer in place for the length of a scope.
 */
#include "app/clients/class_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/clients/string_lines_test_util.h"
#include "base/pdf_test_tools.h"
#include "controls/tr_view.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"

namespace {

// Builds the tree from lines with one TAB per level.
void Build(TTrView* View, const std::vector<std::string>& Lines) {
  // The parents vector holds the path to the last added node. For "\t主菜" after "\t\tご飯" it is cut
  // to the top node alone, which becomes the parent. Each line needs some text after its tabs and
  // may lie at most one level deeper than the line before.
  View->Items()->Clear();
  std::vector<TTreeNode*> parents;
  for (const std::string& line : Lines) {
    const size_t level = line.find_first_not_of('\t');
    parents.resize(level);
    parents.push_back(View->Items()->AddChild(level == 0 ? nullptr : parents.back(), line.substr(level)));
  }
}

// A class tree as the dish selection reads it: groups on top, food groups and words below.
const std::vector<std::string> kClassTree = {
    "料理", "\t主食", "\t\tご飯", "\t主菜", "\t肉", "\t大皿", "\t中皿", "分類", "\t魚", "\t肉", "\t副菜",
};

class ClassTreeTest : public ::testing::Test {
 protected:
  ClassTreeTest() : Tree(nullptr) { Build(&Tree, kClassTree); }
  // Reads the array directly, so that TreeMarkedText can be checked against a second source. The
  // index is not limited here: the tree must not have more nodes than there are marks.
  std::vector<AnsiString> MarkedTexts() {
    std::vector<AnsiString> out;
    for (Integer i = 0; i < Tree.Items()->Count(); ++i) {
      if (TreeNodeMarks[i] != 0) out.push_back(Tree.Items()->Item(i)->Text());
    }
    return out;
  }
  TTrView Tree;
};

TEST_F(ClassTreeTest, MarkingByNamesMarksEveryLeafOfEveryNamedWord) {
  struct Case {
    const char* Names;
    std::vector<AnsiString> Marked;
  };
  // The expected texts stand in tree order, not in the order of the names, and 肉 comes twice
  // because it is a leaf under both top nodes.
  const std::vector<Case> cases = {
      // Every non-empty name counts, the last one too.
      {"肉,主菜,大皿", {"主菜", "肉", "大皿", "肉"}},
      {"肉,主菜,大皿,", {"主菜", "肉", "大皿", "肉"}},
      {"魚", {"魚"}},
      {" 魚 ", {"魚"}},
      // Full-width commas are read as commas.
      {"魚，副菜", {"魚", "副菜"}},
      {",,中皿,,", {"中皿"}},
      // Only leaves: 主食 has a child.
      {"主食,ご飯", {"ご飯"}},
      {"", {}},
      {"牛乳", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Names);
    // Every mark starts set, so a case passes only if the call clears the old ones itself.
    std::fill(std::begin(TreeNodeMarks), std::end(TreeNodeMarks), Byte(1));
    TreeMarkNames(&Tree, c.Names);
    EXPECT_EQ(c.Marked, MarkedTexts());
    AnsiString expected;
    for (const AnsiString& t : c.Marked) expected += t + ",";
    EXPECT_EQ(expected, TreeMarkedText(&Tree));
  }
  // The tree has 11 nodes; the marks from index 11 on were set to 1 as well and must be gone.
  EXPECT_EQ(0, std::count(std::begin(TreeNodeMarks) + Tree.Items()->Count(), std::end(TreeNodeMarks), 1));
}

TEST_F(ClassTreeTest, MarkedWordsOpenTheirGroupAndGetTheMarkImage) {
  TreeMarkNames(&Tree, "主菜,魚");
  struct Expect {
    const char* Text;
    Integer Image;
    Integer Selected;
  };
  // Top nodes 0 and 1; food groups 4 + their place; other second-level words -1; marked ones 3.
  const std::vector<Expect> expected = {
      {"料理", 0, 1}, {"主食", 4, 4}, {"ご飯", 0, 0}, {"主菜", 3, 3}, {"肉", -1, -1}, {"大皿", -1, -1},
      {"中皿", -1, -1}, {"分類", 0, 1}, {"魚", 3, 3}, {"肉", -1, -1}, {"副菜", 6, 6},
  };
  // Stops the test on a wrong count, because the loop below uses the node index for the expected
  // list too.
  ASSERT_EQ(static_cast<Integer>(expected.size()), Tree.Items()->Count());
  for (Integer i = 0; i < Tree.Items()->Count(); ++i) {
    const TTreeNode* n = Tree.Items()->Item(i);
    SCOPED_TRACE(n->Text());
    EXPECT_EQ(expected[i].Text, n->Text());
    EXPECT_EQ(expected[i].Image, n->ImageIndex());
    EXPECT_EQ(expected[i].Selected, n->SelectedIndex());
  }
  // Nodes 0 and 7 are the top nodes above the marked 主菜 and 魚.
  EXPECT_TRUE(Tree.Items()->Item(0)->Expanded());
  EXPECT_TRUE(Tree.Items()->Item(7)->Expanded());
  // Unmarking takes the mark image away again.
  TreeMarkNames(&Tree, "");
  // 主菜 has place 1 among the food groups, so its own image is 4 + 1 = 5.
  EXPECT_EQ(5, Tree.Items()->Item(3)->ImageIndex());
}

// The tree has 1 + 521 = 522 nodes for 501 marks. Node 0 has children and stays unmarked, so nodes
// 1 to 500 give 500 marks. Node 501 is the first without one and gets -1, as 肉 is no food group.
TEST_F(ClassTreeTest, NodesBeyondTheMarksAreNeverMarked) {
  std::vector<std::string> lines = {"上"};
  for (int i = 0; i < kTreeMarkCount + 20; ++i) lines.push_back("\t肉");
  Build(&Tree, lines);
  TreeMarkNames(&Tree, "肉,");
  EXPECT_EQ(kTreeMarkCount - 1, std::count(std::begin(TreeNodeMarks), std::end(TreeNodeMarks), 1));
  EXPECT_EQ(3, Tree.Items()->Item(kTreeMarkCount - 1)->ImageIndex());
  EXPECT_EQ(-1, Tree.Items()->Item(kTreeMarkCount)->ImageIndex());
  AnsiString expected;
  for (int i = 1; i < kTreeMarkCount; ++i) expected += "肉,";
  EXPECT_EQ(expected, TreeMarkedText(&Tree));
}

TEST_F(ClassTreeTest, OpenAllExpandsEveryNodeAndCloseAllCollapsesThem) {
  Build(&Tree, {"A", "\tB", "\t\tC", "D", "\tE"});
  // Gives one sign for each node with children, in tree order: here A, B and D. The leaves C and E
  // are left out because they have nothing to expand.
  auto expanded = [this] {
    std::string s;
    for (const TTreeNode* n = Tree.Items()->GetFirstNode(); n != nullptr; n = n->GetNext())
      if (n->Count() > 0) s += n->Expanded() ? "+" : "-";
    return s;
  };
  TreeOpenAll(&Tree);
  EXPECT_EQ("+++", expanded());
  TreeCloseAll(&Tree);
  EXPECT_EQ("---", expanded());
}

TEST_F(ClassTreeTest, TheOutlineDrawsBranchesAndBarsUnderAncestorsWithSiblingsAfter) {
  Build(&Tree, {"A", "\tB", "\t\tC", "\tD"});
  TStringList out;
  // An old line that must be gone afterwards, since the outline replaces the contents of the list.
  out.Add("old");
  TreeOutlineLines(&Tree, &out, 2, false);
  // C is on level 2, so its prefix has 2 + 8 = 10 bytes. B has D after it and puts a bar at byte
  // 8; the cut of two bytes then leaves six blanks before the bar.
  const std::vector<AnsiString> golden = {
      "　○┓` A",
      "    ┗○┓` B",
      "      ┃┗━ C",
      "    　┗ D",
  };
  EXPECT_EQ(golden, Lines(out));

  // A wider tree: first-child leaves with siblings, middle leaves, a second top node, numbering.
  Build(&Tree, {"A", "\tB", "\tC", "\t\tD", "\t\tE", "\tF", "G"});
  TreeOutlineLines(&Tree, &out, 0, true);
  // A has G after it, so every line between them carries a bar in the first column. D and E get a
  // second one because F follows their parent C.
  const std::vector<AnsiString> numbered = {
      "○┓` 000 A",
      "┃┗┳ 001 B",
      "┃　○┓` 002 C",
      "┃  ┃┗┳ 003 D",
      "┃  ┃　┗ 004 E",
      "┃　┗ 005 F",
      "┗ 006 G",
  };
  EXPECT_EQ(numbered, Lines(out));

  // An odd indent: the two bytes cut from the line's start never leave half a character.
  Build(&Tree, {"A", "\tB"});
  TreeOutlineLines(&Tree, &out, 1, false);
  // B starts with 1 + 4 = 5 blanks and keeps three. A loses its single blank and the whole wide
  // blank after it, three bytes in all.
  EXPECT_EQ((std::vector<AnsiString>{"○┓` A", "   ┗━ B"}), Lines(out));
}

TEST_F(ClassTreeTest, PrintingTheOutlineWritesTitleDateRuleAndLines) {
  const AnsiString folder = "C:\\ClassTreePrint";
  const AnsiString pdf = folder + "\\outline.pdf";
  Build(&Tree, {"A", "\tB", "\t\tC", "\tD"});
  {
    // The inner block ends the printer's life before the file is read.
    pdf_test_tools::TPdfPrinter printer(pdf);
    PrintTreeOutline(&Tree, "分類一覧", 12, 2);
    EXPECT_FALSE(Printer()->Printing());
  }
  AnsiString words;
  if (!pdf_test_tools::PdfWords(pdf, {"-layout"}, words)) GTEST_SKIP() << "pdftotext is not available";
  std::filesystem::remove_all(HostPath(folder));
  const std::vector<AnsiString> expected = {"分類一覧", DateToStr(Date()), "━━━━━━━━━━━━━━━━━━━━━━━━━━",
                                            "○┓` A", "┗○┓` B", "┃┗━ C", "┗ D"};
  // Each search starts behind the last hit, so the texts must also come in this order on the page.
  size_t at = 0;
  for (const AnsiString& e : expected) {
    SCOPED_TRACE(e);
    const size_t found = words.find(e, at);
    ASSERT_NE(AnsiString::npos, found);
    at = found + e.size();
  }
}

TEST_F(ClassTreeTest, APrinterFailureEndsTheOutlineWithAnInputOutputError) {
  // A file the printer cannot make: the job cannot begin.
  pdf_test_tools::TPdfPrinter printer("C:\\ClassTreePrint\\missing\\folder\\" + AnsiString(300, 'x') + ".pdf");
  Build(&Tree, {"A"});
  EXPECT_THROW(PrintTreeOutline(&Tree, "題", 10, 0), EInOutError);
  // The failed job must not be left open after the exception.
  EXPECT_FALSE(Printer()->Printing());
}

}  // namespace
