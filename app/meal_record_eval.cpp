/*
 * Turns a client's stored or typed target ranges into nine global targets, and scores a day's
 * totals against target texts. Targets come in from a grid row or a record's packed fields, and
 * the joined texts are rebuilt from them. Scoring does not read these globals: it takes both
 * totals and targets from the grid cells, then leaves its results in DayScores and CurHyouka.
 * EvalClasses has to run after scoring and before the advice keys are built, because the keys read
 * the classes and not the scores. The animation depends on CurHyouka alone.
 */
#include "app/meal_record_eval.h"

#include <cstdint>

#include "app/meal_record_rows.h"
#include "base/folders.h"
#include "services/help_dfn.h"
#include "base/ranges.h"
#include "base/text_utils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/grids.h"

AnsiString MokuhyouText;
AnsiString MokuhyouRowText;
bool UseCurTargets = false;
Integer DayScores[10] = {};
Integer ScoreClass5[11] = {};
Integer ScoreClass3[11] = {};
// A reference, so assigning to CurHyouka overwrites the shared CurShokujiHyouka itself.
TShokujiHyouka& CurHyouka = CurShokujiHyouka;

namespace {

// The negated test also rejects NaN, for which both comparisons are false; casting such a value to
// Integer would be undefined. Round takes halves to the even neighbour, so 2.5 gives 2.
Integer RoundScore(double Score) {
  if (!(Score > INT32_MIN && Score < INT32_MAX)) throw ERangeError(rtl_msg::SRangeError);
  return static_cast<Integer>(Round(Score));
}

void JoinTargetTexts() {
  MokuhyouText.clear();
  for (Integer i = 1; i <= kMokHyouCount; ++i) MokuhyouText += Mokuhyou(i).RangeText + ",";
}

}  // namespace

// Indexes are 1-based, and the result is a reference: assigning to it changes the global target.
TMokHyouVal& Mokuhyou(Integer Index) {
  if (Index < 1 || Index > kMokHyouCount) throw ERangeError(rtl_msg::SRangeError);
  return MokHyouVals[Index - 1];
}

void ClearMokuhyou() {
  for (TMokHyouVal& t : MokHyouVals) t = TMokHyouVal();
  MokuhyouText.clear();
  MokuhyouRowText.clear();
}

TMokHyouVal MokuhyouFromText(const AnsiString& Text) {
  TMokHyouVal t;
  t.RangeText = Text;
  t.Packed = RangeEncode(Text);
  t.High = RangeMaxValue(Text);
  return t;
}

TMokHyouVal MokuhyouFromPacked(const AnsiString& NumberText) {
  TMokHyouVal t;
  const double x = StrToFloatLoose(NumberText);
  t.RangeText = RangeDecodeText(x);
  t.Packed = x;
  t.High = RangeMaxValue(t.RangeText);
  return t;
}

// The old targets are cleared first, so a cell that cannot be packed leaves the targets before it
// filled, MokuhyouRowText set and MokuhyouText empty.
AnsiString MokuhyouFromGridRow(TStringGrid* Grid, Integer Row) {
  ClearMokuhyou();
  MokuhyouRowText = Grid->Rows(Row)->CommaText();
  double highSum = 0;
  for (Integer i = 1; i <= 5; ++i) {
    Mokuhyou(i) = MokuhyouFromText(Grid->Cells(i, Row));
    highSum += Mokuhyou(i).High;
  }
  // Highs of 7, 6, 5, 2 and 2 make the total target the single value 22, not a range.
  Mokuhyou(6) = MokuhyouFromText(FloatToPlainText(highSum));
  Mokuhyou(7) = MokuhyouFromText(Grid->Cells(0, Row));
  Mokuhyou(8) = MokuhyouFromText(Grid->Cells(6, Row));
  Mokuhyou(9) = MokuhyouFromText(Grid->Cells(7, Row));
  JoinTargetTexts();
  return MokuhyouText;
}

// The nutrient choice is checked before anything is cleared, so a bad Sys_SelEiyou leaves the
// previous targets intact.
AnsiString MokuhyouFromMsavRow(const AnsiString* Fields) {
  if (Sys_SelEiyou < 0 || Sys_SelEiyou > 6) throw ERangeError(rtl_msg::SRangeError);
  ClearMokuhyou();
  AnsiString groups;
  double highSum = 0;
  for (Integer i = 1; i <= 5; ++i) {
    Mokuhyou(i) = MokuhyouFromPacked(Fields[3 + i]);
    groups += "," + Mokuhyou(i).RangeText;
    highSum += Mokuhyou(i).High;
  }
  Mokuhyou(6) = MokuhyouFromPacked(FloatToPlainText(highSum));
  const AnsiString& nutrient = Fields[13 + Sys_SelEiyou];
  Mokuhyou(7) = MokuhyouFromPacked(Fields[11]);
  Mokuhyou(8) = MokuhyouFromPacked(Fields[12]);
  Mokuhyou(9) = MokuhyouFromPacked(nutrient);
  // The groups appear here as decoded ranges, while energy, salt and the nutrient keep the
  // record's own text.
  MokuhyouRowText = Format("%s%s,%s,%s", {Fields[11], groups, Fields[12], nutrient});
  JoinTargetTexts();
  return MokuhyouText;
}

// Target 6 is not written: MokuhyouFromMsavRow rebuilds it from the groups' high bounds.
void MokuhyouToMsavRow(AnsiString* Fields) {
  if (Sys_SelEiyou < 0 || Sys_SelEiyou > 6) throw ERangeError(rtl_msg::SRangeError);
  for (Integer i = 1; i <= 5; ++i) Fields[3 + i] = FloatToPlainText(Mokuhyou(i).Packed);
  Fields[11] = FloatToPlainText(Mokuhyou(7).Packed);
  Fields[12] = FloatToPlainText(Mokuhyou(8).Packed);
  Fields[13 + Sys_SelEiyou] = FloatToPlainText(Mokuhyou(9).Packed);
}

TDayTotalsCells DayTotalsCellsOf(TStringGrid* Grid) {
  TDayTotalsCells cells;
  for (Integer c = 0; c < 8; ++c) {
    for (Integer r = 0; r < 8; ++r) cells.Cell[c][r] = Grid->Cells(c, r);
  }
  return cells;
}

AnsiString MealTargetRange(double TotalTarget) {
  const Integer t = RoundScore(static_cast<double>(Int(TotalTarget / 3)));
  return Format("%d～%d", {t - 1, t + 1});
}

Integer DayEvaluationOf(const TDayTotalsCells& Cells) {
  double bound = 0;
  Integer s[11] = {};
  for (Integer i = 1; i <= 5; ++i) {
    s[i] = RoundScore(RangeTextScore(Cells.Cell[i][7], bound, false, StrToFloatLoose(Cells.Cell[i][6])));
  }
  // The meals are scored against the range text itself: for every range that packs this is the score of
  // its packed form, and a small or missing target (which would not pack) still scores.
  const AnsiString meal = MealTargetRange(StrToFloatLoose(Cells.Cell[6][7]));
  // Scores 6, 7 and 8 read rows 2, 3 and 4 of the total-servings column, hence i - 4.
  for (Integer i = 6; i <= 8; ++i) {
    s[i] = RoundScore(RangeTextScore(meal, bound, false, StrToFloatLoose(Cells.Cell[6][i - 4])));
  }
  s[9] = RoundScore(
      PackedRangeScore(bound, false, StrToFloatLoose(Cells.Cell[6][7]), StrToFloatLoose(Cells.Cell[6][6])));
  s[10] = RoundScore(
      PackedRangeScore(bound, false, StrToFloatLoose(Cells.Cell[7][7]), StrToFloatLoose(Cells.Cell[7][6])));
  Integer sum = 0;
  for (Integer i = 1; i <= 10; ++i) {
    DayScores[i - 1] = s[i];
    sum += s[i];
  }
  // Integer division drops the remainder: a sum of 79 gives 7 and the mark △, not 8.
  const Integer value = sum / 10;
  CurHyouka = MakeHyouka(value);
  return value;
}

Integer DayEvaluation(TStringGrid* Grid) { return DayEvaluationOf(DayTotalsCellsOf(Grid)); }

Integer LevelOfValue(Integer Value) {
  if (Value >= 9 && Value <= 11) return 0;
  if (Value == 8 || Value == 12) return 1;
  if (Value == 7 || Value == 13) return 2;
  return 3;
}

TShokujiHyouka MakeHyouka(Integer Value) {
  static const char* const kMarks[4] = {"◎", "○", "△", "×"};
  TShokujiHyouka h;
  h.Value = Value;
  h.Level = LevelOfValue(Value);
  h.Text = Format(" %s:%d", {kMarks[h.Level], Value});
  return h;
}

Integer RatioScore(double A, double B) {
  if (B == 0) B = 1;
  return RoundScore(A / B * 10);
}

// c5 starts at 5, which catches negative scores as well as those from 14 up. The two scales cut at
// different points: 13 is class 4 of the first and 3 of the second.
void EvalClasses() {
  for (Integer i = 1; i <= 10; ++i) {
    const Integer s = DayScores[i - 1];
    Integer c5 = 5;
    if (s == 0 || s == 1) c5 = 0;
    else if (s >= 2 && s <= 6) c5 = 1;
    else if (s >= 7 && s <= 8) c5 = 2;
    else if (s >= 9 && s <= 11) c5 = 3;
    else if (s >= 12 && s <= 13) c5 = 4;
    ScoreClass5[i] = c5;
    ScoreClass3[i] = s < 8 ? 1 : (s <= 12 ? 2 : 3);
  }
}

AnsiString MealAdviceKeys() {
  static const char* const kMealSections[3] = {"Aa_%d", "Ah_%d", "Ay_%d"};
  AnsiString keys;
  for (Integer m = 1; m <= 3; ++m) {
    const Integer score = 5 + m;  // class index of the meal's score
    keys += "," + Format("Ac_%d", {m}) + "," + Format("Ar_%d", {ScoreClass5[score]}) + "," +
            Format(kMealSections[m - 1], {ScoreClass3[score]});
  }
  return keys;
}

bool MealAdviceShow(TJvRichEdit* Edit) {
  return DfnSectionsToRichEdit("Tavelin.Dfn", MealAdviceKeys(), Edit);
}

AnsiString EvalAnimationPath() {
  static const char* const kNames[4] = {"\\Tavelin21.gif", "\\Tavelin23.gif", "\\Tavelin24.gif", "\\Tavelin22.gif"};
  // A level outside 0-2 takes the last picture, the one for ×, so the index stays inside kNames.
  const Integer level = CurHyouka.Level >= 0 && CurHyouka.Level <= 2 ? CurHyouka.Level : 3;
  return BTextFolder + kNames[level];
}
