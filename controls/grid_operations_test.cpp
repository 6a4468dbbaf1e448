/*
 * Checks the grid operations on a real grid placed on a form. The fixture fills the grid with
 * texts that name their own column and row, so a dump of the cells shows where each one ended up.
 * Most operations run through one table that compares the answer and the dump, with the grid
 * refilled before each case. Separate tests cover what a dump of texts cannot show or what needs
 * another grid: object ownership, leftover cells, totals, sizes and dropped files.
 */
#include "controls/grid_operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

namespace {

// An object that counts its own destruction, to see which cells free theirs.
class TTally : public TObject {
 public:
  // The counter belongs to the test and must outlive the object, which writes to it when
  // destroyed.
  explicit TTally(int* freed) : FFreed(freed) {}
  ~TTally() override { ++*FFreed; }

 private:
  int* FFreed;
};

// A 3 x 3 grid whose cells read "<column><row>", one fixed column and row.
class GridOperationsTest : public testing::Test {
 protected:
  GridOperationsTest() {
    Grid.SetParent(&Form);
    Reset();
  }
  // Brings back counts, fixed lines and texts after a case that changed them. Objects are not
  // touched, so a test that sets some must deal with them itself.
  void Reset() {
    Grid.SetColCount(3);
    Grid.SetRowCount(3);
    // A case that left a single row or column took its fixed one with it.
    Grid.SetFixedCols(1);
    Grid.SetFixedRows(1);
    // Column comes first in the text: column 2, row 1 reads "21".
    for (Integer r = 0; r < 3; ++r) {
      for (Integer c = 0; c < 3; ++c) Grid.SetCells(c, r, IntToStr(c) + IntToStr(r));
    }
  }
  // The cells row by row: "00 10 20/01 11 21/...", an empty cell as "-".
  AnsiString Dump() {
    // Only texts are shown; the tests that care about object references ask the grid for them.
    AnsiString text;
    for (Integer r = 0; r < Grid.RowCount(); ++r) {
      if (r > 0) text += "/";
      for (Integer c = 0; c < Grid.ColCount(); ++c) {
        if (c > 0) text += " ";
        text += Grid.Cells(c, r).empty() ? AnsiString("-") : Grid.Cells(c, r);
      }
    }
    return text;
  }

  // Form stands before Grid because members are built in this order and destroyed in reverse: the
  // form exists when the grid takes its address and outlives it.
  TForm Form{nullptr};
  TStringGrid Grid{&Form};
};

// Failing cases are dumped too: a rejected index must leave all nine cells alone, while a short
// list or a removal that stops early must still have done its part.
TEST_F(GridOperationsTest, EachOperationGuardsItsIndexesAndMovesWholeCells) {
  TStringList three;
  three.SetCommaText("a,b,c");
  TStringList two;
  two.SetCommaText("x,y");
  const struct {
    const char* Name;
    // Functions that take just the grid go in by name; the others are wrapped in a lambda that
    // supplies their indexes.
    std::function<bool(TStringGrid*)> Run;
    bool Result;
    const char* Cells;
  } cases[] = {
      {"set col", [&](TStringGrid* g) { return GridSetColStrings(g, 1, &three); }, true, "00 a 20/01 b 21/02 c 22"},
      {"set col short", [&](TStringGrid* g) { return GridSetColStrings(g, 1, &two); }, false,
       "00 x 20/01 y 21/02 12 22"},
      {"set row", [&](TStringGrid* g) { return GridSetRowStrings(g, 2, &three); }, true, "00 10 20/01 11 21/a b c"},
      {"set row short", [&](TStringGrid* g) { return GridSetRowStrings(g, 0, &two); }, false,
       "x y 20/01 11 21/02 12 22"},
      {"add col", GridAddCol, true, "00 10 20 -/01 11 21 -/02 12 22 -"},
      {"add row", GridAddRow, true, "00 10 20/01 11 21/02 12 22/- - -"},
      {"insert col 0", [](TStringGrid* g) { return GridInsertCol(g, 0); }, true, "- 00 10 20/- 01 11 21/- 02 12 22"},
      {"insert col 2", [](TStringGrid* g) { return GridInsertCol(g, 2); }, true, "00 10 - 20/01 11 - 21/02 12 - 22"},
      {"insert col 3", [](TStringGrid* g) { return GridInsertCol(g, 3); }, false, "00 10 20/01 11 21/02 12 22"},
      {"insert col -1", [](TStringGrid* g) { return GridInsertCol(g, -1); }, false, "00 10 20/01 11 21/02 12 22"},
      {"insert row 1", [](TStringGrid* g) { return GridInsertRow(g, 1); }, true, "00 10 20/- - -/01 11 21/02 12 22"},
      {"insert row 3", [](TStringGrid* g) { return GridInsertRow(g, 3); }, false, "00 10 20/01 11 21/02 12 22"},
      {"remove col 0", [](TStringGrid* g) { return GridRemoveCol(g, 0); }, true, "10 20/11 21/12 22"},
      {"remove col 2", [](TStringGrid* g) { return GridRemoveCol(g, 2); }, true, "00 10/01 11/02 12"},
      {"remove col 3", [](TStringGrid* g) { return GridRemoveCol(g, 3); }, false, "00 10 20/01 11 21/02 12 22"},
      {"remove row 1", [](TStringGrid* g) { return GridRemoveRow(g, 1); }, true, "00 10 20/02 12 22"},
      {"remove row -1", [](TStringGrid* g) { return GridRemoveRow(g, -1); }, false, "00 10 20/01 11 21/02 12 22"},
      // Blocks of rows end as so many single inserts or removals at the same row would.
      {"insert rows 2 at 1", [](TStringGrid* g) { return GridInsertRows(g, 1, 2); }, true,
       "00 10 20/- - -/- - -/01 11 21/02 12 22"},
      {"insert rows at 3", [](TStringGrid* g) { return GridInsertRows(g, 3, 2); }, false,
       "00 10 20/01 11 21/02 12 22"},
      {"remove rows 2 at 0", [](TStringGrid* g) { return GridRemoveRows(g, 0, 2); }, true, "02 12 22"},
      {"remove rows past the end", [](TStringGrid* g) { return GridRemoveRows(g, 1, 5); }, false, "00 10 20"},
      {"remove rows down to the last", [](TStringGrid* g) { return GridRemoveRows(g, 0, 3); }, false, "02 12 22"},
      {"move col 0 to 2", [](TStringGrid* g) { return GridMoveColData(g, 0, 2); }, true,
       "10 20 00/11 21 01/12 22 02"},
      {"move col 2 to 0", [](TStringGrid* g) { return GridMoveColData(g, 2, 0); }, true,
       "20 00 10/21 01 11/22 02 12"},
      {"move col to 3", [](TStringGrid* g) { return GridMoveColData(g, 0, 3); }, false,
       "00 10 20/01 11 21/02 12 22"},
      {"move row 2 to 0", [](TStringGrid* g) { return GridMoveRowData(g, 2, 0); }, true,
       "02 12 22/00 10 20/01 11 21"},
      {"move row from -1", [](TStringGrid* g) { return GridMoveRowData(g, -1, 0); }, false,
       "00 10 20/01 11 21/02 12 22"},
      {"swap cols", [](TStringGrid* g) { return GridSwapCols(g, 0, 2); }, true, "20 10 00/21 11 01/22 12 02"},
      {"swap cols outside", [](TStringGrid* g) { return GridSwapCols(g, 0, 5); }, false,
       "00 10 20/01 11 21/02 12 22"},
      {"swap rows", [](TStringGrid* g) { return GridSwapRows(g, 1, 2); }, true, "00 10 20/02 12 22/01 11 21"},
      {"clear all", GridClearAllCells, true, "- - -/- - -/- - -"},
      {"clear range", [](TStringGrid* g) { return GridClearCellRange(g, 1, 0, 2, 1); }, true,
       "00 - -/01 - -/02 12 22"},
      {"clear empty range", [](TStringGrid* g) { return GridClearCellRange(g, 2, 0, 1, 2); }, true,
       "00 10 20/01 11 21/02 12 22"},
      {"clear data", GridClearDataCells, true, "00 10 20/01 - -/02 - -"},
  };
  // The trace puts the name of the case into a failure message, since all cases share the same two
  // checks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    EXPECT_EQ(c.Run(&Grid), c.Result);
    EXPECT_EQ(Dump(), c.Cells);
  }
}

TEST_F(GridOperationsTest, TheLastColumnOrRowIsNeverRemoved) {
  // Without fixed lines, the one column and row that remain hold plain data. Removing then has
  // min(1, 1, 0) = 0 lines to take, so the answer is false and the cell keeps its text.
  Grid.SetFixedCols(0);
  Grid.SetFixedRows(0);
  Grid.SetColCount(1);
  Grid.SetRowCount(1);
  EXPECT_FALSE(GridRemoveCol(&Grid, 0));
  EXPECT_FALSE(GridRemoveRow(&Grid, 0));
  EXPECT_EQ(Grid.ColCount(), 1);
  EXPECT_EQ(Dump(), "00");
}

TEST_F(GridOperationsTest, ALineAddedAfterTheCountWasLoweredShowsNoOldText) {
  // The fixture wrote 3 x 3 cells, so texts such as "02" and "20" were set in the lines that now
  // drop out of the grid.
  Grid.SetRowCount(2);
  Grid.SetColCount(2);
  EXPECT_TRUE(GridAddRow(&Grid));
  // The new row was blanked over two columns only, so this call must also blank the corner at
  // column 2, row 2, where "22" once stood.
  EXPECT_TRUE(GridAddCol(&Grid));
  EXPECT_EQ(Dump(), "00 10 -/01 11 -/- - -");
  EXPECT_EQ(Grid.ColWidths(2), Grid.DefaultColWidth());
}

// Follows two objects through a swap, an insert, a clear and a removal, and counts the frees at
// the end of the chain.
TEST_F(GridOperationsTest, ObjectsTravelWithTheirCellsAndOnlyARemovedLineFreesThem) {
  int freed = 0;
  TTally* a = new TTally(&freed);
  TTally* b = new TTally(&freed);
  Grid.SetObjects(1, 1, a);
  Grid.SetObjects(2, 2, b);
  // Columns 1 and 2 change places: a goes from (1, 1) to (2, 1), b from (2, 2) to (1, 2).
  EXPECT_TRUE(GridSwapCols(&Grid, 1, 2));
  EXPECT_EQ(Grid.Objects(2, 1), a);
  EXPECT_EQ(Grid.Objects(1, 2), b);
  // A row inserted at the top pushes both objects down by one: a to (2, 2), b to (1, 3).
  EXPECT_TRUE(GridInsertRow(&Grid, 0));
  EXPECT_EQ(Grid.Objects(2, 2), a);
  EXPECT_TRUE(GridClearCellRange(&Grid, 1, 3, 1, 3));  // references cleared, nothing freed
  EXPECT_EQ(Grid.Objects(1, 3), nullptr);
  EXPECT_EQ(freed, 0);
  // Row 2 now holds a, so removing it frees exactly that object and brings the four rows back to
  // three.
  EXPECT_TRUE(GridRemoveRow(&Grid, 2));
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(Grid.RowCount(), 3);
  // The clear took b out of the grid without freeing it, so the test has to delete it.
  delete b;
}

TEST_F(GridOperationsTest, TotalsSumTheNumbersOfEachColumnAndRowAndMayHideAZeroSum) {
  Grid.SetColCount(4);
  Grid.SetRowCount(6);
  // Row 0 is fixed and row 5 is the totals row, so "t" and "x" are not summed. Column 1 gives 1 +
  // 2.5 = 3.5, with the empty cell and "a" adding nothing; in column 2 the spaces around " 2 "
  // must be trimmed for the sum to reach 0.
  const char* column1[6] = {"t", "1", "2.5", "", "a", "x"};
  const char* column2[6] = {"t", " 2 ", "0", "", "-2", ""};
  for (Integer r = 0; r < 6; ++r) {
    Grid.SetCells(1, r, column1[r]);
    Grid.SetCells(2, r, column2[r]);
  }
  // Column 3 takes the row sums and starts out empty.
  Grid.Cols(3)->Clear();
  const struct {
    bool ZeroIsEmpty;
    const char* Total2;  // the sum of column 2, 2 + 0 - 2
  } cases[] = {{true, ""}, {false, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ZeroIsEmpty);
    // The second case runs on the grid as the first left it, so it also shows that old totals are
    // not added in again.
    GridUpdateTotals(&Grid, 3, 5, c.ZeroIsEmpty);
    EXPECT_EQ(Grid.Cells(1, 5), "3.5");
    EXPECT_EQ(Grid.Cells(2, 5), c.Total2);
    EXPECT_EQ(Grid.Cells(3, 2), "2.5");  // 2.5 + 0
    EXPECT_EQ(Grid.Cells(3, 3), c.Total2);  // an empty row sums to 0
    // Column 1 holds "a" in this row, which is no number, so -2 is left.
    EXPECT_EQ(Grid.Cells(3, 4), "-2");
    EXPECT_EQ(Grid.Cells(3, 5), "3.5");  // the totals row is summed too
    EXPECT_EQ(Grid.Cells(0, 5), "");     // fixed columns get no sum
  }
  // Without a totals row or column nothing is written.
  Grid.Cols(3)->Clear();
  // A negative index switches its pass off; both are off here, so the column cleared above must
  // stay empty.
  GridUpdateTotals(&Grid, -1, -1, true);
  for (Integer r = 0; r < 6; ++r) EXPECT_EQ(Grid.Cells(3, r), "");
}

TEST_F(GridOperationsTest, WidthListsSetTheCountAndEveryNumberedSize) {
  TStringList widths;
  widths.SetCommaText("40,x,60,70");
  // The list has four lines and the grid three columns, so the count must grow before the last
  // width can be set.
  GridListToColWidths(&Grid, &widths);
  EXPECT_EQ(Grid.ColCount(), 4);
  EXPECT_EQ(Grid.ColWidths(0), 40);
  EXPECT_EQ(Grid.ColWidths(1), Grid.DefaultColWidth());  // no number: left as it was
  EXPECT_EQ(Grid.ColWidths(3), 70);
  TStringList back;
  GridColWidthsToList(&Grid, &back);
  EXPECT_EQ(back.CommaText(), Format("40,%d,60,70", {Grid.DefaultColWidth()}));

  TStringList heights;
  heights.SetCommaText("18,30");
  // Here the list is shorter than the grid, so the count falls from three rows to two.
  GridListToRowHeights(&Grid, &heights);
  EXPECT_EQ(Grid.RowCount(), 2);
  EXPECT_EQ(Grid.RowHeights(1), 30);
  // The list still holds the four widths; the result matches only because the function clears it
  // first.
  GridRowHeightsToList(&Grid, &back);
  EXPECT_EQ(back.CommaText(), "18,30");
}

TEST_F(GridOperationsTest, DroppedFilesReachTheHandlerWholeWithTheCellUnderThePoint) {
  // The grid needs a size large enough for the cell at column 2, row 1 to lie under a point.
  Grid.SetBounds(0, 0, 300, 120);
  // 3 + 296 + 4 = 303 characters, long enough to show a name being cut on its way to the handler.
  const AnsiString longName = "C:\\" + AnsiString(296, 'f') + ".txt";
  ASSERT_EQ(longName.size(), 303u);
  TStringList files;
  files.Add(longName);
  files.Add("C:\\b.txt");
  // -9 is neither the expected cell nor the -1 that GridDropFiles starts from, so a handler that
  // did not run would show.
  Integer cellX = -9;
  Integer cellY = -9;
  AnsiString names;
  bool inClient = false;
  const TDropFilesEvent handler = [&](TObject*, Integer, Integer, Integer cx, Integer cy, TStrings* list,
                                      bool client) {
    cellX = cx;
    cellY = cy;
    // The text is copied inside the handler because the list is freed once GridDropFiles returns.
    names = list->Text();
    inClient = client;
  };
  // The point is taken from the cell's own rectangle, 3 pixels in from its top left corner, so the
  // test does not depend on the default column and row sizes.
  const TRect cell = Grid.CellRect(2, 1);
  GridDropFiles(&Grid, handler, &files, Point(cell.Left + 3, cell.Top + 3), true);
  EXPECT_EQ(cellX, 2);
  EXPECT_EQ(cellY, 1);
  EXPECT_EQ(names, files.Text());
  EXPECT_TRUE(inClient);
  GridDropFiles(&Grid, nullptr, &files, Point(1, 1), true);  // no handler: nothing happens
}

}  // namespace
