/*
 * Runs set operations as SQL text against small tables and compares the rows they return, written
 * with commas between columns and semicolons between rows. The fixture fills the tables anew for
 * each test. The tests cover the operators alone and chained, grouped queries whose helper values
 * differ between the sides, and a second execution of the same statement.
 */
#include "db/sql/set_operations.h"

#include <gtest/gtest.h>

#include <string>

#include "db/sql/typed_rows_test_support.h"

namespace {

// Two tables with overlapping rows (duplicates on both sides), one of floats and longer texts, one of memos.
class SetOperationsTest : public sql_test::TypedRowsTest {
 protected:
  SetOperationsTest() {
    Run("CREATE TABLE t (a INTEGER, s VARCHAR(10))");
    Run("CREATE TABLE u (a INTEGER, s VARCHAR(10))");
    Run("CREATE TABLE r (a FLOAT, s VARCHAR(20))");
    Run("CREATE TABLE b (m MEMO)");
    // Characters 0 and 2 of each text are the two column values, so both must be one character
    // long.
    for (auto row : {"1 x", "2 y", "2 y", "3 z", "4 w"}) Insert("t", {std::string(1, row[0]), std::string(1, row[2])});
    for (auto row : {"2 y", "3 z", "3 z", "5 v"}) Insert("u", {std::string(1, row[0]), std::string(1, row[2])});
    Insert("r", {"2.5", "long text"});
    Insert("r", {"3", "z"});
    Insert("b", {"one"});
    Insert("b", {"two"});
  }
};

TEST_F(SetOperationsTest, EachOperatorMergesItsMemberIntoTheResult) {
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // The duplicates tell the ALL forms apart. Table t holds 2,y twice and 3,z once, u the reverse.
  // INTERSECT ALL keeps the smaller count of each, one and one; EXCEPT ALL subtracts, leaving one
  // 2,y and no 3,z.
  const Case cases[] = {
      {"SELECT a, s FROM t UNION SELECT a, s FROM u ORDER BY 1", "1,x;2,y;3,z;4,w;5,v"},
      {"SELECT a, s FROM t UNION DISTINCT SELECT a, s FROM u ORDER BY 1", "1,x;2,y;3,z;4,w;5,v"},
      {"SELECT a, s FROM t UNION ALL SELECT a, s FROM u ORDER BY 1", "1,x;2,y;2,y;2,y;3,z;3,z;3,z;4,w;5,v"},
      {"SELECT a, s FROM t INTERSECT SELECT a, s FROM u ORDER BY 1", "2,y;3,z"},
      {"SELECT a, s FROM t INTERSECT ALL SELECT a, s FROM u ORDER BY 1", "2,y;3,z"},
      {"SELECT a, s FROM u INTERSECT ALL SELECT a, s FROM u ORDER BY 1", "2,y;3,z;3,z;5,v"},
      {"SELECT a, s FROM t EXCEPT SELECT a, s FROM u ORDER BY 1", "1,x;4,w"},
      {"SELECT a, s FROM t EXCEPT ALL SELECT a, s FROM u ORDER BY 1", "1,x;2,y;4,w"},
      {"SELECT a FROM t WHERE a > 1 UNION SELECT a FROM u WHERE a < 5 ORDER BY 1 DESC", "4;3;2"},
      {"SELECT DISTINCT a FROM t UNION ALL SELECT a FROM u ORDER BY 1", "1;2;2;3;3;3;4;5"},
      // Members in text order, each on what the ones before it left.
      {"SELECT a, s FROM t UNION ALL SELECT a, s FROM u EXCEPT SELECT a, s FROM t ORDER BY 1", "5,v"},
      {"SELECT a FROM t INTERSECT SELECT a FROM u INTERSECT SELECT a FROM u WHERE a = 3 ORDER BY 1", "3"},
      {"SELECT a FROM t INTERSECT SELECT a FROM u UNION SELECT a FROM u ORDER BY 1", "2;3;5"},
      {"SELECT a FROM t INTERSECT ALL SELECT a FROM u EXCEPT ALL SELECT a FROM u WHERE a = 2 ORDER BY 1", "3"},
      // Values of another type are converted to the main column's; texts cut to its size.
      {"SELECT a FROM r UNION SELECT a FROM t ORDER BY 1", "1;2;2.5;3;4"},
      {"SELECT s FROM t EXCEPT SELECT s FROM r ORDER BY 1", "w;x;y"},
      {"SELECT m FROM b UNION ALL SELECT m FROM b", "one;two;one;two"},
      {"SELECT a FROM t UNION SELECT a FROM u ORDER BY 1 DESC TOP 2", "5;4"},
      {"SELECT a FROM t UNION ALL SELECT a FROM u ORDER BY 1 TOP 3", "1;2;2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
  // Both tables together hold the values 1 to 5, hence the five rows affected.
  Select("SELECT a FROM t UNION SELECT a FROM u");
  EXPECT_TRUE(PlanHas("merged with another result set"));
  EXPECT_EQ(5, Statement->RowsAffected());
}

TEST_F(SetOperationsTest, GroupedRowsCompareByTheirVisibleColumnsOnly) {
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // For the value 2, AVG rests on a count of 2 and a sum of 4 in t, but on 1 and 2 in u; both give
  // 2. In the last case the sum 2+3+3+5 is 13, and the five member rows of 13 collapse into it.
  const Case cases[] = {
      {"SELECT a, COUNT(*) FROM t GROUP BY a UNION SELECT a, COUNT(*) FROM u GROUP BY a ORDER BY 1, 2",
       "1,1;2,1;2,2;3,1;3,2;4,1;5,1"},
      // The counts behind AVG differ between the two sides; the averages do not.
      {"SELECT a, AVG(a) FROM t GROUP BY a INTERSECT SELECT a, AVG(a) FROM u GROUP BY a ORDER BY 1", "2,2;3,3"},
      {"SELECT COUNT(*) * 2 FROM t EXCEPT SELECT 10 FROM u", ""},
      {"SELECT SUM(a) FROM u UNION SELECT 13 FROM t", "13"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
}

TEST_F(SetOperationsTest, AStatementRunsAgainWithTheSameResult) {
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  const Case cases[] = {
      {"SELECT a, MIN(a) FROM t GROUP BY a HAVING MIN(a) > 1 INTERSECT SELECT a, AVG(a) FROM u GROUP BY a ORDER BY 1",
       "2,2;3,3"},
      {"SELECT a FROM t EXCEPT ALL SELECT a FROM u UNION ALL SELECT MAX(a) FROM u", "1;2;4;5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
    TDataCursor* result = nullptr;
    // Executes the same statement object again. The merge appended, marked and deleted rows in the
    // first result, and none of that may show in the second.
    Statement->Execute(result, 0, nullptr, 1023, nullptr, false, Plan);
    EXPECT_EQ(c.Rows, Rows(*result, Visible(*Statement->Query()))) << c.Sql;
  }
}

}  // namespace
