/*
 * Adds keyboard hand-over, focus rules and cell painting to a grid whose cells can be served by
 * real controls. Keys go to KeyDown, which asks the base for the shown control and either hands
 * the cell to it, starts a space-bar press that KeyUp completes, or lets Enter walk. Scrolling,
 * resizing and entering the grid all end in RefreshCellControl, after the base has done its part,
 * so that the control is placed from the new layout. The row and column operations only forward to
 * functions shared with other grids.
 */
#include "controls/ct_grid.h"

#include "controls/grid_operations.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_lists.h"

namespace {
// A TColor keeps blue in its high byte: 16773360 is 0xFFF0F0, so blue 255, green 240, red 240.
constexpr TColor kDefaultStripeColor = 16773360;  // pale blue
}  // namespace

TCtGrid::TCtGrid(TComponent* AOwner) : TCellControlGrid(AOwner) {
  SetGridStyle(gsStriped);
  SetStripeColor(kDefaultStripeColor);
}

TCtGrid::~TCtGrid() = default;

// A null control gives false, so callers need no check of their own for a cell without a control.
bool TCtGrid::IsCheckMarkControl(const TWinControl* Control) {
  return dynamic_cast<const TCustomCheckBox*>(Control) != nullptr;
}

void TCtGrid::SetByIndex(Integer Index, const AnsiString& Text) { ColTitles()->Put(Index, Text); }

// ---- Operations ------------------------------------------------------------------------------------------

bool TCtGrid::SetColStrings(Integer ACol, const TStrings* Strings) { return GridSetColStrings(this, ACol, Strings); }
bool TCtGrid::SetRowStrings(Integer ARow, const TStrings* Strings) { return GridSetRowStrings(this, ARow, Strings); }
bool TCtGrid::AddCol() { return GridAddCol(this); }
bool TCtGrid::AddRow() { return GridAddRow(this); }
bool TCtGrid::InsertCol(Integer ACol) { return GridInsertCol(this, ACol); }
bool TCtGrid::InsertRow(Integer ARow) { return GridInsertRow(this, ARow); }
bool TCtGrid::RemoveCol(Integer ACol) { return GridRemoveCol(this, ACol); }
bool TCtGrid::RemoveRow(Integer ARow) { return GridRemoveRow(this, ARow); }
bool TCtGrid::MoveColData(Integer FromIndex, Integer ToIndex) { return GridMoveColData(this, FromIndex, ToIndex); }
bool TCtGrid::MoveRowData(Integer FromIndex, Integer ToIndex) { return GridMoveRowData(this, FromIndex, ToIndex); }
bool TCtGrid::SwapCols(Integer Index1, Integer Index2) { return GridSwapCols(this, Index1, Index2); }
bool TCtGrid::SwapRows(Integer Index1, Integer Index2) { return GridSwapRows(this, Index1, Index2); }

// ---- Keys and focus --------------------------------------------------------------------------------------

void TCtGrid::ControlEnter(TWinControl* Control) {
  // Only an empty cell takes the entry's default text; a value already there is left alone.
  const bool empty = Cells(Col(), Row()).empty();
  if (auto* combo = dynamic_cast<TCustomComboBox*>(Control)) {
    // IndexOf gives -1 for a text that is not in the list, which leaves the combo box with nothing
    // selected.
    if (empty) combo->SetItemIndex(combo->Items()->IndexOf(EntryTextAt(Col(), Row())));
    if (combo->CanFocus()) combo->SetFocus();
  } else if (IsCheckMarkControl(Control)) {
    // The focus stays with the grid here and the current cell moves one column on. In the last
    // column it stays put: with 5 columns, column 4 fails 4 + 1 < 5.
    if (CanFocus()) SetFocus();
    if (Col() + 1 < ColCount()) SetCol(Col() + 1);
  } else if (dynamic_cast<TButton*>(Control) != nullptr) {
    Control->Click();
  } else {
    if (empty) Control->SetText(EntryTextAt(Col(), Row()));
    if (Control->CanFocus()) Control->SetFocus();
  }
}

void TCtGrid::KeyDown(Word& Key, TShiftState Shift) {
  if (TWinControl* control = ShownControl()) {
    if (Key == VK_RETURN) {
      ControlEnter(control);
      Key = 0;
      return;
    }
    if (Key == VK_SPACE) {
      // Remembers that the press began on a shown control; KeyUp clicks only when this is set, so
      // a release alone does nothing here.
      FSpacePressed = true;
      SetButtonLook(true);
      Key = 0;
      return;
    }
    TCellControlGrid::KeyDown(Key, Shift);
    return;
  }
  if (Key == VK_RETURN) {
    // The walk comes before the base's key handling and the editor is reopened after it. Key is
    // cleared last, so the caller takes it as handled.
    EnterWalk(Key);
    TCellControlGrid::KeyDown(Key, Shift);
    ReopenEditor();
    Key = 0;
    return;
  }
  TCellControlGrid::KeyDown(Key, Shift);
}

void TCtGrid::KeyUp(Word& Key, TShiftState Shift) {
  if (Key == VK_SPACE && FSpacePressed) {
    // The look and the flag are reset before the click, so the click handler already finds the
    // button released. The shown control is asked for again, as it may have gone since the press.
    SetButtonLook(false);
    FSpacePressed = false;
    if (TWinControl* control = ShownControl()) control->Click();
    Key = 0;
    return;
  }
  TCellControlGrid::KeyUp(Key, Shift);
}

void TCtGrid::DoEnter() {
  TCellControlGrid::DoEnter();
  RefreshCellControl(Col(), Row());
}

void TCtGrid::DoExit() {
  if (TWinControl* control = ShownControl()) {
    const TCustomForm* form = GetParentForm(this);
    TWinControl* active = form != nullptr ? form->ActiveControl() : nullptr;
    // If the focus went into the shown control itself, Enter is replayed so that ControlEnter
    // fills in the default text. Check marks are left out, since ControlEnter would pull the focus
    // back and move a column on. The control is hidden only when the focus went neither to it nor
    // to the inplace editor.
    if (active == control) {
      if (!IsCheckMarkControl(control)) {
        Word key = VK_RETURN;
        KeyDown(key, 0);
      }
    } else if (active != InplaceEditor()) {
      HideCellControl();
    }
  }
  TCellControlGrid::DoExit();
}

// ---- Following the cell ----------------------------------------------------------------------------------

void TCtGrid::SizeChanged(Integer OldColCount, Integer OldRowCount) {
  InvalidateRow(RowCount() - 1);
  TCellControlGrid::SizeChanged(OldColCount, OldRowCount);
  RefreshCellControl(Col(), Row());
}

void TCtGrid::TopLeftChanged() {
  TCellControlGrid::TopLeftChanged();
  RefreshCellControl(Col(), Row());
}

void TCtGrid::ColWidthsChanged() {
  TCellControlGrid::ColWidthsChanged();
  RefreshCellControl(Col(), Row());
}

void TCtGrid::RowHeightsChanged() {
  TCellControlGrid::RowHeightsChanged();
  RefreshCellControl(Col(), Row());
}

// ---- Drawing ---------------------------------------------------------------------------------------------

void TCtGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  if (AState & gdFixed) {
    TCellControlGrid::DrawCell(ACol, ARow, ARect, AState);
    return;
  }
  TCanvas* canvas = Canvas();
  // Later tests win: a cell both selected and focused ends up in the focus colour, whatever its
  // stripe.
  TColor back = StripedColor(ARow);
  if (AState & gdSelected) back = CellSelectColor();
  if (AState & gdFocused) back = CellForcusColor();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(back);
  canvas->FillRect(ARect);
  TWinControl* control = CellControlAt(ACol, ARow);
  // Only the exact text "1" gives a mark; a check-mark cell with other text is drawn by the base
  // class.
  if (IsCheckMarkControl(control) && Cells(ACol, ARow) == "1") {
    canvas->Pen()->SetColor(control->Font()->Color());
    canvas->Brush()->SetColor(control->Font()->Color());
    DrawCheckMark(control, canvas, ARect);
  } else if (dynamic_cast<TButton*>(control) != nullptr) {
    // The pressed look is one state for the whole grid, so only the current cell may show it; the
    // column's other buttons stay raised.
    const bool current = ACol == Col() && ARow == Row();
    DrawButtonCell(ACol, ARow, current && ButtonLooksPressed(), (AState & gdFocused) != 0);
  } else {
    TCellControlGrid::DrawCell(ACol, ARow, ARect, AState);
  }
}
