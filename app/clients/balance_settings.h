// TRy_SbaransuSetF, the balance settings "1日に必要なエネルギ－と食事の量の設定": the target servings table
// and the body comment of one client, so that the user confirms the client's energy and serving targets;
// the chosen target row goes to MokStrText, from where the survey sheet takes it. SbaransuSet_Call creates,
// shows and frees it; no screen of the program offers it yet. Main thread only.
#pragma once

#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TApplicationEvents;
class TJvRollOut;
class TPanel;
class TSpeedButton;
class TTKaradaComFm;
class TTekiryouSet2Fm;
class TWinPlace;

// The target row chosen in the window last, as comma text of its trimmed cells.
extern AnsiString SbaransuRowText;

class TRy_SbaransuSetF : public TForm {
 public:
  explicit TRy_SbaransuSetF(TComponent* AOwner);
  ~TRy_SbaransuSetF() override;
  AnsiString ClassName() const override { return "TRy_SbaransuSetF"; }

  TPanel* HedPnL;
  TSpeedButton* HelpBtn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* FmCloseBtn;
  TJvRollOut* ComPnL;
  TTKaradaComFm* KComFm;
  TTekiryouSet2Fm* T_setFm;
  TPanel* PL_BtnPnL;
  TSpeedButton* SeetPrnBtn;
  TSpeedButton* RetBtn1;
  TSpeedButton* PL_NextBtn;
  TApplicationEvents* ApplicationEvents1;
  TWinPlace* WinPlace1;

  // The client into the body values, the body comment and the current client block; the table shows the
  // row of the text's energy (or of the computed need when the text gives none) and the text's row.
  void InpSt0(const TKojinKoz& Client, const AnsiString& TargetText);

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  // Closes the window with Abort when its showing led to no activation: an idle that comes after the
  // showing is let pass once, as the activation may still follow it.
  void ApplicationEvents1Idle(TObject* Sender, bool& Done);
  void T_setFmMs_Grd2KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void PL_NextBtnClick(TObject* Sender);

  bool Activated() const { return FActivated; }

 private:
  bool FActivated = false;
  bool FShown = false;
  Integer FIdlesUnactivated = 0;
};

// Shows the window for the client and the target text, with or without the header and the body comment;
// true, with the chosen row in MokStrText, when it closed with OK.
bool SbaransuSet_Call(const TKojinKoz& Client, const AnsiString& TargetText, bool ShowHeader, bool ShowComment);
