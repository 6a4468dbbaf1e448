// TDataSource, the component between one dataset and the data links of controls and detail datasets: it
// passes the dataset's events on to its links and raises OnStateChange, OnDataChange and OnUpdateData.
// A data source does not own its dataset or its links; either side may be freed first. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/data/db_types.h"
#include "platform/rtl/classes.h"

class TDataSet;
class TDataLink;
class TField;

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;
  AnsiString ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return FDataSet; }
  // A dataset that already depends on this source (through master sources) is refused with
  // "Circular data links are not allowed".
  void SetDataSet(TDataSet* Value);
  // A disabled source shows its links an inactive dataset.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Whether a control's edit puts the dataset into dsEdit by itself.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  // The dataset's state as the links see it: dsInactive without an enabled, open dataset.
  TDataSetState State() const { return FState; }
  // Puts a browsing dataset into dsEdit when AutoEdit is on.
  void Edit();
  // Whether DataSet depends on this source's dataset through master sources.
  bool IsLinkedTo(const TDataSet* DataSet) const;
  Integer DataLinkCount() const { return static_cast<Integer>(FDataLinks.size()); }

  // OnStateChange after the state the links see changed; OnDataChange(Field) after a field (Field) or the
  // record, the records or the layout (Field nullptr) changed, and once when the dataset opens;
  // OnUpdateData when the dataset asks the controls to write their pending values (Post).
  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void NotifyDataLinks(TDataEvent Event, std::intptr_t Info);
  void UpdateState();
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);
  Integer MaxBufferCount() const;

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = dsInactive;
};
