#include "db/sql/data_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_test_support.h"

namespace {

// A table that counts the commits and rollbacks of the transactions it takes part in.
struct TTransactionCounts {
  Integer IntervalCommits = 0;  // commits that keep the transaction open
  Integer FinalCommits = 0;
  Integer Rollbacks = 0;
};

class TCountingTable : public TDataTable {
 public:
  TCountingTable(TDataDirectory* Database, const AnsiString& Name, const AnsiString& DisplayName,
                 TTransactionCounts& Counts)
      : TDataTable(Database, Name, DisplayName), FCounts(Counts) {}
  void CommitTransaction(bool Flush, bool End) override {
    if (InTransaction()) ++(End ? FCounts.FinalCommits : FCounts.IntervalCommits);
    TDataTable::CommitTransaction(Flush, End);
  }
  void RollbackTransaction() override {
    if (InTransaction()) ++FCounts.Rollbacks;
    TDataTable::RollbackTransaction();
  }

 private:
  TTransactionCounts& FCounts;
};

class TCountingFactory : public TDirectoryTableFactory {
 public:
  TDirectoryTable* NewTable(TDataDirectory* Directory, const AnsiString& Name, const AnsiString& DisplayName) override {
    return new TCountingTable(Directory, Name, DisplayName, Counts);
  }
  TTransactionCounts Counts;
};

class DataChangesTest : public sql_test::SqlTest {
 protected:
  DataChangesTest() { Session->SetPrivateDir(Folder); }

  // Runs one statement; the rows affected.
  Integer Run(const AnsiString& Sql, TDataDirectory* Database = nullptr) {
    TQueryStatement statement(Database != nullptr ? Database : MemoryDatabase);
    statement.Prepare(Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    return statement.RowsAffected();
  }

  // The error of preparing and running the statement as "message @line:column" ("#code " before an
  // execution error), or "" when it runs.
  std::string Error(const AnsiString& Sql, TDataDirectory* Database = nullptr) {
    try {
      Run(Sql, Database);
    } catch (const EEngineError& e) {
      return ErrorText(e.Info());
    }
    return "";
  }

  // The rows of a query as "v,v;v,v" (NULL as "-").
  std::string Rows(const AnsiString& Sql, TDataDirectory* Database = nullptr) {
    TQueryStatement statement(Database != nullptr ? Database : MemoryDatabase);
    statement.Prepare(Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    std::vector<Byte> record(static_cast<size_t>(result->GetRecordSize()), 0);
    std::string rows;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) {
      if (!rows.empty()) rows += ";";
      for (Integer f = 1; f <= result->FieldCount; ++f) {
        const TCursorField* field = result->GetFieldDefinition(f);
        std::vector<Byte> value(2048, 0);
        bool isNull = false;
        result->GetField(f, record.data(), isNull, value.data());
        if (f > 1) rows += ",";
        if (isNull) {
          rows += "-";
        } else if (field->DataType == kTypeString) {
          rows += reinterpret_cast<const char*>(value.data());
        } else if (field->DataType == kTypeSmallInt) {
          SmallInt v = 0;
          std::memcpy(&v, value.data(), sizeof v);
          rows += std::to_string(v);
        } else if (field->DataType == kTypeLargeInt) {
          Int64 v = 0;
          std::memcpy(&v, value.data(), sizeof v);
          rows += std::to_string(v);
        } else {
          Integer v = 0;
          std::memcpy(&v, value.data(), sizeof v);
          rows += std::to_string(v);
        }
      }
    }
    return rows;
  }

  std::string RowCount(const AnsiString& Table, TDataDirectory* Database) {
    return Rows("SELECT COUNT(*) FROM " + Table, Database);
  }
};

TEST_F(DataChangesTest, TheCommitIntervalFollowsTheBufferSettingsAndIsNeverZero) {
  struct Case {
    Integer Size;
    LongWord Count;
    Integer RecordSize;
    Integer Interval;
  };
  const std::vector<Case> cases = {
      {32768, 8192, 100, 655}, {32768, 100, 10, 100}, {10, 8192, 1000, 1},
      {32768, 0, 100, 1},      {32768, 8192, 0, 1},   {0x7FFFFFFF, 0xFFFFFFFF, 1, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Size) + "/" + std::to_string(c.RecordSize));
    EXPECT_EQ(c.Interval, ComputeCommitInterval(c.Size, c.Count, c.RecordSize));
  }
}

TEST_F(DataChangesTest, PreparationRefusesColumnsThatDoNotFitTheValues) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(4), c SMALLINT)");
  Run("CREATE TABLE u (a INTEGER, x INTEGER)");
  struct Case {
    const char* Sql;
    const char* Error;
  };
  const std::vector<Case> cases = {
      {"INSERT INTO t VALUES (1, 'a')",
       "The number of columns must match match the number of values in INSERT SQL statement @1:15"},
      {"INSERT INTO t (a, b, c) VALUES (1, 'a')",
       "The number of columns must match match the number of values in INSERT SQL statement @1:22"},
      {"INSERT INTO t (a) VALUES (1, 2)",
       "The number of columns must match match the number of values in INSERT SQL statement @1:16"},
      {"INSERT INTO t (a, nope) VALUES (1, 2)",
       "Expected column name but instead found nope in INSERT SQL statement @1:19"},
      {"INSERT INTO t (a) VALUES (a)", "Expected column name but instead found a in INSERT SQL statement @1:27"},
      {"INSERT INTO t (a) VALUES ('x')",
       "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression but "
       "instead found 'x' in INSERT SQL statement @1:27"},
      {"INSERT INTO t (a) VALUES (NULL)", ""},
      {"UPDATE t SET x = 1 FROM t, u WHERE t.a = u.a",
       "Only columns from the table being updated can be assigned a value in UPDATE SQL statement @1:14"},
      {"UPDATE t SET u.a = 1 FROM t, u WHERE t.a = u.a",
       "Only columns from the table being updated can be assigned a value in UPDATE SQL statement @1:14"},
      {"UPDATE t SET nope = 1", "Expected column name but instead found nope in UPDATE SQL statement @1:14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(c.Error, Error(c.Sql));
  }
}

TEST_F(DataChangesTest, InsertValuesFillTheVisibleFieldsInOrder) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(4), c SMALLINT)");
  EXPECT_EQ(1, Run("INSERT INTO t VALUES (1, 'ab', NULL)"));
  EXPECT_EQ(1, Run("INSERT INTO t (c, a) VALUES (7, 2)"));
  EXPECT_EQ(1, Run("INSERT INTO t (b, c, a) VALUES ('x' + 'y', 3 + 4, 7.0)"));
  EXPECT_EQ("1,ab,-;2,-,7;7,xy,7", Rows("SELECT a, b, c FROM t ORDER BY a"));
}

TEST_F(DataChangesTest, AValueThatDoesNotFitItsColumnIsRefusedAndNothingIsWritten) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(4), c SMALLINT)");
  Run("INSERT INTO t VALUES (1, 'abcd', 1)");
  struct Case {
    const char* Sql;
    const char* Error;
  };
  const std::vector<Case> cases = {
      {"INSERT INTO t VALUES (2, 'abcde', 1)",
       "#11950 Internal error: type mismatch between column b and constant value 'abcde' in "
       "INSERT statement @0:0"},
      {"INSERT INTO t (c) VALUES (40000)",
       "#11950 Internal error: type mismatch between column c and constant value 40000 in "
       "INSERT statement @0:0"},
      {"UPDATE t SET b = b + 'x'",
       "#11950 Internal error: type mismatch between column b and constant value b + 'x' in "
       "UPDATE statement @0:0"},
      {"INSERT INTO t (b) VALUES ('abc  ')", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(c.Error, Error(c.Sql));
  }
  EXPECT_EQ("-,abc,-;1,abcd,1", Rows("SELECT a, b, c FROM t ORDER BY a"));
}

// The joins after a left outer join reach only the rows a joined row reaches: 1 = NULL is false, and a target
// row whose left outer join found a match meets no row of the NULL one.
TEST_F(DataChangesTest, AnUpdateThroughALeftOuterJoinAndAnInnerJoinChangesOnlyTheRowsTheJoinsReach) {
  Run("CREATE TABLE lj1 (k INTEGER, a INTEGER)");
  Run("CREATE TABLE lj3 (k INTEGER, a INTEGER)");
  Run("INSERT INTO lj1 VALUES (1, 8)");
  Run("INSERT INTO lj1 VALUES (2, 9)");
  Run("INSERT INTO lj3 VALUES (9, NULL)");
  for (const char* option : {"", " NOJOINOPTIMIZE"}) {
    EXPECT_EQ(0, Run(AnsiString("UPDATE lj1 SET a = 0 FROM lj1 LEFT JOIN lj1 a1 ON lj1.k = a1.k JOIN lj3 a2 ON "
                                "a1.k = a2.a") + option));
    EXPECT_EQ("1,8;2,9", Rows("SELECT k, a FROM lj1 ORDER BY k"));
    // The joined row of lj1 2 (a = 9) reaches lj3's row.
    EXPECT_EQ(1, Run(AnsiString("UPDATE lj1 SET a = a + 1 FROM lj1 LEFT JOIN lj1 a1 ON lj1.k = a1.k JOIN lj3 a2 ON "
                                "a1.a = a2.k") + option));
    EXPECT_EQ("1,8;2,10", Rows("SELECT k, a FROM lj1 ORDER BY k"));
    Run("UPDATE lj1 SET a = 9 WHERE k = 2");
  }
}

// A unique index or a primary key over duplicate keys is refused (9729) and the table keeps every row, its
// indexes sound; only a data-lost call-back that lets the duplicates go drops them, as the statement's option,
// and one that says stop leaves the table without the index.
TEST_F(DataChangesTest, AUniqueIndexOrKeyOverDuplicatesIsRefusedAndTheTableKeepsEveryRow) {
  for (TDataDirectory* db : {MemoryDatabase, FolderDatabase}) {
    SCOPED_TRACE(db == MemoryDatabase ? "memory" : "folder");
    for (const char* statement : {"CREATE UNIQUE INDEX du4a ON du4 (a)", "ALTER TABLE du4 ADD PRIMARY KEY (a)",
                                  "ALTER TABLE du4 ADD PRIMARY KEY (a), ADD b INTEGER"}) {
      Run("CREATE TABLE du4 (a INTEGER, s VARCHAR(5))", db);
      Run("CREATE INDEX du4s ON du4 (s)", db);
      for (const char* row : {"(1, 'x')", "(1, 'y')", "(2, 'z')", "(NULL, 'n')", "(NULL, 'm')"}) {
        Run(AnsiString("INSERT INTO du4 VALUES ") + row, db);
      }
      EXPECT_EQ("#9729  @0:0", Error(statement, db)) << statement;
      EXPECT_EQ("-,m;-,n;1,x;1,y;2,z", Rows("SELECT a, s FROM du4 ORDER BY a, s", db)) << statement;
      EXPECT_EQ("1,y", Rows("SELECT a, s FROM du4 WHERE s = 'y'", db)) << statement;
      EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(db, "du4")) << statement;
      EXPECT_EQ("", Error("CREATE INDEX du4a ON du4 (a)", db)) << statement;
      Run("DROP TABLE du4", db);
    }
    // Asked through the call-back, the statement drops the rows of the keys already taken.
    Run("CREATE TABLE du4 (a INTEGER, s VARCHAR(5))", db);
    for (const char* row : {"(1, 'x')", "(1, 'y')", "(2, 'z')"}) Run(AnsiString("INSERT INTO du4 VALUES ") + row, db);
    for (const bool letGo : {false, true}) {
      TQueryStatement create(db);
      Integer asked = 0;
      create.SetDataLostCallback(nullptr, [&](TObject*, Byte, const AnsiString&, bool& Continue, bool&) {
        ++asked;
        Continue = letGo;
      });
      create.Prepare("CREATE UNIQUE INDEX du4a ON du4 (a)");
      TDataCursor* result = nullptr;
      AnsiString plan;
      create.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
      EXPECT_EQ(1, asked);
      if (letGo) {
        EXPECT_EQ("1,x;2,z", Rows("SELECT a, s FROM du4 ORDER BY a", db));
      } else {
        EXPECT_EQ("1,x;1,y;2,z", Rows("SELECT a, s FROM du4 ORDER BY a, s", db));
        EXPECT_EQ("", Error("CREATE INDEX du4a ON du4 (a)", db));
        Run("DROP INDEX du4.du4a", db);
      }
      EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(db, "du4"));
    }
    Run("DROP TABLE du4", db);
  }
}

TEST_F(DataChangesTest, UpdateAndDeleteChangeTheQualifyingRowsOnce) {
  Run("CREATE TABLE t (k INTEGER, v INTEGER)");
  Run("CREATE TABLE u (k INTEGER, w INTEGER)");
  Run("CREATE INDEX t_v ON t (v)");
  for (int k = 1; k <= 4; ++k) Run(("INSERT INTO t VALUES (" + std::to_string(k) + ", " + std::to_string(k * 10) + ")").c_str());
  // Two rows of u meet each of k 1 and 2.
  for (const char* row : {"(1, 1)", "(1, 2)", "(2, 3)", "(2, 4)", "(4, 5)"}) Run(AnsiString("INSERT INTO u VALUES ") + row);

  // Moving rows within the index the WHERE clause uses changes each once.
  EXPECT_EQ(4, Run("UPDATE t SET v = v + 100 WHERE v >= 10"));
  EXPECT_EQ("1,110;2,120;3,130;4,140", Rows("SELECT k, v FROM t ORDER BY k"));
  // With joins a target row that meets several joined rows is changed once; the values read the joined row.
  EXPECT_EQ(3, Run("UPDATE t SET v = v + 1 FROM t, u WHERE t.k = u.k"));
  EXPECT_EQ("1,111;2,121;3,130;4,141", Rows("SELECT k, v FROM t ORDER BY k"));
  EXPECT_EQ(1, Run("UPDATE t SET v = u.w FROM t INNER JOIN u ON t.k = u.k WHERE u.w = 5"));
  EXPECT_EQ("1,111;2,121;3,130;4,5", Rows("SELECT k, v FROM t ORDER BY k"));
  // A LEFT OUTER JOIN reaches the target rows without a match too.
  EXPECT_EQ(1, Run("UPDATE t SET v = v + 1000 FROM t LEFT OUTER JOIN u ON t.k = u.k WHERE u.w IS NULL"));
  EXPECT_EQ("1,111;2,121;3,1130;4,5", Rows("SELECT k, v FROM t ORDER BY k"));
  EXPECT_EQ(1, Run("UPDATE t SET v = v - 1000 WHERE v > 1000"));
  // All values read the row as it was.
  EXPECT_EQ(1, Run("UPDATE t SET k = v, v = k WHERE k = 3"));
  EXPECT_EQ("1,111;2,121;4,5;130,3", Rows("SELECT k, v FROM t ORDER BY k"));

  // A DELETE whose sub-query reads its own target sees the rows from before the statement.
  EXPECT_EQ(3, Run("DELETE FROM t WHERE k IN (SELECT k FROM t WHERE v > 100 OR k > 100)"));
  EXPECT_EQ("4,5", Rows("SELECT k, v FROM t"));
  Run("INSERT INTO t VALUES (2, 0)");
  EXPECT_EQ(2, Run("DELETE FROM t, u WHERE t.k = u.k AND u.w > 2"));
  EXPECT_EQ("", Rows("SELECT k, v FROM t"));
}

// An UPDATE moves the key of every index whose key fields it changes (a second key field alone, a null
// flag alone) and leaves the others' keys as they are; a unique key left as it was is no duplicate of itself.
TEST_F(DataChangesTest, AnUpdateMovesTheKeysOfTheIndexesWhoseFieldsItChanges) {
  struct Case {
    const char* Update;
    const char* Query;
    const char* Rows;
    Word Error;  // the update's error code, 0 when it runs
  };
  const std::vector<Case> cases = {
      {"UPDATE t SET b = 9 WHERE id = 2", "SELECT id FROM t WHERE a = 1 AND b = 9", "2", 0},
      {"UPDATE t SET b = 9 WHERE id = 2", "SELECT id FROM t WHERE a = 1 AND b = 2", "", 0},
      {"UPDATE t SET d = 0 WHERE id = 2", "SELECT id FROM t WHERE d = 0 ORDER BY id", "1;2", 0},
      {"UPDATE t SET d = 0 WHERE id = 2", "SELECT id FROM t WHERE d IS NULL", "", 0},
      {"UPDATE t SET d = NULL WHERE id = 1", "SELECT id FROM t WHERE d IS NULL ORDER BY id", "1;2", 0},
      {"UPDATE t SET c = 'x3' WHERE id = 3", "SELECT id FROM t WHERE c = 'x3'", "3", 0},
      {"UPDATE t SET c = 'x1' WHERE id = 3", "SELECT id FROM t WHERE c = 'x3'", "3", 9729},
      {"UPDATE t SET c = 'y' WHERE id = 3", "SELECT id FROM t WHERE c = 'y'", "3", 0},
      {"UPDATE t SET id = 7 WHERE id = 3", "SELECT c FROM t WHERE id = 7", "x3", 0},
      {"UPDATE t SET a = a, b = b + 0", "SELECT id FROM t WHERE a = 1 AND b = 2", "2", 0},
  };
  for (TDataDirectory* db : {MemoryDatabase, FolderDatabase}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(db == MemoryDatabase ? "memory: " : "folder: ") + c.Update + "; " + c.Query);
      Run("CREATE TABLE t (id INTEGER, a INTEGER, b INTEGER, c VARCHAR(8), d INTEGER, PRIMARY KEY (id))", db);
      Run("CREATE INDEX tab ON t (a, b)", db);
      Run("CREATE UNIQUE INDEX tc ON t (c)", db);
      Run("CREATE INDEX td ON t (d)", db);
      Run("INSERT INTO t VALUES (1, 1, 1, 'x1', 0)", db);
      Run("INSERT INTO t VALUES (2, 1, 2, 'x2', NULL)", db);
      Run("INSERT INTO t VALUES (3, 2, 1, 'x3', 5)", db);
      Word code = 0;
      try {
        Run(c.Update, db);
      } catch (const EEngineError& e) {
        code = e.Info().Code;
      }
      EXPECT_EQ(c.Error, code);
      EXPECT_EQ(c.Rows, Rows(c.Query, db));
      EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(db, "t"));
      Run("DROP TABLE t", db);
    }
  }
}

// The whole numbers an UPDATE works out from the target's own columns and constants, each type at both ends of
// its range and NULL: an INTEGER or LARGEINT result outside its type is NULL, a NULL operand gives NULL, the
// operands keep their order, every value reads the row as it was, and a value of another type (a SMALLINT or
// WORD sum is an INTEGER) is converted into its column as ever, refused when it does not fit.
TEST_F(DataChangesTest, WholeNumbersOfTheTargetsOwnColumnsAreWorkedOutAsExpressionsAre) {
  struct Case {
    const char* Set;
    const char* Rows;  // k, s, w, i, l of rows 1 to 4
  };
  const std::vector<Case> cases = {
      {"i = i + 1, l = l + 1",
       "1,32767,65535,-,-;2,-32768,0,-2147483647,-9223372036854775806;3,-,-,-,-;4,-3,7,-99999,5000000001"},
      {"i = 1 - i, l = 1 - l",
       "1,32767,65535,-2147483646,-9223372036854775806;2,-32768,0,-,-;3,-,-,-,-;4,-3,7,100001,-4999999999"},
      {"i = i * -2, l = l * 3",
       "1,32767,65535,-,-;2,-32768,0,-,-;3,-,-,-,-;4,-3,7,200000,15000000000"},
      {"i = i - i, l = -1 - l",
       "1,32767,65535,0,-9223372036854775808;2,-32768,0,0,9223372036854775806;3,-,-,-,-;4,-3,7,0,-5000000001"},
      {"s = s, w = w, l = l",
       "1,32767,65535,2147483647,9223372036854775807;2,-32768,0,-2147483648,-9223372036854775807;3,-,-,-,-;"
       "4,-3,7,-100000,5000000000"},
      {"s = k, w = w, i = k * i, l = l - l",
       "1,1,65535,2147483647,0;2,2,0,-,0;3,3,-,-,-;4,4,7,-400000,0"},
      {"i = s, s = k - 5",
       "1,-4,65535,32767,9223372036854775807;2,-3,0,-32768,-9223372036854775807;3,-2,-,-,-;4,-1,7,-3,5000000000"},
      {"l = i + 0, i = w + s",
       "1,32767,65535,98302,2147483647;2,-32768,0,-32768,-2147483648;3,-,-,-,-;4,-3,7,4,-100000"},
      {"k = i + 1, i = k + 1",
       "-,32767,65535,2,9223372036854775807;-,-,-,4,-;-2147483647,-32768,0,3,-9223372036854775807;-99999,-3,7,5,5000000000"},
      {"l = l * 1, w = w - 1",
       "#11950 Internal error: type mismatch between column w and constant value w - 1 in UPDATE statement @0:0"},
      {"s = s * 1, w = 2 * w",
       "#11950 Internal error: type mismatch between column w and constant value 2 * w in UPDATE statement @0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Set);
    Run("CREATE TABLE n (k INTEGER, s SMALLINT, w WORD, i INTEGER, l LARGEINT)");
    Run("INSERT INTO n VALUES (1, 32767, 65535, 2147483647, 9223372036854775807)");
    Run("INSERT INTO n VALUES (2, -32768, 0, -2147483648, -9223372036854775807)");
    Run("INSERT INTO n VALUES (3, NULL, NULL, NULL, NULL)");
    Run("INSERT INTO n VALUES (4, -3, 7, -100000, 5000000000)");
    const std::string error = Error(AnsiString("UPDATE n SET ") + c.Set);
    EXPECT_EQ(c.Rows, error.empty() ? Rows("SELECT k, s, w, i, l FROM n ORDER BY k") : error);
    Run("DROP TABLE n");
  }
}

TEST_F(DataChangesTest, ADeleteJoinedToASmallerTableRemovesEveryMatchingTargetRow) {
  Run("CREATE TABLE t (k INTEGER, v INTEGER)");
  Run("CREATE TABLE u (k INTEGER)");
  Run("CREATE INDEX t_k ON t (k)");
  Run("CREATE INDEX u_k ON u (k)");
  for (int i = 1; i <= 8; ++i) Run(("INSERT INTO t VALUES (" + std::to_string(i % 3) + ", " + std::to_string(i) + ")").c_str());
  Run("INSERT INTO u VALUES (1)");
  // The one row of the smaller table meets three target rows, whichever way the joins are ordered.
  for (const char* option : {"", " NOJOINOPTIMIZE"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(3, Run(AnsiString("DELETE FROM t, u WHERE t.k = u.k") + option));
    EXPECT_EQ("0,3;0,6;2,2;2,5;2,8", Rows("SELECT k, v FROM t ORDER BY k, v"));
    for (int v : {1, 4, 7}) Run(("INSERT INTO t VALUES (1, " + std::to_string(v) + ")").c_str());
  }
}

TEST_F(DataChangesTest, MemoValuesAreWrittenClearedAndReplaced) {
  Run("CREATE TABLE m (k INTEGER, note MEMO)");
  Run("INSERT INTO m VALUES (1, 'first note')");
  Run("INSERT INTO m (k) VALUES (2)");
  Run("INSERT INTO m VALUES (3, NULL)");
  EXPECT_EQ("1;-;-", Rows("SELECT k FROM m WHERE note IS NOT NULL ORDER BY k") + ";" +
                          Rows("SELECT note FROM m WHERE k = 2") + ";" + Rows("SELECT note FROM m WHERE k = 3"));
  EXPECT_EQ(1, Run("UPDATE m SET note = 'second' WHERE k = 1"));
  EXPECT_EQ(1, Run("UPDATE m SET note = 'third' WHERE k = 2"));
  EXPECT_EQ("1,second;2,third", Rows("SELECT k, CAST(note AS VARCHAR(20)) FROM m WHERE note IS NOT NULL ORDER BY k"));
  EXPECT_EQ(1, Run("UPDATE m SET note = NULL WHERE k = 1"));
  EXPECT_EQ("2", Rows("SELECT k FROM m WHERE note IS NOT NULL"));
}

TEST_F(DataChangesTest, ParametersTakeTheirNewValuesAtEachExecution) {
  Run("CREATE TABLE t (k INTEGER, s VARCHAR(6))");
  TQueryStatement insert(MemoryDatabase);
  insert.Prepare("INSERT INTO t VALUES (?, ?)");
  TQueryStatement update(MemoryDatabase);
  update.Prepare("UPDATE t SET k = k + ? WHERE s = ?");
  std::vector<TFieldDescriptor> definitions(2);
  definitions[0].DataType = kTypeInteger;
  definitions[0].PhysicalSize = 4;
  definitions[1].DataType = kTypeString;
  definitions[1].PhysicalSize = 7;
  definitions[1].Offset = 5;
  auto execute = [&](TQueryStatement& Statement, Integer K, const char* S) {
    std::vector<Byte> values(13, 0);
    values[0] = 1;
    std::memcpy(&values[1], &K, 4);
    values[5] = 1;
    std::memcpy(&values[6], S, std::strlen(S));
    TDataCursor* result = nullptr;
    AnsiString plan;
    Statement.Execute(result, 2, definitions.data(), 2, values.data(), false, plan);
    return Statement.RowsAffected();
  };
  execute(insert, 1, "one");
  execute(insert, 2, "two");
  execute(insert, 3, "two");
  EXPECT_EQ(2, execute(update, 10, "two"));
  EXPECT_EQ(1, execute(update, 100, "one"));
  EXPECT_EQ("12,two;13,two;101,one", Rows("SELECT k, s FROM t ORDER BY k"));
}

TEST_F(DataChangesTest, ConstantValuesAreStoredAlikeAtEachExecutionOfAStatement) {
  // Constants are read where the parse left them: a store that changed one (a conversion, a text cut to its
  // column) would show at the next execution.
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(4), c FLOAT, d SMALLINT)");
  TQueryStatement insert(MemoryDatabase);
  insert.Prepare("INSERT INTO t VALUES (7.0, 'ab  ', 3, NULL)");
  TQueryStatement update(MemoryDatabase);
  update.Prepare("UPDATE t SET c = 2, d = 5.0 WHERE a = 7");
  auto execute = [](TQueryStatement& Statement) {
    TDataCursor* result = nullptr;
    AnsiString plan;
    Statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    return Statement.RowsAffected();
  };
  EXPECT_EQ(1, execute(insert));
  EXPECT_EQ(1, execute(insert));
  EXPECT_EQ("7,ab,3,-;7,ab,3,-", Rows("SELECT a, b, CAST(c AS INTEGER), d FROM t"));
  EXPECT_EQ(2, execute(update));
  EXPECT_EQ(1, execute(insert));
  EXPECT_EQ(3, execute(update));
  EXPECT_EQ("7,ab,2,5;7,ab,2,5;7,ab,2,5", Rows("SELECT a, b, CAST(c AS INTEGER), d FROM t"));
}

TEST_F(DataChangesTest, ARowOfMoreValuesThanTheStackListHoldsIsStoredWhole) {
  std::string columns, values, sets, select, expected, updated;
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    columns += (i > 1 ? ", c" : "c") + n + " INTEGER";
    values += (i > 1 ? ", " : "") + (i % 2 == 0 ? n : n + " + 0");  // constants and expressions mixed
    sets += (i > 1 ? ", c" : "c") + n + " = c" + n + " * 10";
    select += (i > 1 ? ", c" : "c") + n;
    expected += (i > 1 ? "," : "") + n;
    updated += (i > 1 ? "," : "") + n + "0";
  }
  Run(AnsiString("CREATE TABLE w (" + columns + ")"));
  EXPECT_EQ(1, Run(AnsiString("INSERT INTO w VALUES (" + values + ")")));
  EXPECT_EQ(expected, Rows(AnsiString("SELECT " + select + " FROM w")));
  EXPECT_EQ(1, Run(AnsiString("UPDATE w SET " + sets)));
  EXPECT_EQ(updated, Rows(AnsiString("SELECT " + select + " FROM w")));
}

TEST_F(DataChangesTest, InsertSelectCopiesTheRowsOfItsQuery) {
  Run("CREATE TABLE t (k INTEGER, s VARCHAR(6))");
  Run("CREATE TABLE u (k INTEGER, s VARCHAR(6))");
  Run("INSERT INTO u VALUES (1, 'one')");
  Run("INSERT INTO u VALUES (2, 'two')");
  // A live result of another table, a canned one with an expression, and the target's own rows.
  EXPECT_EQ(2, Run("INSERT INTO t SELECT k, s FROM u"));
  EXPECT_EQ(1, Run("INSERT INTO t (s, k) SELECT s + '!', k * 10 FROM u WHERE k = 2"));
  EXPECT_EQ(3, Run("INSERT INTO t (SELECT k + 100, s FROM t)"));
  EXPECT_EQ("1,one;2,two;20,two!;101,one;102,two;120,two!", Rows("SELECT k, s FROM t ORDER BY k"));
  EXPECT_EQ("The number of columns must match match the number of values in INSERT SQL statement @1:15",
            Error("INSERT INTO t SELECT k FROM u"));
}

TEST_F(DataChangesTest, TransactionStatementsStartCommitAndRollBack) {
  TDataDirectory* db = FolderDatabase;
  Run("CREATE TABLE t (k INTEGER)", db);
  const std::string name = db->GetDisplayName();
  const std::string none = "#11950 No transaction in progress for " + name + " database @0:0";
  EXPECT_EQ(none, Error("COMMIT", db));
  EXPECT_EQ(none, Error("ROLLBACK WORK", db));
  Run("START TRANSACTION", db);
  EXPECT_TRUE(db->TransactionActive());
  EXPECT_EQ("#11950 Transaction already in progress for " + name + " database @0:0",
            Error("START TRANSACTION WITH t", db));
  Run("INSERT INTO t VALUES (1)", db);
  Run("ROLLBACK", db);
  EXPECT_FALSE(db->TransactionActive());
  EXPECT_EQ("", Rows("SELECT k FROM t", db));
  Run("START TRANSACTION WITH t", db);
  EXPECT_TRUE(db->TransactionRestricted());
  Run("INSERT INTO t VALUES (2)", db);
  Run("COMMIT WORK FLUSH", db);
  EXPECT_FALSE(db->TransactionActive());
  EXPECT_EQ("2", Rows("SELECT k FROM t", db));
}

TEST_F(DataChangesTest, IndexStatementsOnATableOfATransactionAreRefusedAndLeaveItReadableAndWritable) {
  // An index change reaches the files at once and no rollback could undo it: on a table that takes part in
  // the transaction it is refused before the table is opened, so the table stays outside it and unlocked.
  struct Case {
    const char* Start;
    const char* Before;  // "" or a statement of the transaction before the index statement
    const char* Index;
    const char* Error;   // "" when the statement runs
  };
  const std::vector<Case> cases = {
      {"START TRANSACTION", "", "DROP INDEX t.ta", "#11013  @0:0"},
      {"START TRANSACTION", "", "CREATE INDEX tb ON t (b)", "#11013  @0:0"},
      {"START TRANSACTION", "INSERT INTO t VALUES (9, 9)", "CREATE INDEX tb ON t (b)", "#11013  @0:0"},
      {"START TRANSACTION", "INSERT INTO t VALUES (9, 9)", "DROP INDEX t.ta", "#11013  @0:0"},
      {"START TRANSACTION WITH t", "", "DROP INDEX t.ta", "#11013  @0:0"},
      // A table the restricted transaction leaves out takes the index change at once, and keeps it; its rows
      // are written at once too.
      {"START TRANSACTION WITH u", "INSERT INTO u VALUES (9)", "DROP INDEX t.ta", ""},
      {"START TRANSACTION WITH u", "INSERT INTO u VALUES (9)", "CREATE INDEX tb ON t (b)", ""},
  };
  for (TDataDirectory* db : {MemoryDatabase, FolderDatabase}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(db == MemoryDatabase ? "memory: " : "folder: ") + c.Start + "; " + c.Before + "; " +
                   c.Index);
      Run("CREATE TABLE t (a INTEGER, b INTEGER)", db);
      Run("CREATE INDEX ta ON t (a)", db);
      Run("CREATE TABLE u (k INTEGER)", db);
      Run("INSERT INTO t VALUES (1, 2)", db);
      Run(c.Start, db);
      if (*c.Before != 0) Run(c.Before, db);
      EXPECT_EQ(c.Error, Error(c.Index, db));
      // Inside the transaction the table goes on as before.
      EXPECT_EQ("", Error("INSERT INTO t VALUES (3, 4)", db));
      EXPECT_EQ("1,2;3,4", Rows("SELECT a, b FROM t WHERE a IN (1, 3) ORDER BY a", db));
      Run("ROLLBACK", db);
      const bool changed = *c.Error == 0;
      EXPECT_EQ(changed ? "1,2;3,4" : "1,2", Rows("SELECT a, b FROM t ORDER BY a", db));
      EXPECT_EQ("1", Rows("SELECT a FROM t WHERE a = 1", db));
      const bool dropped = std::string(c.Index).rfind("DROP", 0) == 0;
      {
        TDataCursor cursor(db);
        cursor.SetTableName("t");
        cursor.OpenCursor();
        EXPECT_EQ(!(changed && dropped), cursor.FindIndexName("ta"));
        EXPECT_EQ(changed && !dropped, cursor.FindIndexName("tb"));
      }
      EXPECT_EQ("", Error("INSERT INTO t VALUES (5, 6)", db));
      EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(db, "t"));
      Run("DROP TABLE t", db);
      Run("DROP TABLE u", db);
    }
  }
}

// Inside a transaction an INSERT's target cursor is kept for the next INSERT into the table, in a folder and in
// the in-memory database. Whatever needs the table to itself after the transaction's end, however it ends, finds
// it as if every INSERT had closed its cursor: the same session's or another session's exclusive open, an index
// added, the table altered or dropped; a drop or a new table inside the transaction meets no cursor of it either.
TEST_F(DataChangesTest, AKeptInsertTargetStandsInTheWayOfNothing) {
  TDataSession* other = Engine.CreateSession();
  const std::vector<std::string> ends = {"COMMIT", "ROLLBACK", "commit call", "rollback call", "none"};
  const std::vector<std::string> roads = {"exclusive open",  "other session's exclusive open",
                                          "CREATE INDEX tb ON t (b)", "ALTER TABLE t ADD COLUMN c INTEGER",
                                          "DROP TABLE t"};
  auto exclusiveOpen = [&](TDataDirectory* db) {
    try {
      TDataCursor cursor(db);
      cursor.SetTableName("t");
      cursor.Exclusive = true;
      cursor.OpenCursor();
      cursor.CloseCursor(false);
    } catch (const EEngineError& e) {
      return std::string("#") + std::to_string(e.Info().Code);
    }
    return std::string();
  };
  for (TDataDirectory* db : {FolderDatabase, MemoryDatabase}) {
    TDataDirectory* otherDb =
        db == MemoryDatabase ? other->OpenDataDirectory("Memory", "") : other->OpenDataDirectory("Shop2", Folder);
    for (const std::string& end : ends) {
      for (const std::string& road : roads) {
        SCOPED_TRACE(std::string(db == MemoryDatabase ? "memory; " : "folder; ") + end + "; " + road);
        Run("CREATE TABLE t (a INTEGER, b INTEGER, PRIMARY KEY (a))", db);
        Run("INSERT INTO t VALUES (1, 1)", db);
        Run("START TRANSACTION", db);
        Run("INSERT INTO t VALUES (2, 2)", db);
        Run("INSERT INTO t VALUES (3, 3)", db);
        if (end == "COMMIT" || end == "ROLLBACK") Run(end.c_str(), db);
        if (end == "commit call") db->CommitTransaction(false, true, false);
        if (end == "rollback call") db->RollbackTransaction(false);
        const bool ended = end != "none";
        std::string error;
        if (road == "exclusive open") {
          error = exclusiveOpen(db);
        } else if (road == "other session's exclusive open") {
          error = exclusiveOpen(otherDb);
        } else {
          error = Error(road.c_str(), db);
        }
        // Inside the transaction the table is the transaction's: only its drop goes, as without a kept cursor.
        const bool refused = !ended && road != "DROP TABLE t";
        if (refused) {
          EXPECT_NE("", error);
        } else {
          EXPECT_EQ("", error);
        }
        // (A drop inside the transaction ends it.)
        if (!ended && db->TransactionActive()) Run("ROLLBACK", db);
        if (road != "DROP TABLE t" || !error.empty()) {
          EXPECT_EQ(end == "COMMIT" || end == "commit call" ? "3" : "1", RowCount("t", db));
          Run("DROP TABLE t", db);
        }
      }
    }
  }
}

// The kept target writes as a new cursor would, among the session's other statements on the table and others
// of the transaction: rows changed and deleted by other cursors, a row refused, another table's inserts.
TEST_F(DataChangesTest, AKeptInsertTargetWritesAmongTheTransactionsOtherStatements) {
  for (TDataDirectory* db : {FolderDatabase, MemoryDatabase}) {
    SCOPED_TRACE(db == MemoryDatabase ? "memory" : "folder");
    Run("CREATE TABLE t (a INTEGER, b INTEGER, PRIMARY KEY (a))", db);
    Run("CREATE INDEX tb ON t (b)", db);
    Run("CREATE TABLE u (k INTEGER)", db);
    Run("START TRANSACTION", db);
    for (int a = 1; a <= 3; ++a) Run(("INSERT INTO t VALUES (" + std::to_string(a) + ", 0)").c_str(), db);
    Run("UPDATE t SET b = a * 10", db);
    Run("INSERT INTO t VALUES (4, 40)", db);
    Run("DELETE FROM t WHERE a = 2", db);
    Run("INSERT INTO u VALUES (7)", db);
    Run("INSERT INTO t VALUES (5, 50)", db);
    EXPECT_EQ(9729, [&] {
      try {
        Run("INSERT INTO t VALUES (5, 55)", db);
      } catch (const EEngineError& e) {
        return static_cast<int>(e.Info().Code);
      }
      return 0;
    }());
    Run("INSERT INTO t VALUES (2, 20)", db);
    EXPECT_EQ("1,10;2,20;3,30;4,40;5,50", Rows("SELECT a, b FROM t ORDER BY a", db));
    Run("COMMIT", db);
    EXPECT_EQ("1,10;2,20;3,30;4,40;5,50", Rows("SELECT a, b FROM t ORDER BY a", db));
    EXPECT_EQ("20", Rows("SELECT b FROM t WHERE b = 20", db));
    EXPECT_EQ("7", Rows("SELECT k FROM u", db));
    EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(db, "t"));
    Run("DROP TABLE t", db);
    Run("DROP TABLE u", db);
  }
}

// A database closed inside its transaction lets go of the kept target with it: the rows roll back and the
// table is free to be opened alone.
TEST_F(DataChangesTest, ADatabaseClosedWithAKeptInsertTargetLetsGoOfIt) {
  for (TDataDirectory* own : {FolderDatabase, MemoryDatabase}) {
    SCOPED_TRACE(own == MemoryDatabase ? "memory" : "folder");
    Run("CREATE TABLE t (a INTEGER, PRIMARY KEY (a))", own);
    TDataSession* session = Engine.CreateSession();
    session->SetPrivateDir(Folder);
    TDataDirectory* db =
        own == MemoryDatabase ? session->OpenDataDirectory("Memory", "") : session->OpenDataDirectory("Shop3", Folder);
    Run("START TRANSACTION", db);
    Run("INSERT INTO t VALUES (1)", db);
    Run("INSERT INTO t VALUES (2)", db);
    session->CloseDataDirectory(db);
    {
      TDataCursor cursor(own);
      cursor.SetTableName("t");
      cursor.Exclusive = true;
      cursor.OpenCursor();
      EXPECT_EQ(0, cursor.GetTableRecordCount());
      cursor.CloseCursor(false);
    }
    Run("DROP TABLE t", own);
  }
}

TEST_F(DataChangesTest, TablesStayWritableAfterATransactionOfManyInserts) {
  // The cache holds a row appended by the statement before it reaches the file; a read ahead of the visible
  // records that ran into it was taken for a file cut short (9217).
  for (TDataDirectory* db : {MemoryDatabase, FolderDatabase}) {
    SCOPED_TRACE(db == MemoryDatabase ? "memory" : "folder");
    Run("CREATE TABLE t (k INTEGER, s VARCHAR(20), note MEMO, PRIMARY KEY (k))", db);
    Run("INSERT INTO t (k, s) VALUES (0, 'before')", db);
    Run("START TRANSACTION", db);
    for (int k = 1; k <= 300; ++k) {
      ASSERT_EQ("", Error(("INSERT INTO t (k, s) VALUES (" + std::to_string(k) + ", 'in')").c_str(), db)) << k;
    }
    Run("COMMIT", db);
    for (int k = 301; k <= 303; ++k) {
      ASSERT_EQ("", Error(("INSERT INTO t (k, s) VALUES (" + std::to_string(k) + ", 'after')").c_str(), db)) << k;
    }
    EXPECT_EQ("304", RowCount("t", db));
    // Inside a transaction a row the table refuses is not stored, and the ones after it are.
    Run("START TRANSACTION", db);
    EXPECT_EQ("", Error("INSERT INTO t (k, s) VALUES (304, 'in')", db));
    EXPECT_EQ(9729, [&] {
      try {
        Run("INSERT INTO t (k, s) VALUES (304, 'twice')", db);
      } catch (const EEngineError& e) {
        return static_cast<int>(e.Info().Code);
      }
      return 0;
    }());
    EXPECT_EQ("", Error("INSERT INTO t (k, s) VALUES (305, 'in')", db));
    Run("COMMIT", db);
    EXPECT_EQ("306", RowCount("t", db));
    EXPECT_EQ("in", Rows("SELECT s FROM t WHERE k = 304", db));
    EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(db, "t"));
    Run("DROP TABLE t", db);
  }
}

TEST_F(DataChangesTest, InsertSelectOnItsOwnTargetCopiesTheRowsThatWereThereBeforeItBegan) {
  // Small data buffers: a table of a few dozen rows no longer fits the cache.
  TStorageSettings settings = Engine.Settings();
  settings.MaxTableDataBufferSize = 1024;
  Engine.SetSettings(settings);
  struct Case {
    const char* Start;  // "" or the transaction the copies run in
    const char* Copy;
  };
  const std::vector<Case> cases = {
      {"", "INSERT INTO t SELECT k, s FROM t"},
      {"", "INSERT INTO t (k, s) SELECT k + 0, s FROM t"},
      {"", "INSERT INTO t SELECT * FROM t WHERE k > 0 ORDER BY k"},
      {"START TRANSACTION", "INSERT INTO t SELECT k, s FROM t"},
      {"START TRANSACTION WITH t", "INSERT INTO t SELECT * FROM t"},
  };
  for (TDataDirectory* db : {MemoryDatabase, FolderDatabase}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(db == MemoryDatabase ? "memory: " : "folder: ") + c.Start + " " + c.Copy);
      Run("CREATE TABLE t (k INTEGER, s VARCHAR(20))", db);
      Run("INSERT INTO t VALUES (1, 'one')", db);
      if (*c.Start != 0) Run(c.Start, db);
      Integer rows = 1;
      for (int copy = 1; copy <= 8; ++copy) {
        ASSERT_EQ("", Error(c.Copy, db)) << "copy " << copy;
        rows *= 2;
        ASSERT_EQ(std::to_string(rows), RowCount("t", db)) << "copy " << copy;
      }
      if (*c.Start != 0) Run("COMMIT", db);
      EXPECT_EQ("256", RowCount("t", db));
      EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(db, "t"));
      Run("DROP TABLE t", db);
    }
  }
}

// A database whose tables count their commits, with small data buffers: a wide row gives a short interval.
class CommitIntervalTest : public DataChangesTest {
 protected:
  CommitIntervalTest() {
    TStorageSettings settings = Engine.Settings();
    settings.MaxTableDataBufferSize = 8192;
    Engine.SetSettings(settings);
    Counted = Engine.CreateSession();
    Counted->SetPrivateDir(Folder);
    Counted->SetTableFactory(&Factory);
    Database = Counted->OpenDataDirectory("Memory", "");
    Run("CREATE TABLE w (k INTEGER, v INTEGER, p1 VARCHAR(450), p2 VARCHAR(450), p3 VARCHAR(450), "
        "p4 VARCHAR(450), p5 VARCHAR(450), p6 VARCHAR(450))",
        Database);
    for (int k = 1; k <= 20; ++k) Run(("INSERT INTO w (k, v) VALUES (" + std::to_string(k) + ", 0)").c_str(), Database);
    TDataCursor cursor(Database);
    cursor.SetTableName("w");
    cursor.OpenCursor();
    Interval = ComputeCommitInterval(8192, settings.MaxTableDataBufferCount, cursor.GetRecordSize());
    cursor.CloseCursor(true);
    Factory.Counts = {};
  }

  // Runs the statement with a progress call-back that stops it at call Stop (0: never); whether it ran to
  // its end, and its rows affected.
  bool RunStopped(const AnsiString& Sql, Integer Stop, Integer& Affected) {
    TQueryStatement statement(Database);
    Integer calls = 0;
    statement.SetQueryProgressCallback(nullptr, [&](TObject*, Word, bool& Abort) { Abort = ++calls == Stop; });
    statement.Prepare(Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    const bool done = statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    Affected = statement.RowsAffected();
    return done;
  }

  // The number of rows of w that meet the condition.
  std::string Count(const std::string& Condition) {
    const std::string rows = Rows(("SELECT k FROM w WHERE " + Condition).c_str(), Database);
    return std::to_string(rows.empty() ? 0 : std::count(rows.begin(), rows.end(), ';') + 1);
  }

  TCountingFactory Factory;
  TDataSession* Counted = nullptr;
  TDataDirectory* Database = nullptr;
  Integer Interval = 0;
};

TEST_F(CommitIntervalTest, AnUpdateOutsideATransactionCommitsAtTheComputedInterval) {
  ASSERT_EQ(5, Interval);
  Integer affected = 0;
  EXPECT_TRUE(RunStopped("UPDATE w SET v = 1", 0, affected));
  EXPECT_EQ(20, affected);
  EXPECT_EQ(20 / Interval, Factory.Counts.IntervalCommits);
  EXPECT_EQ(1, Factory.Counts.FinalCommits);
  EXPECT_EQ(0, Factory.Counts.Rollbacks);
  EXPECT_EQ("20", Count("v = 1"));
}

TEST_F(CommitIntervalTest, AnAbortKeepsTheCommittedBatchesAndRollsBackTheRest) {
  struct Case {
    const char* Sql;
    Integer Stop;      // the progress call that asks to stop: one call per driver row
    Integer Affected;  // the rows of the interval commits before it
    const char* Left;  // rows with v = 1 afterwards
  };
  const std::vector<Case> cases = {
      {"UPDATE w SET v = 1", 13, 10, "10"},
      {"UPDATE w SET v = 1", 5, 0, "0"},
      {"UPDATE w SET v = 1 COMMIT INTERVAL 3", 8, 6, "6"},
      {"DELETE FROM w WHERE k > 0", 12, 10, "10"},
      // The sub-query reports its 20 rows first.
      {"INSERT INTO w (k, v) SELECT k + 100, 1 FROM w", 27, 5, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    Run("DELETE FROM w WHERE k > 20", Database);
    Run("UPDATE w SET v = 0", Database);
    Factory.Counts = {};
    Integer affected = -1;
    EXPECT_FALSE(RunStopped(c.Sql, c.Stop, affected));
    EXPECT_EQ(c.Affected, affected);
    EXPECT_EQ(1, Factory.Counts.Rollbacks);
    EXPECT_EQ(0, Factory.Counts.FinalCommits);
    const bool deleted = c.Sql[0] == 'D';
    EXPECT_EQ(deleted ? std::to_string(20 - c.Affected) : std::string("20"),
              Count("k <= 20"));
    if (!deleted) {
      EXPECT_EQ(c.Left, Count("v = 1"));
    } else {
      // The deleted rows come back for the next case.
      for (Integer k = 1; k <= c.Affected; ++k) {
        Run(("INSERT INTO w (k, v) VALUES (" + std::to_string(k) + ", 0)").c_str(), Database);
      }
    }
  }
}

TEST_F(CommitIntervalTest, AnErrorKeepsTheCommittedBatchesAndRollsBackTheRest) {
  Run("CREATE UNIQUE INDEX w_k ON w (k)", Database);
  // Rows 1 to 4 become 24 to 21; row 5 would become 20, which row 20 still holds.
  TQueryStatement statement(Database);
  statement.Prepare("UPDATE w SET k = 25 - k COMMIT INTERVAL 3");
  TDataCursor* result = nullptr;
  AnsiString plan;
  try {
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    ADD_FAILURE() << "the duplicate key was not refused";
  } catch (const EEngineError& e) {
    EXPECT_EQ(9729, e.Info().Code);
  }
  EXPECT_EQ(1, Factory.Counts.IntervalCommits);
  EXPECT_EQ(1, Factory.Counts.Rollbacks);
  EXPECT_EQ(3, statement.Query()->RowsAffected);
  EXPECT_EQ("3", Count("k > 20"));
  EXPECT_EQ("4;5;20;22;23;24", Rows("SELECT k FROM w WHERE k IN (4, 5, 20, 21, 22, 23, 24) ORDER BY k", Database));
  // The record lock of the failed row was given back: the row can be changed again.
  EXPECT_EQ(1, Run("UPDATE w SET v = 9 WHERE k = 4", Database));
}

TEST_F(CommitIntervalTest, InsideATransactionOnlyCommitIntervalCommits) {
  Run("START TRANSACTION", Database);
  Integer affected = 0;
  EXPECT_TRUE(RunStopped("UPDATE w SET v = 1", 0, affected));
  EXPECT_EQ(20, affected);
  EXPECT_EQ(0, Factory.Counts.IntervalCommits + Factory.Counts.FinalCommits);
  EXPECT_TRUE(RunStopped("UPDATE w SET v = 2 COMMIT INTERVAL 6", 0, affected));
  EXPECT_EQ(3, Factory.Counts.IntervalCommits);
  EXPECT_EQ(0, Factory.Counts.FinalCommits);
  // An abort inside the caller's transaction rolls nothing back: the rows changed are the caller's.
  EXPECT_FALSE(RunStopped("UPDATE w SET v = 3", 8, affected));
  EXPECT_EQ(7, affected);
  EXPECT_EQ(0, Factory.Counts.Rollbacks);
  EXPECT_TRUE(Database->TransactionActive());
  Run("ROLLBACK", Database);
  EXPECT_EQ("18", Count("v = 2"));
  EXPECT_EQ("2", Count("v = 1"));
}

}  // namespace
