/*
 * Builds and runs the window that judges one client's saved day of meals: dishes and meal frames
 * on the left, balance chart, group messages and advice on the right. Kiroku2_Call creates it,
 * hands over code, day and totals, then shows it modally. Activation does the work in a fixed
 * order: header, frames, saved dishes, evaluation of the totals grid, then chart, animation and
 * messages. The last three draw on shared globals such as DayScores, CurKojin and CurHyouka, so
 * evaluation has to run before display. Panel sizes, grid widths and text size are read from
 * settings at creation and written back at destruction.
 */
#include "app/days/evaluation.h"

#include <algorithm>

#include "app/body_metrics.h"
#include "app/clients/dish_printouts.h"
#include "app/clients/goal_help.h"
#include "app/clients/photo_frame.h"
#include "app/clients/target_weight_body_comment.h"
#include "app/days/saved_day_view.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "base/date_texts.h"
#include "base/file_dialogs.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "services/help_dfn.h"
#include "base/grid_helpers.h"
#include "base/help_by_name.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/screen_services.h"
#include "base/text_utils.h"
#include "base/view_helpers.h"
#include "controls/pl_button.h"
#include "controls/s_grid_ex.h"
#include "controls/smart_grid.h"
#include "controls/win_place.h"
#include "controls/zm_image.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/jvcl/gradient.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/jvcl/roll_out.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"

namespace {

// The index is the food group, 0 to 4, and is shared with kGroupCaptions, the first five
// DayScores, plB, SBtn, Mem and FKeys. Reordering one of them alone would pair a score with
// another group's message.
const char* const kGroupCodes[kEvalGroups] = {"Ck", "Cf", "Cs", "Cm", "Cr"};
// These captions are also lookup words: Btn_HpDfn_Call passes the button's caption to ShowDfnHelp,
// so changing a text here changes which help entry is asked for.
const char* const kGroupCaptions[kEvalGroups] = {"主食", "副菜", "主菜", "乳製", "果物"};
// Columns 1 to 7 of this header row also supply chart labels, which Sindan_Chart_DispCall reads
// back from SGrid2 instead of from this table.
const char* const kDishTitles[10] = {"料理", "主食", "副菜", "主菜", "乳製", "果物", "計Sv", "Kcal", "塩分", "ｶﾘｳﾑ"};
const char* const kTotalsRowTitles[8] = {" ", "単位 ", "朝", "昼", "夕", "間", "計", "目標"};
// A food group's column, as wide as the daily record's.
constexpr Integer kGroupColWidth = 36;
// The class pictures of the group buttons: too little, about right, too much.
const TColor kClassColors[3] = {static_cast<TColor>(0xE0A040), static_cast<TColor>(0x40B040),
                                static_cast<TColor>(0x4040E0)};

// Left is a running x position, moved past whatever was placed so that calls can be chained. With
// Left at 6, the title "No" asks for a label of 8 + 7 * 2 = 22 pixels; the 56 wide edit then
// starts at 28 and Left ends at 90. An empty title makes no label. Owner frees the controls.
TEdit* NewHeaderEdit(TForm* Owner, TWinControl* Parent, const char* Name, const char* Title, Integer& Left,
                     Integer Width) {
  if (Title[0] != '\0') {
    auto* l = new TLabel(Owner);
    l->SetName(AnsiString("Lb_") + Name);
    l->SetParent(Parent);
    l->SetCaption(Title);
    l->SetBounds(Left, 10, 8 + 7 * static_cast<Integer>(AnsiString(Title).size()), 16);
    Left += l->Width();
  }
  auto* e = new TEdit(Owner);
  e->SetName(Name);
  e->SetParent(Parent);
  e->SetText("");
  e->SetReadOnly(true);
  e->SetBounds(Left, 6, Width, 22);
  Left += Width + 6;
  return e;
}


}  // namespace

// Scores up to 8 give 0, 9 to 11 give 1, and 12 or more give 2, so the chart's target of 10 sits
// in the middle class. The result is both an index into ImageList1 and the last part of a message
// key, so its numbering can't change on one side only.
Integer GroupScoreClass(Integer Score) { return Score <= 8 ? 0 : Score <= 11 ? 1 : 2; }

// Only a positive state gives "1"; zero and negative states share "0".
AnsiString GuidanceSexDigit(Integer SexState) { return SexState > 0 ? "1" : "0"; }

// Joins group code, sex digit and a two digit class: group 0, state 1 and score 10 give "Ck", "1"
// and "01", hence "Ck101". A group outside 0 to 4 returns an empty key instead of reading past the
// table.
AnsiString GroupMessageKey(Integer Group, Integer SexState, Integer Score) {
  if (Group < 0 || Group >= kEvalGroups) return AnsiString();
  return Format("%s%s%.2d", {AnsiString(kGroupCodes[Group]), GuidanceSexDigit(SexState), GroupScoreClass(Score)});
}

// All controls are made in code and owned by the form, which frees them. Their names matter:
// settings are stored under some of them, and Init_RedArray finds the memos and group buttons by
// name.
TRy_Kiroku2F::TRy_Kiroku2F(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_Kiroku2F");
  SetCaption("食事指導");
  SetClientWidth(1260);
  SetClientHeight(860);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  // The top bar.
  plButton2 = NewAlignedPanel(this, this, "plButton2", alTop, 34);
  // Each header field starts where the one before ended, so inserting or widening a field shifts
  // those after it up to the spin box. The three buttons at the right have fixed positions and
  // don't move along.
  Integer left = 6;
  E_Id = NewHeaderEdit(this, plButton2, "E_Id", "No", left, 56);
  E_Code = NewHeaderEdit(this, plButton2, "E_Code", "Cd", left, 96);
  E_Tday = NewHeaderEdit(this, plButton2, "E_Tday", "登録日", left, 70);
  E_Hsday0 = NewHeaderEdit(this, plButton2, "E_Hsday0", "設定日", left, 70);
  E_Name = NewHeaderEdit(this, plButton2, "E_Name", "", left, 140);
  auto* sama = new TLabel(this);
  sama->SetName("Lb_Sama");
  sama->SetParent(plButton2);
  sama->SetCaption("様");
  // The suffix label is tucked 4 pixels back into the 6 pixel gap left after the edit, and left
  // then grows by 16 to make room for it.
  sama->SetBounds(left - 4, 10, 18, 16);
  left += 16;
  E_Tosi = NewHeaderEdit(this, plButton2, "E_Tosi", "", left, 36);
  auto* sai = new TLabel(this);
  sai->SetName("Lb_Sai");
  sai->SetParent(plButton2);
  sai->SetCaption("才");
  sai->SetBounds(left - 4, 10, 18, 16);
  left += 16;
  EtSex = NewHeaderEdit(this, plButton2, "EtSex", "", left, 70);
  E_Fukui = NewHeaderEdit(this, plButton2, "E_Fukui", "腹囲", left, 50);
  SpinEdit1 = new TSpinEdit(this);
  SpinEdit1->SetName("SpinEdit1");
  SpinEdit1->SetParent(plButton2);
  // The same 5 to 15 range is applied to the stored value in FormCreate; change both together.
  SpinEdit1->SetMinValue(5);
  SpinEdit1->SetMaxValue(15);
  SpinEdit1->SetValue(9);
  SpinEdit1->SetBounds(left + 10, 6, 48, 22);
  BtnPrint = NewSpeedButton(this, plButton2, "BtnPrint", "印刷", 1010, 4, 70, 26);
  HelpBtn = NewSpeedButton(this, plButton2, "HelpBtn", "Help", 1084, 4, 60, 26);
  FmCloseBtn = NewSpeedButton(this, plButton2, "FmCloseBtn", "戻る", 1150, 4, 100, 26);

  MainSBar = new TStatusBar(this);
  MainSBar->SetName("MainSBar");
  MainSBar->SetParent(this);

  // The left panel: the meal frames beside the dishes, the totals, the spinning top and the date bar.
  KirokuPaL = NewAlignedPanel(this, this, "KirokuPaL", alLeft, 760);
  RyouriPl = NewAlignedPanel(this, KirokuPaL, "RyouriPl", alTop, 26);
  Gp_MainPL = NewAlignedPanel(this, KirokuPaL, "Gp_MainPL", alLeft, 170);
  for (Integer m = 0; m < 4; ++m) {
    GzDispFm[m] = new TGzDispFm(this);
    GzDispFm[m]->SetName("GzDispFm" + IntToStr(m));
    GzDispFm[m]->SetParent(Gp_MainPL);
    // Frames are stacked 150 pixels apart; the fourth is 110 high instead of 146.
    GzDispFm[m]->SetBounds(2, 2 + m * 150, 164, m == 3 ? 110 : 146);
  }
  auto* dishes = NewAlignedPanel(this, KirokuPaL, "Panel_SGrid", alClient, 0);
  SGrid1 = new TSGridEx(this);
  SGrid1->SetName("SGrid1");
  SGrid1->SetParent(dishes);
  SGrid1->SetAlign(alTop);
  SGrid1->SetColCount(10);
  // One row more than the total row's index, which makes the total the last row of the grid.
  SGrid1->SetRowCount(kShokujiTotalRow + 1);
  SGrid1->SetHeight(500);
  // The dish name's column and the food groups' as narrow as the daily record's: every column shows whole
  // beside the meal frames.
  SGrid1->SetColWidths(0, 160);
  for (Integer c = 1; c < 10; ++c) SGrid1->SetColWidths(c, kGroupColWidth);
  for (Integer c = 0; c < 10; ++c) SGrid1->SetCells(c, 0, kDishTitles[c]);
  SGrid1->SetCells(0, kShokujiTotalRow, "計");
  auto* lower = NewAlignedPanel(this, dishes, "Panel_Totals", alClient, 0);
  KomaImg = new TImage(this);
  KomaImg->SetName("KomaImg");
  KomaImg->SetParent(lower);
  KomaImg->SetAlign(alRight);
  KomaImg->SetWidth(170);
  KomaImg->SetStretch(true);
  KomaImg->SetProportional(true);
  SGrid2 = new TSmartGrid(this);
  SGrid2->SetName("SGrid2");
  SGrid2->SetParent(lower);
  SGrid2->SetAlign(alClient);
  SGrid2->SetColCount(10);
  SGrid2->SetRowCount(8);
  // The totals' every column beside the spinning top.
  SGrid2->SetColWidths(0, 60);
  for (Integer c = 1; c < 10; ++c) SGrid2->SetColWidths(c, kGroupColWidth);
  for (Integer c = 1; c < 10; ++c) SGrid2->SetCells(c, 0, kDishTitles[c]);
  for (Integer r = 0; r < 8; ++r) SGrid2->SetCells(0, r, kTotalsRowTitles[r]);
  ZmImgFm = new TZmImageFm(this);
  ZmImgFm->SetName("ZmImgFm");
  ZmImgFm->SetParent(this);
  // Stays hidden until a photo is asked for through GzDispSBtnClick.
  ZmImgFm->SetVisible(false);

  // The right panel.
  auto* right = NewAlignedPanel(this, this, "Panel_Right", alClient, 0);
  JvGradientHeaderPanel2 = new TJvGradientHeaderPanel(this);
  JvGradientHeaderPanel2->SetName("JvGradientHeaderPanel2");
  JvGradientHeaderPanel2->SetParent(right);
  JvGradientHeaderPanel2->SetAlign(alTop);
  JvGradientHeaderPanel2->SetHeight(150);
  JvGradientHeaderPanel2->SetLabelCaption("食事ﾊﾞﾗﾝｽ");
  GifAnim = new TJvGIFAnimator(this);
  GifAnim->SetName("GifAnim");
  GifAnim->SetParent(JvGradientHeaderPanel2);
  GifAnim->SetBounds(8, 24, 120, 120);
  SjLab = new TLabel(this);
  SjLab->SetName("SjLab");
  SjLab->SetParent(JvGradientHeaderPanel2);
  SjLab->SetCaption("");
  SjLab->SetBounds(140, 30, 150, 20);
  GifDpBtn = NewSpeedButton(this, JvGradientHeaderPanel2, "GifDpBtn", "動作切り替え", 140, 70, 120, 26);
  BnsHpBtn = NewSpeedButton(this, JvGradientHeaderPanel2, "BnsHpBtn", "バランスチェック参照", 140, 104, 160, 26);
  // One past the group buttons' tags of 1 to 5, which lets Btn_HpDfn_Call serve both kinds of
  // button.
  BnsHpBtn->SetTag(6);

  JvRollOut0 = new TJvRollOut(this);
  JvRollOut0->SetName("JvRollOut0");
  JvRollOut0->SetParent(right);
  JvRollOut0->SetAlign(alBottom);
  JvRollOut0->SetHeight(100);
  JvRollOut0->SetCaption("       身体状況");
  TKComFm = new TTKaradaComFm(this);
  TKComFm->SetName("TKComFm");
  TKComFm->SetParent(JvRollOut0);
  TKComFm->SetAlign(alClient);

  JvRollOut1 = new TJvRollOut(this);
  JvRollOut1->SetName("JvRollOut1");
  JvRollOut1->SetParent(right);
  JvRollOut1->SetAlign(alTop);
  // Controls aligned to the top are stacked by their Top value, so 200 puts this panel below the
  // 150 high header.
  JvRollOut1->SetTop(200);
  JvRollOut1->SetHeight(100);
  JvRollOut1->SetCaption("        バランスチェック");
  Chart1 = new TChart(this);
  Chart1->SetName("Chart1");
  Chart1->SetParent(JvRollOut1);
  Chart1->SetAlign(alClient);
  Chart1->Legend()->SetVisible(false);
  Series1 = new TAreaSeries(this);
  Series1->SetName("Series1");
  Series1->SetParentChart(Chart1);
  Series1->SetSeriesColor(static_cast<TColor>(0xE0C080));
  Series2 = new TLineSeries(this);
  Series2->SetName("Series2");
  Series2->SetParentChart(Chart1);
  Series2->SetSeriesColor(clRed);

  MCmtRed = new TJvRichEdit(this);
  MCmtRed->SetName("MCmtRed");
  MCmtRed->SetParent(right);
  MCmtRed->SetAlign(alBottom);
  MCmtRed->SetHeight(120);
  MCmtRed->SetReadOnly(true);
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(right);
  Memo1->SetAlign(alBottom);
  Memo1->SetHeight(120);
  Memo1->SetReadOnly(true);
  Memo1->SetVisible(false);

  Panel9 = NewAlignedPanel(this, right, "Panel9", alClient, 0);
  for (Integer g = 0; g < kEvalGroups; ++g) {
    plB[g] = new TplButton(this);
    plB[g]->SetName("plB" + IntToStr(g));
    plB[g]->SetParent(Panel9);
    plB[g]->SetCaption("");
    plB[g]->CaptionA()->SetCaption("");
    plB[g]->SetBounds(2, 2 + g * 60, 70, 56);
    SBtn[g] = NewSpeedButton(this, plB[g], ("SBtn" + IntToStr(g)).c_str(), kGroupCaptions[g], 4, 30, 62, 22);
    // Tags start at 1, so a button whose tag was left at the default 0 matches no group in
    // Btn_HpDfn_Call.
    SBtn[g]->SetTag(g + 1);
    Mem[g] = new TMemo(this);
    Mem[g]->SetName("Mem" + IntToStr(g));
    Mem[g]->SetParent(Panel9);
    Mem[g]->SetReadOnly(true);
    Mem[g]->SetBounds(76, 2 + g * 60, 400, 56);
  }

  WinPlace3 = new TWinPlace(this);
  WinPlace3->SetName("WinPlace3");
  ImageList1 = new TImageList(this);
  ImageList1->SetName("ImageList1");
  ImageList1->SetWidth(24);
  ImageList1->SetHeight(24);
  // Pictures are added in class order, so the list index equals the result of GroupScoreClass.
  // TColor holds blue in its high byte, which makes the three discs blue, green and red.
  for (TColor colour : kClassColors) {
    TBitmap picture;
    picture.SetSize(24, 24);
    picture.Canvas()->Brush()->SetColor(clWhite);
    picture.Canvas()->FillRect(Rect(0, 0, 24, 24));
    picture.Canvas()->Brush()->SetColor(colour);
    picture.Canvas()->Ellipse(2, 2, 22, 22);
    // White is the mask colour, so only the disc is drawn and the corners stay transparent.
    ImageList1->AddMasked(&picture, clWhite);
  }

  FmCloseBtn->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };
  BtnPrint->OnClick = [this](TObject* s) { BtnPrintClick(s); };
  HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
  SpinEdit1->OnChange = [this](TObject* s) { SpinEdit1Change(s); };
  GifDpBtn->OnClick = [this](TObject* s) { GifDpBtnClick(s); };
  for (TSpeedButton* b : SBtn) b->OnClick = [this](TObject* s) { Btn_HpDfn_Call(s); };
  BnsHpBtn->OnClick = [this](TObject* s) { Btn_HpDfn_Call(s); };
  // Only the first three frames get the photo handler; the fourth is left out of the loop.
  for (Integer m = 0; m < 3; ++m) GzDispFm[m]->SBtn1->OnClick = [this](TObject* s) { GzDispSBtnClick(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FormCanResize(s, w, h, r); };
  // DoCreate comes last because FormCreate uses nearly every control built above, and OnCreate has
  // to be assigned before it can be fired.
  EndLoading();
  DoCreate();
}

// The destroy handler is fired from here, while the controls and FGif still exist, since
// FormDestroy reads their sizes and values.
TRy_Kiroku2F::~TRy_Kiroku2F() { DoDestroy(); }

// The settings section is the form's name, so renaming the form would leave stored sizes behind
// under the old one.
AnsiString TRy_Kiroku2F::IniSection() const { return Name(); }

TImage* TRy_Kiroku2F::RowImage(Integer Row) const { return MealFrameRowImage(GzDispFm, Row); }

// Looks the controls up by the names given in the constructor, so the patterns here and there have
// to stay in step. FCollected then opens ZoomSet and FormCanResize, which return early until this
// has run.
void TRy_Kiroku2F::Init_RedArray() {
  for (Integer g = 0; g < kEvalGroups; ++g) {
    Mem[g] = dynamic_cast<TMemo*>(FindComponent(Format("Mem%d", {g})));
    plB[g] = dynamic_cast<TplButton*>(FindComponent(Format("plB%d", {g})));
    Mem[g]->SetTag(g);
  }
  FCollected = true;
}

void TRy_Kiroku2F::FormCreate(TObject*) {
  FGif = std::make_unique<TGIFImage>();
  LoadGridColWidths(Name(), "SGrid1", SGrid1);
  LoadGridColWidths(Name(), "SGrid2", SGrid2);
  WinPlace3->RestorePlacement();
  const AnsiString section = IniSection();
  // Without stored widths the panels keep their design widths: a first opening shows the dishes.
  KirokuPaL->SetWidth(std::max<Integer>(10, IniReadInt(section, "KirokuPaL", 760)));
  // A stored width below 10 is raised to 10, so the panel can't come back with no width at all.
  Gp_MainPL->SetWidth(std::max<Integer>(10, IniReadInt(section, "Gp_MainPL", 170)));
  JvRollOut0->SetHeight(IniReadInt(section, "JvRollOut0", 100));
  JvRollOut1->SetHeight(IniReadInt(section, "JvRollOut1", 100));
  // Replaces the constructor's 9 with the stored size, or 10 if none is stored. Values outside the
  // range are pulled in: a stored 20 becomes 15. FCollected is still false here, so a change event
  // fired by this line resizes nothing.
  SpinEdit1->SetValue(std::clamp<Integer>(IniReadInt(section, "SpinEdit", 10), 5, 15));
  // Today and an empty code are only starting values; Kiroku2_Call sets the real ones after
  // construction and before the form is shown.
  FDay = Date();
  FKcode.clear();
  Init_RedArray();
  MainSBar->SetVisible(!SmallScreenFlag);
  ZmImgFm->ZmIni_Read(section, false);
  TKComFm->SmallScreen = SmallScreenFlag;
  TKComFm->KaradaCom_Init();
  // The body panel is never lower than its comments' two lines a bar.
  JvRollOut0->SetHeight(std::max(JvRollOut0->Height(), JvRollOut0->ButtonHeight() + TKComFm->NeededHeight()));
}

// Writes the same keys that FormCreate reads; a key changed in one place must be changed in the
// other.
void TRy_Kiroku2F::FormDestroy(TObject*) {
  SaveGridColWidths(Name(), "SGrid1", SGrid1);
  SaveGridColWidths(Name(), "SGrid2", SGrid2);
  WinPlace3->SavePlacement();
  const AnsiString section = IniSection();
  IniWriteInt(section, "KirokuPaL", KirokuPaL->Width());
  IniWriteInt(section, "Gp_MainPL", Gp_MainPL->Width());
  IniWriteInt(section, "JvRollOut0", JvRollOut0->Height());
  IniWriteInt(section, "JvRollOut1", JvRollOut1->Height());
  IniWriteInt(section, "SpinEdit", SpinEdit1->Value());
  ZmImgFm->ZmIni_Write(section);
  GifAnim->SetAnimate(false);
  // The animator is stopped and gives up the picture before FGif frees it.
  GifAnim->SetImage(nullptr);
  FGif.reset();
}

// Runs on each activation, not just the first, so the saved day is loaded and evaluated again
// whenever the form becomes active.
void TRy_Kiroku2F::FormActivate(TObject*) {
  JvRollOut0->SetVisible(true);
  GifAnim->SetAnimate(true);
  for (TMemo* m : Mem) m->SetScrollBars(ssNone);
  FormActivateInit();
  Tavelin_DispCall();
}

// RKoz2Frame goes first because KaradaCom_set takes the name from E_Name. Sindan_2SindanArray must
// precede Sindan_MsegDisp, which picks its messages by DayScores.
void TRy_Kiroku2F::FormActivateInit() {
  RKoz2Frame();
  Disp_1();
  TKComFm->KaradaCom_set(E_Name->Text(), CurKojin.ActivityText);
  // The inner call fills FRows and FPhotos before the outer one draws them; its result only says
  // whether a saved day was found.
  Shokuji_AsayuDisp(Shokuji_DataGet(FDay));
  RyouriPl->SetCaption(FormatDateByLayout(1, FDay));
  Sindan_2SindanArray();
  Sindan_MsegDisp();
  MoveMouseToControl(GifDpBtn, 3, 1);
}

// Missing values show as blanks instead of numbers: a registration date below 1, a negative age
// and a waist of exactly 0. An age of 0 is a real value and is shown.
void TRy_Kiroku2F::RKoz2Frame() {
  TKojinKoz& k = CurKojin;
  E_Id->SetText(Format("  %5d", {k.Id}));
  E_Code->SetText("  " + FKcode);
  E_Tday->SetText(k.RegDate < 1 ? AnsiString() : FormatDateByCode(0, k.RegDate));
  E_Hsday0->SetText(CurKokyaku.N1 < 1 ? AnsiString() : FormatDateByCode(0, CurKokyaku.N1));
  E_Name->SetText(k.Name);
  E_Tosi->SetText(k.Age < 0 ? AnsiString() : IntToStr(k.Age));
  EtSex->SetText(k.SexText);
  E_Fukui->SetText(k.Waist == 0 ? AnsiString() : FloatToFixedText(5, 1, k.Waist));
  UpdateKojinKarada(k);
}

void TRy_Kiroku2F::Disp_1() {
  static const char* const kMeals[4] = {"朝", "昼", "夕", "間"};
  for (Integer m = 0; m < 4; ++m) {
    GzDispFm[m]->DispInit(m + 1, true, false, false, false);
    GzDispFm[m]->plBtn1->CaptionA()->SetCaption(kMeals[m]);
  }
}

bool TRy_Kiroku2F::Shokuji_DataGet(TDateTime Day) { return LoadSavedDayView(FKcode, Day, FRows, FPhotos); }

void TRy_Kiroku2F::Shokuji_AsayuDisp(bool Found) {
  // With no saved day the rows are reset first, so the grid doesn't go on showing rows held from
  // an earlier load.
  if (!Found) InitMatrix(FRows);
  ShowSavedDayView(SGrid1, GzDispFm, FRows, FPhotos);
}

void TRy_Kiroku2F::Shokuji_Calculat() { SumDishRows(FRows); }

// The evaluation runs first because the chart reads its scores right afterwards. The animation is
// then loaded from the path EvalAnimationPath returns and handed over by Tavelin_DispCall.
void TRy_Kiroku2F::Sindan_2SindanArray() {
  DayEvaluation(SGrid2);
  Sindan_Chart_DispCall();
  const AnsiString path = EvalAnimationPath();
  // Starting from an empty picture means a missing file shows no animation instead of keeping the
  // previous one.
  FGif = std::make_unique<TGIFImage>();
  if (FileExists(path)) {
    try {
      FGif->LoadFromFile(path);
    } catch (const Exception&) {
      // A file that is no picture leaves the animation empty, as a missing one does.
      FGif = std::make_unique<TGIFImage>();
    }
  }
  Tavelin_DispCall();
}

void TRy_Kiroku2F::Sindan_Chart_DispCall() {
  Series1->Clear();
  Series2->Clear();
  static const char* const kMeals[3] = {"朝", "昼", "夜"};
  for (Integer k = 1; k <= 10; ++k) {
    // Ten points come from three sources: 1 to 5 are the food groups from the header row, 6 to 8
    // the meals, and 9 and 10 step back by three to header columns 6 and 7. So point 6 uses
    // kMeals[0] and point 9 is labelled 計Sv. DayScores has the same order, counted from 0.
    const AnsiString label = k <= 5 ? SGrid2->Cells(k, 0) : k <= 8 ? AnsiString(kMeals[k - 6]) : SGrid2->Cells(k - 3, 0);
    Series1->Add(DayScores[k - 1], label);
    // The line marks the target, 10, at every point.
    Series2->Add(10, label);
  }
}

void TRy_Kiroku2F::Tavelin_DispCall() {
  // A picture without frames is treated like no picture, and the frame index below is reset only
  // if there is a frame to go to.
  GifAnim->SetImage(FGif && FGif->FrameCount() > 0 ? FGif.get() : nullptr);
  GifAnim->SetAnimate(true);
  GifAnim->SetLoop(GifAnim->Image()->Looping());
  if (GifAnim->Image()->FrameCount() > 0) GifAnim->SetFrameIndex(0);
  SjLab->SetCaption(CurHyouka.Text);
}

// For each group one score selects both the coloured disc and the text section: the class is the
// picture index and also goes into the key kept in FKeys. The advice below the groups is written
// afterwards.
void TRy_Kiroku2F::Sindan_MsegDisp() {
  for (Integer g = 0; g < kEvalGroups; ++g) {
    const Integer score = DayScores[g];
    ImageListToPicture(ImageList1, GroupScoreClass(score), plB[g]->Image()->Picture());
    plB[g]->Invalidate();
    FKeys[g] = GroupMessageKey(g, CurKojin.SexState, score);
    // Emptied first so that no text from the last evaluation remains.
    Mem[g]->Lines()->Clear();
    DfnSectionToEditor(kMainDfnFile, FKeys[g], Mem[g]);
  }
  EvalClasses();
  MCmtRed->Clear();
  MealAdviceShow(MCmtRed);
  // Applied last, so the newly written texts take the size chosen in the spin box.
  ZoomSet(SpinEdit1->Value());
}

// Callable with any source for the value: the spin box is brought into line first. If that fires
// its change event, the nested call finds both values equal and doesn't set it again. The memos
// take the value as font size, the rich edit as a zoom of ten times that, so 10 means size 10 and
// zoom 100.
void TRy_Kiroku2F::ZoomSet(Integer Value) {
  if (SpinEdit1->Value() != Value) SpinEdit1->SetValue(Value);
  if (!FCollected) return;
  for (TMemo* m : Mem) m->Font()->SetSize(Value);
  Memo1->Font()->SetSize(Value);
  MCmtRed->SetZoom(Value * 10);
}

void TRy_Kiroku2F::SpinEdit1Change(TObject*) { ZoomSet(SpinEdit1->Value()); }

void TRy_Kiroku2F::FmCloseBtnClick(TObject*) { Close(); }

void TRy_Kiroku2F::HelpBtnClick(TObject*) { ShowHelpByName(0, "46"); }

void TRy_Kiroku2F::GifDpBtnClick(TObject*) { GifAnim->SetAnimate(!GifAnim->Animate()); }

// Shared by the five group buttons and BnsHpBtn, told apart by tag. Other senders and other tags
// do nothing.
void TRy_Kiroku2F::Btn_HpDfn_Call(TObject* Sender) {
  auto* button = dynamic_cast<TSpeedButton*>(Sender);
  if (button == nullptr) return;
  const Integer tag = button->Tag();
  if (tag >= 1 && tag <= kEvalGroups) {
    ShowDfnHelp(button->Caption(), 2);
  } else if (tag == 6) {
    ShowDfnHelp("バランスチェック", 2);
  }
}

void TRy_Kiroku2F::GzDispSBtnClick(TObject* Sender) {
  auto* control = dynamic_cast<TControl*>(Sender);
  if (control == nullptr) return;
  // Must stay a named local: it lives until the handler returns and so spans the photo call below.
  // An unnamed temporary would be gone before it.
  const TPhotoNamesSwap photos(FPhotos);
  GzDispShowPhoto(control, ZmImgFm, FPhotoPoint);
}

// Swaps the rich edit for Memo1 while the form image is printed, carrying over the text but not
// its formatting. Both exits swap them back; the catch block does so before passing the exception
// on, so a failed print doesn't leave the advice hidden.
void TRy_Kiroku2F::BtnPrintClick(TObject*) {
  MCmtRed->SetVisible(false);
  Memo1->Lines()->SetText(MCmtRed->Text());
  Memo1->SetVisible(true);
  try {
    PrintFormImage(this, poLandscape);
  } catch (...) {
    Memo1->SetVisible(false);
    MCmtRed->SetVisible(true);
    throw;
  }
  Memo1->SetVisible(false);
  MCmtRed->SetVisible(true);
}

void TRy_Kiroku2F::FormCanResize(TObject*, Integer&, Integer&, bool&) {
  // Resizing can be reported while the form is still being built, before the controls used below
  // have been collected.
  if (!FCollected) return;
  const Integer rows1 = SGrid1->RowCount();
  // Two pixels a row are set aside before the height is shared out. At 8 or less the whole layout
  // is left as it was, which also keeps the h - 4 below positive.
  const Integer h = (SGrid1->Height() - 2 * rows1) / rows1;
  if (h <= 8) return;
  SGrid1->SetDefaultRowHeight(h);
  SGrid1->SetRowHeights(20, h - 4);
  for (Integer m = 0; m < 3; ++m) GzDispFm[m]->SetHeight(6 * h + 8);
  const Integer rows2 = SGrid2->RowCount();
  // With 8 rows and a height of 200 this gives (200 - 16) / 8 = 23. The floor of 1 covers a panel
  // squeezed to almost nothing.
  SGrid2->SetDefaultRowHeight(std::max<Integer>(1, (SGrid2->Height() - 2 * rows2) / rows2));
  const Integer each = Panel9->Height() / kEvalGroups;
  for (Integer g = 0; g < kEvalGroups - 1; ++g) {
    plB[g]->SetBounds(2, g * each, 70, each);
    Mem[g]->SetBounds(76, g * each, Panel9->Width() - 78, each);
  }
  // The last group takes what the integer division left over: a height of 303 gives four groups 60
  // each and the fifth 63, so no strip stays uncovered.
  const Integer rest = std::max<Integer>(0, Panel9->Height() - (kEvalGroups - 1) * each);
  plB[kEvalGroups - 1]->SetBounds(2, (kEvalGroups - 1) * each, 70, rest);
  Mem[kEvalGroups - 1]->SetBounds(76, (kEvalGroups - 1) * each, Panel9->Width() - 78, rest);
}

// The code selects only the saved day; the personal data shown comes from CurKojin, which isn't
// loaded here, so the caller must have set it to the same client. KomaImage and Totals may be null
// and are then skipped.
void Kiroku2_Call(Integer Mode, const AnsiString& Code, TImage* KomaImage, TStringGrid* Totals, TDateTime Date) {
  // Zero stands for today. The parameter hides the function of the same name, hence the leading
  // colons.
  if (Date == 0) Date = ::Date();
  std::unique_ptr<TRy_Kiroku2F> form(new TRy_Kiroku2F(Application));
  form->SetKcode(Code);
  form->E_Code->SetText(Code);
  form->SetDay(Date);
  form->SetMode(Mode);
  if (KomaImage != nullptr) form->KomaImg->Picture()->Assign(KomaImage->Picture());
  // Has to happen before ShowModal, since activation evaluates this grid at once.
  if (Totals != nullptr) CopyGridCells(Totals, form->SGrid2);
  // Returns only after the form is closed; the unique_ptr then destroys it, which saves the
  // layout.
  form->ShowModal();
}
