/*
 * Backs a dataset with an in-memory vector of rows and logs the events that the dataset and its
 * data source fire. Rows live in FRows and are identified by Id, while FCursor is an index into
 * FRows. GetRecord steps FCursor over rows that Visible rejects and copies a row into a buffer;
 * edits stay in that buffer until WriteRecord copies it back. Field reads and writes pick their
 * record from the dataset state, so code that evaluates a row outside the active buffer switches
 * the state temporarily and restores it afterwards. FFilterRecord is shared scratch space: a call
 * to Visible overwrites it.
 */
#include "platform/data/memory_dataset_test_util.h"

#include <algorithm>
#include <cstring>

#include "platform/data/blob_fields.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

// The object behind the platform's opaque TRecordBuffer. It owns copies of the row's cells, so
// changing a buffer leaves FRows alone. In Calc a calculated field takes one presence byte
// followed by its data, starting at the field's Offset().
struct TMemoryDataSet::TMemRecord {
  std::vector<TCell> Cells;
  std::vector<Byte> Calc;
  Integer Id = 0;  // the bookmark: the row's id
  Integer RecNo = 0;
  TBookmarkFlag Flag = bfCurrent;
};

// A stream over one BLOB cell of a record buffer.
class TMemBlobStream : public TStream {
 public:
  // The stream keeps a raw pointer to the cell, so it must be destroyed before the record buffer
  // holding that cell is freed or resized. Marking bmWrite as modified at once means that a stream
  // opened for writing and closed without a write still leaves the cell null.
  TMemBlobStream(TMemoryDataSet* DataSet, TField* Field, TMemoryDataSet::TCell* Cell, TBlobStreamMode Mode)
      : FDataSet(DataSet), FField(Field), FCell(Cell) {
    if (Mode == bmWrite) {
      FCell->Blob.clear();
      FModified = true;
    }
  }
  // The end of the stream's life is what publishes the change: the null flag is derived from the
  // final content, then the field is marked modified and the change event goes out. A stream that
  // changed nothing sends no event.
  ~TMemBlobStream() override {
    if (!FModified) return;
    FCell->Null = FCell->Blob.empty();
    if (auto* blob = dynamic_cast<TBlobField*>(FField)) blob->SetModified(true);
    // An exception leaving a destructor would terminate the program, so one raised by an event
    // handler is handed to InternalHandleException. That call has to stay inside the catch block
    // because it rethrows the current exception to inspect it.
    try {
      FDataSet->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(FField));
    } catch (...) {
      FDataSet->InternalHandleException();
    }
  }
  using TStream::Seek;
  Integer Read(void* Buffer, Integer Count) override {
    const Int64 size = static_cast<Int64>(FCell->Blob.size());
    // Clips the read to what remains: with 10 bytes stored and FPos at 8, a Count of 5 gives 2. At
    // or past the end the result is 0.
    const Integer n = FPos >= size ? 0 : static_cast<Integer>(std::min<Int64>(Count, size - FPos));
    if (n > 0) std::memcpy(Buffer, FCell->Blob.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  Integer Write(const void* Buffer, Integer Count) override {
    // The blob grows when the write runs past its end, and a write inside it keeps the tail. With
    // 4 bytes stored, FPos 2 and Count 5, the size becomes 7.
    if (FPos + Count > static_cast<Int64>(FCell->Blob.size())) FCell->Blob.resize(static_cast<size_t>(FPos + Count));
    std::memcpy(FCell->Blob.data() + FPos, Buffer, static_cast<size_t>(Count));
    FPos += Count;
    FModified = true;
    return Count;
  }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    const Int64 base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : static_cast<Int64>(FCell->Blob.size());
    FPos = base + Offset;
    return FPos;
  }
  // FPos stays where it was, so after shrinking below it a Read returns 0 until the caller seeks
  // back.
  void SetSize(Int64 NewSize) override {
    FCell->Blob.resize(static_cast<size_t>(NewSize));
    FModified = true;
  }

 private:
  TMemoryDataSet* FDataSet;
  TField* FField;
  TMemoryDataSet::TCell* FCell;
  Int64 FPos = 0;
  bool FModified = false;
};

TMemoryDataSet::TMemoryDataSet(TComponent* AOwner) : TDataSet(AOwner), FMasterLink(this) {
  FMasterLink.OnMasterChange = [this](TObject* Sender) { MasterChanged(Sender); };
  FMasterLink.OnMasterDisable = [this](TObject* Sender) { MasterDisabled(Sender); };
}

TMemoryDataSet::~TMemoryDataSet() {
  // A component closes itself: the platform cannot reach its buffers once it is gone.
  SetMasterSource(nullptr);
  try {
    Close();
  } catch (...) {
    // Nothing can be reported from a destructor.
  }
}

// Touches neither FCursor nor the buffers already fetched. A buffer still holding the erased row
// is found out later, when InternalEdit, WriteRecord or InternalDelete looks up its id. An unknown
// id is ignored.
void TMemoryDataSet::EraseRowById(Integer Id) {
  const Integer i = IndexOfId(Id);
  if (i >= 0) FRows.erase(FRows.begin() + i);
}

// Linear search giving the position in FRows, or -1. Row ids are handed out from 1 upwards, so the
// 0 of a freshly initialised record matches no row.
Integer TMemoryDataSet::IndexOfId(Integer Id) const {
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (FRows[i].Id == Id) return static_cast<Integer>(i);
  }
  return -1;
}

// --- Buffers ---

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
  auto* record = new TMemRecord;
  // Cells and Calc take their size from Columns and CalcFieldsSize() at this moment, so both must
  // be settled before buffers are allocated and stay unchanged while those buffers are in use.
  record->Cells.resize(Columns.size());
  record->Calc.assign(static_cast<size_t>(CalcFieldsSize()), 0);
  return reinterpret_cast<TRecordBuffer>(record);
}

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete Rec(Buffer);
  Buffer = nullptr;
}

// Resets the values, the id and the record number but leaves Flag as it was; the flag is set
// separately through SetBookmarkFlag.
void TMemoryDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  TMemRecord* record = Rec(Buffer);
  for (TCell& cell : record->Cells) cell = TCell{};
  std::fill(record->Calc.begin(), record->Calc.end(), 0);
  record->Id = 0;
  record->RecNo = 0;
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  std::vector<Byte>& calc = Rec(Buffer)->Calc;
  std::fill(calc.begin(), calc.end(), 0);
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer Buffer) { return Rec(Buffer)->Flag; }
void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { Rec(Buffer)->Flag = Value; }
void TMemoryDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  // The bookmark is the row id and not its index, so it still finds the row after others are
  // inserted or deleted before it. The size copied must agree with SetBookmarkSize in
  // InternalOpen.
  std::memcpy(Data, &Rec(Buffer)->Id, sizeof(Integer));
}
void TMemoryDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  std::memcpy(&Rec(Buffer)->Id, Data, sizeof(Integer));
}

// Index must be a valid position in FRows. Calculated values are cleared because they belonged to
// the row held before, and RecNo is left for GetRecord to fill in.
void TMemoryDataSet::LoadRow(Integer Index, TMemRecord* Record) {
  Record->Cells = FRows[static_cast<size_t>(Index)].Cells;
  Record->Id = FRows[static_cast<size_t>(Index)].Id;
  Record->Flag = bfCurrent;
  std::fill(Record->Calc.begin(), Record->Calc.end(), 0);
}

// The one place that decides which record a field access refers to; GetFieldData, SetFieldData and
// CreateBlobStream all go through it. A nullptr result means there is no record, which
// GetFieldData reports as a null value and SetFieldData as an error.
TMemoryDataSet::TMemRecord* TMemoryDataSet::RecordBufferOfState() {
  switch (State()) {
    case dsBrowse:
    case dsBlockRead: return IsEmpty() ? nullptr : Rec(ActiveBuffer());
    case dsEdit:
    case dsInsert:
    case dsNewValue: return Rec(ActiveBuffer());
    case dsCalcFields: return Rec(CalcBuffer());
    case dsFilter: return FFilterRecord;
    case dsOldValue: return FOldRecord;
    case dsSetKey: return FKeyRecord;
    default: return nullptr;
  }
}

// --- Opening ---

void TMemoryDataSet::InternalInitFieldDefs() {
  Note("InternalInitFieldDefs");
  FieldDefs()->Clear();
  for (const TMemColumn& column : Columns) FieldDefs()->Add(column.Name, column.Type, column.Size, column.Required);
}

void TMemoryDataSet::InternalOpen() {
  Note("InternalOpen");
  FOpen = true;  // the cursor exists before the definitions are read from it
  // Clearing the updated mark makes Update read the definitions again, so a change made to Columns
  // while the dataset was closed is picked up.
  FieldDefs()->SetUpdated(false);
  FieldDefs()->Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(sizeof(Integer));
  // These come after BindFields because AllocRecordBuffer sizes the calculated part from
  // CalcFieldsSize(). Visible, old values and key editing depend on them, so they exist as long as
  // the cursor is open.
  FFilterRecord = Rec(AllocRecordBuffer());
  FOldRecord = Rec(AllocRecordBuffer());
  FKeyRecord = Rec(AllocRecordBuffer());
  FKeySaved = Rec(AllocRecordBuffer());
  FCursor = -1;
  FRange.clear();
  if (FMasterLink.Active()) {
    // The range has to be known before the first fetch, otherwise rows belonging to other master
    // records would be read.
    for (TField* field : FMasterLink.Fields()) FRange.push_back(field->Value());
  }
}

void TMemoryDataSet::InternalClose() {
  Note("InternalClose");
  // Iterates over the addresses of the members so that the members themselves become null. FRows
  // is kept, so the rows are there again at the next open.
  for (TMemRecord** record : {&FFilterRecord, &FOldRecord, &FKeyRecord, &FKeySaved}) {
    delete *record;
    *record = nullptr;
  }
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FOpen = false;
}

void TMemoryDataSet::DoBeforeClose() {
  // A pending edit or key edit is abandoned while the buffers still exist; Cancel copies from
  // FKeySaved, which InternalClose frees.
  if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Cancel();
  TDataSet::DoBeforeClose();
}

// --- Fetching ---

bool TMemoryDataSet::MatchesFilterText(TMemRecord* Record) {
  // The tests' filter language: Field=Value, the value optionally quoted and ending in '*' for a prefix.
  const Integer eq = AnsiPos("=", Filter());
  if (eq == 0) DatabaseError("Filter '" + Filter() + "' is not Field=Value", this);
  TField* field = FieldByName(Trim(Copy(Filter(), 1, eq - 1)));
  AnsiString value = Trim(Copy(Filter(), eq + 1, Length(Filter())));
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = AnsiDequotedStr(value, '\'');
  (void)Record;  // the field reads the filter record through the dsFilter state
  // Under dsFilter the field reads FFilterRecord, so the caller must have loaded the row there.
  // The old state is restored on the error path too, since a lingering dsFilter would misdirect
  // later field access.
  const TDataSetState old = SetTempState(dsFilter);
  AnsiString text;
  try {
    text = field->AsString();
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  const bool caseless = FilterOptions().Contains(foCaseInsensitive);
  // The star is dropped and the field text cut to the same length: for Ab* the text Abel becomes
  // Ab and matches. With foNoPartialCompare the star is compared as an ordinary character.
  if (!FilterOptions().Contains(foNoPartialCompare) && !value.empty() && value.back() == '*') {
    value.pop_back();
    text = Copy(text, 1, Length(value));
  }
  return caseless ? AnsiSameText(text, value) : text == value;
}

// Decides whether a row can be seen, in the order master range, filter text, filter event; the
// first rejection ends the test. The range applies even when Filtered is off. The row stays loaded
// in FFilterRecord, which replaces whatever was there.
bool TMemoryDataSet::Visible(Integer Index) {
  LoadRow(Index, FFilterRecord);
  if (!FRange.empty()) {
    const TDataSetState old = SetTempState(dsFilter);
    bool inRange = true;
    for (size_t k = 0; k < FRange.size() && inRange; ++k) {
      // Range values pair with columns by position: FRange[0] is compared with field number 1,
      // FRange[1] with number 2.
      inRange = VarSameValue(FieldByNumber(static_cast<Integer>(k) + 1)->Value(), FRange[k]);
    }
    RestoreState(old);
    if (!inRange) return false;
  }
  if (!Filtered()) return true;
  if (!Filter().empty() && !MatchesFilterText(FFilterRecord)) return false;
  if (!OnFilterRecord()) return true;
  const TDataSetState old = SetTempState(dsFilter);
  bool accept = true;
  try {
    OnFilterRecord()(this, accept);
  } catch (...) {
    // A failing handler does not stop the fetch. The row is judged by the value accept had at that
    // point, which is true unless the handler had already changed it.
    InternalHandleException();
  }
  RestoreState(old);
  return accept;
}

// Moves FCursor according to the mode and then fills Buffer. When no row is found the cursor rests
// at -1 or at the row count, so a fetch in the opposite direction starts again from that end.
TGetResult TMemoryDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool /*DoCheck*/) {
  const auto count = static_cast<Integer>(FRows.size());
  switch (GetMode) {
    case gmCurrent:
      if (FCursor < 0) return grBOF;
      if (FCursor >= count || !Visible(FCursor)) return grEOF;
      break;
    case gmNext: {
      // From before the first row, FCursor -1 gives index 0. With rows 0 to 3 and row 1 hidden, a
      // step on from row 0 lands on row 2.
      Integer i = std::max(FCursor + 1, 0);
      while (i < count && !Visible(i)) ++i;
      FCursor = std::min(i, count);
      if (i >= count) return grEOF;
      break;
    }
    case gmPrior: {
      Integer i = std::min(FCursor, count) - 1;
      while (i >= 0 && !Visible(i)) --i;
      FCursor = std::max(i, -1);
      if (i < 0) return grBOF;
      break;
    }
  }
  const Integer index = FCursor;
  Integer recNo = 0;
  // The record number counts visible rows only, so it is recomputed by testing the rows from the
  // start up to this one. If row 1 is hidden, the row at index 2 is record 2.
  for (Integer i = 0; i <= index; ++i) recNo += Visible(i) ? 1 : 0;
  TMemRecord* record = Rec(Buffer);
  LoadRow(index, record);
  // RecNo must be set before GetCalcFields, because an OnCalcFields handler that asks for the
  // record number gets it from this buffer.
  record->RecNo = recNo;
  GetCalcFields(Buffer);
  return grOK;
}

void TMemoryDataSet::InternalFirst() { FCursor = -1; }
void TMemoryDataSet::InternalLast() { FCursor = static_cast<Integer>(FRows.size()); }

void TMemoryDataSet::InternalGotoBookmark(const void* Bookmark) {
  Integer id;
  std::memcpy(&id, Bookmark, sizeof id);
  const Integer i = IndexOfId(id);
  // A row that has gone puts the cursor after the last row, where gmCurrent reports grEOF.
  FCursor = i >= 0 ? i : static_cast<Integer>(FRows.size());
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer Buffer) { InternalGotoBookmark(&Rec(Buffer)->Id); }

Integer TMemoryDataSet::GetRecordCount() {
  Integer count = 0;
  for (Integer i = 0; i < static_cast<Integer>(FRows.size()); ++i) count += Visible(i) ? 1 : 0;
  return count;
}

// Returns the number stored when the buffer was fetched. During calculation it comes from the
// record being calculated, which need not be the active one. An empty dataset gives -1.
Integer TMemoryDataSet::GetRecNo() {
  if (State() == dsCalcFields) return Rec(CalcBuffer())->RecNo;
  return IsEmpty() ? -1 : Rec(ActiveBuffer())->RecNo;
}

void TMemoryDataSet::SetRecNo(Integer Value) {
  CheckBrowseMode();
  if (Value == RecNo()) return;
  Integer seen = 0;
  for (Integer i = 0; i < static_cast<Integer>(FRows.size()); ++i) {
    // The short circuit counts visible rows only: with row 1 of 0 to 3 hidden, Value 3 stops at
    // index 3. A number with no such row changes nothing and fires no scroll events.
    if (Visible(i) && ++seen == Value) {
      DoBeforeScroll();
      FCursor = i;
      Resync({rmCenter});
      DoAfterScroll();
      return;
    }
  }
}

// --- Field data ---

bool TMemoryDataSet::GetFieldData(TField* Field, void* Buffer) {
  TMemRecord* record = RecordBufferOfState();
  if (record == nullptr) return false;
  if (Field->FieldNo() > 0) {
    if (Field->FieldNo() > static_cast<Integer>(record->Cells.size())) DatabaseError("Bad field number", this);
    const TCell& cell = record->Cells[static_cast<size_t>(Field->FieldNo() - 1)];
    if (cell.Null) return false;
    // A BLOB cell keeps its content in Blob and has no Bytes, so it reports a value without
    // writing to Buffer.
    if (Buffer != nullptr && !cell.Bytes.empty()) std::memcpy(Buffer, cell.Bytes.data(), cell.Bytes.size());
    return true;
  }
  if (Field->FieldNo() == 0 || record->Calc.empty()) return false;
  const Byte* p = record->Calc.data() + Field->Offset();
  // The first byte says whether the calculated field was given a value; the data follows it.
  if (p[0] == 0) return false;
  if (Buffer != nullptr) std::memcpy(Buffer, p + 1, static_cast<size_t>(Field->DataSize()));
  return true;
}

void TMemoryDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields && state != dsFilter &&
      state != dsNewValue) {
    DatabaseError(db_msg::SNotEditing, this);
  }
  // KeyColumn counts from 0 and field numbers from 1, so KeyColumn 0 allows field number 1.
  if (state == dsSetKey && Field->FieldNo() != KeyColumn + 1) DatabaseErrorFmt("Field '%s' is not the key", {Field->DisplayName()}, this);
  TMemRecord* record = RecordBufferOfState();
  if (record == nullptr) DatabaseError(db_msg::SNotEditing, this);
  if (Field->FieldNo() < 1) {
    Byte* p = record->Calc.data() + Field->Offset();
    p[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr) std::memcpy(p + 1, Buffer, static_cast<size_t>(Field->DataSize()));
  } else {
    // A calculation handler may set calculated fields but not stored columns, whose value in this
    // buffer would otherwise differ from the row.
    if (state == dsCalcFields) DatabaseError(db_msg::SNotEditing, this);
    if (Field->ReadOnly() && state != dsSetKey && state != dsFilter) {
      DatabaseErrorFmt(db_msg::SFieldReadOnly, {Field->DisplayName()}, this);
    }
    // Validation runs before the cell is touched, so a rejected value leaves the record as it was.
    Field->Validate(Buffer);
    TCell& cell = record->Cells[static_cast<size_t>(Field->FieldNo() - 1)];
    if (Buffer != nullptr) {
      cell.Null = false;
      const auto* bytes = static_cast<const Byte*>(Buffer);
      cell.Bytes.assign(bytes, bytes + Field->DataSize());
    } else {
      cell = TCell{};
    }
  }
  // Writes made while calculating, filtering or setting a new value are not announced, as they are
  // not edits by the user of the dataset.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
  }
}

// Returns nullptr when there is no record or the field is not a stored column. Reading works in
// whichever state supplies a record, writing needs dsEdit or dsInsert. The caller owns the stream.
TStream* TMemoryDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  TMemRecord* record = RecordBufferOfState();
  if (record == nullptr || Field->FieldNo() < 1) return nullptr;
  if (Mode != bmRead) {
    if (Field->ReadOnly()) DatabaseErrorFmt(db_msg::SFieldReadOnly, {Field->DisplayName()}, this);
    if (State() != dsEdit && State() != dsInsert) DatabaseError(db_msg::SNotEditing, this);
  }
  return new TMemBlobStream(this, Field, &record->Cells[static_cast<size_t>(Field->FieldNo() - 1)], Mode);
}

// --- Editing ---

void TMemoryDataSet::InternalEdit() {
  Note("InternalEdit");
  if (!FailNextEdit.empty()) {
    // The text is copied so that the member can be cleared before the raise; the next attempt then
    // succeeds.
    const AnsiString message = FailNextEdit;
    FailNextEdit.clear();
    DatabaseError(message, this);
  }
  TMemRecord* record = Rec(ActiveBuffer());
  // The row may have been erased since it was fetched. The old values are saved after this check,
  // so a failed edit leaves FOldRecord unchanged.
  if (IndexOfId(record->Id) < 0) DatabaseError(db_msg::SRecordNotFound, this);
  *FOldRecord = *record;
}

void TMemoryDataSet::InternalInsert() {
  Note("InternalInsert");
  // A new record has no earlier values, so its old values read as null.
  InternalInitRecord(reinterpret_cast<TRecordBuffer>(FOldRecord));
}

void TMemoryDataSet::DoBeforeDelete() {
  // The copy is taken before the inherited call fires BeforeDelete, so that handler can already
  // read the old values.
  if (!IsEmpty()) *FOldRecord = *Rec(ActiveBuffer());
  TDataSet::DoBeforeDelete();
}

// Stores a buffer in FRows: in dsEdit it replaces the row with the same id, otherwise it adds a
// new row. Either way FCursor ends on the stored row.
void TMemoryDataSet::WriteRecord(TMemRecord* Record) {
  if (State() == dsEdit) {
    const Integer i = IndexOfId(Record->Id);
    if (i < 0) DatabaseError(db_msg::SRecordNotFound, this);
    FRows[static_cast<size_t>(i)].Cells = Record->Cells;
    FCursor = i;
    return;
  }
  for (size_t c = 0; c < Columns.size(); ++c) {
    TCell& cell = Record->Cells[c];
    if (Columns[c].Type == ftAutoInc && cell.Null) {
      // The number is written to the buffer as well as the row, since the cells are copied
      // afterwards. A value supplied by the caller is kept.
      const std::int32_t value = FNextAutoInc++;
      cell.Null = false;
      cell.Bytes.assign(reinterpret_cast<const Byte*>(&value), reinterpret_cast<const Byte*>(&value) + 4);
    }
  }
  TRow row;
  row.Id = FNextId++;
  row.Cells = Record->Cells;
  auto at = static_cast<Integer>(FRows.size());
  // For bfInserted the record's Id names the row to insert before. With ids 1, 2, 3 and Id 2 the
  // new row 4 goes to index 1, giving 1, 4, 2, 3; with another flag or an unknown id it goes to
  // the end.
  if (Record->Flag == bfInserted) {
    const Integer i = IndexOfId(Record->Id);
    if (i >= 0) at = i;
  }
  FRows.insert(FRows.begin() + at, row);
  FCursor = at;
}

void TMemoryDataSet::InternalPost() {
  Note("InternalPost");
  // The inherited step runs before the injected fault, so if it raises, FailNextPost stays set for
  // the next post. Both precede WriteRecord, so a failed post uses up no row id.
  TDataSet::InternalPost();
  if (!FailNextPost.empty()) {
    const AnsiString message = FailNextPost;
    FailNextPost.clear();
    DatabaseError(message, this);
  }
  WriteRecord(Rec(ActiveBuffer()));
}

void TMemoryDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  Note(Append ? "InternalAddRecord append" : "InternalAddRecord insert");
  TMemRecord* record = Rec(Buffer);
  // bfEOF keeps WriteRecord from treating the record's Id as an insert position.
  if (Append) record->Flag = bfEOF;
  WriteRecord(record);
}

void TMemoryDataSet::InternalCancel() { Note("InternalCancel"); }

void TMemoryDataSet::InternalDelete() {
  Note("InternalDelete");
  if (!FailNextDelete.empty()) {
    const AnsiString message = FailNextDelete;
    FailNextDelete.clear();
    DatabaseError(message, this);
  }
  const Integer i = IndexOfId(Rec(ActiveBuffer())->Id);
  if (i < 0) DatabaseError(db_msg::SRecordNotFound, this);
  FRows.erase(FRows.begin() + i);
  // The following row has moved into index i, so the cursor already stands on it. After deleting
  // the last row, i equals the row count, which means after the end.
  FCursor = i;
}

void TMemoryDataSet::InternalRefresh() { Note("InternalRefresh"); }

void TMemoryDataSet::InternalHandleException() {
  try {
    // Rethrows the exception being handled in order to read its type, so this must be called from
    // a catch block; elsewhere a bare throw terminates the program. Nothing is passed on to the
    // caller.
    throw;
  } catch (const Exception& e) {
    Note("handled: " + e.Message());
  } catch (...) {
    Note("handled");
  }
}

// --- Key editing ---

void TMemoryDataSet::SetKey() {
  CheckBrowseMode();
  *FKeySaved = *FKeyRecord;
  // The previous key is saved first so that Cancel can bring it back; the new key starts with null
  // cells.
  InternalInitRecord(reinterpret_cast<TRecordBuffer>(FKeyRecord));
  SetState(dsSetKey);
  DataEvent(deDataSetChange, 0);
}

// As an engine table does: the platform's Post and Cancel first, then the key edit the platform leaves to
// the component.
void TMemoryDataSet::Post() {
  TDataSet::Post();
  if (State() != dsSetKey) return;
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

void TMemoryDataSet::Cancel() {
  TDataSet::Cancel();
  if (State() != dsSetKey) return;
  *FKeyRecord = *FKeySaved;
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

bool TMemoryDataSet::GotoKey() {
  CheckBrowseMode();
  const TCell& key = FKeyRecord->Cells.at(static_cast<size_t>(KeyColumn));
  for (Integer i = 0; i < static_cast<Integer>(FRows.size()); ++i) {
    const TCell& cell = FRows[static_cast<size_t>(i)].Cells[static_cast<size_t>(KeyColumn)];
    // Keys are compared as raw bytes, so there is no case folding, and a null key finds nothing.
    // The cheap comparison comes before Visible, which may run a filter handler.
    if (!key.Null && !cell.Null && cell.Bytes == key.Bytes && Visible(i)) {
      DoBeforeScroll();
      FCursor = i;
      Resync({rmExact, rmCenter});
      DoAfterScroll();
      return true;
    }
  }
  return false;
}

// --- Bookmarks ---

bool TMemoryDataSet::BookmarkValid(const TBookmark& Bookmark) {
  // The FOpen test also protects Visible, which needs the filter record that exists while open. A
  // row hidden by the filter or the range makes its bookmark invalid.
  if (!FOpen || Bookmark.size() != sizeof(Integer)) return false;
  Integer id;
  std::memcpy(&id, Bookmark.data(), sizeof id);
  const Integer i = IndexOfId(id);
  return i >= 0 && Visible(i);
}

Integer TMemoryDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  if (Bookmark1.empty() || Bookmark2.empty()) {
    if (Bookmark1.empty() && Bookmark2.empty()) return 0;
    // An empty bookmark sorts after one that has a value.
    return Bookmark1.empty() ? 1 : -1;
  }
  Integer id1, id2;
  std::memcpy(&id1, Bookmark1.data(), sizeof id1);
  std::memcpy(&id2, Bookmark2.data(), sizeof id2);
  const Integer i1 = IndexOfId(id1), i2 = IndexOfId(id2);
  // Order follows the position in FRows, not the id: with ids stored as 1, 4, 2, bookmark 4 comes
  // before 2 and the result is -1.
  return i1 == i2 ? 0 : (i1 < i2 ? -1 : 1);
}

// --- Searching and filtering ---

Integer TMemoryDataSet::FindRow(const std::vector<TField*>& Fields, const Variant& Values, TLocateOptions Options) {
  for (Integer i = 0; i < static_cast<Integer>(FRows.size()); ++i) {
    if (!Visible(i)) continue;
    // Visible has loaded this row already, but a filter handler may have written to the filter
    // record; loading again compares the stored values.
    LoadRow(i, FFilterRecord);
    const TDataSetState old = SetTempState(dsFilter);
    bool match = true;
    try {
      for (size_t k = 0; k < Fields.size() && match; ++k) {
        // An array supplies one value per field. A single value belongs to the first field, and
        // further fields must then be null.
        const Variant wanted = Values.IsArray() ? Values[static_cast<Integer>(k)] : (k == 0 ? Values : Variant::Null());
        TField* field = Fields[k];
        if (wanted.IsClear()) {
          match = field->IsNull();
        } else if (field->DataType() == ftString || field->DataType() == ftFixedChar) {
          AnsiString have = field->AsString();
          const AnsiString want = wanted.AsString();
          // A partial match applies to the last key field alone: for the wanted text Sm, Smith is
          // cut to Sm and matches.
          if (Options.Contains(loPartialKey) && k + 1 == Fields.size()) have = Copy(have, 1, Length(want));
          match = Options.Contains(loCaseInsensitive) ? AnsiSameText(have, want) : have == want;
        } else {
          match = !field->IsNull() && VarSameValue(field->Value(), wanted);
        }
      }
    } catch (...) {
      RestoreState(old);
      throw;
    }
    RestoreState(old);
    if (match) return i;
  }
  return -1;
}

bool TMemoryDataSet::Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  if (fields.empty()) DatabaseError("No fields specified for locate", this);
  // BeforeScroll fires before the search, so it is seen even when no row is found; AfterScroll
  // follows a hit only.
  DoBeforeScroll();
  const Integer i = FindRow(fields, KeyValues, Options);
  if (i < 0) return false;
  FCursor = i;
  Resync({rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

Variant TMemoryDataSet::Lookup(const AnsiString& KeyFields, const Variant& KeyValues, const AnsiString& ResultFields) {
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  const Integer i = FindRow(fields, KeyValues, {});
  if (i < 0) return Variant::Null();
  // Works in the spare buffer, so the current row and FCursor stay where they are and no scroll
  // events fire here.
  LoadRow(i, Rec(TempBuffer()));
  const TDataSetState old = SetTempState(dsCalcFields);
  Variant result;
  try {
    // Calculated fields are worked out first because ResultFields may name them. The dsCalcFields
    // state lets field reads use the calculation buffer in place of the active one.
    CalculateFields(TempBuffer());
    result = FieldValues(ResultFields);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  return result;
}

void TMemoryDataSet::SetFiltered(bool Value) {
  if (!Active()) {
    TDataSet::SetFiltered(Value);
    return;
  }
  // A pending edit is settled while the old filter still applies. First then fetches again,
  // because the buffers hold rows chosen under the old setting. The three filter setters below
  // follow the same order.
  CheckBrowseMode();
  TDataSet::SetFiltered(Value);
  First();
}

void TMemoryDataSet::SetFilterText(const AnsiString& Value) {
  // While filtering is off Visible ignores the text, so storing it is enough and the position is
  // kept.
  if (!Active() || !Filtered()) {
    TDataSet::SetFilterText(Value);
    return;
  }
  CheckBrowseMode();
  TDataSet::SetFilterText(Value);
  First();
}

void TMemoryDataSet::SetFilterOptions(TFilterOptions Value) {
  if (!Active() || !Filtered()) {
    TDataSet::SetFilterOptions(Value);
    return;
  }
  CheckBrowseMode();
  TDataSet::SetFilterOptions(Value);
  First();
}

void TMemoryDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  if (!Active() || !Filtered()) {
    TDataSet::SetOnFilterRecord(Value);
    return;
  }
  CheckBrowseMode();
  TDataSet::SetOnFilterRecord(Value);
  First();
}

// --- Master/detail ---

void TMemoryDataSet::SetMasterSource(TDataSource* Value) {
  // Refuses a source that leads back to this dataset, since each would then keep moving the other.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(db_msg::SCircularDataLink, this);
  FMasterLink.SetDataSource(Value);
}

void TMemoryDataSet::MasterChanged(TObject* /*Sender*/) {
  CheckBrowseMode();
  std::vector<Variant> range;
  for (TField* field : FMasterLink.Fields()) range.push_back(field->Value());
  // A master notification that leaves the linked values unchanged must not throw the detail back
  // to its first row. The sizes are compared first because std::equal reads as many elements from
  // FRange as range has.
  const bool same = range.size() == FRange.size() &&
                    std::equal(range.begin(), range.end(), FRange.begin(), [](const Variant& a, const Variant& b) {
                      return VarSameValue(a, b);
                    });
  if (same) return;
  Note("MasterChanged");
  // The range is replaced before First, whose fetch tests rows against it.
  FRange = range;
  First();
}

void TMemoryDataSet::MasterDisabled(TObject* /*Sender*/) {
  Note("MasterDisabled");
  // An empty range restricts nothing, so rows are no longer limited to one master record.
  FRange.clear();
  First();
}

void TMemoryDataSet::DoOnNewRecord() {
  if (FMasterLink.Active()) {
    const std::vector<TField*>& masters = FMasterLink.Fields();
    for (size_t k = 0; k < masters.size(); ++k) {
      // Copying the master's values into the leading columns puts the new row inside the current
      // range. It is done before the inherited call fires OnNewRecord, so the handler sees the
      // linked values.
      FieldByNumber(static_cast<Integer>(k) + 1)->SetValue(masters[k]->Value());
    }
  }
  TDataSet::DoOnNewRecord();
}

// --- Event trace ---

const char* StateName(TDataSetState State) {
  // Indexed by the numeric value of the state, so the order must match the declaration of
  // TDataSetState.
  static const char* const kNames[] = {"dsInactive", "dsBrowse",    "dsEdit",     "dsInsert",      "dsSetKey",
                                       "dsCalcFields", "dsFilter",  "dsNewValue", "dsOldValue",    "dsCurValue",
                                       "dsBlockRead",  "dsInternalCalc", "dsOpening"};
  return kNames[State];
}

// Replaces the handlers the dataset had. They capture this trace by pointer, so it must stay in
// place and outlive their use.
void TEventTrace::Attach(TDataSet* DataSet) {
  // The inner lambda copies name because the parameter is gone once note returns; the literals it
  // points to last for the whole program.
  auto note = [this](const char* name) { return [this, name](TDataSet*) { Log.push_back(name); }; };
  DataSet->BeforeOpen = note("BeforeOpen");
  DataSet->AfterOpen = note("AfterOpen");
  DataSet->BeforeClose = note("BeforeClose");
  DataSet->AfterClose = note("AfterClose");
  DataSet->BeforeInsert = note("BeforeInsert");
  DataSet->AfterInsert = note("AfterInsert");
  DataSet->BeforeEdit = note("BeforeEdit");
  DataSet->AfterEdit = note("AfterEdit");
  DataSet->BeforePost = note("BeforePost");
  DataSet->AfterPost = note("AfterPost");
  DataSet->BeforeCancel = note("BeforeCancel");
  DataSet->AfterCancel = note("AfterCancel");
  DataSet->BeforeDelete = note("BeforeDelete");
  DataSet->AfterDelete = note("AfterDelete");
  DataSet->BeforeScroll = note("BeforeScroll");
  DataSet->AfterScroll = note("AfterScroll");
  DataSet->BeforeRefresh = note("BeforeRefresh");
  DataSet->AfterRefresh = note("AfterRefresh");
  DataSet->OnNewRecord = note("OnNewRecord");
  auto error = [this](const char* name) {
    // The action argument is left untouched, so logging does not alter how the platform goes on
    // after the error.
    return [this, name](TDataSet*, EDatabaseError& e, TDataAction&) { Log.push_back(AnsiString(name) + ": " + e.Message()); };
  };
  DataSet->OnEditError = error("OnEditError");
  DataSet->OnPostError = error("OnPostError");
  DataSet->OnDeleteError = error("OnDeleteError");
}

void TEventTrace::Attach(TDataSource* Source) {
  Source->OnStateChange = [this, Source](TObject*) {
    // The state is read when the event fires, so the log shows the state just entered.
    Log.push_back(AnsiString("source:StateChange ") + StateName(Source->State()));
  };
  Source->OnDataChange = [this](TObject*, TField* field) {
    // A null field means the change is not tied to one field and is logged as a dash.
    Log.push_back("source:DataChange " + (field != nullptr ? field->FieldName() : AnsiString("-")));
  };
  Source->OnUpdateData = [this](TObject*) { Log.push_back("source:UpdateData"); };
}
