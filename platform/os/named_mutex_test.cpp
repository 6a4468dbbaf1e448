/*
 * Checks the named mutexes through their public calls, as seen from one thread, from several
 * threads and from a forked child process. Tests that cross processes hand single bytes over two
 * pipes, so each step waits for the one before it instead of relying on sleeps, and the child's
 * exit code tells which of its steps failed. Checks from another thread join that thread before
 * looking at its result. Two tests also work on the files in the runtime folder themselves, so
 * they depend on the file naming and on which byte carries which lock.
 */
#include "platform/os/named_mutex.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

// A child process made by fork(); it opens its own handles and reports through its exit code and a pipe.
class TChild {
 public:
  // body returns the child's exit code; toChild/fromChild are the pipe ends the child uses.
  explicit TChild(const std::function<int(TChild&)>& body) {
    // Both pipes must exist before the fork, so that parent and child share them.
    if (pipe(FDown) != 0 || pipe(FUp) != 0) std::abort();
    FPid = fork();
    if (FPid == 0) {
      // Each side closes the ends it does not use. If the child kept its copy of the parent's
      // write end, its own read could never see the pipe close.
      close(FDown[1]);
      close(FUp[0]);
      // _exit ends the copied test process here: the child neither returns into the test body nor
      // runs the exit handlers and static destructors it inherited.
      _exit(body(*this));
    }
    close(FDown[0]);
    // With this end closed, a child that dies early makes the parent's Hear return 0, so the test
    // fails instead of hanging.
    close(FUp[1]);
  }
  ~TChild() {
    // A failed ASSERT leaves the test early, perhaps with the child still blocked, so it is killed
    // and reaped here. The check on FPid also covers a failed fork: kill with -1 would signal
    // every process the user may signal.
    if (FPid > 0 && !FReaped) {
      kill(FPid, SIGKILL);
      Join();
    }
  }
  // Both sides: one byte each way; a closed pipe reads as 0.
  void Tell(char c) { ssize_t n = write(FPid == 0 ? FUp[1] : FDown[1], &c, 1); (void)n; }
  char Hear() {
    char c = 0;
    // The read blocks until the other side tells, which makes it the point where the two processes
    // meet.
    return read(FPid == 0 ? FDown[0] : FUp[0], &c, 1) == 1 ? c : 0;
  }
  // The exit code, or 1000 + signal.
  int Join() {
    int status = 0;
    waitpid(FPid, &status, 0);
    // Once reaped, the process id may be given to another process, so the destructor must not
    // signal it again.
    FReaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  void Kill() {
    // Joining matters as much as the signal: when the wait returns, the kernel has closed the
    // child's descriptors and dropped its locks. With SIGKILL as 9 the expected value is 1009,
    // which no exit code (at most 255) can equal.
    kill(FPid, SIGKILL);
    EXPECT_EQ(Join(), 1000 + SIGKILL);
  }

 private:
  pid_t FPid = -1;
  bool FReaped = false;
  // FDown carries bytes from parent to child, FUp from child to parent; index 0 is the read end.
  int FDown[2] = {-1, -1};
  int FUp[2] = {-1, -1};
};

// The process id keeps test runs at the same time apart. Tests that fork build the name first, so
// the child uses the parent's id as well.
AnsiString UniqueName(const char* what) {
  return AnsiString("ZimraTest-") + what + "-" + std::to_string(getpid());
}

DWORD WaitOn(THandle h, DWORD ms) { return WaitForSingleObject(h, ms); }

// What another thread of this process gets from a wait of 0 ms.
DWORD WaitFromOtherThread(THandle h) {
  DWORD result = WAIT_FAILED;
  // When this wait succeeds, the thread ends as owner and leaves the mutex abandoned, so a later
  // wait on it would return WAIT_ABANDONED.
  std::thread([&] { result = WaitOn(h, 0); }).join();
  return result;
}

}  // namespace

TEST(NamedMutexTest, SecondCreateInOneProcessSeesTheNameUntilAllHandlesClose) {
  const AnsiString name = UniqueName("same");
  THandle a = CreateMutex(false, name);
  ASSERT_NE(a, 0);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  THandle b = CreateMutex(true, name);
  ASSERT_NE(b, 0);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitFromOtherThread(a), WAIT_OBJECT_0) << "initialOwner must be ignored for an existing name";
  THandle local = CreateMutex(false, "Local\\" + name);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseHandle(local));
  EXPECT_TRUE(CloseHandle(a));
  THandle stillThere = OpenMutex(SYNCHRONIZE, false, name);
  EXPECT_NE(stillThere, 0) << "b still holds the name";
  CloseHandle(stillThere);
  EXPECT_TRUE(CloseHandle(b));
  THandle c = CreateMutex(false, name);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the name outlived its handles";
  CloseHandle(c);
}

TEST(NamedMutexTest, OpenMutexFindsOnlyANameSomeoneHolds) {
  const AnsiString name = UniqueName("open");
  // Cleared first, so that the error checked below can only come from OpenMutex.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, false, name), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  THandle made = CreateMutex(false, name);
  THandle opened = OpenMutex(MUTEX_ALL_ACCESS, false, name);
  ASSERT_NE(opened, 0);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(made);
  CloseHandle(opened);
  EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, false, name), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(NamedMutexTest, OwnershipIsRecursivePerThreadAndSharedByHandlesOfOneName) {
  const AnsiString name = UniqueName("recursive");
  THandle h1 = CreateMutex(true, name);
  THandle h2 = CreateMutex(false, name);
  ASSERT_NE(h1, 0);
  ASSERT_NE(h2, 0);
  // The creator's count goes from 1 to 2 here; the releases through h1 and then h2 bring it to 1
  // and 0.
  EXPECT_EQ(WaitOn(h2, 0), WAIT_OBJECT_0) << "the owner thread re-enters through another handle";
  EXPECT_EQ(WaitFromOtherThread(h1), WAIT_TIMEOUT);
  EXPECT_EQ(WaitFromOtherThread(h2), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(h1));
  EXPECT_EQ(WaitFromOtherThread(h2), WAIT_TIMEOUT) << "one level of ownership is left";

  bool otherReleased = true;
  DWORD otherError = 0;
  std::thread([&] {
    otherReleased = ReleaseMutex(h1);
    otherError = GetLastError();
  }).join();
  EXPECT_FALSE(otherReleased);
  EXPECT_EQ(otherError, ERROR_NOT_OWNER);

  // A thread waiting without limit gets the mutex once the owner lets go.
  DWORD waited = WAIT_FAILED;
  bool releasedThere = false;
  std::thread waiter([&] {
    waited = WaitOn(h1, INFINITE);
    // The waiter has to release before it ends, or it would leave the mutex abandoned for whoever
    // comes next.
    releasedThere = ReleaseMutex(h1);
  });
  EXPECT_TRUE(ReleaseMutex(h2));
  waiter.join();
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  EXPECT_TRUE(releasedThere);
  EXPECT_FALSE(ReleaseMutex(h1));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(h1);
  CloseHandle(h2);
}

TEST(NamedMutexTest, AnotherProcessSeesTheNameAndWaitsForTheOwner) {
  const AnsiString name = UniqueName("cross");
  THandle mine = CreateMutex(true, name);
  ASSERT_NE(mine, 0);
  // The child inherits the parent's state for this name but does not use it, since it records
  // another process id. Its CreateMutex opens the file anew, so its locks conflict with the
  // parent's.
  TChild child([&](TChild& self) {
    THandle h = CreateMutex(false, name);
    if (h == 0 || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    if (WaitForSingleObject(h, 0) != WAIT_TIMEOUT) return 2;
    // A finite wait polls: it sleeps about 1, 2, 4 and 8 ms, then the 15 ms or so that are left,
    // and tries once more before giving up.
    if (WaitForSingleObject(h, 30) != WAIT_TIMEOUT) return 3;
    self.Tell('a');
    if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return 4;
    self.Tell('b');
    // Keeps the child the owner until the parent has seen its own wait time out.
    self.Hear();
    return ReleaseMutex(h) ? 0 : 5;
  });
  ASSERT_EQ(child.Hear(), 'a');
  EXPECT_TRUE(ReleaseMutex(mine));
  ASSERT_EQ(child.Hear(), 'b');
  EXPECT_EQ(WaitOn(mine, 0), WAIT_TIMEOUT) << "the child owns it now";
  child.Tell('c');
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(WaitOn(mine, INFINITE), WAIT_OBJECT_0);
  ReleaseMutex(mine);
  CloseHandle(mine);
}

TEST(NamedMutexTest, KilledHolderFreesTheName) {
  const AnsiString name = UniqueName("killed");
  TChild child([&](TChild& self) {
    THandle h = CreateMutex(true, name);
    if (h == 0 || GetLastError() != ERROR_SUCCESS) return 1;
    self.Tell('r');
    self.Hear();  // until killed
    return 0;
  });
  ASSERT_EQ(child.Hear(), 'r');
  THandle seen = OpenMutex(SYNCHRONIZE, false, name);
  EXPECT_NE(seen, 0) << "the child holds the name";
  // This handle must be closed before the kill, or the parent would keep the name alive and the
  // create below would report ERROR_ALREADY_EXISTS.
  CloseHandle(seen);
  child.Kill();
  // The killed child left its file behind with the owner mark still 1. Getting the write lock on
  // byte 0 shows that nobody holds the name, so the file is emptied and the old mark is not taken
  // for an abandoned mutex.
  THandle h = CreateMutex(false, name);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitOn(h, 0), WAIT_OBJECT_0) << "a freed name starts as a new, unowned mutex";
  ReleaseMutex(h);
  CloseHandle(h);
}

TEST(NamedMutexTest, OwnerKilledWhileOwningLeavesTheMutexAbandoned) {
  const AnsiString name = UniqueName("abandoned");
  // Opened before the child starts and kept open, so the name outlives the child and the mark in
  // the file is not reset.
  THandle mine = CreateMutex(false, name);
  ASSERT_NE(mine, 0);
  TChild child([&](TChild& self) {
    THandle h = CreateMutex(false, name);
    if (h == 0 || WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return 1;
    self.Tell('r');
    self.Hear();
    return 0;
  });
  ASSERT_EQ(child.Hear(), 'r');
  EXPECT_EQ(WaitOn(mine, 0), WAIT_TIMEOUT);
  child.Kill();
  EXPECT_EQ(WaitOn(mine, INFINITE), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mine)) << "an abandoned mutex is owned by the thread that got it";
  EXPECT_EQ(WaitOn(mine, 0), WAIT_OBJECT_0) << "released properly, it is no longer abandoned";
  ReleaseMutex(mine);
  CloseHandle(mine);
}

TEST(NamedMutexTest, CreatorWithInitialOwnershipOwnsItBeforeAnyoneElseCanWait) {
  // Another holder of the name waits on the owner byte (byte 1) as soon as it holds the name (a read lock on
  // byte 0). Here a thread stands in for it with a descriptor of its own and tries the owner byte without
  // pause while CreateMutex(true) runs: it must never get the owner byte while the name is held by a
  // creator that has not yet said it owns the mutex.
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  for (int round = 0; round < 300; ++round) {
    const AnsiString name = UniqueName("initial") + "-" + std::to_string(round);
    // The file exists before CreateMutex runs, yet the name still counts as new: that is decided
    // by the write lock on byte 0, not by who made the file. The name has only letters, digits and
    // '-', so it needs no escaping here.
    const int fd = open((runtime + "/zimra-mutex-" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::atomic<bool> created{false};
    bool intruded = false;
    std::thread intruder([&] {
      while (!created && !intruded) {
        struct flock owner = {};
        owner.l_type = F_WRLCK;
        owner.l_whence = SEEK_SET;
        owner.l_start = 1;
        owner.l_len = 1;
        if (fcntl(fd, F_OFD_SETLK, &owner) != 0) continue;
        struct flock name = {};
        name.l_type = F_WRLCK;
        name.l_whence = SEEK_SET;
        name.l_start = 0;
        name.l_len = 1;
        // F_OFD_GETLK takes no lock; it reports one that conflicts. A read lock on byte 0 while
        // this thread has byte 1 means the creator has let others in without owning the mutex. A
        // write lock there is the creator still setting up, which is allowed.
        intruded = fcntl(fd, F_OFD_GETLK, &name) == 0 && name.l_type == F_RDLCK;
        // Given back each time, because the creator blocks until it gets the owner byte.
        owner.l_type = F_UNLCK;
        fcntl(fd, F_OFD_SETLK, &owner);
      }
    });
    const THandle h = CreateMutex(true, name);
    const DWORD error = GetLastError();
    created = true;
    // Joined before the descriptor is closed and before any ASSERT can return, since destroying a
    // running std::thread ends the program.
    intruder.join();
    close(fd);
    ASSERT_NE(h, 0);
    EXPECT_EQ(error, ERROR_SUCCESS);
    EXPECT_TRUE(ReleaseMutex(h));
    CloseHandle(h);
    ASSERT_FALSE(intruded) << "round " << round << ": a waiter got the mutex before its creator";
  }
}

TEST(NamedMutexTest, ThreadEndingWhileOwningLeavesTheMutexAbandonedNotOwnedForever) {
  // The two kinds keep the abandoned state in different places: a named mutex in its file, an
  // unnamed one in a field.
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    const THandle h = CreateMutex(false, named ? UniqueName("thread-ends") : AnsiString());
    ASSERT_NE(h, 0);
    DWORD first = WAIT_FAILED, second = WAIT_FAILED;
    std::thread([&] {
      first = WaitOn(h, 0);
      second = WaitOn(h, 0);  // owned twice, released never
    }).join();
    EXPECT_EQ(first, WAIT_OBJECT_0);
    EXPECT_EQ(second, WAIT_OBJECT_0);
    EXPECT_EQ(WaitOn(h, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(h)) << "one release undoes the wait that found it abandoned";
    EXPECT_FALSE(ReleaseMutex(h));
    EXPECT_EQ(WaitFromOtherThread(h), WAIT_OBJECT_0) << "released properly, it is no longer abandoned";
    CloseHandle(h);
  }
}

TEST(NamedMutexTest, NamesStayDistinctAndInsideTheRuntimeFolder) {
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  const AnsiString tag = "_names" + std::to_string(getpid());
  const AnsiString names[] = {"a/b" + tag, "a\\b" + tag, "a%2Fb" + tag, "A/B" + tag, "../../esc" + tag,
                              "表示" + tag, "能" + tag, std::string(300, 'x') + tag, std::string(300, 'x') + "y" + tag};
  std::vector<THandle> handles;
  // All handles stay open until the end, so two names that map to one file would show up as
  // ERROR_ALREADY_EXISTS.
  for (const AnsiString& name : names) {
    SCOPED_TRACE(name);
    THandle h = CreateMutex(false, name);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "collides with an earlier name";
    handles.push_back(h);
  }
  EXPECT_NE(access((runtime + "/../../esc" + tag).c_str(), F_OK), 0);
  EXPECT_NE(access((runtime + "/../esc" + tag).c_str(), F_OK), 0);
  size_t files = 0;
  DIR* dir = opendir(runtime.c_str());
  ASSERT_NE(dir, nullptr);
  while (dirent* e = readdir(dir)) {
    std::string file = e->d_name;
    // The size check keeps the subtraction below from wrapping round on a short file name.
    if (file.rfind("zimra-mutex-", 0) == 0 && file.size() > tag.size() &&
        file.compare(file.size() - tag.size(), tag.size(), tag) == 0) {
      ++files;
    }
  }
  closedir(dir);
  // Of nine names, the two long ones are cut to the same 183 characters plus '~' and 16 hash
  // digits, so only the hash tells them apart and seven files still end in the tag.
  EXPECT_EQ(files, 7u) << "two long names end in a hash, not in the tag";
  for (THandle h : handles) CloseHandle(h);
}

TEST(NamedMutexTest, UnnamedMutexesAreSeparateObjectsOfThisProcess) {
  THandle a = CreateMutex(true, "");
  THandle b = CreateMutex(false, "");
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The main thread owns a but not b, so the different results show that each has its own owner
  // record.
  EXPECT_EQ(WaitFromOtherThread(a), WAIT_TIMEOUT);
  EXPECT_EQ(WaitFromOtherThread(b), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(a));
  CloseHandle(a);
  CloseHandle(b);
}
