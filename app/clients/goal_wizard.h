// TRy_MokuhyouF, the goal wizard "適量の設定": asks whether a new or a registered client is meant, collects
// or loads that client's personal and body data in the personal-data frame, comments on the body, lets the
// user choose the target row in the target table, and saves client, body record and targets in one step;
// from there it can go on to the client's daily record. The program makes the window once and keeps it, so
// its frames keep their contents between openings. The wizard's state is shared with the target tools as the
// globals below. Main thread only.
#pragma once

#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TApplicationEvents;
class TJvRollOut;
class TKnjFM;
class TPanel;
class TSpeedButton;
class TStatusBar;
class TTKaradaComFm;
class TTekiryouSet2Fm;
class TWinPlace;

// ---- The wizard's shared state ----

// The action under way: 0 none, 1 new client, 2 registered client, 3 search, 4 end, 5 detail, 9 continue.
extern Integer MokMode;
// Input that was not saved yet; set by every edit of the client's data or target row.
extern bool MokDirty;
// The registered client's body record has been read into the frame.
extern bool MokKaradaLoaded;
// The client's previous target text, as the target record holds it.
extern AnsiString MokOldText;
// The date of the client's saved targets (0 when there are none).
extern TDateTime MokHsday;
// The working client record of the target tools.
extern TKojinKoz MokKojin;
// The client whose targets were saved last in this run.
extern AnsiString MokSavedCode;
// The working target weight noted when input starts; the target-weight window's answer puts it back.
extern Single MokNotedTarget;

// ---- Rules ----

// The question before an action that would drop input: only actions 1-3 with unsaved input ask, and a "no"
// turns the action into 9 (continue).
bool GoalActionAsks(Integer Action, bool Dirty);

class TRy_MokuhyouF : public TForm {
 public:
  explicit TRy_MokuhyouF(TComponent* AOwner);
  ~TRy_MokuhyouF() override;
  AnsiString ClassName() const override { return "TRy_MokuhyouF"; }

  // An opening: the next activation asks for the client (unless it continues where it was).
  TModalResult ShowModal() override;

  TPanel* plButton2;
  TSpeedButton* Btn_MCom_New;
  TSpeedButton* Btn_MCom_Kensaku;
  TSpeedButton* Btn_MCom_ShousaiInp;
  TSpeedButton* FmCloseBtn;
  TSpeedButton* HelpBtn;
  TSpeedButton* ScCopyBtn;
  TKnjFM* kjf;
  TJvRollOut* KComFmPnL;
  TTKaradaComFm* KComFm;
  TTekiryouSet2Fm* T_setFm;
  TPanel* PL_BtnPnL;
  TSpeedButton* PL_RetBtn;
  TSpeedButton* PL_SaveBtn;
  TSpeedButton* PL_NextBtn;
  TStatusBar* StatusBar1;
  TApplicationEvents* ApplicationEvents1;
  TWinPlace* WinPlace1;

  // Cleared to close the window.
  Integer RunFlg = 0;
  // The last save of "登録" or "食事調査へ" wrote the client.
  bool LastSaveDone() const { return FLastSaveDone; }

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormKeyPress(TObject* Sender, char& Key);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void ApplicationEvents1Idle(TObject* Sender, bool& Done);
  void FcallBtn_Click(TObject* Sender);
  void FmCloseBtnClick(TObject* Sender);
  void HelpBtnClick(TObject* Sender);
  void ScCopyBtnClick(TObject* Sender);
  void plBtn_Click(TObject* Sender);
  void kjfE_MTaijyuExit(TObject* Sender);
  void T_setFmMs_Grd2KeyDown(TObject* Sender, Word& Key, TShiftState Shift);

  void MRiyoushaSelect_Call();
  void Fcall_Call(Integer Action);
  void Fcall_NewKnj();
  void Fcall_OldKnj();
  // False when the selection chose no client.
  bool Fcall_Kensaku();
  void Fcall_End();
  void HajimeteDisp();
  void MokuhyouInit();
  AnsiString MokuhyouOldRead();
  void Kjf_InpStart();
  void Kjf_InpEnd();
  void FmDispKnj();
  void KjfOkBtnClick();
  void TekiryouDispCall();
  void KaradaComentMake();
  void NextBtn_MouseSet(Integer Target);
  void Mokuhyou_NextCall(Integer Tag);
  bool Mokuhyou_Save();
  void MokuhyouDataSave();

 private:
  void WatchEdits();
  void MarkDirty();
  void CloseWhenDone();

  // The target row as the wizard last showed or saved it.
  AnsiString FShownRow;
  bool FOpened = false;
  bool FFilling = false;
  bool FShift = false;
  bool FLastSaveDone = false;
};

// The wizard the program made at start-up (made on first use when there is none).
extern TRy_MokuhyouF* Ry_MokuhyouF;
// Shows the wizard modally and returns its modal result.
TModalResult Mokuhyou_Call();
