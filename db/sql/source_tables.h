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

// Opens the table's database and its cursor. In a server session the database name is resolved by the
// server, the user's rights are stored in the database and checked: reading always, and for the target of
// INSERT, UPDATE and DELETE (opened with Live) also the right of the statement's kind. Otherwise "Memory" is
// the in-memory database and any other name its folder. The cursor reads in record-number order, is
// read-only unless Live, exclusive when the statement said so. Any failure leaves the table closed.
void OpenSourceTable(TSourceTable& Table, TDataQuery& Query, bool Live);

// Replaces the record buffer by a zero-filled one of the cursor's record size.
void AllocRecordBuffer(TSourceTable& Table);
