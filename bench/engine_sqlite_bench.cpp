// The engine beside SQLite on the programs' own workload and road, in one run on the same rows: appends
// (W1), keyed lookups (W2), a client's month as a range (W3, the day also as a date under an end key of
// three fields), filtered counts (W4), opening the database (W5) and a client's rows walked through a filter
// on its code (W6), in tables of 10, 50 and 250 clients whose rows of a day lie side by side, so that one
// client's rows lie the more apart the more clients share the table. The engine runs at its default buffer settings, as both programs do, and appends through the table
// component's Append and Post, as their data modules do; the appends through the cursor under the component
// (an import's road) are extra rows. Each workload runs five times, the two sides in turn (their order
// swapped every run, so that a machine that slows down or speeds up meanwhile weighs on both alike); a row's
// ratio is the median of the five ratios engine time / SQLite time. Both sides must give the same answer to
// every workload, else the run fails. The appends in one transaction are also timed at 10k, 20k and 40k rows,
// to show that their cost grows in proportion to the rows, and run once more on each side for the memory they
// take at their peak. The reading workloads (W2 to W4) run on one table that each side keeps open all along,
// as the programs keep theirs; W5 opens it anew each time, in new processes started from this program (as a
// program starts) and inside the running engine.
//
//   engine_sqlite_bench [--runs N] [--rows N] [--only W]... [--cpu] [--folder DIR] [--keep]
//
// --only runs the workloads whose name starts with W (W1, W4, ...), for profiling one of them; given more than
// once, the workloads of every W run, in their usual order (W3 before W4 leaves the caches as a whole run
// does). --cpu times the processor time used instead of the wall clock (steadier on a machine others load;
// for the new processes, theirs). DIR (default: a new folder under $TMPDIR or /tmp) holds both databases; it
// is removed at the end unless --keep is given.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_side.h"

namespace {

// The processes a W5 run starts on each side, and the opens inside the running engine.
constexpr int kOpenProcesses = 20;
constexpr int kOpensInProcess = 200;
// The hidden option that makes this program a W5 child: --open-child SIDE FOLDER TABLE.
const char* const kOpenChild = "--open-child";

const char* const kAppendTable = "appended";
const char* const kReadTable = "meals";
// The same rows with the day as a date (W3's second row).
const char* const kDatedTable = "dated_meals";
// The client walks' tables: as many rows kept by 10, 50 and 250 clients, 20 dishes a day (W6), and how many
// clients' rows each run walks (20,000 rows at every spacing).
const int kWalkClients[] = {10, 50, 250};
const int kClientsWalked[] = {2, 10, 50};

struct TOptions {
  int Runs = 5;
  int Rows = 100000;
  std::vector<std::string> Only;  // empty: every workload
  bool Cpu = false;
  std::string Folder;
  bool Keep = false;
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--runs" && hasValue) {
      o.Runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--rows" && hasValue) {
      o.Rows = std::max(1000, std::atoi(argv[++i]));
    } else if (a == "--only" && hasValue) {
      o.Only.push_back(argv[++i]);
    } else if (a == "--folder" && hasValue) {
      o.Folder = argv[++i];
    } else if (a == "--cpu") {
      o.Cpu = true;
    } else if (a == "--keep") {
      o.Keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--rows N] [--only W]... [--cpu] [--folder DIR] [--keep]\n", argv[0]);
      std::exit(64);
    }
  }
  return o;
}

std::string NewFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tavelin_bench_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a folder from " + pattern);
  return name.data();
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(const std::function<void()>& Work, bool Cpu) {
  if (Cpu) {
    const double start = CpuSeconds();
    Work();
    return CpuSeconds() - start;
  }
  const auto start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's resident memory now and at its peak since ResetPeakMemory, in bytes (0 where the system does
// not tell).
long long StatusKiB(const char* Field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long long kib = 0;
  const size_t length = std::strlen(Field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, Field, length) == 0) kib = std::atoll(line + length);
  }
  std::fclose(status);
  return kib;
}
double ResidentBytes() { return static_cast<double>(StatusKiB("VmRSS:")) * 1024; }
double PeakBytes() { return static_cast<double>(StatusKiB("VmHWM:")) * 1024; }
void ResetPeakMemory() {
  // What the heap keeps of freed memory goes back first, so that the next peak is the run's own.
  malloc_trim(0);
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return;
  std::fputs("5", refs);
  std::fclose(refs);
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 == 1 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// One row of the table: the times of each run on both sides.
struct TRow {
  std::string Name;
  double Goal = 0;  // 0: no goal (shown only)
  std::vector<double> Engine, Sqlite;
  // The memory each run took at its peak above what the process held before it, in bytes, when measured.
  std::vector<double> EnginePeak, SqlitePeak;

  double MedianRatio() const {
    std::vector<double> ratios;
    for (size_t i = 0; i < Engine.size(); ++i) ratios.push_back(Engine[i] / std::max(Sqlite[i], 1e-9));
    return Median(ratios);
  }
};

class TBench {
 public:
  TBench(const TOptions& Options, TBenchSide& EngineSide, TBenchSide& SqliteSide)
      : FOptions(Options), FEngine(EngineSide), FSqlite(SqliteSide) {
    FWork = MakeWorkload(Options.Rows, 100000, 1000, 200, 20);
    for (size_t i = 0; i < std::size(kWalkClients); ++i) {
      FClientTables.push_back(MakeClientTable(kWalkClients[i], Options.Rows, kClientsWalked[i]));
    }
  }

  int Run() {
    std::printf("%zu rows of %d clients over %zu days; %d runs; %s time; folder %s\n", FWork.Rows.size(),
                kBenchClients, FWork.Rows.size() / (kBenchClients * kBenchDishesPerDay), FOptions.Runs,
                FOptions.Cpu ? "processor" : "wall-clock", FOptions.Folder.c_str());
    const size_t n = FWork.Rows.size();
    TRow& oneTransaction = AddRow("W1 " + Thousands(n) + " appends in one transaction (Append/Post)", 1.0);
    TRow& perThousand = AddRow("W1 appends, 1,000 rows a transaction (Append/Post)", 1.0);
    TRow& exclusive = AddRow("W1 exclusive table, then FlushBuffers (SQLite FULL)", 1.0);
    TRow& lookups = AddRow("W2 " + Thousands(FWork.Lookups.size()) + " random FindKey on the primary key", 1.0);
    TRow& months = AddRow("W3 " + Thousands(FWork.Months.size()) + " ranges of one client's month", 1.0);
    TRow& datedMonths = AddRow("W3 the same, the day a date, the end key of three fields", 1.0);
    TRow& indexedAnd = AddRow("W4 filtered count, indexed field and one more condition", 1.2);
    TRow& indexed = AddRow("W4 filtered count, field indexed", 1.0);
    TRow& scan = AddRow("W4 filtered count, field not indexed (full scan)", 1.0);
    TRow& newProcess = AddRow("W5 a new process opens the database, reads the first record", 1.0);
    TRow& open = AddRow("W5 open and read the first record inside a running engine", 2.0);
    std::vector<TRow*> walks;
    for (const TClientTable& t : FClientTables) {
      const int perClient = static_cast<int>(t.Rows.size()) / t.Clients;
      walks.push_back(&AddRow("W6 a client's rows by a filter on its code, " + std::to_string(t.Clients) +
                                  " clients (" + Thousands(static_cast<size_t>(perClient)) + " rows, " +
                                  Thousands(static_cast<size_t>(t.Clients * kClientTableDishesPerDay)) +
                                  " apart)",
                              1.5));
    }
    TRow& cursorOne = AddRow("W1 " + Thousands(n) + " appends in one transaction (cursor)", 0);
    TRow& cursorThousand = AddRow("W1 appends, 1,000 rows a transaction (cursor)", 0);
    TRow& cursorExclusive = AddRow("W1 exclusive table, then FlushBuffers (cursor)", 0);
    std::vector<size_t> scales;
    for (size_t s : {size_t{10000}, size_t{20000}, size_t{40000}}) {
      if (s < n) scales.push_back(s);
    }
    std::vector<TRow> scaleRows;
    for (size_t s : scales) {
      TRow row;
      row.Name = "W1 " + Thousands(s) + " appends in one transaction (Append/Post)";
      scaleRows.push_back(row);
    }

    for (int run = 0; run < FOptions.Runs; ++run) {
      std::fprintf(stderr, "appends, run %d of %d\n", run + 1, FOptions.Runs);
      FSwapped = run % 2 == 1;
      const TAppendRoad dataset = TAppendRoad::Dataset;
      TimeAppends(oneTransaction, FWork.Rows, TAppendMode::OneTransaction, dataset);
      TimeAppends(perThousand, FWork.Rows, TAppendMode::ThousandPerCommit, dataset);
      TimeAppends(exclusive, FWork.Rows, TAppendMode::ExclusiveFlush, dataset);
      for (size_t i = 0; i < scales.size(); ++i) {
        TimeAppends(scaleRows[i], FirstRows(FWork, scales[i]), TAppendMode::OneTransaction, dataset);
      }
      const TAppendRoad cursor = TAppendRoad::Cursor;
      TimeAppends(cursorOne, FWork.Rows, TAppendMode::OneTransaction, cursor);
      TimeAppends(cursorThousand, FWork.Rows, TAppendMode::ThousandPerCommit, cursor);
      TimeAppends(cursorExclusive, FWork.Rows, TAppendMode::ExclusiveFlush, cursor);
    }
    MeasureAppendPeak(oneTransaction, FWork.Rows);
    for (size_t i = 0; i < scales.size(); ++i) MeasureAppendPeak(scaleRows[i], FirstRows(FWork, scales[i]));

    // The reading workloads share one table of all the rows on each side, open all along as the programs keep
    // their tables open.
    const bool readsSelected = FOptions.Only.empty() || std::any_of(FOptions.Only.begin(), FOptions.Only.end(),
                                                                      [](const std::string& w) {
                                                                        return w.compare(0, 2, "W1") != 0;
                                                                      });
    if (!readsSelected) return Finish(scaleRows, scales, n);
    const auto fill = [&](const char* Table, const std::vector<TMealRow>& Rows, bool Dated) {
      for (TBenchSide* side : {&FEngine, &FSqlite}) {
        side->CreateEmptyTable(Table, Dated);
        Check(side->Append(Table, Rows, TAppendMode::OneTransaction, TAppendRoad::Cursor),
              static_cast<std::int64_t>(Rows.size()), std::string("rows of ") + Table, side);
      }
    };
    std::vector<std::string> tables = {kReadTable};
    fill(kReadTable, FWork.Rows, false);
    if (Selected(datedMonths)) {
      fill(kDatedTable, FWork.Rows, true);
      tables.push_back(kDatedTable);
    }
    for (size_t i = 0; i < FClientTables.size(); ++i) {
      if (!Selected(*walks[i])) continue;
      const std::string name = ClientTableName(FClientTables[i]);
      fill(name.c_str(), FClientTables[i].Rows, false);
      tables.push_back(name);
    }
    for (TBenchSide* side : {&FEngine, &FSqlite}) {
      for (const std::string& t : tables) side->OpenTable(t);
    }
    const auto use = [&](const std::string& Table) {
      for (TBenchSide* side : {&FEngine, &FSqlite}) side->UseTable(Table);
    };
    for (int run = 0; run < FOptions.Runs; ++run) {
      std::fprintf(stderr, "reads, run %d of %d\n", run + 1, FOptions.Runs);
      FSwapped = run % 2 == 1;
      use(kReadTable);
      Time(lookups, [&](TBenchSide& s) { return s.FindKeys(FWork.Lookups); });
      Time(months, [&](TBenchSide& s) { return s.ReadMonths(FWork.Months); });
      Time(indexedAnd, [&](TBenchSide& s) { return s.CountDishMeals(FWork.DishMeals); });
      Time(indexed, [&](TBenchSide& s) { return s.CountDishes(FWork.Dishes); });
      Time(scan, [&](TBenchSide& s) { return s.CountAmountsAbove(FWork.AmountLimits); });
      if (Selected(datedMonths)) {
        use(kDatedTable);
        Time(datedMonths, [&](TBenchSide& s) { return s.ReadMonths(FWork.Months); });
      }
      for (size_t i = 0; i < FClientTables.size(); ++i) {
        if (!Selected(*walks[i])) continue;
        use(ClientTableName(FClientTables[i]));
        Time(*walks[i], [&](TBenchSide& s) { return s.WalkClients(FClientTables[i].Codes); });
      }
    }
    FEngine.CloseTable();
    FSqlite.CloseTable();
    for (int run = 0; run < FOptions.Runs; ++run) {
      FSwapped = run % 2 == 1;
      TimeProcesses(newProcess);
      Time(open, [&](TBenchSide& s) { return s.OpenAndReadFirst(kReadTable, kOpensInProcess); });
    }
    return Finish(scaleRows, scales, n);
  }

 private:
  int Finish(const std::vector<TRow>& ScaleRows, const std::vector<size_t>& Scales, size_t N) {
    PrintTable();
    PrintScaling(ScaleRows, Scales, FRows.front(), N);
    return FFailures == 0 ? 0 : 2;
  }

  static std::string ClientTableName(const TClientTable& Table) {
    return "clients_" + std::to_string(Table.Clients);
  }

  TRow& AddRow(const std::string& Name, double Goal) {
    FRows.emplace_back();
    FRows.back().Name = Name;
    FRows.back().Goal = Goal;
    return FRows.back();
  }

  static std::string Thousands(size_t N) {
    std::string digits = std::to_string(N);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return digits;
  }

  void Check(std::int64_t Got, std::int64_t Expected, const std::string& What, TBenchSide* Side) {
    if (Got == Expected) return;
    std::fprintf(stderr, "%s: %s gave %lld, expected %lld\n", Side->Name(), What.c_str(),
                 static_cast<long long>(Got), static_cast<long long>(Expected));
    ++FFailures;
  }

  // Times Work on both sides (in this run's order) and checks that both give the same answer.
  // Times Work on both sides (in this run's order) and checks that both give the same answer.
  void Time(TRow& Row, const std::function<std::int64_t(TBenchSide&)>& Work) {
    if (!Selected(Row)) return;
    std::int64_t answers[2] = {0, 0};
    double times[2] = {0, 0};
    TBenchSide* sides[2] = {&FEngine, &FSqlite};
    for (int k = 0; k < 2; ++k) {
      const int i = FSwapped ? 1 - k : k;
      times[i] = Seconds([&] { answers[i] = Work(*sides[i]); }, FOptions.Cpu);
    }
    Check(answers[0], answers[1], Row.Name + " (against SQLite)", &FEngine);
    Row.Engine.push_back(times[0]);
    Row.Sqlite.push_back(times[1]);
  }

  // The memory the appends of Rows in one transaction take at their peak on each side, in a run of their own
  // after the timed ones (giving memory back to the system before a timed run would make it pay for taking
  // it again).
  void MeasureAppendPeak(TRow& Row, const std::vector<TMealRow>& Rows) {
    if (!Selected(Row)) return;
    TBenchSide* sides[2] = {&FEngine, &FSqlite};
    std::vector<double>* peaks[2] = {&Row.EnginePeak, &Row.SqlitePeak};
    for (int i = 0; i < 2; ++i) {
      sides[i]->CreateEmptyTable(kAppendTable);
      ResetPeakMemory();
      const double before = ResidentBytes();
      sides[i]->Append(kAppendTable, Rows, TAppendMode::OneTransaction, TAppendRoad::Dataset);
      peaks[i]->push_back(std::max(0.0, PeakBytes() - before));
    }
  }

  // W5 in new processes: this program started kOpenProcesses times on each side (in this run's order), each
  // opening the database and reading the first record; times from the start of each process to its end, or
  // the processor time the processes used.
  void TimeProcesses(TRow& Row) {
    if (!Selected(Row)) return;
    std::int64_t answers[2] = {0, 0};
    double times[2] = {0, 0};
    const char* sides[2] = {"engine", "sqlite"};
    for (int k = 0; k < 2; ++k) {
      const int i = FSwapped ? 1 - k : k;
      for (int p = 0; p < kOpenProcesses; ++p) {
        const TChildRun child = RunOpenChild(sides[i]);
        answers[i] += child.Answer;
        times[i] += FOptions.Cpu ? child.CpuSeconds : child.WallSeconds;
      }
    }
    Check(answers[0], answers[1], Row.Name + " (against SQLite)", &FEngine);
    Row.Engine.push_back(times[0]);
    Row.Sqlite.push_back(times[1]);
  }

  struct TChildRun {
    std::int64_t Answer = 0;
    double WallSeconds = 0;
    double CpuSeconds = 0;
  };

  TChildRun RunOpenChild(const char* Side) {
    static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe for a W5 process");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string table = kReadTable;
    std::vector<char*> args = {const_cast<char*>(self.c_str()), const_cast<char*>(kOpenChild),
                               const_cast<char*>(Side), const_cast<char*>(FOptions.Folder.c_str()),
                               const_cast<char*>(table.c_str()), nullptr};
    TChildRun run;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start " + self);
    }
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error(std::string("the W5 process of ") + Side + " failed");
    }
    run.Answer = std::atoll(text.c_str());
    return run;
  }

  bool Selected(const TRow& Row) const {
    if (FOptions.Only.empty()) return true;
    return std::any_of(FOptions.Only.begin(), FOptions.Only.end(),
                       [&](const std::string& w) { return Row.Name.compare(0, w.size(), w) == 0; });
  }

  void TimeAppends(TRow& Row, const std::vector<TMealRow>& Rows, TAppendMode Mode, TAppendRoad Road) {
    if (!Selected(Row)) return;
    FEngine.CreateEmptyTable(kAppendTable);
    FSqlite.CreateEmptyTable(kAppendTable);
    Time(Row, [&](TBenchSide& s) {
      const std::int64_t count = s.Append(kAppendTable, Rows, Mode, Road);
      Check(count, static_cast<std::int64_t>(Rows.size()), Row.Name + " (rows in the table)", &s);
      return count;
    });
  }

  void PrintTable() {
    std::printf("\n%-72s %10s %10s %7s %6s\n", "workload (median of runs)", "engine ms", "SQLite ms", "ratio",
                "goal");
    for (const TRow& r : FRows) {
      if (r.Engine.empty()) continue;
      const double ratio = r.MedianRatio();
      if (r.Goal == 0) {
        std::printf("%-72s %10.1f %10.1f %6.2fx\n", r.Name.c_str(), Median(r.Engine) * 1000,
                    Median(r.Sqlite) * 1000, ratio);
        continue;
      }
      std::printf("%-72s %10.1f %10.1f %6.2fx %5.1fx %s\n", r.Name.c_str(), Median(r.Engine) * 1000,
                  Median(r.Sqlite) * 1000, ratio, r.Goal, ratio <= r.Goal ? "ok" : "OVER");
    }
  }

  void PrintScaling(const std::vector<TRow>& Rows, const std::vector<size_t>& Sizes, const TRow& Full, size_t N) {
    std::printf("\n%-62s %10s %10s %13s %8s %8s\n", "appends in one transaction, by size", "engine ms",
                "SQLite ms", "engine ms/10k", "eng B/r", "SQL B/r");
    for (size_t i = 0; i <= Rows.size(); ++i) {
      const TRow& r = i < Rows.size() ? Rows[i] : Full;
      if (r.Engine.empty()) continue;
      const size_t size = i < Rows.size() ? Sizes[i] : N;
      const double engine = Median(r.Engine) * 1000;
      // The peak memory of the run above what the process held before it, per appended row.
      const double rows = static_cast<double>(size);
      std::printf("%-62s %10.1f %10.1f %13.1f %8.0f %8.0f\n", r.Name.c_str(), engine, Median(r.Sqlite) * 1000,
                  engine * 10000.0 / rows, r.EnginePeak.empty() ? 0.0 : Median(r.EnginePeak) / rows,
                  r.SqlitePeak.empty() ? 0.0 : Median(r.SqlitePeak) / rows);
    }
  }

  const TOptions& FOptions;
  TBenchSide& FEngine;
  TBenchSide& FSqlite;
  TWorkload FWork;
  std::vector<TClientTable> FClientTables;  // W6's tables, one for each spacing of a client's rows
  std::deque<TRow> FRows;  // rows are handed out by reference while more are added
  bool FSwapped = false;
  int FFailures = 0;
};

}  // namespace

// A W5 process: the side's database opened, the first record read, its answer printed, as a program that
// starts and shows its first record.
int OpenChild(const std::string& Side, const std::string& Folder, const std::string& Table) {
  try {
    auto side = Side == "engine" ? MakeEngineSide(Folder) : MakeSqliteSide(Folder);
    std::printf("%lld\n", static_cast<long long>(side->OpenAndReadFirst(Table, 1)));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], kOpenChild) == 0) return OpenChild(argv[2], argv[3], argv[4]);
  TOptions options = ParseOptions(argc, argv);
  const bool madeFolder = options.Folder.empty();
  int result = 1;
  try {
    if (madeFolder) options.Folder = NewFolder();
    std::filesystem::create_directories(options.Folder);
    options.Folder = std::filesystem::canonical(options.Folder).string();
    {
      auto engine = MakeEngineSide(options.Folder);
      auto sqlite = MakeSqliteSide(options.Folder);
      result = TBench(options, *engine, *sqlite).Run();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  if (!options.Keep && madeFolder && !options.Folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(options.Folder, ignored);
  }
  return result;
}
