#include "app/clients/personal_frame.h"

#include "base/ages.h"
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
