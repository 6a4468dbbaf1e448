/*
 * Computes a query's aggregates directly in the rows of its result cursor. PrepareGrouping checks
 * the GROUP BY items and turns the aggregate calls of HAVING into references to result columns.
 * For the rows, StoreAggregateValue writes a single source value in the form of a group of one,
 * MergeGroupRow folds such a row into its group's row, and FinishGroupAggregates turns the
 * collected sums and counts into averages and deviations. Finishing must follow the last merge,
 * because it overwrites the sums. Expressions over aggregates and the HAVING test read the
 * finished row through ReadResultColumn.
 */
#include "db/sql/aggregates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_evaluator.h"
#include "db/expr/expression_prepare.h"
#include "db/sql/result_columns.h"
#include "db/sql/select_execution.h"
#include "db/sql/source_tables.h"
#include "db/storage/blob_file.h"
#include "db/storage/engine_locale.h"
#include "db/storage/engine_numbers.h"
#include "platform/rtl/exceptions.h"

namespace {

// Room for the stored form of any value an aggregate column holds (a string of 512 characters and its zero).
constexpr size_t kValueRoom = 520;

const TExpressionVerifier& VerifierOf(const TDataQuery& Query) { return *Query.Owner->Verifier; }

// Raises at the node's line and column, or at 0, 0 when there is no node to point at.
[[noreturn]] void RaiseAt(const TDataQuery& Query, const TExpToken* Node, const AnsiString& Message) {
  if (Node != nullptr) VerifierOf(Query).RaiseErrorAt(Node->Line, Node->Column, Message);
  VerifierOf(Query).RaiseErrorAt(0, 0, Message);
}

bool IsAggregateCall(const TExpToken* Node) {
  return Node != nullptr && Node->Kind == kKindFunction && IsAggregateCode(Node->Code);
}

// True for a column that is itself one aggregate call, not an expression built on aggregates.
// ResolveHavingAggregates matches HAVING's calls against such columns only.
bool IsAggregateCallColumn(const TResultField& Column) {
  return Column.AggregateKind != kAggregateNone && Column.DependsOnAggregates == 0;
}

// An average belongs here because it is merged as a plain sum and divided only in
// FinishGroupAggregates.
bool IsSumKind(Byte Kind) { return Kind == kAggregateSum || Kind == kAggregateRunSum || Kind == kAggregateAvg; }

// Dates and times are kept as 4-byte integers, so they share the integer arithmetic and
// comparison.
bool IsInt32Type(Byte Type) { return Type == kTypeDate || Type == kTypeInteger || Type == kTypeTime; }
bool IsInt16Type(Byte Type) { return Type == kTypeSmallInt || Type == kTypeWord || Type == kTypeBoolean; }
bool IsFloatType(Byte Type) { return Type == kTypeFloat || Type == kTypeTimestamp; }

// Bytes of a fixed-size stored value.
size_t ValueSize(Byte Type) {
  if (IsInt16Type(Type)) return 2;
  if (IsInt32Type(Type)) return 4;
  if (Type == kTypeBcd) return sizeof(TBcd);
  // Left for 64-bit integers, floats and timestamps. A string has no fixed size and must be
  // handled before this is called, as StoreAggregateValue does.
  return 8;
}

using row_bytes::Load;
using row_bytes::Save;

TDataCursor& ResultOf(const TDataQuery& Query) { return *Query.ResultCursor; }

// A null Value stores NULL.
void PutColumn(TDataQuery& Query, Word Column, Byte* Row, const void* Value) {
  ResultOf(Query).PutField(Column, Row, false, true, Value);
}

// The value of the column in Row into Value (kValueRoom bytes); false for NULL.
bool GetColumn(TDataQuery& Query, Word Column, const Byte* Row, Byte* Value) {
  // Cleared first, so that a short value is followed by zeros. MergeGroupRow ignores the result
  // for its counts and relies on a NULL count reading as 0.
  std::memset(Value, 0, kValueRoom);
  bool isNull = false;
  ResultOf(Query).GetField(Column, Row, isNull, Value);
  return !isNull;
}

double ToFloat(Byte Type, const Byte* Value) {
  switch (Type) {
    case kTypeSmallInt: return Load<SmallInt>(Value);
    case kTypeWord: return Load<Word>(Value);
    case kTypeInteger: return Load<Integer>(Value);
    case kTypeLargeInt: return static_cast<double>(Load<Int64>(Value));
    case kTypeBcd: {
      TBcd bcd;
      std::memcpy(&bcd, Value, sizeof bcd);
      // A Currency counts ten-thousandths: 12.5 is held as 125000, hence the division.
      return static_cast<double>(BcdValueToCurrency(bcd).Value) / 10000.0;
    }
    case kTypeFloat: return Load<double>(Value);
    // Types without a case, dates and timestamps among them, count as 0.
    default: return 0;
  }
}

Currency BcdOf(const Byte* Value) {
  TBcd bcd;
  std::memcpy(&bcd, Value, sizeof bcd);
  return BcdValueToCurrency(bcd);
}

// The callers go on to store their result right after this call, so it has to raise and must not
// return.
void RaiseOverflow(const TDataQuery& Query, const TResultField& Column) { RaiseAggregateOverflow(Query, Column); }

void StoreBcd(const TDataQuery& Query, const TResultField& Column, Currency Value, Byte* Target) {
  TBcd bcd;
  try {
    CurrencyToBcdValue(Column.ResultScale, bcd, Value);
  } catch (const Exception&) {
    // A value that doesn't fit the column's scale is reported as an overflow of that column, not
    // as a conversion error.
    RaiseOverflow(Query, Column);
  }
  std::memcpy(Target, &bcd, sizeof bcd);
}

// Target += Source by the column's result type; an addition that leaves the type's range raises.
void AddValues(const TDataQuery& Query, const TResultField& Column, Byte Type, Byte* Target, const Byte* Source) {
  // Type is the result type, so 16-bit sources have no branch: StoreAggregateValue has widened
  // them to Integer. The built-in reports an overflow instead of wrapping, so 2147483647 + 1
  // raises.
  if (IsInt32Type(Type)) {
    Integer sum = 0;
    if (__builtin_add_overflow(Load<Integer>(Target), Load<Integer>(Source), &sum)) RaiseOverflow(Query, Column);
    Save(Target, sum);
  } else if (IsFloatType(Type)) {
    const double sum = Load<double>(Target) + Load<double>(Source);
    // Catches an infinite sum as well as a NaN.
    if (!std::isfinite(sum)) RaiseOverflow(Query, Column);
    Save(Target, sum);
  } else if (Type == kTypeLargeInt) {
    Int64 sum = 0;
    if (__builtin_add_overflow(Load<Int64>(Target), Load<Int64>(Source), &sum)) RaiseOverflow(Query, Column);
    Save(Target, sum);
  } else if (Type == kTypeBcd) {
    Currency sum;
    // Adds the ten-thousandths as 64-bit integers, which keeps the sum exact. StoreBcd then checks
    // it against the column's scale.
    if (__builtin_add_overflow(BcdOf(Target).Value, BcdOf(Source).Value, &sum.Value)) RaiseOverflow(Query, Column);
    StoreBcd(Query, Column, sum, Target);
  }
}

// -1, 0 or 1 for Source against Target, by the comparison of the type.
int CompareValues(const TDataQuery& Query, Byte Type, const Byte* Target, const Byte* Source) {
  // Uses only <, so no subtraction can overflow. A NaN orders as equal, as do types without a
  // case, and then MIN and MAX keep the value they have.
  auto order = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
  switch (Type) {
    case kTypeString:
      return CompareLocaleText(Query.LocaleId, reinterpret_cast<const char*>(Source),
                               reinterpret_cast<const char*>(Target), false, 0);
    case kTypeDate:
    case kTypeInteger:
    case kTypeTime: return order(Load<Integer>(Source), Load<Integer>(Target));
    case kTypeSmallInt:
    case kTypeBoolean: return order(Load<SmallInt>(Source), Load<SmallInt>(Target));
    case kTypeWord: return order(Load<Word>(Source), Load<Word>(Target));
    case kTypeLargeInt: return order(Load<Int64>(Source), Load<Int64>(Target));
    case kTypeFloat:
    case kTypeTimestamp: return order(Load<double>(Source), Load<double>(Target));
    case kTypeBcd: return order(BcdOf(Source).Value, BcdOf(Target).Value);
    default: return 0;
  }
}

// Combines a non-NULL source value into the group's value; false when the target stays as it was.
bool CombineAggregate(const TDataQuery& Query, const TResultField& Column, Byte Kind, Byte Type, bool TargetIsNull,
                      Byte* Target, const Byte* Source) {
  if (Kind == kAggregateMin || Kind == kAggregateMax) {
    // A NULL target gets the order that lets the source win. Otherwise, with target 5 and source 3
    // the order is -1: MIN takes the 3 and MAX keeps the 5. Equal values leave the target alone,
    // which saves a write.
    const int order = TargetIsNull ? (Kind == kAggregateMin ? -1 : 1) : CompareValues(Query, Type, Target, Source);
    if ((Kind == kAggregateMin && order >= 0) || (Kind == kAggregateMax && order <= 0)) return false;
    std::memcpy(Target, Source, kValueRoom);
    return true;
  }
  if (Kind == kAggregateCount) {
    Save(Target, Load<Integer>(Target) + Load<Integer>(Source));
    return true;
  }
  // Only the squares are added here. MergeGroupRow keeps the plain sum and the count in the
  // column's companion columns.
  if (Kind == kAggregateStdDev) {
    const double sum = Load<double>(Target) + Load<double>(Source);
    Save(Target, sum);
    return true;
  }
  if (IsSumKind(Kind)) {
    // The first non-NULL value is copied, not added, so a group whose values are all NULL keeps a
    // NULL sum.
    if (TargetIsNull) {
      std::memcpy(Target, Source, kValueRoom);
    } else {
      AddValues(Query, Column, Type, Target, Source);
    }
    return true;
  }
  return false;
}

void WriteBlob(TDataCursor& Result, Word Column, Byte* Row, Integer Offset, const void* Data, Integer Size) {
  // Empty data is skipped, so an empty separator or text causes no write.
  if (Size > 0) Result.PutBlob(Column, Row, true, Size, Data, Offset);
}

// LIST: the separator and the new row's whole text at the end of the group's text.
void MergeList(TDataQuery& Query, const TResultField& Column, Byte* NewRow, Byte* GroupRow) {
  TDataCursor& result = ResultOf(Query);
  bool isNull = false;
  // Passing no buffer asks for the null flag alone.
  result.GetTableField(Column.ColumnNumber, NewRow, isNull, nullptr);
  // A NULL adds neither text nor separator, so the list shows no gap for it.
  if (isNull) return;
  std::vector<Byte> text;
  try {
    Integer size = 0;
    result.OpenBlob(Column.ColumnNumber, NewRow, false, size, false, true, kBlobOpenRead);
    // Room for at least one byte gives data() a real address even for an empty text. The second
    // resize cuts the buffer to the bytes that were read.
    text.resize(static_cast<size_t>(std::max<Integer>(size, 1)));
    Integer count = 0;
    if (size > 0) result.GetBlob(Column.ColumnNumber, NewRow, true, count, size, text.data(), 0);
    text.resize(static_cast<size_t>(count));
  } catch (...) {
    // The BLOB is freed on failure too, so the new row's BLOB does not stay open.
    result.FreeBlob(Column.ColumnNumber, NewRow, false, true);
    throw;
  }
  result.FreeBlob(Column.ColumnNumber, NewRow, false, true);
  bool groupNull = false;
  result.GetTableField(Column.ColumnNumber, GroupRow, groupNull, nullptr);
  Integer size = 0;
  result.OpenBlob(Column.ColumnNumber, GroupRow, false, size, false, true, kBlobOpenWrite);
  // A NULL group has no earlier text, so writing starts at offset 0 and no separator goes first.
  if (groupNull) size = 0;
  if (!groupNull) {
    // With the group at "a,b", the separator goes to offset 3 and the new text "c" to offset 4,
    // which makes "a,b,c".
    WriteBlob(result, Column.ColumnNumber, GroupRow, size, Column.ListSeparator.data(),
              static_cast<Integer>(Column.ListSeparator.size()));
    size += static_cast<Integer>(Column.ListSeparator.size());
  }
  WriteBlob(result, Column.ColumnNumber, GroupRow, size, text.data(), static_cast<Integer>(text.size()));
}

// Matches by the identity of the expression node, not by its text: the call's SourceExpression
// must be the very node that the hidden column holds. Returns null when no hidden column computes
// this call.
TResultField* HiddenColumnOf(const TDataQuery& Query, const TExpToken* Call) {
  for (TResultField* c : Query.ResultColumns) {
    if (c->Hidden && c->ExpressionNode != nullptr && c->ExpressionNode == Call->SourceExpression) return c;
  }
  return nullptr;
}

// The node becomes a reference to the result column.
void MakeColumnReference(TExpToken* Node, const TResultField& Column) {
  for (TExpToken*& argument : Node->Arguments) FreeExpressionTree(argument);
  Node->Arguments.clear();
  FreeExpressionTree(Node->Left);
  FreeExpressionTree(Node->Right);
  Node->Kind = kKindColumn;
  Node->Code = 0;
  // VerifyHavingExpression finds the column again by this name in its second pass, so the name
  // must be the column's output name.
  Node->Name = Column.OutputName;
  Node->TableName.clear();
  Node->SourceTable = nullptr;
  Node->SourceExpression = nullptr;
  Node->FieldNumber = static_cast<SmallInt>(Column.ColumnNumber);
  // The type is taken from the column, since the stored result can be wider than the call's
  // argument.
  Node->DataType = Column.ResultDataType;
  Node->SubType = Column.ResultSubType;
  Node->SetDataSize(Column.ResultSize);
  Node->Scale = Column.ResultScale;
}

template <typename TEach>
void ForEachAggregateCall(TExpToken* Node, TEach Each) {
  if (Node == nullptr) return;
  if (IsAggregateCall(Node)) {
    // Does not descend into the call, so Each may free its arguments, as MakeColumnReference does.
    Each(Node);
    return;
  }
  ForEachAggregateCall(Node->Left, Each);
  ForEachAggregateCall(Node->Right, Each);
  for (TExpToken* argument : Node->Arguments) ForEachAggregateCall(argument, Each);
}

// Verifies a sub-tree in place (the verifier treats its root as having no parent).
void VerifySubTree(TExpressionVerifier& Verifier, TExpToken* Node) {
  TExpToken* parent = Node->Parent;
  Verifier.Verify(Node, false, false);
  Node->Parent = parent;
}

// The prepared copy of an expression, kept per column in the query's prepared list.
TExpToken* PreparedColumn(TDataQuery& Query, size_t Position, TExpToken* Source) {
  // The list runs parallel to ResultColumns by position. When the sizes differ, all copies are
  // freed and start again as null.
  if (Query.PreparedColumns.size() != Query.ResultColumns.size()) {
    for (TExpToken*& tree : Query.PreparedColumns) FreeExpressionTree(tree);
    Query.PreparedColumns.assign(Query.ResultColumns.size(), nullptr);
  }
  TExpToken*& tree = Query.PreparedColumns[Position];
  // Prepared at the first use and then kept, so later rows only evaluate it. The result can still
  // be null, which the caller tests.
  if (tree == nullptr) tree = PrepareExpression(Source, &Query, &ReadResultColumn, Query.LocaleId, false, true);
  return tree;
}

}  // namespace

// Lets an expression over aggregates be computed from the result row: each call inside it becomes
// a reference to the hidden column that collects its value. A call without such a column is an
// error at the call's position.
void ReplaceAggregateCalls(TDataQuery& Query, TExpToken* Expression) {
  ForEachAggregateCall(Expression, [&Query](TExpToken* Call) {
    const TResultField* hidden = HiddenColumnOf(Query, Call);
    if (hidden == nullptr) RaiseAt(Query, Call, "Invalid use of aggregate function(s)");
    MakeColumnReference(Call, *hidden);
  });
}

bool OnlyAggregateColumns(const TDataQuery& Query) { return Query.AggregateColumns != 0 && Query.PlainColumns == 0; }

// Decides whether the single result can come without grouping all rows: either COUNT(*) alone, or
// MIN or MAX of a plain column that has an index. The answer is left in the query's two fields,
// which is where PrepareGrouping's caller finds it.
bool CanUseAggregateShortcut(TDataQuery& Query) {
  // Reset first, so that each early return leaves the shortcut off.
  Query.AggregateShortcut = 0;
  Query.AggregateShortcutIndex = 0;
  if (!Query.SubQueries.empty() || Query.SourceTables.size() != 1 || Query.ResultColumns.size() != 1) return false;
  if (Query.JoinsPresent || !Query.JoinExpressions.empty()) return false;
  const TResultField& column = *Query.ResultColumns.front();
  if (column.AggregateKind == kAggregateCount && column.CountStar) {
    Query.AggregateShortcut = 1;
    return true;
  }
  if (column.AggregateKind != kAggregateMin && column.AggregateKind != kAggregateMax) return false;
  if (column.Computed || column.SourceTable == nullptr || column.SourceTable->Cursor == nullptr) return false;
  // Field numbers start at 1, so 0 or less names no table field that an index could cover.
  if (column.FieldNumber <= 0) return false;
  const SmallInt field = column.FieldNumber;
  Integer slot = 0;
  if (!column.SourceTable->Cursor->FindIndexForFields(1, &field, slot, false, false)) return false;
  Query.AggregateShortcut = 1;
  Query.AggregateShortcutIndex = static_cast<Byte>(slot);
  return true;
}

void CheckGroupByColumns(TDataQuery& Query) {
  const TExpressionVerifier& verifier = VerifierOf(Query);
  const size_t count = Query.GroupByFields.size();
  // The key limit below is the lower one, so this test only decides which message a query with
  // more than 1024 items gets. The index picks the first item over the limit as the error's
  // position.
  if (count > static_cast<size_t>(kMaxResultColumns)) {
    RaiseAt(Query, Query.GroupByFields[kMaxResultColumns]->ItemNode, "Maximum number of GROUP BY columns (1024) exceeded");
  }
  // Items beyond the grouping key would merge groups that differ in them.
  if (count > static_cast<size_t>(kMaxGroupByKeyFields)) {
    RaiseAt(Query, Query.GroupByFields[kMaxGroupByKeyFields]->ItemNode,
            "Maximum number of GROUP BY columns (128) exceeded");
  }
  for (TGroupByField* item : Query.GroupByFields) {
    // An item given as a number has no column name; a number outside 1..65535 was kept as position 0.
    if (item->ColumnPosition != 0 || item->ColumnName.empty()) {
      if (item->ColumnPosition == 0 || item->ColumnPosition > Query.ResultColumns.size()) {
        verifier.RaiseExpectedText(item->ItemNode, "column number");
      }
      // Positions count from 1, so GROUP BY 2 looks at ResultColumns[1].
      if (Query.ResultColumns[item->ColumnPosition - 1u]->ResultDataType == kTypeBlob) {
        RaiseAt(Query, item->ItemNode, "Invalid GROUP BY BLOB column number");
      }
      continue;
    }
    Word number = 0;
    const TResultField* column = FindResultColumn(Query, false, item->ColumnName, number, item->TableName);
    // A grouping column must exist and must not be an aggregate, since its value is not known
    // until the groups are formed.
    if (column == nullptr || column->AggregateKind != kAggregateNone) {
      verifier.RaiseExpectedText(item->ItemNode, "column name");
    }
    // A name ends as a position too, so after this loop both forms of item can be used alike.
    item->ColumnPosition = number;
    if (column->ResultDataType == kTypeBlob) RaiseAt(Query, item->ItemNode, "Invalid GROUP BY BLOB column name");
  }
}

// Runs twice, around ResolveHavingAggregates. With ResultColumns false it verifies only the
// aggregate calls, whose arguments are source columns. With true it verifies the whole expression,
// where every column must be one of the result.
void VerifyHavingExpression(TDataQuery& Query, bool ResultColumns) {
  TExpToken* having = Query.HavingExpression;
  if (having == nullptr) return;
  TExpressionVerifier& verifier = *Query.Owner->Verifier;
  if (!ResultColumns) {
    verifier.SetColumnResolver(&Query, [&Query](TObject*, TExpToken* Column) { return ResolveColumnNode(Query, Column); });
    ForEachAggregateCall(having, [&verifier](TExpToken* Call) { VerifySubTree(verifier, Call); });
    return;
  }
  verifier.SetColumnResolver(&Query, [&Query](TObject*, TExpToken* Column) {
    Word number = 0;
    const TResultField* c = FindResultColumn(Query, true, Column->Name, number, Column->TableName);
    if (c == nullptr) return false;
    Column->FieldNumber = static_cast<SmallInt>(number);
    // No source table: the value comes from the result row, by the field number set above.
    Column->SourceTable = nullptr;
    Column->DataType = c->ResultDataType;
    Column->SubType = c->ResultSubType;
    Column->SetDataSize(c->ResultSize);
    Column->Scale = c->ResultScale;
    return true;
  });
  verifier.Verify(having, true, true);
  // HavingPasses reads the result as a Boolean, so any other type is refused here.
  verifier.CheckDataType(having, TTypeCheck{TTypeSet{kTypeBoolean}, TTypeSet{0}}, false);
}

void ResolveHavingAggregates(TDataQuery& Query) {
  ForEachAggregateCall(Query.HavingExpression, [&Query](TExpToken* Call) {
    for (const TResultField* c : Query.ResultColumns) {
      if (!IsAggregateCallColumn(*c) || c->ExpressionNode == nullptr) continue;
      // Compares the expressions by content, so HAVING COUNT(*) > 5 needs a COUNT(*) among the
      // result columns.
      if (!SameExpression(c->ExpressionNode, Call)) continue;
      MakeColumnReference(Call, *c);
      // Leaves only the lambda; the walk goes on with the next call in HAVING.
      return;
    }
    RaiseAt(Query, Call, "Expression in HAVING clause not found in source columns");
  });
}

void PrepareGrouping(TDataQuery& Query) {
  // Must come before the next step, which sets GroupByPresent itself for queries of aggregates
  // alone and would hide a missing GROUP BY.
  if (Query.HavingGiven && !Query.GroupByPresent) {
    RaiseAt(Query, Query.HavingExpression, "A GROUP BY clause must exist in order to use the HAVING clause");
  }
  if (!Query.GroupByPresent && OnlyAggregateColumns(Query)) {
    // Without GROUP BY, a query of aggregates alone forms one group of all its rows. It has no
    // grouping items, so CheckGroupByColumns is skipped.
    Query.GroupByPresent = 1;
    Query.SingleGroupedRow = 1;
    CanUseAggregateShortcut(Query);
  }
  if (Query.GroupByPresent && !Query.SingleGroupedRow) CheckGroupByColumns(Query);
  if (Query.HavingPresent && Query.HavingExpression != nullptr) {
    // The calls are verified first so they can be compared with the result columns, then replaced
    // by references. Only after that can the whole expression be resolved against the result.
    VerifyHavingExpression(Query, false);
    ResolveHavingAggregates(Query);
    VerifyHavingExpression(Query, true);
  }
}

// Writes a source value as if its row were a whole group, so that MergeGroupRow can later add it
// to another. A null Value stands for NULL.
void StoreAggregateValue(TDataQuery& Query, const TResultField& Column, Byte* Row, Byte SourceType, const Byte* Value) {
  const Word number = Column.ColumnNumber;
  const Integer one = 1;
  if (Column.AggregateKind == kAggregateCount) {
    // A count is never NULL: a NULL value counts 0.
    const Integer zero = 0;
    PutColumn(Query, number, Row, Value != nullptr || Column.CountStar ? &one : &zero);
    return;
  }
  if (Value == nullptr) {
    // The companion count and sum columns are not written, so a NULL adds nothing to an average or
    // a deviation.
    PutColumn(Query, number, Row, nullptr);
    return;
  }
  Byte stored[kValueRoom] = {};
  switch (Column.AggregateKind) {
    case kAggregateSum:
    case kAggregateRunSum:
    case kAggregateAvg:
      // Sums are stored wider than their source: 16-bit values as Integer, Integer as Int64. Two
      // SmallInt values of 30000 make 60000, which 16 bits could not hold. The result column must
      // have the wider type.
      if (SourceType == kTypeSmallInt) {
        Save<Integer>(stored, Load<SmallInt>(Value));
      } else if (SourceType == kTypeWord) {
        Save<Integer>(stored, Load<Word>(Value));
      } else if (SourceType == kTypeInteger) {
        Save<Int64>(stored, Load<Integer>(Value));
      } else {
        std::memcpy(stored, Value, ValueSize(SourceType));
      }
      PutColumn(Query, number, Row, stored);
      if (Column.AggregateKind == kAggregateAvg && Column.CountColumn != 0) PutColumn(Query, Column.CountColumn, Row, &one);
      return;
    case kAggregateStdDev: {
      const double value = ToFloat(SourceType, Value);
      // The column itself collects squares, and its companions the count and the plain sum: a
      // value of 3 stores 9, 1 and 3.
      const double square = value * value;
      PutColumn(Query, number, Row, &square);
      if (Column.CountColumn != 0) PutColumn(Query, Column.CountColumn, Row, &one);
      if (Column.SumColumn != 0) PutColumn(Query, Column.SumColumn, Row, &value);
      return;
    }
    default:
      if (SourceType == kTypeString) {
        const size_t room = std::max<size_t>(Column.ResultSize, 1);
        // Copies at most ResultSize - 1 characters, so a size of 11 keeps 10. The zeroed buffer
        // supplies the closing zero.
        std::memcpy(stored, Value, std::min(room - 1, strnlen(reinterpret_cast<const char*>(Value), kValueRoom - 1)));
      } else {
        std::memcpy(stored, Value, ValueSize(SourceType));
      }
      PutColumn(Query, number, Row, stored);
      return;
  }
}

void RaiseAggregateOverflow(const TDataQuery& Query, const TResultField& Column) {
  Query.Owner->RaiseExecutionError("The value of the aggregate column " + Column.OutputName +
                                   " is out of the range of its type");
}

// NewRow must hold a single source row as StoreAggregateValue wrote it, not a merged group,
// because the companion counts below grow by 1 per call.
void MergeGroupRow(TDataQuery& Query, Byte* NewRow, Byte* GroupRow) {
  Byte source[kValueRoom];
  Byte target[kValueRoom];
  for (const TResultField* c : Query.ResultColumns) {
    const Byte kind = c->AggregateKind;
    // Plain columns are left alone; the group's row keeps the values it has.
    if (kind == kAggregateNone || c->ColumnNumber == 0) continue;
    if (kind == kAggregateList) {
      MergeList(Query, *c, NewRow, GroupRow);
      continue;
    }
    const Byte type = c->ResultDataType;
    bool present = GetColumn(Query, c->ColumnNumber, NewRow, source);
    if (present) {
      const bool targetNull = !GetColumn(Query, c->ColumnNumber, GroupRow, target);
      if (CombineAggregate(Query, *c, kind, type, targetNull, target, source)) {
        PutColumn(Query, c->ColumnNumber, GroupRow, target);
      }
    } else if (kind == kAggregateCount) {
      // A count that comes as NULL adds nothing, but writing the group's value back turns a NULL
      // count there into 0.
      GetColumn(Query, c->ColumnNumber, GroupRow, target);
      PutColumn(Query, c->ColumnNumber, GroupRow, target);
    }
    if (kind == kAggregateStdDev && c->SumColumn != 0) {
      // From here on, present tells whether the plain sum has a value, so count and sum grow
      // together.
      present = GetColumn(Query, c->SumColumn, NewRow, source);
      if (present) {
        GetColumn(Query, c->SumColumn, GroupRow, target);
        Save(target, Load<double>(target) + Load<double>(source));
        PutColumn(Query, c->SumColumn, GroupRow, target);
      }
    }
    if ((kind == kAggregateAvg || kind == kAggregateStdDev) && c->CountColumn != 0 && present) {
      GetColumn(Query, c->CountColumn, GroupRow, target);
      Save(target, Load<Integer>(target) + 1);
      PutColumn(Query, c->CountColumn, GroupRow, target);
    }
  }
}

void FinishGroupAggregates(TDataQuery& Query, Byte* Row) {
  Byte value[kValueRoom];
  Byte counted[kValueRoom];
  for (const TResultField* c : Query.ResultColumns) {
    if (c->ColumnNumber == 0 || c->CountColumn == 0) continue;
    // A missing count reads as 0, and the divisions below test for 0 before they divide.
    const Integer count = GetColumn(Query, c->CountColumn, Row, counted) ? Load<Integer>(counted) : 0;
    if (c->AggregateKind == kAggregateAvg) {
      // An average without any value stays NULL.
      if (!GetColumn(Query, c->ColumnNumber, Row, value)) continue;
      const Byte type = c->ResultDataType;
      if (IsInt32Type(type)) {
        // Integer division drops the fraction: a sum of 7 over 2 values gives 3.
        Save<Integer>(value, count == 0 ? 0 : Load<Integer>(value) / count);
      } else if (IsFloatType(type)) {
        Save<double>(value, count == 0 ? 0 : Load<double>(value) / count);
      } else if (type == kTypeLargeInt) {
        Save<Int64>(value, count == 0 ? 0 : Load<Int64>(value) / count);
      } else if (type == kTypeBcd) {
        Currency average;
        if (count != 0) {
          // Rounds to the nearest ten-thousandth: 2.0000 over 3 is 20000 / 3 = 6666.67, stored as
          // 6667, or 0.6667.
          average.Value = static_cast<Int64>(std::llround(static_cast<long double>(BcdOf(value).Value) / count));
        }
        StoreBcd(Query, *c, average, value);
      }
      PutColumn(Query, c->ColumnNumber, Row, value);
    } else if (c->AggregateKind == kAggregateStdDev && c->SumColumn != 0) {
      if (!GetColumn(Query, c->SumColumn, Row, value)) continue;
      const double sum = Load<double>(value);
      GetColumn(Query, c->ColumnNumber, Row, value);
      const double squares = Load<double>(value);
      // Holds the squared sum divided by the count, not the mean. For 2, 4 and 6 the squares add
      // up to 56 and the sum is 12, so this is 144 / 3 = 48.
      const double mean = count == 0 ? 0 : sum * sum / count;
      // Rounding can leave the difference of two nearly equal sums a little below 0.
      const double variance = std::max(squares - mean, 0.0);
      // Divides by count - 1, the deviation of a sample: (56 - 48) / 2 = 4 gives 2. A single value
      // would divide by 0, so it gives 0.
      const double result = count <= 1 ? 0 : std::sqrt(variance / (count - 1));
      PutColumn(Query, c->ColumnNumber, Row, &result);
    }
  }
}

// Overwrites the carried totals with those of Row. A NULL in Row leaves the carried total as it
// was.
void CopyRunningSums(TDataQuery& Query, const Byte* Row, Byte* RunningRow) {
  Byte value[kValueRoom];
  for (const TResultField* c : Query.ResultColumns) {
    if (c->AggregateKind != kAggregateRunSum || c->ColumnNumber == 0) continue;
    if (GetColumn(Query, c->ColumnNumber, Row, value)) PutColumn(Query, c->ColumnNumber, RunningRow, value);
  }
}

// Adds Row's own sum to the total carried in RunningRow and writes the new total to both. Rows of
// 10, 5, NULL and 7 become 10, 15, 15 and 22, so each row must pass through here once and in
// output order.
void AccumulateRunningSums(TDataQuery& Query, Byte* Row, Byte* RunningRow) {
  Byte value[kValueRoom];
  Byte running[kValueRoom];
  for (const TResultField* c : Query.ResultColumns) {
    if (c->AggregateKind != kAggregateRunSum || c->ColumnNumber == 0) continue;
    const bool runningNull = !GetColumn(Query, c->ColumnNumber, RunningRow, running);
    if (GetColumn(Query, c->ColumnNumber, Row, value)) {
      if (runningNull) {
        std::memcpy(running, value, kValueRoom);
      } else {
        AddValues(Query, *c, c->ResultDataType, running, value);
      }
      PutColumn(Query, c->ColumnNumber, RunningRow, running);
      PutColumn(Query, c->ColumnNumber, Row, running);
    } else if (!runningNull) {
      // A NULL row shows the total so far. Before the first value there is none, and the row stays
      // NULL.
      PutColumn(Query, c->ColumnNumber, Row, running);
    }
  }
}

// Computes the columns that are expressions over aggregates from the values in the same row.
// Averages and deviations must be finished by then, or the expression would use raw sums.
void EvaluateAggregateExpressions(TDataQuery& Query, Byte* Row) {
  for (size_t i = 0; i < Query.ResultColumns.size(); ++i) {
    const TResultField* c = Query.ResultColumns[i];
    if (!c->DependsOnAggregates || c->ExpressionNode == nullptr || c->ColumnNumber == 0) continue;
    TExpToken* tree = PreparedColumn(Query, i, c->ExpressionNode);
    if (tree == nullptr) continue;
    EvaluateExpression(tree, Row, &Query, &ReadResultColumn, Query.LocaleId);
    StoreComputedValue(Query, *c, Row, *tree);
  }
}

bool HavingPasses(TDataQuery& Query, TExpToken* Having, const Byte* Row) {
  if (Having == nullptr) return true;
  EvaluateExpression(Having, Row, &Query, &ReadResultColumn, Query.LocaleId);
  // A NULL result rejects the group, as SQL does with an unknown condition. A Boolean is held in
  // 16 bits.
  return !Having->IsNull && Load<SmallInt>(Having->Value()) != 0;
}

// The evaluator's call-back for a column node: loads the field from the result row into the node.
// Context must be the TDataQuery, as the callers here pass it. A field number outside
// 1..FieldCount, or a missing row, makes the node NULL.
void ReadResultColumn(void* Context, const Byte* RecordBuffer, TExpToken* Node) {
  auto* query = static_cast<TDataQuery*>(Context);
  TDataCursor* result = query != nullptr ? query->ResultCursor : nullptr;
  const TCursorField* field = result != nullptr && Node->FieldNumber > 0 && Node->FieldNumber <= result->FieldCount
                                  ? result->GetFieldDefinition(Node->FieldNumber)
                                  : nullptr;
  if (field == nullptr || RecordBuffer == nullptr) {
    Node->IsNull = 1;
    return;
  }
  Byte* record = const_cast<Byte*>(RecordBuffer);
  bool isNull = false;
  if (field->DataType == kTypeBlob) {
    const bool memo = field->SubType == kSubMemo;
    result->GetTableField(Node->FieldNumber, record, isNull, nullptr);
    Integer size = 0;
    if (!isNull) {
      result->OpenBlob(Node->FieldNumber, record, false, size, false, true, kBlobOpenRead);
      try {
        // A memo gets one byte more than its text, for the closing zero.
        Node->SetDataSize(size + (memo ? 1 : 0));
        Integer count = 0;
        if (size > 0) result->GetBlob(Node->FieldNumber, record, true, count, size, Node->Value(), 0);
        // The bytes actually read decide the node's final size, which is set again below.
        size = count;
      } catch (...) {
        result->FreeBlob(Node->FieldNumber, record, false, true);
        throw;
      }
      result->FreeBlob(Node->FieldNumber, record, false, true);
    }
    Node->SetDataSize(size + (memo ? 1 : 0));
    // A NULL memo has size 0 here, so it still ends as an empty, terminated text.
    if (memo) Node->Value()[size] = 0;
    Node->IsNull = isNull ? 1 : 0;
    return;
  }
  Node->SetDataSize(std::max<Integer>(field->PhysicalSize, 1));
  result->GetTableField(Node->FieldNumber, record, isNull, Node->Value());
  if (field->DataType == kTypeString) {
    const Integer capacity = std::max<Integer>(field->PhysicalSize, 1);
    // Forces a zero into the last byte, so the search below always finds the end inside the field.
    Node->Value()[capacity - 1] = 0;
    const Byte* text = Node->Value();
    // The size counts the closing zero: "abc" in an 11-byte field gives 4.
    Node->SetDataSize(static_cast<Integer>(std::find(text, text + capacity, Byte{0}) - text) + 1);
  }
  Node->IsNull = isNull ? 1 : 0;
}
