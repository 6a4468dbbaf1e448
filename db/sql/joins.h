// The joins of a statement's source tables: each TJoin leads from its source table to a target table, and
// its condition is split into the part that becomes a filter on the target's cursor, the part tested on each
// record of the target (the target's residual condition) and the part that belongs to the WHERE expression.
// The navigation walks every combination of joined rows from the query's first source table: first, last,
// next and prior. The filter of a join is built once per execution and re-evaluated for each new row of the
// tables before it. Used by the planner and by the row loops of SELECT, UPDATE and DELETE, on the query's
// thread.
#pragma once

#include "db/sql/sql_model.h"

// ---- Building the joins ----

// The join of Source to Target of that type or a cartesian one takes the type and the condition ANDed to its
// own (when a condition is given); without one a new join is appended. The join owns the condition.
void AddJoin(TSourceTable& Source, Byte JoinType, TExpToken* Condition, TSourceTable* Target);
// With a condition the join takes the type and the condition is ANDed to its own.
void AddJoinCondition(TJoin& Join, Byte JoinType, TExpToken* Condition);
// Whether a join of the table has that type and target.
bool HasJoinTo(const TSourceTable& Table, Byte JoinType, const TSourceTable* Target);
// The target of every join that is not cartesian gets the position after the table's, and passes its own on.
void SetJoinLevels(TSourceTable& Table);
// Turns every comparison of the condition around (through AND, OR and NOT), for a reversed join.
void MirrorConditions(TJoin& Join);
// Whether a comparison of the condition names a column of the table first on one of its sides, or any join
// of the join's target does so.
bool JoinReferences(const TJoin& Join, const TSourceTable* Table);
// The 1-based place of the last join of the table whose target Join references; 0 when none.
Integer LastJoinReferencedBy(const TSourceTable& Table, const TJoin& Join);
// ANDs the node into the table's residual condition (the table owns it).
void AddTableCondition(TSourceTable& Table, TExpToken* Node);
// Verifies each join condition as a Boolean expression (11949 at the node).
void VerifyJoinConditions(TSourceTable& Table, bool Flag);
// Splits the condition of every join of the table into what stays in the join, what moves to the target's
// residual condition and what moves to the query's WHERE expression.
void DistributeJoinConditions(TSourceTable& Table);
void DistributeCondition(TJoin& Join);

// ---- The join filter ----

// A new tree from the join condition in which every value of the other tables stands as a constant that
// remembers its source node, so that the target's cursor can answer the comparison with its indexes. The
// caller owns the tree.
TExpToken* BuildFilterExpression(TJoin& Join);
// Places the filter on the target's cursor the first time (with its plan text when a plan is wanted), and
// re-evaluates it for the current rows of the other tables afterwards.
void ApplyJoinFilter(TJoin& Join);
// Removes the filter from the target's cursor.
void DropJoinFilter(TJoin& Join);
// Whether the join's filter is still on the target's cursor.
bool JoinFilterPlaced(const TJoin& Join);
// Drops the filter of every join of the query and lets the plan show the residual conditions again: at the
// start of each execution.
void ResetJoins(TDataQuery& Query);
// Applies the filter and moves the target to its first joined row: whether the target has a matching row
// (always true for a left outer join, whose target then reads as NULL columns).
bool ApplyJoin(TJoin& Join);

// ---- Navigation of joined rows ----
// Each answers whether a joined row exists; the query drives them on its first source table. A record whose
// status byte is not 0 is never returned, nor one that fails the table's residual condition. A left outer
// join whose target has no joined row gives its row with the columns of the target and of every table below
// it NULL. The tables below a join's target belong to that join (SQL's left-to-right reading of the FROM
// clause hangs every later join from a table the outer join keeps, join setup); a join reads the rows of
// the joins before it on its table.
bool FirstJoined(TSourceTable& Table);
bool LastJoined(TSourceTable& Table);
bool NextJoined(TSourceTable& Table);
bool PriorJoined(TSourceTable& Table);
// The next record of the table itself without advancing the joined tables first (after the current row of
// the first table was deleted).
bool NextFromCurrent(TSourceTable& Table);

