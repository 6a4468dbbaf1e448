/*
 * Builds and drives a frame in which a guide row suited to the client becomes an editable target
 * row. Tek_DispMain_Call gathers the profile and a starting energy, and Tek_DispMain marks the
 * class and selects a row in Ms_Grd1. A double click or Enter there makes FCandidate, which goes
 * straight into row 2 of Ms_Grd2 or first waits behind the MChangeCkBtn question when other values
 * stand there. FClient and FCandidate carry the state between these steps. FrameInit belongs
 * before the display calls, as it writes the titles and sizes the columns.
 */
#include "app/clients/target_servings_frame.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/body_metrics.h"
#include "app/clients/target_servings.h"
#include "services/help_dfn.h"
#include "base/mouse_pointer.h"
#include "base/text_split.h"
#include "base/view_helpers.h"
#include "controls/arrow_line.h"
#include "controls/grid_draw.h"
#include "controls/pl_button.h"
#include "controls/smart_grid.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/static_text.h"
#include "platform/vcl/std_edit.h"

namespace {

constexpr TColor kArrowManColor = 0xFFACAC;
constexpr TColor kArrowWomanColor = 0xFFDFFF;
constexpr TColor kButtonFace = clBtnFace;
constexpr Integer kEnergyCol = 0;
const char* const kGrid2Titles[kTargetRowValues] = {"エネルギ－", "主食", "副菜", "主菜",
                                                    "乳製品",     "果実", "塩分", "カリウム"};
const char* const kGrid2Units[kTargetRowValues] = {"Kcal", "(SV)", "(SV)", "(SV)", "(SV)", "(SV)", "gr", "mg"};

// The button's caption lines keep to its width: the font is Base, a pixel smaller for each step the longer
// line still needs (down to 9 pixels).
void FitCaptionLines(TplButton* Button, const TFont* Base) {
  // Starting again from Base each time lets a shorter caption grow back after a longer one had
  // shrunk the font.
  Button->Font()->Assign(Base);
  TCanvas measure;
  // A negative height asks for the character height without the leading. The last height tried is
  // 10, and it stays even if the line is still too wide; a Base of 9 or less is left alone.
  for (Integer pixels = std::abs(Button->Font()->Height()); pixels > 9; --pixels) {
    Button->Font()->SetHeight(-pixels);
    measure.SetFont(Button->Font());
    const Integer widest = std::max(measure.TextWidth(Button->CaptionA()->Caption()),
                                    measure.TextWidth(Button->CaptionB()->Caption()));
    if (widest <= Button->Width() - 8) return;
  }
}

}  // namespace

TplButton* TTekiryouSet2Fm::NewButton(TWinControl* Parent, const AnsiString& Name, const AnsiString& Caption,
                                      Integer Left, Integer Top, Integer Width, Integer Height) {
  TplButton* b = NewControl<TplButton>(this, Parent, Name, Bounds(Left, Top, Width, Height));
  // A caption of two lines takes the button's two caption lines.
  const AnsiString::size_type br = Caption.find("\r\n");
  // Without a line break br is npos and substr takes the whole caption. Only the first break
  // splits; the + 2 below steps over its two characters.
  b->CaptionA()->SetCaption(Caption.substr(0, br));
  if (br != AnsiString::npos) b->CaptionB()->SetCaption(Caption.substr(br + 2));
  return b;
}

TTekiryouSet2Fm::TTekiryouSet2Fm(TComponent* AOwner) : TFrame(AOwner) {
  SetName("TekiryouSet2Fm");
  SetBounds(0, 0, 780, 460);

  PageControl1 = new TPageControl(this);
  PageControl1->SetParent(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetBounds(0, 0, 250, 460);
  ManPnL = new TTabSheet(this);
  ManPnL->SetPageControl(PageControl1);
  ManPnL->SetName("ManPnL");
  ManPnL->SetCaption("男性");
  WManPnL = new TTabSheet(this);
  WManPnL->SetPageControl(PageControl1);
  WManPnL->SetName("WManPnL");
  WManPnL->SetCaption("女性");

  const char* const kClassCaptions[8] = {"",         "6歳～9歳",  "70歳以上",           "10歳～11歳",
                                         "12歳～17歳\r\n18歳～69歳", "6歳～9歳\r\n10歳～11歳", "70歳以上",
                                         "12歳～17歳\r\n18歳～69歳"};
  // Buttons 1 to 4 go on the men's page, 5 to 7 on the women's, where the slots start again:
  // button 5 gets slot 0 and top 40. The numbers are those TTargetClassMark uses in ClassButton,
  // so the caption at index 0 stays empty.
  for (Integer i = 1; i <= 7; ++i) {
    TWinControl* page = i <= 4 ? static_cast<TWinControl*>(ManPnL) : WManPnL;
    const Integer slot = i <= 4 ? i - 1 : i - 5;
    plTosiB[i] = NewButton(page, Format("plTosiB%d", {i}), kClassCaptions[i], 8, 40 + slot * 60, 100, 50);
    plTosiB[i]->SetTag(i);
  }
  // Arrows 1 to 6 and 7 to 10 divide between the pages in the same way; arrow 7 is back at top 40.
  // The mark's Arrow indexes them.
  for (Integer i = 1; i <= 10; ++i) {
    TWinControl* page = i <= 6 ? static_cast<TWinControl*>(ManPnL) : WManPnL;
    ArrowLIne[i] = new TArrowLIne(this);
    ArrowLIne[i]->SetParent(page);
    ArrowLIne[i]->SetName(Format("ArrowLIne%d", {i}));
    ArrowLIne[i]->SetBounds(110, 40 + (i <= 6 ? i - 1 : i - 7) * 40, 40, 30);
    ArrowLIne[i]->SetTag(i);
  }
  plButton7 = NewButton(ManPnL, "plButton7", "男性", 8, 4, 100, 30);
  plButton6 = NewButton(WManPnL, "plButton6", "女性", 8, 4, 100, 30);
  TrsPnLBaby = new TMemo(this);
  TrsPnLBaby->SetParent(WManPnL);
  TrsPnLBaby->SetName("TrsPnLBaby");
  TrsPnLBaby->SetBounds(8, 280, 230, 110);
  plButton5 = NewButton(this, "plButton5", "身体活動と\r\nｴﾈﾙｷﾞ-", 252, 0, 110, 40);
  const char* const kGroupCaptions[4] = {"", "1400～\r\n2000kcal", "基本形\r\n2200±200kcal", "2400～\r\n3000kcal"};
  for (Integer g = 1; g <= 3; ++g) {
    SnSe1B[g] = NewButton(this, Format("SnSe1B%d", {g}), kGroupCaptions[g], 252, 44 + (g - 1) * 100, 110, 90);
    SnSe1B[g]->SetTag(g);
  }

  JvItemsPanel2 = new TPanel(this);
  JvItemsPanel2->SetParent(this);
  JvItemsPanel2->SetName("JvItemsPanel2");
  JvItemsPanel2->SetCaption("");
  JvItemsPanel2->SetBounds(366, 0, 410, 30);
  const char* const kHeaderNames[6] = {"RplB0", "RplB1", "RplB2", "RplB3", "RplB4", "RPlb5"};
  const char* const kHeaderCaptions[6] = {"エネルギ－", "主食", "副菜", "主菜", "乳製品", "果物"};
  for (Integer i = 0; i < 6; ++i) {
    RplB[i] = NewButton(JvItemsPanel2, kHeaderNames[i], kHeaderCaptions[i], i * 68, 0, 68, 30);
    RplB[i]->SetTag(i);
    RplB[i]->SetColor(kTargetGroupColors[i]);
    RplB[i]->SetGradation(false);
    RplB[i]->OnClick = [this](TObject* s) { RplB0Click(s); };
  }
  Ms_Grd1 = new TSmartGrid(this);
  Ms_Grd1->SetParent(this);
  Ms_Grd1->SetName("Ms_Grd1");
  Ms_Grd1->SetBounds(366, 30, 410, 230);
  Ms_Grd1->SetColCount(6);
  Ms_Grd1->SetRowCount(9);
  // With no fixed cells, grid row numbers equal the table rows 0 to 8 that TargetRowOfEnergy
  // gives.
  Ms_Grd1->SetFixedCols(0);
  Ms_Grd1->SetFixedRows(0);
  Ms_Grd1->SetOptions(Ms_Grd1->Options() | goRowSelect);
  Ms_Grd1->SetScrollBars(ssNone);
  Ms_Grd1->SetCursor(crHandPoint);
  Ms_Grd1->DefDrawOptions()->SetddoTextHPos(thpCenter);
  Ms_Grd1->OnDrawDefCell = [this](TObject* s, Integer c, Integer r, const TRect& rect, TGridDrawState st, bool& d,
                                  TDrawOptions* o) { Ms_Grd1DrawDefCell(s, c, r, rect, st, d, o); };
  Ms_Grd1->OnClick = [this](TObject* s) { Ms_Grd1Click(s); };
  Ms_Grd1->OnDblClick = [this](TObject* s) { Ms_Grd1DblClick(s); };
  Ms_Grd1->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { Ms_Grd1KeyDown(s, k, sh); };

  SentakuPg = new TPageControl(this);
  SentakuPg->SetParent(this);
  SentakuPg->SetName("SentakuPg");
  SentakuPg->SetBounds(366, 264, 410, 196);
  ComPage = new TTabSheet(this);
  ComPage->SetPageControl(SentakuPg);
  ComPage->SetName("ComPage");
  ComPage->SetCaption("コメント");
  MokPage = new TTabSheet(this);
  MokPage->SetPageControl(SentakuPg);
  MokPage->SetName("MokPage");
  MokPage->SetCaption("目標量");
  MesText = new TMemo(this);
  MesText->SetParent(ComPage);
  MesText->SetName("MesText");
  MesText->SetBounds(0, 0, 400, 120);
  // It reads as the display starts it from the first, also while a question opens over the frame.
  Com_BabyPl = NewButton(ComPage, "Com_BabyPl", kTargetChooseCaption, 0, 124, 400, 40);
  FitCaptionLines(Com_BabyPl, Font());
  RSansouBtn = NewButton(MokPage, "RSansouBtn", "料理例", 0, 0, 80, 24);
  Ms_Grd2 = new TSmartGrid(this);
  Ms_Grd2->SetParent(MokPage);
  Ms_Grd2->SetName("Ms_Grd2");
  Ms_Grd2->SetBounds(0, 28, 400, 72);
  Ms_Grd2->SetColCount(kTargetRowValues);
  Ms_Grd2->SetRowCount(3);
  // The eight values side by side, the three rows in view.
  Ms_Grd2->SetScrollBars(ssNone);
  Ms_Grd2->SetDefaultColWidth((400 - kTargetRowValues - 4) / kTargetRowValues);
  {
    // Each column as wide as its title needs, the room left shared out.
    TCanvas measure;
    measure.SetFont(Ms_Grd2->Font());
    std::array<Integer, kTargetRowValues> widths{};
    Integer used = 0;
    for (Integer c = 0; c < kTargetRowValues; ++c) {
      widths[c] = std::max(measure.TextWidth(kGrid2Titles[c]), measure.TextWidth(kGrid2Units[c])) + 8;
      used += widths[c];
    }
    // What the widths leave of 400, less the lines and a margin of 4, is shared equally. With 340
    // used: (400 - 8 - 4 - 340) / 8 = 6 more each. Titles wider than the room give 0, not a
    // negative share.
    const Integer spare = std::max<Integer>(0, 400 - kTargetRowValues - 4 - used) / kTargetRowValues;
    for (Integer c = 0; c < kTargetRowValues; ++c) Ms_Grd2->SetColWidths(c, widths[c] + spare);
  }
  Ms_Grd2->SetDefaultRowHeight((72 - 3 - 4) / 3);
  Ms_Grd2->DefDrawOptions()->SetddoTextHPos(thpCenter);
  Ms_Grd2->SetFixedCols(0);
  // Rows 0 and 1 keep titles and units out of editing, so row 2 is the only one the user can type
  // in.
  Ms_Grd2->SetFixedRows(2);
  Ms_Grd2->SetOptions(Ms_Grd2->Options() | goEditing);
  Ms_Grd2->OnKeyPress = [this](TObject* s, char& k) { Ms_Grd2KeyPress(s, k); };
  Ms_Grd2->OnSelectCell = [this](TObject* s, Integer c, Integer r, bool& can) { Ms_Grd2SelectCell(s, c, r, can); };
  MsjBtn2 = new TJvPanel(this);
  MsjBtn2->SetMultiLine(true);
  MsjBtn2->SetParent(MokPage);
  MsjBtn2->SetName("MsjBtn2");
  // Empty until a message is chosen (SentakuMsj2).
  MsjBtn2->SetCaption("");
  MsjBtn2->SetBounds(0, 104, 400, 60);
  MChangeCkBtn = new TPanel(this);
  MChangeCkBtn->SetParent(MsjBtn2);
  MChangeCkBtn->SetName("MChangeCkBtn");
  MChangeCkBtn->SetCaption("すでにデ－タが在りますが差替えてよろしいですか？。");
  MChangeCkBtn->SetBounds(0, 0, 400, 60);
  // The question panel covers the whole of MsjBtn2, so it stays hidden until Grd1TwoGrd1_Check has
  // something to ask.
  MChangeCkBtn->SetVisible(false);
  MChangeCkBtn->OnKeyPress = [this](TObject* s, char& k) { MChangeCkBtnKeyPress(s, k); };
  StaticText1 = new TStaticText(this);
  StaticText1->SetParent(MChangeCkBtn);
  StaticText1->SetName("StaticText1");
  StaticText1->SetCaption("");
  StaticText1->SetBounds(4, 24, 260, 17);
  NOBtn = NewButton(MChangeCkBtn, "NOBtn", "NO", 270, 24, 60, 28);
  OKBtn = NewButton(MChangeCkBtn, "OKBtn", "OK", 336, 24, 60, 28);
  NOBtn->OnClick = [this](TObject* s) { NOBtnClick(s); };
  OKBtn->OnClick = [this](TObject* s) { OKBtnClick(s); };
  // Connected only now, because the handler lays out Ms_Grd1 and the RplB buttons, which must
  // exist by then.
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FrameCanResize(s, w, h, r); };
  SetGrd1SelectColor(kTargetBrowseColor);
}

void TTekiryouSet2Fm::SetGrd1SelectColor(TColor Color) {
  FGrd1SelectColor = Color;
  Ms_Grd1->DefDrawOptions()->ddoSelectedBrush()->SetColor(Color);
  Ms_Grd1->DefDrawOptions()->ddoFocusedBrush()->SetColor(Color);
}

void TTekiryouSet2Fm::Ms_Grd1DrawDefCell(TObject*, Integer DCol, Integer, const TRect&, TGridDrawState,
                                         bool&, TDrawOptions* DrawOptions) {
  if (DCol >= 0 && DCol < 6) DrawOptions->doBrush->SetColor(kTargetGroupColors[DCol]);
}

void TTekiryouSet2Fm::FrameCanResize(TObject*, Integer& NewWidth, Integer& NewHeight, bool& Resize) {
  // A size already handled is refused without a new layout. FrameInit sets FLastSize to zero so
  // that the next real size is laid out afresh.
  if (FLastSize.X == NewWidth && FLastSize.Y == NewHeight) {
    Resize = false;
    return;
  }
  FLastSize = TPoint{NewWidth, NewHeight};
  PnL1_sizeSet();
}

// Fits the grid to its bounds and the header buttons to the columns. With the constructor's sizes
// the first column is 68 - 2 = 66, the other five (410 - 6 - 68) / 5 = 67, and their buttons 68,
// one more for the grid line. The row height is (230 - 9 - 6) / 9 = 23.
void TTekiryouSet2Fm::PnL1_sizeSet() {
  const Integer cols = Ms_Grd1->ColCount();
  const Integer first = RplB[0]->Width() - 2;
  const Integer w = (Ms_Grd1->Width() - cols - RplB[0]->Width()) / (cols - 1);
  // A frame too narrow for this keeps its former layout, row height included.
  if (first <= 0 || w <= 0) return;
  Ms_Grd1->SetColWidths(0, first);
  for (Integer c = 1; c < cols; ++c) Ms_Grd1->SetColWidths(c, w);
  Integer left = RplB[0]->Left() + RplB[0]->Width();
  for (Integer i = 1; i < 6; ++i) {
    RplB[i]->SetBounds(left, RplB[i]->Top(), w + 1, RplB[i]->Height());
    left += w + 1;
  }
  const Integer rows = Ms_Grd1->RowCount();
  const Integer h = (Ms_Grd1->Height() - rows - 6) / rows;
  if (h > 0) Ms_Grd1->SetDefaultRowHeight(h);
}

void TTekiryouSet2Fm::RplB0Click(TObject* Sender) {
  static const char* const kPages[6] = {"食事バランスを", "主食", "副菜", "主菜", "乳製品", "果物"};
  const Integer tag = static_cast<TComponent*>(Sender)->Tag();
  if (tag >= 0 && tag < 6) ShowDfnHelp(kPages[tag], 2);
}

void TTekiryouSet2Fm::FrameInit() {
  FLastSize = TPoint{0, 0};
  FRowCount = Ms_Grd1->RowCount();
  // This also empties row 2, so a target text shown before FrameInit is lost.
  Set_Grid2();
  PnL1_sizeSet();
}

// The class follows MokuhyouProfile; MokKojin only goes into CalcKaradaFromKojin. Sex/state 0 and
// 1 start from the energy of the previous target, for example 2200 with kind 1, and use KEnergy[1]
// with kind 2 when that is missing, zero or not a number. Every other state uses KEnergy[2] with
// kind 0.
void TTekiryouSet2Fm::Tek_DispMain_Call(const TKojinKoz& MokKojin, const AnsiString& PrevMokStr) {
  TKojinKoz block;
  block.SexState = MokuhyouProfile.SexState;
  block.SexText = MokuhyouProfile.SexText;
  block.Age = MokuhyouProfile.Age;
  block.Activity = MokuhyouProfile.Activity;
  CalcKaradaFromKojin(MokKojin);
  Integer kind = 0;
  Integer energy = 0;
  if (block.SexState == 0 || block.SexState == 1) {
    kind = 1;
    const std::vector<AnsiString> fields = SplitFields(',', PrevMokStr);
    energy = fields.empty() ? 0 : StrToIntDef(Trim(fields[0]), 0);
    if (energy == 0) {
      kind = 2;
      energy = static_cast<Integer>(std::lround(KEnergy[1]));
    }
  } else {
    energy = static_cast<Integer>(std::lround(KEnergy[2]));
  }
  Tek_DispMain(block, kind, energy);
  // Last, because it turns SentakuPg to MokPage, while Tek_DispMain leaves ComPage in front.
  Tek_DispMokStr(PrevMokStr);
}

void TTekiryouSet2Fm::Set_Grid2() {
  for (Integer c = 0; c < kTargetRowValues; ++c) {
    Ms_Grd2->SetCells(c, 0, kGrid2Titles[c]);
    Ms_Grd2->SetCells(c, 1, kGrid2Units[c]);
    Ms_Grd2->SetCells(c, 2, "");
  }
}

void TTekiryouSet2Fm::PageControSet() {
  // Sex/states other than 0 share the women's page, as they share the second half of
  // TargetClassMarkOf.
  const bool man = FClient.SexState == 0;
  ManPnL->SetTabVisible(man);
  WManPnL->SetTabVisible(!man);
  PageControl1->SetActivePage(man ? ManPnL : WManPnL);
}

void TTekiryouSet2Fm::Disp_Init() {
  for (Integer i = 1; i <= 7; ++i) plTosiB[i]->SetGradation(true);
  for (Integer i = 1; i <= 10; ++i) ArrowLIne[i]->Pen()->SetColor(i <= 6 ? kArrowManColor : kArrowWomanColor);
  // The energy groups stand flat in the colour of button faces, as if see-through, until one is marked.
  for (Integer g = 1; g <= 3; ++g) {
    SnSe1B[g]->SetGradation(false);
    SnSe1B[g]->SetColor(kButtonFace);
  }
  SnSe1B[2]->Font()->SetColor(clRed);
  SentakuPg->SetActivePage(ComPage);
  Com_BabyPl->SetGradation(false);
  Com_BabyPl->CaptionA()->SetCaption(kTargetChooseCaption);
  FitCaptionLines(Com_BabyPl, Font());
  TrsPnLBaby->SetVisible(false);
  SetGrd1SelectColor(kTargetBrowseColor);
}

void TTekiryouSet2Fm::MsGrd1_Clear() {
  for (Integer r = 0; r < Ms_Grd1->RowCount(); ++r)
    for (Integer c = 0; c < Ms_Grd1->ColCount(); ++c) Ms_Grd1->SetCells(c, r, "");
}

void TTekiryouSet2Fm::MsGrd2_Clear() {
  for (Integer c = 0; c < kTargetRowValues; ++c) Ms_Grd2->SetCells(c, 2, "");
  SentakuPg->SetActivePage(MokPage);
}

// Ends on MokPage, since MsGrd2_Clear comes after Disp_Init, which chose ComPage.
void TTekiryouSet2Fm::Disp_Clear() {
  Disp_Init();
  MsGrd1_Clear();
  MsGrd2_Clear();
}

void TTekiryouSet2Fm::Ms_Grd1DataSet() {
  for (Integer r = 0; r < kTargetTableRows && r < Ms_Grd1->RowCount(); ++r) {
    const auto cells = TargetTableRow(r, FClient.Age);
    for (Integer c = 0; c < 6; ++c) Ms_Grd1->SetCells(c, r, cells[c]);
  }
}

void TTekiryouSet2Fm::Tek_DispMain(const TKojinKoz& Client, Integer Kind, Integer Energy) {
  // Stored first, because PageControSet, Ms_Grd1DataSet and later the candidate all read FClient.
  FClient = Client;
  Disp_Init();
  PageControSet();
  const Integer row = TargetRowOfEnergy(Energy);
  Ms_Grd1DataSet();
  TTargetClassMark mark;
  // A client under 6 or with an unknown sex/state still sees the filled table, but without a mark,
  // a row chosen by energy or a message.
  if (!TargetClassMarkOf(FClient.SexState, FClient.Age, FClient.Activity, mark)) return;
  // The later candidate is worked out with this age; 75 and 70 give the same salt and potassium.
  if (FClient.Age > 69) FClient.Age = 70;
  if (FClient.SexState >= 1) plButton6->CaptionA()->SetCaption(FClient.SexText);
  if (FClient.SexState >= 2 && FClient.SexState <= 5) {
    Com_BabyPl->SetGradation(true);
    Com_BabyPl->CaptionA()->SetCaption(TargetLifeStageCaption(FClient.SexText));
    FitCaptionLines(Com_BabyPl, Font());
    TrsPnLBaby->Lines()->SetText(StringReplace(kLifeStageNotes[FClient.SexState], ",", "\r\n", {rfReplaceAll}));
    TrsPnLBaby->SetVisible(true);
  }
  plTosiB[mark.ClassButton]->SetGradation(false);
  plTosiB[mark.ClassButton]->SetColor(kTargetMarkColor);
  SnSe1B[mark.Group]->SetColor(kTargetMarkColor);
  ArrowLIne[mark.Arrow]->Pen()->SetColor(kTargetMarkColor);
  Ms_Grd1->SetRow(row);
  SentakuMsj1(Kind, row);
  Ms_Grd1->SetCol(0);
}

void TTekiryouSet2Fm::SentakuMsj1(Integer Kind, Integer Row) {
  MesText->Lines()->SetText(TargetRowMessage(Kind, Row));
  SentakuPg->SetActivePage(ComPage);
}

void TTekiryouSet2Fm::SentakuMsj2(Integer N) {
  const auto captions = TargetPanelMessage(N);
  MsjCaption[0] = captions[0];
  MsjCaption[1] = captions[1];
  MsjBtn2->SetCaption(captions[0] + "\r\n" + captions[1]);
}

void TTekiryouSet2Fm::Tek_DispMokStr(const AnsiString& MokStr) {
  if (MokStr.empty()) {
    MsGrd2_Clear();
    return;
  }
  const auto values = TargetRowValues(MokStr);
  for (Integer c = 0; c < kTargetRowValues; ++c) Ms_Grd2->SetCells(c, 2, values[c]);
  SentakuPg->SetActivePage(MokPage);
}

AnsiString TTekiryouSet2Fm::TargetRowText() const {
  std::array<AnsiString, kTargetRowValues> values;
  for (Integer c = 0; c < kTargetRowValues; ++c) values[c] = Ms_Grd2->Cells(c, 2);
  // The :: is needed: the member has the same name and would hide the free function that joins the
  // values.
  return ::TargetRowText(values);
}

void TTekiryouSet2Fm::Ms_Grd1_InpStart() {
  SetGrd1SelectColor(kTargetMarkColor);
  SentakuPg->SetActivePage(ComPage);
  GridGotoCell(Ms_Grd1, Ms_Grd1->Col(), Ms_Grd1->Row());
}

void TTekiryouSet2Fm::Ms_Grd1Click(TObject*) {
  SetGrd1SelectColor(kTargetBrowseColor);
  Ms_Grd1->Invalidate();
}

void TTekiryouSet2Fm::Ms_Grd1DblClick(TObject*) { Grd1TwoGrd1_Check(); }

void TTekiryouSet2Fm::Ms_Grd1KeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_RETURN) {
    Key = 0;
    Grd1TwoGrd1_Check();
  }
}

// Works out the candidate from the cells shown in the selected row. It is kept in FCandidate
// because the answer may come only later, through OKBtnClick or NOBtnClick.
void TTekiryouSet2Fm::Grd1TwoGrd1_Check() {
  std::array<AnsiString, 6> cells;
  for (Integer c = 0; c < 6; ++c) cells[c] = Ms_Grd1->Cells(c, Ms_Grd1->Row());
  FCandidate = TargetCandidate(cells, FClient.SexState, FClient.Age);
  // A row counts as filled when its energy or its 主食 value holds text; blanks alone do not count.
  const bool hasTarget = !(Trim(Ms_Grd2->Cells(0, 2)).empty() && Trim(Ms_Grd2->Cells(1, 2)).empty());
  // An equal row raises no question. The comparison is by text, so a typed 4-5 differs from 4～5
  // and asks.
  if (hasTarget && TargetRowText() != FCandidate) {
    // MokPage has to be in front first: the question panel lies on it and could not take the focus
    // on a hidden page.
    SentakuPg->SetActivePage(MokPage);
    StaticText1->SetCaption(FCandidate);
    StaticText1->Font()->SetColor(kTargetMarkColor);
    MChangeCkBtn->SetVisible(true);
    MoveMouseToControl(OKBtn, 12, 1);
    // The focus lets Enter reach MChangeCkBtnKeyPress; CanFocus is asked because the frame may not
    // be showing.
    if (MChangeCkBtn->CanFocus()) MChangeCkBtn->SetFocus();
    return;
  }
  Ms_Grd2Show(true);
}

void TTekiryouSet2Fm::Ms_Grd2Show(bool Take) {
  SentakuMsj2(0);
  SentakuPg->SetActivePage(MokPage);
  // Without Take the old row 2 stays and FCandidate is not used, yet the user still lands in
  // Ms_Grd2 to edit it.
  if (Take) Tek_DispMokStr(FCandidate);
  SetGrd1SelectColor(kTargetMarkColor);
  Ms_Grd1->Invalidate();
  GridGotoCell(Ms_Grd2, 0, 2);
}

void TTekiryouSet2Fm::NOBtnClick(TObject*) {
  MChangeCkBtn->SetVisible(false);
  Ms_Grd2Show(false);
}

void TTekiryouSet2Fm::OKBtnClick(TObject*) {
  MChangeCkBtn->SetVisible(false);
  Ms_Grd2Show(true);
}

void TTekiryouSet2Fm::MChangeCkBtnKeyPress(TObject*, char& Key) {
  if (Key == '\r') {
    Key = 0;
    OKBtnClick(OKBtn);
  }
}

void TTekiryouSet2Fm::Ms_Grd2KeyPress(TObject*, char& Key) {
  // Enter has to be let through separately, as TargetKeyAccepted refuses it; setting the key to 0
  // drops the character.
  if (!TargetKeyAccepted(Ms_Grd2->Col(), Key) && Key != '\r') Key = 0;
}

void TTekiryouSet2Fm::Ms_Grd2SelectCell(TObject*, Integer ACol, Integer ARow, bool&) {
  // The hint about typing a hyphen for ～ appears just where TargetKeyAccepted takes one, in
  // columns 1 to 5 of the value row.
  SentakuMsj2(ARow == 2 && ACol >= 1 && ACol <= 5 ? 1 : 0);
}

bool TTekiryouSet2Fm::Ms_Grd2_InpCheck() {
  std::array<AnsiString, kTargetRowValues> values;
  for (Integer c = 0; c < kTargetRowValues; ++c) values[c] = Ms_Grd2->Cells(c, 2);
  const bool complete = TargetRowComplete(values);
  // Written back even when incomplete, so ranges before the first empty cell already show ～: 4-5
  // in column 1 becomes 4～5 although column 3 is blank.
  for (Integer c = 0; c < kTargetRowValues; ++c) Ms_Grd2->SetCells(c, 2, values[c]);
  Ms_Grd2->Invalidate();
  return complete;
}

void TTekiryouSet2Fm::Ms_Grd2KeyDown(TObject*, Word& Key, TShiftState Shift) {
  if (Key != VK_RETURN) return;
  // Grd2InpFlg is set to 1 on each Enter and returns to 0 once the row passes the check.
  Grd2InpFlg = 1;
  if (GridEnterKeyMove(Ms_Grd2, Key, Shift, 1) != 2) return;
  const bool complete = Ms_Grd2_InpCheck();
  Ms_Grd2->SetCol(kEnergyCol);
  // An incomplete row also puts the cursor back on the energy, but keeps the flag at 1 and does
  // not clear the key here.
  if (complete) {
    Key = 0;
    Grd2InpFlg = 0;
  }
}
