// Database backups of the engine's own tables: a backup of real tables (plain and encrypted, with BLOBs and
// indexes or without BLOBs) lists them, and a restore gives back every record, memo and index as they stood at
// the backup, into the same folder over later changes or into a new one; a backup taken while another session
// writes holds a whole state of the table, each post in it wholly or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/storage/backup_file.h"
#include "db/storage/blob_file.h"
#include "platform/rtl/files.h"

namespace {

using cursor_test::Field;
using cursor_test::Index;

constexpr const char* kPassword = "backup";

struct TRow {
  std::string Name;
  std::string Memo;
  // Comparing two TRows maps with == checks the ids as keys and then uses this operator for each
  // pair, so a missing row, an extra one or a changed memo makes the maps differ.
  bool operator==(const TRow& Other) const { return Name == Other.Name && Memo == Other.Memo; }
};
using TRows = std::map<Integer, TRow>;

// Length and letter both follow from the id: id 1 gives 37 times 'b', id 19 gives 703 % 700 = 3
// times 't'. A multiple of 700 gives an empty memo.
std::string Memo(Integer Id) { return std::string(static_cast<size_t>(Id * 37 % 700), static_cast<char>('a' + Id % 26)); }

class TableBackupTest : public cursor_test::CursorTest {
 protected:
  // Fill and Read open encrypted tables without passing a password, so the session has to know it
  // beforehand.
  TableBackupTest() { Session->AddPassword(kPassword); }

  // Id (primary), Name (index ByName) and, WithBlob, a memo.
  void Create(TDataDirectory* Database, const AnsiString& Name, bool WithBlob, bool Encrypted) {
    TDataCursor c(Database);
    c.SetTableName(Name);
    c.Exclusive = true;
    std::vector<TFieldDescriptor> fields = {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 20)};
    if (WithBlob) fields.push_back(Field(3, "Memo", ftBlob, 0, fstMemo));
    // The array covers every index slot though only two are filled. Slot 0 is the primary index,
    // and the count of 1 passed to CreateTable counts the secondary ones only.
    std::vector<TIndexDescriptor> d(kIndexSlotCount);
    d[0] = Index("", {1}, true);
    d[1] = Index("ByName", {2});
    c.CreateTable(0, 0, false, d.data(), 1, fields.data(), static_cast<Integer>(fields.size()), true, TCharSet(),
                  TCharSet(), nullptr, -1, 64, 1024, "", Encrypted ? kPassword : "", Encrypted, 0);
  }

  // Builds one record in a local buffer and appends it. The memo is written through a BLOB opened
  // on that same buffer, so it has to be filled before AppendRecord and released after it.
  static void Put(TDataCursor& C, Integer Id, const TRow& Row) {
    std::vector<Byte> r(C.RecordSize);
    C.InitRecord(r.data());
    C.PutField(1, r.data(), false, false, &Id);
    C.PutField(2, r.data(), false, false, Row.Name.c_str());
    // The field count tells whether Create gave the table a memo, so one Put serves both kinds of
    // table.
    if (C.FieldCount >= 3) {
      Integer size = -1;
      C.OpenBlob(3, r.data(), false, size, false, false, kBlobOpenWrite);
      if (!Row.Memo.empty()) C.PutBlob(3, r.data(), false, static_cast<Integer>(Row.Memo.size()), Row.Memo.data(), 0);
    }
    C.AppendRecord(r.data(), true, false, false, false, true);
    C.FreeAllBlobs(true, false);
  }

  // A row can be computed again from its id alone, which lets the concurrent test check rows it
  // kept no copy of. Names repeat every nine ids (1, 10 and 19 are all "N1"), so ByName holds
  // duplicate keys.
  static TRow RowFor(Integer Id, bool WithBlob) { return {"N" + std::to_string(Id % 9), WithBlob ? Memo(Id) : ""}; }

  // Returns only the rows added by this call, not the table's whole content. The ids must be new
  // to the table, since Id is its primary key.
  TRows Fill(TDataDirectory* Database, const AnsiString& Name, Integer First, Integer Count, bool WithBlob) {
    TRows rows;
    TDataCursor c(Database);
    c.SetTableName(Name);
    c.OpenCursor();
    for (Integer id = First; id < First + Count; ++id) {
      rows[id] = RowFor(id, WithBlob);
      Put(c, id, rows[id]);
    }
    c.CloseCursor(false);
    return rows;
  }

  // The rows through the primary index; every index must show the same records, and the table must verify.
  TRows Read(TDataDirectory* Database, const AnsiString& Name) {
    TRows rows;
    {
      TDataCursor c(Database);
      c.SetTableName(Name);
      c.OpenCursor();
      std::vector<Byte> r(c.RecordSize);
      c.SetIndexNo(0);
      c.SetToBegin();
      while (c.GetNextRecord(r.data()) == ROVADA_NONE) {
        Integer id = 0;
        bool isNull = true;
        c.GetField(1, r.data(), isNull, &id);
        char name[32] = {};
        c.GetField(2, r.data(), isNull, name);
        TRow row{name, ""};
        if (c.FieldCount >= 3) {
          Integer size = -1;
          c.OpenBlob(3, r.data(), false, size, false, false, kBlobOpenRead);
          // The size is clamped at 0 because a negative one, cast to size_t, would ask for a huge
          // string.
          row.Memo.assign(static_cast<size_t>(std::max<Integer>(size, 0)), '\0');
          Integer got = 0;
          if (size > 0) c.GetBlob(3, r.data(), false, got, size, row.Memo.data(), 0);
          // The memo is released while r still holds its record; the next GetNextRecord overwrites
          // the buffer.
          c.FreeBlob(3, r.data(), false, false);
        }
        rows[id] = row;
      }
      std::vector<Integer> primary = cursor_test::IdsInOrder(&c, 0);
      std::vector<Integer> byName = cursor_test::IdsInOrder(&c, 1);
      // ByName yields the ids in name order, so both lists are sorted before they are compared.
      // They stay vectors rather than sets, so an id listed twice in one index still shows.
      std::sort(primary.begin(), primary.end());
      std::sort(byName.begin(), byName.end());
      EXPECT_EQ(primary, byName);
      // The map folds a repeated id into one entry; comparing its size with the table's own count
      // brings such a loss to light.
      EXPECT_EQ(static_cast<Integer>(rows.size()), c.GetTableRecordCount());
      c.CloseCursor(false);
    }
    TDataCursor v(Database);
    v.SetTableName(Name);
    // Exclusive use needs the reading cursor gone, which is why that one lives in an inner block
    // of its own.
    v.Exclusive = true;
    EXPECT_TRUE(v.RepairTable(true, false, false, false, 0, 0)) << Name;
    return rows;
  }

  AnsiString OtherFolder(const char* Name) {
    const AnsiString folder = Folder + Name + "\\";
    ForceDirectories(folder);
    return folder;
  }
};

TEST_F(TableBackupTest, ARestoreGivesBackEveryRecordMemoAndIndexOfTheBackup) {
  for (const bool encrypted : {false, true}) {
    for (const Byte compression : {Byte(0), Byte(6)}) {
      SCOPED_TRACE(std::string(encrypted ? "encrypted" : "plain") + ", compression " + std::to_string(compression));
      // All four passes share one folder, so the prefix (P0, P6, E0, E6) keeps their tables and
      // backup files apart.
      const AnsiString prefix = std::string(encrypted ? "E" : "P") + std::to_string(compression);
      const AnsiString memos = prefix + "Memos", plain = prefix + "Plain";
      Create(FolderDatabase, memos, true, encrypted);
      Create(FolderDatabase, plain, false, encrypted);
      const TRows memoRows = Fill(FolderDatabase, memos, 1, 60, true);
      const TRows plainRows = Fill(FolderDatabase, plain, 1, 25, false);
      const AnsiString backup = Folder + prefix + ".rbk";
      std::vector<AnsiString> log;
      FolderDatabase->SetLogCallback([&](const AnsiString& Text) { log.push_back(Text); });
      // One table is named with its .dat extension and the other without; the list read back below
      // must hold both as bare names.
      ASSERT_TRUE(BackupDatabase(*FolderDatabase, backup, "both tables", compression, {memos, plain + ".dat"}))
          << (log.empty() ? AnsiString() : log.back());

      AnsiString description;
      std::vector<AnsiString> names;
      TDateTime date = 0;
      ASSERT_TRUE(GetBackupInfo(*FolderDatabase, backup, description, names, date));
      EXPECT_EQ("both tables", description);
      EXPECT_EQ((std::vector<AnsiString>{memos, plain}), names);
      EXPECT_GT(date, 0);

      // Later changes are undone by the restore; a table restored alone leaves the other as it is.
      Fill(FolderDatabase, memos, 100, 5, true);
      // The lambda appends rows 200 to 202 as it builds the expected map, giving 28 rows. It has
      // to run after the backup and before the first restore.
      const TRows plainChanged = [&] {
        TRows rows = plainRows;
        for (const auto& row : Fill(FolderDatabase, plain, 200, 3, false)) rows.insert(row);
        return rows;
      }();
      ASSERT_TRUE(RestoreDatabase(*FolderDatabase, backup, {memos}));
      EXPECT_TRUE(Read(FolderDatabase, memos) == memoRows);
      EXPECT_TRUE(Read(FolderDatabase, plain) == plainChanged);
      ASSERT_TRUE(RestoreDatabase(*FolderDatabase, backup, {plain}));
      EXPECT_TRUE(Read(FolderDatabase, plain) == plainRows);

      // Into a database that never had the tables.
      TDataDirectory* other = Session->OpenDataDirectory("Other" + prefix, OtherFolder(("other" + prefix).c_str()));
      ASSERT_TRUE(RestoreDatabase(*other, backup, {memos, plain}));
      EXPECT_TRUE(Read(other, memos) == memoRows);
      EXPECT_TRUE(Read(other, plain) == plainRows);
      Session->CloseDataDirectory(other);
      // The callback holds a reference to log, which ends with this pass, so it is taken off
      // first.
      FolderDatabase->SetLogCallback({});
    }
  }
}

TEST_F(TableBackupTest, ABackupWhileAnotherSessionWritesHoldsEachPostWhollyOrNotAtAll) {
  Create(FolderDatabase, "Busy", true, false);
  Fill(FolderDatabase, "Busy", 1, 10, true);
  std::atomic<bool> stop{false};
  // Highest id whose post has returned; it starts at 10 for the rows Fill made.
  std::atomic<Integer> written{10};
  std::string writerError;
  std::thread writer([&] {
    TDataSession* other = Engine.CreateSession();
    TDataDirectory* database = other->OpenDataDirectory("Busy", Folder);
    // An exception leaving the thread function would end the whole process, so its text is kept
    // for the main thread to report.
    try {
      TDataCursor c(database);
      c.SetTableName("Busy");
      c.OpenCursor();
      for (Integer id = 11; !stop && id < 5000; ++id) {
        Put(c, id, RowFor(id, true));
        written = id;
      }
      c.CloseCursor(false);
    } catch (const Exception& e) {
      writerError = e.Message();
    }
    other->CloseDataDirectory(database);
  });
  std::vector<AnsiString> backups;
  for (Integer n = 0; n < 4; ++n) {
    // Each backup waits for 20 more posts, the first until id 30, so the table has grown since the
    // one before. The bound of 4999 ends the wait once the writer has used up its ids.
    const Integer before = written;
    while (written < before + 20 && written < 4999) std::this_thread::yield();
    backups.push_back(Folder + "busy" + std::to_string(n) + ".rbk");
    // A failed ASSERT would return with the writer still joinable, and destroying such a thread
    // terminates the process; EXPECT lets the test reach the join.
    EXPECT_TRUE(BackupDatabase(*FolderDatabase, backups.back(), "", Byte(n % 2 == 0 ? 0 : 6), {"Busy"}));
  }
  stop = true;
  // writerError is a plain string without a lock, so it may be read only after the join.
  writer.join();
  ASSERT_TRUE(writerError.empty()) << writerError;
  Integer last = 0;
  for (size_t n = 0; n < backups.size(); ++n) {
    SCOPED_TRACE("backup " + std::to_string(n));
    TDataDirectory* restored = Session->OpenDataDirectory("R" + std::to_string(n), OtherFolder(("r" + std::to_string(n)).c_str()));
    ASSERT_TRUE(RestoreDatabase(*restored, backups[n], {"Busy"}));
    const TRows rows = Read(restored, "Busy");
    // Rows 1 .. k for some k, each as it was posted, and more with each later backup.
    ASSERT_FALSE(rows.empty());
    // Ids start at 1 and are posted in order, so the count equals the highest id only when none is
    // missing: without row 30 of 47 it would be 46 against 47.
    EXPECT_EQ(static_cast<Integer>(rows.size()), rows.rbegin()->first);
    for (const auto& row : rows) EXPECT_TRUE(row.second == RowFor(row.first, true)) << row.first;
    EXPECT_GE(static_cast<Integer>(rows.size()), last);
    last = static_cast<Integer>(rows.size());
    Session->CloseDataDirectory(restored);
  }
}

}  // namespace
