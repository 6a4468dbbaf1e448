// The record-block requests from a bookmark, refresh, add, update and delete, and the requests that move a
// cursor onto another and ask whether a table exists. The items are those the remote branch of each cursor
// operation writes and reads, in its order.
#include "db/server/record_block_requests.h"

#include <cstring>
#include <memory>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/cursor_request_items.h"
#include "db/server/database_requests.h"
#include "db/server/server_session.h"
#include "db/server/session_requests.h"
#include "db/storage/data_directory.h"

using namespace cursor_items;

namespace {

// A BLOB field's entry in a field-values block: the value flag, the length and the reference to its bytes.
constexpr Integer kBlobEntrySize = 9;
constexpr Integer kBlobEntryLength = 1;
constexpr Integer kBlobEntryReference = 5;

// The records and bookmarks items of a block request: exactly Count of each.
void ReadSlots(TServerThread& Thread, TDataCursor& Cursor, Integer Count, TBlockBuffers& Block) {
  ReadExact(Thread, Block.Records.data(), Count * Cursor.RecordSize);
  ReadExact(Thread, Block.Bookmarks.data(), Count * Cursor.GetKeySize());
}

// The block items from a bookmark come bookmarks first, as the client reads them.
bool ReadBookmarkBlock(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  const Integer offset = Thread.ReadRequestInteger();
  const TKey bookmark = ReadKey(Thread);
  const bool restore = Thread.ReadRequestBoolean();
  Integer count = Thread.ReadRequestInteger();
  TBlockBuffers block(cursor, count);
  const Word result = cursor.ReadBookmarkRecordBlock(offset, bookmark.data(), block.Records.data(),
                                                     block.Bookmarks.data(), count, restore);
  BeginReply(Thread);
  Thread.WriteReplyWord(result);
  WriteState(Thread, cursor);
  Thread.WriteReplyInteger(count);
  Thread.WriteReplyItem(block.Bookmarks.data(), count * cursor.GetKeySize());
  Thread.WriteReplyItem(block.Records.data(), count * cursor.RecordSize);
  Thread.FinishReply();
  return true;
}

bool RefreshBlock(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  const Integer count = Thread.ReadRequestInteger();
  TBlockBuffers block(cursor, count);
  ReadSlots(Thread, cursor, count, block);
  cursor.RefreshRecordBlock(count, block.Records.data(), block.Bookmarks.data());
  BeginReply(Thread);
  WriteState(Thread, cursor);
  Thread.WriteReplyItem(block.Records.data(), count * cursor.RecordSize);
  Thread.WriteReplyItem(block.Bookmarks.data(), count * cursor.GetKeySize());
  Thread.FinishReply();
  return true;
}

bool DeleteBlock(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  const Integer count = Thread.ReadRequestInteger();
  TBlockBuffers block(cursor, count);
  ReadSlots(Thread, cursor, count, block);
  Integer deleted = 0;
  cursor.DeleteRecordBlock(count, deleted, block.Bookmarks.data(), block.Records.data());
  BeginReply(Thread);
  WriteState(Thread, cursor);
  Thread.WriteReplyInteger(deleted);
  Thread.WriteReplyItem(block.Records.data(), count * cursor.RecordSize);
  Thread.FinishReply();
  return true;
}

// The field-values image of one record as the cursor's block writes take it: the values as sent, and each
// BLOB's bytes kept here, named in its entry by a handle that lives until the reply is sent.
class TFieldValues {
 public:
  TFieldValues(TServerThread& Thread, TDataCursor& Cursor) : FImage(static_cast<size_t>(Cursor.GetFieldBlockSize())) {
    Byte* at = FImage.data();
    for (Integer n = 1; n <= Cursor.GetFieldCount(); ++n) {
      const TCursorField* f = Cursor.GetFieldDefinition(n);
      if (f->DataType != ftBlob) {
        ReadExact(Thread, at, 1 + f->PhysicalSize);
        at += 1 + f->PhysicalSize;
        continue;
      }
      ReadExact(Thread, at, kBlobEntrySize);
      Integer length = 0;
      std::memcpy(&length, at + kBlobEntryLength, 4);
      const bool hasValue = at[0] != 0 && length > 0;
      // The bytes item must bear out the entry's length: a longer length would read what never came.
      const Integer sent = Thread.NextRequestItemLength();
      if (length < 0 || sent != (hasValue ? length : 0)) RaiseInvalidRequest();
      FBytes.push_back(Thread.ReadRequestBytes(sent));
      LongWord reference = 0;
      if (hasValue) {
        FContents.push_back(std::make_unique<TFieldBlockBlob>(FBytes.back().data(), length));
        reference = FContents.back()->Handle();
      }
      std::memcpy(at + kBlobEntryReference, &reference, 4);
      at += kBlobEntrySize;
    }
  }
  const Byte* Image() const { return FImage.data(); }

 private:
  std::vector<Byte> FImage;
  std::vector<std::vector<Byte>> FBytes;
  std::vector<std::unique_ptr<TFieldBlockBlob>> FContents;
};

using TBlockWrite = Word (TDataCursor::*)(Integer&, const Byte*, Byte*, Byte*);

bool WriteBlock(TServerThread& Thread, TBlockWrite Write) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  std::vector<Byte> record = ReadRecord(Thread, cursor);
  TKey key = ReadKey(Thread);
  const TFieldValues values(Thread, cursor);
  Integer count = 0;
  (cursor.*Write)(count, values.Image(), key.data(), record.data());
  BeginReply(Thread);
  WriteState(Thread, cursor);
  Thread.WriteReplyInteger(count);
  Thread.WriteReplyItem(record.data(), cursor.RecordSize);
  Thread.WriteReplyItem(key.data(), cursor.GetKeySize());
  Thread.FinishReply();
  return true;
}

// Both cursors are brought to their clients' positions first. The second must be open on the same table:
// the move reads its current record with this cursor's layout.
bool SetToCursor(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  TDataCursor* other = SessionOf(Thread).Find<TDataCursor>(Thread.ReadRequestLongWord(), okCursor);
  if (!other->IsOpen || other->Table == nullptr || other->Table != cursor.Table) RaiseInvalidRequest();
  ReadPosition(Thread, *other);
  cursor.SetToCursor(other);
  ReplyState(Thread, cursor);
  return true;
}

// A table name is a file of the database's folder: a name with a folder, drive or ".." of its own is refused
// rather than looked for elsewhere.
bool TableExists(TServerThread& Thread) {
  TDataDirectory* database = SessionOf(Thread).Find<TDataDirectory>(Thread.ReadRequestLongWord(), okDatabase);
  CheckRequestRight(Thread, Thread.RequestCode(), database);
  const AnsiString name = Thread.ReadRequestText();
  if (!IsBareFileName(name)) RaiseInvalidRequest();
  BeginReply(Thread);
  Thread.WriteReplyBoolean(database->TableExists(name, false, false));
  Thread.FinishReply();
  return true;
}

}  // namespace

void InstallRecordBlockRequests(TRequestTable& Table) {
  Table.Add(REQUEST_READBOOKMARKRECORDBLOCK, ReadBookmarkBlock);
  Table.Add(REQUEST_REFRESHRECORDBLOCK, RefreshBlock);
  Table.Add(REQUEST_ADDRECORDBLOCK,
            [](TServerThread& Thread) { return WriteBlock(Thread, &TDataCursor::AddRecordBlock); });
  Table.Add(REQUEST_UPDATERECORDBLOCK,
            [](TServerThread& Thread) { return WriteBlock(Thread, &TDataCursor::UpdateRecordBlock); });
  Table.Add(REQUEST_DELETERECORDBLOCK, DeleteBlock);
  Table.Add(REQUEST_SETTOCURSOR, SetToCursor);
  Table.Add(REQUEST_TABLEEXISTS, TableExists);
}
