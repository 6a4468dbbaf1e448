/*
 * Builds a second tree from a parsed one, arranged so that testing a record costs as little as
 * possible. Operands that refer to no column are evaluated once and replaced by constants, in a
 * comparison converted to the type of its left side. Comparisons, LIKE patterns and IN or BETWEEN
 * lists are then rewritten where a simpler form gives the same answer, for instance a prefix test
 * or a comparison decided in advance. The links of the source tree are left alone, but evaluation
 * writes results into its nodes, so two threads must not prepare the same tree at once. The result
 * belongs to the caller.
 */
#include "db/expr/expression_prepare.h"

#include <cmath>
#include <memory>
#include <vector>

#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_values.h"
#include "db/expr/value_conversion.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"

namespace {

// Frees a node with everything below it, so an exception raised while folding also releases the
// part of the new tree built so far.
struct TTreeFree {
  void operator()(TExpToken* tree) const { FreeExpressionTree(tree); }
};
using TTree = std::unique_ptr<TExpToken, TTreeFree>;

// Relies on the comparison codes being consecutive, from = to <=.
bool IsComparisonCode(Byte code) { return code >= kOpEqual && code <= kOpLessEqual; }

bool IsCaseFunction(const TExpToken* n) {
  return n && n->Kind == kKindFunction && (n->Code == kFnUpper || n->Code == kFnLower);
}

// Only a function applied directly to a column qualifies: UPPER(Name) does, UPPER(a || b) does
// not.
bool IsCaseFunctionOfColumn(const TExpToken* n) {
  return IsCaseFunction(n) && n->ArgumentCount() == 1 && n->GetArgument(0) &&
         n->GetArgument(0)->Kind == kKindColumn;
}

bool IsStringConstant(const TExpToken* n) { return n && n->Kind == kKindConstant && n->DataType == kTypeString; }

// The pairs CoerceNumericValue brings together.
bool IsCoerciblePair(Byte source, Byte target) {
  // The pairs are not symmetric: a whole-number target accepts a boolean, but a boolean target
  // accepts only exact numbers. A string target is never coerced to.
  const bool number = IsNumberType(source);
  switch (target) {
    case kTypeBoolean: return IsExactNumberType(source);
    case kTypeSmallInt: case kTypeInteger: case kTypeWord: case kTypeLargeInt:
      return number || source == kTypeBoolean;
    case kTypeFloat: case kTypeBcd: return number;
    case kTypeDate: return source == kTypeTimestamp;
    case kTypeTimestamp: return source == kTypeDate;
    default: return false;
  }
}

// Gives the constant the source position and owner of the node it stands for; type, size and value
// are left to the caller.
TTree NewConstant(const TExpToken& like) {
  TTree c(new TExpToken);
  c->Kind = kKindConstant;
  c->Line = like.Line;
  c->Column = like.Column;
  c->Owner = like.Owner;
  return c;
}

TTree BooleanConstant(const TExpToken& like, bool value) {
  TTree c = NewConstant(like);
  c->Text = value ? "TRUE" : "FALSE";
  c->DataType = kTypeBoolean;
  // Stored as one two-byte Word, the same layout as a parsed TRUE or FALSE.
  c->SetDataSize(2);
  StoreValue<Word>(c->Value(), value ? 1 : 0);
  return c;
}

// The value brought to the target's type (EvaluateToConstant steps 3 and 4).
TTree BringToType(const TExpToken& target, const TExpToken& value) {
  TTree c = NewConstant(value);
  c->Text = value.Text;
  c->AssignValue(value);
  // Strings, values already of the right type and pairs without a conversion stay as they are, so
  // a caller cannot assume that the result has the target's type.
  if (value.DataType == kTypeString || value.DataType == target.DataType ||
      !IsCoerciblePair(value.DataType, target.DataType)) {
    return c;
  }
  // A NULL skips the conversion but still takes on the target's type, size and scale below.
  if (!value.IsNull) {
    Byte converted[sizeof(TBcd) + 8] = {};
    bool clamped = false;
    CoerceNumericValue(value.DataType, value.Value(), target.DataType, target.Scale, converted, clamped);
    // A conversion can succeed and still change the value, as when 3.5 is brought to Integer. This
    // is checked only for exact targets.
    const bool exact = !IsExactNumberType(target.DataType) || FitsExactType(value.DataType, value.Value(), target.DataType);
    // Clears the longer of the old and new sizes, within the capacity, so that no bytes of the
    // former value survive when eight bytes shrink to four. DataSize is still the old size here,
    // so SetDataSize has to come later.
    std::memset(c->Value(), 0, static_cast<size_t>(std::min(c->ValueCapacity(), std::max(c->DataSize(), target.DataSize()))));
    std::memcpy(c->Value(), converted, static_cast<size_t>(std::clamp<Integer>(target.DataSize(), 0, sizeof converted)));
    // PrepareComparison and PrepareList read this flag to decide whether the converted value may
    // be used at all.
    c->ValueLost = (clamped || !exact) ? 1 : 0;
  }
  c->DataType = target.DataType;
  c->SubType = target.SubType;
  c->SetDataSize(target.DataSize());
  c->Scale = target.Scale;
  return c;
}

// The expression evaluated once into a constant of its own type.
TTree Evaluated(TExpToken* expression, const Byte* record, void* context, TColumnValueCallback callback,
                LongWord locale) {
  // Evaluation leaves its result in the expression's own node, from which it is copied. A null
  // record is acceptable only for expressions without column references.
  EvaluateExpression(expression, record, context, callback, locale);
  TTree c = NewConstant(*expression);
  c->Text = ExpressionToText(expression);
  c->AssignValue(*expression);
  return c;
}

// The floor and ceiling of a number that is not NULL; false for a float that is not a number.
bool WholeBounds(const TExpToken& n, Int128& floor_value, Int128& ceiling_value) {
  const TNumber v = ReadNumber(n);
  switch (v.Kind) {
    case nkExact: floor_value = ceiling_value = v.Exact; return true;
    case nkBcd:
      // Units are ten-thousandths and C++ division truncates toward zero, so a negative remainder
      // needs one less for the floor. For -2.5 the units are -25000: the quotient is -2 and the
      // remainder -5000, giving floor -3 and ceiling -2.
      floor_value = v.Units / 10000 - (v.Units % 10000 < 0 ? 1 : 0);
      ceiling_value = v.Units / 10000 + (v.Units % 10000 > 0 ? 1 : 0);
      return true;
    case nkFloat: {
      // Must come before the casts below, since converting a NaN to an integer is undefined. The
      // clamp does the same service for infinities.
      if (std::isnan(v.Float)) return false;
      // Anything beyond the 64-bit range lies beyond every whole-number type alike.
      const long double limit = 1.0e20L;
      const long double f = std::clamp(std::floor(v.Float), -limit, limit);
      const long double c = std::clamp(std::ceil(v.Float), -limit, limit);
      floor_value = static_cast<Int128>(f);
      ceiling_value = static_cast<Int128>(c);
      return true;
    }
    default: return false;
  }
}

// Any type not named here is given the full 64-bit range.
void RangeOfType(Byte type, Int128& lo, Int128& hi) {
  switch (type) {
    case kTypeSmallInt: lo = -32768; hi = 32767; return;
    case kTypeWord: lo = 0; hi = 65535; return;
    case kTypeInteger: lo = std::numeric_limits<Integer>::min(); hi = std::numeric_limits<Integer>::max(); return;
    default: lo = kInt64Min; hi = kInt64Max; return;
  }
}

const char* ComparisonText(Byte code) {
  switch (code) {
    case kOpEqual: return "=";
    case kOpNotEqual: return "<>";
    case kOpGreater: return ">";
    case kOpLess: return "<";
    case kOpGreaterEqual: return ">=";
    default: return "<=";
  }
}

// Holds the settings of one preparation while Prepare recurses through the source. The recursion
// is as deep as the tree, which the parser limits to kMaxExpressionDepth.
class TPreparer {
 public:
  TPreparer(void* context, TColumnValueCallback callback, LongWord locale, bool no_case, bool no_partial)
      : context_(context), callback_(callback), locale_(locale), no_case_(no_case), no_partial_(no_partial) {}

  // Copies the node and prepares its children. Folding is mostly decided by the parent, which
  // knows the wanted type, so a root such as 1 = 1 remains a comparison node. A null source gives
  // a null result.
  TTree Prepare(TExpToken* source) {
    if (!source) return nullptr;
    switch (source->Kind) {
      case kKindUnary: {
        if (!HasColumnReference(source->Left)) return Fold(*source, source);
        TTree n = Copy(*source);
        SetLeft(*n, Prepare(source->Left));
        return n;
      }
      case kKindBinary:
        if (IsComparisonCode(source->Code)) return PrepareComparison(source);
        return PrepareOperands(source, false);
      case kKindCompare:
        return PrepareOperands(source, true);
      case kKindExtended:
        if (source->Code == kOpLike || source->Code == kOpNotLike) return PrepareLike(source);
        if (source->Code == kOpInSelect || source->Code == kOpNotInSelect) return PrepareArguments(source, true);
        return PrepareList(source);
      case kKindColumn:
      case kKindConstant:
        return Copy(*source);
      case kKindFunction:
        return PrepareArguments(source, false);
      default:
        return nullptr;
    }
  }

  // The target may be the expression itself; the types then agree and the value comes back
  // unconverted.
  TTree Fold(const TExpToken& target, TExpToken* expression) {
    TTree value = Evaluated(expression, nullptr, context_, callback_, locale_);
    return BringToType(target, *value);
  }

 private:
  // A new node like the source, without operands and arguments.
  static TTree Copy(const TExpToken& source) {
    TTree n(new TExpToken);
    n->Assign(source);
    n->Line = source.Line;
    n->Column = source.Column;
    n->CustomFunction = source.CustomFunction;
    // The links must not point into the source, because freeing the copy would then free the
    // source's nodes as well.
    n->Parent = nullptr;
    n->Left = nullptr;
    n->Right = nullptr;
    n->Arguments.clear();
    return n;
  }

  // Does not free a child that is already there; code that replaces an operand has to free the old
  // one first. The same holds for SetRight.
  static void SetLeft(TExpToken& n, TTree child) {
    if (child) child->Parent = &n;
    n.Left = child.release();
  }
  static void SetRight(TExpToken& n, TTree child) {
    if (child) child->Parent = &n;
    n.Right = child.release();
  }
  static void SetArgument(TExpToken& n, Integer index, TTree child) {
    if (child) child->Parent = &n;
    n.SetArgument(index, child.release());
  }
  static void FreeOperands(TExpToken& n) {
    FreeExpressionTree(n.Left);
    FreeExpressionTree(n.Right);
    for (TExpToken*& argument : n.Arguments) FreeExpressionTree(argument);
    n.Arguments.clear();
  }

  TTree PrepareOrFold(const TExpToken& target, TExpToken* source) {
    if (!source) return nullptr;
    if (HasColumnReference(source)) return Prepare(source);
    return Fold(target, source);
  }

  // With compare set, the right side is folded to the type of the left one, which is prepared but
  // not folded as a whole. Otherwise each operand is folded to its own type, so Qty + 2 * 3
  // becomes Qty plus the constant 6.
  TTree PrepareOperands(TExpToken* source, bool compare) {
    TTree n = Copy(*source);
    if (compare) {
      SetLeft(*n, Prepare(source->Left));
      SetRight(*n, source->Left ? PrepareOrFold(*source->Left, source->Right) : Prepare(source->Right));
    } else {
      if (source->Left) SetLeft(*n, PrepareOrFold(*source->Left, source->Left));
      if (source->Right) SetRight(*n, PrepareOrFold(*source->Right, source->Right));
    }
    return n;
  }

  // With always set, the arguments themselves are never folded; this is used for IN (SELECT ...),
  // whose second argument stands for a query.
  TTree PrepareArguments(TExpToken* source, bool always) {
    TTree n = Copy(*source);
    for (Integer i = 0; i < source->ArgumentCount(); ++i) {
      TExpToken* argument = source->GetArgument(i);
      if (!argument) {
        // An absent argument keeps its place, since arguments are found by index.
        n->SetArgument(i, nullptr);
        continue;
      }
      // The WHEN and THEN lists of a CASE stay lists; their items are folded one by one.
      const bool is_list = argument->Kind == kKindFunction &&
                           (argument->Code == kFnCaseWhenList || argument->Code == kFnCaseThenList);
      SetArgument(*n, i, (always || is_list) ? Prepare(argument) : PrepareOrFold(*argument, argument));
    }
    return n;
  }

  // Turns the node into a comparison of two constants that decides every record alike: with = (and LIKE)
  // TRUE = want, with <> (and NOT LIKE) TRUE <> not want.
  static void MakeDecided(TExpToken& n, bool want) {
    // Frees the operands first, so pointers or references a caller holds to them are dead
    // afterwards. Every code other than <> becomes =.
    FreeOperands(n);
    n.Kind = kKindBinary;
    n.Code = (n.Code == kOpNotEqual) ? kOpNotEqual : kOpEqual;
    n.Text = ComparisonText(n.Code);
    n.PartialLength = 0;
    SetLeft(n, BooleanConstant(n, true));
    SetRight(n, BooleanConstant(n, n.Code == kOpEqual ? want : !want));
  }

  // A whole-number operand against a constant its type cannot hold: = and <> are decided, the bound of an
  // ordering moves to the whole number that gives the same answer for every value of the type.
  static void DecideExactly(TExpToken& n, const TExpToken& left, const TExpToken& raw) {
    Int128 f, c;
    if (!WholeBounds(raw, f, c)) return;
    if (n.Code == kOpEqual || n.Code == kOpNotEqual) {
      // No whole number equals 3.5, so Qty = 3.5 becomes TRUE = FALSE, and Qty <> 3.5 becomes TRUE
      // <> FALSE, which is true.
      MakeDecided(n, n.Code == kOpNotEqual);
      return;
    }
    Int128 lo, hi;
    RangeOfType(left.DataType, lo, hi);
    Byte op = n.Code;
    // For 3.5 the ceiling serves < and >=, giving Qty < 4 and Qty >= 4, and the floor serves > and
    // <=, giving Qty > 3 and Qty <= 3.
    Int128 bound = (op == kOpLess || op == kOpGreaterEqual) ? c : f;
    // A bound outside the type moves to its edge, with the operator chosen to keep the answer. For
    // a SmallInt, < 40000 becomes <= 32767 and accepts every value, while < -40000 becomes <
    // -32768 and accepts none. The other branch mirrors this.
    if (op == kOpLess || op == kOpLessEqual) {
      if (bound > hi) { op = kOpLessEqual; bound = hi; }
      else if (bound < lo) { op = kOpLess; bound = lo; }
    } else {
      if (bound < lo) { op = kOpGreaterEqual; bound = lo; }
      else if (bound > hi) { op = kOpGreater; bound = hi; }
    }
    TTree constant = NewConstant(raw);
    // The bound now lies within the type's range, so the cast to 64 bits loses nothing.
    constant->Text = IntToStr(static_cast<Int64>(bound));
    constant->DataType = left.DataType;
    constant->SubType = left.SubType == kSubAutoInc ? 0 : left.SubType;
    constant->SetDataSize(left.DataSize());
    StoreExactResult(*constant, bound);
    FreeExpressionTree(n.Right);
    SetRight(n, std::move(constant));
    n.Code = op;
    n.Text = ComparisonText(op);
  }

  TTree PrepareComparison(TExpToken* source) {
    TTree n = Copy(*source);
    TExpToken* left = source->Left;
    TExpToken* right = source->Right;
    // UPPER(Name) = UPPER('x') already ignores case, so the node is marked for it. Both sides must
    // use the same function; UPPER against LOWER is not marked.
    if (IsCaseFunctionOfColumn(left) && IsCaseFunction(right) && right->Code == left->Code) n->CaseInsensitive = 1;
    SetLeft(*n, Prepare(left));
    if (!left || !right || HasColumnReference(right)) {
      SetRight(*n, Prepare(right));
    } else {
      // The unconverted value is kept beside the converted one, because DecideExactly needs the
      // digits that the conversion lost.
      TTree raw = Evaluated(right, nullptr, context_, callback_, locale_);
      TTree typed = BringToType(*left, *raw);
      const bool lost = typed->ValueLost && !raw->IsNull && IsExactNumberType(left->DataType) &&
                        IsNumberType(raw->DataType);
      SetRight(*n, std::move(typed));
      if (lost) {
        DecideExactly(*n, *left, *raw);
        return n;
      }
    }
    // Tested on the prepared operands, so a right side that was an expression counts too once it
    // has been folded to a string constant.
    if ((n->Code == kOpEqual || n->Code == kOpNotEqual) && n->Left && IsTextNode(*n->Left) &&
        IsStringConstant(n->Right)) {
      TExpToken& constant = *n->Right;
      const AnsiString text = TextOf(constant);
      const bool trailing = IsTrailingWildcardPattern(text, '*', 0);
      // A trailing "*" turns the node into a compare node even when partial matching is off; the
      // stars then remain part of the text.
      if (no_case_ || trailing) {
        n->Kind = kKindCompare;
        n->CaseInsensitive = (no_case_ || n->CaseInsensitive) ? 1 : 0;
        n->PartialLength = 0;
        if (trailing && !no_partial_) {
          size_t keep = text.size();
          while (keep > 0 && text[keep - 1] == '*') --keep;  // '*' is never a trail byte
          if (keep == 0) {
            // The pattern is nothing but stars and matches everything. This frees the node that
            // constant refers to, so the method returns at once.
            MakeDecided(*n, n->Code == kOpEqual);
            return n;
          }
          // The stars are cut off in place: 'AB**' keeps 2 bytes, gets its terminator at index 2
          // and a PartialLength of 2.
          constant.Value()[keep] = 0;
          n->PartialLength = static_cast<Integer>(keep);
        }
      }
    }
    return n;
  }

  // The literal prefix of a LIKE pattern whose only wildcards are a run of "%" at its end, escapes resolved;
  // false for any other pattern.
  static bool LikePrefix(const AnsiString& pattern, char escape, AnsiString& prefix) {
    prefix.clear();
    for (size_t i = 0; i < pattern.size();) {
      // Steps by whole characters, so the second byte of a double-byte character is never taken
      // for a wildcard or the escape.
      const size_t len = CharLengthAt(pattern, i);
      const char c = pattern[i];
      // An escape in last place has nothing to protect and is kept as a literal. With escape "!",
      // the pattern 'A!%%' gives the prefix 'A%'.
      if (len == 1 && escape != 0 && c == escape && i + 1 < pattern.size()) {
        const size_t next = CharLengthAt(pattern, i + 1);
        prefix.append(pattern, i + 1, next);
        i += 1 + next;
        continue;
      }
      if (len == 1 && c == '_') return false;
      if (len == 1 && c == '%') {
        for (size_t j = i; j < pattern.size(); ++j) {
          if (pattern[j] != '%') return false;
        }
        return true;
      }
      prefix.append(pattern, i, len);
      i += len;
    }
    return false;
  }

  TTree PrepareLike(TExpToken* source) {
    TTree n = Copy(*source);
    TExpToken* value = source->GetArgument(0);
    TExpToken* pattern = source->GetArgument(1);
    TExpToken* escape = source->GetArgument(2);
    if (IsCaseFunctionOfColumn(value) && IsCaseFunction(pattern) && pattern->Code == value->Code) {
      n->CaseInsensitive = 1;
    }
    SetArgument(*n, 0, Prepare(value));
    SetArgument(*n, 1, value ? PrepareOrFold(*value, pattern) : Prepare(pattern));
    char escape_char = 0;
    if (escape) {
      SetArgument(*n, 2, PrepareOrFold(*escape, escape));
      const TExpToken* e = n->GetArgument(2);
      // A double-byte escape character is ignored, leaving 0 for no escape. A non-constant escape
      // is unknown until evaluation, so the LIKE stays.
      if (e && e->Kind == kKindConstant && !IsLeadByte(TextOf(*e)[0])) escape_char = TextOf(*e)[0];
      if (e && e->Kind != kKindConstant) return n;
    }
    TExpToken* p = n->GetArgument(1);
    if (!IsStringConstant(p) || p->IsNull) return n;
    const AnsiString text = TextOf(*p);
    AnsiString prefix;
    // The search for "_" is by byte and also finds an escaped one or one that is a second byte;
    // such patterns just stay LIKE, which costs speed but not correctness.
    if (!IsTrailingWildcardPattern(text, '%', escape_char) || text.find('_') != AnsiString::npos ||
        !LikePrefix(text, escape_char, prefix)) {
      return n;
    }
    n->Kind = kKindCompare;
    n->Code = source->Code == kOpLike ? kOpEqual : kOpNotEqual;
    n->Text = ComparisonText(n->Code);
    TExpToken* tested = n->Arguments[0];
    // The tested value and the pattern move to Left and Right, so their slots are emptied before
    // the remaining arguments are freed.
    n->Arguments[0] = nullptr;
    n->Arguments[1] = nullptr;
    for (TExpToken*& argument : n->Arguments) FreeExpressionTree(argument);  // the escape argument
    n->Arguments.clear();
    n->Left = tested;
    n->Right = p;
    if (prefix.empty()) {
      MakeDecided(*n, n->Code == kOpEqual);
      return n;
    }
    // The prefix is never longer than the pattern it came from, so it fits in the pattern's own
    // buffer with its terminator. Name LIKE 'AB%' ends as = 'AB' with a PartialLength of 2.
    std::memcpy(p->Value(), prefix.c_str(), prefix.size() + 1);
    n->PartialLength = static_cast<Integer>(prefix.size());
    return n;
  }

  TTree PrepareList(TExpToken* source) {
    TTree n = Copy(*source);
    TExpToken* tested = source->GetArgument(0);
    // Case can be ignored only if the tested column and every listed value use the same case
    // function; one plain value is enough to prevent it.
    bool same_case = IsCaseFunctionOfColumn(tested) && source->ArgumentCount() > 1;
    for (Integer i = 1; i < source->ArgumentCount() && same_case; ++i) {
      const TExpToken* a = source->GetArgument(i);
      same_case = IsCaseFunction(a) && a->Code == tested->Code;
    }
    if (same_case) n->CaseInsensitive = 1;
    SetArgument(*n, 0, Prepare(tested));
    for (Integer i = 1; i < source->ArgumentCount(); ++i) {
      TExpToken* item = source->GetArgument(i);
      if (!item || !tested || HasColumnReference(item)) {
        SetArgument(*n, i, Prepare(item));
        continue;
      }
      TTree raw = Evaluated(item, nullptr, context_, callback_, locale_);
      TTree typed = BringToType(*tested, *raw);
      // A value the tested type cannot hold keeps its own type, so that it is compared exactly.
      const bool lost = typed->ValueLost && IsExactNumberType(tested->DataType) && IsNumberType(raw->DataType);
      // In Qty IN (1, 3.5) the 1 takes Qty's type and 3.5 keeps its own. One item cannot decide
      // the whole list, so DecideExactly is not used here.
      SetArgument(*n, i, lost ? std::move(raw) : std::move(typed));
    }
    return n;
  }

  void* context_;
  TColumnValueCallback callback_;
  LongWord locale_;
  bool no_case_;
  bool no_partial_;
};

}  // namespace

// The caller keeps the ownership of Tree and receives a separate tree to free; a null Tree gives
// null.
TExpToken* PrepareExpression(TExpToken* Tree, void* Context, TColumnValueCallback Callback, LongWord LocaleID,
                             bool CaseInsensitive, bool NoPartialCompare) {
  TPreparer preparer(Context, Callback, LocaleID, CaseInsensitive, NoPartialCompare);
  return preparer.Prepare(Tree).release();
}

// Unlike the folding above, this takes a record, so the expression may refer to columns. A value
// that did not fit the target is flagged in the result's ValueLost.
TExpToken* EvaluateToConstant(const TExpToken& Target, TExpToken* Expression, const Byte* RecordBuffer, void* Context,
                              TColumnValueCallback Callback, LongWord LocaleID) {
  TTree value = Evaluated(Expression, RecordBuffer, Context, Callback, LocaleID);
  return BringToType(Target, *value).release();
}

// Accepts patterns whose unescaped wildcards all stand at the end: 'AB%' and 'AB%%' pass, 'A%B%'
// does not. An empty pattern fails.
bool IsTrailingWildcardPattern(const AnsiString& Pattern, char Wildcard, char Escape) {
  // Character positions, 1-based as the rule counts them.
  std::vector<size_t> starts;
  for (size_t i = 0; i < Pattern.size(); i += CharLengthAt(Pattern, i)) starts.push_back(i);
  const size_t n = starts.size();
  if (n == 0) return false;
  auto single = [&](size_t pos, char c) {
    const size_t at = starts[pos - 1];
    return CharLengthAt(Pattern, at) == 1 && Pattern[at] == c;
  };
  auto wildcard = [&](size_t pos) { return single(pos, Wildcard); };
  auto escape = [&](size_t pos) { return Escape != 0 && single(pos, Escape); };
  // A pattern that begins with a wildcard passes only if it holds nothing else, so '%%' passes and
  // '%A%' fails.
  if (wildcard(1) && Wildcard != Escape) {
    for (size_t p = 1; p <= n; ++p) {
      if (!wildcard(p)) return false;
    }
    return true;
  }
  auto next_wildcard = [&](size_t from) {
    for (size_t p = from; p <= n; ++p) {
      if (wildcard(p)) return p;
    }
    // Positions start at 1, so 0 can stand for none found.
    return size_t{0};
  };
  size_t w = next_wildcard(1);
  if (w == 0) return false;
  if (w == n) return !(w > 1 && escape(w - 1));
  for (;;) {
    // A wildcard before the end is tolerated if another follows directly or an escape precedes it.
    // In 'A!%B%' with escape "!", the one at 3 is escaped and the search goes on to 5, the last
    // position, which is accepted. w grows in each round, so the loop ends.
    const bool accepted = (w < n && wildcard(w + 1)) || (w > 1 && escape(w - 1));
    if (!accepted) return false;
    const size_t next = next_wildcard(w + 1);
    if (next == 0) return false;
    if (next == n) return !escape(next - 1) && next >= 3;
    w = next;
  }
}
