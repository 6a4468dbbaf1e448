// The items that the cursor and table requests share: the cursor handle with the request's right checked,
// records, keys and the client's position from the request, and the cursor state that replies end with.
// Every handler of a cursor request reads and writes them through these, on the connection's own thread.
#pragma once

#include <array>
#include <vector>

#include "db/server/server_thread.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/sys_types.h"

class TDataCursor;
class TServerSession;

// The cursor's state, as replies end with it.
void WriteState(TServerThread& Thread, TDataCursor& Cursor);

namespace cursor_items {

using ::WriteState;

using TKey = std::array<Byte, kMaxKeyLength>;
// The most bytes one block reply may carry: what a connection takes as one packet at most.
constexpr Int64 kMaxBlockBytes = kDefaultMaxRequestLength;

// 11308: the request is not carried out.
[[noreturn]] void RaiseInvalidRequest();
// The thread's session; 11308 without one.
TServerSession& SessionOf(TServerThread& Thread);
// The request's cursor (the first item), with the request's right checked on its database.
TDataCursor& ReadCursor(TServerThread& Thread);
// As ReadCursor, for operations that need the cursor's table open.
TDataCursor& ReadOpenCursor(TServerThread& Thread);
// One item of exactly Length bytes.
void ReadExact(TServerThread& Thread, void* Buffer, Integer Length);
// One record of the cursor's record size.
std::vector<Byte> ReadRecord(TServerThread& Thread, TDataCursor& Cursor);
// A key item: at most the longest key, the rest of the buffer zero.
TKey ReadKey(TServerThread& Thread);
// The client's position (key and crack flags), handed to the cursor's SyncPosition.
void ReadPosition(TServerThread& Thread, TDataCursor& Cursor);
// Reply code 0 and an empty payload to add to.
void BeginReply(TServerThread& Thread);
// A reply of the state alone, and one of no items.
void ReplyState(TServerThread& Thread, TDataCursor& Cursor);
void ReplyNone(TServerThread& Thread);
// The table info a cursor's first user receives with its open. REQUIRES: Cursor is open.
void WriteTableInfo(TServerThread& Thread, TDataCursor& Cursor);
// Whether no other cursor the client holds (by handle) is open on Cursor's table: the client then lacks
// the table's info. Cursors the session's statements use among themselves are not the client's.
bool FirstClientCursor(TServerSession& Session, const TDataCursor& Cursor);

// The buffers of a block of Count records and their bookmarks; a count whose block would not fit one reply
// is refused before anything is allocated.
struct TBlockBuffers {
  TBlockBuffers(TDataCursor& Cursor, Integer Count);
  std::vector<Byte> Records;
  std::vector<Byte> Bookmarks;
};

}  // namespace cursor_items
