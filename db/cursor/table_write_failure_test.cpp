// Writes that fail, as on a full disk, lose nothing and leave nothing behind: a commit that fails leaves its
// transaction open with the tables as before it (a rollback then shows them so, a new commit writes it
// whole); a post of an exclusive open that cannot be written is not in the table, and the table goes on once
// the disk has room; the error names the system's reason and code. The failures come from the write seam of
// this binary: one write fails, or every write from one on (the disk stays full, even for the undoing).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/write_seam_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_file.h"
#include "db/storage/engine_file.h"
#include "platform/os/handle.h"

namespace {

namespace fs = std::filesystem;
using cursor_test::EngineErrorCode;

struct TFailRow {
  std::string Name;
  std::string Memo;
  bool operator==(const TFailRow& Other) const { return Name == Other.Name && Memo == Other.Memo; }
};
using TFailRows = std::map<Integer, TFailRow>;

std::string FailMemo(Integer Id, Integer Length) {
  std::string s(static_cast<size_t>(Length), '\0');
  for (Integer i = 0; i < Length; ++i) s[static_cast<size_t>(i)] = static_cast<char>('a' + (Id * 5 + i) % 26);
  return s;
}

// Field 1 Id (primary), 2 Name (index ByName), 3 Memo; small pages and blocks, so a write touches many.
cursor_test::TTableSpec FailSpec() {
  cursor_test::TTableSpec spec;
  spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Name", ftString, 20),
                 cursor_test::Field(3, "Memo", ftBlob, 0, fstMemo)};
  spec.Primary = cursor_test::Index("", {1}, true);
  spec.Secondary = {cursor_test::Index("ByName", {2})};
  spec.IndexPageSize = 1024;
  spec.BlobBlockSize = 64;
  return spec;
}

// How the disk fails: only write K, or every write from K on (nothing more reaches the disk until it has room).
enum class TDisk { OneWrite, FullFromThere };

class TableWriteFailureTest : public cursor_test::CursorTest {
 protected:
  void SetUp() override {
    MakeTable("T", FailSpec());
    TDataCursor* c = OpenCursor("T");
    for (Integer id = 1; id <= 30; ++id) Append(c, id, "N" + std::to_string(id % 4), FailMemo(id, id * 13 % 300));
    c->CloseCursor(false);
    Cursors.clear();
    Before = Rows(FolderDatabase);
    Pristine = HostPath(Folder) + "/pristine";
    CopyTableFiles(HostPath(Folder), Pristine);
  }
  void TearDown() override { write_seam::ClearHook(); }

  // Arms the seam: write K fails (Disk OneWrite) or every write from K on. Reached tells whether write K came.
  void FailWrites(TDisk Disk, long K) {
    Reached = false;
    Writes = 0;
    write_seam::SetHook([this, Disk, K](const write_seam::TEvent& Event) {
      if (Event.Call != write_seam::TCall::Write) return false;
      ++Writes;
      if (Writes == K) Reached = true;
      return Disk == TDisk::OneWrite ? Writes == K : Writes >= K;
    });
  }
  static void DiskHasRoom() { write_seam::ClearHook(); }

 public:
  static void PutRow(TDataCursor* C, std::vector<Byte>& R, const std::string& Name, const std::string& Value) {
    C->PutField(2, R.data(), false, false, Name.c_str());
    Integer size = -1;
    C->OpenBlob(3, R.data(), false, size, false, false, kBlobOpenWrite);
    C->TruncateBlob(3, R.data(), false, 0);
    if (!Value.empty()) C->PutBlob(3, R.data(), false, static_cast<Integer>(Value.size()), Value.data(), 0);
  }
  // The BLOBs of the edit are given back whether the write goes through or not, as a dataset's post does.
  static void Append(TDataCursor* C, Integer Id, const std::string& Name, const std::string& Value) {
    std::vector<Byte> r(C->RecordSize);
    C->InitRecord(r.data());
    C->PutField(1, r.data(), false, false, &Id);
    PutRow(C, r, Name, Value);
    try {
      C->AppendRecord(r.data(), true, false, false, false, true);
    } catch (...) {
      C->FreeAllBlobs(true, false);
      throw;
    }
    C->FreeAllBlobs(true, false);
  }
  // Positions the cursor on record Id by the primary index.
  static std::vector<Byte> Find(TDataCursor* C, Integer Id) {
    std::vector<Byte> r(C->RecordSize);
    C->SetIndexNo(0);
    C->SetToBegin();
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = true;
      C->GetField(1, r.data(), isNull, &id);
      if (id == Id) return r;
    }
    ADD_FAILURE() << "no record " << Id;
    return r;
  }
  static void Modify(TDataCursor* C, Integer Id, const std::string& Name, const std::string& Value) {
    std::vector<Byte> r = Find(C, Id);
    ASSERT_EQ(0, C->GetCurrentRecord(r.data(), true));
    PutRow(C, r, Name, Value);
    try {
      C->ModifyRecord(r.data(), true, false, true);
    } catch (...) {
      C->FreeAllBlobs(true, false);
      throw;
    }
    C->FreeAllBlobs(true, false);
  }
  static void Delete(TDataCursor* C, Integer Id) {
    std::vector<Byte> r = Find(C, Id);
    C->DeleteRecord(r.data(), true);
  }
  // The ids the cursor shows through its primary index.
  static std::vector<Integer> Ids(TDataCursor* C) { return cursor_test::IdsInOrder(C, 0); }
  static std::vector<Integer> Ids(const TFailRows& Rows) {
    std::vector<Integer> ids;
    for (const auto& e : Rows) ids.push_back(e.first);
    return ids;
  }


 protected:
  // The table as a new cursor of Database reads it; every index must count as many records.
  TFailRows Rows(TDataDirectory* Database) {
    TDataCursor c(Database);
    c.SetTableName("T");
    c.OpenCursor();
    TFailRows rows = RowsOf(&c);
    c.CloseCursor(false);
    return rows;
  }
  static TFailRows RowsOf(TDataCursor* C) {
    TFailRows rows;
    std::vector<Byte> r(C->RecordSize);
    C->SetIndexNo(0);
    C->SetToBegin();
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = true;
      C->GetField(1, r.data(), isNull, &id);
      char name[24] = {};
      C->GetField(2, r.data(), isNull, name);
      Integer size = -1;
      C->OpenBlob(3, r.data(), false, size, false, false, kBlobOpenRead);
      std::string memo(static_cast<size_t>(size), '\0');
      Integer count = 0;
      if (size > 0) C->GetBlob(3, r.data(), false, count, size, memo.data(), 0);
      C->FreeBlob(3, r.data(), false, false);
      rows[id] = {name, memo};
    }
    EXPECT_EQ(static_cast<Integer>(rows.size()), C->GetTableRecordCount());
    EXPECT_EQ(rows.size(), cursor_test::IdsInOrder(C, 1).size());
    return rows;
  }
  // Verify finds nothing wrong with the table. REQUIRES: no cursor has it open.
  bool Sound() {
    TDataCursor c(FolderDatabase);
    c.SetTableName("T");
    c.Exclusive = true;
    return c.RepairTable(true, false, false, false, 0, 0);
  }

  bool JournalOnDisk() {
    const std::string journal = HostPath(Folder) + "/T.jnl";
    return fs::exists(journal) && fs::file_size(journal) > 0;
  }
  static void CopyTableFiles(const std::string& From, const std::string& Target) {
    fs::create_directories(Target);
    for (const char* ext : {".dat", ".idx", ".blb"}) {
      const fs::path file = fs::path(From) / (std::string("T") + ext);
      fs::copy_file(file, fs::path(Target) / file.filename(), fs::copy_options::overwrite_existing);
    }
  }
  // The table back as SetUp left it. REQUIRES: no cursor has it open.
  void RestoreTable() {
    Cursors.clear();
    CopyTableFiles(Pristine, HostPath(Folder));
  }

  TFailRows Before;
  std::string Pristine;
  bool Reached = false;
  long Writes = 0;
};

// ---- A commit that fails ----

using T = TableWriteFailureTest;

// The transaction the commit tests make, and the table with it; Extra more records appended after the others.
void MakeChanges(TDataCursor* C, Integer Extra) {
  for (Integer id = 500; id < 503 + Extra; ++id) T::Append(C, id, "New", FailMemo(id, 150 + id % 7 * 20));
  T::Modify(C, 7, "Changed", FailMemo(99, 250));
  T::Delete(C, 12);
}

TFailRows WithChanges(TFailRows Rows, Integer Extra) {
  for (Integer id = 500; id < 503 + Extra; ++id) Rows[id] = {"New", FailMemo(id, 150 + id % 7 * 20)};
  Rows[7] = {"Changed", FailMemo(99, 250)};
  Rows.erase(12);
  return Rows;
}

struct TCommitCase {
  const char* Name;
  TDisk Disk;
  // The transaction names its table (its own locks and write lock) or takes every table of the database.
  bool Restricted;
  // After the failure, with room on the disk: the transaction is committed again, or rolled back and made
  // anew.
  bool CommitAgain;
  // The caches hold a unit each and the transaction keeps none of its own in memory: what it changed waits in
  // the files' spills for the commit.
  bool Spilled = false;
};

// Caches of one unit a file, for a transaction's changes to go to the spills.
TStorageSettings OneUnitCaches(TStorageSettings Settings) {
  Settings.MaxTableDataBufferSize = 1;
  Settings.MaxTableIndexBufferSize = 1;
  Settings.MaxTableBlobBufferSize = 1;
  return Settings;
}

TEST_F(TableWriteFailureTest, ACommitThatFailsLeavesTheTableAsBeforeAndTheTransactionToEnd) {
  const TCommitCase cases[] = {
      {"one write fails, restricted, committed again", TDisk::OneWrite, true, true},
      {"one write fails, all tables, committed again", TDisk::OneWrite, false, true},
      {"one write fails, restricted, rolled back", TDisk::OneWrite, true, false},
      {"one write fails, all tables, rolled back", TDisk::OneWrite, false, false},
      {"the disk stays full, restricted, rolled back", TDisk::FullFromThere, true, false},
      {"the disk stays full, all tables, rolled back", TDisk::FullFromThere, false, false},
      {"units spilled, one write fails, committed again", TDisk::OneWrite, true, true, true},
      {"units spilled, one write fails, rolled back", TDisk::OneWrite, true, false, true},
      {"units spilled, the disk stays full, rolled back", TDisk::FullFromThere, false, false, true},
  };
  const TStorageSettings defaults = Engine.Settings();
  TDataDirectory* other = Engine.CreateSession()->OpenDataDirectory("Other", Folder);
  for (const TCommitCase& t : cases) {
    Engine.SetSettings(t.Spilled ? OneUnitCaches(defaults) : defaults);
    // Enough records that the data and BLOB files spill too.
    const Integer extra = t.Spilled ? 80 : 0;
    const TFailRows after = WithChanges(Before, extra);
    for (long k = 1;; ++k) {
      SCOPED_TRACE(std::string(t.Name) + ", write " + std::to_string(k) + " fails");
      RestoreTable();
      TDataCursor* c = OpenCursor("T");
      if (t.Spilled) c->Table->SetTransactionHeldSize(1);
      auto start = [&] {
        if (t.Restricted) FolderDatabase->StartTransaction(false, {"T"});
        else FolderDatabase->StartTransaction(false);
      };
      start();
      MakeChanges(c, extra);
      if (t.Spilled) {
        EXPECT_GT(c->Table->DataFile->SpilledCount(), 0);
        EXPECT_GT(c->Table->IndexFile->SpilledCount(), 0);
        EXPECT_GT(c->Table->BlobFile->SpilledCount(), 0);
        EXPECT_TRUE(RowsOf(c) == after) << "the transaction reads its spilled changes";
      }
      FailWrites(t.Disk, k);
      const Integer code = EngineErrorCode([&] { FolderDatabase->CommitTransaction(false, true, false); });
      DiskHasRoom();
      if (!Reached) {
        EXPECT_EQ(0, code);
        EXPECT_TRUE(Rows(other) == after);
        break;
      }
      EXPECT_EQ(kWriteErrorCode, code);
      EXPECT_TRUE(FolderDatabase->TransactionActive());
      if (t.CommitAgain) {
        EXPECT_FALSE(JournalOnDisk());
        EXPECT_TRUE(Rows(other) == Before) << "another session sees nothing of the failed commit";
        FolderDatabase->CommitTransaction(false, true, false);
        EXPECT_TRUE(RowsOf(c) == after);
      } else {
        FolderDatabase->RollbackTransaction(false);
        EXPECT_TRUE(RowsOf(c) == Before) << "the session sees the table as before the transaction";
        EXPECT_TRUE(Rows(other) == Before);
        // The same transaction again: its appends find no duplicate keys.
        start();
        MakeChanges(c, extra);
        FolderDatabase->CommitTransaction(false, true, false);
      }
      EXPECT_FALSE(FolderDatabase->TransactionActive());
      EXPECT_TRUE(Rows(other) == after);
      c->CloseCursor(false);
      Cursors.clear();
      EXPECT_FALSE(JournalOnDisk());
      EXPECT_TRUE(Sound());
    }
  }
  Engine.SetSettings(defaults);
}

TEST_F(TableWriteFailureTest, ATransactionWhoseSpillCannotBeWrittenKeepsItsChangesInMemory) {
  const TStorageSettings defaults = Engine.Settings();
  Engine.SetSettings(OneUnitCaches(defaults));
  TDataCursor* c = OpenCursor("T");
  c->Table->SetTransactionHeldSize(1);
  FolderDatabase->StartTransaction(false, {"T"});
  FailWrites(TDisk::FullFromThere, 1);
  MakeChanges(c, 80);
  DiskHasRoom();
  EXPECT_TRUE(Reached) << "the spills were written to";
  EXPECT_EQ(0, c->Table->DataFile->SpilledCount() + c->Table->IndexFile->SpilledCount() +
                   c->Table->BlobFile->SpilledCount());
  const TFailRows after = WithChanges(Before, 80);
  EXPECT_TRUE(RowsOf(c) == after);
  FolderDatabase->CommitTransaction(false, true, false);
  EXPECT_TRUE(Rows(FolderDatabase) == after);
  Engine.SetSettings(defaults);
  c->CloseCursor(false);
  Cursors.clear();
  EXPECT_TRUE(Sound());
}

// ---- A post of an exclusive open that cannot be written ----

struct TExclusiveCase {
  const char* Name;
  // What the open holds of the posts since its last flush (0: its cache limit, 32 KB of BLOB blocks).
  Integer HeldWriteSize;
  // The post made until one fails on the full disk (Id is a new or an existing record), and its effect.
  std::function<void(TDataCursor*, Integer Id)> Post;
  std::function<void(TFailRows&, Integer Id)> Effect;
};

TEST_F(TableWriteFailureTest, APostOfAnExclusiveOpenThatCannotBeWrittenIsNotThereAndTheTableGoesOn) {
  const TExclusiveCase cases[] = {
      {"append", 0, [](TDataCursor* c, Integer id) { T::Append(c, id + 1000, "Full", FailMemo(id, 290)); },
       [](TFailRows& rows, Integer id) { rows[id + 1000] = {"Full", FailMemo(id, 290)}; }},
      {"append, held above the cache limit", 40 * 1024,
       [](TDataCursor* c, Integer id) { T::Append(c, id + 1000, "Full", FailMemo(id, 290)); },
       [](TFailRows& rows, Integer id) { rows[id + 1000] = {"Full", FailMemo(id, 290)}; }},
      {"edit", 0, [](TDataCursor* c, Integer id) { T::Modify(c, id, "Edited", FailMemo(id + 3, 280)); },
       [](TFailRows& rows, Integer id) { rows[id] = {"Edited", FailMemo(id + 3, 280)}; }},
      {"edit, held above the cache limit", 40 * 1024,
       [](TDataCursor* c, Integer id) { T::Modify(c, id, "Edited", FailMemo(id + 3, 280)); },
       [](TFailRows& rows, Integer id) { rows[id] = {"Edited", FailMemo(id + 3, 280)}; }},
      // The deletes change few units that the appends before them did not: they meet a full cache at its limit.
      {"delete", 0, [](TDataCursor* c, Integer id) { T::Delete(c, id); },
       [](TFailRows& rows, Integer id) { rows.erase(id); }},
  };
  for (const TExclusiveCase& t : cases) {
    SCOPED_TRACE(t.Name);
    RestoreTable();
    TDataCursor* c = NewCursor("T");
    c->Exclusive = true;
    c->OpenCursor();
    c->Table->SetHeldWriteSize(t.HeldWriteSize);
    // Enough posts since the last flush for the cache to be full of them.
    TFailRows expected = Before;
    for (Integer id = 100; id < 160; ++id) {
      T::Append(c, id, "Before", FailMemo(id, 200));
      expected[id] = {"Before", FailMemo(id, 200)};
    }
    FailWrites(TDisk::FullFromThere, 1);
    Integer failed = 0;
    Integer code = 0;
    for (Integer id = 100; id < 160 && code == 0; ++id) {
      code = EngineErrorCode([&] { t.Post(c, id); });
      if (code == 0) t.Effect(expected, id);
      else failed = id;
    }
    ASSERT_EQ(kWriteErrorCode, code) << "no post needed the disk";
    EXPECT_EQ(Ids(expected), Ids(c)) << "the failed post is not there";
    EXPECT_EQ(kWriteErrorCode, EngineErrorCode([&] { c->FlushBuffers(true, false, true, true, true); }));
    DiskHasRoom();
    t.Post(c, failed);
    t.Effect(expected, failed);
    c->FlushBuffers(true, false, true, true, true);
    EXPECT_TRUE(RowsOf(c) == expected);
    c->CloseCursor(false);
    Cursors.clear();
    EXPECT_TRUE(Rows(FolderDatabase) == expected);
    EXPECT_TRUE(Sound());
  }
}

// ---- What the error says ----

TEST_F(TableWriteFailureTest, AFullDiskNamesTheSystemsReasonAndCode) {
  // The first write of a post is its journal's, the second one the table's own.
  for (long k : {1, 2}) {
    SCOPED_TRACE("write " + std::to_string(k));
    TDataCursor* c = OpenCursor("T");
    FailWrites(TDisk::FullFromThere, k);
    const TEngineErrorInfo info = cursor_test::EngineErrorInfo([&] { T::Append(c, 700, "Full", FailMemo(7, 90)); });
    DiskHasRoom();
    EXPECT_EQ(kWriteErrorCode, info.Code);
    EXPECT_EQ("T", info.TableName);
    EXPECT_EQ(static_cast<Integer>(ERROR_DISK_FULL), info.OSErrorCode);
    EXPECT_EQ("There is not enough space on the disk.", info.MessageText);
    c->CloseCursor(false);
    Cursors.clear();
  }
  EXPECT_TRUE(Rows(FolderDatabase) == Before);
}

}  // namespace
