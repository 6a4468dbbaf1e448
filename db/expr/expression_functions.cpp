// The built-in function forms of TExpressionParser (the names are recognised by the word alone, whatever
// follows it) and its SQL type names.
#include <cstring>

#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_parser.h"
#include "platform/rtl/strings.h"

namespace {

// The letters name the parsing level of an operand: A is ParseAdditiveLevel, E is ParseOr and P is
// ParseOperand. A bar and comma after a word mean that a comma may stand in its place. A new form
// needs its case in one of the switches of ParseBuiltin.
enum TForm {
  fmAggregate,       // (A)
  fmOne,             // (A)
  fmWordTwo,         // (A word|, A)
  fmSubstring,       // (A FROM|, A [FOR|, A])
  fmReplace,         // (A WITH|, A IN|, A)
  fmCast,            // (E AS|, type)
  fmTrim,            // (LEADING|TRAILING|BOTH P FROM|, A)
  fmTrimShort,       // (A) with a blank as the trim character
  fmExtract,         // (part FROM|, A)
  fmRound,           // (A [TO|, P])
  fmCommaTwo,        // (A, A)
  fmOptionalParens,  // [()]
  fmRand,            // [( [RANGE A | A] )]
  fmIf,              // (E THEN|, E ELSE|, E)
  fmNullIf,          // (E, E)
  fmCoalesce,        // (E {, E})
  fmCase,            // CASE [E] WHEN E THEN E {...} [ELSE E] END
  fmTextSearch,      // (A IN|, P)
  fmOnePrimary,      // (P)
};

// The position in this list is added to kFnExtractYear to get the function code, so the order must
// stay that of the codes.
const char* const kExtractParts[] = {"YEAR", "MONTH", "WEEK", "DAY", "DAYOFWEEK",
                                     "DAYOFYEAR", "HOUR", "MINUTE", "SECOND", "MSECOND"};

// Gives 0 for texts and for type 0, which the table of functions uses where the type is not fixed
// by the name.
Integer PresetSize(Byte type) {
  switch (type) {
    case kTypeDate: case kTypeInteger: case kTypeTime: return 4;
    case kTypeBoolean: case kTypeSmallInt: case kTypeWord: return 2;
    case kTypeFloat: case kTypeTimestamp: case kTypeLargeInt: return 8;
    default: return 0;
  }
}

// The size member says what may follow the name in parentheses: a kLength type must have one
// argument, a kPrecision type may have one or two, and a kNone type takes none.
struct TTypeName {
  const char* name;
  Byte type;
  Byte subtype;
  enum { kNone, kPrecision, kLength } size;
};

// Several words lead to the same type. AUTOINC gives the same type and subtype as INTEGER
// IDENTITY, which ParseTypeName puts together from two words.
const TTypeName kTypeNames[] = {
    {"SMALLINT", kTypeSmallInt, 0, TTypeName::kNone},     {"WORD", kTypeWord, 0, TTypeName::kNone},
    {"INTEGER", kTypeInteger, 0, TTypeName::kNone},       {"INT", kTypeInteger, 0, TTypeName::kNone},
    {"LARGEINT", kTypeLargeInt, 0, TTypeName::kNone},     {"AUTOINC", kTypeInteger, kSubAutoInc, TTypeName::kNone},
    {"DECIMAL", kTypeBcd, 0, TTypeName::kPrecision},      {"NUMERIC", kTypeBcd, 0, TTypeName::kPrecision},
    {"FLOAT", kTypeFloat, 0, TTypeName::kPrecision},      {"MONEY", kTypeFloat, kSubCurrency, TTypeName::kNone},
    {"CHARACTER", kTypeString, kSubFixedChar, TTypeName::kLength},
    {"CHAR", kTypeString, kSubFixedChar, TTypeName::kLength},
    {"VARCHAR", kTypeString, 0, TTypeName::kLength},      {"WIDECHAR", kTypeString, kSubWideChar, TTypeName::kLength},
    {"GUID", kTypeString, kSubGuid, TTypeName::kNone},    {"BYTES", kTypeBytes, 0, TTypeName::kLength},
    {"BINARY", kTypeBytes, 0, TTypeName::kLength},        {"VARBYTES", kTypeVarBytes, 0, TTypeName::kLength},
    {"VARBINARY", kTypeVarBytes, 0, TTypeName::kLength},  {"DATE", kTypeDate, 0, TTypeName::kNone},
    {"TIME", kTypeTime, 0, TTypeName::kNone},             {"TIMESTAMP", kTypeTimestamp, 0, TTypeName::kNone},
    {"BOOLEAN", kTypeBoolean, 0, TTypeName::kNone},       {"BOOL", kTypeBoolean, 0, TTypeName::kNone},
    {"BIT", kTypeBoolean, 0, TTypeName::kNone},           {"BLOB", kTypeBlob, 0, TTypeName::kNone},
    {"LONGVARBINARY", kTypeBlob, 0, TTypeName::kNone},    {"LONGVARCHAR", kTypeBlob, kSubMemo, TTypeName::kNone},
    {"MEMO", kTypeBlob, kSubMemo, TTypeName::kNone},      {"GRAPHIC", kTypeBlob, kSubGraphic, TTypeName::kNone},
};

}  // namespace

// A type of 0 means that the name alone does not fix the result type. The codes for TRIM and
// EXTRACT are starting values, which ParseBuiltin replaces once it has read the side or the date
// part.
struct TExpressionParser::TBuiltin {
  const char* name;
  TForm form;
  Byte code;
  Byte type;
  const char* word;  // the keyword of fmWordTwo
};

// The result points into a static table, so it stays valid and must not be freed; nullptr means
// that the word is not a built-in function.
const TExpressionParser::TBuiltin* TExpressionParser::FindBuiltin(const AnsiString& word) {
  static const TBuiltin kBuiltins[] = {
      {"SUM", fmAggregate, kFnSum, 0, nullptr},
      {"RUNSUM", fmAggregate, kFnRunSum, 0, nullptr},
      {"AVG", fmAggregate, kFnAvg, 0, nullptr},
      {"STDDEV", fmAggregate, kFnStdDev, 0, nullptr},
      {"MIN", fmAggregate, kFnMin, 0, nullptr},
      {"MAX", fmAggregate, kFnMax, 0, nullptr},
      {"COUNT", fmAggregate, kFnCount, 0, nullptr},
      {"LIST", fmAggregate, kFnList, 0, nullptr},
      {"LOWER", fmOne, kFnLower, kTypeString, nullptr},
      {"LCASE", fmOne, kFnLower, kTypeString, nullptr},
      {"UPPER", fmOne, kFnUpper, kTypeString, nullptr},
      {"UCASE", fmOne, kFnUpper, kTypeString, nullptr},
      {"LEFT", fmWordTwo, kFnLeft, kTypeString, "FOR"},
      {"RIGHT", fmWordTwo, kFnRight, kTypeString, "FOR"},
      {"REPEAT", fmWordTwo, kFnRepeat, kTypeString, "FOR"},
      {"CONCAT", fmWordTwo, kFnConcat, kTypeString, "WITH"},
      {"LENGTH", fmOne, kFnLength, kTypeInteger, nullptr},
      {"SUBSTRING", fmSubstring, kFnSubstring, kTypeString, nullptr},
      {"REPLACE", fmReplace, kFnReplace, kTypeString, nullptr},
      {"POS", fmWordTwo, kFnPosition, kTypeInteger, "IN"},
      {"POSITION", fmWordTwo, kFnPosition, kTypeInteger, "IN"},
      {"OCCURS", fmWordTwo, kFnOccurs, kTypeInteger, "IN"},
      {"CAST", fmCast, kFnCast, 0, nullptr},
      {"TRIM", fmTrim, kFnTrimBoth, kTypeString, nullptr},
      {"ALLTRIM", fmTrimShort, kFnTrimBoth, kTypeString, nullptr},
      {"LTRIM", fmTrimShort, kFnTrimLeading, kTypeString, nullptr},
      {"RTRIM", fmTrimShort, kFnTrimTrailing, kTypeString, nullptr},
      {"EXTRACT", fmExtract, kFnExtractYear, kTypeInteger, nullptr},
      {"YEARSFROMMSECS", fmOne, 61, kTypeInteger, nullptr},
      {"DAYSFROMMSECS", fmOne, 62, kTypeInteger, nullptr},
      {"HOURSFROMMSECS", fmOne, 63, kTypeInteger, nullptr},
      {"MINSFROMMSECS", fmOne, 64, kTypeInteger, nullptr},
      {"SECSFROMMSECS", fmOne, 65, kTypeInteger, nullptr},
      {"MSECSFROMMSECS", fmOne, 66, kTypeInteger, nullptr},
      {"ABS", fmOne, kFnAbs, 0, nullptr},
      {"ROUND", fmRound, kFnRound, 0, nullptr},
      {"TRUNCATE", fmRound, kFnTruncate, 0, nullptr},
      {"TRUNC", fmRound, kFnTruncate, 0, nullptr},
      {"MOD", fmCommaTwo, kFnMod, 0, nullptr},
      {"ACOS", fmOne, kFnAcos, kTypeFloat, nullptr},
      {"ASIN", fmOne, kFnAsin, kTypeFloat, nullptr},
      {"ATAN", fmOne, kFnAtan, kTypeFloat, nullptr},
      {"COS", fmOne, kFnCos, kTypeFloat, nullptr},
      {"COT", fmOne, kFnCot, kTypeFloat, nullptr},
      {"DEGREES", fmOne, kFnDegrees, kTypeFloat, nullptr},
      {"EXP", fmOne, kFnExp, kTypeFloat, nullptr},
      {"LOG", fmOne, kFnLog, kTypeFloat, nullptr},
      {"LOG10", fmOne, kFnLog10, kTypeFloat, nullptr},
      {"RADIANS", fmOne, kFnRadians, kTypeFloat, nullptr},
      {"SIN", fmOne, kFnSin, kTypeFloat, nullptr},
      {"SQRT", fmOne, kFnSqrt, kTypeFloat, nullptr},
      {"TAN", fmOne, kFnTan, kTypeFloat, nullptr},
      {"ATAN2", fmCommaTwo, kFnAtan2, kTypeFloat, nullptr},
      {"CEILING", fmOne, kFnCeiling, kTypeLargeInt, nullptr},
      {"CEIL", fmOne, kFnCeiling, kTypeLargeInt, nullptr},
      {"FLOOR", fmOne, kFnFloor, kTypeLargeInt, nullptr},
      {"PI", fmOptionalParens, kFnPi, kTypeFloat, nullptr},
      {"POWER", fmWordTwo, kFnPower, kTypeFloat, "TO"},
      {"RAND", fmRand, kFnRand, kTypeFloat, nullptr},
      {"SIGN", fmOne, kFnSign, kTypeInteger, nullptr},
      {"IF", fmIf, kFnIf, 0, nullptr},
      {"IFNULL", fmIf, kFnIfNull, 0, nullptr},
      {"NULLIF", fmNullIf, kFnNullIf, 0, nullptr},
      {"COALESCE", fmCoalesce, kFnCoalesce, 0, nullptr},
      {"CASE", fmCase, kFnCase, 0, nullptr},
      {"TEXTSEARCH", fmTextSearch, kFnTextSearch, kTypeBoolean, nullptr},
      {"TEXTOCCURS", fmTextSearch, kFnTextOccurs, kTypeWord, nullptr},
      {"LASTAUTOINC", fmOnePrimary, kFnLastAutoInc, kTypeInteger, nullptr},
      {"IDENT_CURRENT", fmOnePrimary, kFnIdentCurrent, kTypeInteger, nullptr},
      {"CURRENT_DATE", fmOptionalParens, kFnCurrentDate, kTypeDate, nullptr},
      {"CURRENT_TIME", fmOptionalParens, kFnCurrentTime, kTypeTime, nullptr},
      {"CURRENT_TIMESTAMP", fmOptionalParens, kFnCurrentTimestamp, kTypeTimestamp, nullptr},
      {"CURRENT_GUID", fmOptionalParens, kFnCurrentGuid, kTypeString, nullptr},
  };
  // SameText against names of upper-case ASCII letters, digits and '_': a byte of a double-byte character
  // never equals one of them, so folding the word's ASCII letters is enough.
  const auto same = [&word](const char* name) {
    // Equal lengths are required first. This keeps word[i] in range below and stops LOG from
    // matching LOG10.
    const size_t n = std::strlen(name);
    if (n != word.size()) return false;
    for (size_t i = 0; i < n; ++i) {
      char c = word[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c != name[i]) return false;
    }
    return true;
  };
  for (const TBuiltin& builtin : kBuiltins) {
    if (same(builtin.name)) return &builtin;
  }
  return nullptr;
}

// Lets LEFT(Name FOR 3) and LEFT(Name, 3) give the same tree, and moves past the separator so that
// the next operand can be parsed at once.
void TExpressionParser::ExpectWordOrComma(const char* word) {
  if (!IsKeyword(word) && !IsTokenType(',')) RaiseExpected(AnsiString(word) + " or ,");
  NextToken();
}

// For the forms that have no keyword spelling, such as MOD and NULLIF.
void TExpressionParser::ExpectComma() {
  if (!IsTokenType(',')) RaiseExpected(",");
  NextToken();
}

// Entered with the function's name as the current token and left just after the function's last
// token. Operands are attached at fixed indexes, so an optional one left out shows as a missing
// argument.
TExpressionParser::TParsed TExpressionParser::ParseBuiltin(const TBuiltin& builtin, Integer options) {
  // Permission for a star is not handed down to operands; COUNT adds it back for its own argument,
  // so COUNT(*) parses while a star deeper inside does not inherit the right.
  const Integer sub = options & ~kAllowStar;
  if (builtin.form == fmAggregate && !(options & kAllowAggregates)) RaiseInvalid(true);
  // The node is made while the name is still the current token, before NextToken moves on.
  TParsed fn = Leaf(NewToken());
  TExpToken& node = *fn.node;
  node.Kind = kKindFunction;
  node.Code = builtin.code;
  node.DataType = builtin.type;
  node.SetDataSize(builtin.code == kFnCurrentGuid ? 39 : PresetSize(builtin.type));
  NextToken();
  // Handles the forms whose parentheses are optional or absent, and these return from here. The
  // others pass the opening parenthesis, go on to the second switch and share the closing check at
  // its end.
  switch (builtin.form) {
    case fmCase:
      return ParseCase(std::move(fn), options);
    case fmOptionalParens:
      if (SkipToken('(')) ExpectToken(')');
      return fn;
    case fmRand:
      if (SkipToken('(')) {
        // Accepts RAND, RAND(), RAND(10) and RAND(RANGE 10); the word RANGE leaves no trace in the
        // tree.
        if (!IsTokenType(')')) {
          if (IsKeyword("RANGE")) NextToken();
          Attach(fn, 0, ParseAdditiveLevel(sub));
        }
        ExpectToken(')');
      }
      return fn;
    default:
      ExpectToken('(');
      break;
  }
  switch (builtin.form) {
    case fmAggregate:
      Attach(fn, 0, ParseAdditiveLevel(builtin.code == kFnCount ? sub | kAllowStar : sub));
      // Only LIST may have a second argument. A comma after any other aggregate's operand fails at
      // the closing parenthesis.
      if (builtin.code == kFnList && SkipToken(',')) Attach(fn, 1, ParseAdditiveLevel(sub));
      break;
    case fmOne:
      Attach(fn, 0, ParseAdditiveLevel(sub));
      break;
    case fmWordTwo:
      Attach(fn, 0, ParseAdditiveLevel(sub));
      ExpectWordOrComma(builtin.word);
      Attach(fn, 1, ParseAdditiveLevel(sub));
      break;
    case fmSubstring:
      Attach(fn, 0, ParseAdditiveLevel(sub));
      ExpectWordOrComma("FROM");
      Attach(fn, 1, ParseAdditiveLevel(sub));
      // Without a third operand no argument 2 is attached, so SUBSTRING(Name FROM 2) differs from
      // a call with a length by its missing argument.
      if (IsKeyword("FOR") || IsTokenType(',')) {
        NextToken();
        Attach(fn, 2, ParseAdditiveLevel(sub));
      }
      break;
    // Arguments keep the order in which they are written, so the operand after IN is argument 2.
    case fmReplace:
      Attach(fn, 0, ParseAdditiveLevel(sub));
      ExpectWordOrComma("WITH");
      Attach(fn, 1, ParseAdditiveLevel(sub));
      ExpectWordOrComma("IN");
      Attach(fn, 2, ParseAdditiveLevel(sub));
      break;
    case fmCast: {
      Attach(fn, 0, ParseOr(sub));
      ExpectWordOrComma("AS");
      Integer height = 0;
      // The target type is written into the function node itself and its length or precision goes
      // to arguments 1 and 2, behind the operand: CAST(Qty AS DECIMAL(10, 2)) has Qty, 10 and 2.
      // These arguments bypass Attach, so their height comes back separately and is merged below.
      ParseTypeName(fn.node.get(), sub, false, height);
      fn.height = std::max(fn.height, height);
      break;
    }
    // The side word is required here and picks the function code. The trim character becomes
    // argument 0 and the text argument 1.
    case fmTrim: {
      if (IsKeyword("LEADING")) {
        node.Code = kFnTrimLeading;
      } else if (IsKeyword("TRAILING")) {
        node.Code = kFnTrimTrailing;
      } else if (IsKeyword("BOTH")) {
        node.Code = kFnTrimBoth;
      } else {
        RaiseExpected("LEADING, TRAILING, or BOTH");
      }
      NextToken();
      Attach(fn, 0, ParseOperand(sub));
      ExpectWordOrComma("FROM");
      Attach(fn, 1, ParseAdditiveLevel(sub));
      break;
    }
    // Builds the tree that TRIM with a quoted blank would give, so LTRIM(x) has the same shape as
    // TRIM(LEADING ' ' FROM x) and evaluation meets one layout of arguments.
    case fmTrimShort: {
      TExpToken* blank = new TExpToken;
      // From here on the tree holds the node and blank merely points into it while the fields are
      // filled in.
      Attach(fn, 0, Leaf(blank));
      blank->Kind = kKindConstant;
      blank->Text = "' '";
      blank->DataType = kTypeString;
      // One blank and the terminating zero, the two bytes copied below.
      blank->SetDataSize(2);
      std::memcpy(blank->Value(), " ", 2);
      blank->Line = node.Line;
      blank->Column = node.Column;
      blank->Owner = NodeOwner;
      Attach(fn, 1, ParseAdditiveLevel(sub));
      break;
    }
    case fmExtract: {
      Integer part = -1;
      // Ends at the first match; a part still at -1 means that no known word stood there.
      for (Integer i = 0; i < 10 && part < 0; ++i) {
        if (IsKeyword(kExtractParts[i])) part = i;
      }
      if (part < 0) {
        RaiseExpected("YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND");
      }
      // For example, DAY is at index 3 and gives kFnExtractYear + 3.
      node.Code = static_cast<Byte>(kFnExtractYear + part);
      NextToken();
      ExpectWordOrComma("FROM");
      Attach(fn, 0, ParseAdditiveLevel(sub));
      break;
    }
    case fmRound:
      Attach(fn, 0, ParseAdditiveLevel(sub));
      if (IsKeyword("TO") || IsTokenType(',')) {
        NextToken();
        Attach(fn, 1, ParseOperand(sub));
      }
      break;
    case fmCommaTwo:
      Attach(fn, 0, ParseAdditiveLevel(sub));
      ExpectComma();
      Attach(fn, 1, ParseAdditiveLevel(sub));
      break;
    case fmIf: {
      // IF lets all three of its operands use extended predicates whatever the caller allowed,
      // while IFNULL passes the caller's options on. Both need the THEN and the ELSE operand.
      const Integer args = builtin.code == kFnIf ? sub | kAllowExtended : sub;
      Attach(fn, 0, ParseOr(args));
      ExpectWordOrComma("THEN");
      Attach(fn, 1, ParseOr(args));
      ExpectWordOrComma("ELSE");
      Attach(fn, 2, ParseOr(args));
      break;
    }
    case fmNullIf:
      Attach(fn, 0, ParseOr(sub));
      ExpectComma();
      Attach(fn, 1, ParseOr(sub));
      break;
    // At least one operand is required; further ones take the next index, so they are stored in
    // the order in which they are to be tried.
    case fmCoalesce: {
      Integer index = 0;
      Attach(fn, index++, ParseOr(sub));
      while (SkipToken(',')) Attach(fn, index++, ParseOr(sub));
      break;
    }
    case fmTextSearch:
      Attach(fn, 0, ParseAdditiveLevel(sub));
      ExpectWordOrComma("IN");
      Attach(fn, 1, ParseOperand(sub));
      break;
    case fmOnePrimary:
      Attach(fn, 0, ParseOperand(sub));
      break;
    // The CASE, RAND and optional-parentheses forms have already returned from the first switch.
    default:
      break;
  }
  ExpectToken(')');
  return fn;
}

// Entered behind the word CASE. Builds two parallel lists, the conditions as argument 0 and the
// results as argument 1, where the results have one entry more for ELSE: CASE WHEN a THEN 1 WHEN b
// THEN 2 ELSE 3 END gives (a, b) and (1, 2, 3).
TExpressionParser::TParsed TExpressionParser::ParseCase(TParsed fn, Integer options) {
  const Integer sub = options & ~kAllowStar;
  // Makes the nodes that have no token of their own. They take over the position of CASE, so an
  // error about them still points into the text, and the caller has to put the returned node into
  // a tree.
  auto made = [&](Byte kind, Byte code, const char* text) {
    TExpToken* node = new TExpToken;
    node->Kind = kind;
    node->Code = code;
    node->Text = text;
    node->Line = fn.node->Line;
    node->Column = fn.node->Column;
    node->Owner = NodeOwner;
    return node;
  };
  TTree selector;
  Integer selector_height = 0;
  // Anything but WHEN right after CASE is the selector of the short form.
  if (!IsKeyword("WHEN")) {
    TParsed parsed = ParseOr(sub);
    selector = std::move(parsed.node);
    selector_height = parsed.height;
  }
  // Only checks the word and leaves it as the current token, so the loop below starts on it and
  // runs at least once.
  ExpectKeyword("WHEN");
  TParsed conditions = Leaf(made(kKindFunction, kFnCaseWhenList, "WHEN"));
  TParsed results = Leaf(made(kKindFunction, kFnCaseThenList, "THEN"));
  Integer index = 0;
  while (IsKeyword("WHEN")) {
    NextToken();
    TParsed condition = ParseOr(sub);
    if (selector) {
      // CASE x WHEN v: each condition compares its own copy of the selector with v.
      TTree equal(made(kKindBinary, kOpEqual, "="));
      equal->Line = condition.node->Line;
      equal->Column = condition.node->Column;
      TParsed copy = Leaf(CopyExpressionTree(selector.get()));
      // The copy may be a whole subtree, so it gets the height measured for the parsed selector; a
      // leaf's height would make the tree look shallower than it is.
      copy.height = selector_height;
      condition = Binary(std::move(copy), std::move(equal), std::move(condition), kOpEqual, kTypeBoolean);
    }
    Attach(conditions, index, std::move(condition));
    ExpectKeyword("THEN");
    NextToken();
    Attach(results, index, ParseOr(sub));
    ++index;
  }
  if (IsKeyword("ELSE")) {
    NextToken();
    Attach(results, index, ParseOr(sub));
  } else {
    // A missing ELSE becomes a NULL constant, which keeps the rule that the entry after the last
    // condition's result is the default.
    TExpToken* null_value = made(kKindConstant, 0, "NULL");
    null_value->IsNull = 1;
    Attach(results, index, Leaf(null_value));
  }
  ExpectKeyword("END");
  NextToken();
  Attach(fn, 0, std::move(conditions));
  Attach(fn, 1, std::move(results));
  return fn;
}

// For callers that have no use for the height of the length and precision arguments.
bool TExpressionParser::ParseDataType(TExpToken* node, Integer options, bool optional) {
  Integer height = 0;
  return ParseTypeName(node, options, optional, height);
}

// Returns false only when the type is optional and no type name stands here; the node and the
// current token are then unchanged. Height is raised to cover the arguments and never lowered, so
// the caller has to start it off.
bool TExpressionParser::ParseTypeName(TExpToken* node, Integer options, bool optional, Integer& height) {
  const TTypeName* found = nullptr;
  if (IsTokenType(kTokenIdentifier)) {
    for (const TTypeName& name : kTypeNames) {
      if (IsKeyword(name.name)) {
        found = &name;
        break;
      }
    }
  }
  if (!found) {
    if (optional) return false;
    RaiseExpected("SQL data type");
  }
  const Integer sub = options & ~kAllowStar;
  node->DataType = found->type;
  node->SubType = found->subtype;
  // Has to be read before NextToken, as the word is gone afterwards. IDENTITY is accepted only
  // behind INTEGER or INT.
  const bool integer = IsKeyword("INTEGER") || IsKeyword("INT");
  NextToken();
  if (integer && IsKeyword("IDENTITY")) {
    node->SubType = kSubAutoInc;
    NextToken();
  }
  // Parses one argument and checks the depth with this node counted on top, before anything is
  // linked. An argument already at that index is freed first, and release hands the new one over
  // to the node.
  auto argument = [&](Integer index) {
    TParsed parsed = ParseOperand(sub);
    CheckDepth(parsed.height + 1);
    height = std::max(height, parsed.height + 1);
    TExpToken* old = node->GetArgument(index);
    FreeExpressionTree(old);
    node->SetArgument(index, parsed.node.release());
  };
  // A length type without parentheses is an error, so VARCHAR needs its (20). DECIMAL may stand
  // alone or be followed by (10) or (10, 2).
  if (found->size == TTypeName::kLength) {
    ExpectToken('(');
    argument(1);
    ExpectToken(')');
  } else if (found->size == TTypeName::kPrecision && SkipToken('(')) {
    argument(1);
    if (SkipToken(',')) argument(2);
    ExpectToken(')');
  }
  return true;
}
