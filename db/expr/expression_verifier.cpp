// The walk, the operators, the checks and the error forms of TExpressionVerifier; the functions are in
// expression_verifier_functions.cpp.
#include "db/expr/expression_verifier.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "db/expr/exp_tree_ops.h"
#include "db/storage/engine_conversions.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/strings.h"

namespace {

bool IsInt(Byte t) { return t == kTypeSmallInt || t == kTypeInteger || t == kTypeWord || t == kTypeLargeInt; }
// The integer types whose sums and products ArithmeticType gives as Integer; LargeInt is left out
// because one LargeInt operand makes the result LargeInt.
bool IsSmallInt(Byte t) { return t == kTypeSmallInt || t == kTypeInteger || t == kTypeWord; }
bool IsNum(Byte t) { return IsInt(t) || t == kTypeFloat || t == kTypeBcd; }
// Float is left out on purpose: BCD with a float gives a float, which the table tests for
// separately.
bool IsBcdPartner(Byte t) { return IsInt(t) || t == kTypeBcd; }

// The result type of an arithmetic operator for one order of its operands; 0 when the table has nothing.
Byte ArithmeticType(Byte code, Byte l, Byte r) {
  // VerifyBinary tries this table with (l, r) and then with (r, l), so a row cannot tell which
  // operand stood on the left. An operand mix that is legal in one order alone has to be refused
  // by the type checks before the table is asked.
  switch (code) {
    case kOpAdd:
      if (l == kTypeString) return r == kTypeString ? kTypeString : r == kTypeBlob ? kTypeBlob : 0;
      if (l == kTypeBlob) return (r == kTypeString || r == kTypeBlob) ? kTypeBlob : 0;
      // A date, time or timestamp plus a whole number keeps its own type; the reverse order,
      // number first, is answered a few lines below by returning r.
      if (l == kTypeDate || l == kTypeTime || l == kTypeTimestamp) return IsInt(r) ? l : 0;
      if (IsSmallInt(l) || l == kTypeLargeInt) {
        if (r == kTypeDate || r == kTypeTime || r == kTypeTimestamp || r == kTypeFloat || r == kTypeBcd) return r;
        // Two small integers add up in an Integer, so SmallInt + SmallInt, say 30000 + 30000, has
        // room for 60000.
        if (IsSmallInt(r)) return l == kTypeLargeInt ? kTypeLargeInt : kTypeInteger;
        return r == kTypeLargeInt ? kTypeLargeInt : 0;
      }
      break;
    case kOpSubtract:
      // The difference of two dates is a number, while a date less a whole number is again a date.
      // Each date, time and timestamp row returns here, so what falls through to the rows of
      // multiplication is numbers and types without a row.
      if (l == kTypeDate) return r == kTypeDate ? kTypeInteger : IsInt(r) ? kTypeDate : 0;
      if (l == kTypeTime) return r == kTypeTime ? kTypeInteger : IsInt(r) ? kTypeTime : 0;
      if (l == kTypeTimestamp) {
        if (r == kTypeDate || r == kTypeTime || r == kTypeTimestamp) return kTypeFloat;
        return IsInt(r) ? kTypeTimestamp : 0;
      }
      [[fallthrough]];
    case kOpMultiply:
      if (IsSmallInt(l)) {
        if (IsSmallInt(r)) return kTypeInteger;
        return (r == kTypeFloat || r == kTypeBcd || r == kTypeLargeInt) ? r : 0;
      }
      if (l == kTypeLargeInt) return IsInt(r) ? kTypeLargeInt : (r == kTypeFloat || r == kTypeBcd) ? r : 0;
      break;
    case kOpDivide:
      // Two whole numbers divide to a float, so 7 / 2 is typed to hold 3.5; a BCD divisor keeps
      // the result in BCD.
      if (IsInt(l)) return r == kTypeBcd ? kTypeBcd : IsNum(r) ? kTypeFloat : 0;
      break;
    case kOpMod:
      if (IsSmallInt(l)) return IsSmallInt(r) ? kTypeInteger : r == kTypeLargeInt ? kTypeLargeInt : 0;
      if (l == kTypeLargeInt) return IsInt(r) ? kTypeLargeInt : 0;
      // Mod returns here instead of breaking, which keeps it away from the float and BCD rows
      // after the switch.
      return 0;
    default:
      return 0;
  }
  // Float and BCD on the left, alike for +, -, * and /.
  if (l == kTypeFloat) return IsNum(r) ? kTypeFloat : 0;
  // BCD survives beside exact numbers and other BCDs, but a float on either side makes the result
  // a float.
  if (l == kTypeBcd) return IsBcdPartner(r) ? kTypeBcd : r == kTypeFloat ? kTypeFloat : 0;
  return 0;
}

// Sizes in bytes of the types with a fixed size. Strings fall to the default 0, and VerifyBinary
// sizes joined texts from their operands instead.
Integer SizeOfType(Byte type) {
  switch (type) {
    case kTypeDate: case kTypeInteger: case kTypeTime: return 4;
    case kTypeBoolean: case kTypeSmallInt: case kTypeWord: return 2;
    case kTypeBlob: case kTypeFloat: case kTypeTimestamp: case kTypeLargeInt: return 8;
    case kTypeBcd: return 34;
    default: return 0;
  }
}

// The values an exact type holds, as the range of whole numbers it spans.
struct TExactRange {
  Int64 Low;
  Int64 High;
};

// Boolean counts as the range 0 to 1, which lets every wider exact type hold it. For a type that
// is not exact the result is false and range keeps what it had.
bool ExactRange(Byte type, TExactRange& range) {
  switch (type) {
    case kTypeBoolean: range = {0, 1}; return true;
    case kTypeSmallInt: range = {-32768, 32767}; return true;
    case kTypeWord: range = {0, 65535}; return true;
    case kTypeInteger: range = {INT32_MIN, INT32_MAX}; return true;
    case kTypeLargeInt: range = {INT64_MIN, INT64_MAX}; return true;
    default: return false;
  }
}

// The type, subtype, size and scale a common-type node takes.
struct TValueType {
  Byte Type;
  Byte SubType;
  Integer Size;
  Byte Scale;
};

TValueType TypeOf(const TExpToken& n) { return {n.DataType, n.SubType, n.DataSize(), n.Scale}; }

// Whether a node of type t keeps every value of an argument of type a: an exact type the values of a narrower
// one, BCD those of the exact types and of a BCD with no more decimals, a float every number, a timestamp a
// date, a BLOB any text, and a string or byte value one of no greater size. Every type holds an untyped
// NULL; an untyped node holds no value.
bool Holds(const TValueType& t, const TValueType& a) {
  // The order of these two tests matters: an untyped argument is held by anything, even by a node
  // that is itself untyped.
  if (a.Type == kTypeNone) return true;
  if (t.Type == kTypeNone) return false;
  TExactRange tr{}, ar{};
  const bool aExact = ExactRange(a.Type, ar);
  // An exact type is judged by range alone, and anything not exact is refused. Integer holds Word
  // (0 to 65535), SmallInt does not, since 65535 is above 32767.
  if (ExactRange(t.Type, tr)) return aExact && tr.Low <= ar.Low && ar.High <= tr.High;
  switch (t.Type) {
    case kTypeFloat: return aExact || IsNum(a.Type);
    // Decimals decide between two BCDs: a scale of 4 holds a scale of 2, but not the reverse.
    case kTypeBcd: return aExact || (a.Type == kTypeBcd && a.Scale <= t.Scale);
    case kTypeTimestamp: return a.Type == kTypeTimestamp || a.Type == kTypeDate;
    case kTypeDate: return a.Type == kTypeDate;
    case kTypeBlob: return a.Type == kTypeBlob || a.Type == kTypeString;
    case kTypeString: case kTypeBytes: case kTypeVarBytes:
      return a.Type != kTypeBlob && a.Size <= t.Size;
    default: return true;
  }
}

// A type that holds the values of both t and a, where t does not hold a's: a when it holds t's; Integer for
// two exact types of which neither holds the other (SmallInt and Word); else t, as no type holds both.
TValueType Widened(const TValueType& t, const TValueType& a) {
  if (Holds(a, t)) return a;
  // The range is scratch space here; just the two yes or no answers count. LargeInt does not get
  // this far, as it spans the range of every exact type and one of the Holds tests has already
  // settled it.
  TExactRange range{};
  if (ExactRange(t.Type, range) && ExactRange(a.Type, range)) return {kTypeInteger, 0, 4, 0};
  return t;
}

TTypeCheck Check(TTypeSet types, TTypeSet subtypes) { return TTypeCheck{types, subtypes}; }

// A NULL written as such (or the one of IS [NOT] NULL): an untyped constant without a value.
bool IsNullConstant(const TExpToken* node) {
  // The DataType test separates a written NULL from an empty text: the latter also has IsNull set,
  // but keeps its string type, or the date or time type it was coerced to.
  return node->Kind == kKindConstant && node->IsNull != 0 && node->DataType == kTypeNone;
}

}  // namespace

void TExpressionVerifier::SetColumnResolver(TObject* resolver_owner, TColumnResolver resolver) {
  // The owner is kept as a plain pointer and handed back as the first argument of each resolver
  // call, so it has to stay valid for as long as trees are verified with this resolver.
  resolver_owner_ = resolver_owner;
  resolver_ = std::move(resolver);
}

void TExpressionVerifier::Verify(TExpToken* root, bool rewrite_booleans, bool allow_untyped) {
  // Both flags are members because the whole recursive walk reads them; they have to be set before
  // the first VerifyNode. A null root is accepted and leaves nothing to check.
  rewrite_booleans_ = rewrite_booleans;
  allow_untyped_ = allow_untyped;
  if (root) VerifyNode(root, nullptr);
}

// Callers use the returned pointer without a test, so they depend on the error call not coming
// back. The error is placed at the operator, as there is no operand to point to.
TExpToken* TExpressionVerifier::Operand(TExpToken* node, TExpToken* operand) const {
  if (!operand) RaiseExpectedText(node, "expression");
  return operand;
}

// The argument is verified before it is returned, so the caller can read its DataType at once. A
// missing one is an error unless optional, in which case the caller gets null and has to test for
// it.
TExpToken* TExpressionVerifier::VerifiedArgument(TExpToken* node, Integer index, bool optional) {
  TExpToken* argument = node->GetArgument(index);
  if (!argument) {
    if (optional) return nullptr;
    RaiseExpectedText(node, "expression");
  }
  VerifyNode(argument, node);
  return argument;
}

void TExpressionVerifier::VerifyNode(TExpToken* node, TExpToken* parent) {
  // The parent is set before the switch because CompleteBoolean looks at it to decide whether the
  // node stands as a condition. Children are verified before their operator is typed, so types
  // travel from the leaves up.
  node->Parent = parent;
  switch (node->Kind) {
    case kKindUnary:
      VerifyUnary(node);
      break;
    case kKindBinary:
      VerifyBinary(node);
      break;
    case kKindCompare:
      // The string comparison of a prepared tree ("=" or "<>" with a partial length) is checked as the
      // comparison it is, operands and all: a stream may bring one whose operands are missing or wrong.
      if (node->Code != kOpEqual && node->Code != kOpNotEqual) RaiseExpectedText(node, "comparison");
      VerifyBinary(node);
      break;
    case kKindExtended:
      VerifyExtended(node);
      break;
    case kKindColumn:
      // A "*" is not one column and is left unresolved. Without a resolver, columns keep the type
      // they came with and are not completed either.
      if (node->Name != "*" && resolver_) {
        if (!resolver_(resolver_owner_, node)) RaiseExpectedKind(node, 1u << kKindColumn);
        // Completion follows the resolver because it goes by the column's DataType, which is to be
        // settled by then.
        CompleteBoolean(node);
      }
      break;
    case kKindConstant:
      CompleteBoolean(node);
      break;
    case kKindFunction:
      VerifyFunction(node);
      break;
    default:
      // Only a damaged stream brings another kind.
      RaiseExpectedKind(node, 0x017E);
  }
}

void TExpressionVerifier::VerifyUnary(TExpToken* node) {
  TExpToken* operand = Operand(node, node->Left);
  // CompleteBoolean may turn the operand into a comparison during this call, but it does so inside
  // the same node, so the pointer stays valid and its DataType is then Boolean.
  VerifyNode(operand, node);
  if (node->Code == kOpNot) {
    CheckDataType(operand, Check({kTypeBoolean}, {0}), allow_untyped_);
    node->DataType = kTypeBoolean;
    node->SubType = 0;
  } else {
    // A unary node with any other code passes its operand's type on unchecked.
    if (node->Code == kOpNegate || node->Code == kOpPlusSign) {
      CheckDataType(operand, NumericTypes(), allow_untyped_);
    }
    node->DataType = operand->DataType;
    node->SubType = operand->SubType;
  }
  node->SetDataSize(operand->DataSize());
  node->Scale = operand->Scale;
}

void TExpressionVerifier::CheckEqualOperands(const TExpToken* left, const TExpToken* right) const {
  // The left operand picks the rule for the right one. An untyped left that is let through matches
  // no branch below, so the right operand is then not checked here.
  CheckDataType(left, AnyTypes(), allow_untyped_);
  const Byte l = left->DataType;
  if (l == kTypeString || (l == kTypeBlob && left->SubType == kSubMemo)) {
    // Types and subtypes are tested as two independent sets, so a single merged check would let a
    // string pass with the subtype 22; the two cases keep that subtype to the side that is not a
    // string.
    CheckDataType(right,
                  right->DataType == kTypeString ? Check({kTypeString}, {0, 31, 50})
                                                 : Check({kTypeString, kTypeBlob}, {0, 22, 31, 50}),
                  allow_untyped_);
  } else if (l == kTypeBlob) {
    CheckDataType(right, NoTypes(), allow_untyped_);
  } else if (l == kTypeDate || l == kTypeTimestamp) {
    CheckDataType(right, Check({kTypeDate, kTypeTimestamp}, {0}), allow_untyped_);
  } else if (l == kTypeBoolean) {
    CheckDataType(right, BoolLikeTypes(), allow_untyped_);
  } else if (IsInt(l)) {
    CheckDataType(right, Check(TTypeSet{12, 18}.AddRange(4, 8), {0, 21, 29}), allow_untyped_);
  } else if (l == kTypeFloat || l == kTypeBcd) {
    CheckDataType(right, NumericTypes(), allow_untyped_);
  } else if (l == kTypeBytes || l == kTypeVarBytes) {
    CheckDataType(right, Check({kTypeBytes, kTypeVarBytes}, {0}), allow_untyped_);
  } else if (l == kTypeTime) {
    CheckDataType(right, Check({kTypeTime}, {0}), allow_untyped_);
  }
}

void TExpressionVerifier::VerifyBinary(TExpToken* node) {
  TExpToken* left = Operand(node, node->Left);
  TExpToken* right = Operand(node, node->Right);
  VerifyNode(left, node);
  VerifyNode(right, node);
  // Both directions are tried because the text constant may stand on either side. This has to come
  // before l is read below: a text on the left compared with a date column becomes a date here,
  // and the checks must see that type.
  CoerceDateTimeConstant(left, right);
  CoerceDateTimeConstant(right, left);
  const Byte code = node->Code;
  const Byte l = left->DataType;
  const bool untyped = allow_untyped_;
  // A comparison with a NULL constant (IS [NOT] NULL among them) has a Boolean value whatever the other
  // operand's type: it tests that operand, in every clause, whether or not the clause lets other untyped
  // nodes pass (a select list or an ON condition does not).
  const bool null_compared = code >= kOpEqual && code <= kOpLessEqual && (IsNullConstant(left) || IsNullConstant(right));
  // With NULL on both sides this is the right one, again a NULL constant, and the checks below
  // skip it, so NULL = NULL passes.
  const TExpToken* compared = IsNullConstant(left) ? right : left;
  switch (code) {
    case kOpEqual:
    case kOpNotEqual:
      if (null_compared) {
        if (!IsNullConstant(compared)) CheckDataType(compared, AnyTypes(), allow_untyped_);
      } else {
        CheckEqualOperands(left, right);
      }
      break;
    case kOpGreater:
    case kOpLess:
    case kOpGreaterEqual:
    case kOpLessEqual:
      if (null_compared) {
        if (!IsNullConstant(compared)) {
          CheckDataType(compared, Check(TTypeSet{15, 18}.AddRange(1, 3).AddRange(5, 12), {0, 21, 22, 29, 31, 50}),
                        untyped);
        }
        break;
      }
      CheckDataType(left, Check(TTypeSet{15, 18}.AddRange(1, 3).AddRange(5, 12), {0, 21, 22, 29, 31, 50}),
                    untyped);
      if (l == kTypeString || l == kTypeBlob) {
        // Texts are ordered by the same pairing rules as for equality.
        CheckEqualOperands(left, right);
      } else if (l == kTypeDate || l == kTypeTimestamp) {
        CheckDataType(right, Check({kTypeDate, kTypeTimestamp}, {0}), untyped);
      } else if (IsNum(l)) {
        CheckDataType(right, NumericTypes(), untyped);
      } else if (l == kTypeTime) {
        CheckDataType(right, Check({kTypeTime}, {0}), untyped);
      }
      break;
    case kOpAnd:
    case kOpOr:
      CheckDataType(left, Check({kTypeBoolean}, {0}), untyped);
      if (l == kTypeBoolean) CheckDataType(right, Check({kTypeBoolean}, {0}), untyped);
      break;
    case kOpAdd:
      CheckDataType(left, Check(TTypeSet{18}.AddRange(1, 3).AddRange(5, 8).AddRange(10, 12), {0, 21, 22, 29, 31, 50}),
                    untyped);
      if (l == kTypeDate || l == kTypeTime || l == kTypeTimestamp) {
        CheckDataType(right, IntegralTypes(), untyped);
      } else if (l == kTypeString || l == kTypeBlob) {
        CheckEqualOperands(left, right);
      } else if (IsInt(l)) {
        CheckDataType(right, Check(TTypeSet{2, 18}.AddRange(5, 8).AddRange(10, 12), {0, 21, 29}), untyped);
      } else if (l == kTypeFloat || l == kTypeBcd) {
        CheckDataType(right, NumericTypes(), untyped);
      }
      break;
    case kOpSubtract:
      // This check and the branches below are what tells a date less a number from a number less a
      // date, since the result table is tried in both orders.
      CheckDataType(left, Check(TTypeSet{2, 18}.AddRange(5, 8).AddRange(10, 12), {0, 21, 29}), untyped);
      if (l == kTypeDate) {
        CheckDataType(right, Check({2, 5, 6, 12, 18}, {0, 29}), untyped);
      } else if (IsNum(l)) {
        CheckDataType(right, NumericTypes(), untyped);
      } else if (l == kTypeTime) {
        CheckDataType(right, Check({5, 6, 10, 12, 18}, {0, 29}), untyped);
      } else if (l == kTypeTimestamp) {
        CheckDataType(right, Check(TTypeSet{2, 5, 6, 18}.AddRange(10, 12), {0, 29}), untyped);
      }
      break;
    case kOpMultiply:
    case kOpDivide:
      CheckDataType(left, NumericTypes(), untyped);
      if (IsNum(l)) CheckDataType(right, NumericTypes(), untyped);
      break;
    case kOpMod:
      CheckDataType(left, IntegralTypes(), untyped);
      if (IsInt(l)) CheckDataType(right, IntegralTypes(), untyped);
      break;
    default:
      break;
  }
  // Read after the coercions, like l, so the result type is built from the types the operands
  // really carry now.
  const Byte r = right->DataType;
  Byte type;
  if (code >= kOpEqual && code <= kOpLessEqual) {
    type = kTypeBoolean;
  } else if (code == kOpAnd || code == kOpOr) {
    type = kTypeBoolean;
  } else {
    type = ArithmeticType(code, l, r);
    // With an untyped operand both orders give 0, and the node is left with type 0 and no size
    // until something else types it.
    if (type == 0) type = ArithmeticType(code, r, l);
  }
  Byte subtype = 0;
  // Currency is a subtype of float, so it spreads through +, -, * and /: a currency times an
  // Integer is a currency again. The test below relies on the codes from kOpAdd to kOpDivide being
  // adjacent.
  const bool currency_left = l == kTypeFloat && left->SubType == kSubCurrency && IsNum(r);
  const bool currency_right = r == kTypeFloat && right->SubType == kSubCurrency;
  if (code == kOpAdd && ((l == kTypeString && r == kTypeBlob) || l == kTypeBlob)) {
    subtype = kSubMemo;
  } else if (code >= kOpAdd && code <= kOpDivide && (currency_left || currency_right)) {
    subtype = kSubCurrency;
  }
  node->DataType = type;
  node->SubType = subtype;
  node->Scale = 0;
  const bool texts = (l == kTypeString || l == kTypeBlob) && (r == kTypeString || r == kTypeBlob);
  if (code == kOpAdd && texts) {
    // Each text size counts a terminating zero, and the joined text needs one: 'AB' (3) and 'CDE'
    // (4) give 3 + 4 - 1 = 6, five characters and the zero.
    node->SetDataSize(left->DataSize() + right->DataSize() - 1);
  } else if (type == kTypeString) {
    node->SetDataSize(std::max(left->DataSize(), right->DataSize()));
  } else {
    node->SetDataSize(SizeOfType(type));
    // The result keeps the finer of the two scales: a BCD of scale 2 with one of scale 4 gives
    // scale 4.
    if (type == kTypeBcd) node->Scale = std::max(left->Scale, right->Scale);
  }
}

void TExpressionVerifier::VerifyExtended(TExpToken* node) {
  // Argument 0 is the tested value for every code; operators without a case below need no more
  // than that.
  TExpToken* tested = VerifiedArgument(node, 0);
  switch (node->Code) {
    case kOpLike:
    case kOpNotLike: {
      TExpToken* pattern = VerifiedArgument(node, 1);
      TExpToken* escape = VerifiedArgument(node, 2, true);
      CheckText(tested, allow_untyped_);
      CheckText(pattern, allow_untyped_);
      if (escape) CheckText(escape, allow_untyped_);
      break;
    }
    case kOpInList:
    case kOpNotInList:
    case kOpBetween:
    case kOpNotBetween: {
      // BETWEEN needs the tested value and two bounds, IN the tested value and at least one entry.
      // Taking the larger of this and the real count makes the loop ask for absent arguments too,
      // so an IN with an empty list raises an error instead of passing unchecked.
      const Integer needed = (node->Code == kOpBetween || node->Code == kOpNotBetween) ? 3 : 2;
      const Integer count = std::max(node->ArgumentCount(), needed);
      for (Integer i = 1; i < count; ++i) {
        TExpToken* value = VerifiedArgument(node, i);
        // The tested node is the same in each round, so once a typed entry turns a tested text
        // into a date, the text entries after it are coerced to dates as well.
        CoerceDateTimeConstant(tested, value);
        CoerceDateTimeConstant(value, tested);
        // A NULL in the list (or as a bound) compares by the rules of "=" with any tested value, as NULL
        // = NULL does, in every clause.
        if (IsNullConstant(value) || IsNullConstant(tested)) {
          const TExpToken* other = IsNullConstant(value) ? tested : value;
          if (!IsNullConstant(other)) CheckDataType(other, AnyTypes(), allow_untyped_);
        } else {
          CheckEqualOperands(tested, value);
        }
      }
      break;
    }
    case kOpInSelect:
    case kOpNotInSelect: {
      TExpToken* query = VerifiedArgument(node, 1);
      CoerceDateTimeConstant(tested, query);
      // A text constant tested against a query of dates takes the query's type here.
      CoerceDateTimeConstant(query, tested);
      CheckEqualOperands(tested, query);
      break;
    }
    default:
      break;
  }
  node->DataType = kTypeBoolean;
  node->SubType = 0;
  node->SetDataSize(2);
  node->Scale = 0;
}

// Gives the node one type that fits its arguments from first on; those before first take no part.
// The arguments must be verified already, since their types are read here, and name serves the
// error message alone.
void TExpressionVerifier::CommonType(TExpToken* node, const AnsiString& name, Integer first, bool complete) {
  const Integer count = node->ArgumentCount();
  const TExpToken* first_null = nullptr;
  bool any_value = false;
  for (Integer i = first; i < count; ++i) {
    // Operand raises an error for a missing argument, which is why the loops below can use
    // GetArgument without a null test.
    const TExpToken* argument = Operand(node, node->GetArgument(i));
    if (argument->IsNull == 0) {
      any_value = true;
    } else if (!first_null) {
      first_null = argument;
    }
  }
  // This also catches an empty argument range, so there is an argument at first when the common
  // type is started from it. The error points at the first NULL, or at the node when there is
  // none.
  if (!any_value) {
    RaiseNodeError(first_null ? first_null : node,
                   "At least one of the " + name + " expression arguments must be a non-NULL value");
  }
  for (Integer i = first; i + 1 < count; ++i) {
    TExpToken* a = node->GetArgument(i);
    TExpToken* b = node->GetArgument(i + 1);
    CoerceDateTimeConstant(a, b);
    CoerceDateTimeConstant(b, a);
    // Untyped arguments are let through here whatever the clause allows, because single NULLs
    // among the values are legal and the case of nothing but NULLs was refused above.
    CheckComparable(a, b, true);
  }
  // The node takes the first argument's type, then that of every later one of a larger size or scale; where
  // that type cannot hold another argument's values (a SmallInt and a Word, a LargeInt and a float, a string
  // and a memo), it widens to one that holds both, so that no branch's value is lost in the conversion.
  TValueType common = TypeOf(*node->GetArgument(first));
  for (Integer i = first + 1; i < count; ++i) {
    const TExpToken* a = node->GetArgument(i);
    if (a->DataSize() > common.Size || a->Scale > common.Scale) common = TypeOf(*a);
  }
  // The pass starts at first again because the loop above may have moved past an earlier type. For
  // a float (8 bytes) and a BCD (34) it picks BCD by size; BCD does not hold a float, so Widened
  // turns the node back to float.
  for (Integer i = first; i < count; ++i) {
    const TValueType a = TypeOf(*node->GetArgument(i));
    if (!Holds(common, a)) common = Widened(common, a);
  }
  node->DataType = common.Type;
  node->SubType = common.SubType;
  node->SetDataSize(common.Size);
  node->Scale = common.Scale;
  if (complete) CompleteBoolean(node);
}

void TExpressionVerifier::CompleteBoolean(TExpToken* node) {
  // Turns a bare Boolean-like value used as a condition, such as Flag in NOT Flag, into Flag =
  // TRUE.
  if (!rewrite_booleans_ || !BoolLikeTypes().Types.Contains(node->DataType)) return;
  const TExpToken* parent = node->Parent;
  // A node counts as a condition when it is the root or an operand of NOT, AND or OR. The value
  // moved below "=" has a comparison as its parent, so verifying the same tree again does not wrap
  // it twice.
  if (parent && !((parent->Kind == kKindUnary || parent->Kind == kKindBinary) &&
                  (parent->Code == kOpNot || parent->Code == kOpAnd || parent->Code == kOpOr))) {
    return;
  }
  // The node itself becomes the "=" and its old content moves to a copy, so the pointers that
  // parents and callers hold stay valid. Both new nodes stay in unique_ptr until they are linked,
  // which frees them if a step in between throws.
  std::unique_ptr<TExpToken> copy(new TExpToken);
  std::unique_ptr<TExpToken> true_value(new TExpToken);
  copy->Assign(*node);
  copy->Line = node->Line;
  copy->Column = node->Column;
  copy->CustomFunction = node->CustomFunction;
  copy->Parent = node;
  for (TExpToken* argument : copy->Arguments) {
    // The children now hang below the copy, one level deeper, and their Parent has to say so.
    if (argument) argument->Parent = copy.get();
  }
  if (copy->Left) copy->Left->Parent = copy.get();
  if (copy->Right) copy->Right->Parent = copy.get();
  true_value->Kind = kKindConstant;
  true_value->Text = "TRUE";
  true_value->DataType = kTypeBoolean;
  true_value->SetDataSize(2);
  // Two bytes holding 1, the form in which BooleanValueOf reads a Boolean.
  const std::uint16_t one = 1;
  std::memcpy(true_value->Value(), &one, 2);
  true_value->Line = node->Line;
  true_value->Column = node->Column;
  true_value->Owner = node->Owner;
  true_value->Parent = node;
  node->Arguments.clear();
  node->Kind = kKindBinary;
  node->Code = kOpEqual;
  node->Text = "=";
  node->DataType = kTypeBoolean;
  node->SubType = 0;
  node->SetDataSize(2);
  node->Scale = 0;
  // From here the node owns both operands.
  node->Left = copy.release();
  node->Right = true_value.release();
}

void TExpressionVerifier::CheckDataType(const TExpToken* node, const TTypeCheck& check, bool allow_untyped) const {
  // An untyped node passes just when the caller allows it; otherwise it has to be found in the
  // sets like any other.
  if (allow_untyped && node->DataType == kTypeNone) return;
  if (check.Types.Contains(node->DataType) && check.SubTypes.Contains(node->SubType)) return;
  RaiseExpectedText(node, TypeListText(check));
}

void TExpressionVerifier::CheckText(const TExpToken* node, bool allow_untyped) const {
  if (node->DataType == kTypeString) {
    CheckDataType(node, Check({kTypeString}, {0, 31, 50}), allow_untyped);
  } else {
    // Whatever is not a string is measured as a memo, so the error for a number lists the BLOB
    // type as expected. An untyped node also comes this way and passes if allowed.
    CheckDataType(node, Check({kTypeBlob}, {kSubMemo}), allow_untyped);
  }
}

void TExpressionVerifier::CheckBlob(const TExpToken* node, bool allow_untyped) const {
  CheckDataType(node, BlobTypes(), allow_untyped);
}

void TExpressionVerifier::CheckInteger(const TExpToken* node, bool allow_untyped) const {
  CheckDataType(node, IntegralTypes(), allow_untyped);
}

void TExpressionVerifier::CheckColumn(const TExpToken* node) const {
  // Kinds travel as a mask with one bit per kind, in a Word, so a kind passed this way has to be
  // below 16.
  if (node->Kind != kKindColumn) RaiseExpectedKind(node, 1u << kKindColumn);
}

void TExpressionVerifier::CheckConstant(const TExpToken* node) const {
  if (node->Kind != kKindConstant) RaiseExpectedKind(node, 1u << kKindConstant);
}

void TExpressionVerifier::CheckColumnOrConstant(const TExpToken* node) const {
  if (node->Kind != kKindColumn && node->Kind != kKindConstant) {
    RaiseExpectedKind(node, (1u << kKindColumn) | (1u << kKindConstant));
  }
}

// Close to CheckEqualOperands, but for values that share a result instead of being compared: the
// caller decides on untyped nodes, and two BLOBs that are not memos are accepted by BlobTypes.
void TExpressionVerifier::CheckComparable(const TExpToken* left, const TExpToken* right, bool allow_untyped) const {
  CheckDataType(left, AnyTypes(), allow_untyped);
  const Byte l = left->DataType;
  const bool right_string = right->DataType == kTypeString;
  if (l == kTypeString) {
    CheckDataType(right, right_string ? Check({1}, {0, 31, 50}) : Check({1, 3}, {0, 22, 31, 50}), allow_untyped);
  } else if (l == kTypeDate || l == kTypeTimestamp) {
    CheckDataType(right, Check({kTypeDate, kTypeTimestamp}, {0}), allow_untyped);
  } else if (l == kTypeBlob && left->SubType == kSubMemo) {
    CheckDataType(right, right_string ? Check({1}, {0, 31, 50}) : Check({3}, {22}), allow_untyped);
  } else if (l == kTypeBlob) {
    CheckDataType(right, BlobTypes(), allow_untyped);
  } else if (l == kTypeBoolean) {
    CheckDataType(right, BoolLikeTypes(), allow_untyped);
  } else if (IsInt(l)) {
    CheckDataType(right, Check(TTypeSet{12, 18}.AddRange(4, 8), {0, 21, 29}), allow_untyped);
  } else if (l == kTypeFloat || l == kTypeBcd) {
    CheckDataType(right, NumericTypes(), allow_untyped);
  } else if (l == kTypeBytes || l == kTypeVarBytes) {
    CheckDataType(right, Check({kTypeBytes, kTypeVarBytes}, {0}), allow_untyped);
  } else if (l == kTypeTime) {
    CheckDataType(right, Check({kTypeTime}, {0}), allow_untyped);
  }
}

bool TExpressionVerifier::ConvertTextConstant(TExpToken* node, Byte type) {
  // The node's buffer is never smaller than the field buffer the conversion works on.
  static_assert(kMinValueCapacity >= kFieldBufferSize, "a value buffer holds a field text");
  // The text in the buffer is replaced by the converted value in place. The node still says string
  // afterwards, so the caller has to set its type at once.
  return AnsiTextToDateTimeField(reinterpret_cast<char*>(node->Value()), type);
}

void TExpressionVerifier::CoerceDateTimeConstant(const TExpToken* typed, TExpToken* other) const {
  if (!typed || !other) return;
  const Byte type = typed->DataType;
  if (type != kTypeDate && type != kTypeTime && type != kTypeTimestamp) return;
  // Just text constants are converted. When callers swap the arguments for a second call, it finds
  // nothing left to do after a successful first one, as neither side is then a string.
  if (other->Kind != kKindConstant || other->DataType != kTypeString) return;
  // An empty text ('') is NULL already; it only takes the type.
  if (!other->IsNull && !ConvertTextConstant(other, type)) {
    // The message can still quote what was written, since it uses the node's Text and the
    // conversion works on the value buffer.
    RaiseExpectedText(other, TypeListText(DateTimeTypes()));
  }
  other->DataType = type;
  other->SubType = 0;
  // Size and scale come from the typed side, so both operands end up with the same layout.
  other->SetDataSize(typed->DataSize());
  other->Scale = typed->Scale;
}

void TExpressionVerifier::RaiseExpectedText(const TExpToken* node, const AnsiString& what) const {
  RaiseErrorAt(node->Line, node->Column, "Expected " + what + " but instead found " + node->Text);
}

void TExpressionVerifier::RaiseExpectedKind(const TExpToken* node, Word kinds) const {
  RaiseExpectedText(node, KindListText(kinds));
}

void TExpressionVerifier::RaiseErrorAt(Integer line, Integer column, const AnsiString& message) const {
  // The other error forms of this class end here, so each message gets the same context. The
  // database name is asked from ContextDatabaseSource, if one is set, at the moment of the error;
  // otherwise the stored name is used.
  RaiseEngineError(ErrorCode, message + " in " + ContextName, ContextTable,
                   ContextDatabaseSource ? ContextDatabaseSource() : ContextDatabase, line, column);
}

void TExpressionVerifier::RaiseNodeError(const TExpToken* node, const AnsiString& message) const {
  // The position is taken from the node LastPlacedNode picks, not from the node itself as in
  // RaiseExpectedText.
  const TExpToken* at = LastPlacedNode(node);
  RaiseErrorAt(at->Line, at->Column, message);
}
