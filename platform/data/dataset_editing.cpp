// TDataSet: editing. The order of events follows the platform:
//   Edit    BeforeEdit, (component edit, OnEditError), state dsEdit, AfterEdit
//   Insert  BeforeInsert, BeforeScroll, state dsInsert, OnNewRecord, AfterInsert, AfterScroll
//   Append  the same as Insert, the new record placed after the last one
//   Post    (pending control values, OnUpdateData), BeforePost, (component post, OnPostError), state dsBrowse,
//           AfterPost
//   Cancel  BeforeCancel, state dsBrowse, AfterCancel
//   Delete  BeforeDelete, BeforeScroll, (component delete, OnDeleteError), AfterDelete, AfterScroll
#include <algorithm>

#include "platform/data/dataset.h"

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  UpdateCursorPos();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::MoveBuffer(Integer From, Integer To) {
  if (From == To) return;
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(From)];
  FBuffers.erase(FBuffers.begin() + From);
  FBuffers.insert(FBuffers.begin() + To, buffer);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  const bool hadRecord = FRecordCount > 0;
  TBookmark before;
  if (hadRecord) {
    UpdateCursorPos();
    before.resize(static_cast<size_t>(FBookmarkSize));
    GetBookmarkData(ActiveBuffer(), before.data());
  }
  // The new record takes the active place; the ones from there on move down (a full ring drops its last).
  if (FRecordCount < FBufferCount) {
    MoveBuffer(FRecordCount, FActiveRecord);
    ++FRecordCount;
  } else {
    MoveBuffer(FRecordCount - 1, FActiveRecord);
  }
  FCurrentRecord = hadRecord && FActiveRecord + 1 < FRecordCount ? FActiveRecord + 1 : -1;
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (hadRecord) {
    SetBookmarkData(buffer, before.data());
  } else {
    SetBookmarkFlag(buffer, bfBOF);
  }
  FBOF = FEOF = false;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  // The cursor goes past the last record, where the new one stands, and the records before it fill the ring.
  // A ring of one shows none of them: when the post places the record itself, the cursor is moved only
  // once something asks for its position (a cancel does, through UpdateCursorPos).
  if (FBufferCount > 1 || !PostPlacesAppendedRecord()) {
    InternalLast();
    FCurrentRecord = 0;
    GetPriorRecords();
  } else {
    FCurrentRecord = -1;
  }
  FBOF = FEOF = false;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A failing OnNewRecord leaves no half-made record behind.
    DropNewRecord();
    throw;
  }
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::DropNewRecord() {
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
}

void TDataSet::UpdateRecord() {
  if (!IsEditMode(FState)) DatabaseError(db_msg::SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Post() {
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  // An appended record that the post places itself needs the cursor nowhere in particular.
  const bool appended = FState == dsInsert && GetBookmarkFlag(ActiveBuffer()) == bfEOF;
  if (!appended || !PostPlacesAppendedRecord()) UpdateCursorPos();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
  for (TField* field : FFields->FList) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
      DatabaseErrorFmt(db_msg::SFieldRequired, {field->DisplayName()});
    }
  }
}

void TDataSet::Cancel() {
  // A key edit belongs to the component, which restores its key buffer after this (as for Post).
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(db_msg::SDataSetEmpty, this);
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
  DoAfterRefresh();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::ClearFields() {
  if (!IsEditMode(FState)) DatabaseError(db_msg::SNotEditing, this);
  DataEvent(deCheckBrowseMode, 0);
  FreeFieldBuffers();
  InternalInitRecord(ActiveBuffer());
  if (FState != dsSetKey) GetCalcFields(ActiveBuffer());
  DataEvent(deRecordChange, 0);
}

void TDataSet::AddRecord(const std::vector<Variant>& Values, bool Append) {
  if (Append) {
    this->Append();
  } else {
    Insert();
  }
  try {
    const size_t count = std::min(Values.size(), static_cast<size_t>(FieldCount()));
    for (size_t i = 0; i < count; ++i) {
      if (!Values[i].IsEmpty()) Fields()->Fields(static_cast<Integer>(i))->SetValue(Values[i]);
    }
    DoBeforePost();
    UpdateCursorPos();
    InternalAddRecord(ActiveBuffer(), Append);
  } catch (...) {
    // A record that could not be written is dropped, not left in dsInsert to be posted by the next move.
    DropNewRecord();
    throw;
  }
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}
