// The main port's cursor and table requests: creating, opening and closing server-side cursors, moving and
// reading, single-record writes, find, locate, ranges and record blocks. Each handler takes the cursor handle
// first, checks the request's right on the cursor's database, reads the rest in order, brings the cursor to
// the client's position when it names one, runs the cursor's local operation and answers with its items.
#pragma once

#include <array>
#include <vector>

#include "db/server/server_thread.h"
#include "db/storage/index_descriptor.h"

class TDataCursor;

// Puts the cursor requests' handlers into the main port's table.
void InstallCursorRequests(TRequestTable& Table);

// The items every cursor request reads and writes the same way.
namespace cursor_items {

using TKey = std::array<Byte, kMaxKeyLength>;

// 11308: a request no well-behaved client sends.
[[noreturn]] void RaiseInvalidRequest();
TServerSession& SessionOf(TServerThread& Thread);
// The request's cursor (the first item), with the request's right checked on its database.
TDataCursor& ReadCursor(TServerThread& Thread);
// The same for an operation that needs the cursor open on its table.
TDataCursor& ReadOpenCursor(TServerThread& Thread);
// One item of exactly Length bytes.
void ReadExact(TServerThread& Thread, void* Buffer, Integer Length);
// One record of the cursor's record size.
std::vector<Byte> ReadRecord(TServerThread& Thread, TDataCursor& Cursor);
// A key item: at most the longest key, the rest of the buffer zero.
TKey ReadKey(TServerThread& Thread);
// The client's position, handed to the cursor.
void ReadPosition(TServerThread& Thread, TDataCursor& Cursor);
// Reply code 0 and an empty reply under way.
void BeginReply(TServerThread& Thread);
// The cursor's state, as replies end with it.
void WriteState(TServerThread& Thread, TDataCursor& Cursor);
// A reply of the state alone.
void ReplyState(TServerThread& Thread, TDataCursor& Cursor);
// A success reply without items.
void ReplyNone(TServerThread& Thread);
// The table info of an open sent to the table's first cursor in the session.
void WriteTableInfo(TServerThread& Thread, TDataCursor& Cursor);

}  // namespace cursor_items
