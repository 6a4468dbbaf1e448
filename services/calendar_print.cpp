/*
 * Scales a grid's column widths and row heights into a rectangle of the page, keeps the resulting
 * edges, and paints the shading before the rules. Column edges go into the caller's cellBoxes, row
 * edges into RowEdges, which outlives the call. GridCellBoxRect joins the two, so it needs the
 * boxes of the print that last set RowEdges.
 */
#include "services/calendar_print.h"

#include <algorithm>
#include <cmath>

#include "base/print_job.h"
#include "base/print_layout.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/grids.h"

namespace {

constexpr TColor kFixedShade = static_cast<TColor>(0xFFF5EC);
constexpr TColor kFilledRow = static_cast<TColor>(0xF4F8FF);
constexpr TColor kAlternateRow = static_cast<TColor>(0xE6FFFF);

// Row edges of the last printed grid: edge i is the top of row i, edge RowCount the bottom.
std::vector<Integer> RowEdges;

void Fill(const TRect& rect, TColor colour) {
  TCanvas* canvas = PrintCanvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(colour);
  canvas->FillRect(rect);
  canvas->Brush()->SetStyle(bsClear);
}

Integer Scaled(Integer length, double scale) { return static_cast<Integer>(std::lround(length * scale)); }

}  // namespace

void PrnGridCalendar(const TRect& rect, const TCustomGrid* grid, std::vector<TRect>& cellBoxes,
                     const TPrnRowSet& redLines, const TPrnRowSet& filledRows, bool alternateShading,
                     bool shadeFixedCells) {
  // A set bit turns the alternate shading off even when its row number lies beyond the grid's
  // rows.
  if (filledRows.any()) alternateShading = false;
  const Integer cols = grid->ColCount();
  const Integer rows = grid->RowCount();

  Integer widthSum = 0;
  Integer lastVisible = -1;
  for (Integer c = 0; c < cols; ++c) {
    widthSum += std::max<Integer>(grid->ColWidths(c), 0);
    if (grid->ColWidths(c) > 0) lastVisible = c;
  }
  // The zero scales avoid a division by zero when every column is hidden or the grid has no
  // height.
  const double sx = widthSum > 0 ? static_cast<double>(rect.Width()) / widthSum : 0;
  const double sy = grid->Height() > 0 ? static_cast<double>(rect.Height()) / grid->Height() : 0;

  cellBoxes.assign(static_cast<size_t>(cols), TRect());
  Integer x = rect.Left;
  for (Integer c = 0; c < cols; ++c) {
    // Each width is rounded on its own, so the last visible column takes up the drift: three
    // columns of width 1 in 100 dots get 33, 33 and 34.
    const Integer right = c == lastVisible ? rect.Right
                                           : std::min(rect.Right, x + Scaled(std::max<Integer>(grid->ColWidths(c), 0), sx));
    cellBoxes[c] = Rect(x, rect.Top, right, rect.Bottom);
    x = right;
  }
  RowEdges.assign(static_cast<size_t>(rows) + 1, rect.Top);
  for (Integer r = 0; r < rows; ++r) {
    RowEdges[r + 1] = r + 1 == rows ? rect.Bottom : std::min(rect.Bottom, RowEdges[r] + Scaled(grid->RowHeights(r), sy));
  }

  if (shadeFixedCells) {
    const Integer fixedCols = std::min(grid->FixedCols(), cols);
    const Integer fixedRows = std::min(grid->FixedRows(), rows);
    if (fixedCols > 0) {
      // With every column fixed there is no box after the fixed ones to take the edge from.
      const Integer right = fixedCols < cols ? cellBoxes[fixedCols].Left : rect.Right;
      Fill(Rect(rect.Left, rect.Top, right, rect.Bottom), kFixedShade);
    }
    if (fixedRows > 0) Fill(Rect(rect.Left, rect.Top, rect.Right, RowEdges[fixedRows]), kFixedShade);
  }
  // Bands span the full width and are filled after the fixed cells, so they cover the fixed shade
  // in their rows.
  for (Integer r = 0; r < rows; ++r) {
    const TRect band = Rect(rect.Left, RowEdges[r], rect.Right, RowEdges[r + 1]);
    // bitset::test throws for a position of 256 or more, so later rows are neither filled nor
    // ruled red.
    if (r < 256 && filledRows.test(r)) {
      Fill(band, kFilledRow);
    } else if (alternateShading && r % 2 == 0) {
      Fill(band, kAlternateRow);
    }
  }
  for (Integer r = 0; r < rows; ++r) {
    const Integer y = RowEdges[r + 1];
    PrnLine(Rect(rect.Left, y, rect.Right, y), 1, psSolid, clBlack);
    if (r < 256 && redLines.test(r)) PrnLine(Rect(rect.Left, y, rect.Right, y), 2, psSolid, clRed);
  }
  for (Integer c = 0; c < cols; ++c) {
    // A hidden column would repeat its neighbour's rule, and at the right edge the frame stands.
    if (grid->ColWidths(c) <= 0 || cellBoxes[c].Right >= rect.Right) continue;
    PrnLine(Rect(cellBoxes[c].Right, rect.Top, cellBoxes[c].Right, rect.Bottom), 1, psSolid, clBlack);
  }
  PrnRect(rect, psSolid, 3, bsClear, clWhite);
}

bool GridCellBoxRect(Integer col, Integer row, const std::vector<TRect>& cellBoxes, TRect& out) {
  // Five rows leave six edges, so row 4 passes and row 5 does not; before the first print RowEdges
  // is empty and every cell is refused.
  if (col < 0 || static_cast<size_t>(col) >= cellBoxes.size() || row < 0 ||
      static_cast<size_t>(row) + 1 >= RowEdges.size()) {
    return false;
  }
  out = Rect(cellBoxes[col].Left, RowEdges[row], cellBoxes[col].Right, RowEdges[row + 1]);
  return true;
}
