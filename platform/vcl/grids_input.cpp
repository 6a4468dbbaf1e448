// What moves a grid: the current cell and the selection, the keys, the mouse (selecting, sizing and moving
// columns and rows) and the grid's side of the in-place editor.
#include <QApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/application.h"
#include "platform/vcl/grids.h"

namespace {

// How near a line a press starts sizing, in pixels either side.
constexpr Integer kSizingSlack = 3;
// The narrowest a column or row can be dragged to.
constexpr Integer kMinSize = 4;

}  // namespace

// ---- Current cell and selection -------------------------------------------------------------------------

bool TCustomGrid::IsActiveControl() const {
  // The grid also counts as active while its in-place editor holds the focus, so callers that ask
  // about focus treat the two as one control.
  const TCustomForm* form = GetParentForm(this);
  if (form == nullptr) return false;
  const TWinControl* active = form->ActiveControl();
  return active != nullptr && (active == this || (FInplaceEdit != nullptr && active == FInplaceEdit));
}

// The selection is not stored. It is the rectangle spanned by the current cell and the anchor, so
// moving either one changes it.
TGridRect TCustomGrid::Selection() const { return GridRect(FCurrent, FAnchor); }

void TCustomGrid::SetSelection(const TGridRect& Value) {
  const TGridRect r = GridRect(TGridCoord{Value.Left, Value.Top}, TGridCoord{Value.Right, Value.Bottom});
  MoveCurrent(r.Left, r.Top, true, true);
  // When SelectCell refuses the first corner, the current cell stays elsewhere and the far corner
  // is not applied. Under row selection MoveCurrent puts the column at FFixedCols, so this
  // comparison could differ after a successful move and is left out.
  if (FCurrent != TGridCoord{r.Left, r.Top} && !(FOptions & goRowSelect)) return;
  MoveAnchor(TGridCoord{r.Right, r.Bottom});
}

// Setting the column it already has does nothing: no SelectCell, no Click, and a wider selection
// stays as it is. A real change collapses the selection to the new cell.
void TCustomGrid::SetCol(Integer Value) {
  if (Value != FCurrent.X) FocusCell(Value, FCurrent.Y, true);
}

void TCustomGrid::SetRow(Integer Value) {
  if (Value != FCurrent.Y) FocusCell(FCurrent.X, Value, true);
}

// Accepts each cell by default. An override that returns false makes MoveCurrent leave the current
// cell, the anchor and the open editor as they were.
bool TCustomGrid::SelectCell(Integer, Integer) { return true; }

// The order matters: UpdateEdit reads FCurrent, so the cell moves first, and Click comes last so
// that its handler finds the cell and the editor in their new state.
void TCustomGrid::FocusCell(Integer ACol, Integer ARow, bool MoveAnchor) {
  MoveCurrent(ACol, ARow, MoveAnchor, true);
  UpdateEdit();
  Click();
}

void TCustomGrid::MoveCurrent(Integer ACol, Integer ARow, bool MoveAnchor, bool Show) {
  // Only the grid's outer range is checked here. Fixed cells pass, so callers that must avoid them
  // clamp or test the index themselves.
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) {
    throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  }
  // Asked before anything changes, so a refusal has nothing to undo.
  if (!SelectCell(ACol, ARow)) return;
  // HideEditor stores the text under the cell the editor was opened for, not under FCurrent. An
  // editor that is always shown stays and is reloaded by a later UpdateEdit.
  if (!(FOptions & goAlwaysShowEditor)) HideEditor();
  FCurrent = TGridCoord{ACol, ARow};
  // Without goRangeSelect the anchor follows the cell even when the caller asked to keep it, so
  // the selection cannot grow past one cell or one row.
  if (MoveAnchor || !(FOptions & goRangeSelect)) {
    FAnchor = FCurrent;
    if (FOptions & goRowSelect) FAnchor.X = FColCount - 1;
  }
  // A selected row runs from the first data column to the last: with 10 columns and 1 fixed,
  // FCurrent.X becomes 1 and FAnchor.X 9, whichever column was asked for.
  if (FOptions & goRowSelect) FCurrent.X = FFixedCols;
  if (Show) ClampInView(FCurrent);
  SelectionMoved();
}

// Extends the selection by moving its far corner while FCurrent stays. Without goRangeSelect it
// becomes an ordinary move, which also asks SelectCell; the extending path does not ask.
void TCustomGrid::MoveAnchor(const TGridCoord& NewAnchor) {
  if (!(FOptions & goRangeSelect)) {
    MoveCurrent(NewAnchor.X, NewAnchor.Y, true, true);
    return;
  }
  FAnchor = NewAnchor;
  if (FOptions & goRowSelect) FAnchor.X = FColCount - 1;
  // Scrolls to the cell that was asked for, not to FAnchor. Under row selection FAnchor.X is the
  // last column, and following it would scroll the view sideways to the end.
  ClampInView(NewAnchor);
  SelectionMoved();
}

void TCustomGrid::SelectionMoved() { Invalidate(); }

// ---- Keys ------------------------------------------------------------------------------------------------

bool TCustomGrid::WantsKey(Word Key, TShiftState) const {
  switch (Key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: return true;
    // Without goTabs the grid does not claim Tab, which leaves it to the form for moving between
    // controls.
    case VK_TAB: return (FOptions & goTabs) != 0;
    default: return false;
  }
}

bool TCustomGrid::CanGridAcceptKey(Word, TShiftState) { return true; }

void TCustomGrid::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // A handler run by the inherited call may have used up the key by setting it to 0.
  if (Key == 0) return;
  // Zero matches no case below, so a refused key moves nothing, and through the reference the
  // caller sees it as used.
  if (!CanGridAcceptKey(Key, Shift)) Key = 0;
  const bool rowSelect = (FOptions & goRowSelect) != 0;
  const TAxis h = HorzAxis();
  const TAxis v = VertAxis();
  // A page is the cells on screen but one, so the last one seen stays in view.
  const Integer pageWidth = std::max(1, h.LastFullVisible() - FTopLeft.X);
  // With rows 1 to 3 wholly visible the page is 3 - 1 = 2 rows. The minimum of 1 keeps the page
  // keys moving when only one row fits.
  const Integer pageHeight = std::max(1, v.LastFullVisible() - FTopLeft.Y);
  TGridCoord current = FCurrent;
  TGridCoord topLeft = FTopLeft;
  if (Shift & ssCtrl) {
    switch (Key) {
      // Ctrl with Up or Down changes only the scroll position. The current cell stays equal to
      // FCurrent, so FocusCell and its Click are skipped below.
      case VK_UP: --topLeft.Y; break;
      case VK_DOWN: ++topLeft.Y; break;
      case VK_LEFT:
        if (!rowSelect) {
          current.X -= pageWidth;
          topLeft.X -= pageWidth;
        }
        break;
      case VK_RIGHT:
        if (!rowSelect) {
          current.X += pageWidth;
          topLeft.X += pageWidth;
        }
        break;
      // Ctrl with Page Up or Page Down goes to the first or last whole row on screen and does not
      // page the view.
      case VK_PRIOR: current.Y = FTopLeft.Y; break;
      case VK_NEXT: current.Y = v.LastFullVisible(); break;
      case VK_HOME: current = TGridCoord{FFixedCols, FFixedRows}; break;
      case VK_END: current = TGridCoord{FColCount - 1, FRowCount - 1}; break;
      default: break;
    }
  } else {
    switch (Key) {
      case VK_UP: --current.Y; break;
      case VK_DOWN: ++current.Y; break;
      case VK_LEFT:
        // With whole rows selected there is no column to move to, so Left and Right scroll the
        // view by one column instead.
        if (rowSelect) --topLeft.X; else --current.X;
        break;
      case VK_RIGHT:
        if (rowSelect) ++topLeft.X; else ++current.X;
        break;
      case VK_NEXT:
        // Cell and view move by the same amount, so the cell keeps its place on screen: with a
        // page of 2, row 1 under top row 1 becomes row 3 under top row 3.
        current.Y += pageHeight;
        topLeft.Y += pageHeight;
        break;
      case VK_PRIOR:
        current.Y -= pageHeight;
        topLeft.Y -= pageHeight;
        break;
      case VK_HOME:
        if (rowSelect) current.Y = FFixedRows; else current.X = FFixedCols;
        break;
      case VK_END:
        if (rowSelect) current.Y = FRowCount - 1; else current.X = FColCount - 1;
        break;
      case VK_TAB:
        if (!(Shift & ssAlt)) {
          // On to the next (Shift: previous) column that takes Tab, wrapping into the next row; once round
          // without one ends where it began.
          const bool back = (Shift & ssShift) != 0;
          Integer tries = FColCount * FRowCount;
          do {
            if (back) {
              // Stepping back past the first data column enters the end of the row above, and from
              // the first data row the end of the last one. With 10 columns, 20 rows and one fixed
              // of each, (1, 2) goes to (9, 1) and (1, 1) to (9, 19).
              if (--current.X < FFixedCols) {
                current.X = FColCount - 1;
                if (--current.Y < FFixedRows) current.Y = FRowCount - 1;
              }
            } else if (++current.X >= FColCount) {
              // Forward is the mirror image: (9, 1) goes to (1, 2), and (9, 19) goes to (1, 1).
              current.X = FFixedCols;
              if (++current.Y >= FRowCount) current.Y = FFixedRows;
            }
          } while (!FTabStops[static_cast<size_t>(current.X)] && current.X != FCurrent.X && --tries > 0);
          // Shift only chose the direction: the anchor moves with the cell.
          Shift &= ~ssShift;
        }
        break;
      case VK_F2:
        // F2 and Escape act on the editor only and return before the scrolling and moving below.
        SetEditorMode(true);
        return;
      case VK_ESCAPE:
        CancelEdit();
        return;
      default: break;
    }
  }
  // The view is moved first, so that a page key scrolls by a full page. Moving the cell first
  // would let ClampInView scroll just far enough to show it.
  if (topLeft != FTopLeft) MoveTopLeft(topLeft.X, topLeft.Y);
  // Steps past an edge are pulled back here rather than in each case. Up from row 1 with one fixed
  // row gives 0, then 1 again, which equals FCurrent, so no Click follows.
  current.X = std::clamp(current.X, FFixedCols, FColCount - 1);
  current.Y = std::clamp(current.Y, FFixedRows, FRowCount - 1);
  // With Shift held the anchor stays behind, so the selection stretches between it and the moving
  // cell.
  if (current != FCurrent) FocusCell(current.X, current.Y, !(Shift & ssShift));
}

void TCustomGrid::KeyPress(char& Key) {
  TCustomControl::KeyPress(Key);
  if (Key == '\0') return;
  // Enter opens or closes the editor. One that is always shown is not toggled, and as Enter lies
  // below 0x20 it is not typed into the cell either.
  if (Key == '\r' && !(FOptions & goAlwaysShowEditor)) {
    if (FEditorMode) {
      HideEditor();
    } else {
      ShowEditor();
    }
    Key = '\0';
    return;
  }
  // A character typed on the grid itself goes into the editor, as the grid's window hands its characters on:
  // also when a handler of the key opened the editor already. One the editor hands on is the editor's own.
  const unsigned char c = static_cast<unsigned char>(Key);
  // Read before ShowEditor below, so it tells whether the editor was open when the character
  // arrived.
  const bool editorOpen = FInplaceEdit != nullptr && FInplaceEdit->Visible();
  // Backspace and everything from 0x20 up count as text. The unsigned copy matters for double-byte
  // text: as a signed char, a byte of 0x80 or more would be negative and fail the test.
  if ((FOptions & goEditing) && (c == '\b' || c >= 0x20) && (FOwnKey || !editorOpen)) {
    const char typed = Key;
    Key = '\0';
    ShowEditor();
    // ShowEditor may decline, for example under row selection, so the character is passed on only
    // to an editor that really opened.
    if (FInplaceEdit != nullptr && FInplaceEdit->Visible()) FInplaceEdit->TypeChar(typed);
  }
}

bool TCustomGrid::WidgetKeyEvent(QWidget* Watched, QKeyEvent* Event, bool Press) {
  QWidget* widget = Widget();
  const QPointer<QWidget> guard(widget);
  // The earlier value is put back afterwards, so a key event nested inside another does not clear
  // the mark of the outer one.
  const bool outer = FOwnKey;
  FOwnKey = true;
  // A handler may have freed the grid with the key.
  auto restore = [&]() {
    // FOwnKey is a member, so writing it after the grid was freed would touch dead memory. The
    // widget must still exist and still belong to this grid.
    if (!guard.isNull() && TControl::FromWidget(widget) == this) FOwnKey = outer;
  };
  try {
    const bool used = TCustomControl::WidgetKeyEvent(Watched, Event, Press);
    restore();
    return used;
  } catch (...) {
    restore();
    throw;
  }
}

bool TCustomGrid::WidgetEvent(QWidget* Watched, QEvent* Event) {
  // Only composition events on the grid's own widget are redirected, and only while editing is
  // allowed.
  if (Event->type() == QEvent::InputMethod && Watched == Widget() && (FOptions & goEditing)) {
    const auto* ime = static_cast<QInputMethodEvent*>(Event);
    if (!ime->commitString().isEmpty() || !ime->preeditString().isEmpty()) {
      // The key the input method took comes first; when its handler moved the focus, the text went there.
      QWidget* widget = Widget();
      const QPointer<QWidget> guard(widget);
      if (TCustomControl::WidgetEvent(Watched, Event)) return true;
      // The inherited call can run handlers that free the grid. Nothing of the grid may be used
      // after that, so the event counts as handled.
      if (guard.isNull() || TControl::FromWidget(widget) != this) return true;
      ShowEditor();
      if (FInplaceEdit != nullptr && FInplaceEdit->Visible()) {
        // The same event goes on to the editor's widget, so the first committed text or preedit
        // lands in the cell instead of being lost with the switch of focus.
        QApplication::sendEvent(FInplaceEdit->Widget(), Event);
        return true;
      }
    }
  }
  return TCustomControl::WidgetEvent(Watched, Event);
}

// ---- Mouse -----------------------------------------------------------------------------------------------

bool TCustomGrid::SizingAt(Integer X, Integer Y, TGridState& State, Integer& Index, Integer& Start) const {
  const TAxis h = HorzAxis();
  const TAxis v = VertAxis();
  auto near = [](const TAxis& a, Integer P, Integer& Found, Integer& From) {
    for (Integer i = 0; i < a.Count; ++i) {
      const Integer pos = a.Pos(i);
      // Hidden columns have no line to grab, and those with a negative position are skipped. The
      // first match wins where narrow columns bring several lines within reach.
      if (pos < 0 || a.Size(i) == 0) continue;
      if (pos >= a.Extent) break;
      // Column 1 at 65 with width 64 and a line of 1 gives 65 + 64 + 0 = 129, so a press from 126
      // to 132 sizes it. From is its left edge, from which MouseMove measures the new width.
      const Integer line = pos + a.Size(i) + a.LineWidth / 2;
      if (P >= line - kSizingSlack && P <= line + kSizingSlack) {
        Found = i;
        From = pos;
        return true;
      }
    }
    return false;
  };
  // Columns are sized from the fixed rows, rows from the fixed columns.
  if ((FOptions & goColSizing) && Y >= 0 && Y < v.FixedBoundary() && near(h, X, Index, Start)) {
    State = gsColSizing;
    return true;
  }
  if ((FOptions & goRowSizing) && X >= 0 && X < h.FixedBoundary() && near(v, Y, Index, Start)) {
    State = gsRowSizing;
    return true;
  }
  return false;
}

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // The press of a double click found the grid focused (by its first press) before DblClick ran; a control
  // that DblClick's handler focused keeps the focus.
  if (!(Shift & ssDouble) && !IsActiveControl() && CanFocus()) FocusEditorOrGrid(false);
  // A double click already fired DblClick; its press selects nothing more.
  if (Button == mbLeft && !(Shift & ssDouble)) {
    TGridState sizing = gsNormal;
    // Tried before selecting and moving, because the lines lie among cells that would otherwise
    // take the press.
    if (SizingAt(X, Y, sizing, FSizingIndex, FSizingStart)) {
      FGridState = sizing;
    } else {
      const TGridCoord hit = MouseCoord(X, Y);
      if (hit.X >= FFixedCols && hit.Y >= FFixedRows) {
        if (FOptions & goEditing) {
          // While editing, a first press moves to a cell and a second one on it opens the editor.
          // UpdateEdit in the other branch shows one only if it is always shown.
          if (hit == FCurrent) {
            ShowEditor();
          } else {
            MoveCurrent(hit.X, hit.Y, true, true);
            UpdateEdit();
          }
          Click();
        } else {
          // In this mode Click waits for MouseUp, once the drag has settled the selection.
          FGridState = gsSelecting;
          if (Shift & ssShift) {
            MoveAnchor(hit);
          } else {
            MoveCurrent(hit.X, hit.Y, true, true);
          }
        }
      } else if ((FOptions & goColMoving) && hit.Y >= 0 && hit.Y < FFixedRows && hit.X >= FFixedCols) {
        FGridState = gsColMoving;
        // Both start at the pressed column, so a release without a drag finds them equal and moves
        // nothing.
        FMoveIndex = FMovePos = hit.X;
      } else if ((FOptions & goRowMoving) && hit.X >= 0 && hit.X < FFixedCols && hit.Y >= FFixedRows) {
        FGridState = gsRowMoving;
        FMoveIndex = FMovePos = hit.Y;
      }
    }
  }
  // The inherited handling runs last, so it finds the cell, selection and drag state already
  // updated.
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  switch (FGridState) {
    case gsSelecting: {
      const TGridCoord hit = MouseCoord(X, Y);
      // Points on fixed cells, on lines or outside the cells leave the selection at the last data
      // cell reached.
      if (hit.X >= FFixedCols && hit.Y >= FFixedRows && hit != FAnchor) MoveAnchor(hit);
      break;
    }
    case gsColSizing:
      // With a left edge of 65, dragging to 150 gives a width of 85. Dragging to 60 would give -5
      // and is held at kMinSize.
      SetColWidths(FSizingIndex, std::max(kMinSize, X - FSizingStart));
      break;
    case gsRowSizing:
      SetRowHeights(FSizingIndex, std::max(kMinSize, Y - FSizingStart));
      break;
    case gsColMoving: {
      const Integer c = HorzAxis().CellAt(X);
      // Over fixed columns or outside the cells the last valid target is kept.
      if (c >= FFixedCols) FMovePos = c;
      break;
    }
    case gsRowMoving: {
      const Integer r = VertAxis().CellAt(Y);
      if (r >= FFixedRows) FMovePos = r;
      break;
    }
    default:
      break;
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Kept in a local because FGridState is reset before the move that still needs to know its kind.
  const TGridState state = FGridState;
  if (Button == mbLeft) {
    switch (state) {
      case gsSelecting:
        // Takes in the release point, which may differ from the last move reported. The state is
        // reset only afterwards, since MouseMove acts on it, but before Click, so a handler does
        // not find the drag still running.
        MouseMove(Shift, X, Y);
        FGridState = gsNormal;
        UpdateEdit();
        Click();
        break;
      case gsColSizing:
      case gsRowSizing:
        MouseMove(Shift, X, Y);
        FGridState = gsNormal;
        break;
      case gsColMoving:
      case gsRowMoving:
        MouseMove(Shift, X, Y);
        FGridState = gsNormal;
        if (FMovePos != FMoveIndex) {
          if (state == gsColMoving) {
            MoveColumn(FMoveIndex, FMovePos);
          } else {
            MoveRow(FMoveIndex, FMovePos);
          }
        }
        break;
      default:
        break;
    }
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool TCustomGrid::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  // A wheel event the inherited handling used does not also move the row.
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // One event moves one row, whatever the size of WheelDelta. At the first or last row nothing
  // moves, but the event still counts as handled.
  if (WheelDelta < 0 && FCurrent.Y < FRowCount - 1) SetRow(FCurrent.Y + 1);
  if (WheelDelta > 0 && FCurrent.Y > FFixedRows) SetRow(FCurrent.Y - 1);
  return true;
}

// ---- Moving columns and rows ----------------------------------------------------------------------------

namespace {

// Where a position goes when the item at From moves to To and the ones between shift by one.
void MoveAdjust(Integer& Position, Integer From, Integer To) {
  // Moving 2 to 5 sends position 2 to 5 and shifts 3, 4 and 5 down to 2, 3 and 4. Moving 5 to 2
  // sends 5 to 2 and shifts 2, 3 and 4 up by one. Positions outside the span stay.
  if (Position == From) {
    Position = To;
  } else if (From < To && Position > From && Position <= To) {
    --Position;
  } else if (From > To && Position >= To && Position < From) {
    ++Position;
  }
}

}  // namespace

void TCustomGrid::MoveColumn(Integer FromIndex, Integer ToIndex) {
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FColCount || ToIndex >= FColCount) {
    throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  }
  if (FromIndex == ToIndex) return;
  // Must come before the indexes shift: the editor's text is stored under its old column, and
  // ColumnMoved then carries it along with the cell.
  HideEditor();
  FColWidths.Move(FromIndex, ToIndex);
  const bool stop = FTabStops[static_cast<size_t>(FromIndex)];
  // Erasing first and then inserting at ToIndex puts the stop at its final index in both
  // directions, as the erase has already closed the gap.
  FTabStops.erase(FTabStops.begin() + FromIndex);
  FTabStops.insert(FTabStops.begin() + ToIndex, stop);
  MoveAdjust(FCurrent.X, FromIndex, ToIndex);
  // Under row selection the anchor stands for the right end of the row, not for a certain column,
  // so it does not follow the move.
  if (!(FOptions & goRowSelect)) MoveAdjust(FAnchor.X, FromIndex, ToIndex);
  // Called once widths and tab stops are in the new order, and before the repaint, so derived
  // grids can shift their contents first.
  ColumnMoved(FromIndex, ToIndex);
  UpdateScrollBars();
  UpdateEdit();
  Invalidate();
}

void TCustomGrid::MoveRow(Integer FromIndex, Integer ToIndex) {
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FRowCount || ToIndex >= FRowCount) {
    throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  }
  if (FromIndex == ToIndex) return;
  HideEditor();
  FRowHeights.Move(FromIndex, ToIndex);
  MoveAdjust(FCurrent.Y, FromIndex, ToIndex);
  // Unlike the column anchor, the row anchor follows its row under row selection too.
  MoveAdjust(FAnchor.Y, FromIndex, ToIndex);
  RowMoved(FromIndex, ToIndex);
  UpdateScrollBars();
  UpdateEdit();
  Invalidate();
}

// Moves the column to the end and then cuts the count, so the others keep their order: deleting 3
// of 10 makes 4 to 9 into 3 to 8. ColumnMoved is called on the way, except for the last column,
// which needs no move.
void TCustomGrid::DeleteColumn(Integer ACol) {
  MoveColumn(ACol, FColCount - 1);
  SetColCount(FColCount - 1);
}

void TCustomGrid::DeleteRow(Integer ARow) {
  MoveRow(ARow, FRowCount - 1);
  SetRowCount(FRowCount - 1);
}

void TCustomGrid::ColumnMoved(Integer, Integer) {}
void TCustomGrid::RowMoved(Integer, Integer) {}

// ---- The in-place editor, as the grid drives it ----------------------------------------------------------

AnsiString TCustomGrid::GetEditText(Integer, Integer) { return ""; }
// The base grid has no cell storage, so edited text is dropped unless a derived grid overrides
// this.
void TCustomGrid::SetEditText(Integer, Integer, const AnsiString&) {}
AnsiString TCustomGrid::GetEditMask(Integer, Integer) { return ""; }
Integer TCustomGrid::GetEditLimit() { return 0; }
bool TCustomGrid::CanEditAcceptKey(char) { return true; }
bool TCustomGrid::CanEditModify() { return true; }

// The masked comparison needs goEditing set and goRowSelect clear together. An editor that is
// always shown does not need the focus; otherwise the grid or its editor must have it.
bool TCustomGrid::CanEditShow() {
  return (FOptions & (goRowSelect | goEditing)) == goEditing && FEditorMode &&
         ((FOptions & goAlwaysShowEditor) || IsActiveControl());
}

// A derived grid can supply its own editor here. UpdateEdit calls this once, on first need, and
// keeps the result in FInplaceEdit.
TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

void TCustomGrid::SetEditorMode(bool Value) {
  if (Value) {
    ShowEditor();
  } else {
    HideEditor();
  }
}

void TCustomGrid::ShowEditor() {
  // Set before UpdateEdit because CanEditShow tests it; otherwise the editor could not open.
  FEditorMode = true;
  UpdateEdit();
  // No editor can open here (no goEditing, row selection, no focus): the mode stays off.
  if (FInplaceEdit == nullptr || !FInplaceEdit->Visible()) FEditorMode = false;
}

void TCustomGrid::HideEditor() {
  FEditorMode = false;
  if (FInplaceEdit == nullptr) return;
  if (FInplaceCol >= 0 && FInplaceRow >= 0 && FInplaceEdit->Visible()) {
    const Integer col = FInplaceCol;
    const Integer row = FInplaceRow;
    // The cell is forgotten before its text is stored. If a handler of SetEditText changes cells,
    // InvalidateEditor and EditorTextChanged then find no cell and do nothing.
    FInplaceCol = -1;
    FInplaceRow = -1;
    try {
      SetEditText(col, row, FInplaceEdit->Text());
    } catch (...) {
      // A handler that throws must not leave an editor on screen that belongs to no cell.
      HideEditorWindow();
      throw;
    }
  }
  // Also reached when the editor was scrolled out of sight. Clearing the cell makes the next
  // UpdateEdit load its contents afresh.
  FInplaceCol = -1;
  FInplaceRow = -1;
  HideEditorWindow();
}

void TCustomGrid::HideEditorWindow() {
  if (FInplaceEdit == nullptr || !FInplaceEdit->Visible()) return;
  // The focus comes back to the grid before the editor goes, so the form keeps it inside the grid.
  TCustomForm* form = GetParentForm(this);
  // Focus is moved only if the editor had it, so hiding the editor does not pull it away from
  // another control.
  const bool hadFocus = form != nullptr && form->ActiveControl() == FInplaceEdit;
  if (hadFocus) FocusEditorOrGrid(false);
  FInplaceEdit->Hide();
}

void TCustomGrid::FocusEditorOrGrid(bool Editor) {
  TCustomForm* form = GetParentForm(this);
  TWinControl* target = Editor ? static_cast<TWinControl*>(FInplaceEdit) : this;
  // Does nothing without a form, without an editor yet, or when the target cannot take the focus.
  if (form == nullptr || target == nullptr || !target->CanFocus()) return;
  form->SetActiveControl(target);
}

void TCustomGrid::CancelEdit() {
  if (FInplaceEdit == nullptr || !FInplaceEdit->Visible()) return;
  // The cell has followed every keystroke: the text it had when the editor opened goes back.
  FInplaceEdit->SetText(FEditOriginal);
  if (FOptions & goAlwaysShowEditor) {
    FInplaceEdit->SelectAll();
  } else {
    // HideEditor stores the restored text once more on its way out.
    HideEditor();
  }
}

void TCustomGrid::UpdateEdit() {
  // An editing grid takes an input method's text for its editor, unless the program turned the method off.
  Widget()->setAttribute(Qt::WA_InputMethodEnabled, (FOptions & (goRowSelect | goEditing)) == goEditing &&
                                                        AppliedImeMode() != imDisable);
  if (!CanEditShow()) return;
  if (FInplaceEdit == nullptr) FInplaceEdit = CreateEditor();
  // Contents are loaded only when the cell changes. A repeated call for the same cell keeps what
  // was typed, the caret and the text Escape returns to.
  if (FCurrent.X != FInplaceCol || FCurrent.Y != FInplaceRow) {
    FInplaceCol = FCurrent.X;
    FInplaceRow = FCurrent.Y;
    FInplaceEdit->UpdateContents();
    FEditOriginal = FInplaceEdit->Text();
    FInplaceEdit->SelectAll();
  }
  // Placed each time, since scrolling or sizing can move the cell while its contents stay the
  // same.
  PlaceEditor();
}

void TCustomGrid::InvalidateEditor() {
  if (FInplaceEdit == nullptr || FInplaceCol < 0 || FInplaceRow < 0) return;
  // -1 matches no current cell, so UpdateEdit reads the text again. That also makes the new text
  // the one Escape goes back to.
  FInplaceCol = -1;
  FInplaceRow = -1;
  UpdateEdit();
}

void TCustomGrid::PlaceEditor() {
  if (FInplaceEdit == nullptr || FInplaceCol < 0 || FInplaceRow < 0) return;
  const TRect r = CellRect(FInplaceCol, FInplaceRow);
  if (IsRectEmpty(r)) {
    // Scrolled off: the editor waits out of sight with its cell.
    HideEditorWindow();
    return;
  }
  FInplaceEdit->SetBoundsRect(r);
  if (!FInplaceEdit->Visible()) {
    // Read before Show. The editor takes the focus only from its own grid; one that is always
    // shown can appear while another control keeps it.
    const bool focus = IsActiveControl();
    FInplaceEdit->Show();
    if (focus) FocusEditorOrGrid(true);
  }
}

void TCustomGrid::EditorTextChanged(const AnsiString& Text) {
  // Stores each change at once. Changes made while no cell is attached, as during HideEditor, are
  // ignored.
  if (FInplaceCol >= 0 && FInplaceRow >= 0) SetEditText(FInplaceCol, FInplaceRow, Text);
}
