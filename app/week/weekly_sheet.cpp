/*
 * Shows one week of a client's meals and weights as a modal sheet and can hand back a typed reply.
 * CkWeek_Call builds the form, sets Week's mode (1 for the database, 2 for a package) and picture
 * folder, and shows it; the first activation lays out the grid and SG1_DispDayCall fills Week and
 * the cells. The frame owns the controls and the column and row arithmetic, while the form owns
 * Week and draws pictures and marks from it. Both read the period from CurTensou, which must be
 * set before the sheet opens.
 */
#include "app/week/weekly_sheet.h"

#include <algorithm>
#include <vector>

#include "app/clients/goal_help.h"
#include "base/date_texts.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "base/grid_helpers.h"
#include "base/help.h"
#include "base/mouse_pointer.h"
#include "base/screen_services.h"
#include "base/sounds.h"
#include "base/text_files.h"
#include "base/text_utils.h"
#include "base/view_helpers.h"
#include "controls/smart_grid.h"
#include "controls/win_place.h"
#include "controls/zm_image.h"
#include "controls/panel_group.h"
#include "platform/jvcl/caption_panel.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"

namespace {

// Row titles from top to bottom: title row, three main meals, snacks, and the total row that also
// carries weight and mark. kDesignRowHeights runs in the same order.
const char* const kRowTitles[6] = {" ", "朝", "昼", "夕", "間", "計"};
const Integer kDesignRowHeights[6] = {24, 164, 183, 128, 40, 72};
// The design widths and heights only serve Build; WeekDispSetCol and WeekDispSetRow work out new
// ones from the grid's real size.
constexpr Integer kDesignDayWidth = 120;
constexpr Integer kDesignTotalWidth = 119;
// Taken off the grid's width before the days share it, and added back in WeekDispSetCol2 when the
// grid is shrunk to its columns. Both places need the same value.
constexpr Integer kGridSideRoom = 46;

// The four marks, level 0 to 3: a double circle, a circle, a triangle and a cross, 16 x 16.
const TColor kMarkColors[4] = {static_cast<TColor>(0x2020E0), static_cast<TColor>(0x20A020),
                               static_cast<TColor>(0xE08020), static_cast<TColor>(0x404040)};

// The ring inside the double circle (white would be the images' transparent colour).
const TColor kMarkRingColor = static_cast<TColor>(0xF0F0FF);

// The frames' shared flags: a frame is active, the body panel is shown, all comment panels are shown.
bool GActive = false;
// Shared by every frame in the program, so it can disagree with a newly made one; BtnPlsClick
// therefore sets it from the panel before using it.
bool GBodyShown = false;
// Worked out afresh from the visible panels at each press of SpeedButton1, so an old value does no
// harm.
bool GAllPanelsShown = false;

TEdit* NewField(TComponent* Owner, TWinControl* Parent, const char* Name, Integer Left, Integer Top, Integer Width) {
  auto* e = new TEdit(Owner);
  e->SetName(Name);
  e->SetParent(Parent);
  e->SetText("");
  e->SetReadOnly(true);
  e->SetBounds(Left, Top, Width, 22);
  return e;
}

// The comment panel is only as wide as a day's column: its head lays its title and buttons out left to right
// in rows of 26 pixels, starting a row where the next one would pass the edge, and takes the rows' height.
void FlowCommentHead(TWinControl* Head, const std::vector<TControl*>& Items) {
  // Example with a client width of 150, so room is 148, and items 50, 70 and 56 wide: the first
  // two start at 2 and 54, the third would end at 126 + 56 = 182 and so moves to x = 2, y = 30.
  // The head becomes 30 + 26 + 2 = 58 high.
  constexpr Integer kGap = 2;
  constexpr Integer kRow = 26;
  const Integer room = Head->ClientWidth() - kGap;
  Integer x = kGap;
  Integer y = kGap;
  for (TControl* c : Items) {
    // The first item of a row is never moved on, so one wider than the head cannot leave an empty
    // row or push itself down without end.
    if (x > kGap && x + c->Width() > room) {
      x = kGap;
      y += kRow + kGap;
    }
    c->SetBounds(x, y + (kRow - c->Height()) / 2, c->Width(), c->Height());
    x += c->Width() + kGap;
  }
  const Integer height = y + kRow + kGap;
  // Runs from the head's own OnResize, so the height is set only when it differs; otherwise each
  // call could raise the next.
  if (Head->Height() != height) Head->SetHeight(height);
}

TLabel* NewTitle(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption, Integer Left,
                 Integer Top) {
  auto* l = new TLabel(Owner);
  l->SetName(Name);
  l->SetParent(Parent);
  l->SetCaption(Caption);
  // The width is estimated from the text's length in bytes, not measured: "BMI" gives 4 + 7 * 3 =
  // 25. The 4 pixels on top bring the label level with the text of a field placed at the same Top.
  l->SetBounds(Left, Top + 4, 4 + 7 * static_cast<Integer>(AnsiString(Caption).size()), 16);
  return l;
}


void FillMarkImages(TImageList* Images) {
  // The size is set before the first picture goes in, because a VCL image list drops its pictures
  // when its size changes.
  Images->SetWidth(16);
  Images->SetHeight(16);
  // Pictures are added in level order, so a picture's index is its level; SG1DrawDefCell looks
  // them up by the number in Week.DayMarks.
  for (Integer level = 0; level < 4; ++level) {
    TBitmap picture;
    picture.SetSize(16, 16);
    TCanvas* c = picture.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 16, 16));
    c->Pen()->SetColor(kMarkColors[level]);
    c->Pen()->SetWidth(2);
    c->Brush()->SetColor(kMarkColors[level]);
    switch (level) {
      // Three discs on top of each other: a full one, a near-white one that leaves the outer ring,
      // and a small one for the inner circle.
      case 0:
        c->Ellipse(1, 1, 15, 15);
        c->Brush()->SetColor(kMarkRingColor);
        c->Pen()->SetColor(kMarkRingColor);
        c->Ellipse(4, 4, 12, 12);
        c->Pen()->SetColor(kMarkColors[level]);
        c->Brush()->SetColor(kMarkColors[level]);
        c->Ellipse(6, 6, 10, 10);
        break;
      case 1:
        c->Ellipse(1, 1, 15, 15);
        break;
      case 2:
        c->Polygon({Point(8, 1), Point(15, 14), Point(1, 14)});
        break;
      default:
        c->Rectangle(2, 6, 14, 10);
        c->Rectangle(6, 2, 10, 14);
        break;
    }
    Images->AddMasked(&picture, clWhite);
  }
}

}  // namespace

// The list the reply goes to: the one the options name, else the program's reply list (made when the
// program has not made it yet).
static TStringList& ReplyList(const TWeekSheetOptions& Options) {
  // The list is used through a plain pointer, so its owner has to keep it alive until the sheet
  // has closed.
  if (Options.ReplyTarget != nullptr) return *Options.ReplyTarget;
  if (!ReplyLines) ReplyLines = std::make_unique<TStringList>();
  return *ReplyLines;
}

// ---- The frame ----

TWkChkFm::TWkChkFm(TComponent* AOwner) : TFrame(AOwner) {
  BeginLoading();
  SetName("WkCkFm");
  Build();
  EndLoading();
}

TWkChkFm::~TWkChkFm() = default;

bool TWkChkFm::ActiveFlag() { return GActive; }

// Creates the controls in code, owned by the frame, and sets the design sizes. The buttons for
// close, help, both prints and reply get no handler here; the form connects those, since they need
// Week or the form itself.
void TWkChkFm::Build() {
  SetBounds(0, 0, 1240, 820);

  plButton1 = NewAlignedPanel(this, this, "plButton1", alTop, 34);
  // The header's and the body panel's titles and fields stand side by side from the left.
  Integer left = 6;
  TWinControl* bar = plButton1;
  // Both helpers hold left and bar by reference. The order of the calls is thus the order on
  // screen, and pointing bar at BodyPanel with left back at 6 starts the second strip. A field 100
  // wide moves left on by 106.
  auto title = [this, &left, &bar](const char* Name, const char* Caption) {
    TLabel* l = NewTitle(this, bar, Name, Caption, left, 6);
    left += l->Width() + 2;
    return l;
  };
  auto field = [this, &left, &bar](const char* Name, Integer Width) {
    TEdit* e = NewField(this, bar, Name, left, 6, Width);
    left += Width + 6;
    return e;
  };
  title("LbChousaDay", "調査日");
  ChousaDayED = field("ChousaDayED", 100);
  LbCode = title("LbCode", "Cd");
  E_Code = field("E_Code", 96);
  LbName = title("LbName", "名前");
  E_Name = field("E_Name", 140);
  E_Tosi = field("E_Tosi", 36);
  LbTosi = title("LbTosi", "才");
  EtSex = field("EtSex", 70);
  BtnPls = NewSpeedButton(this, plButton1, "BtnPls", "身体状況", left, 4, 80, 26);
  left += 84;
  BtnAndou = NewSpeedButton(this, plButton1, "BtnAndou", "閉じる", left, 4, 70, 26);
  // Enabled only while the comment panel is open; RchEdtPanel_DispOn and RchEdtPanel_DispOff
  // switch it together with the panel.
  BtnAndou->SetEnabled(false);

  ToolPnL = NewAlignedPanel(this, plButton1, "ToolPnL", alRight, 430);
  SidouPnL = NewAlignedPanel(this, ToolPnL, "SidouPnL", alLeft, 160);
  SpeedButton1 = NewSpeedButton(this, SidouPnL, "SpeedButton1", "他", 2, 4, 30, 26);
  SpeedButton1->SetNumGlyphs(4);
  PanelCheckGroup1 = new TPanelCheckGroup(this);
  PanelCheckGroup1->SetName("PanelCheckGroup1");
  PanelCheckGroup1->SetParent(SidouPnL);
  PanelCheckGroup1->SetCaption("");
  PanelCheckGroup1->SetColumns(3);
  // No caption line above the boxes: beside its (empty) caption the strip's height is theirs.
  PanelCheckGroup1->SetCaptionPos(cpLeftCenter);
  // Each box's column has room for its number beside the mark.
  PanelCheckGroup1->SetBounds(34, 1, 124, 30);
  // Box i belongs to ComePL[i] and Mem[i], so the three boxes must keep the order of the captions
  // further down.
  for (const char* item : {"1", "2", "3"}) PanelCheckGroup1->Items()->Add(item);
  HelpBtn = NewSpeedButton(this, ToolPnL, "HelpBtn", "Help", 164, 4, 50, 26);
  ScCopyBtn = NewSpeedButton(this, ToolPnL, "ScCopyBtn", "印刷", 216, 4, 60, 26);
  ScCopyBtn->SetHint("画面のイメ-ジを印刷します。");
  ScCopyBtn->SetShowHint(true);
  PrnBtn2 = NewSpeedButton(this, ToolPnL, "PrnBtn2", "調査表", 278, 4, 66, 26);
  CloseBtn = NewSpeedButton(this, ToolPnL, "CloseBtn", "戻る", 346, 4, 80, 26);

  BodyPanel = NewAlignedPanel(this, this, "BodyPanel", alTop, 34, "");
  BodyPanel->SetVisible(false);
  left = 6;
  bar = BodyPanel;
  title("LbBody", "身体状況");
  title("LbSinchou", "身長");
  E_Sinchou = field("E_Sinchou", 50);
  title("LbCm", "Cm");
  title("LbBMI", "BMI");
  E_BMI = field("E_BMI", 50);
  title("LbFukui", "腹囲");
  E_Fukui = field("E_Fukui", 50);
  title("LbKyoud", "活動強度");
  EtKyoud = field("EtKyoud", 90);
  title("LbMTaijyu", "目標体重");
  E_MTaijyu = field("E_MTaijyu", 50);
  title("LbKg", "Kg");
  E_Hkday = field("E_Hkday", 100);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);

  auto* body = NewAlignedPanel(this, this, "GridPnL", alClient, 0);
  SG1 = new TSmartGrid(this);
  SG1->SetName("SG1");
  SG1->SetParent(body);
  SG1->SetAlign(alLeft);
  SG1->SetWidth(1200);
  SG1->SetColCount(9);
  SG1->SetRowCount(6);
  SG1->SetFixedCols(1);
  SG1->SetFixedRows(1);
  SG1->SetGridLineWidth(2);
  SG1->SetOptions(SG1->Options() | goRangeSelect | goRowSizing | goColSizing | goColMoving);
  SG1->Font()->SetName("ＭＳ ゴシック");
  SG1->Font()->SetHeight(-12);
  SG1->DefDrawOptions()->ddoFont()->SetName("ＭＳ ゴシック");
  SG1->DefDrawOptions()->ddoFont()->SetHeight(-12);
  SG1->DefDrawOptions()->ddoFixedFont()->SetName("ＭＳ Ｐゴシック");
  SG1->DefDrawOptions()->ddoFixedFont()->SetHeight(-15);
  SG1->DefDrawOptions()->SetddoTextHPos(thpCenter);
  SG1->SetColWidths(0, 24);
  for (Integer c = 1; c <= kWeekDays; ++c) SG1->SetColWidths(c, kDesignDayWidth);
  SG1->SetColWidths(kWeekTotalCol, kDesignTotalWidth);
  for (Integer r = 0; r < 6; ++r) SG1->SetRowHeights(r, kDesignRowHeights[r]);
  SG1->SetCells(0, 0, " ");
  for (Integer c = 1; c <= kWeekDays; ++c) SG1->SetCells(c, 0, IntToStr(c));
  SG1->SetCells(kWeekTotalCol, 0, "計");
  for (Integer r = 0; r < 6; ++r) SG1->SetCells(0, r, kRowTitles[r]);
  // ColWidthList is the copy of the column widths that SG1MouseUp gives to WeekTextTable. Code
  // that sets a width for the text table has to write it here as well.
  for (Integer c = 0; c <= kWeekTotalCol; ++c) ColWidthList[static_cast<size_t>(c)] = SG1->ColWidths(c);

  // Fills whatever the left-aligned grid leaves free, so its width is governed by SG1's width and
  // it only gets room once WeekDispSetCol2 has narrowed the grid.
  RchEdtPanel = NewAlignedPanel(this, body, "RchEdtPanel", alClient, 0);
  RchEdtPanel->SetVisible(false);
  RchEdtPanel->SetHint("返信メ－ル");
  auto* head = NewAlignedPanel(this, RchEdtPanel, "RchEdtHead", alTop, 30, "");
  TLabel* commentTitle = NewTitle(this, head, "LbComment", "コメント", 4, 4);
  MFontBtn = NewSpeedButton(this, head, "MFontBtn", "Font", 80, 2, 50, 26);
  Undo1 = NewSpeedButton(this, head, "Undo1", "元に戻す", 132, 2, 70, 26);
  Undo1->SetEnabled(false);
  HensinBtn = NewSpeedButton(this, head, "HensinBtn", "返信", 204, 2, 56, 26);
  head->OnResize = [this, head, commentTitle](TObject*) {
    FlowCommentHead(head, {commentTitle, MFontBtn, Undo1, HensinBtn});
  };
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(RchEdtPanel);
  Memo1->SetAlign(alClient);
  Memo1->Lines()->Clear();

  const char* const captions[3] = {"献立", "からだ", "他"};
  for (Integer i = 0; i < 3; ++i) {
    auto* p = new TJvCaptionPanel(this);
    // CaptionPnL_DimInit finds the panels again by this name and number, so both places must build
    // it alike.
    p->SetName("ComePL" + IntToStr(i));
    p->SetParent(this);
    p->SetCaption(captions[i]);
    p->SetButtons(capClose | capMin);
    p->SetBounds(200 + 40 * i, 200 + 40 * i, 300, 200);
    p->SetVisible(false);
    ComePL[static_cast<size_t>(i)] = p;
    auto* m = new TMemo(this);
    m->SetName("Mem" + IntToStr(i));
    m->SetParent(p);
    m->SetAlign(alClient);
    m->Lines()->Clear();
    Mem[static_cast<size_t>(i)] = m;
  }

  BtnPls->OnClick = [this](TObject* s) { BtnPlsClick(s); };
  BtnAndou->OnClick = [this](TObject* s) { BtnAndouClick(s); };
  MFontBtn->OnClick = [this](TObject* s) { MFontBtnClick(s); };
  Undo1->OnClick = [this](TObject* s) { Undo1Click(s); };
  Memo1->OnChange = [this](TObject* s) { Memo1Change(s); };
  PanelCheckGroup1->OnChange = [this](TObject* s) { PanelCheckGroup1Click(s); };
  SpeedButton1->OnClick = [this](TObject* s) { SpeedButton1Click(s); };
  SG1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    SG1MouseUp(s, b, sh, x, y);
  };
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FrameCanResize(s, w, h, r); };
}

// Readies the frame for the period in CurTensou. LayoutFlag and DayCount come first because
// RchEdtPanel_DispOff ends in WeekDispSetCol, which does nothing without the flag and divides by
// the day count. The three comment memos are emptied; Memo1 keeps its text.
void TWkChkFm::WkChkDispInit() {
  GActive = true;
  LayoutFlag = true;
  DayCount = WeekDayCount(CurTensou);
  ChousaDayED->SetText(CurTensou.StartDay > 0 ? FormatDateByCode(0, CurTensou.StartDay) : AnsiString());
  for (Integer c = 1; c <= kWeekDays; ++c) {
    // Column c stands for StartDay + c - 1, so column 3 is two days after the start. Columns past
    // the period, or all of them when there is no start day, get an empty title.
    SG1->SetCells(c, 0, c <= DayCount && CurTensou.StartDay > 0 ? WeekDayTitle(CurTensou.StartDay + c - 1)
                                                                : AnsiString());
  }
  RchEdtPanel_DispOff();
  CaptionPnL_AcTiveInit();
}

// From here on FrameCanResize lets any size through without laying out the grid.
void TWkChkFm::WkChkDispClose() { GActive = false; }

void TWkChkFm::KNameSet() {
  const TKojinKoz& k = CurTensou.Block.Kojin;
  auto fixed = [](Single v) { return FloatToFixedText(5, 1, v); };
  E_Code->SetText(k.Kcode);
  E_Name->SetText(k.Name);
  // A negative age means that none is known and shows as an empty field; 0 is shown as a real age.
  // Dates work differently: 0 or less is empty.
  E_Tosi->SetText(k.Age < 0 ? AnsiString() : IntToStr(k.Age));
  EtSex->SetText(k.SexText);
  EtKyoud->SetText(k.ActivityText);
  E_Hkday->SetText(k.BodyDate > 0 ? FormatDateByCode(0, k.BodyDate) : AnsiString());
  E_Sinchou->SetText(fixed(k.Height));
  E_MTaijyu->SetText(fixed(k.TargetWeight));
  E_Fukui->SetText(fixed(k.Waist));
  E_BMI->SetText(fixed(k.BMI));
}

// An inactive frame accepts the new size untouched. An active one lays the grid out again, or
// refuses the size when LayoutFlag is off. The new layout also puts the selection back on the
// first meal cell.
void TWkChkFm::FrameCanResize(TObject*, Integer&, Integer&, bool& Resize) {
  if (!GActive) return;
  if (DayCount <= 0) DayCount = WeekDayCount(CurTensou);
  if (LayoutFlag) {
    WeekDispPrnModOff();
  } else {
    Resize = false;
  }
}

void TWkChkFm::WeekDispPrnModOn() {
  // While this is set, SG1DrawDefCell leaves out the meal pictures and gives the text the whole
  // cell.
  PrintLayout = true;
  WeekDispSetRow(70);
  WeekDispSetCol(2);
  // SG1DrawDefCell frames selected cells in red; selecting the total column keeps that frame off
  // the days.
  SG1->SetSelection(GridRect(TGridCoord{8, 1}, TGridCoord{8, 5}));
}

void TWkChkFm::WeekDispPrnModOff() {
  PrintLayout = false;
  // Columns before rows: the snack row is made as tall as a day's column is wide, so column 2 must
  // already have its new width when it is read.
  WeekDispSetCol(100);
  WeekDispSetRow(SG1->ColWidths(2));
  SG1->SetSelection(GridRect(TGridCoord{1, 1}, TGridCoord{1, 1}));
}

// Gives the total column W pixels and shares the rest of the grid evenly among the period's days.
// The widths go into ColWidthList too.
void TWkChkFm::WeekDispSetCol(Integer W) {
  if (!LayoutFlag) return;
  // With no day count yet the full seven days are assumed, which also keeps the division below
  // from dividing by zero.
  const Integer n = DayCount > 0 ? DayCount : kWeekDays;
  // Example: a grid 1200 wide, W = 100 and seven days give (1200 - 146) / 7 = 150 each. Columns
  // past the period get 0 and vanish. A grid too narrow gives 0 rather than a negative width.
  const Integer each = std::max<Integer>(0, (SG1->Width() - (W + kGridSideRoom)) / n);
  for (Integer c = 1; c <= kWeekDays; ++c) {
    const Integer width = c <= n ? each : 0;
    SG1->SetColWidths(c, width);
    ColWidthList[static_cast<size_t>(c)] = width;
  }
  SG1->SetColWidths(kWeekTotalCol, W);
  ColWidthList[kWeekTotalCol] = W;
  ColWidthList[0] = SG1->ColWidths(0);
}

void TWkChkFm::WeekDispSetCol2() {
  // An active frame would lay the grid out again at the next resize and so spread the columns out
  // anew, bringing back the one that was folded away.
  GActive = false;
  Integer sum = 0;
  for (Integer c = 0; c <= kWeekTotalCol; ++c) sum += SG1->ColWidths(c);
  // Example: 24 for the titles, six days of 150, one folded to 1 and a total of 100 make 1025;
  // with the side room the grid is 1071 wide. Of 1200 pixels that leaves 129 for the comment
  // panel.
  SG1->SetWidth(sum + kGridSideRoom);
}

void TWkChkFm::WeekDispSetRow(Integer A) {
  // The three meal rows share what the title, snack and weight rows and the grid's lines leave of its
  // client area, so that the whole week shows without a scroll bar.
  const Integer room = SG1->ClientHeight() - 6 * SG1->GridLineWidth() - (24 + A + 75);
  // Example: a client height of 700, lines of 2 and A = 150 leave 700 - 12 - 249 = 439, so each
  // meal row gets 146. When nothing is left the rows shrink to 0, not below.
  const Integer h = std::max<Integer>(room / 3, 0);
  TStringList heights;
  heights.SetCommaText(Format("%d,%d,%d,%d,%d,%d", {24, h, h, h, A, 75}));
  SG1->SetRowHeightList(&heights);
}

// The grid is narrowed to the sum of its current columns, so a column that is to make room must be
// folded before this call.
void TWkChkFm::RchEdtPanel_DispOn() {
  BtnAndou->SetEnabled(true);
  RchEdtPanel->SetVisible(true);
  WeekDispSetCol2();
}

void TWkChkFm::RchEdtPanel_DispOff() {
  BtnAndou->SetEnabled(false);
  RchEdtPanel->SetVisible(false);
  // The grid fills its panel inside the panel's edge, where the layout put its left side.
  if (SG1->Parent() != nullptr) SG1->SetWidth(SG1->Parent()->ClientWidth() - 2 * SG1->Left());
  // Comes after the grid has its full width again, since the days' share is taken from that width.
  // It also brings back a column folded by a right click.
  WeekDispSetCol(100);
}

bool TWkChkFm::CommentPanelOpen() const { return RchEdtPanel->Visible(); }

void TWkChkFm::BtnPlsClick(TObject*) {
  // The flag follows what this sheet shows, so that a press always turns the panel over.
  GBodyShown = !BodyPanel->Visible();
  BodyPanel->SetVisible(GBodyShown);
}

void TWkChkFm::BtnAndouClick(TObject*) { RchEdtPanel_DispOff(); }

// Right button only; the form's WkCkFmSG1MouseDown takes the others. On a column title it folds
// that column and opens the comment panel, on any other row it writes the selected cells as text
// into a memo.
void TWkChkFm::SG1MouseUp(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
  if (Button != mbRight) return;
  Integer col = -1;
  Integer row = -1;
  SG1->MouseToCell(X, Y, col, row);
  if (col < 1 || col > kWeekTotalCol || row < 0) return;
  if (row == 0) {
    // One pixel, not 0, and set before the panel opens because WeekDispSetCol2 adds up the widths.
    // SG1DrawDefCell paints nothing in so narrow a cell.
    SG1->SetColWidths(col, 1);
    ColWidthList[static_cast<size_t>(col)] = 1;
    RchEdtPanel_DispOn();
    return;
  }
  // The selection is copied, not the cell under the pointer; the pointer only has to be on a valid
  // cell.
  const TGridRect s = SG1->Selection();
  const std::vector<AnsiString> lines = WeekTextTable(
      [this](Integer c, Integer r) { return SG1->Cells(c, r); }, [this](Integer c) { return SG1->Cells(c, 0); },
      [this](Integer r) { return SG1->Cells(0, r); },
      [this](Integer c) { return c >= 0 && c <= kWeekTotalCol ? ColWidthList[static_cast<size_t>(c)] : 0; },
      s.Left, s.Top, s.Right, s.Bottom);
  // The reply memo while its panel is open, otherwise the first of the three comment memos.
  TMemo* target = CommentPanelOpen() ? Memo1 : Mem[0];
  for (const AnsiString& line : lines) MemoInsertAtCaret(target, line);
}

void TWkChkFm::MFontBtnClick(TObject*) {
  TFontDialog dialog(nullptr);
  dialog.SetFont(Memo1->Font());
  if (dialog.Execute()) Memo1->Font()->Assign(dialog.Font());
}

void TWkChkFm::Undo1Click(TObject*) {
  Memo1->Undo();
  Undo1->SetEnabled(Memo1->CanUndo());
}

void TWkChkFm::Memo1Change(TObject*) { Undo1->SetEnabled(Memo1->CanUndo()); }

void TWkChkFm::CaptionPnL_DimInit() {
  for (Integer i = 0; i < 3; ++i) {
    auto* p = dynamic_cast<TJvCaptionPanel*>(FindComponent("ComePL" + IntToStr(i)));
    if (p == nullptr) continue;
    // The tag is the panel's index, by which CaptionPnLBtnClick finds the matching box and memo.
    p->SetTag(i);
    ComePL[static_cast<size_t>(i)] = p;
    p->OnButtonClick = [this](TObject* s, TJvCapBtnStyle b) { CaptionPnLBtnClick(s, static_cast<Integer>(b)); };
  }
}

void TWkChkFm::CaptionPnL_AcTiveInit() {
  for (TMemo* m : Mem) m->Lines()->Clear();
}

void TWkChkFm::CaptionPnLBtnClick(TObject* Sender, Integer Button) {
  auto* panel = dynamic_cast<TJvCaptionPanel*>(Sender);
  if (panel == nullptr) return;
  const Integer tag = panel->Tag();
  if (tag < 0 || tag > 2) return;
  // Closing also clears the box, so that the box and the panel agree. The panel is hidden directly
  // and does not depend on SetChecked raising OnChange.
  if (Button == capClose) {
    PanelCheckGroup1->SetChecked(tag, false);
    panel->SetVisible(false);
  } else if (Button == capMin) {
    // The minimise button does not shrink the panel; it empties the panel's memo.
    Mem[static_cast<size_t>(tag)]->Lines()->Clear();
  }
}

void TWkChkFm::PanelCheckGroup1Click(TObject*) {
  // The boxes decide: every change sets all three panels from them, whichever box was pressed.
  for (Integer i = 0; i < 3; ++i) ComePL[static_cast<size_t>(i)]->SetVisible(PanelCheckGroup1->Checked(i));
}

void TWkChkFm::SpeedButton1Click(TObject*) {
  bool anyShown = false;
  for (TJvCaptionPanel* p : ComePL) anyShown = anyShown || p->Visible();
  // With even one panel visible a press hides them all; only when none is visible does it show all
  // three. The boxes are set first, then the panels follow them.
  GAllPanelsShown = !anyShown;
  for (Integer i = 0; i < 3; ++i) PanelCheckGroup1->SetChecked(i, GAllPanelsShown);
  PanelCheckGroup1Click(PanelCheckGroup1);
  SpeedButton1->SetNumGlyphs(GAllPanelsShown ? 2 : 4);
}

// ---- The form ----

TRy_CkWeekF::TRy_CkWeekF(TComponent* AOwner, const TWeekSheetOptions& SheetOptions)
    : TForm(AOwner), Options(SheetOptions) {
  BeginLoading();
  SetName("Ry_CkWeekF");
  SetCaption("週間記録表");
  SetClientWidth(1240);
  SetClientHeight(820);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  WkCkFm = new TWkChkFm(this);
  WkCkFm->SetParent(this);
  WkCkFm->SetAlign(alClient);
  // The caller may supply its own picture frame. It has to be complete with its Zm_CloseBtn, which
  // gets its handler below, and it is made with the form as its owner.
  ZmFm = Options.MakePictureFrame ? Options.MakePictureFrame(this) : new TZmImageFm(this);
  ZmFm->SetName("ZmFm");
  ZmFm->SetParent(this);
  ZmFm->SetVisible(false);
  ImageList1 = new TImageList(this);
  ImageList1->SetName("ImageList1");
  FillMarkImages(ImageList1);
  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  WkCkFm->CloseBtn->OnClick = [this](TObject* s) { TWkChkFm1CloseBtnClick(s); };
  WkCkFm->HelpBtn->OnClick = [this](TObject* s) { WkCkFmHelpBtnClick(s); };
  WkCkFm->ScCopyBtn->OnClick = [this](TObject* s) { WkCkFmScCopyBtnClick(s); };
  WkCkFm->PrnBtn2->OnClick = [this](TObject* s) { WkCkFmPrnBtn2Click(s); };
  WkCkFm->HensinBtn->OnClick = [this](TObject* s) { WkCkFmHensinBtnClick(s); };
  WkCkFm->SG1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    WkCkFmSG1MouseDown(s, b, sh, x, y);
  };
  WkCkFm->SG1->OnDrawDefCell = [this](TObject* s, Integer c, Integer r, const TRect& rect, TGridDrawState st,
                                      bool& d, TDrawOptions* o) { SG1DrawDefCell(s, c, r, rect, st, d, o); };
  ZmFm->Zm_CloseBtn->OnClick = [this](TObject* s) { ZmFmZm_CloseBtnClick(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  EndLoading();
  // Runs FormCreate through the handler set above, so the controls must exist by now. Week.Mode is
  // set by CkWeek_Call only after this, which is why work that depends on the mode waits for
  // FormActivate.
  DoCreate();
}

// Called here, while the form's members still exist, because FormDestroy saves the placement and
// widths and uses ZmFm and FWorkPicture.
TRy_CkWeekF::~TRy_CkWeekF() { DoDestroy(); }

TModalResult TRy_CkWeekF::ShowModal() {
  // Allows FormActivate one layout and fill for this opening. FClosingByButton is reset with it,
  // so an earlier close does not silence the reply question.
  FActivationPending = true;
  FClosingByButton = false;
  return TForm::ShowModal();
}

void TRy_CkWeekF::FormCreate(TObject*) {
  // The key is set before RestorePlacement so that the placement is looked up under the caller's
  // key.
  if (!Options.PlacementKey.empty()) WinPlace1->SetKeyName(Options.PlacementKey);
  WinPlace1->RestorePlacement();
  FWorkPicture = std::make_unique<TPicture>();
  WeekClear(Week);
  LoadGridColWidths(Name(), "SG1", WkCkFm->SG1);
  WkCkFm->CaptionPnL_DimInit();
}

void TRy_CkWeekF::FormActivate(TObject*) {
  // Coming back from a dialog the sheet opened (the font dialog, a message) must not refill the grid or
  // empty the comment memos: the sheet is laid out and filled once per opening.
  if (!FActivationPending) return;
  FActivationPending = false;
  if (SmallScreenFlag) WkCkFm->SG1->Font()->SetSize(6);
  // The blank survey sheet is offered only for database weeks, the comment boxes only for a
  // package.
  WkCkFm->PrnBtn2->SetVisible(Week.Mode == 1);
  WkCkFm->SidouPnL->SetVisible(Week.Mode == 2);
  // Sets the row heights, which WkChkDispInit does not; that call then shares the columns out
  // again by the period's day count. The cells are filled last.
  WkCkFm->WeekDispPrnModOff();
  WkCkFm->WkChkDispInit();
  WkCkFm->KNameSet();
  ZmFm->SetVisible(false);
  SG1_DispDayCall();
  ZmFm->ZmIni_Read(Name(), false);
  // Taken after the package's greeting has gone into the memo, so the greeting alone does not
  // count as a reply when FormCloseQuery compares.
  FMemoShown = WkCkFm->Memo1->Text();
  MoveMouseToControl(WkCkFm->CloseBtn, 3, 1);
}

void TRy_CkWeekF::FormCloseQuery(TObject*, bool&) {
  // The question is only for closing by other means than the close or reply button. The reply
  // button has already set kWeekReplyResult, so the result is no longer mrCancel.
  if (!Options.AskReplyOnClosing || FClosingByButton || ModalResult() != mrCancel) return;
  if (WkCkFm->Memo1->Text() == FMemoShown) return;
  // A yes takes the same path as the reply button and so turns the result into kWeekReplyResult.
  // The sheet closes whatever the answer.
  if (Options.AskReplyOnClosing()) WkCkFmHensinBtnClick(WkCkFm->HensinBtn);
}

void TRy_CkWeekF::FormClose(TObject*, TCloseAction&) { WkCkFm->WkChkDispClose(); }

void TRy_CkWeekF::FormDestroy(TObject*) {
  WinPlace1->SavePlacement();
  SaveGridColWidths(Name(), "SG1", WkCkFm->SG1);
  ZmFm->ZmIni_Write(Name());
  FWorkPicture.reset();
}

void TRy_CkWeekF::TWkChkFm1CloseBtnClick(TObject*) {
  // Close ends a modal form with mrCancel, the same result as the window's own close box; this
  // flag is what lets FormCloseQuery tell the two apart.
  FClosingByButton = true;
  Close();
}

void TRy_CkWeekF::WkCkFmHelpBtnClick(TObject*) { ShowHelpContext(0, WkCkFm->CommentPanelOpen() ? "26" : "24"); }

void TRy_CkWeekF::WkCkFmScCopyBtnClick(TObject*) {
  // Puts the red selection frame on the bottom total cell, away from the days, before the window
  // is printed.
  WkCkFm->SG1->SetSelection(GridRect(TGridCoord{8, 5}, TGridCoord{8, 5}));
  PrintFormImage(this, poLandscape);
}

// Prints an empty survey sheet: the grid is cleared, filled with the blank meal and weight texts,
// printed as a window image, then filled again from the source. Week is cleared with the cells
// because marks are drawn from Week, not from the cell text.
void TRy_CkWeekF::WkCkFmPrnBtn2Click(TObject*) {
  WkCkFm->WeekDispPrnModOn();
  WkCkFmSG1_Clear();
  TSmartGrid* g = WkCkFm->SG1;
  const AnsiString meal = WeekEmptyMealText();
  const AnsiString weight = WeekEmptyWeightText();
  for (Integer c = 1; c <= kWeekDays; ++c) {
    for (Integer r = 1; r <= kWeekMeals; ++r) g->SetCells(c, r, meal);
    g->SetCells(c, kWeekWeightRow, weight);
  }
  try {
    WkCkFmScCopyBtnClick(WkCkFm->ScCopyBtn);
  } catch (...) {
    WkCkFm->WeekDispPrnModOff();
    WkCkFmSG1_Clear();
    SG1_DispDayCall();
    throw;
  }
  DelayLoop(300);
  WkCkFm->WeekDispPrnModOff();
  WkCkFmSG1_Clear();
  SG1_DispDayCall();
}

void TRy_CkWeekF::WkCkFmHensinBtnClick(TObject*) {
  TStringList& target = ReplyList(Options);
  // Replaces the target's whole contents with the memo's lines. Setting the modal result then ends
  // ShowModal, and CkWeek_Call returns it.
  target.Assign(WkCkFm->Memo1->Lines());
  SetModalResult(kWeekReplyResult);
}

void TRy_CkWeekF::WkCkFmSG1MouseDown(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
  if (Button == mbRight) return;
  TSmartGrid* g = WkCkFm->SG1;
  Integer col = -1;
  Integer row = -1;
  g->MouseToCell(X, Y, col, row);
  // Only meal cells of the seven days can have a photo; titles, the weight row and the total
  // column are left alone.
  if (col < 1 || col > kWeekDays || row < 1 || row > kWeekMeals) return;
  const AnsiString path = WeekPhotoPath(Week, col, row);
  if (path.empty() || !PointInCellCornerMark(g, col, row, Point(X, Y))) return;
  // Saved before the zoom view opens; ZmFmZm_CloseBtnClick puts the pointer back there.
  SaveMousePos(FZoomMousePos);
  ZmFm->ZmImg_Disp(0, 0, 0, 0, kZmView, path);
}

void TRy_CkWeekF::ZmFmZm_CloseBtnClick(TObject* Sender) {
  ZmFm->Zm_BtnClick(Sender);
  RestoreMousePos(FZoomMousePos);
}

// Loads a picture into FWorkPicture, which every call reuses, so the caller has to draw it before
// loading the next. An empty path, a missing or unreadable file, or a picture without width gives
// false, and the cell is drawn without it.
bool TRy_CkWeekF::LoadWorkPicture(const AnsiString& Path) {
  if (Path.empty() || !FileExists(Path)) return false;
  try {
    FWorkPicture->LoadFromFile(Path);
  } catch (const Exception&) {
    return false;
  }
  return FWorkPicture->Graphic() != nullptr && FWorkPicture->Width() > 0;
}

// Draws the cells outside the fixed row and column itself: background, pictures or mark, text,
// then the selection frame on top. Fixed cells stay with the grid's own drawing.
void TRy_CkWeekF::SG1DrawDefCell(TObject*, Integer DCol, Integer DRow, const TRect& DRect, TGridDrawState DState,
                                 bool& DefaultDraw, TDrawOptions* DrawOptions) {
  TSmartGrid* g = WkCkFm->SG1;
  // Covers the columns of width 0 past the period and those folded to 1 by a right click.
  if (DRect.Right - DRect.Left <= 2) {
    DefaultDraw = false;
    return;
  }
  if ((DState & gdFixed) != 0) {
    // Any title containing this sign turns red, so WeekDayTitle may use it for Sundays only.
    if (DRow == 0 && g->Cells(DCol, 0).find("日") != AnsiString::npos) DrawOptions->doFixedFont->SetColor(clRed);
    return;
  }
  DefaultDraw = false;
  TCanvas* canvas = g->Canvas();
  SelectCellTools(canvas, DrawOptions, DState, g->Options());
  canvas->FillRect(DRect);

  TRect text = Rect(DRect.Left + 3, DRect.Top + 3, DRect.Right - 3, DRect.Bottom - 3);
  if (DCol >= 1 && DCol <= kWeekDays && DRow >= 1 && DRow <= kWeekMeals && !WkCkFm->PrintLayout) {
    // Every dish of the meal keeps its line: the pictures above take the room the lines leave.
    TRect lines = text;
    DrawOptions->doTextFormat = tfWordBreak;
    DrawOptions->doTextHPos = thpLeft;
    // DT_CALCRECT only measures: it draws nothing and sets the height of lines. Format and
    // alignment must match those of the final DrawText below, or the room kept for the text would
    // not fit it.
    canvas->DrawText(g->Cells(DCol, DRow), lines, g->DrawTextFlags(DrawOptions) | DT_CALCRECT);
    const TWeekCellLayout layout = WeekCellLayout(DRect, lines.Height());
    text = layout.Text;
    // The meal's own photo has precedence; without a usable one, up to six dish pictures are
    // drawn, each in its own place. A dish without a picture leaves its place empty and does not
    // move the others up.
    if (LoadWorkPicture(WeekPhotoPath(Week, DCol, DRow))) {
      canvas->StretchDraw(layout.Picture, FWorkPicture->Graphic());
      TRect mark;
      CellCornerMarkRect(g, DCol, DRow, true, mark);
    } else {
      for (Integer i = 0; i < 6; ++i) {
        if (!LoadWorkPicture(WeekDishPicturePath(Week, DCol, DRow, i))) continue;
        g->DrawCellGraphic(layout.Dishes[static_cast<size_t>(i)], DState & ~gdFocused, FWorkPicture->Graphic());
      }
    }
    // Sets the cell's brush, pen and font again, since drawing the pictures may have changed them.
    SelectCellTools(canvas, DrawOptions, DState, g->Options());
  }
  if (DRow == kWeekWeightRow && DCol >= 1 && DCol <= kWeekTotalCol) {
    // DayMarks is indexed by column, the total column included. A level outside the image list
    // means no mark.
    const Integer level = Week.DayMarks[static_cast<size_t>(DCol)];
    if (level >= 0 && level < ImageList1->Count()) {
      TBitmap mark;
      if (ImageList1->GetBitmap(level, &mark)) canvas->StretchDraw(WeekMarkRect(DRect), &mark);
    }
  }
  // With a clear brush the text has no background of its own and does not wipe out the picture or
  // mark beneath it.
  canvas->Brush()->SetStyle(bsClear);
  DrawOptions->doTextFormat = tfWordBreak;
  DrawOptions->doTextHPos = thpLeft;
  canvas->DrawText(g->Cells(DCol, DRow), text, g->DrawTextFlags(DrawOptions));
  if ((DState & gdSelected) != 0) {
    // FrameRect paints with the brush, so it must be solid again after the text.
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clRed);
    canvas->FrameRect(DRect);
  }
}

void TRy_CkWeekF::CkWeekDimInit() { WeekClear(Week); }

// Empties Week and the cells and restores the row titles. Through WkChkDispInit it also closes the
// comment panel and clears the three comment memos.
void TRy_CkWeekF::WkCkFmSG1_Clear() {
  CkWeekDimInit();
  TSmartGrid* g = WkCkFm->SG1;
  for (Integer r = 1; r <= kWeekWeightRow; ++r)
    for (Integer c = 1; c <= kWeekTotalCol; ++c) g->SetCells(c, r, "");
  TStringList titles;
  // The leading comma gives an empty first entry, so that entry r is the title of row r.
  titles.SetCommaText(",朝,昼,夕,間,計");
  for (Integer r = 0; r < 6 && r < titles.Count(); ++r) g->SetCells(0, r, titles[r]);
  WkCkFm->WkChkDispInit();
}

void TRy_CkWeekF::ShowWeekCells() {
  TSmartGrid* g = WkCkFm->SG1;
  for (Integer c = 1; c <= kWeekTotalCol; ++c)
    for (Integer r = 1; r <= kWeekWeightRow; ++r)
      g->SetCells(c, r, Week.Cells[static_cast<size_t>(c)][static_cast<size_t>(r)]);
}

void TRy_CkWeekF::SG1_DispDayCall() {
  // Keep the memos: refilling the grid only concerns the days.
  const bool panel = WkCkFm->CommentPanelOpen();
  // Start day and day count go in after the clearing and before the filling. Mode is read after it
  // too, so WeekClear must leave Mode as it is.
  WeekClear(Week);
  Week.StartDay = CurTensou.StartDay;
  Week.Days = WeekDayCount(CurTensou);
  if (Week.Mode == 2) {
    WeekFillFromPackage(Week, Options.Data);
  } else {
    WeekFillFromDatabase(Week, Options.Data);
  }
  TSmartGrid* g = WkCkFm->SG1;
  for (Integer c = 1; c <= kWeekDays; ++c) {
    g->SetCells(c, 0, c <= Week.Days && Week.StartDay > 0 ? WeekDayTitle(Week.StartDay + c - 1) : AnsiString());
  }
  ShowWeekCells();
  // Opening it again fits the grid's width to its present columns.
  if (panel) WkCkFm->RchEdtPanel_DispOn();
  g->Invalidate();
}

bool TRy_CkWeekF::Sidou_DataSet(const AnsiString& Path) {
  TStringList greeting;
  AnsiString error;
  // Called before the sheet is shown. On failure the user gets the reader's message and the caller
  // must not open the sheet; a package without a greeting leaves the memo as it is.
  if (!WeekReadPackage(Week, Path, greeting, error)) {
    ShowMessage(error);
    return false;
  }
  if (greeting.Count() > 0) {
    WkCkFm->Memo1->Lines()->Clear();
    WkCkFm->Memo1->Lines()->AddStrings(&greeting);
  }
  return true;
}

Integer CkWeek_Call(const AnsiString& PackagePath) { return CkWeek_Call(PackagePath, TWeekSheetOptions()); }

Integer CkWeek_Call(const AnsiString& PackagePath, const TWeekSheetOptions& Options) {
  const TMousePosKeeper mouse;
  std::unique_ptr<TRy_CkWeekF> form(new TRy_CkWeekF(Application, Options));
  if (PackagePath.empty()) {
    // Mode and folder must be set before ShowModal, since FormActivate chooses buttons and data
    // source by them. Package pictures are looked for beside the package file.
    form->Week.Mode = 1;
    form->Week.PictureFolder = Options.DatabasePictureFolder.empty() ? ScrJpgFolder : Options.DatabasePictureFolder;
  } else {
    form->Week.Mode = 2;
    form->Week.PackagePath = PackagePath;
    form->Week.PictureFolder = ExtractFileDir(PackagePath);
    // A package that cannot be read opens nothing: the message has said so, and the last reply stays.
    if (!form->Sidou_DataSet(PackagePath)) return mrCancel;
  }
  // Done only after the package has been read, and before the sheet can write a new reply into the
  // same list.
  if (Options.ClearReplyOnOpen) ReplyList(Options).Clear();
  const TModalResult result = form->ShowModal();
  PlayOkSound(true);
  return result;
}

Integer CkWeekOfDay_Call(TDateTime Day) {
  // Replaces the program's current period with seven days for CurKokyaku, since the sheet takes
  // its period from there. It is not put back when the sheet closes.
  CurTensou = MakeTensouKoz(CurKokyaku, kWeekDays, Day);
  return CkWeek_Call(AnsiString());
}
