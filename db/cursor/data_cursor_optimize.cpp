// TDataCursor: which parts of a filter expression an index can answer (the optimization level of each node),
// the choice of the index for a column and the order of AND operands; the counts and costs come from the
// estimates of data_cursor_estimates.cpp. Levels: 0 the records are read, 1 an index narrows and records are
// checked, 2 the index alone answers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/cursor/active_index_scope.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/expr/exp_token.h"
#include "db/expr/exp_tree_ops.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "db/storage/index_page.h"
#include "db/storage/locale_string_list.h"
#include "platform/rtl/mbcs.h"

namespace {

bool IsConstant(const TExpToken* Node) { return Node != nullptr && Node->Kind == kKindConstant; }

}  // namespace

// ---- Levels ----

namespace {

// Walks a filter tree once, operands before operators, and writes a level, a record count and a
// cost into the nodes it visits. Testing a condition can select another index on the cursor, so
// the caller must hold a TActiveIndexScope around the walk.
struct TOptimizer {
  TDataCursor& Cursor;
  Integer Physical;
  Integer RecordBytes;
  bool Estimate;

  // Widened before multiplying: 3,000,000 records of 1000 bytes are 3,000,000,000, beyond a 32-bit
  // Integer.
  Int64 RecordsCost(Integer N) const { return static_cast<Int64>(N) * RecordBytes; }

  // The count and cost of a condition the active index answers.
  void SetIndexEstimate(TExpToken* Node, Int64 Count) const {
    // Sums over a list can pass the Integer range, so 3,000,000,000 is stored as 2,147,483,647 and
    // a negative count as 0. IndexCost is asked afterwards, so the condition's index must already
    // be the active one.
    const Integer n = static_cast<Integer>(std::min<Int64>(std::max<Int64>(Count, 0), 0x7FFFFFFF));
    Node->EstimatedRecords = n;
    Node->EstimatedCost = Cursor.IndexCost(n);
  }

  void CombineAndEstimates(TExpToken* Node) const {
    TExpToken* left = Node->Left;
    TExpToken* right = Node->Right;
    // Equal costs are counted once, not added. Two conditions that both need the records each cost
    // a full pass, and one pass serves both. The node keeps the level its caller gave it.
    if (left->EstimatedCost == right->EstimatedCost) {
      Node->EstimatedRecords = std::min(left->EstimatedRecords, right->EstimatedRecords);
      Node->EstimatedCost = left->EstimatedCost;
      return;
    }
    // The dearer side is checked on the records of the cheaper one when reading those costs less.
    TExpToken* cheap = left->EstimatedCost < right->EstimatedCost ? left : right;
    TExpToken* dear = cheap == left ? right : left;
    // With records of 100 bytes, let one side give 10 records at cost 500 and the other 1000
    // records at cost 8000. Reading the 10 costs 1000, less than 8000, so the dearer side drops to
    // level 0 with 10 records at cost 1000, and the node ends with 10 records at cost 1500.
    if (RecordsCost(cheap->EstimatedRecords) < dear->EstimatedCost) {
      dear->OptimizeLevel = kFilterNotOptimized;
      dear->EstimatedRecords = cheap->EstimatedRecords;
      dear->EstimatedCost = RecordsCost(cheap->EstimatedRecords);
    }
    Node->EstimatedRecords = std::min(left->EstimatedRecords, right->EstimatedRecords);
    Node->EstimatedCost = left->EstimatedCost + right->EstimatedCost;
    // Combined again because the dearer side may just have lost its level: 2 and 2 become 2 and 0,
    // which makes the node 1.
    Node->OptimizeLevel = TDataCursor::CombineOptimizeLevels(left->OptimizeLevel, right->OptimizeLevel);
  }

  // A node starts as a full read of the table. The methods below overwrite this only once a
  // condition qualifies, so their early returns need no clean-up.
  void Defaults(TExpToken* Node) const {
    Node->OptimizeLevel = kFilterNotOptimized;
    Node->EstimatedRecords = Physical;
    Node->EstimatedCost = static_cast<Int64>(Physical) * RecordBytes;
  }

  // A constant an index key can be built from: NULL, or of the column's own type.
  bool KeyableConstant(const TExpToken* Constant, const TFieldDescriptor& Field) const {
    // Types must be equal, as no conversion is tried; a NULL constant passes whatever its type.
    return IsConstant(Constant) && (Constant->IsNull != 0 || Constant->DataType == Field.DataType);
  }

  // An index whose case rule is the condition's: a case-insensitive condition (the filter's option, or case
  // functions on both sides) on a string column needs a case-insensitive index.
  bool IndexFor(const TExpToken* Column, bool CaseInsensitive) {
    const TFieldDescriptor* field = Cursor.FindTableFieldDefinition(Column->FieldNumber);
    if (field == nullptr || field->DataType == ftBlob) return false;
    // Success also makes the found index active, and the estimates that follow depend on that.
    return Cursor.FindIndexForField(Column->FieldNumber, CaseInsensitive, false);
  }

  Byte Optimize(TExpToken* Node) {
    if (Node == nullptr) return kFilterNotOptimized;
    Defaults(Node);
    if (!HasColumnReference(Node)) {
      // Without a column there is nothing to look up, so the level is 2, while the count and cost
      // stay those of the whole table.
      Node->OptimizeLevel = kFilterFullyOptimized;
      return Node->OptimizeLevel;
    }
    switch (Node->Kind) {
      case kKindUnary: {
        const Byte operand = Optimize(Node->Left);
        if (Node->Code == kOpNot) {
          if (operand != kFilterNotOptimized) {
            // NOT never gets above level 1, even over an operand at level 2. The operand's count
            // is kept, and reading that many records is added to the cost: 50 records of 100 bytes
            // at cost 300 give 5300.
            Node->OptimizeLevel = kFilterPartlyOptimized;
            Node->EstimatedRecords = Node->Left->EstimatedRecords;
            Node->EstimatedCost = Node->Left->EstimatedCost + static_cast<Int64>(Node->EstimatedRecords) * RecordBytes;
          }
        } else if (Node->Code == kOpNegate || Node->Code == kOpPlusSign) {
          Node->OptimizeLevel = operand;
          Node->EstimatedRecords = Node->Left->EstimatedRecords;
          Node->EstimatedCost = Node->Left->EstimatedCost;
        }
        break;
      }
      case kKindBinary:
        if (Node->Code == kOpAnd || Node->Code == kOpOr) {
          // Both sides are visited whatever the first one yields, since each needs its own level
          // and estimates for the reordering later.
          const Byte left = Optimize(Node->Left);
          const Byte right = Optimize(Node->Right);
          Node->OptimizeLevel = Node->Code == kOpAnd ? TDataCursor::CombineOptimizeLevels(left, right)
                                                      : TDataCursor::CombineOrLevels(left, right);
          if (Estimate && Node->Left != nullptr && Node->Right != nullptr) {
            if (Node->Code == kOpAnd) {
              CombineAndEstimates(Node);
            } else if (Node->OptimizeLevel != kFilterNotOptimized) {
              // The two sides may share records, so the sum is an upper figure; it is added in 64
              // bits and then capped. An OR at level 0 skips this and keeps the full-read
              // defaults.
              const Int64 sum = static_cast<Int64>(Node->Left->EstimatedRecords) + Node->Right->EstimatedRecords;
              Node->EstimatedRecords = static_cast<Integer>(std::min<Int64>(sum, 0x7FFFFFFF));
              Node->EstimatedCost = Node->Left->EstimatedCost + Node->Right->EstimatedCost;
            }
          }
        } else if (Node->Code >= kOpEqual && Node->Code <= kOpLessEqual) {
          OptimizeComparison(Node, Node->CaseInsensitive != 0, 0);
        }
        break;
      case kKindCompare:
        OptimizeComparison(Node, Node->CaseInsensitive != 0, Node->PartialLength);
        break;
      case kKindExtended:
        OptimizeListOrRange(Node);
        break;
      default:
        break;
    }
    return Node->OptimizeLevel;
  }

  void OptimizeComparison(TExpToken* Node, bool CaseInsensitive, Integer Prefix) {
    const TExpToken* left = Node->Left;
    // Only a constant on the right qualifies. A comparison written the other way round stays at
    // level 0 here.
    if (!IsConstant(Node->Right)) return;
    if (Node->Kind == kKindBinary && left != nullptr && left->Kind == kKindFunction && left->Code == kFnTextSearch) {
      OptimizeTextSearch(Node);
      return;
    }
    const TExpToken* column = ConditionColumn(left, CaseInsensitive);
    if (column == nullptr) return;
    const TFieldDescriptor* field = Cursor.FindTableFieldDefinition(column->FieldNumber);
    // IndexFor comes last because it changes the active index; the tests before it have no such
    // effect.
    if (field == nullptr || !KeyableConstant(Node->Right, *field) || !IndexFor(column, CaseInsensitive)) return;
    // A <> on a prefix reaches only level 1, and the cost of reading the estimated records is
    // added below.
    const bool checked = Node->Code == kOpNotEqual && Prefix > 0;
    Node->OptimizeLevel = checked ? kFilterPartlyOptimized : kFilterFullyOptimized;
    if (!Estimate) return;
    SetIndexEstimate(Node, Cursor.EstimateComparisonCount(Node->Code, column, Prefix, Node->Right));
    if (checked) Node->EstimatedCost += RecordsCost(Node->EstimatedRecords);
  }

  // TEXTSEARCH(words IN column) = or <> a boolean constant, on a field of the text index. Only these two
  // operators are taken: the text index gives the records that hold the words, and = FALSE or <> TRUE their
  // complement; booleans have no order, so any other form is left to the records (which report it).
  void OptimizeTextSearch(TExpToken* Node) {
    const TExpToken* search = Node->Left->GetArgument(0);
    const TExpToken* column = Node->Left->GetArgument(1);
    const TExpToken* truth = Node->Right;
    if (Node->Code != kOpEqual && Node->Code != kOpNotEqual) return;
    // A NULL on the right is turned away, as is one in the search text, so both values can be used
    // from here on.
    if (truth->IsNull != 0 || truth->DataType != kTypeBoolean) return;
    if (!IsConstant(search) || search->IsNull != 0 || search->DataType != kTypeString) return;
    if (column == nullptr || column->Kind != kKindColumn || !Cursor.IsTextIndexField(column->FieldNumber)) return;
    const TFieldDescriptor* field = Cursor.FindTableFieldDefinition(column->FieldNumber);
    const AnsiString name = field != nullptr ? field->Name : column->Name;
    const AnsiString text = ConstantText(search);
    // Selected before the bounds and the count are asked for. An early return below leaves this
    // index active, which does no harm because a later condition selects its own.
    Cursor.SelectIndex(kTextIndexSlot);
    // A search of stop words only holds for every record, which no key of the text index shows: the
    // records are read.
    std::vector<TDataCursor::TKeyBoundPair> bounds;
    Cursor.TextSearchKeyBounds(column->FieldNumber, name, text, bounds);
    if (bounds.empty()) return;
    Node->OptimizeLevel = kFilterFullyOptimized;
    if (!Estimate) return;
    // Neither the operator nor the boolean is passed on, so a search and its complement get the
    // same estimate.
    SetIndexEstimate(Node, Cursor.EstimateTextSearchCount(column->FieldNumber, name, text));
  }

  // The text ends at the first zero byte or, without one, at the constant's data size. Six bytes
  // holding "ab", a zero and "xyz" give "ab"; a negative size gives an empty string.
  static AnsiString ConstantText(const TExpToken* Constant) {
    const char* text = reinterpret_cast<const char*>(Constant->Value());
    const size_t limit = static_cast<size_t>(std::max<Integer>(Constant->DataSize(), 0));
    const void* zero = std::memchr(text, 0, limit);
    return AnsiString(text, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : limit);
  }

  void OptimizeListOrRange(TExpToken* Node) {
    const bool list = Node->Code == kOpInList || Node->Code == kOpNotInList;
    const bool range = Node->Code == kOpBetween || Node->Code == kOpNotBetween;
    if (!list && !range) return;
    const TExpToken* column = ConditionColumn(Node->GetArgument(0), Node->CaseInsensitive != 0);
    if (column == nullptr) return;
    const TFieldDescriptor* field = Cursor.FindTableFieldDefinition(column->FieldNumber);
    if (field == nullptr) return;
    // Argument 0 is the column and the values follow it: exactly a low and a high bound for a
    // range, at least one value for a list.
    if (range && Node->ArgumentCount() != 3) return;
    if (list && Node->ArgumentCount() < 2) return;
    for (Integer i = 1; i < Node->ArgumentCount(); ++i) {
      // One value that cannot become a key sends the whole condition to the records.
      if (!KeyableConstant(Node->GetArgument(i), *field)) return;
    }
    if (!IndexFor(column, Node->CaseInsensitive != 0)) return;
    Node->OptimizeLevel = kFilterFullyOptimized;
    if (!Estimate) return;
    Int64 count = 0;
    if (list) {
      const Byte op = Node->Code == kOpInList ? kOpEqual : kOpNotEqual;
      // Counts of the single values are added up in 64 bits; SetIndexEstimate caps the total.
      for (Integer i = 1; i < Node->ArgumentCount(); ++i)
        count += Cursor.EstimateComparisonCount(op, column, 0, Node->GetArgument(i));
    } else {
      // The smaller of the two half-open counts is taken, not their overlap. For values 1 to 100
      // and BETWEEN 40 AND 50 the exact counts would be 61 and 50, so the estimate is 50, although
      // 11 values match.
      count = std::min(Cursor.EstimateComparisonCount(kOpGreaterEqual, column, 0, Node->GetArgument(1)),
                       Cursor.EstimateComparisonCount(kOpLessEqual, column, 0, Node->GetArgument(2)));
    }
    SetIndexEstimate(Node, count);
  }
};

}  // namespace

Byte TDataCursor::OptimizeFilterExpression(TExpToken* Expression, bool EstimateCosts) {
  if (Expression == nullptr) return kFilterNotOptimized;
  // Declared before the walk because the optimizer selects indexes on this cursor while it tests
  // conditions.
  TActiveIndexScope keep(*this);
  // Without EstimateCosts the nodes keep the full-table count and cost, and only their levels tell
  // them apart.
  TOptimizer optimizer{*this, GetPhysicalCount(), RecordSize, EstimateCosts};
  return optimizer.Optimize(Expression);
}

// The rule for AND: one side with an index is enough to narrow the records, so 2 with 0 gives 1.
// Only 2 with 2 stays 2.
Byte TDataCursor::CombineOptimizeLevels(Byte A, Byte B) {
  if (A == kFilterFullyOptimized && B == kFilterFullyOptimized) return kFilterFullyOptimized;
  if (A == kFilterNotOptimized && B == kFilterNotOptimized) return kFilterNotOptimized;
  return kFilterPartlyOptimized;
}

// The rule for OR: a side without an index may match any record, so 2 with 0 gives 0, while 2 with
// 1 gives 1.
Byte TDataCursor::CombineOrLevels(Byte A, Byte B) {
  if (A == kFilterFullyOptimized && B == kFilterFullyOptimized) return kFilterFullyOptimized;
  if (A != kFilterNotOptimized && B != kFilterNotOptimized) return kFilterPartlyOptimized;
  return kFilterNotOptimized;
}

// ---- Order of AND operands ----

namespace {

// Both operands are known to be present when this returns true, so the callers follow Left and
// Right without further tests.
bool IsAndNode(const TExpToken* Node) {
  return Node != nullptr && Node->Kind == kKindBinary && Node->Code == kOpAnd && Node->Left != nullptr &&
         Node->Right != nullptr;
}

}  // namespace

TExpToken* TDataCursor::SelectBetterCondition(TExpToken* Left, TExpToken* Right, bool EstimateCosts) {
  if (Left == nullptr) return Right;
  if (Right == nullptr) return Left;
  if (EstimateCosts && Left->EstimatedCost != Right->EstimatedCost) {
    TExpToken* cheaper = Left->EstimatedCost < Right->EstimatedCost ? Left : Right;
    TExpToken* other = cheaper == Left ? Right : Left;
    // A cheap condition that every record must be read for does not go before one an index answers.
    if (cheaper->OptimizeLevel == kFilterNotOptimized && other->OptimizeLevel != kFilterNotOptimized) return other;
    return cheaper;
  }
  // Reached without estimates or on equal costs. A tie keeps Left, so operands of equal worth stay
  // in their written order.
  return Right->OptimizeLevel > Left->OptimizeLevel ? Right : Left;
}

// Despite its name it leaves the shape of the tree alone: it records Parent and Depth on the way
// down and returns the best single condition of the AND chain. Anything other than an AND, such as
// an OR, counts as one condition and is not entered.
TExpToken* TDataCursor::FlattenAndChain(TExpToken* Node, TExpToken* Parent, bool EstimateCosts) {
  if (Node == nullptr) return nullptr;
  Node->Parent = Parent;
  Node->Depth = Parent != nullptr ? Parent->Depth + 1 : 1;
  if (!IsAndNode(Node)) return Node;
  TExpToken* left = FlattenAndChain(Node->Left, Node, EstimateCosts);
  TExpToken* right = FlattenAndChain(Node->Right, Node, EstimateCosts);
  return SelectBetterCondition(left, right, EstimateCosts);
}

bool TDataCursor::ReorderAndOperands(TExpToken* Expression, bool EstimateCosts) {
  if (!IsAndNode(Expression)) return false;
  // Depths are counted from this node, so its direct operands get 2. The recursive calls below
  // number their own part again from 1.
  Expression->Depth = 1;
  TExpToken* left = FlattenAndChain(Expression->Left, Expression, EstimateCosts);
  TExpToken* right = FlattenAndChain(Expression->Right, Expression, EstimateCosts);
  TExpToken* better = SelectBetterCondition(left, right, EstimateCosts);
  bool moved = false;
  // The better condition is brought up to this node's left operand, so that the rest of the chain is checked
  // only on the records it leaves.
  if (better == left) {
    // In (A AND B) AND C with B the best, B has depth 3 and C depth 2. Swapping the two gives (A
    // AND C) AND B, and swapping the operands gives B AND (A AND C). If the right side's best is
    // no shallower, the better condition is already in the left operand and nothing moves at this
    // node.
    if (right->Depth < left->Depth) {
      SwapNodes(left, right);
      SwapOperands(Expression);
      moved = true;
    }
  } else {
    // In A AND (B AND C) with C the best, exchanging A and C gives C AND (B AND A) and no operand
    // swap is needed. Otherwise the whole right operand moves to the left, so A AND B becomes B
    // AND A.
    if (left->Depth < right->Depth) {
      SwapNodes(left, right);
    } else {
      SwapOperands(Expression);
    }
    moved = true;
  }
  // Left and Right are read again after the swaps, so the recursion orders the operands as they
  // now stand.
  if (ReorderAndOperands(Expression->Left, EstimateCosts)) moved = true;
  if (ReorderAndOperands(Expression->Right, EstimateCosts)) moved = true;
  return moved;
}

bool TDataCursor::IsTextIndexField(SmallInt FieldNo) {
  if (FieldNo == 0) return false;
  const TIndexDescriptor text = GetIndexDefinition(kTextIndexSlot);
  for (Integer i = 0; i < kMaxIndexFields; ++i) {
    const SmallInt n = text.FieldNumber(i);
    // A field number of 0 ends the descriptor's list, which is why 0 is refused as a field at the
    // top.
    if (n == 0) break;
    if (n == FieldNo) return true;
  }
  return false;
}

// Looks for an index whose first field is FieldNo and makes it active. When none fits it returns
// false and leaves the active index as it was.
bool TDataCursor::FindIndexForField(SmallInt FieldNo, bool CaseInsensitive, bool AnyCase) {
  Integer best = -1;
  Integer bestLength = 0;
  const Integer last = GetIndexCount();
  // Slots run from 0 to GetIndexCount() inclusive; one without fields is passed over.
  for (Integer slot = 0; slot <= last; ++slot) {
    const TIndexDescriptor d = GetIndexDefinition(slot);
    if (d.FieldCount() == 0 || d.FieldNumber(0) != FieldNo) continue;
    const TFieldDescriptor* field = FindTableFieldDefinition(FieldNo);
    const bool isString = field != nullptr && field->DataType == ftString;
    // The case rule matters for string columns only, and AnyCase waives it.
    if (!AnyCase && isString && d.CaseInsensitive() != CaseInsensitive) continue;
    // The shortest key wins, and on a tie the lower slot: key lengths 25, 9 and 9 choose the
    // second of the three.
    if (best < 0 || d.KeyLength() < bestLength) {
      best = slot;
      bestLength = d.KeyLength();
    }
  }
  if (best < 0) return false;
  SelectIndex(best);
  return true;
}
