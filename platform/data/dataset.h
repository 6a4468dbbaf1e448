// TDataSet, the platform's dataset: the state machine (inactive, browse, edit, insert, set key and the
// temporary calculation and filter states), the ring of record buffers a grid's worth deep, navigation,
// editing, bookmarks, fields and the events in the platform's order. A dataset component (an engine table,
// a query, the tests' in-memory dataset) derives from it and supplies the records through the protected
// virtual methods: it owns the cursor and the layout of each record buffer, the dataset owns the buffers,
// the field list and its data sources. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/data/db_errors.h"
#include "platform/data/db_types.h"
#include "platform/data/field.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

class TDataSource;
class TDataLink;
class TFieldDefs;
class TStream;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;
  AnsiString ClassName() const override { return "TDataSet"; }

  // --- Opening and state ---
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool Value);
  // BeforeOpen, the component's open, the first records, AfterOpen, and AfterScroll when there is a record.
  // A failed open leaves the dataset closed.
  void Open() { SetActive(true); }
  // BeforeClose, the component's close, AfterClose. An unposted edit is dropped without Cancel's events
  // unless the component cancels it in DoBeforeClose.
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }

  // --- Navigation ---
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // The number of records actually moved (negative backwards); stops at either end and sets Eof or Bof.
  Integer MoveBy(Integer Distance);
  bool Eof() const { return FEOF; }
  bool Bof() const { return FBOF; }
  bool IsEmpty() const;
  Integer RecordCount() { CheckActive(); return GetRecordCount(); }
  Integer RecNo() { return GetRecNo(); }
  // Moves to the record of that number; nothing here, the component knows its numbering.
  virtual void SetRecNo(Integer /*Value*/) {}
  bool CanModify() { return GetCanModify(); }

  // --- Editing ---
  // Edit on an empty dataset inserts, as the platform does.
  void Edit();
  void Insert();
  void Append();
  // REQUIRES: dsEdit, dsInsert or dsSetKey, else "Dataset not in edit or insert mode". In dsSetKey both
  // leave the state to the component, which calls them first and then ends its key edit.
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void Refresh();
  // A new record with Values given to its fields in order (Null clears; missing ones keep their initial
  // value), written through InternalAddRecord.
  void InsertRecord(const std::vector<Variant>& Values) { AddRecord(Values, false); }
  void AppendRecord(const std::vector<Variant>& Values) { AddRecord(Values, true); }
  // Posts a modified record, cancels an unmodified one, ends a key edit.
  void CheckBrowseMode();
  // Asks the data links to write their pending control values into the fields (OnUpdateData).
  void UpdateRecord();
  void ClearFields();

  // --- Bookmarks ---
  bool BookmarkAvailable();
  // An empty bookmark when there is no current record.
  TBookmark GetBookmark();
  // Nothing for an empty bookmark.
  void GotoBookmark(const TBookmark& Bookmark);
  void FreeBookmark(TBookmark& Bookmark) { Bookmark.clear(); }
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
  virtual bool BookmarkValid(const TBookmark& /*Bookmark*/) { return false; }
  virtual Integer CompareBookmarks(const TBookmark& /*Bookmark1*/, const TBookmark& /*Bookmark2*/) { return 0; }
  Integer BookmarkSize() const { return FBookmarkSize; }

  // --- Searching (the component fills these in) ---
  virtual bool Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options);
  virtual Variant Lookup(const AnsiString& KeyFields, const Variant& KeyValues, const AnsiString& ResultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return FFound; }

  // --- Filtering (stored here; the component applies them) ---
  const AnsiString& Filter() const { return FFilterText; }
  virtual void SetFilterText(const AnsiString& Value) { FFilterText = Value; }
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool Value) { FFiltered = Value; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(const TFilterRecordEvent& Value) { FOnFilterRecord = Value; }

  // --- Data-aware controls ---
  // Nested pairs; while disabled the data sources hear nothing, and the last EnableControls sends one state
  // change (when the state differs from the one at the first DisableControls) and one dataset change.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  // The master source of a detail dataset; none here.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // Whether this dataset already depends on Source's dataset through master sources.
  bool IsLinkedTo(const TDataSource* Source) const;

  // --- Fields ---
  TFields* Fields() const { return FFields.get(); }
  Integer FieldCount() const { return FFields->Count(); }
  TFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
  TField* FindField(const AnsiString& FieldName) const { return FFields->FindField(FieldName); }
  TField* FieldByName(const AnsiString& FieldName) const { return FFields->FieldByName(FieldName); }
  TField* FieldByNumber(Integer FieldNo) const { return FFields->FieldByNumber(FieldNo); }
  // The fields named in a ';'-separated list; an unknown name raises the field-not-found error.
  void GetFieldList(std::vector<TField*>& List, const AnsiString& FieldNames) const;
  // One name: that field's value; several: an array of their values.
  Variant FieldValues(const AnsiString& FieldNames) const;
  void SetFieldValues(const AnsiString& FieldNames, const Variant& Value);
  // True while the fields were made from FieldDefs at open (and are freed at close).
  bool DefaultFields() const { return FDefaultFields; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }
  Integer CalcFieldsSize() const { return FCalcFieldsSize; }
  Integer BlockReadSize() const { return FBlockReadSize; }
  virtual void SetBlockReadSize(Integer Value) { FBlockReadSize = Value; }
  // The field definitions, read through the component (from the open cursor, or by an information-only
  // open when closed).
  virtual void InitFieldDefs();

  // --- What fields call ---
  // Whether the field has a value in the record of the state; copies its native value into Buffer when
  // given. The component answers for its buffers; the base knows none.
  virtual bool GetFieldData(TField* Field, void* Buffer);
  virtual bool GetFieldData(Integer FieldNo, void* Buffer);
  // As above in the native form or in the field form (converted through DataConvert).
  bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat);
  // Stores a native value (nullptr: clears) into the record of the state and reports the change.
  virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
  void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat);
  // Native <-> field form: date (int32 day number, day 1 = 0001-01-01) and time (int32 milliseconds of the
  // day) and date-time (double milliseconds since 0001-01-01) to TDateTime; TBcd to Currency.
  virtual void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative);
  // A stream over a BLOB field of the record of the state; the caller frees it. None here.
  virtual TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode);
  // The BLOB's bytes (read through CreateBlobStream here); the result is the size.
  virtual Integer GetBlobFieldData(Integer FieldNo, TBlobByteData& Buffer);
  virtual void CloseBlob(TField* /*Field*/) {}
  // The field's value in a temporary state (dsOldValue, dsCurValue, dsNewValue).
  virtual Variant GetStateFieldValue(TDataSetState State, TField* Field);
  virtual void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value);
  // Tells the data sources (and through them the controls) what happened. Info is a TField* for field
  // events and a scroll distance for deDataSetScroll.
  virtual void DataEvent(TDataEvent Event, std::intptr_t Info);

  // Whether the field is one of the current index's fields (TField::IsIndexField); none here.
  virtual bool GetIsIndexField(TField* /*Field*/) { return false; }
  // Reads the active record into Buffer when there is one (a component that can re-read it says so).
  virtual bool GetCurrentRecord(TRecordBuffer /*Buffer*/) { return false; }
  // The master's link fields and this dataset's matching fields, for a detail dataset; none here.
  virtual void GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
    MasterFields.clear();
    DetailFields.clear();
  }

  // --- Record buffers ---
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  TRecordBuffer TempBuffer() const { return FTempBuffer; }
  Integer BufferCount() const { return FBufferCount; }

  // --- Events, in the platform's order of firing ---
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

 protected:
  // --- The component's part ---
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
  // Reads the record at (gmCurrent), after (gmNext) or before (gmPrior) the cursor into Buffer and moves
  // the cursor onto it; grBOF / grEOF at the ends. DoCheck: raise read errors instead of answering grError.
  // A component calls GetCalcFields(Buffer) for a record it read.
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual Word GetRecordSize() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  // The cursor to before the first record / after the last.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  // Writes the active buffer. The base checks the required fields; components call it first.
  virtual void InternalPost();
  // Whether InternalPost writes an appended record wherever the cursor stands (placing it and the cursor
  // itself): then Append moves the cursor past the last record only when something asks for the position.
  virtual bool PostPlacesAppendedRecord() { return false; }
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append) = 0;
  virtual void InternalRefresh() {}
  virtual void InternalGotoBookmark(const void* Bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
  // Deals with an exception that must not leave the place it was raised in (a filter callback, a stream
  // being freed): the component hands it to the program's handler.
  virtual void InternalHandleException() = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
  virtual void GetBookmarkData(TRecordBuffer Buffer, void* Data) = 0;
  virtual void SetBookmarkData(TRecordBuffer Buffer, const void* Data) = 0;
  virtual bool FindRecord(bool /*Restart*/, bool /*GoForward*/) { return false; }
  virtual Integer GetRecordCount() { return -1; }
  virtual Integer GetRecNo() { return -1; }
  virtual bool IsSequenced() { return false; }
  virtual bool GetCanModify() { return true; }

  // --- Platform steps a component may extend ---
  virtual void OpenCursor(bool InfoQuery);
  virtual void CloseCursor();
  virtual void InitRecord(TRecordBuffer Buffer);
  virtual void ClearCalcFields(TRecordBuffer /*Buffer*/) {}
  // The calculated and lookup fields of Buffer, in dsCalcFields.
  virtual void GetCalcFields(TRecordBuffer Buffer);
  virtual void CalculateFields(TRecordBuffer Buffer);
  virtual void CreateFields();
  virtual void DestroyFields();
  // Gives data fields their numbers from FieldDefs and calculated fields their place in the calculated area.
  virtual void BindFields(bool Binding);
  virtual TFieldClass GetFieldClass(TFieldType FieldType) const { return DefaultFieldClass(FieldType); }
  virtual void DefChanged(TObject* /*Sender*/) {}
  virtual void UpdateIndexDefs() {}
  virtual void SetBufListSize(Integer Value);
  virtual Integer GetNextRecords();
  virtual Integer GetPriorRecords();
  bool GetNextRecord();
  bool GetPriorRecord();
  virtual void ClearBuffers();
  void Resync(TResyncMode Mode);
  // The cursor no longer stands on a buffer's record; the next UpdateCursorPos puts it back.
  void CursorPosChanged() { FCurrentRecord = -1; }
  void UpdateCursorPos();
  virtual void FreeFieldBuffers();

  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnCalcFields();
  virtual void DoOnNewRecord();

  // --- Helpers for components ---
  void SetState(TDataSetState Value);
  // A state without telling anyone (field access in another record); pair with RestoreState.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);
  void SetModified(bool Value) { FModified = Value; }
  void SetBookmarkSize(Integer Value) { FBookmarkSize = Value; }
  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify();
  // Runs Operation; an EDatabaseError goes to ErrorEvent, whose Action decides: daFail raises it again,
  // daAbort raises EAbort, daRetry runs Operation again.
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
  void CheckRequiredFields();
  Integer RecordCountInBuffers() const { return FRecordCount; }
  Integer ActiveRecordIndex() const { return FActiveRecord; }
  void SetCalcBuffer(TRecordBuffer Buffer) { FCalcBuffer = Buffer; }
  // What FindFirst and the others answer last (Found).
  void SetFound(bool Value) { FFound = Value; }

 private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;
  friend class TFieldDef;
  friend class TDefCollection;
  friend class TIndexDefs;

  void DoInternalOpen();
  void OpenWithEvents();
  void CloseWithEvents();
  void BeginInsertAppend();
  void EndInsertAppend();
  // Gives up the record being inserted: back to dsBrowse on the records around it.
  void DropNewRecord();
  void AddRecord(const std::vector<Variant>& Values, bool Append);
  void SetCurrentRecord(Integer Index);
  void MoveBuffer(Integer From, Integer To);
  void UpdateCalcFields();
  void CalcLookupValue(TField* Field);
  void SetActiveRecord(Integer Value) { FActiveRecord = Value; }
  void UpdateBufferCount();
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void NotifySources(TDataEvent Event, std::intptr_t Info);

  TDataSetState FState = dsInactive;
  std::unique_ptr<TFields> FFields;
  std::unique_ptr<TFieldDefs> FFieldDefs;
  std::vector<TDataSource*> FDataSources;
  // The ring: FBuffers[0 .. FBufferCount] (the last one is the spare a new record is read into);
  // FRecordCount of them hold records, FActiveRecord is the current one, FCurrentRecord the one the
  // cursor stands on (-1 when unknown).
  std::vector<TRecordBuffer> FBuffers;
  Integer FBufferCount = 0;
  Integer FRecordCount = 0;
  Integer FActiveRecord = 0;
  Integer FCurrentRecord = -1;
  // How far the records moved towards index 0 during the current scroll (see dataset_buffers.cpp).
  Integer FRingShift = 0;
  TRecordBuffer FTempBuffer = nullptr;
  TRecordBuffer FCalcBuffer = nullptr;
  Integer FBookmarkSize = 0;
  Integer FCalcFieldsSize = 0;
  bool FInternalCalcFields = false;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FFound = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  Integer FBlockReadSize = 0;
  Integer FDisableCount = 0;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  AnsiString FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions;
  TFilterRecordEvent FOnFilterRecord;
};
