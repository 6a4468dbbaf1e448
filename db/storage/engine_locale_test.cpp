/*
 * Pins text comparison, case mapping, sort keys and locale ids to exact results, under the byte
 * order of locale 0 and under the English and Japanese collations. Tables hold most of the
 * comparison and mapping cases, and SCOPED_TRACE names the row that fails. Sort keys are checked
 * mainly against CompareLocaleText, so the two must change together. The double-byte rows need
 * literals in CP932, where 表 is the two bytes 0x95 0x5C.
 */
#include "db/storage/engine_locale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/storage/engine_error.h"
#include "platform/os/locale_api.h"

namespace {

constexpr LongWord kAnsi = 0;
// 1041 is 0x0411: sublanguage 1 in bits 10-15 over primary language 0x11.
constexpr LongWord kJapanese = 1041;
constexpr LongWord kEnglishUS = 1033;

TEST(EngineLocaleTest, CompareLocaleTextUnderAnsiAndJapanese) {
  struct {
    const char* name;
    LongWord locale;
    const char* a;
    const char* b;
    bool noCase;
    // 0 sets no limit. Locale 0 then compares strlen(a) + 1 bytes, so that "ab" against "abc"
    // reaches the zero against 'c' and gives -1; without the added byte the two would tie.
    Integer maxLength;
    // The full-width row without case gives 1 under locale 0 because only ASCII letters are
    // folded: ａ is 0x82 0x81 and Ａ 0x82 0x60, so the trail bytes decide.
    int expected;
  } cases[] = {
      {"bytes", kAnsi, "abc", "abd", false, 0, -1},
      {"lower case after upper in bytes", kAnsi, "abc", "ABC", false, 0, 1},
      {"no case folds ASCII", kAnsi, "abc", "ABC", true, 0, 0},
      {"no case leaves full-width letters", kAnsi, "ａ", "Ａ", true, 0, 1},
      {"shorter first", kAnsi, "ab", "abc", false, 0, -1},
      {"longer last", kAnsi, "abc", "ab", false, 0, 1},
      {"max length 3 ignores the fourth", kAnsi, "abcX", "abcY", false, 3, 0},
      {"max length counts the difference", kAnsi, "abX", "abY", false, 3, -1},
      // ア is 0x83 0x41 and い 0x82 0xA2.
      {"kana by bytes", kAnsi, "ア", "い", false, 0, 1},
      {"kana by the Japanese order", kJapanese, "ア", "い", false, 0, -1},
      {"letters before case", kEnglishUS, "a", "B", false, 0, -1},
      {"same letters in bytes", kAnsi, "a", "B", false, 0, 1},
      {"full-width case ignored", kJapanese, "ａｂ", "ＡＢ", true, 0, 0},
      {"full-width case kept", kJapanese, "ａｂ", "ＡＢ", false, 0, -1},
      {"max length 3 under a locale", kJapanese, "abcX", "abcY", false, 3, 0},
      {"max length in whole characters", kJapanese, "表示X", "表示Y", false, 4, 0},
      // Three bytes hold 表 and half of the next character: only 表 is compared.
      {"max length never cuts a character", kJapanese, "表示", "表す", false, 3, 0},
      {"Japanese equal texts", kJapanese, "顧客台帳", "顧客台帳", false, 0, 0},
      {"hiragana and katakana differ", kJapanese, "あ", "ア", true, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompareLocaleText(c.locale, c.a, c.b, c.noCase, c.maxLength), c.expected);
  }
}

TEST(EngineLocaleTest, AnsiCompareStopsAtTheEndOfBothTexts) {
  // Equal texts whose buffers differ after their zero: nothing past the end may decide.
  const char a[] = "ab\0X";
  const char b[] = "ab\0Y";
  // A limit of 4 would let the loop reach 'X' against 'Y' at index 3 and return -1; it ends at the
  // shared zero at index 2.
  EXPECT_EQ(CompareLocaleText(kAnsi, a, b, false, 4), 0);
  // Here the upper-cased copies hold just "ab" and its zero, so the same stop also keeps the loop
  // inside them.
  EXPECT_EQ(CompareLocaleText(kAnsi, a, b, true, 4), 0);
}

TEST(EngineLocaleTest, ARefusedLocaleIsAnEngineErrorNeverAResult) {
  const char* texts[] = {"a", "b"};
  try {
    // CompareStringA reports failure as 0, which the usual subtraction of 2 would turn into -2;
    // the check before it raises instead, with the platform's error number.
    CompareLocaleText(0x7777, texts[0], texts[1], false, 0);
    FAIL() << "no error for an unknown locale";
  } catch (const EEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), kLocaleErrorCode);
    EXPECT_EQ(error.Info().OSErrorCode, static_cast<Integer>(ERROR_INVALID_PARAMETER));
  }
  char s[] = "abc";
  EXPECT_THROW(UpperCaseLocale(0x7777, s), EEngineError);
  EXPECT_THROW(CompareLocaleChars(0x7777, 'a', 'b'), EEngineError);
  EXPECT_THROW(LocaleSortKey(0x7777, "a", false), EEngineError);
  // The refused mapping above worked in place, so the text must come through unchanged.
  EXPECT_STREQ(s, "abc");
}

TEST(EngineLocaleTest, CompareLocaleCharsAndMultiByteChars) {
  EXPECT_EQ(CompareLocaleChars(kAnsi, 'a', 'B'), 1);
  // As signed chars, 0x80 would be -128 and sort first; converted, it is 128 against 127.
  EXPECT_EQ(CompareLocaleChars(kAnsi, '\x80', '\x7F'), 1) << "bytes are unsigned";
  EXPECT_EQ(CompareLocaleChars(kEnglishUS, 'a', 'B'), -1);
  EXPECT_EQ(CompareLocaleChars(kJapanese, 'a', 'a'), 0);

  // For 表 against 0x95 0x40 the lead bytes tie. Japanese goes on to the trail bytes, 0x5C against
  // 0x40, and gives 1, while locale 0 returns after the first byte with 0.
  struct {
    const char* name;
    LongWord locale;
    const char* a;
    const char* b;
    Integer expected;
  } cases[] = {
      {"same double-byte character", kJapanese, "表", "表", 0},
      {"trail bytes decide", kJapanese, "表", "\x95\x40", 1},
      {"first text ends after its lead byte", kJapanese, "\x95", "表", -1},
      {"second text ends after its lead byte", kJapanese, "表", "\x95", 1},
      {"both end after the lead byte", kJapanese, "\x95", "\x95", 0},
      {"locale 0 compares the first bytes", kAnsi, "表", "\x95\x40", 0},
      // Only the low 16 bits name the locale: 0x10000 is locale 0, 0x10409 is English.
      {"high bits are dropped (ANSI)", 0x10000, "a", "B", 1},
      {"high bits are dropped (English)", 0x10409, "a", "B", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompareMultiByteChar(c.locale, c.a, c.b), c.expected);
  }
}

// ヂ is 0x83 0x61 and ア 0x83 0x41, so their trail bytes equal 'a' and 'A'. Mapping byte by byte
// would turn one character into the other; lead bytes must be recognized and the pair kept whole.
TEST(EngineLocaleTest, CaseMappingInPlaceKeepsTheLength) {
  struct {
    const char* name;
    LongWord locale;
    bool upper;
    const char* text;
    const char* expected;
  } cases[] = {
      {"ANSI upper", kAnsi, true, "abcｱ表ａ", "ABCｱ表ａ"},
      {"ANSI lower", kAnsi, false, "ABCｱ表Ａ", "abcｱ表Ａ"},
      {"ANSI upper leaves the trail byte of ヂ", kAnsi, true, "ヂa", "ヂA"},
      {"ANSI lower leaves the trail byte of ア", kAnsi, false, "アA", "アa"},
      {"Japanese upper maps full-width letters", kJapanese, true, "abcａ", "ABCＡ"},
      {"Japanese lower", kJapanese, false, "ＡBC表", "ａbc表"},
      {"Japanese upper leaves the trail byte of ヂ", kJapanese, true, "ヂa", "ヂA"},
      {"empty text", kJapanese, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mapping writes into its argument, so each literal is copied first. For the empty text
    // MapLocale returns before calling the platform.
    std::string s = c.text;
    if (c.upper) {
      UpperCaseLocale(c.locale, s.data());
    } else {
      LowerCaseLocale(c.locale, s.data());
    }
    // Comparing the whole std::string covers its length too, so a zero written inside the text
    // would show.
    EXPECT_EQ(s, c.expected);
  }
}

// Takes every ordered pair of words, a word with itself included, so ties and both signs are
// covered.
TEST(EngineLocaleTest, SortKeysOrderAsCompareLocaleText) {
  const char* words[] = {"", "a", "A", "ab", "abc", "ABC", "B", "あ", "ア", "い", "表", "表示", "ａ", "Ａ", "ソ"};
  for (LongWord locale : {kAnsi, kJapanese}) {
    for (bool noCase : {false, true}) {
      for (const char* a : words) {
        for (const char* b : words) {
          SCOPED_TRACE(std::to_string(locale) + (noCase ? " no case: " : ": ") + a + " / " + b);
          const AnsiString ka = LocaleSortKey(locale, a, noCase), kb = LocaleSortKey(locale, b, noCase);
          const int r = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
          // When the shared bytes tie, the shorter key sorts first; the last comparison yields 1
          // or 0, so equal keys give 0.
          const int keyOrder = r != 0 ? (r < 0 ? -1 : 1) : ka.size() < kb.size() ? -1 : ka.size() > kb.size();
          EXPECT_EQ(keyOrder, CompareLocaleText(locale, a, b, noCase, 0));
        }
      }
    }
  }
  // The length 3 takes in the literal's own zero, since a key keeps its terminator: "ab" then
  // differs from "abc" at index 2, zero against 'c'.
  EXPECT_EQ(LocaleSortKey(kAnsi, "ab", false), AnsiString("ab", 3));
  EXPECT_EQ(LocaleSortKey(kAnsi, "ab", true), AnsiString("AB", 3));
}

TEST(EngineLocaleTest, LocaleIdentifiersPackTheirParts) {
  EXPECT_EQ(MakeLanguageID(0x11, 1), 0x0411);
  EXPECT_EQ(MakeLanguageID(7, 1), 0x0407);
  // 3 << 10 is 0x0C00, and adding 0x0A gives 0x0C0A; the mask 0x3FF and the shift by 10 below take
  // the parts out again.
  EXPECT_EQ(MakeLanguageID(0x0A, 3), 0x0C0A);
  EXPECT_EQ(MakeLocaleID(MakeLanguageID(7, 1), 1), 0x10407u);
  EXPECT_EQ(MakeLocaleID(0x0411, 0), 0x0411u);
  EXPECT_EQ(PrimaryLanguageOf(0x0C0A), 0x0A);
  EXPECT_EQ(SubLanguageOf(0x0C0A), 3);
  EXPECT_EQ(PrimaryLanguageOf(0x0407), 7);
  EXPECT_EQ(SubLanguageOf(0x0407), 1);
}

TEST(EngineLocaleTest, InstalledLocalesAndTheirTexts) {
  EXPECT_TRUE(IsLocaleInstalled(kJapanese));
  // Sort id 1 over language 0x0407: the whole id is passed on, with its high bits, unlike in
  // CompareMultiByteChar.
  EXPECT_TRUE(IsLocaleInstalled(0x10407));
  EXPECT_FALSE(IsLocaleInstalled(0x7777));
  EXPECT_EQ(GetLocaleInfoText(kJapanese, LOCALE_SABBREVLANGNAME), "JPN");
  // The platform gives UTF-16, which goes through UTF-8 to CP932 before it meets this literal.
  EXPECT_EQ(GetLocaleInfoText(kJapanese, LOCALE_SNATIVELANGNAME), "日本語");
  EXPECT_EQ(GetLocaleInfoText(0x0407, LOCALE_SLANGUAGE), "German (Germany)");
  // An unknown locale gives empty text here, not an engine error as in the comparisons.
  EXPECT_EQ(GetLocaleInfoText(0x7777, LOCALE_SLANGUAGE), "");
}

TEST(EngineLocaleTest, CompareTextNoCaseIgnoresCaseOfShortStrings) {
  EXPECT_EQ(CompareTextNoCase("Kokyaku", "KOKYAKU"), 0);
  // AnsiCompareText promises only a sign, which CompareTextNoCase reduces to -1, 0 or 1, so exact
  // values can be expected.
  EXPECT_EQ(CompareTextNoCase("abc", "ABD"), -1);
  EXPECT_EQ(CompareTextNoCase("b", "A"), 1);
}

}  // namespace
