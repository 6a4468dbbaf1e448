/*
 * Runs a modal dialog in which a client's target weight is picked by button, arrows or typing.
 * MWait_Call seeds the form and shows it; activation then takes the previous target or a
 * suggestion, and Wait_MokuhyouDisp2 redraws what depends on it. WorkTarget is the value in play,
 * DispTarget the one on the target button, and the text of M_Taijyu is what MWait_Call reads back
 * after OK. The K-prefixed body values are shared globals that must be computed before the call;
 * the dialog itself writes KTarget and KEnergy[1].
 */
#include "app/clients/target_weight_form.h"

#include <algorithm>
#include <memory>

#include "app/body_metrics.h"
#include "app/clients/target_weight.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "services/help_dfn.h"
#include "base/ini_settings.h"
#include "base/input_fields.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/text_utils.h"
#include "controls/pl_button.h"
#include "controls/win_place.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/jvcl/roll_out.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/up_down.h"

// Read on activation: true starts the pointer on the current-weight button, false on the target
// button, unless SexState is 2 or more.
bool MWaitNewClient = false;

namespace {

const char* const kSection = "Ry_MWaitF";
// Entry colours in TColor order, with blue in the high byte: orange while the pointer is over the
// OK panel, a very pale pink once it has left.
constexpr TColor kEntryOverOkColor = static_cast<TColor>(0x0080FF);
constexpr TColor kEntryAwayColor = static_cast<TColor>(0xFFF4FF);

// Owner frees the button, while Parent contains it and is the origin of its rectangle.
TplButton* NewButton(TForm* Owner, TWinControl* Parent, const AnsiString& Name, const AnsiString& Caption,
                     Integer Left, Integer Top, Integer Width, Integer Height) {
  TplButton* b = NewControl<TplButton>(Owner, Parent, Name, Bounds(Left, Top, Width, Height));
  b->CaptionA()->SetCaption(Caption);
  return b;
}

}  // namespace

TRy_MWaitF::TRy_MWaitF(TComponent* AOwner) : TForm(AOwner) {
  SetName("Ry_MWaitF");
  SetCaption("目標体重");
  SetClientWidth(640);
  SetClientHeight(640);
  MWaitTaitBar = NewButton(this, this, "MWaitTaitBar", "目標体重の設定", 0, 0, 640, 30);
  JvPanel1 = new TPanel(this);
  JvPanel1->SetParent(this);
  JvPanel1->SetName("JvPanel1");
  JvPanel1->SetCaption("");
  JvPanel1->SetBounds(480, 534, 150, 34);
  JvPanel1->OnMouseEnter = [this](TObject* s) { JvPanel1MouseEnter(s); };
  JvPanel1->OnMouseLeave = [this](TObject* s) { JvPanel1MouseLeave(s); };
  ScCopyBtn = new TSpeedButton(this);
  ScCopyBtn->SetParent(MWaitTaitBar);
  ScCopyBtn->SetName("ScCopyBtn");
  ScCopyBtn->SetBounds(580, 3, 24, 24);
  ScCopyBtn->SetCaption("印");
  ScCopyBtn->SetHint("画面のイメ-ジを印刷します。");
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  HelpBtn = new TSpeedButton(this);
  HelpBtn->SetParent(MWaitTaitBar);
  HelpBtn->SetName("HelpBtn");
  HelpBtn->SetBounds(608, 3, 24, 24);
  HelpBtn->SetCaption("？");
  NOBtn = NewButton(this, JvPanel1, "NOBtn", "NO", 2, 2, 70, 30);
  OKBtn = NewButton(this, JvPanel1, "OKBtn", "OK", 76, 2, 70, 30);
  // NO needs no click handler: its modal result ends ShowModal with mrCancel, and MWait_Call then
  // leaves the client's record as it was.
  NOBtn->SetModalResult(mrCancel);
  OKBtn->OnClick = [this](TObject* s) { OKBtnClick(s); };

  NawR_PaneL = new TPanel(this);
  NawR_PaneL->SetParent(this);
  NawR_PaneL->SetName("NawR_PaneL");
  NawR_PaneL->SetCaption("");
  NawR_PaneL->SetBounds(0, 32, 640, 50);
  // The name stands at the left, before the profile's edits.
  NawR_PaneL->SetAlignment(taLeftJustify);
  E_Tosi = NewControl<TEdit>(this, NawR_PaneL, "E_Tosi", "", Bounds(120, 24, 40, 22));
  E_Tosi->SetReadOnly(true);
  E_LSex = NewControl<TEdit>(this, NawR_PaneL, "E_LSex", "", Bounds(164, 24, 70, 22));
  E_LSex->SetReadOnly(true);
  E_LKyoud = NewControl<TEdit>(this, NawR_PaneL, "E_LKyoud", "", Bounds(238, 24, 70, 22));
  E_LKyoud->SetReadOnly(true);
  E_Sinchou = NewControl<TEdit>(this, NawR_PaneL, "E_Sinchou", "", Bounds(312, 24, 60, 22));
  E_Sinchou->SetReadOnly(true);
  E_GTaijyu = NewControl<TEdit>(this, NawR_PaneL, "E_GTaijyu", "", Bounds(376, 24, 60, 22));
  E_GTaijyu->SetReadOnly(true);
  E_BMI = NewControl<TEdit>(this, NawR_PaneL, "E_BMI", "", Bounds(440, 24, 60, 22));
  E_BMI->SetReadOnly(true);
  E_Fukui = NewControl<TEdit>(this, NawR_PaneL, "E_Fukui", "", Bounds(504, 24, 60, 22));
  E_Fukui->SetReadOnly(true);

  for (Integer i = 1; i <= 4; ++i) {
    PMCm[i] = NewButton(this, this, Format("PMCm%d", {i}), "", 8, 90 + (i - 1) * 60, 220, 54);
    // Tags run from 0 while the array runs from 1; PMCm0Click uses the tag as its index into the
    // four weights. PMCm[3] has tag 2 and so picks the standard weight.
    PMCm[i]->SetTag(i - 1);
    PMCm[i]->OnClick = [this](TObject* s) { PMCm0Click(s); };
    PMCm[i]->OnMouseEnter = [this](TObject* s, TShiftState sh, Integer x, Integer y) { PlBtn_MouseEnter(s, sh, x, y); };
    PMCm[i]->OnMouseLeave = [this](TObject* s, TShiftState sh, Integer x, Integer y) { PlBtn_MouseLeave(s, sh, x, y); };
  }
  UpDown2 = new TUpDown(this);
  UpDown2->SetParent(this);
  UpDown2->SetName("UpDown2");
  UpDown2->SetBounds(230, 150, 18, 54);
  // The direction becomes 1 for up and 0 for down, the form UpDown2Click expects.
  UpDown2->OnClick = [this](TObject* s, TUDBtnType b) { UpDown2Click(s, b == btNext ? 1 : 0); };
  NinpPlsTxt = new TLabel(this);
  NinpPlsTxt->SetParent(this);
  NinpPlsTxt->SetName("NinpPlsTxt");
  NinpPlsTxt->SetCaption("");
  NinpPlsTxt->SetBounds(150, 214, 70, 14);
  NinpPlsTxt->SetVisible(false);
  ImgBaby = new TImage(this);
  ImgBaby->SetParent(this);
  ImgBaby->SetName("ImgBaby");
  ImgBaby->SetBounds(120, 212, 24, 18);
  ImgBaby->SetVisible(false);
  M_Taijyu = NewControl<TEdit>(this, this, "M_Taijyu", "", Bounds(8, 340, 120, 22));
  M_Taijyu->OnKeyPress = [this](TObject* s, char& k) { M_TaijyuKeyPress(s, k); };
  TaijyuCM = NewButton(this, this, "TaijyuCM", "1月に2Ｋｇ以上の減量は、リバウンドの原因になります。", 8, 494,
                       460, 30);
  TaijyuCM->SetGradation(true);
  TaijyuCM->SetVisible(false);
  Mesi_ryouPL = NewButton(this, this, "Mesi_ryouPL", "", 8, 528, 460, 44);
  Mesi_ryouPL->SetVisible(false);
  RichEdit0 = new TMemo(this);
  RichEdit0->SetParent(this);
  RichEdit0->SetName("RichEdit0");
  RichEdit0->SetBounds(256, 90, 380, 80);
  RichEdit0->Lines()->SetText(
      "今回のプログラムは、目標体重で求めた熱量を使用しません。\r\n"
      "次の画面で表示されるﾊﾞﾗﾝｽガイドの表よりご自身で選択して下さい。\r\n"
      "表示されている体重に対する必要エネルギ－量は、そのときの参考にどう\r\nぞ。");
  // Hidden until FormActivate applies NoteFlag, which MWait_Call sets after construction.
  RichEdit0->SetVisible(false);
  plButton1 = NewButton(this, this, "plButton1", "ここで、貴方が目標とする体重を設定します。", 256, 180, 380, 44);
  plButton1->CaptionB()->SetCaption("現体重・標準体重・目標体重の中から選択します。");

  PageControl1 = new TPageControl(this);
  PageControl1->SetParent(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetBounds(256, 228, 380, 260);
  // The page order is relied on elsewhere: PageControl1Change switches on the index, and
  // Wait_MokuhyouDisp1 opens page 0 or 3.
  const char* const kPages[4] = {"体重", "BMI判定", "肥満", "妊娠・授乳"};
  for (Integer p = 0; p < 4; ++p) {
    TabSheet[p] = new TTabSheet(this);
    TabSheet[p]->SetPageControl(PageControl1);
    TabSheet[p]->SetName(Format("TabSheet%d", {p + 1}));
    TabSheet[p]->SetCaption(kPages[p]);
  }
  // Makes the read-only text view n and stores it in jvRed, where PageControl1Change looks it up.
  auto rich = [this](TWinControl* parent, Integer n) {
    jvRed[n] = new TJvRichEdit(this);
    jvRed[n]->SetParent(parent);
    jvRed[n]->SetName(Format("jvRed%d", {n}));
    jvRed[n]->SetAlign(alClient);
    jvRed[n]->SetReadOnly(true);
  };
  const char* const kRollOuts[4] = {"", "現体重", "標準体重 思い出して下さい。貴方の20代前半の頃の体重を", "目標体重"};
  for (Integer r = 3; r >= 1; --r) {
    JvRollOut[r] = new TJvRollOut(this);
    JvRollOut[r]->SetParent(TabSheet[0]);
    JvRollOut[r]->SetName(Format("JvRollOut%d", {r}));
    JvRollOut[r]->SetCaption(kRollOuts[r]);
    // The third roll-out takes the height the other two leave, which is why just those two have
    // saved heights.
    JvRollOut[r]->SetAlign(r == 3 ? alClient : alTop);
    rich(JvRollOut[r], r);
  }
  // Pages 1 to 3 hold views 4 to 6; views 1 to 3 sit in the roll-outs of page 0.
  for (Integer p = 1; p < 4; ++p) rich(TabSheet[p], p + 3);
  PageControl1->OnChange = [this](TObject* s) { PageControl1Change(s); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetParent(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->Panels()->Add()->SetText("貴方の目標とする体重を決定して下さい。");
  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  WinPlace1->SetKeyName("Software\\DeskApp\\Project1");

  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  // Called last because it measures the page and sizes the roll-outs created above.
  FormCreate(this);
}

// DoDestroy fires OnDestroy, whose handler reads WinPlace1 and the roll-outs, so it has to run
// here, before the base destructor frees the child controls.
TRy_MWaitF::~TRy_MWaitF() { DoDestroy(); }

void TRy_MWaitF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  // The three roll-outs share the page: the two above leave the last one a third of it at least.
  const Integer most = std::max<Integer>(TabSheet[0]->ClientHeight() / 3, JvRollOut[1]->ButtonHeight());
  // A saved height is cut to the share: 150 on a page 210 high becomes 70. The share is at least
  // the height of the title button, so a very low page still leaves room for it.
  JvRollOut[1]->SetHeight(std::min<Integer>(IniReadInt(kSection, "JvRollOut1", 150), most));
  JvRollOut[2]->SetHeight(std::min<Integer>(IniReadInt(kSection, "JvRollOut2", 150), most));
}

void TRy_MWaitF::FormDestroy(TObject*) {
  WinPlace1->SavePlacement();
  // The expanded height is stored, so leaving with a roll-out collapsed does not save its
  // collapsed height.
  IniWriteInt(kSection, "JvRollOut1", JvRollOut[1]->ExpandedHeight());
  IniWriteInt(kSection, "JvRollOut2", JvRollOut[2]->ExpandedHeight());
}

void TRy_MWaitF::PageControl1Change(TObject*) {
  // The definitions are named within the text folder. Without them the pages stay empty; the weight is
  // chosen all the same.
  const AnsiString dfn = "Tavelin.Dfn";
  if (!FileExists(BTextFolder + "\\" + dfn)) return;
  switch (PageControl1->ActivePageIndex()) {
    case 0:
      // The first and third texts depend on the BMI class: class 2 reads the sections Gtaijyu_2
      // and Mtaijyu_2, so KBmiClass must be current by then.
      DfnSectionsToRichEdit(dfn, Format("Gtaijyu_%d", {KBmiClass}), jvRed[1]);
      DfnSectionsToRichEdit(dfn, "標準体重", jvRed[2]);
      DfnSectionsToRichEdit(dfn, Format("Mtaijyu_%d", {KBmiClass}), jvRed[3]);
      break;
    case 1: DfnSectionsToRichEdit(dfn, "BMI判定", jvRed[4]); break;
    case 2: DfnSectionsToRichEdit(dfn, "肥満", jvRed[5]); break;
    case 3: DfnSectionsToRichEdit(dfn, "妊娠・授乳", jvRed[6]); break;
    default: break;
  }
}

void TRy_MWaitF::PlBtn_MouseEnter(TObject* Sender, TShiftState, Integer, Integer) {
  // Hovering is shown by dropping the gradation, which PlBtn_MouseLeave puts back; a sender that
  // is not a TplButton is ignored.
  if (auto* b = dynamic_cast<TplButton*>(Sender)) b->SetGradation(false);
}

void TRy_MWaitF::PlBtn_MouseLeave(TObject* Sender, TShiftState, Integer, Integer) {
  if (auto* b = dynamic_cast<TplButton*>(Sender)) b->SetGradation(true);
}

void TRy_MWaitF::JvPanel1MouseEnter(TObject*) { M_Taijyu->SetColor(kEntryOverOkColor); }

void TRy_MWaitF::JvPanel1MouseLeave(TObject*) {
  M_Taijyu->SetColor(kEntryAwayColor);
  // Text typed but not confirmed with Enter is dropped here: with WorkTarget 58, a typed 56
  // returns to 58.0. A choice made through GotoOkBtn survives, since that sets WorkTarget too.
  M_Taijyu->SetText(WeightEntryText(WorkTarget));
}

void TRy_MWaitF::ScCopyBtnClick(TObject*) { PrintFormImage(this, poLandscape); }

// Order matters: DataSet chooses the active page, and PageControl1Change then loads the texts of
// whichever page is active. Every activation starts afresh, so WorkTarget returns to the previous
// target or the suggestion.
void TRy_MWaitF::FormActivate(TObject*) {
  RichEdit0->SetVisible(NoteFlag);
  DataSet();
  FormDispSet();
  PageControl1Change(PageControl1);
}

void TRy_MWaitF::DataSet() {
  Wait_MokuhyouDisp1();
  // A SexState of 2 or more takes precedence over the new-client flag and starts on the standard
  // weight.
  TplButton* start = MokKojin.SexState >= 2 ? PMCm[3] : MWaitNewClient ? PMCm[1] : PMCm[2];
  MoveMouseToControl(start, 3, 1);
  // SetFocus raises an exception on a control that cannot take the focus, hence the test.
  if (M_Taijyu->CanFocus()) M_Taijyu->SetFocus();
}

void TRy_MWaitF::FormDispSet() {
  NawR_PaneL->SetCaption(MokKojin.Name);
  // A negative age is shown as a blank.
  E_Tosi->SetText(MokKojin.Age < 0 ? AnsiString() : IntToStr(MokKojin.Age));
  // Both calls write their names into the form's own copy of the record, which the edits below
  // then show; the caller's record is not touched.
  SexStateName(MokKojin.SexState, MokKojin.SexText);
  ActivityLevelName(MokKojin.Activity, MokKojin.ActivityText);
  E_LSex->SetText(MokKojin.SexText);
  E_LKyoud->SetText(MokKojin.ActivityText);
  E_Sinchou->SetText(Format("%5.1f", {MokKojin.Height}));
  E_GTaijyu->SetText(Format("%5.1f", {MokKojin.Weight}));
  E_Fukui->SetText(Format("%5.1f", {MokKojin.Waist}));
  // The BMI comes from the shared KBMI, whereas the other edits show the record.
  E_BMI->SetText(Format("%5.1f", {KBMI}));
}

// Sets up what depends on the client, then hands over to Wait_MokuhyouDisp2, which fills the
// target button PMCm[2] from WorkTarget.
void TRy_MWaitF::Wait_MokuhyouDisp1() {
  MWaitTaitBar->CaptionA()->SetCaption(TargetWeightTitle(MokKojin.Name));
  auto set = [](TplButton* b, const std::array<AnsiString, 2>& c) {
    b->CaptionA()->SetCaption(c[0]);
    b->CaptionB()->SetCaption(c[1]);
  };
  set(PMCm[1], WeightButtonCaptions(0, KWeight, KEnergy[0]));
  set(PMCm[3], WeightButtonCaptions(2, KStdWeight, KEnergy[2]));
  const bool baby = MokKojin.SexState >= 2;
  NinpPlsTxt->SetVisible(baby);
  ImgBaby->SetVisible(baby);
  if (baby) NinpPlsTxt->SetCaption(Format("+%3d kcal", {KStateAdd}));
  PageControl1->SetActivePage(TabSheet[baby ? 3 : 0]);
  // Zero or less means there is no previous target: its button is hidden and the suggestion is
  // used. Both branches set WorkTarget, which Wait_MokuhyouDisp2 needs.
  if (PrevTarget > 0) {
    set(PMCm[4], WeightButtonCaptions(3, PrevTarget, 0));
    PMCm[4]->SetVisible(true);
    WorkTarget = PrevTarget;
  } else {
    PMCm[4]->SetVisible(false);
    MokuhyouWait_Set();
  }
  Wait_MokuhyouDisp2();
}

void TRy_MWaitF::MokuhyouWait_Set() { WorkTarget = SuggestTargetWeight(KWeight, KStdWeight); }

void TRy_MWaitF::Wait_MokuhyouDisp2() {
  const TWeightWarning warning = WeightWarningOf(KWeight, WorkTarget);
  TaijyuCM->SetVisible(warning.Shown);
  if (warning.Shown) TaijyuCM->SetGradEndColor(warning.EndColor);
  DispTarget = WorkTarget;
  // KEnergy[1] has to be set before the captions and the rice note, which read it. With 30 kcal
  // per kg and a factor of 1.5, 58 kg needs 2610 kcal.
  KEnergy[1] = EnergyAtWeight(WorkTarget, KKcalPerKg, KActivityFactor);
  const auto captions = WeightButtonCaptions(1, WorkTarget, KEnergy[1]);
  PMCm[2]->CaptionA()->SetCaption(captions[0]);
  PMCm[2]->CaptionB()->SetCaption(captions[1]);
  M_Taijyu->SetText(WeightEntryText(WorkTarget));
  // The rice note follows every change of the working target.
  const auto rice = RiceNoteLines(KWeight, WorkTarget, KEnergy[1] - KEnergy[0]);
  // The energy difference is target minus current, so a lower target gives negative grams: 2610
  // against 2700 kcal is -90, shown as -54 g.
  Mesi_ryouPL->CaptionA()->SetCaption(rice[0]);
  Mesi_ryouPL->CaptionB()->SetCaption(rice[1]);
  Mesi_ryouPL->SetVisible(true);
}

void TRy_MWaitF::PMCm0Click(TObject* Sender) {
  const Integer tag = static_cast<TComponent*>(Sender)->Tag();
  // Indexed by the button's tag. The target button yields DispTarget, the weight in its caption,
  // even when another button has since changed WorkTarget.
  const Single weights[4] = {KWeight, DispTarget, KStdWeight, PrevTarget};
  if (tag < 0 || tag > 3) return;
  GotoOkBtn(weights[tag]);
}

void TRy_MWaitF::UpDown2Click(TObject*, Integer Button) {
  // Steps from the weight on the target button, not from the last pick: with 58 shown there,
  // picking 52 and then pressing up gives 59.
  WorkTarget = DispTarget + (Button == 1 ? 1 : -1);
  Wait_MokuhyouDisp2();
}

void TRy_MWaitF::M_TaijyuKeyPress(TObject*, char& Key) {
  if (Key != '\r') return;
  // A zero key swallows the Enter, which a single-line edit would otherwise answer with a beep.
  Key = 0;
  GotoOkBtn(WeightOfEnteredText(M_Taijyu->Text()));
}

// Common end of picking by button and by typing. The entry must be written because MWait_Call
// takes the result from its text; KTarget changes at once, before OK. DispTarget, the warning and
// the rice note keep their values, and the form stays open with the pointer moved to OK.
void TRy_MWaitF::GotoOkBtn(Single Value) {
  M_Taijyu->SetText(WeightEntryText(Value));
  KTarget = Value;
  WorkTarget = Value;
  MoveMouseToControl(OKBtn, 3, 1);
}

void TRy_MWaitF::OKBtnClick(TObject*) { SetModalResult(mrOk); }

bool MWait_Call(TKojinKoz& Kojin, bool NoteFlag) {
  bool ok = false;
  {
    // Declared before the form, so its destructor runs after the form has been freed.
    const TMousePosKeeper pointer;
    // The unique_ptr frees the form at the end of the block. A VCL component leaves its owner's
    // list when destroyed, so Application does not free it a second time.
    std::unique_ptr<TRy_MWaitF> form(new TRy_MWaitF(Application));
    form->NoteFlag = NoteFlag;
    form->MokKojin = Kojin;
    form->PrevTarget = Kojin.TargetWeight;
    form->WorkTarget = KTarget;
    ok = form->ShowModal() == mrOk;
    // Read while the form still exists, and on OK alone. The entry shows one decimal, so a
    // standard weight of 54.92 is stored as 54.9.
    if (ok) Kojin.TargetWeight = static_cast<Single>(StrToFloatLoose(form->M_Taijyu->Text()));
    PlayOkSound(true);
  }
  return ok;
}
