// Small readers and writers of the values that expression nodes hold in their buffers (little-endian, the
// layouts of exp_token.h), shared by the conversions, the operators and the functions. Pure inline helpers on
// one node at a time; any thread that owns the tree.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "db/expr/exp_token.h"
#include "db/storage/engine_numbers.h"
#include "platform/rtl/mbcs.h"

template <typename T>
inline T LoadValue(const Byte* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
inline void StoreValue(Byte* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

inline bool IsExactNumberType(Byte t) {
  return t == kTypeSmallInt || t == kTypeInteger || t == kTypeWord || t == kTypeLargeInt;
}

inline bool IsNumberType(Byte t) { return IsExactNumberType(t) || t == kTypeFloat || t == kTypeBcd; }

// A string, or a memo whose buffer holds its text.
inline bool IsTextNode(const TExpToken& n) {
  return n.DataType == kTypeString || (n.DataType == kTypeBlob && n.SubType == kSubMemo);
}

// The node's text; a NULL text is empty.
inline const char* TextOf(const TExpToken& n) {
  return n.IsNull ? "" : reinterpret_cast<const char*>(n.Value());
}

// Bytes of the node's text before its terminating zero, never past its buffer.
inline Integer TextLengthOf(const TExpToken& n) {
  if (n.IsNull) return 0;
  return static_cast<Integer>(strnlen(reinterpret_cast<const char*>(n.Value()), static_cast<size_t>(n.ValueCapacity())));
}

// Terminates a text buffer so that it holds at most max_bytes bytes, never half a double-byte character.
inline void CutTextInPlace(char* s, Integer max_bytes) {
  if (max_bytes < 0) max_bytes = 0;
  Integer i = 0;
  while (i < max_bytes && s[i] != 0) {
    const Integer len = (IsLeadByte(s[i]) && s[i + 1] != 0) ? 2 : 1;
    if (i + len > max_bytes) break;
    i += len;
  }
  s[i] = 0;
}

// A NULL result: the flag set and the value's bytes zeroed.
inline void SetNullValue(TExpToken& n) {
  n.IsNull = 1;
  const Integer bytes = std::min(n.ValueCapacity(), std::max<Integer>(n.DataSize(), sizeof(TBcd)));
  std::memset(n.Value(), 0, static_cast<size_t>(bytes));
}

inline Word BooleanValueOf(const TExpToken& n) { return LoadValue<Word>(n.Value()); }

inline void StoreBoolean(TExpToken& n, bool value) {
  n.IsNull = 0;
  StoreValue<Word>(n.Value(), value ? 1 : 0);
}

// A condition's truth: a NULL condition is false, whatever its buffer holds.
inline bool IsTrueValue(const TExpToken& n) { return !n.IsNull && BooleanValueOf(n) != 0; }

// --- Numbers of the operators and functions ---

using Int128 = __int128;

inline constexpr Int128 kInt64Min = std::numeric_limits<Int64>::min();
inline constexpr Int128 kInt64Max = std::numeric_limits<Int64>::max();

enum TNumberKind { nkExact, nkFloat, nkBcd, nkNone };

// A number operand read by its own type.
struct TNumber {
  TNumberKind Kind = nkNone;
  Int64 Exact = 0;       // nkExact
  long double Float = 0;  // nkFloat
  Int64 Units = 0;       // nkBcd: Currency units of 1/10,000
};

inline TNumber ReadNumber(const TExpToken& n) {
  TNumber r;
  switch (n.DataType) {
    case kTypeSmallInt: r.Kind = nkExact; r.Exact = LoadValue<SmallInt>(n.Value()); break;
    case kTypeWord: r.Kind = nkExact; r.Exact = LoadValue<Word>(n.Value()); break;
    case kTypeInteger: r.Kind = nkExact; r.Exact = LoadValue<Integer>(n.Value()); break;
    case kTypeLargeInt: r.Kind = nkExact; r.Exact = LoadValue<Int64>(n.Value()); break;
    case kTypeFloat: r.Kind = nkFloat; r.Float = LoadValue<double>(n.Value()); break;
    case kTypeBcd: {
      TBcd bcd;
      std::memcpy(&bcd, n.Value(), sizeof bcd);
      r.Kind = nkBcd;
      r.Units = BcdValueToCurrency(bcd).Value;
      break;
    }
    default: break;
  }
  return r;
}

inline long double AsFloat(const TNumber& n) {
  switch (n.Kind) {
    case nkExact: return static_cast<long double>(n.Exact);
    case nkFloat: return n.Float;
    case nkBcd: return n.Units / 10000.0L;
    default: return 0;
  }
}

// A number on the Currency scale (exact numbers x 10,000).
inline Int128 AsUnits(const TNumber& n) { return n.Kind == nkBcd ? Int128(n.Units) : Int128(n.Exact) * 10000; }

// a / b rounded to the nearest whole number, ties to even. REQUIRES: b != 0.
inline Int128 RoundedDivide(Int128 a, Int128 b) {
  Int128 q = a / b;
  const Int128 r = a % b;
  if (r != 0) {
    const Int128 twice = (r < 0 ? -r : r) * 2;
    const Int128 divisor = b < 0 ? -b : b;
    const bool negative = (a < 0) != (b < 0);
    if (twice > divisor || (twice == divisor && (q % 2 != 0))) q += negative ? -1 : 1;
  }
  return q;
}

inline void StoreUnitsResult(TExpToken& result, Int128 units) {
  if (units < kInt64Min || units > kInt64Max) {
    SetNullValue(result);
    return;
  }
  TBcd bcd;
  CurrencyToBcdValue(result.Scale, bcd, Currency{static_cast<Int64>(units)});
  std::memcpy(result.Value(), &bcd, sizeof bcd);
}

// Writes an exact result by the result node's type; a value the type cannot hold gives NULL.
inline void StoreExactResult(TExpToken& result, Int128 v) {
  Int128 lo = std::numeric_limits<Integer>::min(), hi = std::numeric_limits<Integer>::max();
  switch (result.DataType) {
    case kTypeSmallInt: lo = -32768; hi = 32767; break;
    case kTypeWord: lo = 0; hi = 65535; break;
    case kTypeLargeInt: lo = kInt64Min; hi = kInt64Max; break;
    case kTypeFloat: case kTypeTimestamp:
      StoreValue<double>(result.Value(), static_cast<double>(v));
      return;
    case kTypeBcd:
      StoreUnitsResult(result, v * 10000);
      return;
    default: break;
  }
  if (v < lo || v > hi) {
    SetNullValue(result);
    return;
  }
  switch (result.DataType) {
    case kTypeSmallInt: StoreValue<SmallInt>(result.Value(), static_cast<SmallInt>(v)); break;
    case kTypeWord: StoreValue<Word>(result.Value(), static_cast<Word>(v)); break;
    case kTypeLargeInt: StoreValue<Int64>(result.Value(), static_cast<Int64>(v)); break;
    default: StoreValue<Integer>(result.Value(), static_cast<Integer>(v)); break;
  }
}

inline void StoreFloatResult(TExpToken& result, long double v) {
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<double>::max()) {
    SetNullValue(result);
    return;
  }
  StoreValue<double>(result.Value(), static_cast<double>(v));
}
