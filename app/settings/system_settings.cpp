/*
 * Builds the system settings form and moves its data between the controls, the files in the
 * "btext" folder and two global settings. The constructor makes the controls first and then loads
 * the memo, the shared guidance groups and both trees. What each tree load reported is kept in the
 * form and decides at save time whether that file may be written. The radio groups bypass this
 * path and change their globals at once, so leaving without saving does not undo them. The buttons
 * that close the form set a flag before calling Close, which keeps the close query from asking
 * about changes already dealt with.
 */
#include "app/settings/system_settings.h"

#include <iterator>
#include <memory>

#include "app/clients/dish_select.h"
#include "app/data_module.h"
#include "app/meal_record_rows.h"
#include "app/settings/tree_editor.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "base/text_files.h"
#include "controls/pl_button.h"
#include "controls/tr_view.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/db_ctrls.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"
#include "services/yes_or_no3.h"

Integer JpgYokoSizIdx = 3;

const char* const kGuidanceBaseFile = "栄養指導基本.txt";
const char* const kDishTreeFile = "料理分類.tvt";
const char* const kClientTreeFile = "利用者分類.tvt";

// The list is created on the first call and lives until the program ends. Callers share this one
// object and must not delete it; a reload changes what every holder of the pointer sees.
TStrings* GuidanceBaseGroups() {
  static TStringList groups;
  return &groups;
}

namespace {

struct TGridColumn {
  const char* Field;
  const char* Title;  // nullptr: the field's name
};

// The order here is the column order of the grid, counted from 0: "Kcal" is column 9, titled "熱量".
// A null title makes the grid show the field name itself, as for "Id".
const TGridColumn kServingColumns[] = {
    {"Id", nullptr},       {"shubetu", "種別"}, {"Shushoku", "主食"}, {"Fukusai", "副菜"},
    {"Shusai", "主菜"},    {"Milk", "乳製"},    {"Fruit", "果実"},    {"Sikou", "嗜好品"},
    {"kasi", "菓子"},      {"Kcal", "熱量"},    {"Salt", "塩分"},     {"Water", "水分"},
    {"gr", "重量"},        {"Prot", "たんぱく"}, {"Fat", "脂肪"},     {"Carbo", "炭水化物"},
    {"K", "カリウム"},     {"P", "りん"},       {"Z1", nullptr},      {"Z2", nullptr},
    {"Z3", nullptr},
};

const TGridColumn kCodeColumns[] = {
    {"m_Id", nullptr},          {"m_CdNo", "順番号"},      {"m_Sex", "性別"},
    {"m_ChikuCood", "地区コ－ド"}, {"m_Kyoudo", "活動強度"},  {"m_Himan", "肥満度"},
    {"m_Metabo", "メタボ"},     {"m_ShuBetu", "食種別"},   {"m_b0", "病歴（本人）"},
    {"m_b1", "病歴（家族）"},   {"m_b2", "生活習慣・1"}, {"m_b3", "生活習慣・2"},
    {"m_y0", nullptr},          {"m_y1", nullptr},         {"m_y2", nullptr},
    {"m_y3", nullptr},          {"m_y4", nullptr},
};

// The position is the value kept in Sys_SelEiyou, so 2 means "たんぱく質" and 5 means "カリウム".
// Reordering the items would change the meaning of values already stored.
const char* const kNutrientItems[] = {"水分", "重量", "たんぱく質", "脂質", "炭水化物", "カリウム", "りん"};
const char* const kPhotoWidthItems[] = {"900", "700", "500", "400", "300", "200"};
// Index 3 of kPhotoWidthItems, "400"; it has to move along if items are inserted before it.
constexpr Integer kDefaultPhotoWidthIndex = 3;

const char* const kGuidanceMissing = "%s が見つかりません。\r\n指導の基本文は空の状態で始めます。";
// The first argument is the error text of the load, the second the file name.
const char* const kTreeNotSaved = "%s\r\n%s は正しく読み込めなかったため、書き込みません。";

AnsiString BTextPath(const char* File) { return BTextFolder + "\\" + File; }

// N is deduced from the array, so the loop covers exactly the columns listed. The navigator comes
// back through the reference, the grid as the result, both owned by Owner. Source may be null,
// which leaves a grid with its titles but no table. The page must have its size already, because
// the grid is measured from it.
template <size_t N>
TDBGrid* NewTableGrid(TComponent* Owner, TWinControl* Page, const char* Name, const char* NavigatorName,
                      TDataSource* Source, const TGridColumn (&Columns)[N], TDBNavigator*& Navigator) {
  Navigator = new TDBNavigator(Owner);
  Navigator->SetName(NavigatorName);
  Navigator->SetParent(Page);
  Navigator->SetBounds(8, 30, 240, 25);
  Navigator->SetDataSource(Source);
  TDBGrid* grid = new TDBGrid(Owner);
  grid->SetName(Name);
  grid->SetParent(Page);
  // With the top at 58 and a height of ClientHeight - 90, the grid ends 32 above the bottom of the
  // page; the width leaves 8 on each side.
  grid->SetBounds(8, 58, Page->ClientWidth() - 16, Page->ClientHeight() - 90);
  grid->SetDataSource(Source);
  for (const TGridColumn& c : Columns) {
    TColumn* column = grid->Columns()->Add();
    column->SetFieldName(c.Field);
    column->Title()->SetCaption(c.Title != nullptr ? c.Title : c.Field);
  }
  return grid;
}

// Bounds holds two corners, not a size: {16, 16, 216, 246} gives a group 200 wide and 230 high. No
// item is chosen and no handler set here; that is left to the caller.
TRadioGroup* NewRadioGroup(TComponent* Owner, TWinControl* Page, const char* Name, const char* Caption,
                           const char* const* Items, size_t Count, const TRect& Bounds) {
  TRadioGroup* group = new TRadioGroup(Owner);
  group->SetName(Name);
  group->SetParent(Page);
  group->SetBounds(Bounds.Left, Bounds.Top, Bounds.Right - Bounds.Left, Bounds.Bottom - Bounds.Top);
  group->SetCaption(Caption);
  for (size_t i = 0; i < Count; ++i) group->Items()->Add(Items[i]);
  return group;
}

}  // namespace

TRy_SysMasF::TRy_SysMasF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_SysMasF");
  SetCaption("システムコ－ド");
  SetClientWidth(760);
  SetClientHeight(540);

  auto newButton = [this](const char* Name, const char* Caption, Integer Left) {
    TSpeedButton* b = new TSpeedButton(this);
    b->SetName(Name);
    b->SetParent(this);
    b->SetBounds(Left, 4, 90, 30);
    b->SetCaption(Caption);
    return b;
  };
  OKBtn = newButton("OKBtn", "登録", 470);
  OKBtn->OnClick = [this](TObject* s) { OKBtnClick(s); };
  NOBtn = newButton("NOBtn", "戻る", 564);
  // "戻る" shares the handler of "登録", so it saves as well; only AboutBtn leaves without saving.
  NOBtn->OnClick = [this](TObject* s) { OKBtnClick(s); };
  AboutBtn = newButton("AboutBtn", "閉じる", 658);
  AboutBtn->OnClick = [this](TObject* s) { AboutBtnClick(s); };
  ScCopyBtn = newButton("ScCopyBtn", "印刷", 8);
  ScCopyBtn->SetWidth(50);
  ScCopyBtn->SetHint("画面のイメ-ジを印刷します。");
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(alBottom);
  // CodeMemoLoad writes its notice into panel 0, so this panel must exist before FormCreate runs.
  StatusBar1->Panels()->Add()->SetWidth(500);

  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetBounds(0, 40, 760, 476);

  TabSheet1 = NewPage("TabSheet1", "ｼｽﾃﾑコ－ド表");
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(TabSheet1);
  Memo1->SetAlign(alClient);
  Memo1->SetScrollBars(ssBoth);

  TabSheet2 = NewPage("TabSheet2", "担当・地区");
  KonTv = NewClassTree("KonTv", 8);
  KanjBTv = NewClassTree("KanjBTv", 380);
  KonEdTvBtn = new TSpeedButton(this);
  KonEdTvBtn->SetName("KonEdTvBtn");
  KonEdTvBtn->SetParent(TabSheet2);
  KonEdTvBtn->SetBounds(8, 8, 120, 28);
  KonEdTvBtn->SetCaption("料理分類");
  KonEdTvBtn->OnClick = [this](TObject* s) { KonEdTvBtnClick(s); };
  KnjEdTvBtn = new TSpeedButton(this);
  KnjEdTvBtn->SetName("KnjEdTvBtn");
  KnjEdTvBtn->SetParent(TabSheet2);
  KnjEdTvBtn->SetBounds(380, 8, 120, 28);
  KnjEdTvBtn->SetCaption("利用者分類");
  KnjEdTvBtn->OnClick = [this](TObject* s) { KnjEdTvBtnClick(s); };

  // Without a data module the sources stay null, and the form can still be opened for the text and
  // the trees.
  TDataSource* servings = D_M1 != nullptr ? D_M1->MasSavData_Ds : nullptr;
  TDataSource* codes = D_M1 != nullptr ? D_M1->MasCood_Ds : nullptr;
  TabSheet4 = NewPage("TabSheet4", "食事提供表");
  NewControl<TLabel>(this, TabSheet4, "", "サ－ビング（食事提供）表", Point(8, 8));
  NewControl<TLabel>(this, TabSheet4, "", "単位：　つ(SV)", Point(270, 8));
  NewControl<TLabel>(this, TabSheet4, "", "ＳＶとはサ－ビング(食事提供量)の略", Point(400, 8));
  SavGrid = NewTableGrid(this, TabSheet4, "SavGrid", "SavNavigator", servings, kServingColumns, SavNavigator);

  TabSheet6 = NewPage("TabSheet6", "栄養情報");
  SelEiyou_RBtn = NewRadioGroup(this, TabSheet6, "SelEiyou_RBtn", "表示栄養項目", kNutrientItems,
                                std::size(kNutrientItems), TRect{16, 16, 216, 246});
  NewControl<TLabel>(this, TabSheet6, "", "*選択されている項目が表示されます", Point(16, 256));
  // An index outside the list leaves the group without a chosen item and Sys_SelEiyou as it is;
  // the photo width falls back to a default instead.
  if (Sys_SelEiyou >= 0 && Sys_SelEiyou < static_cast<Integer>(std::size(kNutrientItems))) {
    SelEiyou_RBtn->SetItemIndex(Sys_SelEiyou);
  }
  // Attached after the initial choice, so that showing the stored value does not count as a click.
  SelEiyou_RBtn->OnClick = [this](TObject* s) { SelEiyou_RBtnClick(s); };

  TabSheet5 = NewPage("TabSheet5", "Db_MasCood");
  NewControl<TLabel>(this, TabSheet5, "", "システムコ－ド表・1", Point(8, 8));
  CoodGrid = NewTableGrid(this, TabSheet5, "CoodGrid", "CoodNavigator", codes, kCodeColumns, CoodNavigator);

  TabSheet3 = NewPage("TabSheet3", "ＳｙｓＰ1");
  JpgYokoLbBtn = new TplButton(this);
  JpgYokoLbBtn->SetName("JpgYokoLbBtn");
  JpgYokoLbBtn->SetParent(TabSheet3);
  JpgYokoLbBtn->SetBounds(16, 16, 180, 28);
  JpgYokoLbBtn->SetHasFocus(false);
  JpgYokoLbBtn->CaptionA()->SetCaption("写真画像縮小時のサイズ");
  JpgYokoLbBtn->SetHint("食事写真");
  JpgYokoLbBtn->SetShowHint(true);
  JpgYokoSzBox = NewRadioGroup(this, TabSheet3, "JpgYokoSzBox", "縮小画像サイズ", kPhotoWidthItems,
                               std::size(kPhotoWidthItems), TRect{210, 16, 370, 216});
  PageControl1->SetActivePage(TabSheet3);

  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
  EndLoading();
  // Comes last because it fills Memo1, both trees and the status bar. It can show message boxes,
  // so these appear while the form is still being constructed.
  FormCreate(this);
}

TRy_SysMasF::~TRy_SysMasF() { DoDestroy(); }

TTabSheet* TRy_SysMasF::NewPage(const char* Name, const char* Caption) {
  TTabSheet* page = new TTabSheet(this);
  page->SetName(Name);
  page->SetPageControl(PageControl1);
  page->SetCaption(Caption);
  return page;
}

// The tree is read-only on this form; its nodes change through the tree editor, which EditTree
// opens. With a width of 360, the trees at 8 and 380 end at 368 and 740 and do not overlap.
TTrView* TRy_SysMasF::NewClassTree(const char* Name, Integer Left) {
  TTrView* tree = new TTrView(this);
  tree->SetName(Name);
  tree->SetParent(TabSheet2);
  tree->SetBounds(Left, 42, 360, 400);
  tree->SetReadOnly(true);
  tree->SetHideSelection(false);
  tree->OnCollapsing = [tree](TObject*, TTreeNode* n, bool& allow) { tree->TreeCollapsing(n, allow); };
  return tree;
}

void TRy_SysMasF::FormCreate(TObject*) { CodeMemoLoad(); }

void TRy_SysMasF::FormActivate(TObject*) {
  const Integer count = JpgYokoSzBox->Items()->Count();
  // A stored index outside the list, such as 9, is shown as index 3. On the first activation the
  // handler is not attached yet, so this display does not write to JpgYokoSizIdx.
  JpgYokoSzBox->SetItemIndex(JpgYokoSizIdx >= 0 && JpgYokoSizIdx < count ? JpgYokoSizIdx : kDefaultPhotoWidthIndex);
  JpgYokoSzBox->OnClick = [this](TObject* s) { JpgYokoSzBoxClick(s); };
}

// Only a broken file is reported; a missing one passes silently. Load must be kept until saving,
// because SaveTree relies on it.
void TRy_SysMasF::LoadTree(TTrView* Tree, const char* File, TTreeLoad& Load) {
  Load = LoadClassTree(Tree, BTextPath(File));
  if (Load.State == tlBroken) MessageDlg(Format(kTreeNotSaved, {Load.Error, AnsiString(File)}), mtError, mbOK, 0);
}

void TRy_SysMasF::SaveTree(TTrView* Tree, const char* File, const TTreeLoad& Load) {
  // Skips the file without a message when the load was not whole; a broken file was already
  // reported while loading.
  if (Load.Whole()) SaveClassTree(Tree, BTextPath(File));
}

void TRy_SysMasF::CodeMemoLoad() {
  EnsureProgramFolders();
  const AnsiString guidance = BTextPath(kGuidanceBaseFile);
  if (FileExists(guidance)) {
    LoadMemoFromFile(Memo1, guidance);
  } else {
    Memo1->Lines()->Clear();
    StatusBar1->Panels()->Items(0)->SetText(Format(kGuidanceMissing, {AnsiString(kGuidanceBaseFile)}));
    MessageDlg(Format(kGuidanceMissing, {AnsiString(kGuidanceBaseFile)}), mtWarning, mbOK, 0);
  }
  // Runs even when the file is missing, so that groups left from an earlier load do not survive.
  LoadGroupedListFile(GuidanceBaseGroups(), guidance);
  LoadTree(KonTv, kDishTreeFile, FDishLoad);
  LoadTree(KanjBTv, kClientTreeFile, FClientLoad);
  // Taken from the memo and not from the file, so the close query compares two texts that went
  // through the same control.
  FLoadedText = Memo1->Text();
  FTreeEdited = false;
}

void TRy_SysMasF::CodeMemoSave() {
  EnsureProgramFolders();
  const AnsiString guidance = BTextPath(kGuidanceBaseFile);
  SaveMemoToFile(Memo1, guidance);
  // The groups are read back from the file, so the memo has to be saved before this.
  LoadGroupedListFile(GuidanceBaseGroups(), guidance);
  SaveTree(KonTv, kDishTreeFile, FDishLoad);
  SaveTree(KanjBTv, kClientTreeFile, FClientLoad);
  // Cleared on every save, even when SaveTree left the dish file alone.
  LSelKonTreeLoaded = false;
}

void TRy_SysMasF::OKBtnClick(TObject*) {
  CodeMemoSave();
  // FLoadedText still holds the text from before the save, so without this flag the close query
  // would ask about changes just stored.
  FClosingByButton = true;
  Close();
}

void TRy_SysMasF::AboutBtnClick(TObject*) {
  FClosingByButton = true;
  Close();
}

void TRy_SysMasF::FormCloseQuery(TObject*, bool&) {
  // Typing something and deleting it again gives equal texts and no question, whereas FTreeEdited
  // stays set once an editor result was accepted, even if a later edit restores the tree.
  if (FClosingByButton || (!FTreeEdited && Memo1->Text() == FLoadedText)) return;
  // CanClose is not touched, so the form closes whichever answer is given.
  if (AskSaveSettings("登録チェック")) CodeMemoSave();
}

void TRy_SysMasF::ScCopyBtnClick(TObject*) { PrintFormImage(this, poLandscape); }

// Load is a reference to FDishLoad or FClientLoad, so the new state reaches the next save. When
// the editor is left without accepting, neither the flag nor the state changes.
void TRy_SysMasF::EditTree(TTrView* Tree, const char* Caption, TTreeLoad& Load) {
  // A tree built in the editor where no file was is the person's own and may make the file; a file that
  // could not be read whole is never written over.
  if (!PtreevItemSet_Call(Tree->Items(), Caption)) return;
  FTreeEdited = true;
  if (Load.State == tlMissing) Load.State = tlWhole;
}

void TRy_SysMasF::KonEdTvBtnClick(TObject*) { EditTree(KonTv, "料理分類", FDishLoad); }

void TRy_SysMasF::KnjEdTvBtnClick(TObject*) { EditTree(KanjBTv, "利用者分類", FClientLoad); }

void TRy_SysMasF::SelEiyou_RBtnClick(TObject*) {
  // ItemIndex is -1 while nothing is chosen; that must not reach the setting.
  if (SelEiyou_RBtn->ItemIndex() >= 0) Sys_SelEiyou = SelEiyou_RBtn->ItemIndex();
}

void TRy_SysMasF::JpgYokoSzBoxClick(TObject*) {
  if (JpgYokoSzBox->ItemIndex() >= 0) JpgYokoSizIdx = JpgYokoSzBox->ItemIndex();
}

void SysMas_Call() {
  // The pointer deletes the form on return, although Application is its owner. The files are read
  // in this line, before the form is shown.
  std::unique_ptr<TRy_SysMasF> form(new TRy_SysMasF(Application));
  form->ShowModal();
}
