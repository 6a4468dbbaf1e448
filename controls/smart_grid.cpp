/*
 * Insets the filled cell area, stretches pictures into cells and turns Ctrl+arrow into row paging
 * before the key goes on to the base grid.
 */
#include "controls/smart_grid.h"

#include <algorithm>

#include "platform/vcl/bitmap.h"

TSmartGrid::TSmartGrid(TComponent* AOwner) : TDefDrawGrid(AOwner, 0, true, true) {}

void TSmartGrid::CellAreas(const TRect& R, const TDrawOptions* DrawOptions, TRect& Fill, TRect& Focus) const {
  Fill = R;
  InflateRect(Fill, -DrawOptions->doRectWidth, -DrawOptions->doRectWidth);
  Focus = Fill;
}

void TSmartGrid::DrawCellGraphic(const TRect& ARect, TGridDrawState AState, const TGraphic* Graphic) {
  TCanvas* canvas = Canvas();
  if (Graphic == nullptr) {
    canvas->FillRect(ARect);
    return;
  }
  canvas->StretchDraw(ARect, Graphic);
  if ((AState & gdFocused) != 0) canvas->DrawFocusRect(ARect);
}

void TSmartGrid::KeyDown(Word& Key, TShiftState Shift) {
  if ((Shift & ssCtrl) != 0 && Key >= VK_LEFT && Key <= VK_DOWN) {
    const Integer visible = VisibleRowCount();
    const Integer last = RowCount() - 1;
    switch (Key) {
      case VK_LEFT:
        SetTopRow(FixedRows());
        SetRow(TopRow());
        break;
      case VK_UP:
        if (Row() != TopRow()) {
          SetRow(TopRow());
        } else {
          // Moving one row less than a page keeps the old top row in view: with 8 visible, top 10
          // becomes 3, showing 3 to 10.
          SetTopRow(std::max(FixedRows(), TopRow() - (visible - 1)));
        }
        break;
      case VK_RIGHT:
        // On a grid shorter than its view the top row stays at the first data row.
        SetTopRow(std::max(FixedRows(), last - visible));
        // With 20 rows and 8 visible, top 11 ends at row 18, so selecting row 19 scrolls on to top
        // 12.
        SetRow(last);
        break;
      case VK_DOWN: {
        const Integer bottom = TopRow() + visible - 1;
        if (Row() == bottom) {
          SetTopRow(bottom);
        } else {
          SetRow(std::min(bottom, last));
        }
        break;
      }
    }
    // A zero key keeps the base grid from moving the row a second time.
    Key = 0;
  }
  TDefDrawGrid::KeyDown(Key, Shift);
}
