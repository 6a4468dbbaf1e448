// TRy_Menue1F, the main menu "「食事バランス」を整えるプログラム": the program's main form, whose buttons open
// the guide, the goal setting, the daily record, the record table, the masters, the system settings, help and
// the mail receiving, and which keeps the program-wide settings of its section. The program makes it once,
// right after the data module; closing it ends the program. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TButton;
class TGradBox;
class TImage;
class TJvBalloonHint;
class TLabel;
class TShineSpeedButton;
class TSpeedButton;
class TWinPlace;
class TplButton;

// ---- Program-wide values ----

extern AnsiString ProgDesc;      // "「食事バランス」を整えるプログラム"
extern AnsiString HelpFileName;  // "TavHlp.chm"
extern AnsiString VersionText;   // "ver 1.10"
// Set by the main block: the screen is lower than kMenuSmallScreenHeight pixels, and the menu hides the task
// bar on each activation.
extern bool SmallScreen;
constexpr Integer kMenuSmallScreenHeight = 900;
// The name of the chosen ninth target, NutrientNames[Sys_SelEiyou], set on each activation of the menu.
extern AnsiString ChosenNutrientName;

// The menu's section of the settings file and its keys.
extern const char* const kMenuSection;  // "Ry_Menue1F"

// A stored index of the ninth target: 0 to 6 as stored, anything else the default 5 ("ｶﾘｳﾑ").
Integer SelEiyouInRange(Integer Stored);

// The mail program and the command line of the receive button: ProgramFolder + "\Lettrio.exe" and
// "dpath", "1,2,3,4" (the mode and fixed filler values), handed over as two arguments.
AnsiString LettrioProgram();
std::vector<AnsiString> LettrioReceiveArgs();

// SmallScreen from the height of the screen the program runs on.
void NoteScreenSize();

// The screens of the record table and of the system settings as the menu opens them: by default the
// monthly record (CkMonth_Call) and the settings screen (SysMas_Call); tests put stand-ins in their place.
struct TMenuOpeners {
  std::function<void(const AnsiString& Code, Integer Mode, TDateTime Date)> CkMonth;
  std::function<void()> SysMas;
};
TMenuOpeners& MenuOpeners();

class TRy_Menue1F : public TForm {
 public:
  explicit TRy_Menue1F(TComponent* AOwner);
  ~TRy_Menue1F() override;
  AnsiString ClassName() const override { return "TRy_Menue1F"; }

  TGradBox* MainMGBox;
  TplButton* plButton1;
  TLabel* NameLbl;
  TShineSpeedButton* Sb0;
  TShineSpeedButton* Sb1;
  TShineSpeedButton* Sb2;
  TShineSpeedButton* Sb3;
  TShineSpeedButton* SbEnd;
  TShineSpeedButton* MCall_Btn;
  TShineSpeedButton* UCall_Btn;
  TShineSpeedButton* RecvBtn;
  TShineSpeedButton* Ap_IniMsjBtn;
  TSpeedButton* HelpBtn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* SoundBtn;
  TSpeedButton* DBaseDirChagBtn;
  TSpeedButton* MyMail;
  TSpeedButton* MyHP;
  TImage* Image2;
  TImage* Image3;
  TButton* Button1;
  TWinPlace* WinPlace1;
  TJvBalloonHint* JvBalloonHint1;

  // The greeting has been shown once ("ApFirstIniF").
  bool ApFirstIniF = false;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCanResize(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize);
  void MenuBtn_Click(TObject* Sender);
  void SbEndClick(TObject* Sender);
  void MCall_BtnClick(TObject* Sender);
  void UCall_BtnClick(TObject* Sender);
  void RecvBtnClick(TObject* Sender);
  void Ap_IniMsjBtnClick(TObject* Sender);
  void HelpBtnClick(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
  void SoundBtnClick(TObject* Sender);
  void DBaseDirChagBtnClick(TObject* Sender);
  void MyMailClick(TObject* Sender);
  void MyHPClick(TObject* Sender);
  void Image2Click(TObject* Sender);
  void Image3Click(TObject* Sender);
  void Button1Click(TObject* Sender);
  void AppHint1Hint(TObject* Sender);

 private:
  TShineSpeedButton* NewShineButton(const char* Name, const char* Caption, const char* Hint, Integer Left,
                                    Integer Top, Integer Width, Integer Height);
  TSpeedButton* NewSpeedButton(const char* Name, const char* Caption, const char* Hint, Integer Left,
                               Integer Top);
};

extern TRy_Menue1F* Ry_Menue1F;
