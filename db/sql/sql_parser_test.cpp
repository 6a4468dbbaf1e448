/*
 * Pins down what the SQL parser makes of statement text. Parse returns one string in either case:
 * a one-line rendering of the parsed model when the statement is accepted, or a message with its
 * position when it is refused. Because both outcomes are strings, the tests are mostly tables of
 * statement and expected text that two helpers run through the fixture, grouped by kind of
 * statement. The last two tests build their statements in code, one from a locale the engine
 * offers and one to reach the limits on columns and indexes. A change in the wording of a message
 * or in the rendering of the model therefore shows up here as a failure, just as a change in the
 * grammar does.
 */
#include <gtest/gtest.h>

#include "db/sql/sql_test_support.h"

namespace sql_test {
namespace {

// Pairs a statement with the model text Parse must return. The pointers own nothing; the tables
// below fill them with string literals, which live as long as the program.
struct TModelCase {
  const char* sql;
  const char* model;
};

// Takes the fixture as an argument because a free function has no access to Parse; the tests pass
// *this. The comparison covers the whole text, so a flag that appears in the model without being
// expected fails the case just as a missing one does.
void ExpectModels(SqlTest& test, std::initializer_list<TModelCase> cases) {
  for (const TModelCase& c : cases) {
    // The cases share one EXPECT_EQ line, so a failure is traceable to its row only through the
    // statement text added here. EXPECT rather than ASSERT lets the remaining rows run after a
    // mismatch.
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(test.Parse(c.sql), c.model);
  }
}

struct TErrorCase {
  const char* sql;
  // Lines and columns count from 1. Where the text runs out, the message begins with "Missing" and
  // the column is one past the end: "SELECT a" has 8 characters and is reported at 1:9. Where a
  // wrong word stands instead, the message names that word and gives the column where it starts.
  const char* error;  // "message @line:column"
};

// Does the same comparison as ExpectModels, kept apart so that a row says whether refusal is
// intended. A statement that is unexpectedly accepted fails here too, since Parse then returns
// model text, which does not equal the message.
void ExpectErrors(SqlTest& test, std::initializer_list<TErrorCase> cases) {
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(test.Parse(c.sql), c.error);
  }
}

using SqlParserTest = SqlTest;

// Keywords match in either case while names keep their spelling, as "select A from T" shows. In
// the model, the number before a table is its place in the FROM list, a name after "=" in cols is
// the column's alias, and braces hold the table qualifier, as in t.*{t}.
TEST_F(SqlParserTest, SelectListsAliasesAndTables) {
  ExpectModels(*this, {
      {"SELECT * FROM t", "SELECT star cols[*] from[1:t]"},
      {"SELECT t.* FROM t", "SELECT star cols[t.*{t}] from[1:t]"},
      {"SELECT *, a FROM t", "SELECT cols[*,a] from[1:t]"},
      {"select A from T", "SELECT cols[A] from[1:T]"},
      {"SELECT a b FROM t", "SELECT cols[a=b] from[1:t]"},
      {"SELECT a AS [b c] FROM t", "SELECT cols[a=b c] from[1:t]"},
      {"SELECT a FROM t x", "SELECT cols[a] from[1:t x]"},
      {"SELECT a FROM t AS x EXCLUSIVE", "SELECT cols[a] from[1:t x excl]"},
      {"SELECT a FROM t WHERE a = 1", "SELECT cols[a] from[1:t] where{a = 1}"},
      {"SELECT a FROM t, t AS u", "SELECT cols[a] from[1:t,2:t u] joined"},
      {"SELECT ALL DISTINCT a, b + 1, UPPER(c) FROM t",
       "SELECT distinct cols[a,b + 1/expr,UPPER(c)/expr] calc from[1:t]"},
      {"SELECT a INTO r FROM t", "SELECT cols[a] target=r from[1:t]"},
      {"SELECT a FROM db\\t, \"C:\\data\\u.dat\", Memory\\v",
       "SELECT cols[a] from[1:t@db,2:u@C:\\data,3:v] joined"},
      {"SELECT 能力 FROM 表 WHERE ソ = '予定'", "SELECT cols[能力] from[1:表] where{ソ = '予定'}"},
      {"SELECT a FROM 表\\ソ 能", "SELECT cols[a] from[1:ソ@表 能]"},
      {"SELECT @@IDENTITY", "SELECT identity"},
      {"(SELECT a FROM t)", "SELECT paren cols[a] from[1:t]"},
      {"SELECT a FROM t;  this text is never scanned '", "SELECT cols[a] from[1:t]"},
  });
}

// The number inside joins[] is the kind of join, not a table position: JOIN and INNER JOIN give 1,
// LEFT gives 2 and RIGHT gives 3. The text after it is the correlation name where there is one, so
// "INNER JOIN t2 y" is rendered as 1:y. A comma list sets "joined" as well but adds no joins[]
// entry.
TEST_F(SqlParserTest, JoinsAndTheWordsThatEndATable) {
  // Parentheses around a join leave no trace in the model: the bracketed t1 and t2 followed by
  // JOIN t3 give the same flat list of three tables and two joins that the unbracketed form would
  // have.
  ExpectModels(*this, {
      {"SELECT a FROM t1 JOIN t2 ON t1.k = t2.k",
       "SELECT cols[a] from[1:t1,2:t2] joined joins[1:t2 on t1.k = t2.k]"},
      {"SELECT a FROM t1 x INNER JOIN t2 y ON x.k = y.k LEFT OUTER JOIN t3 ON y.k = t3.k RIGHT JOIN t4 ON 1 = 1",
       "SELECT cols[a] from[1:t1 x,2:t2 y,3:t3,4:t4] joined joins[1:y on x.k = y.k,2:t3 on y.k = t3.k,3:t4 on "
       "1 = 1]"},
      {"SELECT a FROM (t1 JOIN t2 ON t1.k = t2.k) JOIN t3 ON t2.k = t3.k",
       "SELECT cols[a] from[1:t1,2:t2,3:t3] joined joins[1:t2 on t1.k = t2.k,1:t3 on t2.k = t3.k]"},
      {"SELECT a FROM t1 JOIN t2 ON t1.k = ?", "SELECT cols[a] from[1:t1,2:t2] joined joins[1:t2 on t1.k = ?] "
                                               "params=1"},
      {"SELECT a FROM t1 LEFT JOIN t2 EXCLUSIVE ON t1.k = t2.k",
       "SELECT cols[a] from[1:t1,2:t2 excl] joined joins[2:t2 on t1.k = t2.k]"},
  });
  // A word after a table name is taken as its correlation name unless the parser reserves it at
  // that point. FULL is not reserved, so in "FROM t1 FULL OUTER JOIN t2" it names t1 and the error
  // falls on OUTER at column 23. RANGE and INNER do end the table. After JOIN t2, WHERE is already
  // consumed when the error is raised, which is why the message points at a in column 32. Adding
  // or removing a reserved word moves these positions.
  ExpectErrors(*this, {
      {"SELECT a FROM t, t", "Duplicate table or table correlation name t in SELECT SQL statement @1:15"},
      {"SELECT a FROM t x, u X", "Duplicate table or table correlation name X in SELECT SQL statement @1:15"},
      {"SELECT a FROM (t1)", "Expected end of statement but instead found ) in SELECT SQL statement @1:18"},
      {"SELECT a FROM t1 JOIN t2 ON t1.k = t2.k FULL OUTER JOIN t3 ON t2.k = t3.k",
       "Invalid expression FULL found in SELECT SQL statement @1:41"},
      {"SELECT a FROM t1 FULL OUTER JOIN t2 ON t1.k = t2.k",
       "Expected end of statement but instead found OUTER in SELECT SQL statement @1:23"},
      {"SELECT a FROM (t1 JOIN t2 ON t1.k = t2.k", "Missing ) in SELECT SQL statement @1:41"},
      {"SELECT a FROM t1 INNER t2", "Expected JOIN but instead found t2 in SELECT SQL statement @1:24"},
      {"SELECT a FROM t1 JOIN t2 WHERE a = 1", "Expected ON but instead found a in SELECT SQL statement @1:32"},
      {"SELECT a FROM t1 JOIN t2 ON t1.k IN (SELECT b FROM u)",
       "Invalid expression SELECT found in SELECT SQL statement @1:38"},
      {"SELECT a FROM t RANGE 1 TO 5", "Expected end of statement but instead found RANGE in SELECT SQL statement "
                                       "@1:17"},
      {"SELECT a FROM t AS", "Missing table correlation name in SELECT SQL statement @1:19"},
      {"SELECT a FROM t AS 'x'", "Expected table correlation name but instead found 'x' in SELECT SQL statement @1:20"},
      {"SELECT a FROM db\\", "Missing table name in SELECT SQL statement @1:18"},
      {"SELECT a FROM 'x'", "Expected table name but instead found 'x' in SELECT SQL statement @1:15"},
  });
}

// A whole number in GROUP BY or ORDER BY refers to a select-list position and is rendered with
// "#": "ORDER BY 2 DESC" becomes 2 DESC#2/desc, keeping the source text in front of the resolved
// position. For 70000 no "#" follows, so the number is kept as text without a position. NOCASE
// after ORDER BY belongs to the whole ordering, not to the last column.
TEST_F(SqlParserTest, GroupingOrderingAndTrailingOptions) {
  ExpectModels(*this, {
      {"SELECT a, COUNT(*) FROM t GROUP BY a, 1 HAVING COUNT(*) > 1 ORDER BY 2 DESC, t.a ASC NOCASE",
       "SELECT cols[a,COUNT(*)/agg8/countstar] from[1:t] group[a,1#1] having{COUNT(*) > 1} order[2 DESC#2/desc,"
       "t.a ASC] nocase"},
      {"SELECT a FROM t TOP 10 LOCALE CODE 0 ENCRYPTED WITH 'secret' NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
       "SELECT cols[a] from[1:t] top=10 locale=0 encrypted=secret nojoinoptimize joinoptimizecosts"},
      {"SELECT a FROM t ENCRYPTED WITH ''", "SELECT cols[a] from[1:t] unencrypted"},
      {"SELECT a FROM t ORDER BY 70000", "SELECT cols[a] from[1:t] order[70000]"},
  });
  // ORDER BY takes a column or a position, not an expression, so "a + 1" ends the clause after a
  // and the + at column 28 is refused. An integer must also fit its type: 99999999999 exceeds
  // 2147483647 and is reported as not being an Integer at all. INTO is accepted in an outer SELECT
  // but refused inside a subquery. For "(UPDATE ..." the message says just "SQL statement",
  // because no statement kind has been settled when the word after the bracket is read.
  ExpectErrors(*this, {
      {"SELECT a FROM t GROUP a", "Expected BY but instead found a in SELECT SQL statement @1:23"},
      {"SELECT a FROM t ORDER BY a + 1", "Expected end of statement but instead found + in SELECT SQL statement "
                                         "@1:28"},
      {"SELECT a FROM t ORDER BY 'x'", "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression "
                                       "but instead found 'x' in SELECT SQL statement @1:26"},
      {"SELECT a FROM t TOP", "Missing Integer in SELECT SQL statement @1:20"},
      {"SELECT a FROM t TOP 99999999999", "Expected Integer but instead found 99999999999 in SELECT SQL statement "
                                          "@1:21"},
      {"SELECT a FROM t LOCALE CODE 77777", "Expected locale code but instead found 77777 in SELECT SQL statement "
                                            "@1:29"},
      {"SELECT a FROM t LOCALE Nowhere", "Expected locale constant but instead found Nowhere in SELECT SQL "
                                         "statement @1:24"},
      {"SELECT a FROM t ENCRYPTED 'x'", "Expected WITH but instead found 'x' in SELECT SQL statement @1:27"},
      {"SELECT a FROM t ENCRYPTED WITH x", "Expected String but instead found x in SELECT SQL statement @1:32"},
      {"SELECT @IDENTITY", "Expected @ but instead found IDENTITY in SELECT SQL statement @1:9"},
      {"SELECT @@ROWS", "Expected IDENTITY but instead found ROWS in SELECT SQL statement @1:10"},
      {"SELECT @@IDENTITY FROM t", "Expected end of statement but instead found FROM in SELECT SQL statement @1:19"},
      {"SELECT a", "Missing FROM in SELECT SQL statement @1:9"},
      {"SELECT a b c FROM t", "Expected FROM but instead found c in SELECT SQL statement @1:12"},
      {"SELECT a AS 1 FROM t", "Expected column name but instead found 1 in SELECT SQL statement @1:13"},
      {"(SELECT a FROM t", "Missing ) in SELECT SQL statement @1:17"},
      {"(UPDATE t SET a = 1)", "Expected SELECT but instead found UPDATE in SQL statement @1:2"},
      {"SELECT a INTO r FROM t WHERE b IN (SELECT c INTO s FROM u)",
       "Invalid expression INTO found in SELECT SQL statement @1:45"},
  });
}

// Selects combined by set operations are not nested in one another. Each later SELECT hangs off
// the first as its own set{} entry, in source order, with setop giving the operation: 1 for UNION,
// 2 for UNION ALL, 3 for INTERSECT DISTINCT and 6 for EXCEPT ALL. Subqueries appear in sub{}
// instead, where role=2 marks one that follows IN and role=1 one that feeds an INSERT.
TEST_F(SqlParserTest, SetOperationsAndSubQueries) {
  // A trailing ORDER BY is moved to the first SELECT, since it orders the combined result: "...
  // UNION SELECT a FROM u ORDER BY 1" shows order[1#1] before set{}. A trailing TOP 5 stays with
  // the last SELECT. A subquery after IN that has no ORDER BY receives an implicit one on its
  // first column, order(implicit)[1#1], while one with its own, such as ORDER BY w, keeps it. The
  // brackets around a subquery are dropped from the condition that holds it directly, but remain
  // when that text is repeated one level further out.
  ExpectModels(*this, {
      {"SELECT a FROM t UNION SELECT a FROM u ORDER BY 1",
       "SELECT cols[a] from[1:t] order[1#1] set{SELECT setop=1 live cols[a] from[1:u]}"},
      {"SELECT a FROM t UNION ALL SELECT a FROM u INTERSECT DISTINCT SELECT a FROM v EXCEPT ALL (SELECT a FROM w)",
       "SELECT cols[a] from[1:t] set{SELECT setop=2 live cols[a] from[1:u]} set{SELECT setop=3 live cols[a] "
       "from[1:v]} set{SELECT paren setop=6 live cols[a] from[1:w]}"},
      {"SELECT a FROM t UNION SELECT a FROM u TOP 5",
       "SELECT cols[a] from[1:t] set{SELECT setop=1 live cols[a] from[1:u] top=5}"},
      {"SELECT a FROM t WHERE x IN (SELECT y FROM u)",
       "SELECT cols[a] from[1:t] where{x IN SELECT y FROM u} sub{SELECT role=2 live cols[y] from[1:u] "
       "order(implicit)[1#1]}"},
      {"SELECT a FROM t WHERE x NOT IN (SELECT y FROM u WHERE z IN (SELECT w FROM v ORDER BY w)) AND b = ?",
       "SELECT cols[a] from[1:t] where{x NOT IN SELECT y FROM u WHERE z IN (SELECT w FROM v ORDER BY w) AND "
       "b = ?} sub{SELECT role=2 live cols[y] from[1:u] where{z IN SELECT w FROM v ORDER BY w} "
       "order(implicit)[1#1] sub{SELECT role=2 live cols[w] from[1:v] order[w]}} params=1"},
  });
  // ORDER BY closes the chain of set operations, so a UNION after it is refused whether the ORDER
  // BY follows the first SELECT (column 28) or a later one (column 50). After a set operator only
  // SELECT may follow, with or without an opening bracket; the bracket just shifts the column,
  // from 23 to 24.
  ExpectErrors(*this, {
      {"SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
       "Expected end of statement but instead found UNION in SELECT SQL statement @1:28"},
      {"SELECT a FROM t UNION DELETE FROM u", "Expected SELECT but instead found DELETE in SELECT SQL statement "
                                              "@1:23"},
      {"SELECT a FROM t UNION (INSERT INTO u VALUES (1))",
       "Expected SELECT but instead found INSERT in SELECT SQL statement @1:24"},
      {"SELECT a FROM t UNION SELECT a FROM u ORDER BY 1 UNION SELECT a FROM v",
       "Expected end of statement but instead found UNION in SELECT SQL statement @1:50"},
      {"SELECT a FROM t WHERE x IN (SELECT y FROM u", "Missing ) in SELECT SQL statement @1:44"},
  });
}

// The number after /agg identifies the function: SUM 1, RUNSUM 2, MIN 3, MAX 4, AVG 5, STDDEV 6,
// COUNT 8 and LIST 9. An aggregate standing alone is itself the output column, and "computed" is
// added when its argument is an expression, as in STDDEV(c + 1).
TEST_F(SqlParserTest, AggregatesInTheSelectList) {
  // An aggregate inside a larger expression is pulled out into a hidden column that the visible
  // one depends on. "SUM(a) * 2, COUNT(*) + MAX(b)" keeps two visible columns marked expr and dep,
  // and adds three hidden ones, SUM(a), COUNT(*) and MAX(b), in the order they are met.
  ExpectModels(*this, {
      {"SELECT SUM(a), AVG(t.b) AS m, STDDEV(c + 1), RUNSUM(d), MIN(e), MAX(f), LIST(g, ';') FROM t",
       "SELECT cols[SUM(a)/agg1,AVG(t.b){t}=m/agg5,STDDEV(c + 1)/agg6/computed,RUNSUM(d)/agg2,MIN(e)/agg3,"
       "MAX(f)/agg4,LIST(g, ';')/agg9/sep;] calc avg stddev runsum from[1:t]"},
      {"SELECT SUM(a) * 2, COUNT(*) + MAX(b) FROM t",
       "SELECT cols[SUM(a) * 2/expr/computed/dep,COUNT(*) + MAX(b)/expr/computed/dep] hidden[SUM(a)/agg1,"
       "COUNT(*)/agg8,MAX(b)/agg4] calc aggexpr from[1:t]"},
  });
  // Nested aggregates and the mix of a plain column with an aggregate are reported at the start of
  // the whole select item, not at the offending part: in "a + SUM(b)" the column is 8, where a
  // stands. In WHERE an aggregate is refused at its own name, although HAVING accepts one.
  ExpectErrors(*this, {
      {"SELECT SUM(MAX(a)) FROM t", "Invalid nesting of aggregate functions in SELECT SQL statement @1:8"},
      {"SELECT a + SUM(b) FROM t", "Invalid use of non-aggregated column in expression in SELECT SQL statement "
                                   "@1:8"},
      {"SELECT LIST(a, b) FROM t", "Expected column name but instead found b in SELECT SQL statement @1:16"},
      {"SELECT a FROM t WHERE SUM(a) > 1", "Invalid expression SUM found in SELECT SQL statement @1:23"},
  });
}

TEST_F(SqlParserTest, InsertUpdateDeleteAndTransactions) {
  // When an UPDATE has a FROM clause, its first table must be the one being updated, and it is
  // merged with it rather than added. "UPDATE t x ... FROM T AS X EXCLUSIVE JOIN u" gives 1:t x
  // excl and 2:u: the match ignores case, the spelling from the UPDATE is kept, and EXCLUSIVE is
  // taken over from the FROM entry.
  ExpectModels(*this, {
      {"INSERT INTO t VALUES (1, 'a')", "INSERT live from[1:t] ucols[*] uvals[1,'a']"},
      {"INSERT INTO t (a, t.b) VALUES (?, ?)", "INSERT live from[1:t] ucols[a,t.b] uvals[?,?] params=2"},
      // A constant followed by anything but "," or ")" is the start of a longer value.
      {"INSERT INTO t VALUES (1 + 2, 'a' || 'b', 3 /* c */, 4\r\n, 5 -- d\n, -6, 7.5 * 2, 8 IS NULL, 'x')",
       "INSERT live from[1:t] ucols[*] uvals[1 + 2,'a' || 'b',3,4,5,-6,7.5 * 2,8 IS NULL,'x']"},
      {"INSERT INTO t x EXCLUSIVE SELECT * FROM u COMMIT INTERVAL 100 FLUSH",
       "INSERT live from[1:t x excl] ucols[*] interval=100 flush sub{SELECT role=1 live star cols[*] from[1:u]}"},
      {"INSERT INTO t (SELECT a FROM u)", "INSERT live from[1:t] ucols[*] sub{SELECT role=1 live cols[a] "
                                          "from[1:u]}"},
      {"INSERT INTO t SELECT a FROM u UNION SELECT b FROM v",
       "INSERT live from[1:t] ucols[*] sub{SELECT role=1 live cols[a] from[1:u] set{SELECT setop=1 live cols[b] "
       "from[1:v]}}"},
      {"UPDATE t SET a = 1, b = b + 1 WHERE c = 2", "UPDATE live from[1:t] where{c = 2} ucols[a,b] uvals[1,b + 1]"},
      {"UPDATE t SET a = u.x FROM t, u WHERE t.k = u.k",
       "UPDATE live from[1:t,2:u] joined where{t.k = u.k} ucols[a] uvals[u.x]"},
      {"UPDATE t x SET a = 1 FROM T AS X EXCLUSIVE JOIN u ON x.k = u.k COMMIT FLUSH NOJOINOPTIMIZE",
       "UPDATE live from[1:t x excl,2:u] joined joins[1:u on x.k = u.k] nojoinoptimize ucols[a] uvals[1] flush"},
      {"DELETE FROM t WHERE a IN (SELECT b FROM u) COMMIT INTERVAL 5 JOINOPTIMIZECOSTS",
       "DELETE live from[1:t] where{a IN SELECT b FROM u} joinoptimizecosts interval=5 sub{SELECT role=2 live "
       "cols[b] from[1:u] order(implicit)[1#1]}"},
      {"DELETE FROM t x LEFT JOIN u ON x.k = u.k", "DELETE live from[1:t x,2:u] joined joins[2:u on x.k = u.k]"},
      {"START TRANSACTION", "START"},
      {"START TRANSACTION WITH t1, db\\t2, 表", "START tables[t1,db\\t2,表]"},
      {"ROLLBACK WORK", "ROLLBACK"},
      {"COMMIT WORK FLUSH", "COMMIT flush"},
      {"commit;", "COMMIT"},
  });
  // The statement kind in a message shows which part of the parser was in control. Within "INSERT
  // INTO t SELECT a INTO r" the stray INTO is a SELECT error, but a bare COMMIT after that SELECT
  // is an INSERT error, because the trailing COMMIT clause belongs to the outer statement. An
  // interval is judged by value, so 000 is refused like 0. "INSERT INTO t DEFAULT VALUES" fails at
  // its end, column 29, since DEFAULT is taken as the correlation name; when x already fills that
  // place, DEFAULT itself is refused.
  ExpectErrors(*this, {
      {"INSERT t VALUES (1)", "Expected INTO but instead found t in INSERT SQL statement @1:8"},
      {"INSERT INTO t VALUES (a.b)", "Invalid expression . found in INSERT SQL statement @1:24"},
      {"INSERT INTO t VALUES (1) COMMIT", "Missing INTERVAL and/or FLUSH in INSERT SQL statement @1:32"},
      {"INSERT INTO t VALUES (1) COMMIT INTERVAL 0", "Invalid expression 0 found in INSERT SQL statement @1:42"},
      {"DELETE FROM t COMMIT INTERVAL 000", "Invalid expression 000 found in DELETE SQL statement @1:31"},
      {"INSERT INTO t VALUES (1) COMMIT INTERVAL x", "Expected Integer but instead found x in INSERT SQL statement "
                                                     "@1:42"},
      {"INSERT INTO t (a VALUES (1)", "Expected ) but instead found VALUES in INSERT SQL statement @1:18"},
      {"INSERT INTO t (1) VALUES (1)", "Expected column name but instead found 1 in INSERT SQL statement @1:16"},
      {"INSERT INTO t VALUES 1", "Expected ( but instead found 1 in INSERT SQL statement @1:22"},
      {"INSERT INTO t DEFAULT VALUES", "Missing ( in INSERT SQL statement @1:29"},
      {"INSERT INTO t x DEFAULT VALUES", "Expected VALUES or SELECT but instead found DEFAULT in INSERT SQL "
                                         "statement @1:17"},
      {"INSERT INTO t SELECT a INTO r FROM u", "Invalid expression INTO found in SELECT SQL statement @1:24"},
      {"INSERT INTO t SELECT a FROM u COMMIT", "Missing INTERVAL and/or FLUSH in INSERT SQL statement @1:37"},
      {"UPDATE 'x' SET a = 1", "Expected table name but instead found 'x' in UPDATE SQL statement @1:8"},
      {"UPDATE t a = 1", "Expected SET but instead found = in UPDATE SQL statement @1:12"},
      {"UPDATE t SET a 1", "Expected = but instead found 1 in UPDATE SQL statement @1:16"},
      {"UPDATE t SET a = SUM(b)", "Invalid expression SUM found in UPDATE SQL statement @1:18"},
      {"UPDATE t SET a = 1 FROM u", "Expected UPDATE table name but instead found u in UPDATE SQL statement @1:25"},
      {"UPDATE t x SET a = 1 FROM t y",
       "Expected UPDATE table correlation name but instead found y in UPDATE SQL statement @1:29"},
      {"UPDATE t SET a = 1 FROM t, t", "Duplicate table or table correlation name t in UPDATE SQL statement @1:8"},
      {"DELETE t", "Expected FROM but instead found t in DELETE SQL statement @1:8"},
      {"DELETE FROM t, t", "Duplicate table or table correlation name t in DELETE SQL statement @1:13"},
      {"DELETE FROM t ORDER BY a", "Expected end of statement but instead found BY in DELETE SQL statement "
                                   "@1:21"},
      {"START t", "Expected TRANSACTION but instead found t in SQL statement @1:7"},
      {"START TRANSACTION WITH", "Missing table name in START TRANSACTION SQL statement @1:23"},
      {"ROLLBACK TRANSACTION", "Expected end of statement but instead found TRANSACTION in ROLLBACK SQL statement "
                               "@1:10"},
      {"COMMIT FLUSH WORK", "Expected end of statement but instead found WORK in COMMIT SQL statement @1:14"},
  });
}

// A field is rendered as name:type.subtype(length), followed by "s" and the scale where there is
// one: CHAR(10) gives 1.31(10), and NUMERIC(10, 2) gives 8s2, without the precision. IDENTITY and
// AUTOINC both come out as 6.29. An index entry that begins with a blank has no name and is the
// primary one; a UNIQUE column instead gives an index named after that column.
TEST_F(SqlParserTest, CreateTableColumnsConstraintsAndOptions) {
  // Table options follow the last column definition without a comma, so the place of a word
  // decides what it applies to. DESCRIPTION straight after a type describes the field (m MEMO
  // DESCRIPTION 'note' gives desc=note inside fields), but after NOT NULL or DEFAULT it describes
  // the table. The position after "@" is where the constraint starts: the CONSTRAINT word if
  // present, otherwise PRIMARY, UNIQUE or TEXT. Stop words are split at blanks, and the double
  // blank in 'a an  the' yields no empty word. Index columns are not looked up among the fields,
  // as TEXT INDEX (a, b) shows.
  ExpectModels(*this, {
      {"CREATE TABLE t (a INTEGER, b VARCHAR(20) NOT NULL DEFAULT 'x' DESCRIPTION 'y')",
       "CREATE TABLE target=t fields[a:6,b:1(20) required default=x] desc=y"},
      {"CREATE TABLE t (a INTEGER PRIMARY KEY, b CHAR(10))",
       "CREATE TABLE target=t fields[a:6,b:1.31(10)] indexes[ (a)@1:27]"},
      {"CREATE TABLE t (a INTEGER, b CHAR(10), PRIMARY KEY (a) COMPRESS FULL NOKEYSTATS)",
       "CREATE TABLE target=t fields[a:6,b:1.31(10)] indexes[ compress=3 nokeystats (a)@1:40]"},
      {"CREATE TABLE t (a INTEGER, CONSTRAINT pk UNIQUE NOCASE PRIMARY KEY (a DESC))",
       "CREATE TABLE target=t fields[a:6] indexes[ unique nocase (a desc)@1:28]"},
      {"CREATE TABLE t (a INTEGER UNIQUE, b INT IDENTITY NULLABLE)",
       "CREATE TABLE target=t fields[a:6,b:6.29 nullable] indexes[a unique (a)@1:27]"},
      {"CREATE TABLE t (a INTEGER INDEX PAGE SIZE 8192)", "CREATE TABLE target=t fields[a:6] pagesize=8192"},
      {"CREATE TABLE t (a INTEGER DEFAULT -1 MIN -5 MAX + 5)",
       "CREATE TABLE target=t fields[a:6 default=-1 min=-5 max=+5]"},
      {"CREATE TABLE t (d DATE DEFAULT CURRENT_DATE, f BOOLEAN DEFAULT false, g FLOAT MINIMUM 1.5 MAXIMUM 9e3)",
       "CREATE TABLE target=t fields[d:2 default=CURRENT_DATE,f:4 default=false,g:7 min=1.5 max=9e3]"},
      {"CREATE TABLE t (a INTEGER, USER MINOR VERSION 3 USER MAJOR VERSION 2)",
       "CREATE TABLE target=t fields[a:6] major=2 minor=3"},
      {"CREATE TABLE IF NOT EXISTS db\\t (m MEMO DESCRIPTION 'note' CHARCASE UPPER COMPRESS 6, n NUMERIC(10, 2), "
       "v VARBYTES(8), w WIDECHAR(4), x BYTES(3), y GUID, z LARGEINT, s SMALLINT, o WORD, p MONEY, q TIME, "
       "r TIMESTAMP, u AUTOINC, g GRAPHIC, l BLOB)",
       "CREATE TABLE target=db\\t ifnotexists fields[m:3.22 desc=note case=2 compress=6,n:8s2,v:15(8),w:1.32(4),"
       "x:9(3),y:1.50(38),z:18,s:5,o:12,p:7.21,q:10,r:11,u:6.29,g:3.26,l:3]"},
      {"CREATE TABLE t (a INTEGER, TEXT INDEX (a, b) STOP WORDS 'a an  the' SPACE CHARS ' -' INCLUDE CHARS "
       "'_' || '@' DESCRIPTION 'd' BLOB BLOCK SIZE 1024 LOCALE CODE 0 ENCRYPTED WITH 'pw' LAST AUTOINC 7)",
       "CREATE TABLE target=t locale=0 encrypted=pw fields[a:6] textindex( (a,b)@1:28) stop[a,an,the] spacechars "
       "includechars desc=d blobsize=1024 lastautoinc=7 restructure"},
      {"CREATE TABLE t (a INTEGER TEXT INDEX ())", "CREATE TABLE target=t fields[a:6] textindex( ()@1:27)"},
      {"CREATE TABLE 表 (能力 CHAR(4) PRIMARY KEY)", "CREATE TABLE target=表 fields[能力:1.31(4)] "
                                                    "indexes[ (能力)@1:31]"},
  });
  // A comma can turn an option into a column. In "a INTEGER, INDEX PAGE SIZE 8192" INDEX is read
  // as a column name, so PAGE at column 34 is refused as a data type, while the same words without
  // the comma set the page size. UNIQUE on its own is valid after a column's type, but as a
  // separate entry it must lead to PRIMARY KEY. CREATE VIEW is reported under plain "SQL
  // statement" because the word after CREATE is what settles the kind.
  ExpectErrors(*this, {
      {"CREATE TABLE t (a INTEGER, UNIQUE (a))",
       "Expected PRIMARY but instead found ( in CREATE TABLE SQL statement @1:35"},
      {"CREATE TABLE t (a INTEGER, INDEX PAGE SIZE 8192)",
       "Expected SQL data type but instead found PAGE in CREATE TABLE SQL statement @1:34"},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a), DESCRIPTION 'x')",
       "Expected ) but instead found , in CREATE TABLE SQL statement @1:43"},
      {"CREATE TABLE t (a)", "Expected SQL data type but instead found ) in CREATE TABLE SQL statement @1:18"},
      {"CREATE TABLE t a INTEGER", "Expected ( but instead found a in CREATE TABLE SQL statement @1:16"},
      {"CREATE TABLE t (1 INTEGER)", "Expected column name but instead found 1 in CREATE TABLE SQL statement @1:17"},
      {"CREATE TABLE t (a INTEGER NOT 5)", "Expected NULL but instead found 5 in CREATE TABLE SQL statement @1:31"},
      {"CREATE TABLE t (a INTEGER PRIMARY b)", "Expected KEY but instead found b in CREATE TABLE SQL statement "
                                               "@1:35"},
      {"CREATE TABLE t (a INTEGER DEFAULT x)",
       "Expected default expression but instead found x in CREATE TABLE SQL statement @1:35"},
      {"CREATE TABLE t (a INTEGER MIN x)",
       "Expected minimum expression but instead found x in CREATE TABLE SQL statement @1:31"},
      {"CREATE TABLE t (a INTEGER MAX (1))",
       "Expected maximum expression but instead found ( in CREATE TABLE SQL statement @1:31"},
      {"CREATE TABLE t (a CHAR(2) CHARCASE TITLE)",
       "Expected UPPER, LOWER, or NOCHANGE but instead found TITLE in CREATE TABLE SQL statement @1:36"},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY a)", "Expected ( but instead found a in CREATE TABLE SQL statement "
                                                    "@1:40"},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a) COMPRESS ALL)",
       "Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found ALL in CREATE TABLE SQL statement @1:53"},
      {"CREATE TABLE t (a INTEGER TEXT (a))", "Expected INDEX but instead found ( in CREATE TABLE SQL statement "
                                              "@1:32"},
      {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP 'x')",
       "Expected WORDS but instead found 'x' in CREATE TABLE SQL statement @1:47"},
      {"CREATE TABLE t (a INTEGER TEXT INDEX (a) SPACE ' ')",
       "Expected CHARS but instead found ' ' in CREATE TABLE SQL statement @1:48"},
      {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP WORDS a)",
       "Expected column name but instead found a in CREATE TABLE SQL statement @1:53"},
      {"CREATE TABLE t (a INTEGER INDEX SIZE 1)", "Expected PAGE but instead found SIZE in CREATE TABLE SQL "
                                                  "statement @1:33"},
      {"CREATE TABLE t (a INTEGER INDEX PAGE 1)", "Expected SIZE but instead found 1 in CREATE TABLE SQL statement "
                                                  "@1:38"},
      {"CREATE TABLE t (a INTEGER BLOB SIZE 1)", "Expected BLOCK but instead found SIZE in CREATE TABLE SQL "
                                                 "statement @1:32"},
      {"CREATE TABLE t (a INTEGER USER VERSION 1)",
       "Expected MAJOR or MINOR but instead found VERSION in CREATE TABLE SQL statement @1:32"},
      {"CREATE TABLE t (a INTEGER USER MAJOR 1)", "Expected VERSION but instead found 1 in CREATE TABLE SQL "
                                                  "statement @1:38"},
      {"CREATE TABLE t (a INTEGER LAST 5)", "Expected AUTOINC but instead found 5 in CREATE TABLE SQL statement "
                                            "@1:32"},
      {"CREATE TABLE t (a INTEGER NOBACKUP)", "Expected ) but instead found NOBACKUP in CREATE TABLE SQL statement "
                                              "@1:27"},
      {"CREATE TABLE IF EXISTS t (a INTEGER)", "Expected NOT but instead found EXISTS in CREATE TABLE SQL "
                                               "statement @1:17"},
      {"CREATE TABLE t (a CHAR(0))", "Length argument must be greater than 0 and less than or equal to 512 in CREATE "
                                     "TABLE SQL statement @1:24"},
      {"CREATE VIEW v", "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL statement @1:8"},
  });
}

// Changes are rendered in two groups, fields and then indexes, and each carries its action, so one
// statement may mix add, redefine and drop. For REDEFINE the new name is optional: "b d
// VARCHAR(30)" renames b to d, shown as b->d, while "b INTEGER" keeps the name.
TEST_F(SqlParserTest, AlterTableChanges) {
  // REDEFINE may leave the type out and change a single property, so "b NOT NULL" is rendered
  // without a type number. Dropping the primary key leaves an empty column list, "()". NOBACKUP is
  // accepted both after a comma and directly after another option.
  ExpectModels(*this, {
      {"ALTER TABLE t ADD COLUMN IF NOT EXISTS c INTEGER AT 1, REDEFINE b d VARCHAR(30), DROP e",
       "ALTER target=t fields[c:6 add at=1 ifnotexists,b->d:1(30) redefine,e drop]"},
      {"ALTER TABLE t REDEFINE b NOT NULL", "ALTER target=t fields[b required redefine]"},
      {"ALTER TABLE t REDEFINE IF EXISTS b INTEGER DEFAULT 0, DROP COLUMN IF EXISTS c",
       "ALTER target=t fields[b:6 default=0 redefine ifexists,c drop ifexists]"},
      {"ALTER TABLE t ADD PRIMARY KEY (a)", "ALTER target=t indexes[ add (a)@1:19]"},
      {"ALTER TABLE t DROP CONSTRAINT pk PRIMARY KEY, ADD CONSTRAINT pk UNIQUE PRIMARY KEY (a, b)",
       "ALTER target=t indexes[ drop ()@1:20, unique add (a,b)@1:51]"},
      {"ALTER TABLE t REDEFINE PRIMARY KEY (b) COMPRESS DUPBYTE", "ALTER target=t indexes[ compress=1 redefine "
                                                                  "(b)@1:24]"},
      {"ALTER TABLE IF EXISTS t ADD c INTEGER, NOBACKUP", "ALTER target=t ifexists fields[c:6 add] nobackup"},
      {"ALTER TABLE t DESCRIPTION 'x' USER MAJOR VERSION 3 NOBACKUP", "ALTER target=t desc=x major=3 nobackup"},
  });
  // ADD, unlike REDEFINE, needs a data type, and its condition is IF NOT EXISTS; IF EXISTS goes
  // with REDEFINE and DROP. A word that is no known action, such as RENAME, ends the list of
  // changes, so the message asks for the end of the statement.
  ExpectErrors(*this, {
      {"ALTER TABLE t ADD c", "Missing SQL data type in ALTER TABLE SQL statement @1:20"},
      {"ALTER TABLE t ADD IF EXISTS c INTEGER", "Expected NOT but instead found EXISTS in ALTER TABLE SQL statement "
                                                "@1:22"},
      {"ALTER TABLE t REDEFINE b INTEGER AT x", "Expected Integer but instead found x in ALTER TABLE SQL statement "
                                                "@1:37"},
      {"ALTER TABLE t DROP PRIMARY (a)", "Expected KEY but instead found ( in ALTER TABLE SQL statement @1:28"},
      {"ALTER TABLE t RENAME a", "Expected end of statement but instead found RENAME in ALTER TABLE SQL statement "
                                 "@1:15"},
      {"ALTER t ADD c INTEGER", "Expected TABLE but instead found t in SQL statement @1:7"},
  });
}

// The word after CREATE sets the statement kind: UNIQUE gives uniqueindex and NOCASE gives
// nocaseindex, even when more qualifiers follow. The stored position is that of the next word
// after it, which is NOCASE at column 15 in "CREATE UNIQUE NOCASE INDEX i" and the name at column
// 14 in "CREATE INDEX [my index]".
TEST_F(SqlParserTest, IndexStatements) {
  // Ascending order is the default and leaves no mark, so ASCENDING disappears while DESC is shown
  // as desc. DROP INDEX may name just the table, and the model then has no index= part.
  ExpectModels(*this, {
      {"CREATE UNIQUE NOCASE INDEX i ON t (a DESC, b)",
       "CREATE INDEX target=t uniqueindex indexes[i unique nocase (a desc,b)@1:15] index=i"},
      {"CREATE NOCASE INDEX IF NOT EXISTS i ON db\\t (a ASCENDING) COMPRESS TRAILBYTE NOKEYSTATS",
       "CREATE INDEX target=db\\t ifnotexists nocaseindex indexes[i nocase compress=2 nokeystats (a)@1:15] index=i"},
      {"CREATE INDEX [my index] ON t (a)", "CREATE INDEX target=t indexes[my index (a)@1:14] index=my index"},
      {"DROP INDEX t.i", "DROP INDEX target=t index=i"},
      {"DROP INDEX IF EXISTS t", "DROP INDEX target=t ifexists"},
  });
  // UNIQUE directly after INDEX is still taken as a qualifier, so INDEX is expected again and i is
  // refused at column 21. Index columns are plain names, which is why "a + 1" stops at the +. Once
  // the dot is written in DROP INDEX, the index name is no longer optional.
  ExpectErrors(*this, {
      {"CREATE INDEX UNIQUE i ON t (a)", "Expected INDEX but instead found i in CREATE INDEX SQL statement @1:21"},
      {"CREATE UNIQUE i ON t (a)", "Expected INDEX but instead found i in CREATE UNIQUE SQL statement @1:15"},
      {"CREATE INDEX 'i' ON t (a)", "Expected index name but instead found 'i' in CREATE INDEX SQL statement @1:14"},
      {"CREATE INDEX i t (a)", "Expected ON but instead found t in CREATE INDEX SQL statement @1:16"},
      {"CREATE INDEX i ON t a", "Expected ( but instead found a in CREATE INDEX SQL statement @1:21"},
      {"CREATE INDEX i ON t (a", "Missing ) in CREATE INDEX SQL statement @1:23"},
      {"CREATE INDEX i ON t (a + 1)", "Expected ) but instead found + in CREATE INDEX SQL statement @1:24"},
      {"DROP INDEX t.", "Missing index name in DROP INDEX SQL statement @1:14"},
      {"DROP VIEW v", "Expected TABLE or INDEX but instead found VIEW in SQL statement @1:6"},
  });
}

// File names in EXPORT and IMPORT are identifiers: bare, in double quotes or in square brackets.
// The extension is kept, unlike that of a table in FROM. Delimiters and formats, by contrast, are
// string constants in single quotes.
TEST_F(SqlParserTest, MaintenanceStatements) {
  ExpectModels(*this, {
      {"EMPTY TABLE t", "EMPTY target=t"},
      {"VERIFY TABLE IF EXISTS t", "VERIFY target=t ifexists"},
      {"UPGRADE TABLE db\\t", "UPGRADE target=db\\t"},
      {"DROP TABLE IF EXISTS 表", "DROP TABLE target=表 ifexists"},
      {"REPAIR TABLE t FORCEINDEXREBUILD", "REPAIR target=t forceindexrebuild"},
      {"RENAME TABLE IF EXISTS t TO u", "RENAME target=t to=u ifexists"},
      {"OPTIMIZE TABLE t ON i NOBACKUP", "OPTIMIZE target=t nobackup index=i"},
      {"EXPORT TABLE t EXCLUSIVE TO \"x.txt\" DELIMITER ';' WITH HEADERS COLUMNS (a, [b c]) DATE 'dd/mm/yyyy' "
       "TIME 'hh:mm' DECIMAL ','",
       "EXPORT target=t exclusive file=x.txt delimiter=; headers columns[a,b c] date=dd/mm/yyyy time=hh:mm "
       "decimal=,"},
      {"IMPORT TABLE IF EXISTS t FROM [in.csv]", "IMPORT target=t ifexists file=in.csv"},
  });
  // Quoting is what separates the two: 'x.txt' is refused as a file name, and a bare yyyy is
  // refused as a date format. FORCEINDEXREBUILD is accepted for REPAIR but ends a VERIFY
  // statement. The last two rows hold the list of opening words to one order and wording, whether
  // the first word is unknown or the text is empty; empty text is reported at 1:1.
  ExpectErrors(*this, {
      {"EXPORT TABLE t TO 'x.txt'", "Expected file name but instead found 'x.txt' in EXPORT TABLE SQL statement "
                                    "@1:19"},
      {"IMPORT TABLE t TO x", "Expected FROM but instead found TO in IMPORT TABLE SQL statement @1:16"},
      {"EXPORT TABLE t TO x DELIMITER 5", "Expected NULL, String expression but instead found 5 in EXPORT TABLE SQL "
                                          "statement @1:31"},
      {"EXPORT TABLE t TO x DELIMITER a", "Expected constant value but instead found a in EXPORT TABLE SQL "
                                          "statement @1:31"},
      {"EXPORT TABLE t TO x WITH a", "Expected HEADERS but instead found a in EXPORT TABLE SQL statement @1:26"},
      {"EXPORT TABLE t TO x COLUMNS (a, 'b')", "Expected column name but instead found 'b' in EXPORT TABLE SQL "
                                               "statement @1:33"},
      {"EXPORT TABLE t TO x DATE yyyy", "Expected date format string but instead found yyyy in EXPORT TABLE SQL "
                                        "statement @1:26"},
      {"EXPORT TABLE t TO x TIME 1", "Expected time format string but instead found 1 in EXPORT TABLE SQL "
                                     "statement @1:26"},
      {"RENAME TABLE t u", "Expected TO but instead found u in RENAME TABLE SQL statement @1:16"},
      {"EMPTY TABLE IF t", "Expected EXISTS but instead found t in EMPTY TABLE SQL statement @1:16"},
      {"VERIFY TABLE t FORCEINDEXREBUILD", "Expected end of statement but instead found FORCEINDEXREBUILD in VERIFY "
                                           "TABLE SQL statement @1:16"},
      {"OPTIMIZE TABLE t ON", "Missing index name in OPTIMIZE TABLE SQL statement @1:20"},
      {"REPAIR t", "Expected TABLE but instead found t in SQL statement @1:8"},
      {"GRANT ALL", "Expected SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
                    "IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT but instead found GRANT in SQL "
                    "statement @1:1"},
      {"", "Missing SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, "
           "VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT in SQL statement @1:1"},
  });
}

// Checks that a locale given by code and the same locale given by name lead to the same number,
// using data from the engine instead of a fixed locale.
TEST_F(SqlParserTest, LocalesByCodeAndByName) {
  // Borrowed from the engine's list, which must keep the locale alive until the last Parse below.
  const TDataLocale* chosen = nullptr;
  for (const auto& locale : Engine.Locales()) {
    // Zero is passed over because LOCALE CODE 0 is covered by the fixed tables. The loop does not
    // stop at the first match, so the last locale with a nonzero code is the one used.
    if (locale->LocaleID != 0) chosen = locale.get();
  }
  // ASSERT is needed here, since the lines below dereference chosen. An engine that offers no
  // locale beyond code 0 makes the test stop at this point.
  ASSERT_NE(chosen, nullptr);
  const std::string id = std::to_string(chosen->LocaleID);
  EXPECT_EQ(Parse("SELECT a FROM t LOCALE CODE " + id), "SELECT cols[a] from[1:t] locale=" + id);
  // The name is quoted because it may contain blanks or punctuation; the next check does the same
  // with square brackets and within a column list, where the option again follows the column
  // without a comma.
  EXPECT_EQ(Parse("SELECT a FROM t LOCALE \"" + chosen->LocaleName + "\""), "SELECT cols[a] from[1:t] locale=" + id);
  EXPECT_EQ(Parse("CREATE TABLE t (a INTEGER LOCALE [" + chosen->LocaleName + "])"),
            "CREATE TABLE target=t locale=" + id + " fields[a:6]");
}

// The definition tables have room for 1023 fields, the primary index and 30 secondary indexes, and 128
// fields in one index: a statement that names more is refused where the first one too many stands.
TEST_F(SqlParserTest, CountsBeyondTheDefinitionTablesAreRefused) {
  // Builds a table with columns c1 to c<count>, with extra appended after each type: columns(2, "
  // UNIQUE") gives "CREATE TABLE t (c1 INTEGER UNIQUE, c2 INTEGER UNIQUE)". The numbered names let
  // the position of the first refused column be found by searching for its name.
  auto columns = [](int count, const char* extra) {
    std::string sql = "CREATE TABLE t (";
    for (int i = 1; i <= count; ++i) sql += (i > 1 ? ", c" : "c") + std::to_string(i) + " INTEGER" + extra;
    return sql + ")";
  };
  // The first 40 characters end inside the third field, which is enough to tell a model from an
  // error message without spelling out 1023 fields.
  EXPECT_EQ(Parse(columns(1023, "")).substr(0, 40), "CREATE TABLE target=t fields[c1:6,c2:6,c");
  const std::string too_many = columns(1024, "");
  // rfind counts from 0 and columns count from 1, hence the + 1. Computing the position keeps it
  // right if the generated text changes.
  EXPECT_EQ(Parse(too_many), "Maximum number of columns (1023) exceeded in CREATE TABLE SQL statement @1:" +
                                 std::to_string(too_many.rfind("c1024") + 1));
  // The statement has no primary key, so its 31 UNIQUE columns fill the whole room of 30 secondary
  // indexes plus the primary one. This is why 31 passes although the message speaks of 30.
  EXPECT_EQ(Parse(columns(31, " UNIQUE")).substr(0, 40), "CREATE TABLE target=t fields[c1:6,c2:6,c");
  const std::string too_many_indexes = columns(32, " UNIQUE");
  // The 32nd index is the first one too many, and its UNIQUE is the last in the text, so rfind
  // lands on the right word among 32 equal ones.
  EXPECT_EQ(Parse(too_many_indexes),
            "Maximum number of secondary indexes (30) exceeded in CREATE TABLE SQL statement @1:" +
                std::to_string(too_many_indexes.rfind("UNIQUE") + 1));

  auto index = [](int count) {
    std::string sql = "CREATE INDEX i ON t (";
    for (int i = 1; i <= count; ++i) sql += (i > 1 ? ", c" : "c") + std::to_string(i);
    return sql + ")";
  };
  EXPECT_EQ(Parse(index(128)).substr(0, 38), "CREATE INDEX target=t indexes[i (c1,c2");
  const std::string wide = index(129);
  EXPECT_EQ(Parse(wide), "Maximum number of index columns (128) exceeded in CREATE INDEX SQL statement @1:" +
                             std::to_string(wide.rfind("c129") + 1));
  // The text index shares the limit of 128 columns but is parsed as part of CREATE TABLE, which
  // the message names. The closing "))" added below ends the index list and then the table
  // definition.
  std::string text_index = "CREATE TABLE t (a INTEGER TEXT INDEX (";
  for (int i = 1; i <= 129; ++i) text_index += (i > 1 ? ", c" : "c") + std::to_string(i);
  EXPECT_EQ(Parse(text_index + "))"),
            "Maximum number of index columns (128) exceeded in CREATE TABLE SQL statement @1:" +
                std::to_string(text_index.rfind("c129") + 1));
}

}  // namespace
}  // namespace sql_test
