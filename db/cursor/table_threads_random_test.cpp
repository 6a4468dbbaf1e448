// Sessions of one process on one table, each on a thread of its own, as the database server runs its
// clients: writers append while readers walk the table from either end, seek keys and count. A read beside
// an append sees the table before or after it, never an error, and every record read is whole. `make test`
// runs a few seconds of it; with TAVELIN_STRESS set (`make stress`) it runs longer with more threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/storage/field_keys.h"

namespace {

// Each record carries its id, its writer and a text made from the id, so a torn or mixed record shows.
cursor_test::TTableSpec ThreadsSpec() {
  cursor_test::TTableSpec spec;
  spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Writer", ftInteger),
                 cursor_test::Field(3, "Name", ftString, 40)};
  spec.Secondary = {cursor_test::Index("ById", {1}, true), cursor_test::Index("ByName", {3})};
  spec.IndexPageSize = 1024;  // small pages: appends split pages under the readers
  return spec;
}

std::string NameOf(Integer Id) { return "name-" + std::to_string(Id * 7919 % 100003) + "-" + std::to_string(Id); }

struct TShared {
  std::mutex Lock;
  std::vector<std::string> Failures;
  std::atomic<Integer> Appended{0};
  std::atomic<bool> WritersDone{false};
  void Fail(const std::string& What) {
    std::lock_guard<std::mutex> guard(Lock);
    if (Failures.size() < 20) Failures.push_back(What);
  }
};

// The record's fields are consistent with each other; the id, or -1 with a failure noted.
Integer CheckRecord(TShared& Shared, TDataCursor& C, const Byte* Record, const char* Where) {
  Integer id = 0, writer = 0;
  bool isNull = false;
  C.GetField(1, Record, isNull, &id);
  C.GetField(2, Record, isNull, &writer);
  char name[41] = {};
  C.GetField(3, Record, isNull, name);
  if (id <= 0 || writer <= 0 || NameOf(id) != name) {
    Shared.Fail(std::string(Where) + ": torn record id " + std::to_string(id) + " name " + name);
    return -1;
  }
  return id;
}

template <typename TAction>
void Guarded(TShared& Shared, const char* Where, TAction Action) {
  try {
    Action();
  } catch (const EEngineError& e) {
    Shared.Fail(std::string(Where) + ": engine error " + std::to_string(e.Info().Code));
  } catch (const std::exception& e) {
    Shared.Fail(std::string(Where) + ": " + e.what());
  }
}

class TableThreadsTest : public cursor_test::CursorTest {
 protected:
  // A session of its own on the fixture's folder, for one thread.
  TDataDirectory* OwnDatabase() {
    std::lock_guard<std::mutex> guard(FSessionLock);
    TDataSession* session = Engine.CreateSession();
    return session->OpenDataDirectory("Shop", Folder);
  }

  void Writer(TShared& Shared, Integer Writer, Integer Writers, Integer Count) {
    TDataDirectory* database = OwnDatabase();
    Guarded(Shared, "append", [&] {
      TDataCursor c(database);
      c.SetTableName("Shared");
      c.OpenCursor();
      std::vector<Byte> r(c.RecordSize);
      for (Integer k = 0; k < Count; ++k) {
        const Integer id = 1 + k * Writers + (Writer - 1);
        const std::string name = NameOf(id);
        c.InitRecord(r.data());
        c.PutField(1, r.data(), false, false, &id);
        c.PutField(2, r.data(), false, false, &Writer);
        c.PutField(3, r.data(), false, false, name.c_str());
        c.AppendRecord(r.data(), false, false, false, false, true);
        ++Shared.Appended;
      }
      c.CloseCursor(false);
    });
  }

  void Reader(TShared& Shared, Integer Seed, Integer Total) {
    TDataDirectory* database = OwnDatabase();
    Guarded(Shared, "open", [&] {
      TDataCursor c(database);
      c.SetTableName("Shared");
      c.OpenCursor();
      std::vector<Byte> r(c.RecordSize);
      std::mt19937 random(static_cast<unsigned>(Seed));
      Integer lastCount = 0;
      while (!Shared.WritersDone.load()) {
        switch (random() % 4) {
          case 0:
            Guarded(Shared, "walk forward", [&] {
              c.SetIndexNo(static_cast<Integer>(random() % 3));
              c.SetToBegin();
              Integer seen = 0;
              while (c.GetNextRecord(r.data()) == ROVADA_NONE) {
                if (CheckRecord(Shared, c, r.data(), "walk forward") < 0) return;
                ++seen;
              }
              if (seen < lastCount || seen > Total)
                Shared.Fail("walk forward: " + std::to_string(seen) + " records after " + std::to_string(lastCount));
              lastCount = std::max(lastCount, seen);
            });
            break;
          case 1:
            Guarded(Shared, "walk back", [&] {
              c.SetIndexNo(1);
              c.SetToEnd();
              std::set<Integer> seen;
              for (Integer n = 0; n < 50 && c.GetPriorRecord(r.data()) == ROVADA_NONE; ++n) {
                const Integer id = CheckRecord(Shared, c, r.data(), "walk back");
                if (id < 0) return;
                if (!seen.insert(id).second) Shared.Fail("walk back: id " + std::to_string(id) + " twice");
              }
            });
            break;
          case 2:
            Guarded(Shared, "seek", [&] {
              const Integer appended = Shared.Appended.load();
              if (appended == 0) return;
              const Integer id = 1 + static_cast<Integer>(random() % static_cast<unsigned>(appended));
              c.SetIndexNo(1);
              std::vector<Byte> key(c.RecordSize);
              c.InitRecord(key.data());
              c.PutField(1, key.data(), false, false, &id);
              // An id below the count of appends may still be on its way from another writer: not found
              // is allowed, a wrong record is not.
              if (c.FindRecordByKey(key.data(), r.data())) {
                const Integer found = CheckRecord(Shared, c, r.data(), "seek");
                if (found >= 0 && found != id)
                  Shared.Fail("seek: " + std::to_string(id) + " found " + std::to_string(found));
              }
            });
            break;
          default:
            Guarded(Shared, "count", [&] {
              const Integer count = c.GetTableRecordCount();
              if (count < 0 || count > Total) Shared.Fail("count: " + std::to_string(count));
            });
            break;
        }
      }
      c.CloseCursor(false);
    });
  }

  std::mutex FSessionLock;
};

TEST_F(TableThreadsTest, ReadersBesideAppendingSessionsSeeAWholeTableAndNoError) {
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  const Integer writers = stress ? 8 : 4;
  const Integer readers = stress ? 8 : 4;
  const Integer share = stress ? 5000 : 2500;
  MakeTable("Shared", ThreadsSpec(), FolderDatabase);

  TShared shared;
  std::vector<std::thread> threads;
  for (Integer w = 1; w <= writers; ++w) threads.emplace_back([&, w] { Writer(shared, w, writers, share); });
  std::vector<std::thread> readerThreads;
  for (Integer r = 1; r <= readers; ++r)
    readerThreads.emplace_back([&, r] { Reader(shared, 1000 + r, writers * share); });
  for (std::thread& t : threads) t.join();
  shared.WritersDone = true;
  for (std::thread& t : readerThreads) t.join();

  for (const std::string& failure : shared.Failures) ADD_FAILURE() << failure;
  TDataCursor* c = OpenCursor("Shared", FolderDatabase);
  EXPECT_EQ(writers * share, c->GetTableRecordCount());
  EXPECT_EQ(static_cast<size_t>(writers * share), cursor_test::IdsInOrder(c, 1).size());
}

}  // namespace
