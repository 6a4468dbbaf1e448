// Random SELECTs over one to three random tables, run by the engine and by SQLite on the same rows: the
// engine must give the same multiset of rows, in the same order wherever ORDER BY decides it, with and
// without NOJOINOPTIMIZE; the joined rows of each query walked backward are those walked forward, reversed.
// Strings are ASCII and never empty, NULLs stand only in the column the queries test with IS NULL and that
// joins at times take for their key (and in the columns an outer join leaves empty): SQLite's text compares
// the join keys with IS, as the engine's equality takes two NULLs for equal. The tables compare by bytes
// (locale 0). Each table has a memo (a TEXT in SQLite) that conditions test and select lists carry, so that a
// joined result holds many rows with a BLOB.
//
// A second generator builds chains of up to four items that mix comma, inner, left and right outer joins
// over tables with NULLs in every column of every type, with every comparison operator, IN lists holding
// NULL, BETWEEN, LIKE patterns with runs of wildcards and escapes, and CASE in the select list; SQLite runs
// each query spelled out under the engine's own NULL rules, and the engine runs it on plain tables and on
// copies indexed on every column, each with and without NOJOINOPTIMIZE. After them come the fixed cases of
// faults those generators found. The file is one piece: both generators and the cases share the fixture
// that runs the two engines and reads their rows alike.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/sql/joins.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_test_support.h"

namespace {

// id, a, b, s, n, m: n holds NULLs, is tested with IS [NOT] NULL and at times joins; m is a memo, at times
// of many blocks.
struct TRow {
  int Id;
  int A;
  int B;
  std::string S;
  bool NNull;
  int N;
  std::string M;
};

using TResultRows = std::vector<std::vector<std::string>>;

class SelectDifferentialTest : public sql_test::SqlTest {
 protected:
  SelectDifferentialTest() {
    Session->SetPrivateDir(Folder);
    EXPECT_EQ(SQLITE_OK, sqlite3_open(":memory:", &Lite));
    LiteExec("PRAGMA case_sensitive_like = ON");
  }
  ~SelectDifferentialTest() override { sqlite3_close(Lite); }

  void LiteExec(const std::string& Sql) {
    char* error = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(Lite, Sql.c_str(), nullptr, nullptr, &error)) << Sql << ": " << error;
  }

  void RunEngine(const std::string& Sql) { sql_test::RunStatement(MemoryDatabase, Sql); }

  void MakeTable(const std::string& Name, std::mt19937& Random) {
    const std::string columns = "id INTEGER, a INTEGER, b INTEGER, s VARCHAR(8), n INTEGER";
    RunEngine("CREATE TABLE " + Name + " (" + columns + ", m MEMO)");
    LiteExec("CREATE TABLE " + Name + " (" + columns + ", m TEXT)");
    if (Random() % 2) {
      RunEngine("CREATE INDEX " + Name + "_a ON " + Name + " (a)");
      LiteExec("CREATE INDEX " + Name + "_a ON " + Name + " (a)");
    }
    if (Random() % 2) RunEngine("CREATE INDEX " + Name + "_s ON " + Name + " (s)");
    if (Random() % 3 == 0) RunEngine("CREATE INDEX " + Name + "_ba ON " + Name + " (b DESC, a)");
    const int count = 8 + static_cast<int>(Random() % 18);
    TDataCursor cursor(MemoryDatabase);
    cursor.SetTableName(Name);
    cursor.OpenCursor();
    std::vector<Byte> record(static_cast<size_t>(cursor.GetRecordSize()), 0);
    static const char kLetters[] = "abcpqrsxyzABPQ";
    for (int i = 1; i <= count; ++i) {
      TRow row{i, static_cast<int>(Random() % 8), static_cast<int>(Random() % 20) - 5, "", Random() % 3 == 0,
               static_cast<int>(Random() % 5), ""};
      const int length = 1 + static_cast<int>(Random() % 4);
      for (int c = 0; c < length; ++c) row.S += kLetters[Random() % (sizeof kLetters - 1)];
      const int memoLength = Random() % 4 == 0 ? 600 : 1 + static_cast<int>(Random() % 3);
      for (int c = 0; c < memoLength; ++c) row.M += kLetters[Random() % 4];
      cursor.InitRecord(record.data());
      cursor.PutTableField(1, record.data(), false, &row.Id);
      cursor.PutTableField(2, record.data(), false, &row.A);
      cursor.PutTableField(3, record.data(), false, &row.B);
      std::string text = row.S;
      text.resize(9, '\0');
      cursor.PutTableField(4, record.data(), false, text.data());
      cursor.PutTableField(5, record.data(), false, row.NNull ? nullptr : &row.N);
      Integer size = 0;
      cursor.OpenBlob(6, record.data(), false, size, false, true, kBlobOpenWrite);
      cursor.PutBlob(6, record.data(), true, static_cast<Integer>(row.M.size()), row.M.data(), 0);
      cursor.AppendRecord(record.data(), false, false, false, false, true);
      cursor.FreeAllBlobs(true, false);
      LiteExec("INSERT INTO " + Name + " VALUES (" + std::to_string(row.Id) + ", " + std::to_string(row.A) + ", " +
               std::to_string(row.B) + ", '" + row.S + "', " + (row.NNull ? "NULL" : std::to_string(row.N)) + ", '" +
               row.M + "')");
    }
    cursor.CloseCursor(true);
  }

  // The rows of the engine's result, every value as text (NULL as "NULL").
  TResultRows EngineRows(const std::string& Sql, std::string& Error,
                         const std::function<void(TQueryStatement&)>& After = {}) {
    TQueryStatement statement(MemoryDatabase);
    TResultRows rows;
    try {
      statement.Prepare(Sql);
      TDataCursor* result = nullptr;
      AnsiString plan;
      statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
      std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(result->GetRecordSize(), result->RecordSize)));
      result->SetToBegin();
      while (result->GetNextRecord(record.data()) == 0) {
        std::vector<std::string> row;
        for (Integer f = 1; f <= result->FieldCount; ++f) {
          const TCursorField* field = result->GetFieldDefinition(f);
          if (field->Name.rfind("Sys__", 0) == 0) continue;
          std::vector<Byte> value(1100, 0);
          bool isNull = false;
          result->GetField(f, record.data(), isNull, value.data());
          if (isNull) {
            row.push_back("NULL");
          } else if (field->DataType == kTypeBlob) {
            Integer size = 0;
            result->OpenBlob(f, record.data(), false, size, false, false, kBlobOpenRead);
            std::string text(static_cast<size_t>(size), '\0');
            Integer count = 0;
            if (size > 0) result->GetBlob(f, record.data(), false, count, size, text.data(), 0);
            result->FreeBlob(f, record.data(), false, false);
            row.push_back(text.substr(0, static_cast<size_t>(count)));
          } else if (field->DataType == kTypeString) {
            row.push_back(reinterpret_cast<const char*>(value.data()));
          } else if (field->DataType == kTypeFloat) {
            double v = 0;
            std::memcpy(&v, value.data(), sizeof v);
            row.push_back(FloatText(v));
          } else if (field->DataType == kTypeLargeInt) {
            Int64 v = 0;
            std::memcpy(&v, value.data(), sizeof v);
            row.push_back(std::to_string(v));
          } else {
            Integer v = 0;
            std::memcpy(&v, value.data(), sizeof v);
            row.push_back(std::to_string(v));
          }
        }
        rows.push_back(row);
      }
      if (After) After(statement);
    } catch (const EEngineError& e) {
      Error = ErrorText(e.Info());
    }
    return rows;
  }

  TResultRows LiteRows(const std::string& Sql, std::string& Error) {
    TResultRows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(Lite, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      Error = sqlite3_errmsg(Lite);
      return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_FLOAT) {
          row.push_back(FloatText(sqlite3_column_double(statement, c)));
          continue;
        }
        const unsigned char* text = sqlite3_column_text(statement, c);
        row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

  // Floats of both engines to six places, so that the last bits of a sum do not decide.
  static std::string FloatText(double Value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", Value);
    return std::strcmp(text, "-0.000000") == 0 ? "0.000000" : text;
  }

  // Fresh random tables t1, t2 and t3 in both engines for a round.
  void MakeTables(int Round, std::mt19937& Random) {
    if (Round > 0) {
      for (const char* name : {"t1", "t2", "t3"}) {
        RunEngine(std::string("DROP TABLE ") + name);
        LiteExec(std::string("DROP TABLE ") + name);
      }
    }
    for (const char* name : {"t1", "t2", "t3"}) MakeTable(name, Random);
  }

  sqlite3* Lite = nullptr;
};

// The query's text for SQLite where the engine's expressions compare NULL as a value (NULL = NULL is true): the
// equality of two columns becomes IS, SQLite's comparison that does so.
std::string NullEqual(const std::string& Sql) {
  static const std::regex kColumnEquality(R"(([a-z]\.[a-z]+) = ([a-z]\.[a-z]+))");
  return std::regex_replace(Sql, kColumnEquality, "$1 IS $2");
}

// One generated query in the two dialects, with what the comparison may rely on.
struct TQueryPair {
  std::string Engine;
  std::string Lite;
  std::vector<size_t> OrderColumns;  // 0-based result columns whose sequence ORDER BY decides
};

class TQueryGenerator {
 public:
  explicit TQueryGenerator(std::mt19937& Random) : R(Random) {}

  TQueryPair Make() {
    const int tables = 1 + Pick(3);
    Aliases.clear();
    Preserved.clear();
    std::string from;
    std::string fromLite;
    std::vector<std::string> joinConditions;
    std::vector<std::string> joinConditionsLite;
    bool outer = false;
    for (int i = 0; i < tables; ++i) {
      const std::string alias(1, static_cast<char>('x' + i));
      const std::string table = "t" + std::to_string(1 + Pick(3));
      if (i == 0) {
        from = table + " " + alias;
        fromLite = from;
        Aliases.push_back(alias);
        Preserved.push_back(alias);
        continue;
      }
      // A join from a table an outer join may leave empty would hang below that outer join in the engine's
      // join tree, where SQL reads the joins from left to right: every join starts from a kept table.
      // At times the key is n, whose NULLs join the NULLs of the other side.
      static const char* const kKeys[] = {"a", "b", "a", "b", "n"};
      const std::string on = Qualified(Preserved[Pick(static_cast<int>(Preserved.size()))], kKeys[Pick(5)]) +
                             " = " + Qualified(alias, kKeys[Pick(5)]);
      const std::string onLite = NullEqual(on);
      const int kind = Pick(tables == 2 ? 5 : 4);
      // The joined table and its ON condition, the same in both dialects but for the key's equality.
      auto join = [&](const char* Kind) {
        const std::string rest = " " + table + " " + alias + " ON ";
        const std::string extra = JoinExtra(alias);
        from += Kind + rest + on + extra;
        fromLite += Kind + rest + onLite + extra;
      };
      if (kind == 0) {
        from += ", " + table + " " + alias;
        fromLite += ", " + table + " " + alias;
        // Two tables at times make their whole product: hundreds of rows, some of them with a memo.
        if (tables != 2 || Pick(3) != 0) {
          joinConditions.push_back(on);
          joinConditionsLite.push_back(onLite);
        }
        Preserved.push_back(alias);
      } else if (kind == 1 || kind == 2) {
        join(" INNER JOIN");
        Preserved.push_back(alias);
      } else if (kind == 3) {
        join(" LEFT OUTER JOIN");
        outer = true;
      } else {
        join(" RIGHT OUTER JOIN");
        outer = true;
        Preserved = {alias};
      }
      Aliases.push_back(alias);
    }
    // Columns: some plain ones of any table and at times an expression, a test for NULL or a memo.
    std::vector<std::string> columns;
    const int count = 1 + Pick(3);
    for (int i = 0; i < count; ++i) columns.push_back(Column(Aliases));
    if (Pick(4) == 0) columns.push_back(Qualified(Aliases[0], "a") + " * 3 + " + Qualified(Aliases.back(), "b"));
    if (Pick(5) == 0) {
      const std::string n = Qualified(Aliases[Pick(static_cast<int>(Aliases.size()))], "n");
      columns.push_back(Pick(2) ? "CASE WHEN " + n + " IS NULL THEN -1 ELSE " + n + " END"
                                : n + (Pick(2) ? " IS NULL" : " IS NOT NULL"));
    }
    if (outer && Pick(4) == 0) columns.push_back(Qualified(Preserved[0], "id"));
    // A memo can be neither sorted nor made distinct.
    const size_t memo = columns.size();
    if (Pick(5) == 0) columns.push_back(Qualified(Aliases[Pick(static_cast<int>(Aliases.size()))], "m"));
    const bool distinct = memo == columns.size() && Pick(4) == 0;
    std::string where;
    std::string whereLite;
    for (size_t i = 0; i < joinConditions.size(); ++i) {
      where += (i ? " AND " : "") + joinConditions[i];
      whereLite += (i ? " AND " : "") + joinConditionsLite[i];
    }
    if (Pick(4) != 0) {
      const std::string condition = Condition(3);
      where = where.empty() ? condition : "(" + where + ") AND (" + condition + ")";
      whereLite = whereLite.empty() ? condition : "(" + whereLite + ") AND (" + condition + ")";
    }
    std::string select = std::string("SELECT ") + (distinct ? "DISTINCT " : "");
    for (size_t i = 0; i < columns.size(); ++i) select += (i ? ", " : "") + columns[i];
    const std::string body = " FROM " + from + (where.empty() ? "" : " WHERE " + where);
    const std::string bodyLite = " FROM " + fromLite + (whereLite.empty() ? "" : " WHERE " + whereLite);
    TQueryPair pair;
    std::string order;
    int top = -1;
    // Sorting on a column an outer join may leave empty would depend on where each side puts NULL.
    std::vector<size_t> sortable;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i != memo && (!outer || OnPreserved(columns[i]))) sortable.push_back(i);
    }
    if (!sortable.empty() && Pick(3) != 0) {
      std::shuffle(sortable.begin(), sortable.end(), R);
      // TOP needs an order that decides every row, so it sorts on every column.
      if (!outer && memo == columns.size() && Pick(3) == 0) {
        top = Pick(6);
      } else {
        sortable.resize(1 + Pick(static_cast<int>(sortable.size())));
      }
      for (size_t i = 0; i < sortable.size(); ++i) {
        order += (i ? ", " : "") + std::to_string(sortable[i] + 1) + (Pick(2) ? " DESC" : "");
      }
      pair.OrderColumns = sortable;
    }
    pair.Engine = select + body + (order.empty() ? "" : " ORDER BY " + order) +
                  (top >= 0 ? " TOP " + std::to_string(top) : "");
    pair.Lite = select + bodyLite + (order.empty() ? "" : " ORDER BY " + order) +
                (top >= 0 ? " LIMIT " + std::to_string(top) : "");
    return pair;
  }

 private:
  int Pick(int N) { return static_cast<int>(R() % static_cast<unsigned>(N)); }
  static std::string Qualified(const std::string& Alias, const std::string& Name) { return Alias + "." + Name; }
  std::string Column(const std::vector<std::string>& From) {
    static const char* const kNames[] = {"id", "a", "b", "s"};
    return Qualified(From[Pick(static_cast<int>(From.size()))], kNames[Pick(4)]);
  }
  // At times more of the ON condition: a comparison or a test for NULL on the joined table.
  std::string JoinExtra(const std::string& Alias) {
    switch (Pick(6)) {
      case 0:
      case 1: return " AND " + Qualified(Alias, "b") + " > " + std::to_string(Pick(10));
      case 2: return " AND " + Qualified(Alias, "n") + (Pick(2) ? " IS NULL" : " IS NOT NULL");
      default: return "";
    }
  }
  bool OnPreserved(const std::string& Column) const {
    for (const std::string& alias : Preserved) {
      if (Column.rfind(alias + ".", 0) == 0 && Column.find(' ') == std::string::npos) return true;
    }
    return false;
  }
  // Conditions name only tables whose columns are never NULL in a joined row.
  std::string Condition(int Depth) {
    const int kind = Pick(Depth > 0 ? 13 : 9);
    const std::string t = Preserved[Pick(static_cast<int>(Preserved.size()))];
    static const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    switch (kind) {
      case 0: return Qualified(t, Pick(2) ? "a" : "b") + " " + kOps[Pick(6)] + " " + std::to_string(Pick(10) - 3);
      case 1: {
        const std::string u = Preserved[Pick(static_cast<int>(Preserved.size()))];
        return Qualified(t, Pick(2) ? "a" : "b") + " " + kOps[Pick(6)] + " " + Qualified(u, Pick(2) ? "a" : "b");
      }
      case 2: {
        const int low = Pick(8) - 4;
        return Qualified(t, "b") + (Pick(3) == 0 ? " NOT" : "") + " BETWEEN " + std::to_string(low) + " AND " +
               std::to_string(low + Pick(8));
      }
      case 3:
        return Qualified(t, "a") + (Pick(3) == 0 ? " NOT" : "") + " IN (" + std::to_string(Pick(8)) + ", " +
               std::to_string(Pick(8)) + ")";
      case 4: {
        static const char* const kPatterns[] = {"a%", "%b", "_%", "p_", "%A%", "x", "%"};
        return Qualified(t, "s") + (Pick(4) == 0 ? " NOT" : "") + " LIKE '" + kPatterns[Pick(7)] + "'";
      }
      case 5: return Qualified(t, "n") + (Pick(2) ? " IS NULL" : " IS NOT NULL");
      case 6:
        return Qualified(t, "a") + (Pick(3) == 0 ? " NOT" : "") + " IN (SELECT a FROM t" + std::to_string(1 + Pick(3)) +
               " WHERE b < " + std::to_string(Pick(12) - 3) + ")";
      case 7: return Qualified(t, "s") + " " + kOps[Pick(6)] + " '" + std::string(1, "abpxAQ"[Pick(6)]) + "'";
      case 8: {
        static const char* const kMemoTests[] = {" = 'ab'", " = 'c'", " <> 'a'", " LIKE 'a%'", " NOT LIKE '%b'",
                                                 " LIKE '%p%'", " LIKE 'a_'"};
        return Qualified(t, "m") + kMemoTests[Pick(7)];
      }
      case 9:
      case 10: return "(" + Condition(Depth - 1) + " AND " + Condition(Depth - 1) + ")";
      case 11: return "(" + Condition(Depth - 1) + " OR " + Condition(Depth - 1) + ")";
      default: return "NOT (" + Condition(Depth - 1) + ")";
    }
  }

  std::mt19937& R;
  std::vector<std::string> Aliases;
  std::vector<std::string> Preserved;
};

// The joined rows of the query's source tables (the RecordID of each table's current record, 0 for the
// empty side of an outer join) walked forward and backward.
void WalkBothWays(TQueryStatement& Statement, TResultRows& Forward, TResultRows& Backward) {
  TDataQuery& query = *Statement.Query();
  TSourceTable* first = query.FirstSourceTable();
  auto current = [&query] {
    std::vector<std::string> ids;
    for (const TSourceTable* table : query.SourceTables) {
      ids.push_back(std::to_string(TDataCursor::GetRecordID(table->RecordBuffer.data())));
    }
    return ids;
  };
  for (bool row = FirstJoined(*first); row && Forward.size() < 5000; row = NextJoined(*first)) Forward.push_back(current());
  for (bool row = LastJoined(*first); row && Backward.size() < 5000; row = PriorJoined(*first)) {
    Backward.push_back(current());
  }
  std::reverse(Backward.begin(), Backward.end());
}

std::string Show(const TResultRows& Rows) {
  std::string s;
  for (const auto& row : Rows) {
    for (size_t i = 0; i < row.size(); ++i) s += (i ? "," : "") + row[i];
    s += "; ";
  }
  return s;
}

std::vector<std::vector<std::string>> Keys(const TResultRows& Rows, const std::vector<size_t>& Columns) {
  std::vector<std::vector<std::string>> keys;
  for (const auto& row : Rows) {
    std::vector<std::string> key;
    for (size_t c : Columns) key.push_back(c < row.size() ? row[c] : "?");
    keys.push_back(key);
  }
  return keys;
}

TEST_F(SelectDifferentialTest, RandomSelectsAgreeWithSQLite) {
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  const int rounds = stress ? 20 : 2;
  const int queries = stress ? 500 : 150;
  int failures = 0;
  for (int round = 0; round < rounds && failures < 5; ++round) {
    std::mt19937 random(static_cast<unsigned>(1000 + round));
    MakeTables(round, random);
    TQueryGenerator generator(random);
    for (int q = 0; q < queries && failures < 5; ++q) {
      const TQueryPair pair = generator.Make();
      std::string liteError;
      const TResultRows expected = LiteRows(pair.Lite, liteError);
      ASSERT_EQ("", liteError) << pair.Lite;
      for (const char* option : {"", " NOJOINOPTIMIZE"}) {
        const std::string sql = pair.Engine + option;
        std::string error;
        TResultRows forward;
        TResultRows backward;
        TResultRows rows = EngineRows(sql, error, [&](TQueryStatement& Statement) {
          if (!Statement.LiveResult()) WalkBothWays(Statement, forward, backward);
        });
        if (forward != backward) {
          ++failures;
          ADD_FAILURE() << "round " << round << ": " << sql << "\n  forward: " << Show(forward)
                        << "\n  backward: " << Show(backward);
        }
        bool same = error.empty();
        if (same && !pair.OrderColumns.empty()) same = Keys(rows, pair.OrderColumns) == Keys(expected, pair.OrderColumns);
        TResultRows sorted = rows;
        TResultRows wanted = expected;
        std::sort(sorted.begin(), sorted.end());
        std::sort(wanted.begin(), wanted.end());
        same = same && sorted == wanted;
        if (!same) {
          ++failures;
          ADD_FAILURE() << "round " << round << ": " << sql << "\n  error: " << error << "\n  engine: " << Show(rows)
                        << "\n  sqlite: " << Show(expected);
        }
      }
    }
  }
}

TResultRows Sorted(TResultRows Rows) {
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// A join pairs a NULL key with a NULL key, as the engine's equality of two NULLs is true, whatever road serves
// it: keys of each type, with an index on the inner table's key (the seek of an integer key) or without (the
// filter), an inner table that has a WHERE filter of its own, and outer joins, which keep a row whose key
// matches nothing with the other side empty.
TEST_F(SelectDifferentialTest, AJoinPairsNullKeysAsItsExpressionsCompareThem) {
  const std::string columns = "(id INTEGER, k INTEGER, s VARCHAR(8), f FLOAT, x INTEGER)";
  const char* const rows[] = {"(1, 1, 'a', 1.5, 1)", "(2, NULL, NULL, NULL, 2)", "(3, 2, 'b', 2.5, 3)",
                              "(4, NULL, NULL, NULL, 4)", "(5, 1, 'a', 1.5, 5)"};
  const char* const pOnly = "(6, 3, 'c', 3.5, 6)";  // a key that nothing else has
  struct Case {
    const char* Sql;
    size_t Rows;  // SQLite's count, so that a case that matches nothing is seen to test nothing
  };
  const Case cases[] = {
      {"SELECT p.id, q.id FROM p, q WHERE p.k = q.k", 9},
      {"SELECT p.id, q.id FROM p, q WHERE q.s = p.s", 9},
      {"SELECT p.id, q.id FROM p, q WHERE p.f = q.f", 9},
      {"SELECT p.id, q.id FROM p INNER JOIN q ON p.s = q.s", 9},
      {"SELECT p.id, q.id FROM p, q WHERE p.k = q.k AND q.x > 1", 7},
      {"SELECT p.id, q.id FROM p, q WHERE p.s = q.s AND q.x > 1", 7},
      {"SELECT p.id, q.id FROM p, q WHERE p.f = q.f AND p.x < 5 AND q.x > 1", 6},
      {"SELECT p.id, q.id FROM p, q WHERE p.k = q.k AND p.s = q.s", 9},
      {"SELECT p.id, q.id FROM p LEFT OUTER JOIN q ON p.k = q.k", 10},
      {"SELECT p.id, q.id FROM p LEFT OUTER JOIN q ON p.s = q.s AND q.x > 1", 8},
      {"SELECT p.id, q.id FROM p RIGHT OUTER JOIN q ON p.f = q.f", 9},
      {"SELECT p.id, q.id, r.id FROM p, q, r WHERE p.k = q.k AND q.s = r.s", 17},
      {"SELECT p.id, q.id, r.id FROM p LEFT OUTER JOIN q ON p.k = q.k LEFT OUTER JOIN r ON p.s = r.s", 18},
      {"SELECT p.id, q.id, r.id FROM p, q LEFT OUTER JOIN r ON p.k = r.k WHERE p.x = q.x", 9},
      {"SELECT p.id, q.id, r.id FROM p, q LEFT OUTER JOIN r ON p.k = r.k AND r.x > 1 WHERE p.x = q.x", 7},
  };
  static const char* const kIndexes[] = {"", "k", "s", "f"};
  for (const char* index : kIndexes) {
    for (const char* table : {"p", "q", "r"}) {
      RunEngine(std::string("CREATE TABLE ") + table + " " + columns);
      LiteExec(std::string("CREATE TABLE ") + table + " " + columns);
      if (*index != 0 && std::string(table) != "p") {
        RunEngine(std::string("CREATE INDEX ") + table + "_" + index + " ON " + table + " (" + index + ")");
      }
      std::vector<const char*> values(std::begin(rows), std::end(rows));
      if (std::string(table) == "p") values.push_back(pOnly);
      for (const char* row : values) {
        RunEngine(std::string("INSERT INTO ") + table + " VALUES " + row);
        LiteExec(std::string("INSERT INTO ") + table + " VALUES " + row);
      }
    }
    for (const Case& c : cases) {
      std::string liteError;
      const TResultRows expected = LiteRows(NullEqual(c.Sql), liteError);
      ASSERT_EQ("", liteError) << c.Sql;
      EXPECT_EQ(c.Rows, expected.size()) << c.Sql;
      for (const char* option : {"", " NOJOINOPTIMIZE"}) {
        std::string error;
        const TResultRows rows = EngineRows(std::string(c.Sql) + option, error);
        EXPECT_EQ("", error) << c.Sql << option;
        EXPECT_EQ(Sorted(expected), Sorted(rows))
            << c.Sql << option << " (index on " << (*index ? index : "nothing") << ")\n  engine: " << Show(rows)
            << "\n  sqlite: " << Show(expected);
      }
    }
    for (const char* table : {"p", "q", "r"}) {
      RunEngine(std::string("DROP TABLE ") + table);
      LiteExec(std::string("DROP TABLE ") + table);
    }
  }
}

// Random grouped SELECTs: grouping keys of one table (or of two inner-joined ones), aggregates over integers,
// the NULL column, strings and floats, a WHERE and a HAVING over an aggregate of the list; and select lists
// of aggregates alone, which make one row. The rows compare as multisets.
class TAggregateGenerator {
 public:
  explicit TAggregateGenerator(std::mt19937& Random) : R(Random) {}

  std::string Make() {
    const std::string table = "t" + std::to_string(1 + Pick(3));
    const bool joined = Pick(4) == 0;
    std::string from = table + " x";
    if (joined) from += " INNER JOIN t" + std::to_string(1 + Pick(3)) + " y ON x.a = y.a";
    static const char* const kKeys[] = {"x.a", "x.b", "x.s", "x.n"};
    std::vector<std::string> keys;
    const int keyCount = Pick(3);
    for (int i = 0; i < keyCount; ++i) {
      const std::string key = kKeys[Pick(4)];
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    const std::string other = joined ? "y" : "x";
    const std::vector<std::string> aggregates = {
        "COUNT(*)",        "COUNT(x.n)",      "SUM(x.b)",        "SUM(" + other + ".n)",
        "MIN(x.b)",        "MAX(" + other + ".b)", "MIN(x.s)",   "MAX(x.s)",
        "AVG(CAST(x.b AS FLOAT))", "SUM(CAST(" + other + ".a AS FLOAT) / 4)", "MAX(x.a * 2 - x.b)",
        "COUNT(" + other + ".m)"};
    std::vector<std::string> chosen;
    const int count = 1 + Pick(4);
    for (int i = 0; i < count; ++i) chosen.push_back(aggregates[static_cast<size_t>(Pick(static_cast<int>(aggregates.size())))]);
    std::string select = "SELECT ";
    for (size_t i = 0; i < keys.size(); ++i) select += keys[i] + ", ";
    for (size_t i = 0; i < chosen.size(); ++i) select += (i ? ", " : "") + chosen[i];
    std::string sql = select + " FROM " + from;
    if (Pick(2)) {
      sql += " WHERE x.b " + std::string(Pick(2) ? "> " : "< ") + std::to_string(Pick(12) - 4);
      if (Pick(3) == 0) sql += Pick(2) ? " AND x.m LIKE 'a%'" : " AND x.m <> 'b'";
    }
    if (!keys.empty()) {
      sql += " GROUP BY ";
      for (size_t i = 0; i < keys.size(); ++i) sql += (i ? ", " : "") + keys[i];
      const std::string& having = chosen[static_cast<size_t>(Pick(static_cast<int>(chosen.size())))];
      if (Pick(2) && having.find("(x.s)") == std::string::npos) {
        sql += " HAVING " + having + (Pick(2) ? " > " : " <= ") + std::to_string(Pick(6));
      }
    }
    return sql;
  }

 private:
  int Pick(int N) { return static_cast<int>(R() % static_cast<unsigned>(N)); }
  std::mt19937& R;
};

TEST_F(SelectDifferentialTest, RandomAggregatesAgreeWithSQLite) {
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  const int rounds = stress ? 20 : 2;
  const int queries = stress ? 500 : 100;
  int failures = 0;
  for (int round = 0; round < rounds && failures < 5; ++round) {
    std::mt19937 random(static_cast<unsigned>(2000 + round));
    MakeTables(round, random);
    TAggregateGenerator generator(random);
    for (int q = 0; q < queries && failures < 5; ++q) {
      const std::string sql = generator.Make();
      std::string liteError;
      const TResultRows expected = LiteRows(sql, liteError);
      ASSERT_EQ("", liteError) << sql;
      std::string error;
      const TResultRows rows = EngineRows(sql, error);
      if (!error.empty() || Sorted(rows) != Sorted(expected)) {
        ++failures;
        ADD_FAILURE() << "round " << round << ": " << sql << "\n  error: " << error << "\n  engine: " << Show(rows)
                      << "\n  sqlite: " << Show(expected);
      }
    }
  }
}

// A multiset of rows, as the ALL forms of the set operations see a result.
using TRowCounts = std::map<std::vector<std::string>, int>;

TRowCounts CountRows(const TResultRows& Rows) {
  TRowCounts counts;
  for (const auto& row : Rows) ++counts[row];
  return counts;
}

// The set operation applied to two multisets; the forms without ALL leave each row once.
TRowCounts Combine(const std::string& Operation, TRowCounts Left, const TRowCounts& Right) {
  const bool all = Operation.find("ALL") != std::string::npos;
  TRowCounts result;
  if (Operation.rfind("UNION", 0) == 0) {
    result = Left;
    for (const auto& [row, n] : Right) result[row] += n;
  } else if (Operation.rfind("INTERSECT", 0) == 0) {
    for (const auto& [row, n] : Left) {
      const auto other = Right.find(row);
      if (other != Right.end()) result[row] = std::min(n, other->second);
    }
  } else {
    for (const auto& [row, n] : Left) {
      const auto other = Right.find(row);
      const int left = all ? n - (other != Right.end() ? other->second : 0) : (other != Right.end() ? 0 : n);
      if (left > 0) result[row] = left;
    }
  }
  if (!all) {
    for (auto& [row, n] : result) n = 1;
  }
  return result;
}

// Random chains of UNION, INTERSECT and EXCEPT over one to three members: the forms SQLite knows against
// SQLite, and every form, ALL included, against the multiset model fed with each member's rows alone.
TEST_F(SelectDifferentialTest, RandomSetOperationsAgreeWithSQLiteAndTheMultisetModel) {
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  const int rounds = stress ? 20 : 2;
  const int queries = stress ? 500 : 80;
  static const char* const kOperations[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT", "INTERSECT ALL",
                                            "EXCEPT ALL"};
  // A memo stands only in UNION ALL, the one set operation that keeps rows without comparing them.
  static const std::vector<std::vector<std::string>> kColumnSets = {{"a"},  {"b", "a"}, {"s"}, {"a", "s", "n"},
                                                                    {"n"},  {"m", "a"}};
  int failures = 0;
  for (int round = 0; round < rounds && failures < 5; ++round) {
    std::mt19937 random(static_cast<unsigned>(3000 + round));
    MakeTables(round, random);
    auto pick = [&random](int N) { return static_cast<int>(random() % static_cast<unsigned>(N)); };
    for (int q = 0; q < queries && failures < 5; ++q) {
      const std::vector<std::string>& columns = kColumnSets[static_cast<size_t>(pick(6))];
      const bool memo = columns.front() == "m";
      auto member = [&] {
        std::string sql = "SELECT ";
        for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
        sql += " FROM t" + std::to_string(1 + pick(3));
        if (pick(3) != 0) sql += " WHERE b " + std::string(pick(2) ? "> " : "< ") + std::to_string(pick(16) - 5);
        return sql;
      };
      std::vector<std::string> members = {member()};
      std::vector<std::string> operations;
      const int count = 1 + pick(3);
      bool allForm = false;
      for (int i = 0; i < count; ++i) {
        operations.push_back(memo ? "UNION ALL" : kOperations[pick(6)]);
        allForm = allForm || (operations.back().find("ALL") != std::string::npos && operations.back() != "UNION ALL");
        members.push_back(member());
      }
      std::string sql = members[0];
      for (size_t i = 0; i < operations.size(); ++i) sql += " " + operations[i] + " " + members[i + 1];
      std::string error;
      const TResultRows rows = EngineRows(sql, error);
      std::string liteError;
      TRowCounts model = CountRows(LiteRows(members[0], liteError));
      for (size_t i = 0; i < operations.size(); ++i) {
        model = Combine(operations[i], model, CountRows(LiteRows(members[i + 1], liteError)));
      }
      ASSERT_EQ("", liteError) << sql;
      bool same = error.empty() && CountRows(rows) == model;
      std::string lite;
      if (same && !allForm) {
        const TResultRows expected = LiteRows(sql, liteError);
        ASSERT_EQ("", liteError) << sql;
        same = Sorted(rows) == Sorted(expected);
        lite = Show(expected);
      }
      if (!same) {
        ++failures;
        ADD_FAILURE() << "round " << round << ": " << sql << "\n  error: " << error << "\n  engine: " << Show(rows)
                      << "\n  sqlite: " << lite;
      }
    }
  }
}

// ---- The NULL rules of the engine's expressions, over joined chains ----
//
// The engine compares with two values only: NULL = NULL is true, NULL <> 1 is true, NULL > 1 is false, NULL >= NULL
// is true and a NULL text orders as the empty text; LIKE over NULL is false, but a pattern of '%' only
// holds for every value. The SQLite text of each
// generated query spells each comparison out under those rules (IS, IS NOT, COALESCE), so that SQLite's
// three-valued logic gives the same rows: it is the model of the rules the engine must follow, over columns
// of every type, in ON conditions, WHERE clauses and select lists, across chains of up to four tables that
// mix comma, inner, left and right joins. The same query runs on tables without an index and on copies with
// an index on every column: an index changes no answer.

// The kinds of values the rules tell apart.
enum TValueKind { vkInteger, vkFloat, vkDate, vkText };

struct TNullRuleColumn {
  const char* Name;
  TValueKind Kind;
};

// id is never NULL; every other column is at times.
const TNullRuleColumn kNullRuleColumns[] = {{"a", vkInteger}, {"b", vkInteger}, {"n", vkInteger},
                                            {"f", vkFloat},   {"d", vkDate},    {"s", vkText}};

// One expression in the two dialects.
struct TDual {
  std::string Engine;
  std::string Lite;
};

TDual Dual(const std::string& Both) { return {Both, Both}; }

class TNullRuleGenerator {
 public:
  explicit TNullRuleGenerator(std::mt19937& Random) : R(Random) {}

  // A SELECT over one to four items; Indexed names the tables with an index on every column.
  std::pair<TDual, std::string> Make() {
    Aliases.clear();
    const int items = Pick(5) == 0 ? 1 + Pick(2) : 3 + Pick(2);
    TDual from;
    std::vector<TDual> where;
    for (int i = 0; i < items; ++i) {
      const std::string alias = "a" + std::to_string(i);
      const std::string table = "t" + std::to_string(1 + Pick(4));
      const TDual item = Dual(table + " " + alias);
      if (i == 0) {
        from = item;
        Aliases.push_back(alias);
        continue;
      }
      const int kind = Pick(6);
      if (kind == 0) {
        from = Append(from, Dual(", "), item);
        Aliases.push_back(alias);
        // A comma item is mostly tied to an earlier one by the WHERE clause.
        if (Pick(4) != 0) where.push_back(ColumnComparison(Earlier(), alias, Pick(3) == 0));
        continue;
      }
      static const char* const kJoins[] = {"", " INNER JOIN ", " JOIN ", " LEFT OUTER JOIN ", " LEFT JOIN ",
                                            " RIGHT OUTER JOIN "};
      const std::string earlier = Earlier();
      Aliases.push_back(alias);
      TDual on = ColumnComparison(earlier, alias, Pick(4) == 0);
      switch (Pick(6)) {
        case 0: on = Append(on, Dual(" AND "), Condition({alias}, 0)); break;
        case 1: on = Append(on, Dual(" AND "), Condition({Earlier(alias)}, 0)); break;
        case 2: on = Append(Dual("("), on, Dual(" OR "), Condition({alias}, 0), Dual(")")); break;
        default: break;
      }
      from = Append(from, Dual(kJoins[kind]), item, Dual(" ON "), on);
    }
    if (Pick(3) != 0) where.push_back(Condition(Aliases, 2));
    TDual select = Dual("SELECT ");
    for (size_t i = 0; i < Aliases.size(); ++i) select = Append(select, Dual((i ? ", " : "") + Aliases[i] + ".id"));
    for (int i = Pick(3); i > 0; --i) {
      const TNullRuleColumn& c = kNullRuleColumns[Pick(6)];
      if (c.Kind == vkDate) continue;
      select = Append(select, Dual(", " + Pick(Aliases) + "." + c.Name));
    }
    if (Pick(3) == 0) {
      select = Append(select, Dual(", CASE WHEN "), Condition(Aliases, 1), Dual(" THEN 1 ELSE 0 END"));
    }
    TDual sql = Append(select, Dual(" FROM "), from);
    for (size_t i = 0; i < where.size(); ++i) sql = Append(sql, Dual(i ? " AND " : " WHERE "), where[i]);
    std::string indexed = sql.Engine;
    static const std::regex kTable(R"(\bt([1-4]) )");
    indexed = std::regex_replace(indexed, kTable, "i$1 ");
    return {sql, indexed};
  }

 private:
  int Pick(int N) { return static_cast<int>(R() % static_cast<unsigned>(N)); }
  const std::string& Pick(const std::vector<std::string>& From) { return From[static_cast<size_t>(Pick(static_cast<int>(From.size())))]; }
  std::string Earlier(const std::string& Except = "") {
    std::vector<std::string> from;
    for (const std::string& a : Aliases) {
      if (a != Except && a != Aliases.back()) from.push_back(a);
    }
    if (from.empty()) return Aliases.front();
    return Pick(from);
  }

  template <typename... T>
  static TDual Append(const TDual& First, const T&... Rest) {
    TDual d = First;
    ((d.Engine += Rest.Engine, d.Lite += Rest.Lite), ...);
    return d;
  }

  // A constant of the kind; NULL only where asked.
  std::string Constant(TValueKind Kind) {
    switch (Kind) {
      case vkInteger: return std::to_string(Pick(6) - 1);
      case vkFloat: return std::to_string(Pick(6) - 1) + (Pick(2) ? ".5" : ".0");
      case vkDate: return "'2020-01-0" + std::to_string(1 + Pick(5)) + "'";
      default: {
        static const char* const kTexts[] = {"a", "b", "ab", "x", "A", "ba", "%", "a_"};
        return std::string("'") + kTexts[Pick(8)] + "'";
      }
    }
  }

  // The comparison of two operands of one kind by the engine's rules, spelt for SQLite.
  static TDual Compare(const std::string& Op, const std::string& L, const std::string& Rt, TValueKind Kind) {
    const std::string engine = L + " " + Op + " " + Rt;
    if (Op == "=") return {engine, "(" + L + " IS " + Rt + ")"};
    if (Op == "<>") return {engine, "(" + L + " IS NOT " + Rt + ")"};
    if (Kind == vkText) return {engine, "(COALESCE(" + L + ", '') " + Op + " COALESCE(" + Rt + ", ''))"};
    if (Op == "<" || Op == ">") return {engine, "COALESCE(" + L + " " + Op + " " + Rt + ", 0)"};
    return {engine, "COALESCE(" + L + " " + Op + " " + Rt + ", " + L + " IS NULL AND " + Rt + " IS NULL)"};
  }

  const char* Operator() {
    static const char* const kOps[] = {"=", "=", "<>", "<", ">", "<=", ">="};
    return kOps[Pick(7)];
  }

  // A column of Left compared with a column of the same kind of Right: the key of a join.
  TDual ColumnComparison(const std::string& Left, const std::string& Right, bool AnyOperator) {
    const TNullRuleColumn& c = kNullRuleColumns[Pick(6)];
    std::string other = c.Name;
    if (c.Kind == vkInteger) other = kNullRuleColumns[Pick(3)].Name;
    const std::string op = AnyOperator ? Operator() : "=";
    return Pick(4) == 0 ? Compare(op, Right + "." + other, Left + "." + c.Name, c.Kind)
                        : Compare(op, Left + "." + c.Name, Right + "." + other, c.Kind);
  }

  std::string LikePattern(std::string& Escape) {
    static const char* const kPieces[] = {"a", "b", "x", "%", "%%", "_", "_%", "%_%", "\\%", "\\_", "A"};
    std::string pattern;
    for (int i = 1 + Pick(3); i > 0; --i) pattern += kPieces[Pick(11)];
    Escape = pattern.find('\\') != std::string::npos || Pick(4) == 0 ? " ESCAPE '\\'" : "";
    return "'" + pattern + "'";
  }

  // A condition over the columns of the tables named, at most Depth levels of AND, OR and NOT deep.
  TDual Condition(const std::vector<std::string>& From, int Depth) {
    const std::string t = Pick(From);
    const TNullRuleColumn& c = kNullRuleColumns[Pick(6)];
    const std::string column = t + "." + c.Name;
    switch (Pick(Depth > 0 ? 12 : 8)) {
      case 0:
      case 1: return Compare(Operator(), column, Constant(c.Kind), c.Kind);
      case 2: {
        const std::string other = Pick(From) + "." + (c.Kind == vkInteger ? kNullRuleColumns[Pick(3)].Name : c.Name);
        return Compare(Operator(), column, other, c.Kind);
      }
      case 3: {
        // = NULL and <> NULL: the NULL constant as a value.
        const bool equal = Pick(2) == 0;
        return {column + (equal ? " = NULL" : " <> NULL"), "(" + column + (equal ? " IS NULL)" : " IS NOT NULL)")};
      }
      case 4: {
        // An IN list that at times holds NULL.
        const bool negated = Pick(3) == 0;
        TDual list = Dual("");
        std::string any;
        for (int i = 1 + Pick(3); i > 0; --i) {
          const std::string value = Pick(4) == 0 ? "NULL" : Constant(c.Kind);
          list.Engine += (list.Engine.empty() ? "" : ", ") + value;
          any += (any.empty() ? "" : " OR ") + Compare("=", column, value, c.Kind).Lite;
        }
        return {column + (negated ? " NOT IN (" : " IN (") + list.Engine + ")",
                std::string(negated ? "NOT " : "") + "(" + any + ")"};
      }
      case 5: {
        const bool negated = Pick(3) == 0;
        const std::string low = Constant(c.Kind);
        const std::string high = Constant(c.Kind);
        return {column + (negated ? " NOT BETWEEN " : " BETWEEN ") + low + " AND " + high,
                std::string(negated ? "NOT " : "") + "(" + Compare(">=", column, low, c.Kind).Lite + " AND " +
                    Compare("<=", column, high, c.Kind).Lite + ")"};
      }
      case 6: {
        std::string escape;
        const std::string pattern = LikePattern(escape);
        const std::string s = t + ".s";
        const bool negated = Pick(3) == 0;
        // A pattern of wildcards only is decided before any record is read: LIKE holds for every value,
        // NULL too. (Spelt with the column: SQLite drops the rows a right outer join keeps when an earlier
        // join's condition is a constant false.)
        const bool decided = pattern.find_first_not_of("'%") == std::string::npos;
        const std::string like = decided ? "(" + s + " IS NULL OR " + s + " IS NOT NULL)"
                                         : "COALESCE(" + s + " LIKE " + pattern + escape + ", 0)";
        return {s + (negated ? " NOT LIKE " : " LIKE ") + pattern + escape, negated ? "NOT " + like : like};
      }
      case 7: {
        const bool isNull = Pick(2) == 0;
        return Dual(column + (isNull ? " IS NULL" : " IS NOT NULL"));
      }
      case 8:
      case 9: return Append(Dual("("), Condition(From, Depth - 1), Dual(" AND "), Condition(From, Depth - 1), Dual(")"));
      case 10: return Append(Dual("("), Condition(From, Depth - 1), Dual(" OR "), Condition(From, Depth - 1), Dual(")"));
      default: return Append(Dual("NOT ("), Condition(From, Depth - 1), Dual(")"));
    }
  }

  std::mt19937& R;
  std::vector<std::string> Aliases;
};

class NullRulesTest : public SelectDifferentialTest {
 protected:
  // Tables t1 to t4 in both engines, and in the engine i1 to i4 with the same rows and an index on every
  // column.
  void MakeNullRuleTables(std::mt19937& Random) {
    auto pick = [&Random](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
    const std::string columns = "(id INTEGER, a INTEGER, b INTEGER, n INTEGER, f FLOAT, d DATE, s VARCHAR(8))";
    for (int t = 1; t <= 4; ++t) {
      const std::string plain = "t" + std::to_string(t);
      const std::string indexed = "i" + std::to_string(t);
      if (FTablesMade) {
        RunEngine("DROP TABLE " + plain);
        RunEngine("DROP TABLE " + indexed);
        LiteExec("DROP TABLE " + plain);
      }
      RunEngine("CREATE TABLE " + plain + " " + columns);
      RunEngine("CREATE TABLE " + indexed + " " + columns);
      LiteExec("CREATE TABLE " + plain + " " + columns);
      for (const char* index : {"a", "b", "n", "f", "d", "s", "b DESC, a"}) {
        const std::string name = std::string(index).substr(0, 1) + (std::strchr(index, ' ') ? "_ba" : "");
        RunEngine("CREATE INDEX " + indexed + "_" + name + " ON " + indexed + " (" + index + ")");
      }
      const int count = 3 + pick(6);
      for (int id = 1; id <= count; ++id) {
        static const char* const kTexts[] = {"a", "b", "ab", "x", "A", "ba", "a%", "a_", "%b", "xa"};
        const std::string values =
            "(" + std::to_string(id) + ", " + (pick(5) == 0 ? "NULL" : std::to_string(pick(4))) + ", " +
            (pick(5) == 0 ? "NULL" : std::to_string(pick(6) - 1)) + ", " +
            (pick(3) == 0 ? "NULL" : std::to_string(pick(3))) + ", " +
            (pick(4) == 0 ? "NULL" : std::to_string(pick(6) - 1) + (pick(2) ? ".5" : ".0")) + ", " +
            (pick(4) == 0 ? "NULL" : "'2020-01-0" + std::to_string(1 + pick(5)) + "'") + ", " +
            (pick(4) == 0 ? "NULL" : std::string("'") + kTexts[pick(10)] + "'") + ")";
        RunEngine("INSERT INTO " + plain + " VALUES " + values);
        RunEngine("INSERT INTO " + indexed + " VALUES " + values);
        LiteExec("INSERT INTO " + plain + " VALUES " + values);
      }
    }
    FTablesMade = true;
  }

 private:
  bool FTablesMade = false;
};

TEST_F(NullRulesTest, RandomJoinChainsFollowTheNullRulesWithAndWithoutIndexes) {
  const bool stress = std::getenv("TAVELIN_STRESS") != nullptr;
  const int rounds = stress ? 160 : 3;
  const int queries = stress ? 500 : 60;
  int failures = 0;
  for (int round = 0; round < rounds && failures < 5; ++round) {
    std::mt19937 random(static_cast<unsigned>(4000 + round));
    MakeNullRuleTables(random);
    TNullRuleGenerator generator(random);
    for (int q = 0; q < queries && failures < 5; ++q) {
      const auto [sql, indexed] = generator.Make();
      std::string liteError;
      const TResultRows expected = Sorted(LiteRows(sql.Lite, liteError));
      ASSERT_EQ("", liteError) << sql.Lite;
      for (const std::string& engine : {sql.Engine, indexed, sql.Engine + " NOJOINOPTIMIZE", indexed + " NOJOINOPTIMIZE"}) {
        std::string error;
        TResultRows forward;
        TResultRows backward;
        const TResultRows rows = Sorted(EngineRows(engine, error, [&](TQueryStatement& Statement) {
          if (!Statement.LiveResult()) WalkBothWays(Statement, forward, backward);
        }));
        if (!error.empty() || rows != expected || forward != backward) {
          ++failures;
          ADD_FAILURE() << "round " << round << ": " << engine << "\n  error: " << error << "\n  engine: " << Show(rows)
                        << "\n  model: " << Show(expected) << "\n  sqlite: " << sql.Lite
                        << (forward != backward ? "\n  walked backward differs" : "");
          break;
        }
      }
    }
  }
}

// Where a left outer join meets the items after it: a join that names the left outer join's target meets its
// NULL row too (and finds no match in it), a comma item joins every row the left outer join gives, and a
// right outer join turns round a chain of joins (what a join in the chain reads of a table that then lies below
// it is read on its joined rows); with and without NOJOINOPTIMIZE no row is invented or lost.
// (No value compares with a NULL of its own, where the two engines' rules differ.)
TEST_F(SelectDifferentialTest, ALeftOuterJoinKeepsItsRowsForTheItemsAfterIt) {
  for (const char* sql :
       {"CREATE TABLE lj1 (k INTEGER, a INTEGER)", "INSERT INTO lj1 VALUES (1, 8)", "INSERT INTO lj1 VALUES (2, 9)",
        "CREATE TABLE lj3 (k INTEGER, a INTEGER)", "INSERT INTO lj3 VALUES (9, NULL)",
        "CREATE TABLE c3 (a INTEGER, b INTEGER)", "INSERT INTO c3 VALUES (1, 1)", "INSERT INTO c3 VALUES (2, 2)",
        "INSERT INTO c3 VALUES (3, 3)", "CREATE TABLE c2 (a INTEGER, b INTEGER)", "INSERT INTO c2 VALUES (7, 1)",
        "INSERT INTO c2 VALUES (8, 2)"}) {
    RunEngine(sql);
    LiteExec(sql);
  }
  for (const char* sql : {
           "SELECT a0.k, a1.k, a2.k FROM lj1 a0 LEFT JOIN lj1 a1 ON a0.k = a1.k JOIN lj3 a2 ON a1.k = a2.a",
           "SELECT a0.k, a1.k, a2.k FROM lj1 a0 LEFT JOIN lj1 a1 ON a0.k = a1.k JOIN lj3 a2 ON a1.a = a2.k",
           "SELECT a0.a, a1.a, a2.a, a3.a FROM c3 a0 LEFT JOIN c2 a1 ON a0.a = a1.a, c2 a2 JOIN c2 a3 ON a2.b = a3.b",
           "SELECT a0.a, a1.a, a2.a FROM c3 a0 LEFT JOIN c2 a1 ON a0.b = a1.b, c2 a2",
           "SELECT a0.a, a1.a, a2.a FROM c3 a0 LEFT JOIN c2 a1 ON a0.b = a1.b JOIN c2 a2 ON a1.a = a2.a",
           "SELECT a0.a, a1.a, a2.a FROM c3 a0 LEFT JOIN c2 a1 ON a0.b = a1.b LEFT JOIN c2 a2 ON a1.b = a2.a",
           "SELECT a0.a, a1.a, a2.a FROM c2 a0 JOIN c3 a1 ON a0.b = a1.b RIGHT OUTER JOIN c3 a2 ON a1.a = a2.a",
           "SELECT a0.a, a1.a, a2.a, a3.a FROM c3 a0 LEFT JOIN c2 a1 ON a0.b = a1.b RIGHT OUTER JOIN c3 a2 ON "
           "a1.b = a2.a LEFT JOIN c2 a3 ON a1.a = a3.a",
           "SELECT a0.a, a1.a FROM c3 a0 LEFT JOIN c2 a1 ON a0.b = a1.b WHERE a1.a = 7 OR a0.a = 3",
           "SELECT a0.a, a1.a, a2.a, a3.a FROM c3 a0 LEFT JOIN c2 a1 ON a0.b = a1.b JOIN c3 a2 ON a2.a = a0.a AND "
           "a1.a = 7 RIGHT OUTER JOIN c3 a3 ON a3.a = a2.a AND a2.b IN (1, 2)",
           "SELECT a0.a, a1.a, a2.a, a3.a FROM c3 a0 LEFT JOIN c2 a1 ON a0.b = a1.b JOIN c3 a2 ON a2.a = a1.b "
           "RIGHT OUTER JOIN c3 a3 ON a3.a = a2.a",
       }) {
    std::string liteError;
    const TResultRows expected = Sorted(LiteRows(sql, liteError));
    ASSERT_EQ("", liteError) << sql;
    for (const char* option : {"", " NOJOINOPTIMIZE"}) {
      std::string error;
      EXPECT_EQ(Show(expected), Show(Sorted(EngineRows(std::string(sql) + option, error)))) << sql << option;
      EXPECT_EQ("", error) << sql << option;
    }
  }
}

// NULL <> 1 is true, NULL NOT BETWEEN 1 AND 2 and NULL NOT IN (1, 3) too: an index on the column gives the
// rows its records give, for every type.
TEST_F(SelectDifferentialTest, AnIndexChangesNoAnswerOverNulls) {
  RunEngine("CREATE TABLE tm (id INTEGER, team INTEGER, f FLOAT, d DATE, s VARCHAR(5))");
  for (const char* values : {"(1, 1, 1.0, '2020-01-01', 'a')", "(2, 1, 1.0, '2020-01-01', 'a')",
                             "(3, 2, 2.0, '2020-01-02', 'b')", "(4, NULL, NULL, NULL, NULL)",
                             "(5, 3, 3.0, '2020-01-03', 'c')"}) {
    RunEngine(std::string("INSERT INTO tm VALUES ") + values);
  }
  struct Case {
    const char* Where;
    const char* Ids;
  };
  const std::vector<Case> cases = {
      {"team <> 1", "3; 4; 5; "},
      {"f <> 1", "3; 4; 5; "},
      {"d <> '2020-01-01'", "3; 4; 5; "},
      {"s <> 'a'", "3; 4; 5; "},
      {"team NOT BETWEEN 1 AND 2", "4; 5; "},
      {"f NOT BETWEEN 0.5 AND 1.5", "3; 4; 5; "},
      {"d NOT BETWEEN '2020-01-02' AND '2020-01-03'", "1; 2; 4; "},
      {"team NOT BETWEEN 1 AND NULL", "1; 2; 3; 4; 5; "},
      {"team NOT IN (1, 3)", "3; 4; "},
      {"team <> 1 AND f <> 3", "3; 4; "},
      {"NOT (team = 1)", "3; 4; 5; "},
  };
  for (const bool indexed : {false, true}) {
    if (indexed) {
      for (const char* column : {"team", "f", "d", "s"}) {
        RunEngine(std::string("CREATE INDEX tm_") + column + " ON tm (" + column + ")");
      }
    }
    for (const Case& c : cases) {
      std::string error;
      EXPECT_EQ(c.Ids, Show(Sorted(EngineRows(std::string("SELECT id FROM tm WHERE ") + c.Where, error))))
          << c.Where << (indexed ? " (indexed)" : "");
      EXPECT_EQ("", error) << c.Where;
    }
  }
}

// A NULL constant is a value in a select list's CASE and in an ON condition as it is in WHERE: NULL = NULL is
// true, NULL <> 1 too, NULL < 1 is false.
TEST_F(SelectDifferentialTest, ANullConstantIsAValueInCaseAndOnConditions) {
  RunEngine("CREATE TABLE tm (id INTEGER, team INTEGER, f FLOAT)");
  for (const char* values : {"(1, 1, 1.0)", "(2, 2, NULL)", "(3, NULL, NULL)"}) {
    RunEngine(std::string("INSERT INTO tm VALUES ") + values);
  }
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  const std::vector<Case> cases = {
      {"SELECT id, CASE WHEN team IN (1, NULL) THEN 1 ELSE 0 END FROM tm", "1,1; 2,0; 3,1; "},
      {"SELECT id, CASE WHEN team NOT IN (NULL, 2) THEN 1 ELSE 0 END FROM tm", "1,1; 2,0; 3,0; "},
      {"SELECT id, CASE WHEN team = NULL THEN 1 ELSE 0 END FROM tm", "1,0; 2,0; 3,1; "},
      {"SELECT id, CASE WHEN NULL <> f THEN 1 ELSE 0 END FROM tm", "1,1; 2,0; 3,0; "},
      {"SELECT id, CASE WHEN team < NULL THEN 1 ELSE 0 END FROM tm", "1,0; 2,0; 3,0; "},
      {"SELECT id, CASE WHEN team BETWEEN NULL AND NULL THEN 1 ELSE 0 END FROM tm", "1,0; 2,0; 3,1; "},
      {"SELECT a0.id, a1.id FROM tm a0 LEFT JOIN tm a1 ON a0.id = a1.id AND a1.team IN (2, NULL)",
       "1,NULL; 2,2; 3,3; "},
      {"SELECT a0.id, a1.id FROM tm a0 JOIN tm a1 ON a0.id = a1.id AND a1.f = NULL", "2,2; 3,3; "},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(c.Rows, Show(Sorted(EngineRows(c.Sql, error)))) << c.Sql;
    EXPECT_EQ("", error) << c.Sql;
  }
}

// A run of percent signs at the end of a pattern matches the empty rest of the text as one sign does, after a
// wildcard too; an escaped one stays a literal.
TEST_F(SelectDifferentialTest, APatternEndingInARunOfPercentsMatchesLikeOnePercent) {
  for (const char* sql : {"CREATE TABLE nm (name VARCHAR(10))", "INSERT INTO nm VALUES ('doi')",
                          "INSERT INTO nm VALUES ('do')", "INSERT INTO nm VALUES ('doix')",
                          "INSERT INTO nm VALUES ('bd')", "INSERT INTO nm VALUES ('d%')",
                          "INSERT INTO nm VALUES ('d%x')"}) {
    RunEngine(sql);
    LiteExec(sql);
  }
  for (const char* where : {"name LIKE '_oi%%'", "name LIKE '_d%%'", "name LIKE 'd%%%'", "name LIKE '%%'",
                            "name LIKE '_%%_'", "name LIKE '%_%%'", "name NOT LIKE '_o%%'",
                            "name LIKE 'd\\%%%' ESCAPE '\\'", "name LIKE 'd%\\%' ESCAPE '\\'",
                            "'bd' LIKE '_d%%'", "name LIKE '__%%%'"}) {
    const std::string sql = std::string("SELECT name FROM nm WHERE ") + where;
    std::string liteError;
    std::string error;
    const TResultRows expected = Sorted(LiteRows(sql, liteError));
    ASSERT_EQ("", liteError) << sql;
    EXPECT_EQ(Show(expected), Show(Sorted(EngineRows(sql, error)))) << sql;
    EXPECT_EQ("", error) << sql;
  }
}

// A column computed from aggregates takes hidden helper columns while the rows are made (the aggregates, the
// count of an average): the result table, and any table made by INTO, holds the columns the statement names.
TEST_F(SelectDifferentialTest, AResultOverAggregatesHoldsTheColumnsItNamesOnly) {
  RunEngine("CREATE TABLE items (Name VARCHAR(10), Qty INTEGER)");
  RunEngine("INSERT INTO items VALUES ('x', 40)");
  RunEngine("INSERT INTO items VALUES ('y', 2)");
  RunEngine("INSERT INTO items VALUES ('y', 5)");
  struct Case {
    const char* Sql;
    Integer Fields;
    const char* Rows;
  };
  const std::vector<Case> cases = {
      {"SELECT CAST(COUNT(*) AS VARCHAR(20)), CAST(SUM(Qty) AS VARCHAR(20)), MAX(Name) FROM items", 3, "3,47,y; "},
      {"SELECT CAST(COUNT(*) AS VARCHAR(20)) FROM items", 1, "3; "},
      {"SELECT COUNT(*) + 1, CAST(AVG(Qty) * 3 AS INTEGER), STDDEV(Qty) * 0 FROM items", 3, "4,45,0.000000; "},
      {"SELECT Name, SUM(Qty) * 2 FROM items GROUP BY Name ORDER BY 2", 2, "x,80; y,14; "},
      {"SELECT Name, COUNT(*) * 10 FROM items GROUP BY Name HAVING COUNT(*) > 1", 2, "y,20; "},
      {"SELECT UPPER(MAX(Name)) FROM items UNION SELECT Name FROM items", 1, "Y; x; y; "},
      {"SELECT Name, COUNT(*) FROM items GROUP BY Name INTERSECT SELECT 'y', 2 FROM items", 2, "y,2; "},
  };
  for (const Case& c : cases) {
    std::string error;
    Integer fields = -1;
    Integer tableFields = -1;
    const TResultRows rows = EngineRows(c.Sql, error, [&](TQueryStatement& Statement) {
      fields = Statement.GetResultCursor()->FieldCount;
      tableFields = Statement.GetResultCursor()->GetFieldCount();
    });
    EXPECT_EQ("", error) << c.Sql;
    EXPECT_EQ(c.Rows, Show(Sorted(rows))) << c.Sql;
    EXPECT_EQ(c.Fields, fields) << c.Sql;
    EXPECT_EQ(c.Fields, tableFields) << c.Sql;
  }
  RunEngine("SELECT Name, CAST(SUM(Qty) AS VARCHAR(20)) INTO totals FROM items GROUP BY Name");
  std::string error;
  EXPECT_EQ("x,40; y,7; ", Show(Sorted(EngineRows("SELECT * FROM totals", error))));
  TDataCursor totals(MemoryDatabase);
  totals.SetTableName("totals");
  totals.OpenCursor();
  EXPECT_EQ(2, totals.GetFieldCount());
  totals.CloseCursor(false);
}

}  // namespace
