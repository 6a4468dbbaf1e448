// Tests of the whole-table operations of TDataCursor: creating, deleting, renaming, emptying, optimizing and
// copying, on a folder and on the in-memory database, and what a failing file step leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/engine_errors.h"
#include "db/storage/field_keys.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace {

using cursor_test::EngineErrorCode;

// Equality covers RecordID too, so comparing rows before and after an operation also proves that
// the records kept their identity. Ordering looks at Id alone, so sorted lists compare reliably
// because the Ids in a table differ.
struct TRow {
  Integer Id = 0;
  std::string Name;
  Integer RecordID = 0;
  bool operator==(const TRow& o) const { return Id == o.Id && Name == o.Name && RecordID == o.RecordID; }
  bool operator<(const TRow& o) const { return Id < o.Id; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TRow.
// Without it a failed comparison would print raw bytes instead of rows.
void PrintTo(const TRow& Row, std::ostream* Out) {
  *Out << "(" << Row.Id << ", \"" << Row.Name << "\", id " << Row.RecordID << ")";
}

using cursor_test::TFailingDisk;

// The parameter picks the database under test: true for the in-memory one, false for the folder.
// Helpers that take a Database fall back to that choice when given null, so a test names one
// explicitly just to look at the other kind.
class MaintenanceTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  // The order of Secondary fixes the slot numbers the tests use: ByName is slot 1 and ById is slot
  // 2. ById is unique, so a second row with Id 1 raises ROVADA_KEYVIOL. No primary index is given.
  static cursor_test::TTableSpec Spec() {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Name", ftString, 10)};
    spec.Secondary = {cursor_test::Index("ByName", {2}), cursor_test::Index("ById", {1}, true)};
    spec.IndexPageSize = 1024;
    return spec;
  }

  // The table Name with the rows given as (Id, Name), appended in that order.
  void MakeFilled(const AnsiString& Name, const std::vector<std::pair<Integer, std::string>>& Rows,
                  TDataDirectory* Database = nullptr) {
    if (Database == nullptr) Database = Db();
    MakeTable(Name, Spec(), Database);
    TDataCursor c(Database);
    c.SetTableName(Name);
    c.OpenCursor();
    for (const auto& r : Rows) Append(c, r.first, r.second);
    c.CloseCursor(false);
  }

  // The name goes through a zeroed buffer of the field's full PhysicalSize, so the bytes after
  // "cc" are zeros and not leftovers. The copy does not check the length: Name must fit in that
  // size.
  static void Append(TDataCursor& C, Integer Id, const std::string& Name) {
    std::vector<Byte> r(C.RecordSize, 0);
    C.InitRecord(r.data());
    C.PutField(1, r.data(), false, false, &Id);
    std::vector<char> text(C.GetFieldDefinition(2)->PhysicalSize, 0);
    std::memcpy(text.data(), Name.data(), Name.size());
    C.PutField(2, r.data(), false, false, text.data());
    C.AppendRecord(r.data(), true, false, false, false, true);
  }

  // Every record of the open cursor in the order of Slot.
  static std::vector<TRow> Rows(TDataCursor& C, Integer Slot) {
    C.SetIndexNo(Slot);
    C.SetToBegin();
    std::vector<TRow> rows;
    std::vector<Byte> r(C.RecordSize);
    while (C.GetNextRecord(r.data()) == ROVADA_NONE) {
      TRow row;
      bool isNull = false;
      C.GetField(1, r.data(), isNull, &row.Id);
      // One byte more than the field holds, kept at zero, so the text still ends properly when the
      // value fills the whole field.
      std::vector<char> text(C.GetFieldDefinition(2)->PhysicalSize + 1, 0);
      C.GetField(2, r.data(), isNull, text.data());
      row.Name = text.data();
      row.RecordID = TDataCursor::GetRecordID(r.data());
      rows.push_back(row);
    }
    return rows;
  }

  // The rows of the table in RecordID order, read through a fresh cursor, with the record count the header
  // gives and the rows each secondary index reaches: the table is whole when they all agree.
  std::vector<TRow> WholeTable(const AnsiString& Name, TDataDirectory* Database = nullptr) {
    TDataCursor c(Database != nullptr ? Database : Db());
    c.SetTableName(Name);
    c.OpenCursor();
    std::vector<TRow> rows = Rows(c, 0);
    EXPECT_EQ(static_cast<Integer>(rows.size()), c.GetTableRecordCount());
    for (Integer slot = 1; slot <= c.GetIndexCount(); ++slot) {
      std::vector<TRow> other = Rows(c, slot);
      // Each index yields its own order: for the rows of Three, ByName gives Ids 1, 2, 3 while
      // RecordID order gives 3, 1, 2. Both lists are therefore sorted by Id before they are
      // compared.
      std::sort(other.begin(), other.end());
      // Sorting a copy keeps rows in RecordID order, which is what the callers compare.
      std::vector<TRow> sorted = rows;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, other) << "index " << slot;
    }
    c.CloseCursor(false);
    return rows;
  }

  // Asks for a single file by its full name, without going through the table lookup, so a stray
  // index or backup file is seen even when no table of that name exists.
  bool FileExists(const AnsiString& Name, TDataDirectory* Database = nullptr) {
    if (Database == nullptr) Database = Db();
    TEngineFile f;
    f.FileName = Database->DirectoryPath() + Name;
    f.InMemory = Database->IsMemoryDatabase();
    return f.Exists();
  }

  // Names of the database's tables.
  std::set<std::string> TableNames(TDataDirectory* Database = nullptr) {
    TStringList list;
    (Database != nullptr ? Database : Db())->GetTableNames(&list);
    std::set<std::string> names;
    for (Integer i = 0; i < list.Count(); ++i) names.insert(list.Strings(i));
    return names;
  }

  // The cursor comes back closed with Exclusive already set. Creating and optimizing want it in
  // that state; emptying also needs it opened first.
  TDataCursor* Exclusive(const AnsiString& Name, TDataDirectory* Database = nullptr) {
    TDataCursor* c = NewCursor(Name, Database != nullptr ? Database : Db());
    c->Exclusive = true;
    return c;
  }

  // Makes a table of the layout in Spec through the given cursor, so the state of that cursor
  // decides whether the call is accepted. The descriptor array has room for each index slot; slot
  // 0 stays at its default and the secondary indexes start at 1, so ByName lands in descriptors[1]
  // and ById in descriptors[2].
  void Create(TDataCursor* C, Integer PageSize, bool Overwrite, TStrings* StopWords = nullptr, bool KeepOpen = false) {
    cursor_test::TTableSpec spec = Spec();
    std::vector<TIndexDescriptor> descriptors(kIndexSlotCount);
    for (size_t i = 0; i < spec.Secondary.size(); ++i) descriptors[i + 1] = spec.Secondary[i];
    C->CreateTable(0, 0, KeepOpen, descriptors.data(), static_cast<Integer>(spec.Secondary.size()), spec.Fields.data(),
                   static_cast<Integer>(spec.Fields.size()), Overwrite, TCharSet(), TCharSet(), StopWords, 0, 512,
                   PageSize, "", "", false, 0);
  }

  // Appended as 3, 1, 2, so the order of arrival differs from the order by Id or Name. A rewrite
  // in index order therefore shows in the physical order of the records.
  const std::vector<std::pair<Integer, std::string>> Three = {{3, "cc"}, {1, "aa"}, {2, "bb"}};
};

// ---- Preconditions ----

TEST_P(MaintenanceTest, PreconditionsAreCheckedInTheirOrder) {
  MakeFilled("Kdata", Three);
  struct TCase {
    const char* Name;
    bool Open, Exclusive, ReadOnly;
    Integer Expected;
  };
  // Each case breaks one condition and meets the other two, so the expected code can come from
  // that condition alone.
  const TCase cases[] = {
      {"open cursor", true, true, false, ROVADA_TABLEOPEN},
      {"shared cursor", false, false, false, ROVADA_NEEDEXCLACCESS},
      {"read-only cursor", false, true, true, ROVADA_OSEACCES},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataCursor* cursor = NewCursor("Kdata", Db());
    cursor->Exclusive = c.Exclusive;
    cursor->ReadOnly = c.ReadOnly;
    if (c.Open) cursor->OpenCursor();
    EXPECT_EQ(c.Expected, EngineErrorCode([&] { cursor->OptimizeTable("", true, 0); }));
    // Overwrite is true here, so the existing Kdata cannot be the reason for the refusal.
    EXPECT_EQ(c.Expected, EngineErrorCode([&] { Create(cursor, 1024, true); }));
    // Two of the three cases never opened the cursor, so closing must also be harmless on a closed
    // one.
    cursor->CloseCursor(true);
  }
  TDataCursor* shared = OpenCursor("Kdata", Db());
  EXPECT_EQ(ROVADA_NEEDEXCLACCESS, EngineErrorCode([&] { shared->EmptyTable(); }));
  shared->CloseCursor(true);
  // Seven calls were refused by now, two for each case and one EmptyTable, and none may have
  // touched the three records.
  EXPECT_EQ(Three.size(), WholeTable("Kdata").size());
}

// ---- Create ----

TEST_P(MaintenanceTest, CreateRoundsPageSizesUpAndRefusesToReplaceWithoutOverwrite) {
  // Both requests end up as 1024: 1020 grows by 4 and 1017 by 7. The second round replaces the
  // table made by the first, which is why it passes Overwrite.
  const Integer sizes[] = {1020, 1017};
  for (Integer size : sizes) {
    SCOPED_TRACE(size);
    TDataCursor* c = Exclusive("Rdata");
    Create(c, size, true);
    EXPECT_FALSE(c->IsOpen);
    EXPECT_EQ(1024, c->GetIndexPageSize());
  }
  MakeFilled("Kdata", Three);
  TDataCursor* c = Exclusive("Kdata");
  EXPECT_EQ(ROVADA_TABLEEXISTS, EngineErrorCode([&] { Create(c, 1024, false); }));
  // Checked between the two calls, because the refused creation must leave the old records in
  // place while the next one, with Overwrite, discards them.
  EXPECT_EQ(3u, WholeTable("Kdata").size());
  Create(c, 1024, true);
  EXPECT_TRUE(WholeTable("Kdata").empty());
}

// Round n makes the n-th file step fail. The loop ends with the first round in which no step
// failed, so each step has failed once by then: if creating took five steps, rounds 1 to 5 would
// fail and round 6 would succeed. The other failure tests here use the same scheme.
TEST_P(MaintenanceTest, CreateFailingAtAnyFileStepLeavesNoTableBehind) {
  for (Integer n = 1;; ++n) {
    SCOPED_TRACE(n);
    TFailingDisk disk(n);
    TDataCursor* c = Exclusive("Rdata");
    bool raised = false;
    try {
      // Overwrite is false, so a table left behind by the previous round would make this one raise
      // even when no step failed.
      Create(c, 1024, false);
    } catch (const Exception&) {
      raised = true;
    }
    // The hook goes before the checks, since they use files themselves and could otherwise run
    // into the injected failure. FailedStep stays readable because disk lives until the end of the
    // round.
    SetTableFileStepHook({});
    EXPECT_EQ(!disk.FailedStep.empty(), raised);
    if (disk.FailedStep.empty()) {
      EXPECT_TRUE(WholeTable("Rdata").empty());
      break;
    }
    EXPECT_FALSE(c->IsOpen);
    EXPECT_FALSE(Db()->TableExists("Rdata", false, false)) << disk.FailedStep;
    // The index file is looked up by itself: an incomplete cleanup could leave it behind although
    // the table no longer counts as existing.
    EXPECT_FALSE(FileExists("Rdata.idx")) << disk.FailedStep;
  }
}

// A temporary table made by a cursor that keeps it open takes records like any other, and its files stay
// until that cursor closes; one not kept open, or one whose making fails at any file step, leaves nothing.
TEST_P(MaintenanceTest, ATemporaryTableLastsUntilItsCursorCloses) {
  // Run after each round, whether the cursor was closed, was never left open or failed while
  // creating. The data and index files are checked by name as well as the table.
  const auto leftNothing = [&] {
    EXPECT_FALSE(Db()->TableExists("Tdata", false, true));
    for (const char* name : {"Tdata.dat", "Tdata.idx"}) EXPECT_FALSE(FileExists(name)) << name;
  };
  for (const bool keepOpen : {true, false}) {
    SCOPED_TRACE(keepOpen);
    TDataCursor* c = Exclusive("Tdata");
    c->Temporary = true;
    Create(c, 1024, false, nullptr, keepOpen);
    EXPECT_EQ(keepOpen, c->IsOpen);
    if (keepOpen) {
      EXPECT_TRUE(FileExists("Tdata.dat"));
      for (const auto& row : Three) Append(*c, row.first, row.second);
      EXPECT_EQ(3u, Rows(*c, 2).size());
      // This close is what removes the files. In the round without keepOpen they must be gone as
      // soon as Create returns.
      c->CloseCursor(false);
    }
    leftNothing();
  }
  for (Integer n = 1;; ++n) {
    SCOPED_TRACE(n);
    TFailingDisk disk(n);
    TDataCursor* c = Exclusive("Tdata");
    c->Temporary = true;
    bool raised = false;
    try {
      Create(c, 1024, false, nullptr, true);
    } catch (const Exception&) {
      raised = true;
    }
    SetTableFileStepHook({});
    EXPECT_EQ(!disk.FailedStep.empty(), raised);
    EXPECT_EQ(!raised, c->IsOpen);
    // After a failed creation the cursor is already closed and this does nothing further; after a
    // successful one it removes the table. The hook is cleared by then, so no injected failure
    // disturbs the removal.
    c->CloseCursor(false);
    leftNothing();
    // The break comes after the checks, so the successful round is also tested for leftovers.
    if (!raised) break;
  }
}

// ---- Delete and rename ----

TEST_P(MaintenanceTest, DeleteAndRenameNeedAnExistingTableAndNeverOverwriteAnother) {
  TDataCursor* missing = NewCursor("Nothing", Db());
  EXPECT_EQ(ROVADA_OSENOENT, EngineErrorCode([&] { missing->DeleteTable(); }));
  EXPECT_EQ(ROVADA_OSENOENT, EngineErrorCode([&] { missing->RenameTable("Other"); }));

  MakeFilled("Kdata", Three);
  MakeFilled("Rdata", {{9, "zz"}});
  TDataCursor* c = NewCursor("Kdata", Db());
  // The tables hold three rows and one row, so the counts that follow would reveal a swap or an
  // overwrite. The refused cursor stays usable and renames to a free name afterwards.
  EXPECT_EQ(ROVADA_TABLEEXISTS, EngineErrorCode([&] { c->RenameTable("Rdata"); }));
  EXPECT_EQ(1u, WholeTable("Rdata").size());
  EXPECT_EQ(3u, WholeTable("Kdata").size());

  c->RenameTable("Kdata2");
  EXPECT_FALSE(Db()->TableExists("Kdata", false, false));
  EXPECT_EQ(3u, WholeTable("Kdata2").size());

  TDataCursor* open = OpenCursor("Rdata", Db());
  TDataCursor* other = NewCursor("Rdata", Db());
  // A table open in one cursor cannot be deleted through another. Once the first cursor closes,
  // the same call on the same cursor succeeds.
  EXPECT_EQ(ROVADA_OSEACCES, EngineErrorCode([&] { other->DeleteTable(); }));
  open->CloseCursor(false);
  other->DeleteTable();
  EXPECT_FALSE(Db()->TableExists("Rdata", false, false));
  EXPECT_FALSE(FileExists("Rdata.idx"));
}

// A rename moves more than one file, so a failure halfway has to put back what was already moved.
// That is why the table is filled once, before the loop: each failed round must hand Kdata on
// intact to the next.
TEST_P(MaintenanceTest, RenameFailingAtAnyFileStepKeepsTheTableWholeUnderOneName) {
  MakeFilled("Kdata", Three);
  for (Integer n = 1;; ++n) {
    SCOPED_TRACE(n);
    TFailingDisk disk(n);
    TDataCursor c(Db());
    c.SetTableName("Kdata");
    try {
      c.RenameTable("Kdata2");
    } catch (const Exception&) {
    }
    const bool failed = !disk.FailedStep.empty();
    SetTableFileStepHook({});
    EXPECT_EQ(failed, Db()->TableExists("Kdata", false, false)) << disk.FailedStep;
    EXPECT_EQ(!failed, Db()->TableExists("Kdata2", false, false));
    EXPECT_EQ(3u, WholeTable(failed ? "Kdata" : "Kdata2").size());
    // No index file may remain under the name the table does not have: the new one after a
    // failure, the old one after success.
    EXPECT_FALSE(FileExists(failed ? "Kdata2.idx" : "Kdata.idx"));
    if (!failed) break;
  }
}

// ---- Empty ----

TEST_P(MaintenanceTest, EmptyRemovesTheRecordsAndKeepsTheTextIndexParameters) {
  MakeTable("Kdata", Spec(), Db());
  TStringList words;
  words.Add("the");
  words.Add("and");
  {
    TDataCursor* c = Exclusive("Kdata");
    c->OpenCursor();
    for (const auto& r : Three) Append(*c, r.first, r.second);
    TCharSet space;
    space.Include('_');
    c->SetTextIndexParams(&words, space, TCharSet());
    c->CloseCursor(false);
  }
  // A second cursor empties the table, so the stop words and space characters it must preserve
  // come from the table and not from the cursor that set them.
  TDataCursor* c = Exclusive("Kdata");
  c->OpenCursor();
  c->EmptyTable();
  EXPECT_EQ(0, c->GetRecordCount());
  // Appending after emptying shows that the indexes still accept keys; WholeTable then expects
  // this one row in each of them.
  Append(*c, 7, "gg");
  c->CloseCursor(false);

  EXPECT_EQ(1u, WholeTable("Kdata").size());
  TDataCursor* check = OpenCursor("Kdata", Db());
  TLocaleStringList* stop = check->GetTextIndexStopWords();
  ASSERT_EQ(2, stop->Count());
  EXPECT_GE(stop->IndexOf("the"), 0);
  EXPECT_GE(stop->IndexOf("and"), 0);
  EXPECT_TRUE(check->GetTextIndexSpaceChars().Contains('_'));
}

// ---- Optimize ----

TEST_P(MaintenanceTest, OptimizeRewritesInIndexOrderAndKeepsIdentity) {
  MakeFilled("Kdata", {{3, "cc"}, {1, "aa"}, {2, "bb"}, {4, "dd"}});
  {
    // A deleted record leaves a free slot that the rewrite must not carry.
    TDataCursor* c = OpenCursor("Kdata", Db());
    // Slot 2 is ById, so the walk meets 1, 2, 3, 4 and stops with the record of Id 4 in r.
    // DeleteRecord works on that buffer.
    c->SetIndexNo(2);
    c->SetToBegin();
    std::vector<Byte> r(c->RecordSize);
    while (c->GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = false;
      c->GetField(1, r.data(), isNull, &id);
      if (id == 4) break;
    }
    c->DeleteRecord(r.data(), true);
    c->CloseCursor(false);
  }
  const std::vector<TRow> before = WholeTable("Kdata");
  // Read after the deletion and compared after the rewrite: optimizing must carry this value over
  // along with the RecordIDs of the rows.
  Integer lastID = 0;
  {
    TDataCursor* c = OpenCursor("Kdata", Db());
    lastID = c->GetLastRecordID();
    c->CloseCursor(false);
  }
  std::vector<Integer> progress;
  TDataCursor* c = Exclusive("Kdata");
  c->Progress.Proc = [&](TObject*, Integer Percent) { progress.push_back(Percent); };
  // The result is the number of records carried over: four were appended and one was deleted.
  EXPECT_EQ(3, c->OptimizeTable("ByName", true, 0));
  EXPECT_FALSE(c->IsOpen);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(100, progress.back());

  EXPECT_EQ(before, WholeTable("Kdata"));
  TDataCursor* check = OpenCursor("Kdata", Db());
  EXPECT_EQ(3, check->GetPhysicalCount());
  // Slot 255 reads the records in physical order. They were appended as cc, aa, bb and must now
  // lie as aa, bb, cc, while their RecordIDs stay as they were.
  const std::vector<TRow> physical = Rows(*check, 255);
  ASSERT_EQ(3u, physical.size());
  EXPECT_EQ("aa", physical[0].Name);
  EXPECT_EQ("bb", physical[1].Name);
  EXPECT_EQ("cc", physical[2].Name);
  EXPECT_EQ(lastID, check->GetLastRecordID());
  check->CloseCursor(false);
  EXPECT_EQ(std::set<std::string>{"Kdata"}, TableNames());
}

TEST_P(MaintenanceTest, OptimizeKeepsTheOldFilesUnderTheBackupNamesOnlyWhenAsked) {
  const TStorageSettings& s = StorageEngine().Settings();
  for (bool noBackup : {true, false}) {
    SCOPED_TRACE(noBackup);
    // Each round has its own table name, so a backup file from one round cannot satisfy or spoil
    // the check of the other.
    const AnsiString name = noBackup ? "Plain" : "Kept";
    MakeFilled(name, Three);
    Exclusive(name)->OptimizeTable("", noBackup, 0);
    EXPECT_EQ(!noBackup, FileExists(name + s.TableDataBackupExtension));
    EXPECT_EQ(!noBackup, FileExists(name + s.TableIndexBackupExtension));
    EXPECT_EQ(3u, WholeTable(name).size());
  }
}

// Both backup modes are walked through, since they end in different file steps. One table serves
// all rounds, because whether a round fails or succeeds it must leave the same rows with the same
// RecordIDs.
TEST_P(MaintenanceTest, OptimizeFailingAtAnyFileStepLeavesTheTableWhole) {
  MakeFilled("Kdata", Three);
  const std::vector<TRow> before = WholeTable("Kdata");
  for (bool noBackup : {true, false}) {
    for (Integer n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << "no backup " << noBackup << ", step " << n);
      TFailingDisk disk(n);
      TDataCursor* c = Exclusive("Kdata");
      std::vector<AnsiString> log;
      // Collects what the cursor reports without raising. In a round without a failed step this
      // list must stay empty as well.
      c->MaintenanceLog.Proc = [&](TObject*, const AnsiString& Text) { log.push_back(Text); };
      bool raised = false;
      try {
        c->OptimizeTable("ByName", noBackup, 0);
      } catch (const Exception&) {
        raised = true;
      }
      const bool failed = !disk.FailedStep.empty();
      SetTableFileStepHook({});
      // A backup that cannot be dropped once the new table stands is reported, not raised.
      EXPECT_EQ(failed, raised || !log.empty()) << disk.FailedStep;
      EXPECT_FALSE(c->IsOpen);
      EXPECT_EQ(before, WholeTable("Kdata")) << disk.FailedStep;
      // No work table is left to fill the folder.
      EXPECT_EQ(std::set<std::string>{"Kdata"}, TableNames()) << disk.FailedStep;
      if (!failed) break;
    }
  }
}

// ---- Copy ----

TEST_P(MaintenanceTest, CopyCarriesIndexesOnlyWhenAsked) {
  MakeFilled("Kdata", Three);
  TDataCursor* source = OpenCursor("Kdata", Db());
  // An empty directory means the database of the source cursor. The last argument decides whether
  // the indexes come along.
  source->CopyTable("", "WithIndexes", 0, true);
  source->CopyTable("", "Bare", 0, false);
  EXPECT_TRUE(source->IsOpen);
  source->CloseCursor(false);

  const std::vector<TRow> rows = WholeTable("Kdata");
  EXPECT_EQ(rows, WholeTable("WithIndexes"));
  EXPECT_EQ(rows, WholeTable("Bare"));
  TDataCursor* with = OpenCursor("WithIndexes", Db());
  EXPECT_EQ(2, with->GetIndexCount());
  // Id 1 was copied with the rows, so the refusal proves that the copied ById index is filled and
  // still unique.
  EXPECT_EQ(ROVADA_KEYVIOL, EngineErrorCode([&] { Append(*with, 1, "dup"); }));
  TDataCursor* bare = OpenCursor("Bare", Db());
  EXPECT_EQ(0, bare->GetIndexCount());
  EXPECT_TRUE(bare->HasDefaultPrimaryIndex());
}

// A table of (Id, BLOB) records whose BLOBs are Size bytes of a pattern of their Id.
class BlobMaintenanceTest : public MaintenanceTest {
 protected:
  // Byte i is 'A' + (Id * 7 + i) % 26, so Id 1 starts with 'H' and Id 2 with 'O'. The pattern
  // repeats for Ids 26 apart, such as 1 and 27, but in the test below those have different sizes,
  // so a BLOB attached to the wrong record still shows.
  static std::string ValueOf(Integer Id, Integer Size) {
    std::string v(static_cast<size_t>(Size), '\0');
    for (Integer i = 0; i < Size; ++i) v[static_cast<size_t>(i)] = static_cast<char>('A' + (Id * 7 + i) % 26);
    return v;
  }
  void MakeBlobTable(const AnsiString& Name) {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Note", ftBlob)};
    spec.Primary = cursor_test::Index("", {1}, true);
    MakeTable(Name, spec, Db());
  }
  // The BLOB is opened for writing and filled on the record buffer before the record is appended,
  // and its buffers are freed before r goes away. An empty Value skips the BLOB calls and leaves
  // the field as InitRecord set it.
  static void AppendBlob(TDataCursor& C, Integer Id, const std::string& Value) {
    std::vector<Byte> r(C.RecordSize, 0);
    C.InitRecord(r.data());
    C.PutField(1, r.data(), false, false, &Id);
    if (!Value.empty()) {
      Integer size = 0;
      C.OpenBlob(2, r.data(), false, size, false, false, kBlobOpenWrite);
      C.PutBlob(2, r.data(), false, static_cast<Integer>(Value.size()), Value.data(), 0);
    }
    C.AppendRecord(r.data(), true, false, false, false, true);
    C.FreeAllBlobs(true, false);
  }
  // Id -> BLOB value of every record, read through a fresh cursor.
  std::map<Integer, std::string> Values(const AnsiString& Name) {
    TDataCursor c(Db());
    c.SetTableName(Name);
    c.OpenCursor();
    std::map<Integer, std::string> values;
    std::vector<Byte> r(c.RecordSize);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = false;
      c.GetField(1, r.data(), isNull, &id);
      Integer size = 0;
      c.OpenBlob(2, r.data(), false, size, false, false, kBlobOpenRead);
      std::string value(static_cast<size_t>(size), '\0');
      Integer count = 0;
      // OpenBlob has put the length into size. An empty BLOB is not read, so count stays 0 and the
      // value is an empty string.
      if (size > 0) c.GetBlob(2, r.data(), false, count, size, value.data(), 0);
      c.FreeBlob(2, r.data(), true, false);
      // Cut to the bytes actually delivered, so a short read shows up as a shorter value and not
      // as trailing zeros.
      values[id] = value.substr(0, static_cast<size_t>(count));
    }
    c.CloseCursor(false);
    return values;
  }
};

// A derived fixture is a suite of its own and needs its own instantiation. The tests written for
// MaintenanceTest are not run again under it.
INSTANTIATE_TEST_SUITE_P(Databases, BlobMaintenanceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

TEST_P(BlobMaintenanceTest, OptimizeAndCopyCarryEveryBlobAndOptimizeReclaimsTheSpaceOfDeletedOnes) {
  MakeBlobTable("Memo");
  Int64 sizeBefore = 0;
  {
    TDataCursor* c = OpenCursor("Memo", Db());
    // Empty, one-block and many-block values; the records of odd Ids go again.
    const Integer sizes[] = {0, 10, 511, 512, 4000};
    // The size follows id % 5: Id 5 gets 0 bytes, 1 gets 10, 2 gets 511, 3 gets 512 and 4 gets
    // 4000. The fifteen even Ids that remain cover each size three times.
    for (Integer id = 1; id <= 30; ++id) AppendBlob(*c, id, ValueOf(id, sizes[id % 5]));
    std::vector<Byte> r(c->RecordSize);
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = false;
      c->GetField(1, r.data(), isNull, &id);
      // Records are deleted while the same cursor walks the table, so the walk must go on to the
      // next record without skipping one. The comparison with expected would reveal an odd Id that
      // stayed.
      if (id % 2 == 1) c->DeleteRecord(r.data(), true);
    }
    // Buffers are flushed before the size is taken, so that sizeBefore reflects what was written
    // and is a fair measure for the optimized file.
    c->FlushBuffers(true, false, true, true, true);
    sizeBefore = c->GetBlobFileSize();
    c->CloseCursor(false);
  }
  std::map<Integer, std::string> expected;
  const Integer sizes[] = {0, 10, 511, 512, 4000};
  for (Integer id = 2; id <= 30; id += 2) expected[id] = ValueOf(id, sizes[id % 5]);
  // Checked before optimizing, so that a later mismatch can be blamed on the rewrite or the copy
  // and not on the preparation.
  ASSERT_EQ(expected, Values("Memo"));

  TDataCursor* c = Exclusive("Memo");
  EXPECT_EQ(15, c->OptimizeTable("", true, 0));
  EXPECT_EQ(expected, Values("Memo"));
  TDataCursor* after = OpenCursor("Memo", Db());
  EXPECT_LT(after->GetBlobFileSize(), sizeBefore);
  after->CopyTable("", "MemoCopy", 0, true);
  after->CloseCursor(false);
  EXPECT_EQ(expected, Values("MemoCopy"));
}

TEST_P(MaintenanceTest, CopyReachesTheOtherKindOfDatabaseAndNeverOntoItself) {
  MakeFilled("Kdata", Three);
  TDataCursor* source = OpenCursor("Kdata", Db());
  TDataDirectory* other = GetParam() ? FolderDatabase : MemoryDatabase;
  // The target names the database of the other kind: the in-memory run copies into the folder, and
  // the folder run copies into memory.
  const AnsiString target = GetParam() ? Folder + "\\\\" : AnsiString("Memory");
  source->CopyTable(target, "Copied", 0, true);
  // An empty directory with the table's own name points the copy at its source. It must be
  // refused, and the comparison below shows that the source kept its rows.
  EXPECT_EQ(ROVADA_OSEACCES, EngineErrorCode([&] { source->CopyTable("", "Kdata", 0, true); }));
  source->CloseCursor(false);
  EXPECT_EQ(WholeTable("Kdata"), WholeTable("Copied", other));
}

TEST_P(MaintenanceTest, CopyFailingAtAnyFileStepLeavesTheOldOrTheNewTargetWhole) {
  MakeFilled("Kdata", Three);
  const std::vector<TRow> source = WholeTable("Kdata");
  for (Integer n = 1;; ++n) {
    SCOPED_TRACE(n);
    // Each step meets the same old target (a step that only failed to drop the old files left the copy).
    TDataCursor* dest = Exclusive("Dest");
    // The target is rebuilt in each round with one row, Id 99, which the source does not have, so
    // the rows found later tell which of the two tables stands.
    Create(dest, 1024, true);
    dest->OpenCursor();
    Append(*dest, 99, "old");
    dest->CloseCursor(false);
    const std::vector<TRow> oldTarget = WholeTable("Dest");
    // The source is opened before the failing disk is set up, so the counted steps begin with the
    // copy itself.
    TDataCursor* c = OpenCursor("Kdata", Db());
    TFailingDisk disk(n);
    bool raised = false;
    try {
      c->CopyTable("", "Dest", 0, true);
    } catch (const Exception&) {
      raised = true;
    }
    const bool failed = !disk.FailedStep.empty();
    SetTableFileStepHook({});
    c->CloseCursor(false);
    // Raised: nothing replaced; else the copy stands (a failure dropping the old files only costs space).
    EXPECT_EQ(raised ? oldTarget : source, WholeTable("Dest")) << disk.FailedStep;
    EXPECT_EQ(source, WholeTable("Kdata"));
    EXPECT_EQ((std::set<std::string>{"Dest", "Kdata"}), TableNames()) << disk.FailedStep;
    if (!failed) break;
  }
}

// Bool() yields false and true, and the lambda turns them into the test name suffixes Folder and
// Memory.
INSTANTIATE_TEST_SUITE_P(Databases, MaintenanceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Memory" : "Folder";
                         });

}  // namespace
