// SQLite through its C API, set up to promise what the engine promises and no more: a rollback journal, so a
// killed process loses no committed row, and no wait for the disk at a commit (synchronous OFF: the engine
// does not sync a commit either). An exclusive table's appends end on the disk on both sides (the engine's
// FlushBuffers syncs its files), so there SQLite runs with synchronous FULL. Its page cache is its default.
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "bench/bench_side.h"

namespace {

// Runs the meal benchmark's work against one SQLite database file. Append, CreateEmptyTable and
// OpenAndReadFirst each open a connection of their own and end by closing everything, tables
// opened for reading included. The read methods instead work on the pair FDb and FTable, so
// OpenTable must come first, and UseTable then switches between tables already open. Reads return
// a sum or count drawn from the rows found. Failures that reach Fail become a std::runtime_error
// carrying SQLite's message.
class TSqliteSide : public TBenchSide {
 public:
  explicit TSqliteSide(const std::string& HostFolder) : FPath(HostFolder + "/meals.sqlite") {}
  ~TSqliteSide() override { CloseTable(); }

  const char* Name() const override { return "SQLite"; }

  // A date is its day number here, as SQLite keeps a date in an integer.
  void CreateEmptyTable(const std::string& Table, bool /*Dated*/) override {
    Connect(false);
    // Dropping a table in SQLite drops its indexes too, which frees their names for the CREATE
    // INDEX statements below.
    Exec("DROP TABLE IF EXISTS " + Table);
    Exec("CREATE TABLE " + Table +
         " (Kcode TEXT NOT NULL, Sday INTEGER NOT NULL, Seq INTEGER NOT NULL, Dcode TEXT, Meal INTEGER,"
         " Amount REAL, Sv1 REAL, Sv2 REAL, Sv3 REAL, Sv4 REAL, Sv5 REAL, Kcal REAL,"
         " PRIMARY KEY (Kcode, Sday, Seq))");
    // The indexes exist before any row does, so appends pay for maintaining both as well as the
    // primary key.
    Exec("CREATE INDEX " + Table + "_Dcode ON " + Table + " (Dcode)");
    Exec("CREATE INDEX " + Table + "_Sday ON " + Table + " (Sday)");
    CloseTable();
  }

  // Returns the row count of the whole table, not just of the rows added. One prepared INSERT
  // serves across all commits, since it is reset after each row.
  std::int64_t Append(const std::string& Table, const std::vector<TMealRow>& Rows, TAppendMode Mode,
                      TAppendRoad /*Road*/) override {
    Connect(Mode == TAppendMode::ExclusiveFlush);
    sqlite3_stmt* insert = Prepare("INSERT INTO " + Table + " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    Exec("BEGIN");
    for (size_t i = 0; i < Rows.size(); ++i) {
      // The test on i > 0 avoids committing an empty first batch. With 2,500 rows it commits at i
      // = 1000 and 2000, and the COMMIT after the loop takes the last 500.
      if (Mode == TAppendMode::ThousandPerCommit && i > 0 && i % 1000 == 0) {
        Exec("COMMIT");
        Exec("BEGIN");
      }
      const TMealRow& r = Rows[i];
      // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because Rows
      // outlives the step.
      sqlite3_bind_text(insert, 1, r.Kcode.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 2, r.Sday);
      sqlite3_bind_int(insert, 3, r.Seq);
      sqlite3_bind_text(insert, 4, r.Dcode.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 5, r.Meal);
      sqlite3_bind_double(insert, 6, r.Amount);
      // Sv[0] to Sv[4] fill parameters 7 to 11, as parameters count from 1.
      for (int g = 0; g < 5; ++g) sqlite3_bind_double(insert, 7 + g, r.Sv[g]);
      sqlite3_bind_double(insert, 12, r.Kcal);
      Step(insert, SQLITE_DONE);
      sqlite3_reset(insert);
    }
    Exec("COMMIT");
    // Statements must be finalized before CloseTable, because sqlite3_close refuses a connection
    // that still has one.
    sqlite3_finalize(insert);
    const std::int64_t count = ScalarCount("SELECT count(*) FROM " + Table);
    CloseTable();
    return count;
  }

  // Each table read has a connection of its own, and so a page cache of its own, as each of the engine's
  // tables has buffers of its own.
  void OpenTable(const std::string& Table) override {
    // This lookup adds the entry before Connect runs, so FOpen is not empty and Connect leaves the
    // other tables' connections open. It also keeps this reference valid, which clearing the map
    // would not.
    sqlite3*& open = FOpen[Table];
    if (open == nullptr) {
      FDb = nullptr;
      Connect(false);
      open = FDb;
    }
    UseTable(Table);
  }

  void UseTable(const std::string& Table) override {
    // Throws std::out_of_range if the table was not opened since the last CloseTable.
    FDb = FOpen.at(Table);
    FTable = Table;
  }

  void CloseTable() override {
    bool current = false;
    for (auto& open : FOpen) {
      // FDb may be one of the connections in the map or a separate one. Noting which lets it be
      // closed exactly once.
      current = current || open.second == FDb;
      sqlite3_close(open.second);
    }
    FOpen.clear();
    if (FDb != nullptr && !current) sqlite3_close(FDb);
    FDb = nullptr;
  }

  std::int64_t FindKeys(const std::vector<TKey>& Keys) override {
    sqlite3_stmt* find = Prepare("SELECT Kcal FROM " + FTable + " WHERE Kcode = ? AND Sday = ? AND Seq = ?");
    std::int64_t sum = 0;
    for (const TKey& k : Keys) {
      sqlite3_bind_text(find, 1, k.Kcode.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(find, 2, k.Sday);
      sqlite3_bind_int(find, 3, k.Seq);
      // The whole primary key is given, so at most one row matches and one step is enough. A key
      // not found adds nothing.
      if (sqlite3_step(find) == SQLITE_ROW) sum += MilliKcal(sqlite3_column_double(find, 0));
      sqlite3_reset(find);
    }
    sqlite3_finalize(find);
    return sum;
  }

  // Both days of a range are inclusive. Each row adds 1 beside its MilliKcal value, so rows of
  // zero still count: values 500 and 0 add 502.
  std::int64_t ReadMonths(const std::vector<TMonthRange>& Months) override {
    sqlite3_stmt* month = Prepare("SELECT Kcal FROM " + FTable +
                                  " WHERE Kcode = ? AND Sday BETWEEN ? AND ? ORDER BY Kcode, Sday, Seq");
    std::int64_t sum = 0;
    for (const TMonthRange& m : Months) {
      sqlite3_bind_text(month, 1, m.Kcode.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(month, 2, m.FirstDay);
      sqlite3_bind_int(month, 3, m.LastDay);
      while (sqlite3_step(month) == SQLITE_ROW) sum += MilliKcal(sqlite3_column_double(month, 0)) + 1;
      sqlite3_reset(month);
    }
    sqlite3_finalize(month);
    return sum;
  }

  std::int64_t WalkClients(const std::vector<std::string>& Codes) override {
    sqlite3_stmt* client = Prepare("SELECT Kcal FROM " + FTable + " WHERE Kcode = ? ORDER BY Kcode, Sday, Seq");
    std::int64_t sum = 0;
    for (const std::string& code : Codes) {
      sqlite3_bind_text(client, 1, code.c_str(), -1, SQLITE_STATIC);
      while (sqlite3_step(client) == SQLITE_ROW) sum += MilliKcal(sqlite3_column_double(client, 0)) + 1;
      sqlite3_reset(client);
    }
    sqlite3_finalize(client);
    return sum;
  }

  std::int64_t CountDishes(const std::vector<std::string>& Dishes) override {
    sqlite3_stmt* count = Prepare("SELECT count(*) FROM " + FTable + " WHERE Dcode = ?");
    std::int64_t sum = 0;
    for (const std::string& d : Dishes) {
      sqlite3_bind_text(count, 1, d.c_str(), -1, SQLITE_STATIC);
      // A count(*) without GROUP BY gives one row even when nothing matches, so a dish without
      // meals adds 0 rather than failing.
      Step(count, SQLITE_ROW);
      sum += sqlite3_column_int64(count, 0);
      sqlite3_reset(count);
    }
    sqlite3_finalize(count);
    return sum;
  }

  std::int64_t CountDishMeals(const std::vector<TDishMeal>& Questions) override {
    sqlite3_stmt* count = Prepare("SELECT count(*) FROM " + FTable + " WHERE Dcode = ? AND Meal = ?");
    std::int64_t sum = 0;
    for (const TDishMeal& q : Questions) {
      sqlite3_bind_text(count, 1, q.Dcode.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(count, 2, q.Meal);
      Step(count, SQLITE_ROW);
      sum += sqlite3_column_int64(count, 0);
      sqlite3_reset(count);
    }
    sqlite3_finalize(count);
    return sum;
  }

  // Amount has no index, so each limit scans the table. The comparison is strict: a limit of 100
  // leaves out an amount of exactly 100.
  std::int64_t CountAmountsAbove(const std::vector<int>& Limits) override {
    sqlite3_stmt* count = Prepare("SELECT count(*) FROM " + FTable + " WHERE Amount > ?");
    std::int64_t sum = 0;
    for (int limit : Limits) {
      sqlite3_bind_int(count, 1, limit);
      Step(count, SQLITE_ROW);
      sum += sqlite3_column_int64(count, 0);
      sqlite3_reset(count);
    }
    sqlite3_finalize(count);
    return sum;
  }

  // Each round pays for a new connection, which starts with an empty page cache and reads the
  // schema again. An empty table fails at Step.
  std::int64_t OpenAndReadFirst(const std::string& Table, int Times) override {
    std::int64_t sum = 0;
    for (int i = 0; i < Times; ++i) {
      Connect(false);
      sqlite3_stmt* first = Prepare("SELECT * FROM " + Table + " ORDER BY Kcode, Sday, Seq LIMIT 1");
      Step(first, SQLITE_ROW);
      // Result columns count from 0, so 11 is Kcal, the twelfth column.
      sum += MilliKcal(sqlite3_column_double(first, 11));
      sqlite3_finalize(first);
      CloseTable();
    }
    return sum;
  }

 private:
  void Connect(bool Exclusive) {
    // Closes a leftover single connection before FDb is overwritten. When tables are open for
    // reading, FDb is left to the map.
    if (FOpen.empty()) CloseTable();
    if (sqlite3_open_v2(FPath.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      Fail("open");
    }
    // This setting belongs to the connection and is not stored in the file, so each open sets it
    // again, before any transaction begins.
    Exec(Exclusive ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
    if (Exclusive) Exec("PRAGMA locking_mode = EXCLUSIVE");
  }

  void Exec(const std::string& Sql) {
    if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(Sql);
  }

  sqlite3_stmt* Prepare(const std::string& Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(Sql);
    return statement;
  }

  void Step(sqlite3_stmt* Statement, int Expected) {
    // The caller names the one result it accepts: SQLITE_DONE for an insert, SQLITE_ROW for a
    // count.
    if (sqlite3_step(Statement) != Expected) Fail(sqlite3_sql(Statement));
  }

  std::int64_t ScalarCount(const std::string& Sql) {
    sqlite3_stmt* statement = Prepare(Sql);
    Step(statement, SQLITE_ROW);
    const std::int64_t n = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return n;
  }

  [[noreturn]] void Fail(const std::string& What) {
    // SQLite usually hands back a connection even when opening fails, so its message can be read
    // here and CloseTable still has to close it.
    throw std::runtime_error("SQLite: " + What + ": " + (FDb != nullptr ? sqlite3_errmsg(FDb) : "no database"));
  }

  std::string FPath;
  sqlite3* FDb = nullptr;  // the connection in use
  std::map<std::string, sqlite3*> FOpen;  // the tables open for reading, each on its connection
  std::string FTable;
};

}  // namespace

// Opens nothing yet. The file is created on first connection, but its folder must already exist.
std::unique_ptr<TBenchSide> MakeSqliteSide(const std::string& HostFolder) {
  return std::make_unique<TSqliteSide>(HostFolder);
}
