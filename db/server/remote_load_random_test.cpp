// Clients of the project's own remote client, each on a thread of its own over loopback, read and append one
// table of the server at once: readers walk it from either end and count while writers append. Every read
// answers with the table before or after an append, never an error. `make test` runs a few seconds with 8
// clients; with TAVELIN_STRESS set (`make stress`) 16 clients append and read many more records.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/server/remote_table_test_support.h"
#include "db/storage/field_keys.h"

namespace {

using server_test::MakeField;

// One TLoad is shared by the test's thread and all client threads. Lock guards Failures alone;
// Appended and Done are atomics and are used without it. Failures are collected as text and turned
// into test failures by the test's own thread at the end.
struct TLoad {
  std::mutex Lock;
  std::vector<std::string> Failures;
  std::atomic<Integer> Appended{0};
  std::atomic<bool> Done{false};
  void Fail(const std::string& What) {
    std::lock_guard<std::mutex> guard(Lock);
    // The first 20 messages are kept and later ones dropped, so a reader that fails on each pass
    // of its loop cannot flood the report.
    if (Failures.size() < 20) Failures.push_back(What);
  }
};

// An exception that leaves a thread's function ends the whole process through std::terminate, so
// the client code runs in here and a throw becomes a message that starts with Where.
template <typename TAction>
void Noted(TLoad& Load, const char* Where, TAction Action) {
  try {
    Action();
  } catch (const EEngineError& e) {
    Load.Fail(std::string(Where) + ": engine error " + std::to_string(e.Info().Code));
  } catch (const std::exception& e) {
    Load.Fail(std::string(Where) + ": " + e.what());
  }
}

class RemoteLoadTest : public server_test::RemoteTableFixture {
 protected:
  RemoteLoadTest() : RemoteTableFixture("srvload") {}

  // Called at the start of each client thread. FLock lets one thread at a time create a session in
  // the shared Engine; connecting and logging in are left to the caller, outside the lock, so
  // clients do that side by side.
  TDataSession* Client() {
    std::lock_guard<std::mutex> guard(FLock);
    TDataSession* remote = Engine.CreateSession();
    remote->SetRemote(true);
    PointAt(*remote);
    remote->RemoteUser = "guest";
    remote->RemotePassword = "secret";
    return remote;
  }

  void Writer(TLoad& Load, Integer Writer, Integer Writers, Integer Count) {
    TDataSession* remote = Client();
    Noted(Load, "append", [&] {
      remote->Connect();
      remote->Login();
      TDataDirectory* database = remote->OpenDataDirectory("data", "");
      TDataCursor c(database);
      c.SetTableName("load");
      c.OpenCursor();
      std::vector<Byte> r(c.RecordSize);
      for (Integer k = 0; k < Count; ++k) {
        // Gives the writers interleaved ids without talking to each other. With 4 writers and a
        // Count of 1000, writer 2 appends 2, 6, 10 and so on up to 2 + 999 * 4 - 0 = 3998;
        // together they fill 1 to 4000 with no duplicate, which the unique index ById requires.
        const Integer id = 1 + k * Writers + (Writer - 1);
        c.InitRecord(r.data());
        c.PutField(1, r.data(), false, false, &id);
        c.PutField(2, r.data(), false, false, &Writer);
        c.AppendRecord(r.data(), false, false, false, false, true);
        ++Load.Appended;
      }
      c.CloseCursor(false);
      remote->CloseDataDirectory(database);
      remote->Logout();
    });
  }

  void Reader(TLoad& Load, unsigned Seed, Integer Total) {
    TDataSession* remote = Client();
    Noted(Load, "open", [&] {
      remote->Connect();
      remote->Login();
      TDataDirectory* database = remote->OpenDataDirectory("data", "");
      TDataCursor c(database);
      c.SetTableName("load");
      c.OpenCursor();
      std::vector<Byte> r(c.RecordSize);
      std::mt19937 random(Seed);
      while (!Load.Done.load()) {
        const bool forward = random() % 2 == 0;
        // This inner Noted covers a single walk, so a failed one is recorded and the loop goes on
        // to the next; the outer one covers opening and closing.
        Noted(Load, forward ? "walk forward" : "walk back", [&] {
          c.SetIndexNo(static_cast<Integer>(random() % 2));
          if (forward) {
            c.SetToBegin();
          } else {
            c.SetToEnd();
          }
          // A walk stops after 200 records, so Done is looked at again soon even when the table is
          // long. A code other than ROVADA_NONE, as at the table's end, stops it earlier.
          for (Integer n = 0; n < 200; ++n) {
            const Word code = forward ? c.GetNextRecord(r.data()) : c.GetPriorRecord(r.data());
            if (code != ROVADA_NONE) break;
            Integer id = 0, writer = 0;
            bool isNull = false;
            c.GetField(1, r.data(), isNull, &id);
            c.GetField(2, r.data(), isNull, &writer);
            // Ids run from 1 to Total and writers from 1, so a value outside these, including a 0
            // left from the initialisation, is noted as a record read half written.
            if (id <= 0 || id > Total || writer <= 0) Load.Fail("torn record id " + std::to_string(id));
          }
        });
      }
      c.CloseCursor(false);
      remote->CloseDataDirectory(database);
      remote->Logout();
    });
  }

  std::mutex FLock;
};

TEST_F(RemoteLoadTest, ClientsReadingBesideAppendingClientsGetNoReadError) {
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  const Integer writers = stress ? 8 : 4;
  const Integer readers = stress ? 8 : 4;
  const Integer share = stress ? 3000 : 1000;
  std::vector<TFieldDescriptor> fields = {MakeField(1, "Id", ftInteger), MakeField(2, "Writer", ftInteger)};
  std::vector<TIndexDescriptor> indexes(kIndexSlotCount);
  indexes[1].SetName("ById");
  indexes[1].SetUnique(true);
  indexes[1].SetFieldNumber(0, 1);
  CreateTable("load", fields, indexes, 1);
  SetConfig([](TConfigSettings& Settings) { Settings.MaxConnections = 64; });

  TLoad load;
  std::vector<std::thread> writing, reading;
  for (Integer w = 1; w <= writers; ++w) writing.emplace_back([&, w] { Writer(load, w, writers, share); });
  for (Integer r = 1; r <= readers; ++r)
    reading.emplace_back([&, r] { Reader(load, static_cast<unsigned>(77 + r), writers * share); });
  // Done is set after the last writer has ended, so the readers keep walking for as long as
  // records are appended.
  for (std::thread& t : writing) t.join();
  load.Done = true;
  // After this join no other thread touches Failures, so the loop below reads it without Lock.
  for (std::thread& t : reading) t.join();

  for (const std::string& failure : load.Failures) ADD_FAILURE() << failure;
  TDataCursor* c = Open(LocalDatabase, "load");
  // 4 * 1000 = 4000 records, or 8 * 3000 = 24000 under stress; a lost append shows here even if no
  // client met an error.
  EXPECT_EQ(writers * share, c->GetTableRecordCount());
}

}  // namespace
