/*
 * Checks how a filter tree changes when it is prepared, and that the prepared tree then gives the
 * right answer for sample rows. A typical test calls Prepared with a filter text, inspects the
 * shape or the constants of prepared_, then puts a column value into row_ and evaluates that same
 * tree again. Prepared therefore has to run before With, WithText or WithNull, which evaluate
 * whatever prepared_ holds at that moment. The last two tests need no fixture and call
 * EvaluateToConstant and IsTrailingWildcardPattern directly.
 */
#include "db/expr/expression_prepare.h"

#include <gtest/gtest.h>

#include <memory>

#include "db/expr/custom_function_table.h"
#include "db/expr/expr_eval_test_support.h"
#include "db/expr/expression_values.h"
#include "platform/rtl/exceptions.h"

namespace {

// Adds helpers that change one column of the shared row and evaluate prepared_ again without
// preparing it anew, so one test can run several rows through the same tree. The result is read
// from the root node as text, such as "b:TRUE".
class PrepareTest : public EvaluationTest {
 protected:
  // The truth of the prepared filter for the row with the one column set as given.
  template <typename T>
  std::string With(const std::string& column, T value) {
    // T has to match the column's own type, hence SmallInt for Small and Integer for Qty in the
    // calls below.
    row_.Set<T>(column, value);
    EvaluateExpression(prepared_, nullptr, &row_, &ReadTestColumn, 0);
    return ValueText(*prepared_);
  }
  std::string WithText(const std::string& text) {
    row_.SetText("Name", text);
    EvaluateExpression(prepared_, nullptr, &row_, &ReadTestColumn, 0);
    return ValueText(*prepared_);
  }
  std::string WithNull(const std::string& column) {
    row_.SetNull(column);
    EvaluateExpression(prepared_, nullptr, &row_, &ReadTestColumn, 0);
    return ValueText(*prepared_);
  }
};

TEST_F(PrepareTest, SubExpressionsWithoutColumnsBecomeConstants) {
  Prepared("Qty > -5");
  EXPECT_EQ(TreeShape(prepared_), "B5[>](K[Qty],V[-5])");
  EXPECT_EQ(ValueText(*prepared_->Right), "i:-5");
  Prepared("Qty + (2 * 3) > 10");
  EXPECT_EQ(prepared_->Left->Right->Kind, kKindConstant);
  EXPECT_EQ(ValueText(*prepared_->Left->Right), "i:6");
  // Nothing here depends on a record, so the whole tree collapses into a single constant at the
  // root, not just its operands.
  Prepared("NOT (1 = 2)");
  EXPECT_EQ(prepared_->Kind, kKindConstant);
  EXPECT_EQ(ValueText(*prepared_), "b:TRUE");
  Prepared("UPPER(Name) = LOWER('ABC') + 'd'");
  EXPECT_EQ(ValueText(*prepared_->Right), "s:abcd");
  // The folded constant takes the type of the column it meets: 5 becomes a small integer beside
  // Small, and 2 becomes a float beside Price.
  Prepared("Small = 5");
  EXPECT_EQ(ValueText(*prepared_->Right), "si:5");
  Prepared("Price > 2");
  EXPECT_EQ(ValueText(*prepared_->Right), "f:2");
}

TEST_F(PrepareTest, TheClockAndRandomNumbersAreTakenOncePerPreparedFilter) {
  // The constant holds the time as a double in milliseconds, so both clock readings go through the
  // same conversion. The folded value must lie between them, which shows that the clock was read
  // during preparation.
  const double before = TimeStampToMSecs(DateTimeToTimeStamp(Now()));
  Prepared("Stamp < CURRENT_TIMESTAMP");
  const double after = TimeStampToMSecs(DateTimeToTimeStamp(Now()));
  ASSERT_EQ(prepared_->Right->Kind, kKindConstant);
  const double taken = LoadValue<double>(prepared_->Right->Value());
  EXPECT_GE(taken, before);
  EXPECT_LE(taken, after);
  // Evaluating a record must leave the folded constant alone; a clock read again here could change
  // the value compared on the next line.
  EvaluateExpression(prepared_, nullptr, &row_, &ReadTestColumn, 0);
  EXPECT_EQ(LoadValue<double>(prepared_->Right->Value()), taken);
  Prepared("Price < RAND()");
  EXPECT_EQ(prepared_->Right->Kind, kKindConstant);
}

TEST_F(PrepareTest, AnEqualsWithATrailingStarComparesAPrefix) {
  Prepared("Name = 'Smi*'");
  EXPECT_EQ(prepared_->Kind, kKindCompare);
  EXPECT_EQ(prepared_->PartialLength, 3);
  EXPECT_EQ(ValueText(*prepared_->Right), "s:Smi");
  EXPECT_EQ(WithText("Smith"), "b:TRUE");
  EXPECT_EQ(WithText("Smo"), "b:FALSE");
  // A text shorter than the three-character prefix does not match, even though it agrees as far as
  // it goes.
  EXPECT_EQ(WithText("Sm"), "b:FALSE");
  Prepared("Name <> 'Smi*'");
  EXPECT_EQ(WithText("Smith"), "b:FALSE");
  EXPECT_EQ(WithText("Jones"), "b:TRUE");
}

TEST_F(PrepareTest, WithoutPartialComparesTheStarIsPartOfTheText) {
  Prepared("Name = 'Smi*'", false, true);
  EXPECT_EQ(prepared_->Kind, kKindCompare);
  EXPECT_EQ(prepared_->PartialLength, 0);
  EXPECT_EQ(WithText("Smi*"), "b:TRUE");
  EXPECT_EQ(WithText("Smith"), "b:FALSE");
}

// A pattern of stars alone leaves an empty prefix, so the answer no longer depends on the column.
// That is why a null name gives TRUE for = and FALSE for <>, where an ordinary comparison would
// have a null operand to deal with.
TEST_F(PrepareTest, AStarAloneDecidesEveryRecordNullIncluded) {
  Prepared("Name = '*'");
  EXPECT_EQ(prepared_->Kind, kKindBinary);
  EXPECT_EQ(WithText("x"), "b:TRUE");
  EXPECT_EQ(WithNull("Name"), "b:TRUE");
  Prepared("Name <> '**'");
  EXPECT_EQ(WithText("x"), "b:FALSE");
  EXPECT_EQ(WithNull("Name"), "b:FALSE");
}

TEST_F(PrepareTest, TheCaseInsensitiveFlagMakesEveryTextEqualityIgnoreCase) {
  Prepared("Name = 'smith'", true);
  EXPECT_EQ(prepared_->Kind, kKindCompare);
  EXPECT_EQ(prepared_->CaseInsensitive, 1);
  EXPECT_EQ(WithText("SMITH"), "b:TRUE");
  Prepared("Name = 'smith'");
  EXPECT_EQ(prepared_->Kind, kKindBinary);
  EXPECT_EQ(WithText("SMITH"), "b:FALSE");
  // The flag is off here, yet UPPER on both sides has the same effect: the comparison ignores case
  // and the star still makes a prefix of three characters.
  Prepared("UPPER(Name) = UPPER('smi*')");
  EXPECT_EQ(prepared_->Kind, kKindCompare);
  EXPECT_EQ(prepared_->CaseInsensitive, 1);
  EXPECT_EQ(prepared_->PartialLength, 3);
  EXPECT_EQ(WithText("smithers"), "b:TRUE");
}

TEST_F(PrepareTest, LikeWithOnlyATrailingPercentBecomesAPrefixComparison) {
  struct TCase {
    const char* text;
    const char* shape;
    Integer partial;
  };
  // In the third row the C++ literal stands for ab\%%, where the first percent is escaped and the
  // second is the wildcard, so the prefix is ab% with length 3. An underscore, a leading percent
  // or a percent in the middle keeps the node a LIKE with partial length 0.
  const TCase kCases[] = {
      {"Name LIKE 'Smi%'", "C3[=](K[Name],V['Smi%'])", 3},
      {"Name NOT LIKE 'Smi%%'", "C4[<>](K[Name],V['Smi%%'])", 3},
      {"Name LIKE 'ab\\%%' ESCAPE '\\'", "C3[=](K[Name],V['ab\\%%'])", 3},
      {"Name LIKE 'S_i%'", "X28[LIKE](K[Name],V['S_i%'])", 0},
      {"Name LIKE '%son'", "X28[LIKE](K[Name],V['%son'])", 0},
      {"Name LIKE 'a%b%'", "X28[LIKE](K[Name],V['a%b%'])", 0},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.text);
    Prepared(c.text);
    EXPECT_EQ(TreeShape(prepared_), c.shape);
    EXPECT_EQ(prepared_->PartialLength, c.partial);
  }
  // The shape above still shows the pattern as it was written, so the unescaped value that is
  // really compared is checked separately.
  Prepared("Name LIKE 'ab\\%%' ESCAPE '\\'");
  EXPECT_EQ(ValueText(*prepared_->Right), "s:ab%");
  EXPECT_EQ(WithText("ab%cd"), "b:TRUE");
  EXPECT_EQ(WithText("abcd"), "b:FALSE");
}

TEST_F(PrepareTest, AnEscapedEscapeInThePrefixIsTheEscapeCharacterItself) {
  // The doubled ! stands for one literal !, so a!!b% gives the prefix a!b, and a text that really
  // contains two of them does not match.
  Prepared("Name LIKE 'a!!b%' ESCAPE '!'");
  EXPECT_EQ(prepared_->Kind, kKindCompare);
  EXPECT_EQ(ValueText(*prepared_->Right), "s:a!b");
  EXPECT_EQ(WithText("a!bc"), "b:TRUE");
  EXPECT_EQ(WithText("a!!bc"), "b:FALSE");
}

TEST_F(PrepareTest, LikeOfOnlyWildcardsDecidesEveryRecord) {
  Prepared("Name LIKE '%'");
  EXPECT_EQ(WithNull("Name"), "b:TRUE");
  Prepared("Name NOT LIKE '%%'");
  EXPECT_EQ(WithText("x"), "b:FALSE");
}

TEST_F(PrepareTest, AConstantAWholeNumberColumnCannotHoldIsDecidedExactly) {
  struct TCase {
    const char* text;
    const char* prepared;
    Integer value;
    const char* expected;
  };
  // The bound moves to the whole number that keeps the answer: Qty < 3.7 becomes Qty < 4, which
  // still accepts 3 and refuses 4. Beyond the Integer range it moves to the end of the range, and
  // the operator may change with it: Qty < 5000000000 becomes Qty <= 2147483647, so that the
  // largest value still passes. The smallest Integer is written as -2147483647 - 1 because
  // 2147483648 does not fit an int before the minus is applied.
  const TCase kCases[] = {
      {"Qty = 3.7", "TRUE = FALSE", 3, "b:FALSE"},
      {"Qty = 3.7", "TRUE = FALSE", 4, "b:FALSE"},
      {"Qty <> 3.7", "TRUE <> FALSE", 3, "b:TRUE"},
      {"Qty < 3.7", "Qty < 4", 3, "b:TRUE"},
      {"Qty < 3.7", "Qty < 4", 4, "b:FALSE"},
      {"Qty <= 3.7", "Qty <= 3", 3, "b:TRUE"},
      {"Qty <= 3.7", "Qty <= 3", 4, "b:FALSE"},
      {"Qty > 3.7", "Qty > 3", 4, "b:TRUE"},
      {"Qty > 3.7", "Qty > 3", 3, "b:FALSE"},
      {"Qty >= 3.7", "Qty >= 4", 4, "b:TRUE"},
      {"Qty >= 3.7", "Qty >= 4", 3, "b:FALSE"},
      {"Qty > -3.5", "Qty > -4", -3, "b:TRUE"},
      {"Qty > -3.5", "Qty > -4", -4, "b:FALSE"},
      {"Qty < 5000000000", "Qty <= 2147483647", 2147483647, "b:TRUE"},
      {"Qty > 5000000000", "Qty > 2147483647", 2147483647, "b:FALSE"},
      {"Qty >= -5000000000", "Qty >= -2147483648", -2147483647 - 1, "b:TRUE"},
      {"Qty <= -5000000000", "Qty < -2147483648", -2147483647 - 1, "b:FALSE"},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.value));
    Prepared(c.text);
    EXPECT_EQ(ExpressionToText(prepared_), c.prepared);
    EXPECT_EQ(With<Integer>("Qty", c.value), c.expected);
  }
}

TEST_F(PrepareTest, OutOfRangeConstantsAgainstASmallIntAreNeitherSaturatedNorTrueForNull) {
  // Saturating 100000 to 32767 and keeping the = would wrongly match a row holding 32767.
  Prepared("Small = 100000");
  EXPECT_EQ(With<SmallInt>("Small", 32767), "b:FALSE");
  Prepared("Small < 100000");
  EXPECT_EQ(ExpressionToText(prepared_), "Small <= 32767");
  EXPECT_EQ(With<SmallInt>("Small", 32767), "b:TRUE");
  EXPECT_EQ(WithNull("Small"), "b:FALSE");
  // An inequality with a value the column cannot hold is true whatever the row holds, so null
  // gives TRUE here, while the moved bound above still reads the column and gives FALSE for null.
  Prepared("Small <> 100000");
  EXPECT_EQ(WithNull("Small"), "b:TRUE");
  // The exact decision also has to reach a comparison nested under AND; cutting 2.5 to 2 would
  // make the right half true for this row.
  Prepared("Amount > 0 AND Small = 2.5");
  EXPECT_EQ(With<SmallInt>("Small", 2), "b:FALSE");
}

TEST_F(PrepareTest, ListsAndRangesCompareLostConstantsExactly) {
  // List items and range bounds need the same care. Dropping the fraction of 3.7 would let 3
  // match, and cutting 3.5 to 3 would let 3 into a range that holds just the whole number 4.
  Prepared("Qty IN (3.7, 12)");
  EXPECT_EQ(With<Integer>("Qty", 12), "b:TRUE");
  EXPECT_EQ(With<Integer>("Qty", 3), "b:FALSE");
  Prepared("Small IN (100000)");
  EXPECT_EQ(With<SmallInt>("Small", 32767), "b:FALSE");
  Prepared("Qty BETWEEN 3.5 AND 4.5");
  EXPECT_EQ(With<Integer>("Qty", 4), "b:TRUE");
  EXPECT_EQ(With<Integer>("Qty", 3), "b:FALSE");
  EXPECT_EQ(With<Integer>("Qty", 5), "b:FALSE");
  Prepared("Qty IN (3, 12)");
  EXPECT_EQ(ValueText(*prepared_->GetArgument(1)), "i:3");
}

TEST_F(PrepareTest, TheSourceTreeKeepsItsShape) {
  Verified("Name = 'Smi*' AND Qty > 1 + 1");
  // The copy is taken before preparing, because folding writes values into the nodes of source_
  // itself; the comparison afterwards shows that its structure is unchanged.
  std::unique_ptr<TExpToken, void (*)(TExpToken*)> before(CopyExpressionTree(source_),
                                                         [](TExpToken* t) { FreeExpressionTree(t); });
  prepared_ = PrepareExpression(source_, &row_, &ReadTestColumn, 0, false, false);
  EXPECT_TRUE(SameExpression(before.get(), source_));
  EXPECT_FALSE(SameExpression(prepared_, source_));
}

TEST_F(PrepareTest, ANodeOfAnUnknownKindPreparesToNothing) {
  TExpToken node;
  node.Kind = kKindReserved;
  EXPECT_EQ(PrepareExpression(&node, nullptr, nullptr, 0, false, false), nullptr);
  EXPECT_EQ(PrepareExpression(nullptr, nullptr, nullptr, 0, false, false), nullptr);
}

const TCustomFunctionEntry* FindFailing(const AnsiString& name) {
  // Static, because the caller receives a pointer to the entry that must stay valid after the
  // function returns.
  static const TCustomFunctionEntry entry = [] {
    TCustomFunctionEntry e;
    e.Name = "FAILS";
    e.ResultType = kTypeInteger;
    e.ParamCount = 1;
    e.Params[0] = {kTypeInteger, 4};
    return e;
  }();
  return SameText(name, "FAILS") ? &entry : nullptr;
}

bool CallFailing(const TCustomFunctionCall&, std::vector<Byte>&) { throw EConvertError("no value"); }

TEST_F(PrepareTest, AnErrorWhileFoldingReachesTheCaller) {
  SetCustomFunctionFinder(&FindFailing);
  SetCustomFunctionCaller(&CallFailing);
  // The argument is a constant, so the call is folded during preparation and the exception comes
  // from there, before a record is evaluated.
  EXPECT_THROW(Prepared("Qty = FAILS(1)"), EConvertError);
  EXPECT_EQ(prepared_, nullptr);
  // The finder and the caller stay registered beyond this test unless they are cleared. The checks
  // above are EXPECT, not ASSERT, so a failed one still lets these lines run.
  SetCustomFunctionFinder(nullptr);
  SetCustomFunctionCaller(nullptr);
}

TEST(EvaluateToConstantTest, BringsNumbersToTheTargetTypeAndMarksWhatIsLost) {
  auto integer = [](Integer v) {
    TExpToken* n = new TExpToken;
    n->Kind = kKindConstant;
    n->DataType = kTypeInteger;
    n->SetDataSize(4);
    StoreValue<Integer>(n->Value(), v);
    return n;
  };
  std::unique_ptr<TExpToken> big(integer(100000));
  std::unique_ptr<TExpToken> five(integer(5));
  std::unique_ptr<TExpToken> fraction(new TExpToken);
  fraction->Kind = kKindConstant;
  fraction->DataType = kTypeFloat;
  fraction->SetDataSize(8);
  StoreValue<double>(fraction->Value(), 3.7);
  std::unique_ptr<TExpToken> text(new TExpToken);
  text->Kind = kKindConstant;
  text->DataType = kTypeString;
  // Three bytes hold the two digits and the terminating zero that strcpy writes.
  text->SetDataSize(3);
  std::strcpy(reinterpret_cast<char*>(text->Value()), "12");
  struct TRun {
    const char* what;
    Byte target;
    Integer size;
    TExpToken* source;
    const char* expected;
    Byte lost;
  };
  const TRun kRuns[] = {
      {"saturated", kTypeSmallInt, 2, big.get(), "si:32767", 1},
      {"fraction dropped", kTypeInteger, 4, fraction.get(), "i:3", 1},
      {"exact", kTypeFloat, 8, five.get(), "f:5", 0},
      {"text keeps its type", kTypeInteger, 4, text.get(), "s:12", 0},
      {"same type", kTypeInteger, 4, five.get(), "i:5", 0},
  };
  for (const TRun& r : kRuns) {
    SCOPED_TRACE(r.what);
    // The target serves as a description of type and size; it is never given a value. The sources
    // are constants, so evaluation needs no record, context or column callback.
    TExpToken target;
    target.DataType = r.target;
    target.SetDataSize(r.size);
    std::unique_ptr<TExpToken> c(EvaluateToConstant(target, r.source, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(c->Kind, kKindConstant);
    EXPECT_EQ(ValueText(*c), r.expected);
    EXPECT_EQ(c->ValueLost, r.lost);
  }
}

TEST(IsTrailingWildcardPatternTest, OnlyOneRunOfUnescapedWildcardsAtTheEndPasses) {
  struct TCase {
    const char* pattern;
    char wildcard;
    char escape;
    bool expected;
  };
  // The empty pattern fails because it has no wildcard at all, and ab\% fails because its one
  // percent is escaped. The last row matters where text is stored in Shift-JIS: the second byte of
  // both characters equals the backslash, so a scan byte by byte would take the percent after it
  // as escaped and answer false.
  const TCase kCases[] = {
      {"", '%', 0, false},          {"%", '%', 0, true},           {"%%", '%', 0, true},
      {"%son", '%', 0, false},      {"Smi%", '%', 0, true},        {"S%i%", '%', 0, false},
      {"ab%%", '%', 0, true},       {"a%%b%", '%', 0, false},      {"abc", '%', 0, false},
      {"ab\\%", '%', '\\', false},  {"ab\\%%", '%', '\\', true},   {"a\\%b%", '%', '\\', true},
      {"Smi*", '*', 0, true},       {"*", '*', 0, true},           {"S*i", '*', 0, false},
      {"表%", '%', '\\', true},     {"ソ%", '%', '\\', true},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(IsTrailingWildcardPattern(c.pattern, c.wildcard, c.escape), c.expected);
  }
}

}  // namespace
