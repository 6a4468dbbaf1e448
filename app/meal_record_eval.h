// A client's nine targets with their packed ranges, the scoring of a day against them, the evaluation mark
// (◎ ○ △ ×), the classes of the scores and the keys of the meal advice texts. The targets, the scores and
// the evaluation of the day on screen are globals that live for the whole run. Main thread only.
#pragma once

#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"

class TJvRichEdit;
class TStringGrid;

// ---- Targets ----
//
// Targets 1-5 the five groups, 6 the total servings, 7 energy (kcal), 8 salt (g), 9 the chosen nutrient;
// Mokuhyou(i) is MokHyouVals[i - 1].
TMokHyouVal& Mokuhyou(Integer Index);
// The nine range texts, each followed by ",".
extern AnsiString MokuhyouText;
// The target row: energy, the five groups, salt and the nutrient, joined by ",".
extern AnsiString MokuhyouRowText;
// Set after the goal wizard saved new targets: a loaded day then shows the targets in force.
extern bool UseCurTargets;

void ClearMokuhyou();
// The target of a range text; a text that cannot be packed raises EConvertError.
TMokHyouVal MokuhyouFromText(const AnsiString& Text);
// The target of a packed number's text.
TMokHyouVal MokuhyouFromPacked(const AnsiString& NumberText);
// A row of the target table (column 0 energy, 1-5 the groups, 6 salt, 7 the nutrient): the nine targets,
// the total servings being the sum of the groups' high bounds; returns MokuhyouText.
AnsiString MokuhyouFromGridRow(TStringGrid* Grid, Integer Row);
// A K_Msav record's texts (elements 0-23): the nine targets from the packed fields; returns MokuhyouText.
AnsiString MokuhyouFromMsavRow(const AnsiString* Fields);
// The packed targets into a K_Msav record's texts: elements 4-8 the groups, 11 energy, 12 salt and
// 13 + Sys_SelEiyou the nutrient; the other elements keep what they hold.
void MokuhyouToMsavRow(AnsiString* Fields);

// ---- Scores and evaluation ----

// The day's scores: 0-4 the five groups, 5-7 the total servings of breakfast, lunch and dinner, 8 the day's
// total servings, 9 its energy. 10 is on target.
extern Integer DayScores[10];
// Classes of DayScores[i - 1] at index i (1-10).
extern Integer ScoreClass5[11];
extern Integer ScoreClass3[11];
// The evaluation of the day on screen (CurShokujiHyouka).
extern TShokujiHyouka& CurHyouka;

// The cells DayEvaluation reads, [column][row] as in the totals grid of the daily screen: rows 2-4 the meal
// totals, row 6 the day totals, row 7 the target texts; columns 1-5 the groups, 6 the total servings,
// 7 energy.
struct TDayTotalsCells {
  AnsiString Cell[8][8];
};
TDayTotalsCells DayTotalsCellsOf(TStringGrid* Grid);

// The meal range of a total-servings target: t - 1 to t + 1 with t the whole part of a third of it.
AnsiString MealTargetRange(double TotalTarget);
// Scores the day into DayScores, sets CurHyouka and returns the evaluation value (the scores' sum div 10).
Integer DayEvaluationOf(const TDayTotalsCells& Cells);
Integer DayEvaluation(TStringGrid* Grid);

// ◎ for 9-11 (level 0), ○ for 8 and 12 (1), △ for 7 and 13 (2), × otherwise (3); Text " mark:value".
TShokujiHyouka MakeHyouka(Integer Value);
Integer LevelOfValue(Integer Value);
// Round(a / b × 10), with b 1 when it is 0.
Integer RatioScore(double A, double B);

// ScoreClass5 and ScoreClass3 of the ten DayScores.
void EvalClasses();
// ",Ac_m,Ar_c5,Aa_c3" for breakfast (Ah_ lunch, Ay_ dinner), m = 1-3, the three joined.
AnsiString MealAdviceKeys();
// Loads the advice sections of MealAdviceKeys from Tavelin.Dfn into the rich edit.
bool MealAdviceShow(TJvRichEdit* Edit);
// The animation of CurHyouka's level in the btext folder.
AnsiString EvalAnimationPath();
