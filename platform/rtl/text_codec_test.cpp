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
