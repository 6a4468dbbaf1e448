// The result columns of a SELECT: the select list turned into typed, uniquely named columns tied to their
// source tables (stars expanded, expressions verified, aggregate and set-member rules checked), the checks
// of the ORDER BY and DISTINCT items against them, and the two forms of the result: the field list of a
// canned result table with its system columns and indexes, or the field list of a live cursor. Runs in the
// preparation of the query, after its source tables are open.
#pragma once

#include "db/sql/sql_model.h"

class TDataCursor;

// Longest output name of a result column.
constexpr Integer kMaxResultNameLength = 60;
// Limits of a select list and of the ORDER BY, GROUP BY and DISTINCT columns.
constexpr Integer kMaxResultColumns = 1024;
// ORDER BY items that fit the primary key of the result table beside RecordID.
constexpr Integer kMaxOrderByKeyFields = 127;
constexpr Integer kMaxGroupByKeyFields = 128;
// Characters of a string column (the stored size adds the terminator), bytes of a bytes column.
constexpr Integer kMaxResultStringLength = 512;

// Appends the hidden columns, expands the stars, types, names and ties every column to its source table,
// and checks the aggregate, IN sub-query and set-member rules. 11949 at the offending item.
void ResolveResultColumns(TDataQuery& Query);

// The output name of the column at Position (0-based) of the result: the alias cut to its last 60
// characters, else the column name with the prefix of the aggregate kind, else the name of an expression;
// made unique against the columns before it and the names RecordID and RecordHash by "_" and a counter.
AnsiString MakeColumnName(const TDataQuery& Query, const AnsiString& ColumnName, const AnsiString& Alias,
                          size_t Position, Byte AggregateKind);

// The column of that name: with a table name the first whose table and column names match; without one
// the first whose column or output name matches. Aggregate columns match by column name only when
// included. ColumnNumber receives its 1-based position; nullptr when none matches.
TResultField* FindResultColumn(const TDataQuery& Query, bool IncludeAggregates, const AnsiString& ColumnName,
                               Word& ColumnNumber, const AnsiString& TableName);

// The source table that holds the column: by its correlation name when a table name is given, else the
// first in FROM order with a field of that name; "*" (and an empty name when accepted) gives the table
// itself. FieldNumber receives the field's number. nullptr when nothing matches.
TSourceTable* FindSourceColumn(const TDataQuery& Query, const AnsiString& TableName, const AnsiString& ColumnName,
                               SmallInt& FieldNumber, bool AcceptStarOrEmpty);

// The column resolver of the query's verifications: ties a column node to its source table and field and
// types it; the holder of an IN sub-query is typed as that sub-query's first result column. False when the
// column is not found.
bool ResolveColumnNode(TDataQuery& Query, TExpToken* Column);

// The source table of that correlation name (case ignored); an empty name gives the first.
TSourceTable* FindSourceTable(const TDataQuery& Query, const AnsiString& CorrelationName);

// Ties every ORDER BY item to its result column (its position is stored); 11949 for too many items, a
// position or name that names no column, a BLOB column, and more items than the result table's key takes.
void CheckOrderByColumns(TDataQuery& Query);
// DISTINCT without grouping: at most 1024 columns and none a BLOB.
void CheckDistinctColumns(TDataQuery& Query);

// The field definitions of the canned result table: every result column (a plain column as its source field,
// any other by its result type), then the hidden system columns of AVG, STDDEV and INTERSECT.
std::vector<TFieldDescriptor> ResultFieldDefinitions(TDataQuery& Query, Integer& BlobBlockSize);
// The primary index of the result table (slot 0) and its "GroupBy" or "Distinct" index when it has one.
std::vector<TIndexDescriptor> ResultIndexDefinitions(const TDataQuery& Query);
// Whether the rows of a canned result are made in a work table of their own: a main query whose result has
// hidden helper columns (aggregates inside expressions, the counts and sums of AVG and STDDEV, the intersect
// mark). Its result table holds the visible columns alone, so that no reader, here or through the server,
// meets a column the statement did not ask for; the work table holds them all, and hands the visible ones
// over once the rows are made.
bool NeedsWorkResult(const TDataQuery& Query);
// Makes the work table of such a query on Cursor (named, not open; temporary) and leaves it open.
void CreateWorkResultTable(TDataQuery& Query, TDataCursor& Cursor);
// Makes the canned result table on the query's result cursor (CreateResultCursor first) and leaves it open.
// A result cursor left unnamed on the private folder takes one of the session's spare result tables of the
// same definition when there is one, else it is named and its table made.
void CreateResultTable(TDataQuery& Query);
// The result cursor's copies of the plain columns learn their origin (table.field and database).
void SetResultOrigins(TDataQuery& Query);
// Gives the driver cursor of a live result the result columns as its field list.
void SetLiveFieldDefinitions(TDataQuery& Query, TDataCursor& Driver);
// The result columns the statement shows: all but the hidden aggregate columns.
size_t VisibleCount(const TDataQuery& Query);

// The text a computed string column stores: at most 512 bytes, cut on a character boundary.
AnsiString FitComputedString(const AnsiString& Value);
