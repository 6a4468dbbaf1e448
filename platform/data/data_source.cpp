/*
 * Stands between one dataset and any number of links, and filters what passes. FState is the state
 * the links are shown: the dataset's own, or dsInactive while the source is disabled or has no
 * dataset. State events go through UpdateState, which reports real changes; other events are
 * forwarded while FState is active, to the links first and then to the source's own handlers.
 * Adding or removing a link makes the dataset recompute its ring size from MaxBufferCount.
 */
#include "platform/data/data_source.h"

#include <algorithm>

#include "platform/data/data_link.h"
#include "platform/data/dataset.h"
#include "platform/data/db_errors.h"

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Cleared first because SetDataSet(nullptr) changes the state, which would otherwise call
  // handlers on a source being destroyed.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  OnUpdateData = nullptr;
  SetDataSet(nullptr);
  // Links may live longer; with the pointer cleared their destructors do not call back into this
  // source.
  for (TDataLink* link : FDataLinks) link->FDataSource = nullptr;
  FDataLinks.clear();
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  // Checked before anything is changed, so a refused dataset leaves the old one attached.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(db_msg::SCircularDataLink, this);
  if (FDataSet != nullptr) {
    FDataSet->RemoveDataSource(this);
    // The links let go of the old dataset (its fields, its record window) before they see the new one,
    // also when both are open and the state they see would not change.
    FDataSet = nullptr;
    UpdateState();
  }
  FDataSet = Value;
  if (FDataSet != nullptr) FDataSet->AddDataSource(this);
  UpdateState();
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateState();
}

void TDataSource::Edit() {
  // Limited to dsBrowse, so an edit or insert already under way is not started again.
  if (FAutoEdit && FState == dsBrowse && FDataSet != nullptr) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* DataSet) const {
  // Climbs from the dataset to its master source, then to that source's dataset, and so on.
  // Meeting this source means a loop. The step limit ends a walk through a ring that does not
  // contain this source.
  for (int step = 0; DataSet != nullptr && step < 256; ++step) {
    const TDataSource* master = DataSet->GetDataSource();
    if (master == nullptr) return false;
    if (master == this) return true;
    DataSet = master->DataSet();
  }
  return false;
}

void TDataSource::UpdateState() {
  const TDataSetState state = FEnabled && FDataSet != nullptr ? FDataSet->State() : dsInactive;
  if (state == FState) return;
  const bool wasActive = FState != dsInactive;
  // Stored before anyone is told, because links and handlers read State() while handling the
  // event.
  FState = state;
  NotifyDataLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(this);
  if (!wasActive && state != dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  NotifyDataLinks(Event, Info);
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) {
        const bool fieldEvent = Event == deFieldChange || Event == deRecordChange;
        OnDataChange(this, fieldEvent ? reinterpret_cast<TField*>(Info) : nullptr);
      }
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent Event, std::intptr_t Info) {
  // A link's handler may remove or delete links. The loop runs over a copy and looks each one up
  // in the live list before using its pointer.
  const std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links) {
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) link->DataEvent(Event, Info);
  }
}

void TDataSource::AddDataLink(TDataLink* Link) {
  FDataLinks.push_back(Link);
  Link->FDataSource = this;
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
  const auto it = std::find(FDataLinks.begin(), FDataLinks.end(), Link);
  if (it != FDataLinks.end()) FDataLinks.erase(it);
  Link->FDataSource = nullptr;
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

Integer TDataSource::MaxBufferCount() const {
  // Starts at 1, so a source without links still asks for one record.
  Integer count = 1;
  for (const TDataLink* link : FDataLinks) count = std::max(count, link->BufferCount());
  return count;
}
