#include "db/storage/engine_locale.h"

#include <cstring>
#include <string>

#include "db/storage/engine_error.h"
#include "platform/os/locale_api.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/text_codec.h"

namespace {

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Locale 0: unsigned bytes over count bytes, stopping at a zero both texts share, since nothing after a
// text's end belongs to it.
Integer CompareAnsiBytes(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return U(a[i]) < U(b[i]) ? -1 : 1;
    if (a[i] == 0) break;
  }
  return 0;
}

// A comparison or mapping the platform refused: an engine error carrying the platform's error code, never a
// result the caller could take for an order.
[[noreturn]] void RaiseLocaleError(LongWord LocaleID) {
  TEngineErrorInfo info;
  info.Code = kLocaleErrorCode;
  info.OSErrorCode = static_cast<Integer>(GetLastError());
  info.MessageText = "locale " + std::to_string(LocaleID);
  RaiseEngineError(info);
}

constexpr DWORD kCollateFlags = SORT_STRINGSORT | NORM_IGNORENONSPACE;

// The byte count of at most MaxLength bytes of S that ends on a character boundary.
int BoundedLength(const char* S, Integer MaxLength) {
  int n = 0;
  while (n < MaxLength && S[n] != 0) {
    const int len = IsLeadByte(S[n]) && S[n + 1] != 0 ? 2 : 1;
    if (n + len > MaxLength) break;
    n += len;
  }
  return n;
}

void MapLocale(LongWord LocaleID, char* S, DWORD kind) {
  const int n = static_cast<int>(std::strlen(S));
  if (n == 0) return;
  if (LCMapStringA(LocaleID, LCMAP_LINGUISTIC_CASING | kind, S, n, S, n) != n) RaiseLocaleError(LocaleID);
}

// UTF-16 to UTF-8, for texts the platform gives in wide characters.
std::string WideToUtf8(const WCHAR* w, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    unsigned long c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

Integer CompareLocaleChars(LongWord LocaleID, char C1, char C2) {
  if (LocaleID == 0) return U(C1) < U(C2) ? -1 : U(C1) > U(C2) ? 1 : 0;
  const int r = CompareStringA(LocaleID, kCollateFlags, &C1, 1, &C2, 1);
  if (r == 0) RaiseLocaleError(LocaleID);
  return r - 2;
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
  if (LocaleID != 0) {
    const int n1 = MaxLength > 0 ? BoundedLength(S1, MaxLength) : -1;
    const int n2 = MaxLength > 0 ? BoundedLength(S2, MaxLength) : -1;
    const int r = CompareStringA(LocaleID, kCollateFlags | (NoCase ? NORM_IGNORECASE : 0), S1, n1, S2, n2);
    if (r == 0) RaiseLocaleError(LocaleID);
    return r - 2;
  }
  const size_t count = MaxLength > 0 ? static_cast<size_t>(MaxLength) : std::strlen(S1) + 1;
  if (!NoCase) return CompareAnsiBytes(S1, S2, count);
  // Upper-cased copies, each as long as its text: the comparison stops at the first zero they share.
  std::string a(S1), b(S2);
  CharUpperA(a.data());
  CharUpperA(b.data());
  return CompareAnsiBytes(a.c_str(), b.c_str(), count);
}

Integer CompareTextNoCase(const AnsiString& S1, const AnsiString& S2) {
  // The same bytes are the same text under every collation: the file table's lookups by name mostly end so.
  if (S1 == S2) return 0;
  const Integer r = AnsiCompareText(S1, S2);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool SameTextNoCase(const AnsiString& S1, const AnsiString& S2) { return S1 == S2 || AnsiSameText(S1, S2); }

void UpperCaseLocale(LongWord LocaleID, char* S) {
  if (LocaleID == 0) {
    CharUpperA(S);
  } else {
    MapLocale(LocaleID, S, LCMAP_UPPERCASE);
  }
}

void LowerCaseLocale(LongWord LocaleID, char* S) {
  if (LocaleID == 0) {
    CharLowerA(S);
  } else {
    MapLocale(LocaleID, S, LCMAP_LOWERCASE);
  }
}

AnsiString LocaleSortKey(LongWord LocaleID, const char* S, bool NoCase) {
  if (LocaleID == 0) {
    AnsiString key(S);
    if (NoCase) CharUpperA(key.data());
    key.push_back('\0');
    return key;
  }
  const DWORD flags = LCMAP_SORTKEY | kCollateFlags | (NoCase ? NORM_IGNORECASE : 0);
  const int size = LCMapStringA(LocaleID, flags, S, -1, nullptr, 0);
  if (size <= 0) RaiseLocaleError(LocaleID);
  AnsiString key(size, '\0');
  if (LCMapStringA(LocaleID, flags, S, -1, key.data(), size) != size) RaiseLocaleError(LocaleID);
  return key;
}

LongWord MakeLocaleID(Word LanguageID, Word SortID) {
  return (static_cast<LongWord>(SortID) << 16) | LanguageID;
}

Word MakeLanguageID(Word Primary, Word Sub) {
  return static_cast<Word>(((Sub & 0x3F) << 10) | (Primary & 0xFF));
}

Word PrimaryLanguageOf(Word LanguageID) { return LanguageID & 0x3FF; }

Word SubLanguageOf(Word LanguageID) { return LanguageID >> 10; }

bool IsLocaleInstalled(LongWord LocaleID) { return IsValidLocale(LocaleID, LCID_INSTALLED); }

AnsiString GetLocaleInfoText(LongWord LocaleID, LongWord Item) {
  WCHAR buffer[1024];
  const int n = GetLocaleInfoW(LocaleID, Item, buffer, 1024);
  if (n <= 1) return AnsiString();
  return Utf8ToCp932(WideToUtf8(buffer, n - 1));
}
