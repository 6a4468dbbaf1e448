// TDataCursor: field values in record buffers and the lookups of field definitions by position, number and
// name, in the cursor's own numbering and in the table's.
#include <cstring>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/expr/exp_token.h"
#include "db/expr/expression_evaluator.h"
#include "db/expr/value_conversion.h"
#include "db/storage/engine_locale.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Word kFieldOutOfRangeCode = 9985;  // "Invalid field number or name '%s' specified for the table '%s'"

// Fields numbered -1 and -2 have no flag byte in the record: their value starts right at Offset,
// they are never NULL, and WriteFieldValue leaves them untouched.
bool IsSystemField(const TFieldDescriptor* Field) { return Field->FieldNo == -1 || Field->FieldNo == -2; }

}  // namespace

// ---- Values ----

void TDataCursor::ReadFieldValue(const TFieldDescriptor* Field, const Byte* Record, bool& IsNull,
                                 void* Value) const {
  if (IsSystemField(Field)) {
    IsNull = false;
    if (Value != nullptr) std::memcpy(Value, Record + Field->Offset, Field->PhysicalSize);
    return;
  }
  // Bit 0 of the flag byte is set when the field has a value. The value bytes are copied out even
  // when it is clear, so a caller has to go by IsNull and not by what it finds in Value.
  IsNull = (Record[Field->Offset] & 1) == 0;
  if (Value != nullptr) {
    // Of a BLOB field only the first four value bytes are handed out, so a four-byte buffer is
    // enough; the rest of the field stays in the record.
    const Integer size = Field->DataType == ftBlob ? 4 : Field->PhysicalSize;
    std::memcpy(Value, Record + Field->Offset + 1, static_cast<size_t>(size));
  }
}

// Stores a value together with its flag byte, a null Value meaning NULL, and then brings the
// computed fields of the same record up to date. Record therefore has to be a whole record buffer,
// not just the bytes of this field.
void TDataCursor::WriteFieldValue(const TFieldDescriptor* Field, Byte* Record, bool BlobIsEmpty, bool Internal,
                                  const void* Value) {
  // A NoSpace field is written only when Internal is set, as EvaluateComputedFields does; any
  // other write to it is dropped without an error.
  if ((Field->NoSpace && !Internal) || IsSystemField(Field)) return;
  Byte* flag = Record + Field->Offset;
  Byte* area = flag + 1;
  const Integer size = Field->PhysicalSize;
  if (Value == nullptr) {
    // A BLOB field's value bytes are its reference, handle and BLOB stamp, which stay whole: the BLOB's blocks
    // are still the record's to free or reuse, and a stamp that is not its first block's would make the BLOB
    // unreadable for good.
    if (Field->DataType != ftBlob) std::memset(area, 0, static_cast<size_t>(size));
    *flag = 0;
  } else {
    switch (Field->DataType) {
      case ftString: {
        std::memset(area, 0, static_cast<size_t>(size));
        const char* source = static_cast<const char*>(Value);
        const size_t room = size > 0 ? static_cast<size_t>(size - 1) : 0;
        // One byte past the room shows whether the last character fits whole; a lead byte whose trail byte
        // does not fit is left out.
        size_t length = strnlen(source, room + 1);
        // With a PhysicalSize of 11 the room is 10 bytes: a source of 12 single-byte characters is
        // measured as 11 and cut to 10, and the last byte of the area stays 0 from the fill above
        // as the terminator. A two-byte character at bytes 10 and 11 is dropped whole, leaving 9.
        length = CutToBytes(AnsiString(source, length), room).size();
        std::memcpy(area, source, length);
        char* text = reinterpret_cast<char*>(area);
        // Blanks are stripped before the flag is set below, so a text of blanks alone ends up
        // empty and is stored as NULL, unless the subtype keeps them.
        if (Field->SubType != fstKeepTrailingBlanks) {
          while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
        }
        if (Field->CharCase == kCharCaseLower) {
          LowerCaseLocale(LocaleID, text);
        } else if (Field->CharCase == kCharCaseUpper) {
          UpperCaseLocale(LocaleID, text);
        }
        *flag = text[0] != '\0' ? 1 : 0;
        break;
      }
      case ftBlob: {
        // Only the first four bytes are replaced; the remaining value bytes of the field keep what
        // the record held.
        std::memcpy(area, Value, 4);
        Integer handle;
        std::memcpy(&handle, area, 4);
        // Only a negative handle decides the flag, from BlobIsEmpty; with zero or a positive one
        // the flag stays as it was.
        if (handle < 0) *flag = BlobIsEmpty ? 0 : 1;
        break;
      }
      case ftBoolean: {
        Word v;
        std::memcpy(&v, Value, 2);
        // The word goes through a local copy because the value area follows a single flag byte and
        // need not be aligned.
        v = NormalizeBoolean(v);
        std::memcpy(area, &v, 2);
        *flag = 1;
        break;
      }
      default:
        // Value must point to at least PhysicalSize bytes, as the length is taken from the field
        // and not from the caller.
        std::memcpy(area, Value, static_cast<size_t>(size));
        *flag = 1;
        break;
    }
  }
  // Writing a NoSpace field starts no new pass, which keeps EvaluateComputedFields from calling
  // itself without end when it stores such a field through this method.
  if (!Field->NoSpace) EvaluateComputedFields(Record);
}

void TDataCursor::GetField(Integer N, const Byte* Record, bool& IsNull, void* Value) {
  ReadFieldValue(GetFieldDefinition(N), Record, IsNull, Value);
}

void TDataCursor::PutField(Integer N, Byte* Record, bool BlobIsEmpty, bool Internal, const void* Value) {
  WriteFieldValue(GetFieldDefinition(N), Record, BlobIsEmpty, Internal, Value);
}

void TDataCursor::GetTableField(Integer N, const Byte* Record, bool& IsNull, void* Value) {
  const TFieldDescriptor* f = GetTableFieldDefinition(N);
  // The table lookup by number can return null, unlike the cursor lookup behind GetField, which
  // raises the error itself.
  if (f == nullptr) RaiseCursorError(kFieldOutOfRangeCode, IntToStr(N));
  ReadFieldValue(f, Record, IsNull, Value);
}

void TDataCursor::PutTableField(Integer N, Byte* Record, bool BlobIsEmpty, const void* Value) {
  const TFieldDescriptor* f = GetTableFieldDefinition(N);
  if (f == nullptr) RaiseCursorError(kFieldOutOfRangeCode, IntToStr(N));
  WriteFieldValue(f, Record, BlobIsEmpty, false, Value);
}

// ---- Definitions ----

TCursorField* TDataCursor::GetFieldDefinition(Integer N) {
  // FieldsByNumber changes what N means. If the field at position 2 has FieldNo 5, it is reached
  // with N = 5 when the setting is on and with N = 2 when it is off; a remote cursor goes by
  // position either way.
  if (FieldsByNumber && !IsRemote()) return FindFieldDefinitionByNumber(N);
  return GetFieldDefinitionByIndex(N);
}

TCursorField* TDataCursor::GetFieldDefinitionByIndex(Integer N) {
  // Positions count from 1, and an empty entry within the range is refused just like a position
  // outside it.
  if (N < 1 || N > FieldCount || FieldTable[static_cast<size_t>(N)] == nullptr)
    RaiseCursorError(kFieldOutOfRangeCode, IntToStr(N));
  return FieldTable[static_cast<size_t>(N)];
}

TCursorField* TDataCursor::FindFieldDefinitionByNumber(Integer FieldNo) {
  for (Integer i = 1; i <= FieldCount; ++i) {
    TCursorField* f = FieldTable[static_cast<size_t>(i)];
    if (f != nullptr && f->FieldNo == FieldNo) return f;
  }
  RaiseCursorError(kFieldOutOfRangeCode, IntToStr(FieldNo));
}

TFieldDescriptor* TDataCursor::GetTableFieldDefinition(Integer N) {
  if (FieldsByNumber && !IsRemote()) return FindTableFieldDefinition(N);
  return GetTableFieldDefinitionByIndex(N);
}

TFieldDescriptor* TDataCursor::GetTableFieldDefinitionByIndex(Integer N) { return Table->GetFieldDefinition(N); }

TFieldDescriptor* TDataCursor::FindTableFieldDefinition(Integer FieldNo) {
  // The check comes before the narrowing to 16 bits, where 65537 would turn into 1 and find the
  // wrong field.
  if (FieldNo < -32768 || FieldNo > 32767) return nullptr;
  return Table->FindFieldDefinition(static_cast<SmallInt>(FieldNo));
}

// Names are compared without regard to case and the first match wins. An unknown name raises an
// error, so the result needs no null check; FieldExists asks the same question without raising.
TCursorField* TDataCursor::FindFieldDefinition(const AnsiString& Name) {
  for (Integer i = 1; i <= FieldCount; ++i) {
    TCursorField* f = FieldTable[static_cast<size_t>(i)];
    if (f != nullptr && AnsiSameText(f->Name, Name)) return f;
  }
  RaiseCursorError(kFieldOutOfRangeCode, Name);
}

bool TDataCursor::FieldExists(const AnsiString& Name) {
  for (Integer i = 1; i <= FieldCount; ++i) {
    TCursorField* f = FieldTable[static_cast<size_t>(i)];
    if (f != nullptr && AnsiSameText(f->Name, Name)) return true;
  }
  return false;
}

TFieldDescriptor* TDataCursor::GetOriginFieldDefinition(const AnsiString& Name) {
  const TCursorField* f = FindFieldDefinition(Name);
  // Null means that the field has no origin column in the table; an unknown name has already
  // raised an error above.
  if (f->OriginFieldNo == 0) return nullptr;
  return FindTableFieldDefinition(f->OriginFieldNo);
}

TFieldDescriptor* TDataCursor::FindTableFieldByName(const AnsiString& Name) {
  // A cursor that was never opened has no table yet, so no field is known by name.
  return Table != nullptr ? Table->FindFieldDefinitionByName(Name) : nullptr;
}

// Table has to be set here, whereas FindTableFieldByName also copes with a cursor that has none.
Integer TDataCursor::FindTableFieldNumber(const AnsiString& Name) { return Table->GetFieldPosition(Name); }

void TDataCursor::SetTableFieldDefinition(Integer Position, const TFieldDescriptor& Definition) {
  Table->UpdateFieldDefinition(Position, Definition);
}

TIndexDescriptor TDataCursor::GetIndexDefinition(Integer Slot) {
  if (Slot < 0 || Slot >= kIndexSlotCount) RaiseCursorError(kIndexBuffersCorruptCode);
  return Table->GetIndexDefinition(Slot);
}

Integer TDataCursor::GetRecordSize() { return Table->GetRecordSize(); }

Integer TDataCursor::GetFieldCount() { return Table->GetFieldCount(); }

Integer TDataCursor::GetBlobFieldCount() { return Table->BlobFile->IsOpen() ? Table->GetBlobFieldCount() : 0; }

// ---- Computed fields ----

void TDataCursor::EvaluateComputedFields(Byte* Record) {
  // Computing is set while GetComputedColumnValue fetches a column, so a write made during that
  // time does not start another evaluation.
  if (!HasComputedFields || Computing) return;
  for (Integer i = 1; i <= FieldCount; ++i) {
    TCursorField* f = FieldTable[static_cast<size_t>(i)];
    if (f == nullptr || f->Expression == nullptr) continue;
    // The expression fetches its columns through the callback, with this cursor as its context and
    // from the same Record. Fields are handled in position order, so a later expression sees the
    // record with the earlier results already stored.
    EvaluateExpression(f->Expression, Record, this, &TDataCursor::GetComputedColumnValue, LocaleID);
    WriteFieldValue(f, Record, false, true, f->Expression->IsNull != 0 ? nullptr : f->Expression->Value());
  }
}

void TDataCursor::GetComputedColumnValue(void* Context, const Byte* Record, TExpToken* Node) {
  TDataCursor* cursor = static_cast<TDataCursor*>(Context);
  // The former state is put back on both ways out instead of being cleared, so a nested call does
  // not end the outer one's protection early.
  const bool wasComputing = cursor->Computing;
  cursor->Computing = true;
  try {
    // The expression reads the table's columns by their numbers in the table, whatever fields the cursor shows.
    const TFieldDescriptor* f = cursor->FindTableFieldDefinition(Node->FieldNumber);
    bool isNull = false;
    // A column number the table does not know reads as NULL instead of raising an error.
    if (f == nullptr) {
      isNull = true;
    } else if (f->DataType == ftBlob) {
      // The value of a BLOB column is read through the BLOB buffers; a NULL BLOB reads as empty.
      cursor->ReadFieldValue(f, Record, isNull, nullptr);
      Node->SetDataSize(f->SubType == fstMemo ? 1 : 0);
      std::memset(Node->Value(), 0, static_cast<size_t>(Node->ValueCapacity()));
    } else if (f->DataType == ftString) {
      Node->SetDataSize(f->PhysicalSize);
      cursor->ReadFieldValue(f, Record, isNull, Node->Value());
      // The last byte is forced to 0 so that the text ends inside the field even if the record's
      // bytes fill it: a PhysicalSize of 11 gives at most 10 characters.
      Node->Value()[f->PhysicalSize - 1] = 0;
    } else {
      Node->SetDataSize(f->PhysicalSize);
      cursor->ReadFieldValue(f, Record, isNull, Node->Value());
    }
    Node->IsNull = isNull ? 1 : 0;
  } catch (...) {
    cursor->Computing = wasComputing;
    throw;
  }
  cursor->Computing = wasComputing;
}
