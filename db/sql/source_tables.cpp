/*
 * Opens the database and cursor behind a statement's source tables, answers field lookups on them,
 * and undoes a half-finished open. OpenSourceTable fills Database first and Cursor second; until
 * that cursor is open, the lookups and AllocRecordBuffer report nothing found or leave an empty
 * buffer. Tables named by identity calls take the same open but stay in the query's
 * LastAutoIncTables, which is searched before another is opened. The TSourceTable methods at the
 * end hand text searches and auto-increment reads to the cursor's own expression link.
 */
#include "db/sql/source_tables.h"

#include <cstring>
#include <memory>

#include "db/cursor/data_cursor.h"
#include "db/engine/data_session.h"
#include "db/sql/query_execution.h"
#include "db/storage/data_directory.h"
#include "platform/rtl/strings.h"

namespace {

bool IsOpen(const TSourceTable& Table) { return Table.Cursor != nullptr && Table.Cursor->IsOpen; }

bool IsDataChange(Byte Kind) {
  return Kind == kStatementInsert || Kind == kStatementUpdate || Kind == kStatementDelete;
}

// The cursor goes before the directory it was built on. An Exception from CloseCursor is swallowed
// so that the delete and the release of the directory still happen. Both pointers end null, so a
// second call does nothing.
void CloseTable(TSourceTable& Table) {
  if (Table.Cursor != nullptr) {
    try {
      Table.Cursor->CloseCursor(true);
    } catch (const Exception&) {
    }
    delete Table.Cursor;
    Table.Cursor = nullptr;
  }
  if (Table.Database != nullptr) {
    if (TDataSession* session = dynamic_cast<TDataSession*>(Table.Database->Session())) {
      session->CloseDataDirectory(Table.Database);
    }
    Table.Database = nullptr;
  }
}

}  // namespace

SmallInt FindSourceFieldNumber(const TSourceTable& Table, const AnsiString& Name) {
  if (!IsOpen(Table)) return 0;
  return static_cast<SmallInt>(Table.Cursor->FindTableFieldNumber(Name));
}

const TFieldDescriptor* SourceFieldDefinition(const TSourceTable& Table, SmallInt FieldNumber) {
  // Zero is what FindSourceFieldNumber returns for an unknown name, so its result can be passed in
  // unchecked; negative numbers go on to the cursor.
  if (!IsOpen(Table) || FieldNumber == 0) return nullptr;
  return Table.Cursor->GetTableFieldDefinitionByIndex(FieldNumber);
}

// Number and Name keep their old values when the result is false.
bool GetFirstSourceField(const TSourceTable& Table, SmallInt& Number, AnsiString& Name) {
  const TFieldDescriptor* first = SourceFieldDefinition(Table, 1);
  if (first == nullptr) return false;
  Number = 1;
  Name = first->Name;
  return true;
}

TDataDirectory* OpenLocalSourceDatabase(TDataSession& Session, const AnsiString& DatabaseName) {
  // The in-memory database is opened under its name with a resolved directory; for any other name
  // the name itself is the directory and the name argument stays empty.
  if (IsMemoryDatabaseName(DatabaseName)) {
    return Session.OpenDataDirectory(DatabaseName, Session.DoResolveDatabase(DatabaseName));
  }
  return Session.OpenDataDirectory("", DatabaseName);
}

void OpenSourceTable(TSourceTable& Table, TDataQuery& Query, bool Live) {
  // A table already open is left as it is, so a different Live on a later call does not change its
  // read-only state.
  if (IsOpen(Table)) return;
  TDataDirectory* own = Query.GetDatabase();
  TDataSession* session = own != nullptr ? dynamic_cast<TDataSession*>(own->Session()) : nullptr;
  if (session == nullptr) Query.Owner->RaiseExecutionError("The statement has no database session");
  try {
    if (Query.Owner->IsServerSession()) {
      // A table of the statement's own database is in the folder that database was opened on; only the
      // names of other databases go through the server's resolution (a session of the server's own process
      // resolves none).
      const bool ownDatabase = SameText(Trim(Table.DatabaseName), Trim(own->DatabaseName()));
      const AnsiString directory =
          ownDatabase ? own->DirectoryPath() : session->DoResolveDatabase(Table.DatabaseName);
      Table.Database = session->OpenDataDirectory(Table.DatabaseName, directory, own->KeepTablesOpen(), false, true);
      // The rights are stored before the first check because a check handler is given this
      // directory and may read them from it. The directory is already in Table, so a refused right
      // still gets it closed by the catch below.
      Table.Database->Rights = session->DoGetDatabaseRights(Table.DatabaseName);
      session->DoCheckDatabaseRight(Table.Database, 0);
      // A table the statement changes needs the right of the change as well, whichever database it is in.
      const Integer right = StatementRight(Query.StatementKind);
      // A live UPDATE thus asks for right 0 and then its own, while a SELECT opened live asks for
      // 0 alone.
      if (Live && IsDataChange(Query.StatementKind) && right > 0) session->DoCheckDatabaseRight(Table.Database, right);
      // An exclusive open keeps every other session out of the table.
      if (Table.Exclusive != 0) CheckWriteRight(Query, Table.Database);
    } else {
      Table.Database = OpenLocalSourceDatabase(*session, Table.DatabaseName);
    }
    // Stored in Table before it is opened, so that CloseTable can delete it when OpenCursor
    // throws.
    Table.Cursor = new TDataCursor(Table.Database);
    Table.Cursor->SetTableName(Table.TableName);
    Table.Cursor->ReadOnly = !Live;
    Table.Cursor->Exclusive = Table.Exclusive != 0;
    // Record-number order: the joins and filters decide the rows, no index.
    Table.Cursor->SourceCursor = true;
    Table.Cursor->OpenCursor();
  } catch (...) {
    // Works for a failure at any step: with only the database open, the cursor part is skipped.
    CloseTable(Table);
    throw;
  }
}

void AllocRecordBuffer(TSourceTable& Table) {
  // Cleared before the open check, so a closed table does not keep the buffer of an earlier open.
  Table.RecordBuffer.clear();
  Table.RecordBufferSize = 0;
  if (!IsOpen(Table)) return;
  Table.RecordBufferSize = static_cast<Word>(Table.Cursor->GetRecordSize());
  Table.RecordBuffer.assign(Table.RecordBufferSize, 0);
}

TSourceTable* OpenIdentityTable(TDataQuery& Query, const AnsiString& Reference) {
  auto table = std::make_unique<TSourceTable>(&Query);
  table->SetTableName(Reference);
  for (TSourceTable* open : Query.LastAutoIncTables) {
    // Both names are compared without regard to case after SetTableName has taken the reference
    // in, so "T" and "t" give one entry; the new, unopened object is then freed on return.
    if (AnsiSameText(open->DatabaseName, table->DatabaseName) && AnsiSameText(open->TableName, table->TableName)) {
      return open;
    }
  }
  OpenSourceTable(*table, Query, false);
  // Listed before release, so the unique_ptr still frees the object if the list cannot grow. The
  // caller gets a pointer to the listed entry, not one of its own to delete.
  Query.LastAutoIncTables.push_back(table.get());
  return table.release();
}

void RefreshIdentityTables(TDataQuery& Query) {
  for (TSourceTable* table : Query.LastAutoIncTables) {
    if (table->Cursor == nullptr) {
      Query.Owner->RaiseExecutionError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    }
    table->Cursor->Refresh();
  }
}

void TStatementVerifier::BindIdentityTable(TExpToken* Node) {
  auto* query = dynamic_cast<TDataQuery*>(ResolverOwner());
  const TExpToken* name = Node->GetArgument(0);
  // The node stays without a table when the resolver's owner is not a query or the argument is
  // missing, null or empty.
  if (query == nullptr || name == nullptr || name->IsNull || name->DataSize() <= 0) return;
  const auto* text = reinterpret_cast<const char*>(name->Value());
  // The text ends at its first zero byte or at DataSize, whichever comes first, so a value filling
  // its whole buffer needs no terminator.
  const AnsiString reference(text, strnlen(text, static_cast<size_t>(name->DataSize())));
  Node->SourceTable = OpenIdentityTable(*query, Trim(reference))->Cursor->GetExpressionTableLink();
}

// ---- The table link of the column nodes ----

namespace {

// A missing or closed cursor, or a link of another type, all give null, which the three methods
// below turn into false or 0.
TExpressionTableLink* CursorLink(TDataCursor* Cursor) {
  return Cursor != nullptr && Cursor->IsOpen ? dynamic_cast<TExpressionTableLink*>(Cursor->GetExpressionTableLink())
                                            : nullptr;
}

}  // namespace

bool TSourceTable::TextSearch(SmallInt FieldNumber, const AnsiString& FieldName, Integer TextLength, const char* Text,
                              Integer SearchLength, const char* SearchText) {
  TExpressionTableLink* link = CursorLink(Cursor);
  return link != nullptr && link->TextSearch(FieldNumber, FieldName, TextLength, Text, SearchLength, SearchText);
}

// A result of 0 therefore means either no occurrence or no usable cursor.
Integer TSourceTable::TextOccurs(SmallInt FieldNumber, const AnsiString& FieldName, Integer TextLength,
                                 const char* Text, Integer SearchLength, const char* SearchText) {
  TExpressionTableLink* link = CursorLink(Cursor);
  return link != nullptr ? link->TextOccurs(FieldNumber, FieldName, TextLength, Text, SearchLength, SearchText) : 0;
}

Integer TSourceTable::GetNextAutoIncValue() {
  TExpressionTableLink* link = CursorLink(Cursor);
  return link != nullptr ? link->GetNextAutoIncValue() : 0;
}
