// One piece for the three statements: their preparation and their execution share the store of a value into
// the target's record, the statement's own transaction with its interval commits, and the progress of the row
// loops.
#include "db/sql/data_changes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/engine/data_session.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_values.h"
#include "db/expr/expression_prepare.h"
#include "db/expr/value_conversion.h"
#include "db/sql/join_setup.h"
#include "db/sql/joins.h"
#include "db/sql/joins_conditions.h"
#include "db/sql/query_execution.h"
#include "db/sql/query_planner.h"
#include "db/sql/query_statement.h"
#include "db/sql/result_columns.h"
#include "db/sql/select_execution.h"
#include "db/sql/source_tables.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_text.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/strings.h"

namespace {

// A text converted into a string field keeps this much room, so that one too long for its field is seen.
constexpr Integer kWholeTextSize = 1024;
constexpr Byte kFreeRecordStatus = 1;

bool HasJoins(const TDataQuery& Query) {
  return Query.JoinsPresent != 0 || Query.SourceTables.size() > 1 || !Query.JoinExpressions.empty();
}

bool HasParameters(const TDataQuery& Query) { return Query.Owner != nullptr && !Query.Owner->Parameters.empty(); }

TDataQuery* InsertSelectQuery(const TDataQuery& Query) {
  for (TDataQuery* sub : Query.SubQueries) {
    if (sub->SubQueryRole == kRoleInsertSelect) return sub;
  }
  return nullptr;
}

TExpressionVerifier& VerifierOf(const TDataQuery& Query) { return *Query.Owner->Verifier; }

TSourceTable& RequireTarget(const TDataQuery& Query) {
  TSourceTable* target = TargetTable(Query);
  if (target == nullptr || target->Cursor == nullptr) Query.Owner->RaiseExecutionError("The statement has no target table");
  return *target;
}

// ---- Progress ----

// The percent done of a row loop, reported through the statement's query-progress call-back each time it
// has grown by the step; the caller's Abort stops the loop.
class TChangeProgress {
 public:
  TChangeProgress(TDataQuery& Query, Integer Total, Integer Step)
      : FStatement(QueryStatementOf(Query)), FTotal(Total), FStep(std::max<Integer>(Step, 1)) {}

  // One more unit done; false when the caller asked to stop.
  bool Advance() {
    ++FDone;
    if (FStatement == nullptr) return true;
    const Integer percent =
        FTotal > 0 ? static_cast<Integer>(std::min<Int64>(Int64{FDone} * 100 / FTotal, 100)) : 100;
    if (percent < FLast + FStep) return true;
    FLast = percent;
    bool abort = false;
    FStatement->DoQueryProgress(static_cast<Word>(percent), abort);
    return !abort;
  }

  // A loop that ran to its end reports 100 once.
  void Finish() {
    if (FStatement == nullptr || FLast == 100) return;
    FLast = 100;
    bool ignored = false;
    FStatement->DoQueryProgress(100, ignored);
  }

 private:
  TQueryStatement* FStatement;
  Integer FTotal;
  Integer FStep;
  Integer FDone = 0;
  Integer FLast = 0;
};

// ---- The statement's own transaction and its interval commits ----

class TChangeRun {
 public:
  TChangeRun(TDataQuery& Query, TSourceTable& Target) : FQuery(Query), FTarget(Target) {
    Query.RowsAffected = 0;
    TDataDirectory* database = Target.Database;
    FOwn = database != nullptr && !database->TransactionActive();
    if (Query.CommitIntervalGiven) {
      FInterval = std::max<Integer>(Query.CommitInterval, 1);
    } else if (FOwn) {
      const TStorageSettings& settings = StorageEngine().Settings();
      FInterval = ComputeCommitInterval(settings.MaxTableDataBufferSize, settings.MaxTableDataBufferCount,
                                        Target.Cursor->GetRecordSize());
    }
    if (!FOwn) return;
    if (Query.TransactionTables) {
      Query.TransactionTables->Clear();
    } else {
      Query.TransactionTables = std::make_unique<TStringList>();
    }
    Query.TransactionTables->Add(Target.TableName);
    database->StartTransaction(true, {Target.TableName});
  }

  // The statement runs in a transaction of its own.
  bool Own() const { return FOwn; }

  void RowWritten() {
    ++FCount;
    if (!FOwn) FQuery.RowsAffected = FCount;
    if (FInterval <= 0 || FCount % FInterval != 0) return;
    FTarget.Database->CommitTransaction(FQuery.CommitFlush != 0, false, true);
    FTarget.Cursor->UpdateChangeStamps();
    FQuery.RowsAffected = FCount;
  }

  // The end of the walk: an own transaction is committed, or rolled back after an abort (the rows of the
  // interval commits stay). Inside the caller's transaction every row written stays the caller's to decide.
  void Finish(bool Aborted) {
    if (!FOwn) {
      FQuery.RowsAffected = FCount;
      return;
    }
    if (Aborted) {
      FTarget.Database->RollbackTransaction(true);
      return;
    }
    FTarget.Database->CommitTransaction(FQuery.CommitFlush != 0, true, true);
    FQuery.RowsAffected = FCount;
  }

  // After an error: an own transaction is rolled back; a failure of the rollback does not hide the error.
  void Fail() noexcept {
    if (!FOwn) {
      FQuery.RowsAffected = FCount;
      return;
    }
    try {
      FTarget.Database->RollbackTransaction(true);
    } catch (...) {
    }
  }

 private:
  TDataQuery& FQuery;
  TSourceTable& FTarget;
  bool FOwn = false;
  Integer FInterval = 0;
  Integer FCount = 0;
};

// ---- Values ----

// The whole-number types a value of the target's own columns is worked out in directly.
bool IsWholeNumberType(Byte Type) {
  return Type == kTypeSmallInt || Type == kTypeWord || Type == kTypeInteger || Type == kTypeLargeInt;
}

Integer WholeNumberSize(Byte Type) {
  return Type == kTypeLargeInt ? 8 : Type == kTypeInteger ? 4 : 2;
}

Int64 LoadWholeNumber(Byte Type, const Byte* Bytes) {
  switch (Type) {
    case kTypeSmallInt: return LoadValue<SmallInt>(Bytes);
    case kTypeWord: return LoadValue<Word>(Bytes);
    case kTypeInteger: return LoadValue<Integer>(Bytes);
    default: return LoadValue<Int64>(Bytes);
  }
}

// A value that is a whole-number column of the target, or two such columns or constants joined by + - or *,
// and whose type is its column's: read from the record and worked out as the expression's evaluation would
// (the operands' numbers exact, a result outside its type NULL, a NULL operand a NULL result), without the
// expression's nodes. Every other value is evaluated as an expression.
class TDirectValue {
 public:
  bool Used = false;

  // Whether the prepared Tree of the value assigned to Column takes this road.
  bool Take(TSourceTable& Target, const TUpdateField& Column, const TExpToken* Tree) {
    if (Tree == nullptr || Column.FieldNumber <= 0) return false;
    const TFieldDescriptor* field = SourceFieldDefinition(Target, Column.FieldNumber);
    if (field == nullptr || field->DataType != Tree->DataType || !IsWholeNumberType(field->DataType) ||
        field->PhysicalSize != WholeNumberSize(field->DataType)) {
      return false;
    }
    FTarget = &Target;
    // The definitions the cursor's own field reads and writes take; a table's fields stay as they are while
    // a statement has it open.
    FColumn = Target.Cursor->GetTableFieldDefinition(Column.FieldNumber);
    if (FColumn == nullptr || FColumn->DataType != field->DataType || FColumn->PhysicalSize != field->PhysicalSize ||
        FColumn->NoSpace || FColumn->FieldNo <= 0 ||
        static_cast<size_t>(FColumn->Offset) + 1 + FColumn->PhysicalSize > Target.RecordBuffer.size()) {
      return false;
    }
    FType = field->DataType;
    FLowest = FType == kTypeSmallInt ? -32768 : FType == kTypeWord ? 0 : FType == kTypeInteger
                  ? std::numeric_limits<Integer>::min() : std::numeric_limits<Int64>::min();
    FHighest = FType == kTypeSmallInt ? 32767 : FType == kTypeWord ? 65535 : FType == kTypeInteger
                  ? std::numeric_limits<Integer>::max() : std::numeric_limits<Int64>::max();
    if (Tree->Kind == kKindColumn) return FLeft.Take(Target, Tree) && FLeft.Column;
    if (Tree->Kind != kKindBinary || Tree->Left == nullptr || Tree->Right == nullptr) return false;
    if (Tree->Code != kOpAdd && Tree->Code != kOpSubtract && Tree->Code != kOpMultiply) return false;
    FOperator = Tree->Code;
    return FLeft.Take(Target, Tree->Left) && FRight.Take(Target, Tree->Right) && (FLeft.Column || FRight.Column);
  }

  // The value for the target's current record.
  void Evaluate() {
    Int64 left = 0, right = 0;
    FNull = !FLeft.Read(*FTarget, left) || (FOperator != 0 && !FRight.Read(*FTarget, right));
    if (FNull) return;
    // Both operands fit 64 bits and so does every result type: a result that does not is outside its type.
    bool overflow = false;
    switch (FOperator) {
      case kOpAdd: overflow = __builtin_add_overflow(left, right, &FValue); break;
      case kOpSubtract: overflow = __builtin_sub_overflow(left, right, &FValue); break;
      case kOpMultiply: overflow = __builtin_mul_overflow(left, right, &FValue); break;
      default: FValue = left; break;
    }
    FNull = overflow || FValue < FLowest || FValue > FHighest;
  }

  // The value into the target's record buffer.
  void Store() const {
    // As the cursor's own write of a stored number field: the value and a set null flag, or a cleared one.
    // The column's size is its type's (Take made sure), so the value goes in at its type's width; a NULL
    // leaves its bytes zero.
    Byte* record = FTarget->RecordBuffer.data();
    Byte* flag = record + FColumn->Offset;
    const Int64 value = FNull ? 0 : FValue;
    switch (FType) {
      case kTypeSmallInt: StoreValue<SmallInt>(flag + 1, static_cast<SmallInt>(value)); break;
      case kTypeWord: StoreValue<Word>(flag + 1, static_cast<Word>(value)); break;
      case kTypeInteger: StoreValue<Integer>(flag + 1, static_cast<Integer>(value)); break;
      default: StoreValue<Int64>(flag + 1, value); break;
    }
    *flag = FNull ? 0 : 1;
    if (FTarget->Cursor->HasComputedFields) FTarget->Cursor->EvaluateComputedFields(record);
  }

 private:
  struct TOperand {
    bool Column = false;
    const TFieldDescriptor* Field = nullptr;
    Byte Type = 0;
    Int64 Constant = 0;

    bool Take(const TSourceTable& Target, const TExpToken* Node) {
      if (!IsWholeNumberType(Node->DataType) || Node->Left != nullptr || Node->Right != nullptr ||
          !Node->Arguments.empty()) {
        return false;
      }
      Type = Node->DataType;
      if (Node->Kind == kKindConstant) {
        if (Node->IsNull != 0 || Node->DataSize() < WholeNumberSize(Type)) return false;
        Constant = LoadWholeNumber(Type, Node->Value());
        return true;
      }
      // A stored field of the target itself; a sub-select's holder has no name.
      if (Node->Kind != kKindColumn || Node->Name.empty() || Node->FieldNumber <= 0 ||
          Node->SourceTable != static_cast<const TObject*>(&Target)) {
        return false;
      }
      const TFieldDescriptor* field = SourceFieldDefinition(Target, Node->FieldNumber);
      if (field == nullptr || field->DataType != Type || field->PhysicalSize != WholeNumberSize(Type)) return false;
      Field = Target.Cursor->GetTableFieldDefinition(Node->FieldNumber);
      Column = Field != nullptr && Field->DataType == Type && Field->PhysicalSize == field->PhysicalSize &&
               !Field->NoSpace && Field->FieldNo > 0 &&
               static_cast<size_t>(Field->Offset) + 1 + Field->PhysicalSize <= Target.RecordBuffer.size();
      return Column;
    }

    // False for NULL.
    bool Read(TSourceTable& Target, Int64& Value) const {
      if (!Column) {
        Value = Constant;
        return true;
      }
      // As the cursor's own read of a stored field: the null flag, then the value.
      const Byte* flag = Target.RecordBuffer.data() + Field->Offset;
      Value = LoadWholeNumber(Type, flag + 1);
      return (*flag & 1) != 0;
    }
  };

  TSourceTable* FTarget = nullptr;
  const TFieldDescriptor* FColumn = nullptr;
  Byte FType = 0;
  Byte FOperator = 0;  // 0: the left operand alone
  Int64 FLowest = 0, FHighest = 0;  // the range of the column's type
  TOperand FLeft, FRight;
  bool FNull = false;
  Int64 FValue = 0;
};

// Executable copies of the statement's values for one execution. A constant (a literal, or a parameter
// marker with its value given) is its own value: its copy would hold the same bytes and evaluate to itself,
// so it is read where it stands and only the other values are copied.
class TPreparedValues {
 public:
  explicit TPreparedValues(TDataQuery& Query) : FQuery(Query) {
    // A row of a few values keeps its list on the stack.
    const size_t count = Query.UpdateValues.size();
    if (count > FInline.size()) FMore.resize(count);
    FTrees = count > FInline.size() ? FMore.data() : FInline.data();
    try {
      for (TUpdateValue* value : Query.UpdateValues) {
        TExpToken* node = value->ValueNode;
        if (IsPlainConstant(node)) {
          FTrees[FCount] = {node, false};
        } else {
          FTrees[FCount] = {PrepareExpression(node, &Query, &ReadSourceColumn, Query.LocaleId, false, true), true};
        }
        ++FCount;
      }
    } catch (...) {
      Free();
      throw;
    }
  }
  ~TPreparedValues() { Free(); }
  TPreparedValues(const TPreparedValues&) = delete;
  TPreparedValues& operator=(const TPreparedValues&) = delete;

  // From here on, the values of an UPDATE that can be worked out straight from the target's record are.
  void TakeDirectValues(TSourceTable& Target) {
    const size_t count = std::min(FQuery.UpdateColumns.size(), FCount);
    FDirect.assign(count, TDirectValue());
    for (size_t i = 0; i < count; ++i) {
      FDirect[i].Used = FDirect[i].Take(Target, *FQuery.UpdateColumns[i], FTrees[i].Node);
    }
  }

  // Every value for the current rows; all are evaluated before any is stored, so that each reads the row
  // as it was.
  void Evaluate() {
    for (size_t i = 0; i < FCount; ++i) {
      if (IsDirect(i)) {
        FDirect[i].Evaluate();
      } else if (FTrees[i].Owned && FTrees[i].Node != nullptr) {
        EvaluateExpression(FTrees[i].Node, nullptr, &FQuery, &ReadSourceColumn, FQuery.LocaleId);
      }
    }
  }
  const TExpToken* Result(size_t Index) const { return FTrees[Index].Node; }
  // The value at Index was worked out directly and is stored by StoreDirect.
  bool IsDirect(size_t Index) const { return Index < FDirect.size() && FDirect[Index].Used; }
  void StoreDirect(size_t Index) const { FDirect[Index].Store(); }

 private:
  struct TTree {
    TExpToken* Node = nullptr;
    bool Owned = false;
  };

  static bool IsPlainConstant(const TExpToken* Node) {
    return Node != nullptr && Node->Kind == kKindConstant && Node->Left == nullptr && Node->Right == nullptr &&
           Node->Arguments.empty();
  }

  void Free() {
    for (size_t i = 0; i < FCount; ++i) {
      if (FTrees[i].Owned) FreeExpressionTree(FTrees[i].Node);
    }
    FCount = 0;
  }

  TDataQuery& FQuery;
  std::array<TTree, 16> FInline;
  std::vector<TTree> FMore;  // when the values are more
  TTree* FTrees = nullptr;
  size_t FCount = 0;
  std::vector<TDirectValue> FDirect;
};

size_t TextLength(const Byte* Text, size_t Room) {
  return static_cast<size_t>(std::find(Text, Text + Room, Byte{0}) - Text);
}

void RaiseTypeMismatch(const TDataQuery& Query, const TUpdateField& Column, const TUpdateValue& Value) {
  Query.Owner->RaiseExecutionError("Internal error: type mismatch between column " + Column.ColumnName +
                            " and constant value " + Value.ValueText +
                            (Query.StatementKind == kStatementUpdate ? " in UPDATE statement" : " in INSERT statement"));
}

void StoreBlob(TDataCursor& Cursor, Byte* Record, SmallInt Number, const TExpToken& Value, bool Update) {
  Integer size = 0;
  Cursor.OpenBlob(Number, Record, false, size, false, true, kBlobOpenWrite);
  if (Update) Cursor.TruncateBlob(Number, Record, true, 0);
  if (Value.IsNull) return;
  Integer length = Value.DataSize();
  // Texts go in without their terminating zero.
  if (Value.DataType == kTypeString || (Value.DataType == kTypeBlob && Value.SubType == kSubMemo)) {
    length = static_cast<Integer>(TextLength(Value.Value(), static_cast<size_t>(std::max<Integer>(length, 0))));
  }
  if (length > 0) Cursor.PutBlob(Number, Record, true, length, Value.Value(), 0);
}

// Stores one evaluated value into its target column of the target's record buffer. A value that does not
// convert to the column's type, and a text longer than the column, are refused.
void StoreValue(const TDataQuery& Query, TSourceTable& Target, const TUpdateField& Column,
                const TUpdateValue& Source, const TExpToken& Value) {
  if (Column.FieldNumber <= 0) return;  // RecordID and RecordHash are the table's own
  const TFieldDescriptor* field = SourceFieldDefinition(Target, Column.FieldNumber);
  if (field == nullptr) return;
  TDataCursor& cursor = *Target.Cursor;
  Byte* record = Target.RecordBuffer.data();
  const bool update = Query.StatementKind == kStatementUpdate;
  if (field->DataType == ftBlob) {
    if (Value.IsNull && !update) {
      cursor.PutTableField(Column.FieldNumber, record, false, nullptr);
    } else {
      StoreBlob(cursor, record, Column.FieldNumber, Value, update);
    }
    return;
  }
  if (Value.IsNull) {
    cursor.PutTableField(Column.FieldNumber, record, false, nullptr);
    return;
  }
  const Integer sourceSize = std::max<Integer>(Value.DataSize(), 0);
  const bool text = field->DataType == ftString;
  const bool wide = text && (field->SubType == fstWideString || Value.SubType == kSubWideChar);
  const Integer targetSize = text && !wide ? std::max<Integer>(field->PhysicalSize, kWholeTextSize)
                                           : static_cast<Integer>(field->PhysicalSize);
  const Integer capacity = std::max({ConversionBufferSize(sourceSize, targetSize), targetSize + 8, sourceSize + 1});
  // A number's room fits on the stack; a text's may not.
  Byte small[256];
  std::vector<Byte> large;
  Byte* buffer = small;
  if (static_cast<size_t>(capacity) <= sizeof small) {
    std::memset(small, 0, static_cast<size_t>(capacity));
  } else {
    large.assign(static_cast<size_t>(capacity), 0);
    buffer = large.data();
  }
  std::memcpy(buffer, Value.Value(), static_cast<size_t>(sourceSize));
  if (Value.DataType != field->DataType &&
      !ConvertFieldValue(Value.DataType, sourceSize, Value.Scale, field->DataType, targetSize,
                         field->PhysicalDecimals, buffer, capacity)) {
    RaiseTypeMismatch(Query, Column, Source);
  }
  if (text && !wide) {
    // A text is never cut to its column: the column's room is its size in bytes, trailing blanks aside
    // unless the column keeps them.
    size_t length = TextLength(buffer, static_cast<size_t>(capacity));
    if (field->SubType != fstKeepTrailingBlanks) {
      while (length > 0 && buffer[length - 1] == ' ') --length;
    }
    if (length + 1 > field->PhysicalSize) RaiseTypeMismatch(Query, Column, Source);
  }
  cursor.PutTableField(Column.FieldNumber, record, false, buffer);
}

void StoreValues(const TDataQuery& Query, TSourceTable& Target, const TPreparedValues& Values) {
  for (size_t i = 0; i < Query.UpdateColumns.size() && i < Query.UpdateValues.size(); ++i) {
    if (Values.IsDirect(i)) {
      Values.StoreDirect(i);
      continue;
    }
    const TExpToken* value = Values.Result(i);
    if (value != nullptr) StoreValue(Query, Target, *Query.UpdateColumns[i], *Query.UpdateValues[i], *value);
  }
}

// Appends the target's record buffer as a new row: repositioned, auto-increment values from the table, unique
// keys checked, record hash computed.
void AppendTargetRecord(TSourceTable& Target) {
  Target.Cursor->AppendRecord(Target.RecordBuffer.data(), true, false, false, false, true);
}

// ---- The candidate rows of UPDATE and DELETE ----

void PlaceConditions(TDataQuery& Query) {
  const bool where = Query.WherePresent && Query.WhereExpression != nullptr;
  if (where) {
    WriteWherePlanHeader(Query);
    PlaceWhereConditions(Query, true);
  }
  if (HasJoins(Query)) OptimizeJoinOrder(Query);
  if (where) PlaceWhereConditions(Query, false);
  WriteScanPlan(Query);
}

// The source tables of an UPDATE or DELETE, its joins and conditions, as the preparation of both leaves them.
void PrepareChangeSources(TDataQuery& Query, bool Values) {
  OpenSourceTables(Query);
  PrepareSourceTables(Query);
  LinkCartesianJoins(Query);
  ApplyJoinClauses(Query);
  ReverseRightOuterJoins(Query);
  if (Query.WherePresent) {
    VerifyWhereExpression(Query);
    ExtractJoinConditions(Query);
  }
  SortSourceTables(Query);
  NumberSourceTables(Query);
  CheckDatabaseRight(Query, RequireTarget(Query).Database);
  CheckJoinTargets(Query);
  if (Values) {
    ResolveTargetColumns(Query, false);
    VerifyValues(Query, false);
  }
  if (Query.WherePresent) VerifyWhereExpression(Query);
  if (Query.HasScanExpression) VerifyScanExpression(Query);
  if (HasJoins(Query)) {
    VerifyJoins(Query, true);
    PrepareJoins(Query);
    if (Query.WherePresent) ExtractJoinConditions(Query);
  }
}

// The walk of UPDATE and DELETE over the candidate rows. Change is called for every row that passes the row
// tests and answers whether it moved the driver on itself (a deleted driver row). False when aborted.
template <typename TChange>
bool WalkChangeRows(TDataQuery& Query, TChange Change) {
  TSourceTable* driver = Query.FirstSourceTable();
  TChangeProgress progress(Query, driver->Cursor->GetRecordCount(), Query.GetProgressStep());
  Integer seen = 0;
  bool row = ConstantConditionsPass(Query) && FirstJoined(*driver);
  try {
    while (row) {
      const Integer physical = driver->Cursor->PhysicalRecordNo;
      if (physical != seen) {
        seen = physical;
        if (!progress.Advance()) {
          ReleaseSourceBlobs(Query);
          return false;
        }
      }
      bool moved = false;
      if (ScanExpressionPasses(Query) && PostJoinExpressionPasses(Query)) moved = Change(row);
      ReleaseSourceBlobs(Query);
      if (!moved) row = NextJoined(*driver);
    }
  } catch (...) {
    ReleaseSourceBlobs(Query);
    throw;
  }
  progress.Finish();
  return true;
}

// Whether the statement changes every record of its one table: no condition, no join.
bool ChangesWholeTable(const TDataQuery& Query) {
  return !Query.WherePresent && !HasJoins(Query) && !Query.HasScanExpression && !Query.HasPostJoinScanExpression;
}

// The lock of every record a statement that changes the whole table in a transaction of its own takes at
// once: the table lock, in one try before the first row, instead of one record lock a row. Another holder's
// record lock keeps it from the table lock, and the statement then locks its records one by one as ever, to
// meet that lock where it stands. While the statement runs, others are refused the records it has yet to
// reach as well as those it has done; its transaction's end gives the lock back, as it gave back the
// records'. Inside the caller's transaction the records are locked one by one: a table lock kept to that
// transaction's end would refuse others records the statement never touched (those appended after it).
class TWholeTableLock {
 public:
  TWholeTableLock(const TDataQuery& Query, const TChangeRun& Run, TSourceTable& Target) : FTarget(Target) {
    FHeld = Run.Own() && ChangesWholeTable(Query) && Target.Cursor->TryLockTable();
  }
  // Inside the transaction the lock stays kept until its end; the walk's own writes take no more locks.
  void EndWalk() {
    if (!FHeld) return;
    FHeld = false;
    FTarget.Cursor->UnlockTable();
  }

 private:
  TSourceTable& FTarget;
  bool FHeld = false;
};

// Runs one UPDATE or DELETE walk inside the statement's transaction with the target cursors marked.
template <typename TChange>
bool RunChange(TDataQuery& Query, TChange Change) {
  PlaceConditions(Query);
  TSourceTable& target = RequireTarget(Query);
  TChangeRun run(Query, target);
  bool done = false;
  try {
    TWholeTableLock lock(Query, run, target);
    MarkTargetCursors(Query, true);
    try {
      done = WalkChangeRows(Query, [&](bool& Row) { return Change(run, Row); });
    } catch (...) {
      MarkTargetCursors(Query, false);
      lock.EndWalk();
      throw;
    }
    MarkTargetCursors(Query, false);
    lock.EndWalk();
    run.Finish(!done);
  } catch (...) {
    run.Fail();
    throw;
  }
  return done;
}

// ---- INSERT ... SELECT ----

// The bytes a record read from the cursor takes: a result cursor's computed fields lie after the stored part.
size_t ReadRoom(TDataCursor& Cursor) {
  return static_cast<size_t>(std::max<Integer>({Cursor.GetRecordSize(), Cursor.RecordSize, 1}));
}

// The sub-query's canned result as a source table, so that the values that stand for its columns read its
// current record with the source-column reader. It owns neither the cursor nor the database.
class TResultAsSource {
 public:
  TResultAsSource(TDataQuery& Sub, TDataCursor& Result) : FTable(&Sub) {
    FTable.Cursor = &Result;
    FTable.RecordBuffer.assign(ReadRoom(Result), 0);
  }
  ~TResultAsSource() {
    FTable.Cursor = nullptr;
    FTable.Database = nullptr;
  }
  TResultAsSource(const TResultAsSource&) = delete;
  TResultAsSource& operator=(const TResultAsSource&) = delete;
  TSourceTable& Table() { return FTable; }

 private:
  TSourceTable FTable;
};

// Points the values that reference the sub-query's result columns at Table (nullptr to let go again).
void BindResultReferences(TDataQuery& Query, TDataQuery& Sub, TSourceTable* Table) {
  for (TUpdateValue* value : Query.UpdateValues) {
    TExpToken* node = value->ValueNode;
    if (node != nullptr && node->Kind == kKindColumn && node->Owner == &Sub && !Sub.LiveResult) {
      node->SourceTable = Table;
    }
  }
}

bool InsertSelectRows(TDataQuery& Query, TDataQuery& Sub, TSourceTable& Target, TChangeRun& Run) {
  TDataCursor& result = *Sub.ResultCursor;
  std::unique_ptr<TResultAsSource> canned;
  Byte* row = nullptr;
  if (Sub.LiveResult) {
    std::vector<Byte>& buffer = Sub.FirstSourceTable()->RecordBuffer;
    if (buffer.size() < ReadRoom(result)) buffer.resize(ReadRoom(result), 0);
    row = buffer.data();
  } else {
    canned = std::make_unique<TResultAsSource>(Sub, result);
    row = canned->Table().RecordBuffer.data();
  }
  BindResultReferences(Query, Sub, canned ? &canned->Table() : nullptr);
  TChangeProgress progress(Query, result.GetRecordCount(), Target.Cursor->GetProgressStepPercent());
  try {
    TPreparedValues values(Query);
    result.SetToBegin();
    while (result.GetNextRecord(row) == 0) {
      if (!progress.Advance()) {
        BindResultReferences(Query, Sub, nullptr);
        return false;
      }
      if (TDataCursor::GetRecordFlags(row) == kFreeRecordStatus) continue;
      Target.Cursor->InitRecord(Target.RecordBuffer.data());
      values.Evaluate();
      StoreValues(Query, Target, values);
      AppendTargetRecord(Target);
      ReleaseSourceBlobs(Query);
      Run.RowWritten();
    }
  } catch (...) {
    ReleaseSourceBlobs(Query);
    BindResultReferences(Query, Sub, nullptr);
    throw;
  }
  BindResultReferences(Query, Sub, nullptr);
  progress.Finish();
  return true;
}

// ---- The target of INSERT ... VALUES kept from one statement to the next ----

// The open target cursor of an INSERT that has ended, kept by the target's database for the next INSERT into
// the same table while the transaction holds the table: a transaction's table stays open and in it anyway,
// and refuses whatever would need it to itself (an exclusive open, an index change, an alteration; a drop,
// a rename and a restore commit the transaction first), so only the cursor's making, opening, closing and
// freeing is saved. The database lets it go when the transaction ends and when it closes.
class TKeptInsertTarget : public TTransactionKept {
 public:
  TKeptInsertTarget(TDataCursor* Cursor, const AnsiString& TableName) : Cursor(Cursor), TableName(TableName) {}
  ~TKeptInsertTarget() override {
    if (Cursor == nullptr) return;
    try {
      Cursor->CloseCursor(true);
    } catch (...) {
      // Letting go: a close that fails has let go of what it could.
    }
    delete Cursor;
  }
  TKeptInsertTarget(const TKeptInsertTarget&) = delete;
  TKeptInsertTarget& operator=(const TKeptInsertTarget&) = delete;

  TDataCursor* Cursor;
  AnsiString TableName;
};

// The holder a kept cursor was taken out of, empty, for the next hand-over on this thread: a transaction of
// single-row INSERTs takes one and gives one back at each statement.
std::unique_ptr<TKeptInsertTarget>& SpareKeptTarget() {
  thread_local std::unique_ptr<TKeptInsertTarget> spare;
  return spare;
}

// A local session's INSERT ... VALUES into a table of a folder or of the in-memory database, opened shared: the
// only target kept. A server session checks the rights of every statement at the open, so its targets are not
// kept.
bool MayKeepTarget(const TDataQuery& Query, const TSourceTable& Target) {
  return Query.StatementKind == kStatementInsert && InsertSelectQuery(Query) == nullptr && Query.Owner != nullptr &&
         !Query.Owner->IsServerSession() && Target.Exclusive == 0;
}

// The end of the target of an INSERT whose last execution stored its row: its open cursor goes to its
// database while the transaction holds the table, else it is freed as any.
void HandOverTarget(TSourceTable& Target) {
  TDataCursor* cursor = Target.Cursor;
  TDataDirectory* database = Target.Database;
  if (cursor == nullptr || database == nullptr || database->IsRemote() || !database->TransactionActive() ||
      !cursor->IsOpen || cursor->Database != database || !cursor->IsInTransaction()) {
    return;
  }
  try {
    std::unique_ptr<TKeptInsertTarget> kept = std::move(SpareKeptTarget());
    if (kept != nullptr) {
      kept->Cursor = cursor;
      kept->TableName = Target.TableName;
    } else {
      kept = std::make_unique<TKeptInsertTarget>(cursor, Target.TableName);
    }
    database->KeepForTransaction(std::move(kept));
  } catch (...) {
    return;  // not kept: freed by the source table
  }
  Target.Cursor = nullptr;
}

// Before the target is opened: the cursor its database keeps for this table, if any, in place of a new one.
void TakeKeptTarget(TDataQuery& Query, TSourceTable& Target) {
  if (!MayKeepTarget(Query, Target) || Target.Cursor != nullptr) return;
  TDataDirectory* own = Query.GetDatabase();
  auto* session = own != nullptr ? dynamic_cast<TDataSession*>(own->Session()) : nullptr;
  if (session == nullptr || own->IsRemote() || !own->TransactionActive()) return;
  // The database the target's open would use, taken as that open takes it.
  TDataDirectory* database = OpenLocalSourceDatabase(*session, Target.DatabaseName);
  std::unique_ptr<TTransactionKept> kept;
  if (database->TransactionActive()) kept = database->TakeTransactionKept();
  auto* target = dynamic_cast<TKeptInsertTarget*>(kept.get());
  if (target == nullptr ||
      (target->TableName != Target.TableName && !AnsiSameText(target->TableName, Target.TableName)) ||
      target->Cursor == nullptr ||
      target->Cursor->Database != database || !target->Cursor->IsOpen || !target->Cursor->IsInTransaction()) {
    if (kept != nullptr) database->KeepForTransaction(std::move(kept));
    session->CloseDataDirectory(database);
    return;
  }
  Target.Database = database;
  Target.Cursor = target->Cursor;
  target->Cursor = nullptr;
  // The emptied holder serves the hand-over at this statement's end.
  kept.release();
  SpareKeptTarget().reset(target);
}

}  // namespace

// ---- Preparation ----

TSourceTable* TargetTable(const TDataQuery& Query) {
  TSourceTable* target = nullptr;
  for (TSourceTable* table : Query.SourceTables) {
    if (target == nullptr || table->Line < target->Line ||
        (table->Line == target->Line && table->Column < target->Column)) {
      target = table;
    }
  }
  return target;
}

Integer ComputeCommitInterval(Integer MaxBufferSize, LongWord MaxBufferCount, Integer RecordSize) {
  const Int64 bySize = RecordSize > 0 ? Int64{2} * std::max<Integer>(MaxBufferSize, 0) / RecordSize : 0;
  const Int64 interval = std::min<Int64>(bySize, static_cast<Int64>(MaxBufferCount));
  return static_cast<Integer>(std::max<Int64>(std::min<Int64>(interval, 0x7FFFFFFF), 1));
}

namespace {

// The target's column of an assignment bound to the field at Number of the target, found from its name.
void BindTargetColumn(TDataQuery& Query, TSourceTable& Target, TUpdateField& Column, SmallInt Number,
                      const TFieldDescriptor& Field) {
  TExpToken* node = Column.ColumnNode;
  Column.TableName = Target.CorrelationName;
  Column.ColumnName = Field.Name;
  Column.FieldNumber = Number;
  node->TableName = Target.CorrelationName;
  node->Name = Field.Name;
  node->SourceTable = &Target;
  node->FieldNumber = Number;
  node->DataType = Field.DataType;
  node->SubType = Field.SubType;
  node->SetDataSize(Field.PhysicalSize);
  node->Scale = Field.PhysicalDecimals;
  if (Field.DataType == ftBlob) Query.HasBlobColumns = 1;
}

}  // namespace

void ResolveTargetColumns(TDataQuery& Query, bool AllColumnsAllowed) {
  TExpressionVerifier& verifier = VerifierOf(Query);
  TSourceTable& target = RequireTarget(Query);
  std::vector<TUpdateField*>& columns = Query.UpdateColumns;
  for (size_t i = 0; i < columns.size(); ++i) {
    TUpdateField* column = columns[i];
    TExpToken* node = column->ColumnNode;
    SmallInt number = 0;
    if (column->ColumnName == "*") {
      if (!AllColumnsAllowed) verifier.RaiseExpectedText(node, "column name");
      if (FindSourceColumn(Query, column->TableName, "*", number, true) != &target) {
        verifier.RaiseNodeError(node, "Only columns from the table being updated can be assigned a value");
      }
      // With the target the only table, each field's column is bound here to what its name finds in the
      // target (the first field of that name, letters in either case), as a named column would be.
      const bool bindHere = Query.SourceTables.size() == 1;
      const Integer fieldCount = target.Cursor->GetFieldCount();
      std::vector<TUpdateField*> expanded;
      expanded.reserve(static_cast<size_t>(std::max<Integer>(fieldCount, 0)));
      try {
        for (Integer n = 1; n <= fieldCount; ++n) {
          const TFieldDescriptor* field = SourceFieldDefinition(target, static_cast<SmallInt>(n));
          if (field == nullptr || field->NoSpace) continue;
          auto* item = new TUpdateField(&Query);
          expanded.push_back(item);
          item->ColumnText = field->Name;
          item->ColumnNode = new TExpToken();
          item->ColumnNode->Kind = kKindColumn;
          item->ColumnNode->Text = field->Name;
          item->ColumnNode->Line = node->Line;
          item->ColumnNode->Column = node->Column;
          if (!bindHere) {
            item->ColumnName = field->Name;
            item->ColumnNode->Name = field->Name;
            continue;
          }
          const auto found = static_cast<SmallInt>(target.Cursor->FindTableFieldNumber(field->Name));
          const TFieldDescriptor* bound = found != 0 ? target.Cursor->GetTableFieldDefinitionByIndex(found) : nullptr;
          if (bound == nullptr) verifier.RaiseExpectedText(item->ColumnNode, "column name");
          BindTargetColumn(Query, target, *item, found, *bound);
        }
      } catch (...) {
        for (TUpdateField* item : expanded) delete item;
        throw;
      }
      delete column;
      const size_t made = expanded.size();
      if (columns.size() == 1) {
        columns.swap(expanded);  // the star alone, as an INSERT without column names has it
      } else {
        columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(i));
        columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(i), expanded.begin(), expanded.end());
      }
      if (bindHere || made == 0) {
        i += made;
        --i;  // the loop's step takes the column after them
        continue;
      }
      column = columns[i];
      node = column->ColumnNode;
    }
    TSourceTable* table = FindSourceColumn(Query, column->TableName, column->ColumnName, number, false);
    if (table == nullptr) verifier.RaiseExpectedText(node, "column name");
    if (table != &target) {
      verifier.RaiseNodeError(node, "Only columns from the table being updated can be assigned a value");
    }
    const TFieldDescriptor* field = target.Cursor->FindTableFieldByName(column->ColumnName);
    if (field == nullptr) verifier.RaiseExpectedText(node, "column name");
    BindTargetColumn(Query, target, *column, number, *field);
  }
  const size_t values = Query.UpdateValues.size();
  if (columns.size() != values) {
    const TUpdateField* at = columns.size() < values ? columns.back() : columns[values];
    verifier.RaiseNodeError(at->ColumnNode, "The number of columns must match match the number of values");
  }
}

void VerifyValues(TDataQuery& Query, bool Reverify) {
  (void)Reverify;
  TExpressionVerifier& verifier = VerifierOf(Query);
  const bool insertSelect = Query.StatementKind == kStatementInsert && InsertSelectQuery(Query) != nullptr;
  if (Query.StatementKind == kStatementInsert) {
    // A VALUES expression names no column.
    verifier.SetColumnResolver(&Query, [](TObject*, TExpToken*) { return false; });
  } else {
    verifier.SetColumnResolver(&Query, [&Query](TObject*, TExpToken* Column) { return ResolveColumnNode(Query, Column); });
  }
  for (size_t i = 0; i < Query.UpdateValues.size() && i < Query.UpdateColumns.size(); ++i) {
    TExpToken* value = Query.UpdateValues[i]->ValueNode;
    const TExpToken* column = Query.UpdateColumns[i]->ColumnNode;
    if (value == nullptr || column == nullptr) continue;
    // A parameter has no type before its first value.
    if (!insertSelect) verifier.Verify(value, false, true);
    verifier.CoerceDateTimeConstant(column, value);
    verifier.CheckComparable(column, value, true);
  }
}

void MakeInsertSelectValues(TDataQuery& Query) {
  TDataQuery* sub = InsertSelectQuery(Query);
  if (sub == nullptr) return;
  for (TUpdateValue* value : Query.UpdateValues) delete value;
  Query.UpdateValues.clear();
  for (const TResultField* column : sub->ResultColumns) {
    if (column->Hidden) continue;
    auto* value = new TUpdateValue(&Query);
    Query.UpdateValues.push_back(value);
    value->ValueText = column->ExpressionText;
    const TExpToken* expression = column->ExpressionNode;
    auto* node = new TExpToken();
    value->ValueNode = node;
    node->Kind = kKindColumn;
    node->Owner = sub;
    node->TableName = column->TableName;
    node->Name = column->OutputName;
    node->Text = column->OutputName;
    if (sub->LiveResult) {
      // A live result holds stored columns only: the value reads the field of the sub-query's table.
      node->SourceTable = column->SourceTable;
      node->FieldNumber = column->FieldNumber;
    } else {
      // Bound to the result's record when the statement runs.
      node->FieldNumber = static_cast<SmallInt>(column->ColumnNumber);
    }
    node->DataType = column->ResultDataType;
    node->SubType = column->ResultSubType;
    node->SetDataSize(column->ResultSize);
    node->Scale = column->ResultScale;
    if (expression != nullptr) {
      node->Line = expression->Line;
      node->Column = expression->Column;
    }
  }
}

void PrepareInsert(TDataQuery& Query) {
  if (TSourceTable* target = TargetTable(Query)) TakeKeptTarget(Query, *target);
  OpenSourceTables(Query);
  PrepareSourceTables(Query);
  CheckDatabaseRight(Query, RequireTarget(Query).Database);
  if (InsertSelectQuery(Query) != nullptr) MakeInsertSelectValues(Query);
  ResolveTargetColumns(Query, true);
  VerifyValues(Query, false);
}

void PrepareUpdate(TDataQuery& Query) { PrepareChangeSources(Query, true); }

void PrepareDelete(TDataQuery& Query) { PrepareChangeSources(Query, false); }

// ---- Execution ----

void MarkTargetCursors(TDataQuery& Query, bool Mark) {
  const TSourceTable* target = TargetTable(Query);
  if (target == nullptr) return;
  for (TSourceTable* table : Query.SourceTables) {
    if (table->Cursor == nullptr || table->Database != target->Database) continue;
    if (AnsiSameText(table->TableName, target->TableName)) table->Cursor->SuppressChangeCheck = Mark;
  }
}

bool ExecuteDataChange(TDataQuery& Query) {
  ResetPlannerState(Query);
  const bool reverify = HasParameters(Query);
  switch (Query.StatementKind) {
    case kStatementInsert:
      if (reverify) VerifyValues(Query, true);
      if (InsertSelectQuery(Query) == nullptr) {
        RefreshIdentityTables(Query);
        return ExecuteInsertValues(Query);
      }
      RefreshSourceTables(Query);
      return ExecuteInsertSelect(Query);
    case kStatementUpdate:
    case kStatementDelete:
      if (reverify) {
        if (Query.StatementKind == kStatementUpdate) VerifyValues(Query, true);
        VerifyWhereExpression(Query);
        VerifyScanExpression(Query);
        if (HasJoins(Query)) VerifyJoins(Query, true);
      }
      RefreshSourceTables(Query);
      return Query.StatementKind == kStatementUpdate ? ExecuteUpdate(Query) : ExecuteDelete(Query);
    default: return true;
  }
}

bool ExecuteInsertValues(TDataQuery& Query) {
  Query.RowsAffected = 0;
  TSourceTable& target = RequireTarget(Query);
  // A cursor is kept only after a write that went through.
  target.HandOver = nullptr;
  target.Cursor->InitRecord(target.RecordBuffer.data());
  try {
    TPreparedValues values(Query);
    values.Evaluate();
    StoreValues(Query, target, values);
    AppendTargetRecord(target);
  } catch (...) {
    ReleaseSourceBlobs(Query);
    throw;
  }
  ReleaseSourceBlobs(Query);
  Query.RowsAffected = 1;
  if (MayKeepTarget(Query, target)) target.HandOver = &HandOverTarget;
  return true;
}

bool ExecuteInsertSelect(TDataQuery& Query) {
  TDataQuery* sub = InsertSelectQuery(Query);
  TSourceTable& target = RequireTarget(Query);
  if (sub == nullptr || sub->ResultCursor == nullptr) Query.Owner->RaiseExecutionError("The sub-query has no result");
  TChangeRun run(Query, target);
  bool done = false;
  try {
    done = InsertSelectRows(Query, *sub, target, run);
    run.Finish(!done);
  } catch (...) {
    run.Fail();
    throw;
  }
  return done;
}

bool ExecuteUpdate(TDataQuery& Query) {
  TSourceTable& target = RequireTarget(Query);
  TDataCursor& cursor = *target.Cursor;
  Byte* record = target.RecordBuffer.data();
  const bool joins = HasJoins(Query);
  // With joins a target row may meet many joined rows, and come again after others: it is changed once.
  std::unordered_set<Integer> changed;
  Integer last = 0;
  TPreparedValues values(Query);
  values.TakeDirectValues(target);
  return RunChange(Query, [&](TChangeRun& Run, bool&) {
    const Integer physical = joins ? cursor.PhysicalRecordNo : Query.FirstSourceTable()->Cursor->PhysicalRecordNo;
    if (joins ? changed.count(physical) != 0 : physical == last) return false;
    cursor.GetCurrentRecord(record, true);
    try {
      values.Evaluate();
      StoreValues(Query, target, values);
      cursor.ModifyRecord(record, true, false, false);
    } catch (...) {
      cursor.CancelRecord();
      throw;
    }
    // The row as written (its new hash) for what the statement reads of it next: the cursor stands on it,
    // so no read of the table is needed.
    std::memcpy(record, cursor.RecordBuffers[rbCurrent]->Data(), static_cast<size_t>(cursor.RecordSize));
    last = physical;
    if (joins) changed.insert(physical);
    Run.RowWritten();
    return false;
  });
}

bool ExecuteDelete(TDataQuery& Query) {
  TSourceTable& target = RequireTarget(Query);
  TDataCursor& cursor = *target.Cursor;
  return RunChange(Query, [&](TChangeRun& Run, bool& Row) {
    cursor.DeleteRecord(target.RecordBuffer.data(), false);
    Run.RowWritten();
    // The driver's other joined rows went with its record; a target elsewhere in the join order leaves the
    // walk where it was.
    TSourceTable* driver = Query.FirstSourceTable();
    if (driver != &target) return false;
    Row = NextFromCurrent(*driver);
    return true;
  });
}
