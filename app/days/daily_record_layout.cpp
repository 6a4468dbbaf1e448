// The daily record window as it is built: its top bar, the meal grids, the right-hand panels with the
// spinning top, the chart panel and the grid's menu. The window's course is in daily_record.cpp.
#include "app/days/daily_record.h"

#include <algorithm>
#include <utility>

#include "app/clients/client_select.h"
#include "app/clients/daily_record_opener.h"
#include "app/clients/personal_frame.h"
#include "app/clients/photo_frame.h"
#include "app/clients/yes_select.h"
#include "app/data_module.h"
#include "app/days/input_dialog.h"
#include "app/days/survey_day.h"
#include "app/meal_record_eval.h"
#include "services/yes_or_no3.h"
#include "base/grid_helpers.h"
#include "base/help_by_name.h"
#include "base/ini_controls.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/shipped_glyphs.h"
#include "base/sounds.h"
#include "controls/ct_grid.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "controls/smart_grid.h"
#include "controls/win_place.h"
#include "controls/zm_image.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/jvcl/roll_out.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"

namespace {

// The titles of the meal-totals grid's columns.
const char* const kGridTitles[kDayGridCols] = {"料理", "主食", "副菜", "主菜", "乳製",
                                                "果物", "計ｓｖ", "Kcal", "塩分", "ｶﾘｳﾑ"};

}  // namespace

// ---- Construction ----

TMenuItem* TRy_CkDayF::NewItem(TMenuItem* Parent, const char* Name, const char* Caption, TNotifyEvent OnClick) {
  // The form owns the item and frees it; Parent only decides under which heading it appears.
  auto* item = new TMenuItem(this);
  // An empty Name leaves the item unnamed. A given one must be unique on this form, since a VCL
  // owner refuses two components with the same name.
  if (Name[0] != '\0') item->SetName(Name);
  item->SetCaption(Caption);
  // A null handler is allowed: the headings and the separator are made that way and do nothing of
  // their own when clicked.
  item->OnClick = std::move(OnClick);
  Parent->Add(item);
  return item;
}

// Builds the whole window in code. The builders depend on one another: BuildGrids puts the
// multipliers on plButton1, which BuildTop makes, and BuildMenu hangs its menu on SGrid1, which
// BuildGrids makes. Moved earlier, either would work on a pointer not yet set.
TRy_CkDayF::TRy_CkDayF(TComponent* AOwner) : TForm(AOwner), KomaBitmap(std::make_unique<TBitmap>()) {
  // Paired with EndLoading at the constructor's end. New controls and handlers belong between the
  // two.
  BeginLoading();
  SetName("Ry_CkDayF");
  SetCaption("食事記録");
  SetClientWidth(1180);
  // Tall enough that the screen's rule gives the dish rows their designed height of 22 (and the meal frames
  // and the release bar theirs).
  SetClientHeight(840);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-12);
  BuildTop();
  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(alBottom);
  StatusBar1->Panels()->Add()->SetWidth(640);
  StatusBar1->Panels()->Add()->SetWidth(400);
  StatusBar1->Panels()->Items(0)->SetText(
      "主食..果物（写真）の上でクリックすると料理検索にはいります。　判らない-＞？ボタン");
  BuildMeals();
  BuildRight();
  BuildGrids();
  BuildChartPanel();
  BuildMenu();

  // Floats over the meal and centre panels at a fixed place instead of being aligned, so showing
  // or hiding it moves nothing else. It is made after the panels it overlaps and starts hidden.
  ZmImgFm = new TZmImageFm(this);
  ZmImgFm->SetName("ZmImgFm");
  ZmImgFm->SetParent(this);
  ZmImgFm->SetBounds(300, 120, 420, 320);
  ZmImgFm->SetVisible(false);
  // The frame's own close button and edit report to the form, which therefore decides what closing
  // or a new value means.
  ZmImgFm->Zm_CloseBtn->OnClick = [this](TObject* s) { ZmImgFmZm_CloseBtnClick(s); };
  ZmImgFm->ZmFgEd->OnChange = [this](TObject* s) { ZmImgFmZmFgEdChange(s); };

  ApplicationEvents1 = new TApplicationEvents(this);
  ApplicationEvents1->SetName("ApplicationEvents1");
  // In the VCL, done left true lets the application sleep until the next message; set to false, it
  // keeps the idle event coming and the processor busy.
  ApplicationEvents1->OnIdle = [this](TObject* s, bool& done) { ApplicationEvents1Idle(s, done); };
  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  // The editor reports the range of rows it has shown, and the form brings those rows' pictures up
  // to date. The editor thus needs no knowledge of the picture controls.
  Editor.OnRowsShown = [this](Integer First, Integer Last) { ShowRowPictures(First, Last); };

  // The form's own handlers are assigned last, when all the controls they may touch exist. The
  // client size set at the top of the constructor therefore passes without running the resizing
  // rule on grids not yet made.
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FormCanResize(s, w, h, r); };
  // The rule sizes the rows from the grid's height, which the layout settles only after the form took its
  // new size: it runs again then, and the meal frames follow one another down the panel.
  OnResize = [this](TObject* s) {
    // FormCanResize takes its arguments by reference, so it gets local copies. What it writes back
    // is dropped here: the size is already settled, and the call is made for its effect on the
    // rows.
    Integer w = Width();
    Integer h = Height();
    bool r = true;
    FormCanResize(s, w, h, r);
    // Starts at 1 because the first frame keeps its top. With the heights given in BuildMeals this
    // yields 26 + 164 + 2 = 192, then 358 and 524, the same tops as set there. The order matters,
    // as each frame is placed from the one above it, already moved.
    for (Integer i = 1; i < 4; ++i) {
      TGzDispFm* above = GzDispFm[i - 1];
      GzDispFm[i]->SetTop(above->Top() + above->Height() + 2);
    }
  };
  EndLoading();
}

// DoDestroy has to run in this destructor, not later: the OnDestroy handler uses this class's
// members, such as KomaBitmap and Editor, which are destroyed as soon as the body ends.
TRy_CkDayF::~TRy_CkDayF() {
  DoDestroy();
  // The global pointer is cleared only if it names this very window, so deleting a second instance
  // does not lose the first.
  if (Ry_CkDayF == this) Ry_CkDayF = nullptr;
}

// Makes the top bar and, under it, the client's header strip. The bar's controls stand at fixed
// places from left to right, so widening one means moving those to its right, including the
// multipliers that BuildGrids adds.
void TRy_CkDayF::BuildTop() {
  plButton1 = new TPanel(this);
  plButton1->SetName("plButton1");
  plButton1->SetParent(this);
  plButton1->SetAlign(alTop);
  plButton1->SetHeight(40);
  plButton1->SetCaption("");
  SjInp_DayHBtn = NewControl<TSpeedButton>(this, plButton1, "SjInp_DayHBtn", "調査日変更", Bounds(4, 6, 90, 28));
  SjInp_DayHBtn->OnClick = [this](TObject* s) { SjInp_DayHBtnClick(s); };
  SjInp_DatePic = new TDateTimePicker(this);
  SjInp_DatePic->SetName("SjInp_DatePic");
  SjInp_DatePic->SetParent(plButton1);
  SjInp_DatePic->SetBounds(98, 8, 110, 24);
  // Capital MM is the month in a Windows picker format; small letters would show minutes. The
  // leading blanks are part of the displayed text.
  SjInp_DatePic->SetFormat("  yy/MM/dd");
  SjInp_DatePic->SetHint("献立調査日");
  // The picker starts disabled, so the date cannot be changed in it until something enables it.
  SjInp_DatePic->SetEnabled(false);
  SjInp_DatePic->OnChange = [this](TObject* s) { SjInp_DatePicChange(s); };
  P_Sanshou_Btn = NewControl<TSpeedButton>(this, plButton1, "P_Sanshou_Btn", "参照", Bounds(214, 6, 60, 28));
  P_Sanshou_Btn->SetHint("過去のデ-タの参照");
  P_Sanshou_Btn->OnClick = [this](TObject* s) { P_Sanshou_BtnClick(s); };
  P_Sidou_Btn = NewControl<TSpeedButton>(this, plButton1, "P_Sidou_Btn", "指導ﾍﾟ-ｼﾞ", Bounds(278, 6, 80, 28));
  P_Sidou_Btn->SetColor(15532001);
  P_Sidou_Btn->OnClick = [this](TObject* s) { P_Sidou_BtnClick(s); };
  OpenCloseBtn = NewControl<TSpeedButton>(this, plButton1, "OpenCloseBtn", "▼", Bounds(362, 6, 28, 28));
  // Starts hidden. Its place from 362 to 390 stays reserved, so the buttons to its right do not
  // shift when it appears.
  OpenCloseBtn->SetVisible(false);
  OpenCloseBtn->OnClick = [this](TObject* s) { OpenCloseBtnClick(s); };
  SeetPrnBtn = NewControl<TSpeedButton>(this, plButton1, "SeetPrnBtn", "食事調査ｼ-ﾄ", Bounds(394, 6, 96, 28));
  SeetPrnBtn->SetHint("調査用のｼ-ﾄ\r\n印刷します");
  SeetPrnBtn->OnClick = [this](TObject* s) { SeetPrnBtnClick(s); };
  ChartBtn = NewControl<TSpeedButton>(this, plButton1, "ChartBtn", "Chart", Bounds(494, 6, 60, 28));
  ChartBtn->SetHint("指導コメントへ");
  ChartBtn->OnClick = [this](TObject* s) { ChartBtnClick(s); };
  MinMaxBtn = NewControl<TSpeedButton>(this, plButton1, "MinMaxBtn", "高", Bounds(558, 6, 40, 28));
  MinMaxBtn->SetHint("目標量の設定を\r\n低く又は、高く\r\n設定します。");
  MinMaxBtn->OnClick = [this](TObject* s) { MinMaxBtnClick(s); };
  RSansouBtn = NewControl<TSpeedButton>(this, plButton1, "RSansouBtn", "？", Bounds(602, 6, 28, 28));
  RSansouBtn->OnClick = [this](TObject* s) { RSansouBtnClick(s); };
  TeishokuSetCk = new TCheckBox(this);
  TeishokuSetCk->SetName("TeishokuSetCk");
  TeishokuSetCk->SetParent(plButton1);
  TeishokuSetCk->SetCaption("定食でセットする");
  TeishokuSetCk->SetBounds(636, 10, 110, 20);
  // The top bar from the check box on: the six multipliers (made below, at 750-936), then 登録, shown after
  // an edit, beside them and clear of them, the sound, help and picture buttons and 戻る at the right end.
  SaveBtn = NewControl<TSpeedButton>(this, plButton1, "SaveBtn", "登録", Bounds(940, 6, 56, 28));
  // Hidden until there is something to save. The input tests read this visibility as the sign of
  // unsaved rows: when it is shown, they expect a yes/no dialog on closing.
  SaveBtn->SetVisible(false);
  SaveBtn->OnClick = [this](TObject* s) { SaveBtnClick(s); };
  SoundBtn = NewControl<TSpeedButton>(this, plButton1, "SoundBtn", "", Bounds(1000, 6, 28, 28));
  SoundBtn->SetHint("音を消したり\r\n出したりします。");
  LoadSoundSwitchGlyph(SoundBtn);
  SoundBtn->OnClick = [this](TObject* s) { SoundBtnClick(s); };
  HelpBtn = NewControl<TSpeedButton>(this, plButton1, "HelpBtn", "？", Bounds(1030, 6, 28, 28));
  HelpBtn->SetHint("Ｈｅｌｐ");
  HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
  ScCopyBtn = NewControl<TSpeedButton>(this, plButton1, "ScCopyBtn", "印", Bounds(1060, 6, 28, 28));
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  FmCloseBtn = NewControl<TSpeedButton>(this, plButton1, "FmCloseBtn", "戻る", Bounds(1094, 6, 80, 28));
  FmCloseBtn->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };

  // The client's header: the personal-data frame's first line shows through the strip, whole.
  auto* strip = new TPanel(this);
  strip->SetName("PnL_Kjf");
  strip->SetParent(this);
  strip->SetAlign(alTop);
  strip->SetHeight(34);
  strip->SetCaption("");
  kjf = new TKnjFM(this);
  kjf->SetName("kjf");
  kjf->SetParent(strip);
  // The frame keeps its full height inside the 34-pixel strip, which clips everything below the
  // first line.
  kjf->SetBounds(0, 0, 1180, TKnjFM::FullHeight());
  // Disabling the frame blocks input to all the controls in it, so the client's data can be read
  // here but not edited.
  kjf->SetEnabled(false);
}

// Makes the left panel with one frame for each meal. The index is the meal throughout: 0
// breakfast, 1 lunch, 2 dinner, 3 snack.
void TRy_CkDayF::BuildMeals() {
  Gp_MainPL = new TPanel(this);
  Gp_MainPL->SetName("Gp_MainPL");
  Gp_MainPL->SetParent(this);
  Gp_MainPL->SetAlign(alLeft);
  Gp_MainPL->SetWidth(336);
  Gp_MainPL->SetCaption("");
  GpBtn0 = NewControl<TSpeedButton>(this, Gp_MainPL, "GpBtn0", "解除", Bounds(2, 2, 330, 22));
  // Runs the same handler as RecalcBtn above the grid, so a change to RecalcBtnClick affects both
  // buttons.
  GpBtn0->OnClick = [this](TObject* s) { RecalcBtnClick(s); };
  const Integer tops[4] = {26, 192, 358, 524};
  // The snack frame is lower than the others. These are starting values only: the form's OnResize
  // stacks the frames again from their current heights.
  const Integer heights[4] = {164, 164, 164, 110};
  for (Integer i = 0; i < 4; ++i) {
    TGzDispFm* f = new TGzDispFm(this);
    f->SetName("GzDispFm" + IntToStr(i));
    f->SetParent(Gp_MainPL);
    f->SetBounds(2, tops[i], 330, heights[i]);
    // All four frames share these handlers, despite the 0 in the first one's name, so a handler
    // can tell the meals apart only by its sender.
    f->plBtn1->OnClick = [this](TObject* s) { GzDispFm0plBtn1Click(s); };
    f->SBtn1->OnClick = [this](TObject* s) { GzDp_SBtnClick(s); };
    f->AycalBtn->OnClick = [this](TObject* s) { AycalBtnClick(s); };
    GzDispFm[i] = f;
  }
  const char* const captions[4] = {"朝食セット\r\n定食から選択", "昼食セット\r\n定食から選択",
                                   "夕食セット\r\n定食から選択", "間食セット\r\n定食から選択"};
  const char* const marks[4] = {"朝食をマ－ク", "昼食をマ－ク", "夕食をマ－ク", "間食をマ－ク"};
  for (Integer i = 0; i < 4; ++i) {
    GzDispFm[i]->plBtn1->SetHint(captions[i]);
    GzDispFm[i]->AycalBtn->SetHint(marks[i]);
  }
}

// Makes the centre: the editing buttons, the dish grid SGrid1 and the totals grid SGrid2 below it.
// At the designed width of 1180 the side panels of 336 and 300 leave 544 for it.
void TRy_CkDayF::BuildGrids() {
  PnL_Center = new TPanel(this);
  PnL_Center->SetName("PnL_Center");
  PnL_Center->SetParent(this);
  PnL_Center->SetAlign(alClient);
  PnL_Center->SetCaption("");

  PnL_Edit = new TPanel(this);
  PnL_Edit->SetName("PnL_Edit");
  PnL_Edit->SetParent(PnL_Center);
  PnL_Edit->SetAlign(alTop);
  PnL_Edit->SetHeight(34);
  PnL_Edit->SetCaption("");
  BtnAndou = NewControl<TSpeedButton>(this, PnL_Edit, "BtnAndou", "元に戻す", Bounds(2, 3, 70, 28));
  BtnAndou->SetEnabled(false);
  BtnAndou->OnClick = [this](TObject* s) { BtnAndouClick(s); };
  BtnCopy = NewControl<TSpeedButton>(this, PnL_Edit, "BtnCopy", "コピ－", Bounds(74, 3, 60, 28));
  BtnCopy->OnClick = [this](TObject* s) { BtnCopyClick(s); };
  BtnClear = NewControl<TSpeedButton>(this, PnL_Edit, "BtnClear", "クリア－/切取", Bounds(136, 3, 90, 28));
  BtnClear->OnClick = [this](TObject* s) { BtnClearClick(s); };
  BtnPut = NewControl<TSpeedButton>(this, PnL_Edit, "BtnPut", "貼り付け", Bounds(228, 3, 70, 28));
  BtnPut->OnClick = [this](TObject* s) { BtnPutClick(s); };
  BtnClearAll = NewControl<TSpeedButton>(this, PnL_Edit, "BtnClearAll", "ALL　クリア－", Bounds(300, 3, 90, 28));
  BtnClearAll->OnClick = [this](TObject* s) { BtnClearAllClick(s); };
  RecalcBtn = NewControl<TSpeedButton>(this, PnL_Edit, "RecalcBtn", "マ-クを解除", Bounds(392, 3, 80, 28));
  RecalcBtn->OnClick = [this](TObject* s) { RecalcBtnClick(s); };
  RyouHenkanBtn = new TJvItemsPanel(this);
  RyouHenkanBtn->SetName("RyouHenkanBtn");
  // The six multipliers side by side in the top bar's free stretch, each as large as a small button, left of
  // 登録.
  RyouHenkanBtn->SetParent(plButton1);
  RyouHenkanBtn->SetOrientation(ioHorizontal);
  // Six items of 30 and 6 to spare make 186, so the panel ends at 936, 4 pixels short of the save
  // button at 940.
  RyouHenkanBtn->SetBounds(750, 6, 6 * 30 + 6, 28);
  // The order is a contract with RyouHenkanBtnItemClick, which receives only the item's index: 4
  // is "1/2", and pressing it on a dish row adds "*1/2" to the name. Add new multipliers at the
  // end or adapt the handler.
  RyouHenkanBtn->Items()->SetCommaText("1,1.5,2,3,1/2,1/3");
  RyouHenkanBtn->OnItemClick = [this](TObject* s, Integer i) { RyouHenkanBtnItemClick(s, i); };

  SGrid2 = new TSmartGrid(this);
  SGrid2->SetName("SGrid2");
  SGrid2->SetParent(PnL_Center);
  SGrid2->SetAlign(alBottom);
  // Eight rows of 20 and 6 pixels for lines and border. The grid has no scroll bars, so a change
  // of row height or row count must be followed here.
  SGrid2->SetHeight(8 * 20 + 6);
  SGrid2->SetColCount(kDayGridCols);
  SGrid2->SetRowCount(kDayGrid2Rows);
  // Set after the row count, because a VCL grid refuses as many fixed rows as it has rows.
  SGrid2->SetFixedRows(2);
  SGrid2->SetDefaultRowHeight(20);
  SGrid2->SetScrollBars(ssNone);
  SGrid2->OnClick = [this](TObject* s) { SGrid2Click(s); };
  SGrid2->OnDrawDefCell = [this](TObject* s, Integer c, Integer r, const TRect& rect, TGridDrawState st, bool& d,
                                 TDrawOptions* o) { SGrid2DrawDefCell(s, c, r, rect, st, d, o); };

  SGrid1 = new TSmartGrid(this);
  SGrid1->SetName("SGrid1");
  SGrid1->SetParent(PnL_Center);
  SGrid1->SetAlign(alClient);
  SGrid1->SetColCount(kDayGridCols);
  // Row 0 holds the titles and the last row the sums. A dish row's number is also its index in the
  // day's working records: the dish in row 1 is ShokujiWork[1].
  SGrid1->SetRowCount(kDayGrid1Rows);
  SGrid1->SetFixedRows(1);
  // No fixed column, since a click on a fixed cell does not select it, and clicking a dish's name
  // is how a row is chosen for the multipliers.
  SGrid1->SetFixedCols(0);
  SGrid1->SetDefaultRowHeight(22);
  // The ten columns fit the grid's width: the dish name and nine values.
  SGrid1->SetColWidths(0, 200);
  // 200 + 9 * 36 = 524, which leaves 20 of the centre's 544 pixels for the grid lines and border.
  // With no scroll bars, wider columns would be cut off.
  for (Integer c = 1; c < kDayGridCols; ++c) SGrid1->SetColWidths(c, 36);
  // Added to the options already set. Together they let a person select a block of whole rows,
  // never single cells.
  SGrid1->SetOptions(SGrid1->Options() | goRowSelect | goRangeSelect);
  SGrid1->SetScrollBars(ssNone);
  SGrid1->OnDblClick = [this](TObject* s) { SGrid1DblClick(s); };
  SGrid1->OnDrawDefCell = [this](TObject* s, Integer c, Integer r, const TRect& rect, TGridDrawState st, bool& d,
                                 TDrawOptions* o) { SGrid1DrawDefCell(s, c, r, rect, st, d, o); };
  for (Integer c = 0; c < kDayGridCols; ++c) SGrid1->SetCells(c, 0, kGridTitles[c]);
  SGrid1->SetCells(0, kDayGrid1Rows - 1, "計");
  // The same widths as in SGrid1, so that each total stands under its column. Change both grids
  // together.
  SGrid2->SetColWidths(0, 200);
  for (Integer c = 1; c < kDayGridCols; ++c) SGrid2->SetColWidths(c, 36);
  // Starts at 1: the title of the dish column has no meaning over the totals, so that corner is
  // left empty.
  for (Integer c = 1; c < kDayGridCols; ++c) SGrid2->SetCells(c, 0, kGridTitles[c]);
}

// Makes the right side: navigation buttons at the bottom and, from the top, the hidden sub-panel,
// the spinning top's bars and the roll-out.
void TRy_CkDayF::BuildRight() {
  PnL_Right = new TPanel(this);
  PnL_Right->SetName("PnL_Right");
  PnL_Right->SetParent(this);
  PnL_Right->SetAlign(alRight);
  PnL_Right->SetWidth(300);
  PnL_Right->SetCaption("");

  plButton2 = new TPanel(this);
  plButton2->SetName("plButton2");
  plButton2->SetParent(PnL_Right);
  plButton2->SetAlign(alBottom);
  plButton2->SetHeight(40);
  plButton2->SetCaption("");
  RetBtn1 = NewControl<TSpeedButton>(this, plButton2, "RetBtn1", "戻る", Bounds(4, 6, 90, 28));
  // The same handler as the top bar's return button, so both ways out go through the same closing
  // steps.
  RetBtn1->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };
  HyoukaBtn = NewControl<TSpeedButton>(this, plButton2, "HyoukaBtn", "Ck", Bounds(100, 6, 90, 28));
  HyoukaBtn->SetHint("指導コメントへ");
  HyoukaBtn->OnClick = [this](TObject* s) { HyoukaBtnClick(s); };
  NextBtn1 = NewControl<TSpeedButton>(this, plButton2, "NextBtn1", "記録表へ", Bounds(196, 6, 96, 28));
  NextBtn1->SetHint("体重と食事の記録へ");
  NextBtn1->OnClick = [this](TObject* s) { NextBtn1Click(s); };

  SubPnL = new TPanel(this);
  SubPnL->SetName("SubPnL");
  SubPnL->SetParent(PnL_Right);
  SubPnL->SetAlign(alTop);
  SubPnL->SetHeight(kSubPanelHeight);
  SubPnL->SetCaption("");
  // A hidden aligned panel takes no room, so the bars below start at the top until this one is
  // shown.
  SubPnL->SetVisible(false);
  KomaImgBak = new TImage(this);
  KomaImgBak->SetName("KomaImgBak");
  KomaImgBak->SetParent(SubPnL);
  KomaImgBak->SetAlign(alClient);
  KomaImgBak->SetVisible(false);

  KomaImg = new TPanel(this);
  KomaImg->SetName("KomaImg");
  KomaImg->SetParent(PnL_Right);
  KomaImg->SetAlign(alTop);
  // Five bars of 40 each and 40 more for the button under them, which stands at 208 to 234 of the
  // 240.
  KomaImg->SetHeight(5 * 40 + 40);
  KomaImg->SetCaption("");
  KomaImg->SetColor(clWhite);
  // The buttons' names follow the spinning top's layout; their tags are the groups.
  const char* const names[5] = {"KomaBtn1", "KomaBtn3", "KomaBtn2", "KomaBtn5", "KomaBtn6"};
  // In the order of the grids' value columns, so group g is column g + 1: fruit is CtGrid[4], tag
  // 5 and column 5 in both SGrid1 and SGrid2.
  const char* const captions[5] = {"主食", "副菜", "主菜", "乳製", "果物"};
  for (Integer g = 0; g < 5; ++g) {
    KomaBtn[g] = NewControl<TSpeedButton>(this, KomaImg, names[g], captions[g], Bounds(4, 8 + 40 * g, 48, 30));
    KomaBtn[g]->SetTag(g + 1);
    KomaBtn[g]->OnMouseEnter = [this](TObject* s) { Sb1MouseEnter(s); };
    KomaBtn[g]->OnMouseLeave = [this](TObject* s) { Sb1MouseLeave(s); };
    // The five group buttons and BnsHpBtn share this handler and carry different tags, 1 to 5 and
    // 11. A new button on it needs a tag of its own.
    KomaBtn[g]->OnClick = [this](TObject* s) { Btn_HpDfn_Call(s); };
    TCtGrid* grid = new TCtGrid(this);
    grid->SetName("CtGrid" + IntToStr(g + 1));
    grid->SetParent(KomaImg);
    grid->SetColCount(kKomaColumns);
    grid->SetRowCount(1);
    grid->SetFixedRows(0);
    // The fixed columns are the bar's filling: none at first, later as many as the whole servings,
    // painted in the group's FixedColor. A shown fruit total of 6.5 gives 6 fixed columns, one of
    // 3.5 gives 4, halves being rounded to even.
    grid->SetFixedCols(0);
    grid->SetGridLineWidth(kBarLineWidth);
    grid->SetDefaultColWidth(kKomaColWidths[g]);
    grid->SetDefaultRowHeight(26);
    grid->SetScrollBars(ssNone);
    grid->SetFixedColor(kKomaColors[g]);
    // The same top as the group's button, so each bar stands beside its name.
    grid->SetBounds(56, 8 + 40 * g, 236, 30);
    CtGrid[g] = grid;
  }
  BnsHpBtn = NewControl<TSpeedButton>(this, KomaImg, "BnsHpBtn", "バランスチェック参照", Bounds(56, 208, 160, 26));
  BnsHpBtn->SetTag(11);
  BnsHpBtn->OnClick = [this](TObject* s) { Btn_HpDfn_Call(s); };

  JvRollOut1 = new TJvRollOut(this);
  JvRollOut1->SetName("JvRollOut1");
  JvRollOut1->SetParent(PnL_Right);
  JvRollOut1->SetAlign(alTop);
  JvRollOut1->SetCaption("      バランスチェック");
  JvRollOut1->SetHeight(100);
}

// Makes the balance chart's panel, which belongs to the form itself and has fixed bounds, so
// opening it leaves the layout beneath unchanged. Its contents are stacked by hand: chart to 360,
// spin edit to 390, comment from 394 to 556 of 560.
void TRy_CkDayF::BuildChartPanel() {
  Ck_PnL = new TPanel(this);
  Ck_PnL->SetName("Ck_PnL");
  Ck_PnL->SetParent(this);
  Ck_PnL->SetBounds(340, 44, 560, 560);
  Ck_PnL->SetCaption("");
  Ck_PnL->SetVisible(false);
  // The balance chart opens over the record and closes by its 戻る: what it covers waits under it.
  Ck_PnL->SetLiesOver(true);
  Ck_PnLRetBtn = NewControl<TSpeedButton>(this, Ck_PnL, "Ck_PnLRetBtn", "戻る", Bounds(476, 4, 80, 28));
  Ck_PnLRetBtn->OnClick = [this](TObject* s) { Ck_PnLRetBtnClick(s); };
  GifDpBtn = NewControl<TSpeedButton>(this, Ck_PnL, "GifDpBtn", "動", Bounds(440, 4, 32, 28));
  GifDpBtn->SetHint("動作切り替え");
  GifDpBtn->OnClick = [this](TObject* s) { GifDpBtnClick(s); };
  SjLab = new TLabel(this);
  SjLab->SetName("SjLab");
  SjLab->SetParent(Ck_PnL);
  SjLab->SetBounds(120, 8, 200, 20);
  SjLab->SetCaption("");
  GifAnim = new TJvGIFAnimator(this);
  GifAnim->SetName("GifAnim");
  GifAnim->SetParent(Ck_PnL);
  GifAnim->SetBounds(4, 4, 100, 100);
  Chart1 = new TChart(this);
  Chart1->SetName("Chart1");
  Chart1->SetParent(Ck_PnL);
  Chart1->SetBounds(4, 110, 552, 250);
  Chart1->Legend()->SetVisible(false);
  Series1 = new TAreaSeries(this);
  Series1->SetName("Series1");
  Series1->SetParentChart(Chart1);
  Series2 = new TLineSeries(this);
  Series2->SetName("Series2");
  // Attached after the area series, so the red line is drawn over the area and not hidden behind
  // it.
  Series2->SetParentChart(Chart1);
  Series2->SetSeriesColor(clRed);
  SpinEdit1 = new TSpinEdit(this);
  SpinEdit1->SetName("SpinEdit1");
  SpinEdit1->SetParent(Ck_PnL);
  SpinEdit1->SetBounds(4, 366, 50, 24);
  SpinEdit1->SetMinValue(5);
  SpinEdit1->SetMaxValue(15);
  // The range is set before the value, which lies inside it. OnChange is connected only
  // afterwards, so this first value does not run SpinEdit1Change while the panel is still being
  // built.
  SpinEdit1->SetValue(9);
  SpinEdit1->OnChange = [this](TObject* s) { SpinEdit1Change(s); };
  MCmtRed = new TJvRichEdit(this);
  MCmtRed->SetName("MCmtRed");
  MCmtRed->SetParent(Ck_PnL);
  MCmtRed->SetBounds(4, 394, 552, 162);
  MCmtRed->SetReadOnly(true);
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(Ck_PnL);
  // Exactly the place of MCmtRed, so only one of the two should be visible at a time; this one
  // starts hidden.
  Memo1->SetBounds(4, 394, 552, 162);
  Memo1->SetVisible(false);
}

// Makes the dish grid's context menu. Its editing items run the same handlers as the buttons in
// PnL_Edit, so both ways stay alike and those handlers cannot assume that the sender is a button.
void TRy_CkDayF::BuildMenu() {
  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  TMenuItem* root = PopupMenu1->Items();
  TMenuItem* edit = NewItem(root, "N1", "編集", nullptr);
  MbCut = NewItem(edit, "MbCut", "削除・切取", [this](TObject* s) { BtnClearClick(s); });
  MbCopy = NewItem(edit, "MbCopy", "コピ－", [this](TObject* s) { BtnCopyClick(s); });
  MbPut = NewItem(edit, "MbPut", "貼り付け", [this](TObject* s) { BtnPutClick(s); });
  N2 = NewItem(edit, "N2", "アンドウ", [this](TObject* s) { BtnAndouClick(s); });
  // A caption of a single "-" makes a menu item a separator line. It sets the clearing of the
  // whole day apart from the other editing commands.
  NewItem(edit, "N3", "-", nullptr);
  MBALLClear = NewItem(edit, "MBALLClear", "ALLクリア", [this](TObject* s) { BtnClearAllClick(s); });
  BtnPush = NewItem(root, "BtnPush", "献立・プッシュ", [this](TObject* s) { BtnPushClick(s); });
  BtnPop = NewItem(root, "BtnPop", "献立・ポップ", [this](TObject* s) { BtnPopClick(s); });
  TMenuItem* teishoku = NewItem(root, "N4", "定食", nullptr);
  N5 = NewItem(teishoku, "N5", "定食作成", [this](TObject* s) { N5Click(s); });
  N6 = NewItem(teishoku, "N6", "定食検索", [this](TObject* s) { N6Click(s); });
  // Needs SGrid1 to exist, hence the call after BuildGrids. The totals grid gets no menu here, as
  // the commands work on dish rows.
  SGrid1->SetPopupMenu(PopupMenu1);
}
