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
