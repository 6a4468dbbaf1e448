/*
 * Checks the conversions between Extended, Currency, text and picture masks, plus Currency's
 * overflow-checked arithmetic, by comparing exact output strings and raw Int64 counts. Many tests
 * walk a local table of cases and use SCOPED_TRACE to name the row that failed. Expected strings
 * depend on the process-wide format settings: tests that change them go through a fixture that
 * resets them afterwards, while the others assume the defaults, with '.' for decimals, ',' for
 * thousands and a backslash as the currency symbol.
 */
#include "platform/rtl/float_conv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

// Tests that change the global separators put the defaults back however they end.
class FloatConvSettings : public testing::Test {
 protected:
  // Runs even after a fatal assertion. Without the reset, a leftover ',' as DecimalSeparator would
  // break later tests in the same process that expect '.'.
  void TearDown() override { ResetFormatSettings(); }
};

const Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();
const Extended kInf = std::numeric_limits<Extended>::infinity();

TEST(FloatToStr, ShortestFormChoosesFixedOrScientificByExponent) {
  struct Case {
    Extended value;
    const char* expected;
  } cases[] = {
      {1.0 / 3, "0.333333333333333"},
      {100, "100"},
      {1e100, "1E100"},
      {-1.5e-10, "-1.5E-10"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {1e-5, "1E-5"},
      {0.00001234, "1.234E-5"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {123456789012345678.0, "1.23456789012346E17"},
      {999999999999999.9, "1E15"},  // rounding carries into a new digit, then the exponent is too big
      {0.0, "0"},
      {-0.0, "0"},
      {kNaN, "NAN"},
      {kInf, "INF"},
      {-kInf, "-INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FloatToStr(c.value), c.expected);
  }
}

// Literals without the L suffix are doubles widened to Extended, so they carry the double's error
// into the exact expansion. That is why 0.1 shows a trailing 6 at 18 digits while 0.1L, the
// nearest Extended, shows none.
TEST(FloatToStrF, RoundsHalfAwayFromZeroOnTheExactBinaryValue) {
  struct Case {
    Extended value;
    TFloatFormat format;
    int precision, digits;
    const char* expected;
  } cases[] = {
      {2.5, ffFixed, 15, 0, "3"},           // printf would give the even "2"
      {-2.5, ffFixed, 15, 0, "-3"},
      {0.125, ffFixed, 15, 2, "0.13"},      // exact tie: away from zero
      {1.25, ffGeneral, 2, 0, "1.3"},
      {1.15, ffGeneral, 2, 0, "1.1"},       // 1.15 is 1.14999999999999991... in binary
      {1.005, ffFixed, 15, 2, "1.00"},      // 1.00499999999999989...
      {0.1, ffGeneral, 30, 0, "0.100000000000000006"},  // precision stops at 18 digits
      {0.1L, ffGeneral, 30, 0, "0.1"},
      {1.5, ffExponent, 1, 2, "1.5E+00"},   // precision at least 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected);
  }
}

// Carries are covered here too: -999.5 with no decimals keeps "999", the next digit 5 rounds up,
// the nines collapse to "1" with exponent 4, and the result is "-1,000". Likewise 0.5 keeps no
// digits at all and still becomes "1". More integer digits than the precision forces scientific
// form even for ffFixed.
TEST(FloatToStrF, EachFormatWritesItsLayout) {
  struct Case {
    Extended value;
    TFloatFormat format;
    int precision, digits;
    const char* expected;
  } cases[] = {
      {1000, ffExponent, 15, 3, "1.00000000000000E+003"},
      {-0.00123, ffExponent, 4, 2, "-1.230E-03"},
      {0, ffExponent, 5, 0, "0.0000E+0"},
      {1.5e-5, ffGeneral, 15, 2, "1.5E-05"},
      {3.14159, ffFixed, 15, 2, "3.14"},
      {1.23456, ffFixed, 3, 4, "1.2300"},    // precision rounds first, decimals pad
      {-0.001, ffFixed, 15, 2, "0.00"},      // a value shown as zero carries no sign
      {0.5, ffFixed, 15, 0, "1"},
      {123456789012345678.0, ffFixed, 15, 2, "1.23456789012346E17"},
      {1234567.891, ffFixed, 15, 2, "1234567.89"},
      {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {-999.5, ffNumber, 15, 0, "-1,000"},
      {100, ffNumber, 15, 0, "100"},
      {1234.5, ffCurrency, 15, 0, "\\1,235"},
      {-1234.5, ffCurrency, 15, 2, "-\\1,234.50"},
      {kNaN, ffFixed, 15, 2, "NAN"},
      {-kInf, ffCurrency, 15, 2, "-INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected);
  }
}

TEST_F(FloatConvSettings, CurrencyFormatsPlaceTheSymbolAsTheSettingsSay) {
  CurrencyString = "$";
  // The index in this table is the CurrencyFormat value that gives the layout.
  const char* const positive[] = {"$1", "1$", "$ 1", "1 $"};
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    CurrencyFormat = static_cast<Byte>(f);
    EXPECT_EQ(FloatToStrF(1, ffCurrency, 15, 0), positive[f]);
  }
  // Indexed by NegCurrFormat, 0 to 15. The loop above leaves CurrencyFormat at 3, which does not
  // matter because a negative amount is laid out from NegCurrFormat alone.
  const char* const negative[] = {"($1)", "-$1",  "$-1",  "$1-",   "(1$)",   "-1$",   "1-$",  "1$-",
                                  "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
  for (int f = 0; f < 16; ++f) {
    SCOPED_TRACE(f);
    NegCurrFormat = static_cast<Byte>(f);
    EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 0), negative[f]);
  }
}

TEST_F(FloatConvSettings, SeparatorsAreReadAtEachCall) {
  DecimalSeparator = ',';
  ThousandSeparator = '.';
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 2), "1.234,50");
  EXPECT_EQ(FloatToStr(1.5e-10), "1,5E-10");
  // In the mask, '.' and ',' are fixed syntax whatever the settings say; only the characters
  // written out come from the separators.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
}

// In scientific masks the placeholders on both sides of the point set the significant digits.
// "00.0E+0" has three, so 12345 rounds to 123; two of them are integer places, so the exponent
// shown is 5 - 2 = 3, giving "12.3E+3". A '+' after the E forces a plus sign, a '-' shows only a
// minus.
TEST(FormatFloat, PictureMasks) {
  struct Case {
    const char* mask;
    Extended value;
    const char* expected;
  } cases[] = {
      {"0.0", 0.05, "0.1"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 1.005, "1.00"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"0.00", 0, "0.00"},
      {"#.##", 0, ""},
      {"0.##", 1, "1"},
      {"#.##", 12.5, "12.5"},
      {"000", 7, "007"},
      {"0", 12345, "12345"},           // integer digits beyond the placeholders are all written
      {"00-00", 1234, "12-34"},
      {"0.0", -0.04, "0.0"},           // rounds to zero: no sign
      {"$0.00", -5, "-$5.00"},
      {"0 'kg'", 3, "3 kg"},
      {"0.###E+00", 12345, "1.235E+04"},
      {"0.00E-00", 0.000123, "1.23E-04"},
      {"0.00E-00", 12300, "1.23E04"},
      {"00.0E+0", 12345, "12.3E+3"},
      {"0.0e+0", 0, "0.0e+0"},
      {"0", 123456789012345678901.0, "123456789012345684000"},  // 18 significant digits, then zeros
      {"", 1.5, "1.5"},
      {"", 1e20, "1E20"},
      {"0.00", kNaN, "NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(FormatFloat(c.mask, c.value), c.expected);
  }
}

TEST(FormatFloat, TheRuntimesOwnTableOfMasksAndValues) {
  // The columns of every row below follow this order. All four values are exact in binary, so the
  // rounding seen comes from the masks alone.
  const Extended values[] = {1234, -1234, 0.5, 0};
  const struct {
    const char* mask;
    const char* expected[4];
  } rows[] = {
      {"", {"1234", "-1234", "0.5", "0"}},
      {"0", {"1234", "-1234", "1", "0"}},
      {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
      {"#.##", {"1234", "-1234", ".5", ""}},
      {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
      {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
      {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
      {"0.000E+00", {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"}},
      {"#.###E-0", {"1.234E3", "-1.234E3", "5E-1", "0E0"}},
      {"##0.0E+0", {"123.4E+1", "-123.4E+1", "500.0E-3", "000.0E+0"}},
  };
  for (const auto& row : rows) {
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(std::string(row.mask) + " of " + row.expected[k]);
      EXPECT_EQ(FormatFloat(row.mask, values[k]), row.expected[k]);
    }
  }
}

// The section is chosen from the exact value first, then again after rounding: -0.001 starts in
// the negative section, rounds to zero at two decimals and moves to the third. The automatic minus
// appears only when a negative value uses the first section, so "neg 0" yields "neg 5" without
// one.
TEST(FormatFloat, SectionsPickedBySignAndRoundedZero) {
  const char* const mask = "#,##0.00;(#,##0.00);zero";
  struct Case {
    const char* mask;
    Extended value;
    const char* expected;
  } cases[] = {
      {mask, -1234.5, "(1,234.50)"},
      {mask, 1234.5, "1,234.50"},
      {mask, 0, "zero"},
      {mask, 0.001, "zero"},    // shown as zero by the mask
      {mask, -0.001, "zero"},
      {"0;;zero", -5, "-5"},    // an empty negative section uses the positive one, with its sign
      {"0;neg 0", -5, "neg 5"},
      {"0;(0)", 0, "0"},        // no zero section
      {"0.0;(0.0);", 0, "0.0"}, // an empty zero section uses the positive one
      {"'a;b'0;x", 1, "a;b1"},  // a quoted ';' does not split
      // An empty positive section, when it is the one to use, means the general format.
      {";(0)", 5, "5"},
      {";(0)", -5, "(5)"},
      {";", -1.5, "-1.5"},
      {";;", 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(FormatFloat(c.mask, c.value), c.expected);
  }
}

TEST(FormatFloat, DoubleByteCharactersAreNeverTakenApart) {
  // 年 is 0x94 0x4E and ソ is 0x83 0x5C; ウ is 0x83 0x45, whose trail byte is 'E'.
  EXPECT_EQ(FormatFloat("'年'0", 5), "年5");
  EXPECT_EQ(FormatFloat("0\"ソ\"", 3), "3ソ");
  // Read byte by byte, the trail byte 'E' before '+' would look like an exponent. Taken whole, the
  // character and the '+' are literals between two integer places, which receive 1 and 2.
  EXPECT_EQ(FormatFloat("0ウ+0", 12), "1ウ+2");
  EXPECT_EQ(FormatFloat("'ソ;'0;neg", 2), "ソ;2");
}

// The expected value for "1E-2" needs the L suffix, since parsing gives the Extended nearest to
// 0.01, not the widened double.
TEST(StrToFloat, AcceptsTheRuntimeSyntaxOnly) {
  struct Good {
    const char* text;
    Extended value;
  } good[] = {
      {"1.5", 1.5}, {" -2.5e3 ", -2500}, {"+.5", 0.5}, {"5.", 5}, {"1E-2", 0.01L}, {"0", 0}, {"007", 7},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.text);
    EXPECT_EQ(StrToFloat(g.text), g.value);
  }
  const char* const bad[] = {"", " ", "1,5", "1.5x", "e5", "1e", "1e+", "--1", "1 000", "INF", "NAN",
                             "0x10", ".", "+", "1e5000"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // The sentinel proves that a failed parse leaves the caller's variable untouched.
    Extended v = 99;
    EXPECT_FALSE(TryStrToFloat(text, v));
    EXPECT_EQ(v, 99);
    EXPECT_EQ(StrToFloatDef(text, 7), 7);
  }
}

TEST(StrToFloat, ErrorNamesTheText) {
  try {
    StrToFloat("1.2.3");
    // Reached only when nothing was thrown.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1.2.3' is not a valid floating point value");
  }
}

TEST(StrToFloat, ParsesToTheNearestValueOfEachWidth) {
  Extended e = 0;
  ASSERT_TRUE(TryStrToFloat("0.1", e));
  EXPECT_EQ(e, 0.1L);
  double d = 0;
  ASSERT_TRUE(TryStrToFloat("0.1", d));
  EXPECT_EQ(d, 0.1);
  // Rounding to Extended first and then to double would miss this one: the text lies just above the midpoint
  // between two doubles, and its Extended rounding falls on that midpoint.
  ASSERT_TRUE(TryStrToFloat("9007199254740993.00000000001", d));
  // 9007199254740993 is 2^53 + 1, halfway between two doubles. Extended values there are 2^-10
  // apart, so the trailing 0.00000000001 would be lost, and the tie would then go to the even
  // neighbour, 9007199254740992.
  EXPECT_EQ(d, 9007199254740994.0);
  EXPECT_FALSE(TryStrToFloat("1e400", d));  // beyond double, fine for Extended
  EXPECT_TRUE(TryStrToFloat("1e400", e));
}

// The parsed digits are respelled with '.' and converted under the "C" locale, so DecimalSeparator
// affects only the reading of the text.
TEST_F(FloatConvSettings, CommaDecimalSeparatorReplacesThePoint) {
  DecimalSeparator = ',';
  EXPECT_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_EQ(StrToFloat("-0,25E1"), -2.5);
  Extended v = 0;
  EXPECT_FALSE(TryStrToFloat("1.5", v));
}

// "0.00015" is 1.5 units: the kept count 1 is odd and nothing follows the 5, so it becomes 2.
// "0.00005" is 0.5 units and stays at the even 0, but the extra digit in "0.000051" breaks the tie
// upwards.
TEST(CurrencyConversion, TextAndFloatRoundHalfToEvenAtTheFourthDecimal) {
  struct Case {
    const char* text;
    Int64 value;
  } cases[] = {
      {"1.23456", 12346},
      {"0.00005", 0},   // tie: to even
      {"0.00015", 2},
      {"-0.00015", -2},
      {"0.000051", 1},
      {"12", 120000},
      {"1e-4", 1},
      {"922337203685477.5807", INT64_MAX},
      {"-922337203685477.5808", INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToCurr(c.text).Value, c.value);
  }
  Currency c;
  // One unit above INT64_MAX. The magnitude 2^63 is accepted only with a minus sign.
  EXPECT_FALSE(TryStrToCurr("922337203685477.5808", c));
  EXPECT_FALSE(TryStrToCurr("1e20", c));
  EXPECT_THROW(StrToCurr("abc"), EConvertError);

  EXPECT_EQ(FloatToCurr(1.5).Value, 15000);
  EXPECT_EQ(FloatToCurr(-0.00006).Value, -1);
  EXPECT_EQ(FloatToCurr(1.23454999999).Value, 12345);
  EXPECT_EQ(FloatToCurr(922337203685477.0).Value, 9223372036854770000);
  // 1e15 would need 20 digits as a count of 1/10,000, and more than 19 are refused before any are
  // accumulated.
  EXPECT_THROW(FloatToCurr(1e15), EConvertError);
  EXPECT_THROW(FloatToCurr(kNaN), EConvertError);
  EXPECT_EQ(CurrToFloat(Currency{-25000}), -2.5);
}

TEST(CurrencyConversion, TextFormsAreExact) {
  struct Case {
    Int64 value;
    const char* expected;
  } general[] = {
      {12345, "1.2345"}, {-10000, "-1"}, {15000, "1.5"}, {0, "0"}, {1, "0.0001"},
      {INT64_MAX, "922337203685477.5807"}, {INT64_MIN, "-922337203685477.5808"},
  };
  for (const Case& c : general) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(CurrToStr(Currency{c.value}), c.expected);
  }
  // CurrToStrF takes digits before precision, the reverse of FloatToStrF, so the 2 here means
  // decimals.
  EXPECT_EQ(CurrToStrF(Currency{12345678}, ffFixed, 2), "1234.57");
  EXPECT_EQ(CurrToStrF(Currency{12345678}, ffNumber, 2), "1,234.57");
  EXPECT_EQ(CurrToStrF(Currency{12345678}, ffCurrency, 0), "\\1,235");
  EXPECT_EQ(CurrToStrF(Currency{-5000}, ffCurrency, 0), "-\\1");
  EXPECT_EQ(CurrToStrF(Currency{5}, ffFixed, 3), "0.001");  // 0.0005 exactly: away from zero
}

// Operands are raw counts, so 7 / 2 is 3 with remainder 1: the doubled remainder equals the
// divisor and 3 is odd, giving 4. For 5 / 2 the quotient 2 is already even and stays.
TEST(CurrencyArithmetic, QuotientsRoundHalfToEvenAndOverflowIsRaised) {
  struct Case {
    Int64 value;
    Integer divisor;
    Int64 expected;
  } cases[] = {
      {5, 2, 2}, {7, 2, 4}, {-7, 2, -4}, {7, -2, -4}, {10, 4, 2}, {11, 4, 3}, {-11, 4, -3}, {9, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ((Currency{c.value} / c.divisor).Value, c.expected);
  }
  EXPECT_EQ((Currency{15000} + Currency{2500}).Value, 17500);
  EXPECT_EQ((Currency{15000} - Currency{20000}).Value, -5000);
  EXPECT_EQ((Currency{15000} * 3).Value, 45000);
  EXPECT_EQ((-2 * Currency{15000}).Value, -30000);
  EXPECT_TRUE(Currency{1} < Currency{2});
  EXPECT_THROW(Currency{INT64_MAX} + Currency{1}, EOverflow);
  EXPECT_THROW(Currency{INT64_MIN} - Currency{1}, EOverflow);
  EXPECT_THROW(Currency{INT64_MAX} * 2, EOverflow);
  // Division by -1 is routed through the checked negation, because INT64_MIN has no positive
  // counterpart and a plain Int64 division would be undefined.
  EXPECT_THROW(Currency{INT64_MIN} / -1, EOverflow);
  EXPECT_THROW(Currency{1} / 0, EZeroDivide);
}

}  // namespace
