// TDataLink, what a data-aware control (or a detail dataset) holds to follow a data source: it hears the
// dataset's events as ActiveChanged, EditingChanged, DataSetChanged, DataSetScrolled, RecordChanged and
// UpdateData, and sees BufferCount records of the dataset's ring as a window around the active one.
// TMasterDataLink is the link of a detail dataset: it resolves its master fields and calls OnMasterChange
// when the master moves or one of those fields changes, OnMasterDisable when the master goes away.
// A link belongs to its control or dataset; main thread only.
#pragma once

#include <vector>

#include "platform/data/db_types.h"
#include "platform/rtl/classes.h"

class TDataSet;
class TDataSource;
class TField;

class TDataLink : public TPersistent {
 public:
  TDataLink() = default;
  ~TDataLink() override;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  AnsiString ClassName() const override { return "TDataLink"; }

  TDataSource* DataSource() const { return FDataSource; }
  // With DataSourceFixed set a change raises "DataSource cannot be changed".
  void SetDataSource(TDataSource* Value);
  bool DataSourceFixed() const { return FDataSourceFixed; }
  void SetDataSourceFixed(bool Value) { FDataSourceFixed = Value; }
  TDataSet* DataSet() const;
  // The source shows an open dataset.
  bool Active() const { return FActive; }
  // The dataset is in an edit state and the link is not read-only.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // The active record's place in the link's window (0 .. BufferCount - 1); setting it makes another record
  // of the window the one fields read (a grid painting its rows puts it back afterwards).
  Integer ActiveRecord() const;
  void SetActiveRecord(Integer Value);
  // Records the link wants to see at once (a grid's rows); the dataset keeps the largest any link asks.
  Integer BufferCount() const { return FBufferCount; }
  void SetBufferCount(Integer Value);
  // Records in the window.
  Integer RecordCount() const;
  // Asks the source to put the dataset into dsEdit; whether the link is editing afterwards.
  bool Edit();
  // Writes the control's pending value (UpdateData) without hearing of its own change.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // Distance: how many records the window moved (positive towards the end).
  virtual void DataSetScrolled(Integer /*Distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*Field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void UpdateState();
  void SetActive(bool Value);
  void SetEditing(bool Value);
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  Integer FFirstRecord = 0;
  Integer FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
  bool FDataSourceFixed = false;
};

class TMasterDataLink : public TDataLink {
 public:
  // ADataSet: the detail dataset the link serves.
  explicit TMasterDataLink(TDataSet* ADataSet) : FDetail(ADataSet) {}
  AnsiString ClassName() const override { return "TMasterDataLink"; }
  TDataSet* DetailDataSet() const { return FDetail; }
  // The master's link fields, ';'-separated; resolved while the link is active (an unknown name raises the
  // master's field-not-found error).
  const AnsiString& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const AnsiString& Value);
  const std::vector<TField*>& Fields() const { return FFields; }

  TNotifyEvent OnMasterChange;
  TNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  // The detail posts or cancels its pending edit before the master moves.
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* Field) override;

 private:
  TDataSet* FDetail;
  AnsiString FFieldNames;
  std::vector<TField*> FFields;
};
