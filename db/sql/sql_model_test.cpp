/*
 * Runs short statement texts through the SQL parser and compares the resulting names, positions,
 * texts and error messages with literal expectations. Some tests set names directly on table,
 * column or alias-list objects. Others call the fixture's Parse, which yields either a one-line
 * summary of the statement or the error message, so one comparison covers success and failure.
 * Tests that look inside the query build a TTestStatement and call ParseText, whose last two
 * arguments are the line and column at which the text starts.
 */
#include <gtest/gtest.h>

#include "db/sql/sql_test_support.h"

namespace sql_test {
namespace {

// The reference is what SetTableName receives; the other two fields are the parts it must be split
// into.
struct TTableNameCase {
  const char* reference;
  const char* table;
  const char* database;  // "<folder>" for the statement database's folder
};

using SqlModelTest = SqlTest;

TEST_F(SqlModelTest, TableReferencesGiveTheTableAndItsDatabase) {
  // DatabaseName is compared without the last character of the fixture's Folder, so it is cut off
  // here.
  const AnsiString folder = Folder.substr(0, Folder.size() - 1);
  // In Shift-JIS the characters 表, ソ and 能 end in byte 0x5C, which is also the backslash. A split
  // that steps byte by byte would find a separator inside them, so the last three cases need whole
  // characters to be stepped over. The .txt case shows that a foreign extension stays part of the
  // name.
  const TTableNameCase cases[] = {
      {"t", "t", "<folder>"},
      {"t.dat", "t", "<folder>"},
      {"T.DAT", "T", "<folder>"},
      {"t.txt", "t.txt", "<folder>"},
      {"C:\\data\\t.dat", "t", "C:\\data"},
      {"C:/data/t", "t", "C:\\data"},
      {"C:t", "t", "C:"},
      {".\\t", "t", "."},
      {"Memory\\t", "t", "Memory"},
      {"memory\\t.dat", "t", "Memory"},
      {"表\\ソ.dat", "ソ", "表"},
      {"ソ", "ソ", "<folder>"},
      {"能\\表", "表", "能"},
  };
  for (const TTableNameCase& c : cases) {
    SCOPED_TRACE(c.reference);
    // Each case gets a fresh table, because naming a table "t" twice leaves its database as it was
    // and would hide a wrong result.
    TTestStatement statement(FolderDatabase);
    TSourceTable table(&statement.Query);
    table.SetTableName(c.reference);
    EXPECT_EQ(table.TableName, c.table);
    EXPECT_EQ(table.DatabaseName, std::string(c.database) == "<folder>" ? folder : AnsiString(c.database));
    EXPECT_EQ(table.CorrelationName, c.table);
  }
}

// With .tbl as the extension, .dat becomes an ordinary part of the name. The second statement
// shows that a column's qualifier is cut in the same way, so [u.tbl].b is still matched to table
// u.
TEST_F(SqlModelTest, TheEnginesDataExtensionIsTakenOffTableNames) {
  TStorageSettings settings = Engine.Settings();
  settings.TableDataExtension = ".tbl";
  Engine.SetSettings(settings);
  EXPECT_EQ(Parse("SELECT a FROM [t.tbl], \"u.dat\""), "SELECT cols[a] from[1:t,2:u.dat] joined");
  EXPECT_EQ(Parse("SELECT [u.tbl].b FROM u"), "SELECT cols[[u.tbl].b{u}] from[1:u]");
}

TEST_F(SqlModelTest, TableReferencesOfTheMemoryDatabaseAndOfAServer) {
  TTestStatement memory(MemoryDatabase);
  TSourceTable local(&memory.Query);
  local.SetTableName("t");
  EXPECT_EQ(local.DatabaseName, "Memory");

  // On a server statement a bare name falls to the database Shop even though the statement is
  // built with FolderDatabase. Leading and doubled backslashes are dropped from the database part.
  const TTableNameCase cases[] = {
      {"t", "t", "Shop"},
      {"Stock\\t", "t", "Stock"},
      {"\\Stock\\\\t.dat", "t", "Stock"},
      {"在庫\\表", "表", "在庫"},
  };
  for (const TTableNameCase& c : cases) {
    SCOPED_TRACE(c.reference);
    TServerStatement statement(FolderDatabase);
    TSourceTable table(&statement.Query);
    table.SetTableName(c.reference);
    EXPECT_EQ(table.TableName, c.table);
    EXPECT_EQ(table.DatabaseName, c.database);
  }
}

TEST_F(SqlModelTest, AGivenCorrelationNameStaysWhenTheTableIsNamed) {
  TTestStatement statement(MemoryDatabase);
  TSourceTable table(&statement.Query);
  table.SetCorrelationName("x");
  table.SetTableName("db\\t");
  EXPECT_EQ(table.CorrelationName, "x");
  EXPECT_EQ(table.DatabaseName, "db");
  // The same name again changes nothing, not even a database set since.
  table.DatabaseName = "other";
  table.SetTableName("t");
  EXPECT_EQ(table.DatabaseName, "other");
}

// A star gives a column name but no display name. The first real name fills both, and later names
// change only ColumnName.
TEST_F(SqlModelTest, ResultColumnNamesFollowTheFirstName) {
  TTestStatement statement(MemoryDatabase);
  TResultField column(&statement.Query);
  column.SetName("*");
  EXPECT_EQ(column.ColumnName, "*");
  EXPECT_EQ(column.DisplayName, "");
  column.SetName("a");
  EXPECT_EQ(column.ColumnName, "a");
  EXPECT_EQ(column.DisplayName, "a");
  column.SetName("b");
  EXPECT_EQ(column.ColumnName, "b");
  EXPECT_EQ(column.DisplayName, "a");
}

TEST_F(SqlModelTest, AliasListsCompareWithoutCaseOverTheFirst255Bytes) {
  TSourceAliasStringList list;
  // Case sensitivity is switched on to show that it has no effect on this list: BETA still finds
  // beta.
  list.SetCaseSensitive(true);
  list.Add("beta");
  list.Add("Alpha");
  list.Add(std::string(255, 'x') + "1");
  list.Sort();
  EXPECT_EQ(list.Strings(0), "Alpha");
  Integer index = -1;
  EXPECT_TRUE(list.Find("BETA", index));
  EXPECT_EQ(index, 1);
  // The two strings differ only in byte 256 and in case, so they count as equal.
  EXPECT_TRUE(list.Find(std::string(255, 'X') + "2", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find("gamma", index));
  // A failed search still sets the index to the place where the text would be inserted: gamma goes
  // between beta at 1 and the x string at 2.
  EXPECT_EQ(index, 2);
}

// Every position counts from the line and column at which the statement stands in the whole script.
TEST_F(SqlModelTest, ErrorPositionsCountFromTheStatementsPlaceInTheScript) {
  struct TCase {
    const char* sql;
    Integer line, column;
    const char* error;
  };
  // Columns count bytes, not characters: in the last case each Japanese character takes two, which
  // puts x at column 39. An error at the end of the text points just past its last byte.
  const TCase cases[] = {
      {"SELECT a FROM t, t", 5, 7, "Duplicate table or table correlation name t in SELECT SQL statement @5:21"},
      {"SELECT a\r\nFROM t,\n  t", 2, 4, "Duplicate table or table correlation name t in SELECT SQL statement @3:6"},
      {"SELECT a\rFROM t /* note\n */ WHERE", 1, 1, "Missing expression in SELECT SQL statement @3:10"},
      {"-- first\nINSERT INTO t VALUES (1) COMMIT", 7, 3, "Missing INTERVAL and/or FLUSH in INSERT SQL statement @8:32"},
      {"CREATE TABLE 表 (能力 CHAR(4) DEFAULT x)", 1, 1,
       "Expected default expression but instead found x in CREATE TABLE SQL statement @1:39"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Parse(c.sql, nullptr, c.line, c.column), c.error);
  }
}

TEST_F(SqlModelTest, StatementTextsAreTakenAsWritten) {
  TTestStatement statement(MemoryDatabase);
  statement.ParseText(&statement.Query, "SELECT a\r\n  FROM t\nWHERE x IN ( SELECT y\n FROM u ) ;  SELECT 2", 4,
                      9);
  // The text stops at the last token before the semicolon and keeps line breaks and inner spaces;
  // the second SELECT is not part of it.
  EXPECT_EQ(statement.Query.StatementText, "SELECT a\r\n  FROM t\nWHERE x IN ( SELECT y\n FROM u )");
  ASSERT_EQ(statement.Query.SubQueries.size(), 1u);
  EXPECT_EQ(statement.Query.SubQueries[0]->StatementText, "SELECT y\n FROM u");
  EXPECT_EQ(statement.OwnParser.ContextName, "SELECT SQL statement");
  EXPECT_EQ(statement.Query.ResultColumns[0]->ExpressionText, "a");

  TTestStatement create(MemoryDatabase);
  create.ParseText(&create.Query, "create unique\r\nnocase index i on t (a)", 1, 1);
  // The context name ends at UNIQUE, because the dispatcher settles the statement kind on that
  // word and leaves "nocase index" to the index grammar.
  EXPECT_EQ(create.OwnParser.ContextName, "CREATE UNIQUE SQL statement");
}

TEST_F(SqlModelTest, AnExecutedQueryIsNotParsedAgain) {
  TTestStatement statement(MemoryDatabase);
  statement.Query.Executed = 1;
  statement.ParseText(&statement.Query, "SELECT a FROM t", 1, 1);
  EXPECT_EQ(statement.Query.StatementKind, 0);
  EXPECT_TRUE(statement.Query.ResultColumns.empty());
}

TEST_F(SqlModelTest, ParameterMarkersAreListedInTextOrder) {
  TTestStatement statement(MemoryDatabase);
  statement.ParseText(&statement.Query, "UPDATE t SET a = ?, b = ? + 1 WHERE c = ? AND d IN (SELECT e FROM u WHERE f = ?)",
                      1, 1);
  ASSERT_EQ(statement.Parameters.size(), 4u);
  // The last marker stands inside the sub-query, yet it joins the same statement-wide list.
  const Integer columns[] = {18, 25, 41, 79};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(statement.Parameters[i]->Column, columns[i]);
}

// Sub-queries nest only as deep as expressions may, however long the text.
TEST_F(SqlModelTest, DeeplyNestedSubQueriesAreRefused) {
  auto nested = [](int depth) {
    std::string sql = "SELECT a FROM t";
    for (int i = 0; i < depth; ++i) sql += " WHERE a IN (SELECT a FROM t";
    return sql + std::string(static_cast<size_t>(depth), ')');
  };
  // Exactly kMaxParseNesting sub-queries are accepted; the next one is refused.
  const std::string deep = nested(kMaxParseNesting);
  EXPECT_EQ(Parse(deep).substr(0, 14), "SELECT cols[a]");
  const std::string too_deep = nested(100000);
  // The expected column is that of the first refused SELECT: the outer query, kMaxParseNesting
  // whole levels, then the text up to the opening parenthesis, plus 1 because columns start at 1.
  const size_t at = std::string("SELECT a FROM t").size() +
                    static_cast<size_t>(kMaxParseNesting) * std::string(" WHERE a IN (SELECT a FROM t").size() +
                    std::string(" WHERE a IN (").size() + 1;
  EXPECT_EQ(Parse(too_deep), "Expression nested too deeply in SELECT SQL statement @1:" + std::to_string(at));
}

// A failed parse leaves what it made in the query, and the query frees it (the sanitizer runs catch leaks).
TEST_F(SqlModelTest, AFailedParseKeepsTheStatementUsable) {
  TTestStatement statement(MemoryDatabase);
  EXPECT_THROW(statement.ParseText(&statement.Query,
                                   "SELECT SUM(a) * 2 FROM t JOIN u ON t.k = u.k WHERE x IN (SELECT y FROM v WHERE", 1,
                                   1),
               EEngineError);
  // The error is raised inside the sub-query, so these two show that the outer query was put back
  // while the exception passed through.
  EXPECT_EQ(statement.CurrentQuery, &statement.Query);
  EXPECT_EQ(statement.OwnParser.NodeOwner, &statement.Query);
  EXPECT_EQ(statement.Query.SubQueries.size(), 1u);
  // The hidden column is the SUM(a) taken out of SUM(a) * 2 before the parse failed.
  EXPECT_EQ(statement.Query.HiddenColumns.size(), 1u);
}

}  // namespace
}  // namespace sql_test
