/*
 * Converts between Currency, whose Value counts ten-thousandths in a 64-bit integer, and the
 * packed digits of a TBcd. Both directions work on an unsigned magnitude and treat the sign apart.
 * Writing rounds first and then right-aligns the digits within Precision; reading rebuilds the
 * magnitude digit by digit, testing for overflow before each step, and rounds last.
 */
#include "platform/data/bcd.h"

#include <cstring>
#include <limits>
#include <string>

namespace {

// Even positions are the high half of a byte: i = 5 is the low nibble of Fraction[2]. The caller
// keeps i within 0..63.
int Nibble(const TBcd& bcd, int i) {
  const Byte b = bcd.Fraction[i / 2];
  return i % 2 == 0 ? b >> 4 : b & 0x0F;
}

void SetNibble(TBcd& bcd, int i, int digit) {
  Byte& b = bcd.Fraction[i / 2];
  b = i % 2 == 0 ? static_cast<Byte>((b & 0x0F) | (digit << 4)) : static_cast<Byte>((b & 0xF0) | digit);
}

// |value| / 10^shift rounded half to even.
std::uint64_t ShiftRoundEven(std::uint64_t magnitude, int shift) {
  std::uint64_t divisor = 1;
  for (int i = 0; i < shift; ++i) divisor *= 10;
  std::uint64_t q = magnitude / divisor;
  const std::uint64_t r = magnitude % divisor;
  // Doubling the remainder avoids fractions. With shift 1, 12345 is a tie on the even 1234 and
  // stays, while 12355 goes from 1235 to 1236.
  if (r * 2 > divisor || (r * 2 == divisor && q % 2 == 1)) ++q;
  return q;
}

}  // namespace

bool CurrToBCD(Currency value, TBcd& bcd, int Precision, int Decimals) {
  bcd = TBcd{};
  if (Decimals < 0 || Decimals > 4 || Precision < 1 || Precision > 64 || Precision < Decimals) return false;
  const bool negative = value.Value < 0;
  // The magnitude as unsigned, so that the lowest Int64 has one too.
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value.Value) : static_cast<std::uint64_t>(value.Value);
  // Rounding precedes the digit count because it can add a digit: 9.9999 at two decimals becomes
  // 1000, which needs a Precision of 4.
  const std::string digits = std::to_string(ShiftRoundEven(magnitude, 4 - Decimals));
  if (static_cast<int>(digits.size()) > Precision) return false;
  bcd.Precision = static_cast<Byte>(Precision);
  // A negative value that rounds to zero loses its sign, so no negative zero is written.
  bcd.SignSpecialPlaces = static_cast<Byte>((negative && digits != "0" ? 0x80 : 0) | Decimals);
  const int lead = Precision - static_cast<int>(digits.size());
  for (size_t i = 0; i < digits.size(); ++i) SetNibble(bcd, lead + static_cast<int>(i), digits[i] - '0');
  return true;
}

bool BCDToCurr(const TBcd& bcd, Currency& value) {
  value = Currency{};
  const int precision = bcd.Precision;
  const int places = bcd.SignSpecialPlaces & 0x3F;
  if (precision > 64 || places > precision) return false;
  // Whole digits and the first four decimals go into the magnitude; further decimals only round it.
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<Int64>::max());
  std::uint64_t magnitude = 0;
  // With 10 digits and 6 places, 4 + 4 = 8 nibbles are kept and the last two only decide the
  // rounding.
  const int kept = precision - places + (places < 4 ? places : 4);
  for (int i = 0; i < precision; ++i) {
    const int d = Nibble(bcd, i);
    if (d > 9) return false;
    // Skipping comes after the range test, so a bad nibble among the dropped decimals still fails.
    if (i >= kept) continue;
    // Rearranged from magnitude * 10 + d > kLimit, which could itself overflow.
    if (magnitude > (kLimit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  // Scales up to four decimals: 1.5 held as 15 with one place becomes 15000.
  for (int i = places; i < 4; ++i) {
    if (magnitude > kLimit / 10) return false;
    magnitude *= 10;
  }
  if (places > 4) {
    // Half to even on the dropped decimals: compare them with one half.
    const int first = Nibble(bcd, kept);
    bool restNonZero = false;
    for (int i = kept + 1; i < precision; ++i) restNonZero = restNonZero || Nibble(bcd, i) != 0;
    // 1.00005 stays at 10000, which is even; 1.00015 rises from 10001 to 10002.
    if (first > 5 || (first == 5 && (restNonZero || magnitude % 2 == 1))) {
      if (magnitude == kLimit) return false;
      ++magnitude;
    }
  }
  const bool negative = (bcd.SignSpecialPlaces & 0x80) != 0;
  value.Value = negative ? -static_cast<Int64>(magnitude) : static_cast<Int64>(magnitude);
  return true;
}
