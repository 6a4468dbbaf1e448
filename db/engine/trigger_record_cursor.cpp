/*
 * Passes field definitions, reads and writes of a record on to a TDataCursor. The ByTable flag
 * picks between the table's field numbers and the cursor's, so a caller must use the same flag for
 * a given N throughout.
 */
#include "db/engine/trigger_record_cursor.h"

#include "db/cursor/data_cursor.h"
#include "db/storage/field_keys.h"

void RecordCursorFieldInfo(TDataCursor* Cursor, Integer N, bool ByTable, TStoredDescriptor& Stored, bool& Hidden) {
  if (!ByTable) {
    TCursorFieldInfo info;
    CursorFieldInfo(Cursor, N, info);
    Stored = info.Stored;
    Hidden = info.Hidden;
    return;
  }
  // The table definition is a live descriptor and has to be saved into the stored form, which the
  // cursor path above receives ready-made.
  const TFieldDescriptor* field = Cursor->GetTableFieldDefinition(N);
  SaveFieldDescriptor(*field, Stored.data());
  Hidden = field->NoSpace;
}

Integer RecordCursorFieldCount(TDataCursor* Cursor, bool /*ByTable*/) { return Cursor->GetFieldCount(); }

void RecordCursorGetField(TDataCursor* Cursor, Integer N, bool ByTable, const Byte* Record, bool& IsNull,
                          void* Value) {
  if (ByTable) {
    Cursor->GetTableField(N, Record, IsNull, Value);
  } else {
    Cursor->GetField(N, Record, IsNull, Value);
  }
}

void RecordCursorPutField(TDataCursor* Cursor, Integer N, bool ByTable, Byte* Record, const void* Value) {
  if (ByTable) {
    Cursor->PutTableField(N, Record, false, Value);
  } else {
    Cursor->PutField(N, Record, false, false, Value);
  }
}

AnsiString RecordCursorTableName(TDataCursor* Cursor) { return Cursor->GetDisplayName(); }
AnsiString RecordCursorPlainTableName(TDataCursor* Cursor) { return Cursor->TableName(); }
// A null Object also gives nullptr, because dynamic_cast passes null through.
TDataCursor* RecordCursorOf(TObject* Object) { return dynamic_cast<TDataCursor*>(Object); }
