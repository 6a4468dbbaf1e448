// The runtime's integer conversions (IntToStr, IntToHex, StrToInt and friends), the rounding of Extended
// values to integers (Round, Trunc, Int, Frac) and its pseudo-random generator. Conversions are pure and
// thread-safe; the random generator keeps its state in the global RandSeed, so one thread (or a caller that
// serialises) uses it.
#pragma once

#include <type_traits>

#include "platform/rtl/sys_types.h"

// --- Integer to text ---

AnsiString IntToStr(Integer value);
AnsiString IntToStr(Int64 value);

// Upper-case hexadecimal with at least digits digits (zero-padded). The Integer form shows a negative value
// as its 32-bit pattern (IntToHex(-1, 1) is "FFFFFFFF"), the Int64 form as its 64-bit pattern.
AnsiString IntToHex(Integer value, Integer digits);
AnsiString IntToHex(Int64 value, Integer digits);

namespace rtl_detail {
template <typename T>
using OtherInteger = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                      !std::is_same_v<T, Integer> && !std::is_same_v<T, Int64>>;
AnsiString UIntToStr(std::uint64_t value);
AnsiString UIntToHex(std::uint64_t value, Integer digits);
}  // namespace rtl_detail

// Every other integer type (long long, unsigned, short, char...) without ambiguity: signed types as Int64,
// unsigned ones by their own value and width.
template <typename T, typename = rtl_detail::OtherInteger<T>>
AnsiString IntToStr(T value) {
  if constexpr (std::is_signed_v<T>) return IntToStr(static_cast<Int64>(value));
  else return rtl_detail::UIntToStr(value);
}

template <typename T, typename = rtl_detail::OtherInteger<T>>
AnsiString IntToHex(T value, Integer digits) {
  if constexpr (std::is_unsigned_v<T>) return rtl_detail::UIntToHex(value, digits);
  else if constexpr (sizeof(T) <= sizeof(Integer)) return IntToHex(static_cast<Integer>(value), digits);
  else return IntToHex(static_cast<Int64>(value), digits);
}

// --- Text to integer ---
// Accepted: leading spaces, an optional '+' or '-', then decimal digits, or hexadecimal digits after "$",
// "0x" or "x" (either case). Nothing may follow the digits, not even blanks. A decimal value must lie in the
// range of the type. A hexadecimal value may also be written as the type's bit pattern ("$FFFFFFFF" is -1
// as an Integer), so values written out by IntToHex read back. Errors raise EConvertError
// "'<s>' is not a valid integer value".

Integer StrToInt(const AnsiString& s);
Integer StrToIntDef(const AnsiString& s, Integer defaultValue);
bool TryStrToInt(const AnsiString& s, Integer& value);
Int64 StrToInt64(const AnsiString& s);
Int64 StrToInt64Def(const AnsiString& s, Int64 defaultValue);
bool TryStrToInt64(const AnsiString& s, Int64& value);

// --- Rounding ---
// Round is half to even (banker's rounding): 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -2.5 -> -2. Round and Trunc raise
// EInvalidOp for NaN, the infinities and results outside the Int64 range.

Int64 Round(Extended value);
Int64 Trunc(Extended value);
// The whole part toward zero (Int(-2.7) is -2) and the rest (Frac(-2.75) is -0.75). Int keeps NaN and the
// infinities; Frac of an infinity raises EInvalidOp (inf - inf), Frac of NaN is NaN.
Extended Int(Extended value);
Extended Frac(Extended value);

// --- Random numbers ---
// The linear congruential generator: every call first steps RandSeed := RandSeed * 0x08088405 + 1 (32-bit
// wrap), then scales the new seed as an unsigned 32-bit fraction. A given RandSeed therefore gives a fixed
// sequence.

extern Integer RandSeed;

// In [0, 1).
Extended Random();
// In [0, range); 0 for range <= 0 (the seed still steps).
Integer Random(Integer range);
// In [min, max) of the two bounds; from itself when they are equal.
Integer RandomRange(Integer from, Integer to);
// Seeds RandSeed from the clock.
void Randomize();
