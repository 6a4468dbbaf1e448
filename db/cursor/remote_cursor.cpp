// TRemoteCursor: every operation of a cursor on a remote database as one request to the server: the request
// items each operation writes, the reply items it reads and what the reply changes in the cursor's local copy
// of the table state (position, range, index definitions, locks noted for a later release). One piece, as
// the one class that answers for the remote road: each operation is a short request of its own.
#include "db/cursor/remote_cursor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/engine/remote_exchange.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/field_keys.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/table_header.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

// The request code tells the server which operation the following items belong to, so a value here
// can change only together with the server's.
constexpr Word kRequestSetIndexName = 180;
constexpr Word kRequestGetCurrentRecord = 230;
constexpr Word kRequestCloneCurrentRecord = 240;
constexpr Word kRequestAppendRecord = 270;
constexpr Word kRequestModifyRecord = 280;
constexpr Word kRequestDeleteRecord = 290;
constexpr Word kRequestCancelRecord = 300;
constexpr Word kRequestFlushBuffers = 310;
constexpr Word kRequestFlushOSBuffers = 320;
constexpr Word kRequestFind = 350;
constexpr Word kRequestLocate = 360;
constexpr Word kRequestSetRange = 370;
constexpr Word kRequestResetRange = 380;
constexpr Word kRequestLockTable = 390;
constexpr Word kRequestUnlockTable = 400;
constexpr Word kRequestUnlockRecord = 410;
constexpr Word kRequestLockSemaphore = 420;
constexpr Word kRequestUnlockSemaphore = 430;
constexpr Word kRequestTableSize = 451;
constexpr Word kRequestCreateTable = 470;
constexpr Word kRequestAlterTable = 480;
constexpr Word kRequestRepairTable = 490;
constexpr Word kRequestUpgradeTable = 500;
constexpr Word kRequestEmptyTable = 510;
constexpr Word kRequestDeleteTable = 520;
constexpr Word kRequestRenameTable = 530;
constexpr Word kRequestOptimizeTable = 540;
constexpr Word kRequestCopyTable = 550;
constexpr Word kRequestImportTable = 560;
constexpr Word kRequestExportTable = 570;
constexpr Word kRequestLoadFromStream = 580;
constexpr Word kRequestSaveToStream = 590;
constexpr Word kRequestAddPrimaryIndex = 600;
constexpr Word kRequestAddSecondaryIndex = 610;
constexpr Word kRequestDeleteIndex = 620;
constexpr Word kRequestDeleteAllIndexes = 630;
constexpr Word kRequestOpenBlob = 640;
constexpr Word kRequestFreeBlob = 650;
constexpr Word kRequestFreeAllBlobs = 660;
// The block codes are not used in a method body of their own: they are passed as Code to
// ReadRecordBlock or WriteRecordBlock, which fix the shape of the reply for their callers.
constexpr Word kRequestReadNextRecordBlock = 1270;
constexpr Word kRequestReadPriorRecordBlock = 1280;
constexpr Word kRequestReadFirstRecordBlock = 1290;
constexpr Word kRequestReadLastRecordBlock = 1300;
constexpr Word kRequestReadAbsoluteRecordBlock = 1310;
constexpr Word kRequestReadBookmarkRecordBlock = 1320;
constexpr Word kRequestRefreshRecordBlock = 1330;
constexpr Word kRequestAddRecordBlock = 1340;
constexpr Word kRequestUpdateRecordBlock = 1350;
constexpr Word kRequestDeleteRecordBlock = 1360;
// Servers from this version on take the mode of a stream.
constexpr Integer kServerModeVersion = 41700;
// Servers from this version on take the second callback flag of an index build.
constexpr Integer kSecondCallbackFlagVersion = 42500;

// One BLOB entry in a field block: a flag byte at 0, the length in four bytes at 1 and the handle
// of the contents in four bytes at 5, which makes 1 + 4 + 4 = 9.
constexpr Integer kBlobEntrySize = 9;

// Copies the bytes instead of casting the pointer, because the values sit at odd offsets such as 1
// and 5, where a typed read could be misaligned. T must be a type that can be copied byte by byte.
template <class T>
T Load(const Byte* At) {
  T v;
  std::memcpy(&v, At, sizeof(T));
  return v;
}

// The request items of a set of slots: their count, records and bookmarks.
void WriteSlots(TDataCursor& Cursor, Integer Count, const Byte* Records, const Byte* Bookmarks) {
  // The records go as one item and the bookmarks as another, not in pairs. With three slots,
  // records of 100 bytes and keys of 20, the items hold 300 and 60 bytes.
  Cursor.WriteRequestInteger(Count);
  Cursor.WriteRequestItem(Records, Count * Cursor.RecordSize);
  Cursor.WriteRequestItem(Bookmarks, Count * Cursor.GetKeySize());
}

// A reply item that must fill its room exactly; anything else is a damaged reply.
void ReadWhole(TDataCursor& Cursor, void* Destination, Integer Length) {
  if (Cursor.ReadReplyItem(Destination, Length) != Length) RaiseEngineError(ROVADA_UNCOMPRESS);
}

}  // namespace

TRemoteCursor::TRemoteCursor(TDataCursor& Cursor) : C(Cursor) {}

// ---- Record read and write ----

Word TRemoteCursor::GetCurrentRecord(Byte* Buffer, bool Lock) {
  Word result = ROVADA_NONE;
  C.RemoteRequest(
      kRequestGetCurrentRecord,
      [&] {
        C.WriteRequestPosition();
        // The buffer travels both ways: its present content goes out with the request and the
        // reply overwrites it.
        C.WriteRequestItem(Buffer, C.RecordSize);
        C.WriteRequestBool(Lock);
      },
      [&] {
        result = C.ReadReplyWord();
        // The position is taken before the lock is noted below, because the note is made for
        // C.PhysicalRecordNo and must name the record the server ended on.
        C.ReadPosition();
        C.ReadReplyItem(Buffer, C.RecordSize);
      });
  // The server holds the lock; the local note lets a later release find it.
  if (result == ROVADA_NONE && Lock && C.UsesPessimisticLocks()) C.LockRecord(C.PhysicalRecordNo);
  return result;
}

Word TRemoteCursor::CloneCurrentRecord(Byte* Buffer) {
  Word result = ROVADA_NONE;
  C.RemoteRequest(
      kRequestCloneCurrentRecord,
      [&] {
        C.WriteRequestPosition();
      },
      [&] {
        result = C.ReadReplyWord();
        C.ReadPosition();
        // Without a buffer the caller gets only the result and the new position; the record and
        // its BLOBs are left unread.
        if (Buffer == nullptr) return;
        C.ReadReplyItem(Buffer, C.RecordSize);
        // The record has to be in the buffer by now, since the BLOB step works on that buffer.
        C.ReadClonedBlobs(Buffer);
      });
  return result;
}

void TRemoteCursor::AppendRecord(Byte* Buffer, bool Reposition) {
  C.RemoteRequest(
      kRequestAppendRecord,
      [&] {
        C.WriteRequestPosition();
        C.WriteRequestItem(Buffer, C.RecordSize);
        C.WriteRequestBool(Reposition);
        // The BLOB contents go last, behind the fixed items, and are found through the same record
        // buffer. The reply to an append holds only the new position.
        C.WritePendingBlobs(Buffer);
      },
      [&] { C.ReadPosition(); });
}

void TRemoteCursor::ModifyRecord(Byte* Buffer, bool ReleaseLock, bool Reposition) {
  // The reply moves the cursor (a reposition, a filter the record left): the lock noted here is the one of
  // the record that was edited.
  const Integer edited = C.PhysicalRecordNo;
  C.RemoteRequest(
      kRequestModifyRecord,
      [&] {
        C.WriteRequestPosition();
        C.WriteRequestItem(Buffer, C.RecordSize);
        C.WriteRequestBool(ReleaseLock);
        C.WriteRequestBool(Reposition);
        C.WritePendingBlobs(Buffer);
      },
      [&] { C.ReadPosition(); });
  // This line is reached only when the request returned normally, so an edit that raised keeps its
  // lock note and can still be repeated or cancelled.
  if (ReleaseLock && C.UsesPessimisticLocks() && C.Table != nullptr) C.UnlockRecord(edited, true);
}

// Sends the record image but, unlike the append and the modify, no BLOB contents. The position in
// the reply replaces the one of the deleted record.
void TRemoteCursor::DeleteRecord(Byte* Buffer, bool Reposition) {
  C.RemoteRequest(
      kRequestDeleteRecord,
      [&] {
        C.WriteRequestPosition();
        C.WriteRequestItem(Buffer, C.RecordSize);
        C.WriteRequestBool(Reposition);
      },
      [&] { C.ReadPosition(); });
}

// ---- Locks, flushing and table size ----

void TRemoteCursor::LockRecord(Integer N) {
  // Sends nothing. The lock on the server is taken by the request that reads the record with Lock
  // set; here the shared table only notes the number.
  C.Table->LockRecord(N);
}

void TRemoteCursor::LockTable() {
  // The server is asked first. If the request raises, the local table is never marked as locked.
  C.RemoteRequest(kRequestLockTable, {}, [&] { C.ReadPosition(); });
  C.Table->LockTable();
}

// The answer is the server's alone: nothing is noted in the local table, unlike LockTable. A
// semaphore that could not be locked comes back as false, not as an error raised here.
bool TRemoteCursor::LockSemaphore(Integer N) {
  bool locked = false;
  C.RemoteRequest(kRequestLockSemaphore, [&] { C.WriteRequestInteger(N); }, [&] { locked = C.ReadReplyBool(); });
  return locked;
}

bool TRemoteCursor::UnlockSemaphore(Integer N) {
  bool unlocked = false;
  C.RemoteRequest(kRequestUnlockSemaphore, [&] { C.WriteRequestInteger(N); }, [&] { unlocked = C.ReadReplyBool(); });
  return unlocked;
}

void TRemoteCursor::FlushBuffers(bool Force, bool Trim, bool BlobsChanged, bool IndexChanged, bool DataChanged) {
  C.RemoteRequest(kRequestFlushBuffers, [&] {
    C.WriteRequestBool(Force);
    C.WriteRequestBool(Trim);
    // The three change flags go out as data, index, BLOBs, the reverse of the parameter order. All
    // are bool, so a mix-up would compile and only show on the server.
    C.WriteRequestBool(DataChanged);
    C.WriteRequestBool(IndexChanged);
    C.WriteRequestBool(BlobsChanged);
  });
}

void TRemoteCursor::FlushOSBuffers() {
  C.RemoteRequest(kRequestFlushOSBuffers);
}

Int64 TRemoteCursor::GetTableSize() {
  Int64 size = 0;
  C.RemoteRequest(kRequestTableSize, {}, [&] { C.ReadReplyItem(&size, sizeof(size)); });
  return size;
}

// ---- Keys, bookmarks, search and ranges ----

void TRemoteCursor::SetIndexNo(Integer Slot) {
  // The server switches indexes by name only: record-number order, which has none, cannot be asked for.
  if (Slot < 0 || Slot > C.GetIndexCount()) {
    // The error is built in full, with server, table and database, because it is raised before any
    // request and no reply could supply these names.
    TEngineErrorInfo info;
    info.Code = ROVADA_REMOTEINVREQUEST;
    info.ServerName = C.GetSession()->GetServerName();
    info.TableName = C.GetDisplayName();
    info.DatabaseName = C.GetDatabaseName();
    RaiseEngineError(info);
  }
  // The slot becomes a name through the local copy of the index definitions, so the right index is
  // chosen only while that copy is in step with the server.
  C.SetIndexName(Trim(C.Table->GetIndexDefinition(Slot).Name()));
}

// Name is for the server and Slot for the local cursor. The two must mean the same index, because
// nothing here compares them.
void TRemoteCursor::SetIndexName(const AnsiString& Name, Integer Slot) {
  C.RemoteRequest(
      kRequestSetIndexName,
      [&] {
        C.WriteRequestPosition();
        C.WriteRequestText(Name);
      },
      [&] {
        // The range goes first, as its keys belong to the index being left, and the position is
        // read last, into a cursor already switched. All of it waits for the reply, so a request
        // that raises leaves the old index and range in place.
        C.ClearRange();
        C.SelectIndex(Slot);
        C.UpdateNavigationFilterFlag();
        C.ReadPosition();
      });
}

Integer TRemoteCursor::GetRecNoAndBookmark(Byte* Bookmark) {
  // Two separate calls on the cursor, not one request of its own; Bookmark needs room for a whole
  // key.
  C.GetBookmark(Bookmark);
  return C.GetRecNo();
}

bool TRemoteCursor::Find(bool ValueIsKey, const Byte* Values, Byte* Result, Word PartialLength, bool Nearest,
                         Integer FieldCount) {
  // The key is complete before the request is begun, so an error while building it leaves no
  // half-written request. The buffer starts as zeros and has room for the longest key.
  std::array<Byte, kMaxKeyLength> key{};
  bool found = false;
  // A ready key is copied at its full KeySize, so Values must hold that many bytes even for a
  // partial search. Otherwise Values is the input from which BuildKey makes the key.
  if (ValueIsKey) {
    std::memcpy(key.data(), Values, C.KeySize);
  } else {
    C.BuildKey(Values, key.data());
  }
  C.RemoteRequest(
      kRequestFind,
      [&] {
        C.WriteRequestPosition();
        // The whole key is sent however few fields take part; FieldCount and PartialLength tell
        // the server how much of it to compare.
        C.WriteRequestItem(key.data(), C.KeySize);
        C.WriteRequestInteger(FieldCount);
        C.WriteRequestBool(Nearest);
        C.WriteRequestWord(PartialLength);
        // The server learns here whether a record is wanted, and the reply is read by the same
        // test. The two tests must stay alike, or the reading would not match the reply.
        C.WriteRequestBool(Result != nullptr);
      },
      [&] {
        found = C.ReadReplyBool();
        C.ReadPosition();
        // The record is read on a miss as well, so Result can be overwritten even when false is
        // returned. Locate differs: it reads a record only on a hit.
        if (Result != nullptr) C.ReadReplyItem(Result, C.RecordSize);
      });
  return found;
}

bool TRemoteCursor::Locate(Integer FieldCount, const SmallInt* FieldNumbers, const Byte* Values, Byte* Result,
                           Word PartialLength, bool CaseInsensitive_) {
  bool found = false;
  C.RemoteRequest(
      kRequestLocate,
      [&] {
        C.WriteRequestPosition();
        C.WriteRequestWord(static_cast<Word>(FieldCount));
        // The field numbers go as an array of fixed size with zeros behind those in use. For two
        // fields the first two places are filled and the rest stay 0; the copy stops at
        // kMaxIndexFields so that it cannot run past the array.
        std::array<SmallInt, kMaxIndexFields> numbers{};
        std::copy(FieldNumbers, FieldNumbers + std::min<Integer>(FieldCount, kMaxIndexFields), numbers.begin());
        C.WriteRequestItem(numbers.data(), sizeof(numbers));
        // Values is a whole record image of RecordSize bytes, not a key: a locate names its fields
        // by number and does not depend on the current index.
        C.WriteRequestItem(Values, C.RecordSize);
        C.WriteRequestBool(CaseInsensitive_);
        C.WriteRequestWord(PartialLength);
        C.WriteRequestBool(Result != nullptr);
      },
      [&] {
        found = C.ReadReplyBool();
        C.ReadPosition();
        if (Result != nullptr && found) C.ReadReplyItem(Result, C.RecordSize);
      });
  return found;
}

void TRemoteCursor::SetRange(const Byte* Start, Integer StartCount, const Byte* End, Integer EndCount) {
  C.RemoteRequest(
      kRequestSetRange,
      [&] {
        C.WriteRequestPosition();
        // Both bounds are sent at full KeySize, so Start and End must each hold that many bytes;
        // the counts say how many leading fields of each bound matter.
        C.WriteRequestItem(Start, C.KeySize);
        C.WriteRequestInteger(StartCount);
        C.WriteRequestItem(End, C.KeySize);
        C.WriteRequestInteger(EndCount);
      },
      [&] {
        C.ReadPosition();
        // The cursor keeps its own copy of the bounds, and only after the server has accepted
        // them. RangeActive is set last, when both bounds are in place.
        C.SetRangeStart(Start);
        C.SetRangeEnd(End);
        C.RangeActive = true;
      });
}

void TRemoteCursor::ResetRange() {
  C.RemoteRequest(
      kRequestResetRange,
      [&] {
        C.WriteRequestPosition();
      },
      [&] {
        // The local range is dropped only once the reply is there, so a request that raises leaves
        // the cursor with the range it had.
        C.ClearRange();
        C.ReadPosition();
      });
}

// ---- Position ----

void TRemoteCursor::Refresh() {
  // The exchange is a position out and a position back; no records are fetched here.
  C.RemoteRequest(
      kRequestRefresh,
      [this] {
        C.WriteRequestPosition();
      },
      [this] { C.ReadPosition(); });
}

// ---- Streams and table maintenance ----

void TRemoteCursor::SaveToStream(Byte*& Block, Integer& Length, Byte ReportProgress, Byte Mode) {
  C.RemoteRequest(
      kRequestSaveToStream,
      [&] {
        C.WriteRequestPosition();
        // The items have no names and are told apart by their order. A server that does not know
        // Mode would take it for the byte that follows, so it is left out for those servers.
        if (C.GetServerVersion() >= kServerModeVersion) C.WriteRequestByte(Mode);
        C.WriteRequestByte(ReportProgress);
      },
      [&] {
        // Starts at 0 and is filled from a four-byte item. A shorter item raises an error, so a
        // partly read length is never used.
        Integer length = 0;
        if (C.ReadReplyItem(&length, 4) != 4) RaiseEngineError(ROVADA_UNCOMPRESS);
        if (length < 0) C.RaiseCursorError(ROVADA_SAVESTREAMERROR, "Invalid stream length");
        // The caller gets the block only when the reply filled it: stream bytes of another length than
        // announced are refused, before any room is made for them.
        if (length > 0 && C.RequestChannel().NextReplyItemLength() != length) RaiseEngineError(ROVADA_UNCOMPRESS);
        // At least one byte is allocated, so an empty stream gives the caller a block that is not
        // null, with Length 0. Until the release below the smart pointer owns the bytes and frees
        // them if the read raises.
        std::unique_ptr<Byte[]> bytes(new Byte[static_cast<size_t>(std::max(length, 1))]);
        if (length > 0 && C.ReadReplyItem(bytes.get(), length) != length) RaiseEngineError(ROVADA_UNCOMPRESS);
        // Ownership passes to the caller, who has to free the block with delete[]. Block and
        // Length are set only here, so after an error both still have their former values.
        Block = bytes.release();
        Length = length;
      });
}

void TRemoteCursor::LoadFromStream(const Byte* Block, Integer Length, Byte HandleErrors, Byte ReportProgress,
                                   Byte Mode) {
  C.RemoteRequest(
      kRequestLoadFromStream,
      [&] {
        C.WriteRequestPosition();
        C.WriteRequestInteger(Length);
        // A negative Length sends an empty item, although the number itself goes out unchanged:
        // for -1 the server gets the integer -1 and zero bytes.
        C.WriteRequestItem(Block, std::max(Length, 0));
        // One test decides on two items, Mode before the progress byte and HandleErrors after it.
        // An older server gets neither, so HandleErrors has no effect there.
        const bool modeKnown = C.GetServerVersion() >= kServerModeVersion;
        if (modeKnown) C.WriteRequestByte(Mode);
        C.WriteRequestByte(ReportProgress);
        if (modeKnown) C.WriteRequestByte(HandleErrors);
      },
      [&] { C.ReadPosition(); });
}

void TRemoteCursor::CreateTable(LongWord NewLocaleID, Word UserMajorVersion, bool KeepOpen,
                                TIndexDescriptor* Descriptors, Integer SecondaryCount, TFieldDescriptor* Fields,
                                Integer NewFieldCount, bool Overwrite, const TCharSet& NewIncludeChars,
                                const TCharSet& NewSpaceChars, TStrings* NewStopWords, Integer LastAutoIncValue,
                                Integer BlobBlockSize, Integer IndexPageSize, const AnsiString& Description,
                                const AnsiString& Password, bool Encrypted, Word UserMinorVersion) {
    C.RemoteRequest(kRequestCreateTable, [&] {
      C.WriteRequestText(C.FTableName);
      C.WriteRequestBool(C.Temporary);
      // The cast only changes the type to that of the request item; the bits of the locale number
      // stay the same.
      C.WriteRequestInteger(static_cast<Integer>(NewLocaleID));
      C.WriteRequestWord(UserMajorVersion);
      C.WriteRequestWord(UserMinorVersion);
      C.WriteRequestBool(Encrypted);
      C.WriteRequestText(Password);
      C.WriteRequestText(Description);
      C.WriteRequestInteger(IndexPageSize);
      C.WriteRequestInteger(BlobBlockSize);
      C.WriteRequestInteger(LastAutoIncValue);
      // The words are gathered in a list of their own, and both the count and the words are sent
      // from it, so the two agree whatever the list does with the words it is given.
      TLocaleStringList words;
      if (NewStopWords != nullptr) {
        for (Integer i = 0; i < NewStopWords->Count(); ++i) words.Add(NewStopWords->Strings(i));
      }
      // A missing list is sent as -1 and an empty one as 0, so the server can tell the two apart.
      // In both cases no words follow.
      C.WriteRequestInteger(NewStopWords != nullptr ? words.Count() : -1);
      for (Integer i = 0; i < words.Count(); ++i) C.WriteRequestText(words.Strings(i));
      // The space characters go before the include characters, the reverse of the parameter order.
      // Both are of type TCharSet, so the compiler would not notice a swap.
      C.WriteRequestText(TextOfCharSet(NewSpaceChars));
      C.WriteRequestText(TextOfCharSet(NewIncludeChars));
      C.WriteRequestBool(Overwrite);
      WriteTableDefinition(Fields, NewFieldCount, Descriptors, SecondaryCount);
    });
    // Opening is a second step after the create request has ended. If it raises, the table has
    // already been created on the server.
    if (KeepOpen) C.OpenCursor();
}

void TRemoteCursor::DeleteTable() {
  // The table is given by name and nothing is taken from the reply, so the cursor's local state
  // stays as it was.
  C.RemoteRequest(kRequestDeleteTable, [&] { C.WriteRequestText(C.FTableName); });
}

void TRemoteCursor::RenameTable(const AnsiString& NewName) {
  C.RemoteRequest(kRequestRenameTable, [&] {
    C.WriteRequestText(C.FTableName);
    // Only the server learns the new name here; C.FTableName still holds the old one when this
    // returns.
    C.WriteRequestText(NewName);
  });
}

void TRemoteCursor::EmptyTable() {
  // The reply's position replaces the one that pointed into the records just removed.
  C.RemoteRequest(kRequestEmptyTable, {}, [this] { C.ReadPosition(); });
}

Integer TRemoteCursor::OptimizeTable(const AnsiString& IndexName, bool NoBackup, Byte Option) {
  C.RemoteRequest(kRequestOptimizeTable, [&] {
    C.WriteRequestText(C.FTableName);
    C.WriteRequestText(IndexName);
    C.WriteRequestBool(NoBackup);
    C.WriteRequestByte(Option);
  });
  // Nothing is read from the reply, so the result is a constant and not a measure of the work
  // done.
  return 0;
}

void TRemoteCursor::CopyTable(const AnsiString& Target, const AnsiString& NewName, Byte Option, bool CopyIndexes) {
  C.RemoteRequest(
      kRequestCopyTable,
      [&] {
        C.WriteRequestText(Target);
        C.WriteRequestText(NewName);
        // The flag for the indexes goes before Option, the reverse of the parameter order.
        C.WriteRequestBool(CopyIndexes);
        C.WriteRequestByte(Option);
      },
      [this] { C.ReadPosition(); });
}

Integer TRemoteCursor::ImportTable(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields,
                                   Integer Count, const AnsiString& DateFormat, const AnsiString& TimeFormat,
                                   char DecimalSeparator, bool ReadHeaders, bool ProgressWanted) {
  // Import and export send the same items and differ only in the code; the last but one flag means
  // reading headers here and writing them in ExportTable.
  return TransferTable(kRequestImportTable, FileName, Delimiter, Fields, Count, DateFormat, TimeFormat,
                             DecimalSeparator, ReadHeaders, ProgressWanted);
}

Integer TRemoteCursor::ExportTable(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields,
                                   Integer Count, const AnsiString& DateFormat, const AnsiString& TimeFormat,
                                   char DecimalSeparator, bool WriteHeaders, bool ProgressWanted) {
  return TransferTable(kRequestExportTable, FileName, Delimiter, Fields, Count, DateFormat, TimeFormat,
                             DecimalSeparator, WriteHeaders, ProgressWanted);
}

void TRemoteCursor::AlterTable(LongWord NewLocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
                               const AnsiString& Password, const AnsiString& Description, Integer IndexPageSize,
                               Integer BlobBlockSize, Integer NextAutoIncValue, TFieldDescriptor* Fields,
                               Integer NewFieldCount, TIndexDescriptor* Descriptors, Integer SecondaryCount,
                               TStrings* NewStopWords, const TCharSet& NewSpaceChars, const TCharSet& NewIncludeChars,
                               bool NoBackup, bool ProgressWanted, bool DataLostWanted) {
  // The items follow the parameter order except that the field and index definitions go last. The
  // reply changes nothing in the cursor, so its local field and index definitions are not brought
  // up to date here.
  C.RemoteRequest(kRequestAlterTable, [&] {
    C.WriteRequestText(C.FTableName);
    C.WriteRequestInteger(static_cast<Integer>(NewLocaleID));
    C.WriteRequestWord(UserMajorVersion);
    C.WriteRequestWord(UserMinorVersion);
    C.WriteRequestBool(Encrypted);
    C.WriteRequestText(Password);
    C.WriteRequestText(Description);
    C.WriteRequestInteger(IndexPageSize);
    C.WriteRequestInteger(BlobBlockSize);
    C.WriteRequestInteger(NextAutoIncValue);
    C.WriteTextIndexParams(NewStopWords, NewSpaceChars, NewIncludeChars);
    C.WriteRequestBool(NoBackup);
    C.WriteRequestBool(ProgressWanted);
    C.WriteRequestBool(DataLostWanted);
    WriteTableDefinition(Fields, NewFieldCount, Descriptors, SecondaryCount);
  });
}

bool TRemoteCursor::RepairTable(bool VerifyOnly, bool AcceptBlobStamps, bool RebuildIndexes, Byte OptionA,
                                Byte OptionB) {
  bool sound = false;
  C.RemoteRequest(
      kRequestRepairTable,
      [&] {
        C.WriteRequestText(C.FTableName);
        C.WriteRequestBool(VerifyOnly);
        C.WriteRequestBool(AcceptBlobStamps);
        // OptionB goes before OptionA, while UpgradeTable sends OptionA first. Both are bytes, so
        // exchanging them would compile without a warning.
        C.WriteRequestByte(OptionB);
        C.WriteRequestByte(OptionA);
        C.WriteRequestBool(RebuildIndexes);
      },
      [&] { sound = C.ReadReplyBool(); });
  return sound;
}

void TRemoteCursor::UpgradeTable(Byte OptionA, Byte OptionB) {
  C.RemoteRequest(kRequestUpgradeTable, [&] {
    C.WriteRequestText(C.FTableName);
    C.WriteRequestByte(OptionA);
    C.WriteRequestByte(OptionB);
  });
}

// ---- BLOBs ----

void TRemoteCursor::OpenBlob(TBlobBuffer* Buffer, const TFieldDescriptor* Field, Integer FieldNo, Byte* Record,
                             bool AutoRelease, bool ByTable, Byte Mode) {
  C.RemoteRequest(
      kRequestOpenBlob,
      [&] {
        // The record goes out with the field number because the BLOB is found through the
        // reference stored in that field of the record.
        C.WriteRequestWord(static_cast<Word>(FieldNo));
        C.WriteRequestItem(Record, C.RecordSize);
        C.WriteRequestByte(Mode);
        C.WriteRequestBool(ByTable);
        C.WriteRequestBool(AutoRelease);
      },
      [&] {
        // The reply is read aside: a damaged one leaves the caller's record as it was, and a record or
        // value of another length than announced is refused rather than taken in part.
        std::vector<Byte> replied(C.RecordSize);
        if (C.ReadReplyItem(replied.data(), C.RecordSize) != C.RecordSize) RaiseEngineError(ROVADA_UNCOMPRESS);
        // The reference is taken from the record in the reply, not from the caller's, and is
        // stored negated as the handle on the server.
        Buffer->ServerHandle = static_cast<LongWord>(NegateHandle(C.BlobReference(replied.data(), Field)));
        Integer size = 0;
        if (C.ReadReplyItem(&size, 4) != 4) RaiseEngineError(ROVADA_UNCOMPRESS);
        if (size < 0) C.RaiseCursorError(ROVADA_INVALIDBLOBLEN);
        // The value is taken only when the reply holds it whole: a size the bytes sent do not bear out
        // is refused before any room is made for it.
        if (size > 0 && C.RequestChannel().NextReplyItemLength() != size) RaiseEngineError(ROVADA_UNCOMPRESS);
        // For size 0 the buffer ends up empty and no value item is read.
        Buffer->Data.assign(static_cast<size_t>(size), 0);
        if (size > 0 && C.ReadReplyItem(Buffer->Data.data(), size) != size) RaiseEngineError(ROVADA_UNCOMPRESS);
        // The caller's record changes last, when the value is there in full. After an error Record
        // is untouched, but Buffer may already hold the new handle or a cleared value.
        std::memcpy(Record, replied.data(), C.RecordSize);
      });
}

void TRemoteCursor::FreeBlob(Integer FieldNo, const Byte* Record, bool ByTable, bool ReleaseOnServer) {
  C.RemoteRequest(kRequestFreeBlob, [&] {
    C.WriteRequestWord(static_cast<Word>(FieldNo));
    // The whole record is sent, as in OpenBlob, since the reference to the BLOB lies inside it.
    // Nothing is read back, so the caller's record keeps that reference.
    C.WriteRequestItem(Record, C.RecordSize);
    C.WriteRequestBool(ByTable);
    C.WriteRequestBool(ReleaseOnServer);
  });
}

void TRemoteCursor::FreeAllBlobs(bool All) {
  C.RemoteRequest(kRequestFreeAllBlobs, [&] { C.WriteRequestBool(All); });
}

// ---- Record blocks ----

Word TRemoteCursor::ReadRecordBlock(Word Code, Integer& Count, Byte* Records, Byte* Bookmarks,
                                    const std::function<void()>& WriteItems, bool BookmarksFirst) {
  // Count goes in as the number of slots the caller has room for and comes out as the number
  // received. The first value is kept here as the limit for the checks; a negative one counts as
  // 0.
  const Integer wanted = std::max(Count, 0);
  Word result = ROVADA_NONE;
  C.RemoteRequest(Code, WriteItems, [&] {
    result = C.ReadReplyWord();
    C.ReadPosition();
    const Integer got = C.ReadReplyInteger();
    // A reply of more records than asked for, or of records of another length, is damaged.
    if (got < 0 || got > wanted) RaiseEngineError(ROVADA_UNCOMPRESS);
    const Integer keySize = C.GetKeySize();
    const auto readRecords = [&] {
      // The room offered is that of all the slots wanted, but the item must have exactly the
      // length of the records announced. With 10 wanted, 4 announced and 100 bytes each, 400 bytes
      // pass and 500 are refused.
      if (C.ReadReplyItem(Records, wanted * C.RecordSize) != got * C.RecordSize) RaiseEngineError(ROVADA_UNCOMPRESS);
    };
    const auto readBookmarks = [&] {
      if (C.ReadReplyItem(Bookmarks, wanted * keySize) != got * keySize) RaiseEngineError(ROVADA_UNCOMPRESS);
    };
    // The order is fixed by the kind of request, and each item is checked against its own length,
    // so the wrong flag would normally end in the error for a damaged reply.
    if (BookmarksFirst) {
      readBookmarks();
      readRecords();
    } else {
      readRecords();
      readBookmarks();
    }
    // Set only after both items have passed. After an error Count still has the caller's value,
    // though the record and bookmark buffers may be partly overwritten.
    Count = got;
  });
  return result;
}

Word TRemoteCursor::ReadFirstRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks) {
  // Count is captured by reference and read while the request is being written, before
  // ReadRecordBlock replaces it with the number received.
  return ReadRecordBlock(kRequestReadFirstRecordBlock, Count, Records, Bookmarks, [&] { C.WriteRequestInteger(Count); },
                         false);
}

Word TRemoteCursor::ReadNextRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks) {
  // Only the count is sent, so where the block starts depends on the position the server holds for
  // this cursor.
  return ReadRecordBlock(kRequestReadNextRecordBlock, Count, Records, Bookmarks, [&] { C.WriteRequestInteger(Count); },
                         false);
}

Word TRemoteCursor::ReadPriorRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks) {
  return ReadRecordBlock(kRequestReadPriorRecordBlock, Count, Records, Bookmarks, [&] { C.WriteRequestInteger(Count); },
                         false);
}

Word TRemoteCursor::ReadLastRecordBlock(Integer& Count, Byte* Records, Byte* Bookmarks) {
  return ReadRecordBlock(kRequestReadLastRecordBlock, Count, Records, Bookmarks, [&] { C.WriteRequestInteger(Count); },
                         false);
}

// Bookmarks comes before Records here, unlike in the other block reads. Both are byte pointers, so
// a caller that swaps them gets no help from the compiler.
Word TRemoteCursor::ReadAbsoluteRecordBlock(Integer RecordNo, Integer& Count, Byte* Bookmarks, Byte* Records) {
  return ReadRecordBlock(
    kRequestReadAbsoluteRecordBlock, Count, Records, Bookmarks,
    [&] {
      C.WriteRequestInteger(RecordNo);
      C.WriteRequestInteger(Count);
    },
    false);
}

Word TRemoteCursor::ReadBookmarkRecordBlock(Integer Offset, const Byte* Bookmark, Byte* Records, Byte* Bookmarks,
                                            Integer& Count, bool Restore) {
  return ReadRecordBlock(
    kRequestReadBookmarkRecordBlock, Count, Records, Bookmarks,
    [&] {
      C.WriteRequestInteger(Offset);
      // The bookmark is sent at the full key size of the current index, so it must have been made
      // under that index.
      C.WriteRequestItem(Bookmark, C.GetKeySize());
      C.WriteRequestBool(Restore);
      C.WriteRequestInteger(Count);
    },
    true);
}

Word TRemoteCursor::RefreshRecordBlock(Integer Count, Byte* Records, Byte* Bookmarks) {
  const Integer keySize = C.GetKeySize();
  // The reply must give back each slot that was sent. Count is passed by value and cannot shrink;
  // the records and bookmarks are replaced in place, and a failure is raised rather than returned.
  C.RemoteRequest(
      kRequestRefreshRecordBlock, [&] { WriteSlots(C, Count, Records, Bookmarks); },
      [&] {
        C.ReadPosition();
        ReadWhole(C, Records, Count * C.RecordSize);
        ReadWhole(C, Bookmarks, Count * keySize);
      });
  return ROVADA_NONE;
}

Word TRemoteCursor::AddRecordBlock(Integer& Count, const Byte* FieldBlock, Byte* Bookmark, Byte* Record) {
  // Adding and updating differ only in the request code; the layout of the field block and the
  // reply are the same.
  return WriteRecordBlock(kRequestAddRecordBlock, Count, FieldBlock, Bookmark, Record);
}

Word TRemoteCursor::UpdateRecordBlock(Integer& Count, const Byte* FieldBlock, Byte* Bookmark, Byte* Record) {
  return WriteRecordBlock(kRequestUpdateRecordBlock, Count, FieldBlock, Bookmark, Record);
}

Word TRemoteCursor::DeleteRecordBlock(Integer Count, Integer& Deleted, Byte* Bookmarks, Byte* Records) {
  C.RemoteRequest(
      kRequestDeleteRecordBlock, [&] { WriteSlots(C, Count, Records, Bookmarks); },
      [&] {
        C.ReadPosition();
        // The number deleted may differ from Count, yet the record images come back for all Count
        // slots. The bookmarks are not part of the reply and stay as they were sent.
        Deleted = C.ReadReplyInteger();
        ReadWhole(C, Records, Count * C.RecordSize);
      });
  return ROVADA_NONE;
}

Word TRemoteCursor::WriteRecordBlock(Word Code, Integer& Count, const Byte* FieldBlock, Byte* Bookmark,
                                     Byte* Record) {
  const Integer keySize = C.GetKeySize();
  C.RemoteRequest(
      Code,
      [&] {
        C.WriteRequestItem(Record, C.RecordSize);
        C.WriteRequestItem(Bookmark, keySize);
        // The block is packed, with no offsets in it, so each field's place follows from the sizes
        // before it. A 4-byte field, a BLOB and another field start at 0, 5 and 14. A wrong step
        // would shift all that follows.
        const Byte* at = FieldBlock;
        // Field numbers start at 1, so the last field is FieldCount itself.
        for (Integer n = 1; n <= C.FieldCount; ++n) {
          const TCursorField* f = C.GetFieldDefinition(n);
          if (f->DataType != ftBlob) {
            // A plain field is one byte in front of its value: with a PhysicalSize of 4 the item
            // has 5 bytes and the next entry begins 5 further on.
            C.WriteRequestItem(at, 1 + f->PhysicalSize);
            at += 1 + f->PhysicalSize;
            continue;
          }
          C.WriteRequestItem(at, kBlobEntrySize);
          const bool has = at[0] != 0;
          const Integer length = Load<Integer>(at + 1);
          // The entry holds a 32-bit handle instead of a pointer, which keeps it at nine bytes on
          // any platform; the lookup turns it back into the object with the contents.
          const TFieldBlockBlob* contents = TSafeObject::FindHandleAs<TFieldBlockBlob>(Load<LongWord>(at + 5));
          // The contents are needed only when the flag is set and the length is above 0. Then the
          // object must exist and hold at least that many bytes, or the send below would read past
          // its end.
          if (has && length > 0 && (contents == nullptr || contents->Length < length))
            C.RaiseCursorError(ROVADA_INVALIDBLOBHANDLE);
          // An empty or null BLOB still sends an item, of length 0, so each BLOB field makes
          // exactly two items and the server can keep count.
          C.WriteRequestItem(has && length > 0 ? contents->Data : nullptr, has && length > 0 ? length : 0);
          at += kBlobEntrySize;
        }
      },
      [&] {
        C.ReadPosition();
        // Count is purely a result here: the value the caller passed in is not sent.
        Count = C.ReadReplyInteger();
        ReadWhole(C, Record, C.RecordSize);
        C.ReadReplyItem(Bookmark, keySize);
      });
  return ROVADA_NONE;
}

// ---- Ending an edit, releasing locks, text-index parameters ----

void TRemoteCursor::CancelRecord() {
  C.RemoteRequest(kRequestCancelRecord);
  // The server has ended the edit before the local note goes. No position was read from the reply,
  // so the cursor still stands on the edited record and, unlike in ModifyRecord, its number need
  // not be saved first.
  if (C.UsesPessimisticLocks() && C.Table != nullptr) C.UnlockRecord(C.PhysicalRecordNo, true);
}

void TRemoteCursor::UnlockRecord(Integer N) {
  // The counterpart of LockRecord: here only the server is told, and the note in the local table
  // is not touched.
  C.RemoteRequest(kRequestUnlockRecord, [&] { C.WriteRequestInteger(N); });
}

// Releases the lock on the server only; the mark LockTable set in the local table is not cleared
// here.
void TRemoteCursor::UnlockTable() { C.RemoteRequest(kRequestUnlockTable); }
                                
                                void TRemoteCursor::LoadTextIndexParams() {
  // The request has no items of its own; the cursor reads the parameters from the reply into its
  // own state.
  C.RemoteRequest(kRequestTextIndexParams, {}, [this] { C.ReadTextIndexParams(); });
}

// ---- Lifetime, opening and closing ----

void TRemoteCursor::CreateCursor() {
  // The request names the database; the reply gives the cursor's own handle.
  C.RemoteHandle = C.Database->RemoteHandle;
  // Until the reply is read, C.RemoteHandle still names the database. Open sends it as its first
  // item, so this call has to come before it.
  C.RemoteRequest(kRequestCreateCursor, {}, [this] { C.RemoteHandle = static_cast<LongWord>(C.ReadReplyInteger()); });
}

void TRemoteCursor::FreeCursor() { C.RemoteRequest(kRequestFreeCursor); }
                               
                               // Works in two ways: it sends the open request itself, or, with
                               // ReplyReceived, only reads a reply that is already there. That is
                               // why the request is written step by step instead of through
                               // RemoteRequest: both ways share the reading below.
                               void TRemoteCursor::Open(bool ReplyReceived) {
  if (!ReplyReceived) {
    // The session stays locked from here until the last reply item has been read, so that no other
    // request can use the connection in between. With ReplyReceived the lock is left to the
    // caller.
    C.LockSession();
    C.FSessionLocked = true;
    C.CheckConnection();
    C.SetRequestCode(kRequestOpenCursor);
    C.BeginRequest();
    C.WriteRequestInteger(static_cast<Integer>(C.RemoteHandle));
    C.WriteRequestText(C.FTableName);
    C.WriteRequestBool(C.Exclusive);
    C.WriteRequestBool(C.ReadOnly);
    C.FinishRequest();
    C.ExecuteRequest();
    C.CheckReply();
  }
  // The table description is read only for a cursor that differs from its source or for the first
  // reference to the table; otherwise the table already has it. The test must match what the
  // server sent, or the items after it would be read out of place.
  if (C.ResultCursor != C.SourceCursor || C.Table->CursorReferences == 1) C.ReadRemoteTableInfo();
  C.TakeTableFlags();
  C.ReadPosition();
  // The index slot is the last item and must be read while the session is still locked; it is used
  // only at the end, when the definitions are ready.
  const Byte slot = C.ReadReplyByte();
  if (!ReplyReceived) {
    C.FSessionLocked = false;
    C.UnlockSession();
  }
  // These values are copied from the table, so they are valid only after the description has been
  // read or was already there.
  C.LocaleID = static_cast<LongWord>(C.Table->GetLocaleID());
  C.FieldCount = static_cast<Word>(C.Table->GetFieldCount());
  C.RecordSize = static_cast<Word>(C.Table->GetRecordSize());
  C.CopyFieldDefinitions();
  C.FilterActive = false;
  C.RangeActive = false;
  // Selected last, when the fields are copied and the old range is off, so the cursor starts on
  // the server's index without a filter or range.
  C.SelectIndex(slot);
}

void TRemoteCursor::CloseCursor() { C.RemoteRequest(kRequestCloseCursor); }
                                
                                void TRemoteCursor::GetDataHeader(Byte* Header, AnsiString& Password) {
  C.RemoteRequest(
      kRequestGetDataHeader, [this] { C.WriteRequestText(C.FTableName); },
      [&] {
        // Header must have room for kTableHeaderSize bytes; the password follows as a separate
        // item.
        C.ReadReplyItem(Header, kTableHeaderSize);
        Password = C.ReadReplyText();
      });
}

// ---- Indexes: the server builds or drops the index; the cursor keeps its copy of the index definitions
// (which its keys and bookmarks are built from) in step with the server's.

void TRemoteCursor::AddIndex(TIndexDescriptor& Descriptor, bool Primary, bool CallbackFlagA, bool CallbackFlagB) {
  // Prepared before it is sent, because the same descriptor goes to the server and into the local
  // table. This changes the caller's descriptor.
  C.PrepareIndexDescriptor(Descriptor, Primary);
  C.RemoteRequest(
      Primary ? kRequestAddPrimaryIndex : kRequestAddSecondaryIndex,
      [&] {
        C.WriteRequestPosition();
        C.WriteRequestItem(Descriptor.Bytes(), kIndexDescriptorSize);
        C.WriteRequestBool(CallbackFlagA);
        // The second flag is the last item, so leaving it out for an older server does not shift
        // any other.
        if (C.GetServerVersion() >= kSecondCallbackFlagVersion) C.WriteRequestBool(CallbackFlagB);
      },
      [&] {
        // The local definition is added only after the server has built the index, and before the
        // position is read, since keys and bookmarks are laid out by these definitions.
        if (Primary) {
          C.Table->DefinePrimaryIndex(Descriptor);
        } else {
          C.Table->AddSecondaryIndex(Descriptor);
        }
        C.ReadPosition();
      });
}

void TRemoteCursor::DeleteIndex(const AnsiString& Name, bool All) {
  C.RemoteRequest(
      All ? kRequestDeleteAllIndexes : kRequestDeleteIndex,
      [&] {
        C.WriteRequestPosition();
        // When all indexes go, no name is sent; Name is then ignored on both sides.
        if (!All) C.WriteRequestText(Name);
      },
      [&] {
        C.ClearRange();
        const Integer count = C.Table->GetSecondaryIndexCount();
        if (All) {
          // Runs from the highest slot down to 0, so a removal cannot move a slot that is still to
          // come. With two secondary indexes the order is 2, 1, 0.
          for (Integer slot = count; slot >= 0; --slot) C.Table->DeleteIndex(slot, true);
        } else {
          const AnsiString wanted = Trim(Name);
          for (Integer slot = 0; slot <= count; ++slot) {
            // Names are compared without regard to case, and the wanted one is trimmed first. If
            // none matches, the local definitions stay unchanged.
            if (CompareText(C.Table->GetIndexDefinition(slot).Name(), wanted) != 0) continue;
            C.Table->DeleteIndex(slot, true);
            // Stops at the first match: count and the slot numbers were taken before the removal
            // and may no longer hold after it.
            break;
          }
        }
        // The index in use may be the one just removed, so the cursor goes back to the primary
        // slot before it reads its position.
        C.SelectIndex(kPrimaryIndexSlot);
        C.ReadPosition();
      });
}

Integer TRemoteCursor::TransferTable(Word Code, const AnsiString& FileName, char Delimiter,
                                     const TFieldDescriptor* Fields, Integer Count,
                                     const AnsiString& DateFormat, const AnsiString& TimeFormat,
                                     char DecimalSeparator, bool Headers, bool ProgressWanted) {
  Integer result = 0;
  C.RemoteRequest(
      Code,
      [&] {
        C.WriteRequestPosition();
        C.WriteRequestText(FileName);
        C.WriteRequestByte(static_cast<Byte>(Delimiter));
        C.WriteRequestWord(static_cast<Word>(Count));
        std::vector<Byte> raw(kFieldDescriptorSize);
        for (Integer i = 0; i < Count; ++i) {
          // The buffer is shared by all the fields, so it is cleared for each one; bytes that
          // SaveFieldDescriptor leaves alone are then 0 and not those of the field before.
          std::fill(raw.begin(), raw.end(), 0);
          SaveFieldDescriptor(Fields[i], raw.data());
          C.WriteRequestItem(raw.data(), kFieldDescriptorSize);
        }
        C.WriteRequestText(DateFormat);
        C.WriteRequestText(TimeFormat);
        C.WriteRequestByte(static_cast<Byte>(DecimalSeparator));
        C.WriteRequestBool(Headers);
        C.WriteRequestBool(ProgressWanted);
      },
      [&] {
        // The number comes before the position in the reply, so the two reads cannot change
        // places.
        result = C.ReadReplyInteger();
        C.ReadPosition();
      });
  return result;
}

void TRemoteCursor::WriteTableDefinition(const TFieldDescriptor* Fields, Integer Count,
                                         const TIndexDescriptor* Descriptors, Integer SecondaryCount) {
  C.WriteRequestWord(static_cast<Word>(Count));
  Byte raw[kFieldDescriptorSize];
  for (Integer i = 0; i < Count; ++i) {
    SaveFieldDescriptor(Fields[i], raw);
    C.WriteRequestItem(raw, kFieldDescriptorSize);
  }
  // The count goes as one byte and covers only the secondary indexes; the primary descriptor and
  // the text index are sent without being counted.
  C.WriteRequestByte(static_cast<Byte>(SecondaryCount));
  // The loop includes SecondaryCount itself, because slot 0 comes before the secondary ones. With
  // three secondary indexes it sends slots 0 to 3, four descriptors.
  for (Integer slot = 0; slot <= SecondaryCount; ++slot) C.WriteRequestItem(Descriptors[slot].Bytes(),
       kIndexDescriptorSize);
  // The text index has a fixed slot and is sent even when SecondaryCount is 0, so Descriptors must
  // always reach as far as kTextIndexSlot.
  C.WriteRequestItem(Descriptors[kTextIndexSlot].Bytes(), kIndexDescriptorSize);
}
