#include "db/storage/engine_locale.h"

#include <cstring>

#include "db/storage/engine_error.h"
#include "platform/rtl/mbcs.h"

namespace {

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

// The code page's single-byte upper and lower case: ASCII letters only, double-byte characters whole.
void MapAnsi(char* s, bool upper) {
  for (char* p = s; *p;) {
    if (IsLeadByte(*p) && p[1] != 0) {
      p += 2;
      continue;
    }
    if (upper && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    if (!upper && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    ++p;
  }
}

// Locale 0: unsigned bytes over count bytes, stopping at a zero both texts share, since nothing after a
// text's end belongs to it.
Integer CompareAnsiBytes(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return U(a[i]) < U(b[i]) ? -1 : 1;
    if (a[i] == 0) break;
  }
  return 0;
}

}  // namespace

Integer CompareLocaleChars(LongWord LocaleID, char C1, char C2) {
  if (LocaleID == 0) return U(C1) < U(C2) ? -1 : U(C1) > U(C2) ? 1 : 0;
  RaiseEngineError(kLocaleErrorCode, "locale collation is not available");
}

Integer CompareMultiByteChar(LongWord LocaleID, const char* P1, const char* P2) {
  LocaleID &= 0xFFFF;
  const Integer r = CompareLocaleChars(LocaleID, P1[0], P2[0]);
  if (r != 0 || LocaleID == 0 || !IsLeadByte(P1[0])) return r;
  if (P1[1] == 0 && P2[1] == 0) return 0;
  if (P1[1] == 0) return -1;
  if (P2[1] == 0) return 1;
  return CompareLocaleChars(LocaleID, P1[1], P2[1]);
}

int CompareLocaleText(LongWord LocaleID, const char* S1, const char* S2, bool NoCase, Integer MaxLength) {
  if (LocaleID != 0) RaiseEngineError(kLocaleErrorCode, "locale collation is not available");
  const size_t count = MaxLength > 0 ? static_cast<size_t>(MaxLength) : std::strlen(S1) + 1;
  if (!NoCase) return CompareAnsiBytes(S1, S2, count);
  // Upper-cased copies, each as long as its text: the comparison stops at the first zero they share.
  std::string a(S1), b(S2);
  MapAnsi(a.data(), true);
  MapAnsi(b.data(), true);
  return CompareAnsiBytes(a.c_str(), b.c_str(), count);
}

void UpperCaseLocale(LongWord LocaleID, char* S) {
  if (LocaleID != 0) RaiseEngineError(kLocaleErrorCode, "locale case mapping is not available");
  MapAnsi(S, true);
}

void LowerCaseLocale(LongWord LocaleID, char* S) {
  if (LocaleID != 0) RaiseEngineError(kLocaleErrorCode, "locale case mapping is not available");
  MapAnsi(S, false);
}

LongWord MakeLocaleID(Word LanguageID, Word SortID) {
  return (static_cast<LongWord>(SortID) << 16) | LanguageID;
}

Word MakeLanguageID(Word Primary, Word Sub) {
  return static_cast<Word>(((Sub & 0x3F) << 10) | (Primary & 0xFF));
}

Word PrimaryLanguageOf(Word LanguageID) { return LanguageID & 0x3FF; }

Word SubLanguageOf(Word LanguageID) { return LanguageID >> 10; }
