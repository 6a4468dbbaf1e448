#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"

#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/mbcs.h"

namespace {

const char* const kSInvalidCurrency = "'%s' is not a valid currency value";

// A finite value as 0.Digits x 10^Exponent. Digits has no leading or trailing zeros and is empty for zero.
struct TDecimal {
  bool Negative = false;
  int Exponent = 0;
  std::string Digits;
  bool IsZero() const { return Digits.empty(); }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Drops leading zeros (moving the exponent) and trailing zeros.
void Normalise(TDecimal& d) {
  const size_t first = d.Digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d.Digits.clear();
    d.Exponent = 0;
    return;
  }
  d.Exponent -= static_cast<int>(first);
  d.Digits.erase(0, first);
  d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
}

// Every digit of the binary value. With as many decimals as the value's lowest set bit is below the units,
// "%Lf" has nothing left to round, so the text is the exact expansion.
TDecimal ExactDecimal(Extended value) {
  TDecimal d;
  d.Negative = std::signbit(value);
  value = fabsl(value);
  if (value == 0) return d;
  int e2 = 0;
  const Extended fraction = frexpl(value, &e2);  // value = fraction * 2^e2, fraction in [0.5, 1)
  const unsigned long long mantissa = static_cast<unsigned long long>(ldexpl(fraction, 64));
  const int lowestBit = e2 - 64 + __builtin_ctzll(mantissa);
  const int decimals = lowestBit < 0 ? -lowestBit : 0;
  const int intDigits = e2 > 0 ? e2 / 3 + 2 : 1;
  std::vector<char> buf(static_cast<size_t>(intDigits + decimals + 16));
  const int n = snprintf(buf.data(), buf.size(), "%.*Lf", decimals, value);
  if (n < 0 || static_cast<size_t>(n) >= buf.size()) return d;  // cannot happen: the buffer is sized above
  // The point's character depends on the C library's locale, so only the digits are read.
  int i = 0;
  while (i < n && IsDigit(buf[i])) d.Digits += buf[i++];
  d.Exponent = static_cast<int>(d.Digits.size());
  for (; i < n; ++i)
    if (IsDigit(buf[i])) d.Digits += buf[i];
  Normalise(d);
  return d;
}

TDecimal CurrencyDecimal(Currency value) {
  TDecimal d;
  d.Negative = value.Value < 0;
  const unsigned long long magnitude =
      d.Negative ? 0ULL - static_cast<unsigned long long>(value.Value) : static_cast<unsigned long long>(value.Value);
  d.Digits = std::to_string(magnitude);
  d.Exponent = static_cast<int>(d.Digits.size()) - 4;
  Normalise(d);
  return d;
}

// Keeps at most maxSig significant digits and maxDecimals decimals, rounding half away from zero.
void RoundDecimal(TDecimal& d, int maxSig, int maxDecimals = INT_MAX / 2) {
  if (d.IsZero()) return;
  const long long keep = std::min<long long>(maxSig, static_cast<long long>(d.Exponent) + maxDecimals);
  if (keep >= static_cast<long long>(d.Digits.size())) return;
  if (keep < 0) {
    d.Digits.clear();
    d.Exponent = 0;
    return;
  }
  const bool up = d.Digits[keep] >= '5';
  d.Digits.resize(keep);
  if (up) {
    while (!d.Digits.empty() && d.Digits.back() == '9') d.Digits.pop_back();
    if (d.Digits.empty()) {
      d.Digits = "1";
      ++d.Exponent;
    } else {
      ++d.Digits.back();
    }
  }
  Normalise(d);
}

char DigitAt(const TDecimal& d, long long index) {
  return index >= 0 && index < static_cast<long long>(d.Digits.size()) ? d.Digits[index] : '0';
}

AnsiString PaddedNumber(unsigned value, int minDigits) {
  AnsiString s = std::to_string(value);
  if (static_cast<int>(s.size()) < minDigits) s.insert(0, minDigits - s.size(), '0');
  return s;
}

// "d.dddE-X": the digits as they are, the exponent without '+' and with at least expDigits digits.
AnsiString GeneralScientific(const TDecimal& d, int expDigits) {
  AnsiString s(1, d.Digits[0]);
  if (d.Digits.size() > 1) s += DecimalSeparator + d.Digits.substr(1);
  const int e = d.Exponent - 1;
  s += 'E';
  if (e < 0) s += '-';
  return s + PaddedNumber(static_cast<unsigned>(std::abs(e)), expDigits);
}

AnsiString PlainFixed(const TDecimal& d, int decimals, bool thousands) {
  AnsiString s;
  const int intDigits = std::max(d.Exponent, 0);
  for (int p = intDigits - 1; p >= 0; --p) {
    s += DigitAt(d, d.Exponent - 1 - p);
    if (thousands && p > 0 && p % 3 == 0 && ThousandSeparator != '\0') s += ThousandSeparator;
  }
  if (s.empty()) s = "0";
  if (decimals > 0) {
    s += DecimalSeparator;
    for (int j = 0; j < decimals; ++j) s += DigitAt(d, static_cast<long long>(d.Exponent) + j);
  }
  return s;
}

AnsiString DecorateCurrency(const AnsiString& n, bool negative) {
  const AnsiString& c = CurrencyString;
  if (!negative) {
    switch (CurrencyFormat) {
      case 1: return n + c;
      case 2: return c + " " + n;
      case 3: return n + " " + c;
      default: return c + n;
    }
  }
  switch (NegCurrFormat) {
    case 0: return "(" + c + n + ")";
    case 2: return c + "-" + n;
    case 3: return c + n + "-";
    case 4: return "(" + n + c + ")";
    case 5: return "-" + n + c;
    case 6: return n + "-" + c;
    case 7: return n + c + "-";
    case 8: return "-" + n + " " + c;
    case 9: return "-" + c + " " + n;
    case 10: return n + " " + c + "-";
    case 11: return c + " " + n + "-";
    case 12: return c + " -" + n;
    case 13: return n + "- " + c;
    case 14: return "(" + c + " " + n + ")";
    case 15: return "(" + n + " " + c + ")";
    default: return "-" + c + n;
  }
}

AnsiString FormatDecimal(TDecimal d, TFloatFormat format, int precision, int digits, int maxPrecision) {
  precision = std::clamp(precision, 2, maxPrecision);
  if (format == ffGeneral || format == ffExponent) {
    digits = std::clamp(digits, 0, 4);
    RoundDecimal(d, precision);
    const AnsiString sign = d.Negative && !d.IsZero() ? "-" : "";
    if (format == ffGeneral) {
      if (d.IsZero()) return "0";
      if (d.Exponent > precision || d.Exponent < -3) return sign + GeneralScientific(d, digits);
      return sign + PlainFixed(d, std::max(0, static_cast<int>(d.Digits.size()) - d.Exponent), false);
    }
    AnsiString s = sign + DigitAt(d, 0) + DecimalSeparator;
    for (int j = 1; j < precision; ++j) s += DigitAt(d, j);
    const int e = d.IsZero() ? 0 : d.Exponent - 1;
    return s + 'E' + (e < 0 ? '-' : '+') + PaddedNumber(static_cast<unsigned>(std::abs(e)), digits);
  }
  digits = std::clamp(digits, 0, 18);
  RoundDecimal(d, precision, digits);
  const bool negative = d.Negative && !d.IsZero();
  if (d.Exponent > precision) return (negative ? "-" : "") + GeneralScientific(d, 0);
  const AnsiString body = PlainFixed(d, digits, format != ffFixed);
  if (format == ffCurrency) return DecorateCurrency(body, negative);
  return (negative ? "-" : "") + body;
}

AnsiString NonFiniteText(Extended value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// ---- FormatFloat ------------------------------------------------------------------------------------------

// The index just past a quoted literal starting at i (or the end of the text when it is not closed).
size_t SkipQuoted(const AnsiString& s, size_t i) {
  const char quote = s[i++];
  while (i < s.size() && s[i] != quote) i += CharLengthAt(s, i);
  return std::min(i + 1, s.size());
}

bool IsExponentAt(const AnsiString& s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

std::vector<AnsiString> SplitSections(const AnsiString& mask) {
  std::vector<AnsiString> sections;
  size_t start = 0;
  for (size_t i = 0; i < mask.size();) {
    if (mask[i] == '\'' || mask[i] == '"') {
      i = SkipQuoted(mask, i);
    } else if (mask[i] == ';') {
      sections.push_back(mask.substr(start, i - start));
      start = ++i;
      if (sections.size() == 3) return sections;  // a fourth section is not part of the mask
    } else {
      i += CharLengthAt(mask, i);
    }
  }
  sections.push_back(mask.substr(start));
  return sections;
}

struct TMaskInfo {
  int IntPlaceholders = 0;  // '0' and '#' before the decimal point
  int MinInt = 0;           // integer places always written: from the first '0' to the point
  int DecPlaceholders = 0;  // '0' and '#' after the point
  int MinDec = 0;           // decimals always written: up to the last '0'
  bool Thousands = false;
  bool Scientific = false;
};

TMaskInfo AnalyseSection(const AnsiString& s) {
  TMaskInfo m;
  bool inFraction = false;
  int firstZero = -1;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      i = SkipQuoted(s, i);
      continue;
    }
    if (IsExponentAt(s, i)) {
      m.Scientific = true;  // the exponent's zeros and what follows are not digit places
      break;
    }
    if (c == '0' || c == '#') {
      if (inFraction) {
        ++m.DecPlaceholders;
        if (c == '0') m.MinDec = m.DecPlaceholders;
      } else {
        if (c == '0' && firstZero < 0) firstZero = m.IntPlaceholders;
        ++m.IntPlaceholders;
      }
    } else if (c == '.') {
      inFraction = true;
    } else if (c == ',' && !inFraction) {
      m.Thousands = true;
    }
    i += CharLengthAt(s, i);
  }
  if (firstZero >= 0) m.MinInt = m.IntPlaceholders - firstZero;
  return m;
}

// Writes the rounded value d through the section. In scientific form d.Exponent has been set to the number
// of integer places and exponent is the power of ten to show.
AnsiString FormatSection(const AnsiString& s, const TMaskInfo& m, const TDecimal& d, int exponent, bool minus) {
  AnsiString out = minus ? "-" : "";
  const int nInt = std::max(d.Exponent, 0);
  const int fracLen = std::max(0, static_cast<int>(d.Digits.size()) - d.Exponent);
  const int fracShown = std::max(fracLen, m.MinDec);
  int intSeen = 0;
  int decSeen = 0;
  bool inFraction = false;
  bool leadingDone = false;
  bool exponentDone = false;
  auto emitPlace = [&](int p) {
    out += DigitAt(d, d.Exponent - 1 - p);
    if (m.Thousands && p > 0 && p % 3 == 0 && ThousandSeparator != '\0') out += ThousandSeparator;
  };
  // Integer digits beyond the placeholders go before the first one.
  auto emitLeading = [&]() {
    if (leadingDone) return;
    leadingDone = true;
    for (int p = nInt - 1; p >= m.IntPlaceholders; --p) emitPlace(p);
  };
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      const size_t end = SkipQuoted(s, i);
      const bool closed = end - 1 > i && s[end - 1] == c;
      out.append(s, i + 1, end - i - 1 - (closed ? 1 : 0));
      i = end;
      continue;
    }
    if (exponentDone || IsLeadByte(c)) {
      const size_t len = CharLengthAt(s, i);
      out.append(s, i, len);
      i += len;
      continue;
    }
    if (IsExponentAt(s, i)) {
      emitLeading();
      out += c;
      if (exponent < 0)
        out += '-';
      else if (s[i + 1] == '+')
        out += '+';
      i += 2;
      int zeros = 0;
      while (i < s.size() && s[i] == '0') ++zeros, ++i;
      out += PaddedNumber(static_cast<unsigned>(std::abs(exponent)), zeros);
      exponentDone = true;
      continue;
    }
    if (c == '0' || c == '#') {
      if (!inFraction) {
        emitLeading();
        const int p = m.IntPlaceholders - 1 - intSeen++;
        if (p < nInt || p < m.MinInt) emitPlace(p);
      } else if (++decSeen <= fracShown) {
        out += DigitAt(d, static_cast<long long>(d.Exponent) + decSeen - 1);
      }
    } else if (c == '.') {
      if (!inFraction) {
        inFraction = true;
        emitLeading();
        if (fracShown > 0) out += DecimalSeparator;
      }
    } else if (c != ',') {
      out += c;
    }
    ++i;
  }
  return out;
}

// Rounds the exact value for the section; returns the exponent to show in scientific form.
int RoundForSection(const TMaskInfo& m, TDecimal& d) {
  if (!m.Scientific) {
    RoundDecimal(d, 18, m.DecPlaceholders);
    return 0;
  }
  RoundDecimal(d, std::clamp(m.IntPlaceholders + m.DecPlaceholders, 1, 18));
  // Every placeholder before the point is a digit place in scientific form, also for zero ("#.###E-0"
  // shows 0 as "0E0").
  const int exponent = d.IsZero() ? 0 : d.Exponent - m.IntPlaceholders;
  d.Exponent = m.IntPlaceholders;
  return exponent;
}

// ---- Parsing ----------------------------------------------------------------------------------------------

// The runtime's number syntax: blanks, sign, digits with DecimalSeparator, exponent, blanks.
bool ParseNumber(const AnsiString& s, TDecimal& d) {
  size_t i = 0;
  size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  while (n > i && s[n - 1] == ' ') --n;
  if (i < n && (s[i] == '+' || s[i] == '-')) d.Negative = s[i++] == '-';
  long long intDigits = 0;
  bool anyDigit = false;
  while (i < n && IsDigit(s[i])) d.Digits += s[i++], ++intDigits, anyDigit = true;
  if (i < n && s[i] == DecimalSeparator) {
    ++i;
    while (i < n && IsDigit(s[i])) d.Digits += s[i++], anyDigit = true;
  }
  if (!anyDigit) return false;
  long long exponent = 0;
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= n || !IsDigit(s[i])) return false;
    // Beyond any exponent a value can have, the size no longer matters; stop growing it.
    while (i < n && IsDigit(s[i])) {
      if (exponent < 100000000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  if (i != n) return false;
  if (intDigits > 100000000) return false;  // longer than any text this runtime reads
  d.Exponent = static_cast<int>(intDigits + exponent);
  Normalise(d);
  return true;
}

// The decimal in the C library's syntax, for strtold/strtod under the "C" locale.
std::string CText(const TDecimal& d) {
  return std::string(d.Negative ? "-0." : "0.") + (d.IsZero() ? "0" : d.Digits) + "e" +
         std::to_string(d.Exponent);
}

locale_t CLocale() {
  static const locale_t kC = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return kC;
}

// value x 10,000 rounded half to even, when it fits in an Int64.
bool DecimalToCurr(TDecimal d, Currency& value) {
  if (d.IsZero()) {
    value.Value = 0;
    return true;
  }
  const long long places = static_cast<long long>(d.Exponent) + 4;  // digits of the integer count
  if (places > 19) return false;
  unsigned long long magnitude = 0;
  for (long long k = 0; k < places; ++k) magnitude = magnitude * 10 + (DigitAt(d, k) - '0');
  if (places >= 0 && places < static_cast<long long>(d.Digits.size())) {
    const char next = d.Digits[places];
    const bool more = places + 1 < static_cast<long long>(d.Digits.size());
    if (next > '5' || (next == '5' && (more || magnitude % 2 == 1))) ++magnitude;
  }
  const unsigned long long limit = d.Negative ? 1ULL << 63 : (1ULL << 63) - 1;
  if (magnitude > limit) return false;
  value.Value = d.Negative ? static_cast<Int64>(0ULL - magnitude) : static_cast<Int64>(magnitude);
  return true;
}

}  // namespace

AnsiString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  return FormatDecimal(ExactDecimal(value), format, precision, digits, 18);
}

AnsiString FloatToStr(Extended value) { return FloatToStrF(value, ffGeneral, 15, 0); }

AnsiString FormatFloat(const AnsiString& mask, Extended value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (mask.empty()) return FloatToStrF(value, ffGeneral, 15, 0);
  const std::vector<AnsiString> sections = SplitSections(mask);
  auto usable = [&](size_t k) { return sections.size() > k && !sections[k].empty(); };
  const TDecimal exact = ExactDecimal(value);
  size_t index = 0;
  if (exact.IsZero())
    index = usable(2) ? 2 : 0;
  else if (exact.Negative)
    index = usable(1) ? 1 : 0;
  // The section to use is the positive one and it is empty (";(0)" for a positive value): general format.
  if (sections[index].empty()) return FloatToStrF(value, ffGeneral, 15, 0);
  TMaskInfo info = AnalyseSection(sections[index]);
  TDecimal d = exact;
  int exponent = RoundForSection(info, d);
  if (d.IsZero() && index != 2 && usable(2)) {
    // A value that the mask shows as zero takes the zero section.
    index = 2;
    info = AnalyseSection(sections[index]);
    d = TDecimal();
    exponent = RoundForSection(info, d);
  }
  const bool minus = index == 0 && exact.Negative && !d.IsZero();
  return FormatSection(sections[index], info, d, exponent, minus);
}

bool TryStrToFloat(const AnsiString& s, Extended& value) {
  TDecimal d;
  if (!ParseNumber(s, d)) return false;
  const Extended v = strtold_l(CText(d).c_str(), nullptr, CLocale());
  if (std::isinf(v)) return false;
  value = v;
  return true;
}

bool TryStrToFloat(const AnsiString& s, double& value) {
  TDecimal d;
  if (!ParseNumber(s, d)) return false;
  const double v = strtod_l(CText(d).c_str(), nullptr, CLocale());
  if (std::isinf(v)) return false;
  value = v;
  return true;
}

Extended StrToFloat(const AnsiString& s) {
  Extended value = 0;
  if (!TryStrToFloat(s, value)) throw EConvertError(Format(rtl_msg::SInvalidFloat, {s}));
  return value;
}

Extended StrToFloatDef(const AnsiString& s, Extended defaultValue) {
  Extended value = 0;
  return TryStrToFloat(s, value) ? value : defaultValue;
}

Currency FloatToCurr(Extended value) {
  Currency c;
  if (!std::isfinite(value) || !DecimalToCurr(ExactDecimal(value), c))
    throw EConvertError(Format(kSInvalidCurrency, {FloatToStr(value)}));
  return c;
}

Extended CurrToFloat(Currency value) { return static_cast<Extended>(value.Value) / 10000.0L; }

AnsiString CurrToStr(Currency value) { return FormatDecimal(CurrencyDecimal(value), ffGeneral, 19, 0, 19); }

AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits, int precision) {
  return FormatDecimal(CurrencyDecimal(value), format, precision, digits, 19);
}

bool TryStrToCurr(const AnsiString& s, Currency& value) {
  TDecimal d;
  return ParseNumber(s, d) && DecimalToCurr(d, value);
}

Currency StrToCurr(const AnsiString& s) {
  Currency value;
  if (!TryStrToCurr(s, value)) throw EConvertError(Format(rtl_msg::SInvalidFloat, {s}));
  return value;
}

namespace {
[[noreturn]] void CurrencyOverflow() { throw EOverflow(rtl_msg::SOverflow); }
}  // namespace

Currency operator+(Currency a, Currency b) {
  Currency r;
  if (__builtin_add_overflow(a.Value, b.Value, &r.Value)) CurrencyOverflow();
  return r;
}

Currency operator-(Currency a, Currency b) {
  Currency r;
  if (__builtin_sub_overflow(a.Value, b.Value, &r.Value)) CurrencyOverflow();
  return r;
}

Currency operator-(Currency a) { return Currency{} - a; }

Currency operator*(Currency a, Integer b) {
  Currency r;
  if (__builtin_mul_overflow(a.Value, static_cast<Int64>(b), &r.Value)) CurrencyOverflow();
  return r;
}

Currency operator*(Integer a, Currency b) { return b * a; }

Currency operator/(Currency a, Integer b) {
  if (b == 0) throw EZeroDivide(rtl_msg::SZeroDivide);
  if (b == -1) return -a;
  Int64 q = a.Value / b;
  const Int64 r = a.Value % b;
  if (r != 0) {
    // |r| < |b| <= 2^31, so the doubled remainder cannot overflow.
    const Int64 twice = 2 * (r < 0 ? -r : r);
    const Int64 divisor = b < 0 ? -static_cast<Int64>(b) : b;
    if (twice > divisor || (twice == divisor && q % 2 != 0)) q += ((a.Value < 0) != (b < 0)) ? -1 : 1;
  }
  return Currency{q};
}
