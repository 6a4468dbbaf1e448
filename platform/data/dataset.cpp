// TDataSet: opening and closing, states and data events, fields, field data and calculated fields. The
// buffer ring and navigation are in dataset_buffers.cpp, editing in dataset_editing.cpp.
#include "platform/data/dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/data/bcd.h"
#include "platform/data/blob_fields.h"
#include "platform/data/data_source.h"
#include "platform/data/field_defs.h"
#include "platform/data/numeric_fields.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

namespace {

constexpr double kMSecsPerDay = 86400000.0;
constexpr Integer kDateDelta = 693594;  // day number of 1899-12-30, day 1 being 0001-01-01

// The types whose native form in the record differs from what the field works with. DataConvert
// has a case for each of them.
bool NeedsConversion(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftBCD;
}

bool IsStringType(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString || t == ftGuid; }

bool IsBlobType(TFieldType t) { return (t >= ftBlob && t <= ftTypedBinary) || t == ftOraBlob || t == ftOraClob; }

// Whether a field object can show a definition of the given type (a fixed-char column in a string field,
// any BLOB column in a BLOB field).
bool FieldFitsDef(TFieldType fieldType, TFieldType defType) {
  if (fieldType == defType) return true;
  if (IsStringType(fieldType) && IsStringType(defType)) return true;
  return IsBlobType(fieldType) && IsBlobType(defType);
}

// The kinds whose native buffer is as long as their Size says.
bool HasSizedBuffer(TFieldType t) { return IsStringType(t) || t == ftBytes || t == ftVarBytes; }

// Milliseconds of the time of day of dt (the fraction, also before 1899-12-30) and whether they rounded
// up to the next midnight.
std::int32_t TimeOfDayMSecs(TDateTime dt, bool& carry) {
  // The sign is dropped because a date before the zero day still counts its time forwards: -1.25
  // is 06:00, as 1.25 is, and gives 21600000.
  const double fraction = std::fabs(dt - std::trunc(dt));
  auto ms = static_cast<std::int64_t>(std::llround(fraction * kMSecsPerDay));
  // A time less than half a millisecond before midnight rounds to 86400000, which is no valid time
  // of day. It becomes 0, and the caller decides what the carry means.
  carry = ms >= static_cast<std::int64_t>(kMSecsPerDay);
  if (carry) ms = 0;
  return static_cast<std::int32_t>(ms);
}

}  // namespace

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFields(new TFields(this)), FFieldDefs(new TFieldDefs(this)) {}

TDataSet::~TDataSet() {
  // The component closed itself in its own destructor (the base cannot reach its buffers any more).
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  // Walks a copy, so the loop holds whatever a field's destructor does to the live list; the last
  // field goes first.
  std::vector<TField*> fields = FFields->FList;
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) delete *it;
}

// --- Opening and closing ---

void TDataSet::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value) {
    OpenWithEvents();
  } else {
    CloseWithEvents();
  }
}

void TDataSet::OpenWithEvents() {
  // Outside the try block: an exception from the handler stops the open before there is anything
  // to undo.
  DoBeforeOpen();
  try {
    OpenCursor(false);
  } catch (...) {
    // A failed open leaves the dataset closed and its buffers given back.
    FState = dsInactive;
    try {
      if (IsCursorOpen()) CloseCursor();
    } catch (...) {
      // The open's own failure is the one to report.
    }
    // The cursor may have failed before or after the buffers were allocated, so both the ring and
    // the temporary buffer are given back here, even if CloseCursor already did so.
    SetBufListSize(0);
    if (FTempBuffer != nullptr) FreeRecordBuffer(FTempBuffer);
    FTempBuffer = nullptr;
    throw;
  }
  // The state changes after the ring is filled, so links that become active find records to show.
  SetState(dsBrowse);
  DoAfterOpen();
  if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::DoInternalOpen() {
  // Taken before InternalOpen, while the list still shows whether fields existed beforehand.
  FDefaultFields = FFields->Count() == 0;
  InternalOpen();
  FTempBuffer = AllocRecordBuffer();
  FBOF = true;
  Integer needed = 1;
  // The dataset is not active yet, so the links' needs are gathered here directly, with at least
  // one record.
  for (TDataSource* source : FDataSources) needed = std::max(needed, source->MaxBufferCount());
  SetBufListSize(needed);
  GetNextRecords();
  // An empty dataset is at both ends at once: FBOF was set above and FEOF follows from the zero
  // count.
  FEOF = FRecordCount == 0;
}

void TDataSet::CloseWithEvents() {
  DoBeforeClose();
  // Told before the cursor closes, so links let go of their fields and window while the buffers
  // still exist.
  SetState(dsInactive);
  CloseCursor();
  DoAfterClose();
}

void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery) {
    InternalInitFieldDefs();
  } else {
    DoInternalOpen();
  }
}

void TDataSet::CloseCursor() {
  FreeFieldBuffers();
  ClearBuffers();
  SetBufListSize(0);
  if (FTempBuffer != nullptr) FreeRecordBuffer(FTempBuffer);
  FTempBuffer = nullptr;
  // It may point to a record buffer that has just been freed.
  FCalcBuffer = nullptr;
  InternalClose();
  FBOF = FEOF = true;
  FDefaultFields = false;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // An information-only open reads the definitions and closes again, also when the reading fails.
  try {
    OpenCursor(true);
  } catch (...) {
    try {
      if (IsCursorOpen()) CloseCursor();
    } catch (...) {
      // The reading's own failure is the one to report.
    }
    throw;
  }
  CloseCursor();
}

// --- State ---

void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  // Stored before the event is sent, because sources read State() to work out their own. The
  // modified flag restarts with every real change of state.
  FState = Value;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state without telling anyone. Raising the disable count also keeps field changes
// made meanwhile from reaching the sources. Each call needs a matching RestoreState with the
// returned value, on the exception path too, or the controls stay disabled.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  const TDataSetState old = FState;
  FState = Value;
  ++FDisableCount;
  return old;
}

void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  if (FDisableCount > 0) --FDisableCount;
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive) DatabaseError(db_msg::SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (FState != dsInactive) DatabaseError(db_msg::SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(db_msg::SDataSetReadOnly, this);
}

// Repeats Operation until it succeeds or the handler gives up. Without a handler the action stays
// daFail and the error goes on to the caller. Exceptions other than EDatabaseError are not offered
// to the handler.
void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      Operation();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (ErrorEvent) ErrorEvent(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
      // daRetry: once more
    }
  }
}

void TDataSet::DisableControls() {
  // Only the outermost call remembers the state; nested calls must not overwrite what
  // EnableControls compares with.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // A surplus call is ignored instead of driving the count below zero.
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  // The state goes first, so that links are active or inactive correctly before the data event
  // arrives. If the dataset was closed and reopened meanwhile, both states may be dsBrowse and no
  // state event is sent, but FEnableEvent has become deLayoutChange and makes the links start
  // afresh.
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // This part runs even with controls disabled: the record must be marked modified and calculated
  // fields must stay current whether or not anyone is watching.
  if (Event == deFieldChange) {
    auto* field = reinterpret_cast<TField*>(Info);
    const bool dataField = field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc;
    if (dataField) SetModified(true);
    field->Change();
    // Limited to data fields, so setting a calculated field does not start another calculation.
    if (field->FieldKind() == fkData) UpdateCalcFields();
  }
  if (FDisableCount == 0) {
    if (FState != dsBlockRead) NotifySources(Event, Info);
  } else if ((Event == deUpdateState && FState == dsInactive) || Event == deLayoutChange) {
    // The close itself is not passed on, but a plain data change would no longer be enough when
    // controls return, as the fields may be different ones.
    FEnableEvent = deLayoutChange;
  }
}

void TDataSet::NotifySources(TDataEvent Event, std::intptr_t Info) {
  // Every field set tells the sources: a dataset that has none copies no list for it.
  if (FDataSources.empty()) return;
  // A handler may detach a source while the others hear of the event.
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources) {
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end()) {
      source->DataEvent(Event, Info);
    }
  }
}

void TDataSet::AddDataSource(TDataSource* Source) { FDataSources.push_back(Source); }

void TDataSet::RemoveDataSource(TDataSource* Source) {
  const auto it = std::find(FDataSources.begin(), FDataSources.end(), Source);
  if (it != FDataSources.end()) FDataSources.erase(it);
}

bool TDataSet::IsLinkedTo(const TDataSource* Source) const {
  // The master chain is short; the bound guards a chain that loops elsewhere.
  for (int step = 0; Source != nullptr && step < 256; ++step) {
    // Follows the chain of masters upwards from Source. A source that shows this very dataset
    // counts as linked at the first step, so a dataset cannot be its own master.
    const TDataSet* dataSet = Source->DataSet();
    if (dataSet == nullptr) return false;
    if (dataSet == this) return true;
    Source = dataSet->GetDataSource();
  }
  return false;
}

// --- Events ---

void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
// Called before CloseWithEvents changes anything, so an exception from the handler leaves the
// dataset open.
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(this); }
void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
void TDataSet::DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
void TDataSet::DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
void TDataSet::DoBeforeRefresh() { if (BeforeRefresh) BeforeRefresh(this); }
void TDataSet::DoAfterRefresh() { if (AfterRefresh) AfterRefresh(this); }
void TDataSet::DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }

// --- Fields ---

void TDataSet::CreateFields() {
  for (Integer i = 0; i < FFieldDefs->Count(); ++i) {
    TFieldDef* def = FFieldDefs->Items(i);
    // Columns of unknown type and hidden columns stay in the definitions but get no field.
    if (def->DataType() != ftUnknown && !def->Attributes().Contains(faHiddenCol)) def->CreateField(this);
  }
}

void TDataSet::DestroyFields() {
  std::vector<TField*> fields = FFields->FList;
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) delete *it;
}

// Connects fields with the columns of the opened cursor, or disconnects them when Binding is
// false. Data fields are matched by name and checked against the column. Calculated and lookup
// fields have no column and get a place in a separate area of the record buffer, whose size is
// added up in FCalcFieldsSize.
void TDataSet::BindFields(bool Binding) {
  FCalcFieldsSize = 0;
  FInternalCalcFields = false;
  for (TField* field : FFields->FList) {
    if (!Binding) {
      field->FFieldNo = 0;
      field->FOffset = 0;
      continue;
    }
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
      const Integer i = FFieldDefs->IndexOf(field->FieldName());
      if (i < 0) DatabaseErrorFmt(db_msg::SFieldNotFound, {field->DisplayName()}, this);
      const TFieldDef* def = FFieldDefs->Items(i);
      if (!FieldFitsDef(field->DataType(), def->DataType())) {
        DatabaseErrorFmt(db_msg::SFieldTypeMismatch,
                         {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(def->DataType())}, this);
      }
      // The component copies a value of its column's size into the field's buffer (and reads one from it):
      // a text or byte field of another size would overrun one of them.
      if (HasSizedBuffer(field->DataType()) && field->Size() != def->Size()) {
        DatabaseErrorFmt(db_msg::SFieldSizeMismatch, {field->DisplayName(), field->Size(), def->Size()}, this);
      }
      field->FFieldNo = def->FieldNo();
      if (field->FieldKind() == fkInternalCalc) FInternalCalcFields = true;
    } else {
      // A lookup needs all four settings; a missing one is reported at binding, before any value
      // is calculated.
      if (field->FieldKind() == fkLookup &&
          (field->LookupDataSet() == nullptr || field->KeyFields().empty() || field->LookupKeyFields().empty() ||
           field->LookupResultField().empty())) {
        DatabaseErrorFmt(db_msg::SLookupInfoError, {field->DisplayName()}, this);
      }
      field->FFieldNo = -1;
      field->FOffset = FCalcFieldsSize;
      // Each field takes its data size plus one byte. Fields of 4 and 8 bytes get offsets 0 and 5,
      // and the area is 14 bytes long.
      FCalcFieldsSize += field->DataSize() + 1;
    }
  }
}

void TDataSet::GetFieldList(std::vector<TField*>& List, const AnsiString& FieldNames) const {
  List.clear();
  size_t pos = 0;
  // The bound includes the end of the string, so "A;" makes a last pass with an empty name, which
  // is skipped. "A; B" gives A and B, as blanks around names are trimmed. An unknown name raises
  // in FieldByName with the earlier fields already in List.
  while (pos <= FieldNames.size()) {
    // Field names hold no ';', and a name's trail bytes never equal it in CP932 (0x3B is below 0x40).
    size_t end = FieldNames.find(';', pos);
    if (end == AnsiString::npos) end = FieldNames.size();
    const AnsiString name = Trim(FieldNames.substr(pos, end - pos));
    if (!name.empty()) List.push_back(FieldByName(name));
    pos = end + 1;
  }
}

Variant TDataSet::FieldValues(const AnsiString& FieldNames) const {
  std::vector<TField*> fields;
  GetFieldList(fields, FieldNames);
  // One field gives its plain value, several give an array in the order of the names.
  // SetFieldValues takes the same two shapes, so a result can be written back with the same names.
  if (fields.size() == 1) return fields[0]->Value();
  std::vector<Variant> values;
  for (TField* field : fields) values.push_back(field->Value());
  return Variant::ArrayOf(std::move(values));
}

void TDataSet::SetFieldValues(const AnsiString& FieldNames, const Variant& Value) {
  std::vector<TField*> fields;
  GetFieldList(fields, FieldNames);
  if (fields.size() == 1) {
    fields[0]->SetValue(Value);
    return;
  }
  for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(Value[static_cast<Integer>(i)]);
}

// --- Field data ---

bool TDataSet::GetFieldData(TField* /*Field*/, void* /*Buffer*/) { return false; }

// The base class holds no record format, so both readers report no value; a component with data
// overrides what it supports.
bool TDataSet::GetFieldData(Integer /*FieldNo*/, void* /*Buffer*/) { return false; }

bool TDataSet::GetFieldData(TField* Field, void* Buffer, bool NativeFormat) {
  if (NativeFormat || Buffer == nullptr || !NeedsConversion(Field->DataType())) return GetFieldData(Field, Buffer);
  // At least 8 bytes, because the native date-time is a double.
  std::vector<Byte> native(static_cast<size_t>(std::max(Field->DataSize(), 8)), 0);
  const bool hasValue = GetFieldData(Field, native.data());
  // Without a value Buffer stays untouched, so callers have to look at the result before using it.
  if (hasValue) DataConvert(Field, native.data(), Buffer, false);
  return hasValue;
}

void TDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
  // A null Buffer carries no value to convert and is passed on as it is.
  if (NativeFormat || Buffer == nullptr || !NeedsConversion(Field->DataType())) {
    SetFieldData(Field, Buffer);
    return;
  }
  std::vector<Byte> native(static_cast<size_t>(std::max(Field->DataSize(), 8)), 0);
  DataConvert(Field, Buffer, native.data(), true);
  SetFieldData(Field, native.data());
}

void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  switch (Field->DataType()) {
    case ftDate:
      if (ToNative) {
        TDateTime dt;
        std::memcpy(&dt, Source, sizeof dt);
        // The time of day is cut off, not rounded: 1.75 gives day 693595.
        const auto day = static_cast<std::int32_t>(std::trunc(dt) + kDateDelta);
        std::memcpy(Dest, &day, sizeof day);
      } else {
        std::int32_t day;
        std::memcpy(&day, Source, sizeof day);
        const TDateTime dt = static_cast<double>(day) - kDateDelta;
        std::memcpy(Dest, &dt, sizeof dt);
      }
      return;
    case ftTime:
      if (ToNative) {
        TDateTime dt;
        std::memcpy(&dt, Source, sizeof dt);
        bool carry = false;
        // The carry is dropped because a time alone has no day to move to; a time that rounds up
        // to midnight is stored as 0.
        const std::int32_t ms = TimeOfDayMSecs(dt, carry);
        std::memcpy(Dest, &ms, sizeof ms);
      } else {
        std::int32_t ms;
        std::memcpy(&ms, Source, sizeof ms);
        const TDateTime dt = ms / kMSecsPerDay;
        std::memcpy(Dest, &dt, sizeof dt);
      }
      return;
    case ftDateTime:
      if (ToNative) {
        TDateTime dt;
        std::memcpy(&dt, Source, sizeof dt);
        bool carry = false;
        const std::int32_t ms = TimeOfDayMSecs(dt, carry);
        // Day numbers grow with the calendar also before 1899-12-30, so a carry is always one day on.
        const double day = std::trunc(dt) + kDateDelta + (carry ? 1 : 0);
        // Milliseconds since day 0: 1.25 is day 693595 at 06:00, stored as 693595 * 86400000 +
        // 21600000 = 59926629600000.
        const double stamp = day * kMSecsPerDay + ms;
        std::memcpy(Dest, &stamp, sizeof stamp);
      } else {
        double stamp;
        std::memcpy(&stamp, Source, sizeof stamp);
        const double day = std::floor(stamp / kMSecsPerDay);
        const double time = (stamp - day * kMSecsPerDay) / kMSecsPerDay;
        double dt = day - kDateDelta;
        // Before the zero day the fraction is taken away, since it counts forwards from the whole
        // day. Day 693593 at 06:00 gives -1, then -1.25, the value it was written from.
        dt = dt < 0 ? dt - time : dt + time;
        std::memcpy(Dest, &dt, sizeof dt);
      }
      return;
    case ftBCD:
      if (ToNative) {
        Currency value;
        std::memcpy(&value, Source, sizeof value);
        TBcd bcd;
        const auto* bcdField = dynamic_cast<const TBCDField*>(Field);
        const int precision = bcdField != nullptr && bcdField->Precision() > 0 ? bcdField->Precision() : 32;
        // Currency holds four decimals, so a larger field size brings nothing more.
        const int decimals = std::clamp(Field->Size(), 0, 4);
        // A value that does not fit the field's precision raises a range error here, before Dest
        // is written.
        if (!CurrToBCD(value, bcd, precision, decimals)) {
          throw ERangeError(Format(db_msg::SFieldRangeError, {CurrToStr(value), Field->DisplayName(), "", ""}));
        }
        std::memcpy(Dest, &bcd, sizeof bcd);
      } else {
        TBcd bcd;
        std::memcpy(&bcd, Source, sizeof bcd);
        Currency value;
        if (!BCDToCurr(bcd, value)) value = Currency{};
        std::memcpy(Dest, &value, sizeof value);
      }
      return;
    default:
      // The remaining types have the same form on both sides, so the direction does not matter.
      std::memcpy(Dest, Source, static_cast<size_t>(Field->DataSize()));
  }
}

TStream* TDataSet::CreateBlobStream(TField* /*Field*/, TBlobStreamMode /*Mode*/) { return nullptr; }

Integer TDataSet::GetBlobFieldData(Integer FieldNo, TBlobByteData& Buffer) {
  TField* field = FieldByNumber(FieldNo);
  if (field == nullptr) return 0;
  std::unique_ptr<TStream> stream(CreateBlobStream(field, bmRead));
  if (!stream) return 0;
  const auto size = static_cast<Integer>(stream->Size());
  // The buffer grows but does not shrink, so it can be reused between records. The valid length is
  // the returned size: a 40-byte value read into a 100-byte buffer returns 40 and leaves the old
  // bytes behind it.
  if (static_cast<Integer>(Buffer.size()) < size) Buffer.resize(static_cast<size_t>(size));
  stream->SetPosition(0);
  if (size > 0) stream->ReadBuffer(Buffer.data(), size);
  return size;
}

Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
  // The field is read as if the dataset were in State, and the real state is put back whether or
  // not the read raises. Sources hear of neither switch.
  const TDataSetState old = SetTempState(State);
  Variant value;
  try {
    value = Field->AsVariant();
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  return value;
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  const TDataSetState old = SetTempState(State);
  try {
    // The write still marks the record modified and runs the field's own change handling through
    // DataEvent; just the sources are kept out.
    Field->SetAsVariant(Value);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
}

// --- Calculated and lookup fields ---

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize == 0 && !FInternalCalcFields) return;
  // The temporary state also prevents recursion: a data field set from OnCalcFields reaches
  // UpdateCalcFields, which returns at once because the state is neither dsEdit nor dsInsert.
  const TDataSetState old = SetTempState(dsCalcFields);
  try {
    CalculateFields(Buffer);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  FCalcBuffer = Buffer;
  // Old results are cleared first, so a value that is not set again does not carry over from
  // another record. Lookups come before the event, which lets an OnCalcFields handler use their
  // results. In dsInternalCalc both steps are skipped and just the event runs.
  if (FState != dsInternalCalc) {
    ClearCalcFields(Buffer);
    for (TField* field : FFields->FList) {
      if (field->FieldKind() == fkLookup) CalcLookupValue(field);
    }
  }
  DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* Field) {
  TDataSet* lookup = Field->LookupDataSet();
  // The field was cleared just before, so with a missing or closed lookup dataset it stays empty
  // instead of raising an error.
  if (lookup == nullptr || !lookup->Active()) return;
  // Several key fields give an array, whose order has to match the names in LookupKeyFields.
  const Variant keys = FieldValues(Field->KeyFields());
  Field->SetValue(lookup->Lookup(Field->LookupKeyFields(), keys, Field->LookupResultField()));
}

void TDataSet::UpdateCalcFields() {
  // Outside an edit or insert there is no record being changed whose calculated values could
  // become outdated.
  if (FState != dsEdit && FState != dsInsert) return;
  if ((FCalcFieldsSize != 0 || FInternalCalcFields) && FAutoCalcFields) GetCalcFields(ActiveBuffer());
}

void TDataSet::FreeFieldBuffers() {
  // Called after every post: the virtual test costs a few instructions where a cast would walk the classes.
  for (TField* field : FFields->FList) {
    // The cast is unchecked: a field class that answers true to IsBlob() must derive from
    // TBlobField.
    if (field->IsBlob()) static_cast<TBlobField*>(field)->SetModified(false);
  }
}

bool TDataSet::Locate(const AnsiString& /*KeyFields*/, const Variant& /*KeyValues*/, TLocateOptions /*Options*/) {
  return false;
}

Variant TDataSet::Lookup(const AnsiString& /*KeyFields*/, const Variant& /*KeyValues*/,
                         const AnsiString& /*ResultFields*/) {
  // The base class cannot search, so a lookup field that points to such a dataset receives Null.
  return Variant::Null();
}
