// Journals a killed writer left beside a table, as damaged as a disk may leave them: the input is the
// journal file, rolled back over three small table files on disk.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "db/storage/base_file.h"
#include "db/storage/engine_file.h"
#include "db/storage/table_journal.h"
#include "platform/os/plain_file.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"

namespace {

// Puts three table files into a known state, lays a journal beside them and lets the engine roll
// it back. The one TTableFiles holds the open files, their expected bytes and the journal's path,
// and both entry points share it. Reset must come first in each round, because a recovery or a
// seed's writes leave the files changed.
struct TTableFiles {
  std::unique_ptr<TEngineFile> Files[kJournalFileCount];
  std::vector<Byte> Contents[kJournalFileCount];
  std::string Journal;

  TTableFiles() {
    const AnsiString folder = "C:\\fuzz_journal\\";
    ForceDirectories(folder);
    const char* names[] = {"t.dat", "t.idx", "t.blb"};
    for (Integer i = 0; i < kJournalFileCount; ++i) {
      Files[i] = std::make_unique<TEngineFile>();
      Files[i]->FileName = folder + names[i];
      // The lengths are 1500, 2000 and 2500 bytes; the seed offsets below are chosen against them.
      Contents[i].resize(static_cast<size_t>(1500 + 500 * i));
      for (size_t k = 0; k < Contents[i].size(); ++k) Contents[i][k] = static_cast<Byte>(k * 7 + i);
      // Contents is not written here, so the files hold the pattern only after Reset.
      Files[i]->CreateFile();
    }
    Journal = TTableJournal::HostNameFor(Files[0]->FileName);
  }
  void Reset() {
    for (Integer i = 0; i < kJournalFileCount; ++i) {
      TFileAccessGuard guard(*Files[i]);
      Files[i]->Seek(kSeekBegin, 0);
      Files[i]->Write(Contents[i].data(), static_cast<Integer>(Contents[i].size()));
      // A write of no bytes ends the file at the current position. Without it, a data file grown
      // to 1530 bytes would keep 30 stale bytes after its 1500 are rewritten.
      Files[i]->Write(nullptr, 0);
    }
  }
  // The pointers are borrowed from Files, and their order is the file number that BeforeWrite
  // takes.
  TJournalFiles All() { return {Files[0].get(), Files[1].get(), Files[2].get()}; }
};

TTableFiles& Tables() {
  static TTableFiles tables;
  return tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TTableFiles& t = Tables();
  t.Reset();
  {
    TPlainFile journal;
    // A journal left by an earlier round must go first, so that the new one holds this input
    // alone.
    DeletePlainFile(t.Journal);
    if (!journal.CreateNew(t.Journal) || !journal.WriteAt(0, Data, static_cast<Integer>(Size))) return 0;
  }
  try {
    TTableJournal::Recover(t.Journal, t.All(), false);
  } catch (const Exception&) {
    // A journal that cannot be applied stays for later.
  }
  // Needed after a refused journal too, since Recover leaves that one in place.
  DeletePlainFile(t.Journal);
  return 0;
}

// The seeds: journals of units that overwrote, grew and cut the files, as their writer left them.
extern "C" int TavelinFuzzMakeSeeds(const char* Directory) {
  TTableFiles& t = Tables();
  const struct {
    Integer File;
    Int64 Offset;
    Integer Count;
  } units[][3] = {
      {{0, 100, 64}, {1, 0, 512}, {2, 1900, 300}},
      {{1, 1000, 0}, {0, 1490, 40}, {2, 10, 10}},
      {{2, 2600, 100}, {2, 2500, 50}, {0, 0, 1500}},
  };
  Integer n = 0;
  for (const auto& unit : units) {
    t.Reset();
    TTableJournal journal;
    journal.Attach(t.Journal, t.All());
    for (const auto& w : unit) {
      TEngineFile& file = *t.Files[w.File];
      TFileAccessGuard guard(file);
      // Must precede the write, while the file still has the bytes and length a rollback restores.
      journal.BeforeWrite(w.File, w.Offset, w.Count);
      std::vector<Byte> bytes(static_cast<size_t>(w.Count), 0xEE);
      file.Seek(kSeekBegin, w.Offset);
      file.Write(bytes.empty() ? nullptr : bytes.data(), w.Count);
    }
    // Ends the unit with the journal still on disk, to be read back as the seed.
    journal.Abandon();
    TPlainFile left;
    left.Open(t.Journal, false);
    std::vector<Byte> bytes(static_cast<size_t>(left.Size()));
    left.ReadAt(0, bytes.data(), static_cast<Integer>(bytes.size()));
    left.Close();
    DeletePlainFile(t.Journal);
    TPlainFile seed;
    const std::string path = std::string(Directory) + "/seed-unit-" + std::to_string(++n);
    DeletePlainFile(path);
    seed.CreateNew(path);
    seed.WriteAt(0, bytes.data(), static_cast<Integer>(bytes.size()));
  }
  return 0;
}
