// What the joins and the WHERE planner share about the conditions of a statement: the table analysis of an
// expression, the column reader that evaluates conditions over the source tables' current records, the
// query's locale, the verification of a join condition and the three condition trees of the query.
#pragma once

#include "db/sql/sql_model.h"

// The tables an expression names: Tables receives "" (none), one correlation name, or several joined by ";";
// the answer is true when the expression mixes tables (an IN sub-query, or two operands naming different
// sets of tables of which neither holds the other). A comparison with columns on both sides counts as one
// table set, whatever tables it names. Column references are resolved on the way (table and field number on
// the node); one of an IN sub-query with a canned result, seen from another query, names no table.
bool GetExpressionTables(TDataQuery& Query, TExpToken* Node, AnsiString& Tables);
// Merges two table texts as GetExpressionTables does; true when the result mixes tables.
bool MergeExpressionTables(const AnsiString& A, const AnsiString& B, AnsiString& Merged);
// Resolves a column reference over the query's source tables: table, field number, correlation name and type
// on the node. False when no table holds the column.
bool ResolveSourceColumn(TDataQuery& Query, TExpToken* Node);
// An AND or OR tree holding a comparison whose sides, each with column references, belong to different
// tables.
bool HasCrossTableComparison(TDataQuery& Query, TExpToken* Node);

// The column reader of conditions over the source tables (Context: the query): the field of the table the
// node is resolved to, from that table's current record buffer. Strings as zero-terminated texts, BLOBs read
// whole (a memo with a terminating zero); a node without a resolved table reads NULL.
void ReadSourceColumn(void* Context, const Byte* RecordBuffer, TExpToken* Node);
// The locale the query compares with: LOCALE when given, else that of its first source table.
LongWord QueryLocaleId(const TDataQuery& Query);

// Verifies a join condition as a Boolean expression (columns resolved over the query's source tables);
// 11949 at the node for a condition of another type.
void VerifyJoinExpression(TDataQuery& Query, TExpToken* Node);
// ANDs the node into the WHERE, scan or post-join expression and sets its presence flag.
void AddWhereCondition(TDataQuery& Query, TExpToken* Node);
void AddScanCondition(TDataQuery& Query, TExpToken* Node);
void AddPostJoinCondition(TDataQuery& Query, TExpToken* Node);
