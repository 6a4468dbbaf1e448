/*
 * Checks the national-language calls against tables of small cases: comparison, case mapping, sort
 * keys, locale validity and enumeration, and locale information. Most tests walk an array of rows,
 * naming the row in a trace so that a failure points at it, and carry on to the next row. Failure
 * tests reset the thread's last error before the call they check, then expect a 0 result and the
 * row's error code. Sort keys have no expected bytes here; their order is held against
 * CompareStringA. Narrow Japanese literals must reach the calls as CP932 bytes, so the tests
 * depend on the compiler encoding them that way.
 */
#include "platform/os/locale_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr LCID kJapanese = 0x0411;
constexpr LCID kEnglishUS = 0x0409;
constexpr LCID kGerman = 0x0407;
// The German language id 0x0407 with sort id 1 in bits 16-31. It is a valid id for collation and
// names, yet enumeration leaves it out.
constexpr LCID kGermanPhoneBook = 0x10407;
// Chosen because its linguistic casing of i differs from the plain casing.
constexpr LCID kTurkish = 0x041F;
// Ignores non-spacing marks but not case: under these flags か equals が, while "abc" still sorts
// before "ABC".
constexpr DWORD kEngineFlags = SORT_STRINGSORT | NORM_IGNORENONSPACE;

// One comparison and its expected CSTR_ result. A count of -1 runs to the terminating zero;
// another count is an upper limit in bytes, not characters.
struct TCompareCase {
  const char* name;
  LCID locale;
  DWORD flags;
  const char* a;
  int countA;
  const char* b;
  int countB;
  int expected;
};

TEST(LocaleApiTest, CompareStringAOrdersByTheLocaleNotByTheBytes) {
  // Most rows differ from a neighbour in one flag or one character, so a failure shows which rule
  // broke. In the unassigned-code row, folding the trail bytes 0x61 and 0x41 as letters would make
  // the texts equal; the expected result keeps them apart even with case ignored. In the
  // control-code rows, 0x1A counts as U+001C and so follows 0x1B, while 0x7F counts as U+001A and
  // so precedes it.
  const TCompareCase cases[] = {
      {"plain letters", kEnglishUS, 0, "a", -1, "b", -1, CSTR_LESS_THAN},
      {"reversed", kEnglishUS, 0, "b", -1, "a", -1, CSTR_GREATER_THAN},
      {"same text", kEnglishUS, 0, "abc", -1, "abc", -1, CSTR_EQUAL},
      {"prefix first", kEnglishUS, 0, "ab", -1, "abc", -1, CSTR_LESS_THAN},
      // Byte order would put "B" (0x42) before "a" (0x61).
      {"letters before case", kEnglishUS, 0, "a", -1, "B", -1, CSTR_LESS_THAN},
      {"lower case first", kEnglishUS, 0, "a", -1, "A", -1, CSTR_LESS_THAN},
      {"case ignored", kEnglishUS, NORM_IGNORECASE, "a", -1, "A", -1, CSTR_EQUAL},
      {"case kept without the flag", kEnglishUS, kEngineFlags, "abc", -1, "ABC", -1, CSTR_LESS_THAN},
      {"string sort weighs the hyphen", kEnglishUS, SORT_STRINGSORT, "a-c", -1, "ab", -1, CSTR_LESS_THAN},
      {"word sort passes over the hyphen", kEnglishUS, 0, "a-c", -1, "ab", -1, CSTR_GREATER_THAN},
      {"counts cut the texts", kEnglishUS, 0, "abc", 2, "abd", 2, CSTR_EQUAL},
      {"a count never passes the zero", kEnglishUS, 0, "ab", 10, "ab", -1, CSTR_EQUAL},
      // ア is 0x83 0x41 and い 0x82 0xA2: bytes put ア last, the Japanese order puts it with あ before い.
      {"katakana among hiragana", kJapanese, kEngineFlags, "ア", -1, "い", -1, CSTR_LESS_THAN},
      {"half-width katakana", kJapanese, kEngineFlags, "ｱ", -1, "イ", -1, CSTR_LESS_THAN},
      {"kana type still tells texts apart", kJapanese, kEngineFlags, "あ", -1, "ア", -1, CSTR_LESS_THAN},
      {"width still tells texts apart", kJapanese, kEngineFlags | NORM_IGNORECASE, "ア", -1, "ｱ", -1,
       CSTR_LESS_THAN},
      {"voicing mark ignored as non-spacing", kJapanese, kEngineFlags, "か", -1, "が", -1, CSTR_EQUAL},
      {"voicing mark counts otherwise", kJapanese, SORT_STRINGSORT, "か", -1, "が", -1, CSTR_LESS_THAN},
      {"full-width case ignored", kJapanese, kEngineFlags | NORM_IGNORECASE, "ａｂ", -1, "ＡＢ", -1, CSTR_EQUAL},
      {"kanji equal", kJapanese, kEngineFlags, "表示", -1, "表示", -1, CSTR_EQUAL},
      {"unassigned codes differing in a letter-like trail byte", kJapanese, kEngineFlags | NORM_IGNORECASE,
       "\x85\x61", -1, "\x85\x41", -1, CSTR_GREATER_THAN},
      {"phone-book sort collates", kGermanPhoneBook, kEngineFlags, "a", -1, "b", -1, CSTR_LESS_THAN},
      {"user default is Japanese", LOCALE_USER_DEFAULT, kEngineFlags, "ア", -1, "い", -1, CSTR_LESS_THAN},
      // The code page gives 0x1A the code point U+001C, 0x1C U+007F and 0x7F U+001A; control codes weigh
      // nothing in the collation, and their code points decide.
      {"control codes by their code points", kJapanese, kEngineFlags, "\x1A", -1, "\x1B", -1, CSTR_GREATER_THAN},
      {"control codes by their code points 2", kJapanese, kEngineFlags, "\x7F", -1, "\x1B", -1, CSTR_LESS_THAN},
  };
  for (const TCompareCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompareStringA(c.locale, c.flags, c.a, c.countA, c.b, c.countB), c.expected);
  }
}

// A result of 0 lies outside the three comparison results 1 to 3, so a caller can tell failure
// from "less than". The second text is a valid "a" throughout, which leaves the row's own values
// as the cause of the error.
TEST(LocaleApiTest, CompareStringAFailsWithTheLastErrorSet) {
  struct {
    const char* name;
    LCID locale;
    DWORD flags;
    const char* a;
    int countA;
    DWORD error;
  } cases[] = {
      {"unknown locale", 0x7777, 0, "a", -1, ERROR_INVALID_PARAMETER},
      {"unknown flag", kJapanese, 0x8, "a", -1, ERROR_INVALID_FLAGS},
      {"missing text", kJapanese, 0, nullptr, -1, ERROR_INVALID_PARAMETER},
      {"bad count", kJapanese, 0, "a", -2, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last two rows expect the same code. Without this reset, the "bad count" row could pass
    // on the error left by the "missing text" row.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CompareStringA(c.locale, c.flags, c.a, c.countA, "a", -1), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// Maps a whole text and returns the result without its terminating zero. The buffer has one byte
// more than the text and is filled with 0x7F, so a byte the call fails to write, the terminator
// included, shows up in the returned string.
std::string MapText(LCID locale, DWORD flags, const std::string& text) {
  std::string out(text.size() + 1, '\x7F');
  const int n = LCMapStringA(locale, flags, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
  // The count includes the mapped zero: "abcXyz" has 6 bytes, so the call must return 7.
  EXPECT_EQ(n, static_cast<int>(text.size()) + 1) << "the length changed";
  // Going through c_str() cuts the text at its first zero, so it can be compared with the expected
  // literal, which has no extra zero in its length.
  return out.c_str();
}

// The rows mix letters with double-byte characters because mapping byte by byte would turn one
// character into another: upper-casing the trail byte of ヂ (0x83 0x61) would give ア (0x83 0x41).
TEST(LocaleApiTest, LCMapStringACaseMappingKeepsEveryCharacterWhole) {
  struct {
    const char* name;
    LCID locale;
    DWORD flags;
    const char* text;
    const char* expected;
  } cases[] = {
      {"ASCII up", kEnglishUS, LCMAP_UPPERCASE, "abcXyz", "ABCXYZ"},
      {"ASCII down", kEnglishUS, LCMAP_LOWERCASE, "ABCxYZ", "abcxyz"},
      {"full-width letters up", kJapanese, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, "ａｂｃ", "ＡＢＣ"},
      {"full-width letters down", kJapanese, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, "ＡＢＣ", "ａｂｃ"},
      {"Greek and Cyrillic", kJapanese, LCMAP_UPPERCASE, "αа", "ΑА"},
      // ヂ is 0x83 0x61 and ア 0x83 0x41: their trail bytes are letters that must not change.
      {"trail bytes are not letters (up)", kJapanese, LCMAP_UPPERCASE, "ヂa表ソ", "ヂA表ソ"},
      {"trail bytes are not letters (down)", kJapanese, LCMAP_LOWERCASE, "アA", "アa"},
      {"kana and kanji stay", kJapanese, LCMAP_UPPERCASE, "あｱ漢", "あｱ漢"},
      // 0x85 0x61 and 0x85 0x41 lie in a row CP932 leaves unassigned: still one character each, whose trail
      // byte is no letter.
      {"unassigned codes stay whole (up)", kJapanese, LCMAP_UPPERCASE, "\x85\x61", "\x85\x61"},
      {"unassigned codes stay whole (down)", kJapanese, LCMAP_LOWERCASE, "\x85\x41", "\x85\x41"},
      {"plain casing in Turkish", kTurkish, LCMAP_UPPERCASE, "i", "I"},
      // Turkish upper-cases i to a dotted capital I, which CP932 cannot spell: the letter stays.
      {"linguistic casing in Turkish", kTurkish, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, "i", "i"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapText(c.locale, c.flags, c.text), c.expected);
  }
}

TEST(LocaleApiTest, LCMapStringAReportsSizesAndRefusesBadArguments) {
  char buffer[8] = {};
  // A destination size of 0 only asks for the size, so a null buffer is allowed: three letters and
  // the zero make 4.
  EXPECT_EQ(LCMapStringA(kJapanese, LCMAP_UPPERCASE, "abc", -1, nullptr, 0), 4);
  // With a count of 2 the source's zero is not reached, so neither mapped nor counted. The next
  // check therefore takes exactly 2 bytes instead of relying on a terminator.
  EXPECT_EQ(LCMapStringA(kJapanese, LCMAP_UPPERCASE, "abc", 2, buffer, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "AB");

  // Every row maps "abc" with its zero, which needs 4 bytes: a size of 3 is one short. The other
  // rows offer 8, and the sort-key row must be refused for its flags whatever size its key would
  // need.
  struct {
    const char* name;
    LCID locale;
    DWORD flags;
    int cchDest;
    DWORD error;
  } cases[] = {
      {"buffer too small", kJapanese, LCMAP_UPPERCASE, 3, ERROR_INSUFFICIENT_BUFFER},
      {"two mappings at once", kJapanese, LCMAP_UPPERCASE | LCMAP_LOWERCASE, 8, ERROR_INVALID_FLAGS},
      {"linguistic casing of a sort key", kJapanese, LCMAP_SORTKEY | LCMAP_LINGUISTIC_CASING, 8,
       ERROR_INVALID_FLAGS},
      {"no mapping", kJapanese, NORM_IGNORECASE, 8, ERROR_INVALID_FLAGS},
      {"unknown locale", 0x7777, LCMAP_UPPERCASE, 8, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several rows in succession expect ERROR_INVALID_FLAGS, so a code left by the row before must
    // not satisfy the next one.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LCMapStringA(c.locale, c.flags, "abc", -1, buffer, c.cchDest), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// Builds a key in two calls: the first asks for the size, the second fills a string of exactly
// that size and must report the same count. The key keeps its closing zero byte, which counts
// towards its length.
std::string SortKey(LCID locale, DWORD flags, const char* text) {
  const int n = LCMapStringA(locale, LCMAP_SORTKEY | flags, text, -1, nullptr, 0);
  EXPECT_GT(n, 0);
  std::string key(n, '\0');
  EXPECT_EQ(LCMapStringA(locale, LCMAP_SORTKEY | flags, text, -1, key.data(), n), n);
  EXPECT_EQ(key.back(), '\0') << "a sort key ends in a zero byte";
  return key;
}

// Turns the order of two keys into a CSTR_ result, so that it can be compared directly with what
// CompareStringA returns.
int KeyOrder(const std::string& a, const std::string& b) {
  // memcmp compares bytes as unsigned, the order sort keys are defined by; signed bytes would put
  // those from 0x80 up first.
  const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (r != 0) return r < 0 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  // Equal over the common length is not yet equal: a key that is a prefix of a longer one sorts
  // first.
  return a.size() == b.size() ? CSTR_EQUAL : a.size() < b.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

// Both functions must agree on every ordered pair, including each word with itself and each pair
// reversed: 22 words give 484 pairs, over 4 flag sets and 3 locales 5808 comparisons. This proves
// agreement only; which order is right is settled by the comparison table above.
TEST(LocaleApiTest, SortKeysOrderAsCompareStringA) {
  const char* words[] = {"", "a", "A", "ab", "a-c", "B", "abc", "ABC", "あ", "ア", "ｱ", "い", "か", "が", "表示",
                         "表", "ａ", "Ａ", "1", "10", "2", "ソフト"};
  const DWORD flagSets[] = {0, SORT_STRINGSORT, kEngineFlags, kEngineFlags | NORM_IGNORECASE};
  for (LCID locale : {kJapanese, kEnglishUS, kGerman}) {
    for (DWORD flags : flagSets) {
      for (const char* a : words) {
        for (const char* b : words) {
          SCOPED_TRACE(std::to_string(locale) + " flags " + std::to_string(flags) + ": " + a + " / " + b);
          EXPECT_EQ(KeyOrder(SortKey(locale, flags, a), SortKey(locale, flags, b)),
                    CompareStringA(locale, flags, a, -1, b, -1));
        }
      }
    }
  }
}

TEST(LocaleApiTest, CharUpperAndLowerChangeOnlySingleByteLetters) {
  // The expected literals are split, as in "\x83\x61" "A", because a hex escape takes in all hex
  // digits that follow, and the A would become part of it. Full-width letters stay here, unlike in
  // LCMapStringA, which maps them.
  struct {
    const char* name;
    bool upper;
    const char* text;
    const char* expected;
  } cases[] = {
      {"ASCII up", true, "abc-XYZ", "ABC-XYZ"},
      {"ASCII down", false, "ABC-xyz", "abc-xyz"},
      {"full-width letters stay", true, "ａｂ", "ａｂ"},
      {"trail byte a of ヂ stays", true, "ヂa", "\x83\x61" "A"},
      {"trail byte A of ア stays", false, "アA", "\x83\x41" "a"},
      {"half-width katakana stay", true, "ｱｲ", "ｱｲ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The calls write in place, so each row works on its own copy and not on a string literal.
    std::string s = c.text;
    char* r = c.upper ? CharUpperA(s.data()) : CharLowerA(s.data());
    EXPECT_EQ(r, s.data());
    EXPECT_EQ(s, c.expected);
  }
}

TEST(LocaleApiTest, IsValidLocaleKnowsTheListedLocales) {
  // Id 0 stands for Japanese in other calls but is not itself a listed locale, so it is expected
  // to be invalid. A listed id with no flag set is refused as well.
  struct {
    LCID locale;
    DWORD flags;
    bool expected;
  } cases[] = {
      {kJapanese, LCID_INSTALLED, true}, {kEnglishUS, LCID_SUPPORTED, true}, {kGerman, LCID_INSTALLED, true},
      {kGermanPhoneBook, LCID_INSTALLED, true}, {0x7777, LCID_INSTALLED, false}, {0, LCID_INSTALLED, false},
      {kJapanese, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.locale) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(IsValidLocale(c.locale, c.flags), c.expected);
  }
}

TEST(LocaleApiTest, EnumSystemLocalesAGivesEachDefaultSortAsEightHexDigits) {
  std::vector<std::string> seen;
  EXPECT_TRUE(EnumSystemLocalesA(
      [&seen](const char* text) {
        seen.push_back(text);
        return true;
      },
      LCID_INSTALLED));
  auto has = [&seen](const char* text) { return std::find(seen.begin(), seen.end(), text) != seen.end(); };
  EXPECT_TRUE(has("00000411"));
  EXPECT_TRUE(has("00000409"));
  EXPECT_TRUE(has("00000407"));
  EXPECT_TRUE(has("00000C0A"));
  EXPECT_FALSE(has("00010407")) << "the phone-book sort is the engine's own second entry";
  // Each text must be a full 8 upper-case hex digits and lead back to a valid id: "00000411"
  // parses to 0x0411. The length is asserted, so a wrong one ends the test before the text is
  // parsed.
  for (const std::string& text : seen) {
    SCOPED_TRACE(text);
    ASSERT_EQ(text.size(), 8u);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_TRUE(IsValidLocale(std::stoul(text, nullptr, 16), LCID_INSTALLED));
  }

  // The callback refuses at once, so a count above 1 would mean that its answer was ignored.
  int calls = 0;
  EnumSystemLocalesA(
      [&calls](const char*) {
        ++calls;
        return false;
      },
      LCID_SUPPORTED);
  EXPECT_EQ(calls, 1) << "a false from the callback ends the enumeration";
}

TEST(LocaleApiTest, GetLocaleInfoGivesNamesAndAbbreviations) {
  struct {
    LCID locale;
    LCTYPE item;
    const char* expected;
  } cases[] = {
      {kJapanese, LOCALE_SABBREVLANGNAME, "JPN"},
      {kEnglishUS, LOCALE_SABBREVLANGNAME, "ENU"},
      {kGerman, LOCALE_SABBREVLANGNAME, "DEU"},
      {kJapanese, LOCALE_SLANGUAGE, "Japanese (Japan)"},
      {kEnglishUS, LOCALE_SLANGUAGE, "English (United States)"},
      {kGerman, LOCALE_SLANGUAGE, "German (Germany)"},
      {kJapanese, LOCALE_SENGLANGUAGE, "Japanese"},
      {kJapanese, LOCALE_SNATIVELANGNAME, "日本語"},
      {kJapanese, LOCALE_SCOUNTRY, "Japan"},
      {kJapanese, LOCALE_SABBREVCTRYNAME, "JPN"},
      {kJapanese, LOCALE_SISO639LANGNAME, "ja"},
      {kJapanese, LOCALE_SISO3166CTRYNAME, "JP"},
      {kJapanese, LOCALE_ILANGUAGE, "0411"},
      {kJapanese, LOCALE_IDEFAULTANSICODEPAGE, "932"},
      {kGerman, LOCALE_IDEFAULTANSICODEPAGE, "1252"},
      {kGermanPhoneBook, LOCALE_SENGLANGUAGE, "German"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.locale) + " item " + std::to_string(c.item));
    char buffer[256] = {};
    const int n = GetLocaleInfoA(c.locale, c.item, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), c.expected);
    // The count is in CP932 bytes with the zero: "JPN" gives 4, and 日本語, at two bytes a character,
    // gives 7.
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)) + 1);
  }

  WCHAR wide[16] = {};
  // The wide call counts UTF-16 units, so the same 日本語 that takes 7 bytes in CP932 takes 3 units
  // and a zero, 4 in all.
  EXPECT_EQ(GetLocaleInfoW(kJapanese, LOCALE_SNATIVELANGNAME, wide, 16), 4);
  EXPECT_EQ(std::u16string(wide), u"\u65E5\u672C\u8A9E");
  EXPECT_EQ(GetLocaleInfoW(kJapanese, LOCALE_SABBREVLANGNAME, nullptr, 0), 4);
}

TEST(LocaleApiTest, GetLocaleInfoFailsWithTheLastErrorSet) {
  struct {
    const char* name;
    LCID locale;
    LCTYPE item;
    int size;
    DWORD error;
  } cases[] = {
      {"unknown locale", 0x7777, LOCALE_SLANGUAGE, 64, ERROR_INVALID_PARAMETER},
      {"unknown item", kJapanese, 0x7FFF, 64, ERROR_INVALID_FLAGS},
      {"buffer too small", kJapanese, LOCALE_SABBREVLANGNAME, 3, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[64] = {};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetLocaleInfoA(c.locale, c.item, buffer, c.size), 0);
    EXPECT_EQ(GetLastError(), c.error);
    WCHAR wide[64] = {};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetLocaleInfoW(c.locale, c.item, wide, c.size), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
