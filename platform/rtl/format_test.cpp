/*
 * Checks Format through its public call alone, comparing whole results or whole error messages.
 * The tables pair a format with an argument whose C++ type picks the TVarRec kind, so 42, 1.5 and
 * Int64(-1) take different paths. Failures are turned into text by ErrorOf, so they can be
 * compared in the same way. The float and currency cases rely on the default format settings being
 * in force.
 */
#include "platform/rtl/format.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_conv.h"

namespace {

// Precision counts digits without the sign, while width counts the whole text: "%.3d" of -5 pads 5
// to 005 and then adds the minus, but "%5d" of -42 needs just two spaces.
TEST(Format, IntegerTypes) {
  struct Case {
    const char* format;
    TVarRec arg;
    const char* expected;
  } cases[] = {
      {"%d", 42, "42"},
      {"%.3d", -5, "-005"},
      {"%5d", -42, "  -42"},
      {"%-5d|", 42, "42   |"},
      {"%d", INT64_MIN, "-9223372036854775808"},
      {"%u", -1, "4294967295"},                      // an Integer is read as 32 bits
      {"%u", Int64(-1), "18446744073709551615"},     // an Int64 as 64
      {"%x", 255, "FF"},
      {"%X", -5, "FFFFFFFB"},
      {"%.4x", 10, "000A"},
      {"%x", Int64(-1), "FFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, {c.arg}), c.expected);
  }
}

// Halves round away from zero and not to even: 2.5 with no decimals gives 3. Currency{12345} is
// 1.2345, as the braces hold units of 1/10,000.
TEST(Format, FloatTypes) {
  struct Case {
    const char* format;
    TVarRec arg;
    const char* expected;
  } cases[] = {
      {"%e", 1000.0, "1.00000000000000E+003"},
      {"%.3e", 1234.5, "1.23E+003"},
      {"%g", 0.1, "0.1"},
      {"%g", 1e-5, "1E-5"},
      {"%g", 123456789012345678.0, "1.23456789012346E17"},
      {"%g", 1.5, "1.5"},
      {"%g", -0.0, "0"},
      {"%.3g", 1234.0, "1.23E3"},
      {"%f", 3.14159, "3.14"},
      {"%5.1f", 3.14159, "  3.1"},
      {"%.0f", 2.5, "3"},
      {"%.2f", 12345678901234.56, "12345678901234.56"},  // all 18 digits an Extended holds count
      {"%n", 1234567.891, "1,234,567.89"},
      {"%m", 1234.5, "\\1,235"},                          // CurrencyDecimals is 0
      {"%.2m", -1234.5, "-\\1,234.50"},
      {"%f", Currency{12345}, "1.23"},
      {"%.3f", Currency{5}, "0.001"},                     // 0.0005 exactly, away from zero
      {"%g", Currency{15000}, "1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, {c.arg}), c.expected);
  }
}

TEST(Format, StringsCountBytesAndNeverSplitACharacter) {
  EXPECT_EQ(Format("%s|%S|%s", {"abc", "def", 'x'}), "abc|def|x");
  EXPECT_EQ(Format("%.2s", {"abcd"}), "ab");
  // The limit of 3 bytes falls inside the second double-byte character, so that one is dropped
  // whole.
  EXPECT_EQ(Format("%.3s", {"表示"}), "表");
  EXPECT_EQ(Format("%-4s|", {"表"}), "表  |");
  EXPECT_EQ(Format("%4s", {"表"}), "  表");
  EXPECT_EQ(Format("表示%d件 ソ%s", {5, "能"}), "表示5件 ソ能");
}

TEST(Format, IndexAndStarTakeArgumentsInOrder) {
  EXPECT_EQ(Format("%0:s %0:s", {"a"}), "a a");
  // Index 1 takes "b" and moves the counter to 2, so the plain "%s" takes "c"; index 0 then goes
  // back to "a".
  EXPECT_EQ(Format("%1:s %s %0:s", {"a", "b", "c"}), "b c a");
  EXPECT_EQ(Format("%*d", {5, 42}), "   42");
  EXPECT_EQ(Format("%-*d|", {4, 7}), "7   |");
  EXPECT_EQ(Format("%.*f", {1, 2.25}), "2.3");
  // The width takes 6, the precision 2, and the value comes last.
  EXPECT_EQ(Format("%*.*f", {6, 2, 3.14159}), "  3.14");
  EXPECT_EQ(Format("100%% %d%%", {5}), "100% 5%");
}

TEST(Format, PointerAsHex) {
  // A value that fits in 32 bits is padded to 8 digits, a larger one to 16.
  EXPECT_EQ(Format("%p", {reinterpret_cast<const void*>(std::uintptr_t{0x1234})}), "00001234");
  if (sizeof(void*) == 8) {
    EXPECT_EQ(Format("%p", {reinterpret_cast<const void*>(std::uintptr_t{0x123456789A})}), "000000123456789A");
  }
}

// Returns the message of the EConvertError raised. The fixed text at the end matches no expected
// message, so a case that fails to raise shows up as a mismatch; other exceptions pass through.
AnsiString ErrorOf(const AnsiString& format, TVarRecs args) {
  try {
    Format(format, args);
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "(no error)";
}

// Two messages are told apart: running out of arguments, and a format that is malformed or does
// not suit its argument. In "%*d" with only 3, the star uses up the 3 as width and nothing is left
// for the value; with "x" first, the star itself refuses the string.
TEST(Format, MismatchedOrMissingArgumentsRaise) {
  struct Case {
    const char* format;
    std::initializer_list<TVarRec> args;
    const char* expected;
  } cases[] = {
      {"%d %d", {1}, "No argument for format '%d %d'"},
      {"%5:d", {1, 2}, "No argument for format '%5:d'"},
      {"%*d", {3}, "No argument for format '%*d'"},
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {Currency{1}}, "Format '%d' invalid or incompatible with argument"},
      {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
      {"%s", {true}, "Format '%s' invalid or incompatible with argument"},
      {"%s", {5}, "Format '%s' invalid or incompatible with argument"},
      {"%p", {5}, "Format '%p' invalid or incompatible with argument"},
      {"%*d", {"x", 5}, "Format '%*d' invalid or incompatible with argument"},
      {"%k", {5}, "Format '%k' invalid or incompatible with argument"},
      {"abc%", {}, "Format 'abc%' invalid or incompatible with argument"},
      {"%5.", {}, "Format '%5.' invalid or incompatible with argument"},
      {"%99999999999d", {1}, "Format '%99999999999d' invalid or incompatible with argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(ErrorOf(c.format, c.args), c.expected);
  }
}

}  // namespace
