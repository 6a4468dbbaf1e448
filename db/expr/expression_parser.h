// TExpressionParser turns the text of a table filter or of an SQL expression into a TExpToken tree: a
// recursive descent over six precedence levels (OR, AND, NOT, comparisons and predicates, additive, term,
// sign, operand), the built-in function forms and the SQL type names. Its tokenizer is TExpressionScanner.
// Each owner (a table cursor or an SQL statement) keeps one parser, sets its error context before each parse
// and owns the trees it returns; a parse that raises frees every node it made. One thread at a time.
#pragma once

#include <memory>

#include "db/expr/exp_token.h"
#include "db/expr/expression_scanner.h"

// Parse options.
constexpr Integer kAllowAggregates = 1;  // SUM, RUNSUM, AVG, STDDEV, MIN, MAX, COUNT, LIST
constexpr Integer kAllowStar = 2;        // "*" as a column, alone or after a qualifier
constexpr Integer kAllowExtended = 4;    // LIKE, BETWEEN, IN, IS NULL and their NOT forms
constexpr Integer kAllowParameters = 8;  // "?"
constexpr Integer kAllowSubSelects = 16; // IN (SELECT ...)
constexpr Integer kAllowQualified = 32;  // "t.c"

// Trees deeper than this (and texts nested deeper than kMaxParseNesting) are refused, so that no walk over a
// tree can run out of stack.
constexpr Integer kMaxExpressionDepth = 1024;
constexpr Integer kMaxParseNesting = 200;

class TExpressionParser;

// What the SQL statement that owns a parser lends it: its parameter list and its sub-queries.
class TExpressionQueryLink {
 public:
  virtual ~TExpressionQueryLink() = default;
  // Appends a "?" node to the statement's parameter list (a reference; a statement whose parse failed is
  // not used again).
  virtual void AddParameter(TExpToken* node) = 0;
  // A new nested query of the current query, linked to it (the query owns it).
  virtual TObject* CreateSubQuery() = 0;
  // Parses the sub-select starting at the current token (SELECT) and stops before the closing ")".
  virtual void ParseSubQuery(TObject* query, TExpressionParser& parser) = 0;
  // The SQL text of a parsed nested query.
  virtual AnsiString SubQueryText(TObject* query) = 0;
};

class TExpressionParser : public TExpressionScanner {
 public:
  explicit TExpressionParser(TObject* owner) : TExpressionScanner(owner) {}

  // Set by an SQL statement; nullptr for a table filter (then "?" and sub-selects are refused).
  TExpressionQueryLink* QueryLink = nullptr;
  // The engine's data-file extension, removed from column qualifiers.
  AnsiString TableDataExtension = ".dat";

  // Each returns a new tree the caller owns, or raises the parse error.
  TExpToken* ParseExpression(Integer options);  // a full expression (OR level)
  TExpToken* ParseAdditive(Integer options);    // no comparison, NOT, AND or OR unless parenthesised
  TExpToken* ParsePrimary(Integer options);     // one operand
  // Reads an SQL type name into the node (type, subtype, length and scale as arguments 1 and 2); returns
  // false without moving when no type name stands there and the optional flag is set.
  bool ParseDataType(TExpToken* node, Integer options, bool optional);

  // A table filter: the text from line 1, column 1, parsed with kAllowExtended alone; text after the first
  // complete expression is refused.
  TExpToken* ParseFilter(const AnsiString& text);

 private:
  struct TTreeFree {
    void operator()(TExpToken* tree) const;
  };
  using TTree = std::unique_ptr<TExpToken, TTreeFree>;
  // A tree being built, with its height.
  struct TParsed {
    TTree node;
    Integer height = 1;
  };
  struct TBuiltin;
  static const TBuiltin* FindBuiltin(const AnsiString& word);

  TParsed ParseOr(Integer options);
  TParsed ParseAnd(Integer options);
  TParsed ParseNot(Integer options);
  TParsed ParseComparison(Integer options);
  TParsed ParseAdditiveLevel(Integer options);
  TParsed ParseTerm(Integer options);
  TParsed ParseUnary(Integer options);
  TParsed ParseOperand(Integer options);
  TParsed ParseColumn(Integer options);
  TParsed ParseConstant();
  TParsed ParsePredicateRest(TParsed left, TTree op, Byte code, Integer options);
  TParsed ParseBuiltin(const TBuiltin& builtin, Integer options);
  TParsed ParseCase(TParsed fn, Integer options);
  TParsed ParseCustomFunction(Integer options);
  bool ParseTypeName(TExpToken* node, Integer options, bool optional, Integer& height);

  TParsed Leaf(TExpToken* node) const;
  TParsed Binary(TParsed left, TTree op, TParsed right, Byte code, Byte type) const;
  void Attach(TParsed& parent, Integer index, TParsed child) const;
  void CheckNotStar(const TExpToken& left) const;
  void CheckDepth(Integer height) const;
  void ExpectWordOrComma(const char* word);
  void ExpectComma();

  Integer nesting_ = 0;
};
