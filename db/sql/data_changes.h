// INSERT, UPDATE and DELETE: the preparation of their target columns and values, and their execution through
// the cursor of the target table (the table the statement names first). Unless the caller already runs a
// transaction on the target's database, a statement that may write many rows runs in a transaction of its
// own over the target table, committed every so many rows: rows committed before an abort or an error stay
// written, the rest is rolled back. Runs on the statement's thread.
#pragma once

#include "db/sql/sql_model.h"

// ---- Preparation (11949 for what it refuses) ----
void PrepareInsert(TDataQuery& Query);
void PrepareUpdate(TDataQuery& Query);
void PrepareDelete(TDataQuery& Query);

// Ties every target column to its field of the target table; a "*" item (AllColumnsAllowed: INSERT) becomes
// one column per visible field in field order. The columns must match the values in number.
void ResolveTargetColumns(TDataQuery& Query, bool AllColumnsAllowed);
// Verifies each value (VALUES without column references, SET values over the source columns) and checks that
// it can be assigned to its column. Reverify: again at an execution with new parameter values.
void VerifyValues(TDataQuery& Query, bool Reverify);
// One value per visible result column of the INSERT's sub-query.
void MakeInsertSelectValues(TDataQuery& Query);

// ---- Execution ----
// The reset, re-verification and refresh an execution starts with, then the statement's work. False when the
// query-progress call-back aborted it; the rows affected are then the rows that stay changed.
bool ExecuteDataChange(TDataQuery& Query);

bool ExecuteInsertValues(TDataQuery& Query);
bool ExecuteInsertSelect(TDataQuery& Query);
bool ExecuteUpdate(TDataQuery& Query);
bool ExecuteDelete(TDataQuery& Query);

// Sets or clears the resynchronisation-suspended flag of every source table's cursor on the target table.
void MarkTargetCursors(TDataQuery& Query, bool Mark);

// The target: the table the statement names first, wherever join ordering has put it.
TSourceTable* TargetTable(const TDataQuery& Query);

// Rows between the commits of a statement's own transaction: twice the data buffer size over the record
// size, at most the data buffer count, and never below 1.
Integer ComputeCommitInterval(Integer MaxBufferSize, LongWord MaxBufferCount, Integer RecordSize);
