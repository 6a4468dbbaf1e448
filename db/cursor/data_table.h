// TDataTable: one set of table files (data, index and BLOB file) as one database of one session has it open.
// Every cursor of that database on the table shares the object: it owns the three file objects and the
// table password, counts its users, holds the record, table and semaphore locks its cursors took, carries the
// table's part of a database transaction, writes and discards buffered changes and notices changes of other
// processes through the update counters of the headers. A table of a remote session opens no files and keeps
// only the header values the server sends. The database (TDataDirectory) creates, lists and frees its tables
// through the factory installed by InstallDataTableFactory; a table is used by its session's thread.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "db/storage/backup_file.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/data_file.h"
#include "db/storage/index_file.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/table_journal.h"
#include "platform/rtl/sys_types.h"

class TDataCursor;
class TDataDirectoryLocks;
class TDataPassword;
class TDataSession;
class TDataTableLocks;

constexpr Integer kTableLockBitmapSize = 8192;  // initial bits of LockedRecords and KeptRecordLocks

// The values of a new table, checked beforehand by the cursor.
struct TTableDefinition {
  Integer LocaleID = 0;
  Word UserMajorVersion = 0;
  Word UserMinorVersion = 0;
  // The files are made for the temporary-table extensions.
  bool Temporary = false;
  // The files of a disk folder stay in memory until they outgrow it (a query's result, which no other
  // process opens).
  bool SpillLater = false;
  // -1 means 0.
  Integer AutoIncValue = -1;
  // Slot 0 the primary index, 1 .. SecondaryIndexCount the secondary ones; a 32nd entry, when present, the
  // text index of slot 31.
  std::vector<TIndexDescriptor> IndexDescriptors;
  Integer SecondaryIndexCount = 0;
  std::vector<TFieldDescriptor> FieldDefinitions;
  Integer BlobBlockSize = 512;
  Integer IndexPageSize = 4096;
  AnsiString Description;
  AnsiString PasswordText;
  bool Encrypted = false;
};

class TDataTable : public TObject, public TDirectoryTable, public TTableFileOwner, public TBackupTable {
 public:
  // Creates the password, the three bitmaps and the three file objects. REQUIRES: Database outlives the
  // table.
  TDataTable(TDataDirectory* Database, const AnsiString& TableName, const AnsiString& DisplayName);
  // Closes (forced, uncounted) and frees the files, bitmaps and password.
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // ---- Lifetime and state ----
  TDataSession* GetSession() const;
  bool IsRemote() const;
  AnsiString GetDatabaseName() const override;
  AnsiString GetDisplayName() const override;
  // Names the three files from the database folder, TableName and the engine's (temporary) extensions, and
  // gives each file Exclusive, ReadOnly, the in-memory flag and, with OpenFlag, Temporary.
  void SetFileNames(bool OpenFlag);
  // Unless Uncounted, one more user. Opens the three files (an unreadable or missing index file is an error
  // on a shared open; an exclusive open recreates it empty with the descriptors in memory and sets
  // IndexRecreated), reads and, with VerifyHeaders, verifies the headers under the table read lock. Any
  // failure closes the table again and propagates.
  void OpenTable(bool Uncounted, bool VerifyHeaders);
  // Unless Uncounted, one user fewer; closes when none is left and no transaction or KeepTablesOpen holds it.
  // A close goes through even when a step fails, and raises the first failure after: an exclusive open whose
  // last flush fails is as at the flush before (the changes since are lost, and reported).
  void CloseTable(bool Force, bool Uncounted);
  // A remote reply: ReadOnly and MediaReadOnly, then the data header (from servers of 4.16 on followed by the
  // table's password, which the table then holds), the index and BLOB headers. Items are read with Reader
  // (the session's next reply item into a buffer of at most the given size; it returns the item's length).
  using TReplyItemReader = std::function<Integer(void* Buffer, Integer Size)>;
  void ReadRemoteTableState(const TReplyItemReader& Reader);
  void ReadRemoteDataHeader(Integer PhysicalRecordCount, Integer AutoIncValue, TDateTime LastUpdated,
                            Integer RecordCount);

  // ---- Files ----
  // Creates the three files (the BLOB file only with BLOB fields) and opens the table (counted). Every
  // file this call created is deleted again when it fails. A temporary table's files are kept when this
  // object closes them: the cursors that open the table next let them go.
  void CreateTable(const TTableDefinition& Definition);
  void DeleteTableFiles();
  // Renames every existing file to the target database's folder and NewName's file-name part with the
  // table extensions, or, ToBackup, with the backup extensions (an existing backup is replaced). All or
  // nothing: when one file cannot be renamed the files already renamed get their names back.
  void RenameTable(TDataDirectory* Target, const AnsiString& NewName, bool ToBackup);
  void EmptyTable();
  void EmptyIndexFile();
  void BackupIndexFile(TDataDirectory* Target);
  void RestoreIndexFile(TDataDirectory* Source, bool SkipRestore, bool DeleteBackup);
  void TruncateFiles();
  void ReadHeaders();
  void VerifyHeaders();
  void VerifyAndRepairHeaders(TBufferCursor* Cursor, bool Repair, bool& DataSound, bool& IndexSound,
                              bool& BlobSound);

  // ---- Change detection, locks and transactions ----
  // Re-reads the data header; when its update counter moved, drops every cached buffer and re-reads the
  // index and BLOB headers: true.
  bool CheckForChanges();
  // Whether the data header's update counter on disk differs from the cached one: another session wrote.
  // Reads four bytes and takes no lock, so it is only a hint; CheckForChanges under the read lock decides.
  bool DataCounterMovedOnDisk();
  // In a transaction whose lock keeps every other writer out of the table until it ends: what is on disk
  // changes only by this table's own writes.
  bool WritersKeptOut() const;
  // Whether this table holds a lock of the lock file that keeps other writers out (its read, write or
  // transaction lock), each taken with a change check: what is cached is what the files hold until it ends.
  bool HoldsLockAgainstWriters() const;
  // The read and write brackets nest: each ReadLockAndCheck is matched by one ReadUnlock, and only the
  // outermost ReadUnlock gives the lock back, so an inner operation never releases its caller's lock.
  bool ReadLockAndCheck();
  void ReadUnlock();
  bool WriteLockAndCheck();
  void WriteUnlock();
  // Open read (write) brackets.
  Integer ReadLockDepth() const { return FReadDepth; }
  Integer WriteLockDepth() const { return FWriteDepth; }
  bool IsRecordLocked(Integer N) const;
  bool IsRecordLockKept(Integer N) const;
  // 10258 for record 0, a record this table holds, or when the tries run out; true when the table changed
  // while locking. Appended: N is a record appended at the end of the table inside a transaction. No other
  // writer can reach the numbers after it before the transaction ends, so their locks are taken with it in
  // one call, and the appends after it find theirs held already; those not used are given back when the
  // transaction ends.
  bool LockRecord(Integer N, bool Appended = false);
  // 10242 when the record is neither locked nor kept, or the unlock fails.
  void UnlockRecord(Integer N);
  // KeptSet: the locks kept through a transaction, else the locks held.
  void UnlockAllRecords(bool KeptSet);
  // 10241 while locked or with records locked or kept, or when the tries run out.
  bool LockTable();
  // The table lock in one try, without waiting: false, with nothing taken, when another holder's record or
  // table lock stands in the way, when this table holds record locks or the table lock already, or for a
  // remote table. Changed: the table changed meanwhile.
  bool TryLockTable(bool& Changed);
  void UnlockTable();
  // False outside 1 .. the engine's maximum semaphore number or when the tries run out.
  bool LockSemaphore(Integer N);
  bool UnlockSemaphore(Integer N);
  void UnlockAllSemaphores();
  void StartTransaction() override;
  void CommitTransaction(bool ForceOSFlush, bool End) override;
  void RollbackTransaction() override;

  // ---- The journal of write units (data_table_journal.cpp) ----
  // A write unit failed under the write lock: what it changed, in the files (through the journal) and in the
  // cache, is undone, so that the table is as before it. Nothing outside a shared write bracket or inside a
  // transaction. Errors of the undoing are not raised over the unit's own.
  void UndoWriteUnit();
  // Rolls the journal's writes back (abandoning it on disk when that fails) and drops the cached units, so
  // the files and the cache are as before the unit; errors of this undoing are swallowed.
  void RollBackJournaledWrites();
  TTableJournal* Journal() const { return FJournal.get(); }

  // ---- Buffers ----
  // The bracket of a post on an exclusive open, which holds no lock. The open is the table's only holder, and
  // what it wrote since its last flush is one write unit that a process killed meanwhile loses whole: so its
  // modified buffers stay in memory from one post to the next, as a transaction's do, until its flush, its
  // close, or until they reach the held size (per table file, at least its cache limit); then those used
  // longest ago are written first (a failure raises before the post changed anything). While the post runs
  // the cache grows rather than write, so that a post that fails leaves no part of itself in the files.
  // Nothing inside a transaction, whose writes wait for its commit anyway. Brackets nest.
  void BeginHeldWrites();
  void EndHeldWrites();
  // The held size of BeginHeldWrites, kHeldWriteSize unless set.
  void SetHeldWriteSize(Integer Bytes) { FHeldWriteSize = Bytes; }
  // What a transaction's modified buffers may take in memory per table file before those used longest ago go
  // to the file's spill, kTransactionHeldSize unless set; from the next transaction on.
  void SetTransactionHeldSize(Integer Bytes) { FTransactionHeldSize = Bytes; }
  // Writes what is modified; outside a transaction this completes the write unit (its journal goes). With
  // ForceOSFlush the unit is durable (TFlushUnit): on the disk when this returns.
  void FlushBuffers(bool Trim = false, bool ForceDataHeader = false, bool ForceOSFlush = false,
                    bool ForceBlobHeader = false, bool ForceIndexHeader = false);
  void TouchHeaders(bool Data, bool Index, bool Blob);
  void FreeBuffers(bool Trim = false, bool RereadHeaders = false, bool RereadDescriptors = false);
  void FlushOSBuffers();

  // ---- Passwords ----
  void CheckPassword(const Byte* CheckBlock) override;
  void GetPasswordCheckBlock(const AnsiString& Text, Byte* CheckBlock);
  AnsiString GetPasswordText() const;
  bool DoPassword();
  TDataPassword* FindPassword(const AnsiString& Text) const;
  TDataPassword* FindPasswordForDigest(const Byte* CheckBlock) const;
  void EncryptBuffer(void* Buffer, Integer Length) override;
  void DecryptBuffer(void* Buffer, Integer Length) override;
  void SetTableOptions(Integer LocaleID, Word UserMajorVersion, Integer AutoIncValue, Integer BlobBlockSize,
                       Integer IndexPageSize, const AnsiString& Description, const AnsiString& PasswordText,
                       bool Encrypted, Word UserMinorVersion);

  // ---- Forwards to the files ----
  Integer GetRecordCount() const { return DataFile->GetRecordCount(); }
  void SetRecordCount(Integer Value) { DataFile->SetRecordCount(Value); }
  void IncRecordCount() { DataFile->IncRecordCount(); }
  void DecRecordCount() { DataFile->DecRecordCount(); }
  Integer GetFieldCount() const { return DataFile->GetFieldCount(); }
  Integer GetBlobFieldCount() const { return DataFile->GetBlobFieldCount(); }
  Integer GetRecordSize() const { return DataFile->GetRecordSize(); }
  TFieldDescriptor* GetFieldDefinition(Integer Position) { return DataFile->GetFieldDefinition(Position); }
  TFieldDescriptor* FindFieldDefinition(SmallInt FieldNo) { return DataFile->FindFieldDefinition(FieldNo); }
  TFieldDescriptor* FindFieldDefinitionByName(const AnsiString& Name) {
    return DataFile->FindFieldDefinitionByName(Name);
  }
  Integer GetFieldPosition(const AnsiString& Name) { return DataFile->GetFieldPosition(Name); }
  void UpdateFieldDefinition(Integer Position, const TFieldDescriptor& Definition) {
    DataFile->UpdateFieldDefinition(Position, Definition);
  }
  Integer GetBlobBlockSize() const override { return DataFile->GetBlobBlockSize(); }
  Integer GetIndexPageSize() const override { return DataFile->GetIndexPageSize(); }
  Integer GetLocaleID() const { return DataFile->GetLocaleID(); }
  Word GetUserMajorVersion() const { return DataFile->GetUserMajorVersion(); }
  Word GetUserMinorVersion() const { return DataFile->GetUserMinorVersion(); }
  AnsiString GetDescription() const { return DataFile->GetDescription(); }
  TDateTime GetLastUpdated() const { return DataFile->GetLastUpdated(); }
  bool IsEncrypted() const override { return DataFile->IsEncrypted(); }
  Integer GetLastRecordID() const { return DataFile->GetLastRecordID(); }
  void SetLastRecordID(Integer Value) { DataFile->SetLastRecordID(Value); }
  Integer NextRecordID() { return DataFile->NextRecordID(); }
  Integer GetAutoIncValue() const { return DataFile->GetAutoIncValue(); }
  void SetAutoIncValue(Integer Value) { DataFile->SetAutoIncValue(Value); }
  Integer NextBlobChangeID() { return DataFile->NextBlobChangeID(); }
  Integer GetFreeRecordNumber() const { return DataFile->GetFreeRecordNumber(); }
  void SetFreeRecordHead(Integer Value) { DataFile->SetFreeRecordHead(Value); }

  Integer GetSecondaryIndexCount() const { return IndexFile->GetSecondaryIndexCount(); }
  void SetSecondaryIndexCount(Integer Count) { IndexFile->SetSecondaryIndexCount(Count); }
  bool HasDefaultPrimaryIndex() const { return IndexFile->HasDefaultPrimaryIndex(); }
  const TIndexDescriptor& GetIndexDefinition(Integer Slot) const { return IndexFile->GetIndexDescriptor(Slot); }
  void SetIndexDescriptor(Integer Slot, const TIndexDescriptor& Descriptor) {
    IndexFile->SetIndexDescriptor(Slot, Descriptor);
  }
  void RedefineIndex(Integer Slot, const TIndexDescriptor& Descriptor) { IndexFile->RedefineIndex(Slot, Descriptor); }
  bool IndexExists(const AnsiString& Name) const { return IndexFile->IndexExists(Name); }
  void DefinePrimaryIndex(const TIndexDescriptor& Descriptor) { IndexFile->DefinePrimaryIndex(Descriptor); }
  void AddSecondaryIndex(const TIndexDescriptor& Descriptor) { IndexFile->AddSecondaryIndex(Descriptor); }
  void DeleteIndex(Integer Slot, bool Remove) { IndexFile->DeleteIndex(Slot, Remove); }
  Integer GetRootPage(Integer Slot) const { return IndexFile->GetRootPage(Slot); }
  void SetRootPage(Integer Slot, Integer Page) { IndexFile->SetRootPage(Slot, Page); }
  Integer GetParamsPage(Integer Slot) const { return IndexFile->GetParamsPage(Slot); }
  void SetParamsPage(Integer Slot, Integer Page) { IndexFile->SetParamsPage(Slot, Page); }
  Integer GetFreePageNumber() const { return IndexFile->GetFreePageNumber(); }
  void SetFreePageHead(Integer Page) { IndexFile->SetFreePageHead(Page); }
  Integer GetFreeBlockNumber() const { return BlobFile->GetFreeBlockNumber(); }
  void SetFreeBlockHead(Integer Value) { BlobFile->SetFreeBlockHead(Value); }

  // The files' update counters as their headers in memory hold them, read in place (what the files'
  // GetUpdateCounter answers): every positioning call compares them at its start and at its end.
  Integer GetDataUpdateCounter() const {
    const Byte* p = DataFile->HeaderImage() + kHeaderUpdateCounter;
    return static_cast<Integer>(static_cast<LongWord>(p[0]) | (static_cast<LongWord>(p[1]) << 8) |
                                (static_cast<LongWord>(p[2]) << 16) | (static_cast<LongWord>(p[3]) << 24));
  }
  Integer GetIndexUpdateCounter() const {
    Integer v;
    std::memcpy(&v, IndexFile->Header().data(), 4);
    return v;
  }
  // 0 without BLOB fields.
  Integer GetBlobUpdateCounter() const {
    const Byte* p = DataFile->HeaderImage() + kDataHeaderBlobFieldCount;
    const bool blobs = (static_cast<Word>(p[0]) | (static_cast<Word>(p[1]) << 8)) != 0;
    return blobs ? BlobFile->GetUpdateCounter() : 0;
  }
  Integer GetDataBufferCount() const { return DataFile->GetBufferCount(); }
  Integer GetIndexBufferCount() const { return IndexFile->GetBufferCount(); }
  Integer GetBlobBufferCount() const { return BlobFile->GetBufferCount(); }
  Int64 GetDataFileEnd() const { return DataFile->GetFileEnd(); }
  Int64 GetIndexFileEnd() const { return IndexFile->GetFileEnd(); }
  // 0 without BLOB fields.
  Int64 GetBlobFileEnd() const;
  // 512 bytes each; the BLOB header only with BLOB fields (else Header is left alone).
  void GetDataHeader(Byte* Header) const { DataFile->GetHeader(Header); }
  void GetIndexHeader(Byte* Header) const;
  void GetBlobHeader(Byte* Header) const;

  // Pinned buffers of the files (release each with its Release routine). False, with no buffer, when the
  // table changed under the asking cursor (see TBufferedFile::GetBuffer).
  bool GetRecord(TBufferCursor* Cursor, Integer Number, TRecord*& Record, Integer Direction, bool ReadAhead);
  void ReleaseRecord(TRecord* Record);
  // Readies the cached records of Numbers for reading them soon (see TBufferedFile::PrefetchCached).
  void PrefetchRecords(const Integer* Numbers, size_t Count) const;
  bool GetIndexPage(TBufferCursor* Cursor, Integer Slot, TPage*& Page, Integer Number);
  void ReleaseIndexPage(TPage* Page);
  bool GetBlock(TBufferCursor* Cursor, Integer Number, TBlock*& Block, bool ReadAhead);
  void ReleaseBlock(TBlock* Block);
  // Free-standing cleared buffers, owned by the caller until freed here.
  TRecord* NewRecordBuffer();
  void FreeRecordBuffer(TRecord*& Record);
  TPage* NewPageBuffer(Integer Slot);
  void FreePageBuffer(TPage*& Page);

  // ---- TDirectoryTable ----
  AnsiString TableName() const override { return FTableName; }
  bool IsExclusive() const override { return Exclusive; }
  bool IsInUse() const override { return UseCount > 0; }
  bool InTransaction() const override { return FInTransaction; }
  Integer LockSlot() const override;
  void OpenTable(bool Exclusive, bool ReadOnly, bool Counted) override;
  void OpenTableWithOptions(const TTableOpenOptions& Options, bool ReadOnly) override;
  void CloseTable(bool Force) override;
  void CloseTableWithOptions(bool Force, bool Counted) override;

  // ---- TBackupTable: a database backup copies the open table's files under its read lock ----
  void FlushTable() override;
  void BackupReadLock() override;
  void BackupReadUnlock() override;
  bool HasBlobFile() const override;
  TEngineFile* BackupFile(Integer Kind) override;
  Int64 BackupFileLength(Integer Kind) override;

  // ---- TBufferTable ----
  bool IsWritten() const override { return FWritten; }
  void MarkWritten() override { FWritten = true; }
  bool StrictChangeDetection() const override;
  bool ForceBufferFlush() const override;

  // ---- Reference counts ----
  void AddUser() { ++UseCount; }
  void ReleaseUser() {
    if (UseCount > 0) --UseCount;
  }
  void AddCursorReference() { ++CursorReferences; }
  void ReleaseCursorReference() {
    if (CursorReferences > 0) --CursorReferences;
  }

  void SetTableName(const AnsiString& Value) { FTableName = Value; }

  // ---- State ----
  TDataDirectory* Database;
  Word UseCount = 0;
  Word CursorReferences = 0;
  AnsiString DisplayName;
  bool IsOpen = false;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool MediaReadOnly = false;
  bool Temporary = false;
  TDataTableLocks* Locks = nullptr;
  std::unique_ptr<TRecordsBitmap> LockedRecords;
  std::unique_ptr<TRecordsBitmap> KeptRecordLocks;
  bool TableLocked = false;
  bool TableLockKept = false;
  std::unique_ptr<TRecordsBitmap> Semaphores;
  std::unique_ptr<TDataFile> DataFile;
  std::unique_ptr<TIndexFile> IndexFile;
  std::unique_ptr<TBlobFile> BlobFile;
  bool IndexRecreated = false;
  bool HeaderModified = false;
  std::unique_ptr<TDataPassword> Password;

 private:
  bool HasBlobFields() const { return DataFile->GetBlobFieldCount() > 0; }
  [[noreturn]] void RaiseTableError(Word Code) const;
  void OpenIndexFile();
  void RecreateIndexFile();
  // The lock-file entry of the table holds a read, write or transaction lock.
  bool HoldsDirectoryLock() const;
  bool TransactionRestricted() const;
  Integer LockRetryCount() const;
  Integer LockWaitTime() const;
  // The session's password handler rule: asks while no password fits, 10498 on refusal.
  TDataPassword* WaitForPassword(const std::function<TDataPassword*()>& Find);
  void FlushFile(TBufferedFile& File, bool ForceHeader, bool ForceOSFlush, bool& HeaderWritten);

  // The journal: whether the table keeps one (a local table on disk that is not temporary), attaching it to
  // the open files, and the units left by a killed writer, rolled back before the table is read.
  bool JournalApplies() const;
  void AttachJournal();
  void DetachJournal();
  // Before the files are opened (or renamed): rolls back a journal left on disk through files of its own,
  // opened exclusively or, for a shared open, under the table's write lock. False when there was none, or
  // when the files can only be read.
  bool RecoverLeftJournal(bool ExclusiveFiles);
  // After a lock was taken on the open table: rolls back a journal left on disk under the write lock (taken
  // for the while when not held) and drops the cache; true when it did.
  bool RollBackAbandonedUnit();
  // At the end of a unit: its journal goes; a failed unit is undone instead.
  void FinishWriteUnit();
  // The changes since the last flush of an exclusive open that cannot be written: undone in the files through
  // the journal, and dropped from the cache.
  void DiscardUnflushed();
  // A flush as a unit of the journal: what it overwrites is saved in one write of the journal ahead of it;
  // Whole ends the unit. A durable flush (ForceOSFlush, or a session that flushes every write) syncs the
  // journal, then each table file it wrote, then the journal's end, so that a power cut anywhere leaves the
  // table as before the flush or as after it. A flush that fails inside the write bracket is undone when the bracket ends.
  class TFlushUnit {
   public:
    // Durable: the journal reaches the disk before the table bytes it guards, and its end after them.
    TFlushUnit(TDataTable& Table, bool Durable);
    ~TFlushUnit();
    TFlushUnit(const TFlushUnit&) = delete;
    TFlushUnit& operator=(const TFlushUnit&) = delete;
    void Whole();

   private:
    TDataTable& FTable;
    int FExceptions;
  };

  // The flush of a commit, with the transaction's writes let through. When it fails, the transaction stays
  // open and what reached the files is undone (UndoFailedCommit), so that the table is as before the commit.
  void FlushCommit(bool Trim, bool ForceOSFlush);
  // BeyondFlush: the journal holds more than the failed flush (writes of the transaction before it) or the
  // flush was to write definitions, which the cache cannot mark again; the transaction is then rolled back.
  void UndoFailedCommit(bool BeyondFlush);

  // One try at the lock of record N in the data file (see LockRecord for Appended).
  bool LockRecordInFile(Integer N, bool Appended);
  // Gives back the locks taken ahead of the appends.
  void ReleaseLocksAhead();

  // Gives the read lock back entirely while waiting for a record lock; the depth to restore.
  Integer SuspendReadLock();
  bool ResumeReadLock(Integer Depth);

  AnsiString FTableName;
  Integer FReadDepth = 0;
  Integer FWriteDepth = 0;
  // The write lock took the transaction byte, so its release gives the byte back too.
  bool FWriteTookTransByte = false;
  bool FInTransaction = false;
  // Records FAheadFirst .. FAheadLast are locked in the data file for appends still to come, and the next
  // run taken ahead spans FAheadStep records.
  Integer FAheadFirst = 0;
  Integer FAheadLast = -1;
  Integer FAheadStep = 0;
  bool FWritten = false;
  std::unique_ptr<TTableJournal> FJournal;
  std::string FJournalHost;
  // A flush failed inside the write bracket: the unit is undone when the bracket ends.
  bool FUnitFailed = false;
  // Open brackets of BeginHeldWrites, and whether the outermost one holds the files' writes.
  Integer FHeldWrites = 0;
  bool FWritesHeld = false;
  Integer FHeldWriteSize = kHeldWriteSize;
  Integer FTransactionHeldSize = kTransactionHeldSize;
};

// Makes every session's databases create TDataTable objects (SetDefaultTableFactory); idempotent.
void InstallDataTableFactory();

// The steps that create, rename, delete or fill a table file call TableFileStep first with a short text naming
// the step; a hook installed with SetTableFileStepHook sees each of them, and whatever it raises fails that
// step (the seam through which tests put a failing disk under the table maintenance). No hook: nothing.
using TTableFileStepHook = std::function<void(const AnsiString& Step)>;
void SetTableFileStepHook(TTableFileStepHook Hook);
void TableFileStep(const AnsiString& Step);
