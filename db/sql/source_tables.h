// Opening a source table of a statement, and what the preparation asks of it once open: its fields by name
// and its first field.
#pragma once

#include "db/sql/sql_model.h"

// The number of the table's field of that name in the data file's numbering (-1 RecordID, -2 RecordHash),
// 0 when the table has none or is not open.
SmallInt FindSourceFieldNumber(const TSourceTable& Table, const AnsiString& Name);

// The definition of the table's field by its number; nullptr when there is none.
const TFieldDescriptor* SourceFieldDefinition(const TSourceTable& Table, SmallInt FieldNumber);

// Number and name of the table's first field; false when the table is not open or has no fields.
bool GetFirstSourceField(const TSourceTable& Table, SmallInt& Number, AnsiString& Name);

class TDataSession;

// The database a source table of a local session's statement is in, opened (counted once more) as the table's
// open takes it: "Memory" is the in-memory database, any other name its folder.
TDataDirectory* OpenLocalSourceDatabase(TDataSession& Session, const AnsiString& DatabaseName);

// Opens the table's database and its cursor. In a server session the database name is resolved by the
// server, the user's rights are stored in the database and checked: reading always, and for the target of
// INSERT, UPDATE and DELETE (opened with Live) also the right of the statement's kind. Otherwise "Memory" is
// the in-memory database and any other name its folder. The cursor reads in record-number order, is
// read-only unless Live, exclusive when the statement said so. Any failure leaves the table closed.
void OpenSourceTable(TSourceTable& Table, TDataQuery& Query, bool Live);

// The table a LASTAUTOINC or IDENT_CURRENT call of the query names (a reference as in FROM), opened the way
// source tables are but read-only and kept among the query's LASTAUTOINC tables; a table named twice is
// opened once. What opening raises, this raises.
TSourceTable* OpenIdentityTable(TDataQuery& Query, const AnsiString& Reference);

// Refreshes the cursor of every LASTAUTOINC table of the query, so that the calls read the table's current
// auto-increment value; 11950 for a table without a cursor.
void RefreshIdentityTables(TDataQuery& Query);

// The verifier of an SQL statement: a LASTAUTOINC or IDENT_CURRENT call gets the table its constant argument
// names, opened for the query the verification is for (the owner of the column resolver in use).
class TStatementVerifier : public TExpressionVerifier {
 public:
  using TExpressionVerifier::TExpressionVerifier;

 protected:
  void BindIdentityTable(TExpToken* Node) override;
};

// Replaces the record buffer by a zero-filled one of the cursor's record size.
void AllocRecordBuffer(TSourceTable& Table);
