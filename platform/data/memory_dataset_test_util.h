// TMemoryDataSet, a dataset component over a vector of rows for the tests of the data-access layer. It
// implements every override a real component supplies (buffers, fetching with filters, bookmarks, posting,
// deleting, BLOB streams, the old-value, filter, calculation and key states, Locate and Lookup, a master
// link) without any shortcut around the platform, so the tests drive the platform as an engine table
// would. Its overrides write their names into Trace when one is given; faults can be injected.
#pragma once

#include <memory>
#include <vector>

#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field_defs.h"

struct TMemColumn {
  AnsiString Name;
  TFieldType Type;
  Integer Size;
  bool Required;
};

class TMemoryDataSet : public TDataSet {
 public:
  struct TCell {
    bool Null = true;
    std::vector<Byte> Bytes;  // the native value
    AnsiString Blob;          // BLOB kinds
  };
  struct TRow {
    Integer Id = 0;
    std::vector<TCell> Cells;
  };

  explicit TMemoryDataSet(TComponent* AOwner = nullptr);
  ~TMemoryDataSet() override;
  AnsiString ClassName() const override { return "TMemoryDataSet"; }

  // The table's columns, in field-number order; set while closed.
  std::vector<TMemColumn> Columns;
  // The overrides the platform called, in order (only when set).
  std::vector<AnsiString>* Trace = nullptr;
  // The next post / delete / edit raises EDatabaseError with this text (then the fault clears).
  AnsiString FailNextPost, FailNextDelete, FailNextEdit;
  bool ReadOnlyTable = false;

  const std::vector<TRow>& Rows() const { return FRows; }
  // Another user's delete: the row goes without the dataset knowing.
  void EraseRowById(Integer Id);

  // A key edit on column KeyColumn: SetKey enters dsSetKey, Post keeps the key, GotoKey finds it.
  Integer KeyColumn = 0;
  void SetKey();
  bool GotoKey();
  void Post() override;
  void Cancel() override;

  // Master/detail: the first DetailFieldCount columns must equal the master's MasterFields.
  TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
  void SetMasterSource(TDataSource* Value);
  void SetMasterFields(const AnsiString& Value) { FMasterLink.SetFieldNames(Value); }
  TDataSource* GetDataSource() const override { return MasterSource(); }

  void SetRecNo(Integer Value) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  Integer CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
  bool Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
  Variant Lookup(const AnsiString& KeyFields, const Variant& KeyValues, const AnsiString& ResultFields) override;
  void SetFiltered(bool Value) override;
  void SetFilterText(const AnsiString& Value) override;
  void SetFilterOptions(TFilterOptions Value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& Value) override;

  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

  // For tests of the ring: the buffer count the dataset keeps.
  Integer RingSize() const { return BufferCount(); }

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  Word GetRecordSize() override { return static_cast<Word>(Columns.size()); }
  bool IsCursorOpen() const override { return FOpen; }
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalRefresh() override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void InternalHandleException() override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  Integer GetRecordCount() override;
  Integer GetRecNo() override;
  bool GetCanModify() override { return !ReadOnlyTable; }
  void DoBeforeClose() override;
  void DoBeforeDelete() override;
  void DoOnNewRecord() override;

 private:
  friend class TMemBlobStream;
  struct TMemRecord;
  static TMemRecord* Rec(TRecordBuffer Buffer) { return reinterpret_cast<TMemRecord*>(Buffer); }
  void Note(const AnsiString& What) {
    if (Trace != nullptr) Trace->push_back(What);
  }
  TMemRecord* RecordBufferOfState();
  bool Visible(Integer Index);
  bool MatchesFilterText(TMemRecord* Record);
  bool MatchesRange(const TRow& Row) const;
  void LoadRow(Integer Index, TMemRecord* Record);
  Integer IndexOfId(Integer Id) const;
  Integer FindRow(const std::vector<TField*>& Fields, const Variant& Values, TLocateOptions Options);
  void WriteRecord(TMemRecord* Record);
  void MasterChanged(TObject* Sender);
  void MasterDisabled(TObject* Sender);

  std::vector<TRow> FRows;
  Integer FNextId = 1;
  Integer FNextAutoInc = 1;
  Integer FCursor = -1;  // -1: before the first row; FRows.size(): after the last
  bool FOpen = false;
  TMemRecord* FFilterRecord = nullptr;
  TMemRecord* FOldRecord = nullptr;
  TMemRecord* FKeyRecord = nullptr;
  TMemRecord* FKeySaved = nullptr;
  // The master's values the first columns must have (empty: no range).
  std::vector<Variant> FRange;
  TMasterDataLink FMasterLink;
};

// Records every event of a dataset (and optionally of a data source) as "BeforeOpen", "OnNewRecord",
// "source:StateChange dsInsert", "source:DataChange Name" ... so tests compare the order with a list.
class TEventTrace {
 public:
  void Attach(TDataSet* DataSet);
  void Attach(TDataSource* Source);
  std::vector<AnsiString> Take() {
    std::vector<AnsiString> taken;
    taken.swap(Log);
    return taken;
  }
  std::vector<AnsiString> Log;
};

const char* StateName(TDataSetState State);
