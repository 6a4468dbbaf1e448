/*
 * Runs TEngineFileTable against real disk files and its in-memory list, in several tests by the
 * same steps for both kinds. The fixture supplies an engine, a folder and two helpers that create
 * and open files; what a test opens it gives back with the object and the handle it received. The
 * tests follow a file object through sharing, exclusive use, renaming and its last close, then
 * turn to finding names under changing collations, listing by mask and claiming temporary names,
 * the last also across two processes.
 */
#include "db/storage/engine_file_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/storage/base_file.h"
#include "db/storage/storage_engine.h"
#include "platform/os/system_info.h"
#include "platform/os/user_collation.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"

namespace {

// Each test gets its own engine and so an empty start for its file table. The process id in the
// folder's name keeps test programs running side by side apart; tests of one process reuse the
// name one after another, which is why the folder is removed after each.
class EngineFileTableTest : public ::testing::Test {
 protected:
  EngineFileTableTest() {
    folder = "C:\\table_" + std::to_string(getpid()) + "\\";
    ForceDirectories(folder);
  }
  ~EngineFileTableTest() override {
    table().FreeDiskFiles();
    table().FreeMemoryFiles();
    // With an error_code, remove_all reports a folder it cannot remove instead of throwing, and an
    // exception leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(folder), ignored);
  }
  TEngineFileTable& table() { return engine.FileTable(); }

  // Creates the file with some bytes and leaves it closed (listed again only for memory files).
  void MakeFile(const AnsiString& name, bool inMemory, const std::string& bytes = "abc") {
    TBaseFile* f = nullptr;
    const Integer h = table().CreateFile(name, inMemory, false, false, f);
    // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
    // without the file.
    ASSERT_GT(h, 0);
    f->Write(h, bytes.data(), static_cast<Integer>(bytes.size()));
    ASSERT_EQ(0, table().CloseFile(f, inMemory, h));
  }
  // Returns the table's result unchanged, a handle or a negated code, and drops the two read-only
  // answers. Temporary is passed as false, and the table copies that flag to an object without
  // users, so the last close of a file first opened here does not delete the file.
  Integer Open(const AnsiString& name, bool inMemory, bool exclusive, TBaseFile*& f) {
    bool readOnly = false, byAttribute = false;
    return table().OpenFile(name, inMemory, false, false, exclusive, readOnly, byAttribute, f);
  }

  TDefaultStorageEngine engine;
  AnsiString folder;
};

const bool kBothKinds[] = {false, true};

const char* KindName(bool inMemory) { return inMemory ? "in memory" : "on disk"; }

TEST_F(EngineFileTableTest, SharedOpensShareOneObjectAndExclusiveUseIsKept) {
  for (bool mem : kBothKinds) {
    SCOPED_TRACE(KindName(mem));
    const AnsiString name = folder + (mem ? "m1.dat" : "d1.dat");
    MakeFile(name, mem);
    TBaseFile *a = nullptr, *b = nullptr, *c = nullptr;
    const Integer ha = Open(name, mem, false, a);
    const Integer hb = Open(name, mem, false, b);
    ASSERT_GT(ha, 0);
    ASSERT_GT(hb, 0);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(a, b);
    EXPECT_EQ(-11013, Open(name, mem, true, c)) << "exclusive while shared";
    EXPECT_EQ(nullptr, c);
    table().CloseFile(a, mem, ha);
    table().CloseFile(b, mem, hb);
    // With both users gone the exclusive open succeeds: the disk file gets a new object, while the
    // in-memory one was kept and has its Exclusive flag overwritten because its open count is 0.
    const Integer hx = Open(name, mem, true, a);
    ASSERT_GT(hx, 0);
    EXPECT_EQ(-11013, Open(name, mem, false, c)) << "shared while exclusive";
    // CreateFile checks the open count before it touches the file, so the present user's contents
    // are not emptied by the refused call.
    EXPECT_EQ(-11013, table().CreateFile(name, mem, false, false, c)) << "create while open";
    table().CloseFile(a, mem, hx);
  }
}

TEST_F(EngineFileTableTest, RenameAndDeleteWaitUntilNoUserIsLeft) {
  for (bool mem : kBothKinds) {
    SCOPED_TRACE(KindName(mem));
    const AnsiString name = folder + (mem ? "m2.dat" : "d2.dat");
    const AnsiString other = folder + (mem ? "m2b.dat" : "d2b.dat");
    // The new name is not ASCII, so in a keyed list the in-memory object moves from a key of
    // folded letters to one made by the collation. The open further down shows that it is found in
    // its new place.
    const AnsiString renamed = folder + (mem ? "m2表.dat" : "d2表.dat");
    MakeFile(name, mem);
    MakeFile(other, mem);
    TBaseFile* f = nullptr;
    const Integer h = Open(name, mem, false, f);
    ASSERT_GT(h, 0);
    EXPECT_EQ(-11013, table().RenameFile(name, mem, renamed));
    EXPECT_EQ(-11013, table().DeleteFile(name, mem));
    // RenameFile looks for the new name first, so the refusal comes from the listed target
    // although the file to be renamed has no users.
    EXPECT_EQ(-11013, table().RenameFile(other, mem, name)) << "onto an open name";
    table().CloseFile(f, mem, h);
    EXPECT_EQ(0, table().RenameFile(name, mem, renamed));
    EXPECT_FALSE(table().FileExists(name, mem));
    ASSERT_TRUE(table().FileExists(renamed, mem));
    TBaseFile* g = nullptr;
    const Integer hg = Open(renamed, mem, false, g);
    ASSERT_GT(hg, 0);
    char buf[3];
    g->Seek(hg, kSeekBegin, 0);
    // The three bytes are those MakeFile wrote under the old name.
    EXPECT_EQ(3, g->Read(hg, buf, 3));
    table().CloseFile(g, mem, hg);
    EXPECT_EQ(0, table().DeleteFile(renamed, mem));
    EXPECT_FALSE(table().FileExists(renamed, mem));
    EXPECT_EQ(-11010, table().DeleteFile(renamed, mem));
  }
}

TEST_F(EngineFileTableTest, TheLastCloseDeletesTemporaryFilesAndKeepsInMemoryTables) {
  for (bool mem : kBothKinds) {
    SCOPED_TRACE(KindName(mem));
    const AnsiString temp = folder + (mem ? "mt.dat" : "dt.dat");
    TBaseFile* f = nullptr;
    const Integer h = table().CreateFile(temp, mem, false, true, f);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(table().FileExists(temp, mem));
    EXPECT_EQ(0, table().CloseFile(f, mem, h));
    EXPECT_FALSE(table().FileExists(temp, mem));
    if (!mem) {
      EXPECT_FALSE(FileExists(temp));
    }
  }
  const AnsiString kept = folder + "kept.dat";
  MakeFile(kept, true, "contents");
  // Only the kept file counts here: the temporary in-memory file of the loop left the list with
  // its last close.
  EXPECT_EQ(1, table().Count(true));
  TBaseFile* f = nullptr;
  const Integer h = Open(kept, true, false, f);
  ASSERT_GT(h, 0);
  char buf[8];
  // No seek comes first: a new handle is expected to start at the beginning, although the writer's
  // handle had moved on to byte 8.
  EXPECT_EQ(8, f->Read(h, buf, 8));
  EXPECT_EQ("contents", std::string(buf, 8));
  table().CloseFile(f, true, h);
  MakeFile(folder + "disk.dat", false);
  EXPECT_EQ(0, table().Count(false)) << "a closed disk file leaves the table";
}

// A query's result table is made between two users of its files: the files live in memory, listed under
// their disk names, and go only with the last close of a temporary user or a delete.
TEST_F(EngineFileTableTest, SpillLaterFilesAreListedKeptBetweenUsersAndGoWithTheirLastTemporaryUser) {
  const AnsiString name = folder + "result.dat";
  TBaseFile* f = nullptr;
  Integer h = table().CreateFile(name, false, false, false, f, true);
  ASSERT_GT(h, 0);
  ASSERT_NE(nullptr, dynamic_cast<TSpillFile*>(f));
  ASSERT_EQ(4, f->Write(h, "rows", 4));
  // The file was created as not temporary, so its last close keeps the object and its rows in the
  // list.
  EXPECT_EQ(0, table().CloseFile(f, false, h));
  EXPECT_TRUE(table().FileExists(name, false)) << "listed, though not on disk";
  EXPECT_FALSE(FileExists(name));
  bool readOnly = false, byAttribute = false;
  TBaseFile* g = nullptr;
  // The fourth argument makes this user temporary. As the object has no users, the flag replaces
  // the one set at creation, and that is what lets the close below delete the file.
  h = table().OpenFile(name, false, false, true, true, readOnly, byAttribute, g);
  ASSERT_GT(h, 0);
  char buf[4] = {};
  EXPECT_EQ(4, g->Read(h, buf, 4));
  EXPECT_EQ("rows", std::string(buf, 4));
  TBaseFile* other = nullptr;
  EXPECT_EQ(-11013, Open(name, false, false, other)) << "its user opened it exclusively";
  EXPECT_EQ(0, table().CloseFile(g, false, h));
  EXPECT_FALSE(table().FileExists(name, false)) << "the last temporary user took it";
  // One deleted before any temporary user goes as well.
  h = table().CreateFile(name, false, false, false, f, true);
  ASSERT_GT(h, 0);
  table().CloseFile(f, false, h);
  EXPECT_EQ(0, table().DeleteFile(name, false));
  EXPECT_FALSE(table().FileExists(name, false));
  EXPECT_EQ(0, table().Count(false));
}

TEST_F(EngineFileTableTest, InMemoryFilesExistOnlyOnceCreated) {
  const AnsiString name = folder + "only_on_disk.dat";
  // Written past the table, so the file is on disk but in neither list; asking for the same name
  // in memory must not fall back to it.
  std::ofstream(HostPath(name)) << "x";
  TBaseFile* f = nullptr;
  EXPECT_FALSE(table().FileExists(name, true));
  EXPECT_EQ(-11010, Open(name, true, false, f));
  EXPECT_EQ(-11010, table().RenameFile(name, true, folder + "x.dat"));
  EXPECT_TRUE(table().FileExists(name, false));
  EXPECT_EQ(-11010, Open(folder + "missing.dat", false, false, f));
  // OpenFile lists a new object only after its open has succeeded; until then a local holder owns
  // it and frees it on failure.
  EXPECT_EQ(0, table().Count(false)) << "a failed open lists nothing";
}

TEST_F(EngineFileTableTest, ClosingAnObjectTheTableDoesNotHoldIsRefused) {
  // This object lives on the stack and was never listed. CloseFile has to refuse it before the
  // steps that end a user and delete an object without users.
  TMemoryFile stray(engine);
  stray.FileName = folder + "stray.dat";
  const Integer h = stray.CreateFile();
  EXPECT_EQ(-11010, table().CloseFile(&stray, true, h));
  EXPECT_EQ(-11010, table().CloseFile(nullptr, false, 1));
}

TEST_F(EngineFileTableTest, NamesCompareTrimmedAndWithoutCase) {
  MakeFile(folder + "Case.dat", true);
  // Trimming takes the two blanks before the drive letter and the one after the extension; blanks
  // inside a name would still count.
  EXPECT_TRUE(table().FileExists("  " + folder + "CASE.DAT ", true));
}

// The list finds its files by keys of their names (an ASCII name's made without the collation); a change of
// the runtime's collation (the byte rule the program's end puts back) must not leave them ordered or keyed by
// the old one, nor a collation that gives no keys (the list then goes by comparisons, in their order).
TEST_F(EngineFileTableTest, NamesAreFoundUnderEitherCollationAndAfterASwitch) {
  // The names mix kinds that a collation may order closely: capitals and signs, ordinary and small
  // kana, a full-width letter and half-width kana. Each file holds its own name as contents, so a
  // read tells which file a lookup really found.
  const std::vector<AnsiString> names = {"b.dat", "A.dat", "ア.dat", "ャ.dat", "Ａ.dat", "ｱ.dat", "a-b.dat",
                                         "ab.dat", "表.dat", "z.dat", "_x.dat", "10.dat", "9.dat"};
  for (const AnsiString& n : names) MakeFile(folder + n, true, n);
  const TAnsiCollation installed = CurrentAnsiCollation();
  // The files stay listed through all rounds, so each switch meets a list ordered under the rule
  // before it. Round 4 installs the user's collation last, and the check after the loop makes sure
  // that later tests start with the one found here.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round == 1 ? "byte rule" : round == 3 ? "without keys" : "installed collation");
    if (round == 1) SetAnsiCollation(nullptr);
    if (round == 2 || round == 4) InstallUserLocaleCollation();
    // Only a comparison is given, without a way to make keys. Should the list already be marked
    // with this same function, no rekeying starts, and the change shows only when a lookup needs a
    // new key.
    if (round == 3) SetAnsiCollation(&CompareByUserLocale);
    EXPECT_EQ(static_cast<Integer>(names.size()), table().Count(true));
    // A name spelled differently each round (the trailing blanks do not count) is met for the first time.
    const AnsiString blanks(static_cast<size_t>(round), ' ');
    // Remembered keys are filed under the name as passed, blanks included. In round 2 "b.dat" with
    // two blanks is therefore not among them and its key is made anew, though trimming leads it to
    // the same file.
    for (const AnsiString& n : names) {
      SCOPED_TRACE(n);
      TBaseFile* f = nullptr;
      const Integer h = Open(folder + n + blanks, true, false, f);
      ASSERT_GT(h, 0);
      char buf[16] = {};
      f->Read(h, buf, static_cast<Integer>(n.size()));
      EXPECT_EQ(n, AnsiString(buf, n.size())) << "the file of its own name, no other";
      EXPECT_EQ(0, table().CloseFile(f, true, h));
    }
    EXPECT_TRUE(table().FileExists(folder + "B.DAT" + blanks, true));
    // A name that is not there has to miss under every order too, not just be passed over by
    // chance in one of them.
    EXPECT_FALSE(table().FileExists(folder + "c.dat" + blanks, true));
  }
  EXPECT_EQ(installed, CurrentAnsiCollation());
}

TEST_F(EngineFileTableTest, TableFileNamesComeFromTheMatchingList) {
  for (bool mem : kBothKinds) {
    SCOPED_TRACE(KindName(mem));
    const AnsiString sub = folder + (mem ? "m\\" : "d\\");
    ForceDirectories(sub);
    MakeFile(sub + "Kdata.dat", mem);
    MakeFile(sub + "表.dat", mem);
    MakeFile(sub + "Kdata.idx", mem);
    TStringList names;
    // Sorting makes the expected text independent of the order in which the disk or the in-memory
    // list yields the names.
    names.SetSorted(true);
    table().GetTableFileNames(mem, sub + "*.dat", &names, false);
    EXPECT_EQ("Kdata,表", names.CommaText());
    // The same list is passed again uncleared, so names left from the first call would show up in
    // the text.
    table().GetTableFileNames(mem, sub + "*.dat", &names, true);
    EXPECT_EQ("Kdata.dat,表.dat", names.CommaText());
  }
}

TEST_F(EngineFileTableTest, TemporaryNamesSkipTakenCountersAndClaimTheirName) {
  // Builds the prefix as MakeTempFileName does: process 4321 and thread 1234567 give "4321_12345",
  // and the counter follows without a separator, as in "4321_123450.dat".
  const AnsiString prefix = folder + std::to_string(GetCurrentProcessId()) + "_" +
                            std::to_string(GetCurrentThreadId() & 0x7FFFFFFF).substr(0, 5);
  std::ofstream(HostPath(prefix + "0.dat")) << "x";
  std::ofstream(HostPath(prefix + "1.dat")) << "x";
  const AnsiString first = table().MakeTempFileName(folder, ".dat", false);
  EXPECT_EQ(prefix + "2.dat", first);
  EXPECT_TRUE(FileExists(first)) << "the name is claimed on disk";
  // The counter starts at 0 on each call. It passes the two files written above and the empty one
  // that the first call left as its claim, and so reaches 3.
  EXPECT_EQ(prefix + "3.dat", table().MakeTempFileName(folder, ".dat", false));
  TBaseFile* f = nullptr;
  const Integer h = table().CreateFile(first, false, false, true, f);
  ASSERT_GT(h, 0) << "the claimed file is the caller's to create";
  table().CloseFile(f, false, h);
  MakeFile(folder + std::to_string(GetCurrentProcessId()) + "_" +
               std::to_string(GetCurrentThreadId() & 0x7FFFFFFF).substr(0, 5) + "0.tmp",
           true);
  // For an in-memory name only the list is asked, where counter 0 is taken. Nothing claims the
  // name returned: a second call would give it again until the caller creates the file.
  EXPECT_EQ(prefix + "1.tmp", table().MakeTempFileName(folder, ".tmp", true));
}

TEST_F(EngineFileTableTest, TwoProcessesNeverGetTheSameTemporaryName) {
  int pipefd[2];
  ASSERT_EQ(0, pipe(pipefd));
  const pid_t pid = fork();
  if (pid == 0) {
    // Each process closes the pipe end it does not use. The child then has only its own end left
    // for passing back the name.
    close(pipefd[0]);
    TDefaultStorageEngine childEngine;
    const AnsiString name = childEngine.FileTable().MakeTempFileName(folder, ".dat", false);
    const ssize_t written = write(pipefd[1], name.data(), name.size());
    // _exit runs no destructors, so the child does not remove the folder the parent still works
    // in, and it does not go on into the remaining tests.
    _exit(written == static_cast<ssize_t>(name.size()) ? 0 : 1);
  }
  // While the parent held a write end, its read could wait forever on a child that died silently;
  // with it closed the read returns 0 and the check on n fails instead.
  close(pipefd[1]);
  char buf[512];
  const ssize_t n = read(pipefd[0], buf, sizeof buf);
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_GT(n, 0);
  const AnsiString childName(buf, static_cast<size_t>(n));
  const AnsiString ownName = table().MakeTempFileName(folder, ".dat", false);
  EXPECT_NE(childName, ownName);
  // The child's process id stands in its name, which keeps the two names apart even when both
  // processes use the same counter.
  EXPECT_NE(std::string::npos, childName.find(std::to_string(pid) + "_"));
  EXPECT_TRUE(FileExists(childName)) << "the other process's claim stays until it creates the table";
}

}  // namespace
