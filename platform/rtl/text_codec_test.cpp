#include "platform/rtl/text_codec.h"

#include <gtest/gtest.h>

// The build turns every literal into CP932: 表 is 0x95 0x5C, 年 is 0x94 0x4E.
TEST(Cp932Literals, CompileToShiftJisBytes) {
  const AnsiString hyou = "表";
  ASSERT_EQ(hyou.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(hyou[0]), 0x95);
  EXPECT_EQ(static_cast<unsigned char>(hyou[1]), 0x5C);
  const AnsiString nen = "年";
  ASSERT_EQ(nen.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(nen[0]), 0x94);
  EXPECT_EQ(static_cast<unsigned char>(nen[1]), 0x4E);
  EXPECT_EQ(AnsiString("ｱ").size(), 1u);  // half-width katakana is one byte
}

TEST(TextCodec, RoundTripsJapaneseAndAscii) {
  const AnsiString text = "食事バランス ABC ｶﾅ 表ソ能";
  const std::string utf8 = Cp932ToUtf8(text);
  EXPECT_EQ(utf8, std::string(u8"食事バランス ABC ｶﾅ 表ソ能"));
  EXPECT_EQ(Utf8ToCp932(utf8), text);
}

TEST(TextCodec, UnconvertibleInputBecomesQuestionMarks) {
  EXPECT_EQ(Utf8ToCp932(std::string(u8"a\U0001F600b")), "a?b");     // no emoji in CP932
  EXPECT_EQ(Cp932ToUtf8(AnsiString("a\x85\x40" "b")), "a?b");           // unassigned double-byte code
  EXPECT_EQ(Cp932ToUtf8(AnsiString("a\x81")), "a?");                    // lead byte cut at the end
  EXPECT_EQ(Cp932ToUtf8(""), "");
}

// A byte that cannot start or end a character becomes one '?', and the conversion goes on with the very next
// byte: an ASCII byte after it (a blank, a line feed, a letter) is never taken as part of the bad sequence.
TEST(TextCodec, BadSequenceNeverSwallowsTheBytesAfterIt) {
  const struct {
    const char* name;
    AnsiString cp932;
    std::string utf8;
  } cp932Cases[] = {
      {"lead byte before a blank", "a\x81 b", "a? b"},
      {"lead byte before a line feed", "a\x81\nb", "a?\nb"},
      {"lead byte before a digit", "\x81" "1", "?1"},
      {"lead byte before DEL", "\x81\x7F", "?\x7F"},
  };
  for (const auto& c : cp932Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
  }
  const struct {
    const char* name;
    std::string utf8;
    AnsiString cp932;
  } utf8Cases[] = {
      {"two-byte lead before ASCII", "a\xC3(b", "a?(b"},
      {"three-byte sequence cut short", "a\xE3\x81" "b", "a?b"},
      {"cut sequence before a whole one", "\xE3\x81\xE3\x81\x82", "?あ"},
      {"byte that never starts a sequence", "a\xFF" "bcd", "a?bcd"},
      {"five-byte lead", "a\xF8" "ABC", "a?ABC"},
      {"stray continuation byte", "a\x80" "b", "a?b"},
  };
  for (const auto& c : utf8Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
  }
}

// The vendor extensions of the Windows code page must survive the trip to UTF-8 and back: a converter for
// plain Shift_JIS has no circled digits or 株 sign, and half-width katakana must stay single bytes.
TEST(TextCodec, VendorExtensionsAndHalfWidthKatakanaRoundTrip) {
  const struct {
    AnsiString cp932;
    std::string utf8;
  } cases[] = {
      {"\x87\x40", u8"①"},   {"\x87\x8A", u8"㈱"}, {"\x87\x8D", u8"㍾"}, {"\x87\x54", u8"Ⅰ"},  {"\xFA\x40", u8"ⅰ"},
      {"\xB1\xDF", u8"ｱﾟ"},  {"\x81\x60", u8"～"}, {"\x5C\x7E", "\\~"}, {"\x81\x5F", u8"＼"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
  }
}
