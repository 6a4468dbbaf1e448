// SELECT: its preparation (source tables, result columns, the live decision and the ORDER BY index, the
// result table), and its execution: a live result is the single source table's own cursor under the WHERE
// conditions as filters; a canned result is a table filled row by row from the joined source rows, plain,
// DISTINCT, under TOP or as SELECT @@IDENTITY, with its "Result Set Generation" plan section. A SELECT ...
// INTO fills a table of a temporary name that replaces the target only once every row is in.
#pragma once

#include <functional>

#include "db/sql/sql_model.h"

class TDataCursor;

// The preparation of a SELECT (11949 for what it refuses).
void PrepareSelect(TDataQuery& Query);
// The execution of a prepared SELECT; false when the query-progress call-back aborted the generation.
bool ExecuteSelect(TDataQuery& Query);

// Numbers the source tables 1..n and opens each (writable when a live result is wanted); the first table's
// locale becomes the query's unless the statement gave one.
void OpenSourceTables(TDataQuery& Query);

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
// The computed columns that do not depend on aggregates, evaluated for the current joined row.
void EvaluateComputedColumns(TDataQuery& Query, Byte* Row);
// A computed value into its result column: NULL, a text cut to 512 bytes, a BLOB's text (a NULL BLOB
// value leaves the column as it is), or the value as it stands.
void StoreComputedValue(TDataQuery& Query, const TResultField& Column, Byte* Row, const TExpToken& Value);
// The open BLOBs of every source cursor written back and released.
void ReleaseSourceBlobs(TDataQuery& Query);
