// The engine datasets' field data and editing: field reads and writes in the record of the state, and
// edit, post, cancel, delete and refresh as cursor operations (see dataset.h).
#include <cstring>

#include "db/components/dataset.h"
#include "db/components/dataset_cursor.h"
#include "platform/rtl/format.h"

namespace {

// Decides whether GetFieldData may read the calculated area behind the record for a field without
// a cursor column.
bool CalcStateReadable(TDataSetState State) {
  return State == dsBrowse || State == dsEdit || State == dsInsert || State == dsCalcFields || State == dsBlockRead;
}

// dsSetKey and dsFilter count as writable because key buffers and the search record of
// LocateRecord are filled through ordinary field assignments.
bool WritableState(TDataSetState State) {
  switch (State) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return true;
    default:
      return false;
  }
}

}  // namespace

// A field number above zero means a cursor column, read through ReadDataField. Other fields live
// in the area behind the record, each as one flag byte followed by DataSize bytes of value.
bool TROVADADataSet::GetFieldData(TField* Field, void* Buffer) {
  if (Field->FieldNo() > 0) return ReadDataField(Field->FieldNo(), Buffer);
  TRecordBuffer record = nullptr;
  if (!GetActiveRecordBuffer(record)) return false;
  if (!CalcStateReadable(State())) return true;
  // With a record size of 100 and an offset of 8, the flag is byte 108 and the value starts at
  // byte 109. A null Buffer asks just whether there is a value.
  const char* place = record + FRecordSize + Field->Offset();
  const bool hasValue = place[0] != 0;
  if (hasValue && Buffer != nullptr) std::memcpy(Buffer, place + 1, static_cast<size_t>(Field->DataSize()));
  return hasValue;
}

bool TROVADADataSet::GetFieldData(Integer FieldNo, void* Buffer) { return ReadDataField(FieldNo, Buffer); }

bool TROVADADataSet::ReadDataField(Integer FieldNo, void* Buffer) {
  TRecordBuffer record = nullptr;
  if (State() == dsBrowse) {
    // Browsing, a field reads the active record, when there is one, without the other states' choices.
    if (IsEmpty() || (record = ActiveBuffer()) == nullptr) return false;
  } else if (!GetActiveRecordBuffer(record)) {
    return false;
  }
  bool isNull = true;
  CursorGetField(FCursor, FieldNo, reinterpret_cast<const Byte*>(record), isNull, Buffer);
  return !isNull;
}

void TROVADADataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  if (!WritableState(state)) DatabaseError(SNotEditing, this);
  if (state == dsSetKey) {
    bool inIndex = Field->FieldNo() >= 0;
    // With no index fields loaded, a field numbered zero or above passes. Otherwise it must be
    // part of the index: with index fields 3 and 1, field 2 is refused.
    if (inIndex && FIndexInfo.FieldCount > 0) {
      inIndex = false;
      for (Integer i = 0; i < FIndexInfo.FieldCount; ++i) {
        if (FIndexInfo.FieldNumbers[i] == static_cast<Word>(Field->FieldNo())) inIndex = true;
      }
    }
    if (!inIndex) DatabaseErrorFmt(SNotIndexField, {Field->DisplayName()}, this);
  }
  TRecordBuffer record = nullptr;
  GetActiveRecordBuffer(record);
  if (record == nullptr) DatabaseError(SNotEditing, this);
  if (Field->FieldNo() < 1) {
    char* place = record + FRecordSize + Field->Offset();
    // A null Buffer clears the flag and leaves the old value bytes behind it; GetFieldData does
    // not copy them out while the flag is 0.
    place[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr) std::memcpy(place + 1, Buffer, static_cast<size_t>(Field->DataSize()));
  } else {
    // While calculated fields are being computed, the cursor's own columns must stay as they are,
    // so just the area behind the record takes writes.
    if (state == dsCalcFields) DatabaseError(SNotEditing, this);
    // A read-only field can still be given a value in a search key or a filter record, since
    // neither is the stored record.
    if (Field->ReadOnly() && state != dsSetKey && state != dsFilter) {
      DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()}, this);
    }
    Field->Validate(Buffer);
    if (Field->FieldKind() != fkInternalCalc) {
      CursorPutField(FCursor, Field->FieldNo(), reinterpret_cast<Byte*>(record), Buffer);
    }
  }
  // These states work on temporary values, so no field change is announced.
  if (state == dsCalcFields || state == dsFilter || state == dsNewValue) return;
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
  // Writing one data field can alter columns the cursor computes from the record. Each of those
  // gets its own change event, so that whatever shows it reads it again.
  if (Field->FieldKind() != fkData || !CursorHasComputedFields(FCursor)) return;
  for (Integer i = 0; i < FieldCount(); ++i) {
    TField* other = Fields()->Fields(i);
    const TFieldKind kind = other->FieldKind();
    if ((kind != fkData && kind != fkInternalCalc && kind != fkAggregate) || other->FieldNo() <= 0) continue;
    TCursorFieldInfo info;
    CursorFieldInfo(FCursor, other->FieldNo(), info);
    if (info.Computed) DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(other));
  }
}

void TROVADADataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  if (State == dsOldValue) DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()}, this);
  TDataSet::SetStateFieldValue(State, Field, Value);
}

void TROVADADataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  // A BCD value does not fill its 34 bytes; what an earlier value left there must not reach the record.
  if (ToNative && Field->DataType() == ftBCD) std::memset(Dest, 0, 34);
  TDataSet::DataConvert(Field, Source, Dest, ToNative);
}

bool TROVADADataSet::GetIsIndexField(TField* Field) {
  if (Field->FieldNo() <= 0) return false;
  for (Integer i = 0; i < FIndexInfo.FieldCount; ++i) {
    if (FIndexInfo.FieldNumbers[i] == static_cast<Word>(Field->FieldNo())) return true;
  }
  return false;
}

// ---- Editing ----

void TROVADADataSet::InternalEdit() {
  Byte* record = reinterpret_cast<Byte*>(ActiveBuffer());
  // Editing starts from a fresh read with the lock requested, not from the copy fetched for
  // browsing. That same image becomes the old values. The result code is checked after the copy,
  // so a failed read has already replaced the previous old values.
  const Word code = CursorGetCurrent(FCursor, record, true);
  std::memcpy(FOldValuesBuffer.data(), record, FRecordSize);
  if (code != 0) CursorRaise(FCursor, code, "");
}

// Sets the old values before the base call, so that fields assigned by a new-record handler differ
// from them. With FCopyOnAppend the cursor is first moved to the dataset's position, because the
// clone takes the cursor's current record; otherwise the old values are a blank record.
void TROVADADataSet::DoOnNewRecord() {
  TRecordBuffer buffer = nullptr;
  if (FCopyOnAppend && GetActiveRecordBuffer(buffer)) {
    UpdateCursorPos();
    CursorCloneCurrent(FCursor, reinterpret_cast<Byte*>(buffer));
    std::memcpy(FOldValuesBuffer.data(), buffer, FRecordSize);
  } else {
    CursorClearRecord(FCursor, reinterpret_cast<Byte*>(FOldValuesBuffer.data()));
  }
  TDataSet::DoOnNewRecord();
}

void TROVADADataSet::InternalPost() {
  // Runs first, so that an exception from the base stops the post before the cursor writes
  // anything.
  TDataSet::InternalPost();
  Byte* record = reinterpret_cast<Byte*>(ActiveBuffer());
  if (State() == dsEdit) {
    CursorModify(FCursor, record);
  } else if (State() == dsInsert) {
    CursorAppend(FCursor, record);
  }
}

// The Append flag is ignored: the cursor is handed the record the same way for an insert.
void TROVADADataSet::InternalAddRecord(TRecordBuffer Buffer, bool /*Append*/) {
  CursorAppend(FCursor, reinterpret_cast<Byte*>(Buffer));
}

void TROVADADataSet::InternalCancel() {
  // Only an edit has read its record with a lock through InternalEdit, so an insert has just its
  // BLOBs to release.
  if (State() == dsEdit) CursorCancel(FCursor);
  ReleaseRecordBlobs(ActiveBuffer());
}

void TROVADADataSet::DoBeforeDelete() {
  // Taken before the base call, so that a before-delete handler finds the doomed record in the old
  // values.
  std::memcpy(FOldValuesBuffer.data(), ActiveBuffer(), FRecordSize);
  TDataSet::DoBeforeDelete();
}

void TROVADADataSet::InternalDelete() {
  // Drops a pending edit and the BLOBs held for the record before the cursor deletes it.
  InternalCancel();
  FreeFieldBuffers();
  CursorDelete(FCursor, reinterpret_cast<Byte*>(ActiveBuffer()));
}

// In dsSetKey there is no record to write: the key buffer is committed instead, which also returns
// the dataset to dsBrowse.
void TROVADADataSet::Post() {
  TDataSet::Post();
  if (State() == dsSetKey) PostKeyBuffer(true);
}

// For a key edit, puts back the key as it was before SetKey or EditKey.
void TROVADADataSet::Cancel() {
  TDataSet::Cancel();
  if (State() == dsSetKey) PostKeyBuffer(false);
}

void TROVADADataSet::InternalRefresh() { CursorRefresh(FCursor); }
