// A writer killed at any point never damages its table. A child process of this test binary (started with an
// argument list, no shell) appends, edits and deletes records with memos through a shared or an exclusive
// open or inside transactions, logging each operation before it starts and when it is finished, and dies by
// SIGKILL at a write chosen at random, with a random part of that write in the file. After each kill the
// table must open and read the same through every index, every memo must be readable, and the table must
// hold exactly the finished operations, with the one unit in flight either wholly there or not at all. The
// next child rolls a left journal back itself, or this process does when it checks the table.
//
// TABLE_KILL_COUNT sets the number of kills (a few dozen by default; `make stress` runs 500),
// TABLE_KILL_SEED the seed of the run; with TABLE_KILL_DUMP the log of every run that went wrong is printed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/write_seam_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/host_path.h"

extern char** environ;

namespace {

constexpr const char* kChildVariable = "TABLE_KILL_CHILD";
constexpr const char* kTableName = "Kill";
constexpr Integer kOpsPerChild = 24;

// Field 1 Id (primary), 2 Name (index ByName, not unique), 3 Value (index ByValue, not unique), 4 Memo.
constexpr Integer kFieldId = 1;
constexpr Integer kFieldName = 2;
constexpr Integer kFieldValue = 3;
constexpr Integer kFieldMemo = 4;
constexpr Integer kIndexCount = 3;

enum TMode { kShared = 0, kExclusive = 1, kTransactions = 2 };

struct TRow {
  std::string Name;
  Integer Value = 0;
  std::string Memo;
  bool operator==(const TRow& Other) const {
    return Name == Other.Name && Value == Other.Value && Memo == Other.Memo;
  }
};

using TState = std::map<Integer, TRow>;

std::string MemoText(unsigned Seed, Integer Length) {
  std::string s(static_cast<size_t>(Length), '\0');
  std::mt19937 random(Seed);
  for (char& c : s) c = static_cast<char>('a' + random() % 26);
  return s;
}

// One operation as the child logs it: "A|M <id> <name> <value> <memo length> <memo seed>" or "D <id>".
struct TOperation {
  char Kind = 'A';
  Integer Id = 0;
  TRow Row;

  std::string Line() const {
    std::ostringstream out;
    out << Kind << ' ' << Id;
    if (Kind != 'D') out << ' ' << Row.Name << ' ' << Row.Value << ' ' << Row.Memo.size() << ' ' << MemoSeed;
    return out.str();
  }
  static TOperation Parse(std::istringstream& In) {
    TOperation op;
    In >> op.Kind >> op.Id;
    if (op.Kind != 'D') {
      Integer length = 0;
      In >> op.Row.Name >> op.Row.Value >> length >> op.MemoSeed;
      op.Row.Memo = MemoText(op.MemoSeed, length);
    }
    return op;
  }
  // False when the operation cannot apply to State (a stale candidate).
  bool Apply(TState& State) const {
    const bool exists = State.count(Id) > 0;
    if (Kind == 'A') {
      if (exists) return false;
      State[Id] = Row;
    } else if (Kind == 'M') {
      if (!exists) return false;
      State[Id] = Row;
    } else {
      if (!exists) return false;
      State.erase(Id);
    }
    return true;
  }

  unsigned MemoSeed = 0;
};

std::uint64_t Digest(const TState& State) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  for (const auto& entry : State) {
    mix(&entry.first, sizeof(entry.first));
    mix(entry.second.Name.data(), entry.second.Name.size());
    mix(&entry.second.Value, sizeof(entry.second.Value));
    const size_t length = entry.second.Memo.size();
    mix(&length, sizeof(length));
    mix(entry.second.Memo.data(), entry.second.Memo.size());
  }
  return h;
}

cursor_test::TTableSpec KillSpec() {
  cursor_test::TTableSpec spec;
  spec.Fields = {cursor_test::Field(kFieldId, "Id", ftInteger), cursor_test::Field(kFieldName, "Name", ftString, 24),
                 cursor_test::Field(kFieldValue, "Value", ftInteger),
                 cursor_test::Field(kFieldMemo, "Memo", ftBlob, 0, fstMemo)};
  spec.Primary = cursor_test::Index("", {kFieldId}, true);
  spec.Secondary = {cursor_test::Index("ByName", {kFieldName}), cursor_test::Index("ByValue", {kFieldValue})};
  spec.IndexPageSize = 1024;  // small pages split often
  spec.BlobBlockSize = 64;    // memos run over several blocks
  return spec;
}

// ---- Reading a table ----

struct TReadResult {
  bool Opened = false;
  std::string OpenError;
  TState State;
  Integer IndexDisagreements = 0;
  Integer UnreadableMemos = 0;
};

std::string ReadMemo(TDataCursor& C, std::vector<Byte>& R, bool& Unreadable) {
  Integer size = -1;
  try {
    C.OpenBlob(kFieldMemo, R.data(), false, size, false, false, kBlobOpenRead);
    std::string value(static_cast<size_t>(std::max<Integer>(size, 0)), '\0');
    Integer count = 0;
    if (size > 0) C.GetBlob(kFieldMemo, R.data(), false, count, size, value.data(), 0);
    C.FreeBlob(kFieldMemo, R.data(), false, false);
    if (count != size && size > 0) Unreadable = true;
    return value;
  } catch (const Exception&) {
    Unreadable = true;
    return std::string();
  }
}

// Reads the table through every index: the primary gives the rows; every index must show the same records in
// its own order, as many as the table counts.
TReadResult ReadTable(TDataDirectory* Database, bool Exclusive) {
  TReadResult result;
  TDataCursor c(Database);
  c.SetTableName(kTableName);
  c.Exclusive = Exclusive;
  try {
    c.OpenCursor();
  } catch (const Exception& e) {
    result.OpenError = e.Message();
    return result;
  }
  result.Opened = true;
  try {
    std::vector<Byte> r(c.RecordSize);
    const Integer count = c.GetTableRecordCount();
    std::vector<std::vector<Integer>> orders(kIndexCount);
    for (Integer slot = 0; slot < kIndexCount; ++slot) {
      c.SetIndexNo(slot);
      c.SetToBegin();
      std::optional<std::pair<std::string, Integer>> last;
      while (c.GetNextRecord(r.data()) == ROVADA_NONE) {
        Integer id = 0, value = 0;
        bool isNull = true;
        c.GetField(kFieldId, r.data(), isNull, &id);
        char name[32] = {};
        c.GetField(kFieldName, r.data(), isNull, name);
        c.GetField(kFieldValue, r.data(), isNull, &value);
        orders[static_cast<size_t>(slot)].push_back(id);
        // Each index in its own key order.
        const std::pair<std::string, Integer> key = slot == 0   ? std::make_pair(std::string(), id)
                                                   : slot == 1 ? std::make_pair(std::string(name), 0)
                                                               : std::make_pair(std::string(), value);
        if (last && key < *last) ++result.IndexDisagreements;
        last = key;
        if (slot == 0) {
          if (result.State.count(id) > 0) ++result.IndexDisagreements;  // one id twice
          TRow row;
          row.Name = name;
          row.Value = value;
          bool unreadable = false;
          row.Memo = ReadMemo(c, r, unreadable);
          if (unreadable) ++result.UnreadableMemos;
          result.State[id] = row;
        }
      }
    }
    for (Integer slot = 0; slot < kIndexCount; ++slot) {
      std::vector<Integer> ids = orders[static_cast<size_t>(slot)];
      std::sort(ids.begin(), ids.end());
      std::vector<Integer> primary = orders[0];
      std::sort(primary.begin(), primary.end());
      if (ids != primary || static_cast<Integer>(ids.size()) != count) ++result.IndexDisagreements;
    }
  } catch (const Exception& e) {
    result.OpenError = "reading: " + e.Message();
    result.Opened = false;
  }
  c.CloseCursor(true);
  return result;
}

// ---- The child writer ----

struct TChildArgs {
  std::string Folder;
  Integer Mode = kShared;
  unsigned Seed = 0;
  long KillAt = 0;
  std::string Log;
  Integer Run = 0;
};

class TLog {
 public:
  explicit TLog(const std::string& Path) : FDescriptor(open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644)) {}
  ~TLog() { close(FDescriptor); }
  void Line(const std::string& Text) {
    const std::string line = Text + "\n";
    // write(2), not pwrite: the log is no write of the table's and takes no part in the kill points.
    if (::write(FDescriptor, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
  }

 private:
  int FDescriptor;
};

void PutRow(TDataCursor& C, std::vector<Byte>& R, const TRow& Row) {
  C.PutField(kFieldName, R.data(), false, false, Row.Name.c_str());
  C.PutField(kFieldValue, R.data(), false, false, &Row.Value);
  Integer size = -1;
  C.OpenBlob(kFieldMemo, R.data(), false, size, false, false, kBlobOpenWrite);
  C.TruncateBlob(kFieldMemo, R.data(), false, 0);
  if (!Row.Memo.empty())
    C.PutBlob(kFieldMemo, R.data(), false, static_cast<Integer>(Row.Memo.size()), Row.Memo.data(), 0);
}

void RunChild(const TChildArgs& Args) {
  TLog log(Args.Log);
  log.Line("R " + std::to_string(Args.Mode));
  InstallDataTableFactory();
  TDataEngine engine;
  // Half the transaction runs hold none of their changes in memory: they wait in the files' spills, and the kill
  // also lands in a spill's writes and in a commit that writes from the spills.
  const bool spilled = Args.Mode == kTransactions && Args.Seed % 2 == 0;
  if (spilled) {
    TStorageSettings settings = engine.Settings();
    settings.MaxTableDataBufferSize = 1;
    settings.MaxTableIndexBufferSize = 1;
    settings.MaxTableBlobBufferSize = 1;
    engine.SetSettings(settings);
  }
  TDataSession* session = engine.CreateSession();
  TDataDirectory* database = session->OpenDataDirectory("Kill", WinPath(Args.Folder) + "\\");
  // From here on every write may be the last one.
  write_seam::KillAt(Args.KillAt, Args.Seed);
  const bool exclusive = Args.Mode == kExclusive;
  // The table as this child finds it, after any rollback its open made.
  const TReadResult found = ReadTable(database, exclusive);
  if (!found.Opened) {
    log.Line("O " + found.OpenError);
    return;
  }
  log.Line("S " + std::to_string(Digest(found.State)));

  TDataCursor c(database);
  c.SetTableName(kTableName);
  c.Exclusive = exclusive;
  c.OpenCursor();
  if (spilled) c.Table->SetTransactionHeldSize(1);
  std::vector<Byte> r(c.RecordSize);
  std::mt19937 random(Args.Seed);
  Integer nextId = Args.Run * 1000;
  Integer batch = 0;
  bool inTransaction = false;
  for (Integer n = 0; n < kOpsPerChild; ++n) {
    if (Args.Mode == kTransactions && !inTransaction && random() % 3 == 0) {
      database->StartTransaction(false);
      inTransaction = true;
      log.Line("T");
    }
    TOperation op;
    const Integer count = c.GetTableRecordCount();
    const unsigned pick = random() % 10;
    op.Kind = count == 0 || pick < 5 ? 'A' : pick < 8 ? 'M' : 'D';
    if (op.Kind != 'A') {
      c.SetIndexNo(0);
      const bool there = c.SetToRecNo(1 + static_cast<Integer>(random() % static_cast<unsigned>(count)));
      if (!there || c.GetCurrentRecord(r.data(), false) != ROVADA_NONE) op.Kind = 'A';
      bool isNull = true;
      if (op.Kind != 'A') c.GetField(kFieldId, r.data(), isNull, &op.Id);
    }
    if (op.Kind == 'A') op.Id = ++nextId;
    op.Row.Name = "N" + std::to_string(random() % 37);
    op.Row.Value = static_cast<Integer>(random() % 50);
    op.MemoSeed = static_cast<unsigned>(random());
    op.Row.Memo = MemoText(op.MemoSeed, static_cast<Integer>(random() % 3 == 0 ? 0 : random() % 400));
    log.Line("B " + op.Line());
    if (op.Kind == 'A') {
      c.InitRecord(r.data());
      c.PutField(kFieldId, r.data(), false, false, &op.Id);
      PutRow(c, r, op.Row);
      c.AppendRecord(r.data(), true, false, false, false, true);
    } else if (op.Kind == 'M') {
      c.GetCurrentRecord(r.data(), true);
      PutRow(c, r, op.Row);
      c.ModifyRecord(r.data(), true, false, true);
    } else {
      c.DeleteRecord(r.data(), true);
    }
    c.FreeAllBlobs(true, false);
    log.Line("E");
    ++batch;
    if (exclusive && random() % 6 == 0) {
      c.FlushBuffers(true, false, true, true, true);
      log.Line("F");
      batch = 0;
    }
    if (inTransaction && random() % 4 == 0) {
      database->CommitTransaction(false, true, false);
      inTransaction = false;
      log.Line("C");
    }
  }
  if (inTransaction) {
    database->CommitTransaction(false, true, false);
    log.Line("C");
  }
  c.CloseCursor(false);
  if (exclusive) log.Line("F");
  log.Line("X");
  engine.FreeSessions();
}

// ---- The log, read back ----

// What the table may hold after a run: every finished operation, and the unit in flight wholly or not at all.
struct TCandidates {
  std::vector<TState> States;

  // The child's finished operations of one run applied; the open unit (an unfinished post, the ops since the
  // last flush of an exclusive open, an uncommitted transaction) may or may not be there.
  void ApplyRun(const std::vector<std::string>& Lines, std::string& Problem) {
    Integer mode = kShared;
    std::vector<TOperation> group;  // ops of the open exclusive batch or transaction
    bool grouping = false;
    std::optional<TOperation> open;
    auto applyAll = [&](const std::vector<TOperation>& Ops) {
      std::vector<TState> next;
      for (TState s : States) {
        bool ok = true;
        for (const TOperation& op : Ops) ok = ok && op.Apply(s);
        if (ok) next.push_back(std::move(s));
      }
      States = std::move(next);
    };
    for (const std::string& line : Lines) {
      std::istringstream in(line);
      std::string tag;
      in >> tag;
      if (tag == "R") {
        in >> mode;
        grouping = mode == kExclusive;
      } else if (tag == "S") {
        std::uint64_t digest = 0;
        in >> digest;
        // The child saw the table: only the candidates with its content stay.
        std::vector<TState> next;
        for (const TState& s : States) {
          if (Digest(s) == digest) next.push_back(s);
        }
        if (next.empty()) Problem = "the child found a table that holds neither the finished operations alone "
                                    "nor with the unit in flight";
        States = std::move(next);
      } else if (tag == "B") {
        open = TOperation::Parse(in);
      } else if (tag == "E") {
        if (grouping) group.push_back(*open);
        else applyAll({*open});
        open.reset();
      } else if (tag == "T") {
        grouping = true;
      } else if (tag == "F" || tag == "C") {
        applyAll(group);
        group.clear();
        grouping = mode == kExclusive;
      }
    }
    // The unit in flight: a started post outside a group, or the whole open group with its started op.
    std::vector<TOperation> flight = group;
    if (open) flight.push_back(*open);
    if (!grouping && !open) return;
    if (flight.empty()) return;
    std::vector<TState> with;
    for (TState s : States) {
      bool ok = true;
      for (const TOperation& op : flight) ok = ok && op.Apply(s);
      if (ok) with.push_back(std::move(s));
    }
    States.insert(States.end(), with.begin(), with.end());
  }
};

// How the table differs from the nearest state it may hold, for the report.
std::string Difference(const std::vector<TState>& Candidates, const TState& Table) {
  std::string best;
  size_t bestCount = SIZE_MAX;
  for (const TState& s : Candidates) {
    std::ostringstream out;
    size_t count = 0;
    for (const auto& e : s) {
      auto it = Table.find(e.first);
      if (it == Table.end()) out << " missing " << e.first, ++count;
      else if (!(it->second == e.second))
        out << " changed " << e.first << " (memo " << it->second.Memo.size() << " for " << e.second.Memo.size()
            << ")", ++count;
    }
    for (const auto& e : Table) {
      if (s.count(e.first) == 0) out << " extra " << e.first, ++count;
    }
    if (count < bestCount) bestCount = count, best = out.str();
  }
  return Candidates.empty() ? "no state fits the log" : best.substr(best.empty() ? 0 : 1);
}

std::vector<std::string> ReadLines(const std::string& Path, size_t& Consumed) {
  std::ifstream in(Path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t at = Consumed;
  for (;;) {
    const size_t end = all.find('\n', at);
    if (end == std::string::npos) break;
    lines.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  // A line the kill cut short is dropped; the next child's lines follow it.
  Consumed = all.size();
  return lines;
}

// ---- The test ----

class TableKillTest : public cursor_test::CursorTest {
 protected:
  // Starts a copy of this binary as the child writer and waits for it; true when it was killed.
  bool RunChildProcess(const TChildArgs& Args) {
    std::string filter = "--gtest_filter=TableKillChild.WritesUntilKilled";
    std::string self = "/proc/self/exe";
    std::vector<char*> argv = {&self[0], &filter[0], nullptr};
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, kChildVariable, std::strlen(kChildVariable)) != 0) variables.emplace_back(*e);
    }
    std::ostringstream value;
    value << kChildVariable << '=' << Args.Folder << '|' << Args.Mode << '|' << Args.Seed << '|' << Args.KillAt
          << '|' << Args.Log << '|' << Args.Run;
    variables.push_back(value.str());
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's test output is not this test's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(0, spawned);
    if (spawned != 0) return false;
    int status = 0;
    EXPECT_EQ(child, waitpid(child, &status, 0));
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child writer failed on its own";
    return false;
  }
};

Integer SettingOr(const char* Name, Integer Default) {
  const char* value = std::getenv(Name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : Default;
}

TEST_F(TableKillTest, AKilledWriterLeavesEveryFinishedOperationAndNoHalfUnit) {
  MakeTable(kTableName, KillSpec(), FolderDatabase);
  const Integer kills = SettingOr("TABLE_KILL_COUNT", 30);
  const unsigned seed = static_cast<unsigned>(SettingOr("TABLE_KILL_SEED", 20240601));
  std::mt19937 random(seed);
  const std::string folder = HostPath(Folder);
  const std::string logPath = folder + "/kill.log";
  size_t consumed = 0;
  TCandidates candidates;
  candidates.States = {TState()};
  Integer killed = 0, failedOpens = 0, disagreements = 0, unreadable = 0, lost = 0;
  std::string firstProblem;
  for (Integer run = 1; killed < kills && run <= kills * 3; ++run) {
    TChildArgs args;
    args.Folder = folder;
    args.Mode = static_cast<Integer>(random() % 3);
    args.Seed = static_cast<unsigned>(random());
    // Most kills land inside the child's writes; some beyond them let it finish.
    args.KillAt = 1 + static_cast<long>(random() % 400);
    args.Log = logPath;
    args.Run = run;
    if (RunChildProcess(args)) ++killed;
    std::string problem;
    const std::vector<std::string> lines = ReadLines(logPath, consumed);
    for (const std::string& line : lines) {
      if (line.rfind("O ", 0) == 0) {
        ++failedOpens;
        problem = "the child could not open the table: " + line.substr(2);
      }
    }
    candidates.ApplyRun(lines, problem);
    // Every other run this process checks the table itself (and rolls back what the kill left); otherwise the
    // next child does.
    if (random() % 2 == 0 || killed == kills) {
      const TReadResult read = ReadTable(FolderDatabase, false);
      if (!read.Opened) {
        ++failedOpens;
        problem = "the table does not open: " + read.OpenError;
      } else {
        disagreements += read.IndexDisagreements;
        unreadable += read.UnreadableMemos;
        std::vector<TState> next;
        for (const TState& s : candidates.States) {
          if (s == read.State) next.push_back(s);
        }
        if (next.empty()) {
          ++lost;
          problem = "the table holds neither the finished operations alone nor with the unit in flight (" +
                    Difference(candidates.States, read.State) + ")";
          next = {read.State};
        }
        candidates.States = {next.front()};
      }
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().rfind(".unnamed-", 0) == 0) problem = "a spill file was left behind";
    }
    if (candidates.States.empty()) {
      ++lost;
      candidates.States = {ReadTable(FolderDatabase, false).State};
    }
    if (!problem.empty() && std::getenv("TABLE_KILL_DUMP") != nullptr) {
      for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
    }
    if (!problem.empty() && firstProblem.empty())
      firstProblem = "run " + std::to_string(run) + " (mode " + std::to_string(args.Mode) + ", kill at " +
                     std::to_string(args.KillAt) + "): " + problem;
  }
  std::printf("[ kills ] %d kills: %d tables that failed to open, %d index/data disagreements, %d unreadable "
              "memos, %d runs that lost finished operations\n",
              killed, failedOpens, disagreements, unreadable, lost);
  EXPECT_EQ(kills, killed);
  EXPECT_EQ(0, failedOpens);
  EXPECT_EQ(0, disagreements);
  EXPECT_EQ(0, unreadable);
  EXPECT_EQ(0, lost);
  EXPECT_EQ("", firstProblem);
}

// The child writer: runs only inside the process the test above starts.
class TableKillChild : public ::testing::Test {};

TEST_F(TableKillChild, WritesUntilKilled) {
  const char* value = std::getenv(kChildVariable);
  if (value == nullptr) GTEST_SKIP() << "only run by the kill test";
  std::vector<std::string> parts;
  std::istringstream in(value);
  for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
  ASSERT_EQ(6u, parts.size());
  TChildArgs args;
  args.Folder = parts[0];
  args.Mode = std::atoi(parts[1].c_str());
  args.Seed = static_cast<unsigned>(std::strtoul(parts[2].c_str(), nullptr, 10));
  args.KillAt = std::atol(parts[3].c_str());
  args.Log = parts[4];
  args.Run = std::atoi(parts[5].c_str());
  RunChild(args);
}

}  // namespace
