// Random scripts of INSERT (VALUES and SELECT), UPDATE (with and without joins) and DELETE (with IN sub-queries
// on their own target), now and then inside a transaction that is committed or rolled back, run by the engine
// and by SQLite on the same three tables: after every statement both must hold the same rows, and the tables a
// script leaves verify sound. Values stay small whole numbers and short ASCII texts, never NULL; each table has
// a memo (a TEXT in SQLite), at times of many blocks, that conditions test. A join whose joined table may hold
// an id twice changes the target from its own columns only, since which joined row would give the values is
// left open. Between transactions a table is now and then made anew from another by SELECT ... INTO, or gets
// or loses an index (the unnamed DROP INDEX names its primary index); inside one the engine refuses an index
// statement (11013), and the script goes on. Between transactions a unique index, a primary key or a shorter
// text column is now and then asked for over rows that may not suit it: the engine refuses what would lose a
// row or a value, the table keeps every row and verifies sound, and what it made is taken back. A round may
// start one table with a transaction of hundreds of INSERTs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_test_support.h"

namespace {

using TTableRows = std::vector<std::string>;

class DataChangesDifferentialTest : public sql_test::SqlTest {
 protected:
  DataChangesDifferentialTest() {
    Session->SetPrivateDir(Folder);
    EXPECT_EQ(SQLITE_OK, sqlite3_open(":memory:", &Lite));
    LiteExec("PRAGMA case_sensitive_like = ON");
  }
  ~DataChangesDifferentialTest() override { sqlite3_close(Lite); }

  // "" or the error.
  std::string LiteExec(const std::string& Sql) {
    char* error = nullptr;
    if (sqlite3_exec(Lite, Sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return "";
    std::string text = error != nullptr ? error : "error";
    sqlite3_free(error);
    return text;
  }

  // "" or the error.
  std::string EngineExec(const std::string& Sql) {
    try {
      sql_test::RunStatement(Database, Sql);
    } catch (const EEngineError& e) {
      return ErrorText(e.Info());
    }
    return "";
  }

  // Every row of the table as "id,a,b,s,m", sorted.
  TTableRows EngineTable(const std::string& Table) {
    TQueryStatement statement(Database);
    statement.Prepare(("SELECT id, a, b, s, m FROM " + Table).c_str());
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(result->GetRecordSize(), result->RecordSize)));
    TTableRows rows;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) {
      std::string row;
      for (Integer f = 1; f <= 5; ++f) {
        std::vector<Byte> value(64, 0);
        bool isNull = false;
        result->GetField(f, record.data(), isNull, value.data());
        if (f > 1) row += ",";
        if (isNull) {
          row += "NULL";
        } else if (f == 5) {
          Integer size = 0;
          result->OpenBlob(f, record.data(), false, size, false, false, kBlobOpenRead);
          std::string text(static_cast<size_t>(size), '\0');
          Integer count = 0;
          if (size > 0) result->GetBlob(f, record.data(), false, count, size, text.data(), 0);
          result->FreeBlob(f, record.data(), false, false);
          row += text.substr(0, static_cast<size_t>(count));
        } else if (f == 4) {
          row += reinterpret_cast<const char*>(value.data());
        } else {
          Integer v = 0;
          std::memcpy(&v, value.data(), sizeof v);
          row += std::to_string(v);
        }
      }
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TTableRows LiteTable(const std::string& Table) {
    TTableRows rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(Lite, ("SELECT id, a, b, s, m FROM " + Table).c_str(), -1, &statement, nullptr));
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < 5; ++c) {
        const unsigned char* text = sqlite3_column_text(statement, c);
        row += (c ? "," : "") + std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The single number a SQLite query gives.
  int LiteCount(const std::string& Sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(Lite, Sql.c_str(), -1, &statement, nullptr)) << Sql;
    const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
  }

  sqlite3* Lite = nullptr;
  // The database of the round: the in-memory one keeps its tables open, a folder's are opened as used.
  TDataDirectory* Database = MemoryDatabase;
};

// One generated statement in the two dialects, with the error the engine gives ("" for none). A statement
// that would lose rows or values when its table holds them (a unique index or a primary key over duplicates,
// a text column made too short) has Loss, the SQLite count of the rows it would lose: the engine refuses it
// then, and the table keeps every row; when it is made, Undo takes it back.
struct TStatementPair {
  std::string Engine;
  std::string Lite;
  std::string EngineError{};
  std::string Loss{};
  std::string Undo{};
  std::string Table{};
};

class TScriptGenerator {
 public:
  explicit TScriptGenerator(std::mt19937& Random) : R(Random) {}

  // The tables with their first rows; at times one of them gets hundreds in one transaction.
  std::vector<TStatementPair> CreateTables() {
    std::vector<TStatementPair> script;
    const int bulk = Pick(2) == 0 ? 1 + Pick(3) : 0;
    for (int t = 1; t <= 3; ++t) {
      const std::string name = Table(t);
      const std::string columns = "id INTEGER, a INTEGER, b INTEGER, s VARCHAR(8)";
      script.push_back({"CREATE TABLE " + name + " (" + columns + ", m MEMO)",
                        "CREATE TABLE " + name + " (" + columns + ", m TEXT)"});
      if (Pick(2)) script.push_back({"CREATE INDEX " + name + "_a ON " + name + " (a)", ""});
      if (Pick(2)) script.push_back({"CREATE INDEX " + name + "_s ON " + name + " (s)", ""});
      const int rows = 6 + Pick(10);
      for (int i = 0; i < rows; ++i) script.push_back(InsertValues(t));
      if (t == bulk) {
        script.push_back({"START TRANSACTION", "BEGIN"});
        for (int i = 0; i < 300; ++i) script.push_back(InsertValues(t));
        script.push_back({"COMMIT", "COMMIT"});
      }
    }
    return script;
  }

  TStatementPair Next() {
    if (InTransaction && Pick(6) == 0) {
      InTransaction = false;
      return Pick(2) ? TStatementPair{"COMMIT", "COMMIT"} : TStatementPair{"ROLLBACK", "ROLLBACK"};
    }
    if (!InTransaction && Pick(15) == 0) {
      InTransaction = true;
      Started = true;
      return {"START TRANSACTION", "BEGIN"};
    }
    const int t = 1 + Pick(3);
    // An index statement is refused alike on a table the transaction has not touched yet.
    const bool first = Started;
    Started = false;
    if (Pick(first ? 3 : 15) == 0) return IndexStatement(t);
    if (!InTransaction && Pick(10) == 0) return KeyStatement(t);
    if (!InTransaction && Pick(20) == 0) return SelectInto(t);
    switch (Pick(9)) {
      case 0:
      case 1: return InsertValues(t);
      case 2: return InsertSelect(t);
      case 3:
      case 4: return Update(t);
      case 5:
      case 6: return JoinedUpdate(t);
      default: return Delete(t);
    }
  }

  // The open transaction, ended as the script ends.
  bool InTransaction = false;

 private:
  int Pick(int N) { return static_cast<int>(R() % static_cast<unsigned>(N)); }
  static std::string Table(int T) { return "t" + std::to_string(T); }
  std::string Number(int Low, int High) { return std::to_string(Low + Pick(High - Low + 1)); }
  std::string Text() {
    static const char kLetters[] = "abcpqrxyAB";
    std::string s;
    const int length = 1 + Pick(4);
    for (int i = 0; i < length; ++i) s += kLetters[Pick(sizeof kLetters - 1)];
    return "'" + s + "'";
  }
  // A memo's text: a few letters, or at times hundreds.
  std::string MemoText() {
    static const char kLetters[] = "abcp";
    std::string s;
    const int length = Pick(5) == 0 ? 300 + Pick(300) : 1 + Pick(3);
    for (int i = 0; i < length; ++i) s += kLetters[Pick(sizeof kLetters - 1)];
    return "'" + s + "'";
  }
  // Keeps the bound of the ids below what the base of the next copy may add.
  bool RoomForCopies() const { return MaxId < 50000000; }
  // A COMMIT INTERVAL inside a transaction commits the caller's transaction too, which SQLite never does.
  std::string Tail() {
    switch (Pick(6)) {
      case 0: return InTransaction ? "" : " COMMIT INTERVAL " + Number(1, 4);
      case 1: return " COMMIT FLUSH";
      default: return "";
    }
  }

  TStatementPair InsertValues(int T) {
    const std::string id = std::to_string(++MaxId);
    const std::string a = Number(-5, 20);
    const std::string b = Number(-5, 20);
    const std::string s = Text();
    const std::string m = MemoText();
    const std::string table = Table(T);
    if (Pick(2)) {
      const std::string sql =
          "INSERT INTO " + table + " VALUES (" + id + ", " + a + ", " + b + ", " + s + ", " + m + ")";
      return {sql, sql};
    }
    const std::string sql = "INSERT INTO " + table + " (s, m, id, b, a) VALUES (" + s + ", " + m + ", " + id +
                            " * 1, " + b + " - 0, " + a + ")";
    return {sql, sql};
  }

  // An index made or dropped between transactions, refused inside one.
  TStatementPair IndexStatement(int T) {
    const std::string table = Table(T);
    std::string sql;
    switch (Pick(4)) {
      case 0: sql = "CREATE INDEX IF NOT EXISTS " + table + "_b ON " + table + " (b)"; break;
      case 1: sql = "DROP INDEX IF EXISTS " + table + "." + table + "_b"; break;
      case 2: sql = "DROP INDEX IF EXISTS " + table + "." + table + "_a"; break;
      default: sql = "DROP INDEX " + table; break;
    }
    return {sql, "", InTransaction ? "#11013  @0:0" : ""};
  }

  // A unique index, a primary key or a shorter text column, over rows that may not suit it.
  TStatementPair KeyStatement(int T) {
    const std::string table = Table(T);
    static const char* const kKeys[] = {"id", "a", "a, b", "s", "b, s"};
    const std::string key = kKeys[Pick(5)];
    const std::string duplicates =
        "SELECT COUNT(*) FROM (SELECT 1 FROM " + table + " GROUP BY " + key + " HAVING COUNT(*) > 1)";
    switch (Pick(3)) {
      case 0:
        return {"CREATE UNIQUE INDEX " + table + "_u ON " + table + " (" + key + ")", "", "", duplicates,
                "DROP INDEX " + table + "." + table + "_u", table};
      case 1:
        return {"ALTER TABLE " + table + " ADD PRIMARY KEY (" + key + ")", "", "", duplicates, "DROP INDEX " + table,
                table};
      default:
        return {"ALTER TABLE " + table + " REDEFINE s VARCHAR(2)", "", "",
                "SELECT COUNT(*) FROM " + table + " WHERE LENGTH(s) > 2",
                "ALTER TABLE " + table + " REDEFINE s VARCHAR(8)", table};
    }
  }

  // The table made anew from the rows of another.
  TStatementPair SelectInto(int T) {
    const int from = T % 3 + 1;
    const std::string where = Pick(2) ? " WHERE " + Condition("", 1) : "";
    const std::string select = "SELECT id, a, b, s, m";
    const std::string source = " FROM " + Table(from) + where;
    return {select + " INTO " + Table(T) + source,
            "DROP TABLE " + Table(T) + "; CREATE TABLE " + Table(T) + " AS " + select + source};
  }

  // Conditions over one table's columns, qualified with Q when given.
  std::string Condition(const std::string& Q, int Depth) {
    const std::string p = Q.empty() ? "" : Q + ".";
    static const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    const int kind = Pick(Depth > 0 ? 10 : 7);
    switch (kind) {
      case 0: return p + (Pick(2) ? "a" : "b") + " " + kOps[Pick(6)] + " " + Number(-3, 15);
      case 1: return p + "a " + kOps[Pick(6)] + " " + p + "b";
      case 2: {
        const int low = Pick(10) - 3;
        return p + "b" + (Pick(3) == 0 ? " NOT" : "") + " BETWEEN " + std::to_string(low) + " AND " +
               std::to_string(low + Pick(10));
      }
      case 3: return p + "a" + (Pick(3) == 0 ? " NOT" : "") + " IN (" + Number(-2, 12) + ", " + Number(-2, 12) + ")";
      case 4: {
        static const char* const kPatterns[] = {"a%", "%b", "_%", "p_", "%A%", "x"};
        return p + "s" + (Pick(4) == 0 ? " NOT" : "") + " LIKE '" + kPatterns[Pick(6)] + "'";
      }
      case 5: return p + "s " + kOps[Pick(6)] + " '" + std::string(1, "abpxAq"[Pick(6)]) + "'";
      case 6: {
        static const char* const kMemoTests[] = {" = 'ab'", " = 'c'", " <> 'a'", " LIKE 'a%'", " NOT LIKE '%b'",
                                                 " LIKE '%p%'"};
        return p + "m" + kMemoTests[Pick(6)];
      }
      case 7: return "(" + Condition(Q, Depth - 1) + " AND " + Condition(Q, Depth - 1) + ")";
      case 8: return "(" + Condition(Q, Depth - 1) + " OR " + Condition(Q, Depth - 1) + ")";
      default: return "NOT (" + Condition(Q, Depth - 1) + ")";
    }
  }

  // A new value for column a or b of table Q (qualified when given), bounded: no product, no growth by
  // doubling.
  std::string Value(const std::string& Q) {
    const std::string p = Q.empty() ? "" : Q + ".";
    switch (Pick(4)) {
      case 0: return Number(-5, 20);
      case 1: return p + "a + " + Number(-3, 3);
      case 2: return p + "b - " + Number(0, 3);
      default: return "-" + p + "a";
    }
  }

  TStatementPair InsertSelect(int T) {
    const int from = 1 + Pick(3);
    const std::string where = Pick(3) ? " WHERE " + Condition("", 2) : "";
    if (!RoomForCopies()) return Delete(T);
    // Every copied id lies above every id so far, so the ids stay unique in each table.
    const int base = MaxId + 1;
    MaxId = 2 * MaxId + 1;
    const std::string sql = "INSERT INTO " + Table(T) + " (id, b, a, s, m) SELECT id + " + std::to_string(base) +
                            ", a, " + Value("") + ", s, m FROM " + Table(from) + where;
    return {sql + Tail(), sql};
  }

  TStatementPair Update(int T) {
    const std::string table = Table(T);
    std::string set = "a = " + Value("");
    if (Pick(2)) set += ", b = " + Value("");
    if (Pick(3) == 0) set += ", s = " + Text();
    if (Pick(4) == 0) set += ", m = " + MemoText();
    std::string where;
    switch (Pick(4)) {
      case 0: break;
      case 1:
        where = " WHERE b IN (SELECT " + std::string(Pick(2) ? "a" : "b") + " FROM " + table + " WHERE " +
                Condition("", 1) + ")";
        break;
      default: where = " WHERE " + Condition("", 2); break;
    }
    const std::string sql = "UPDATE " + table + " SET " + set + where;
    return {sql + Tail(), sql};
  }

  // An UPDATE of T joined with another table: on the unique id the values may read the joined row, on any
  // other column only the target's own.
  TStatementPair JoinedUpdate(int T) {
    int other = 1 + Pick(3);
    if (other == T) other = other % 3 + 1;
    const std::string target = Table(T);
    const std::string joined = Table(other);
    const bool byId = Pick(2) != 0;
    const std::string on = byId ? target + ".id = " + joined + ".id" + (Pick(2) ? "" : " + 0")
                                : target + "." + (Pick(2) ? "a" : "b") + " = " + joined + "." + (Pick(2) ? "a" : "b");
    std::string set = "a = " + Value(byId && Pick(2) ? joined : target);
    if (Pick(2)) set += ", s = " + (byId && Pick(2) ? joined + ".s" : Text());
    if (Pick(4) == 0) set += ", m = " + MemoText();
    std::string condition = Pick(2) ? Condition(Pick(2) ? target : joined, 1) : "";
    const std::string liteWhere = " WHERE " + on + (condition.empty() ? "" : " AND " + condition);
    std::string engine;
    if (Pick(2)) {
      engine = "UPDATE " + target + " SET " + set + " FROM " + target + ", " + joined + liteWhere;
    } else {
      engine = "UPDATE " + target + " SET " + set + " FROM " + target + " INNER JOIN " + joined + " ON " + on +
               (condition.empty() ? "" : " WHERE " + condition);
    }
    if (Pick(3) == 0) engine += " NOJOINOPTIMIZE";
    return {engine, "UPDATE " + target + " SET " + set + " FROM " + joined + liteWhere};
  }

  TStatementPair Delete(int T) {
    const std::string table = Table(T);
    std::string sql;
    switch (Pick(3)) {
      case 0: sql = "DELETE FROM " + table + " WHERE " + Condition("", 2); break;
      default:
        sql = "DELETE FROM " + table + " WHERE " + (Pick(2) ? "a" : "b") + (Pick(4) == 0 ? " NOT" : "") +
              " IN (SELECT " + (Pick(2) ? "a" : "b") + " FROM " + table + " WHERE " + Condition("", 1) + ")";
        break;
    }
    return {sql + Tail(), sql};
  }

  std::mt19937& R;
  int MaxId = 0;
  bool Started = false;  // the last statement started a transaction
};

std::string Show(const TTableRows& Rows) {
  std::string s;
  for (const std::string& row : Rows) s += row + "; ";
  return s;
}

TEST_F(DataChangesDifferentialTest, RandomScriptsLeaveTheSameRowsAsSQLite) {
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  const int rounds = stress ? 40 : 4;
  const int statements = stress ? 300 : 60;
  int failures = 0;
  for (int round = 0; round < rounds && failures == 0; ++round) {
    std::mt19937 random(static_cast<unsigned>(7000 + round));
    if (round > 0) {
      for (const char* name : {"t1", "t2", "t3"}) {
        ASSERT_EQ("", EngineExec(std::string("DROP TABLE ") + name));
        ASSERT_EQ("", LiteExec(std::string("DROP TABLE ") + name));
      }
    }
    Database = round % 2 == 0 ? MemoryDatabase : FolderDatabase;
    TScriptGenerator generator(random);
    for (const TStatementPair& pair : generator.CreateTables()) {
      ASSERT_EQ("", EngineExec(pair.Engine)) << "round " << round << ": " << pair.Engine;
      if (!pair.Lite.empty()) {
        ASSERT_EQ("", LiteExec(pair.Lite)) << pair.Lite;
      }
    }
    std::string script;
    for (int i = 0; i <= statements && failures == 0; ++i) {
      if (i == statements && !generator.InTransaction) break;
      const TStatementPair pair = i < statements ? generator.Next() : TStatementPair{"COMMIT", "COMMIT"};
      script += pair.Engine + "\n";
      const std::string liteError = LiteExec(pair.Lite);
      ASSERT_EQ("", liteError) << pair.Lite;
      const bool loses = !pair.Loss.empty() && LiteCount(pair.Loss) > 0;
      const std::string error = EngineExec(pair.Engine);
      if (!pair.Loss.empty()) {
        if (loses == error.empty()) {
          ++failures;
          ADD_FAILURE() << "round " << round << ": " << pair.Engine << (loses ? " loses rows" : " loses nothing")
                        << "\n  error: " << error << "\n  script:\n" << script;
          break;
        }
        if (!loses) {
          ASSERT_EQ("", EngineExec(pair.Undo)) << pair.Undo;
          script += pair.Undo + "\n";
        }
        const std::vector<std::string> findings = sql_test::VerifyFindings(Database, pair.Table.c_str());
        if (!findings.empty()) {
          ++failures;
          ADD_FAILURE() << "round " << round << ": " << pair.Engine << " leaves " << pair.Table << " unsound: "
                        << findings.front() << "\n  script:\n" << script;
          break;
        }
      } else if (error != pair.EngineError) {
        ++failures;
        ADD_FAILURE() << "round " << round << ": " << pair.Engine << "\n  error: " << error << "\n  script:\n"
                      << script;
        break;
      }
      // Reading the tables right after START TRANSACTION would make every one of them take part in it
      // before the script's next statement touches it.
      if (pair.Engine == "START TRANSACTION") continue;
      for (const char* table : {"t1", "t2", "t3"}) {
        const TTableRows engine = EngineTable(table);
        const TTableRows lite = LiteTable(table);
        if (engine != lite) {
          ++failures;
          ADD_FAILURE() << "round " << round << ", table " << table << " after: " << pair.Engine
                        << "\n  engine: " << Show(engine) << "\n  sqlite: " << Show(lite) << "\n  script:\n"
                        << script;
          break;
        }
      }
    }
    // Whatever the script did to them, the tables it leaves verify sound.
    for (const char* table : {"t1", "t2", "t3"}) {
      if (failures > 0) break;
      EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(Database, table))
          << "round " << round << ", table " << table << "\n  script:\n" << script;
    }
  }
}

}  // namespace
