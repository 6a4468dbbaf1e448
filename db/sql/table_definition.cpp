/*
 * Fills the query's field table, index table and text index descriptor from the parsed clauses, so
 * that execution only has to pass them on. Each Prepare function first clears those three and
 * creates the result cursor, then settles the fields before the indexes, because an index stores
 * field numbers looked up in the finished field list. CREATE TABLE works from its clauses alone,
 * while CREATE INDEX and ALTER TABLE read the present definitions through an exclusively opened
 * cursor. ALTER TABLE also records in MustRestructure whether anything it was given calls for a
 * rewrite. Errors leave as exceptions, and a scope guard closes an opened cursor on the way out.
 */
#include "db/sql/table_definition.h"

#include "db/cursor/data_cursor.h"
#include "db/sql/query_execution.h"
#include "db/sql/table_statement.h"
#include "db/storage/data_directory.h"
#include "db/storage/data_file.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

// Raises 11949 at the node (at the start of the statement when there is none).
[[noreturn]] void RaiseAtNode(const TDataQuery& Query, const TExpToken* Node, const AnsiString& Message) {
  // Both calls have to throw: the function is declared noreturn, so coming back from it would be
  // undefined behaviour.
  const TExpressionVerifier& verifier = *Query.Owner->Verifier;
  if (Node != nullptr) verifier.RaiseErrorAt(Node->Line, Node->Column, Message);
  verifier.RaiseErrorAt(0, 0, Message);
}

// The types that keep a stated size. SetColumnType stores 0 for the others, whatever size was
// parsed.
bool HasSize(Byte DataType) { return DataType == 1 || DataType == 9 || DataType == 15; }

// Sets all four properties together, so a redefined column keeps no size or scale of its former
// type. A type 8 column parsed with size 20 and scale 2 is stored with size 0 and 2 decimals.
void SetColumnType(TFieldDescriptor& Field, const TCreateField& Column) {
  Field.DataType = Column.DataType;
  Field.SubType = Column.SubType;
  Field.Size = HasSize(Column.DataType) ? Column.Size : 0;
  Field.Decimals = Column.DataType == 8 ? Column.Scale : 0;
}

// The index of the entry of that name in Fields (case ignored), -1 when none has it.
Integer FindField(const std::vector<TFieldDescriptor>& Fields, const AnsiString& Name) {
  // The result is a position in the list, not a field number. The two part ways as soon as a
  // column is dropped, moved or inserted.
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (AnsiSameText(Fields[i].Name, Name)) return static_cast<Integer>(i);
  }
  return -1;
}

// Count is the number of fields before the new one is added, so with a limit of 1023 the 1024th
// column is the first refused, and the error points at it.
void CheckFieldRoom(const TDataQuery& Query, const TCreateField& Column, size_t Count) {
  if (Count >= static_cast<size_t>(kMaxDefinitionFields)) {
    RaiseAtNode(Query, Column.ColumnNode,
                "Maximum number of columns (" + IntToStr(kMaxDefinitionFields) + ") exceeded");
  }
}

// Closes the cursor when the preparation ends, whichever way it ends.
class TCursorCloser {
 public:
  explicit TCursorCloser(TDataCursor* Cursor) : FCursor(Cursor) {}
  // A destructor may run while another exception is unwinding the stack, and one that escaped from
  // here would end the program. A failure to close is therefore swallowed and the original error
  // survives.
  ~TCursorCloser() {
    try {
      if (FCursor != nullptr && FCursor->IsOpen) FCursor->CloseCursor(true);
    } catch (...) {
    }
  }
  TCursorCloser(const TCursorCloser&) = delete;
  TCursorCloser& operator=(const TCursorCloser&) = delete;

 private:
  TDataCursor* FCursor;
};

// A property REDEFINE gives replaces the field's and counts as a change.
template <typename T, typename V>
void TakeGiven(bool Given, T& Target, const V& Value, Byte& Changed) {
  // Changed is only ever raised, never reset, so one flag can gather the changes of a whole run of
  // columns.
  if (!Given) return;
  Target = Value;
  Changed = 1;
}

// Without this a second preparation of the same query would append to the results of the first. A
// default descriptor stands for "no text index".
void ClearDefinitionTables(TDataQuery& Query) {
  Query.FieldDefinitionTable.clear();
  Query.IndexDefinitionTable.clear();
  Query.TextIndexDescriptor = TIndexDescriptor();
}

}  // namespace

TFieldDescriptor ColumnFieldDefinition(const TCreateField& Column, SmallInt FieldNo) {
  TFieldDescriptor field;
  field.FieldNo = FieldNo;
  // The limits count bytes, not characters. A double-byte character that would straddle the limit
  // is left out whole: 99 single bytes followed by a two-byte character are stored as 99 bytes.
  field.Name = CutToBytes(Column.ColumnName, kMaxFieldNameLength);
  field.Description = CutToBytes(Column.Description, kMaxFieldDescriptionLength);
  SetColumnType(field, Column);
  field.Required = Column.Required != 0;
  field.CharCase = Column.CharCase;
  field.DefaultValue = CutToBytes(Column.DefaultText, kMaxFieldValueTextLength);
  field.MinValue = CutToBytes(Column.MinimumText, kMaxFieldValueTextLength);
  field.MaxValue = CutToBytes(Column.MaximumText, kMaxFieldValueTextLength);
  field.CompressionLevel = Column.CompressionLevel;
  field.NoSpace = false;
  return field;
}

SmallInt IndexColumnFieldNumber(const TDataQuery& Query, const TCreateIndexField& Column,
                                const std::vector<TFieldDescriptor>& Fields) {
  // The table's own columns are searched first, so a real column called RecordID or RecordHash
  // wins over the built-in number.
  const Integer i = FindField(Fields, Column.ColumnName);
  if (i >= 0) return Fields[static_cast<size_t>(i)].FieldNo;
  if (AnsiSameText(Column.ColumnName, "RecordID")) return kRecordIDFieldNo;
  if (AnsiSameText(Column.ColumnName, "RecordHash")) return kRecordHashFieldNo;
  // With a node the verifier words the error at that place; without one the name has to be put
  // into the message here. Neither path returns a number.
  if (Column.ColumnNode != nullptr) Query.Owner->Verifier->RaiseExpectedText(Column.ColumnNode, "column name");
  RaiseAtNode(Query, nullptr, "Expected column name but instead found " + Column.ColumnName);
}

namespace {

void SetIndexColumns(const TDataQuery& Query, const TCreateIndex& Index, const std::vector<TFieldDescriptor>& Fields,
                     TIndexDescriptor& Descriptor) {
  // Checked before the count is narrowed to a Byte and before any name is looked up. The error
  // points at the first column too many, the 129th for a limit of 128.
  if (Index.Fields.size() > static_cast<size_t>(kMaxIndexFields)) {
    RaiseAtNode(Query, Index.Fields[static_cast<size_t>(kMaxIndexFields)]->ColumnNode,
                "Maximum number of index columns (" + IntToStr(kMaxIndexFields) + ") exceeded");
  }
  Descriptor.SetFieldCount(static_cast<Byte>(Index.Fields.size()));
  for (size_t i = 0; i < Index.Fields.size(); ++i) {
    const TCreateIndexField& column = *Index.Fields[i];
    Descriptor.SetFieldNumber(static_cast<Integer>(i), IndexColumnFieldNumber(Query, column, Fields));
    Descriptor.SetFieldDescending(static_cast<Integer>(i), column.Descending != 0);
    // One descending column is enough to flag the whole index, and ascending columns after it do
    // not take the flag back.
    if (column.Descending != 0) Descriptor.SetDescending(true);
  }
}

}  // namespace

TIndexDescriptor IndexDefinition(const TDataQuery& Query, const TCreateIndex& Index,
                                 const std::vector<TFieldDescriptor>& Fields) {
  TIndexDescriptor descriptor;
  descriptor.SetName(Index.IndexName);
  descriptor.SetUnique(Index.Unique != 0);
  descriptor.SetCaseInsensitive(Index.NoCase != 0);
  descriptor.SetCompression(Index.Compression);
  descriptor.SetNoKeyStatistics(Index.NoKeyStatistics != 0);
  // Comes last among the settings and is also where the index's own descending flag is set, if a
  // column asks for it.
  SetIndexColumns(Query, Index, Fields, descriptor);
  return descriptor;
}

TIndexDescriptor TextIndexDefinition(const TDataQuery& Query, const TCreateIndex& Index,
                                     const std::vector<TFieldDescriptor>& Fields) {
  TIndexDescriptor descriptor;
  descriptor.SetName(kTextIndexName);
  descriptor.SetUnique(false);
  descriptor.SetCaseInsensitive(false);
  descriptor.SetDescending(false);
  descriptor.SetCompression(icFull);
  descriptor.SetNoKeyStatistics(true);
  SetIndexColumns(Query, Index, Fields, descriptor);
  // SetIndexColumns has just copied any descending marks of the clause, so the flag of the index
  // and those of its columns must be cleared after that call. The earlier SetDescending cannot
  // cover this.
  descriptor.SetDescending(false);
  for (Integer i = 0; i < descriptor.FieldCount(); ++i) descriptor.SetFieldDescending(i, false);
  return descriptor;
}

void PrepareCreateTable(TDataQuery& Query) {
  ClearDefinitionTables(Query);
  CreateResultCursor(Query);
  std::vector<TFieldDescriptor>& fields = Query.FieldDefinitionTable;
  for (TCreateField* column : Query.ColumnDefinitions) {
    CheckFieldRoom(Query, *column, fields.size());
    // Numbers start at 1: the third column finds two entries in the list and becomes field 3. The
    // number is also written back to the parsed column.
    const SmallInt number = static_cast<SmallInt>(fields.size() + 1);
    column->FieldNumber = number;
    fields.push_back(ColumnFieldDefinition(*column, number));
  }
  // The list holds the primary index as well, hence the + 1: with a limit of 30 secondary indexes,
  // 31 entries pass and the error points at the 32nd.
  if (Query.IndexDefinitions.size() > static_cast<size_t>(kMaxSecondaryIndexes + 1)) {
    const TCreateIndex& extra = *Query.IndexDefinitions[static_cast<size_t>(kMaxSecondaryIndexes + 1)];
    Query.Owner->Verifier->RaiseErrorAt(extra.Line, extra.Column,
                                        "Maximum number of secondary indexes (" + IntToStr(kMaxSecondaryIndexes) +
                                            ") exceeded");
  }
  // The order of the clauses is kept, and execution takes entry 0 for the primary index, so the
  // list must begin with it.
  for (const TCreateIndex* index : Query.IndexDefinitions) {
    Query.IndexDefinitionTable.push_back(IndexDefinition(Query, *index, fields));
  }
  // Entry 0 must exist even for a table declared without any index.
  if (Query.IndexDefinitionTable.empty()) Query.IndexDefinitionTable.push_back(TIndexDescriptor::DefaultPrimary());
  if (Query.TextIndexDefinition != nullptr) {
    Query.TextIndexDescriptor = TextIndexDefinition(Query, *Query.TextIndexDefinition, fields);
  }
}

void PrepareCreateIndex(TDataQuery& Query) {
  ClearDefinitionTables(Query);
  CreateResultCursor(Query);
  TDataCursor* cursor = Query.ResultCursor;
  // Refuses a change the active transaction forbids before the table is opened exclusively.
  CheckIndexChangeAllowed(cursor);
  cursor->Exclusive = true;
  cursor->OpenCursor();
  TCursorCloser closer(cursor);
  // Needed only to look up the index's columns, so it stays local and the query's field table
  // remains empty for CREATE INDEX.
  std::vector<TFieldDescriptor> fields;
  for (Integer n = 1; n <= cursor->FieldCount; ++n) fields.push_back(*cursor->GetFieldDefinition(n));
  // Leaves the index table empty, which ExecuteCreateIndex takes as nothing to do.
  if (Query.IndexDefinitions.empty()) return;
  Query.IndexDefinitionTable.push_back(IndexDefinition(Query, *Query.IndexDefinitions.front(), fields));
}

void PrepareAlterTable(TDataQuery& Query) {
  ClearDefinitionTables(Query);
  CreateResultCursor(Query);
  TDataCursor* cursor = Query.ResultCursor;
  cursor->Exclusive = true;
  // IF EXISTS on a missing table ends here with empty definition tables; ExecuteAlterTable repeats
  // the test before it uses them.
  if (Query.IfExists != 0 && !Query.GetDatabase()->TableExists(cursor->TableName(), false, false)) return;
  cursor->OpenCursor();
  TCursorCloser closer(cursor);

  // Options: a given one is a change; the others keep the table's values.
  const bool optionGiven = Query.EncryptedGiven || Query.LocaleGiven || Query.IndexPageSizeGiven ||
                           Query.BlobBlockSizeGiven || Query.DescriptionGiven || Query.UserMajorVersionGiven ||
                           Query.UserMinorVersionGiven || Query.StopWordsGiven || Query.SpaceCharsGiven ||
                           Query.IncludeCharsGiven;
  if (optionGiven) Query.MustRestructure = 1;
  // The password goes with the encryption flag: both are taken from the table, or both are left as
  // the statement set them.
  if (!Query.EncryptedGiven) {
    Query.Encrypted = cursor->IsEncrypted() ? 1 : 0;
    Query.Password = cursor->GetTablePassword();
  }
  if (!Query.LocaleGiven) Query.LocaleId = cursor->GetLocaleID();
  if (!Query.IndexPageSizeGiven) Query.IndexPageSize = cursor->GetIndexPageSize();
  if (!Query.BlobBlockSizeGiven) Query.BlobBlockSize = cursor->GetBlobBlockSize();
  if (!Query.DescriptionGiven) Query.Description = cursor->GetTableDescription();
  if (!Query.UserMajorVersionGiven) Query.UserMajorVersion = cursor->GetUserMajorVersion();
  if (!Query.UserMinorVersionGiven) Query.UserMinorVersion = cursor->GetUserMinorVersion();

  std::vector<TFieldDescriptor>& fields = Query.FieldDefinitionTable;
  // New columns are numbered above the highest number in use, not by position. Fields numbered 1,
  // 2 and 5 make the next one 6, and dropping field 5 in the same statement does not free its
  // number.
  SmallInt highest = 0;
  for (Integer n = 1; n <= cursor->GetFieldCount(); ++n) {
    fields.push_back(*cursor->GetTableFieldDefinitionByIndex(n));
    if (fields.back().FieldNo > highest) highest = fields.back().FieldNo;
  }

  // Clauses work on the list as the earlier ones left it. A DROP followed by an ADD of the same
  // name therefore succeeds and gives the column a new number, and a renamed column is found under
  // its new name.
  for (TCreateField* column : Query.ColumnDefinitions) {
    const Integer found = FindField(fields, column->ColumnName);
    if (column->Add != 0) {
      if (found >= 0) {
        if (column->IfNotExists != 0) continue;
        RaiseAtNode(Query, column->ColumnNode, "Duplicate " + column->ColumnName + " column not allowed");
      }
      CheckFieldRoom(Query, *column, fields.size());
      Query.MustRestructure = 1;
      ++highest;
      column->FieldNumber = highest;
      const TFieldDescriptor field = ColumnFieldDefinition(*column, highest);
      // Counts the new column too, so positions 1 to newCount are usable. With three fields,
      // position 2 inserts before the second, 4 lands at the end, and 0 or 5 falls through to the
      // plain append.
      const size_t newCount = fields.size() + 1;
      if (column->AtPosition != 0 && column->AtPosition <= newCount) {
        fields.insert(fields.begin() + (column->AtPosition - 1), field);
      } else {
        fields.push_back(field);
      }
      continue;
    }
    if (found < 0) {
      if (column->IfExists != 0) continue;
      if (column->ColumnNode != nullptr) Query.Owner->Verifier->RaiseExpectedText(column->ColumnNode, "column name");
      RaiseAtNode(Query, nullptr, "Expected column name but instead found " + column->ColumnName);
    }
    size_t at = static_cast<size_t>(found);
    column->FieldNumber = fields[at].FieldNo;
    if (column->Drop != 0) {
      Query.MustRestructure = 1;
      fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    // REDEFINE: a move, then each property given.
    if (column->AtPosition != 0) {
      // A copy is needed because the erase destroys the entry.
      const TFieldDescriptor moved = fields[at];
      fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(at));
      // The list is one shorter here, so size() + 1 is the original count. Moving b to position 4
      // in a, b, c, d leaves three entries and gives index 3, the end; a position beyond 4 gives
      // the same.
      at = column->AtPosition <= fields.size() + 1 ? column->AtPosition - 1u : fields.size();
      fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at), moved);
      Query.MustRestructure = 1;
    }
    // Taken only after the move, since erase and insert shift the entries and would leave an
    // earlier reference on the wrong field.
    TFieldDescriptor& field = fields[at];
    // A type of 0 means the clause gave none. The physical size and decimals are worked out on the
    // descriptor, so they follow SetColumnType.
    if (column->DataType != 0) {
      SetColumnType(field, *column);
      ComputeFieldPhysicalSize(field);
      SetFieldPhysicalDecimals(field);
      Query.MustRestructure = 1;
    }
    Byte& changed = Query.MustRestructure;
    // A rename has no flag of its own; a non-empty new name is the sign that one was given.
    TakeGiven(!column->NewColumnName.empty(), field.Name, CutToBytes(column->NewColumnName, kMaxFieldNameLength),
              changed);
    TakeGiven(column->DescriptionGiven, field.Description,
              CutToBytes(column->Description, kMaxFieldDescriptionLength), changed);
    TakeGiven(column->CaseGiven, field.CharCase, column->CharCase, changed);
    TakeGiven(column->RequiredGiven, field.Required, column->Required != 0, changed);
    TakeGiven(column->DefaultGiven, field.DefaultValue, CutToBytes(column->DefaultText, kMaxFieldValueTextLength),
              changed);
    TakeGiven(column->MinimumGiven, field.MinValue, CutToBytes(column->MinimumText, kMaxFieldValueTextLength),
              changed);
    TakeGiven(column->MaximumGiven, field.MaxValue, CutToBytes(column->MaximumText, kMaxFieldValueTextLength),
              changed);
    TakeGiven(column->CompressionGiven, field.CompressionLevel, column->CompressionLevel, changed);
    field.NoSpace = false;
  }

  std::vector<TIndexDescriptor>& indexes = Query.IndexDefinitionTable;
  // The index count leaves out the primary index in slot 0, hence the <=: two secondary indexes
  // give three entries. Remaining fields keep their numbers through moves and renames, so the
  // copied descriptors still name the right ones.
  for (Integer slot = 0; slot <= cursor->GetIndexCount(); ++slot) indexes.push_back(cursor->GetIndexDefinition(slot));
  bool primaryDropped = false;
  // Index clauses of ALTER TABLE touch entry 0 only; the secondary indexes are carried over as
  // read.
  for (const TCreateIndex* index : Query.IndexDefinitions) {
    Query.MustRestructure = 1;
    if (index->Drop != 0) {
      indexes[0] = TIndexDescriptor::DefaultPrimary();
      primaryDropped = true;
      continue;
    }
    // The cursor reports the table as it stands, not the list being edited, so primaryDropped is
    // what lets a DROP and an ADD of the primary key share one statement.
    if (index->Add != 0 && !cursor->HasDefaultPrimaryIndex() && !primaryDropped) {
      Query.Owner->Verifier->RaiseErrorAt(index->Line, index->Column,
                                          "Cannot REDEFINE an existing primary index using the ADD keyword");
    }
    indexes[0] = IndexDefinition(Query, *index, fields);
  }

  // The text index has a fixed slot outside the counted ones, so the loop above does not pick it
  // up. It is kept unless the statement brings a new one.
  Query.TextIndexDescriptor = cursor->GetIndexDefinition(kTextIndexSlot);
  if (Query.TextIndexDefinition != nullptr) {
    Query.MustRestructure = 1;
    Query.TextIndexDescriptor = TextIndexDefinition(Query, *Query.TextIndexDefinition, fields);
  }
}
