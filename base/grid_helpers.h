// Small routines the record screens use on string grids, list views and page controls: column widths kept
// in the program's settings file, rows and columns filled from comma texts, cleared and copied cells, free
// space spread over the columns and rows, a cell chosen by a running index, the pointer put into a cell, and
// the small mark in a cell's top-right corner. They keep no state; main thread only, as the controls.
//
// Stored widths: a string grid's as the comma text of every width under "<section>_<name>", key
// "CommaText" (ini_settings.h); a list view's joined by "," under the caller's section and key. Comma texts
// are split without a limit on the number of fields.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

class TCustomForm;
class TListView;
class TPageControl;
class TStringGrid;
class TStrings;

// ---- Stored column widths --------------------------------------------------------------------------------
void SaveGridColWidths(const AnsiString& section, const AnsiString& name, TStringGrid* grid);
// Nothing for an empty section or no stored text; else the first stored widths, never more than the grid
// has columns, each read leniently (a text that is no number gives 0). The other columns keep their widths.
void LoadGridColWidths(const AnsiString& section, const AnsiString& name, TStringGrid* grid);
// REQUIRES: the view has at least one column (a view without columns stores an empty text).
void SaveListViewColWidths(const AnsiString& section, const AnsiString& key, TListView* view);
// Nothing when the stored text is empty; else the first stored widths, never more than the view has columns.
void LoadListViewColWidths(const AnsiString& section, const AnsiString& key, TListView* view);

// ---- Cells from and to comma texts -----------------------------------------------------------------------
// Each item of list is the comma text of one grid line (blanks inside fields kept): direction 0 fills the
// columns start, start + 1, ... and direction 1 the rows, each line cleared first and filled in order. The
// grid grows to hold those lines; an otherSize above 0 sets the other count (rows for direction 0, columns
// for 1). An empty list changes no cells.
void ListToGridLine(TStringGrid* grid, Integer start, Integer direction, Integer otherSize, TStrings* list);
// The trimmed cells of the row from column 0 on, joined by ",".
AnsiString GridRowToCsv(TStringGrid* grid, Integer row);
// Field c of the comma text into cell (c, row) for every column c (an empty cell for a missing field).
// Only a row of the grid is written: a row at or past RowCount, or a negative one, changes nothing.
void CsvToGridRow(TStringGrid* grid, const AnsiString& text, Integer row);

// ---- Ranges of cells -------------------------------------------------------------------------------------
// Every cell of source (its own counts) into the same cell of dest; dest's counts stay.
void CopyGridCells(TStringGrid* source, TStringGrid* dest);
// Empties the cells from column left to right and row top to bottom, both ends included.
void ClearGridRange(TStringGrid* grid, Integer top, Integer bottom, Integer left, Integer right);
// ClearGridRange of every cell that is not fixed.
void ClearGridCells(TStringGrid* grid);
// Spreads the grid's width over columns 1 to the last and its height over rows 1 to the last, allowing a
// one-pixel line per cell and 4 pixels of border; column 0 and row 0 keep their sizes, and so does an axis
// with a single column (row).
void FitGridCells(TStringGrid* grid);

// ---- Current cell and pointer ----------------------------------------------------------------------------
// Makes the n-th cell current, counted row by row (order 0) or column by column (order 1) from cell (0, 0);
// other orders change nothing. A cell outside the grid raises the grid's EInvalidGridOperation.
void GridCellByIndex(TStringGrid* grid, Integer order, Integer n);
// Puts the pointer into the cell, measured from its top-left corner: position 0 at (4, 4), 1 at half the
// default column width and row height, 2 at the default width and height less 4; any other position at the
// corner itself.
void MoveMouseToCell(TStringGrid* grid, Integer col, Integer row, Integer position);
// Makes the cell current, puts the pointer into it (position 1) and makes the grid the form's active control.
void GridGotoCellFocus(TCustomForm* form, TStringGrid* grid, Integer col, Integer row);

// ---- The corner mark of a cell ---------------------------------------------------------------------------
// A 10-pixel box inside the cell's top-right corner: from 14 to 4 pixels left of its right edge and from 4 to
// 14 pixels below its top. With draw set it is first drawn on the grid's canvas (while the grid paints):
// yellow left and top edges, black right and bottom edges, one pixel wide.
void CellCornerMarkRect(TStringGrid* grid, Integer col, Integer row, bool draw, TRect& rect);
// True for a point (client coordinates) in the corner mark widened by 6 pixels at the left and top and by 12
// at the right and bottom, so that a click beside the small box still hits it.
bool PointInCellCornerMark(TStringGrid* grid, Integer col, Integer row, const TPoint& point);
// x from left to right and y from top to bottom, the edges included.
bool PointInRect(Integer x, Integer y, const TRect& rect);
// The rectangle grown by dx at the left and right and by dy at the top and bottom.
void MakeInflatedRect(Integer left, Integer top, Integer right, Integer bottom, Integer dx, Integer dy, TRect& rect);

// Shows the tab of page n and hides every other tab (all of them for an n that is no page).
void ShowOnlyTab(TPageControl* pages, Integer n);
