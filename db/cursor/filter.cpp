// TFilter: creation and the evaluation of a filter into its set of passing records.
#include "db/cursor/filter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/expr/exp_token.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_prepare.h"
#include "db/expr/value_conversion.h"
#include "db/storage/engine_locale.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/string_list.h"

namespace {

// The parent code of the top node of a restricted evaluation; no operator has it.
constexpr Byte kRestrictedTop = 1;
constexpr Integer kTextWordBytes = kTextIndexWordKeyLength - 2;

bool IsCaseFunction(const TExpToken* Node) {
  return Node != nullptr && Node->Kind == kKindFunction && (Node->Code == kFnUpper || Node->Code == kFnLower);
}

bool IsNullConstant(const TExpToken* Constant) { return Constant == nullptr || Constant->IsNull != 0; }

// Restores the cursor's active index when the indexed evaluation of one node ends, also on failure.
class TActiveIndexGuard {
 public:
  explicit TActiveIndexGuard(TFilterHost& Host) : FHost(Host), FSlot(Host.GetActiveIndex()) {}
  ~TActiveIndexGuard() {
    try {
      FHost.SetActiveIndex(FSlot);
    } catch (...) {
      // The evaluation's own error, if any, is the one to report.
    }
  }
  TActiveIndexGuard(const TActiveIndexGuard&) = delete;
  TActiveIndexGuard& operator=(const TActiveIndexGuard&) = delete;

 private:
  TFilterHost& FHost;
  Byte FSlot;
};

// Whether the search text has a word the text index can be searched for: one that is not a stop word.
bool HasIndexedWord(TFilterHost& Host, SmallInt FieldNo, const AnsiString& SearchText) {
  TStringList words;
  Host.SplitTextSearchWords(FieldNo, SearchText, &words);
  for (Integer i = 0; i < words.Count(); ++i) {
    const AnsiString& word = words.Strings(i);
    if (!word.empty() && !Host.IsTextIndexStopWord(word)) return true;
  }
  return false;
}

// Whether BuildResultSet answers the node from the records it is given, or as a constant under an and: either
// only clears the records that fail it, and never sets one.
bool ReadRecordByRecord(const TExpToken* Node) {
  return Node == nullptr || !HasColumnReference(Node) || Node->OptimizeLevel == kFilterNotOptimized;
}

}  // namespace

const TExpToken* ConditionColumn(const TExpToken* Operand, bool CaseInsensitive) {
  if (Operand == nullptr) return nullptr;
  if (Operand->Kind == kKindColumn) return Operand;
  if (CaseInsensitive && IsCaseFunction(Operand)) {
    const TExpToken* argument = Operand->GetArgument(0);
    if (argument != nullptr && argument->Kind == kKindColumn) return argument;
  }
  return nullptr;
}

TFilter::TFilter(TFilterHost* Host, TFilterCallback Callback, void* UserData, bool EstimateCosts, bool PlaceLast,
                 bool OwnsExpression, TExpToken* Expression, const AnsiString& ExpressionText)
    : Cursor(Host->FilterCursor()), PlaceLast(PlaceLast), FHost(Host) {
  try {
    if (Callback) {
      IsCallback = true;
      this->Callback = std::move(Callback);
      this->UserData = UserData;
      this->OwnsExpression = OwnsExpression;
      this->Expression = Expression;
    } else {
      this->ExpressionText = ExpressionText;
      this->Expression = Expression;
      this->OwnsExpression = OwnsExpression;
      if (!FHost->IsRemote() && Expression != nullptr) {
        OptimizeLevel = FHost->OptimizeFilterExpression(Expression, EstimateCosts);
        Reordered = FHost->ReorderAndOperands(Expression, EstimateCosts);
        if (Reordered) OptimizeLevel = FHost->OptimizeFilterExpression(Expression, EstimateCosts);
      }
    }
    if (!FHost->IsRemote()) Result = std::make_unique<TRecordsBitmap>();
  } catch (...) {
    if (OwnsExpression) FreeExpressionTree(Expression);
    throw;
  }
}

TFilter::~TFilter() {
  if (OwnsExpression) FreeExpressionTree(Expression);
}

// ---- One record ----

bool TFilter::EvaluateRecord(Integer PhysicalRecordNo, const Byte* RecordBuffer) {
  if (!Result || PhysicalRecordNo < 1) return false;
  const Integer count = FHost->GetPhysicalRecordCount();
  if (Result->Count() != count) Result->SetCount(count);
  if (PhysicalRecordNo > Result->Count()) return false;
  Result->SetBit(PhysicalRecordNo);
  const bool passes = FHost->EvaluateFilterRecord(Callback, UserData, IsCallback ? nullptr : Expression,
                                                  PhysicalRecordNo, RecordBuffer);
  if (!passes) Result->ClearBit(PhysicalRecordNo);
  return passes;
}

bool TFilter::UpdateRecord(Integer PhysicalRecordNo, const Byte* RecordBuffer) {
  return EvaluateRecord(PhysicalRecordNo, RecordBuffer);
}

void TFilter::ExcludeRecord(Integer PhysicalRecordNo) {
  if (Result && PhysicalRecordNo >= 1 && PhysicalRecordNo <= Result->Count()) Result->ClearBit(PhysicalRecordNo);
}

// ---- Correlated constants ----

void TFilter::ReevaluateNode(TExpToken* Node, void* Context, const Byte* RecordBuffer,
                             TColumnValueCallback ColumnCallback) {
  if (Node == nullptr) return;
  switch (Node->Kind) {
    case kKindUnary:
      ReevaluateNode(Node->Left, Context, RecordBuffer, ColumnCallback);
      break;
    case kKindBinary:
    case kKindCompare:
      ReevaluateNode(Node->Left, Context, RecordBuffer, ColumnCallback);
      ReevaluateNode(Node->Right, Context, RecordBuffer, ColumnCallback);
      break;
    case kKindExtended:
    case kKindFunction:
      for (TExpToken* argument : Node->Arguments) ReevaluateNode(argument, Context, RecordBuffer, ColumnCallback);
      break;
    case kKindConstant:
      if (Node->SourceExpression != nullptr) {
        std::unique_ptr<TExpToken> value(EvaluateToConstant(*Node, Node->SourceExpression, RecordBuffer, Context,
                                                            ColumnCallback,
                                                            static_cast<LongWord>(FHost->GetTableLocaleID())));
        if (value) Node->AssignValue(*value);
      }
      break;
    default:
      break;
  }
}

void TFilter::ReevaluateConstants(void* Context, const Byte* RecordBuffer, TColumnValueCallback ColumnCallback) {
  ReevaluateNode(Expression, Context, RecordBuffer, ColumnCallback);
}

// ---- The whole set ----

void TFilter::Evaluate(bool Restricted) {
  if (!Result) return;
  if (IsCallback) {
    OptimizeLevel = kFilterNotOptimized;
    if (!Restricted) Result->SetCount(FHost->GetPhysicalRecordCount());
    FHost->EvaluateFilterRecords(*Result, Callback, UserData, nullptr, Restricted);
    return;
  }
  if (Expression == nullptr) return;
  if (!Restricted) {
    // Every record is a candidate.
    Result->SetCount(FHost->GetPhysicalRecordCount());
    Result->SetAll();
    BuildResultSet(*Result, Expression, 0);
    return;
  }
  // The sets of NOT, OR and a true constant reach beyond the candidates; the result never does.
  TRecordsBitmap candidates;
  candidates.Assign(*Result);
  BuildResultSet(*Result, Expression, kRestrictedTop);
  Result->AndWith(candidates);
}

void TFilter::BuildResultSet(TRecordsBitmap& Bitmap, TExpToken* Node, Byte Parent) {
  if (Bitmap.Count() == 0 || Node == nullptr) return;
  if (!HasColumnReference(Node)) {
    EvaluateExpression(Node, nullptr, nullptr, nullptr, static_cast<LongWord>(FHost->GetTableLocaleID()));
    Word value = 0;
    if (Node->IsNull == 0) std::memcpy(&value, Node->Value(), sizeof(value));
    if (NormalizeBoolean(value) == 0) {
      Bitmap.ClearAll();
    } else if (Parent != kOpAnd) {
      Bitmap.SetAll();
      FHost->RemoveDeletedRecords(Bitmap);
    }
    return;
  }
  if (Node->OptimizeLevel == kFilterNotOptimized) {
    FHost->EvaluateFilterRecords(Bitmap, TFilterCallback(), nullptr, Node, Parent != 0);
    return;
  }
  switch (Node->Kind) {
    case kKindUnary:
      if (Node->Code == kOpNot) {
        TRecordsBitmap operand;
        operand.Assign(Bitmap);
        BuildResultSet(operand, Node->Left, kOpNot);
        Bitmap.Swap(operand);
        Bitmap.Invert();
        FHost->RemoveDeletedRecords(Bitmap);
      } else if (Node->Code == kOpNegate || Node->Code == kOpPlusSign) {
        BuildResultSet(Bitmap, Node->Left, Parent);
      } else {
        FHost->EvaluateFilterRecords(Bitmap, TFilterCallback(), nullptr, Node, Parent != 0);
      }
      return;
    case kKindBinary:
      if (Node->Code == kOpAnd) {
        // A side's set may reach beyond the records it is built over (an index's keys, NOT, OR), and is and-ed
        // with them; over every record it needs no and, and a side read record by record only clears the
        // records it refuses: both are built in place.
        TRecordsBitmap left;
        TRecordsBitmap* passed = &Bitmap;
        if (Bitmap.AllSet()) {
          BuildResultSet(Bitmap, Node->Left, kOpAnd);
        } else {
          left.Assign(Bitmap);
          BuildResultSet(left, Node->Left, kOpAnd);
          left.AndWith(Bitmap);
          passed = &left;
        }
        // The right side is evaluated only over the records that passed the left.
        if (ReadRecordByRecord(Node->Right)) {
          BuildResultSet(*passed, Node->Right, kOpAnd);
        } else {
          TRecordsBitmap right;
          right.Assign(*passed);
          BuildResultSet(right, Node->Right, kOpAnd);
          right.AndWith(*passed);
          passed->Swap(right);
        }
        if (passed != &Bitmap) Bitmap.Swap(*passed);
        return;
      }
      if (Node->Code == kOpOr) {
        TRecordsBitmap left;
        left.Assign(Bitmap);
        BuildResultSet(left, Node->Left, kOpOr);
        TRecordsBitmap right;
        right.Assign(left);
        right.SetAll();
        BuildResultSet(right, Node->Right, kOpOr);
        right.OrWith(left);
        Bitmap.Swap(right);
        return;
      }
      if (Node->Code >= kOpEqual && Node->Code <= kOpLessEqual) {
        BuildIndexedSet(Bitmap, Node);
        return;
      }
      break;
    case kKindCompare:
      BuildIndexedSet(Bitmap, Node);
      return;
    case kKindExtended:
      if (Node->Code == kOpInList || Node->Code == kOpNotInList || Node->Code == kOpBetween ||
          Node->Code == kOpNotBetween) {
        BuildIndexedSet(Bitmap, Node);
        return;
      }
      break;
    default:
      break;
  }
  FHost->EvaluateFilterRecords(Bitmap, TFilterCallback(), nullptr, Node, Parent != 0);
}

// ---- Conditions answered from an index ----

void TFilter::BuildIndexedSet(TRecordsBitmap& Bitmap, TExpToken* Node) {
  TActiveIndexGuard guard(*FHost);
  BuildIndexedSetOnActiveIndex(Bitmap, Node);
}

void TFilter::BuildIndexedSetOnActiveIndex(TRecordsBitmap& Bitmap, TExpToken* Node) {
  const bool caseInsensitive = Node->CaseInsensitive != 0;
  const bool listOrRange = Node->Kind == kKindExtended;
  TExpToken* operand = listOrRange ? Node->GetArgument(0) : Node->Left;

  if (!listOrRange && operand != nullptr && operand->Kind == kKindFunction && operand->Code == kFnTextSearch) {
    const TExpToken* search = operand->GetArgument(0);
    const TExpToken* column = operand->GetArgument(1);
    const TExpToken* truth = Node->Right;
    const bool comparedWithTruth = Node->Kind == kKindBinary &&
                                   (Node->Code == kOpEqual || Node->Code == kOpNotEqual) && truth != nullptr &&
                                   truth->Kind == kKindConstant && truth->IsNull == 0;
    // A search without a word the text index holds (NULL, empty, stop words only, as a refreshed outer
    // value may give) holds for every record, which no key shows: such a search is read from the records.
    if (comparedWithTruth && search != nullptr && search->Kind == kKindConstant && search->IsNull == 0 &&
        column != nullptr && column->Kind == kKindColumn &&
        HasIndexedWord(*FHost, column->FieldNumber, AnsiString(reinterpret_cast<const char*>(search->Value())))) {
      Word value = 0;
      std::memcpy(&value, truth->Value(), sizeof(value));
      // = TRUE and <> FALSE take the records that hold the words, = FALSE and <> TRUE all the others.
      const bool holding = (NormalizeBoolean(value) != 0) == (Node->Code == kOpEqual);
      BuildTextSearchSet(Bitmap, column->FieldNumber, AnsiString(reinterpret_cast<const char*>(search->Value())));
      if (!holding) {
        Bitmap.Invert();
        FHost->RemoveDeletedRecords(Bitmap);
      }
      return;
    }
    // Any other use of the result is worked out record by record.
    FHost->EvaluateFilterRecords(Bitmap, TFilterCallback(), nullptr, Node, true);
    return;
  }

  // The index must fold case exactly as the condition does: a case-sensitive index misses the keys that
  // differ from the constant only in case, a case-insensitive one holds them in one run.
  const TExpToken* column = ConditionColumn(operand, caseInsensitive);
  const TFieldDescriptor* field = column != nullptr ? FHost->FindTableField(column->FieldNumber) : nullptr;
  if (field == nullptr || !FHost->FindIndexForField(column->FieldNumber, caseInsensitive, false)) {
    // No index answers it after all: the records are read.
    FHost->EvaluateFilterRecords(Bitmap, TFilterCallback(), nullptr, Node, true);
    return;
  }

  if (!listOrRange) {
    BuildComparisonSet(Bitmap, *field, Node->Code, Node->Right, Node->Kind == kKindCompare ? Node->PartialLength : 0);
    return;
  }
  if (Node->Code == kOpBetween || Node->Code == kOpNotBetween) {
    BuildBetweenSet(Bitmap, *field, Node->Code == kOpNotBetween, Node->GetArgument(1), Node->GetArgument(2));
    return;
  }
  const bool in = Node->Code == kOpInList;
  bool first = true;
  TRecordsBitmap combined;
  combined.Assign(Bitmap);
  for (Integer i = 1; i < Node->ArgumentCount(); ++i) {
    TRecordsBitmap item;
    item.Assign(Bitmap);
    BuildComparisonSet(item, *field, in ? kOpEqual : kOpNotEqual, Node->GetArgument(i), 0);
    if (first) {
      combined.Swap(item);
      first = false;
    } else if (in) {
      combined.OrWith(item);
    } else {
      combined.AndWith(item);
    }
  }
  if (first) combined.ClearAll();  // an empty list
  Bitmap.Swap(combined);
}

namespace {

// The key of a constant for a field: the has-value byte, then the field's key bytes (a NULL constant leaves
// them zero). The constant's value is taken as the field's stored form.
std::vector<Byte> ConstantKey(const TFieldDescriptor& Field, const TExpToken* Constant, LongWord LocaleID,
                              bool NoCase) {
  std::vector<Byte> key(kKeyBoundSize, 0);
  if (IsNullConstant(Constant)) return key;
  key[0] = 1;
  std::vector<Byte> value(static_cast<size_t>(std::max<Integer>(Field.PhysicalSize, 8)) + 1, 0);
  const Integer size = std::min<Integer>(Constant->DataSize(), Field.PhysicalSize);
  if (size > 0) std::memcpy(value.data(), Constant->Value(), static_cast<size_t>(size));
  if (Field.DataType == kTypeString && Field.PhysicalSize > 0) {
    // A text longer than the field is cut on a character boundary.
    const AnsiString text(reinterpret_cast<const char*>(value.data()));
    const AnsiString cut = CutToBytes(text, static_cast<size_t>(Field.PhysicalSize - 1));
    std::fill(value.begin(), value.end(), 0);
    std::memcpy(value.data(), cut.data(), cut.size());
  }
  FieldValueToKey(Field, value.data(), key.data() + 1, LocaleID, NoCase);
  return key;
}

}  // namespace

void TFilter::BuildComparisonSet(TRecordsBitmap& Bitmap, const TFieldDescriptor& Field, Byte Operator,
                                 const TExpToken* Constant, Integer PartialLength) {
  const bool isNull = IsNullConstant(Constant);
  const bool isString = Field.DataType == kTypeString;
  if (isNull && ((!isString && (Operator == kOpGreater || Operator == kOpLess)) || (isString && Operator == kOpLess))) {
    Bitmap.ClearAll();
    return;
  }
  const LongWord locale = static_cast<LongWord>(FHost->GetTableLocaleID());
  const std::vector<Byte> key = ConstantKey(Field, Constant, locale, FHost->ActiveIndexCaseInsensitive());
  const Integer valueSize = GetFieldValueSize(Field);
  auto collect = [&](Byte op, Integer prefix, TRecordsBitmap& into) {
    std::vector<Byte> low(key);
    std::vector<Byte> high(key);
    FHost->BuildKeyBounds(op, Field.DataType, false, isNull, low.data(), high.data(), prefix, valueSize);
    FHost->CollectKeyRangeRecords(into, low.data(), high.data());
  };
  if (Operator != kOpNotEqual || isNull) {
    collect(Operator, PartialLength, Bitmap);
    return;
  }
  // Every record but those of the value: a NULL differs from a value (NULL <> 1 is true), and the index's
  // NULL keys lie outside the ranges below and above the value.
  collect(kOpEqual, PartialLength, Bitmap);
  Bitmap.Invert();
  FHost->RemoveDeletedRecords(Bitmap);
}

void TFilter::BuildBetweenSet(TRecordsBitmap& Bitmap, const TFieldDescriptor& Field, bool NotBetween,
                              const TExpToken* Low, const TExpToken* High) {
  const bool lowNull = IsNullConstant(Low);
  const bool highNull = IsNullConstant(High);
  // NOT BETWEEN is every record but those between the bounds: a NULL outside the range (NULL NOT BETWEEN 1
  // AND 3 is true) lies outside the ranges below and above the bounds.
  auto complement = [&] {
    if (!NotBetween) return;
    Bitmap.Invert();
    FHost->RemoveDeletedRecords(Bitmap);
  };
  if (Field.DataType != kTypeString && lowNull != highNull) {
    Bitmap.ClearAll();
    complement();
    return;
  }
  const LongWord locale = static_cast<LongWord>(FHost->GetTableLocaleID());
  const bool noCase = FHost->ActiveIndexCaseInsensitive();
  const std::vector<Byte> lowKey = ConstantKey(Field, Low, locale, noCase);
  const std::vector<Byte> highKey = ConstantKey(Field, High, locale, noCase);
  const Integer valueSize = GetFieldValueSize(Field);
  std::vector<Byte> low(lowKey), high(highKey);
  FHost->BuildKeyBounds(kOpBetween, Field.DataType, false, lowNull && highNull, low.data(), high.data(), 0, valueSize);
  FHost->CollectKeyRangeRecords(Bitmap, low.data(), high.data());
  complement();
}

void TFilter::BuildTextSearchSet(TRecordsBitmap& Bitmap, SmallInt FieldNo, const AnsiString& SearchText) {
  FHost->SetActiveIndex(static_cast<Byte>(kTextIndexSlot));
  TStringList words;
  FHost->SplitTextSearchWords(FieldNo, SearchText, &words);
  const LongWord locale = static_cast<LongWord>(FHost->GetTableLocaleID());
  TRecordsBitmap combined;
  combined.Assign(Bitmap);
  combined.ClearAll();
  bool first = true;
  for (Integer i = 0; i < words.Count(); ++i) {
    AnsiString word = words.Strings(i);
    if (word.empty() || FHost->IsTextIndexStopWord(word)) continue;
    Integer prefix = 0;
    // "*" (0x2A) is never the trail byte of a double-byte character.
    if (word.back() == '*') {
      word.pop_back();
      // The prefix counts the field number's two bytes and the word's remaining bytes.
      prefix = 2 + static_cast<Integer>(std::min<size_t>(word.size(), kTextWordBytes));
    }
    word = CutToBytes(word, static_cast<size_t>(kTextWordBytes));
    std::vector<char> text(word.begin(), word.end());
    text.push_back('\0');
    UpperCaseLocale(locale, text.data());
    std::vector<Byte> key(kKeyBoundSize, 0);
    key[0] = 1;
    WordToKey(static_cast<Word>(FieldNo), key.data() + 1);
    std::memcpy(key.data() + 3, text.data(), std::min<size_t>(std::strlen(text.data()), kTextWordBytes));
    std::vector<Byte> low(key), high(key);
    FHost->BuildKeyBounds(kOpEqual, kTypeString, false, false, low.data(), high.data(), prefix,
                          kTextIndexWordKeyLength);
    TRecordsBitmap item;
    item.Assign(Bitmap);
    FHost->CollectKeyRangeRecords(item, low.data(), high.data());
    if (first) {
      combined.Swap(item);
      first = false;
    } else {
      combined.AndWith(item);
    }
  }
  Bitmap.Swap(combined);
}
