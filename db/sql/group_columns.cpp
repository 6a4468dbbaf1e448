/*
 * Works out grouped rows by moving and adding bytes directly between source record buffers and the
 * result record. The constructor turns the query's result columns into a list of planned columns,
 * each with a road and byte offsets, and accepts the query only if no column is refused. After
 * that, Fill writes one joined row's contribution into a result-shaped row, and Merge folds such a
 * row into the row of its group. Both depend on the type, size and offset checks made while
 * planning and repeat none of them.
 */
#include "db/sql/group_columns.h"

#include <cmath>
#include <cstring>

#include "db/cursor/data_cursor.h"
#include "db/sql/aggregates.h"
#include "db/sql/select_execution.h"
#include "db/sql/source_tables.h"

namespace {

using row_bytes::Load;
using row_bytes::Save;

bool IsSystemFieldNumber(SmallInt Number) { return Number == -1 || Number == -2; }

// The bytes of a stored value of the fixed-size types the plan takes (0 for the others).
Integer FixedSize(Byte Type) {
  // The 0 also serves as a refusal: Plan turns down a column of such a type unless it is COUNT(*),
  // which reads no value.
  switch (Type) {
    case kTypeSmallInt:
    case kTypeWord: return 2;
    case kTypeInteger:
    case kTypeDate:
    case kTypeTime: return 4;
    case kTypeLargeInt:
    case kTypeFloat:
    case kTypeTimestamp: return 8;
    default: return 0;
  }
}

// The result type of SUM, RUNSUM and AVG over a source type, as the aggregate stores its value (0: not taken).
Byte SumType(Byte SourceType) {
  // Small types are widened so that sums have room: SmallInt values 30000 and 30000 add up to
  // 60000 in an Integer. Fill's conversions must stay in step with this table.
  switch (SourceType) {
    case kTypeSmallInt:
    case kTypeWord: return kTypeInteger;
    case kTypeInteger:
    case kTypeLargeInt: return kTypeLargeInt;
    case kTypeFloat: return kTypeFloat;
    default: return 0;
  }
}

// Source against target by the type: whether the source comes first.
bool Below(Byte Type, const Byte* Source, const Byte* Target) {
  // The pointers are to the value, past the flag byte. Equal values give false.
  switch (Type) {
    case kTypeSmallInt: return Load<SmallInt>(Source) < Load<SmallInt>(Target);
    case kTypeWord: return Load<Word>(Source) < Load<Word>(Target);
    case kTypeInteger:
    case kTypeDate:
    case kTypeTime: return Load<Integer>(Source) < Load<Integer>(Target);
    case kTypeLargeInt: return Load<Int64>(Source) < Load<Int64>(Target);
    default: return Load<double>(Source) < Load<double>(Target);
  }
}

}  // namespace

// An early return leaves FApplies false, possibly with some columns already in FColumns, so a
// partial list must not be used.
TGroupColumns::TGroupColumns(TDataQuery& Query) : FQuery(Query) {
  TDataCursor& result = *Query.ResultCursor;
  if (result.HasComputedFields || result.IsRemote() || Query.HasCalculatedColumns || Query.HasBlobColumns) return;
  const std::vector<TDirectColumn> direct = PlanDirectColumns(Query);
  for (size_t i = 0; i < Query.ResultColumns.size(); ++i) {
    const TResultField* c = Query.ResultColumns[i];
    // Columns numbered 0 get no plan and do not stop the others from being planned.
    if (c->ColumnNumber == 0) continue;
    TColumn planned;
    planned.Field = c;
    if (c->AggregateKind == kAggregateNone) {
      if (!direct[i].Direct) return;
      planned.Road = TRoad::Copy;
      planned.Source = c->SourceTable;
      planned.From = direct[i].From;
      planned.To = direct[i].To;
      planned.Size = direct[i].Size;
    } else if (!Plan(*c, planned)) {
      return;
    }
    FColumns.push_back(planned);
  }
  FApplies = true;
}

// Gives false at the first condition that does not hold. Planned may then be half filled, and the
// constructor drops it.
bool TGroupColumns::Plan(const TResultField& Column, TColumn& Planned) const {
  TDataCursor& result = *FQuery.ResultCursor;
  if (Column.IsExpression || Column.Computed || Column.DependsOnAggregates) return false;
  const TSourceTable* table = Column.SourceTable;
  if (table == nullptr || table->Cursor == nullptr || table->Cursor->IsRemote() ||
      IsSystemFieldNumber(Column.FieldNumber)) {
    return false;
  }
  const TFieldDescriptor* field = SourceFieldDefinition(*table, Column.FieldNumber);
  // Both lookups must give the very same descriptor, since its offset is later applied to the
  // table's record buffer.
  if (field == nullptr || table->Cursor->GetTableFieldDefinition(Column.FieldNumber) != field ||
      IsSystemFieldNumber(field->FieldNo)) {
    return false;
  }
  const TCursorField* to = nullptr;
  // A failed lookup counts as a refusal here and does not end the statement.
  try {
    to = result.GetFieldDefinition(Column.ColumnNumber);
  } catch (...) {
    return false;
  }
  // A field takes its flag byte plus its value: at offset 10 with 4 value bytes it fills bytes 10
  // to 14, so the record needs at least 15.
  if (IsSystemFieldNumber(to->FieldNo) || to->Offset + 1 + to->PhysicalSize > result.RecordSize) return false;
  const Byte kind = Column.AggregateKind;
  const Integer size = FixedSize(field->DataType);
  // COUNT(*) counts every row whatever its first field holds; a COUNT of a column reads the column's flag.
  const bool countStar = kind == kAggregateCount && Column.CountStar != 0;
  if (!countStar) {
    if (size == 0 || field->PhysicalSize != size) return false;
    if (field->Offset + 1 + size > static_cast<Integer>(table->RecordBuffer.size())) return false;
  }
  Planned.Kind = kind;
  Planned.Source = table;
  Planned.SourceType = field->DataType;
  Planned.ResultType = to->DataType;
  Planned.CountStar = countStar;
  Planned.From = field->Offset;
  Planned.To = to->Offset;
  Planned.Size = size;
  switch (kind) {
    case kAggregateCount:
      Planned.Road = TRoad::Count;
      return to->DataType == kTypeInteger && to->PhysicalSize == 4;
    case kAggregateSum:
    case kAggregateRunSum:
    case kAggregateAvg: {
      Planned.Road = TRoad::Sum;
      const Byte type = SumType(field->DataType);
      // Fill and Merge write the value at the width of this type, so a result field of another
      // type or size would be misread or overrun.
      if (type == 0 || to->DataType != type || to->PhysicalSize != FixedSize(type)) return false;
      // Without a count column, Planned.Count keeps its -1 and the later steps skip the counting.
      if (kind == kAggregateAvg && Column.CountColumn != 0) {
        const TCursorField* count = nullptr;
        try {
          count = result.GetFieldDefinition(Column.CountColumn);
        } catch (...) {
          return false;
        }
        if (count->DataType != kTypeInteger || count->PhysicalSize != 4 || IsSystemFieldNumber(count->FieldNo) ||
            count->Offset + 5 > result.RecordSize) {
          return false;
        }
        Planned.Count = count->Offset;
      }
      return true;
    }
    case kAggregateMin:
    case kAggregateMax:
      Planned.Road = TRoad::MinMax;
      // MIN and MAX copy the value unconverted, so source and result must agree in type and size.
      return to->DataType == field->DataType && to->PhysicalSize == size;
    default: return false;
  }
}

void TGroupColumns::Fill(Byte* Row) const {
  for (const TColumn& c : FColumns) {
    const Byte* from = c.Source->RecordBuffer.data() + c.From;
    Byte* to = Row + c.To;
    // Bit 0 of the flag byte marks a value as present. For COUNT(*) the source flag is not read at
    // all.
    const bool present = c.CountStar || (from[0] & 1) != 0;
    switch (c.Road) {
      case TRoad::Count:
        to[0] = 1;
        Save<Integer>(to + 1, present ? 1 : 0);
        break;
      case TRoad::Sum:
        // The break leaves the road's switch, so a NULL also skips AVG's count column, which stays
        // as the cleared row had it.
        if (!present) {
          std::memset(to + 1, 0, static_cast<size_t>(FixedSize(c.ResultType)));
          to[0] = 0;
          break;
        }
        switch (c.SourceType) {
          case kTypeSmallInt: Save<Integer>(to + 1, Load<SmallInt>(from + 1)); break;
          case kTypeWord: Save<Integer>(to + 1, Load<Word>(from + 1)); break;
          case kTypeInteger: Save<Int64>(to + 1, Load<Integer>(from + 1)); break;
          // LargeInt and Float sums keep their source type, so the 8 bytes go over unchanged.
          default: std::memcpy(to + 1, from + 1, 8); break;
        }
        to[0] = 1;
        if (c.Count >= 0) {
          Row[c.Count] = 1;
          Save<Integer>(Row + c.Count + 1, 1);
        }
        break;
      case TRoad::Copy:
      case TRoad::MinMax:
        if (present) {
          std::memcpy(to + 1, from + 1, static_cast<size_t>(c.Size));
          to[0] = 1;
        } else {
          std::memset(to + 1, 0, static_cast<size_t>(c.Size));
          to[0] = 0;
        }
        break;
    }
  }
}

void TGroupColumns::Merge(const Byte* NewRow, Byte* GroupRow) const {
  for (const TColumn& c : FColumns) {
    // Plain columns keep what the group's row already holds.
    if (c.Road == TRoad::Copy) continue;
    const Byte* source = NewRow + c.To;
    Byte* target = GroupRow + c.To;
    const bool present = (source[0] & 1) != 0;
    const bool targetNull = (target[0] & 1) == 0;
    switch (c.Road) {
      case TRoad::Count:
        // A NULL count (which the rows never leave) reads as 0.
        if (present) {
          const Integer before = targetNull ? 0 : Load<Integer>(target + 1);
          // The addition is done unsigned because signed overflow would be undefined behaviour;
          // unlike the sums, a count raises no error.
          Save<Integer>(target + 1, static_cast<Integer>(static_cast<LongWord>(before) +
                                                         static_cast<LongWord>(Load<Integer>(source + 1))));
        } else if (targetNull) {
          std::memset(target + 1, 0, 4);
        }
        target[0] = 1;
        break;
      case TRoad::Sum:
        if (!present) break;
        // The first value present is taken as it is, and NULLs change nothing: 5, NULL, 7 gives 5,
        // 5, 12.
        if (targetNull) {
          std::memcpy(target + 1, source + 1, static_cast<size_t>(FixedSize(c.ResultType)));
          target[0] = 1;
        } else if (c.ResultType == kTypeInteger) {
          Integer sum = 0;
          // The check comes before Save, so a sum such as 2147483647 + 1 is raised as an error and
          // not stored.
          if (__builtin_add_overflow(Load<Integer>(target + 1), Load<Integer>(source + 1), &sum)) {
            RaiseAggregateOverflow(FQuery, *c.Field);
          }
          Save(target + 1, sum);
        } else if (c.ResultType == kTypeLargeInt) {
          Int64 sum = 0;
          if (__builtin_add_overflow(Load<Int64>(target + 1), Load<Int64>(source + 1), &sum)) {
            RaiseAggregateOverflow(FQuery, *c.Field);
          }
          Save(target + 1, sum);
        } else {
          const double sum = Load<double>(target + 1) + Load<double>(source + 1);
          // Floating-point addition overflows to infinity without any signal, so the result itself
          // is tested; this catches NaN too.
          if (!std::isfinite(sum)) RaiseAggregateOverflow(FQuery, *c.Field);
          Save(target + 1, sum);
        }
        // The new row stands for one joined row, so the count grows by 1. Values 4, NULL, 8 leave
        // a sum of 12 and a count of 2; no division is done here.
        if (c.Count >= 0) {
          Byte* count = GroupRow + c.Count;
          const Integer before = (count[0] & 1) != 0 ? Load<Integer>(count + 1) : 0;
          Save<Integer>(count + 1, before + 1);
          count[0] = 1;
        }
        break;
      case TRoad::MinMax: {
        if (!present) break;
        // MAX swaps the operands. With 3 in the group and 5 arriving, MIN asks whether 5 < 3 and
        // keeps 3, while MAX asks whether 3 < 5 and takes 5. On a tie the group's value stays.
        const bool replace = targetNull || (c.Kind == kAggregateMin ? Below(c.SourceType, source + 1, target + 1)
                                                                    : Below(c.SourceType, target + 1, source + 1));
        if (replace) {
          std::memcpy(target + 1, source + 1, static_cast<size_t>(c.Size));
          target[0] = 1;
        }
        break;
      }
      case TRoad::Copy: break;
    }
  }
}
