/*
 * Runs SQL statements and compares the whole result as text: rows are parted by ";", fields by
 * ",", a NULL shows as "-", and a refused statement gives its error text in place of rows. The
 * fixture's constructor runs for each test and sets up table v with three rows and an empty table
 * e. A test then adds rows of its own before it selects, so the expected literals rest on the
 * fixture's rows and the test's rows together. Some tests also look at the plan text or at the
 * prepared query, to see which way the rows were produced.
 */
#include "db/sql/grouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/sql/typed_rows_test_support.h"

namespace {

// A table with a column of each type the aggregates take, and an empty one with an index on a float.
class GroupingTest : public sql_test::TypedRowsTest {
 protected:
  // The three rows are the base of the expected literals below: SUM(w) is 1 + 65535 + 7 = 65543,
  // and SUM(li) is 1 + 2 + 9000000000. Changing a value here changes the results of several tests.
  GroupingTest() {
    Run("CREATE TABLE v (g INTEGER, si SMALLINT, i INTEGER, w WORD, li LARGEINT, f FLOAT, d DECIMAL(10, 2), "
        "dt DATE, tm TIME, s VARCHAR(10), m MEMO)");
    // This index on i lets the shortcut test show that MIN(i) and MAX(i) together do without the
    // shortcut even though an index is there.
    Run("CREATE INDEX vi ON v (i)");
    Insert("v", {"1", "1", "1", "1", "1", "1", "1.25", "100", "1000", "b", "x"});
    Insert("v", {"1", "2", "2", "65535", "2", "2", "2.5", "300", "3000", "a", "y"});
    // The only row of group 2 has NULL in i, d and m, a negative smallint and a largeint beyond 32
    // bits, so one row covers skipped NULLs, signed comparison and wide sums.
    Insert("v", {"2", "-3", "-", "7", "9000000000", "4", "-", "200", "2000", "c", "-"});
    Run("CREATE TABLE e (g INTEGER, f FLOAT, li LARGEINT)");
    Run("CREATE INDEX en ON e (f)");
  }
};

TEST_F(GroupingTest, EachAggregateOverEachColumnType) {
  struct Case {
    const char* Select;
    const char* Rows;
  };
  // Worked from the fixture's rows: AVG(w) is 65543 / 3, cut to 21847, while AVG(d) is 3.75 / 2 =
  // 1.875, shown as 1.8800. STDDEV divides by the count less one: for f = 1, 2, 4 the squares sum
  // to 21, less 49 / 3 leaves 4.6667, halved 2.3333, and the root is 1.52753.
  const Case cases[] = {
      // SUM widens smallint and word to integer and integer to largeint; NULLs add nothing.
      {"SUM(si), SUM(i), SUM(w), SUM(li), SUM(f), SUM(d)", "0,3,65543,9000000003,7,3.7500"},
      {"SUM(si + 1), SUM(i * 2)", "3,6"},
      // MIN and MAX: signed, unsigned for words, by the locale for strings, dates and times as numbers.
      {"MIN(si), MAX(si), MIN(w), MAX(w), MIN(li), MAX(f), MIN(d), MAX(d)", "-3,2,1,65535,1,4,1.2500,2.5000"},
      {"MIN(s), MAX(s), MIN(dt), MAX(dt), MIN(tm), MAX(tm)", "a,c,100,300,1000,3000"},
      // AVG of whole numbers truncates; of floats and BCD it divides.
      {"AVG(si), AVG(i), AVG(w), AVG(li), AVG(f), AVG(d)", "0,1,21847,3000000001,2.33333,1.8800"},
      // COUNT(*) counts every row; COUNT of a column its values, a BLOB's included.
      {"COUNT(*), COUNT(i), COUNT(d), COUNT(m), COUNT(s)", "3,2,2,2,3"},
      {"STDDEV(f), STDDEV(si), STDDEV(i)", "1.52753,2.64575,0.707107"},
      {"LIST(s), LIST(s, '; '), LIST(m)", "b,a,c,b; a; c,x,y"},
      // Expressions over aggregates are computed from hidden aggregate columns.
      {"SUM(i) * 2, MAX(f) - MIN(f), COUNT(*) + 0.5", "6,3,3.5"},
      {"RUNSUM(i)", "3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Rows, Select("SELECT " + AnsiString(c.Select) + " FROM v")) << c.Select;
  }
}

// The parts of Text between the separators.
std::vector<std::string> Split(const std::string& Text, char Separator) {
  // There is one part more than there are separators: "a,,b" gives "a", "" and "b", and a text
  // without a separator comes back as a single part.
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at = Text.find(Separator); at != std::string::npos; at = Text.find(Separator, from)) {
    parts.push_back(Text.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(Text.substr(from));
  return parts;
}

// The rows of "Select" without their column at Position (0 the first).
std::string WithoutColumn(const std::string& Rows, size_t Position) {
  // An error text starts with "#" and may hold commas of its own, so it goes back uncut and a
  // failed comparison shows the full message.
  if (Rows.empty() || Rows[0] == '#') return Rows;
  std::string out;
  for (const std::string& row : Split(Rows, ';')) {
    std::vector<std::string> fields = Split(row, ',');
    // A row with too few fields stays as it is, so a wrong position shows up as a mismatch in the
    // comparison.
    if (Position < fields.size()) fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(Position));
    std::string kept;
    for (const std::string& field : fields) kept += (kept.empty() ? "" : ",") + field;
    out += (out.empty() ? "" : ";") + kept;
  }
  return out;
}

// COUNT, SUM, RUNSUM, AVG, MIN and MAX over whole numbers, dates, times and floats, and the plain columns beside
// them, give the same rows whether the row holds nothing else (when they are worked at their bytes in the
// row) or also a text aggregate (which takes every column of the row through the field calls): grouped, in
// one grouped row, over NULLs, negative values and the ends of the types, with groups met again and again.
TEST_F(GroupingTest, FixedSizeAggregatesGiveTheSameRowsWhateverElseTheRowHolds) {
  Insert("v", {"2", "-", "7", "0", "-9000000000", "-2.5", "-", "-", "-", "d", "-"});
  Insert("v", {"3", "-", "-", "-", "-", "-", "-", "-", "-", "e", "-"});
  // The two extreme rows cancel out, and their order matters for li: group 1 holds 3 so far, 3 -
  // 9223372036854775807 fits a LARGEINT, but 3 + 9223372036854775807 would not. In f the sums 1
  // and 2 are lost beside -1e300, so SUM(f) of group 1 is expected as -1, the sum of the generated
  // rows alone.
  Insert("v", {"1", "-32768", "-2147483648", "0", "-9223372036854775807", "-1e300", "-", "-5", "-7", "f", "-"});
  Insert("v", {"1", "32767", "2147483647", "65535", "9223372036854775807", "1e300", "-", "99999", "86399999", "g", "-"});
  for (int k = 0; k < 40; ++k) {
    // The values run from -3 to 3 in steps of k % 7 while the group follows k % 4, so the groups
    // take turns and each of the four gets ten rows of mixed signs.
    const std::string n = std::to_string(k % 7 - 3);
    Insert("v", {std::to_string(k % 4), n, n, std::to_string(k), n, n + ".5", "-", n, n, "h", "-"});
  }
  struct Case {
    const char* Columns;
    const char* Grouped;  // the rows of the grouped SELECT (by g) over v
  };
  // The counts show how the rows add up: group 0 has only its ten generated rows, group 1 has 2 +
  // 2 + 10 = 14, and group 3 has 11 rows but 10 values, because its extra row holds NULL in the
  // counted columns.
  const Case cases[] = {
      {"COUNT(*), COUNT(si), COUNT(i), COUNT(w), COUNT(li), COUNT(f), COUNT(dt), COUNT(tm)",
       "0,10,10,10,10,10,10,10,10;1,14,14,14,14,14,14,14,14;2,12,11,11,12,12,12,11,11;3,11,10,10,10,10,10,10,10"},
      {"SUM(si), SUM(w), SUM(f)", "0,-4,180,-4;1,1,131261,-1;2,-1,207,4.5;3,-2,210,-1"},
      {"SUM(i), SUM(li)", "0,-4,-4;1,1,2;2,9,2;3,-2,-2"},
      {"AVG(si), AVG(i), AVG(w), AVG(li), AVG(f)",
       "0,0,0,18,0,-0.4;1,0,0,9375,0,-0.0714286;2,0,0,17,0,0.375;3,0,0,21,0,-0.1"},
      {"MIN(si), MAX(si), MIN(w), MAX(w), MIN(i), MAX(i), MIN(li), MAX(li)",
       "0,-3,3,0,36,-3,3,-3,3;1,-32768,32767,0,65535,-2147483648,2147483647,-9223372036854775807,"
       "9223372036854775807;2,-3,3,0,38,-3,7,-9000000000,9000000000;3,-3,3,3,39,-3,3,-3,3"},
      {"MIN(f), MAX(f), MIN(dt), MAX(dt), MIN(tm), MAX(tm)",
       "0,-3.5,3.5,-3,3,-3,3;1,-1e+300,1e+300,-5,99999,-7,86399999;2,-3.5,4,-3,200,-3,2000;3,-3.5,3.5,-3,3,-3,3"},
      {"RUNSUM(si), RUNSUM(f)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Columns);
    const std::string columns = c.Columns;
    const std::string grouped = Select("SELECT g, " + columns + " FROM v GROUP BY g");
    // An empty literal, as for RUNSUM, means that the case is checked only by comparing its forms
    // with each other.
    if (*c.Grouped != 0) {
      EXPECT_EQ(c.Grouped, grouped);
    }
    // Field 0 is g and the columns under test follow it, so MIN(s) stands at the number of commas
    // plus 2: "SUM(i), SUM(li)" has one comma and MIN(s) is field 3. A case's columns must
    // therefore hold no comma inside an aggregate.
    EXPECT_EQ(WithoutColumn(Select("SELECT g, " + columns + ", MIN(s) FROM v GROUP BY g"),
                            static_cast<size_t>(std::count(columns.begin(), columns.end(), ',') + 2)),
              grouped);
    // With the text aggregate ahead of them, the tested columns lie at other places in the row,
    // which must not change their values.
    EXPECT_EQ(WithoutColumn(Select("SELECT g, MIN(s), " + columns + " FROM v GROUP BY g ORDER BY g"), 1),
              Select("SELECT g, " + columns + " FROM v GROUP BY g ORDER BY g"));
    const std::string one = Select("SELECT " + columns + " FROM v WHERE g > 0");
    EXPECT_EQ(WithoutColumn(Select("SELECT MAX(s), " + columns + " FROM v WHERE g > 0"), 0), one);
    EXPECT_EQ(WithoutColumn(Select("SELECT MAX(s), " + columns + " FROM v WHERE g = 3"), 0),
              Select("SELECT " + columns + " FROM v WHERE g = 3"));
  }
}

TEST_F(GroupingTest, StddevOfOneValueAndOfEqualValuesIsZero) {
  // Group 2 has the single value 4, so the count less one is 0 and the division has to be avoided.
  EXPECT_EQ("0", Select("SELECT STDDEV(f) FROM v WHERE g = 2"));
  // The sums of squares of equal values can come out a little below the square of the sum over the count.
  for (const char* value : {"0.1", "123456.789"}) {
    // The table is emptied for each value, so that the three rows of a round are equal and the
    // true deviation is exactly 0.
    Run("EMPTY TABLE e");
    for (int k = 0; k < 3; ++k) Insert("e", {"1", value, "1"});
    EXPECT_EQ("0", Select("SELECT STDDEV(f) FROM e")) << value;
    EXPECT_EQ("1,0", Select("SELECT g, STDDEV(f) FROM e GROUP BY g")) << value;
  }
}

TEST_F(GroupingTest, GroupsMergeTheirRowsAndFinishAfterwards) {
  // Group 2 now holds f = 4, -5, -7 with i NULL throughout, and group 3 holds NULL in both, which
  // tells "sum of nothing is NULL" apart from a sum of 0.
  Insert("v", {"2", "-", "-", "-", "-", "-5", "-", "-", "-", "d", "z"});
  Insert("v", {"3", "-", "-", "-", "-", "-", "-", "-", "-", "e", "-"});
  Insert("v", {"2", "-", "-", "-", "-", "-7", "-", "-", "-", "f", "w"});
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // RUNSUM follows the final order: with group sums 3, -8 and NULL, ascending g gives 3, -5, -5,
  // and descending gives NULL, -8, -5. The cases run in this order because the SELECT from gc
  // reads the table that the INTO before it filled.
  const Case cases[] = {
      {"SELECT g, COUNT(*), COUNT(f), SUM(i), AVG(f) FROM v GROUP BY g", "1,2,2,3,1.5;2,3,3,-,-2.66667;3,1,0,-,-"},
      {"SELECT g, MAX(f), MIN(f) FROM v WHERE g > 1 GROUP BY g", "2,4,-7;3,-,-"},
      {"SELECT g, LIST(s), LIST(m, '|') FROM v GROUP BY g", "1,b,a,x|y;2,c,d,f,z|w;3,e,-"},
      {"SELECT g, RUNSUM(si), RUNSUM(f) FROM v GROUP BY g ORDER BY g", "1,3,3;2,0,-5;3,0,-5"},
      {"SELECT g, RUNSUM(f) FROM v GROUP BY g ORDER BY g DESC", "3,-;2,-8;1,-5"},
      {"SELECT g, SUM(f) * 10, COUNT(*) FROM v GROUP BY g", "1,30,2;2,-80,3;3,-,1"},
      {"SELECT g, COUNT(*) FROM v GROUP BY g ORDER BY 2 DESC, 1", "2,3;1,2;3,1"},
      {"SELECT g, COUNT(*) FROM v GROUP BY g ORDER BY 2 DESC, 1 TOP 2", "2,3;1,2"},
      {"SELECT g, SUM(f) FROM v GROUP BY g HAVING SUM(f) < 5", "1,3;2,-8"},
      {"SELECT g, COUNT(*) AS n FROM v GROUP BY g HAVING COUNT(*) > 1 AND g < 2", "1,2"},
      {"SELECT g, COUNT(*) FROM v GROUP BY g HAVING COUNT(*) = 9", ""},
      {"SELECT v.g FROM v GROUP BY v.g", "1;2;3"},
      {"SELECT s, COUNT(*) FROM v WHERE g = 1 GROUP BY 1", "a,1;b,1"},
      {"SELECT g, AVG(f) FROM v WHERE g = 9 GROUP BY g", ""},
      // Grouped sub-queries and grouped results into a table of their own.
      {"SELECT s FROM v WHERE f IN (SELECT MAX(f) FROM v)", "c"},
      {"SELECT s FROM v WHERE g IN (SELECT g FROM v GROUP BY g HAVING g > 1) ORDER BY s", "c;d;e;f"},
      {"SELECT g, COUNT(*) INTO gc FROM v GROUP BY g", "1,2;2,3;3,1"},
      {"SELECT * FROM gc", "1,2;2,3;3,1"},
      {"SELECT g, COUNT(*) INTO gc FROM v GROUP BY g ORDER BY 2 DESC", "2,3;1,2;3,1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
  // The loop ended on a different statement, so this one is run again before its plan is looked
  // at.
  Select("SELECT g, SUM(f) FROM v GROUP BY g HAVING SUM(f) < 5");
  EXPECT_TRUE(PlanHas("Result set will consist of one or more grouped rows"));
  EXPECT_TRUE(PlanHas("will be applied to each grouped row"));
  EXPECT_TRUE(PlanHas("Result set will be ordered by the temporary index created for the grouping"));
}

TEST_F(GroupingTest, ManyGroupsWithListsKeepEveryText) {
  // More groups than a cursor can hold open BLOBs at once.
  Run("CREATE TABLE l (g INTEGER, s VARCHAR(5))");
  // Row k goes to group k % 150, so group 0 gets s0 and s150. LIST keeps these groups out of the
  // in-memory merge, and each second row is merged through a search of the result table.
  for (int k = 0; k < 300; ++k) Insert("l", {std::to_string(k % 150), "s" + std::to_string(k)});
  std::string expected;
  for (int g = 0; g < 150; ++g) {
    expected += (g ? ";" : "") + std::to_string(g) + ",2,s" + std::to_string(g) + ",s" + std::to_string(g + 150);
  }
  EXPECT_EQ(expected, Select("SELECT g, COUNT(*), LIST(s) FROM l GROUP BY g"));
}

TEST_F(GroupingTest, OneGroupedRowWithoutRows) {
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // Without a row, only the COUNT columns get a value, 0, and the others stay NULL. The conditions
  // with UPPER, OR and arithmetic check that a count still tests each row where the condition
  // needs it.
  const Case cases[] = {
      {"SELECT COUNT(*) FROM e", "0"},
      {"SELECT COUNT(*), COUNT(f), SUM(f), MIN(f), AVG(li), STDDEV(f) FROM e", "0,0,-,-,-,-"},
      {"SELECT LIST(s), COUNT(m) FROM v WHERE g = 7", "-,0"},
      // A count over NULLs only is 0, never NULL.
      {"SELECT COUNT(m), COUNT(d) FROM v WHERE g = 2", "0,0"},
      {"SELECT COUNT(*) FROM v WHERE g = 1", "2"},
      {"SELECT COUNT(*) FROM v WHERE 1 = 0", "0"},
      {"SELECT COUNT(*) FROM v WHERE s LIKE 'a%' OR g = 2", "2"},
      {"SELECT COUNT(*) FROM v WHERE UPPER(s) = 'B' AND f + 1 > 1.5", "1"},
      {"SELECT COUNT(*) FROM v WHERE UPPER(s) = 'B' OR f * 2 = 8", "2"},
      {"SELECT COUNT(f) FROM v WHERE g = 7", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
  Select("SELECT COUNT(*) FROM e");
  EXPECT_TRUE(PlanHas("Result set will consist of one grouped row"));
}

TEST_F(GroupingTest, TheShortcutTakesMinAndMaxFromTheEndOfAnIndex) {
  // With nothing but NULLs in the index, the walk from its end passes every entry and the result
  // stays NULL.
  for (const char* f : {"-", "-", "-"}) Insert("e", {"1", f, "1"});
  EXPECT_EQ("-", Select("SELECT MIN(f) FROM e"));
  EXPECT_TRUE(Statement->Query()->AggregateShortcut);
  Insert("e", {"1", "3", "1"});
  Insert("e", {"1", "-2", "1"});
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // A condition on f narrows the end that is read: of -2 and 3, the smallest above -1 is 3, and
  // above 5 there is none, which gives NULL.
  const Case cases[] = {
      {"SELECT MIN(f) FROM e", "-2"},
      {"SELECT MAX(f) FROM e", "3"},
      {"SELECT MIN(f) FROM e WHERE f > -1", "3"},
      {"SELECT MAX(f) FROM e WHERE f < 0", "-2"},
      {"SELECT MAX(f) FROM e WHERE f > 5", "-"},
      {"SELECT COUNT(*) FROM e WHERE f IS NULL", "3"},
      {"SELECT MIN(i), MAX(i) FROM v", "1,2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
  // Two aggregates need both ends of the index, so the flag must be off although each one alone
  // could use it.
  Select("SELECT MIN(i), MAX(i) FROM v");
  EXPECT_FALSE(Statement->Query()->AggregateShortcut);
}

TEST_F(GroupingTest, OverflowingSumsRaiseInsteadOfWrapping) {
  // Each value fits its type but their sum does not: 1.8e19 is beyond the LARGEINT limit of about
  // 9.22e18, and 2e308 beyond the largest double of about 1.8e308.
  Insert("e", {"1", "1e308", "9000000000000000000"});
  Insert("e", {"1", "1e308", "9000000000000000000"});
  const char* sums[] = {"SELECT SUM(li) FROM e", "SELECT AVG(li) FROM e", "SELECT SUM(f) FROM e",
                        "SELECT g, SUM(li) FROM e GROUP BY g", "SELECT g, RUNSUM(li) FROM e GROUP BY g"};
  for (const char* sql : sums) {
    EXPECT_EQ(0u, Select(sql).find("#11950 ")) << sql;
  }
  Run("EMPTY TABLE e");
  // With one row in each group the group sums fit and only the running sum over both groups
  // overflows, so RUNSUM must fail where SUM succeeds.
  Insert("e", {"1", "1", "9000000000000000000"});
  Insert("e", {"2", "1", "9000000000000000000"});
  EXPECT_EQ(0u, Select("SELECT g, RUNSUM(li) FROM e GROUP BY g ORDER BY g").find("#11950 "));
  EXPECT_EQ("1,9000000000000000000;2,9000000000000000000", Select("SELECT g, SUM(li) FROM e GROUP BY g"));
}

TEST_F(GroupingTest, PreparationRefusesWhatCannotBeGrouped) {
  // One column and 128 more make 129, one over the limit.
  std::string many = "SELECT g FROM v GROUP BY g";
  for (int k = 0; k < 128; ++k) many += ", g";
  struct Case {
    std::string Sql;
    const char* Error;
  };
  const Case cases[] = {
      {"SELECT g, SUM(i) FROM v", "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
      {"SELECT SUM(i) FROM v HAVING SUM(i) > 1", "A GROUP BY clause must exist in order to use the HAVING clause"},
      {"SELECT g, COUNT(*) FROM v GROUP BY g HAVING SUM(i) > 10",
       "Expression in HAVING clause not found in source columns"},
      {"SELECT g FROM v GROUP BY 2", "Expected column number but instead found 2"},
      {"SELECT g FROM v GROUP BY 0", "Expected column number but instead found 0"},
      {"SELECT g FROM v GROUP BY x", "Expected column name but instead found x"},
      {"SELECT m, COUNT(*) FROM v GROUP BY 1", "Invalid GROUP BY BLOB column number"},
      {"SELECT m, COUNT(*) FROM v GROUP BY m", "Invalid GROUP BY BLOB column name"},
      {many, "Maximum number of GROUP BY columns (128) exceeded"},
      {"SELECT SUM(g + i) * g FROM v", "Invalid use of non-aggregated column in expression"},
      {"SELECT SUM(MAX(g)) FROM v", "Invalid nesting of aggregate functions"},
  };
  for (const Case& c : cases) {
    const std::string result = Select(c.Sql);
    // The message has to start the result, so the expected words turning up later in some other
    // error do not count.
    EXPECT_EQ(0u, result.find(c.Error)) << c.Sql << "\n  " << result;
  }
}

}  // namespace
