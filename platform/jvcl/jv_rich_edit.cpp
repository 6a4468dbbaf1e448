/*
 * Searches the text on behalf of a find dialog and works out which address, if any, lies under a
 * click. The dialog calls back into FindNext, which reads key and options from it, searches on one
 * side of the selection and moves the selection to the hit, so the selection is what carries the
 * place from one search to the next. Clicks take another path: MouseDown stores the point, MouseUp
 * compares it, and URLAt goes from point to character, to word, to address.
 */
#include "platform/jvcl/jv_rich_edit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "platform/vcl/find_dialog.h"
#include "platform/vcl/qt_text.h"

namespace {

// The characters an address can hold.
bool IsUrlChar(QChar C) {
  return C.unicode() > 0x20 && C.unicode() < 0x7F && C != QLatin1Char('"') && C != QLatin1Char('<') &&
         C != QLatin1Char('>');
}

// Where an address begins in Word (-1 for none): the first of the known beginnings.
qsizetype UrlStart(const QString& Word) {
  static const char* const kStarts[] = {"http://", "https://", "ftp://", "file://", "mailto:", "www."};
  qsizetype best = -1;
  for (const char* start : kStarts) {
    const qsizetype at = Word.indexOf(QLatin1String(start), 0, Qt::CaseInsensitive);
    if (at >= 0 && (best < 0 || at < best)) best = at;
  }
  return best;
}

}  // namespace

TJvRichEdit::TJvRichEdit(TComponent* AOwner) : TRichEdit(AOwner) {}

// Defined here because unique_ptr needs the complete TFindDialog to delete it, and the header only
// declares that class.
TJvRichEdit::~TJvRichEdit() = default;

TFindDialog* TJvRichEdit::FindDialog(const AnsiString& SearchStr) {
  if (!FFindDialog) {
    FFindDialog = std::make_unique<TFindDialog>(nullptr);
    FFindDialog->OnFind = [this](TObject*) { FindNext(); };
  }
  FFindDialog->SetFindText(SearchStr);
  FFindDialog->Execute();
  return FFindDialog.get();
}

void TJvRichEdit::CloseFindDialog() {
  if (FFindDialog) FFindDialog->CloseDialog();
}

// Reached only through the dialog's OnFind, so FFindDialog is set whenever this runs.
void TJvRichEdit::FindNext() {
  const AnsiString key = FFindDialog->FindText();
  const TFindOptions options = FFindDialog->Options();
  TSearchTypes types = 0;
  if (options & frMatchCase) types |= stMatchCase;
  if (options & frWholeWord) types |= stWholeWord;
  // characterCount includes the final paragraph separator, so a text of 11 characters gives 12.
  const Integer length = static_cast<Integer>(Editor()->document()->characterCount());
  Integer found = -1;
  if (options & frDown) {
    const Integer from = SelStart() + SelLength();
    found = FindText(key, from, length - from, types);
  } else {
    found = FindText(key, 0, SelStart(), types | stBackward);
  }
  // A miss leaves the selection alone, so the next search starts from the same place.
  if (found < 0) {
    if (OnTextNotFound) OnTextNotFound(this, key);
    return;
  }
  SetSelStart(found);
  // Counted in UTF-16 units like the document's positions; the byte length of key could select too
  // much.
  SetSelLength(static_cast<Integer>(ToQString(key).size()));
}

AnsiString TJvRichEdit::URLAt(Integer X, Integer Y) const {
  QTextEdit* editor = Editor();
  const QPoint at = editor->viewport()->mapFrom(editor, QPoint(X + BorderInset(), Y + BorderInset()));
  const QTextCursor near = editor->cursorForPosition(at);
  const QTextBlock block = near.block();
  const QString text = block.text();
  // The character under the point: the one whose box holds it, on the point's line.
  int index = -1;
  // cursorForPosition gives the nearest gap between characters, so the one under the point may be
  // on either side of it.
  for (int c : {near.positionInBlock() - 1, near.positionInBlock()}) {
    if (c < 0 || c >= text.size()) continue;
    QTextCursor left(block);
    left.setPosition(block.position() + c);
    QTextCursor right(block);
    right.setPosition(block.position() + c + 1);
    const QRect l = editor->cursorRect(left);
    const QRect r = editor->cursorRect(right);
    // At a line wrap the right edge is measured on the next line; the differing tops reject such a
    // box.
    if (l.top() == r.top() && at.x() >= l.left() && at.x() < r.left() && at.y() >= l.top() && at.y() <= l.bottom()) {
      index = c;
    }
  }
  if (index < 0 || !IsUrlChar(text[index])) return AnsiString();
  int first = index;
  while (first > 0 && IsUrlChar(text[first - 1])) --first;
  int last = index;
  while (last + 1 < text.size() && IsUrlChar(text[last + 1])) ++last;
  QString word = text.mid(first, last - first + 1);
  const qsizetype start = UrlStart(word);
  // The word may have other characters before the address; a click on those reports nothing.
  if (start < 0 || first + start > index) return AnsiString();
  word = word.mid(start);
  // Punctuation that ends a sentence is not part of the address.
  while (!word.isEmpty() && QStringLiteral(".,;:!?)").contains(word.back())) word.chop(1);
  // Nor does a click on the punctuation just cut: an address from 5 to 32 with its full stop at 33
  // gives 33 <= 33.
  if (first + start + word.size() <= index) return AnsiString();
  return FromQString(word);
}

void TJvRichEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FPressedAt = Point(X, Y);
  TRichEdit::MouseDown(Button, Shift, X, Y);
}

void TJvRichEdit::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // A click, not the end of a drag that selected text.
  if (OnURLClick && FPressedAt == Point(X, Y)) {
    const AnsiString url = URLAt(X, Y);
    if (!url.empty()) OnURLClick(this, url, Button);
  }
  TRichEdit::MouseUp(Button, Shift, X, Y);
}
