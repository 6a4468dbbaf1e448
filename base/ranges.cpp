/*
 * Reads ranges such as "1.5～8" from free text, packs them into one number and scores values
 * against them. Text goes through ExtractNumbers and ParseRange, which leaves an ordered pair. The
 * packed form is turned back into text before it is scored, so both forms follow the same rules.
 * An upper bound of 0 stands for a single value.
 */
#include "base/ranges.h"

#include <cmath>

#include "base/kana.h"
#include "base/text_utils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

constexpr double kEpsilon = 1e-9;

bool IsWhole(double x) { return std::fabs(x - std::round(x)) < kEpsilon; }

bool IsRangeChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ' '; }

}  // namespace

void OrderPair(double& low, double& high) {
  // A missing upper bound arrives as 0 and takes the lower one, so (5, 0) becomes (5, 5); (8, 3)
  // is swapped to (3, 8).
  if (high == 0) high = low;
  if (high < low) std::swap(low, high);
}

Integer ExtractNumbers(const AnsiString& text, TStrings* list) {
  list->Clear();
  const AnsiString t = Trim(ToHalfWidth(text));
  AnsiString run;
  bool hasDigit = false;
  auto endRun = [&] {
    if (hasDigit) list->Add(run);
    run.clear();
    hasDigit = false;
  };
  for (size_t i = 0; i < t.size(); i += CharLengthAt(t, i)) {
    // Blanks and dots stay inside a run, while a minus sign ends it, so the numbers listed carry
    // no sign.
    if (CharLengthAt(t, i) == 1 && IsRangeChar(t[i])) {
      run += t[i];
      hasDigit = hasDigit || (t[i] >= '0' && t[i] <= '9');
    } else {
      endRun();
    }
  }
  endRun();
  return list->Count();
}

void ParseRange(const AnsiString& text, double& low, double& high) {
  TStringList numbers;
  const Integer count = ExtractNumbers(text, &numbers);
  low = count > 0 ? StrToFloatLoose(numbers[0]) : 0;
  high = count > 1 ? StrToFloatLoose(numbers[1]) : 0;
  OrderPair(low, high);
}

double RangeMaxValue(const AnsiString& text) {
  double low, high;
  ParseRange(text, low, high);
  return std::max(low, high);
}

AnsiString RangeText(double low, double high) {
  return high > 0 ? Format("%g～%g", {low, high}) : Format("%g", {low});
}

bool TryRangeEncode(const AnsiString& rangeText, double& packed) {
  packed = 0;
  double low, high;
  ParseRange(rangeText, low, high);
  if (!IsWhole(low * 10)) return false;
  if (low == high) {
    packed = low;
    return true;
  }
  if (!IsWhole(high) || high < 2 || high > 99) return false;
  // The lower bound's single decimal leaves the next two places free for the upper one: "1.5～8"
  // packs to 1.508, which RangeDecodeText reads as 1508 and splits into 8 and 1.5.
  packed = low + high / 1000;
  return true;
}

double RangeEncode(const AnsiString& rangeText) {
  double packed;
  if (!TryRangeEncode(rangeText, packed)) {
    throw EConvertError(Format("目標の範囲 '%s' は記録できません（下限は小数1桁まで、上限は2～99の整数）",
                               {rangeText}));
  }
  return packed;
}

AnsiString RangeDecodeText(double packed) {
  const Int64 m = Round(static_cast<Extended>(packed) * 1000);
  if (m < 0) return Format("%g", {packed});
  const Int64 high = m % 100;
  const double low = static_cast<double>(m - high) / 1000;
  return RangeText(low, static_cast<double>(high));
}

double RangeScore(double value, double low, double high) {
  OrderPair(low, high);
  if (high == 0 || (low <= value && value <= high)) return 10;
  double score;
  if (value < low) {
    if (low <= 0) return 0;
    score = value / low * 10;
  } else {
    // Past the upper bound the score exceeds 10: 12 against 3～10 gives 12, while 2 against the
    // same range gives 6.6 after the cut.
    score = value / high * 10;
  }
  // The small lift keeps quotients such as 6.9999999 (meant as 7) from losing a tenth.
  return static_cast<double>(Trunc(score * 10 + kEpsilon)) / 10;
}

double RangeTextScore(const AnsiString& rangeText, double& bound, bool useLow, double value) {
  double low, high;
  ParseRange(rangeText, low, high);
  bound = useLow ? low : high;
  return RangeScore(value, low, high);
}

double PackedRangeScore(double& bound, bool useLow, double packed, double value) {
  return RangeTextScore(RangeDecodeText(packed), bound, useLow, value);
}

namespace {

// Round(Value + 0.45) as a 32-bit whole number; a value beyond 32 bits is refused as StrToIntLoose refuses
// it, never wrapped.
Integer RoundedBound(double Value) {
  const double shifted = Value + 0.45;
  // The negated test also refuses NaN, and it comes before Round so that the 64-bit result cannot
  // overflow. 2147483647.6 still passes here and is caught after rounding.
  if (!(shifted > static_cast<Extended>(INT32_MIN) - 1 && shifted < static_cast<Extended>(INT32_MAX) + 1)) {
    throw ERangeError(rtl_msg::SRangeError);
  }
  const Int64 rounded = Round(shifted);
  if (rounded < INT32_MIN || rounded > INT32_MAX) throw ERangeError(rtl_msg::SRangeError);
  return static_cast<Integer>(rounded);
}

}  // namespace

void RangeToInts(const AnsiString& rangeText, Integer& low, Integer& high) {
  double lo, hi;
  ParseRange(rangeText, lo, hi);
  if (hi < 0.1) hi = lo;
  // Adding 0.45 lifts a bound with one decimal to the next whole number: "1.2～3.5" gives 2 and 4,
  // while "3" stays 3.
  low = RoundedBound(lo);
  high = RoundedBound(hi);
}
