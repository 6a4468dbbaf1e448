/*
 * Drives the grid on a shown form the way a user would, with clicks, keys and focus changes, and
 * checks cells, the shown control and painted pixels. Cell texts name their own column and row, so
 * a moved cell shows where it came from. Tests with controls register them in CellControls first,
 * then make a cell current, since ShownControl depends on both. Painting tests grab the grid into
 * a bitmap and sample it through PixelAt, often after moving the focus away so that the focus
 * colour does not interfere.
 */
#include "controls/ct_grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"

namespace {

// Counts its own destruction through the pointer it is given, to show that a grid frees the
// objects kept in its cells. The counter must outlive the object.
class TTally : public TObject {
 public:
  explicit TTally(int* Freed) : FFreed(Freed) {}
  ~TTally() override { ++*FFreed; }

 private:
  int* FFreed;
};

// A 5 x 5 grid (one fixed row and column) of cells "<col><row>" on a form, with an edit beside it.
class CtGridTest : public testing::Test {
 protected:
  void SetUp() override {
    // The form owns the controls created below, so the raw pointers to them are valid only until
    // the form is reset. Assigning a new form also destroys the one before it, which lets a test
    // call SetUp again.
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(500);
    form->SetClientHeight(300);
    grid = new TCtGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(10, 10, 300, 120);
    grid->SetScrollBars(ssNone);
    for (Integer r = 0; r < 5; ++r) {
      for (Integer c = 0; c < 5; ++c) grid->SetCells(c, r, IntToStr(c) + IntToStr(r));
    }
    other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(10, 200, 100, 24);
    form->Show();
    form->SetActiveControl(grid);
  }
  void TearDown() override {
    form.reset();
    DialogService().Reset();
  }
  std::string Row(Integer r) {
    std::string s;
    // Empty cells still add their separator: a, b, c and two empty cells give "a b c" followed by
    // two spaces.
    for (Integer c = 0; c < grid->ColCount(); ++c) s += (c ? " " : "") + grid->Cells(c, r);
    return s;
  }
  void ClickCell(Integer c, Integer r) {
    const TRect rect = grid->CellRect(c, r);
    // Five pixels in from the corner lands inside the cell, clear of the grid lines.
    PressControl(grid, mbLeft, 0, rect.Left + 5, rect.Top + 5);
  }
  // Takes grid coordinates; the inset skips the frame that the grabbed picture has around the
  // grid.
  TColor PixelAt(TBitmap* Shot, Integer X, Integer Y) { return Shot->Canvas()->Pixels(X + kGrabFrameInset, Y + kGrabFrameInset); }

  std::unique_ptr<TForm> form;
  TCtGrid* grid = nullptr;
  TEdit* other = nullptr;
};

TEST_F(CtGridTest, StartsStripedAndEditing) {
  EXPECT_EQ(grid->GridStyle(), gsStriped);
  EXPECT_EQ(grid->StripeColor(), TColor{16773360});
  EXPECT_EQ(grid->CellSelectColor(), TColor{13303754});
  EXPECT_EQ(grid->CellForcusColor(), TColor{16769535});
  EXPECT_TRUE(grid->Options() & goEditing);
  EXPECT_EQ(grid->GridHoukou(), gsDown);
}

TEST_F(CtGridTest, TitlesAreRowAndColumnZero) {
  TStringList titles;
  titles.SetCommaText("a,b,c");
  grid->SetColTitles(&titles);
  // Assigning three titles to a row of five cells empties the other two.
  EXPECT_EQ(Row(0), "a b c  ");
  grid->SetByIndex(4, "e");
  EXPECT_EQ(grid->ColTitles()->Strings(4), "e");
  // With five columns the last valid index is 4.
  EXPECT_THROW(grid->SetByIndex(5, "x"), EInvalidGridOperation);
  titles.SetCommaText("x,y");
  grid->SetRowTitles(&titles);
  // The list has one string for each grid row, whatever was assigned. Of "x,y", x goes to row 0
  // and y to row 1, and the rows below are emptied.
  EXPECT_EQ(grid->RowTitles()->Count(), 5);
  EXPECT_EQ(grid->Cells(0, 1), "y");
  EXPECT_EQ(grid->Cells(0, 2), "");
}

TEST_F(CtGridTest, RowAndColumnOperationsReachTheSharedOnes) {
  // Row1 is the text expected in row 1 after the operation, and Cols and Rows are the counts
  // expected then.
  struct Case {
    const char* Name;
    std::function<bool(TCtGrid*)> Op;
    bool Answer;
    const char* Row1;
    Integer Cols, Rows;
  };
  TStringList list;
  list.SetCommaText("p,q,r,s,t");
  // Row 1 starts as "01 11 21 31 41". MoveColData(1, 3) takes 11 out and puts it back at index 3,
  // giving "01 21 31 11 41". SetColStrings(2) puts the list's second string, q, into row 1.
  const Case cases[] = {
      {"SetRowStrings", [&](TCtGrid* g) { return g->SetRowStrings(1, &list); }, true, "p q r s t", 5, 5},
      {"SetColStrings", [&](TCtGrid* g) { return g->SetColStrings(2, &list); }, true, "01 11 q 31 41", 5, 5},
      {"AddCol", [](TCtGrid* g) { return g->AddCol(); }, true, "01 11 21 31 41 ", 6, 5},
      {"AddRow", [](TCtGrid* g) { return g->AddRow(); }, true, "01 11 21 31 41", 5, 6},
      {"InsertCol", [](TCtGrid* g) { return g->InsertCol(1); }, true, "01  11 21 31 41", 6, 5},
      {"InsertRow", [](TCtGrid* g) { return g->InsertRow(1); }, true, "    ", 5, 6},
      {"RemoveCol", [](TCtGrid* g) { return g->RemoveCol(1); }, true, "01 21 31 41", 4, 5},
      {"RemoveRow", [](TCtGrid* g) { return g->RemoveRow(1); }, true, "02 12 22 32 42", 5, 4},
      {"RemoveCol outside", [](TCtGrid* g) { return g->RemoveCol(5); }, false, "01 11 21 31 41", 5, 5},
      {"MoveColData", [](TCtGrid* g) { return g->MoveColData(1, 3); }, true, "01 21 31 11 41", 5, 5},
      {"MoveRowData", [](TCtGrid* g) { return g->MoveRowData(1, 3); }, true, "02 12 22 32 42", 5, 5},
      {"SwapCols", [](TCtGrid* g) { return g->SwapCols(0, 4); }, true, "41 11 21 31 01", 5, 5},
      {"SwapRows", [](TCtGrid* g) { return g->SwapRows(1, 4); }, true, "04 14 24 34 44", 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case needs an untouched 5 x 5 grid, so the fixture is rebuilt for every pass.
    SetUp();
    EXPECT_EQ(c.Op(grid), c.Answer);
    // Only the beginning of the row is compared, up to the length of the expected text; the counts
    // below catch a column too many or too few.
    EXPECT_EQ(Row(1).substr(0, std::string(c.Row1).size()), c.Row1);
    EXPECT_EQ(grid->ColCount(), c.Cols);
    EXPECT_EQ(grid->RowCount(), c.Rows);
    TearDown();
  }
  SetUp();
  int freed = 0;
  // The object sits in column 1, so removing that column must destroy it exactly once.
  grid->SetObjects(1, 2, new TTally(&freed));
  EXPECT_TRUE(grid->RemoveCol(1));
  EXPECT_EQ(freed, 1);
}

// A bar of the daily record: one row, no fixed row, the filled part drawn as fixed columns.
TEST_F(CtGridTest, BarGridShowsFixedColumnsThenStripes) {
  grid->SetFixedRows(0);
  grid->SetRowCount(1);
  grid->SetColCount(20);
  grid->SetDefaultColWidth(12);
  TStringList titles;
  for (int i = 1; i <= 20; ++i) titles.Add(IntToStr(i));
  grid->SetColTitles(&titles);
  grid->SetFixedCols(4);
  // With the focus elsewhere, the current cell is painted in the selection colour and not in the
  // focus colour.
  form->SetActiveControl(other);
  std::unique_ptr<TBitmap> shot(GrabControl(grid));
  for (Integer c = 0; c < 10; ++c) {
    SCOPED_TRACE(c);
    const TRect r = grid->CellRect(c, 0);
    // Columns 0 to 3 are fixed, column 4 is the first free one and holds the selection, and the
    // rest show the stripe colour of row 0.
    const TColor wanted = c < 4 ? ColorToRGB(grid->FixedColor())
                          : c == 4 ? TColor{kDefaultCellSelectColor}
                                   : TColor{16773360};
    // The sample lies near the bottom right corner, away from the number drawn in the cell.
    EXPECT_EQ(PixelAt(shot.get(), r.Right - 2, r.Bottom - 2), wanted);
  }
  EXPECT_EQ(grid->Cells(3, 0), "4");
  EXPECT_EQ(grid->Cells(5, 0), "6");
}

TEST_F(CtGridTest, EnterWithoutAControlWalks) {
  struct Case {
    TGridHoukou Houkou;
    Integer Col, Row, ToCol, ToRow;
  };
  // Going down from the last row of column 2 leads to the first free row of column 3. Going right
  // from the last cell, 4,4, wraps round to the first free cell, 1,1.
  const Case cases[] = {{gsDown, 2, 2, 2, 3}, {gsDown, 2, 4, 3, 1}, {gsRight, 2, 2, 3, 2}, {gsRight, 4, 4, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Col) + "," + std::to_string(c.Row));
    grid->SetGridHoukou(c.Houkou);
    grid->SetCol(c.Col);
    grid->SetRow(c.Row);
    SendKey(grid, VK_RETURN);
    EXPECT_EQ(grid->Col(), c.ToCol);
    EXPECT_EQ(grid->Row(), c.ToRow);
  }
}

TEST_F(CtGridTest, EnterHandsTheCellToItsControl) {
  TEdit* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  TComboBox* combo = new TComboBox(form.get());
  combo->SetParent(form.get());
  combo->Items()->Add("少し");
  combo->Items()->Add("普通");
  TButton* button = new TButton(form.get());
  button->SetParent(form.get());
  button->Hide();
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  TCheckBox* mark = new TCheckBox(form.get());
  mark->SetParent(form.get());
  // The row of -1 ties an entry to a column without naming a row: the one for column 2 answers for
  // row 3 below.
  grid->CellControls()->Add(1, -1, edit, "既定");
  grid->CellControls()->Add(2, -1, combo, "普通");
  grid->CellControls()->Add(3, -1, button, "");
  grid->CellControls()->Add(4, -1, mark, "");
  EXPECT_EQ(grid->EntryTextAt(2, 3), "普通");
  EXPECT_EQ(grid->EntryTextAt(0, 3), "");

  grid->SetCells(1, 2, "");
  ClickCell(1, 2);
  ASSERT_EQ(grid->ShownControl(), edit);
  // The focus goes back to the grid with the edit still shown, so that Enter reaches the grid's
  // KeyDown and not the edit.
  form->SetActiveControl(grid);
  SendKey(grid, VK_RETURN);
  EXPECT_EQ(edit->Text(), "既定");
  EXPECT_EQ(form->ActiveControl(), edit);

  grid->SetCells(2, 3, "");
  ClickCell(2, 3);
  ASSERT_EQ(grid->ShownControl(), combo);
  form->SetActiveControl(grid);
  SendKey(grid, VK_RETURN);
  // The cell was empty, so the entry's default text was looked up in the list, where it stands at
  // index 1.
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(form->ActiveControl(), combo);
  // Back in the grid and then off to another control: the combo box goes and its text is in the cell.
  form->SetActiveControl(grid);
  EXPECT_EQ(grid->ShownControl(), combo);
  form->SetActiveControl(other);
  EXPECT_FALSE(combo->Visible());
  EXPECT_EQ(grid->ShownControl(), nullptr);
  EXPECT_EQ(grid->Cells(2, 3), "普通");

  form->SetActiveControl(grid);
  // Making the cell current is enough to make the button its shown control; no click is needed.
  grid->SetCol(3);
  ASSERT_EQ(grid->ShownControl(), button);
  SendKey(grid, VK_RETURN);
  EXPECT_EQ(clicks, 1);
  // The space bar presses the painted button and its release clicks it.
  SendKey(grid, VK_SPACE);
  EXPECT_EQ(clicks, 2);

  grid->SetCol(4);
  grid->SetRow(1);
  ASSERT_EQ(grid->ShownControl(), mark);
  form->SetActiveControl(grid);
  SendKey(grid, VK_RETURN);
  // Column 4 is the last of five, so Enter has no next column to move to.
  EXPECT_EQ(grid->Col(), 4);
  grid->SetCol(3);
  grid->SetCol(4);
  // Coming back to the check-mark column leaves the focus with the grid.
  EXPECT_EQ(form->ActiveControl(), grid);
}

TEST_F(CtGridTest, CheckMarkCellsShowTheMarkForOne) {
  TCheckBox* mark = new TCheckBox(form.get());
  mark->SetParent(form.get());
  mark->Hide();
  mark->Font()->SetColor(clRed);
  grid->CellControls()->Add(2, -1, mark, "");
  grid->SetCells(2, 2, "1");
  grid->SetCells(2, 3, "");
  form->SetActiveControl(other);
  std::unique_ptr<TBitmap> shot(GrabControl(grid));
  // Counts the pixels of a column 2 cell that have exactly the check box's font colour. Row 2
  // holds "1" and must show a fair number of them; row 3 is empty and must show none.
  auto reds = [&](Integer r) {
    const TRect rect = grid->CellRect(2, r);
    int n = 0;
    for (Integer x = rect.Left; x < rect.Right; ++x) {
      for (Integer y = rect.Top; y < rect.Bottom; ++y) n += PixelAt(shot.get(), x, y) == clRed;
    }
    return n;
  };
  EXPECT_GT(reds(2), 10);
  EXPECT_EQ(reds(3), 0);
}

TEST_F(CtGridTest, ButtonCellsArePaintedAsButtonsAndLookPressedWhileHeld) {
  TButton* button = new TButton(form.get());
  button->SetParent(form.get());
  button->Hide();
  button->SetCaption("W");
  grid->CellControls()->Add(2, -1, button, "");
  grid->SetCol(2);
  grid->SetRow(1);
  ASSERT_EQ(grid->ShownControl(), button);
  auto grab = [&]() { return std::unique_ptr<TBitmap>(GrabControl(grid)); };
  // Counts black pixels at least three pixels inside the cell, so that the button's edge lines are
  // not taken for the caption.
  auto dark = [&](TBitmap* shot, Integer r) {
    const TRect rect = grid->CellRect(2, r);
    int n = 0;
    for (Integer x = rect.Left + 3; x < rect.Right - 3; ++x) {
      for (Integer y = rect.Top + 3; y < rect.Bottom - 3; ++y) n += PixelAt(shot, x, y) == clBlack;
    }
    return n;
  };
  {
    std::unique_ptr<TBitmap> shot = grab();
    // Another row of the column: a raised face with the caption, no cell text.
    const TRect other = grid->CellRect(2, 3);
    // The lower left of the face is clear of the caption, while the top left corner belongs to the
    // raised edge.
    EXPECT_EQ(PixelAt(shot.get(), other.Left + 4, other.Bottom - 4), ColorToRGB(clBtnFace));
    EXPECT_EQ(PixelAt(shot.get(), other.Left, other.Top), ColorToRGB(clBtnHighlight));
    EXPECT_GT(dark(shot.get(), 3), 5);
  }
  // Held down by the space bar, the current cell's face is sunken: its top-left lines change.
  const TRect current = grid->CellRect(2, 1);
  // Joins the two outermost pixels of the top left corner into one text, so a single comparison
  // covers both edge lines.
  auto edge = [&]() {
    std::unique_ptr<TBitmap> shot = grab();
    return std::to_string(PixelAt(shot.get(), current.Left, current.Top)) + " " +
           std::to_string(PixelAt(shot.get(), current.Left + 1, current.Top + 1));
  };
  const std::string released = edge();
  Word key = VK_SPACE;
  // KeyDown is called directly, without a release, so that the picture can be grabbed while the
  // key is held.
  grid->KeyDown(key, 0);
  EXPECT_NE(edge(), released);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  key = VK_SPACE;
  grid->KeyUp(key, 0);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edge(), released);
}

TEST_F(CtGridTest, TheControlFollowsItsCellWhenTheGridScrollsOrResizes) {
  TEdit* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  // Twelve columns are too wide for the grid, which gives it room to scroll sideways.
  grid->SetColCount(12);
  grid->CellControls()->Add(3, 2, edit, "");
  ClickCell(3, 2);
  ASSERT_EQ(grid->ShownControl(), edit);
  const Integer before = edit->Left();
  grid->SetLeftCol(2);
  ASSERT_EQ(grid->ShownControl(), edit);
  // The edit is a child of the form, so its position is the grid's own offset plus the cell's, and
  // one pixel more for the border.
  EXPECT_EQ(edit->Left(), grid->Left() + grid->CellRect(3, 2).Left + 1);
  EXPECT_LT(edit->Left(), before);
  grid->SetColWidths(3, 40);
  // The control is two pixels wider than its column: 40 gives 42.
  EXPECT_EQ(edit->Width(), 42);
  // Scrolled out of sight, the control goes and its text is back in the cell.
  edit->SetText("moved");
  // Column 3 now lies left of the first visible column, so the refresh after scrolling finds no
  // place for the control.
  grid->SetLeftCol(5);
  EXPECT_EQ(grid->ShownControl(), nullptr);
  EXPECT_FALSE(edit->Visible());
  EXPECT_EQ(grid->Cells(3, 2), "moved");
}

}  // namespace
