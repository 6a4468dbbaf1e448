/*
 * Drives a smart grid on a shown form and checks its cell texts, row movement, events and painted
 * pixels. The fixture fixes the border and cell sizes, so a pixel is addressed by its offset
 * inside a cell, and painting is judged from a grab taken after the options are set. Much of what
 * is tested, such as totals, check columns and file drops, is reached through the grid's inherited
 * interface.
 */
#include "controls/smart_grid.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/string_list.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// A smart grid of 4 x 6 cells of 60 x 20 on a shown form.
class SmartGridTest : public testing::Test {
 protected:
  SmartGridTest() {
    Form.SetBounds(0, 0, 400, 300);
    Grid->SetParent(&Form);
    Grid->SetBounds(0, 0, 300, 200);
    Grid->SetBorderStyle(bsNone);
    Grid->SetColCount(4);
    Grid->SetRowCount(6);
    Grid->SetDefaultColWidth(60);
    Grid->SetDefaultRowHeight(20);
    Form.Show();
  }
  // The grab's pixel at a point of a cell's rectangle.
  TColor At(TBitmap* grab, Integer col, Integer row, Integer dx, Integer dy) {
    const TRect r = Grid->CellRect(col, row);
    return grab->Canvas()->Pixels(r.Left + dx, r.Top + dy);
  }

  TForm Form{nullptr};
  // Form owns the grid and is declared first because it must exist when this initialiser runs.
  TSmartGrid* Grid = new TSmartGrid(&Form);
};

TEST_F(SmartGridTest, StartsWithOwnDrawingNoTotalsAndNoDrop) {
  EXPECT_FALSE(Grid->DefaultDrawing());
  EXPECT_FALSE(Grid->AcceptFiles());
  EXPECT_EQ(Grid->ChekColor(), clRed);
  // -1 stands for no total column or row.
  EXPECT_EQ(Grid->TotalCol(), -1);
  EXPECT_EQ(Grid->TotalRow(), -1);
  EXPECT_EQ(Grid->DefDrawOptions()->ddoRectWidth(), 0);
}

TEST_F(SmartGridTest, TotalsRefuseTheFixedAreaAndFollowAnEditedCell) {
  Grid->SetCells(1, 1, "1");
  Grid->SetCells(1, 2, "2.5");
  Grid->SetCells(1, 4, "a");
  Grid->SetCells(2, 1, "0");
  Grid->SetTotalCol(0);  // inside the fixed column: refused
  EXPECT_EQ(Grid->TotalCol(), -1);
  Grid->SetTotalRow(5);
  // The text "a" adds nothing, so the sum is 1 + 2.5 = 3.5.
  EXPECT_EQ(Grid->Cells(1, 5), "3.5");
  EXPECT_EQ(Grid->Cells(2, 5), "");  // a sum of 0 shows nothing
  Grid->SetTotalCol(3);
  EXPECT_EQ(Grid->Cells(3, 1), "1");
  // The corner where both totals meet adds up the columns' sums: 3.5 from column 1 and nothing
  // from column 2.
  EXPECT_EQ(Grid->Cells(3, 5), "3.5");

  // The editor opens on the selected cell and needs goEditing, so the option and the cell come
  // before ShowEditor.
  Grid->SetOptions(Grid->Options() | goEditing);
  Grid->SetCol(2);
  Grid->SetRow(3);
  Grid->ShowEditor();
  ASSERT_NE(Grid->InplaceEditor(), nullptr);
  Grid->InplaceEditor()->SetText("4");
  // Column 2 held only a 0 until now, so the 4 is its whole sum, and likewise the whole sum of row
  // 3.
  EXPECT_EQ(Grid->Cells(2, 5), "4");
  EXPECT_EQ(Grid->Cells(3, 3), "4");
  Grid->InplaceEditor()->SetText(" ");  // a blank text leaves the totals as they were
  EXPECT_EQ(Grid->Cells(2, 5), "4");
}

TEST_F(SmartGridTest, RowStringsReportAColumnWithoutAString) {
  TStringList two;
  two.SetCommaText("a,b");
  // Two strings do not reach across four columns, hence false, yet the cells that have a string
  // are still filled.
  EXPECT_FALSE(Grid->SetRowStrings(1, &two));
  EXPECT_EQ(Grid->Cells(1, 1), "b");
  two.SetCommaText("a,b,c,d");
  EXPECT_TRUE(Grid->SetRowStrings(1, &two));
}

TEST_F(SmartGridTest, CtrlArrowsPageThroughTheRowsAndNeverScrollAboveTheData) {
  const struct {
    const char* Name;
    Integer Rows;
    Integer StartTop;
    Integer StartRow;
    Word Key;
    Integer Top;
    Integer Row;
  } cases[] = {
      // 20 rows, 8 visible (200 / 21 with the lines, less the fixed row).
      {"left", 20, 5, 9, VK_LEFT, 1, 1},
      {"up to the top row", 20, 5, 9, VK_UP, 5, 5},
      {"up a page", 20, 10, 10, VK_UP, 3, 10},
      {"up not above the data", 20, 3, 3, VK_UP, 1, 3},
      {"right", 20, 1, 2, VK_RIGHT, 12, 19},
      {"down to the bottom row", 20, 1, 2, VK_DOWN, 1, 8},
      {"down from the bottom row", 20, 1, 8, VK_DOWN, 8, 8},
      // A grid shorter than its view.
      {"right on a short grid", 4, 1, 1, VK_RIGHT, 1, 3},
      {"down on a short grid", 4, 1, 1, VK_DOWN, 1, 3},
      {"left on a short grid", 4, 1, 3, VK_LEFT, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->SetRowCount(c.Rows);
    Grid->SetTopRow(c.StartTop);
    Grid->SetRow(c.StartRow);
    // Selecting a row can scroll the grid to bring it into view, so the starting top row is set
    // once more.
    Grid->SetTopRow(c.StartTop);
    ASSERT_EQ(Grid->TopRow(), c.StartTop);
    SendKey(Grid, c.Key, ssCtrl);
    EXPECT_EQ(Grid->TopRow(), c.Top);
    EXPECT_EQ(Grid->Row(), c.Row);
  }
  // Plain arrows move as in any grid.
  Grid->SetRowCount(20);
  Grid->SetRow(4);
  SendKey(Grid, VK_DOWN);
  EXPECT_EQ(Grid->Row(), 5);
}

TEST_F(SmartGridTest, ADroppedLongPathReachesOnDropFilesWithItsCell) {
  const AnsiString path = "C:\\" + AnsiString(292, 'd') + "\\a.txt";
  // 3 characters for the drive, 292 for the folder and 6 for the file name make 301, beyond the
  // classic Windows path limit of 260.
  ASSERT_EQ(path.size(), 301u);
  Integer cellX = -9;
  Integer cellY = -9;
  AnsiString got;
  Grid->OnDropFiles = [&](TObject*, Integer, Integer, Integer cx, Integer cy, TStrings* list, bool) {
    cellX = cx;
    cellY = cy;
    got = list->Count() == 1 ? list->Strings(0) : AnsiString();
  };
  Grid->SetAcceptFiles(true);
  const TRect cell = Grid->CellRect(2, 3);
  ASSERT_TRUE(DropFiles(Grid, {path}, cell.Left + 5, cell.Top + 5));
  // The whole name, mapped to the host's drive as every dropped path is.
  ASSERT_GE(got.size(), path.size());
  // The drive part may change, so only the 299 characters after "C:" are compared, counted from
  // the end.
  EXPECT_EQ(got.substr(got.size() - (path.size() - 2)), path.substr(2));
  EXPECT_EQ(cellX, 2);
  EXPECT_EQ(cellY, 3);
}

TEST_F(SmartGridTest, MouseEnterAndLeaveReachTheirEvents) {
  int entered = 0;
  int left = 0;
  Grid->OnMouseEnter = [&entered](TObject*) { ++entered; };
  Grid->OnMouseLeave = [&left](TObject*) { ++left; };
  MouseEnterControl(Grid);
  MouseLeaveControl(Grid);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
}

TEST_F(SmartGridTest, CellsAreDrawnFromTheOptionsAndAHandlerChangesOnlyItsCell) {
  TDefDrawOptions* options = Grid->DefDrawOptions();
  options->ddoBrush()->SetColor(clAqua);
  options->ddoFixedBrush()->SetColor(clSilver);
  options->ddoBevelHlBrush()->SetColor(clYellow);
  options->ddoBevelSBrush()->SetColor(clNavy);
  options->SetddoBevelWidth(2);
  Grid->SetCells(0, 0, "ck");  // not a check column: row 0 titles only count for data rows
  // A title containing "ck" makes column 2 a check column, whose "1" and "0" are drawn as marks.
  Grid->SetCells(2, 0, "xckx");
  Grid->SetCells(2, 1, "1");
  Grid->SetCells(2, 2, "0");
  // The handler is called for each cell and gets that cell's options, so the lime brush must not
  // carry over to its neighbours, which are checked below.
  Grid->OnDrawDefCell = [](TObject*, Integer col, Integer row, const TRect&, TGridDrawState, bool& defaultDraw,
                           TDrawOptions* o) {
    if (col == 1 && row == 3) o->doBrush->SetColor(clLime);
    if (col == 3 && row == 2) defaultDraw = false;
  };
  std::unique_ptr<TBitmap> grab(GrabControl(Grid));
  EXPECT_EQ(At(grab.get(), 1, 3, 30, 10), clLime);
  EXPECT_EQ(At(grab.get(), 1, 2, 30, 10), clAqua);
  EXPECT_NE(At(grab.get(), 3, 2, 30, 10), clAqua);  // left to the handler, which drew nothing
  // A fixed cell: its brush inside, the light bevel top-left, the shadow bottom-right.
  EXPECT_EQ(At(grab.get(), 1, 0, 30, 10), clSilver);
  // The bevel is 2 wide and the cell 60, so offset 1 lies in the light strip at 0 to 1 and offset
  // 58 in the dark one at 58 to 59.
  EXPECT_EQ(At(grab.get(), 1, 0, 1, 10), clYellow);
  EXPECT_EQ(At(grab.get(), 1, 0, 58, 10), clNavy);
  // The check column ticks "1" in ChekColor and leaves "0" empty.
  auto redIn = [&](Integer col, Integer row) {
    const TRect r = Grid->CellRect(col, row);
    int n = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y) {
      for (Integer x = r.Left; x < r.Right; ++x) n += grab->Canvas()->Pixels(x, y) == clRed ? 1 : 0;
    }
    return n;
  };
  EXPECT_GT(redIn(2, 1), 0);
  EXPECT_EQ(redIn(2, 2), 0);
  EXPECT_EQ(At(grab.get(), 2, 2, 5, 10), ColorToRGB(clBtnFace));

  // Reversed, the shadow lies top-left.
  options->SetddoBevelRL(true);
  grab.reset(GrabControl(Grid));
  EXPECT_EQ(At(grab.get(), 1, 0, 1, 10), clNavy);
  EXPECT_EQ(At(grab.get(), 1, 0, 58, 10), clYellow);
  // Narrowing column 0 to a pixel leaves the check cells their background.
  Grid->SetColWidths(0, 1);
  grab.reset(GrabControl(Grid));
  EXPECT_EQ(redIn(2, 1), 0);
  EXPECT_EQ(At(grab.get(), 2, 1, 30, 10), clAqua);
}

TEST_F(SmartGridTest, ARectWidthLeavesABorderAndAutoWidthOnlyWidens) {
  Grid->SetColor(clWhite);
  Grid->DefDrawOptions()->ddoBrush()->SetColor(clAqua);
  Grid->DefDrawOptions()->SetddoRectWidth(2);
  std::unique_ptr<TBitmap> grab(GrabControl(Grid));
  // With an inset of 2 in a 60 pixel cell, offsets 0 to 1 and 58 to 59 keep the grid's white and 2
  // to 57 are filled.
  EXPECT_EQ(At(grab.get(), 1, 2, 1, 10), clWhite);
  EXPECT_EQ(At(grab.get(), 1, 2, 30, 1), clWhite);
  EXPECT_EQ(At(grab.get(), 1, 2, 2, 10), clAqua);
  EXPECT_EQ(At(grab.get(), 1, 2, 57, 10), clAqua);
  EXPECT_EQ(At(grab.get(), 1, 2, 58, 10), clWhite);

  Grid->DefDrawOptions()->SetddoTextFormat(tfAutoWidth);
  Grid->SetCells(2, 1, "a text much wider than sixty pixels");
  Grid->SetCells(1, 1, "ab");
  grab.reset(GrabControl(Grid));
  EXPECT_GT(Grid->ColWidths(2), 100);
  // "ab" fits into 60 pixels, so this column keeps its width instead of shrinking to the text.
  EXPECT_EQ(Grid->ColWidths(1), 60);
}

}  // namespace
