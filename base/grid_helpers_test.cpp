/*
 * Checks the grid, list view and tab routines on real controls placed on a form. The fixture
 * supplies a grid of three columns and four rows, which many expected values assume, and a
 * settings file that Store fills with chosen text before a load. Most width tests first give the
 * columns known widths, so that a column the load leaves alone can be told from one it sets.
 * Pointer and drawing tests show the form first, then compare the cursor position or the pixels of
 * a grabbed image.
 */
#include "base/grid_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/ini_settings.h"
#include "base/settings_file_fixture.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/test_harness.h"

namespace {

class GridHelpersTest : public SettingsFileTest {
 protected:
  GridHelpersTest() : SettingsFileTest("C:\\GridHelp") {
    Grid.SetParent(&Form);
    Grid.SetColCount(3);
    Grid.SetRowCount(4);
  }
  // Joins the cells with "|", so empty cells stay visible: a row of "x" and two empty cells reads
  // "x||". A comma would be ambiguous, since some cells hold texts such as "d,e".
  AnsiString Row(Integer row) {
    AnsiString text;
    for (Integer c = 0; c < Grid.ColCount(); ++c) text += (c > 0 ? "|" : "") + Grid.Cells(c, row);
    return text;
  }
  // The same for a column, from top to bottom; the number of bars also shows the current row
  // count.
  AnsiString Col(Integer col) {
    AnsiString text;
    for (Integer r = 0; r < Grid.RowCount(); ++r) text += (r > 0 ? "|" : "") + Grid.Cells(col, r);
    return text;
  }

  // Form must be declared before Grid: the grid is constructed with it as owner, and reverse
  // destruction removes the grid while its owner still exists.
  TForm Form{nullptr};
  TStringGrid Grid{&Form};
};

// ---- Stored column widths --------------------------------------------------------------------------------

TEST_F(GridHelpersTest, GridWidthsGoBackAsStoredAndFewerMoreOrBadWidthsChangeOnlyWhatTheyName) {
  for (Integer c = 0; c < 3; ++c) Grid.SetColWidths(c, 10 * (c + 1));
  // The section and name given here combine into the [TRy_CkDayF_SG1] section that the cases below
  // store directly.
  SaveGridColWidths("TRy_CkDayF", "SG1", &Grid);
  EXPECT_EQ(IniReadCommaText("TRy_CkDayF", "SG1"), "10,20,30");

  const struct {
    const char* Stored;  // the CommaText key of [TRy_CkDayF_SG1]; nullptr stores none
    const char* Section;
    Integer Widths[3];
  } cases[] = {
      {"40,50,60", "TRy_CkDayF", {40, 50, 60}},
      {"40,50", "TRy_CkDayF", {40, 50, 7}},           // fewer: the last column keeps its width
      {"40,50,60,70,80", "TRy_CkDayF", {40, 50, 60}},  // more: the extra widths are ignored
      {"40,x,60", "TRy_CkDayF", {40, 0, 60}},          // no number: 0
      {"40,50,", "TRy_CkDayF", {40, 50, 7}},           // a final comma is no width
      {nullptr, "TRy_CkDayF", {5, 6, 7}},
      {"40,50,60", "", {5, 6, 7}},                     // an empty section reads nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored != nullptr ? c.Stored : "nothing stored");
    // The nullptr case passes an empty text and relies on Store replacing what the previous case
    // left behind.
    Store(c.Stored != nullptr ? std::string("[TRy_CkDayF_SG1]\nCommaText=") + c.Stored + "\n" : "");
    // The columns start at 5, 6 and 7, values no case stores, so a 7 after loading "40,50" proves
    // that the last column was not touched.
    for (Integer col = 0; col < 3; ++col) Grid.SetColWidths(col, 5 + col);
    LoadGridColWidths(c.Section, "SG1", &Grid);
    for (Integer col = 0; col < 3; ++col) EXPECT_EQ(Grid.ColWidths(col), c.Widths[col]) << "column " << col;
  }
}

TEST_F(GridHelpersTest, AGridOfMoreThanAHundredAndOneColumnsKeepsEveryWidth) {
  Grid.SetColCount(150);
  // Each width is its column index plus 1, so a shifted or cut list would show: column 101 must
  // come back as 102.
  for (Integer c = 0; c < 150; ++c) Grid.SetColWidths(c, c + 1);
  SaveGridColWidths("TWide", "SG", &Grid);
  // Setting all widths to 1 makes sure that the later values come from the stored text. Column 0
  // was 1 from the start, so the checks at 101 and 149 carry the proof.
  for (Integer c = 0; c < 150; ++c) Grid.SetColWidths(c, 1);
  LoadGridColWidths("TWide", "SG", &Grid);
  EXPECT_EQ(Grid.ColWidths(0), 1);
  EXPECT_EQ(Grid.ColWidths(101), 102);
  EXPECT_EQ(Grid.ColWidths(149), 150);
}

TEST_F(GridHelpersTest, ListViewWidthsAreJoinedByCommasAndAnExtraStoredWidthIsIgnored) {
  TListView view(&Form);
  view.SetParent(&Form);
  // Gives the columns the widths 30, 31 and 32, different from each other so that the order in the
  // stored text is checked too.
  for (Integer c = 0; c < 3; ++c) view.Columns()->Add()->SetWidth(30 + c);
  SaveListViewColWidths("TLSelKonF", "Lv2Width", &view);
  EXPECT_EQ(IniReadStr("TLSelKonF", "Lv2Width", ""), "30,31,32");

  const struct {
    const char* Stored;
    Integer Widths[3];
  } cases[] = {
      {"60,70,80,90", {60, 70, 80}},  // one more than the view has columns
      {"60", {60, 2, 3}},
      {"60,abc,80", {60, 0, 80}},
      {"", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    Store(std::string("[TLSelKonF]\nLv2Width=") + c.Stored + "\n");
    // Resets the widths to 1, 2 and 3 before each load; "60" must then leave 2 and 3 in the last
    // two columns.
    for (Integer col = 0; col < 3; ++col) view.Columns()->Items(col)->SetWidth(col + 1);
    LoadListViewColWidths("TLSelKonF", "Lv2Width", &view);
    for (Integer col = 0; col < 3; ++col) EXPECT_EQ(view.Columns()->Items(col)->Width(), c.Widths[col]);
  }
}

// ---- Cells from and to comma texts -----------------------------------------------------------------------

TEST_F(GridHelpersTest, ListToGridLineFillsColumnsOrRowsGrowingTheGridAndKeepingBlanks) {
  TStringList list;
  // The blanks around b belong to the field and must survive the parsing.
  list.Add("a, b ,c");
  // The quotes keep the first comma inside a field, so this item has two fields, "d,e" and "f".
  list.Add("\"d,e\",f");

  // Direction 0: columns 2 and 3 (the grid grows to 4 columns), 5 rows as asked.
  Grid.SetCells(2, 3, "old");
  // Start 2 plus two items needs four columns, one more than the fixture's three. The "old" text
  // sits in row 3 of column 2, past the three fields of the first item, so it must disappear.
  ListToGridLine(&Grid, 2, 0, 5, &list);
  EXPECT_EQ(Grid.ColCount(), 4);
  EXPECT_EQ(Grid.RowCount(), 5);
  EXPECT_EQ(Col(2), "a| b |c||");  // the cells past the last field are emptied
  EXPECT_EQ(Col(3), "d,e|f|||");

  // Direction 1: rows 1 and 2 of a grid already large enough; the column count stays without another size.
  ListToGridLine(&Grid, 1, 1, 0, &list);
  EXPECT_EQ(Grid.RowCount(), 5);
  EXPECT_EQ(Grid.ColCount(), 4);
  // Row 1 held " b " and "f" in columns 2 and 3 from the first call. The new line overwrites the
  // one and empties the other.
  EXPECT_EQ(Row(1), "a| b |c|");
  EXPECT_EQ(Row(2), "d,e|f||");

  // An empty list changes no cells.
  TStringList empty;
  // With start 0 and no items the needed size is 0, so the grid does not grow and the loop does
  // not run.
  ListToGridLine(&Grid, 0, 1, 0, &empty);
  EXPECT_EQ(Row(1), "a| b |c|");
}

TEST_F(GridHelpersTest, ARowGoesToCommaTextTrimmedAndComesBackOnlyIntoRowsOfTheGrid) {
  Grid.SetCells(0, 1, " 1 ");
  Grid.SetCells(1, 1, "二\t");
  // The third cell is empty, yet its separator remains, which gives the final comma.
  EXPECT_EQ(GridRowToCsv(&Grid, 1), "1,二,");

  CsvToGridRow(&Grid, "x,y", 2);
  EXPECT_EQ(Row(2), "x|y|");  // a missing field empties its cell
  CsvToGridRow(&Grid, "p,q,r,s", 3);
  EXPECT_EQ(Row(3), "p|q|r");

  // The row count and one past it are not rows of the grid: nothing is written there to show up later.
  CsvToGridRow(&Grid, "u,v,w", 4);
  CsvToGridRow(&Grid, "u,v,w", -1);
  // Growing the grid brings row 4 into view; a text written there by the call with row 4 would now
  // appear.
  Grid.SetRowCount(5);
  EXPECT_EQ(Row(4), "||");
}

TEST_F(GridHelpersTest, ACommaTextOfMoreThanAHundredAndOneFieldsFillsAWideRow) {
  Grid.SetColCount(120);
  AnsiString text;
  // Each field is its own index, so the text in cell 119 shows at once whether any field was lost
  // or moved.
  for (Integer c = 0; c < 120; ++c) text += (c > 0 ? "," : "") + IntToStr(c);
  CsvToGridRow(&Grid, text, 1);
  EXPECT_EQ(Grid.Cells(119, 1), "119");
  // The fields have no surrounding blanks, so trimming changes nothing and the round trip must
  // give the same text.
  EXPECT_EQ(GridRowToCsv(&Grid, 1), text);
}

// ---- Ranges of cells -------------------------------------------------------------------------------------

TEST_F(GridHelpersTest, CopyAndClearCoverTheirRangesOnly) {
  // The source is smaller than the target in both directions, so cell (2, 2) lies outside the
  // copied area and must keep its text.
  TStringGrid source(&Form);
  source.SetColCount(2);
  source.SetRowCount(2);
  source.SetCells(0, 0, "a");
  source.SetCells(1, 1, "d");
  Grid.SetCells(2, 2, "kept");
  CopyGridCells(&source, &Grid);
  EXPECT_EQ(Row(0), "a||");
  EXPECT_EQ(Row(1), "|d|");
  EXPECT_EQ(Grid.Cells(2, 2), "kept");
  EXPECT_EQ(Grid.ColCount(), 3);

  for (Integer r = 0; r < 4; ++r) {
    for (Integer c = 0; c < 3; ++c) Grid.SetCells(c, r, "x");
  }
  // The arguments are top, bottom, left, right: rows 1 to 2 of column 1 only.
  ClearGridRange(&Grid, 1, 2, 1, 1);
  EXPECT_EQ(Row(0), "x|x|x");
  EXPECT_EQ(Row(1), "x||x");
  EXPECT_EQ(Row(2), "x||x");
  EXPECT_EQ(Row(3), "x|x|x");
  ClearGridCells(&Grid);  // the fixed row and column stay
  // These checks rely on the grid having one fixed row and one fixed column, which the fixture
  // leaves at their defaults.
  EXPECT_EQ(Row(0), "x|x|x");
  EXPECT_EQ(Col(0), "x|x|x|x");
  EXPECT_EQ(Row(3), "x||");
}

TEST_F(GridHelpersTest, FitGridCellsSpreadsTheSizeAndLeavesAnAxisOfOneCellAlone) {
  Grid.SetBounds(0, 0, 300, 200);
  Grid.SetColWidths(0, 40);
  Grid.SetRowHeights(0, 20);
  FitGridCells(&Grid);
  // (300 - 3 lines - 40 - 4) div 2 and (200 - 4 lines - 20 - 4) div 3.
  EXPECT_EQ(Grid.ColWidths(0), 40);
  EXPECT_EQ(Grid.ColWidths(1), 126);
  EXPECT_EQ(Grid.ColWidths(2), 126);
  EXPECT_EQ(Grid.RowHeights(0), 20);
  EXPECT_EQ(Grid.RowHeights(3), 57);

  Grid.SetFixedCols(0);
  // A single column would make the divisor cols - 1 zero, so FitGridCells must skip the widths.
  // The heights are still fitted, and row 1 stays at 57.
  Grid.SetColCount(1);
  Grid.SetColWidths(0, 33);
  FitGridCells(&Grid);
  EXPECT_EQ(Grid.ColWidths(0), 33);
  EXPECT_EQ(Grid.RowHeights(1), 57);
}

// ---- Current cell and pointer ----------------------------------------------------------------------------

TEST_F(GridHelpersTest, GridCellByIndexCountsRowWiseOrColumnWise) {
  // A grid of three by three gives both orders the same divisor, so index 7 lands on mirrored
  // cells: column 1, row 2 by rows and column 2, row 1 by columns.
  Grid.SetRowCount(3);
  const struct {
    Integer Order;
    Integer N;
    Integer Col;
    Integer Row;
  } cases[] = {
      {0, 7, 1, 2},  // 3 columns: 7 = 2 x 3 + 1
      {1, 7, 2, 1},  // 3 rows
      {0, 0, 0, 0},
      {2, 7, 1, 1},  // another order leaves the current cell
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.Order << " n " << c.N);
    // Starting from (1, 1) gives the unknown order 2 a position to keep; that case expects exactly
    // this cell.
    Grid.SetCol(1);
    Grid.SetRow(1);
    GridCellByIndex(&Grid, c.Order, c.N);
    EXPECT_EQ(Grid.Col(), c.Col);
    EXPECT_EQ(Grid.Row(), c.Row);
  }
  EXPECT_THROW(GridCellByIndex(&Grid, 0, 9), EInvalidGridOperation);  // row 3 of 3
}

TEST_F(GridHelpersTest, ThePointerLandsAtTheCellsPositionAndGotoFocusMakesTheGridActive) {
  // The form and the grid both sit away from the origin, so client and screen coordinates differ
  // and a skipped conversion would show.
  Form.SetBounds(100, 100, 500, 300);
  Grid.SetBounds(10, 10, 400, 200);
  Grid.SetColWidths(1, 200);  // wider than the default 64
  Form.Show();
  const TRect cell = Grid.CellRect(1, 2);
  // The offsets follow from default cells of 64 by 24: half is (32, 12), and the size less 4 is
  // (60, 20). Position 7 is none of the known ones and adds nothing.
  const struct {
    Integer Position;
    TPoint Offset;
  } cases[] = {{0, {4, 4}}, {1, {32, 12}}, {2, {60, 20}}, {7, {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Position);
    MoveMouseToCell(&Grid, 1, 2, c.Position);
    EXPECT_EQ(Mouse->CursorPos(), Grid.ClientToScreen(Point(cell.Left + c.Offset.X, cell.Top + c.Offset.Y)));
  }
  // Half the default width, so left of the wide cell's centre.
  MoveMouseToCell(&Grid, 1, 2, 1);
  // The cell is 200 wide, so its centre is 100 pixels in while the pointer stands at 32.
  EXPECT_LT(Mouse->CursorPos().X, Grid.ClientToScreen(Point((cell.Left + cell.Right) / 2, 0)).X);

  GridGotoCellFocus(&Form, &Grid, 2, 3);
  EXPECT_EQ(Grid.Col(), 2);
  EXPECT_EQ(Grid.Row(), 3);
  // The rectangle is read after the call, so it describes the cell where any scrolling has left
  // it.
  const TRect target = Grid.CellRect(2, 3);
  EXPECT_EQ(Mouse->CursorPos(), Grid.ClientToScreen(Point(target.Left + 32, target.Top + 12)));
  EXPECT_EQ(Form.ActiveControl(), &Grid);
}

// ---- The corner mark of a cell ---------------------------------------------------------------------------

TEST_F(GridHelpersTest, TheCornerMarkSitsInTheTopRightCornerAndItsHitAreaIsWidened) {
  Grid.SetBounds(0, 0, 300, 200);
  const TRect cell = Grid.CellRect(1, 1);
  TRect mark;
  // With draw false the rectangle is only computed, so no painting needs to be under way.
  CellCornerMarkRect(&Grid, 1, 1, false, mark);
  EXPECT_EQ(mark, Rect(cell.Right - 14, cell.Top + 4, cell.Right - 4, cell.Top + 14));

  const struct {
    const char* Where;
    TPoint Point;
    bool Inside;
  } cases[] = {
      {"10 right of the box", {mark.Right + 10, mark.Top}, true},
      {"12 right, 12 below", {mark.Right + 12, mark.Bottom + 12}, true},
      {"13 right", {mark.Right + 13, mark.Top}, false},
      {"6 left, 6 above", {mark.Left - 6, mark.Top - 6}, true},
      {"10 left of the box", {mark.Left - 10, mark.Top}, false},
      {"7 above", {mark.Left, mark.Top - 7}, false},
  };
  // The cases test the uneven margins from both sides: 10 pixels to the right is a hit and 10 to
  // the left a miss, while 12 right and 6 left are the last positions that count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Where);
    EXPECT_EQ(PointInCellCornerMark(&Grid, 1, 1, c.Point), c.Inside);
  }
}

TEST_F(GridHelpersTest, TheCornerMarkIsDrawnYellowAtTheLeftAndTopAndBlackAtTheRightAndBottom) {
  Grid.SetBounds(0, 0, 300, 200);
  Grid.SetDefaultDrawing(true);
  TRect mark;
  // The mark is drawn from the paint handler, and its rectangle is captured by reference so that
  // the test can look up the pixels afterwards.
  Grid.OnDrawCell = [&mark, this](TObject*, Integer ACol, Integer ARow, const TRect&, TGridDrawState) {
    if (ACol == 1 && ARow == 1) CellCornerMarkRect(&Grid, 1, 1, true, mark);
  };
  Form.Show();
  std::unique_ptr<TBitmap> image(GrabControl(&Grid));
  // Stops the test if no usable rectangle came from the handler, before pixels are read at
  // positions derived from it.
  ASSERT_GT(mark.Right, 0);
  // In the grab the client area starts 2 pixels in, inside the grid's border.
  OffsetRect(mark, 2, 2);
  TCanvas* canvas = image->Canvas();
  EXPECT_EQ(canvas->Pixels(mark.Left, mark.Top + 5), clYellow);
  EXPECT_EQ(canvas->Pixels(mark.Left + 5, mark.Top), clYellow);
  // The right and bottom edges of a rectangle lie just outside what is drawn, so the black lines
  // are found one pixel before them.
  EXPECT_EQ(canvas->Pixels(mark.Right - 1, mark.Top + 5), clBlack);
  EXPECT_EQ(canvas->Pixels(mark.Left + 5, mark.Bottom - 1), clBlack);
  EXPECT_EQ(canvas->Pixels(mark.Left + 5, mark.Top + 5), clWhite);  // a frame over the cell, not a box
}

TEST(GridRects, PointInRectTakesTheEdgesAndMakeInflatedRectGrowsBothSides) {
  const TRect r = Rect(10, 20, 30, 40);
  EXPECT_TRUE(PointInRect(10, 20, r));
  // The bottom right corner itself is inside, and one pixel further right, below, is outside.
  EXPECT_TRUE(PointInRect(30, 40, r));
  EXPECT_FALSE(PointInRect(31, 30, r));
  EXPECT_FALSE(PointInRect(20, 19, r));
  TRect grown;
  // Expected are 10 - 3, 20 - 5, 30 + 3 and 40 + 5.
  MakeInflatedRect(10, 20, 30, 40, 3, 5, grown);
  EXPECT_EQ(grown, Rect(7, 15, 33, 45));
}

TEST_F(GridHelpersTest, ShowOnlyTabShowsOnePageTabOrNoneForAPageThatIsNotThere) {
  TPageControl pages(&Form);
  pages.SetParent(&Form);
  TTabSheet* sheets[3];
  for (TTabSheet*& sheet : sheets) {
    // The sheets take the form as their owner, so the test deletes none of them itself.
    sheet = new TTabSheet(&Form);
    sheet->SetPageControl(&pages);
  }
  ShowOnlyTab(&pages, 1);
  EXPECT_FALSE(sheets[0]->TabVisible());
  EXPECT_TRUE(sheets[1]->TabVisible());
  EXPECT_FALSE(sheets[2]->TabVisible());
  // The pages are numbered 0 to 2, so 3 matches none, and the tab shown by the previous call must
  // be hidden again.
  ShowOnlyTab(&pages, 3);
  for (TTabSheet* sheet : sheets) EXPECT_FALSE(sheet->TabVisible());
}

}  // namespace
