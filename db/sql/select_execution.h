// SELECT: its preparation (source tables, result columns, the live decision and the ORDER BY index, the
// result table), and its execution: a live result is the single source table's own cursor under the WHERE
// conditions as filters; a canned result is a table filled row by row from the joined source rows, plain,
// DISTINCT, under TOP or as SELECT @@IDENTITY, with its "Result Set Generation" plan section. A SELECT ...
// INTO fills a table of a temporary name that replaces the target only once every row is in.
#pragma once

#include <functional>
#include <vector>

#include "db/sql/sql_model.h"

class TDataCursor;

// The preparation of a SELECT (11949 for what it refuses).
void PrepareSelect(TDataQuery& Query);
// The execution of a prepared SELECT; false when the query-progress call-back aborted the generation.
bool ExecuteSelect(TDataQuery& Query);

// Numbers the source tables 1..n and opens each (writable when a live result is wanted); the first table's
// locale becomes the query's unless the statement gave one.
void OpenSourceTables(TDataQuery& Query);

// Refreshes every source table's cursor; with a plan, the "Tables Involved" section with each table's rows.
void RefreshSourceTables(TDataQuery& Query);

// Whether the prepared query can hand out its source table's cursor.
bool CanBeLive(const TDataQuery& Query);
// Finds the driver table's index that yields the ORDER BY order (the query's ORDER BY index state).
void MatchOrderByIndex(TDataQuery& Query);

// Row generation into the result cursor; each answers false when aborted.
bool GenerateRows(TDataQuery& Query);
bool GenerateDistinctRows(TDataQuery& Query);
bool GenerateIdentityRow(TDataQuery& Query);

// Walks the candidate rows (on the ORDER BY index of the driver when one serves) until the last one, the row
// limit or an abort; Use takes each row that passes the row tests and answers whether it counts toward the
// limit. False when aborted.
bool WalkCandidateRows(TDataQuery& Query, const std::function<bool()>& Use);
// Whether no further row may be added after Count rows.
bool RowLimitReached(const TDataQuery& Query, Integer Count);
// Keeps the TOP rows of the ORDER BY order: appends Row when it belongs to them, dropping the last one.
void AppendTopRow(TDataQuery& Query, Byte* Row, Byte* Spare);
// The plain (not computed) result columns of the current joined row into Row.
void FillResultRow(TDataQuery& Query, Byte* Row);
// A plain column whose source field and result field are of one fixed-size type that is stored as it is read
// (no text, BLOB or boolean): the row takes its flag and value bytes straight from the source record, as
// reading the value and writing it would leave them. The offsets are those of the definitions both cursors
// give for the column when the rows begin; they stay for the statement's rows.
struct TDirectColumn {
  bool Direct = false;
  Integer From = 0;  // the field's flag byte in the source record
  Integer To = 0;    // and in the result row
  Integer Size = 0;  // the value bytes after it
};
// For each result column, whether it is such a column and where its bytes are (none for a remote result or
// one with computed fields). REQUIRES: the source tables open with their record buffers.
std::vector<TDirectColumn> PlanDirectColumns(TDataQuery& Query);
// The computed columns that do not depend on aggregates, evaluated for the current joined row.
void EvaluateComputedColumns(TDataQuery& Query, Byte* Row);
// A computed value into its result column: NULL, a text cut to 512 bytes, a BLOB's text (a NULL BLOB
// value leaves the column as it is), or the value as it stands.
void StoreComputedValue(TDataQuery& Query, const TResultField& Column, Byte* Row, const TExpToken& Value);
// The open BLOBs of every source cursor written back and released.
void ReleaseSourceBlobs(TDataQuery& Query);
