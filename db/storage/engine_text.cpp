#include "db/storage/engine_text.h"

#include <algorithm>
#include <vector>

#include "db/storage/engine_locale.h"
#include "platform/rtl/list.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Byte length of the character at s[i] of a zero-terminated text: 2 for a lead byte that has a second byte.
inline size_t CharLen(const char* s, size_t i) { return IsLeadByte(s[i]) && s[i + 1] != 0 ? 2 : 1; }

// The first character boundary of s at or after byte index i.
size_t BoundaryAtOrAfter(const AnsiString& s, size_t i) {
  size_t b = 0;
  while (b < i && b < s.size()) b += CharLengthAt(s, b);
  return std::min(b, s.size());
}

// Index of the start of the last character, npos for an empty text.
size_t LastCharStart(const AnsiString& s) {
  size_t last = AnsiString::npos;
  for (size_t i = 0; i < s.size(); i += CharLengthAt(s, i)) last = i;
  return last;
}

bool EndsWithBackslash(const AnsiString& s) {
  // The last byte must be the backslash itself; when no byte before it can lead a double-byte character (a
  // lead byte is at least 0x81), it is a character of its own without a walk over the boundaries.
  if (s.empty() || s.back() != '\\') return false;
  size_t i = 0;
  const size_t n = s.size() - 1;
  while (i < n && U(s[i]) < 0x81) ++i;
  if (i == n) return true;
  const size_t last = LastCharStart(s);
  return last != AnsiString::npos && s[last] == '\\' && last + 1 == s.size();
}

// Index of the last single-byte character c, npos when absent (trail bytes never count).
size_t LastCharIndex(const AnsiString& s, char c) {
  size_t found = AnsiString::npos;
  for (size_t i = 0; i < s.size(); i += CharLengthAt(s, i)) {
    if (s[i] == c && CharLengthAt(s, i) == 1) found = i;
  }
  return found;
}

// The extension of a name (from its last "." on) when that "." comes after the last "\"; npos when none.
size_t ExtensionStart(const AnsiString& name) {
  const size_t dot = LastCharIndex(name, '.');
  if (dot == AnsiString::npos) return dot;
  const size_t slash = LastCharIndex(name, '\\');
  return slash == AnsiString::npos || dot > slash ? dot : AnsiString::npos;
}

// Zero-based index of the first occurrence of sub in s that starts and ends on a character boundary of s, at
// or after from (a boundary); npos when none or when sub is empty.
size_t FindWholeZ(const char* s, size_t n, const char* sub, size_t m, size_t from) {
  if (m == 0) return AnsiString::npos;
  for (size_t i = from; i + m <= n; i += CharLen(s, i)) {
    if (std::memcmp(s + i, sub, m) != 0) continue;
    size_t j = i;
    while (j < i + m) j += CharLen(s, j);
    if (j == i + m) return i;
  }
  return AnsiString::npos;
}

// CP932 stepping for the LIKE matcher: never past the zero, a double-byte character whole.
inline void StepChar(const char*& p) {
  if (*p != 0) p += CharLen(p, 0);
}

// Two characters of the LIKE matcher: with locale 0 by their bytes, a double-byte character by both bytes;
// with a locale by CompareMultiByteChar.
Integer CompareLikeChars(LongWord LocaleID, const char* t, const char* p) {
  if (LocaleID != 0) return CompareMultiByteChar(LocaleID, t, p);
  if (t[0] != p[0]) return U(t[0]) < U(p[0]) ? -1 : 1;
  if (!IsLeadByte(t[0]) || t[1] == p[1]) return 0;
  return U(t[1]) < U(p[1]) ? -1 : 1;
}

// The recursive name-mask match, with every (text, pattern) position answered once so that patterns of many
// runs stay linear in the product of the lengths.
class TWildcardMatcher {
 public:
  TWildcardMatcher(const AnsiString& text, const AnsiString& pattern, bool sqlMode, bool caseSensitive,
                   const AnsiString& escape)
      : t_(text), p_(pattern), any_(sqlMode ? '%' : '*'), sql_(sqlMode), case_(caseSensitive), esc_(escape),
        memo_((text.size() + 1) * (pattern.size() + 1), 0) {}

  bool Match(size_t ti, size_t pi) {
    char& m = memo_[ti * (p_.size() + 1) + pi];
    if (m == 0) m = Compute(ti, pi) ? 1 : 2;
    return m == 1;
  }

 private:
  AnsiString CharAt(const AnsiString& s, size_t i) const { return s.substr(i, CharLengthAt(s, i)); }

  bool SameChar(const AnsiString& a, const AnsiString& b) const {
    return case_ ? AnsiCompareStr(a, b) == 0 : AnsiSameText(a, b);
  }

  bool Compute(size_t ti, size_t pi) {
    const size_t pn = p_.size() - pi, tn = t_.size() - ti;
    // 1. The pattern is exactly the any-run character.
    if (pn == 1 && p_[pi] == any_) return true;
    // 2. An empty text matches only the empty pattern.
    if (tn == 0) return pn == 0;
    if (pn == 0) return false;
    const AnsiString pc = CharAt(p_, pi), tc = CharAt(t_, ti);
    const size_t pNext = pi + pc.size(), tNext = ti + tc.size();
    // 3. An escaped pattern character is taken literally.
    if (!esc_.empty() && pNext < p_.size() && pc == esc_) {
      const AnsiString lit = CharAt(p_, pNext);
      return SameChar(lit, tc) && Match(tNext, pNext + lit.size());
    }
    // 4. A run: empty, or one more character.
    if (pc.size() == 1 && pc[0] == any_) return Match(ti, pNext) || Match(tNext, pi);
    // 5. One character in SQL mode.
    if (sql_ && pc == "_") return Match(tNext, pNext);
    // 6. The same character.
    return SameChar(pc, tc) && Match(tNext, pNext);
  }

  const AnsiString& t_;
  const AnsiString& p_;
  const char any_;
  const bool sql_;
  const bool case_;
  const AnsiString& esc_;
  std::vector<char> memo_;  // 0 unknown, 1 match, 2 no match
};

}  // namespace

AnsiString BackslashText() { return "\\"; }
AnsiString SlashText() { return "/"; }
AnsiString DriveSeparatorText() { return ":"; }
AnsiString ExtensionSeparator() { return "."; }

// --- Short strings ---

AnsiString LeftChars(const AnsiString& Text, Integer Count) {
  return Count <= 0 ? AnsiString() : CutToBytes(Text, static_cast<size_t>(Count));
}

AnsiString RightChars(const AnsiString& Text, Integer Count) {
  if (Count <= 0) return AnsiString();
  if (static_cast<size_t>(Count) >= Text.size()) return Text;
  return Text.substr(BoundaryAtOrAfter(Text, Text.size() - Count));
}

AnsiString MidChars(const AnsiString& Text, Integer Start, Integer Count) {
  if (Start < 1) Start = 1;
  if (Count <= 0 || static_cast<size_t>(Start) > Text.size()) return AnsiString();
  const size_t end = std::min(Text.size(), static_cast<size_t>(Start - 1) + static_cast<size_t>(Count));
  const size_t begin = BoundaryAtOrAfter(Text, Start - 1);
  if (begin >= end) return AnsiString();
  return CutToBytes(Text.substr(begin), end - begin);
}

Integer TextPos(const AnsiString& Sub, const AnsiString& Text) { return AnsiPos(Sub, Text); }

Integer LastPosOf(const AnsiString& Sub, const AnsiString& Text) {
  Integer last = 0;
  size_t from = 0;
  for (;;) {
    const size_t p = FindWholeZ(Text.c_str(), Text.size(), Sub.c_str(), Sub.size(), from);
    if (p == AnsiString::npos) return last;
    last = static_cast<Integer>(p) + 1;
    from = p + CharLengthAt(Text, p);
  }
}

AnsiString RepeatText(const AnsiString& Text, Integer Count) {
  AnsiString r;
  for (Integer i = 0; i < Count; ++i) r += Text;
  return r;
}

AnsiString PadTextLeft(const AnsiString& Text, Integer Length, char Ch) {
  if (static_cast<Integer>(Text.size()) >= Length) return Text;
  return AnsiString(Length - Text.size(), Ch) + Text;
}

void TakeFirstPiece(AnsiString& Text, const AnsiString& Delimiter, AnsiString& Piece) {
  const size_t p = FindWholeZ(Text.c_str(), Text.size(), Delimiter.c_str(), Delimiter.size(), 0);
  if (p == AnsiString::npos) {
    Piece = Text;
    Text.clear();
    return;
  }
  Piece = Text.substr(0, p);
  Text.erase(0, p + Delimiter.size());
}

void SplitTextToList(const AnsiString& Text, const AnsiString& Delimiter, TStrings* List) {
  List->Clear();
  AnsiString rest = Text, piece;
  while (!rest.empty()) {
    TakeFirstPiece(rest, Delimiter, piece);
    List->Add(piece);
  }
}

AnsiString StripLineBreaks(const AnsiString& Text) {
  AnsiString r;
  for (char c : Text) {
    if (c != '\r' && c != '\n') r += c;
  }
  return r;
}

AnsiString UndoubleQuotes(char Quote, const AnsiString& Text) {
  auto handled = [Quote](char c) {
    if (Quote == '"' || Quote == '\'') return c == Quote;
    return c == '"' || c == '\'';
  };
  AnsiString r = Text;
  // From the end: the second quote of each pair goes, and the scan goes on before the pair.
  for (size_t i = r.size(); i >= 2;) {
    if (handled(r[i - 1]) && r[i - 2] == r[i - 1]) {
      r.erase(i - 1, 1);
      i -= 2;
    } else {
      --i;
    }
  }
  return r;
}

TCharSet CharSetOfText(const AnsiString& Text) {
  TCharSet set;
  for (char c : Text) set.Include(U(c));
  return set;
}

AnsiString TextOfCharSet(const TCharSet& Set) {
  AnsiString r;
  for (int c = 1; c <= 255; ++c) {
    if (Set.Contains(static_cast<Byte>(c))) r += static_cast<char>(c);
  }
  return r;
}

bool IsBitSet(LongWord Value, Byte Bit) { return Bit < 32 && ((Value >> Bit) & 1u) != 0; }

void SetBitState(LongWord& Value, Byte Bit, bool State) {
  if (Bit >= 32) return;
  if (State) {
    Value |= 1u << Bit;
  } else {
    Value &= ~(1u << Bit);
  }
}

void SetBitState(Integer& Value, Byte Bit, bool State) {
  LongWord v = static_cast<LongWord>(Value);
  SetBitState(v, Bit, State);
  Value = static_cast<Integer>(v);
}

// --- Zero-terminated strings ---

void TrimLeadingChar(char* S, char Ch) {
  if (Ch == 0) return;
  size_t n = 0;
  while (S[n] == Ch) ++n;
  if (n > 0) std::memmove(S, S + n, std::strlen(S + n) + 1);
}

void TrimTrailingChar(char* S, char Ch) {
  if (Ch == 0) return;
  // The end of the last character that is not Ch, found walking forward so that a trail byte equal to Ch
  // stays with its character.
  size_t keep = 0;
  for (size_t i = 0; S[i] != 0;) {
    const size_t len = CharLen(S, i);
    if (len == 2 || S[i] != Ch) keep = i + len;
    i += len;
  }
  S[keep] = 0;
}

void TrimCharBothEnds(char* S, char Ch) {
  TrimTrailingChar(S, Ch);
  TrimLeadingChar(S, Ch);
}

void StrCopyMax(const char* Source, Integer Max, char* Dest) {
  size_t n = 0;
  while (static_cast<Integer>(n) < Max && Source[n] != 0) {
    const size_t len = CharLen(Source, n);
    if (static_cast<Integer>(n + len) > Max) break;
    n += len;
  }
  std::memmove(Dest, Source, n);
  Dest[n] = 0;
}

void StrCopyLast(const char* Source, Integer Count, char* Dest) {
  const size_t len = std::strlen(Source);
  size_t start = Count <= 0 ? len : static_cast<size_t>(Count) >= len ? 0 : len - Count;
  size_t b = 0;
  while (b < start) b += CharLen(Source, b);
  std::memmove(Dest, Source + b, len - b);
  Dest[len - b] = 0;
}

void StrRepeat(const char* Source, Integer Count, char* Dest) {
  const size_t len = std::strlen(Source);
  const Integer times = std::max<Integer>(1, Count);
  for (Integer i = 0; i < times; ++i) std::memcpy(Dest + i * len, Source, len);
  Dest[times * len] = 0;
}

Integer StrPosition(const char* Sub, const char* S) {
  const size_t p = FindWholeZ(S, std::strlen(S), Sub, std::strlen(Sub), 0);
  return p == AnsiString::npos ? 0 : static_cast<Integer>(p) + 1;
}

Integer StrCountOf(const char* Sub, const char* S) {
  const size_t n = std::strlen(S), m = std::strlen(Sub);
  Integer count = 0;
  for (size_t from = 0;;) {
    const size_t p = FindWholeZ(S, n, Sub, m, from);
    if (p == AnsiString::npos) return count;
    ++count;
    from = p + m;
  }
}

Integer StrReplacedLength(const char* Old, const char* New, const char* S) {
  const Integer len = static_cast<Integer>(std::strlen(S));
  if (std::strcmp(Old, New) == 0) return len;
  return len + StrCountOf(Old, S) * (static_cast<Integer>(std::strlen(New)) - static_cast<Integer>(std::strlen(Old)));
}

void StrReplaceAll(const char* Old, const char* New, const char* S, char* Dest) {
  const size_t n = std::strlen(S), m = std::strlen(Old), k = std::strlen(New);
  if (m == 0 || std::strcmp(Old, New) == 0) {
    std::memmove(Dest, S, n + 1);
    return;
  }
  AnsiString r;
  size_t from = 0;
  for (;;) {
    const size_t p = FindWholeZ(S, n, Old, m, from);
    if (p == AnsiString::npos) break;
    r.append(S + from, p - from);
    r.append(New, k);
    from = p + m;
  }
  r.append(S + from, n - from);
  std::memcpy(Dest, r.c_str(), r.size() + 1);
}

void NextChar(LongWord LocaleID, const char*& P) {
  if (*P == 0) return;
  P += LocaleID != 0 && IsLeadByte(*P) && P[1] != 0 ? 2 : 1;
}

void NextChar(LongWord LocaleID, char*& P) {
  const char* q = P;
  NextChar(LocaleID, q);
  P += q - P;
}

Integer CompareBytes(const void* Left, const void* Right, Word Count, bool Descending) {
  if (Left == nullptr) return 1;
  if (Right == nullptr) return Descending ? 1 : -1;
  const Byte* a = static_cast<const Byte*>(Left);
  const Byte* b = static_cast<const Byte*>(Right);
  Integer r = 0;
  for (Word i = 0; i < Count; ++i) {
    if (a[i] != b[i]) {
      r = a[i] < b[i] ? -1 : 1;
      break;
    }
  }
  return Descending ? -r : r;
}

// --- Identifier and character classes ---

bool IsIdentStartChar(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || (U(C) >= 128 && U(C) <= 254);
}
bool IsDigitChar(char C) { return C >= '0' && C <= '9'; }
bool IsIdentChar(char C) { return IsIdentStartChar(C) || IsDigitChar(C); }
bool IsIdentExtraChar(char C) { return C == '!' || C == '$' || C == '@'; }
bool IsDefaultSpaceChar(char C) { return C != 0 && std::strchr("*+,-./:;<=>\\`", C) != nullptr; }

// --- File names and paths ---

AnsiString SlashesToBackslashes(const AnsiString& Path) {
  AnsiString r = Path;
  std::replace(r.begin(), r.end(), '/', '\\');
  return r;
}

AnsiString AddTrailingBackslash(const AnsiString& Path) {
  AnsiString t = Trim(Path);
  if (!t.empty() && !EndsWithBackslash(t)) t += '\\';
  return t;
}

AnsiString RemoveTrailingBackslash(const AnsiString& Path) {
  AnsiString t = Trim(Path);
  if (EndsWithBackslash(t)) t.pop_back();
  return t;
}

AnsiString RemoveLeadingBackslash(const AnsiString& Path) {
  AnsiString t = Trim(Path);
  if (!t.empty() && t[0] == '\\') t.erase(0, 1);
  return t;
}

AnsiString StripTrailingBackslashes(const AnsiString& Path) {
  AnsiString t = Trim(Path);
  while (EndsWithBackslash(t)) t.pop_back();
  return t;
}

AnsiString StripLeadingBackslashes(const AnsiString& Path) {
  const AnsiString t = Trim(Path);
  return t.substr(std::min(t.find_first_not_of('\\'), t.size()));
}

AnsiString StripBackslashes(const AnsiString& Path) { return StripLeadingBackslashes(StripTrailingBackslashes(Path)); }

AnsiString StripFileExtension(const AnsiString& Name, const AnsiString& Ext) {
  const size_t dot = ExtensionStart(Name);
  if (dot == AnsiString::npos) return Name;
  if (!Ext.empty() && !SameText(Name.substr(dot), Ext)) return Name;
  return Name.substr(0, dot);
}

AnsiString ExtractBaseFileName(const AnsiString& Path, const AnsiString& Ext) {
  const size_t slash = LastCharIndex(Path, '\\'), colon = LastCharIndex(Path, ':');
  size_t start = 0;
  if (slash != AnsiString::npos) start = slash + 1;
  if (colon != AnsiString::npos && colon + 1 > start) start = colon + 1;
  return StripFileExtension(Path.substr(start), Ext);
}

AnsiString ReplaceOrAppendFileExt(const AnsiString& Name, const AnsiString& OldExt, const AnsiString& NewExt) {
  const AnsiString t = Trim(Name);
  const size_t dot = ExtensionStart(t);
  const AnsiString ext = dot == AnsiString::npos ? AnsiString() : t.substr(dot);
  if (SameText(ext, OldExt)) return t.substr(0, dot == AnsiString::npos ? t.size() : dot) + NewExt;
  return t + NewExt;
}

bool PathHasDirectory(const AnsiString& Name) {
  bool dotSeen = false;
  for (size_t i = 0; i < Name.size(); i += CharLengthAt(Name, i)) {
    if (CharLengthAt(Name, i) != 1) continue;
    const char c = Name[i];
    if (c == ':' || c == '\\') return true;
    if (c == '.' && !dotSeen) {
      dotSeen = true;
      if (i + 1 < Name.size() && Name[i + 1] == '\\') return true;
    }
  }
  return false;
}

bool IsMemoryDatabaseName(const AnsiString& Name) {
  // The name as StripBackslashes leaves it, without making it: the blanks around it cut, the backslashes at its
  // end, the blanks around it again, the backslashes at its start; then the six bytes of "Memory" in either
  // case. A backslash at the end that is the trail byte of a double-byte character, which StripBackslashes
  // keeps, leaves a lead byte before it when cut here, and no name with one is "Memory" either way.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t first = 0, end = Name.size();
  while (end > first && blank(Name[end - 1])) --end;
  while (first < end && blank(Name[first])) ++first;
  while (end > first && Name[end - 1] == '\\') --end;
  while (end > first && blank(Name[end - 1])) --end;
  while (first < end && Name[first] == '\\') ++first;
  if (end - first != 6) return false;
  static const char kUpper[] = "MEMORY";
  for (size_t i = 0; i < 6; ++i) {
    const char c = Name[first + i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != kUpper[i]) return false;
  }
  return true;
}

// --- Patterns ---

bool MatchLikePattern(LongWord LocaleID, const char* Text, const char* Pattern, char EscapeChar) {
  const char* t = Text;
  const char* p = Pattern;
  const char* restartP = nullptr;
  const char* restartT = nullptr;
  bool restart = false;
  auto goBack = [&]() {
    p = restartP;
    t = restartT;
    restart = false;
    StepChar(t);
  };
  for (;;) {
    // 1. The rest of the pattern is exactly "%" (no other text compares equal to it, in any locale).
    if (p[0] == '%' && p[1] == 0) return true;
    // 2. The text has ended and the pattern has not: a run of "%" matches the empty rest.
    if (*t == 0 && *p != 0) {
      const char* rest = p;
      while (*rest == '%' && EscapeChar != '%') ++rest;
      if (*rest == 0) return true;
      if (!restart) return false;
      goBack();
      continue;
    }
    // 3. Both have ended.
    if (*t == 0) return true;
    // 4. An escaped pattern character is taken literally.
    bool literal = false;
    if (EscapeChar != 0 && *p == EscapeChar) {
      StepChar(p);
      literal = true;
    }
    if (!literal && *p == '%') {  // 5.
      restartP = p;
      restartT = t;
      restart = true;
      StepChar(p);
      continue;
    }
    if ((!literal && *p == '_') || (*p != 0 && CompareLikeChars(LocaleID, t, p) == 0)) {  // 6, 7.
      StepChar(t);
      StepChar(p);
      continue;
    }
    if (!restart) return false;  // 8.
    goBack();
  }
}

bool MatchWildcard(const AnsiString& Text, const AnsiString& Pattern, bool SqlMode, bool CaseSensitive,
                   const AnsiString& EscapeText) {
  TWildcardMatcher matcher(Text, Pattern, SqlMode, CaseSensitive, EscapeText);
  return matcher.Match(0, 0);
}

// --- Index key compression ---

Integer CountEqualLeadingBytes(const void* A, const void* B, Integer Count) {
  const Byte* a = static_cast<const Byte*>(A);
  const Byte* b = static_cast<const Byte*>(B);
  const Integer limit = std::min<Integer>(Count, 254);
  Integer n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

Integer CountTrailingZeroBytes(const void* LastByte, Integer Count) {
  const Byte* p = static_cast<const Byte*>(LastByte);
  const Integer limit = std::min<Integer>(Count, 254);
  Integer n = 0;
  while (n < limit && *(p - n) == 0) ++n;
  return n;
}

void ZeroFillBytes(void* P, Byte Count) { std::memset(P, 0, Count); }

void CopyPointerList(const TList* Source, TList* Dest) {
  if (Source == Dest) return;
  Dest->Clear();
  Dest->SetCapacity(Source->Capacity());
  for (Integer i = 0; i < Source->Count(); ++i) Dest->Add(Source->Items(i));
}

// --- Expression predicates ---

bool IsCaseFunctionToken(const TTokenShape& Token) {
  return Token.IsFunctionCall && (SameText(Token.FunctionName, "UPPER") || SameText(Token.FunctionName, "LOWER"));
}

bool IsCaseFunctionOfColumn(const TTokenShape& Token) {
  return IsCaseFunctionToken(Token) && Token.ArgumentCount == 1 && Token.FirstArgumentIsColumn;
}

bool IsTextSearchToken(const TTokenShape& Token) {
  return Token.IsFunctionCall && SameText(Token.FunctionName, "TEXTSEARCH");
}

// --- Plan and type texts ---

AnsiString OptimizationLevelText(Integer Level) {
  switch (Level) {
    case 0: return "UN-OPTIMIZED";
    case 1: return "PARTIALLY-OPTIMIZED";
    case 2: return "OPTIMIZED";
    default: return AnsiString();
  }
}

AnsiString JoinKindText(Integer Kind) {
  switch (Kind) {
    case 0: return "CARTESIAN JOIN";
    case 1: return "INNER JOIN";
    case 2: return "LEFT OUTER JOIN";
    default: return AnsiString();
  }
}

AnsiString SetOperatorText(Integer Op) {
  static const char* const kTexts[] = {"UNION", "UNION ALL", "INTERSECT", "INTERSECT ALL", "EXCEPT", "EXCEPT ALL"};
  return Op >= 1 && Op <= 6 ? AnsiString(kTexts[Op - 1]) : AnsiString();
}

AnsiString SqlTypeText(Byte DataType, Byte SubType, Word Size, Byte Scale) {
  const AnsiString chars = std::to_string(static_cast<Integer>(Size) - 1);
  const AnsiString bytes = std::to_string(Size);
  switch (DataType) {
    case 1:
      if (SubType == 31) return "CHAR(" + chars + ")";
      if (SubType == 32) return "WIDECHAR(" + chars + ")";
      if (SubType == 50) return "GUID";
      return "VARCHAR(" + chars + ")";
    case 2: return "DATE";
    case 3: return SubType == 22 ? "MEMO" : SubType == 26 ? "GRAPHIC" : "BLOB";
    case 4: return "BOOLEAN";
    case 5: return "SMALLINT";
    case 6: return SubType == 29 ? "AUTOINC" : "INTEGER";
    case 7: return SubType == 21 ? "MONEY" : "FLOAT";
    case 8: return "DECIMAL(0," + std::to_string(Scale) + ")";
    case 9: return "BYTES(" + bytes + ")";
    case 10: return "TIME";
    case 11: return "TIMESTAMP";
    case 12: return "WORD";
    case 15: return "VARBYTES(" + bytes + ")";
    case 18: return "LARGEINT";
    default: return AnsiString();
  }
}
