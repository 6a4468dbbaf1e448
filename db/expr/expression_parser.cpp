// The operator levels, operands and constants of TExpressionParser; the built-in functions and the SQL type
// names are in expression_functions.cpp.
#include "db/expr/expression_parser.h"

#include <algorithm>
#include <cstring>

#include "db/expr/custom_function_table.h"
#include "db/expr/exp_tree_ops.h"
#include "db/storage/engine_conversions.h"
#include "db/storage/engine_text.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

// The caller must have given the node a data size of 2 first; copying the bytes avoids any demand
// on the alignment of the value buffer.
void PutInt16(TExpToken& node, std::uint16_t v) { std::memcpy(node.Value(), &v, 2); }

}  // namespace

// Frees a whole tree, so a syntax error thrown halfway through a parse also releases the operands
// built up to that point.
void TExpressionParser::TTreeFree::operator()(TExpToken* tree) const { FreeExpressionTree(tree); }

// The caller takes over the returned tree. Nothing checks what follows the expression: the first
// token that does not belong to it stays current, so an enclosing parser can go on from there.
TExpToken* TExpressionParser::ParseExpression(Integer options) { return ParseOr(options).node.release(); }

TExpToken* TExpressionParser::ParseAdditive(Integer options) { return ParseAdditiveLevel(options).node.release(); }

// Takes no leading sign, since ParseUnary handles signs one level above.
TExpToken* TExpressionParser::ParsePrimary(Integer options) { return ParseOperand(options).node.release(); }

// The parse methods expect the first token of their construct to be current, so NextToken has to
// follow SetSource. With kAllowExtended as the only option, a filter may use LIKE, BETWEEN, IN and
// IS, but no star, parameter, qualified name or subselect.
TExpToken* TExpressionParser::ParseFilter(const AnsiString& text) {
  SetSource(text, 1, 1);
  NextToken();
  TParsed tree = ParseOr(kAllowExtended);
  // A filter is one expression: whatever follows it is a mistake in the text, not something to drop.
  if (!IsTokenType(kTokenEnd)) RaiseExpected("end of expression");
  return tree.node.release();
}

// Limits the height of the tree, which can grow without any recursion in the parser: a + b + c + d
// is read in one loop, yet puts three operator nodes on top of each other.
void TExpressionParser::CheckDepth(Integer height) const {
  if (height > kMaxExpressionDepth) RaiseMessageAt("Expression nested too deeply", GetLine(), GetColumn());
}

// Takes ownership at once, so callers wrap a new node before any step that can throw and may then
// go on using the raw pointer.
TExpressionParser::TParsed TExpressionParser::Leaf(TExpToken* node) const {
  TParsed parsed;
  parsed.node.reset(node);
  return parsed;
}

// The depth is checked before anything is released, so on an error both operands and the operator
// are still owned by the parameters and are freed. Operands of heights 3 and 1 give a node of
// height 4.
TExpressionParser::TParsed TExpressionParser::Binary(TParsed left, TTree op, TParsed right, Byte code,
                                                     Byte type) const {
  const Integer height = std::max(left.height, right.height) + 1;
  CheckDepth(height);
  op->Kind = kKindBinary;
  op->Code = code;
  op->DataType = type;
  op->Left = left.node.release();
  op->Right = right.node.release();
  TParsed result;
  result.node = std::move(op);
  result.height = height;
  return result;
}

// Checks the depth while the child still owns its tree, then hands it to the parent. The parent's
// height follows its tallest child, whatever the order of attachment.
void TExpressionParser::Attach(TParsed& parent, Integer index, TParsed child) const {
  CheckDepth(child.height + 1);
  parent.node->SetArgument(index, child.node.release());
  parent.height = std::max(parent.height, child.height + 1);
}

// A star may only stand alone. The first operand is parsed with kAllowStar still set, so a star
// followed by an operator is noticed only here, and the error points at the star. Operands on the
// right have the flag cleared and refuse it themselves.
void TExpressionParser::CheckNotStar(const TExpToken& left) const {
  if (left.Kind == kKindColumn && left.Name == "*") {
    RaiseMessageAt("Invalid expression " + left.Text + " found", left.Line, left.Column);
  }
}

// The loop makes the operator group to the left: A OR B OR C becomes (A OR B) OR C. The node is
// made before NextToken, while the operator is still the current token.
TExpressionParser::TParsed TExpressionParser::ParseOr(Integer options) {
  TParsed left = ParseAnd(options);
  while (IsKeyword("OR")) {
    CheckNotStar(*left.node);
    MarkToken();
    TTree op(NewToken());
    NextToken();
    TParsed right = ParseAnd(options & ~kAllowStar);
    left = Binary(std::move(left), std::move(op), std::move(right), kOpOr, kTypeBoolean);
  }
  return left;
}

// Binds tighter than OR because ParseOr takes its operands from here. The AND of a BETWEEN never
// reaches this loop, as ParsePredicateRest consumes it.
TExpressionParser::TParsed TExpressionParser::ParseAnd(Integer options) {
  TParsed left = ParseNot(options);
  while (IsKeyword("AND")) {
    CheckNotStar(*left.node);
    MarkToken();
    TTree op(NewToken());
    NextToken();
    TParsed right = ParseNot(options & ~kAllowStar);
    left = Binary(std::move(left), std::move(op), std::move(right), kOpAnd, kTypeBoolean);
  }
  return left;
}

// Covers one whole comparison: NOT A = B is NOT (A = B), while NOT A = B AND C leaves AND C to
// ParseAnd.
TExpressionParser::TParsed TExpressionParser::ParseNot(Integer options) {
  if (!IsKeyword("NOT")) return ParseComparison(options);
  MarkToken();
  TTree op(NewToken());
  NextToken();
  TParsed operand = ParseComparison(options & ~kAllowStar);
  const Integer height = operand.height + 1;
  CheckDepth(height);
  op->Kind = kKindUnary;
  op->Code = kOpNot;
  op->DataType = kTypeBoolean;
  op->Left = operand.node.release();
  TParsed result;
  result.node = std::move(op);
  result.height = height;
  return result;
}

// Reads at most one comparison, without a loop. In a = b = c the second sign is left as the
// current token, which ParseFilter then reports as an error.
TExpressionParser::TParsed TExpressionParser::ParseComparison(Integer options) {
  TParsed left = ParseAdditiveLevel(options);
  const Integer sub = options & ~kAllowStar;
  const Byte t = TokenType();
  if (t == '=') {
    CheckNotStar(*left.node);
    MarkToken();
    TTree op(NewToken());
    NextToken();
    TParsed right = ParseAdditiveLevel(sub);
    return Binary(std::move(left), std::move(op), std::move(right), kOpEqual, kTypeBoolean);
  }
  if (t == '<' || t == '>') {
    CheckNotStar(*left.node);
    MarkToken();
    NextToken();
    Byte code;
    // Tells whether the operator has two signs. Both <> and >< mean not equal.
    bool second = true;
    if (t == '<' && IsTokenType('>')) {
      code = kOpNotEqual;
    } else if (t == '>' && IsTokenType('<')) {
      code = kOpNotEqual;
    } else if (IsTokenType('=')) {
      code = t == '<' ? kOpLessEqual : kOpGreaterEqual;
    } else {
      code = t == '<' ? kOpLess : kOpGreater;
      second = false;
    }
    // After a single sign the current token already belongs to the right operand, so the node must
    // end at the previous token and nothing may be skipped. A second sign still has to be stepped
    // over.
    TTree op(second ? NewToken() : NewTokenToPrevious());
    if (second) NextToken();
    TParsed right = ParseAdditiveLevel(sub);
    return Binary(std::move(left), std::move(op), std::move(right), code, kTypeBoolean);
  }
  // This is the NOT after an operand, as in x NOT LIKE y; a leading NOT has already been taken by
  // ParseNot. The option is checked after the keyword, so NOT followed by another word is reported
  // as a missing expression.
  if (IsKeyword("NOT")) {
    CheckNotStar(*left.node);
    MarkToken();
    NextToken();
    Byte code;
    if (IsKeyword("BETWEEN")) {
      code = kOpNotBetween;
    } else if (IsKeyword("LIKE")) {
      code = kOpNotLike;
    } else if (IsKeyword("IN")) {
      code = kOpNotInList;
    } else {
      RaiseExpected("expression");
    }
    if (!(options & kAllowExtended)) RaiseInvalid(true);
    TTree op(NewToken());
    NextToken();
    return ParsePredicateRest(std::move(left), std::move(op), code, options);
  }
  if (IsKeyword("LIKE") || IsKeyword("BETWEEN") || IsKeyword("IN")) {
    if (!(options & kAllowExtended)) RaiseInvalid(false);
    CheckNotStar(*left.node);
    const Byte code = IsKeyword("LIKE") ? kOpLike : IsKeyword("BETWEEN") ? kOpBetween : kOpInList;
    MarkToken();
    TTree op(NewToken());
    NextToken();
    return ParsePredicateRest(std::move(left), std::move(op), code, options);
  }
  if (IsKeyword("IS")) {
    CheckNotStar(*left.node);
    MarkToken();
    if (!(options & kAllowExtended)) RaiseInvalid(true);
    NextToken();
    // IS NULL becomes an equality with a NULL constant and IS NOT NULL an inequality with one, so
    // no operator codes of their own reach the evaluation.
    Byte code = kOpEqual;
    if (IsKeyword("NOT")) {
      NextToken();
      if (!IsKeyword("NULL")) RaiseExpected("NULL");
      code = kOpNotEqual;
    } else if (!IsKeyword("NULL")) {
      RaiseExpected("NULL or NOT");
    }
    TTree op(NewToken());
    TExpToken* null_value = NewToken();
    null_value->Text.clear();
    null_value->Kind = kKindConstant;
    null_value->IsNull = 1;
    TParsed right = Leaf(null_value);
    NextToken();
    return Binary(std::move(left), std::move(op), std::move(right), code, kTypeBoolean);
  }
  return left;
}

// Argument 0 is the tested value. LIKE adds the pattern and an optional escape, BETWEEN the lower
// and upper bound, and IN either its list items or one node that holds the subquery.
TExpressionParser::TParsed TExpressionParser::ParsePredicateRest(TParsed left, TTree op, Byte code,
                                                                 Integer options) {
  const Integer sub = options & ~kAllowStar;
  TParsed result;
  result.node = std::move(op);
  result.node->Kind = kKindExtended;
  result.node->DataType = kTypeBoolean;
  Attach(result, 0, std::move(left));
  if (code == kOpLike || code == kOpNotLike) {
    Attach(result, 1, ParseAdditiveLevel(sub));
    if (IsKeyword("ESCAPE")) {
      NextToken();
      Attach(result, 2, ParseOperand(sub));
    }
  } else if (code == kOpBetween || code == kOpNotBetween) {
    // The bounds are read at the additive level, which stops before AND. In x BETWEEN 1 AND 5 AND
    // y the first AND separates the bounds and the second goes back to ParseAnd.
    Attach(result, 1, ParseAdditiveLevel(sub));
    ExpectKeyword("AND");
    NextToken();
    Attach(result, 2, ParseAdditiveLevel(sub));
  } else {
    ExpectToken('(');
    if (IsKeyword("SELECT")) {
      if (!(options & kAllowSubSelects) || !QueryLink) RaiseInvalid(false);
      code = code == kOpInList ? kOpInSelect : kOpNotInSelect;
      MarkToken();
      TExpToken* holder = NewToken();
      holder->Kind = kKindColumn;
      // Once attached, the holder belongs to the tree and is freed with it if creating or parsing
      // the subquery throws; the raw pointer stays usable below.
      Attach(result, 1, Leaf(holder));
      holder->Owner = QueryLink->CreateSubQuery();
      // This same parser object reads the subquery, so NodeOwner has to return to the outer value
      // on both ways out, by exception and by normal return.
      TObject* saved_owner = NodeOwner;
      NodeOwner = holder->Owner;
      try {
        QueryLink->ParseSubQuery(holder->Owner, *this);
      } catch (...) {
        NodeOwner = saved_owner;
        throw;
      }
      NodeOwner = saved_owner;
      holder->Text = QueryLink->SubQueryText(holder->Owner);
    } else {
      // Items start at 1 because 0 holds the tested value: x IN (4, 5, 6) fills arguments 0 to 3.
      // At least one item is required.
      Integer index = 1;
      Attach(result, index++, ParseAdditiveLevel(sub));
      while (SkipToken(',')) Attach(result, index++, ParseAdditiveLevel(sub));
    }
    ExpectToken(')');
  }
  // Set last, because a SELECT inside the parentheses changes the code from the list form to the
  // select form.
  result.node->Code = code;
  return result;
}

// Groups to the left, so a - b - c is (a - b) - c. The || operator gets the same code as +, which
// leaves it to the operand types to tell joining from adding.
TExpressionParser::TParsed TExpressionParser::ParseAdditiveLevel(Integer options) {
  TParsed left = ParseTerm(options);
  for (;;) {
    const Byte t = TokenType();
    if (t != '+' && t != '-' && t != '|') return left;
    CheckNotStar(*left.node);
    MarkToken();
    TTree op(NewToken());
    NextToken();
    if (t == '|') {
      ExpectChar('|');
      NextToken();
    }
    TParsed right = ParseTerm(options & ~kAllowStar);
    // Read before the call below, which moves left away; arguments are evaluated in no fixed
    // order, so reading it there could meet an empty pointer.
    const Byte type = left.node->DataType;
    left = Binary(std::move(left), std::move(op), std::move(right), t == '-' ? kOpSubtract : kOpAdd, type);
  }
}

// The three operators share one level and group to the left: 10 MOD 4 * 2 is (10 MOD 4) * 2, which
// is 4. A * is a multiplication here because an operand has just been read.
TExpressionParser::TParsed TExpressionParser::ParseTerm(Integer options) {
  TParsed left = ParseUnary(options);
  for (;;) {
    Byte code;
    if (IsTokenType('*')) {
      code = kOpMultiply;
    } else if (IsTokenType('/')) {
      code = kOpDivide;
    } else if (IsKeyword("MOD")) {
      code = kOpMod;
    } else {
      return left;
    }
    CheckNotStar(*left.node);
    MarkToken();
    TTree op(NewToken());
    NextToken();
    TParsed right = ParseUnary(options & ~kAllowStar);
    const Byte type = left.node->DataType;
    left = Binary(std::move(left), std::move(op), std::move(right), code, type);
  }
}

// The sign applies to a single operand, so -2 * 3 is (-2) * 3. Only one sign is taken: a - -5 is
// accepted, but - -5 fails in ParseOperand.
TExpressionParser::TParsed TExpressionParser::ParseUnary(Integer options) {
  const Byte t = TokenType();
  if (t != '+' && t != '-') return ParseOperand(options);
  MarkToken();
  TTree op(NewToken());
  NextToken();
  TParsed operand = ParseOperand(options & ~kAllowStar);
  const Integer height = operand.height + 1;
  CheckDepth(height);
  op->Kind = kKindUnary;
  op->Code = t == '-' ? kOpNegate : kOpPlusSign;
  // The type and text are copied from the operand before its node is released further down, after
  // which operand.node is empty.
  op->DataType = operand.node->DataType;
  op->Text = AnsiString(1, static_cast<char>(t)) + operand.node->Text;
  op->Left = operand.node.release();
  TParsed result;
  result.node = std::move(op);
  result.height = height;
  return result;
}

TExpressionParser::TParsed TExpressionParser::ParseOperand(Integer options) {
  // Every level of nesting in the text passes here, so this bounds the parser's own recursion.
  struct TNesting {
    Integer& depth;
    explicit TNesting(Integer& d) : depth(d) { ++depth; }
    ~TNesting() { --depth; }
  } nesting(nesting_);
  // Parentheses create no node, so ((((a)))) recurs five times here while its tree stays a single
  // leaf that CheckDepth would accept. The counter drops again on every exit, including this
  // error.
  if (nesting_ > kMaxParseNesting) RaiseMessageAt("Expression nested too deeply", GetLine(), GetColumn());

  const Byte t = TokenType();
  MarkToken();
  const Integer sub = options & ~kAllowStar;
  switch (t) {
    case kTokenIdentifier: {
      // The order of lookup matters: built-in functions, TRUE, FALSE, NULL and custom functions
      // win over a column of the same name, which can still be reached in brackets or quotes.
      const AnsiString word = GetTokenText();
      if (const TBuiltin* builtin = FindBuiltin(word)) return ParseBuiltin(*builtin, options);
      if (SameText(word, "TRUE") || SameText(word, "FALSE")) {
        TExpToken* node = NewToken();
        TParsed parsed = Leaf(node);
        node->Kind = kKindConstant;
        node->DataType = kTypeBoolean;
        node->SetDataSize(2);
        PutInt16(*node, SameText(word, "TRUE") ? 1 : 0);
        NextToken();
        return parsed;
      }
      if (SameText(word, "NULL")) {
        TExpToken* node = NewToken();
        TParsed parsed = Leaf(node);
        node->Kind = kKindConstant;
        node->IsNull = 1;
        NextToken();
        return parsed;
      }
      if (FindCustomFunction(word)) return ParseCustomFunction(options);
      return ParseColumn(options);
    }
    case kTokenBracketed:
    case kTokenQuotedName:
      return ParseColumn(options);
    case kTokenString:
    case kTokenCharCode:
    case kTokenInteger:
    case kTokenReal:
      return ParseConstant();
    case '(': {
      // The other options stay in force inside parentheses, but a star does not. The grouping
      // survives only in the shape of the tree.
      NextToken();
      TParsed inner = ParseOr(sub);
      ExpectToken(')');
      return inner;
    }
    case '*': {
      if (!(options & kAllowStar)) RaiseInvalid(false);
      TExpToken* node = NewToken();
      TParsed parsed = Leaf(node);
      node->Kind = kKindColumn;
      node->Name = "*";
      NextToken();
      return parsed;
    }
    case '?': {
      if (!(options & kAllowParameters)) RaiseInvalid(false);
      // A parameter starts as a NULL constant. QueryLink is given the node itself, in the order of
      // the text, while the tree keeps ownership.
      TExpToken* node = NewToken();
      TParsed parsed = Leaf(node);
      node->Kind = kKindConstant;
      node->IsNull = 1;
      if (QueryLink) QueryLink->AddParameter(node);
      NextToken();
      return parsed;
    }
    default:
      RaiseExpected("expression");
  }
}

// The first name counts as the column until a dot follows; then it becomes the table and the
// second name, or a star, the column.
TExpressionParser::TParsed TExpressionParser::ParseColumn(Integer options) {
  TExpToken* node = NewToken();
  TParsed parsed = Leaf(node);
  node->Kind = kKindColumn;
  const AnsiString first = GetTokenText();
  node->Name = CutToBytes(Trim(first), 255);
  NextToken();
  if (IsTokenType('.')) {
    if (!(options & kAllowQualified)) RaiseInvalid(false);
    NextToken();
    AnsiString second;
    if (IsNameToken()) {
      second = Trim(GetTokenText());
    } else if (IsTokenType('*')) {
      if (!(options & kAllowStar)) RaiseInvalid(false);
      second = "*";
    } else {
      RaiseExpected("identifier");
    }
    // Taken before NextToken, so the text runs from the mark set in ParseOperand through the
    // second part of the name.
    node->Text = GetMarkedText();
    node->TableName = CutToBytes(ExtractBaseFileName(first, TableDataExtension), 255);
    node->Name = CutToBytes(second, 255);
    NextToken();
  }
  return parsed;
}

TExpressionParser::TParsed TExpressionParser::ParseConstant() {
  TExpToken* node = NewToken();
  TParsed parsed = Leaf(node);
  node->Kind = kKindConstant;
  const AnsiString text = GetTokenText();
  switch (TokenType()) {
    case kTokenString:
      node->DataType = kTypeString;
      node->SetDataSize(static_cast<Integer>(text.size()) + 1);
      // The size counts the closing zero, so an empty literal still holds one byte, but it is
      // marked as NULL.
      if (text.empty()) node->IsNull = 1;
      std::memcpy(node->Value(), text.c_str(), text.size() + 1);
      break;
    case kTokenCharCode: {
      Integer code = 0;
      // Starts at 1 to skip the leading sign and stops once the code passes 255, so a long row of
      // digits cannot overflow. For 300 the code runs 3, 30, 300 and is refused.
      for (size_t i = 1; i < text.size() && code <= 255; ++i) code = code * 10 + (text[i] - '0');
      if (text.size() < 2 || code > 255) RaiseExpected("character constant");
      node->DataType = kTypeString;
      node->SetDataSize(2);
      node->Value()[0] = static_cast<Byte>(code);
      node->Value()[1] = 0;
      break;
    }
    // Picks the first type that fits: integer, largeint, then float. A minus sign is not part of
    // the token, so -2147483648 is the negation of the largeint 2147483648.
    case kTokenInteger: {
      std::uint64_t v = 0;
      bool fits = true;
      for (char c : text) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tests for overflow before multiplying, since v * 10 + digit would wrap around unnoticed.
        if (v > (UINT64_MAX - digit) / 10) {
          fits = false;
          break;
        }
        v = v * 10 + digit;
      }
      if (fits && v <= static_cast<std::uint64_t>(INT32_MAX)) {
        const std::int32_t i = static_cast<std::int32_t>(v);
        node->DataType = kTypeInteger;
        node->SetDataSize(4);
        std::memcpy(node->Value(), &i, 4);
        break;
      }
      if (fits && v <= static_cast<std::uint64_t>(INT64_MAX)) {
        const std::int64_t i = static_cast<std::int64_t>(v);
        node->DataType = kTypeLargeInt;
        node->SetDataSize(8);
        std::memcpy(node->Value(), &i, 8);
        break;
      }
      [[fallthrough]];
    }
    // Also reached by whole numbers above the largeint range, such as 9223372036854775808, which
    // become floats and may lose their last digits.
    default: {
      double d = 0;
      try {
        d = AnsiTextToFloat(text);
      } catch (const EConvertError&) {
        RaiseExpected("numeric expression");
      }
      node->DataType = kTypeFloat;
      node->SetDataSize(8);
      std::memcpy(node->Value(), &d, 8);
      break;
    }
  }
  NextToken();
  return parsed;
}

// Relies on ParseOperand having found the name, so entry is not checked for null. The parentheses
// are required even without parameters, and the argument count must match ParamCount exactly: a
// surplus argument fails at the closing parenthesis.
TExpressionParser::TParsed TExpressionParser::ParseCustomFunction(Integer options) {
  const TCustomFunctionEntry* entry = FindCustomFunction(GetTokenText());
  TExpToken* node = NewToken();
  TParsed parsed = Leaf(node);
  node->Kind = kKindFunction;
  node->Code = kFnCustom;
  node->DataType = entry->ResultType;
  node->SetDataSize(GetFieldTypeMaxSize(entry->ResultType, 0));
  NextToken();
  ExpectToken('(');
  for (Integer i = 0; i < entry->ParamCount; ++i) {
    if (i > 0) ExpectComma();
    Attach(parsed, i, ParseOr(options & ~kAllowStar));
  }
  ExpectToken(')');
  return parsed;
}
