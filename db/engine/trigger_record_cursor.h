// The cursor calls of the trigger record dataset, by table or cursor numbering, in types both vocabularies
// share (the engine's field-type constants and the platform's enumeration cannot meet in one file). The
// thread that writes the record calls them.
#pragma once

#include "db/engine/dataset_cursor.h"

// The definition of field N; Hidden for a field without record space (an internal result column).
void RecordCursorFieldInfo(TDataCursor* Cursor, Integer N, bool ByTable, TStoredDescriptor& Stored, bool& Hidden);
Integer RecordCursorFieldCount(TDataCursor* Cursor, bool ByTable);
void RecordCursorGetField(TDataCursor* Cursor, Integer N, bool ByTable, const Byte* Record, bool& IsNull, void* Value);
void RecordCursorPutField(TDataCursor* Cursor, Integer N, bool ByTable, Byte* Record, const void* Value);
// The table's display name (its name when it has none).
AnsiString RecordCursorTableName(TDataCursor* Cursor);
AnsiString RecordCursorPlainTableName(TDataCursor* Cursor);
// The cursor the engine hands its record hooks, or nullptr for any other object.
TDataCursor* RecordCursorOf(TObject* Object);
