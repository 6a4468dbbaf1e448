#include "platform/os/user_collation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/text_codec.h"

namespace {

// The texts of a list in order, as UTF-8 for readable failures.
std::vector<std::string> Texts(const TStrings& list) {
  std::vector<std::string> texts;
  for (Integer i = 0; i < list.Count(); ++i) texts.push_back(Cp932ToUtf8(list[i]));
  return texts;
}

std::vector<std::string> Texts(std::initializer_list<const char*> cp932) {
  std::vector<std::string> texts;
  for (const char* s : cp932) texts.push_back(Cp932ToUtf8(s));
  return texts;
}

// No test installs anything: linking the library is enough.
TEST(UserCollationTest, TheRuntimeComparesByTheJapaneseOrderNotByTheBytes) {
  struct Case {
    const char* name;
    AnsiString s1, s2;
    Integer str, text;
  };
  const Case cases[] = {
      // ア (83 41) and い (82 A2): bytes put ア after い; as syllables あ, ア come before い.
      {"katakana among hiragana", "ア", "い", -1, -1},
      {"the syllable before the kana type", "あい", "アア", 1, 1},
      {"hiragana before katakana of one syllable", "あ", "ア", -1, -1},
      {"half-width kana as its syllable", "ｱｲ", "あう", -1, -1},
      // Ａ is 82 60, above every ASCII letter as bytes.
      {"a full-width letter with its letter", "Ａ", "B", -1, -1},
      {"full-width words with their letters", "ａｂｄ", "abc", 1, 1},
      {"lower case first, letters before case", "a", "A", -1, 0},
      {"case after the letters", "A", "b", -1, -1},
      {"full-width case ignored by the text compare", "ａｂ", "ＡＢ", -1, 0},
      // '_' (5F) sorts after the letters as bytes; every symbol comes before digits and letters.
      {"a symbol before a letter", "_x", "a", -1, -1},
      {"a full-width symbol before a letter", "＃1", "A", -1, -1},
      {"a symbol before a digit", "-9", "0", -1, -1},
      {"a digit before a letter", "9", "a", -1, -1},
      {"kana before kanji", "やまだ", "伊藤", -1, -1},
      {"same text", "山田", "山田", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnsiCompareStr(c.s1, c.s2), c.str);
    EXPECT_EQ(AnsiCompareStr(c.s2, c.s1), -c.str);
    EXPECT_EQ(AnsiCompareText(c.s1, c.s2), c.text);
    EXPECT_EQ(AnsiCompareText(c.s2, c.s1), -c.text);
    EXPECT_EQ(AnsiSameText(c.s1, c.s2), c.text == 0);
  }
}

TEST(UserCollationTest, KanaTypeAndWidthStillTellNamesApart) {
  EXPECT_FALSE(AnsiSameText("あべ", "アベ"));
  EXPECT_FALSE(AnsiSameText("アベ", "ｱﾍﾞ"));
  EXPECT_FALSE(AnsiSameText("ABC", "ＡＢＣ"));
  EXPECT_TRUE(AnsiSameText("山田ａ", "山田Ａ"));
}

TEST(UserCollationTest, ASortedListOfClientNamesFollowsTheLocale) {
  TStringList names;
  for (const char* name : {"山田", "アオキ", "あべ", "ＡＢＣ商店", "abc", "#1", "あい", "アア", "いとう", "Bさん"}) {
    names.Add(name);
  }
  names.SetSorted(true);
  EXPECT_EQ(Texts(names), Texts({"#1", "abc", "ＡＢＣ商店", "Bさん", "アア", "あい", "アオキ", "あべ", "いとう", "山田"}));
  Integer index = -1;
  EXPECT_TRUE(names.Find("アオキ", index));
  EXPECT_EQ(index, 6);
  EXPECT_FALSE(names.Find("あお", index));
  EXPECT_EQ(index, 6);

  TStringList cased;
  cased.SetCaseSensitive(true);
  for (const char* name : {"abf", "Abe", "abe", "ABE", "aBe"}) cased.Add(name);
  cased.Sort();
  EXPECT_EQ(Texts(cased), Texts({"abe", "aBe", "Abe", "ABE", "abf"}));
}

// Sorted lists search by the keys instead of comparing: every pair of keys must order as the texts do, and
// be equal exactly when the texts are, under the installed collation and under the byte rule.
TEST(UserCollationTest, TextKeysOrderAsTheTextsCompare) {
  const std::vector<AnsiString> texts = {"",     "a",    "A",    "b",     "ab",   "a-b",  "aB",  "_",    "10",
                                         "9",    "あ",   "ア",   "ｱ",     "い",   "Ａ",   "ａ",  "表",   "ソ",
                                         "ャ",   "Kcode", "KCODE", "k.dat", "K.DAT", " a",  "a ", "x\\y", "ab\\"};
  for (int rule = 0; rule < 2; ++rule) {
    SCOPED_TRACE(rule == 0 ? "installed collation" : "byte rule");
    if (rule == 1) SetAnsiCollation(nullptr);
    for (const AnsiString& a : texts) {
      AnsiString ka;
      ASSERT_TRUE(AnsiCompareTextKey(a, ka));
      for (const AnsiString& b : texts) {
        SCOPED_TRACE(Cp932ToUtf8(a) + " / " + Cp932ToUtf8(b));
        AnsiString kb;
        ASSERT_TRUE(AnsiCompareTextKey(b, kb));
        const int keys = ka.compare(kb);
        EXPECT_EQ(AnsiCompareText(a, b), keys < 0 ? -1 : keys > 0 ? 1 : 0);
      }
    }
  }
  InstallUserLocaleCollation();
}

TEST(UserCollationTest, ReplacingTheCollationAndInstallingItAgain) {
  EXPECT_EQ(SetAnsiCollation(nullptr), &CompareByUserLocale);
  EXPECT_EQ(AnsiCompareText("あい", "アア"), -1);  // the runtime's byte rule
  InstallUserLocaleCollation();
  EXPECT_EQ(AnsiCompareText("あい", "アア"), 1);
}

TEST(UserCollationTest, TheEndOfAnotherThreadLeavesTheCollationInstalled) {
  Integer inThread = 0;
  std::thread worker([&] {
    InstallUserLocaleCollation();
    inThread = AnsiCompareText("あい", "アア");
  });
  worker.join();
  EXPECT_EQ(inThread, 1);
  EXPECT_EQ(AnsiCompareText("あい", "アア"), 1);
}

// A static object whose destructor compares texts, as a program's data modules do when they are freed at exit.
struct TComparesAtExit {
  ~TComparesAtExit() { std::fprintf(stderr, "order at exit %d\n", static_cast<int>(AnsiCompareText("あい", "アア"))); }
};

TEST(UserCollationDeathTest, DestructorsOfStaticObjectsCompareBytesOnceTheMainThreadHasEnded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static TComparesAtExit probe;
        (void)probe;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "order at exit -1");
}

}  // namespace
