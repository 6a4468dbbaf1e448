/*
 * Computes the body and energy values of one client and keeps them in globals that other code
 * reads directly. CalcKaradaFromKojin and UpdateKojinKarada both pass the record through
 * TakeKojin, which stores the inputs, derives BMI, class and standard weight, and then calls
 * CalcEnergyNeeds. That last step reads only the globals, so they must be set before it runs. The
 * target-table profile and the reordering of a saved target row stand apart from these values.
 */
#include "app/body_metrics.h"

#include <vector>

#include "platform/rtl/exceptions.h"

// The starting values equal those ClearKaradaValues sets, so the state before the first client
// reads the same as after a reset.
Single KHeight = 0;
Single KWaist = 0;
Single KBMI = 0;
Single KKcalPerKg = 0;
Single KTarget = 0;
Single KWeight = 0;
Single KTargetWork = 0;
Single KStdWeight = 0;
Single KEnergy[3] = {0, 0, 0};
Integer KSexState = -1;
Integer KAge = 0;
Integer KAgeGroup = 0;
Integer KAgeGroup2 = 0;
Integer KStateAdd = 0;
Integer KBmiClass = 0;
Integer KActivity = -1;
Single KActivityFactor = 0;
Integer KWaistFlag = 2;
AnsiString KBmiClassText;

TMokuhyouProfile MokuhyouProfile;

const char* const kBmiClassNames[4] = {"痩せすぎ", "健康的", "肥満体型", "高肥満体型"};

// Column 0 of these tables serves every age AgeGroup puts in no band, such as 2.
const Single kKcalPerKgMale[kAgeGroupCount] = {61.0f, 54.8f, 44.3f, 40.8f, 37.4f, 31.0f,
                                               27.0f, 24.0f, 22.3f, 21.5f, 21.5f};
const Single kKcalPerKgOther[kAgeGroupCount] = {59.7f, 52.2f, 41.9f, 38.3f, 34.8f, 29.6f,
                                                25.3f, 22.1f, 21.7f, 20.7f, 20.7f};

// Row is the activity level, column the age group: level 1 at age 35 (group 8) gives 1.75.
const Single kActivityFactors[kActivityCount][kAgeGroupCount] = {
    {1.35f, 1.45f, 1.35f, 1.4f, 1.45f, 1.45f, 1.55f, 1.5f, 1.5f, 1.5f, 1.45f},
    {1.35f, 1.45f, 1.55f, 1.6f, 1.65f, 1.65f, 1.75f, 1.75f, 1.75f, 1.75f, 1.7f},
    {1.35f, 1.45f, 1.75f, 1.8f, 1.85f, 1.85f, 1.95f, 2.0f, 2.0f, 2.0f, 1.95f},
};

const Integer kStateAddKcal[kSexStateCount] = {0, 0, 50, 250, 450, 350};

// The kcal figures repeat kStateAddKcal as text, so a change there has to be made here too.
const char* const kLifeStageNotes[kSexStateCount] = {
    "",
    "",
    "妊娠初期,ｴﾈﾙｷﾞ-+50kcal",
    "妊娠中期,ｴﾈﾙｷﾞ-+250kcal,副菜+1,主菜+1,果物+1",
    "妊娠後期,ｴﾈﾙｷﾞ-+450kcal,主食+1,副菜+1,主菜+1,乳製品+1,果物+1",
    "授乳期　,ｴﾈﾙｷﾞ-+350kcal,主食+1,副菜+1,主菜+1,乳製品+1,果物+1",
};

const char* const kGuideEnergyRows[kGuideEnergyRowCount] = {
    "1400,4～5,5～6,3～4,", "1600,4～5,5～6,3～4,", "1800,4～5,5～6,3～4,",
    "2000,5～7,5～6,3～5,", "2200,5～7,5～6,3～5,", "2400,6～8,6～7,4～6,",
    "2600,6～8,6～7,4～6,", "2800,6～8,6～7,4～6,", "3000,6～8,6～7,4～6,",
};

namespace {

// Waist limits, cm: men, and women outside pregnancy.
constexpr Single kWaistLimitMale = 84.9f;
constexpr Single kWaistLimitFemale = 89.9f;

// The working target stays within this many kg of the current weight.
constexpr Single kTargetStep = 2.0f;

[[noreturn]] void RaiseRange() { throw ERangeError(rtl_msg::SRangeError); }

// The body values of K, then the BMI, its class, the standard weight and the energies.
void TakeKojin(const TKojinKoz& K) {
  KSexState = K.SexState;
  KAge = K.Age;
  // Limited here because the level is a row index of kActivityFactors: -1 becomes 0 and 100
  // becomes 2.
  KActivity = K.Activity < 1 ? 0 : (K.Activity > 2 ? 2 : K.Activity);
  KHeight = K.Height;
  KWeight = K.Weight;
  KWaist = K.Waist;
  KTarget = K.TargetWeight;
  // Starts as the entered target; CalcEnergyNeeds replaces it only when the weight is more than 2
  // kg from the standard.
  KTargetWork = K.TargetWeight;
  // Without a height there is no BMI, and no class to name.
  KBMI = KHeight > 0 ? KWeight / (KHeight * KHeight) * 10000.0f : 0.0f;
  KStdWeight = CalcStdWeight(KHeight);
  KBmiClass = BmiClassOf(KBMI);
  KBmiClassText = KHeight > 0 ? kBmiClassNames[KBmiClass] : "";
  CalcEnergyNeeds();
}

}  // namespace

void ClearKaradaValues() {
  KHeight = 0;
  KWaist = 0;
  KBMI = 0;
  KKcalPerKg = 0;
  KTarget = 0;
  KWeight = 0;
  KTargetWork = 0;
  KStdWeight = 0;
  for (Single& e : KEnergy) e = 0;
  KSexState = -1;
  KAge = 0;
  KAgeGroup = 0;
  KAgeGroup2 = 0;
  KStateAdd = 0;
  KBmiClass = 0;
  KActivity = -1;
  KActivityFactor = 0;
  KWaistFlag = 2;
  KBmiClassText.clear();
}

void InstallBodyMetrics() { SetClearKaradaValuesHook(ClearKaradaValues); }

// The test for a positive height matters because squaring would turn -10 into a weight of 0.22 kg.
Single CalcStdWeight(Single Height) { return Height > 0 ? Height * Height * 22.0f / 10000.0f : 0.0f; }

Integer AgeGroup(Integer Age) {
  if (Age >= 3 && Age <= 5) return 1;
  if (Age >= 6 && Age <= 7) return 2;
  if (Age >= 8 && Age <= 9) return 3;
  if (Age >= 10 && Age <= 11) return 4;
  if (Age >= 12 && Age <= 14) return 5;
  if (Age >= 15 && Age <= 17) return 6;
  if (Age >= 18 && Age <= 29) return 7;
  if (Age >= 30 && Age <= 49) return 8;
  if (Age >= 50 && Age <= 69) return 9;
  if (Age >= 70 && Age <= 127) return 10;
  return 0;
}

// The base groups are odd from 1 up, which leaves the even number above each for women and life
// stages: age 35 gives 7 for a man and 8 for a woman.
Integer AgeGroup2(Integer SexState, Integer Age) {
  Integer group;
  if (Age > 18) {
    group = Age <= 29 ? 5 : Age <= 49 ? 7 : Age <= 69 ? 9 : 11;
  } else {
    group = Age < 4 ? 0 : Age <= 12 ? 1 : 3;
  }
  if (SexState > 0 && group != 0) ++group;
  return group;
}

Integer BmiClassOf(Single Bmi) {
  if (Bmi < 18.5f) return 0;
  if (Bmi < 25.0f) return 1;
  if (Bmi < 29.9f) return 2;
  return 3;
}

void CalcEnergyNeeds() {
  // All three checks come before the first table access and the first assignment, so a raised
  // error leaves the earlier results as they were.
  if (KAge < -128 || KAge > 127) RaiseRange();
  if (KSexState < -1 || KSexState >= kSexStateCount) RaiseRange();
  if (KActivity < 0 || KActivity >= kActivityCount) RaiseRange();

  KAgeGroup2 = AgeGroup2(KSexState, KAge);
  KAgeGroup = AgeGroup(KAge);
  KKcalPerKg = KSexState == 0 ? kKcalPerKgMale[KAgeGroup] : kKcalPerKgOther[KAgeGroup];
  KStateAdd = KSexState >= 0 ? kStateAddKcal[KSexState] : 0;
  KActivityFactor = kActivityFactors[KActivity][KAgeGroup];

  // At 160 cm the standard is 56.32 kg: 60 kg gives 58, 50 kg gives 52. At 57 kg neither branch
  // runs and KTargetWork keeps what the caller put there.
  const Single d = KWeight - KStdWeight;
  if (d > kTargetStep) {
    KTargetWork = KWeight - kTargetStep;
  } else if (d < -kTargetStep) {
    KTargetWork = KWeight + kTargetStep;
  }

  const Single weights[3] = {KWeight, KTargetWork, KStdWeight};
  for (int i = 0; i < 3; ++i) KEnergy[i] = weights[i] * KKcalPerKg * KActivityFactor;

  switch (KSexState) {
    case 0:
      // Both sides are Single, so a waist entered as 84.9 equals the limit and is not above it.
      KWaistFlag = KWaist > kWaistLimitMale ? 1 : 0;
      break;
    case 1:
    case 2:
    case 5:
      KWaistFlag = KWaist > kWaistLimitFemale ? 1 : 0;
      break;
    default:  // pregnancy from the second stage on, or no sex given
      KWaistFlag = 2;
      break;
  }
}

bool CalcKaradaFromKojin(const TKojinKoz& K) {
  ClearKaradaValues();
  if (K.Name.empty()) return false;
  TakeKojin(K);
  return true;
}

bool UpdateKojinKarada(TKojinKoz& K) {
  // No clearing is needed, since TakeKojin and CalcEnergyNeeds together assign every body value.
  // If they raise, K is still unchanged.
  TakeKojin(K);
  K.BMI = KBMI;
  K.StdWeight = KStdWeight;
  return true;
}

bool SetMokuhyouProfile(Integer SexState, Integer Age, Integer Activity, const AnsiString& SexText) {
  // Narrowed before the sign test, so 200 turns into -56 and is refused.
  const ShortInt sex = static_cast<ShortInt>(SexState);
  const ShortInt age = static_cast<ShortInt>(Age);
  const ShortInt activity = static_cast<ShortInt>(Activity);
  if (sex < 0 || age < 0 || activity < 0) return false;
  MokuhyouProfile.SexState = sex;
  MokuhyouProfile.SexText = ShortText(SexText, 10);
  MokuhyouProfile.Age = age;
  MokuhyouProfile.Activity = activity;
  return true;
}

AnsiString ReorderTargetRow(const AnsiString& Text) {
  if (Text.empty()) return AnsiString();
  std::vector<AnsiString> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = Text.find(',', start);
    if (comma == AnsiString::npos) {
      fields.push_back(Text.substr(start));
      break;
    }
    fields.push_back(Text.substr(start, comma - start));
    start = comma + 1;
  }
  // Field 5 is never asked for, and fields past the ninth, such as the empty one after a trailing
  // comma, are ignored.
  auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : AnsiString(); };
  AnsiString row = field(6);
  for (size_t i = 0; i <= 4; ++i) row += "," + field(i);
  row += "," + field(7) + "," + field(8);
  return row;
}
