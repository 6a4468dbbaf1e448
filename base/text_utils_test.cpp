/*
 * Checks the text helpers, mostly with tables that pair a text with its expected result;
 * SCOPED_TRACE names the failing row. Expected positions count bytes, so a full-width character
 * takes up two. Texts with the bytes 0x5C or 0x40 in or beside double-byte characters check that
 * the scans keep to character boundaries. No test leaves anything behind for another.
 */
#include "base/text_utils.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text_codec.h"

namespace {

TEST(TextUtilsTest, PosAnyWidthFindsHalfAndFullWidthForms) {
  struct Case {
    const char* Name;
    AnsiString Text, Sub;
    Integer Pos;
  };
  // The second row matches only after narrowing, the third only after widening. In the fourth, 定食
  // takes four bytes, so the match starts at 5. The last text is a single double-byte character
  // whose second byte must not match.
  const Case cases[] = {
      {"as it is", "abcABC", "ABC", 4},
      {"full-width sub in half-width text", "ﾀﾏｺﾞ焼き", "タマゴ", 1},
      {"half-width sub in full-width text", "ＡＢＣ定食", "ABC", 1},
      {"full-width sub, full-width text", "定食ＡＢＣ", "ＡＢＣ", 5},
      {"empty sub", "abc", "", 0},
      {"absent", "abc", "x", 0},
      {"no match across a character", "\x95\x5C", "\\", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Pos, PosAnyWidth(c.Text, c.Sub));
  }
}

TEST(TextUtilsTest, TextAfterSkipsTheFormItFound) {
  // The form found has four bytes and the sub six; skipping by the length of the sub would swallow
  // 焼 as well.
  EXPECT_EQ("焼き", TextAfter("ﾀﾏｺﾞ焼き", "タマゴ", true));
  EXPECT_EQ("ﾀﾏｺﾞ焼き", TextAfter("ﾀﾏｺﾞ焼き", "タマゴ", false));
  EXPECT_EQ("=v", TextAfter("k=v", "=", false));
  // A sub that is not found gives the whole text, whatever skipSub says.
  EXPECT_EQ("k=v", TextAfter("k=v", "#", true));
}

TEST(TextUtilsTest, UpToLastCharReadsCharacters) {
  struct Case {
    const char* Name;
    AnsiString Text;
    AnsiString Result;
  };
  // Without a match the result is the first whole character, one byte for "abc" but two for "表ソ".
  const Case cases[] = {
      {"folder", " C:\\Zimra\\Tavelin ", "C:\\Zimra\\"},
      // The 0x5C trail bytes of 表 and ソ are no "\".
      {"trail bytes", "C:\\表\\ソ", "C:\\表\\"},
      {"only trail bytes after the drive", "C:\\表ソ", "C:\\"},
      {"none", "abc", "a"},
      {"none, double-byte first", "表ソ", "表"},
      {"first position does not count", "\\abc", "\\"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Result, UpToLastChar(c.Text, '\\'));
  }
}

TEST(TextUtilsTest, WideTrimsRemoveBothBlankWidthsOnly) {
  EXPECT_EQ("a　b", WideTrim(" 　a　b　 "));
  EXPECT_EQ("a　 ", WideTrimLeft("　 a　 "));
  EXPECT_EQ(" 　a", WideTrimRight(" 　a　 "));
  // A tab is no blank to these functions, so it stays and only the blank at the end goes.
  EXPECT_EQ("\ta", WideTrim("\ta "));
  // 0x81 0x40 is a blank only as a whole character: here 0x40 is "@" after a complete character.
  EXPECT_EQ("ア@", WideTrimRight("ア@"));
}

TEST(TextUtilsTest, SmallEdits) {
  EXPECT_EQ("bc表", DeleteAll("aA", "abAc表a"));
  EXPECT_EQ("ab", DeleteAll("表", "a表b"));
  // The text is one character written as bytes; the second equals the backslash but must not be
  // deleted on its own.
  EXPECT_EQ("\x95\x5C", DeleteAll("\\", "\x95\x5C"));
  EXPECT_EQ("aXYd", ReplaceAt("abcd", "XY", 2));
  EXPECT_EQ('a', FirstChar("abc"));
  EXPECT_EQ('\0', FirstChar(""));
}

TEST(TextUtilsTest, ExtractFloatReadsTheFirstNumber) {
  struct Case {
    AnsiString Text;
    Extended Value;
  };
  // "5-7" gives 5 because a minus after digits ends the number, and "-" alone gives 0 because no
  // digit follows. "1,23" stops at the comma, which needs three digits behind it.
  const Case cases[] = {
      {"0.5", 0.5},   {"12abc", 12},      {"1,234", 1234},  {"12,345,678円", 12345678},
      {"1.5～3", 1.5}, {"5-7", 5},          {"-2.5kg", -2.5}, {"約 3.0 SV", 3},
      {"abc", 0},     {"", 0},            {"1.2.3", 1.2},   {"1,23", 1},
      {"007", 7},     {".5", 0.5},        {"-", 0},         {"表5", 5},
  };
  for (const Case& c : cases) {
    // The text itself names the row, converted from CP932 to UTF-8 for the test output.
    SCOPED_TRACE(Cp932ToUtf8(c.Text));
    // Compared as double: the expected values are double literals, and a wider Extended could hold
    // a slightly different value for 1.2.
    EXPECT_DOUBLE_EQ(static_cast<double>(c.Value), static_cast<double>(ExtractFloat(c.Text)));
  }
}

TEST(TextUtilsTest, StrToIntLooseRoundsHalfToEvenAndRefusesHugeValues) {
  // Ties go to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4.
  EXPECT_EQ(2, StrToIntLoose("2.5"));
  EXPECT_EQ(4, StrToIntLoose("3.5"));
  EXPECT_EQ(-3, StrToIntLoose("-3.2"));
  EXPECT_EQ(0, StrToIntLoose("x"));
  // Eleven nines fit into 64 bits but not into 32.
  EXPECT_THROW(StrToIntLoose("99999999999"), ERangeError);
  // Beyond what even a 64-bit integer holds it is the same range error.
  EXPECT_THROW(StrToIntLoose("99999999999999999999"), ERangeError);
  EXPECT_THROW(StrToIntLoose("-99999999999999999999"), ERangeError);
}

TEST(TextUtilsTest, ValueTexts) {
  EXPECT_TRUE(TextIsTrue("TRUE") && TextIsTrue("true") && TextIsTrue("1"));
  EXPECT_FALSE(TextIsTrue("yes") || TextIsTrue("0") || TextIsTrue(""));
  EXPECT_EQ("True", BoolToText(1));
  EXPECT_EQ("False", BoolToText(2));
  EXPECT_EQ("", FloatToTextBlankZero(0));
  EXPECT_EQ("2.5", FloatToTextBlankZero(2.5));
  EXPECT_EQ(7, IIfInt(1, 7, 8));
  EXPECT_EQ(8, ChooseInt(0, 7, 8));
  // Only 1 counts as true, so -1 picks the second text.
  EXPECT_EQ("b", IIfStr(-1, "a", "b"));
}

TEST(TextUtilsTest, FixedTextsChooseDecimalsAndWidth) {
  struct Case {
    const char* Name;
    // True runs FloatToFixedTextW, false FloatToFixedText.
    bool Wide;
    Integer Width, Decimals;
    Extended X;
    AnsiString Text;
  };
  // In the row that widens, width 5 grows to 7: four blanks and "2.5". 2.005 has a fraction of
  // only 0.005 and is written as a whole number.
  const Case cases[] = {
      {"fraction", false, 6, 2, 2.5, "  2.50"},
      {"whole", false, 6, 2, 2.0, "     2"},
      {"zero", false, 6, 2, 0, ""},
      {"W one decimal widens", true, 5, 1, 2.5, "    2.5"},
      {"W whole", true, 5, 1, 2.0, "    2"},
      {"W fraction not above 0.01", true, 5, 1, 2.005, "    2"},
      {"W two decimals keep width", true, 5, 2, 2.25, " 2.25"},
      {"W negative", true, 5, 1, -1.5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Text, c.Wide ? FloatToFixedTextW(c.Width, c.Decimals, c.X)
                             : FloatToFixedText(c.Width, c.Decimals, c.X));
  }
}

TEST(TextUtilsTest, NextCodes) {
  EXPECT_EQ("12345B", NextSuffixLetter("12345A", "A"));
  EXPECT_EQ("12345A", NextSuffixLetter("12345", "A"));
  EXPECT_EQ("12345B", NextSuffixLetter("12345AZZ", "A"));
  EXPECT_EQ("K002", NextNumberSuffix("K001", 3));
  // The carry stays within the three digits, so the prefix is untouched.
  EXPECT_EQ("K100", NextNumberSuffix("K099", 3));
  // An empty code has no number to raise, so counting starts at 1.
  EXPECT_EQ("001", NextNumberSuffix("", 3));
  // 10 needs more than the one digit of width; the code grows instead of losing a digit.
  EXPECT_EQ("AB10", NextNumberSuffix("AB9", 1));
}

}  // namespace
