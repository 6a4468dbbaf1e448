#include "base/mouse_pointer.h"

#include <vector>

#include "base/sounds.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/list_view.h"

TPoint LastMousePos;

namespace {

// The window a control stands in: its topmost parent.
TControl* WindowOf(TControl* control) {
  while (control->Parent() != nullptr) control = control->Parent();
  return control;
}

bool Contains(const TControl* outer, const TControl* inner) {
  for (; inner != nullptr; inner = inner->Parent()) {
    if (inner == outer) return true;
  }
  return false;
}

// The control a press at the screen point would reach among the visible children of parent (the topmost of
// the stacking order, the deepest one inside it), or nullptr where none is.
TControl* ControlAtScreenPoint(const TWinControl* parent, const TPoint& point) {
  for (int i = parent->ControlCount() - 1; i >= 0; --i) {
    TControl* child = parent->Controls(i);
    if (!child->Visible()) continue;
    const TPoint at = parent->ClientToScreen(Point(child->Left(), child->Top()));
    if (point.X < at.X || point.Y < at.Y || point.X >= at.X + child->Width() || point.Y >= at.Y + child->Height()) {
      continue;
    }
    if (auto* windowed = dynamic_cast<TWinControl*>(child)) {
      if (TControl* inner = ControlAtScreenPoint(windowed, point)) return inner;
    }
    return child;
  }
  return nullptr;
}

// True when the point lies in the control's window and on no control but the target, one inside it, or one it
// stands on (the bare panel or form around it).
bool IsFreeFor(TControl* target, const TPoint& point) {
  TControl* window = WindowOf(target);
  const TPoint origin = window->ClientToScreen(Point(0, 0));
  if (point.X < origin.X || point.Y < origin.Y || point.X >= origin.X + window->ClientWidth() ||
      point.Y >= origin.Y + window->ClientHeight()) {
    return false;
  }
  auto* windowed = dynamic_cast<TWinControl*>(window);
  TControl* under = windowed != nullptr ? ControlAtScreenPoint(windowed, point) : nullptr;
  return under == nullptr || Contains(target, under) || Contains(under, target);
}

}  // namespace

void PutPointerOnControl(TControl* control, Integer kind) {
  if (control == nullptr) return;
  const Integer w = control->Width();
  const Integer h = control->Height();
  Integer x = w / 2;
  Integer y = 0;
  switch (kind) {
    case 0: y = 15; break;
    case 1: y = h / 2; break;
    case 2: y = h - 15; break;
    case 3:
      x = w + 10;
      y = h / 2;
      break;
    default: break;
  }
  // A pointer the program moves never lands on another control, where a press would go astray: the place the
  // kind asks for when it is free, else the first free one of the other places on the control (for the kinds
  // on it) or beside it (10 px right, below, left, above), then the others. Where none is free the pointer
  // stays where it is.
  const TPoint onControl[] = {Point(x, y), Point(w / 2, h / 2), Point(w / 2, 15), Point(w / 2, h - 15)};
  const TPoint beside[] = {Point(w + 10, h / 2), Point(w / 2, h + 10), Point(-10, h / 2), Point(w / 2, -10)};
  std::vector<TPoint> places;
  const bool besideFirst = kind == 3;
  for (const auto* group : {besideFirst ? beside : onControl, besideFirst ? onControl : beside}) {
    for (int i = 0; i < 4; ++i) places.push_back(group[i]);
  }
  places.insert(places.begin(), Point(x, y));
  for (const TPoint& place : places) {
    const TPoint point = control->ClientToScreen(place);
    if (IsFreeFor(control, point)) {
      Mouse->SetCursorPos(point);
      break;
    }
  }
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
