// The cursor calls of the trigger record dataset, by table or cursor numbering, in types both vocabularies
// share (the engine's field-type constants and the platform's enumeration cannot meet in one file). The
// thread that writes the record calls them.
#pragma once

#include <vector>

#include "db/components/dataset_cursor.h"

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

// ---- BLOBs of a record buffer (the BLOB stream's calls) ----
// Opens for writing when Write, else for reading; Size receives the BLOB's size.
void BlobCursorOpen(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable, bool Write, Integer& Size);
void BlobCursorFree(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable);
Integer BlobCursorRead(TDataCursor* Cursor, Integer FieldNo, const Byte* Record, bool ByTable, void* Buffer,
                       Integer Count, Integer Offset);
void BlobCursorWrite(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable, const void* Buffer,
                     Integer Count, Integer Offset);
void BlobCursorTruncate(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable, Integer NewSize);
Integer BlobCursorSize(TDataCursor* Cursor, Integer FieldNo, const Byte* Record, bool ByTable);
// The whole BLOB read at once: Buffer is lengthened to its size when shorter (never shortened); the result is
// the size. The BLOB is freed again also when the read fails.
Integer BlobCursorReadWhole(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable,
                            std::vector<Byte>& Buffer);
