/*
 * Shows one client's energy and serving targets in a modal window and hands the confirmed row back
 * as text. SbaransuSet_Call drives it in a fixed order: DoCreate prepares the two frames, InpSt0
 * fills them, ShowModal waits for the user. OK puts the grid row into SbaransuRowText, and only
 * then does the caller copy it to MokStrText. Meanwhile an idle handler ends a showing that never
 * became active, so that the caller is not left waiting.
 */
#include "app/clients/balance_settings.h"

#include <cmath>
#include <memory>

#include "app/body_metrics.h"
#include "app/clients/goal_help.h"
#include "app/clients/survey_sheet.h"
#include "app/clients/target_servings_frame.h"
#include "app/clients/target_weight_body_comment.h"
#include "services/form_print.h"
#include "base/grid_helpers.h"
#include "base/help_by_name.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/text_utils.h"
#include "controls/smart_grid.h"
#include "controls/win_place.h"
#include "platform/jvcl/roll_out.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/panel.h"

// Written only by PL_NextBtnClick, so after a cancelled window it still holds the row of an
// earlier OK.
AnsiString SbaransuRowText;

TRy_SbaransuSetF::TRy_SbaransuSetF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_SbaransuSetF");
  SetCaption("1日に必要なエネルギ－と食事の量の設定");
  // The targets frame and, beside it, the body panel wide enough for its comments' lines.
  SetClientWidth(1240);
  SetClientHeight(600);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  // The bars' buttons keep to their right ends.
  HedPnL = new TPanel(this);
  HedPnL->SetName("HedPnL");
  HedPnL->SetParent(this);
  HedPnL->SetAlign(alTop);
  HedPnL->SetHeight(34);
  HedPnL->SetCaption("1日に必要なエネルギ－と食事の量の設定");
  // The lefts in both bars are worked out from the client width, which must therefore be set
  // first: at 1240 this button stands at 1060.
  ScCopyBtn = NewSpeedButton(this, HedPnL, "ScCopyBtn", "印", ClientWidth() - 180, 4, 24);
  ScCopyBtn->OnClick = [this](TObject*) { PrintFormImage(this, poLandscape); };
  HelpBtn = NewSpeedButton(this, HedPnL, "HelpBtn", "？", ClientWidth() - 150, 4, 24);
  HelpBtn->SetHint("Ｈｅｌｐ");
  HelpBtn->SetShowHint(true);
  HelpBtn->OnClick = [](TObject*) { ShowHelpByName(0, "44"); };
  FmCloseBtn = NewSpeedButton(this, HedPnL, "FmCloseBtn", "戻る", ClientWidth() - 110, 4, 100);
  FmCloseBtn->OnClick = [this](TObject*) { Close(); };

  PL_BtnPnL = new TPanel(this);
  PL_BtnPnL->SetName("PL_BtnPnL");
  PL_BtnPnL->SetParent(this);
  PL_BtnPnL->SetAlign(alBottom);
  PL_BtnPnL->SetHeight(44);
  PL_BtnPnL->SetCaption("");
  SeetPrnBtn = NewSpeedButton(this, PL_BtnPnL, "SeetPrnBtn", "食事調査ｼ-ﾄ", 8, 8, 140, 28);
  SeetPrnBtn->SetHint("調査用のｼ-ﾄ\r\n印刷します");
  SeetPrnBtn->SetShowHint(true);
  SeetPrnBtn->OnClick = [](TObject*) { List0_Call(); };
  RetBtn1 = NewSpeedButton(this, PL_BtnPnL, "RetBtn1", "戻る", ClientWidth() - 260, 8, 120, 28);
  // Answers mrNo, which the caller treats like any result other than mrOk: the targets stay as
  // they were.
  RetBtn1->OnClick = [this](TObject*) { SetModalResult(mrNo); };
  PL_NextBtn = NewSpeedButton(this, PL_BtnPnL, "PL_NextBtn", "ＯＫ", ClientWidth() - 130, 8, 120, 28);
  PL_NextBtn->OnClick = [this](TObject* s) { PL_NextBtnClick(s); };

  ComPnL = new TJvRollOut(this);
  ComPnL->SetName("ComPnL");
  ComPnL->SetParent(this);
  ComPnL->SetAlign(alRight);
  ComPnL->SetWidth(450);
  ComPnL->SetCaption("体情報");
  KComFm = new TTKaradaComFm(this);
  KComFm->SetName("KComFm");
  KComFm->SetParent(ComPnL);
  KComFm->SetAlign(alClient);
  T_setFm = new TTekiryouSet2Fm(this);
  T_setFm->SetName("T_setFm");
  T_setFm->SetParent(this);
  T_setFm->SetAlign(alClient);
  // The form takes over the grid's key event, so its handler has to pass each key on to the frame
  // itself.
  T_setFm->Ms_Grd2->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { T_setFmMs_Grd2KeyDown(s, k, sh); };

  ApplicationEvents1 = new TApplicationEvents(this);
  ApplicationEvents1->SetName("ApplicationEvents1");
  ApplicationEvents1->OnIdle = [this](TObject* s, bool& done) { ApplicationEvents1Idle(s, done); };
  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  EndLoading();
}

TRy_SbaransuSetF::~TRy_SbaransuSetF() { DoDestroy(); }

void TRy_SbaransuSetF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  T_setFm->FrameInit();
  KComFm->KaradaCom_Init();
}

void TRy_SbaransuSetF::FormShow(TObject*) {
  FShown = true;
  // Counting starts afresh with the showing, so idles from before it do not count.
  FIdlesUnactivated = 0;
}

void TRy_SbaransuSetF::FormActivate(TObject*) {
  SetWidth(Width() + 1);
  // Never reset: after the first activation the idle check stays out of action for the rest of the
  // window's life.
  FActivated = true;
  PlaySoundName("SubStart");
  T_setFm->Ms_Grd1_InpStart();
}

void TRy_SbaransuSetF::FormDestroy(TObject*) { WinPlace1->SavePlacement(); }

// The first idle after the showing raises the count to 1 and passes; the second makes it 2 and
// ends the window with mrAbort. A modal result already set is left alone, so a user's choice is
// not overwritten.
void TRy_SbaransuSetF::ApplicationEvents1Idle(TObject*, bool&) {
  if (!FShown || FActivated || ModalResult() != mrNone) return;
  if (++FIdlesUnactivated > 1) SetModalResult(mrAbort);
}

// The body values are calculated first, because KEnergy is read further down. They and
// CurKokyaku.Kojin are replaced before the user decides, so they hold this client even if the
// window is cancelled.
void TRy_SbaransuSetF::InpSt0(const TKojinKoz& Client, const AnsiString& TargetText) {
  CalcKaradaFromKojin(Client);
  KComFm->KaradaCom_set(Client.Name, Client.ActivityText);
  CurKokyaku.Kojin = Client;
  // Takes the part before the first comma: "2200,6,5" gives 2200. Without a comma, find returns
  // npos and the whole text is converted. A result of zero or less makes the rounded KEnergy[1]
  // stand in.
  const Integer given = StrToIntLoose(TargetText.substr(0, TargetText.find(',')));
  if (Client.SexState == 0 || Client.SexState == 1) {
    const Integer energy = given > 0 ? given : static_cast<Integer>(std::lround(KEnergy[1]));
    T_setFm->Tek_DispMain(CurKokyaku.Kojin, 4, energy);
  } else {
    // Pregnancy and lactation: the need at the standard weight with the stage's addition.
    T_setFm->Tek_DispMain(CurKokyaku.Kojin, 3, static_cast<Integer>(std::lround(KEnergy[2])) + KStateAdd);
  }
  T_setFm->Tek_DispMokStr(TargetText);
  // Without targets the survey sheet button stays hidden until the key handler below shows it.
  SeetPrnBtn->SetVisible(!TargetText.empty());
}

void TRy_SbaransuSetF::T_setFmMs_Grd2KeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  // The frame handles the key first, since the flag tested next is its state after that key. While
  // it is not 0, the window stays as it is; at 0 the pointer is led to the OK button.
  T_setFm->Ms_Grd2KeyDown(Sender, Key, Shift);
  if (T_setFm->Grd2InpFlg != 0) return;
  SetKeyPreview(false);
  SeetPrnBtn->SetVisible(true);
  MoveMouseToControl(PL_NextBtn, 3, 1);
}

void TRy_SbaransuSetF::PL_NextBtnClick(TObject*) {
  // The row is stored before the modal result is set, as the caller reads it once ShowModal has
  // returned mrOk.
  SbaransuRowText = GridRowToCsv(T_setFm->Ms_Grd2, 2);
  SetModalResult(mrOk);
}

bool SbaransuSet_Call(const TKojinKoz& Client, const AnsiString& TargetText, bool ShowHeader, bool ShowComment) {
  // Declared before the form and so destroyed after it: the pointer keeper outlasts the window,
  // including its closing and freeing.
  const TMousePosKeeper pointer;
  std::unique_ptr<TRy_SbaransuSetF> form(new TRy_SbaransuSetF(Application));
  // Called explicitly because FormCreate initialises both frames, which InpSt0 then fills.
  form->DoCreate();
  form->InpSt0(Client, TargetText);
  form->HedPnL->SetVisible(ShowHeader);
  form->ComPnL->SetVisible(ShowComment);
  const TModalResult result = form->ShowModal();
  if (result == mrOk) MokStrText = SbaransuRowText;
  PlaySubStartSound(result == mrOk);
  return result == mrOk;
}
