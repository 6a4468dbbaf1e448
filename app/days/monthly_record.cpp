/*
 * Shows one client's month as a calendar beside two pages, one with meals and one with weights,
 * and lets the weights of a week be entered and saved. Window, read for the client's code and the
 * frame's date, feeds the cell notes, charts and week grid. A month change runs from the frame's
 * DateEd through the registered host handler to ChangCallendar_Call, which reads Window anew, and
 * only then are the current cell and the page brought up to date. The calendar's current row
 * chooses the week that is shown and saved. ScreenDate outlives the form and carries the date
 * between openings.
 */
#include "app/days/monthly_record.h"

#include <algorithm>
#include <memory>

#include "app/clients/client_select.h"
#include "app/clients/goal_help.h"
#include "app/clients/photo_frame.h"
#include "app/days/daily_record.h"
#include "app/days/month_calendar.h"
#include "app/days/saved_day_view.h"
#include "app/meal_record.h"
#include "app/week/weekly_sheet.h"
#include "base/date_texts.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "services/help_dfn.h"
#include "base/grid_helpers.h"
#include "base/help.h"
#include "base/ini_settings.h"
#include "base/input_fields.h"
#include "base/month_calendar.h"
#include "base/mouse_pointer.h"
#include "base/screen_services.h"
#include "base/view_helpers.h"
#include "controls/pl_button.h"
#include "controls/s_grid2.h"
#include "controls/s_grid_ex.h"
#include "controls/win_place.h"
#include "controls/zm_image.h"
#include "platform/chart/chart.h"
#include "platform/chart/chart_axis.h"
#include "platform/chart/series.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/roll_out.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"

namespace {

// The snacks' frame on the dish page: two places in one row.
constexpr Integer kSnackFrameHeight = 100;

// One title for each of SGrid1's ten columns, so the array and the column count set in the
// constructor must change together.
const char* const kDishTitles[10] = {"料理", "主食", "副菜", "主菜", "乳製", "果物", "計Sv", "Kcal", "塩分", "ｶﾘｳﾑ"};
// The empty first item stands for the heading row, so item 1 falls on grid row 1 when FormCreate
// fills column 0.
const char* const kWeightRowTitles = ",起床直後,就寝直前,y1,y2,y3,";
const char* const kWeekdayTitles[7] = {"日", "月", "火", "水", "木", "金", "土"};
// Read by position against the averages of MealChartData, so the order matters and there must be
// at least kAveragedScores items.
const char* const kAveragedLabels = "主食,副菜,主菜,乳製,果実,朝食,昼食,夕食,合計,熱量";

const char* const kHintCalendarMeals =
    "クリックで、当日料理内容を表示します。ダブルクリックで、食事記録画面に移ります。";
const char* const kHintCalendarWeights = "ダブルクリックで、体重・検査入力と登録ができます。";
const char* const kHintWeightGrid = "登録時は必ず、登録ボタンを押してください。";
const char* const kHintSave = "入力モ－ドです。検査デ-タなどを入力できます。登録時にこのボタンを押します。";
const char* const kHintCancel = "入力された内容を、登録せずにを元に戻ります。";
const char* const kEntryCaption = "入力後は、登録ボタンで確定します。";

// These indexes follow the order in which the constructor adds TabSheet1 and TabSheet2 to the page
// control.
constexpr Integer kPageMeals = 0;
constexpr Integer kPageWeights = 1;

// A single date for all instances of the form. It starts as today on the first call and keeps its
// value after a form is gone.
TDateTime& ScreenDate() {
  static TDateTime date = Date();
  return date;
}


// Left goes in as this edit's position and comes out as the next one's. The first edit at 6 with
// width 56 moves it to 6 + 56 + 4 = 66, so the calls must run in display order.
TEdit* NewHeaderEdit(TComponent* Owner, TWinControl* Parent, const char* Name, Integer& Left, Integer Width) {
  auto* e = new TEdit(Owner);
  e->SetName(Name);
  e->SetParent(Parent);
  e->SetText("");
  e->SetReadOnly(true);
  e->SetBounds(Left, 5, Width, 22);
  Left += Width + 4;
  return e;
}

TChart* NewChart(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align, Integer Height) {
  auto* c = new TChart(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetAlign(Align);
  // A chart that fills its parent gets its height from the layout, so Height counts only for the
  // other alignments.
  if (Align != alClient) c->SetHeight(Height);
  c->Legend()->SetVisible(false);
  c->BottomAxis()->SetDateTimeFormat("dd");
  return c;
}

template <class T>
T* NewSeries(TComponent* Owner, TChart* Chart, const char* Name, const char* Title) {
  auto* s = new T(Owner);
  s->SetName(Name);
  s->SetTitle(Title);
  s->SetParentChart(Chart);
  return s;
}

void CirclePointer(TPointSeries* Series) {
  Series->Pointer()->SetStyle(psCircle);
  Series->Pointer()->SetHorizSize(4);
  Series->Pointer()->SetVertSize(4);
}

// A point turns red only when the caller asks for colours and the point is marked. Otherwise
// clTeeColor leaves it in the series' own colour.
void AddPoints(TChartSeries* Series, const std::vector<TChartPoint>& Points, bool Colour) {
  for (const TChartPoint& p : Points) {
    Series->AddXY(p.Day, p.Value, p.Label, Colour && p.Red ? clRed : clTeeColor);
  }
}

// The monthly record behind a calendar frame whose parent is its "KirokuPaL".
void MonthCalendarChanged(TWinControl* Host, TObject* Sender) {
  // The handler is found by panel name alone, so the cast makes sure that the form around the
  // panel really is this one. Another form, or no form, is passed over.
  if (auto* form = dynamic_cast<TRy_CkMonthF*>(GetParentForm(Host))) form->CalList3Change(Sender);
}

}  // namespace

TDateTime CkMonthScreenDate() { return ScreenDate(); }

TRy_CkMonthF::TRy_CkMonthF(TComponent* AOwner) : TForm(AOwner) {
  // Registered before the frame exists, so that the first notice, sent from within FrameCreate,
  // already finds its handler.
  RegisterCalList3Host("KirokuPaL", MonthCalendarChanged);
  BeginLoading();
  SetName("Ry_CkMonthF");
  SetCaption("食事・体重の記録表");
  SetClientWidth(1260);
  SetClientHeight(860);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  // The header.
  plButton2 = NewAlignedPanel(this, this, "plButton2", alTop, 34);
  Integer left = 6;
  E_Id = NewHeaderEdit(this, plButton2, "E_Id", left, 56);
  E_Code = NewHeaderEdit(this, plButton2, "E_Code", left, 96);
  E_Tday = NewHeaderEdit(this, plButton2, "E_Tday", left, 70);
  s_Sday = NewHeaderEdit(this, plButton2, "s_Sday", left, 70);
  E_Name = NewHeaderEdit(this, plButton2, "E_Name", left, 140);
  E_Tosi = NewHeaderEdit(this, plButton2, "E_Tosi", left, 36);
  EtSex = NewHeaderEdit(this, plButton2, "EtSex", left, 70);
  // After the seven edits left is 572, which puts the button at 576.
  BtnSearch = NewSpeedButton(this, plButton2, "BtnSearch", "検索", left + 4, 4, 60, 26);
  BtnSearch->SetHint("既に、登録が終わっていたら");
  SidouIraiBtn = NewSpeedButton(this, plButton2, "SidouIraiBtn", "送信", 900, 4, 80, 26);
  SidouIraiBtn->SetHint("依頼ファイル転送");
  ScCopyBtn = NewSpeedButton(this, plButton2, "ScCopyBtn", "印", 1000, 4, 40, 26);
  ScCopyBtn->SetHint("画面ｺﾋﾟ-");
  HelpBtn = NewSpeedButton(this, plButton2, "HelpBtn", "?", 1046, 4, 40, 26);
  HelpBtn->SetHint("Help");
  FmCloseBtn = NewSpeedButton(this, plButton2, "FmCloseBtn", "戻る", 1150, 4, 100, 26);
  for (TSpeedButton* b : {BtnSearch, SidouIraiBtn, ScCopyBtn, HelpBtn}) b->SetShowHint(true);

  MainSBar = new TStatusBar(this);
  MainSBar->SetName("MainSBar");
  MainSBar->SetParent(this);
  MainSBar->Panels()->Add()->SetWidth(700);
  MainSBar->Panels()->Add()->SetWidth(300);

  // The calendar on the left, the comment strip under it.
  KirokuPaL = NewAlignedPanel(this, this, "KirokuPaL", alLeft, 560);
  ComentPnL = NewAlignedPanel(this, KirokuPaL, "ComentPnL", alBottom, 10);
  CalFm = new TCalList3Fm(this);
  CalFm->SetParent(KirokuPaL);
  CalFm->SetAlign(alClient);
  // These handlers sit on the frame's own controls, so CalFmSg1Click and CalFmDateEdChange have to
  // call the frame's methods themselves for its date and notices to keep working.
  CalFm->Sg1->OnClick = [this](TObject* s) { CalFmSg1Click(s); };
  CalFm->Sg1->OnDblClick = [this](TObject* s) { CalFmSg1DblClick(s); };
  // A right press takes the pointer to the send button. The date isn't changed here.
  CalFm->Sg1->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, Integer, Integer) {
    if (b == mbRight) MoveMouseToControl(SidouIraiBtn, 0, 1);
  };
  CalFm->Sg1->OnMouseEnter = [this](TObject* s) { CalFmSg1MouseEnter(s); };
  CalFm->Sg1->OnMouseLeave = [this](TObject* s) { CalFmSg1MouseLeave(s); };
  CalFm->WeekPaL->OnItemClick = [this](TObject* s, Integer i) { CalFmWeekPaLItemClick(s, i); };
  CalFm->DateEd->OnChange = [this](TObject* s) { CalFmDateEdChange(s); };

  // The pages.
  KirokuPageCon = new TPageControl(this);
  KirokuPageCon->SetName("KirokuPageCon");
  KirokuPageCon->SetParent(this);
  KirokuPageCon->SetAlign(alClient);
  TabSheet1 = new TTabSheet(this);
  TabSheet1->SetName("TabSheet1");
  TabSheet1->SetPageControl(KirokuPageCon);
  TabSheet1->SetCaption("食事調査");
  TabSheet2 = new TTabSheet(this);
  TabSheet2->SetName("TabSheet2");
  TabSheet2->SetPageControl(KirokuPageCon);
  TabSheet2->SetCaption("体重記録");

  // "食事調査": the meal frames and dishes, the meal chart and the averaged chart.
  JvRollOut1 = new TJvRollOut(this);
  JvRollOut1->SetName("JvRollOut1");
  JvRollOut1->SetParent(TabSheet1);
  JvRollOut1->SetAlign(alBottom);
  JvRollOut1->SetHeight(200);
  JvRollOut1->SetCaption("        バランスチェック");
  // On the roll-out's bar, in the room its caption leaves before the title: the chart fills the rest.
  BnsHpBtn = NewSpeedButton(this, JvRollOut1, "BnsHpBtn", "?", 4, 1, 26, JvRollOut1->ButtonHeight() - 2);
  BnsHpBtn->SetHint("バランスチェック参照");
  Chart3 = NewChart(this, JvRollOut1, "Chart3", alClient, 0);
  // Only the upper end is fixed, at 20. The lower end stays automatic.
  Chart3->RightAxis()->SetAutomaticMaximum(false);
  Chart3->RightAxis()->SetMaximum(20);
  AreaSeries1 = NewSeries<TAreaSeries>(this, Chart3, "AreaSeries1", "");
  AreaSeries1->SetVertAxis(aRightAxis);
  AreaSeries1->SetSeriesColor(static_cast<TColor>(0xE0C080));
  LineSeries1 = NewSeries<TLineSeries>(this, Chart3, "LineSeries1", "");
  LineSeries1->SetVertAxis(aRightAxis);
  LineSeries1->SetSeriesColor(clRed);

  Chart2 = NewChart(this, TabSheet1, "Chart2", alBottom, 180);
  Chart2->RightAxis()->SetMinMax(1, 20);
  PointSeries1 = NewSeries<TPointSeries>(this, Chart2, "PointSeries1", "食事評価");
  PointSeries1->SetVertAxis(aRightAxis);
  CirclePointer(PointSeries1);

  Gp_MainPL = NewAlignedPanel(this, TabSheet1, "Gp_MainPL", alLeft, 170);
  // The bar, then the four meal frames under each other, whatever heights the window gives them.
  GpBtn0 = NewSpeedButton(this, Gp_MainPL, "GpBtn0", "選択テ－ブル", 2, 2, 164, 22);
  GpBtn0->SetAlign(alTop);
  for (Integer m = 0; m < 4; ++m) {
    GzDispFm[m] = new TGzDispFm(this);
    GzDispFm[m]->SetName("GzDispFm" + IntToStr(m));
    GzDispFm[m]->SetParent(Gp_MainPL);
    // The tops 26, 156, 286 and 416 give the order in which alTop stacks the frames. The heights
    // set here hold until FormCanResize shares out the panel.
    GzDispFm[m]->SetBounds(2, 26 + m * 130, 164, m == 3 ? kSnackFrameHeight : 126);
    GzDispFm[m]->SetAlign(alTop);
    GzDispFm[m]->SBtn1->OnClick = [this](TObject* s) { GzDispSBtnClick(s); };
  }
  SGrid1 = new TSGridEx(this);
  SGrid1->SetName("SGrid1");
  SGrid1->SetParent(TabSheet1);
  SGrid1->SetAlign(alClient);
  SGrid1->SetColCount(10);
  // Row 0 holds the titles and the last row the total, hence one row more than the total's index.
  SGrid1->SetRowCount(kShokujiTotalRow + 1);
  SGrid1->SetColWidths(0, 160);
  SGrid1->SetOptions(SGrid1->Options() | goRowSelect);
  for (Integer c = 0; c < 10; ++c) SGrid1->SetCells(c, 0, kDishTitles[c]);
  SGrid1->SetCells(0, kShokujiTotalRow, "計");

  // "体重記録": the weight chart, the week tabs and grid and the entry panel.
  Chart1 = NewChart(this, TabSheet2, "Chart1", alTop, 360);
  Chart1->Title()->Text()->SetText("体重測定値");
  Chart1->Title()->SetVisible(true);
  Chart1->Legend()->SetVisible(true);
  Chart1->RightAxis()->SetMinMax(1, 16);
  Chart1->TopAxis()->SetDateTimeFormat("dd");
  Series7 = NewSeries<TAreaSeries>(this, Chart1, "Series7", "起床直後");
  // The morning series uses the top axis while the night series stays on the bottom one, so
  // Taijyuu_Chart_DispCall has to give both axes the same range.
  Series7->SetHorizAxis(aTopAxis);
  Series6 = NewSeries<TAreaSeries>(this, Chart1, "Series6", "就寝直前");
  Series1 = NewSeries<TPointSeries>(this, Chart1, "Series1", "食事評価");
  Series1->SetVertAxis(aRightAxis);
  CirclePointer(Series1);
  Series2 = NewSeries<TBarSeries>(this, Chart1, "Series2", "ｙ1");
  Series3 = NewSeries<TPointSeries>(this, Chart1, "Series3", "ｙ2");
  Series4 = NewSeries<TPointSeries>(this, Chart1, "Series4", "ｙ3");
  for (TChartSeries* s : std::initializer_list<TChartSeries*>{Series2, Series3, Series4}) {
    s->SetVertAxis(aRightAxis);
    s->SetShowInLegend(false);
  }

  TaijyuInpPnL = new TJvRollOut(this);
  TaijyuInpPnL->SetName("TaijyuInpPnL");
  TaijyuInpPnL->SetParent(TabSheet2);
  TaijyuInpPnL->SetAlign(alTop);
  // Both controls are alTop, and a top of 400 below the chart's height of 360 puts the roll-out
  // under the chart.
  TaijyuInpPnL->SetTop(400);
  TaijyuInpPnL->SetButtonHeight(3);
  TaijyuInpPnL->SetCaption("");
  TjInpPnL = NewAlignedPanel(this, TaijyuInpPnL, "TjInpPnL", alRight, 200);
  SaveOK_Btn = NewSpeedButton(this, TjInpPnL, "SaveOK_Btn", "登録", 4, 4, 90, 28);
  SaveCancel_Btn = NewSpeedButton(this, TjInpPnL, "SaveCancel_Btn", "中止", 100, 4, 90, 28);
  // Under its bar the roll-out has the room of the entry's buttons.
  TaijyuInpPnL->SetHeight(3 + SaveOK_Btn->Top() + SaveOK_Btn->Height() + 4);
  TjInpPnL->SetVisible(false);

  SgwTb = new TTabControl(this);
  SgwTb->SetName("SgwTb");
  SgwTb->SetParent(TabSheet2);
  SgwTb->SetAlign(alClient);
  Sg_Wait = new TSGridEx(this);
  Sg_Wait->SetName("Sg_Wait");
  Sg_Wait->SetParent(SgwTb);
  Sg_Wait->SetAlign(alClient);
  Sg_Wait->SetColCount(8);
  // Row 0 is the heading and rows 1 to 5 are the two weights and y1 to y3. Column 0 holds the
  // titles, so Sunday is column 1, one to the right of its calendar column.
  Sg_Wait->SetRowCount(6);
  Sg_Wait->SetOptions(Sg_Wait->Options() | goEditing);
  // These weekday names stand only until Taijyu_List2Sg_Wait writes the week's dates over them.
  for (Integer c = 1; c <= 7; ++c) Sg_Wait->SetCells(c, 0, kWeekdayTitles[c - 1]);

  // Hidden, it keeps the weight lines of Window by the same index as Window.Days.
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(this);
  Memo1->SetVisible(false);
  ZmImgFm = new TZmImageFm(this);
  ZmImgFm->SetName("ZmImgFm");
  ZmImgFm->SetParent(this);
  ZmImgFm->SetVisible(false);
  ZmImgFm->Zm_CloseBtn->OnClick = [this](TObject* s) { ZmImgFmZm_CloseBtnClick(s); };
  ApplicationEvents1 = new TApplicationEvents(this);
  ApplicationEvents1->SetName("ApplicationEvents1");
  ApplicationEvents1->OnIdle = [this](TObject* s, bool& done) { ApplicationEvents1Idle(s, done); };
  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  KirokuPageCon->OnChange = [this](TObject* s) { KirokuPageConChange(s); };
  SgwTb->OnChange = [this](TObject* s) { SgwTbChange(s); };
  SgwTb->OnExit = [this](TObject* s) { SgwTbExit(s); };
  // A key pressed in the grid opens the entry. The visible button panel marks an entry already
  // open, which mustn't be started again.
  Sg_Wait->OnKeyDown = [this](TObject*, Word&, TShiftState) {
    if (!TjInpPnL->Visible()) TaijyuuInpCall();
  };
  Sg_Wait->OnEnter = [this](TObject* s) { Sg_WaitEnter(s); };
  Sg_Wait->OnExit = [this](TObject* s) { Sg_WaitExit(s); };
  SaveOK_Btn->OnClick = [this](TObject* s) { SaveOK_BtnClick(s); };
  SaveOK_Btn->OnMouseEnter = [this](TObject* s) { SaveOK_BtnMouseEnter(s); };
  SaveCancel_Btn->OnClick = [this](TObject* s) { SaveCancel_BtnClick(s); };
  SaveCancel_Btn->OnMouseEnter = [this](TObject* s) { SaveCancel_BtnMouseEnter(s); };
  SaveCancel_Btn->OnMouseLeave = [this](TObject* s) { SaveCancel_BtnMouseLeave(s); };
  BtnSearch->OnClick = [this](TObject* s) { BtnSearchClick(s); };
  SidouIraiBtn->OnClick = [this](TObject* s) { SidouIraiBtnClick(s); };
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
  FmCloseBtn->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };
  BnsHpBtn->OnClick = [this](TObject* s) { BnsHpBtnClick(s); };
  Chart1->OnAfterDraw = [this](TObject* s) { Chart1AfterDraw(s); };
  Chart2->OnAfterDraw = [this](TObject* s) { Chart2AfterDraw(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FormCanResize(s, w, h, r); };
  // The rule sizes the cells from the grids' sizes, which the layout settles only after the form took its
  // new size: it runs again then, and the week's cells follow their grid (the weight entry's bar takes room
  // from it), so that the day and the week show whole.
  OnResize = [this](TObject* s) {
    // FormCanResize takes references, so it gets local copies here, and the form's own size isn't
    // set from them.
    Integer w = Width();
    Integer h = Height();
    bool r = true;
    FormCanResize(s, w, h, r);
  };
  Sg_Wait->OnResize = [this](TObject*) { FitGridCells(Sg_Wait); };
  KirokuPageCon->SetActivePageIndex(kPageWeights);
  EndLoading();
  // Runs FormCreate, which touches the grids, panels and image frame, so it has to come after all
  // controls and handlers are in place.
  DoCreate();
}

// FormDestroy reads the sizes to be stored, so it must run while the controls still exist.
TRy_CkMonthF::~TRy_CkMonthF() { DoDestroy(); }

AnsiString TRy_CkMonthF::IniSection() const { return Name(); }

// Restores the stored layout and resets the state of the opening. It clears Kcode and sets
// ScreenDate to today, so a caller's values hold only if they are set after construction.
void TRy_CkMonthF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  LoadGridColWidths(Name(), "SGrid1", SGrid1);
  const AnsiString section = IniSection();
  ComentPnL->SetHeight(IniReadInt(section, "ComentPnL", 10));
  // Without stored widths the panels keep their design widths.
  KirokuPaL->SetWidth(std::max<Integer>(10, IniReadInt(section, "KirokuPaL", KirokuPaL->Width())));
  Gp_MainPL->SetWidth(std::max<Integer>(10, IniReadInt(section, "Gp_MainPL", Gp_MainPL->Width())));
  TStringList titles;
  titles.SetCommaText(kWeightRowTitles);
  // Stops at the shorter of the grid and the title list, so a change to either can't read past the
  // other.
  for (Integer r = 0; r < Sg_Wait->RowCount() && r < titles.Count(); ++r) Sg_Wait->SetCells(0, r, titles[r]);
  ScreenDate() = Date();
  Kcode.clear();
  Active = true;
  MainSBar->SetVisible(!SmallScreenFlag);
  ZmImgFm->ZmIni_Read(section, false);
}

void TRy_CkMonthF::FormDestroy(TObject*) {
  // OnDestroy and the destructor may both lead here. The flag makes the second call store nothing.
  if (FDestroyed) return;
  FDestroyed = true;
  WinPlace1->SavePlacement();
  SaveGridColWidths(Name(), "SGrid1", SGrid1);
  const AnsiString section = IniSection();
  IniWriteInt(section, "ComentPnL", ComentPnL->Height());
  IniWriteInt(section, "KirokuPaL", KirokuPaL->Width());
  IniWriteInt(section, "Gp_MainPL", Gp_MainPL->Width());
  ZmImgFm->ZmIni_Write(section);
}

void TRy_CkMonthF::FormActivate(TObject*) {
  // Coming back from a screen this one opened is no new opening.
  if (FInited) return;
  // Set before the client choice opens, because closing that window activates this form again and
  // would otherwise start the initialisation a second time.
  FInited = true;
  static const char* const kMeals[4] = {"朝", "昼", "夕", "間"};
  for (Integer m = 0; m < 4; ++m) {
    GzDispFm[m]->DispInit(m + 1, true, false, false, false);
    GzDispFm[m]->plBtn1->CaptionA()->SetCaption(kMeals[m]);
  }
  // A client chosen here has initialised the screen already; a cancelled choice ends it.
  if (Kcode.empty() || Kcode != CurKojin.Kcode) {
    // True means the choice has already run FormActivateInit. False with Active cleared means it
    // was cancelled. False with Active still set, for a code without a named client, goes on to
    // the initialisation with the old Kcode.
    if (RiyoushaSelect_Call() || !Active) return;
  }
  FormActivateInit();
}

// Closes the form after a cancelled choice even if the result set during activation was put back
// to mrNone when the modal loop began. An abort set only once could then be lost and leave an
// empty screen open.
void TRy_CkMonthF::ApplicationEvents1Idle(TObject*, bool&) {
  if (!Active && Visible() && ModalResult() == mrNone) SetModalResult(mrAbort);
}

// Lets the user choose a client and returns true only when that client is loaded and shown. An
// empty code ends the whole screen, also when the choice came from the search button.
bool TRy_CkMonthF::RiyoushaSelect_Call() {
  AnsiString code;
  SeleKokyaku_Call(code);
  if (code.empty()) {
    Active = false;
    SetModalResult(mrAbort);
    return false;
  }
  // Loaded into a local first, so a code without a name leaves Kcode and CurKokyaku as they were.
  TKokyakuKoz block = LoadKokyakuBlock(code);
  if (block.Kojin.Name.empty()) return false;
  Kcode = code;
  CurKokyaku = block;
  // Both values must be set by now, since the month is read by Kcode and the header from the
  // current client.
  FormActivateInit();
  return true;
}

void TRy_CkMonthF::BtnSearchClick(TObject*) { RiyoushaSelect_Call(); }

// Puts the calendar on ScreenDate, fills the header, closes a weight entry and draws the page. The
// page comes last because it reads the Window and the calendar row that the steps before it set.
void TRy_CkMonthF::FormActivateInit() {
  CalFm->FrameCreate(0, 7, ScreenDate());
  RKoz2Frame();
  TaijyuuInpOut();
  KirokuPage_Disp();
}

void TRy_CkMonthF::RKoz2Frame() {
  const TKojinKoz& k = CurKojin;
  E_Id->SetText(Format("  %5d", {k.Id}));
  E_Code->SetText(Kcode);
  // Dates below 1 and ages below 0 count as not given and show as blank. An age of 0 is shown as
  // "0".
  E_Tday->SetText(k.RegDate < 1 ? AnsiString() : FormatDateByCode(0, k.RegDate));
  s_Sday->SetText(CurKokyaku.N1 < 1 ? AnsiString() : FormatDateByCode(0, CurKokyaku.N1));
  E_Name->SetText(k.Name);
  E_Tosi->SetText(k.Age < 0 ? AnsiString() : IntToStr(k.Age));
  EtSex->SetText(k.SexText);
  // The month is read here as well, so a newly chosen client gets their own days even if the
  // calendar's date stayed the same.
  ChangCallendar_Call();
}

void TRy_CkMonthF::CalList3Change(TObject*) { ChangCallendar_Call(); }

// Reads the month around the frame's date and rebuilds what depends on it: the memo lines, the
// cell notes and the week tabs. Callers draw the page afterwards, since the charts and the week
// grid are not touched here.
void TRy_CkMonthF::ChangCallendar_Call() {
  Window = ReadMonthWindow(Kcode, CalFm->FrameDate);
  Memo1->Lines()->Clear();
  for (const TMonthDay& d : Window.Days) Memo1->Lines()->Add(d.WeightLine);
  ClearGridCells(CalFm->Sg1);
  // The lists are emptied first, so days outside the new window don't keep the notes of the month
  // before.
  CalFm->Sg1->ClearCellLists();
  // Row 0 holds the weekdays and is left out, so a grid of seven rows has 42 day cells.
  const Integer cells = (CalFm->Sg1->RowCount() - 1) * 7;
  for (Integer i = 0; i < cells; ++i) GridNote(Window.Offset + i);
  CalFm->Sg1->Repaint();
  TStringList tabs;
  for (Integer w = 1; w <= Window.WeekRows; ++w) tabs.Add(Format("%d週", {w}));
  SgwTb->SetTabs(&tabs);
}

// Writes the note of one day into its calendar cell. The cell is worked out from the day's date,
// not from the caller's loop, so a single day reread after a double click can use the same method.
void TRy_CkMonthF::GridNote(Integer Index) {
  if (!Window.Holds(Index)) return;
  Integer col = 0, row = 0;
  WeekIndexOfDate(col, row, Window.Days[Index].Day);
  // The note list counts cells row by row with the heading row included, so row 2, column 3 is
  // entry 2 * 7 + 3 = 17.
  const Integer entry = row * 7 + col;
  TStringList* notes = CalFm->Sg1->CellNotes();
  if (entry < 0 || entry >= notes->Count()) return;
  notes->Put(entry, CalendarCellNote(Window, Index));
}

// A current cell in the heading row counts as the first week, so callers get a row from 1 to 6.
Integer TRy_CkMonthF::CurrentWeekRow() const { return std::clamp<Integer>(CalFm->Sg1->Row(), 1, 6); }

TDateTime TRy_CkMonthF::CalendarDate() const { return CalFm->FrameDate; }

void TRy_CkMonthF::CalFmSg1Click(TObject* Sender) {
  // The frame takes over the date of the cell first. The page drawn next reads that date and the
  // current row.
  CalFm->Sg1Click(Sender);
  KirokuPage_Disp();
}

void TRy_CkMonthF::CalFmDateEdChange(TObject* Sender) {
  // The frame's notice leads back to ChangCallendar_Call, so Window already holds the new month
  // when the click below draws the page.
  CalFm->DateEdChange(Sender);
  // The current cell follows the frame's date, so that the click keeps that day.
  Integer col = 0, row = 0;
  WeekIndexOfDate(col, row, CalFm->FrameDate);
  // A date outside the grid leaves the current cell where it is, and row 0 is refused because it
  // holds no days.
  if (row >= 1 && row < CalFm->Sg1->RowCount()) {
    CalFm->Sg1->SetCol(col);
    CalFm->Sg1->SetRow(row);
  }
  CalFmSg1Click(Sender);
}

void TRy_CkMonthF::KirokuPageConChange(TObject*) { KirokuPage_Disp(); }

// The week grid is filled again on both pages, so cells typed but not yet saved are replaced by
// the values of Window.
void TRy_CkMonthF::KirokuPage_Disp() {
  Taijyu_List2Sg_Wait();
  if (KirokuPageCon->ActivePageIndex() == kPageMeals) {
    Shokuji_Chart_DispCall();
    Shokuji_DataGet();
  } else {
    Taijyuu_Chart_DispCall();
  }
}

void TRy_CkMonthF::Shokuji_Chart_DispCall() {
  PointSeries1->Clear();
  AreaSeries1->Clear();
  LineSeries1->Clear();
  // The series are already empty here, so a week without data leaves the averaged chart blank and
  // keeps no earlier values.
  const TMealChartData data = MealChartData(Window, CurrentWeekRow());
  AddPoints(PointSeries1, data.Points, true);
  if (data.Days == 0) return;
  TStringList labels;
  labels.SetCommaText(kAveragedLabels);
  for (Integer i = 0; i < kAveragedScores; ++i) {
    AreaSeries1->Add(data.Averages[i], labels[i]);
    // A constant 10 at each label draws a level red line to compare the averages with.
    LineSeries1->Add(10, labels[i], clRed);
  }
}

void TRy_CkMonthF::Taijyuu_Chart_DispCall() {
  // Each drawing starts from empty series, or the points of the week shown before would stay among
  // the new ones.
  for (TChartSeries* s : std::initializer_list<TChartSeries*>{Series6, Series7, Series1, Series2, Series3, Series4}) {
    s->Clear();
  }
  const TWeightChartData data = WeightChartData(Window, CurrentWeekRow());
  // The morning weights stand on the top axis, the night weights and the scores on the bottom one: both span
  // the same three weeks, so that every point stands over its own day's label whichever days have weights.
  for (TChartAxis* axis : {Chart1->TopAxis(), Chart1->BottomAxis()}) axis->SetMinMax(data.FirstDay, data.LastDay);
  AddPoints(Series1, data.Scores, true);
  AddPoints(Series7, data.Morning, false);
  AddPoints(Series6, data.Night, false);
}

void TRy_CkMonthF::Chart1AfterDraw(TObject*) { ChartAfterDraw(Chart1); }

void TRy_CkMonthF::Chart2AfterDraw(TObject*) { ChartAfterDraw(Chart2); }

// Marks the band from 8 to 12 of the right axis with a red dotted frame. It runs after each
// drawing of the chart, since a redraw paints over it.
void TRy_CkMonthF::ChartAfterDraw(TChart* Chart) {
  const TChartAxis* axis = Chart->RightAxis();
  const Integer y8 = axis->CalcYPosValue(8);
  const Integer y12 = axis->CalcYPosValue(12);
  const TRect area = Chart->ChartRect();
  TCanvas* canvas = Chart->Canvas();
  canvas->Pen()->SetColor(clRed);
  canvas->Pen()->SetStyle(psDot);
  canvas->Pen()->SetWidth(1);
  // Without the clear brush the rectangle would fill the band and hide the points in it.
  canvas->Brush()->SetStyle(bsClear);
  // Screen positions grow downwards, so the higher value normally has the smaller y, and min and
  // max settle the order for either direction. Rectangle leaves out its bottom edge, hence the +
  // 1.
  canvas->Rectangle(area.Left, std::min(y8, y12), area.Right, std::max(y8, y12) + 1);
}

// Shows the week of the current calendar row: tab, date headings and values. It also serves as the
// undo of an entry, because it writes the stored lines over the cells.
void TRy_CkMonthF::Taijyu_List2Sg_Wait() {
  const Integer row = CurrentWeekRow();
  // Tabs count from 0 and calendar rows from 1, so row 2 selects tab 1. A row beyond the month's
  // tabs leaves the tab alone.
  if (row - 1 < SgwTb->Tabs()->Count()) SgwTb->SetTabIndex(row - 1);
  const Integer first = WeekFirstIndex(Window, row);
  for (Integer j = 1; j <= 7; ++j) {
    const TWeightFields f = SplitWeightLine(Window.At(first + j - 1).WeightLine);
    Sg_Wait->SetCells(j, 0, f.DateText.empty() ? AnsiString() : FormatDateTextWithWeekday(42, f.DateText));
    for (Integer r = 1; r <= kWeightValues; ++r) Sg_Wait->SetCells(j, r, f.Values[r - 1]);
  }
  // The title column shifts the days by one: Wednesday is calendar column 3 and column 4 here.
  Sg_Wait->SetCol(std::clamp<Integer>(CalFm->Sg1->Col() + 1, 1, 7));
  Sg_Wait->SetRow(1);
}

// Saves the week as a whole: it collects the cells, checks them, stores them and then updates
// Window and the memo. One problem stops it before anything is stored, and false tells the caller
// to leave the entry open.
bool TRy_CkMonthF::Taijyu_Sg_Wait2List() {
  const Integer first = WeekFirstIndex(Window, CurrentWeekRow());
  std::vector<TWeightEntry> week;
  std::vector<Integer> indexes;
  for (Integer j = 1; j <= 7; ++j) {
    const Integer k = first + j - 1;
    // Days outside the window are skipped, so positions in week don't match grid columns. That is
    // why indexes keeps the window index of each entry.
    if (!Window.Holds(k)) continue;
    TWeightEntry e;
    e.Day = Window.Days[k].Day;
    e.DateText = SplitWeightLine(Window.Days[k].WeightLine).DateText;
    for (Integer r = 1; r <= kWeightValues; ++r) e.Cells[r - 1] = Trim(Sg_Wait->Cells(j, r));
    week.push_back(e);
    indexes.push_back(k);
  }
  const AnsiString problem = CheckWeightEntries(week);
  if (!problem.empty()) {
    MessageDlg(problem, mtWarning, mbOK, 0);
    return false;
  }
  SaveWeightEntries(Kcode, week);
  for (size_t i = 0; i < week.size(); ++i) {
    const Integer k = indexes[i];
    // A day with all cells cleared keeps its date text alone, so its column still has a heading
    // when the grid is filled again.
    Window.Days[k].WeightLine = week[i].Empty() ? week[i].DateText : WeightEntryLine(week[i]);
    if (k < Memo1->Lines()->Count()) Memo1->Lines()->Put(k, Window.Days[k].WeightLine);
  }
  return true;
}

namespace {

// The bar of the weight entry's roll-out changes its height while the room under it keeps the entry's
// buttons whole.
void SetEntryBar(TJvRollOut* RollOut, Integer BarHeight) {
  // The room is measured before the bar changes. Going from a bar of 3 to 22 turns a height of 39
  // into 58, with 36 under the bar both times.
  const Integer room = RollOut->Height() - RollOut->ButtonHeight();
  RollOut->SetButtonHeight(BarHeight);
  RollOut->SetHeight(BarHeight + room);
}

}  // namespace

// Opens the weight entry. It is reached from a key in the grid and from a double click on the
// calendar, so the focus may or may not be in the grid already.
void TRy_CkMonthF::TaijyuuInpCall() {
  TjInpPnL->SetVisible(true);
  SetEntryBar(TaijyuInpPnL, 22);
  TaijyuInpPnL->SetCaption(kEntryCaption);
  MoveMouseToControl(SaveOK_Btn, 0, 1);
  MoveMouseToCellCentre(Sg_Wait, Sg_Wait->Col(), Sg_Wait->Row());
  // A key typed into the grid's editor (a click on the current cell opens it) starts the entry: the editor
  // keeps the focus, or the key would be lost.
  if (!Sg_Wait->ContainsControl(ActiveControl()) && Sg_Wait->CanFocus()) SetActiveControl(Sg_Wait);
  // The editor is shown once the grid has the focus: shown earlier it would take the focus itself.
  Sg_Wait->SetOptions(Sg_Wait->Options() | goAlwaysShowEditor);
}

// Closes the entry and hands focus and pointer back to the calendar. It also runs when no entry is
// open, where it sets the same state again.
void TRy_CkMonthF::TaijyuuInpOut() {
  TjInpPnL->SetVisible(false);
  SetEntryBar(TaijyuInpPnL, 3);
  TaijyuInpPnL->SetCaption("");
  if (CalFm->Sg1->CanFocus()) SetActiveControl(CalFm->Sg1);
  MoveMouseToCellCentre(CalFm->Sg1, CalFm->Sg1->Col(), CalFm->Sg1->Row());
}

void TRy_CkMonthF::Sg_WaitEnter(TObject*) {
  SetImeOnOff(Sg_Wait, 0);
  MainSBar->Panels()->Items(0)->SetText(kHintWeightGrid);
}

void TRy_CkMonthF::Sg_WaitExit(TObject*) {
  // The option goes when the grid is left, so entering it again doesn't open the editor until
  // TaijyuuInpCall sets it.
  Sg_Wait->SetOptions(Sg_Wait->Options() & ~goAlwaysShowEditor);
  MainSBar->Panels()->Items(0)->SetText("");
}

void TRy_CkMonthF::SaveOK_BtnClick(TObject*) {
  // Closing the editor first settles the text being typed in its cell before the cells are read.
  Sg_Wait->SetEditorMode(false);
  // After a refused check the focus stays in the grid and the entry stays open, so the values can
  // be corrected.
  if (!Taijyu_Sg_Wait2List()) return;
  KirokuPage_Disp();
  // This focus change is what closes the entry: leaving SgwTb runs SgwTbExit, which calls
  // TaijyuuInpOut. The speed buttons take no focus, so pressing one doesn't close the entry
  // beforehand.
  if (CalFm->Sg1->CanFocus()) SetActiveControl(CalFm->Sg1);
}

void TRy_CkMonthF::SaveCancel_BtnClick(TObject*) {
  Sg_Wait->SetEditorMode(false);
  // Window hasn't been changed by typing, so filling the grid from it brings the stored values
  // back.
  Taijyu_List2Sg_Wait();
  if (CalFm->Sg1->CanFocus()) SetActiveControl(CalFm->Sg1);
}

void TRy_CkMonthF::SaveOK_BtnMouseEnter(TObject*) { MainSBar->Panels()->Items(0)->SetText(kHintSave); }

void TRy_CkMonthF::SaveCancel_BtnMouseEnter(TObject*) { MainSBar->Panels()->Items(0)->SetText(kHintCancel); }

void TRy_CkMonthF::SaveCancel_BtnMouseLeave(TObject*) { MainSBar->Panels()->Items(0)->SetText(""); }

void TRy_CkMonthF::SgwTbExit(TObject*) { TaijyuuInpOut(); }

void TRy_CkMonthF::SgwTbChange(TObject*) {
  // The first tab is calendar row 1. Without a selected tab the index is -1, which gives row 0 and
  // is refused below.
  const Integer row = SgwTb->TabIndex() + 1;
  if (row < 1 || row >= CalFm->Sg1->RowCount()) return;
  GridGotoCellFocus(this, CalFm->Sg1, CalFm->Sg1->Col(), row);
  // Handled as a calendar click, so the frame's date and the page follow the tab.
  CalFmSg1Click(CalFm->Sg1);
}

void TRy_CkMonthF::CalFmSg1MouseEnter(TObject*) {
  MainSBar->Panels()->Items(0)->SetText(KirokuPageCon->ActivePageIndex() == kPageMeals ? kHintCalendarMeals
                                                                                         : kHintCalendarWeights);
}

void TRy_CkMonthF::CalFmSg1MouseLeave(TObject*) { MainSBar->Panels()->Items(0)->SetText(""); }

// What a double click does depends on page and mode. The weight page opens the entry, mode 2 puts
// the day into ScreenDate and closes, and otherwise the daily record opens for that day.
void TRy_CkMonthF::CalFmSg1DblClick(TObject*) {
  if (KirokuPageCon->ActivePageIndex() != kPageMeals) {
    TaijyuuInpCall();
    return;
  }
  const TDateTime day = CalendarDate();
  if (Mode == 2) {
    ScreenDate() = day;
    SetModalResult(mrCancel);
    return;
  }
  CkDay_Call(Kcode, 3, day);
  MoveMouseToCellCentre(CalFm->Sg1, CalFm->Sg1->Col(), CalFm->Sg1->Row());
  const Integer k = Window.IndexOf(day);
  // Only the day that may have been edited is read again, which spares the whole month. GridNote
  // drops an index outside the window.
  RereadMonthDay(Kcode, Window, k);
  GridNote(k);
  CalFm->Sg1->Repaint();
  KirokuPage_Disp();
}

void TRy_CkMonthF::CalFmWeekPaLItemClick(TObject*, Integer ItemIndex) {
  // Item 0 is the first week, in calendar row 1, so the item must have a row below the heading.
  if (ItemIndex < 0 || ItemIndex + 1 >= CalFm->Sg1->RowCount()) return;
  if (ItemIndex < SgwTb->Tabs()->Count()) SgwTb->SetTabIndex(ItemIndex);
  GridGotoCellFocus(this, CalFm->Sg1, CalFm->Sg1->Col(), ItemIndex + 1);
  // The week that holds the frame's date, from its Sunday, as CurTensou.
  try {
    // The calendar column equals the days since Sunday: Wednesday 10 June 2026 in column 3 gives
    // Sunday 7 June.
    CkWeekOfDay_Call(CalFm->FrameDate - CalFm->Sg1->Col());
  } catch (const EConvertError& e) {
    MessageDlg(e.Message(), mtWarning, mbOK, 0);
  }
}

void TRy_CkMonthF::SidouIraiBtnClick(TObject*) {
  try {
    CurTensou = MakeTensouKoz(CurKokyaku, 7, CalendarDate());
  } catch (const EConvertError& e) {
    MessageDlg(e.Message(), mtWarning, mbOK, 0);
    // Without a valid CurTensou nothing is sent, and the form is still visible because it is
    // hidden only after this point.
    return;
  }
  Hide();
  // The mail program's exit code tells nothing the screen uses.
  RunAndWait(LettrioProgramPath(), SendWeekArguments(CurTensou), 1);
  // Showing the form activates it again, and FInited keeps FormActivate from asking for a client
  // once more.
  Show();
}

void TRy_CkMonthF::ScCopyBtnClick(TObject*) { PrintFormImage(this, poLandscape); }

void TRy_CkMonthF::HelpBtnClick(TObject*) { ShowHelpContext(0, "44"); }

void TRy_CkMonthF::FmCloseBtnClick(TObject*) {
  // The date is kept for the next reader of ScreenDate, as the form and its calendar are about to
  // go.
  ScreenDate() = CalendarDate();
  SetModalResult(mrCancel);
}

void TRy_CkMonthF::BnsHpBtnClick(TObject*) { ShowDfnHelp("バランスチェック", 2); }

void TRy_CkMonthF::GzDispSBtnClick(TObject* Sender) {
  // A named local lives until the method ends, so the swap still holds while the photo is being
  // shown.
  const TPhotoNamesSwap photos(Photos);
  GzDispShowPhoto(dynamic_cast<TControl*>(Sender), ZmImgFm, FPhotoPoint);
}

void TRy_CkMonthF::ZmImgFmZm_CloseBtnClick(TObject* Sender) {
  ZmImgFm->Zm_BtnClick(Sender);
  // The same point was passed to GzDispShowPhoto when the photo was opened, so closing can put the
  // pointer back.
  RestoreMousePos(FPhotoPoint);
}

TImage* TRy_CkMonthF::RowImage(Integer Row) const { return MealFrameRowImage(GzDispFm, Row); }

void TRy_CkMonthF::Shokuji_DataGet() {
  // A day without a saved record gets empty rows, or the dishes of the day shown before would
  // stay.
  if (!LoadSavedDayView(Kcode, CalendarDate(), Rows, Photos)) InitMatrix(Rows);
  ShowSavedDayView(SGrid1, GzDispFm, Rows, Photos);
}

// Accepts each size and fits rows, button and meal frames to it. The sizes are read from the
// controls, which is why OnResize calls it again after the layout.
void TRy_CkMonthF::FormCanResize(TObject*, Integer&, Integer&, bool& Resize) {
  Resize = true;
  const Integer rows = SGrid1->RowCount();
  // Two pixels a row are set aside before dividing. With 21 rows and a height of 462 this gives
  // (462 - 42) / 21 = 20, and a very low grid still gets 8.
  const Integer h = std::max<Integer>(8, (SGrid1->Height() - 2 * rows) / rows);
  SGrid1->SetDefaultRowHeight(h);
  SGrid1->SetRowHeights(20, std::max<Integer>(4, h - 4));
  // The rule's height, though never lower than the caption needs inside the button's bevel.
  TCanvas measure;
  measure.SetFont(GpBtn0->Font());
  const Integer bevels = GpBtn0->Height() - GpBtn0->CaptionRoom().Height();
  GpBtn0->SetHeight(std::max<Integer>(h - 8, measure.TextHeight(GpBtn0->Caption()) + bevels));
  // The meal frames take the rule's height where the panel has room for it and the snacks' frame under
  // them, else they share what the panel has, so that all four stay in view.
  const Integer room = std::max<Integer>(Gp_MainPL->ClientHeight() - GpBtn0->Height(), 0);
  const Integer snack = std::min<Integer>(kSnackFrameHeight, room / 4);
  // With h = 20 the rule asks for 6 * 20 + 8 = 128. A room of 400 gives the snacks 100 and each
  // meal (400 - 100) / 3 = 100; a room of 300 gives all four 75.
  const Integer meal = std::min<Integer>(6 * h + 8, (room - snack) / 3);
  for (Integer m = 0; m < 3; ++m) GzDispFm[m]->SetHeight(meal);
  GzDispFm[3]->SetHeight(snack);
  FitGridCells(Sg_Wait);
}

TDateTime CkMonth_Call(const AnsiString& Code, Integer Mode, TDateTime Date) {
  // The parameter hides the function of the same name, hence the leading colons. A date of 0 means
  // today.
  if (Date == 0) Date = ::Date();
  std::unique_ptr<TRy_CkMonthF> form(new TRy_CkMonthF(Application));
  // These values follow the construction because FormCreate has just cleared Kcode and reset
  // ScreenDate. They must stand before ShowModal, whose activation compares Kcode with the current
  // client and asks for a choice if they differ.
  form->Kcode = Code;
  form->E_Code->SetText(Code);
  ScreenDate() = Date;
  form->Mode = Mode;
  form->BtnSearch->SetVisible(Mode == 1);
  const TModalResult result = form->ShowModal();
  return result == mrOk ? ScreenDate() : 0;
}
