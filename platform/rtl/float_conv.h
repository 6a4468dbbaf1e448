// Conversions between floating-point values and text as the runtime does them: FloatToStr, FloatToStrF,
// FormatFloat picture masks, StrToFloat, and the fixed-point Currency type with its conversions and arithmetic.
// Every routine rounds half away from zero on the exact decimal expansion of the binary value, and reads the
// global separators of format_settings.h at each call, so they are for the main thread like those settings.
#pragma once

#include "platform/rtl/sys_types.h"

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The value rounded to `precision` significant digits (clamped to 2..18) and written in `format`:
//   ffGeneral   shortest fixed or scientific form; `digits` (0..4) is the minimum exponent length
//   ffExponent  "-d.ddd...E+ddd" with `precision` digits and at least `digits` (0..4) exponent digits
//   ffFixed     `digits` (0..18) decimals; scientific when the integer digits exceed `precision`
//   ffNumber    ffFixed with ThousandSeparator
//   ffCurrency  ffNumber placed around CurrencyString by CurrencyFormat / NegCurrFormat
// NaN is "NAN", the infinities "INF" and "-INF".
AnsiString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits);

// FloatToStrF(value, ffGeneral, 15, 0).
AnsiString FloatToStr(Extended value);

// The value written by a picture mask: '0' '#' '.' ',' "E+0" 'literal' "literal", and up to three sections
// "positive;negative;zero". An empty mask, or an empty positive section where it is the one used, gives
// FloatToStr's form.
AnsiString FormatFloat(const AnsiString& mask, Extended value);

// Text to a value: blanks around, an optional sign, digits with DecimalSeparator, an optional exponent.
// StrToFloat raises EConvertError for anything else (or a value out of range).
Extended StrToFloat(const AnsiString& s);
bool TryStrToFloat(const AnsiString& s, Extended& value);
bool TryStrToFloat(const AnsiString& s, double& value);
Extended StrToFloatDef(const AnsiString& s, Extended defaultValue);

// Currency: an Int64 count of 1/10,000. FloatToCurr rounds half to even at the fourth decimal and raises
// EConvertError when the value is out of range; StrToCurr parses the text exactly and rounds likewise.
Currency FloatToCurr(Extended value);
Extended CurrToFloat(Currency value);
AnsiString CurrToStr(Currency value);
// As FloatToStrF, from the exact decimal value; `precision` may go up to 19 so that every Currency fits.
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits, int precision = 19);
Currency StrToCurr(const AnsiString& s);
bool TryStrToCurr(const AnsiString& s, Currency& value);

// Arithmetic raises EOverflow when the result leaves the Int64 range; division by zero raises EZeroDivide.
// A quotient is rounded half to even.
Currency operator+(Currency a, Currency b);
Currency operator-(Currency a, Currency b);
Currency operator-(Currency a);
Currency operator*(Currency a, Integer b);
Currency operator*(Integer a, Currency b);
Currency operator/(Currency a, Integer b);
inline Currency& operator+=(Currency& a, Currency b) { return a = a + b; }
inline Currency& operator-=(Currency& a, Currency b) { return a = a - b; }
inline bool operator==(Currency a, Currency b) { return a.Value == b.Value; }
inline bool operator!=(Currency a, Currency b) { return a.Value != b.Value; }
inline bool operator<(Currency a, Currency b) { return a.Value < b.Value; }
inline bool operator<=(Currency a, Currency b) { return a.Value <= b.Value; }
inline bool operator>(Currency a, Currency b) { return a.Value > b.Value; }
inline bool operator>=(Currency a, Currency b) { return a.Value >= b.Value; }
