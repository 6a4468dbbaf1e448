// The combo grid's in-place editor, its drop-down button and its list, and the edit masks it applies.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "controls/combo_grid.h"
#include "platform/rtl/mbcs.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"

namespace {

// The width of the drop-down button: the system's horizontal scroll-arrow width.
constexpr Integer kDropButtonWidth = 17;

}  // namespace

// The button at the right of a list column's editor; a press on it opens or closes the list.
class TComboDropButton : public TCustomControl {
 public:
  // The editor is passed as owner and also kept in FEditor, so the button can report presses back
  // without owning the editor.
  explicit TComboDropButton(TComboInplaceEdit* AEditor) : TCustomControl(AEditor), FEditor(AEditor) {
    SetCursor(crArrow);
  }
  AnsiString ClassName() const override { return "TComboDropButton"; }
  bool Down() const { return FDown; }

 protected:
  // The arrow is four horizontal strokes, each two pixels shorter than the one above. At the usual
  // width of 17, x is 17 - 8 - 4 = 5, and since LineTo leaves out its end pixel the strokes are 7,
  // 5, 3 and 1 pixels long.
  void Paint() override {
    TCanvas* canvas = Canvas();
    const TRect face = Rect(0, 0, Width(), Height());
    DrawButtonFace(canvas, face, 1, FDown, false);
    canvas->Pen()->SetColor(clBtnText);
    const Integer x = Width() - kDropButtonWidth / 2 - 4;
    const Integer y = (Height() + 1) / 2 - 2;
    for (Integer i = 0; i < 4; ++i) {
      canvas->MoveTo(x + i, y + i);
      canvas->LineTo(x + i + 7 - 2 * i, y + i);
    }
    // The rectangle is one pixel taller than the button, so its bottom edge falls outside and is
    // not seen.
    if (FDown) canvas->DrawFocusRect(Rect(0, 0, Width(), Height() + 1));
  }
  // X is relative to the button. Adding Left() turns it into the editor's coordinates, which
  // ButtonDown compares with the editor's width.
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    FDown = true;
    Invalidate();
    FEditor->ButtonDown(Left() + X);
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    FDown = false;
    Invalidate();
    // The click comes before the release: the list toggles while the press is still remembered.
    if (FEditor->PressX() >= 0) FEditor->ToggleList();
    FEditor->ButtonUp();
  }

 private:
  TComboInplaceEdit* FEditor;
  bool FDown = false;
};

// ---- TComboInplaceEdit -----------------------------------------------------------------------------------

TComboInplaceEdit::TComboInplaceEdit(TComboGrid* AGrid)
    : TInplaceEdit(AGrid), FCellKind(std::make_unique<TCellKind>()) {}

TComboInplaceEdit::~TComboInplaceEdit() = default;

// The cast holds because the constructor accepts nothing but a TComboGrid.
TComboGrid* TComboInplaceEdit::ComboGrid() const { return static_cast<TComboGrid*>(Grid()); }

// Fits the editor to the column it is about to edit. The values go into the editor's own
// TCellKind, and a null Value switches just the Kind to plain edit, leaving the other fields as
// they were.
void TComboInplaceEdit::SetCellKind(const TCellKind* Value) {
  if (Value == nullptr) {
    FCellKind->Kind = kCellEdit;
  } else {
    FCellKind->AssignKind(Value);
  }
  if (FCellKind->Kind == kCellList) {
    // The list and the button are made together, the first time a list column is edited, and are
    // reused for later ones. The other methods must therefore cope with both being null.
    if (FListBox == nullptr) {
      // The list is hosted by the form rather than the editor, so it can reach beyond the editor's
      // small rectangle. Without a form the grid's parent takes that role.
      TCustomForm* form = GetParentForm(Grid());
      TWinControl* host = form != nullptr ? static_cast<TWinControl*>(form) : Grid()->Parent();
      FListBox = new TInplaceListBox(this, this);
      FListBox->SetVisible(false);
      FListBox->SetTabStop(false);
      if (host != nullptr) FListBox->SetParent(host);
      SetColor(FSelectColor);
      // The cell is read from the grid at the moment of the click, because the same list serves
      // many cells.
      FListBox->OnClick = [this](TObject*) {
        TComboGrid* grid = ComboGrid();
        if (grid->OnGridBtnClick) grid->OnGridBtnClick(grid, grid->Col(), grid->Row());
      };
      FDropButton = new TComboDropButton(this);
      FDropButton->SetParent(this);
    }
    // The reused list may still hold another column's entries, so it is emptied and refilled on
    // each call.
    FListBox->Clear();
    FListBox->SetWidth(FCellKind->DropWidth);
    FListBox->SetItems(FCellKind->Items);
  }
  // This stands outside the list branch so that a button left from a list column is hidden when
  // the editor moves to a column of another kind.
  if (FDropButton != nullptr) {
    FDropButton->SetVisible(FCellKind->Kind == kCellList);
    PlaceButton();
  }
}

// The button sits at the right edge, so each change of the editor's size has to move it too.
void TComboInplaceEdit::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TInplaceEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
  PlaceButton();
}

// An editor of 80 x 24 gets its button at left 63, 17 wide and 23 high. The lower bound keeps the
// height from going negative when the editor has no height.
void TComboInplaceEdit::PlaceButton() {
  if (FDropButton == nullptr) return;
  FDropButton->SetBounds(Width() - kDropButtonWidth, 0, kDropButtonWidth, std::max<Integer>(Height() - 1, 0));
}

bool TComboInplaceEdit::ListVisible() const { return FListBox != nullptr && FListBox->Visible(); }

void TComboInplaceEdit::HideList() {
  if (FListBox != nullptr) FListBox->Hide();
}

void TComboInplaceEdit::ToggleList() {
  if (FListBox == nullptr || FCellKind->Kind != kCellList) return;
  if (!FListBox->Visible()) {
    // IndexOf gives -1 for a text that is not an entry, and the list then opens with nothing
    // selected.
    FListBox->SetItemIndex(0);
    FListBox->SetItemIndex(FListBox->Items()->IndexOf(Text()));
    // The list is at least as wide as the editor. With an editor of 80 and a DropWidth of 120 its
    // left edge starts 40 pixels to the left of the editor, which keeps the right edges in line.
    const Integer width = std::max(Width(), FCellKind->DropWidth);
    // Under the editor and right-aligned with it.
    TPoint at = ClientToScreen(Point(Width() - width, Height()));
    // SetBounds expects the coordinates of the list's parent, not the editor's, so the point
    // travels through screen coordinates.
    if (FListBox->Parent() != nullptr) at = FListBox->Parent()->ScreenToClient(at);
    FListBox->SetBounds(at.X, at.Y, width, FListBox->Height());
    SelectAll();
    FListBox->Show();
    FListBox->BringToFront();
  } else {
    FListBox->Hide();
  }
  Invalidate();
}

// X is in the editor's coordinates, and -1 stands for no press. An editor 80 wide remembers a
// press from 63 on; anything further left clears an earlier one.
void TComboInplaceEdit::ButtonDown(Integer X) {
  FPressX = -1;
  if (FCellKind->Kind == kCellList && X >= Width() - kDropButtonWidth) FPressX = X;
}

void TComboInplaceEdit::ButtonUp() { FPressX = -1; }

void TComboInplaceEdit::DoExit() {
  TInplaceEdit::DoExit();
  if (FCellKind->Kind == kCellList) HideList();
}

// The arrows move the list's selection, even while the list is closed, and stop at both ends. With
// nothing selected, index -1, either arrow lands on entry 0. Setting Key to 0 and returning keeps
// the inherited handler from acting on the arrow as well. The editor's text changes later, in
// KeyUp.
void TComboInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  if (FCellKind->Kind == kCellList && FListBox != nullptr) {
    if (Key == VK_UP || Key == VK_DOWN) {
      const Integer count = FListBox->Items()->Count();
      const Integer index = FListBox->ItemIndex() + (Key == VK_UP ? -1 : 1);
      if (count > 0) FListBox->SetItemIndex(std::min(std::max<Integer>(index, 0), count - 1));
      Key = 0;
      return;
    }
    // Escape is taken here just to close an open list; with the list closed it goes on to the
    // inherited handler.
    if (Key == VK_ESCAPE && FListBox->Visible()) {
      FListBox->Hide();
      Key = 0;
      return;
    }
  }
  TInplaceEdit::KeyDown(Key, Shift);
}

// The release is passed to the list, whose KeyUp copies the selected entry into the editor. A held
// arrow can thus run past several entries and set the text once.
void TComboInplaceEdit::KeyUp(Word& Key, TShiftState Shift) {
  if (FCellKind->Kind == kCellList && FListBox != nullptr && (Key == VK_UP || Key == VK_DOWN)) {
    FListBox->KeyUp(Key, Shift);
    Key = 0;
    return;
  }
  TInplaceEdit::KeyUp(Key, Shift);
}

// Tests the text as it would stand after the key, with the selection replaced, and drops the key
// if the mask refuses it. With mask 999 and text 123, a 4 at the end gives 1234 and is refused,
// while a 4 typed over a selected 1 gives 423 and passes.
void TComboInplaceEdit::KeyPress(char& Key) {
  const AnsiString mask = EditMask();
  // Control characters such as backspace skip the test. The unsigned cast keeps bytes from 0x80 up
  // from counting as negative and slipping past it.
  if (!mask.empty() && static_cast<unsigned char>(Key) >= 0x20) {
    const AnsiString text = Text();
    // Both values are cut to the text's length, since substr throws when its start lies past the
    // end.
    const size_t start = std::min<size_t>(static_cast<size_t>(SelStart()), text.size());
    const size_t length = std::min<size_t>(static_cast<size_t>(SelLength()), text.size() - start);
    const AnsiString typed = text.substr(0, start) + Key + text.substr(start + length);
    if (!FitsEditMask(mask, typed)) {
      Key = '\0';
      return;
    }
  }
  TInplaceEdit::KeyPress(Key);
}

// ---- TInplaceListBox -------------------------------------------------------------------------------------

TInplaceListBox::TInplaceListBox(TComponent* AOwner, TComboInplaceEdit* AEditor)
    : TListBox(AOwner), FEditor(AEditor) {}

void TInplaceListBox::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TListBox::MouseUp(Button, Shift, X, Y);
  // The click chooses the entry under the pointer.
  const Integer hit = ItemAtPos(Point(X, Y), true);
  // A click below the last entry hits nothing and leaves the selection as it is; with no selection
  // at all the list stays open.
  if (hit >= 0) SetItemIndex(hit);
  if (ItemIndex() < 0) return;
  FEditor->SetText(Items()->Strings(ItemIndex()));
  Hide();
}

void TInplaceListBox::KeyUp(Word& Key, TShiftState Shift) {
  TListBox::KeyUp(Key, Shift);
  if (ItemIndex() >= 0) FEditor->SetText(Items()->Strings(ItemIndex()));
}

// ---- Edit masks ------------------------------------------------------------------------------------------

bool FitsEditMask(const AnsiString& Mask, const AnsiString& Text) {
  // The positions of the mask: a class letter, or 0 followed by a literal byte.
  std::vector<std::pair<char, char>> positions;
  // The mask proper ends at the first semicolon, so 000;1;_ has three positions.
  for (size_t i = 0; i < Mask.size() && Mask[i] != ';'; ++i) {
    const char c = Mask[i];
    // These three characters take up no position: >AA accepts two characters.
    if (c == '!' || c == '>' || c == '<') continue;
    // A backslash makes the next character a literal. The mask \99 is a literal 9 and then a
    // digit, so 91 fits and 81 does not.
    if (c == '\\' && i + 1 < Mask.size()) {
      positions.emplace_back('\0', Mask[++i]);
      continue;
    }
    if (std::strchr("09#LlAaCc", c) != nullptr) {
      positions.emplace_back(c, '\0');
    } else {
      positions.emplace_back('\0', c);
    }
  }
  size_t pos = 0;
  // The index steps by whole characters while pos counts them, so a multi-byte character fills one
  // position.
  for (size_t i = 0; i < Text.size(); i += CharLengthAt(Text, i), ++pos) {
    if (pos >= positions.size()) return false;
    const bool single = CharLengthAt(Text, i) == 1;
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    // The test for a single byte keeps the lead byte of a longer character from being taken for a
    // digit or letter.
    const bool digit = single && std::isdigit(c) != 0;
    const bool letter = single && std::isalpha(c) != 0;
    switch (positions[pos].first) {
      case '0': case '9':
        if (!digit) return false;
        break;
      case '#':
        if (!digit && !(single && (c == '+' || c == '-' || c == ' '))) return false;
        break;
      case 'L': case 'l':
        if (!letter) return false;
        break;
      case 'A': case 'a':
        if (!letter && !digit) return false;
        break;
      case 'C': case 'c':
        break;
      default:
        if (!single || Text[i] != positions[pos].second) return false;
        break;
    }
  }
  // A text shorter than the mask fits, because KeyPress tests it while it is still being typed.
  return true;
}
