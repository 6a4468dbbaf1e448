// The generation of grouped SELECTs into the canned result table: one grouped row for a select list of
// aggregates only (through the record count or the end of an index when the shortcut applies), and grouped
// rows keyed by the "GroupBy" index of the result table, merged row by row, then finished (running sums,
// AVG and STDDEV, expressions over aggregates), filtered by HAVING and cut to TOP.
#pragma once

#include "db/sql/sql_model.h"

// REQUIRES: the prepared grouping (PrepareGrouping) and the result table on its active index. Each answers
// false when the query-progress call-back aborted the walk; rows written before an error stay.
bool GenerateSingleGroupRow(TDataQuery& Query);
bool GenerateGroupedRows(TDataQuery& Query);
