/*
 * Checks that the filter literals survive a round trip: each accepted text is quoted, parsed as
 * part of a real filter, and read back from the constant in the resulting tree. A second table
 * holds texts that must be refused, through both the bool form and the throwing form.
 */
#include "db/expr/filter_literal.h"

#include <gtest/gtest.h>

#include "db/expr/exp_tree_ops.h"
#include "db/expr/expr_test_support.h"
#include "db/expr/expression_parser.h"
#include "platform/rtl/exceptions.h"

namespace {

TEST(FilterLiteralTest, TextsBecomeLiteralsThatReadBackAsThemselves) {
  const struct {
    const char* text;
    bool prefix;
    const char* literal;
  } kCases[] = {
      {"ABC", false, "'ABC'"},
      {"O'Brien", false, "'O''Brien'"},
      {"x' OR 'a' = 'a", false, "'x'' OR ''a'' = ''a'"},
      {"表示ソ", false, "'表示ソ'"},
      {"a*b", false, "'a*b'"},
      {"*a", false, "'*a'"},
      {"Yam", true, "'Yam*'"},
      {"", true, "'*'"},
  };
  TExpressionParser parser(nullptr);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const AnsiString literal = FilterTextLiteral(c.text, c.prefix);
    EXPECT_EQ(literal, c.literal);
    // The filter built with it compares one column with one constant holding the text.
    TExpToken* tree = parser.ParseFilter("Kcode = " + literal);
    ASSERT_EQ(tree->Right->Kind, kKindConstant);
    EXPECT_EQ(tree->Left->Name, "Kcode");
    // With a prefix match the "*" is still part of the constant after parsing, so "Yam" is
    // expected back as "Yam*".
    EXPECT_EQ(reinterpret_cast<const char*>(tree->Right->Value()),
              std::string(c.text) + (c.prefix ? "*" : ""));
    FreeExpressionTree(tree);
  }
}

TEST(FilterLiteralTest, TextsTheFilterWouldReadAsAPatternOrCannotHoldAreRefused) {
  const struct {
    std::string text;
    bool prefix;
  } kCases[] = {{"ab*", false}, {"*", false}, {"ab*", true}, {"a\nb", false},
                {"a\rb", false}, {std::string("a\0b", 3), false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    AnsiString literal = "unchanged";
    EXPECT_FALSE(TryFilterTextLiteral(c.text, c.prefix, literal));
    // A refusal must leave the output argument as it was.
    EXPECT_EQ(literal, "unchanged");
    EXPECT_THROW(FilterTextLiteral(c.text, c.prefix), EConvertError);
  }
}

}  // namespace
