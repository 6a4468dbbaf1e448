// A table filter prepared once and evaluated over a few thousand records held in memory, the way a cursor
// runs it: the benchmark counts every heap allocation made while the records are evaluated and reports them
// per record beside the time, so that a filter that allocates for each record shows at once (the run is
// marked failed then). Run by hand: build with -DTAVELIN_BENCH=ON, then bench/expr_filter_bench; with
// EXPR_BENCH_TRAP set the first such allocation aborts, so that a debugger shows where it was made.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_evaluator.h"
#include "db/expr/expression_parser.h"
#include "db/expr/expression_prepare.h"
#include "db/expr/expression_verifier.h"
#include "db/storage/engine_numbers.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"

namespace {

std::atomic<long long> g_allocations{0};
bool g_trap = false;

// Kept out of line, so that the compiler never sees a block of operator new reach free() directly.
[[gnu::noinline]] void* TakeBlock(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_trap) std::abort();
  return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void GiveBlock(void* p) { std::free(p); }

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = TakeBlock(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { GiveBlock(p); }
void operator delete[](void* p) noexcept { GiveBlock(p); }
void operator delete(void* p, std::size_t) noexcept { GiveBlock(p); }
void operator delete[](void* p, std::size_t) noexcept { GiveBlock(p); }

namespace {

// The record layout: per field a NULL-flag byte (1 = has a value) and the value's bytes.
struct TBenchField {
  const char* name;
  Byte type;
  Byte subtype;
  Integer size;
  Byte scale;
  Integer offset;
};

TBenchField g_fields[] = {
    {"Name", kTypeString, 0, 21, 0, 0},  {"Code", kTypeString, 0, 5, 0, 0}, {"Qty", kTypeInteger, 0, 4, 0, 0},
    {"Price", kTypeFloat, 0, 8, 0, 0},   {"Amount", kTypeBcd, 0, 34, 2, 0}, {"Day", kTypeDate, 0, 4, 0, 0},
};
constexpr int kFieldCount = sizeof g_fields / sizeof g_fields[0];
Integer g_record_size = 0;

void LayOutFields() {
  Integer offset = 0;
  for (TBenchField& f : g_fields) {
    f.offset = offset;
    offset += 1 + f.size;
  }
  g_record_size = offset;
}

bool ResolveBenchColumn(TObject*, TExpToken* column) {
  for (int i = 0; i < kFieldCount; ++i) {
    if (SameText(g_fields[i].name, column->Name)) {
      column->FieldNumber = static_cast<SmallInt>(i + 1);
      column->DataType = g_fields[i].type;
      column->SubType = g_fields[i].subtype;
      column->SetDataSize(g_fields[i].size);
      column->Scale = g_fields[i].scale;
      return true;
    }
  }
  return false;
}

void ReadBenchColumn(void*, const Byte* record, TExpToken* column) {
  const TBenchField& f = g_fields[column->FieldNumber - 1];
  column->IsNull = record[f.offset] ? 0 : 1;
  std::memcpy(column->Value(), record + f.offset + 1, static_cast<size_t>(f.size));
}

template <typename T>
void Put(std::vector<Byte>& record, int field, T value) {
  record[static_cast<size_t>(g_fields[field].offset)] = 1;
  std::memcpy(record.data() + g_fields[field].offset + 1, &value, sizeof value);
}

void PutText(std::vector<Byte>& record, int field, const std::string& text) {
  record[static_cast<size_t>(g_fields[field].offset)] = text.empty() ? 0 : 1;
  std::memcpy(record.data() + g_fields[field].offset + 1, text.c_str(), text.size() + 1);
}

std::vector<std::vector<Byte>> MakeRecords(int count) {
  static const char* const kNames[] = {"Smith", "Smithers", "Jones", "Smyth", "Brown", "Smile"};
  static const char* const kCodes[] = {"A", "B", "C", "D"};
  const Integer first_day = DateTimeToTimeStamp(EncodeDate(2008, 6, 1)).Date;
  std::vector<std::vector<Byte>> records;
  for (int i = 0; i < count; ++i) {
    std::vector<Byte> r(static_cast<size_t>(g_record_size), 0);
    PutText(r, 0, kNames[i % 6]);
    PutText(r, 1, kCodes[i % 4]);
    if (i % 17 != 0) Put<Integer>(r, 2, i % 50);  // every 17th quantity is NULL
    Put<double>(r, 3, (i % 400) * 1.25);
    TBcd amount;
    CurrencyToBcdValue(2, amount, Currency{static_cast<Int64>(i % 300) * 100});
    Put<TBcd>(r, 4, amount);
    Put<Integer>(r, 5, first_day + i % 365);
    records.push_back(std::move(r));
  }
  return records;
}

constexpr const char* kFilter =
    "Qty > 10 AND Name = 'Smi*' AND Price * 2 < 500.5 AND Day >= '2009-01-01' AND Code IN ('A', 'B') "
    "AND Amount > 1.5 AND NOT (Qty BETWEEN 20 AND 25) AND Name LIKE 'S%h%'";

void BM_PreparedFilterOverRecords(benchmark::State& state) {
  LayOutFields();
  const std::vector<std::vector<Byte>> records = MakeRecords(static_cast<int>(state.range(0)));
  TExpressionParser parser(nullptr);
  parser.ContextName = "filter expression";
  TExpressionVerifier verifier(nullptr);
  verifier.ContextName = "filter expression";
  verifier.SetColumnResolver(nullptr, &ResolveBenchColumn);
  TExpToken* tree = parser.ParseFilter(kFilter);
  verifier.Verify(tree, true, false);
  TExpToken* filter = PrepareExpression(tree, nullptr, &ReadBenchColumn, 0, false, false);

  long long allocations = 0;
  long long evaluated = 0;
  long long matches = 0;
  for (auto _ : state) {
    const long long before = g_allocations.load(std::memory_order_relaxed);
    g_trap = std::getenv("EXPR_BENCH_TRAP") != nullptr;
    for (const std::vector<Byte>& record : records) {
      EvaluateExpression(filter, record.data(), nullptr, &ReadBenchColumn, 0);
      matches += (!filter->IsNull && filter->Value()[0] != 0) ? 1 : 0;
    }
    g_trap = false;
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    evaluated += static_cast<long long>(records.size());
  }
  state.SetItemsProcessed(evaluated);
  state.counters["allocations_per_record"] =
      benchmark::Counter(evaluated ? static_cast<double>(allocations) / static_cast<double>(evaluated) : 0.0);
  state.counters["matches_per_pass"] =
      benchmark::Counter(static_cast<double>(matches) / static_cast<double>(std::max<long long>(state.iterations(), 1)));
  if (allocations != 0) state.SkipWithError("the prepared filter allocated memory while evaluating records");
  FreeExpressionTree(filter);
  FreeExpressionTree(tree);
}

BENCHMARK(BM_PreparedFilterOverRecords)->Arg(4000);

}  // namespace

BENCHMARK_MAIN();
