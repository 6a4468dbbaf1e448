/*
 * Runs the kana and character-code conversions on tables of inputs and expected outputs.
 * ToFullWidth and ToHalfWidth share one helper, while the code, symbol, row and filter tests
 * compare directly. The last two tests go through the reading dictionary, whose folder is
 * program-wide state: one needs a dictionary and is skipped without it, the other replaces the
 * folder for its own duration.
 */
#include "base/kana.h"

#include <gtest/gtest.h>

#include "platform/os/reading.h"
#include "platform/rtl/text_codec.h"

namespace {

struct TextCase {
  AnsiString In;
  AnsiString Out;
};

// Each result is compared twice: first as UTF-8, so that a failure prints readable text, then as
// raw bytes.
void ExpectConversions(AnsiString (*convert)(const AnsiString&), const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(Cp932ToUtf8(c.In));
    EXPECT_EQ(Cp932ToUtf8(c.Out), Cp932ToUtf8(convert(c.In)));
    EXPECT_EQ(c.Out, convert(c.In));  // byte for byte, also where the host text looks alike
  }
}

// Lead bytes form two ranges, 0x81 to 0x9F and 0xE0 to 0xFC; trail bytes form one, 0x40 to 0xFC.
// Each end is tested with its neighbour outside.
TEST(KanaTest, LeadAndTrailByteRangesHaveExactEdges) {
  struct Case {
    // An int, because a byte type would print as a character in the trace.
    int Byte;
    bool Lead, Trail;
  };
  const Case cases[] = {{0x3F, false, false}, {0x40, false, true}, {0x7F, false, true}, {0x80, false, true},
                        {0x81, true, true},   {0x9F, true, true},  {0xA0, false, true}, {0xDF, false, true},
                        {0xE0, true, true},   {0xFC, true, true},  {0xFD, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Byte);
    EXPECT_EQ(c.Lead, IsSjisLeadByte(static_cast<Byte>(c.Byte)));
    EXPECT_EQ(c.Trail, IsSjisTrailByte(static_cast<Byte>(c.Byte)));
  }
  EXPECT_TRUE(IsAscii(0x7F));
  EXPECT_FALSE(IsAscii(0x80));
  EXPECT_TRUE(IsDigitChar('0') && IsDigitChar('9'));
  EXPECT_FALSE(IsDigitChar('/') || IsDigitChar(':'));
}

TEST(KanaTest, JisAndShiftJisMapBothWaysOnEveryKindOfRowAndCell) {
  struct Case {
    TCharCode Jis, Sjis;
  };
  // Two JIS rows share one lead byte. Odd row: 0x2522 gives lead (0x25 + 1) / 2 + 0x70 = 0x83 and
  // trail 0x22 + 0x1F = 0x41. Even row: 0x2422 gives 0x24 / 2 + 0x70 = 0x82 and 0x22 + 0x7E =
  // 0xA0. Above row 0x5E the lead offset is 0xB0.
  const Case cases[] = {
      {0x2522, 0x8341},  // ア, odd row
      {0x2422, 0x82A0},  // あ, even row
      {0x2330, 0x824F},  // ０
      {0x2160, 0x8180},  // ÷, odd row past the gap at 0x7F
      {0x493D, 0x955C},  // 表, trail byte 0x5C
      {0x307E, 0x88FC},  // even row, last cell
      {0x5F21, 0xE040},  // first row above 0x5E
      {0x6021, 0xE09F},  // even row above 0x5E
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Jis);
    EXPECT_EQ(c.Sjis, JisToSjis(c.Jis));
    EXPECT_EQ(c.Jis, SjisToJis(c.Sjis));
  }
  EXPECT_EQ(AnsiString("\x95\x5C"), CodeToText(0x955C));
  // Only the first character counts; an empty text gives 0.
  EXPECT_EQ(0x955C, TextToCode("表です"));
  EXPECT_EQ(0, TextToCode(""));
}

// A byte without a partner comes back unchanged, letters included, although ToFullWidth does widen
// letters.
TEST(KanaTest, HalfSymbolsHaveTheirFullWidthPartners) {
  EXPECT_EQ(TextToCode("￥"), HalfSymbolToFull('\\'));
  EXPECT_EQ(TextToCode("￣"), HalfSymbolToFull('~'));
  EXPECT_EQ(TextToCode("「"), HalfSymbolToFull('['));
  EXPECT_EQ(TextToCode("ー"), HalfSymbolToFull(0xB0));
  EXPECT_EQ(TextToCode("　"), HalfSymbolToFull(' '));
  EXPECT_EQ('a', HalfSymbolToFull('a'));
  EXPECT_EQ(0xA2, HalfSymbolToFull(0xA2));  // ｢ has no partner in the list
}

// A half-width mark is a byte of its own, so the five bytes of ｶﾞｯｺｳ become four two-byte
// characters. A mark the kana can't take becomes a separate full-width one; a mark with no kana
// before it stays half-width. 表, ソ and 能 all end in 0x5C, which must not be read as a backslash
// and turned into ￥.
TEST(KanaTest, ToFullWidthJoinsVoicedMarksOnlyWhereTheKanaTakesThem) {
  ExpectConversions(ToFullWidth, {
                                     {"ｶﾞｯｺｳ", "ガッコウ"},
                                     {" ", "　"},
                                     {"ABC", "ＡＢＣ"},
                                     {"az09", "ａｚ０９"},
                                     {"1", "１"},
                                     {"ﾊﾟﾋﾞﾌﾟ", "パビプ"},
                                     {"ﾄﾞﾁﾞ", "ドヂ"},
                                     {"ｳﾞ", "ウ゛"},
                                     {"ﾅﾟ", "ナ゜"},
                                     {"ｶﾟ", "カ゜"},  // not キ: the カ row takes no semi-voiced mark
                                     {"ｰ", "ｰ"},
                                     {"ﾞﾟ", "ﾞﾟ"},
                                     {"ｦｧｯﾝ", "ヲァッン"},
                                     {"\\~[@]", "￥￣「＠」"},
                                     {"｡､･", "。、・"},
                                     {"｢", "｢"},
                                     {"表ソ能", "表ソ能"},
                                     {"", ""},
                                 });
}

// The conversion loses information: ヲ and オ both end as ｵ, and ヰ as ｲ, so ToFullWidth can't
// restore every text.
TEST(KanaTest, ToHalfWidthUsesTheSettledKanaFormsAndKeepsKanji) {
  ExpectConversions(ToHalfWidth, {
                                     {"がっこう", "ｶﾞｯｺｳ"},
                                     {"ヲ", "ｵ"},
                                     {"を", "ｵ"},
                                     {"ぱ", "ﾊﾟ"},
                                     {"ヴ", "ｳﾞ"},
                                     {"ヮヰヱヵヶ", "ﾜｲｴｶｹ"},
                                     {"ァャッン", "ｧｬｯﾝ"},
                                     {"ＡＢＣ１ａ", "ABC1a"},
                                     {"　！￥「」", " !\\[]"},
                                     {"ー", "ｰ"},
                                     {"゛", "゛"},
                                     {"表ソ能漢字", "表ｿ能漢字"},
                                     {"ｶﾞ", "ｶﾞ"},
                                     // 0x88 0x81 is a kanji whose trail byte and the next "I" spell ！.
                                     {"\x88\x81I", "\x88\x81I"},
                                 });
}

// The fillers keep five kana in these rows, so a column means the same vowel in each.
TEST(KanaTest, KanaRowsPadTheShortRows) {
  EXPECT_EQ(AnsiString("ｱｲｳｴｵ"), KanaRows[0]);
  EXPECT_EQ(AnsiString("ﾔｲﾕｴﾖ"), KanaRows[7]);
  EXPECT_EQ(AnsiString("ﾜｲｳｴｦ"), KanaRows[9]);
}

TEST(KanaTest, InputFilterCharsOfEachKindOfCaption) {
  const TextCase cases[] = {
      {"全", "全"},
      {"1", "0123456789.+-/*"},
      {"A", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
      {"ア", "ｱｲｳｴｵ"},
      {"カ", "ｶｷｸｹｺ"},
      {"ｻ", "ｻｼｽｾｿ"},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(Cp932ToUtf8(c.In));
    EXPECT_EQ(c.Out, InputFilterChars(c.In));
  }
}

TEST(KanaTest, MsImeReadingGivesHiraganaOrHalfWidthKatakana) {
  if (!ReadingDictionaryAvailable()) GTEST_SKIP() << "no reading dictionary on this machine";
  EXPECT_EQ(Cp932ToUtf8("やまだ"), Cp932ToUtf8(MsImeReading("山田", false)));
  EXPECT_EQ(Cp932ToUtf8("ﾔﾏﾀﾞ"), Cp932ToUtf8(MsImeReading("山田", true)));
}

TEST(KanaTest, MsImeReadingWithoutAReadingIsEmpty) {
  SetReadingDictionaryFolder("/nonexistent/dictionary");
  EXPECT_EQ("", MsImeReading("山田", true));
  // The folder setting outlives the test, so it is replaced here; EXPECT_EQ lets the test reach
  // this line even after a failure.
  SetReadingDictionaryFolder("");
}

}  // namespace
