// The table's ranges and its master link: the range start and end keys edited through the fields, and a
// detail table kept on the records whose leading index fields equal the master's current link fields.
#include <cstring>

#include "db/components/dataset_view_cursor.h"
#include "db/components/table_component.h"
#include "platform/data/data_source.h"
#include "platform/data/db_errors.h"

namespace {

constexpr Integer kRangeStartBuffer = 1;
constexpr Integer kRangeEndBuffer = 2;
constexpr Integer kSentStartBuffer = 3;
constexpr Integer kSentEndBuffer = 4;

// A field count no range ever has: marks the sent buffers as matching no range that can be set.
constexpr Integer kNoMatchFieldCount = -1;

}  // namespace

TDataSource* TROVADATable::MasterSource() const { return FMasterLink->DataSource(); }

void TROVADATable::SetMasterSource(TDataSource* Value) {
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(db_msg::SCircularDataLink, this);
  FMasterLink->SetDataSource(Value);
}

AnsiString TROVADATable::MasterFields() const { return FMasterLink->FieldNames(); }

void TROVADATable::SetMasterFields(const AnsiString& Value) { FMasterLink->SetFieldNames(Value); }

void TROVADATable::SetRangeStart() { SetKeyBuffer(kRangeStartBuffer, true); }

void TROVADATable::SetRangeEnd() { SetKeyBuffer(kRangeEndBuffer, true); }

void TROVADATable::ApplyRange() {
  CheckBrowseMode();
  if (ApplyRangeBuffers()) First();
}

void TROVADATable::CancelRange() {
  CheckBrowseMode();
  UpdateCursorPos();
  if (ResetRangeBuffers()) Resync(TResyncMode());
}

void TROVADATable::MasterChanged(TObject* /*Sender*/) {
  CheckBrowseMode();
  SetMasterLinkRange();
  ApplyRange();
}

void TROVADATable::MasterDisabled(TObject* /*Sender*/) {
  // A master that closed (the link still names its source and fields) has no current record, so its detail
  // shows nothing rather than every master's records; a link that was taken away frees the detail.
  const TDataSet* master = FMasterLink->DataSet();
  const bool masterClosed = master != nullptr && !master->Active() && !FMasterLink->FieldNames().empty();
  if (!masterClosed || FCursor == nullptr || FKeyBuffers[0] == nullptr || FIndexInfo.FieldCount == 0) {
    CancelRange();
    return;
  }
  CheckBrowseMode();
  ViewSetEmptyRange(FCursor);
  for (Integer i = kRangeStartBuffer; i <= kSentEndBuffer; ++i) InitKeyBuffer(FKeyBuffers[static_cast<size_t>(i)]);
  reinterpret_cast<TKeyBufferHeader*>(FKeyBuffers[kSentStartBuffer])->FieldCount = kNoMatchFieldCount;
  First();
}

void TROVADATable::SetMasterLinkRange() { SetLinkRange(FMasterLink->Fields()); }

void TROVADATable::CheckMasterRange() {
  if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
    SetLinkRange(FMasterLink->Fields());
    ApplyRangeBuffers();
  }
}

void TROVADATable::DoOnNewRecord() {
  if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
    const std::vector<TField*>& fields = FMasterLink->Fields();
    for (size_t i = 0; i < fields.size(); ++i) SetIndexFieldValue(static_cast<Integer>(i), fields[i]);
  }
  TROVADADataSet::DoOnNewRecord();
}

void TROVADATable::GetDetailLinkFields(std::vector<TField*>& MasterList, std::vector<TField*>& DetailList) {
  MasterList.clear();
  DetailList.clear();
  TDataSource* source = MasterSource();
  if (source == nullptr || source->DataSet() == nullptr || MasterFields().empty()) return;
  source->DataSet()->GetFieldList(MasterList, MasterFields());
  FIndexDefs->Update();
  const TIndexDef* index = nullptr;
  if (!IndexName().empty()) {
    index = FIndexDefs->Find(IndexName());
  } else if (!IndexFieldNames().empty()) {
    index = FIndexDefs->GetIndexForFields(IndexFieldNames(), false);
  } else {
    for (Integer i = 0; i < FIndexDefs->Count(); ++i) {
      if (FIndexDefs->Items(i)->Options().Contains(ixPrimary)) {
        index = FIndexDefs->Items(i);
        break;
      }
    }
  }
  if (index != nullptr) GetFieldList(DetailList, index->Fields());
}

void TROVADATable::SaveViewState() {
  TROVADADataSet::SaveViewState();
  FSavedMasterFields = FMasterLink->FieldNames();
  FSavedMasterSource = FMasterLink->DataSource();
  FMasterLink->SetFieldNames("");
  FMasterLink->SetDataSource(nullptr);
}

void TROVADATable::RestoreViewState() {
  TROVADADataSet::RestoreViewState();
  FMasterLink->SetFieldNames(FSavedMasterFields);
  FMasterLink->SetDataSource(FSavedMasterSource);
}
