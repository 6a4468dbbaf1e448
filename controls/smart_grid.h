// TSmartGrid, the program's general display grid: a TDefDrawGrid whose filled cell area may be inset from
// its rectangle (ddoRectWidth), whose check cells carry their row number, whose totals leave a sum of 0
// empty, and whose Ctrl+arrow keys page through the rows. Main thread only.
#pragma once

#include "controls/grid_draw_base.h"

class TGraphic;

class TSmartGrid : public TDefDrawGrid {
 public:
  explicit TSmartGrid(TComponent* AOwner);
  AnsiString ClassName() const override { return "TSmartGrid"; }

  // The graphic stretched into ARect (the focus rectangle when focused); without one ARect is filled with
  // the canvas brush.
  void DrawCellGraphic(const TRect& ARect, TGridDrawState AState, const TGraphic* Graphic);

  // With Ctrl the arrows page through the rows (left: the first data row; up: the top row, then a page
  // up; right: the last row; down: the bottom visible row, then a page down) and go no further; every
  // other key reaches the platform grid.
  void KeyDown(Word& Key, TShiftState Shift) override;

 protected:
  // The area inset by ddoRectWidth on every side is filled and is the focus rectangle.
  void CellAreas(const TRect& R, const TDrawOptions* DrawOptions, TRect& Fill, TRect& Focus) const override;
};
