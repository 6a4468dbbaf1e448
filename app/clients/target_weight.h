// The rules of the target-weight window and the body comment panel: the suggested target weight, the warning
// against losing weight too fast, the rice equivalent of an energy change, the captions of the weight buttons
// and the four comment bars. Plain routines over the values they are given; the screens call them with the
// current client's body values.
#pragma once

#include <array>

#include "platform/rtl/sys_types.h"

// The suggestion without a previous target: current + 2 when standard - current > 1.9, current - 2 when it
// is below -1.9, else the current weight.
Single SuggestTargetWeight(Single Current, Single Standard);

// The too-fast-loss warning for a working target: shown when current - 3 > target, its gradient end colour
// $0000FF when current - 6 > target, else $D0FFFF.
struct TWeightWarning {
  bool Shown = false;
  Integer EndColor = 0;
};
TWeightWarning WeightWarningOf(Single Current, Single Target);

// Grams of cooked rice (168 kcal per 100 g) for an energy difference.
double RiceGramsOf(double EnergyDiff);
// The two lines of the rice note.
std::array<AnsiString, 2> RiceNoteLines(Single Current, Single Target, double EnergyDiff);

// The energy need at a weight: weight × energy per kg × activity factor.
Single EnergyAtWeight(Single Weight, Single KcalPerKg, Single ActivityFactor);

// The two captions of the weight buttons: 0 current, 1 target, 2 standard, 3 previous target (one line).
std::array<AnsiString, 2> WeightButtonCaptions(Integer Button, Single Weight, Single Energy);
// "  %4.1f" of a weight, as the entry shows it.
AnsiString WeightEntryText(Single Weight);
// The weight typed in the entry, rounded to a whole kilogram as Enter takes it.
Single WeightOfEnteredText(const AnsiString& Text);
// The title of the window for a client's name.
AnsiString TargetWeightTitle(const AnsiString& Name);

// The body values the comment panel reads.
struct TBodyCommentValues {
  Single Height = 0;
  Single Weight = 0;
  Single StdWeight = 0;
  Single ChosenTarget = 0;
  Single Bmi = 0;
  Integer BmiClass = 0;
  AnsiString BmiClassText;
  Single EnergyCurrent = 0;
  Single EnergyStd = 0;
  Integer SexState = 0;
  Single Waist = 0;
  Integer WaistFlag = 0;
  Integer Activity = 0;
  Integer Portrait = 0;
};

// The four bars' captions and pictures and the activity label.
struct TBodyComment {
  AnsiString First[4];
  AnsiString Second[4];
  Integer Picture[4] = {-1, -1, -1, -1};  // -1: none
  AnsiString ActivityLabel;
};
// The comment for a named client; false (nothing filled) for an empty name.
bool BodyCommentOf(const AnsiString& Name, const AnsiString& ActivityText, const TBodyCommentValues& V,
                   TBodyComment& Out);
