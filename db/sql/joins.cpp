// One piece for the joins: the distribution of a join's condition, the filter built from it, the navigation
// over joined rows and the seek of a target's index all stand on the same small expression tests (a
// comparison, a null test, the table a column reads) and on the same state of each source table, which a
// cut would have to publish in a header of its own.
#include "db/sql/joins.h"

#include <algorithm>
#include <cstring>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_prepare.h"
#include "db/expr/expression_values.h"
#include "db/sql/join_setup.h"
#include "db/sql/joins_conditions.h"
#include "db/sql/query_execution.h"
#include "db/sql/source_tables.h"
#include "db/storage/field_keys.h"
#include "db/storage/engine_text.h"

namespace {

bool IsComparison(const TExpToken* Node) {
  return Node != nullptr && (Node->Kind == kKindBinary || Node->Kind == kKindCompare) &&
         Node->Code >= kOpEqual && Node->Code <= kOpLessEqual;
}

bool IsAndOr(const TExpToken* Node) {
  return Node != nullptr && Node->Kind == kKindBinary && (Node->Code == kOpAnd || Node->Code == kOpOr);
}

bool IsNot(const TExpToken* Node) { return Node != nullptr && Node->Kind == kKindUnary && Node->Code == kOpNot; }

// IS [NOT] NULL: the equality with the untyped NULL constant without a text of its own that the parser puts on
// the right. It reads the same either way round, and only this way round is it taken for the test for NULL.
bool IsNullTest(const TExpToken* Node) {
  const TExpToken* right = Node->Right;
  return (Node->Code == kOpEqual || Node->Code == kOpNotEqual) && right != nullptr && right->Kind == kKindConstant &&
         right->IsNull != 0 && right->DataType == kTypeNone && right->Text.empty();
}

// The source table of a column node that has been resolved.
const TSourceTable* ColumnTable(const TExpToken* Column) {
  return Column != nullptr ? dynamic_cast<const TSourceTable*>(Column->SourceTable) : nullptr;
}

// The table of the first column reference of the tree; nullptr when it has none or it is unresolved.
const TSourceTable* FirstColumnTable(TExpToken* Tree) { return ColumnTable(FindColumnReference(Tree)); }

TDataQuery& QueryOf(const TJoin& Join) { return *Join.Source->Owner; }

void MirrorTree(TExpToken* Node) {
  if (Node == nullptr) return;
  if (IsAndOr(Node)) {
    MirrorTree(Node->Left);
    MirrorTree(Node->Right);
  } else if (IsNot(Node)) {
    MirrorTree(Node->Left);
  } else if (IsComparison(Node) && !IsNullTest(Node)) {
    MirrorComparison(Node);
  }
}

// ---- Distribution ----

void RecordParents(TExpToken* Node, TExpToken* Parent) {
  if (Node == nullptr) return;
  Node->Parent = Parent;
  RecordParents(Node->Left, Node);
  RecordParents(Node->Right, Node);
  for (TExpToken* argument : Node->Arguments) RecordParents(argument, Node);
}

class TConditionDistribution {
 public:
  explicit TConditionDistribution(TJoin& Join) : FJoin(Join), FQuery(QueryOf(Join)) {}

  // Walks the node in its slot; true when it was moved away (the slot is then empty, or the node freed).
  bool Walk(TExpToken*& Slot, bool InsideOr) {
    TExpToken* node = Slot;
    if (node == nullptr) return false;
    AnsiString tables;
    const bool single = !GetExpressionTables(FQuery, node, tables);
    if (IsNot(node)) {
      if (!single) return ToResidual(Slot);
      if (MovesWhole(Slot, InsideOr)) return true;
      if (FJoin.JoinType != kJoinInner && FJoin.JoinType != kJoinLeftOuter) Walk(node->Left, InsideOr);
      return false;
    }
    if (node->Kind == kKindUnary) return false;
    if (IsComparison(node)) {
      const bool left_columns = HasColumnReference(node->Left);
      const bool right_columns = HasColumnReference(node->Right);
      if (left_columns && right_columns) return single ? false : ToResidual(Slot);
      if (!left_columns && !right_columns) return false;
      if (!left_columns) MirrorComparison(node);
      if (!single) return ToResidual(Slot);
      return MovesWhole(Slot, InsideOr);
    }
    if (IsAndOr(node)) {
      if (node->Code == kOpOr && !single) return ToResidual(Slot);
      const bool cross = HasCrossTableComparison(FQuery, node->Left) || HasCrossTableComparison(FQuery, node->Right);
      if (!cross && (FJoin.JoinType == kJoinInner || FJoin.JoinType == kJoinLeftOuter)) {
        return MovesWhole(Slot, InsideOr);
      }
      const bool below_or = InsideOr || node->Code == kOpOr;
      const bool left_moved = Walk(node->Left, below_or);
      const bool right_moved = Walk(node->Right, below_or);
      if (left_moved && right_moved) {
        FreeExpressionTree(Slot);
        return true;
      }
      if (left_moved || right_moved) {
        TExpToken* remaining = left_moved ? node->Right : node->Left;
        node->Left = node->Right = nullptr;
        remaining->Parent = node->Parent;
        FreeExpressionTree(Slot);
        Slot = remaining;
      }
      return false;
    }
    if (node->Kind == kKindExtended || node->Kind == kKindFunction) {
      if (!single) return ToResidual(Slot);
      return MovesWhole(Slot, InsideOr);
    }
    return false;
  }

 private:
  // A single-table part: to WHERE for an inner join, to the target's residual condition for a left outer
  // join and for an inner join below one (there WHERE would drop the NULL row that join keeps), kept below
  // an OR and for the other types.
  bool MovesWhole(TExpToken*& Slot, bool InsideOr) {
    if (InsideOr) return false;
    if (FJoin.JoinType == kJoinInner && IsNullable(FQuery, FJoin.Source)) return ToResidual(Slot);
    if (FJoin.JoinType == kJoinInner) {
      TExpToken* node = Detach(Slot);
      AddWhereCondition(FQuery, node);
      return true;
    }
    if (FJoin.JoinType == kJoinLeftOuter) return ToResidual(Slot);
    return false;
  }

  bool ToResidual(TExpToken*& Slot) {
    AddTableCondition(*FJoin.Target, Detach(Slot));
    return true;
  }

  static TExpToken* Detach(TExpToken*& Slot) {
    TExpToken* node = Slot;
    Slot = nullptr;
    node->Parent = nullptr;
    return node;
  }

  TJoin& FJoin;
  TDataQuery& FQuery;
};

// ---- The filter expression ----

TExpToken* CopyNode(const TExpToken& Node) {
  auto* copy = new TExpToken;
  copy->Assign(Node);
  copy->Left = copy->Right = copy->Parent = nullptr;
  copy->Arguments.clear();
  copy->Line = Node.Line;
  copy->Column = Node.Column;
  return copy;
}

void SetLeft(TExpToken* Node, TExpToken* Operand) {
  Node->Left = Operand;
  if (Operand != nullptr) Operand->Parent = Node;
}

void SetRight(TExpToken* Node, TExpToken* Operand) {
  Node->Right = Operand;
  if (Operand != nullptr) Operand->Parent = Node;
}

bool IsCaseCall(const TExpToken* Node) {
  return Node != nullptr && Node->Kind == kKindFunction && (Node->Code == kFnUpper || Node->Code == kFnLower) &&
         Node->GetArgument(0) != nullptr && Node->GetArgument(0)->Kind == kKindColumn;
}

class TFilterBuilder {
 public:
  explicit TFilterBuilder(TJoin& Join)
      : FTarget(Join.Target), FQuery(QueryOf(Join)), FLocale(QueryLocaleId(FQuery)) {}

  TExpToken* Build(TExpToken* Node) {
    if (Node == nullptr) return nullptr;
    if (Node->Kind == kKindUnary && HasColumnReference(Node->Left)) {
      TExpToken* copy = CopyNode(*Node);
      SetLeft(copy, Build(Node->Left));
      return copy;
    }
    if (Node->Kind == kKindBinary && !IsComparison(Node)) {
      TExpToken* copy = CopyNode(*Node);
      SetLeft(copy, Build(Node->Left));
      SetRight(copy, Build(Node->Right));
      return copy;
    }
    if (IsComparison(Node)) {
      const bool left_columns = HasColumnReference(Node->Left);
      const bool right_columns = HasColumnReference(Node->Right);
      if (left_columns && right_columns) {
        const TSourceTable* left = FirstColumnTable(Node->Left);
        const TSourceTable* right = FirstColumnTable(Node->Right);
        if (left != right && (left == FTarget || right == FTarget)) {
          // The target's side goes left, the other table's current value right.
          TExpToken* own = left == FTarget ? Node->Left : Node->Right;
          TExpToken* other = left == FTarget ? Node->Right : Node->Left;
          TExpToken* copy = CopyNode(*Node);
          SetLeft(copy, Build(own));
          SetRight(copy, Constant(*own, other));
          if (own == Node->Right) MirrorOperator(copy);
          if (IsCaseCall(Node->Left) && IsCaseCall(Node->Right) && Node->Left->Code == Node->Right->Code) {
            copy->CaseInsensitive = 1;
          }
          return copy;
        }
        if (left != FTarget) return BothConstant(*Node, false);
      } else if (left_columns || right_columns) {
        TExpToken* columns = left_columns ? Node->Left : Node->Right;
        if (FirstColumnTable(columns) != FTarget) return BothConstant(*Node, !left_columns);
        if (!left_columns) {
          TExpToken* copy = CopyNode(*Node);
          SetLeft(copy, Prepared(Node->Right));
          SetRight(copy, Prepared(Node->Left));
          MirrorOperator(copy);
          return copy;
        }
      }
    }
    if (Node->Kind == kKindExtended && HasColumnReference(Node) && Node->GetArgument(0) != nullptr &&
        FirstColumnTable(Node) != FTarget) {
      // What preparation decides for every value (a LIKE pattern of wildcards only) is decided here as well:
      // the answer does not hang on which table the join order makes the target.
      TExpToken* prepared = Prepared(Node);
      if (prepared != nullptr && !HasColumnReference(prepared)) return prepared;
      FreeExpressionTree(prepared);
      TExpToken* copy = CopyNode(*Node);
      const TExpToken& first = *Node->GetArgument(0);
      for (Integer i = 0; i < Node->ArgumentCount(); ++i) {
        TExpToken* argument = Node->GetArgument(i);
        TExpToken* constant = argument != nullptr ? Constant(first, argument) : nullptr;
        copy->SetArgument(i, constant);
        if (constant != nullptr) constant->Parent = copy;
      }
      return copy;
    }
    return Prepared(Node);
  }

 private:
  // The current value of Source, of the type of Target, remembering its source so that a refresh can
  // evaluate it again.
  TExpToken* Constant(const TExpToken& Target, TExpToken* Source) {
    TExpToken* constant = EvaluateToConstant(Target, Source, nullptr, &FQuery, &ReadSourceColumn, FLocale);
    constant->SourceExpression = Source;
    return constant;
  }

  // Both operands as constants, the right one of the left one's type (operands exchanged first when Mirror).
  TExpToken* BothConstant(const TExpToken& Node, bool Mirror) {
    TExpToken* left = Mirror ? Node.Right : Node.Left;
    TExpToken* right = Mirror ? Node.Left : Node.Right;
    TExpToken* copy = CopyNode(Node);
    if (Mirror) MirrorOperator(copy);
    TExpToken* left_constant = Constant(*left, left);
    SetLeft(copy, left_constant);
    SetRight(copy, Constant(*left, right));
    return copy;
  }

  TExpToken* Prepared(TExpToken* Node) {
    return PrepareExpression(Node, &FQuery, &ReadSourceColumn, FLocale, false, true);
  }

  const TSourceTable* FTarget;
  TDataQuery& FQuery;
  LongWord FLocale;
};

// ---- Navigation ----

// A condition the rows of a join are tested with, prepared as every condition is before its first row (a
// wildcard pattern, a constant folded), in Prepared; the condition itself when it gives no prepared copy.
TExpToken* PreparedCopy(TDataQuery& Query, TExpToken* Condition, TExpToken*& Prepared) {
  if (Prepared == nullptr) {
    Prepared = PrepareExpression(Condition, &Query, &ReadSourceColumn, QueryLocaleId(Query), false, true);
  }
  return Prepared != nullptr ? Prepared : Condition;
}

bool Accepted(TSourceTable& Table) {
  if (Table.RecordBuffer.empty() || Table.RecordBuffer[0] != 0) return false;
  if (Table.Condition == nullptr) return true;
  TDataQuery& query = *Table.Owner;
  TExpToken* condition = PreparedCopy(query, Table.Condition, Table.PreparedCondition);
  EvaluateExpression(condition, Table.RecordBuffer.data(), &query, &ReadSourceColumn, QueryLocaleId(query));
  return IsTrueValue(*condition);
}

// ---- The seek of a join's target ----

// Whether the record in the table's buffer has the sought value: NULL for a NULL, as the equality of two NULLs
// is true.
bool HasSoughtValue(TSourceTable& Table) {
  if (Table.SeekOffset >= 0) {
    const Byte* at = Table.RecordBuffer.data() + Table.SeekOffset;
    const bool isNull = (at[0] & 1) == 0;
    if (isNull || Table.SeekNull) return isNull && Table.SeekNull;
    return std::memcmp(at + 1, Table.SeekValue.data(), Table.SeekValue.size()) == 0;
  }
  bool isNull = true;
  Table.Cursor->GetTableField(Table.SeekField, Table.RecordBuffer.data(), isNull, Table.SeekScratch.data());
  if (isNull || Table.SeekNull) return isNull && Table.SeekNull;
  return std::memcmp(Table.SeekScratch.data(), Table.SeekValue.data(), Table.SeekValue.size()) == 0;
}

// A seeking target out of records: as at the end of the cursor, the row without them reads no stale values.
bool EndSought(TSourceTable& Table, bool Backward) {
  Table.SeekOnKey = 0;
  std::fill(Table.RecordBuffer.begin(), Table.RecordBuffer.end(), Byte{0});
  (Backward ? Table.BeginningReached : Table.EndReached) = 1;
  return false;
}

void SeekCounters(const TSourceTable& Table, Integer (&Counters)[2]) {
  Counters[0] = Table.Cursor->Table->GetDataUpdateCounter();
  Counters[1] = Table.Cursor->Table->GetIndexUpdateCounter();
}

// The record a step past the last key left the cursor on, kept for the seek of the next key.
void KeepSeekAhead(TSourceTable& Table) {
  Table.SeekAhead.assign(Table.RecordBuffer.begin(), Table.RecordBuffer.end());
  SeekCounters(Table, Table.SeekAheadCounters);
  Table.SeekAheadKept = 1;
}

// Whether the cursor stands on the first record of the key now sought, as a Find would leave it: the kept
// record is the first one past every key up to the last one sought (the index orders its entries by key), so
// when it has the key now sought it is the first record of that key, unless the table changed since.
bool StandsOnSoughtKey(TSourceTable& Table) {
  if (!Table.SeekAheadKept) return false;
  Table.SeekAheadKept = 0;
  Integer counters[2] = {0, 0};
  SeekCounters(Table, counters);
  if (counters[0] != Table.SeekAheadCounters[0] || counters[1] != Table.SeekAheadCounters[1] ||
      Table.SeekAhead.size() != Table.RecordBuffer.size()) {
    return false;
  }
  std::copy(Table.SeekAhead.begin(), Table.SeekAhead.end(), Table.RecordBuffer.begin());
  return HasSoughtValue(Table);
}

// ---- The seek of a target read into memory ----

// Reading every record of the target costs about what seeking the records of a fourth of them in the index
// does (each a read of its own, where the records lie apart in the file), and the records read stay in memory
// for the statement: a target is read when its records fit in kMostSoughtBytes and it has been sought for a
// fourth of its records, or at its first seek when the other table walks all of its own records, as many.
constexpr size_t kMostSoughtBytes = size_t{4} << 20;
constexpr Integer kFewestSeeksBeforeReading = 64;

bool WorthReading(TSourceTable& Table) {
  TDataCursor& cursor = *Table.Cursor;
  if (Table.SeekOffset < 0 || Table.SeekIndexFields != 1 || !TSoughtRows::SupportsType(Table.SeekDataType) ||
      cursor.HasComputedFields || cursor.GetBlobFieldCount() > 0 ||
      Table.RecordBuffer.size() < static_cast<size_t>(cursor.GetRecordSize())) {
    return false;
  }
  const Integer records = cursor.GetTableRecordCount();
  const Integer physical = cursor.GetPhysicalCount();
  if (records <= 0 || static_cast<size_t>(physical) * static_cast<size_t>(cursor.GetRecordSize()) > kMostSoughtBytes) {
    return false;
  }
  if (Table.SeekCount >= std::max(kFewestSeeksBeforeReading, records / 4)) return true;
  if (Table.SeekCount != 1) return false;
  const TJoin& join = *Table.SeekJoin;
  const TSourceTable& other = *join.SeekOuterTable;
  return QueryOf(join).TopCount < 0 && other.SeekJoin == nullptr && other.Condition == nullptr &&
         other.Cursor != nullptr && other.Cursor->Filters.empty() && !other.Cursor->RangeActive &&
         other.Cursor->GetTableRecordCount() >= records / 4;
}

// Whether the key now sought is found among the target's records in memory: read now when it is worth it,
// given up (for the index, for the rest of the execution) when the table changed since they were read.
bool SeeksInMemory(TSourceTable& Table) {
  ++Table.SeekCount;
  Integer counters[2] = {0, 0};
  if (Table.SoughtRows != nullptr) {
    SeekCounters(Table, counters);
    if (counters[0] == Table.SoughtCounters[0] && counters[1] == Table.SoughtCounters[1]) return true;
    Table.SoughtRows.reset();
    Table.SoughtRowsRefused = 1;
    return false;
  }
  if (Table.SoughtRowsRefused || !WorthReading(Table)) return false;
  Table.SoughtRowsRefused = 1;
  auto rows = std::make_unique<TSoughtRows>();
  rows->Read(*Table.Cursor, Table.SeekOffset, Table.SeekDataType);
  SeekCounters(Table, Table.SoughtCounters);
  Table.SoughtRows = std::move(rows);
  Table.SoughtRowsRefused = 0;
  Table.SeekAheadKept = 0;
  Table.SeekOnKey = 0;
  return true;
}

void ShowSoughtRow(TSourceTable& Table) {
  const TSoughtRows& rows = *Table.SoughtRows;
  std::memcpy(Table.RecordBuffer.data(), rows.Row(static_cast<size_t>(Table.SoughtAt)), rows.RecordSize());
  Table.SeekOnKey = 1;
}

// As StepSought, over the rows in memory: the walk moves among the key's rows as in the index, a step past
// either end standing on the crack there, from which a step back reaches the key's rows again.
bool StepInMemory(TSourceTable& Table, bool Backward) {
  (Backward ? Table.BeginningReached : Table.EndReached) = 0;
  if (Table.SeekUnique) return EndSought(Table, Backward);
  for (;;) {
    if (Backward ? Table.SoughtAt <= Table.SoughtFirst : Table.SoughtAt + 1 >= Table.SoughtEnd) {
      Table.SoughtAt = Backward ? Table.SoughtFirst - 1 : Table.SoughtEnd;
      return EndSought(Table, Backward);
    }
    Table.SoughtAt += Backward ? -1 : 1;
    ShowSoughtRow(Table);
    if (Accepted(Table)) return true;
  }
}

bool EdgeInMemory(TSourceTable& Table, bool Backward) {
  size_t first = 0;
  size_t end = 0;
  Table.SoughtRows->Find(Table.SeekNull != 0, Table.SeekValue.data(), first, end);
  Table.SoughtFirst = static_cast<Int64>(first);
  Table.SoughtEnd = static_cast<Int64>(end);
  if (first == end) {
    Table.SoughtAt = Table.SoughtFirst;
    return EndSought(Table, Backward);
  }
  Table.SoughtAt = Backward ? Table.SoughtEnd - 1 : Table.SoughtFirst;
  ShowSoughtRow(Table);
  return Accepted(Table) || StepInMemory(Table, Backward);
}

// ---- The seek of the target's index ----

// The next (prior) record of the sought key that the residual condition accepts.
bool StepSought(TSourceTable& Table, bool Backward) {
  if (Table.SoughtRows != nullptr) return StepInMemory(Table, Backward);
  // A step forward once the key has ended (the NULL row of an outer join walks on) finds no record of it
  // again: the cursor stays on the record kept for the next seek.
  if (Table.SeekAheadKept && !Backward) return EndSought(Table, false);
  Table.SeekAheadKept = 0;
  (Backward ? Table.BeginningReached : Table.EndReached) = 0;
  if (Table.SeekUnique) return EndSought(Table, Backward);
  for (;;) {
    // Only a step from a record of the key reaches the first record past it (the cursor may stand anywhere
    // else, where a seek found nothing).
    const bool fromKey = Table.SeekOnKey != 0;
    Byte* record = Table.RecordBuffer.data();
    const Word result = Backward ? Table.Cursor->GetPriorRecord(record) : Table.Cursor->GetNextRecord(record);
    if (result != ROVADA_NONE || !HasSoughtValue(Table)) {
      if (result == ROVADA_NONE && !Backward && fromKey) KeepSeekAhead(Table);
      return EndSought(Table, Backward);
    }
    Table.SeekOnKey = 1;
    if (Accepted(Table)) return true;
  }
}

// The first (last) record of the sought key: the cursor stands on it in the index, the others of the key
// follow (precede) it there. The key of each row is sought, a NULL among them (the index's NULL keys come
// first), so that the steps after it never walk on from where the key before it left the cursor.
bool EdgeSought(TSourceTable& Table, bool Backward) {
  Table.EndReached = 0;
  Table.BeginningReached = 0;
  if (SeeksInMemory(Table)) return EdgeInMemory(Table, Backward);
  TJoin& join = *Table.SeekJoin;
  TDataCursor& cursor = *Table.Cursor;
  Byte* record = Table.RecordBuffer.data();
  if (Backward || !StandsOnSoughtKey(Table)) {
    Table.SeekAheadKept = 0;
    cursor.InitRecord(join.SeekRecord.data());
    cursor.PutField(Table.SeekField, join.SeekRecord.data(), false, true,
                    Table.SeekNull ? nullptr : Table.SeekValue.data());
    if (!cursor.Find(false, join.SeekRecord.data(), record, 0, false, 1, !Table.SeekUnique) ||
        !HasSoughtValue(Table)) {
      return EndSought(Table, Backward);
    }
  }
  Table.SeekOnKey = 1;
  if (Backward && !Table.SeekUnique) {
    // The last one of the key lies just before the first record past it (or the end).
    while (cursor.GetNextRecord(record) == ROVADA_NONE && HasSoughtValue(Table)) {
    }
    if (cursor.GetPriorRecord(record) != ROVADA_NONE || !HasSoughtValue(Table)) return EndSought(Table, true);
  }
  return Accepted(Table) || StepSought(Table, Backward);
}

// The next (prior) record that the table's residual condition accepts; at the end (beginning) its flag.
bool StepMatching(TSourceTable& Table, bool Backward) {
  if (Table.SeekJoin != nullptr) return StepSought(Table, Backward);
  Byte& edge = Backward ? Table.BeginningReached : Table.EndReached;
  edge = 0;
  for (;;) {
    Byte* record = Table.RecordBuffer.data();
    const Word result = Backward ? Table.Cursor->GetPriorRecord(record) : Table.Cursor->GetNextRecord(record);
    if (result == (Backward ? ROVADA_BOF : ROVADA_EOF)) {
      edge = 1;
      return false;
    }
    if (Accepted(Table)) return true;
  }
}

bool NextMatching(TSourceTable& Table) { return StepMatching(Table, false); }
bool PriorMatching(TSourceTable& Table) { return StepMatching(Table, true); }

bool FirstMatching(TSourceTable& Table) {
  if (Table.SeekJoin != nullptr) return EdgeSought(Table, false);
  Table.Cursor->SetToBegin();
  return NextMatching(Table);
}

bool LastMatching(TSourceTable& Table) {
  if (Table.SeekJoin != nullptr) return EdgeSought(Table, true);
  Table.Cursor->SetToEnd();
  return PriorMatching(Table);
}

bool EdgeJoined(TSourceTable& Table, bool Backward);
bool StepJoined(TSourceTable& Table, bool Backward);

// Whether the target's joined row passes what the join asks of the tables below the target.
bool RowHolds(TJoin& Join) {
  if (Join.RowCondition == nullptr) return true;
  TDataQuery& query = QueryOf(Join);
  TExpToken* condition = PreparedCopy(query, Join.RowCondition, Join.PreparedRowCondition);
  EvaluateExpression(condition, nullptr, &query, &ReadSourceColumn, QueryLocaleId(query));
  return IsTrueValue(*condition);
}

// The table and every table below it read as NULL columns: the NULL row of a left outer join stands for no
// row of any of them.
void ClearJoinedRows(TSourceTable& Table) {
  std::fill(Table.RecordBuffer.begin(), Table.RecordBuffer.end(), Byte{0});
  for (TJoin* join : Table.Joins) ClearJoinedRows(*join->Target);
}

// The target on its first (last) joined row that the join's row condition accepts. A left outer join whose
// target has none gives its NULL row: the tables below the target belong to the join (a reversed right outer
// join's chain), so they are NULL with it; the joins the statement makes later hang from a table outside it
// and meet that row as any other.
bool EnterJoin(TJoin& Join, bool Backward) {
  TSourceTable& target = *Join.Target;
  bool found = EdgeJoined(target, Backward);
  while (found && !RowHolds(Join)) found = StepJoined(target, Backward);
  Join.OnNullRow = 0;
  if (found) return true;
  if (Join.JoinType != kJoinLeftOuter) return false;
  ClearJoinedRows(target);
  Join.OnNullRow = 1;
  return true;
}

// The join applied for a walk forward (the target on its first joined row) or backward (on its last).
bool Apply(TJoin& Join, bool Backward) {
  ApplyJoinFilter(Join);
  TSourceTable& target = *Join.Target;
  if (target.Condition != nullptr && !Join.ResidualPlanWritten) {
    TDataQuery& query = QueryOf(Join);
    if (query.IsPlanWanted()) {
      for (const AnsiString& text : {AnsiString("The expression:"), ExpressionToText(target.Condition),
                                     AnsiString("is UN-OPTIMIZED")}) {
        AddPlanLine(query, text);
        AddPlanLine(query, "");
      }
    }
    Join.ResidualPlanWritten = 1;
  }
  return EnterJoin(Join, Backward);
}

TJoin& JoinAt(TSourceTable& Table, size_t I) { return *Table.Joins[I]; }

// The target of the join starts again on its first (last) joined row. After the table itself moved every
// join is applied anew; after only an earlier join's rows moved, just the joins that read such rows refresh
// their filters.
bool StartJoin(TSourceTable& Table, size_t I, bool TableMoved, bool Backward) {
  TJoin& join = JoinAt(Table, I);
  if (TableMoved || join.ReadsOtherJoin) return Apply(join, Backward);
  return EnterJoin(join, Backward);
}

// The target of the join moves to its next (prior) joined row; the NULL row of a left outer join has none.
bool StepJoin(TSourceTable& Table, size_t I, bool Backward) {
  TJoin& join = JoinAt(Table, I);
  if (join.OnNullRow) return false;
  TSourceTable& target = *join.Target;
  bool found = false;
  do {
    found = StepJoined(target, Backward);
  } while (found && !RowHolds(join));
  return found;
}

// Joins I.. settle on their first (last) combination of rows, the joins before I kept where they are.
bool SettleJoins(TSourceTable& Table, size_t I, bool TableMoved, bool Backward) {
  if (I == Table.Joins.size()) return true;
  if (!StartJoin(Table, I, TableMoved, Backward)) return false;
  do {
    if (SettleJoins(Table, I + 1, TableMoved, Backward)) return true;
  } while (JoinAt(Table, I).DependedOn && StepJoin(Table, I, Backward));
  return false;
}

// Joins I.. move on to their next (prior) combination of rows: the last join fastest, a join whose target
// moved restarting the joins after it.
bool AdvanceJoins(TSourceTable& Table, size_t I, bool Backward) {
  if (I == Table.Joins.size()) return false;
  if (AdvanceJoins(Table, I + 1, Backward)) return true;
  while (StepJoin(Table, I, Backward)) {
    if (SettleJoins(Table, I + 1, false, Backward)) return true;
    if (!JoinAt(Table, I).DependedOn) return false;
  }
  return false;
}

// The table's own first (last) record with a combination of joined rows, or the end.
bool SettleTable(TSourceTable& Table, bool Found, bool Backward) {
  for (;;) {
    if (!Found) return false;
    if (SettleJoins(Table, 0, true, Backward)) return true;
    Found = Backward ? PriorMatching(Table) : NextMatching(Table);
  }
}

// The first (last) joined row of the table and the tables below it.
bool EdgeJoined(TSourceTable& Table, bool Backward) {
  if (!(Backward ? LastMatching(Table) : FirstMatching(Table))) return false;
  if (Table.Joins.empty()) return true;
  return SettleTable(Table, true, Backward);
}

bool StepJoined(TSourceTable& Table, bool Backward) {
  if (Table.Joins.empty()) return Backward ? PriorMatching(Table) : NextMatching(Table);
  if (AdvanceJoins(Table, 0, Backward)) return true;
  return SettleTable(Table, Backward ? PriorMatching(Table) : NextMatching(Table), Backward);
}

// ---- What each join reads ----

void AddColumnTables(const TExpToken* Node, std::vector<const TSourceTable*>& Tables) {
  if (Node == nullptr) return;
  if (Node->Kind == kKindColumn) {
    if (const TSourceTable* table = ColumnTable(Node)) Tables.push_back(table);
    return;
  }
  AddColumnTables(Node->Left, Tables);
  AddColumnTables(Node->Right, Tables);
  for (const TExpToken* argument : Node->Arguments) AddColumnTables(argument, Tables);
}

// The tables whose current rows the join's rows depend on: those its condition, its row condition and its
// target's residual condition read, and the same for every join below its target.
void AddReadTables(const TJoin& Join, std::vector<const TSourceTable*>& Tables) {
  AddColumnTables(Join.Condition, Tables);
  AddColumnTables(Join.RowCondition, Tables);
  AddColumnTables(Join.Target->Condition, Tables);
  for (const TJoin* join : Join.Target->Joins) AddReadTables(*join, Tables);
}

// The table and every table below it.
void AddJoinedTables(const TSourceTable& Table, std::vector<const TSourceTable*>& Tables) {
  Tables.push_back(&Table);
  for (const TJoin* join : Table.Joins) AddJoinedTables(*join->Target, Tables);
}

bool ReadsRowsOf(const TJoin& Reader, const TJoin& Read) {
  std::vector<const TSourceTable*> reads;
  AddReadTables(Reader, reads);
  std::vector<const TSourceTable*> rows;
  AddJoinedTables(*Read.Target, rows);
  for (const TSourceTable* table : reads) {
    if (std::find(rows.begin(), rows.end(), table) != rows.end()) return true;
  }
  return false;
}

// A join that reads the rows of another join of the same table comes after it, so that those rows stand when
// its filter is built (a join the statement makes after a right outer join may take the place of the FROM
// list's link, before the join that holds the table it names).
void OrderJoinsByReads(TSourceTable& Table) {
  std::vector<TJoin*>& joins = Table.Joins;
  for (size_t pass = 0; pass < joins.size(); ++pass) {
    bool moved = false;
    for (size_t i = 0; i < joins.size() && !moved; ++i) {
      for (size_t m = i + 1; m < joins.size(); ++m) {
        if (!ReadsRowsOf(*joins[i], *joins[m]) || ReadsRowsOf(*joins[m], *joins[i])) continue;
        TJoin* reader = joins[i];
        joins.erase(joins.begin() + static_cast<std::ptrdiff_t>(i));
        joins.insert(joins.begin() + static_cast<std::ptrdiff_t>(m), reader);
        moved = true;
        break;
      }
    }
    if (!moved) return;
  }
}

// Before a walk: which joins of each table depend on the rows of another.
void NoteJoinDependencies(TDataQuery& Query) {
  for (TSourceTable* table : Query.SourceTables) OrderJoinsByReads(*table);
  for (TSourceTable* table : Query.SourceTables) {
    for (size_t i = 0; i < table->Joins.size(); ++i) {
      TJoin& join = *table->Joins[i];
      join.DependedOn = 0;
      join.ReadsOtherJoin = 0;
      join.OnNullRow = 0;
      for (size_t m = 0; m < table->Joins.size(); ++m) {
        if (m == i) continue;
        if (m > i && ReadsRowsOf(*table->Joins[m], join)) join.DependedOn = 1;
        if (ReadsRowsOf(join, *table->Joins[m])) join.ReadsOtherJoin = 1;
      }
    }
  }
}

}  // namespace

// ---- Building the joins ----

void AddJoinCondition(TJoin& Join, Byte JoinType, TExpToken* Condition) {
  if (Condition == nullptr) return;
  Join.JoinType = JoinType;
  AndExpression(Join.Condition, Condition);
}

void AddJoin(TSourceTable& Source, Byte JoinType, TExpToken* Condition, TSourceTable* Target) {
  for (TJoin* join : Source.Joins) {
    if (join->Target == Target && (join->JoinType == JoinType || join->JoinType == kJoinCartesian)) {
      AddJoinCondition(*join, JoinType, Condition);
      return;
    }
  }
  Source.Joins.push_back(new TJoin(&Source, JoinType, Condition, Target));
}

bool HasJoinTo(const TSourceTable& Table, Byte JoinType, const TSourceTable* Target) {
  for (const TJoin* join : Table.Joins) {
    if (join->JoinType == JoinType && join->Target == Target) return true;
  }
  return false;
}

void SetJoinLevels(TSourceTable& Table) {
  for (TJoin* join : Table.Joins) {
    if (join->JoinType == kJoinCartesian || join->Target == nullptr) continue;
    join->Target->Position = static_cast<Word>(Table.Position + 1);
    SetJoinLevels(*join->Target);
  }
}

void MirrorConditions(TJoin& Join) { MirrorTree(Join.Condition); }

bool JoinReferences(const TJoin& Join, const TSourceTable* Table) {
  std::vector<const TSourceTable*> reads;
  AddReadTables(Join, reads);
  return std::find(reads.begin(), reads.end(), Table) != reads.end();
}

Integer LastJoinReferencedBy(const TSourceTable& Table, const TJoin& Join) {
  Integer last = 0;
  for (size_t i = 0; i < Table.Joins.size(); ++i) {
    if (Table.Joins[i] != &Join && ReadsRowsOf(Join, *Table.Joins[i])) last = static_cast<Integer>(i + 1);
  }
  return last;
}

void AddTableCondition(TSourceTable& Table, TExpToken* Node) { AndExpression(Table.Condition, Node); }

void VerifyJoinConditions(TSourceTable& Table, bool Flag) {
  (void)Flag;
  for (TJoin* join : Table.Joins) {
    if (join->Condition != nullptr) VerifyJoinExpression(*Table.Owner, join->Condition);
  }
}

void DistributeJoinConditions(TSourceTable& Table) {
  for (TJoin* join : Table.Joins) {
    if (join->Condition != nullptr) DistributeCondition(*join);
  }
}

void DistributeCondition(TJoin& Join) {
  if (Join.Condition == nullptr) return;
  RecordParents(Join.Condition, nullptr);
  TConditionDistribution(Join).Walk(Join.Condition, false);
}

// ---- The seek of the target's index ----

namespace {

bool IsIntegerField(const TFieldDescriptor& Field) {
  return Field.DataType == ftSmallInt || Field.DataType == ftInteger || Field.DataType == ftWord ||
         Field.DataType == ftLargeInt;
}

bool IsSelectOnly(const TDataQuery& Query) {
  for (const TDataQuery* q = &Query; q != nullptr; q = q->Parent) {
    if (q->StatementKind != kStatementSelect) return false;
  }
  return true;
}

// Whether the join seeks its target's index for each row of the other table, and if so sets the seek up.
// That is for a condition that is one equality of the target's integer column with the other table's
// column of the same type (their equality is that of their keys: no conversion, case or padding takes
// part), on a target that has an ascending index led by that column and no filter of the WHERE clause;
// a statement that writes its plan (which describes the filter) keeps the filter. The records of a key come in the index's order, by their
// RecordID; the filter lists them by record number.
Integer SeekableSlot(TJoin& Join, const TExpToken*& Own, const TExpToken*& Other) {
  TDataQuery& query = QueryOf(Join);
  TSourceTable& target = *Join.Target;
  TExpToken* node = Join.Condition;
  if (node == nullptr || !IsComparison(node) || node->Code != kOpEqual || IsNullTest(node) || node->CaseInsensitive) {
    return -1;
  }
  if (!IsSelectOnly(query)) return -1;
  const TExpToken* left = node->Left;
  const TExpToken* right = node->Right;
  if (left == nullptr || right == nullptr || left->Kind != kKindColumn || right->Kind != kKindColumn) return -1;
  const TSourceTable* leftTable = ColumnTable(left);
  const TSourceTable* rightTable = ColumnTable(right);
  if (leftTable == nullptr || rightTable == nullptr || leftTable == rightTable) return -1;
  if (leftTable != &target && rightTable != &target) return -1;
  const TExpToken* own = leftTable == &target ? left : right;
  const TExpToken* other = leftTable == &target ? right : left;
  const TSourceTable& otherTable = *ColumnTable(other);
  if (own->FieldNumber <= 0 || other->FieldNumber <= 0 || otherTable.Cursor == nullptr) return -1;
  const TFieldDescriptor* ownField = SourceFieldDefinition(target, own->FieldNumber);
  const TFieldDescriptor* otherField = SourceFieldDefinition(otherTable, other->FieldNumber);
  if (ownField == nullptr || otherField == nullptr || !IsIntegerField(*ownField) ||
      ownField->DataType != otherField->DataType || ownField->PhysicalSize != otherField->PhysicalSize) {
    return -1;
  }
  TDataCursor& cursor = *target.Cursor;
  if (cursor.IsRemote() || !cursor.Filters.empty() || cursor.RangeActive || target.RecordBuffer.empty()) return -1;
  Integer slot = -1;
  for (Integer i = 0; i <= cursor.GetIndexCount() && slot < 0; ++i) {
    const TIndexDescriptor index = cursor.GetIndexDefinition(i);
    if (index.FieldCount() > 0 && index.FieldNumber(0) == own->FieldNumber && !index.Descending() &&
        !index.FieldDescending(0)) {
      slot = i;
    }
  }
  Own = own;
  Other = other;
  return slot;
}

// Where the value of a stored integer column lies in its table's record: its flag byte, then its bytes, as
// reading the field finds it; -1 where the record is too short for it.
Integer IntegerFieldOffset(const TSourceTable& Table, SmallInt FieldNumber) {
  const TFieldDescriptor* field = Table.Cursor->GetTableFieldDefinition(FieldNumber);
  if (field == nullptr || field != SourceFieldDefinition(Table, FieldNumber) || !IsIntegerField(*field) ||
      field->FieldNo == -1 || field->FieldNo == -2 ||
      static_cast<size_t>(field->Offset) + 1 + static_cast<size_t>(field->PhysicalSize) > Table.RecordBuffer.size()) {
    return -1;
  }
  return field->Offset;
}

void StartSeek(TJoin& Join, Integer Slot, const TExpToken& Own, const TExpToken& Other) {
  TSourceTable& target = *Join.Target;
  TDataCursor& cursor = *target.Cursor;
  const Integer size = SourceFieldDefinition(target, Own.FieldNumber)->PhysicalSize;
  target.SeekOffset = IntegerFieldOffset(target, Own.FieldNumber);
  Join.SeekOuterOffset = IntegerFieldOffset(*ColumnTable(&Other), Other.FieldNumber);
  Join.SeekSavedIndex = cursor.ActiveIndex;
  Join.SeekOuter = &Other;
  Join.SeekOuterTable = const_cast<TSourceTable*>(ColumnTable(&Other));
  cursor.SetIndexNo(Slot);
  Join.SeekRecord.assign(static_cast<size_t>(cursor.GetRecordSize()), 0);
  target.SeekJoin = &Join;
  target.SeekField = Own.FieldNumber;
  target.SeekValue.assign(static_cast<size_t>(size), 0);
  target.SeekScratch.assign(static_cast<size_t>(size) + 8, 0);
  const TIndexDescriptor index = cursor.GetIndexDefinition(Slot);
  target.SeekUnique = index.Unique() && index.FieldCount() == 1 ? 1 : 0;
  target.SeekIndexFields = index.FieldCount();
  target.SeekDataType = SourceFieldDefinition(target, Own.FieldNumber)->DataType;
}

// The key sought in the target becomes the other table's current value.
void Seek(TJoin& Join) {
  TSourceTable& target = *Join.Target;
  TSourceTable& other = *Join.SeekOuterTable;
  if (Join.SeekOuterOffset >= 0 && !other.RecordBuffer.empty()) {
    // The bytes as reading the field gives them, a NULL's too.
    const Byte* at = other.RecordBuffer.data() + Join.SeekOuterOffset;
    target.SeekNull = (at[0] & 1) == 0 ? 1 : 0;
    std::memcpy(target.SeekValue.data(), at + 1, target.SeekValue.size());
    return;
  }
  std::fill(target.SeekScratch.begin(), target.SeekScratch.end(), Byte{0});
  bool isNull = true;
  if (!other.RecordBuffer.empty()) {
    other.Cursor->GetTableField(Join.SeekOuter->FieldNumber, other.RecordBuffer.data(), isNull,
                                target.SeekScratch.data());
  }
  target.SeekNull = isNull ? 1 : 0;
  std::memcpy(target.SeekValue.data(), target.SeekScratch.data(), target.SeekValue.size());
}

// The target walks its records as before the seek: at the start of each execution.
void EndSeek(TJoin& Join) {
  TSourceTable* target = Join.Target;
  if (Join.SeekRoad == 1 && target != nullptr && target->Cursor != nullptr && target->Cursor->IsOpen &&
      Join.SeekSavedIndex >= 0) {
    target->Cursor->SetIndexNo(Join.SeekSavedIndex);
  }
  if (target != nullptr && target->SeekJoin == &Join) {
    target->SeekJoin = nullptr;
    target->SeekNull = 0;
    target->SeekUnique = 0;
    target->SeekAheadKept = 0;
    target->SeekOnKey = 0;
    target->SeekOffset = -1;
    target->SoughtRows.reset();
    target->SeekCount = 0;
    target->SoughtRowsRefused = 0;
  }
  Join.SeekOuterOffset = -1;
  Join.SeekRoad = 0;
  Join.SeekSavedIndex = -1;
  Join.SeekOuter = nullptr;
  Join.SeekOuterTable = nullptr;
}

}  // namespace

// ---- The join filter ----

TExpToken* BuildFilterExpression(TJoin& Join) { return TFilterBuilder(Join).Build(Join.Condition); }

namespace {

// Builds the join's filter, places it on the target's cursor and writes its plan text when a plan is wanted.
void PlaceJoinFilter(TJoin& Join) {
  TDataQuery& query = QueryOf(Join);
  TDataCursor& cursor = *Join.Target->Cursor;
  TExpToken* tree = BuildFilterExpression(Join);
  // A full filter list refuses the tree before the filter takes it.
  const bool full = static_cast<Integer>(cursor.Filters.size()) >= kMaxCursorFilters;
  try {
    cursor.AddFilter(nullptr, "", Join.Filter, true, false, query.JoinOptimizeCosts != 0, false, {}, nullptr, true,
                     tree);
  } catch (...) {
    if (full) FreeExpressionTree(tree);
    Join.Filter = nullptr;
    throw;
  }
  cursor.ActivateFilter(Join.Filter);
  if (!query.IsPlanWanted()) return;
  auto add = [&query](const AnsiString& Text) {
    AddPlanLine(query, Text);
    AddPlanLine(query, "");
  };
  if (HasTextSearch(Join.Condition)) {
    add("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any I/O costs");
  }
  if (HasNotOperator(Join.Condition)) {
    add("NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to the need "
        "for an additional record scan to remove deleted records");
  }
  add("The expression:");
  add(ExpressionToText(Join.Condition));
  const TFilter& filter = *Join.Filter;
  AnsiString line = AnsiString(filter.Reordered ? "has been rewritten and is " : "is ") +
                    OptimizationLevelText(filter.OptimizeLevel);
  if (query.JoinOptimizeCosts) {
    const Int64 cost = filter.Expression != nullptr ? filter.Expression->EstimatedCost : 0;
    line += " and is estimated to cost " + std::to_string(cost) + " bytes per candidate row";
  }
  add(line);
}

}  // namespace

void ApplyJoinFilter(TJoin& Join) {
  if (Join.Condition == nullptr) return;
  // A filter that the cursor no longer holds (the planner drops every filter between executions) is built
  // anew.
  if (Join.Filter != nullptr && !JoinFilterPlaced(Join)) Join.Filter = nullptr;
  if (Join.SeekRoad == 0 && Join.Filter == nullptr) {
    const TExpToken* own = nullptr;
    const TExpToken* other = nullptr;
    const Integer slot = SeekableSlot(Join, own, other);
    Join.SeekRoad = slot >= 0 ? 1 : 2;
    if (slot >= 0) {
      // The plan describes the join as the filter that the seek stands for.
      if (QueryOf(Join).IsPlanWanted()) {
        PlaceJoinFilter(Join);
        Join.Target->Cursor->DropFilter(Join.Filter);
        Join.Filter = nullptr;
      }
      StartSeek(Join, slot, *own, *other);
    }
  }
  if (Join.SeekRoad == 1) {
    Seek(Join);
    return;
  }
  if (Join.Filter != nullptr) {
    Join.Target->Cursor->RefreshFilter(Join.Filter, &QueryOf(Join), nullptr, &ReadSourceColumn);
    return;
  }
  PlaceJoinFilter(Join);
}

void DropJoinFilter(TJoin& Join) {
  if (JoinFilterPlaced(Join)) Join.Target->Cursor->DropFilter(Join.Filter);
  Join.Filter = nullptr;
  EndSeek(Join);
}

bool JoinFilterPlaced(const TJoin& Join) {
  if (Join.Filter == nullptr || Join.Target == nullptr || Join.Target->Cursor == nullptr) return false;
  const std::vector<TFilter*>& filters = Join.Target->Cursor->Filters;
  return std::find(filters.begin(), filters.end(), Join.Filter) != filters.end();
}

void ResetJoins(TDataQuery& Query) {
  for (TSourceTable* table : Query.SourceTables) {
    for (TJoin* join : table->Joins) {
      DropJoinFilter(*join);
      join->ResidualPlanWritten = 0;
    }
  }
}

bool ApplyJoin(TJoin& Join) {
  NoteJoinDependencies(*Join.Source->Owner);
  return Apply(Join, false);
}

// ---- Navigation of joined rows ----

bool FirstJoined(TSourceTable& Table) {
  NoteJoinDependencies(*Table.Owner);
  return EdgeJoined(Table, false);
}

bool LastJoined(TSourceTable& Table) {
  NoteJoinDependencies(*Table.Owner);
  return EdgeJoined(Table, true);
}

bool NextJoined(TSourceTable& Table) { return StepJoined(Table, false); }

bool PriorJoined(TSourceTable& Table) { return StepJoined(Table, true); }

bool NextFromCurrent(TSourceTable& Table) {
  if (!NextMatching(Table)) return false;
  if (Table.Joins.empty()) return true;
  return SettleTable(Table, true, false);
}
