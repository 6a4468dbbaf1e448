#include "db/expr/exp_tree_ops.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/expr/expr_test_support.h"
#include "db/expr/expression_parser.h"

namespace {

class ExpTreeOpsTest : public testing::Test {
 protected:
  ExpTreeOpsTest() : parser_(nullptr) { parser_.ContextName = "filter expression"; }
  ~ExpTreeOpsTest() override {
    for (TExpToken*& tree : trees_) FreeExpressionTree(tree);
  }

  TExpToken* Parse(const AnsiString& text) {
    parser_.SetSource(text, 1, 1);
    parser_.NextToken();
    trees_.push_back(parser_.ParseExpression(kAllowExtended | kAllowAggregates));
    return trees_.back();
  }

  TExpToken* Keep(TExpToken* tree) {
    trees_.push_back(tree);
    return tree;
  }

  TExpressionParser parser_;
  std::vector<TExpToken*> trees_;
};

TEST_F(ExpTreeOpsTest, ACopyIsTheSameExpressionWithItsOwnNodes) {
  const char* kTexts[] = {
      "NOT (Qty > 1) AND Name LIKE 'a%' ESCAPE '!'",
      "CASE Kind WHEN 1 THEN 'x' ELSE UPPER(Name) END = 'X'",
      "Qty IN (1, 2, 3) OR CAST(Qty AS CHAR(3)) BETWEEN '1' AND '9'",
      "-Price * 2 + COALESCE(Amount, 0) >= 10",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    TExpToken* tree = Parse(text);
    TExpToken* copy = Keep(CopyExpressionTree(tree));
    EXPECT_TRUE(SameExpression(tree, copy));
    EXPECT_EQ(TreeShape(copy), TreeShape(tree));
    EXPECT_NE(copy->Left, tree->Left);
    EXPECT_EQ(copy->Left->Parent, copy);
    EXPECT_EQ(copy->Left->Line, tree->Left->Line);
    EXPECT_EQ(copy->Left->Column, tree->Left->Column);
  }
}

TEST_F(ExpTreeOpsTest, SameExpressionSeesEveryDifferenceThatMatters) {
  TExpToken* tree = Parse("UPPER(Name) = 'A'");
  EXPECT_TRUE(SameExpression(nullptr, nullptr));
  EXPECT_FALSE(SameExpression(tree, nullptr));
  EXPECT_FALSE(SameExpression(nullptr, tree));
  EXPECT_TRUE(SameExpression(tree, Parse("upper(NAME)   =   'A'")));
  EXPECT_FALSE(SameExpression(tree, Parse("UPPER(Name) = 'B'")));
  EXPECT_FALSE(SameExpression(tree, Parse("LOWER(Name) = 'A'")));
  EXPECT_FALSE(SameExpression(tree, Parse("UPPER(Code) = 'A'")));
  EXPECT_FALSE(SameExpression(tree, Parse("UPPER(Name) <> 'A'")));
  TExpToken* extra = Parse("UPPER(Name) = 'A'");
  extra->Left->SetArgument(1, nullptr);
  EXPECT_FALSE(SameExpression(tree, extra)) << "an extra empty argument";
}

TEST_F(ExpTreeOpsTest, FreeingClearsTheReferenceAndCopesWithAnyDepth) {
  TExpToken* none = nullptr;
  FreeExpressionTree(none);
  EXPECT_EQ(none, nullptr);
  TExpToken* root = new TExpToken;
  TExpToken* node = root;
  for (int i = 0; i < 200000; ++i) {
    node->Left = new TExpToken;
    node = node->Left;
  }
  FreeExpressionTree(root);
  EXPECT_EQ(root, nullptr);
}

TEST_F(ExpTreeOpsTest, TheTextOfATreeIsRebuiltFromItsNodes) {
  const struct {
    const char* text;
    const char* printed;
  } kCases[] = {
      {"EXTRACT(YEAR FROM BirthDate)", "EXTRACT(YEAR,BirthDate)"},
      {"Qty >< 3", "Qty >< 3"},
      {"NOT  Active", "NOT Active"},
      {"-Qty + 1", "-Qty + 1"},
      {"Qty IN (1,2,3)", "Qty IN (1 , 2 , 3)"},
      {"Qty NOT BETWEEN 1 AND 5", "Qty NOT BETWEEN 1 AND 5"},
      {"Name LIKE 'a%' ESCAPE '!'", "Name LIKE 'a%' '!'"},
      {"TRIM(LEADING '0' FROM Code)", "TRIM(LEADING '0',Code)"},
      {"RTRIM(Code)", "RTRIM(TRAILING ' ',Code)"},
      {"CAST(Qty AS INTEGER)", "CAST(Qty,INTEGER)"},
      {"UPPER(Name) = 'A'", "UPPER(Name) = 'A'"},
      {"COALESCE(a, b, 0)", "COALESCE(a,b,0)"},
      {"a = 1 AND b IS NULL", "a = 1 AND b IS NULL "},
      {"[Order Date] > '2001-01-01'", "[Order Date] > '2001-01-01'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExpressionToText(Parse(c.text)), c.printed);
  }
  TExpToken* cast = Parse("CAST(Amount AS DECIMAL(10,2))");
  cast->Scale = 2;
  EXPECT_EQ(ExpressionToText(cast), "CAST(Amount,DECIMAL(0,2))");
  EXPECT_EQ(ExpressionToText(nullptr), "");
}

TEST_F(ExpTreeOpsTest, TheLastPlacedOperandIsTheOneWrittenLast) {
  const struct {
    const char* text;
    const char* last;
    Integer column;
  } kCases[] = {
      {"a + b", "b", 5},
      {"-x", "x", 2},
      {"a = 1 AND b = 2", "2", 15},
      {"UPPER(a)", "UPPER", 1},
      {"Name LIKE 'x'", "LIKE", 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const TExpToken* last = LastPlacedNode(Parse(c.text));
    EXPECT_EQ(last->Text, c.last);
    EXPECT_EQ(last->Column, c.column);
  }
  // A left operand placed later (on a later line) wins over the right one.
  TExpToken* tree = Parse("a + b");
  tree->Left->Line = 2;
  EXPECT_EQ(LastPlacedNode(tree), tree->Left);
}

TEST_F(ExpTreeOpsTest, AggregateNamesHaveTheirCodesWhateverTheirCase) {
  const struct {
    const char* name;
    Byte code;
  } kCases[] = {{"sum", 21}, {"RunSum", 22}, {"avg", 26}, {"STDDEV", 27}, {"min", 24},
                {"Max", 25}, {"count", 23},  {"list", 109}, {"UPPER", 0}, {"", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AggregateFunctionCode(c.name), c.code);
  }
}

}  // namespace
