/*
 * Computes an expression tree from the leaves up for one record: EvaluateExpression switches on a
 * node's kind, evaluates its children and lets a worker write the value into the node itself.
 * Operator comparisons, IN lists and BETWEEN share CompareByOperator, which applies the NULL
 * rules, has CompareValues order the pair as -1, 0 or 1 and lets TruthOf turn that into an answer.
 * EvaluateBinaryOperator settles comparisons, AND, OR, text addition and NULL operands before it
 * calls Arithmetic, which can therefore read both values directly. Workers read operands from
 * their nodes, so those nodes must have been evaluated first.
 */
#include "db/expr/expression_evaluator.h"

#include <cmath>
#include <limits>

#include "db/expr/expression_functions_eval.h"
#include "db/expr/expression_values.h"
#include "db/expr/value_conversion.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_locale.h"
#include "db/storage/engine_text.h"

namespace {

// Being noreturn, it can end a branch that has no value to give back, such as the pairing check in
// CompareByOperator.
[[noreturn]] void RaiseInternal(const AnsiString& message) {
  RaiseEngineError(kExpressionInternalError, "Internal error: " + message, "", "", 0, 0);
}

bool IsBytes(Byte t) { return t == kTypeBytes || t == kTypeVarBytes; }

// Tests just the member that goes with Kind. A float -0.0 also equals 0, so it gives NULL as a
// divisor like any other zero.
bool IsZero(const TNumber& n) {
  return (n.Kind == nkExact && n.Exact == 0) || (n.Kind == nkFloat && n.Float == 0) ||
         (n.Kind == nkBcd && n.Units == 0);
}

// -1, 0 or 1 for two values that are not NULL; false in comparable when the pairing has no comparison.
int CompareValues(Byte op, const TExpToken& l, const TExpToken& r, LongWord locale, bool& comparable) {
  comparable = true;
  const Byte lt = l.DataType;
  const Byte rt = r.DataType;
  // Two comparisons instead of a subtraction, so values far apart cannot overflow: 2000000000
  // against -2000000000 gives 1.
  auto sign = [](auto a, auto b) { return a < b ? -1 : a > b ? 1 : 0; };
  // The last two arguments ask for case to count and for the whole texts to be compared.
  if (IsTextNode(l) && IsTextNode(r)) return CompareLocaleText(locale, TextOf(l), TextOf(r), false, 0);
  if (IsNumberType(lt) && IsNumberType(rt)) {
    const TNumber a = ReadNumber(l);
    const TNumber b = ReadNumber(r);
    // The wider kind decides for both sides: one float makes the pair floats, otherwise one BCD
    // brings both to units of 1/10000. Amount 12.35 is 123500 units and Qty 12 becomes 120000, so
    // Amount is the greater.
    if (a.Kind == nkFloat || b.Kind == nkFloat) {
      // BCD meets a float on the Currency scale; the comparison is the same on either scale.
      return sign(AsFloat(a), AsFloat(b));
    }
    if (a.Kind == nkBcd || b.Kind == nkBcd) return sign(AsUnits(a), AsUnits(b));
    return sign(a.Exact, b.Exact);
  }
  const bool bool_like_l = lt == kTypeBoolean || IsExactNumberType(lt);
  const bool bool_like_r = rt == kTypeBoolean || IsExactNumberType(rt);
  // A boolean meets a whole number by truth, not by value: Active = 5 holds when Active is true,
  // since any nonzero number counts as true. The 1 returned for a difference says nothing about
  // order, which is why only = and <> are let in here.
  if ((lt == kTypeBoolean || rt == kTypeBoolean) && bool_like_l && bool_like_r &&
      (op == kOpEqual || op == kOpNotEqual)) {
    const bool a = lt == kTypeBoolean ? LoadValue<Word>(l.Value()) != 0 : ReadNumber(l).Exact != 0;
    const bool b = rt == kTypeBoolean ? LoadValue<Word>(r.Value()) != 0 : ReadNumber(r).Exact != 0;
    return a == b ? 0 : 1;
  }
  auto moment = [](const TExpToken& n) {
    return n.DataType == kTypeDate ? static_cast<long double>(LoadValue<Integer>(n.Value())) * kMSecsPerDay
                                   : static_cast<long double>(LoadValue<double>(n.Value()));
  };
  // Two dates compare as day numbers. Once a timestamp takes part, moment turns a date into the
  // milliseconds of its midnight: day 733408 becomes 63366451200000, which is less than a
  // timestamp of 06:00 that day, 63366472800000.
  if ((lt == kTypeDate || lt == kTypeTimestamp) && (rt == kTypeDate || rt == kTypeTimestamp)) {
    if (lt == kTypeDate && rt == kTypeDate) return sign(LoadValue<Integer>(l.Value()), LoadValue<Integer>(r.Value()));
    return sign(moment(l), moment(r));
  }
  if (lt == kTypeTime && rt == kTypeTime) return sign(LoadValue<Integer>(l.Value()), LoadValue<Integer>(r.Value()));
  if (IsBytes(lt) && IsBytes(rt)) {
    // The left node's size sets the number of bytes compared. The bounds keep the read inside both
    // buffers, and the cap of 65535 keeps the count from wrapping when it is narrowed to Word.
    const Integer count = std::clamp<Integer>(l.DataSize(), 0, std::min(l.ValueCapacity(), r.ValueCapacity()));
    return CompareBytes(l.Value(), r.Value(), static_cast<Word>(std::min<Integer>(count, 65535)), false);
  }
  // Reached by pairings such as a time with a date, or a boolean with a number under >.
  // CompareByOperator turns the cleared flag into an internal error.
  comparable = false;
  return 0;
}

// The default branch answers <=, so op must already be one of the six comparison codes.
bool TruthOf(Byte op, int c) {
  switch (op) {
    case kOpEqual: return c == 0;
    case kOpNotEqual: return c != 0;
    case kOpGreater: return c > 0;
    case kOpLess: return c < 0;
    case kOpGreaterEqual: return c >= 0;
    default: return c <= 0;
  }
}

// Relies on the six comparison codes lying side by side from kOpEqual to kOpLessEqual; another
// operator numbered between them would be taken for a comparison.
bool IsComparison(Byte op) { return op >= kOpEqual && op <= kOpLessEqual; }

// + - * / MOD of two values that are not NULL.
void Arithmetic(Byte op, const TExpToken& l, const TExpToken& r, TExpToken& result) {
  const Byte lt = l.DataType;
  const Byte rt = r.DataType;
  const bool date_like_l = lt == kTypeDate || lt == kTypeTime;
  const bool date_like_r = rt == kTypeDate || rt == kTypeTime;
  if (op == kOpAdd || op == kOpSubtract) {
    // Whole-number sums are built in 128 bits so that they cannot wrap before the result type's
    // range is checked: 12 + 2147483647 arrives in StoreExactResult as 2147483659 and becomes NULL
    // in an Integer result.
    const Int128 sign = op == kOpAdd ? 1 : -1;
    // Dates and times are stored as Integers in their own unit, so the same addition counts days
    // for a date (733408 + 1 is the next day) and milliseconds for a time.
    if (date_like_l && IsExactNumberType(rt)) {
      StoreExactResult(result, Int128(LoadValue<Integer>(l.Value())) + sign * ReadNumber(r).Exact);
      return;
    }
    // A number may stand to the left of a date or time only under +; a number minus a date has no
    // meaning.
    if (op == kOpAdd && date_like_r && IsExactNumberType(lt)) {
      StoreExactResult(result, Int128(LoadValue<Integer>(r.Value())) + ReadNumber(l).Exact);
      return;
    }
    // Both sides must have the same type because the units differ: two dates give days (733408 -
    // 733401 = 7), two times give milliseconds.
    if (op == kOpSubtract && date_like_l && rt == lt) {
      StoreExactResult(result, Int128(LoadValue<Integer>(l.Value())) - LoadValue<Integer>(r.Value()));
      return;
    }
    // With a timestamp on either side everything is counted in milliseconds. A date is scaled up
    // to them, while a time and a whole number already count them: 06:00 on day 733408 minus that
    // day leaves 21600000.
    if (lt == kTypeTimestamp || rt == kTypeTimestamp) {
      auto moment = [](const TExpToken& n) -> long double {
        switch (n.DataType) {
          case kTypeTimestamp: return LoadValue<double>(n.Value());
          case kTypeDate: return static_cast<long double>(LoadValue<Integer>(n.Value())) * kMSecsPerDay;
          case kTypeTime: return LoadValue<Integer>(n.Value());
          default: return static_cast<long double>(ReadNumber(n).Exact);
        }
      };
      StoreFloatResult(result, op == kOpAdd ? moment(l) + moment(r) : moment(l) - moment(r));
      return;
    }
  }
  if (!IsNumberType(lt) || !IsNumberType(rt)) RaiseInternal("operands of an arithmetic operator are not numbers");
  const TNumber a = ReadNumber(l);
  const TNumber b = ReadNumber(r);
  // Must come before the branches for each kind of number, since the remainder and the exact
  // divisions below cannot take a zero divisor.
  if ((op == kOpDivide || op == kOpMod) && IsZero(b)) {
    SetNullValue(result);
    return;
  }
  if (op == kOpMod) {
    if (a.Kind != nkExact || b.Kind != nkExact) RaiseInternal("operands of MOD are not whole numbers");
    // The lowest 64-bit value % -1 overflows in C++, although the remainder by -1 is always 0, so
    // that divisor is answered without dividing. Otherwise the sign follows the left operand: 7
    // MOD -2 is 1 and -7 MOD 2 is -1.
    StoreExactResult(result, b.Exact == -1 ? Int128(0) : Int128(a.Exact % b.Exact));
    return;
  }
  // Tested before BCD, so a mixed pair of the two is computed as floats: 12.35 - 2.5 gives the
  // float 9.85.
  if (a.Kind == nkFloat || b.Kind == nkFloat) {
    const long double x = AsFloat(a), y = AsFloat(b);
    switch (op) {
      case kOpAdd: StoreFloatResult(result, x + y); return;
      case kOpSubtract: StoreFloatResult(result, x - y); return;
      case kOpMultiply: StoreFloatResult(result, x * y); return;
      default: StoreFloatResult(result, x / y); return;
    }
  }
  if (a.Kind == nkBcd || b.Kind == nkBcd) {
    const Int128 x = AsUnits(a), y = AsUnits(b);
    switch (op) {
      case kOpAdd: StoreUnitsResult(result, x + y); return;
      case kOpSubtract: StoreUnitsResult(result, x - y); return;
      case kOpMultiply:
        // The product of two scaled values carries the scale twice, so one factor of 10000 is
        // taken out: 123500 x 123500 / 10000 = 1525225 units, or 152.5225, before the result's own
        // scale applies.
        if (a.Kind == nkBcd && b.Kind == nkBcd) {
          StoreUnitsResult(result, RoundedDivide(x * y, 10000));
        } else {
          // The whole number is left unscaled, so the product is in units already: 123500 x 2 =
          // 247000, which is 24.70.
          StoreUnitsResult(result, a.Kind == nkBcd ? x * b.Exact : a.Exact * y);
        }
        return;
      default:
        if (a.Kind == nkBcd && b.Kind == nkBcd) {
          // Dividing units by units cancels the scale, so the dividend is raised by 10000 first to
          // keep four decimals.
          StoreUnitsResult(result, RoundedDivide(x * 10000, y));
        } else if (a.Kind == nkBcd) {
          StoreUnitsResult(result, RoundedDivide(x, b.Exact));
        } else {
          // A factor of 10000 turns the whole number into units and another makes up for the scale
          // cancelled by the division: 12 x 100000000 / 123500 rounds to 9717 units, or 0.9717.
          StoreUnitsResult(result, RoundedDivide(Int128(a.Exact) * 100000000, y));
        }
        return;
    }
  }
  switch (op) {
    case kOpAdd: StoreExactResult(result, Int128(a.Exact) + b.Exact); return;
    case kOpSubtract: StoreExactResult(result, Int128(a.Exact) - b.Exact); return;
    case kOpMultiply: StoreExactResult(result, Int128(a.Exact) * b.Exact); return;
    // Whole numbers divide into a float, so no fraction is lost: 12 / 8 is 1.5.
    default: StoreFloatResult(result, static_cast<long double>(a.Exact) / static_cast<long double>(b.Exact)); return;
  }
}

// Text + text: the left text followed by the right one (a NULL text is empty), within the result's buffer.
void Concatenate(const TExpToken& l, const TExpToken& r, TExpToken& result) {
  char* out = reinterpret_cast<char*>(result.Value());
  // One byte is kept back for the terminating zero. The left text takes its share first and the
  // right one gets what remains: with room for 5, "abcd" + "xyz" becomes "abcdx".
  const Integer room = result.ValueCapacity() - 1;
  const Integer n1 = std::min(TextLengthOf(l), room);
  const Integer n2 = std::min(TextLengthOf(r), room - n1);
  // The result is a node of its own, so neither operand's buffer is overwritten while it is read.
  std::memmove(out, TextOf(l), static_cast<size_t>(n1));
  std::memmove(out + n1, TextOf(r), static_cast<size_t>(n2));
  out[n1 + n2] = 0;
  CutTextInPlace(out, n1 + n2);
  // Two NULL texts add up to an empty text, not to NULL.
  result.IsNull = 0;
}

// Argument 0 is the value tested and the others are what it is tested against. Each predicate
// works out its positive form and its NOT form flips the finished truth, so a NULL that makes LIKE
// false makes NOT LIKE true.
void EvaluateList(TExpToken* node, const Byte* record, void* context, TColumnValueCallback callback,
                  LongWord locale) {
  TExpToken* value = node->GetArgument(0);
  const Byte code = node->Code;
  bool truth = false;
  switch (code) {
    case kOpLike:
    case kOpNotLike: {
      TExpToken* pattern = node->GetArgument(1);
      EvaluateExpression(value, record, context, callback, locale);
      EvaluateExpression(pattern, record, context, callback, locale);
      char escape = 0;
      // Only the first byte of the escape text counts. An empty one leaves escape at 0, the same
      // as having no ESCAPE.
      if (TExpToken* e = node->GetArgument(2)) {
        if (e->Kind != kKindConstant) EvaluateExpression(e, record, context, callback, locale);
        const char first = TextOf(*e)[0];
        // A double-byte character cannot be a one-byte escape; such an argument escapes nothing.
        if (!IsLeadByte(first)) escape = first;
      }
      if (!value->IsNull && !pattern->IsNull) truth = MatchLikePattern(locale, TextOf(*value), TextOf(*pattern), escape);
      if (code == kOpNotLike) truth = !truth;
      break;
    }
    case kOpInList:
    case kOpNotInList:
      EvaluateExpression(value, record, context, callback, locale);
      // Stops at the first match, so later items are not evaluated. By the rules of
      // CompareByOperator a NULL value matches a NULL item.
      for (Integer i = 1; i < node->ArgumentCount() && !truth; ++i) {
        TExpToken* item = node->GetArgument(i);
        if (!item) continue;
        EvaluateExpression(item, record, context, callback, locale);
        truth = CompareByOperator(kOpEqual, *value, *item, locale);
      }
      if (code == kOpNotInList) truth = !truth;
      break;
    case kOpInSelect:
    case kOpNotInSelect: {
      const TExpToken* holder = node->GetArgument(1);
      // Owner is a general pointer, so the cast finds out whether a query really hangs on the
      // node. The tested value is not evaluated here: the query gets the whole node together with
      // the record and the callback.
      TInSubQuery* query = holder ? dynamic_cast<TInSubQuery*>(holder->Owner) : nullptr;
      if (!query) RaiseInternal("IN sub-query without a query");
      truth = query->ExecuteInSubQuery(node, record, context, callback, locale);
      if (code == kOpNotInSelect) truth = !truth;
      break;
    }
    case kOpBetween:
    case kOpNotBetween: {
      TExpToken* low = node->GetArgument(1);
      TExpToken* high = node->GetArgument(2);
      EvaluateExpression(value, record, context, callback, locale);
      EvaluateExpression(low, record, context, callback, locale);
      EvaluateExpression(high, record, context, callback, locale);
      // Both bounds are included. A range written backwards holds nothing: 15 BETWEEN 20 AND 13
      // fails at 15 >= 20.
      truth = CompareByOperator(kOpGreaterEqual, *value, *low, locale) &&
              CompareByOperator(kOpLessEqual, *value, *high, locale);
      if (code == kOpNotBetween) truth = !truth;
      break;
    }
    default:
      RaiseInternal("unknown list operator");
  }
  StoreBoolean(*node, truth);
}

}  // namespace

// Two NULLs are equal and a NULL differs from every value, so = and <> need only the flags. Under
// the ordering operators a NULL beside a text goes on to be compared as an empty text, so NULL <
// 'M' is true; for other types the answer is false, except that >= and <= hold for two NULLs.
bool CompareByOperator(Byte Operator, const TExpToken& Left, const TExpToken& Right, LongWord LocaleID) {
  const bool ln = Left.IsNull != 0;
  const bool rn = Right.IsNull != 0;
  const bool text = IsTextNode(Left);
  if (ln || rn) {
    switch (Operator) {
      case kOpEqual: return ln && rn;
      case kOpNotEqual: return !(ln && rn);
      case kOpGreater: case kOpLess:
        if (!text) return false;
        break;
      default:
        if (!text) return ln && rn;
        break;
    }
  }
  bool comparable = false;
  const int c = CompareValues(Operator, Left, Right, LocaleID, comparable);
  if (!comparable) RaiseInternal("values of types " + std::to_string(Left.DataType) + " and " +
                                 std::to_string(Right.DataType) + " cannot be compared");
  return TruthOf(Operator, c);
}

void EvaluateUnaryOperator(Byte Operator, const TExpToken& Operand, TExpToken& Result) {
  Result.IsNull = 0;
  // Comes before the NULL test because NOT of NULL is TRUE, while a sign before NULL gives NULL.
  if (Operator == kOpNot) {
    StoreBoolean(Result, !IsTrueValue(Operand));
    return;
  }
  if (Operand.IsNull) {
    SetNullValue(Result);
    return;
  }
  const Byte t = Operand.DataType;
  if (Operator == kOpPlusSign) {
    // The copy is skipped when a node is its own operand, since memcpy must not be given
    // overlapping memory, and its length is bounded by the result's buffer.
    if (&Result != &Operand) std::memcpy(Result.Value(), Operand.Value(), static_cast<size_t>(std::min(Operand.DataSize(), Result.ValueCapacity())));
    if (t == kTypeBcd) StoreUnitsResult(Result, ReadNumber(Operand).Units);
    return;
  }
  switch (t) {
    case kTypeFloat: case kTypeTimestamp:
      // Negating a double cannot leave its range, so it is stored directly. The exact types go
      // through 128 bits and a range check, because -(-32768) is 32768 and no longer fits a
      // SmallInt.
      StoreValue<double>(Result.Value(), -LoadValue<double>(Operand.Value()));
      return;
    case kTypeBcd:
      StoreUnitsResult(Result, -Int128(ReadNumber(Operand).Units));
      return;
    case kTypeDate: case kTypeTime:
      StoreExactResult(Result, -Int128(LoadValue<Integer>(Operand.Value())));
      return;
    default:
      if (!IsExactNumberType(t)) RaiseInternal("operand of a sign is not a number");
      StoreExactResult(Result, -Int128(ReadNumber(Operand).Exact));
      return;
  }
}

// The order of the tests matters: comparisons, AND, OR and text addition have NULL rules of their
// own and must be answered before the general rule that a NULL operand makes the result NULL.
void EvaluateBinaryOperator(Byte Operator, const TExpToken& Left, const TExpToken& Right, TExpToken& Result,
                            LongWord LocaleID) {
  Result.IsNull = 0;
  if (IsComparison(Operator)) {
    StoreBoolean(Result, CompareByOperator(Operator, Left, Right, LocaleID));
    return;
  }
  if (Operator == kOpAnd || Operator == kOpOr) {
    const bool a = IsTrueValue(Left), b = IsTrueValue(Right);
    StoreBoolean(Result, Operator == kOpAnd ? (a && b) : (a || b));
    return;
  }
  if (Operator == kOpAdd && (IsTextNode(Left) || IsTextNode(Right))) {
    Concatenate(Left, Right, Result);
    return;
  }
  if (Left.IsNull || Right.IsNull) {
    SetNullValue(Result);
    return;
  }
  // Arithmetic treats an operator it does not name as division, so unknown codes have to be
  // stopped here.
  if (Operator < kOpAdd || (Operator > kOpDivide && Operator != kOpMod)) RaiseInternal("unknown operator");
  Arithmetic(Operator, Left, Right, Result);
}

// Any operator other than <> is answered as =. NULL equals only NULL, not an empty text, and the
// partial length plays no part then. With a length of 3 and case ignored, "Smith" equals "smi".
void CompareTextOperands(Byte Operator, Word PartialLength, bool CaseInsensitive, const TExpToken& Left,
                         const TExpToken& Right, TExpToken& Result, LongWord LocaleID) {
  Result.IsNull = 0;
  const bool ln = Left.IsNull != 0;
  const bool rn = Right.IsNull != 0;
  bool equal;
  if (ln || rn) {
    equal = ln && rn;
  } else {
    equal = CompareLocaleText(LocaleID, TextOf(Left), TextOf(Right), CaseInsensitive, PartialLength) == 0;
  }
  StoreBoolean(Result, Operator == kOpNotEqual ? !equal : equal);
}

void EvaluateExpression(TExpToken* Node, const Byte* RecordBuffer, void* Context, TColumnValueCallback Callback,
                        LongWord LocaleID) {
  if (!Node) RaiseInternal("missing operand");
  TExpToken& n = *Node;
  switch (n.Kind) {
    case kKindUnary:
      // The tree is reused from record to record, so the flag may still be set from a NULL in an
      // earlier one.
      n.IsNull = 0;
      EvaluateExpression(n.Left, RecordBuffer, Context, Callback, LocaleID);
      EvaluateUnaryOperator(n.Code, *n.Left, n);
      return;
    case kKindBinary:
      n.IsNull = 0;
      EvaluateExpression(n.Left, RecordBuffer, Context, Callback, LocaleID);
      if (n.Code == kOpAnd || n.Code == kOpOr) {
        // A NULL operand counts as false; the right operand is skipped once the left one decides.
        const bool left = IsTrueValue(*n.Left);
        // One test for both operators: AND is decided by a false left side (false == false) and OR
        // by a true one (true == true). In either case the left truth is the result.
        if (left == (n.Code == kOpOr)) {
          StoreBoolean(n, left);
          return;
        }
        EvaluateExpression(n.Right, RecordBuffer, Context, Callback, LocaleID);
        // Here the left side was true for AND or false for OR, so the right side alone gives the
        // answer.
        StoreBoolean(n, IsTrueValue(*n.Right));
        return;
      }
      EvaluateExpression(n.Right, RecordBuffer, Context, Callback, LocaleID);
      if (n.Code == kOpAdd && IsTextNode(*n.Left) && IsTextNode(*n.Right)) {
        // Each size includes a terminating zero and the sum needs only one: 'abc' (4) + 'son' (4)
        // takes 7. This has to follow both evaluations, as a memo column gets its size from the
        // record, and precede the call that fills the buffer.
        n.SetDataSize(n.Left->DataSize() + n.Right->DataSize() - 1);
        n.Scale = 0;
      }
      EvaluateBinaryOperator(n.Code, *n.Left, *n.Right, n, LocaleID);
      return;
    case kKindCompare:
      n.IsNull = 0;
      EvaluateExpression(n.Left, RecordBuffer, Context, Callback, LocaleID);
      EvaluateExpression(n.Right, RecordBuffer, Context, Callback, LocaleID);
      if (IsTextNode(*n.Left)) {
        // Clamped before narrowing, as 70000 would otherwise wrap to 4464 as a Word; a negative
        // length becomes 0, which means the whole texts.
        CompareTextOperands(n.Code, static_cast<Word>(std::clamp<Integer>(n.PartialLength, 0, 65535)),
                            n.CaseInsensitive != 0, *n.Left, *n.Right, n, LocaleID);
      } else {
        EvaluateBinaryOperator(n.Code, *n.Left, *n.Right, n, LocaleID);
      }
      return;
    case kKindExtended:
      n.IsNull = 0;
      EvaluateList(Node, RecordBuffer, Context, Callback, LocaleID);
      return;
    case kKindColumn:
      // Checked only when a column is reached, so a tree without columns can be evaluated with no
      // callback.
      if (!Callback) {
        RaiseEngineError(kExpressionInternalError, "Internal error: Column \"" + n.Name + "\" specified illegally",
                         "", "", 0, 0);
      }
      Callback(Context, RecordBuffer, Node);
      // Whatever the record held, a text read from it ends inside its buffer.
      if (IsTextNode(n) && n.DataSize() > 0) n.Value()[std::min(n.DataSize(), n.ValueCapacity()) - 1] = 0;
      return;
    case kKindFunction:
      n.IsNull = 0;
      EvaluateFunction(Node, RecordBuffer, Context, Callback, LocaleID);
      return;
    // A constant already carries its value, so there is nothing to compute.
    default:
      return;
  }
}
