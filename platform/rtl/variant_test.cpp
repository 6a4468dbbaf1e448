/*
 * Pins down how variants convert, compare, print and index, through the public interface alone.
 * Case tables hold a label, an input and the expected result; a loop puts the label into the
 * trace, so a failing row names itself, and goes on to the next row because the checks are EXPECT
 * rather than ASSERT. Failing conversions are run through a helper that turns the exception into
 * text, which lets one string comparison cover both the class and the message.
 */
#include "platform/rtl/variant.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace {

// T is the type the result is compared in, not the kind held by the variant. Currency results are
// compared as Int64 in units of 1/10,000, so the check is exact.
template <typename T>
struct ConvCase {
  const char* what;
  Variant value;
  T expected;
};

// What a conversion raised: the exception class and its message, or "" when nothing was raised.
AnsiString Raised(const std::function<void()>& op) {
  // The two derived classes must be caught before EVariantError, which would otherwise take them
  // too and lose the prefix that tells them apart. An exception outside this family is not caught
  // here and fails the test.
  try {
    op();
  } catch (const EVariantTypeCastError& e) {
    return "cast: " + e.Message();
  } catch (const EVariantOverflowError& e) {
    return "overflow: " + e.Message();
  } catch (const EVariantError& e) {
    return "variant: " + e.Message();
  }
  return "";
}

}  // namespace

TEST(Variant, ToIntegerRoundsHalfToEvenAndReadsTexts) {
  // Ties show the rounding rule: 2.5 gives 2 and 3.5 gives 4, where rounding half up would give 3
  // and 4. Currency rows are written in raw units, so 25000 is 2.5 and must round like the Double.
  // True reads as -1 although the variant stores it as 1.
  const ConvCase<Integer> cases[] = {
      {"Empty", Variant(), 0},
      {"2.5", Variant(2.5), 2},
      {"3.5", Variant(3.5), 4},
      {"-2.5", Variant(-2.5), -2},
      {"Currency 2.5", Variant(Currency{25000}), 2},
      {"Currency 3.5", Variant(Currency{35000}), 4},
      {"Currency -1.6", Variant(Currency{-16000}), -2},
      {"True", Variant(true), -1},
      {"False", Variant(false), 0},
      {"text 12", Variant("12"), 12},
      {"text with a leading blank", Variant(" 12"), 12},
      {"float text", Variant("2.5"), 2},
      {"Word", Variant(static_cast<unsigned short>(65535)), 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.AsInteger(), c.expected);
  }
}

TEST(Variant, ConversionsThatCannotBeMadeRaiseWithBothTypeNames) {
  // The prefix separates a value of the wrong kind (cast) from a number too large for its target
  // (overflow): 70000 is a fine Integer but exceeds the Smallint limit of 32767. Index errors
  // carry the plain variant prefix.
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* raised;
  } cases[] = {
      {"Null to Integer", [] { Null().AsInteger(); },
       "cast: Could not convert variant of type (Null) into type (Integer)"},
      {"text to Integer", [] { Variant("abc").AsInteger(); },
       "cast: Could not convert variant of type (String) into type (Integer)"},
      {"Null to String", [] { Null().AsString(); },
       "cast: Could not convert variant of type (Null) into type (String)"},
      {"text to Boolean", [] { Variant("yes").AsBoolean(); },
       "cast: Could not convert variant of type (String) into type (Boolean)"},
      {"text to Date", [] { Variant("x").AsDateTime(); },
       "cast: Could not convert variant of type (String) into type (Date)"},
      {"Int64 to Integer", [] { Variant(5000000000LL).AsInteger(); },
       "overflow: Overflow while converting variant of type (Int64) into type (Integer)"},
      {"big float to Currency", [] { Variant(1e20).AsCurrency(); },
       "overflow: Overflow while converting variant of type (Double) into type (Currency)"},
      {"70000 to Smallint", [] { VarAsType(Variant(70000), varSmallint); },
       "overflow: Overflow while converting variant of type (Integer) into type (Smallint)"},
      {"array to Integer", [] { VarArrayOf({1, 2}).AsInteger(); },
       "cast: Could not convert variant of type (Array Variant) into type (Integer)"},
      {"index past the array", [] { VarArrayOf({1, 2})[2]; },
       "variant: Variant or safe array index out of bounds"},
      {"index of no array", [] { Variant(1)[0]; }, "variant: Variant is not an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Raised(c.op), c.raised);
  }
}

TEST(Variant, ToStringUsesTheRuntimeTexts) {
  // The expected date and decimal texts depend on the format settings, so these are reset first
  // and an earlier test cannot influence the result.
  ResetFormatSettings();
  const ConvCase<AnsiString> cases[] = {
      {"Empty", Variant(), ""},
      {"Integer", Variant(-42), "-42"},
      {"Int64", Variant(5000000000LL), "5000000000"},
      {"Double", Variant(1.5), "1.5"},
      {"Currency", Variant(Currency{12345}), "1.2345"},
      {"Boolean", Variant(true), "True"},
      {"Date", Variant::FromDate(EncodeDate(2024, 1, 2)), "2024/01/02"},
      {"String", Variant("表示"), "表示"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.AsString(), c.expected);
  }
  // VarToStr and VarToStrDef accept Null, whereas AsString on Null raises the type-cast error.
  EXPECT_EQ(VarToStr(Null()), "");
  EXPECT_EQ(VarToStrDef(Null(), "-"), "-");
}

TEST(Variant, ToBooleanCurrencyAndDate) {
  const ConvCase<bool> booleans[] = {
      {"true in any case", Variant("true"), true}, {"FALSE", Variant("FALSE"), false},
      {"text 0", Variant("0"), false},             {"text 2", Variant("2"), true},
      {"Empty", Variant(), false},                 {"0.5", Variant(0.5), true},
  };
  for (const auto& c : booleans) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.AsBoolean(), c.expected);
  }
  // Expected values are raw Currency units: 1.23456 times 10,000 is 12345.6, which rounds to
  // 12346. True counts as -1 and so becomes -10000.
  const ConvCase<Int64> currencies[] = {
      {"1.23456 rounds at the fourth decimal", Variant(1.23456), 12346},
      {"text 1.5", Variant("1.5"), 15000},
      {"Integer 3", Variant(3), 30000},
      {"True", Variant(true), -10000},
  };
  for (const auto& c : currencies) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.AsCurrency().Value, c.expected);
  }
  EXPECT_EQ(Variant("2024/01/02").AsDateTime(), EncodeDate(2024, 1, 2));
  // A date is a day count held as a double, so a plain number converts to the date of the same
  // value.
  EXPECT_EQ(Variant(45000).AsDateTime(), 45000.0);
}

TEST(Variant, CompareValueMatchesNumbersAcrossKindsAndKeepsNullApart) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; compared as doubles the two
  // neighbours would come out equal, so this row requires integer comparison. The 0.1 rows require
  // a Currency, a Double and a text of the same decimal value to match.
  struct Case {
    const char* what;
    Variant a, b;
    TVariantRelationship expected;
  } cases[] = {
      {"1 and 1.0", Variant(1), Variant(1.0), vrEqual},
      {"Currency 1 and Integer 1", Variant(Currency{10000}), Variant(1), vrEqual},
      {"Null and Null", Null(), Null(), vrEqual},
      {"Null and 0", Null(), Variant(0), vrNotEqual},
      {"Empty and Null", Variant(), Null(), vrNotEqual},
      {"texts", Variant("a"), Variant("b"), vrLessThan},
      {"number and its text", Variant(1), Variant("1"), vrEqual},
      {"date and its text", Variant::FromDate(EncodeDate(2024, 1, 2)), Variant("2024/01/02"), vrEqual},
      {"Currency and Double of one decimal value", Variant(Currency{1000}), Variant(0.1), vrEqual},
      {"Double and its text", Variant(0.1), Variant("0.1"), vrEqual},
      {"Currency and its text", Variant(Currency{1000}), Variant("0.1"), vrEqual},
      {"large Int64 neighbours", Variant(9007199254740993LL), Variant(9007199254740992LL), vrGreaterThan},
      {"arrays", VarArrayOf({1, "x"}), VarArrayOf({1.0, "x"}), vrEqual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VarCompareValue(c.a, c.b), c.expected);
  }
  EXPECT_FALSE(Variant("abc") == Variant(1));  // no number: not the same, and no exception
}

TEST(Variant, ArraysKnowTheirBoundsAndElements) {
  Variant v = VarArrayOf({1, "x", Null()});
  EXPECT_TRUE(VarIsArray(v));
  EXPECT_EQ(VarType(v), varArray | varVariant);
  EXPECT_EQ(VarArrayLowBound(v, 1), 0);
  EXPECT_EQ(VarArrayHighBound(v, 1), 2);
  EXPECT_EQ(v[1].AsString(), "x");
  EXPECT_TRUE(VarIsNull(v[2]));
  // The non-const index returns a reference to the element itself, so the assignment replaces the
  // Null inside the array, kind included.
  v[2] = 7;
  EXPECT_EQ(v[2].AsInteger(), 7);
}
