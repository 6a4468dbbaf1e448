// One side of the engine-against-SQLite benchmark: a database in a folder of its own holding the meal table,
// and the workloads as the programs run them, at the settings the programs run with. The driver times each
// call from outside; what a call does beyond the timed work (making an empty table, opening it for the reads)
// is a call of its own. Each workload returns an answer that the driver compares between the two sides. Used
// by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/meal_workload.h"

enum class TAppendMode {
  OneTransaction,     // every row in one transaction
  ThousandPerCommit,  // a transaction for every 1,000 rows
  ExclusiveFlush,     // the table opened exclusively, no transaction, its buffers flushed to the disk at the end
};

// How the engine's appends reach the table. SQLite inserts alike on both roads.
enum class TAppendRoad {
  Dataset,  // the table component's Append, its fields set, Post: the programs' data modules
  Cursor,   // records built in a buffer and appended through the cursor under the component: an import's road
};

class TBenchSide {
 public:
  virtual ~TBenchSide() = default;
  virtual const char* Name() const = 0;

  // Drops the table when it exists and makes it again, empty, with its indexes; the table is left closed.
  // Dated: the engine's day is a date field (SQLite keeps its integer day number, which a date is there).
  virtual void CreateEmptyTable(const std::string& Table, bool Dated = false) = 0;
  // W1: appends Rows to the (empty) table; returns the rows the table then holds.
  virtual std::int64_t Append(const std::string& Table, const std::vector<TMealRow>& Rows, TAppendMode Mode,
                              TAppendRoad Road) = 0;

  // Opens the table for the reading workloads (W2 to W4) and makes it the one they read; the tables opened
  // before stay open. UseTable makes an open table the one read again; CloseTable gives them all back.
  virtual void OpenTable(const std::string& Table) = 0;
  virtual void UseTable(const std::string& Table) = 0;
  virtual void CloseTable() = 0;
  // W2: the sum of the energy of the rows found by their whole primary key.
  virtual std::int64_t FindKeys(const std::vector<TKey>& Keys) = 0;
  // W3: the rows of each client's month read in key order; the sum of their energy plus their count. On a
  // dated table the engine's range ends at the month's last day and the largest sequence (three fields).
  virtual std::int64_t ReadMonths(const std::vector<TMonthRange>& Months) = 0;
  // Each client's rows read to their end in key order through a filter on the client's code (a table
  // component filtered and walked, as a data module walks one client); the sum of their energy plus their
  // count.
  virtual std::int64_t WalkClients(const std::vector<std::string>& Codes) = 0;
  // W4: the rows of each dish counted (an indexed field), added up.
  virtual std::int64_t CountDishes(const std::vector<std::string>& Dishes) = 0;
  // W4: the rows of each dish eaten at the given meal counted (an indexed field and one more condition).
  virtual std::int64_t CountDishMeals(const std::vector<TDishMeal>& Questions) = 0;
  // W4: the rows with Amount above each limit counted (a field without an index), added up.
  virtual std::int64_t CountAmountsAbove(const std::vector<int>& Limits) = 0;
  // W5: Times over, opens the database and the table from closed and reads the first record in key order;
  // the sum of the first record's energy.
  virtual std::int64_t OpenAndReadFirst(const std::string& Table, int Times) = 0;
};

std::unique_ptr<TBenchSide> MakeEngineSide(const std::string& HostFolder);
std::unique_ptr<TBenchSide> MakeSqliteSide(const std::string& HostFolder);
