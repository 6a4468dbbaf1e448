// The program's confirmation dialog TYesOrNo3F and the routines that show it: a captionless window whose
// title control moves it, the message one comma field a line in yellow over a blue gradient, and one or two
// buttons (NO left, OK right) spread evenly over the bottom panel. Each routine remembers the pointer,
// shows the dialog modally, sounds the answer and puts the pointer back; the dialog lives only inside it.
// Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TJvGradient;
class TJvGradientHeaderPanel;
class TJvPanel;
class TplButton;
class TWinPlace;

class TYesOrNo3F : public TForm {
 public:
  // Client 340 x 281, sizeable without a caption bar; the buttons' layout is disarmed until the dialog
  // has been filled (FormCreate), and the window placement kept under WinPlace1's key is restored.
  explicit TYesOrNo3F(TComponent* AOwner);
  AnsiString ClassName() const override { return "TYesOrNo3F"; }

  TplButton* TaitolTx;
  TJvGradient* JvGradient1;
  TJvPanel* CkPanel;
  TJvGradientHeaderPanel* YesGrdPnL;
  TplButton* NoBtn;
  TplButton* OkBtn;
  TWinPlace* WinPlace1;

  // Fills the dialog for one question: buttonCount 1 shows OkBtn alone, 2 NoBtn and OkBtn; defaultButton
  // 0 is NoBtn, 1 OkBtn. Arms the layout and lays the buttons out for the present width.
  void ArmLayout(Integer buttonCount, Integer defaultButton);
  // The button the pointer and the focus go to when the dialog shows.
  TplButton* DefaultButton() const;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void TaitolTxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void CSeL_BtnClick(TObject* Sender);
  void YesGrdPnLKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

 private:
  // Spacing = width div (button count + 1): one button centred on it, two centred on it and on twice it.
  void LayoutButtons(Integer width);

  bool FLayoutArmed = false;
  Integer FDefaultButton = 1;
  Integer FButtonCount = 2;
};

// The dialog with every choice given: the title (empty hides the title control), the message as comma
// text (each field one centred line), its font size, the two captions, which button is the default,
// whether NO shows, and the bottom label (empty leaves "."). True when OK ended it.
bool ShowYesOrNo3(const AnsiString& title, const AnsiString& commaText, Integer fontSize,
                  const AnsiString& okCaption, const AnsiString& noCaption, bool okIsDefault, bool showNo,
                  const AnsiString& header);
// OK / NO with NO the default, after the alert sound 18.
bool AskOkNoAlert(const AnsiString& title, const AnsiString& commaText, Integer fontSize, const AnsiString& header);
// OK / NO with OK the default.
bool AskOkNoHeader(const AnsiString& title, const AnsiString& commaText, Integer fontSize, const AnsiString& header);
// "続行" / "中止" with "続行" the default.
bool AskContinueStop(const AnsiString& title, const AnsiString& commaText, Integer fontSize);
// One centred button with the given caption, after the notice sound 4.
void NoticeBox(const AnsiString& title, const AnsiString& commaText, Integer fontSize, const AnsiString& buttonCaption,
               const AnsiString& header);
// OK / NO with OK the default, no bottom label.
bool AskOkNo(const AnsiString& title, const AnsiString& commaText, Integer fontSize);
// "設 定 内 容 を" / "登録しますか？" between a blank first and last line, OK / NO.
bool AskSaveSettings(const AnsiString& title);
// "設 定 内 容 を" / "クリア－します。" / "よろしいですか？", "続行" / "中止".
bool AskClearSettings(const AnsiString& title);
