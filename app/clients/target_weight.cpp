/*
 * Turns weights, energy figures and body values into the numbers, colours and Japanese texts that
 * a goal-weight window and a comment panel display. The routines keep no state and touch no
 * control: callers pass values in and put the results on screen themselves. BodyCommentOf fills
 * four bars in one pass and leaves a second line empty where it has nothing to add.
 */
#include "app/clients/target_weight.h"

#include "base/text_utils.h"
#include "platform/rtl/format.h"

namespace {

constexpr double kRiceKcalPer100g = 168.0;
constexpr Single kWaistLimitMale = 84.9f;
constexpr Single kWaistLimitOther = 89.9f;
constexpr Single kWaistMarginWarn = 4.0f;

}  // namespace

Single SuggestTargetWeight(Single Current, Single Standard) {
  const Single d = Standard - Current;
  // The dead band of 1.9 lies just under the step of 2, so a step overshoots the standard by less
  // than 0.1: 60 against 61.95 gives 62. A wide gap still yields one step: 70 against 55 gives 68.
  if (d > 1.9f) return Current + 2;
  if (d < -1.9f) return Current - 2;
  return Current;
}

TWeightWarning WeightWarningOf(Single Current, Single Target) {
  TWeightWarning w;
  // Both tests are strict, and EndColor stays 0 while nothing is shown. From 60 kg, a target of 57
  // shows nothing, 56 the pale yellow and 53 the red; TColor holds red in its low byte.
  w.Shown = Current - 3 > Target;
  if (w.Shown) w.EndColor = Current - 6 > Target ? 0x0000FF : 0xD0FFFF;
  return w;
}

// The sign is kept: a need 84 kcal lower gives -50 g.
double RiceGramsOf(double EnergyDiff) { return EnergyDiff * 100 / kRiceKcalPer100g; }

std::array<AnsiString, 2> RiceNoteLines(Single Current, Single Target, double EnergyDiff) {
  return {Format("現体重%4.1fKｇ ⇒ 目標体重%4.1fKｇ　には", {Current, Target}),
          Format("1日のご飯に換算して　%4.0fgrに成ります。", {RiceGramsOf(EnergyDiff)})};
}

Single EnergyAtWeight(Single Weight, Single KcalPerKg, Single ActivityFactor) {
  return Weight * KcalPerKg * ActivityFactor;
}

std::array<AnsiString, 2> WeightButtonCaptions(Integer Button, Single Weight, Single Energy) {
  switch (Button) {
    case 0:
      return {Format("現体重(%4.1f)Kg  ", {Weight}), Format("　　　(%4.0f)kcal", {Energy})};
    case 1:
      return {Format("目標体重(%4.1f)Kg  ", {Weight}), Format("　　 　 (%4.0f)kcal", {Energy})};
    case 2:
      return {Format("標準体重(%4.1f)Kg  ", {Weight}), Format(" 　　　 (%4.0f)kcal", {Energy})};
    case 3:
      // A previous target has no energy line, so Energy is ignored here.
      return {Format("前回目標体重(%4.1f)Kg  ", {Weight}), ""};
    default:
      return {"", ""};
  }
}

AnsiString WeightEntryText(Single Weight) { return Format("  %4.1f", {Weight}); }

Single WeightOfEnteredText(const AnsiString& Text) { return static_cast<Single>(StrToIntLoose(Text)); }

AnsiString TargetWeightTitle(const AnsiString& Name) { return Format("%S 様の目標体重を設定して下さい。", {Name}); }

bool BodyCommentOf(const AnsiString& Name, const AnsiString& ActivityText, const TBodyCommentValues& V,
                   TBodyComment& Out) {
  // Cleared before the name is tested, so a false return leaves blank lines and -1 pictures, not
  // those of an earlier client.
  Out = TBodyComment();
  if (Name.empty()) return false;

  Out.Picture[0] = V.Portrait;
  const AnsiString who =
      Format("%S 様 　身長[ %4.1f ]Cm   現体重[ %4.1f ]Kg　・ ", {Name, V.Height, V.Weight});
  Out.First[0] = Format("%s標準体重は[ %4.1f ]Kg", {who, V.StdWeight});
  if (V.ChosenTarget > 0) Out.Second[0] = Format("目標体重[ %4.1f ]Kgでｾｯﾄされました。", {V.ChosenTarget});

  Out.First[1] = Format("貴方の身長・体重で計算されたBMIは [ %4.1f ]で,体型は[ %s ]です。", {V.Bmi, V.BmiClassText});
  Out.Second[1] = "標準値[22.0]の時一番病気になりにくい体型で,離れるほど有病率は高くなります。";

  Out.ActivityLabel = Format("活動強度「%s」時の", {ActivityText});
  Out.First[2] = Format("現体重[ %4.1f ]Kgを維持するの為の所要量は[ %4.0f ]Kcal です。", {V.Weight, V.EnergyCurrent});
  Out.Second[2] = Format("身長からの標準体重[ %4.1f ]Kg時の所要量は[ %4.0f ]Kcal です。", {V.StdWeight, V.EnergyStd});
  Out.Picture[2] = 15 + V.Activity;

  switch (V.WaistFlag) {
    case 0: {
      Out.First[3] = "現在メタボリックシンドロームへの、心配はありません。";
      // With SexState 1 and a waist of 87.0 the margin is 2.9, under 4, so the warning wins over
      // the BMI remark. From 4 cm upward the remark appears for a BmiClass above 1; otherwise the
      // second line stays empty.
      const Single margin = (V.SexState == 0 ? kWaistLimitMale : kWaistLimitOther) - V.Waist;
      if (margin < kWaistMarginWarn)
        Out.Second[3] = Format("でも注意しないと、残り [ %4.1f ] Cm で、仲間入りです。", {margin});
      else if (V.BmiClass > 1)
        Out.Second[3] = Format("とはいえ、肥満度が [ %4.1f ] なのが気になります。", {V.Bmi});
      Out.Picture[3] = 13;
      break;
    }
    case 1:
      Out.First[3] = "メタボリックシンドロームの疑いがあります。　　　危険要因「1.高血糖・2.高血圧・3.脂質異常」";
      Out.Second[3] = "危険要因　1）2）3）のうち、2つ以上を持つ人を有病者、1つの人を予備軍と定義されています。";
      Out.Picture[3] = 14;
      break;
    default:
      Out.First[3] = "胎児の時の栄養状態や体内環境が、その子の発育上大きな要因になります。";
      Out.Second[3] = "普段以上に食事のバランスと適正な運動が必要です。";
      Out.Picture[3] = 0;
      break;
  }
  return true;
}
