#include "db/sql/grouping.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_prepare.h"
#include "db/sql/aggregates.h"
#include "db/sql/group_columns.h"
#include "db/sql/joins.h"
#include "db/sql/query_planner.h"
#include "db/sql/select_execution.h"
#include "db/sql/source_tables.h"
#include "db/storage/index_descriptor.h"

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

// The row's columns by the plan when it applies, else by the field calls.
void FillRow(TDataQuery& Query, const TGroupColumns& Columns, Byte* Row) {
  if (!Columns.Applies()) {
    FillRow(Query, Row);
    return;
  }
  Query.ResultCursor->InitRecord(Row);
  Columns.Fill(Row);
}

void MergeRow(TDataQuery& Query, const TGroupColumns& Columns, Byte* NewRow, Byte* GroupRow) {
  if (Columns.Applies()) {
    Columns.Merge(NewRow, GroupRow);
  } else {
    MergeGroupRow(Query, NewRow, GroupRow);
  }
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
  const TGroupColumns columns(Query);
  const bool done = WalkCandidateRows(Query, [&] {
    if (!any) {
      FillRow(Query, columns, group);
    } else {
      FillRow(Query, columns, Buffers.Row.data());
      MergeRow(Query, columns, Buffers.Row.data(), group);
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

// Numbers by keys of one length: the keys side by side in one block, and an open-addressing table of their
// places kept at most half full.
class TGroupKeys {
 public:
  explicit TGroupKeys(size_t Length) : FLength(Length), FSlots(16, kEmpty), FMask(15) {}

  // The number the key was added with, or kNone.
  size_t Find(const Byte* Key, std::uint64_t Hash) const {
    for (size_t i = Hash & FMask;; i = (i + 1) & FMask) {
      const std::uint32_t entry = FSlots[i];
      if (entry == kEmpty) return kNone;
      if (FHashes[entry] == Hash && std::memcmp(KeyAt(entry), Key, FLength) == 0) return FNumbers[entry];
    }
  }
  // REQUIRES: the key is not there yet.
  void Add(const Byte* Key, std::uint64_t Hash, size_t Number) {
    if ((FNumbers.size() + 1) * 2 > FSlots.size()) Grow();
    const auto entry = static_cast<std::uint32_t>(FNumbers.size());
    FKeys.insert(FKeys.end(), Key, Key + FLength);
    FHashes.push_back(Hash);
    FNumbers.push_back(Number);
    Place(entry);
  }
  // FNV-1a over the key's bytes, its bits then mixed so that the low ones the table takes depend on all.
  std::uint64_t HashOf(const Byte* Key) const {
    std::uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i < FLength; ++i) h = (h ^ Key[i]) * 1099511628211ULL;
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ULL;
    return h ^ (h >> 32);
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  const Byte* KeyAt(std::uint32_t Entry) const { return FKeys.data() + static_cast<size_t>(Entry) * FLength; }
  void Place(std::uint32_t Entry) {
    size_t i = FHashes[Entry] & FMask;
    while (FSlots[i] != kEmpty) i = (i + 1) & FMask;
    FSlots[i] = Entry;
  }
  void Grow() {
    FSlots.assign(FSlots.size() * 2, kEmpty);
    FMask = FSlots.size() - 1;
    for (std::uint32_t e = 0; e < FNumbers.size(); ++e) Place(e);
  }

  const size_t FLength;
  std::vector<Byte> FKeys;
  std::vector<std::uint64_t> FHashes;
  std::vector<size_t> FNumbers;
  std::vector<std::uint32_t> FSlots;
  size_t FMask;
};

// The groups of a grouped result while its rows are made. Each group's row is kept here and merged here, and
// the result table receives its final values once every row is in, instead of an index search and a record
// write for every candidate row. A group enters the table with its first row, so that its place and record
// number are those the rows give; a row finds its group by the bytes of its key, and a key of other bytes that
// the GroupBy index takes as equal (case or collation) by the index, as before.
class TGroupRows {
 public:
  TGroupRows(TDataQuery& Query, const TGroupColumns& Columns)
      : FQuery(Query),
        FColumns(Columns),
        FResult(*Query.ResultCursor),
        FKeyLength(FResult.Unique ? FResult.KeySize : FResult.KeySize - kUniqueSuffixSize),
        FKey(kMaxKeyLength, 0),
        FSpare(static_cast<size_t>(FResult.GetRecordSize()), 0),
        FByKey(static_cast<size_t>(std::max(FKeyLength, 0))) {}

  // Rows whose groups can be held here: those without BLOB columns (a LIST or a memo is written through its
  // BLOB at each merge).
  static bool Apply(const TDataQuery& Query) {
    if (Query.HasBlobColumns) return false;
    for (const TResultField* c : Query.ResultColumns) {
      if (c->AggregateKind == kAggregateList) return false;
    }
    return true;
  }

  void Add(Byte* Row) {
    FResult.BuildKey(Row, FKey.data());
    const Byte* key = FKey.data();
    const std::uint64_t hash = FByKey.HashOf(key);
    const size_t known = FByKey.Find(key, hash);
    if (known != TGroupKeys::kNone) {
      Merge(known, Row);
      return;
    }
    if (!FResult.FindRecordByKey(Row, FSpare.data())) {
      FResult.AppendRecord(Row, true, false, true, true, true);
      // The group row as the table holds it (its record identity, its hash) is the one merged from now on.
      if (!FResult.FindRecordByKey(Row, FSpare.data())) FQuery.Owner->RaiseExecutionError("A group row was lost");
      FByKey.Add(key, hash, Known(false));
      return;
    }
    const size_t group = Known(true);
    FByKey.Add(key, hash, group);
    Merge(group, Row);
  }

  // The merged groups written to the table.
  void Write() {
    for (TGroup& group : FGroups) {
      if (!group.Merged) continue;
      if (!FResult.FindRecordByKey(group.Row.data(), FSpare.data())) {
        FQuery.Owner->RaiseExecutionError("A group row was lost");
      }
      FResult.ModifyRecord(group.Row.data(), false, true, false);
      group.Merged = false;
    }
  }

 private:
  struct TGroup {
    std::vector<Byte> Row;
    bool Merged;
  };

  // The group of the record the cursor stands on, read into the spare buffer; a new one for a record not
  // met before.
  size_t Known(bool Merged) {
    const auto known = FByRecord.find(FResult.PhysicalRecordNo);
    if (known != FByRecord.end()) return known->second;
    FGroups.push_back(TGroup{FSpare, Merged});
    FByRecord.emplace(FResult.PhysicalRecordNo, FGroups.size() - 1);
    return FGroups.size() - 1;
  }

  void Merge(size_t Group, Byte* Row) {
    MergeRow(FQuery, FColumns, Row, FGroups[Group].Row.data());
    FGroups[Group].Merged = true;
  }

  TDataQuery& FQuery;
  const TGroupColumns& FColumns;
  TDataCursor& FResult;
  const Integer FKeyLength;
  std::vector<Byte> FKey;
  std::vector<Byte> FSpare;
  std::vector<TGroup> FGroups;
  TGroupKeys FByKey;
  std::unordered_map<Integer, size_t> FByRecord;
};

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
    if (TGroupRows::Apply(Query)) {
      const TGroupColumns columns(Query);
      TGroupRows groups(Query, columns);
      done = WalkCandidateRows(Query, [&] {
        FillRow(Query, columns, buffers.Row.data());
        groups.Add(buffers.Row.data());
        return true;
      });
      groups.Write();
    } else {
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
    }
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
