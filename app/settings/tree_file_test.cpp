// The ".tvt" files of the classification trees: a file read whole writes back byte for byte, a level jump
// and a missing file are told apart from a whole reading, and node texts lose what would make them other
// nodes when read back.
#include "app/settings/tree_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/settings/settings_test_fixture.h"
#include "controls/tr_view.h"
#include "platform/vcl/forms.h"

namespace {

class TreeFileTest : public SettingsTest {
 protected:
  TreeFileTest() : Form(std::make_unique<TForm>(nullptr)), Tree(new TTrView(Form.get())) {
    Tree->SetParent(Form.get());
  }
  std::unique_ptr<TForm> Form;
  TTrView* Tree;
};

TEST_F(TreeFileTest, AWholeFileReadsIntoItsTreeAndWritesBackByteForByte) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Shape;
  };
  const TCase cases[] = {
      {"one branch down two levels and back to the top", "A\r\n\tB\r\n\t\tC\r\nD\r\n", "A|.B|..C|D"},
      {"siblings under two parents", SettingsTest::kDishTree, "主食|.ご飯|..白飯|.パン|主菜|.肉|.魚"},
      {"a climb of two levels at once", "A\r\n\tB\r\n\t\tC\r\n\t\t\tD\r\n\tE\r\nF\r\n", "A|.B|..C|...D|.E|F"},
      {"texts with inner blanks and a trail byte 0x5C", "ソ ース\r\n\t表　示\r\n", "ソ ース|.表　示"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const AnsiString file = BText("tree.tvt");
    WriteFile(file, c.Bytes);
    const TTreeLoad load = LoadClassTree(Tree, file);
    EXPECT_EQ(tlWhole, load.State);
    EXPECT_TRUE(load.Whole());
    EXPECT_EQ(c.Shape, TreeShape(Tree->Items()));
    SaveClassTree(Tree, BText("copy.tvt"));
    EXPECT_EQ(c.Bytes, ReadFile(BText("copy.tvt")));
  }
}

TEST_F(TreeFileTest, ALevelJumpOrAMissingFileIsNoWholeReading) {
  WriteFile(BText("jump.tvt"), "A\r\n\t\tC\r\n");
  TTreeLoad load = LoadClassTree(Tree, BText("jump.tvt"));
  EXPECT_EQ(tlBroken, load.State);
  EXPECT_FALSE(load.Whole());
  EXPECT_EQ("アイテム \"C\" の階層 (2) が不正です", load.Error);

  load = LoadClassTree(Tree, BText("none.tvt"));
  EXPECT_EQ(tlMissing, load.State);
  EXPECT_FALSE(load.Whole());
  EXPECT_EQ(0, Tree->Items()->Count());

  // Leading blanks read as levels like TABs: one blank under a top node is a child, two are a jump.
  WriteFile(BText("blanks.tvt"), "A\r\n B\r\n  C\r\n");
  EXPECT_EQ(tlWhole, LoadClassTree(Tree, BText("blanks.tvt")).State);
  EXPECT_EQ("A|.B|..C", TreeShape(Tree->Items()));
  WriteFile(BText("blanks.tvt"), "A\r\n  C\r\n");
  EXPECT_EQ(tlBroken, LoadClassTree(Tree, BText("blanks.tvt")).State);
}

TEST_F(TreeFileTest, NodeTextsLoseLeadingBlanksAndLineBreaks) {
  struct TCase {
    const char* Text;
    const char* Stored;
  };
  const TCase cases[] = {
      {" ご飯", "ご飯"},       {"\t \tご飯", "ご飯"},  {"ご 飯 ", "ご 飯 "}, {"ご\r\n飯", "ご飯"},
      {"　全角", "　全角"},   {"  ", ""},            {"a\tb", "a\tb"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(c.Stored, ClassNodeText(c.Text));
  }
}

TEST_F(TreeFileTest, ANodeTextOpeningWithABlankIsStoredWithoutItAndKeepsItsLevel) {
  TTreeNode* a = Tree->Items()->AddChild(nullptr, "A");
  Tree->Items()->AddChild(a, " B");
  Tree->Items()->AddChild(a, "C\r\nD");
  SaveClassTree(Tree, BText("t.tvt"));
  EXPECT_EQ("A\r\n\tB\r\n\tCD\r\n", ReadFile(BText("t.tvt")));
  // The tree shows what was stored.
  EXPECT_EQ("A|.B|.CD", TreeShape(Tree->Items()));
  EXPECT_EQ(tlWhole, LoadClassTree(Tree, BText("t.tvt")).State);
  EXPECT_EQ("A|.B|.CD", TreeShape(Tree->Items()));
}

}  // namespace
