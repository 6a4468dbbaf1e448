/*
 * Passes field and BLOB calls on a record buffer to a TDataCursor, with ByTable choosing between
 * the table's field numbering and the cursor's. The field functions turn the flag into a choice
 * between two cursor methods, while the BLOB functions hand it on as an argument. BLOB work goes
 * open, transfer, free, with the same field number, record and flag throughout;
 * BlobCursorReadWhole runs that round itself and the other functions leave it to the caller. No
 * state is kept here.
 */
#include "db/components/trigger_record_cursor.h"

#include "db/cursor/data_cursor.h"
#include "db/storage/blob_file.h"
#include "db/storage/field_keys.h"

void RecordCursorFieldInfo(TDataCursor* Cursor, Integer N, bool ByTable, TStoredDescriptor& Stored, bool& Hidden) {
  if (!ByTable) {
    TCursorFieldInfo info;
    CursorFieldInfo(Cursor, N, info);
    Stored = info.Stored;
    Hidden = info.Hidden;
    return;
  }
  // N must be a field the table has, because the definition is used without a null test.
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
// dynamic_cast also gives nullptr for a null Object, so callers need just one test.
TDataCursor* RecordCursorOf(TObject* Object) { return dynamic_cast<TDataCursor*>(Object); }

void BlobCursorOpen(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable, bool Write, Integer& Size) {
  Cursor->OpenBlob(FieldNo, Record, false, Size, false, ByTable, Write ? kBlobOpenWrite : kBlobOpenRead);
}

void BlobCursorFree(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable) {
  Cursor->FreeBlob(FieldNo, Record, true, ByTable);
}

Integer BlobCursorRead(TDataCursor* Cursor, Integer FieldNo, const Byte* Record, bool ByTable, void* Buffer,
                       Integer Count, Integer Offset) {
  Integer read = 0;
  // The result is the count GetBlob reports through read, not the Count asked for.
  Cursor->GetBlob(FieldNo, Record, ByTable, read, Count, Buffer, Offset);
  return read;
}

void BlobCursorWrite(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable, const void* Buffer,
                     Integer Count, Integer Offset) {
  Cursor->PutBlob(FieldNo, Record, ByTable, Count, Buffer, Offset);
}

void BlobCursorTruncate(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable, Integer NewSize) {
  Cursor->TruncateBlob(FieldNo, Record, ByTable, NewSize);
}

Integer BlobCursorReadWhole(TDataCursor* Cursor, Integer FieldNo, Byte* Record, bool ByTable,
                            std::vector<Byte>& Buffer) {
  Integer size = 0;
  // Stands outside the try, so an open that fails is not followed by a free.
  BlobCursorOpen(Cursor, FieldNo, Record, ByTable, false, size);
  try {
    if (size > 0) {
      // A 100-byte Buffer given a 30-byte BLOB stays at 100 bytes, and the tail keeps what it
      // held: callers must go by the result, not by Buffer.size().
      if (static_cast<Integer>(Buffer.size()) < size) Buffer.resize(static_cast<size_t>(size));
      size = BlobCursorRead(Cursor, FieldNo, Record, ByTable, Buffer.data(), size, 0);
    }
  } catch (...) {
    BlobCursorFree(Cursor, FieldNo, Record, ByTable);
    throw;
  }
  BlobCursorFree(Cursor, FieldNo, Record, ByTable);
  return size;
}

Integer BlobCursorSize(TDataCursor* Cursor, Integer FieldNo, const Byte* Record, bool ByTable) {
  Integer size = 0;
  Cursor->GetBlobSize(FieldNo, Record, ByTable, size);
  return size;
}
