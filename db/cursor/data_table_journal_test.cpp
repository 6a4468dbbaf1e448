// The journal of a table's write units as the cursors use it: every unit leaves no journal behind; a unit cut
// off before any one of its writes (the table files copied away at that moment, as a killed process leaves
// them) reads as before it once opened; a unit whose write fails is undone; and a unit left by a killed writer
// is rolled back by the next session that locks the table, even one that had the table open before.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/write_seam_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/table_journal.h"

namespace {

namespace fs = std::filesystem;
using cursor_test::EngineErrorCode;

struct TRow {
  std::string Name;
  std::string Memo;
  bool operator==(const TRow& Other) const { return Name == Other.Name && Memo == Other.Memo; }
};
using TRows = std::map<Integer, TRow>;

std::string Memo(Integer Id, Integer Length) {
  std::string s(static_cast<size_t>(Length), '\0');
  for (Integer i = 0; i < Length; ++i) s[static_cast<size_t>(i)] = static_cast<char>('a' + (Id * 7 + i) % 26);
  return s;
}

// Field 1 Id (primary), 2 Name (index ByName), 3 Memo; small pages and blocks, so a unit touches many.
cursor_test::TTableSpec Spec() {
  cursor_test::TTableSpec spec;
  spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Name", ftString, 20),
                 cursor_test::Field(3, "Memo", ftBlob, 0, fstMemo)};
  spec.Primary = cursor_test::Index("", {1}, true);
  spec.Secondary = {cursor_test::Index("ByName", {2})};
  spec.IndexPageSize = 1024;
  spec.BlobBlockSize = 64;
  return spec;
}

class DataTableJournalTest : public cursor_test::CursorTest {
 protected:
  void SetUp() override {
    MakeTable("T", Spec());
    TDataCursor* c = OpenCursor("T");
    for (Integer id = 1; id <= 30; ++id) Append(c, id, "N" + std::to_string(id % 4), Memo(id, id * 13 % 300));
    c->CloseCursor(false);
    Cursors.clear();
    Before = Rows(FolderDatabase);
  }
  void TearDown() override { write_seam::ClearHook(); }

 public:
  static void PutRow(TDataCursor* C, std::vector<Byte>& R, const std::string& Name, const std::string& Value) {
    C->PutField(2, R.data(), false, false, Name.c_str());
    Integer size = -1;
    C->OpenBlob(3, R.data(), false, size, false, false, kBlobOpenWrite);
    C->TruncateBlob(3, R.data(), false, 0);
    if (!Value.empty()) C->PutBlob(3, R.data(), false, static_cast<Integer>(Value.size()), Value.data(), 0);
  }
  static void Append(TDataCursor* C, Integer Id, const std::string& Name, const std::string& Value) {
    std::vector<Byte> r(C->RecordSize);
    C->InitRecord(r.data());
    C->PutField(1, r.data(), false, false, &Id);
    PutRow(C, r, Name, Value);
    C->AppendRecord(r.data(), true, false, false, false, true);
    C->FreeAllBlobs(true, false);
  }
  // The record at position N of the primary index, read.
  static std::vector<Byte> At(TDataCursor* C, Integer N) {
    std::vector<Byte> r(C->RecordSize);
    C->SetIndexNo(0);
    EXPECT_TRUE(C->SetToRecNo(N));
    EXPECT_EQ(0, C->GetCurrentRecord(r.data(), false));
    return r;
  }
  static void Modify(TDataCursor* C, Integer N) {
    std::vector<Byte> r = At(C, N);
    ASSERT_EQ(0, C->GetCurrentRecord(r.data(), true));
    PutRow(C, r, "Changed", Memo(99, 250));
    C->ModifyRecord(r.data(), true, false, true);
    C->FreeAllBlobs(true, false);
  }
  static void Delete(TDataCursor* C, Integer N) {
    std::vector<Byte> r = At(C, N);
    C->DeleteRecord(r.data(), true);
  }

 protected:
  // The table of the database read through its primary index; every index must count as many records.
  TRows Rows(TDataDirectory* Database) {
    TDataCursor c(Database);
    c.SetTableName("T");
    c.OpenCursor();
    TRows rows;
    std::vector<Byte> r(c.RecordSize);
    c.SetIndexNo(0);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = true;
      c.GetField(1, r.data(), isNull, &id);
      char name[24] = {};
      c.GetField(2, r.data(), isNull, name);
      Integer size = -1;
      c.OpenBlob(3, r.data(), false, size, false, false, kBlobOpenRead);
      std::string memo(static_cast<size_t>(size), '\0');
      Integer count = 0;
      if (size > 0) c.GetBlob(3, r.data(), false, count, size, memo.data(), 0);
      c.FreeBlob(3, r.data(), false, false);
      rows[id] = {name, memo};
    }
    EXPECT_EQ(static_cast<Integer>(rows.size()), c.GetTableRecordCount());
    EXPECT_EQ(rows.size(), cursor_test::IdsInOrder(&c, 1).size());
    c.CloseCursor(false);
    return rows;
  }

  std::string Host(const AnsiString& Name) { return HostPath(Name); }

  std::string JournalFile() { return Host(Folder) + "/T.jnl"; }
  // A journal is a journal file that is not empty; an empty one stays while the table is open.
  bool JournalOnDisk() { return fs::exists(JournalFile()) && fs::file_size(JournalFile()) > 0; }

  // Copies the table's files (with a journal, when there is one) into the folder Target.
  void CopyTableFiles(const std::string& From, const std::string& Target) {
    fs::create_directories(Target);
    for (const char* ext : {".dat", ".idx", ".blb", ".jnl"}) {
      const fs::path file = fs::path(From) / (std::string("T") + ext);
      const fs::path target = fs::path(Target) / file.filename();
      if (fs::exists(file)) fs::copy_file(file, target, fs::copy_options::overwrite_existing);
      else fs::remove(target);
    }
  }

  TRows Before;
};

using TOperation = std::function<void(TDataCursor*)>;

struct TCase {
  const char* Name;
  bool Exclusive;
  TOperation Operation;
};

std::vector<TCase> Cases() {
  return {
      {"append with a memo", false, [](TDataCursor* c) { DataTableJournalTest::Append(c, 500, "New", Memo(5, 280)); }},
      {"edit of a record and its memo", false, [](TDataCursor* c) { DataTableJournalTest::Modify(c, 7); }},
      {"delete", false, [](TDataCursor* c) { DataTableJournalTest::Delete(c, 12); }},
      {"flush of an exclusive open", true,
       [](TDataCursor* c) {
         DataTableJournalTest::Append(c, 501, "X", Memo(1, 100));
         DataTableJournalTest::Modify(c, 3);
         DataTableJournalTest::Delete(c, 20);
         c->FlushBuffers(true, false, true, true, true);
       }},
      {"emptying of an exclusive open, flushed", true,
       [](TDataCursor* c) {
         c->EmptyTable();
         DataTableJournalTest::Append(c, 502, "Only", Memo(2, 90));
         c->FlushBuffers(true, false, true, true, true);
       }},
  };
}

TEST_F(DataTableJournalTest, EveryUnitLeavesNoJournalBehind) {
  for (const TCase& t : Cases()) {
    SCOPED_TRACE(t.Name);
    TDataCursor* c = NewCursor("T");
    c->Exclusive = t.Exclusive;
    c->OpenCursor();
    t.Operation(c);
    EXPECT_FALSE(JournalOnDisk());
    c->CloseCursor(false);
    EXPECT_FALSE(fs::exists(JournalFile())) << "the table's last user deletes the empty journal";
  }
}

// The files as a writer killed just before its k-th write leaves them, for every k of the unit: opened, the
// table is as before the unit.
TEST_F(DataTableJournalTest, AUnitCutOffBeforeAnyOfItsWritesReadsAsBeforeIt) {
  const std::string folder = Host(Folder);
  const std::string pristine = folder + "/pristine";
  const std::string cut = folder + "/cut";
  CopyTableFiles(folder, pristine);
  fs::create_directories(cut);
  TDataDirectory* cutDatabase = Session->OpenDataDirectory("Cut", WinPath(cut) + "\\");
  for (const TCase& t : Cases()) {
    for (long k = 1;; ++k) {
      SCOPED_TRACE(std::string(t.Name) + ", cut before write " + std::to_string(k));
      CopyTableFiles(pristine, folder);
      TDataCursor* c = NewCursor("T");
      c->Exclusive = t.Exclusive;
      c->OpenCursor();
      bool reached = false;
      // Only the unit's own writes count; opening the cursor wrote nothing of the table.
      write_seam::SetHook([&](const write_seam::TEvent& Event) {
        if (Event.Ordinal == k) {
          CopyTableFiles(folder, cut);
          reached = true;
        }
        return false;
      });
      t.Operation(c);
      write_seam::ClearHook();
      c->CloseCursor(false);
      Cursors.clear();
      if (!reached) break;
      EXPECT_TRUE(Rows(cutDatabase) == Before);
      EXPECT_FALSE(fs::exists(cut + "/T.jnl") && fs::file_size(cut + "/T.jnl") > 0);
    }
  }
}

TEST_F(DataTableJournalTest, AUnitWhoseWriteFailsIsUndoneInTheFilesAndTheCache) {
  for (long k = 1;; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " fails");
    TDataCursor* c = OpenCursor("T");
    bool reached = false;
    // Only writes fail: a journal that cannot be removed leaves its unit whole (the journal is wiped instead).
    long writes = 0;
    write_seam::SetHook([&](const write_seam::TEvent& Event) {
      if (Event.Call != write_seam::TCall::Write) return false;
      if (++writes != k) return false;
      reached = true;
      return true;
    });
    const Integer code = EngineErrorCode([&] { Append(c, 600, "Full", Memo(6, 290)); });
    write_seam::ClearHook();
    if (!reached) {
      EXPECT_EQ(0, code);
      break;
    }
    EXPECT_NE(0, code);
    EXPECT_FALSE(JournalOnDisk());
    // The cursor that failed sees the table as before, and can write it again.
    EXPECT_EQ(static_cast<Integer>(Before.size()), c->GetTableRecordCount());
    Append(c, 700, "Again", Memo(7, 120));
    TRows expected = Before;
    expected[700] = {"Again", Memo(7, 120)};
    EXPECT_TRUE(Rows(FolderDatabase) == expected);
    Delete(c, static_cast<Integer>(expected.size()));
    c->CloseCursor(false);
    Cursors.clear();
    EXPECT_TRUE(Rows(FolderDatabase) == Before);
  }
}

TEST_F(DataTableJournalTest, TheNextSessionToLockTheTableRollsBackAUnitLeftByAKilledWriter) {
  const std::string folder = Host(Folder);
  const std::string left = folder + "/left";
  // A reader that holds the table open, with part of it in its cache, from before the killed unit.
  TDataCursor* reader = OpenCursor("T");
  EXPECT_EQ(static_cast<Integer>(Before.size()), reader->GetTableRecordCount());
  // Another session's append is copied away half-way, journal and all: what a writer killed there leaves.
  TDataSession* other = Engine.CreateSession();
  TDataDirectory* otherDatabase = other->OpenDataDirectory("Shop", Folder);
  {
    TDataCursor writer(otherDatabase);
    writer.SetTableName("T");
    writer.OpenCursor();
    Integer writes = 0;
    write_seam::SetHook([&](const write_seam::TEvent& Event) {
      ++writes;
      if (Event.Ordinal == 4) CopyTableFiles(folder, left);
      return false;
    });
    Append(&writer, 800, "Killed", Memo(8, 200));
    write_seam::ClearHook();
    ASSERT_GE(writes, 5);
    writer.CloseCursor(false);
  }
  ASSERT_TRUE(fs::exists(left + "/T.jnl"));
  CopyTableFiles(left, folder);
  // The reader writes next: its write lock finds the journal and undoes the unit before anything is read.
  Append(reader, 900, "After", Memo(9, 50));
  EXPECT_FALSE(JournalOnDisk());
  TRows expected = Before;
  expected[900] = {"After", Memo(9, 50)};
  EXPECT_TRUE(Rows(FolderDatabase) == expected);
}

}  // namespace
