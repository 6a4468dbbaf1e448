/*
 * Checks the analysis and the column reading that joins need: which source tables an expression
 * names, whether it counts as mixed, and how a column of the current record ends up in a token.
 * The first test sends WHERE clauses over three tables through GetExpressionTables. The second
 * writes a record through its own cursor, closes it, then reads the record back through a prepared
 * query that FirstJoined has positioned.
 */
#include "db/sql/joins_conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sql/joins_test_support.h"
#include "db/storage/blob_file.h"

namespace {

using joins_test::JoinTest;

TEST_F(JoinTest, TheTableAnalysisTellsSingleTableConditionsFromMixedOnes) {
  struct Case {
    const char* Where;
    const char* Tables;
    bool Mixed;
  };
  // Names are expected in the order the expression meets them, so "b.w = 1 OR b.k = a.k" gives
  // "b;a". Comparing two plain columns is not mixed, while a.k + b.k = 5 is. An IN sub-query makes
  // the condition mixed without adding its own table to the list.
  const std::vector<Case> cases = {
      {"1 = 1", "", false},
      {"a.k = 1", "a", false},
      {"k = 1", "a", false},
      {"a.k = b.k", "a;b", false},
      {"a.k = a.v", "a", false},
      {"a.k + b.k = 5", "a;b", true},
      {"a.k = 1 AND b.k = 2", "a;b", true},
      {"a.k = b.k AND b.w = 1", "a;b", false},
      {"b.w = 1 OR b.k = a.k", "b;a", false},
      {"a.k = b.k AND c.x = 1", "a;b;c", true},
      {"NOT (c.x = 1)", "c", false},
      {"a.k BETWEEN b.k AND 3", "a;b", true},
      {"a.k IN (1, 2)", "a", false},
      {"a.k IN (SELECT k FROM b)", "a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    auto statement = Prepare(std::string("SELECT * FROM a, b, c WHERE ") + c.Where);
    TDataQuery& q = *statement->Query();
    AnsiString tables;
    EXPECT_EQ(c.Mixed, GetExpressionTables(q, q.WhereExpression, tables));
    EXPECT_EQ(c.Tables, tables);
  }
}

TEST_F(JoinTest, TheColumnReaderGivesTextsUpToTheirEndAndMemosWhole) {
  Run("CREATE TABLE t (name VARCHAR(10), note MEMO)");
  {
    TDataCursor cursor(MemoryDatabase);
    cursor.SetTableName("t");
    cursor.OpenCursor();
    std::vector<Byte> record(cursor.RecordSize, 0);
    cursor.InitRecord(record.data());
    char name[11] = "miso";
    cursor.PutField(1, record.data(), false, false, name);
    const std::string note = "soup of the day";
    Integer size = -1;
    cursor.OpenBlob(2, record.data(), false, size, false, false, kBlobOpenWrite);
    cursor.PutBlob(2, record.data(), false, static_cast<Integer>(note.size()), note.data(), 0);
    cursor.AppendRecord(record.data(), true, false, false, false, true);
    cursor.FreeAllBlobs(true, false);
    cursor.CloseCursor(false);
  }
  auto statement = Prepare("SELECT * FROM t");
  TDataQuery& q = *statement->Query();
  // The reader takes its value from the current row, so a row must be fetched first.
  ASSERT_TRUE(FirstJoined(*q.FirstSourceTable()));
  for (const char* column : {"name", "note"}) {
    SCOPED_TRACE(column);
    TExpToken node;
    node.Kind = kKindColumn;
    node.Name = column;
    ASSERT_TRUE(ResolveSourceColumn(q, &node));
    ReadSourceColumn(&q, nullptr, &node);
    EXPECT_EQ(0, node.IsNull);
    const std::string text(reinterpret_cast<const char*>(node.Value()));
    EXPECT_EQ(std::string(column) == "name" ? "miso" : "soup of the day", text);
    // The size counts the terminating zero: 5 for "miso", 16 for the memo's 15 characters.
    EXPECT_EQ(static_cast<Integer>(text.size()) + 1, node.DataSize());
  }
}

}  // namespace
