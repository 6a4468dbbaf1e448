/*
 * The tests parse short expression texts, run one of the tree functions on the result and compare
 * flags, positions or the printed text with expected values. The trees go into a list in the
 * fixture, which frees them after the test. A test that hands a tree on to another owner must
 * first take it off that list. Trees are parsed but not verified, so a test sets by hand the node
 * fields it depends on.
 */
#include "db/expr/exp_tree_ops.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/expr/expr_test_support.h"
#include "db/expr/expression_parser.h"

namespace {

class ExpTreeOpsTest : public testing::Test {
 protected:
  ExpTreeOpsTest() : parser_(nullptr) { parser_.ContextName = "filter expression"; }
  // Entries that a test has set to nullptr are passed over by FreeExpressionTree.
  ~ExpTreeOpsTest() override {
    for (TExpToken*& tree : trees_) FreeExpressionTree(tree);
  }

  TExpToken* Parse(const AnsiString& text) {
    parser_.SetSource(text, 1, 1);
    parser_.NextToken();
    trees_.push_back(parser_.ParseExpression(kAllowExtended | kAllowAggregates));
    // The pointer is returned by value, so it stays good when a later call makes the vector grow.
    return trees_.back();
  }

  // Hands a tree that did not come from Parse to the fixture for freeing. It must not share nodes
  // with a tree already in the list.
  TExpToken* Keep(TExpToken* tree) {
    trees_.push_back(tree);
    return tree;
  }

  TExpressionParser parser_;
  std::vector<TExpToken*> trees_;
};

TEST_F(ExpTreeOpsTest, ACopyIsTheSameExpressionWithItsOwnNodes) {
  // The root of each text is an operator with a left operand, which the checks on copy->Left below
  // need.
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
    // Equal shape alone would also hold for a copy that shares its operands with the source;
    // different pointers rule that out.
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
  // Letter case of names and spacing make no difference, whereas the cases below change the
  // literal, the function, the column and the operator one at a time.
  EXPECT_TRUE(SameExpression(tree, Parse("upper(NAME)   =   'A'")));
  EXPECT_FALSE(SameExpression(tree, Parse("UPPER(Name) = 'B'")));
  EXPECT_FALSE(SameExpression(tree, Parse("LOWER(Name) = 'A'")));
  EXPECT_FALSE(SameExpression(tree, Parse("UPPER(Code) = 'A'")));
  EXPECT_FALSE(SameExpression(tree, Parse("UPPER(Name) <> 'A'")));
  TExpToken* extra = Parse("UPPER(Name) = 'A'");
  // UPPER has one argument at index 0. Setting index 1 to nullptr makes the list two long, so the
  // trees differ in their counts alone.
  extra->Left->SetArgument(1, nullptr);
  EXPECT_FALSE(SameExpression(tree, extra)) << "an extra empty argument";
}

TEST_F(ExpTreeOpsTest, FreeingClearsTheReferenceAndCopesWithAnyDepth) {
  TExpToken* none = nullptr;
  FreeExpressionTree(none);
  EXPECT_EQ(none, nullptr);
  TExpToken* root = new TExpToken;
  TExpToken* node = root;
  // Builds a chain of 200001 nodes through Left. Freeing it by recursion would need as many nested
  // calls and could exhaust the stack.
  for (int i = 0; i < 200000; ++i) {
    node->Left = new TExpToken;
    node = node->Left;
  }
  FreeExpressionTree(root);
  EXPECT_EQ(root, nullptr);
}

// Several printed forms differ from the typed ones: keywords inside functions become commas,
// ESCAPE is dropped, and IS NULL ends in a blank.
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
  // Sets the scale on the node itself. The expected DECIMAL(0,2) shows that the type is printed
  // from the node's fields, as the typed text said 10,2.
  cast->Scale = 2;
  EXPECT_EQ(ExpressionToText(cast), "CAST(Amount,DECIMAL(0,2))");
  EXPECT_EQ(ExpressionToText(nullptr), "");
}

// Columns count from 1: in a = 1 AND b = 2 the final 2 is the fifteenth character. UPPER(a) and
// the LIKE case give the function or operator node itself, although an argument stands further
// right.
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
  // The codes are written as numbers, so a changed value of a constant makes the test fail.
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

TEST_F(ExpTreeOpsTest, PredicatesLookWhereTheirRuleSays) {
  struct TCase {
    const char* text;
    // The expected results, in the order of the six checks in the loop below.
    bool column, outside_aggregate, constant, text_search, aggregate, not_operator;
  };
  const TCase kCases[] = {
      {"Qty", true, true, false, false, false, false},
      {"1 + 2", false, false, true, false, false, false},
      {"-Qty", true, true, false, false, false, false},
      {"SUM(Qty) > 1", true, false, true, false, true, false},
      {"SUM(Qty) > Price", true, true, false, false, true, false},
      {"NOT (Qty > 1)", true, true, true, false, false, true},
      {"-(NOT Active)", true, true, false, false, false, false},
      {"Name LIKE 'a%'", true, true, true, false, false, false},
      {"Qty IN (1, Price)", true, true, true, false, false, false},
      {"TEXTSEARCH('x' IN Memo) AND Qty > 1", true, true, true, true, false, false},
      {"UPPER(Name) = 'A' OR NOT Active", true, true, true, false, false, true},
      {"CURRENT_DATE", false, false, false, false, false, false},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const TExpToken* tree = Parse(c.text);
    EXPECT_EQ(HasColumnReference(tree), c.column);
    EXPECT_EQ(HasColumnOutsideAggregate(tree), c.outside_aggregate);
    EXPECT_EQ(HasConstantValue(tree), c.constant);
    EXPECT_EQ(HasTextSearch(tree), c.text_search);
    EXPECT_EQ(HasAggregate(tree), c.aggregate);
    EXPECT_EQ(HasNotOperator(tree), c.not_operator);
  }
  EXPECT_FALSE(HasColumnReference(nullptr));
}

TEST_F(ExpTreeOpsTest, AnAggregateBelowACompareNodeIsNotSeen) {
  TExpToken* tree = Parse("SUM(Qty) = 1");
  // Set by hand because the parser gives a comparison another kind: in the test above, the
  // aggregate in SUM(Qty) > 1 is found.
  tree->Kind = kKindCompare;
  EXPECT_FALSE(HasAggregate(tree));
  EXPECT_TRUE(HasColumnReference(tree));
}

// In 1 < Qty + Price the constant on the left yields nothing, so the search goes on to the right
// side and meets Qty before Price.
TEST_F(ExpTreeOpsTest, FindColumnReferenceTakesTheFirstColumnInOrder) {
  struct TCase {
    const char* text;
    const char* name;
  };
  const TCase kCases[] = {
      {"1 < Qty + Price", "Qty"},
      {"Price - Qty", "Price"},
      {"Qty IN (Small, Big)", "Qty"},
      {"COALESCE(1, Small, Big)", "Small"},
      {"-Big", "Big"},
      {"1 + 2", ""},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const TExpToken* found = FindColumnReference(Parse(c.text));
    // A search without a hit is compared as an empty name, which also avoids reading Name through
    // nullptr.
    EXPECT_EQ(found ? found->Name : AnsiString(), c.name);
  }
}

// Four operators change with the swap of the operands; = and <> keep their text while the operands
// still change sides.
TEST_F(ExpTreeOpsTest, MirroringTurnsAComparisonRoundWithItsMeaning) {
  struct TCase {
    const char* text;
    const char* mirrored;
  };
  const TCase kCases[] = {
      {"5 < Qty", "Qty > 5"},   {"5 > Qty", "Qty < 5"}, {"5 <= Qty", "Qty >= 5"},
      {"5 >= Qty", "Qty <= 5"}, {"5 = Qty", "Qty = 5"}, {"5 <> Qty", "Qty <> 5"},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.text);
    TExpToken* tree = Parse(c.text);
    MirrorComparison(tree);
    EXPECT_EQ(ExpressionToText(tree), c.mirrored);
  }
}

TEST_F(ExpTreeOpsTest, SwapNodesExchangesSlotsAndParents) {
  TExpToken* a = Parse("Qty + Price");
  TExpToken* b = Parse("Name = 'x'");
  // SwapNodes finds the slots through Parent, so the test sets the links itself and does not
  // depend on the parser for them.
  a->Left->Parent = a;
  a->Right->Parent = a;
  b->Left->Parent = b;
  b->Right->Parent = b;
  TExpToken* qty = a->Left;
  TExpToken* name = b->Left;
  // The nodes move between two trees that both belong to the fixture, so each node still has one
  // owner.
  SwapNodes(qty, name);
  EXPECT_EQ(a->Left, name);
  EXPECT_EQ(b->Left, qty);
  EXPECT_EQ(name->Parent, a);
  EXPECT_EQ(qty->Parent, b);
  TExpToken* price = a->Right;
  // Now both nodes have the same parent, where the slots change but the Parent values stay equal.
  SwapNodes(name, price);
  EXPECT_EQ(ExpressionToText(a), "Price + Name");
  TExpToken* orphan = Parse("Small");
  // A root has no slot to exchange, so price must keep its place as well.
  SwapNodes(orphan, price);
  EXPECT_EQ(ExpressionToText(a), "Price + Name");
}

TEST_F(ExpTreeOpsTest, AndExpressionJoinsConditions) {
  TExpToken* expression = nullptr;
  TExpToken* first = Parse("Qty > 1");
  // The tree now belongs to expression. Left in the list, its nodes would be freed twice.
  trees_.back() = nullptr;
  AndExpression(expression, first);
  EXPECT_EQ(expression, first);
  AndExpression(expression, Parse("Name = 'x'"));
  // Parse added the second condition to the list during the call above, so its entry is cleared
  // too.
  trees_.back() = nullptr;
  // The joined tree goes back to the fixture as one entry that covers both conditions and the AND
  // node.
  Keep(expression);
  EXPECT_EQ(ExpressionToText(expression), "Qty > 1 AND Name = 'x'");
  EXPECT_EQ(expression->Code, kOpAnd);
  EXPECT_EQ(expression->DataType, kTypeBoolean);
  EXPECT_EQ(expression->Left->Parent, expression);
  EXPECT_EQ(expression->Right->Parent, expression);
}

}  // namespace
