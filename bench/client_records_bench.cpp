// What a practice with many clients pays on two everyday steps: the saved-records list (過去のデータの参照) read
// whole, for a period and for a label, as the list's opening and its period and label changes read it (the
// master list, and the screen's read with its grid), the first opening of a run among them (the client list
// made, the first clients' days read through the index) with the steps that read the rest of the day table
// afterwards, a label chosen before they ran, and the opening that read the day table whole; and the code of
// a new client (the largest code of the month, then the first free one), the code also by the scan of the
// whole table it took before the tables' mirrors (app/client_index.h). Over 5,000 clients of 50 saved days
// each: 250,000 day records. The goals: the list under 100 ms, a new code under 1 ms. `make bench` builds and
// runs it; it works in a drive C and settings folder of its own under the temporary folder and removes them
// at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/client_index.h"
#include "app/data_module.h"
#include "app/days/saved_records.h"
#include "app/meal_record.h"
#include "app/schema.h"
#include "base/folders.h"
#include "services/table_helpers.h"
#include "base/ini_settings.h"
#include "db/components/engine_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/vcl/timer.h"

namespace {

// CLIENTS_BENCH_CLIENTS gives another number of clients, for a quick look.
const Integer kClients = getenv("CLIENTS_BENCH_CLIENTS") ? atoi(getenv("CLIENTS_BENCH_CLIENTS")) : 5000;
constexpr Integer kDaysEach = 50;
// The clients were registered over 50 months from January 2005, 100 a month.
constexpr Integer kClientsPerMonth = 100;
const TDateTime kFirstDay = EncodeDate(2009, 1, 1);

AnsiString ClientCode(Integer i) {
  const Integer month = i / kClientsPerMonth;  // 0 = January 2005
  return Format("01%.2d%.2d%.4d", {5 + month / 12, 1 + month % 12, 1 + i % kClientsPerMonth});
}

// The database: 5,000 clients, each with 50 saved days spread over 200 days, every fifth labelled.
class TBenchClients {
 public:
  TBenchClients() {
    ForceDirectories("C:\\clients_bench\\prog");
    SetProgramFileName("C:\\clients_bench\\prog\\Tavelin.exe");
    const AnsiString db = "C:\\clients_bench\\DBSJ";
    ForceDirectories(db);
    Session()->SetActive(true);
    CreateSchemaTables(db, kDefaultTablePassword);
    Session()->AddPassword(kDefaultTablePassword);
    {
      TROVADATable knj(nullptr);
      knj.SetDatabaseName(db);
      knj.SetTableName("Kdata");
      // Alone on the tables while they are filled: no lock and no write unit per record.
      knj.SetExclusive(true);
      knj.Open();
      TROVADATable ssav(nullptr);
      ssav.SetDatabaseName(db);
      ssav.SetTableName("K_Ssav");
      ssav.SetExclusive(true);
      ssav.Open();
      static const char* const kKana[] = {"ｱｵｷ", "ｶﾄｳ", "ｻﾄｳ", "ﾀﾅｶ", "ﾅｶﾉ", "ﾊﾔｼ", "ﾏﾂﾓﾄ", "ﾔﾏﾀﾞ", "ﾜﾀﾞ"};
      static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
      for (Integer i = 0; i < kClients; ++i) {
        const AnsiString code = ClientCode(i);
        knj.Append();
        knj.FieldByName("Kcode")->SetAsString(code);
        knj.FieldByName("Name")->SetAsString(Format("利用者%d", {i}));
        knj.FieldByName("Yomi")->SetAsString(kKana[i % 9]);
        knj.FieldByName("Sex")->SetAsInteger(i % 2);
        knj.Post();
        for (Integer d = 0; d < kDaysEach; ++d) {
          ssav.Append();
          ssav.FieldByName("Kcode")->SetAsString(code);
          ssav.FieldByName("Sday")->SetAsDateTime(kFirstDay + d * 4 + i % 4);
          if (d % 5 == 0) ssav.FieldByName("LabelStr")->SetAsString("減塩食");
          for (Integer g = 0; g < 5; ++g) ssav.FieldByName(kGroups[g])->SetAsFloat(1 + (i + d + g) % 6);
          ssav.FieldByName("Kcal")->SetAsFloat(1500 + (i * 7 + d) % 900);
          ssav.Post();
        }
      }
      knj.FlushBuffers();
      ssav.FlushBuffers();
    }
    IniWriteStr("D_M1", "AppDBASEDunit", db);
    module_ = std::make_unique<TD_M1>(nullptr);
    KnjChanged = true;
    KnjListUpdate(0);
  }
  ~TBenchClients() {
    module_.reset();
    FreeEngine();
  }

 private:
  std::unique_ptr<TD_M1> module_;
};

// The master list (SavedDayList over every client) as the list's opening reads it, and at a period or label
// change; once after a day saved by the module, which the mirror follows.
void BM_List_Opening(benchmark::State& state) {
  for (auto _ : state) SavedDayList("", "", 0, 0);
  state.counters["lines"] = static_cast<double>(SavedDayLines.Count());
}

void BM_List_Month(benchmark::State& state) {
  for (auto _ : state) SavedDayList("", "", kFirstDay + 130, kFirstDay + 100);
  state.counters["lines"] = static_cast<double>(SavedDayLines.Count());
}

void BM_List_Label(benchmark::State& state) {
  for (auto _ : state) SavedDayList("", "減塩食", 0, 0);
  state.counters["lines"] = static_cast<double>(SavedDayLines.Count());
}

void BM_List_AfterADaySaved(benchmark::State& state) {
  KnjLocateByKcode(ClientCode(kClients / 2));
  TROVADATable* ssav = D_M1->K_SsavTb;
  Integer kcal = 1500;
  for (auto _ : state) {
    ssav->First();
    ssav->Edit();
    ssav->FieldByName("Kcal")->SetAsFloat(++kcal);
    ssav->Post();
    SavedDayList("", "", 0, 0);
  }
  state.counters["lines"] = static_cast<double>(SavedDayLines.Count());
}

// The screen's opening as the first of a run finds it, as Sanshou_Call and the form's activation make it:
// neither table read yet, the client list brought up to date (its walk gives the client codes), the first
// clients' days read through the index.
void FirstOpening(TRy_SanshouF* form) {
  ClientCodes().Forget();
  SavedDays().Forget();
  KnjChanged = true;
  KnjListUpdate(0);
  form->SsavMas_Read("", "", 0, 0);
}

// The part of it that is the client list's: the client table read whole, as Sanshou_Call has it read first
// when a client changed since the list was last made.
void BM_Screen_FirstOpening_ClientList(benchmark::State& state) {
  for (auto _ : state) {
    ClientCodes().Forget();
    KnjChanged = true;
    KnjListUpdate(0);
  }
  state.counters["clients"] = static_cast<double>(KnjList.Count());
}

void BM_Screen_FirstOpening(benchmark::State& state, TRy_SanshouF* form) {
  for (auto _ : state) FirstOpening(form);
  state.counters["lines"] = static_cast<double>(form->ShownCount());
  if (!form->ShowsFirstRowsOnly()) state.SkipWithError("the opening read the whole list");
}

// After that opening, the rest of the day table read in the steps the program takes while it waits for the
// person: the time of all of them, and of the longest one (the longest the person can wait for the screen).
void BM_Screen_StepsAfterTheFirstOpening(benchmark::State& state, TRy_SanshouF* form) {
  double longest = 0;
  Integer steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FirstOpening(form);
    state.ResumeTiming();
    while (form->StepTimer->Enabled()) {
      const auto start = std::chrono::steady_clock::now();
      form->StepTimer->Timer();
      longest = std::max(longest,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      ++steps;
    }
  }
  state.counters["longest_ms"] = longest;
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(form->ShownCount());
  if (form->ShowsFirstRowsOnly() || !SavedDays().Loaded()) state.SkipWithError("the steps did not end");
}

// A label chosen at once after that opening, before any step: the rest of the day table is read then.
void BM_Screen_LabelAtOnceAfterTheFirstOpening(benchmark::State& state, TRy_SanshouF* form) {
  for (auto _ : state) {
    state.PauseTiming();
    FirstOpening(form);
    state.ResumeTiming();
    form->SsavMas_Read("", "減塩食", 0, 0);
  }
  state.counters["lines"] = static_cast<double>(form->ShownCount());
}

// The opening of the whole list with the day table read whole at once, as every first opening did before
// the first rows came alone.
void BM_Screen_WholeReadAtOpening(benchmark::State& state, TRy_SanshouF* form) {
  const Integer saved = TRy_SanshouF::StepReadAbove;
  TRy_SanshouF::StepReadAbove = kClients * kDaysEach;
  for (auto _ : state) FirstOpening(form);
  TRy_SanshouF::StepReadAbove = saved;
  state.counters["lines"] = static_cast<double>(form->ShownCount());
}

// The screen's whole read: the master list, every line split into its fields and written into the grid.
void BM_Screen_Opening(benchmark::State& state, TRy_SanshouF* form) {
  for (auto _ : state) form->SsavMas_Read("", "", 0, 0);
  state.counters["lines"] = static_cast<double>(form->ShownCount());
}

void BM_Screen_Month(benchmark::State& state, TRy_SanshouF* form) {
  for (auto _ : state) form->SsavMas_Read("", "", kFirstDay + 130, kFirstDay + 100);
  state.counters["lines"] = static_cast<double>(form->ShownCount());
}

void BM_Screen_Label(benchmark::State& state, TRy_SanshouF* form) {
  for (auto _ : state) form->SsavMas_Read("", "減塩食", 0, 0);
  state.counters["lines"] = static_cast<double>(form->ShownCount());
}

// A new client's code in a month that already holds 100 clients, as the client master asks for it; once
// after a client saved by the module, once as the first of a run, and once by the scan of the whole table
// that it took before.
void BM_NewClientCode(benchmark::State& state) {
  AnsiString code;
  for (auto _ : state) {
    code = NextKnjCode(1, 8, 6);
    benchmark::DoNotOptimize(code);
  }
  if (code != "0108060101") state.SkipWithError("the month's next code is not 0108060101");
}

void BM_NewClientCode_AfterAClientSaved(benchmark::State& state) {
  TROVADATable* knj = D_M1->Knj_Tb;
  KnjLocateByKcode(ClientCode(kClients / 2));
  Integer n = 0;
  AnsiString code;
  for (auto _ : state) {
    knj->Edit();
    knj->FieldByName("Name")->SetAsString(Format("利用者%d", {++n}));
    knj->Post();
    code = NextKnjCode(1, 8, 6);
    benchmark::DoNotOptimize(code);
  }
  if (code != "0108060101") state.SkipWithError("the month's next code is not 0108060101");
}

// The first code of a run, before anything read the client table (the client list's walk reads it too).
void BM_NewClientCode_FirstOfARun(benchmark::State& state) {
  AnsiString code;
  for (auto _ : state) {
    ClientCodes().Forget();
    code = NextKnjCode(1, 8, 6);
    benchmark::DoNotOptimize(code);
  }
  if (code != "0108060101") state.SkipWithError("the month's next code is not 0108060101");
}

void BM_NewClientCode_ByScan(benchmark::State& state) {
  AnsiString code;
  for (auto _ : state) {
    code = NextFreeCode(D_M1->Knj_Tb, "Kcode", 1, 8, 6, 4);
    benchmark::DoNotOptimize(code);
  }
  if (code != "0108060101") state.SkipWithError("the month's next code is not 0108060101");
}

}  // namespace

int main(int argc, char** argv) {
  char scratch[] = "/tmp/clients_bench_XXXXXX";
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
    TBenchClients clients;
    fprintf(stderr, "client_records_bench: %d clients of %d days made in %.1f s\n", kClients, kDaysEach,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    auto form = std::make_unique<TRy_SanshouF>(nullptr);
    // The first list of a run reads both tables whole; the later ones only what changed since.
    const auto first = std::chrono::steady_clock::now();
    SavedDayList("", "", 0, 0);
    fprintf(stderr, "client_records_bench: the first list of the run took %.0f ms\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count());
    // The list must be there whole, or the times say nothing.
    if (SavedDayLines.Count() != kClients * kDaysEach) {
      fprintf(stderr, "client_records_bench: %d of %d lines read\n", static_cast<int>(SavedDayLines.Count()),
              kClients * kDaysEach);
      status = 1;
    } else {
      benchmark::RegisterBenchmark("BM_List_Opening", BM_List_Opening)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_List_Month", BM_List_Month)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_List_Label", BM_List_Label)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_List_AfterADaySaved", BM_List_AfterADaySaved)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Screen_FirstOpening", BM_Screen_FirstOpening, form.get())
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Screen_FirstOpening_ClientList", BM_Screen_FirstOpening_ClientList)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Screen_StepsAfterTheFirstOpening", BM_Screen_StepsAfterTheFirstOpening,
                                   form.get())
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Screen_LabelAtOnceAfterTheFirstOpening",
                                   BM_Screen_LabelAtOnceAfterTheFirstOpening, form.get())
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Screen_WholeReadAtOpening", BM_Screen_WholeReadAtOpening, form.get())
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Screen_Opening", BM_Screen_Opening, form.get())->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Screen_Month", BM_Screen_Month, form.get())->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Screen_Label", BM_Screen_Label, form.get())->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_NewClientCode", BM_NewClientCode)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_NewClientCode_AfterAClientSaved", BM_NewClientCode_AfterAClientSaved)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_NewClientCode_FirstOfARun", BM_NewClientCode_FirstOfARun)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_NewClientCode_ByScan", BM_NewClientCode_ByScan)->Unit(benchmark::kMicrosecond);
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
    form.reset();
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
