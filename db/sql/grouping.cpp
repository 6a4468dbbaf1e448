#include "db/sql/grouping.h"

#include <algorithm>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_prepare.h"
#include "db/sql/aggregates.h"
#include "db/sql/joins.h"
#include "db/sql/query_planner.h"
#include "db/sql/select_execution.h"
#include "db/sql/source_tables.h"

namespace {

struct TGroupBuffers {
  explicit TGroupBuffers(TDataCursor& Cursor)
      : Row(static_cast<size_t>(Cursor.GetRecordSize()), 0), Group(Row.size(), 0) {}
  std::vector<Byte> Row;
  std::vector<Byte> Group;
};

// The row's BLOBs are in the table (or were never wanted): their buffers go.
void ReleaseResultBlobs(TDataQuery& Query) {
  if (Query.HasBlobColumns) Query.ResultCursor->FreeAllBlobs(true, true);
}

void FillRow(TDataQuery& Query, Byte* Row) {
  Query.ResultCursor->InitRecord(Row);
  FillResultRow(Query, Row);
  if (Query.HasCalculatedColumns) EvaluateComputedColumns(Query, Row);
}

// MIN or MAX from the end of the shortcut index where its non-NULL values start.
void ShortcutFromIndex(TDataQuery& Query, Byte* Group) {
  TSourceTable& driver = *Query.FirstSourceTable();
  TDataCursor& cursor = *driver.Cursor;
  const TResultField& column = *Query.ResultColumns.front();
  cursor.SetIndexNo(Query.AggregateShortcutIndex);
  try {
    const bool descending = cursor.GetIndexDefinition(Query.AggregateShortcutIndex).FieldDescending(0);
    const bool forward = (column.AggregateKind == kAggregateMin) != descending;
    std::vector<Byte> value(1100, 0);
    for (bool row = forward ? FirstJoined(driver) : LastJoined(driver); row;
         row = forward ? NextJoined(driver) : PriorJoined(driver)) {
      bool isNull = false;
      cursor.GetTableField(column.FieldNumber, driver.RecordBuffer.data(), isNull, nullptr);
      if (!isNull && ScanExpressionPasses(Query) && PostJoinExpressionPasses(Query)) {
        FillRow(Query, Group);
        break;
      }
      ReleaseSourceBlobs(Query);
    }
  } catch (...) {
    ReleaseSourceBlobs(Query);
    cursor.SetIndexNo(kPhysicalOrderIndex);
    throw;
  }
  ReleaseSourceBlobs(Query);
  cursor.SetIndexNo(kPhysicalOrderIndex);
}

// The shortcut answers from the driver's filters alone; a condition left to the row test needs the walk.
bool ShortcutApplies(const TDataQuery& Query) {
  return Query.AggregateShortcut && !Query.HasScanExpression && !Query.HasPostJoinScanExpression;
}

bool FillSingleGroup(TDataQuery& Query, TGroupBuffers& Buffers) {
  TDataCursor& result = *Query.ResultCursor;
  Byte* group = Buffers.Group.data();
  const TResultField& first = *Query.ResultColumns.front();
  if (ShortcutApplies(Query) && first.AggregateKind == kAggregateCount) {
    const Integer count = ConstantConditionsPass(Query) ? Query.FirstSourceTable()->Cursor->GetRecordCount() : 0;
    result.PutField(first.ColumnNumber, group, false, true, &count);
    return true;
  }
  if (ShortcutApplies(Query)) {
    if (ConstantConditionsPass(Query)) ShortcutFromIndex(Query, group);
    return true;
  }
  bool any = false;
  const bool done = WalkCandidateRows(Query, [&] {
    if (!any) {
      FillRow(Query, group);
    } else {
      FillRow(Query, Buffers.Row.data());
      MergeGroupRow(Query, Buffers.Row.data(), group);
    }
    any = true;
    return true;
  });
  if (!any) {
    const Integer zero = 0;
    for (const TResultField* c : Query.ResultColumns) {
      if (c->AggregateKind == kAggregateCount) result.PutField(c->ColumnNumber, group, false, true, &zero);
    }
  }
  return done;
}

// Every row of the result in the order of the active index, written back after Change.
template <typename TChange>
void RewriteRows(TDataQuery& Query, Byte* Row, TChange Change) {
  TDataCursor& result = *Query.ResultCursor;
  result.SetToBegin();
  while (result.GetNextRecord(Row) == 0) {
    Change(Row);
    result.ModifyRecord(Row, false, true, false);
    ReleaseResultBlobs(Query);
  }
}

void ApplyHaving(TDataQuery& Query, Byte* Row) {
  TExpToken* having =
      PrepareExpression(Query.HavingExpression, &Query, &ReadResultColumn, Query.LocaleId, false, true);
  if (having == nullptr) return;
  try {
    FilterResultRows(*Query.ResultCursor, Row, [&](Byte* r, bool&) { return HavingPasses(Query, having, r); });
  } catch (...) {
    FreeExpressionTree(having);
    throw;
  }
  FreeExpressionTree(having);
}

void FinishGroups(TDataQuery& Query, Byte* Row, Byte* Running) {
  TDataCursor& result = *Query.ResultCursor;
  if (Query.HasRunSum) {
    result.SetIndexNo(0);
    bool first = true;
    result.InitRecord(Running);
    RewriteRows(Query, Row, [&](Byte* r) {
      if (first) {
        CopyRunningSums(Query, r, Running);
      } else {
        AccumulateRunningSums(Query, r, Running);
      }
      first = false;
    });
  }
  if (Query.HasAvg || Query.HasStdDev || Query.HasAggregateExpressions) {
    result.SetIndexName("GroupBy");
    RewriteRows(Query, Row, [&](Byte* r) {
      FinishGroupAggregates(Query, r);
      EvaluateAggregateExpressions(Query, r);
    });
  }
  if (Query.HavingPresent && Query.HavingExpression != nullptr) ApplyHaving(Query, Row);
}

void CutToTop(TDataQuery& Query, Byte* Row) {
  TDataCursor& result = *Query.ResultCursor;
  result.SetIndexNo(0);
  if (Query.TopCount < 0 || !Query.SetQueries.empty()) return;
  while (result.GetTableRecordCount() > Query.TopCount) {
    result.SetToEnd();
    if (result.GetPriorRecord(Row) != 0) break;
    result.DeleteRecord(Row, false);
  }
}

}  // namespace

void FilterResultRows(TDataCursor& Result, Byte* Row, const std::function<bool(Byte* Row, bool& Changed)>& Keep) {
  Result.SetIndexNo(0);
  const size_t keySize = static_cast<size_t>(std::max<Integer>(Result.GetKeySize(), 1));
  std::vector<std::vector<Byte>> going;
  Result.SetToBegin();
  while (Result.GetNextRecord(Row) == 0) {
    bool changed = false;
    if (Keep(Row, changed)) {
      if (changed) Result.ModifyRecord(Row, false, true, false);
      continue;
    }
    going.emplace_back(keySize, 0);
    Result.GetBookmark(going.back().data());
  }
  for (const std::vector<Byte>& bookmark : going) {
    if (!Result.SetToBookmark(bookmark.data(), false, false)) continue;
    if (Result.GetCurrentRecord(Row, false) == 0) Result.DeleteRecord(Row, false);
  }
}

bool GenerateSingleGroupRow(TDataQuery& Query) {
  TDataCursor& result = *Query.ResultCursor;
  TGroupBuffers buffers(result);
  result.InitRecord(buffers.Group.data());
  try {
    if (!FillSingleGroup(Query, buffers)) {
      ReleaseResultBlobs(Query);
      return false;
    }
    FinishGroupAggregates(Query, buffers.Group.data());
    EvaluateAggregateExpressions(Query, buffers.Group.data());
    result.AppendRecord(buffers.Group.data(), true, false, true, true, true);
  } catch (...) {
    ReleaseResultBlobs(Query);
    throw;
  }
  ReleaseResultBlobs(Query);
  return true;
}

bool GenerateGroupedRows(TDataQuery& Query) {
  TDataCursor& result = *Query.ResultCursor;
  TGroupBuffers buffers(result);
  bool done = false;
  try {
    done = WalkCandidateRows(Query, [&] {
      Byte* row = buffers.Row.data();
      Byte* group = buffers.Group.data();
      FillRow(Query, row);
      if (result.FindRecordByKey(row, group)) {
        MergeGroupRow(Query, row, group);
        result.ModifyRecord(group, false, true, false);
      } else {
        result.AppendRecord(row, true, false, true, true, true);
      }
      ReleaseResultBlobs(Query);
      return true;
    });
    if (done && (Query.HasRunSum || Query.HasAvg || Query.HasStdDev || Query.HasAggregateExpressions ||
                 Query.HavingPresent)) {
      FinishGroups(Query, buffers.Row.data(), buffers.Group.data());
    }
    CutToTop(Query, buffers.Row.data());
  } catch (...) {
    ReleaseResultBlobs(Query);
    result.SetIndexNo(0);
    throw;
  }
  return done;
}
