/*
 * Checks opening a source table against a real in-memory table: the local path, a failed open, and
 * the order of rights checks in a server session. Each case parses a statement, takes its first
 * source table and calls OpenSourceTable on it directly, without executing the statement.
 */
#include "db/sql/source_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_test_support.h"

namespace {

// The constructor runs for each test, so every test starts with its own CREATE TABLE of t, with a
// as field 1 and b as field 2.
class SourceTablesTest : public sql_test::SqlTest {
 protected:
  SourceTablesTest() {
    TQueryStatement create(MemoryDatabase);
    create.Prepare("CREATE TABLE t (a INTEGER, b VARCHAR(10))");
    TDataCursor* result = nullptr;
    AnsiString plan;
    create.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  }
};

TEST_F(SourceTablesTest, ALocalStatementOpensItsTablesReadOnlyUnlessLive) {
  for (bool live : {false, true}) {
    // A new statement for each pass, since OpenSourceTable returns at once for a table that is
    // already open.
    sql_test::TTestStatement statement(MemoryDatabase);
    statement.ParseText(&statement.Query, "SELECT * FROM t", 1, 1);
    TSourceTable& table = *statement.Query.FirstSourceTable();
    OpenSourceTable(table, statement.Query, live);
    ASSERT_NE(nullptr, table.Cursor);
    EXPECT_TRUE(table.Cursor->IsOpen);
    EXPECT_EQ(!live, table.Cursor->ReadOnly);
    EXPECT_EQ(MemoryDatabase, table.Database);
    // The column was created as b, so finding "B" as 2 also shows that the lookup ignores case.
    EXPECT_EQ(2, FindSourceFieldNumber(table, "B"));
    EXPECT_EQ(0, FindSourceFieldNumber(table, "c"));
    SmallInt number = 0;
    AnsiString name;
    ASSERT_TRUE(GetFirstSourceField(table, number, name));
    EXPECT_EQ(1, number);
    EXPECT_EQ("a", name);
    AllocRecordBuffer(table);
    EXPECT_EQ(table.Cursor->GetRecordSize(), table.RecordBufferSize);
    EXPECT_EQ(std::vector<Byte>(table.RecordBufferSize, 0), table.RecordBuffer);
  }
}

TEST_F(SourceTablesTest, AMissingTableLeavesTheSourceClosed) {
  sql_test::TTestStatement statement(MemoryDatabase);
  statement.ParseText(&statement.Query, "SELECT * FROM nothing", 1, 1);
  TSourceTable& table = *statement.Query.FirstSourceTable();
  EXPECT_THROW(OpenSourceTable(table, statement.Query, false), EEngineError);
  EXPECT_EQ(nullptr, table.Cursor);
  // The database is opened before the cursor fails, so a null pointer here shows that the cleanup
  // reached it too.
  EXPECT_EQ(nullptr, table.Database);
}

TEST_F(SourceTablesTest, AServerStatementChecksTheRightsOfEveryTableItOpens) {
  struct Case {
    const char* Sql;
    bool Live;
    std::vector<Integer> Held;      // the rights the user has on the database
    std::string Checked;            // the rights asked, in order
    bool Opens;
  };
  // In the fifth row the user holds only 0: reading passes, the UPDATE's right 2 is refused, and
  // Checked still reads "0,2". The second row shows that Live alone adds no check to a SELECT.
  const std::vector<Case> cases = {
      {"SELECT a FROM t", false, {0}, "0", true},
      {"SELECT a FROM t", true, {0}, "0", true},
      {"SELECT a FROM t", false, {}, "0", false},
      {"UPDATE t SET a = 1", true, {0, 2}, "0,2", true},
      {"UPDATE t SET a = 1", true, {0}, "0,2", false},
      {"DELETE FROM t", true, {0}, "0,3", false},
      {"INSERT INTO t (a) VALUES (1)", true, {0, 1}, "0,1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    std::string checked;
    // An arbitrary marker value; the check handler expects to find it, which proves the rights are
    // stored before the first check.
    Session->SetDatabaseRightsHandler([](const AnsiString&, LongWord& Rights) { Rights = 0x5A; });
    Session->SetCheckDatabaseRightHandler([&](TDataDirectory* Database, Integer Right) {
      EXPECT_EQ(0x5Au, Database->Rights);
      // Recorded before the possible throw, so a refused right appears in the list as well.
      checked += (checked.empty() ? "" : ",") + std::to_string(Right);
      if (std::find(c.Held.begin(), c.Held.end(), Right) == c.Held.end()) {
        throw EEngineError(TEngineErrorInfo{});
      }
    });
    sql_test::TServerStatement statement(MemoryDatabase);
    statement.ParseText(&statement.Query, c.Sql, 1, 1);
    TSourceTable& table = *statement.Query.FirstSourceTable();
    if (c.Opens) {
      OpenSourceTable(table, statement.Query, c.Live);
      EXPECT_TRUE(table.Cursor != nullptr && table.Cursor->IsOpen);
    } else {
      EXPECT_THROW(OpenSourceTable(table, statement.Query, c.Live), EEngineError);
      EXPECT_EQ(nullptr, table.Cursor);
      EXPECT_EQ(nullptr, table.Database);
    }
    EXPECT_EQ(c.Checked, checked);
  }
  // The check handler holds references to the loop's locals, so it must not stay in the session
  // after the loop.
  Session->SetCheckDatabaseRightHandler({});
  Session->SetDatabaseRightsHandler({});
}

}  // namespace
