/*
 * Edits the cells, counts and sizes of a string grid by index. Work on whole columns and rows
 * shares one set of routines: a small axis value holds the grid and a direction, and the public
 * functions pick the direction and pass their indexes on. A cell is read as text plus object
 * reference and written back through the axis, so a shift is a run of copies whose order decides
 * whether data survives. Growing sets the new count before cells move, shrinking sets it
 * afterwards. Clearing, totals, sizes and dropped files work on the grid without the axis.
 */
#include "controls/grid_operations.h"

#include <algorithm>
#include <memory>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/grids.h"

namespace {

// One cell, as it moves.
struct TCell {
  // The object reference is borrowed: copying a cell copies the pointer, and dropping a TCell
  // frees nothing. A default TCell, with empty text and a null object, is what blanks a cell.
  AnsiString Text;
  TObject* Object = nullptr;
};

TCell GetCell(TStringGrid* grid, Integer col, Integer row) { return {grid->Cells(col, row), grid->Objects(col, row)}; }

void PutCell(TStringGrid* grid, Integer col, Integer row, const TCell& cell) {
  grid->SetCells(col, row, cell.Text);
  grid->SetObjects(col, row, cell.Object);
}

// The operations work on columns and rows alike: an axis turns (line, position) into (column, row).
struct TAxis {
  TStringGrid* Grid;
  bool Columns;  // lines are columns, positions run over the rows
  // Asked of the grid at every call, so the answer changes after SetLines; a caller that needs the
  // old count takes it first.
  Integer Lines() const { return Columns ? Grid->ColCount() : Grid->RowCount(); }
  Integer Positions() const { return Columns ? Grid->RowCount() : Grid->ColCount(); }
  void SetLines(Integer count) const {
    if (Columns) {
      Grid->SetColCount(count);
    } else {
      Grid->SetRowCount(count);
    }
  }
  // With Columns true, (2, 0) is column 2, row 0; with it false, column 0, row 2.
  TCell Get(Integer line, Integer pos) const {
    return Columns ? GetCell(Grid, line, pos) : GetCell(Grid, pos, line);
  }
  void Put(Integer line, Integer pos, const TCell& cell) const {
    if (Columns) {
      PutCell(Grid, line, pos, cell);
    } else {
      PutCell(Grid, pos, line, cell);
    }
  }
  bool Inside(Integer line) const { return line >= 0 && line < Lines(); }
};

// Runs a step for every position; a step that raises makes the answer false, the others still run.
template <class Step>
bool EachPosition(const TAxis& axis, Step step) {
  bool ok = true;
  // The count is taken once, so a step may rewrite cells but must not change the number of
  // positions.
  const Integer positions = axis.Positions();
  for (Integer pos = 0; pos < positions; ++pos) {
    try {
      // A step that raises halfway is not undone, so its position may stay partly moved. Anything
      // not derived from Exception passes through and ends the loop.
      step(pos);
    } catch (const Exception&) {
      ok = false;
    }
  }
  return ok;
}

bool SetLineStrings(const TAxis& axis, Integer line, const TStrings* strings) {
  if (line < 0) return false;
  bool ok = true;
  for (Integer pos = 0; pos < axis.Positions(); ++pos) {
    // A null list fails at every position. Strings beyond the last position are ignored and do not
    // make the answer false.
    if (strings == nullptr || pos >= strings->Count()) {
      ok = false;
      continue;
    }
    // Put writes text and object together, so the present object is read back to survive the new
    // text.
    axis.Put(line, pos, TCell{strings->Strings(pos), axis.Get(line, pos).Object});
  }
  return ok;
}

bool AddLine(const TAxis& axis) {
  const Integer line = axis.Lines();
  axis.SetLines(line + 1);
  EachPosition(axis, [&](Integer pos) { axis.Put(line, pos, TCell()); });
  return true;
}

// Count lines inserted at line, each cell moved once: what Count single inserts there leave.
bool InsertLines(const TAxis& axis, Integer line, Integer count) {
  if (!axis.Inside(line) || count < 1) return false;
  // Index of the last line after growing: 3 lines and 2 more give 3 + 2 - 1 = 4.
  const Integer last = axis.Lines() + count - 1;
  axis.SetLines(last + 1);
  return EachPosition(axis, [&](Integer pos) {
    for (Integer l = last; l >= line + count; --l) axis.Put(l, pos, axis.Get(l - count, pos));
    // The opened lines may still hold the references just copied on; blanking them leaves those
    // objects in their new cells alone.
    for (Integer l = line; l < line + count; ++l) axis.Put(l, pos, TCell());
  });
}

// How many of Count single removals at line would succeed: each needs line inside and a second line left.
Integer RemovableLines(const TAxis& axis, Integer line, Integer count) {
  if (!axis.Inside(line) || count < 1) return 0;
  return std::min({count, axis.Lines() - line, axis.Lines() - 1});
}

// As many of Count single removals at line as would succeed, each cell moved once; false when fewer than
// Count lines went.
bool RemoveLines(const TAxis& axis, Integer line, Integer count) {
  const Integer removed = RemovableLines(axis, line, count);
  if (removed == 0) return false;
  const Integer last = axis.Lines() - 1;
  const bool ok = EachPosition(axis, [&](Integer pos) {
    for (Integer l = line; l < line + removed; ++l) {
      // The cell lets go of its object before the delete, so the grid holds no dangling reference
      // while the destructor runs. This relies on an object sitting in one cell only; deleting
      // null does nothing.
      TObject* object = axis.Get(l, pos).Object;
      axis.Put(l, pos, TCell{axis.Get(l, pos).Text, nullptr});
      delete object;
    }
    for (Integer l = line; l + removed <= last; ++l) axis.Put(l, pos, axis.Get(l + removed, pos));
    // The tail may still hold copies of the references shifted up, so it is blanked while its
    // lines are still inside the grid.
    for (Integer l = last - removed + 1; l <= last; ++l) axis.Put(l, pos, TCell());
  });
  // After a failed step some position may not be closed up, and a lower count would cut off its
  // last cells.
  if (ok) axis.SetLines(last + 1 - removed);
  return ok && removed == count;
}

bool MoveLine(const TAxis& axis, Integer from, Integer to) {
  if (!axis.Inside(from) || !axis.Inside(to)) return false;
  return EachPosition(axis, [&](Integer pos) {
    // Kept aside because the first shift overwrites line from.
    const TCell moving = axis.Get(from, pos);
    if (from < to) {
      for (Integer l = from; l < to; ++l) axis.Put(l, pos, axis.Get(l + 1, pos));
    } else {
      for (Integer l = from; l > to; --l) axis.Put(l, pos, axis.Get(l - 1, pos));
    }
    axis.Put(to, pos, moving);
  });
}

bool SwapLines(const TAxis& axis, Integer a, Integer b) {
  if (!axis.Inside(a) || !axis.Inside(b)) return false;
  EachPosition(axis, [&](Integer pos) {
    const TCell first = axis.Get(a, pos);
    axis.Put(a, pos, axis.Get(b, pos));
    axis.Put(b, pos, first);
  });
  return true;
}

AnsiString SumText(Extended sum, bool zeroIsEmpty) {
  const AnsiString text = FloatToStr(sum);
  // The formatted text is compared, not the number, so a sum is hidden when it prints as "0".
  return zeroIsEmpty && text == "0" ? AnsiString() : text;
}

}  // namespace

bool GridSetColStrings(TStringGrid* Grid, Integer ACol, const TStrings* Strings) {
  return SetLineStrings(TAxis{Grid, true}, ACol, Strings);
}

bool GridSetRowStrings(TStringGrid* Grid, Integer ARow, const TStrings* Strings) {
  return SetLineStrings(TAxis{Grid, false}, ARow, Strings);
}

bool GridAddCol(TStringGrid* Grid) { return AddLine(TAxis{Grid, true}); }
bool GridAddRow(TStringGrid* Grid) { return AddLine(TAxis{Grid, false}); }
// The single inserts and removals are the block forms with a count of 1.
bool GridInsertCol(TStringGrid* Grid, Integer ACol) { return InsertLines(TAxis{Grid, true}, ACol, 1); }
bool GridInsertRow(TStringGrid* Grid, Integer ARow) { return InsertLines(TAxis{Grid, false}, ARow, 1); }
bool GridRemoveCol(TStringGrid* Grid, Integer ACol) { return RemoveLines(TAxis{Grid, true}, ACol, 1); }
bool GridRemoveRow(TStringGrid* Grid, Integer ARow) { return RemoveLines(TAxis{Grid, false}, ARow, 1); }
bool GridInsertRows(TStringGrid* Grid, Integer ARow, Integer Count) {
  return InsertLines(TAxis{Grid, false}, ARow, Count);
}
bool GridRemoveRows(TStringGrid* Grid, Integer ARow, Integer Count) {
  return RemoveLines(TAxis{Grid, false}, ARow, Count);
}
Integer GridRemovableRows(TStringGrid* Grid, Integer ARow, Integer Count) {
  return RemovableLines(TAxis{Grid, false}, ARow, Count);
}

bool GridMoveColData(TStringGrid* Grid, Integer FromIndex, Integer ToIndex) {
  return MoveLine(TAxis{Grid, true}, FromIndex, ToIndex);
}

bool GridMoveRowData(TStringGrid* Grid, Integer FromIndex, Integer ToIndex) {
  return MoveLine(TAxis{Grid, false}, FromIndex, ToIndex);
}

bool GridSwapCols(TStringGrid* Grid, Integer Index1, Integer Index2) {
  return SwapLines(TAxis{Grid, true}, Index1, Index2);
}

bool GridSwapRows(TStringGrid* Grid, Integer Index1, Integer Index2) {
  return SwapLines(TAxis{Grid, false}, Index1, Index2);
}

bool GridClearAllCells(TStringGrid* Grid) {
  for (Integer c = 0; c < Grid->ColCount(); ++c) Grid->Cols(c)->Clear();
  return true;
}

bool GridClearCellRange(TStringGrid* Grid, Integer FromCol, Integer FromRow, Integer ToCol, Integer ToRow) {
  for (Integer r = FromRow; r <= ToRow; ++r) {
    for (Integer c = FromCol; c <= ToCol; ++c) PutCell(Grid, c, r, TCell());
  }
  return true;
}

bool GridClearDataCells(TStringGrid* Grid) {
  Grid->SetCol(Grid->FixedCols());
  Grid->SetRow(Grid->FixedRows());
  // When every column or row is fixed, the end lies before the start and no cell is cleared.
  return GridClearCellRange(Grid, Grid->FixedCols(), Grid->FixedRows(), Grid->ColCount() - 1,
                            Grid->RowCount() - 1);
}

void GridUpdateTotals(TStringGrid* Grid, Integer TotalCol, Integer TotalRow, bool ZeroIsEmpty) {
  // The totals row comes first because the second pass reads it back and adds it up like a data
  // row.
  if (TotalRow >= 0) {
    for (Integer c = Grid->FixedCols(); c < Grid->ColCount(); ++c) {
      Extended sum = 0;
      for (Integer r = Grid->FixedRows(); r < Grid->RowCount(); ++r) {
        // Leaving out the old total lets the function run again on the same grid without counting
        // it twice.
        if (r == TotalRow) continue;
        Extended value = 0;
        const AnsiString text = Trim(Grid->Cells(c, r));
        if (!text.empty() && TryStrToFloat(text, value)) sum += value;
      }
      // In column TotalCol this is only a sum of what the column held before; the second pass
      // replaces it when TotalRow is a data row.
      Grid->SetCells(c, TotalRow, SumText(sum, ZeroIsEmpty));
    }
  }
  if (TotalCol >= 0) {
    for (Integer r = Grid->FixedRows(); r < Grid->RowCount(); ++r) {
      Extended sum = 0;
      for (Integer c = Grid->FixedCols(); c < Grid->ColCount(); ++c) {
        if (c == TotalCol) continue;
        Extended value = 0;
        const AnsiString text = Grid->Cells(c, r);
        if (!text.empty() && TryStrToFloat(text, value)) sum += value;
      }
      Grid->SetCells(TotalCol, r, SumText(sum, ZeroIsEmpty));
    }
  }
}

void GridColWidthsToList(TStringGrid* Grid, TStrings* List) {
  List->Clear();
  for (Integer c = 0; c < Grid->ColCount(); ++c) List->Add(IntToStr(Grid->ColWidths(c)));
}

void GridRowHeightsToList(TStringGrid* Grid, TStrings* List) {
  List->Clear();
  for (Integer r = 0; r < Grid->RowCount(); ++r) List->Add(IntToStr(Grid->RowHeights(r)));
}

void GridListToColWidths(TStringGrid* Grid, const TStrings* List) {
  // The count goes first so that the columns exist before they get a width. The loop also checks
  // ColCount, in case the grid holds fewer columns than the list has lines.
  Grid->SetColCount(List->Count());
  for (Integer c = 0; c < List->Count() && c < Grid->ColCount(); ++c) {
    Integer width = 0;
    if (TryStrToInt(List->Strings(c), width)) Grid->SetColWidths(c, width);
  }
}

void GridListToRowHeights(TStringGrid* Grid, const TStrings* List) {
  Grid->SetRowCount(List->Count());
  for (Integer r = 0; r < List->Count() && r < Grid->RowCount(); ++r) {
    Integer height = 0;
    if (TryStrToInt(List->Strings(r), height)) Grid->SetRowHeights(r, height);
  }
}

void GridDropFiles(TStringGrid* Grid, const TDropFilesEvent& OnDropFiles, const TStrings* Files,
                   const TPoint& Point, bool InClient) {
  if (!OnDropFiles) return;
  Integer col = -1;
  Integer row = -1;
  Grid->MouseToCell(Point.X, Point.Y, col, row);
  // The handler works on a copy that is freed when this function ends, so it may change the list
  // but must copy whatever it wants to keep.
  auto list = std::make_unique<TStringList>();
  list->Assign(Files);
  OnDropFiles(Grid, Point.X, Point.Y, col, row, list.get(), InClient);
}
