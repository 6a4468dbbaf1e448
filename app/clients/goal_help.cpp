/*
 * Builds two borderless modal windows and the calls that run them: a goal help window showing one
 * of five pages, and a greeting window with a start button. A call creates the form, fills in its
 * fields, shows it modally and reads Result before the form is freed. The goal window does its
 * page work in FormActivate, which picks the page, hides the other tabs and loads the texts from a
 * definition file. MokSubCount and MokSubIdx pass a count and an index to that step, so they have
 * to be set before the window is shown.
 */
#include "app/clients/goal_help.h"

#include <algorithm>
#include <memory>

#include "base/folders.h"
#include "services/form_print.h"
#include "services/help_dfn.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/text_split.h"
#include "controls/combo_grid.h"
#include "controls/pl_button.h"
#include "controls/win_place.h"
#include "platform/jvcl/gradient.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/spin.h"

// Set by MokuhyouSubPage_Call and read in FormActivate. Both keep their last values, so a plain
// MokuhyouSub_Call uses those of the page call before it, or 3 and 0 at the start.
Integer MokSubCount = 3;
Integer MokSubIdx = 0;

TSpeedButton* NewSpeedButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption,
                             Integer Left, Integer Top, Integer Width, Integer Height) {
  return NewControl<TSpeedButton>(Owner, Parent, Name, Caption, Bounds(Left, Top, Width, Height));
}

namespace {

const char* const kSubSection = "Ry_MokuhyouSubF";
const char* const kZoomKey = "SpinEdit";
const char* const kPageCaptions[5] = {"  身体活動レベル", "  身体測定", "  メタボリックシンドロ－ム", "  目標量の設定",
                                      "料理例"};
const char* const kActivityItems[3] = {"低い（Ⅰ）　1.50", "普通（Ⅱ）　1.75", "高い（Ⅲ）　2.00"};
const char* const kExampleTabs[kDishExampleTabs] = {"1600a", "1800a", "2000a", "2200a",
                                                    "2400a", "2600a", "2800a"};
const char* const kGroupNames[kDishExampleGroups] = {"主食", "副菜", "主菜", "乳製品", "果物"};
// The group colours of the target table.
const TColor kGroupColors[kDishExampleGroups] = {0xCFFEFC, 0xCEFFCA, 0xFFF0FF, 0xFFDDDD, 0xFED8B6};
// The sheet's index in Pages; callers ask for this page by the number 6.
constexpr Integer kExamplePage = 4;


// The borderless window's name, size and font, and its title bar plButton1 along the top.
TplButton* StartSmallWindow(TForm* Form, const char* Name, Integer Width, Integer Height) {
  Form->SetName(Name);
  // The window's title is what its title bar shows, set by its opening; never its name.
  Form->SetCaption("");
  // Without a system border there is no caption to drag, so each window moves itself when its
  // plButton1 is pressed.
  Form->SetBorderStyle(bsNone);
  Form->SetClientWidth(Width);
  Form->SetClientHeight(Height);
  Form->Font()->SetName("ＭＳ Ｐゴシック");
  // A negative height sets the size of the characters in pixels, without the leading above them.
  Form->Font()->SetHeight(-13);
  auto* bar = new TplButton(Form);
  bar->SetName("plButton1");
  bar->SetParent(Form);
  bar->SetAlign(alTop);
  bar->SetHeight(32);
  bar->SetHasFocus(false);
  return bar;
}

// The page index of a requested page: 6 is the dish examples; anything unknown shows the first page.
Integer PageIndexOf(Integer Page) {
  if (Page == 6) return kExamplePage;
  // The sheet index 4 is not a valid request: 4 and 5 show the first page, like any other unknown
  // number.
  return Page >= 0 && Page <= 3 ? Page : 0;
}

}  // namespace

TDishExamples DishExamplesOfLines(const TStrings& Lines) {
  TDishExamples out;
  for (Integer g = 0; g < kDishExampleGroups; ++g) {
    for (Integer r = 0; r < kDishExampleRows; ++r) {
      const Integer line = 1 + g * (kDishExampleRows + 1) + r;
      // Line numbers only rise through the two loops, so the first one past the end means that no
      // later row exists either. The rows not reached stay empty.
      if (line >= Lines.Count()) return out;
      const std::vector<AnsiString> fields = SplitFields(',', Lines[line]);
      // A line with fewer fields leaves its last columns empty, and fields beyond the columns are
      // ignored.
      for (Integer c = 0; c < kDishExampleCols && c < static_cast<Integer>(fields.size()); ++c)
        out[g][r][c] = fields[c];
    }
  }
  return out;
}

// Row 1 belongs to the first tab and row 7 to the last; row 0 also gives tab 0, and rows above 7
// stay at tab 6.
Integer ExampleTabOfTargetRow(Integer Row) { return std::clamp(Row - 1, 0, kDishExampleTabs - 1); }

// ---- The goal help window ----

TJvRichEdit* TRy_MokuhyouSubF::NewRich(TWinControl* Parent, const char* Name, const char* Title) {
  auto* e = new TJvRichEdit(this);
  e->SetName(Name);
  e->SetParent(Parent);
  // The title is the name of the section that LoadSection looks up in the definition file, so
  // changing it changes the text that is loaded.
  e->SetTitle(Title);
  e->SetReadOnly(true);
  return e;
}

TRy_MokuhyouSubF::TRy_MokuhyouSubF(TComponent* AOwner) : TForm(AOwner) {
  // Everything up to EndLoading is setup. The form's own events are attached last, because
  // FormCreate and the resize handler use controls made on the way.
  BeginLoading();
  plButton1 = StartSmallWindow(this, "Ry_MokuhyouSubF", 640, 480);
  plButton1->CaptionA()->SetCaption("");
  plButton1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    plButton1MouseDown(s, b, sh, x, y);
  };
  DpLaberu = new TLabel(this);
  DpLaberu->SetName("DpLaberu");
  DpLaberu->SetCaption("");
  DpLaberu->SetParent(plButton1);
  DpLaberu->SetBounds(8, 8, 220, 16);
  DpLaberu->Font()->SetStyle(fsBold);
  SpinEdit1 = new TSpinEdit(this);
  SpinEdit1->SetName("SpinEdit1");
  SpinEdit1->SetParent(plButton1);
  SpinEdit1->SetBounds(300, 4, 50, 24);
  // The box counts in tens of the zoom: 5 to 15 stand for 50 to 150, and 10 is the normal size.
  SpinEdit1->SetMinValue(5);
  SpinEdit1->SetMaxValue(15);
  SpinEdit1->SetValue(10);
  SizEbleBtn = NewSpeedButton(this, plButton1, "SizEbleBtn", "枠", 360, 4, 24);
  SizEbleBtn->OnClick = [this](TObject* s) { TransPanel1DblClick(s); };
  ScCopyBtn = NewSpeedButton(this, plButton1, "ScCopyBtn", "印", 390, 4, 24);
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  HelpBtn = NewSpeedButton(this, plButton1, "HelpBtn", "？", 420, 4, 24);
  HelpBtn->SetVisible(false);
  FmCloseBtn = NewSpeedButton(this, plButton1, "FmCloseBtn", "戻る", 560, 4, 70);
  FmCloseBtn->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };

  SPgControl = new TPageControl(this);
  SPgControl->SetName("SPgControl");
  SPgControl->SetParent(this);
  SPgControl->SetAlign(alClient);
  for (Integer i = 0; i < 5; ++i) {
    Pages[i] = new TTabSheet(this);
    Pages[i]->SetName("TabSheet" + IntToStr(i + 1));
    Pages[i]->SetPageControl(SPgControl);
    Pages[i]->SetCaption(kPageCaptions[i]);
  }

  // Page 0: the activity levels.
  KyoudoPL = new TJvItemsPanel(this);
  KyoudoPL->SetName("KyoudoPL");
  KyoudoPL->SetParent(Pages[0]);
  KyoudoPL->SetBounds(8, 8, 200, 300);
  TStringList items;
  for (const char* item : kActivityItems) items.Add(item);
  KyoudoPL->SetItems(&items);
  KyoudoPL->OnItemClick = [this](TObject* s, Integer i) { KyoudoPLItemClick(s, i); };
  for (Integer i = 0; i < 3; ++i) {
    KyoudoTxt[i] = new TPanel(this);
    KyoudoTxt[i]->SetName("KyoudoTxt" + IntToStr(i + 1));
    KyoudoTxt[i]->SetParent(Pages[0]);
    KyoudoTxt[i]->SetBounds(216, 8 + i * 100, 400, 98);
    KyoudoTxt[i]->SetCaption("");
  }
  plButton5 = new TplButton(this);
  plButton5->SetName("plButton5");
  plButton5->SetParent(Pages[0]);
  plButton5->SetBounds(8, 316, 200, 40);
  plButton5->CaptionA()->SetCaption("該当する");
  plButton5->CaptionB()->SetCaption("活動強度をｸﾘｯｸ");
  // Closes the window like the return button, so Result keeps the value set before the opening and
  // no level counts as chosen.
  plButton5->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };

  // Pages 1 and 2: the sections of the definition file.
  Red2 = NewRich(Pages[1], "Red2", "体重測定");
  Red2->SetAlign(alTop);
  Red2->SetHeight(140);
  Red3 = NewRich(Pages[1], "Red3", "ＢＭＩ");
  Red3->SetAlign(alTop);
  Red3->SetHeight(140);
  Red4 = NewRich(Pages[1], "Red4", "腹囲測定");
  // Takes the height left by the two texts aligned to the top above it, so FormCanResize only has
  // to size those two.
  Red4->SetAlign(alClient);
  Red5 = NewRich(Pages[2], "Red5", "メタボリック");
  Red5->SetAlign(alClient);

  MokSetPnL = new TPanel(this);
  MokSetPnL->SetName("MokSetPnL");
  MokSetPnL->SetParent(Pages[3]);
  MokSetPnL->SetAlign(alClient);
  MokSetPnL->SetCaption("");

  // Page 4: the example dishes.
  TabControl1 = new TTabControl(this);
  TabControl1->SetName("TabControl1");
  TabControl1->SetParent(Pages[kExamplePage]);
  TabControl1->SetAlign(alTop);
  TabControl1->SetHeight(150);
  TStringList tabs;
  for (const char* tab : kExampleTabs) tabs.Add(tab);
  TabControl1->SetTabs(&tabs);
  TabControl1->OnChange = [this](TObject* s) { TabControl1Change(s); };
  // The title stays empty here because the section depends on the chosen tab;
  // MSegLoadFromFile_Rrei sets it before each load.
  Red6 = NewRich(TabControl1, "Red6", "");
  Red6->SetAlign(alClient);
  RplPnL = new TPanel(this);
  RplPnL->SetName("RplPnL");
  RplPnL->SetParent(Pages[kExamplePage]);
  RplPnL->SetAlign(alClient);
  RplPnL->SetCaption("");
  RplPnL->OnResize = [this](TObject*) { RplBtnResizie(); };
  // Buttons and grids are numbered from 1, the name and colour tables from 0, hence the g - 1.
  for (Integer g = 1; g <= kDishExampleGroups; ++g) {
    RplB[g] = new TplButton(this);
    RplB[g]->SetName("RplB" + IntToStr(g));
    RplB[g]->SetParent(RplPnL);
    RplB[g]->SetBounds((g - 1) * 120, 0, 120, 24);
    RplB[g]->SetHasFocus(false);
    RplB[g]->CaptionA()->SetCaption(kGroupNames[g - 1]);
    Cg[g] = new TComboGrid(this);
    Cg[g]->SetName("Cg" + IntToStr(g));
    Cg[g]->SetParent(RplPnL);
    Cg[g]->SetColCount(kDishExampleCols);
    Cg[g]->SetRowCount(kDishExampleRows);
    Cg[g]->SetFixedCols(0);
    Cg[g]->SetFixedRows(0);
    Cg[g]->SetDefaultRowHeight(22);
    // Columns 0 and 2 keep these widths; RplBtnResizie reads them back and gives the rest to
    // column 1.
    Cg[g]->SetColWidths(0, 36);
    Cg[g]->SetColWidths(2, 44);
    Cg[g]->SetBounds((g - 1) * 120 + 1, 26, 118, 6 * 23 + 4);
  }

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  // Attached only now, because the handler sets the zoom of all five texts and the starting value
  // was put into the box before they existed.
  SpinEdit1->OnChange = [this](TObject* s) { SpinEdit1Change(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FormCanResize(s, w, h, r); };
  EndLoading();
}

// OnDestroy has to run from here, while this class's members still exist, since FormDestroy reads
// the zoom box and the placement.
TRy_MokuhyouSubF::~TRy_MokuhyouSubF() { DoDestroy(); }

void TRy_MokuhyouSubF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  // With nothing stored the value is 10, a zoom of 100.
  ZoomSet(IniReadInt(kSubSection, kZoomKey, 10));
  DfnFileName.clear();
}

void TRy_MokuhyouSubF::FormDestroy(TObject*) {
  WinPlace1->SavePlacement();
  IniWriteInt(kSubSection, kZoomKey, SpinEdit1->Value());
}

void TRy_MokuhyouSubF::FormActivate(TObject*) {
  // Set before the loading steps below, which all read their sections from this file.
  DfnFileName = "TavelinMes.Dfn";
  const Integer index = PageIndexOf(Page);
  // The wanted page becomes active before the loop hides the other tabs, so the active page is
  // never one being hidden.
  SPgControl->SetActivePage(Pages[index]);
  // Runs at each activation, so the example file is read again and a changed file shows without a
  // restart.
  if (index == kExamplePage) RsanpleInit();
  for (Integer i = 0; i < 5; ++i) Pages[i]->SetTabVisible(i == index);
  DpLaberu->SetCaption(Pages[index]->Caption());
  SetCaption(Trim(Pages[index]->Caption()));
  if (index == 0) {
    // On the activity page the pointer goes to the item given by the caller's index; the other
    // pages put it on the return button.
    MoveMouseToPanelItem(KyoudoPL, MokSubCount, MokSubIdx);
    PlaySoundNo(3);
  } else {
    MoveMouseToControl(FmCloseBtn, 3, 1);
  }
  if (index == 1) MSegLoadFromFile_SinTai();
  if (index == 2) MSegLoadFromFile_Metabo();
  if (index == kExamplePage) {
    // A tab beyond the last selects none.
    TabControl1->SetTabIndex(MokSubIdx >= 0 && MokSubIdx < kDishExampleTabs ? MokSubIdx : -1);
    // Setting the tab from code raises no OnChange, so the text is loaded explicitly.
    MSegLoadFromFile_Rrei();
  }
}

void TRy_MokuhyouSubF::FormCanResize(TObject*, Integer&, Integer& NewHeight, bool&) {
  if (SPgControl->ActivePage() == Pages[0]) {
    for (Integer i = 0; i < 2; ++i) KyoudoTxt[i]->SetHeight(KyoudoPL->Height() / 3);
  } else if (SPgControl->ActivePage() == Pages[1]) {
    // The height below the title bar is split into three and never falls below 0: a new height of
    // 480 with a bar of 32 gives 149 for each of the upper two texts.
    const Integer third = std::max<Integer>(0, NewHeight - plButton1->Height()) / 3;
    Red2->SetHeight(third);
    Red3->SetHeight(third);
  }
}

void TRy_MokuhyouSubF::RsanpleInit() {
  for (Integer g = 1; g <= kDishExampleGroups; ++g) {
    Cg[g]->SetColor(kGroupColors[g - 1]);
    Cg[g]->SetTag(g);
    // The gradation is switched off so that the heading shows the same flat colour as its grid.
    RplB[g]->SetGradation(false);
    RplB[g]->SetColor(kGroupColors[g - 1]);
    RplB[g]->SetTag(g);
    // The cells are emptied before the file is looked for, so texts from an earlier activation do
    // not remain when it is missing or short.
    for (Integer r = 0; r < kDishExampleRows; ++r)
      for (Integer c = 0; c < kDishExampleCols; ++c) Cg[g]->SetCells(c, r, "");
  }
  // A missing file leaves the grids empty, a short one fills the rows it has.
  const AnsiString path = BTextFolder + "\\料理単位.txt";
  if (FileExists(path)) {
    TStringList lines;
    lines.LoadFromFile(path);
    const TDishExamples examples = DishExamplesOfLines(lines);
    for (Integer g = 0; g < kDishExampleGroups; ++g)
      for (Integer r = 0; r < kDishExampleRows; ++r)
        for (Integer c = 0; c < kDishExampleCols; ++c) Cg[g + 1]->SetCells(c, r, examples[g][r][c]);
  }
  RplBtnResizie();
}

// Divides the panel's width evenly among the groups and lets the middle column take up the change.
// With a panel of 640, each of the five groups gets 128; less 36 and 44 that leaves 48, and less 8
// the middle column is 40 wide.
void TRy_MokuhyouSubF::RplBtnResizie() {
  // The panel's resize event is attached before the grids are created, so it can arrive while
  // there is nothing to lay out.
  if (Cg[1] == nullptr) return;
  const Integer w = RplPnL->Width() / kDishExampleGroups;
  const Integer c = w - Cg[1]->ColWidths(0) - Cg[1]->ColWidths(2);
  for (Integer g = 1; g <= kDishExampleGroups; ++g) {
    RplB[g]->SetBounds((g - 1) * w, 0, w, RplB[g]->Height());
    Cg[g]->SetBounds((g - 1) * w + 1, Cg[g]->Top(), std::max<Integer>(0, w - 2), Cg[g]->Height());
    Cg[g]->SetColWidths(1, std::max<Integer>(0, c - 8));
  }
}

// The chosen level reaches the caller through Result. The modal result is mrOk here and for the
// return button alike, so it cannot tell the two apart.
void TRy_MokuhyouSubF::KyoudoPLItemClick(TObject*, Integer ItemIndex) {
  Result = ItemIndex;
  SetModalResult(mrOk);
}

void TRy_MokuhyouSubF::FmCloseBtnClick(TObject*) { SetModalResult(mrOk); }

void TRy_MokuhyouSubF::ScCopyBtnClick(TObject*) { PrintFormImage(this, poLandscape); }

// BorderOn remembers which style is in use, so each click switches between no border and a frame
// that can be resized.
void TRy_MokuhyouSubF::TransPanel1DblClick(TObject*) {
  BorderOn = !BorderOn;
  SetBorderStyle(BorderOn ? bsSizeToolWin : bsNone);
}

void TRy_MokuhyouSubF::plButton1MouseDown(TObject*, TMouseButton Button, TShiftState, Integer, Integer) {
  if (Button == mbLeft) MoveByCaption();
}

void TRy_MokuhyouSubF::LoadSection(TJvRichEdit* Edit) {
  // Cleared first, so an empty title leaves an empty text and not the section shown before.
  Edit->Clear();
  if (!Edit->Title().empty()) DfnSectionToRichEdit(DfnFileName, Edit->Title(), Edit);
  // The zoom is applied again after each load, so a newly loaded section shows at the size set in
  // the box.
  Edit->SetZoom(SpinEdit1->Value() * 10);
}

void TRy_MokuhyouSubF::MSegLoadFromFile_SinTai() {
  for (TJvRichEdit* e : {Red2, Red3, Red4}) LoadSection(e);
}

void TRy_MokuhyouSubF::MSegLoadFromFile_Metabo() { LoadSection(Red5); }

void TRy_MokuhyouSubF::MSegLoadFromFile_Rrei() {
  const Integer tab = TabControl1->TabIndex();
  // Without a selected tab the index is -1 and must not reach the tab list; the empty title then
  // makes LoadSection show nothing.
  Red6->SetTitle(tab >= 0 ? TabControl1->Tabs()->Strings(tab) : AnsiString());
  LoadSection(Red6);
}

void TRy_MokuhyouSubF::TabControl1Change(TObject*) { MSegLoadFromFile_Rrei(); }

void TRy_MokuhyouSubF::ZoomSet(Integer Value) {
  SpinEdit1->SetValue(Value);
  // The value is read back from the box and not taken from the argument, so the texts follow what
  // the box holds after the setting.
  for (TJvRichEdit* e : {Red2, Red3, Red4, Red5, Red6}) e->SetZoom(SpinEdit1->Value() * 10);
}

void TRy_MokuhyouSubF::SpinEdit1Change(TObject*) { ZoomSet(SpinEdit1->Value()); }

Integer MokuhyouSub_Call(Integer Page) {
  // Declared before the form and therefore destroyed after it, once the window is gone.
  const TMousePosKeeper pointer;
  std::unique_ptr<TRy_MokuhyouSubF> form(new TRy_MokuhyouSubF(Application));
  form->Page = Page;
  // Stays -1 unless an activity level is clicked, so the caller gets 0 to 2 for a level and -1 for
  // a plain close.
  form->Result = -1;
  ReleaseMouseClip();
  form->ShowModal();
  return form->Result;
}

Integer MokuhyouSubPage_Call(Integer Page, Integer Count, Integer Index) {
  // Both values have to be in place before the call below, because FormActivate reads them while
  // the window opens.
  MokSubCount = Count;
  MokSubIdx = Index;
  return MokuhyouSub_Call(Page);
}

// ---- The greeting window ----

TRy_KjinJpF::TRy_KjinJpF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  plButton1 = StartSmallWindow(this, "Ry_KjinJpF", 560, 420);
  plButton1->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, Integer, Integer) {
    if (b == mbLeft) MoveByCaption();
  };
  JvGradient1 = new TJvGradient(this);
  JvGradient1->SetName("JvGradient1");
  JvGradient1->SetParent(this);
  JvGradient1->SetStartColor(0xFFF4FF);
  JvGradient1->SetEndColor(0xC08080);
  ScCopyBtn = NewSpeedButton(this, plButton1, "ScCopyBtn", "印", 450, 4, 24);
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  FmCloseBtn = NewSpeedButton(this, plButton1, "FmCloseBtn", "戻る", 480, 4, 70);
  FmCloseBtn->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };

  SUbBtn = new TPanel(this);
  SUbBtn->SetName("SUbBtn");
  SUbBtn->SetParent(this);
  SUbBtn->SetAlign(alBottom);
  SUbBtn->SetHeight(44);
  SUbBtn->SetCaption("");
  NextBtn = NewSpeedButton(this, SUbBtn, "NextBtn", "スタ－ト", 330, 8, 100);
  NextBtn->OnClick = [this](TObject* s) { NextBtnClick(s); };
  AbortBtn = NewSpeedButton(this, SUbBtn, "AbortBtn", "中止", 440, 8, 100);
  // Shares the handler of the return button, so both end with Result 3.
  AbortBtn->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };

  Redit = new TJvRichEdit(this);
  Redit->SetName("Redit");
  Redit->SetParent(this);
  Redit->SetBounds(10, 40, 540, 330);
  Redit->SetReadOnly(true);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  // No destroy event is attached here: unlike the goal window, this one has its placement saved by
  // KjinJp_Call.
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  EndLoading();
}

TRy_KjinJpF::~TRy_KjinJpF() { DoDestroy(); }

void TRy_KjinJpF::FormCreate(TObject*) { WinPlace1->RestorePlacement(); }

void TRy_KjinJpF::FormActivate(TObject*) { MoveMouseToControl(NextBtn, 3, 1); }

// Closing only hides the form, because KjinJp_Call still reads Result and saves the placement
// afterwards.
void TRy_KjinJpF::FormClose(TObject*, TCloseAction& Action) { Action = caHide; }

void TRy_KjinJpF::NextBtnClick(TObject*) {
  // The only value that KjinJp_Call reports as started.
  Result = 1;
  SetModalResult(mrOk);
}

void TRy_KjinJpF::FmCloseBtnClick(TObject*) {
  Result = 3;
  SetModalResult(mrAbort);
}

void TRy_KjinJpF::ScCopyBtnClick(TObject*) { PrintFormImage(this, poLandscape); }

// Shows the greeting and returns true only when the start button was pressed. The unnamed fourth
// argument has no effect, and AbortFlag only decides whether the abort button is visible; the
// return button in the title bar stays in either case.
bool KjinJp_Call(const AnsiString& FileName, const AnsiString& Section, const AnsiString& Caption, bool,
                 bool AbortFlag, TColor Colour) {
  const TMousePosKeeper pointer;
  std::unique_ptr<TRy_KjinJpF> form(new TRy_KjinJpF(Application));
  form->plButton1->CaptionA()->SetCaption(Caption);
  form->SetCaption(Caption);
  form->AbortBtn->SetVisible(AbortFlag);
  form->Redit->SetTitle(Section);
  form->Redit->SetColor(Colour);
  DfnSectionsToRichEdit(FileName, Section, form->Redit);
  form->SUbBtn->SetCaption("");
  // Preset to the value for leaving, so closing the window without any of its buttons also counts
  // as not started.
  form->Result = 3;
  form->ShowModal();
  const bool started = form->Result == 1;
  // Played after either outcome, not just after a start.
  PlayOkSound(true);
  // Has to come before the return, where the form and its placement object are freed.
  form->WinPlace1->SavePlacement();
  return started;
}
