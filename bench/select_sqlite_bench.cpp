// SQL statements of the engine beside SQLite on the same rows, at the programs' settings: both databases in
// files of one folder (the engine with its default buffers, its canned results in a private folder beside
// them; SQLite through its C API with synchronous OFF, as the engine does not sync a commit either), every
// statement prepared from its text on both sides. The workloads: keyed SELECTs by the primary key on a
// 10,000-row and a 100,000-row table, ranges of 1,000 rows over an index, a join of two 10,000-row tables on
// an indexed key, a GROUP BY of 100 groups over 100,000 rows, 10,000 INSERTs in one transaction (in the folders
// and again in both in-memory databases, the engine's "Memory" and SQLite's :memory:) and an UPDATE of every row
// of 10,000 and of 100,000. Each workload runs five times with the two sides in turn (their order swapped every
// run); a row's ratio is the median of the ratios engine time / SQLite time, shown beside its goal. Both sides
// must give the same rows (an order-free hash of every result, and of the tables after a change), else the
// run fails. A second table shows how a full-copy ALTER TABLE and a whole-table UPDATE grow with the table
// (2,500, 5,000 and 20,000 records): 20,000 within 2 s each, and in proportion to the records. A client's month
// of meals summed day by day is shown beside them, without a goal.
//
//   select_sqlite_bench [--runs N] [--only NAME]... [--cpu] [--part N] [--folder DIR] [--keep]
//
// --only runs the workloads whose name starts with NAME (keyed, range, join, group, insert, update, alter,
// growth; "insert folder" and "insert memory", "update 10k" and "update 100k" for one of the two), or the rows
// whose name starts with it, for profiling one. --cpu times the processor time of the process instead of the
// wall clock (steadier on a machine others load). --part N runs every Nth statement of the SELECT workloads only
// (for a profiler, whose slower run would take too long otherwise). DIR (default: a new folder under $TMPDIR or
// /tmp) holds both databases; it is removed at the end unless --keep is given.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/engine_bench_tools.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/expr/exp_token.h"
#include "db/sql/query_statement.h"
#include "db/storage/data_directory.h"
#include "platform/rtl/host_path.h"

namespace {

struct TOptions {
  int Runs = 5;
  std::vector<std::string> Only;  // empty: every workload
  bool Cpu = false;
  std::string Folder;
  bool Keep = false;
  int Divisor = 1;  // the selects run a part of their statements (profiling)
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--runs" && hasValue) {
      o.Runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--only" && hasValue) {
      o.Only.push_back(argv[++i]);
    } else if (a == "--folder" && hasValue) {
      o.Folder = argv[++i];
    } else if (a == "--part" && hasValue) {
      o.Divisor = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--cpu") {
      o.Cpu = true;
    } else if (a == "--keep") {
      o.Keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--only NAME]... [--cpu] [--part N] [--folder DIR] [--keep]\n", argv[0]);
      std::exit(64);
    }
  }
  return o;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(const std::function<void()>& Work, bool Cpu) {
  if (!Cpu) return bench_tools::Seconds(Work);
  const double start = CpuSeconds();
  Work();
  return CpuSeconds() - start;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 == 1 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

std::string Thousands(size_t N) {
  std::string digits = std::to_string(N);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

// One result row's values folded into the hash of a whole result: each row's mix is added, so that the hash
// does not depend on the order of the rows but does on which values share a row.
struct TRowHash {
  std::uint64_t Row = 0x9e3779b97f4a7c15ULL;
  void Add(std::int64_t Value, bool IsNull) {
    std::uint64_t x = Row ^ (IsNull ? 0x5bd1e995ULL : static_cast<std::uint64_t>(Value) * 0xff51afd7ed558ccdULL);
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 29;
    Row = x;
  }
};

// A database on one side: every statement given as text.
class TSqlSide {
 public:
  virtual ~TSqlSide() = default;
  virtual const char* Name() const = 0;
  // Runs a statement that has no result rows.
  virtual void Run(const std::string& Sql) = 0;
  // Runs a SELECT and gives the order-free hash of its rows (integer columns only).
  virtual std::uint64_t Hash(const std::string& Sql) = 0;
  // Fills an empty table with rows of integers, outside the timed work.
  virtual void Fill(const std::string& Table, const std::vector<std::vector<int>>& Rows) = 0;
};

class TEngineSide : public TSqlSide {
 public:
  // The database is the folder's "engine" folder, in a session of its own engine.
  explicit TEngineSide(const std::string& Folder) : FEngine(std::make_unique<TDataEngine>()) {
    InstallDataTableFactory();
    std::filesystem::create_directories(Folder + "/engine");
    std::filesystem::create_directories(Folder + "/private");
    FSession = FEngine->CreateSession();
    FSession->SetPrivateDir(WinPath(Folder + "/private") + "\\");
    FDatabase = FSession->OpenDataDirectory("bench", WinPath(Folder + "/engine"));
  }
  // The in-memory database "Memory" of the other side's session.
  explicit TEngineSide(TEngineSide& Beside) : FSession(Beside.FSession) {
    FDatabase = FSession->OpenDataDirectory("Memory", "");
  }
  ~TEngineSide() override {
    if (FEngine) FEngine->FreeSessions();
  }

  const char* Name() const override { return "engine"; }

  void Run(const std::string& Sql) override {
    TQueryStatement statement(FDatabase);
    statement.Prepare(Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  }

  std::uint64_t Hash(const std::string& Sql) override {
    TQueryStatement statement(FDatabase);
    statement.Prepare(Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    if (result == nullptr) throw std::runtime_error(Sql + ": no result");
    const Integer fields = result->GetFieldCount();
    std::vector<Byte> types;
    for (Integer n = 1; n <= fields; ++n) {
      const Byte type = result->GetFieldDefinition(n)->DataType;
      if (type != kTypeInteger && type != kTypeLargeInt && type != kTypeSmallInt) {
        throw std::runtime_error(Sql + ": a column that is not an integer");
      }
      types.push_back(type);
    }
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(result->GetRecordSize(), result->RecordSize)));
    std::uint64_t hash = 0;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) {
      TRowHash row;
      for (Integer n = 1; n <= fields; ++n) {
        bool isNull = false;
        Byte value[16] = {};
        result->GetField(n, record.data(), isNull, value);
        std::int64_t v = 0;
        if (types[static_cast<size_t>(n - 1)] == kTypeLargeInt) {
          std::memcpy(&v, value, sizeof v);
        } else if (types[static_cast<size_t>(n - 1)] == kTypeInteger) {
          Integer i = 0;
          std::memcpy(&i, value, sizeof i);
          v = i;
        } else {
          SmallInt s = 0;
          std::memcpy(&s, value, sizeof s);
          v = s;
        }
        row.Add(v, isNull);
      }
      hash += row.Row;
    }
    return hash;
  }

  // In one transaction, as SQLite's side fills its tables.
  void Fill(const std::string& Table, const std::vector<std::vector<int>>& Rows) override {
    Run("START TRANSACTION");
    bench_tools::AppendIntegerRows(FDatabase, Table, Rows);
    Run("COMMIT");
  }

 private:
  std::unique_ptr<TDataEngine> FEngine;  // none for the in-memory side, which uses the other side's session
  TDataSession* FSession = nullptr;
  TDataDirectory* FDatabase = nullptr;
};

class TSqliteSide : public TSqlSide {
 public:
  // The database is a file of the folder, or SQLite's in-memory database when InMemory.
  explicit TSqliteSide(const std::string& Folder, bool InMemory = false) {
    const std::string name = InMemory ? std::string(":memory:") : Folder + "/bench.sqlite";
    if (sqlite3_open(name.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    Run("PRAGMA synchronous=OFF");
  }
  ~TSqliteSide() override { sqlite3_close(FDb); }

  const char* Name() const override { return "SQLite"; }

  void Run(const std::string& Sql) override {
    sqlite3_stmt* statement = Prepare(Sql);
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error(Sql + ": " + sqlite3_errmsg(FDb));
  }

  std::uint64_t Hash(const std::string& Sql) override {
    sqlite3_stmt* statement = Prepare(Sql);
    const int columns = sqlite3_column_count(statement);
    std::uint64_t hash = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      TRowHash row;
      for (int c = 0; c < columns; ++c) {
        row.Add(sqlite3_column_int64(statement, c), sqlite3_column_type(statement, c) == SQLITE_NULL);
      }
      hash += row.Row;
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error(Sql + ": " + sqlite3_errmsg(FDb));
    return hash;
  }

  void Fill(const std::string& Table, const std::vector<std::vector<int>>& Rows) override {
    if (Rows.empty()) return;
    std::string sql = "INSERT INTO " + Table + " VALUES (?";
    for (size_t c = 1; c < Rows.front().size(); ++c) sql += ",?";
    sql += ")";
    Run("BEGIN");
    sqlite3_stmt* insert = Prepare(sql);
    for (const auto& row : Rows) {
      for (size_t c = 0; c < row.size(); ++c) sqlite3_bind_int(insert, static_cast<int>(c + 1), row[c]);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(FDb));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Run("COMMIT");
  }

 private:
  sqlite3_stmt* Prepare(const std::string& Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(Sql + ": " + sqlite3_errmsg(FDb));
    }
    return statement;
  }

  sqlite3* FDb = nullptr;
};

// One row of a table: the times of each run on both sides.
struct TRow {
  std::string Name;
  double Goal = 0;
  std::vector<double> Engine, Sqlite;

  double MedianRatio() const {
    std::vector<double> ratios;
    for (size_t i = 0; i < Engine.size(); ++i) ratios.push_back(Engine[i] / std::max(Sqlite[i], 1e-9));
    return Median(ratios);
  }
};

// The tables the workloads read, the same rows on both sides: k10 and k100 keyed by id, with an index on a
// (each a permutation of the ids) and b at random, k100 also with g of 100 groups; u10 with an index on k
// (another permutation of k10's ids).
// m holds a month workload shown beside the goals: 50 clients, three meals a day over 200 days, keyed by
// client, day and meal.
// c10 and c100 are keyed by id with an index on a whose rows lie close together in the table, 25 records
// apart: a runs with id in 25 interleaved rows, so that the next value of a is always 25 records on (as the
// day of a client among 25 clients recorded day by day), and b at random.
struct TReadRows {
  std::vector<std::vector<int>> K10, K100, U10, M, C10, C100;
};

constexpr int kCloseSpacing = 25;

std::vector<std::vector<int>> CloseRows(int Count, std::mt19937& Random) {
  std::vector<std::vector<int>> rows;
  const int perRow = Count / kCloseSpacing;
  for (int id = 1; id <= Count; ++id) {
    const int a = (id - 1) % kCloseSpacing * perRow + (id - 1) / kCloseSpacing;
    rows.push_back({id, a, static_cast<int>(Random() % 100000)});
  }
  return rows;
}

TReadRows MakeReadRows() {
  TReadRows r;
  std::mt19937 random(7);
  for (int id = 1; id <= 10000; ++id) {
    r.K10.push_back({id, static_cast<int>((static_cast<long long>(id) * 7919) % 10000), static_cast<int>(random() % 100000)});
  }
  for (int id = 1; id <= 100000; ++id) {
    r.K100.push_back({id, static_cast<int>((static_cast<long long>(id) * 7919) % 100000),
                      static_cast<int>(random() % 100000), static_cast<int>(random() % 100)});
  }
  std::vector<int> keys(10000);
  std::iota(keys.begin(), keys.end(), 1);
  std::shuffle(keys.begin(), keys.end(), random);
  for (int k : keys) r.U10.push_back({k, static_cast<int>(random() % 100000)});
  for (int day = 0; day < 200; ++day) {
    for (int k = 1; k <= 50; ++k) {
      for (int seq = 1; seq <= 3; ++seq) r.M.push_back({k, 46000 + day, seq, 200 + static_cast<int>(random() % 600)});
    }
  }
  r.C10 = CloseRows(10000, random);
  r.C100 = CloseRows(100000, random);
  return r;
}

// Rows for a changed table: id 1..Count, a and b at random.
std::vector<std::vector<int>> ChangeRows(int Count) {
  std::mt19937 random(static_cast<unsigned>(Count));
  std::vector<std::vector<int>> rows;
  for (int id = 1; id <= Count; ++id) {
    rows.push_back({id, static_cast<int>(random() % 1000), static_cast<int>(random() % 100000)});
  }
  return rows;
}

class TBench {
 public:
  TBench(const TOptions& Options, TSqlSide& Engine, TSqlSide& Sqlite, TSqlSide& MemoryEngine, TSqlSide& MemorySqlite)
      : FOptions(Options), FSides{&Engine, &Sqlite}, FMemorySides{&MemoryEngine, &MemorySqlite} {}

  int Run() {
    std::printf("SQL statements prepared from their text; %d runs; %s time; folder %s\n", FOptions.Runs,
                FOptions.Cpu ? "processor" : "wall-clock", FOptions.Folder.c_str());
    TRow& keyed10 = AddRow("keyed SELECT by primary key, 10,000 rows (1,000 statements)", 3);
    TRow& keyed100 = AddRow("keyed SELECT by primary key, 100,000 rows (1,000 statements)", 3);
    TRow& range = AddRow("range SELECT of 1,000 rows on an index (20 statements)", 3);
    TRow& primaryRange = AddRow("range SELECT of 1,000 rows on the primary key (20 statements)", 3);
    // The ranges on an index whose rows lie close together, by their share of the table: a cliff in the
    // read-ahead shows as a row of its own.
    struct TShareRange {
      TRow* Row;
      std::vector<std::string> Sql;
    };
    std::vector<TShareRange> shareRanges;
    const double shares[] = {0.001, 0.01, 0.05, 0.10, 0.25, 0.50};
    std::mt19937 shareRandom(13);
    TRow& join = AddRow("join of two 10,000-row tables on an indexed key (3 statements)", 2);
    TRow& group = AddRow("GROUP BY over 100,000 rows, 100 groups (3 statements)", 1);
    TRow& insert = AddRow("insert: 10,000 INSERTs in one transaction", 1.2);
    TRow& insertMemory = AddRow("insert: 10,000 INSERTs in one transaction, in-memory databases", 1.5);
    TRow& update = AddRow("update: UPDATE of every row, 10,000 rows", 2);
    TRow& update100 = AddRow("update: UPDATE of every row, 100,000 rows", 2);
    TRow& month = AddRow("month: a client's month summed by day (100 statements)", 0);
    const std::vector<int> sizes = {2500, 5000, 20000};
    std::vector<TRow> alters, updates;
    for (int s : sizes) {
      alters.push_back(TRow{"growth: full-copy ALTER TABLE, " + Thousands(static_cast<size_t>(s)) + " records", 0, {}, {}});
      updates.push_back(TRow{"growth: whole-table UPDATE, " + Thousands(static_cast<size_t>(s)) + " records", 0, {}, {}});
    }

    for (int size : {10000, 100000}) {
      for (const char* columns : {"id, b", "id, a"}) {
        for (double share : shares) {
          const int rows = std::max(1, static_cast<int>(size * share + 0.5));
          // As many statements as make about 100,000 rows on each row, and at least 3.
          const int statements = std::max(3, std::min(200, 100000 / rows));
          char name[160];
          std::snprintf(name, sizeof name, "range on an index, rows 25 apart, %s rows, %4.1f%%, SELECT %s",
                        Thousands(static_cast<size_t>(size)).c_str(), share * 100, columns);
          TShareRange r{&AddRow(std::string(name) + " (" + std::to_string(statements) + ")", 3), {}};
          for (int i = 0; i < statements; ++i) {
            const int low = static_cast<int>(shareRandom() % static_cast<unsigned>(size - rows + 1));
            r.Sql.push_back(std::string("SELECT ") + columns + " FROM c" + (size == 10000 ? "10" : "100") +
                            " WHERE a BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + rows - 1));
          }
          shareRanges.push_back(r);
        }
      }
    }

    if (Selected("keyed") || Selected("range") || Selected("join") || Selected("group") || Selected("month")) {
      const TReadRows rows = MakeReadRows();
      for (TSqlSide* side : FSides) {
        side->Run("CREATE TABLE k10 (id INTEGER, a INTEGER, b INTEGER, PRIMARY KEY (id))");
        side->Run("CREATE INDEX k10_a ON k10 (a)");
        side->Run("CREATE TABLE k100 (id INTEGER, a INTEGER, b INTEGER, g INTEGER, PRIMARY KEY (id))");
        side->Run("CREATE INDEX k100_a ON k100 (a)");
        side->Run("CREATE TABLE u10 (k INTEGER, v INTEGER)");
        side->Run("CREATE INDEX u10_k ON u10 (k)");
        side->Fill("k10", rows.K10);
        side->Fill("k100", rows.K100);
        side->Fill("u10", rows.U10);
        side->Run("CREATE TABLE m (k INTEGER, day INTEGER, seq INTEGER, kcal INTEGER, PRIMARY KEY (k, day, seq))");
        side->Fill("m", rows.M);
        for (const char* c : {"c10", "c100"}) {
          side->Run(std::string("CREATE TABLE ") + c + " (id INTEGER, a INTEGER, b INTEGER, PRIMARY KEY (id))");
          side->Run(std::string("CREATE INDEX ") + c + "_a ON " + c + " (a)");
        }
        side->Fill("c10", rows.C10);
        side->Fill("c100", rows.C100);
      }
    }
    std::mt19937 random(11);
    std::vector<std::string> keyed10Sql, keyed100Sql, rangeSql, primaryRangeSql, joinSql, groupSql, insertSql,
        monthSql;
    for (int i = 0; i < 1000; ++i) {
      keyed10Sql.push_back("SELECT b FROM k10 WHERE id = " + std::to_string(1 + random() % 10000));
      keyed100Sql.push_back("SELECT b FROM k100 WHERE id = " + std::to_string(1 + random() % 100000));
    }
    for (int i = 0; i < 20; ++i) {
      const int low = static_cast<int>(random() % 99000);
      rangeSql.push_back("SELECT id, b FROM k100 WHERE a BETWEEN " + std::to_string(low) + " AND " +
                         std::to_string(low + 999));
    }
    for (int i = 0; i < 20; ++i) {
      const int low = 1 + static_cast<int>(random() % 99000);
      primaryRangeSql.push_back("SELECT id, b FROM k100 WHERE id BETWEEN " + std::to_string(low) + " AND " +
                                std::to_string(low + 999));
    }
    for (int i = 0; i < 3; ++i) joinSql.push_back("SELECT k10.b, u10.v FROM k10, u10 WHERE u10.k = k10.id");
    for (int i = 0; i < 3; ++i) groupSql.push_back("SELECT g, COUNT(*), SUM(b) FROM k100 GROUP BY g");
    for (int i = 0; i < 100; ++i) {
      const int first = 46000 + static_cast<int>(random() % 170);
      monthSql.push_back("SELECT SUM(kcal), day FROM m WHERE k = " + std::to_string(1 + random() % 50) +
                         " AND day BETWEEN " + std::to_string(first) + " AND " + std::to_string(first + 29) +
                         " GROUP BY day");
    }
    for (const auto& r : ChangeRows(10000)) {
      insertSql.push_back("INSERT INTO ins VALUES (" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " +
                          std::to_string(r[2]) + ")");
    }

    for (int run = 0; run < FOptions.Runs; ++run) {
      std::fprintf(stderr, "run %d of %d\n", run + 1, FOptions.Runs);
      FSwapped = run % 2 == 1;
      TimeSelects(keyed10, "keyed", keyed10Sql);
      TimeSelects(keyed100, "keyed", keyed100Sql);
      TimeSelects(range, "range", rangeSql);
      TimeSelects(primaryRange, "range", primaryRangeSql);
      for (const TShareRange& r : shareRanges) TimeSelects(*r.Row, "range", r.Sql);
      TimeSelects(join, "join", joinSql);
      TimeSelects(group, "group", groupSql);
      TimeSelects(month, "month", monthSql);
      if (Selected("insert folder") || Selected("insert memory")) {
        const auto inserts = [&](TSqlSide& s) {
          s.Run(s.Name() == std::string("SQLite") ? "BEGIN" : "START TRANSACTION");
          for (const std::string& sql : insertSql) s.Run(sql);
          s.Run("COMMIT");
        };
        if (Selected("insert folder")) TimeChange(insert, "ins", {}, inserts);
        if (Selected("insert memory")) TimeChange(insertMemory, "ins", {}, inserts, FMemorySides);
      }
      if (Selected("update 10k")) TimeChange(update, "upd", ChangeRows(10000), Update("upd"));
      if (Selected("update 100k")) TimeChange(update100, "upd", ChangeRows(100000), Update("upd"));
      for (size_t i = 0; i < sizes.size(); ++i) {
        if (Selected("growth") || Selected("alter")) {
          TimeChange(alters[i], "alt", ChangeRows(sizes[i]), [](TSqlSide& s) {
            s.Run("ALTER TABLE alt ADD COLUMN c INTEGER");
          });
        }
        if (Selected("growth") || Selected("update")) TimeChange(updates[i], "gup", ChangeRows(sizes[i]), Update("gup"));
      }
    }
    PrintTable();
    PrintGrowth(alters, sizes);
    PrintGrowth(updates, sizes);
    if (!keyed10.Engine.empty() && !keyed100.Engine.empty()) {
      const double growth = Median(keyed100.Engine) / std::max(Median(keyed10.Engine), 1e-9);
      std::printf("\nkeyed SELECT, engine time at 100,000 rows over 10,000 rows: %.2fx (goal 1.5x) %s\n", growth,
                  growth <= 1.5 ? "ok" : "OVER");
    }
    return FFailures == 0 ? 0 : 2;
  }

 private:
  static std::function<void(TSqlSide&)> Update(const std::string& Table) {
    return [Table](TSqlSide& s) { s.Run("UPDATE " + Table + " SET b = b + 1, a = a * 2"); };
  }

  TRow& AddRow(const std::string& Name, double Goal) {
    FRows.push_back(TRow{Name, Goal, {}, {}});
    return FRows.back();
  }

  // A workload is selected by a name it starts with, or by the start of one of its rows' names (which
  // selects that row alone).
  bool Selected(const std::string& Name) const {
    if (FOptions.Only.empty()) return true;
    return std::any_of(FOptions.Only.begin(), FOptions.Only.end(), [&](const std::string& w) {
      return Name.compare(0, w.size(), w) == 0 || w.compare(0, Name.size(), Name) == 0;
    });
  }

  bool RowSelected(const TRow& Row, const std::string& Workload) const {
    if (FOptions.Only.empty()) return true;
    return std::any_of(FOptions.Only.begin(), FOptions.Only.end(), [&](const std::string& w) {
      return Workload.compare(0, w.size(), w) == 0 || Row.Name.compare(0, w.size(), w) == 0;
    });
  }

  // Times Work on both sides (the engine's and SQLite's), in this run's order.
  void Time(TRow& Row, const std::function<void(TSqlSide&)>& Work, TSqlSide* const (&Sides)[2]) {
    double times[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const int i = FSwapped ? 1 - k : k;
      times[i] = Seconds([&] { Work(*Sides[i]); }, FOptions.Cpu);
    }
    Row.Engine.push_back(times[0]);
    Row.Sqlite.push_back(times[1]);
  }

  void Compare(const std::string& What, const std::uint64_t (&Hashes)[2]) {
    if (Hashes[0] == Hashes[1]) return;
    std::fprintf(stderr, "%s: the engine's rows differ from SQLite's (hash %016llx against %016llx)\n", What.c_str(),
                 static_cast<unsigned long long>(Hashes[0]), static_cast<unsigned long long>(Hashes[1]));
    ++FFailures;
  }

  void TimeSelects(TRow& Row, const std::string& Name, const std::vector<std::string>& Statements) {
    if (!RowSelected(Row, Name)) return;
    std::uint64_t hashes[2] = {0, 0};
    Time(
        Row,
        [&](TSqlSide& s) {
          std::uint64_t& hash = hashes[&s == FSides[0] ? 0 : 1];
          for (size_t i = 0; i < Statements.size(); i += static_cast<size_t>(FOptions.Divisor)) hash += s.Hash(Statements[i]);
        },
        FSides);
    Compare(Row.Name, hashes);
  }

  // Makes Table anew with Rows on both sides (the folders' databases unless Sides are given), times Work on it
  // and compares the table afterwards.
  void TimeChange(TRow& Row, const std::string& Table, const std::vector<std::vector<int>>& Rows,
                  const std::function<void(TSqlSide&)>& Work) {
    TimeChange(Row, Table, Rows, Work, FSides);
  }
  void TimeChange(TRow& Row, const std::string& Table, const std::vector<std::vector<int>>& Rows,
                  const std::function<void(TSqlSide&)>& Work, TSqlSide* const (&Sides)[2]) {
    for (TSqlSide* side : Sides) {
      side->Run("DROP TABLE IF EXISTS " + Table);
      side->Run("CREATE TABLE " + Table + " (id INTEGER, a INTEGER, b INTEGER, PRIMARY KEY (id))");
      side->Fill(Table, Rows);
    }
    Time(Row, Work, Sides);
    std::uint64_t hashes[2] = {Sides[0]->Hash("SELECT * FROM " + Table), Sides[1]->Hash("SELECT * FROM " + Table)};
    Compare(Row.Name, hashes);
  }

  void PrintTable() {
    std::printf("\n%-80s %10s %10s %8s %6s\n", "workload (median of runs)", "engine ms", "SQLite ms", "ratio", "goal");
    for (const TRow& r : FRows) {
      if (r.Engine.empty()) continue;
      const double ratio = r.MedianRatio();
      std::printf("%-80s %10.1f %10.1f %7.2fx", r.Name.c_str(), Median(r.Engine) * 1000, Median(r.Sqlite) * 1000,
                  ratio);
      if (r.Goal > 0) std::printf(" %5.1fx %s", r.Goal, ratio <= r.Goal ? "ok" : "OVER");
      std::printf("\n");
    }
  }

  // The engine's time for the largest table within 2 s, and its time per 10,000 records there within 1.5
  // times that of the middle size.
  static void PrintGrowth(const std::vector<TRow>& Rows, const std::vector<int>& Sizes) {
    if (Rows.empty() || Rows.back().Engine.empty()) return;
    std::printf("\n%-66s %10s %10s %13s\n", "by size (median of runs)", "engine ms", "SQLite ms", "engine ms/10k");
    for (size_t i = 0; i < Rows.size(); ++i) {
      const double engine = Median(Rows[i].Engine) * 1000;
      std::printf("%-66s %10.1f %10.1f %13.1f", Rows[i].Name.c_str(), engine, Median(Rows[i].Sqlite) * 1000,
                  engine * 10000.0 / Sizes[i]);
      if (i + 1 == Rows.size()) std::printf("   goal 2000 ms %s", engine <= 2000 ? "ok" : "OVER");
      std::printf("\n");
    }
    const size_t last = Rows.size() - 1;
    const double perLast = Median(Rows[last].Engine) / Sizes[last];
    const double perMiddle = Median(Rows[last - 1].Engine) / Sizes[last - 1];
    std::printf("%-66s %.2fx (goal 1.5x) %s\n", "  time per record at the largest size over the middle one",
                perLast / perMiddle, perLast <= 1.5 * perMiddle ? "ok" : "OVER");
  }

  const TOptions& FOptions;
  TSqlSide* FSides[2];
  TSqlSide* FMemorySides[2];  // the in-memory databases of both
  std::deque<TRow> FRows;  // rows are handed out by reference while more are added
  bool FSwapped = false;
  int FFailures = 0;
};

}  // namespace

int main(int argc, char** argv) {
  TOptions options = ParseOptions(argc, argv);
  const bool madeFolder = options.Folder.empty();
  int result = 1;
  try {
    if (madeFolder) options.Folder = bench_tools::MakeScratchFolder("tavelin_select");
    if (options.Folder.empty()) throw std::runtime_error("cannot make a scratch folder");
    std::filesystem::create_directories(options.Folder);
    options.Folder = std::filesystem::canonical(options.Folder).string();
    TEngineSide engine(options.Folder);
    TSqliteSide sqlite(options.Folder);
    TEngineSide memoryEngine(engine);
    TSqliteSide memorySqlite(options.Folder, true);
    result = TBench(options, engine, sqlite, memoryEngine, memorySqlite).Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  if (!options.Keep && madeFolder && !options.Folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(options.Folder, ignored);
  }
  return result;
}
