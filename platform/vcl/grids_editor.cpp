// The in-place editor: a line edit over the current cell whose every change goes into the cell, and the keys
// it hands on to its grid.
#include <QLineEdit>

#include <algorithm>

#include "platform/rtl/mbcs.h"
#include "platform/vcl/application.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/qt_text.h"

namespace {


// The bytes of the CP932 text before a position of the Qt text.
Integer BytesBefore(const QString& Text, int Position) {
  // Encodes the prefix and counts it, since a CP932 character takes one or two bytes: in "aあb"
  // position 2 gives 3.
  return static_cast<Integer>(FromQString(Text.left(Position)).size());
}

// The Qt position of a byte offset into the CP932 text (a byte inside a character counts as its start).
int PositionOfBytes(const QString& Text, Integer Bytes) {
  Integer used = 0;
  int i = 0;
  while (i < Text.size()) {
    // A surrogate pair is measured as one character, so the result never falls between its halves.
    const int step = Text.at(i).isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
    const Integer width = static_cast<Integer>(FromQString(Text.mid(i, step)).size());
    // For "あb", offset 1 gives position 0 and offset 2 gives 1; an offset past the end gives the
    // text's length.
    if (used + width > Bytes) break;
    used += width;
    i += step;
  }
  return i;
}

}  // namespace

// ---- TInplaceEdit ----------------------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TCustomGrid* AGrid) : TWinControl(AGrid, new QLineEdit), FGrid(AGrid) {
  QLineEdit* edit = LineEdit();
  edit->setFrame(false);
  edit->setTextMargins(2, 2, 2, 0);
  // Qt sends textChanged for setText as well as for typing, so changes made by the program also
  // pass through TextEdited.
  QObject::connect(edit, &QLineEdit::textChanged, [this](const QString&) { TextEdited(); });
  SetVisible(false);
  SetParent(AGrid);
}

TInplaceEdit::~TInplaceEdit() {
  // The grid may already hold another editor, whose pointer has to stay.
  if (FGrid->FInplaceEdit == this) FGrid->FInplaceEdit = nullptr;
}

QLineEdit* TInplaceEdit::LineEdit() const { return static_cast<QLineEdit*>(Widget()); }

AnsiString TInplaceEdit::Text() const { return FromQString(LineEdit()->text()); }

void TInplaceEdit::SetText(const AnsiString& Value) {
  // The limit counts CP932 bytes, not characters, and 0 means no limit.
  const AnsiString cut = FMaxLength > 0 ? CutToBytes(Value, static_cast<size_t>(FMaxLength)) : Value;
  if (cut == Text()) return;
  LineEdit()->setText(ToQString(cut));
}

void TInplaceEdit::SetMaxLength(Integer Value) {
  FMaxLength = std::max(0, Value);
  // Setting the text to itself cuts it to the limit just stored.
  if (FMaxLength > 0 && static_cast<Integer>(Text().size()) > FMaxLength) SetText(Text());
}

void TInplaceEdit::TextEdited() {
  // A slot of Qt's: nothing may escape into its loop.
  try {
    AnsiString text = Text();
    if (FMaxLength > 0 && static_cast<Integer>(text.size()) > FMaxLength) {
      // Over the limit: typing is refused (the last text that fitted comes back); anything else is cut.
      const AnsiString cut = static_cast<Integer>(FLastText.size()) <= FMaxLength
                                 ? FLastText
                                 : CutToBytes(text, static_cast<size_t>(FMaxLength));
      const int cursor = LineEdit()->cursorPosition();
      // This fires textChanged and runs TextEdited again with the shorter text. That inner call
      // does any recording and notifying, so the outer one just returns.
      LineEdit()->setText(ToQString(cut));
      LineEdit()->setCursorPosition(std::min(cursor, static_cast<int>(LineEdit()->text().size())));
      return;
    }
    if (text == FLastText) return;
    FLastText = text;
    TWinControl::SetText(text);
    // While a cell is being loaded the text is remembered, but it neither counts as the user's
    // edit nor goes back to the grid.
    if (FLoading > 0) return;
    FModified = true;
    Change();
  } catch (...) {
    Application->HandleException(this);
  }
}

void TInplaceEdit::Change() {
  FGrid->EditorTextChanged(Text());
  if (OnChange) OnChange(this);
}

// Loads the current cell without reporting it as an edit. The old limit is lifted first, so that
// it can't cut the new cell's text; the new limit comes last and cuts what was loaded.
void TInplaceEdit::UpdateContents() {
  ++FLoading;
  try {
    FMaxLength = 0;
    LineEdit()->setText(QString());
    FEditMask = FGrid->GetEditMask(FGrid->Col(), FGrid->Row());
    SetText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
    SetMaxLength(FGrid->GetEditLimit());
  } catch (...) {
    // Left raised, the count would keep every later edit from reaching the cell.
    --FLoading;
    throw;
  }
  --FLoading;
  FModified = false;
}

Integer TInplaceEdit::SelStart() const {
  const QLineEdit* edit = LineEdit();
  // The cursor can stand at either end of a selection, so the selection's own start is used.
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  return BytesBefore(edit->text(), start);
}

void TInplaceEdit::SetSelStart(Integer Value) {
  QLineEdit* edit = LineEdit();
  edit->deselect();
  edit->setCursorPosition(PositionOfBytes(edit->text(), Value));
}

Integer TInplaceEdit::SelLength() const { return static_cast<Integer>(SelText().size()); }

void TInplaceEdit::SetSelLength(Integer Value) {
  QLineEdit* edit = LineEdit();
  const QString text = edit->text();
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  // Lengths are bytes too: in "aあb" with the caret at 1, a length of 2 selects "あ", while 1
  // selects nothing.
  const int end = PositionOfBytes(text, BytesBefore(text, start) + std::max(0, Value));
  edit->setSelection(start, end - start);
}

AnsiString TInplaceEdit::SelText() const { return FromQString(LineEdit()->selectedText()); }

void TInplaceEdit::SelectAll() { LineEdit()->selectAll(); }

void TInplaceEdit::Deselect() { LineEdit()->deselect(); }

void TInplaceEdit::TypeChar(char Key) {
  // Where char is signed, bytes from 0x80 up are negative and would miss the test against 0x20.
  const unsigned char c = static_cast<unsigned char>(Key);
  if (c >= 0x20 && !FGrid->CanEditAcceptKey(Key)) return;
  if (!FGrid->CanEditModify()) return;
  if (Key == '\b') {
    LineEdit()->backspace();
  } else {
    LineEdit()->insert(ToQString(AnsiString(1, Key)));
  }
}

bool TInplaceEdit::WantsKey(Word Key, TShiftState) const {
  switch (Key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: return true;
    case VK_TAB: return (FGrid->Options() & goTabs) != 0;
    default: return false;
  }
}

void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  // A Key of 0 means the key is used up, which ends KeyDown after the switch.
  auto sendToGrid = [&]() {
    FGrid->KeyDown(Key, Shift);
    Key = 0;
  };
  const QLineEdit* edit = LineEdit();
  const int length = static_cast<int>(edit->text().size());
  const int selStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const int selEnd = edit->hasSelectedText() ? selStart + static_cast<int>(edit->selectedText().size()) : selStart;
  // With the editor always open the horizontal keys leave the text at its ends.
  const bool forward = (FGrid->Options() & goAlwaysShowEditor) != 0;
  switch (Key) {
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_ESCAPE:
      sendToGrid();
      break;
    case VK_INSERT:
      if (Shift == 0) {
        sendToGrid();
      } else if (Shift == ssShift && !FGrid->CanEditModify()) {
        Key = 0;
      }
      break;
    case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END:
      if (Shift & ssCtrl) {
        sendToGrid();
      } else if (forward) {
        // Either the caret is at the start or the whole text is selected. With "abc" fully
        // selected both ends count, so Left and Right both leave; with only "ab" selected neither
        // does.
        const bool atStart = selStart == 0 && (selEnd == 0 || selEnd == length);
        const bool atEnd = selEnd == length && (selStart == 0 || selStart == length);
        if (((Key == VK_LEFT || Key == VK_HOME) && atStart) || ((Key == VK_RIGHT || Key == VK_END) && atEnd)) {
          sendToGrid();
        }
      }
      break;
    case VK_F2:
      // The grid's handler sees F2 first and can keep the selection by changing Key. Returning
      // here avoids calling it a second time below.
      if (FGrid->OnKeyDown) FGrid->OnKeyDown(FGrid, Key, Shift);
      if (Key == VK_F2) {
        Deselect();
        Key = 0;
      }
      return;
    case VK_TAB:
      if (!(Shift & ssAlt)) sendToGrid();
      break;
    case VK_DELETE:
      if (Shift & ssCtrl) {
        sendToGrid();
      } else if (!FGrid->CanEditModify()) {
        Key = 0;
      }
      break;
    default:
      break;
  }
  if (Key == 0) return;
  if (FGrid->OnKeyDown) FGrid->OnKeyDown(FGrid, Key, Shift);
  if (Key != 0) TWinControl::KeyDown(Key, Shift);
}

void TInplaceEdit::KeyPress(char& Key) {
  // The grid goes first and may replace or clear the character; the checks below use what it
  // leaves.
  FGrid->KeyPress(Key);
  const unsigned char c = static_cast<unsigned char>(Key);
  if (c >= 0x20 && !FGrid->CanEditAcceptKey(Key)) Key = '\0';
  switch (Key) {
    case '\t': case 0x1B:
      Key = '\0';
      break;
    case '\r':
      // Enter with the editor always open selects the whole text, or the caret when it already was.
      if (SelStart() == 0 && SelLength() == static_cast<Integer>(Text().size())) {
        Deselect();
      } else {
        SelectAll();
      }
      Key = '\0';
      break;
    default:
      // Characters that would alter the text need the grid's consent; other control codes pass
      // without asking.
      if ((Key == '\b' || Key == 0x16 || Key == 0x18 || c >= 0x20) && !FGrid->CanEditModify()) Key = '\0';
      break;
  }
  if (Key != '\0') TWinControl::KeyPress(Key);
}
