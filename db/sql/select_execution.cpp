// One piece for SELECT: its preparation decides what the execution does (a live or a canned result, the ORDER
// BY index, the direct columns, the INTO table), and both share the plan lines, the row buffers and the
// progress of the row loops kept in this file's own helpers.
#include "db/sql/select_execution.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/engine/data_session.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_prepare.h"
#include "db/sql/aggregates.h"
#include "db/sql/grouping.h"
#include "db/sql/set_operations.h"
#include "db/sql/join_setup.h"
#include "db/sql/joins.h"
#include "db/sql/query_execution.h"
#include "db/sql/query_planner.h"
#include "db/sql/query_statement.h"
#include "db/sql/result_columns.h"
#include "db/sql/plan_read_hold.h"
#include "db/sql/source_read_locks.h"
#include "db/sql/source_tables.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_directory.h"
#include "platform/rtl/strings.h"

namespace {

// Rights of a server session's user on the database of an INTO table.
constexpr Integer kRightCreate = 4;
constexpr Integer kRightDrop = 6;
// GenerateDistinctRows copies the digest from ComputeRecordHash to this byte of the row buffer, so
// the digest is part of the row when FindRecordByKey looks it up.
constexpr Integer kRecordHashOffset = 9;

// Asks whether this query itself carries a set operation. SetQueries is the other side: the list
// of queries that are merged into this one.
bool IsSetMember(const TDataQuery& Query) { return Query.SetOperation != kSetNone; }
bool HasInto(const TDataQuery& Query) { return !Query.TargetTableName.empty(); }

// Either flag is enough. The answer splits the work on a row: FillRow skips such columns and
// EvaluateComputedColumns fills them, so both have to use this same test.
bool IsComputed(const TResultField& Column) { return Column.Computed != 0 || Column.IsExpression != 0; }

TSourceTable* Driver(const TDataQuery& Query) { return Query.FirstSourceTable(); }

// Both names are compared without regard to case. The correlation name plays no part, so a table
// read under an alias still counts as the same table.
bool SameTable(const TSourceTable& A, const TSourceTable& B) {
  return SameText(A.DatabaseName, B.DatabaseName) && SameText(A.TableName, B.TableName);
}

// Whether a sub-query reads the table that the INSERT, UPDATE or DELETE it belongs to writes. Its rows must
// be those from before the change: a live result would watch the change happen.
bool ReadsChangedTable(const TDataQuery& Query) {
  // Climbs to the outermost statement, so a sub-query nested several levels deep is still compared
  // with the table that is finally written.
  const TDataQuery* main = &Query;
  while (main->Parent != nullptr) main = main->Parent;
  if (main->StatementKind != kStatementInsert && main->StatementKind != kStatementUpdate &&
      main->StatementKind != kStatementDelete) {
    return false;
  }
  // The sub-queries are prepared before their statement, whose tables are still in the order of the text.
  const TSourceTable* target = main->FirstSourceTable();
  if (target == nullptr) return false;
  // Looks at this query's own tables only. That is enough for CanBeLive, which has already turned
  // down a query with sub-queries of its own.
  for (const TSourceTable* table : Query.SourceTables) {
    if (SameTable(*table, *target)) return true;
  }
  return false;
}

// One sign is enough: a JOIN clause, a second source table without any clause, or join expressions
// already collected.
bool HasJoins(const TDataQuery& Query) {
  return Query.JoinsPresent != 0 || Query.SourceTables.size() > 1 || !Query.JoinExpressions.empty();
}

// An aggregate or a HAVING without GROUP BY counts as grouped too. SingleGroupedRow is a special
// case of this, so code that treats it differently tests it first.
bool IsGrouped(const TDataQuery& Query) {
  return Query.GroupByPresent != 0 || Query.AggregateColumns != 0 || Query.HavingGiven != 0 ||
         Query.HavingPresent != 0;
}

// Null when the query has no database or its session is of another type; callers have to test for
// it.
TDataSession* SessionOf(const TDataQuery& Query) {
  const TDataDirectory* database = Query.GetDatabase();
  return database != nullptr ? dynamic_cast<TDataSession*>(database->Session()) : nullptr;
}

// Two record buffers of the result cursor's size for one generation.
struct TRowBuffers {
  // The size is read once, here. The buffers must therefore be built after Query.ResultCursor has
  // become the cursor that receives the rows, which may be the work table of TWorkResult.
  explicit TRowBuffers(TDataCursor& Cursor)
      : Row(static_cast<size_t>(Cursor.GetRecordSize()), 0), Spare(static_cast<size_t>(Cursor.GetRecordSize()), 0) {}
  std::vector<Byte> Row;
  std::vector<Byte> Spare;
};

// Progress of the candidate rows over the driver table's rows; Abort from the statement's call-back.
class TRowProgress {
 public:
  // The total is the row count of the driver table, while Next counts candidate rows. A join can
  // yield more candidates than that, which is why the percentage is capped at 100.
  explicit TRowProgress(TDataQuery& Query) : FQuery(Query), FStatement(QueryStatementOf(Query)) {
    const TSourceTable* driver = Driver(Query);
    FTotal = driver != nullptr && driver->Cursor != nullptr ? driver->Cursor->GetRecordCount() : 0;
    FStep = std::max<Integer>(Query.GetProgressStep(), 1);
  }
  // False when the caller asked to stop.
  bool Next() {
    // Comes before the test for a statement, so the read locks get their pause between rows even
    // when nobody listens to the progress.
    TSourceReadLocks::BetweenRows();
    if (FStatement == nullptr) return true;
    ++FRows;
    // With 30 rows done of 200 this gives 30 * 100 / 200 = 15. The product is formed in 64 bits
    // because a large row count times 100 would not fit an Integer. An empty or unknown total
    // counts as 100.
    const Integer percent = FTotal > 0 ? std::min<Integer>(static_cast<Integer>(Int64{FRows} * 100 / FTotal), 100) : 100;
    // With a step of 5 and 10 reported last, 11 to 14 are passed over and 15 is reported. 100 gets
    // through even when the last step is shorter.
    if (percent < FLast + FStep && percent != 100) return true;
    // Keeps 100 from being reported again for each further row of a join that outgrows the total.
    if (percent == FLast) return true;
    FLast = percent;
    bool abort = false;
    if (!FStatement->HasQueryProgress()) return true;
    // The call-back runs the caller's code for an unknown time, so the read holds are given up
    // around it. Its abort flag becomes the false that ends WalkCandidateRows.
    TSourceReadLocks::WithoutHolds([&] { FStatement->DoQueryProgress(static_cast<Word>(percent), abort); });
    return !abort;
  }

 private:
  TDataQuery& FQuery;
  TQueryStatement* FStatement;
  Integer FTotal = 0;
  Integer FStep = 1;
  Integer FRows = 0;
  Integer FLast = 0;
};

// The row walk over the joined source tables, always from the first one.
bool FirstCandidateRow(TDataQuery& Query) {
  // Conditions that depend on no row are settled once, before a row is read. If they fail the walk
  // ends at once with an empty result.
  if (!ConstantConditionsPass(Query)) return false;
  return FirstJoined(*Query.FirstSourceTable());
}

bool NextCandidateRow(TDataQuery& Query) { return NextJoined(*Query.FirstSourceTable()); }

// The post-join expression is evaluated only for rows that the scan expression has let through.
bool RowPasses(TDataQuery& Query) { return ScanExpressionPasses(Query) && PostJoinExpressionPasses(Query); }

void WritePlanBlock(TDataQuery& Query, std::initializer_list<AnsiString> Lines) {
  for (const AnsiString& line : Lines) {
    AddPlanLine(Query, line);
    AddPlanLine(Query, "");
  }
}

void WriteIndexOrderLine(TDataQuery& Query, Integer Index) {
  TSourceTable* driver = Driver(Query);
  const AnsiString table = driver->TableName;
  // The physical order has to be tested before the nonzero case, which would otherwise ask the
  // cursor for the definition of an index that does not exist.
  if (Index == kPhysicalOrderIndex) {
    WritePlanBlock(Query, {"Result set will be in physical record order for the table " + table});
  } else if (Index != 0) {
    WritePlanBlock(Query, {"Result set will be ordered by the secondary index " +
                           driver->Cursor->GetIndexDefinition(Index).Name() + " for the table " + table});
  } else {
    WritePlanBlock(Query, {"Result set will be ordered by the primary index for the table " + table});
  }
}

void WriteResultPlanHeading(TDataQuery& Query, bool Live) {
  AddPlanLine(Query, "Result Set Generation");
  AddPlanLine(Query, AnsiString(21, '-'));
  AddPlanLine(Query, "");
  WritePlanBlock(Query, {Live ? "Result set will be live" : "Result set will be canned"});
}

// Works from the query's flags and item lists alone and runs before any row is made, so it
// describes the intended steps even if the run is aborted later.
void WriteCannedPlan(TDataQuery& Query) {
  if (!Query.IsPlanWanted()) return;
  WriteResultPlanHeading(Query, false);
  // Left false for a single grouped row, which has no grouping index, so the closing line about
  // the order of the groups is not written for it.
  const bool groupedRows = IsGrouped(Query) && !Query.SingleGroupedRow;
  if (Query.SingleGroupedRow) {
    WritePlanBlock(Query, {"Result set will consist of one grouped row"});
  } else if (groupedRows) {
    WritePlanBlock(Query, {"Result set will consist of one or more grouped rows",
                           "Result set will be grouped by the following column(s) using a temporary index:"});
    // From the items, not the table: an INTO table is made only after the plan is written.
    for (const TGroupByField* item : Query.GroupByFields) {
      // Positions count from 1, so position 3 names ResultColumns[2]. An item whose position lies
      // outside the columns is left out of the plan.
      if (item->ColumnPosition >= 1 && item->ColumnPosition <= Query.ResultColumns.size()) {
        AddPlanLine(Query, Query.ResultColumns[item->ColumnPosition - 1u]->OutputName);
      }
    }
    AddPlanLine(Query, "");
    if (Query.HavingPresent && Query.HavingExpression != nullptr) {
      WritePlanBlock(Query, {"The expression:", ExpressionToText(Query.HavingExpression),
                             "will be applied to each grouped row in the result set after the result set is "
                             "generated"});
    }
  } else if (Query.Distinct) {
    WritePlanBlock(Query, {"Result set will consist of one or more distinct rows",
                           "Duplicate result set rows will be removed using a temporary index on all of the result "
                           "set columns"});
  } else {
    WritePlanBlock(Query, {"Result set will consist of one or more rows"});
  }
  // In a canned result this flag survives only with a TOP count, because PrepareSelect clears it
  // for the others; those are sorted by the result table's own index.
  if (Query.OrderByPresent && Query.OrderByIndexed) {
    WriteIndexOrderLine(Query, Query.OrderByIndexNumber);
  } else if (Query.OrderByPresent) {
    AddPlanLine(Query, Query.OrderByNoCase ? "Result set will be ordered by the following column(s) using a "
                                             "case-insensitive temporary index:"
                                           : "Result set will be ordered by the following column(s) using a "
                                             "case-sensitive temporary index:");
    AddPlanLine(Query, "");
    // The key fields of the result table are the ORDER BY items; an INTO table does not exist yet here.
    for (const TOrderByField* item : Query.OrderByFields) {
      if (item->ColumnPosition < 1 || item->ColumnPosition > Query.ResultColumns.size()) continue;
      AddPlanLine(Query, Query.ResultColumns[item->ColumnPosition - 1u]->OutputName +
                             (item->Descending ? " DESC" : " ASC"));
    }
    // Without an ORDER BY the groups come out in the order of the index that collected them.
    AddPlanLine(Query, "");
  } else if (groupedRows) {
    WritePlanBlock(Query, {"Result set will be ordered by the temporary index created for the grouping"});
  }
  if (!Query.SetQueries.empty()) {
    WritePlanBlock(Query, {"Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
                           "operations, and any distinct merging will use a temporary index"});
  }
}

void WriteJoinPlan(TDataQuery& Query) {
  if (!HasJoins(Query) || !Query.IsPlanWanted()) return;
  AddPlanLine(Query, "Join Execution");
  AddPlanLine(Query, AnsiString(14, '-'));
  AddPlanLine(Query, "");
  if (Query.JoinOptimizeCosts) {
    AddPlanLine(Query, "Costs ARE being taken into account when executing this join");
    AddPlanLine(Query, "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to "
                       "stop considering costs when optimizing this join");
  } else {
    AddPlanLine(Query, "Costs ARE NOT being taken into account when executing this join");
    AddPlanLine(Query, "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to "
                       "consider costs when optimizing this join");
  }
  AddPlanLine(Query, "");
}

// Brings the query back to its prepared state before each run. The expression trees that
// EvaluateComputedColumns built during the last run are freed here, and the next run builds them
// again on its first row.
void ResetSelect(TDataQuery& Query) {
  ResetPlannerState(Query);
  for (TExpToken*& tree : Query.PreparedColumns) FreeExpressionTree(tree);
  Query.PreparedColumns.clear();
  if (Query.Owner != nullptr && !Query.Owner->Parameters.empty()) {
    // New parameter values may bring new types.
    VerifyWhereExpression(Query);
    VerifyScanExpression(Query);
    if (HasJoins(Query)) VerifyJoins(Query, true);
  }
}

// Applies to server sessions only. The right to drop is asked for only when the target already
// exists, since FinishIntoTable then deletes the old table.
void CheckIntoRights(TDataQuery& Query) {
  if (!HasInto(Query) || Query.Owner == nullptr || !Query.Owner->IsServerSession()) return;
  TDataSession* session = SessionOf(Query);
  if (session == nullptr || Query.ResultDatabase == nullptr) return;
  session->DoCheckDatabaseRight(Query.ResultDatabase, kRightCreate);
  if (Query.ResultDatabase->TableExists(Query.ResultCursor->TableName(), false, false)) {
    session->DoCheckDatabaseRight(Query.ResultDatabase, kRightDrop);
  }
}

// The target may be given with a path or an extension; the base name alone is used. Without a
// parser to supply the extension, .dat is assumed.
AnsiString IntoTableName(const TDataQuery& Query) {
  return ExtractBaseFileName(Query.TargetTableName, Query.Owner != nullptr && Query.Owner->Parser != nullptr
                                                        ? Query.Owner->Parser->TableDataExtension
                                                        : AnsiString(".dat"));
}

// The INTO table is built under a name of its own; the target is replaced only by a complete result.
void BeginIntoTable(TDataQuery& Query) {
  TDataCursor& cursor = *Query.ResultCursor;
  // A former run leaves the cursor open on the finished target (see FinishIntoTable), so it has to
  // be closed before it takes another name.
  if (cursor.IsOpen) cursor.CloseCursor(true);
  const AnsiString extension = Query.Owner->Parser != nullptr ? Query.Owner->Parser->TableDataExtension : AnsiString(".dat");
  cursor.SetTableName(StripFileExtension(Query.ResultDatabase->GetTempTableName(), extension));
  CreateResultTable(Query);
}

// Errors are swallowed because this is clean-up after an abort or a failure. A second exception
// here would hide the one that ExecuteCanned is about to throw again.
void DiscardIntoTable(TDataQuery& Query) {
  TDataCursor& cursor = *Query.ResultCursor;
  try {
    if (cursor.IsOpen) cursor.CloseCursor(true);
    cursor.DeleteTable();
  } catch (const Exception&) {
  }
}

// The order matters: the new table is closed, an old target is deleted, and only then is the name
// free for the rename. Until that deletion the old target is untouched, so a query that fails
// while making its rows leaves it as it was.
void FinishIntoTable(TDataQuery& Query) {
  TDataCursor& cursor = *Query.ResultCursor;
  const AnsiString target = IntoTableName(Query);
  cursor.CloseCursor(true);
  if (Query.ResultDatabase->TableExists(target, false, false)) {
    // The old table is deleted through a cursor of its own, because the result cursor still stands
    // for the new table under its temporary name.
    TDataCursor old(Query.ResultDatabase);
    old.SetTableName(target);
    old.Exclusive = true;
    old.DeleteTable();
  }
  cursor.RenameTable(target);
  cursor.SetTableName(target);
  cursor.Exclusive = true;
  // The cursor is opened again because ExecuteCanned positions it and ExecuteSelect counts its
  // rows afterwards.
  cursor.OpenCursor();
}

void PrepareResultTable(TDataQuery& Query) {
  TDataCursor& result = *Query.ResultCursor;
  // While the rows are made the hidden helper columns are the result's as well.
  result.FieldCount = static_cast<Word>(result.GetFieldCount());
  result.DropAllFilters();
  Query.FreeOuterValueSources();
  // A spare table taken for the statement is empty until its first run makes rows: emptying it again would
  // only write its header once more.
  if (Query.EmptiedResult != &result) result.EmptyTable();
  // The mark holds for one run. From the second run on the table has the rows of the run before
  // and must be emptied.
  Query.EmptiedResult = nullptr;
  // Chooses the index that is active while the rows are made. GenerateDistinctRows relies on
  // "Distinct" being active, as its FindRecordByKey looks for duplicates through it.
  if (Query.Distinct) {
    result.SetIndexName("Distinct");
  } else if (Query.SingleGroupedRow) {
    // Has to precede the test for grouping, which is true for a single grouped row as well.
    result.SetIndexNo(0);
  } else if (IsGrouped(Query)) {
    result.SetIndexName("GroupBy");
  } else if (Query.SubQueryRole == kRoleExpression || IsSetMember(Query)) {
    result.SetIndexNo(kPhysicalOrderIndex);
  } else {
    result.SetIndexNo(0);
  }
}

// Picks one way of making the rows. A false result means the caller's call-back stopped the walk;
// errors come as exceptions.
bool Generate(TDataQuery& Query) {
  if (Query.SelectIdentity) return GenerateIdentityRow(Query);
  bool done = false;
  if (Query.SingleGroupedRow) {
    done = GenerateSingleGroupRow(Query);
  } else if (IsGrouped(Query)) {
    done = GenerateGroupedRows(Query);
  } else if (Query.Distinct) {
    done = GenerateDistinctRows(Query);
  } else {
    done = GenerateRows(Query);
  }
  // An aborted run is not merged, because the other queries would be combined with half a result.
  if (done && !Query.SetQueries.empty()) MergeSetOperations(Query);
  return done;
}

// The work table of a result that leaves out its helper columns (NeedsWorkResult): the query's result cursor
// while the rows are made, then the rows' visible columns move to the result table, under its own indexes
// and with their RecordIDs, and the work table goes. The result cursor stays the one the caller holds.
class TWorkResult {
 public:
  // Does nothing when no work table is needed; FWork then stays null, and Hand and Drop return at
  // once.
  explicit TWorkResult(TDataQuery& Query) : FQuery(Query) {
    if (Query.ResultCursor == nullptr || !NeedsWorkResult(Query)) return;
    const AnsiString extension =
        Query.Owner->Parser != nullptr ? Query.Owner->Parser->TableDataExtension : AnsiString(".dat");
    const AnsiString name = StripFileExtension(Query.ResultDatabase->GetTempTableName(), extension);
    FWork = std::make_unique<TDataCursor>(Query.ResultDatabase);
    FWork->SetTableName(name);
    FWork->SetDisplayName("query (" + name + ")");
    CreateWorkResultTable(Query, *FWork);
    // From here on Query.ResultCursor is the work table, so PrepareResultTable and the row
    // generators use it without knowing. The caller's cursor is kept here until Drop puts it back.
    FHanded = Query.ResultCursor;
    Query.ResultCursor = FWork.get();
  }
  // Covers the way out by exception. After Hand or an explicit Drop there is nothing left to do.
  ~TWorkResult() { Drop(); }
  TWorkResult(const TWorkResult&) = delete;
  TWorkResult& operator=(const TWorkResult&) = delete;

  // Copies the visible columns row by row and then drops the work table. The first n fields of
  // both tables must be the same columns, since one number n addresses both.
  void Hand() {
    if (FWork == nullptr) return;
    TDataCursor& work = *FWork;
    TDataCursor& handed = *FHanded;
    handed.FreeAllBlobs(true, true);
    handed.DropAllFilters();
    handed.EmptyTable();
    handed.FieldCount = static_cast<Word>(handed.GetFieldCount());
    // The field count of the result table is the number of visible columns. If the work table has
    // 7 fields and this one 5, fields 6 and 7 are the helpers and stay behind.
    const Integer visible = handed.FieldCount;
    const bool identity = handed.KeepRecordIdentity;
    // Makes the append keep the RecordID set on the row below instead of giving a new one. The
    // former setting is restored on success and on failure.
    handed.KeepRecordIdentity = true;
    try {
      std::vector<Byte> from(static_cast<size_t>(work.GetRecordSize()));
      std::vector<Byte> to(static_cast<size_t>(handed.GetRecordSize()));
      std::vector<Byte> value;
      work.SetIndexNo(kPhysicalOrderIndex);
      work.SetToBegin();
      while (work.GetNextRecord(from.data()) == 0) {
        handed.InitRecord(to.data());
        for (Integer n = 1; n <= visible; ++n) {
          const TCursorField* field = work.GetFieldDefinition(n);
          bool isNull = false;
          // Without a buffer this call only tells whether the field is null. A null field needs no
          // copying, as InitRecord has already prepared the row.
          work.GetField(n, from.data(), isNull, nullptr);
          if (isNull) continue;
          if (field->DataType == kTypeBlob) {
            CopyResultBlob(work, static_cast<Word>(n), from.data(), handed, static_cast<Word>(n), to.data());
            continue;
          }
          // Filled with zeros for each field, so that a short value does not carry bytes of the
          // value before it.
          value.assign(static_cast<size_t>(field->PhysicalSize) + 8, 0);
          work.GetField(n, from.data(), isNull, value.data());
          handed.PutField(n, to.data(), false, true, value.data());
        }
        TDataCursor::SetRecordID(to.data(), TDataCursor::GetRecordID(from.data()));
        if (handed.AppendsPrivately()) {
          handed.AppendPrivateRecord(to.data(), true);
        } else {
          handed.AppendRecord(to.data(), false, false, true, true, true);
        }
        // Both cursors let go of their BLOBs after each row, or the buffers would pile up over the
        // whole copy.
        handed.FreeAllBlobs(true, true);
        work.FreeAllBlobs(true, true);
      }
    } catch (...) {
      handed.KeepRecordIdentity = identity;
      throw;
    }
    handed.KeepRecordIdentity = identity;
    Drop();
  }

  // Back to the result table, without its rows.
  void Drop() {
    // Makes a second call harmless, which the destructor depends on.
    if (FWork == nullptr) return;
    // The query gets its own cursor back before anything that can fail. Errors in closing the work
    // table are swallowed, because this also runs from the destructor.
    FQuery.ResultCursor = FHanded;
    try {
      FWork->FreeAllBlobs(true, true);
      FWork->CloseCursor(true);
    } catch (const Exception&) {
    }
    FWork.reset();
  }

 private:
  TDataQuery& FQuery;
  std::unique_ptr<TDataCursor> FWork;
  TDataCursor* FHanded = nullptr;
};

// Returns false when the caller stopped the query. Without INTO the rows made so far remain in the
// result; with INTO the unfinished table is deleted and the target stays unchanged.
bool ExecuteCanned(TDataQuery& Query) {
  WriteCannedPlan(Query);
  if (HasInto(Query)) BeginIntoTable(Query);
  bool done = false;
  try {
    // Lives inside the try block, so on an exception it is destroyed before the handler runs.
    // DiscardIntoTable then finds the INTO cursor in Query.ResultCursor and not the work table.
    TWorkResult work(Query);
    // Must follow the work table's construction, as it empties and indexes whatever cursor the
    // query holds at this point.
    PrepareResultTable(Query);
    if (Query.WherePresent && Query.WhereExpression != nullptr) {
      WriteWherePlanHeader(Query);
      // The WHERE conditions are placed twice: with true before the join order is chosen, and with
      // false afterwards, on the order that OptimizeJoinOrder has left.
      PlaceWhereConditions(Query, true);
    }
    TPlanReadHold::End();
    // When the rows are to come in the order of an index of the driver table, the join order is
    // left alone: with another table in front they would arrive in a different order.
    if (HasJoins(Query) && !Query.OrderByIndexed) OptimizeJoinOrder(Query);
    if (Query.WherePresent && Query.WhereExpression != nullptr) PlaceWhereConditions(Query, false);
    WriteScanPlan(Query);
    WriteJoinPlan(Query);
    {
      // The read locks cover the making of the rows only. They end with this block, before the
      // rows are moved out of the work table or the INTO table is renamed.
      TSourceReadLocks locks(Query);
      done = Generate(Query);
    }
    // Rows of an aborted run are still handed over when there is no INTO. An aborted INTO table is
    // about to be deleted, so copying into it would be wasted.
    if (done || !HasInto(Query)) {
      work.Hand();
    } else {
      work.Drop();
    }
    if (HasInto(Query)) {
      if (!done) {
        DiscardIntoTable(Query);
        return false;
      }
      // Comes after Hand, which needs the table open under its temporary name.
      FinishIntoTable(Query);
    }
  } catch (...) {
    if (HasInto(Query)) DiscardIntoTable(Query);
    throw;
  }
  TDataCursor& result = *Query.ResultCursor;
  // The caller receives the cursor on index 0, before the first row, whatever index the generation
  // left active.
  result.ResetToBegin();
  result.SetIndexNo(0);
  result.SetToBegin();
  return done;
}

// Makes no rows: the source table's own cursor is the result, and the WHERE conditions are placed
// on it. It cannot be aborted, hence the constant true.
bool ExecuteLive(TDataQuery& Query) {
  if (Query.IsPlanWanted()) {
    WriteResultPlanHeading(Query, true);
    WritePlanBlock(Query, {"Result set will consist of one or more rows"});
    // Has to follow the same rule as the SetIndexNo call in PrepareSelect, or the plan would name
    // an order the rows do not have.
    const Integer index = Query.SubQueryRole == kRoleExpression || IsSetMember(Query) ? kPhysicalOrderIndex
                          : Query.OrderByIndexed                                       ? Query.OrderByIndexNumber
                                                                                       : 0;
    WriteIndexOrderLine(Query, index);
  }
  if (Query.WherePresent && Query.WhereExpression != nullptr) {
    WriteWherePlanHeader(Query);
    PlaceWhereConditions(Query, false);
  }
  Query.ResultCursor->SetToBegin();
  return true;
}

// The stored form of a computed value for a column of its result type.
void StoreValue(TDataCursor& Result, const TResultField& Column, Byte* Row, const TExpToken& Value) {
  if (Value.IsNull) {
    Result.PutField(Column.ColumnNumber, Row, false, true, nullptr);
    return;
  }
  if (Column.ResultDataType == kTypeString) {
    // The length is bounded by the data size, so a value that fills its space without a
    // terminating zero is not read past its end.
    const AnsiString text = FitComputedString(AnsiString(reinterpret_cast<const char*>(Value.Value()),
                                                         strnlen(reinterpret_cast<const char*>(Value.Value()),
                                                                 static_cast<size_t>(Value.DataSize()))));
    // Room for the full column and for a terminating zero. A text of 3 characters in a column of
    // size 10 gets 10 bytes, the last 7 zero; a text of 12 gets 13.
    std::vector<char> stored(std::max<size_t>(Column.ResultSize, text.size() + 1), 0);
    std::memcpy(stored.data(), text.data(), text.size());
    Result.PutField(Column.ColumnNumber, Row, false, true, stored.data());
    return;
  }
  Result.PutField(Column.ColumnNumber, Row, false, true, Value.Value());
}

void WriteBlobText(TDataCursor& Result, const TResultField& Column, Byte* Row, const void* Data, Integer Size) {
  Integer ignored = 0;
  // The BLOB is opened even for a size of 0, in which case nothing is put into it. Nulls are dealt
  // with by the callers.
  Result.OpenBlob(Column.ColumnNumber, Row, false, ignored, false, true, kBlobOpenWrite);
  if (Size > 0) Result.PutBlob(Column.ColumnNumber, Row, true, Size, Data, 0);
}

// A result row's BLOBs are written into the result table with the row, or the row never enters it: either
// way their buffers go once the row is done, or every row would keep one open.
class TResultRowBlobs {
 public:
  explicit TResultRowBlobs(TDataQuery& Query) : FQuery(Query) {}
  ~TResultRowBlobs() {
    if (FQuery.HasBlobColumns && FQuery.ResultCursor != nullptr) FQuery.ResultCursor->FreeAllBlobs(true, true);
  }
  TResultRowBlobs(const TResultRowBlobs&) = delete;
  TResultRowBlobs& operator=(const TResultRowBlobs&) = delete;

 private:
  TDataQuery& FQuery;
};

bool AppendPlain(TDataQuery& Query, Byte* Row, Byte* Spare) {
  TDataCursor& result = *Query.ResultCursor;
  // Rows can simply be appended when there is no TOP count, when the cut has to wait for a set
  // operation, or when they already arrive in index order and RowLimitReached ends the walk.
  // Otherwise AppendTopRow has to keep the best ones.
  if (Query.TopCount < 0 || !Query.SetQueries.empty() || Query.OrderByIndexed) {
    result.AppendPrivateRecord(Row, true);
  } else {
    AppendTopRow(Query, Row, Spare);
  }
  return true;
}

}  // namespace

// Calls Use for each joined row that passes the conditions; Use returns whether the row counts
// toward the limits. The result is false only when the caller aborted: reaching a limit is a
// normal end.
bool WalkCandidateRows(TDataQuery& Query, const std::function<bool()>& Use) {
  // The index must be active before the first row is read, since the walk follows the driver
  // cursor's order.
  if (Query.OrderByIndexed) Driver(Query)->Cursor->SetIndexNo(Query.OrderByIndexNumber);
  TRowProgress progress(Query);
  Integer count = 0;
  try {
    // The limit is tested after a row is fetched and before it is used. With TOP 3 the fourth row
    // may be read but is not used, and with TOP 0 the first one is not used either.
    for (bool row = FirstCandidateRow(Query); row && !RowLimitReached(Query, count); row = NextCandidateRow(Query)) {
      if (!progress.Next()) {
        ReleaseSourceBlobs(Query);
        return false;
      }
      if (RowPasses(Query) && Use()) ++count;
      // Each way through the loop body, by abort and exception too, releases the BLOBs that the
      // conditions or Use opened on the source rows.
      ReleaseSourceBlobs(Query);
    }
  } catch (...) {
    ReleaseSourceBlobs(Query);
    throw;
  }
  return true;
}

void RefreshSourceTables(TDataQuery& Query) {
  TQueryStatement* statement = QueryStatementOf(Query);
  const bool plan = statement != nullptr && Query.IsPlanWanted();
  if (plan) statement->Plan().AddTablesHeading();
  for (TSourceTable* table : Query.SourceTables) {
    // Refreshed before its count goes into the plan, so the plan shows the table as this run finds
    // it.
    table->Cursor->Refresh();
    if (plan) {
      statement->Plan().AddTableLine(table->TableName, table->CorrelationName, table->Exclusive != 0,
                                     table->Cursor->GetTableRecordCount());
    }
  }
  if (plan) AddPlanLine(Query, "");
  RefreshIdentityTables(Query);
}

// Numbers the tables from 1 in their present order and opens them. PrepareSelect numbers them
// again once the joins have settled the final order.
void OpenSourceTables(TDataQuery& Query) {
  Word number = 0;
  for (TSourceTable* table : Query.SourceTables) {
    table->TableNumber = ++number;
    table->Position = number;
    OpenSourceTable(*table, Query, Query.LiveResultWanted != 0);
  }
  TSourceTable* first = Query.FirstSourceTable();
  // Without a locale in the statement, the first table's locale governs the evaluation of
  // expressions.
  if (first != nullptr && !Query.LocaleGiven) Query.LocaleId = first->Cursor->GetLocaleID();
}

// A live result is a view on one table's own rows, so anything that merges, limits, groups or
// reorders them rules it out. ResolveResultColumns and MatchOrderByIndex must have run, as their
// findings are read here.
bool CanBeLive(const TDataQuery& Query) {
  if (!Query.LiveResultWanted || HasInto(Query) || Query.Distinct || HasJoins(Query) || IsGrouped(Query)) return false;
  // An ORDER BY is allowed only if an index of the table already delivers it, since a live result
  // has no table of its own to sort.
  if (Query.OrderByPresent && (!Query.OrderByIndexed || Query.OrderByCalculated)) return false;
  if (Query.HasCalculatedBlob || Query.TopCount >= 0 || !Query.SetQueries.empty() || !Query.SubQueries.empty()) {
    return false;
  }
  if (Query.SelectIdentity || Query.SourceTables.empty()) return false;
  switch (Query.SubQueryRole) {
    case kRoleExpression:
      for (const TResultField* c : Query.ResultColumns) {
        if (IsComputed(*c)) return false;
      }
      return !ReadsChangedTable(Query);
    case kRoleInsertSelect: {
      // The values of an INSERT read the result's stored fields; computed ones come from a canned result.
      for (const TResultField* c : Query.ResultColumns) {
        if (IsComputed(*c)) return false;
      }
      const TSourceTable* target = Query.Parent != nullptr ? Query.Parent->FirstSourceTable() : nullptr;
      if (target == nullptr) return true;
      // With an INSERT that selects from its own target, a live result could meet the rows being
      // inserted, so the rows are canned first.
      for (const TSourceTable* table : Query.SourceTables) {
        if (SameTable(*table, *target)) return false;
      }
      return true;
    }
    default: return true;
  }
}

// Looks for an index of the driver table that yields the ORDER BY. The findings are cleared first
// because PrepareSelect may call this twice, and each early return then means that no index fits.
void MatchOrderByIndex(TDataQuery& Query) {
  Query.OrderByIndexed = 0;
  Query.OrderByIndexNumber = 0;
  Query.OrderByCalculated = 0;
  if (!Query.OrderByPresent || Query.OrderByFields.empty()) return;
  TSourceTable* driver = Driver(Query);
  TIndexDescriptor wanted;
  bool anyDescending = false;
  Integer n = 0;
  for (const TOrderByField* item : Query.OrderByFields) {
    if (item->ColumnPosition == 0 || item->ColumnPosition > Query.ResultColumns.size()) return;
    const TResultField* column = Query.ResultColumns[item->ColumnPosition - 1u];
    // No index of a source table holds a computed or aggregated value. The flag is set before
    // leaving, and CanBeLive reads it.
    if (IsComputed(*column) || column->AggregateKind != kAggregateNone) {
      Query.OrderByCalculated = 1;
      return;
    }
    // One item from another table, or more items than an index can have, is enough to give up: a
    // single index must cover the whole order.
    if (column->SourceTable != driver || n >= kMaxIndexFields) return;
    wanted.SetFieldNumber(n, column->FieldNumber);
    wanted.SetFieldDescending(n, item->Descending != 0);
    anyDescending = anyDescending || item->Descending != 0;
    ++n;
  }
  // With set operations the order applies to the merged rows, which no source index can deliver.
  if (!Query.SetQueries.empty() || driver == nullptr || driver->Cursor == nullptr) return;
  wanted.SetFieldCount(static_cast<Byte>(n));
  wanted.SetDescending(anyDescending);
  wanted.SetCaseInsensitive(Query.OrderByNoCase != 0);
  // For an expression sub-query whose order is implicit the directions are not insisted on, so an
  // ascending index can serve as well as a descending one.
  const bool directions = !(Query.SubQueryRole == kRoleExpression && Query.OrderByImplicit);
  TDataCursor& cursor = *driver->Cursor;
  // Slot 0 is the primary index and is not part of the count, so a count of 2 means slots 0, 1 and
  // 2. The first match wins, which favours the primary index.
  for (Integer slot = 0; slot <= cursor.GetIndexCount(); ++slot) {
    if (cursor.MatchIndexFields(wanted, cursor.GetIndexDefinition(slot), directions, true)) {
      Query.OrderByIndexed = 1;
      Query.OrderByIndexNumber = static_cast<Byte>(slot);
      return;
    }
  }
}

// The steps depend on one another: tables are opened before columns are resolved, and columns
// before grouping and order are judged. After that the query goes either the short live way or the
// canned one with its joins.
void PrepareSelect(TDataQuery& Query) {
  // The identity value comes from the session, so there are no source tables to open and the
  // result table can be made at once.
  if (Query.SelectIdentity) {
    CreateResultCursor(Query, true);
    CreateResultTable(Query);
    return;
  }
  // Grouping already makes the rows distinct by their keys, and clearing the flag leads Generate's
  // helpers and the plan to the grouped way.
  if (Query.GroupByPresent) Query.Distinct = 0;
  OpenSourceTables(Query);
  ResolveResultColumns(Query);
  PrepareGrouping(Query);
  if (Query.OrderByPresent) CheckOrderByColumns(Query);
  MatchOrderByIndex(Query);
  if (CanBeLive(Query)) {
    Query.LiveResult = 1;
    Query.SourceCursor = 1;
    if (Query.WherePresent) {
      VerifyWhereExpression(Query);
      ExtractJoinConditions(Query);
    }
    TSourceTable* driver = Query.FirstSourceTable();
    AllocRecordBuffer(*driver);
    SetLiveFieldDefinitions(Query, *driver->Cursor);
    // The result and the source table now share one cursor, which SourceCursor records. Moving the
    // result cursor moves the source table as well.
    Query.ResultCursor = driver->Cursor;
    const bool physical = Query.SubQueryRole == kRoleExpression || IsSetMember(Query);
    // Without an ORDER BY the index number is 0, which gives the primary order.
    driver->Cursor->SetIndexNo(physical ? kPhysicalOrderIndex : Query.OrderByIndexNumber);
    return;
  }
  Query.LiveResult = 0;
  Query.SourceCursor = 0;
  PrepareSourceTables(Query);
  LinkCartesianJoins(Query);
  ApplyJoinClauses(Query);
  ReverseRightOuterJoins(Query);
  // Without a TOP count the whole result is made and then sorted by its own index, so the source
  // order is of no use. With one the index is matched again, against the table that comes first
  // now that the joins have been rearranged.
  if (Query.TopCount < 0) {
    Query.OrderByIndexed = 0;
  } else {
    MatchOrderByIndex(Query);
  }
  if (Query.WherePresent) {
    VerifyWhereExpression(Query);
    ExtractJoinConditions(Query);
  }
  SortSourceTables(Query);
  NumberSourceTables(Query);
  CheckJoinTargets(Query);
  if (!IsGrouped(Query) && Query.Distinct) CheckDistinctColumns(Query);
  if (Query.HasScanExpression) VerifyScanExpression(Query);
  if (HasJoins(Query)) {
    VerifyJoins(Query, true);
    PrepareJoins(Query);
    // Run a second time, now that the joins have been verified and prepared.
    if (Query.WherePresent) ExtractJoinConditions(Query);
  }
  CreateResultCursor(Query, !HasInto(Query));
  if (HasInto(Query)) {
    // For INTO only the rights are checked here. The table is made by BeginIntoTable at execution,
    // so preparing a statement changes nothing on disk for the target.
    CheckIntoRights(Query);
  } else {
    CreateResultTable(Query);
  }
}

bool ExecuteSelect(TDataQuery& Query) {
  bool done = true;
  if (Query.SelectIdentity) {
    WriteCannedPlan(Query);
    PrepareResultTable(Query);
    done = GenerateIdentityRow(Query);
    Query.ResultCursor->ResetToBegin();
    Query.ResultCursor->SetIndexNo(0);
    Query.ResultCursor->SetToBegin();
  } else {
    ResetSelect(Query);
    // Held while the plan is made. ExecuteCanned ends it early, before the join order is chosen
    // and the rows are read.
    TPlanReadHold hold(Query);
    RefreshSourceTables(Query);
    done = Query.LiveResult ? ExecuteLive(Query) : ExecuteCanned(Query);
  }
  // After an aborted INTO the cursor is closed and its table deleted, so it must not be asked for
  // a count.
  Query.RowsAffected = Query.ResultCursor->IsOpen ? Query.ResultCursor->GetRecordCount() : 0;
  Query.Executed = 1;
  return done;
}

// Negative limits mean none. MaxRowCount stops any walk, but TOP stops it only if the rows arrive
// in their final order: TOP 5 with an unindexed ORDER BY has to see every row, since the last
// could belong at the front.
bool RowLimitReached(const TDataQuery& Query, Integer Count) {
  if (Query.MaxRowCount >= 0 && Count >= Query.MaxRowCount) return true;
  return Query.TopCount >= 0 && Query.SetQueries.empty() && !Query.HavingPresent && !IsGrouped(Query) &&
         !Query.Distinct && (!Query.OrderByPresent || Query.OrderByIndexed) && Count == Query.TopCount;
}

// Keeps the best TopCount rows seen so far, in the order of index 0. The result never holds more
// than one row above the count, so a small TOP over a large table needs little space.
void AppendTopRow(TDataQuery& Query, Byte* Row, Byte* Spare) {
  TDataCursor& result = *Query.ResultCursor;
  const Integer previous = result.ActiveIndex;
  result.SetIndexNo(0);
  try {
    if (result.GetTableRecordCount() < Query.TopCount) {
      result.AppendRecord(Row, true, false, true, true, Query.Distinct == 0);
    } else {
      // Finds the place the new row would take. With TOP 3 and keys 10, 20, 30 a row with 15
      // belongs at place 2, so it is appended and 30 is removed; a row whose place is beyond 3 is
      // left out.
      result.SeekKey(Row, static_cast<Integer>(Query.OrderByFields.size()));
      if (Query.TopCount >= result.GetRecNo() && Query.TopCount > 0) {
        result.AppendRecord(Row, true, false, true, true, Query.Distinct == 0);
        // From the end, the prior record is the last one in order, which is the row that has been
        // pushed out.
        result.SetToEnd();
        if (result.GetPriorRecord(Spare) == 0) result.DeleteRecord(Spare, false);
      }
    }
  } catch (...) {
    result.SetIndexNo(previous);
    throw;
  }
  // The caller's index is put back because GenerateDistinctRows looks for the next row's duplicate
  // through its own index.
  result.SetIndexNo(previous);
}

namespace {

// Types whose stored bytes can be copied from record to record unchanged. The others take the way
// through GetTableField and PutField.
bool StoredAsRead(Byte DataType) {
  return DataType != kTypeString && DataType != kTypeBlob && DataType != kTypeBoolean;
}

bool IsSystemFieldNumber(SmallInt Number) { return Number == -1 || Number == -2; }

}  // namespace

// Decides once per generation which columns FillRow may copy as raw bytes. There is one entry per
// result column, in the same order, and an entry left at its default means the ordinary way.
std::vector<TDirectColumn> PlanDirectColumns(TDataQuery& Query) {
  std::vector<TDirectColumn> plan(Query.ResultColumns.size());
  TDataCursor& result = *Query.ResultCursor;
  if (result.HasComputedFields || result.IsRemote()) return plan;
  for (size_t i = 0; i < plan.size(); ++i) {
    const TResultField* c = Query.ResultColumns[i];
    if (IsComputed(*c) || c->ColumnNumber == 0 || c->AggregateKind != kAggregateNone || c->CountStar ||
        c->ResultDataType == kTypeBlob || IsSystemFieldNumber(c->FieldNumber)) {
      continue;
    }
    TSourceTable* table = c->SourceTable;
    if (table == nullptr || table->Cursor == nullptr || table->Cursor->IsRemote()) continue;
    const TFieldDescriptor* field = SourceFieldDefinition(*table, c->FieldNumber);
    // The very same descriptor is required, not merely an equal one: its offset is used on the
    // table's record buffer and must describe that buffer.
    if (field == nullptr || table->Cursor->GetTableFieldDefinition(c->FieldNumber) != field) continue;
    const TCursorField* to = nullptr;
    try {
      to = result.GetFieldDefinition(c->ColumnNumber);
    } catch (...) {
      // The row's own write reports a column the result lacks.
      continue;
    }
    // Type and size must agree on both sides, because the copy converts nothing.
    if (!StoredAsRead(field->DataType) || to->DataType != field->DataType ||
        to->PhysicalSize != field->PhysicalSize || IsSystemFieldNumber(to->FieldNo) ||
        IsSystemFieldNumber(field->FieldNo) || field->PhysicalSize <= 0) {
      continue;
    }
    // A field is one flag byte at its offset followed by its value. Offset 24 and size 4 take
    // bytes 24 to 28, so end is 29 and the buffer must have at least 29 bytes.
    const Integer end = field->Offset + 1 + field->PhysicalSize;
    if (end > static_cast<Integer>(table->RecordBuffer.size()) ||
        to->Offset + 1 + to->PhysicalSize > result.RecordSize) {
      continue;
    }
    plan[i] = {true, field->Offset, to->Offset, field->PhysicalSize};
  }
  return plan;
}

namespace {

// Fills the columns that come straight from a source field, from the record buffers of the current
// joined row. Computed columns are left to EvaluateComputedColumns. Without a direct plan each
// column takes the general way.
void FillRow(TDataQuery& Query, Byte* Row, const std::vector<TDirectColumn>* Direct) {
  TDataCursor& result = *Query.ResultCursor;
  // A value of the usual sizes is read into the stack, a larger one into the heap.
  std::array<Byte, 256> small;
  std::vector<Byte> large;
  for (size_t i = 0; i < Query.ResultColumns.size(); ++i) {
    const TResultField* c = Query.ResultColumns[i];
    if (Direct != nullptr && (*Direct)[i].Direct) {
      const TDirectColumn& d = (*Direct)[i];
      const Byte* from = c->SourceTable->RecordBuffer.data() + d.From;
      Byte* to = Row + d.To;
      // The lowest bit of the flag byte says that the field has a value. For a null the value
      // bytes are cleared, so nothing of an earlier row stays in the buffer.
      if ((from[0] & 1) != 0) {
        std::memcpy(to + 1, from + 1, static_cast<size_t>(d.Size));
        to[0] = 1;
      } else {
        std::memset(to + 1, 0, static_cast<size_t>(d.Size));
        to[0] = 0;
      }
      continue;
    }
    if (IsComputed(*c) || c->ColumnNumber == 0) continue;
    TSourceTable* table = c->SourceTable;
    if (table == nullptr || table->Cursor == nullptr) continue;
    const TFieldDescriptor* field = SourceFieldDefinition(*table, c->FieldNumber);
    if (field == nullptr) continue;
    TDataCursor& source = *table->Cursor;
    Byte* record = table->RecordBuffer.data();
    bool isNull = false;
    if (field->DataType == kTypeBlob) {
      source.GetTableField(c->FieldNumber, record, isNull, nullptr);
      if (c->AggregateKind == kAggregateCount) {
        // COUNT needs to know only whether there is a value, so the record pointer stands in for
        // the BLOB's content, which is not read.
        StoreAggregateValue(Query, *c, Row, field->DataType, isNull ? nullptr : record);
        continue;
      }
      if (isNull) {
        result.PutField(c->ColumnNumber, Row, false, true, nullptr);
        continue;
      }
      Integer size = 0;
      source.OpenBlob(c->FieldNumber, record, false, size, true, true, kBlobOpenRead);
      if (c->ResultDataType == kTypeBlob) {
        std::vector<Byte> data(static_cast<size_t>(std::max<Integer>(size, 1)));
        Integer count = 0;
        if (size > 0) source.GetBlob(c->FieldNumber, record, true, count, size, data.data(), 0);
        WriteBlobText(result, *c, Row, data.data(), count);
      }
      continue;
    }
    // One byte more than the field, so a string that fills it still ends in a zero. Sizes up to
    // 256 fit the stack buffer, that is, fields of up to 255 bytes.
    const size_t size = static_cast<size_t>(std::max<Integer>(field->PhysicalSize, 1)) + 1;
    Byte* value = small.data();
    if (size <= small.size()) {
      std::memset(value, 0, size);
    } else {
      large.assign(size, 0);
      value = large.data();
    }
    source.GetTableField(c->FieldNumber, record, isNull, value);
    // Counts are excepted because StoreAggregateValue has to see their nulls too; it then gets a
    // null pointer as the value.
    if (isNull && !c->CountStar && c->AggregateKind != kAggregateCount) {
      result.PutField(c->ColumnNumber, Row, false, true, nullptr);
    } else if (c->ResultDataType == kTypeBlob) {
      // A string goes into the BLOB without its padding, up to the terminating zero; other types
      // go with their full size.
      const Integer length = field->DataType == kTypeString
                                 ? static_cast<Integer>(strnlen(reinterpret_cast<const char*>(value), size))
                                 : field->PhysicalSize;
      WriteBlobText(result, *c, Row, value, length);
    } else if (c->AggregateKind != kAggregateNone) {
      StoreAggregateValue(Query, *c, Row, field->DataType, isNull ? nullptr : value);
    } else {
      result.PutField(c->ColumnNumber, Row, false, true, value);
    }
  }
}

}  // namespace

void FillResultRow(TDataQuery& Query, Byte* Row) { FillRow(Query, Row, nullptr); }

// Evaluates the expressions for the current joined row. Each tree is prepared on first use and
// kept in PreparedColumns, in the same position as its column, until ResetSelect frees it or the
// number of columns changes.
void EvaluateComputedColumns(TDataQuery& Query, Byte* Row) {
  if (Query.PreparedColumns.size() != Query.ResultColumns.size()) {
    for (TExpToken*& tree : Query.PreparedColumns) FreeExpressionTree(tree);
    Query.PreparedColumns.assign(Query.ResultColumns.size(), nullptr);
  }
  for (size_t i = 0; i < Query.ResultColumns.size(); ++i) {
    const TResultField* c = Query.ResultColumns[i];
    // Columns that depend on aggregates are passed over, because their operands are not final
    // while single source rows are being read.
    if (!IsComputed(*c) || c->DependsOnAggregates || c->ExpressionNode == nullptr || c->ColumnNumber == 0) continue;
    // An aggregate over an expression evaluates its argument.
    TExpToken* source = c->AggregateKind != kAggregateNone ? c->ExpressionNode->GetArgument(0) : c->ExpressionNode;
    if (source == nullptr) continue;
    TExpToken*& tree = Query.PreparedColumns[i];
    if (tree == nullptr) {
      tree = PrepareExpression(source, &Query, &ReadSourceColumn, Query.LocaleId, false, true);
      if (tree == nullptr) continue;
    }
    EvaluateExpression(tree, nullptr, &Query, &ReadSourceColumn, Query.LocaleId);
    if (c->AggregateKind != kAggregateNone && c->ResultDataType != kTypeBlob) {
      StoreAggregateValue(Query, *c, Row, tree->DataType, tree->IsNull ? nullptr : tree->Value());
      continue;
    }
    StoreComputedValue(Query, *c, Row, *tree);
  }
}

void StoreComputedValue(TDataQuery& Query, const TResultField& Column, Byte* Row, const TExpToken& Value) {
  TDataCursor& result = *Query.ResultCursor;
  if (Column.ResultDataType != kTypeBlob) {
    StoreValue(result, Column, Row, Value);
    return;
  }
  // For a null no BLOB is opened, and the column stays as InitRecord left it.
  if (Value.IsNull) return;
  Integer size = Value.DataSize();
  // Text ends at its terminating zero, while other binary values may contain zeros and keep their
  // full size.
  if (Value.DataType == kTypeString || Value.SubType == kSubMemo) {
    size = static_cast<Integer>(strnlen(reinterpret_cast<const char*>(Value.Value()), static_cast<size_t>(size)));
  }
  WriteBlobText(result, Column, Row, Value.Value(), size);
}

void ReleaseSourceBlobs(TDataQuery& Query) {
  if (!Query.HasBlobColumns) return;
  for (TSourceTable* table : Query.SourceTables) {
    if (table->Cursor == nullptr || table->RecordBuffer.empty()) continue;
    // The record's BLOB handles are brought into line with the cursor before the BLOBs are freed.
    table->Cursor->SyncBlobHandles(table->RecordBuffer.data(), false, true);
    table->Cursor->FreeAllBlobs(true, false);
  }
}

bool GenerateRows(TDataQuery& Query) {
  TDataCursor& result = *Query.ResultCursor;
  TSourceTable* driver = Driver(Query);
  // Result rows can take over the RecordID of their source row only if one table supplies them. In
  // a join one source row may appear many times, and the IDs would repeat.
  const bool keepIds = result.HasDefaultPrimaryIndex() && Query.SourceTables.size() == 1;
  TRowBuffers buffers(result);
  const std::vector<TDirectColumn> direct = PlanDirectColumns(Query);
  result.KeepRecordIdentity = keepIds;
  bool done = true;
  try {
    done = WalkCandidateRows(Query, [&] {
      // Declared first, so it is destroyed last: the row has been appended by the time its BLOB
      // buffers are freed.
      TResultRowBlobs blobs(Query);
      Byte* r = buffers.Row.data();
      result.InitRecord(r);
      if (keepIds) TDataCursor::SetRecordID(r, TDataCursor::GetRecordID(driver->RecordBuffer.data()));
      FillRow(Query, r, &direct);
      EvaluateComputedColumns(Query, r);
      AppendPlain(Query, r, buffers.Spare.data());
      return true;
    });
  } catch (...) {
    // The setting belongs to the cursor and outlives this call, so it is switched off on failure
    // as well.
    result.KeepRecordIdentity = false;
    throw;
  }
  result.KeepRecordIdentity = false;
  return done;
}

// Drops duplicates by comparing a digest of the whole row through the "Distinct" index, which
// PrepareResultTable must have made active.
bool GenerateDistinctRows(TDataQuery& Query) {
  TDataCursor& result = *Query.ResultCursor;
  TRowBuffers buffers(result);
  std::vector<Byte> found(buffers.Row.size(), 0);
  const std::vector<TDirectColumn> direct = PlanDirectColumns(Query);
  const bool done = WalkCandidateRows(Query, [&] {
    TResultRowBlobs blobs(Query);
    Byte* r = buffers.Row.data();
    result.InitRecord(r);
    FillRow(Query, r, &direct);
    EvaluateComputedColumns(Query, r);
    Byte digest[kRecordHashSize] = {};
    result.ComputeRecordHash(r, digest);
    // The digest can be taken only after both direct and computed columns are filled, and must be
    // in the row before the lookup.
    std::memcpy(r + kRecordHashOffset, digest, kRecordHashSize);
    if (result.FindRecordByKey(r, found.data())) return false;
    if (Query.TopCount < 0 || !Query.SetQueries.empty() || Query.OrderByIndexed) {
      result.AppendPrivateRecord(r, false);
    } else {
      AppendTopRow(Query, r, buffers.Spare.data());
    }
    // Only rows that enter the result count toward its maximum row count.
    return true;
  });
  // The walk does not stop at TOP for distinct rows, so the surplus is cut here: with TOP 10 and
  // 14 rows, the last 4 in the order of index 0 are deleted one by one. With set operations the
  // cut is not made here.
  if (Query.TopCount >= 0 && Query.SetQueries.empty()) {
    result.SetIndexNo(0);
    result.SetToEnd();
    while (result.GetTableRecordCount() > Query.TopCount) {
      if (result.GetPriorRecord(buffers.Spare.data()) != 0) break;
      result.DeleteRecord(buffers.Spare.data(), false);
      result.SetToEnd();
    }
  }
  result.SetIndexNo(0);
  return done;
}

bool GenerateIdentityRow(TDataQuery& Query) {
  TDataCursor& result = *Query.ResultCursor;
  TRowBuffers buffers(result);
  result.InitRecord(buffers.Row.data());
  const TDataSession* session = SessionOf(Query);
  // Without a session the value is 0. The result has this one row and one column either way.
  const Integer identity = session != nullptr ? session->LastAutoIncValue : 0;
  result.PutField(1, buffers.Row.data(), false, true, &identity);
  result.AppendRecord(buffers.Row.data(), false, false, true, true, true);
  return true;
}
