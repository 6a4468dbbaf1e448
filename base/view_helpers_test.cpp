/*
 * Runs the view helpers against live controls and reads the outcome back from the controls' state
 * or from painted pixels. The fixture shows a form with a small string grid before each test; the
 * grid tests use that one, while the list view and tree view tests hang a control of their own on
 * the same form. The image test works on an image list and a picture alone.
 */
#include "base/view_helpers.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/tree_view.h"

namespace {

// googletest builds a new fixture for each test, so a selection or grid option changed in one does
// not reach the next. The form owns the grid and frees it, which is why Grid is a plain pointer.
class ViewHelpersTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetBounds(0, 0, 600, 500);
    Grid = new TStringGrid(&Form);
    Grid->SetParent(&Form);
    Grid->SetBounds(10, 10, 400, 200);
    Grid->SetColCount(3);
    Grid->SetRowCount(3);  // one fixed row and column, cells (1..2, 1..2)
    Form.Show();
  }
  TForm Form{nullptr};
  TStringGrid* Grid = nullptr;
};

TEST_F(ViewHelpersTest, EnterMovesAcrossOrDownAndAnswersTheMoveCode) {
  // The code alone does not tell whether the cell moved: 0 answers both a step across and an
  // ignored key, and 2 both a step up and a stay on the last cell. Each case therefore states the
  // cell as well. Stepping across from (2, 1) lands on (1, 2), because column 0 is fixed.
  const struct {
    const char* Name;
    Word Key;
    Integer Mode;
    TPoint From, To;
    Integer Code;
  } cases[] = {
      {"across to the next column", VK_RETURN, 1, Point(1, 1), Point(2, 1), 0},
      {"across to the next row", VK_RETURN, 1, Point(2, 1), Point(1, 2), 0},
      {"across on the last cell", VK_RETURN, 1, Point(2, 2), Point(2, 2), 2},
      {"down to the next row", VK_RETURN, 0, Point(2, 1), Point(2, 2), 2},
      {"down on the last row", VK_RETURN, 3, Point(1, 2), Point(1, 2), 4},
      {"up one row", VK_UP, 1, Point(2, 2), Point(2, 1), 2},
      {"up on the first row", VK_UP, 1, Point(2, 1), Point(2, 1), 0},
      {"another key", VK_RIGHT, 1, Point(1, 1), Point(1, 1), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Left equals right and top equals bottom, so one cell is selected and each case starts from
    // its own place, whatever the case before did.
    Grid->SetSelection(TGridRect{c.From.X, c.From.Y, c.From.X, c.From.Y});
    Word key = c.Key;
    EXPECT_EQ(GridEnterKeyMove(Grid, key, 0, c.Mode), c.Code);
    EXPECT_EQ(key, c.Key);  // left for the grid
    EXPECT_EQ(Point(Grid->Col(), Grid->Row()), c.To);
  }
}

TEST_F(ViewHelpersTest, TheModesSwitchEditingAndRowSelectionAndSayHowToSwitchBack) {
  AnsiString hint;
  // Starts from a block of four cells, so that the shrinking to the one current cell in editing
  // mode can be seen.
  Grid->SetSelection(TGridRect{1, 1, 2, 2});
  GridSelectMode(Grid, true, hint);
  EXPECT_TRUE(Grid->Options() & goEditing);
  EXPECT_FALSE(Grid->Options() & (goRangeSelect | goRowSelect));
  EXPECT_EQ(Grid->Selection(), (TGridRect{Grid->Col(), Grid->Row(), Grid->Col(), Grid->Row()}));
  // The hint names the mode that a double click leads to, not the one just set.
  EXPECT_EQ(hint, "ダブルｸﾘｯｸで行選択ﾓｰﾄﾞに変わります");
  GridSelectMode(Grid, false, hint);
  EXPECT_FALSE(Grid->Options() & goEditing);
  // Checked one by one: a joint mask would pass with only one of the two options set.
  EXPECT_TRUE(Grid->Options() & goRangeSelect);
  EXPECT_TRUE(Grid->Options() & goRowSelect);
  EXPECT_EQ(hint, "ダブルｸﾘｯｸで編集ﾓｰﾄﾞに変わります");
}

TEST_F(ViewHelpersTest, TheCursorLinesRunUnderARowAndBesideAColumnAcrossTheGrid) {
  // The lines are drawn from the event of the bottom right cell, so that cells painted before it
  // cannot cover them.
  Grid->OnDrawCell = [this](TObject*, Integer col, Integer row, const TRect&, TGridDrawState) {
    if (col == 2 && row == 2) {
      DrawGridCursorLine(Grid, 1, 1, 1);
      DrawGridCursorLine(Grid, 2, 1, 1);
    }
  };
  std::unique_ptr<TBitmap> picture(GrabControl(Grid));
  // The grab holds the grid's border too; the lines lie in client coordinates.
  const Integer border = (picture->Width() - Grid->ClientWidth()) / 2;
  auto red = [&](Integer x, Integer y) { return picture->Canvas()->Pixels(x + border, y + border) == clRed; };
  const TRect cell = Grid->CellRect(1, 1);
  const TRect first = Grid->CellRect(0, 0);
  const TRect last = Grid->CellRect(2, 2);
  // The pen is 2 px wide; the row's own grid line, painted after the cells, covers one of them.
  EXPECT_TRUE(red(first.Left + 2, cell.Bottom - 1));
  // The far ends, together with the points in the fixed row and column, show that the lines span
  // the whole grid and not just cell (1, 1).
  EXPECT_TRUE(red(last.Right - 2, cell.Bottom - 1));
  EXPECT_TRUE(red(cell.Right - 1, first.Top + 2));
  EXPECT_TRUE(red(cell.Right - 1, last.Bottom - 2));
  // Points in the same row and column but off the lines, which a filled area would turn red.
  EXPECT_FALSE(red(first.Left + 2, cell.Top + 5));
  EXPECT_FALSE(red(cell.Left + 5, last.Bottom - 2));
}

TEST_F(ViewHelpersTest, AListViewItemIsSelectedScrolledToTheTopAndFocused) {
  auto* list = new TListView(&Form);
  list->SetParent(&Form);
  list->SetViewStyle(vsReport);
  list->Columns()->Add()->SetWidth(100);
  list->SetBounds(10, 220, 200, 120);
  // Far more rows than 120 pixels can show, so item 20 has enough rows below it to reach the top.
  for (int i = 0; i < 40; ++i) list->Items()->Add()->SetCaption("item");
  SelectListViewItem(list, 20);
  EXPECT_EQ(list->ItemIndex(), 20);
  EXPECT_EQ(list->TopItem(), list->Items()->Item(20));
  EXPECT_EQ(list->ItemFocused(), list->Items()->Item(20));
  EXPECT_EQ(Form.ActiveControl(), list);
  // The valid indexes are 0 to 39, so 40 and -1 lie just outside on either side; both must leave
  // item 20 selected.
  ListViewSelectScroll(list, 40);
  ListViewSelectScroll(list, -1);
  EXPECT_EQ(list->ItemIndex(), 20);
  ListViewSelectScroll(list, 3);
  EXPECT_EQ(list->TopItem(), list->Items()->Item(3));
}

TEST_F(ViewHelpersTest, ATreeBranchGivesItsTextsDepthFirstLeavingOutEmptyLeaves) {
  auto* tree = new TTreeView(&Form);
  tree->SetParent(&Form);
  TTreeNode* root = tree->Items()->Add(nullptr, "主食");
  TTreeNode* rice = tree->Items()->AddChild(root, "ご飯");
  tree->Items()->AddChild(rice, "白飯");
  tree->Items()->AddChild(root, "");
  // Empty like the leaf before it, but with a child: its empty text is kept, which gives the two
  // commas in a row after 白飯.
  TTreeNode* unnamed = tree->Items()->AddChild(root, "");
  tree->Items()->AddChild(unnamed, "麺");
  tree->Items()->AddChild(root, "パン");
  AnsiString text;
  TreeNodeTexts(root, text);
  EXPECT_EQ(text, "主食,ご飯,白飯,,麺,パン");
  // Text already there is kept and the branch joined to it with a comma; starting at rice leaves
  // out its parent and siblings.
  AnsiString more = "前";
  TreeNodeTexts(rice, more);
  EXPECT_EQ(more, "前,ご飯,白飯");
}

TEST_F(ViewHelpersTest, AnImageOfTheListBecomesThePicture) {
  TImageList images(nullptr);
  images.SetWidth(8);
  images.SetHeight(8);
  TBitmap red;
  red.SetSize(8, 8);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(Rect(0, 0, 8, 8));
  images.Add(&red, nullptr);
  TPicture picture;
  ImageListToPicture(&images, 0, &picture);
  // An assertion that ends the test, since the pixel check below needs the picture to hold a
  // bitmap.
  ASSERT_EQ(picture.Width(), 8);
  EXPECT_EQ(picture.Bitmap()->Canvas()->Pixels(4, 4), clRed);
  ImageListToPicture(&images, 5, &picture);
  EXPECT_EQ(picture.Width(), 8);  // no such image: unchanged
}

}  // namespace
