/*
 * Checks the grid and the button through shown forms, mostly by reading pixels from a grabbed
 * image of the control. The grid tests share a fixture that builds a fresh form and grid for each
 * test, while each button test builds its own form. PixelAt takes a new grab on each call, so
 * options are set first and pixels read afterwards.
 */
#include "mail/mail_controls.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// A shown form with a 4 x 3 grid of 40 x 20 cells (one fixed row and column, 1-px lines).
class SmartGridTest : public testing::Test {
 protected:
  void SetUp() override {
    form_.reset(new TForm(nullptr));
    form_->SetBounds(0, 0, 400, 300);
    grid_ = new TSmartGridInMail(form_.get());
    grid_->SetParent(form_.get());
    // Large enough for the whole grid: four 40 px columns and three 20 px rows with their lines
    // need about 164 x 63, so no tested cell is scrolled out of view.
    grid_->SetBounds(0, 0, 200, 100);
    grid_->SetColCount(4);
    grid_->SetRowCount(3);
    grid_->SetDefaultColWidth(40);
    grid_->SetDefaultRowHeight(20);
    // Without a border, client coordinates from CellRect match the pixel positions in the grabbed
    // image.
    grid_->SetBorderStyle(bsNone);
    form_->Show();
  }
  TColor PixelAt(Integer X, Integer Y) {
    std::unique_ptr<TBitmap> grab(GrabControl(grid_));
    return grab->Canvas()->Pixels(X, Y);
  }
  TPoint CellCentre(Integer ACol, Integer ARow) {
    const TRect r = grid_->CellRect(ACol, ARow);
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  std::unique_ptr<TForm> form_;
  // Owned by form_, which frees it; the fixture must not delete it.
  TSmartGridInMail* grid_ = nullptr;
};

TEST_F(SmartGridTest, CkColumnDrawsATickInTheCheckColourOnlyForOne) {
  grid_->SetCells(2, 0, "ck送信");
  grid_->SetCells(2, 1, "1");
  grid_->SetCells(2, 2, "0");
  // Differs from the default clRed, so the tick's pixel proves that the setter reaches the pen.
  grid_->SetChekColor(clBlue);
  EXPECT_TRUE(grid_->IsCheckCell(2, 1));
  EXPECT_FALSE(grid_->IsCheckCell(2, 0));  // the title row stays text
  EXPECT_FALSE(grid_->IsCheckCell(1, 1));
  // The tick runs through (left + 5, top + 9) of the 13 x 13 box centred in the cell.
  const TPoint c1 = CellCentre(2, 1);
  const TPoint c2 = CellCentre(2, 2);
  // Minus 6 goes from the cell's centre to the box's corner, so this samples one pixel left of the
  // centre and three below it.
  EXPECT_EQ(PixelAt(c1.X - 6 + 5, c1.Y - 6 + 9), clBlue);
  EXPECT_EQ(PixelAt(c2.X - 6 + 5, c2.Y - 6 + 9), clWhite);
  // The box's frame.
  EXPECT_EQ(PixelAt(c1.X - 6, c1.Y), clBlack);
}

TEST_F(SmartGridTest, NarrowFirstColumnTurnsCheckBoxesOff) {
  grid_->SetCells(2, 0, "ck");
  // Width 1 is the limit itself, since IsCheckCell asks for more than 1.
  grid_->SetColWidths(0, 1);
  EXPECT_FALSE(grid_->IsCheckCell(2, 1));
}

TEST_F(SmartGridTest, DrawDefCellHandlerRecoloursOneCellAndCanPaintItself) {
  grid_->DefDrawOptions().doBrush = clWhite;
  grid_->OnDrawDefCell = [](TObject*, Integer ACol, Integer ARow, const TRect&, TGridDrawState, bool& DefaultDraw,
                            TMailDrawOptions& Options) {
    if (ACol == 1 && ARow == 2) Options.doBrush = clLime;
    if (ACol == 3 && ARow == 2) DefaultDraw = false;
  };
  // Moves the current cell to (3, 1), away from both sampled cells, so no selection colour mixes
  // in. Those cells hold no text, so their centres show the brush alone.
  grid_->SetCol(3);
  grid_->SetRow(1);
  const TPoint recoloured = CellCentre(1, 2);
  const TPoint plain = CellCentre(2, 2);
  EXPECT_EQ(PixelAt(recoloured.X, recoloured.Y), clLime);
  EXPECT_EQ(PixelAt(plain.X, plain.Y), clWhite);
  // The next paint starts again from the grid's own options.
  grid_->OnDrawDefCell = nullptr;
  EXPECT_EQ(PixelAt(recoloured.X, recoloured.Y), clWhite);
}

TEST_F(SmartGridTest, FixedAndSelectedCellsTakeTheirOwnBrushes) {
  grid_->DefDrawOptions().doBrush = clWhite;
  grid_->DefDrawOptions().doFixedBrush = clSilver;
  grid_->DefDrawOptions().doSelectedBrush = clAqua;
  // Range selection lets the selection span two cells, which gives one cell that is selected
  // without being the focused one.
  grid_->SetOptions(grid_->Options() | goRangeSelect);
  grid_->SetSelection(TGridRect{1, 1, 2, 1});  // (1, 1) current, (2, 1) selected
  const TPoint fixed = CellCentre(0, 1);
  const TPoint selected = CellCentre(2, 1);
  const TPoint focused = CellCentre(1, 1);
  EXPECT_EQ(PixelAt(fixed.X, fixed.Y), clSilver);
  EXPECT_EQ(PixelAt(selected.X, selected.Y), clAqua);
  // The focused cell is not drawn selected without goDrawFocusSelected.
  EXPECT_EQ(PixelAt(focused.X, focused.Y), clWhite);
}

TEST_F(SmartGridTest, AutoWidthWidensTheColumnToTheText) {
  grid_->DefDrawOptions().doAutoWidth = true;
  grid_->SetCells(1, 1, "とても長い見出しの文字列");
  // DrawDefCell widens the column while painting, so the grab has to come before the width is
  // read.
  std::unique_ptr<TBitmap> grab(GrabControl(grid_));
  const Integer wanted = grab->Canvas()->TextWidth("とても長い見出しの文字列");
  EXPECT_GT(grid_->ColWidths(1), 40);
  EXPECT_GE(grid_->ColWidths(1), wanted);
}

TEST_F(SmartGridTest, CornerMarkIsTheTenPixelBoxEdgesIncluded) {
  const TRect cell = grid_->CellRect(1, 1);
  // Each outside point misses along one axis only, so every failure names one edge. The cell
  // centre is 20 px from the right edge, beyond the mark's 14, though its height is within the
  // mark's range.
  const struct {
    const char* Name;
    TPoint At;
    bool Inside;
  } cases[] = {
      {"top-left corner of the mark", {cell.Right - 14, cell.Top + 4}, true},
      {"bottom-right corner of the mark", {cell.Right - 4, cell.Top + 14}, true},
      {"left of the mark", {cell.Right - 15, cell.Top + 8}, false},
      {"right of the mark", {cell.Right - 3, cell.Top + 8}, false},
      {"below the mark", {cell.Right - 8, cell.Top + 15}, false},
      {"cell centre", {(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PointInCellMarkInMail(grid_, 1, 1, c.At), c.Inside);
  }
}

// ---- Panel button ----------------------------------------------------------------------------------------

TEST(PanelButtonInMail, EnterAndLeaveReportThePointerAndKeepTheGradient) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBounds(50, 60, 300, 200);
  auto* button = new TplButtonInMail(form.get());
  button->SetParent(form.get());
  button->SetBounds(10, 20, 75, 26);
  button->SetGradation(false);
  form->Show();
  TPoint entered{-1, -1}, left{-1, -1};
  int enters = 0, leaves = 0;
  button->OnMouseEnter = [&](TObject* Sender, TShiftState, Integer X, Integer Y) {
    EXPECT_EQ(Sender, button);
    entered = Point(X, Y);
    ++enters;
  };
  button->OnMouseLeave = [&](TObject*, TShiftState, Integer X, Integer Y) {
    left = Point(X, Y);
    ++leaves;
  };
  // The cursor must be in place before the enter call, because the button reads the pointer
  // position from Mouse at that moment.
  Mouse->SetCursorPos(button->ClientToScreen(Point(7, 9)));
  MouseEnterControl(button);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(entered, Point(7, 9));
  // X 90 lies beyond the 75 px button, and the leave event must report it unclipped.
  Mouse->SetCursorPos(button->ClientToScreen(Point(90, 9)));
  MouseLeaveControl(button);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(left, Point(90, 9));
  EXPECT_FALSE(button->Gradation());
}

TEST(PanelButtonInMail, ClickHandsItsModalResultToTheForm) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  auto* button = new TplButtonInMail(form.get());
  button->SetParent(form.get());
  button->SetModalResult(mrOk);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  PressControl(button);
  EXPECT_EQ(clicks, 1);
  // Click sets the result before OnClick runs, and this handler leaves it alone, so mrOk is still
  // there.
  EXPECT_EQ(form->ModalResult(), mrOk);
}

TEST(PanelButtonInMail, EscapeClicksOnlyACancelButton) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  auto* edit = new TplButtonInMail(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(0, 0, 75, 26);
  auto* cancel = new TplButtonInMail(form.get());
  cancel->SetParent(form.get());
  cancel->SetBounds(0, 40, 75, 26);
  cancel->SetModalResult(mrCancel);
  form->Show();
  // The focus stays on the other button, which shows that Escape needs the Cancel flag and not the
  // focus.
  edit->SetFocus();
  EXPECT_TRUE(cancel->CMDialogKey(VK_ESCAPE, 0) == false);
  cancel->SetCancel(true);
  EXPECT_TRUE(cancel->CMDialogKey(VK_ESCAPE, 0));
  EXPECT_EQ(form->ModalResult(), mrCancel);
}

TEST(PanelButtonInMail, PaintsTheGradientFromTopToBottom) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  auto* button = new TplButtonInMail(form.get());
  button->SetParent(form.get());
  button->SetBounds(0, 0, 75, 26);
  button->SetGradBeginColor(clWhite);
  button->SetGradEndColor(clBlack);
  form->Show();
  std::unique_ptr<TBitmap> grab(GrabControl(button));
  // Row y has 255 + y * (0 - 255) div 25 in each channel: row 5 204, row 24 11 (the division truncates).
  EXPECT_EQ(grab->Canvas()->Pixels(3, 5), static_cast<TColor>(0xCCCCCC));
  // Row 24 is the last one above the bottom edge line, and x 3 is clear of the left one. Its value
  // comes from 24 * -255 / 25 = -244, and 255 - 244 = 11.
  EXPECT_EQ(grab->Canvas()->Pixels(3, 24), static_cast<TColor>(0x0B0B0B));
}

}  // namespace
