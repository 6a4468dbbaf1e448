// TSGridEx: the column collection kept in step with the grid, the in-place editor, the keys, the input
// modes and the row operations. Drawing and the display formats are in s_grid_ex_draw.cpp.
#include "controls/s_grid_ex.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "controls/grid_operations.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/std_edit.h"

namespace {

constexpr Word kVkProcessKey = 229;
constexpr Word kVkF2 = VK_F1 + 1;
constexpr Word kVkF11 = VK_F1 + 10;

// Key codes are compared, not characters, so this holds for key-down and key-up events only.
bool IsArrowKey(Word Key) { return Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN; }

// A key that goes on to type a character into the grid.
bool TypesCharacter(Word Key, TShiftState Shift) {
  // Ctrl and Alt make a key a command; Shift alone still types. Letters are key codes here, so 'A'
  // to 'Z' covers small letters too.
  if (Shift & (ssCtrl | ssAlt)) return false;
  return Key == VK_SPACE || (Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z') ||
         (Key >= 0x60 && Key <= 0x6F) || (Key >= 0xBA && Key <= 0xE2);
}

}  // namespace

// ---- TGridColumn -----------------------------------------------------------------------------------------

TGridColumn::TGridColumn(TCollection* Collection, TSGridEx* Grid)
    : TCollectionItem(Collection), FFont(std::make_unique<TFont>()), FFixCellFont(std::make_unique<TFont>()) {
  // Without a grid the column keeps its default colour and font.
  if (Grid != nullptr) {
    FColor = Grid->Color();
    FFont->Assign(Grid->Font());
  }
  // Copied only after FFont has its value, so title cells start out in the same font as the
  // column.
  FFixCellFont->Assign(FFont.get());
}

// Copies a column's settings straight into the fields, so that Changed runs once at the end and
// not once for each setting. The fonts are copied by content, and each column keeps its own font
// objects. A source of another type is left to the base class.
void TGridColumn::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TGridColumn*>(Source);
  if (other == nullptr) {
    TCollectionItem::Assign(Source);
    return;
  }
  FFixAlignment = other->FFixAlignment;
  FAlignment = other->FAlignment;
  FCanEdit = other->FCanEdit;
  FCaption = other->FCaption;
  FColor = other->FColor;
  FDataType = other->FDataType;
  FInplKind = other->FInplKind;
  FDisplayMask = other->FDisplayMask;
  FFont->Assign(other->FFont.get());
  FFixCellFont->Assign(other->FFixCellFont.get());
  FImeMode = other->FImeMode;
  FWordwrap = other->FWordwrap;
  FMultiLine = other->FMultiLine;
  Changed(false);
}

// Reports a change even when the value is the same, unlike the caption, colour and word wrap
// setters, which return early.
void TGridColumn::SetFixAlignment(TAlignment Value) {
  FFixAlignment = Value;
  Changed(false);
}

void TGridColumn::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Changed(false);
}

void TGridColumn::SetCaption(const AnsiString& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed(false);
}

void TGridColumn::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed(false);
}

// Takes over the content of the font; the caller keeps its object.
void TGridColumn::SetFont(const TFont* Value) {
  FFont->Assign(Value);
  Changed(false);
}

void TGridColumn::SetFixCellFont(const TFont* Value) {
  FFixCellFont->Assign(Value);
  Changed(false);
}

void TGridColumn::SetWordwrap(bool Value) {
  if (Value == FWordwrap) return;
  FWordwrap = Value;
  Changed(false);
}

// ---- TGridColumns ----------------------------------------------------------------------------------------

TGridColumns::TGridColumns(TSGridEx* Grid)
    : TOwnedCollection(Grid, [Grid](TCollection*) -> TCollectionItem* { return new TGridColumn(nullptr, Grid); }),
      FGrid(Grid) {}

// Carries a change of the columns over to the grid. While synchronizing is on, the grid takes as
// many columns as there are items, except that an empty collection leaves its column count alone.
// SyncColumns switches this off while it works in the other direction.
void TGridColumns::Update(TCollectionItem*) {
  if (FSync && Count() != FGrid->ColCount() && Count() > 0) FGrid->SetColCount(Count());
  FGrid->Invalidate();
}

// ---- TInplaceEditEx --------------------------------------------------------------------------------------

void TInplaceEditEx::SetImeMode(TImeMode Value) {
  FImeMode = Value;
  ApplyImeMode(this, Value);
}

// Decides which keys the editor keeps and which go to the grid. In a multi-line cell plain arrows
// belong to the text, Ctrl with an arrow leaves the cell and Ctrl+Return closes the editor; in
// other cells Return and Shift with an arrow are shown to the grid first. Setting Key to 0 marks a
// key as used up.
void TInplaceEditEx::KeyDown(Word& Key, TShiftState Shift) {
  TCustomGrid* grid = Grid();
  const bool arrow = IsArrowKey(Key);
  if (FMultiLine) {
    if (Key == VK_RETURN && (Shift & ssCtrl)) {
      grid->HideEditor();
      Key = 0;
      return;
    }
    // The caret moves inside the text.
    if (arrow && (Shift & (ssShift | ssCtrl | ssAlt)) == 0) return;
    if (arrow && (Shift & ssCtrl)) {
      Word key = Key;
      // Ctrl is taken off so that the grid sees a plain arrow and moves by one cell.
      grid->KeyDown(key, Shift & ~ssCtrl);
      Deselect();
      Key = 0;
      return;
    }
  }
  if (Key == VK_RETURN) {
    Word key = Key;
    // The grid works on a copy and may clear it; Key still holds VK_RETURN for the base class
    // below.
    grid->KeyDown(key, 0);
  } else if (arrow && (Shift & ssShift)) {
    Word key = Key;
    // Shift stays set, so the grid extends its selection and its KeyDown can go over to row
    // selection.
    grid->KeyDown(key, Shift);
    Deselect();
    Key = 0;
    return;
  }
  TInplaceEdit::KeyDown(Key, Shift);
}

void TInplaceEditEx::KeyPress(char& Key) {
  // In a multi-line cell Return puts a line feed into the text, and the base class does not see a
  // carriage return.
  if (FMultiLine && Key == '\r') Key = '\n';
  TInplaceEdit::KeyPress(Key);
}

// ---- TSGridEx --------------------------------------------------------------------------------------------

TSGridEx::TSGridEx(TComponent* AOwner)
    : TCellControlGrid(AOwner),
      FGridColumns(std::make_unique<TGridColumns>(this)),
      FRowClipboard(std::make_unique<TStringList>()) {
  SetDefaultRowHeight(20);
  SetColCount(4);
  // Makes sure of one column item for each grid column, whether or not SetColCount had a change to
  // report.
  SyncColumns();
}

TSGridEx::~TSGridEx() {
  // The columns go first, so nothing they report reaches a grid half torn down.
  FGridColumns->SetSynchronizing(false);
  // reset clears the pointer before it deletes the columns, so ColumnItem and SyncColumns already
  // find none while they go.
  FGridColumns.reset();
}

// Null stands for "no settings" when the index is out of range or the columns are gone. Callers
// must check it; the editing rules then treat the cell as editable text.
TGridColumn* TSGridEx::ColumnItem(Integer ACol) const {
  if (!FGridColumns || ACol < 0 || ACol >= FGridColumns->Count()) return nullptr;
  return FGridColumns->Items(ACol);
}

void TSGridEx::SetGridColumns(const TGridColumns*) { Invalidate(); }

void TSGridEx::SetGridInpCol(Integer Value) {
  if (Value == FGridInpCol) return;
  FGridInpCol = Value;
  Invalidate();
}

// Brings the number of column items to ColCount, adding and deleting at the end so that the other
// columns keep their settings. Synchronizing is off meanwhile: growing from 4 to 6, the first Add
// would report 5 items and set the grid back to 5 columns.
void TSGridEx::SyncColumns() {
  if (!FGridColumns) return;
  FGridColumns->SetSynchronizing(false);
  try {
    while (FGridColumns->Count() < ColCount()) FGridColumns->Add();
    while (FGridColumns->Count() > ColCount()) FGridColumns->Delete(FGridColumns->Count() - 1);
  } catch (...) {
    // Switched on again before the exception goes on, or later changes of the columns would no
    // longer reach the grid.
    FGridColumns->SetSynchronizing(true);
    throw;
  }
  FGridColumns->SetSynchronizing(true);
}

void TSGridEx::SizeChanged(Integer OldColCount, Integer OldRowCount) {
  // The columns are matched first, so that whatever the base class does about the new size finds
  // an item for each column.
  SyncColumns();
  TCellControlGrid::SizeChanged(OldColCount, OldRowCount);
}

// GetEditText and the column settings rely on the editor being of this type.
TInplaceEdit* TSGridEx::CreateEditor() { return new TInplaceEditEx(this); }

// ---- Editing ---------------------------------------------------------------------------------------------

AnsiString TSGridEx::GetEditText(Integer ACol, Integer ARow) {
  // Asking for the text is also the moment to dress the editor: it takes input mode, font, line
  // handling and word wrap from the column of the current cell before the text is handed over.
  // With no editor yet, only the text is fetched.
  if (auto* editor = dynamic_cast<TInplaceEditEx*>(InplaceEditor())) {
    if (TGridColumn* item = ColumnItem(Col())) {
      editor->SetImeMode(item->ImeMode());
      editor->SetFont(item->Font());
      editor->SetMultiLine(item->MultiLine());
      editor->SetWordWrap(item->Wordwrap());
    } else {
      editor->SetImeMode(imClose);
      editor->SetFont(Font());
    }
    editor->SetColor(CellForcusColor());
  }
  return TCellControlGrid::GetEditText(ACol, ARow);
}

bool TSGridEx::CanEditModify() {
  // A cell without a column item can be edited.
  const TGridColumn* item = ColumnItem(Col());
  return item == nullptr || item->CanEdit();
}

bool TSGridEx::CanEditAcceptKey(char Key) {
  const TGridColumn* item = ColumnItem(Col());
  if (item == nullptr || item->DataType() != dtInteger) return true;
  // Compared as unsigned, because the bytes of Japanese text are negative in a signed char and
  // would pass the test for control characters below 32.
  const unsigned char c = static_cast<unsigned char>(Key);
  // Whole numbers only: a sign, digits, spaces and control characters; no decimal point.
  return c < 32 || Key == ' ' || Key == '+' || Key == '-' || (Key >= '0' && Key <= '9');
}

void TSGridEx::SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) {
  const TGridColumn* item = ColumnItem(ACol);
  // A minus sign on its own is not a number yet, so an integer cell stores "-0" until digits
  // follow. Values such as "-5" go through unchanged.
  if (item != nullptr && item->DataType() == dtInteger && Value == "-") {
    TCellControlGrid::SetEditText(ACol, ARow, "-0");
    return;
  }
  TCellControlGrid::SetEditText(ACol, ARow, Value);
}

// ---- Input modes -----------------------------------------------------------------------------------------

void TSGridEx::SetInputMode(Integer Mode) {
  if (Mode < 0 || Mode > 2) return;
  FInputMode = Mode;
  switch (Mode) {
    case 0:
      SetOptions(Options() | goRowSelect);
      SetOptions(Options() | goRangeSelect);
      SetOptions(Options() & ~goEditing);
      SetOptions(Options() & ~goAlwaysShowEditor);
      SetEditorMode(true);
      SetEditorMode(false);
      break;
    case 1: {
      // The selection as it stood: leaving row selection collapses it to the current cell.
      const TGridRect sel = Selection();
      SetOptions(Options() & ~goRowSelect);
      SetOptions(Options() | goRangeSelect);
      SetEditorMode(false);
      SetOptions(Options() & ~goEditing);
      // A selection several columns wide becomes one cell in column 2 of the current row, held
      // within the data columns: a grid of two columns without fixed ones gets clamp(2, 0, 1) = 1.
      if (sel.Left != sel.Right) {
        const Integer col = std::clamp<Integer>(2, FixedCols(), ColCount() - 1);
        SetSelection(TGridRect{col, Row(), col, Row()});
      }
      break;
    }
    default:
      // Row selection goes off first, since the in-place editor does not show while it is on.
      SetOptions(Options() & ~goRowSelect);
      SetOptions(Options() & ~goRangeSelect);
      SetOptions(Options() | goEditing);
      SetEditorMode(true);
      SetOptions(Options() | goAlwaysShowEditor);
      SelectCell(Col(), Row());
      break;
  }
  Invalidate();
}

// ---- Keys ------------------------------------------------------------------------------------------------

void TSGridEx::KeyDown(Word& Key, TShiftState Shift) {
  // Noted before the base class gets the key, because it may change Key.
  const bool wasArrow = IsArrowKey(Key);
  TCellControlGrid::KeyDown(Key, Shift);
  if (Key == 0) return;
  // This code arrives while an input method handles the key, so the editor is opened to receive
  // the text being composed.
  if (!EditorMode() && Key == kVkProcessKey) SetEditorMode(true);
  const TGridColumn* item = ColumnItem(Col());
  if (TWinControl* control = ShownControl()) {
    // F11 hands the focus and the key itself to the combo box shown in the cell.
    if (item != nullptr && item->InplKind() == ikComboBox && Key == kVkF11) {
      SetEditorMode(true);
      if (control->CanFocus()) control->SetFocus();
      control->KeyDown(Key, Shift);
      return;
    }
    // The key becomes a click on the check box and is cleared, so it neither types nor changes the
    // input mode.
    if (item != nullptr && item->InplKind() == ikCheckBox && (Key == VK_SPACE || Key == kVkProcessKey)) {
      control->Click();
      Key = 0;
      return;
    }
  }
  if (Key == kVkF2 && item != nullptr) {
    if (item->MultiLine() && InplaceEditor() != nullptr) InplaceEditor()->Deselect();
    return;
  }
  // With the editor closed, Shift+Insert empties the selected cells and Shift+Delete cuts the
  // selected rows. Other shifted keys end here as well, without a change of input mode.
  if (!EditorMode() && (Shift & ssShift)) {
    if (Key == VK_INSERT) {
      RowOperation(5);
    } else if (Key == VK_DELETE) {
      RowOperation(1);
    }
    return;
  }
  if (Key == VK_RETURN) {
    if (item != nullptr && !item->CanEdit()) {
      // A column that cannot be edited is left to the right, wrapping into the next row.
      Integer col = Col() + 1;
      Integer row = Row();
      // Past the last column the walk goes on at the first data column of the next row, and from
      // the last row back to the first data row. With four columns and none fixed, column 3 of row
      // 2 leads to column 0 of row 3.
      if (col >= ColCount()) {
        col = FixedCols();
        row = row + 1 < RowCount() ? row + 1 : FixedRows();
      }
      FocusCell(col, row, true);
    } else {
      // EnterWalk may replace Key by the direction to walk; the tests below read the replaced key,
      // and with neither direction the focus stays.
      EnterWalk(Key);
      if (Key == VK_DOWN) {
        FocusCell(Col(), Row() + 1, true);
      } else if (Key == VK_RIGHT) {
        FocusCell(Col() + 1, Row(), true);
      }
    }
    ReopenEditor();
    Key = 0;
    return;
  }
  // Only reached with the editor open, since without it shifted keys have returned above. It turns
  // a selection begun in the editor into row selection.
  if ((Shift & ssShift) && wasArrow) {
    SetInputMode(0);
    return;
  }
  // A key that is not an arrow sets mode 2 here, so the test of FInputMode below already sees the
  // new mode.
  ArrowRule(wasArrow);
  if (!wasArrow && FInputMode == 2 && TypesCharacter(Key, Shift)) {
    // The character is still on its way to the grid (the editor hands on no such key): it opens the editor
    // afresh and types itself there.
    HideEditor();
  }
}

// Chooses the input mode after a key: an arrow out of an open editor leads to the cell cursor,
// another key leads to editing, and an arrow without an editor leaves the mode as it is, so row
// selection lasts while moving.
void TSGridEx::ArrowRule(bool WasArrow) {
  if (WasArrow && !EditorMode()) return;
  // The editor hands the horizontal arrows on only at the ends of its text, so they leave the cell as the
  // vertical ones do.
  SetInputMode(WasArrow ? 1 : 2);
}

void TSGridEx::KeyUp(Word& Key, TShiftState Shift) {
  // While a control is shown in the cell, the release of Space is kept from the base class; for a
  // check box KeyDown has already dealt with the press.
  if (Key == VK_SPACE && ShownControl() != nullptr) return;
  TCellControlGrid::KeyUp(Key, Shift);
}

void TSGridEx::KeyPress(char& Key) {
  if (const TGridColumn* item = ColumnItem(Col())) {
    if (Key == '\r' && item->MultiLine()) {
      TCellControlGrid::KeyPress(Key);
      // Deselecting after the base class has handled Return keeps the next character from
      // replacing the whole text.
      if (InplaceEditor() != nullptr) InplaceEditor()->Deselect();
      return;
    }
    // Space has already clicked the check box in KeyDown; as a tab it is not typed into the cell
    // as a blank.
    if (Key == ' ' && item->InplKind() == ikCheckBox) Key = '\t';
  }
  TCellControlGrid::KeyPress(Key);
}

// ---- Mouse -----------------------------------------------------------------------------------------------

void TSGridEx::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // The base class handles the click first, so the tests below use the input mode as it stands
  // afterwards. Only mode 1 serves the ellipsis button.
  TCellControlGrid::MouseDown(Button, Shift, X, Y);
  if (FInputMode != 1) return;
  const TGridCoord cell = MouseCoord(X, Y);
  // Leaves out points beyond the cells and the title rows.
  if (cell.X < 0 || cell.Y < FixedRows()) return;
  const TGridColumn* item = ColumnItem(cell.X);
  if (item == nullptr || item->InplKind() != ikELip) return;
  TRect button = FullCellRect(cell.X, cell.Y);
  // The button is the rightmost 16 pixels of the cell. PtInRect leaves out the right edge, so with
  // Right at 100 the columns 84 to 99 count.
  button.Left = button.Right - 16;
  if (!PtInRect(button, TPoint{X, Y})) return;
  if (OnEllipsisBtnClick) OnEllipsisBtnClick(this, cell.X, cell.Y);
  // Repainted after the handler, which may have changed what the cell shows.
  InvalidateCell(cell.X, cell.Y);
}

// ---- Rows ------------------------------------------------------------------------------------------------

// The program's string grids insert and remove rows alike.
bool TSGridEx::InsertRowAt(Integer Index) { return GridInsertRow(this, Index); }

bool TSGridEx::DeleteRowAt(Integer Index) { return GridRemoveRow(this, Index); }

// Empties the texts of the block, both ends included; objects attached to the cells stay, unlike
// in RemoveDataRows.
void TSGridEx::ClearRows(const TGridRect& Rows) {
  for (Integer r = Rows.Top; r <= Rows.Bottom; ++r) {
    for (Integer c = Rows.Left; c <= Rows.Right; ++c) SetCells(c, r, "");
  }
}

void TSGridEx::InsertEmptyRowsBelow(Integer Top, Integer Count) {
  // Below the last row there is nothing to move: the grid grows by the first row instead, and the others
  // go in above it.
  if (Count > 0 && Top + 1 > RowCount() - 1) {
    // With five rows, Top at 4 and Count 5, the grid grows to six rows and the other four go in at
    // row 5, which makes ten.
    SetRowCount(RowCount() + 1);
    --Count;
  }
  if (Count > 0) GridInsertRows(this, Top + 1, Count);
  // The current cell moves to the first of the new rows.
  if (Top + 1 < RowCount()) SetRow(Top + 1);
}

// Keeps each row twice, as one text and as separate cells, because a cell with line breaks cannot
// be told apart again in the row's text. Both lists are filled together, so entry i of each is row
// Top + i.
void TSGridEx::CopyRowsToClipboard(Integer Top, Integer Bottom) {
  FRowClipboard->Clear();
  FRowCells.clear();
  for (Integer r = Top; r <= Bottom; ++r) {
    FRowClipboard->Add(Rows(r)->Text());
    std::vector<AnsiString> cells;
    for (Integer c = 0; c < ColCount(); ++c) cells.push_back(Cells(c, r));
    FRowCells.push_back(std::move(cells));
  }
}

void TSGridEx::RemoveDataRows(Integer Top, Integer Count) {
  // The title rows stay, and so does one data row under them: the rows that cannot go are emptied.
  const Integer removable = std::max<Integer>(std::min(Count, RowCount() - FixedRows() - 1), 0);
  // With five rows, one of them a title, and Count 4, only min(4, 5 - 1 - 1) = 3 rows go.
  if (removable > 0) GridRemoveRows(this, Top, removable);
  // The rows that could not go have moved up to Top by now. In that example the old row 4 stands
  // at row 1 and is emptied there.
  for (Integer r = Top; r < Top + Count - removable && r < RowCount(); ++r) {
    for (Integer c = 0; c < ColCount(); ++c) {
      TObject* object = Objects(c, r);
      // The cell lets go of its object before the object is deleted, so the grid does not point at
      // freed memory in between. Deleting null does nothing.
      SetObjects(c, r, nullptr);
      delete object;
      SetCells(c, r, "");
    }
  }
  // If the removal left the current cell in the title rows, it returns to the first data row.
  if (Row() < FixedRows() && RowCount() > FixedRows()) SetRow(FixedRows());
}

// Runs a row command on the selection: 1 cuts, 2 copies, 3 inserts the copied rows at the top of
// the selection, 4 deletes, 5 empties the selected cells, 6 inserts one empty row and 7 five.
// Other numbers only repaint.
void TSGridEx::RowOperation(Integer Kind) {
  TGridRect sel = Selection();
  // Only data rows are cut, deleted or pasted over: a selection reaching into the title rows starts below
  // them.
  if (Kind == 1 || Kind == 4) sel.Top = std::max(sel.Top, FixedRows());
  const Integer rows = sel.Bottom - sel.Top + 1;
  // A selection wholly inside the title rows has nothing left: with one title row, selection 0 to
  // 0 becomes Top 1 and Bottom 0, so rows is 0.
  if (rows < 1 && (Kind == 1 || Kind == 4)) return;
  switch (Kind) {
    case 1:
      CopyRowsToClipboard(sel.Top, sel.Bottom);
      RemoveDataRows(sel.Top, rows);
      break;
    case 2:
      CopyRowsToClipboard(sel.Top, sel.Bottom);
      break;
    case 3:
      // The rows go in at once, the clipboard's first entry at the top, each cell as it was copied (a cell
      // may hold line breaks).
      if (FRowClipboard->Count() > 0 && GridInsertRows(this, sel.Top, FRowClipboard->Count())) {
        // The separate cells are used only while they match the row texts in number. Otherwise the
        // row's text is split at its line breaks, one line to a cell.
        const bool cells = FRowCells.size() == static_cast<size_t>(FRowClipboard->Count());
        for (Integer i = 0; i < FRowClipboard->Count(); ++i) {
          std::vector<AnsiString> row;
          if (cells) {
            row = FRowCells[static_cast<size_t>(i)];
          } else {
            TStringList lines;
            lines.SetText(FRowClipboard->Strings(i));
            for (Integer l = 0; l < lines.Count(); ++l) row.push_back(lines[l]);
          }
          for (Integer c = 0; c < ColCount(); ++c) {
            // Columns beyond the copied cells are blanked, and copied cells beyond the last column
            // are dropped.
            SetCells(c, sel.Top + i, static_cast<size_t>(c) < row.size() ? row[static_cast<size_t>(c)] : "");
          }
        }
      }
      break;
    case 4:
      RemoveDataRows(sel.Top, rows);
      break;
    case 5:
      ClearRows(sel);
      break;
    case 6:
      InsertEmptyRowsBelow(sel.Top, 1);
      break;
    case 7:
      InsertEmptyRowsBelow(sel.Top, 5);
      break;
    default:
      break;
  }
  // An open editor would still show the text from before the command, so it is refreshed along
  // with the grid.
  InvalidateEditor();
  Invalidate();
}
