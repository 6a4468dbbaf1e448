// The number functions of EvaluateFunction. A NULL argument gives NULL. Outside their domain ACOS, ASIN, COT,
// EXP, LOG and LOG10 give NULL as well, while COS, SIN, TAN, SQRT, ATAN, ATAN2, POWER, DEGREES and RADIANS
// raise the floating-point error (EInvalidOp, EZeroDivide, EOverflow) to the caller of the evaluation.
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include "db/expr/expression_functions_eval.h"
#include "db/expr/expression_values.h"
#include "db/expr/value_conversion.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr Byte kMaxFloatDecimals = 20;
constexpr Byte kMaxCurrencyDecimals = 4;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// base ^ exponent for a whole exponent, by repeated squaring.
long double PowerByWholeExponent(long double base, Int64 exponent) {
  const bool negative = exponent < 0;
  unsigned long long e = negative ? 0ULL - static_cast<unsigned long long>(exponent) : static_cast<unsigned long long>(exponent);
  long double result = 1;
  long double factor = base;
  while (e != 0) {
    if (e & 1) result *= factor;
    e >>= 1;
    if (e != 0) factor *= factor;
  }
  return negative ? 1 / result : result;
}

long double Power(long double base, long double exponent) {
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  if (base == 0) throw EZeroDivide(rtl_msg::SZeroDivide);
  if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0L) {
    return PowerByWholeExponent(base, static_cast<Int64>(exponent));
  }
  return std::exp(exponent * std::log(base));
}

// A pseudo-random number in [0, 1); the generator is seeded once per process and shared under a lock.
long double NextRandom() {
  static std::mutex lock;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return std::generate_canonical<long double, 64>(generator);
}

// The decimals argument of ROUND and TRUNC within 0..limit; a negative count is 0.
Byte DecimalsOf(const TExpToken* argument, Byte limit) {
  if (!argument) return 0;
  const Integer d = GetIntegerValue(argument->DataType, argument->Value());
  return static_cast<Byte>(std::clamp<Integer>(d, 0, limit));
}

// Whole numbers of a BCD or float value toward the ceiling or the floor, as a largeint.
void CeilingOrFloor(TExpToken& node, const TExpToken& a) {
  const bool up = node.Code == kFnCeiling;
  const TNumber n = ReadNumber(a);
  switch (n.Kind) {
    case nkExact: StoreExactResult(node, n.Exact); return;
    case nkBcd: {
      Int128 whole = n.Units / 10000;
      const Int64 rest = n.Units % 10000;
      if (up && rest > 0) ++whole;
      if (!up && rest < 0) --whole;
      StoreExactResult(node, whole);
      return;
    }
    case nkFloat: {
      const long double v = up ? std::ceil(n.Float) : std::floor(n.Float);
      if (!std::isfinite(v) || v < -9223372036854775808.0L || v >= 9223372036854775808.0L) {
        SetNullValue(node);
        return;
      }
      StoreExactResult(node, static_cast<Int64>(v));
      return;
    }
    default: SetNullValue(node); return;
  }
}

void Absolute(TExpToken& node, const TExpToken& a) {
  const TNumber n = ReadNumber(a);
  switch (n.Kind) {
    case nkExact: StoreExactResult(node, n.Exact < 0 ? -Int128(n.Exact) : Int128(n.Exact)); return;
    case nkFloat: StoreFloatResult(node, std::fabs(n.Float)); return;
    case nkBcd: StoreUnitsResult(node, n.Units < 0 ? -Int128(n.Units) : Int128(n.Units)); return;
    default: SetNullValue(node); return;
  }
}

void RoundOrTruncate(TExpToken& node, const TExpToken& a, const TExpToken* decimals) {
  const bool round = node.Code == kFnRound;
  const TNumber n = ReadNumber(a);
  switch (n.Kind) {
    case nkExact: StoreExactResult(node, n.Exact); return;
    case nkFloat: {
      const Byte d = DecimalsOf(decimals, kMaxFloatDecimals);
      const double v = static_cast<double>(n.Float);
      StoreFloatResult(node, round ? RoundFloatDecimals(d, v) : TruncateFloatDecimals(d, v));
      return;
    }
    case nkBcd: {
      const Byte d = DecimalsOf(decimals, kMaxCurrencyDecimals);
      try {
        const Currency c = round ? RoundCurrencyDecimals(d, Currency{n.Units}) : TruncateCurrencyDecimals(d, Currency{n.Units});
        StoreUnitsResult(node, c.Value);
      } catch (const EOverflow&) {
        SetNullValue(node);
      }
      return;
    }
    default: SetNullValue(node); return;
  }
}

// A result of a function whose floating-point errors are not caught: NaN is an invalid operation (the square
// root of a negative number, the logarithm inside POWER of one), and a result beyond the double range an
// overflow, each raised as the runtime raises it.
void StoreUncaughtFloatResult(TExpToken& node, long double v) {
  if (std::isnan(v)) throw EInvalidOp(rtl_msg::SInvalidOp);
  if (std::fabs(v) > std::numeric_limits<double>::max()) throw EOverflow(rtl_msg::SOverflow);
  StoreValue<double>(node.Value(), static_cast<double>(v));
}

// Whether a floating-point error of the function makes its result NULL rather than reaching the caller.
bool CatchesFloatErrors(Byte code) {
  return code == kFnAcos || code == kFnAsin || code == kFnCot || code == kFnExp || code == kFnLog ||
         code == kFnLog10;
}

// The functions of one float argument.
bool FloatFunction(Byte code, long double x, long double& y) {
  switch (code) {
    case kFnAcos: y = std::acos(x); return true;
    case kFnAsin: y = std::asin(x); return true;
    case kFnAtan: y = std::atan(x); return true;
    case kFnCos: y = std::cos(x); return true;
    case kFnCot: y = 1 / std::tan(x); return true;
    case kFnDegrees: y = x * 180 / kPi; return true;
    case kFnExp: y = std::exp(x); return true;
    case kFnLog: y = x > 0 ? std::log(x) : NAN; return true;
    case kFnLog10: y = x > 0 ? std::log10(x) : NAN; return true;
    case kFnRadians: y = x * kPi / 180; return true;
    case kFnSin: y = std::sin(x); return true;
    case kFnSqrt: y = std::sqrt(x); return true;
    case kFnTan: y = std::tan(x); return true;
    default: return false;
  }
}

}  // namespace

bool EvaluateNumberFunction(TExpToken& node, const TEvaluationScope& scope) {
  const Byte code = node.Code;
  TExpToken* a = node.GetArgument(0);
  TExpToken* b = node.GetArgument(1);
  auto evaluate_all = [&]() {
    if (a) scope.Evaluate(a);
    if (b) scope.Evaluate(b);
    return !(a && a->IsNull) && !(b && b->IsNull);
  };
  switch (code) {
    case kFnPi: StoreValue<double>(node.Value(), static_cast<double>(kPi)); return true;
    case kFnRand: {
      if (a) scope.Evaluate(a);
      if (!a || a->IsNull) {
        StoreValue<double>(node.Value(), static_cast<double>(NextRandom()));
        return true;
      }
      const Integer range = GetIntegerValue(a->DataType, a->Value());
      if (range <= 0) {
        SetNullValue(node);
        return true;
      }
      const Integer pick = std::min<Integer>(range - 1, static_cast<Integer>(NextRandom() * range));
      StoreValue<double>(node.Value(), pick);
      return true;
    }
    case kFnAbs: case kFnRound: case kFnTruncate: case kFnCeiling: case kFnFloor: case kFnSign:
    case kFnAtan2: case kFnPower:
      break;
    default: {
      long double y;
      if (!FloatFunction(code, 0, y)) return false;
      if (!evaluate_all()) {
        SetNullValue(node);
        return true;
      }
      FloatFunction(code, GetFloatValue(a->DataType, a->Value()), y);
      if (CatchesFloatErrors(code)) {
        StoreFloatResult(node, y);
      } else {
        StoreUncaughtFloatResult(node, y);
      }
      return true;
    }
  }
  if (!evaluate_all()) {
    SetNullValue(node);
    return true;
  }
  switch (code) {
    case kFnAbs: Absolute(node, *a); return true;
    case kFnRound: case kFnTruncate: RoundOrTruncate(node, *a, b); return true;
    case kFnCeiling: case kFnFloor: CeilingOrFloor(node, *a); return true;
    case kFnSign: {
      const long double v = GetFloatValue(a->DataType, a->Value());
      if (std::isnan(v)) {
        SetNullValue(node);
      } else {
        StoreValue<Integer>(node.Value(), v < 0 ? -1 : v > 0 ? 1 : 0);
      }
      return true;
    }
    case kFnAtan2:
      StoreUncaughtFloatResult(
          node, std::atan2(GetFloatValue(a->DataType, a->Value()), GetFloatValue(b->DataType, b->Value())));
      return true;
    default:
      StoreUncaughtFloatResult(
          node, Power(GetFloatValue(a->DataType, a->Value()), GetFloatValue(b->DataType, b->Value())));
      return true;
  }
}
