/*
 * Turns a client's sex/state, age and activity and an energy into a target row, and splits, joins
 * and checks such rows. An energy leads to a table row, the row to six cells, and TargetCandidate
 * adds the life stage, salt and potassium before TargetRowText joins the eight values. The place
 * of a value is the same throughout: energy first, then the five groups, salt and potassium.
 * Nothing is remembered between calls, so the caller keeps the client and the chosen row.
 */
#include "app/clients/target_servings.h"

#include "app/body_metrics.h"
#include "base/ranges.h"
#include "base/text_split.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

const Integer kTargetGroupColors[6] = {0xFFFFFF, 0xCFFEFC, 0xCEFFCA, 0xFFF0FF, 0xFFDDDD, 0xFED8B6};

const char* const kTargetChooseCaption =
    "決定は、行を選択して、「ﾀﾞﾌﾞﾙｸﾘｯｸ」するか,ｷ-ﾎﾞ-ﾄﾞで「Enterキ－」を押します。";

namespace {

// The limits and the step give (3000 - 1400) / 200 + 1 = 9 rows, the value of kTargetTableRows; a
// change to one has to be carried into the other.
constexpr Integer kLowEnergy = 1400;
constexpr Integer kHighEnergy = 3000;
constexpr Integer kEnergyStep = 200;

// Rows 0-4 and 5-8: 乳製品 and 果物 for 19 and over, then for 18 and under.
const char* const kMilkFruitAdult[2] = {"2,2", "2～3,2～3"};
const char* const kMilkFruitYoung[2] = {"2～3,2", "2～4,2～3"};

// Groups 1-5 (主食..果物) that get one serving more by sex/state.
constexpr bool kExtraServing[kSexStateCount][5] = {
    {false, false, false, false, false}, {false, false, false, false, false},
    {false, false, false, false, false}, {false, true, true, false, true},
    {true, true, true, true, true},      {true, true, true, true, true},
};

struct TPotassiumBand {
  Integer MaxAge;
  Integer Male;
  Integer Other;
};
// Ordered by rising MaxAge, because TargetPotassium takes the first band that reaches the age. Age
// 15 falls in the band up to 17: 2700 for sex/state 0, 2000 for states 1 to 4.
const TPotassiumBand kPotassium[] = {
    {2, 900, 800},     {5, 1000, 1000},   {7, 1300, 1200},   {9, 1500, 1400},
    {11, 1900, 1700},  {14, 2300, 2100},  {17, 2700, 2000},  {120, 2500, 2000},
};

// One serving more on the upper end: low～(high + 1), or high + 1 for a single number.
AnsiString ServingPlusOne(Integer Low, Integer High) {
  return Low == High ? IntToStr(High + 1) : IntToStr(Low) + "～" + IntToStr(High + 1);
}

}  // namespace

// Example: 2290 plus 100 is 2390, which divides down to 11 steps, so 2200 and row 4; 2300 reaches
// 12 steps, so 2400 and row 5.
Integer TargetRowOfEnergy(Integer Energy) {
  Integer e;
  if (Energy < kLowEnergy)
    e = kLowEnergy;
  else if (Energy > kHighEnergy)
    e = kHighEnergy;
  else
    e = (Energy + kEnergyStep / 2) / kEnergyStep * kEnergyStep;
  if (e > kHighEnergy) e = kHighEnergy;
  return (e - kLowEnergy) / kEnergyStep;
}

std::array<AnsiString, 6> TargetTableRow(Integer Row, Integer Age) {
  std::array<AnsiString, 6> cells;
  if (Row < 0 || Row >= kTargetTableRows) return cells;
  const Integer half = Row <= 4 ? 0 : 1;
  // The milk and fruit text is joined on directly, so a guide row must end with a comma, or its
  // last group would run into the milk value.
  const AnsiString text = AnsiString(kGuideEnergyRows[Row]) + (Age >= 19 ? kMilkFruitAdult : kMilkFruitYoung)[half];
  const std::vector<AnsiString> fields = SplitFields(',', text);
  for (size_t i = 0; i < cells.size() && i < fields.size(); ++i) cells[i] = fields[i];
  return cells;
}

bool TargetClassMarkOf(Integer SexState, Integer Age, Integer Activity, TTargetClassMark& Mark) {
  // Cleared first, so a false answer does not leave an earlier client's mark behind.
  Mark = TTargetClassMark();
  if (SexState < 0 || SexState >= kSexStateCount || Age < 6) return false;
  if (Age > 69) Age = 70;
  // Sex/state 0 at age 30: activity 1 gives button 4, arrow 6 and group 3; activity 0 gives button
  // 4, arrow 5 and group 2.
  const bool low = Activity != 1 && Activity != 2;
  if (SexState == 0) {
    if (Age <= 9)
      Mark = {1, 1, 1};
    else if (Age <= 11)
      Mark = {3, 4, 2};
    else if (Age <= 69)
      Mark = low ? TTargetClassMark{4, 5, 2} : TTargetClassMark{4, 6, 3};
    else
      Mark = low ? TTargetClassMark{2, 2, 1} : TTargetClassMark{2, 3, 2};
  } else {
    if (Age <= 11)
      Mark = {5, 7, 1};
    else if (Age <= 69)
      Mark = low ? TTargetClassMark{7, 9, 1} : TTargetClassMark{7, 10, 2};
    else
      Mark = {6, 8, 1};
  }
  return true;
}

AnsiString TargetSalt(Integer SexState, Integer Age) {
  if (Age >= 50) return "6";
  return SexState == 0 ? "9" : "7.5";
}

AnsiString TargetPotassium(Integer SexState, Integer Age) {
  if (Age < 1 || Age > 120) return "";
  if (SexState == 5) return "2400";
  for (const TPotassiumBand& band : kPotassium)
    if (Age <= band.MaxAge) return IntToStr(SexState == 0 ? band.Male : band.Other);
  return "";
}

std::array<AnsiString, 6> TargetAddLifeStage(const std::array<AnsiString, 6>& Cells, Integer SexState) {
  if (SexState < 2 || SexState >= kSexStateCount) return Cells;
  std::array<AnsiString, 6> out = Cells;
  Integer low = 0, high = 0;
  RangeToInts(Cells[0], low, high);
  out[0] = IntToStr(high + kStateAddKcal[SexState]);
  for (Integer g = 1; g <= 5; ++g) {
    // The flags start at group 1 but the cells at the energy, hence g - 1. For sex/state 3 the
    // groups 2, 3 and 5 grow: 5～7 becomes 5～8, and 2 becomes 3.
    if (!kExtraServing[SexState][g - 1]) continue;
    RangeToInts(Cells[g], low, high);
    out[g] = ServingPlusOne(low, high);
  }
  return out;
}

AnsiString TargetCandidate(const std::array<AnsiString, 6>& Cells, Integer SexState, Integer Age) {
  const std::array<AnsiString, 6> added = TargetAddLifeStage(Cells, SexState);
  std::array<AnsiString, kTargetRowValues> values;
  for (size_t i = 0; i < added.size(); ++i) values[i] = added[i];
  values[6] = TargetSalt(SexState, Age);
  values[7] = TargetPotassium(SexState, Age);
  return TargetRowText(values);
}

AnsiString TargetRowMessage(Integer Kind, Integer Row) {
  static const char* const kLines[5][2] = {
      {"貴方の性別・年齢・活動強度で%sの行を選択しています。", "後での加算を考え標準体重で算定しています"},
      {"前回の設定値より%sの行を選択しています。", "今回方の体格（身長や体重）は、考慮していません。"},
      {"貴方の性別・年齢・活動強度で%sの行を選択しています。", "貴方の目標体重より、算定しています。"},
      {"貴方の性別・年齢・活動強度で%sの行を選択しています。", "貴方の体格（身長や体重）は、考慮していません。"},
      {"貴方の目標エネルギ－で%sの行を選択しています。", "性別・年齢・活動強度+目標エネルギ－"},
  };
  const AnsiString crlf = "\r\n";
  AnsiString first, second;
  // An unknown kind only blanks the first two lines; the closing request still appears. Row 4
  // reads as 4 * 200 + 1400 = 2200, the reverse of TargetRowOfEnergy.
  if (Kind >= 0 && Kind < 5) {
    const AnsiString k = Format("(%dkcal)", {Row * kEnergyStep + kLowEnergy});
    first = Format(kLines[Kind][0], {k});
    second = kLines[Kind][1];
  }
  return crlf + first + crlf + second + crlf + crlf + "目標とするエネルギ－量の行を選択して下さい。";
}

std::array<AnsiString, 2> TargetPanelMessage(Integer N) {
  if (N == 0)
    return {"身体状況・食習慣などを考慮し、目標量の再設定が行えます。",
            "確認して、よろしければ、「ＯＫ」ボタンを押して下さい。"};
  if (N == 1) return {"主食..果実での範囲記号[～]は、数字[-]で代用します。", "  例　[4～6]　--＞　[4-6]　"};
  return {"", ""};
}

AnsiString TargetLifeStageCaption(const AnsiString& SexText) {
  return SexText + "の幸せな貴方には、一般用表からの選択後必要量を加算します。";
}

bool TargetKeyAccepted(Integer Col, char Key) {
  if (Key == '\b') return true;
  if ((Key >= '0' && Key <= '9') || Key == '.') return true;
  return Key == '-' && Col >= 1 && Col <= 5;
}

bool TargetRowComplete(std::array<AnsiString, kTargetRowValues>& Cells) {
  for (AnsiString& cell : Cells) {
    // Trim only decides emptiness; a filled cell keeps its blanks. With 1400, 4-5 and an empty
    // third cell, the array holds 4～5 when false is returned, and later cells keep their hyphens.
    if (Trim(cell).empty()) return false;
    cell = StringReplace(cell, "-", "～", {rfReplaceAll});
  }
  return true;
}

std::array<AnsiString, kTargetRowValues> TargetRowValues(const AnsiString& Text) {
  std::array<AnsiString, kTargetRowValues> values;
  const std::vector<AnsiString> fields = SplitFields(',', Text);
  for (size_t i = 0; i < values.size() && i < fields.size(); ++i) values[i] = fields[i];
  return values;
}

AnsiString TargetRowText(const std::array<AnsiString, kTargetRowValues>& Values) {
  AnsiString text;
  for (const AnsiString& v : Values) text += v + ",";
  return text;
}
