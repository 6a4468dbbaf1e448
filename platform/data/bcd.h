// TBcd, the platform's 34-byte packed decimal that BCD fields hold in their native buffers, and its
// conversions to and from Currency. Pure functions; any thread.
//
// Layout (34 bytes):
//   offset  size  content
//   0       1     Precision: the number of digits held (1..64)
//   1       1     bit 7: negative; bit 6: special (a blank value); bits 0-5: the decimal places
//   2       32    the digits as nibbles, high nibble first, most significant digit first; the last
//                 `places` of the Precision digits are the decimals; unused nibbles are 0
#pragma once

#include "platform/rtl/sys_types.h"

struct TBcd {
  Byte Precision = 0;
  Byte SignSpecialPlaces = 0;
  Byte Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34, "TBcd is 34 bytes");

// Writes value with Decimals places (0..4; fewer than 4 rounds half to even) in Precision digits
// (Decimals..64). False, leaving bcd zero, when the value needs more digits or the arguments are out of range.
bool CurrToBCD(Currency value, TBcd& bcd, int Precision = 32, int Decimals = 4);
// The value of bcd rounded half to even at the fourth decimal. False for a malformed TBcd (a nibble above 9,
// more places than digits, more than 64 digits) or a value outside the Currency range. A precision of 0 is 0.
bool BCDToCurr(const TBcd& bcd, Currency& value);
