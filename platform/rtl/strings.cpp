#include "platform/rtl/strings.h"

#include <algorithm>
#include <atomic>

namespace {

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

inline bool IsBlank(char c) { return U(c) <= ' '; }

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Applies map to every single-byte character, copying double-byte characters whole.
template <typename Map>
AnsiString MapSingleBytes(const AnsiString& s, Map map) {
  AnsiString r = s;
  for (size_t i = 0; i < r.size();) {
    const size_t len = CharLengthAt(r, i);
    if (len == 1) r[i] = map(r[i]);
    i += len;
  }
  return r;
}

// The zero-based index of the first match of sub in s at or after from that starts and ends on a character
// boundary; npos when none. s and sub are compared as given (callers fold them first for case-insensitive
// matching; folding keeps lengths and boundaries).
size_t FindWhole(const AnsiString& s, const AnsiString& sub, size_t from) {
  if (sub.empty()) return AnsiString::npos;
  for (size_t i = from; i + sub.size() <= s.size(); i += CharLengthAt(s, i)) {
    if (s.compare(i, sub.size(), sub) != 0) continue;
    // The start is a boundary by the walk; the end must be one too, so that a sub ending in a lone lead byte
    // never matches the first half of a character.
    size_t j = i;
    while (j < i + sub.size()) j += CharLengthAt(s, j);
    if (j == i + sub.size()) return i;
  }
  return AnsiString::npos;
}

Integer CompareBytes(const AnsiString& a, const AnsiString& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<Integer>(U(a[i])) - static_cast<Integer>(U(b[i]));
  }
  return static_cast<Integer>(a.size()) - static_cast<Integer>(b.size());
}

inline Integer Sign(Integer v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The bytes of s one by one as UpperCase gives them, without building the folded copy.
class TFoldedBytes {
 public:
  explicit TFoldedBytes(const AnsiString& s) : s_(s) {}
  size_t Size() const { return s_.size(); }
  unsigned char Next() {
    if (left_ == 0) {
      left_ = CharLengthAt(s_, i_);
      single_ = left_ == 1;
    }
    --left_;
    const char c = s_[i_++];
    return static_cast<unsigned char>(single_ ? UpperAscii(c) : c);
  }

 private:
  const AnsiString& s_;
  size_t i_ = 0;
  size_t left_ = 0;
  bool single_ = false;
};

// CompareBytes(UpperCase(a), UpperCase(b)): folding keeps the lengths, so the folded bytes are compared as
// they come.
Integer CompareFolded(const AnsiString& a, const AnsiString& b) {
  TFoldedBytes x(a);
  TFoldedBytes y(b);
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char p = x.Next();
    const unsigned char q = y.Next();
    if (p != q) return static_cast<Integer>(p) - static_cast<Integer>(q);
  }
  return static_cast<Integer>(a.size()) - static_cast<Integer>(b.size());
}

}  // namespace

AnsiString Copy(const AnsiString& s, Integer index, Integer count) {
  if (index < 1) index = 1;
  if (count <= 0 || index > Length(s)) return AnsiString();
  return s.substr(static_cast<size_t>(index) - 1, static_cast<size_t>(count));
}

Integer Pos(const AnsiString& sub, const AnsiString& s) {
  if (sub.empty()) return 0;
  const size_t p = s.find(sub);
  return p == AnsiString::npos ? 0 : static_cast<Integer>(p) + 1;
}

void Delete(AnsiString& s, Integer index, Integer count) {
  if (index < 1 || index > Length(s) || count <= 0) return;
  s.erase(static_cast<size_t>(index) - 1, static_cast<size_t>(count));
}

void Insert(const AnsiString& source, AnsiString& s, Integer index) {
  if (index < 1) index = 1;
  const size_t at = std::min(static_cast<size_t>(index) - 1, s.size());
  s.insert(at, source);
}

AnsiString Trim(const AnsiString& s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  size_t i = 0;
  while (i < n && IsBlank(s[i])) ++i;
  return s.substr(i, n - i);
}

AnsiString TrimLeft(const AnsiString& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

// A trail byte is at least 0x40, so a blank at the end is always a character of its own.
AnsiString TrimRight(const AnsiString& s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

AnsiString StringOfChar(char c, Integer count) {
  return count <= 0 ? AnsiString() : AnsiString(static_cast<size_t>(count), c);
}

// The runtime's UpperCase maps bytes one by one, which would turn a trail byte 0x61-0x7A into another
// character; mapping single-byte characters only keeps every double-byte character intact.
AnsiString UpperCase(const AnsiString& s) { return MapSingleBytes(s, UpperAscii); }
AnsiString LowerCase(const AnsiString& s) { return MapSingleBytes(s, LowerAscii); }

Integer CompareStr(const AnsiString& s1, const AnsiString& s2) { return CompareBytes(s1, s2); }

Integer CompareText(const AnsiString& s1, const AnsiString& s2) { return CompareFolded(s1, s2); }

bool SameStr(const AnsiString& s1, const AnsiString& s2) { return s1 == s2; }
// Folding keeps the lengths: texts of two lengths are never the same.
bool SameText(const AnsiString& s1, const AnsiString& s2) {
  return s1.size() == s2.size() && CompareText(s1, s2) == 0;
}

Integer AnsiPos(const AnsiString& sub, const AnsiString& s) {
  const size_t p = FindWhole(s, sub, 0);
  return p == AnsiString::npos ? 0 : static_cast<Integer>(p) + 1;
}

AnsiString AnsiUpperCase(const AnsiString& s) { return MapSingleBytes(s, UpperAscii); }
AnsiString AnsiLowerCase(const AnsiString& s) { return MapSingleBytes(s, LowerAscii); }

namespace {

std::atomic<TAnsiCollation> gAnsiCollation{nullptr};
std::atomic<TAnsiCollationKey> gAnsiCollationKey{nullptr};

Integer ByteCompareText(const AnsiString& s1, const AnsiString& s2) {
  return Sign(CompareFolded(s1, s2));
}

bool IsAsciiText(const AnsiString& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

TAnsiCollation SetAnsiCollation(TAnsiCollation collation, TAnsiCollationKey key) {
  // The key function goes first, so that no one pairs the new collation with the old keys.
  gAnsiCollationKey.store(collation != nullptr ? key : nullptr);
  return gAnsiCollation.exchange(collation);
}

TAnsiCollation CurrentAnsiCollation() { return gAnsiCollation.load(); }

bool AnsiCompareTextKey(const AnsiString& s, AnsiString& key) {
  if (gAnsiCollation.load() == nullptr) {
    // The byte rule compares the upper-cased bytes, a prefix first: exactly the order of the folded copies.
    key.resize(s.size());
    TFoldedBytes folded(s);
    for (size_t i = 0; i < s.size(); ++i) key[i] = static_cast<char>(folded.Next());
    return true;
  }
  const TAnsiCollationKey make = gAnsiCollationKey.load();
  return make != nullptr && make(s, key);
}

Integer AnsiCompareText(const AnsiString& s1, const AnsiString& s2) {
  if (const TAnsiCollation collation = gAnsiCollation.load()) return Sign(collation(s1, s2, true));
  return ByteCompareText(s1, s2);
}

Integer AnsiCompareStr(const AnsiString& s1, const AnsiString& s2) {
  if (const TAnsiCollation collation = gAnsiCollation.load()) return Sign(collation(s1, s2, false));
  const Integer primary = ByteCompareText(s1, s2);
  if (primary != 0) return primary;
  // Equal but for case: the folded strings are equal, so both have the same length and the bytes differ
  // only where a single-byte letter differs in case.
  for (size_t i = 0; i < s1.size(); ++i) {
    if (s1[i] != s2[i]) return s1[i] >= 'a' && s1[i] <= 'z' ? -1 : 1;
  }
  return 0;
}

bool AnsiSameStr(const AnsiString& s1, const AnsiString& s2) { return s1 == s2; }

bool AnsiSameText(const AnsiString& s1, const AnsiString& s2) {
  // Names of fields, tables and sessions are looked up by it many times over; for ASCII they need no locale.
  if (IsAsciiText(s1) && IsAsciiText(s2)) return SameText(s1, s2);
  return AnsiCompareText(s1, s2) == 0;
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags) {
  if (oldPattern.empty()) return s;
  const bool ignoreCase = flags.Contains(rfIgnoreCase);
  const AnsiString hay = ignoreCase ? AnsiUpperCase(s) : s;
  const AnsiString needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
  AnsiString r;
  size_t from = 0;
  for (;;) {
    const size_t p = FindWhole(hay, needle, from);
    if (p == AnsiString::npos) break;
    r.append(s, from, p - from);
    r += newPattern;
    from = p + needle.size();
    if (!flags.Contains(rfReplaceAll)) break;
  }
  r.append(s, from, AnsiString::npos);
  return r;
}

TMbcsByteType ByteType(const AnsiString& s, Integer index) {
  if (index < 1 || index > Length(s)) return mbSingleByte;
  const size_t target = static_cast<size_t>(index) - 1;
  size_t i = 0;
  for (;;) {
    // A lead byte counts as one even when its trail is missing (CharLengthAt gives 1 at the end).
    const bool lead = IsLeadByte(s[i]);
    if (i == target) return lead ? mbLeadByte : mbSingleByte;
    if (lead && i + 1 == target) return mbTrailByte;
    i += lead ? 2 : 1;
  }
}

Integer NextCharIndex(const AnsiString& s, Integer index) {
  if (index < 1 || index > Length(s)) return index + 1;
  return index + static_cast<Integer>(CharLengthAt(s, static_cast<size_t>(index) - 1));
}

AnsiString AnsiLastChar(const AnsiString& s) {
  size_t last = 0;
  for (size_t i = 0; i < s.size(); i += CharLengthAt(s, i)) last = i;
  return s.substr(last);
}

Integer LastDelimiter(const AnsiString& delimiters, const AnsiString& s) {
  Integer found = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t len = CharLengthAt(s, i);
    if (len == 1 && !IsLeadByte(s[i]) && delimiters.find(s[i]) != AnsiString::npos) {
      found = static_cast<Integer>(i) + 1;
    }
    i += len;
  }
  return found;
}

bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, Integer index) {
  if (ByteType(s, index) != mbSingleByte || index < 1 || index > Length(s)) return false;
  return delimiters.find(s[static_cast<size_t>(index) - 1]) != AnsiString::npos;
}

AnsiString QuotedStr(const AnsiString& s) { return AnsiQuotedStr(s, '\''); }

AnsiString AnsiQuotedStr(const AnsiString& s, char quote) {
  AnsiString r(1, quote);
  for (size_t i = 0; i < s.size();) {
    const size_t len = CharLengthAt(s, i);
    if (len == 1 && s[i] == quote) r += quote;
    r.append(s, i, len);
    i += len;
  }
  r += quote;
  return r;
}

namespace {

// Reads the quoted string at the front of s. Sets end to the zero-based index after the closing quote, and
// closed to whether there was one. REQUIRES: s starts with quote.
AnsiString ReadQuoted(const AnsiString& s, char quote, size_t& end, bool& closed) {
  AnsiString r;
  size_t i = 1;
  closed = false;
  while (i < s.size()) {
    const size_t len = CharLengthAt(s, i);
    if (len == 1 && s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        r += quote;
        i += 2;
        continue;
      }
      closed = true;
      ++i;
      break;
    }
    r.append(s, i, len);
    i += len;
  }
  end = i;
  return r;
}

}  // namespace

AnsiString AnsiExtractQuotedStr(AnsiString& s, char quote) {
  if (s.empty() || s[0] != quote) return AnsiString();
  size_t end = 0;
  bool closed = false;
  AnsiString r = ReadQuoted(s, quote, end, closed);
  s.erase(0, end);
  return r;
}

// The runtime drops any text after the closing quote ("'ab'cd" gives "ab"); keeping s whole there loses
// nothing, and a string of that shape is not a quoted string anyway.
AnsiString AnsiDequotedStr(const AnsiString& s, char quote) {
  if (s.empty() || s[0] != quote) return s;
  size_t end = 0;
  bool closed = false;
  AnsiString r = ReadQuoted(s, quote, end, closed);
  return closed && end == s.size() ? r : s;
}

AnsiString WrapText(const AnsiString& Line, const AnsiString& BreakStr, const AnsiString& BreakChars,
                    Integer MaxCol) {
  const size_t n = Line.size();
  const size_t breakLength = BreakStr.size();
  auto isBreakChar = [&](char c) { return BreakChars.find(c) != AnsiString::npos; };
  AnsiString result;
  size_t lineStart = 0;            // where the line being measured starts
  size_t breakAfter = AnsiString::npos;  // just past the last break character of that line
  char quote = 0;
  size_t i = 0;
  while (i < n) {
    if (breakLength > 0 && Line.compare(i, breakLength, BreakStr) == 0) {
      // A line end of the text itself: the line is complete as it stands.
      i += breakLength;
      result.append(Line, lineStart, i - lineStart);
      lineStart = i;
      breakAfter = AnsiString::npos;
      continue;
    }
    const size_t length = CharLengthAt(Line, i);
    if (length == 1) {
      const char c = Line[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (isBreakChar(c)) {
        breakAfter = i + 1;
      }
    }
    i += length;
    if (quote == 0 && MaxCol > 0 && i - lineStart > static_cast<size_t>(MaxCol) &&
        breakAfter != AnsiString::npos && breakAfter > lineStart) {
      result.append(Line, lineStart, breakAfter - lineStart);
      size_t next = breakAfter;
      while (next < n && (isBreakChar(Line[next]) || Line[next] == '\r' || Line[next] == '\n')) ++next;
      if (next < n) result += BreakStr;
      lineStart = next;
      if (i < next) i = next;
      breakAfter = AnsiString::npos;
    }
  }
  result.append(Line, lineStart, AnsiString::npos);
  return result;
}
