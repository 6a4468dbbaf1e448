// What one record write costs on a table in a folder: a post (append) with a unique primary index, a
// secondary index and, in one variant, a memo of 200 bytes; an edit that moves one key; a delete; and appends
// through an exclusive open, flushed every 100 records. Each write is a whole write unit as a program makes
// it (write lock, record, keys, BLOB, flush), so the figures include what makes the unit survive a killed
// process. Run by hand: build with -DTAVELIN_BENCH=ON, then bench/table_write_bench.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/storage/blob_file.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/files.h"

namespace {

using cursor_test::Field;

// An engine, a session and a database on a fresh folder of drive C (its own, below the system's temporary
// folder), with the table "Posts": Id integer (primary), Name string 20 (secondary "ByName"), Memo.
class TBenchTable {
 public:
  explicit TBenchTable(bool Exclusive) {
    static int counter = 0;
    host_ = std::filesystem::temp_directory_path().string() + "/table_write_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(host_ + "/drive_c");
    setenv("ZIMRA_DRIVE_C", (host_ + "/drive_c").c_str(), 1);
    InstallDataTableFactory();
    session_ = engine_.CreateSession();
    const AnsiString folder = "C:\\t" + std::to_string(++counter) + "\\";
    ForceDirectories(folder);
    database_ = session_->OpenDataDirectory("Bench", folder);

    TDataCursor creator(database_);
    creator.SetTableName("Posts");
    creator.Exclusive = true;
    std::vector<TFieldDescriptor> fields = {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 20),
                                            Field(3, "Memo", ftBlob, 0, fstMemo)};
    std::vector<TIndexDescriptor> descriptors(kIndexSlotCount);
    descriptors[0].SetUnique(true);
    descriptors[0].SetFieldNumber(0, 1);
    descriptors[1].SetName("ByName");
    descriptors[1].SetFieldNumber(0, 2);
    TCharSet none;
    creator.CreateTable(0, 0, false, descriptors.data(), 1, fields.data(), static_cast<Integer>(fields.size()), true,
                        none, none, nullptr, -1, 512, 4096, "", "", false, 0);
    cursor_ = std::make_unique<TDataCursor>(database_);
    cursor_->SetTableName("Posts");
    cursor_->Exclusive = Exclusive;
    cursor_->OpenCursor();
    record_.assign(static_cast<size_t>(cursor_->RecordSize), 0);
  }
  ~TBenchTable() {
    cursor_->CloseCursor(true);
    cursor_.reset();
    engine_.FreeSessions();
    std::error_code ignored;
    std::filesystem::remove_all(host_, ignored);
  }

  void Append(Integer Id, bool WithMemo) {
    TDataCursor& c = *cursor_;
    c.InitRecord(record_.data());
    c.PutField(1, record_.data(), false, false, &Id);
    const AnsiString name = "N" + std::to_string((Id * 7919) % 100003);
    c.PutField(2, record_.data(), false, false, name.c_str());
    if (WithMemo) {
      const std::string memo(200, static_cast<char>('a' + Id % 26));
      Integer size = -1;
      c.OpenBlob(3, record_.data(), false, size, false, false, kBlobOpenWrite);
      c.PutBlob(3, record_.data(), false, static_cast<Integer>(memo.size()), memo.data(), 0);
    }
    c.AppendRecord(record_.data(), true, false, false, false, true);
    if (WithMemo) c.FreeAllBlobs(true, false);
  }

  TDataCursor& Cursor() { return *cursor_; }
  std::vector<Byte>& Record() { return record_; }

 private:
  std::string host_;
  TDataEngine engine_;
  TDataSession* session_ = nullptr;
  TDataDirectory* database_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
  std::vector<Byte> record_;
};

void BM_AppendShared(benchmark::State& state) {
  TBenchTable table(false);
  Integer id = 0;
  for (auto _ : state) table.Append(++id, false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendShared);

void BM_AppendSharedWithMemo(benchmark::State& state) {
  TBenchTable table(false);
  Integer id = 0;
  for (auto _ : state) table.Append(++id, true);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendSharedWithMemo);

// Edits the Name of one of 2,000 records in turn: the record and both keys of the secondary index move.
void BM_ModifyShared(benchmark::State& state) {
  TBenchTable table(false);
  for (Integer id = 1; id <= 2000; ++id) table.Append(id, false);
  TDataCursor& c = table.Cursor();
  std::vector<Byte>& r = table.Record();
  Integer turn = 0;
  c.SetToBegin();
  for (auto _ : state) {
    if (c.GetNextRecord(r.data()) != 0) {
      c.SetToBegin();
      c.GetNextRecord(r.data());
    }
    c.GetCurrentRecord(r.data(), true);
    const AnsiString name = "M" + std::to_string(++turn);
    c.PutField(2, r.data(), false, false, name.c_str());
    c.ModifyRecord(r.data(), true, false, false);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModifyShared);

// Deletes the first record of the primary index; the table is refilled outside the timing.
void BM_DeleteShared(benchmark::State& state) {
  TBenchTable table(false);
  TDataCursor& c = table.Cursor();
  std::vector<Byte>& r = table.Record();
  Integer next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (c.GetTableRecordCount() == 0) {
      for (Integer i = 0; i < 1000; ++i) table.Append(++next, false);
    }
    c.SetToBegin();
    c.GetNextRecord(r.data());
    state.ResumeTiming();
    c.DeleteRecord(r.data(), false);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeleteShared);

// Appends through an exclusive open; every 100th append is followed by a forced flush, the write unit of an
// exclusive table.
void BM_AppendExclusiveFlushEvery100(benchmark::State& state) {
  TBenchTable table(true);
  Integer id = 0;
  for (auto _ : state) {
    table.Append(++id, true);
    if (id % 100 == 0) table.Cursor().FlushBuffers(true, false, true, true, true);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendExclusiveFlushEvery100);

}  // namespace

BENCHMARK_MAIN();
