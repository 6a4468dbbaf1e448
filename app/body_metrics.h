// The body metrics of the current client: BMI and its class, standard and working target weight, the reference
// energy per kilogram, the activity factor, three daily energy requirements, the extra energy of a pregnancy
// or lactation stage and the waist flag. They are globals, recomputed whenever a client's record is loaded or
// edited, and the target-table profile the goal wizard hands to the target table. Main thread only.
#pragma once

#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"

// ---- The current client's body values ----

extern Single KHeight;         // cm
extern Single KWaist;          // cm
extern Single KBMI;
extern Single KKcalPerKg;      // reference energy per kg of body weight and day
extern Single KTarget;         // target weight as entered
extern Single KWeight;         // current weight, kg
extern Single KTargetWork;     // working target weight: within 2 kg of the current weight toward the standard
extern Single KStdWeight;      // kg
extern Single KEnergy[3];      // kcal/day at the current, the working target and the standard weight
extern Integer KSexState;      // 0 男, 1 女, 2-4 妊娠初期-後期, 5 授乳期; -1 unset
extern Integer KAge;
extern Integer KAgeGroup;      // 0-10, see AgeGroup
extern Integer KAgeGroup2;     // see AgeGroup2
extern Integer KStateAdd;      // extra energy of the life stage, kcal; kept apart from KEnergy
extern Integer KBmiClass;      // 0-3
extern Integer KActivity;      // 0 低い, 1 普通, 2 高い; -1 unset
extern Single KActivityFactor;
extern Integer KWaistFlag;     // 0 within the limit, 1 above it, 2 not judged
extern AnsiString KBmiClassText;

// ---- Tables of the food balance guide ----

constexpr Integer kAgeGroupCount = 11;
constexpr Integer kSexStateCount = 6;
constexpr Integer kActivityCount = 3;
constexpr Integer kGuideEnergyRowCount = 9;

extern const char* const kBmiClassNames[4];
// Reference energy per kg and day by age group: the male row and the row of every other sex or life stage.
extern const Single kKcalPerKgMale[kAgeGroupCount];
extern const Single kKcalPerKgOther[kAgeGroupCount];
// Activity factor by activity level and age group.
extern const Single kActivityFactors[kActivityCount][kAgeGroupCount];
// Extra energy by sex or life stage, kcal.
extern const Integer kStateAddKcal[kSexStateCount];
// Life-stage notes of the target table by sex or life stage: stage, extra energy, extra servings.
extern const char* const kLifeStageNotes[kSexStateCount];
// The guide's energy rows (energy, then the servings of 主食, 副菜, 主菜), 1400 to 3000 kcal.
extern const char* const kGuideEnergyRows[kGuideEnergyRowCount];

// ---- Calculations ----

// Sets the measurements, BMI, weights, reference energy, activity factor and energies, the age, both age
// groups, the extra energy and the BMI class to 0, the class text to empty, the waist flag to 2 (not judged),
// and KSexState and KActivity to -1.
void ClearKaradaValues();

// Makes InitKojinKoz reset the body values too. The program calls it once at start, before the first client
// record is initialised.
void InstallBodyMetrics();

// height × height × 22 / 10000 for a height above 0, else 0.
Single CalcStdWeight(Single Height);

// 3-5 -> 1, 6-7 -> 2, 8-9 -> 3, 10-11 -> 4, 12-14 -> 5, 15-17 -> 6, 18-29 -> 7, 30-49 -> 8, 50-69 -> 9,
// 70-127 -> 10; any other age -> 0.
Integer AgeGroup(Integer Age);

// The second age grouping: over 18: 19-29 -> 5, 30-49 -> 7, 50-69 -> 9, 70 and more -> 11; 18 or less:
// below 4 -> 0, 4-12 -> 1, 13-18 -> 3. For a sex or life stage above 0 a result other than 0 is one higher.
Integer AgeGroup2(Integer SexState, Integer Age);

// The BMI class 0-3 of Bmi: below 18.5, below 25, below 29.9, else 3.
Integer BmiClassOf(Single Bmi);

// Reference energy, extra energy, activity factor, working target weight, the three energies and the waist
// flag from the current values. An unset sex (-1) takes the non-male row, no extra energy and waist flag 2.
// A sex or life stage above 5, an activity level outside 0-2 or an age outside -128..127 raises ERangeError.
void CalcEnergyNeeds();

// Clears the values, then, for a record with a name, takes the body values from K and computes the rest;
// false (values cleared) for a record without a name. The activity level is limited to 0-2.
bool CalcKaradaFromKojin(const TKojinKoz& K);

// As CalcKaradaFromKojin without the name test and without clearing first; writes the standard weight and
// the BMI back into K. Always true.
bool UpdateKojinKarada(TKojinKoz& K);

// ---- The target-table profile ----

struct TMokuhyouProfile {
  ShortInt SexState = -1;
  AnsiString SexText;  // 10 bytes
  ShortInt Age = 0;
  ShortInt Activity = -1;
};

extern TMokuhyouProfile MokuhyouProfile;

// Stores the profile the target table starts its client block from, the sex text cut to 10 bytes. Each number
// is read as a signed 8-bit value; when any of them is negative nothing is stored and the result is false.
bool SetMokuhyouProfile(Integer SexState, Integer Age, Integer Activity, const AnsiString& SexText);

// A saved target text of nine fields in the target table's row order: field 6 (energy), fields 0 to 4 (the
// groups), fields 7 and 8, joined with ",". Missing fields read as empty; an empty text gives an empty text.
AnsiString ReorderTargetRow(const AnsiString& Text);
