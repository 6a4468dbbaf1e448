#include "db/sql/source_tables.h"

#include "db/cursor/data_cursor.h"

namespace {

bool IsOpen(const TSourceTable& Table) { return Table.Cursor != nullptr && Table.Cursor->IsOpen; }

}  // namespace

SmallInt FindSourceFieldNumber(const TSourceTable& Table, const AnsiString& Name) {
  if (!IsOpen(Table)) return 0;
  return static_cast<SmallInt>(Table.Cursor->FindTableFieldNumber(Name));
}

const TFieldDescriptor* SourceFieldDefinition(const TSourceTable& Table, SmallInt FieldNumber) {
  if (!IsOpen(Table) || FieldNumber == 0) return nullptr;
  return Table.Cursor->GetTableFieldDefinitionByIndex(FieldNumber);
}

bool GetFirstSourceField(const TSourceTable& Table, SmallInt& Number, AnsiString& Name) {
  const TFieldDescriptor* first = SourceFieldDefinition(Table, 1);
  if (first == nullptr) return false;
  Number = 1;
  Name = first->Name;
  return true;
}
