/*
 * Runs cursor work through the server and checks it against the same work done locally or against
 * exact error codes. The fixture supplies a local database on the server's tables, remote
 * databases with chosen rights, and the list that holds the opened cursors. Comparison tests write
 * each step's ids, positions, counts and errors into a text trace and compare the two traces as
 * strings, so a difference shows at the step where it begins. The other tests append from two
 * threads, try operations without the right to them, or send hand-built packets and then check
 * that the connection still answers.
 */
#include "db/server/cursor_requests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/server/server_session.h"
#include "db/server/remote_table_test_support.h"
#include "db/server/server_test_support.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

using server_test::ByteItem;
using server_test::IntegerItem;
using server_test::TItems;
using server_test::TRawClient;
using server_test::WordItem;

// Only the lowest right bit. The tests below rely on it being enough to open a table but not to
// append, rename or delete.
constexpr LongWord kReadRightOnly = 1u << 0;

// A table of three integer fields: Id, Grp and Qty, its primary index on Id and a secondary one on Grp.
class CursorRequestsTest : public server_test::RemoteTableFixture {
 protected:
  // Every test starts with an empty "items" table, because the fixture is built anew for each
  // test.
  CursorRequestsTest() : RemoteTableFixture("srvcur") { MakeTable("items"); }

  void MakeTable(const AnsiString& Name) {
    std::vector<TFieldDescriptor> fields = {server_test::MakeField(1, "Id", ftInteger),
                                            server_test::MakeField(2, "Grp", ftInteger),
                                            server_test::MakeField(3, "Qty", ftInteger)};
    // The vector covers every index slot, though only slots 0 and 1 are described. Slot numbers
    // matter: the test that picks an index by number uses these same two.
    std::vector<TIndexDescriptor> descriptors(kIndexSlotCount);
    descriptors[0].SetName("");
    descriptors[0].SetUnique(true);
    descriptors[0].SetFieldNumber(0, 1);
    descriptors[1].SetName("ByGrp");
    // This index is not marked unique, so many records may share one Grp. The range steps depend
    // on that.
    descriptors[1].SetFieldNumber(0, 2);
    CreateTable(Name, fields, descriptors, 1);
  }

  // Hides the base fixture's function of the same name only to give the table a default.
  TDataCursor* Open(TDataDirectory* Database, const AnsiString& Table = "items") {
    return RemoteTableFixture::Open(Database, Table);
  }
};

// Builds a record buffer in the layout of the given cursor. The same helper supplies search
// values: Locate, Find and BuildKey are then told which fields count, or take them from the index,
// and the zeros in the others are fillers.
std::vector<Byte> Row(TDataCursor* C, Integer Id, Integer Grp, Integer Qty) {
  std::vector<Byte> r(C->RecordSize);
  C->PutField(1, r.data(), false, false, &Id);
  C->PutField(2, r.data(), false, false, &Grp);
  C->PutField(3, r.data(), false, false, &Qty);
  return r;
}

using server_test::FieldOf;
using server_test::Step;

// One script of cursor operations; its trace holds every record, count, position and error it met.
std::string RunScript(TDataCursor* C) {
  // Steps run in order on one cursor and build on each other's data. Step writes the name and a
  // colon, runs the action, and records an engine error in the trace instead of ending the script,
  // so a failing step can be compared too.
  std::ostringstream out;
  std::vector<Byte> r(C->RecordSize);
  // Adds the record number, the count and both crack flags, so cursors that return the same
  // records but stop in different places still give different traces.
  auto position = [&] {
    out << " rec " << C->GetRecNo() << " count " << C->GetRecordCount() << " cracks " << C->BeginCrack
        << C->EndCrack;
  };
  // Any result other than ROVADA_NONE ends the walk, and the position is taken after that, so it
  // describes the cursor once it has run off the end.
  auto forward = [&] {
    C->SetToBegin();
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) out << " " << FieldOf(C, r.data(), 1);
    position();
  };
  Step(out, "append", [&] {
    // The ids come unsorted so that index order differs from the order of insertion. Each gives
    // Grp id % 3 and Qty id * 10: id 7 is stored as 7, 1, 70.
    for (Integer id : {5, 2, 9, 4, 7, 1}) {
      std::vector<Byte> row = Row(C, id, id % 3, id * 10);
      C->AppendRecord(row.data(), false, false, false, false, true);
    }
    position();
  });
  Step(out, "duplicate", [&] {
    // Id 4 is already there and the primary index is unique, so this append must fail. Its other
    // values play no part.
    std::vector<Byte> row = Row(C, 4, 0, 0);
    C->AppendRecord(row.data(), false, false, false, false, true);
  });
  Step(out, "forward", forward);
  Step(out, "backward", [&] {
    C->SetToEnd();
    while (C->GetPriorRecord(r.data()) == ROVADA_NONE) out << " " << FieldOf(C, r.data(), 1);
    // One more read after the start was reached records what a repeated step past the edge
    // returns.
    out << " then " << C->GetPriorRecord(r.data());
  });
  Step(out, "recno", [&] {
    C->SetToRecNo(3);
    out << " result " << C->GetCurrentRecord(r.data(), false) << " id " << FieldOf(C, r.data(), 1);
    position();
  });
  Step(out, "locate", [&] {
    // Only field 3 is searched, so Qty 70 finds id 7. No record holds 71, and the position written
    // after that miss shows where a failed search leaves the cursor.
    std::vector<Byte> values = Row(C, 0, 0, 70);
    const SmallInt fields[] = {3};
    std::vector<Byte> found(C->RecordSize);
    out << " found " << C->Locate(1, fields, values.data(), found.data(), 0, false) << " id "
        << FieldOf(C, found.data(), 1);
    out << " missing " << C->Locate(1, fields, Row(C, 0, 0, 71).data(), nullptr, 0, false);
    position();
  });
  Step(out, "index and range", [&] {
    // The index is chosen before the key is sized and built, since the key belongs to the active
    // index. The same one-field key serves as both bounds, which narrows the walk to Grp 1: ids 1,
    // 4 and 7.
    C->SetIndexName("ByGrp");
    std::vector<Byte> key(C->KeySize);
    std::vector<Byte> values = Row(C, 0, 1, 0);
    C->BuildKey(values.data(), key.data());
    C->SetRange(true, key.data(), 1, key.data(), 1);
    forward();
    C->ResetRange();
    forward();
  });
  Step(out, "modify", [&] {
    // Back in Id order, the first record is id 1, whose Qty goes from 10 to 111. The later
    // expression filter depends on this change.
    C->SetIndexName("");
    C->SetToBegin();
    C->GetNextRecord(r.data());
    C->GetCurrentRecord(r.data(), true);
    Integer qty = 111;
    C->PutField(3, r.data(), false, false, &qty);
    C->ModifyRecord(r.data(), true, false, false);
    C->GetCurrentRecord(r.data(), false);
    out << " qty " << FieldOf(C, r.data(), 3);
  });
  Step(out, "delete", [&] {
    C->SetToRecNo(2);
    // The buffer is filled with the current record first, because DeleteRecord takes the record as
    // well as the position.
    C->GetCurrentRecord(r.data(), false);
    C->DeleteRecord(r.data(), false);
    forward();
  });
  Step(out, "blocks", [&] {
    // The count goes in as the number of records wanted and comes back as the number read, so it
    // is set again before each call. The buffers hold ten records and no call asks for more; five
    // records remain in the table here, so a request for ten comes back short.
    Integer count = 4;
    std::vector<Byte> records(static_cast<size_t>(10) * C->RecordSize);
    std::vector<Byte> bookmarks(static_cast<size_t>(10) * C->GetKeySize());
    out << " first " << C->ReadFirstRecordBlock(count, records.data(), bookmarks.data()) << " n " << count;
    count = 10;
    out << " next " << C->ReadNextRecordBlock(count, records.data(), bookmarks.data()) << " n " << count;
    for (Integer i = 0; i < count; ++i) out << " " << FieldOf(C, records.data() + i * C->RecordSize, 1);
    count = 10;
    out << " whole " << C->ReadFirstRecordBlock(count, records.data(), bookmarks.data()) << " n " << count;
    count = 2;
    // This call takes the bookmarks before the records, the reverse of the other two block reads.
    // Both are plain byte pointers, so the compiler would not notice them swapped.
    out << " absolute " << C->ReadAbsoluteRecordBlock(3, count, bookmarks.data(), records.data()) << " n " << count
        << " id " << FieldOf(C, records.data(), 1);
  });
  Step(out, "bad record number", [&] {
    // No record has this number. If the seek throws, the position is skipped and the error stands
    // in the trace instead; either way both cursors must agree.
    C->SetToRecNo(99);
    position();
  });
  Step(out, "locks", [&] {
    C->LockTable();
    out << " semaphore " << C->LockSemaphore(3) << C->UnlockSemaphore(3);
    C->UnlockTable();
    C->FlushBuffers(true, false, true, true, true);
    C->Refresh();
    out << " size " << (C->GetTableSize() > 0);
    position();
  });
  Step(out, "expression filter", [&] {
    TFilter* filter = nullptr;
    // AddFilter hands the new filter back through its third argument. Qty >= 50 keeps ids 1, 5, 7
    // and 9; id 1 passes only because the modify step raised it to 111.
    C->AddFilter(nullptr, "Qty >= 50", filter, false, false, true, false, {}, nullptr, false, nullptr);
    C->ActivateFilter(filter);
    forward();
    C->DeactivateFilter(filter);
    forward();
    C->DropFilter(filter);
  });
  Step(out, "callback filter", [&] {
    TFilter* filter = nullptr;
    auto odd = [C](void*, Integer, const Byte* Record, Integer) { return FieldOf(C, Record, 1) % 2 == 1; };
    C->AddFilter(nullptr, "", filter, false, false, false, true, odd, nullptr, false, nullptr);
    C->ActivateFilter(filter);
    forward();
    // Dropped while still active, unlike the expression filter above, so the walk that follows
    // shows whether dropping alone lifts the filter.
    C->DropFilter(filter);
    forward();
  });
  Step(out, "empty", [&] {
    // The walk afterwards must give no ids, and it also records the count and crack flags of an
    // empty table.
    C->EmptyTable();
    forward();
  });
  return out.str();
}

// The same script on a local cursor and on a remote one against the server: the same records, counts,
// positions and errors.
TEST_F(CursorRequestsTest, AScriptRunsAlikeOnALocalAndARemoteCursor) {
  // The remote cursor gets a table of its own, so both scripts start empty and neither sees the
  // other's records.
  MakeTable("remote_items");
  const std::string local = RunScript(Open(LocalDatabase));
  const std::string remote = RunScript(Open(RemoteDatabase(), "remote_items"));
  // These checks on the local trace come first because two traces could also match by failing in
  // the same way. The search for "filter: error" covers both filter steps, as both names end in
  // "filter".
  EXPECT_NE(std::string::npos, local.find("duplicate: error")) << local;
  EXPECT_NE(std::string::npos, local.find("locks: semaphore 11 size 1")) << local;
  EXPECT_EQ(std::string::npos, local.find("filter: error")) << local;
  EXPECT_NE(std::string::npos, local.find("callback filter: 1 5 7 9")) << local;
  EXPECT_EQ(local, remote);
}

// Indexes chosen by number walk alike on a local and a remote cursor; record-number order, which the server
// cannot be asked for, is refused remotely with a clear error and leaves the index as it was.
TEST_F(CursorRequestsTest, AnIndexIsChosenByNumberRemotelyAsLocally) {
  MakeTable("remote_items");
  const auto run = [](TDataCursor* C) {
    std::ostringstream out;
    std::vector<Byte> r(C->RecordSize);
    for (Integer id : {5, 2, 9, 4}) {
      std::vector<Byte> row = Row(C, id, id % 3, 0);
      C->AppendRecord(row.data(), true, false, false, false, true);
    }
    // Slot 1 is chosen again just before record-number order, so a refusal that leaves the index
    // alone shows as Grp order and cannot be mistaken for Id order.
    for (Integer slot : {1, 0, 1, kPhysicalOrderIndex}) {
      Step(out, std::to_string(slot).c_str(), [&] { C->SetIndexNo(slot); });
      C->SetToBegin();
      while (C->GetNextRecord(r.data()) == ROVADA_NONE) out << " " << FieldOf(C, r.data(), 1);
      out << " count " << C->GetRecordCount() << "\n";
    }
    return out.str();
  };
  const std::string local = run(Open(LocalDatabase));
  const std::string remote = run(Open(RemoteDatabase(), "remote_items"));
  // The Grp values are 2, 2, 0 and 1 for ids 5, 2, 9 and 4, so slot 1 gives 9, 4, and then 5 and
  // 2, which share Grp 2 and keep the order they were added in.
  const std::string byNumber = "1:\n 9 4 5 2 count 4\n0:\n 2 4 5 9 count 4\n1:\n 9 4 5 2 count 4\n255:";
  EXPECT_EQ(byNumber + "\n 5 2 9 4 count 4\n", local);
  EXPECT_EQ(byNumber + " error " + std::to_string(ROVADA_REMOTEINVREQUEST) + "\n 9 4 5 2 count 4\n", remote);
}

// A remote cursor reads its records in blocks of the size it is set to, and every walk gives the records a
// local cursor gives: forward, backward, turning back inside a block, after a seek, a record number, a
// change of the record, in a range and under a filter.
TEST_F(CursorRequestsTest, EveryWalkReadsTheSameRecordsAtEveryBlockSize) {
  MakeTable("remote_items");
  const auto fill = [](TDataCursor* C) {
    for (Integer id = 1; id <= 45; ++id) {
      // 17 and 46 share no factor, so the 45 steps give each id from 1 to 45 once in scattered
      // order: 17, 34, 5 and so on. Grp and Qty follow the loop counter, not the stored id.
      std::vector<Byte> row = Row(C, (id * 17) % 46, id % 4, id * 10);
      C->AppendRecord(row.data(), false, false, false, false, true);
    }
  };
  TDataCursor* local = Open(LocalDatabase);
  fill(local);
  TDataDirectory* remoteDatabase = RemoteDatabase();
  fill(Open(remoteDatabase, "remote_items"));
  struct TWalk {
    const char* Name;
    std::function<void(TDataCursor*, std::ostringstream&)> Run;
  };
  // Takes up to Steps records in one direction and then writes the position. A count of 1000 is
  // far above the 45 records, so it means "to the end" and puts the ending result in the trace.
  const auto ids = [](TDataCursor* C, std::ostringstream& Out, bool Forward, Integer Steps) {
    std::vector<Byte> r(C->RecordSize);
    for (Integer i = 0; i < Steps; ++i) {
      const Word result = Forward ? C->GetNextRecord(r.data()) : C->GetPriorRecord(r.data());
      if (result != ROVADA_NONE) {
        Out << " end " << result;
        break;
      }
      Out << " " << FieldOf(C, r.data(), 1);
    }
    Out << " | rec " << C->GetRecNo() << " of " << C->GetRecordCount() << "\n";
  };
  const TWalk walks[] = {
      {"forward",
       [&](TDataCursor* C, std::ostringstream& Out) {
         C->SetToBegin();
         ids(C, Out, true, 1000);
       }},
      {"backward",
       [&](TDataCursor* C, std::ostringstream& Out) {
         C->SetToEnd();
         ids(C, Out, false, 1000);
       }},
      {"turning back inside a block",
       [&](TDataCursor* C, std::ostringstream& Out) {
         C->SetToBegin();
         // The turns give 1 to 5, back over 4, 3, 2, on through 3 to 11, then back from 10 to 1.
         // With larger blocks the turns fall among records already fetched; with small ones they
         // cross a block's edge.
         ids(C, Out, true, 5);
         ids(C, Out, false, 3);
         ids(C, Out, true, 9);
         ids(C, Out, false, 1000);
       }},
      {"after a seek",
       [&](TDataCursor* C, std::ostringstream& Out) {
         Out << " found " << C->Find(false, Row(C, 20, 0, 0).data(), nullptr, 0, false, 1);
         ids(C, Out, true, 7);
         // Qty 300 belongs to loop step 30, and 30 * 17 = 510 leaves 4 over 46, so the search
         // lands on id 4.
         std::vector<Byte> values = Row(C, 0, 0, 300);
         const SmallInt fields[] = {3};
         Out << " located " << C->Locate(1, fields, values.data(), nullptr, 0, false);
         ids(C, Out, true, 1000);
       }},
      {"after a record number",
       [&](TDataCursor* C, std::ostringstream& Out) {
         C->SetToRecNo(12);
         ids(C, Out, true, 4);
         C->SetToRecNo(40);
         ids(C, Out, true, 1000);
       }},
      {"after a change of the record",
       [&](TDataCursor* C, std::ostringstream& Out) {
         std::vector<Byte> r(C->RecordSize);
         C->SetToBegin();
         ids(C, Out, true, 3);
         C->GetCurrentRecord(r.data(), false);
         C->GetCurrentRecord(r.data(), true);
         // The changed record is the third, id 3. Setting the same Qty again at later block sizes
         // leaves the data as it is, and the new value stays outside the range of the filter walk
         // below.
         Integer qty = 7;
         C->PutField(3, r.data(), false, false, &qty);
         C->ModifyRecord(r.data(), true, false, false);
         ids(C, Out, true, 1000);
       }},
      {"in a range",
       [&](TDataCursor* C, std::ostringstream& Out) {
         C->SetIndexName("ByGrp");
         std::vector<Byte> key(C->KeySize);
         // Grp 2 holds 11 records, loop steps 2, 6 and so on to 42, so a block of 10 leaves one
         // over while 20 takes the whole range.
         C->BuildKey(Row(C, 0, 2, 0).data(), key.data());
         C->SetRange(true, key.data(), 1, key.data(), 1);
         C->SetToBegin();
         ids(C, Out, true, 1000);
         C->SetToEnd();
         ids(C, Out, false, 1000);
         // The walks share one cursor, and the local one also serves every block size. A range or
         // index left set here would change all that follow.
         C->ResetRange();
         C->SetIndexName("");
       }},
      {"under a filter",
       [&](TDataCursor* C, std::ostringstream& Out) {
         TFilter* filter = nullptr;
         // The filter passes loop steps 15 to 38, which is 24 records. The backward walk stops
         // after 6 of them, so the position is also compared in the middle of the filtered set.
         C->AddFilter(nullptr, "Qty >= 150 and Qty <= 380", filter, false, false, true, false, {}, nullptr, false,
                      nullptr);
         C->ActivateFilter(filter);
         C->SetToBegin();
         ids(C, Out, true, 1000);
         C->SetToEnd();
         ids(C, Out, false, 6);
         C->DropFilter(filter);
       }},
  };
  // Size 3 divides 45 evenly, so the table ends exactly on a block's edge; 10 and 20 leave a last
  // block of 5, and 64 holds the whole table at once.
  for (const Integer blockSize : {1, 2, 3, 10, 20, 64}) {
    local->SetToBegin();
    TDataCursor* remote = Open(remoteDatabase, "remote_items");
    remote->RecordBlockSize = blockSize;
    for (const TWalk& walk : walks) {
      SCOPED_TRACE(testing::Message() << "block size " << blockSize << ", " << walk.Name);
      std::ostringstream want, got;
      walk.Run(local, want);
      walk.Run(remote, got);
      EXPECT_EQ(want.str(), got.str());
    }
  }
}

TEST_F(CursorRequestsTest, TwoClientsAppendingAtOnceLeaveEveryRecordOnce) {
  TDataCursor* a = Open(RemoteDatabase());
  TDataCursor* b = Open(RemoteDatabase());
  // Each thread has its own cursor and its own span of 40 ids, so neither append can fail as a
  // duplicate of the other's.
  auto append = [](TDataCursor* C, Integer From) {
    for (Integer id = From; id < From + 40; ++id) {
      std::vector<Byte> row = Row(C, id, 0, 0);
      C->AppendRecord(row.data(), false, false, false, false, true);
    }
  };
  std::thread first(append, a, 1000);
  std::thread second(append, b, 2000);
  first.join();
  second.join();
  TDataCursor* check = Open(LocalDatabase);
  std::vector<Byte> r(check->RecordSize);
  // A multiset keeps repeats, so a record met twice is counted as well as one that is lost. The
  // total of 80 also rules out ids from outside the two spans.
  std::multiset<Integer> ids;
  check->SetToBegin();
  while (check->GetNextRecord(r.data()) == ROVADA_NONE) ids.insert(FieldOf(check, r.data(), 1));
  ASSERT_EQ(80u, ids.size());
  for (Integer id = 1000; id < 1040; ++id) EXPECT_EQ(1u, ids.count(id)) << id;
  for (Integer id = 2000; id < 2040; ++id) EXPECT_EQ(1u, ids.count(id)) << id;
}

// A user without insert, update and delete rights sees the table read-only and cannot append.
TEST_F(CursorRequestsTest, AUserWithoutWriteRightsOpensReadOnlyAndCannotAppend) {
  TDataCursor* c = Open(RemoteDatabase(kReadRightOnly));
  EXPECT_TRUE(c->Table->ReadOnly);
  std::vector<Byte> row = Row(c, 1, 0, 0);
  try {
    c->AppendRecord(row.data(), false, false, false, false, true);
    FAIL() << "appended without the right";
  } catch (const EEngineError& e) {
    EXPECT_EQ(ROVADA_REMOTENOTAUTH, e.Info().Code);
  }
}

// Tables named by a closed cursor: renamed and deleted on the server, within the user's rights.
TEST_F(CursorRequestsTest, ATableIsRenamedAndDeletedByName) {
  MakeTable("old_name");
  TDataDirectory* reader = RemoteDatabase(kReadRightOnly);
  TDataDirectory* owner = RemoteDatabase();
  // Each call makes a new cursor that has a table name but is never opened, and leaves it in the
  // fixture's list.
  auto named = [&](TDataDirectory* Database, const AnsiString& Name) {
    Cursors.push_back(new TDataCursor(Database));
    Cursors.back()->SetTableName(Name);
    return Cursors.back();
  };
  // Gives 0 when the action raises no engine error. The cast keeps both returns of one type, which
  // a deduced return type requires.
  auto code = [](auto Action) {
    try {
      Action();
    } catch (const EEngineError& e) {
      return static_cast<Integer>(e.Info().Code);
    }
    return 0;
  };
  // The refused call comes before the permitted one on the same table, so the owner's success also
  // shows that the refusal left the table in place. The delete below follows the same order.
  EXPECT_EQ(ROVADA_REMOTENOTAUTH, code([&] { named(reader, "old_name")->RenameTable("new_name"); }));
  EXPECT_EQ(0, code([&] { named(owner, "old_name")->RenameTable("new_name"); }));
  EXPECT_FALSE(LocalDatabase->TableExists("old_name", false, false));
  EXPECT_TRUE(LocalDatabase->TableExists("new_name", false, false));
  EXPECT_EQ(ROVADA_REMOTENOTAUTH, code([&] { named(reader, "new_name")->DeleteTable(); }));
  EXPECT_EQ(0, code([&] { named(owner, "new_name")->DeleteTable(); }));
  EXPECT_FALSE(LocalDatabase->TableExists("new_name", false, false));
}

// Requests no client of ours would send get an error reply, and the connection goes on serving.
TEST_F(CursorRequestsTest, HostileRequestsGetAnErrorAndTheServerKeepsServing) {
  TRawClient client(Engine, Port());
  ASSERT_NE(0u, client.Connect());
  ASSERT_EQ(0, client.Login());
  const LongWord database = ServerDatabase(client.SessionID, TConfiguration::GetAllRights());
  ASSERT_EQ(0, client.Exchange(REQUEST_CREATECURSOR, {IntegerItem(static_cast<Integer>(database))}));
  Integer cursor = 0;
  // A successful create answers with the new cursor's handle as a single four-byte item, and every
  // later request leads with it.
  ASSERT_EQ(4, client.Packet().NextReplyItemLength());
  client.Packet().ReadReplyItem(&cursor, 4);
  ASSERT_EQ(0, client.Exchange(REQUEST_OPENCURSOR, {IntegerItem(cursor), "items", ByteItem(0), ByteItem(0)}));
  TDataCursor* local = Open(LocalDatabase);
  // The record has the table's true size, so the cases that use it are refused for their one bad
  // item and not for a wrong length.
  const std::string record(local->RecordSize, '\0');
  const std::string key(4, '\0');
  const std::string list(256, '\0');
  auto locate = [&](Word Count) {
    return TItems{IntegerItem(cursor), key,        ByteItem(1), ByteItem(0), WordItem(Count), list, record,
                  ByteItem(0),         WordItem(0), ByteItem(0)};
  };
  struct TCase {
    const char* Name;
    Word Code;
    TItems Items;
  };
  // Each case spoils one thing. 300 field numbers cannot fit in the 256 bytes sent, and 4 is one
  // more than the table has fields. INT32_MIN is 2^31 read unsigned and negative read signed. 2^30
  // records of at least 12 bytes each come to more than 32 bits can hold. One tree claims 2^20
  // bytes but brings eight. The last case names a handle that exists but is of another kind, so
  // finding the handle is not enough.
  const std::vector<TCase> cases = {
      {"locate count of 300", REQUEST_LOCATE, locate(300)},
      {"locate count above the fields", REQUEST_LOCATE, locate(4)},
      {"block count of 2^31", REQUEST_READFIRSTRECORDBLOCK, {IntegerItem(cursor), IntegerItem(INT32_MIN)}},
      {"block count of 2^30", REQUEST_READNEXTRECORDBLOCK, {IntegerItem(cursor), IntegerItem(1 << 30)}},
      {"read count of 2^30", REQUEST_GETNEXTRECORD, {IntegerItem(cursor), IntegerItem(1 << 30)}},
      {"unknown BLOB handle",
       REQUEST_APPENDRECORD,
       {IntegerItem(cursor), key, ByteItem(1), ByteItem(0), record, ByteItem(0), IntegerItem(1), IntegerItem(4711),
        IntegerItem(0), IntegerItem(0)}},
      {"short record", REQUEST_APPENDRECORD,
       {IntegerItem(cursor), key, ByteItem(1), ByteItem(0), "abc", ByteItem(0), IntegerItem(0)}},
      {"malformed tree", REQUEST_ADDEXPRFILTER,
       {IntegerItem(cursor), IntegerItem(8), std::string("\x07\xff\xff\x7f\x01\x00\x00\x00", 8), ByteItem(0),
        ByteItem(0)}},
      {"tree length above its bytes", REQUEST_ADDEXPRFILTER,
       {IntegerItem(cursor), IntegerItem(1 << 20), std::string(8, '\0'), ByteItem(0), ByteItem(0)}},
      {"unknown filter", REQUEST_ACTIVATEFILTER, {IntegerItem(cursor), key, ByteItem(1), ByteItem(0), IntegerItem(4711)}},
      {"unknown cursor", REQUEST_SETTOBEGIN, {IntegerItem(cursor + 1)}},
      {"database handle as a cursor", REQUEST_SETTOBEGIN, {IntegerItem(static_cast<Integer>(database))}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(c.Code, c.Items)) << c.Name;
    // A valid request on the same cursor follows every case, which shows that neither the
    // connection nor the cursor was lost to the refused one.
    EXPECT_EQ(0, client.Exchange(REQUEST_SETTOBEGIN, {IntegerItem(cursor)})) << "after " << c.Name;
  }
  // Two of the cases were appends, and neither may have left a record behind.
  EXPECT_EQ(0, local->GetTableRecordCount());
  ASSERT_EQ(0, client.Exchange(REQUEST_FREECURSOR, {IntegerItem(cursor)}));
  // Freeing retires the handle, so a second free is answered like any unknown cursor.
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(REQUEST_FREECURSOR, {IntegerItem(cursor)}));
}

}  // namespace
