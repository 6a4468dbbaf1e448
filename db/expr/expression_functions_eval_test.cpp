/*
 * Evaluates expressions written as text against a sample row and compares each result with an
 * expected string, in which a short prefix such as s: or i: marks the kind of value and NULL
 * stands alone. Most tests hand a table of such pairs to CheckCases; the others look at the token
 * returned by Evaluated to check sizes, column reads or clock values. Tests that need other column
 * values change row_ before evaluating. The three fixtures add nothing to EvaluationTest and only
 * group the cases by theme.
 */
#include "db/expr/expression_functions_eval.h"

#include <gtest/gtest.h>

#include "db/expr/expr_eval_test_support.h"
#include "db/expr/expression_values.h"

namespace {

class TextFunctionTest : public EvaluationTest {};

// Counts are bytes, but half a character is never returned: LEFT of '表示' by 3 keeps only the first
// character. Empty results are expected as NULL.
TEST_F(TextFunctionTest, SubstringLeftRightAndRepeatTakeWholeCharacters) {
  CheckCases({
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "s:ab"},
      {"SUBSTRING('abc' FROM 5)", "NULL"},
      {"SUBSTRING('abcdef' FROM 3)", "s:cdef"},
      {"SUBSTRING('abcdef' FROM 2 FOR -1)", "NULL"},
      {"SUBSTRING(Name FROM 2 FOR 3)", "s:mit"},
      {"SUBSTRING('a表b' FROM 3 FOR 2)", "s:b"},
      {"LEFT('abc' FOR 0)", "NULL"},
      {"LEFT(Name FOR 3)", "s:Smi"},
      {"LEFT(Name FOR 100)", "s:Smith"},
      {"LEFT('表示' FOR 3)", "s:表"},
      {"RIGHT(Name FOR 2)", "s:th"},
      {"RIGHT(Name FOR -5)", "NULL"},
      {"REPEAT('ab' FOR 3)", "s:ababab"},
      {"REPEAT('ab' FOR 0)", "NULL"},
      {"REPEAT(Name FOR 1000000)", "NULL"},
      {"CONCAT(Name WITH 'son')", "s:Smithson"},
  });
}

TEST_F(TextFunctionTest, ResultsAreSizedByTheTextNotByTheCount) {
  // Name is 'Smith', so 5 bytes and the terminator make 6, however large the count.
  EXPECT_EQ(Evaluated("LEFT(Name FOR 1000000)").DataSize(), 6);
  EXPECT_EQ(Evaluated("RIGHT(Name FOR 2000000000)").DataSize(), 6);
  // Three times 5 bytes plus one terminator.
  EXPECT_EQ(Evaluated("REPEAT(Name FOR 3)").DataSize(), 16);
}

// Matches do not overlap, so 'aa' occurs twice in 'aaaa', and positions start at 1 with 0 for not
// found. Replacing 'a' by 'a' shows that inserted text is not searched again.
TEST_F(TextFunctionTest, TrimCaseSearchAndReplace) {
  CheckCases({
      {"TRIM(BOTH ' ' FROM '   ')", "NULL"},
      {"TRIM(LEADING 'x' FROM 'xxaxx')", "s:axx"},
      {"TRIM(TRAILING 'x' FROM 'xxaxx')", "s:xxa"},
      {"TRIM(BOTH 'x' FROM 'xxaxx')", "s:a"},
      {"ALLTRIM('  a  ')", "s:a"},
      {"LTRIM('  a  ')", "s:a  "},
      {"RTRIM('  a  ')", "s:  a"},
      {"UPPER(Name)", "s:SMITH"},
      {"LOWER(Name)", "s:smith"},
      {"POS('' IN 'abc')", "i:0"},
      {"POS('c' IN 'abc')", "i:3"},
      {"OCCURS('aa' IN 'aaaa')", "i:2"},
      {"REPLACE('a' WITH 'a' IN 'banana')", "s:banana"},
      {"REPLACE('an' WITH 'AN' IN 'banana')", "s:bANANa"},
      {"REPLACE('' WITH 'x' IN 'abc')", "s:abc"},
      {"REPLACE('abc' WITH '' IN 'abc')", "NULL"},
      {"LENGTH(Name)", "i:5"},
  });
}

// The searching and measuring functions answer 0 for a NULL text, while those that return a text
// answer NULL.
TEST_F(TextFunctionTest, NullTextsGiveNullOrZeroAsEachFunctionSays) {
  row_.SetNull("Name");
  CheckCases({
      {"UPPER(Name)", "NULL"},
      {"LENGTH(Name)", "i:0"},
      {"POS('a' IN Name)", "i:0"},
      {"OCCURS('a' IN Name)", "i:0"},
      {"LEFT(Name FOR 2)", "NULL"},
      {"TRIM(BOTH ' ' FROM Name)", "NULL"},
  });
}

class ChoiceFunctionTest : public EvaluationTest {};

// A value that does not fit its target becomes NULL and raises no error: 70000 is above the
// SMALLINT maximum of 32767, and 30 February is no date.
TEST_F(ChoiceFunctionTest, CastConvertsOrGivesNull) {
  CheckCases({
      {"CAST(Qty AS CHAR(10))", "s:12"},
      {"CAST('2009-02-30' AS DATE)", "NULL"},
      {"CAST(Name AS INTEGER)", "NULL"},
      {"CAST(Price AS INTEGER)", "i:2"},
      {"CAST(70000 AS SMALLINT)", "NULL"},
      {"CAST(Amount AS VARCHAR(20))", "s:12.35"},
      {"CAST(Qty AS BOOLEAN)", "b:TRUE"},
  });
}

// Qty is 12 here, so Qty > 10 and Qty > 5 both hold in the first CASE and the earlier one wins.
TEST_F(ChoiceFunctionTest, IfIfNullCoalesceNullIfAndCaseChooseTheirValue) {
  CheckCases({
      {"IF(NULL THEN 1 ELSE 2)", "i:2"},
      {"IF(Qty > 5 THEN 'big' ELSE 'small')", "s:big"},
      {"IFNULL(Qty, -1, Qty * 2)", "i:24"},
      {"COALESCE(Qty, Small)", "i:12"},
      {"NULLIF(Qty, 12)", "NULL"},
      {"NULLIF(Qty, 5)", "i:12"},
      {"CASE WHEN Qty > 10 THEN 'a' WHEN Qty > 5 THEN 'b' ELSE 'c' END", "s:a"},
      {"CASE WHEN Qty > 20 THEN 'a' WHEN Qty > 5 THEN 'b' ELSE 'c' END", "s:b"},
      {"CASE WHEN Qty > 20 THEN 'a' ELSE 'c' END", "s:c"},
      {"CASE WHEN Qty > 20 THEN 'a' END", "NULL"},
      {"CASE Qty WHEN 12 THEN 'twelve' ELSE 'other' END", "s:twelve"},
      {"CASE WHEN 1 = 2 THEN Name ELSE 'x' END", "s:x"},
      {"MOD(Qty, 5)", "i:2"},
  });
}

// Comparing a NULL Qty gives no true condition, so IF takes its ELSE value.
TEST_F(ChoiceFunctionTest, NullArgumentsFallThroughToTheNextValue) {
  row_.SetNull("Qty");
  row_.SetNull("Small");
  CheckCases({
      {"IFNULL(Qty, -1, Qty * 2)", "i:-1"},
      {"COALESCE(Qty, Small)", "NULL"},
      {"COALESCE(Qty, Small, 3)", "i:3"},
      {"NULLIF(Qty, Small)", "NULL"},
      {"IF(Qty > 5 THEN 'big' ELSE 'small')", "s:small"},
  });
}

// The result type must hold every branch, not just the first or the chosen one: -5 and 40000 have
// to survive in either order, and 40000 does not fit a SmallInt.
TEST_F(ChoiceFunctionTest, EveryBranchKeepsItsValueInTheCommonType) {
  row_.Set<SmallInt>("Small", -5);
  row_.SetText("Memo", "a note longer than twenty bytes");
  row_.SetNull("Amount");
  CheckCases({
      {"COALESCE(Small, Wrd)", "i:-5"},
      {"COALESCE(Wrd, Small)", "i:40000"},
      {"IF(Qty > 100 THEN Wrd ELSE Small)", "i:-5"},
      {"IFNULL(Qty, Wrd, Small)", "i:-5"},
      {"CASE WHEN Qty > 100 THEN Wrd ELSE Small END", "i:-5"},
      {"IF(Qty > 100 THEN Big ELSE 2.5)", "f:2.5"},
      {"COALESCE(Amount, Price)", "f:2.5"},
      {"IF(Qty > 100 THEN Name ELSE Memo)", "m:a note longer than twenty bytes"},
  });
}

TEST_F(ChoiceFunctionTest, CaseStopsAtTheFirstConditionThatHolds) {
  Evaluated("CASE WHEN Qty > 10 THEN 'a' WHEN Small > 5 THEN 'b' END");
  // The single read is Qty in the first condition; evaluating the second would read Small and make
  // it 2.
  EXPECT_EQ(row_.reads, 1);
}

class DateFunctionTest : public EvaluationTest {};

// Weeks and weekdays follow ISO 8601: 2005-01-01 still belongs to week 53 of the year before, and
// Monday is 1, Sunday 7.
TEST_F(DateFunctionTest, ExtractTakesEachPartAndZeroForAPartTheSourceLacks) {
  row_.Set<Integer>("At", MSecsOfDay(10, 30, 15, 250));
  CheckCases({
      {"EXTRACT(YEAR FROM Day)", "i:2009"},
      {"EXTRACT(MONTH FROM '2009-02-28')", "i:2"},
      {"EXTRACT(DAY FROM '2009-02-28')", "i:28"},
      {"EXTRACT(WEEK FROM '2009-01-01')", "i:1"},
      {"EXTRACT(WEEK FROM '2005-01-01')", "i:53"},
      {"EXTRACT(DAYOFWEEK FROM '2009-01-04')", "i:7"},
      {"EXTRACT(DAYOFWEEK FROM '2009-01-05')", "i:1"},
      {"EXTRACT(DAYOFYEAR FROM '2009-02-01')", "i:32"},
      {"EXTRACT(HOUR FROM Day)", "i:0"},
      {"EXTRACT(HOUR FROM Stamp)", "i:6"},
      {"EXTRACT(DAY FROM Stamp)", "i:1"},
      {"EXTRACT(MINUTE FROM At)", "i:30"},
      {"EXTRACT(SECOND FROM At)", "i:15"},
      {"EXTRACT(MSECOND FROM At)", "i:250"},
      {"EXTRACT(YEAR FROM At)", "i:0"},
  });
  // A NULL source gives NULL, unlike a part the source merely lacks, which gives 0 above.
  row_.SetNull("Day");
  EXPECT_EQ(Result("EXTRACT(YEAR FROM Day)"), "NULL");
}

TEST_F(DateFunctionTest, SpansOfMillisecondsSplitIntoYearsDaysAndTheRest) {
  // 1 year of 365 days + 1 day + 1 hour 2 minutes 3 seconds 4 milliseconds.
  row_.Set<Int64>("Big", 31536000000LL + 86400000LL + 3723004LL);
  // Each function returns what is left after the larger units are taken out, so the days are 1 and
  // not 366. A fraction is cut off, not rounded: 2.9 gives 2.
  CheckCases({
      {"YEARSFROMMSECS(Big)", "i:1"},
      {"DAYSFROMMSECS(Big)", "i:1"},
      {"HOURSFROMMSECS(Big)", "i:1"},
      {"MINSFROMMSECS(Big)", "i:2"},
      {"SECSFROMMSECS(Big)", "i:3"},
      {"MSECSFROMMSECS(Big)", "i:4"},
      {"MSECSFROMMSECS(2.9)", "i:2"},
  });
}

TEST_F(DateFunctionTest, CurrentValuesComeFromTheClockAndGuidsAreBraced) {
  // Clock readings before and after enclose the evaluated values, so the test also holds when
  // midnight passes in between.
  const TTimeStamp before = DateTimeToTimeStamp(Now());
  const TExpToken& day = Evaluated("CURRENT_DATE");
  // Read out before the next Evaluated call, so the checks do not depend on the earlier token.
  const Integer day_value = LoadValue<Integer>(day.Value());
  const TExpToken& stamp = Evaluated("CURRENT_TIMESTAMP");
  const double stamp_value = LoadValue<double>(stamp.Value());
  const TTimeStamp after = DateTimeToTimeStamp(Now());
  EXPECT_GE(day_value, before.Date);
  EXPECT_LE(day_value, after.Date);
  EXPECT_GE(stamp_value, TimeStampToMSecs(before));
  EXPECT_LE(stamp_value, TimeStampToMSecs(after));
  const std::string guid = ValueText(Evaluated("CURRENT_GUID"));
  // Two characters are the s: prefix; the other 38 are the 36 of a GUID's text and its two braces.
  // The opening brace is therefore at index 2.
  ASSERT_EQ(guid.size(), 2 + 38u);
  EXPECT_EQ(guid[2], '{');
  EXPECT_EQ(guid.back(), '}');
}

}  // namespace
