// The Windows national-language calls the engine collates and maps texts with, over ICU: string comparison,
// case mapping and sort keys, locale validity and enumeration, and locale information. Texts cross as CP932,
// the system's ANSI code page, whatever the locale; every call is thread-safe (each thread keeps its own ICU
// collators). A call that fails returns 0 (nullptr, false) with the calling thread's last error set.
//
// Locale ids and the ICU locale each collates and names by (the sort id in bits 16-31 picks a sort order):
//   0x0401 ar_SA   0x0402 bg_BG   0x0403 ca_ES   0x0404 zh_TW   0x0405 cs_CZ   0x0406 da_DK   0x0407 de_DE
//   0x0408 el_GR   0x0409 en_US   0x040A es_ES@collation=traditional           0x040B fi_FI   0x040C fr_FR
//   0x040D he_IL   0x040E hu_HU   0x040F is_IS   0x0410 it_IT   0x0411 ja_JP   0x0412 ko_KR   0x0413 nl_NL
//   0x0414 nb_NO   0x0415 pl_PL   0x0416 pt_BR   0x0418 ro_RO   0x0419 ru_RU   0x041A hr_HR   0x041B sk_SK
//   0x041C sq_AL   0x041D sv_SE   0x041E th_TH   0x041F tr_TR   0x0421 id_ID   0x0422 uk_UA   0x0424 sl_SI
//   0x0425 et_EE   0x0426 lv_LV   0x0427 lt_LT   0x042A vi_VN   0x0804 zh_CN   0x0807 de_CH   0x0809 en_GB
//   0x080A es_MX   0x080C fr_BE   0x0810 it_CH   0x0813 nl_BE   0x0816 pt_PT   0x0C04 zh_HK   0x0C07 de_AT
//   0x0C09 en_AU   0x0C0A es_ES   0x0C0C fr_CA   0x1004 zh_SG   0x1007 de_LU   0x1009 en_CA   0x100C fr_CH
//   0x1407 de_LI   0x1409 en_NZ   0x1809 en_IE
//   0x10407 de_DE@collation=phonebook (German phone-book sort; not enumerated, as Windows lists only the
//   default sorts)
// LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT and LOCALE_NEUTRAL (0) stand for Japanese (0x0411), the
// system's language; LOCALE_INVARIANT (0x007F) collates by the ICU root order.
#pragma once

#include <functional>

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

using LCID = DWORD;
using LCTYPE = DWORD;
using WCHAR = char16_t;

constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// CompareStringA flags and results.
constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;
constexpr DWORD SORT_STRINGSORT = 0x00001000;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// LCMapStringA flags (the NORM_ and SORT_ flags above also qualify LCMAP_SORTKEY).
constexpr DWORD LCMAP_LOWERCASE = 0x00000100;
constexpr DWORD LCMAP_UPPERCASE = 0x00000200;
constexpr DWORD LCMAP_SORTKEY = 0x00000400;
constexpr DWORD LCMAP_LINGUISTIC_CASING = 0x01000000;

// IsValidLocale and EnumSystemLocalesA flags.
constexpr DWORD LCID_INSTALLED = 0x00000001;
constexpr DWORD LCID_SUPPORTED = 0x00000002;

// GetLocaleInfo items.
constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;            // language id, 4 hex digits
constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;            // "Japanese (Japan)"
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;      // "JPN"
constexpr LCTYPE LOCALE_SNATIVELANGNAME = 0x0004;      // "日本語"
constexpr LCTYPE LOCALE_SCOUNTRY = 0x0006;             // "Japan"
constexpr LCTYPE LOCALE_SABBREVCTRYNAME = 0x0007;      // "JPN"
constexpr LCTYPE LOCALE_SNATIVECTRYNAME = 0x0008;      // "日本"
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;         // "Japanese"
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;          // "Japan"
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004; // "932"
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;      // "ja"
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;     // "JP"

// Compares two CP932 texts (a count of -1: up to the terminating zero; else at most that many bytes, and never
// past a zero). Returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN; 0 with ERROR_INVALID_PARAMETER for an
// unknown locale or a missing text, ERROR_INVALID_FLAGS for flags other than NORM_IGNORECASE,
// NORM_IGNORENONSPACE and SORT_STRINGSORT. Texts equal only when they are the same after what the flags
// ignore (kana type and width always count).
int CompareStringA(LCID Locale, DWORD dwCmpFlags, const char* lpString1, int cchCount1, const char* lpString2,
                   int cchCount2);

// LCMAP_UPPERCASE / LCMAP_LOWERCASE (optionally with LCMAP_LINGUISTIC_CASING for the locale's own rules, as
// Turkish dotted i): the mapped CP932 text, character by character, so its length never changes; a character
// whose mapping CP932 cannot spell stays. LCMAP_SORTKEY: a byte string ending in a zero byte whose unsigned byte
// order (memcmp) is the order of CompareStringA with the same flags. cchSrc -1 maps up to the zero (which is
// mapped too, and counted); cchDest 0 asks for the size needed. Returns the bytes written or needed; 0 on
// failure (ERROR_INSUFFICIENT_BUFFER when cchDest is too small).
int LCMapStringA(LCID Locale, DWORD dwMapFlags, const char* lpSrcStr, int cchSrc, char* lpDestStr, int cchDest);

// The code page's single-byte case mapping of a zero-terminated CP932 text in place: ASCII letters only;
// a double-byte character, whose trail byte may be a letter, stays whole. Returns lpsz.
char* CharUpperA(char* lpsz);
char* CharLowerA(char* lpsz);

// True for a locale id of the table above (LCID_INSTALLED or LCID_SUPPORTED alike: every listed locale has
// its ICU data here).
bool IsValidLocale(LCID Locale, DWORD dwFlags);

// Calls lpLocaleEnumProc with each locale id of the table whose sort id is 0, as 8 hex digits ("00000411"),
// in ascending order, until it returns false. dwFlags: LCID_INSTALLED or LCID_SUPPORTED.
using LOCALE_ENUMPROCA = std::function<bool(const char* lpLocaleString)>;
bool EnumSystemLocalesA(const LOCALE_ENUMPROCA& lpLocaleEnumProc, DWORD dwFlags);

// The item as CP932 (A) or UTF-16 (W) text with its terminating zero. cchData 0 asks for the size needed
// (in bytes or UTF-16 units, the zero included). Returns the count written or needed; 0 on failure
// (ERROR_INVALID_PARAMETER for an unknown locale, ERROR_INVALID_FLAGS for an unknown item,
// ERROR_INSUFFICIENT_BUFFER when cchData is too small).
int GetLocaleInfoA(LCID Locale, LCTYPE LCType, char* lpLCData, int cchData);
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, WCHAR* lpLCData, int cchData);
