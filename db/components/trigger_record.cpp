/*
 * Presents one record held by the engine as a dataset that trigger code can read and edit through
 * ordinary fields. TROVADARecord::Attach hands over the cursor and buffers, then opens or
 * refreshes the dataset; opening builds the field definitions and index details from that cursor.
 * Field access goes through the cursor's record functions, with FTableNumbering telling them how
 * to interpret field numbers. FPosition stands in for cursor movement, since there is just one
 * record to step over.
 */
#include "db/components/trigger_record.h"

#include <algorithm>

#include "db/components/blob_stream.h"
#include "db/components/trigger_record_cursor.h"
#include "platform/data/field_defs.h"

// ---- TROVADARecordDataSet ----

bool TROVADARecordDataSet::GetActiveRecordBuffer(TRecordBuffer& Buffer) {
  Buffer = reinterpret_cast<TRecordBuffer>(State() == dsOldValue ? FOldRecordBuffer : FRecordBuffer);
  return true;
}

bool TROVADARecordDataSet::GetFieldData(TField* Field, void* Buffer) {
  return GetFieldData(Field->FieldNo(), Buffer);
}

bool TROVADARecordDataSet::GetFieldData(Integer FieldNo, void* Buffer) {
  TRecordBuffer record = nullptr;
  GetActiveRecordBuffer(record);
  // The pointer itself is tested because GetActiveRecordBuffer returns true even when the chosen
  // buffer is null.
  if (FCursor == nullptr || record == nullptr) return false;
  bool isNull = true;
  RecordCursorGetField(FCursor, FieldNo, FTableNumbering, reinterpret_cast<const Byte*>(record), isNull, Buffer);
  return !isNull;
}

void TROVADARecordDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey) return;
  // A field numbered 0 or below has no place in the record, so nothing is stored for it, yet the
  // change event below is still raised.
  if (Field->FieldNo() > 0 && FCursor != nullptr && FRecordBuffer != nullptr) {
    RecordCursorPutField(FCursor, Field->FieldNo(), FTableNumbering, FRecordBuffer, Buffer);
  }
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

void TROVADARecordDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  if (State == dsOldValue) return;
  TROVADABaseDataSet::SetStateFieldValue(State, Field, Value);
}

bool TROVADARecordDataSet::GetIsIndexField(TField* Field) {
  // Without this test the cast to Word could give a false match: -1 would become 65535.
  if (Field->FieldNo() <= 0) return false;
  for (Integer i = 0; i < FIndexInfo.FieldCount; ++i) {
    if (FIndexInfo.FieldNumbers[static_cast<size_t>(i)] == static_cast<Word>(Field->FieldNo())) return true;
  }
  return false;
}

TStream* TROVADARecordDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  return new TROVADABlobStream(Field, Mode);
}

// Without a cursor the result is 0 and Buffer is left as it was.
Integer TROVADARecordDataSet::GetBlobFieldData(Integer FieldNo, TBlobByteData& Buffer) {
  TRecordBuffer active = nullptr;
  if (FCursor == nullptr || !GetActiveRecordBuffer(active)) return 0;
  return BlobCursorReadWhole(FCursor, FieldNo, reinterpret_cast<Byte*>(active), FTableNumbering, Buffer);
}

void TROVADARecordDataSet::CloseBlob(TField* Field) {
  TRecordBuffer active = nullptr;
  if (FCursor == nullptr || Field == nullptr || !GetActiveRecordBuffer(active)) return;
  BlobCursorFree(FCursor, Field->FieldNo(), reinterpret_cast<Byte*>(active), FTableNumbering);
}

void TROVADARecordDataSet::ClearFieldDefs() { FieldDefs()->Clear(); }

void TROVADARecordDataSet::ReadIndexInfo() {
  // Resetting first leaves FieldCount at 0 when there is no cursor, so GetIsIndexField then
  // answers false for every field.
  FIndexInfo = TActiveIndexInfo();
  if (FCursor == nullptr) return;
  const TCursorIndexInfo info = CursorActiveIndex(FCursor);
  FIndexInfo.FieldCount = std::min<Integer>(info.FieldCount, kMaxActiveIndexFields);
  for (Integer i = 0; i < FIndexInfo.FieldCount; ++i) {
    FIndexInfo.FieldNumbers[static_cast<size_t>(i)] = static_cast<Word>(info.FieldNumbers[static_cast<size_t>(i)]);
  }
  FIndexInfo.KeyLength = info.KeyLength;
  FIndexInfo.CaseInsensitive = info.CaseInsensitive;
}

// Starting from position 0, gmNext moves to 1 and gives grOK, and a second gmNext moves to 2 and
// gives grEOF. From there gmPrior returns to 1 with grOK, and another reaches 0 with grBOF.
// gmCurrent reports on the position without moving it.
TGetResult TROVADARecordDataSet::GetRecord(TRecordBuffer /*Buffer*/, TGetMode GetMode, bool /*DoCheck*/) {
  if (FCursor == nullptr) return grError;
  switch (GetMode) {
    case gmCurrent: return FPosition == 1 ? grOK : FPosition > 1 ? grEOF : grBOF;
    case gmNext: ++FPosition; return FPosition <= 1 ? grOK : grEOF;
    case gmPrior: --FPosition; return FPosition < 1 ? grBOF : grOK;
  }
  return grError;
}

Word TROVADARecordDataSet::GetRecordSize() {
  return FCursor != nullptr ? static_cast<Word>(CursorRecordSize(FCursor)) : 0;
}

void TROVADARecordDataSet::InternalOpen() {
  if (FCursor == nullptr) return;
  // Marking the definitions as out of date makes Update run InternalInitFieldDefs again instead of
  // keeping an earlier set. Definitions must exist before CreateFields, and fields before
  // BindFields.
  FieldDefs()->SetUpdated(false);
  FieldDefs()->Update();
  ReadIndexInfo();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  FPosition = 0;
}

void TROVADARecordDataSet::InternalClose() {
  // Fields are unbound while they still exist. The cursor and buffer pointers stay set, as they
  // belong to the engine.
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexInfo = TActiveIndexInfo();
}

void TROVADARecordDataSet::InternalInitFieldDefs() {
  ClearFieldDefs();
  if (FCursor == nullptr) return;
  const Integer count = RecordCursorFieldCount(FCursor, FTableNumbering);
  // Field numbers start at 1, so the loop includes count.
  for (Integer n = 1; n <= count; ++n) {
    TStoredDescriptor stored{};
    bool hidden = false;
    RecordCursorFieldInfo(FCursor, n, FTableNumbering, stored, hidden);
    if (hidden) continue;
    AddFieldDefinition(UnpackFieldDescriptor(stored.data()));
  }
}

// ---- TROVADARecord ----

TROVADARecord::TROVADARecord() : FDataSet(new TROVADARecordDataSet(nullptr)) {}

// The dataset was created without an owner component, so it has to be deleted here.
TROVADARecord::~TROVADARecord() { delete FDataSet; }

void TROVADARecord::Attach(TDataCursor* Cursor, Integer RecordNumber, bool TableNumbering, Byte* OldBuffer,
                           Byte* Buffer) {
  // These must be set before opening: InternalOpen does nothing without a cursor, and
  // AllocRecordBuffer hands out FRecordBuffer.
  FDataSet->SetCursor(Cursor, TableNumbering);
  FDataSet->SetRecordNumber(RecordNumber);
  FDataSet->SetRecordBuffer(Buffer);
  FDataSet->SetOldRecordBuffer(OldBuffer);
  if (FDataSet->Active()) {
    FDataSet->Refresh();
  } else {
    FDataSet->Open();
  }
}

void TROVADARecord::BeginEdit() { FDataSet->Edit(); }

// InternalPost is empty because SetFieldData has already put the values in the engine's buffer, so
// Post copies nothing.
void TROVADARecord::EndEdit() {
  if (FDataSet->State() != dsEdit) return;
  if (FDataSet->Modified()) {
    FDataSet->Post();
  } else {
    FDataSet->Cancel();
  }
}

bool TROVADARecord::IsEditing() const { return FDataSet->State() == dsEdit; }
