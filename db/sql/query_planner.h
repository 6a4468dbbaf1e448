// The planner's part of SELECT, UPDATE and DELETE: which tables a condition involves, the extraction of join
// and cross-table conditions from the WHERE clause into joins and the scan expression, the placement of the
// remaining conditions as filters of the source cursors (or, when a filter cannot serve, as the post-join
// expression tested row by row), the row tests, the reader of source columns for the evaluator and the IN
// sub-query condition that runs as a filter on the sub-query's result. Runs on the statement's thread.
#pragma once

#include "db/sql/joins_conditions.h"
#include "db/sql/sql_model.h"

// Verification of a condition against the query's source columns, then the check that it is Boolean (the
// verifier's error at the node otherwise).
void VerifyWhereExpression(TDataQuery& Query);
void VerifyScanExpression(TDataQuery& Query);
void VerifyCondition(TDataQuery& Query, TExpToken* Node);

// Takes the join conditions and the conditions over several tables out of the WHERE expression (into the
// joins and the scan expression); the WHERE expression becomes nil when nothing is left.
void ExtractJoinConditions(TDataQuery& Query);

// Clears what one execution of the planner leaves behind: the filters of the source cursors, the filter cost
// total, the post-join expression and the sub-query filter.
void ResetPlannerState(TDataQuery& Query);

// The "WHERE Clause Execution" heading with its notes.
void WriteWherePlanHeader(TDataQuery& Query);
// Places every single-table condition of the WHERE expression (a live result runs only the second pass).
void PlaceWhereConditions(TDataQuery& Query, bool FirstPass);
// The "Scan Expression Execution" section when a scan expression is present.
void WriteScanPlan(TDataQuery& Query);

// The text of a filter optimization level: "UN-OPTIMIZED", "PARTIALLY-OPTIMIZED" or "OPTIMIZED".
AnsiString OptimizationLevelText(Byte Level);

// The row tests: a present expression that is false for the current row rejects it (NULL is false).
bool ScanExpressionPasses(TDataQuery& Query);
bool PostJoinExpressionPasses(TDataQuery& Query);
// Before the first row: a scan or post-join expression without column references that is false means that
// no row can pass.
bool ConstantConditionsPass(TDataQuery& Query);
