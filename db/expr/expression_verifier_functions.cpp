// The function rules of TExpressionVerifier: argument checks and result types of every built-in function,
// CAST with its type sizes, EXTRACT of a date text, and custom functions.
#include <algorithm>
#include <cstring>

#include "db/expr/custom_function_table.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_functions_eval.h"
#include "db/expr/expression_verifier.h"

namespace {

TTypeCheck Check(TTypeSet types, TTypeSet subtypes) { return TTypeCheck{types, subtypes}; }

// The integer value of an integral constant (0 for anything else).
Int64 ConstantInteger(const TExpToken* node) {
  // A 0 can also mean a column or a NULL. Callers live with that: CheckTypeSize refuses a length
  // of 0 and lets a scale of 0 pass, and a NULL count in REPEAT gives a text of size 1.
  if (node->Kind != kKindConstant || node->IsNull) return 0;
  const Byte* v = node->Value();
  switch (node->DataType) {
    case kTypeSmallInt: {
      std::int16_t i;
      std::memcpy(&i, v, 2);
      return i;
    }
    case kTypeWord: {
      std::uint16_t i;
      std::memcpy(&i, v, 2);
      return i;
    }
    case kTypeInteger: {
      std::int32_t i;
      std::memcpy(&i, v, 4);
      return i;
    }
    case kTypeLargeInt: {
      std::int64_t i;
      std::memcpy(&i, v, 8);
      return i;
    }
    default:
      return 0;
  }
}

// For a wide text the 512 counts bytes, so the longest WIDECHAR is 256 characters.
const char kLengthMessage[] = "Length argument must be greater than 0 and less than or equal to 512";
const char kScaleMessage[] =
    "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0";

}  // namespace

// The rules keep one order: verify the arguments, check their types, set the result. The checks
// and the copying lambdas read types that an argument may have only after its own verification.
// Completion into a comparison with TRUE comes last, because it changes the node itself.
void TExpressionVerifier::VerifyFunction(TExpToken* node) {
  // With this set an untyped argument, such as a NULL constant, passes the checks, hence the
  // branches for kTypeNone below.
  const bool u = allow_untyped_;
  auto set = [node](Byte type, Integer size) {
    node->DataType = type;
    node->SubType = 0;
    node->SetDataSize(size);
    node->Scale = 0;
  };
  // Subtype and scale come along, so SUM of a currency column stays currency and ABS of a BCD with
  // scale 2 keeps that scale.
  auto copy_type = [node](const TExpToken* from) {
    node->DataType = from->DataType;
    node->SubType = from->SubType;
    node->SetDataSize(from->DataSize());
    node->Scale = from->Scale;
  };
  // A text result of the argument's type; a BLOB argument gives a memo.
  auto text_of = [node](const TExpToken* from) {
    node->DataType = from->DataType;
    node->SubType = from->DataType == kTypeBlob ? kSubMemo : from->SubType;
    node->SetDataSize(from->DataSize());
    node->Scale = 0;
  };
  auto arg = [this, node](Integer index) { return VerifiedArgument(node, index); };
  auto optional_arg = [this, node](Integer index) { return VerifiedArgument(node, index, true); };

  const Byte code = node->Code;
  switch (code) {
    case kFnSum:
    case kFnRunSum:
    case kFnAvg: {
      TExpToken* a0 = arg(0);
      CheckDataType(a0, code == kFnAvg ? Check(TTypeSet{2, 18}.AddRange(5, 8).AddRange(10, 12), {0, 21, 29})
                                       : NumericTypes(),
                    u);
      // A total can outgrow the type of its rows, so SmallInt and Word widen to Integer and
      // Integer to LargeInt; AVG shares this. An untyped argument gives Float, and other types are
      // kept.
      const Byte t = a0->DataType;
      if (t == kTypeSmallInt || t == kTypeWord) {
        set(kTypeInteger, 4);
      } else if (t == kTypeInteger) {
        set(kTypeLargeInt, 8);
      } else if (t == kTypeNone) {
        set(kTypeFloat, 8);
      } else {
        copy_type(a0);
      }
      break;
    }
    case kFnCount:
      arg(0);
      set(kTypeInteger, 4);
      break;
    case kFnMin:
    case kFnMax: {
      TExpToken* a0 = arg(0);
      CheckDataType(a0, Check(TTypeSet{1, 2, 18}.AddRange(5, 8).AddRange(10, 12), {0, 21, 29, 31, 50}), u);
      if (a0->DataType == kTypeNone) {
        set(kTypeFloat, 8);
      } else {
        copy_type(a0);
        // An extreme of an AutoInc column is a plain number, so MIN(Id) loses the subtype.
        if (node->SubType == kSubAutoInc) node->SubType = 0;
      }
      break;
    }
    case kFnStdDev:
      CheckDataType(arg(0), NumericTypes(), u);
      set(kTypeFloat, 8);
      break;
    case kFnList: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = optional_arg(1);
      CheckText(a0, u);
      if (a1) CheckText(a1, u);
      node->DataType = kTypeBlob;
      node->SubType = kSubMemo;
      break;
    }
    case kFnUpper:
    case kFnLower: {
      TExpToken* a0 = arg(0);
      CheckText(a0, u);
      text_of(a0);
      break;
    }
    case kFnSubstring: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = arg(1);
      TExpToken* a2 = optional_arg(2);
      CheckText(a0, u);
      CheckInteger(a1, u);
      if (a2) CheckInteger(a2, u);
      // A substring cannot outgrow its source, whose size serves as the bound even when start and
      // count are columns: SUBSTRING(Name FROM 2 FOR 3) on a 21-byte Name gets 21.
      text_of(a0);
      break;
    }
    case kFnReplace: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = arg(1);
      TExpToken* a2 = arg(2);
      CheckText(a0, u);
      CheckText(a1, u);
      CheckText(a2, u);
      // The text worked on is the third argument, as in REPLACE('a' WITH 'b' IN Memo), so the type
      // comes from there.
      text_of(a2);
      break;
    }
    case kFnPosition:
    case kFnOccurs:
    case kFnTrimLeading:
    case kFnTrimTrailing:
    case kFnTrimBoth: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = arg(1);
      CheckText(a0, u);
      CheckText(a1, u);
      if (code == kFnPosition || code == kFnOccurs) {
        set(kTypeInteger, 4);
      } else {
        text_of(a1);
      }
      break;
    }
    case kFnLength:
      CheckText(arg(0), u);
      set(kTypeInteger, 4);
      break;
    case kFnLeft:
    case kFnRight:
    case kFnRepeat: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = arg(1);
      CheckText(a0, u);
      CheckInteger(a1, u);
      text_of(a0);
      // The size includes a terminator, which is counted only once: for a 21-byte Name,
      // REPEAT(Name, 3) gets 20 * 3 + 1 = 61.
      if (code == kFnRepeat && a1->Kind == kKindConstant) {
        // Worked out in 64 bits and kept within the largest text a function makes, whatever the count says,
        // so that no count reserves a buffer of its own size.
        const Int64 size = static_cast<Int64>(a0->DataSize() - 1) * ConstantInteger(a1) + 1;
        // A count of 0 or below ends at the lower bound of 1, room for the terminator alone.
        node->SetDataSize(static_cast<Integer>(std::clamp<Int64>(size, 1, kMaxFunctionTextSize)));
      }
      break;
    }
    case kFnConcat: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = arg(1);
      CheckText(a0, u);
      CheckText(a1, u);
      const Byte l = a0->DataType;
      const Byte r = a1->DataType;
      const bool texts = (l == kTypeString || l == kTypeBlob) && (r == kTypeString || r == kTypeBlob);
      // Two strings give a string, a BLOB beside a string or another BLOB gives a memo, and an
      // untyped side leaves the result untyped.
      node->DataType = (l == kTypeString && r == kTypeString) ? kTypeString : texts ? kTypeBlob : kTypeNone;
      node->SubType = ((l == kTypeString && r == kTypeBlob) || l == kTypeBlob) ? kSubMemo : 0;
      // One of the two terminators drops out: sizes 21 and 11 give 31.
      node->SetDataSize(a0->DataSize() + a1->DataSize() - 1);
      node->Scale = 0;
      break;
    }
    case kFnCast:
      VerifyCast(node);
      break;
    case kFnIf:
    case kFnIfNull: {
      TExpToken* a0 = arg(0);
      arg(1);
      arg(2);
      if (code == kFnIf) CheckDataType(a0, BoolLikeTypes(), u);
      // Argument 1 is the first that counts, so the tested value in argument 0 has no influence on
      // the result type.
      CommonType(node, code == kFnIf ? "IF" : "IFNULL", 1);
      break;
    }
    case kFnCoalesce:
      for (Integer i = 0; i < node->ArgumentCount(); ++i) arg(i);
      CommonType(node, "COALESCE", 0);
      break;
    case kFnAbs:
      CheckDataType(arg(0), NumericTypes(), u);
      copy_type(node->GetArgument(0));
      break;
    case kFnRound:
    case kFnTruncate: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = optional_arg(1);
      CheckDataType(a0, NumericTypes(), u);
      if (a1) CheckInteger(a1, u);
      copy_type(a0);
      break;
    }
    case kFnMod: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = arg(1);
      CheckInteger(a0, u);
      CheckInteger(a1, u);
      const bool large = a0->DataType == kTypeLargeInt || a1->DataType == kTypeLargeInt;
      const bool typed = a0->DataType != kTypeNone && a1->DataType != kTypeNone;
      if (!typed) {
        set(kTypeNone, 0);
      } else {
        set(large ? kTypeLargeInt : kTypeInteger, large ? 8 : 4);
      }
      break;
    }
    case kFnAtan2:
    case kFnPower: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = arg(1);
      CheckDataType(a0, NumericTypes(), u);
      CheckDataType(a1, NumericTypes(), u);
      set(kTypeFloat, 8);
      break;
    }
    case kFnCeiling:
    case kFnFloor:
      CheckDataType(arg(0), NumericTypes(), u);
      set(kTypeLargeInt, 8);
      break;
    case kFnPi:
      set(kTypeFloat, 8);
      break;
    case kFnRand: {
      TExpToken* a0 = optional_arg(0);
      if (a0) CheckInteger(a0, u);
      set(kTypeFloat, 8);
      break;
    }
    case kFnSign:
      CheckDataType(arg(0), NumericTypes(), u);
      set(kTypeInteger, 4);
      break;
    case kFnTextSearch:
    case kFnTextOccurs: {
      TExpToken* a0 = arg(0);
      TExpToken* a1 = arg(1);
      CheckText(a0, u);
      CheckText(a1, u);
      // Tested after the text check, so a constant such as 'b' passes as text and is then refused
      // for not being a column.
      CheckColumn(a1);
      if (code == kFnTextSearch) {
        set(kTypeBoolean, 2);
        CompleteBoolean(node);
      } else {
        set(kTypeInteger, 4);
      }
      break;
    }
    case kFnLastAutoInc:
    case kFnIdentCurrent: {
      TExpToken* a0 = arg(0);
      CheckText(a0, u);
      CheckConstant(a0);
      BindIdentityTable(node);
      set(kTypeInteger, 4);
      break;
    }
    case kFnCustom: {
      const TCustomFunctionEntry* entry = FindCustomFunction(node->Text);
      if (!entry) RaiseExpectedText(node, "function name");
      for (Integer i = 0; i < entry->ParamCount && i < kMaxCustomFunctionParams; ++i) {
        TExpToken* a = arg(i);
        // A temporary node with only the declared type stands in for the left side, so an argument
        // passes when it is comparable with the parameter, not just when the types are equal.
        TExpToken declared;
        declared.DataType = entry->Params[i].DataType;
        CheckComparable(&declared, a, u);
      }
      CompleteBoolean(node);
      break;
    }
    case kFnNullIf: {
      arg(0);
      arg(1);
      // A work node of an earlier verification is not an argument of the common type.
      TExpToken* old_work = node->GetArgument(2);
      FreeExpressionTree(old_work);
      // Drops the slot of the freed node before the common type reads the arguments; on a first
      // pass there are just the two.
      node->Arguments.resize(2);
      // Completion is held back here and done below: if the node became a comparison now, its
      // arguments would move to a new child and the work node would be attached to the wrong node.
      CommonType(node, "NULLIF", 0, false);
      TExpToken* work = new TExpToken;
      work->Kind = kKindConstant;
      work->DataType = kTypeBoolean;
      work->SetDataSize(2);
      work->Line = node->Line;
      work->Column = node->Column;
      work->Owner = node->Owner;
      work->Parent = node;
      node->SetArgument(2, work);
      CompleteBoolean(node);
      break;
    }
    case kFnCase: {
      arg(0);
      // Argument 0 is the list of conditions and argument 1 the list of results, whose common type
      // was found while it was verified.
      copy_type(arg(1));
      break;
    }
    case kFnCaseWhenList:
      for (Integer i = 0; i < node->ArgumentCount(); ++i) CheckDataType(arg(i), BoolLikeTypes(), u);
      break;
    case kFnCaseThenList:
      for (Integer i = 0; i < node->ArgumentCount(); ++i) arg(i);
      CommonType(node, "CASE..THEN", 0);
      break;
    default:
      // These groups are ranges of function codes, so a code added between two ends falls under
      // that group's rule.
      if (code >= kFnExtractYear && code <= kFnExtractMSecond) {
        VerifyExtract(node);
      } else if (code >= kFnYearsFromMSecs && code <= kFnMSecsFromMSecs) {
        CheckDataType(arg(0), NumericTypes(), u);
        set(kTypeInteger, 4);
      } else if ((code >= kFnAcos && code <= kFnAtan) || (code >= kFnCos && code <= kFnExp) || code == kFnLog ||
                 code == kFnLog10 || code == kFnRadians || (code >= kFnSin && code <= kFnTan)) {
        CheckDataType(arg(0), NumericTypes(), u);
        set(kTypeFloat, 8);
      }
      // Anything else (the current date, time, timestamp and GUID) keeps the parser's preset.
      break;
  }
}

void TExpressionVerifier::VerifyCast(TExpToken* node) {
  TExpToken* a0 = VerifiedArgument(node, 0);
  // A NULL constant skips the check of the target type as well as that of the source: CAST(NULL AS
  // WIDECHAR(5)) passes where CAST(Name AS WIDECHAR(5)) is refused.
  if (!(a0->Kind == kKindConstant && a0->IsNull)) {
    CheckDataType(node, AnyTypes(), false);
    switch (node->DataType) {
      case kTypeDate:
        CheckDataType(a0, Check({1, 2, 9, 11, 15}, {0, 31}), allow_untyped_);
        break;
      case kTypeBoolean:
      case kTypeSmallInt:
      case kTypeInteger:
      case kTypeFloat:
      case kTypeBcd:
      case kTypeWord:
      case kTypeLargeInt:
        CheckDataType(a0, Check(TTypeSet{1, 12, 15, 18}.AddRange(4, 9), {0, 21, 29, 31}), allow_untyped_);
        break;
      case kTypeTime:
        CheckDataType(a0, Check({1, 9, 10, 11, 15}, {0, 31}), allow_untyped_);
        break;
      case kTypeTimestamp:
        CheckDataType(a0, Check({1, 2, 9, 10, 11, 15}, {0, 31}), allow_untyped_);
        break;
      default:
        break;
    }
  }
  // Reads length and scale from the arguments, so it must run before completion can move them.
  CheckTypeSize(node);
  CompleteBoolean(node);
}

void TExpressionVerifier::CheckTypeSize(TExpToken* node) const {
  const TExpToken* source = node->GetArgument(0);
  const TExpToken* length = node->GetArgument(1);
  const TExpToken* scale = node->GetArgument(2);
  switch (node->DataType) {
    case kTypeString:
      if (node->SubType == kSubGuid) {
        // A GUID text has 38 characters with its braces, plus the terminator; a length argument is
        // ignored.
        node->SetDataSize(39);
      } else if (length) {
        CheckDataType(length, IntegralTypes(), false);
        const Int64 n = ConstantInteger(length);
        // The limit is on bytes but the stored size counts characters: WIDECHAR(5) gets 6, and
        // WIDECHAR(257) is refused because it needs 514 bytes.
        const Int64 bytes = node->SubType == kSubWideChar ? 2 * n : n;
        if (bytes < 1 || bytes > 512) RaiseNodeError(length, kLengthMessage);
        node->SetDataSize(static_cast<Integer>(n + 1));
      } else {
        node->SetDataSize(source ? source->DataSize() : 10);
      }
      break;
    case kTypeDate:
    case kTypeInteger:
    case kTypeTime:
      node->SetDataSize(4);
      break;
    case kTypeBoolean:
    case kTypeSmallInt:
    case kTypeWord:
      node->SetDataSize(2);
      break;
    case kTypeFloat:
    case kTypeTimestamp:
    case kTypeLargeInt:
      node->SetDataSize(8);
      break;
    case kTypeBlob:
      if (source) node->SetDataSize(source->DataSize());
      break;
    case kTypeBcd:
      node->SetDataSize(34);
      // The precision does not affect the size of 34, and the scale is taken only when both are
      // given: DECIMAL(10,2) sets scale 2.
      if (length && scale) {
        CheckDataType(scale, IntegralTypes(), false);
        const Int64 n = ConstantInteger(scale);
        if (n < 0 || n > 4) RaiseNodeError(scale, kScaleMessage);
        node->Scale = static_cast<Byte>(n);
      }
      break;
    case kTypeBytes:
    case kTypeVarBytes: {
      Int64 n;
      if (length) {
        CheckDataType(length, IntegralTypes(), false);
        n = ConstantInteger(length);
      } else {
        n = source ? source->DataSize() : 10;
      }
      // Byte values have no terminator, so BYTES(512) gets exactly 512. The size may come from the
      // source when there is no length, and the error is then raised for the node itself.
      if (n < 1 || n > 512) RaiseNodeError(length ? length : node, kLengthMessage);
      node->SetDataSize(static_cast<Integer>(n));
      break;
    }
    default:
      break;
  }
}

void TExpressionVerifier::VerifyExtract(TExpToken* node) {
  TExpToken* a0 = VerifiedArgument(node, 0);
  if (a0->Kind == kKindConstant && a0->DataType == kTypeString && !a0->IsNull) {
    // Each attempt starts from the text as written.
    const AnsiString text(reinterpret_cast<const char*>(a0->Value()),
                          strnlen(reinterpret_cast<const char*>(a0->Value()), static_cast<size_t>(a0->ValueCapacity())));
    // The order decides what a text becomes: '10:30' fails as a date and converts as a time, while
    // '2001-01-31 10:00' fails as both and ends as a timestamp.
    static const struct {
      Byte type;
      Integer size;
    } kAttempts[] = {{kTypeDate, 4}, {kTypeTime, 4}, {kTypeTimestamp, 8}};
    bool converted = false;
    for (const auto& attempt : kAttempts) {
      // A failed conversion leaves a 0 over the text, so the text is put back before the next try.
      std::memcpy(a0->Value(), text.c_str(), text.size() + 1);
      if (ConvertTextConstant(a0, attempt.type)) {
        a0->DataType = attempt.type;
        a0->SubType = 0;
        a0->SetDataSize(attempt.size);
        a0->Scale = 0;
        converted = true;
        break;
      }
    }
    if (!converted) RaiseExpectedText(a0, TypeListText(DateTimeTypes()));
  }
  CheckDataType(a0, DateTimeTypes(), allow_untyped_);
  node->DataType = kTypeInteger;
  node->SubType = 0;
  node->SetDataSize(4);
  node->Scale = 0;
}
