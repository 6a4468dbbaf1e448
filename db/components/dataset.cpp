// The engine datasets' record buffers, opening and closing, field definitions, record fetching, bookmarks
// and counts (see dataset.h). Field data and editing are in dataset_editing.cpp.
#include "db/components/dataset.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "db/components/dataset_cursor.h"
#include "db/components/engine_component.h"
#include "db/storage/engine_error.h"
#include "platform/data/field_defs.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/format.h"

// Implements a dataset over an engine cursor: opening turns the cursor's columns into field
// definitions and fields, and fetching copies rows into record buffers. Each buffer holds the
// record, the calculated fields, a TRecordInfo and the bookmark, at offsets set by
// ComputeBufferLayout, so buffers must be allocated after it has run. OpenCursor creates FCursor
// before the base class opens the dataset, and CloseCursor drops it after the base class has
// closed. GetRecord stores the row number and bookmark beside the data, and later positioning and
// numbering read them from there. Column definitions of type ftUnknown are skipped, and
// auto-increment ones are never marked required.
void TROVADABaseDataSet::AddFieldDefinition(const TFieldDefValues& Values) {
  if (Values.DataType == ftUnknown) return;
  FieldDefs()->BeginUpdate();
  try {
    TFieldDef* def = FieldDefs()->AddFieldDef();
    def->SetName(Values.Name);
    def->SetDataType(Values.DataType);
    def->SetSize(Values.Size);
    def->SetRequired(Values.DataType != ftAutoInc && Values.Required);
    def->SetFieldNo(Values.FieldNo);
  } catch (...) {
    FieldDefs()->EndUpdate();
    throw;
  }
  FieldDefs()->EndUpdate();
}

TROVADADataSet::TROVADADataSet(TComponent* AOwner) : TROVADABaseDataSet(AOwner) {}

TROVADADataSet::~TROVADADataSet() { SetUpdateObject(nullptr); }

// A result cursor is treated differently in two places: ReadIndexInfo leaves its index description
// empty, and DestroyCursor drops the pointer without freeing the cursor.
bool TROVADADataSet::IsResultCursor() const { return FCursor != nullptr && CursorIsResult(FCursor); }

// Picks the buffer that field access should use in the current state and returns false when there
// is none. Browsing an empty dataset gives none, while the edit and insert states skip the IsEmpty
// test because a record being inserted has a buffer even when the dataset has no rows.
bool TROVADADataSet::GetActiveRecordBuffer(TRecordBuffer& Buffer) {
  Buffer = nullptr;
  switch (State()) {
    case dsBrowse:
    case dsBlockRead:
    case dsInactive:
      if (!IsEmpty()) Buffer = ActiveBuffer();
      break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      Buffer = ActiveBuffer();
      break;
    case dsSetKey:
      if (FCurrentKeyBuffer != nullptr) {
        // A key buffer starts with its header, so the record image begins just past it.
        Buffer = reinterpret_cast<TRecordBuffer>(FCurrentKeyBuffer + sizeof(TKeyBufferHeader));
      }
      break;
    case dsCalcFields:
      Buffer = CalcBuffer();
      break;
    case dsFilter:
      Buffer = FFilterBuffer;
      break;
    case dsOldValue:
      if (!FOldValuesBuffer.empty()) Buffer = FOldValuesBuffer.data();
      break;
    default:
      break;
  }
  return Buffer != nullptr;
}

// ---- Layout, opening and closing ----

void TROVADADataSet::ComputeBufferLayout(bool Reread) {
  if (Reread && FCursor != nullptr) {
    FRecordSize = static_cast<Word>(CursorRecordSize(FCursor));
    SetBookmarkSize(CursorKeySize(FCursor));
  }
  FRecordInfoOffset = static_cast<Word>(FRecordSize + CalcFieldsSize());
  FBookmarkOffset = static_cast<Word>(FRecordInfoOffset + sizeof(TRecordInfo));
  FBufferSize = static_cast<Word>(FBookmarkOffset + BookmarkSize());
}

void TROVADADataSet::ReadIndexInfo() {
  // Resetting first means that a missing cursor or a result cursor leaves an empty description,
  // not that of an earlier index.
  FIndexInfo = TActiveIndexInfo();
  if (FCursor == nullptr || IsResultCursor()) return;
  const TCursorIndexInfo info = CursorActiveIndex(FCursor);
  FIndexInfo.CaseInsensitive = info.CaseInsensitive;
  // The cap keeps the loop below inside FieldNumbers when the index has more fields than the array
  // can hold.
  FIndexInfo.FieldCount = std::min<Integer>(info.FieldCount, kMaxActiveIndexFields);
  for (Integer i = 0; i < FIndexInfo.FieldCount; ++i) FIndexInfo.FieldNumbers[i] = static_cast<Word>(info.FieldNumbers[i]);
  FIndexInfo.KeyLength = info.KeyLength;
}

// Bookmarks are as long as the cursor's key, so changing the index can change the buffer size.
// Going from a key of 8 bytes to one of 20 makes every record buffer 12 bytes longer.
void TROVADADataSet::SwitchIndex(const AnsiString& Name) {
  ResetRangeBuffers();
  UpdateCursorPos();
  CursorSetIndexName(FCursor, Name.substr(0, 255));
  FIndexInfo = TActiveIndexInfo();
  // The old buffers have to go before the layout changes, since their offsets and length belong to
  // the previous index.
  SetBufListSize(0);
  ComputeBufferLayout(true);
  try {
    SetBufListSize(BufferCount() + 1);
  } catch (...) {
    // Without record buffers the dataset can't stay open, so it goes inactive and gives up its
    // cursor before the error is passed on.
    SetState(dsInactive);
    CloseCursor();
    throw;
  }
  ReadIndexInfo();
}

void TROVADADataSet::AllocateOldValuesBuffer() { FOldValuesBuffer.assign(FBufferSize, 0); }
void TROVADADataSet::FreeOldValuesBuffer() { FOldValuesBuffer.clear(); }

void TROVADADataSet::OpenCursor(bool InfoQuery) {
  FCursor = CreateCursor();
  if (FCursor == nullptr) DatabaseError(SCreateCursorError, this);
  try {
    // The base class calls back into InternalOpen or InternalInitFieldDefs, both of which do
    // nothing without FCursor, so the cursor must already be set here.
    TDataSet::OpenCursor(InfoQuery);
  } catch (...) {
    DestroyCursor();
    FCursor = nullptr;
    throw;
  }
}

// The cursor is released whether or not the base class closes without error, and only afterwards,
// because closing may still use it.
void TROVADADataSet::CloseCursor() {
  try {
    TDataSet::CloseCursor();
  } catch (...) {
    DestroyCursor();
    FCursor = nullptr;
    throw;
  }
  DestroyCursor();
  FCursor = nullptr;
}

// Clears FCursor itself, so a second call does nothing.
void TROVADADataSet::DestroyCursor() {
  if (FCursor == nullptr) return;
  if (!CursorIsResult(FCursor)) FreeTableCursor(FCursor);
  FCursor = nullptr;
}

void TROVADADataSet::InternalOpen() {
  if (FCursor == nullptr) return;
  FRecordSize = static_cast<Word>(CursorRecordSize(FCursor));
  SetBookmarkSize(CursorKeySize(FCursor));
  FCanModify = !CursorIsReadOnly(FCursor);
  // Clearing the updated flag makes Update read the definitions again from this cursor instead of
  // keeping those of an earlier opening.
  FieldDefs()->SetUpdated(false);
  FieldDefs()->Update();
  ReadIndexInfo();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  ApplyDisplayLabels();
  ApplyFieldOrigins();
  // The layout depends on CalcFieldsSize, so it is computed once the fields exist and are bound.
  // The old-values buffer allocated next takes its length from FBufferSize.
  ComputeBufferLayout(false);
  AllocateOldValuesBuffer();
  AllocateKeyBuffers();
  CursorSetFetchCount(FCursor, FFetchCount);
  ApplyCursorSettings();
  if (Filtered()) ActivateFilters();
  // Positioning comes last, after the settings and filters are in place, so that the first fetch
  // starts from the beginning of the filtered rows.
  CursorSetToBegin(FCursor);
}

void TROVADADataSet::InternalClose() {
  // The cursor owns the filters and is about to be freed.
  FExpressionFilter = nullptr;
  FCallbackFilter = nullptr;
  FreeKeyBuffers();
  FreeOldValuesBuffer();
  // Fields are unbound before the automatically created ones are destroyed; persistent fields
  // stay.
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexInfo = TActiveIndexInfo();
  FCanModify = false;
}

void TROVADADataSet::DoBeforeClose() {
  // Closing discards a pending edit, insert or key entry; it doesn't post it.
  if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Cancel();
  TDataSet::DoBeforeClose();
}

void TROVADADataSet::ClearFieldDefs() { FieldDefs()->Clear(); }

void TROVADADataSet::InternalInitFieldDefs() {
  ClearFieldDefs();
  if (FCursor == nullptr) return;
  const Integer count = CursorFieldCount(FCursor);
  // Cursor fields are numbered from 1, and hidden ones get no definition.
  for (Integer n = 1; n <= count; ++n) {
    TCursorFieldInfo info;
    CursorFieldInfo(FCursor, n, info);
    if (info.Hidden) continue;
    AddFieldDefinition(UnpackFieldDescriptor(info.Stored.data()));
  }
}

namespace {

bool TakesDefinitionText(const TField* Field) {
  return Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc || Field->FieldKind() == fkAggregate;
}

}  // namespace

void TROVADADataSet::ApplyDisplayLabels() {
  if (!FAutoDisplayLabels || FCursor == nullptr) return;
  for (Integer i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()->Fields(i);
    // Cursor field numbers start at 1, so a field numbered zero or below has no column to ask
    // about.
    if (!TakesDefinitionText(field) || field->FieldNo() <= 0) continue;
    TCursorFieldInfo info;
    CursorFieldInfo(FCursor, field->FieldNo(), info);
    const TFieldDefValues values = UnpackFieldDescriptor(info.Stored.data());
    // A column without a description keeps the label the field already has.
    if (!values.Description.empty()) field->SetDisplayLabel(values.Description);
  }
}

void TROVADADataSet::ApplyFieldOrigins() {
  if (FCursor == nullptr) return;
  for (Integer i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()->Fields(i);
    if (!TakesDefinitionText(field) || field->FieldNo() <= 0) continue;
    TCursorFieldInfo info;
    CursorFieldInfo(FCursor, field->FieldNo(), info);
    if (!info.Origin.empty()) field->SetOrigin(info.Origin);
  }
}

// Turning the option on labels the existing fields at once. Turning it off leaves their labels
// alone, because ApplyDisplayLabels then returns immediately.
void TROVADADataSet::SetAutoDisplayLabels(bool Value) {
  if (Value == FAutoDisplayLabels) return;
  FAutoDisplayLabels = Value;
  ApplyDisplayLabels();
}

void TROVADADataSet::SetFetchCount(Integer Count) {
  // Zero and negative counts are ignored. A count set while the dataset is closed is remembered
  // and handed to the cursor by InternalOpen.
  if (Count == FFetchCount || Count <= 0) return;
  FFetchCount = Count;
  if (Active() && FCursor != nullptr) CursorSetFetchCount(FCursor, Count);
}

void TROVADADataSet::SetBlockReadSize(Integer Value) {
  TDataSet::SetBlockReadSize(Value);
  // The block size doubles as the fetch count. Setting 50 and then 0 leaves the fetch count at 50,
  // since SetFetchCount ignores 0.
  SetFetchCount(Value);
}

// ---- Record buffers and fetching ----

TRecordBuffer TROVADADataSet::AllocRecordBuffer() {
  auto* buffer = new char[FBufferSize];
  std::memset(buffer, 0, FBufferSize);
  return buffer;
}

void TROVADADataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

void TROVADADataSet::InternalInitRecord(TRecordBuffer Buffer) {
  CursorInitRecord(FCursor, reinterpret_cast<Byte*>(Buffer));
}

void TROVADADataSet::InitRecord(TRecordBuffer Buffer) {
  TDataSet::InitRecord(Buffer);
  // A new record has no row number yet, and the bfInserted flag makes GetCurrentRecord refuse it.
  RecordInfo(Buffer)->RecordNumber = 0;
  RecordInfo(Buffer)->BookmarkFlag = static_cast<Byte>(bfInserted);
}

void TROVADADataSet::ClearCalcFields(TRecordBuffer Buffer) {
  // Covers just the stretch between the record and its TRecordInfo, so the row number, flag and
  // bookmark survive.
  std::memset(Buffer + FRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

// Fetch results and exceptions are both reduced to a code, which is then sorted into success,
// beginning or end, or error. An engine exception carrying kResultEOF therefore gives grEOF just
// as a returned code would.
TGetResult TROVADADataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  if (FCursor == nullptr) return grError;
  Byte* record = reinterpret_cast<Byte*>(Buffer);
  Word code = 0;
  std::exception_ptr failure;
  AnsiString message;
  try {
    switch (GetMode) {
      case gmCurrent:
        // A record already found is used once in place of a cursor read; clearing the flag sends
        // the next gmCurrent back to the cursor.
        if (FFoundRecordReady) {
          FFoundRecordReady = false;
          std::memcpy(record, FFoundRecord.data(), FFoundRecord.size());
        } else {
          code = CursorGetCurrent(FCursor, record, false);
        }
        break;
      case gmNext: code = CursorGetNext(FCursor, record); break;
      case gmPrior: code = CursorGetPrior(FCursor, record); break;
    }
  } catch (const EEngineError& e) {
    code = e.Info().Code;
    failure = std::current_exception();
  } catch (const Exception& e) {
    code = kOtherExceptionCode;
    message = e.Message();
  } catch (const std::exception& e) {
    code = kOtherExceptionCode;
    message = e.what();
  }
  if (code == 0) {
    RecordInfo(Buffer)->BookmarkFlag = static_cast<Byte>(bfCurrent);
    // The number and the bookmark of the record just read, before a calculated field's handler runs.
    RecordInfo(Buffer)->RecordNumber = CursorRecNoAndBookmark(FCursor, reinterpret_cast<Byte*>(Buffer + FBookmarkOffset));
    GetCalcFields(Buffer);
    return grOK;
  }
  if (code == kResultBOF || code == kResultEOF) {
    RecordInfo(Buffer)->RecordNumber = CursorRecNo(FCursor);
    return code == kResultBOF ? grBOF : grEOF;
  }
  if (code == kResultNoCurrentRecord) RecordInfo(Buffer)->RecordNumber = CursorRecNo(FCursor);
  if (DoCheck) {
    // An engine error is rethrown as the original exception, keeping its type and details. Other
    // failures are raised through the cursor with their message cut to 255 characters. With
    // DoCheck false the caller sees only grError.
    if (failure) std::rethrow_exception(failure);
    CursorRaise(FCursor, code, message.substr(0, 255));
  }
  return grError;
}

bool TROVADADataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  if (FCursor == nullptr || IsEmpty()) return false;
  // Only a row that was really fetched can be read again, so inserted records are turned away
  // before the cursor is moved.
  if (GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  UpdateCursorPos();
  return CursorGetCurrent(FCursor, reinterpret_cast<Byte*>(Buffer), false) == 0;
}

// Runs a refill with a fetch count large enough for the whole set of record buffers, then restores
// the previous count, also on an exception. With 20 buffers and FFetchCount at 1 the refill uses
// 20; with FFetchCount at 100 it uses 100.
template <typename TRefill>
Integer TROVADADataSet::WithRingFetchCount(TRefill Refill) {
  if (FCursor == nullptr) return Refill();
  const Integer saved = CursorFetchCount(FCursor);
  CursorSetFetchCount(FCursor, std::max(BufferCount(), FFetchCount));
  try {
    const Integer result = Refill();
    CursorSetFetchCount(FCursor, saved);
    return result;
  } catch (...) {
    CursorSetFetchCount(FCursor, saved);
    throw;
  }
}

Integer TROVADADataSet::GetNextRecords() {
  return WithRingFetchCount([this] { return TDataSet::GetNextRecords(); });
}

Integer TROVADADataSet::GetPriorRecords() {
  return WithRingFetchCount([this] { return TDataSet::GetPriorRecords(); });
}

void TROVADADataSet::InternalFirst() { CursorSetToBegin(FCursor); }
void TROVADADataSet::InternalLast() { CursorSetToEnd(FCursor); }

// ---- Bookmarks ----

TBookmarkFlag TROVADADataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  return static_cast<TBookmarkFlag>(RecordInfo(Buffer)->BookmarkFlag);
}

void TROVADADataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  RecordInfo(Buffer)->BookmarkFlag = static_cast<Byte>(Value);
}

void TROVADADataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  // Copies BookmarkSize bytes, so Data must have room for that many.
  std::memcpy(Data, Buffer + FBookmarkOffset, static_cast<size_t>(BookmarkSize()));
}

void TROVADADataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  std::memcpy(Buffer + FBookmarkOffset, Data, static_cast<size_t>(BookmarkSize()));
}

void TROVADADataSet::InternalGotoBookmark(const void* Bookmark) {
  // A bookmark that no longer leads to its record must not leave the dataset on a neighbour as if it had.
  if (!CursorSetToBookmark(FCursor, static_cast<const Byte*>(Bookmark))) {
    CursorRaise(FCursor, kResultNoCurrentRecord, "");
  }
}

void TROVADADataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  // Relies on the bookmark stored in the buffer, so the buffer must have been filled by GetRecord
  // or SetBookmarkData.
  CursorSetToBookmark(FCursor, reinterpret_cast<const Byte*>(Buffer + FBookmarkOffset));
}

// An empty bookmark sorts after a filled one, and two empty ones are equal even without a cursor.
// The result 2 means that two filled bookmarks can't be compared because there is no cursor.
Integer TROVADADataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  const bool has1 = !Bookmark1.empty();
  const bool has2 = !Bookmark2.empty();
  if (!has1 && !has2) return 0;
  if (!has2) return -1;
  if (!has1) return 1;
  if (FCursor == nullptr) return 2;
  return CursorCompareBookmarks(FCursor, Bookmark1.data(), Bookmark2.data());
}

bool TROVADADataSet::BookmarkValid(const TBookmark& Bookmark) {
  // A bookmark shorter than the current size is rejected first, as the cursor would otherwise read
  // past its end.
  if (FCursor == nullptr || static_cast<Integer>(Bookmark.size()) < BookmarkSize()) return false;
  // The test really moves the cursor, so the dataset is told that its position no longer matches
  // the active record; the next UpdateCursorPos then puts it back.
  CursorPosChanged();
  return CursorSetToBookmark(FCursor, Bookmark.data());
}

// ---- Counts and numbers ----

Integer TROVADADataSet::GetCursorRecordCount() {
  CheckActive();
  return FCursor == nullptr ? 0 : CursorRecordCount(FCursor);
}

Integer TROVADADataSet::GetRecordCount() {
  CheckActive();
  if (FCursor == nullptr) return 0;
  const bool filterCounts = Engine()->FilterRecordCounts();
  // When the engine is set not to count through filters, a filtered cursor reports the table's
  // count. GetCursorRecordCount asks the cursor for its own count regardless of that setting.
  if (!filterCounts && CursorFilterActive(FCursor)) return CursorTableRecordCount(FCursor);
  return CursorRecordCount(FCursor);
}

bool TROVADADataSet::IsSequenced() {
  if (FCursor == nullptr) return false;
  // Follows the same setting as GetRecordCount: with filter counting off the dataset is always
  // sequenced, with it on only while no filter is active.
  if (!Engine()->FilterRecordCounts()) return true;
  return !CursorFilterActive(FCursor);
}

Integer TROVADADataSet::GetRecNo() {
  CheckActive();
  // While calculated fields are being worked out, the row concerned is in the calculation buffer.
  // GetRecord stores its number before calling GetCalcFields, so a handler can read RecNo.
  TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (buffer == nullptr) return 0;
  return RecordInfo(buffer)->RecordNumber;
}

void TROVADADataSet::SetRecNo(Integer Value) {
  // Leaves edit mode before moving, so a pending change is settled while the cursor still belongs
  // to its row.
  CheckBrowseMode();
  if (Value == RecNo()) return;
  DoBeforeScroll();
  CursorSetToRecNo(FCursor, Value);
  // The cursor has moved but the record buffers still hold the old rows; Resync refills them
  // around the new position before the after-scroll event runs.
  Resync(TResyncMode{rmCenter});
  DoAfterScroll();
}

void TROVADADataSet::FlushBuffers() {
  CheckActive();
  if (FCursor != nullptr) CursorFlush(FCursor);
}

void TROVADADataSet::InternalHandleException() {
  // Called inside a catch block: the program's handler shows the exception being handled.
  ApplicationHandleException(this);
}
