/*
 * Runs fixed byte strings through both converters, comparing CP932 output row by row from a table
 * and UTF-8 output in direct calls.
 */
#include "platform/mailnet/cp932_converter.h"

#include <gtest/gtest.h>

namespace {

// A separate copy of the bytes in kCp932Geta, so the two must change together.
const std::string kGeta = "\x81\xAC";

TEST(ConvertCharsetToCp932, WritesCp932AndAGetaForWhatItLacksOrCannotRead) {
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Charset;
    std::string Cp932;
  };
  // Split literals such as "\x83" "A" stop the hex escape from swallowing the A. The UTF-16 row
  // passes its length, 6, because its text ends in a zero byte.
  const Case cases[] = {
      {"kana, NEC and IBM kanji", "\xE3\x83\x86\xE2\x91\xA0\xE9\xAB\x99", "UTF-8", "\x83\x65\x87\x40\xFB\xFC"},
      {"half-width kana", "\xEF\xBD\xB1", "utf-8", "\xB1"},
      {"the wave dash of other systems", "\xE3\x80\x9C", "UTF-8", "\x81\x60"},
      {"a letter CP932 lacks", "caf\xC3\xA9!", "UTF-8", "caf" + kGeta + "!"},
      {"a character beyond 16 bits is one mark", "a\xF0\x9F\x98\x80z", "UTF-8", "a" + kGeta + "z"},
      {"Latin-1", "caf\xE9", "ISO-8859-1", "caf" + kGeta},
      {"a stray byte", "a\xFFz", "UTF-8", "a" + kGeta + "z"},
      {"a cut character before ASCII is one mark", "\xE3\x83" "A", "UTF-8", kGeta + "A"},
      {"a cut character at the end", "ab\xE3\x83", "UTF-8", "ab" + kGeta},
      {"a charset no one knows keeps its ASCII", "a\x80z", "x-unknown-charset", "a" + kGeta + "z"},
      {"no charset is ASCII", "plain", "", "plain"},
      {"an 8-bit byte in ASCII", "a\xA4z", "us-ascii", "a" + kGeta + "z"},
      {"UTF-16 with its mark", std::string("\xFF\xFE\xC6\x30\x41\x00", 6), "UTF-16", "\x83\x65" "A"},
      {"empty", "", "UTF-8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ConvertCharsetToCp932(c.Bytes, c.Charset), c.Cp932);
  }
}

TEST(ConvertCharsetToUtf8, WritesUtf8AndAGetaForWhatItCannotRead) {
  // ESC $ B switches to two-byte JIS, where 25 46 is U+30C6, and ESC ( B returns to ASCII.
  EXPECT_EQ(ConvertCharsetToUtf8("\x1B$B\x25\x46\x1B(B", "ISO-2022-JP"), "\xE3\x83\x86");
  EXPECT_EQ(ConvertCharsetToUtf8("caf\xE9", "ISO-8859-1"), "caf\xC3\xA9");
  // U+3013 is E3 80 93 here, not the 81 AC of CP932.
  EXPECT_EQ(ConvertCharsetToUtf8("a\xFFz", "UTF-8"), "a\xE3\x80\x93z");
  EXPECT_EQ(ConvertCharsetToUtf8("a\x80z", "x-unknown-charset"), "a\xE3\x80\x93z");
}

}  // namespace
