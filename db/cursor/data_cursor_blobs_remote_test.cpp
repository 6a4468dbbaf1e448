// The remote branches of the cursor's BLOB operations and record streams against a scripted request channel:
// the request each operation sends (code and items, worked out from the request layouts), the handling of the
// server's replies, and the refusal of a reply whose items are shorter or longer than their destination.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"

namespace {

using cursor_test::EngineErrorCode;
using F = cursor_test::TFakeRequestChannel;

// Record layout of the cursor: the 25-byte header, field 1 "Id" integer (NULL byte at 25, value 26-29),
// field 2 "Memo" memo BLOB (NULL byte at 30, reference 31-34, BLOB stamp 35-38).
constexpr Integer kRecordSize = 39;
constexpr Integer kMemoOffset = 30;
constexpr Integer kCursorHandle = 5;

// Fixture with one cursor on a remote session. A test queues the server's reply in
// Channel->Replies before the call that needs it, then compares what the cursor sent in
// Channel->Requests.
class RemoteBlobTest : public cursor_test::CursorTest {
 protected:
  RemoteBlobTest() : Remote(Engine.CreateSession()) {
    Remote->SetRemote(true);
    Remote->RemoteHost = "dbhost";
    auto channel = std::make_unique<F>();
    // The session takes ownership of the channel below, so this raw pointer is kept first to
    // script replies and read requests. It is usable only while the session holds the channel.
    Channel = channel.get();
    Remote->SetRequestChannel(std::move(channel));
    Database = std::make_unique<TDataDirectory>(Remote, nullptr, "", "Shop");
    Database->RemoteHandle = 77;
    // Queued before the cursor is constructed, because the constructor already talks to the
    // server. The single item becomes the handle that leads the cursor's later requests.
    Channel->Replies.push_back({0, 0, {F::IntegerItem(kCursorHandle)}});
    Cursor = std::make_unique<TDataCursor>(Database.get());
    TCursorField fields[2];
    // The cast assigns just the descriptor part of the field. Physical size and offset belong to
    // the cursor's layout and are set by hand to match the constants above: 25 + 1 + 4 = 30 is
    // where the memo starts.
    static_cast<TFieldDescriptor&>(fields[0]) = cursor_test::Field(1, "Id", ftInteger);
    fields[0].PhysicalSize = 4;
    fields[0].Offset = 25;
    static_cast<TFieldDescriptor&>(fields[1]) = cursor_test::Field(2, "Memo", ftBlob, 0, fstMemo);
    fields[1].PhysicalSize = 8;
    fields[1].Offset = kMemoOffset;
    Cursor->SetFieldDefinitions(2, fields);
    Cursor->RecordSize = kRecordSize;
    Cursor->KeySize = 6;
    // Drops the requests made during setup, so index 0 is the first request of the test itself.
    Channel->Requests.clear();
  }
  // Closing the cursor sends a request too. Replies a test left over are discarded first, so that
  // the close is answered by an empty success and not by a stale item list.
  ~RemoteBlobTest() override {
    Channel->Replies.clear();
    Channel->Replies.push_back({0, 0, {}});
    Cursor.reset();
  }

  // The channel gets the address of the member, not a copy of the number, so the version has to
  // live in the fixture and not in a local variable.
  void UseServerVersion(Integer Version) {
    ServerVersion = Version;
    Remote->SetRemoteChannel(std::make_unique<cursor_test::TServerVersionChannel>(&ServerVersion, 0));
  }
  Integer ServerVersion = 0;

  // A record whose memo names the BLOB by Reference.
  static std::vector<Byte> RecordWith(Integer Reference, Integer Stamp = 0) {
    std::vector<Byte> r(kRecordSize, 0);
    // A NULL byte of 1 means the field holds a value, 0 means it is NULL. The reference after it
    // starts at the odd offset 31, hence memcpy instead of an Integer access.
    r[kMemoOffset] = Reference != 0 ? 1 : 0;
    std::memcpy(r.data() + kMemoOffset + 1, &Reference, 4);
    std::memcpy(r.data() + kMemoOffset + 5, &Stamp, 4);
    return r;
  }
  // Request items are strings used as byte containers. Building from the iterator range keeps zero
  // bytes, which a C string would end at.
  static std::string Item(const std::vector<Byte>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }
  static Integer Reference(const std::vector<Byte>& Record) {
    Integer v = 0;
    std::memcpy(&v, Record.data() + kMemoOffset + 1, 4);
    return v;
  }

  // Opens the memo of Record remotely; the server answers with its reference -ServerRef and Value.
  void OpenRemote(std::vector<Byte>& Record, Integer ServerRef, const std::string& Value, Byte Mode,
                  bool AutoRelease = false) {
    // The reply order is record, size, bytes. The server names its open BLOB by a negative
    // reference, so ServerRef 900 travels as -900 and is kept as handle 900.
    Channel->Replies.push_back({0,
                                0,
                                {Item(RecordWith(-ServerRef)), F::IntegerItem(static_cast<Integer>(Value.size())),
                                 Value}});
    // Starts at -1 so that even an empty value, size 0, proves the call has set it.
    Integer size = -1;
    Cursor->OpenBlob(2, Record.data(), false, size, AutoRelease, false, Mode);
    EXPECT_EQ(static_cast<Integer>(Value.size()), size);
  }

  TDataSession* Remote;
  F* Channel;
  std::unique_ptr<TDataDirectory> Database;
  // Declared after Database, so it would also be destroyed before the directory it points to.
  std::unique_ptr<TDataCursor> Cursor;
};

TEST_F(RemoteBlobTest, OpenSendsTheFieldRecordAndFlagsAndTakesTheServersValue) {
  std::vector<Byte> record = RecordWith(12, 3);
  OpenRemote(record, 900, "献立メモ", kBlobOpenWrite, true);
  ASSERT_EQ(1u, Channel->Requests.size());
  const F::TRequest& sent = Channel->Requests[0];
  EXPECT_EQ(640, sent.Code);
  // The expected record is built anew, since the open has already put the cursor's own handle into
  // the local one. The last item is AutoRelease, the only flag passed as true.
  const std::vector<std::string> want = {F::IntegerItem(kCursorHandle), F::WordItem(2), Item(RecordWith(12, 3)),
                                         F::ByteItem(kBlobOpenWrite), F::ByteItem(0), F::ByteItem(1)};
  EXPECT_EQ(want, sent.Items);

  ASSERT_EQ(1u, Cursor->OpenBlobs.size());
  TBlobBuffer* b = Cursor->OpenBlobs[0];
  EXPECT_EQ(900u, b->ServerHandle);
  EXPECT_EQ(12, b->FirstBlock);  // the block the record named, given back when the BLOB is freed
  // The record names this cursor's buffer, not the server's.
  EXPECT_EQ(-static_cast<Integer>(b->Handle()), Reference(record));
  EXPECT_EQ(1, record[kMemoOffset]);

  // Reading, writing, truncating and the size work on the copy in memory: no request.
  Integer count = 0;
  // The value counts eight bytes, two for each character. Reading from offset 4 therefore starts
  // at the third character and yields 4 bytes, although 32 are asked for.
  char text[32] = {};
  Cursor->GetBlob(2, record.data(), false, count, 32, text, 4);
  EXPECT_EQ(4, count);
  EXPECT_EQ("メモ", std::string(text, 4));
  // Two bytes written at offset 8, the end of the value, extend it to 10.
  Cursor->PutBlob(2, record.data(), false, 2, "!!", 8);
  Integer size = 0;
  Cursor->GetBlobSize(2, record.data(), false, size);
  EXPECT_EQ(10, size);
  Cursor->TruncateBlob(2, record.data(), false, 4);
  Cursor->GetBlobSize(2, record.data(), false, size);
  EXPECT_EQ(4, size);
  EXPECT_TRUE(b->Modified);
  EXPECT_EQ(1u, Channel->Requests.size());
}

// Opens of the same record share one buffer with a reference count. The server hears of the free
// only when that count runs out.
TEST_F(RemoteBlobTest, FreeingTheLastReferenceSendsTheServersHandleInTheRecord) {
  std::vector<Byte> record = RecordWith(12);
  OpenRemote(record, 900, "abc", kBlobOpenRead);
  Integer size = 0;
  // The record now holds a negative reference to an open buffer, so this open finds that buffer
  // and takes the size 3 from it without asking the server.
  Cursor->OpenBlob(2, record.data(), false, size, false, false, kBlobOpenRead);  // again: one more reference
  EXPECT_EQ(1u, Channel->Requests.size());
  EXPECT_EQ(3, size);

  Cursor->FreeBlob(2, record.data(), true, false);
  EXPECT_EQ(1u, Channel->Requests.size());  // one reference left: nothing sent
  Channel->Replies.push_back({0, 0, {}});
  Cursor->FreeBlob(2, record.data(), true, false);
  ASSERT_EQ(2u, Channel->Requests.size());
  const F::TRequest& sent = Channel->Requests[1];
  EXPECT_EQ(650, sent.Code);
  // For the request the cursor's own handle is replaced by the server's, negated: 900 goes out as
  // -900.
  std::vector<Byte> withServerHandle = RecordWith(-900);
  withServerHandle[kMemoOffset] = 1;
  const std::vector<std::string> want = {F::IntegerItem(kCursorHandle), F::WordItem(2), Item(withServerHandle),
                                         F::ByteItem(0), F::ByteItem(1)};
  EXPECT_EQ(want, sent.Items);
  EXPECT_TRUE(Cursor->OpenBlobs.empty());
  EXPECT_EQ(12, Reference(record));  // the first block the record named before it was opened

  Channel->Replies.push_back({0, 0, {}});
  // No BLOB is open any more, yet the request still goes out when the first flag is true.
  Cursor->FreeAllBlobs(true, false);
  EXPECT_EQ(660, Channel->Requests.back().Code);
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ((std::vector<std::string>{F::IntegerItem(kCursorHandle), F::ByteItem(1)}), Channel->Requests.back().Items);
  const size_t sends = Channel->Requests.size();
  Cursor->FreeAllBlobs(false, true);  // no request asked for
  EXPECT_EQ(sends, Channel->Requests.size());
}

TEST_F(RemoteBlobTest, AFreeTheServerDidNotAnswerLeavesTheBlobOpenUnderTheCursorsOwnHandle) {
  std::vector<Byte> record = RecordWith(12);
  OpenRemote(record, 900, "abc", kBlobOpenRead);
  // Copied after the open, so it holds the cursor's own negative handle. The failed free has to
  // leave exactly these bytes, or a second attempt could not find the buffer.
  const std::vector<Byte> opened = record;
  // No reply: the request fails on the first send and again after the reconnect.
  EXPECT_ANY_THROW(Cursor->FreeBlob(2, record.data(), true, false));
  EXPECT_EQ(opened, record);  // the record names this cursor's buffer, never the server's handle
  ASSERT_EQ(1u, Cursor->OpenBlobs.size());
  EXPECT_EQ(1, Cursor->OpenBlobs[0]->RefCount);

  Channel->Replies.push_back({0, 0, {}});
  Cursor->FreeBlob(2, record.data(), true, false);
  EXPECT_EQ(650, Channel->Requests.back().Code);
  // Item 2 is the record; one byte past the memo's offset skips the NULL byte, leaving the four
  // bytes of the reference.
  EXPECT_EQ(F::IntegerItem(-900), Channel->Requests.back().Items[2].substr(kMemoOffset + 1, 4));
  EXPECT_TRUE(Cursor->OpenBlobs.empty());
  EXPECT_EQ(12, Reference(record));
}

TEST_F(RemoteBlobTest, AModifiedBlobTravelsWithTheRequestBeingBuilt) {
  // A NULL memo: the server still opens an empty BLOB for it, under handle 900.
  std::vector<Byte> record = RecordWith(0);
  OpenRemote(record, 900, "", kBlobOpenWrite, true);
  Cursor->PutBlob(2, record.data(), false, 4, "野菜", 0);
  // The request has to be begun first, because WriteModifiedBlobs adds its items to the one under
  // construction. Here the server's handle goes as plain 900, not negated as inside a record.
  Channel->BeginRequest(270);
  EXPECT_TRUE(Cursor->WriteModifiedBlobs(record.data()));
  const std::vector<std::string> want = {F::IntegerItem(1), F::IntegerItem(900), F::ByteItem(1), F::IntegerItem(4),
                                         "野菜"};
  EXPECT_EQ(want, Channel->Requests.back().Items);
}

TEST_F(RemoteBlobTest, AnOpenReplyThatDoesNotFitItsDestinationIsRefused) {
  // A well-formed record of 39 bytes; the cases cut it, lengthen it or spoil what follows it.
  const std::string record = Item(RecordWith(-900));
  struct TCase {
    const char* Name;
    std::vector<std::string> Items;
    Integer Code;
  };
  // A negative size has an error code of its own. The other mismatches share one: size 5 with
  // "abc" is two bytes short, size 2 has one byte too many.
  const TCase cases[] = {
      {"a short record", {record.substr(0, kRecordSize - 1), F::IntegerItem(1), "x"}, ROVADA_UNCOMPRESS},
      {"a long record", {record + "z", F::IntegerItem(1), "x"}, ROVADA_UNCOMPRESS},
      {"no size", {record}, ROVADA_UNCOMPRESS},
      {"a negative size", {record, F::IntegerItem(-1)}, ROVADA_INVALIDBLOBLEN},
      {"fewer bytes than the size", {record, F::IntegerItem(5), "abc"}, ROVADA_UNCOMPRESS},
      {"more bytes than the size", {record, F::IntegerItem(2), "abc"}, ROVADA_UNCOMPRESS},
      {"no bytes at all", {record, F::IntegerItem(2)}, ROVADA_UNCOMPRESS},
      {"a size of two bytes", {record, F::WordItem(3), "abc"}, ROVADA_UNCOMPRESS},
      {"a size far beyond the bytes sent", {record, F::IntegerItem(0x7FFFFFFF), "abc"}, ROVADA_UNCOMPRESS},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Replies.push_back({0, 0, c.Items});
    // Made anew for each case, so a change left by one refusal cannot hide in the next.
    std::vector<Byte> mine = RecordWith(12);
    Integer size = -1;
    EXPECT_EQ(c.Code, EngineErrorCode([&] { Cursor->OpenBlob(2, mine.data(), false, size, false, false, 1); }));
    EXPECT_EQ(RecordWith(12), mine);  // the caller's record is as it was
    EXPECT_TRUE(Cursor->OpenBlobs.empty());
  }
}

// The 6-byte position key of the cursor and its two crack flags lead both stream requests.
TEST_F(RemoteBlobTest, StreamRequestsCarryModeAndFlagsOnlyToServersThatKnowThem) {
  // The explicit length is needed because the key contains zero bytes. It equals the PositionKey
  // set in the loop: 7, then five zeros.
  const std::string key("\x07\0\0\0\0\0", 6);
  // The reply to a load describes the new position. Its six zero bytes are the key, and the
  // closing two bytes are the crack flags, both set.
  const std::vector<std::string> position = {F::IntegerItem(0), F::IntegerItem(0), F::IntegerItem(0),
                                             F::IntegerItem(0), F::IntegerItem(0), std::string(8, '\0'),
                                             F::IntegerItem(0), std::string(6, '\0'), F::ByteItem(1),
                                             F::ByteItem(1)};
  const std::string stream = "STREAMBYTES";
  struct TCase {
    Integer Version;
    std::vector<std::string> Save, Load;
  };
  const std::string handle = F::IntegerItem(kCursorHandle), length = F::IntegerItem(11);
  // Version 41700 receives the argument 2 ahead of the others. For 41600 the save leaves out that
  // 2, and the load leaves out the 2 and one of the two 1 flags.
  const TCase cases[] = {
      {41700,
       {handle, key, F::ByteItem(1), F::ByteItem(0), F::ByteItem(2), F::ByteItem(1)},
       {handle, key, F::ByteItem(1), F::ByteItem(0), length, stream, F::ByteItem(2), F::ByteItem(1), F::ByteItem(1)}},
      {41600,
       {handle, key, F::ByteItem(1), F::ByteItem(0), F::ByteItem(1)},
       {handle, key, F::ByteItem(1), F::ByteItem(0), length, stream, F::ByteItem(1)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Version);
    UseServerVersion(c.Version);
    // The load at the end of the previous pass replaced the position, so key and flags are set
    // again before each case.
    Cursor->PositionKey.fill(0);
    Cursor->PositionKey[0] = 7;
    Cursor->BeginCrack = true;
    Cursor->EndCrack = false;
    Channel->Replies.push_back({0, 0, {length, stream}});
    Byte* block = nullptr;
    Integer blockLength = 0;
    Cursor->SaveToStream(block, blockLength, 1, 2);
    // The caller owns the block that SaveToStream hands out and releases it as an array.
    std::unique_ptr<Byte[]> owned(block);
    EXPECT_EQ(590, Channel->Requests.back().Code);
    EXPECT_EQ(c.Save, Channel->Requests.back().Items);
    // Fatal on mismatch, as the next check reads 11 bytes from the block and would run past a
    // shorter one.
    ASSERT_EQ(11, blockLength);
    EXPECT_EQ(stream, std::string(reinterpret_cast<char*>(block), 11));

    Channel->Replies.push_back({0, 0, position});
    Cursor->LoadFromStream(reinterpret_cast<const Byte*>(stream.data()), 11, 1, 1, 2);
    EXPECT_EQ(580, Channel->Requests.back().Code);
    EXPECT_EQ(c.Load, Channel->Requests.back().Items);
    // The flag was false before the load, so it can be true only if the reply was taken over.
    EXPECT_TRUE(Cursor->EndCrack);  // the position the server replied with
  }
}

TEST_F(RemoteBlobTest, ASavedStreamThatDoesNotFitItsLengthIsRefused) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Items;
    Integer Code;
  };
  // As with BLOB sizes, a negative length gets its own code, while a length that disagrees with
  // the bytes, such as 8 for "abc", counts as a damaged reply.
  const TCase cases[] = {
      {"fewer bytes than the length", {F::IntegerItem(8), "abc"}, ROVADA_UNCOMPRESS},
      {"more bytes than the length", {F::IntegerItem(2), "abc"}, ROVADA_UNCOMPRESS},
      {"no bytes", {F::IntegerItem(2)}, ROVADA_UNCOMPRESS},
      {"no length", {}, ROVADA_UNCOMPRESS},
      {"a negative length", {F::IntegerItem(-4)}, ROVADA_SAVESTREAMERROR},
      {"a length of two bytes", {F::WordItem(3), "abc"}, ROVADA_UNCOMPRESS},
      {"a length far beyond the bytes sent", {F::IntegerItem(0x7FFFFFFF), "abc"}, ROVADA_UNCOMPRESS},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Replies.push_back({0, 0, c.Items});
    // A non-null marker that is never dereferenced. With the length of -1 it shows that the
    // failing call itself resets both outputs.
    Byte* block = reinterpret_cast<Byte*>(1);
    Integer length = -1;
    EXPECT_EQ(c.Code, EngineErrorCode([&] { Cursor->SaveToStream(block, length, 0, 0); }));
    EXPECT_EQ(nullptr, block);  // nothing half-filled is handed out
    EXPECT_EQ(0, length);
  }
}

}  // namespace
