#include "db/storage/table_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/storage/base_file.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

using TBytes = std::vector<Byte>;

// One write of a unit: file number, offset and bytes (no bytes: the file is cut at the offset).
struct TWrite {
  Integer FileNo;
  Int64 Offset;
  TBytes Bytes;
};

TBytes Pattern(size_t Size, unsigned Seed) {
  TBytes b(Size);
  std::mt19937 random(Seed);
  for (Byte& x : b) x = static_cast<Byte>(random());
  return b;
}

// Three table files on disk with known contents, and a journal attached to them.
class TableJournalTest : public testing::Test {
 protected:
  TableJournalTest() {
    static int counter = 0;
    Folder = "C:\\journal_" + std::to_string(++counter) + "\\";
    ForceDirectories(Folder);
    const char* names[] = {"t.dat", "t.idx", "t.blb"};
    for (Integer i = 0; i < kJournalFileCount; ++i) {
      Files[i] = std::make_unique<TEngineFile>();
      Files[i]->FileName = Folder + names[i];
      Initial[i] = Pattern(3000 + 700 * i, 11 + i);
    }
    ResetFiles();
    Journal.Attach(TTableJournal::HostNameFor(Files[0]->FileName), Attached());
  }
  ~TableJournalTest() override {
    Journal.Detach();
    for (auto& f : Files) f->Close();
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(Folder), ignored);
  }

  TJournalFiles Attached() { return {Files[0].get(), Files[1].get(), Files[2].get()}; }

  void ResetFiles() {
    for (Integer i = 0; i < kJournalFileCount; ++i) {
      Files[i]->Close();
      Files[i]->CreateFile();
      Files[i]->Write(Initial[i].data(), static_cast<Integer>(Initial[i].size()));
    }
  }

  TBytes Content(Integer FileNo) {
    TEngineFile& f = *Files[FileNo];
    TBytes b(static_cast<size_t>(f.GetSize()));
    f.Seek(kSeekBegin, 0);
    if (!b.empty()) f.Read(b.data(), static_cast<Integer>(b.size()));
    return b;
  }

  // A write as a table file makes it: the journal first, then the file.
  void Apply(const TWrite& W, bool Journaled = true) {
    TEngineFile& f = *Files[W.FileNo];
    TFileAccessGuard guard(f);
    if (Journaled) Journal.BeforeWrite(W.FileNo, W.Offset, static_cast<Integer>(W.Bytes.size()));
    f.Seek(kSeekBegin, W.Offset);
    f.Write(W.Bytes.empty() ? nullptr : W.Bytes.data(), static_cast<Integer>(W.Bytes.size()));
  }

  void ExpectInitial() {
    for (Integer i = 0; i < kJournalFileCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(Content(i) == Initial[i]);
    }
  }

  AnsiString Folder;
  std::unique_ptr<TEngineFile> Files[kJournalFileCount];
  TBytes Initial[kJournalFileCount];
  TTableJournal Journal;
};

// Units of several writes each: overwrites, growth, gaps, repeats and cuts.
std::vector<std::pair<const char*, std::vector<TWrite>>> Units() {
  return {
      {"overwrites in two files", {{0, 100, Pattern(64, 1)}, {1, 2000, Pattern(512, 2)}, {0, 0, Pattern(16, 3)}}},
      {"a write across the end", {{0, 2990, Pattern(100, 4)}}},
      {"appends past the end with a gap", {{2, 4500, Pattern(64, 5)}, {2, 4400, Pattern(10, 6)}}},
      {"the same range written twice", {{1, 500, Pattern(256, 7)}, {1, 500, Pattern(256, 8)}}},
      {"overlapping ranges", {{0, 1000, Pattern(300, 9)}, {0, 900, Pattern(600, 10)}, {0, 1250, Pattern(20, 11)}}},
      {"a cut, then growth again", {{2, 1000, {}}, {2, 1000, Pattern(5000, 12)}, {0, 10, Pattern(4, 13)}}},
  };
}

TEST_F(TableJournalTest, RollbackPutsBackEveryOverwrittenByteAndCutsWhatGrew) {
  for (const auto& unit : Units()) {
    SCOPED_TRACE(unit.first);
    ResetFiles();
    for (const TWrite& w : unit.second) Apply(w);
    EXPECT_TRUE(Journal.Active());
    Journal.Rollback();
    EXPECT_FALSE(Journal.Active());
    EXPECT_FALSE(Journal.FoundOnDisk());
    ExpectInitial();
  }
}

TEST_F(TableJournalTest, ACommittedUnitKeepsItsWritesAndLeavesNoJournal) {
  for (const auto& unit : Units()) {
    SCOPED_TRACE(unit.first);
    ResetFiles();
    std::vector<TBytes> expected;
    for (const TWrite& w : unit.second) Apply(w);
    for (Integer i = 0; i < kJournalFileCount; ++i) expected.push_back(Content(i));
    EXPECT_TRUE(Journal.FoundOnDisk());
    Journal.Commit();
    EXPECT_FALSE(Journal.FoundOnDisk());
    EXPECT_EQ(0, PlainFileSize(Journal.HostName())) << "the unit's journal is emptied, its file kept for the next";
    for (Integer i = 0; i < kJournalFileCount; ++i) EXPECT_TRUE(Content(i) == expected[static_cast<size_t>(i)]);
    // Nothing is left to roll back.
    EXPECT_FALSE(TTableJournal::Recover(Journal.HostName(), Attached(), false));
  }
}

// A process killed in the middle of a unit leaves its journal; a journal of another process (here a fresh one)
// finds it and undoes the unit.
TEST_F(TableJournalTest, AJournalLeftByAKilledWriterIsRolledBackByTheNextOne) {
  for (const auto& unit : Units()) {
    SCOPED_TRACE(unit.first);
    ResetFiles();
    for (const TWrite& w : unit.second) Apply(w);
    Journal.Abandon();
    EXPECT_TRUE(Journal.FoundOnDisk());
    TTableJournal next;
    next.Attach(Journal.HostName(), Attached());
    EXPECT_TRUE(next.Recover(false));
    EXPECT_FALSE(next.FoundOnDisk());
    ExpectInitial();
  }
}

// The writer dies while it writes an entry of the journal: the entry is cut short or, after a power failure,
// holds bytes that were never written. Its table write never happened, and the ones before it are undone.
TEST_F(TableJournalTest, AJournalCutOrGarbledInItsLastEntryUndoesTheWritesBeforeIt) {
  const std::vector<TWrite> unit = Units()[0].second;
  const std::string host = Journal.HostName();
  for (size_t k = 0; k < unit.size(); ++k) {
    for (const char* damage : {"cut", "garbled"}) {
      SCOPED_TRACE(std::to_string(k) + " " + damage);
      ResetFiles();
      for (size_t i = 0; i < k; ++i) Apply(unit[i]);
      const Int64 before = std::filesystem::exists(host) ? static_cast<Int64>(std::filesystem::file_size(host)) : 0;
      {
        TEngineFile& f = *Files[unit[k].FileNo];
        TFileAccessGuard guard(f);
        Journal.BeforeWrite(unit[k].FileNo, unit[k].Offset, static_cast<Integer>(unit[k].Bytes.size()));
      }
      Journal.Abandon();
      const Int64 after = static_cast<Int64>(std::filesystem::file_size(host));
      ASSERT_GT(after, before);
      if (std::string(damage) == "cut") {
        std::filesystem::resize_file(host, static_cast<uintmax_t>(before + (after - before) / 2));
      } else {
        TPlainFile file;
        ASSERT_TRUE(file.Open(host, true));
        const Byte x = 0x5A;
        ASSERT_TRUE(file.WriteAt(after - 1, &x, 1));
      }
      EXPECT_TRUE(TTableJournal::Recover(host, Attached(), false));
      ExpectInitial();
    }
  }
}

// An empty journal file is the one a whole unit leaves: no journal. One whose header never got whole guarded
// nothing either (no table byte is written before it), and is only deleted.
TEST_F(TableJournalTest, AJournalWithoutAWholeHeaderGuardedNothing) {
  const std::string host = Journal.HostName();
  for (const Integer size : {0, 5, 31}) {
    SCOPED_TRACE(size);
    ResetFiles();
    Apply({0, 10, Pattern(20, 1)}, false);
    const TBytes written = Content(0);
    TPlainFile file;
    ASSERT_TRUE(file.CreateNew(host));
    const TBytes bytes = Pattern(static_cast<size_t>(size), 3);
    ASSERT_TRUE(file.WriteAt(0, bytes.data(), size));
    file.Close();
    EXPECT_EQ(size > 0, Journal.FoundOnDisk());
    EXPECT_EQ(size > 0, TTableJournal::Recover(host, Attached(), false));
    EXPECT_EQ(size == 0, PlainFileExists(host));
    EXPECT_TRUE(Content(0) == written);
    DeletePlainFile(host);
  }
}

TEST_F(TableJournalTest, AJournalNamingAFileThatIsNotThereStaysForLater) {
  Apply({2, 100, Pattern(50, 1)});
  Journal.Abandon();
  EXPECT_EQ(kWriteErrorCode, [&]() -> Integer {
    try {
      TTableJournal::Recover(Journal.HostName(), {Files[0].get(), Files[1].get(), nullptr}, false);
    } catch (const EEngineError& e) {
      return e.Info().Code;
    }
    return 0;
  }());
  EXPECT_TRUE(Journal.FoundOnDisk());
  EXPECT_TRUE(TTableJournal::Recover(Journal.HostName(), Attached(), false));
  ExpectInitial();
}

// A unit begins in the journal file another process deleted (with the table's write lock, once it was empty)
// only after making it anew: a journal in a file without a name would be found by nobody.
TEST_F(TableJournalTest, AUnitAfterTheFileWasDeletedElsewhereWritesANewOne) {
  Apply({0, 100, Pattern(50, 1)});
  Journal.Commit();
  ASSERT_TRUE(DeletePlainFile(Journal.HostName()));
  Apply({0, 200, Pattern(50, 2)});
  EXPECT_TRUE(Journal.FoundOnDisk());
  Journal.Abandon();
  EXPECT_TRUE(TTableJournal::Recover(Journal.HostName(), Attached(), false));
  TBytes expected = Initial[0];
  const TBytes first = Pattern(50, 1);
  std::copy(first.begin(), first.end(), expected.begin() + 100);
  EXPECT_TRUE(Content(0) == expected);
}

TEST_F(TableJournalTest, TheJournalSitsBesideTheDataFileUnderItsHostName) {
  const std::string host = TTableJournal::HostNameFor(Files[0]->FileName);
  EXPECT_EQ(HostPath(Folder) + "/t.jnl", host);
  // Another spelling of the data file's name finds the same journal.
  EXPECT_EQ(host, TTableJournal::HostNameFor(Folder + "T.DAT"));
}

}  // namespace
