// Target ranges such as "1.5～3": parsing the numbers of a range text, the range packed into one number for
// the tables, its text again, and the score of a value against a range (10 is on target). Pure functions;
// the texts read the runtime's format settings and so belong to the main thread.
//
// Packed range (one double per target in the tables):
//   single value v            v
//   range low～high           low + high / 1000, low with at most one decimal, high a whole 2..99
// Decoding: m = round(packed * 1000), high = m mod 100, low = (m - high) / 1000; high 0 means a single value.
#pragma once

#include "platform/rtl/sys_types.h"

class TStrings;

// A high of 0 becomes the low; then the two are swapped when high < low.
void OrderPair(double& low, double& high);
// Clears list and adds every run of digits, points and blanks of the text (made half-width and trimmed)
// that holds a digit; returns the count. "～" and every other character only end a run.
Integer ExtractNumbers(const AnsiString& text, TStrings* list);
// The first and second number of ExtractNumbers (0 when missing), through OrderPair.
void ParseRange(const AnsiString& text, double& low, double& high);
double RangeMaxValue(const AnsiString& text);
// "%g～%g" when high > 0, else "%g" of low.
AnsiString RangeText(double low, double high);

// The packed range of a range text. False (and packed 0) when it cannot be packed: a high outside 2..99 or
// not whole, or a low with more than one decimal.
bool TryRangeEncode(const AnsiString& rangeText, double& packed);
// TryRangeEncode, raising EConvertError with a message that names the text when it cannot be packed.
double RangeEncode(const AnsiString& rangeText);
// The range text of a packed range ("1.503" gives "1.5～3", "3" gives "3").
AnsiString RangeDecodeText(double packed);

// 10 when high is 0 or value lies in low..high; below, value / low * 10; above, value / high * 10; cut
// toward zero to one decimal. A value below a low of 0 or less scores 0.
double RangeScore(double value, double low, double high);
// RangeScore against the parsed range; bound is the low with useLow, else the high.
double RangeTextScore(const AnsiString& rangeText, double& bound, bool useLow, double value);
double PackedRangeScore(double& bound, bool useLow, double packed, double value);
// Low and high (high = low when high < 0.1), each rounded half to even after adding 0.45.
void RangeToInts(const AnsiString& rangeText, Integer& low, Integer& high);
