// A calendar grid printed as ruled boxes: the grid's columns and rows scaled into a rectangle of the page,
// shaded fixed cells and rows, black row and column rules and red rules under chosen rows. The row edges of
// the last printed grid stay for GridCellBoxRect, so that a printout can then write into any cell. Main
// thread only, on the print canvas of the running job.
#pragma once

#include <bitset>
#include <vector>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

class TCustomGrid;

// A set of row numbers 0 to 255.
using TPrnRowSet = std::bitset<256>;

// Prints grid into rect: a frame (pen 3), every row's lower rule (black, 1; red, 2 for the rows in
// redLines), row bands filled 0xF4F8FF for the rows in filledRows or, with alternateShading and no filled
// rows, 0xE6FFFF on even rows, the fixed columns and rows in 0xFFF5EC with shadeFixedCells, and a black
// rule at the right of every visible column that ends left of the rectangle's right. Column widths scale by
// rect width / the sum of all widths and row heights by rect height / the grid's height; a column of width 0
// takes no room, the last visible column ends at the right and the last row at the bottom. cellBoxes gets
// one box a column (column edge to next edge, rect top to bottom). Fills go under the rules.
void PrnGridCalendar(const TRect& rect, const TCustomGrid* grid, std::vector<TRect>& cellBoxes,
                     const TPrnRowSet& redLines, const TPrnRowSet& filledRows, bool alternateShading,
                     bool shadeFixedCells);

// The printed cell (col, row): left and right from its column's box, top and bottom from the row edges
// of the last PrnGridCalendar. False, and out untouched, for a cell outside them.
bool GridCellBoxRect(Integer col, Integer row, const std::vector<TRect>& cellBoxes, TRect& out);
