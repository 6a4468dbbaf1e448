/*
 * Each test feeds a SELECT text through parsing, opening of its tables and resolving of its select
 * list, and compares the outcome with one compact line of text. That line shows the resolved
 * columns, an error with its position, or whatever a callback run on the resolved query returns.
 * The callbacks drive the later steps: ORDER BY and DISTINCT checks, making the result and work
 * tables, and listing a live cursor's fields. Nested queries go first at each step, and the last
 * statement stays alive in the fixture, so a test can still look at its columns and cursors.
 */
#include "db/sql/result_columns.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/sql/query_execution.h"
#include "db/sql/query_statement.h"
#include "db/sql/source_tables.h"
#include "db/sql/sql_test_support.h"

namespace {

using sql_test::TTestStatement;

class ResultColumnsTest : public sql_test::SqlTest {
 protected:
  // The expected texts depend on this layout: t numbers its fields a=1, b=2, m=3, d=4 and u
  // numbers a=1, c=2, so "t.2" is b. The primary key of t runs against field order and has a
  // descending part, which makes a key carried over to a result table recognizable.
  ResultColumnsTest() {
    Session->SetPrivateDir(Folder);
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(10), m MEMO, d NUMERIC(10, 2), PRIMARY KEY (b DESC, a))");
    Run("CREATE TABLE u (a INTEGER, c FLOAT)");
  }

  void Run(const AnsiString& Sql) { sql_test::RunStatement(MemoryDatabase, Sql); }

  // Recurses into sub-queries and set members before the query's own tables, so the whole tree has
  // open tables before ResolveAll starts.
  void OpenSources(TDataQuery& Query) {
    for (TDataQuery* sub : Query.SubQueries) OpenSources(*sub);
    for (TDataQuery* member : Query.SetQueries) OpenSources(*member);
    for (TSourceTable* table : Query.SourceTables) OpenSourceTable(*table, Query, false);
  }

  // Works from the inside out, because the holder of an IN sub-query takes its type from that
  // sub-query's first result column, which must already be resolved when the outer list is.
  void ResolveAll(TDataQuery& Query) {
    for (TDataQuery* sub : Query.SubQueries) ResolveAll(*sub);
    for (TDataQuery* member : Query.SetQueries) ResolveAll(*member);
    ResolveResultColumns(Query);
  }

  // Parses, opens the tables and resolves the select list, then runs Then when given (its answer, when not
  // empty, is the result); the columns as
  // "name=table.field:type/size", or the error as "message @line:column".
  std::string Resolve(const AnsiString& Sql, const std::function<std::string(TDataQuery&)>& Then = {}) {
    // Replaces the previous statement, so pointers taken from an earlier Resolve are dead after
    // this line.
    Statement = std::make_unique<TTestStatement>(MemoryDatabase);
    TDataQuery& q = Statement->Query;
    try {
      Statement->ParseText(&q, Sql, 1, 1);
      OpenSources(q);
      ResolveAll(q);
      // Runs inside the try block, so an engine error raised by the callback comes back as text
      // just like one from parsing or resolving. An empty answer falls through to the column
      // listing.
      if (Then) {
        const std::string answer = Then(q);
        if (!answer.empty()) return answer;
      }
    } catch (const EEngineError& e) {
      return ErrorText(e.Info());
    }
    std::string s;
    // A field number of 0 marks an expression. String sizes include the terminator: VARCHAR(10)
    // shows as 1/11, and b || 'z' as 1/12 for 10 + 1 characters plus one.
    for (const TResultField* c : q.ResultColumns) {
      if (!s.empty()) s += " ";
      s += c->OutputName + "=" + (c->SourceTable ? c->SourceTable->CorrelationName : AnsiString("-")) + "." +
           std::to_string(c->FieldNumber) + ":" + std::to_string(c->ResultDataType) + "/" +
           std::to_string(c->ResultSize);
    }
    if (q.PlainColumns) s += " plain";
    if (q.AggregateColumns) s += " aggregate";
    if (q.HasBlobColumns) s += " blob";
    return s;
  }

  // Kept after Resolve returns because the live result test reads the driver cursor and the
  // expression nodes of this statement afterwards.
  std::unique_ptr<TTestStatement> Statement;
};

TEST_F(ResultColumnsTest, SelectListsResolveToNamedTypedColumns) {
  const std::string long60(60, 'x');
  const std::string long70 = std::string(10, 'y') + long60;
  struct Case {
    std::string Sql;
    std::string Expected;
  };
  // A taken name gets the first free counter: in "a, a AS a_1, a" the third column finds a and a_1
  // used and becomes a_2. The 70-character aliases both shrink to the same 60 x's, so the second
  // is cut to 58 to leave room for "_1". COUNT(*) names no column and is tied to the first table
  // in FROM.
  const std::vector<Case> cases = {
      {"SELECT a, a FROM t", "a=t.1:6/4 a_1=t.1:6/4 plain"},
      {"SELECT a AS RecordID, b AS recordhash FROM t", "RecordID_1=t.1:6/4 recordhash_1=t.2:1/11 plain"},
      {"SELECT COUNT(*) FROM t", "Count Of *=t.1:6/4 aggregate"},
      {"SELECT COUNT(*) AS n, SUM(a + 1), LIST(b + b), MIN(b), AVG(u.a) FROM u, t",
       "n=u.1:6/4 Sum Of Expr=u.0:18/8 List of Expr=u.0:3/0 Min Of b=t.2:1/11 Average Of a=u.1:18/8 aggregate blob"},
      {"SELECT * FROM t, u", "a=t.1:6/4 b=t.2:1/11 m=t.3:3/8 d=t.4:8/34 a_1=u.1:6/4 c=u.2:7/8 plain blob"},
      {"SELECT c, u.*, t.a x FROM t, u", "c=u.2:7/8 a=u.1:6/4 c_1=u.2:7/8 x=t.1:6/4 plain"},
      {"SELECT a + 1, UPPER(b), b || 'z' FROM t",
       "Expression=t.0:6/4 Expression_1=t.0:1/11 Expression_2=t.0:1/12 plain"},
      {"SELECT a, a AS a_1, a FROM t", "a=t.1:6/4 a_1=t.1:6/4 a_2=t.1:6/4 plain"},
      {"SELECT a AS " + long70 + ", b AS " + long70 + " FROM t",
       long60 + "=t.1:6/4 " + long60.substr(0, 58) + "_1=t.2:1/11 plain"},
      {"SELECT t.* AS x FROM t", "Invalid use of column correlation name x in SELECT SQL statement @1:15"},
      {"SELECT v.* FROM t", "Expected column name but instead found v.* in SELECT SQL statement @1:8"},
      {"SELECT zz FROM t", "Expected column name but instead found zz in SELECT SQL statement @1:8"},
      {"SELECT a, SUM(a) FROM t",
       "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing in SELECT SQL statement @1:11"},
      {"SELECT a, SUM(a) FROM t GROUP BY a", "a=t.1:6/4 Sum Of a=t.1:18/8 plain aggregate"},
      {"SELECT a FROM t WHERE a IN (SELECT a, c FROM u)",
       "The number of columns in an IN sub-query cannot be more than 1 in SELECT SQL statement @1:39"},
      {"SELECT a FROM t UNION SELECT a, c FROM u",
       "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match in SELECT SQL statement @1:33"},
      {"SELECT m FROM t UNION SELECT m FROM t",
       "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on queries containing "
       "BLOB columns in SELECT SQL statement @1:30"},
      {"SELECT m FROM t UNION ALL SELECT m FROM t", "m=t.3:3/8 plain blob"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Expected, Resolve(c.Sql)) << c.Sql;
}

TEST_F(ResultColumnsTest, MoreThan1024ColumnsAreRefused) {
  // One column plus 1024 repetitions gives 1025, one over the limit. The first a stands at column
  // 8 and each further one 3 characters on, so the offending item is at 8 + 3 * 1024 = 3080.
  AnsiString sql = "SELECT a";
  for (Integer i = 1; i < 1025; ++i) sql += ", a";
  EXPECT_EQ("Maximum number of columns (1024) exceeded in SELECT SQL statement @1:" + std::to_string(8 + 3 * 1024),
            Resolve(sql + " FROM t"));
}

TEST_F(ResultColumnsTest, OrderByAndDistinctItemsFindTheirColumns) {
  // Lists the 1-based result positions the check stored in the ORDER BY items: "b, 1, t.a" over
  // the columns a, b gives "2,1,1,".
  auto order = [](TDataQuery& q) {
    CheckOrderByColumns(q);
    std::string s;
    for (const TOrderByField* o : q.OrderByFields) s += std::to_string(o->ColumnPosition) + ",";
    return s;
  };
  struct Case {
    const char* Sql;
    const char* Expected;
  };
  // Positions 0 and 3 lie just outside the valid 1 to 2. COUNT(a) does not answer to the name a,
  // so sorting on a finds no column there.
  const std::vector<Case> cases = {
      {"SELECT a, b FROM t ORDER BY b, 1, t.a", "2,1,1,"},
      {"SELECT a AS x, b FROM t ORDER BY x", "1,"},
      {"SELECT a, b FROM t ORDER BY 3", "Expected column number but instead found 3 in SELECT SQL statement @1:29"},
      {"SELECT a, b FROM t ORDER BY 0", "Expected column number but instead found 0 in SELECT SQL statement @1:29"},
      {"SELECT a, b FROM t ORDER BY 70000",
       "Expected column number but instead found 70000 in SELECT SQL statement @1:29"},
      {"SELECT a, b FROM t ORDER BY u.a", "Expected column name but instead found u.a in SELECT SQL statement @1:29"},
      {"SELECT a, m FROM t ORDER BY 2", "Invalid ORDER BY BLOB column number in SELECT SQL statement @1:29"},
      {"SELECT a, m FROM t ORDER BY m", "Invalid ORDER BY BLOB column name in SELECT SQL statement @1:29"},
      {"SELECT COUNT(a) FROM t ORDER BY a", "Expected column name but instead found a in SELECT SQL statement @1:33"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Expected, Resolve(c.Sql, order)) << c.Sql;

  // Repeats of one column count separately toward the limit: 127 items pass, and the 128th is
  // reported at 26 + 3 * 127 = 407.
  AnsiString many = "SELECT a FROM t ORDER BY a";
  for (Integer i = 1; i < 127; ++i) many += ", a";
  EXPECT_EQ("127,", Resolve(many, [&](TDataQuery& q) {
              CheckOrderByColumns(q);
              return std::to_string(q.OrderByFields.size()) + ",";
            }));
  EXPECT_EQ("Maximum number of ORDER BY columns (127) exceeded in SELECT SQL statement @1:" + std::to_string(26 + 3 * 127),
            Resolve(many + ", a", order));

  // Returns an empty string, so that Resolve goes on to list the columns when the check raises
  // nothing.
  auto Distinct = [](TDataQuery& q) {
    CheckDistinctColumns(q);
    return std::string();
  };
  EXPECT_EQ("Invalid DISTINCT BLOB column in SELECT SQL statement @1:20", Resolve("SELECT DISTINCT a, m FROM t", Distinct));
  EXPECT_EQ("a=t.1:6/4 b=t.2:1/11 plain", Resolve("SELECT DISTINCT a, b FROM t", Distinct));
}

TEST_F(ResultColumnsTest, ComputedStringsKeep512BytesCutOnACharacterBoundary) {
  struct Case {
    AnsiString Value;
    size_t Kept;
  };
  // With 511 letters the two-byte character would need bytes 512 and 513, so its first byte is
  // dropped too and 511 remain. With 510 it ends exactly at 512 and only the b is lost.
  const std::vector<Case> cases = {
      {AnsiString(512, 'a'), 512},
      {AnsiString(513, 'a'), 512},
      {AnsiString(511, 'a') + "\x82\xa0", 511},  // the double-byte character would end past byte 512
      {AnsiString(510, 'a') + "\x82\xa0" + "b", 512},
      {"", 0},
  };
  for (const Case& c : cases) {
    const AnsiString kept = FitComputedString(c.Value);
    EXPECT_EQ(c.Kept, kept.size());
    EXPECT_EQ(c.Value.substr(0, c.Kept), kept);
  }
}

// The result table made from the resolved columns: its fields and its indexes.
class ResultTableTest : public ResultColumnsTest {
 protected:
  // The result table's fields and indexes; with Work, those of the table its rows are made in.
  std::string Table(const AnsiString& Sql, bool Work = false) {
    std::string s;
    std::unique_ptr<TDataCursor> work;
    const std::string columns = Resolve(Sql, [&](TDataQuery& q) {
      // The positions must be stored before the table is made, since its primary key is built from
      // them.
      if (!q.OrderByFields.empty()) CheckOrderByColumns(q);
      CreateResultCursor(q);
      CreateResultTable(q);
      TDataCursor* c = q.ResultCursor;
      if (Work) {
        EXPECT_TRUE(NeedsWorkResult(q));
        work = std::make_unique<TDataCursor>(q.ResultDatabase);
        // The work cursor needs its name before CreateWorkResultTable, which makes the table under
        // it and opens it.
        work->SetTableName("work");
        CreateWorkResultTable(q, *work);
        c = work.get();
      }
      // Sizes here are those of field definitions, without the terminator: b reads 1/10 where the
      // resolved column reads 1/11, and an INTEGER reads 6/0. "<" introduces the origin of a plain
      // column.
      for (Integer n = 1; n <= c->FieldCount; ++n) {
        const TCursorField* f = c->GetFieldDefinition(n);
        s += (n > 1 ? " " : "") + f->Name + ":" + std::to_string(f->DataType) + "/" + std::to_string(f->Size);
        if (!f->OriginName.empty()) s += "<" + f->OriginName;
      }
      // Slot 0 is the primary index and a "GroupBy" or "Distinct" index follows it; a slot without
      // fields is skipped. A "d" after a field number means descending, "u" unique and "c" the
      // compression.
      for (Integer slot = 0; slot < 3; ++slot) {
        const TIndexDescriptor index = c->GetIndexDefinition(slot);
        if (index.FieldCount() == 0) continue;
        s += " [" + index.Name() + (index.Name().empty() ? "" : " ");
        for (Integer k = 0; k < index.FieldCount(); ++k) {
          s += (k ? "," : "") + std::to_string(index.FieldNumber(k)) + (index.FieldDescending(k) ? "d" : "");
        }
        s += std::string(index.Unique() ? " u" : "") + " c" + std::to_string(index.Compression()) + "]";
      }
      EXPECT_TRUE(c->IsOpen);
      EXPECT_TRUE(c->Temporary);
      if (work != nullptr) work->CloseCursor(true);
      return std::string();
    });
    // If making the table fails before any field is listed, the error text is returned instead, so
    // the failed comparison shows the cause.
    return s.empty() ? columns : s;
  }
};

TEST_F(ResultTableTest, ResultTablesCarryColumnsSystemColumnsAndKeys) {
  struct Case {
    const char* Sql;
    const char* Expected;
  };
  // Without ORDER BY, the key of t carries over as far as its columns are selected plainly: "b, d,
  // a" gives 1d,3, while b inside an expression leaves only a, as 1. ORDER BY a DESC, b overrides
  // it with 2d,1. The -1 entry closes the primary key in all these cases.
  const std::vector<Case> cases = {
      // The system columns of AVG and STDDEV and a hidden aggregate live in the table the rows are made in;
      // the result table shows the visible columns alone.
      {"SELECT AVG(a), STDDEV(c) FROM u", "Average Of a:18/0<u.a StdDev Of c:7/0<u.c [-1 u c3]"},
      {"SELECT CAST(COUNT(*) AS VARCHAR(20)), MAX(c) FROM u", "Expression:1/20 Max Of c:7/0<u.c [-1 u c3]"},
      {"SELECT a, b || 'z' AS bz, d FROM t",
       "a:6/0<t.a bz:1/11 d:8/0<t.d [1,-1 u c3]"},
      {"SELECT b, d, a FROM t", "b:1/10<t.b d:8/0<t.d a:6/0<t.a [1d,3,-1 u c3]"},
      {"SELECT b, a FROM t ORDER BY a DESC, b",
       "b:1/10<t.b a:6/0<t.a [2d,1,-1 u c3]"},
      {"SELECT DISTINCT a FROM u", "a:6/0<u.a [-1 u c3] [Distinct -2 c1]"},
      {"SELECT a, COUNT(*) FROM u GROUP BY 1", "a:6/0<u.a Count Of *:6/0<u.a [1,-1 u c3] [GroupBy 1 c3]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Expected, Table(c.Sql)) << c.Sql;
  // The helper names end in their own field position: two visible columns, then the count for AVG
  // as 3 and the count and sum for STDDEV as 4 and 5.
  EXPECT_EQ("Average Of a:18/0 StdDev Of c:7/0 Sys__Avg__Count3:6/0 Sys__StdDev__Count4:6/0 Sys__StdDev__Sum5:7/0 [-1 u c3]",
            Table("SELECT AVG(a), STDDEV(c) FROM u", true));
  // The COUNT(*) inside the CAST becomes a hidden column of its own, placed after the visible ones
  // and named like an ordinary aggregate.
  EXPECT_EQ("Expression:1/20 Max Of c:7/0 Count Of *:6/0 [-1 u c3]",
            Table("SELECT CAST(COUNT(*) AS VARCHAR(20)), MAX(c) FROM u", true));
}

TEST_F(ResultColumnsTest, ALiveResultListsTheColumnsOnTheSourceCursor) {
  TDataCursor* driver = nullptr;
  const std::string columns = Resolve("SELECT b, a + 1 AS x FROM t", [&](TDataQuery& q) {
    driver = q.FirstSourceTable()->Cursor;
    SetLiveFieldDefinitions(q, *driver);
    return std::string();
  });
  EXPECT_EQ("b=t.2:1/11 x=t.0:6/4 plain", columns);
  // The table has four fields, so a count of 2 shows that the result columns took the place of its
  // own list. ASSERT stops here because the lines below dereference both definitions.
  ASSERT_EQ(2, driver->FieldCount);
  const TCursorField* b = driver->GetFieldDefinition(1);
  const TCursorField* x = driver->GetFieldDefinition(2);
  EXPECT_EQ("b", b->Name);
  // FieldNo is the place in the result and OriginFieldNo the place in the table: b is first in the
  // select list but second in t.
  EXPECT_EQ(1, b->FieldNo);
  EXPECT_EQ("t.b", b->OriginName);
  EXPECT_EQ(2, b->OriginFieldNo);
  EXPECT_FALSE(b->NoSpace);
  EXPECT_EQ("x", x->Name);
  // A computed column is marked as having no space of its own, and it points to the very
  // expression node of the statement, which therefore has to outlive the use of this field list.
  EXPECT_TRUE(x->NoSpace);
  EXPECT_EQ(Statement->Query.ResultColumns[1]->ExpressionNode, x->Expression);
  EXPECT_TRUE(x->OriginName.empty());
}

}  // namespace
