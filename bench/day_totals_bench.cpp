// What the daily record screen pays after every edit: the day's meal and day totals and the five bars of the
// spinning top recomputed over a full day of 20 dish rows, and a whole day shown again (each row rebuilt from
// the dish master with its multiplier, then the totals and bars), as undo and a loaded record do. The goal is
// well under 1 ms for either. `make bench` builds and runs it.
#include <benchmark/benchmark.h>

#include "app/days/day_editor.h"
#include "platform/rtl/format.h"

namespace {

// A dish master of 40 dishes in the cache and a day that uses them all over, with multipliers.
class TBenchDay {
 public:
  TBenchDay() {
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    CookCacheLoaded = true;
    for (Integer i = 1; i <= 40; ++i) {
      TSelRyouri0 dish;
      dish.Id = i;
      dish.Rcode = Format("%.7d", {11000 + i});
      dish.Rname = Format("料理%d", {i});
      dish.Values = Format("%d.5,0.%d,%d,1,0.5,0,0,%d,1.%d,90,150,3.8,0.5,55.7,44,51,p%d.jpg,",
                           {i % 3, i % 10, i % 4, 100 + i * 7, i % 10, i});
      SelRyouriCache.push_back(dish);
      SelRyouriCodes.Add(dish.Rcode);
    }
    Mokuhyou(1) = MokuhyouFromText("5～7");
    Mokuhyou(2) = MokuhyouFromText("5～6");
    Mokuhyou(3) = MokuhyouFromText("3～5");
    Mokuhyou(4) = MokuhyouFromText("2");
    Mokuhyou(5) = MokuhyouFromText("2");
    editor_.Init_KomaData(true);
    for (Integer r = 1; r <= kShokujiDishRows; ++r) {
      TRyouriVal dish = DishFromCache(Format("%.7d", {11000 + (r * 7) % 40 + 1}));
      editor_.PlaceDish(r, dish);
      editor_.SetMultiplier(r, r, r % (kMultiplierHigh + 1));
    }
  }

  TDayEditor& Editor() { return editor_; }
  const TShokujiRows& Day() const { return matrix_; }

 private:
  TShokujiRows matrix_;
  TDayEditor editor_{matrix_};
};

void BM_DayTotalsAndBars(benchmark::State& state) {
  TBenchDay day;
  for (auto _ : state) {
    day.Editor().CalculatAndDisp();
    benchmark::DoNotOptimize(day.Editor().Bar(1).Width);
  }
}
BENCHMARK(BM_DayTotalsAndBars)->Unit(benchmark::kMicrosecond);

void BM_WholeDayShownAgain(benchmark::State& state) {
  TBenchDay day;
  const TShokujiRows source = day.Day();
  for (auto _ : state) {
    day.Editor().FromSelr_BkDataSet(source);
    benchmark::DoNotOptimize(day.Editor().Cell2(6, kTotalsDayRow));
  }
}
BENCHMARK(BM_WholeDayShownAgain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
