// The text controls: TCustomEdit holds what an edit and a memo share (a limit counted in CP932 bytes, case
// conversion, read-only, the IME mode, the selection in byte positions, undo and OnChange); TEdit is one line
// over a QLineEdit, TMemo many over a QPlainTextEdit with its Lines as a TStrings that reads and writes the
// memo's text itself. Positions and lengths count bytes of the CP932 text, a line break as the two bytes CR LF,
// as the ANSI edit controls of the original platform do. A control built in code starts with an empty text
// (its name is not put into it). Main thread only.
#pragma once

#include <memory>

#include <QString>

#include "platform/rtl/string_list.h"
#include "platform/vcl/controls.h"

class QObject;
class TEditValidator;

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
// Gives the control's widget the input-method hints that stand for Mode: imDisable switches input methods
// off, the alphanumeric modes and imClose ask for Latin input, the kana modes and imOpen leave the input
// method on. What the platform cannot say (which kana, full or half width) is left to the user; the mode
// stays readable as the control's AppliedImeMode.
void ApplyImeMode(TWinControl* Control, TImeMode Mode);

// The scroll bars inside Widget in the system's colours (not the control's window colour, which would hide
// them on a white control).
void KeepSystemScrollBars(QWidget* Widget);

// The byte position in Text (CP932, line breaks as CR LF) of the character position Chars of a Qt text with
// line breaks as LF, and back; a byte position inside a double-byte character or a line break counts as the
// start of it, one past the end as the end.
Integer BytePosOfChar(const QString& Text, int Chars);
int CharPosOfByte(const QString& Text, Integer Bytes);

// A user's change of a text from Before to After, cut so that the text stays within MaxLength bytes (0: no
// limit): After is Before with its characters Prefix..Size-Suffix replaced, and Middle is what may be put
// there (what was put in, cut at a character boundary so that it fits).
struct TTextFit {
  int Prefix = 0;
  int Suffix = 0;
  QString Middle;
};
TTextFit FitTextChange(const QString& Before, const QString& After, Integer MaxLength);
// Single-byte letters of Value in upper (Upper) or lower case; every other character as it is.
QString CasedText(const QString& Value, bool Upper);

class TCustomEdit : public TWinControl {
 public:
  ~TCustomEdit() override;
  AnsiString ClassName() const override { return "TCustomEdit"; }

  // The text as it stands in the widget; setting it (case converted by CharCase, not cut by MaxLength)
  // fires OnChange when it differs, and clears Modified and the undo history.
  AnsiString Text() const override;
  void SetText(const AnsiString& Value) override;
  void Clear() { SetText(""); }

  // The most bytes the user can type or paste (0: no limit). What would pass it is cut at a character
  // boundary; a double-byte character that does not fit whole is left out.
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // Upper or lower case for the single-byte letters typed or set (the present text is converted at once).
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode Value);
  // Entering the control by the keyboard selects the whole text.
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  // Set by the user's edits; cleared when the program sets the text.
  bool Modified() const;
  void SetModified(bool Value);

  // The selection in bytes of Text(); the caret stands at SelStart + SelLength.
  Integer SelStart() const;
  void SetSelStart(Integer Value);
  Integer SelLength() const;
  void SetSelLength(Integer Value);
  AnsiString SelText() const;
  // Replaces the selection (the caret goes after the new text), as the program's own change.
  void SetSelText(const AnsiString& Value);
  void SelectAll();
  void ClearSelection() { SetSelText(""); }

  bool CanUndo() const;
  void Undo();
  void ClearUndo();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();

  TNotifyEvent OnChange;

  void DoEnter() override;

 protected:
  TCustomEdit(TComponent* AOwner, QWidget* AWidget);
  virtual void Change();

  // The widget's side, in Qt characters with LF line breaks.
  virtual QString WidgetText() const = 0;
  virtual void WidgetSetText(const QString& Value) = 0;
  virtual void WidgetSelection(int& Start, int& Length) const = 0;
  virtual void WidgetSetSelection(int Start, int Length) = 0;
  virtual void WidgetInsert(const QString& Value) = 0;
  virtual void ApplyReadOnly() = 0;
  // Edits and memos take the arrow keys (a memo Enter and Tab too, when it wants them).
  bool WantsKey(Word Key, TShiftState Shift) const override;
  // The widget's text changed: Text and OnChange follow.
  void TextChangedByWidget();
  // What CharCase makes of a text.
  QString Cased(const QString& Value) const;
  // The user's change from FBefore to Proposed within MaxLength.
  TTextFit Fit(const QString& Proposed) const { return FitTextChange(FBefore, Proposed, FMaxLength); }

  std::unique_ptr<QObject> FSignals;
  QString FBefore;  // the text before the change under way
  bool FProgramChange = false;

 private:
  friend class TEditValidator;
  Integer FMaxLength = 0;
  bool FReadOnly = false;
  TEditCharCase FCharCase = ecNormal;
  TImeMode FImeMode = imDontCare;
  bool FAutoSelect = true;
};

// ---- TEdit -----------------------------------------------------------------------------------------------
class TEdit : public TCustomEdit {
 public:
  // 121 x 21, TabStop on, AutoSelect on.
  explicit TEdit(TComponent* AOwner);
  ~TEdit() override;
  AnsiString ClassName() const override { return "TEdit"; }

  // '\0' shows the text; any other character stands for every character typed.
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

 protected:
  QString WidgetText() const override;
  void WidgetSetText(const QString& Value) override;
  void WidgetSelection(int& Start, int& Length) const override;
  void WidgetSetSelection(int Start, int Length) override;
  void WidgetInsert(const QString& Value) override;
  void ApplyReadOnly() override;

 private:
  std::unique_ptr<TEditValidator> FValidator;
  char FPasswordChar = '\0';
  TAlignment FAlignment = taLeftJustify;
};

// ---- TMemo -----------------------------------------------------------------------------------------------
class TMemo;

// The lines of a memo: reading and writing them reads and writes the memo's text. Count leaves out an empty
// last line (a text ending in a line break has as many lines as breaks). Adding to a memo whose text does
// not end in a break puts the break before the new line; Insert and Add otherwise put the line and a break.
class TMemoStrings : public TStrings {
 public:
  explicit TMemoStrings(TMemo* Memo) : FMemo(Memo) {}
  Integer Count() const override;
  AnsiString Strings(Integer Index) const override;
  void Put(Integer Index, const AnsiString& S) override;
  void Insert(Integer Index, const AnsiString& S) override;
  void Delete(Integer Index) override;
  void Clear() override;
  AnsiString Text() const override;
  void SetText(const AnsiString& Value) override;

 private:
  TMemo* FMemo;
};

class TMemo : public TCustomEdit {
 public:
  // 185 x 89, TabStop on, WordWrap on, no scroll bars, Enter makes a new line, Tab moves the focus.
  explicit TMemo(TComponent* AOwner);
  ~TMemo() override;
  AnsiString ClassName() const override { return "TMemo"; }

  TStrings* Lines() const { return FLines.get(); }
  // Replaces the lines with Value's.
  void SetLines(const TStrings* Value) { FLines->Assign(Value); }
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  // Long lines break at the memo's width; there is no horizontal scroll bar then.
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // The caret as (byte column in its line, line), both from 0.
  TPoint CaretPos() const;
  void SetCaretPos(const TPoint& Value);
  // Blank pixels between the memo's left (right) edge and its text; negative values count as 0.
  Integer LeftMargin() const { return FLeftMargin; }
  Integer RightMargin() const { return FRightMargin; }
  void SetMargins(Integer Left, Integer Right);

 protected:
  QString WidgetText() const override;
  void WidgetSetText(const QString& Value) override;
  void WidgetSelection(int& Start, int& Length) const override;
  void WidgetSetSelection(int Start, int Length) override;
  void WidgetInsert(const QString& Value) override;
  void ApplyReadOnly() override;
  bool WantsKey(Word Key, TShiftState Shift) const override;
  void ApplyWidgetPalette() override;

 private:
  friend class TMemoStrings;
  void ContentsChanged(int Position, int Removed, int Added);
  void ApplyScrollBars();

  std::unique_ptr<TMemoStrings> FLines;
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
  bool FWantReturns = true;
  bool FWantTabs = false;
  TAlignment FAlignment = taLeftJustify;
  bool FFitting = false;
  Integer FLeftMargin = 0;
  Integer FRightMargin = 0;
};
