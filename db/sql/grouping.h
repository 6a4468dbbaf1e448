// The generation of grouped SELECTs into the canned result table: one grouped row for a select list of
// aggregates only (through the record count or the end of an index when the shortcut applies), and grouped
// rows keyed by the "GroupBy" index of the result table, merged row by row, then finished (running sums,
// AVG and STDDEV, expressions over aggregates), filtered by HAVING and cut to TOP.
#pragma once

#include <functional>

#include "db/sql/sql_model.h"

class TDataCursor;

// REQUIRES: the prepared grouping (PrepareGrouping) and the result table on its active index. Each answers
// false when the query-progress call-back aborted the walk; rows written before an error stay.
bool GenerateSingleGroupRow(TDataQuery& Query);
bool GenerateGroupedRows(TDataQuery& Query);

// Walks the result table on its primary index: Keep answers whether the row read into Row stays, and sets
// Changed when it altered the row, which is then written back. The rows that go are deleted after the walk.
void FilterResultRows(TDataCursor& Result, Byte* Row, const std::function<bool(Byte* Row, bool& Changed)>& Keep);
