// The BLOB requests of the main port. The items are those the remote branch of each cursor BLOB operation
// writes and reads, in its order. A length from the wire is checked against the bytes that came with it, and a
// piece to read against the BLOB's size, before a buffer is sized from it.
#include "db/server/blob_requests.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/cursor_request_items.h"
#include "db/storage/blob_file.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/engine_text.h"
#include "db/storage/locale_string_list.h"

using namespace cursor_items;

namespace {

// A BLOB field's entry in a record: the NULL flag, the 4-byte reference and the 4-byte BLOB stamp.
constexpr Integer kReferenceOffset = 1;
constexpr Integer kBlobEntryBytes = 9;

// The field number and record that open with every request on one BLOB.
struct TBlobItems {
  Integer FieldNo = 0;
  std::vector<Byte> Record;
};

TBlobItems ReadBlobItems(TServerThread& Thread, TDataCursor& Cursor) {
  TBlobItems items;
  items.FieldNo = Thread.ReadRequestWord();
  items.Record = ReadRecord(Thread, Cursor);
  return items;
}

// The open buffer of the cursor that a handle from the wire names, nullptr for any other value.
TBlobBuffer* CursorBlob(TDataCursor& Cursor, LongWord Handle) {
  for (TBlobBuffer* b : Cursor.OpenBlobs) {
    if (b->Handle() == Handle) return b;
  }
  return nullptr;
}

void ReplyRecord(TServerThread& Thread, TDataCursor& Cursor, const std::vector<Byte>& Record) {
  BeginReply(Thread);
  Thread.WriteReplyItem(Record.data(), Cursor.RecordSize);
  Thread.FinishReply();
}

// The whole BLOB goes out with its open answer: the record now naming the buffer, the size and the bytes.
bool OpenBlob(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  TBlobItems blob = ReadBlobItems(Thread, cursor);
  const Byte mode = Thread.ReadRequestByte();
  const bool byTable = Thread.ReadRequestBoolean();
  // A further byte of the client (its own release choice) stays unread: the server's buffer is released by
  // the client's free, or by the BLOB list of the write that carries it.
  Integer size = 0;
  cursor.OpenBlob(blob.FieldNo, blob.Record.data(), false, size, false, byTable, mode);
  std::vector<Byte> bytes(static_cast<size_t>(size));
  Integer count = 0;
  try {
    cursor.GetBlob(blob.FieldNo, blob.Record.data(), byTable, count, size, bytes.data(), 0);
  } catch (...) {
    cursor.FreeBlob(blob.FieldNo, blob.Record.data(), true, byTable);
    throw;
  }
  BeginReply(Thread);
  Thread.WriteReplyItem(blob.Record.data(), cursor.RecordSize);
  Thread.WriteReplyInteger(count);
  Thread.WriteReplyItem(bytes.data(), count);
  Thread.FinishReply();
  return true;
}

bool FreeBlob(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  TBlobItems blob = ReadBlobItems(Thread, cursor);
  const bool byTable = Thread.ReadRequestBoolean();
  cursor.FreeBlob(blob.FieldNo, blob.Record.data(), true, byTable);
  ReplyNone(Thread);
  return true;
}

bool FreeAllBlobs(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  cursor.FreeAllBlobs(Thread.ReadRequestBoolean(), true);
  ReplyNone(Thread);
  return true;
}

bool GetBlob(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  TBlobItems blob = ReadBlobItems(Thread, cursor);
  const Integer offset = Thread.ReadRequestInteger();
  const Integer wanted = Thread.ReadRequestInteger();
  const bool byTable = Thread.ReadRequestBoolean();
  if (offset < 0 || wanted < 0) RaiseInvalidRequest();
  // The piece is never larger than what the BLOB holds past the offset.
  Integer size = 0;
  cursor.GetBlobSize(blob.FieldNo, blob.Record.data(), byTable, size);
  const Integer room = std::max<Integer>(0, std::min(wanted, size - std::min(offset, size)));
  std::vector<Byte> bytes(static_cast<size_t>(room));
  Integer count = 0;
  cursor.GetBlob(blob.FieldNo, blob.Record.data(), byTable, count, room, bytes.data(), offset);
  BeginReply(Thread);
  Thread.WriteReplyInteger(count);
  Thread.WriteReplyItem(bytes.data(), count);
  Thread.FinishReply();
  return true;
}

bool PutBlob(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  TBlobItems blob = ReadBlobItems(Thread, cursor);
  const Integer offset = Thread.ReadRequestInteger();
  const Integer length = Thread.ReadRequestInteger();
  // The length must be that of the bytes sent: a larger one would write what never arrived.
  if (length < 0 || Thread.NextRequestItemLength() != length) RaiseInvalidRequest();
  const std::vector<Byte> bytes = Thread.ReadRequestBytes(length);
  const bool byTable = Thread.ReadRequestBoolean();
  // A piece starts within the value or right after it: an offset far past it would make room for bytes the
  // client never sends.
  Integer size = 0;
  cursor.GetBlobSize(blob.FieldNo, blob.Record.data(), byTable, size);
  if (offset > size) RaiseInvalidRequest();
  cursor.PutBlob(blob.FieldNo, blob.Record.data(), byTable, length, bytes.data(), offset);
  ReplyRecord(Thread, cursor, blob.Record);
  return true;
}

bool TruncateBlob(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  TBlobItems blob = ReadBlobItems(Thread, cursor);
  const Integer size = Thread.ReadRequestInteger();
  const bool byTable = Thread.ReadRequestBoolean();
  cursor.TruncateBlob(blob.FieldNo, blob.Record.data(), byTable, size);
  ReplyRecord(Thread, cursor, blob.Record);
  return true;
}

bool GetBlobSize(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  TBlobItems blob = ReadBlobItems(Thread, cursor);
  const bool byTable = Thread.ReadRequestBoolean();
  Integer size = 0;
  cursor.GetBlobSize(blob.FieldNo, blob.Record.data(), byTable, size);
  BeginReply(Thread);
  Thread.WriteReplyInteger(size);
  Thread.FinishReply();
  return true;
}

bool TextIndexParams(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  cursor.LoadTextIndexParams();
  TLocaleStringList* words = cursor.GetTextIndexStopWords();
  BeginReply(Thread);
  Thread.WriteReplyInteger(words->Count());
  for (Integer i = 0; i < words->Count(); ++i) Thread.WriteReplyText(words->Strings(i));
  Thread.WriteReplyText(TextOfCharSet(cursor.GetTextIndexSpaceChars()));
  Thread.WriteReplyText(TextOfCharSet(cursor.GetTextIndexIncludeChars()));
  Thread.FinishReply();
  return true;
}

// The copy of the current record, and after it the length and bytes of every BLOB open in the cursor (the
// copy's BLOBs among them).
bool CloneCurrentRecord(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  std::vector<Byte> record(cursor.RecordSize);
  const Word result = cursor.CloneCurrentRecord(record.data());
  BeginReply(Thread);
  Thread.WriteReplyWord(result);
  WriteState(Thread, cursor);
  Thread.WriteReplyItem(record.data(), cursor.RecordSize);
  for (const TBlobBuffer* b : cursor.OpenBlobs) {
    Thread.WriteReplyInteger(b->Size());
    if (b->Size() > 0) Thread.WriteReplyItem(b->Data.data(), b->Size());
  }
  Thread.FinishReply();
  return true;
}

}  // namespace

void ApplyBlobList(TServerThread& Thread, TDataCursor& Cursor, Byte* Record, const Byte* Stored) {
  const Integer count = Thread.ReadRequestInteger();
  if (count < 0 || count > Cursor.GetBlobFieldCount()) RaiseInvalidRequest();
  for (Integer i = 0; i < count; ++i) {
    TBlobBuffer* b = CursorBlob(Cursor, Thread.ReadRequestLongWord());
    if (b == nullptr || b->Field == nullptr) RaiseInvalidRequest();
    // A reader's buffer never takes a value: the client would take a lost write for a done one.
    if (b->OpenMode != kBlobOpenWrite)
      RaiseEngineError(ROVADA_INVALIDBLOBHANDLE, "", Cursor.GetDisplayName(), Cursor.GetDatabaseName());
    // The release choice: a byte from our clients, four bytes from others.
    LongWord release = 0;
    if (Thread.ReadRequestItem(&release, 4) < 1) RaiseInvalidRequest();
    const Integer length = Thread.ReadRequestInteger();
    // The bytes item must hold exactly the length; an empty BLOB may come with an empty item or none.
    const Integer sent = Thread.NextRequestItemLength();
    if (length < 0 || (length > 0 && sent != length)) RaiseInvalidRequest();
    std::vector<Byte> bytes;
    if (length > 0 || sent == 0) bytes = Thread.ReadRequestBytes(length);
    b->Data = std::move(bytes);
    b->AutoRelease = release != 0;
    b->Modified = true;
    Byte* entry = Record + b->Field->Offset;
    entry[0] = length > 0 ? 1 : 0;
    const Integer reference = NegateHandle(static_cast<Integer>(b->Handle()));
    std::memcpy(entry + kReferenceOffset, &reference, 4);
  }
  if (Stored == nullptr) return;
  // A BLOB the client opened but did not change is named by the client's own handle, which means nothing
  // here: the record keeps the value it has.
  for (Integer n = 1; n <= Cursor.GetFieldCount(); ++n) {
    const TCursorField* f = Cursor.GetFieldDefinition(n);
    if (f->DataType != ftBlob || f->NoSpace) continue;
    Byte* entry = Record + f->Offset;
    Integer reference = 0;
    std::memcpy(&reference, entry + kReferenceOffset, 4);
    if (reference >= 0 || CursorBlob(Cursor, static_cast<LongWord>(NegateHandle(reference))) != nullptr) continue;
    std::memcpy(entry, Stored + f->Offset, kBlobEntryBytes);
  }
}

void InstallBlobRequests(TRequestTable& Table) {
  Table.Add(REQUEST_OPENBLOB, OpenBlob);
  Table.Add(REQUEST_FREEBLOB, FreeBlob);
  Table.Add(REQUEST_FREEALLBLOBS, FreeAllBlobs);
  Table.Add(REQUEST_GETBLOB, GetBlob);
  Table.Add(REQUEST_PUTBLOB, PutBlob);
  Table.Add(REQUEST_TRUNCATEBLOB, TruncateBlob);
  Table.Add(REQUEST_GETBLOBSIZE, GetBlobSize);
  Table.Add(REQUEST_TEXTINDEXPARAMS, TextIndexParams);
  Table.Add(REQUEST_CLONECURRECORD, CloneCurrentRecord);
}
