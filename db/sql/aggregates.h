// The aggregate columns of a SELECT: the checks of the preparation that concern them (aggregate calls inside
// expressions, GROUP BY items, HAVING, the one-row shortcut), and the operations on result rows that compute
// them in the result table itself: the value a candidate row contributes, the merge of a row into its group,
// the finish of AVG and STDDEV, running sums and the expressions over aggregates. Every function works on
// the query's result cursor and row buffers of its record size; one thread at a time, that of the statement.
#pragma once

#include <cstring>

#include "db/sql/sql_model.h"

// A value of type T read from, or written to, a result row's bytes wherever it lies in the row.
namespace row_bytes {

template <typename T>
T Load(const Byte* Value) {
  T v{};
  std::memcpy(&v, Value, sizeof v);
  return v;
}

template <typename T>
void Save(Byte* Value, T v) {
  std::memcpy(Value, &v, sizeof v);
}

}  // namespace row_bytes

// ---- preparation ----

// Turns every aggregate call of an expression column that depends on aggregates into a reference to the
// hidden column made for it (its column number, output name and result type), the call's arguments freed.
void ReplaceAggregateCalls(TDataQuery& Query, TExpToken* Expression);
// Whether the select list holds aggregates and nothing that reads a column outside them.
bool OnlyAggregateColumns(const TDataQuery& Query);
// Whether the single grouped row can be had from the record count (COUNT(*)) or from the end of an index
// (MIN or MAX of a column that leads one): no sub-queries, one source table, one result column. The index
// number is kept in the query.
bool CanUseAggregateShortcut(TDataQuery& Query);
// Ties every GROUP BY item to its result column; 11949 for too many items (more than the 128 the grouping
// key takes), a position or name that names no non-aggregate column, and a BLOB column.
void CheckGroupByColumns(TDataQuery& Query);
// Verifies HAVING as a Boolean expression: first over the source columns inside its aggregate calls, then,
// with ResultColumns, over the result columns its references name.
void VerifyHavingExpression(TDataQuery& Query, bool ResultColumns);
// Replaces each aggregate call of HAVING by a reference to the result column (visible or hidden) whose
// expression is the same; 11949 for a call no column computes.
void ResolveHavingAggregates(TDataQuery& Query);
// All of the above in the order the SELECT preparation needs them, after the result columns are resolved.
void PrepareGrouping(TDataQuery& Query);

// ---- rows ----

// Stores what one candidate row contributes to an aggregate column (non-LIST): Value in its stored form of
// SourceType, nullptr for NULL (which COUNT(*) still counts); SUM, RUNSUM and AVG widened to the result
// type, AVG and STDDEV with their count and sum columns, COUNT as 1, STDDEV as the square of the value.
void StoreAggregateValue(TDataQuery& Query, const TResultField& Column, Byte* Row, Byte SourceType, const Byte* Value);
// Adds the new row's aggregate values into the group row (LIST appended after its separator); raises 11950
// when a SUM, RUNSUM or AVG leaves the range of its type.
void MergeGroupRow(TDataQuery& Query, Byte* NewRow, Byte* GroupRow);
// 11950, the value of the aggregate column out of the range of its type.
void RaiseAggregateOverflow(const TDataQuery& Query, const TResultField& Column);
// Turns the sums of AVG and STDDEV into their results on a complete group row.
void FinishGroupAggregates(TDataQuery& Query, Byte* Row);
// RUNSUM over the rows in order: the first row's values start the running row, every later row adds its own
// into it and takes the running total.
void CopyRunningSums(TDataQuery& Query, const Byte* Row, Byte* RunningRow);
void AccumulateRunningSums(TDataQuery& Query, Byte* Row, Byte* RunningRow);
// Evaluates the columns that depend on aggregates over the group row.
void EvaluateAggregateExpressions(TDataQuery& Query, Byte* Row);
// Whether the prepared HAVING (a copy of the query's, prepared with ReadResultColumn) holds for the row.
bool HavingPasses(TDataQuery& Query, TExpToken* Having, const Byte* Row);

// The column reader of expressions over a result row (Context: the query): the node's FieldNumber is the
// result column number; strings as zero-terminated texts, BLOBs read whole.
void ReadResultColumn(void* Context, const Byte* RecordBuffer, TExpToken* Node);
