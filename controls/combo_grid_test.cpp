/*
 * Drives a combo grid on a shown form with simulated mouse presses and keys, then checks cell
 * texts, reported clicks and drawn pixels. The fixture sets up one column of each special kind and
 * records what OnGridBtnClick reports, and the tests change single columns from there. Drawing is
 * checked on a grabbed bitmap, by counting colours or comparing two cells. The last two tests
 * cover the stored lists and the mask check, which needs no grid at all.
 */
#include "controls/combo_grid.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/exceptions.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

// A 4 x 4 combo grid of 80 x 24 cells: column 1 a check box (× turns to ○, ○ back to ×), column 2 a
// button showing its cells' texts, column 3 a drop-down list.
class ComboGridTest : public testing::Test {
 protected:
  // The column count is set before the kinds are asked for by column. The form is shown before the
  // grid takes the focus.
  ComboGridTest() {
    Form.SetBounds(0, 0, 500, 300);
    Grid->SetParent(&Form);
    Grid->SetBounds(0, 0, 400, 150);
    Grid->SetBorderStyle(bsNone);
    Grid->SetColCount(4);
    Grid->SetRowCount(4);
    Grid->SetDefaultColWidth(80);
    Grid->SetDefaultRowHeight(24);
    Grid->SetOptions(Grid->Options() | goEditing);
    TCellKind* check = Grid->CellKindOf(1);
    check->Kind = kCellCheck;
    check->AddItem("×", 0);
    check->AddItem("○", 1);
    TCellKind* button = Grid->CellKindOf(2);
    button->Kind = kCellButton;
    button->AddItem(kUseCellData, 0);
    TCellKind* list = Grid->CellKindOf(3);
    list->Kind = kCellList;
    list->Items->SetCommaText("朝食,昼食,夕食");
    Other->SetParent(&Form);
    Other->SetBounds(0, 200, 100, 24);
    Form.Show();
    Grid->SetFocus();
    Grid->OnGridBtnClick = [this](TObject*, Integer col, Integer row) { Clicks.push_back({col, row}); };
  }
  // Presses the middle of the cell, well away from the grid lines.
  void Click(Integer col, Integer row) {
    const TRect r = Grid->CellRect(col, row);
    PressControl(Grid, mbLeft, 0, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  }
  // Right and bottom are left out of the count, so an 8 x 8 rectangle gives at most 64.
  static Integer CountIn(TBitmap* grab, const TRect& r, TColor colour) {
    Integer n = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y) {
      for (Integer x = r.Left; x < r.Right; ++x) n += grab->Canvas()->Pixels(x, y) == colour ? 1 : 0;
    }
    return n;
  }
  // The editor opened on a cell.
  TComboInplaceEdit* EditCell(Integer col, Integer row) {
    // The cell is made current first, because ShowEditor takes no cell and opens on the current
    // one.
    Grid->SetCol(col);
    Grid->SetRow(row);
    Grid->ShowEditor();
    return Grid->ComboEditor();
  }

  // The form is declared first because members are initialised in order and the other two controls
  // take it as their owner.
  TForm Form{nullptr};
  TComboGrid* Grid = new TComboGrid(&Form);
  TEdit* Other = new TEdit(&Form);
  std::vector<TGridCoord> Clicks;
};

// Besides the two values that swap, the table tries a foreign text and an empty cell; both go to
// the first value.
TEST_F(ComboGridTest, ACheckCellTurnsThroughItsValuesAndReportsEachClick) {
  const struct {
    const char* Before;
    const char* After;
  } cases[] = {{"×", "○"}, {"○", "×"}, {"abc", "×"}, {"", "×"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Before);
    Grid->SetCells(1, 2, c.Before);
    Clicks.clear();
    Click(1, 2);
    EXPECT_EQ(Grid->Cells(1, 2), c.After);
    ASSERT_EQ(Clicks.size(), 1u);
    EXPECT_EQ(Clicks[0], (TGridCoord{1, 2}));
    // No cell may still count as pressed once the button is released.
    EXPECT_EQ(Grid->PressedCol(), -1);
  }
  // Space on the current cell is a click too.
  Grid->SetCol(1);
  Grid->SetRow(3);
  Grid->SetCells(1, 3, "×");
  SendKey(Grid, VK_SPACE);
  EXPECT_EQ(Grid->Cells(1, 3), "○");
  // A check column that may not be edited, or a grid without goEditing, keeps its value.
  Grid->CellKindOf(1)->Editable = false;
  Click(1, 3);
  EXPECT_EQ(Grid->Cells(1, 3), "○");
  // Editing is allowed again for the column, so that the next refusal can come from the missing
  // goEditing alone.
  Grid->CellKindOf(1)->Editable = true;
  Grid->SetOptions(Grid->Options() & ~goEditing);
  Click(1, 3);
  EXPECT_EQ(Grid->Cells(1, 3), "○");
}

TEST_F(ComboGridTest, TheCrossMarksTheFirstValueAndAGreyBoxATextThatIsNoValue) {
  Grid->SetCells(1, 1, "×");
  Grid->SetCells(1, 2, "○");
  Grid->SetCells(1, 3, "abc");
  Grid->SetCells(2, 1, "選ぶ");
  Grid->SetCells(3, 1, "昼食");
  // The current cell is moved to column 0 so that its highlighting does not colour the boxes
  // measured below.
  Grid->SetCol(0);
  ASSERT_TRUE(SavePng(Grid, "grabs/combo_grid.png"));
  std::unique_ptr<TBitmap> grab(GrabControl(Grid));
  // The system colours are turned into plain RGB values first, since they are compared with pixels
  // read from a bitmap.
  const TColor cross = ColorToRGB(clBtnText);
  const TColor grey = ColorToRGB(clGrayText);
  // Gives the 8 x 8 pixels around the middle of the check box, 64 in all.
  auto box = [this](Integer row) {
    const TRect r = Grid->CellRect(1, row);
    const Integer cx = r.Left + r.Width() / 2;
    const Integer cy = r.Top + r.Height() / 2;
    return Rect(cx - 4, cy - 4, cx + 4, cy + 4);
  };
  EXPECT_GT(CountIn(grab.get(), box(1), cross), 0);
  EXPECT_EQ(CountIn(grab.get(), box(2), cross), 0);
  // The second value leaves the box plain, so all 64 pixels have the window colour, whereas an
  // unknown text turns all 64 grey.
  EXPECT_EQ(CountIn(grab.get(), box(2), ColorToRGB(clWindow)), 64);
  EXPECT_EQ(CountIn(grab.get(), box(3), grey), 64);
}

TEST_F(ComboGridTest, AButtonShowingItsCellClicksByMouseAndByEnter) {
  Grid->SetCells(2, 1, "選ぶ");
  Click(2, 1);
  ASSERT_EQ(Clicks.size(), 1u);
  EXPECT_EQ(Clicks[0], (TGridCoord{2, 1}));
  // A button reports the click but, unlike a check box, leaves the text alone.
  EXPECT_EQ(Grid->Cells(2, 1), "選ぶ");
  Grid->SetCol(2);
  Grid->SetRow(3);
  SendKey(Grid, VK_RETURN);
  // The list of clicks was not emptied, so Enter adds a second entry to that of the mouse.
  ASSERT_EQ(Clicks.size(), 2u);
  EXPECT_EQ(Clicks[1], (TGridCoord{2, 3}));
  EXPECT_FALSE(Grid->EditorMode());
  // The caption is the cell's text: two cells of the same text look alike, another text does not.
  Grid->SetCells(2, 2, "選ぶ");
  Grid->SetCells(2, 3, "他");
  Grid->SetCol(0);
  std::unique_ptr<TBitmap> grab(GrabControl(Grid));
  // Compares two cells of column 2 pixel by pixel, leaving out a border of two pixels on each
  // side. Both are measured by the first cell's size, which works because the rows are equally
  // high.
  auto same = [&](Integer rowA, Integer rowB) {
    const TRect a = Grid->CellRect(2, rowA);
    const TRect b = Grid->CellRect(2, rowB);
    for (Integer y = 2; y < a.Height() - 2; ++y) {
      for (Integer x = 2; x < a.Width() - 2; ++x) {
        if (grab->Canvas()->Pixels(a.Left + x, a.Top + y) != grab->Canvas()->Pixels(b.Left + x, b.Top + y)) {
          return false;
        }
      }
    }
    return true;
  };
  EXPECT_TRUE(same(1, 2));
  EXPECT_FALSE(same(1, 3));
}

TEST_F(ComboGridTest, AnEditColumnFormatsNumbersForDisplayAndItsMaskLimitsTyping) {
  TCellKind* formatted = Grid->CellKindOf(0);
  // The comma splits this into two items: 999 serves as the edit mask and 0.0 as the display
  // format.
  formatted->Items->SetCommaText("999,0.0");
  // With no fixed columns, column 0 is drawn and edited like the plain column it is compared with.
  Grid->SetFixedCols(0);
  Grid->CellKindOf(3)->Kind = kCellEdit;  // plain edit cells to compare with
  Grid->CellKindOf(3)->Items->Clear();
  Grid->SetColWidths(0, 80);
  // The formatted 3 must look just like a plain 3.0, while abc is no number and must be drawn
  // unchanged in both columns.
  Grid->SetCells(0, 1, "3");
  Grid->SetCells(3, 1, "3.0");
  Grid->SetCells(0, 2, "abc");
  Grid->SetCells(3, 2, "abc");
  // The current cell goes to a column that is not compared, so its highlighting cannot make a
  // difference.
  Grid->SetCol(1);
  std::unique_ptr<TBitmap> grab(GrabControl(Grid));
  for (Integer row : {1, 2}) {
    SCOPED_TRACE(row);
    const TRect a = Grid->CellRect(0, row);
    const TRect b = Grid->CellRect(3, row);
    Integer differ = 0;
    for (Integer y = 0; y < a.Height(); ++y) {
      for (Integer x = 0; x < a.Width(); ++x) {
        differ += grab->Canvas()->Pixels(a.Left + x, a.Top + y) != grab->Canvas()->Pixels(b.Left + x, b.Top + y);
      }
    }
    EXPECT_EQ(differ, 0);
  }
  // The mask 999 takes at most three digits and no letter.
  TComboInplaceEdit* editor = EditCell(0, 3);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->EditMask(), "999");
  // The A is refused as no digit and the 4 as a fourth character, which leaves 123.
  for (Word key : {Word('1'), Word('A'), Word('2'), Word('3'), Word('4')}) SendKey(editor, key);
  EXPECT_EQ(editor->Text(), "123");
  EXPECT_EQ(Grid->Cells(0, 3), "123");
  // An edit column's limit is the editor's; a column without a mask takes any text up to it.
  Grid->CellKindOf(3)->EditLimit = 2;
  // The editor is opened again after the limit was changed, so it is set up for column 3 with the
  // new value.
  editor = EditCell(3, 3);
  EXPECT_EQ(editor->MaxLength(), 2);
  EXPECT_EQ(editor->EditMask(), "");
  for (Word key : {Word('X'), Word('Y'), Word('Z')}) SendKey(editor, key);
  // The size counts bytes, which equals characters here because the letters are ASCII.
  EXPECT_EQ(Grid->Cells(3, 3).size(), 2u);
}

TEST_F(ComboGridTest, TheDropDownListOpensUnderTheEditorAndClosesOnChoiceEscapeAndFocusLoss) {
  Grid->SetCells(3, 1, "昼食");
  TComboInplaceEdit* editor = EditCell(3, 1);
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->DropButton(), nullptr);
  ASSERT_NE(editor->ListBox(), nullptr);
  EXPECT_TRUE(editor->DropButton()->Visible());
  EXPECT_EQ(editor->Color(), editor->SelectColor());

  PressControl(editor->DropButton());
  ASSERT_TRUE(editor->ListVisible());
  TInplaceListBox* list = editor->ListBox();
  // 昼食 is the second entry, so opening the list must select index 1.
  EXPECT_EQ(list->ItemIndex(), 1);
  // The column keeps its initial DropWidth, which is not wider than the editor, so the two widths
  // agree.
  EXPECT_EQ(list->Width(), editor->Width());
  // The editor and the list have different parents, so the expected place is worked out through
  // screen coordinates and back to the form's.
  const TPoint under = Form.ScreenToClient(editor->ClientToScreen(Point(0, editor->Height())));
  EXPECT_EQ(list->Left(), under.X);
  EXPECT_EQ(list->Top(), under.Y);
  // A click on an entry takes it into the cell and closes the list.
  const TRect third = list->ItemRect(2);
  PressControl(list, mbLeft, 0, third.Left + 5, third.Top + third.Height() / 2);
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_EQ(Grid->Cells(3, 1), "夕食");
  ASSERT_FALSE(Clicks.empty());
  // Choosing an entry also counts as a click on the cell, reported through the list's OnClick.
  EXPECT_EQ(Clicks.back(), (TGridCoord{3, 1}));

  // The arrows move through the entries while the list is open; Escape closes it.
  PressControl(editor->DropButton());
  ASSERT_TRUE(editor->ListVisible());
  // The last choice was 夕食, index 2, so one step up gives 昼食, index 1. The text reaches the cell
  // when the key is released.
  SendKey(editor, VK_UP);
  EXPECT_EQ(Grid->Cells(3, 1), "昼食");
  EXPECT_TRUE(editor->ListVisible());
  SendKey(editor, VK_ESCAPE);
  EXPECT_FALSE(editor->ListVisible());

  // Another control taking the focus closes it, and so does a press on the grid.
  PressControl(editor->DropButton());
  ASSERT_TRUE(editor->ListVisible());
  Other->SetFocus();
  EXPECT_FALSE(editor->ListVisible());
  Click(3, 2);  // the grid takes the focus back
  editor = EditCell(3, 2);
  PressControl(editor->DropButton());
  ASSERT_TRUE(editor->ListVisible());
  // This presses a cell in another column, which must close the list opened for column 3.
  Click(0, 3);
  EXPECT_FALSE(editor->ListVisible());
}

// Sets values that differ from the fixture's, stores both lists, loads them into a second grid and
// compares. The broken lists are then tried on that same grid, which must keep what it had loaded.
TEST_F(ComboGridTest, TheKindAndDataListsComeBackAsTheyWereAndABrokenListChangesNothing) {
  Grid->CellKindOf(0)->SetDataAlign(kAlignRight | kAlignTop);
  Grid->CellKindOf(0)->EditLimit = 10;
  Grid->CellKindOf(0)->Editable = false;
  Grid->CellKindOf(3)->DropWidth = 120;
  Grid->SetCells(1, 1, "○");
  Grid->SetCells(2, 3, "押す");
  const std::vector<TVarRec> kinds = Grid->CellKind();
  const std::vector<TVarRec> data = Grid->CellData();
  // Two filled cells give three values each. Row 1 comes before row 3, so the check cell is first.
  ASSERT_EQ(data.size(), 6u);
  EXPECT_EQ(data[0].VInt64, 1);
  EXPECT_EQ(data[1].VInt64, 1);
  EXPECT_EQ(data[2].VString, "○");

  TComboGrid copy(&Form);
  // The copy needs the same four columns, or its own CellKind list would differ in length at the
  // end.
  copy.SetColCount(4);
  copy.SetCellKind(kinds);
  copy.SetCellData(data);
  EXPECT_EQ(copy.CellKindOf(0)->DataAlign, kAlignRight | kAlignTop);
  EXPECT_EQ(copy.CellKindOf(0)->EditLimit, 10);
  EXPECT_FALSE(copy.CellKindOf(0)->Editable);
  EXPECT_EQ(copy.CellKindOf(1)->Kind, kCellCheck);
  EXPECT_EQ(copy.CellKindOf(1)->ItemNumber(1), 1);
  EXPECT_EQ(copy.CellKindOf(2)->Items->Strings(0), kUseCellData);
  EXPECT_EQ(copy.CellKindOf(3)->DropWidth, 120);
  EXPECT_EQ(copy.CellKindOf(3)->Items->CommaText(), "朝食,昼食,夕食");
  EXPECT_EQ(copy.Cells(2, 3), "押す");
  EXPECT_EQ(copy.CellKind().size(), kinds.size());

  // Each list breaks one rule of an otherwise regular record. In the last one the 0 after the text
  // is taken as the item's number, which shifts the rest by one, and reading fails when true turns
  // up where the edit limit should be an integer.
  const struct {
    const char* Name;
    std::vector<TVarRec> Values;
  } broken[] = {
      {"ends early", {0, 17, 17, 1, "a"}},
      {"text for a number", {0, "17", 17, 0, 0, 2, 0, true}},
      {"alignment past a byte", {0, 300, 17, 0, 0, 2, 0, true}},
      {"negative count", {0, 17, 17, -1, 0, 2, 0, true}},
      {"check value without its number", {3, 17, 17, 1, "a", 0, 2, 0, true}},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.Name);
    EXPECT_THROW(copy.SetCellKind(b.Values), EReadError);
    // Column 1 must still be a check column after each failure, which shows that no half-read list
    // was put in place.
    EXPECT_EQ(copy.CellKindOf(1)->Kind, kCellCheck);
  }
  // The first list stops before its text and the second has a negative column. Neither may change
  // the cell at 1, 1.
  EXPECT_THROW(copy.SetCellData({1, 1}), EReadError);
  EXPECT_THROW(copy.SetCellData({-1, 1, "x"}), EReadError);
  EXPECT_EQ(copy.Cells(1, 1), "○");
}

// Covers texts shorter than, equal to and longer than the mask, literals both plain and escaped,
// the part after a semicolon, and a multi-byte character, which fits C but is no digit for 9.
TEST(EditMaskTest, TypedTextMustFitTheMaskPositions) {
  const struct {
    const char* Mask;
    const char* Text;
    bool Fits;
  } cases[] = {
      {"999", "", true},       {"999", "12", true},     {"999", "123", true},   {"999", "1234", false},
      {"999", "1a", false},    {"000;1;_", "12", true}, {"LL", "ab", true},     {"LL", "a1", false},
      {"99/99", "12/3", true}, {"99/99", "12-3", false}, {"CC", "あ", true},    {"9", "あ", false},
      {"\\99", "91", true},    {"\\99", "81", false},   {"##", "-1", true},     {">AA", "a1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Mask) + " " + c.Text);
    EXPECT_EQ(FitsEditMask(c.Mask, c.Text), c.Fits);
  }
}

}  // namespace
