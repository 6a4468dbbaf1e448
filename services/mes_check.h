// The program's borderless message check TPMesCheckF and ShowMesCheck, which shows it: a rounded panel
// whose lines are the message, the title above them and OK / NO buttons below; the form grows by one text
// line for each line of the message. The dialog lives only inside the routine. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TBitBtn;
class TImage;
class TStaticText;
class TTransPanel;

class TPMesCheckF : public TForm {
 public:
  // Borderless, centred on the screen, client 405 x 177; the message panel's font is 14 points.
  explicit TPMesCheckF(TComponent* AOwner);
  AnsiString ClassName() const override { return "TPMesCheckF"; }

  TTransPanel* CkPanel;
  TStaticText* TaitolTx;
  TTransPanel* TransPanel1;
  TImage* Image1;
  TBitBtn* OkBtn;
  TBitBtn* NOBtn;

  // 0 NOBtn, 1 OkBtn.
  void SetDefaultButton(Integer value) { FDefaultButton = value; }
  TBitBtn* DefaultButton() const { return FDefaultButton == 0 ? NOBtn : OkBtn; }

  void FormActivate(TObject* Sender);
  // Focuses the default button and brings the pointer onto it.
  void FormInit();

 private:
  Integer FDefaultButton = 1;
};

// The height of the message check for a message of lineCount lines in a font of fontSize points on a
// screen of pixelsPerInch: per line the font's pixel height and 4, and 100 for the title and buttons.
Integer MesCheckHeight(Integer lineCount, Integer fontSize, Integer pixelsPerInch);

// The message (comma text, one line a field) under the title (empty hides it), with the two captions;
// without showNo OK stands alone, 60 px further right, and is the default. Returns the modal result.
TModalResult ShowMesCheck(const AnsiString& title, const AnsiString& commaText, const AnsiString& okCaption,
                          const AnsiString& noCaption, bool okIsDefault, bool showNo);
// The message with one OK button; true when OK ended it.
bool NoticeOk(const AnsiString& title, const AnsiString& commaText);
