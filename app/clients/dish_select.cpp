/*
 * Shows a modal window in which one dish of the cache is searched for and chosen. LSelKon_Call
 * opens it; the class box, the tree, the tabs and the name box lead to KMojSearch, which fills the
 * global CookHitList and has one page of it shown by KMojSearch0. The table, the name list and the
 * picture grid share one row numbering, and FShownFrom plus a row gives the place in the hits.
 * SelectView copies the picked dish into the global ChosenRyouri, where the caller finds it after
 * mrOk. The window is kept between openings, and its last search with it.
 */
#include "app/clients/dish_select.h"

#include <algorithm>
#include <cstdint>

#include "app/clients/class_tree.h"
#include "app/clients/dish_cache.h"
#include "app/data_module.h"
#include "app/meal_record_rows.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "base/grid_helpers.h"
#include "base/help.h"
#include "base/ini_settings.h"
#include "base/input_fields.h"
#include "base/mouse_pointer.h"
#include "base/delayed_dbl_click.h"
#include "base/sounds.h"
#include "base/view_helpers.h"
#include "controls/pbas_jpg.h"
#include "db/components/table_component.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "controls/smart_grid.h"
#include "controls/tab_control_ex.h"
#include "controls/tr_view.h"
#include "controls/win_place.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/label.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_lists.h"

bool LSelKonTreeLoaded = false;
TLSelKonF* LSelKonF = nullptr;

namespace {

const char* const kSection = "LSelKonF";
const char* const kTabs[] = {"全", "ｱ", "ｶ", "ｻ", "ﾀ", "ﾅ", "ﾊ", "ﾏ", "ﾔ", "ﾗ", "ﾜ", "1", "A"};
const char* const kClassPresets[] = {"肉,主菜,大皿",   "肉,副菜,中皿",   "魚,主菜,大皿",  "魚,副菜,中皿",
                                     "野菜,主菜,大皿", "野菜,副菜,中皿", "野菜,副菜,小皿"};
constexpr Integer kGridCols = 6;
// 50 rows of 6 columns give 300 cells, of which kPictureRows rows fit in view at once; cells
// beyond the shown hits are drawn blank.
constexpr Integer kGridRows = 50;
constexpr Integer kPictureRows = 5;
constexpr TColor kChosenFrame = static_cast<TColor>(0x4080FF);
// "OK" pressed before a dish was chosen.
const char* const kNothingChosen = "料理が選択されていません。";

// The selection mode holds for the whole run, across the openings of the window.
Integer SelectModeValue = 0;

TSpeedButton* NewSpeedButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption,
                             const char* Hint, Integer Left, Integer Top, Integer Width) {
  TSpeedButton* b = NewControl<TSpeedButton>(Owner, Parent, Name, Caption, Bounds(Left, Top, Width, 26));
  b->SetHint(Hint);
  return b;
}

TShineSpeedButton* NewShineButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption,
                                  const char* Hint, Integer Left) {
  TShineSpeedButton* b = new TShineSpeedButton(Owner);
  b->SetName(Name);
  b->SetParent(Parent);
  b->SetBounds(Left, 6, 64, 30);
  b->SetCaption(Caption);
  b->SetHint(Hint);
  return b;
}


TListView* NewList(TComponent* Owner, TWinControl* Parent, const char* Name, TViewStyle Style) {
  TListView* v = new TListView(Owner);
  v->SetName(Name);
  v->SetParent(Parent);
  v->SetAlign(alClient);
  v->SetViewStyle(Style);
  v->SetReadOnly(true);
  v->SetRowSelect(true);
  v->SetHideSelection(false);
  return v;
}

}  // namespace

TLSelKonF::TLSelKonF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("LSelKonF");
  SetCaption("料理の検索");
  SetBounds(0, 0, 900, 640);

  TopPn = NewAlignedPanel(this, this, "TopPn", alTop, 44);
  SeTaitPB = new TplButton(this);
  SeTaitPB->SetName("SeTaitPB");
  SeTaitPB->SetParent(TopPn);
  SeTaitPB->SetBounds(4, 4, 220, 36);
  SeTaitPB->SetHasFocus(false);
  SeTaitPB->CaptionA()->SetCaption("料理の検索");
  MaxLb = new TLabel(this);
  MaxLb->SetName("MaxLb");
  MaxLb->SetParent(TopPn);
  MaxLb->SetBounds(232, 14, 130, 18);
  MaxLb->SetCaption("Max=0000/00");
  BtnScCopy = NewSpeedButton(this, TopPn, "BtnScCopy", "印", "画面ｺﾋﾟ-", 370, 9, 26);
  BtnScCopy->OnClick = [this](TObject*) { PrintFormLast(this); };
  HelpBtn = NewSpeedButton(this, TopPn, "HelpBtn", "?", "", 398, 9, 26);
  HelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "68"); };
  BtnOK = NewShineButton(this, TopPn, "BtnOK", "OK", "選択", 430);
  BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
  BtnOK->OnMouseEnter = [this](TObject* s, TShiftState, Integer, Integer) { BtnOKMouseEnter(s); };
  BtnNO = NewShineButton(this, TopPn, "BtnNO", "NO", "選択を中止", 498);
  // The three buttons end the window with mrOk, mrAbort or mrRetry, and LSelKon_Call returns that
  // value, so the caller can tell a choice, a cancellation and a request to clear apart.
  BtnNO->OnClick = [this](TObject*) { SetModalResult(mrAbort); };
  BtnRetry = NewShineButton(this, TopPn, "BtnRetry", "Clear", "注・元のデ－タを削除します。", 566);
  BtnRetry->OnClick = [this](TObject*) { SetModalResult(mrRetry); };
  LselKonSW_Btn = new TRadioGroup(this);
  LselKonSW_Btn->SetName("LselKonSW_Btn");
  LselKonSW_Btn->SetParent(TopPn);
  LselKonSW_Btn->SetBounds(640, 0, 200, 42);
  LselKonSW_Btn->SetCaption("選択方式");
  LselKonSW_Btn->SetColumns(2);
  LselKonSW_Btn->Items()->Add("ﾜﾝｸﾘｯｸ");
  LselKonSW_Btn->Items()->Add("ﾀﾞﾌﾞﾙｸﾘｯｸ");
  LselKonSW_Btn->OnClick = [this](TObject*) {
    SelectModeValue = SelectModeOfSetting(LselKonSW_Btn->ItemIndex());
    MDispInit();
  };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  // Panel 0 carries the instruction for the selection mode or the missing-choice message, panel 1
  // the hint from LSelKon_Call.
  for (Integer w : {300, 400, 80}) StatusBar1->Panels()->Add()->SetWidth(w);

  LeftPn = NewAlignedPanel(this, this, "LeftPn", alLeft, 220);
  TPanel* treeButtons = NewAlignedPanel(this, LeftPn, "TreeBtnPn", alTop, 58);
  TreeOpenBtn = NewSpeedButton(this, treeButtons, "TreeOpenBtn", "O", "開きます。", 4, 2, 26);
  TreeOpenBtn->OnClick = [this](TObject*) {
    TreeOpenAll(KonTv);
    TreeMarkNames(KonTv, CBoxBunrui->Text());
  };
  TreeCloseBtn = NewSpeedButton(this, treeButtons, "TreeCloseBtn", "S", "閉じます。", 32, 2, 26);
  TreeCloseBtn->OnClick = [this](TObject*) { TreeCloseAll(KonTv); };
  TreeClearBtn = NewSpeedButton(this, treeButtons, "TreeClearBtn", "C", "分類をｸﾘｱして、再検索する", 60, 2, 26);
  TreeClearBtn->OnClick = [this](TObject*) { MojIndxClear(0); };
  CBoxBunrui = new TComboBox(this);
  CBoxBunrui->SetName("CBoxBunrui");
  CBoxBunrui->SetParent(treeButtons);
  CBoxBunrui->SetBounds(4, 31, 210, 24);
  for (const char* item : kClassPresets) CBoxBunrui->Items()->Add(item);
  CBoxBunrui->SetText("");
  CBoxBunrui->OnSelect = [this](TObject* s) { CBoxBunruiSelect(s); };
  ImageList11 = new TImageList(this);
  ImageList11->SetName("ImageList11");
  KonTv = new TTrView(this);
  KonTv->SetName("KonTv");
  KonTv->SetParent(LeftPn);
  KonTv->SetAlign(alClient);
  KonTv->SetReadOnly(true);
  KonTv->SetRowSelect(true);
  KonTv->SetImages(ImageList11);
  KonTv->OnClick = [this](TObject* s) { KonTvClick(s); };
  KonTv->OnDblClick = [this](TObject* s) { KonTvDblClick(s); };
  KonTv->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    KonTvMouseUp(s, b, sh, x, y);
  };

  TPanel* right = NewAlignedPanel(this, this, "RightPn", alClient, 0);
  TabControlEx1 = new TTabControlEx(this);
  TabControlEx1->SetName("TabControlEx1");
  TabControlEx1->SetParent(right);
  TabControlEx1->SetAlign(alTop);
  TabControlEx1->SetHeight(30);
  for (const char* tab : kTabs) TabControlEx1->Tabs()->Add(tab);
  // Set before the handler is attached, so that building the window starts no search.
  TabControlEx1->SetTabIndex(0);
  TabControlEx1->OnChange = [this](TObject*) { KMojSearch(); };

  BottomPn = NewAlignedPanel(this, right, "BottomPn", alBottom, 32);
  RNameCBox = new TComboBox(this);
  RNameCBox->SetName("RNameCBox");
  RNameCBox->SetParent(BottomPn);
  RNameCBox->SetBounds(4, 4, 240, 24);
  RNameCBox->SetImeMode(imHira);
  RNameCBox->SetText("");
  RNameCBox->OnChange = [this](TObject*) { KMojSearch(); };
  ClearMojNameBtn = NewSpeedButton(this, BottomPn, "ClearMojNameBtn", "×", "", 248, 3, 26);
  ClearMojNameBtn->OnClick = [this](TObject*) {
    RNameCBox->SetText("");
    // Searches even if setting the text has raised no change event; if it has, the unchanged key
    // makes this call return at once.
    KMojSearch();
  };
  RgOverPn = NewAlignedPanel(this, BottomPn, "RgOverPn", alRight, 150);
  RgOverPn->SetCaption("  Pge");
  RgOverPn->SetVisible(false);
  RgOverCbox = new TComboBox(this);
  RgOverCbox->SetName("RgOverCbox");
  RgOverCbox->SetParent(RgOverPn);
  RgOverCbox->SetBounds(50, 4, 90, 24);
  RgOverCbox->SetStyle(csDropDownList);
  RgOverCbox->OnSelect = [this](TObject* s) { RgOverCboxSelect(s); };

  PageEx = new TPageControlEx(this);
  PageEx->SetName("PageEx");
  PageEx->SetParent(right);
  PageEx->SetAlign(alClient);
  auto page = [this](const char* name, const char* caption) {
    TTabSheet* sheet = new TTabSheet(this);
    sheet->SetName(name);
    sheet->SetPageControl(PageEx);
    sheet->SetCaption(caption);
    return sheet;
  };
  // The order of creation fixes the page numbers 0 table, 1 names and 2 pictures, which SelMark,
  // the two page-change handlers and the saved setting rely on.
  PageTable = page("PageTable", "料理表");
  PageNames = page("PageNames", "名前");
  PagePictures = page("PagePictures", "イメ-ジ");
  PageEx->OnChanging = [this](TObject* s, bool& allow) { PageExChanging(s, allow); };
  PageEx->OnChange = [this](TObject* s) { PageExChange(s); };

  Lv2 = NewList(this, PageTable, "Lv2", vsReport);
  const std::pair<const char*, Integer> columns[] = {{"料理名", 220}, {"主食", 50}, {"副菜", 50},
                                                     {"主菜", 50},    {"乳製", 50}, {"果実", 50},
                                                     {"計", 50},      {"熱量", 60}, {"量", 60}};
  for (const auto& c : columns) {
    TListColumn* column = Lv2->Columns()->Add();
    column->SetCaption(c.first);
    column->SetWidth(c.second);
  }
  ImgKonMoj = new TImageList(this);
  ImgKonMoj->SetName("ImgKonMoj");
  // The hits come sorted by name already, and a row's number is its place in the hits: the list keeps
  // that order rather than sorting itself.
  Lv3 = NewList(this, PageNames, "Lv3", vsSmallIcon);
  Lv3->SetSmallImages(ImgKonMoj);
  for (TListView* list : {Lv2, Lv3}) {
    list->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
      ListMouseDown(s, b, sh, x, y);
    };
    list->OnClick = [this](TObject* s) { ListClick(s); };
    list->OnDblClick = [this](TObject* s) { ListDblClick(s); };
  }

  SG1 = new TSmartGrid(this);
  SG1->SetName("SG1");
  SG1->SetParent(PagePictures);
  SG1->SetAlign(alClient);
  SG1->SetColCount(kGridCols);
  SG1->SetRowCount(kGridRows);
  SG1->SetFixedRows(0);
  SG1->SetFixedCols(0);
  SG1->SetGridLineWidth(2);
  SG1->SetScrollBars(ssVertical);
  SG1->OnDrawDefCell = [this](TObject* s, Integer c, Integer r, const TRect& rect, TGridDrawState st,
                              bool& def, TDrawOptions*) { SG1DrawDefCell(s, c, r, rect, st, def); };
  SG1->OnClick = [this](TObject* s) { SG1Click(s); };
  SG1->OnDblClick = [this](TObject* s) { SG1DblClick(s); };
  FCellPicture = new TImage(this);
  FCellPicture->SetName("CellPicture");
  FCellPicture->SetVisible(false);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnClose = [this](TObject*, TCloseAction&) { SetImeOnOffForm(this, 0); };
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FormCanResize(s, w, h, r); };
  EndLoading();

  // The daily record's dish lookup reads the dishes as this window does.
  InstallCookCacheLoader();

  // The settings of the window, read once at its creation.
  WinPlace1->RestorePlacement();
  // A program-wide setting of the run-time library, not one of this window: other short dates
  // follow it as well.
  ShortDateFormat = "yy/mm/dd";
  SelectModeValue = SelectModeOfSetting(IniReadShort(kSection, "LSelKon", 0));
  const Integer page0 = IniReadShort(kSection, "LSelKonPNo", 0);
  LoadListViewColWidths(kSection, "Lv2", Lv2);
  // A saved number outside the existing pages falls back to the first page.
  PageEx->SetActivePageIndex(page0 >= 0 && page0 < PageEx->PageCount() ? page0 : 0);
  LselKonSW_Btn->SetItemIndex(SelectModeValue);
}

TLSelKonF::~TLSelKonF() {
  // Runs the destroy handler while the controls still exist, since FormDestroy reads the page, the
  // column widths and the placement from them.
  DoDestroy();
  if (LSelKonF == this) LSelKonF = nullptr;
}

void TLSelKonF::FormDestroy(TObject*) {
  SetImeOnOffForm(this, 0);
  IniWriteShort(kSection, "LSelKon", static_cast<SmallInt>(SelectModeValue));
  IniWriteShort(kSection, "LSelKonPNo", static_cast<SmallInt>(std::max(0, PageEx->ActivePageIndex())));
  SaveListViewColWidths(kSection, "Lv2", Lv2);
  WinPlace1->SavePlacement();
}

Integer TLSelKonF::SelectMode() const { return SelectModeValue; }

AnsiString TLSelKonF::TabText() const {
  const Integer i = TabControlEx1->TabIndex();
  return i >= 0 && i < TabControlEx1->Tabs()->Count() ? TabControlEx1->Tabs()->Strings(i) : AnsiString("全");
}

void TLSelKonF::EnsureTree() {
  if (LSelKonTreeLoaded) return;
  KonTv->LoadTreeFile(ProgramFolder + "\\btext\\料理分類.tvt", true);
  LSelKonTreeLoaded = true;
}

void TLSelKonF::FormActivate(TObject*) {
  EnsureTree();
  MoveMouseToControl(Lv3, 3, 1);
  SeTaitPB->CaptionA()->SetCaption(FTitleText);
  MDispInit();
  // The first activation only: fills the views if no preset search has. After a preset the key is
  // unchanged and KMojSearch returns at once.
  if (!FActivated) {
    FActivated = true;
    KboxChange();
    FRememberedRow = -1;
  }
  // The handler ignores its arguments and reads the grid's own size, so this call just fits the
  // cells to the window as shown.
  Integer w = Width();
  Integer h = Height();
  bool resize = true;
  FormCanResize(this, w, h, resize);
}

void TLSelKonF::MDispInit() {
  StatusBar1->Panels()->Items(0)->SetText(SelectModeValue == 1 ? "料理を選択し、ダブルクリック！"
                                                               : "料理を選択し、わんクリック！");
}

void TLSelKonF::FormCanResize(TObject*, Integer&, Integer&, bool&) {
  const Integer line = SG1->GridLineWidth();
  // A grid 632 wide with lines of 2 gives (632 - 12 - 20) / 6 = 100 for each column. A result of 0
  // or less, as in a very small window, leaves the earlier size in force.
  const Integer width = (SG1->Width() - line * kGridCols - 20) / kGridCols;
  const Integer height = (SG1->Height() - line * kPictureRows - 4) / kPictureRows;
  if (width > 0) SG1->SetDefaultColWidth(width);
  if (height > 0) SG1->SetDefaultRowHeight(height);
}

// ---- Class box and tree ----

void TLSelKonF::KboxChange() {
  TreeMarkNames(KonTv, CBoxBunrui->Text());
  KMojSearch();
}

void TLSelKonF::KonTvClick(TObject*) { StartDelayedDblClick(KonTv); }

void TLSelKonF::KonTvDblClick(TObject*) {
  if (CancelDelayedDblClick(KonTv)) KonTvSE1();
}

void TLSelKonF::KonTvSE1() {
  TTreeNode* node = KonTv->Selected();
  // Only a leaf counts as a class; selecting a branch changes nothing.
  if (node == nullptr || node->HasChildren()) return;
  const Integer leaf = node->AbsoluteIndex();
  // A leaf at the top level has no parent and goes under group -1.
  const Integer group = node->Parent() != nullptr ? node->Parent()->Index() : -1;
  ChooseGroupLeaf(FGroupSets, TreeNodeMarks, kTreeMarkCount, KonTv->Items()->Count(), leaf, group);
  // The marks are turned into the box text, and the tree is then marked afresh from that text, so
  // both agree before KMojSearch reads the box.
  CBoxBunrui->SetText(TreeMarkedText(KonTv));
  TreeMarkNames(KonTv, CBoxBunrui->Text());
  KMojSearch();
}

void TLSelKonF::KonTvMouseUp(TObject*, TMouseButton Button, TShiftState, Integer, Integer) {
  // A right click empties the class without a new search; the views keep their hits until the next
  // one. The "C" button passes 0 and searches at once.
  if (Button == mbRight) MojIndxClear(1);
}

void TLSelKonF::MojIndxClear(Integer Kind) {
  CBoxBunrui->SetText("");
  // Dropped along with the text, or the next leaf chosen in the tree would still start from the
  // old groups.
  FGroupSets.Clear();
  if (Kind == 0) {
    KboxChange();
  } else {
    TreeMarkNames(KonTv, "");
  }
}

void TLSelKonF::CBoxBunruiSelect(TObject*) {
  const Integer i = CBoxBunrui->ItemIndex();
  if (i >= 0 && i < CBoxBunrui->Items()->Count()) CBoxBunrui->SetText(CBoxBunrui->Items()->Strings(i));
  KboxChange();
  // The first page shows the table, so the table's list takes the focus (the name list is on a hidden page).
  PageEx->SetActivePageIndex(0);
  // A window that is not shown cannot take the focus.
  if (Visible()) Lv2->SetFocus();
  MoveMouseToListSelection(Lv2, Lv2);
}

void TLSelKonF::KonShuBetuSearchSet(const AnsiString& ClassText, const AnsiString& Code) {
  // This can run before the window is first shown, when the tree may not be loaded yet, and
  // marking needs its nodes.
  EnsureTree();
  CBoxBunrui->SetText(ClassText);
  // Must be set before KboxChange: the search key includes it, and KMojSearch0 looks for its row.
  FPresetCode = Code;
  KboxChange();
  // Marking by text leaves FGroupSets untouched, so the groups are rebuilt from the marks;
  // otherwise the next choice in the tree would start from the old groups.
  TViewSelectToTvck20();
}

void TLSelKonF::TViewSelectToTvck20() {
  FGroupSets.Clear();
  TTreeNodes* nodes = KonTv->Items();
  const Integer count = std::min(nodes->Count(), kTreeMarkCount);
  for (Integer i = 0; i < count; ++i) {
    if (TreeNodeMarks[i] == 0) continue;
    const TTreeNode* parent = nodes->Item(i)->Parent();
    // Groups are keyed by the parent's Index, as in KonTvSE1; here marked nodes without a parent
    // are skipped.
    if (parent != nullptr) FGroupSets.Add(parent->Index(), i);
  }
}

// ---- Search and views ----

void TLSelKonF::KMojSearch() {
  const AnsiString key = DishSearchKey(TabText(), RNameCBox->Text(), CBoxBunrui->Text(), FPresetCode);
  const Integer page = PageEx->ActivePageIndex();
  // The same search on the same page is not repeated, which keeps the rows, the selection and the
  // scroll position. ForgetLastSearch is the way past this after the cache has been read again.
  if (key == FLastKey && page == FLastPage) return;
  FLastKey = key;
  FLastPage = page;
  CookHitList.Clear();
  TStringList hits;
  CookSearch(RNameCBox->Text(), CBoxBunrui->Text(), TabText(), &hits);
  for (Integer i = 0; i < hits.Count(); ++i) {
    // Each hit is a cache index in text form; it is stored with the dish's name, by which the list
    // is then sorted.
    const Integer index = StrToInt(hits[i]);
    CookHitAdd(CookCache[index].Rname, index);
  }
  // Sorted before anything is shown, because pages and rows are counted by place in this list.
  CookHitList.Sort();
  RgOverPanel_DispSet();
}

void TLSelKonF::RgOverPanel_DispSet() {
  const Integer hits = CookHitList.Count();
  RgOverCbox->Items()->Clear();
  if (HitPagesShown(hits)) {
    RgOverPn->SetVisible(true);
    for (Integer p = 0; p < HitPageCount(hits); ++p) RgOverCbox->Items()->Add(Format("P.%d", {p}));
    RgOverCbox->SetItemIndex(0);
  } else {
    RgOverPn->SetVisible(false);
  }
  Integer from = 0;
  Integer to = 0;
  // A new search shows its first page whatever page was open before; the page box counts from
  // "P.0", so its index is the page number.
  HitPageRange(0, hits, from, to);
  KMojSearch0(from, to);
}

void TLSelKonF::RgOverCboxSelect(TObject*) {
  Integer from = 0;
  Integer to = 0;
  HitPageRange(RgOverCbox->ItemIndex(), CookHitList.Count(), from, to);
  KMojSearch0(from, to);
}

void TLSelKonF::KMojSearch0(Integer From, Integer To) {
  CBoxBunrui->SetColor(clFuchsia);
  CBoxBunrui->Repaint();
  // Held until both lists are full, so that they are not redrawn row by row.
  Lv2->Items()->BeginUpdate();
  Lv3->Items()->BeginUpdate();
  Lv2->Items()->Clear();
  Lv3->Items()->Clear();
  To = std::min(To, CookHitList.Count());
  // Row 0 of the views is now hit From; SelectView adds this to turn a row back into a hit.
  FShownFrom = From;
  Integer preset = -1;
  for (Integer i = From; i < To; ++i) {
    const Integer index = CookHitIndex(i);
    TRyouriVal dish;
    // An index outside the cache leaves an empty record, but the row is still added, so later rows
    // keep their numbers.
    if (index >= 0 && index < static_cast<Integer>(CookCache.size())) dish = SelRyouri0ToRyouriVal(CookCache[index]);
    const Integer row = i - From;
    if (!FPresetCode.empty() && FPresetCode == dish.Rcode) preset = row;
    TListItem* item = Lv2->Items()->Add();
    item->SetCaption(dish.Rname);
    for (const AnsiString& text : DishRowTexts(dish, Sys_SelEiyou)) item->SubItems()->Add(text);
    item->SetImageIndex(row);
    TListItem* name = Lv3->Items()->Add();
    name->SetCaption(dish.Rname);
    name->SubItems()->Add(IntToStr(dish.Id));
    // The order of the sub-items matters: SG1DrawDefCell takes the picture name from position 1.
    name->SubItems()->Add(dish.Gazou);
    name->SetImageIndex(row);
  }
  Lv2->Items()->EndUpdate();
  Lv3->Items()->EndUpdate();
  ++FFillCount;
  // Remembered so that a page change can carry the preset row to the other views; -1 when there is
  // none.
  FRememberedRow = preset;
  SelMark(preset);
  MaxLbDisp();
  CBoxBunrui->Repaint();
}

void TLSelKonF::SelMark(Integer Row) {
  const Integer page = PageEx->ActivePageIndex();
  const Integer rows = Lv3->Items()->Count();
  if (Row < 0) {
    // Fewer than 30 hits fit in the 5 rows of 6 cells in view, so the grid is put back to its top.
    if (page == 2 && rows < 30) SG1->SetTopRow(0);
  } else if (Row < rows) {
    if (page == 0 && Visible()) {
      SelectListViewItem(Lv2, Row);
    } else if (page == 0) {
      // Not shown yet (a preset before the opening): selected, focused when it shows.
      Lv2->SetItemIndex(Row);
    } else if (page == 1) {
      Lv3->SetItemIndex(Row);
      Lv3->Items()->Item(Row)->MakeVisible(false);
    } else if (page == 2) {
      GridCellByIndex(SG1, 0, Row);
      // Row 20 lies in grid row 3, so the grid stays at the top; row 40 lies in grid row 6, which
      // becomes the top row.
      SG1->SetTopRow(SG1->Row() < kPictureRows ? 0 : SG1->Row());
      MoveMouseToCellCentre(SG1, SG1->Col(), SG1->Row());
    }
  }
  SG1->Invalidate();
  Lv2->Invalidate();
  Lv3->Invalidate();
}

void TLSelKonF::MaxLbDisp() { MaxLb->SetCaption(Format("%6d/%d 件", {Lv3->Items()->Count(), CookCount})); }

// ---- Choosing ----

void TLSelKonF::ListMouseDown(TObject* Sender, TMouseButton, TShiftState, Integer X, Integer Y) {
  // Kept for the click events, which carry no position. Without it a click on blank space could
  // choose the row still selected from before.
  FPressHit = static_cast<TListView*>(Sender)->GetItemAt(X, Y) != nullptr;
}

void TLSelKonF::ListClick(TObject* Sender) {
  // In mode 0 one click chooses; in mode 1 this does nothing and the double click does it.
  if (SelectModeValue == 0) ListDblClick(Sender);
}

void TLSelKonF::ListDblClick(TObject* Sender) {
  TListView* list = static_cast<TListView*>(Sender);
  if (FPressHit && list->Selected() != nullptr) SelectView(list->ItemIndex());
}

void TLSelKonF::SG1Click(TObject* Sender) {
  if (SelectModeValue == 0) SG1DblClick(Sender);
}

// Cells count across and then down: row 2, column 3 is 2 * 6 + 3 = 15.
void TLSelKonF::SG1DblClick(TObject*) { SelectView(SG1->Row() * SG1->ColCount() + SG1->Col()); }

void TLSelKonF::SelectView(Integer Row) {
  FRememberedRow = -1;
  // A negative row empties the choice, whereas a blank grid cell past the last hit, caught below,
  // leaves the earlier choice as it was.
  if (Row < 0) {
    ClearRyouriVal(ChosenRyouri);
    FChosenIndex = -1;
    return;
  }
  if (Row >= Lv3->Items()->Count()) return;
  const Integer index = CookHitIndex(FShownFrom + Row);
  if (index < 0 || index >= static_cast<Integer>(CookCache.size())) return;
  ChosenRyouri = SelRyouri0ToRyouriVal(CookCache[index]);
  FChosenIndex = index;
  PlaySoundNo(5);
  MoveMouseToControl(BtnOK, 3, 1);
}

void TLSelKonF::BtnOKClick(TObject*) {
  // "OK" hands over the chosen dish; without one the callers would take the empty record for a dish (the
  // daily record would empty its row), so the window stays open and says what is missing.
  if (ChosenRyouri.Id <= 0) {
    StatusBar1->Panels()->Items(0)->SetText(kNothingChosen);
    return;
  }
  SetModalResult(mrOk);
}

void TLSelKonF::BtnOKMouseEnter(TObject*) {
  TShineBtnColors* colors = BtnOK->ActiveColors();
  colors->SetGradation(true);
  // The same test as in BtnOKClick, so the colour under the pointer tells beforehand whether "OK"
  // will be accepted.
  if (ChosenRyouri.Id <= 0) {
    colors->SetColor(static_cast<TColor>(0xC08000));
    colors->SetGradColor(clWhite);
  } else {
    colors->SetColor(clWhite);
    colors->SetGradColor(clRed);
  }
  BtnOK->SetActiveColorsEnabled(true);
}

// ---- Pages ----

void TLSelKonF::PageExChanging(TObject*, bool&) {
  // The page being left is still the active one here, so its row is saved. Without a selection the
  // earlier remembered row stays.
  switch (PageEx->ActivePageIndex()) {
    case 0:
      if (Lv2->ItemIndex() >= 0) FRememberedRow = Lv2->ItemIndex();
      break;
    case 1:
      if (Lv3->ItemIndex() >= 0) FRememberedRow = Lv3->ItemIndex();
      break;
    case 2: {
      const Integer cell = SG1->Row() * SG1->ColCount() + SG1->Col();
      if (cell < Lv3->Items()->Count()) FRememberedRow = cell;
      break;
    }
    default:
      break;
  }
}

void TLSelKonF::PageExChange(TObject*) {
  // The new page is active by now and takes over the row saved by PageExChanging; -1 means there
  // is nothing to carry over.
  const Integer row = FRememberedRow;
  if (row < 0) return;
  const Integer rows = Lv3->Items()->Count();
  switch (PageEx->ActivePageIndex()) {
    case 0:
      Lv2->ClearSelection();
      SelectListViewItem(Lv2, row);
      break;
    case 1:
      if (rows > 0 && row < rows) {
        Lv3->SetItemIndex(row);
        Lv3->Items()->Item(row)->MakeVisible(false);
      }
      break;
    case 2:
      GridSelectLinear(SG1, row);
      break;
    default:
      break;
  }
}

// ---- The picture grid ----

void TLSelKonF::SG1DrawDefCell(TObject*, Integer Col, Integer Row, const TRect& Rect, unsigned State,
                               bool& DefaultDraw) {
  DefaultDraw = false;
  TCanvas* canvas = SG1->Canvas();
  canvas->Brush()->SetColor(clWindow);
  canvas->FillRect(Rect);
  const Integer index = Row * SG1->ColCount() + Col;
  // Returns after the cell has been cleared, so unused cells are blank and do not keep old
  // contents.
  if (index >= Lv3->Items()->Count()) return;
  const TListItem* item = Lv3->Items()->Item(index);
  const AnsiString picture = item->SubItems()->Count() > 1 ? item->SubItems()->Strings(1) : AnsiString();
  if (!picture.empty() && LoadPictureFile(FCellPicture, ProgramFolder + "\\bdata\\" + picture, true) &&
      FCellPicture->Picture()->Graphic() != nullptr) {
    // The lowest 20 dots stay free for the name, and the limit keeps the height from going
    // negative in a low cell. The "::" is needed as the parameter Rect hides the function.
    canvas->StretchDraw(::Rect(Rect.Left, Rect.Top, Rect.Right, std::max<Integer>(Rect.Top, Rect.Bottom - 20)),
                        FCellPicture->Picture()->Graphic());
  }
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetColor(clBlack);
  canvas->TextOut(Rect.Left + 5, Rect.Bottom - 18, item->Caption());
  canvas->Brush()->SetStyle(bsSolid);
  if ((State & gdSelected) != 0) {
    canvas->Pen()->SetColor(kChosenFrame);
    canvas->Pen()->SetWidth(4);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(Rect.Left + 2, Rect.Top + 2, Rect.Right - 1, Rect.Bottom - 1);
    canvas->Brush()->SetStyle(bsSolid);
    // The canvas is shared by all cells, so the pen width and brush style are put back for the
    // next one.
    canvas->Pen()->SetWidth(1);
  }
}

// ---- Opening ----

Integer LSelKon_Call(const AnsiString& ClassText, const AnsiString& Code, bool Hint) {
  TPoint mouse;
  // Saved because the window moves the pointer onto its own controls; put back after closing.
  SaveMousePos(mouse);
  if (LSelKonF == nullptr) LSelKonF = new TLSelKonF(Application);
  TLSelKonF* form = LSelKonF;
  // Read before CookCacheLoad, which may change the flag.
  const bool stale = !CookCacheLoaded;
  if (D_M1 != nullptr) CookCacheLoad(D_M1->Cook_Tb);
  // A cache read again may hold other dishes at the hits' indexes.
  if (stale) form->ForgetLastSearch();
  if (Hint) form->StatusBar1->Panels()->Items(1)->SetText("該当する料理がない時は、類似する料理で代用して下さい。");
  // Keeps the dish of an earlier opening from being accepted by "OK" in this one.
  ClearRyouriVal(ChosenRyouri);
  form->SetTitleText("料理の検索");
  // "-" stands for an empty class text and still runs a preset search with Code. A truly empty
  // ClassText keeps the search from the last opening, and Code is then not used; only a cache that
  // was not loaded beforehand forces a new search here.
  if (!ClassText.empty()) {
    form->KonShuBetuSearchSet(ClassText == "-" ? AnsiString() : ClassText, Code);
  } else if (stale) {
    form->KMojSearch();
  }
  const Integer result = form->ShowModal();
  RestoreMousePos(mouse);
  return result;
}
