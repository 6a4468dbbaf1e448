/*
 * Draws and drives a string grid whose columns behave as edits, lists, buttons or check boxes.
 * CellKindOf supplies the kind of a column, and drawing, editing and input all branch on it. Edit
 * and list columns use the in-place editor, which gets the current column's kind whenever the grid
 * asks whether it may show. Button and check cells are painted instead: MouseDown stores the
 * pressed cell, DrawCell shows it sunken, and MouseUp over the same cell completes the click. The
 * space bar goes through the same two mouse methods.
 */
#include "controls/combo_grid.h"

#include <cstdint>

#include "controls/grid_draw.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/canvas.h"

namespace {

// The most of a cell's text that is drawn.
constexpr size_t kMaxDrawnText = 255;

// Keeps a number in the object slot of a string list item. The pointer is not a real object and
// must not be dereferenced or freed; ItemNumber turns it back into the number.
TObject* NumberObject(Integer number) {
  return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(number));
}

}  // namespace

// ---- TCellKind -------------------------------------------------------------------------------------------

TCellKind::TCellKind() : Items(new TStringList) {}

// Items is a raw pointer owned by the kind, which is why copying is deleted and AssignKind copies
// the contents instead.
TCellKind::~TCellKind() { delete Items; }

void TCellKind::SetItems(const TStrings* List) {
  if (List == nullptr) {
    Items->Clear();
  } else {
    Items->Assign(List);
  }
}

// Writes the alignments straight to the fields, past SetFixAlign and SetDataAlign, so no grid is
// repainted; a caller that changes a visible column has to invalidate it.
void TCellKind::AssignKind(const TCellKind* Source) {
  Kind = Source->Kind;
  SetItems(Source->Items);
  DropWidth = Source->DropWidth;
  Margin = Source->Margin;
  FixAlign = Source->FixAlign;
  DataAlign = Source->DataAlign;
  EditLimit = Source->EditLimit;
  Editable = Source->Editable;
}

void TCellKind::SetFixAlign(Byte Value) {
  if (Value == FixAlign) return;
  FixAlign = Value;
  if (Grid != nullptr) Grid->Invalidate();
}

void TCellKind::SetDataAlign(Byte Value) {
  if (Value == DataAlign) return;
  DataAlign = Value;
  if (Grid != nullptr) Grid->Invalidate();
}

// Index must be a valid position in Items; callers that look a text up test for -1 first.
Integer TCellKind::ItemNumber(Integer Index) const {
  return static_cast<Integer>(reinterpret_cast<std::intptr_t>(Items->Objects(Index)));
}

void TCellKind::AddItem(const AnsiString& Text, Integer Number) { Items->AddObject(Text, NumberObject(Number)); }

// ---- Button faces ----------------------------------------------------------------------------------------

TRect DrawButtonFace(TCanvas* Canvas, const TRect& Client, Integer BevelWidth, bool IsDown, bool IsFocused) {
  TRect r = Client;
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(clBtnFace);
  Canvas->FillRect(r);
  if (IsFocused) {
    Canvas->Brush()->SetColor(clWindowFrame);
    Canvas->FrameRect(r);
    // The focus frame takes one pixel on each side, and the bevel is drawn inside it.
    InflateRect(r, -1, -1);
  }
  if (IsDown) {
    // A pressed face has two one-pixel bevels whatever BevelWidth is. With BevelWidth 3 the inside
    // is therefore 2 pixels in from the edge when down and 1 + 2 = 3 when up, each one more with
    // focus.
    Canvas->Frame3D(r, clWindowFrame, clBtnHighlight, 1);
    Canvas->Frame3D(r, clBtnShadow, clBtnFace, 1);
  } else {
    Canvas->Frame3D(r, clBtnHighlight, clWindowFrame, 1);
    if (BevelWidth > 1) Canvas->Frame3D(r, clBtnFace, clBtnShadow, BevelWidth - 1);
  }
  // Leaves the brush at the face colour, because the caption is drawn opaque afterwards and fills
  // its background with it.
  Canvas->Brush()->SetColor(clBtnFace);
  return r;
}

// ---- TComboGrid ------------------------------------------------------------------------------------------

TComboGrid::TComboGrid(TComponent* AOwner) : TStringGrid(AOwner) {}

TComboGrid::~TComboGrid() = default;

// Even a plain query creates the kind, so callers need no null check. The vector holds pointers,
// so growing it for a later column leaves the kinds already handed out where they are.
TCellKind* TComboGrid::CellKindOf(Integer ACol) {
  if (static_cast<size_t>(ACol) >= FKinds.size()) FKinds.resize(static_cast<size_t>(ACol) + 1);
  std::unique_ptr<TCellKind>& kind = FKinds[static_cast<size_t>(ACol)];
  if (!kind) {
    kind = std::make_unique<TCellKind>();
    kind->Grid = this;
  }
  return kind.get();
}

// Destroys the kinds, so a pointer obtained from CellKindOf earlier must not be used after this.
void TComboGrid::ClearKinds() { FKinds.clear(); }

TComboInplaceEdit* TComboGrid::ComboEditor() const { return dynamic_cast<TComboInplaceEdit*>(InplaceEditor()); }

bool TComboGrid::IsKindCellColumn(Integer ACol) {
  const Byte kind = CellKindOf(ACol)->Kind;
  return kind == kCellButton || kind == kCellCheck;
}

AnsiString TComboGrid::KindCaption(Integer ACol, Integer ARow) {
  TCellKind* kind = CellKindOf(ACol);
  // A column without items gets an empty caption instead of an access to item 0.
  const AnsiString item0 = kind->Items->Count() > 0 ? kind->Items->Strings(0) : AnsiString();
  if (kind->Kind == kCellCheck || item0 == kUseCellData) return Cells(ACol, ARow);
  return item0;
}

TInplaceEdit* TComboGrid::CreateEditor() {
  auto* editor = new TComboInplaceEdit(this);
  editor->SetCellKind(CellKindOf(Col()));
  return editor;
}

bool TComboGrid::CanEditShow() {
  const bool inherited = TStringGrid::CanEditShow();
  TCellKind* kind = CellKindOf(Col());
  // The one editor serves all columns, so its copy of the kind is renewed here even when the
  // answer below is no.
  if (TComboInplaceEdit* editor = ComboEditor()) editor->SetCellKind(kind);
  return inherited && kind->Editable && (kind->Kind == kCellEdit || kind->Kind == kCellList);
}

AnsiString TComboGrid::GetEditMask(Integer ACol, Integer ARow) {
  TCellKind* kind = CellKindOf(Col());
  if (kind->Kind == kCellEdit && kind->Items->Count() > 0 && !kind->Items->Strings(0).empty()) {
    return kind->Items->Strings(0);
  }
  return TStringGrid::GetEditMask(ACol, ARow);
}

Integer TComboGrid::GetEditLimit() {
  TCellKind* kind = CellKindOf(Col());
  // The same field also selects colours in DrawCell: 1 in column 0 and 10 in an edit column that
  // is not editable. Changing a limit to or from these values changes the look too.
  if (kind->Kind == kCellEdit) return kind->EditLimit;
  return TStringGrid::GetEditLimit();
}

// ---- Drawing ---------------------------------------------------------------------------------------------

void TComboGrid::DrawCellText(const TRect& R, const AnsiString& Text, Byte Align, Byte Margin, bool Fixed) {
  TCanvas* canvas = Canvas();
  canvas->Pen()->SetColor(Font()->Color());
  // Cut before measuring, so the alignment is worked out from the text that is really drawn.
  const AnsiString shown = CutToBytes(Text, kMaxDrawnText);
  const Integer w = R.Width();
  const Integer h = R.Height();
  const Integer t = canvas->TextHeight(shown);
  const Integer textWidth = canvas->TextWidth(shown);
  Integer x = Margin;
  Integer y = (h - t) / 2;
  // The tests run in order and the later one wins: right beats centre, bottom beats top. For a
  // width of 100, a text of 40 and a margin of 2, centred gives x = 30 and right gives 58. The
  // default 17 has none of the tested bits, so the text stays left and vertically centred.
  if ((Align & kAlignCenter) != 0) x = w / 2 - textWidth / 2;
  if ((Align & kAlignRight) != 0) x = w - Margin - textWidth;
  if ((Align & kAlignTop) != 0) y = 2;
  if ((Align & kAlignBottom) != 0) y = Fixed ? h - t - 2 : h - t;
  canvas->Brush()->SetStyle(bsSolid);
  // The opaque flag fills the whole of R with the brush, so this call also paints the cell's
  // background.
  canvas->ExtTextOut(R.Left + x, R.Top + y, ETO_CLIPPED | ETO_OPAQUE, &R, shown);
}

void TComboGrid::DrawKindCell(const TRect& R, bool Pressed, TCellKind* Kind, const AnsiString& Caption,
                              bool Focused) {
  TCanvas* canvas = Canvas();
  // The brush and pen colours are put back at the end, so the cells drawn next do not inherit
  // those of the button or box.
  const TColor brushColour = canvas->Brush()->Color();
  const TColor penColour = canvas->Pen()->Color();
  if (Kind->Kind == kCellButton) {
    const TRect face = DrawButtonFace(canvas, R, 3, Pressed, Focused);
    const AnsiString shown = CutToBytes(Caption, kMaxDrawnText);
    const TColor fontColour = canvas->Font()->Color();
    canvas->Font()->SetColor(clBtnText);
    const Integer x = face.Left + face.Width() / 2 - canvas->TextWidth(shown) / 2;
    const Integer y = face.Top + (face.Height() - canvas->TextHeight(shown)) / 2;
    canvas->ExtTextOut(x, y, ETO_CLIPPED | ETO_OPAQUE, &face, shown);
    canvas->Font()->SetColor(fontColour);
    // Drawn last along the outer edge of the cell, so it also covers the left and top sides of a
    // focus frame.
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->MoveTo(R.Left, R.Bottom - 1);
    canvas->LineTo(R.Left, R.Top);
    canvas->LineTo(R.Right, R.Top);
  } else {
    // A text that is not among the column's values gives -1; its box is grey and gets no cross.
    const Integer item = Kind->Items->IndexOf(Caption);
    TRect box = DrawCheckBoxFrame(canvas, R, Pressed ? clBtnFace : item < 0 ? clGrayText : clWindow);
    // The cross stands for a value with number 0; a value with number 1 leaves the box empty.
    if (item >= 0 && Kind->ItemNumber(item) == 0) {
      InflateRect(box, -1, -1);
      canvas->Pen()->SetWidth(2);
      canvas->Pen()->SetColor(clBtnText);
      canvas->MoveTo(box.Left, box.Top);
      canvas->LineTo(box.Right - 1, box.Bottom - 1);
      canvas->MoveTo(box.Right - 1, box.Top);
      canvas->LineTo(box.Left, box.Bottom - 1);
      // The width is reset here because the lines below restore just the colours.
      canvas->Pen()->SetWidth(1);
    }
  }
  canvas->Brush()->SetColor(brushColour);
  canvas->Pen()->SetColor(penColour);
}

void TComboGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  if (DefaultDrawing()) {
    TCellKind* kind = CellKindOf(ACol);
    const bool fixed = ACol < FixedCols() || ARow < FixedRows();
    if (fixed) {
      // Heading rows show plain text even in a button or check column; a fixed column below them
      // still gets its button or box, drawn as not pressed.
      if (ARow < FixedRows() || !IsKindCellColumn(ACol)) {
        DrawCellText(ARect, Cells(ACol, ARow), kind->FixAlign, kind->Margin, true);
      } else {
        DrawKindCell(ARect, false, kind, KindCaption(ACol, ARow), false);
      }
    } else if (!IsKindCellColumn(ACol)) {
      AnsiString text = Cells(ACol, ARow);
      // Formats the local copy for display; the cell keeps what was entered. A blank or
      // non-numeric text is drawn as it is.
      if (kind->Kind == kCellEdit && !Trim(text).empty() && kind->Items->Count() >= 2 &&
          !kind->Items->Strings(1).empty()) {
        Extended value = 0;
        if (TryStrToFloat(text, value)) {
          try {
            text = FormatFloat(kind->Items->Strings(1), value);
          } catch (const Exception&) {
            // A format that cannot show the number leaves the cell's own text.
          }
        }
      }
      TCanvas* canvas = Canvas();
      if ((AState & gdFocused) != 0 || ((AState & gdSelected) != 0 && Focused())) {
        canvas->Brush()->SetColor(clBlue);
        canvas->Font()->SetColor(clWhite);
      } else if ((AState & gdSelected) != 0) {
        // EditLimit 1 on column 0 acts as a switch for the whole grid: selected cells turn red
        // while the grid lacks the focus.
        canvas->Brush()->SetColor(CellKindOf(0)->EditLimit == 1 ? clRed : Color());
        canvas->Font()->SetColor(Font()->Color());
      } else if (kind->Kind == kCellEdit && !kind->Editable && kind->EditLimit == 10) {
        canvas->Brush()->SetColor(clTeal);
        canvas->Font()->SetColor(clWhite);
      }
      DrawCellText(ARect, text, kind->DataAlign, kind->Margin, false);
    } else {
      const bool pressed = ACol == FPressedCol && ARow == FPressedRow;
      const bool focused = (AState & gdFocused) != 0 || (pressed && FPressFocused);
      DrawKindCell(ARect, pressed, kind, KindCaption(ACol, ARow), focused);
    }
  }
  // Runs even when DefaultDrawing is off, so a handler can draw over the finished cell or draw it
  // all by itself.
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

void TComboGrid::Paint() {
  TStringGrid::Paint();
  if (!IsKindCellColumn(Col())) return;
  const TRect r = CellRect(Col(), Row());
  if (IsRectEmpty(r)) return;
  Canvas()->SetFont(Font());
  Canvas()->Brush()->SetColor(Color());
  // Draws the current button or check cell again with an empty state, so a focus frame remains
  // just while it is pressed. OnDrawCell fires again for this cell. The font and brush are set
  // first because drawing other cells changes them.
  DrawCell(Col(), Row(), r, 0);
}

// ---- Mouse and keys --------------------------------------------------------------------------------------

void TComboGrid::NextCheckValue(Integer ACol, Integer ARow) {
  TCellKind* kind = CellKindOf(ACol);
  TStrings* items = kind->Items;
  if (items->Count() == 0) return;
  const Integer i = items->IndexOf(Cells(ACol, ARow));
  AnsiString next = Cells(ACol, ARow);
  // With the values A (0), B (1) and C (0), A and C turn to B, while B and any unlisted text turn
  // to A. If no value has number 1, a listed text stays as it is.
  if (i < 0 || kind->ItemNumber(i) == 1) {
    next = items->Strings(0);
  } else {
    for (Integer k = 0; k < items->Count(); ++k) {
      if (kind->ItemNumber(k) == 1) {
        next = items->Strings(k);
        break;
      }
    }
  }
  SetCells(ACol, ARow, next);
  InvalidateCell(ACol, ARow);
}

void TComboGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // A press on the grid takes the mouse from an open drop-down list.
  if (TComboInplaceEdit* editor = ComboEditor()) editor->HideList();
  TStringGrid::MouseDown(Button, Shift, X, Y);
  // The inherited call comes first because it can move the current cell, and FPressFocused below
  // compares with the position after that move.
  FPressedCol = -1;
  FPressedRow = -1;
  if (Button != mbLeft) return;
  Integer col = -1;
  Integer row = -1;
  MouseToCell(X, Y, col, row);
  if (col < 0 || row < FixedRows()) return;
  TCellKind* kind = CellKindOf(col);
  // A check box reacts only if its column is editable and the grid allows editing; a button reacts
  // regardless of both.
  const bool check = kind->Kind == kCellCheck && kind->Editable && (Options() & goEditing) != 0;
  if (kind->Kind != kCellButton && !check) return;
  FPressedCol = col;
  FPressedRow = row;
  FPressFocused = col == Col() && row == Row();
  InvalidateCell(col, row);
}

void TComboGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TStringGrid::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || FPressedCol < 0) return;
  const Integer col = FPressedCol;
  const Integer row = FPressedRow;
  // Cleared before the event fires, so the handler finds no cell held down; the locals keep the
  // position.
  FPressedCol = -1;
  FPressedRow = -1;
  InvalidateCell(col, row);
  Integer hitCol = -1;
  Integer hitRow = -1;
  MouseToCell(X, Y, hitCol, hitRow);
  // Releasing the mouse over another cell cancels the click.
  if (hitCol != col || hitRow != row) return;
  // The value changes before the event, so the handler reads the new one.
  if (CellKindOf(col)->Kind == kCellCheck) NextCheckValue(col, row);
  if (OnGridBtnClick) OnGridBtnClick(this, col, row);
}

void TComboGrid::KeyDown(Word& Key, TShiftState Shift) {
  // Ignored while the left mouse button is held, so the key cannot replace a press made with the
  // mouse. Key repeat just sets the same press again, as the click waits for KeyUp.
  if (Key == VK_SPACE && IsKindCellColumn(Col()) && (KeyboardShiftState() & ssLeft) == 0) {
    const TRect r = CellRect(Col(), Row());
    MouseDown(mbLeft, 0, r.Left, r.Top);
    Key = 0;
    return;
  }
  TStringGrid::KeyDown(Key, Shift);
}

void TComboGrid::KeyUp(Word& Key, TShiftState Shift) {
  if (Key == VK_SPACE && IsKindCellColumn(Col()) && (KeyboardShiftState() & ssLeft) == 0) {
    const TRect r = CellRect(Col(), Row());
    MouseUp(mbLeft, 0, r.Left, r.Top);
    Key = 0;
    return;
  }
  TStringGrid::KeyUp(Key, Shift);
}

void TComboGrid::KeyPress(char& Key) {
  // Enter fires the event directly, without the pressed look. Check columns are left out, so Enter
  // does not change their value.
  if (Key == '\r' && CellKindOf(Col())->Kind == kCellButton) {
    if (OnGridBtnClick) OnGridBtnClick(this, Col(), Row());
    Key = '\0';
    return;
  }
  TStringGrid::KeyPress(Key);
}
