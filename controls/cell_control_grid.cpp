/*
 * Lays a registered control over the current cell and carries text both ways: ShowCellControl
 * copies the cell's text into the control, HideCellControl writes it back. Selecting a cell or
 * changing the registry runs both, hiding first, so the old cell gets its text before the shared
 * record of control, column and row is overwritten. Buttons take the same path but stay hidden;
 * they are painted into the cell, and the mouse handlers track the press and pass the click on.
 */
#include "controls/cell_control_grid.h"

#include "controls/combo_grid.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/tree_view.h"

TCellControlGrid::TCellControlGrid(TComponent* AOwner)
    : TStringGrid(AOwner), FCellControls(std::make_unique<TCellControls>(this)), FStripeColor(Color()) {
  FCellControls->OnChange = [this](TObject*) {
    // Registration can bring in a control this grid does not watch yet, and Notification relies on
    // that watch to drop the pointer when the control is freed.
    for (Integer i = 0; i < FCellControls->Count(); ++i) Watch(FCellControls->GetEntry(i).Control);
    RefreshCellControl(Col(), Row());
  };
  SetOptions(Options() | goEditing);
}

TCellControlGrid::~TCellControlGrid() = default;

void TCellControlGrid::Watch(TWinControl* Control) {
  if (Control != nullptr) FreeNotification(Control);
}

void TCellControlGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TStringGrid::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The component is half gone already: it is known by its address only.
  if (AComponent == static_cast<TComponent*>(FShownControl)) {
    // The record is cleared directly because HideCellControl would call into the dying control for
    // its text and focus.
    FShownControl = nullptr;
    FShownCol = -1;
    FShownRow = -1;
  }
  if (FCellControls) FCellControls->ForgetControl(AComponent);
}

// ---- Properties ------------------------------------------------------------------------------------------

void TCellControlGrid::SetShowControls(bool Value) {
  FShowControls = Value;
  // Switching off hides nothing here: a control already up stays until the next HideCellControl,
  // which does not look at this flag.
  if (Value) RefreshCellControl(Col(), Row());
}

void TCellControlGrid::SetGridStyle(TGridStyle Value) {
  if (Value == FGridStyle) return;
  FGridStyle = Value;
  Invalidate();
}

void TCellControlGrid::SetGridHoukou(TGridHoukou Value) {
  if (Value == FGridHoukou) return;
  FGridHoukou = Value;
  Invalidate();
}

void TCellControlGrid::SetStripeColor(TColor Value) {
  if (Value == FStripeColor) return;
  FStripeColor = Value;
  Invalidate();
}

void TCellControlGrid::SetCellSelectColor(TColor Value) {
  if (Value == FCellSelectColor) return;
  FCellSelectColor = Value;
  Invalidate();
}

void TCellControlGrid::SetCellForcusColor(TColor Value) {
  if (Value == FCellForcusColor) return;
  FCellForcusColor = Value;
  Invalidate();
}

TColor TCellControlGrid::StripedColor(Integer ARow) const {
  // Rows are counted from the top of the grid, fixed ones included: with one fixed row, the first
  // data row is 1 and keeps Color, and row 2 gets the stripe.
  return FGridStyle == gsStriped && ARow % 2 == 0 ? FStripeColor : Color();
}

// ---- Cell controls ---------------------------------------------------------------------------------------

Integer TCellControlGrid::FindCellControl(Integer ACol, Integer ARow) const {
  return FCellControls->Find(ACol, ARow);
}

TWinControl* TCellControlGrid::CellControlAt(Integer ACol, Integer ARow) const {
  const Integer i = FindCellControl(ACol, ARow);
  return i < 0 ? nullptr : FCellControls->GetEntry(i).Control;
}

AnsiString TCellControlGrid::EntryTextAt(Integer ACol, Integer ARow) const {
  const Integer i = FindCellControl(ACol, ARow);
  return i < 0 ? AnsiString() : FCellControls->GetEntry(i).Text;
}

bool TCellControlGrid::HasCellControl(Integer ACol, Integer ARow) const {
  return FShowControls && (Options() & goEditing) && CellControlAt(ACol, ARow) != nullptr;
}

bool TCellControlGrid::ShownIsButton() const { return dynamic_cast<TButton*>(FShownControl) != nullptr; }

void TCellControlGrid::RefreshCellControl(Integer ACol, Integer ARow) {
  HideCellControl();
  ShowCellControl(ACol, ARow);
}

void TCellControlGrid::HideEditorWindowOnly() {
  TInplaceEdit* editor = InplaceEditor();
  if (editor == nullptr || !editor->Visible()) return;
  // The editor's text is already in its cell; only the window goes, and the focus stays in the grid.
  if (editor->Focused() && CanFocus()) SetFocus();
  editor->Hide();
}

void TCellControlGrid::ShowCellControl(Integer ACol, Integer ARow) {
  if (!HasCellControl(ACol, ARow)) return;
  const TRect r = CellRect(ACol, ARow);
  if (IsRectEmpty(r)) return;
  // A cell cut off at the left or top edge waits until it is whole on screen.
  if (r.Left == 0 && r.Right - r.Left != ColWidths(ACol)) return;
  if (r.Top == 0 && r.Bottom - r.Top != RowHeights(ARow)) return;
  TWinControl* control = CellControlAt(ACol, ARow);
  // Another control still up (shown directly, without a refresh) goes first; a tree view stays anyway.
  const bool otherShown = FShownControl != nullptr && FShownControl != control;
  // HideCellControl would fire OnControlHide for a tree view and then leave it up, so a tree view
  // is skipped here and merely stops being the tracked control.
  if (otherShown && dynamic_cast<TCustomTreeView*>(FShownControl) == nullptr) HideCellControl();
  HideEditorWindowOnly();
  // ShownIsButton reads this field, so it must be set before the test below.
  FShownControl = control;
  // The control is placed in the parent's coordinates, hence the grid's own offset: a grid at Left
  // 10 with a cell from 60 to 140 puts it at 71, 82 wide.
  control->SetBounds(Left() + r.Left + 1, Top() + r.Top + 1, r.Right - r.Left + 2, r.Bottom - r.Top + 2);
  const bool button = ShownIsButton();
  if (!button) control->Show();
  const AnsiString text = Cells(ACol, ARow);
  if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
    // Text found in the list selects its item. Other text is set as free text, and an empty text
    // not in the list clears the selection, so nothing remains from the previous cell.
    const Integer index = combo->Items()->IndexOf(text);
    if (index >= 0) {
      combo->SetItemIndex(index);
    } else if (!text.empty()) {
      combo->SetText(text);
    } else {
      combo->SetItemIndex(-1);
    }
  } else if (!button) {
    control->SetText(text);
  }
  // The event comes before the position is recorded, so a handler still reads the previous
  // ShownCol and ShownRow.
  if (OnControlShow) OnControlShow(this, control, control->Text());
  FShownCol = ACol;
  FShownRow = ARow;
  if (button) InvalidateCell(ACol, ARow);
}

void TCellControlGrid::HideCellControl() {
  TWinControl* control = FShownControl;
  if (control == nullptr) return;
  const Integer col = FShownCol;
  const Integer row = FShownRow;
  // The whole text goes back, however long it is.
  AnsiString text = control->Text();
  if (OnControlHide) OnControlHide(this, col, row, control, text);
  // A tree view gets the event on each call, but its text is not written back and it remains the
  // shown control.
  if (dynamic_cast<TCustomTreeView*>(control) != nullptr) return;
  const bool button = ShownIsButton();
  if (control->Focused() && CanFocus()) SetFocus();
  control->Hide();
  // The record is cleared before SetEditText, so a nested call to HideCellControl finds nothing
  // shown and returns; the position lives on in the local copies.
  FShownControl = nullptr;
  FShownCol = -1;
  FShownRow = -1;
  FButtonHeld = false;
  FPointerInside = false;
  FButtonLook = false;
  if (col >= 0 && row >= 0) {
    SetEditText(col, row, text);
    if (button) InvalidateCell(col, row);
  }
  // Showing the control had hidden the cell editor; the base grid may now bring it back, unless
  // CanEditShow finds a control on the current cell.
  UpdateEdit();
}

bool TCellControlGrid::CanEditShow() {
  return TStringGrid::CanEditShow() && !HasCellControl(Col(), Row());
}

bool TCellControlGrid::SelectCell(Integer ACol, Integer ARow) {
  // A refused cell leaves the present control up. After an accepted one, the old text is stored by
  // the recorded position, not by the new cell.
  if (!TStringGrid::SelectCell(ACol, ARow)) return false;
  RefreshCellControl(ACol, ARow);
  return true;
}

// ---- The Enter walk --------------------------------------------------------------------------------------

void TCellControlGrid::EnterWalk(Word& Key) {
  if (FGridHoukou == gsDown) {
    if (Row() >= RowCount() - 1) {
      // With 4 columns, one of them fixed, the last row of column 2 leads to column 3, and that of
      // column 3 back to column 1.
      const Integer next = Col() + 1 < ColCount() ? Col() + 1 : FixedCols();
      FocusCell(next, FixedRows(), true);
    } else {
      Key = VK_DOWN;
    }
  } else if (Col() >= ColCount() - 1) {
    const Integer next = Row() + 1 < RowCount() ? Row() + 1 : FixedRows();
    FocusCell(FixedCols(), next, true);
  } else {
    Key = VK_RIGHT;
  }
}

void TCellControlGrid::ReopenEditor() {
  SetEditorMode(false);
  SetEditorMode(true);
}

// ---- Painted buttons -------------------------------------------------------------------------------------

TRect TCellControlGrid::FullCellRect(Integer ACol, Integer ARow) const {
  TRect r = CellRect(ACol, ARow);
  // CellRect can return a cell cut off at the grid's edge; the full size keeps a caption centred
  // on the whole cell, not on its visible part.
  if (ACol != Col() || ARow != Row()) {
    r.Right = r.Left + ColWidths(ACol);
    r.Bottom = r.Top + RowHeights(ARow);
  }
  return r;
}

void TCellControlGrid::DrawButtonCell(Integer ACol, Integer ARow, bool Pressed, bool Framed) {
  // The registry is asked, not the shown control, so buttons in cells other than the current one
  // can be painted too.
  auto* button = dynamic_cast<TButton*>(CellControlAt(ACol, ARow));
  if (button == nullptr) return;
  TCanvas* canvas = Canvas();
  TRect r = FullCellRect(ACol, ARow);
  if (IsRectEmpty(r)) return;
  TRect face = r;
  // One pixel is left free on each side for the frame drawn last around r.
  if (Framed) InflateRect(face, -1, -1);
  face = DrawButtonFace(canvas, face, 1, Pressed, false);
  TFont saved;
  saved.Assign(canvas->Font());
  canvas->SetFont(button->Font());
  // A clear brush keeps TextOut from filling a box over the face. The canvas is shared with the
  // grid's other painting, so the font is put back and the brush left solid.
  canvas->Brush()->SetStyle(bsClear);
  const AnsiString caption = button->Caption();
  // A 40-pixel caption on a 70-pixel face starts 15 in; one of 90 starts at -10 and overhangs both
  // sides equally.
  canvas->TextOut(face.Left + (face.Width() - canvas->TextWidth(caption)) / 2,
                  face.Top + (face.Height() - canvas->TextHeight(caption)) / 2, caption);
  canvas->SetFont(&saved);
  canvas->Brush()->SetStyle(bsSolid);
  if (Framed) canvas->Frame3D(r, Pressed ? clBtnShadow : clWhite, Pressed ? clWhite : clBtnShadow, 1);
}

void TCellControlGrid::SetButtonLook(bool Pressed) {
  FButtonLook = Pressed;
  InvalidateCell(Col(), Row());
}

void TCellControlGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TStringGrid::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !ShownIsButton()) return;
  const TGridCoord cell = MouseCoord(X, Y);
  // The base handler has run first and may have changed the current cell. The press counts when it
  // lies on that cell and the shown button belongs to it.
  if (cell.X != Col() || cell.Y != Row() || FShownCol != Col() || FShownRow != Row()) return;
  FButtonHeld = true;
  FPointerInside = true;
  SetButtonLook(true);
}

void TCellControlGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TStringGrid::MouseMove(Shift, X, Y);
  if (!FButtonHeld) return;
  const TGridCoord cell = MouseCoord(X, Y);
  const bool inside = cell.X == Col() && cell.Y == Row();
  // Moves that do not cross the cell's border cause no repaint.
  if (inside == FPointerInside) return;
  FPointerInside = inside;
  SetButtonLook(inside);
}

void TCellControlGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TStringGrid::MouseUp(Button, Shift, X, Y);
  if (!FButtonHeld) return;
  // The last tracked position decides, not X and Y. The hold is released before Click, whose
  // handler may select another cell or hide the control.
  const bool inside = FPointerInside;
  FButtonHeld = false;
  FPointerInside = false;
  SetButtonLook(false);
  if (inside && FShownControl != nullptr) FShownControl->Click();
}
