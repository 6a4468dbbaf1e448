/*
 * Runs the same BLOB and record-block operations against a local and a remote cursor and compares
 * their text traces, then sends the server hand-built requests. The fixture creates an empty
 * "notes" table, and tests needing a second one make it themselves. RunScript's steps share one
 * table and one record buffer, so each step depends on the records the earlier ones left. Writes
 * go through WriteBlob, which leaves the BLOB open in the record, so the record has to be appended
 * or modified before its BLOBs are released. The last test speaks the protocol directly and takes
 * the record layout from a local cursor.
 */
#include "db/server/blob_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/record_block_requests.h"
#include "db/server/remote_table_test_support.h"
#include "db/storage/blob_file.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"
#include "db/storage/locale_string_list.h"

namespace {

using server_test::BlobText;
using server_test::ByteItem;
using server_test::FieldOf;
using server_test::IntegerItem;
using server_test::MakeField;
using server_test::Step;
using server_test::TFieldValues;
using server_test::TItems;
using server_test::TRawClient;
using server_test::WordItem;

// Bit 0 alone, the right number that the configuration tests before it gives out a database
// directory.
constexpr LongWord kReadRightOnly = 1u << 0;
// Field numbers count from 1 and Id is field 1, so these have to agree with the order of the
// fields in MakeTable.
constexpr Integer kMemoField = 2;
constexpr Integer kPictureField = 3;
// The subtype of a graphic BLOB field.
constexpr Byte kGraphicSubType = 26;

// A table of notes: Id (integer, the primary index), Memo (a memo) and Picture (a graphic BLOB).
class BlobRequestsTest : public server_test::RemoteTableFixture {
 protected:
  // Each test gets a fresh fixture, so "notes" starts empty and a test may rely on record numbers
  // counted from its own appends.
  BlobRequestsTest() : RemoteTableFixture("srvblob") { MakeTable("notes"); }

  // Slot 0 holds the primary index, unique on field 1. Traces therefore list records by Id
  // whatever the order of appending, and a second record with the same Id is refused, which the
  // "add block" step relies on.
  void MakeTable(const AnsiString& Name) {
    std::vector<TIndexDescriptor> descriptors(kIndexSlotCount);
    descriptors[0].SetName("");
    descriptors[0].SetUnique(true);
    descriptors[0].SetFieldNumber(0, 1);
    CreateTable(Name,
                {MakeField(1, "Id", ftInteger), MakeField(kMemoField, "Memo", ftBlob, fstMemo),
                 MakeField(kPictureField, "Picture", ftBlob, kGraphicSubType)},
                descriptors, 0);
  }
};

// Opens the BLOB of the record for writing and sets its value: Cut bytes kept, then Text put after them.
void WriteBlob(TDataCursor* C, Byte* Record, Integer Field, const std::string& Text, Integer Cut = 0) {
  // OpenBlob demands a variable for the size, but the value is not used here.
  Integer size = 0;
  // The open comes first because it puts the buffer's handle into Record, and the two calls after
  // it find the BLOB through that record.
  C->OpenBlob(Field, Record, false, size, true, false, kBlobOpenWrite);
  // With the default Cut of 0 the old value goes entirely. With Cut 6, "rice 3 bowls" shrinks to
  // "rice 3", and "+soup" put at offset 6 makes "rice 3+soup".
  C->TruncateBlob(Field, Record, false, Cut);
  // An empty Text with Cut 0 leaves a BLOB of no bytes, which the traces show as "null".
  if (!Text.empty()) C->PutBlob(Field, Record, false, static_cast<Integer>(Text.size()), Text.data(), Cut);
}

// A picture's bytes, zeros and high bytes among them.
std::string Picture(Integer Seed) {
  // The 700 bytes run past 256, so the pattern wraps: with Seed 3, byte 85 is 255 and byte 86 is
  // 258 % 256 = 2. Different seeds give different bytes at the same length, so a mixed-up picture
  // is noticed only where contents are compared.
  std::string bytes;
  for (Integer i = 0; i < 700; ++i) bytes.push_back(static_cast<char>((i * Seed) % 256));
  return bytes;
}

// One script of BLOB and record-block operations; its trace holds every value, count, status and error met.
std::string RunScript(TDataCursor* C, TDataCursor* Other, TDataDirectory* Database) {
  // Nothing in the trace names the table or the kind of session, since the caller compares two
  // traces as whole strings.
  std::ostringstream out;
  // Shared by the steps below. A step that changes a record reads it into this buffer afresh
  // first.
  std::vector<Byte> r(C->RecordSize);
  // Lists the whole table from the start and leaves the cursor at the end, so a step that follows
  // has to position the cursor itself. Pictures appear by size only, to keep raw bytes out of the
  // trace.
  const auto all = [&] {
    C->SetToBegin();
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
      const std::string picture = BlobText(C, r, kPictureField);
      out << " [" << FieldOf(C, r.data(), 1) << " " << BlobText(C, r, kMemoField) << " "
          << (picture == "null" ? picture : std::to_string(picture.size())) << "]";
    }
    out << " count " << C->GetRecordCount();
  };
  // Ids go in as 3, 1, 2 and must come back as 1, 2, 3, which shows that the index orders them.
  // Record 2 gets no picture, so an absent BLOB is covered as well.
  Step(out, "append", [&] {
    for (Integer id : {3, 1, 2}) {
      std::vector<Byte> row(C->RecordSize);
      C->InitRecord(row.data());
      C->PutField(1, row.data(), false, false, &id);
      WriteBlob(C, row.data(), kMemoField, "rice " + std::to_string(id) + " bowls");
      if (id != 2) WriteBlob(C, row.data(), kPictureField, Picture(id));
      // The row still names the open buffers at this point. Releasing them before the append would
      // leave it naming BLOBs that are gone.
      C->AppendRecord(row.data(), true, false, false, false, true);
      C->ReleaseRecordBlobs(row.data());
    }
    out << " count " << C->GetRecordCount() << " rec " << C->GetRecNo();
    C->SetToRecNo(1);
    out << " first " << C->GetCurrentRecord(r.data(), false) << " id " << FieldOf(C, r.data(), 1);
    all();
  });
  // The listing shows only a picture's size, so this step compares the content itself, zeros and
  // high bytes included, and prints 1 when it is equal.
  Step(out, "picture bytes", [&] {
    C->SetToBegin();
    C->GetNextRecord(r.data());
    out << " " << (BlobText(C, r, kPictureField) == Picture(1));
  });
  // Record number 3 is Id 3 here. Its memo is cut to six bytes and extended, and its picture is
  // emptied, giving "[3 rice 3+soup null]".
  Step(out, "modify, truncate and empty", [&] {
    C->SetToRecNo(3);
    C->GetCurrentRecord(r.data(), false);
    C->GetCurrentRecord(r.data(), true);
    WriteBlob(C, r.data(), kMemoField, "+soup", 6);
    WriteBlob(C, r.data(), kPictureField, "");
    C->ModifyRecord(r.data(), true, false, true);
    C->ReleaseRecordBlobs(r.data());
    all();
  });
  // No BLOB is opened, so the record sent back names none of the cursor's buffers and both stored
  // values must survive. Id 1 becomes 11, which moves the record from first to last place.
  Step(out, "an unchanged BLOB stays", [&] {
    C->SetToRecNo(1);
    C->GetCurrentRecord(r.data(), false);
    C->GetCurrentRecord(r.data(), true);
    Integer id = 11;
    C->PutField(1, r.data(), false, false, &id);
    C->ModifyRecord(r.data(), true, false, true);
    all();
  });
  // Record number 3 is now the one with Id 11. While its memo is open the record names a buffer
  // instead of the stored value, and the modify must still keep "rice 1 bowls". The Id becomes 5,
  // so the record stays last.
  Step(out, "a BLOB open for reading stays through a write", [&] {
    C->SetToRecNo(3);
    C->GetCurrentRecord(r.data(), false);
    C->GetCurrentRecord(r.data(), true);
    Integer size = 0;
    C->OpenBlob(kMemoField, r.data(), false, size, false, false, kBlobOpenRead);
    Integer qty = 5;
    C->PutField(1, r.data(), false, false, &qty);
    C->ModifyRecord(r.data(), true, false, true);
    // Freed only after the modify, so that the BLOB is open throughout the write.
    C->FreeBlob(kMemoField, r.data(), true, false);
    all();
  });
  // Record number 3 carries Id 5 by now. The copy is never appended, so the table stays as it was
  // for the next step.
  Step(out, "clone", [&] {
    C->SetToRecNo(3);
    std::vector<Byte> copy(C->RecordSize);
    out << " result " << C->CloneCurrentRecord(copy.data()) << " id " << FieldOf(C, copy.data(), 1);
  });
  // The second cursor stands on record 2 and the first one at the beginning. Reading Id 3 as
  // record 2 afterwards shows that the position was taken over.
  Step(out, "set to cursor", [&] {
    Other->SetToRecNo(2);
    Other->GetCurrentRecord(r.data(), false);
    C->SetToBegin();
    C->SetToCursor(Other);
    C->GetCurrentRecord(r.data(), false);
    out << " id " << FieldOf(C, r.data(), 1) << " rec " << C->GetRecNo();
  });
  // Room for four slots, which is what the table holds once the next step has added Id 7. The
  // block calls below ask for at most four records, so they stay inside these buffers.
  std::vector<Byte> records(static_cast<size_t>(4) * C->RecordSize);
  std::vector<Byte> bookmarks(static_cast<size_t>(4) * C->GetKeySize());
  // Prints each slot as status/Id. The first byte of a record in a block is its status, and the
  // slots follow one another at RecordSize intervals.
  const auto block = [&](Integer Count) {
    for (Integer i = 0; i < Count; ++i) {
      out << " " << static_cast<int>(records[static_cast<size_t>(i * C->RecordSize)]) << "/"
          << FieldOf(C, records.data() + i * C->RecordSize, 1);
    }
  };
  Step(out, "add block", [&] {
    TFieldValues values(C, {7}, "miso");
    std::vector<Byte> record(C->RecordSize);
    std::vector<Byte> key(C->GetKeySize());
    // Starts at -1, a value no block count takes, so a call that leaves the count unset shows in
    // the trace.
    Integer count = -1;
    C->AddRecordBlock(count, values.Image(), key.data(), record.data());
    out << " count " << count << " status " << static_cast<int>(record[0]) << " id " << FieldOf(C, record.data(), 1);
    // Id 7 has just been added, so the unique index refuses this one. The count becomes 0, the
    // record's status byte becomes 2 and the engine's code follows it.
    TFieldValues duplicate(C, {7}, "");
    C->AddRecordBlock(count, duplicate.Image(), key.data(), record.data());
    Integer code = 0;
    // The code occupies bytes 1 to 4, straight after the status byte. It is copied out because an
    // Integer at that address is not aligned.
    std::memcpy(&code, record.data() + 1, 4);
    out << " again " << count << " status " << static_cast<int>(record[0]) << " code " << code;
    all();
  });
  Step(out, "bookmark block and update", [&] {
    Integer count = 4;
    C->ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    // The bookmark of the second slot, bytes KeySize up to twice KeySize. It is a copy because the
    // next call takes the bookmarks buffer as its output.
    std::vector<Byte> from(bookmarks.begin() + C->GetKeySize(), bookmarks.begin() + 2 * C->GetKeySize());
    // The count goes in as the slots wanted and comes out as the slots filled, so it is set again
    // before each read.
    count = 4;
    out << " result " << C->ReadBookmarkRecordBlock(1, from.data(), records.data(), bookmarks.data(), count, true)
        << " n " << count;
    block(count);
    TFieldValues values(C, {8}, "fruit");
    // The update gets copies of the first slot, leaving the block as it was read, and the changed
    // Id is then read from the record copy.
    std::vector<Byte> record(records.begin(), records.begin() + C->RecordSize);
    std::vector<Byte> key(bookmarks.begin(), bookmarks.begin() + C->GetKeySize());
    Integer updated = -1;
    C->UpdateRecordBlock(updated, values.Image(), key.data(), record.data());
    out << " updated " << updated << " id " << FieldOf(C, record.data(), 1);
    all();
  });
  // Two of the four bookmarks name deleted records when the second refresh runs. The statuses it
  // gives them go into the trace, so the remote cursor has to report a vanished record just as the
  // local one does.
  Step(out, "refresh and delete block", [&] {
    Integer count = 4;
    C->ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    C->RefreshRecordBlock(count, records.data(), bookmarks.data());
    block(count);
    Integer deleted = -1;
    C->DeleteRecordBlock(2, deleted, bookmarks.data(), records.data());
    out << " deleted " << deleted;
    block(2);
    C->RefreshRecordBlock(count, records.data(), bookmarks.data());
    block(count);
    all();
  });
  // "spare" is made by the test before either script runs and "missing" never is, so the two flags
  // print as "10".
  Step(out, "table exists", [&] {
    out << " " << Database->TableExists("spare", false, false) << Database->TableExists("missing", false, false);
  });
  Step(out, "text index parameters", [&] {
    // Loads the parameters before the three getters are asked. Their sizes alone go into the
    // trace.
    C->LoadTextIndexParams();
    out << " words " << C->GetTextIndexStopWords()->Count() << " space "
        << TextOfCharSet(C->GetTextIndexSpaceChars()).size() << " include "
        << TextOfCharSet(C->GetTextIndexIncludeChars()).size();
  });
  return out.str();
}

// Memo and graphic fields of a table opened remotely are written, read, truncated and emptied, and record
// blocks with BLOB contents added, updated and deleted, exactly as on a local session.
TEST_F(BlobRequestsTest, BlobsAndRecordBlocksRunAlikeOnALocalAndARemoteCursor) {
  // The remote run has its own table because the first run leaves records behind, and both scripts
  // have to start empty.
  MakeTable("remote_notes");
  MakeTable("spare");
  // The second cursor on the same table serves only as the source of the "set to cursor" step.
  const std::string local = RunScript(Open(LocalDatabase, "notes"), Open(LocalDatabase, "notes"), LocalDatabase);
  TDataDirectory* remote = RemoteDatabase();
  const std::string remoteTrace = RunScript(Open(remote, "remote_notes"), Open(remote, "remote_notes"), remote);
  // These fragments pin the local trace to known values. Comparing the two traces alone would also
  // pass if both sides were wrong in the same way.
  EXPECT_NE(std::string::npos, local.find("[1 rice 1 bowls 700] [2 rice 2 bowls null] [3 rice 3 bowls 700] count 3"))
      << local;
  EXPECT_NE(std::string::npos, local.find("picture bytes: 1")) << local;
  EXPECT_NE(std::string::npos, local.find("[3 rice 3+soup null]")) << local;
  EXPECT_NE(std::string::npos, local.find("[11 rice 1 bowls 700]")) << local;
  // "write:" is the end of that step's name, which ties the listing to this step and not to a
  // later one.
  EXPECT_NE(std::string::npos, local.find("write: [2 rice 2 bowls null] [3 rice 3+soup null] [5 rice 1 bowls 700]"))
      << local;
  EXPECT_NE(std::string::npos, local.find("again 0 status 2 code 9729")) << local;
  // A step that fails on both sides leaves equal traces, so the absence of errors is checked
  // separately.
  EXPECT_EQ(std::string::npos, local.find("error")) << local;
  EXPECT_EQ(local, remoteTrace);
}

// A copy of a record with BLOBs is appended as a new record holding the same values, unchanged or with a BLOB
// changed first, and with another BLOB of the cursor open meanwhile, alike on a local and a remote cursor.
TEST_F(BlobRequestsTest, ACopyOfARecordWithBlobsIsAppendedAlikeOnALocalAndARemoteCursor) {
  MakeTable("remote_notes");
  // The sources have Ids 1 and 2 and the copies 11 to 14. Copies sort after the sources, so record
  // numbers 1 and 2 keep naming the sources however many copies have been added.
  const auto run = [](TDataCursor* C) {
    std::ostringstream out;
    std::vector<Byte> r(C->RecordSize);
    for (Integer id : {1, 2}) {
      std::vector<Byte> row(C->RecordSize);
      C->InitRecord(row.data());
      C->PutField(1, row.data(), false, false, &id);
      WriteBlob(C, row.data(), kMemoField, "natto " + std::to_string(id));
      if (id == 1) WriteBlob(C, row.data(), kPictureField, Picture(7));
      C->AppendRecord(row.data(), true, false, false, false, true);
      C->ReleaseRecordBlobs(row.data());
    }
    // One copy to make: the record number it comes from, its new Id, and what happens to the memo
    // around it.
    struct TCase {
      const char* Name;
      Integer From;
      Integer NewId;
      const char* Memo;  // null: the copy's memo unchanged
      bool OtherOpen;    // the current record's memo open for reading around the copy
    };
    for (const TCase& c : {TCase{"unchanged", 1, 11, nullptr, false}, TCase{"memo changed", 1, 12, "miso", false},
                           TCase{"no picture", 2, 13, nullptr, false}, TCase{"another open", 1, 14, nullptr, true}}) {
      Step(out, c.Name, [&] {
        C->SetToRecNo(c.From);
        C->GetCurrentRecord(r.data(), false);
        Integer size = 0;
        // The BLOB is opened in r, the current record's buffer, and not in the copy. Appending the
        // copy must neither close it nor pick it up.
        if (c.OtherOpen) C->OpenBlob(kMemoField, r.data(), false, size, false, false, kBlobOpenRead);
        std::vector<Byte> copy(C->RecordSize);
        out << " result " << C->CloneCurrentRecord(copy.data());
        // The copy needs a new Id because the primary index is unique and the source record stays
        // in the table.
        C->PutField(1, copy.data(), false, false, &c.NewId);
        // Replaces the memo in the copy only. The source must still read "natto 1" in the final
        // listing, while the picture travels with the copy unchanged.
        if (c.Memo != nullptr) WriteBlob(C, copy.data(), kMemoField, c.Memo);
        C->AppendRecord(copy.data(), true, false, false, false, true);
        C->ReleaseRecordBlobs(copy.data());
        // Freed through r, the record that names the open BLOB. The copy's own BLOBs went with the
        // release above.
        if (c.OtherOpen) C->FreeBlob(kMemoField, r.data(), true, false);
      });
    }
    C->SetToBegin();
    // The final listing covers sources and copies together, so damage to a source by one of its
    // copies shows too. A picture that differs from Picture(7) is printed as it is, which makes
    // the comparison fail.
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
      const std::string picture = BlobText(C, r, kPictureField);
      out << "[" << FieldOf(C, r.data(), 1) << " " << BlobText(C, r, kMemoField) << " "
          << (picture == Picture(7) ? "picture" : picture) << "]";
    }
    return out.str();
  };
  const std::string local = run(Open(LocalDatabase, "notes"));
  EXPECT_EQ(
      "unchanged: result 0\nmemo changed: result 0\nno picture: result 0\nanother open: result 0\n"
      "[1 natto 1 picture][2 natto 2 null][11 natto 1 picture][12 miso picture][13 natto 2 null]"
      "[14 natto 1 picture]",
      local);
  EXPECT_EQ(local, run(Open(RemoteDatabase(), "remote_notes")));
}

// A user with the read right only may read blocks but not add, update or delete them.
TEST_F(BlobRequestsTest, BlockWritesNeedTheirRights) {
  // The cursor opens normally, so the refusals below come from the block requests' own checks of
  // rights.
  TDataCursor* c = Open(RemoteDatabase(kReadRightOnly), "notes");
  TFieldValues values(c, {1}, "x");
  std::vector<Byte> record(c->RecordSize);
  std::vector<Byte> key(c->GetKeySize());
  Integer count = 0;
  // Gives the engine's error code, or 0 when nothing was thrown. An exception of another type
  // passes through and fails the test.
  const auto code = [](auto Action) {
    try {
      Action();
    } catch (const EEngineError& e) {
      return static_cast<Integer>(e.Info().Code);
    }
    return 0;
  };
  EXPECT_EQ(ROVADA_REMOTENOTAUTH, code([&] { c->AddRecordBlock(count, values.Image(), key.data(), record.data()); }));
  EXPECT_EQ(ROVADA_REMOTENOTAUTH,
            code([&] { c->UpdateRecordBlock(count, values.Image(), key.data(), record.data()); }));
  EXPECT_EQ(ROVADA_REMOTENOTAUTH, code([&] { c->DeleteRecordBlock(1, count, key.data(), record.data()); }));
  // The table is empty, so only the absence of an error is checked and not what was read. One key
  // buffer can serve as both the starting bookmark and the output because a single slot is asked
  // for.
  EXPECT_EQ(0, code([&] {
              count = 1;
              c->ReadBookmarkRecordBlock(0, key.data(), record.data(), key.data(), count, false);
            }));
}

// Requests no client of ours would send get an error reply, the connection goes on serving and the table
// stays as it was.
TEST_F(BlobRequestsTest, HostileBlobAndBlockRequestsGetAnErrorAndTheServerKeepsServing) {
  MakeTable("other");
  // A raw client sends exactly the items it is given, so the bad values below reach the server
  // without being stopped by the cursor's code on the way.
  TRawClient client(Engine, Port());
  ASSERT_NE(0u, client.Connect());
  ASSERT_EQ(0, client.Login());
  const LongWord database = ServerDatabase(client.SessionID, TConfiguration::GetAllRights());
  // Opening takes two requests: the first replies with a handle and the second opens a table on
  // it. The handle is read before the second exchange, which brings a new reply.
  auto openCursor = [&](const char* Table) {
    EXPECT_EQ(0, client.Exchange(REQUEST_CREATECURSOR, {IntegerItem(static_cast<Integer>(database))}));
    Integer cursor = 0;
    client.Packet().ReadReplyItem(&cursor, 4);
    EXPECT_EQ(0, client.Exchange(REQUEST_OPENCURSOR, {IntegerItem(cursor), Table, ByteItem(0), ByteItem(0)}));
    return cursor;
  };
  const Integer cursor = openCursor("notes");
  const Integer otherCursor = openCursor("other");
  // A local cursor on the same table supplies the record size, key size and memo offset for
  // building items, and counts the records once the requests are done.
  TDataCursor* local = Open(LocalDatabase, "notes");
  const Integer memoOffset = local->GetFieldDefinition(kMemoField)->Offset;
  const std::string empty(local->RecordSize, '\0');
  const std::string key(static_cast<size_t>(local->GetKeySize()), '\0');
  const std::string position = key;

  // A memo opened for writing on the server: its record names the server's buffer.
  ASSERT_EQ(0, client.Exchange(REQUEST_OPENBLOB, {IntegerItem(cursor), WordItem(kMemoField), empty, ByteItem(kBlobOpenWrite),
                                                  ByteItem(0), ByteItem(1)}));
  std::string opened(empty.size(), '\0');
  ASSERT_EQ(local->RecordSize, client.Packet().ReadReplyItem(&opened[0], local->RecordSize));
  Integer handle = 0;
  // The handle lies one byte past the memo's offset in the record. It is negative because the
  // server writes the negated handle of its buffer there.
  std::memcpy(&handle, opened.data() + memoOffset + 1, 4);
  ASSERT_LT(handle, 0);
  std::string unknown = opened;
  // Still negative, so it looks like an open BLOB but belongs to none: a handle of -1 becomes
  // -1001.
  const Integer stranger = handle - 1000;
  std::memcpy(&unknown[static_cast<size_t>(memoOffset + 1)], &stranger, 4);

  // Length and Bytes are separate arguments so that a case can claim a length its bytes do not
  // have. Sound values build a valid request, which is used again at the end.
  auto put = [&](const std::string& Record, Integer Offset, Integer Length, const std::string& Bytes) {
    return TItems{IntegerItem(cursor), WordItem(kMemoField), Record,     IntegerItem(Offset),
                  IntegerItem(Length), Bytes,           ByteItem(0)};
  };
  // Count is what the request claims and Records how many slots really come with it, so slots(3,
  // 1) announces three and sends one.
  auto slots = [&](Integer Count, size_t Records) {
    return TItems{IntegerItem(cursor), IntegerItem(Count), std::string(Records * empty.size(), '\0'),
                  std::string(Records * key.size(), '\0')};
  };
  // An add whose memo entry claims more bytes than come with it.
  std::string idValue(5, '\0');
  // A set byte, then the Id 9 in its lowest byte first. The field itself is sound, which leaves
  // the memo as the reason for the refusal.
  idValue[0] = 1;
  idValue[1] = 9;
  const std::string memoEntry = std::string("\x01", 1) + IntegerItem(100) + IntegerItem(0);
  const std::string noPicture(9, '\0');
  // A request, the items sent with it and the code the reply has to carry.
  struct TCase {
    const char* Name;
    Word Code;
    TItems Items;
    Word Expected;
  };
  // The BLOB lists carry the handle as a positive number, hence -stranger and -handle: a record
  // holding -3 is listed as 3. The same unknown BLOB is refused with a different code in a list
  // than in a put, get or free. INT32_MIN is the bit pattern of 2^31 read as a signed count.
  const std::vector<TCase> cases = {
      {"put length above its bytes", REQUEST_PUTBLOB, put(opened, 0, 10, "abc"), ROVADA_REMOTEINVREQUEST},
      {"put length below its bytes", REQUEST_PUTBLOB, put(opened, 0, 1, "abc"), ROVADA_REMOTEINVREQUEST},
      {"put negative length", REQUEST_PUTBLOB, put(opened, 0, -1, ""), ROVADA_REMOTEINVREQUEST},
      {"put far past the end", REQUEST_PUTBLOB, put(opened, 1 << 30, 3, "abc"), ROVADA_REMOTEINVREQUEST},
      {"put to an unknown BLOB", REQUEST_PUTBLOB, put(unknown, 0, 3, "abc"), ROVADA_INVALIDBLOBHANDLE},
      {"get from an unknown BLOB",
       REQUEST_GETBLOB,
       {IntegerItem(cursor), WordItem(kMemoField), unknown, IntegerItem(0), IntegerItem(1 << 30), ByteItem(0)},
       ROVADA_INVALIDBLOBHANDLE},
      {"get a negative piece",
       REQUEST_GETBLOB,
       {IntegerItem(cursor), WordItem(kMemoField), opened, IntegerItem(-1), IntegerItem(4), ByteItem(0)},
       ROVADA_REMOTEINVREQUEST},
      {"free an unknown BLOB",
       REQUEST_FREEBLOB,
       {IntegerItem(cursor), WordItem(kMemoField), unknown, ByteItem(0), ByteItem(1)},
       ROVADA_INVALIDBLOBHANDLE},
      {"open a field that is no BLOB",
       REQUEST_OPENBLOB,
       {IntegerItem(cursor), WordItem(1), empty, ByteItem(kBlobOpenRead), ByteItem(0), ByteItem(0)},
       ROVADA_NOTABLOB},
      {"BLOB list naming an unknown BLOB",
       REQUEST_APPENDRECORD,
       {IntegerItem(cursor), position, ByteItem(1), ByteItem(0), empty, ByteItem(0), IntegerItem(1),
        IntegerItem(-stranger), ByteItem(1), IntegerItem(3), "abc"},
       ROVADA_REMOTEINVREQUEST},
      {"BLOB list length above its bytes",
       REQUEST_APPENDRECORD,
       {IntegerItem(cursor), position, ByteItem(1), ByteItem(0), empty, ByteItem(0), IntegerItem(1),
        IntegerItem(-handle), ByteItem(1), IntegerItem(50), "abc"},
       ROVADA_REMOTEINVREQUEST},
      {"bookmark block count of 2^31",
       REQUEST_READBOOKMARKRECORDBLOCK,
       {IntegerItem(cursor), IntegerItem(0), key, ByteItem(0), IntegerItem(INT32_MIN)},
       ROVADA_REMOTEINVREQUEST},
      {"refresh block count of 2^31", REQUEST_REFRESHRECORDBLOCK, slots(INT32_MIN, 0), ROVADA_REMOTEINVREQUEST},
      {"delete block count of 2^30", REQUEST_DELETERECORDBLOCK, slots(1 << 30, 1), ROVADA_REMOTEINVREQUEST},
      {"refresh count above its records", REQUEST_REFRESHRECORDBLOCK, slots(3, 1), ROVADA_REMOTEINVREQUEST},
      {"add block memo length above its bytes",
       REQUEST_ADDRECORDBLOCK,
       {IntegerItem(cursor), empty, key, idValue, memoEntry, "abc", noPicture, ""},
       ROVADA_REMOTEINVREQUEST},
      {"add block with a field missing",
       REQUEST_ADDRECORDBLOCK,
       {IntegerItem(cursor), empty, key, idValue},
       ROVADA_REMOTEINVREQUEST},
      {"set to a cursor of another table",
       REQUEST_SETTOCURSOR,
       {IntegerItem(cursor), position, ByteItem(1), ByteItem(0), IntegerItem(otherCursor), position, ByteItem(1),
        ByteItem(0)},
       ROVADA_REMOTEINVREQUEST},
      {"set to an unknown cursor",
       REQUEST_SETTOCURSOR,
       {IntegerItem(cursor), position, ByteItem(1), ByteItem(0), IntegerItem(otherCursor + 99), position, ByteItem(1),
        ByteItem(0)},
       ROVADA_REMOTEINVREQUEST},
      {"table name with a folder",
       REQUEST_TABLEEXISTS,
       {IntegerItem(static_cast<Integer>(database)), "..\\notes"},
       ROVADA_REMOTEINVREQUEST},
      {"table exists on a cursor handle", REQUEST_TABLEEXISTS, {IntegerItem(cursor), "notes"}, ROVADA_REMOTEINVREQUEST},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Expected, client.Exchange(c.Code, c.Items)) << c.Name;
    // A valid request on the same connection and cursor after each case shows that the refusal
    // cost neither of them.
    EXPECT_EQ(0, client.Exchange(REQUEST_SETTOBEGIN, {IntegerItem(cursor)})) << "after " << c.Name;
  }
  // Several cases are appends or block adds, so a record written before its request was refused
  // would be counted here.
  EXPECT_EQ(0, local->GetTableRecordCount());

  // The BLOB the hostile requests aimed at is still there and takes a sound piece.
  ASSERT_EQ(0, client.Exchange(REQUEST_PUTBLOB, put(opened, 0, 3, "abc")));
  ASSERT_EQ(0, client.Exchange(REQUEST_GETBLOBSIZE, {IntegerItem(cursor), WordItem(kMemoField), opened, ByteItem(0)}));
  Integer size = 0;
  client.Packet().ReadReplyItem(&size, 4);
  EXPECT_EQ(3, size);
  // Asks for 2^30 bytes from offset 1 of a three-byte BLOB. The piece is cut to what is there, so
  // the count is 2 and the bytes are "bc".
  ASSERT_EQ(0, client.Exchange(REQUEST_GETBLOB, {IntegerItem(cursor), WordItem(kMemoField), opened, IntegerItem(1),
                                                 IntegerItem(1 << 30), ByteItem(0)}));
  Integer count = 0;
  client.Packet().ReadReplyItem(&count, 4);
  // Eight bytes leave room for more than the two expected. A reply that is too long then shows in
  // the comparison instead of being cut off.
  std::string piece(8, '\0');
  piece.resize(static_cast<size_t>(client.Packet().ReadReplyItem(&piece[0], 8)));
  EXPECT_EQ(2, count);
  EXPECT_EQ("bc", piece);
  // Keeps one byte of the three, which the size request then confirms.
  ASSERT_EQ(0, client.Exchange(REQUEST_TRUNCATEBLOB,
                               {IntegerItem(cursor), WordItem(kMemoField), opened, IntegerItem(1), ByteItem(0)}));
  ASSERT_EQ(0, client.Exchange(REQUEST_GETBLOBSIZE, {IntegerItem(cursor), WordItem(kMemoField), opened, ByteItem(0)}));
  client.Packet().ReadReplyItem(&size, 4);
  EXPECT_EQ(1, size);
  EXPECT_EQ(0, client.Exchange(REQUEST_FREEALLBLOBS, {IntegerItem(cursor), ByteItem(1)}));
  // The record still holds the old handle, but after everything is freed it names none of the
  // cursor's BLOBs and is refused like an unknown one.
  EXPECT_EQ(ROVADA_INVALIDBLOBHANDLE,
            client.Exchange(REQUEST_GETBLOBSIZE, {IntegerItem(cursor), WordItem(kMemoField), opened, ByteItem(0)}));
}

}  // namespace
