// TRy_MWaitF, the window "目標体重": the user fixes a client's target weight by choosing the current,
// standard, suggested or previous target weight or by typing one; each weight shows the daily energy it needs,
// the rice equivalent of the change and a warning against losing weight too fast. It reads the current
// client's body values (app/body_metrics.h), computed before it opens. Main thread only.
#pragma once

#include <array>

#include "services/shared_records.h"
#include "platform/vcl/forms.h"

class TEdit;
class TImage;
class TJvRichEdit;
class TJvRollOut;
class TLabel;
class TPageControl;
class TSpeedButton;
class TStatusBar;
class TTabSheet;
class TWinPlace;
class TMemo;
class TPanel;
class TUpDown;
class TplButton;

// Set by the personal-data frame while the goal wizard handles a new client: the window then starts on the
// current weight.
extern bool MWaitNewClient;

class TRy_MWaitF : public TForm {
 public:
  explicit TRy_MWaitF(TComponent* AOwner);
  ~TRy_MWaitF() override;
  AnsiString ClassName() const override { return "TRy_MWaitF"; }

  TplButton* MWaitTaitBar;
  TPanel* JvPanel1;
  TplButton* NOBtn;
  TplButton* OKBtn;
  TPanel* NawR_PaneL;
  TEdit* E_Tosi;
  TEdit* E_LSex;
  TEdit* E_LKyoud;
  TEdit* E_Sinchou;
  TEdit* E_GTaijyu;
  TEdit* E_BMI;
  TEdit* E_Fukui;
  std::array<TplButton*, 5> PMCm{};  // 1-4
  TUpDown* UpDown2;
  TLabel* NinpPlsTxt;
  TEdit* M_Taijyu;
  TplButton* TaijyuCM;
  TplButton* Mesi_ryouPL;
  TMemo* RichEdit0;
  TplButton* plButton1;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* HelpBtn;
  TImage* ImgBaby;
  // The reference pages: 体重 with its three roll-outs, BMI判定, 肥満 and 妊娠・授乳.
  TPageControl* PageControl1;
  std::array<TTabSheet*, 4> TabSheet{};
  std::array<TJvRollOut*, 4> JvRollOut{};  // 1-3
  std::array<TJvRichEdit*, 7> jvRed{};     // 1-6
  TStatusBar* StatusBar1;
  TWinPlace* WinPlace1;

  // The working client record, the working, displayed and previous target weights and the note flag.
  TKojinKoz MokKojin;
  Single WorkTarget = 0;
  Single DispTarget = 0;
  Single PrevTarget = 0;
  bool NoteFlag = false;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  // The texts of the page shown, from the guidance definitions; the weight page by the BMI class.
  void PageControl1Change(TObject* Sender);
  void PlBtn_MouseEnter(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  void PlBtn_MouseLeave(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  void JvPanel1MouseEnter(TObject* Sender);
  void JvPanel1MouseLeave(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
  void DataSet();
  void FormDispSet();
  void Wait_MokuhyouDisp1();
  void MokuhyouWait_Set();
  void Wait_MokuhyouDisp2();
  void PMCm0Click(TObject* Sender);
  void UpDown2Click(TObject* Sender, Integer Button);
  void M_TaijyuKeyPress(TObject* Sender, char& Key);
  void GotoOkBtn(Single Value);
  void OKBtnClick(TObject* Sender);
};

// Opens the window for the record; on OK the number in M_Taijyu becomes the record's target weight. True
// when OK was pressed.
bool MWait_Call(TKojinKoz& Kojin, bool NoteFlag);
