#include "platform/os/locale_api.h"

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/text_codec.h"

namespace {

struct TLocaleEntry {
  LCID Id;
  const char* Icu;     // ICU locale, with the collation keyword where the sort id asks for one
  const char* Abbrev;  // LOCALE_SABBREVLANGNAME
  Word CodePage;       // LOCALE_IDEFAULTANSICODEPAGE
  const char* Name;    // LOCALE_SLANGUAGE when ICU's English display name does not tell the sorts apart
};

// Ascending by id, so that the enumeration comes out in order.
const TLocaleEntry kLocales[] = {
    {0x0401, "ar_SA", "ARA", 1256, nullptr}, {0x0402, "bg_BG", "BGR", 1251, nullptr},
    {0x0403, "ca_ES", "CAT", 1252, nullptr}, {0x0404, "zh_TW", "CHT", 950, nullptr},
    {0x0405, "cs_CZ", "CSY", 1250, nullptr}, {0x0406, "da_DK", "DAN", 1252, nullptr},
    {0x0407, "de_DE", "DEU", 1252, nullptr}, {0x0408, "el_GR", "ELL", 1253, nullptr},
    {0x0409, "en_US", "ENU", 1252, nullptr},
    {0x040A, "es_ES@collation=traditional", "ESP", 1252, "Spanish (Traditional Sort)"},
    {0x040B, "fi_FI", "FIN", 1252, nullptr}, {0x040C, "fr_FR", "FRA", 1252, nullptr},
    {0x040D, "he_IL", "HEB", 1255, nullptr}, {0x040E, "hu_HU", "HUN", 1250, nullptr},
    {0x040F, "is_IS", "ISL", 1252, nullptr}, {0x0410, "it_IT", "ITA", 1252, nullptr},
    {0x0411, "ja_JP", "JPN", 932, nullptr},  {0x0412, "ko_KR", "KOR", 949, nullptr},
    {0x0413, "nl_NL", "NLD", 1252, nullptr}, {0x0414, "nb_NO", "NOR", 1252, nullptr},
    {0x0415, "pl_PL", "PLK", 1250, nullptr}, {0x0416, "pt_BR", "PTB", 1252, nullptr},
    {0x0418, "ro_RO", "ROM", 1250, nullptr}, {0x0419, "ru_RU", "RUS", 1251, nullptr},
    {0x041A, "hr_HR", "HRV", 1250, nullptr}, {0x041B, "sk_SK", "SKY", 1250, nullptr},
    {0x041C, "sq_AL", "SQI", 1250, nullptr}, {0x041D, "sv_SE", "SVE", 1252, nullptr},
    {0x041E, "th_TH", "THA", 874, nullptr},  {0x041F, "tr_TR", "TRK", 1254, nullptr},
    {0x0421, "id_ID", "IND", 1252, nullptr}, {0x0422, "uk_UA", "UKR", 1251, nullptr},
    {0x0424, "sl_SI", "SLV", 1250, nullptr}, {0x0425, "et_EE", "ETI", 1257, nullptr},
    {0x0426, "lv_LV", "LVI", 1257, nullptr}, {0x0427, "lt_LT", "LTH", 1257, nullptr},
    {0x042A, "vi_VN", "VIT", 1258, nullptr}, {0x0804, "zh_CN", "CHS", 936, nullptr},
    {0x0807, "de_CH", "DES", 1252, nullptr}, {0x0809, "en_GB", "ENG", 1252, nullptr},
    {0x080A, "es_MX", "ESM", 1252, nullptr}, {0x080C, "fr_BE", "FRB", 1252, nullptr},
    {0x0810, "it_CH", "ITS", 1252, nullptr}, {0x0813, "nl_BE", "NLB", 1252, nullptr},
    {0x0816, "pt_PT", "PTG", 1252, nullptr}, {0x0C04, "zh_HK", "ZHH", 950, nullptr},
    {0x0C07, "de_AT", "DEA", 1252, nullptr}, {0x0C09, "en_AU", "ENA", 1252, nullptr},
    {0x0C0A, "es_ES", "ESN", 1252, "Spanish (International Sort)"},
    {0x0C0C, "fr_CA", "FRC", 1252, nullptr}, {0x1004, "zh_SG", "ZHI", 936, nullptr},
    {0x1007, "de_LU", "DEL", 1252, nullptr}, {0x1009, "en_CA", "ENC", 1252, nullptr},
    {0x100C, "fr_CH", "FRS", 1252, nullptr}, {0x1407, "de_LI", "DEC", 1252, nullptr},
    {0x1409, "en_NZ", "ENZ", 1252, nullptr}, {0x1809, "en_IE", "ENI", 1252, nullptr},
    {0x10407, "de_DE@collation=phonebook", "DEU", 1252, nullptr},
};

const TLocaleEntry kInvariant = {LOCALE_INVARIANT, "", "IVL", 1252, "Invariant Language (Invariant Country)"};

const TLocaleEntry* FindLocale(LCID id) {
  if (id == LOCALE_NEUTRAL || id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT) id = 0x0411;
  if (id == LOCALE_INVARIANT) return &kInvariant;
  for (const TLocaleEntry& e : kLocales) {
    if (e.Id == id) return &e;
  }
  return nullptr;
}

// The ICU locale without its keywords ("de_DE" of "de_DE@collation=phonebook"), for names.
std::string BaseLocale(const TLocaleEntry& e) {
  std::string s = e.Icu;
  const size_t at = s.find('@');
  return at == std::string::npos ? s : s.substr(0, at);
}

// --- CP932 characters as code points ---

// A byte CP932 gives no character (0x80, 0xA0, 0xFD-0xFF, a lead byte without a trail byte) stands for a
// private-use code point of its own, so it still compares and sorts by its value and never equals another.
constexpr UChar32 kStrayByteBase = 0xF000;
// A lead byte with a trail byte that CP932 leaves unassigned is still one character (CharUpperA and every scan
// of the engine step over it whole): it stands for a private-use code point of its own in plane 15, so its
// trail byte is never read, mapped or compared as a character of its own.
constexpr UChar32 kStrayPairBase = 0xF0000;

inline bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
inline int LeadIndex(unsigned char b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + 31; }

// The code page as tables, built from ICU's converter as they are first needed: the code point of every single
// byte (those below 0x80 known without it), the code points of a lead byte's pairs (-1 where CP932 has none)
// once a text holds that lead byte, and the CP932 bytes ICU chooses for each code point once a case mapping
// asks for them. A comparison of plain ASCII texts opens no converter.
class TCp932Tables {
 public:
  TCp932Tables() {
    for (int b = 0; b < 0x80; ++b) FSingle[b] = AsciiCode(static_cast<unsigned char>(b));
  }

  // The code point of a byte below 0x80 as the converter gives it: the byte itself, but for three control
  // codes that it exchanges. Known without the converter, whose data a text of plain ASCII (a file name, a
  // table name) would otherwise load at its first comparison.
  static UChar32 AsciiCode(unsigned char b) {
    switch (b) {
      case 0x1A:
        return 0x1C;
      case 0x1C:
        return 0x7F;
      case 0x7F:
        return 0x1A;
      default:
        return b;
    }
  }

  UChar32 Single(unsigned char b) const {
    if (b < 0x80) return FSingle[b];
    std::call_once(FHighMade, [this] { ConvertHighBytes(); });
    return FSingle[b];
  }
  // The code point of the pair Lead, Trail. REQUIRES: IsLead(Lead).
  UChar32 Double(unsigned char Lead, unsigned char Trail) const {
    const int row = LeadIndex(Lead);
    std::call_once(FRowMade[row], [&] { ConvertRow(Lead); });
    return FDouble[row][Trail];
  }
  // The CP932 bytes of code point c (high byte 0 for a single byte); false when CP932 has no bytes for it.
  bool Encode(UChar32 c, Word& Bytes) const {
    std::call_once(FEncodeMade, [this] { MakeEncode(); });
    const auto found = FEncode.find(c);
    if (found == FEncode.end()) return false;
    Bytes = found->second;
    return true;
  }

 private:
  struct TConverter {
    TConverter() {
      UErrorCode err = U_ZERO_ERROR;
      Handle = ucnv_open("windows-31j", &err);
      if (U_FAILURE(err)) {
        Handle = nullptr;
        return;
      }
      ucnv_setToUCallBack(Handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      ucnv_setFromUCallBack(Handle, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
    ~TConverter() {
      if (Handle != nullptr) ucnv_close(Handle);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;
    // Without the converter only ASCII is known; every other byte stays a private-use character.
    UChar32 Decode(const char* Bytes, int N) const {
      if (Handle == nullptr) return N == 1 && static_cast<unsigned char>(Bytes[0]) < 0x80 ? Bytes[0] : -1;
      UChar buf[4];
      UErrorCode e = U_ZERO_ERROR;
      ucnv_reset(Handle);
      const int32_t len = ucnv_toUChars(Handle, buf, 4, Bytes, N, &e);
      if (U_FAILURE(e) || len <= 0) return -1;
      UChar32 c;
      int32_t i = 0;
      U16_NEXT(buf, i, len, c);
      return i == len ? c : -1;
    }
    UConverter* Handle = nullptr;
  };

  void ConvertHighBytes() const {
    const TConverter cnv;
    for (int b = 0x80; b < 256; ++b) {
      const char s[1] = {static_cast<char>(b)};
      FSingle[b] = IsLead(static_cast<unsigned char>(b)) ? -1 : cnv.Decode(s, 1);
    }
  }

  void ConvertRow(unsigned char Lead) const {
    const TConverter cnv;
    UChar32* row = FDouble[LeadIndex(Lead)];
    for (int t = 0; t < 256; ++t) {
      const char s[2] = {static_cast<char>(Lead), static_cast<char>(t)};
      row[t] = IsTrail(static_cast<unsigned char>(t)) ? cnv.Decode(s, 2) : -1;
    }
  }

  void MakeEncode() const {
    const TConverter cnv;
    auto remember = [&](UChar32 c) {
      if (c < 0 || FEncode.count(c) || cnv.Handle == nullptr) return;
      UChar u[2];
      int32_t n = 0;
      U16_APPEND_UNSAFE(u, n, c);
      char out[4];
      UErrorCode e = U_ZERO_ERROR;
      ucnv_reset(cnv.Handle);
      const int32_t len = ucnv_fromUChars(cnv.Handle, out, 4, u, n, &e);
      if (U_FAILURE(e) || len < 1 || len > 2) return;
      FEncode[c] = len == 1 ? static_cast<unsigned char>(out[0])
                            : static_cast<Word>((static_cast<unsigned char>(out[0]) << 8) |
                                                static_cast<unsigned char>(out[1]));
    };
    for (int b = 0; b < 256; ++b) remember(Single(static_cast<unsigned char>(b)));
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLead(static_cast<unsigned char>(lead))) continue;
      for (int t = 0; t < 256; ++t) {
        if (IsTrail(static_cast<unsigned char>(t))) {
          remember(Double(static_cast<unsigned char>(lead), static_cast<unsigned char>(t)));
        }
      }
    }
  }

  static constexpr int kLeadCount = 60;
  mutable UChar32 FSingle[256];
  mutable std::once_flag FHighMade;
  mutable UChar32 FDouble[kLeadCount][256];
  mutable std::once_flag FRowMade[kLeadCount];
  mutable std::unordered_map<UChar32, Word> FEncode;
  mutable std::once_flag FEncodeMade;
};

const TCp932Tables& Cp932() {
  static const TCp932Tables tables;
  return tables;
}

// One character of a CP932 text: its code point and its byte length.
struct TCp932Char {
  UChar32 Code;
  int Length;
};

TCp932Char CharAt(const unsigned char* s, int n, int i) {
  const TCp932Tables& t = Cp932();
  const unsigned char b = s[i];
  if (IsLead(b) && i + 1 < n) {
    const UChar32 c = t.Double(b, s[i + 1]);
    if (c >= 0) return {c, 2};
    if (IsTrail(s[i + 1])) return {kStrayPairBase + (b << 8 | s[i + 1]), 2};
  }
  const UChar32 c = t.Single(b);
  return {c >= 0 ? c : kStrayByteBase + b, 1};
}

std::u16string ToUtf16(const char* text, int n) {
  std::u16string r;
  r.reserve(n);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < n;) {
    const TCp932Char ch = CharAt(s, n, i);
    if (U_IS_BMP(ch.Code)) {
      r.push_back(static_cast<char16_t>(ch.Code));
    } else {
      r.push_back(static_cast<char16_t>(U16_LEAD(ch.Code)));
      r.push_back(static_cast<char16_t>(U16_TRAIL(ch.Code)));
    }
    i += ch.Length;
  }
  return r;
}

// The byte count of a text argument: -1 up to its zero, else at most count bytes and never past a zero.
bool TextLength(const char* text, int count, int& n) {
  if (text == nullptr || count < -1) return false;
  if (count == -1) {
    n = static_cast<int>(std::strlen(text));
  } else {
    n = 0;
    while (n < count && text[n] != 0) ++n;
  }
  return true;
}

// --- Collation ---

constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | SORT_STRINGSORT;

// Each thread keeps its own collators, one per locale and flag set, so no call waits for another.
struct TCollatorCache {
  std::map<std::pair<LCID, DWORD>, UCollator*> Items;
  ~TCollatorCache() {
    for (auto& item : Items) ucol_close(item.second);
  }
};

// The collator of the locale with the strength the flags ask for: non-spacing marks ignored leaves the base
// letters (with a case level unless case is ignored too); case alone ignored leaves letters and accents.
// Without SORT_STRINGSORT punctuation weighs only where nothing else differs (word sort).
UCollator* CollatorFor(const TLocaleEntry& locale, DWORD flags) {
  thread_local TCollatorCache cache;
  const auto key = std::make_pair(locale.Id, flags);
  auto found = cache.Items.find(key);
  if (found != cache.Items.end()) return found->second;
  UErrorCode err = U_ZERO_ERROR;
  UCollator* coll = ucol_open(locale.Icu, &err);
  if (U_FAILURE(err)) return nullptr;
  if (flags & NORM_IGNORENONSPACE) {
    ucol_setStrength(coll, UCOL_PRIMARY);
    ucol_setAttribute(coll, UCOL_CASE_LEVEL, (flags & NORM_IGNORECASE) ? UCOL_OFF : UCOL_ON, &err);
  } else {
    ucol_setStrength(coll, (flags & NORM_IGNORECASE) ? UCOL_SECONDARY : UCOL_TERTIARY);
  }
  ucol_setAttribute(coll, UCOL_ALTERNATE_HANDLING, (flags & SORT_STRINGSORT) ? UCOL_NON_IGNORABLE : UCOL_SHIFTED,
                    &err);
  ucol_setAttribute(coll, UCOL_NORMALIZATION_MODE, UCOL_ON, &err);
  if (U_FAILURE(err)) {
    ucol_close(coll);
    return nullptr;
  }
  cache.Items[key] = coll;
  return coll;
}

// What decides between texts the collator finds equal: the text decomposed, case-folded when case is ignored
// and without its non-spacing marks when those are ignored. Two texts are equal only when these agree, so
// texts the collation ranks alike (hiragana and katakana, full and half width, ignored punctuation) still
// differ, as they do on the platform the engine was written for.
bool TieText(const std::u16string& text, DWORD flags, std::u16string& out) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  if (U_FAILURE(err)) return false;
  std::u16string d(text.size() * 3 + 4, u'\0');
  int32_t n = unorm2_normalize(nfd, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                               reinterpret_cast<UChar*>(d.data()), static_cast<int32_t>(d.size()), &err);
  if (U_FAILURE(err)) return false;
  d.resize(n);
  if (flags & NORM_IGNORECASE) {
    std::u16string f(d.size() * 3 + 4, u'\0');
    n = u_strFoldCase(reinterpret_cast<UChar*>(f.data()), static_cast<int32_t>(f.size()),
                      reinterpret_cast<const UChar*>(d.data()), static_cast<int32_t>(d.size()), U_FOLD_CASE_DEFAULT,
                      &err);
    if (U_FAILURE(err)) return false;
    f.resize(n);
    d.swap(f);
  }
  out.clear();
  for (int32_t i = 0; i < static_cast<int32_t>(d.size());) {
    UChar32 c;
    const int32_t start = i;
    U16_NEXT(d.data(), i, static_cast<int32_t>(d.size()), c);
    if ((flags & NORM_IGNORENONSPACE) && u_charType(c) == U_NON_SPACING_MARK) continue;
    out.append(d, start, i - start);
  }
  return true;
}

// --- Case mapping ---

UChar32 MapCase(UChar32 c, bool upper, bool turkic) {
  if (turkic) {
    if (upper && c == 'i') return 0x0130;
    if (!upper && c == 'I') return 0x0131;
  }
  return upper ? u_toupper(c) : u_tolower(c);
}

// The text mapped character by character; a character keeps its bytes unless its mapping has a CP932 form of
// the same length.
std::string MapCp932Case(const char* text, int n, bool upper, bool turkic) {
  const TCp932Tables& t = Cp932();
  std::string r(text, n);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < n;) {
    const TCp932Char ch = CharAt(s, n, i);
    const UChar32 mapped = MapCase(ch.Code, upper, turkic);
    if (mapped != ch.Code) {
      Word bytes = 0;
      if (t.Encode(mapped, bytes)) {
        const int len = bytes > 0xFF ? 2 : 1;
        if (len == ch.Length) {
          if (len == 1) {
            r[i] = static_cast<char>(bytes);
          } else {
            r[i] = static_cast<char>(bytes >> 8);
            r[i + 1] = static_cast<char>(bytes & 0xFF);
          }
        }
      }
    }
    i += ch.Length;
  }
  return r;
}

bool IsTurkic(const TLocaleEntry& e) {
  return std::strncmp(e.Icu, "tr", 2) == 0 || std::strncmp(e.Icu, "az", 2) == 0;
}

void MapAnsiCase(char* s, bool upper) {
  for (char* p = s; *p;) {
    if (IsLead(static_cast<unsigned char>(*p)) && p[1] != 0) {
      p += 2;
      continue;
    }
    if (upper && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    if (!upper && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    ++p;
  }
}

// --- Locale information ---

std::string FromUChars(const UChar* u, int32_t n) {
  std::string out(n * 4 + 4, '\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, u, n, &err);
  if (U_FAILURE(err)) return std::string();
  out.resize(len);
  return out;
}

template <typename F>
std::string IcuName(F get) {
  UChar buf[256];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = get(buf, 256, &err);
  if (U_FAILURE(err) || err == U_USING_DEFAULT_WARNING) return std::string();
  return FromUChars(buf, n);
}

// The item as UTF-8 text; false for an item this layer does not give.
bool LocaleItem(const TLocaleEntry& e, LCTYPE item, std::string& out) {
  const std::string base = BaseLocale(e);
  const char* b = base.c_str();
  char buf[64];
  switch (item) {
    case LOCALE_ILANGUAGE:
      std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(e.Id & 0xFFFF));
      out = buf;
      return true;
    case LOCALE_SLANGUAGE:
      out = e.Name ? e.Name : IcuName([b](UChar* u, int32_t n, UErrorCode* err) {
        return uloc_getDisplayName(b, "en", u, n, err);
      });
      return true;
    case LOCALE_SENGLANGUAGE:
      out = IcuName([b](UChar* u, int32_t n, UErrorCode* err) { return uloc_getDisplayLanguage(b, "en", u, n, err); });
      return true;
    case LOCALE_SNATIVELANGNAME:
      out = IcuName([b](UChar* u, int32_t n, UErrorCode* err) { return uloc_getDisplayLanguage(b, b, u, n, err); });
      return true;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY:
      out = IcuName([b](UChar* u, int32_t n, UErrorCode* err) { return uloc_getDisplayCountry(b, "en", u, n, err); });
      return true;
    case LOCALE_SNATIVECTRYNAME:
      out = IcuName([b](UChar* u, int32_t n, UErrorCode* err) { return uloc_getDisplayCountry(b, b, u, n, err); });
      return true;
    case LOCALE_SABBREVLANGNAME:
      out = e.Abbrev;
      return true;
    case LOCALE_SABBREVCTRYNAME:
      out = uloc_getISO3Country(b);
      return true;
    case LOCALE_SISO639LANGNAME: {
      UErrorCode err = U_ZERO_ERROR;
      uloc_getLanguage(b, buf, sizeof buf, &err);
      out = U_SUCCESS(err) ? buf : "";
      return true;
    }
    case LOCALE_SISO3166CTRYNAME: {
      UErrorCode err = U_ZERO_ERROR;
      uloc_getCountry(b, buf, sizeof buf, &err);
      out = U_SUCCESS(err) ? buf : "";
      return true;
    }
    case LOCALE_IDEFAULTANSICODEPAGE:
      out = std::to_string(e.CodePage);
      return true;
    default:
      return false;
  }
}

template <typename C>
int CopyOut(const std::basic_string<C>& text, C* dest, int cch) {
  const int need = static_cast<int>(text.size()) + 1;
  if (cch == 0) return need;
  if (cch < 0 || dest == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), dest);
  dest[text.size()] = 0;
  return need;
}

}  // namespace

int CompareStringA(LCID Locale, DWORD dwCmpFlags, const char* lpString1, int cchCount1, const char* lpString2,
                   int cchCount2) {
  const TLocaleEntry* locale = FindLocale(Locale);
  int n1 = 0, n2 = 0;
  if (locale == nullptr || !TextLength(lpString1, cchCount1, n1) || !TextLength(lpString2, cchCount2, n2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwCmpFlags & ~kCompareFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  UCollator* coll = CollatorFor(*locale, dwCmpFlags);
  if (coll == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string a = ToUtf16(lpString1, n1), b = ToUtf16(lpString2, n2);
  int r = ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                       reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
  if (r == UCOL_EQUAL) {
    std::u16string ta, tb;
    if (!TieText(a, dwCmpFlags, ta) || !TieText(b, dwCmpFlags, tb)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    r = u_strCompare(reinterpret_cast<const UChar*>(ta.data()), static_cast<int32_t>(ta.size()),
                     reinterpret_cast<const UChar*>(tb.data()), static_cast<int32_t>(tb.size()), true);
  }
  return r < 0 ? CSTR_LESS_THAN : r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

int LCMapStringA(LCID Locale, DWORD dwMapFlags, const char* lpSrcStr, int cchSrc, char* lpDestStr, int cchDest) {
  const TLocaleEntry* locale = FindLocale(Locale);
  if (locale == nullptr || lpSrcStr == nullptr || cchSrc < -1 || cchSrc == 0 || cchDest < 0 ||
      (cchDest > 0 && lpDestStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD kind = dwMapFlags & (LCMAP_UPPERCASE | LCMAP_LOWERCASE | LCMAP_SORTKEY);
  const DWORD rest = dwMapFlags & ~kind;
  const bool caseMap = kind == LCMAP_UPPERCASE || kind == LCMAP_LOWERCASE;
  if (!(caseMap && (rest & ~LCMAP_LINGUISTIC_CASING) == 0) && !(kind == LCMAP_SORTKEY && (rest & ~kCompareFlags) == 0)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::string result;
  if (caseMap) {
    // Like the source, the result counts the terminating zero when the source was given up to it.
    const int n = cchSrc == -1 ? static_cast<int>(std::strlen(lpSrcStr)) + 1 : cchSrc;
    result = MapCp932Case(lpSrcStr, n, kind == LCMAP_UPPERCASE,
                          (dwMapFlags & LCMAP_LINGUISTIC_CASING) != 0 && IsTurkic(*locale));
  } else {
    int n = 0;
    TextLength(lpSrcStr, cchSrc, n);
    UCollator* coll = CollatorFor(*locale, rest);
    const std::u16string u = ToUtf16(lpSrcStr, n);
    std::u16string tie;
    if (coll == nullptr || !TieText(u, rest, tie)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const UChar* p = reinterpret_cast<const UChar*>(u.data());
    const int32_t len = static_cast<int32_t>(u.size());
    const int32_t size = ucol_getSortKey(coll, p, len, nullptr, 0);
    std::string key(size, '\0');
    ucol_getSortKey(coll, p, len, reinterpret_cast<uint8_t*>(key.data()), size);
    // The collation key keeps its closing zero as the separator; the decomposed text follows as UTF-8 (code
    // point order, no zero inside), then the key's own closing zero.
    result = key + FromUChars(reinterpret_cast<const UChar*>(tie.data()), static_cast<int32_t>(tie.size()));
    result.push_back('\0');
  }
  const int need = static_cast<int>(result.size());
  if (cchDest == 0) return need;
  if (cchDest < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpDestStr, result.data(), need);
  return need;
}

char* CharUpperA(char* lpsz) {
  if (lpsz != nullptr) MapAnsiCase(lpsz, true);
  return lpsz;
}

char* CharLowerA(char* lpsz) {
  if (lpsz != nullptr) MapAnsiCase(lpsz, false);
  return lpsz;
}

bool IsValidLocale(LCID Locale, DWORD dwFlags) {
  if (dwFlags != LCID_INSTALLED && dwFlags != LCID_SUPPORTED) return false;
  for (const TLocaleEntry& e : kLocales) {
    if (e.Id == Locale) return true;
  }
  return false;
}

bool EnumSystemLocalesA(const LOCALE_ENUMPROCA& lpLocaleEnumProc, DWORD dwFlags) {
  if (!lpLocaleEnumProc || (dwFlags != LCID_INSTALLED && dwFlags != LCID_SUPPORTED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  for (const TLocaleEntry& e : kLocales) {
    if (e.Id >> 16) continue;
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(e.Id));
    if (!lpLocaleEnumProc(text)) break;
  }
  return true;
}

int GetLocaleInfoA(LCID Locale, LCTYPE LCType, char* lpLCData, int cchData) {
  const TLocaleEntry* locale = FindLocale(Locale);
  std::string text;
  if (locale == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!LocaleItem(*locale, LCType, text)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return CopyOut(Utf8ToCp932(text), lpLCData, cchData);
}

int GetLocaleInfoW(LCID Locale, LCTYPE LCType, WCHAR* lpLCData, int cchData) {
  const TLocaleEntry* locale = FindLocale(Locale);
  std::string text;
  if (locale == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!LocaleItem(*locale, LCType, text)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::u16string wide(text.size() + 1, u'\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &n, text.data(),
                static_cast<int32_t>(text.size()), &err);
  wide.resize(U_SUCCESS(err) ? n : 0);
  return CopyOut(wide, lpLCData, cchData);
}
