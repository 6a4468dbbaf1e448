// The mail program's question dialogs: the mail edition of the confirmation dialog (TYesOrNo3InMailF, shown
// as "TYesOrNo3F"), its larger-cornered twin TYesOrNo4F and the small self-sizing TYesNoF, with the routines
// that ask through them. Every question gets a fresh dialog that lives only inside its routine; each routine
// keeps the pointer where it was, sounds the answer and frees the dialog on every way out. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TButton;
class TLabel;
class TPanel;
class TWinPlace;

// ---- Plain rules -----------------------------------------------------------------------------------------
// The horizontal centres of the buttons in a dialog of that width: one button at a half, two at a third and
// two thirds (the second button first, OK second).
void QuestionButtonCentres(Integer Width, Integer ButtonCount, Integer& First, Integer& Second);

// The size TYesNoF takes for its message: width = max(round(1.7 x widest line), 200) + 50, height = round(lines
// x font pixel height / 3) + 90.
struct TYesNoBoxSize {
  Integer Width = 0;
  Integer Height = 0;
};
TYesNoBoxSize YesNoBoxSize(Integer WidestLineWidth, Integer LineCount, Integer FontPixelHeight);

// ---- TYesOrNo3F (mail edition) and TYesOrNo4F ------------------------------------------------------------
class TYesOrNo3InMailF : public TForm {
 public:
  explicit TYesOrNo3InMailF(TComponent* AOwner);
  AnsiString ClassName() const override { return "TYesOrNo3F"; }

  TPanel* TitlePanel;   // the title bar; a drag moves the window, a double click switches its border
  TLabel* MessageLabel;
  TPanel* ButtonPanel;  // Enter on it answers OK (TYesOrNo3F only)
  TButton* SecondBtn;   // mrAbort
  TButton* OkBtn;       // mrOk
  TWinPlace* WinPlace1;

  // Fills the dialog for one question; an empty title hides the title bar.
  void Fill(const AnsiString& Title, const AnsiString& Message, Integer FontSize, bool ShowSecond, bool DefaultOk,
            const AnsiString& SecondCaption, const AnsiString& OkCaption);
  TButton* DefaultButton() const;
  // The corner ellipse of the window's rounded region.
  Integer CornerWidth() const { return FCornerWidth; }
  Integer CornerHeight() const { return FCornerHeight; }

  void FormActivate(TObject* Sender);
  void FormResize(TObject* Sender);
  void TitlePanelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void TitlePanelDblClick(TObject* Sender);
  void ButtonPanelKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

 protected:
  TYesOrNo3InMailF(TComponent* AOwner, const char* Name, Integer CornerWidth, Integer CornerHeight,
                   bool EnterAnswersOk);

 private:
  void ApplyRegion();
  Integer FCornerWidth;
  Integer FCornerHeight;
  bool FEnterAnswersOk;
  bool FDefaultOk = true;
};

class TYesOrNo4F : public TYesOrNo3InMailF {
 public:
  explicit TYesOrNo4F(TComponent* AOwner);
  AnsiString ClassName() const override { return "TYesOrNo4F"; }
};

// ---- TYesNoF ---------------------------------------------------------------------------------------------
class TYesNoF : public TForm {
 public:
  explicit TYesNoF(TComponent* AOwner);
  AnsiString ClassName() const override { return "TYesNoF"; }

  TLabel* TitleLabel;
  TLabel* MessageLabel;
  TButton* OkBtn;  // "OK", mrOk
  TButton* NoBtn;  // "NO", mrNo
  AnsiString MessageText;  // the message as comma text, one line per field
  bool DefaultOk = true;

  // Sizes the dialog to its message, rounds its corners and brings the pointer beside the default button.
  void FormActivate(TObject* Sender);
  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
};

// ---- The questions ---------------------------------------------------------------------------------------
// True when OK was pressed.
bool AskInYesOrNo3(const AnsiString& Title, const AnsiString& Message, Integer FontSize, bool ShowSecond,
                   bool DefaultOk, const AnsiString& SecondCaption, const AnsiString& OkCaption);
// The same over TYesOrNo4F.
bool AskChoice4(const AnsiString& Title, const AnsiString& Message, Integer FontSize, bool ShowSecond,
                bool DefaultOk, const AnsiString& SecondCaption, const AnsiString& OkCaption);
// "中止" / "続行", "続行" the default; true for "続行".
bool ShowContinueInMail(const AnsiString& Title, const AnsiString& Message, Integer FontSize);
// ",設 定 内 容 を,  登録しますか？," at size 11, "NO" / "OK", "OK" the default.
bool AskSaveSettingsInMail(const AnsiString& Title);
// "今、設定する" / "お試しを使う" over TYesOrNo4F, "お試しを使う" the default; true for "お試しを使う".
bool ShowSetupOrTrial(const AnsiString& Title, const AnsiString& Message, Integer FontSize);
// TYesNoF with "OK" and "NO"; true on "OK".
bool AskYesNoBox(const AnsiString& Message, const AnsiString& Title, bool DefaultOk, Integer FontSize);
