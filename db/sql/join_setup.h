// Join setup and join ordering of a statement: the chain of joins is built from the FROM list and the JOIN
// clauses, RIGHT OUTER joins are turned around, the join targets are checked, and at execution a smaller
// inner-join target may become the driver table when the join conditions stay as optimizable. Writes the
// "Join Ordering" section of the plan.
#pragma once

#include <vector>

#include "db/sql/sql_model.h"

// "CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN" ("RIGHT OUTER JOIN" for kind 3).
AnsiString JoinKindText(Byte JoinType);

// ---- Preparation, in this order (the WHERE steps of the planner come between them) ----
// Each table in FROM order gets a cartesian join to the next one; the positions are numbered 1..n in FROM
// order first.
void LinkCartesianJoins(TDataQuery& Query);
// Records each JOIN clause as a join on its source table (11949 for a clause whose source is missing or
// comes too late).
void ApplyJoinClauses(TDataQuery& Query);
// Turns every RIGHT OUTER join into a LEFT OUTER join in the other direction.
void ReverseRightOuterJoins(TDataQuery& Query);
// Orders the source tables by position, and numbers them 1..n.
void SortSourceTables(TDataQuery& Query);
void NumberSourceTables(TDataQuery& Query);
// Removes the cartesian joins a real join makes superfluous; 11949 for a table with two joins into it.
void CheckJoinTargets(TDataQuery& Query);

// ---- Per-table steps ----
void PrepareSourceTables(TDataQuery& Query);
void VerifyJoins(TDataQuery& Query, bool Flag);
void PrepareJoins(TDataQuery& Query);

// ---- Shared ----
// The table that has a join of that kind into Table; nullptr when none.
TSourceTable* FindJoinSourceOfKind(const TDataQuery& Query, const TSourceTable* Table, Byte JoinType);
// Whether a left outer join lies above the table, so that a row may hold it as NULL columns.
bool IsNullable(const TDataQuery& Query, const TSourceTable* Table);
// Follows the inner, else left outer, else right outer sources upward from the table.
TSourceTable* FindJoinRoot(const TDataQuery& Query, TSourceTable* Table);
// The source table of a JOIN condition into Target (the condition may be mirrored); nullptr when none.
TSourceTable* FindJoinSource(TDataQuery& Query, TExpToken* Condition, const TSourceTable* Target);
// Whether every column the condition names belongs to a table at or before Position.
bool JoinConditionResolvable(TDataQuery& Query, TExpToken* Condition, Integer Position);
// Reverses the join of that kind into Table, and the chain above it; 11950 when the chain is broken.
void ReverseJoin(TDataQuery& Query, Byte JoinType, TSourceTable* Table);
void MoveSourceTable(TDataQuery& Query, TSourceTable* Table, TSourceTable* Before);

// ---- Execution ----
// 2 when every join condition is fully optimizable by its target's cursor, 1 when partly, else 0.
Byte GetJoinOptimizeLevel(TDataQuery& Query);
// The candidate driver: the inner-join target with the fewest records that is not below a left outer join and
// not among the tables Tried; none with NOJOINOPTIMIZE or when a table carries a residual condition.
// CanReorderJoins: there is one and it has fewer records than the driver table.
bool CanReorderJoins(TDataQuery& Query, const std::vector<TSourceTable*>& Tried = {});
// Makes the candidate the driver table and returns the former driver (nullptr when there is no candidate).
TSourceTable* ChooseDriverTable(TDataQuery& Query, const std::vector<TSourceTable*>& Tried = {});
void RestoreDriverTable(TDataQuery& Query, TSourceTable* FormerDriver);
bool JoinConditionsValid(TDataQuery& Query);
// The join description of the plan, as one item.
AnsiString DescribeJoins(const TDataQuery& Query);
// Tries to make a smaller inner-join target the driver table, and writes the "Join Ordering" section.
void OptimizeJoinOrder(TDataQuery& Query);
