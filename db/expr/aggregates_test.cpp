/*
 * Checks what evaluating one row leaves in the nodes of aggregates, text-index and table
 * functions, and custom functions. The table tests prepare a tree, set a fake table as the
 * SourceTable of the right node and then evaluate. The custom-function tests install a finder and
 * a caller; the caller copies what it receives into the global g_call, which the test inspects
 * after the evaluation. A test that wants no result or an error must set g_call.mode before it
 * evaluates.
 */
#include <gtest/gtest.h>

#include <vector>

#include "db/expr/custom_function_table.h"
#include "db/expr/expr_eval_test_support.h"
#include "db/expr/expression_functions_eval.h"
#include "db/expr/expression_values.h"
#include "platform/rtl/exceptions.h"

namespace {

class AggregateTest : public EvaluationTest {};

TEST_F(AggregateTest, EachAggregateHoldsItsArgumentForTheCurrentRow) {
  CheckCases({
      {"SUM(Qty)", "i:12"},
      {"AVG(Price)", "f:2.5"},
      {"MIN(Name)", "s:Smith"},
      {"MAX(Amount)", "bcd:12.3500/2"},
      {"LIST(Name, ';')", "s:Smith"},
  });
  row_.SetNull("Qty");
  EXPECT_EQ(Result("SUM(Qty)"), "NULL");
  // The evaluations above have read the row, so the counter starts again at zero to show that
  // COUNT(*) reads no column.
  row_.reads = 0;
  Evaluated("COUNT(*)");
  EXPECT_EQ(row_.reads, 0);
}

// A table the text-index and table functions reach through a column's or a node's source.
class TFakeTable : public TObject, public TExpressionTableLink {
 public:
  AnsiString LinkTableName() const override { return "Kdata"; }
  bool TextSearch(SmallInt, const AnsiString& field, Integer, const char* text, Integer, const char* search) override {
    last_field = field;
    return std::strstr(text, search) != nullptr;
  }
  // Returns the text length it was handed, which lets the test see that the evaluator passes the
  // actual length of the column's text.
  Integer TextOccurs(SmallInt, const AnsiString&, Integer length, const char*, Integer, const char*) override {
    return length;
  }
  Integer GetNextAutoIncValue() override { return 41; }
  AnsiString last_field;
};

TEST_F(AggregateTest, TextSearchAsksTheLinkedTableAndIsFalseWithoutOne) {
  // No table is linked yet, so the functions fall back to FALSE and 0 although the memo contains
  // the word.
  EXPECT_EQ(Result("TEXTSEARCH('note' IN Memo)"), "b:FALSE");
  EXPECT_EQ(Result("TEXTOCCURS('note' IN Memo)"), "i:0");
  TFakeTable table;
  Prepared("TEXTSEARCH('note' IN Memo)");
  // The searched text is argument 0 and the column is argument 1; the evaluator looks for the link
  // on the column.
  prepared_->GetArgument(1)->SourceTable = &table;
  EvaluateExpression(prepared_, nullptr, &row_, &ReadTestColumn, 0);
  EXPECT_EQ(ValueText(*prepared_), "b:TRUE");
  EXPECT_EQ(table.last_field, "Memo");
  Prepared("TEXTOCCURS('note' IN Memo)");
  prepared_->GetArgument(1)->SourceTable = &table;
  EvaluateExpression(prepared_, nullptr, &row_, &ReadTestColumn, 0);
  EXPECT_EQ(ValueText(*prepared_), "i:11");  // the length of "a long note"
}

TEST_F(AggregateTest, LastAutoIncAsksTheNodesTable) {
  EXPECT_EQ(Result("LASTAUTOINC('Kdata')"), "i:0");
  TFakeTable table;
  Prepared("LASTAUTOINC('Kdata')");
  // Here the link goes on the function node itself, because the evaluator does not look at the
  // argument for it.
  prepared_->SourceTable = &table;
  EvaluateExpression(prepared_, nullptr, &row_, &ReadTestColumn, 0);
  EXPECT_EQ(ValueText(*prepared_), "i:41");
}

// What the custom-function hook saw, and what it does.
struct TCallRecord {
  AnsiString name;
  Integer count = 0;
  std::vector<Byte> descriptors;
  std::vector<Byte> record;
  enum { kAnswer, kNothing, kRaise } mode = kAnswer;
};
TCallRecord g_call;

const TCustomFunctionEntry* FindMyFunc(const AnsiString& name) {
  // Static, because the evaluator keeps the returned pointer on the node after this call ends.
  static const TCustomFunctionEntry entry = [] {
    TCustomFunctionEntry e;
    e.Name = "MYFUNC";
    e.ResultType = kTypeInteger;
    e.ParamCount = 2;
    e.Params[0] = {kTypeString, 20};
    e.Params[1] = {kTypeInteger, 4};
    return e;
  }();
  return SameText(name, "MYFUNC") ? &entry : nullptr;
}

bool CallMyFunc(const TCustomFunctionCall& call, std::vector<Byte>& result) {
  g_call.name = call.Name;
  g_call.count = call.ArgumentCount;
  // Copied, because the descriptors and the record live only as long as the evaluator's call.
  g_call.descriptors.assign(call.Descriptors, call.Descriptors + 768 * call.ArgumentCount);
  // 27 bytes fit the arguments used here: 1 + 21 for Name and 1 + 4 for the integer. A test with a
  // smaller argument record would read past its end.
  g_call.record.assign(call.ArgumentRecord, call.ArgumentRecord + 27);
  if (g_call.mode == TCallRecord::kRaise) throw EConvertError("the function failed");
  if (g_call.mode == TCallRecord::kNothing) return false;
  const Integer answer = 99;
  result.assign(reinterpret_cast<const Byte*>(&answer), reinterpret_cast<const Byte*>(&answer) + 4);
  return true;
}

class CustomFunctionTest : public EvaluationTest {
 protected:
  // The hooks and g_call are global, so the constructor clears the record of an earlier test and
  // the destructor removes the hooks again.
  CustomFunctionTest() {
    SetCustomFunctionFinder(&FindMyFunc);
    SetCustomFunctionCaller(&CallMyFunc);
    g_call = TCallRecord();
  }
  ~CustomFunctionTest() override {
    FreeAll();
    SetCustomFunctionFinder(nullptr);
    SetCustomFunctionCaller(nullptr);
  }
};

std::string DescriptorName(const std::vector<Byte>& d, Integer index) {
  const Byte* p = d.data() + 768 * index;
  return std::string(reinterpret_cast<const char*>(p + 3), p[2]);
}

Integer DescriptorWord(const std::vector<Byte>& d, Integer index, Integer offset) {
  const Byte* p = d.data() + 768 * index + offset;
  return p[0] | (p[1] << 8);
}

TEST_F(CustomFunctionTest, ArgumentsArriveAsDescriptorsAndARecordAndTheResultIsTaken) {
  // The lower-case name shows that case is ignored, and Qty * 1 makes the second argument an
  // expression instead of a column, which selects the "Param_2" form of the name.
  EXPECT_EQ(Result("myfunc(Name, Qty * 1)"), "i:99");
  EXPECT_EQ(g_call.name, "MYFUNC");
  ASSERT_EQ(g_call.count, 2);
  EXPECT_EQ(DescriptorWord(g_call.descriptors, 0, 0), 1);
  // The column has no table name here, so the part before the first underscore is empty.
  EXPECT_EQ(DescriptorName(g_call.descriptors, 0), "_Name_1");
  EXPECT_EQ(g_call.descriptors[164], kTypeString);
  EXPECT_EQ(DescriptorWord(g_call.descriptors, 0, 169), 21);
  EXPECT_EQ(DescriptorWord(g_call.descriptors, 0, 172), 0);
  EXPECT_EQ(DescriptorWord(g_call.descriptors, 1, 0), 2);
  EXPECT_EQ(DescriptorName(g_call.descriptors, 1), "Param_2");
  EXPECT_EQ(g_call.descriptors[768 + 164], kTypeInteger);
  // The second slot starts after the first one's presence byte and 21 value bytes, at 22; its own
  // value follows at 23.
  EXPECT_EQ(DescriptorWord(g_call.descriptors, 1, 172), 22);
  EXPECT_EQ(g_call.record[0], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(g_call.record.data() + 1), "Smith");
  EXPECT_EQ(g_call.record[22], 1);
  EXPECT_EQ(LoadValue<Integer>(g_call.record.data() + 23), 12);
}

TEST_F(CustomFunctionTest, ABlankTextIsAbsentAndANullArgumentTooAndNoResultIsNull) {
  // Three blanks trim to nothing, so this argument is marked absent without being null, while Qty
  // below is absent because it is null.
  row_.SetText("Name", "   ");
  row_.SetNull("Qty");
  g_call.mode = TCallRecord::kNothing;
  EXPECT_EQ(Result("MYFUNC(Name, Qty)"), "NULL");
  EXPECT_EQ(g_call.record[0], 0);
  EXPECT_EQ(g_call.record[22], 0);
}

TEST_F(CustomFunctionTest, AnErrorOfTheFunctionReachesTheCaller) {
  g_call.mode = TCallRecord::kRaise;
  EXPECT_THROW(Evaluated("MYFUNC(Name, Qty)"), EConvertError);
}

}  // namespace
