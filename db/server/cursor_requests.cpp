// The cursor and table requests of the main port. The items are those the remote branch of each cursor
// operation writes and reads, in its order. Every count and size from the wire is checked against its place
// and the cursor's table before a buffer is sized from it.
#include "db/server/cursor_requests.h"
#include "db/server/cursor_request_items.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/expr/exp_token.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_stream.h"
#include "db/remote/remote_requests.h"
#include "db/server/blob_requests.h"
#include "db/server/configuration.h"
#include "db/server/request_guards.h"
#include "db/server/server_session.h"
#include "db/server/session_requests.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "db/storage/table_header.h"

namespace cursor_items {

// The rights that let a user change a table's records: without any of them an open table is read-only.
constexpr Integer kInsertRight = 1;
constexpr Integer kUpdateRight = 2;
constexpr Integer kDeleteRight = 3;
// The field-number list of a locate request: room for this many 2-byte field numbers.
constexpr Integer kLocateListSize = kMaxIndexFields * static_cast<Integer>(sizeof(SmallInt));

[[noreturn]] void RaiseInvalidRequest() { RaiseEngineError(ROVADA_REMOTEINVREQUEST, "", "", "", 0, 0); }

TServerSession& SessionOf(TServerThread& Thread) {
  TServerSession* session = Thread.ServerSession();
  if (session == nullptr) RaiseInvalidRequest();
  return *session;
}

// The request's cursor (the first item), with the request's right checked on its database.
TDataCursor& ReadCursor(TServerThread& Thread) {
  TServerSession& session = SessionOf(Thread);
  TDataCursor* cursor = session.Find<TDataCursor>(Thread.ReadRequestLongWord(), okCursor);
  CheckRequestRight(Thread, Thread.RequestCode(), cursor->Database);
  return *cursor;
}

// An open cursor: every operation but open and close needs its table.
TDataCursor& ReadOpenCursor(TServerThread& Thread) {
  TDataCursor& cursor = ReadCursor(Thread);
  if (!cursor.IsOpen || cursor.Table == nullptr) RaiseInvalidRequest();
  return cursor;
}

// One item of exactly Length bytes.
void ReadExact(TServerThread& Thread, void* Buffer, Integer Length) {
  if (Thread.ReadRequestItem(Buffer, Length) != Length) RaiseInvalidRequest();
}

std::vector<Byte> ReadRecord(TServerThread& Thread, TDataCursor& Cursor) {
  std::vector<Byte> record(Cursor.RecordSize);
  ReadExact(Thread, record.data(), Cursor.RecordSize);
  return record;
}

// A key item: at most the longest key, the rest of the buffer zero.
TKey ReadKey(TServerThread& Thread) {
  TKey key{};
  Thread.ReadRequestItem(key.data(), kMaxKeyLength);
  return key;
}

// The client's position: its key and crack flags, handed to the cursor, which moves to it when it is out
// of step with its client.
void ReadPosition(TServerThread& Thread, TDataCursor& Cursor) {
  const TKey key = ReadKey(Thread);
  const bool beginCrack = Thread.ReadRequestBoolean();
  const bool endCrack = Thread.ReadRequestBoolean();
  Cursor.SyncPosition(key.data(), beginCrack, endCrack);
}

// A count of index fields (find, locate, ranges): within the longest index and the cursor's fields.
Integer CheckFieldCount(TDataCursor& Cursor, Integer Count) {
  if (Count < 0 || Count > kMaxIndexFields || Count > Cursor.FieldCount) RaiseInvalidRequest();
  return Count;
}

void BeginReply(TServerThread& Thread) {
  Thread.SetReplyCode(0);
  Thread.BeginReply();
}

}  // namespace cursor_items

// The cursor's state, as replies end with it.
void WriteState(TServerThread& Thread, TDataCursor& Cursor) {
  Thread.WriteReplyInteger(Cursor.GetRecNo());
  Thread.WriteReplyInteger(Cursor.GetPhysicalRecordNo());
  Thread.WriteReplyInteger(Cursor.GetRecordCount());
  Thread.WriteReplyInteger(Cursor.GetPhysicalCount());
  Thread.WriteReplyInteger(Cursor.GetNextAutoIncValue());
  const double lastUpdated = Cursor.GetLastUpdated();
  Thread.WriteReplyItem(&lastUpdated, 8);
  Thread.WriteReplyInteger(Cursor.GetTableRecordCount());
  cursor_items::TKey bookmark{};
  Cursor.GetBookmark(bookmark.data());
  Thread.WriteReplyItem(bookmark.data(), Cursor.KeySize);
  Thread.WriteReplyBoolean(Cursor.BeginCrack);
  Thread.WriteReplyBoolean(Cursor.EndCrack);
}

namespace cursor_items {

void ReplyState(TServerThread& Thread, TDataCursor& Cursor) {
  BeginReply(Thread);
  WriteState(Thread, Cursor);
  Thread.FinishReply();
}

void ReplyNone(TServerThread& Thread) {
  BeginReply(Thread);
  Thread.FinishReply();
}

TBlockBuffers::TBlockBuffers(TDataCursor& Cursor, Integer Count) {
  const Int64 keySize = Cursor.GetKeySize();
  if (Count < 0 || static_cast<Int64>(Count) * (Cursor.RecordSize + keySize) > kMaxBlockBytes)
    RaiseInvalidRequest();
  Records.resize(static_cast<size_t>(Count) * Cursor.RecordSize);
  Bookmarks.resize(static_cast<size_t>(Count * keySize));
}

// Clients from this version receive the table's password with the table info.
constexpr Int64 kTableInfoPasswordVersion = 41600;

// The table as a cursor's first user in the client's session receives it: the read-only flags, the data
// header with the table's password (for newer clients) and the field definitions, the index header with the
// descriptors of the secondary indexes and the text index, and the BLOB header.
void WriteTableInfo(TServerThread& Thread, TDataCursor& Cursor) {
  const LongWord rights = Cursor.Database->Rights;
  const bool mayChange = TConfiguration::HasRight(rights, kInsertRight) ||
                         TConfiguration::HasRight(rights, kUpdateRight) ||
                         TConfiguration::HasRight(rights, kDeleteRight);
  Thread.WriteReplyBoolean(Cursor.ReadOnly || !mayChange);
  Thread.WriteReplyBoolean(Cursor.Table->MediaReadOnly);
  std::vector<Byte> header(kTableHeaderSize);
  // The password of an open table is the one of the session's own list that opened it.
  AnsiString password;
  Cursor.GetDataHeader(header.data(), password, 255);
  Thread.WriteReplyItem(header.data(), kTableHeaderSize);
  if (Thread.ClientVersion >= kTableInfoPasswordVersion) Thread.WriteReplyText(password);
  const Integer fieldCount = Cursor.Table->GetFieldCount();
  std::vector<Byte> definitions(static_cast<size_t>(fieldCount) * kFieldDescriptorSize);
  for (Integer n = 1; n <= fieldCount; ++n) {
    SaveFieldDescriptor(*Cursor.GetTableFieldDefinition(n),
                        definitions.data() + static_cast<size_t>(n - 1) * kFieldDescriptorSize);
  }
  if (!definitions.empty()) Thread.WriteReplyItem(definitions.data(), static_cast<Integer>(definitions.size()));
  std::vector<Byte> indexHeader(kIndexHeaderSize);
  Cursor.GetIndexFileHeader(indexHeader.data());
  Thread.WriteReplyItem(indexHeader.data(), kIndexHeaderSize);
  const Integer slots = indexHeader[33] + 1;
  std::vector<Byte> descriptors(static_cast<size_t>(slots) * kIndexDescriptorSize);
  for (Integer slot = 0; slot < slots; ++slot) {
    std::memcpy(descriptors.data() + static_cast<size_t>(slot) * kIndexDescriptorSize,
                Cursor.Table->GetIndexDefinition(slot).Bytes(), kIndexDescriptorSize);
  }
  Thread.WriteReplyItem(descriptors.data(), static_cast<Integer>(descriptors.size()));
  Thread.WriteReplyItem(Cursor.Table->GetIndexDefinition(kTextIndexSlot).Bytes(), kIndexDescriptorSize);
  std::vector<Byte> blobHeader(kTableHeaderSize);
  Cursor.GetBlobFileHeader(blobHeader.data());
  Thread.WriteReplyItem(blobHeader.data(), kTableHeaderSize);
}

bool FirstClientCursor(TServerSession& Session, const TDataCursor& Cursor) {
  for (TSafeObject* object : Session.LiveObjects(okCursor)) {
    const auto* other = dynamic_cast<const TDataCursor*>(object);
    if (other != nullptr && other != &Cursor && other->IsOpen && other->Table == Cursor.Table) return false;
  }
  return true;
}

}  // namespace cursor_items

namespace {

using namespace cursor_items;

// ---- Create, open, close ----

bool CreateCursor(TServerThread& Thread) {
  TServerSession& session = SessionOf(Thread);
  TDataDirectory* database = session.Find<TDataDirectory>(Thread.ReadRequestLongWord(), okDatabase);
  auto cursor = std::make_unique<TDataCursor>(database);
  const LongWord handle = session.AddClientCursor(cursor.get());
  cursor.release();
  BeginReply(Thread);
  Thread.WriteReplyInteger(static_cast<Integer>(handle));
  Thread.FinishReply();
  return true;
}

bool OpenCursor(TServerThread& Thread) {
  TDataCursor& cursor = ReadCursor(Thread);
  const AnsiString name = ReadBareName(Thread);
  const bool exclusive = Thread.ReadRequestBoolean();
  const bool readOnly = Thread.ReadRequestBoolean();
  if (cursor.IsOpen) RaiseInvalidRequest();
  // An exclusive open keeps every other session out of the table.
  if (exclusive) CheckWriteRight(Thread, cursor.Database);
  cursor.SetTableName(name);
  cursor.Exclusive = exclusive;
  cursor.ReadOnly = readOnly;
  cursor.OpenCursor();
  BeginReply(Thread);
  if (FirstClientCursor(SessionOf(Thread), cursor)) WriteTableInfo(Thread, cursor);
  WriteState(Thread, cursor);
  Thread.WriteReplyByte(static_cast<Byte>(cursor.ActiveIndex));
  Thread.FinishReply();
  return true;
}

bool CloseCursor(TServerThread& Thread) {
  TDataCursor& cursor = ReadCursor(Thread);
  // A statement's result is closed with its statement.
  if (SessionOf(Thread).IsBorrowed(cursor.Handle())) RaiseInvalidRequest();
  cursor.CloseCursor(true);
  ReplyNone(Thread);
  return true;
}

bool FreeCursor(TServerThread& Thread) {
  TServerSession& session = SessionOf(Thread);
  const LongWord handle = Thread.ReadRequestLongWord();
  session.FindObjectToFree(handle, okCursor);
  session.FreeClientCursor(handle);
  ReplyNone(Thread);
  return true;
}

// ---- Moving ----

bool SetIndexName(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  cursor.SetIndexName(Thread.ReadRequestText());
  ReplyState(Thread, cursor);
  return true;
}

bool SetToBegin(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  cursor.SetToBegin();
  ReplyState(Thread, cursor);
  return true;
}

bool SetToEnd(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  cursor.SetToEnd();
  ReplyState(Thread, cursor);
  return true;
}

bool SetToRecNo(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  cursor.SetToRecNo(Thread.ReadRequestInteger());
  ReplyState(Thread, cursor);
  return true;
}

bool SetToBookmark(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  const TKey bookmark = ReadKey(Thread);
  const bool keepCracks = Thread.ReadRequestBoolean();
  const bool alreadyReading = Thread.ReadRequestBoolean();
  (void)alreadyReading;  // the client's own read bracket; the server's cursor opens its own
  const bool found = cursor.SetToBookmark(bookmark.data(), keepCracks, false);
  BeginReply(Thread);
  Thread.WriteReplyBoolean(found);
  WriteState(Thread, cursor);
  Thread.FinishReply();
  return true;
}

// ---- Reading ----

bool GetCurrentRecord(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  std::vector<Byte> record = ReadRecord(Thread, cursor);
  const bool lock = Thread.ReadRequestBoolean();
  // A record lock makes other sessions' changes of the record fail.
  if (lock) CheckWriteRight(Thread, cursor.Database);
  const Word result = cursor.GetCurrentRecord(record.data(), lock);
  BeginReply(Thread);
  Thread.WriteReplyWord(result);
  WriteState(Thread, cursor);
  Thread.WriteReplyItem(record.data(), cursor.RecordSize);
  Thread.FinishReply();
  return true;
}

// From the client's position, up to Count steps, each answered with its result, the record and the state;
// the first step that does not find a record is the last. After more than one step the client moves through
// the records by itself, so its next position is taken again.
bool StepRecords(TServerThread& Thread, bool Forward) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  const Integer count = Thread.ReadRequestInteger();
  if (count < 1 || static_cast<Int64>(count) * cursor.RecordSize > kMaxBlockBytes) RaiseInvalidRequest();
  std::vector<Byte> record(cursor.RecordSize);
  BeginReply(Thread);
  for (Integer i = 0; i < count; ++i) {
    const Word result = Forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data());
    Thread.WriteReplyWord(result);
    Thread.WriteReplyItem(record.data(), cursor.RecordSize);
    WriteState(Thread, cursor);
    if (result != ROVADA_NONE) break;
  }
  if (count > 1) cursor.PositionSynced = false;
  Thread.FinishReply();
  return true;
}

// ---- Writing ----

bool AppendRecord(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  std::vector<Byte> record = ReadRecord(Thread, cursor);
  const bool reposition = Thread.ReadRequestBoolean();
  ApplyBlobList(Thread, cursor, record.data(), nullptr);
  cursor.AppendRecord(record.data(), reposition, false, false, false, true);
  ReplyState(Thread, cursor);
  return true;
}

bool ModifyRecord(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  std::vector<Byte> record = ReadRecord(Thread, cursor);
  const bool releaseLock = Thread.ReadRequestBoolean();
  const bool reposition = Thread.ReadRequestBoolean();
  ApplyBlobList(Thread, cursor, record.data(), cursor.RecordBuffers[rbCurrent]->Data());
  cursor.ModifyRecord(record.data(), releaseLock, false, reposition);
  ReplyState(Thread, cursor);
  return true;
}

bool DeleteRecord(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  std::vector<Byte> record = ReadRecord(Thread, cursor);
  const bool reposition = Thread.ReadRequestBoolean();
  cursor.DeleteRecord(record.data(), reposition);
  ReplyState(Thread, cursor);
  return true;
}

bool CancelRecord(TServerThread& Thread) {
  ReadOpenCursor(Thread).CancelRecord();
  ReplyNone(Thread);
  return true;
}

// ---- Searching ----

void ReplyFound(TServerThread& Thread, TDataCursor& Cursor, bool Found, const std::vector<Byte>* Record) {
  BeginReply(Thread);
  Thread.WriteReplyBoolean(Found);
  WriteState(Thread, Cursor);
  if (Record != nullptr) Thread.WriteReplyItem(Record->data(), Cursor.RecordSize);
  Thread.FinishReply();
}

bool Find(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  const TKey key = ReadKey(Thread);
  const Integer fieldCount = CheckFieldCount(cursor, Thread.ReadRequestInteger());
  const bool nearest = Thread.ReadRequestBoolean();
  const Word partialLength = Thread.ReadRequestWord();
  const bool wantRecord = Thread.ReadRequestBoolean();
  std::vector<Byte> record(cursor.RecordSize);
  const bool found =
      cursor.Find(true, key.data(), wantRecord ? record.data() : nullptr, partialLength, nearest, fieldCount);
  ReplyFound(Thread, cursor, found, wantRecord ? &record : nullptr);
  return true;
}

bool Locate(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  const Integer fieldCount = CheckFieldCount(cursor, Thread.ReadRequestWord());
  std::array<SmallInt, kMaxIndexFields> numbers{};
  ReadExact(Thread, numbers.data(), kLocateListSize);
  for (Integer i = 0; i < fieldCount; ++i) {
    if (numbers[static_cast<size_t>(i)] < 1 || numbers[static_cast<size_t>(i)] > cursor.Table->GetFieldCount())
      RaiseInvalidRequest();
  }
  std::vector<Byte> values = ReadRecord(Thread, cursor);
  const bool caseInsensitive = Thread.ReadRequestBoolean();
  const Word partialLength = Thread.ReadRequestWord();
  const bool wantRecord = Thread.ReadRequestBoolean();
  std::vector<Byte> record(cursor.RecordSize);
  const bool found = cursor.Locate(fieldCount, numbers.data(), values.data(), wantRecord ? record.data() : nullptr,
                                   partialLength, caseInsensitive);
  ReplyFound(Thread, cursor, found, wantRecord ? &record : nullptr);
  return true;
}

bool SetRange(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  const TKey start = ReadKey(Thread);
  const Integer startCount = CheckFieldCount(cursor, Thread.ReadRequestInteger());
  const TKey end = ReadKey(Thread);
  const Integer endCount = CheckFieldCount(cursor, Thread.ReadRequestInteger());
  cursor.SetRange(true, start.data(), startCount, end.data(), endCount);
  ReplyState(Thread, cursor);
  return true;
}

bool ResetRange(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  cursor.ResetRange();
  ReplyState(Thread, cursor);
  return true;
}

// ---- Record blocks ----

void ReplyBlock(TServerThread& Thread, TDataCursor& Cursor, Word Result, Integer Count, const TBlockBuffers& Block) {
  BeginReply(Thread);
  Thread.WriteReplyWord(Result);
  WriteState(Thread, Cursor);
  Thread.WriteReplyInteger(Count);
  Thread.WriteReplyItem(Block.Records.data(), Count * Cursor.RecordSize);
  Thread.WriteReplyItem(Block.Bookmarks.data(), Count * Cursor.GetKeySize());
  Thread.FinishReply();
}

using TBlockRead = Word (TDataCursor::*)(Integer&, Byte*, Byte*);

bool ReadBlock(TServerThread& Thread, TBlockRead Read) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  Integer count = Thread.ReadRequestInteger();
  TBlockBuffers block(cursor, count);
  const Word result = (cursor.*Read)(count, block.Records.data(), block.Bookmarks.data());
  ReplyBlock(Thread, cursor, result, count, block);
  return true;
}

bool ReadAbsoluteBlock(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  const Integer recordNo = Thread.ReadRequestInteger();
  Integer count = Thread.ReadRequestInteger();
  TBlockBuffers block(cursor, count);
  const Word result = cursor.ReadAbsoluteRecordBlock(recordNo, count, block.Bookmarks.data(), block.Records.data());
  ReplyBlock(Thread, cursor, result, count, block);
  return true;
}

// ---- Locks, buffers, refresh ----

bool Refresh(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  cursor.Refresh();
  ReplyState(Thread, cursor);
  return true;
}

bool LockTable(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  // A table lock makes every other session's write fail.
  CheckWriteRight(Thread, cursor.Database);
  cursor.LockTable();
  ReplyState(Thread, cursor);
  return true;
}

bool UnlockTable(TServerThread& Thread) {
  ReadOpenCursor(Thread).UnlockTable();
  ReplyNone(Thread);
  return true;
}

bool UnlockRecord(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  cursor.UnlockRecord(Thread.ReadRequestInteger());
  ReplyNone(Thread);
  return true;
}

bool Semaphore(TServerThread& Thread, bool Lock) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  const Integer number = Thread.ReadRequestInteger();
  const bool result = Lock ? cursor.LockSemaphore(number) : cursor.UnlockSemaphore(number);
  BeginReply(Thread);
  Thread.WriteReplyBoolean(result);
  Thread.FinishReply();
  return true;
}

bool FlushBuffers(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  const bool force = Thread.ReadRequestBoolean();
  const bool trim = Thread.ReadRequestBoolean();
  const bool dataChanged = Thread.ReadRequestBoolean();
  const bool indexChanged = Thread.ReadRequestBoolean();
  const bool blobsChanged = Thread.ReadRequestBoolean();
  cursor.FlushBuffers(force, trim, blobsChanged, indexChanged, dataChanged);
  ReplyNone(Thread);
  return true;
}

bool FlushOSBuffers(TServerThread& Thread) {
  ReadOpenCursor(Thread).FlushOSBuffers();
  ReplyNone(Thread);
  return true;
}

bool TableSize(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  BeginReply(Thread);
  Thread.WriteReplyInt64(cursor.GetTableSize());
  Thread.FinishReply();
  return true;
}

// ---- Tables by name ----

// A closed cursor named after the request's table.
TDataCursor& ReadNamedCursor(TServerThread& Thread) {
  TDataCursor& cursor = ReadCursor(Thread);
  const AnsiString name = ReadBareName(Thread);
  if (cursor.IsOpen) RaiseInvalidRequest();
  cursor.SetTableName(name);
  return cursor;
}

bool GetDataHeader(TServerThread& Thread) {
  TDataCursor& cursor = ReadNamedCursor(Thread);
  std::vector<Byte> header(kTableHeaderSize);
  AnsiString password;
  cursor.GetDataHeader(header.data(), password, -1);
  // Only a password the client gave its session goes back to it; one stored with an old table does not.
  TDataSession* session = cursor.GetSession();
  if (session == nullptr || !session->PasswordExists(password)) password.clear();
  BeginReply(Thread);
  Thread.WriteReplyItem(header.data(), kTableHeaderSize);
  Thread.WriteReplyText(password);
  Thread.FinishReply();
  return true;
}

bool DeleteTable(TServerThread& Thread) {
  ReadNamedCursor(Thread).DeleteTable();
  ReplyNone(Thread);
  return true;
}

bool RenameTable(TServerThread& Thread) {
  TDataCursor& cursor = ReadNamedCursor(Thread);
  cursor.RenameTable(ReadBareName(Thread));
  ReplyNone(Thread);
  return true;
}

bool EmptyTable(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  cursor.EmptyTable();
  ReplyState(Thread, cursor);
  return true;
}

// ---- Filters ----

// Clients before this version send a filter's text along with it.
constexpr Int64 kFilterTextVersion = 41100;
// Clients from this version receive the time an activation took.
constexpr Int64 kEvaluationTimeVersion = 40600;
// The longest stored expression a filter request may carry.
constexpr Integer kMaxExpressionSize = 16 * 1024 * 1024;

// What a filter handle names: the cursor's filter. The cursor owns the filter; the session's handle table
// lists this, and the session frees it with the cursors.
class TServerFilter : public TSafeObject {
 public:
  TServerFilter(TDataCursor& Cursor, TFilter* Filter) : Cursor(Cursor), Filter(Filter) {}
  TDataCursor& Cursor;
  TFilter* Filter;
};

LongWord ListFilter(TServerSession& Session, TDataCursor& Cursor, TFilter* Filter) {
  auto entry = std::make_unique<TServerFilter>(Cursor, Filter);
  const LongWord handle = Session.AddObject(okFilter, entry.get());
  entry.release();
  return handle;
}

// The cursor's filter a handle from the wire names (0: every filter, nullptr); 11308 for a handle that is
// not a filter of this cursor.
TFilter* ReadFilter(TServerThread& Thread, TDataCursor& Cursor, LongWord& Handle) {
  Handle = Thread.ReadRequestLongWord();
  if (Handle == 0) return nullptr;
  TServerFilter* entry = SessionOf(Thread).Find<TServerFilter>(Handle, okFilter);
  const auto& filters = Cursor.Filters;
  if (&entry->Cursor != &Cursor || std::find(filters.begin(), filters.end(), entry->Filter) == filters.end())
    RaiseInvalidRequest();
  return entry->Filter;
}

bool AddExpressionFilter(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  const Integer size = Thread.ReadRequestInteger();
  if (size <= 0 || size > kMaxExpressionSize) RaiseInvalidRequest();
  const std::vector<Byte> stream = Thread.ReadRequestBytes(size);
  if (static_cast<Integer>(stream.size()) != size) RaiseInvalidRequest();
  Thread.ReadRequestBoolean();  // the client's own tree ownership; the server's copy is always the filter's
  if (Thread.ClientVersion < kFilterTextVersion) Thread.ReadRequestText(kMaxExpressionSize);
  const bool placeLast = Thread.ReadRequestBoolean();
  TExpToken* tree = nullptr;
  if (LoadExpressionTree(stream.data(), size, tree) != size) {
    FreeExpressionTree(tree);
    RaiseInvalidRequest();
  }
  TFilter* filter = nullptr;
  try {
    if (Thread.ClientVersion <= kLastOldKindNumberingVersion) ExpressionKindsFromOldVersion(tree);
    // A tree from the wire is typed against this table before any record is tested with it.
    cursor.VerifyFilterExpression(tree);
    cursor.AddFilter(nullptr, "", filter, false, false, true, placeLast, {}, nullptr, true, tree);
  } catch (...) {
    if (filter == nullptr) FreeExpressionTree(tree);
    throw;
  }
  const LongWord handle = ListFilter(SessionOf(Thread), cursor, filter);
  BeginReply(Thread);
  Thread.WriteReplyByte(filter->OptimizeLevel);
  Thread.WriteReplyInteger(static_cast<Integer>(handle));
  Thread.FinishReply();
  return true;
}

bool AddCallbackFilter(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  if (Thread.ClientVersion < kFilterTextVersion) Thread.ReadRequestText(kMaxExpressionSize);
  const bool placeLast = Thread.ReadRequestBoolean();
  TServerSession& session = SessionOf(Thread);
  // The client decides: the record and its number go to it, its answer byte comes back. The thread is the
  // session's at the time of the test, which a reconnect may have changed.
  auto test = [&session](void*, Integer RecordSize, const Byte* Record, Integer PhysicalRecordNo) {
    TBaseThread* thread = session.Thread();
    if (thread == nullptr) return false;
    bool passes = false;
    thread->Callback(
        kCallbackFilter,
        [&] {
          thread->WriteReplyItem(Record, RecordSize);
          thread->WriteReplyInteger(PhysicalRecordNo);
        },
        true, [&] { passes = thread->ReadRequestBoolean(); });
    return passes;
  };
  TFilter* filter = nullptr;
  cursor.AddFilter(nullptr, "", filter, false, false, false, placeLast, test, nullptr, false, nullptr);
  const LongWord handle = ListFilter(session, cursor, filter);
  BeginReply(Thread);
  Thread.WriteReplyInteger(static_cast<Integer>(handle));
  Thread.FinishReply();
  return true;
}

bool DropFilter(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  LongWord handle = 0;
  TFilter* filter = ReadFilter(Thread, cursor, handle);
  cursor.DropFilter(filter);
  if (handle != 0) {
    TSafeObject* entry = SessionOf(Thread).FindObjectToFree(handle, okFilter);
    SessionOf(Thread).RemoveObject(handle);
    delete entry;
  }
  ReplyState(Thread, cursor);
  return true;
}

bool SwitchFilter(TServerThread& Thread, bool Activate) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  LongWord handle = 0;
  TFilter* filter = ReadFilter(Thread, cursor, handle);
  if (Activate) {
    cursor.ActivateFilter(filter);
  } else {
    cursor.DeactivateFilter(filter);
  }
  BeginReply(Thread);
  WriteState(Thread, cursor);
  if (Activate && Thread.ClientVersion >= kEvaluationTimeVersion) {
    const double seconds = cursor.EvaluationTime;
    Thread.WriteReplyItem(&seconds, 8);
  }
  Thread.FinishReply();
  return true;
}

}  // namespace

void InstallCursorRequests(TRequestTable& Table) {
  Table.Add(REQUEST_CREATECURSOR, CreateCursor);
  Table.Add(REQUEST_OPENCURSOR, OpenCursor);
  Table.Add(REQUEST_CLOSECURSOR, CloseCursor);
  Table.Add(REQUEST_FREECURSOR, FreeCursor);
  Table.Add(REQUEST_SETINDEXNAME, SetIndexName);
  Table.Add(REQUEST_SETTOBEGIN, SetToBegin);
  Table.Add(REQUEST_SETTOEND, SetToEnd);
  Table.Add(REQUEST_SETTORECNO, SetToRecNo);
  Table.Add(REQUEST_SETTOBOOKMARK, SetToBookmark);
  Table.Add(REQUEST_GETCURRECORD, GetCurrentRecord);
  Table.Add(REQUEST_GETNEXTRECORD, [](TServerThread& Thread) { return StepRecords(Thread, true); });
  Table.Add(REQUEST_GETPRIORRECORD, [](TServerThread& Thread) { return StepRecords(Thread, false); });
  Table.Add(REQUEST_APPENDRECORD, AppendRecord);
  Table.Add(REQUEST_MODIFYRECORD, ModifyRecord);
  Table.Add(REQUEST_DELETERECORD, DeleteRecord);
  Table.Add(REQUEST_CANCELRECORD, CancelRecord);
  Table.Add(REQUEST_FIND, Find);
  Table.Add(REQUEST_LOCATE, Locate);
  Table.Add(REQUEST_SETRANGE, SetRange);
  Table.Add(REQUEST_RESETRANGE, ResetRange);
  Table.Add(REQUEST_READNEXTRECORDBLOCK,
            [](TServerThread& Thread) { return ReadBlock(Thread, &TDataCursor::ReadNextRecordBlock); });
  Table.Add(REQUEST_READPRIORRECORDBLOCK,
            [](TServerThread& Thread) { return ReadBlock(Thread, &TDataCursor::ReadPriorRecordBlock); });
  Table.Add(REQUEST_READFIRSTRECORDBLOCK,
            [](TServerThread& Thread) { return ReadBlock(Thread, &TDataCursor::ReadFirstRecordBlock); });
  Table.Add(REQUEST_READLASTRECORDBLOCK,
            [](TServerThread& Thread) { return ReadBlock(Thread, &TDataCursor::ReadLastRecordBlock); });
  Table.Add(REQUEST_READABSOLUTERECORDBLOCK, ReadAbsoluteBlock);
  Table.Add(REQUEST_REFRESH, Refresh);
  Table.Add(REQUEST_LOCKTABLE, LockTable);
  Table.Add(REQUEST_UNLOCKTABLE, UnlockTable);
  Table.Add(REQUEST_UNLOCKRECORD, UnlockRecord);
  Table.Add(REQUEST_LOCKSEMAPHORE, [](TServerThread& Thread) { return Semaphore(Thread, true); });
  Table.Add(REQUEST_UNLOCKSEMAPHORE, [](TServerThread& Thread) { return Semaphore(Thread, false); });
  Table.Add(REQUEST_FLUSHBUFFERS, FlushBuffers);
  Table.Add(REQUEST_FLUSHOSBUFFERS, FlushOSBuffers);
  Table.Add(REQUEST_TABLESIZE, TableSize);
  Table.Add(REQUEST_GETDATAHEADER, GetDataHeader);
  Table.Add(REQUEST_DELETETABLE, DeleteTable);
  Table.Add(REQUEST_RENAMETABLE, RenameTable);
  Table.Add(REQUEST_EMPTYTABLE, EmptyTable);
  Table.Add(REQUEST_ADDEXPRFILTER, AddExpressionFilter);
  Table.Add(REQUEST_ADDCALLBACKFILTER, AddCallbackFilter);
  Table.Add(REQUEST_DROPFILTER, DropFilter);
  Table.Add(REQUEST_ACTIVATEFILTER, [](TServerThread& Thread) { return SwitchFilter(Thread, true); });
  Table.Add(REQUEST_DEACTIVATEFILTER, [](TServerThread& Thread) { return SwitchFilter(Thread, false); });
}
