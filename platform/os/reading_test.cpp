/*
 * Checks TextReading against the MeCab dictionary of the machine, and its answers when no
 * dictionary can be opened. The dictionary folder is a setting of the whole process, so the
 * fixture puts the default lookup back after each test. Tests that need real readings are skipped
 * where no dictionary is found.
 */
#include "platform/os/reading.h"

#include <gtest/gtest.h>

#include "platform/rtl/text_codec.h"

namespace {

struct ReadingCase {
  const char* Name;
  const char* Katakana;
  const char* Hiragana;
};

class ReadingTest : public testing::Test {
 protected:
  void TearDown() override { SetReadingDictionaryFolder(""); }
};

TEST_F(ReadingTest, CommonNamesReadInBothKanaKinds) {
  if (!ReadingDictionaryAvailable()) GTEST_SKIP() << "no MeCab dictionary on this machine";
  const ReadingCase cases[] = {
      {"山田太郎", "ヤマダタロウ", "やまだたろう"},
      {"佐藤花子", "サトウハナコ", "さとうはなこ"},
      {"鈴木一郎", "スズキイチロウ", "すずきいちろう"},
      {"田中", "タナカ", "たなか"},
      {"渡辺", "ワタナベ", "わたなべ"},
      // Kana in a name keeps its spelling, turned into the asked kind.
      {"中村さくら", "ナカムラサクラ", "なかむらさくら"},
      {"ヤマダ", "ヤマダ", "やまだ"},
      // The blank between family and given name stays.
      {"山田 太郎", "ヤマダ タロウ", "やまだ たろう"},
  };
  for (const ReadingCase& c : cases) {
    // Shown as UTF-8, since the case strings are CP932.
    SCOPED_TRACE(Cp932ToUtf8(c.Name));
    AnsiString reading;
    ASSERT_TRUE(TextReading(c.Name, rkKatakana, reading));
    EXPECT_EQ(Cp932ToUtf8(c.Katakana), Cp932ToUtf8(reading));
    ASSERT_TRUE(TextReading(c.Name, rkHiragana, reading));
    EXPECT_EQ(Cp932ToUtf8(c.Hiragana), Cp932ToUtf8(reading));
  }
}

TEST_F(ReadingTest, EmptyTextHasNoReading) {
  AnsiString reading = "x";
  // The old content "x" must be gone: a false answer also empties the output.
  EXPECT_FALSE(TextReading("", rkKatakana, reading));
  EXPECT_EQ("", reading);
}

TEST_F(ReadingTest, MissingDictionaryAnswersNoReadingInsteadOfFailing) {
  // A folder set here is the sole candidate, so an installed dictionary is not used in its place.
  SetReadingDictionaryFolder("/nonexistent/mecab/dictionary");
  EXPECT_FALSE(ReadingDictionaryAvailable());
  AnsiString reading = "old";
  EXPECT_FALSE(TextReading("山田太郎", rkKatakana, reading));
  EXPECT_EQ("", reading);
}

TEST_F(ReadingTest, DefaultLookupComesBackAfterAMissingFolder) {
  SetReadingDictionaryFolder("/nonexistent/mecab/dictionary");
  AnsiString reading;
  EXPECT_FALSE(TextReading("田中", rkKatakana, reading));
  // The failed open is remembered until the folder is set again, so this call is what allows a new
  // attempt.
  SetReadingDictionaryFolder("");
  if (!ReadingDictionaryAvailable()) GTEST_SKIP() << "no MeCab dictionary on this machine";
  EXPECT_TRUE(TextReading("田中", rkKatakana, reading));
  EXPECT_EQ(Cp932ToUtf8("タナカ"), Cp932ToUtf8(reading));
}

}  // namespace
