#include "db/storage/data_directory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "db/storage/engine_error.h"
#include "db/storage/engine_file.h"
#include "db/storage/lock_file.h"
#include "db/storage/storage_engine.h"
#include "platform/os/engine_file.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"

namespace {

// B, T and R of the lock layout without large-file support, worked out by hand.
constexpr Int64 kB = 0xFFFFFFFFLL;
// The transaction bytes lie directly below kT, one for a slot: slot 1 is kT - 1, slot 2 is kT - 2,
// and slot 4096 is kT - 4096, which equals kR.
constexpr Int64 kT = kB - 65535;  // 0xFFFF0000
// The write ranges lie directly below kR, 65535 bytes for a slot. Slot 1 covers kR - 65535 to kR -
// 1, that is 0xFFFDF001 to 0xFFFEEFFF, and slot 2 ends one byte below it.
constexpr Int64 kR = kT - 4096;   // 0xFFFEF000

// IsRemote is false, so the directory works on local files and the remote calls can be empty
// stubs.
struct TLocalSession : TDirectorySession {
  bool IsRemote() const override { return false; }
  bool IsServerSession() const override { return Server; }
  // Set by the test of server names before it opens the directory that has to refuse paths.
  bool Server = false;
  Integer GetServerVersion() const override { return 0; }
  void RemoteGetTableNames(LongWord, TStrings*) override {}
  bool RemoteTableExists(LongWord, const AnsiString&) override { return false; }
  void RemoteStartTransaction(LongWord, const std::vector<AnsiString>&) override {}
  void RemoteCommitTransaction(LongWord, bool, bool) override {}
  void RemoteRollbackTransaction(LongWord) override {}
};

// Tables that log what their database asks of them; a table named "Broken" refuses to start a transaction.
struct TLogTable : TDirectoryTable {
  TLogTable(TDataDirectory* Directory, const AnsiString& Name, std::vector<AnsiString>* Log)
      : FDirectory(Directory), FName(Name), FLog(Log) {}
  AnsiString TableName() const override { return FName; }
  bool IsExclusive() const override { return Exclusive; }
  bool IsInUse() const override { return Users > 0; }
  bool InTransaction() const override { return Transaction; }
  // Asking for the slot goes through GetTableLocks, which gives a new name the next slot, so this
  // getter can add an entry to the lock file. Without a lock object the slot is 0, which is no
  // real slot since they start at 1.
  Integer LockSlot() const override {
    return FDirectory->Locks() != nullptr ? FDirectory->Locks()->GetTableLocks(FName)->Slot() : 0;
  }
  // Exclusive use sticks: once set, neither a later shared open nor CloseTable clears it. An open
  // that is not counted leaves Users alone, so IsInUse does not see it.
  void OpenTable(bool IsExclusiveOpen, bool, bool Counted) override {
    Exclusive = Exclusive || IsExclusiveOpen;
    if (Counted) ++Users;
  }
  void CloseTable(bool) override {
    if (Users > 0) --Users;
  }
  void StartTransaction() override {
    // Raised before Transaction is set and before the log is written, so a refused start leaves no
    // trace in this table.
    if (FName == "Broken") RaiseEngineError(10229, "", FName);
    Transaction = true;
    FLog->push_back("start " + FName);
  }
  // A commit with End false is logged too but keeps the table in its transaction.
  void CommitTransaction(bool, bool End) override {
    if (End) Transaction = false;
    FLog->push_back("commit " + FName);
  }
  void RollbackTransaction() override {
    Transaction = false;
    FLog->push_back("rollback " + FName);
  }

  bool Exclusive = false;
  Integer Users = 0;
  bool Transaction = false;

 private:
  TDataDirectory* FDirectory;
  AnsiString FName;
  std::vector<AnsiString>* FLog;
};

struct TLogFactory : TDirectoryTableFactory {
  // The factory keeps no pointer to the table, so freeing it is left to the caller. The table
  // writes to Log through a pointer, so the factory has to outlive it; the fixture owns the
  // factory and the directories are locals of the tests.
  TDirectoryTable* NewTable(TDataDirectory* Directory, const AnsiString& Name, const AnsiString&) override {
    return new TLogTable(Directory, Name, &Log);
  }
  std::vector<AnsiString> Log;
};

// Turns an engine error into its code so that tables of cases can compare it. 0 means that nothing
// was thrown; exceptions of other types pass through and fail the test.
template <typename F>
Word ErrorCodeOf(F f) {
  try {
    f();
  } catch (const EEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

void CreateEmptyFile(const AnsiString& Name) {
  TEngineFile file;
  file.FileName = Name;
  file.CreateFile();
  file.Close();
}

AnsiString ReadWholeFile(const AnsiString& Name) {
  TEngineFile file;
  file.FileName = Name;
  file.Open();
  AnsiString bytes(static_cast<size_t>(file.GetSize()), '\0');
  file.Seek(0, 0);
  // An empty file gives an empty string without a read of zero bytes.
  if (!bytes.empty()) file.Read(&bytes[0], static_cast<Integer>(bytes.size()));
  file.Close();
  return bytes;
}

// A forked process that runs Body and exits with its result; both sides talk through one byte at a time.
class TChildProcess {
 public:
  // FDown carries bytes from parent to child and FUp from child to parent. After the fork each
  // side closes the two ends it does not use and keeps one to read (FIn) and one to write (FOut),
  // so Tell and Hear are the same code on both sides.
  explicit TChildProcess(const std::function<int(TChildProcess&)>& Body) {
    if (pipe(FDown) != 0 || pipe(FUp) != 0) std::abort();
    FPid = fork();
    if (FPid == 0) {
      // If the child kept its copy of the parent's writing end, its own read would not end when
      // the parent goes away.
      close(FDown[1]);
      close(FUp[0]);
      FIn = FDown[0];
      FOut = FUp[1];
      int code = 90;
      try {
        code = Body(*this);
      } catch (const EEngineError& e) {
        code = 91;
        // Wakes a parent that is blocked in Hear with a letter that no test expects, so the test
        // fails there instead of going on.
        Tell(static_cast<char>('E'));
      } catch (...) {
        code = 92;
      }
      // Leaves without returning into the test runner, whose remaining tests would otherwise run a
      // second time in the child. No destructors run here, but the locals of Body, such as its
      // directory, are already gone when it returns normally.
      _exit(code);
    }
    // With the parent's copy of FUp[1] closed, the child holds the last writing end. When the
    // child dies, Hear gets end of file and returns 0 instead of blocking.
    close(FDown[0]);
    close(FUp[1]);
    FIn = FUp[0];
    FOut = FDown[1];
  }
  // A failed ASSERT leaves the test while the child may still sit in Hear holding locks, so it is
  // killed and reaped here. FReaped keeps a process that was already waited for from being
  // signalled, since its number may by then belong to another.
  ~TChildProcess() {
    if (FPid > 0 && !FReaped) {
      kill(FPid, SIGKILL);
      Wait();
    }
    close(FIn);
    close(FOut);
  }
  void Tell(char C) {
    if (write(FOut, &C, 1) != 1) std::abort();
  }
  // The next byte from the other side; 0 when it has gone.
  char Hear() {
    char c = 0;
    return read(FIn, &c, 1) == 1 ? c : 0;
  }
  void Kill() { kill(FPid, SIGKILL); }
  // Gives the exit code of Body, or 128 plus the signal number as shells do: a child ended by
  // SIGKILL (9) gives 137. Call it once for a child; the destructor skips it when FReaped is set.
  int Wait() {
    int status = 0;
    waitpid(FPid, &status, 0);
    FReaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  int FDown[2];
  int FUp[2];
  int FIn = -1;
  int FOut = -1;
  pid_t FPid = -1;
  bool FReaped = false;
};

class DataDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The settings belong to the engine that the whole program shares, hence the copy in FSaved
    // and its return in TearDown. The cast by reference throws if the engine is of another type.
    FEngine = &dynamic_cast<TDefaultStorageEngine&>(StorageEngine());
    FSaved = FEngine->Settings();
    // A lock that another process holds fails after a few tries, and no try waits.
    TStorageSettings quick = FSaved;
    quick.TableReadLockRetryCount = 40;
    quick.TableWriteLockRetryCount = 40;
    quick.TableTransLockRetryCount = 40;
    FEngine->SetSettings(quick);
    // A forked child inherits this routine and the short retry counts, but it counts in its own
    // copy of Waits, so the parent's number holds the parent's pauses alone.
    FSavedWait = SetLockWaitRoutine([this](Integer) { ++Waits; });
    Folder = AnsiString("C:\\locks\\") + testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    ForceDirectories(Folder);
  }
  void TearDown() override {
    // The routine captures the fixture, so it has to be replaced before the fixture is destroyed.
    SetLockWaitRoutine(FSavedWait);
    FEngine->SetSettings(FSaved);
  }
  // Each call makes a separate directory object over the same folder. Two of them in one test act
  // like two sessions that share the lock file.
  std::unique_ptr<TDataDirectory> OpenDirectory(const AnsiString& DatabaseName = "Shop") {
    return std::make_unique<TDataDirectory>(&Session, &Factory, Folder, DatabaseName);
  }
  // The lock file with tables A (slot 1) and B (slot 2), made and closed before any child starts, so that
  // no process inherits an open lock file.
  void PrepareTwoTables() {
    auto directory = OpenDirectory();
    // Slots are given in the order of the first request, so A has to be asked for before B. The
    // directory closes at the end of this method, and the names stay in the file.
    ASSERT_EQ(1, directory->Locks()->GetTableLocks("A")->Slot());
    ASSERT_EQ(2, directory->Locks()->GetTableLocks("B")->Slot());
  }

  TLocalSession Session;
  TLogFactory Factory;
  AnsiString Folder;
  Integer Waits = 0;

 private:
  TDefaultStorageEngine* FEngine = nullptr;
  TStorageSettings FSaved;
  TLockWaitRoutine FSavedWait;
};

// Of the two files only Kokyaku.dat yields a table name; notes.txt is passed over.
TEST_F(DataDirectoryTest, ANewLockFileListsTheTablesAlreadyInTheFolder) {
  CreateEmptyFile(Folder + "Kokyaku.dat");
  CreateEmptyFile(Folder + "notes.txt");
  auto directory = OpenDirectory();
  EXPECT_FALSE(directory->ReadOnly());
  // The length is passed because the text holds zero bytes: 4 + 4 + 1 + 7 = 16. The first four are
  // the change counter, 1 with the low byte first, and \x07 is the length of the name after it.
  // The K ends the hex escape because it is not a hex digit.
  const AnsiString expected("\x01\x00\x00\x00\x0C\x00\x00\x00\x07Kokyaku", 16);
  EXPECT_EQ(expected, ReadWholeFile(Folder + "rovada.lck"));
  EXPECT_EQ(1, directory->Locks()->GetTableLocks("KOKYAKU")->Slot());
  EXPECT_EQ(1, directory->Locks()->ChangeCounter());
}

// A new file without tables has counter 1, and each added name raises it by one: Menu makes it 2,
// Ryouri 3. The second directory keeps its old list until ReadList. The last line shows that a
// lookup also finds a name added by the other directory, whatever its case, and does not add it
// again.
TEST_F(DataDirectoryTest, ANewTableNameTakesTheNextSlotAndOthersSeeItByTheCounter) {
  auto first = OpenDirectory();
  auto second = OpenDirectory();
  EXPECT_EQ(1, first->Locks()->GetTableLocks("Menu")->Slot());
  EXPECT_EQ(2, first->Locks()->ChangeCounter());
  EXPECT_TRUE(second->Locks()->Tables().empty());
  second->Locks()->ReadList();
  ASSERT_EQ(1u, second->Locks()->Tables().size());
  EXPECT_EQ("Menu", second->Locks()->Tables()[0]->TableName());
  EXPECT_EQ(2, second->Locks()->GetTableLocks("Ryouri")->Slot());
  EXPECT_EQ(3, second->Locks()->ChangeCounter());
  EXPECT_EQ(2, first->Locks()->GetTableLocks("ryouri")->Slot());
}

// Other.dat appears after the lock file was made and must not get into its list: the folder is
// scanned for a new file, not for an existing one.
TEST_F(DataDirectoryTest, AnExistingLockFileIsReadNeverEmptied) {
  { OpenDirectory()->Locks()->GetTableLocks("Kept"); }
  const AnsiString before = ReadWholeFile(Folder + "rovada.lck");
  CreateEmptyFile(Folder + "Other.dat");
  auto directory = OpenDirectory();
  EXPECT_EQ(before, ReadWholeFile(Folder + "rovada.lck"));
  ASSERT_EQ(1u, directory->Locks()->Tables().size());
  EXPECT_EQ("Kept", directory->Locks()->Tables()[0]->TableName());
}

TEST_F(DataDirectoryTest, ADatabaseHoldsAtMost4096TableNames) {
  auto directory = OpenDirectory("memory");
  EXPECT_TRUE(directory->IsMemoryDatabase());
  // Runs without a lock file on disk, since the name "memory" makes a memory database. Slots run
  // from 1 to 4096, so T4096 is the last to fit, and the refused T4097 must not stay in the list.
  for (Integer i = 1; i <= 4096; ++i) directory->Locks()->GetTableLocks("T" + std::to_string(i));
  EXPECT_EQ(4096, directory->Locks()->GetTableLocks("T4096")->Slot());
  EXPECT_EQ(kDatabaseFullCode, ErrorCodeOf([&] { directory->Locks()->GetTableLocks("T4097"); }));
  EXPECT_EQ(4096u, directory->Locks()->Tables().size());
}

// Locks in such a database still report success, a transaction start does nothing, and releasing a
// table for a change is refused.
TEST_F(DataDirectoryTest, ALockFileThatCannotBeWrittenMakesTheDatabaseReadOnly) {
  struct {
    const char* Name;
    std::function<void(const AnsiString&)> Prepare;
  } cases[] = {
      {"read-only lock file",
       [this](const AnsiString&) {
         // The temporary directory creates the lock file and closes it at once, so the attribute
         // is set on a file that nobody has open.
         OpenDirectory();
         SetFileAttributesA(Folder + "rovada.lck", FILE_ATTRIBUTE_READONLY);
       }},
      {"missing folder", [this](const AnsiString&) { Folder += "gone\\"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Prepare(Folder);
    auto directory = OpenDirectory();
    EXPECT_TRUE(directory->ReadOnly());
    TDataTableLocks* table = directory->Locks()->GetTableLocks("Any");
    EXPECT_TRUE(table->WriteLock(true));
    table->WriteUnlock(true);
    directory->StartTransaction(false);
    EXPECT_FALSE(directory->TransactionActive());
    EXPECT_EQ(kTableAccessCode, ErrorCodeOf([&] { directory->ReleaseTableForChange("Any", true); }));
    // Makes the file writable again. The missing-folder case comes last because it changes Folder
    // itself.
    SetFileAttributesA(Folder + "rovada.lck", FILE_ATTRIBUTE_NORMAL);
  }
}

// Inside is a byte that the lock has to cover and Outside a neighbour it must leave free, so a
// range that is shifted or too long by one shows up. For slot 2 these are the last byte of its own
// range and the first byte of slot 1's.
TEST_F(DataDirectoryTest, EachLockTakesTheBytesOfTheLayout) {
  PrepareTwoTables();
  struct {
    const char* Name;
    std::function<void(TDataDirectoryLocks&)> Take;
    Int64 Inside;
    Int64 Outside;
  } cases[] = {
      {"write lock of slot 1", [](TDataDirectoryLocks& l) { l.GetTableLocks("A")->WriteLock(false); },
       kR - 65535, kR},
      {"write lock of slot 2", [](TDataDirectoryLocks& l) { l.GetTableLocks("B")->WriteLock(false); },
       kR - 2 * 65535 + 65534, kR - 65535},
      {"transaction byte of slot 1", [](TDataDirectoryLocks& l) { l.GetTableLocks("A")->TransLock(); }, kT - 1,
       kT - 2},
      {"transaction range of all tables", [](TDataDirectoryLocks& l) { l.TransLockAll(); }, kT - 4096, kT},
      {"write range of all tables", [](TDataDirectoryLocks& l) { l.WriteLockAll(); }, kR - 4096LL * 65535,
       kR - 4096LL * 65535 - 1},
      {"directory write lock", [](TDataDirectoryLocks& l) { l.DirectoryWriteLock(); }, kB - 1, kB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new directory for each case: its destruction at the end of the round drops the lock, so
    // the next case starts with none held.
    auto directory = OpenDirectory();
    c.Take(*directory->Locks());
    // The probe needs a handle of its own. The test relies on locks belonging to the handle, so
    // that one taken through the directory's handle also blocks this one in the same process.
    const THandle probe = CreateFileA(Folder + "rovada.lck", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, probe);
    auto tryByte = [&](Int64 at) {
      // LockFile takes the offset as two 32-bit halves. The offsets here are below 4 GB, so the
      // high half is 0. A lock that succeeds is undone at once to leave the file as it was.
      const bool locked = LockFile(probe, static_cast<DWORD>(at), static_cast<DWORD>(at >> 32), 1, 0);
      if (locked) UnlockFile(probe, static_cast<DWORD>(at), static_cast<DWORD>(at >> 32), 1, 0);
      return locked;
    };
    EXPECT_FALSE(tryByte(c.Inside));
    EXPECT_TRUE(tryByte(c.Outside));
    CloseHandle(probe);
  }
}

TEST_F(DataDirectoryTest, TwoReadersOfATableDoNotBlockEachOther) {
  PrepareTwoTables();
  TChildProcess child([this](TChildProcess& self) {
    auto directory = OpenDirectory();
    if (!directory->Locks()->GetTableLocks("A")->ReadLock()) return 1;
    // The child tells of its lock and then blocks in Hear, which keeps the lock held while the
    // parent tries its own.
    self.Tell('R');
    self.Hear();
    return 0;
  });
  ASSERT_EQ('R', child.Hear());
  auto directory = OpenDirectory();
  TDataTableLocks* a = directory->Locks()->GetTableLocks("A");
  EXPECT_TRUE(a->ReadLock());
  EXPECT_EQ(kReadLockHeld, a->Flags);
  a->ReadUnlock();
  child.Tell('x');
  EXPECT_EQ(0, child.Wait());
}

TEST_F(DataDirectoryTest, AWriterBlocksReadersAndWritersOfItsTableOnly) {
  PrepareTwoTables();
  TChildProcess child([this](TChildProcess& self) {
    auto directory = OpenDirectory();
    TDataTableLocks* a = directory->Locks()->GetTableLocks("A");
    if (!a->WriteLock(true)) return 1;
    self.Tell('W');
    self.Hear();
    a->WriteUnlock(true);
    self.Tell('U');
    self.Hear();
    return 0;
  });
  ASSERT_EQ('W', child.Hear());
  auto directory = OpenDirectory();
  TDataTableLocks* a = directory->Locks()->GetTableLocks("A");
  TDataTableLocks* b = directory->Locks()->GetTableLocks("B");
  EXPECT_EQ(kTableReadLockCode, ErrorCodeOf([&] { a->ReadLock(); }));
  // Checked before the next attempts, which would add their own pauses to the count.
  EXPECT_EQ(40, Waits);  // the retry count, then the error
  EXPECT_EQ(kTableWriteLockCode, ErrorCodeOf([&] { a->WriteLock(true); }));
  // A failed attempt must leave no flag behind, or a later unlock would release bytes that are not
  // held.
  EXPECT_EQ(0, a->Flags);
  // The child's WriteLock(true) keeps the transaction lock of A from being taken as well.
  EXPECT_EQ(kTransLockCode, ErrorCodeOf([&] { a->TransLock(); }));
  EXPECT_TRUE(b->ReadLock());
  b->ReadUnlock();
  EXPECT_TRUE(b->WriteLock(true));
  b->WriteUnlock(true);
  child.Tell('u');
  ASSERT_EQ('U', child.Hear());
  EXPECT_TRUE(a->WriteLock(true));
  a->WriteUnlock(true);
  child.Tell('x');
  EXPECT_EQ(0, child.Wait());
}

// The handshake runs inside the waiting routine. The first try fails, the pause tells the child to
// unlock and waits for its 'U', and the second try then has to succeed, so exactly one pause is
// counted.
TEST_F(DataDirectoryTest, AReaderWaitingForAWriterGetsTheLockOnceItIsReleased) {
  PrepareTwoTables();
  TChildProcess child([this](TChildProcess& self) {
    auto directory = OpenDirectory();
    TDataTableLocks* a = directory->Locks()->GetTableLocks("A");
    a->WriteLock(false);
    self.Tell('W');
    self.Hear();
    a->WriteUnlock(false);
    self.Tell('U');
    self.Hear();
    return 0;
  });
  ASSERT_EQ('W', child.Hear());
  auto directory = OpenDirectory();
  // The first pause between two tries is where the writer lets go.
  SetLockWaitRoutine([&](Integer Milliseconds) {
    EXPECT_EQ(3, Milliseconds);
    if (++Waits == 1) {
      child.Tell('u');
      EXPECT_EQ('U', child.Hear());
    }
  });
  EXPECT_TRUE(directory->Locks()->GetTableLocks("A")->ReadLock());
  EXPECT_EQ(1, Waits);
  child.Tell('x');
  EXPECT_EQ(0, child.Wait());
}

// The two locks stop a table at different points. Under the directory lock GetTableLocks itself
// fails, so no table lock is reached and ReadCode is not looked at. Under the write lock of all
// tables the slot is still found, and the read and write locks fail.
TEST_F(DataDirectoryTest, TheDirectoryAndAllTablesLocksExcludeEveryTable) {
  PrepareTwoTables();
  struct {
    const char* Name;
    char Kind;
    Word ReadCode;
    Word ListCode;
  } cases[] = {
      {"directory write lock", 'd', 0, kDirectoryWriteLockCode},
      {"write lock of all tables", 'w', kTableReadLockCode, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TChildProcess child([&](TChildProcess& self) {
      auto directory = OpenDirectory();
      self.Tell('O');
      self.Hear();
      if (c.Kind == 'd') directory->Locks()->DirectoryWriteLock();
      else directory->Locks()->WriteLockAll();
      self.Tell('L');
      self.Hear();
      return 0;
    });
    // Both open the database first: a lock file held under the directory lock could not be opened at all.
    ASSERT_EQ('O', child.Hear());
    auto directory = OpenDirectory();
    child.Tell('l');
    ASSERT_EQ('L', child.Hear());
    for (const char* name : {"A", "B"}) {
      SCOPED_TRACE(name);
      if (c.ListCode != 0) {
        // Even finding a table's slot needs the directory.
        EXPECT_EQ(c.ListCode, ErrorCodeOf([&] { directory->Locks()->GetTableLocks(name); }));
        EXPECT_EQ(kDirectoryReadLockCode, ErrorCodeOf([&] { directory->Locks()->DirectoryReadLock(); }));
      } else {
        TDataTableLocks* table = directory->Locks()->GetTableLocks(name);
        EXPECT_EQ(c.ReadCode, ErrorCodeOf([&] { table->ReadLock(); }));
        EXPECT_EQ(kTableWriteLockCode, ErrorCodeOf([&] { table->WriteLock(false); }));
      }
    }
    child.Tell('x');
    // Waiting for the child's end also makes sure that its locks are gone before the next case
    // opens the same file.
    EXPECT_EQ(0, child.Wait());
  }
}

TEST_F(DataDirectoryTest, AKilledHoldersLocksAreReleased) {
  PrepareTwoTables();
  TChildProcess child([this](TChildProcess& self) {
    auto directory = OpenDirectory();
    self.Tell('O');
    self.Hear();
    directory->Locks()->TransLockAll();
    directory->Locks()->GetTableLocks("A")->WriteLock(false);
    directory->Locks()->DirectoryWriteLock();
    self.Tell('L');
    self.Hear();
    return 0;
  });
  ASSERT_EQ('O', child.Hear());
  auto directory = OpenDirectory();
  child.Tell('l');
  ASSERT_EQ('L', child.Hear());
  EXPECT_EQ(kDirectoryWriteLockCode, ErrorCodeOf([&] { directory->Locks()->DirectoryWriteLock(); }));
  child.Kill();
  // Once the wait returns, the child is dead and the system has closed its files, so the attempts
  // below do not race with its end. 128 + 9 is 137.
  EXPECT_EQ(128 + SIGKILL, child.Wait());
  directory->Locks()->DirectoryWriteLock();
  directory->Locks()->DirectoryWriteUnlock();
  TDataTableLocks* a = directory->Locks()->GetTableLocks("A");
  EXPECT_TRUE(a->WriteLock(true));
  a->WriteUnlock(true);
  directory->Locks()->TransLockAll();
  directory->Locks()->TransUnlockAll();
}

TEST_F(DataDirectoryTest, TwoProcessesStartingTogetherAgreeOnTheSlots) {
  CreateEmptyFile(Folder + "Kokyaku.dat");
  TChildProcess child([this](TChildProcess& self) {
    self.Hear();
    auto directory = OpenDirectory();
    const Integer slot = directory->Locks()->GetTableLocks("FromChild")->Slot();
    self.Tell(static_cast<char>('0' + slot));
    self.Hear();
    return 0;
  });
  child.Tell('g');
  auto directory = OpenDirectory();
  const Integer mine = directory->Locks()->GetTableLocks("FromParent")->Slot();
  // Hear blocks until the child has its slot, so the lookups below meet a complete list. A child
  // that failed sends 'E', which gives 69 - 48 = 21 and breaks the sum.
  const Integer theirs = child.Hear() - '0';
  child.Tell('x');
  EXPECT_EQ(0, child.Wait());
  // Whoever came first, Kokyaku keeps slot 1 and the other two share slots 2 and 3.
  EXPECT_EQ(1, directory->Locks()->GetTableLocks("Kokyaku")->Slot());
  EXPECT_EQ(5, mine + theirs);
  EXPECT_EQ(theirs, directory->Locks()->GetTableLocks("FromChild")->Slot());
  EXPECT_EQ(3u, directory->Locks()->Tables().size());
}

// ---- Tables and transactions of one session ----

TEST_F(DataDirectoryTest, ARestrictedTransactionTakesItsTablesInSlotOrder) {
  auto directory = OpenDirectory();
  directory->Locks()->GetTableLocks("Zeta");
  directory->Locks()->GetTableLocks("Alpha");
  directory->StartTransaction(false, {"alpha.dat", "ZETA"});
  EXPECT_TRUE(directory->TransactionActive());
  EXPECT_TRUE(directory->TransactionRestricted());
  // The tables take the names as the transaction gave them.
  EXPECT_EQ((std::vector<AnsiString>{"start ZETA", "start alpha"}), Factory.Log);
  directory->CommitTransaction(true, true, false);
  EXPECT_EQ((std::vector<AnsiString>{"start ZETA", "start alpha", "commit alpha", "commit ZETA"}), Factory.Log);
  EXPECT_FALSE(directory->TransactionActive());
  // Nobody uses the tables any more, so the end of the transaction closed them.
  EXPECT_TRUE(directory->Tables().empty());
}

// The error must come out with its own code, and Good must be out of the transaction again whether
// or not it had been started before Broken refused.
TEST_F(DataDirectoryTest, AFailedTransactionStartLeavesNoTableInIt) {
  auto directory = OpenDirectory();
  TDirectoryTable* good = directory->OpenTable("Good", "", false);
  directory->OpenTable("Broken", "", false);
  EXPECT_EQ(10229, ErrorCodeOf([&] { directory->StartTransaction(false); }));
  EXPECT_FALSE(directory->TransactionActive());
  EXPECT_FALSE(good->InTransaction());
  // The all-tables transaction range was given back.
  auto other = OpenDirectory();
  // Raises an error, which fails the test, if the first directory still holds the range. Both
  // directories are alive here, so closing cannot have released it.
  other->Locks()->TransLockAll();
  other->Locks()->TransUnlockAll();
}

// A second open that is allowed returns the same object, found without regard to case. A refused
// one must neither return a table nor add one, so the list holds one entry in all cases.
TEST_F(DataDirectoryTest, OpeningATableKeepsExclusiveUseExclusive) {
  struct {
    const char* Name;
    bool FirstExclusive;
    bool SecondExclusive;
    Word Code;
  } cases[] = {
      {"shared twice", false, false, 0},
      {"exclusive after a shared user", false, true, kTableAccessCode},
      {"shared after an exclusive user", true, false, kTableAccessCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto directory = OpenDirectory();
    TDirectoryTable* first = directory->OpenTable("Kokyaku", "", c.FirstExclusive);
    TDirectoryTable* second = nullptr;
    EXPECT_EQ(c.Code, ErrorCodeOf([&] { second = directory->OpenTable("KOKYAKU", "", c.SecondExclusive); }));
    EXPECT_EQ(c.Code == 0 ? first : nullptr, second);
    EXPECT_EQ(1u, directory->Tables().size());
  }
}

// The display name is the folder without its last backslash, not the database name. A progress
// text is the bare table name with a word chosen by the extension; a file with another extension,
// such as .txt, causes no call.
TEST_F(DataDirectoryTest, NamesAndProgressTexts) {
  auto directory = OpenDirectory("Shop");
  EXPECT_EQ(ExcludeTrailingBackslash(Folder), directory->GetDisplayName());
  EXPECT_FALSE(directory->IsMemoryDatabase());
  std::vector<std::pair<AnsiString, Integer>> calls;
  directory->SetProgressCallback([&](const AnsiString& Text, Integer Percent) { calls.push_back({Text, Percent}); });
  directory->DoProgress(Folder + "Kokyaku.dat", 10);
  directory->DoProgress(Folder + "Kokyaku.idx", 20);
  directory->DoProgress(Folder + "Kokyaku.blb", 30);
  directory->DoProgress(Folder + "Kokyaku.txt", 40);
  const std::vector<std::pair<AnsiString, Integer>> expected = {
      {"Kokyaku (data)", 10}, {"Kokyaku (indexes)", 20}, {"Kokyaku (BLOBs)", 30}};
  EXPECT_EQ(expected, calls);
  CreateEmptyFile(Folder + "Kokyaku.dat");
  EXPECT_TRUE(directory->TableExists("kokyaku.dat", false, false));
  EXPECT_FALSE(directory->TableExists("Kokyaku", true, false));
  EXPECT_FALSE(directory->TableExists("Ryouri", false, false));
}

// Dots inside a name are fine, but "." and ".." alone, blanks, separators, a drive colon and
// control characters are not. The names in Japanese guard against a check that takes part of a
// character for a separator: in Shift-JIS the second byte of 表 is 0x5C, the backslash. The zero
// byte needs the explicit length 3, or the string would end after "t".
TEST(BareFileNameTest, OnlyNamesInsideTheFolderPass) {
  const struct {
    std::string Name;
    bool Bare;
  } cases[] = {{"foods.bak", true},     {"a..b", true},        {"献立表.txt", true},  {"表", true},
               {"..", false},           {".", false},          {"", false},          {"  ", false},
               {"C:x", false},          {"..\\x", false},      {"\\\\h\\s", false}, {"表\\x", false},
               {"a/b", false},          {"../other/t", false}, {"/tmp/x", false},    {"x/", false},
               {std::string("t\0x", 3), false}, {"t\tx", false},    {"t\x7f", false},     {"t\nx", false}};
  for (const auto& c : cases) EXPECT_EQ(c.Bare, IsBareFileName(c.Name)) << c.Name;
}

// A server session's names come from its clients: only bare ones become paths in the folder.
TEST_F(DataDirectoryTest, AServerSessionsNamesStayInsideTheFolder) {
  auto local = OpenDirectory();
  EXPECT_EQ(Folder + "..\\x.dat", local->FilePath("..\\x.dat"));
  // Set before the second directory opens. The local one above joins folder and name unchanged,
  // even with "..\\" in it.
  Session.Server = true;
  auto served = OpenDirectory("data");
  EXPECT_EQ(Folder + "foods.dat", served->FilePath("foods.dat"));
  for (const char* name : {"../x", "..\\x", "sub/x", "C:x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kTableAccessCode, ErrorCodeOf([&] { served->FilePath(name); }));
    // TableExists has to raise the error as FilePath does; an answer of false would not pass.
    EXPECT_EQ(kTableAccessCode, ErrorCodeOf([&] { served->TableExists(name, false, false); }));
  }
  EXPECT_EQ(kTableAccessCode, ErrorCodeOf([&] { served->FilePath(".."); }));
}

}  // namespace
