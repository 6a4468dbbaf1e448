// Random SELECTs over one to three random tables, run by the engine and by SQLite on the same rows: the
// engine must give the same multiset of rows, in the same order wherever ORDER BY decides it, with and
// without NOJOINOPTIMIZE; the joined rows of each query walked backward are those walked forward, reversed.
// Strings are ASCII and never empty, NULLs stand only in the column the queries test with IS NULL and that
// joins at times take for their key (and in the columns an outer join leaves empty): SQLite's text compares
// the join keys with IS, as the engine's equality takes two NULLs for equal. The tables compare by bytes
// (locale 0). Each table has a memo (a TEXT in SQLite) that conditions test and select lists carry, so that a
// joined result holds many rows with a BLOB.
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
