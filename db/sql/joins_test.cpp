#include "db/sql/joins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/sql/join_setup.h"
#include "db/sql/joins_conditions.h"
#include "db/sql/joins_test_support.h"

namespace {

using joins_test::JoinTest;

// ---- Distribution of the join conditions ----

TEST_F(JoinTest, EachPartOfAJoinConditionGoesWhereItsTablesLetItBeEvaluated) {
  struct Case {
    const char* From;
    const char* Join;      // the join condition left on the source table
    const char* Residual;  // the residual condition of b
    const char* Where;
  };
  const std::vector<Case> cases = {
      {"a JOIN b ON a.k = b.k AND b.w = 1", "a.k = b.k", "-", "b.w = 1"},
      {"a LEFT JOIN b ON a.k = b.k AND b.w = 1", "a.k = b.k", "b.w = 1", "-"},
      {"a LEFT JOIN b ON a.k = b.k OR b.w = 1", "a.k = b.k OR b.w = 1", "-", "-"},
      {"a JOIN b ON a.k = b.k AND a.k + b.w = 5", "a.k = b.k", "a.k + b.w = 5", "-"},
      {"a JOIN b ON a.k = b.k AND 1 = b.w", "a.k = b.k", "-", "b.w = 1"},
      {"a JOIN b ON a.k = b.k AND a.v = 2", "a.k = b.k", "-", "a.v = 2"},
      {"a LEFT JOIN b ON a.k = b.k AND a.v = 2", "a.k = b.k", "a.v = 2", "-"},
      {"a JOIN b ON a.k = b.k AND NOT (b.w = 1)", "a.k = b.k", "-", "NOT b.w = 1"},
      {"a LEFT JOIN b ON a.k = b.k AND NOT (b.w = 1)", "a.k = b.k", "NOT b.w = 1", "-"},
      {"a JOIN b ON a.k = b.k AND b.w BETWEEN 1 AND 3", "a.k = b.k", "-", "b.w BETWEEN 1 AND 3"},
      {"a LEFT JOIN b ON a.k = b.k AND b.w IN (1, 2)", "a.k = b.k", "b.w IN (1 , 2)", "-"},
      {"a JOIN b ON a.k = b.k AND (b.w = 1 AND a.v = 2)", "a.k = b.k", "-", "b.w = 1 AND a.v = 2"},
      {"a JOIN b ON a.k = b.k AND ((a.k + b.w = b.k) AND b.w = 1)", "a.k = b.k", "a.k + b.w = b.k", "b.w = 1"},
      {"a JOIN b ON a.k = b.k AND (a.v = 1 OR b.w = 2)", "a.k = b.k", "a.v = 1 OR b.w = 2", "-"},
      {"a JOIN b ON b.k = a.k", "a.k = b.k", "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.From);
    auto statement = Prepare(std::string("SELECT * FROM ") + c.From);
    TDataQuery& q = *statement->Query();
    TSourceTable& a = *q.SourceTables[0];
    TSourceTable& b = *q.SourceTables[1];
    ASSERT_EQ(1u, a.Joins.size());
    EXPECT_EQ(c.Join, Text(a.Joins[0]->Condition));
    EXPECT_EQ(c.Residual, Text(b.Condition));
    EXPECT_EQ(c.Where, Text(q.WhereExpression));
    EXPECT_EQ(std::string(c.Where) != "-", q.WherePresent != 0);
  }
}

// ---- Walking the joined rows ----

TEST_F(JoinTest, TheJoinedRowsComeForwardAndInReverseOrderBackward) {
  struct Case {
    const char* From;
    std::vector<std::string> Rows;
  };
  const std::vector<Case> cases = {
      {"a JOIN b ON a.k = b.k", {"1 10|1 100", "1 10|1 101", "3 30|3 300"}},
      {"a LEFT JOIN b ON a.k = b.k",
       {"1 10|1 100", "1 10|1 101", "2 20|- -", "3 30|3 300", "4 -|- -"}},
      {"a LEFT JOIN b ON a.k = b.k AND b.w = 101", {"1 10|1 101", "2 20|- -", "3 30|- -", "4 -|- -"}},
      // Executed as b LEFT OUTER JOIN a, with b as the driver.
      {"a RIGHT OUTER JOIN b ON a.k = b.k",
       {"1 10|1 100", "1 10|1 101", "3 30|3 300", "- -|5 500"}},
      {"a, c", {"1 10|1", "1 10|8", "2 20|1", "2 20|8", "3 30|1", "3 30|8", "4 -|1", "4 -|8"}},
      {"a JOIN b ON a.k = b.k, c",
       {"1 10|1 100|1", "1 10|1 100|8", "1 10|1 101|1", "1 10|1 101|8", "3 30|3 300|1", "3 30|3 300|8"}},
      // The row without a b still meets every row of c.
      {"a LEFT JOIN b ON a.k = b.k AND b.w = 101, c",
       {"1 10|1 101|1", "1 10|1 101|8", "2 20|- -|1", "2 20|- -|8", "3 30|- -|1", "3 30|- -|8", "4 -|- -|1",
        "4 -|- -|8"}},
      // The rows without a b cannot meet a c through b; the rows of a 1 whose b has no c go too.
      {"a LEFT JOIN b ON a.k = b.k JOIN c ON b.w = c.x * 100", {"1 10|1 100|1"}},
      {"a LEFT JOIN b ON a.k = b.k, e", {}},
      // Executed as c LEFT OUTER JOIN (b JOIN a): a c without a b keeps its row.
      {"a JOIN b ON a.k = b.k RIGHT JOIN c ON b.w = c.x * 100", {"1 10|1 100|1", "- -|- -|8"}},
      {"a JOIN b ON a.k = b.k LEFT JOIN c ON b.w = c.x * 100",
       {"1 10|1 100|1", "1 10|1 101|-", "3 30|3 300|-"}},
      {"a LEFT JOIN b ON a.k = b.k LEFT JOIN c ON b.k * 8 = c.x",
       {"1 10|1 100|8", "1 10|1 101|8", "2 20|- -|-", "3 30|3 300|-", "4 -|- -|-"}},
      // Two joins from a: b's rows are walked for each row of c and back.
      {"a JOIN b ON a.k = b.k JOIN c ON a.k * 8 = c.x", {"1 10|1 100|8", "1 10|1 101|8"}},
      {"e JOIN a ON e.k = a.k", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.From);
    auto statement = Prepare(std::string("SELECT * FROM ") + c.From);
    TDataQuery& q = *statement->Query();
    EXPECT_EQ(c.Rows, Forward(q));
    std::vector<std::string> reversed = c.Rows;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, Backward(q));
    EXPECT_EQ(c.Rows, Forward(q)) << "a second walk";
  }
}

TEST_F(JoinTest, AJoinThatReadsTheTargetOfAnEarlierJoinSeesEachOfItsRows) {
  // a joins b and c, and the join to c reads b (as a reversed join can leave it): for a 1 the row b 100
  // has no c, the row b 101 has c 1.
  auto statement = Prepare("SELECT * FROM a JOIN b ON a.k = b.k JOIN c ON b.w = c.x + 100");
  TDataQuery& q = *statement->Query();
  TSourceTable& a = *q.SourceTables[0];
  TSourceTable& b = *q.SourceTables[1];
  ASSERT_EQ(1u, b.Joins.size());
  TJoin* to_c = b.Joins[0];
  b.Joins.clear();
  to_c->Source = &a;
  a.Joins.push_back(to_c);
  EXPECT_EQ(1, LastJoinReferencedBy(a, *to_c));
  EXPECT_EQ(std::vector<std::string>{"1 10|1 101|1"}, Forward(q));
  EXPECT_EQ(std::vector<std::string>{"1 10|1 101|1"}, Backward(q));
}

TEST_F(JoinTest, AJoinPlacesItsFilterOnceAndAnEmptyDriverAppliesNoJoin) {
  {
    auto statement = Prepare("SELECT * FROM a JOIN b ON a.k = b.k");
    TDataQuery& q = *statement->Query();
    Forward(q);
    Backward(q);
    TSourceTable& b = *q.SourceTables[1];
    TJoin& join = *q.SourceTables[0]->Joins[0];
    EXPECT_EQ(1u, b.Cursor->Filters.size());
    EXPECT_EQ(join.Filter, b.Cursor->Filters[0]);
    // The next execution starts without filters: the join places its filter again, and a join freed after
    // its filter went drops nothing.
    b.Cursor->DropAllFilters();
    EXPECT_EQ(3u, Forward(q).size());
    EXPECT_EQ(1u, b.Cursor->Filters.size());
    ResetJoins(q);
    EXPECT_TRUE(b.Cursor->Filters.empty());
    EXPECT_EQ(nullptr, join.Filter);
    EXPECT_EQ(3u, Forward(q).size());
    b.Cursor->DropAllFilters();
  }
  {
    auto statement = Prepare("SELECT * FROM e JOIN a ON e.k = a.k");
    TDataQuery& q = *statement->Query();
    EXPECT_FALSE(FirstJoined(*q.FirstSourceTable()));
    EXPECT_EQ(nullptr, q.SourceTables[0]->Joins[0]->Filter) << "no join applied";
    EXPECT_FALSE(NextFromCurrent(*q.FirstSourceTable()));
    EXPECT_FALSE(LastJoined(*q.FirstSourceTable()));
  }
}

TEST_F(JoinTest, TheJoinFilterAndTheResidualConditionAreDescribedOnceInThePlan) {
  Run("CREATE INDEX by_k ON b (k)");
  auto statement =
      Prepare("SELECT * FROM a LEFT JOIN b ON a.k = b.k AND (NOT (a.v = b.w) OR b.w = 5) AND b.w <> 101 "
              "JOINOPTIMIZECOSTS",
              true);
  Forward(*statement->Query());
  Backward(*statement->Query());
  EXPECT_EQ(
      "NOTE: Using a NOT operator will force an optimized condition to be partially-\r\n"
      "optimized due to the need for an additional record scan to remove deleted \r\n"
      "records\r\n"
      "\r\n"
      "The expression:\r\n"
      "\r\n"
      "a.k = b.k AND NOT a.v = b.w OR b.w = 5\r\n"
      "\r\n"
      "is PARTIALLY-OPTIMIZED and is estimated to cost 105 bytes per candidate row\r\n"
      "\r\n"
      "The expression:\r\n"
      "\r\n"
      "b.w <> 101\r\n"
      "\r\n"
      "is UN-OPTIMIZED\r\n"
      "\r\n",
      statement->Plan().Text());
}

TEST_F(JoinTest, NextFromCurrentMovesTheDriverOnWithoutWalkingTheJoinedRows) {
  auto statement = Prepare("SELECT * FROM a JOIN b ON a.k = b.k");
  TDataQuery& q = *statement->Query();
  TSourceTable& a = *q.FirstSourceTable();
  ASSERT_TRUE(FirstJoined(a));
  EXPECT_EQ("1 10|1 100", Row(q));
  ASSERT_TRUE(NextFromCurrent(a));
  EXPECT_EQ("3 30|3 300", Row(q)) << "a 2 has no b";
  EXPECT_FALSE(NextFromCurrent(a));
  EXPECT_TRUE(a.EndReached);
}

// ---- The seek of a target read into memory ----

// The first field of each table of the current joined row, an INTEGER, in statement order ("-" for NULL).
std::string FirstFields(const TDataQuery& Query) {
  std::vector<const TSourceTable*> tables(Query.SourceTables.begin(), Query.SourceTables.end());
  std::sort(tables.begin(), tables.end(),
            [](const TSourceTable* A, const TSourceTable* B) { return A->TableNumber < B->TableNumber; });
  std::string row;
  for (const TSourceTable* table : tables) {
    bool isNull = false;
    Integer value = 0;
    table->Cursor->GetTableField(1, table->RecordBuffer.data(), isNull, &value);
    row += (row.empty() ? "" : "|") + (isNull ? std::string("-") : std::to_string(value));
  }
  return row;
}

std::vector<std::string> Walk(TDataQuery& Query, bool Backward) {
  std::vector<std::string> rows;
  TSourceTable& first = *Query.FirstSourceTable();
  for (bool found = Backward ? LastJoined(first) : FirstJoined(first); found;
       found = Backward ? PriorJoined(first) : NextJoined(first)) {
    rows.push_back(FirstFields(Query));
  }
  if (Backward) std::reverse(rows.begin(), rows.end());
  return rows;
}

// The query's table that a join seeks.
TSourceTable& SoughtTable(const TDataQuery& Query) {
  for (TSourceTable* table : Query.SourceTables) {
    if (table->SeekJoin != nullptr) return *table;
  }
  ADD_FAILURE() << "no table is sought";
  return *Query.SourceTables[0];
}

// Walks the query forward and backward, its target read into memory, and again seeking its index: every walk
// gives Rows (the backward ones reversed).
void ExpectBothRoads(TDataQuery& Query, const std::vector<std::string>& Rows) {
  EXPECT_EQ(Rows, Walk(Query, false));
  TSourceTable& target = SoughtTable(Query);
  EXPECT_NE(nullptr, target.SoughtRows) << "read into memory";
  EXPECT_EQ(Rows, Walk(Query, true));
  target.SoughtRows.reset();
  target.SoughtRowsRefused = 1;
  EXPECT_EQ(Rows, Walk(Query, false)) << "the index";
  EXPECT_EQ(Rows, Walk(Query, true)) << "the index";
  EXPECT_EQ(nullptr, target.SoughtRows);
}

// A join that seeks the keys of many rows in a small target reads the target's records into memory once, and
// its rows are those the seek of the index gives, in the index's order: a key's records by their RecordID
// (also when a record written into the slot of a deleted one lies before older ones), NULL with NULL, for a
// key of each integer type with a negative value and values that differ in their higher bytes only, with a
// residual condition and the NULL rows of an outer join.
TEST_F(JoinTest, ATargetReadIntoMemoryGivesTheRowsOfItsIndexInItsOrder) {
  for (const std::string type : {"SMALLINT", "WORD", "INTEGER", "LARGEINT"}) {
    SCOPED_TRACE(type);
    const std::string low = type == "WORD" ? "2" : "-2";
    Run(AnsiString("CREATE TABLE p (id INTEGER, k " + type + ")"));
    Run(AnsiString("CREATE TABLE q (x INTEGER, k " + type + ")"));
    Run("CREATE INDEX qk ON q (k)");
    for (const std::string& row : std::vector<std::string>{"1, 258", "2, " + low, "3, NULL", "4, 5", "5, 258", "6, 7", "7, 999", "8, 3"}) {
      Run(AnsiString("INSERT INTO p VALUES (" + row + ")"));
    }
    for (const std::string& row : std::vector<std::string>{"1, 258", "2, " + low, "3, 258", "4, NULL", "5, 7", "6, 258"}) {
      Run(AnsiString("INSERT INTO q VALUES (" + row + ")"));
    }
    struct TCase {
      const char* From;
      std::vector<std::string> Rows;
    };
    const std::vector<TCase> before = {
        {"p JOIN q ON p.k = q.k", {"1|1", "1|3", "1|6", "2|2", "3|4", "5|1", "5|3", "5|6", "6|5"}},
        {"p LEFT JOIN q ON p.k = q.k AND q.x <> 3",
         {"1|1", "1|6", "2|2", "3|4", "4|-", "5|1", "5|6", "6|5", "7|-", "8|-"}},
    };
    // The slot of record 2 takes record 7; record 8 comes last.
    const std::vector<TCase> after = {
        {"p JOIN q ON p.k = q.k", {"1|1", "1|3", "1|6", "1|7", "2|8", "3|4", "5|1", "5|3", "5|6", "5|7", "6|5"}},
        {"p LEFT JOIN q ON p.k = q.k AND q.x <> 3",
         {"1|1", "1|6", "1|7", "2|8", "3|4", "4|-", "5|1", "5|6", "5|7", "6|5", "7|-", "8|-"}},
    };
    for (const std::vector<TCase>* cases : {&before, &after}) {
      if (cases == &after) {
        Run("DELETE FROM q WHERE x = 2");
        Run("INSERT INTO q VALUES (7, 258)");
        Run(AnsiString("INSERT INTO q VALUES (8, " + low + ")"));
      }
      for (const TCase& c : *cases) {
        SCOPED_TRACE(c.From);
        auto statement = Prepare(AnsiString("SELECT * FROM ") + c.From);
        ExpectBothRoads(*statement->Query(), c.Rows);
      }
    }
    Run("DROP TABLE p");
    Run("DROP TABLE q");
  }
}

// A walk whose other table has too few rows to have the target read at its first seek seeks the index, and
// reads the target into memory once it has sought a fourth of the target's records: the rows after that are
// those the index would have given.
TEST_F(JoinTest, ATargetSoughtOftenIsReadIntoMemoryInTheMiddleOfTheWalk) {
  std::vector<TRow> p, q;
  for (Integer i = 1; i <= 40; ++i) p.push_back({i, i % 9 == 0 ? std::nullopt : std::optional<Integer>(i % 23 - 11)});
  for (Integer i = 1; i <= 200; ++i) q.push_back({i, i % 13 == 0 ? std::nullopt : std::optional<Integer>(i % 29 - 14)});
  Table("CREATE TABLE p (id INTEGER, k INTEGER)", p);
  Table("CREATE TABLE q (x INTEGER, k INTEGER)", q);
  Run("CREATE INDEX qk ON q (k)");
  auto statement = Prepare("SELECT * FROM p, c JOIN q ON p.k = q.k");
  TDataQuery& query = *statement->Query();
  TSourceTable& target = *query.SourceTables[2];
  std::vector<std::string> seekingTheIndex;
  for (const bool backward : {false, true}) {
    target.SoughtRows.reset();
    target.SoughtRowsRefused = 1;
    seekingTheIndex = Walk(query, backward);
    EXPECT_EQ(nullptr, target.SoughtRows);
    // Each row of p seeks q twice (for each row of c): the 64th seek reads q.
    target.SoughtRowsRefused = 0;
    target.SeekCount = 0;
    EXPECT_EQ(seekingTheIndex, Walk(query, backward)) << backward;
    EXPECT_NE(nullptr, target.SoughtRows);
  }
  EXPECT_GT(seekingTheIndex.size(), 100u);
}

TEST_F(JoinTest, ATargetWithoutAMatchReadsAsNullColumns) {
  auto statement = Prepare("SELECT * FROM a LEFT JOIN b ON a.k = b.k");
  TDataQuery& q = *statement->Query();
  TSourceTable& a = *q.FirstSourceTable();
  TSourceTable& b = *q.SourceTables[1];
  ASSERT_TRUE(FirstJoined(a));
  ASSERT_TRUE(NextJoined(a));
  ASSERT_TRUE(NextJoined(a));
  EXPECT_EQ("2 20|- -", Row(q));
  // The condition reader sees the NULL columns of b, as a SELECT list or a WHERE condition would.
  TExpToken column;
  column.Kind = kKindColumn;
  column.Name = "w";
  column.TableName = "b";
  ASSERT_TRUE(ResolveSourceColumn(q, &column));
  EXPECT_EQ(&b, column.SourceTable);
  column.IsNull = 0;
  ReadSourceColumn(&q, nullptr, &column);
  EXPECT_EQ(1, column.IsNull);
}

}  // namespace
