// What the preparation asks of an open source table: its fields by name and its first field.
#pragma once

#include "db/sql/sql_model.h"

// The number of the table's field of that name in the data file's numbering (-1 RecordID, -2 RecordHash),
// 0 when the table has none or is not open.
SmallInt FindSourceFieldNumber(const TSourceTable& Table, const AnsiString& Name);

// The definition of the table's field by its number; nullptr when there is none.
const TFieldDescriptor* SourceFieldDefinition(const TSourceTable& Table, SmallInt FieldNumber);

// Number and name of the table's first field; false when the table is not open or has no fields.
bool GetFirstSourceField(const TSourceTable& Table, SmallInt& Number, AnsiString& Name);
