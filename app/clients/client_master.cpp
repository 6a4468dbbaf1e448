#include "app/clients/client_master.h"

#include <memory>

#include "app/clients/client_select.h"
#include "app/clients/navigated_grid.h"
#include "app/data_module.h"
#include "base/ages.h"
#include "base/check_lists.h"
#include "base/date_texts.h"
#include "services/form_print.h"
#include "services/table_helpers.h"
#include "services/yes_or_no3.h"
#include "base/ini_controls.h"
#include "controls/compo_string.h"
#include "controls/pl_date_edit.h"
#include "controls/win_place.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/check_lst.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"

namespace {

const char* const kSexItems[] = {"", "男", "女", "妊娠初期", "妊娠中期", "妊娠後期", "授乳期"};
constexpr Integer kSexItemCount = 7;
const char* const kDistrictItems[] = {"", "南区", "東区", "西区", "博多区", "中央区", "城南区", "早良区"};
const char* const kColumnWidthsSection = "Ry_MasKnjF";
const char* const kActivityLevels[] = {"", "Ⅰ", "Ⅱ", "Ⅲ", "Ⅳ"};
const char* const kHistoryItems[] = {"高血圧", "糖尿病", "動脈硬化", "腎不全", "血栓",
                                     "心不全", "心筋梗塞", "痛風", "悪性腫瘍", "その他"};
const char* const kHabitItems1[] = {"運動不足", "タバコ", "肥満", "欠食", "飲酒（過度）",
                                    "高血糖", "高コレステロ－ル", "ｍ1", "ｍ2", "ｍ3"};
const char* const kHabitItems2[] = {"ｄ1", "ｄ2", "ｄ3", "ｄ4", "ｄ5", "e1", "e2", "e3", "e4", "e5"};
const char* const kCheckListCaptions[4] = {"本人病歴", "家族病歴", "生活習慣Ⅰ", "生活習慣Ⅱ"};

constexpr TColor kEnteredColor = static_cast<TColor>(0xF8E8FF);
// A client without a name can be neither chosen nor opened.
const char* const kNoNameMessage = "氏名を入力して下さい。";

// The Kdata fields that hold dates; they are read and written as dates, never as short date texts.
constexpr Integer kBdayField = 5;
constexpr Integer kTdayField = 7;

TField* KnjField(Integer Index) { return D_M1->Knj_Tb->Fields()->Fields(Index); }

TDateTime FieldDate(Integer Index) {
  TField* field = KnjField(Index);
  return field->IsNull() ? 0 : field->AsDateTime();
}

}  // namespace

Integer SexStateOfListIndex(Integer Index) {
  return Index >= 1 && Index < kSexItemCount ? Index - 1 : -1;
}

Integer SexListIndexOfState(Integer State) {
  return State >= 0 && State < kSexItemCount - 1 ? State + 1 : 0;
}

TEdit* TRy_MasKnjF::NewEdit(TWinControl* Parent, const char* Name, Integer Left, Integer Top, Integer Width) {
  auto* edit = NewControl<TEdit>(this, Parent, Name, "", Bounds(Left, Top, Width, 21));
  edit->OnEnter = [this](TObject* s) { E_Enter(s); };
  edit->OnExit = [this](TObject* s) { E_Exit(s); };
  edit->OnChange = [this](TObject* s) { E_Change(s); };
  return edit;
}

template <size_t N>
TComboBox* TRy_MasKnjF::NewList(TWinControl* Parent, const char* Name, Integer Left, Integer Top, Integer Width,
                                TComboBoxStyle Style, const char* const (&Items)[N]) {
  auto* list = new TComboBox(this);
  list->SetName(Name);
  list->SetParent(Parent);
  list->SetBounds(Left, Top, Width, 21);
  list->SetStyle(Style);
  for (const char* item : Items) list->Items()->Add(item);
  list->OnEnter = [this](TObject* s) { E_Enter(s); };
  list->OnExit = [this](TObject* s) { E_Exit(s); };
  list->OnChange = [this](TObject* s) { E_Change(s); };
  return list;
}

TRy_MasKnjF::TRy_MasKnjF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("Ry_MasKnjF");
  SetCaption("利用者マスタ－");
  SetClientWidth(1040);
  // Room for the page control and the navigator below the record's fields.
  SetClientHeight(660);
  SetKeyPreview(true);

  TopPanel = new TPanel(this);
  TopPanel->SetName("TopPanel");
  TopPanel->SetParent(this);
  TopPanel->SetAlign(alTop);
  TopPanel->SetHeight(36);
  TopPanel->SetCaption("");
  auto* idLabel = new TLabel(this);
  idLabel->SetName("IdLabel");
  idLabel->SetParent(TopPanel);
  idLabel->SetBounds(8, 10, 60, 16);
  idLabel->SetCaption("登録ID");
  DBE_Id = new TDBEdit(this);
  DBE_Id->SetName("DBE_Id");
  DBE_Id->SetParent(TopPanel);
  DBE_Id->SetBounds(70, 7, 60, 21);
  DBE_Id->SetDataSource(D_M1->Knj_Ds);
  DBE_Id->SetDataField("Id");
  DBE_Id->SetEnabled(false);
  DBE_Id->OnChange = [this](TObject* s) { DBE_IdChange(s); };
  DBE_Kcode = new TDBEdit(this);
  DBE_Kcode->SetName("DBE_Kcode");
  DBE_Kcode->SetParent(TopPanel);
  DBE_Kcode->SetBounds(136, 7, 100, 21);
  DBE_Kcode->SetDataSource(D_M1->Knj_Ds);
  DBE_Kcode->SetDataField("Kcode");
  DBE_Kcode->SetEnabled(false);
  DBNavigator3 = new TDBNavigator(this);
  DBNavigator3->SetName("DBNavigator3");
  DBNavigator3->SetParent(TopPanel);
  DBNavigator3->SetBounds(246, 5, 240, 25);
  DBNavigator3->SetVisibleButtons(NavBtn(nbInsert) | NavBtn(nbDelete) | NavBtn(nbEdit) | NavBtn(nbPost) |
                                  NavBtn(nbCancel) | NavBtn(nbRefresh));
  SaveBtn = new TSpeedButton(this);
  SaveBtn->SetName("SaveBtn");
  SaveBtn->SetParent(TopPanel);
  SaveBtn->SetBounds(496, 5, 70, 25);
  SaveBtn->SetCaption("登録");
  SaveBtn->SetEnabled(false);

  LeftPanel = new TPanel(this);
  LeftPanel->SetName("LeftPanel");
  LeftPanel->SetParent(this);
  LeftPanel->SetAlign(alLeft);
  LeftPanel->SetWidth(330);
  LeftPanel->SetCaption("");
  BunruiBoxSetBtn = new TSpeedButton(this);
  BunruiBoxSetBtn->SetName("BunruiBoxSetBtn");
  BunruiBoxSetBtn->SetParent(LeftPanel);
  BunruiBoxSetBtn->SetBounds(4, 4, 80, 25);
  BunruiBoxSetBtn->SetCaption("表示種別");
  BunruiBoxSetBtn->OnClick = [this](TObject* s) { BunruiBoxSetBtnClick(s); };
  MaxLb = new TLabel(this);
  MaxLb->SetName("MaxLb");
  MaxLb->SetParent(LeftPanel);
  MaxLb->SetBounds(88, 8, 90, 16);
  MaxLb->SetCaption(" 0000/0000");
  SearchBtn = new TSpeedButton(this);
  SearchBtn->SetName("SearchBtn");
  SearchBtn->SetParent(LeftPanel);
  SearchBtn->SetBounds(184, 4, 58, 25);
  SearchBtn->SetCaption("検索");
  PrintBtn = new TSpeedButton(this);
  PrintBtn->SetName("PrintBtn");
  PrintBtn->SetParent(LeftPanel);
  PrintBtn->SetBounds(246, 4, 50, 25);
  PrintBtn->SetCaption("印刷");
  ScCopyBtn = new TSpeedButton(this);
  ScCopyBtn->SetName("ScCopyBtn");
  ScCopyBtn->SetParent(LeftPanel);
  ScCopyBtn->SetBounds(300, 4, 26, 25);
  ScCopyBtn->SetCaption("印");
  ScCopyBtn->SetHint("画面のイメ-ジを印刷します。");
  ScCopyBtn->OnClick = [this](TObject* s) { ScCopyBtnClick(s); };
  SearchBtn->OnClick = [this](TObject* s) { SearchBtnClick(s); };
  DBGrid1 = new TDBGrid(this);
  DBGrid1->SetName("DBGrid1");
  DBGrid1->SetParent(LeftPanel);
  DBGrid1->SetBounds(4, 34, 320, 540);
  DBGrid1->SetDataSource(D_M1->Knj_Ds);
  DBNavigator1 = new TDBNavigator(this);
  DBNavigator1->SetName("DBNavigator1");
  DBNavigator1->SetParent(LeftPanel);
  DBNavigator1->SetBounds(4, 580, 240, 25);
  for (TDBNavigator* nav : {DBNavigator1, DBNavigator3}) {
    nav->SetDataSource(D_M1->Knj_Ds);
    // The navigator's own deletion would leave the client's records in the other tables behind.
    nav->SetConfirmDelete(false);
    nav->BeforeAction = [this](TObject* s, TNavigateBtn b) { DBNavigatorBeforeAction(s, b); };
    nav->OnClick = [this](TObject* s, TNavigateBtn b) { DBNavigator1Click(s, b); };
  }

  auto* main = new TPanel(this);
  main->SetName("MainPanel");
  main->SetParent(this);
  main->SetAlign(alClient);
  main->SetCaption("");
  auto label = [this](TWinControl* parent, const char* caption, Integer left, Integer top) {
    auto* l = new TLabel(this);
    l->SetParent(parent);
    l->SetBounds(left, top + 3, 70, 16);
    l->SetCaption(caption);
  };
  label(main, "氏名", 8, 8);
  E_Name = NewEdit(main, "E_Name", 80, 8, 200);
  E_Name->SetMaxLength(30);
  label(main, "ﾖﾐ", 300, 8);
  E_Yomi = NewEdit(main, "E_Yomi", 340, 8, 160);
  E_Yomi->SetMaxLength(14);
  CompoString1 = new TCompoString(this);
  CompoString1->SetName("CompoString1");
  CompoString1->SetControl(E_Name);
  CompoString1->OnCompositionStr = [this](TObject* s, const AnsiString& v) { CompoString1CompositionStr(s, v); };
  label(main, "性別", 8, 36);
  E_Sex = NewList(main, "E_Sex", 80, 36, 100, csDropDownList, kSexItems);
  label(main, "生年月日", 190, 36);
  // A date edit takes the size its parts give it; only its place is set.
  E_Seinen = new TplDateEdit(this);
  E_Seinen->SetName("E_Seinen");
  E_Seinen->SetParent(main);
  E_Seinen->SetBounds(260, 36, E_Seinen->Width(), E_Seinen->Height());
  E_Seinen->SetGengo(true);
  E_Seinen->SetYeardigit(yddigit4);
  E_Seinen->SetCanEmpty(true);
  E_Seinen->OnChange = [this](TObject* s) { E_Change(s); };
  // Enter belongs to the date edit while it has the focus; leaving it gives the age of the birthday.
  E_Seinen->OnEnter = [this](TObject* s) {
    SetKeyPreview(false);
    E_Enter(s);
  };
  E_Seinen->OnExit = [this](TObject* s) {
    SetKeyPreview(true);
    E_Exit(s);
    BdaySet();
  };
  label(main, "才", 478, 36);
  E_Tosi = NewEdit(main, "E_Tosi", 500, 36, 40);
  E_Tosi->SetMaxLength(3);
  label(main, "登録日", 8, 64);
  E_Tday = new TplDateEdit(this);
  E_Tday->SetName("E_Tday");
  E_Tday->SetParent(main);
  E_Tday->SetBounds(80, 64, E_Tday->Width(), E_Tday->Height());
  E_Tday->SetYeardigit(yddigit4);
  E_Tday->SetCanEmpty(true);
  E_Tday->OnChange = [this](TObject* s) { E_Change(s); };
  label(main, "TEL", 8, 92);
  E_Tel1 = NewEdit(main, "E_Tel1", 80, 92, 120);
  E_Tel2 = NewEdit(main, "E_Tel2", 210, 92, 120);
  label(main, "FAX", 340, 92);
  E_Fax = NewEdit(main, "E_Fax", 380, 92, 120);
  label(main, "ﾒ-ﾙ", 8, 120);
  E_Madd = NewEdit(main, "E_Madd", 80, 120, 250);
  label(main, "〒", 340, 120);
  E_Yubin = NewEdit(main, "E_Yubin", 380, 120, 120);
  label(main, "地区", 8, 148);
  E_Chikucood = NewList(main, "E_Chikucood", 80, 148, 120, csDropDown, kDistrictItems);
  label(main, "住所", 8, 176);
  E_Jyusho1 = NewEdit(main, "E_Jyusho1", 80, 176, 420);
  E_Jyusho2 = NewEdit(main, "E_Jyusho2", 80, 204, 420);
  for (Integer i = 0; i < 4; ++i) {
    label(main, kCheckListCaptions[i], 8, 232 + 28 * i);
    E_Br[i] = NewEdit(main, ("E_Br" + IntToStr(i)).c_str(), 80, 232 + 28 * i, 420);
  }

  auto* body = new TPanel(this);
  body->SetName("KaradaPnL");
  body->SetParent(main);
  body->SetBounds(550, 8, 150, 200);
  body->SetCaption("");
  label(body, "活動強度", 4, 4);
  E_Kyoud = NewList(body, "E_Kyoud", 74, 4, 70, csDropDownList, kActivityLevels);
  const char* const kBodyCaptions[5] = {"身長", "体重", "腹囲", "BMI", "目標体重"};
  const char* const kBodyNames[5] = {"E_Sinchou", "E_Taijyu", "E_Fukui", "E_BMI", "E_MTaijyu"};
  TEdit** bodyEdits[5] = {&E_Sinchou, &E_Taijyu, &E_Fukui, &E_BMI, &E_MTaijyu};
  for (Integer i = 0; i < 5; ++i) {
    label(body, kBodyCaptions[i], 4, 32 + 28 * i);
    *bodyEdits[i] = NewEdit(body, kBodyNames[i], 74, 32 + 28 * i, 70);
  }

  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(main);
  PageControl1->SetBounds(8, 350, 640, 270);
  const char* const pages[] = {"病歴・習慣", "こま用所要量", "栄養所要量", "体重", "検査", "薬・他", "Memo"};
  TTabSheet* sheets[7] = {};
  for (Integer p = 0; p < 7; ++p) {
    sheets[p] = new TTabSheet(this);
    sheets[p]->SetName(("TabSheet" + IntToStr(p + 1)).c_str());
    sheets[p]->SetPageControl(PageControl1);
    sheets[p]->SetCaption(pages[p]);
  }
  const char* const* items[4] = {kHistoryItems, kHistoryItems, kHabitItems1, kHabitItems2};
  for (Integer i = 0; i < 4; ++i) {
    auto* caption = new TLabel(this);
    caption->SetParent(sheets[0]);
    caption->SetBounds(8 + 156 * i, 4, 150, 16);
    caption->SetCaption(kCheckListCaptions[i]);
    BRCkGp[i] = new TCheckListBox(this);
    BRCkGp[i]->SetName(("BRCkGp" + IntToStr(i)).c_str());
    BRCkGp[i]->SetParent(sheets[0]);
    BRCkGp[i]->SetTag(i);
    BRCkGp[i]->SetBounds(8 + 156 * i, 22, 150, 180);
    for (Integer k = 0; k < 10; ++k) BRCkGp[i]->Items()->Add(items[i][k]);
    BRCkGp[i]->OnClickCheck = [this](TObject* s) { BRCkGp_ClickCheck(s); };
    CkGpClr[i] = new TSpeedButton(this);
    CkGpClr[i]->SetName(("CkGpClr" + IntToStr(i)).c_str());
    CkGpClr[i]->SetParent(sheets[0]);
    CkGpClr[i]->SetTag(i);
    CkGpClr[i]->SetBounds(8 + 156 * i, 206, 60, 22);
    CkGpClr[i]->SetCaption("クリア");
    CkGpClr[i]->OnClick = [this](TObject* s) { CkGpClrClick(s); };
  }
  // The client's saved targets on "こま用所要量", the body records and the weight diary on "体重"; the grids
  // follow the client record through the data module's master links.
  auto detail = [this](TWinControl* parent, const char* grid, const char* navigator, TDataSource* source,
                       TAlign align, TDBNavigator*& nav) {
    return NewNavigatedGrid(this, parent, grid, navigator, source, align, 310, nav);
  };
  DBGrid2 = detail(sheets[1], "DBGrid2", "DBNavigator2", D_M1->K_MsavDs, alClient, DBNavigator2);
  DBGrid3 = detail(sheets[3], "DBGrid3", "DBNavigator4", D_M1->K_karadaDs, alLeft, DBNavigator4);
  DBGrid4 = detail(sheets[3], "DBGrid4", "DBNavigator5", D_M1->K_Taijyuu_Ds, alClient, DBNavigator5);
  E_Mem0 = new TMemo(this);
  E_Mem0->SetName("E_Mem0");
  E_Mem0->SetParent(sheets[6]);
  E_Mem0->SetAlign(alClient);
  E_Mem0->OnChange = [this](TObject* s) { E_Change(s); };
  PageControl1->SetActivePageIndex(0);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  WinPlace1->SetKeyName("Software\\DeskApp\\Project1");
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnKeyPress = [this](TObject* s, char& k) { FormKeyPress(s, k); };
  OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  EndLoading();
  FormCreate(this);
}

TRy_MasKnjF::~TRy_MasKnjF() {
  FTracking = false;
  DoDestroy();
}

void TRy_MasKnjF::FormActivate(TObject* /*Sender*/) {
  // The window comes back to the front after the client selection: only the first activation restores.
  if (!FPlaced) {
    FPlaced = true;
    WinPlace1->RestorePlacement();
    LoadDBGridColWidths(kColumnWidthsSection, DBGrid1);
    LoadDBGridColWidths(kColumnWidthsSection, DBGrid2);
  }
  FocusName();
}

void TRy_MasKnjF::FormDestroy(TObject* /*Sender*/) {
  WinPlace1->SavePlacement();
  SaveDBGridColWidths(kColumnWidthsSection, DBGrid1);
  SaveDBGridColWidths(kColumnWidthsSection, DBGrid2);
}

void TRy_MasKnjF::FormKeyDown(TObject* /*Sender*/, Word& /*Key*/, TShiftState Shift) { FLastShift = Shift; }

void TRy_MasKnjF::FormKeyPress(TObject* /*Sender*/, char& Key) {
  if (Key != '\r') return;
  // The memo takes its own line breaks.
  if (ActiveControl() == nullptr || ActiveControl() == E_Mem0) return;
  Key = 0;
  SelectNext(ActiveControl(), (FLastShift & ssShift) == 0, true);
}

void TRy_MasKnjF::SearchBtnClick(TObject* /*Sender*/) {
  // The selection moves the client table while the user browses; a cancelled one goes back to the client
  // shown before.
  const AnsiString shown = D_M1->Knj_Tb->FieldByName("Kcode")->AsString();
  AnsiString code;
  SeleKokyaku_Call(code);
  if (code.empty()) code = shown;
  if (code.empty()) return;
  // Locating moves the client table, and the window follows it to the chosen client.
  KnjLocate("Kcode", Variant(code));
  Knj_DspChange();
}

void TRy_MasKnjF::ScCopyBtnClick(TObject* /*Sender*/) { PrintFormImage(this, poLandscape); }

void TRy_MasKnjF::CompoString1CompositionStr(TObject* /*Sender*/, const AnsiString& Value) {
  E_Yomi->SetText(E_Yomi->Text() + Value);
}

void TRy_MasKnjF::FormCreate(TObject* /*Sender*/) { Knj_DspChange(); }

void TRy_MasKnjF::E_Enter(TObject* Sender) {
  if (auto* control = dynamic_cast<TControl*>(Sender)) control->SetColor(kEnteredColor);
}

void TRy_MasKnjF::E_Exit(TObject* Sender) {
  if (auto* control = dynamic_cast<TControl*>(Sender)) control->SetColor(clWindow);
}

void TRy_MasKnjF::E_Change(TObject* Sender) {
  if (Sender == E_Seinen && FTracking) BdaySet();
  KnjEditModON();
}

void TRy_MasKnjF::KnjEditModON() {
  if (!FTracking) return;
  TROVADATable* table = D_M1->Knj_Tb;
  if (!table->Active() || IsEditMode(table->State())) return;
  if (table->FieldByName("Id")->IsNull()) return;
  table->Edit();
}

void TRy_MasKnjF::FocusName() {
  if (E_Name->CanFocus()) E_Name->SetFocus();
}

void TRy_MasKnjF::DBE_IdChange(TObject* /*Sender*/) { Knj_DspChange(); }

void TRy_MasKnjF::Knj_DspChange() {
  TROVADATable* table = D_M1->Knj_Tb;
  if (!table->Active() || table->FieldByName("Id")->AsInteger() == 0) return;
  FTracking = false;
  KnjTbl2Inp();
  FTracking = true;
}

void TRy_MasKnjF::KnjTbl2Inp() {
  const bool tracking = FTracking;
  FTracking = false;
  KnjRecordToArray();
  E_Name->SetText(KnjFields[2]);
  E_Yomi->SetText(KnjFields[3]);
  Integer state = -1;
  if (!TryStrToInt(KnjFields[4], state)) state = -1;
  E_Sex->SetItemIndex(SexListIndexOfState(state));
  const TDateTime birth = FieldDate(kBdayField);
  const TDateTime registered = FieldDate(kTdayField);
  // The date edits keep what was typed into them while their value stays the same: emptied first, they
  // show the stored dates again (a cancelled edit leaves no impossible date behind).
  E_Seinen->SetDateTime(0);
  E_Tday->SetDateTime(0);
  E_Seinen->SetDateTime(birth > 0 ? birth : TodayDate());
  E_Tday->SetDateTime(registered > 0 ? registered : TodayDate());
  E_Tosi->SetText(KnjFields[6]);
  E_Tel1->SetText(KnjFields[8]);
  E_Tel2->SetText(KnjFields[9]);
  E_Fax->SetText(KnjFields[10]);
  E_Madd->SetText(KnjFields[11]);
  E_Yubin->SetText(KnjFields[12]);
  E_Jyusho1->SetText(KnjFields[13]);
  E_Jyusho2->SetText(KnjFields[14]);
  E_Chikucood->SetText(KnjFields[15]);
  for (Integer i = 0; i < 4; ++i) {
    E_Br[i]->SetText(KnjFields[16 + i]);
    CheckItemsFromText(BRCkGp[i], KnjFields[16 + i]);
  }
  BdaySet();
  // The body section and the memo are not stored with a client: a client shown, a new one too, starts them
  // empty rather than with what was typed for the one before.
  E_Kyoud->SetItemIndex(0);
  for (TEdit* edit : {E_Sinchou, E_Taijyu, E_Fukui, E_BMI, E_MTaijyu}) edit->SetText("");
  E_Mem0->Clear();
  FTracking = tracking;
}

void TRy_MasKnjF::BdaySet() {
  const TDateTime birth = E_Seinen->IsEmpty() ? 0 : E_Seinen->GetDateTime();
  if (birth > 0) E_Tosi->SetText(IntToStr(AgeToday(false, birth)));
}

void TRy_MasKnjF::Inp2KnjTbl() {
  TROVADATable* table = D_M1->Knj_Tb;
  // A new client has no Id until it is posted.
  if (table->FieldByName("Id")->IsNull() && table->State() != dsInsert) return;
  KnjFields[0] = table->FieldByName("Id")->AsString();
  KnjFields[1] = table->FieldByName("Kcode")->AsString();
  KnjFields[2] = E_Name->Text();
  KnjFields[3] = E_Yomi->Text();
  const Integer state = SexStateOfListIndex(E_Sex->ItemIndex());
  KnjFields[4] = state < 0 ? AnsiString() : IntToStr(state);
  KnjFields[6] = Trim(E_Tosi->Text());
  KnjFields[8] = E_Tel1->Text();
  KnjFields[9] = E_Tel2->Text();
  KnjFields[10] = E_Fax->Text();
  KnjFields[11] = E_Madd->Text();
  KnjFields[12] = E_Yubin->Text();
  KnjFields[13] = E_Jyusho1->Text();
  KnjFields[14] = E_Jyusho2->Text();
  KnjFields[15] = E_Chikucood->Text();
  for (Integer i = 0; i < 4; ++i) KnjFields[16 + i] = E_Br[i]->Text();
  const TDateTime birth = E_Seinen->IsEmpty() ? 0 : E_Seinen->GetDateTime();
  const TDateTime registered = E_Tday->IsEmpty() ? 0 : E_Tday->GetDateTime();
  // The dates go into their fields as dates; the texts of the array stay out of them.
  const bool tracking = FTracking;
  FTracking = false;
  KnjArrayToRecordDated(birth, registered);
  KnjRecordToArray();
  FTracking = tracking;
}

void TRy_MasKnjF::DBNavigatorBeforeAction(TObject* /*Sender*/, TNavigateBtn Button) {
  if (Button == nbPost) {
    // The edits are stored and posted in one step: a post of the bare record first would give a new
    // client its Id, and the window, following the record, would reload the edits before they were kept.
    if (IsEditMode(D_M1->Knj_Tb->State()) && !KnjInpRefused()) Inp2KnjTbl();
    throw EAbort("");
  }
  if (Button != nbDelete) return;
  TROVADATable* table = D_M1->Knj_Tb;
  const AnsiString code = table->FieldByName("Kcode")->AsString();
  if (!code.empty() &&
      MessageDlg(vcl_msg::SDeleteRecordQuestion, mtConfirmation, mbOKCancel, 0) != mrCancel) {
    table->Cancel();
    DeleteKnjAll("Kcode", code);
    Knj_DspChange();
  }
  // The deletion is done here, with all the client's records; the navigator must not delete another.
  throw EAbort("");
}

bool TRy_MasKnjF::KnjInpRefused() {
  if (Trim(E_Name->Text()).empty()) {
    MessageDlg(kNoNameMessage, mtError, mbOK, 0);
    FocusName();
    return true;
  }
  // The date edit says itself what it refuses, and focuses the part.
  try {
    E_Seinen->GetDateTime();
  } catch (const EAbort&) {
    return true;
  }
  return false;
}

void TRy_MasKnjF::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  // A record left editing would be posted as it stands by the next screen that moves the client table: a
  // change is stored when the user says so (what cannot be stored keeps the window open), else dropped.
  TROVADATable* table = D_M1->Knj_Tb;
  if (!IsEditMode(table->State())) return;
  if (!AskSaveSettings("登録チェック")) {
    table->Cancel();
    return;
  }
  if (KnjInpRefused()) {
    CanClose = false;
    return;
  }
  Inp2KnjTbl();
  if (IsEditMode(table->State())) CanClose = false;
}

void TRy_MasKnjF::DBNavigator1Click(TObject* /*Sender*/, TNavigateBtn Button) {
  switch (Button) {
    case nbInsert: {
      FTracking = false;
      const AnsiString code = KnjAppendNew(1);
      TField* kcode = D_M1->Knj_Tb->FieldByName("Kcode");
      if (kcode->AsString().empty()) kcode->SetAsString(code);
      // The new record has no Id yet, so the window does not follow it by itself: without this the edits
      // would keep the client shown before, and its post would store that client's texts again.
      KnjTbl2Inp();
      FTracking = true;
      FocusName();
      break;
    }
    case nbCancel:
      KnjTbl2Inp();
      FocusName();
      break;
    default: break;
  }
}

void TRy_MasKnjF::BunruiBoxSetBtnClick(TObject* /*Sender*/) {
  Integer unfiltered = 0;
  Integer filtered = 0;
  MaxLb->SetCaption(FilterCountText(D_M1->Knj_Tb, unfiltered, filtered));
}

void TRy_MasKnjF::BRCkGpChange(Integer Index) { E_Br[Index]->SetText(CheckedItemsText(BRCkGp[Index])); }

void TRy_MasKnjF::BRCkGp_ClickCheck(TObject* Sender) {
  auto* list = dynamic_cast<TCheckListBox*>(Sender);
  if (list == nullptr || list->Tag() < 0 || list->Tag() > 3) return;
  BRCkGpChange(list->Tag());
}

void TRy_MasKnjF::CkGpClrClick(TObject* Sender) {
  auto* button = dynamic_cast<TControl*>(Sender);
  if (button == nullptr || button->Tag() < 0 || button->Tag() > 3) return;
  UncheckAll(BRCkGp[button->Tag()]);
  BRCkGpChange(button->Tag());
}

void MasKnj_Call() {
  std::unique_ptr<TRy_MasKnjF> form(new TRy_MasKnjF(Application));
  form->ShowModal();
}
