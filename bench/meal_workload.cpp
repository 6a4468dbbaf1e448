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

}  // namespace

TWorkload MakeWorkload(int RowCount, int LookupCount, int MonthCount, int DishCount, int ScanCount) {
  TWorkload w;
  std::mt19937 random(20260415);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  // Every dish has fixed servings and energy per 100 g; quarters keep every value exact in binary.
  struct TDish {
    double Sv[5];
    double KcalPer100;
  };
  std::vector<TDish> dishes(kBenchDishes);
  for (TDish& d : dishes) {
    for (double& sv : d.Sv) sv = below(9) * 0.25;
    d.KcalPer100 = 40 + below(400);
  }

  const int days = std::max(1, RowCount / (kBenchClients * kBenchDishesPerDay));
  w.Rows.reserve(static_cast<size_t>(days) * kBenchClients * kBenchDishesPerDay);
  for (int day = 0; day < days; ++day) {
    for (int client = 1; client <= kBenchClients; ++client) {
      for (int seq = 1; seq <= kBenchDishesPerDay; ++seq) {
        TMealRow r;
        r.Kcode = Code('K', client, 4);
        r.Sday = kBenchFirstDay + day;
        r.Seq = seq;
        const int dish = below(kBenchDishes);
        r.Dcode = Code('D', dish + 1, 5);
        r.Meal = seq <= 3 ? 1 : seq <= 6 ? 2 : seq <= 9 ? 3 : 4;
        r.Amount = 50 + below(200);
        for (int g = 0; g < 5; ++g) r.Sv[g] = dishes[dish].Sv[g];
        r.Kcal = dishes[dish].KcalPer100 * r.Amount / 100.0;
        r.Kcal = static_cast<int>(r.Kcal * 4) / 4.0;
        w.Rows.push_back(r);
      }
    }
  }

  for (int i = 0; i < LookupCount; ++i) {
    const TMealRow& r = w.Rows[static_cast<size_t>(below(static_cast<int>(w.Rows.size())))];
    w.Lookups.push_back({r.Kcode, r.Sday, r.Seq});
  }
  const int monthDays = std::min(30, days);
  for (int i = 0; i < MonthCount; ++i) {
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
