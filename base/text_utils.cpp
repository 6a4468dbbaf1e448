/*
 * Searches, trims and edits CP932 texts and converts between texts and numbers. PosAnyWidth and
 * TextAfter share one search, FindAnyWidth, which also reports the length of the form it matched,
 * since that can differ from the length of the text asked for. Lenient parsing rests on
 * ExtractFloat: StrToIntLoose rounds its result and checks the range, and NextNumberSuffix reads
 * its counter through StrToIntLoose. The formatting functions at the end decide first whether a
 * value is shown at all and with how many decimals, then leave the layout to Format.
 */
#include "base/text_utils.h"

#include <cmath>

#include "base/kana.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

constexpr const char* kFullBlank = "　";

// i must be the start of a character inside s. Only the two blanks count, so a tab or another
// control character is not a blank here.
bool IsBlankAt(const AnsiString& s, size_t i) {
  if (CharLengthAt(s, i) == 1) return s[i] == ' ';
  return s.compare(i, 2, kFullBlank) == 0;
}

// The 1-based position of sub in text and the length of the form found (0, 0 when none).
Integer FindAnyWidth(const AnsiString& text, const AnsiString& sub, Integer& foundLength) {
  // Set first, so that both ways of finding nothing leave a length of 0.
  foundLength = 0;
  if (sub.empty()) return 0;
  AnsiString tried = sub;
  Integer p = AnsiPos(tried, text);
  // Only the first byte decides: a sub that starts with an ASCII character is not narrowed, even
  // if full-width characters follow.
  if (p == 0 && !IsAscii(static_cast<Byte>(sub[0]))) {
    tried = ToHalfWidth(sub);
    p = AnsiPos(tried, text);
  }
  if (p == 0) {
    tried = ToFullWidth(tried);
    p = AnsiPos(tried, text);
  }
  // The length is that of the matched form: タマゴ found as ﾀﾏｺﾞ gives 4 bytes, not 6, and TextAfter
  // must skip exactly those 4.
  if (p > 0) foundLength = Length(tried);
  return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Expects one character in each argument. Case is ignored for single bytes only; double-byte
// characters must be equal, so full-width Ａ and ａ stay different.
bool SameCharIgnoringCase(const AnsiString& a, const AnsiString& b) {
  if (a.size() != b.size()) return false;
  return a.size() == 1 ? SameText(a, b) : a == b;
}

}  // namespace

Integer PosAnyWidth(const AnsiString& text, const AnsiString& sub) {
  Integer length;
  return FindAnyWidth(text, sub, length);
}

AnsiString TextAfter(const AnsiString& text, const AnsiString& sub, bool skipSub) {
  Integer length;
  const Integer p = FindAnyWidth(text, sub, length);
  if (p == 0) return text;
  // p counts from 1 and substr from 0. For "=" in "k=v" p is 2, so the result starts at index 1
  // ("=v"), or with skipSub at index 2 ("v").
  return text.substr(static_cast<size_t>(p - 1 + (skipSub ? length : 0)));
}

AnsiString UpToLastChar(const AnsiString& text, char ch) {
  const AnsiString t = Trim(text);
  if (t.empty()) return t;
  size_t last = AnsiString::npos;
  // Starting behind the first character means a match there does not count: "\abc" leaves last
  // unset and gives just "\".
  for (size_t i = CharLengthAt(t, 0); i < t.size(); i += CharLengthAt(t, i)) {
    if (t[i] == ch && CharLengthAt(t, i) == 1) last = i;
  }
  if (last == AnsiString::npos) return t.substr(0, CharLengthAt(t, 0));
  return t.substr(0, last + 1);
}

AnsiString WideTrimLeft(const AnsiString& text) {
  size_t i = 0;
  while (i < text.size() && IsBlankAt(text, i)) i += CharLengthAt(text, i);
  return text.substr(i);
}

AnsiString WideTrimRight(const AnsiString& text) {
  // The end of the last character that is no blank, found walking from the start.
  size_t end = 0;
  // Looking from the end could take a trail byte 0x81 followed by "@" for a full-width blank. A
  // text of blanks alone leaves end at 0 and gives "".
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    if (!IsBlankAt(text, i)) end = i + CharLengthAt(text, i);
  }
  return text.substr(0, end);
}

AnsiString WideTrim(const AnsiString& text) { return WideTrimRight(WideTrimLeft(text)); }

AnsiString DeleteAll(const AnsiString& characters, const AnsiString& text) {
  AnsiString out;
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    const AnsiString c = text.substr(i, CharLengthAt(text, i));
    bool drop = false;
    for (size_t k = 0; k < characters.size() && !drop; k += CharLengthAt(characters, k)) {
      drop = SameCharIgnoringCase(c, characters.substr(k, CharLengthAt(characters, k)));
    }
    if (!drop) out += c;
  }
  return out;
}

AnsiString ReplaceAt(const AnsiString& text, const AnsiString& sub, Integer position) {
  AnsiString out = text;
  // "abcd" with "XY" at 2 becomes "ad", then "aXYd". Both steps count bytes, so the caller has to
  // choose a position and length that fall on character boundaries.
  Delete(out, position, Length(sub));
  Insert(sub, out, position);
  return out;
}

char FirstChar(const AnsiString& text) { return text.empty() ? '\0' : text[0]; }

Extended ExtractFloat(const AnsiString& text) {
  constexpr size_t kMaxKept = 100;
  const size_t n = text.size();
  size_t i = 0;
  // Find where the first number starts: a digit, ".digit", "-digit" or "-.digit".
  for (; i < n; i += CharLengthAt(text, i)) {
    if (CharLengthAt(text, i) != 1) continue;
    const char c = text[i];
    if (IsDigit(c)) break;
    if (c == '.' && i + 1 < n && IsDigit(text[i + 1])) break;
    if (c == '-' && i + 1 < n &&
        (IsDigit(text[i + 1]) || (text[i + 1] == '.' && i + 2 < n && IsDigit(text[i + 2])))) {
      break;
    }
  }
  if (i >= n) return 0;
  AnsiString kept;
  if (text[i] == '-') kept += text[i++];
  while (i < n && IsDigit(text[i])) {
    kept += text[i++];
    // A thousands separator: "," and exactly three digits.
    if (i + 3 < n && text[i] == ',' && IsDigit(text[i + 1]) && IsDigit(text[i + 2]) && IsDigit(text[i + 3]) &&
        (i + 4 >= n || !IsDigit(text[i + 4]))) {
      // In "1,234" the comma is skipped and the digits run on to 1234; in "1,23" or "1,2345" it
      // ends the number, which is then 1.
      ++i;
    }
  }
  // A point counts only with a digit behind it, and only once: "5." gives 5 and "1.2.3" gives 1.2.
  if (i + 1 < n && text[i] == '.' && IsDigit(text[i + 1])) {
    kept += text[i++];
    while (i < n && IsDigit(text[i])) kept += text[i++];
  }
  if (kept.size() > kMaxKept) kept.resize(kMaxKept);
  Extended value = 0;
  return TryStrToFloat(kept, value) ? value : 0;
}

double StrToFloatLoose(const AnsiString& text) { return static_cast<double>(ExtractFloat(text)); }
double StrToFloatLoose2(const AnsiString& text) { return static_cast<double>(ExtractFloat(text)); }

Integer StrToIntLoose(const AnsiString& text) {
  const Extended number = ExtractFloat(text);
  // Checked before rounding: Round itself refuses values beyond 64 bits with another error.
  if (!(number > static_cast<Extended>(INT32_MIN) - 1 && number < static_cast<Extended>(INT32_MAX) + 1)) {
    throw ERangeError(rtl_msg::SRangeError);
  }
  const Int64 value = Round(number);
  // Still needed after the first check, whose bounds are one wider than the integer range:
  // 2147483647.4 passes and rounds to the maximum, but 2147483647.6 passes too and rounds to one
  // above it.
  if (value < INT32_MIN || value > INT32_MAX) throw ERangeError(rtl_msg::SRangeError);
  return static_cast<Integer>(value);
}

bool TextIsTrue(const AnsiString& text) { return SameText(text, "true") || text == "1"; }
AnsiString BoolToText(Integer flag) { return flag == 1 ? "True" : "False"; }
AnsiString IntToText(Integer n) { return IntToStr(n); }
AnsiString FloatToPlainText(Extended x) { return FloatToStr(x); }
AnsiString FloatToTextBlankZero(Extended x) { return x == 0 ? AnsiString() : FloatToStr(x); }

AnsiString FloatToFixedText(Integer width, Integer decimals, Extended x) {
  if (x == 0) return "";
  const Integer d = Frac(x) != 0 ? decimals : 0;
  // Each "*" takes its value from the list, width first and then decimals, ahead of the number
  // itself.
  return Format("%*.*f", {width, d, x});
}

AnsiString FloatToFixedTextW(Integer width, Integer decimals, Extended x) {
  // Written as a negated comparison, so a NaN gives "" as well.
  if (!(x > 0)) return "";
  const Integer d = Frac(x) > 0.01L ? decimals : 0;
  // The widening follows d, not decimals: with width 5 and one decimal, 2.5 is set in 7
  // characters, but 2.0 has d 0 and stays at 5.
  return Format("%*.*f", {d == 1 ? width + 2 : width, d, x});
}

// Only 1 selects a; -1 or 2 selects b. As function arguments, both values are evaluated before the
// choice.
Integer IIfInt(Integer flag, Integer a, Integer b) { return flag == 1 ? a : b; }
Integer ChooseInt(Integer flag, Integer a, Integer b) { return flag == 1 ? a : b; }
AnsiString IIfStr(Integer flag, const AnsiString& a, const AnsiString& b) { return flag == 1 ? a : b; }

AnsiString NextSuffixLetter(const AnsiString& code, const AnsiString& defaultSuffix) {
  if (code.size() < 6) return Format("%s%s", {Copy(code, 1, 5), defaultSuffix});
  // Index 5 is the sixth byte. What follows it is dropped, so "12345AZZ" gives "12345B".
  const AnsiString next(1, static_cast<char>(static_cast<Byte>(code[5]) + 1));
  return Format("%s%s", {Copy(code, 1, 5), next});
}

AnsiString NextNumberSuffix(const AnsiString& code, Integer width) {
  // For a code shorter than width nothing is kept and the whole code is the number part.
  const Integer keep = std::max<Integer>(0, Length(code) - width);
  const AnsiString numberPart = Copy(code, keep + 1, width);
  const Integer number = numberPart.empty() ? 1 : StrToIntLoose(numberPart) + 1;
  // The precision is a minimum number of digits: "AB9" with width 1 gives "AB10", one byte longer
  // than before.
  return Format("%s%0.*d", {Copy(code, 1, keep), width, number});
}
