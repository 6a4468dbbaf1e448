// A disk that fills up loses nothing. A child process of this test binary writes two tables on a small disk of
// its own until the disk is full, again and again: one table in transactions (of its whole database or naming
// it), the other through an exclusive open with a flush now and then. Every failure is the write error with the
// system's reason; the child undoes what failed (a rollback, a close, or a new try once there is room), checks
// that both tables verify sound and hold exactly the committed (flushed) records, frees some room and goes on
// writing. The disk is a tmpfs of a few hundred kilobytes mounted in the child's own mount namespace when the
// child may mount one (as root); elsewhere a file-size limit (RLIMIT_FSIZE, with SIGXFSZ ignored) stands in
// for it, and room is freed by raising the limit.
//
// FULL_DISK_ROUNDS sets how many times the disk fills (a few by default; with TAVELIN_STRESS, as `make stress`
// runs it, many), FULL_DISK_SEED the seed of the run; FULL_DISK_LIMIT takes the file-size limit even where a
// tmpfs can be mounted.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/engine_file.h"
#include "platform/os/handle.h"
#include "platform/rtl/host_path.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFullDiskVariable = "FULL_DISK_CHILD";
constexpr Integer kBallastSize = 64 * 1024;

struct TDiskRow {
  std::string Name;
  std::string Memo;
  bool operator==(const TDiskRow& Other) const { return Name == Other.Name && Memo == Other.Memo; }
};
using TDiskRows = std::map<Integer, TDiskRow>;

std::string DiskMemo(unsigned Seed, Integer Length) {
  std::string s(static_cast<size_t>(Length), '\0');
  std::mt19937 random(Seed);
  for (char& c : s) c = static_cast<char>('a' + random() % 26);
  return s;
}

// Field 1 Id (primary), 2 Name (index ByName), 3 Memo; small pages and blocks.
cursor_test::TTableSpec DiskSpec() {
  cursor_test::TTableSpec spec;
  spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Name", ftString, 20),
                 cursor_test::Field(3, "Memo", ftBlob, 0, fstMemo)};
  spec.Primary = cursor_test::Index("", {1}, true);
  spec.Secondary = {cursor_test::Index("ByName", {2})};
  spec.IndexPageSize = 1024;
  spec.BlobBlockSize = 64;
  return spec;
}

Integer SettingOr(const char* Name, Integer Default) {
  const char* value = std::getenv(Name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : Default;
}

// The write error of a full disk, carrying the system's reason (a full tmpfs and a file past the size limit
// both say that the disk is full).
bool IsFullDisk(const Exception& E) {
  const auto* engine = dynamic_cast<const EEngineError*>(&E);
  return engine != nullptr && engine->ErrorCode() == kWriteErrorCode &&
         engine->Info().OSErrorCode == static_cast<Integer>(ERROR_DISK_FULL);
}

// ---- The child writer ----

class FullDiskChild : public cursor_test::CursorTest {
 protected:
  // The small disk at Dir: a tmpfs of Size bytes when it can be mounted (true), else a file-size limit.
  static bool MountSmallDisk(const std::string& Dir, Int64 Size) {
    fs::create_directories(Dir);
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(Size);
    return mount("tavelin-small", Dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  void LimitFileSize(Int64 Limit) {
    FLimit = Limit;
    const rlimit limit{static_cast<rlim_t>(Limit), RLIM_INFINITY};
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
  }

  // Fills the disk with ballast files, then gives back Keep of them.
  void LayBallast(const std::string& Dir, Integer Keep) {
    const std::string block(kBallastSize, 'b');
    for (Integer n = 0;; ++n) {
      const std::string name = Dir + "/ballast" + std::to_string(n);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) break;
      const bool whole = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
      ::close(fd);
      if (!whole) {
        fs::remove(name);
        break;
      }
      FBallast.push_back(name);
    }
    for (Integer n = 0; n < Keep; ++n) FreeRoom();
  }
  // Some room more: a ballast file goes, or the file-size limit grows. False when none is left to free.
  bool FreeRoom() {
    ++Freed;
    if (!FMounted) {
      LimitFileSize(FLimit + kBallastSize / 2);
      return true;
    }
    if (FBallast.empty()) return false;
    fs::remove(FBallast.back());
    FBallast.pop_back();
    return true;
  }
  // Runs Action until it goes through, freeing room after each time the disk was full; false when it never
  // did (another failure, or no room left to free).
  bool WithRoom(const std::function<void()>& Action) {
    for (;;) {
      try {
        Action();
        return true;
      } catch (const Exception& e) {
        if (!IsFullDisk(e)) {
          ADD_FAILURE() << e.Message();
          return false;
        }
      }
      if (!FreeRoom()) {
        ADD_FAILURE() << "the disk is full and no room is left to free";
        return false;
      }
    }
  }

  static void PutRow(TDataCursor* C, std::vector<Byte>& R, const TDiskRow& Row) {
    C->PutField(2, R.data(), false, false, Row.Name.c_str());
    Integer size = -1;
    C->OpenBlob(3, R.data(), false, size, false, false, kBlobOpenWrite);
    C->TruncateBlob(3, R.data(), false, 0);
    if (!Row.Memo.empty()) C->PutBlob(3, R.data(), false, static_cast<Integer>(Row.Memo.size()), Row.Memo.data(), 0);
  }
  // One post: append (Id new), edit or delete (Id there) with Row; the edit's BLOBs are given back either way.
  static void Post(TDataCursor* C, char Kind, Integer Id, const TDiskRow& Row) {
    std::vector<Byte> r(C->RecordSize);
    try {
      if (Kind == 'A') {
        C->InitRecord(r.data());
        C->PutField(1, r.data(), false, false, &Id);
        PutRow(C, r, Row);
        C->AppendRecord(r.data(), true, false, false, false, true);
      } else {
        C->SetIndexNo(0);
        C->SetToBegin();
        Integer id = 0;
        while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
          bool isNull = true;
          C->GetField(1, r.data(), isNull, &id);
          if (id == Id) break;
        }
        ASSERT_EQ(Id, id);
        if (Kind == 'M') {
          ASSERT_EQ(0, C->GetCurrentRecord(r.data(), true));
          PutRow(C, r, Row);
          C->ModifyRecord(r.data(), true, false, true);
        } else {
          C->DeleteRecord(r.data(), true);
        }
      }
    } catch (...) {
      C->FreeAllBlobs(true, false);
      throw;
    }
    C->FreeAllBlobs(true, false);
  }
  static void Apply(TDiskRows& Rows, char Kind, Integer Id, const TDiskRow& Row) {
    if (Kind == 'D') Rows.erase(Id);
    else Rows[Id] = Row;
  }

  static TDiskRows Read(TDataCursor* C) {
    TDiskRows rows;
    std::vector<Byte> r(C->RecordSize);
    C->SetIndexNo(0);
    C->SetToBegin();
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = true;
      C->GetField(1, r.data(), isNull, &id);
      char name[24] = {};
      C->GetField(2, r.data(), isNull, name);
      Integer size = -1;
      C->OpenBlob(3, r.data(), false, size, false, false, kBlobOpenRead);
      std::string memo(static_cast<size_t>(std::max<Integer>(size, 0)), '\0');
      Integer count = 0;
      if (size > 0) C->GetBlob(3, r.data(), false, count, size, memo.data(), 0);
      C->FreeBlob(3, r.data(), false, false);
      rows[id] = {name, memo};
    }
    return rows;
  }
  // Table verifies sound and holds exactly Expected. REQUIRES: no cursor has it open.
  void Check(const AnsiString& Table, const TDiskRows& Expected, const std::string& When) {
    SCOPED_TRACE(std::string(Table) + " " + When);
    {
      TDataCursor verify(FolderDatabase);
      verify.SetTableName(Table);
      verify.Exclusive = true;
      EXPECT_TRUE(verify.RepairTable(true, false, false, false, 0, 0));
    }
    TDataCursor c(FolderDatabase);
    c.SetTableName(Table);
    c.OpenCursor();
    const TDiskRows rows = Read(&c);
    EXPECT_TRUE(rows == Expected) << rows.size() << " records for " << Expected.size();
    EXPECT_EQ(static_cast<Integer>(Expected.size()), c.GetTableRecordCount());
    EXPECT_EQ(Expected.size(), cursor_test::IdsInOrder(&c, 1).size());
    c.CloseCursor(false);
    ++Checks;
  }

  TDataCursor* OpenTables() {
    Shared = OpenCursor("Shared", TransactionDisk);
    TDataCursor* exclusive = NewCursor("Excl");
    exclusive->Exclusive = true;
    exclusive->OpenCursor();
    return exclusive;
  }
  void CloseTables(TDataCursor* Exclusive) {
    Shared->CloseCursor(false);
    Exclusive->CloseCursor(false);
    Cursors.clear();
  }

 public:
  void Run(const std::string& Dir, Integer Rounds, unsigned Seed, const std::string& Summary);

  TDataCursor* Shared = nullptr;
  // The transaction table's database, of a session of its own: its transactions take every table of that
  // database or name their table, and never reach the exclusive table.
  TDataDirectory* TransactionDisk = nullptr;
  bool FMounted = false;
  Int64 FLimit = 0;
  std::vector<std::string> FBallast;
  Integer Freed = 0;
  Integer Checks = 0;
  Integer FailedCommits = 0;
  Integer FailedPosts = 0;
  Integer FailedFlushes = 0;
  Integer Writes = 0;
};

void FullDiskChild::Run(const std::string& Dir, Integer Rounds, unsigned Seed, const std::string& Summary) {
  std::mt19937 random(Seed);
  TDataDirectory* disk = Session->OpenDataDirectory("Small", WinPath(Dir) + "\\");
  FolderDatabase = disk;
  TransactionDisk = Engine.CreateSession()->OpenDataDirectory("SmallTx", WinPath(Dir) + "\\");
  MakeTable("Shared", DiskSpec(), disk);
  MakeTable("Excl", DiskSpec(), disk);
  if (FMounted) LayBallast(Dir, 4);
  else LimitFileSize(4 * kBallastSize);
  TDataCursor* exclusive = OpenTables();

  TDiskRows committed, working;  // the transaction table: as committed, and with the open transaction
  TDiskRows flushed, posted;     // the exclusive table: as at its last flush, and with the posts since
  Integer nextId = 0;
  bool inTransaction = false;
  Integer rounds = 0;
  auto pickOp = [&](const TDiskRows& Rows, char& Kind, Integer& Id, TDiskRow& Row) {
    const unsigned pick = random() % 10;
    Kind = Rows.empty() || pick < 6 ? 'A' : pick < 8 ? 'M' : 'D';
    if (Kind == 'A') {
      Id = ++nextId;
    } else {
      auto it = Rows.begin();
      std::advance(it, static_cast<long>(random() % Rows.size()));
      Id = it->first;
    }
    Row.Name = "N" + std::to_string(random() % 29);
    Row.Memo = DiskMemo(static_cast<unsigned>(random()), static_cast<Integer>(random() % 4 == 0 ? 0 : random() % 400));
  };
  // After a failure has been dealt with: room, then both tables closed, checked and opened again.
  auto checkpoint = [&](const std::string& When) {
    ++rounds;
    FreeRoom();
    // An open transaction on the other table ends first, committed or rolled back.
    if (inTransaction) {
      if (random() % 2 == 0) {
        if (!WithRoom([&] { TransactionDisk->CommitTransaction(false, true, false); })) return;
        committed = working;
      } else {
        TransactionDisk->RollbackTransaction(false);
        working = committed;
      }
      inTransaction = false;
    }
    if (!WithRoom([&] { exclusive->FlushBuffers(true, false, true, true, true); })) return;
    flushed = posted;
    CloseTables(exclusive);
    Check("Shared", committed, When);
    Check("Excl", flushed, When);
    exclusive = OpenTables();
  };

  while (rounds < Rounds && !::testing::Test::HasFailure()) {
    char kind = 'A';
    Integer id = 0;
    TDiskRow row;
    ++Writes;
    // The rounds take turns at writing mostly the one table or the other.
    if (random() % 10 < (rounds % 2 == 0 ? 7u : 2u)) {
      // The transaction table.
      if (!inTransaction) {
        // A transaction of the whole database or one that names its table: their commits fail alike.
        if (random() % 2 == 0) TransactionDisk->StartTransaction(false, {"Shared"});
        else TransactionDisk->StartTransaction(false);
        inTransaction = true;
      }
      pickOp(working, kind, id, row);
      Post(Shared, kind, id, row);
      Apply(working, kind, id, row);
      if (random() % 8 != 0) continue;
      try {
        TransactionDisk->CommitTransaction(false, true, false);
        committed = working;
        inTransaction = false;
        continue;
      } catch (const Exception& e) {
        ASSERT_TRUE(IsFullDisk(e)) << e.Message();
      }
      ++FailedCommits;
      ASSERT_TRUE(TransactionDisk->TransactionActive());
      if (random() % 2 == 0) {
        TransactionDisk->RollbackTransaction(false);
        EXPECT_TRUE(Read(Shared) == committed) << "the rolled-back transaction is gone";
        working = committed;
      } else {
        // The same transaction once there is room.
        FreeRoom();
        if (!WithRoom([&] { TransactionDisk->CommitTransaction(false, true, false); })) break;
        committed = working;
      }
      inTransaction = false;
      checkpoint("after a failed commit");
    } else {
      // The exclusive table.
      pickOp(posted, kind, id, row);
      try {
        Post(exclusive, kind, id, row);
        Apply(posted, kind, id, row);
      } catch (const Exception& e) {
        ASSERT_TRUE(IsFullDisk(e)) << e.Message();
        ++FailedPosts;
        // A read may need room too, to write the changes the cache is full of.
        TDiskRows seen;
        if (!WithRoom([&] { seen = Read(exclusive); })) break;
        EXPECT_TRUE(seen == posted) << "the failed post is not there";
        // The same post once there is room.
        if (!WithRoom([&] { Post(exclusive, kind, id, row); })) break;
        Apply(posted, kind, id, row);
        checkpoint("after a failed post");
        continue;
      }
      // Every third round flushes seldom, so that the posts themselves must write the cache out.
      if (random() % (rounds % 3 == 2 ? 200 : 10) != 0) continue;
      try {
        exclusive->FlushBuffers(true, false, true, true, true);
        flushed = posted;
        continue;
      } catch (const Exception& e) {
        ASSERT_TRUE(IsFullDisk(e)) << e.Message();
      }
      ++FailedFlushes;
      if (random() % 2 == 0) {
        // The close reports the failure again and leaves the table as at its last flush.
        EXPECT_EQ(kWriteErrorCode, cursor_test::EngineErrorCode([&] { exclusive->CloseCursor(false); }));
        Cursors.pop_back();
        posted = flushed;
        exclusive = NewCursor("Excl");
        exclusive->Exclusive = true;
        exclusive->OpenCursor();
        TDiskRows seen;
        if (!WithRoom([&] { seen = Read(exclusive); })) break;
        EXPECT_TRUE(seen == flushed) << "the table is as at its last flush";
      }
      checkpoint("after a failed flush");
    }
  }
  if (inTransaction) TransactionDisk->RollbackTransaction(false);
  CloseTables(exclusive);
  LimitFileSize(RLIM_INFINITY);
  std::ofstream(Summary) << rounds << ' ' << Checks << ' ' << FailedCommits << ' ' << FailedPosts << ' '
                         << FailedFlushes << ' ' << Writes << ' ' << (FMounted ? "tmpfs" : "limit") << '\n';
}

TEST_F(FullDiskChild, WritesUntilTheDiskIsFull) {
  const char* value = std::getenv(kFullDiskVariable);
  if (value == nullptr) GTEST_SKIP() << "only run by the full-disk test";
  std::vector<std::string> parts;
  std::istringstream in(value);
  for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
  ASSERT_EQ(4u, parts.size());
  const Integer rounds = std::atoi(parts[1].c_str());
  // FULL_DISK_LIMIT asks for the file-size limit where a tmpfs could be mounted too.
  FMounted = std::getenv("FULL_DISK_LIMIT") == nullptr && MountSmallDisk(parts[0], (2 * rounds + 8) * kBallastSize);
  if (!FMounted) fs::create_directories(parts[0]);
  signal(SIGXFSZ, SIG_IGN);
  Run(parts[0], rounds, static_cast<unsigned>(std::strtoul(parts[2].c_str(), nullptr, 10)), parts[3]);
}

// ---- The test ----

class FullDiskTest : public cursor_test::CursorTest {};

TEST_F(FullDiskTest, RandomWritesUntilTheDiskIsFullLoseNothingAndGoOnOnceThereIsRoom) {
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  const Integer rounds = SettingOr("FULL_DISK_ROUNDS", stress ? 60 : 4);
  const unsigned seed = static_cast<unsigned>(SettingOr("FULL_DISK_SEED", 20240917));
  const std::string folder = HostPath(Folder);
  const std::string summary = folder + "/summary";
  std::ostringstream value;
  value << folder << "/small|" << rounds << '|' << seed << '|' << summary;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's own report goes to its log; this test prints it when the child failed.
  const std::string log = folder + "/child.log";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t child = StartChildTest("FullDiskChild.WritesUntilTheDiskIsFull", kFullDiskVariable, value.str(), &actions);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_NE(0, child);
  const int status = WaitForChildTest(child);
  std::ifstream childLog(log);
  const std::string report((std::istreambuf_iterator<char>(childLog)), std::istreambuf_iterator<char>());
  ASSERT_EQ(0, status) << report;
  std::ifstream in(summary);
  Integer done = 0, checks = 0, commits = 0, posts = 0, flushes = 0, writes = 0;
  std::string disk;
  in >> done >> checks >> commits >> posts >> flushes >> writes >> disk;
  std::printf("[ full disk ] %d times full on a %s disk, %d writes: %d failed commits, %d failed posts, %d failed "
              "flushes, %d checks\n",
              done, disk.c_str(), writes, commits, posts, flushes, checks);
  EXPECT_EQ(rounds, done);
  EXPECT_GE(checks, 2 * rounds);
}

}  // namespace
