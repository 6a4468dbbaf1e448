#include "platform/rtl/numbers.h"
#include "platform/rtl/format.h"

#include <chrono>
#include <cmath>

#include "platform/rtl/exceptions.h"

Integer RandSeed = 0;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses s as an integer of the given width (32 or 64 bits) under the rules in the header. On success, value
// holds the result sign-extended to 64 bits.
bool ParseInteger(const AnsiString& s, int bits, Int64& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  }
  if (i == s.size()) return false;  // no digits

  // The largest magnitude allowed: the signed range, or for a positive hex value the whole bit pattern.
  const std::uint64_t signBit = std::uint64_t{1} << (bits - 1);
  std::uint64_t limit = negative ? signBit : signBit - 1;
  if (base == 16 && !negative) limit = signBit + (signBit - 1);

  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const int d = base == 16 ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return false;  // any other character, trailing blanks included
    if (v > (limit - static_cast<std::uint64_t>(d)) / base) return false;
    v = v * base + static_cast<std::uint64_t>(d);
  }
  if (negative) v = 0 - v;
  if (bits == 32) {
    value = static_cast<Integer>(static_cast<std::uint32_t>(v));
  } else {
    value = static_cast<Int64>(v);
  }
  return true;
}

constexpr Extended kTwo63 = 9223372036854775808.0L;

Int64 CheckedToInt64(Extended whole) {
  if (!(whole >= -kTwo63 && whole < kTwo63)) throw EInvalidOp(rtl_msg::SInvalidOp);
  return static_cast<Int64>(whole);
}

std::uint32_t StepSeed() {
  const std::uint32_t next = static_cast<std::uint32_t>(RandSeed) * 0x08088405u + 1u;
  RandSeed = static_cast<Integer>(next);
  return next;
}

std::uint32_t Scale(std::uint32_t seed, std::uint32_t range) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * range) >> 32);
}

}  // namespace

namespace rtl_detail {

AnsiString UIntToStr(std::uint64_t value) {
  char buf[24];
  size_t n = sizeof(buf);
  do {
    buf[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return AnsiString(buf + n, sizeof(buf) - n);
}

AnsiString UIntToHex(std::uint64_t value, Integer digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  AnsiString r;
  do {
    r.insert(r.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (digits > static_cast<Integer>(r.size())) r.insert(0, static_cast<size_t>(digits) - r.size(), '0');
  return r;
}

}  // namespace rtl_detail

AnsiString IntToStr(Integer value) { return IntToStr(static_cast<Int64>(value)); }

AnsiString IntToStr(Int64 value) {
  // The magnitude as unsigned, so that the smallest Int64 has one too.
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
  const AnsiString digits = rtl_detail::UIntToStr(magnitude);
  return value < 0 ? "-" + digits : digits;
}

AnsiString IntToHex(Integer value, Integer digits) {
  return rtl_detail::UIntToHex(static_cast<std::uint32_t>(value), digits);
}

AnsiString IntToHex(Int64 value, Integer digits) {
  return rtl_detail::UIntToHex(static_cast<std::uint64_t>(value), digits);
}

bool TryStrToInt(const AnsiString& s, Integer& value) {
  Int64 v = 0;
  if (!ParseInteger(s, 32, v)) return false;
  value = static_cast<Integer>(v);
  return true;
}

Integer StrToInt(const AnsiString& s) {
  Integer v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError(Format(rtl_msg::SInvalidInteger, {s}));
  return v;
}

Integer StrToIntDef(const AnsiString& s, Integer defaultValue) {
  Integer v = 0;
  return TryStrToInt(s, v) ? v : defaultValue;
}

bool TryStrToInt64(const AnsiString& s, Int64& value) {
  Int64 v = 0;
  if (!ParseInteger(s, 64, v)) return false;
  value = v;
  return true;
}

Int64 StrToInt64(const AnsiString& s) {
  Int64 v = 0;
  if (!TryStrToInt64(s, v)) throw EConvertError(Format(rtl_msg::SInvalidInteger, {s}));
  return v;
}

Int64 StrToInt64Def(const AnsiString& s, Int64 defaultValue) {
  Int64 v = 0;
  return TryStrToInt64(s, v) ? v : defaultValue;
}

// Worked out by hand rather than with nearbyintl, so that the result does not depend on the rounding mode
// another part of the process may have set.
Int64 Round(Extended value) {
  if (!std::isfinite(value)) throw EInvalidOp(rtl_msg::SInvalidOp);
  const Extended whole = std::trunc(value);
  const Extended rest = std::fabs(value - whole);  // exact: both lie within one binade of value
  const Extended away = value < 0 ? -1.0L : 1.0L;
  Extended r = whole;
  if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0)) r = whole + away;
  return CheckedToInt64(r);
}

Int64 Trunc(Extended value) {
  if (!std::isfinite(value)) throw EInvalidOp(rtl_msg::SInvalidOp);
  return CheckedToInt64(std::trunc(value));
}

Extended Int(Extended value) { return std::trunc(value); }

Extended Frac(Extended value) {
  if (std::isinf(value)) throw EInvalidOp(rtl_msg::SInvalidOp);
  return value - std::trunc(value);
}

Extended Random() { return static_cast<Extended>(StepSeed()) / 4294967296.0L; }

Integer Random(Integer range) {
  const std::uint32_t seed = StepSeed();
  return range <= 0 ? 0 : static_cast<Integer>(Scale(seed, static_cast<std::uint32_t>(range)));
}

// The span of two Integers can reach 2^32 - 1, beyond Integer; it is scaled as unsigned so that
// RandomRange(-2147483648, 2147483647) covers the whole range instead of overflowing.
Integer RandomRange(Integer from, Integer to) {
  const Integer lo = from < to ? from : to;
  const Integer hi = from < to ? to : from;
  const std::uint32_t span = static_cast<std::uint32_t>(static_cast<Int64>(hi) - lo);
  const std::uint32_t seed = StepSeed();
  return static_cast<Integer>(static_cast<Int64>(lo) + Scale(seed, span));
}

void Randomize() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  RandSeed = static_cast<Integer>(static_cast<std::uint32_t>(ticks ^ (ticks >> 32)));
}
