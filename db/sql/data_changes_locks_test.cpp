// The record locks of UPDATE and DELETE as another holder of the table sees them: a second session of this
// process or a second process (a child of this test binary that runs the holder's commands it reads from a
// pipe and answers on another). A statement that changes the whole table may lock it whole instead of record
// by record; what the other holder sees must stay what the record locks showed it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/engine_errors.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_test_support.h"
#include "db/storage/engine_error.h"
#include "db/storage/lock_file.h"
#include "platform/rtl/host_path.h"

namespace {

constexpr const char* kChildVariable = "SQL_CHANGE_LOCK_HOLDER";
constexpr Integer kRows = 20;

// Runs one statement of the holder's session; its first result column of the first row as text, or "" when
// it has no result.
std::string RunSql(TDataDirectory* Database, const std::string& Sql) {
  TQueryStatement statement(Database);
  statement.Prepare(Sql);
  TDataCursor* result = nullptr;
  AnsiString plan;
  statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  if (result == nullptr) return "";
  std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(result->GetRecordSize(), result->RecordSize)), 0);
  result->SetToBegin();
  if (result->GetNextRecord(record.data()) != 0) return "none";
  Byte value[16] = {};
  bool isNull = false;
  result->GetField(1, record.data(), isNull, value);
  if (isNull) return "null";
  if (result->GetFieldDefinition(1)->DataType == kTypeLargeInt) {
    Int64 v = 0;
    std::memcpy(&v, value, sizeof v);
    return std::to_string(v);
  }
  Integer v = 0;
  std::memcpy(&v, value, sizeof v);
  return std::to_string(v);
}

// One command of the other holder: "lock N" (1 when the record lock is had, 0 when refused), "unlock N",
// "sum" (the sum of b as the holder reads it) and "count".
std::string Serve(TDataDirectory* Database, TDataTable* Table, const std::string& Command) {
  const size_t space = Command.find(' ');
  const std::string verb = Command.substr(0, space);
  const Integer n = space == std::string::npos ? 0 : std::atoi(Command.c_str() + space + 1);
  if (verb == "lock") {
    // As a cursor's operation does it: inside a read bracket of its own.
    Table->ReadLockAndCheck();
    std::string answer = "1";
    try {
      Table->LockRecord(n);
    } catch (const EEngineError& e) {
      answer = e.ErrorCode() == ROVADA_RECLOCKFAILED ? "0" : "error " + std::to_string(e.ErrorCode());
    }
    Table->ReadUnlock();
    return answer;
  }
  if (verb == "unlock") {
    Table->UnlockRecord(n);
    return "1";
  }
  if (verb == "sum") return RunSql(Database, "SELECT SUM(b) FROM t");
  if (verb == "count") return RunSql(Database, "SELECT COUNT(*) FROM t");
  return "unknown " + Command;
}

// The other holder of table t.
class THolder {
 public:
  virtual ~THolder() = default;
  virtual std::string Ask(const std::string& Command) = 0;
  // Every record from 1 to Last locked and unlocked again: "1" for each one had, "0" for each refused.
  std::string LockEach(Integer Last) {
    std::string answers;
    for (Integer n = 1; n <= Last; ++n) {
      const std::string answer = Ask("lock " + std::to_string(n));
      answers += answer;
      if (answer == "1") Ask("unlock " + std::to_string(n));
    }
    return answers;
  }
};

class TSessionHolder : public THolder {
 public:
  TSessionHolder(TDataEngine& Engine, const AnsiString& Folder) {
    TDataSession* session = Engine.CreateSession();
    session->SetPrivateDir(Folder);
    FDatabase = session->OpenDataDirectory("Other", Folder);
    FTable = dynamic_cast<TDataTable*>(FDatabase->OpenTable("t", "", false));
  }
  std::string Ask(const std::string& Command) override { return Serve(FDatabase, FTable, Command); }

 private:
  TDataDirectory* FDatabase = nullptr;
  TDataTable* FTable = nullptr;
};

// A child process that runs the commands.
class TProcessHolder : public THolder {
 public:
  explicit TProcessHolder(const AnsiString& Folder) : FChild("DataChangeLockHolderChild.AnswersCommands", kChildVariable, HostPath(Folder)) {}
  ~TProcessHolder() override { EXPECT_EQ(0, FChild.Finish()); }
  std::string Ask(const std::string& Command) override { return FChild.Ask(Command); }

 private:
  TCommandChild FChild;
};

// Table t (id, a, b) of kRows rows, b = id, and the other holder named by the parameter; lock waits are
// counted, not slept, so a refused lock answers at once.
class DataChangeLocksTest : public sql_test::SqlTest, public ::testing::WithParamInterface<const char*> {
 protected:
  DataChangeLocksTest() {
    Previous = SetLockWaitRoutine([](Integer) {});
    Session->SetPrivateDir(Folder);
    Run("CREATE TABLE t (id INTEGER, a INTEGER, b INTEGER, PRIMARY KEY (id))");
    for (Integer k = 1; k <= kRows; ++k) {
      Run("INSERT INTO t VALUES (" + std::to_string(k) + ", 0, " + std::to_string(k) + ")");
    }
    if (std::string(GetParam()) == "session") {
      Other = std::make_unique<TSessionHolder>(Engine, Folder);
    } else {
      Other = std::make_unique<TProcessHolder>(Folder);
    }
  }
  ~DataChangeLocksTest() override {
    Other.reset();
    SetLockWaitRoutine(Previous);
  }

  void Run(const std::string& Sql) { RunSql(FolderDatabase, Sql); }

  // The statement's error code, 0 when it ran; Progress is called at each of its progress reports.
  Word Code(const std::string& Sql, const std::function<void(Integer Call, bool& Abort)>& Progress = {}) {
    TQueryStatement statement(FolderDatabase);
    Integer calls = 0;
    statement.SetQueryProgressCallback(nullptr, [&](TObject*, Word, bool& Abort) {
      if (Progress) Progress(++calls, Abort);
    });
    try {
      statement.Prepare(Sql);
      TDataCursor* result = nullptr;
      AnsiString plan;
      statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    } catch (const EEngineError& e) {
      return e.ErrorCode();
    }
    return 0;
  }

  static std::string All(char Answer) { return std::string(static_cast<size_t>(kRows), Answer); }

  TLockWaitRoutine Previous;
  std::unique_ptr<THolder> Other;
};

INSTANTIATE_TEST_SUITE_P(Holders, DataChangeLocksTest, ::testing::Values("session", "process"));

TEST_P(DataChangeLocksTest, ARecordTheOtherHoldsRefusesAWholeTableChangeUntilItIsGivenBack) {
  for (const char* sql : {"UPDATE t SET b = b + 1", "DELETE FROM t"}) {
    SCOPED_TRACE(sql);
    ASSERT_EQ("1", Other->Ask("lock 7"));
    EXPECT_EQ(ROVADA_RECLOCKFAILED, Code(sql));
    EXPECT_EQ("210", Other->Ask("sum"));
    EXPECT_EQ("20", Other->Ask("count"));
    // Nothing of the refused statement stays locked.
    EXPECT_EQ("1", Other->Ask("lock 8"));
    EXPECT_EQ("1", Other->Ask("unlock 8"));
    EXPECT_EQ("1", Other->Ask("unlock 7"));
  }
  EXPECT_EQ(0, Code("UPDATE t SET b = b + 1"));
  EXPECT_EQ("230", Other->Ask("sum"));
}

// While a whole-table change runs, the other is refused the records it changed and reads the rows as they
// were; once it has ended, by its commit, an abort or an error, every record is the other's to lock again,
// also while a cursor of the statement's session keeps the table open (no close lets go of its locks).
TEST_P(DataChangeLocksTest, TheRecordsAreRefusedWhileTheStatementRunsAndFreeWhenItEnds) {
  TDataCursor open(FolderDatabase);
  open.SetTableName("t");
  open.OpenCursor();
  struct Case {
    const char* Sql;
    Integer AbortAt;  // the progress call that stops the statement, 0: none
    Word Code;
    const char* Sum;  // b's sum afterwards
  };
  const Case cases[] = {
      {"UPDATE t SET b = b + 1", 0, 0, "230"},
      {"UPDATE t SET b = b + 1", 5, 0, "230"},  // rolled back: the sum stays that of the first case
      {"UPDATE t SET id = 1", 0, ROVADA_KEYVIOL, "230"},
      {"DELETE FROM t", 4, 0, "230"},
      {"DELETE FROM t", 0, 0, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Sql) + " stopped at " + std::to_string(c.AbortAt));
    const std::string before = Other->Ask("sum");
    std::string during;
    std::string seen;
    const Word code = Code(c.Sql, [&](Integer Call, bool& Abort) {
      if (Call == 3) {
        during = Other->Ask("lock 1") + Other->Ask("lock 2");
        seen = Other->Ask("sum");
      }
      Abort = Call == c.AbortAt;
    });
    EXPECT_EQ(c.Code, code);
    if (c.Code == 0) {
      EXPECT_EQ("00", during);
      EXPECT_EQ(before, seen);
    }
    EXPECT_EQ(c.Sum, Other->Ask("sum"));
    EXPECT_EQ(All('1'), Other->LockEach(kRows));
  }
}

// Inside the caller's transaction the statement keeps the locks of the records it changed to the end of
// the transaction, and no more: a record number it never touched stays free to the other.
TEST_P(DataChangeLocksTest, InsideATransactionOnlyTheChangedRecordsStayLockedToItsEnd) {
  Run("START TRANSACTION");
  EXPECT_EQ(0, Code("UPDATE t SET b = b + 1"));
  EXPECT_EQ(All('0'), Other->LockEach(kRows));
  EXPECT_EQ("1", Other->Ask("lock 21"));
  EXPECT_EQ("1", Other->Ask("unlock 21"));
  EXPECT_EQ("210", Other->Ask("sum"));
  Run("COMMIT");
  EXPECT_EQ(All('1'), Other->LockEach(kRows));
  EXPECT_EQ("230", Other->Ask("sum"));
}

// The other holder in a process of its own: runs only inside the process the tests above start.
class DataChangeLockHolderChild : public ::testing::Test {};

TEST_F(DataChangeLockHolderChild, AnswersCommands) {
  const char* folder = std::getenv(kChildVariable);
  if (folder == nullptr) GTEST_SKIP() << "only run by the lock tests of the data changes";
  ASSERT_TRUE(sql_test::AnswerCommandsOnFolder(folder, [](TDataDirectory* Database) {
    TDataTable* table = dynamic_cast<TDataTable*>(Database->OpenTable("t", "", false));
    return [Database, table](const std::string& Command) {
      try {
        return Serve(Database, table, Command);
      } catch (const EEngineError& e) {
        return "error " + std::to_string(e.ErrorCode());
      }
    };
  }));
}

}  // namespace
