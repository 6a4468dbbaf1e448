// The rows and the questions of the engine-against-SQLite benchmark, shared by both sides so that each answers
// exactly the same questions over exactly the same rows: meal rows of 50 clients over 200 days, ten dishes a
// day, drawn from 2,000 dishes, keyed (Kcode, Sday, Seq), with indexes on the dish code and on Sday. Every
// question has an answer (a count or a sum) that both sides must give alike. Built once by the driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kBenchClients = 50;
constexpr int kBenchDishes = 2000;
constexpr int kBenchDishesPerDay = 10;
constexpr int kBenchFirstDay = 46000;  // a day number (2025-12-09), as the day records carry it

struct TMealRow {
  std::string Kcode;  // "K0001" .. client code, up to 10 characters
  int Sday = 0;       // day number
  int Seq = 0;        // 1 .. 10 within the day
  std::string Dcode;  // "D00001" .. dish code, up to 8 characters
  int Meal = 0;       // 1 breakfast, 2 lunch, 3 dinner, 4 snack
  double Amount = 0;  // grams
  double Sv[5] = {};  // servings of the five food groups
  double Kcal = 0;
};

struct TKey {
  std::string Kcode;
  int Sday = 0;
  int Seq = 0;
};

struct TMonthRange {
  std::string Kcode;
  int FirstDay = 0;
  int LastDay = 0;
};

struct TDishMeal {
  std::string Dcode;
  int Meal = 0;
};

struct TWorkload {
  std::vector<TMealRow> Rows;        // in the order they are appended: day by day, every client each day
  std::vector<TKey> Lookups;         // W2: keys of existing rows, in random order
  std::vector<TMonthRange> Months;   // W3: 30 days of one client
  std::vector<std::string> Dishes;   // W4: dish codes to count (an indexed field)
  std::vector<TDishMeal> DishMeals;  // W4: a dish code (indexed) and a meal (not indexed) to count
  std::vector<int> AmountLimits;     // W4: Amount > limit (a field without an index)
};

// Row count is rounded down to whole days of every client (at least one day).
TWorkload MakeWorkload(int RowCount, int LookupCount, int MonthCount, int DishCount, int ScanCount);

// A table of the same fields kept by another number of clients, 20 dishes a day each, appended day by day
// (every client each day, as the programs record them): one client's rows lie in runs of 20 records,
// Clients * 20 records apart. Codes holds the clients whose rows a walk reads.
struct TClientTable {
  int Clients = 0;
  std::vector<TMealRow> Rows;
  std::vector<std::string> Codes;
};
constexpr int kClientTableDishesPerDay = 20;

// RowCount is rounded down to whole days of every client (at least one day); Walks clients (at most all) are
// drawn for the walk.
TClientTable MakeClientTable(int Clients, int RowCount, int Walks);


// The first Count rows (for the scaling runs).
std::vector<TMealRow> FirstRows(const TWorkload& Workload, size_t Count);

// Answers are compared between the two sides; sums are taken in whole milli-kcal so that both add alike.
inline std::int64_t MilliKcal(double Kcal) { return static_cast<std::int64_t>(Kcal * 1000.0 + 0.5); }
