/*
 * Builds the result in one pass over the format, from left to right. Plain text is copied, "%%"
 * gives one percent sign, and any other specifier is parsed, matched with an argument, converted,
 * padded and appended. Values and "*" counts draw on one argument counter, which an index resets,
 * so the order of reading decides which argument goes where. A malformed specifier, a wrong kind
 * of argument or a missing one raises EConvertError, and the text built so far is lost.
 */
#include "platform/rtl/format.h"

#include <cstdint>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/mbcs.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Each remainder goes in front of the digits so far: 255 in base 16 gives "F", then "FF". The loop
// body runs once even for 0, which gives "0" and not an empty text.
AnsiString Unsigned(unsigned long long v, unsigned base) {
  static const char kDigits[] = "0123456789ABCDEF";
  AnsiString s;
  do {
    s.insert(s.begin(), kDigits[v % base]);
    v /= base;
  } while (v != 0);
  return s;
}

// Takes digits without a sign, or the zeros would land before the minus. A minDigits of -1 (no
// precision) changes nothing.
AnsiString ZeroPadded(AnsiString digits, int minDigits) {
  if (minDigits > static_cast<int>(digits.size())) digits.insert(0, minDigits - digits.size(), '0');
  return digits;
}

// The first bytes of s, at most maxBytes, never ending inside a double-byte character.
class TFormatter {
 public:
  TFormatter(const AnsiString& format, TVarRecs args) : FFormat(format), FArgs(args.begin()), FCount(args.size()) {}

  AnsiString Run() {
    AnsiString out;
    const AnsiString& f = FFormat;
    size_t i = 0;
    while (i < f.size()) {
      if (f[i] != '%') {
        const size_t len = CharLengthAt(f, i);
        out.append(f, i, len);
        i += len;
        continue;
      }
      if (++i >= f.size()) Invalid();
      if (f[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      // "index:" sets the argument counter; later specifiers go on from there.
      size_t j = i;
      while (j < f.size() && IsDigit(f[j])) ++j;
      // Without a colon the digits are a width: i has not moved, so ReadCount reads them again, as
      // the 5 in "%5d".
      if (j > i && j < f.size() && f[j] == ':') {
        FNext = static_cast<size_t>(ReadNumber(i));
        ++i;
      }
      bool left = false;
      if (i < f.size() && f[i] == '-') {
        left = true;
        ++i;
      }
      const int width = ReadCount(i);
      int prec = -1;
      if (i < f.size() && f[i] == '.') {
        ++i;
        prec = ReadCount(i);
        // A bare "." or a negative "*" means precision 0, while no "." at all leaves -1 and the
        // conversion's own default.
        if (prec < 0) prec = 0;
      }
      if (i >= f.size()) Invalid();
      char type = f[i++];
      if (type >= 'A' && type <= 'Z') type = static_cast<char>(type - 'A' + 'a');
      AnsiString text = Convert(type, prec, NextArg());
      // Width only pads and never cuts; a negative "*" width arrives as -1 and is ignored.
      if (width > 0 && static_cast<size_t>(width) > text.size()) {
        const AnsiString pad(width - text.size(), ' ');
        text = left ? text + pad : pad + text;
      }
      out += text;
    }
    return out;
  }

 private:
  // The format is passed as an argument of the message, so its own percent signs are copied and
  // not parsed again.
  [[noreturn]] void Invalid() const { throw EConvertError(Format(rtl_msg::SInvalidFormat, {FFormat})); }

  const TVarRec& NextArg() {
    // An index is not checked until an argument is taken, so "%5:d" with two arguments fails here.
    if (FNext >= FCount) throw EConvertError(Format(rtl_msg::SArgumentMissing, {FFormat}));
    return FArgs[FNext++];
  }

  // Digits at i; a count too large for an int is not a format.
  int ReadNumber(size_t& i) const {
    long long v = 0;
    while (i < FFormat.size() && IsDigit(FFormat[i])) {
      v = v * 10 + (FFormat[i++] - '0');
      // Checked after each digit, so v is at most INT32_MAX before the next multiplication and
      // cannot overflow 64 bits.
      if (v > INT32_MAX) Invalid();
    }
    return static_cast<int>(v);
  }

  // A width or precision: digits, "*" (the next argument, an integer), or nothing (-1).
  int ReadCount(size_t& i) {
    if (i < FFormat.size() && FFormat[i] == '*') {
      ++i;
      const TVarRec& a = NextArg();
      if (a.Kind != TVarRec::vtInteger && a.Kind != TVarRec::vtInt64) Invalid();
      if (a.VInt64 < 0 || a.VInt64 > INT32_MAX) return a.VInt64 < 0 ? -1 : INT32_MAX;
      return static_cast<int>(a.VInt64);
    }
    if (i < FFormat.size() && IsDigit(FFormat[i])) return ReadNumber(i);
    return -1;
  }

  AnsiString Convert(char type, int prec, const TVarRec& a) const {
    const bool isInt = a.Kind == TVarRec::vtInteger || a.Kind == TVarRec::vtInt64;
    switch (type) {
      case 'd': {
        if (!isInt) Invalid();
        const bool negative = a.VInt64 < 0;
        // Negating as unsigned also works for INT64_MIN, whose magnitude 9223372036854775808 does
        // not fit in an Int64.
        const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(a.VInt64)
                                                      : static_cast<unsigned long long>(a.VInt64);
        return (negative ? "-" : "") + ZeroPadded(Unsigned(magnitude, 10), prec);
      }
      case 'u':
      case 'x': {
        if (!isInt) Invalid();
        // An Integer is read as its 32 bits, an Int64 as its 64.
        const unsigned long long v = a.Kind == TVarRec::vtInteger
                                         ? static_cast<std::uint32_t>(a.VInt64)
                                         : static_cast<unsigned long long>(a.VInt64);
        return ZeroPadded(Unsigned(v, type == 'x' ? 16 : 10), prec);
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm':
        return Float(type, prec, a);
      case 's':
        if (a.Kind != TVarRec::vtString && a.Kind != TVarRec::vtChar) Invalid();
        return prec >= 0 ? CutToBytes(a.VString, static_cast<size_t>(prec)) : a.VString;
      case 'p': {
        if (a.Kind != TVarRec::vtPointer) Invalid();
        const auto v = reinterpret_cast<std::uintptr_t>(a.VPointer);
        return ZeroPadded(Unsigned(v, 16), v <= 0xFFFFFFFFu ? 8 : 16);
      }
      default:
        Invalid();
    }
  }

  AnsiString Float(char type, int prec, const TVarRec& a) const {
    // Integers are not converted: "%f" with 1 raises.
    if (a.Kind != TVarRec::vtExtended && a.Kind != TVarRec::vtCurrency) Invalid();
    TFloatFormat format = ffFixed;
    int precision = 18;  // f n m: every digit an Extended holds, then `prec` decimals
    int digits = prec;
    switch (type) {
      case 'e':
        format = ffExponent;
        precision = prec < 0 ? 15 : prec;
        digits = 3;
        break;
      case 'g':
        format = ffGeneral;
        precision = prec < 0 ? 15 : prec;
        digits = 0;
        break;
      case 'f':
        if (digits < 0) digits = 2;
        break;
      case 'n':
        format = ffNumber;
        if (digits < 0) digits = 2;
        break;
      default:
        format = ffCurrency;
        if (digits < 0) digits = CurrencyDecimals;
        break;
    }
    // VInt64 already counts 1/10,000, so the amount never passes through floating point here. The
    // 19 covers the longest Int64, which has 19 digits.
    if (a.Kind == TVarRec::vtCurrency) {
      const Currency c{a.VInt64};
      return CurrToStrF(c, format, digits, format == ffExponent || format == ffGeneral ? precision : 19);
    }
    return FloatToStrF(a.VExtended, format, precision, digits);
  }

  // FFormat and FArgs refer to the caller's data, so a formatter must not outlive the call that
  // made it.
  const AnsiString& FFormat;
  const TVarRec* FArgs;
  size_t FCount;
  size_t FNext = 0;
};

}  // namespace

AnsiString Format(const AnsiString& format, TVarRecs args) {
  return TFormatter(format, args).Run();
}
