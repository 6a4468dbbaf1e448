/*
 * Tests the outline text and the printed result of the tree printing. The fixture sets up a
 * printer that writes a PDF and an empty tree for each test; one test compares the outline lines
 * exactly, the other prints and reads the words back from the PDF page by page.
 */
#include "services/tree_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/date_texts.h"
#include "base/pdf_test_tools.h"
#include "base/print_job.h"
#include "base/print_layout.h"
#include "controls/tr_view.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/printers.h"

namespace {

constexpr const char* kTreePrintFolder = "C:\\TreePrint";

class TreePrintTest : public testing::Test {
 protected:
  void SetUp() override {
    printer = std::make_unique<pdf_test_tools::TPdfPrinter>(Pdf());
    tree = std::make_unique<TTrView>(nullptr);
  }
  void TearDown() override {
    tree.reset();
    printer.reset();
    // The date is global state, so a day fixed by one test must not carry over to the next.
    SetTodayDate(0);
  }
  static AnsiString Pdf() { return AnsiString(kTreePrintFolder) + "\\tree.pdf"; }
  std::vector<AnsiString> Lines(bool numbered) const {
    TStringList lines;
    // The 4 has no effect, as TreeOutlineLines ignores that argument.
    TreeOutlineLines(tree.get(), &lines, 4, numbered);
    std::vector<AnsiString> out;
    for (Integer i = 0; i < lines.Count(); ++i) out.push_back(lines.Strings(i));
    return out;
  }

  std::unique_ptr<pdf_test_tools::TPdfPrinter> printer;
  std::unique_ptr<TTrView> tree;
};

// The tree covers each kind of mark: nodes with and without a later sibling, with and without
// children, on three levels. 玄米 has two ancestors and so two blanks, of which the first is cut.
TEST_F(TreePrintTest, EachNodeGetsTheMarksOfItsPlaceWithoutTheTopLevelMark) {
  TTreeNodes* nodes = tree->Items();
  TTreeNode* a = nodes->Add(nullptr, "主食");
  TTreeNode* a1 = nodes->AddChild(a, "ご飯");
  nodes->AddChild(a1, "玄米");
  nodes->AddChild(a, "パン");
  TTreeNode* b = nodes->Add(nullptr, "副菜");
  TTreeNode* b1 = nodes->AddChild(b, "サラダ");
  nodes->AddChild(b1, "");
  a->Collapse(true);  // collapsed nodes are listed all the same

  EXPECT_EQ(Lines(false), (std::vector<AnsiString>{"┳ 主食", "┣┳ ご飯", "　┗━ 玄米", "┗━ パン", "┓ 副菜",
                                                   "┗┓ サラダ", "　┗━ "}));
  // The numbers are absolute indexes, counted from 0 through all levels. The node with empty text
  // keeps the blank after its number.
  EXPECT_EQ(Lines(true), (std::vector<AnsiString>{"┳ 000 主食", "┣┳ 001 ご飯", "　┗━ 002 玄米", "┗━ 003 パン",
                                                  "┓ 004 副菜", "┗┓ 005 サラダ", "　┗━ 006 "}));
  tree->Items()->Clear();
  EXPECT_TRUE(Lines(false).empty());
}

// 161 is one more than the two columns of 80 rows that fit on a page, the smallest count that
// needs a second page.
TEST_F(TreePrintTest, AnOutlineOf161LinesTakesTwoPagesWithTheLastLineAloneOnTheSecond) {
  SetTodayDate(EncodeDate(2024, 3, 5));
  TTreeNodes* nodes = tree->Items();
  Integer n = 0;
  while (n < 161) {
    TTreeNode* parent = nodes->Add(nullptr, Format("項目%.3d", {++n}));
    // A parent and its 22 children make 23 nodes, and seven such groups make exactly 161. Nodes
    // are created in tree order, so 項目081 is also the 81st printed line.
    for (Integer i = 0; i < 22 && n < 161; ++i) nodes->AddChild(parent, Format("項目%.3d", {++n}));
  }
  ASSERT_EQ(nodes->Count(), 161);
  PrnTreeView("献立の木", tree.get(), 9, 4);
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_EQ(PrnLayout.Rows, 80);
  EXPECT_EQ(PrnPageNo, 2);

  AnsiString first, second;
  // Reading the PDF needs an outside tool. Without it the test is skipped here, after the checks
  // on the job, the rows and the page number have already run.
  if (!pdf_test_tools::PdfWords(Pdf(), {"-layout", "-f", "1", "-l", "1"}, first)) {
    GTEST_SKIP() << "poppler-utils is not installed";
  }
  ASSERT_TRUE(pdf_test_tools::PdfWords(Pdf(), {"-layout", "-f", "2", "-l", "2"}, second));
  AnsiString third;
  // Holds both when reading a third page fails and when it succeeds but returns no text.
  EXPECT_FALSE(pdf_test_tools::PdfWords(Pdf(), {"-f", "3", "-l", "3"}, third) && !third.empty());
  // The items are those at the column edges: 001 and 080 on the left, 081 and 160 on the right.
  for (const char* word : {"Pno:   1", "献立の木", "2024/03/05", "━━━━", "項目001", "項目080", "項目081", "項目160"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(first.find(word), AnsiString::npos) << Cp932ToUtf8(first);
  }
  EXPECT_EQ(first.find("項目161"), AnsiString::npos);
  EXPECT_NE(second.find("Pno:   2"), AnsiString::npos) << Cp932ToUtf8(second);
  EXPECT_NE(second.find("項目161"), AnsiString::npos);
  EXPECT_EQ(second.find("項目160"), AnsiString::npos);
  // Line 81 heads the second column, level with line 1.
  const auto lineOf = [&first](const char* word) {
    const size_t at = first.find(word);
    return std::count(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  };
  EXPECT_EQ(lineOf("項目081"), lineOf("項目001"));
}

}  // namespace
