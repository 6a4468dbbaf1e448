/*
 * Builds the survey form in code, fills it from the current client and target text, and prints an
 * image of it. Creation restores the stored conditions; activation then derives the display in a
 * fixed order: the bars' widths are noted, the target text is split into RangeTexts, and each
 * range gives a BarGoal and from it a column width. The check boxes go through JyoukenDispSet,
 * which switches between table and trays and fills or blanks the client, date and targets. The
 * high/low button only repeats the last step, from range to column width.
 */
#include "app/clients/survey_sheet.h"

#include <memory>

#include "app/clients/goal_help.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/personal_frame.h"
#include "app/meal_record_eval.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "services/help_dfn.h"
#include "services/yes_or_no3.h"
#include "base/grid_export.h"
#include "base/help_by_name.h"
#include "base/ime.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/ranges.h"
#include "base/sounds.h"
#include "base/text_files.h"
#include "base/text_split.h"
#include "base/view_helpers.h"
#include "controls/ct_grid.h"
#include "controls/pl_date_edit.h"
#include "controls/win_place.h"
#include "platform/jvcl/roll_out.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"

AnsiString MokStrText;

namespace {

// Both FormCreate and PsaveBtnClick use this section, so a changed name would leave the conditions
// stored earlier unread.
const char* const kSheetSection = "Ry_List0F";
const char* const kSheetMemoFile = "調査ｼ-ﾄメモ.txt";
const char* const kBarCaptions[kSurveyBars] = {"主食", "副菜", "主菜", "乳製", "果物"};
const char* const kSgColTitles[7] = {"朝夕", "料理", "主食", "副菜", "主菜", "乳製", "果物"};
const char* const kMealRowTitles[6] = {"主食", "副菜", " ", "主菜", "牛乳", "果物"};
const char* const kGrid2Row1[7] = {"Kcal", "(SV)", "(SV)", "(SV)", "(SV)", "(SV)", "(SV)"};
constexpr Integer kSgRows = 22;  // titles, three meals of six rows, two snacks and the total (row 21)
// The last row of the first meal, which fills rows 1 to 6; the line drawn there parts it from the
// second meal.
constexpr Integer kRedLineRow = 6;

// A null Hint leaves the button without a hint and its ShowHint untouched.
TSpeedButton* SheetButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption,
                          const char* Hint, Integer Left, Integer Top, Integer Width) {
  TSpeedButton* b = NewSpeedButton(Owner, Parent, Name, Caption, Left, Top, Width);
  if (Hint != nullptr) {
    b->SetHint(Hint);
    b->SetShowHint(true);
  }
  return b;
}

// Top and size are fixed at 8 and 70 by 20, so a caller gives only the left edge; the header
// places its boxes 72 pixels apart, from 8 to 296.
TCheckBox* SheetCheckBox(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption,
                         const char* Hint, Integer Left) {
  auto* c = new TCheckBox(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetCaption(Caption);
  c->SetBounds(Left, 8, 70, 20);
  if (Hint != nullptr) {
    c->SetHint(Hint);
    c->SetShowHint(true);
  }
  return c;
}

AnsiString SheetMemoPath() { return BTextFolder + "\\" + kSheetMemoFile; }

}  // namespace

// ---- Rules ----

AnsiString SurveyTargetText() { return MokStrText.empty() ? MokuhyouRowText : MokStrText; }

// "1400,4～5,5～6,3～4," gives "1400" at 0, "4～5" at 1, "5～6" at 2 and "3～4" at 3, while 4 and 5 stay
// empty. Fields after the sixth are dropped, and the loop's double limit copes with texts shorter
// or longer than the array.
std::array<AnsiString, kSurveyBars + 1> SurveyRangeTexts(const AnsiString& TargetText) {
  std::array<AnsiString, kSurveyBars + 1> out;
  if (TargetText.empty()) return out;
  const std::vector<AnsiString> fields = SplitFields(',', TargetText);
  for (size_t i = 0; i < out.size() && i < fields.size(); ++i) out[i] = fields[i];
  return out;
}

// For "4～5" the goal is 5 when High is set and 4 otherwise. Both ends start at 0, which stands for
// no goal.
Integer SurveyBarGoal(const AnsiString& RangeText, bool High) {
  Integer low = 0, high = 0;
  RangeToInts(RangeText, low, high);
  return High ? high : low;
}

bool SurveyBarColumnWidth(Integer StartWidth, Integer LineWidth, Integer Goal, Integer& Width) {
  if (Goal <= 0) return false;
  // Goal columns need Goal + 1 lines, one on each side of every column. A bar of 500 with lines of
  // 1 and a goal of 5 gives (500 - 6) / 5 = 98, and the remainder of 4 pixels stays unused. The
  // check above keeps a goal of 0 out of the division. A goal of 300 gives 199 / 300 = 0 and is
  // turned down below.
  const Integer w = (StartWidth - LineWidth * (Goal + 1)) / Goal;
  if (w <= 0) return false;
  Width = w;
  return true;
}

// ---- The tray drawing ----

TTrayFm::TTrayFm(TComponent* AOwner) : TFrame(AOwner) {
  SetWidth(320);
  SetHeight(200);
  auto* title = new TLabel(this);
  title->SetParent(this);
  title->SetCaption("朝食");
  title->SetBounds(8, 4, 60, 16);
  const char* const places[6] = {"主食", "副菜1", "主菜", "副菜2", "乳製品", "果物"};
  for (Integer i = 0; i < 6; ++i) {
    auto* place = new TPanel(this);
    place->SetParent(this);
    // Three places to a row, 104 pixels apart, with rows 84 apart: place 4 is in column 1 of row
    // 1, at 112, 108.
    place->SetBounds(8 + (i % 3) * 104, 24 + (i / 3) * 84, 100, 80);
    // The last place has no dot after its number, so the captions run from "1.主食" to "5.乳製品" and
    // then "6果物".
    place->SetCaption(IntToStr(i + 1) + (i < 5 ? "." : "") + places[i]);
  }
}

// ---- The sheet ----

TRy_List0F::TRy_List0F(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_List0F");
  SetCaption("食事調査表");
  // The personal-data frame's full width and, beside it, the targets and the bars.
  SetClientWidth(1140);
  SetClientHeight(700);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  // The form owns the controls made here and frees them, so the member pointers are plain
  // references that nobody deletes. The parent, set separately, decides only where a control is
  // shown.
  HedPnl0 = new TPanel(this);
  HedPnl0->SetName("HedPnl0");
  HedPnl0->SetParent(this);
  HedPnl0->SetAlign(alTop);
  HedPnl0->SetHeight(36);
  HedPnl0->SetCaption("");
  CkBox1 = SheetCheckBox(this, HedPnl0, "CkBox1", "縦書き", nullptr, 8);
  CkBox2 = SheetCheckBox(this, HedPnl0, "CkBox2", "名前", nullptr, 80);
  CkBox3 = SheetCheckBox(this, HedPnl0, "CkBox3", "調査日", nullptr, 152);
  CkBox4 = SheetCheckBox(this, HedPnl0, "CkBox4", "お盆", "シ-トのスタイルを\r\nお盆で　", 224);
  CkBox5 = SheetCheckBox(this, HedPnl0, "CkBox5", "目標量", "目標量の表示欄\r\nを消します。", 296);
  MinMaxBtn = SheetButton(this, HedPnl0, "MinMaxBtn", "高", "目標量の設定を\r\n低く又は、高く\r\n設定します。", 370, 6, 30);
  PsaveBtn = SheetButton(this, HedPnl0, "PsaveBtn", "登録",
                         "印刷条件を\r\n次回起動時にも\r\n有効なように\r\n登録します。", 406, 6, 50);
  JClearBtn = SheetButton(this, HedPnl0, "JClearBtn", "ｸﾘｱ", "印刷条件を\r\n全てクリア－します。", 460, 6, 50);
  SpinEdit1 = new TSpinEdit(this);
  SpinEdit1->SetName("SpinEdit1");
  SpinEdit1->SetParent(HedPnl0);
  SpinEdit1->SetBounds(516, 6, 50, 24);
  // The limits are font sizes, as SpinEdit1Change gives the value to both memos.
  SpinEdit1->SetMinValue(5);
  SpinEdit1->SetMaxValue(15);
  SpinEdit1->SetValue(10);
  BalanceBtn = SheetButton(this, HedPnl0, "BalanceBtn", "Ｂ", "食事ﾊﾞﾗﾝｽについて", 572, 6, 30);
  HelpKondate = SheetButton(this, HedPnl0, "HelpKondate", "献立", nullptr, 606, 6, 50);
  HelpBtn = SheetButton(this, HedPnl0, "HelpBtn", "？", "何もしません。\r\n食事調査にご利用\r\n下さい。", 660, 6, 24);
  // PrintBtn and NOBtn are placed from the right edge, so the client width must be set before this
  // point: at 1140 they start at 920 and 1030.
  PrintBtn = SheetButton(this, HedPnl0, "PrintBtn", "印刷", "食事調査用シ－ト　\r\nを印刷します。",
                         ClientWidth() - 220, 6, 100);
  NOBtn = SheetButton(this, HedPnl0, "NOBtn", "中止", "作業を中止します。", ClientWidth() - 110, 6, 100);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  // PrintBtnClick sets the panels' widths to 0 and then back to 300 and 360 as literals, so a
  // change here must be made there too.
  StatusBar1->Panels()->Add()->SetWidth(300);
  StatusBar1->Panels()->Add()->SetWidth(360);
  StatusBar1->Panels()->Items(0)->SetText("食事調査のためのｼ-ﾄを印刷するだけです。");
  StatusBar1->Panels()->Items(1)->SetText("表形式・お盆形式　の2種");

  // The client, the date, the target row and the bars.
  auto* topPnl = new TPanel(this);
  topPnl->SetName("KjfPnL");
  topPnl->SetParent(this);
  topPnl->SetAlign(alTop);
  topPnl->SetHeight(260);
  topPnl->SetCaption("");
  Kjf = new TKnjFM(this);
  Kjf->SetName("Kjf");
  Kjf->SetParent(topPnl);
  Kjf->SetBounds(0, 0, Kjf->Width(), 200);
  // The date, the target grid and the bars all start 10 pixels to the right of the personal-data
  // frame, whatever its width.
  const Integer right = Kjf->Width() + 10;
  NowDay = new TplDateEdit(this);
  NowDay->SetName("NowDay");
  NowDay->SetParent(topPnl);
  NowDay->SetBounds(right, 4, 160, 24);
  // Needed because JyoukenDispSet passes the date 0 to blank the field when the survey date is
  // switched off.
  NowDay->SetCanEmpty(true);
  Ms_Grd2 = new TStringGrid(this);
  Ms_Grd2->SetName("Ms_Grd2");
  Ms_Grd2->SetParent(topPnl);
  Ms_Grd2->SetColCount(7);
  Ms_Grd2->SetRowCount(3);
  Ms_Grd2->SetFixedCols(0);
  Ms_Grd2->SetFixedRows(1);
  Ms_Grd2->SetBounds(right, 34, 7 * 66, 3 * 26);
  const char* const grid2Titles[7] = {"ｴﾈﾙｷﾞ-", "主食", "副菜", "主菜", "乳製品", "果物", ""};
  for (Integer c = 0; c < 7; ++c) Ms_Grd2->SetCells(c, 0, grid2Titles[c]);
  // Bars stand 27 pixels apart from 120, so the fifth starts at 228 and ends at 253, inside the
  // panel's height of 260. Another bar would need a taller panel.
  for (Integer i = 0; i < kSurveyBars; ++i) {
    const Integer top = 120 + i * 27;
    KomaBtn[i] = SheetButton(this, topPnl, "", kBarCaptions[i], nullptr, right, top, 50);
    KomaBtn[i]->SetName("KomaBtn" + IntToStr(i + 1));
    KomaBtn[i]->SetTag(i + 1);
    // The caption doubles as the help topic, so rewording a button also changes what it looks up.
    // The index is captured by value, since the loop variable is gone when the click comes.
    KomaBtn[i]->OnClick = [this, i](TObject*) { ShowDfnHelp(KomaBtn[i]->Caption(), 2); };
    auto* bar = new TCtGrid(this);
    bar->SetName("CtGrid" + IntToStr(i + 1));
    bar->SetParent(topPnl);
    // The grid keeps its 20 columns whatever the goal. Init_KomaData changes only their width, so
    // that as many as the goal fill the bar and the others fall past its right edge.
    bar->SetColCount(kSurveyBarColumns);
    bar->SetRowCount(1);
    bar->SetFixedCols(0);
    bar->SetFixedRows(0);
    bar->SetDefaultRowHeight(22);
    // A gauge of one row: nothing to scroll, no bar over its cells.
    bar->SetScrollBars(ssNone);
    bar->SetBounds(right + 54, top, 500, 25);
    CtGrid[i] = bar;
  }

  // The memos.
  Memo0RollOut = new TJvRollOut(this);
  Memo0RollOut->SetName("Memo0RollOut");
  Memo0RollOut->SetParent(this);
  Memo0RollOut->SetAlign(alRight);
  Memo0RollOut->SetWidth(220);
  Memo0RollOut->SetCaption("食事・メモ");
  // Nothing on this memo is loaded or stored; only Memo1 has a file.
  Memo0 = new TMemo(this);
  Memo0->SetName("Memo0");
  Memo0->SetParent(Memo0RollOut);
  Memo0->SetAlign(alClient);
  Memo0ClearBtn = SheetButton(this, Memo0RollOut, "Memo0ClearBtn", "Clear", nullptr, 150, 0, 60);
  Memo0ClearBtn->OnClick = [this](TObject*) { Memo0->Clear(); };
  Memo1RollOut = new TJvRollOut(this);
  Memo1RollOut->SetName("Memo1RollOut");
  Memo1RollOut->SetParent(this);
  Memo1RollOut->SetAlign(alBottom);
  Memo1RollOut->SetHeight(90);
  Memo1RollOut->SetCaption("Memo");
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(Memo1RollOut);
  Memo1->SetAlign(alClient);
  Memo1ClearBtn = SheetButton(this, Memo1RollOut, "Memo1ClearBtn", "Clear", nullptr, 700, 0, 60);
  // Empties the memo on screen only; its file keeps the old text until the conditions are saved.
  Memo1ClearBtn->OnClick = [this](TObject*) { Memo1->Clear(); };

  // The table, and the trays over it.
  auto* clientPnl = new TPanel(this);
  clientPnl->SetName("ClientPnL");
  clientPnl->SetParent(this);
  clientPnl->SetAlign(alClient);
  clientPnl->SetCaption("");
  // SgDispPnL and OBonPnL share this client panel, and JyoukenDispSet shows one and hides the
  // other. The table panel is aligned, while the tray panel has no alignment and gets its bounds
  // from PlaceTrays.
  SgDispPnL = new TPanel(this);
  SgDispPnL->SetName("SgDispPnL");
  SgDispPnL->SetParent(clientPnl);
  SgDispPnL->SetAlign(alClient);
  SgDispPnL->SetCaption("");
  auto* sgHead = new TPanel(this);
  sgHead->SetName("SgHedPnL");
  sgHead->SetParent(SgDispPnL);
  sgHead->SetAlign(alTop);
  sgHead->SetHeight(28);
  sgHead->SetCaption("");
  for (Integer i = 0; i < kSurveyBars; ++i) {
    SgHedBtn[i] = SheetButton(this, sgHead, "", kBarCaptions[i], nullptr, 200 + i * 64, 2, 60);
    SgHedBtn[i]->SetName("SgHedBtn" + IntToStr(i + 1));
    SgHedBtn[i]->SetTag(i + 1);
    SgHedBtn[i]->OnClick = [this, i](TObject*) { ShowDfnHelp(SgHedBtn[i]->Caption(), 2); };
  }
  Sg_CallExelBtn = SheetButton(this, sgHead, "Sg_CallExelBtn", "X", "エクセルを呼びます", 540, 2, 24);
  Sg_CallExelBtn->OnClick = [this](TObject*) { ExportGridToExcel(Sg); };
  Sg_ClearBtn = SheetButton(this, sgHead, "Sg_ClearBtn", "ｸﾘｱ", nullptr, 570, 2, 50);
  Sg_ClearBtn->OnClick = [this](TObject* s) { Sg_ClearBtnClick(s); };
  Sg = new TStringGrid(this);
  Sg->SetName("Sg");
  Sg->SetParent(SgDispPnL);
  Sg->SetAlign(alClient);
  Sg->SetColCount(7);
  Sg->SetRowCount(kSgRows);
  Sg->SetFixedCols(1);
  Sg->SetFixedRows(1);
  Sg->SetDefaultRowHeight(20);
  Sg->SetColWidths(1, 240);
  for (Integer c = 0; c < 7; ++c) Sg->SetCells(c, 0, kSgColTitles[c]);
  // Meal m fills rows 1 + 6m to 6 + 6m, so the fourth title of the second meal is in row 1 + 6 + 3
  // = 10. The three meals end at row 18, just before the two snack rows and the total.
  for (Integer m = 0; m < 3; ++m)
    for (Integer r = 0; r < 6; ++r) Sg->SetCells(0, 1 + m * 6 + r, kMealRowTitles[r]);
  Sg->SetCells(0, 19, "嗜好");
  Sg->SetCells(0, 20, "嗜好");
  Sg->SetCells(0, 21, "計");
  Sg->OnDblClick = [this](TObject* s) { SgDblClick(s); };
  Sg->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { SgKeyDown(s, k, sh); };
  Sg->OnSelectCell = [this](TObject* s, Integer c, Integer r, bool& can) { SgSelectCell(s, c, r, can); };
  Sg->OnDrawCell = [this](TObject*, Integer, Integer ARow, const TRect&, TGridDrawState) {
    // The line is drawn again with each cell painted in its row, so that repainting a cell does
    // not leave a gap in it.
    if (ARow == kRedLineRow) DrawGridCursorLine(Sg, 1, 0, kRedLineRow);
  };

  OBonPnL = new TPanel(this);
  OBonPnL->SetName("OBonPnL");
  OBonPnL->SetParent(clientPnl);
  OBonPnL->SetCaption("");
  OBonPnL->SetVisible(false);
  ComHedPnL = new TPanel(this);
  ComHedPnL->SetName("ComHedPnL");
  ComHedPnL->SetParent(OBonPnL);
  ComHedPnL->SetAlign(alTop);
  ComHedPnL->SetHeight(24);
  ComHedPnL->SetCaption("間食が常食化しないように。　食事は朝・昼・夕の三食が基本です。");
  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(OBonPnL);
  Panel1->SetAlign(alTop);
  Panel1->SetCaption("");
  TrayFm0 = new TTrayFm(this);
  TrayFm0->SetName("TrayFm0");
  TrayFm0->SetParent(Panel1);
  TrayFm0->SetAlign(alLeft);
  TrayFm2 = new TTrayFm(this);
  TrayFm2->SetName("TrayFm2");
  TrayFm2->SetParent(Panel1);
  TrayFm2->SetAlign(alLeft);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  for (TCheckBox* c : {CkBox1, CkBox2, CkBox3, CkBox4, CkBox5}) c->OnClick = [this](TObject*) { JyoukenDispSet(); };
  MinMaxBtn->OnClick = [this](TObject* s) { MinMaxBtnClick(s); };
  PrintBtn->OnClick = [this](TObject* s) { PrintBtnClick(s); };
  PsaveBtn->OnClick = [this](TObject* s) { PsaveBtnClick(s); };
  JClearBtn->OnClick = [this](TObject* s) { JClearBtnClick(s); };
  BalanceBtn->OnClick = [](TObject*) { ShowDfnHelp("イラスト", 2); };
  HelpKondate->OnClick = [](TObject*) { ShowDfnHelp("食事バランスを", 2); };
  HelpBtn->OnClick = [](TObject*) { ShowHelpByName(0, "44"); };
  // Closing with mrAbort makes List0_Call return false.
  NOBtn->OnClick = [this](TObject*) { SetModalResult(mrAbort); };
  SpinEdit1->OnChange = [this](TObject* s) { SpinEdit1Change(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  // The counterpart of RestorePlacement in FormCreate: the window's place is kept at every close,
  // unlike the print conditions, which wait for the save button.
  OnDestroy = [this](TObject*) { WinPlace1->SavePlacement(); };
  EndLoading();
}

// DoDestroy runs here, while this class's part of the form still exists, because the OnDestroy
// handler reads WinPlace1.
TRy_List0F::~TRy_List0F() { DoDestroy(); }

void TRy_List0F::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  CkBox1->SetChecked(IniReadBool(kSheetSection, "CkBox1", true));
  CkBox2->SetChecked(IniReadBool(kSheetSection, "CkBox2", true));
  CkBox3->SetChecked(IniReadBool(kSheetSection, "CkBox3", true));
  // The target box is not among the stored conditions, so the sheet opens with the targets shown.
  // CkBox4 is not stored either and is left as it was built.
  CkBox5->SetChecked(true);
  MinMaxSW = IniReadBool(kSheetSection, "MinMaxSW", true);
  SpinEdit1->SetValue(IniReadInt(kSheetSection, "SpinEdit", 10));
  // Called directly so that the memos get their font size even when the stored value equals the 10
  // already set, which need not count as a change.
  SpinEdit1Change(SpinEdit1);
  LoadMemoFromFile(Memo1, SheetMemoPath());
}

// Runs at each activation, not just the first, so it also sets the date anew, moves the selection
// back to the first entry cell and ends the grid's edit mode. Init_KomaData must come after both
// FormInit_CtGd, which notes the bar widths, and KomaData_MokHyou_Set, which fills the ranges.
void TRy_List0F::FormActivate(TObject*) {
  JyoukenDispSet();
  PlaceTrays();
  Sg->Invalidate();
  MinMaxDisp();
  FormInit_CtGd();
  // Not a plain repeat of JyoukenDispSet: with the target box off, that one only blanks the grid,
  // and RangeTexts would stay unfilled for the bars.
  KomaData_MokHyou_Set();
  Init_KomaData();
  Init_Sg();
  MoveMouseToControl(PrintBtn, 3, 1);
  PlaySoundName("SubStart");
}

void TRy_List0F::FormResize(TObject*) {
  if (!OBonPnL->Visible()) return;
  PlaceTrays();
  // The two trays share the room evenly, taken from the table's panel even while that is hidden: a
  // height of 400 less the heading's 24 gives a row of 188, and each tray gets half the width.
  Panel1->SetHeight((SgDispPnL->Height() - ComHedPnL->Height()) / 2);
  TrayFm0->SetWidth(SgDispPnL->Width() / 2);
  TrayFm2->SetWidth(SgDispPnL->Width() / 2);
}

void TRy_List0F::PlaceTrays() {
  const TWinControl* area = OBonPnL->Parent();
  // Leaves one pixel free on each side: an area of 800 by 400 gives a panel of 798 by 398.
  OBonPnL->SetBounds(1, 1, area->ClientWidth() - 2, area->ClientHeight() - 2);
}

// Brings the display in line with the boxes for name, date, trays and targets. It can be called at
// any time and sets each part for both states of its box; the paper direction of CkBox1 is read
// only when printing.
void TRy_List0F::JyoukenDispSet() {
  if (CkBox2->Checked()) {
    Kjf->Knj2Frame(MokKojin);
  } else {
    // An empty frame only: the goal wizard's input stays marked as unsaved.
    const bool dirty = MokDirty;
    TKojinKoz blank;
    Kjf->KjInp_Init(blank);
    // Puts back the mark noted before the frame was blanked, whatever KjInp_Init did to it.
    MokDirty = dirty;
  }
  // Each call takes the present time again, so a date entered by hand is lost as soon as one of
  // the boxes is clicked.
  NowDay->SetDateTime(CkBox3->Checked() ? Now() : 0);
  OBonPnL->SetVisible(CkBox4->Checked());
  SgDispPnL->SetVisible(!CkBox4->Checked());
  // Must follow the SetVisible above, since FormResize returns at once while the tray panel is
  // hidden.
  if (CkBox4->Checked()) FormResize(this);
  if (CkBox5->Checked()) {
    KomaData_MokHyou_Set();
  } else {
    // Blanks the target row only; RangeTexts and the bars keep their goals.
    Grid2_Init();
  }
}

// The caption names the end in use now, not the one a click would switch to.
void TRy_List0F::MinMaxDisp() { MinMaxBtn->SetCaption(MinMaxSW ? "高" : "低"); }

void TRy_List0F::FormInit_CtGd() {
  for (Integer i = 0; i < kSurveyBars; ++i) {
    TCtGrid* bar = CtGrid[i];
    for (Integer c = 0; c < bar->ColCount(); ++c) bar->SetCells(c, 0, IntToStr(c + 1));
    bar->SetTag(i + 1);
    // Later steps change the columns and not the bar itself, so noting the width again at the next
    // activation gives the same base.
    BarStartWidth[i] = bar->Width();
  }
}

void TRy_List0F::KomaData_MokHyou_Set() {
  const AnsiString text = SurveyTargetText();
  // Filled before the check of the target box, so that the bars are sized even when the target
  // figures are not shown.
  RangeTexts = SurveyRangeTexts(text);
  // Clears the row first; a shorter target text would otherwise leave figures of the previous one
  // in the last columns.
  Grid2_Init();
  if (!CkBox5->Checked()) return;
  const std::vector<AnsiString> fields = text.empty() ? std::vector<AnsiString>() : SplitFields(',', text);
  // Fields go by position under the titles, energy first. The grid's seven columns limit them, so
  // an eighth field is not shown.
  for (Integer c = 0; c < Ms_Grd2->ColCount() && c < static_cast<Integer>(fields.size()); ++c)
    Ms_Grd2->SetCells(c, 2, fields[c]);
}

void TRy_List0F::Init_KomaData() {
  for (Integer i = 0; i < kSurveyBars; ++i) {
    // Bar i takes range i + 1, because position 0 holds the energy.
    BarGoal[i] = SurveyBarGoal(RangeTexts[i + 1], MinMaxSW);
    Integer width = 0;
    // A width of 0 means that the form has not been activated yet. Without a usable goal the
    // columns keep their earlier width. Switching "4～5" to the low end gives, for a bar of 500
    // with lines of 1, (500 - 5) / 4 = 123 instead of 98.
    if (BarStartWidth[i] > 0 &&
        SurveyBarColumnWidth(BarStartWidth[i], CtGrid[i]->GridLineWidth(), BarGoal[i], width)) {
      CtGrid[i]->SetDefaultColWidth(width);
      CtGrid[i]->Invalidate();
    }
  }
}

void TRy_List0F::Init_Sg() {
  Sg->SetCol(1);
  Sg->SetRow(1);
  FSgEditMode = false;
  AnsiString hint;
  // The hint text is dropped here; only SgDblClick passes it on to the grid.
  GridSelectMode(Sg, FSgEditMode, hint);
}

void TRy_List0F::Grid2_Init() {
  for (Integer c = 0; c < Ms_Grd2->ColCount(); ++c) {
    // The unit row has seven texts, so the test keeps a wider grid from reading past the array.
    Ms_Grd2->SetCells(c, 1, c < 7 ? kGrid2Row1[c] : "");
    Ms_Grd2->SetCells(c, 2, "");
  }
}

// The ranges hold both ends, so a switch needs no new look at the target text. The choice lasts
// beyond this form only when the conditions are saved.
void TRy_List0F::MinMaxBtnClick(TObject*) {
  MinMaxSW = !MinMaxSW;
  MinMaxDisp();
  Init_KomaData();
}

void TRy_List0F::PrintBtnClick(TObject*) {
  // The height is noted before the panel is hidden, as the same amount is taken off the form now
  // and added back afterwards.
  const Integer header = HedPnl0->Height();
  HedPnl0->SetVisible(false);
  // The print is an image of the form, so the form shrinks by the height of the hidden header and
  // the sheet fills the picture.
  SetClientHeight(ClientHeight() - header);
  StatusBar1->Panels()->Items(0)->SetWidth(0);
  StatusBar1->Panels()->Items(1)->SetWidth(0);
  Sg->Invalidate();
  const auto restore = [this, header] {
    SetClientHeight(ClientHeight() + header);
    HedPnl0->SetVisible(true);
    StatusBar1->Panels()->Items(0)->SetWidth(300);
    StatusBar1->Panels()->Items(1)->SetWidth(360);
  };
  // The form must get its header back whether or not the printing succeeds; without this a failed
  // print would leave it with no buttons. The exception then goes on to the caller.
  try {
    PrintFormImage(this, CkBox1->Checked() ? poPortrait : poLandscape);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Leaves out CkBox4, CkBox5 and Memo0, so the choice of trays, the hidden targets and the meal
// memo last only as long as the form.
void TRy_List0F::PsaveBtnClick(TObject*) {
  IniWriteBool(kSheetSection, "CkBox1", CkBox1->Checked());
  IniWriteBool(kSheetSection, "CkBox2", CkBox2->Checked());
  IniWriteBool(kSheetSection, "CkBox3", CkBox3->Checked());
  IniWriteBool(kSheetSection, "MinMaxSW", MinMaxSW);
  IniWriteInt(kSheetSection, "SpinEdit", SpinEdit1->Value());
  SaveMemoToFile(Memo1, SheetMemoPath());
}

// Resets the boxes on screen only. The high/low switch, the font size, the memos and the stored
// conditions stay, and the next opening brings the stored ones back unless they are saved again.
void TRy_List0F::JClearBtnClick(TObject*) {
  for (TCheckBox* c : {CkBox1, CkBox2, CkBox3, CkBox4, CkBox5}) c->SetChecked(false);
  JyoukenDispSet();
}

void TRy_List0F::Sg_ClearBtnClick(TObject*) {
  if (!AskOkNoHeader("食事調査表", ",調査表を,クリア－します,よろしいですか？", 11, "")) return;
  // Starts after the fixed row and column, so the titles stay and rows 1 to 21 of columns 1 to 6
  // are emptied, the total row included.
  for (Integer r = Sg->FixedRows(); r < Sg->RowCount(); ++r)
    for (Integer c = Sg->FixedCols(); c < Sg->ColCount(); ++c) Sg->SetCells(c, r, "");
}

void TRy_List0F::SgDblClick(TObject*) {
  FSgEditMode = !FSgEditMode;
  AnsiString hint;
  GridSelectMode(Sg, FSgEditMode, hint);
  Sg->SetHint(hint);
}

void TRy_List0F::SgKeyDown(TObject*, Word& Key, TShiftState Shift) { GridEnterKeyMove(Sg, Key, Shift, 1); }

void TRy_List0F::SgSelectCell(TObject*, Integer ACol, Integer, bool&) {
  // The dish names in column 1 are typed in Japanese, so they get hiragana input; the serving
  // columns get half-width characters. The selection itself is never refused here.
  ApplyImeModeToWindow(Sg, ACol == 1 ? imHira : imSAlpha);
}

void TRy_List0F::SpinEdit1Change(TObject*) {
  Memo0->Font()->SetSize(SpinEdit1->Value());
  Memo1->Font()->SetSize(SpinEdit1->Value());
}

bool List0_Call() {
  // Made before the form because FormActivate moves the pointer to the print button. As locals go
  // in reverse order, the form is freed before this object ends.
  const TMousePosKeeper pointer;
  // Application is the owner, yet the form is freed here at the end of the call, also when
  // ShowModal throws; a destroyed component leaves its owner's list, so it is not freed twice.
  std::unique_ptr<TRy_List0F> form(new TRy_List0F(Application));
  const TModalResult result = form->ShowModal();
  PlayOkSound(true);
  return result == mrOk;
}
