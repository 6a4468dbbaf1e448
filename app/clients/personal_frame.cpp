#include "app/clients/personal_frame.h"

#include "app/body_metrics.h"
#include "base/ages.h"
#include "base/date_texts.h"
#include "base/text_utils.h"
#include "controls/pl_date_edit.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/strings.h"

namespace {

bool InRange(double Value, double Low, double High) { return Value >= Low && Value <= High; }

// The number of Text, or -1 (out of every range) when it cannot be read.
double NumberOf(const AnsiString& Text) {
  double value = 0;
  if (!TryStrToFloat(Trim(Text), value)) return -1;
  return value;
}

}  // namespace

Integer KjInpValCheck(const TKojinKoz& K) {
  if (!InRange(K.Age, 1, 120)) return keAge;
  if (!InRange(K.SexState, 0, 5)) return keSex;
  if (!InRange(K.Activity, 0, 2)) return keActivity;
  if (!InRange(K.Height, 1, 220)) return keHeight;
  if (!InRange(K.Weight, 1, 250)) return keWeight;
  if (!InRange(K.Waist, 10, 200)) return keWaist;
  return keOk;
}

Integer KjInpEntryCheck(const TKnjEntries& E, TKojinKoz& K) {
  if (Trim(E.Name).empty()) return keName;
  if (Trim(E.Age).empty()) return keAge;
  if (E.SexIndex < 0) return keSex;
  if (E.ActivityIndex < 0) return keActivity;
  if (Trim(E.Height).empty()) return keHeight;
  if (Trim(E.Weight).empty()) return keWeight;
  if (Trim(E.Waist).empty()) return keWaist;
  const double age = NumberOf(E.Age);
  // An age beyond a short integer must not wrap into the valid range.
  if (!InRange(age, 1, 120) || age != static_cast<Integer>(age)) return keAge;
  K.Name = Trim(E.Name);
  K.Age = static_cast<ShortInt>(age);
  K.SexState = static_cast<ShortInt>(E.SexIndex);
  K.Activity = static_cast<ShortInt>(E.ActivityIndex);
  K.Height = static_cast<Single>(NumberOf(E.Height));
  K.Weight = static_cast<Single>(NumberOf(E.Weight));
  K.Waist = static_cast<Single>(NumberOf(E.Waist));
  return KjInpValCheck(K);
}

Integer BirthDayForTypedAge(Integer Age, Integer BirthDay) {
  if (BirthDay > 0 && AgeToday(false, BirthDay) == Age) return BirthDay;
  return static_cast<Integer>(YearEndYearsAgo(Age));
}

// ---- The frame ----

namespace {

const char* const kFrameSexItems[] = {"男", "女", "妊娠初期", "妊娠中期", "妊娠後期", "授乳期"};
const char* const kActivityItems[] = {"低い", "普通", "高い"};

double EditNumber(const TEdit* Edit) {
  double value = 0;
  return TryStrToFloat(Trim(Edit->Text()), value) ? value : 0;
}

AnsiString Fixed(Single Value) { return FloatToFixedText(5, 1, Value); }

}  // namespace

TEdit* TKnjFM::NewEdit(const char* Name, Integer Tag, Integer Left, Integer Top, Integer Width) {
  auto* edit = new TEdit(this);
  edit->SetName(Name);
  edit->SetParent(this);
  edit->SetTag(Tag);
  edit->SetBounds(Left, Top, Width, 21);
  edit->SetText("");
  edit->OnEnter = [this](TObject* s) { E_Enter(s); };
  edit->OnExit = [this](TObject* s) { E_Exit(s); };
  return edit;
}

TComboBox* TKnjFM::NewList(const char* Name, Integer Tag, Integer Left, Integer Top, const char* const* Items,
                           Integer Count) {
  auto* list = new TComboBox(this);
  list->SetName(Name);
  list->SetParent(this);
  list->SetTag(Tag);
  list->SetBounds(Left, Top, 100, 21);
  list->SetStyle(csDropDownList);
  for (Integer i = 0; i < Count; ++i) list->Items()->Add(Items[i]);
  list->OnEnter = [this](TObject* s) { E_Enter(s); };
  list->OnExit = [this](TObject* s) { E_Exit(s); };
  return list;
}

TKnjFM::TKnjFM(TComponent* AOwner) : TFrame(AOwner) {
  SetName("KnjFM");
  SetBounds(0, 0, 560, 200);
  E_Id = NewEdit("E_Id", 0, 40, 4, 50);
  E_Id->SetReadOnly(true);
  E_Code = NewEdit("E_Code", 0, 140, 4, 90);
  E_Code->SetReadOnly(true);
  E_Tday = new TplDateEdit(this);
  E_Tday->SetName("E_Tday");
  E_Tday->SetParent(this);
  E_Tday->SetBounds(240, 4, 160, 22);
  E_Tday->SetYeardigit(yddigit4);
  E_Tday->SetCanEmpty(true);
  E_Name = NewEdit("E_Name", 1, 60, 32, 200);
  E_Name->SetMaxLength(40);
  E_Yomi = new TComboBox(this);
  E_Yomi->SetName("E_Yomi");
  E_Yomi->SetParent(this);
  E_Yomi->SetTag(2);
  E_Yomi->SetBounds(270, 32, 150, 21);
  E_Yomi->SetStyle(csDropDown);
  E_Bday = new TplDateEdit(this);
  E_Bday->SetName("E_Bday");
  E_Bday->SetParent(this);
  E_Bday->SetTag(3);
  E_Bday->SetBounds(60, 60, 200, 22);
  E_Bday->SetGengo(true);
  E_Bday->SetYeardigit(yddigit4);
  E_Bday->SetCanEmpty(true);
  E_Tosi = NewEdit("E_Tosi", 4, 270, 60, 40);
  E_Tosi->SetMaxLength(3);
  E_Sex = NewList("E_Sex", 5, 60, 88, kFrameSexItems, 6);
  E_Kyoud = NewList("E_Kyoud", 6, 270, 88, kActivityItems, 3);
  E_Sinchou = NewEdit("E_Sinchou", 7, 60, 116, 60);
  E_GTaijyu = NewEdit("E_GTaijyu", 8, 180, 116, 60);
  E_HTaijyu = NewEdit("E_HTaijyu", 9, 300, 116, 60);
  E_HTaijyu->SetReadOnly(true);
  E_BMI = NewEdit("E_BMI", 10, 420, 116, 60);
  E_BMI->SetReadOnly(true);
  E_Fukui = NewEdit("E_Fukui", 11, 60, 144, 60);
  E_MTaijyu = NewEdit("E_MTaijyu", 12, 180, 144, 60);
  auto button = [this](const char* name, const char* caption, Integer left) {
    auto* b = new TSpeedButton(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetBounds(left, 172, 80, 25);
    b->SetCaption(caption);
    b->SetVisible(false);
    return b;
  };
  MtaijyuuCallBtn = button("MtaijyuuCallBtn", "目標体重", 60);
  MtaijyuuCallBtn->SetHint("目標体重をセットします。");
  HakariBtn = button("HakariBtn", "食事量", 150);
  HakariBtn->SetHint("食事目標量を\r\nセットします。");
  OkBtn = button("OkBtn", "OK", 240);
  InitKojinKoz(FKojin);
}

void TKnjFM::Frame2Knj(TKojinKoz& K) {
  Integer id = 0;
  K.Id = TryStrToInt(Trim(E_Id->Text()), id) ? id : 0;
  K.Kcode = E_Code->Text();
  K.RegDate = E_Tday->IsEmpty() ? 0 : E_Tday->GetDateTime();
  K.Name = E_Name->Text();
  K.Yomi = E_Yomi->Text();
  K.SexState = static_cast<ShortInt>(E_Sex->ItemIndex());
  K.SexText = E_Sex->Text();
  K.Activity = static_cast<ShortInt>(E_Kyoud->ItemIndex());
  K.ActivityText = E_Kyoud->Text();
  Integer age = 0;
  K.Age = TryStrToInt(Trim(E_Tosi->Text()), age) && age >= 0 && age <= 127 ? static_cast<ShortInt>(age) : 0;
  K.BirthDay = E_Bday->IsEmpty() ? 0 : static_cast<Integer>(E_Bday->GetDateTime());
  K.Height = static_cast<Single>(EditNumber(E_Sinchou));
  K.Weight = static_cast<Single>(EditNumber(E_GTaijyu));
  K.Waist = static_cast<Single>(EditNumber(E_Fukui));
  K.BMI = static_cast<Single>(EditNumber(E_BMI));
  K.TargetWeight = static_cast<Single>(EditNumber(E_MTaijyu));
  K.StdWeight = CalcStdWeight(K.Height);
  K.BodyDate = 0;
}

void TKnjFM::Knj2Frame(const TKojinKoz& K) {
  Integer birth = K.BirthDay;
  Integer age = K.Age;
  SyncBirthAndAge(birth, age);
  if (birth <= 0) birth = static_cast<Integer>(TodayDate());
  E_Id->SetText(K.Id > 0 ? IntToStr(K.Id) : AnsiString());
  E_Code->SetText(K.Kcode);
  E_Tday->SetDateTime(K.RegDate > 0 ? K.RegDate : TodayDate());
  E_Name->SetText(K.Name);
  E_Yomi->SetText(K.Yomi);
  E_Sex->SetItemIndex(K.SexState >= 0 && K.SexState < 6 ? K.SexState : -1);
  E_Kyoud->SetItemIndex(K.Activity >= 0 && K.Activity < 3 ? K.Activity : -1);
  E_Bday->SetDateTime(birth);
  E_Tosi->SetText(age > 0 ? IntToStr(age) : AnsiString());
  E_Sinchou->SetText(Fixed(K.Height));
  E_GTaijyu->SetText(Fixed(K.Weight));
  E_HTaijyu->SetText(Fixed(CalcStdWeight(K.Height)));
  E_BMI->SetText(Fixed(K.BMI));
  E_Fukui->SetText(Fixed(K.Waist));
  E_MTaijyu->SetText(Fixed(K.TargetWeight));
  FKojin = K;
  FKojin.BirthDay = birth;
  FKojin.Age = static_cast<ShortInt>(age);
}

TWinControl* TKnjFM::EntryControl(Integer No) const {
  TWinControl* const controls[] = {nullptr, E_Name, E_Tosi, E_Sex, E_Kyoud, E_Sinchou, E_GTaijyu, E_Fukui};
  return No >= 1 && No <= 7 ? controls[No] : nullptr;
}

bool TKnjFM::KjInpCheck(bool Focus) {
  TKnjEntries e;
  e.Name = E_Name->Text();
  e.Age = E_Tosi->Text();
  e.SexIndex = E_Sex->ItemIndex();
  e.ActivityIndex = E_Kyoud->ItemIndex();
  e.Height = E_Sinchou->Text();
  e.Weight = E_GTaijyu->Text();
  e.Waist = E_Fukui->Text();
  const Integer no = KjInpEntryCheck(e, FKojin);
  if (no == keOk) {
    FKojin.SexText = E_Sex->Text();
    FKojin.ActivityText = E_Kyoud->Text();
    UpdateKojinKarada(FKojin);
    E_HTaijyu->SetText(Fixed(FKojin.StdWeight));
    E_BMI->SetText(Fixed(FKojin.BMI));
    return true;
  }
  TWinControl* control = EntryControl(no);
  if (Focus && control != nullptr && control->CanFocus()) control->SetFocus();
  return false;
}

bool TKnjFM::Knj_JyouHouSetCheck() {
  FComplete = KjInpCheck(true);
  MtaijyuuCallBtn->SetVisible(FComplete);
  HakariBtn->SetVisible(FComplete && HakariBtnFlg);
  return FComplete;
}

void TKnjFM::E_Enter(TObject* /*Sender*/) { OkBtn->SetVisible(KjInpCheck(false)); }

void TKnjFM::E_Exit(TObject* Sender) {
  if (Sender == E_Tosi) {
    Integer age = 0;
    if (!TryStrToInt(Trim(E_Tosi->Text()), age) || age < 1 || age > 120) return;
    const Integer birth = E_Bday->IsEmpty() ? 0 : static_cast<Integer>(E_Bday->GetDateTime());
    const Integer newBirth = BirthDayForTypedAge(age, birth);
    if (newBirth != birth) E_Bday->SetDateTime(newBirth);
    FKojin.Age = static_cast<ShortInt>(age);
  } else if (Sender == E_Fukui) {
    Knj_JyouHouSetCheck();
  }
}

void TKnjFM::E_BdayExit(TObject* /*Sender*/) {
  if (E_Bday->IsEmpty()) return;
  E_Tosi->SetText(IntToStr(AgeToday(false, E_Bday->GetDateTime())));
  if (E_Tosi->CanFocus()) E_Tosi->SetFocus();
}
