/*
 * Merges the rows of each set-operation member into the main query's result table, changing that
 * table in place. Unless the operation is UNION ALL, MergeSetOperations first empties the helper
 * columns, removes duplicates where the operation is distinct and builds a temporary index on the
 * record hash. MergeMember then copies each member row into the main row's layout and looks it up
 * by hash, and the operation decides whether to append, mark or delete. The index serves one
 * member, and the TOP limit comes after the last.
 */
#include "db/sql/set_operations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/expr/value_conversion.h"
#include "db/sql/grouping.h"
#include "db/storage/blob_file.h"
#include "platform/rtl/mbcs.h"

namespace {

constexpr Integer kHashSize = 16;
using THash = std::array<Byte, kHashSize>;

// The forms without ALL. The answer drives both MakeDistinct and the unique flag of the Merge
// index, which have to agree.
bool IsDistinctOperation(Byte Operation) {
  return Operation == kSetUnion || Operation == kSetIntersect || Operation == kSetExcept;
}

bool IsIntersect(Byte Operation) { return Operation == kSetIntersect || Operation == kSetIntersectAll; }

std::vector<const TResultField*> VisibleColumns(const TDataQuery& Query) {
  std::vector<const TResultField*> columns;
  for (const TResultField* c : Query.ResultColumns) {
    if (!c->Hidden) columns.push_back(c);
  }
  return columns;
}

// The hidden intersect mark is the result table's last field.
Word MarkColumn(TDataQuery& Query) { return static_cast<Word>(Query.ResultCursor->FieldCount); }

bool HasHelperColumns(const TDataQuery& Query) {
  for (const TResultField* c : Query.ResultColumns) {
    if (c->Hidden || c->CountColumn != 0 || c->SumColumn != 0) return true;
  }
  return false;
}

// The values only the main query's own generation needed (hidden aggregates, the counts and sums of AVG and
// STDDEV) are cleared, so that a row's hash depends on its visible columns alone, as a member row's does.
void ClearHelperColumns(TDataQuery& Query, Byte* Row) {
  if (!HasHelperColumns(Query)) return;
  TDataCursor& result = *Query.ResultCursor;
  FilterResultRows(result, Row, [&](Byte* r, bool& changed) {
    for (const TResultField* c : Query.ResultColumns) {
      if (c->Hidden) result.PutField(c->ColumnNumber, r, false, true, nullptr);
      if (c->CountColumn != 0) result.PutField(c->CountColumn, r, false, true, nullptr);
      if (c->SumColumn != 0) result.PutField(c->SumColumn, r, false, true, nullptr);
    }
    changed = true;
    return true;
  });
}

// A unique index over equal rows cannot be built: the main rows become distinct first.
void MakeDistinct(TDataQuery& Query, Byte* Row) {
  std::set<THash> seen;
  FilterResultRows(*Query.ResultCursor, Row, [&](Byte* r, bool&) {
    THash hash{};
    TDataCursor::GetRecordHash(r, hash.data());
    // The insert succeeds for the first row with a given hash, so that row stays and later equal
    // ones go.
    return seen.insert(hash).second;
  });
}

// After an INTERSECT member: unmatched rows go, and the marks of the others are cleared for the members after.
void KeepMarkedRows(TDataQuery& Query, Byte* Row) {
  TDataCursor& result = *Query.ResultCursor;
  const Word mark = MarkColumn(Query);
  FilterResultRows(result, Row, [&](Byte* r, bool& changed) {
    bool isNull = false;
    result.GetField(mark, r, isNull, nullptr);
    if (isNull) return false;
    // With its mark back to NULL the row can be found and matched again by the next INTERSECT
    // member.
    result.PutField(mark, r, false, true, nullptr);
    changed = true;
    return true;
  });
}

// Callers rely on this not returning: CopyMemberRow uses the field definitions right after
// checking them for null.
void RaiseTypeMismatch(const TDataQuery& Query) {
  Query.Owner->RaiseExecutionError("Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT operation");
}

// The member's visible columns, position by position, into a cleared main row.
void CopyMemberRow(TDataQuery& Query, TDataQuery& Member, Byte* Theirs, Byte* Ours) {
  TDataCursor& result = *Query.ResultCursor;
  TDataCursor& source = *Member.ResultCursor;
  result.InitRecord(Ours);
  const std::vector<const TResultField*> ourColumns = VisibleColumns(Query);
  const std::vector<const TResultField*> theirColumns = VisibleColumns(Member);
  const size_t count = std::min(ourColumns.size(), theirColumns.size());
  for (size_t i = 0; i < count; ++i) {
    const Word from = theirColumns[i]->ColumnNumber;
    const Word to = ourColumns[i]->ColumnNumber;
    const TCursorField* sourceField = source.GetFieldDefinition(from);
    const TCursorField* targetField = result.GetFieldDefinition(to);
    if (sourceField == nullptr || targetField == nullptr) RaiseTypeMismatch(Query);
    bool isNull = false;
    source.GetField(from, Theirs, isNull, nullptr);
    if (isNull) continue;
    if (sourceField->DataType == kTypeBlob || targetField->DataType == kTypeBlob) {
      if (sourceField->DataType != targetField->DataType) RaiseTypeMismatch(Query);
      CopyResultBlob(source, from, Theirs, result, to, Ours);
      continue;
    }
    // The conversion happens in place, so one buffer must hold both the source value and the
    // converted one. The extra zero byte added below ends a text that fills the buffer.
    const Integer capacity = std::max<Integer>(
        ConversionBufferSize(sourceField->PhysicalSize, targetField->PhysicalSize),
        std::max<Integer>(sourceField->PhysicalSize, targetField->PhysicalSize) + 1);
    std::vector<Byte> value(static_cast<size_t>(capacity) + 1, 0);
    source.GetField(from, Theirs, isNull, value.data());
    if (sourceField->DataType != targetField->DataType &&
        !ConvertFieldValue(sourceField->DataType, sourceField->PhysicalSize, sourceField->PhysicalDecimals,
                           targetField->DataType, targetField->PhysicalSize, targetField->PhysicalDecimals,
                           value.data(), capacity)) {
      RaiseTypeMismatch(Query);
    }
    if (targetField->DataType == kTypeString) {
      // A longer text of the member keeps what fits the main column, never half a character.
      const size_t room = std::max<size_t>(targetField->PhysicalSize, 1) - 1;
      // One byte of the physical size is kept back: with a PhysicalSize of 5, room is 4 and "long
      // text" becomes "long".
      const AnsiString text = CutToBytes(
          AnsiString(reinterpret_cast<const char*>(value.data()), strnlen(reinterpret_cast<const char*>(value.data()), value.size())),
          room);
      std::fill(value.begin(), value.end(), Byte{0});
      std::memcpy(value.data(), text.data(), text.size());
    }
    result.PutField(to, Ours, false, true, value.data());
  }
}

// Except for UNION ALL, the Merge index must be active on the main result: FindRecordByKey
// searches by the hash, which therefore has to be stored in Ours first. Ours and Found are scratch
// rows.
void MergeMember(TDataQuery& Query, TDataQuery& Member, Byte* Ours, Byte* Found) {
  TDataCursor& result = *Query.ResultCursor;
  TDataCursor& source = *Member.ResultCursor;
  const Byte operation = Member.SetOperation;
  std::vector<Byte> theirs(static_cast<size_t>(std::max<Integer>(source.GetRecordSize(), source.RecordSize)), 0);
  source.SetToBegin();
  while (source.GetNextRecord(theirs.data()) == 0) {
    if (TDataCursor::GetRecordFlags(theirs.data()) != 0) continue;
    CopyMemberRow(Query, Member, theirs.data(), Ours);
    source.FreeAllBlobs(true, true);
    if (operation == kSetUnionAll) {
      result.AppendRecord(Ours, true, false, true, true, true);
      result.FreeAllBlobs(true, true);
      continue;
    }
    Byte hash[kHashSize];
    result.ComputeRecordHash(Ours, hash);
    TDataCursor::SetRecordHash(Ours, hash);
    const bool found = result.FindRecordByKey(Ours, Found);
    if (operation == kSetUnion) {
      // Later equal rows of the same member find the row appended here, so duplicates within a
      // member collapse too.
      if (!found) result.AppendRecord(Ours, true, false, true, true, false);
    } else if (IsIntersect(operation)) {
      // A marked row has a hash of its own, so a found row is one not yet matched.
      bool isNull = false;
      result.GetField(MarkColumn(Query), Found, isNull, nullptr);
      if (found && isNull) {
        const SmallInt matched = 1;
        // Marking uses the row up: a second equal member row no longer finds it. Under INTERSECT
        // ALL, two main rows 2,y against one member row 2,y leave one.
        result.PutField(MarkColumn(Query), Found, false, true, &matched);
        result.ModifyRecord(Found, false, true, false);
      }
    } else if (found) {
      // Each member row removes at most one main row. Under EXCEPT ALL, two rows 2,y against one
      // leave one; under EXCEPT the main rows are already distinct, so one deletion is enough.
      result.DeleteRecord(Found, false);
    }
    result.FreeAllBlobs(true, true);
  }
}

}  // namespace

// Reads the whole BLOB into memory and frees it in the source, also on failure, before the target
// is opened. The target BLOB is left open for the caller to store with the row and free. A BLOB of
// size 0 skips both GetBlob and PutBlob.
void CopyResultBlob(TDataCursor& From, Word FromField, Byte* FromRow, TDataCursor& To, Word ToField, Byte* ToRow) {
  std::vector<Byte> data;
  try {
    Integer size = 0;
    From.OpenBlob(FromField, FromRow, false, size, false, false, kBlobOpenRead);
    data.resize(static_cast<size_t>(std::max<Integer>(size, 1)));
    Integer count = 0;
    if (size > 0) From.GetBlob(FromField, FromRow, false, count, size, data.data(), 0);
    data.resize(static_cast<size_t>(count));
  } catch (...) {
    From.FreeBlob(FromField, FromRow, false, false);
    throw;
  }
  From.FreeBlob(FromField, FromRow, false, false);
  Integer ignored = 0;
  To.OpenBlob(ToField, ToRow, false, ignored, false, true, kBlobOpenWrite);
  if (!data.empty()) To.PutBlob(ToField, ToRow, true, static_cast<Integer>(data.size()), data.data(), 0);
}

void CreateMergeIndex(TDataQuery& Query, Byte Operation) {
  TIndexDescriptor merge;
  merge.SetName("Merge");
  merge.SetUnique(IsDistinctOperation(Operation));
  merge.SetCompression(icDuplicateByte);
  merge.SetNoKeyStatistics(true);
  merge.SetFieldNumber(0, kRecordHashFieldNo);
  merge.SetFieldCount(1);
  TDataCursor& result = *Query.ResultCursor;
  result.AddSecondaryIndex(merge, false, false, false);
  result.SetIndexName("Merge");
}

void DropMergeIndex(TDataQuery& Query) {
  TDataCursor& result = *Query.ResultCursor;
  // Leaves the Merge index before deleting it. After UNION ALL there is none, and the name check
  // lets the same call serve that case.
  result.SetIndexNo(0);
  if (result.FindIndexName("Merge")) result.DeleteIndex("Merge");
  result.SetIndexNo(0);
}

void MergeSetOperations(TDataQuery& Query) {
  TDataCursor& result = *Query.ResultCursor;
  result.ResetToBegin();
  std::vector<Byte> ours(static_cast<size_t>(result.GetRecordSize()), 0);
  std::vector<Byte> found(ours.size(), 0);
  bool cleared = false;
  for (TDataQuery* member : Query.SetQueries) {
    const Byte operation = member->SetOperation;
    if (operation != kSetUnionAll) {
      // Once is enough, since CopyMemberRow fills visible columns only. It must come before
      // MakeDistinct, which compares whole-row hashes.
      if (!cleared) ClearHelperColumns(Query, ours.data());
      cleared = true;
      // Repeated for each distinct operation, because a UNION ALL before it may have brought in
      // duplicates.
      if (IsDistinctOperation(operation)) MakeDistinct(Query, ours.data());
      CreateMergeIndex(Query, operation);
    }
    try {
      MergeMember(Query, *member, ours.data(), found.data());
      // Has to wait for the member's last row, as that one may still mark a match.
      if (IsIntersect(operation)) KeepMarkedRows(Query, ours.data());
    } catch (...) {
      result.FreeAllBlobs(true, true);
      DropMergeIndex(Query);
      throw;
    }
    DropMergeIndex(Query);
  }
  // A negative TopCount means no limit. Otherwise rows are deleted one by one from the end of the
  // primary index: five rows with TOP 2 lose the last three. The break stops the loop when no row
  // can be read.
  if (Query.TopCount >= 0) {
    result.SetIndexNo(0);
    while (result.GetTableRecordCount() > Query.TopCount) {
      result.SetToEnd();
      if (result.GetPriorRecord(ours.data()) != 0) break;
      result.DeleteRecord(ours.data(), false);
    }
  }
}
