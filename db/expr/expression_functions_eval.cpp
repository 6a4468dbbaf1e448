// EvaluateFunction and its text, choice and date themes.
#include "db/expr/expression_functions_eval.h"

#include <algorithm>
#include <cmath>

#include "db/expr/expression_values.h"
#include "db/expr/value_conversion.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_locale.h"
#include "db/storage/engine_text.h"
#include "db/storage/system_services.h"
#include "platform/rtl/date_time.h"

namespace {

// Upper bound that ExtractDatePart accepts for a day number; anything above it becomes NULL before
// DecodeDate sees it.
constexpr Integer kLastDayNumber = 3652059;

char* TextBuffer(TExpToken& n) { return reinterpret_cast<char*>(n.Value()); }

// A text result: an empty text makes the node NULL.
void FinishText(TExpToken& node) {
  // Looks at the first byte only, so the caller must have terminated the text already.
  if (node.Value()[0] == 0) SetNullValue(node);
}

// Makes room for a text of length bytes; false (and the node NULL) when it is above the limit.
bool ReserveText(TExpToken& node, Int64 length) {
  // The extra 1 is the terminator: a text of 1048575 bytes passes, one of 1048576 is refused.
  // Taking the length as Int64 lets callers pass a product that would overflow Integer.
  if (length < 0 || length + 1 > kMaxFunctionTextSize) {
    SetNullValue(node);
    return false;
  }
  // Narrowing comes after the limit check, so the cast cannot lose digits.
  node.SetDataSize(static_cast<Integer>(length) + 1);
  return true;
}

// The first character boundary at or after byte pos of a text of len bytes.
Integer BoundaryAtOrAfter(const char* s, Integer len, Integer pos) {
  // Has to walk from the start, because a byte in the middle of a double-byte text cannot be told
  // apart as first or second half by itself. With a one-byte character followed by a two-byte one,
  // pos 2 gives steps 0, 1, 3 and the result is 3.
  Integer i = 0;
  while (i < pos && i < len) i += (IsLeadByte(s[i]) && i + 1 < len) ? 2 : 1;
  // May be one past pos, but never past len: a lead byte in the last place advances by 1 only.
  return i;
}

// A count argument: NULL stays NULL, a negative count is 0.
bool CountOf(const TExpToken& argument, Integer& count) {
  // On false, count is left as it was and the caller makes the node NULL.
  if (argument.IsNull) return false;
  count = std::max(0, GetIntegerValue(argument.DataType, argument.Value()));
  return true;
}

// Positions and counts are in bytes, with positions starting at 1. A missing third argument means
// the rest of the text.
void Substring(TExpToken& node, const TEvaluationScope& scope) {
  TExpToken* text = node.GetArgument(0);
  TExpToken* from = node.GetArgument(1);
  TExpToken* count_argument = node.GetArgument(2);
  scope.Evaluate(text);
  scope.Evaluate(from);
  if (count_argument) scope.Evaluate(count_argument);
  if (from->IsNull || (count_argument && count_argument->IsNull)) {
    SetNullValue(node);
    return;
  }
  const char* s = TextOf(*text);
  const Integer len = TextLengthOf(*text);
  // A start below 1 is moved to 1 without shortening the piece: FROM -2 FOR 3 gives the first
  // three bytes.
  const Integer start = std::max(1, GetIntegerValue(from->DataType, from->Value()));
  // Goes negative when the start lies beyond the text: 'abc' FROM 5 gives 3 - 5 + 1 = -1, which is
  // raised to 0 below and ends as NULL in FinishText.
  Int64 count = static_cast<Int64>(len) - start + 1;
  if (count_argument) count = std::min<Int64>(count, GetIntegerValue(count_argument->DataType, count_argument->Value()));
  count = std::max<Int64>(count, 0);
  // Whole characters only: the piece starts at the first character boundary from the start position.
  const Integer begin = BoundaryAtOrAfter(s, len, start - 1);
  // Measured from the requested start, not from begin, so bytes skipped to reach a boundary use up
  // part of the count. In 'a表b' FROM 3 FOR 2, with 表 in two bytes, begin is 3 and end is 4,
  // leaving just 'b'.
  const Integer end = static_cast<Integer>(std::min<Int64>(len, start - 1 + count));
  // begin can lie past end when it was moved forward and the count is 0, hence the floor.
  const Integer n = std::max(0, end - begin);
  if (!ReserveText(node, n)) return;
  if (n > 0) std::memcpy(node.Value(), s + begin, static_cast<size_t>(n));
  TextBuffer(node)[n] = 0;
  // end is a plain byte position and may fall inside a double-byte character; only the front was
  // aligned above.
  CutTextInPlace(TextBuffer(node), n);
  FinishText(node);
}

void Replace(TExpToken& node, const TEvaluationScope& scope) {
  TExpToken* old_text = node.GetArgument(0);
  TExpToken* new_text = node.GetArgument(1);
  TExpToken* text = node.GetArgument(2);
  scope.Evaluate(text);
  scope.Evaluate(new_text);
  scope.Evaluate(old_text);
  // Measured first, because StrReplaceAll writes straight into the node's buffer. Both calls must
  // get the same three texts in the same order, or the reserved room no longer matches what is
  // written.
  const Int64 length = StrReplacedLength(TextOf(*old_text), TextOf(*new_text), TextOf(*text));
  if (!ReserveText(node, length)) return;
  StrReplaceAll(TextOf(*old_text), TextOf(*new_text), TextOf(*text), TextBuffer(node));
  FinishText(node);
}

void Trim(TExpToken& node, const TEvaluationScope& scope) {
  TExpToken* character = node.GetArgument(0);
  TExpToken* text = node.GetArgument(1);
  // A constant is used as it stands; other kinds must be evaluated for the current record first.
  if (character->Kind != kKindConstant) scope.Evaluate(character);
  scope.Evaluate(text);
  if (text->IsNull) {
    SetNullValue(node);
    return;
  }
  const Integer len = TextLengthOf(*text);
  // The room is the larger of the text's length and the source's data size less its terminator,
  // and the limit is checked against that larger figure.
  if (!ReserveText(node, std::max(len, text->DataSize() - 1))) return;
  // Trimming works in place, so it is done on this copy and the argument keeps its text.
  std::memcpy(node.Value(), TextOf(*text), static_cast<size_t>(len));
  TextBuffer(node)[len] = 0;
  // Only a one-byte character can be trimmed; a double-byte one leaves the text as it is.
  const char c = TextOf(*character)[0];
  // An empty character argument gives c = 0 and leaves the text untrimmed as well.
  if (c != 0 && !IsLeadByte(c)) {
    if (node.Code == kFnTrimLeading) TrimLeadingChar(TextBuffer(node), c);
    if (node.Code == kFnTrimTrailing) TrimTrailingChar(TextBuffer(node), c);
    if (node.Code == kFnTrimBoth) TrimCharBothEnds(TextBuffer(node), c);
  }
  FinishText(node);
}

// LEFT, RIGHT and REPEAT share the count rules: a NULL count gives NULL, and a zero or negative
// one gives an empty text, which FinishText turns into NULL.
void LeftRightRepeat(TExpToken& node, const TEvaluationScope& scope) {
  TExpToken* text = node.GetArgument(0);
  TExpToken* count_argument = node.GetArgument(1);
  scope.Evaluate(text);
  scope.Evaluate(count_argument);
  Integer count = 0;
  if (!CountOf(*count_argument, count)) {
    SetNullValue(node);
    return;
  }
  const Integer len = TextLengthOf(*text);
  const char* s = TextOf(*text);
  if (node.Code == kFnRepeat) {
    // Multiplied as Int64 so that a huge count reaches the limit check undistorted: 1000000 times
    // a 5-byte text is 5000000 bytes and gives NULL.
    const Int64 size = static_cast<Int64>(count) * len;
    if (!ReserveText(node, size)) return;
    if (count > 0 && len > 0) {
      StrRepeat(s, count, TextBuffer(node));
    } else {
      // Nothing to repeat, but the terminator is still needed because FinishText reads the first
      // byte.
      TextBuffer(node)[0] = 0;
    }
  } else {
    // Capping at the text's length keeps the buffer small whatever the count: a 5-byte text with a
    // count of 1000000 reserves 6 bytes.
    const Integer n = std::min(count, len);
    if (!ReserveText(node, n)) return;
    if (node.Code == kFnLeft) {
      StrCopyMax(s, n, TextBuffer(node));
    } else {
      StrCopyLast(s, n, TextBuffer(node));
    }
  }
  FinishText(node);
}

}  // namespace

// True means the code belongs here, even when the result is NULL; false lets EvaluateFunction try
// the next theme.
bool EvaluateTextFunction(TExpToken& node, const TEvaluationScope& scope) {
  switch (node.Code) {
    case kFnUpper:
    case kFnLower: {
      TExpToken* text = node.GetArgument(0);
      scope.Evaluate(text);
      node.AssignValue(*text);
      // A NULL text has made the node NULL by now, and there is nothing to change case in.
      if (!node.IsNull) {
        if (node.Code == kFnUpper) {
          UpperCaseLocale(scope.LocaleID, TextBuffer(node));
        } else {
          LowerCaseLocale(scope.LocaleID, TextBuffer(node));
        }
      }
      return true;
    }
    case kFnSubstring: Substring(node, scope); return true;
    case kFnReplace: Replace(node, scope); return true;
    case kFnPosition:
    case kFnOccurs: {
      TExpToken* sought = node.GetArgument(0);
      TExpToken* text = node.GetArgument(1);
      scope.Evaluate(sought);
      scope.Evaluate(text);
      // A NULL text is answered with 0, the same as a text without a match, and not with NULL.
      Integer v = 0;
      if (!text->IsNull) {
        v = node.Code == kFnPosition ? StrPosition(TextOf(*sought), TextOf(*text))
                                     : StrCountOf(TextOf(*sought), TextOf(*text));
      }
      StoreValue<Integer>(node.Value(), v);
      return true;
    }
    case kFnTrimLeading:
    case kFnTrimTrailing:
    case kFnTrimBoth: Trim(node, scope); return true;
    case kFnLength: {
      TExpToken* text = node.GetArgument(0);
      scope.Evaluate(text);
      // Counts bytes, so a double-byte character adds 2.
      StoreValue<Integer>(node.Value(), TextLengthOf(*text));
      return true;
    }
    case kFnLeft:
    case kFnRight:
    case kFnRepeat: LeftRightRepeat(node, scope); return true;
    case kFnConcat: {
      TExpToken* a = node.GetArgument(0);
      TExpToken* b = node.GetArgument(1);
      scope.Evaluate(a);
      scope.Evaluate(b);
      // Both sizes include a terminator and the result needs one: sizes 21 and 4 give 24, room for
      // 20 + 3 bytes and the end. Must be set before the operator fills the node.
      node.SetDataSize(a->DataSize() + b->DataSize() - 1);
      node.Scale = 0;
      EvaluateBinaryOperator(kOpAdd, *a, *b, node, scope.LocaleID);
      return true;
    }
    default: return false;
  }
}

bool EvaluateChoiceFunction(TExpToken& node, const TEvaluationScope& scope) {
  // Shared last step of the choosing functions: evaluates the chosen argument alone and converts
  // it to the node's own type, since branches may differ in type.
  auto take = [&node, &scope](TExpToken* source) {
    scope.Evaluate(source);
    AssignConvertedValue(node, *source);
  };
  switch (node.Code) {
    case kFnCast: take(node.GetArgument(0)); return true;
    case kFnIf: {
      TExpToken* condition = node.GetArgument(0);
      scope.Evaluate(condition);
      // The branch not chosen is never evaluated. A NULL condition does not count as true and
      // leads to argument 2.
      take(node.GetArgument(IsTrueValue(*condition) ? 1 : 2));
      return true;
    }
    case kFnIfNull: {
      TExpToken* tested = node.GetArgument(0);
      scope.Evaluate(tested);
      // Argument 1 is the value for NULL, argument 2 the value otherwise; the tested value itself
      // is not the result.
      take(node.GetArgument(tested->IsNull ? 1 : 2));
      return true;
    }
    case kFnCoalesce:
      for (TExpToken* argument : node.Arguments) {
        if (!argument) continue;
        scope.Evaluate(argument);
        // Later arguments stay unevaluated once a value is found.
        if (!argument->IsNull) {
          AssignConvertedValue(node, *argument);
          return true;
        }
      }
      SetNullValue(node);
      return true;
    case kFnNullIf: {
      TExpToken* a = node.GetArgument(0);
      TExpToken* b = node.GetArgument(1);
      scope.Evaluate(a);
      scope.Evaluate(b);
      const bool equal = CompareByOperator(kOpEqual, *a, *b, scope.LocaleID);
      // The third argument is optional and, where present, receives the outcome of the comparison
      // as a boolean.
      if (TExpToken* work = node.GetArgument(2)) StoreBoolean(*work, equal);
      if (equal) {
        SetNullValue(node);
      } else {
        node.AssignValue(*a);
      }
      return true;
    }
    case kFnCase: {
      TExpToken* whens = node.GetArgument(0);
      TExpToken* thens = node.GetArgument(1);
      // whens and thens are parallel lists: condition i selects value i, and evaluation stops at
      // the first true condition.
      const Integer count = whens ? whens->ArgumentCount() : 0;
      for (Integer i = 0; i < count; ++i) {
        TExpToken* condition = whens->GetArgument(i);
        scope.Evaluate(condition);
        if (IsTrueValue(*condition)) {
          take(thens->GetArgument(i));
          return true;
        }
      }
      // ELSE has no condition and shows only as one extra entry in thens: with two WHENs it is the
      // third entry, index 2. Without it, no match gives NULL.
      if (thens && thens->ArgumentCount() == count + 1) {
        take(thens->GetArgument(count));
      } else {
        SetNullValue(node);
      }
      return true;
    }
    case kFnMod: {
      TExpToken* a = node.GetArgument(0);
      TExpToken* b = node.GetArgument(1);
      scope.Evaluate(a);
      scope.Evaluate(b);
      EvaluateBinaryOperator(kOpMod, *a, *b, node, scope.LocaleID);
      return true;
    }
    default: return false;
  }
}

void ExtractDatePart(const TExpToken& Source, TExpToken& Function) {
  // Cleared here too, as this function can be called directly without EvaluateFunction's reset.
  Function.IsNull = 0;
  if (Source.IsNull) {
    SetNullValue(Function);
    return;
  }
  bool has_date = false, has_time = false;
  TTimeStamp stamp;
  switch (Source.DataType) {
    case kTypeDate:
      stamp.Date = LoadValue<Integer>(Source.Value());
      has_date = true;
      break;
    case kTypeTime:
      stamp.Time = LoadValue<Integer>(Source.Value());
      has_time = true;
      break;
    case kTypeTimestamp: {
      const double msecs = LoadValue<double>(Source.Value());
      // Rejects NaN, infinities and negative values before they reach the conversion.
      if (!std::isfinite(msecs) || msecs < 0) {
        SetNullValue(Function);
        return;
      }
      stamp = MSecsToTimeStamp(std::nearbyint(msecs));
      has_date = has_time = true;
      break;
    }
    default:
      SetNullValue(Function);
      return;
  }
  // Tests only the parts the source carries. It must come before DecodeDate and the divisions
  // below, which rely on these ranges.
  if ((has_date && (stamp.Date < 1 || stamp.Date > kLastDayNumber)) ||
      (has_time && (stamp.Time < 0 || stamp.Time >= kMSecsPerDay))) {
    SetNullValue(Function);
    return;
  }
  const TDateTime day = TimeStampToDateTime(TTimeStamp{0, stamp.Date});
  Word year = 0, month = 0, mday = 0;
  // For a pure time these stay 0, which is the answer for year, month and day.
  if (has_date) DecodeDate(day, year, month, mday);
  Integer v = 0;
  const Integer t = stamp.Time;
  // The offsets depend on the extract codes being consecutive in this order; renumbering them
  // means changing the cases as well. Times are milliseconds since midnight: 10:30:15.250 is
  // 37815250, giving hour 10, minute 630 % 60 = 30, second 37815 % 60 = 15 and millisecond 250.
  switch (Function.Code) {
    case kFnExtractYear: v = year; break;
    case kFnExtractYear + 1: v = month; break;
    case kFnExtractYear + 2: v = has_date ? IsoWeekNumber(day) : 0; break;
    case kFnExtractYear + 3: v = mday; break;
    case kFnExtractYear + 4: v = has_date ? IsoDayOfWeek(day) : 0; break;
    case kFnExtractYear + 5: v = has_date ? DayNumberInYear(day) : 0; break;
    case kFnExtractYear + 6: v = has_time ? t / 3600000 : 0; break;
    case kFnExtractYear + 7: v = has_time ? t / 60000 % 60 : 0; break;
    case kFnExtractYear + 8: v = has_time ? t / 1000 % 60 : 0; break;
    default: v = has_time ? t % 1000 : 0; break;
  }
  StoreValue<Integer>(Function.Value(), v);
}

bool EvaluateDateFunction(TExpToken& node, const TEvaluationScope& scope) {
  const Byte code = node.Code;
  if (code >= kFnExtractYear && code <= kFnExtractMSecond) {
    TExpToken* source = node.GetArgument(0);
    scope.Evaluate(source);
    ExtractDatePart(*source, node);
    return true;
  }
  if (code >= kFnYearsFromMSecs && code <= kFnMSecsFromMSecs) {
    TExpToken* span = node.GetArgument(0);
    scope.Evaluate(span);
    const long double f = std::trunc(GetFloatValue(span->DataType, span->Value()));
    // The bound lies just under the Int64 maximum of about 9.22e18, so the cast below is always
    // defined.
    if (span->IsNull || !std::isfinite(f) || std::fabs(f) >= 9.2e18L) {
      SetNullValue(node);
      return true;
    }
    const Int64 msecs = static_cast<Int64>(f);
    // Indexed by code - kFnYearsFromMSecs, so the entries must keep the order of the codes.
    static Int64 (*const kParts[])(Int64) = {MsecSpanYears,   MsecSpanDays,    MsecSpanHours,
                                             MsecSpanMinutes, MsecSpanSeconds, MsecSpanMsecs};
    StoreExactResult(node, kParts[code - kFnYearsFromMSecs](msecs));
    return true;
  }
  switch (code) {
    case kFnCurrentDate:
      StoreValue<Integer>(node.Value(), DateTimeToTimeStamp(Now()).Date);
      return true;
    case kFnCurrentTime:
      StoreValue<Integer>(node.Value(), DateTimeToTimeStamp(Now()).Time);
      return true;
    case kFnCurrentTimestamp:
      // Stored as a double of milliseconds, the same form ExtractDatePart reads for a timestamp.
      StoreValue<double>(node.Value(), TimeStampToMSecs(DateTimeToTimeStamp(Now())));
      return true;
    case kFnCurrentGuid: {
      const AnsiString guid = NewGuidText();
      node.SetDataSize(static_cast<Integer>(guid.size()) + 1);
      // Copies the terminator along with the text; the node was sized for it just above.
      std::memcpy(node.Value(), guid.c_str(), guid.size() + 1);
      return true;
    }
    default: return false;
  }
}

void EvaluateFunction(TExpToken* Node, const Byte* RecordBuffer, void* Context, TColumnValueCallback Callback,
                      LongWord LocaleID) {
  const TEvaluationScope scope{RecordBuffer, Context, Callback, LocaleID};
  TExpToken& node = *Node;
  // The same node is evaluated again for other records, and results written through Value() do not
  // touch this flag, so an earlier NULL would stick.
  node.IsNull = 0;
  if (node.Code == kFnCustom) {
    CallCustomFunction(Node, RecordBuffer, Context, Callback, LocaleID);
    return;
  }
  // The first theme to return true ends the chain, so a theme must leave the node alone when it
  // returns false.
  if (EvaluateTextFunction(node, scope) || EvaluateChoiceFunction(node, scope) ||
      EvaluateDateFunction(node, scope) || EvaluateNumberFunction(node, scope) ||
      EvaluateAggregateOrLinkFunction(node, scope)) {
    return;
  }
  // Reached only for a code that no theme claims; ordinary failures end as NULL instead.
  RaiseEngineError(kExpressionInternalError,
                   "Internal error: Function \"" + node.Text + "\" cannot be evaluated", "", "", 0, 0);
}
