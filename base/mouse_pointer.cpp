#include "base/mouse_pointer.h"

#include "base/sounds.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/list_view.h"

TPoint LastMousePos;

void PutPointerOnControl(TControl* control, Integer kind) {
  if (control == nullptr) return;
  Integer x = control->Width() / 2;
  Integer y = 0;
  switch (kind) {
    case 0: y = 15; break;
    case 1: y = control->Height() / 2; break;
    case 2: y = control->Height() - 15; break;
    case 3:
      x = control->Width() + 10;
      y = control->Height() / 2;
      break;
    default: break;
  }
  Mouse->SetCursorPos(control->ClientToScreen(Point(x, y)));
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (windowed != nullptr && windowed->CanFocus()) {
    try {
      windowed->SetFocus();
    } catch (const Exception&) {
      // The pointer is where it should be; a control that refuses the focus stays as it is.
    }
  }
}

void MoveMouseToControl(TControl* control, Integer sound, Integer kind) {
  if (control == nullptr) return;
  PutPointerOnControl(control, kind);
  PlaySoundNo(sound);
}

void MoveMouseToCentre(TControl* control) { MoveMouseToControl(control, 3, 1); }

void MoveMouseToPanelItem(TControl* panel, Integer count, Integer index) {
  if (panel == nullptr) return;
  if (count <= 0) {
    MoveMouseToControl(panel, 3, 1);
    return;
  }
  PlaySoundNo(3);
  if (index < 0) index = 0;
  // Each item is one pixel of separation shorter than an even share of the panel.
  const Integer itemHeight = (panel->Height() - count) / count;
  Mouse->SetCursorPos(panel->ClientToScreen(Point(panel->Width() / 2, itemHeight / 2 + index * itemHeight)));
}

void MoveMouseToListSelection(TListView* list, TControl* fallback) {
  if (list == nullptr) return;
  if (TListItem* item = list->Selected()) {
    const TRect bounds = item->DisplayRect(drBounds);
    Mouse->SetCursorPos(list->ClientToScreen(Point(bounds.Left + 20, bounds.Top + 8)));
  } else if (list->Items()->Count() > 0) {
    MoveMouseToCentre(list);
  } else {
    MoveMouseToCentre(fallback);
  }
}

void MoveMouseToCellCentre(TStringGrid* grid, Integer col, Integer row) {
  if (grid == nullptr) return;
  const TRect cell = grid->CellRect(col, row);
  Mouse->SetCursorPos(grid->ClientToScreen(Point((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2)));
}

void GridGotoCell(TStringGrid* grid, Integer col, Integer row) {
  if (grid == nullptr) return;
  grid->SetSelection(TGridRect{col, row, col, row});
  MoveMouseToCellCentre(grid, col, row);
  if (grid->CanFocus()) grid->SetFocus();
}

void GridSelectLinear(TStringGrid* grid, Integer n) {
  if (grid == nullptr || n < 0) return;
  const Integer col = n % grid->ColCount();
  const Integer row = n / grid->ColCount();
  if (row >= grid->RowCount() || col < grid->FixedCols() || row < grid->FixedRows()) return;
  grid->SetSelection(TGridRect{col, row, col, row});
  MoveMouseToCellCentre(grid, col, row);
}

void SaveMousePos(TPoint& point) {
  point = Mouse->CursorPos();
  LastMousePos = point;
}

void MousePosInControl(const TControl* control, TPoint& point) {
  SaveMousePos(point);
  if (control != nullptr) point = control->ScreenToClient(point);
}

void RestoreMousePos(const TPoint& point) { Mouse->SetCursorPos(point); }

void SetMousePos(Integer x, Integer y) { Mouse->SetCursorPos(Point(x, y)); }

void MoveMouseNearPoint(const TPoint& point) { Mouse->SetCursorPos(Point(point.X + 20, point.Y + 8)); }

void ClipMouseToControl(const TControl* control) {
  if (control == nullptr) return;
  const TPoint topLeft = control->ClientToScreen(Point(0, 0));
  const TRect area = Bounds(topLeft.X, topLeft.Y, control->Width(), control->Height());
  ClipCursor(&area);
}

void ReleaseMouseClip() { ClipCursor(nullptr); }

void PlaceFormNearMouse(TCustomForm* form) {
  if (form == nullptr) return;
  const TPoint pointer = Mouse->CursorPos();
  Integer top = pointer.Y + 10;
  Integer left = pointer.X + 10;
  if (top < 10) top = 10;
  if (top > Screen->Height() - form->Height()) top = Screen->Height() - form->Height();
  if (left > Screen->Width() - form->Width()) left = Screen->Width() - form->Width();
  form->SetBounds(left, top, form->Width(), form->Height());
}
