/*
 * The text and its formatting live in the QTextDocument of a QTextEdit; the control, its lines and
 * its attribute objects all work on that document and hold no copy of the text. A run can carry
 * its size in points as a custom property beside the pixel size that is shown. ApplyZoom derives
 * the second from the first, so loading RTF, changing the zoom and changing the control's font all
 * end with it. RTF comes in through CharFormatOf and goes out through RtfFormatOf, with a list of
 * runs in between. Positions are those of the document, where a paragraph break is one character,
 * though Text and SelText give it out as CR LF.
 */
#include "platform/vcl/rich_edit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

#include "platform/rtl/format.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/application.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/rtf.h"

namespace {

// What a character format holds beside what Qt shows: the size in points before zooming, and the font name
// the program gave (Qt shows the family that stands for it).
constexpr int kPointsProperty = QTextFormat::UserProperty + 1;
constexpr int kNameProperty = QTextFormat::UserProperty + 2;

// CR LF has to be replaced before the lone CR: the other way round, "a\r\nb" would become "a\n\nb"
// and gain an empty paragraph.
QString PlainForQt(const AnsiString& Text) {
  QString text = ToQString(Text);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

bool IsWordChar(QChar C) { return C.isLetterOrNumber() || C == QLatin1Char('_'); }

// A run's look as the document holds it: every style bit is set either way, so RTF text shows as the data
// says whatever the control's own font is.
QTextCharFormat CharFormatOf(const TRtfFormat& Format) {
  // The result carries the size in points but no pixel size, so inserted runs show at their right
  // size after ApplyZoom has run.
  QTextCharFormat format;
  if (!Format.FontName.empty()) {
    const QString name = QString::fromStdString(Format.FontName);
    format.setFontFamilies(QStringList{FontFamilyFor(FromQString(name), fpDefault)});
    format.setProperty(kNameProperty, name);
  }
  // Half points keep sizes such as 10.5: HalfPoints 21 is stored as 10.5. A run with 0 gets no
  // property and follows the control's font size.
  if (Format.HalfPoints > 0) format.setProperty(kPointsProperty, Format.HalfPoints / 2.0);
  format.setFontWeight((Format.Style & fsBold) ? QFont::Bold : QFont::Normal);
  format.setFontItalic((Format.Style & fsItalic) != 0);
  format.setFontUnderline((Format.Style & fsUnderline) != 0);
  // With clNone no brush is set, so the run is drawn in the default colour and RtfFormatOf later
  // reports no colour for it.
  if (Format.Color != clNone) format.setForeground(QBrush(ColorToQColor(Format.Color)));
  if (Format.Highlight != clNone) format.setBackground(QBrush(ColorToQColor(Format.Highlight)));
  return format;
}

// The look of a fragment; what it does not say itself comes from the control's font (Base).
TRtfFormat RtfFormatOf(const QTextCharFormat& Format, const TFont* Base) {
  // Base fills in the three style bits alone. A missing name, size or colour keeps the default of
  // TRtfFormat.
  TRtfFormat f;
  if (Format.hasProperty(kNameProperty)) f.FontName = Format.stringProperty(kNameProperty).toStdString();
  if (Format.hasProperty(kPointsProperty)) {
    // Undoes the halving in CharFormatOf: 10.5 points give 21 again. Rounding guards against a
    // product that falls just below the whole number.
    f.HalfPoints = static_cast<Integer>(std::lround(Format.doubleProperty(kPointsProperty) * 2));
  }
  // Whether the property is present must be asked first: a format without a weight reports a
  // normal one, so a bold control font would be lost on saving.
  auto bit = [&](int Property, bool Set, TFontStyle Style) {
    const bool on = Format.hasProperty(Property) ? Set : (Base->Style() & Style) != 0;
    if (on) f.Style |= Style;
  };
  bit(QTextFormat::FontWeight, Format.fontWeight() >= QFont::Bold, fsBold);
  bit(QTextFormat::FontItalic, Format.fontItalic(), fsItalic);
  bit(QTextFormat::TextUnderlineStyle, Format.fontUnderline(), fsUnderline);
  if (Format.hasProperty(QTextFormat::ForegroundBrush) && Format.foreground().style() != Qt::NoBrush) {
    f.Color = QColorToColor(Format.foreground().color());
  }
  if (Format.hasProperty(QTextFormat::BackgroundBrush) && Format.background().style() != Qt::NoBrush) {
    f.Highlight = QColorToColor(Format.background().color());
  }
  return f;
}

}  // namespace

// The paragraphs of a rich edit as lines.
class TRichEditStrings : public TStrings {
 public:
  explicit TRichEditStrings(TRichEdit* Owner) : FOwner(Owner) {}

  // The document is asked for at each use, so no pointer to it is kept here that could go stale.
  QTextDocument* Doc() const { return FOwner->Editor()->document(); }

  Integer Count() const override {
    QTextDocument* doc = Doc();
    if (doc->isEmpty()) return 0;
    // The text "a\nb\n" has three blocks, the last one empty, and counts as two lines.
    Integer count = doc->blockCount();
    // A break after the last line starts no line of its own.
    if (doc->lastBlock().text().isEmpty()) --count;
    return count;
  }
  AnsiString Strings(Integer Index) const override {
    Check(Index, Count());
    return FromQString(Doc()->findBlockByNumber(Index).text());
  }
  void Put(Integer Index, const AnsiString& S) override {
    Check(Index, Count());
    // The selection stops at the end of the block, before its paragraph break, so the new text
    // replaces the old and the following lines stay separate.
    const QTextBlock block = Doc()->findBlockByNumber(Index);
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(ToQString(S));
  }
  void Insert(Integer Index, const AnsiString& S) override {
    const Integer count = Count();
    // One more than the count is allowed, so that Index == Count() appends.
    Check(Index, count + 1);
    // An empty document still has one empty block. The text goes into that block without a break,
    // or an empty line would remain beside it.
    if (count == 0) {
      QTextCursor cursor(Doc());
      cursor.movePosition(QTextCursor::Start);
      cursor.insertText(ToQString(S));
      return;
    }
    // The break goes in behind the new text, which pushes the paragraph that stood at Index down
    // to Index + 1.
    if (Index < count) {
      QTextCursor cursor(Doc()->findBlockByNumber(Index));
      cursor.insertText(ToQString(S) + QLatin1Char('\n'));
      return;
    }
    // Appending starts from the end of the last counted line, not the end of the document. With
    // "a\n", adding "b" gives "a\nb\n": the closing break stays at the end and no empty line slips
    // in between.
    QTextCursor cursor(Doc()->findBlockByNumber(count - 1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QLatin1Char('\n') + ToQString(S));
  }
  void Delete(Integer Index) override {
    const Integer count = Count();
    Check(Index, count);
    const QTextBlock block = Doc()->findBlockByNumber(Index);
    QTextCursor cursor(block);
    // A block with another after it is removed together with its own break: in "a\nb\nc",
    // Delete(1) takes positions 2 to 4, "b\n".
    if (Index + 1 < Doc()->blockCount()) {
      cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else if (Index > 0) {
      // The last block has no following break to take, so the one before it goes instead. In
      // "a\nb" the selection runs from 1, the end of "a", to 3 and removes "\nb". The length of a
      // block includes its break, hence the - 1.
      cursor.setPosition(block.previous().position() + block.previous().length() - 1);
      cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    } else {
      // A document cannot lose its one remaining block, so this one is just emptied, after which
      // Count() gives 0.
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
  }
  // QTextEdit::clear also drops the undo history, so this cannot be undone.
  void Clear() override { FOwner->Editor()->clear(); }
  void SetText(const AnsiString& Text) override { FOwner->SetText(Text); }

  void LoadFromStream(TStream* Stream) override {
    if (FOwner->PlainText()) {
      TStrings::LoadFromStream(Stream);
      return;
    }
    // Reads from the stream's present position to its end, not from its start. A position past the
    // end gives a negative size, which is treated as no data.
    const Int64 size = Stream->Size() - Stream->Position();
    AnsiString data(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (!data.empty()) Stream->ReadBuffer(&data[0], static_cast<Integer>(data.size()));
    // SetRichText looks at the data itself, so a plain text file loads here too.
    FOwner->SetRichText(data);
  }
  void SaveToStream(TStream* Stream) const override {
    if (FOwner->PlainText()) {
      TStrings::SaveToStream(Stream);
      return;
    }
    const AnsiString data = FOwner->RichText();
    Stream->WriteBuffer(data.data(), static_cast<Integer>(data.size()));
  }

 private:
  static void Check(Integer Index, Integer Limit) {
    // Limit is exclusive; Insert passes one more than the count for that reason.
    if (Index < 0 || Index >= Limit) throw EStringListError(Format(rtl_msg::SListIndexError, {Index}));
  }
  TRichEdit* FOwner;
};

// ---- TTextAttributes -------------------------------------------------------------------------------------

QTextCharFormat TTextAttributes::Current() const {
  QTextEdit* editor = FOwner->Editor();
  QTextCursor cursor = editor->textCursor();
  if (FType == atDefaultText) {
    // With no characters there is no format to read, so the format waiting at the caret stands in.
    if (editor->document()->isEmpty()) return editor->currentCharFormat();
    QTextCursor first(editor->document());
    // charFormat() describes the character before the cursor, so position 1 reads the first
    // character of the text.
    first.setPosition(1);
    return first.charFormat();
  }
  if (!cursor.hasSelection()) return editor->currentCharFormat();
  QTextCursor first(editor->document());
  // One past the start, for the same reason: with 3 to 7 selected, position 4 reads character 3,
  // while position 3 would read the one before the selection.
  first.setPosition(cursor.selectionStart() + 1);
  return first.charFormat();
}

// Formats are merged, so just the properties set in Format change and the rest of each run's look
// stays. This is why each setter builds a format with its own properties alone.
void TTextAttributes::Apply(const QTextCharFormat& Format) {
  QTextEdit* editor = FOwner->Editor();
  if (FType == atDefaultText) {
    QTextCursor all(editor->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(Format);
    // Also sets the format at the caret, so text typed next takes it, even when the document is
    // empty and the merge above had nothing to change.
    editor->mergeCurrentCharFormat(Format);
    return;
  }
  QTextCursor cursor = editor->textCursor();
  if (cursor.hasSelection()) cursor.mergeCharFormat(Format);
  editor->mergeCurrentCharFormat(Format);
}

AnsiString TTextAttributes::Name() const {
  const QTextCharFormat format = Current();
  // The name the program gave comes back, not the family that stands for it in Qt.
  if (format.hasProperty(kNameProperty)) return FromQString(format.stringProperty(kNameProperty));
  return FOwner->Font()->Name();
}

void TTextAttributes::SetName(const AnsiString& Value) {
  QTextCharFormat format;
  format.setFontFamilies(QStringList{FontFamilyFor(Value, fpDefault)});
  // Family and name are set together: the first decides what is drawn, the second what Name() and
  // the saved RTF report.
  format.setProperty(kNameProperty, ToQString(Value));
  Apply(format);
}

Integer TTextAttributes::Size() const {
  const QTextCharFormat format = Current();
  // The size is rounded to a whole point, halves upward: a run of 10.5 points reads as 11, though
  // the run itself keeps 10.5.
  if (format.hasProperty(kPointsProperty)) return static_cast<Integer>(std::lround(format.doubleProperty(kPointsProperty)));
  return FOwner->Font()->Size();
}

void TTextAttributes::SetSize(Integer Value) {
  QTextCharFormat format;
  format.setProperty(kPointsProperty, static_cast<double>(Value));
  QFont font;
  font.setPixelSize(std::max(FOwner->ShownPixels(Value), 1));
  // FontPropertiesSpecifiedOnly copies what was set on the font, here the pixel size. Without it
  // the default family and weight would overwrite those of the runs.
  format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
  Apply(format);
}

TFontStyles TTextAttributes::Style() const {
  const QTextCharFormat format = Current();
  TFontStyles style = 0;
  if (format.fontWeight() >= QFont::Bold) style |= fsBold;
  if (format.fontItalic()) style |= fsItalic;
  if (format.fontUnderline()) style |= fsUnderline;
  if (format.fontStrikeOut()) style |= fsStrikeOut;
  return style;
}

// Each flag is written whether on or off. Merging leaves unmentioned properties alone, so a flag
// left out could not be switched off.
void TTextAttributes::SetStyle(TFontStyles Value) {
  QTextCharFormat format;
  format.setFontWeight((Value & fsBold) ? QFont::Bold : QFont::Normal);
  format.setFontItalic((Value & fsItalic) != 0);
  format.setFontUnderline((Value & fsUnderline) != 0);
  format.setFontStrikeOut((Value & fsStrikeOut) != 0);
  Apply(format);
}

TColor TTextAttributes::Color() const {
  const QTextCharFormat format = Current();
  if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
    return QColorToColor(format.foreground().color());
  }
  // Text without a colour of its own is drawn in that of the control's font.
  return FOwner->Font()->Color();
}

void TTextAttributes::SetColor(TColor Value) {
  QTextCharFormat format;
  format.setForeground(QBrush(ColorToQColor(Value)));
  Apply(format);
}

// Each property is applied by its own setter, so the target takes the name, size, style and colour
// one after another. Sources of other types go to the base class.
void TTextAttributes::Assign(const TPersistent* Source) {
  if (const auto* font = dynamic_cast<const TFont*>(Source)) {
    SetName(font->Name());
    SetSize(font->Size());
    SetStyle(font->Style());
    SetColor(font->Color());
    return;
  }
  if (const auto* attributes = dynamic_cast<const TTextAttributes*>(Source)) {
    SetName(attributes->Name());
    SetSize(attributes->Size());
    SetStyle(attributes->Style());
    SetColor(attributes->Color());
    return;
  }
  TPersistent::Assign(Source);
}

void TTextAttributes::AssignTo(TPersistent* Dest) const {
  if (auto* font = dynamic_cast<TFont*>(Dest)) {
    font->SetName(Name());
    font->SetSize(Size());
    font->SetStyle(Style());
    font->SetColor(Color());
    return;
  }
  TPersistent::AssignTo(Dest);
}

// ---- TRichEdit -------------------------------------------------------------------------------------------

TRichEdit::TRichEdit(TComponent* AOwner)
    : TWinControl(AOwner, new QTextEdit),
      FLines(std::make_unique<TRichEditStrings>(this)),
      FSelAttributes(std::make_unique<TTextAttributes>(this, atSelected)),
      FDefAttributes(std::make_unique<TTextAttributes>(this, atDefaultText)) {
  QTextEdit* editor = Editor();
  // Pasted text comes in without foreign formatting, which would lack the custom properties for
  // size and name used here.
  editor->setAcceptRichText(false);
  editor->setLineWrapMode(QTextEdit::WidgetWidth);
  editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // In a QTextEdit the mouse and paint events go to the viewport, a child widget, so that is the
  // widget handed over.
  WatchWidget(editor->viewport());
  // Qt does not support exceptions that pass through its signal delivery, so whatever a handler
  // throws is caught here and given to the application.
  QObject::connect(editor, &QTextEdit::textChanged, [this] {
    try {
      if (OnChange) OnChange(this);
    } catch (...) {
      Application->HandleException(this);
    }
  });
  QObject::connect(editor, &QTextEdit::selectionChanged, [this] {
    try {
      if (OnSelectionChange) OnSelectionChange(this);
    } catch (...) {
      Application->HandleException(this);
    }
  });
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 185, 89);
  // Ends in ApplyZoom, which gives the document the control's font in pixels before any text is
  // put in.
  CMFontChanged();
}

// Defined here and not in the header, because the unique_ptr to TRichEditStrings needs the
// complete class to delete it.
TRichEdit::~TRichEdit() = default;

// The cast holds because the constructor hands a QTextEdit to TWinControl.
QTextEdit* TRichEdit::Editor() const { return static_cast<QTextEdit*>(Widget()); }

TStrings* TRichEdit::Lines() const { return FLines.get(); }

void TRichEdit::SetLines(const TStrings* Value) { SetText(Value->Text()); }

AnsiString TRichEdit::Text() const {
  QString text = Editor()->document()->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return FromQString(text);
}

void TRichEdit::SetText(const AnsiString& Value) {
  QString text = PlainForQt(Value);
  // Takes off a single closing break, which ends the last line and starts none: "a\r\nb\r\n"
  // becomes two paragraphs, while "a\n\n" keeps an empty second one.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  Editor()->setPlainText(text);
  ApplyZoom(FZoom);
}

bool TRichEdit::WantsKey(Word Key, TShiftState) const { return Key != VK_TAB && Key != VK_ESCAPE; }

void TRichEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  Editor()->setReadOnly(Value);
}

void TRichEdit::SetWordWrap(bool Value) {
  FWordWrap = Value;
  Editor()->setLineWrapMode(Value ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TRichEdit::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  const bool h = Value == ssHorizontal || Value == ssBoth;
  const bool v = Value == ssVertical || Value == ssBoth;
  Editor()->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  Editor()->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool TRichEdit::Modified() const { return Editor()->document()->isModified(); }
void TRichEdit::SetModified(bool Value) { Editor()->document()->setModified(Value); }

// A point is 1/72 inch and the screen is taken as 96 pixels to the inch: 10 points at zoom 150
// give 13.33 * 1.5 = 20 pixels. Callers raise the result to at least 1, as QFont wants a pixel
// size above zero.
int TRichEdit::ShownPixels(double Points) const {
  return static_cast<int>(std::lround(Points * 96.0 / 72.0 * FZoom / 100.0));
}

void TRichEdit::SetZoom(Integer Value) {
  // A value of 5 becomes 10 and one of 900 becomes 500. The comparison below uses the clamped
  // value, so asking again for 900 does no work.
  const Integer zoom = std::clamp(Value, 10, 500);
  if (zoom == FZoom) return;
  const Integer old = FZoom;
  FZoom = zoom;
  ApplyZoom(old);
}

// Every run of text is shown at its own size times the zoom; a run without a size of its own has the
// control's font size.
void TRichEdit::ApplyZoom(Integer) {
  // Pixel sizes are worked out from the stored points, not from the pixels shown before, so
  // repeated zooming adds up no rounding errors and the old zoom is not needed.
  QTextEdit* editor = Editor();
  QTextDocument* doc = editor->document();
  // Changing formats marks the document as modified. The flag is put back at the end, since
  // zooming is no edit of the text.
  const bool modified = doc->isModified();
  QFont base = Font()->ToQFont();
  base.setPixelSize(std::max(ShownPixels(Font()->Size()), 1));
  doc->setDefaultFont(base);
  // Keeps the format changes below from reaching OnChange and OnSelectionChange through the
  // editor's signals.
  const QSignalBlocker blocker(editor);
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (!format.hasProperty(kPointsProperty)) continue;
      QTextCharFormat sized;
      QFont font;
      font.setPixelSize(std::max(ShownPixels(format.doubleProperty(kPointsProperty)), 1));
      sized.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
      QTextCursor cursor(doc);
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(sized);
    }
  }
  doc->setModified(modified);
}

AnsiString TRichEdit::RichText() const {
  // Neighbouring pieces of equal format are joined into one run, so the RTF switches format just
  // where the look changes.
  TRtfText runs;
  auto add = [&runs](const std::string& Text, const TRtfFormat& Format) {
    if (runs.empty() || runs.back().Format != Format) runs.push_back(TRtfRun{std::string(), Format});
    runs.back().Text += Text;
  };
  const QTextDocument* doc = Editor()->document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    // The break is added before each block but the first, so no extra one follows the last
    // paragraph.
    if (block != doc->begin()) {
      // The break goes with the run before it (or, at an empty paragraph, with the paragraph's own look).
      add("\n", runs.empty() ? RtfFormatOf(block.charFormat(), Font()) : runs.back().Format);
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      add(fragment.text().toStdString(), RtfFormatOf(fragment.charFormat(), Font()));
    }
  }
  return WriteRtf(runs);
}

void TRichEdit::SetRichText(const AnsiString& Data) {
  // Plain text takes the control's own font.
  if (!IsRtf(Data)) {
    SetText(Data);
    return;
  }
  // The runs hold their paragraph breaks as "\n", which insertText turns into new blocks.
  const TRtfText runs = ReadRtf(Data);
  QTextEdit* editor = Editor();
  editor->clear();
  QTextCursor cursor(editor->document());
  for (const TRtfRun& run : runs) cursor.insertText(QString::fromStdString(run.Text), CharFormatOf(run.Format));
  cursor.movePosition(QTextCursor::Start);
  editor->setTextCursor(cursor);
  ApplyZoom(FZoom);
}

void TRichEdit::InsertRichText(const TRichEdit* Source) {
  // The fragment is a copy that keeps the custom properties of its formats, so Source stays as it
  // is and the points arrive with the text.
  const QTextDocumentFragment fragment(Source->Editor()->document());
  QTextCursor cursor = Editor()->textCursor();
  cursor.insertFragment(fragment);
  // textCursor() returns a copy, so the visible caret moves when the cursor is set back.
  Editor()->setTextCursor(cursor);
  // The runs keep the sizes they hold; they are shown at this control's zoom.
  ApplyZoom(FZoom);
}

Integer TRichEdit::SelStart() const { return Editor()->textCursor().selectionStart(); }

void TRichEdit::SetSelStart(Integer Value) {
  QTextCursor cursor = Editor()->textCursor();
  // characterCount() includes the closing paragraph mark: "abc" counts 4, and 3 is the last valid
  // caret position.
  const int last = Editor()->document()->characterCount() - 1;
  cursor.setPosition(std::clamp(Value, 0, last));
  Editor()->setTextCursor(cursor);
}

Integer TRichEdit::SelLength() const {
  const QTextCursor cursor = Editor()->textCursor();
  return cursor.selectionEnd() - cursor.selectionStart();
}

void TRichEdit::SetSelLength(Integer Value) {
  QTextCursor cursor = Editor()->textCursor();
  const int start = cursor.selectionStart();
  const int last = Editor()->document()->characterCount() - 1;
  // Setting the start first drops the old selection and places the anchor; the next call moves the
  // caret and leaves the anchor behind. A negative Value selects backward: -2 from 5 gives 3 to 5.
  cursor.setPosition(start);
  cursor.setPosition(std::clamp(start + Value, 0, last), QTextCursor::KeepAnchor);
  Editor()->setTextCursor(cursor);
}

AnsiString TRichEdit::SelText() const {
  QString text = Editor()->textCursor().selectedText();
  // Qt marks paragraph breaks in selected text with U+2029 and not "\n". A break counts as one in
  // SelLength but becomes two characters here.
  text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
  return FromQString(text);
}

// Unlike SetText, this keeps a closing break, so inserting "a\r\n" in mid line splits the
// paragraph.
void TRichEdit::SetSelText(const AnsiString& Value) { Editor()->textCursor().insertText(PlainForQt(Value)); }

void TRichEdit::SelectAll() { Editor()->selectAll(); }

void TRichEdit::ClearSelection() { Editor()->textCursor().removeSelectedText(); }

void TRichEdit::Clear() { Editor()->clear(); }
void TRichEdit::CopyToClipboard() { Editor()->copy(); }
void TRichEdit::CutToClipboard() { Editor()->cut(); }
void TRichEdit::PasteFromClipboard() { Editor()->paste(); }
void TRichEdit::Undo() { Editor()->undo(); }
bool TRichEdit::CanUndo() const { return Editor()->document()->isUndoAvailable(); }

Integer TRichEdit::FindText(const AnsiString& SearchStr, Integer StartPos, Integer Length,
                            TSearchTypes Options) const {
  // toPlainText() gives each paragraph break as one character, so an index into it fits SelStart
  // directly.
  const QString text = Editor()->document()->toPlainText();
  const QString key = ToQString(SearchStr);
  // An empty key would match at every position, so it counts as not found.
  if (key.isEmpty() || StartPos < 0) return -1;
  // The sum is made in qsizetype, which on 64-bit builds can hold what would overflow Integer. A
  // negative Length counts as 0, and the range is cut at the end of the text.
  const int end = static_cast<int>(std::min<qsizetype>(static_cast<qsizetype>(StartPos) + std::max(Length, 0), text.size()));
  const Qt::CaseSensitivity cs = (Options & stMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // Neighbours are looked up in the whole text, even outside the range: "cat" in "concat" is no
  // whole word though the search starts at 3.
  auto whole = [&](int at) {
    const bool before = at == 0 || !IsWordChar(text[at - 1]);
    const int after = at + static_cast<int>(key.size());
    return before && (after >= text.size() || !IsWordChar(text[after]));
  };
  Integer found = -1;
  // The match must end inside the range: "abc" in "abcabc" with Length 5 is found at 0, but the
  // one at 3 ends at 6 and stops the loop. Stepping by one also finds overlapping matches, so a
  // backward search for "aa" in "aaa" gives 1.
  for (int at = static_cast<int>(text.indexOf(key, StartPos, cs)); at >= 0 && at + key.size() <= end;
       at = static_cast<int>(text.indexOf(key, at + 1, cs))) {
    if ((Options & stWholeWord) && !whole(at)) continue;
    found = at;
    // A forward search ends at the first match. A backward one goes on and overwrites found until
    // the last.
    if (!(Options & stBackward)) break;
  }
  return found;
}

void TRichEdit::CMFontChanged() {
  TWinControl::CMFontChanged();
  // The document has a default font of its own, which must be rebuilt in zoomed pixels after the
  // control's font changes.
  ApplyZoom(FZoom);
}

void TRichEdit::CMColorChanged() {
  TWinControl::CMColorChanged();
  // The text area is filled from the viewport's Base colour, so the palette is changed there.
  QPalette palette = Editor()->viewport()->palette();
  palette.setColor(QPalette::Base, ColorToQColor(Color()));
  Editor()->viewport()->setPalette(palette);
}
