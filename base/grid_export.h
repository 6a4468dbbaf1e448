// A string grid handed to the desktop's spreadsheet: every cell, row 0 first and fixed cells included, as
// a CSV file in the temporary folder (UTF-8 with a byte-order mark, lines ending in CR LF), opened with the
// program the desktop gives CSV files. A cell that is no number and begins with "=", "+", "-" or "@" gets a
// leading apostrophe, so that no text of the grid turns into a formula. Main thread.
#pragma once

#include <string>

#include "platform/rtl/sys_types.h"

class TStringGrid;

// The CSV text of the grid (UTF-8 bytes, byte-order mark first). A field holding a comma, a double quote,
// a line break or blanks at either end is quoted, its quotes doubled.
std::string GridToCsv(const TStringGrid* grid);

// Writes GridToCsv to a new file of the temporary folder and opens it. Raises Exception "File access error
// (<file>)" when the file cannot be written and "表計算ソフトで開けません (<file>)" when nothing opens it.
void ExportGridToExcel(const TStringGrid* grid);
