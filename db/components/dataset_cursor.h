// The cursor calls of the dataset components, in types both vocabularies share. The engine's field-type
// constants and the platform's field-type enumeration cannot meet in one translation unit, so the dataset
// code reaches TDataCursor, TDataTable and TDataDirectory only through these functions. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"

class TStream;

class TDataCursor;
class TDataDirectory;

constexpr Integer kStoredDescriptorSize = 768;
using TStoredDescriptor = std::array<Byte, kStoredDescriptorSize>;

// A cursor field as the dataset reads it: its stored descriptor and what the cursor keeps beside it.
struct TCursorFieldInfo {
  TStoredDescriptor Stored{};
  bool Hidden = false;  // an internal result column
  bool Computed = false;
  AnsiString Origin;
};

// The active index as the cursor loaded it.
struct TCursorIndexInfo {
  Integer FieldCount = 0;
  std::array<SmallInt, 128> FieldNumbers{};
  SmallInt KeyLength = 0;
  bool CaseInsensitive = false;
};

// ---- Lifetime ----
TDataCursor* NewTableCursor(TDataDirectory* Database, const AnsiString& TableName, bool Exclusive, bool ReadOnly);
// Opens; a failure frees nothing (the caller frees the cursor) and passes on.
void OpenTableCursor(TDataCursor* Cursor);
// Closes (releasing the shared table) and frees.
void FreeTableCursor(TDataCursor* Cursor);
bool CursorIsReadOnly(TDataCursor* Cursor);
bool CursorIsExclusive(TDataCursor* Cursor);
bool CursorIsResult(TDataCursor* Cursor);
bool CursorIsOpen(TDataCursor* Cursor);

// ---- Layout and definitions ----
Integer CursorRecordSize(TDataCursor* Cursor);
Integer CursorKeySize(TDataCursor* Cursor);
Integer CursorFieldCount(TDataCursor* Cursor);
void CursorFieldInfo(TDataCursor* Cursor, Integer N, TCursorFieldInfo& Info);
bool CursorHasComputedFields(TDataCursor* Cursor);
TCursorIndexInfo CursorActiveIndex(TDataCursor* Cursor);
Integer CursorIndexCount(TDataCursor* Cursor);
TStoredDescriptor CursorIndexDescriptor(TDataCursor* Cursor, Integer Slot);
void CursorSetIndexName(TDataCursor* Cursor, const AnsiString& Name);
void CursorSetFetchCount(TDataCursor* Cursor, Integer Count);
Integer CursorFetchCount(TDataCursor* Cursor);

// ---- Navigation ----
void CursorSetToBegin(TDataCursor* Cursor);
void CursorSetToEnd(TDataCursor* Cursor);
Word CursorGetCurrent(TDataCursor* Cursor, Byte* Buffer, bool Lock);
Word CursorGetNext(TDataCursor* Cursor, Byte* Buffer);
Word CursorGetPrior(TDataCursor* Cursor, Byte* Buffer);
Integer CursorRecNo(TDataCursor* Cursor);
bool CursorSetToRecNo(TDataCursor* Cursor, Integer N);
void CursorGetBookmark(TDataCursor* Cursor, Byte* Bookmark);
// CursorGetBookmark and CursorRecNo in one call: the bookmark into Bookmark, the number as the answer.
Integer CursorRecNoAndBookmark(TDataCursor* Cursor, Byte* Bookmark);
bool CursorSetToBookmark(TDataCursor* Cursor, const Byte* Bookmark);
Integer CursorCompareBookmarks(TDataCursor* Cursor, const Byte* A, const Byte* B);
Integer CursorRecordCount(TDataCursor* Cursor);
Integer CursorTableRecordCount(TDataCursor* Cursor);
bool CursorFilterActive(TDataCursor* Cursor);

// ---- Fields and records ----
void CursorGetField(TDataCursor* Cursor, Integer N, const Byte* Record, bool& IsNull, void* Value);
void CursorPutField(TDataCursor* Cursor, Integer N, Byte* Record, const void* Value);
void CursorInitRecord(TDataCursor* Cursor, Byte* Record);
void CursorClearRecord(TDataCursor* Cursor, Byte* Record);
Word CursorCloneCurrent(TDataCursor* Cursor, Byte* Buffer);
void CursorAppend(TDataCursor* Cursor, Byte* Buffer);
void CursorModify(TDataCursor* Cursor, Byte* Buffer);
void CursorDelete(TDataCursor* Cursor, Byte* Buffer);
void CursorCancel(TDataCursor* Cursor);
// Frees the BLOBs the cursor holds open for Record, except the modified ones still to be written.
void CursorReleaseRecordBlobs(TDataCursor* Cursor, Byte* Record);
// Frees every BLOB the cursor holds open for Record, the changed ones too: for a record whose edit is dropped.
void CursorDiscardRecordBlobs(TDataCursor* Cursor, Byte* Record);
void CursorRefresh(TDataCursor* Cursor);
void CursorFlush(TDataCursor* Cursor);
// Raises the engine error of Code with Message (the cursor's table named).
[[noreturn]] void CursorRaise(TDataCursor* Cursor, Word Code, const AnsiString& Message);

// ---- Tables ----
// Makes the table Cursor names through the cursor's own table creation. REQUIRES: a closed, exclusive,
// writable cursor. Fields and Indexes (32 slots: 0 primary, 1..SecondaryCount, 31 text index) in their
// stored forms; a non-empty Password makes the table encrypted. The engine's defaults fill the rest (locale
// 0, user version 1.0, index pages of 4096 bytes, BLOB blocks of 512, no last auto-increment value, the
// default text-index words and characters). An existing table is refused (13060); the cursor stays closed.
void CursorCreateTable(TDataCursor* Cursor, const std::vector<TStoredDescriptor>& Fields,
                       const std::vector<TStoredDescriptor>& Indexes, Integer SecondaryCount,
                       const AnsiString& Password);
// REQUIRES: a closed cursor.
void CursorDeleteTable(TDataCursor* Cursor);
// REQUIRES: an open, exclusive, writable cursor. It stands before the first record afterwards.
void CursorEmptyTable(TDataCursor* Cursor);
// Opens every BLOB of Record (table numbering) with the record, so that their contents stay readable
// through Record while the cursor rewrites or frees the stored BLOBs. Nothing for a table without BLOBs.
void CursorLoadRecordBlobs(TDataCursor* Cursor, Byte* Record);
// ---- Import, export and record streams ----
// Percent done, reported by the cursor's transfers.
using TCursorProgress = std::function<void(Integer Percent)>;
// Names empty: every cursor field in order. With Names, import leaves the column of a name the cursor
// lacks out; export raises 9985 for it. With ReadHeaders (import) the columns come from the file.
Integer CursorImportTable(TDataCursor* Cursor, const AnsiString& FileName, char Delimiter,
                          const std::vector<AnsiString>& Names, bool ReadHeaders, const AnsiString& DateFormat,
                          const AnsiString& TimeFormat, char DecimalSeparator, const TCursorProgress& Progress);
Integer CursorExportTable(TDataCursor* Cursor, const AnsiString& FileName, char Delimiter,
                          const std::vector<AnsiString>& Names, bool WriteHeaders, const AnsiString& DateFormat,
                          const AnsiString& TimeFormat, char DecimalSeparator, const TCursorProgress& Progress);
// The cursor's records as one record stream.
std::vector<Byte> CursorSaveToStream(TDataCursor* Cursor, const TCursorProgress& Progress);
void CursorLoadFromStream(TDataCursor* Cursor, const std::vector<Byte>& Block, const TCursorProgress& Progress);
// The same over a stream object: loading reads the whole stream from its start; saving replaces the stream's
// previous content whole, also where the new one is shorter.
void CursorLoadFromStream(TDataCursor* Cursor, TStream* Stream, const TCursorProgress& Progress);
void CursorSaveToStream(TDataCursor* Cursor, TStream* Stream, const TCursorProgress& Progress);
// A component's progress event (Sender, percent done) as a cursor progress; empty for an empty event. The
// event is referred to, not copied: it must outlive the transfer.
TCursorProgress ComponentProgress(TObject* Sender, const std::function<void(TObject*, Word)>& Event);

bool DirectoryTableExists(TDataDirectory* Database, const AnsiString& TableName);
bool DirectoryIsMemory(TDataDirectory* Database);
