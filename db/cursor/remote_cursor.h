// TRemoteCursor: the remote road of a TDataCursor. A cursor on a remote database runs each of its operations as
// one request to the server (RemoteHandle first, then the operation's items) and takes in what the reply
// carries; this class holds those requests, so that TDataCursor's operations forward to it once and read on
// the local road. Owned by its cursor, made on the first remote operation, used on the cursor's thread; the
// request steps and the table state the replies carry stay the cursor's (data_cursor_remote.cpp).
#pragma once

#include <functional>

#include "db/storage/engine_text.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/sys_types.h"

class TBlobBuffer;
class TDataCursor;
class TStrings;
struct TFieldDescriptor;

class TRemoteCursor {
 public:
  explicit TRemoteCursor(TDataCursor& Cursor);
  TRemoteCursor(const TRemoteCursor&) = delete;
  TRemoteCursor& operator=(const TRemoteCursor&) = delete;

  // The arguments, answers and errors of each operation are those of the TDataCursor operation of the same
  // name (data_cursor.h), unless said here.

  // ---- Lifetime, opening and closing
  // The server's cursor for the database; its handle becomes the cursor's RemoteHandle.
  void CreateCursor();
  void FreeCursor();
  // The open request (unless its reply is already received) and the table state the reply carries.
  void Open(bool ReplyReceived);
  void CloseCursor();
  void GetDataHeader(Byte* Header, AnsiString& Password);
  void Refresh();
  void LoadTextIndexParams();

  // ---- Keys, bookmarks, search and ranges
  void SetIndexNo(Integer Slot);
  // Slot: the local slot of the index Name, which the cursor selects once the server did.
  void SetIndexName(const AnsiString& Name, Integer Slot);
  Integer GetRecNoAndBookmark(Byte* Bookmark);
  bool Find(bool ValueIsKey, const Byte* Values, Byte* Result, Word PartialLength, bool Nearest, Integer FieldCount);
  bool Locate(Integer FieldCount, const SmallInt* FieldNumbers, const Byte* Values, Byte* Result,
              Word PartialLength, bool CaseInsensitive_);
  // Start and End: the keys of the range's bounds, as the cursor built them.
  void SetRange(const Byte* Start, Integer StartCount, const Byte* End, Integer EndCount);
  void ResetRange();

  // ---- Locks, flushing and table size
  // The server took the lock: the table notes it for a later release.
  void LockRecord(Integer N);
  // The release on the server only; the cursor gives back its own note.
  void UnlockRecord(Integer N);
  void LockTable();
  void UnlockTable();
  bool LockSemaphore(Integer N);
  bool UnlockSemaphore(Integer N);
  void FlushBuffers(bool Force, bool Trim, bool BlobsChanged, bool IndexChanged, bool DataChanged);
  void FlushOSBuffers();
  Int64 GetTableSize();

  // ---- Record read and write
  Word GetCurrentRecord(Byte* Buffer, bool Lock);
  Word CloneCurrentRecord(Byte* Buffer);
  void AppendRecord(Byte* Buffer, bool Reposition);
  void ModifyRecord(Byte* Buffer, bool ReleaseLock, bool Reposition);
  void DeleteRecord(Byte* Buffer, bool Reposition);
  void CancelRecord();

  // ---- Record blocks
  Word ReadFirstRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks);
  Word ReadNextRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks);
  Word ReadPriorRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks);
  Word ReadLastRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks);
  Word ReadAbsoluteRecordBlock(Integer RecordNo, Integer& Count, Byte* Bookmarks, Byte* Records);
  Word ReadBookmarkRecordBlock(Integer Offset, const Byte* Bookmark, Byte* Records, Byte* Bookmarks,
                               Integer& Count, bool Restore);
  Word RefreshRecordBlock(Integer Count, Byte* Records, Byte* Bookmarks);
  Word AddRecordBlock(Integer& Count, const Byte* FieldBlock, Byte* Bookmark, Byte* Record);
  Word UpdateRecordBlock(Integer& Count, const Byte* FieldBlock, Byte* Bookmark, Byte* Record);
  Word DeleteRecordBlock(Integer Count, Integer& Deleted, Byte* Bookmarks, Byte* Records);

  // ---- BLOBs
  // The open request of Buffer, the BLOB of Field in Record: the server's handle and the value come back into
  // Buffer, and Record takes the record as the server returns it.
  void OpenBlob(TBlobBuffer* Buffer, const TFieldDescriptor* Field, Integer FieldNo, Byte* Record,
                bool AutoRelease, bool ByTable, Byte Mode);
  // Record names the server's buffer here.
  void FreeBlob(Integer FieldNo, const Byte* Record, bool ByTable, bool ReleaseOnServer);
  void FreeAllBlobs(bool All);

  // ---- Indexes
  // The cursor's copy of the index definitions follows what the server did.
  void AddIndex(TIndexDescriptor& Descriptor, bool Primary, bool CallbackFlagA, bool CallbackFlagB);
  // All: every secondary index and a user-defined primary index; else the index Name.
  void DeleteIndex(const AnsiString& Name, bool All);

  // ---- Streams and table maintenance
  void SaveToStream(Byte*& Block, Integer& Length, Byte ReportProgress, Byte Mode);
  void LoadFromStream(const Byte* Block, Integer Length, Byte HandleErrors, Byte ReportProgress, Byte Mode);
  void CreateTable(LongWord NewLocaleID, Word UserMajorVersion, bool KeepOpen, TIndexDescriptor* Descriptors,
                   Integer SecondaryCount, TFieldDescriptor* Fields, Integer NewFieldCount, bool Overwrite,
                   const TCharSet& NewIncludeChars, const TCharSet& NewSpaceChars, TStrings* NewStopWords,
                   Integer LastAutoIncValue, Integer BlobBlockSize, Integer IndexPageSize,
                   const AnsiString& Description, const AnsiString& Password, bool Encrypted,
                   Word UserMinorVersion);
  void DeleteTable();
  void RenameTable(const AnsiString& NewName);
  void EmptyTable();
  Integer OptimizeTable(const AnsiString& IndexName, bool NoBackup, Byte Option);
  void CopyTable(const AnsiString& Target, const AnsiString& NewName, Byte Option, bool CopyIndexes);
  Integer ImportTable(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields, Integer Count,
                      const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator,
                      bool ReadHeaders, bool ProgressWanted);
  Integer ExportTable(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields, Integer Count,
                      const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator,
                      bool WriteHeaders, bool ProgressWanted);
  void AlterTable(LongWord NewLocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
                  const AnsiString& Password, const AnsiString& Description, Integer IndexPageSize,
                  Integer BlobBlockSize, Integer NextAutoIncValue, TFieldDescriptor* Fields, Integer NewFieldCount,
                  TIndexDescriptor* Descriptors, Integer SecondaryCount, TStrings* NewStopWords,
                  const TCharSet& NewSpaceChars, const TCharSet& NewIncludeChars, bool NoBackup,
                  bool ProgressWanted, bool DataLostWanted);
  // The request carries no UndeleteRecords: the server takes its own default.
  bool RepairTable(bool VerifyOnly, bool AcceptBlobStamps, bool RebuildIndexes, Byte OptionA, Byte OptionB);
  void UpgradeTable(Byte OptionA, Byte OptionB);

 private:
  Word ReadRecordBlock(Word Code, Integer& Count, Byte* Records, Byte* Bookmarks,
                       const std::function<void()>& WriteItems, bool BookmarksFirst);
  Word WriteRecordBlock(Word Code, Integer& Count, const Byte* FieldBlock, Byte* Bookmark, Byte* Record);
  // The request import and export both send; its reply carries the count and the new position.
  Integer TransferTable(Word Code, const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields,
                        Integer Count, const AnsiString& DateFormat, const AnsiString& TimeFormat,
                        char DecimalSeparator, bool Headers, bool ProgressWanted);
  // The request items of a table's definition: the field count and definitions, the secondary index count
  // and the descriptors of slots 0 to it, then the text index's.
  void WriteTableDefinition(const TFieldDescriptor* Fields, Integer Count, const TIndexDescriptor* Descriptors,
                            Integer SecondaryCount);

  TDataCursor& C;
};
