/*
 * Runs the modal window that finds a client and hands its code back. An activation calls
 * KnjListUpdate, copies KnjList to the working list and filters KnjBlocks through the current tab
 * into the sorted display list behind the name grid. A grid cell leads back to its client by its
 * display index, the position stored in that display line, and the working list line at that
 * position, so KnjBlocks and the working list must keep the same order. The lists are static and
 * shared by all instances, so KnjTbl_DispStart has to run before cells are read.
 */
#include "app/clients/client_select.h"

#include "app/clients/client_select_rules.h"
#include "app/clients/navigated_grid.h"
#include "app/data_module.h"
#include "services/form_print.h"
#include "services/yes_or_no3.h"
#include "base/help.h"
#include "base/ini_controls.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/text_split.h"
#include "controls/win_place.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/control_builder.h"

Integer KnjCodeKind = 0;

namespace {

const char* const kSection = "PSeleKokyakuF";

// The working copy of KnjList and the display list, shared by every opening of the window.
TStringList& WorkingList() {
  // Built at the first call and kept until the program ends, so it outlives the window; its lines
  // stay the same until the next KnjTbl_DispStart.
  static TStringList list;
  return list;
}
TStringList& SelectList() {
  static TStringList list;
  return list;
}

// Splits the whole line at each call and counts fields from 0. An index past the last field gives
// an empty text, so a short line shows blanks instead of reading outside the vector.
AnsiString FieldOf(const AnsiString& line, Integer index) {
  const std::vector<AnsiString> fields = SplitFields(',', line);
  return index < static_cast<Integer>(fields.size()) ? fields[index] : AnsiString();
}

TLabeledEdit* NewEdit(TPSeleKokyakuF* form, TWinControl* parent, const char* name, const char* caption,
                      Integer left, Integer width) {
  TLabeledEdit* e = NewControl<TLabeledEdit>(form, parent, name, "", Bounds(left, 20, width, 22));
  e->EditLabel()->SetCaption(caption);
  e->SetReadOnly(true);
  return e;
}

}  // namespace

// Builds the controls between BeginLoading and EndLoading, parents before their children, and
// hooks the form's own events last, when the controls they touch exist.
TPSeleKokyakuF::TPSeleKokyakuF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("PSeleKokyakuF");
  SetCaption("検索・選択");
  SetBounds(0, 0, 760, 620);

  plButton1 = new TPanel(this);
  plButton1->SetName("plButton1");
  plButton1->SetParent(this);
  plButton1->SetAlign(alTop);
  plButton1->SetHeight(48);
  plButton1->SetCaption("");
  E_Name = NewEdit(this, plButton1, "E_Name", "氏名", 8, 200);
  E_Yomi = NewEdit(this, plButton1, "E_Yomi", "読み", 214, 150);
  E_Sex = NewEdit(this, plButton1, "E_Sex", "性別", 370, 80);
  E_Chiku = NewEdit(this, plButton1, "E_Chiku", "地区コ－ド", 456, 120);
  E_Cood = NewEdit(this, plButton1, "E_Cood", "コ－ド", 582, 120);

  plButton2 = new TPanel(this);
  plButton2->SetName("plButton2");
  plButton2->SetParent(this);
  plButton2->SetAlign(alTop);
  plButton2->SetHeight(32);
  plButton2->SetCaption("");
  BtnIKanjya_New = NewControl<TBitBtn>(this, plButton2, "BtnIKanjya_New", "新規", Bounds(4, 3, 64, 26));
  BtnIKanjya_New->SetHint("新規追加");
  BtnIKanjya_New->SetEnabled(false);
  BtnIKanjya_Prn = NewControl<TBitBtn>(this, plButton2, "BtnIKanjya_Prn", "印刷", Bounds(70, 3, 64, 26));
  BtnIKanjya_Prn->SetEnabled(false);
  ScCopyBtn = new TSpeedButton(this);
  ScCopyBtn->SetName("ScCopyBtn");
  ScCopyBtn->SetParent(plButton2);
  ScCopyBtn->SetBounds(140, 3, 26, 26);
  ScCopyBtn->SetCaption("印");
  ScCopyBtn->SetHint("画面のイメ-ジを印刷します。");
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  HelpBtn = new TSpeedButton(this);
  HelpBtn->SetName("HelpBtn");
  HelpBtn->SetParent(plButton2);
  HelpBtn->SetBounds(168, 3, 26, 26);
  HelpBtn->SetCaption("？");
  HelpBtn->SetHint("Ｈｅｌｐ");
  HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
  RetAboutBtn = NewControl<TBitBtn>(this, plButton2, "RetAboutBtn", "中止", Bounds(300, 3, 80, 26));
  RetAboutBtn->OnClick = [this](TObject* s) { RetAboutBtnClick(s); };
  RetOkBtn = NewControl<TBitBtn>(this, plButton2, "RetOkBtn", "OK", Bounds(384, 3, 80, 26));
  RetOkBtn->OnClick = [this](TObject* s) { RetOkBtnClick(s); };
  RetOkBtn->OnMouseEnter = [this](TObject* s) { RetOkBtnMouseEnter(s); };
  RetOkBtn->OnMouseLeave = [this](TObject* s) { RetOkBtnMouseLeave(s); };
  BtnIKanjya_Del = NewControl<TBitBtn>(this, plButton2, "BtnIKanjya_Del", "削除", Bounds(500, 3, 80, 26));
  BtnIKanjya_Del->SetHint("選択中の利用者様のデ－タの全削除");
  BtnIKanjya_Del->OnClick = [this](TObject* s) { BtnIKanjya_DelClick(s); };
  DBaseDpCkBox = new TCheckBox(this);
  DBaseDpCkBox->SetName("DBaseDpCkBox");
  DBaseDpCkBox->SetParent(plButton2);
  DBaseDpCkBox->SetBounds(600, 8, 17, 17);
  DBaseDpCkBox->SetCaption("");
  DBaseDpCkBox->OnClick = [this](TObject* s) { DBaseDpCkBoxClick(s); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->Panels()->Add()->SetWidth(Width() - 150);
  StatusBar1->Panels()->Add()->SetWidth(150);

  PageControl1 = new TPageControlEx(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alBottom);
  PageControl1->SetHeight(220);
  PageControl1->SetStyle(tsFlatButtons);
  TabSheet1 = new TTabSheet(this);
  TabSheet1->SetName("TabSheet1");
  TabSheet1->SetPageControl(PageControl1);
  TabSheet1->SetCaption("利用者リスト");
  Sg3 = new TSGridEx(this);
  Sg3->SetName("Sg3");
  Sg3->SetParent(TabSheet1);
  Sg3->SetAlign(alClient);
  Sg3->SetColCount(6);
  Sg3->SetRowCount(30);
  Sg3->SetFixedRows(1);
  Sg3->SetFixedCols(0);
  Sg3->SetOptions(Sg3->Options() | goRowSelect);
  // The titles follow the column order of kFields in SgDataSet; a change to one needs the same
  // change to the other.
  static const char* const kTitles[6] = {"患者ｺ-ﾄﾞ", "患者名", "読み", "年齢", "性別", "地区コ－ド"};
  for (Integer c = 0; c < 6; ++c) Sg3->SetCells(c, 0, kTitles[c]);
  Sg3->OnDblClick = [this](TObject* s) { Sg3DblClick(s); };

  auto page = [this](const char* name, const char* caption) {
    TTabSheet* sheet = new TTabSheet(this);
    sheet->SetName(name);
    sheet->SetPageControl(PageControl1);
    sheet->SetCaption(caption);
    return sheet;
  };
  auto dataGrid = [this](TWinControl* parent, const char* name, const char* navigator, TDataSource* source,
                         TAlign align, TDBNavigator*& nav) {
    return NewNavigatedGrid(this, parent, name, navigator, source, align, parent->ClientWidth() / 2, nav);
  };
  auto columns = [](TDBGrid* grid, std::vector<std::pair<const char*, const char*>> fields) {
    for (const auto& f : fields) {
      TColumn* c = grid->Columns()->Add();
      c->SetFieldName(f.first);
      if (f.second != nullptr) c->Title()->SetCaption(f.second);
    }
  };
  // D_M1 may be null; the data grids are then built without a source.
  TD_M1* dm = D_M1;
  TabSheet2 = page("TabSheet2", "身体状況");
  DBGrid1 = dataGrid(TabSheet2, "DBGrid1", "DBNavigator1", dm ? dm->K_karadaDs : nullptr, alLeft, DBNavigator1);
  columns(DBGrid1, {{"Id", nullptr}, {"Kcode", nullptr}, {"Hkday", nullptr}, {"Kyoudo", nullptr},
                    {"Sinchou", nullptr}, {"Taijyu", nullptr}, {"Fukui", nullptr}, {"BMI", nullptr},
                    {"K1", nullptr}});
  DBGrid2 = dataGrid(TabSheet2, "DBGrid2", "DBNavigator2", dm ? dm->K_Taijyuu_Ds : nullptr, alClient,
                     DBNavigator2);
  columns(DBGrid2, {{"Id", nullptr}, {"Kcode", nullptr}, {"Hkday", nullptr}, {"TjAsa1", nullptr},
                    {"TjYru1", nullptr}, {"Y1", nullptr}, {"Y2", nullptr}, {"Y3", nullptr}, {"St1", nullptr},
                    {"St2", nullptr}});
  TabSheet3 = page("TabSheet3", "目標デ－タ");
  DBGrid3 = dataGrid(TabSheet3, "DBGrid3", "DBNavigator3", dm ? dm->K_MsavDs : nullptr, alClient, DBNavigator3);
  columns(DBGrid3, {{"Hsday", "変更日"}, {"Taijyu", "目標体重"}, {"Shushoku", "主食"}, {"Fukusai", "副菜"},
                    {"Shusai", "主菜"}, {"Milk", "乳製品"}, {"Fruit", "果実"}, {"Sikou", "嗜好品"},
                    {"kasi", "菓子"}, {"Kcal", "熱量"}, {"Salt", "塩"}, {"Water", "水分"}, {"gr", "重量"},
                    {"Prot", "たんぱく"}, {"Fat", "脂肪"}, {"Carbo", "炭水化物"}, {"K", nullptr},
                    {"P", nullptr}});
  TabSheet4 = page("TabSheet4", "食事調査");
  // No columns are set for this grid and the next two, so a VCL grid makes one for each field of
  // its dataset.
  DBGrid4 = dataGrid(TabSheet4, "DBGrid4", "DBNavigator4", dm ? dm->K_SsavDs : nullptr, alLeft, DBNavigator4);
  DBGrid5 = dataGrid(TabSheet4, "DBGrid5", "DBNavigator5", dm ? dm->K_SsavSubDs : nullptr, alClient,
                     DBNavigator5);
  TabSheet5 = page("TabSheet5", "病歴・栄養");
  DBGrid6 = dataGrid(TabSheet5, "DBGrid6", "DBNavigator6", dm ? dm->K_Byour2_Ds : nullptr, alClient,
                     DBNavigator6);
  PageControl1->SetActivePageIndex(0);

  CuteSplitter0 = new TCuteSplitter(this);
  CuteSplitter0->SetName("CuteSplitter0");
  CuteSplitter0->SetParent(this);
  CuteSplitter0->SetAlign(alBottom);

  TabC1 = new TTabControlEx(this);
  TabC1->SetName("TabC1");
  TabC1->SetParent(this);
  TabC1->SetAlign(alClient);
  TabC1->SetStyle(tsFlatButtons);
  for (const char* caption : kSelectTabCaptions) TabC1->Tabs()->Add(caption);
  TabC1->SetTabIndex(0);
  TabC1->OnChange = [this](TObject* s) { TabC1Change(s); };

  SwPnL = new TPanel(this);
  SwPnL->SetName("SwPnL");
  SwPnL->SetParent(TabC1);
  SwPnL->SetAlign(alTop);
  SwPnL->SetHeight(30);
  SwPnL->SetCaption("");
  SwPnL->SetVisible(false);
  for (Integer i = 0; i < 5; ++i) {
    Sbtn[i] = new TShineSpeedButton(this);
    Sbtn[i]->SetName(Format("Sbtn%d", {i}));
    Sbtn[i]->SetParent(SwPnL);
    Sbtn[i]->SetBounds(4 + i * 60, 2, 56, 26);
    Sbtn[i]->OnClick = [this](TObject* s) { SbtnClick(s); };
  }

  Sg2 = new TSmartGrid(this);
  Sg2->SetName("Sg2");
  Sg2->SetParent(TabC1);
  Sg2->SetAlign(alClient);
  Sg2->SetColCount(kNameGridCols);
  Sg2->SetRowCount(kNameGridRows);
  Sg2->SetFixedRows(0);
  Sg2->SetFixedCols(0);
  Sg2->SetScrollBars(ssVertical);
  Sg2->DefDrawOptions()->SetddoTextHPos(thpCenter);
  Sg2->DefDrawOptions()->SetddoTextVPos(tvpCenter);
  Sg2->OnClick = [this](TObject* s) { Sg2Click(s); };
  Sg2->OnDblClick = [this](TObject* s) { Sg2DblClick(s); };
  Sg2->OnSelectCell = [this](TObject* s, Integer c, Integer r, bool& can) { Sg2SelectCell(s, c, r, can); };

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  WinPlace1->SetKeyName("Software\\DeskApp\\Project1");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnCanResize = [this](TObject* s, Integer& w, Integer& h, bool& r) { FormCanResize(s, w, h, r); };
  EndLoading();
}

// DoDestroy is called here so that FormDestroy runs while this class's members still exist.
TPSeleKokyakuF::~TPSeleKokyakuF() { DoDestroy(); }

void TPSeleKokyakuF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  LoadSGridExColWidths(kSection, Sg3);
  for (TDBGrid* grid : DataGrids()) LoadDBGridColWidths(kSection, grid);
  FTabC1Height = IniReadInt(kSection, "TabC1Height", 10);
}

void TPSeleKokyakuF::FormDestroy(TObject*) {
  WinPlace1->SavePlacement();
  SaveSGridExColWidths(kSection, Sg3);
  for (TDBGrid* grid : DataGrids()) SaveDBGridColWidths(kSection, grid);
  IniWriteInt(kSection, "TabC1Height", FTabC1Height);
}

// The grids whose column widths are kept; a new data grid must join this list to have them both
// loaded and saved.
std::vector<TDBGrid*> TPSeleKokyakuF::DataGrids() const {
  return {DBGrid1, DBGrid2, DBGrid3, DBGrid4, DBGrid5, DBGrid6};
}

void TPSeleKokyakuF::FormCanResize(TObject*, Integer& NewWidth, Integer&, bool&) {
  // Nine rows and six columns fill the grid; a grid not laid out yet keeps its cells as they are.
  const Integer line = Sg2->GridLineWidth();
  // A grid 740 wide with lines of 1 gives (740 - 6 - 20) / 6 - 1 = 118; 300 high gives (300 - 9 -
  // 4) / 9 = 31. A grid smaller than the deductions gives zero or less, which the checks below
  // skip.
  const Integer width = (Sg2->Width() - line * kNameGridCols - 20) / kNameGridCols - 1;
  const Integer height = (Sg2->Height() - line * 9 - 4) / 9;
  if (width > 0) Sg2->SetDefaultColWidth(width);
  if (height > 0) Sg2->SetDefaultRowHeight(height);
  StatusBar1->Panels()->Items(0)->SetWidth(NewWidth - 150);
}

// The cells are sized last, because showing or hiding the pages changes the height left to the
// name grid.
void TPSeleKokyakuF::FormActivate(TObject*) {
  KnjTbl_DispStart();
  DBaseDispOnOff();
  SizeNameCells();
}

// Needed because showing or hiding the pages resizes the grid without resizing the form. The
// locals are there since the handler takes references.
void TPSeleKokyakuF::SizeNameCells() {
  // The name cells take the grid's size as it is laid out now; FormCanResize does the same at a resize.
  Integer width = Width();
  Integer height = Height();
  bool resize = true;
  FormCanResize(this, width, height, resize);
}

void TPSeleKokyakuF::DBaseDpCkBoxClick(TObject*) {
  DBaseDispOnOff();
  SizeNameCells();
}

void TPSeleKokyakuF::DBaseDispOnOff() {
  const bool on = DBaseDpCkBox->Checked();
  PageControl1->SetVisible(on);
  CuteSplitter0->SetVisible(on);
}

// Starts the lists afresh. KnjListUpdate must run before the copy, and KnjCount must be set before
// BunruiTvSelect reads it for the kana panel. An earlier choice in Result is dropped, while the
// tab stays as it was.
void TPSeleKokyakuF::KnjTbl_DispStart() {
  KnjListUpdate(KnjCodeKind);
  WorkingList().Assign(&KnjList);
  KnjCount = WorkingList().Count();
  Result = "";
  BunruiTvSelect();
}

// Lists the tab's whole row first, then offers the sub-buttons to narrow it. The panel depends on
// the count of all clients, so it can show even when the tab itself lists none.
void TPSeleKokyakuF::BunruiTvSelect() {
  SwPnL->SetVisible(false);
  const Integer tab = TabC1->TabIndex();
  MListSelectGet(SelectTabFilter(tab));
  if (KanaPanelShown(KnjCount, tab)) {
    SwPnL->SetVisible(true);
    for (Integer i = 0; i < 5; ++i) Sbtn[i]->SetCaption(KanaButtonCaption(tab, i));
    MoveMouseToControl(Sbtn[0], 3, 1);
  }
}

void TPSeleKokyakuF::TabC1Change(TObject*) { BunruiTvSelect(); }

// The caption is itself the filter: ﾕ on the や tab keeps the readings that begin with ﾕ. A second
// button replaces the first one's filter, since BuildSelectList starts again from the blocks.
void TPSeleKokyakuF::SbtnClick(TObject* Sender) {
  const TShineSpeedButton* b = dynamic_cast<const TShineSpeedButton*>(Sender);
  if (b != nullptr) MListSelectGet(b->Caption());
}

void TPSeleKokyakuF::MListSelectGet(const AnsiString& Filter) {
  TStringList& display = SelectList();
  BuildSelectList(KnjBlocks, WorkingList().Count(), Filter, &display);
  // Every name gets a cell: beyond the fifteen visible rows the grid grows and scrolls.
  Sg2->SetRowCount(NameGridRowCount(display.Count()));
  // Old names are wiped first, because a shorter list would otherwise leave them in cells that
  // Sg2iDXGet takes for clients.
  for (Integer r = 0; r < Sg2->RowCount(); ++r) {
    for (Integer c = 0; c < kNameGridCols; ++c) Sg2->SetCells(c, r, "");
  }
  for (Integer i = 0; i < display.Count(); ++i) {
    // Names run from left to right: index 19 goes to column 1, row 3, and NameCellIndex turns that
    // cell back into 1 + 3 * 6 = 19.
    Sg2->SetCells(i % kNameGridCols, i / kNameGridCols, SelectLineName(display[i]));
  }
  StatusBar1->Panels()->Items(0)->SetText(SelectCountText(display.Count(), KnjCount));
  GridGotoCell(Sg2, 0, 0);
  Sg2KnjCodeDisp();
}

// Gives the display index of a cell, or -1 for a negative cell or a blank one; callers stop on the
// negative value.
Integer TPSeleKokyakuF::Sg2iDXGet(Integer ACol, Integer ARow) const {
  if (ACol < 0 || ARow < 0) return -1;
  return Trim(Sg2->Cells(ACol, ARow)).empty() ? -1 : NameCellIndex(ACol, ARow);
}

AnsiString TPSeleKokyakuF::KnjLineOfDisplay(Integer Index) const {
  const TStringList& display = SelectList();
  if (Index < 0 || Index >= display.Count()) return "";
  const Integer pos = SelectLinePosition(display[Index]);
  if (pos < 0 || pos >= WorkingList().Count()) return "";
  return WorkingList()[pos];
}

const TStringList& TPSeleKokyakuF::DisplayList() const { return SelectList(); }

void TPSeleKokyakuF::Sg2Click(TObject*) { Sg2KnjCodeDisp(); }

// The event comes before the cursor moves, while Col and Row still hold the old cell, so the new
// cell is taken from the arguments.
void TPSeleKokyakuF::Sg2SelectCell(TObject*, Integer ACol, Integer ARow, bool&) { Sg2KnjDataDisp(ACol, ARow); }

void TPSeleKokyakuF::Sg2DblClick(TObject*) { kokyakuEd_Call_Call(0); }

void TPSeleKokyakuF::Sg3DblClick(TObject*) { kokyakuEd_Call_Call(1); }

// Locates the client by its code before showing the details. Sg2SelectCell shows the details
// alone; the locating is left to OnClick and to a rebuilt list.
void TPSeleKokyakuF::Sg2KnjCodeDisp() {
  const Integer index = Sg2iDXGet(Sg2->Col(), Sg2->Row());
  if (index >= 0) {
    const AnsiString line = KnjLineOfDisplay(index);
    if (!line.empty()) KnjLocateByKcode(FieldOf(line, 2));
  }
  Sg2KnjDataDisp(Sg2->Col(), Sg2->Row());
}

// A cell without a client returns early and leaves the edits and Sg3 as they are. In a working
// list line field 0 is the name, 2 the code, 3 the reading, 4 the sex and 6 the district code.
void TPSeleKokyakuF::Sg2KnjDataDisp(Integer ACol, Integer ARow) {
  const Integer index = Sg2iDXGet(ACol, ARow);
  if (index < 0) return;
  const AnsiString line = KnjLineOfDisplay(index);
  if (line.empty()) return;
  SgDataSet(index);
  E_Cood->SetText(FieldOf(line, 2));
  E_Name->SetText(FieldOf(line, 0));
  E_Yomi->SetText(FieldOf(line, 3));
  E_Sex->SetText(FieldOf(line, 4));
  E_Chiku->SetText(FieldOf(line, 6));
}

void TPSeleKokyakuF::SgDataSet(Integer Index) {
  for (Integer r = 1; r < Sg3->RowCount(); ++r) {
    for (Integer c = 0; c < Sg3->ColCount(); ++c) Sg3->SetCells(c, r, "");
  }
  // The line field behind each column; age is field 5 and sex field 4, so these two change places.
  static const Integer kFields[6] = {2, 0, 3, 5, 4, 6};
  for (Integer r = 1; r < Sg3->RowCount(); ++r) {
    // Row 1 is the client at Index itself. The 30 rows hold up to 29 clients; index 118 of 120
    // fills rows 1 and 2, and row 3 ends the loop.
    const AnsiString line = KnjLineOfDisplay(Index + r - 1);
    if (line.empty()) break;
    for (Integer c = 0; c < 6; ++c) Sg3->SetCells(c, r, FieldOf(line, kFields[c]));
  }
  Sg3->SetRow(1);
}

void TPSeleKokyakuF::kokyakuEd_Call_Call(Integer Kind) {
  Integer index = Sg2iDXGet(Sg2->Col(), Sg2->Row());
  if (index < 0) return;
  // Undoes the offset of SgDataSet: row 3 with the cursor at index 10 means index 12.
  if (Kind == 1) index += Sg3->Row() - 1;
  const AnsiString line = KnjLineOfDisplay(index);
  if (line.empty()) return;
  Result = FieldOf(line, 2);
  MoveMouseToControl(RetOkBtn, 3, 1);
}

// The answer is the code in E_Cood, which follows the last client Sg2KnjDataDisp showed. Setting
// the modal result is what ends ShowModal.
void TPSeleKokyakuF::RetOkBtnClick(TObject*) {
  Result = E_Cood->Text();
  SetModalResult(mrOk);
}

void TPSeleKokyakuF::RetAboutBtnClick(TObject*) {
  Result = "";
  SetModalResult(mrAbort);
}

// Marks the name while the mouse is on OK. A TColor holds blue, green and red from high to low, so
// 0xAAC6FF is a light orange.
void TPSeleKokyakuF::RetOkBtnMouseEnter(TObject*) { E_Name->SetColor(static_cast<TColor>(0xAAC6FF)); }

void TPSeleKokyakuF::RetOkBtnMouseLeave(TObject*) { E_Name->SetColor(static_cast<TColor>(0xDFDFDF)); }

void TPSeleKokyakuF::HelpBtnClick(TObject*) { ShowHelpContext(0, "60"); }

void TPSeleKokyakuF::ScCopyBtnClick(TObject*) { PrintFormImage(this, poLandscape); }

// Works on the client in the edits and does nothing without a code or a confirmation. KnjChanged
// is set before the rebuild, which shows the current tab's full list again even if a kana button
// had narrowed it.
void TPSeleKokyakuF::BtnIKanjya_DelClick(TObject*) {
  const AnsiString code = E_Cood->Text();
  if (code.empty()) return;
  const AnsiString message = Format(",,%s 様の全デ－タを削除して,,よろしいですか？", {E_Name->Text()});
  if (!AskOkNoHeader("削除確認", message, 11, "")) return;
  DeleteKnjAll("Kcode", code);
  KnjChanged = true;
  KnjTbl_DispStart();
}

// KnjChanged is set before ShowModal because the activation calls KnjListUpdate. Result belongs to
// the form, so it is copied to Code before the delete, which also runs FormDestroy and so saves
// the placement and widths.
void SeleKokyaku_Call(AnsiString& Code) {
  TPSeleKokyakuF* form = new TPSeleKokyakuF(Application);
  KnjChanged = true;
  form->Result = "";
  const TModalResult result = form->ShowModal();
  PlayOkSound(result == mrOk);
  Code = form->Result;
  delete form;
}
