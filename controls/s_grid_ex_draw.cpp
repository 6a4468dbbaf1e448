// TSGridEx's painting: check-box cells, the column colours and fonts, display masks, the ellipsis button;
// and the two display formatters the masks use.
#include <algorithm>

#include "controls/combo_grid.h"
#include "controls/s_grid_ex.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/std_ctrls.h"

namespace {

constexpr TColor kHeadCellColor = 15138815;  // pale yellow: column 0 and row 0
constexpr const char* kRunMask = "0001";      // shows only the first cell of a run of equal values

// How a check-box cell looks: a ticked window-coloured box, an empty grey box with a sunken frame,
// or a grey box with a flat frame.
enum TCheckLook { clChecked, clPushed, clInactive };

// Looks at the characters only, not their order, so "1.2.3", "+-" and the empty text pass as well;
// the caller still has to parse the text.
bool IsNumberText(const AnsiString& Text) {
  return std::all_of(Text.begin(), Text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

// ---- Display formats -------------------------------------------------------------------------------------

AnsiString FormatDisplayText(const AnsiString& Text, const AnsiString& Mask) {
  if (IsNumberText(Text)) {
    Extended value = 0;
    // "1.2.3" passes the character test but does not parse, so it comes back unmasked.
    if (!TryStrToFloat(Text, value)) return Text;
    return FormatFloat(Mask, value);
  }
  return FormatMaskText(Mask, Text);
}

// Walks the mask once, with v as the byte offset of Value's next unused character. "031" under
// "000-0000;0;_" fills three positions, gets the "-" and then four blanks: "031-____".
AnsiString FormatMaskText(const AnsiString& EditMask, const AnsiString& Value) {
  AnsiString mask = EditMask;
  char blank = '_';
  bool saveLiterals = true;
  // The optional fields at the end: ";blank" and before it ";save" (an escaped ';' belongs to the mask).
  auto fieldAt = [&mask](size_t pos) { return pos > 0 && mask[pos] == ';' && (pos < 1 || mask[pos - 1] != '\\'); };
  // The fields come off from the end: "000-0000;0;_" first gives up the blank "_", then the save
  // flag "0", and leaves "000-0000". A single trailing field is therefore read as the blank, not
  // as the save flag.
  if (mask.size() >= 2 && fieldAt(mask.size() - 2)) {
    blank = mask.back();
    mask.resize(mask.size() - 2);
    if (mask.size() >= 2 && fieldAt(mask.size() - 2)) {
      saveLiterals = mask.back() != '0';
      mask.resize(mask.size() - 2);
    }
  }
  AnsiString out;
  size_t v = 0;
  int caseMode = 0;  // 1 upper, -1 lower
  for (size_t i = 0; i < mask.size(); ++i) {
    const char m = mask[i];
    switch (m) {
      case '!':
        continue;
      case '>':
        // ">" directly followed by "<" ends case conversion; both characters are used up here.
        if (i + 1 < mask.size() && mask[i + 1] == '<') {
          caseMode = 0;
          ++i;
        } else {
          caseMode = 1;
        }
        continue;
      case '<':
        caseMode = -1;
        continue;
      case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#': {
        // A position takes whatever character comes next; its kind (letter, digit, any) is not
        // checked.
        if (v >= Value.size()) {
          out += blank;
          continue;
        }
        // Takes a whole multi-byte character, so one position holds one character and v never
        // stops inside one.
        const size_t n = CharLengthAt(Value, v);
        AnsiString ch = Value.substr(v, n);
        v += n;
        if (caseMode > 0) ch = AnsiUpperCase(ch);
        if (caseMode < 0) ch = AnsiLowerCase(ch);
        out += ch;
        continue;
      }
      default: {
        // A backslash makes the next mask character a literal, even one that is otherwise an input
        // position; an unescaped "_" stands for a space.
        const size_t at = (m == '\\' && i + 1 < mask.size()) ? i + 1 : i;
        const size_t n = CharLengthAt(mask, at);
        const AnsiString literal = (at == i && m == '_') ? AnsiString(" ") : mask.substr(at, n);
        // Leaves i on the literal's last byte, so the loop's step goes on right behind it.
        i = at + n - 1;
        out += literal;
        // With literals saved, "031-2345" already holds the "-"; skipping it keeps it from filling
        // the next input position. What Value holds beyond the mask's last position is dropped.
        if (saveLiterals && v < Value.size() && Value.compare(v, literal.size(), literal) == 0) v += literal.size();
        continue;
      }
    }
  }
  return out;
}

// ---- Drawing ---------------------------------------------------------------------------------------------

TColor TSGridEx::CellBackground(Integer ACol, Integer ARow) const {
  // The head colour comes before stripes and column colours.
  if (ACol == 0 || ARow == 0) return kHeadCellColor;
  if (GridStyle() == gsStriped) return StripedColor(ARow);
  const TGridColumn* item = ColumnItem(ACol);
  return item != nullptr ? item->Color() : Color();
}

void TSGridEx::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  const TGridColumn* item = ColumnItem(ACol);
  // The check-box kind wins over a button registered for the same cell. Fixed rows are left out,
  // so the title still shows its caption.
  if (ARow >= FixedRows() && item != nullptr && item->InplKind() == ikCheckBox) {
    DrawCheckBoxCell(ARect, Cells(ACol, ARow));
    return;
  }
  if (!(AState & gdFixed) && HasCellControl(ACol, ARow) && dynamic_cast<TButton*>(CellControlAt(ACol, ARow))) {
    const bool current = ACol == Col() && ARow == Row();
    DrawButtonCell(ACol, ARow, current && ButtonLooksPressed(), (AState & gdFocused) != 0);
    return;
  }
  // The column's look goes down first; whatever the base paints lies over it.
  if (DefaultDrawing()) DefaultDrawCell(ACol, ARow, ARect, AState);
  TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}

void TSGridEx::DefaultDrawCell(Integer ACol, Integer ARow, TRect Rect, TGridDrawState AState) {
  const TGridColumn* item = ColumnItem(ACol);
  if (item == nullptr) return;
  TCanvas* canvas = Canvas();
  AnsiString text = Cells(ACol, ARow);
  const bool fixed = (AState & gdFixed) != 0;
  if (fixed) {
    canvas->SetFont(item->FixCellFont());
    // The cell's own text wins; a text of spaces counts as blank.
    if (ARow == 0 && Trim(text).empty()) text = item->Caption();
  } else {
    TColor back = CellBackground(ACol, ARow);
    // Selection is tested before focus, so a focused cell that is also selected takes the
    // selection colour.
    if (AState & gdSelected) {
      back = CellSelectColor();
    } else if (AState & gdFocused) {
      back = CellForcusColor();
    }
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(back);
    canvas->FillRect(Rect);
    canvas->SetFont(item->Font());
    const AnsiString& mask = item->DisplayMask();
    if (!text.empty() && !mask.empty()) {
      if (mask == kRunMask) {
        // Compares the stored texts, not the shown ones: A, A, B, B, B shows A, blank, B, blank,
        // blank. Only the local copy is cleared.
        if (ARow > 0 && text == Cells(ACol, ARow - 1)) text.clear();
      } else {
        text = FormatDisplayText(text, mask);
      }
    }
  }
  // Inset after the fill, so the background still reaches the cell's edges.
  InflateRect(Rect, fixed ? -3 : -2, fixed ? -3 : -2);
  Cardinal flags = DT_EDITCONTROL | DT_VCENTER | DT_SINGLELINE;
  if (item->Wordwrap()) flags |= DT_WORDBREAK;
  switch (fixed ? item->FixAlignment() : item->Alignment()) {
    case taRightJustify: flags |= DT_RIGHT; break;
    case taCenter: flags |= DT_CENTER; break;
    default: flags |= DT_LEFT; break;
  }
  canvas->DrawText(text, Rect, flags);
  if (!fixed && item->InplKind() == ikELip) DrawEllipsisButton(ACol, ARow, false, (AState & gdFocused) != 0);
}

void TSGridEx::DrawEllipsisButton(Integer ACol, Integer ARow, bool Pressed, bool Focused) {
  // Only the focused cell gets a button, and none in row selection.
  if (!Focused || InputMode() == 0) return;
  const TRect cell = FullCellRect(ACol, ARow);
  const TRect button{cell.Right - 14, cell.Top + 3, cell.Right - 1, cell.Bottom};
  TCanvas* canvas = Canvas();
  DrawButtonFace(canvas, button, 3, Pressed, false);
  // The canvas's own font is changed below, so its old state is kept to be put back at the end.
  TFont saved;
  saved.Assign(canvas->Font());
  canvas->Font()->SetSize(8);
  canvas->Font()->SetColor(clFuchsia);
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(button.Left + 3, button.Top + 2, "e");
  canvas->Brush()->SetStyle(bsSolid);
  canvas->SetFont(&saved);
}

void TSGridEx::DrawCheckBoxCell(const TRect& Rect, const AnsiString& Text) {
  // Any text but "1" and "0", the empty one included, shows the greyed box.
  const TCheckLook look = Text == "1" ? clChecked : Text == "0" ? clPushed : clInactive;
  TCanvas* canvas = Canvas();
  // A 13-pixel box in the middle of the cell, sunken; the mark in the window's text colour.
  const Integer side = std::min<Integer>(13, std::min(Rect.Width(), Rect.Height()));
  // The two frame lines take four pixels of each dimension, so a smaller box would have no inside.
  if (side < 5) return;
  const Integer x = Rect.Left + (Rect.Width() - side) / 2;
  const Integer y = Rect.Top + (Rect.Height() - side) / 2;
  TRect box{x, y, x + side, y + side};
  // The same colour on all sides makes the frame flat.
  if (look == clInactive) {
    canvas->Frame3D(box, clBtnShadow, clBtnShadow, 1);
    canvas->Frame3D(box, clBtnShadow, clBtnShadow, 1);
  } else {
    canvas->Frame3D(box, clBtnShadow, clBtnHighlight, 1);
    canvas->Frame3D(box, cl3DDkShadow, cl3DLight, 1);
  }
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(look == clChecked ? clWindow : clBtnFace);
  canvas->FillRect(box);
  if (look != clChecked) return;
  canvas->Pen()->SetColor(clWindowText);
  canvas->Pen()->SetWidth(1);
  // A tick three pixels thick: down from the left to the bottom third, then up to the right.
  const Integer left = box.Left + 1;
  const Integer mid = box.Left + (box.Width() * 2) / 5;
  const Integer right = box.Right - 1;
  const Integer base = box.Bottom - 2;
  // Each pass draws the tick one pixel lower. In a 9-pixel inside starting at 0, left is 1, mid 3,
  // right 8 and base 7: the first pass runs from (1,4) to (3,6) to (8,1), and the third reaches
  // row 8, the last one inside.
  for (Integer t = 0; t < 3; ++t) {
    canvas->MoveTo(left, base - (mid - left) - 1 + t);
    canvas->LineTo(mid, base - 1 + t);
    canvas->LineTo(right, base - (right - mid) - 1 + t);
  }
}
