/*
 * Carries out prepared table and index statements on the query's result cursor.
 * ExecuteTableStatement is the way in and hands over to one function by statement kind; these set
 * the cursor's Exclusive flag, deal with the IF EXISTS or IF NOT EXISTS clause, and then make the
 * engine call. Field and index definitions are read from the tables the preparation filled, so it
 * must have run first. Two scope guards, one for the open cursor and one for its call-backs, undo
 * their part on success, early return and exception alike.
 */
#include "db/sql/table_statement.h"

#include <array>

#include "db/cursor/data_cursor.h"
#include "db/sql/query_execution.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/strings.h"

namespace {

// Closes the cursor when the statement ends, whichever way it ends.
class TOpenCursor {
 public:
  // If the open throws, the guard was never constructed and its destructor does not run, so there
  // is no close of a cursor that failed to open. The cursor must not be null.
  explicit TOpenCursor(TDataCursor* Cursor) : FCursor(Cursor) { FCursor->OpenCursor(); }
  ~TOpenCursor() {
    try {
      // The operation may have closed the cursor itself, so the state is asked first. Errors of
      // the close are dropped, as a throwing destructor would end the program.
      if (FCursor->IsOpen) FCursor->CloseCursor(true);
    } catch (...) {
    }
  }
  TOpenCursor(const TOpenCursor&) = delete;
  TOpenCursor& operator=(const TOpenCursor&) = delete;

 private:
  TDataCursor* FCursor;
};

// Also on failure, the call-backs of the statement leave the cursor with it.
class TForwarders {
 public:
  // Create the guard before installing anything: if a second install call fails, the call-backs of
  // the first are still removed.
  explicit TForwarders(TDataCursor* Cursor) : FCursor(Cursor) {}
  ~TForwarders() {
    // Clears all four kinds, whichever were installed, so one guard serves every statement here.
    FCursor->SetProgressCallback(nullptr, nullptr);
    FCursor->SetDataLostCallback(nullptr, nullptr);
    FCursor->SetMaintenanceProgressCallback(nullptr, nullptr);
    FCursor->SetMaintenanceLogCallback(nullptr, nullptr);
  }
  TForwarders(const TForwarders&) = delete;
  TForwarders& operator=(const TForwarders&) = delete;

 private:
  TDataCursor* FCursor;
};

bool TableExists(TDataCursor* Cursor) {
  return Cursor->Database->TableExists(Cursor->TableName(), false, false);
}

// Also true when the clause was not given. A missing table is then not noticed here, and the
// caller goes on to its cursor call.
bool IfExistsHolds(const TDataQuery& Query, TDataCursor* Cursor) {
  return Query.IfExists == 0 || TableExists(Cursor);
}

// The 32 index slots of a table definition: 0 the primary index, 1 .. count the secondary ones, 31 the text
// index.
std::array<TIndexDescriptor, kIndexSlotCount> IndexSlots(const TDataQuery& Query) {
  std::array<TIndexDescriptor, kIndexSlotCount> slots{};
  // The bound keeps a long index table from running into slot 31, which belongs to the text index.
  // Slots left over stay default descriptors.
  for (size_t i = 0; i < Query.IndexDefinitionTable.size() && i < static_cast<size_t>(kTextIndexSlot); ++i) {
    slots[i] = Query.IndexDefinitionTable[i];
  }
  slots[kTextIndexSlot] = Query.TextIndexDescriptor;
  return slots;
}

// Entry 0 is the primary index, so three entries mean two secondary ones. The empty case is
// separate because it would otherwise give -1.
Integer SecondaryCount(const TDataQuery& Query) {
  return Query.IndexDefinitionTable.empty() ? 0 : static_cast<Integer>(Query.IndexDefinitionTable.size()) - 1;
}

// The three options go together: when one is given, ExecuteAlterTable passes the query's values
// for all of them, including those the statement did not mention.
bool TextIndexOptionsGiven(const TDataQuery& Query) {
  return Query.StopWordsGiven != 0 || Query.SpaceCharsGiven != 0 || Query.IncludeCharsGiven != 0;
}

// Null stands for no stop words given. Otherwise the pointer leads into the query itself, so it is
// good only as long as the query lives.
TStrings* GivenStopWords(TDataQuery& Query) { return TextIndexOptionsGiven(Query) ? &Query.StopWords : nullptr; }

void ExecuteCreateTable(TDataQuery& Query, TDataCursor* Cursor) {
  Cursor->Exclusive = true;
  if (Query.IfNotExists != 0 && TableExists(Cursor)) return;
  // The cursor takes plain arrays, so it gets local copies and the query's own tables stay as
  // prepared.
  std::array<TIndexDescriptor, kIndexSlotCount> slots = IndexSlots(Query);
  std::vector<TFieldDescriptor> fields = Query.FieldDefinitionTable;
  Cursor->CreateTable(Query.LocaleId, Query.UserMajorVersion, false, slots.data(), SecondaryCount(Query),
                      fields.data(), static_cast<Integer>(fields.size()), false, Query.IncludeChars,
                      Query.SpaceChars, GivenStopWords(Query), Query.LastAutoIncValue, Query.BlobBlockSize,
                      Query.IndexPageSize, Query.Description, Query.Password, Query.Encrypted != 0,
                      Query.UserMinorVersion);
}

void ExecuteAlterTable(TDataQuery& Query, TDataCursor* Cursor) {
  Cursor->Exclusive = true;
  // Without a change there is nothing to rewrite, and the table is not even looked up.
  if (Query.MustRestructure == 0 || !IfExistsHolds(Query, Cursor)) return;
  TForwarders forwarders(Cursor);
  InstallProgressForwarder(Query, *Cursor);
  InstallDataLostForwarder(Query, *Cursor);
  std::array<TIndexDescriptor, kIndexSlotCount> slots = IndexSlots(Query);
  std::vector<TFieldDescriptor> fields = Query.FieldDefinitionTable;
  // With none of the options given, the call gets a null list and empty character sets instead of
  // whatever the query holds.
  const bool textOptions = TextIndexOptionsGiven(Query);
  Cursor->AlterTable(Query.LocaleId, Query.UserMajorVersion, Query.UserMinorVersion, Query.Encrypted != 0,
                     Query.Password, Query.Description, Query.IndexPageSize, Query.BlobBlockSize,
                     Query.LastAutoIncValue, fields.data(), static_cast<Integer>(fields.size()), slots.data(),
                     SecondaryCount(Query), GivenStopWords(Query), textOptions ? Query.SpaceChars : TCharSet(),
                     textOptions ? Query.IncludeChars : TCharSet(), Query.NoBackup != 0, false, false);
}

void ExecuteEmptyTable(TDataQuery& Query, TDataCursor* Cursor) {
  Cursor->Exclusive = true;
  if (!IfExistsHolds(Query, Cursor)) return;
  TOpenCursor open(Cursor);
  // Has to be read before the table is emptied, while the count still tells how many records will
  // go.
  Query.RowsAffected = Cursor->GetRecordCount();
  Cursor->EmptyTable();
}

void ExecuteOptimizeTable(TDataQuery& Query, TDataCursor* Cursor) {
  Cursor->Exclusive = true;
  if (!IfExistsHolds(Query, Cursor)) return;
  TForwarders forwarders(Cursor);
  InstallProgressForwarder(Query, *Cursor);
  Query.RowsAffected = Cursor->OptimizeTable(Query.IndexName, Query.NoBackup != 0, 0);
}

void ExecuteTransfer(TDataQuery& Query, TDataCursor* Cursor, bool Import) {
  // Unlike the other statements that set the flag outright, import and export leave exclusive use
  // to the user.
  Cursor->Exclusive = Query.ExclusiveTable != 0;
  // An exclusive open keeps every other session out of the table.
  if (Cursor->Exclusive) CheckWriteRight(Query, Cursor->Database);
  if (!IfExistsHolds(Query, Cursor)) return;
  // Settled before the table is opened, so a refused file name never opens it.
  const AnsiString fileName = TransferFileName(Query, Cursor->Database);
  TOpenCursor open(Cursor);
  std::vector<TFieldDescriptor> fields;
  // A missing list and an empty one both mean all fields. Otherwise the fields follow the order of
  // the list, not that of the table.
  if (Query.ColumnNameList && Query.ColumnNameList->Count() > 0) {
    for (Integer i = 0; i < Query.ColumnNameList->Count(); ++i) {
      fields.push_back(*Cursor->FindFieldDefinition(Query.ColumnNameList->Strings(i)));
    }
  } else {
    for (Integer n = 1; n <= Cursor->FieldCount; ++n) fields.push_back(*Cursor->GetFieldDefinition(n));
  }
  const size_t slots = static_cast<size_t>(kMaxDefinitionFields);
  // The name list is not limited by the number of table columns, so it can be longer than the
  // limit; entries beyond it are left out without an error.
  if (fields.size() > slots) fields.resize(slots);
  // Declared after the open cursor and therefore destroyed before it: the call-backs are gone by
  // the time the cursor closes.
  TForwarders forwarders(Cursor);
  InstallProgressForwarder(Query, *Cursor);
  const Integer count = static_cast<Integer>(fields.size());
  if (Import) {
    Query.RowsAffected = Cursor->ImportTable(fileName, Query.Delimiter, fields.data(), count, Query.DateFormat,
                                             Query.TimeFormat, Query.DecimalSeparator, Query.WithHeaders != 0,
                                             false);
  } else {
    Query.RowsAffected = Cursor->ExportTable(fileName, Query.Delimiter, fields.data(), count, Query.DateFormat,
                                             Query.TimeFormat, Query.DecimalSeparator, Query.WithHeaders != 0,
                                             false);
  }
}

void ExecuteMaintenance(TDataQuery& Query, TDataCursor* Cursor) {
  Cursor->Exclusive = true;
  if (!IfExistsHolds(Query, Cursor)) return;
  TForwarders forwarders(Cursor);
  InstallMaintenanceForwarders(Query, *Cursor);
  // Verify and repair share one engine call and differ in its first argument; only repair passes
  // on the forced index rebuild. The default branch is upgrade, the one other kind
  // ExecuteTableStatement sends here.
  switch (Query.StatementKind) {
    case kStatementVerifyTable:
      Cursor->RepairTable(true, false, false, false, 0, 0);
      break;
    case kStatementRepairTable:
      Cursor->RepairTable(false, false, false, Query.ForceIndexRebuild != 0, 0, 0);
      break;
    default:
      Cursor->UpgradeTable(0, 0);
      break;
  }
}

void ExecuteDropTable(TDataQuery& Query, TDataCursor* Cursor) {
  Cursor->Exclusive = true;
  if (!IfExistsHolds(Query, Cursor)) return;
  Cursor->DeleteTable();
}

// A client of a server names the table's new name only: a folder in it would move the table's files out of
// the database's folder.
void ExecuteRenameTable(TDataQuery& Query, TDataCursor* Cursor) {
  // Tested ahead of IF EXISTS, so an unsuitable name is an error even when the table is missing.
  if (Query.Owner->IsServerSession() && !IsBareFileName(Trim(Query.NewTableName))) {
    Query.Owner->RaiseExecutionError("The new table name " + Query.NewTableName +
                                     " must be a plain name in the folder of the database");
  }
  Cursor->Exclusive = true;
  if (!IfExistsHolds(Query, Cursor)) return;
  Cursor->RenameTable(Query.NewTableName);
}

void ExecuteCreateIndex(TDataQuery& Query, TDataCursor* Cursor) {
  if (Query.IndexDefinitionTable.empty()) return;
  // Asked again although the preparation did so, because a transaction may have begun in between.
  CheckIndexChangeAllowed(Cursor);
  // The existence test needs only a shared open. The inner block ends that open before the
  // exclusive one below starts, and also on the early return.
  Cursor->Exclusive = false;
  {
    TOpenCursor shared(Cursor);
    if (Query.IfNotExists != 0 && Cursor->FindIndexName(Query.IndexDefinitionTable.front().Name())) return;
  }
  Cursor->Exclusive = true;
  TOpenCursor open(Cursor);
  TForwarders forwarders(Cursor);
  InstallProgressForwarder(Query, *Cursor);
  InstallDataLostForwarder(Query, *Cursor);
  TIndexDescriptor index = Query.IndexDefinitionTable.front();
  Cursor->AddSecondaryIndex(index, false, false, false);
}

void ExecuteDropIndex(TDataQuery& Query, TDataCursor* Cursor) {
  CheckIndexChangeAllowed(Cursor);
  Cursor->Exclusive = true;
  TOpenCursor open(Cursor);
  // The primary index is addressed by the word PRIMARY in any letter case. A table without a key
  // of its own still has a default primary index, so IF EXISTS asks whether it is the default
  // rather than searching by name.
  if (!SameText(Query.IndexName, "PRIMARY")) {
    if (Query.IfExists != 0 && !Cursor->FindIndexName(Query.IndexName)) return;
    Cursor->DeleteIndex(Query.IndexName);
  } else {
    if (Query.IfExists != 0 && Cursor->HasDefaultPrimaryIndex()) return;
    Cursor->DeleteIndex("");
  }
}

}  // namespace

// Passes when there is no database, when it is remote, or when no transaction is active. A
// restricted transaction blocks only the tables taking part in it: with orders in the transaction,
// an index on customers may change. An unrestricted one blocks every table.
void CheckIndexChangeAllowed(TDataCursor* Cursor) {
  TDataDirectory* database = Cursor->Database;
  if (database == nullptr || database->IsRemote() || !database->TransactionActive()) return;
  const TDirectoryTable* table = database->FindTable(Cursor->TableName());
  if (database->TransactionRestricted() && (table == nullptr || !table->InTransaction())) return;
  RaiseEngineError(kTableAccessCode, "", Cursor->GetDisplayName(), database->GetDisplayName());
}

// Relies on the statement kinds being numbered without gaps from CREATE TABLE to DROP INDEX. A new
// kind has to fall inside that range and also needs a case in ExecuteTableStatement.
bool IsTableStatement(Byte Kind) { return Kind >= kStatementCreateTable && Kind <= kStatementDropIndex; }

AnsiString TransferFileName(const TDataQuery& Query, TDataDirectory* Database) {
  // Outside a server session the name is used as written, folder included.
  if (!Query.Owner->IsServerSession()) return Query.FileName;
  const AnsiString name = Trim(Query.FileName);
  // The null test must come before the calls on the database. A memory database or one with an
  // empty path has no folder to put the file in, so it gets the same error as a name with a
  // folder. With the folder C:\data, out.csv becomes C:\data\out.csv.
  if (!IsBareFileName(name) || Database == nullptr || Database->IsMemoryDatabase() ||
      Trim(Database->DirectoryPath()).empty()) {
    Query.Owner->RaiseExecutionError("The file " + Query.FileName +
                                     " must be a plain file name in the folder of the database");
  }
  return AddTrailingBackslash(Database->DirectoryPath()) + name;
}

void ExecuteTableStatement(TDataQuery& Query) {
  TDataCursor* cursor = Query.ResultCursor;
  // Nothing below tests the cursor again, so this call has to throw for the functions to be
  // reached with a valid one.
  if (cursor == nullptr) Query.Owner->RaiseExecutionError("The statement has not been prepared");
  switch (Query.StatementKind) {
    case kStatementCreateTable: ExecuteCreateTable(Query, cursor); break;
    case kStatementAlterTable: ExecuteAlterTable(Query, cursor); break;
    case kStatementEmptyTable: ExecuteEmptyTable(Query, cursor); break;
    case kStatementOptimizeTable: ExecuteOptimizeTable(Query, cursor); break;
    case kStatementExportTable: ExecuteTransfer(Query, cursor, false); break;
    case kStatementImportTable: ExecuteTransfer(Query, cursor, true); break;
    // All three share one function, which looks at the statement kind again to choose the engine
    // call.
    case kStatementVerifyTable:
    case kStatementRepairTable:
    case kStatementUpgradeTable: ExecuteMaintenance(Query, cursor); break;
    case kStatementDropTable: ExecuteDropTable(Query, cursor); break;
    case kStatementRenameTable: ExecuteRenameTable(Query, cursor); break;
    case kStatementCreateIndex: ExecuteCreateIndex(Query, cursor); break;
    case kStatementDropIndex: ExecuteDropIndex(Query, cursor); break;
    default: Query.Owner->RaiseExecutionError("Not a table or index statement");
  }
}
