// SELECT statements of the engine beside SQLite on the same rows: keyed lookups by the primary key, ranges
// over a secondary index, a join of two tables, grouped counts, and a client's month of meals as a range of
// the primary key summed day by day. Both sides keep their tables in memory (the engine's
// canned results go to a private folder under $TMPDIR or /tmp) and prepare every statement from its text.
// Each workload runs five times with the two sides in turn; a row's ratio is the median of the five ratios
// engine time / SQLite time. Both sides must give the same checksum, else the run fails.
//
//   select_sqlite_bench [--rows N] [--runs N]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/engine_bench_tools.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/sql/query_statement.h"
#include "db/storage/data_directory.h"
#include "platform/rtl/host_path.h"

namespace {

struct TOptions {
  int Rows = 20000;
  int Runs = 5;
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) {
      o.Rows = std::max(1000, std::atoi(argv[++i]));
    } else if (a == "--runs" && i + 1 < argc) {
      o.Runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--rows N] [--runs N]\n", argv[0]);
      std::exit(64);
    }
  }
  return o;
}

// The statements of one workload, the same text for both sides.
struct TWorkload {
  const char* Name;
  std::vector<std::string> Statements;
};

class TEngineSide {
 public:
  explicit TEngineSide(const std::string& PrivateFolder) {
    InstallDataTableFactory();
    FSession = FEngine.CreateSession();
    FSession->SetPrivateDir(WinPath(PrivateFolder) + "\\");
    FDatabase = FSession->OpenDataDirectory("Memory", "");
  }
  ~TEngineSide() { FEngine.FreeSessions(); }

  void Run(const std::string& Sql) {
    TQueryStatement statement(FDatabase);
    statement.Prepare(Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  }

  // Appends rows of integers through the table's cursor (NULL never).
  void Fill(const std::string& Table, const std::vector<std::vector<int>>& Rows) {
    bench_tools::AppendIntegerRows(FDatabase, Table, Rows);
  }


  // The sum of the first column of every row of the result.
  long long Sum(const std::string& Sql) {
    TQueryStatement statement(FDatabase);
    statement.Prepare(Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(result->GetRecordSize(), result->RecordSize)));
    long long sum = 0;
    result->SetToBegin();
    // Sums of integers are largeints.
    const bool large = result->GetFieldDefinition(1)->DataType == kTypeLargeInt;
    while (result->GetNextRecord(record.data()) == 0) {
      bool isNull = false;
      Byte value[16] = {};
      result->GetField(1, record.data(), isNull, value);
      if (isNull) continue;
      if (large) {
        Int64 v = 0;
        std::memcpy(&v, value, sizeof v);
        sum += v;
      } else {
        Integer v = 0;
        std::memcpy(&v, value, sizeof v);
        sum += v;
      }
    }
    return sum;
  }

 private:
  TDataEngine FEngine;
  TDataSession* FSession = nullptr;
  TDataDirectory* FDatabase = nullptr;
};

class TSqliteSide {
 public:
  TSqliteSide() {
    if (sqlite3_open(":memory:", &FDb) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  void Run(const std::string& Sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      throw std::runtime_error(Sql + ": " + (error != nullptr ? error : ""));
    }
  }

  long long Sum(const std::string& Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(Sql + ": " + sqlite3_errmsg(FDb));
    }
    long long sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) sum += sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return sum;
  }

 private:
  sqlite3* FDb = nullptr;
};

using bench_tools::Seconds;

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  const std::string folder = bench_tools::MakeScratchFolder("tavelin_select");
  if (folder.empty()) return 1;
  int status = 0;
  try {
    TEngineSide engine(folder);
    TSqliteSide lite;
    // t: id (primary key), a (indexed, 1000 values), b; u: k (indexed), v.
    const char* tables[] = {"CREATE TABLE t (id INTEGER, a INTEGER, b INTEGER, PRIMARY KEY (id))",
                            "CREATE INDEX t_a ON t (a)", "CREATE TABLE u (k INTEGER, v INTEGER)",
                            "CREATE INDEX u_k ON u (k)",
                            "CREATE TABLE m (k INTEGER, day INTEGER, seq INTEGER, kcal INTEGER, PRIMARY KEY (k, day, seq))"};
    for (const char* sql : tables) {
      engine.Run(sql);
      lite.Run(sql);
    }
    std::mt19937 random(7);
    std::vector<std::vector<int>> t;
    std::vector<std::vector<int>> u;
    for (int i = 1; i <= options.Rows; ++i) {
      t.push_back({i, static_cast<int>(random() % 1000), static_cast<int>(random() % 100000)});
    }
    for (int i = 1; i <= options.Rows / 10; ++i) u.push_back({static_cast<int>(random() % 1000), i});
    // m: 50 clients, three meals a day over 200 days.
    std::vector<std::vector<int>> m;
    for (int day = 0; day < 200; ++day) {
      for (int k = 1; k <= 50; ++k) {
        for (int seq = 1; seq <= 3; ++seq) m.push_back({k, 46000 + day, seq, 200 + static_cast<int>(random() % 600)});
      }
    }
    engine.Fill("t", t);
    engine.Fill("u", u);
    engine.Fill("m", m);
    lite.Run("BEGIN");
    for (const auto& r : t) {
      lite.Run("INSERT INTO t VALUES (" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " +
               std::to_string(r[2]) + ")");
    }
    for (const auto& r : u) lite.Run("INSERT INTO u VALUES (" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ")");
    for (const auto& r : m) {
      lite.Run("INSERT INTO m VALUES (" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " +
               std::to_string(r[2]) + ", " + std::to_string(r[3]) + ")");
    }
    lite.Run("COMMIT");

    std::vector<TWorkload> workloads = {{"keyed", {}}, {"range", {}}, {"joined", {}}, {"grouped", {}}, {"month", {}}};
    for (int i = 0; i < 500; ++i) {
      workloads[0].Statements.push_back("SELECT b FROM t WHERE id = " + std::to_string(1 + random() % options.Rows));
    }
    for (int i = 0; i < 100; ++i) {
      const int low = static_cast<int>(random() % 990);
      workloads[1].Statements.push_back("SELECT b, id FROM t WHERE a BETWEEN " + std::to_string(low) + " AND " +
                                        std::to_string(low + 9));
    }
    for (int i = 0; i < 20; ++i) {
      const int low = 1 + static_cast<int>(random() % static_cast<unsigned>(options.Rows - 500));
      workloads[2].Statements.push_back("SELECT u.v, t.id FROM t, u WHERE t.a = u.k AND t.id BETWEEN " +
                                        std::to_string(low) + " AND " + std::to_string(low + 499));
    }
    for (int i = 0; i < 10; ++i) {
      workloads[3].Statements.push_back("SELECT COUNT(*), a FROM t WHERE b < " + std::to_string(random() % 100000) +
                                        " GROUP BY a");
    }
    for (int i = 0; i < 100; ++i) {
      const int first = 46000 + static_cast<int>(random() % 170);
      workloads[4].Statements.push_back("SELECT SUM(kcal), day FROM m WHERE k = " + std::to_string(1 + random() % 50) +
                                        " AND day BETWEEN " + std::to_string(first) + " AND " +
                                        std::to_string(first + 29) + " GROUP BY day");
    }
    std::printf("%-8s %10s %10s %8s   (%d rows, median of %d runs)\n", "workload", "engine s", "sqlite s", "ratio",
                options.Rows, options.Runs);
    for (const TWorkload& w : workloads) {
      std::vector<double> ratios;
      double engineBest = 1e9;
      double liteBest = 1e9;
      for (int run = 0; run < options.Runs; ++run) {
        long long engineSum = 0;
        long long liteSum = 0;
        auto runEngine = [&] { return Seconds([&] { for (const auto& s : w.Statements) engineSum += engine.Sum(s); }); };
        auto runLite = [&] { return Seconds([&] { for (const auto& s : w.Statements) liteSum += lite.Sum(s); }); };
        double e = 0;
        double l = 0;
        if (run % 2 == 0) {
          e = runEngine();
          l = runLite();
        } else {
          l = runLite();
          e = runEngine();
        }
        if (engineSum != liteSum) {
          std::fprintf(stderr, "%s: the engine answers %lld, SQLite %lld\n", w.Name, engineSum, liteSum);
          status = 1;
        }
        engineBest = std::min(engineBest, e);
        liteBest = std::min(liteBest, l);
        ratios.push_back(l > 0 ? e / l : 0);
      }
      std::sort(ratios.begin(), ratios.end());
      std::printf("%-8s %10.4f %10.4f %8.2f\n", w.Name, engineBest, liteBest, ratios[ratios.size() / 2]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
