// The read locks a SELECT holds on its source tables while it makes its rows, as a writer sees them: a second
// session of this process or a second process (a child of this test binary that runs the writer's commands it
// reads from a pipe and answers on another), and the statement's own session. Lock waits are counted, not
// slept, so a write that meets a lock still held fails at once with its lock error instead of waiting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/sql/query_statement.h"
#include "db/sql/source_read_locks.h"
#include "db/sql/sql_test_support.h"
#include "db/storage/engine_error.h"
#include "db/storage/lock_file.h"
#include "platform/rtl/host_path.h"

namespace {

constexpr const char* kChildVariable = "SQL_SELECT_LOCK_WRITER";
constexpr Integer kRows = 20;

// The integer columns of every row of Sql's result as "a,b;a,b"; Progress is called at each progress report
// of the statement, BetweenPrepareAndExecute once it is prepared. An engine error comes back as "error N",
// another as "error" and its text.
std::string Rows(TDataDirectory* Database, const std::string& Sql,
                 const std::function<void(Integer Call, bool& Abort)>& Progress = {},
                 const std::function<void()>& BetweenPrepareAndExecute = {}) {
  TQueryStatement statement(Database);
  Integer calls = 0;
  if (Progress) statement.SetQueryProgressCallback(nullptr, [&](TObject*, Word, bool& Abort) { Progress(++calls, Abort); });
  std::string s;
  try {
    statement.Prepare(Sql);
    if (BetweenPrepareAndExecute) BetweenPrepareAndExecute();
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    if (result == nullptr) return "";
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(result->GetRecordSize(), result->RecordSize)), 0);
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) {
      if (!s.empty()) s += ";";
      for (Integer f = 1; f <= result->FieldCount; ++f) {
        Byte value[16] = {};
        bool isNull = false;
        result->GetField(f, record.data(), isNull, value);
        Int64 v = 0;
        if (result->GetFieldDefinition(f)->DataType == kTypeLargeInt) {
          std::memcpy(&v, value, sizeof v);
        } else {
          Integer i = 0;
          std::memcpy(&i, value, sizeof i);
          v = i;
        }
        s += (f > 1 ? "," : "") + (isNull ? std::string("-") : std::to_string(v));
      }
    }
  } catch (const EEngineError& e) {
    return "error " + std::to_string(e.ErrorCode());
  } catch (const std::exception& e) {
    return std::string("error ") + e.what();
  }
  return s;
}

// One command of the writer: a statement of its session, answered by its rows, "ok" when it has none, or
// "error N".
std::string Serve(TDataDirectory* Database, const std::string& Command) {
  const std::string answer = Rows(Database, Command);
  return answer.empty() ? "ok" : answer;
}

class TWriter {
 public:
  virtual ~TWriter() = default;
  virtual std::string Ask(const std::string& Command) = 0;
};

class TSessionWriter : public TWriter {
 public:
  TSessionWriter(TDataEngine& Engine, const AnsiString& Folder) {
    TDataSession* session = Engine.CreateSession();
    session->SetPrivateDir(Folder);
    FDatabase = session->OpenDataDirectory("Other", Folder);
  }
  std::string Ask(const std::string& Command) override { return Serve(FDatabase, Command); }

 private:
  TDataDirectory* FDatabase = nullptr;
};

// A child process that runs the commands.
class TProcessWriter : public TWriter {
 public:
  explicit TProcessWriter(const AnsiString& Folder) : FChild("SelectLockWriterChild.AnswersCommands", kChildVariable, HostPath(Folder)) {}
  ~TProcessWriter() override { EXPECT_EQ(0, FChild.Finish()); }
  std::string Ask(const std::string& Command) override { return FChild.Ask(Command); }

 private:
  TCommandChild FChild;
};

// Tables t (id, a, b) and u (k, v) of kRows rows each, b = id, a = id % 4, u.k = id, v = 100 + id, with an
// index on u.k, on a folder; lock waits are not slept.
class SelectLocksFixture : public sql_test::SqlTest {
 protected:
  SelectLocksFixture() {
    Previous = SetLockWaitRoutine([](Integer) {});
    Session->SetPrivateDir(Folder);
    Run("CREATE TABLE t (id INTEGER, a INTEGER, b INTEGER, PRIMARY KEY (id))");
    Run("CREATE TABLE u (k INTEGER, v INTEGER)");
    Run("CREATE INDEX uk ON u (k)");
    for (Integer k = 1; k <= kRows; ++k) {
      const std::string id = std::to_string(k);
      Run("INSERT INTO t VALUES (" + id + ", " + std::to_string(k % 4) + ", " + id + ")");
      Run("INSERT INTO u VALUES (" + id + ", " + std::to_string(100 + k) + ")");
    }
  }
  ~SelectLocksFixture() override { SetLockWaitRoutine(Previous); }

  void Run(const std::string& Sql) { sql_test::RunStatement(FolderDatabase, Sql); }

  TLockWaitRoutine Previous;
};

class SelectLocksTest : public SelectLocksFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  SelectLocksTest() {
    if (std::string(GetParam()) == "session") {
      Other = std::make_unique<TSessionWriter>(Engine, Folder);
    } else {
      Other = std::make_unique<TProcessWriter>(Folder);
    }
  }
  ~SelectLocksTest() override { Other.reset(); }

  std::unique_ptr<TWriter> Other;
};

INSTANTIATE_TEST_SUITE_P(Writers, SelectLocksTest, ::testing::Values("session", "process"));

// However the statement ends, by its last row, an error in a row or a stop asked for by the progress
// call-back, its tables are the other's to write at once afterwards; the source table stays open through a
// cursor of the statement's session, so that no close gives a lock back in place of the statement's end.
TEST_P(SelectLocksTest, EveryTableASelectReadIsFreeToWritersOnceItEnds) {
  TDataCursor openT(FolderDatabase), openU(FolderDatabase);
  openT.SetTableName("t");
  openT.OpenCursor();
  openU.SetTableName("u");
  openU.OpenCursor();
  struct Case {
    const char* Sql;
    Integer AbortAt;      // the progress call that stops the statement, 0: none
    const char* Rows;     // the start of the rows, or the error
  };
  const Case cases[] = {
      {"SELECT id, b FROM t WHERE id BETWEEN 3 AND 5", 0, "3,3;4,4;5,5"},
      {"SELECT t.id, u.k FROM t, u WHERE u.k = t.id AND t.id < 3", 0, "1,1;2,2"},
      {"SELECT a, COUNT(*) FROM t GROUP BY a", 0, "0,5;1,5;2,5;3,5"},
      {"SELECT id, b FROM t", 4, ""},  // stopped: no rows
      {"SELECT id, SQRT(10 - id) FROM t", 0, "error"},
  };
  Integer value = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::string rows = Rows(FolderDatabase, c.Sql, [&](Integer Call, bool& Abort) { Abort = Call == c.AbortAt; });
    EXPECT_EQ(0u, rows.rfind(c.Rows, 0)) << rows;
    const std::string n = std::to_string(++value);
    EXPECT_EQ("ok", Other->Ask("UPDATE t SET b = " + n + " WHERE id = 1"));
    EXPECT_EQ("ok", Other->Ask("UPDATE u SET v = " + n + " WHERE k = 1"));
    EXPECT_EQ(n + "," + n, Rows(FolderDatabase, "SELECT t.b, u.v FROM t, u WHERE u.k = t.id AND t.id = 1"));
  }
}

// The progress call-back runs without the statement's locks: a write of a row the statement has yet to read,
// by the other or by the statement's own session, neither waits for the statement nor goes unseen by the rows
// made after it, although the record was in the statement's buffers before the call-back.
TEST_P(SelectLocksTest, AWriteInTheProgressCallBackNeitherWaitsForTheSelectNorGoesUnseen) {
  for (const char* sql : {"SELECT id, b FROM t", "SELECT t.id, t.b FROM u, t WHERE t.id = u.k"}) {
    SCOPED_TRACE(sql);
    std::string others, own;
    // The session's own write first: it would see the other's change itself.
    const std::string rows = Rows(FolderDatabase, sql, [&](Integer Call, bool&) {
      if (Call == 3) own = Rows(FolderDatabase, "UPDATE t SET b = 1600 WHERE id = 16");
      if (Call == 5) others = Other->Ask("UPDATE t SET b = 1500 WHERE id = 15");
    });
    EXPECT_EQ("ok", others);
    EXPECT_EQ("", own);
    EXPECT_NE(std::string::npos, rows.find(";15,1500;16,1600;")) << rows;
    Run("UPDATE t SET b = id");
  }
}

// A statement whose rows last longer than a hold's span lets a writer in between two of them, and the rows
// made after it show what the writer wrote, although the record was in the statement's buffers before.
TEST_P(SelectLocksTest, ALongStatementLetsAWriterInBetweenItsRows) {
  for (const char* sql : {"SELECT id, b FROM t", "SELECT t.id, t.b FROM u, t WHERE t.id = u.k",
                          "SELECT id, b FROM t WHERE id > 0"}) {
    SCOPED_TRACE(sql);
    std::vector<std::string> answers;
    TSourceReadLocks::SetSpan(std::chrono::nanoseconds(0), [&] {
      answers.push_back(Other->Ask("UPDATE t SET b = " + std::to_string(1900 + answers.size()) + " WHERE id = 19"));
    });
    const std::string rows = Rows(FolderDatabase, sql);
    TSourceReadLocks::SetSpan(TSourceReadLocks::kHoldSpan, {});
    ASSERT_EQ(1u, answers.size()) << "one let-go in twenty rows";
    EXPECT_EQ("ok", answers[0]);
    EXPECT_NE(std::string::npos, rows.find(";19,1900;")) << rows;
    Run("UPDATE t SET b = id");
  }
}

// A keyed SELECT, its table opened by the prepare and closed after it as the programs leave their tables,
// sees what the other wrote between its prepare and its execution (the record and the index the prepare read
// are the other's to change then), and leaves the table free to the other's writers once it has executed.
TEST_P(SelectLocksTest, AKeyedSelectSeesWhatWasWrittenBetweenItsPrepareAndItsExecution) {
  struct TCase {
    const char* Write;
    const char* Select;
    const char* Rows;
  };
  for (const TCase& c : {TCase{"UPDATE t SET b = 500 WHERE id = 1", "SELECT b FROM t WHERE id = 1", "500"},
                         TCase{"UPDATE t SET b = 700 WHERE id = 7", "SELECT b FROM t WHERE id = 7 AND a = 3", "700"},
                         TCase{"DELETE FROM t WHERE id = 2", "SELECT b FROM t WHERE id = 2", ""},
                         TCase{"INSERT INTO t VALUES (30, 2, 3000)", "SELECT b FROM t WHERE id = 30", "3000"}}) {
    SCOPED_TRACE(c.Write);
    std::string written;
    const std::string rows = Rows(FolderDatabase, c.Select, {}, [&] { written = Other->Ask(c.Write); });
    EXPECT_EQ("ok", written);
    EXPECT_EQ(c.Rows, rows);
    EXPECT_EQ("ok", Other->Ask("UPDATE t SET b = b + 1 WHERE id = 3"));
  }
  EXPECT_EQ("1,1,500;3,3,7;7,3,700;30,2,3000",
            Rows(FolderDatabase, "SELECT id, a, b FROM t WHERE id IN (1, 2, 3, 7, 30) ORDER BY id"));
}

// A join that reads its target into memory inside a transaction shows the transaction's own changes of the
// target, which are in its buffers only, and after the rollback the records as they were.
TEST_F(SelectLocksFixture, AJoinInsideATransactionSeesTheTransactionsChangesOfItsTarget) {
  const std::string sql = "SELECT t.id, u.v FROM t, u WHERE u.k = t.id";
  Run("START TRANSACTION");
  Run("UPDATE u SET v = 999 WHERE k = 3");
  Run("INSERT INTO u VALUES (3, 998)");
  Run("DELETE FROM u WHERE k = 4");
  const std::string changed = Rows(FolderDatabase, sql);
  EXPECT_NE(std::string::npos, changed.find(";2,102;3,999;3,998;5,105;")) << changed;
  Run("ROLLBACK");
  const std::string rolledBack = Rows(FolderDatabase, sql);
  EXPECT_NE(std::string::npos, rolledBack.find(";2,102;3,103;4,104;5,105;")) << rolledBack;
}

// A statement of the session that writes the table its own sub-query or SELECT part reads, outside a
// transaction and inside one, does not wait for the locks of its own SELECT.
TEST_F(SelectLocksFixture, AStatementThatWritesWhatItsSelectReadsDoesNotWaitForItself) {
  for (const char* offset : {"100", "200"}) {
    const bool transaction = std::string(offset) == "200";
    SCOPED_TRACE(transaction ? "in a transaction" : "alone");
    if (transaction) Run("START TRANSACTION");
    const std::string o = offset;
    for (const std::string& sql : {"INSERT INTO t SELECT id + " + o + ", a, b FROM t WHERE id <= 2",
                                   "UPDATE t SET b = b + 1 WHERE id IN (SELECT id FROM t WHERE id > " + o + ")",
                                   "DELETE FROM t WHERE id IN (SELECT id FROM t WHERE id > " + o + " + 1)"}) {
      SCOPED_TRACE(sql);
      EXPECT_EQ("", Rows(FolderDatabase, sql));
    }
    if (transaction) Run("COMMIT");
  }
  EXPECT_EQ("101,1,2;201,1,2", Rows(FolderDatabase, "SELECT id, a, b FROM t WHERE id > 100"));
}

// The writer in a process of its own: runs only inside the process the tests above start.
class SelectLockWriterChild : public ::testing::Test {};

TEST_F(SelectLockWriterChild, AnswersCommands) {
  const char* folder = std::getenv(kChildVariable);
  if (folder == nullptr) GTEST_SKIP() << "only run by the lock tests of SELECT";
  ASSERT_TRUE(sql_test::AnswerCommandsOnFolder(folder, [](TDataDirectory* Database) {
    return [Database](const std::string& Command) { return Serve(Database, Command); };
  }));
}

}  // namespace
