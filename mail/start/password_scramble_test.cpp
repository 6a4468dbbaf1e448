#include "mail/start/password_scramble.h"

#include <gtest/gtest.h>

namespace {

// Puts the default key back whatever a test set.
class PasswordScrambleTest : public testing::Test {
 protected:
  void TearDown() override { SetPasswordScrambleKey(""); }
};

// With the default key "73510264981" the shifts are the digits' codes modulo 10: 5 1 3 9 8 0 4 2 7 6 9.
TEST_F(PasswordScrambleTest, DefaultKeyKeepsTheStoredFormOfTheAccountFile) {
  struct Case {
    AnsiString plain;
    AnsiString stored;
  };
  const Case kCases[] = {
      {"abc", "fcf"},
      {"", ""},
      // Twelve bytes: the twelfth uses the first key digit again (0x30 + 5).
      {"000000000000", "513980427695"},
      // Byte arithmetic wraps: 0xFE + 5 = 0x03.
      {"\xFE", "\x03"},
  };
  EXPECT_EQ(PasswordScrambleKey(), "73510264981");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(ScramblePassword(c.plain, kScramblePasswordWrite), c.stored);
    EXPECT_EQ(ScramblePassword(c.stored, kScramblePasswordRead), c.plain);
    // Every mode but 1 unscrambles.
    EXPECT_EQ(ScramblePassword(c.stored, 0), c.plain);
  }
}

TEST_F(PasswordScrambleTest, KeySettingChangesTheWalkAndEmptyRestoresTheDefault) {
  SetPasswordScrambleKey("2");  // code 0x32: shift 0
  EXPECT_EQ(ScramblePassword("abc", kScramblePasswordWrite), "abc");
  SetPasswordScrambleKey("19");  // shifts 9 and 7
  EXPECT_EQ(ScramblePassword("aaa", kScramblePasswordWrite), "jhj");
  SetPasswordScrambleKey("");
  EXPECT_EQ(PasswordScrambleKey(), kDefaultPasswordScrambleKey);
  EXPECT_EQ(ScramblePassword("abc", kScramblePasswordWrite), "fcf");
}

TEST_F(PasswordScrambleTest, AnyTextComesBackAfterScrambleAndUnscramble) {
  AnsiString all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += char(b);
  for (const AnsiString& text : {all_bytes, AnsiString("パスワード表"), AnsiString("a,b\tc")}) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(ScramblePassword(ScramblePassword(text, kScramblePasswordWrite), kScramblePasswordRead), text);
  }
}

}  // namespace
