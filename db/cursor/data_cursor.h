// TDataCursor: the engine's table cursor. Every dataset, statement and maintenance operation works on a table
// through one cursor; the cursor owns its copies of the field definitions, its record and page buffers, its
// filters and its expression parser, and shares the open TDataTable with the other cursors of its database.
// A cursor is used by one thread at a time; its remote requests are serialised by its session's lock.
//
// Every public operation has a local road (on the shared TDataTable) and a remote road (one request to the
// server, RemoteHandle first: TRemoteCursor, remote_cursor.h), to which it forwards once. A remote request item
// is a 4-byte length followed by that many bytes. Behind the face, the local record writes are the record
// writer's (record_writer.h), and repair, upgrade, alter, optimize and copy, import and export run as routines
// over the cursor (table_maintenance.h); the index walk (pages, descents, steps, the filtered key list) is
// TIndexWalk (index_walk.h). The header stays one piece because it is the face: every public operation the
// datasets, statements and server call, and the state its collaborators share.
//
// Record buffer (RecordSize bytes):
// | offset | size | item                                                                            |
// |--------|------|---------------------------------------------------------------------------------|
// | 0      | 1    | status (GetRecordFlags): 1 free, 3 written by a ChangeMarking cursor             |
// | 1      | 4    | link (GetRecordLink): next free record, or the record's own number               |
// | 5      | 4    | RecordID, signed (system field -1, no NULL byte)                                 |
// | 9      | 16   | RecordHash (system field -2, no NULL byte)                                       |
// | 25     |      | each stored field: a NULL byte (1 value, 0 NULL), then its physical size bytes   |
// A BLOB field's 8 value bytes: the first block number (negative: an open in-memory BLOB buffer), then the
// 4-byte BLOB stamp. Computed fields of a result cursor lie after the stored part.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/cursor/index_walk.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "db/storage/index_keys.h"
#include "db/storage/system_services.h"
#include "platform/rtl/sys_types.h"

class TBlobBuffer;
class TBlock;
class TBufferCursor;
class TDataCursor;
class TDataDirectory;
class TDataSession;
class TDataTable;
class TExpToken;
class TExpressionParser;
class TExpressionVerifier;
class TFilter;
class TFilterHost;
class TLocaleStringList;
class TPage;
class TPositionReads;
class TRecord;
class TRecordsBitmap;
class TRemoteCursor;
class TRecordWriter;
class TRemoteRequestChannel;
class TStrings;

constexpr Integer kMaxCursorFields = 1024;
constexpr Integer kMaxCursorFilters = 64;
constexpr Integer kMaxPathDepth = 64;
constexpr Integer kRecordBufferCount = 4;
constexpr Integer kRequestHeaderSize = 27;
constexpr Integer kRecordHeaderSize = 25;  // status, link, RecordID, RecordHash
constexpr Integer kActiveIndexNotChosen = 128;
constexpr Integer kPhysicalOrderIndex = 255;

// The record buffers of a cursor (their use belongs to record reading and writing).
constexpr Integer rbCurrent = 0;
constexpr Integer rbEdit = 1;
constexpr Integer rbOld = 2;
constexpr Integer rbScratch = 3;

// Request codes the cursor sends itself.
constexpr Word kRequestCreateCursor = 140;
constexpr Word kRequestOpenCursor = 150;
constexpr Word kRequestCloseCursor = 160;
constexpr Word kRequestFreeCursor = 170;
constexpr Word kRequestRefresh = 330;
constexpr Word kRequestGetDataHeader = 440;
constexpr Word kRequestTextIndexParams = 710;
constexpr Word kRequestCallbackResponse = 780;
// The reply code of a server asking the client back during a request.
constexpr Word kReplyCallback = 11284;

// A cursor's copy of a field definition: the stored items and the items the engine keeps only in memory
// (offsets 481 on of the stored form, never read back).
struct TCursorField : TFieldDescriptor {
  // The expression of a computed field (NoSpace set): owned by the cursor for remote cursors, else by the
  // query that made the cursor.
  TExpToken* Expression = nullptr;
  // Where a cursor field comes from: "table.field", the table's field number (0 none) and the database.
  AnsiString OriginName;
  Integer OriginFieldNo = 0;
  AnsiString OriginDatabase;
};

// Callback procedures, each called with the user object it was set with.
using TMaintenanceProgressProc = std::function<void(TObject* User, const AnsiString& Text, Integer Percent)>;
using TMaintenanceLogProc = std::function<void(TObject* User, const AnsiString& Text)>;
using TProgressProc = std::function<void(TObject* User, Integer Percent)>;
// The two flags are the caller's answer (go on, and keep asking).
using TDataLostProc =
    std::function<void(TObject* User, Byte Cause, const AnsiString& Context, bool& FlagA, bool& FlagB)>;
// What a data-lost callback is asked about (the context: the index name for a key violation, else the field).
enum TDataLossCause : Byte {
  dlUnknown = 0,
  dlKeyViolation = 1,
  dlValidityCheckFail = 2,
  dlFieldDeletion = 3,
  dlFieldConversion = 4,
};
// Called for a trigger or record error the server reports during a request; Action is the answer.
using TTriggerCallback =
    std::function<void(TObject* ServerThread, Integer Value, Integer RecordSize, Byte& Action, Byte ByteA,
                       Byte ByteB, const TEngineErrorInfo* Error, Byte* OldRecord, Byte* Record)>;

template <typename TProc>
struct TCursorCallback {
  TProc Proc;
  TObject* User = nullptr;
  explicit operator bool() const { return static_cast<bool>(Proc); }
};

// The contents of a BLOB that a field block of the record-block writes names: the block holds this object's
// Handle() in its 4-byte address item. The block's maker keeps the object and its bytes alive for the call.
class TFieldBlockBlob : public TSafeObject {
 public:
  TFieldBlockBlob(const void* Bytes, Integer Size) : Data(static_cast<const Byte*>(Bytes)), Length(Size) {}
  const Byte* Data;
  Integer Length;
};

// The buffered reply of a record-block request.
struct TRecordBlock {
  std::vector<Byte> Buffer;
  Integer Capacity = 0;
  Integer Length = 0;
  Integer ReadPosition = 0;
};

// What a cursor knows of its active index's description, and of one set aside beside it.
struct TCursorIndexDescription {
  AnsiString ActiveIndexName;
  Word KeySize = 0;
  Byte KeyFieldCount = 0;
  std::array<SmallInt, kMaxIndexFields> KeyFieldNumbers{};
  Byte Compression = 0;
  bool Descending = false;
  bool Unique = false;
  bool CaseInsensitive = false;
  std::array<TFieldDescriptor*, kMaxIndexFields> KeyFieldDefinitions{};
  std::array<Byte, kMaxIndexFields> KeyFieldDescending{};
  bool NoKeyStatistics = false;

  // Exchanges the two descriptions; the field entries past both key field counts are clear on both sides and
  // stay where they are.
  void SwapDescription(TCursorIndexDescription& Other);
};

class TDataCursor : public TSafeObject, public TCursorIndexDescription {
 public:
  // ---- Lifetime and naming ----
  // Enters the database's cursor list. A remote cursor without Attach asks the server for a cursor.
  TDataCursor(TDataDirectory* Database, bool Attach = false);
  // Closes (forced), leaves the database's list and frees the server cursor (failures ignored).
  ~TDataCursor() override;
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  const AnsiString& TableName() const { return FTableName; }
  // The file name without folder and data extension, cut to 60 bytes; 10031 on an open cursor.
  void SetTableName(const AnsiString& Value);
  void SetDisplayName(const AnsiString& Value);
  // DisplayName, or TableName while it is empty.
  AnsiString GetDisplayName() const;
  AnsiString GetDatabaseName() const;
  // The session is looked up once for the database (every record write asks for it several times).
  TDataSession* GetSession() const {
    return FSessionOf == Database && Database != nullptr ? FSession : LookUpSession();
  }
  bool IsRemote() const;
  Integer GetServerVersion() const;
  bool IsPhysicalOrder() const { return ActiveIndex == kPhysicalOrderIndex; }

  // ---- Opening and closing ----
  // REQUIRES: the flags and names set. Any failure closes the cursor (forced) and propagates.
  void OpenCursor(bool ReplyReceived = false, bool TableAssigned = false);
  void CloseCursor(bool Force);

  // ---- Remote request steps ----
  void LockSession();
  void UnlockSession();
  void CheckConnection();
  void SetRequestCode(Word Code);
  void BeginRequest();
  void WriteRequestItem(const void* Data, Integer Length);
  void FinishRequest();
  void SendRequest();
  // Sends and waits; on a failure the session reconnects and both run once more.
  Word ExecuteRequest();
  // Answers the server's call-backs and returns the final reply code.
  Word WaitForReply();
  Word GetReplyCode() const { return FReplyCode; }
  // Raises the server's error when the reply is one.
  void CheckReply();
  // Rebuilds the error the reply carries and raises it as an engine error.
  [[noreturn]] void RaiseRemoteError();
  // Copies the next reply item (at most Capacity bytes; a longer item raises) and returns its length.
  Integer ReadReplyItem(void* Destination, Integer Capacity);
  // Typed items over the two above.
  void WriteRequestInteger(Integer Value);
  void WriteRequestWord(Word Value);
  void WriteRequestByte(Byte Value);
  void WriteRequestBool(bool Value);
  // The cursor's position as every positioning request carries it: the position key and the two cracks.
  void WriteRequestPosition();
  void WriteRequestText(const AnsiString& Value);
  Integer ReadReplyInteger();
  Word ReadReplyWord();
  Byte ReadReplyByte();
  bool ReadReplyBool();
  AnsiString ReadReplyText();
  // One whole request: lock, code, RemoteHandle, WriteItems, execute, check, ReadReply, unlock (always).
  void RemoteRequest(Word Code, const std::function<void()>& WriteItems = {},
                     const std::function<void()>& ReadReply = {});

  // ---- Table state carried by replies ----
  void ReadCursorInfo();
  void ReadRemoteTableInfo();
  void ReadPosition();
  void ReadBlockPosition();
  void ReadFieldDefinitions();
  void LoadRecordBlock();
  Integer ReadBlockItem(void* Destination, Integer Capacity);
  Integer SkipBlockItem();
  Integer GetBlockRemaining() const;
  Word GetLastRequestCode() const;

  // ---- Table information (cursor closed or open) ----
  // Header: 512 bytes. Password: the password text that opens it, cut to MaxLength.
  void GetDataHeader(Byte* Header, AnsiString& Password, Integer MaxLength);
  Integer GetNextAutoIncValue();
  Integer GetBlobBlockSize();
  Integer GetIndexPageSize();
  LongWord GetLocaleID();
  Word GetUserMajorVersion();
  Word GetUserMinorVersion();
  // Open cursors only; 512 bytes each (the BLOB header only with BLOB fields).
  void GetIndexFileHeader(Byte* Header);
  void GetBlobFileHeader(Byte* Header);
  Integer GetBlockDataSize();
  Integer GetPageDataSize();

  // ---- Definitions ----
  void SetFieldDefinitions(Integer Count, const TCursorField* Definitions);
  void PrepareFieldOrigins();
  // Descriptors: 32 slots (0 primary, 1..SecondaryCount, 31 text index).
  void ValidateTableDefinition(LongWord LocaleID, bool Encrypted, const AnsiString& Password,
                               TIndexDescriptor* Descriptors, Integer SecondaryCount, TFieldDescriptor* Fields,
                               Integer FieldCount, Integer BlobBlockSize, Integer IndexPageSize);
  void ValidateFieldDefinitions(bool AssignOffsets, Integer Count, bool AllowComputed,
                                TFieldDescriptor* Definitions);
  void ValidateIndexDefinitions(Integer IndexPageSize, TIndexDescriptor* Descriptors, Integer SecondaryCount,
                                const TFieldDescriptor* Fields, Integer FieldCount);
  bool FieldDefinitionChanged(const TFieldDescriptor& Old, const TFieldDescriptor& New) const;
  bool IndexDefinitionChanged(const TIndexDescriptor& Old, const TIndexDescriptor& New,
                              const TFieldDescriptor* NewFields, Integer NewFieldCount);
  void RenumberFields();
  void MapIndexFieldNumbers(TIndexDescriptor& Descriptor);
  void SetIndexDescriptor(Integer Slot, const TIndexDescriptor& Descriptor);
  void RedefineIndex(Integer Slot, const TIndexDescriptor& Descriptor);
  bool FindIndexName(const AnsiString& Name);
  Integer ComputeIndexPageSize(const TFieldDescriptor* Fields, Integer FieldCount,
                               const TIndexDescriptor* Descriptors, Integer SecondaryCount) const;
  void CheckExclusive();
  void CheckWritable();
  void CheckClosed();
  void CommitPendingTransaction();

  // ---- Text-index parameters ----
  void LoadTextIndexParams();
  void ReadTextIndexParams();
  void LoadTextIndexParamsLocal();
  TLocaleStringList* GetTextIndexStopWords();
  TCharSet GetTextIndexSpaceChars();
  TCharSet GetTextIndexIncludeChars();
  // StopWords null keeps the list.
  void SetTextIndexParams(TStrings* NewStopWords, const TCharSet& NewSpaceChars, const TCharSet& NewIncludeChars);
  void WriteTextIndexParamsLocal();
  void WriteTextIndexParams();
  // The request items of a set of parameters: the word count (-1 for none) and the words, then the two sets.
  void WriteTextIndexParams(TStrings* Words, const TCharSet& Space, const TCharSet& Include);

  // ---- Change detection ----
  void UpdateChangeStamps();
  bool HasTableChanged();
  void RefreshIfChanged();
  // True when it took the table read lock (StrictChangeDetection), which the caller gives back with EndRead.
  bool CheckForChanges();
  void ResetToBegin();
  void Refresh();

  // ---- Keys ----
  Integer CompareKeys(const Byte* KeyA, const Byte* KeyB, Integer Length) const {
    return FKeyComparison.CompareKeys(KeyA, KeyB, Length);
  }
  static Integer CompareIntegers(Integer A, Integer B) { return A < B ? -1 : (A > B ? 1 : 0); }
  bool FindFilteredKey(const Byte* Key, Integer& Position) const;
  void FreeFilteredKeyList();
  // An entry for the filtered key list, owned by the cursor (Owner set; the key is the caller's to build).
  TKeyListEntry* NewKeyListEntry();

  // ---- Accessors over the table ----
  Integer GetPathPage() const;
  void SetPathPage(Integer Page);
  Integer GetPathEntry() const;
  void SetPathEntry(Integer Entry);
  void ClearPathPages();
  void ClearPathEntries();
  void PushPathLevel();
  void PopPathLevel();
  Integer GetRootPage();
  void SetRootPage(Integer Page);
  Integer GetParamsPage();
  void SetParamsPage(Integer Page);
  // Pinned pages of the active slot and of slot 31; release with ReleaseIndexPage. False: the table changed.
  bool GetIndexPage(Integer Number, TPage*& Page);
  bool GetTextIndexPage(Integer Number, TPage*& Page);
  void ReleaseIndexPage(TPage* Page);
  Integer GetFreePageNumber();
  void SetFreePageHead(Integer Page);
  TPage* NewIndexPage();
  TPage* NewParamsPage();
  void FreeIndexPage(TPage* Page);
  TPage* GetRootPageBuffer();
  TPage* GetParamsPageBuffer();
  TPage* NewPageBuffer();
  void FreePageBuffer(TPage*& Page);
  bool GetRecord(Integer Number, bool Unlink, Integer PinFlags, TRecord*& Record);
  void ReleaseRecord(TRecord* Record);
  TRecord* NewRecord();
  void FreeRecord(TRecord* Record);
  Integer GetFreeRecordNumber();
  void SetFreeRecordHead(Integer Number);
  TRecord* NewRecordBuffer();
  void FreeRecordBuffer(TRecord*& Record);
  Integer GetLastRecordID();
  void SetLastRecordID(Integer Value);
  Integer NextRecordID();
  void SetNextAutoIncValue(Integer Value);
  Integer NextBlobChangeID();
  bool GetBlock(Integer Number, Integer Flags, TBlock*& Block, Integer ReadAhead);
  void ReleaseBlock(TBlock* Block);
  TBlock* NewBlock();
  Integer GetFreeBlockNumber();
  void SetFreeBlockHead(Integer Number);

  // ---- Record buffer fields ----
  static Byte GetRecordFlags(const Byte* Record) { return Record[0]; }
  static void SetRecordFlags(Byte* Record, Byte Value) { Record[0] = Value; }
  static Integer GetRecordLink(const Byte* Record);
  static void SetRecordLink(Byte* Record, Integer Value);
  static Integer GetRecordID(const Byte* Record);
  static void SetRecordID(Byte* Record, Integer Value);
  static void GetRecordHash(const Byte* Record, Byte* Hash);
  static void SetRecordHash(Byte* Record, const Byte* Hash);
  // FieldNo by table numbering when ByTable, else by cursor numbering.
  Integer GetBlobStamp(const Byte* Record, Integer FieldNo, bool ByTable);
  void SetBlobStamp(Byte* Record, Integer FieldNo, bool ByTable, Integer Stamp);

  // ---- Callbacks ----
  void DoMaintenanceProgress(const AnsiString& Text, Integer Percent);
  void DoMaintenanceLog(const AnsiString& Text);
  void DoProgress(Integer Percent);
  void DoDataLost(Byte Cause, const AnsiString& Context, bool& FlagA, bool& FlagB);
  void DoTrigger(Integer Value, Byte* Record, Byte& Action, Byte ByteA, Byte ByteB, const TEngineErrorInfo* Error,
                 Byte* OldRecord);
  void SetCallbackThread(TObject* ServerThread);
  void SetTriggerCallback(TTriggerCallback Callback, TObject* ServerThread);
  Integer GetProgressStepPercent() const;
  void FreePrivateCopy();

  // ---- Computed fields ----
  void EvaluateComputedFields(Byte* Record);
  // The column callback of the computed-field evaluation (Context is the cursor).
  static void GetComputedColumnValue(void* Context, const Byte* Record, TExpToken* Node);

  // ---- Field values ----
  // N by cursor numbering; Value (nullable) receives 4 bytes for a BLOB, the physical size otherwise.
  void GetField(Integer N, const Byte* Record, bool& IsNull, void* Value);
  // Value null writes NULL. A computed field is written only with Internal.
  void PutField(Integer N, Byte* Record, bool BlobIsEmpty, bool Internal, const void* Value);
  // N by table numbering (-1 RecordID, -2 RecordHash).
  void GetTableField(Integer N, const Byte* Record, bool& IsNull, void* Value);
  void PutTableField(Integer N, Byte* Record, bool BlobIsEmpty, const void* Value);
  void ReadFieldValue(const TFieldDescriptor* Field, const Byte* Record, bool& IsNull, void* Value) const;
  void WriteFieldValue(const TFieldDescriptor* Field, Byte* Record, bool BlobIsEmpty, bool Internal,
                       const void* Value);

  // ---- Field definitions (9985 where said) ----
  TCursorField* GetFieldDefinition(Integer N);
  TCursorField* GetFieldDefinitionByIndex(Integer N);
  TCursorField* FindFieldDefinitionByNumber(Integer FieldNo);
  // Null when searched by number and absent.
  TFieldDescriptor* GetTableFieldDefinition(Integer N);
  TFieldDescriptor* GetTableFieldDefinitionByIndex(Integer N);
  TFieldDescriptor* FindTableFieldDefinition(Integer FieldNo);
  TCursorField* FindFieldDefinition(const AnsiString& Name);
  bool FieldExists(const AnsiString& Name);
  TFieldDescriptor* GetOriginFieldDefinition(const AnsiString& Name);
  TFieldDescriptor* FindTableFieldByName(const AnsiString& Name);
  Integer FindTableFieldNumber(const AnsiString& Name);
  void SetTableFieldDefinition(Integer Position, const TFieldDescriptor& Definition);
  TIndexDescriptor GetIndexDefinition(Integer Slot);
  Integer GetRecordSize();
  Integer GetFieldCount();
  Integer GetBlobFieldCount();

  // ---- Data model ----
  TDataDirectory* Database = nullptr;
  TDataTable* Table = nullptr;
  LongWord RemoteHandle = 0;
  std::array<Integer, 3> ChangeStamps{};  // data, index, BLOB update counters
  bool IsOpen = false;

  // Open flags, set by the opener before OpenCursor.
  bool Exclusive = false;
  bool ReadOnly = false;
  bool MediaReadOnly = false;
  bool ResultCursor = false;
  bool SourceCursor = false;
  bool Temporary = false;
  bool Uncounted = false;
  bool ChangeMarking = false;
  bool MaintenanceOpen = false;
  bool FieldsByNumber = false;
  bool KeepRecordIdentity = false;
  bool NoTriggers = false;

  std::array<TRecord*, kRecordBufferCount> RecordBuffers{};

  TCursorCallback<TMaintenanceProgressProc> MaintenanceProgress;
  TCursorCallback<TMaintenanceLogProc> MaintenanceLog;
  TCursorCallback<TProgressProc> Progress;
  TCursorCallback<TDataLostProc> DataLost;

  // Position.
  Integer LogicalRecordNo = 0;
  TPage* CurrentPage = nullptr;
  Integer EntryIndex = 0;
  Integer PhysicalRecordNo = 0;
  Byte PathDepth = 1;
  std::array<Integer, kMaxPathDepth + 1> PathPages{};    // 1-based levels
  std::array<Integer, kMaxPathDepth + 1> PathEntries{};  // 1-based levels

  // The active index (its description, loaded by LoadIndexDescription, in the members of
  // TCursorIndexDescription).
  Byte ActiveIndex = kActiveIndexNotChosen;

  bool EndCrack = false;
  bool BeginCrack = false;

  Integer RangeFirst = 0;
  Integer RangeLast = 0;
  Integer FilteredCount = 0;
  std::array<Byte, kMaxKeyLength> RangeStartKey{};
  std::array<Byte, kMaxKeyLength> RangeEndKey{};
  bool RangeActive = false;

  std::unique_ptr<TExpressionParser> Parser;
  std::unique_ptr<TExpressionVerifier> Verifier;

  // Cursor filters (owned).
  std::vector<TFilter*> Filters;
  bool FilterActive = false;
  std::unique_ptr<TRecordsBitmap> FilterResult;  // local cursors; read it through VisibleRecords()
  // Without an active filter the visible records are the live ones, as many as the table counts: their set
  // is gathered into FilterResult only when navigation first walks it, and this cursor's own writes keep it
  // up to date from then on (FLiveRecordCount of its bits set).
  bool FLiveRecordsGathered = false;
  Integer FLiveRecordCount = 0;
  // Steps through physical order taken record by record since the live records were last gathered.
  static constexpr Integer kLiveProbeSteps = 16;
  Integer FLiveProbeSteps = 0;
  std::unique_ptr<TRecordsBitmap> RangeBitmap;   // local cursors
  Integer FilterKeyIndex = 0;
  std::vector<TKeyListEntry*> FilteredKeyList;   // owned entries, local cursors
  // Scratch of BuildFilteredKeyList, kept for the next one.
  std::vector<Integer> FFilteredNumbers;
  std::vector<Byte> FFilteredKeys;
  std::vector<Integer> FFilteredOrder;
  // Entries of a freed key list kept for the next one (at most kSpareKeyEntries).
  static constexpr size_t kSpareKeyEntries = 256;
  std::vector<std::unique_ptr<TKeyListEntry>> FSpareKeyEntries;
  Integer FilterKeyPosition = 0;
  // A small filtered set's key list waits until navigation needs more of it than its first key
  // (FKeyListDeferred): the first visible entry is found by walking the index against the visible records'
  // bitmap, reading no record, and its key kept (FFirstVisibleKnown) as the list's first entry would be.
  bool FKeyListDeferred = false;
  bool FFirstVisibleKnown = false;
  TKeyListEntry FFirstVisible;
  double EvaluationTime = 0;

  // Element N (1..FieldCount) is the cursor's own copy of field N; element 0 is unused (the open BLOB
  // buffers are OpenBlobs).
  std::array<TCursorField*, kMaxCursorFields + 1> FieldTable{};
  // No element of FieldTable past this one holds a copy (what FreeFieldDefinitions walks).
  Integer FFieldTableTop = 0;
  std::vector<TBlobBuffer*> OpenBlobs;

  LongWord LocaleID = 0;
  const Byte* LocaleOrder = nullptr;  // 256 bytes, the engine's
  Word FieldCount = 0;
  Word RecordSize = 0;

  bool HasConstraints = false;
  bool HasDefaults = false;
  bool HasComputedFields = false;
  bool HasAutoInc = false;
  bool Computing = false;

  std::array<Byte, kMaxKeyLength> PositionKey{};
  Integer RemoteRecordCount = 0;
  std::array<Byte, kRequestHeaderSize> LastRequestHeader{};
  TRecordBlock RecordBlock;

  // Text-index parameters.
  std::unique_ptr<TLocaleStringList> StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
  bool ParamsModified = false;
  bool ParamsLoaded = false;

  bool PositionSynced = true;
  Integer RecordBlockSize = 1;
  Integer BlobReadFlag = 0;
  Integer ProgressCount = 0;
  Integer ProgressTotal = 0;

  std::vector<Integer> RecordIDList;  // local cursors

  // A TROVADARecord made by the engine's trigger dispatch on first use; freed at close.
  TObject* TriggerRecord = nullptr;
  TDataSession* PrivateSession = nullptr;
  TDataDirectory* PrivateDatabase = nullptr;
  TDataCursor* PrivateCursor = nullptr;

  TTriggerCallback TriggerCallback;
  TObject* TriggerThread = nullptr;

  TObject* OwnedObject = nullptr;  // freed at close
  bool SuppressChangeCheck = false;

  // Each section below opens public; a section that adds private members ends with "public:".
 public:
  // ---- Keys, bookmarks, search and ranges
  // Makes Slot (0 primary, 1..30 secondary, 31 text index, 255 physical order) active without moving.
  void SelectIndex(Integer Slot);
  // Copies the active slot's descriptor into the cursor (all zero in physical order).
  void LoadIndexDescription();
  // Between these two (they nest) the description of the index active at the outermost Begin is set aside
  // when another index is selected and taken back when it is selected again, instead of being loaded anew: a
  // record write goes through every index and returns to the active one, and nothing changes the definitions
  // meanwhile. DropParkedIndex forgets it (the definitions may have been read again).
  void BeginParkingIndex();
  void EndParkingIndex();
  void DropParkedIndex();
  // Inside a read: clears the range, selects the slot, recomputes bounds and filter state, resynchronises.
  void SetIndexNo(Integer Slot);
  // 10022 when no slot 0 .. secondary count has the name (case ignored; empty selects the primary index).
  void SetIndexName(const AnsiString& Name);
  Integer GetIndexCount();
  bool HasDefaultPrimaryIndex();
  // The bookmark size: 4 in physical order, else the key size.
  Integer GetKeySize() const;
  // Key (KeySize bytes) of Record for the active index.
  void BuildKey(const Byte* Record, Byte* Key);
  // Whether the two records give index Slot the same key for certain: every byte BuildKey reads of them for
  // it is the same. False also when that is not known (a key field the table lacks).
  bool SameKeyInputs(Integer Slot, const Byte* A, const Byte* B) const;
  void GetBookmark(Byte* Bookmark);
  // GetBookmark and GetRecNo at once, as a dataset asks for them for every record it reads: the record's
  // bookmark into Bookmark, its number as the answer.
  Integer GetRecNoAndBookmark(Byte* Bookmark);
  void ClearBookmark(Byte* Bookmark) const;
  Integer CompareBookmarks(const Byte* A, const Byte* B);
  // Values null finds nothing. ValueIsKey: Values is a key, else a record. ReadAhead false reads the found
  // record alone, for a caller that takes no step after it (the seek of a unique key), where the records
  // that follow it in the index would otherwise be read with it when they lie next to it in the file.
  bool Find(bool ValueIsKey, const Byte* Values, Byte* Result, Word PartialLength, bool Nearest,
            Integer FieldCount, bool ReadAhead = true);
  // After a local Find with a Result on a record: the search read it under the change check of the table read
  // lock, held until the record was copied, and no callback filter is active, so the Result is the record
  // as the table stood at that check and a reader of the current record can take it instead.
  bool FoundRecordChecked() const { return FFoundUnderCheck; }
  bool FindRecordByKey(const Byte* Record, Byte* Result);
  bool SeekKey(const Byte* Record, Integer FieldCount);
  // FieldNumbers: table field numbers of the located fields; Values a record holding their values.
  bool Locate(Integer FieldCount, const SmallInt* FieldNumbers, const Byte* Values, Byte* Result,
              Word PartialLength, bool CaseInsensitive);
  bool FindIndexForFields(Integer Count, const SmallInt* FieldNumbers, Integer& Slot, bool OptionFlag,
                          bool CaseInsensitive);
  bool MatchIndexFields(const TIndexDescriptor& Wanted, const TIndexDescriptor& Candidate, bool OptionFlag,
                        bool PrefixAllowed);
  // Start or End null: a zero-filled key. Counts of 0 mean every key field.
  void SetRange(bool ValuesAreKeys, const Byte* Start, Integer StartCount, const Byte* End, Integer EndCount);
  void ResetRange();
  void SetRangeStart(const Byte* Key);
  void SetRangeEnd(const Byte* Key);
  // Both keys zeroed, bounds 1 .. table record count, inactive (remote cursors only mark it inactive).
  void ClearRange();
  // Server side: takes a client's crack flags and moves to its position key when it differs.
  void SyncPosition(const Byte* ClientKey, bool ClientBeginCrack, bool ClientEndCrack);
  bool CurrentKeyMatches(const Byte* Key, Integer Length);
  void GetCurrentKey(Byte* Key);
  // The bytes a search compares: (value size + 1) over the first FieldCount key fields, plus the
  // has-value byte and PartialLength bytes of the next field.
  Integer ComparedKeyLength(Integer FieldCount, Word PartialLength) const;

 private:
  bool LocateByIndex(Integer Slot, const Byte* Values, Byte* Result, Word PartialLength, Integer FieldCount);
  bool LocateByScan(Integer FieldCount, const SmallInt* FieldNumbers, const Byte* Values, Byte* Result,
                    Word PartialLength, bool CaseInsensitive);
  // The shared part of Find and the index search of Locate; Length receives the compared length.
  bool SearchKeyPrefix(Byte* Key, Word PartialLength, bool Nearest, Integer FieldCount, Integer& Length);
  void PadKeyLow(Byte* Key, Integer From) const;
  void PadKeyHigh(Byte* Key, Integer From) const;
  // The stored form of a table field in Record; false for NULL.
  const Byte* TableFieldValue(SmallInt FieldNo, const Byte* Record, const TFieldDescriptor*& Field) const;

  TKeyComparison FKeyComparison;
  // The description of the index set aside by SelectIndex between BeginParkingIndex and EndParkingIndex (the
  // members LoadIndexDescription sets), for slot FParkedSlot once FParked is set.
  struct TParkedIndex {
    TCursorIndexDescription Description;
    TKeyComparison Comparison;
  } FParkedIndex;
  Integer FParkingDepth = 0;
  Integer FParkedSlot = -1;  // the slot to set aside (-1: none)
  bool FParked = false;      // FParkedIndex holds that slot's description
  void SwapParkedIndex();
  // The path KeyExistsForAppend kept: the index slot (-1: none), the key, and per level its page and entry.
  struct TSearchedPath {
    Integer Slot = -1;
    std::vector<Byte> Key;
    std::vector<Integer> Pages;
    std::vector<Integer> Entries;
  };
  TSearchedPath FSearchedPath;

 public:

 public:
  // ---- Navigation and positions
  void SetToBegin();
  void SetToEnd();
  bool SetToRecNo(Integer N);
  bool SetToBookmark(const Byte* Bookmark, bool KeepCracks, bool AlreadyReading);
  // 8710 when the other cursor's record is not found in this cursor's order.
  void SetToCursor(TDataCursor* Other);
  // Buffer may be null; 0, or 8706 / 8705 at the end (the buffer is then cleared).
  Word GetNextRecord(Byte* Buffer);
  Word GetPriorRecord(Byte* Buffer);
  Integer GetRecNo();
  Integer GetPhysicalRecordNo();
  Integer GetRecordCount();
  Integer GetTableRecordCount();
  Integer GetReadAheadCount(Integer Count, Integer Direction);
  Integer GetBlobReadAheadCount(Integer Count) const;
  Integer BlobBlocksNeeded(Integer Total, Integer Offset);
  // Direction 0 none, 1 forward, 2 backward. Walk: the read is a step of a walk, which goes on in Direction.
  void LoadCurrentRecord(Integer Direction, bool Walk = false);
  void LoadPhysicalRecord(Integer N);
  void SettleOnVisibleRecord(Integer Direction);
  bool FindKey(const Byte* Key, bool Nearest, bool RestoreCracks);
  // Where an inserted key ended up in its index: its leaf page and entry, and its logical number (0 when
  // the insert did not say).
  struct TKeyPlace {
    Integer Page = 0;
    Integer Entry = 0;
    Integer Logical = 0;
  };
  void Resync();
  // Resync after the append of record RecordNo whose key went to Place in the active index: the cursor
  // stands on it without a search. False, changing nothing, where a search is needed (physical order, a
  // range, a filter, a key list, or a place that does not hold the record).
  bool ResyncOnAppended(const TKeyPlace& Place, Integer RecordNo);
  void ResyncPhysical();
  void ResyncByKey();
  void SetEmpty();
  void MoveToFirst();
  void MoveToLast();
  // The first (First) or last visible record, restarting the descent when a concurrent change moved the tree.
  void MoveToEnd(bool First);
  void MoveBy(Integer N);
  void ComputeRangeBounds();
  // The range bounds and, with an active filter, the filters evaluated again, the visible count and the key
  // list: after the range, the index or the table changed.
  void RefreshBounds();
  // The range bounds only (and the live records in physical order); the filters' sets stay as they are.
  void RecountBounds();
  void RefreshBoundsAfterWrite();
  void RefreshBoundsAfterDelete();
  // The physical record count of the data file.
  Integer GetPhysicalCount();
  // Each record of the table in use, in record order, under one read bracket (the table read lock and its
  // change check, a change taken in first) and past the cache: Visit gets its number and its bytes as a read
  // of it gives them, RecordSize of them, the link bytes holding the number. REQUIRES: a local cursor
  // without computed fields.
  void ReadRecordsInUse(const std::function<void(Integer Number, const Byte* Record)>& Visit);
  // The filter-active flag: some filter active, or physical order.
  void UpdateNavigationFilterFlag();

 private:
  Word StepToRecord(bool Forward, Byte* Buffer);
  // Key lies before or at the index's first entry (false for an empty index or a restart).
  bool KeyNotAfterFirstEntry(const Byte* Key);
  bool MoveToFirstInIndex();
  bool MoveToLastInIndex();
  bool PositionOnRecNo(Integer N);
  bool RecordVisible(Integer Physical, const Byte* Record);
  void RebuildVisibleRecords();
  void BeginNavigationRead();
  // Completed: the operation returned (not left by an exception); only then is a change of the table that its
  // reads found taken in before the bracket ends.
  void EndNavigationRead(bool Completed = true);
  // Runs Step inside a navigation read bracket, which is ended whether Step returns or throws.
  template <class TStep>
  void InNavigationRead(TStep&& Step) {
    BeginNavigationRead();
    try {
      Step();
    } catch (...) {
      EndNavigationRead(false);
      throw;
    }
    EndNavigationRead();
  }
  Integer CountConsecutiveEntries(Integer Count, Integer Direction);
  // After a walk's record read from the file, under the change check that read took: the records that the
  // walk reaches next.
  void ReadAlong(TPositionReads& Reads, Integer Direction);
  // After a new range's bounds, under the change check they made with the lock of that check still held: the
  // records that a walk of the range from its start reaches first, read along under it.
  void ReadAlongFromRangeStart();
  Integer CountConsecutiveRecords(Integer Count, Integer Direction);
  void ReleaseReadLockPeriodically(Integer& Visited, Integer Total);

  // The walk through the active index's pages that the positioning operations take.
  friend class TIndexWalk;
  using TPageChoice = TIndexWalk::TPageChoice;
  using TMissLockHold = TIndexWalk::TMissLockHold;
  TIndexWalk FWalk{*this};
  // The walk's next leaf as ReadAlong read it, and while it reads the run that goes on into it, that leaf
  // for the read-ahead counts (nullptr otherwise).
  std::shared_ptr<TPage> FAlongPage;
  const TPage* FLeafAhead = nullptr;
  // GetSession's answer for the database it was last asked of.
  TDataSession* LookUpSession() const;
  mutable TDataSession* FSession = nullptr;
  mutable TDataDirectory* FSessionOf = nullptr;
  // A descent that keeps restarting meets a damaged tree rather than a table changing under it; after this
  // many restarts the operation gives up with the index error instead of looping for ever.
  static constexpr Integer kMaxRestarts = 64;
  bool FRestart = false;
  bool FHoldsReadLock = false;
  Integer FReadDepth = 0;
  // The table's read-lock depth when the outermost navigation bracket began, and whether a page read of the
  // bracket keeps a level of the lock beyond it until the bracket ends.
  Integer FNavigationLockDepth = 0;
  bool FKeepsReadLock = false;
  // Whether the record the last Find copied to its result was read under the change check of a descent.
  bool FFoundUnderCheck = false;

 public:

 public:
  // ---- Locks, flushing and table size
  // The read bracket of a local operation under StrictChangeDetection: the table read lock, then a
  // resynchronisation when the table changed (or an active callback filter may answer differently).
  void BeginRead();
  // Gives back one level of the table read lock.
  void EndRead();
  // The write bracket of a record write outside a transaction.
  void BeginWrite();
  void EndWrite();
  // For the buffered files before they read from disk: the read lock and the change check.
  bool CheckTableChanged();
  // N = 0: the current record. 10258 when the lock cannot be had. Appended: N is the number a new record
  // takes (TDataTable::LockRecord).
  void LockRecord(Integer N = 0, bool Appended = false);
  void UnlockRecord(Integer N, bool LocalOnly = false);
  void LockTable();
  // The table lock in one try for a local table, false when it is not to be had at once
  // (TDataTable::TryLockTable) or when the cursor takes no locks.
  bool TryLockTable();
  void UnlockTable();
  bool LockSemaphore(Integer N);
  bool UnlockSemaphore(Integer N);
  // ForceOSFlush: what the flush wrote is on the disk when it returns, the table whole before and after it.
  void FlushBuffers(bool Force, bool Trim, bool BlobsChanged, bool IndexChanged, bool DataChanged,
                    bool ForceOSFlush = false);
  void FlushOSBuffers();
  void ReloadTableHeaders(bool Trim, bool RereadHeaders, bool RereadDescriptors);
  // Bytes of the three files; 0 while closed.
  Int64 GetTableSize();
  Int64 GetDataFileSize();
  Int64 GetIndexFileSize();
  Int64 GetBlobFileSize();
  bool IsInTransaction();
  void SetRecordCount(Integer Value);
  void IncRecordCount();
  void DecRecordCount();

 private:
  // Exclusive cursors and tables on read-only media take no locks and see no changes.
  bool LockingSwitchedOff() const { return Exclusive || MediaReadOnly; }
  // Whether a record read takes the table read lock and its change check (TReadBracket).
  bool ReadNeedsLockedCheck();
  // The table changed (or the stamps moved): new stamps, bounds, filters and position.
  void ResyncAfterChange(bool Changed);

 public:
  // ---- Index maintenance
  // Key (KeySize bytes) with its physical record number into the active index, splitting full pages; with
  // Place, where it went. AfterLast: the key is likely above every key of the index (a new RecordID), and the
  // descent looks at each page's last entry first; the key goes where it would go without.
  void InsertKey(const Byte* Key, Integer RecordNo, TKeyPlace* Place = nullptr, bool AfterLast = false);
  // Removes the key, merging or evening out under-filled node pages; 8965 when it is not in the index.
  void DeleteKey(const Byte* Key);
  void ReplaceKey(const Byte* OldKey, const Byte* NewKey, Integer RecordNo);
  // Whether an equal full key is in the active index; the path leads to it.
  bool KeyExists(const Byte* Key);
  // KeyExists for the unique check of an append: when the key is not there, its path is kept for the insert
  // of the same key into the same index that follows in the same write (nothing changes that index between
  // them), which then descends no more.
  bool KeyExistsForAppend(const Byte* Key);
  bool SearchKey(const Byte* Key);
  // Whether the key is there pointing to the record, every separator on the way equal to its child's first key.
  bool KeyEntryExists(const Byte* Key, Integer RecordNo);
  bool IsIndexUnique(Integer Slot);
  // 9729 for the active index.
  [[noreturn]] void RaiseDuplicateKey();
  // Whether the subtree at PageNo is sound: readable non-empty pages, the first key equal to Separator (when
  // given), record numbers within the data file, key counts that add up, ExpectedCount keys in all.
  bool VerifyIndexSubtree(Integer PageNo, const Byte* Separator, Int64 ExpectedCount);
  // Local: exclusive and writable; fills in the key size and field count, backs the index file up, defines
  // the index and builds it over the records. Records with a key already there leave the table only when the
  // data-lost callback agrees (else 9729); a stopped or failed build puts index file and records back as
  // they were. The two callback flags only travel to a server.
  void AddPrimaryIndex(TIndexDescriptor& Descriptor, bool DropDuplicates, bool CallbackFlagA, bool CallbackFlagB);
  void AddSecondaryIndex(TIndexDescriptor& Descriptor, bool DropDuplicates, bool CallbackFlagA,
                         bool CallbackFlagB);
  // 10022 when no index 0 .. secondary count has the name.
  void DeleteIndex(const AnsiString& Name);
  // Every secondary index and a user-defined primary index.
  void DeleteAllIndexes();
  // Frees the slot's pages (unless it is the default primary index) and removes (secondary) or resets
  // (primary) its descriptor; Rebuild rebuilds a primary index that was not the default one.
  void DropIndex(Integer Slot, bool Rebuild, bool Remove);
  // The primary index built anew from every record in use; the record count recounted.
  void RebuildPrimaryIndex();
  // Default primary index rebuilt, empty text index, under the write lock, flushed.
  void ResetIndexes();
  // The subtree's pages, children first, onto the free chain.
  void FreeIndexPages(Integer PageNo);
  // From entry Entry of leaf page PageNo on, while the key is not above EndKey, sets each record number in
  // Bitmap (grown when needed), crossing to the next leaf pages.
  void MarkKeysUpTo(Integer PageNo, Integer Entry, TRecordsBitmap* Bitmap, const Byte* EndKey);
  void SetSecondaryIndexCount(Integer Count);

 private:
  void AddIndex(TIndexDescriptor& Descriptor, bool Primary);
  void BuildIndex(Integer Slot, Integer PreviousSlot);
  // Fills in the key size and field count of a descriptor for the table; 10026 for a key that cannot be.
  void PrepareIndexDescriptor(TIndexDescriptor& Descriptor, bool Primary);
  void EndIndexChange(Integer Slot);

 public:

 public:
  // ---- Defaults, constraints and record identity
  // RecordSize zero bytes: every field NULL, status 0.
  void ClearRecordBuffer(Byte* Record);
  // Cleared, then every field with a default text (not a BLOB) gets its converted value.
  void InitRecord(Byte* Record);
  // 9732 for a required field that is NULL, 9730 / 9731 for a value below the minimum / above the maximum;
  // the first failing field (in definition order) stops the check.
  void ValidateRecord(const Byte* Record);
  // Kind 1 minimum, 2 maximum. Value is the field's stored form (a string: zero-terminated text).
  bool CheckFieldLimit(const AnsiString& LimitText, Integer Kind, const TFieldDescriptor& Field, const void* Value);
  // Before the write: NULL auto-increment fields get the table's next value. After: the table's value rises
  // to the largest written, and the session's last value follows it.
  void AssignAutoIncValues(Byte* Record, bool AfterWrite);
  // Before the write: the next RecordID unless KeepRecordIdentity. After: the table's last RecordID rises to
  // the record's.
  void AssignRecordID(Byte* Record, bool AfterWrite);
  // The MD5 digest of bytes 25 .. RecordSize - 1; BLOB fields (and hidden result columns) never enter it.
  void ComputeRecordHash(const Byte* Record, Byte* Digest);

 private:
  // The default or limit text in the field's stored form; false for a type without a conversion.
  bool ValueFromText(const AnsiString& Text, const TFieldDescriptor& Field, std::vector<Byte>& Value);

 public:

 public:
  // ---- Record read and write
  // The current record into Buffer: 0, or 8705 / 8706 / 8709 at a crack (Buffer cleared). With Lock the
  // edit begins: the record is locked (pessimistic protocol) and 8708 is raised when its RecordHash is no
  // longer the one in Buffer.
  Word GetCurrentRecord(Byte* Buffer, bool Lock);
  // 8709 without a current record; else the stored values of the current record (auto-increment fields
  // left NULL) into a cleared Buffer, when one is given.
  Word CloneCurrentRecord(Byte* Buffer);
  // Writes Buffer as a new record; its bytes 1-4 receive the new physical record number. 9729 for a key
  // already in a unique index (nothing written), 11013 on a read-only cursor.
  void AppendRecord(Byte* Buffer, bool Reposition, bool KeepRecordNumber, bool KeepAutoIncValues,
                    bool SkipDuplicateCheck, bool ComputeHash);
  // The append of a row to a result table that only this cursor sees (a statement's canned result in the
  // private folder: temporary, exclusive, without triggers, transaction, BLOBs, text index, constraints,
  // auto-increment fields, filters or range), as AppendRecord without repositioning and with the duplicate
  // check skipped, but without the bracket that holds the unit's buffers until it is complete so that a
  // failure can undo it: no other session can read the table, and a statement whose append failed empties
  // its result before it is used again. Any other cursor takes AppendRecord's road.
  void AppendPrivateRecord(Byte* Buffer, bool ComputeHash);
  bool AppendsPrivately();
  // Writes Buffer over the current record (its RecordID kept); 8708 when another writer changed it.
  void ModifyRecord(Byte* Buffer, bool ReleaseLock, bool SkipDuplicateCheck, bool Reposition);
  // Deletes the current record; Buffer is the record as the caller last read it (8708 when it changed).
  void DeleteRecord(Byte* Buffer, bool Reposition);
  // Ends an edit without writing: the pessimistic record lock is released, the edit record cleared.
  void CancelRecord();

 private:
  // The local road of the three writes (record_writer.h), made on the first write.
  friend class TRecordWriter;
  TRecordWriter& RecordWriter();
  std::unique_ptr<TRecordWriter> FRecordWriter;
  bool UsesPessimisticLocks() const;
  // Unlocks record N when this table holds its lock.
  void ReleaseHeldRecordLock(Integer N);
  // Gives back the read-lock levels taken since the table's read depth was Depth.
  void GiveBackReadLocks(Integer Depth);
  bool AtCrack() const { return BeginCrack || EndCrack; }
  class TReadBracket;

 public:
  // ---- Record streams and table information
  // Mode 0 plain, 1 identical copy (record headers), 2 changes (every used physical slot). Block receives a
  // new block the caller frees (delete[]).
  void SaveToStream(Byte*& Block, Integer& Length, Byte ReportProgress, Byte Mode);
  // 11312 for a malformed stream; records already applied stay applied.
  void LoadFromStream(const Byte* Block, Integer Length, Byte HandleErrors, Byte ReportProgress, Byte Mode);
  AnsiString GetTableDescription();
  TDateTime GetLastUpdated();
  bool IsEncrypted();
  AnsiString GetTablePassword();
  Integer GetPhysicalRecordCount();
  Integer GetIndexPageCount();
  Integer GetBlobBlockCount();
  void SetMaintenanceProgressCallback(TMaintenanceProgressProc Proc, TObject* User);
  void SetMaintenanceLogCallback(TMaintenanceLogProc Proc, TObject* User);
  void SetProgressCallback(TProgressProc Proc, TObject* User);
  void SetDataLostCallback(TDataLostProc Proc, TObject* User);

 public:
  // ---- Table maintenance
  // Every operation commits a pending transaction first. Optimize and copy build the new table under an
  // unused temporary name and only then put it in place of the old one (old files to the backup names, new
  // files to the table's names, then the backup dropped unless kept), so that a failure at any step leaves
  // the old table or the new one whole under the table's name.
  //
  // On a closed, Exclusive, writable cursor: makes the table TableName names (Temporary passed on).
  // Descriptors has 32 slots (0 primary, 1..SecondaryCount, 31 text index). The two sizes are rounded up to
  // multiples of 8; 13060 when the table exists and Overwrite is not set. StopWords null and empty character
  // sets keep the engine's defaults. KeepOpen leaves the cursor open on the new table.
  void CreateTable(LongWord NewLocaleID, Word UserMajorVersion, bool KeepOpen, TIndexDescriptor* Descriptors,
                   Integer SecondaryCount, TFieldDescriptor* Fields, Integer NewFieldCount, bool Overwrite,
                   const TCharSet& NewIncludeChars, const TCharSet& NewSpaceChars, TStrings* NewStopWords,
                   Integer LastAutoIncValue, Integer BlobBlockSize, Integer IndexPageSize,
                   const AnsiString& Description, const AnsiString& Password, bool Encrypted,
                   Word UserMinorVersion);
  // Closed cursor; the header is read first (11010 missing, 12036 not valid, 10498 password refused).
  void DeleteTable();
  // Closed cursor; 13060 when a table of the new name exists.
  void RenameTable(const AnsiString& NewName);
  // The table's files to the backup extensions (an older backup is replaced).
  void RenameToBackup();
  // The table's files into Target's folder under NewName.
  void RenameTableTo(TDataDirectory* Target, const AnsiString& NewName);
  void BackupIndexFile(TDataDirectory* Target);
  void RestoreIndexFile(TDataDirectory* Source, bool SkipRestore, bool DeleteBackup);
  // Open, Exclusive, writable cursor: no records left; the text-index parameters survive.
  void EmptyTable();
  // Closed, Exclusive, writable cursor: the records rewritten in the order of the index into a fresh table
  // that takes the old one's place; NoBackup drops the old files, else they stay under the backup
  // extensions. Returns the number of records (0 for a remote cursor). Option only travels to a server.
  Integer OptimizeTable(const AnsiString& IndexName, bool NoBackup, Byte Option);
  // Open cursor: the records of its index and range into the table NewName of Target (a folder, "Memory",
  // or empty for the cursor's own database); an existing table of that name is replaced. CopyIndexes
  // carries the indexes whose key fields are all copied, else the copy has only the RecordID index.
  void CopyTable(const AnsiString& Target, const AnsiString& NewName, Byte Option, bool CopyIndexes);

 private:
  void CheckMaintenancePreconditions(bool NeedClosed, bool NeedExclusive, bool NeedWritable);
  // The local optimize and copy (table_maintenance.h).
  friend class TTableCopy;

 public:
  // ---- Verifying and repairing
  // The remote request (code 490): TableName, then one byte each: VerifyOnly, AcceptBlobStamps, OptionB,
  // OptionA, RebuildIndexes; the reply's byte is the result. The two option bytes only travel to a server.
  //
  // On a closed, Exclusive cursor (writable unless VerifyOnly): checks the headers of the three files, every
  // record (RecordID, checksum, BLOB chains, keys and text-index words), the index trees and the counters,
  // logging each finding to the maintenance log and reporting progress to the maintenance progress callback.
  // VerifyOnly opens the table read-only and changes nothing; it checks the indexes whatever RebuildIndexes
  // says. A repair writes every fix it logs: a RecordID that is 0 or taken gets a new one above every RecordID
  // of the table; UndeleteRecords makes deleted records (status 1) active again and rebuilds the indexes;
  // AcceptBlobStamps gives a BLOB's first block its record's stamp instead of dropping the BLOB. A record that a
  // rebuilt unique index refuses leaves the table only when the data-lost callback agrees: without one, or
  // when it says stop, 9729 is raised, the index file is put back and every record stays. True when nothing
  // was found (no line but the start and end lines logged). The cursor is closed afterwards in every case.
  bool RepairTable(bool VerifyOnly, bool AcceptBlobStamps, bool UndeleteRecords, bool RebuildIndexes,
                   Byte OptionA, Byte OptionB);
  // The header checks of the three files (their findings go to the maintenance log); Repair mends them.
  void VerifyAndRepairHeaders(bool Repair, bool& DataSound, bool& BlobSound, bool& IndexSound);
  // Binary search of RecordIDList (ascending): whether RecordID is there; Position receives its place, or the
  // place where it belongs.
  bool FindRecordID(Integer RecordID, Integer& Position) const;
  // Checks the chain that starts at FirstBlock (the BLOB of physical record PhysicalRecordNo, whose stamp is
  // BlobStamp); unless VerifyOnly the chain is mended in place and FirstBlock becomes 0 when the BLOB is
  // dropped. True when sound (a stamp taken over with AcceptStamp counts as sound).
  bool VerifyBlobChain(bool VerifyOnly, Integer& FirstBlock, bool AcceptStamp, Integer RecordID,
                       Integer PhysicalRecordNo, Integer BlobStamp);

 private:
  // The local repair (table_maintenance.h).
  friend class TTableRepair;

 public:
  // ---- Upgrading tables of older versions
  // The remote request (code 500): TableName, OptionA, OptionB. On a closed, Exclusive, writable cursor whose
  // table has an older format (1.00 to 3.00): the table is written anew in the current format as a work table
  // beside it (field definitions, records, BLOB values, index definitions and the text-index parameters) and
  // repaired with its indexes rebuilt; only then do the old files step aside to the upgrade extensions and the
  // new ones take the table's names (all or nothing). A current or newer table is left alone (the log says
  // why). Old encrypted tables are descrambled with the engine's scrambler seeds (TDataEngine); one that does
  // not descramble is refused whole with 12036, a refused password raises 10498.
  void UpgradeTable(Byte OptionA, Byte OptionB);
  // A minimum, maximum or default text of an older version in the engine-neutral form of its type (the
  // program-wide format settings must be the table locale's); a text that is not valid is kept.
  static void ConvertOldConstraintText(const AnsiString& Text, Byte FieldType, AnsiString& Converted);

 private:
  // The local upgrade and the old data header (table_maintenance.h).
  friend class TTableUpgrade;

 public:
  // ---- Alter table
  // The remote request (code 480) carries every argument and the text-index parameters; the server asks its
  // progress and data-lost questions back.
  //
  // On a closed, Exclusive, writable cursor (10031, 10253, 11013), after the new definitions are validated:
  // Descriptors has 32 slots (0 primary, 1..SecondaryCount, 31 text index); NextAutoIncValue -1, NewStopWords
  // null and empty character sets keep the table's. A change of the stored records (encryption, password,
  // locale, sizes, any field definition) copies every record into a new table beside the old one, converting
  // each value, and swaps the files in (the old ones to the backup names unless NoBackup or in memory); a
  // change of indexes only rebuilds those in place (the index file is saved first and put back on failure);
  // anything else only rewrites definitions and options. Losses go to the data-lost callback
  // (TDataLossCause): a dropped field goes on without one; a value that does not convert, a duplicate key or
  // a failed constraint raises its error (10000, 9729, 9730-9732) without one or when it says stop, and then
  // the table keeps every record, key and BLOB. The two last flags only travel to a server.
  void AlterTable(LongWord NewLocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
                  const AnsiString& Password, const AnsiString& Description, Integer IndexPageSize,
                  Integer BlobBlockSize, Integer NextAutoIncValue, TFieldDescriptor* Fields, Integer NewFieldCount,
                  TIndexDescriptor* Descriptors, Integer SecondaryCount, TStrings* NewStopWords,
                  const TCharSet& NewSpaceChars, const TCharSet& NewIncludeChars, bool NoBackup,
                  bool ProgressWanted, bool DataLostWanted);
  // Removes the stored record PhysicalRecordNo: its entries from every index that holds them for it, its
  // BLOBs (emptied and written), its text-index words; then frees its slot and counts it off. The active
  // index is kept.
  void DeleteRecordPhysically(Integer PhysicalRecordNo);

 private:
  // The local alter (table_maintenance.h).
  friend class TTableAlter;

 public:
  // ---- Record blocks
  // Records: Count record buffers back to back; Bookmarks: Count bookmarks of GetKeySize() bytes. The reads
  // fill at most Count slots (Count receives how many) and answer 0, 8706 (the end was reached going
  // forward) or 8705 (the beginning going backward); slots past the last filled one are left alone, except
  // the slot that met the end, which is zero-filled. Remote requests: 1270 next, 1280 prior, 1290 first,
  // 1300 last, 1310 absolute, 1320 bookmark, 1330 refresh, 1340 add, 1350 update, 1360 delete.
  Word ReadFirstRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks);
  Word ReadNextRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks);
  Word ReadPriorRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks);
  Word ReadLastRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks);
  // The block starts with record RecordNo of the active index and range (in physical order: the RecordNo-th
  // visible record).
  Word ReadAbsoluteRecordBlock(Integer RecordNo, Integer& Count, Byte* Bookmarks, Byte* Records);
  // From the bookmarked record moved by Offset - 1 on; without that record Count is 0 and the answer 8706.
  // Restore returns the cursor to the bookmark afterwards.
  Word ReadBookmarkRecordBlock(Integer Offset, const Byte* Bookmark, Byte* Records, Byte* Bookmarks,
                               Integer& Count, bool Restore);
  // The write and refresh blocks report per record in byte 0 of its buffer: 0 done; 1 gone (deleted by the
  // call, or not found: the buffer is cleared and bytes 1-4 hold 8708); 2 failed (bytes 1-4 hold the engine
  // code). A slot acts only on the very record its bookmark and its buffer's RecordID name.
  Word RefreshRecordBlock(Integer Count, Byte* Records, Byte* Bookmarks);
  // FieldBlock (GetFieldBlockSize bytes): per cursor field a has-value byte and its physical size in bytes;
  // a BLOB field 9 bytes: has-value byte, 32-bit length, 32-bit Handle() of a TFieldBlockBlob holding the
  // contents. Count receives 1 when the record was written (its bookmark into Bookmark), else 0.
  Word AddRecordBlock(Integer& Count, const Byte* FieldBlock, Byte* Bookmark, Byte* Record);
  // Modifies the bookmarked record (locked while it is edited; the lock is released on every path).
  Word UpdateRecordBlock(Integer& Count, const Byte* FieldBlock, Byte* Bookmark, Byte* Record);
  // Deletes the bookmarked records; Deleted receives how many went.
  Word DeleteRecordBlock(Integer Count, Integer& Deleted, Byte* Bookmarks, Byte* Records);
  Integer GetFieldBlockSize();

 private:
  Word FillBlockForward(Integer& Count, Byte* Records, Byte* Bookmarks);
  Word FillBlockBackward(Integer& Count, Byte* Records, Byte* Bookmarks);
  // The first, last, next and prior blocks (From as the source names them).
  Word ReadRecordBlockFrom(Integer From, Integer& Count, Byte* Records, Byte* Bookmarks);
  // Positions on the bookmarked record when it is still the one Record names (by RecordID, when Record holds
  // one).
  bool FindBlockRecord(const Byte* Bookmark, const Byte* Record);
  // Stores the field block's values into Record; a BLOB field is opened for writing, truncated and written.
  void ApplyFieldBlock(const Byte* FieldBlock, Byte* Record);

 public:

 public:
  // ---- Cursor filters
  // The filter requests of a remote cursor (items after the cursor's RemoteHandle; reply items in order):
  // | code | request items                                | reply items                               |
  // |------|----------------------------------------------|-------------------------------------------|
  // | 720  | tree length (4), tree stream, owns tree (1), | optimization level (1), filter handle (4) |
  // |      | place last (1)                               |                                           |
  // | 730  | place last (1)                               | filter handle (4)                         |
  // | 740  | position key (KeySize), BeginCrack (1),      | the position (ReadPosition)               |
  // | 750  | EndCrack (1), filter handle (4; 0: every     | the position; from server 40600 on then   |
  // | 760  | filter)                                      | the evaluation time (750, 8-byte float)   |
  // A server of version 40500 or older gets the tree in the old kind numbering (expression_stream.h).
  bool HasActiveCallbackFilter();
  bool EvaluateFilterRecord(const std::function<bool(void*, Integer, const Byte*, Integer)>& Callback,
                            void* UserData, TExpToken* Expression, Integer PhysicalRecordNo, const Byte* RecordBuffer);
  void EvaluateFilterRecords(TRecordsBitmap& Bitmap,
                             const std::function<bool(void*, Integer, const Byte*, Integer)>& Callback,
                             void* UserData, TExpToken* Expression, bool Restricted);
  void RemoveDeletedRecords(TRecordsBitmap& Bitmap);
  void CollectKeyRangeRecords(TRecordsBitmap& Bitmap, const Byte* Low, const Byte* High);
  // Exactly one of Text (not empty), Tree or Callback is used, in that order. The new filter is inactive.
  // 9482 with 64 filters; 10051 for a text that does not parse, verify or give a boolean.
  void AddFilter(TObject* Owner, const AnsiString& Text, TFilter*& Filter, bool NoPartialCompare,
                 bool CaseInsensitive, bool EstimateCosts, bool PlaceLast,
                 const std::function<bool(void*, Integer, const Byte*, Integer)>& Callback, TObject* UserData,
                 bool OwnsTree, TExpToken* Tree);
  // Types the tree of a filter against this cursor's table (its columns resolved by name): 10051 when it
  // does not verify or is no boolean expression. A tree that came as a stream (a server's filter) is checked
  // so before AddFilter takes it.
  void VerifyFilterExpression(TExpToken* Tree);
  // Filter null: every filter. 10050 for a filter not in this cursor's list. A filter whose evaluation fails
  // is deactivated again, so no record it never checked is shown as passing.
  void DropFilter(TFilter* Filter, bool NoRequest = false);
  void DropAllFilters() { DropFilter(nullptr); }
  // A remote cursor asks the server first (drop: unless NoRequest) and changes its list only when that worked.
  void ActivateFilter(TFilter* Filter);
  void DeactivateFilter(TFilter* Filter);
  // Gives the filter's constants that stand for an outer query's values (correlated sub-queries) the values
  // of their source expressions for the outer row (OuterRecord, read through ColumnValue with Context),
  // evaluates the filter again and positions on the first visible record. 10050 for a filter not in the list;
  // 10051 on a remote cursor.
  void RefreshFilter(TFilter* Filter, void* Context, const Byte* OuterRecord,
                     void (*ColumnValue)(void*, const Byte*, TExpToken*));
  // Whether the record passes the range and every active filter; the bitmaps take the answer.
  // Key, when given, is the record's key in the active index (its index entry), so the range test need not
  // build it from the record.
  bool RecordPassesFilters(Integer PhysicalRecordNo, const Byte* Record, const Byte* Key = nullptr);
  // Upkeep after a write: the record's bits, the count and its key in the filtered key list (New null: the
  // record was deleted).
  void UpdateFilterBitsAfterWrite(Integer PhysicalRecordNo, const Byte* Old, const Byte* New);
  // The record just appended at RecordNo becomes the current one, and the caller's Buffer links to it.
  void ShowAppendedRecord(const Byte* Record, Integer RecordNo, Byte* Buffer);
  void UpdateRecordFilterBits(Integer PhysicalRecordNo, const Byte* Record);
  void ClearRecordFilterBits(Integer PhysicalRecordNo);
  void UpdateFilteredKey(Integer PhysicalRecordNo, const Byte* New, const Byte* Old);
  void RemoveFilteredKey(const Byte* Record);
  void EvaluateFilters();
  void EvaluateFilter(TFilter* Filter);
  void CountFilteredRecords();
  // Whether the visible records are simply the live ones (no active filter with a result, no range of an
  // index); FilterResult then holds them only once GatherLiveRecords has run.
  bool ShowsLiveRecords() const;
  void GatherLiveRecords();
  // The visible records' bitmap, the live records gathered first where they are not yet.
  TRecordsBitmap& VisibleRecords();
  // The visible records when they are known without gathering them, else null.
  const TRecordsBitmap* KnownVisibleRecords() const;
  // After this cursor's write of record N (Live false: deleted) the gathered live records follow it.
  void KeepLiveRecords(Integer N, bool Live);
  // Physical order before the live records are gathered: the first live record from N on in the direction of
  // Step (+1 or -1), read one by one; 0 when there is none, -1 when the set is needed to tell (gathered, or
  // too many free records on the way).
  Integer NearestLiveRecord(Integer N, Integer Step);
  // The sorted keys of a small filtered set (under the engine's threshold share of the records, in an index,
  // without a range): built now, or deferred to the first navigation that needs more than the first key.
  bool WantsFilteredKeyList();
  void BuildFilteredKeyList();
  void DeferFilteredKeyList();
  void FillRangeBitmap();
  // The cursor as its filters see it.
  TFilterHost* FilterHost();
  // The column values of filter expressions (Context is the cursor; table field numbers).
  static void GetFilterColumnValue(void* Context, const Byte* Record, TExpToken* Node);

 private:
  bool FindFilter(const TFilter* Filter) const;
  [[noreturn]] void RaiseInvalidFilter(const AnsiString& Message);
  // Request 720 or 730; keeps the server's filter handle (and the expression's optimization level).
  void AddRemoteFilter(TFilter* Filter);
  // Requests 740, 750, 760: position, the two positioning flags and the filter's server handle (0: all).
  void RemoteFilterRequest(Word Code, TFilter* Filter);
  bool RecordInRange(const Byte* Record, const Byte* Key = nullptr);
  // Evaluate: the filters are evaluated anew (activation); always recounted and the key list rebuilt.
  void RefreshFilterState(bool Evaluate, TFilter* Filter);
  std::shared_ptr<TFilterHost> FFilterHost;  // shared_ptr: the type is incomplete here
  Byte FRangeBitmapIndex = kActiveIndexNotChosen;

 public:

 public:
  // ---- Filter optimization
  Byte OptimizeFilterExpression(TExpToken* Expression, bool EstimateCosts);
  // Levels of an AND (2 both 2, 0 both 0, else 1) and of an OR (2 both 2, 1 both at least 1, else 0).
  static Byte CombineOptimizeLevels(Byte A, Byte B);
  static Byte CombineOrLevels(Byte A, Byte B);
  // AND nodes only (else false): brings the better condition of each AND chain (SelectBetterCondition over
  // the levels and costs the last optimization left) to the front, at this node and then at its operands.
  // True when a node moved; the caller optimizes the tree again.
  bool ReorderAndOperands(TExpToken* Expression, bool EstimateCosts);
  // Gives Node the parent link Parent and the depth Parent's + 1 (1 without a parent), and so on down the AND
  // chain Node starts; returns the better of the chain's conditions (the left one of equals).
  static TExpToken* FlattenAndChain(TExpToken* Node, TExpToken* Parent, bool EstimateCosts);
  // With EstimateCosts and unequal costs the cheaper, unless only the cheaper is read from records; else the
  // higher level; else Left.
  static TExpToken* SelectBetterCondition(TExpToken* Left, TExpToken* Right, bool EstimateCosts);
  // Whether the field (table field number) is one of the text index's key fields.
  bool IsTextIndexField(SmallInt FieldNo);
  // The fewest text-index keys any search word of SearchText that is not a stop word has for the field ("*"
  // at a word's end: the keys of every word it starts); 0 when no word was counted. The text index keeps no
  // key counts, so on a table as it is made this is 0.
  Integer EstimateTextSearchCount(SmallInt FieldNo, const AnsiString& FieldName, const AnsiString& SearchText);
  // Low and high key (kKeyBoundSize bytes each) in the text index, which must be active, of every search word
  // of SearchText that is not a stop word, in the order of the sorted words.
  using TKeyBoundPair = std::pair<std::vector<Byte>, std::vector<Byte>>;
  void TextSearchKeyBounds(SmallInt FieldNo, const AnsiString& FieldName, const AnsiString& SearchText,
                           std::vector<TKeyBoundPair>& Bounds);
  bool FindIndexForField(SmallInt FieldNo, bool CaseInsensitive, bool AnyCase);
  void BuildKeyBounds(Byte Operator, Byte FieldType, bool Exact, bool IsNull, Byte* Low, Byte* High,
                      Integer PrefixLength, Integer ValueSize);
  // The keys of the active index from Low to High (both included), from the key counts of its node pages;
  // 0 when Low lies above High or the index keeps no key counts.
  Integer CountKeysInRange(const Byte* Low, const Byte* High);
  // The keys of the active index a comparison of Column with Constant selects (Prefix: the leading characters
  // compared, 0 for the whole value); 0 when the index keeps no key counts.
  Integer EstimateComparisonCount(Byte Operator, const TExpToken* Column, Integer Prefix, const TExpToken* Constant);
  // What finding N keys in the active index costs: N x key length and an overhead by its compression.
  Int64 IndexCost(Integer N) const;

 private:
  // The keys of the active index below Key (with Including: not above it).
  Int64 CountKeysBefore(const Byte* Key, bool Including);
  // The same from page Number on, Total keys lying before it; false when the table changed under the
  // descent (nothing is counted then).
  bool CountKeysBeforeFrom(Integer Number, Integer Depth, Int64 Total, const Byte* Key, bool Including,
                           Int64& Count);
  // How many of the entries From .. count of Page, which ascend, lie below Key (with Including: not above
  // it), found by halving.
  Integer CountEntriesBefore(const TPage& Page, Integer From, const Byte* Key, bool Including) const;

 public:

 public:
  // ---- BLOBs
  // Every call takes a field number (table numbering with ByTable, else the cursor's) and a record buffer.
  // A BLOB field holds 0, the first block of its chain, or the negated 4-byte handle of an open buffer.
  // Opens (or re-opens: one more reference) the BLOB; Size receives its size. Mode: kBlobOpenRead,
  // kBlobOpenWrite or kBlobOpenWithRecord. 9494 past 128 open BLOBs, 9998 for a stale negative reference.
  void OpenBlob(Integer FieldNo, Byte* Record, bool NoRequest, Integer& Size, bool AutoRelease, bool ByTable,
                Byte Mode);
  // Drops one reference; the last one writes the first block back into the record. 10030 when not open.
  void FreeBlob(Integer FieldNo, Byte* Record, bool ReleaseOnServer, bool ByTable);
  // Count receives min(Wanted, size - Offset), 0 at or past the end.
  void GetBlob(Integer FieldNo, const Byte* Record, bool ByTable, Integer& Count, Integer Wanted,
               void* Destination, Integer Offset);
  // Only for a BLOB opened for writing (10030 for any other handle). Grows the BLOB as needed.
  void PutBlob(Integer FieldNo, Byte* Record, bool ByTable, Integer Count, const void* Source, Integer Offset);
  // Only for a BLOB opened for writing (10030 otherwise). A new size of 0 marks the field NULL.
  void TruncateBlob(Integer FieldNo, Byte* Record, bool ByTable, Integer NewSize);
  void GetBlobSize(Integer FieldNo, const Byte* Record, bool ByTable, Integer& Size);
  // All: every open BLOB; else only the auto-released ones.
  void FreeAllBlobs(bool All, bool NoRequest);
  // Frees the open BLOBs of Record that are unchanged or auto-released.
  void ReleaseRecordBlobs(Byte* Record);
  // Opens every BLOB field of Record with the record (mode 3), without a server request.
  void LoadAllBlobs(Byte* Record, bool ByTable);
  // Opens every BLOB field of Record for writing and truncates it to 0.
  void ClearRecordBlobs(Byte* Record);
  void CopyBlobReferences(const Byte* Source, Byte* Target, bool ByTable);
  void SyncBlobHandles(Byte* Record, bool Take, bool ByTable);
  void StampModifiedBlobs(Byte* Record, bool ByTable);
  // Writes every modified open BLOB of Record (not mode 3) to its chain; whether any was written.
  bool WriteModifiedBlobs(Byte* Record);
  bool FindOpenBlob(const TBlobBuffer* Buffer, Integer& Position) const;
  // 10030 "Invalid BLOB handle ..." unless Reference names a BLOB open in this cursor.
  TBlobBuffer* GetOpenBlob(Integer Reference);
  // The record writer's steps (record_writer.cpp): the appended record keeps its open BLOBs' handles and the
  // slot's chains; the BLOBs of a written record reach their chains; the BLOBs of a cloned record are copied.
  void TakeSlotBlobReferences(const Byte* Slot, Byte* Record);
  bool WriteRecordBlobs(Byte* Record);
  void CloneBlobField(Integer FieldNo, const Byte* Source, Byte* Target);
  void WritePendingBlobs(const Byte* Buffer);
  // A remote copy's BLOBs: the values the server's reply carries after the copy Record become BLOBs of this
  // cursor, open for writing, that Record names.
  void ReadClonedBlobs(Byte* Record);

 private:
  const TFieldDescriptor* BlobFieldDefinition(Integer FieldNo, bool ByTable);
  static Integer BlobReference(const Byte* Record, const TFieldDescriptor* Field);
  static void SetBlobReference(Byte* Record, const TFieldDescriptor* Field, Integer Reference);
  // The open buffer a record's field names; null when it holds no negative reference.
  TBlobBuffer* RecordBlob(const Byte* Record, const TFieldDescriptor* Field);
  TBlobBuffer* WritableBlob(Integer FieldNo, const Byte* Record, bool ByTable);
  // False when the chain is no longer the buffer's (its stamp moved).
  bool LoadBlobChain(TBlobBuffer* Buffer);
  void WriteBlobChain(TBlobBuffer* Buffer);
  void DeleteOpenBlob(TBlobBuffer* Buffer);
  // The open BLOBs (not mode 3) whose handles Record holds.
  std::vector<TBlobBuffer*> RecordBlobs(const Byte* Record);

 public:

 public:
  // ---- Import and export
  // Appends a record for each line of the delimited text file and returns how many were appended. Fields
  // lists the column of each value (a descriptor with FieldNo 0 leaves its column out); with ReadHeaders the
  // columns come from the file's first line instead. Records appended before an error stay; the cursor is at
  // the beginning afterwards. 11309 for bad text, 9985 for an unknown header name.
  Integer ImportTable(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields, Integer Count,
                      const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator,
                      bool ReadHeaders, bool ProgressWanted);
  // Writes the listed fields of every record, one line each (the names first with WriteHeaders), replacing
  // the file, and returns the number of records written. 11310 without fields or for a value that cannot be
  // written so that an import reads it back.
  Integer ExportTable(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields, Integer Count,
                      const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator,
                      bool WriteHeaders, bool ProgressWanted);

 private:
  // The local import and export (table_maintenance.h).
  friend class TTableTransfer;

 public:
  // ---- Text search
  // Words of Text by the text-index rules and the cursor's parameters (loaded first): Words takes the table
  // locale; Wildcards lets a word end in "*", CountWords makes each word's number its occurrence count.
  void SplitFieldWords(const AnsiString& TableName, const AnsiString& FieldName, bool Wildcards, bool CountWords,
                       TLocaleStringList* Words, Integer Length, const char* Text);
  // Per field (table field number, the text index active): keys of the field's words in and out of the
  // text index. Text is the field's text before the engine's text-index filter.
  void AddFieldWords(SmallInt FieldNo, const AnsiString& FieldName, Integer RecordNo, Integer RecordID,
                     Integer Length, const char* Text);
  void RemoveFieldWords(SmallInt FieldNo, const AnsiString& FieldName, Integer RecordID, Integer Length,
                        const char* Text);
  // Only the keys of words that differ move (all of them when the RecordID changed); whether any moved. An
  // old word whose key is already gone is passed over.
  bool ChangeFieldWords(SmallInt FieldNo, const AnsiString& FieldName, Integer RecordNo, Integer OldRecordID,
                        Integer NewRecordID, Integer OldLength, const char* OldText, Integer NewLength,
                        const char* NewText);
  // Whether every word that is not a stop word has its key for the record.
  bool CheckFieldWords(SmallInt FieldNo, const AnsiString& FieldName, Integer RecordNo, Integer RecordID,
                       Integer Length, const char* Text);
  // Per record (its physical record number in bytes 1-4): every key field of the text index. Memo fields
  // are taken from the cursor's modified open BLOBs of the field. Nothing happens without a text index.
  void AddRecordTextWords(const Byte* Record);
  void RemoveRecordTextWords(const Byte* Record);
  bool UpdateRecordTextWords(const Byte* NewRecord, const Byte* OldRecord);
  // String fields only: memo fields are not checked or rebuilt here yet (see the source).
  bool VerifyRecordTextWords(const Byte* Record);
  void RebuildRecordTextWords(const Byte* Record);
  // TEXTSEARCH: every search word that is not a stop word occurs in the field text ("*" at a word's end: some
  // word starts with the rest). TEXTOCCURS: the sum of the occurrences of the search words.
  bool TextSearch(const AnsiString& FieldName, Integer TextLength, const char* Text, Integer SearchLength,
                  const char* SearchText);
  Integer TextOccurs(const AnsiString& FieldName, Integer TextLength, const char* Text, Integer SearchLength,
                     const char* SearchText);
  // For the filters: the search words of a text (wildcards kept) in the table locale, and the stop-word test.
  void SplitTextSearchWords(SmallInt FieldNo, const AnsiString& SearchText, TStrings* Words);
  bool IsTextIndexStopWord(const AnsiString& Word);
  // The object a column node's SourceTable points to so that the evaluator's TEXTSEARCH and TEXTOCCURS reach
  // this cursor (it is a TExpressionTableLink); owned by the cursor.
  TObject* GetExpressionTableLink();

 private:
  // The 68-byte key of a word (upper-cased, cut to 61 bytes on a character boundary).
  void BuildTextWordKey(SmallInt FieldNo, const AnsiString& WordText, Integer RecordID, Byte* Key);
  // Calls Visit with the key of each word of Words that is not a stop word, until Visit answers false; answers
  // whether every word was visited.
  bool VisitWordKeys(SmallInt FieldNo, TLocaleStringList& Words, Integer RecordID,
                     const std::function<bool(Byte* Key)>& Visit);
  // Visits the text index's key fields; false when the table has no text index.
  bool ForEachTextIndexField(const std::function<void(const TFieldDescriptor& Field)>& Visit);
  std::shared_ptr<TObject> FExpressionTableLink;  // shared_ptr: the class is private to its source

 public:

 private:
  TRemoteRequestChannel& RequestChannel() const;
  // The remote road (remote_cursor.h): every operation of a cursor on a remote database forwards to it once.
  friend class TRemoteCursor;
  TRemoteCursor& Remote();
  std::unique_ptr<TRemoteCursor> FRemote;
  // The cursor as its table's buffered files see it, once it is one; null until then.
  TBufferCursor* BufferCursor();
  void OpenLocal();
  void TakeTableFlags();
  void FreeBlobsAndFilters();
  void ReadDataHeaderFromFile(Byte* Header);
  void AnswerCallback(Byte Kind);
  [[noreturn]] void RaiseCursorError(Word Code, const AnsiString& Subject = "", const AnsiString& Subject2 = "");
  void FreeFieldDefinitions();
  void CopyFieldDefinitions();
  void ClearOpenState();

  AnsiString FTableName;
  AnsiString FDisplayName;
  Word FRequestCode = 0;
  Word FReplyCode = 0;
  bool FSessionLocked = false;
  bool FTableCounted = true;
  bool FHoldsCursorReference = false;
};
