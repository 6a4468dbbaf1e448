/*
 * Checks a client's personal and body data and runs the frame on which it is typed. Records reach
 * the controls through Knj2Frame and come back through Frame2Knj, while KjInpCheck reads the raw
 * texts into FKojin, so that a blank field is told from a zero. Entering an input picks its hint
 * by Tag and repeats the check; leaving the age adjusts the birth date, and leaving the waist goes
 * on to the target weight. The wizard's shared variables are used throughout, and MokMode must be
 * set before KnjFM_InitFlgClear reads it.
 */
#include "app/clients/personal_frame.h"

#include "app/body_metrics.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/target_weight_form.h"
#include "base/ages.h"
#include "base/date_texts.h"
#include "base/input_fields.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/static_hint.h"
#include "base/text_utils.h"
#include "controls/pl_date_edit.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/static_text.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace {

// Both ends belong to the range: an age of 120 passes and 121 does not.
bool InRange(double Value, double Low, double High) { return Value >= Low && Value <= High; }

// The number of Text, or -1 (out of every range) when it cannot be read.
double NumberOf(const AnsiString& Text) {
  double value = 0;
  if (!TryStrToFloat(Trim(Text), value)) return -1;
  return value;
}

}  // namespace

// Returns the code of the first value out of range, in the order of the inputs on the frame, so
// that the user is led through them from the top. A sex or activity of -1, meaning nothing chosen,
// fails here too.
Integer KjInpValCheck(const TKojinKoz& K) {
  if (!InRange(K.Age, 1, 120)) return keAge;
  if (!InRange(K.SexState, 0, 5)) return keSex;
  if (!InRange(K.Activity, 0, 2)) return keActivity;
  if (!InRange(K.Height, 1, 220)) return keHeight;
  if (!InRange(K.Weight, 1, 250)) return keWeight;
  if (!InRange(K.Waist, 10, 200)) return keWaist;
  return keOk;
}

// Blank fields are looked for first, in input order, and until the age has passed K is left
// untouched. From there on K takes the typed values even when the range check at the end refuses
// one of them, so a caller may rely on K only after keOk.
Integer KjInpEntryCheck(const TKnjEntries& E, TKojinKoz& K) {
  if (Trim(E.Name).empty()) return keName;
  if (Trim(E.Age).empty()) return keAge;
  if (E.SexIndex < 0) return keSex;
  if (E.ActivityIndex < 0) return keActivity;
  if (Trim(E.Height).empty()) return keHeight;
  if (Trim(E.Weight).empty()) return keWeight;
  if (Trim(E.Waist).empty()) return keWaist;
  // The age must also be a whole number: "12.5" reads as 12.5, differs from its integer part 12
  // and gives keAge.
  const double age = NumberOf(E.Age);
  // An age beyond a short integer must not wrap into the valid range.
  if (!InRange(age, 1, 120) || age != static_cast<Integer>(age)) return keAge;
  K.Name = Trim(E.Name);
  K.Age = static_cast<ShortInt>(age);
  K.SexState = static_cast<ShortInt>(E.SexIndex);
  K.Activity = static_cast<ShortInt>(E.ActivityIndex);
  // A text that is not a number arrives as -1, which lies below every lower limit, so
  // KjInpValCheck reports that very field.
  K.Height = static_cast<Single>(NumberOf(E.Height));
  K.Weight = static_cast<Single>(NumberOf(E.Weight));
  K.Waist = static_cast<Single>(NumberOf(E.Waist));
  return KjInpValCheck(K);
}

namespace {

Integer IntOf(const AnsiString& Text, Integer Default) { return StrToIntDef(Trim(Text), Default); }

// Unreadable or blank text counts as 0, the value for a measurement that is not there; unlike
// NumberOf, nothing is refused here.
Single SingleOf(const AnsiString& Text) {
  double value = 0;
  return TryStrToFloat(Trim(Text), value) ? static_cast<Single>(value) : 0;
}

}  // namespace

// Turns the stored texts of a client into a record without failing on bad ones: each falls back to
// a neutral value. Karada is read only when HasBody is true; otherwise the body fields keep what
// InitKojinKoz gave them.
TKojinKoz KojinOfClientArrays(const AnsiString* Knj, const AnsiString* Karada, bool HasBody, TDateTime BirthDay,
                              TDateTime RegDate) {
  TKojinKoz k;
  InitKojinKoz(k);
  k.Id = IntOf(Knj[kKnjId], 0);
  k.Kcode = ShortText(Knj[kKnjCode], 10);
  k.Name = ShortText(Knj[kKnjName], 30);
  k.Yomi = ShortText(Knj[kKnjYomi], 14);
  const Integer sex = IntOf(Knj[kKnjSex], -1);
  // A number outside the six choices becomes -1, which Knj2Frame shows as an empty selection, so
  // the user has to choose again.
  k.SexState = static_cast<ShortInt>(sex >= 0 && sex <= 5 ? sex : -1);
  const Integer age = IntOf(Knj[kKnjAge], 0);
  // The limit is what a ShortInt holds. A stored 200 becomes 0, which the frame treats as no age,
  // where a plain cast would wrap it to a negative number.
  k.Age = static_cast<ShortInt>(age >= 0 && age <= 127 ? age : 0);
  k.BirthDay = static_cast<Integer>(BirthDay);
  k.RegDate = RegDate;
  k.BodyDate = 0;
  if (HasBody) {
    const Integer activity = IntOf(Karada[kKrdActivity], -1);
    k.Activity = static_cast<ShortInt>(activity >= 0 && activity <= 2 ? activity : -1);
    k.Height = SingleOf(Karada[kKrdHeight]);
    k.Weight = SingleOf(Karada[kKrdWeight]);
    k.Waist = SingleOf(Karada[kKrdWaist]);
    k.BMI = SingleOf(Karada[kKrdBmi]);
    k.TargetWeight = SingleOf(Karada[kKrdTarget]);
    // The standard weight is worked out from the height and not read from the array, so the two
    // cannot disagree.
    k.StdWeight = CalcStdWeight(k.Height);
  }
  return k;
}

// A birth date that already gives the typed age is kept, so confirming the age does not replace an
// exact date by an estimate. If the date gives 45 and 46 is typed, the date is replaced by one
// derived from the age alone.
Integer BirthDayForTypedAge(Integer Age, Integer BirthDay) {
  if (BirthDay > 0 && AgeToday(false, BirthDay) == Age) return BirthDay;
  return static_cast<Integer>(YearEndYearsAgo(Age));
}

// Tag is the number the constructor gave the input. Name, age, activity, the measurements 7 to 11
// and the target weight 12 have their own text; the others, such as the birth date with 3, take
// the default. Complete alters only the second line of the name and default hints.
std::array<AnsiString, 2> KnjHintLines(Integer Tag, bool Complete) {
  const AnsiString second = Complete ? "項目の変更・編集をします。" : "必須項目を入力します。";
  switch (Tag) {
    case 1: return {"氏名項目から,食事量設定の為の", second};
    case 4: return {"誕生日は正確でなくてもかまいません。", "（　悪用を避ける為　）"};
    case 6: return {"『活動強度』ﾎﾞﾀﾝを押せば、", "内容で選択出来ます。"};
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: return {"『身体測定ボタン』を押せば、", "標準的な測定の解説が表示されます。"};
    case 12: return {"貴方が今後目標とする体重です。", "『目標体重』ﾎﾞﾀﾝで再設定できます。"};
    default: return {"食事量設定の為の ", second};
  }
}

// An empty Line3 stands for the reminder that coloured items are required, set off from the first
// two lines by a blank one.
AnsiString KnjHintText(const AnsiString& Line1, const AnsiString& Line2, const AnsiString& Line3) {
  return Line1 + "\r\n" + Line2 + "\r\n\r\n" + (Line3.empty() ? AnsiString("マ－ク色の項目は　入力必須です。") : Line3);
}

// ---- The frame ----

namespace {

// The position in this list is the SexState of the record, 0 to 5. Reordering the items would
// change the meaning of stored clients, and a new one also needs the count in the constructor and
// the ranges in the checks.
const char* const kFrameSexItems[] = {"男", "女", "妊娠初期", "妊娠中期", "妊娠後期", "授乳期"};
const char* const kActivityItems[] = {"低い", "普通", "高い"};

// The heights add up to the positions: the inputs start at 30, the hint at 30 + 170 = 200, and all
// three panels end at 264.
constexpr Integer kHeaderHeight = 30;
constexpr Integer kInputsHeight = 170;
constexpr Integer kHintHeight = 64;
constexpr TColor kNewClientColor = static_cast<TColor>(0x3CEC00);
constexpr TColor kClientColor = static_cast<TColor>(0xF2C8C6);

// Blank or unreadable text gives 0, so Frame2Knj can be called on half-filled inputs.
double EditNumber(const TEdit* Edit) {
  double value = 0;
  return TryStrToFloat(Trim(Edit->Text()), value) ? value : 0;
}

// The edits hold this text and are read back from it, so a measurement returns to a record no
// finer than it is shown.
AnsiString Fixed(Single Value) { return FloatToFixedText(5, 1, Value); }

}  // namespace

// One set of handlers serves all the inputs bound here; they tell them apart by Sender or by its
// Tag. The date edits are not bound: E_Bday gets its own enter and exit handlers in the
// constructor.
void TKnjFM::BindInput(TWinControl* Control) {
  Control->OnEnter = [this](TObject* s) { E_Enter(s); };
  Control->OnExit = [this](TObject* s) { E_Exit(s); };
  Control->OnClick = [this](TObject* s) { E_EdClick(s); };
  Control->OnKeyPress = [this](TObject* s, char& k) { EditKeyPress(s, k); };
  Control->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { EditKeyDown(s, k, sh); };
}

TEdit* TKnjFM::NewEdit(TWinControl* Parent, const char* Name, Integer Tag, Integer Left, Integer Top,
                       Integer Width) {
  auto* edit = NewControl<TEdit>(this, Parent, Name, "", Bounds(Left, Top, Width, 21));
  edit->SetTag(Tag);
  BindInput(edit);
  return edit;
}

// The parent is fixed to KnjPnL, so that panel must exist before the first list is made.
TComboBox* TKnjFM::NewList(const char* Name, Integer Tag, Integer Left, Integer Top, const char* const* Items,
                           Integer Count) {
  auto* list = new TComboBox(this);
  list->SetName(Name);
  list->SetParent(KnjPnL);
  list->SetTag(Tag);
  list->SetBounds(Left, Top, 100, 21);
  list->SetStyle(csDropDownList);
  for (Integer i = 0; i < Count; ++i) list->Items()->Add(Items[i]);
  BindInput(list);
  return list;
}

TplDateEdit* TKnjFM::NewDate(TWinControl* Parent, const char* Name, Integer Tag, Integer Left, Integer Top) {
  auto* date = new TplDateEdit(this);
  date->SetName(Name);
  date->SetParent(Parent);
  date->SetTag(Tag);
  // A date edit takes the size its parts give it; only its place is set.
  date->SetBounds(Left, Top, date->Width(), date->Height());
  date->SetYeardigit(yddigit4);
  date->SetCanEmpty(true);
  return date;
}

TKnjFM::TKnjFM(TComponent* AOwner) : TFrame(AOwner) {
  SetName("KnjFM");
  // The frame starts without room for the hint panel, which is placed just below this height and
  // is hidden; InputComentoOnOff makes the room when it shows it.
  SetBounds(0, 0, 560, kHeaderHeight + kInputsHeight);
  auto label = [this](TWinControl* parent, const char* caption, Integer left, Integer top) {
    auto* l = new TLabel(this);
    l->SetParent(parent);
    l->SetBounds(left, top + 3, 50, 16);
    l->SetCaption(caption);
    return l;
  };

  // The three panels stand one under the other: the header, the inputs and the hint.
  KnjCPnL = NewControl<TPanel>(this, this, "KnjCPnL", "", Bounds(0, 0, 560, kHeaderHeight));
  Label22 = label(KnjCPnL, "初登録", 4, 4);
  Label22->SetName("Label22");
  label(KnjCPnL, "No", 60, 4);
  E_Id = NewEdit(KnjCPnL, "E_Id", 0, 84, 4, 50);
  E_Id->SetReadOnly(true);
  label(KnjCPnL, "コ－ド", 140, 4);
  E_Code = NewEdit(KnjCPnL, "E_Code", 0, 190, 4, 90);
  E_Code->SetReadOnly(true);
  E_Tday = NewDate(KnjCPnL, "E_Tday", 0, 290, 4);
  E_Tday->SetGengo(false);
  E_Hkday2 = NewDate(KnjCPnL, "E_Hkday2", 0, 456, 4);
  E_Hkday2->SetVisible(false);

  KnjPnL = NewControl<TPanel>(this, this, "KnjPnL", "", Bounds(0, kHeaderHeight, 560, kInputsHeight));
  label(KnjPnL, "氏名", 4, 4);
  E_Name = NewEdit(KnjPnL, "E_Name", 1, 60, 4, 200);
  E_Name->SetMaxLength(40);
  E_Yomi = new TComboBox(this);
  E_Yomi->SetName("E_Yomi");
  E_Yomi->SetParent(KnjPnL);
  E_Yomi->SetTag(2);
  E_Yomi->SetBounds(270, 4, 150, 21);
  // Unlike the two lists, this one also accepts typed text, which is why it is not made by
  // NewList.
  E_Yomi->SetStyle(csDropDown);
  BindInput(E_Yomi);
  E_Bday = NewDate(KnjPnL, "E_Bday", 3, 60, 32);
  E_Bday->SetGengo(true);
  E_Bday->OnEnter = [this](TObject* s) { E_Enter(s); };
  // The exit style is applied before E_BdayExit, because that one moves the focus on to the age.
  E_Bday->OnExit = [this](TObject* s) {
    CtrlExitStyle(E_Bday, E_Tosi);
    E_BdayExit(s);
  };
  E_Tosi = NewEdit(KnjPnL, "E_Tosi", 4, 290, 32, 40);
  E_Tosi->SetMaxLength(3);
  label(KnjPnL, "才", 334, 32);
  E_Sex = NewList("E_Sex", 5, 60, 60, kFrameSexItems, 6);
  E_Kyoud = NewList("E_Kyoud", 6, 270, 60, kActivityItems, 3);
  label(KnjPnL, "身長", 4, 88);
  E_Sinchou = NewEdit(KnjPnL, "E_Sinchou", 7, 60, 88, 60);
  label(KnjPnL, "現体重", 124, 88);
  E_GTaijyu = NewEdit(KnjPnL, "E_GTaijyu", 8, 180, 88, 60);
  label(KnjPnL, "標準体重", 244, 88);
  E_HTaijyu = NewEdit(KnjPnL, "E_HTaijyu", 9, 300, 88, 60);
  E_HTaijyu->SetReadOnly(true);
  label(KnjPnL, "BMI", 364, 88);
  E_BMI = NewEdit(KnjPnL, "E_BMI", 10, 420, 88, 60);
  E_BMI->SetReadOnly(true);
  // The two show what was computed: Enter and Tab go past them, from the weight on to the waist.
  E_HTaijyu->SetTabStop(false);
  E_BMI->SetTabStop(false);
  label(KnjPnL, "腹囲", 4, 116);
  E_Fukui = NewEdit(KnjPnL, "E_Fukui", 11, 60, 116, 60);
  label(KnjPnL, "目標体重", 124, 116);
  E_MTaijyu = NewEdit(KnjPnL, "E_MTaijyu", 12, 180, 116, 60);
  // The numeric inputs take only the characters of a number.
  for (TEdit* e : {E_Tosi, E_Sinchou, E_GTaijyu, E_Fukui, E_MTaijyu}) e->Font()->SetName(kNumericFieldFont);
  auto button = [this](const char* name, const char* caption, Integer left, Integer top, bool visible) {
    auto* b = new TSpeedButton(this);
    b->SetName(name);
    b->SetParent(KnjPnL);
    b->SetBounds(left, top, 80, 25);
    b->SetCaption(caption);
    b->SetVisible(visible);
    return b;
  };
  // These three start hidden: the first two appear once the entries have passed the check, and OK
  // follows the check made whenever an input is entered.
  MtaijyuuCallBtn = button("MtaijyuuCallBtn", "目標体重", 60, 144, false);
  MtaijyuuCallBtn->SetHint("目標体重をセットします。");
  HakariBtn = button("HakariBtn", "食事量", 150, 144, false);
  HakariBtn->SetHint("食事目標量を\r\nセットします。");
  OkBtn = button("OkBtn", "OK", 240, 144, false);
  HelpKyoud = button("HelpKyoud", "活動強度", 380, 60, true);
  // The tags 0, 1 and 2 of the three reference buttons tell plBtn_MokuhyouSub_Call which one was
  // pressed.
  HelpKyoud->SetTag(0);
  HelpKyoud->SetHint("生活活動指数");
  SansBtn2 = button("SansBtn2", "身体測定", 478, 88, true);
  SansBtn2->SetTag(1);
  SansBtn2->SetHint("身体測定の参照表示");
  SansBtn3 = button("SansBtn3", "メタボ", 250, 116, true);
  SansBtn3->SetTag(2);
  SansBtn3->SetHint("適量設定の参照表示");
  MtaijyuuCallBtn->OnClick = [this](TObject*) { MtaijyuuSet_Call(); };
  for (TSpeedButton* b : {HelpKyoud, SansBtn2, SansBtn3}) {
    b->OnClick = [this](TObject* s) { plBtn_MokuhyouSub_Call(s); };
  }

  KPnL2 = NewControl<TPanel>(this, this, "KPnL2", "", Bounds(0, kHeaderHeight + kInputsHeight, 560, kHintHeight));
  KPnL2->SetColor(kClientColor);
  KPnL2->SetVisible(false);
  Stxt = new TStaticText(this);
  Stxt->SetName("Stxt");
  Stxt->SetParent(KPnL2);
  Stxt->SetBounds(4, 4, 420, 56);
  Stxt->SetCaption("");
  DatePnL = NewControl<TPanel>(this, KPnL2, "DatePnL", "", Bounds(0, 0, 560, kHintHeight));
  DatePnL->SetBounds(430, 0, 130, kHintHeight);
  DatePnL->SetVisible(false);
  E_Hkday = NewDate(DatePnL, "E_Hkday", 0, 2, 4);
  E_Hsday = NewDate(DatePnL, "E_Hsday", 0, 2, 32);
  InitKojinKoz(FKojin);
}

// Takes the controls as they stand, without judging them: what cannot be read becomes 0. The BMI
// comes from its read-only edit, which KjInpCheck refreshes, so after a change of height or weight
// the check has to run first.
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
  // The bounds are those of a ShortInt, not of a valid age: 125 is carried over although the check
  // refuses it, while 130 becomes 0.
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

// Shows K and keeps a copy in FKojin. Birth date and age are brought into agreement on local
// copies, so K itself stays as it was and only FKojin holds the adjusted pair.
void TKnjFM::Knj2Frame(const TKojinKoz& K) {
  Integer birth = K.BirthDay;
  Integer age = K.Age;
  SyncBirthAndAge(birth, age);
  // Without a birth date the edit shows today, and FKojin takes that day as well.
  if (birth <= 0) birth = static_cast<Integer>(TodayDate());
  // An id of 0 or less is shown as blank, which Frame2Knj turns back into 0.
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
  const TDateTime body = K.BodyDate > 0 ? K.BodyDate : TodayDate();
  E_Hkday->SetDateTime(body);
  E_Hkday2->SetDateTime(body);
  FKojin = K;
  FKojin.BirthDay = birth;
  FKojin.Age = static_cast<ShortInt>(age);
}

// No is a result of the check and serves as index, so the array must keep the order of the codes,
// from 1 for the name to 7 for the waist. Any other number gives null, and no focus is moved.
TWinControl* TKnjFM::EntryControl(Integer No) const {
  TWinControl* const controls[] = {nullptr, E_Name, E_Tosi, E_Sex, E_Kyoud, E_Sinchou, E_GTaijyu, E_Fukui};
  return No >= 1 && No <= 7 ? controls[No] : nullptr;
}

// On success the computed standard weight and BMI are written back to the frame. On failure they
// keep their old text, and with Focus the cursor goes to the first input that failed.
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
    // This must come before the two edits are set, since they show the StdWeight and BMI of
    // FKojin.
    UpdateKojinKarada(FKojin);
    E_HTaijyu->SetText(Fixed(FKojin.StdWeight));
    E_BMI->SetText(Fixed(FKojin.BMI));
    return true;
  }
  TWinControl* control = EntryControl(no);
  if (Focus && control != nullptr && control->CanFocus()) control->SetFocus();
  return false;
}

// The only place that sets FComplete to the result of a check; the hints and the two buttons
// depend on it. The meal button also needs HakariBtnFlg.
bool TKnjFM::Knj_JyouHouSetCheck() {
  FComplete = KjInpCheck(true);
  MtaijyuuCallBtn->SetVisible(FComplete);
  HakariBtn->SetVisible(FComplete && HakariBtnFlg);
  return FComplete;
}

// The empty record goes through Knj2Frame and is then copied back, so that K ends with the same
// birth date and age as the frame.
void TKnjFM::KjInp_Init(TKojinKoz& K) {
  MokDirty = false;
  InitKojinKoz(K);
  Knj2Frame(K);
  K = FKojin;
}

// Puts the flags back for the next client. InpModeFlg goes off too, so no hint is written until
// Knj_InpStart turns it on again.
void TKnjFM::KnjFM_InitFlgClear() {
  FComplete = false;
  InpModeFlg = false;
  MokDirty = false;
  MokKaradaLoaded = false;
  MokOldText.clear();
  NewKnjDpOnOff(MokMode == 1);
}

void TKnjFM::KnjH2Frame(const AnsiString* Knj, const AnsiString* Karada, bool HasBody, TDateTime BirthDay,
                        TDateTime RegDate) {
  Knj2Frame(KojinOfClientArrays(Knj, Karada, HasBody, BirthDay, RegDate));
}

// The waist is the last required input, so leaving it closes the entry: the check fills in the
// BMI, Frame2Knj takes it into MokKojin, and then the target weight is asked for. If an input
// fails, the focus goes there and MokKojin is left alone.
bool TKnjFM::FukuiEndCheck() {
  if (!Knj_JyouHouSetCheck()) return false;
  Frame2Knj(MokKojin);
  MtaijyuuSet_Call();
  return true;
}

void TKnjFM::MtaijyuuSet_Call() {
  // The check first, so that the record takes the BMI it computes.
  if (!KjInpCheck(true)) return;
  TKojinKoz k;
  Frame2Knj(k);
  MWaitNewClient = MokMode == 1;
  CalcKaradaFromKojin(k);
  // Only an accepted target reaches KTargetWork and the edit; otherwise the old one stays. The
  // format pads to four characters, so 8.5 becomes " 8.5", and EditNumber trims that again.
  if (MWait_Call(k, false)) {
    KTargetWork = MokNotedTarget;
    E_MTaijyu->SetText(Format("%4.1f", {k.TargetWeight}));
  }
  MtaijyuuCallBtn->SetVisible(true);
  HakariBtn->SetVisible(HakariBtnFlg);
}

// An empty or zero date counts as today, so the caller gets a usable day in every case.
TDateTime TKnjFM::BodyDate() {
  const TDateTime day = E_Hkday->IsEmpty() ? 0 : E_Hkday->GetDateTime();
  return day > 0 ? day : TodayDate();
}

// The hint goes by FComplete, the result of the last full check, while the OK button goes by the
// entries as they are now.
void TKnjFM::E_Enter(TObject* Sender) {
  auto* control = dynamic_cast<TControl*>(Sender);
  const auto lines = KnjHintLines(control != nullptr ? control->Tag() : 0, FComplete);
  InpStxt_TextOut(lines[0], lines[1], "");
  CtrlEnterStyle(control);
  // Checked without moving the focus: otherwise entering any input would throw the user back to
  // the first incomplete one.
  OkBtn->SetVisible(KjInpCheck(false));
}

void TKnjFM::E_Exit(TObject* Sender) {
  auto* control = dynamic_cast<TWinControl*>(Sender);
  if (control != nullptr) CtrlExitStyle(control, KnjPnL->FindNextControl(control, true, true, false));
  if (Sender == E_Tosi) {
    Integer age = 0;
    // An age that is unreadable or outside 1 to 120 leaves the birth date alone; the full check
    // reports it later.
    if (!TryStrToInt(Trim(E_Tosi->Text()), age) || age < 1 || age > 120) return;
    const Integer birth = E_Bday->IsEmpty() ? 0 : static_cast<Integer>(E_Bday->GetDateTime());
    const Integer newBirth = BirthDayForTypedAge(age, birth);
    // The date is set only when it really changes. After E_BdayExit has filled in the age from the
    // date, leaving the age finds them in agreement and keeps the exact day.
    if (newBirth != birth) E_Bday->SetDateTime(newBirth);
    FKojin.Age = static_cast<ShortInt>(age);
  } else if (Sender == E_Fukui) {
    FukuiEndCheck();
  }
}

void TKnjFM::E_BdayExit(TObject* /*Sender*/) {
  // Without a date the typed age stays, as it is then the only source.
  if (E_Bday->IsEmpty()) return;
  E_Tosi->SetText(IntToStr(AgeToday(false, E_Bday->GetDateTime())));
  if (E_Tosi->CanFocus()) E_Tosi->SetFocus();
}

void TKnjFM::E_EdClick(TObject* Sender) {
  auto* control = dynamic_cast<TControl*>(Sender);
  if (control == nullptr) return;
  PutPointerOnControl(control, 3);
  PlaySoundNo(1);
}

void TKnjFM::EditKeyPress(TObject* Sender, char& Key) { CtrlKeyPressFilter(dynamic_cast<TControl*>(Sender), Key); }

void TKnjFM::EditKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  KeyTyped = true;
  CtrlKeyDownArrows(dynamic_cast<TControl*>(Sender), Key, Shift);
}

// A new client has no number, code or registration to show yet, so these are hidden together with
// their label, and the hint panel changes colour.
void TKnjFM::NewKnjDpOnOff(bool NewClient) {
  KPnL2->SetColor(NewClient ? kNewClientColor : kClientColor);
  for (TControl* c : std::initializer_list<TControl*>{Label22, E_Id, E_Code, E_Tday}) c->SetVisible(!NewClient);
}

void TKnjFM::Knj_InpStart(bool WithHints) {
  if (WithHints) KPnL2->SetVisible(true);
  // The flag has to be on before the focus is set: focusing the name runs E_Enter, whose hint
  // InpStxt_TextOut drops while the flag is off.
  InpModeFlg = true;
  PlaySoundNo(6);
  E_Name->SetVisible(true);
  if (E_Name->CanFocus()) E_Name->SetFocus();
}

void TKnjFM::Knj_InpEnd() {
  KPnL2->SetVisible(false);
  InpModeFlg = false;
}

void TKnjFM::InpStxt_TextOut(const AnsiString& Line1, const AnsiString& Line2, const AnsiString& Line3) {
  if (!InpModeFlg) return;
  Stxt->SetCaption(KnjHintText(Line1, Line2, Line3));
  ShowStaticHint(Stxt, true, true, false, false);
}

void TKnjFM::InpStxt_InpEnd() { InpStxt_TextOut("栄養目標値の設定中でも", "身体情報の変更はできます。", ""); }

// The height with all three panels, 264, whatever is visible at the moment.
Integer TKnjFM::FullHeight() { return kHeaderHeight + kInputsHeight + kHintHeight; }

void TKnjFM::InputComentoOnOff(bool Show) {
  KPnL2->SetVisible(Show);
  // Hidden panels take no height: with the header and the hint it is 170 + 30 + 64 = 264, with
  // neither it is 170. OK is hidden here and returns when an input is entered with complete
  // entries.
  SetHeight(KnjPnL->Height() + (KnjCPnL->Visible() ? KnjCPnL->Height() : 0) + (Show ? KPnL2->Height() : 0));
  OkBtn->SetVisible(false);
}

// Asks the handler to show the reference for the pressed button; without a handler nothing
// happens. After the activity the height comes next.
void TKnjFM::plBtn_MokuhyouSub_Call(TObject* Sender) {
  const Integer tag = static_cast<TComponent*>(Sender)->Tag();
  if (!OnMokuhyouSub || tag < 0 || tag > 2) return;
  const Integer picked = OnMokuhyouSub(tag, tag == 0 ? 3 : 0, tag == 0 ? E_Kyoud->ItemIndex() : 0);
  TWinControl* next = E_Sinchou;
  if (tag == 0) {
    if (picked >= 0 && picked < E_Kyoud->Items()->Count()) {
      E_Kyoud->SetItemIndex(picked);
    } else {
      // A result outside the list means no choice was made, so the selection stays and the user is
      // returned to the activity list.
      next = E_Kyoud;
    }
  } else if (tag == 2) {
    // The third reference is for reading only: the focus stays where it is.
    return;
  }
  if (next->CanFocus()) next->SetFocus();
}
