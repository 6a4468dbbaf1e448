// TRichEdit: a multi-line text with fonts and colours per character. Lines reads and writes it line by line,
// and its streams and files carry the text as RTF (platform/vcl/rtf.h) unless PlainText is set; SelAttributes
// gives the font and colour of the selection,
// DefAttributes those of the whole text; Zoom scales what is shown without changing the sizes the text
// holds; FindText searches it. Positions count characters, a line break one. Main thread only.
#pragma once

#include <memory>

#include "platform/rtl/string_list.h"
#include "platform/vcl/controls.h"

class QTextCharFormat;
class QTextEdit;
class TRichEdit;
class TRichEditStrings;


// The search options: a set, `stMatchCase | stWholeWord`. stBackward finds the last match in the range.
enum TSearchType : unsigned { stWholeWord = 1, stMatchCase = 2, stBackward = 4 };
using TSearchTypes = unsigned;

enum TAttributeType { atSelected, atDefaultText };

// The font and colour of the selection (or, for DefAttributes, of all the text). Reading gives the
// attributes of the selection's first character (the character before the caret when nothing is
// selected); writing changes the whole selection, or the text typed next at the caret.
class TTextAttributes : public TPersistent {
 public:
  TTextAttributes(TRichEdit* Owner, TAttributeType Type) : FOwner(Owner), FType(Type) {}
  AnsiString ClassName() const override { return "TTextAttributes"; }
  // From a TFont or another TTextAttributes: name, size, style and colour.
  void Assign(const TPersistent* Source) override;

  AnsiString Name() const;
  void SetName(const AnsiString& Value);
  // Points, as the text holds them (Zoom does not change them).
  Integer Size() const;
  void SetSize(Integer Value);
  TFontStyles Style() const;
  void SetStyle(TFontStyles Value);
  TColor Color() const;
  void SetColor(TColor Value);

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  QTextCharFormat Current() const;
  void Apply(const QTextCharFormat& Format);

  TRichEdit* FOwner;
  TAttributeType FType;
};

class TRichEdit : public TWinControl {
 public:
  // 185 x 89, white, word wrap on, both scroll bars off, zoom 100.
  explicit TRichEdit(TComponent* AOwner);
  ~TRichEdit() override;
  AnsiString ClassName() const override { return "TRichEdit"; }

  // One string per paragraph; empty text has no lines. LoadFromStream and LoadFromFile take data that starts
  // with "{\rtf" as RTF, with its fonts, sizes, styles and colours, and any other data as plain CP932 text;
  // SaveToStream and SaveToFile write RTF. With PlainText both read and write plain CP932 text with CR LF
  // line ends.
  TStrings* Lines() const;
  void SetLines(const TStrings* Value);
  // The whole text, lines joined by CR LF (no break after the last).
  AnsiString Text() const override;
  void SetText(const AnsiString& Value) override;

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value) { FHideSelection = Value; }
  bool PlainText() const { return FPlainText; }
  void SetPlainText(bool Value) { FPlainText = Value; }
  bool Modified() const;
  void SetModified(bool Value);
  // Percent of the sizes the text holds, 10..500; outside that range it is brought inside.
  Integer Zoom() const { return FZoom; }
  void SetZoom(Integer Value);

  // 0-based character positions; a start past the end goes to the end.
  Integer SelStart() const;
  void SetSelStart(Integer Value);
  Integer SelLength() const;
  void SetSelLength(Integer Value);
  AnsiString SelText() const;
  // Replaces the selection (the text typed at the caret when there is none).
  void SetSelText(const AnsiString& Value);
  void SelectAll();
  // Replaces the selection with the whole text of Source, each run keeping its font and colour (shown at
  // this control's zoom); the caret ends after what was put in.
  void InsertRichText(const TRichEdit* Source);
  void ClearSelection();
  void Clear();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  bool CanUndo() const;

  TTextAttributes* SelAttributes() const { return FSelAttributes.get(); }
  TTextAttributes* DefAttributes() const { return FDefAttributes.get(); }

  // The position of SearchStr in the characters StartPos .. StartPos + Length - 1 (the first match, the
  // last with stBackward), -1 when it is not there. Case is ignored unless stMatchCase; stWholeWord wants a
  // non-word character (or an end of the text) on both sides.
  Integer FindText(const AnsiString& SearchStr, Integer StartPos, Integer Length, TSearchTypes Options) const;

  TNotifyEvent OnChange;
  TNotifyEvent OnSelectionChange;

  void CMFontChanged() override;
  void CMColorChanged() override;

  // The platform's own access.
  QTextEdit* Editor() const;

 protected:
  // The arrows, Enter and the editing keys belong to the text; Tab and Escape to the form.
  bool WantsKey(Word Key, TShiftState Shift) const override;

 private:
  friend class TTextAttributes;
  friend class TRichEditStrings;
  void ApplyZoom(Integer OldZoom);
  // The text as RTF, and RTF (or plain text) as the text; the caret goes to the start.
  AnsiString RichText() const;
  void SetRichText(const AnsiString& Data);
  // Pixels a size in points takes at the present zoom.
  int ShownPixels(double Points) const;

  std::unique_ptr<TRichEditStrings> FLines;
  std::unique_ptr<TTextAttributes> FSelAttributes;
  std::unique_ptr<TTextAttributes> FDefAttributes;
  bool FReadOnly = false;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  bool FHideSelection = true;
  bool FPlainText = false;
  Integer FZoom = 100;
};
