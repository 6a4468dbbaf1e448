/*
 * Gives a dataset's BLOB field the interface of a stream, passing each operation to the BlobCursor
 * functions with the dataset's cursor and active record. The constructor opens the BLOB and
 * settles whether writing is allowed; the destructor marks the field modified, frees a BLOB that
 * was not changed and tells the dataset. Without an active record or a cursor the stream stays
 * unopened, and reading and writing give 0 instead of failing. The record is looked up anew on
 * each call, not stored.
 */
#include "db/components/blob_stream.h"

#include <limits>

#include "db/components/dataset.h"
#include "db/components/trigger_record.h"
#include "db/components/trigger_record_cursor.h"
#include "platform/data/blob_fields.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/classes.h"

namespace {

bool ReadsOnly(TDataSetState State) { return State == dsFilter || State == dsOldValue; }
bool EditState(TDataSetState State) { return State == dsEdit || State == dsInsert || State == dsSetKey; }

}  // namespace

TROVADABlobStream::TROVADABlobStream(TField* Field, TBlobStreamMode Mode)
    : FField(dynamic_cast<TBlobField*>(Field)),
      FDataSet(Field != nullptr ? dynamic_cast<TROVADABaseDataSet*>(Field->DataSet()) : nullptr),
      FFieldNo(Field != nullptr ? Field->FieldNo() : 0) {
  if (FField == nullptr || FDataSet == nullptr) {
    DatabaseErrorFmt(rovada_msg::SNotEngineDataSet, {Field != nullptr ? Field->DisplayName() : AnsiString()});
  }
  const auto* recordDataSet = dynamic_cast<const TROVADARecordDataSet*>(FDataSet);
  FTableNumbering = recordDataSet != nullptr && recordDataSet->TableNumbering();
  Byte* record = Record();
  if (record == nullptr || FDataSet->Cursor() == nullptr) return;
  const TDataSetState state = FDataSet->State();
  bool write = Mode != bmRead;
  // A field already modified in a writable state has its BLOB open for writing, so the open below
  // is skipped and its pending content is used.
  FWriting = FField->Modified() && !ReadsOnly(state);
  if (ReadsOnly(state) || !FField->Modified()) {
    if (write) {
      if (FField->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {FField->DisplayName()}, FDataSet);
      if (!EditState(state)) {
        // An ordinary dataset outside an edit state raises an error here; a record dataset falls
        // back to a read-only open.
        if (recordDataSet == nullptr) DatabaseError(SNotEditing, FDataSet);
        write = false;
      }
    }
    Integer size = 0;
    BlobCursorOpen(FDataSet->Cursor(), FFieldNo, record, FTableNumbering, write, size);
    FWriting = write;
  }
  FOpened = true;
  if (Mode == bmWrite && FWriting) {
    Truncate();
    // Set here so that opening for bmWrite and writing nothing still counts as a change: the BLOB
    // was emptied.
    FModified = true;
  }
}

TROVADABlobStream::~TROVADABlobStream() {
  if (!FOpened) return;
  try {
    // Must come before the test below: a modified field keeps its BLOB open, as the record still
    // needs the new content.
    if (FModified) FField->SetModified(true);
    if (ReadsOnly(FDataSet->State()) || !FField->Modified()) {
      if (Byte* record = Record()) BlobCursorFree(FDataSet->Cursor(), FFieldNo, record, FTableNumbering);
    }
    if (FModified) FDataSet->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(FField));
  } catch (...) {
    // A destructor cannot raise: the program's handler takes the error, as the dataset's own would.
    ApplicationHandleException(FDataSet);
  }
}

Byte* TROVADABlobStream::Record() const {
  TRecordBuffer buffer = nullptr;
  if (!FDataSet->GetActiveRecordBuffer(buffer)) return nullptr;
  return reinterpret_cast<Byte*>(buffer);
}

Integer TROVADABlobStream::Read(void* Buffer, Integer Count) {
  Byte* record = FOpened ? Record() : nullptr;
  if (record == nullptr || Count <= 0) return 0;
  const Integer read = BlobCursorRead(FDataSet->Cursor(), FFieldNo, record, FTableNumbering, Buffer, Count, FPosition);
  // Moves by the bytes really read, which may be fewer than Count near the end.
  FPosition += read;
  return read;
}

Integer TROVADABlobStream::Write(const void* Buffer, Integer Count) {
  Byte* record = Writable() ? Record() : nullptr;
  if (record == nullptr || Count <= 0) return 0;
  // The position never passes the 32-bit range the BLOB's offsets have.
  if (Count > std::numeric_limits<Integer>::max() - FPosition) return 0;
  // The limit above is tested by subtraction because FPosition + Count could overflow. At position
  // 2147483640 there is room for 7 bytes, so a Count of 10 writes nothing and returns 0.
  BlobCursorWrite(FDataSet->Cursor(), FFieldNo, record, FTableNumbering, Buffer, Count, FPosition);
  FPosition += Count;
  FModified = true;
  return Count;
}

Int64 TROVADABlobStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  Int64 base = 0;
  if (Origin == soCurrent) base = FPosition;
  if (Origin == soEnd) base = GetBlobSize();
  const Int64 target = base + Offset;
  // A refused target gives -1 and leaves the position alone. A target past the end is allowed.
  // With 10 bytes, Seek(-4, soEnd) goes to 6.
  if (target < 0 || target > std::numeric_limits<Integer>::max()) return -1;
  FPosition = static_cast<Integer>(target);
  return target;
}

void TROVADABlobStream::SetSize(Int64 NewSize) {
  Byte* record = Writable() ? Record() : nullptr;
  if (record == nullptr || NewSize < 0 || NewSize > std::numeric_limits<Integer>::max()) return;
  const Integer size = GetBlobSize();
  const Integer wanted = static_cast<Integer>(NewSize);
  if (size < wanted) {
    // Growing is a write of no bytes at offset wanted. FPosition is not moved, neither here nor
    // when shrinking.
    BlobCursorWrite(FDataSet->Cursor(), FFieldNo, record, FTableNumbering, nullptr, 0, wanted);
  } else if (wanted < size) {
    BlobCursorTruncate(FDataSet->Cursor(), FFieldNo, record, FTableNumbering, wanted);
  } else {
    // An unchanged size must not mark the field as modified.
    return;
  }
  FModified = true;
}

Integer TROVADABlobStream::GetBlobSize() {
  Byte* record = FOpened ? Record() : nullptr;
  return record != nullptr ? BlobCursorSize(FDataSet->Cursor(), FFieldNo, record, FTableNumbering) : 0;
}

void TROVADABlobStream::Truncate() {
  Byte* record = Writable() ? Record() : nullptr;
  if (record == nullptr) return;
  // Cuts at the current position, so everything before it is kept.
  BlobCursorTruncate(FDataSet->Cursor(), FFieldNo, record, FTableNumbering, FPosition);
  FModified = true;
}
