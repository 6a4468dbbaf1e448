// The engine's dataset classes: TROVADABaseDataSet (the cursor reference), TROVADADataSet (record buffers,
// filters and key buffers over one TDataCursor) and TROVADADBDataSet (the binding to a database component).
// The platform's TDataSet keeps the buffer ring, the state machine and the fields; these classes supply the
// records, bookmarks and field values and turn edits into cursor writes. Main thread only.
//
// Record buffer (BufferSize bytes, allocated zero-filled):
// | offset                    | size            | item                                                   |
// |---------------------------|-----------------|--------------------------------------------------------|
// | 0                         | RecordSize      | the cursor's record image                              |
// | RecordSize                | CalcFieldsSize  | calculated fields: a has-value byte, then the value    |
// | RecordInfoOffset          | 4               | record number (int32; 0 for a new record)              |
// | RecordInfoOffset + 4      | 1               | bookmark flag (TBookmarkFlag)                          |
// | BookmarkOffset            | BookmarkSize    | the cursor's position key (TDataCursor::GetKeySize)    |
//
// Key buffer: TKeyBufferHeader, then a record image of RecordSize bytes.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "db/engine/definitions.h"
#include "platform/data/dataset.h"
#include "platform/data/provider.h"
#include "platform/rtl/sys_types.h"

class TDataCursor;
class TDataDirectory;
class TFilter;
class TROVADADatabase;
class TROVADADataSetUpdateObject;
class TROVADASession;
class TStream;

// The platform database errors the datasets raise.
inline constexpr const char* SCreateCursorError = "Error creating table handle";
inline constexpr const char* SNotEditing = "Table is not in edit or insert mode";
inline constexpr const char* SNotIndexField = "Field '%s' is not in the current index";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SDataSetDatabaseOpen = "Cannot perform this operation on an open database";

// The engine result codes a record read answers with.
constexpr Word kResultBOF = 8705;
constexpr Word kResultEOF = 8706;
constexpr Word kResultNoCurrentRecord = 8709;
constexpr Integer kOtherExceptionCode = 11047;

constexpr Integer kKeyBufferCount = 6;
constexpr Integer kMaxActiveIndexFields = 128;
// Field numbers of the active index information for the system fields.
constexpr Word kIndexFieldRecordID = 0xFFFF;
constexpr Word kIndexFieldRecordHash = 0xFFFE;

// The database use flags of a TROVADADBDataSet.
constexpr Integer kFlagCursorOpen = 0;
constexpr Integer kFlagFileOperation = 3;
constexpr Integer kFlagReadingFields = 4;
constexpr Integer kFlagReadingIndexes = 5;
constexpr Integer kFlagProviderTransaction = 6;

// The information part of a record buffer.
struct TRecordInfo {
  Integer RecordNumber;
  Byte BookmarkFlag;
};

// The header of a key buffer; the record image follows it.
struct TKeyBufferHeader {
  bool Modified;
  Integer FieldCount;
};

// The index the cursor reads records in, as the dataset needs it.
struct TActiveIndexInfo {
  Integer FieldCount = 0;
  std::array<Word, kMaxActiveIndexFields> FieldNumbers{};
  SmallInt KeyLength = 0;
  bool CaseInsensitive = false;
};

class TROVADABaseDataSet : public TDataSet {
 public:
  explicit TROVADABaseDataSet(TComponent* AOwner) : TDataSet(AOwner) {}
  AnsiString ClassName() const override { return "TROVADABaseDataSet"; }
  // Present exactly while the dataset's cursor is open.
  TDataCursor* Cursor() const { return FCursor; }

  // The record buffer field access uses in the current state; false when there is none.
  virtual bool GetActiveRecordBuffer(TRecordBuffer& Buffer) = 0;

 protected:
  // One platform field definition from converted engine values; nothing for ftUnknown. An ftAutoInc
  // definition is never Required.
  virtual void AddFieldDefinition(const TFieldDefValues& Values);

  TDataCursor* FCursor = nullptr;
};

// Applies one change a provider hands over; UpdateAction starts as uaFail and uaApplied says it was applied.
using TUpdateRecordEvent =
    std::function<void(TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;

class TROVADADataSet : public TROVADABaseDataSet, public IProviderSupport {
 public:
  explicit TROVADADataSet(TComponent* AOwner);
  ~TROVADADataSet() override;
  AnsiString ClassName() const override { return "TROVADADataSet"; }

  bool GetActiveRecordBuffer(TRecordBuffer& Buffer) override;

  // Writes the table's buffers when the cursor holds the table exclusively outside a transaction, then
  // asks the system to write the files.
  void FlushBuffers();
  Integer FetchCount() const { return FFetchCount; }
  // Counts <= 0 and the current count change nothing.
  void SetFetchCount(Integer Count);
  bool AutoDisplayLabels() const { return FAutoDisplayLabels; }
  void SetAutoDisplayLabels(bool Value);
  bool CopyOnAppend() const { return FCopyOnAppend; }
  void SetCopyOnAppend(bool Value) { FCopyOnAppend = Value; }

  // ---- Platform overrides ----
  bool GetCurrentRecord(TRecordBuffer Buffer) override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  bool GetFieldData(Integer FieldNo, void* Buffer) override;
  using TDataSet::GetFieldData;
  void SetFieldData(TField* Field, const void* Buffer) override;
  using TDataSet::SetFieldData;
  void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) override;
  void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) override;
  bool GetIsIndexField(TField* Field) override;
  void SetBlockReadSize(Integer Value) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  Integer CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
  void SetRecNo(Integer Value) override;
  void Post() override;
  void Cancel() override;

  // ---- Provider support (provider_dataset.cpp) ----
  TUpdateRecordEvent OnUpdateRecord;
  TROVADADataSetUpdateObject* UpdateObject() const { return FUpdateObject; }
  // Links Value to this dataset alone: a dataset it served before loses it.
  void SetUpdateObject(TROVADADataSetUpdateObject* Value);
  // An engine error keeps its code in the update error.
  std::unique_ptr<EUpdateError> PSGetUpdateException(std::exception_ptr E, const EUpdateError* Prev) override;
  bool PSIsSQLSupported() override { return true; }
  void PSReset() override;
  // Through OnUpdateRecord; false without a handler.
  bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) override;

  // ---- BLOB access (through the cursor's BLOB operations) ----
  TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  Integer GetBlobFieldData(Integer FieldNo, TBlobByteData& Buffer) override;
  void CloseBlob(TField* Field) override;

  // ---- Filters, find and locate ----
  void SetFilterText(const AnsiString& Value) override;
  void SetFilterOptions(TFilterOptions Value) override;
  void SetFiltered(bool Value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& Value) override;
  bool Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
  Variant Lookup(const AnsiString& KeyFields, const Variant& KeyValues, const AnsiString& ResultFields) override;

 protected:
  bool FindRecord(bool Restart, bool GoForward) override;
  void ActivateFilters();
  void DeactivateFilters();
  TFilter* CreateExpressionFilter(const AnsiString& Text, TFilterOptions Options);
  TFilter* CreateCallbackFilter();
  // Slot: FExpressionFilter or FCallbackFilter.
  void ReplaceFilter(TFilter*& Slot, TFilter* NewFilter);
  void UpdateFilter(const AnsiString& Text, TFilterOptions Options);
  void SetFindFiltering(bool Flag);
  // The cursor's callback filter (the cursor's callback form); UserData is the TROVADADataSet as a TObject.
  // An exception of OnFilterRecord passes on and stops the cursor operation.
  static bool FilterRecordCallback(void* UserData, Integer RecordSize, const Byte* Record, Integer PhysicalRecordNo);
  bool LocateRecord(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options);

  TDataSet* PSDataSet() override { return this; }
  TROVADADataSetUpdateObject* FUpdateObject = nullptr;

  TFilter* FExpressionFilter = nullptr;  // owned by the cursor
  TFilter* FCallbackFilter = nullptr;    // owned by the cursor
  bool FFindFiltering = false;
  TRecordBuffer FFilterBuffer = nullptr;  // the record of dsFilter
  std::vector<char> FFilterRecordCopy;     // OnFilterRecord's copy of the cursor's record
  // The record a key search found, read under the search's own change check; while FFoundRecordReady, the
  // resynchronisation after the search takes it as the current record instead of reading it again.
  std::vector<Byte> FFoundRecord;
  bool FFoundRecordReady = false;
  struct TSavedViewState {
    bool Filtered = false;
    bool FindFiltering = false;
    AnsiString FilterText;
    TFilterOptions FilterOptions;
    TFilter* ExpressionFilter = nullptr;
    TFilter* CallbackFilter = nullptr;
  } FSavedView;

 public:
  // ---- Key buffers, ranges and master/detail ----
  // SetKey clears the search key buffer and edits it in dsSetKey; EditKey edits it as it stands.
  void SetKey();
  void EditKey();
  // To the record of exactly the search key (over its first KeyFieldCount fields, 0 all); false, and the
  // position unchanged, when there is none.
  bool GotoKey();
  // To the first record at or after the search key.
  void GotoNearest();
  // The values go into the leading fields of the active index (fewer values: a partial key).
  bool FindKey(const std::vector<Variant>& KeyValues);
  void FindNearest(const std::vector<Variant>& KeyValues);
  Integer KeyFieldCount() const;
  void SetKeyFieldCount(Integer Value);

 protected:
  void SetKeyFields(const std::vector<Variant>& KeyValues);
  bool GotoSearchKey(bool Nearest);
  void AllocateKeyBuffers();
  void InitKeyBuffer(Byte* Buffer);
  void FreeKeyBuffers();
  void SaveKeyBuffers();
  void RestoreKeyBuffers();
  void SetKeyBuffer(Integer Index, bool Clear);
  void PostKeyBuffer(bool Commit);
  TField* GetIndexField(Integer Position);
  void SetIndexFieldValue(Integer Position, TField* Source);
  void SetLinkRange(const std::vector<TField*>& Fields);
  bool ApplyRangeBuffers();
  bool ResetRangeBuffers();
  // The size of a key buffer: header and record image.
  Integer KeyBufferSize() const { return static_cast<Integer>(sizeof(TKeyBufferHeader)) + FRecordSize; }

  std::array<Byte*, kKeyBufferCount> FKeyBuffers{};
  std::array<Byte*, kKeyBufferCount> FSavedKeyBuffers{};
  Byte* FCurrentKeyBuffer = nullptr;

  // ---- Dataset core ----
 protected:
  // Virtual operations 3-16.
  virtual void SaveViewState();
  virtual void ResetViewState();
  virtual void RestoreViewState();
  // A new, unopened-or-opened cursor; none here.
  virtual TDataCursor* CreateCursor() { return nullptr; }
  virtual void DestroyCursor();
  virtual Integer GetCursorRecordCount();
  virtual void ClearFieldDefs();
  virtual void ApplyCursorSettings() {}
  virtual void ApplyDisplayLabels();
  virtual void ApplyFieldOrigins();
  virtual void ImportTable(const AnsiString& FileName, char Delimiter, bool ReadHeaders,
                           const AnsiString& FieldsToImport, const AnsiString& DateFormat,
                           const AnsiString& TimeFormat, char DecimalSeparator) = 0;
  virtual void ExportTable(const AnsiString& FileName, char Delimiter, bool WriteHeaders,
                           const AnsiString& FieldsToExport, const AnsiString& DateFormat,
                           const AnsiString& TimeFormat, char DecimalSeparator) = 0;
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;

  // Record size and bookmark size from the cursor when Reread, then the offsets and the buffer size.
  void ComputeBufferLayout(bool Reread);
  void ReadIndexInfo();
  void SwitchIndex(const AnsiString& Name);
  void AllocateOldValuesBuffer();
  void FreeOldValuesBuffer();
  TRecordInfo* RecordInfo(TRecordBuffer Buffer) const {
    return reinterpret_cast<TRecordInfo*>(Buffer + FRecordInfoOffset);
  }
  // Whether the cursor is a query's result cursor (its query frees it).
  bool IsResultCursor() const;

  // ---- TDataSet's component part ----
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  Word GetRecordSize() override { return FRecordSize; }
  bool IsCursorOpen() const override { return FCursor != nullptr; }
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  // The cursor's append puts the record in its place in the index and the cursor on it.
  bool PostPlacesAppendedRecord() override { return true; }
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
  Integer GetRecordCount() override;
  Integer GetRecNo() override;
  bool IsSequenced() override;
  bool GetCanModify() override { return FCanModify; }
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void InitRecord(TRecordBuffer Buffer) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  Integer GetNextRecords() override;
  Integer GetPriorRecords() override;
  void DoBeforeClose() override;
  void DoBeforeDelete() override;
  void DoOnNewRecord() override;

  Word FRecordSize = 0;
  Word FRecordInfoOffset = 0;
  Word FBookmarkOffset = 0;
  Word FBufferSize = 0;
  std::vector<char> FOldValuesBuffer;  // the record of dsOldValue
  TActiveIndexInfo FIndexInfo;
  bool FCanModify = false;
  Integer FFetchCount = 1;
  bool FAutoDisplayLabels = false;
  bool FCopyOnAppend = false;

 private:
  // A data field's value in the record of the state, as GetFieldData(FieldNo) gives it.
  bool ReadDataField(Integer FieldNo, void* Buffer);
  // Frees the BLOBs the cursor opened for Buffer's record.
  void ReleaseRecordBlobs(TRecordBuffer Buffer);
  // The cursor's fetch count raised to cover the buffer ring around a refill.
  template <typename TRefill>
  Integer WithRingFetchCount(TRefill Refill);
};

class TROVADADBDataSet : public TROVADADataSet {
 public:
  explicit TROVADADBDataSet(TComponent* AOwner) : TROVADADataSet(AOwner) {}
  ~TROVADADBDataSet() override;
  AnsiString ClassName() const override { return "TROVADADBDataSet"; }

  const AnsiString& DatabaseName() const { return FDatabaseName; }
  // '/' becomes '\'; refused while the dataset holds its database.
  virtual void SetDatabaseName(const AnsiString& Value);
  const AnsiString& SessionName() const { return FSessionName; }
  virtual void SetSessionName(const AnsiString& Value);
  // The database component while any use flag is set.
  TROVADADatabase* Database() const { return FDatabase; }
  // The database's open directory, or none.
  TDataDirectory* DataDirectory() const;

  // Virtual operations 17-18: closes the dataset for its closing database; sets or clears one use flag and
  // answers whether it was set before (the first flag opens the database, the last releases it).
  virtual void CloseForDatabase() { Close(); }
  virtual bool SetDatabaseFlag(Integer Flag, bool Value);
  Word DatabaseFlags() const { return FDatabaseFlags; }

  // ---- Provider support (provider_dataset.cpp) ----
  bool PSIsSQLBased() override { return false; }
  AnsiString PSGetQuoteChar() override { return "\""; }
  bool PSInTransaction() override;
  // Between these two the dataset holds its database (use flag 6).
  void PSStartTransaction() override;
  void PSEndTransaction(bool Commit) override;
  // Runs SQL as it stands through the dataset's database, the values of Params going in as its named
  // parameters; ResultSet, when given, receives the query that ran it, open on a SELECT's result.
  Integer PSExecuteStatement(const AnsiString& SQL, TParams* Params,
                             std::unique_ptr<TDataSet>* ResultSet = nullptr) override;

 protected:
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void ResolveDatabaseSession();
  // Sets Flag for the life of the object, clearing it again (also on failure) unless it was set before.
  class TFlagScope {
   public:
    TFlagScope(TROVADADBDataSet* DataSet, Integer Flag) : FDataSet(DataSet), FFlag(Flag) {
      FWasSet = DataSet->SetDatabaseFlag(Flag, true);
    }
    ~TFlagScope() {
      if (!FWasSet) FDataSet->SetDatabaseFlag(FFlag, false);
    }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

   private:
    TROVADADBDataSet* FDataSet;
    Integer FFlag;
    bool FWasSet = false;
  };

 private:
  void OpenDatabase();
  void CloseDatabase();

  Word FDatabaseFlags = 0;
  TROVADADatabase* FDatabase = nullptr;
  TROVADASession* FDatabaseSession = nullptr;
  AnsiString FDatabaseName;
  AnsiString FSessionName;
};
