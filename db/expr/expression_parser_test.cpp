/*
 * Checks the parser by turning short texts into trees and comparing each tree, printed as one
 * line, with the expected shape, or by catching the raised error and comparing its message and
 * position. In a shape, each node shows a letter for its kind, its operator or function code, its
 * source text in square brackets and then its children. The fixture's parser is loaded with a
 * text, moved to its first token and asked for a tree, which the test must free. Later tests cover
 * the token layer underneath, custom functions found through a global finder, and sub-selects and
 * parameters lent by a fake statement.
 */
#include "db/expr/expression_parser.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/expr/custom_function_table.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expr_test_support.h"
#include "platform/rtl/strings.h"

namespace {

// Each test gets a fresh parser with no owning object, so nothing a test leaves in the parser,
// such as a query link, reaches the next one.
class ExpressionParserTest : public testing::Test {
 protected:
  ExpressionParserTest() : parser_(nullptr) {
    // The parser copies this context into the errors it raises: the code, table and database come
    // back as fields, and ContextName closes the message, as in "Missing ) in filter expression".
    parser_.ErrorCode = 10051;
    parser_.ContextTable = "Kdata";
    parser_.ContextDatabase = "DB";
    parser_.ContextName = "filter expression";
  }

  // The shape of the tree of a whole text parsed with the options.
  std::string Shape(const AnsiString& text, Integer options) {
    // SetSource only loads the text. NextToken must make the first token current before
    // ParseExpression is called, because parsing begins at the current token.
    parser_.SetSource(text, 1, 1);
    parser_.NextToken();
    TExpToken* tree = parser_.ParseExpression(options);
    std::string shape = TreeShape(tree);
    // ParseExpression stops without an error at the first token that cannot continue the
    // expression, so the shape records whether any text remains. "a = b = c" yields a = b and the
    // mark, since comparisons do not chain.
    if (!parser_.IsTokenType(kTokenEnd)) shape += " <left over>";
    FreeExpressionTree(tree);
    return shape;
  }

  // The error of parsing the text (from line 1, column 1), or no error.
  TEngineErrorInfo ParseError(const AnsiString& text, Integer options) {
    // The tree is freed only when parsing succeeds; a parse that raises has already freed its own
    // nodes, so the lambda has nothing to clean up.
    return CaughtEngineError([&] {
      parser_.SetSource(text, 1, 1);
      parser_.NextToken();
      TExpToken* tree = parser_.ParseExpression(options);
      FreeExpressionTree(tree);
    });
  }

  // Goes through ParseFilter, which loads the text and reads the first token itself and, unlike
  // ParseExpression, refuses anything left after the expression.
  TEngineErrorInfo FilterError(const AnsiString& text) {
    return CaughtEngineError([&] {
      TExpToken* tree = parser_.ParseFilter(text);
      FreeExpressionTree(tree);
    });
  }

  struct TShapeCase {
    const char* text;
    const char* shape;
  };

  // The array is taken by reference so that its length is deduced and new rows are covered without
  // a count to keep in step.
  template <size_t N>
  void ExpectShapes(const TShapeCase (&cases)[N], Integer options) {
    for (const TShapeCase& c : cases) {
      // Adds the text being parsed to a failure message, since all rows share the same assertion
      // line.
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Shape(c.text, options), c.shape);
    }
  }

  TExpressionParser parser_;
};


// Different spellings share a code but keep their own text: "<>", "><" and "< >" are all code 4.
// Operators of equal rank group to the left, so a + b * c - d subtracts d from the finished sum.
// IS NULL becomes an ordinary = (code 3) against a constant with empty text, and IS NOT NULL a <>.
TEST_F(ExpressionParserTest, OperatorsBuildTheirNodesByPrecedence) {
  // The Japanese rows hold characters whose second byte equals an ASCII delimiter: a backslash in
  // 表, ソ and 能, "]" in 従 and 転, "[" in ー. A scanner that walked single bytes would end [従業員番号]
  // inside its first character.
  const TShapeCase kCases[] = {
      {"Qty = 3", "B3[=](K[Qty],V[3])"},
      {"Qty <> 3", "B4[<>](K[Qty],V[3])"},
      {"Qty >< 3", "B4[><](K[Qty],V[3])"},
      {"Qty < > 3", "B4[< >](K[Qty],V[3])"},
      {"Qty > 3", "B5[>](K[Qty],V[3])"},
      {"Qty < 3", "B6[<](K[Qty],V[3])"},
      {"Qty >= 3", "B7[>=](K[Qty],V[3])"},
      {"Qty <= 3", "B8[<=](K[Qty],V[3])"},
      {"a + b * c - d", "B18[-](B17[+](K[a],B19[*](K[b],K[c])),K[d])"},
      {"a / b MOD c", "B72[MOD](B20[/](K[a],K[b]),K[c])"},
      {"a || b", "B17[|](K[a],K[b])"},
      {"-Qty > +5", "B5[>](U15[-Qty](K[Qty]),U16[+5](V[5]))"},
      {"1-2", "B18[-](V[1],V[2])"},
      {"NOT Active AND Qty > 1 OR Flag", "B11[OR](B10[AND](U9[NOT](K[Active]),B5[>](K[Qty],V[1])),K[Flag])"},
      {"a OR b AND c", "B11[OR](K[a],B10[AND](K[b],K[c]))"},
      {"(a OR b) AND c", "B10[AND](B11[OR](K[a],K[b]),K[c])"},
      {"Name LIKE 'A%'", "X28[LIKE](K[Name],V['A%'])"},
      {"Name NOT LIKE 'A!%' ESCAPE '!'", "X35[NOT LIKE](K[Name],V['A!%'],V['!'])"},
      {"Qty BETWEEN 1 AND 5", "X33[BETWEEN](K[Qty],V[1],V[5])"},
      {"Qty NOT  BETWEEN 1 AND 5", "X34[NOT  BETWEEN](K[Qty],V[1],V[5])"},
      {"Qty IN (1, 2, 3)", "X29[IN](K[Qty],V[1],V[2],V[3])"},
      {"Qty NOT IN (1)", "X36[NOT IN](K[Qty],V[1])"},
      {"Name IS NULL", "B3[IS NULL](K[Name],V[])"},
      {"Name IS  NOT NULL", "B4[IS  NOT NULL](K[Name],V[])"},
      {"Qty -- to the end of the line\n> 1", "B5[>](K[Qty],V[1])"},
      {"Qty /* a * b */ = 1", "B3[=](K[Qty],V[1])"},
      {"[Order Date] > '2001-01-01'", "B5[>](K[[Order Date]],V['2001-01-01'])"},
      {"\"Order Date\" = TRUE", "B3[=](K[\"Order Date\"],V[TRUE])"},
      {"a = b = c", "B3[=](K[a],K[b]) <left over>"},
      {"氏名 = '山田表'", "B3[=](K[氏名],V['山田表'])"},
      {"表示 = 1 AND ソート順 > 2", "B10[AND](B3[=](K[表示],V[1]),B5[>](K[ソート順],V[2]))"},
      {"能力+1", "B17[+](K[能力],V[1])"},
      {"[従業員番号] = [転記]", "B3[=](K[[従業員番号]],K[[転記]])"},
      {"ｶﾅ = NULL", "B3[=](K[ｶﾅ],V[NULL])"},
  };
  // kAllowExtended is needed for the LIKE, BETWEEN, IN and IS rows; the plain operators parse
  // without any option.
  ExpectShapes(kCases, kAllowExtended);
}

// Keyword and comma separators build the same node, and synonyms share a code, as POS and POSITION
// do with 40. Where a keyword selects a variant, it moves into the code and leaves no argument:
// EXTRACT(MONTH FROM d) is code 52 with d alone, and TRIM's LEADING, TRAILING and BOTH are 42, 43
// and 44.
TEST_F(ExpressionParserTest, FunctionFormsBuildTheirArgumentsInOrder) {
  // LTRIM, RTRIM and ALLTRIM reuse the TRIM codes by supplying ' ' as the first argument, so
  // evaluation sees one argument layout. CAST keeps only the length and scale as extra arguments:
  // DECIMAL(10,2) adds 10 and 2, while the type itself goes into the node.
  const TShapeCase kCases[] = {
      {"UPPER(Name)", "F31[UPPER](K[Name])"},
      {"LCASE(a)", "F32[LCASE](K[a])"},
      {"LEFT(a FOR 2)", "F46[LEFT](K[a],V[2])"},
      {"RIGHT(a, 2)", "F47[RIGHT](K[a],V[2])"},
      {"REPEAT(a,3)", "F48[REPEAT](K[a],V[3])"},
      {"CONCAT(a WITH b)", "F49[CONCAT](K[a],K[b])"},
      {"LENGTH(a)", "F45[LENGTH](K[a])"},
      {"SUBSTRING(a FROM 2 FOR 3)", "F38[SUBSTRING](K[a],V[2],V[3])"},
      {"SUBSTRING(a, 2)", "F38[SUBSTRING](K[a],V[2])"},
      {"REPLACE('x' WITH 'y' IN a)", "F39[REPLACE](V['x'],V['y'],K[a])"},
      {"POS('x' IN a)", "F40[POS](V['x'],K[a])"},
      {"POSITION('x', a)", "F40[POSITION](V['x'],K[a])"},
      {"OCCURS('x' IN a)", "F41[OCCURS](V['x'],K[a])"},
      {"CAST(a AS CHAR(10))", "F50[CAST](K[a],V[10])"},
      {"CAST(a, DECIMAL(10,2))", "F50[CAST](K[a],V[10],V[2])"},
      {"TRIM(LEADING '0' FROM a)", "F42[TRIM](V['0'],K[a])"},
      {"TRIM(TRAILING ' ', a)", "F43[TRIM](V[' '],K[a])"},
      {"TRIM(BOTH 'x' FROM a)", "F44[TRIM](V['x'],K[a])"},
      {"ALLTRIM(a)", "F44[ALLTRIM](V[' '],K[a])"},
      {"LTRIM(a)", "F42[LTRIM](V[' '],K[a])"},
      {"RTRIM(a)", "F43[RTRIM](V[' '],K[a])"},
      {"EXTRACT(MONTH FROM d)", "F52[EXTRACT](K[d])"},
      {"EXTRACT(MSECOND, d)", "F60[EXTRACT](K[d])"},
      {"DAYSFROMMSECS(a)", "F62[DAYSFROMMSECS](K[a])"},
      {"ABS(a)", "F70[ABS](K[a])"},
      {"ROUND(a TO 2)", "F71[ROUND](K[a],V[2])"},
      {"ROUND(a)", "F71[ROUND](K[a])"},
      {"TRUNC(a, 1)", "F93[TRUNC](K[a],V[1])"},
      {"MOD(a, 3)", "F72[MOD](K[a],V[3])"},
      {"SQRT(a)", "F91[SQRT](K[a])"},
      {"ATAN2(a, b)", "F76[ATAN2](K[a],K[b])"},
      {"CEIL(a)", "F77[CEIL](K[a])"},
      {"FLOOR(a)", "F82[FLOOR](K[a])"},
      {"PI", "F85[PI]"},
      {"PI()", "F85[PI]"},
      {"POWER(a TO 2)", "F86[POWER](K[a],V[2])"},
      {"RAND", "F88[RAND]"},
      {"RAND()", "F88[RAND]"},
      {"RAND(RANGE 10)", "F88[RAND](V[10])"},
      {"SIGN(a)", "F89[SIGN](K[a])"},
      {"IF(a = 1 THEN 'x' ELSE 'y')", "F67[IF](B3[=](K[a],V[1]),V['x'],V['y'])"},
      {"IFNULL(a, 0, 1)", "F69[IFNULL](K[a],V[0],V[1])"},
      {"NULLIF(a, 0)", "F105[NULLIF](K[a],V[0])"},
      {"COALESCE(a, b, 0)", "F68[COALESCE](K[a],K[b],V[0])"},
      {"CASE WHEN a = 1 THEN 'x' END", "F106[CASE](F107[WHEN](B3[=](K[a],V[1])),F108[THEN](V['x'],V[NULL]))"},
      {"CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' ELSE 'z' END",
       "F106[CASE](F107[WHEN](B3[=](K[a],V[1]),B3[=](K[a],V[2])),F108[THEN](V['x'],V['y'],V['z']))"},
      {"TEXTSEARCH('abc' IN Memo)", "F94[TEXTSEARCH](V['abc'],K[Memo])"},
      {"TEXTOCCURS('a', Memo)", "F95[TEXTOCCURS](V['a'],K[Memo])"},
      {"LASTAUTOINC('T')", "F96[LASTAUTOINC](V['T'])"},
      {"IDENT_CURRENT('T')", "F97[IDENT_CURRENT](V['T'])"},
      {"CURRENT_DATE", "F99[CURRENT_DATE]"},
      {"CURRENT_TIME()", "F100[CURRENT_TIME]"},
      {"CURRENT_TIMESTAMP", "F101[CURRENT_TIMESTAMP]"},
      {"current_guid", "F102[current_guid]"},
  };
  // A CASE always ends up as a WHEN list and a THEN list that is one longer, its last item being
  // the ELSE value or NULL. The form with an operand is rewritten to conditions: CASE a WHEN 1 ...
  // WHEN 2 becomes a = 1 and a = 2, each with its own node for a.
  ExpectShapes(kCases, kAllowExtended);
}

// COUNT(*) is accepted here although kAllowStar is not set: COUNT permits the star for its own
// argument. An aggregate is an ordinary operand, so COUNT(a) + 1 nests under the addition.
TEST_F(ExpressionParserTest, AggregatesParseWhereTheyAreAllowed) {
  const TShapeCase kCases[] = {
      {"SUM(a)", "F21[SUM](K[a])"},       {"RUNSUM(a)", "F22[RUNSUM](K[a])"},
      {"AVG(a)", "F26[AVG](K[a])"},       {"STDDEV(a)", "F27[STDDEV](K[a])"},
      {"MIN(a)", "F24[MIN](K[a])"},       {"MAX(a)", "F25[MAX](K[a])"},
      {"COUNT(*)", "F23[COUNT](K[*])"},   {"LIST(a, ',')", "F109[LIST](K[a],V[','])"},
      {"COUNT(a) + 1", "B17[+](F23[COUNT](K[a]),V[1])"},
  };
  ExpectShapes(kCases, kAllowAggregates);
}

// A string's size includes its terminating zero: 'O''Brien' holds seven characters and has size 8,
// and '山田' holds four bytes and has size 5. The empty string is NULL with size 1, whereas #0 is a
// non-null string whose single character is a zero byte. Whole numbers take the smallest of the
// two types that holds them, so 2147483647 is an Integer and 2147483648 a LargeInt.
TEST_F(ExpressionParserTest, ConstantsCarryTheirTypesAndValues) {
  struct {
    const char* text;
    Byte type;
    Integer size;
    Byte is_null;
    const char* bytes;  // the first size bytes of the value
  } kCases[] = {
      {"'O''Brien'", kTypeString, 8, 0, "O'Brien"},
      {"''", kTypeString, 1, 1, ""},
      {"'山田'", kTypeString, 5, 0, "山田"},
      {"#65", kTypeString, 2, 0, "A"},
      {"#0", kTypeString, 2, 0, "\0"},
      {"2147483647", kTypeInteger, 4, 0, "\xFF\xFF\xFF\x7F"},
      {"2147483648", kTypeLargeInt, 8, 0, "\0\0\0\x80\0\0\0\0"},
      {"TRUE", kTypeBoolean, 2, 0, "\x01\0"},
      {"false", kTypeBoolean, 2, 0, "\0\0"},
      {"NULL", kTypeNone, 0, 1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    parser_.SetSource(c.text, 1, 1);
    parser_.NextToken();
    TExpToken* node = parser_.ParsePrimary(kAllowExtended);
    EXPECT_EQ(node->Kind, kKindConstant);
    EXPECT_EQ(node->DataType, c.type);
    EXPECT_EQ(node->DataSize(), c.size);
    EXPECT_EQ(node->IsNull, c.is_null);
    // Compared as raw bytes because values may contain zeros, which a string comparison would stop
    // at. For NULL the size is 0 and nothing is compared.
    EXPECT_EQ(std::memcmp(node->Value(), c.bytes, static_cast<size_t>(c.size)), 0);
    FreeExpressionTree(node);
  }
  // One past the largest 64-bit integer falls over to a float instead of raising. The expected
  // numbers are all exactly representable in binary, so they can be compared for equality without
  // a tolerance.
  const struct {
    const char* text;
    double value;
  } kFloats[] = {{"9223372036854775808", 9223372036854775808.0}, {"1.5E3", 1500.0}, {".5", 0.5}, {"2.5e-1", 0.25}};
  for (const auto& c : kFloats) {
    SCOPED_TRACE(c.text);
    parser_.SetSource(c.text, 1, 1);
    parser_.NextToken();
    // Constants need no parse option, hence 0.
    TExpToken* node = parser_.ParsePrimary(0);
    EXPECT_EQ(node->DataType, kTypeFloat);
    double v;
    std::memcpy(&v, node->Value(), 8);
    EXPECT_EQ(v, c.value);
    FreeExpressionTree(node);
  }
}

// Text keeps the column exactly as written, delimiters included, while Name loses the delimiters,
// the outer blanks and the doubling of quotes. A qualifier that is a file path is reduced to its
// table name: the directory goes, and so does the extension, whose case is ignored (".DAT" against
// the default ".dat"). The second byte of 表 is a backslash and must not be taken for the last path
// separator.
TEST_F(ExpressionParserTest, ColumnsKeepTheirTextAndGetTrimmedNamesAndQualifiers) {
  const struct {
    const char* text;
    Integer options;
    const char* node_text;
    const char* name;
    const char* table;
  } kCases[] = {
      {"[ Order Date ]", 0, "[ Order Date ]", "Order Date", ""},
      {"\"a\"\"b\"", 0, "\"a\"\"b\"", "a\"b", ""},
      {"[従業員]", 0, "[従業員]", "従業員", ""},
      {"T.Name", kAllowQualified, "T.Name", "Name", "T"},
      {"[C:\\data\\表.DAT].Kcode", kAllowQualified, "[C:\\data\\表.DAT].Kcode", "Kcode", "表"},
      {"T . [Order Date]", kAllowQualified, "T . [Order Date]", "Order Date", "T"},
      {"T.*", kAllowQualified | kAllowStar, "T.*", "*", "T"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    parser_.SetSource(c.text, 1, 1);
    parser_.NextToken();
    TExpToken* node = parser_.ParsePrimary(c.options);
    EXPECT_EQ(node->Kind, kKindColumn);
    EXPECT_EQ(node->Text, c.node_text);
    EXPECT_EQ(node->Name, c.name);
    EXPECT_EQ(node->TableName, c.table);
    FreeExpressionTree(node);
  }
}

TEST_F(ExpressionParserTest, NodesSitAtTheirTokens) {
  parser_.SetSource("a = 1 AND\r\n  b > 2", 3, 10);
  parser_.NextToken();
  TExpToken* tree = parser_.ParseExpression(kAllowExtended);
  // An ASSERT, because the table below follows Left and Right pointers that exist only if the tree
  // has this shape.
  ASSERT_EQ(TreeShape(tree), "B10[AND](B3[=](K[a],V[1]),B5[>](K[b],V[2]))");
  const struct {
    const TExpToken* node;
    Integer line, column;
  } kPositions[] = {
      {tree, 3, 16}, {tree->Left, 3, 12}, {tree->Left->Left, 3, 10}, {tree->Right, 4, 5}, {tree->Right->Right, 4, 7}};
  for (const auto& p : kPositions) {
    SCOPED_TRACE(p.node->Text);
    EXPECT_EQ(p.node->Line, p.line);
    EXPECT_EQ(p.node->Column, p.column);
  }
  FreeExpressionTree(tree);
}

// One text with its parse options and the error it must give; line and column are where the error
// is reported, counted from 1.
struct TErrorCase {
  const char* text;
  Integer options;
  const char* message;
  Integer line;
  Integer column;
};

// "Missing" is raised when the text ends too early, at the column just past it: "(Qty > 2" has
// eight characters and fails at 9. "Expected ... but instead found" names the token that stands
// there. An unclosed quote, bracket or comment is reported at a token's start instead of at the
// end of the text.
TEST_F(ExpressionParserTest, MalformedTextsRaiseTheirMessageAtTheirToken) {
  const Integer ext = kAllowExtended;
  // The rows with ext show that other features stay refused under that option alone; those with 0
  // show the predicates refused without it. NOT LIKE is reported as one operator at its NOT. A
  // star allowed by kAllowStar still cannot be an operand, so "* + 1" is refused at the star, and
  // "T.* = 1" at the start of the qualified column.
  const TErrorCase kCases[] = {
      {"Name = 'abc", ext, "Expected ' but instead found 'ab in filter expression", 1, 8},
      {"[Order Date = 1", ext, "Expected ] but instead found [Order Date =  in filter expression", 1, 1},
      {"\"abc", ext, "Expected \" but instead found \"ab in filter expression", 1, 1},
      {"a = 'x\ny'", ext, "Expected ' but instead found ' in filter expression", 1, 5},
      {"(Qty > 2", ext, "Missing ) in filter expression", 1, 9},
      {"UPPER(Name = 'X')", ext, "Expected ) but instead found = in filter expression", 1, 12},
      {"Qty BETWEEN 1 OR 5", ext, "Expected AND but instead found OR in filter expression", 1, 15},
      {"COUNT(*) > 1", ext, "Invalid expression COUNT found in filter expression", 1, 1},
      {"T.Name = 1", ext, "Invalid expression . found in filter expression", 1, 2},
      {"Qty /* open", ext, "Expected / but instead found Qty /* open in filter expression", 1, 1},
      {"#256 = a", ext, "Expected character constant but instead found #256 in filter expression", 1, 1},
      {"# = a", ext, "Expected character constant but instead found # in filter expression", 1, 1},
      {"1E = a", ext, "Expected numeric expression but instead found 1E in filter expression", 1, 1},
      {"1.2.3 = a", ext, "Expected numeric expression but instead found 1.2.3 in filter expression", 1, 1},
      {"a = ", ext, "Missing expression in filter expression", 1, 5},
      {"a = )", ext, "Expected expression but instead found ) in filter expression", 1, 5},
      {"a | b", ext, "Expected | but instead found b in filter expression", 1, 5},
      {"a |", ext, "Missing | in filter expression", 1, 4},
      {"Name IS 1", ext, "Expected NULL or NOT but instead found 1 in filter expression", 1, 9},
      {"Name IS NOT 1", ext, "Expected NULL but instead found 1 in filter expression", 1, 13},
      {"Qty NOT 5", ext, "Expected expression but instead found 5 in filter expression", 1, 9},
      {"LEFT(a 3)", ext, "Expected FOR or , but instead found 3 in filter expression", 1, 8},
      {"REPLACE(a WITH b c)", ext, "Expected IN or , but instead found c in filter expression", 1, 18},
      {"TRIM(a FROM b)", ext, "Expected LEADING, TRAILING, or BOTH but instead found a in filter expression", 1, 6},
      {"EXTRACT(CENTURY FROM d)", ext,
       "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND but instead "
       "found CENTURY in filter expression",
       1, 9},
      {"CAST(a AS TEXT)", ext, "Expected SQL data type but instead found TEXT in filter expression", 1, 11},
      {"CAST(a AS CHAR)", ext, "Expected ( but instead found ) in filter expression", 1, 15},
      {"NULLIF(a 1)", ext, "Expected , but instead found 1 in filter expression", 1, 10},
      {"MOD(a; 2)", ext, "Expected , but instead found ; in filter expression", 1, 6},
      {"IF(a, 1 2)", ext, "Expected ELSE or , but instead found 2 in filter expression", 1, 9},
      {"ROUND(a 2)", ext, "Expected ) but instead found 2 in filter expression", 1, 9},
      {"CASE a THEN 1 END", ext, "Expected WHEN but instead found THEN in filter expression", 1, 8},
      {"CASE WHEN a 1 END", ext, "Expected THEN but instead found 1 in filter expression", 1, 13},
      {"CASE WHEN a THEN 1", ext, "Missing END in filter expression", 1, 19},
      {"* = 1", ext, "Invalid expression * found in filter expression", 1, 1},
      {"a = ?", ext, "Invalid expression ? found in filter expression", 1, 5},
      {"a IN (SELECT b FROM t)", ext, "Invalid expression SELECT found in filter expression", 1, 7},
      {"a = 1 AND\n  b = )", ext, "Expected expression but instead found ) in filter expression", 2, 7},
      {"a LIKE 'x'", 0, "Invalid expression LIKE found in filter expression", 1, 3},
      {"a NOT LIKE 'x'", 0, "Invalid expression NOT LIKE found in filter expression", 1, 3},
      {"a IS NULL", 0, "Invalid expression IS found in filter expression", 1, 3},
      {"* + 1", kAllowStar, "Invalid expression * found in filter expression", 1, 1},
      {"T.* = 1", kAllowStar | kAllowQualified, "Invalid expression T.* found in filter expression", 1, 1},
      {"T.'x'", kAllowQualified, "Expected identifier but instead found 'x' in filter expression", 1, 3},
      {"T.*", kAllowQualified, "Invalid expression * found in filter expression", 1, 3},
  };
  for (const TErrorCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const TEngineErrorInfo info = ParseError(c.text, c.options);
    EXPECT_EQ(info.Code, 10051);
    EXPECT_EQ(info.MessageText, c.message);
    EXPECT_EQ(info.Line, c.line);
    EXPECT_EQ(info.Column, c.column);
    // The table and database do not depend on the text: they must reach the caller even for errors
    // raised by the tokenizer.
    EXPECT_EQ(info.TableName, "Kdata");
    EXPECT_EQ(info.DatabaseName, "DB");
  }
}

// ParseExpression would accept both texts and leave the rest unread; the refusal comes from
// ParseFilter, which points at the first token it did not use.
TEST_F(ExpressionParserTest, AFilterIsOneExpressionAndNothingMayFollowIt) {
  // The options and line in these rows play no part, because ParseFilter chooses its own options
  // and the loop checks the message and column only.
  const TErrorCase kCases[] = {
      {"Kcode = 'A' Sday > 3", 0, "Expected end of expression but instead found Sday in filter expression", 1, 13},
      {"Qty > 2)", 0, "Expected end of expression but instead found ) in filter expression", 1, 8},
  };
  for (const TErrorCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const TEngineErrorInfo info = FilterError(c.text);
    EXPECT_EQ(info.MessageText, c.message);
    EXPECT_EQ(info.Column, c.column);
  }
  // Comments and line breaks produce no tokens, so the end of the text directly follows the 3 and
  // the filter is complete.
  TExpToken* tree = parser_.ParseFilter("Kcode = 'A' AND Sday > 3  -- last day\n");
  EXPECT_EQ(TreeShape(tree), "B10[AND](B3[=](K[Kcode],V['A']),B5[>](K[Sday],V[3]))");
  FreeExpressionTree(tree);
}

// The first text fails inside an open parenthesis while "+" waits for its operand, the point where
// half-built nodes and open levels exist. The next parse must start clean.
TEST_F(ExpressionParserTest, TheParserStaysUsableAfterAnError) {
  EXPECT_EQ(FilterError("a = (1 +").MessageText, "Missing expression in filter expression");
  TExpToken* tree = parser_.ParseFilter("a = 1");
  EXPECT_EQ(TreeShape(tree), "B3[=](K[a],V[1])");
  FreeExpressionTree(tree);
}

// Two separate limits are exercised. 300 parentheses exceed kMaxParseNesting (200) although the
// tree would be a single constant. 2000 additions need no nesting in the text but lean left into a
// tree about 2001 levels high, past kMaxExpressionDepth (1024).
TEST_F(ExpressionParserTest, TextsTooDeepForTheTreeWalksAreRefused) {
  std::string nested = std::string(300, '(') + "1" + std::string(300, ')');
  std::string chain = "a";
  for (int i = 0; i < 2000; ++i) chain += "+a";
  // 500 ORs make a tree 501 levels high, which is below the depth limit and must still be
  // accepted.
  std::string fine = "a";
  for (int i = 0; i < 500; ++i) fine += " OR a";
  for (const std::string& text : {nested, chain}) {
    SCOPED_TRACE(text.substr(0, 20));
    const TEngineErrorInfo info = FilterError(text);
    EXPECT_EQ(info.MessageText, "Expression nested too deeply in filter expression");
  }
  TExpToken* tree = parser_.ParseFilter(fine);
  EXPECT_EQ(tree->Code, kOpOr);
  FreeExpressionTree(tree);
}

// Which doubled quotes are reduced depends on the token: a string reduces only its own quote, so
// 'a""b' keeps both, while a bracketed name reduces single and double quotes alike. A number ends
// at the first character that cannot belong to it, leaving the x of "12e+5x" for the next token.
TEST_F(ExpressionParserTest, ATokenTextDropsDelimitersAndDoubledQuotes) {
  const struct {
    const char* text;
    Byte type;
    const char* token;
  } kCases[] = {
      {"'it''s'", kTokenString, "it's"},        {"'a\"\"b'", kTokenString, "a\"\"b"},
      {"[a''b\"\"c]", kTokenBracketed, "a'b\"c"}, {"\"x''y\"", kTokenQuotedName, "x'y"},
      {"ab$1@!", kTokenIdentifier, "ab$1@!"},   {"12e+5x", kTokenReal, "12e+5"},
      {"<", '<', "<"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    parser_.SetSource(c.text, 1, 1);
    EXPECT_EQ(parser_.NextToken(), c.type);
    EXPECT_EQ(parser_.GetTokenText(), c.token);
  }
}

// Letters match in either case; every other byte only itself, and the bytes of a double-byte character as
// they are (ア's trail byte is "A", which the "a" of a word does not match).
TEST_F(ExpressionParserTest, AKeywordIsAnIdentifierOfTheSameWordCaseIgnored) {
  // "@" and "`" differ only in the bit that separates upper from lower case letters, so those rows
  // catch a comparison that ignores that bit for every byte. Quoted or bracketed words, symbols
  // and the end of the text are never keywords, even when the word matches exactly.
  const struct {
    const char* text;
    const char* word;
    bool keyword;
  } kCases[] = {
      {"select", "SELECT", true},  {"SeLeCt x", "sElEcT", true}, {"SELECTS", "SELECT", false},
      {"SELEC", "SELECT", false},  {"'SELECT'", "SELECT", false}, {"[SELECT]", "SELECT", false},
      {"a_1", "A_1", true},        {"x@", "X`", false},          {"x`", "X@", false},
      {"ア", "ア", true},          {"アb", "アB", true},         {"ア", "\x83\x61", false},
      {"ア", "A", false},          {"(", "(", false},            {"", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.word);
    parser_.SetSource(c.text, 1, 1);
    parser_.NextToken();
    EXPECT_EQ(parser_.IsKeyword(c.word), c.keyword);
    // Both overloads, for a C string and for an AnsiString, must give the same answer.
    EXPECT_EQ(parser_.IsKeyword(AnsiString(c.word)), c.keyword);
  }
}

// Both marks are taken at the current token, so they must be set after the NextToken that reaches
// it. When the loop stops, FROM is current and the texts end behind b, without the blank before
// FROM. The expression text keeps the line break as written; the statement text shows the break
// and the following blank as one space.
TEST_F(ExpressionParserTest, StatementTextsRunFromTheirMarkToTheEndOfThePreviousToken) {
  parser_.SetSource("SELECT a,\r\n b FROM t", 1, 1);
  parser_.NextToken();
  parser_.MarkStatementStart();
  parser_.NextToken();
  parser_.MarkExpressionStart();
  while (!parser_.IsKeyword("FROM")) parser_.NextToken();
  EXPECT_EQ(parser_.GetExpressionText(), "a,\r\n b");
  EXPECT_EQ(parser_.GetStatementText(), "SELECT a, b");
}

// The entry is static because the finder hands out a pointer that has to stay valid after the
// call. The name is matched without regard to case, and nullptr means that no such function
// exists.
const TCustomFunctionEntry* FindTestFunction(const AnsiString& name) {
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

// The node takes its type and size from the declaration, not from its arguments, and keeps the
// spelling of the source. With two declared parameters, the parser demands a comma after the first
// argument, so MYFUNC(a) fails at the ")".
TEST_F(ExpressionParserTest, CustomFunctionsTakeExactlyTheirDeclaredArguments) {
  SetCustomFunctionFinder(&FindTestFunction);
  parser_.SetSource("myfunc(a, 1 + 2)", 1, 1);
  parser_.NextToken();
  TExpToken* tree = parser_.ParseExpression(kAllowExtended);
  EXPECT_EQ(TreeShape(tree), "F98[myfunc](K[a],B17[+](V[1],V[2]))");
  EXPECT_EQ(tree->DataType, kTypeInteger);
  EXPECT_EQ(tree->DataSize(), 4);
  FreeExpressionTree(tree);
  const TEngineErrorInfo info = ParseError("MYFUNC(a)", kAllowExtended);
  EXPECT_EQ(info.MessageText, "Expected , but instead found ) in filter expression");
  // The finder is global, so it is removed again to keep MYFUNC out of the tests that follow. A
  // failed EXPECT does not leave the function, so this line is still reached.
  SetCustomFunctionFinder(nullptr);
}

// A statement that lends the parser a parameter list and sub-queries.
class TFakeQueryLink : public TExpressionQueryLink {
 public:
  // Stores bare pointers to nodes the tree owns; they are valid only until that tree is freed.
  void AddParameter(TExpToken* node) override { parameters.push_back(node); }
  // Returns a member of this object, which works because the parser does not own or free the
  // nested query.
  TObject* CreateSubQuery() override { return &nested; }
  void ParseSubQuery(TObject* query, TExpressionParser& parser) override {
    // Records who owns new nodes during the nested parse, so the test can see that the parser
    // switched NodeOwner beforehand.
    owner_while_parsing = parser.NodeOwner;
    EXPECT_EQ(query, &nested);
    // Raised before any token is consumed, so SELECT is still current and is the token named in
    // the message.
    if (fail) parser.RaiseExpected("FROM");
    while (!parser.IsTokenType(')') && !parser.IsTokenType(kTokenEnd)) parser.NextToken();
  }
  AnsiString SubQueryText(TObject*) override { return "SELECT x FROM t"; }

  TObject nested;
  TObject* owner_while_parsing = nullptr;
  std::vector<TExpToken*> parameters;
  bool fail = false;
};

// IN over a sub-select has its own code, 37 for NOT IN against 36 for a list. Its second argument
// is a column node that carries the query's text and has the nested query as Owner.
TEST_F(ExpressionParserTest, SubSelectsAndParametersGoThroughTheStatement) {
  TFakeQueryLink link;
  TObject statement;
  parser_.QueryLink = &link;
  parser_.NodeOwner = &statement;
  // Three conditions must hold for "?" and SELECT to parse: the query link, the matching option
  // and, for the predicate around the sub-select, kAllowExtended.
  const Integer options = kAllowExtended | kAllowSubSelects | kAllowParameters;
  parser_.SetSource("a NOT IN (SELECT x FROM t) AND b = ?", 1, 1);
  parser_.NextToken();
  TExpToken* tree = parser_.ParseExpression(options);
  EXPECT_EQ(TreeShape(tree), "B10[AND](X37[NOT IN](K[a],K[SELECT x FROM t]),B3[=](K[b],V[?]))");
  EXPECT_EQ(tree->Left->GetArgument(1)->Owner, &link.nested);
  EXPECT_EQ(link.owner_while_parsing, &link.nested);
  // After the sub-select the parser must give new nodes to the outer statement again; b and the
  // parameter are parsed after that point.
  EXPECT_EQ(parser_.NodeOwner, &statement);
  ASSERT_EQ(link.parameters.size(), 1u);
  // The list refers to the very node in the tree, not to a copy, so a value set through the list
  // is seen by the tree. Until then the parameter is NULL.
  EXPECT_EQ(link.parameters[0], tree->Right->Right);
  EXPECT_EQ(tree->Right->Right->IsNull, 1);
  FreeExpressionTree(tree);

  // The same switch of owner when the nested parse raises: NodeOwner must be put back on the error
  // path too, or later nodes would belong to the nested query.
  link.fail = true;
  EXPECT_EQ(ParseError("a IN (SELECT x)", options).MessageText,
            "Expected FROM but instead found SELECT in filter expression");
  EXPECT_EQ(parser_.NodeOwner, &statement);
}

}  // namespace
