#include "app/clients/dish_master.h"

#include <memory>

#include "app/clients/dish_cache.h"
#include "app/clients/dish_classes.h"
#include "app/clients/dish_printouts.h"
#include "app/clients/dish_select.h"
#include "app/data_module.h"
#include "services/table_helpers.h"
#include "services/yes_or_no3.h"
#include "base/ini_controls.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "controls/compo_string.h"
#include "controls/picture_choose.h"
#include "controls/shine_speed_button.h"
#include "controls/win_place.h"
#include "controls/zm_image.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"

AnsiString& ZmPicturePath = CurrentPicturePath;

namespace {

const char* const kFormName = "Ry_RMasF";
const char* const kPrintTitle = "料理マスタ－";
const char* const kDishGone = "この料理は他で削除されています。\r\n入力した内容は登録しませんでした。";
const char* const kNoPictureName = "読みと料理名から画像のファイル名を作れません。";
constexpr TColor kEnteredColor = static_cast<TColor>(0xF8E8FF);

struct TGridColumn {
  const char* Field;
  const char* Title;
};
const TGridColumn kGridColumns[] = {
    {"Id", nullptr},     {"Rcode", nullptr},     {"Rname", "料理名"}, {"Rkana", "呼び名"}, {"Shushoku", "主食"},
    {"Fukusai", "副菜"}, {"Shusai", "主菜"},     {"Milk", "乳製"},    {"Fruit", "果物"},   {"Sikou", nullptr},
    {"Kasi", nullptr},   {"Kcal", nullptr},      {"Salt", nullptr},   {"Water", nullptr},  {"gr", nullptr},
    {"Prot", nullptr},   {"Fat", nullptr},       {"Carbo", nullptr},  {"K", nullptr},      {"P", nullptr},
    {"Gazou", nullptr},  {"Bunrui", nullptr},    {"Yb1", nullptr},    {"Yb2", nullptr},    {"YbStr", nullptr},
};

// The captions of Edit1 to Edit22.
const char* const kEditCaptions[23] = {
    "",       "ｺｰﾄﾞ",   " 料理名", " 読み",  " 食材",     " 主食",    " 副菜",     " 主菜",
    " 乳製",  " 果物",  "嗜好品",  "菓子",   "エネルギ－", "塩分 ",   "水分",      "重量",
    "たんぱく質", "脂質", "炭水化物", "カリウム", "りん", "イメ－ジ ", "分類",
};

constexpr Integer kNameEdit = 2;
constexpr Integer kReadingEdit = 3;
constexpr Integer kPictureEdit = 21;
constexpr Integer kClassEdit = 22;

TROVADATable* DishTable() { return D_M1->Cook_Tb; }

}  // namespace

AnsiString DishClassFilter(const AnsiString& ClassText) {
  CookFilterLike("Bunrui", ClassText);
  Integer unfiltered = 0;
  Integer filtered = 0;
  return FilterCountText(DishTable(), unfiltered, filtered);
}

AnsiString NewDishPicturePath(const AnsiString& Reading, const AnsiString& Name) {
  AnsiString base = Trim(Reading);
  if (base.empty()) base = Trim(Name);
  if (base.empty()) return AnsiString();
  return DishPicturePath(base + ".jpg");
}

TRy_RMasF::TRy_RMasF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName(kFormName);
  SetCaption("料理マスタ－");
  SetClientWidth(1100);
  SetClientHeight(660);
  SetKeyPreview(true);

  // The record pane on the right.
  RecordPanel = new TPanel(this);
  RecordPanel->SetName("RecordPanel");
  RecordPanel->SetParent(this);
  RecordPanel->SetAlign(alRight);
  RecordPanel->SetWidth(420);
  RecordPanel->SetCaption("");
  SaveBtn = NewControl<TSpeedButton>(this, RecordPanel, "SaveBtn", "登録", Bounds(8, 6, 60, 25));
  SaveBtn->OnClick = [this](TObject* s) { SaveBtnClick(s); };
  DBE_Id = new TDBEdit(this);
  DBE_Id->SetName("DBE_Id");
  DBE_Id->SetParent(RecordPanel);
  DBE_Id->SetBounds(74, 8, 60, 21);
  DBE_Id->SetDataSource(D_M1->Cook_Ds);
  DBE_Id->SetDataField("Id");
  DBE_Id->SetReadOnly(true);
  DBE_Id->OnChange = [this](TObject* s) { DBE_IdChange(s); };
  ShineSpeedButton1 = new TShineSpeedButton(this);
  ShineSpeedButton1->SetName("ShineSpeedButton1");
  ShineSpeedButton1->SetParent(RecordPanel);
  ShineSpeedButton1->SetBounds(140, 6, 50, 25);
  ShineSpeedButton1->SetCaption("コピ-");
  ShineSpeedButton1->OnClick = [this](TObject* s) { ShineSpeedButton1Click(s); };
  DBNavigator3 = new TDBNavigator(this);
  DBNavigator3->SetName("DBNavigator3");
  DBNavigator3->SetParent(RecordPanel);
  DBNavigator3->SetBounds(196, 6, 216, 25);
  DBNavigator3->SetVisibleButtons(NavBtn(nbInsert) | NavBtn(nbDelete) | NavBtn(nbEdit) | NavBtn(nbPost) |
                                  NavBtn(nbCancel) | NavBtn(nbRefresh));
  DBNavigator3->SetDataSource(D_M1->Cook_Ds);
  for (Integer n = 1; n <= kClassEdit; ++n) {
    // Two columns: the names and servings on the left, the values, picture and class on the right.
    const bool left = n <= 11;
    const Integer x = left ? 8 : 214;
    const Integer y = 40 + 26 * (left ? n - 1 : n - 12);
    auto* label = new TLabel(this);
    label->SetParent(RecordPanel);
    label->SetBounds(x, y + 3, 70, 16);
    label->SetCaption(kEditCaptions[n]);
    auto* edit = new TEdit(this);
    edit->SetName(("Edit" + IntToStr(n)).c_str());
    edit->SetParent(RecordPanel);
    edit->SetBounds(x + 74, y, n == kNameEdit || n == kReadingEdit || n == 4 ? 120 : 110, 21);
    edit->SetText("");
    edit->OnEnter = [this](TObject* s) { EditEnter(s); };
    edit->OnExit = [this](TObject* s) { EditExit(s); };
    edit->OnChange = [this](TObject* s) { EditChange(s); };
    Edits[n] = edit;
  }
  Edits[kPictureEdit]->OnChange = [this](TObject* s) { Edit21Change(s); };
  Edits[kClassEdit]->OnClick = [this](TObject* s) { Edit22Click(s); };
  CompoString1 = new TCompoString(this);
  CompoString1->SetName("CompoString1");
  CompoString1->SetControl(Edits[kNameEdit]);
  CompoString1->OnCompositionStr = [this](TObject* s, const AnsiString& v) { CompoString1CompositionStr(s, v); };
  ZmImgFm = new TZmImageFm(this);
  ZmImgFm->SetName("ZmImgFm");
  ZmImgFm->SetParent(RecordPanel);
  ZmImgFm->SetBounds(8, 340, 400, 250);
  ZmImgFm->Zm_ChangeBtn->OnClick = [this](TObject* s) { ZmChangeBtnClick(s); };
  ZmImgFm->ZmFgEd->OnChange = [this](TObject* s) { ZmFgEdChange(s); };

  // The tool row, the grid and its navigator on the left.
  ToolPanel = new TPanel(this);
  ToolPanel->SetName("ToolPanel");
  ToolPanel->SetParent(this);
  ToolPanel->SetAlign(alTop);
  ToolPanel->SetHeight(34);
  ToolPanel->SetCaption("");
  SearchBtn = NewControl<TSpeedButton>(this, ToolPanel, "SearchBtn", "検索", Bounds(4, 4, 50, 25));
  SearchBtn->OnClick = [this](TObject* s) { SearchBtnClick(s); };
  BunruiBoxSetBtn = NewControl<TSpeedButton>(this, ToolPanel, "BunruiBoxSetBtn", "種別", Bounds(58, 4, 44, 25));
  BunruiBoxSetBtn->OnClick = [this](TObject* s) { BunruiBoxSetBtnClick(s); };
  BunruiBoxClearBtn = NewControl<TSpeedButton>(this, ToolPanel, "BunruiBoxClearBtn", "×", Bounds(104, 4, 22, 25));
  BunruiBoxClearBtn->OnClick = [this](TObject* s) { BunruiBoxClearBtnClick(s); };
  BunruiBox = new TEdit(this);
  BunruiBox->SetName("BunruiBox");
  BunruiBox->SetParent(ToolPanel);
  BunruiBox->SetBounds(130, 6, 200, 21);
  BunruiBox->SetText("");
  BunruiBox->OnChange = [this](TObject* s) { BunruiBoxChange(s); };
  MaxLb = new TLabel(this);
  MaxLb->SetName("MaxLb");
  MaxLb->SetParent(ToolPanel);
  MaxLb->SetBounds(336, 10, 80, 16);
  MaxLb->SetCaption(kDishCountNone);
  PrintBtn1 = NewControl<TSpeedButton>(this, ToolPanel, "PrintBtn1", "L1", Bounds(420, 4, 34, 25));
  PrintBtn1->OnClick = [this](TObject* s) { PrintBtn1Click(s); };
  PrintBtn2 = NewControl<TSpeedButton>(this, ToolPanel, "PrintBtn2", "L2", Bounds(456, 4, 34, 25));
  PrintBtn2->OnClick = [this](TObject* s) { PrintBtn2Click(s); };
  SpTblStart = new TSpinEdit(this);
  SpTblStart->SetName("SpTblStart");
  SpTblStart->SetParent(ToolPanel);
  SpTblStart->SetBounds(496, 6, 60, 21);
  auto* range = new TLabel(this);
  range->SetParent(ToolPanel);
  range->SetBounds(560, 10, 14, 16);
  range->SetCaption("～");
  SpTblEnd = new TSpinEdit(this);
  SpTblEnd->SetName("SpTblEnd");
  SpTblEnd->SetParent(ToolPanel);
  SpTblEnd->SetBounds(576, 6, 60, 21);

  auto* bottom = new TPanel(this);
  bottom->SetName("NavPanel");
  bottom->SetParent(this);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(34);
  bottom->SetCaption("");
  DBNavigator1 = new TDBNavigator(this);
  DBNavigator1->SetName("DBNavigator1");
  DBNavigator1->SetParent(bottom);
  DBNavigator1->SetBounds(4, 4, 300, 25);
  DBNavigator1->SetDataSource(D_M1->Cook_Ds);
  CopyCheckBox = new TCheckBox(this);
  CopyCheckBox->SetName("CopyCheckBox");
  CopyCheckBox->SetParent(bottom);
  CopyCheckBox->SetBounds(316, 8, 130, 17);
  CopyCheckBox->SetCaption("Copy on Append");
  CopyCheckBox->SetChecked(true);
  CopyCheckBox->OnClick = [this](TObject* s) { CopyCheckBoxClick(s); };

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  auto* copyMenu = new TMenuItem(this);
  copyMenu->SetName("N1");
  copyMenu->SetCaption("ﾃﾞﾞ-ﾀｺﾋﾟ-");
  PopupMenu1->Items()->Add(copyMenu);
  const char* const kCopyCaptions[3] = {"現在位置の子として作成", "現在の食品群の最後に追加", "特殊食品の最後に追加"};
  TMenuItem** copyItems[3] = {&SN_0, &SN_1, &SN_2};
  for (Integer k = 0; k < 3; ++k) {
    auto* item = new TMenuItem(this);
    item->SetName(("SN_" + IntToStr(k)).c_str());
    item->SetCaption(kCopyCaptions[k]);
    item->SetTag(k);
    item->OnClick = [this](TObject* s) { SN_Click(s); };
    copyMenu->Add(item);
    *copyItems[k] = item;
  }

  DBGrid1 = new TDBGrid(this);
  DBGrid1->SetName("DBGrid1");
  DBGrid1->SetParent(this);
  DBGrid1->SetAlign(alClient);
  DBGrid1->SetDataSource(D_M1->Cook_Ds);
  DBGrid1->SetPopupMenu(PopupMenu1);
  for (const TGridColumn& c : kGridColumns) {
    TColumn* column = DBGrid1->Columns()->Add();
    column->SetFieldName(c.Field);
    if (c.Title != nullptr) column->Title()->SetCaption(c.Title);
  }

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  WinPlace1->SetKeyName("Software\\DeskApp\\Project1");
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
  OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  OnKeyPress = [this](TObject* s, char& k) { FormKeyPress(s, k); };
  EndLoading();
  FormCreate(this);
}

TRy_RMasF::~TRy_RMasF() {
  FDisplayDone = false;
  DoDestroy();
  if (D_M1 != nullptr) {
    DishTable()->AfterPost = FTableAfterPost;
    DishTable()->AfterDelete = FTableAfterDelete;
  }
}

void TRy_RMasF::FormCreate(TObject* /*Sender*/) {
  WinPlace1->RestorePlacement();
  LoadDBGridColWidths(Name(), DBGrid1);
  // Until the frame's bounds were stored once, it keeps its place below the edits.
  if (IniReadStr(Name(), ZmImgFm->Name(), "").empty()) {
    ZmImgFm->SetVisible(true);
  } else {
    ZmImgFm->ZmIni_Read(Name(), true);
  }
  CookCopySw = CopyCheckBox->Checked();
  // A dish added, copied, changed in its class or deleted here changes what the count says.
  TROVADATable* table = DishTable();
  FTableAfterPost = table->AfterPost;
  FTableAfterDelete = table->AfterDelete;
  table->AfterPost = [this](TDataSet* d) {
    if (FTableAfterPost) FTableAfterPost(d);
    ShowDishCount();
  };
  table->AfterDelete = [this](TDataSet* d) {
    if (FTableAfterDelete) FTableAfterDelete(d);
    ShowDishCount();
  };
  Cook2Edit();
}

void TRy_RMasF::FormActivate(TObject* /*Sender*/) {
  // Coming back from a dialog the pane opened (the class chooser) must not give up the dish being added or
  // edited: filtering cancels it, and the pane would then show, and save into, another dish.
  if (IsEditMode(DishTable()->State())) return;
  Ryou_BunruiDpCall();
}

void TRy_RMasF::FormDestroy(TObject* /*Sender*/) {
  WinPlace1->SavePlacement();
  SaveDBGridColWidths(Name(), DBGrid1);
  ZmImgFm->ZmIni_Write(Name());
  // Copying on append belongs to this window: other screens append dishes of their own making.
  CookCopySw = false;
}

void TRy_RMasF::FormKeyDown(TObject* /*Sender*/, Word& /*Key*/, TShiftState Shift) { FLastShift = Shift; }

void TRy_RMasF::FormKeyPress(TObject* /*Sender*/, char& Key) {
  if (Key != '\r' || ActiveControl() == nullptr) return;
  Key = 0;
  SelectNext(ActiveControl(), (FLastShift & ssShift) == 0, true);
}

void TRy_RMasF::Ryou_BunruiDpCall() {
  // Filtering starts the table over; the dish shown stays current when the filter keeps it.
  TROVADATable* table = DishTable();
  const Integer shown = table->Active() && !table->IsEmpty() ? table->FieldByName("Id")->AsInteger() : 0;
  MaxLb->SetCaption(DishClassFilter(BunruiBox->Text()));
  if (shown > 0) CookLocate("Id", Variant(shown));
}

void TRy_RMasF::ShowDishCount() {
  TROVADATable* table = DishTable();
  if (!table->Active() || table->State() != dsBrowse) return;
  // Counting switches the filter off and on, which starts the table over.
  const Integer shown = table->IsEmpty() ? 0 : table->FieldByName("Id")->AsInteger();
  Integer unfiltered = 0;
  Integer filtered = 0;
  MaxLb->SetCaption(FilterCountText(table, unfiltered, filtered));
  if (shown > 0) CookLocate("Id", Variant(shown));
}

void TRy_RMasF::BunruiBoxSetBtnClick(TObject* /*Sender*/) {
  const AnsiString chosen = LBunrui4_Call("", BunruiBox->Text());
  if (!chosen.empty() && chosen != BunruiBox->Text()) {
    // The chosen text is the box's own now: it does not open the chooser again.
    FSettingClass = true;
    BunruiBox->SetText(chosen);
    FSettingClass = false;
  }
  Ryou_BunruiDpCall();
}

void TRy_RMasF::BunruiBoxClearBtnClick(TObject* /*Sender*/) {
  FSettingClass = true;
  BunruiBox->SetText("");
  FSettingClass = false;
  Ryou_BunruiDpCall();
}

void TRy_RMasF::BunruiBoxChange(TObject* Sender) {
  if (FSettingClass) return;
  BunruiBoxSetBtnClick(Sender);
}

void TRy_RMasF::SearchBtnClick(TObject* /*Sender*/) {
  // A dish name is no class text: as one it would hide every dish. The selection opens on the class and the
  // search of its last opening.
  if (LSelKon_Call("", "", false) != 1) return;
  CookLocate("Id", Variant(ChosenRyouri.Id));
  MoveMouseToControl(DBGrid1, 3, 1);
}

void TRy_RMasF::PrintDishes(bool Detail) {
  TROVADATable* table = DishTable();
  CookPrintListLoad(table);
  if (Detail) {
    CookPrintDetailList(kPrintTitle, BunruiBox->Text(), table);
  } else {
    CookPrintPhotoList(kPrintTitle, BunruiBox->Text(), table);
  }
}

void TRy_RMasF::PrintBtn1Click(TObject* /*Sender*/) { PrintDishes(false); }

void TRy_RMasF::PrintBtn2Click(TObject* /*Sender*/) { PrintDishes(true); }

void TRy_RMasF::CopyDish(Integer Kind) {
  TROVADATable* table = DishTable();
  if (!table->Active() || table->IsEmpty()) return;
  // The copy is of the dish as stored; an unsaved edit of the pane is given up with it.
  if (IsEditMode(table->State())) table->Cancel();
  CookDuplicateWithNewCode(Kind);
  // Finding the next free code filters the table by the code and clears that filter: the class box's
  // filter comes back, the copy (of the class) still the dish shown.
  Ryou_BunruiDpCall();
}

void TRy_RMasF::SN_Click(TObject* Sender) {
  if (const auto* item = dynamic_cast<const TComponent*>(Sender)) CopyDish(item->Tag());
}

void TRy_RMasF::ShineSpeedButton1Click(TObject* /*Sender*/) { CopyDish(1); }

void TRy_RMasF::CopyCheckBoxClick(TObject* /*Sender*/) { CookCopySw = CopyCheckBox->Checked(); }

void TRy_RMasF::DBE_IdChange(TObject* /*Sender*/) { Cook2Edit(); }

void TRy_RMasF::Cook2Edit() {
  FDisplayDone = false;
  TROVADATable* table = DishTable();
  if (table->Active()) CookRecordToArray();
  for (Integer n = 1; n <= kClassEdit; ++n) Edits[n]->SetText(CookFields[n]);
  FDisplayDone = true;
}

bool TRy_RMasF::Edit2Cook() {
  TROVADATable* table = DishTable();
  for (Integer n = 1; n <= kClassEdit; ++n) CookFields[n] = Edits[n]->Text();
  // An edit begun by typing holds no values of the pane yet: the record is written from the array alone.
  if (table->State() == dsEdit) table->Cancel();
  FDisplayDone = false;
  const bool written = CookArrayToRecord();
  FDisplayDone = true;
  if (!written) {
    MessageDlg(kDishGone, mtError, mbOK, 0);
    return false;
  }
  Cook2Edit();
  return true;
}

void TRy_RMasF::SaveBtnClick(TObject* /*Sender*/) { Edit2Cook(); }

void TRy_RMasF::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  // A dish left editing would be posted as it stands by the next screen that moves the dish table, and the
  // pane's change would be lost: it is stored when the user says so (a save refused keeps the window
  // open), else dropped.
  TROVADATable* table = DishTable();
  if (!table->Active() || !IsEditMode(table->State())) return;
  if (!AskSaveSettings("登録チェック")) {
    table->Cancel();
    return;
  }
  if (!Edit2Cook() || IsEditMode(table->State())) CanClose = false;
}

void TRy_RMasF::EditChange(TObject* /*Sender*/) {
  if (!FDisplayDone) return;
  TROVADATable* table = DishTable();
  if (!table->Active() || IsEditMode(table->State()) || table->IsEmpty()) return;
  table->Edit();
}

void TRy_RMasF::EditEnter(TObject* Sender) {
  if (auto* control = dynamic_cast<TControl*>(Sender)) control->SetColor(kEnteredColor);
}

void TRy_RMasF::EditExit(TObject* Sender) {
  if (auto* control = dynamic_cast<TControl*>(Sender)) control->SetColor(clWindow);
}

void TRy_RMasF::ShowPicture(const AnsiString& Name) {
  // The frame in its view-or-choose mode, so that a picture chosen through it is reported; the name is read
  // only inside the picture folder.
  ZmImgFm->ZmImg_Call(kZmViewOrChoose, "");
  ZmImgFm->ZmImg_Chenge(DishPicturePath(Name));
}

void TRy_RMasF::Edit21Change(TObject* Sender) {
  ShowPicture(Edits[kPictureEdit]->Text());
  EditChange(Sender);
}

void TRy_RMasF::Edit22Click(TObject* /*Sender*/) {
  Edits[kClassEdit]->SetText(LBunrui4_Call("", Edits[kClassEdit]->Text()));
}

void TRy_RMasF::CompoString1CompositionStr(TObject* /*Sender*/, const AnsiString& Value) {
  Edits[kReadingEdit]->SetText(Edits[kReadingEdit]->Text() + Value);
}

void TRy_RMasF::ZmChangeBtnClick(TObject* Sender) {
  if (ZmPicturePath.empty()) {
    const AnsiString path = NewDishPicturePath(Edits[kReadingEdit]->Text(), Edits[kNameEdit]->Text());
    if (path.empty()) {
      MessageDlg(kNoPictureName, mtError, mbOK, 0);
      return;
    }
    ZmPicturePath = path;
  }
  ZmImgFm->Zm_BtnClick(Sender);
}

void TRy_RMasF::StorePictureName(const AnsiString& Name) {
  TROVADATable* table = DishTable();
  if (!table->Active() || table->IsEmpty()) return;
  if (!IsEditMode(table->State())) table->Edit();
  TField* field = table->FieldByName("Gazou");
  if (Name.empty()) {
    field->Clear();
  } else {
    field->SetAsString(Name);
  }
  table->Post();
  CookFields[kPictureEdit] = Name;
  FDisplayDone = false;
  Edits[kPictureEdit]->SetText(Name);
  FDisplayDone = true;
}

void TRy_RMasF::ZmFgEdChange(TObject* /*Sender*/) {
  const AnsiString report = ZmImgFm->ZmFgEd->Text();
  if (report == "@") {
    StorePictureName(ExtractFileName(ZmPicturePath));
  } else if (report == "*") {
    StorePictureName("");
  }
}

void RMas_Call() {
  std::unique_ptr<TRy_RMasF> form(new TRy_RMasF(Application));
  form->ShowModal();
}
