/*
 * Converts column widths and cell texts to and from comma-separated text, and does the arithmetic
 * for cell sizes, pointer positions and hit boxes. Both width loaders pass their stored text
 * through WidthFields, while CsvToGridRow splits directly, because there an empty last field is
 * simply an empty cell. The pointer and corner-mark routines start from CellRect, so they work in
 * the grid's client coordinates; only MoveMouseToCell converts to the screen.
 */
#include "base/grid_helpers.h"

#include <algorithm>
#include <vector>

#include "base/ini_settings.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/list_view.h"

namespace {

// The fields of a stored list of widths: an empty last field (a final ",") is no width.
std::vector<AnsiString> WidthFields(const AnsiString& text) {
  std::vector<AnsiString> fields = SplitFields(',', text);
  // For "40,50," the split ends in an empty field. Left in, it would be read as 0 and collapse the
  // third column instead of leaving its width alone. Only one field is dropped, so "40,," still
  // yields 40 and an empty field.
  if (!fields.empty() && fields.back().empty()) fields.pop_back();
  return fields;
}

}  // namespace

// ---- Stored column widths --------------------------------------------------------------------------------

void SaveGridColWidths(const AnsiString& section, const AnsiString& name, TStringGrid* grid) {
  TStringList widths;
  for (Integer c = 0; c < grid->ColCount(); ++c) widths.Add(IntToStr(grid->ColWidths(c)));
  IniWriteCommaText(section, name, &widths);
}

void LoadGridColWidths(const AnsiString& section, const AnsiString& name, TStringGrid* grid) {
  if (section.empty()) return;
  const AnsiString text = IniReadCommaText(section, name);
  if (text.empty()) return;
  const std::vector<AnsiString> fields = WidthFields(text);
  // The smaller count bounds both the fields read and the columns written: five stored widths on a
  // three-column grid give n = 3, two stored widths give n = 2.
  const Integer n = std::min(static_cast<Integer>(fields.size()), grid->ColCount());
  for (Integer c = 0; c < n; ++c) grid->SetColWidths(c, StrToIntLoose(fields[c]));
}

void SaveListViewColWidths(const AnsiString& section, const AnsiString& key, TListView* view) {
  AnsiString text;
  for (Integer c = 0; c < view->Columns()->Count(); ++c) {
    // The comma goes before every column but the first, so the stored text has no trailing
    // separator.
    if (c > 0) text += ",";
    text += IntToStr(view->Columns()->Items(c)->Width());
  }
  IniWriteStr(section, key, text);
}

void LoadListViewColWidths(const AnsiString& section, const AnsiString& key, TListView* view) {
  const AnsiString text = IniReadStr(section, key, "");
  if (text.empty()) return;
  const std::vector<AnsiString> fields = WidthFields(text);
  const Integer n = std::min(static_cast<Integer>(fields.size()), view->Columns()->Count());
  for (Integer c = 0; c < n; ++c) view->Columns()->Items(c)->SetWidth(StrToIntLoose(fields[c]));
}

// ---- Cells from and to comma texts -----------------------------------------------------------------------

void ListToGridLine(TStringGrid* grid, Integer start, Integer direction, Integer otherSize, TStrings* list) {
  const Integer n = list->Count();
  if (direction == 0) {
    // The grid must be large enough before Cols or Rows is indexed below: start 2 with two items
    // needs 4 columns. This count only grows, whereas otherSize sets the other one exactly and may
    // shrink it. With an empty list the sizes can still change.
    if (grid->ColCount() < start + n) grid->SetColCount(start + n);
    if (otherSize > 0) grid->SetRowCount(otherSize);
  } else if (direction == 1) {
    if (grid->RowCount() < start + n) grid->SetRowCount(start + n);
    if (otherSize > 0) grid->SetColCount(otherSize);
  } else {
    return;
  }
  TStringList fields;
  for (Integer i = 0; i < n; ++i) {
    SetCommaTextKeepBlanks(&fields, list->Strings(i));
    // A line takes the fields in order; its cells past the last field are emptied.
    TStrings* line = direction == 0 ? grid->Cols(start + i) : grid->Rows(start + i);
    line->Assign(&fields);
  }
}

AnsiString GridRowToCsv(TStringGrid* grid, Integer row) {
  AnsiString text;
  for (Integer c = 0; c < grid->ColCount(); ++c) {
    // An empty cell still contributes its comma, so field positions match column numbers: "1", "二"
    // and an empty cell give "1,二,".
    if (c > 0) text += ",";
    text += Trim(grid->Cells(c, row));
  }
  return text;
}

void CsvToGridRow(TStringGrid* grid, const AnsiString& text, Integer row) {
  // Writing past the last row would leave texts in cells the grid does not show, to come back when it grows.
  if (row < 0 || row >= grid->RowCount()) return;
  const std::vector<AnsiString> fields = SplitFields(',', text);
  // The loop runs over the columns, not the fields, so a surplus field is dropped: "p,q,r,s" fills
  // three columns with p, q and r.
  for (Integer c = 0; c < grid->ColCount(); ++c) {
    grid->SetCells(c, row, c < static_cast<Integer>(fields.size()) ? fields[c] : AnsiString());
  }
}

// ---- Ranges of cells -------------------------------------------------------------------------------------

void CopyGridCells(TStringGrid* source, TStringGrid* dest) {
  for (Integer r = 0; r < source->RowCount(); ++r) {
    for (Integer c = 0; c < source->ColCount(); ++c) dest->SetCells(c, r, source->Cells(c, r));
  }
}

void ClearGridRange(TStringGrid* grid, Integer top, Integer bottom, Integer left, Integer right) {
  // A range whose bottom is above its top, or whose right is before its left, clears nothing.
  for (Integer r = top; r <= bottom; ++r) {
    for (Integer c = left; c <= right; ++c) grid->SetCells(c, r, "");
  }
}

void ClearGridCells(TStringGrid* grid) {
  // The ends are inclusive, hence the last indexes rather than the counts.
  ClearGridRange(grid, grid->FixedRows(), grid->RowCount() - 1, grid->FixedCols(), grid->ColCount() - 1);
}

void FitGridCells(TStringGrid* grid) {
  const Integer cols = grid->ColCount();
  if (cols > 1) {
    // With width 300, three columns and column 0 at 40, this is (300 - 3 - 40 - 4) / 2 = 126; the
    // odd pixel stays unused. The check above also keeps the divisor from being zero.
    const Integer width = (grid->Width() - cols - grid->ColWidths(0) - 4) / (cols - 1);
    for (Integer c = 1; c < cols; ++c) grid->SetColWidths(c, width);
  }
  const Integer rows = grid->RowCount();
  if (rows > 1) {
    const Integer height = (grid->Height() - rows - grid->RowHeights(0) - 4) / (rows - 1);
    for (Integer r = 1; r < rows; ++r) grid->SetRowHeights(r, height);
  }
}

// ---- Current cell and pointer ----------------------------------------------------------------------------

void GridCellByIndex(TStringGrid* grid, Integer order, Integer n) {
  Integer col = 0;
  Integer row = 0;
  if (order == 0) {
    // With three columns, n = 7 gives column 7 % 3 = 1 and row 7 / 3 = 2. Order 1 swaps the roles
    // and divides by the row count.
    col = n % grid->ColCount();
    row = n / grid->ColCount();
  } else if (order == 1) {
    col = n / grid->RowCount();
    row = n % grid->RowCount();
  } else {
    return;
  }
  grid->SetCol(col);
  grid->SetRow(row);
}

void MoveMouseToCell(TStringGrid* grid, Integer col, Integer row, Integer position) {
  const TRect cell = grid->CellRect(col, row);
  TPoint p = cell.TopLeft();
  switch (position) {
    case 0:
      p.X += 4;
      p.Y += 4;
      break;
    case 1:
      // The offsets use the default sizes, not the cell's own: in a column widened to 200 with a
      // default of 64, the pointer lands 32 pixels in, left of the centre.
      p.X += grid->DefaultColWidth() / 2;
      p.Y += grid->DefaultRowHeight() / 2;
      break;
    case 2:
      p.X += grid->DefaultColWidth() - 4;
      p.Y += grid->DefaultRowHeight() - 4;
      break;
    default: break;
  }
  // SetCursorPos takes screen coordinates, so the conversion comes after the client offsets are
  // added.
  Mouse->SetCursorPos(grid->ClientToScreen(p));
}

void GridGotoCellFocus(TCustomForm* form, TStringGrid* grid, Integer col, Integer row) {
  // The cell is made current before the pointer moves, because that can scroll the grid and
  // MoveMouseToCell must measure the cell where it ends up.
  grid->SetCol(col);
  grid->SetRow(row);
  MoveMouseToCell(grid, grid->Col(), grid->Row(), 1);
  form->SetActiveControl(grid);
}

// ---- The corner mark of a cell ---------------------------------------------------------------------------

void CellCornerMarkRect(TStringGrid* grid, Integer col, Integer row, bool draw, TRect& rect) {
  const TRect cell = grid->CellRect(col, row);
  rect = Rect(cell.Right - 14, cell.Top + 4, cell.Right - 4, cell.Top + 14);
  if (!draw) return;
  // Frame3D shrinks the rectangle it is given, so it gets a copy and the caller's rect keeps the
  // full 10 pixels.
  TRect frame = rect;
  grid->Canvas()->Frame3D(frame, clYellow, clBlack, 1);
}

bool PointInCellCornerMark(TStringGrid* grid, Integer col, Integer row, const TPoint& point) {
  TRect mark;
  CellCornerMarkRect(grid, col, row, false, mark);
  // For a cell with right edge 100 and top 20, the mark is (86, 24, 96, 34) and the hit area (80,
  // 18, 108, 46), which reaches 8 pixels past the cell's right edge.
  return PointInRect(point.X, point.Y, Rect(mark.Left - 6, mark.Top - 6, mark.Right + 12, mark.Bottom + 12));
}

bool PointInRect(Integer x, Integer y, const TRect& rect) {
  // The right and bottom edges count as inside, unlike in the Windows PtInRect; the hit area of
  // the corner mark relies on this.
  return x >= rect.Left && x <= rect.Right && y >= rect.Top && y <= rect.Bottom;
}

void MakeInflatedRect(Integer left, Integer top, Integer right, Integer bottom, Integer dx, Integer dy,
                      TRect& rect) {
  // Negative dx or dy shrink the rectangle instead.
  rect = Rect(left - dx, top - dy, right + dx, bottom + dy);
}

void ShowOnlyTab(TPageControl* pages, Integer n) {
  // Each page is set on every call, so a tab hidden by an earlier call comes back when its page is
  // chosen.
  for (Integer i = 0; i < pages->PageCount(); ++i) pages->Pages(i)->SetTabVisible(i == n);
}
