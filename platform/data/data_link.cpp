/*
 * Turns the events a data source passes on into virtual calls on a link, and keeps the link's
 * window into the dataset's record ring. Events enter through DataEvent: a state event goes to
 * UpdateState, which derives the active and editing flags, while the others are dropped unless the
 * link is active. Scroll and change events first bring FFirstRecord up to date, so the handlers
 * see a window that already contains the active record. TMasterDataLink builds on the same calls
 * to tell a detail dataset that its master moved.
 */
#include "platform/data/data_link.h"

#include <algorithm>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/db_errors.h"

TDataLink::~TDataLink() {
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSourceFixed) DatabaseError(db_msg::SDataSourceChange, Value);
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  // AddDataLink also sets FDataSource, which UpdateState below reads.
  if (Value != nullptr) Value->AddDataLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool Value) {
  FReadOnly = Value;
  UpdateState();
}

Integer TDataLink::ActiveRecord() const {
  TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return 0;
  return dataSet->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(Integer Value) {
  TDataSet* dataSet = DataSet();
  if (FActive && dataSet != nullptr) dataSet->SetActiveRecord(Value + FFirstRecord);
}

void TDataLink::SetBufferCount(Integer Value) {
  Value = std::max<Integer>(Value, 1);
  if (Value == FBufferCount) return;
  FBufferCount = Value;
  TDataSet* dataSet = DataSet();
  if (FActive && dataSet != nullptr) {
    dataSet->UpdateBufferCount();
    UpdateRange();
  }
}

Integer TDataLink::RecordCount() const {
  TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return 0;
  return std::clamp<Integer>(dataSet->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource != nullptr) FDataSource->Edit();
  // The answer comes from FEditing, not from the request: when the dataset enters dsEdit, its
  // state event reaches UpdateState before FDataSource->Edit() returns.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While set, DataEvent swallows field and record changes, so a control writing its value is not
  // told to redisplay it. It is cleared on an exception too, or the link would stay deaf to
  // changes.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::UpdateState() {
  const TDataSetState state = FDataSource != nullptr ? FDataSource->State() : dsInactive;
  SetActive(state != dsInactive);
  SetEditing(IsEditMode(state) && !FReadOnly);
}

void TDataLink::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  if (Value) {
    FFirstRecord = 0;
    UpdateRange();
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (Value == FEditing) return;
  FEditing = Value;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  const Integer active = dataSet->FActiveRecord;
  Integer first = FFirstRecord;
  // Moves the window no further than needed. With 3 rows and first 0, active 3 gives first = 3 - 3
  // + 1 = 1.
  if (active < first) first = active;
  if (active >= first + FBufferCount) first = active - FBufferCount + 1;
  // Avoids empty rows at the end while earlier records could fill them: first 2 with 3 rows and 4
  // records becomes 1. With fewer records than rows the result is negative and is raised to 0
  // below.
  if (first > 0 && first + FBufferCount > dataSet->FRecordCount) first = dataSet->FRecordCount - FBufferCount;
  FFirstRecord = std::max<Integer>(first, 0);
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      // The records moved Info places towards the start of the ring; the window first follows them, then
      // moves to keep the active record in sight.
      const Integer shift = Event == deDataSetScroll ? static_cast<Integer>(Info) : 0;
      const Integer followed = FFirstRecord - shift;
      FFirstRecord = std::max<Integer>(followed, 0);
      UpdateRange();
      if (Event == deDataSetScroll) {
        // The distance is measured from the unclamped position. If the ring moved by 1 and a 3-row
        // window stood at 0, followed is -1 and the window ends at 0, so the rows scrolled by 0 -
        // (-1) = 1.
        DataSetScrolled(FFirstRecord - followed);
      } else if (Event == deLayoutChange) {
        LayoutChanged();
      } else {
        DataSetChanged();
      }
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    default: break;
  }
}

// --- TMasterDataLink ---

void TMasterDataLink::SetFieldNames(const AnsiString& Value) {
  if (Value == FFieldNames) return;
  FFieldNames = Value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  if (Active() && DataSet() != nullptr) {
    try {
      DataSet()->GetFieldList(FFields, FFieldNames);
    } catch (...) {
      // GetFieldList adds fields one by one, so an unknown second name would leave the first
      // behind as half a key.
      FFields.clear();
      throw;
    }
  }
  if (FDetail == nullptr || !FDetail->Active() || FDetail->Destroying()) return;
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDetail != nullptr && FDetail->Active()) FDetail->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
  if (DataSource() == nullptr || DataSource()->State() == dsSetKey) return;
  if (FDetail == nullptr || !FDetail->Active() || FFields.empty()) return;
  // A null Field means the whole record may have changed and passes; a change to a field outside
  // the link fields leaves the detail alone.
  if (Field != nullptr && std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) return;
  if (OnMasterChange) OnMasterChange(this);
}
