/*
 * Evaluates the number functions as whole expression texts against the row of the fixture and
 * compares the results in a tagged form, in which the prefix gives the type and the rest the
 * value, such as f:3 for a float. A test may first change a column of row_, which then feeds the
 * texts it evaluates. Errors that leave an evaluation are turned into strings and compared in the
 * same way.
 */
#include <gtest/gtest.h>

#include <functional>

#include "db/expr/expr_eval_test_support.h"
#include "db/expr/expression_functions_eval.h"
#include "db/expr/expression_values.h"
#include "platform/rtl/exceptions.h"

namespace {

class NumberFunctionTest : public EvaluationTest {};

// 1.125 has an exact binary form, so rounding it to 1.13 tests a true half. A count of 30 is cut
// to 20 for a float and one of 9 to 4 for a BCD value, which leaves both values unchanged.
TEST_F(NumberFunctionTest, RoundTakesHalvesAwayFromZeroAndClampsItsDecimals) {
  CheckCases({
      {"ROUND(2.5)", "f:3"},
      {"ROUND(-2.5)", "f:-3"},
      {"ROUND(17)", "i:17"},
      {"TRUNC(-2.7)", "f:-2"},
      {"ROUND(1.125, 2)", "f:1.13"},
      {"TRUNC(1.129, 2)", "f:1.12"},
      {"ROUND(Price, 30)", "f:2.5"},
      {"ROUND(Amount, 1)", "bcd:12.4000/2"},
      {"TRUNC(Amount, 1)", "bcd:12.3000/2"},
      {"ROUND(Amount, 9)", "bcd:12.3500/2"},
  });
  // A count of -1 is raised to 0, so 2.5 becomes 3.
  row_.Set<SmallInt>("Small", -1);
  EXPECT_EQ(Result("ROUND(Price, Small)"), "f:3");
}

// The SmallInt -32768 has no positive counterpart in its type, which ends at 32767, so NULL is
// expected rather than a wider type.
TEST_F(NumberFunctionTest, AbsKeepsTheTypeAndRefusesTheMostNegativeValue) {
  row_.Set<SmallInt>("Small", -32768);
  CheckCases({
      {"ABS(-Qty)", "i:12"},
      {"ABS(-Price)", "f:2.5"},
      {"ABS(-Amount)", "bcd:12.3500/2"},
      {"ABS(Wrd)", "w:40000"},
      {"ABS(Small)", "NULL"},
  });
}

TEST_F(NumberFunctionTest, FloatFunctionsGiveTheUsualValues) {
  CheckCases({
      {"LOG(1)", "f:0"},
      {"LOG10(1000)", "f:3"},
      {"ASIN(1) * 2", "f:3.14159265358979"},
      {"SQRT(16)", "f:4"},
      {"EXP(0)", "f:1"},
      {"SIN(0)", "f:0"},
      {"COS(0)", "f:1"},
      {"TAN(0)", "f:0"},
      {"ATAN(1) * 4", "f:3.14159265358979"},
      {"ATAN2(1, 1) * 4", "f:3.14159265358979"},
      {"DEGREES(PI)", "f:180"},
      {"RADIANS(180)", "f:3.14159265358979"},
      {"PI()", "f:3.14159265358979"},
  });
}

// EXP(100000) overflows and COT(0) divides 1 by a zero tangent; both end in an infinity, which has
// to become NULL just like a NaN.
TEST_F(NumberFunctionTest, LogExpCotAndTheArcFunctionsGiveNullOutsideTheirDomain) {
  CheckCases({
      {"LOG(0)", "NULL"},
      {"LOG10(-1)", "NULL"},
      {"ACOS(2)", "NULL"},
      {"ASIN(-2)", "NULL"},
      {"EXP(100000)", "NULL"},
      {"COT(0)", "NULL"},
  });
}

// POWER(2, -2) multiplies up to 4 and then inverts it to 0.25, while the exponent 0.5 goes through
// the logarithm.
TEST_F(NumberFunctionTest, PowerMultipliesWholeExponents) {
  CheckCases({
      {"POWER(2, 10)", "f:1024"},
      {"POWER(2, -2)", "f:0.25"},
      {"POWER(0, 5)", "f:0"},
      {"POWER(0, 0)", "f:1"},
      {"POWER(2, 0.5)", "f:1.4142135623731"},
      {"POWER(1, 2147483647)", "f:1"},
  });
}

// The runtime's floating-point error a text raises, as "class: message", or "none".
std::string FloatErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const EInvalidOp& e) {
    return "EInvalidOp: " + e.Message();
  } catch (const EZeroDivide& e) {
    return "EZeroDivide: " + e.Message();
  } catch (const EOverflow& e) {
    return "EOverflow: " + e.Message();
  }
  return "none";
}

// The exponent 1 / 3 is not whole, so -8 reaches the logarithm and gives NaN. 10 to the 400th may
// still fit a long double, so its error depends on the check against the double range.
TEST_F(NumberFunctionTest, SqrtPowerAndTheTrigonometricFunctionsRaiseTheFloatingPointError) {
  const std::string invalid = "EInvalidOp: Invalid floating point operation";
  const std::string overflow = "EOverflow: Floating point overflow";
  const struct {
    const char* text;
    double price;
    std::string error;
  } kCases[] = {
      {"SQRT(-1)", 2.5, invalid},
      {"SQRT(Price)", -4, invalid},
      {"SQRT(Price) > 1", -4, invalid},
      {"POWER(-8, 1 / 3)", 2.5, invalid},
      {"POWER(Price, 0.5)", -8, invalid},
      {"POWER(0, -1)", 2.5, "EZeroDivide: Floating point division by zero"},
      {"POWER(Price, -0.5)", 0, "EZeroDivide: Floating point division by zero"},
      {"POWER(10, 400)", 2.5, overflow},
      {"POWER(Price, 5000)", 10, overflow},
      {"DEGREES(Price)", 1e308, overflow},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    row_.Set<double>("Price", c.price);
    EXPECT_EQ(FloatErrorOf([&] { Evaluated(c.text); }), c.error);
  }
}

TEST_F(NumberFunctionTest, AFloatErrorOfAColumnReachesTheEvaluationNotThePreparation) {
  row_.Set<double>("Price", -4);
  Prepared("SQRT(Price)");
  EXPECT_THROW(EvaluateExpression(prepared_, nullptr, &row_, &ReadTestColumn, 0), EInvalidOp);
  // Without a column the operand is folded once, so its error comes from the preparation.
  EXPECT_THROW(Prepared("Price + SQRT(-4)"), EInvalidOp);
}

// Amount is 12.35: its ceiling is 13, its floor 12, and the floor of -12.35 is -13. 1e30 is beyond
// a largeint and gives NULL.
TEST_F(NumberFunctionTest, CeilingFloorAndSignAreWholeNumbers) {
  CheckCases({
      {"CEIL(2.1)", "li:3"},
      {"FLOOR(-2.1)", "li:-3"},
      {"CEIL(5500000000.5)", "li:5500000001"},
      {"CEIL(Amount)", "li:13"},
      {"FLOOR(-Amount)", "li:-13"},
      {"FLOOR(Amount)", "li:12"},
      {"CEIL(1e30)", "NULL"},
      {"FLOOR(Qty)", "li:12"},
      {"SIGN(-Price)", "i:-1"},
      {"SIGN(0)", "i:0"},
      {"SIGN(Amount)", "i:1"},
  });
}

TEST_F(NumberFunctionTest, ANullArgumentGivesNull) {
  row_.SetNull("Price");
  CheckCases({
      {"SQRT(Price)", "NULL"},
      {"ROUND(Price)", "NULL"},
      {"POWER(Price, 2)", "NULL"},
      {"ATAN2(1, Price)", "NULL"},
      {"ABS(Price)", "NULL"},
      {"CEIL(Price)", "NULL"},
  });
}

// RAND(10) gives whole numbers from 0 to 9 but stores them as a double, hence the double read and
// the comparison with the truncated value.
TEST_F(NumberFunctionTest, RandomNumbersStayInTheirRange) {
  for (int i = 0; i < 50; ++i) {
    const double any = LoadValue<double>(Evaluated("RAND()").Value());
    EXPECT_GE(any, 0.0);
    EXPECT_LT(any, 1.0);
    const double whole = LoadValue<double>(Evaluated("RAND(10)").Value());
    EXPECT_GE(whole, 0.0);
    EXPECT_LE(whole, 9.0);
    EXPECT_EQ(whole, static_cast<double>(static_cast<int>(whole)));
  }
  EXPECT_EQ(Result("RAND(0)"), "NULL");
}

}  // namespace
