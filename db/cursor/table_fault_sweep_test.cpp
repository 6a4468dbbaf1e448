// Every operation that writes a table, swept over its file calls under the fault layer: for each call of the
// operation (write, sync, truncate, rename, delete, lock) a child process of this test binary runs the
// operation with that call failing (EIO, ENOSPC, a write that stops short on a full disk), dying there, or
// cutting the power there (every file as at its last sync). Afterwards this process, a new one, must find the
// table opening, verifying sound, every index showing the same records, and its content exactly as before the
// operation or as after it; a failure must be reported (and then the child must go on reading the table), a
// success must have left the table as after; an operation that promises the disk (a commit with the flush
// flag, an exclusive flush, a session that flushes every write) must leave it as after a power cut right after
// it returned.
//
// By default a few calls of each operation are tried; with TAVELIN_STRESS (`make stress`) every call, on plain
// and encrypted tables. FAULT_SWEEP_POINTS sets the number of calls tried per fault kind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/write_seam_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/backup_file.h"
#include "db/storage/blob_file.h"
#include "platform/rtl/host_path.h"

namespace {

namespace fs = std::filesystem;
using write_seam::TFault;

constexpr const char* kChildVariable = "FAULT_SWEEP_CHILD";
constexpr const char* kTableName = "T";
constexpr const char* kPassword = "sweep";
constexpr Integer kFieldId = 1;
constexpr Integer kFieldName = 2;
constexpr Integer kFieldValue = 3;
constexpr Integer kFieldMemo = 4;

std::string Memo(Integer Id, Integer Length) {
  std::string s(static_cast<size_t>(Length), 'a');
  for (Integer i = 0; i < Length; ++i) s[static_cast<size_t>(i)] = static_cast<char>('a' + (Id * 7 + i) % 26);
  return s;
}

// ---- One session on a folder ----

struct TWorld {
  explicit TWorld(const std::string& Folder, bool Encrypted) {
    InstallDataTableFactory();
    Session = Engine.CreateSession();
    if (Encrypted) Session->AddPassword(kPassword);
    Database = Session->OpenDataDirectory("Sweep", WinPath(Folder) + "\\");
  }
  ~TWorld() {
    try {
      Engine.FreeSessions();
    } catch (const Exception&) {
      // A session that cannot close after a failed write still lets the process go on.
    }
  }
  TDataEngine Engine;
  TDataSession* Session = nullptr;
  TDataDirectory* Database = nullptr;
};

std::vector<TFieldDescriptor> Fields(Word NameSize) {
  return {cursor_test::Field(kFieldId, "Id", ftInteger), cursor_test::Field(kFieldName, "Name", ftString, NameSize),
          cursor_test::Field(kFieldValue, "Value", ftInteger),
          cursor_test::Field(kFieldMemo, "Memo", ftBlob, 0, fstMemo)};
}

std::vector<TIndexDescriptor> Descriptors() {
  std::vector<TIndexDescriptor> d(kIndexSlotCount);
  d[0] = cursor_test::Index("", {kFieldId}, true);
  d[1] = cursor_test::Index("ByName", {kFieldName});
  d[2] = cursor_test::Index("ByValue", {kFieldValue});
  return d;
}

void CreateSweepTable(TWorld& W, bool Encrypted) {
  TDataCursor c(W.Database);
  c.SetTableName(kTableName);
  c.Exclusive = true;
  std::vector<TFieldDescriptor> fields = Fields(24);
  std::vector<TIndexDescriptor> descriptors = Descriptors();
  c.CreateTable(0, 0, false, descriptors.data(), 2, fields.data(), static_cast<Integer>(fields.size()), true,
                TCharSet(), TCharSet(), nullptr, -1, 64, 1024, "", Encrypted ? kPassword : "", Encrypted, 0);
}

void PutRow(TDataCursor& C, std::vector<Byte>& R, const std::string& Name, Integer Value, const std::string& Text) {
  C.PutField(kFieldName, R.data(), false, false, Name.c_str());
  C.PutField(kFieldValue, R.data(), false, false, &Value);
  Integer size = -1;
  C.OpenBlob(kFieldMemo, R.data(), false, size, false, false, kBlobOpenWrite);
  C.TruncateBlob(kFieldMemo, R.data(), false, 0);
  if (!Text.empty()) C.PutBlob(kFieldMemo, R.data(), false, static_cast<Integer>(Text.size()), Text.data(), 0);
}

void Append(TDataCursor& C, Integer Id, Integer MemoLength) {
  std::vector<Byte> r(C.RecordSize);
  C.InitRecord(r.data());
  C.PutField(kFieldId, r.data(), false, false, &Id);
  PutRow(C, r, "N" + std::to_string(Id % 7), Id % 5, Memo(Id, MemoLength));
  C.AppendRecord(r.data(), true, false, false, false, true);
  C.FreeAllBlobs(true, false);
}

// Puts the cursor on the record Id (primary order); false when there is none.
bool Find(TDataCursor& C, Integer Id, std::vector<Byte>& R) {
  C.SetIndexNo(0);
  C.SetToBegin();
  while (C.GetNextRecord(R.data()) == ROVADA_NONE) {
    Integer id = 0;
    bool isNull = true;
    C.GetField(kFieldId, R.data(), isNull, &id);
    if (id == Id) return true;
  }
  return false;
}

void Modify(TDataCursor& C, Integer Id, Integer MemoLength) {
  std::vector<Byte> r(C.RecordSize);
  if (!Find(C, Id, r)) return;
  C.GetCurrentRecord(r.data(), true);
  PutRow(C, r, "M" + std::to_string(Id), Id + 100, Memo(Id + 1, MemoLength));
  C.ModifyRecord(r.data(), true, false, true);
  C.FreeAllBlobs(true, false);
}

void Delete(TDataCursor& C, Integer Id) {
  std::vector<Byte> r(C.RecordSize);
  if (!Find(C, Id, r)) return;
  C.DeleteRecord(r.data(), true);
}

void Fill(TWorld& W, Integer First, Integer Count) {
  TDataCursor c(W.Database);
  c.SetTableName(kTableName);
  c.OpenCursor();
  for (Integer id = First; id < First + Count; ++id) Append(c, id, id % 3 == 0 ? 0 : 40 + id * 13);
  c.CloseCursor(false);
}

// ---- Reading a table back ----

struct TDump {
  bool Exists = false;
  bool Sound = false;
  std::string Problem;  // empty when the table opened, read and every index agreed
  std::string Text;     // definitions and rows
};

TDump ReadDump(const std::string& Folder, bool Encrypted) {
  TDump dump;
  TWorld w(Folder, Encrypted);
  if (!w.Database->TableExists(kTableName, false, false)) return dump;
  dump.Exists = true;
  std::ostringstream text;
  try {
    TDataCursor c(w.Database);
    c.SetTableName(kTableName);
    c.OpenCursor();
    for (Integer n = 1; n <= c.FieldCount; ++n) {
      const TCursorField* f = c.GetFieldDefinition(n);
      text << "field " << f->Name << ' ' << static_cast<Integer>(f->DataType) << ' ' << f->Size << '\n';
    }
    const Integer indexes = c.Table->GetSecondaryIndexCount();
    text << "count " << c.GetTableRecordCount() << '\n';
    std::vector<Byte> r(c.RecordSize);
    std::vector<std::set<Integer>> seen(static_cast<size_t>(indexes + 1));
    for (Integer slot = 0; slot <= indexes; ++slot) {
      text << "index " << c.Table->GetIndexDefinition(slot).Name() << '\n';
      c.SetIndexNo(slot);
      c.SetToBegin();
      while (c.GetNextRecord(r.data()) == ROVADA_NONE) {
        Integer id = 0, value = 0;
        bool isNull = true;
        c.GetField(kFieldId, r.data(), isNull, &id);
        if (!seen[static_cast<size_t>(slot)].insert(id).second) dump.Problem = "a record twice in an index";
        if (slot != 0) continue;
        char name[40] = {};
        c.GetField(kFieldName, r.data(), isNull, name);
        c.GetField(kFieldValue, r.data(), isNull, &value);
        Integer size = -1;
        c.OpenBlob(kFieldMemo, r.data(), false, size, false, false, kBlobOpenRead);
        std::string memo(static_cast<size_t>(std::max<Integer>(size, 0)), '\0');
        Integer got = 0;
        if (size > 0) c.GetBlob(kFieldMemo, r.data(), false, got, size, memo.data(), 0);
        c.FreeBlob(kFieldMemo, r.data(), false, false);
        if (got != std::max<Integer>(size, 0)) dump.Problem = "a memo that cannot be read";
        text << id << ' ' << name << ' ' << value << ' ' << memo << '\n';
      }
      if (seen[static_cast<size_t>(slot)] != seen[0]) dump.Problem = "the indexes show different records";
    }
    c.CloseCursor(false);
  } catch (const Exception& e) {
    dump.Problem = "reading: " + e.Message();
    return dump;
  }
  dump.Text = text.str();
  try {
    TDataCursor v(w.Database);
    v.SetTableName(kTableName);
    v.Exclusive = true;
    dump.Sound = v.RepairTable(true, false, false, false, 0, 0);
  } catch (const Exception& e) {
    dump.Problem = "verifying: " + e.Message();
  }
  return dump;
}

// ---- The operations ----

struct TContext {
  TWorld& W;
  std::string Folder;
  bool Encrypted;
  // The operation's promise is kept here: what it reported is on the disk (a power cut follows at once).
  std::function<void()> Durable;
};

TDataCursor* NewCursor(TContext& X, std::unique_ptr<TDataCursor>& Holder, bool Exclusive) {
  Holder = std::make_unique<TDataCursor>(X.W.Database);
  Holder->SetTableName(kTableName);
  Holder->Exclusive = Exclusive;
  return Holder.get();
}

std::string BackupName(const std::string& Folder) { return Folder + "/sweep.rbk"; }

struct TOperation {
  const char* Name;
  // Makes the table the operation starts from (after the common fill of rows 1 .. 12).
  std::function<void(TWorld&, const std::string& Folder, bool Encrypted)> Prepare;
  std::function<void(TContext&)> Run;
  // The table as the operation leaves it may be damaged before (a repair's starting point).
  bool BeforeUnsound = false;
  // What the operation reported is on the disk when it returns (a swap of the table's files).
  bool DurableAtEnd = false;
};

void ChangeRows(TDataCursor& C) {
  Append(C, 101, 300);
  Append(C, 102, 0);
  Modify(C, 4, 500);
  Delete(C, 6);
}

std::vector<TIndexDescriptor> AlteredDescriptors() { return Descriptors(); }

const std::vector<TOperation>& Operations() {
  static const std::vector<TOperation> operations = {
      {"Commit", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, false);
         c->OpenCursor();
         X.W.Database->StartTransaction(false);
         ChangeRows(*c);
         X.W.Database->CommitTransaction(false, true, false);
         c->CloseCursor(false);
       }},
      {"CommitWithFlush", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, false);
         c->OpenCursor();
         X.W.Database->StartTransaction(false);
         ChangeRows(*c);
         X.W.Database->CommitTransaction(true, true, false);
         X.Durable();
         c->CloseCursor(false);
       }},
      {"AutocommitPost", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, false);
         c->OpenCursor();
         Append(*c, 101, 200);
         c->CloseCursor(false);
       }},
      {"PostFlushingEveryWrite", nullptr,
       [](TContext& X) {
         X.W.Session->SetForceBufferFlush(true);
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, false);
         c->OpenCursor();
         Modify(*c, 5, 700);
         X.Durable();
         c->CloseCursor(false);
       }},
      {"BlobPost", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, false);
         c->OpenCursor();
         Modify(*c, 2, 2500);
         c->CloseCursor(false);
       }},
      {"ExclusiveFlush", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, true);
         c->OpenCursor();
         ChangeRows(*c);
         // As the data set flushes an exclusive table.
         c->FlushBuffers(true, false, true, true, true, true);
         c->FlushOSBuffers();
         X.Durable();
         c->CloseCursor(false);
       }},
      {"ExclusiveClose", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, true);
         c->OpenCursor();
         ChangeRows(*c);
         c->CloseCursor(false);
       }},
      {"IndexBuild", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, true);
         c->OpenCursor();
         TIndexDescriptor d = cursor_test::Index("ByBoth", {kFieldValue, kFieldName});
         c->AddSecondaryIndex(d, false, false, false);
         // As the statement closes it: a forced close reports nothing, so the build must have.
         c->CloseCursor(true);
       }},
      {"Alter", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, true);
         std::vector<TFieldDescriptor> fields = Fields(30);
         std::vector<TIndexDescriptor> descriptors = AlteredDescriptors();
         c->AlterTable(0, 0, 0, X.Encrypted, X.Encrypted ? kPassword : "", "", 1024, 64, -1, fields.data(),
                       static_cast<Integer>(fields.size()), descriptors.data(), 2, nullptr, TCharSet(), TCharSet(),
                       true, false, false);
       },
       false, true},
      {"Repair",
       [](TWorld& W, const std::string&, bool) {
         // A record count that the records do not bear out: the repair mends the header.
         TDataCursor c(W.Database);
         c.SetTableName(kTableName);
         c.Exclusive = true;
         c.OpenCursor();
         c.Table->SetRecordCount(c.Table->GetRecordCount() + 3);
         c.Table->FlushBuffers(false, true);
         c.CloseCursor(false);
       },
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, true);
         c->RepairTable(false, false, false, false, 0, 0);
       },
       true},
      {"Optimize", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, true);
         c->OptimizeTable("ByName", true, 0);
       },
       false, true},
      {"Backup", nullptr,
       [](TContext& X) {
         const std::string name = BackupName(X.Folder);
         if (!BackupDatabase(*X.W.Database, WinPath(name), "sweep", 6, {kTableName}))
           RaiseEngineError(kWriteErrorCode, "backup failed");
         AnsiString description;
         std::vector<AnsiString> names;
         TDateTime date = 0;
         if (!GetBackupInfo(*X.W.Database, WinPath(name), description, names, date) || names.size() != 1)
           ADD_FAILURE() << "a backup that reported success cannot be read";
       },
       false, true},
      {"Restore",
       [](TWorld& W, const std::string& Folder, bool) {
         // The backup holds rows 1 .. 12; the table gets more rows and a changed one after it.
         if (!BackupDatabase(*W.Database, WinPath(BackupName(Folder)), "sweep", 0, {kTableName}))
           throw Exception("the backup for the restore failed");
         TDataCursor c(W.Database);
         c.SetTableName(kTableName);
         c.OpenCursor();
         Append(c, 50, 900);
         Modify(c, 3, 100);
         c.CloseCursor(false);
       },
       [](TContext& X) {
         if (!RestoreDatabase(*X.W.Database, WinPath(BackupName(X.Folder)), {kTableName}))
           RaiseEngineError(kWriteErrorCode, "restore failed");
       },
       false, true},
      {"Empty", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, true);
         c->OpenCursor();
         c->EmptyTable();
         c->CloseCursor(false);
       }},
      {"Drop", nullptr,
       [](TContext& X) {
         std::unique_ptr<TDataCursor> h;
         TDataCursor* c = NewCursor(X, h, true);
         c->DeleteTable();
       }},
  };
  return operations;
}

const TOperation* FindOperation(const std::string& Name) {
  for (const TOperation& op : Operations()) {
    if (Name == op.Name) return &op;
  }
  return nullptr;
}

// ---- The child ----

struct TChildResult {
  bool Ran = false;      // the child wrote its result (it was not killed)
  bool Reached = false;  // the fault's call came
  bool Succeeded = false;
  std::string Error;
  long Calls = 0;
  bool ReadAfterwards = false;
};

std::vector<std::string> Split(const std::string& Text) {
  std::vector<std::string> parts;
  std::stringstream in(Text);
  std::string part;
  while (std::getline(in, part, '|')) parts.push_back(part);
  return parts;
}

class TableFaultSweepChild : public ::testing::Test {};

TEST_F(TableFaultSweepChild, RunsOneOperation) {
  const char* value = std::getenv(kChildVariable);
  if (value == nullptr) GTEST_SKIP();
  // folder | result file | operation | fault | ordinal | seed | encrypted
  const std::vector<std::string> a = Split(value);
  ASSERT_EQ(7u, a.size());
  const std::string folder = a[0];
  const TOperation* op = FindOperation(a[2]);
  ASSERT_NE(nullptr, op);
  const auto fault = static_cast<TFault>(std::stoi(a[3]));
  const long ordinal = std::stol(a[4]);
  const bool encrypted = a[6] == "1";
  TChildResult result;
  {
    TWorld w(folder, encrypted);
    TContext x{w, folder, encrypted, [fault] {
                 if (fault == TFault::PowerCut && !write_seam::FaultReached()) write_seam::PowerCutNow();
               }};
    write_seam::ArmFault(ordinal, fault, static_cast<unsigned>(std::stoul(a[5])), folder);
    try {
      op->Run(x);
      result.Succeeded = true;
    } catch (const Exception& e) {
      result.Error = e.Message();
    }
    // A power cut that did not come during the operation comes right after it.
    if (fault == TFault::PowerCut && !write_seam::FaultReached()) {
      if (result.Succeeded && op->DurableAtEnd) x.Durable();
      write_seam::PowerCutNow();
    }
    result.Reached = write_seam::FaultReached();
    if (result.Reached) result.Error = std::string("at a ") + write_seam::CallName(write_seam::FaultCall()) + ": " + result.Error;
    result.Calls = write_seam::CallCount();
    write_seam::ClearHook();
  }
  // The process goes on after a failure: a new session reads the table as it now stands.
  try {
    TWorld w(folder, encrypted);
    if (w.Database->TableExists(kTableName, false, false)) {
      TDataCursor c(w.Database);
      c.SetTableName(kTableName);
      c.OpenCursor();
      c.GetTableRecordCount();
      c.CloseCursor(false);
    }
    result.ReadAfterwards = true;
  } catch (const Exception& e) {
    result.Error += " / afterwards: " + e.Message();
  }
  std::ofstream out(a[1]);
  out << result.Reached << ' ' << result.Succeeded << ' ' << result.Calls << ' ' << result.ReadAfterwards << '\n'
      << result.Error << '\n';
}

// ---- The sweep ----

std::string HostFolderOf(const AnsiString& WindowsFolder) {
  std::string host = HostPath(WindowsFolder);
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

struct TSweepCase {
  const char* Operation;
  bool Encrypted;
};

// One engine per process: every step here makes its own and lets it go (TWorld).
class TableFaultSweepTest : public ::testing::TestWithParam<TSweepCase> {
 protected:
  void SetUp() override {
    static int counter = 0;
    const AnsiString folder = "C:\\sweep_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "\\";
    ForceDirectories(folder);
    Root = HostFolderOf(folder);
    Pristine = Root + "/pristine";
    Work = Root + "/work";
    fs::create_directories(Pristine);
    const TOperation* op = FindOperation(GetParam().Operation);
    {
      TWorld w(Pristine, GetParam().Encrypted);
      CreateSweepTable(w, GetParam().Encrypted);
      Fill(w, 1, 12);
      if (op->Prepare) op->Prepare(w, Pristine, GetParam().Encrypted);
    }
    Before = ReadDump(Pristine, GetParam().Encrypted);
    ASSERT_TRUE(Before.Problem.empty()) << Before.Problem;
    ASSERT_TRUE(Before.Sound || op->BeforeUnsound);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }

  void Lay() {
    fs::remove_all(Work);
    fs::create_directories(Work);
    for (const auto& entry : fs::directory_iterator(Pristine)) fs::copy(entry.path(), Work / entry.path().filename());
  }

  TChildResult RunChild(TFault Fault, long Ordinal, int& Status) {
    Lay();
    const std::string resultFile = Root + "/result";
    fs::remove(resultFile);
    std::ostringstream value;
    value << Work << '|' << resultFile << '|' << GetParam().Operation << '|' << static_cast<int>(Fault) << '|'
          << Ordinal << '|' << (Ordinal * 2654435761u + 17) << '|' << (GetParam().Encrypted ? 1 : 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = Root + "/child.log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t child = StartChildTest("TableFaultSweepChild.RunsOneOperation", kChildVariable, value.str(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    Status = WaitForChildTest(child);
    TChildResult result;
    std::ifstream in(resultFile);
    if (in >> result.Reached >> result.Succeeded >> result.Calls >> result.ReadAfterwards) {
      result.Ran = true;
      in.ignore();
      std::getline(in, result.Error);
    }
    if (Status != 0 && Status != 128 + SIGKILL) {
      std::ifstream childLog(log);
      ADD_FAILURE() << "the child ended with " << Status << ":\n" << childLog.rdbuf();
    }
    return result;
  }

  // The table must be as before or as after; Expected narrows that to one.
  void Check(const std::string& What, const TDump& Found, const TDump* Expected) {
    SCOPED_TRACE(What);
    const TOperation* op = FindOperation(GetParam().Operation);
    if (Found.Exists && !Found.Problem.empty()) {
      ADD_FAILURE() << "the table is damaged: " << Found.Problem;
      return;
    }
    const bool isBefore = Found.Exists == Before.Exists && Found.Text == Before.Text;
    const bool isAfter = Found.Exists == After.Exists && Found.Text == After.Text;
    if (Expected != nullptr) {
      EXPECT_TRUE(Found.Exists == Expected->Exists && Found.Text == Expected->Text)
          << (isBefore ? "found as before the operation" : "found neither before nor after") << "\n"
          << Found.Text;
    } else {
      EXPECT_TRUE(isBefore || isAfter) << "neither before nor after:\n" << Found.Text;
    }
    if (Found.Exists && !(isBefore && op->BeforeUnsound)) {
      EXPECT_TRUE(Found.Sound) << "the table does not verify";
    }
  }

  // Only the table's own files, the folder's lock file and the backup of the backup and restore operations.
  void ExpectNothingLeft(const std::string& What) {
    for (const auto& entry : fs::directory_iterator(Work)) {
      const std::string name = entry.path().filename().string();
      const bool known = name == "T.dat" || name == "T.idx" || name == "T.blb" || name == "rovada.lck" ||
                         name == "sweep.rbk";
      EXPECT_TRUE(known) << What << ": " << name << " left behind";
    }
  }

  std::string Root, Pristine, Work;
  TDump Before, After;
};

long Points() {
  const char* points = std::getenv("FAULT_SWEEP_POINTS");
  if (points != nullptr) return std::max(1L, std::atol(points));
  return std::getenv("TAVELIN_STRESS") != nullptr ? 0 : 2;  // 0: every call
}

TEST_P(TableFaultSweepTest, AFailureKillOrPowerCutAtAnyFileCallLeavesTheTableBeforeOrAfter) {
  int status = 0;
  // The operation without a fault: the table after it, and the calls it makes.
  const TChildResult clean = RunChild(TFault::None, 0, status);
  ASSERT_TRUE(clean.Ran && clean.Succeeded) << clean.Error;
  After = ReadDump(Work, GetParam().Encrypted);
  ASSERT_TRUE(After.Problem.empty()) << After.Problem;
  ASSERT_TRUE(!After.Exists || After.Sound);
  const bool dropped = std::string(GetParam().Operation) == "Drop";
  // A backup changes no table, an optimization only where the records lie.
  const bool backup = std::string(GetParam().Operation) == "Backup" || std::string(GetParam().Operation) == "Optimize";
  ASSERT_TRUE(dropped || backup || After.Text != Before.Text) << "the operation changed nothing";
  const long calls = clean.Calls;
  ASSERT_GT(calls, 0);
  const long points = Points();
  std::vector<long> ordinals;
  if (points == 0 || points >= calls) {
    for (long n = 1; n <= calls; ++n) ordinals.push_back(n);
  } else {
    for (long i = 0; i < points; ++i) ordinals.push_back(1 + (calls - 1) * (2 * i + 1) / (2 * points));
  }
  const TFault faults[] = {TFault::Eio, TFault::NoSpace, TFault::ShortWrite, TFault::Kill, TFault::PowerCut};
  const char* names[] = {"EIO", "ENOSPC", "short write", "kill", "power cut"};
  Integer tried = 0;
  for (size_t f = 0; f < 5; ++f) {
    for (const long n : ordinals) {
      const std::string what = std::string(names[f]) + " at call " + std::to_string(n) + " of " + std::to_string(calls);
      const TChildResult r = RunChild(faults[f], n, status);
      ++tried;
      const TDump found = ReadDump(Work, GetParam().Encrypted);
      const bool died = faults[f] == TFault::Kill || faults[f] == TFault::PowerCut;
      if (!died) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(r.Ran) << "the child did not go on after the failure";
        EXPECT_TRUE(r.ReadAfterwards) << r.Error;
      }
      // A success leaves the table as after, whatever failed on the way.
      Check(what, found, r.Ran && r.Succeeded ? &After : nullptr);
      // A process that went on after the failure cleaned up behind itself.
      if (!died) ExpectNothingLeft(what + " (" + r.Error + ")");
    }
    // Past the operation's last call: a power cut right after it returned (at the point it promises the disk,
    // when it makes one) finds it whole.
    if (faults[f] == TFault::PowerCut) {
      // The child cuts the power at the point the operation promises the disk (then it must be as after), or
      // once it returned (then as before or after).
      const TOperation* op = FindOperation(GetParam().Operation);
      RunChild(TFault::PowerCut, calls + 1000000, status);
      const TDump found = ReadDump(Work, GetParam().Encrypted);
      const bool promised = op->DurableAtEnd || std::string(op->Name) == "CommitWithFlush" ||
                            std::string(op->Name) == "PostFlushingEveryWrite" ||
                            std::string(op->Name) == "ExclusiveFlush";
      Check("power cut after the operation returned", found, promised ? &After : nullptr);
      if (std::string(op->Name) == "Backup") {
        TWorld w(Work, GetParam().Encrypted);
        AnsiString description;
        std::vector<AnsiString> names;
        TDateTime date = 0;
        EXPECT_TRUE(GetBackupInfo(*w.Database, WinPath(BackupName(Work)), description, names, date))
            << "the backup is gone after a power cut";
      }
    }
  }
  std::printf("[ fault sweep ] %s%s: %ld calls, %d faults tried\n", GetParam().Operation,
              GetParam().Encrypted ? " (encrypted)" : "", calls, tried);
}

std::vector<TSweepCase> SweepCases() {
  std::vector<TSweepCase> cases;
  for (const TOperation& op : Operations()) {
    cases.push_back({op.Name, false});
    cases.push_back({op.Name, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, TableFaultSweepTest, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<TSweepCase>& Info) {
                           return std::string(Info.param.Operation) + (Info.param.Encrypted ? "Encrypted" : "Plain");
                         });

}  // namespace
