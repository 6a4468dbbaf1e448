/*
 * Runs the data table against real files in the fixture's folder, covering creation, index
 * recovery, sharing, change detection, transactions, passwords and renaming. Most tests first
 * build a table through a short-lived object in Create, then reach it again through a directory's
 * OpenTable, so what they see comes from the files. Tables opened that way are counted by their
 * directory and handed back with CloseTable. Where a test needs a missing, damaged or stale file,
 * it changes the disk directly through HostFile between those two steps.
 */
#include "db/cursor/data_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/cursor/cursor_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/lock_file.h"

namespace {

using cursor_test::CursorTest;

using cursor_test::EngineErrorCode;
using cursor_test::KeyIndex;

// Tables of two fields (an integer and a string) with the default primary index and one secondary index.
class TableTest : public CursorTest {
 protected:
  // The first index descriptor is the unnamed primary and the second is ByName, so two descriptors
  // go with a SecondaryIndexCount of 1. A test that alters the secondary index must change element
  // 1.
  TTableDefinition Definition(bool Encrypted = false, const AnsiString& Password = "") {
    TTableDefinition d;
    TFieldDescriptor number = cursor_test::Field(1, "Number", 6);
    TFieldDescriptor name = cursor_test::Field(2, "Name", 1, 20);
    // The sizes have to be filled in before the next line, which copies both descriptors; a later
    // change to the locals would not reach the definition.
    for (TFieldDescriptor* f : {&number, &name}) ComputeFieldPhysicalSize(*f);
    d.FieldDefinitions = {number, name};
    d.IndexDescriptors = {KeyIndex("", {-1}, 5, true), KeyIndex("ByName", {2}, 22)};
    d.SecondaryIndexCount = 1;
    d.IndexPageSize = 1024;
    d.Encrypted = Encrypted;
    d.PasswordText = Password;
    return d;
  }

  // A null Database means the fixture's folder database, and a null D means the plain unencrypted
  // Definition().
  void Create(const AnsiString& Name, TDataDirectory* Database = nullptr, const TTableDefinition* D = nullptr) {
    TDataTable table(Database != nullptr ? Database : FolderDatabase, Name, "");
    table.Exclusive = true;
    const TTableDefinition def = D != nullptr ? *D : Definition();
    table.CreateTable(def);
  }

  TDataTable* Open(const AnsiString& Name, bool Exclusive = false, TDataDirectory* Database = nullptr) {
    TDirectoryTable* t = (Database != nullptr ? Database : FolderDatabase)->OpenTable(Name, "", Exclusive);
    auto* table = dynamic_cast<TDataTable*>(t);
    // A fatal assertion cannot be used in a function that returns a value, so a failed cast is
    // recorded and null is still returned; tests stop themselves with ASSERT_NE before using the
    // pointer.
    EXPECT_NE(nullptr, table) << "the database must make its tables through the installed factory";
    return table;
  }

  std::filesystem::path HostFile(const AnsiString& Name) { return HostPath(Folder + Name); }
};

TEST_F(TableTest, CreatedTableOpensThroughItsDatabaseWithItsDefinitions) {
  Create("Orders");
  TDataTable* table = Open("Orders");
  ASSERT_NE(nullptr, table);
  EXPECT_TRUE(table->IsOpen);
  EXPECT_EQ(2, table->GetFieldCount());
  EXPECT_EQ(1, table->GetSecondaryIndexCount());
  EXPECT_TRUE(table->IndexExists("ByName"));
  EXPECT_FALSE(table->IndexRecreated);
  EXPECT_NE(nullptr, table->Locks) << "a shared table takes part in the lock file";
  FolderDatabase->CloseTable(table);
}

TEST_F(TableTest, FailedCreationLeavesNoFilesBehind) {
  TTableDefinition d = Definition();
  // A secondary index without a name is refused by the index file after the data file was made.
  d.IndexDescriptors[1] = KeyIndex("", {2}, 22);
  // The table is built directly instead of through Open, so the same object can still be asked for
  // IsOpen after CreateTable has thrown.
  TDataTable table(FolderDatabase, "Broken", "");
  EXPECT_NE(0, EngineErrorCode([&] { table.CreateTable(d); }));
  EXPECT_FALSE(std::filesystem::exists(HostFile("Broken.dat")));
  EXPECT_FALSE(std::filesystem::exists(HostFile("Broken.idx")));
  EXPECT_FALSE(table.IsOpen);
}

TEST_F(TableTest, MissingIndexFileIsMadeAnewAndMarkedForRebuilding) {
  Create("Orders");
  std::filesystem::remove(HostFile("Orders.idx"));
  TDataTable* table = Open("Orders");
  ASSERT_NE(nullptr, table);
  EXPECT_TRUE(table->IndexRecreated);
  EXPECT_TRUE(std::filesystem::exists(HostFile("Orders.idx")));
  FolderDatabase->CloseTable(table);
}

TEST_F(TableTest, UnreadableIndexFileIsReportedOnASharedOpenAndKeptUntouched) {
  Create("Orders");
  // At 100 bytes the file is shorter than one index page of 1024, yet it still exists, which
  // separates this case from the missing index file.
  std::filesystem::resize_file(HostFile("Orders.idx"), 100);
  EXPECT_EQ(kReadErrorCode, EngineErrorCode([&] { FolderDatabase->OpenTable("Orders", "", false); }));
  EXPECT_EQ(100u, std::filesystem::file_size(HostFile("Orders.idx")))
      << "the secondary index definitions it may hold must not be overwritten";
  // The refused open must not leave a half-opened table registered with the directory.
  EXPECT_EQ(nullptr, FolderDatabase->FindTable("Orders"));
}

TEST_F(TableTest, UnreadableIndexFileOnAnExclusiveOpenIsKeptAsBackupBeforeBeingMadeAnew) {
  Create("Orders");
  std::filesystem::resize_file(HostFile("Orders.idx"), 100);
  TDataTable* table = Open("Orders", true);
  ASSERT_NE(nullptr, table);
  EXPECT_TRUE(table->IndexRecreated);
  ASSERT_TRUE(std::filesystem::exists(HostFile("Orders.ibk")));
  // The size of 100 shows that the backup is the damaged file itself and not a copy of the new
  // index.
  EXPECT_EQ(100u, std::filesystem::file_size(HostFile("Orders.ibk")));
  FolderDatabase->CloseTable(table);
}

TEST_F(TableTest, SecondCountedUserKeepsTheTableOpen) {
  Create("Orders");
  TDataTable* first = Open("Orders");
  TDataTable* second = Open("Orders");
  ASSERT_EQ(first, second);
  // Both opens return one object, so the count is 2: the first CloseTable leaves one user and the
  // second removes the table from the directory.
  EXPECT_EQ(2, first->UseCount);
  FolderDatabase->CloseTable(first);
  ASSERT_EQ(first, FolderDatabase->FindTable("Orders"));
  EXPECT_TRUE(first->IsOpen);
  EXPECT_TRUE(first->DataFile->IsOpen());
  FolderDatabase->CloseTable(first);
  EXPECT_EQ(nullptr, FolderDatabase->FindTable("Orders"));
}

TEST_F(TableTest, KeepTablesOpenKeepsASharedTableOpenAfterItsLastUser) {
  const AnsiString folder = Folder + "keep\\";
  ForceDirectories(folder);
  TDataDirectory* keeping = Session->OpenDataDirectory("Keep", folder, true);
  ASSERT_TRUE(keeping->KeepTablesOpen());
  Create("Orders", keeping);
  TDataTable* table = Open("Orders", false, keeping);
  ASSERT_NE(nullptr, table);
  keeping->CloseTable(table);
  // Only the pointer is compared here, before the table is used again after its last close.
  EXPECT_EQ(table, keeping->FindTable("Orders"));
  EXPECT_TRUE(table->IsOpen);
  EXPECT_TRUE(table->DataFile->IsOpen());
}

TEST_F(TableTest, ChangesOfAnotherSessionAreNoticedOnceThroughTheDataHeader) {
  Create("Orders");
  TDataSession* other = Engine.CreateSession();
  // The second directory covers the same folder in another session, which gives two table objects
  // over one set of files.
  TDataDirectory* otherDb = other->OpenDataDirectory("Shop2", Folder);
  TDataTable* mine = Open("Orders");
  TDataTable* theirs = Open("Orders", false, otherDb);
  ASSERT_NE(mine, theirs);
  EXPECT_FALSE(mine->CheckForChanges());
  theirs->WriteLockAndCheck();
  theirs->SetRecordCount(7);
  // The new count is flushed while the write lock is still held, so it is in the file before
  // others can take the lock.
  theirs->FlushBuffers();
  theirs->WriteUnlock();
  EXPECT_TRUE(mine->CheckForChanges());
  EXPECT_EQ(7, mine->GetRecordCount());
  // The previous check already took in the change, so a second one finds nothing new.
  EXPECT_FALSE(mine->CheckForChanges());
}

TEST_F(TableTest, IndexHeaderWriteAlsoMovesTheDataHeaderCounter) {
  Create("Orders");
  TDataTable* table = Open("Orders");
  // Setting a root page concerns the index, so any rise above this value must come from the flush
  // carrying the change over to the data header.
  const Integer before = table->GetDataUpdateCounter();
  table->SetRootPage(1, 5);
  table->FlushBuffers();
  EXPECT_GT(table->GetDataUpdateCounter(), before) << "other processes watch only the data header";
}

TEST_F(TableTest, FlushInsideATransactionOnlyTouchesTheHeaders) {
  Create("Orders");
  TDataTable* table = Open("Orders");
  table->StartTransaction();
  table->SetRecordCount(3);
  table->FlushBuffers(false, true);
  // The header is still marked as modified, so the count of 3 has not reached the file; had it
  // been written, the rollback would read back 3 instead of 0.
  EXPECT_TRUE(table->HeaderModified);
  table->RollbackTransaction();
  EXPECT_EQ(0, table->GetRecordCount()) << "the rollback re-reads the header as written before";
}

TEST_F(TableTest, EncryptedTableNeedsItsPasswordInTheSession) {
  TTableDefinition d = Definition(true, "secret");
  Create("Locked", nullptr, &d);
  TDataSession* other = Engine.CreateSession();
  TDataDirectory* otherDb = other->OpenDataDirectory("Shop2", Folder);
  // The new session has not been given the password, so the open is refused; the same open
  // succeeds once AddPassword has run.
  EXPECT_EQ(ROVADA_NOTSUFFTABLERIGHTS, EngineErrorCode([&] { otherDb->OpenTable("Locked", "", false); }));
  other->AddPassword("secret");
  TDataTable* table = Open("Locked", false, otherDb);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ("secret", table->GetPasswordText());
}

TEST_F(TableTest, RenameToBackupReplacesAnOlderBackup) {
  Create("Orders");
  { std::ofstream(HostFile("Orders.dbk")) << "old"; }
  TDataTable table(FolderDatabase, "Orders", "");
  table.RenameTable(FolderDatabase, "Orders", true);
  EXPECT_FALSE(std::filesystem::exists(HostFile("Orders.dat")));
  // The planted backup holds the 3 bytes of "old", so a larger file shows that the table's data
  // took its place.
  EXPECT_GT(std::filesystem::file_size(HostFile("Orders.dbk")), 3u);
  EXPECT_TRUE(std::filesystem::exists(HostFile("Orders.ibk")));
}

}  // namespace
