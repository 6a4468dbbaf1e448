/*
 * Implements a one-line edit over QLineEdit and a memo over QPlainTextEdit. Their common base
 * speaks in CP932 byte positions and CR LF breaks, while the widgets work in Qt characters and LF.
 * User changes are compared with FBefore, the last reported text, then recased and cut to the byte
 * limit: the edit does this in its validator, the memo by correcting its document afterwards. Text
 * put in from code raises FProgramChange so that these filters step aside. TextChangedByWidget
 * then refreshes FBefore and fires OnChange.
 */
#include "platform/vcl/std_edit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/vcl/qt_text.h"

namespace {

// Bytes of the character (one or two Qt characters) at I; a line break counts as CR LF.
int CharBytesAt(const QString& Text, int I, int& QtChars) {
  // Both halves of a surrogate pair are converted together; a high surrogate at the very end
  // counts alone, so nothing is read past the text.
  QtChars = Text.at(I).isHighSurrogate() && I + 1 < Text.size() ? 2 : 1;
  if (Text.at(I) == QLatin1Char('\n')) return 2;
  return static_cast<int>(FromQString(Text.mid(I, QtChars)).size());
}

QString WithCrLf(const QString& Text) {
  QString result = Text;
  result.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return result;
}

QString WithLf(const AnsiString& Text) {
  QString result = ToQString(Text);
  // The pairs must go first: turning single CRs into LF earlier would make two breaks out of the
  // one in "a\r\nb".
  result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

class TPasswordStyle : public QProxyStyle {
 public:
  explicit TPasswordStyle(QChar Char) : FChar(Char) {}
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* ReturnData) const override {
    if (Hint == SH_LineEdit_PasswordCharacter) return FChar.unicode();
    return QProxyStyle::styleHint(Hint, Option, Widget, ReturnData);
  }

 private:
  QChar FChar;
};

}  // namespace

// Takes every change the user makes to a line edit: case first, then the byte limit.
class TEditValidator : public QValidator {
 public:
  explicit TEditValidator(TCustomEdit* Edit) : FEdit(Edit) {}
  State validate(QString& Input, int& Pos) const override {
    // MaxLength and the case rule bind the user's input here; text from code has been cased
    // already and is not cut.
    if (FEdit->FProgramChange) return Acceptable;
    // An input method may still hand a read-only edit its text.
    if (FEdit->ReadOnly()) {
      Input = FEdit->FBefore;
      return Acceptable;
    }
    const QString cased = FEdit->Cased(Input);
    const TTextFit fit = FEdit->Fit(cased);
    // The new text is rebuilt from the old one around the part that is let in. With FBefore "ab",
    // a limit of 3 and "XY" pasted at the end, Prefix is 2, one byte is free, and Input becomes
    // "abX" with the cursor at 3.
    const QString fitted = FEdit->FBefore.left(fit.Prefix) + fit.Middle + FEdit->FBefore.right(fit.Suffix);
    if (fitted != Input) {
      Input = fitted;
      Pos = fit.Prefix + static_cast<int>(fit.Middle.size());
    }
    // No path answers Invalid: that would make the line edit drop the whole change instead of
    // keeping the part that fits.
    return Acceptable;
  }

 private:
  TCustomEdit* FEdit;
};

Integer BytePosOfChar(const QString& Text, int Chars) {
  Integer bytes = 0;
  int i = 0;
  // Positions outside the text are clamped to it. For "aあ\nb" and 3 characters the sum is 1 + 2 +
  // 2 = 5 bytes.
  const int end = std::clamp(Chars, 0, static_cast<int>(Text.size()));
  while (i < end) {
    int step = 1;
    bytes += CharBytesAt(Text, i, step);
    i += step;
  }
  return bytes;
}

int CharPosOfByte(const QString& Text, Integer Bytes) {
  Integer bytes = 0;
  int i = 0;
  while (i < Text.size()) {
    int step = 1;
    const int length = CharBytesAt(Text, i, step);
    // A character that would reach past Bytes is not entered: in "aあ\nb" byte 2 gives character 1,
    // and byte 4 gives character 2, the start of the break.
    if (bytes + length > Bytes) return i;
    bytes += length;
    i += step;
  }
  return i;
}

void KeepSystemScrollBars(QWidget* Widget) {
  for (QScrollBar* bar : Widget->findChildren<QScrollBar*>()) bar->setPalette(QApplication::palette(bar));
}

void ApplyImeMode(TWinControl* Control, TImeMode Mode) {
  Control->FAppliedImeMode = Mode;
  std::vector<QWidget*> widgets{Control->Widget()};
  for (QLineEdit* inner : Control->Widget()->findChildren<QLineEdit*>()) widgets.push_back(inner);
  for (QWidget* w : widgets) {
    w->setAttribute(Qt::WA_InputMethodEnabled, Mode != imDisable);
    // The Latin hint is cleared before it may be set, so that leaving imAlpha for a kana mode does
    // not keep it; other hints stay.
    Qt::InputMethodHints hints = w->inputMethodHints() & ~Qt::ImhPreferLatin;
    if (Mode == imClose || Mode == imSAlpha || Mode == imAlpha) hints |= Qt::ImhPreferLatin;
    w->setInputMethodHints(hints);
  }
}

// ---- TCustomEdit -----------------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* AOwner, QWidget* AWidget)
    : TWinControl(AOwner, AWidget), FSignals(std::make_unique<QObject>()) {
  SetControlStyle(ControlStyle() & ~csAcceptsControls);
  SetTabStop(true);
  Widget()->setFocusPolicy(Qt::StrongFocus);
  // A window colour of its own, not the form's face.
  SetColor(clWindow);
}

TCustomEdit::~TCustomEdit() = default;

AnsiString TCustomEdit::Text() const { return FromQString(WithCrLf(WidgetText())); }

void TCustomEdit::SetText(const AnsiString& Value) {
  const QString text = Cased(WithLf(Value));
  // A text that is equal after casing stops here: no OnChange, and Modified and the selection stay
  // as they are.
  if (text == WidgetText()) return;
  // The flag silences the widget's signal and the input filter, so the change is reported once,
  // below. An exception must lower it too, or later typing would go unfiltered and unreported.
  FProgramChange = true;
  try {
    WidgetSetText(text);
  } catch (...) {
    FProgramChange = false;
    throw;
  }
  FProgramChange = false;
  TextChangedByWidget();
  SetModified(false);
}

void TCustomEdit::TextChangedByWidget() {
  const QString now = WidgetText();
  // A change can arrive twice, from the widget's signal and from the method that caused it; the
  // second finds FBefore equal and fires nothing. FBefore is refreshed before Change, so a handler
  // that sets the text again compares with the current one.
  if (now == FBefore) return;
  FBefore = now;
  // The base version is called by name: the override in this class would write to the widget
  // again.
  TWinControl::SetText(FromQString(WithCrLf(now)));
  Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

QString TCustomEdit::Cased(const QString& Value) const {
  return FCharCase == ecNormal ? Value : CasedText(Value, FCharCase == ecUpperCase);
}

TTextFit FitTextChange(const QString& Before, const QString& After, Integer MaxLength) {
  TTextFit fit;
  const int shorter = static_cast<int>(std::min(Before.size(), After.size()));
  while (fit.Prefix < shorter && Before.at(fit.Prefix) == After.at(fit.Prefix)) ++fit.Prefix;
  // The suffix stops where the prefix ended, so a repeated letter is not counted in both: "aa" to
  // "aaa" gives Prefix 2, Suffix 0 and Middle "a".
  while (fit.Suffix < shorter - fit.Prefix &&
         Before.at(Before.size() - 1 - fit.Suffix) == After.at(After.size() - 1 - fit.Suffix)) {
    ++fit.Suffix;
  }
  fit.Middle = After.mid(fit.Prefix, After.size() - fit.Prefix - fit.Suffix);
  // Removing characters is let through even when the text stays over the limit, as it can after
  // code has set a long text.
  if (MaxLength <= 0 || fit.Middle.isEmpty() || BytePosOfChar(After, After.size()) <= MaxLength) return fit;
  const QString kept = Before.left(fit.Prefix) + Before.right(fit.Suffix);
  // Only the inserted part is cut. With "abcd" turned into "abXYcd" and a limit of 5, the kept
  // text takes 4 bytes, room is 1 and Middle becomes "X". If the kept text alone passes the limit,
  // room is 0 and nothing goes in.
  const Integer room = std::max<Integer>(MaxLength - BytePosOfChar(kept, kept.size()), 0);
  fit.Middle = fit.Middle.left(CharPosOfByte(fit.Middle, room));
  return fit;
}

QString CasedText(const QString& Value, bool Upper) {
  QString result = Value;
  for (QChar& c : result) {
    const char16_t u = c.unicode();
    // Letters are replaced one for one, so the length does not change: 'c' is 99 - 97 + 65 = 67,
    // 'C'. Full-width letters fall outside the ranges and stay as they are.
    if (Upper && u >= 'a' && u <= 'z') c = QChar(u - 'a' + 'A');
    if (!Upper && u >= 'A' && u <= 'Z') c = QChar(u - 'A' + 'a');
  }
  return result;
}

void TCustomEdit::SetMaxLength(Integer Value) { FMaxLength = std::max<Integer>(Value, 0); }

void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  ApplyReadOnly();
}

void TCustomEdit::SetCharCase(TEditCharCase Value) {
  if (Value == FCharCase) return;
  FCharCase = Value;
  if (Value != ecNormal) SetText(Text());
}

void TCustomEdit::SetImeMode(TImeMode Value) {
  FImeMode = Value;
  ApplyImeMode(this, Value);
}

Integer TCustomEdit::SelStart() const {
  int start = 0;
  int length = 0;
  WidgetSelection(start, length);
  return BytePosOfChar(WidgetText(), start);
}

Integer TCustomEdit::SelLength() const {
  int start = 0;
  int length = 0;
  WidgetSelection(start, length);
  const QString text = WidgetText();
  return BytePosOfChar(text, start + length) - BytePosOfChar(text, start);
}

void TCustomEdit::SetSelStart(Integer Value) {
  // This drops the selection, so a caller that wants a range sets SelStart first and SelLength
  // after it.
  WidgetSetSelection(CharPosOfByte(WidgetText(), std::max<Integer>(Value, 0)), 0);
}

void TCustomEdit::SetSelLength(Integer Value) {
  const QString text = WidgetText();
  int start = 0;
  int length = 0;
  WidgetSelection(start, length);
  const Integer from = BytePosOfChar(text, start);
  // The start stays and the end is rounded down to a whole character: in "aあb" with the start at
  // 1, a Value of 2 selects "あ" and a Value of 1 selects nothing.
  const int end = CharPosOfByte(text, from + std::max<Integer>(Value, 0));
  WidgetSetSelection(start, end - start);
}

AnsiString TCustomEdit::SelText() const {
  int start = 0;
  int length = 0;
  WidgetSelection(start, length);
  return FromQString(WithCrLf(WidgetText().mid(start, length)));
}

void TCustomEdit::SetSelText(const AnsiString& Value) {
  FProgramChange = true;
  try {
    // The insertion is not held to MaxLength, but the case rule still applies. Modified is not
    // cleared afterwards, unlike in SetText.
    WidgetInsert(Cased(WithLf(Value)));
  } catch (...) {
    FProgramChange = false;
    throw;
  }
  FProgramChange = false;
  TextChangedByWidget();
}

void TCustomEdit::SelectAll() { WidgetSetSelection(0, static_cast<int>(WidgetText().size())); }

bool TCustomEdit::Modified() const {
  // The cast tells an edit from a memo: whatever is not a QLineEdit is taken to be a
  // QPlainTextEdit, here and in the methods below.
  if (auto* line = qobject_cast<QLineEdit*>(Widget())) return line->isModified();
  return static_cast<QPlainTextEdit*>(Widget())->document()->isModified();
}

void TCustomEdit::SetModified(bool Value) {
  if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
    line->setModified(Value);
  } else {
    static_cast<QPlainTextEdit*>(Widget())->document()->setModified(Value);
  }
}

bool TCustomEdit::CanUndo() const {
  if (auto* line = qobject_cast<QLineEdit*>(Widget())) return line->isUndoAvailable();
  return static_cast<QPlainTextEdit*>(Widget())->document()->isUndoAvailable();
}

void TCustomEdit::Undo() {
  if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
    line->undo();
  } else {
    static_cast<QPlainTextEdit*>(Widget())->undo();
  }
  TextChangedByWidget();
}

void TCustomEdit::ClearUndo() {
  if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
    // A line edit forgets its history when its text is set again.
    const QString text = line->text();
    // setText also moves the cursor to the end and resets the modified flag, so both are saved and
    // put back. FProgramChange keeps the passing text with its extra space from reaching OnChange.
    const int cursor = line->cursorPosition();
    const bool modified = line->isModified();
    FProgramChange = true;
    line->setText(text + QLatin1Char(' '));
    line->setText(text);
    FProgramChange = false;
    line->setCursorPosition(cursor);
    line->setModified(modified);
    FBefore = text;
  } else {
    static_cast<QPlainTextEdit*>(Widget())->document()->clearUndoRedoStacks();
  }
}

void TCustomEdit::CopyToClipboard() {
  if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
    line->copy();
  } else {
    static_cast<QPlainTextEdit*>(Widget())->copy();
  }
}

void TCustomEdit::CutToClipboard() {
  if (FReadOnly) return;
  CopyToClipboard();
  ClearSelection();
}

void TCustomEdit::PasteFromClipboard() {
  // Unlike SetSelText this leaves FProgramChange down, so pasted text passes the same case rule
  // and byte limit as typing.
  if (FReadOnly) return;
  if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
    line->paste();
  } else {
    static_cast<QPlainTextEdit*>(Widget())->paste();
  }
}

void TCustomEdit::DoEnter() {
  // By the keyboard only: a click puts the caret where the pointer is.
  const bool byMouse = (QApplication::mouseButtons() & Qt::LeftButton) != 0;
  if (FAutoSelect && !byMouse && qobject_cast<QLineEdit*>(Widget()) != nullptr) SelectAll();
  TWinControl::DoEnter();
}

bool TCustomEdit::WantsKey(Word Key, TShiftState) const {
  return Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN;
}

// ---- TEdit -----------------------------------------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner) : TCustomEdit(AOwner, new QLineEdit), FValidator(std::make_unique<TEditValidator>(this)) {
  auto* line = static_cast<QLineEdit*>(Widget());
  line->setValidator(FValidator.get());
  // FSignals is the context of the connection: once the base's members are destroyed the
  // connection is gone, and the widget no longer calls into this object.
  QObject::connect(line, &QLineEdit::textChanged, FSignals.get(), [this]() {
    if (!FProgramChange) TextChangedByWidget();
  });
  SetBounds(Left(), Top(), 121, 21);
}

// FValidator is destroyed right after this body, so the widget must let go of it first.
TEdit::~TEdit() { static_cast<QLineEdit*>(Widget())->setValidator(nullptr); }

QString TEdit::WidgetText() const { return static_cast<QLineEdit*>(Widget())->text(); }

void TEdit::WidgetSetText(const QString& Value) { static_cast<QLineEdit*>(Widget())->setText(Value); }

void TEdit::WidgetSelection(int& Start, int& Length) const {
  auto* line = static_cast<QLineEdit*>(Widget());
  if (line->hasSelectedText()) {
    Start = line->selectionStart();
    Length = line->selectionLength();
  } else {
    Start = line->cursorPosition();
    Length = 0;
  }
}

void TEdit::WidgetSetSelection(int Start, int Length) {
  auto* line = static_cast<QLineEdit*>(Widget());
  if (Length == 0) {
    line->setCursorPosition(Start);
  } else {
    line->setSelection(Start, Length);
  }
}

void TEdit::WidgetInsert(const QString& Value) { static_cast<QLineEdit*>(Widget())->insert(Value); }

void TEdit::ApplyReadOnly() { static_cast<QLineEdit*>(Widget())->setReadOnly(ReadOnly()); }

void TEdit::SetPasswordChar(char Value) {
  FPasswordChar = Value;
  auto* line = static_cast<QLineEdit*>(Widget());
  if (Value == '\0') {
    line->setEchoMode(QLineEdit::Normal);
    return;
  }
  const QString shown = ToQString(AnsiString(1, Value));
  auto* style = new TPasswordStyle(shown.isEmpty() ? QChar('*') : shown.at(0));
  // The widget frees its style with itself (a widget does not own the style it is given).
  style->setParent(line);
  line->setStyle(style);
  line->setEchoMode(QLineEdit::Password);
}

void TEdit::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  const Qt::Alignment horizontal =
      Value == taCenter ? Qt::AlignHCenter : Value == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
  static_cast<QLineEdit*>(Widget())->setAlignment(horizontal | Qt::AlignVCenter);
}

// ---- TMemo -----------------------------------------------------------------------------------------------

namespace {

// The memo's widget, with the margins around its text area open to the memo.
class TMemoWidget : public QPlainTextEdit {
 public:
  using QPlainTextEdit::setViewportMargins;
};

QPlainTextEdit* PlainEdit(const TMemo* Memo) { return static_cast<QPlainTextEdit*>(Memo->Widget()); }

// The character position where line Index starts, -1 past the last line.
int LineStart(const QTextDocument* Document, Integer Index) {
  if (Index < 0 || Index >= Document->blockCount()) return -1;
  return Document->findBlockByNumber(Index).position();
}

}  // namespace

TMemo::TMemo(TComponent* AOwner)
    : TCustomEdit(AOwner, new TMemoWidget), FLines(std::make_unique<TMemoStrings>(this)) {
  QPlainTextEdit* edit = PlainEdit(this);
  edit->setTabChangesFocus(true);
  QObject::connect(edit, &QPlainTextEdit::textChanged, FSignals.get(), [this]() {
    // Program changes are reported by the method that makes them, and the correction made inside
    // ContentsChanged must not start ContentsChanged again.
    if (FProgramChange || FFitting) return;
    ContentsChanged(0, 0, 0);
  });
  SetAutoSelect(false);
  ApplyScrollBars();
  SetWordWrap(true);
  SetBounds(Left(), Top(), 185, 89);
}

TMemo::~TMemo() = default;

// The user's change: case and the byte limit as in an edit, made on the document so undo keeps working.
void TMemo::ContentsChanged(int, int, int) {
  QPlainTextEdit* edit = PlainEdit(this);
  const QString now = edit->toPlainText();
  // An input method may still hand a read-only memo its text: nothing is put in then.
  TTextFit fit = ReadOnly() ? FitTextChange(FBefore, now, 0) : Fit(Cased(now));
  // For a read-only memo Middle becomes the old characters of the changed range: FBefore "ab" and
  // now "aXb" give Prefix 1, Suffix 1 and an empty Middle, so the "X" is taken out below.
  if (ReadOnly()) fit.Middle = FBefore.mid(fit.Prefix, FBefore.size() - fit.Prefix - fit.Suffix);
  const int end = static_cast<int>(now.size()) - fit.Suffix;
  if (now.mid(fit.Prefix, end - fit.Prefix) != fit.Middle) {
    FFitting = true;
    try {
      QTextCursor cursor(edit->document());
      cursor.setPosition(fit.Prefix);
      cursor.setPosition(end, QTextCursor::KeepAnchor);
      cursor.insertText(fit.Middle);
      edit->setTextCursor(cursor);
    } catch (...) {
      FFitting = false;
      throw;
    }
    FFitting = false;
  }
  TextChangedByWidget();
}

QString TMemo::WidgetText() const { return PlainEdit(this)->toPlainText(); }

void TMemo::WidgetSetText(const QString& Value) { PlainEdit(this)->setPlainText(Value); }

void TMemo::WidgetSelection(int& Start, int& Length) const {
  const QTextCursor cursor = PlainEdit(this)->textCursor();
  Start = cursor.selectionStart();
  Length = cursor.selectionEnd() - cursor.selectionStart();
}

void TMemo::WidgetSetSelection(int Start, int Length) {
  QPlainTextEdit* edit = PlainEdit(this);
  QTextCursor cursor(edit->document());
  // QTextCursor refuses a position outside the document, so both ends are clamped. The anchor goes
  // to the start and the caret to the end.
  const int last = static_cast<int>(edit->toPlainText().size());
  cursor.setPosition(std::clamp(Start, 0, last));
  cursor.setPosition(std::clamp(Start + Length, 0, last), QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
}

void TMemo::WidgetInsert(const QString& Value) { PlainEdit(this)->textCursor().insertText(Value); }

void TMemo::ApplyReadOnly() { PlainEdit(this)->setReadOnly(ReadOnly()); }

bool TMemo::WantsKey(Word Key, TShiftState Shift) const {
  if (Key == VK_RETURN) return FWantReturns;
  if (Key == VK_TAB) return FWantTabs && !(Shift & ssCtrl);
  return TCustomEdit::WantsKey(Key, Shift);
}

void TMemo::ApplyWidgetPalette() {
  TCustomEdit::ApplyWidgetPalette();
  // This has to follow the base call: in the other order the bars would take the control's own
  // colours again.
  KeepSystemScrollBars(Widget());
}

void TMemo::ApplyScrollBars() {
  QPlainTextEdit* edit = PlainEdit(this);
  const bool vertical = FScrollBars == ssVertical || FScrollBars == ssBoth;
  // With word wrap on, ssBoth shows just the vertical bar. FScrollBars keeps the choice, which is
  // why SetWordWrap calls this method again.
  const bool horizontal = (FScrollBars == ssHorizontal || FScrollBars == ssBoth) && !FWordWrap;
  edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  ApplyScrollBars();
}

void TMemo::SetWordWrap(bool Value) {
  FWordWrap = Value;
  PlainEdit(this)->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  ApplyScrollBars();
}

void TMemo::SetWantTabs(bool Value) {
  FWantTabs = Value;
  PlainEdit(this)->setTabChangesFocus(!Value);
}

void TMemo::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  QTextDocument* document = PlainEdit(this)->document();
  QTextOption option = document->defaultTextOption();
  option.setAlignment(Value == taCenter ? Qt::AlignHCenter : Value == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
  document->setDefaultTextOption(option);
}

TPoint TMemo::CaretPos() const {
  const QTextCursor cursor = PlainEdit(this)->textCursor();
  const QTextBlock block = cursor.block();
  return Point(BytePosOfChar(block.text(), cursor.positionInBlock()), block.blockNumber());
}

void TMemo::SetMargins(Integer Left, Integer Right) {
  FLeftMargin = std::max<Integer>(Left, 0);
  FRightMargin = std::max<Integer>(Right, 0);
  static_cast<TMemoWidget*>(Widget())->setViewportMargins(FLeftMargin, 0, FRightMargin, 0);
}

void TMemo::SetCaretPos(const TPoint& Value) {
  QTextDocument* document = PlainEdit(this)->document();
  // A document has at least one block, so the clamp range is valid. A Y past the end means the
  // last line, and an X past the line's text means its end.
  const QTextBlock block = document->findBlockByNumber(std::clamp(Value.Y, 0, document->blockCount() - 1));
  const int column = CharPosOfByte(block.text(), std::max<Integer>(Value.X, 0));
  WidgetSetSelection(block.position() + column, 0);
}

// ---- TMemoStrings ----------------------------------------------------------------------------------------

Integer TMemoStrings::Count() const {
  const QTextDocument* document = PlainEdit(FMemo)->document();
  Integer count = document->blockCount();
  // An empty memo still has one empty block and so counts 0 lines; "a\n" has two blocks and counts
  // 1.
  if (document->lastBlock().text().isEmpty()) --count;
  return count;
}

AnsiString TMemoStrings::Strings(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EStringListError(Format(rtl_msg::SListIndexError, {Index}));
  return FromQString(PlainEdit(FMemo)->document()->findBlockByNumber(Index).text());
}

namespace {

// Replaces the characters From..To of the memo's text as the program's own change.
void ReplaceRange(QPlainTextEdit* Edit, int From, int To, const QString& Text) {
  QTextCursor cursor(Edit->document());
  cursor.setPosition(From);
  cursor.setPosition(To, QTextCursor::KeepAnchor);
  cursor.insertText(Text);
}

}  // namespace

void TMemoStrings::Put(Integer Index, const AnsiString& S) {
  if (Index < 0 || Index >= Count()) throw EStringListError(Format(rtl_msg::SListIndexError, {Index}));
  QPlainTextEdit* edit = PlainEdit(FMemo);
  const QTextBlock block = edit->document()->findBlockByNumber(Index);
  FMemo->FProgramChange = true;
  // length() includes the block's break; the minus 1 leaves it standing, so the next line does not
  // join this one. A break inside S splits the line into several.
  ReplaceRange(edit, block.position(), block.position() + block.length() - 1, WithLf(S));
  FMemo->FProgramChange = false;
  FMemo->TextChangedByWidget();
}

void TMemoStrings::Insert(Integer Index, const AnsiString& S) {
  if (Index < 0) return;
  QPlainTextEdit* edit = PlainEdit(FMemo);
  const QTextDocument* document = edit->document();
  int at = LineStart(document, Index);
  QString line = WithLf(S) + QLatin1Char('\n');
  if (at < 0) {
    // Past the last line: after the last line's text, which gets its break first.
    const int previous = LineStart(document, Index - 1);
    if (previous < 0) return;
    const QTextBlock block = document->findBlockByNumber(Index - 1);
    // An empty last line is not counted, so Index is here already one past the place where a line
    // can be added.
    if (block.text().isEmpty()) return;
    at = previous + static_cast<int>(block.text().size());
    line = QLatin1Char('\n') + WithLf(S);
  }
  FMemo->FProgramChange = true;
  ReplaceRange(edit, at, at, line);
  FMemo->FProgramChange = false;
  FMemo->TextChangedByWidget();
}

void TMemoStrings::Delete(Integer Index) {
  QPlainTextEdit* edit = PlainEdit(FMemo);
  const QTextDocument* document = edit->document();
  const int from = LineStart(document, Index);
  if (from < 0) return;
  int to = LineStart(document, Index + 1);
  // The last line has no break of its own, so only its text goes: Delete(1) on "a\nb" leaves
  // "a\n", for which Count gives 1.
  if (to < 0) to = from + static_cast<int>(document->findBlockByNumber(Index).text().size());
  FMemo->FProgramChange = true;
  ReplaceRange(edit, from, to, QString());
  FMemo->FProgramChange = false;
  FMemo->TextChangedByWidget();
}

void TMemoStrings::Clear() { FMemo->SetText(""); }

AnsiString TMemoStrings::Text() const { return FMemo->Text(); }

void TMemoStrings::SetText(const AnsiString& Value) { FMemo->SetText(Value); }
