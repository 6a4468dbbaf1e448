/*
 * Generates reproducible benchmark data in memory: one seeded generator first fills a table of
 * dishes, then draws meal rows from it, and the same generator goes on to pick the questions asked
 * about those rows. Equal arguments therefore give equal data, while an added, removed or
 * reordered draw shifts everything drawn after it.
 */
#include "bench/meal_workload.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

std::string Code(char Prefix, int Number, int Digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%0*d", Prefix, Digits, Number);
  return text;
}

// The dishes every row is drawn from: fixed servings and energy per 100 g; quarters keep every value exact in
// binary.
struct TDish {
  double Sv[5];
  double KcalPer100;
};

class TRowMaker {
 public:
  explicit TRowMaker(unsigned Seed) : FRandom(Seed), FDishes(kBenchDishes) {
    for (TDish& d : FDishes) {
      for (double& sv : d.Sv) sv = Below(9) * 0.25;
      d.KcalPer100 = 40 + Below(400);
    }
  }

  // N must be at least 1. The plain remainder keeps the sequence the same with every standard
  // library, which std::uniform_int_distribution does not promise.
  int Below(int N) { return static_cast<int>(FRandom() % static_cast<unsigned>(N)); }

  // Days of Clients clients, PerDay dishes each a day, day by day and every client each day.
  void AddDays(std::vector<TMealRow>& Rows, int Clients, int Days, int PerDay) {
    // The cast comes first so that the whole product is computed in size_t and not in int.
    Rows.reserve(Rows.size() + static_cast<size_t>(Days) * Clients * PerDay);
    for (int day = 0; day < Days; ++day) {
      for (int client = 1; client <= Clients; ++client) {
        for (int seq = 1; seq <= PerDay; ++seq) {
          TMealRow r;
          r.Kcode = Code('K', client, 4);
          r.Sday = kBenchFirstDay + day;
          r.Seq = seq;
          const int dish = Below(kBenchDishes);
          r.Dcode = Code('D', dish + 1, 5);
          // The meals of the day in their order, a quarter of the day's dishes each.
          const int quarter = (seq - 1) * 4 / PerDay;
          // Ten dishes split 3, 3, 3, 1; the quarter formula would give 3, 2, 3, 2. With 20 a day,
          // dishes 1 to 5 get meal 1 and 16 to 20 meal 4.
          r.Meal = PerDay == kBenchDishesPerDay ? (seq <= 3 ? 1 : seq <= 6 ? 2 : seq <= 9 ? 3 : 4) : 1 + quarter;
          r.Amount = 50 + Below(200);
          for (int g = 0; g < 5; ++g) r.Sv[g] = FDishes[static_cast<size_t>(dish)].Sv[g];
          r.Kcal = FDishes[static_cast<size_t>(dish)].KcalPer100 * r.Amount / 100.0;
          // Cut down to a quarter so that sums stay exact in any order: 123 kcal per 100 g at 57 g
          // is 70.11, stored as 70.0.
          r.Kcal = static_cast<int>(r.Kcal * 4) / 4.0;
          Rows.push_back(r);
        }
      }
    }
  }

 private:
  std::mt19937 FRandom;
  std::vector<TDish> FDishes;
};

}  // namespace

TWorkload MakeWorkload(int RowCount, int LookupCount, int MonthCount, int DishCount, int ScanCount) {
  TWorkload w;
  TRowMaker maker(20260415);
  auto below = [&](int n) { return maker.Below(n); };
  const int days = std::max(1, RowCount / (kBenchClients * kBenchDishesPerDay));
  maker.AddDays(w.Rows, kBenchClients, days, kBenchDishesPerDay);

  for (int i = 0; i < LookupCount; ++i) {
    const TMealRow& r = w.Rows[static_cast<size_t>(below(static_cast<int>(w.Rows.size())))];
    w.Lookups.push_back({r.Kcode, r.Sday, r.Seq});
  }
  const int monthDays = std::min(30, days);
  for (int i = 0; i < MonthCount; ++i) {
    // The argument is at least 1, and the range ends within the rows: 200 days give offsets 0 to
    // 170, so the last range ends on day offset 199.
    const int first = kBenchFirstDay + below(days - monthDays + 1);
    w.Months.push_back({Code('K', below(kBenchClients) + 1, 4), first, first + monthDays - 1});
  }
  for (int i = 0; i < DishCount; ++i) w.Dishes.push_back(Code('D', below(kBenchDishes) + 1, 5));
  for (int i = 0; i < ScanCount; ++i) w.AmountLimits.push_back(60 + below(180));
  for (int i = 0; i < DishCount; ++i) w.DishMeals.push_back({Code('D', below(kBenchDishes) + 1, 5), 1 + below(4)});
  return w;
}

std::vector<TMealRow> FirstRows(const TWorkload& Workload, size_t Count) {
  Count = std::min(Count, Workload.Rows.size());
  return std::vector<TMealRow>(Workload.Rows.begin(), Workload.Rows.begin() + static_cast<std::ptrdiff_t>(Count));
}

TClientTable MakeClientTable(int Clients, int RowCount, int Walks) {
  TClientTable t;
  t.Clients = Clients;
  TRowMaker maker(static_cast<unsigned>(20260500 + Clients));
  const int days = std::max(1, RowCount / (Clients * kClientTableDishesPerDay));
  maker.AddDays(t.Rows, Clients, days, kClientTableDishesPerDay);
  std::vector<int> clients;
  for (int c = 1; c <= Clients; ++c) clients.push_back(c);
  // A partial shuffle: each step swaps a client from the undrawn tail into place i, so no code is
  // drawn twice.
  for (int i = 0; i < std::min(Walks, Clients); ++i) {
    std::swap(clients[static_cast<size_t>(i)], clients[static_cast<size_t>(i + maker.Below(Clients - i))]);
    t.Codes.push_back(Code('K', clients[static_cast<size_t>(i)], 4));
  }
  return t;
}
