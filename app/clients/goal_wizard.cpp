/*
 * Runs the goal wizard: a client is chosen or begun, the personal data frame is filled, the target
 * table is worked out from it, and both are saved together. Fcall_Call carries out the numbered
 * actions that choose a client, and Mokuhyou_NextCall those of the bottom buttons. The steps share
 * the Mok globals and the current client's arrays, so a client must be read or cleared before its
 * targets are shown. RunFlg at 0 means the wizard is over; CloseWhenDone and the idle handler turn
 * that into the end of the modal loop.
 */
#include "app/clients/goal_wizard.h"

#include <algorithm>
#include <memory>

#include "app/body_metrics.h"
#include "app/clients/client_select.h"
#include "app/clients/daily_record_opener.h"
#include "app/clients/goal_help.h"
#include "app/clients/personal_frame.h"
#include "app/clients/target_servings_frame.h"
#include "app/clients/target_weight_body_comment.h"
#include "app/clients/target_weight_form.h"
#include "app/clients/yes_select.h"
#include "app/data_module.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "base/date_texts.h"
#include "services/form_print.h"
#include "services/yes_or_no3.h"
#include "base/help_by_name.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/text_utils.h"
#include "controls/pl_date_edit.h"
#include "controls/smart_grid.h"
#include "controls/win_place.h"
#include "db/components/table_component.h"
#include "platform/data/db_types.h"
#include "platform/data/field.h"
#include "platform/jvcl/roll_out.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"

// Holds the last action Fcall_Call ran, with 1 for a new client and 2 for a registered one.
// TekiryouDispCall passes the stored target row to the table only when this is above 1.
Integer MokMode = 0;
bool MokDirty = false;
bool MokKaradaLoaded = false;
AnsiString MokOldText;
TDateTime MokHsday = 0;
TKojinKoz MokKojin;
// Code of the client last saved here. While it equals the current client's code, a new opening of
// the window skips the client choice.
AnsiString MokSavedCode;
Single MokNotedTarget = 0;
TRy_MokuhyouF* Ry_MokuhyouF = nullptr;

namespace {

const char* const kWizardSection = "Ry_MokuhyouF";
const char* const kRollOutKey = "KComFmPnL";
// Lower limit for the roll-out's height, applied both when the setting is read and when it is
// written, so a small stored value cannot squeeze the body information.
constexpr Integer kRollOutMinHeight = 190;

}  // namespace

// Actions 1 to 3 replace what is in the inputs, so they need a confirmation when something was
// typed; 4, 5 and 9 do not.
bool GoalActionAsks(Integer Action, bool Dirty) { return Dirty && Action >= 1 && Action <= 3; }

// ---- The window ----

TRy_MokuhyouF::TRy_MokuhyouF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_MokuhyouF");
  SetCaption("適量の設定");
  SetClientWidth(1140);
  SetClientHeight(800);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  plButton2 = new TPanel(this);
  plButton2->SetName("plButton2");
  plButton2->SetParent(this);
  plButton2->SetAlign(alTop);
  plButton2->SetHeight(36);
  plButton2->SetCaption("  エネルギ－と食事の量の設定");
  plButton2->SetAlignment(taLeftJustify);
  Btn_MCom_New = NewControl<TSpeedButton>(this, plButton2, "Btn_MCom_New", "新規利用者", Bounds(300, 4, 110, 28));
  // The tag is the action number that FcallBtn_Click hands to Fcall_Call, so it must match a case
  // of the switch there: 1 new client, 3 search.
  Btn_MCom_New->SetTag(1);
  Btn_MCom_New->SetHint("やり直し");
  Btn_MCom_Kensaku = NewControl<TSpeedButton>(this, plButton2, "Btn_MCom_Kensaku", "登録済み利用者",
                                              Bounds(414, 4, 120, 28));
  Btn_MCom_Kensaku->SetTag(3);
  Btn_MCom_Kensaku->SetHint("既に、登録が終わっていたら");
  Btn_MCom_ShousaiInp = NewControl<TSpeedButton>(this, plButton2, "Btn_MCom_ShousaiInp", "詳細入力",
                                                 Bounds(538, 4, 90, 28));
  Btn_MCom_ShousaiInp->SetTag(4);
  Btn_MCom_ShousaiInp->SetEnabled(false);
  for (TSpeedButton* b : {Btn_MCom_New, Btn_MCom_Kensaku}) b->OnClick = [this](TObject* s) { FcallBtn_Click(s); };
  HelpBtn = NewControl<TSpeedButton>(this, plButton2, "HelpBtn", "？", Bounds(980, 4, 28, 28));
  HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
  ScCopyBtn = NewControl<TSpeedButton>(this, plButton2, "ScCopyBtn", "印", Bounds(1012, 4, 28, 28));
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  FmCloseBtn = NewControl<TSpeedButton>(this, plButton2, "FmCloseBtn", "戻る", Bounds(1050, 4, 80, 28));
  FmCloseBtn->SetTag(8);
  FmCloseBtn->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };

  kjf = new TKnjFM(this);
  kjf->SetName("kjf");
  kjf->SetParent(this);
  // Room for the header, the inputs and the hint panel that input shows below them.
  kjf->SetBounds(0, 40, 560, TKnjFM::FullHeight());

  KComFmPnL = new TJvRollOut(this);
  KComFmPnL->SetName("KComFmPnL");
  KComFmPnL->SetParent(this);
  KComFmPnL->SetCaption("体情報");
  KComFmPnL->SetBounds(570, 40, 560, kRollOutMinHeight);
  KComFm = new TTKaradaComFm(this);
  KComFm->SetName("KComFm");
  KComFm->SetParent(KComFmPnL);
  KComFm->SetAlign(alClient);

  T_setFm = new TTekiryouSet2Fm(this);
  T_setFm->SetName("T_setFm");
  T_setFm->SetParent(this);
  // The target table stands below the personal data, and the window's bottom bars below the table.
  T_setFm->SetBounds(0, kjf->Top() + kjf->Height() + 4, 780, 460);
  // Replaces the height set at the top, now that the frame's height is known. Of the 64 pixels
  // left under the table, 40 go to the button bar and the rest to the status bar.
  SetClientHeight(T_setFm->Top() + T_setFm->Height() + 64);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(alBottom);
  StatusBar1->Panels()->Add()->SetWidth(400);
  PL_BtnPnL = new TPanel(this);
  PL_BtnPnL->SetName("PL_BtnPnL");
  PL_BtnPnL->SetParent(this);
  PL_BtnPnL->SetAlign(alBottom);
  PL_BtnPnL->SetHeight(40);
  PL_BtnPnL->SetCaption("");
  PL_RetBtn = NewControl<TSpeedButton>(this, PL_BtnPnL, "PL_RetBtn", "戻る", Bounds(600, 6, 120, 28));
  // The tags of the three bottom buttons select the case in Mokuhyou_NextCall: 8 back, 7 save, 6
  // save and go on.
  PL_RetBtn->SetTag(8);
  PL_SaveBtn = NewControl<TSpeedButton>(this, PL_BtnPnL, "PL_SaveBtn", "登録", Bounds(740, 6, 120, 28));
  PL_SaveBtn->SetTag(7);
  PL_NextBtn = NewControl<TSpeedButton>(this, PL_BtnPnL, "PL_NextBtn", "食事調査へ", Bounds(880, 6, 140, 28));
  PL_NextBtn->SetTag(6);
  for (TSpeedButton* b : {PL_RetBtn, PL_SaveBtn, PL_NextBtn}) b->OnClick = [this](TObject* s) { plBtn_Click(s); };

  ApplicationEvents1 = new TApplicationEvents(this);
  ApplicationEvents1->SetName("ApplicationEvents1");
  ApplicationEvents1->OnIdle = [this](TObject* s, bool& done) { ApplicationEvents1Idle(s, done); };
  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  // The frames' own handlers run first; the wizard adds its steps after them.
  TNotifyEvent frameExit = kjf->E_MTaijyu->OnExit;
  kjf->E_MTaijyu->OnExit = [this, frameExit](TObject* s) {
    if (frameExit) frameExit(s);
    kjfE_MTaijyuExit(s);
  };
  // This handler replaces the grid's own instead of wrapping it, so T_setFmMs_Grd2KeyDown has to
  // call the frame's Ms_Grd2KeyDown itself.
  T_setFm->Ms_Grd2->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { T_setFmMs_Grd2KeyDown(s, k, sh); };
  kjf->OnMokuhyouSub = [](Integer Page, Integer Count, Integer Index) {
    return MokuhyouSubPage_Call(Page, Count, Index);
  };
  // Attached only if the frame has no handler of its own. With row 4 of the table selected (2200
  // kcal) the help window opens on tab 3, the examples of the same energy.
  if (!T_setFm->RSansouBtn->OnClick) {
    T_setFm->RSansouBtn->OnClick = [this](TObject*) {
      MokuhyouSubPage_Call(6, 0, ExampleTabOfTargetRow(T_setFm->Ms_Grd1->Row()));
    };
  }
  WatchEdits();

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnKeyPress = [this](TObject* s, char& k) { FormKeyPress(s, k); };
  OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  EndLoading();
}

TRy_MokuhyouF::~TRy_MokuhyouF() {
  // Runs OnDestroy while the child controls still exist: FormDestroy needs the roll-out and the
  // placement component to store their settings.
  DoDestroy();
  if (Ry_MokuhyouF == this) Ry_MokuhyouF = nullptr;
}

// Wraps each input's OnChange so that the earlier handler runs first and the change is then noted.
// It is called once, from the constructor; a second call would wrap the wrappers.
void TRy_MokuhyouF::WatchEdits() {
  auto watch = [this](TNotifyEvent& event) {
    TNotifyEvent previous = event;
    event = [this, previous](TObject* s) {
      if (previous) previous(s);
      MarkDirty();
    };
  };
  for (TEdit* e : {kjf->E_Name, kjf->E_Tosi, kjf->E_Sinchou, kjf->E_GTaijyu, kjf->E_Fukui, kjf->E_MTaijyu})
    watch(e->OnChange);
  for (TComboBox* c : {kjf->E_Yomi, kjf->E_Sex, kjf->E_Kyoud}) watch(c->OnChange);
  watch(kjf->E_Bday->OnChange);
}

void TRy_MokuhyouF::MarkDirty() {
  // FFilling is set while code writes to the inputs. Those writes raise OnChange too, and without
  // this test loading a client would count as typing.
  if (!FFilling) MokDirty = true;
}

TModalResult TRy_MokuhyouF::ShowModal() {
  // The form is kept between openings, so the flag is cleared here to let the first activation of
  // this opening do the start-up steps.
  FOpened = false;
  return TForm::ShowModal();
}

void TRy_MokuhyouF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  KComFmPnL->SetHeight(std::max(kRollOutMinHeight, IniReadInt(kWizardSection, kRollOutKey, kRollOutMinHeight)));
  kjf->KnjFM_InitFlgClear();
  kjf->HakariBtnFlg = true;
  T_setFm->FrameInit();
  // The row as last shown by the program. Fcall_Call compares the table with it to notice a
  // changed target, so every place that fills the table or saves it takes this text again.
  FShownRow = T_setFm->TargetRowText();
  KComFm->KaradaCom_Init();
}

void TRy_MokuhyouF::FormDestroy(TObject*) {
  WinPlace1->SavePlacement();
  // The expanded height is stored because the roll-out may be collapsed at this moment, and its
  // current height would then be only that of the header.
  IniWriteInt(kWizardSection, kRollOutKey, std::max(kRollOutMinHeight, KComFmPnL->ExpandedHeight()));
}

void TRy_MokuhyouF::FormActivate(TObject*) {
  // The window becomes active again whenever a window it opened closes; only an opening starts over.
  if (FOpened) return;
  FOpened = true;
  SetWidth(Width() + 1);
  StatusBar1->SetVisible(false);
  SetKeyPreview(false);
  KComFmPnL->Collapse();
  // Has to come before the client choice, which may set it back to 0; CloseWhenDone below then
  // ends the window at once.
  RunFlg = 1;
  if (MokSavedCode.empty() || MokSavedCode != CurKojin.Kcode) MRiyoushaSelect_Call();
  CloseWhenDone();
}

void TRy_MokuhyouF::CloseWhenDone() {
  if (RunFlg == 0) SetModalResult(mrAbort);
}

void TRy_MokuhyouF::ApplicationEvents1Idle(TObject*, bool&) {
  // Catches a RunFlg of 0 that no CloseWhenDone followed. The form lives on hidden after closing
  // and idle events still arrive, so the result is set only while it is visible and none has been
  // given.
  if (RunFlg == 0 && ModalResult() == mrNone && Visible()) SetModalResult(mrAbort);
}

void TRy_MokuhyouF::MRiyoushaSelect_Call() {
  // The argument says whether a name is already entered. The answer 0 ends the wizard; another
  // answer is used directly as the action number.
  const Integer result = SeleKokyakuChoice_Call(!Trim(kjf->E_Name->Text()).empty());
  if (result == 0) {
    RunFlg = 0;
  } else {
    Fcall_Call(result);
  }
}

void TRy_MokuhyouF::Fcall_Call(Integer Action) {
  // A target row chosen or typed since it was shown counts as input too.
  if (T_setFm->TargetRowText() != FShownRow) MokDirty = true;
  if (GoalActionAsks(Action, MokDirty) &&
      !AskOkNo("全てクリア－確認", ",,入力デ－タ無視します。,,よろしいですか。", 11)) {
    // A refused confirmation turns the request into action 9, which changes no data and only puts
    // the focus back on the name.
    Action = 9;
  }
  const Integer previous = MokMode;
  MokMode = Action;
  switch (Action) {
    case 1: Fcall_NewKnj(); break;
    case 2: Fcall_OldKnj(); break;
    case 3:
      // A search that chose nobody leaves everything as it was.
      if (!Fcall_Kensaku()) MokMode = previous;
      break;
    case 4: Fcall_End(); break;
    case 5:
    case 9:
      if (kjf->E_Name->CanFocus()) kjf->E_Name->SetFocus();
      break;
    default: break;
  }
  // Covers the actions that end the wizard by clearing RunFlg: action 4 and a greeting left
  // without pressing start.
  CloseWhenDone();
}

void TRy_MokuhyouF::FcallBtn_Click(TObject* Sender) {
  Fcall_Call(static_cast<TComponent*>(Sender)->Tag());
}

void TRy_MokuhyouF::Fcall_NewKnj() { HajimeteDisp(); }

void TRy_MokuhyouF::Fcall_End() { RunFlg = 0; }

bool TRy_MokuhyouF::Fcall_Kensaku() {
  AnsiString code;
  SeleKokyaku_Call(code);
  // An empty code means nobody was chosen. SelKnjCode is set only after this test, and before
  // Fcall_OldKnj, whose reading step looks the client up by it.
  if (code.empty()) return false;
  SelKnjCode = code;
  Fcall_OldKnj();
  return true;
}

void TRy_MokuhyouF::MokuhyouInit() {
  TKojinKoz fresh;
  FFilling = true;
  kjf->KjInp_Init(fresh);
  FFilling = false;
  MokKaradaLoaded = false;
  InitTensouKozBody(CurKokyaku);
  ClearKaradaValues();
  KComFm->KaradaCom_Clear();
}

void TRy_MokuhyouF::HajimeteDisp() {
  MokuhyouInit();
  FFilling = true;
  T_setFm->Disp_Clear();
  FShownRow = T_setFm->TargetRowText();
  FFilling = false;
  const bool started =
      KjinJp_Call("Tavelin.Dfn", "初めてのご利用", "ﾌﾟﾛｸﾞﾗﾑ　流れ図", false, true, 0xFFF4FF);
  // Clearing RunFlg is enough here, since Fcall_Call closes the window after the switch.
  if (!started) {
    MokMode = 0;
    RunFlg = 0;
    return;
  }
  MokMode = 1;
  kjf->NewKnjDpOnOff(MokMode == 1);
  MokOldText.clear();
  NextBtn_MouseSet(0);
}

void TRy_MokuhyouF::Fcall_OldKnj() {
  MokMode = 2;
  kjf->KnjFM_InitFlgClear();
  // Read before TekiryouDispCall below, which puts this stored text into the target table.
  MokOldText = MokuhyouOldRead();
  FFilling = true;
  kjf->E_Hsday->SetDateTime(MokHsday);
  FFilling = false;
  KaradaComentMake();
  TekiryouDispCall();
  kjf->Frame2Knj(MokKojin);
  KTargetWork = KTarget;
  // The energy is taken back from the grid just filled, so it has to follow TekiryouDispCall; text
  // that is not a whole number counts as 0.
  KEnergy[1] = static_cast<Single>(StrToIntDef(Trim(T_setFm->Ms_Grd2->Cells(0, 2)), 0));
  NextBtn_MouseSet(0);
}

AnsiString TRy_MokuhyouF::MokuhyouOldRead() {
  MokHsday = 0;
  if (MokKaradaLoaded) return AnsiString();
  if (!KnjLocateByKcode(SelKnjCode)) return AnsiString();
  TROVADATable* clients = D_M1->Knj_Tb;
  const TDateTime birth = clients->FieldByName("Bday")->IsNull() ? 0 : clients->FieldByName("Bday")->AsDateTime();
  const TDateTime reg = clients->FieldByName("Tday")->IsNull() ? 0 : clients->FieldByName("Tday")->AsDateTime();
  const bool hasBody = KaradaRecordToArray();
  CurKokyaku.SanshouF = SameText(Trim(KnjFields[kKnjSanshou]), "True");
  FFilling = true;
  kjf->KnjH2Frame(KnjFields, KaradaFields, hasBody, birth, reg);
  MokKaradaLoaded = true;
  AnsiString text;
  // With no stored target record the weight stays 0, the date stays 0 and the returned text is
  // empty.
  Single target = 0;
  if (MsavRecordToArray()) {
    target = static_cast<Single>(StrToFloatDef(Trim(MsavFields[3]), 0));
    MokHsday = D_M1->K_MsavTb->FieldByName("Hsday")->IsNull() ? 0
                                                                 : D_M1->K_MsavTb->FieldByName("Hsday")->AsDateTime();
    text = MokuhyouFromMsav();
  }
  KTargetWork = target;
  KTarget = target;
  kjf->E_MTaijyu->SetText(FloatToFixedTextW(7, 1, target));
  FFilling = false;
  // The inputs now equal the stored record, so leaving this client without typing asks no
  // confirmation.
  MokDirty = false;
  return text;
}

void TRy_MokuhyouF::Kjf_InpStart() {
  SetKeyPreview(true);
  MokNotedTarget = KTargetWork;
  StatusBar1->Panels()->Items(0)->SetText("名前..目標体重までを入力します。");
  kjf->Knj_InpStart(true);
  if (kjf->KjInpCheck(false)) FmDispKnj();
  kjf->Knj_JyouHouSetCheck();
  MoveMouseToControl(kjf->E_Name, 3, 1);
}

void TRy_MokuhyouF::Kjf_InpEnd() {
  kjf->Knj_InpEnd();
  // FmDispKnj shows the name and activity out of MokKojin, so the frame is copied there first.
  kjf->Frame2Knj(MokKojin);
  FmDispKnj();
  PlaySoundName("SubStart");
  KComFmPnL->Expand();
}

void TRy_MokuhyouF::FmDispKnj() {
  KComFm->KaradaCom_set(MokKojin.Name, MokKojin.ActivityText);
  if (Trim(MokKojin.Name).empty()) {
    KComFmPnL->Collapse();
  } else {
    KComFmPnL->Expand();
  }
}

void TRy_MokuhyouF::KjfOkBtnClick() {
  kjf->OkBtn->SetVisible(false);
  kjf->InpStxt_InpEnd();
  T_setFm->Ms_Grd1_InpStart();
}

void TRy_MokuhyouF::KaradaComentMake() {
  // Reads the controls and not MokKojin, because Fcall_OldKnj calls this before TekiryouDispCall
  // has filled MokKojin.
  if (kjf->KjInpCheck(false)) KComFm->KaradaCom_set(kjf->E_Name->Text(), kjf->E_Kyoud->Text());
}

void TRy_MokuhyouF::TekiryouDispCall() {
  TKojinKoz k;
  kjf->Frame2Knj(k);
  // A profile that is not accepted leaves MokKojin and the table as they were.
  if (!SetMokuhyouProfile(k.SexState, k.Age, k.Activity, k.SexText)) return;
  MokKojin = k;
  const AnsiString text = MokMode > 1 ? ReorderTargetRow(MokOldText) : AnsiString();
  T_setFm->Tek_DispMain_Call(MokKojin, text);
  FShownRow = T_setFm->TargetRowText();
}

void TRy_MokuhyouF::NextBtn_MouseSet(Integer Target) {
  TControl* control = nullptr;
  switch (Target) {
    case 0: Kjf_InpStart(); return;
    case 5: control = T_setFm->Ms_Grd2; break;
    case 6: control = PL_NextBtn; break;
    case 7: control = PL_SaveBtn; break;
    case 8: control = PL_RetBtn; break;
    case 11: control = kjf->E_Sinchou; break;
    default: return;
  }
  MoveMouseToControl(control, 3, 1);
  // With key preview on, Enter reaches FormKeyPress before the focused control. It is switched off
  // for target 6, where the button stands outside the input sequence.
  SetKeyPreview(Target != 6);
}

// OnKeyPress carries only the character, so the Shift state is noted here, in the event before it;
// FormKeyPress uses it to move backwards on Shift+Enter.
void TRy_MokuhyouF::FormKeyDown(TObject*, Word&, TShiftState Shift) { FShift = (Shift & ssShift) != 0; }

void TRy_MokuhyouF::FormKeyPress(TObject*, char& Key) {
  if (Key != '\r') return;
  TWinControl* active = ActiveControl();
  // Grids handle Enter themselves, so the key is left alone there.
  if (dynamic_cast<TStringGrid*>(active) != nullptr) return;
  // The targets are worked out again while the weight field still has the focus, before Enter
  // moves on. Clearing Key below keeps the edit from handling the same Enter.
  if (active == kjf->E_GTaijyu || active == kjf->E_MTaijyu) TekiryouDispCall();
  Key = 0;
  SelectNext(active, !FShift, true);
}

void TRy_MokuhyouF::kjfE_MTaijyuExit(TObject*) {
  // Leaving the last input closes the personal data only when the entries pass; otherwise the
  // table is not opened for input.
  if (!kjf->KjInpCheck(true)) return;
  Kjf_InpEnd();
  KjfOkBtnClick();
}

void TRy_MokuhyouF::T_setFmMs_Grd2KeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  if (Key == VK_RETURN) MarkDirty();
  T_setFm->Ms_Grd2KeyDown(Sender, Key, Shift);
  // Tested after the frame's handler, which may have just finished the grid's input; only then
  // does the pointer move on to the next button.
  if (T_setFm->Grd2InpFlg == 0) {
    SetKeyPreview(false);
    MoveMouseToControl(PL_NextBtn, 3, 1);
  }
}

void TRy_MokuhyouF::FmCloseBtnClick(TObject*) {
  RunFlg = 0;
  CloseWhenDone();
}

void TRy_MokuhyouF::HelpBtnClick(TObject*) { ShowHelpByName(0, "22"); }

void TRy_MokuhyouF::ScCopyBtnClick(TObject*) { PrintFormImage(this, poLandscape); }

void TRy_MokuhyouF::plBtn_Click(TObject* Sender) { Mokuhyou_NextCall(static_cast<TComponent*>(Sender)->Tag()); }

void TRy_MokuhyouF::Mokuhyou_NextCall(Integer Tag) {
  switch (Tag) {
    case 8:
      RunFlg = 0;
      CloseWhenDone();
      break;
    case 7:
      if (Mokuhyou_Save()) MokSavedCode = CurKojin.Kcode;
      break;
    case 6:
      // The daily record opens only for targets that were saved.
      if (!Mokuhyou_Save()) break;
      MokSavedCode = CurKojin.Kcode;
      OpenDailyRecord(CurKojin.Kcode, 2, 0);
      NextBtn_MouseSet(8);
      break;
    default: break;
  }
}

// Both checks come before anything is copied or written, so a refused save leaves the current
// client and the tables unchanged. The caller reads the new code from CurKojin, which
// MokuhyouDataSave fills in for a new client.
bool TRy_MokuhyouF::Mokuhyou_Save() {
  FLastSaveDone = false;
  if (!T_setFm->Ms_Grd2_InpCheck()) return false;
  // An entry that is missing or out of range is never stored.
  if (!kjf->KjInpCheck(true)) return false;
  MokuhyouFromGridRow(T_setFm->Ms_Grd2, 2);
  TKojinKoz k;
  kjf->Frame2Knj(k);
  // The body record is kept under the frame's body date.
  k.BodyDate = kjf->BodyDate();
  CurKojin = k;
  MokuhyouDataSave();
  MokDirty = false;
  FShownRow = T_setFm->TargetRowText();
  FLastSaveDone = true;
  return true;
}

void TRy_MokuhyouF::MokuhyouDataSave() {
  AnsiString code = Trim(kjf->E_Code->Text());
  // A registered client's record is read again from the table, so that what the arrays held for another
  // client is never written over this one.
  const bool registered = !code.empty() && KnjLocateByKcode(code);
  if (!registered) {
    // The array may still hold another client's fields, and those this method does not set would
    // otherwise go into the new record.
    for (AnsiString& field : KnjFields) field.clear();
    code = KnjAppendNew(KnjCodeKind);
    FFilling = true;
    kjf->E_Code->SetText(code);
    FFilling = false;
    CurKojin.Kcode = code;
  }
  KTarget = CurKojin.TargetWeight;
  KnjFields[kKnjCode] = code;
  KnjFields[kKnjName] = CurKojin.Name;
  KnjFields[kKnjYomi] = CurKojin.Yomi;
  KnjFields[kKnjSex] = IntToStr(CurKojin.SexState);
  KnjFields[kKnjAge] = IntToStr(CurKojin.Age);
  KnjFields[kKnjSanshou] = CurKokyaku.SanshouF ? "True" : "False";
  // A registration date of 0 means none was given, so today's date is used.
  const TDateTime reg = CurKojin.RegDate > 0 ? CurKojin.RegDate : TodayDate();
  KnjArrayToRecordDated(CurKojin.BirthDay, reg);
  // The Id is read back from the table after the record is written, and the frame and CurKojin
  // take it over from there.
  KnjFields[kKnjId] = D_M1->Knj_Tb->FieldByName("Id")->AsString();
  CurKojin.Id = StrToIntDef(KnjFields[kKnjId], 0);
  FFilling = true;
  kjf->E_Id->SetText(KnjFields[kKnjId]);
  FFilling = false;
  KaradaSave(CurKojin);
  // The new targets are saved over the client's targets in force, its last record, whatever the arrays
  // held of another screen's day.
  if (!MsavRecordToArray()) {
    // With no target record for this client, the first two fields could still hold another
    // client's values, so they are emptied before the save.
    MsavFields[0].clear();
    MsavFields[1].clear();
  }
  MsavSave(code, TodayDate());
  NewMokuhyouFlg = true;
  UseCurTargets = true;
}

TModalResult Mokuhyou_Call() {
  // Created at the first call and owned by Application, then reused; the destructor resets the
  // pointer, so a later call can create it anew.
  if (Ry_MokuhyouF == nullptr) Ry_MokuhyouF = new TRy_MokuhyouF(Application);
  return Ry_MokuhyouF->ShowModal();
}
