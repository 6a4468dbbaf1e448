// The saved-records list (過去のデータの参照) and the day it brings back, at a practice's size: 5,000 clients of
// 50 saved days each (250,000 day records), every day of 4 dish lines (1,000,000 lines), a dish master of 5,000
// dishes. What a person waits for:
// - the list's first opening in a run (the client list made, the first rows shown), and every step the
//   program takes afterwards to read the rest while it waits for the person (the longest one);
// - a label or a period chosen at any moment: at once after the opening, after a quarter, a half or three
//   quarters of those steps, and after all of them;
// - a client found by its code and a dish found by its code;
// - a day chosen in the list shown again in the daily record: its dish lines read, its rows rebuilt from the
//   dish master, the day's client found again.
// The goals: the opening, a label or a period chosen at any moment and every step under 100 ms, a step under
// 30 ms; a client and a dish by code under 1 ms; a day shown again under 10 ms. `make bench` builds and runs
// it; it works in a drive C and settings folder of its own under the temporary folder and removes them at the
// end. SAVED_RECORDS_BENCH_CLIENTS gives another number of clients, for a quick look.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/client_index.h"
#include "app/data_module.h"
#include "app/days/day_editor.h"
#include "app/days/saved_records.h"
#include "app/meal_record.h"
#include "app/meal_record_rows.h"
#include "app/schema.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "db/components/engine_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/vcl/timer.h"
#include "services/shared_records.h"

namespace {

const Integer kClients =
    getenv("SAVED_RECORDS_BENCH_CLIENTS") ? atoi(getenv("SAVED_RECORDS_BENCH_CLIENTS")) : 5000;
constexpr Integer kDaysEach = 50;
constexpr Integer kLinesEach = 4;
constexpr Integer kDishes = 5000;
constexpr Integer kClientsPerMonth = 100;
const TDateTime kFirstDay = EncodeDate(2009, 1, 1);
const char* const kLabel = "減塩食";

AnsiString ClientCode(Integer i) {
  const Integer month = i / kClientsPerMonth;  // 0 = January 2005
  return Format("01%.2d%.2d%.4d", {5 + month / 12, 1 + month % 12, 1 + i % kClientsPerMonth});
}
AnsiString DishCode(Integer i) { return Format("%.7d", {1000001 + i}); }

// The database, filled through table components of its own that are alone on their tables.
class TBenchPractice {
 public:
  TBenchPractice() {
    ForceDirectories("C:\\saved_bench\\prog");
    SetProgramFileName("C:\\saved_bench\\prog\\Tavelin.exe");
    const AnsiString db = "C:\\saved_bench\\DBSJ";
    ForceDirectories(db);
    Session()->SetActive(true);
    CreateSchemaTables(db, kDefaultTablePassword);
    Session()->AddPassword(kDefaultTablePassword);
    auto open = [&db](TROVADATable& t, const char* Name) {
      t.SetDatabaseName(db);
      t.SetTableName(Name);
      t.SetExclusive(true);
      t.Open();
    };
    static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
    {
      TROVADATable cook(nullptr);
      open(cook, "Rdata");
      for (Integer i = 0; i < kDishes; ++i) {
        cook.Append();
        cook.FieldByName("Rcode")->SetAsString(DishCode(i));
        cook.FieldByName("Rname")->SetAsString(Format("料理%d", {i}));
        cook.FieldByName(kGroups[i % 5])->SetAsFloat(1 + i % 3);
        cook.FieldByName("Kcal")->SetAsFloat(100 + i % 500);
        cook.FieldByName("Bunrui")->SetAsString("主食");
        cook.Post();
      }
      cook.FlushBuffers();
    }
    TROVADATable knj(nullptr), ssav(nullptr), sub(nullptr), msav(nullptr), karada(nullptr);
    open(knj, "Kdata");
    open(ssav, "K_Ssav");
    open(sub, "K_SsavSub");
    open(msav, "K_Msav");
    open(karada, "K_Karada");
    static const char* const kKana[] = {"ｱｵｷ", "ｶﾄｳ", "ｻﾄｳ", "ﾀﾅｶ", "ﾅｶﾉ", "ﾊﾔｼ", "ﾏﾂﾓﾄ", "ﾔﾏﾀﾞ", "ﾜﾀﾞ"};
    std::mt19937 rng(7);
    for (Integer i = 0; i < kClients; ++i) {
      const AnsiString code = ClientCode(i);
      knj.Append();
      knj.FieldByName("Kcode")->SetAsString(code);
      knj.FieldByName("Name")->SetAsString(Format("利用者%d", {i}));
      knj.FieldByName("Yomi")->SetAsString(kKana[i % 9]);
      knj.FieldByName("Sex")->SetAsInteger(i % 2);
      knj.Post();
      karada.Append();
      karada.FieldByName("Kcode")->SetAsString(code);
      karada.FieldByName("Hkday")->SetAsDateTime(kFirstDay - 10);
      karada.FieldByName("Sinchou")->SetAsFloat(160);
      karada.FieldByName("Taijyu")->SetAsFloat(55);
      karada.Post();
      msav.Append();
      msav.FieldByName("Kcode")->SetAsString(code);
      msav.FieldByName("Hsday")->SetAsDateTime(kFirstDay - 10);
      msav.FieldByName("Shushoku")->SetAsFloat(5.007);
      msav.FieldByName("Kcal")->SetAsFloat(2000);
      msav.Post();
      for (Integer d = 0; d < kDaysEach; ++d) {
        ssav.Append();
        ssav.FieldByName("Kcode")->SetAsString(code);
        ssav.FieldByName("Sday")->SetAsDateTime(kFirstDay + d * 4 + i % 4);
        if (d % 5 == 0) ssav.FieldByName("LabelStr")->SetAsString(kLabel);
        for (Integer g = 0; g < 5; ++g) ssav.FieldByName(kGroups[g])->SetAsFloat(1 + (i + d + g) % 6);
        ssav.FieldByName("Kcal")->SetAsFloat(1500 + (i * 7 + d) % 900);
        ssav.Post();
        const Integer id = ssav.FieldByName("Id")->AsInteger();
        for (Integer l = 0; l < kLinesEach; ++l) {
          const Integer dish = static_cast<Integer>(rng() % kDishes);
          sub.Append();
          sub.FieldByName("K_SsavId")->SetAsInteger(id);
          sub.FieldByName("dn1")->SetAsInteger(dish + 1);
          sub.FieldByName("dn2")->SetAsInteger(0);
          sub.FieldByName("Gno")->SetAsInteger(1 + l * 6);
          sub.FieldByName("Rcood")->SetAsString(DishCode(dish));
          sub.Post();
        }
        if (i == kClients / 2 && d == kDaysEach / 2) {
          ShownDayCode = code;
          ShownDayId = id;
        }
      }
    }
    for (TROVADATable* t : {&knj, &ssav, &sub, &msav, &karada}) t->FlushBuffers();
    knj.Close();
    ssav.Close();
    sub.Close();
    msav.Close();
    karada.Close();
    IniWriteStr("D_M1", "AppDBASEDunit", db);
    module_ = std::make_unique<TD_M1>(nullptr);
  }
  ~TBenchPractice() {
    module_.reset();
    FreeEngine();
  }

  // The day the list gives back: of the client in the middle, its middle day.
  AnsiString ShownDayCode;
  Integer ShownDayId = 0;

 private:
  std::unique_ptr<TD_M1> module_;
};

TBenchPractice* Practice = nullptr;

double MsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

// The list's first opening in a run, as Sanshou_Call and the form's activation make it: neither table read
// yet, the client list brought up to date, the first rows read.
void FirstOpening(TRy_SanshouF* Form) {
  ClientCodes().Forget();
  SavedDays().Forget();
  KnjChanged = true;
  KnjListUpdate(0);
  Form->SsavMas_Read("", "", 0, 0);
}

// One step of the reading the program does while it waits; false once there is none left.
bool Step(TRy_SanshouF* Form) {
  if (!Form->StepTimer->Enabled()) return false;
  Form->StepTimer->Timer();
  return true;
}

// The steps after a first opening, counted once.
Integer StepsAfterTheFirstOpening(TRy_SanshouF* Form) {
  FirstOpening(Form);
  Integer steps = 0;
  while (Step(Form)) ++steps;
  return steps;
}

void BM_FirstOpening(benchmark::State& state, TRy_SanshouF* Form) {
  for (auto _ : state) FirstOpening(Form);
  state.counters["lines"] = static_cast<double>(Form->ShownCount());
}

// The steps after the opening, or after a label or a period chosen at once after it (Kind 0, 1, 2): the
// longest of them, and their number.
void BM_Steps(benchmark::State& state, TRy_SanshouF* Form) {
  const Integer kind = static_cast<Integer>(state.range(0));
  double longest = 0;
  Integer steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FirstOpening(Form);
    if (kind == 1) Form->SsavMas_Read("", kLabel, 0, 0);
    if (kind == 2) Form->SsavMas_Read("", "", kFirstDay + 130, kFirstDay + 100);
    state.ResumeTiming();
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      if (!Step(Form)) break;
      longest = std::max(longest, MsSince(start));
      ++steps;
    }
  }
  state.counters["longest_ms"] = longest;
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(Form->ShownCount());
}

// A label (Kind 1) or a period (Kind 2) chosen after Percent of the steps that follow the first opening.
void BM_ChosenAt(benchmark::State& state, TRy_SanshouF* Form, Integer Steps) {
  const Integer kind = static_cast<Integer>(state.range(0));
  const Integer done = Steps * static_cast<Integer>(state.range(1)) / 100;
  for (auto _ : state) {
    state.PauseTiming();
    FirstOpening(Form);
    for (Integer s = 0; s < done && Step(Form); ++s) {
    }
    state.ResumeTiming();
    if (kind == 1) {
      Form->SsavMas_Read("", kLabel, 0, 0);
    } else {
      Form->SsavMas_Read("", "", kFirstDay + 130, kFirstDay + 100);
    }
  }
  state.counters["lines"] = static_cast<double>(Form->ShownCount());
}

// A client found by its code, as the daily record finds the day's client again (a different one each time).
void BM_ClientByCode(benchmark::State& state) {
  KnjChanged = true;
  KnjListUpdate(0);
  Integer i = 0;
  bool found = true;
  for (auto _ : state) {
    i = (i + 2477) % kClients;
    found = KnjLocateByKcode(ClientCode(i)) && found;
  }
  if (!found) state.SkipWithError("a client was not found");
}

// A dish found by its code in the dish master's cache.
void BM_DishByCode(benchmark::State& state) {
  DishFromCache(DishCode(0));
  Integer i = 0;
  bool found = true;
  for (auto _ : state) {
    i = (i + 1777) % kDishes;
    found = DishFromCache(DishCode(i)).Id != 0 && found;
  }
  if (!found) state.SkipWithError("a dish was not found");
}

// The day chosen in the list shown again in the daily record: its lines read into the day, the rows rebuilt
// from the dish master on the screen's editor, the screen's client found again.
void BM_DayShownAgain(benchmark::State& state) {
  TShokujiRows work;
  TDayEditor editor(work);
  const AnsiString other = ClientCode(0);
  bool found = true;
  for (auto _ : state) {
    found = LoadDayById(Practice->ShownDayCode, Practice->ShownDayId) && found;
    editor.FromSelr_BkDataSet(ShokujiRows);
    found = KnjLocateByKcode(other) && found;
  }
  if (!found) state.SkipWithError("the day or its client was not found");
  Integer used = 0;
  for (Integer r = 1; r <= kShokujiDishRows; ++r) used += work[r].Rcode.empty() ? 0 : 1;
  state.counters["rows"] = used;
}

}  // namespace

int main(int argc, char** argv) {
  char scratch[] = "/tmp/saved_records_bench_XXXXXX";
  if (mkdtemp(scratch) == nullptr) return 1;
  const std::string root = scratch;
  std::filesystem::create_directories(root + "/drive_c");
  std::filesystem::create_directories(root + "/config");
  setenv("ZIMRA_DRIVE_C", (root + "/drive_c").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int status = 0;
  {
    QApplication app(argc, argv);
    const auto start = std::chrono::steady_clock::now();
    TBenchPractice practice;
    Practice = &practice;
    fprintf(stderr, "saved_records_bench: %d clients of %d days of %d lines, %d dishes, made in %.1f s\n", kClients,
            kDaysEach, kLinesEach, kDishes, MsSince(start) / 1000);
    auto form = std::make_unique<TRy_SanshouF>(nullptr);
    const Integer steps = StepsAfterTheFirstOpening(form.get());
    // The list must be there whole, or the times say nothing.
    if (form->ShownCount() != kClients * kDaysEach || form->ShowsFirstRowsOnly()) {
      fprintf(stderr, "saved_records_bench: %d of %d lines shown\n", static_cast<int>(form->ShownCount()),
              kClients * kDaysEach);
      status = 1;
    } else {
      fprintf(stderr, "saved_records_bench: %d steps after the first opening\n", static_cast<int>(steps));
      TRy_SanshouF* f = form.get();
      benchmark::RegisterBenchmark("BM_FirstOpening", BM_FirstOpening, f)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Steps", BM_Steps, f)
          ->ArgName("after_label0_period1")
          ->Arg(0)
          ->Arg(1)
          ->Arg(2)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_ChosenAt", BM_ChosenAt, f, steps)
          ->ArgNames({"label1_period2", "percent_of_steps"})
          ->ArgsProduct({{1, 2}, {0, 25, 50, 75, 100}})
          ->Iterations(3)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_ClientByCode", BM_ClientByCode)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_DishByCode", BM_DishByCode)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_DayShownAgain", BM_DayShownAgain)->Unit(benchmark::kMillisecond);
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
    form.reset();
    Practice = nullptr;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
