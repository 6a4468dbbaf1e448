// The row and column operations the program's string grids offer alike, over any TStringGrid: filling a
// column or row from a list, appending, inserting, removing, moving and swapping columns and rows, clearing
// cells, the totals row and column, the width and height lists, and the event for dropped files. A cell is
// its text and its object reference; moving a cell moves both. Each operation answers false for an index
// outside the grid and otherwise true, unless a step on one row or column failed: the others are still
// done and the answer is false. They keep no state; main thread only, as the grids.
#pragma once

#include "controls/grid_draw.h"
#include "platform/rtl/sys_types.h"

class TStringGrid;
class TStrings;

// Row r from 0 takes Strings[r]; a row without a string keeps its cell and makes the answer false.
bool GridSetColStrings(TStringGrid* Grid, Integer ACol, const TStrings* Strings);
// Column c from 0 takes Strings[c]; a column without a string keeps its cell and makes the answer false.
bool GridSetRowStrings(TStringGrid* Grid, Integer ARow, const TStrings* Strings);
// One more column (row) at the end, at the default size and empty whatever it held before.
bool GridAddCol(TStringGrid* Grid);
bool GridAddRow(TStringGrid* Grid);
// One more column (row); from ACol (ARow) on the cells move one place on and ACol (ARow) is left empty.
// False when the index lies outside 0 .. count - 1.
bool GridInsertCol(TStringGrid* Grid, Integer ACol);
bool GridInsertRow(TStringGrid* Grid, Integer ARow);
// Frees the objects of the column (row), closes the gap and drops the count by one. False when the index
// lies outside the grid or only one column (row) is left; when a step failed the count stays.
bool GridRemoveCol(TStringGrid* Grid, Integer ACol);
bool GridRemoveRow(TStringGrid* Grid, Integer ARow);
// Count rows at once, each cell moved only once, with what Count calls of GridInsertRow (GridRemoveRow) at
// ARow would leave. Removing stops where those calls would start to fail (ARow no longer inside, or one row
// left): GridRemovableRows is how many go, and GridRemoveRows is false when that is fewer than Count.
bool GridInsertRows(TStringGrid* Grid, Integer ARow, Integer Count);
bool GridRemoveRows(TStringGrid* Grid, Integer ARow, Integer Count);
Integer GridRemovableRows(TStringGrid* Grid, Integer ARow, Integer Count);
// The cells of column (row) FromIndex go to ToIndex, those between shift by one. False when either index
// lies outside the grid.
bool GridMoveColData(TStringGrid* Grid, Integer FromIndex, Integer ToIndex);
bool GridMoveRowData(TStringGrid* Grid, Integer FromIndex, Integer ToIndex);
// Exchanges two columns (rows). False when either index lies outside the grid.
bool GridSwapCols(TStringGrid* Grid, Integer Index1, Integer Index2);
bool GridSwapRows(TStringGrid* Grid, Integer Index1, Integer Index2);
// Empties every cell, fixed ones included (objects are not freed).
bool GridClearAllCells(TStringGrid* Grid);
// Empties the text and clears the object reference (without freeing it) of every cell from
// (FromCol, FromRow) to (ToCol, ToRow), both ends included; an empty range does nothing.
bool GridClearCellRange(TStringGrid* Grid, Integer FromCol, Integer FromRow, Integer ToCol, Integer ToRow);
// Makes the first cell that is not fixed current, then empties every cell that is not fixed.
bool GridClearDataCells(TStringGrid* Grid);

// The totals: with TotalRow >= 0, every column from FixedCols on gets the sum of its data rows but the
// totals row (trimmed texts, empty ones 0, texts that are no number left out) in row TotalRow; then, with
// TotalCol >= 0, every data row (the totals row included) gets the sum of its non-empty cells but the
// totals column in column TotalCol. Sums are written as FloatToStr; with ZeroIsEmpty a sum of 0 leaves its
// cell empty.
void GridUpdateTotals(TStringGrid* Grid, Integer TotalCol, Integer TotalRow, bool ZeroIsEmpty);

// The widths of every column (heights of every row) into List, one decimal number a line.
void GridColWidthsToList(TStringGrid* Grid, TStrings* List);
void GridRowHeightsToList(TStringGrid* Grid, TStrings* List);
// ColCount (RowCount) becomes the number of lines, then each column (row) takes the width (height) on its
// line; a line that is no number leaves its column (row) as it was.
void GridListToColWidths(TStringGrid* Grid, const TStrings* List);
void GridListToRowHeights(TStringGrid* Grid, const TStrings* List);

// Fires OnDropFiles, when assigned, with the drop point, the cell under it and a list of its own holding
// the dropped names.
void GridDropFiles(TStringGrid* Grid, const TDropFilesEvent& OnDropFiles, const TStrings* Files,
                   const TPoint& Point, bool InClient);
