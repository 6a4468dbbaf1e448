/*
 * Checks operators and list predicates by evaluating whole expressions against a test row and
 * comparing the result's text form, whose prefix tells the type (i:19, f:1.5, b:TRUE). Tests that
 * need NULL or special values change row_ first, because columns are read from it during
 * evaluation. The remaining tests leave that path: one evaluates without a callback, one calls
 * CompareTextOperands on nodes built by hand and one passes its own locale.
 */
#include "db/expr/expression_evaluator.h"

#include <gtest/gtest.h>

#include "db/expr/expr_eval_test_support.h"
#include "db/expr/expression_values.h"

namespace {

// The row's Day is 2009-01-01: date-time 39814, day number 693594 + 39814 = 733408; its Stamp is 06:00 that day,
// 733408 x 86,400,000 + 21,600,000 milliseconds.

class OperatorTest : public EvaluationTest {};

// BETWEEN is >= and <= together and both hold for two NULLs, hence TRUE for a range whose value
// and bounds are all NULL.
TEST_F(OperatorTest, ComparisonsWithBothOperandsNullFollowTheNullTable) {
  row_.SetNull("Qty");
  row_.SetNull("Small");
  CheckCases({
      {"Qty = Small", "b:TRUE"},   {"Qty <> Small", "b:FALSE"}, {"Qty > Small", "b:FALSE"},
      {"Qty < Small", "b:FALSE"},  {"Qty >= Small", "b:TRUE"},  {"Qty <= Small", "b:TRUE"},
      {"Qty + Small", "NULL"},     {"Qty - Small", "NULL"},     {"Qty * Small", "NULL"},
      {"Qty / Small", "NULL"},     {"Qty MOD Small", "NULL"},   {"Qty BETWEEN Small AND Small", "b:TRUE"},
  });
}

// IN compares with = item by item, so the NULL in the list matches the NULL Qty, while a list
// without one does not.
TEST_F(OperatorTest, ComparisonsWithOneOperandNullFollowTheNullTable) {
  row_.SetNull("Qty");
  CheckCases({
      {"Qty = Small", "b:FALSE"},  {"Qty <> Small", "b:TRUE"},  {"Qty > Small", "b:FALSE"},
      {"Qty < Small", "b:FALSE"},  {"Qty >= Small", "b:FALSE"}, {"Qty <= Small", "b:FALSE"},
      {"Qty + Small", "NULL"},     {"Small - Qty", "NULL"},     {"Small * Qty", "NULL"},
      {"Small / Qty", "NULL"},     {"Small MOD Qty", "NULL"},   {"-Qty", "NULL"},
      {"+Qty", "NULL"},            {"Qty IN (1, NULL)", "b:TRUE"}, {"Qty IN (1, 2)", "b:FALSE"},
      {"Qty NOT IN (1, 2)", "b:TRUE"},
  });
}

TEST_F(OperatorTest, NullResultsHaveAZeroValue) {
  row_.SetNull("Qty");
  const TExpToken& sum = Evaluated("Small + Qty");
  EXPECT_TRUE(sum.IsNull);
  // The buffer is read although the result is NULL: its bytes must be zero and not a leftover sum.
  EXPECT_EQ(LoadValue<Integer>(sum.Value()), 0);
}

// A NULL text sorts as an empty one, before 'M', but = and <> go by the NULL flag alone.
TEST_F(OperatorTest, NullTextsCompareAsEmptyForOrderingAndAddNothing) {
  row_.SetNull("Name");
  CheckCases({
      {"Name > 'M'", "b:FALSE"},
      {"Name < 'M'", "b:TRUE"},
      {"Name >= 'M'", "b:FALSE"},
      {"Name = 'M'", "b:FALSE"},
      {"Name <> 'M'", "b:TRUE"},
      {"Name + 'abc'", "s:abc"},
      {"'abc' + Name", "s:abc"},
      {"Name LIKE '%a%'", "b:FALSE"},
      {"Name NOT LIKE '%a%'", "b:TRUE"},
  });
}

TEST_F(OperatorTest, AndOrNotTreatANullOperandAsFalse) {
  row_.SetNull("Active");
  row_.Set<Word>("Active", 0xFFFF);  // whatever the buffer holds
  // The flag now lies over a nonzero Word, so an evaluation that looked at the value alone would
  // give NOT Active as FALSE.
  row_.cells["Active"].null = true;
  CheckCases({
      {"NOT Active", "b:TRUE"},
      {"Active AND Qty > 5", "b:FALSE"},
      {"Qty > 5 AND Active", "b:FALSE"},
      {"Active OR Qty > 5", "b:TRUE"},
      {"Active OR Qty < 5", "b:FALSE"},
  });
}

// The cases sit on both sides of the type limits. Wrd + Wrd passes 65535 but fits its Integer
// result, and Qty * 1000000000 is 12000000000, too large for one. Big is 5000000000: times
// 1000000000 it still fits 64 bits, while its square does not.
TEST_F(OperatorTest, ArithmeticOfWholeNumbersStaysExactAndOverflowGivesNull) {
  CheckCases({
      {"Qty + Small", "i:19"},
      {"Qty - Small", "i:5"},
      {"Qty * Small", "i:84"},
      {"Qty / 8", "f:1.5"},
      {"Qty MOD 5", "i:2"},
      {"Small MOD -2", "i:1"},
      {"-Small MOD 2", "i:-1"},
      {"Wrd + Wrd", "i:80000"},
      {"Big + Qty", "li:5000000012"},
      {"Big * 1000000000", "li:5000000000000000000"},
      {"Qty * 1000000000", "NULL"},
      {"Qty + 2147483647", "NULL"},
      {"Big * Big", "NULL"},
      {"-Qty", "i:-12"},
      {"+Qty", "i:12"},
      {"-Small", "si:-7"},
  });
}

// Covers a whole, a float and a BCD dividend, and a zero that appears only during evaluation (7 -
// 7).
TEST_F(OperatorTest, DivisionAndModByZeroGiveNullWithoutAnError) {
  CheckCases({
      {"Qty / 0", "NULL"},
      {"Qty MOD 0", "NULL"},
      {"Price / 0", "NULL"},
      {"Amount / 0", "NULL"},
      {"Qty / (Small - 7)", "NULL"},
  });
}

// Amount is 12.35 with two decimals, and results are rounded to that scale: 152.5225 becomes
// 152.52, 6.175 becomes 6.18 and 0.9717 becomes 0.97. With the float Price the result is a float
// instead.
TEST_F(OperatorTest, FloatAndBcdArithmeticWidensAsThePairNeeds) {
  CheckCases({
      {"Price * 2", "f:5"},
      {"Price + Qty", "f:14.5"},
      {"-Price", "f:-2.5"},
      {"Amount + Qty", "bcd:24.3500/2"},
      {"Amount * 2", "bcd:24.7000/2"},
      {"Amount * Amount", "bcd:152.5200/2"},
      {"Amount / 2", "bcd:6.1800/2"},
      {"Qty / Amount", "bcd:0.9700/2"},
      {"Amount - Price", "f:9.85"},
      {"-Amount", "bcd:-12.3500/2"},
  });
}

// At is 10:30, or 37800000 milliseconds, so a minute less is 37740000. Differences with a
// timestamp are floats in milliseconds, while two dates give whole days.
TEST_F(OperatorTest, DateAndTimeArithmeticCountsDaysAndMilliseconds) {
  CheckCases({
      {"Day - '2008-12-25'", "i:7"},
      {"Day + 1", "d:733409"},
      {"Day - 1", "d:733407"},
      {"Stamp - Day", "f:21600000"},
      {"At - 60000", "t:37740000"},
      {"At - At", "i:0"},
      {"Stamp + 1000", "ts:63366472801000"},
      {"Stamp - At", "f:63366435000000"},
  });
}

// A trailing blank counts, so 'Smith' comes before 'Smith '. Active = 5 is TRUE because a nonzero
// number stands for true.
TEST_F(OperatorTest, ComparisonsOfEveryKindOfOperand) {
  CheckCases({
      {"Name = 'Smith'", "b:TRUE"},
      {"Name > 'Sm'", "b:TRUE"},
      {"Name < 'Smith '", "b:TRUE"},
      {"Name + 'son' = 'Smithson'", "b:TRUE"},
      {"Qty > Price", "b:TRUE"},
      {"Amount > Qty", "b:TRUE"},
      {"Amount = 12.35", "b:TRUE"},
      {"Big > Qty", "b:TRUE"},
      {"Wrd > Small", "b:TRUE"},
      {"Day < Stamp", "b:TRUE"},
      {"Day = '2009-01-01'", "b:TRUE"},
      {"Stamp > '2009-01-01'", "b:TRUE"},
      {"At > '10:00'", "b:TRUE"},
      {"Raw = Raw", "b:TRUE"},
      {"Active = 5", "b:TRUE"},
      {"Active = 0", "b:FALSE"},
  });
}

// The doubled backslash is one character in the expression. In '%\%o%' the escaped percent sign
// must match the one in "50%off" and be followed by an o; the x variant finds no such place.
TEST_F(OperatorTest, ListPredicatesMatchPatternsListsAndRanges) {
  row_.SetText("Code", "50%off");
  CheckCases({
      {"Name LIKE 'S_i%'", "b:TRUE"},
      {"Name LIKE '%th'", "b:TRUE"},
      {"Name LIKE '%TH'", "b:FALSE"},
      {"Name NOT LIKE '%x%'", "b:TRUE"},
      {"Code LIKE '%\\%o%' ESCAPE '\\'", "b:TRUE"},
      {"Code LIKE '%\\%x%' ESCAPE '\\'", "b:FALSE"},
      {"Qty IN (1, 12)", "b:TRUE"},
      {"Qty IN (1, 2)", "b:FALSE"},
      {"Qty NOT IN (1, 2)", "b:TRUE"},
      {"Qty BETWEEN 10 AND 12", "b:TRUE"},
      {"Qty BETWEEN 13 AND 20", "b:FALSE"},
      {"Qty NOT BETWEEN 13 AND 20", "b:TRUE"},
  });
}

// row_.reads counts column reads and is set back before each further expression. AND and OR read
// Qty alone; the IN list reads Qty as value and as first item, matches, and never gets to Small.
TEST_F(OperatorTest, AndSkipsItsRightOperandOnceTheLeftDecides) {
  Evaluated("Qty < 0 AND Small > 0");
  EXPECT_EQ(row_.reads, 1);
  row_.reads = 0;
  Evaluated("Qty > 0 OR Small > 0");
  EXPECT_EQ(row_.reads, 1);
  row_.reads = 0;
  Evaluated("Qty IN (Qty, Small)");
  EXPECT_EQ(row_.reads, 2);
}

TEST_F(OperatorTest, AColumnWithoutACallbackIsAnInternalError) {
  Prepared("Qty > 1");
  // The null record does no harm, as the missing callback is reported before the record is used.
  const TEngineErrorInfo info = CaughtEngineError([&] { EvaluateExpression(prepared_, nullptr, nullptr, nullptr, 0); });
  EXPECT_EQ(info.Code, kExpressionInternalError);
  EXPECT_EQ(info.MessageText, "Internal error: Column \"Qty\" specified illegally");
  EXPECT_EQ(info.Line, 0);
  EXPECT_EQ(info.Column, 0);
}

TEST(CompareTextOperandsTest, ComparesLeadingBytesAndCaseAsAsked) {
  TExpToken left, right, result;
  // No parser or verifier has typed these nodes, so their types are set by hand.
  left.DataType = right.DataType = kTypeString;
  std::strcpy(reinterpret_cast<char*>(left.Value()), "Smith");
  std::strcpy(reinterpret_cast<char*>(right.Value()), "smi");
  result.DataType = kTypeBoolean;
  struct TCase {
    Byte op;
    Word partial;
    bool no_case;
    bool expected;
  };
  const TCase kCases[] = {
      {kOpEqual, 3, true, true},   {kOpEqual, 3, false, false}, {kOpEqual, 0, true, false},
      {kOpNotEqual, 3, true, false}, {kOpNotEqual, 0, true, true},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.op) + "/" + std::to_string(c.partial) + "/" + std::to_string(c.no_case));
    CompareTextOperands(c.op, c.partial, c.no_case, left, right, result, 0);
    EXPECT_EQ(ValueText(result), c.expected ? "b:TRUE" : "b:FALSE");
  }
  // The buffers still hold "Smith" and "smi", which differ by case, so TRUE can come only from the
  // two NULL flags.
  right.IsNull = 1;
  left.IsNull = 1;
  CompareTextOperands(kOpEqual, 3, false, left, right, result, 0);
  EXPECT_EQ(ValueText(result), "b:TRUE");
}

// The runtime compares by the user's locale, but a table without a locale (the order of its index files)
// keeps plain byte order: あ (82 A0) before ア (83 41) before い (82 A2) only by the Japanese collation.
TEST_F(OperatorTest, TextWithoutATableLocaleComparesBytesWhateverTheUserLocale) {
  // Makes sure the user's locale sorts あ after ア; without that, the rows with locale 0 could not
  // show that it is ignored.
  ASSERT_EQ(AnsiCompareText("あい", "アア"), 1);
  // Each kana pair is run under locale 0 and under Japanese (0x0411) with opposite answers. The
  // full-width letter beats 'b' because its first byte is 82 against 62, and '_' (5F) comes before
  // 'z' (7A).
  const struct {
    const char* text;
    LongWord locale;
    const char* expected;
  } kCases[] = {
      {"'あい' < 'アア'", 0, "b:TRUE"},       {"'あい' < 'アア'", 0x0411, "b:FALSE"},
      {"'ア' < 'い'", 0, "b:FALSE"},          {"'ア' < 'い'", 0x0411, "b:TRUE"},
      {"'Ａ' > 'b'", 0, "b:TRUE"},            {"'_' > 'z'", 0, "b:FALSE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.locale));
    TExpToken* tree = Prepared(c.text);
    EvaluateExpression(tree, nullptr, &row_, &ReadTestColumn, c.locale);
    EXPECT_EQ(ValueText(*tree), c.expected);
  }
}

}  // namespace
