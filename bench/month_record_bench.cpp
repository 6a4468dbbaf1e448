// What the monthly record pays to show a month: the 84 days of its window read from the database (weight
// line, evaluation and scores of each day) and the chosen day's 20 dishes loaded for the dish page, over a
// month of 31 saved days of 20 dishes each with weights. `make bench` builds and runs it; it works in a drive C
// and settings folder of its own under the temporary folder and removes them at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/data_module.h"
#include "app/days/monthly_record_model.h"
#include "app/days/saved_day_view.h"
#include "app/meal_record.h"
#include "app/meal_record_rows.h"
#include "app/schema.h"
#include "base/folders.h"
#include "services/shared_records.h"
#include "base/ini_settings.h"
#include "db/components/engine_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"

namespace {

constexpr const char* kCode = "0109060001";
constexpr Integer kDishes = 20;
const TDateTime kFirst = EncodeDate(2009, 5, 1);
constexpr Integer kDays = 31;

// A database of one client with targets, 20 dishes and the 31 days of May 2009 saved with all 20 rows used
// and a weight each.
class TBenchMonth {
 public:
  TBenchMonth() {
    ForceDirectories("C:\\month_bench\\prog");
    SetProgramFileName("C:\\month_bench\\prog\\Tavelin.exe");
    const AnsiString db = "C:\\month_bench\\DBSJ";
    ForceDirectories(db);
    Session()->SetActive(true);
    CreateSchemaTables(db, kDefaultTablePassword);
    IniWriteStr("D_M1", "AppDBASEDunit", db);
    module_ = std::make_unique<TD_M1>(nullptr);
    static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
    for (Integer i = 1; i <= kDishes; ++i) {
      TROVADATable* t = module_->Cook_Tb;
      t->Append();
      t->FieldByName("Rcode")->SetAsString(Format("%.7d", {11000 + i}));
      t->FieldByName("Rname")->SetAsString(Format("料理%d", {i}));
      t->FieldByName(kGroups[i % 5])->SetAsFloat(1 + i % 3);
      t->FieldByName("Kcal")->SetAsFloat(100 + 7 * i);
      t->Post();
    }
    TROVADATable* k = module_->Knj_Tb;
    k->Append();
    k->FieldByName("Kcode")->SetAsString(kCode);
    k->FieldByName("Name")->SetAsString("田中一郎");
    k->FieldByName("Sex")->SetAsInteger(1);
    k->Post();
    KnjChanged = true;
    KnjLocateByKcode(kCode);
    TROVADATable* m = module_->K_MsavTb;
    m->Append();
    m->FieldByName("Kcode")->SetAsString(kCode);
    m->FieldByName("Hsday")->SetAsDateTime(EncodeDate(2000, 1, 1));
    for (const char* g : kGroups) m->FieldByName(g)->SetAsFloat(4);
    m->FieldByName("Kcal")->SetAsFloat(2200);
    m->Post();
    CurMsavId = m->FieldByName("Id")->AsInteger();
    CurKojin.Kcode = kCode;
    for (Integer d = 0; d < kDays; ++d) {
      const TDateTime day = kFirst + d;
      InitMatrix(ShokujiRows);
      TShokujiRow& totals = ShokujiRows[kShokujiTotalRow];
      for (Integer r = 1; r <= kShokujiDishRows; ++r) {
        TShokujiRow row = MakeRow(Format("%.7d", {11000 + (r + d) % kDishes + 1}), 0);
        row.RowNo = r;
        ShokujiRows[r] = row;
        for (Integer v = 1; v <= 9; ++v) totals.Val[v] += row.Val[v];
      }
      SaveDay(SetSsavKey(0, "", day), 8 + d % 6);
      WeightSave(kCode, Format("%s,%d.5,%d.0,,,", {DateToStr(day), 60 + d % 3, 61 + d % 2}), day);
    }
  }
  ~TBenchMonth() {
    module_.reset();
    FreeEngine();
  }

 private:
  std::unique_ptr<TD_M1> module_;
};

void BM_MonthWindowRead(benchmark::State& state) {
  for (auto _ : state) {
    const TMonthWindow w = ReadMonthWindow(kCode, EncodeDate(2009, 5, 15));
    benchmark::DoNotOptimize(w.Days[40].Score);
  }
}

void BM_EveryDayOfTheMonthLoaded(benchmark::State& state) {
  TShokujiRows rows;
  std::array<AnsiString, 4> photos;
  for (auto _ : state) {
    for (Integer d = 0; d < kDays; ++d) LoadSavedDayView(kCode, kFirst + d, rows, photos);
    benchmark::DoNotOptimize(rows[kShokujiTotalRow].Val[1]);
  }
}

BENCHMARK(BM_MonthWindowRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryDayOfTheMonthLoaded)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char scratch[] = "/tmp/month_bench_XXXXXX";
  if (mkdtemp(scratch) == nullptr) return 1;
  const std::string root = scratch;
  std::filesystem::create_directories(root + "/drive_c");
  std::filesystem::create_directories(root + "/config");
  setenv("ZIMRA_DRIVE_C", (root + "/drive_c").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  int status = 0;
  {
    QCoreApplication app(argc, argv);
    TBenchMonth month;
    // The month must be there whole, or the times say nothing.
    Integer scored = 0;
    for (const TMonthDay& d : ReadMonthWindow(kCode, EncodeDate(2009, 5, 15)).Days) scored += d.HasScores ? 1 : 0;
    if (scored != kDays) {
      fprintf(stderr, "month_record_bench: %d of %d days read back\n", static_cast<int>(scored), kDays);
      status = 1;
    } else {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
