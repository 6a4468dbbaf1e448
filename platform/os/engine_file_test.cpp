/*
 * Runs the Windows-style file calls against real files in a test folder and checks both the result
 * and the last error they leave. Files are set up and read back with plain host streams, so the
 * calls under test do not vouch for themselves. Conflicts over sharing and locks are tried between
 * two handles of this process and, through InChild, from another process, whose answer comes back
 * as a number: 0 for success, otherwise an error code. Many tests walk a table of cases in order
 * on the same files, so a row may depend on what earlier rows created, moved or released.
 */
#include "platform/os/engine_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/os_test_support.h"
#include "platform/os/plain_file.h"
#include "platform/rtl/host_path.h"

namespace {

constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
// Sharing both reading and writing lets several handles hold the file at once. The lock tests need
// it, since a second handle or a child process must get past the open before it can meet a lock.
constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;

// Splits a 64-bit offset and length into the low and high halves LockFile takes. The cast keeps
// the low 32 bits and the shift supplies the rest: 0x7FFFFFFF00000000 becomes low 0 and high
// 0x7FFFFFFF.
bool Lock(THandle h, std::uint64_t offset, std::uint64_t length) {
  return LockFile(h, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32), static_cast<DWORD>(length),
                  static_cast<DWORD>(length >> 32));
}

// Splits its numbers just as Lock does, so the same offset and length name the same range in both
// calls, which the exact match in UnlockFile depends on.
bool Unlock(THandle h, std::uint64_t offset, std::uint64_t length) {
  return UnlockFile(h, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32), static_cast<DWORD>(length),
                    static_cast<DWORD>(length >> 32));
}

using os_test::InChild;

// Returned by a child that could not even open its file, so that this is not taken for a granted
// lock (0) or for the lock error a test expects.
constexpr int kChildOpenFailed = 250;

// In another process: opens name with its own handle and returns 0 when the open succeeds, else its error.
int OpenInChild(const AnsiString& name, DWORD access, DWORD share) {
  return InChild([&] {
    const THandle h = CreateFileA(name, access, share, OPEN_EXISTING, kOpenFlags);
    // The last error belongs to the thread that made the call, so it has to be read here in the
    // child and handed back as the result; the parent's own last error says nothing about this
    // open.
    return h == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0;
  });
}

// In another process: locks a range through a handle of its own; 0 on success, else the lock's error.
int LockInChild(const AnsiString& name, std::uint64_t offset, std::uint64_t length) {
  // The child leaves its handle open and its range locked; both end with the process. A probe that
  // succeeds therefore leaves nothing behind, and the parent may lock or probe the same bytes
  // next.
  return InChild([&] {
    const THandle h = CreateFileA(name, kReadWrite, kShareRW, OPEN_EXISTING, kOpenFlags);
    if (h == INVALID_HANDLE_VALUE) return kChildOpenFailed;
    return Lock(h, offset, length) ? 0 : static_cast<int>(GetLastError());
  });
}

// Gives each test a folder of its own. Path yields the name passed to the calls under test and
// Host the host path of the same file, which the helpers below use to go around those calls.
class EngineFileTest : public os_test::FolderTest {
 protected:
  EngineFileTest() : FolderTest("engine_file") {}

  // Replaces whatever the file held. The stream is a temporary that is destroyed at the end of the
  // statement, so the bytes are written out and the file is closed before a test opens it.
  void Put(const AnsiString& name, const std::string& bytes) const {
    std::ofstream(Host(name), std::ios::binary) << bytes;
  }
  // Reads through a host stream, which takes no flock, so it works even while a handle holds the
  // file without sharing. A file that cannot be opened gives an empty string, the same as an empty
  // file.
  std::string Get(const AnsiString& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Opens a file that must exist already and creates nothing. On failure the result is
  // INVALID_HANDLE_VALUE with the reason in the last error; on success the caller closes the
  // handle.
  THandle Open(const AnsiString& name, DWORD access, DWORD share) const {
    return CreateFileA(Path(name), access, share, OPEN_EXISTING, kOpenFlags);
  }
};

// The rows share one folder and run in order: a.dat keeps its three bytes until the CREATE_ALWAYS
// row empties it, and new1, new2 and new3 are separate names so that each creation starts from a
// missing file.
TEST_F(EngineFileTest, CreateFileAOutcomesSetTheWindowsLastError) {
  Put("a.dat", "abc");
  Put("ro.dat", "xyz");
  chmod(Host("ro.dat").c_str(), 0444);
  std::filesystem::create_directory(Host("sub"));
  // The error is compared on success too, because OPEN_ALWAYS and CREATE_ALWAYS tell an existing
  // file from a new one only by leaving ERROR_ALREADY_EXISTS or 0 behind a valid handle.
  struct Case {
    const char* what;
    AnsiString name;
    DWORD access;
    DWORD creation;
    bool opens;
    DWORD error;
  };
  const std::vector<Case> cases = {
      {"existing file", Path("a.dat"), kRead, OPEN_EXISTING, true, ERROR_SUCCESS},
      {"other case of an existing name", Path("A.DAT"), kRead, OPEN_EXISTING, true, ERROR_SUCCESS},
      {"missing file", Path("none.dat"), kRead, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"missing folder", Path("nodir\\x.dat"), kRead, OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND},
      {"create in a missing folder", Path("nodir\\x.dat"), kReadWrite, CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
      {"create new over an existing file", Path("a.dat"), kReadWrite, CREATE_NEW, false, ERROR_FILE_EXISTS},
      {"create new", Path("new1.dat"), kReadWrite, CREATE_NEW, true, ERROR_SUCCESS},
      {"open always, existing", Path("a.dat"), kReadWrite, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {"open always, new", Path("new2.dat"), kReadWrite, OPEN_ALWAYS, true, ERROR_SUCCESS},
      {"create always, existing", Path("a.dat"), kReadWrite, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {"create always, new", Path("new3.dat"), kReadWrite, CREATE_ALWAYS, true, ERROR_SUCCESS},
      {"read a read-only file", Path("ro.dat"), kRead, OPEN_EXISTING, true, ERROR_SUCCESS},
      {"write a read-only file", Path("ro.dat"), kReadWrite, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
      {"create always over a read-only file", Path("ro.dat"), kReadWrite, CREATE_ALWAYS, false, ERROR_ACCESS_DENIED},
      {"truncate without write access", Path("a.dat"), kRead, TRUNCATE_EXISTING, false, ERROR_INVALID_PARAMETER},
      {"unknown creation", Path("a.dat"), kRead, 0, false, ERROR_INVALID_PARAMETER},
      {"a folder", Path("sub"), kRead, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
      {"empty name", "", kRead, OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND},
      {"wildcard in the name", Path("a*.dat"), kRead, OPEN_EXISTING, false, ERROR_INVALID_NAME},
      {"trail bytes 0x7C and 0x5C in the name", Path("ポ表.dat"), kReadWrite, CREATE_NEW, true, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A value that no row expects. A successful open must put 0 there itself; if it left the last
    // error alone, 12345 would show up in the comparison.
    SetLastError(12345);
    const THandle h = CreateFileA(c.name, c.access, 0, c.creation, kOpenFlags);
    EXPECT_EQ(c.opens, h != INVALID_HANDLE_VALUE);
    EXPECT_EQ(c.error, GetLastError());
    if (h != INVALID_HANDLE_VALUE) {
      // These opens share nothing, so a handle left open would make the next row on the same file
      // fail with a sharing violation instead of its own outcome.
      EXPECT_TRUE(CloseHandle(h));
    }
  }
  // Neither the refused open for writing nor the refused CREATE_ALWAYS may have touched the
  // read-only file.
  EXPECT_EQ("xyz", Get("ro.dat"));
  EXPECT_EQ("", Get("a.dat"));  // emptied by CREATE_ALWAYS
  // Looks for the name as the host stores it. In CP932 the second character ends in byte 0x5C,
  // which by itself is a backslash; splitting the path byte by byte would cut the name there and
  // look for a folder.
  EXPECT_TRUE(std::filesystem::exists(host_ + "/" + u8"ポ表.dat"));
}

// Each row opens the file twice with the first handle still open, then once more with the second
// set of arguments after both are closed. The last open must succeed, which shows that a refusal
// came from the first handle and not from the arguments.
TEST_F(EngineFileTest, ShareModesConflictBetweenHandlesOfOneProcess) {
  Put("t.dat", "data");
  struct Case {
    const char* what;
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool opens;
  };
  // A conflict needs one side that does not share, in either order. The last two rows have a side
  // with access 0, which takes no flock, so it neither blocks an exclusive open nor is blocked by
  // one.
  const std::vector<Case> cases = {
      {"both exclusive", kRead, 0, kRead, 0, false},
      {"exclusive, then sharing", kReadWrite, 0, kRead, kShareRW, false},
      {"sharing, then exclusive", kRead, kShareRW, kReadWrite, 0, false},
      {"both sharing, reader and writer", kRead, kShareRW, kReadWrite, kShareRW, true},
      {"both sharing writers", kReadWrite, kShareRW, kReadWrite, kShareRW, true},
      {"no access and no sharing, then exclusive", 0, 0, kReadWrite, 0, true},
      {"exclusive, then no access and no sharing", kReadWrite, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const THandle first = Open("t.dat", c.firstAccess, c.firstShare);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    const THandle second = Open("t.dat", c.secondAccess, c.secondShare);
    EXPECT_EQ(c.opens, second != INVALID_HANDLE_VALUE);
    if (second != INVALID_HANDLE_VALUE) {
      // Has to go before the reopening below: in the row where the second open is exclusive and
      // succeeds, this handle would itself refuse the next one.
      CloseHandle(second);
    } else {
      EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    }
    CloseHandle(first);
    // Closing the first handle ends the conflict.
    const THandle again = Open("t.dat", c.secondAccess, c.secondShare);
    EXPECT_NE(INVALID_HANDLE_VALUE, again);
    CloseHandle(again);
  }
}

// The child opens the file for itself, so its flock sits on a different open file description from
// the parent's and the two conflict as those of two programs would.
TEST_F(EngineFileTest, ShareModesConflictAcrossProcesses) {
  Put("t.dat", "data");
  struct Case {
    const char* what;
    DWORD heldShare, childAccess, childShare;
    int childResult;
  };
  const std::vector<Case> cases = {
      {"held exclusive, child exclusive", 0, kRead, 0, ERROR_SHARING_VIOLATION},
      {"held exclusive, child sharing", 0, kRead, kShareRW, ERROR_SHARING_VIOLATION},
      {"held sharing, child exclusive", kShareRW, kReadWrite, 0, ERROR_SHARING_VIOLATION},
      {"held sharing, child sharing", kShareRW, kReadWrite, kShareRW, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const THandle held = Open("t.dat", kReadWrite, c.heldShare);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(c.childResult, OpenInChild(Path("t.dat"), c.childAccess, c.childShare));
    CloseHandle(held);
    // The same open in a new child once the parent has let go; it succeeds in each row, the
    // refused ones included.
    EXPECT_EQ(0, OpenInChild(Path("t.dat"), c.childAccess, c.childShare));
  }
}

// CREATE_ALWAYS may cut the file only once the sharing check has passed. If the host open itself
// truncated, "keep me" would be gone before the flock could refuse the call, although the caller
// is told that it failed. The attempt is made from this process and from another.
TEST_F(EngineFileTest, CreateAlwaysDoesNotEmptyAFileOpenElsewhere) {
  Put("t.dat", "keep me");
  const THandle held = Open("t.dat", kReadWrite, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(Path("t.dat"), kReadWrite, 0, CREATE_ALWAYS, kOpenFlags));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
  EXPECT_EQ(ERROR_SHARING_VIOLATION, static_cast<DWORD>(InChild([&] {
              const THandle h = CreateFileA(Path("t.dat"), kReadWrite, 0, CREATE_ALWAYS, kOpenFlags);
              return h == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0;
            })));
  EXPECT_EQ("keep me", Get("t.dat"));
  CloseHandle(held);
}

// Handle h keeps [100, 110) locked throughout. The rows probe its edges: 109 is the last locked
// byte, so [109, 114) is refused, while 110 is free and [90, 100) stops one byte short of the
// lock.
TEST_F(EngineFileTest, LockConflictsWithEveryOtherHolderOfAnOverlappingByte) {
  Put("t.dat", "");
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  ASSERT_TRUE(Lock(h, 100, 10));
  // Who asks for the range. The three can be refused by different means: the handle's own table
  // for the same handle, the host's lock for another handle or process.
  enum Holder { kSameHandle, kOtherHandle, kOtherProcess };
  struct Case {
    const char* what;
    Holder by;
    std::uint64_t offset, length;
    DWORD error;
  };
  const std::vector<Case> cases = {
      {"same handle, first byte", kSameHandle, 100, 1, ERROR_LOCK_VIOLATION},
      {"same handle, last byte", kSameHandle, 109, 5, ERROR_LOCK_VIOLATION},
      {"same handle, around it", kSameHandle, 50, 100, ERROR_LOCK_VIOLATION},
      {"same handle, just after", kSameHandle, 110, 10, ERROR_SUCCESS},
      {"other handle, inside", kOtherHandle, 105, 1, ERROR_LOCK_VIOLATION},
      {"other handle, just before", kOtherHandle, 90, 10, ERROR_SUCCESS},
      {"other process, last byte", kOtherProcess, 109, 1, ERROR_LOCK_VIOLATION},
      {"other process, just after", kOtherProcess, 110, 1, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.by == kOtherProcess) {
      EXPECT_EQ(static_cast<int>(c.error), LockInChild(Path("t.dat"), c.offset, c.length));
      continue;
    }
    // Another handle is opened afresh for its row and closed after it. Closing h in the same way
    // would drop the [100, 110) lock that the remaining rows test against.
    const THandle by = c.by == kSameHandle ? h : Open("t.dat", kReadWrite, kShareRW);
    const bool locked = Lock(by, c.offset, c.length);
    EXPECT_EQ(c.error == ERROR_SUCCESS, locked);
    if (locked) {
      // Gives a granted range back so that later rows meet only [100, 110). If h kept [110, 120),
      // the last row, in which another process asks for byte 110, would be refused.
      EXPECT_TRUE(Unlock(by, c.offset, c.length));
    } else {
      EXPECT_EQ(c.error, GetLastError());
    }
    if (by != h) CloseHandle(by);
  }
  CloseHandle(h);
}

// Host offsets are signed 64-bit numbers, so the last byte the host can lock is
// 0x7FFFFFFFFFFFFFFF, while Windows offsets go on to twice that. These ranges end at that byte,
// run across it or lie wholly beyond it.
TEST_F(EngineFileTest, LocksNearTheEndOfTheHostRangeKeepTheirExactBytes) {
  Put("t.dat", "");
  const AnsiString name = Path("t.dat");
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  const THandle other = Open("t.dat", kReadWrite, kShareRW);

  // [0x7FFFFFFF00000000, 0x8000000000000000) ends exactly at the host's last byte.
  ASSERT_TRUE(Lock(h, 0x7FFFFFFF00000000, 0x100000000));
  // The probes sit on the two edges: the last byte of the range is refused, and the byte just
  // below its start, 0x7FFFFFFEFFFFFFFF, is free.
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 0x7FFFFFFFFFFFFFFF, 1)));
  EXPECT_EQ(0, LockInChild(name, 0x7FFFFFFEFFFFFFFF, 1));
  EXPECT_FALSE(Lock(other, 0x7FFFFFFF80000000, 0x10));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, GetLastError());
  ASSERT_TRUE(Unlock(h, 0x7FFFFFFF00000000, 0x100000000));
  EXPECT_EQ(0, LockInChild(name, 0x7FFFFFFFFFFFFFFF, 1));

  // A range running past the host's end is clamped onto its last byte and still locks what it covers.
  ASSERT_TRUE(Lock(h, 0x7FFFFFFFFFFFFFFE, 0x10));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 0x7FFFFFFFFFFFFFFE, 1)));
  // Refused although the byte is not the start of the held range: the table keeps the range as it
  // was given, 16 bytes from 0x7FFFFFFFFFFFFFFE, and this byte is its second.
  EXPECT_FALSE(Lock(h, 0x7FFFFFFFFFFFFFFF, 1));
  ASSERT_TRUE(Unlock(h, 0x7FFFFFFFFFFFFFFE, 0x10));

  // Two ranges of one handle that do not overlap, clamped onto the same host byte: releasing one must keep
  // the byte the other still covers.
  ASSERT_TRUE(Lock(h, 0x7FFFFFFFFFFFFFFE, 2));
  ASSERT_TRUE(Lock(h, 0x8000000000000000, 1));
  ASSERT_TRUE(Unlock(h, 0x8000000000000000, 1));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 0x7FFFFFFFFFFFFFFF, 1)));
  ASSERT_TRUE(Unlock(h, 0x7FFFFFFFFFFFFFFE, 2));
  EXPECT_EQ(0, LockInChild(name, 0x7FFFFFFFFFFFFFFF, 1));
  CloseHandle(other);
  CloseHandle(h);
}

// Two neighbouring ranges are held, [0, 10) and [10, 20). The host joins adjacent locks of one
// holder into one, so it could not tell these from a single lock of 20 bytes; the handle's table
// keeps them apart.
TEST_F(EngineFileTest, UnlockReleasesOnlyTheExactRangeItNames) {
  Put("t.dat", "");
  const AnsiString name = Path("t.dat");
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  const THandle other = Open("t.dat", kReadWrite, kShareRW);
  ASSERT_TRUE(Lock(h, 0, 10));
  ASSERT_TRUE(Lock(h, 10, 10));
  struct Case {
    const char* what;
    THandle by;
    std::uint64_t offset, length;
  };
  // Each of these names bytes that are locked, yet none matches a range that the calling handle
  // locked. The last row names a real range through a handle that does not own it.
  const std::vector<Case> wrong = {
      {"part of a range", h, 0, 5},
      {"two adjacent ranges as one", h, 0, 20},
      {"straddling two ranges", h, 5, 10},
      {"right offset, short length", h, 10, 5},
      {"the range, through another handle", other, 0, 10},
  };
  for (const Case& c : wrong) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Unlock(c.by, c.offset, c.length));
    EXPECT_EQ(ERROR_NOT_LOCKED, GetLastError());
  }
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 0, 1)));  // nothing was released
  ASSERT_TRUE(Unlock(h, 0, 10));
  // The child gets the whole of [0, 10), and the line after shows that [10, 20) is still held: a
  // release must not spread to the neighbour.
  EXPECT_EQ(0, LockInChild(name, 0, 10));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 10, 1)));
  EXPECT_FALSE(Unlock(h, 0, 10));
  EXPECT_EQ(ERROR_NOT_LOCKED, GetLastError());

  // A zero-length lock succeeds inside a held range, locks nothing (not "to the end"), and unlocks once.
  EXPECT_TRUE(Lock(h, 15, 0));
  // To the host, a lock of length 0 reaches to the end of the file and beyond. Were the length
  // passed on as it is, byte 1000 would be locked here.
  EXPECT_EQ(0, LockInChild(name, 1000, 1));
  EXPECT_TRUE(Unlock(h, 15, 0));
  EXPECT_FALSE(Unlock(h, 15, 0));
  EXPECT_EQ(ERROR_NOT_LOCKED, GetLastError());
  CloseHandle(other);
  CloseHandle(h);
}

// Names the ranges as a run: the one numbered k, from 0, starts at offset + k * length. So 100, 1,
// 10 stands for the ten one-byte ranges at 100 to 109, not for one range of ten bytes.
bool UnlockRun(THandle h, std::uint64_t offset, std::uint64_t length, DWORD count) {
  return UnlockFileRanges(h, offset, length, count);
}

// Puts a thousand separate one-byte ranges on one handle and checks that finding a conflict among
// them looks at the right neighbours on both sides.
TEST_F(EngineFileTest, ManyRangesOfOneHandleConflictOnlyWhereTheyOverlap) {
  Put("t.dat", "");
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  // Every other byte of [1000, 3000), locked from the top down as a table's record locks are.
  for (std::uint64_t b = 2998; b >= 1000; b -= 2) ASSERT_TRUE(Lock(h, b, 1)) << b;
  struct Case {
    const char* what;
    std::uint64_t offset, length;
    bool locks;
  };
  // The even bytes from 1000 to 2998 are held and the odd ones free. Eleven bytes from 990 end on
  // byte 1000 and are refused, while 999 alone and 2999 alone fall just outside the held bytes.
  const std::vector<Case> cases = {
      {"a held byte", 1500, 1, false},
      {"a free byte between two", 1501, 1, true},
      {"a free byte and the held one after it", 1501, 2, false},
      {"the held one before a free byte", 1500, 2, false},
      {"just below the lowest", 999, 1, true},
      {"up to the lowest", 990, 11, false},
      {"just above the highest", 2999, 1, true},
      {"across all of them", 0, 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.locks, Lock(h, c.offset, c.length));
    if (c.locks) {
      EXPECT_TRUE(Unlock(h, c.offset, c.length));
    }
  }
  // Released from the bottom up, the reverse of the order in which they were locked. The lock of
  // [0, 5000) that follows succeeds only if not one of the thousand is left.
  for (std::uint64_t b = 1000; b < 3000; b += 2) ASSERT_TRUE(Unlock(h, b, 1)) << b;
  EXPECT_TRUE(Lock(h, 0, 5000));
  CloseHandle(h);
}

// The handle starts with ten one-byte ranges at 100 to 109, one two-byte range at 110 and a single
// byte at 120. The runs tried below line up with these or miss them by a little.
TEST_F(EngineFileTest, UnlockFileRangesReleasesARunOfRangesOrNothing) {
  Put("t.dat", "");
  const AnsiString name = Path("t.dat");
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  for (std::uint64_t b = 100; b < 110; ++b) ASSERT_TRUE(Lock(h, b, 1));
  ASSERT_TRUE(Lock(h, 110, 2));
  ASSERT_TRUE(Lock(h, 120, 1));

  struct Case {
    const char* what;
    std::uint64_t offset, length;
    DWORD count;
  };
  // In the first row ten ranges match and the eleventh, [110, 111), does not, so the ten must stay
  // locked. The third row covers exactly the bytes 100 to 109, but in pairs, and pairs were not
  // what was locked.
  const std::vector<Case> refused = {
      {"one range too many at the end", 100, 1, 11},  // 110 is two bytes long
      {"a gap inside the run", 119, 1, 2},
      {"ranges of another length", 100, 2, 5},
      {"starting between ranges", 99, 1, 3},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(UnlockRun(h, c.offset, c.length, c.count));
    EXPECT_EQ(ERROR_NOT_LOCKED, GetLastError());
  }
  for (std::uint64_t b : {100, 105, 109, 110, 120}) {
    EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, b, 1))) << "nothing was released: " << b;
  }

  // Three ranges from the middle of the run: only their bytes become free, for this process and others.
  ASSERT_TRUE(UnlockRun(h, 103, 1, 3));
  EXPECT_EQ(0, LockInChild(name, 103, 3));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 102, 1)));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 106, 1)));
  EXPECT_FALSE(Unlock(h, 104, 1));
  // The same three bytes come back as one range. A run of ten single bytes from 100 then fails at
  // 103, where the range found is three bytes long.
  EXPECT_TRUE(Lock(h, 103, 3));
  EXPECT_FALSE(UnlockRun(h, 100, 1, 10)) << "a range of three bytes is not three of one";
  ASSERT_TRUE(Unlock(h, 103, 3));

  // Locked again one by one, the gap closes: the ten ranges go in one call.
  for (std::uint64_t b : {104, 103, 105}) ASSERT_TRUE(Lock(h, b, 1));
  ASSERT_TRUE(UnlockRun(h, 100, 1, 10));
  EXPECT_FALSE(Unlock(h, 109, 1));
  EXPECT_TRUE(UnlockRun(h, 110, 2, 1));
  EXPECT_EQ(0, LockInChild(name, 100, 12));
  // A count of 0 succeeds and releases nothing, not even the range at the offset it names: byte
  // 120 is still refused to a child.
  EXPECT_TRUE(UnlockRun(h, 120, 1, 0)) << "no range at all";
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 120, 1)));

  // Runs clamped onto the host's last byte keep the byte another range still covers.
  ASSERT_TRUE(Lock(h, 0x7FFFFFFFFFFFFFFE, 2));
  ASSERT_TRUE(Lock(h, 0x8000000000000000, 1));
  ASSERT_TRUE(Lock(h, 0x8000000000000001, 1));
  ASSERT_TRUE(UnlockRun(h, 0x8000000000000000, 1, 2));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 0x7FFFFFFFFFFFFFFF, 1)));
  ASSERT_TRUE(Unlock(h, 0x7FFFFFFFFFFFFFFE, 2));
  EXPECT_EQ(0, LockInChild(name, 0x7FFFFFFFFFFFFFFE, 2));
  CloseHandle(h);
}

// Bytes 105 and 205 are held beforehand, the first by the handle that will ask and the second by
// another, so a run can be stopped both by the handle's own table and by the host.
TEST_F(EngineFileTest, LockFileRangesLocksARunOfRangesOrNothing) {
  Put("t.dat", "");
  const AnsiString name = Path("t.dat");
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  const THandle other = Open("t.dat", kReadWrite, kShareRW);
  ASSERT_TRUE(Lock(h, 105, 1));
  ASSERT_TRUE(Lock(other, 205, 1));
  struct Case {
    const char* what;
    std::uint64_t offset, length;
    DWORD count;
  };
  // The first run, 100 to 109, meets byte 105 and the second, 200 to 209, meets byte 205. In the
  // third only 16 bytes are left up to the largest 64-bit offset, so 32 ranges of one byte would
  // wrap around to 0.
  const std::vector<Case> refused = {
      {"a byte this handle holds inside the run", 100, 1, 10},
      {"a byte another handle holds inside the run", 200, 1, 10},
      {"past the last offset", 0xFFFFFFFFFFFFFFF0, 1, 32},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(LockFileRanges(h, c.offset, c.length, c.count));
    // Probes the start of the run, for instance [100, 105), which lies below the byte in the way.
    // Locking range by range and stopping at the conflict would have left these bytes held.
    EXPECT_EQ(0, LockInChild(name, c.offset, 5)) << "none of the run was locked";
  }

  // Ten ranges of two bytes in one call: held for others, released one by one or as runs, like ranges
  // locked one by one.
  ASSERT_TRUE(LockFileRanges(h, 300, 2, 10));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 300, 1)));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(name, 319, 1)));
  EXPECT_EQ(0, LockInChild(name, 320, 1));
  EXPECT_FALSE(Lock(h, 310, 1)) << "the handle's own ranges are refused too";
  EXPECT_FALSE(Unlock(h, 300, 4)) << "two ranges are not one";
  // Lifts [306, 308) out of the middle. What is left is three ranges from 300 and six from 308,
  // which the two runs below release; 308 + 6 * 2 is 320 again.
  ASSERT_TRUE(Unlock(h, 306, 2));
  EXPECT_EQ(0, LockInChild(name, 306, 2));
  ASSERT_TRUE(UnlockRun(h, 300, 2, 3));
  ASSERT_TRUE(UnlockRun(h, 308, 2, 6));
  EXPECT_EQ(0, LockInChild(name, 300, 20));

  // A run next to a range of the same length joins it: both go in one release.
  ASSERT_TRUE(LockFileRanges(h, 106, 1, 4));
  ASSERT_TRUE(UnlockRun(h, 105, 1, 5));
  EXPECT_TRUE(LockFileRanges(h, 400, 1, 0)) << "no range at all";
  CloseHandle(other);
  CloseHandle(h);
}

TEST_F(EngineFileTest, CloseHandleReleasesTheHandlesLocks) {
  Put("t.dat", "");
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  const THandle other = Open("t.dat", kReadWrite, kShareRW);
  ASSERT_TRUE(Lock(h, 0, 1));
  EXPECT_FALSE(Lock(other, 0, 1));
  EXPECT_TRUE(CloseHandle(h));
  // Succeeds where the same request was refused two lines before, so closing a handle gives up its
  // locks without an UnlockFile.
  EXPECT_TRUE(Lock(other, 0, 1));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, static_cast<DWORD>(LockInChild(Path("t.dat"), 0, 1)));
  EXPECT_TRUE(CloseHandle(other));
  EXPECT_EQ(0, LockInChild(Path("t.dat"), 0, 1));
  EXPECT_FALSE(Lock(other, 0, 1));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

// InChild hands back a finished result, whereas this test needs a child that is still running with
// its lock held. It therefore forks by itself and uses two pipes, one to say that the lock is in
// place and one to keep the child waiting.
TEST_F(EngineFileTest, LocksOfAKilledProcessAreReleased) {
  Put("t.dat", "");
  int ready[2], hold[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(hold));
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened after the fork, so the open file description, and the lock on it, belong to the child
    // alone. A handle opened before the fork would be shared with the parent, and the lock would
    // outlive the child.
    const THandle h = CreateFileA(Path("t.dat"), kReadWrite, kShareRW, OPEN_EXISTING, kOpenFlags);
    const char locked = h != INVALID_HANDLE_VALUE && Lock(h, 0, 1) ? 'L' : 'F';
    // Leaves with _exit so that the child's copy of the test program runs no destructors or exit
    // handlers of its own.
    if (write(ready[1], &locked, 1) != 1) _exit(1);
    char c;
    // Nothing is written to this pipe, so the read blocks. The child also holds a copy of the
    // write end, so the parent closing its own would not bring an end of file.
    while (read(hold[0], &c, 1) != 0) {
    }  // holds the lock until killed
    _exit(0);
  }
  // The child never ends by itself: it is killed on every path out of this test.
  struct TReaper {
    pid_t pid;
    void Kill() {
      // A failed fork leaves -1 here, and kill with -1 signals every process the user may signal.
      // The 0 stored after a kill makes the destructor's second call do nothing.
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      int status = 0;
      // Waits until the process is really gone. Its descriptors are closed by then, so the lock
      // tried right after Kill cannot meet one that is still being torn down.
      waitpid(pid, &status, 0);
      pid = 0;
    }
    ~TReaper() { Kill(); }
  } child{pid};
  char state = 0;
  // Blocks until the child has tried its lock; testing for the conflict any earlier could find the
  // byte still free.
  ASSERT_EQ(1, read(ready[0], &state, 1));
  ASSERT_EQ('L', state);
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  EXPECT_FALSE(Lock(h, 0, 1));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, GetLastError());
  child.Kill();
  EXPECT_TRUE(Lock(h, 0, 1));
  CloseHandle(h);
  for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
}

TEST_F(EngineFileTest, LocksWorkThroughHandlesOnAFileTheUserMayNotWrite) {
  // The other user must reach the file, so it lies in a folder of its own under /tmp rather than below the
  // build tree, whose parents may be closed to other users.
  char folder[] = "/tmp/zimra_lock_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // mkdtemp makes a folder that its owner alone may enter, and the user the child switches to has
  // to pass through it to reach the file.
  chmod(folder, 0755);
  const std::string host = std::string(folder) + "/t.dat";
  std::ofstream(host, std::ios::binary) << "data";
  chmod(host.c_str(), 0444);
  const AnsiString name = WinPath(host);
  const THandle writer = CreateFileA(name, kRead, kShareRW, OPEN_EXISTING, kOpenFlags);  // root: opens for writing
  ASSERT_TRUE(Lock(writer, 10, 1));
  constexpr int kCannotDropRoot = 200;
  // The user is changed in a child because a process that has given up root cannot take it back;
  // the tests that follow keep their rights. Each step returns its own number, so a failure tells
  // which lock call went wrong.
  const int result = InChild([&] {
    if (getuid() == 0 && setuid(65534) != 0) return kCannotDropRoot;
    const THandle h = CreateFileA(name, kRead, kShareRW, OPEN_EXISTING, kOpenFlags);
    if (h == INVALID_HANDLE_VALUE) return kChildOpenFailed;
    if (!Lock(h, 0, 1)) return 1;
    // The handle's own range must be refused by its table: the lock held on the host is a read
    // lock, and the host would not set a holder against itself.
    if (Lock(h, 0, 1) || GetLastError() != ERROR_LOCK_VIOLATION) return 2;
    if (Lock(h, 10, 1) || GetLastError() != ERROR_LOCK_VIOLATION) return 3;
    return Unlock(h, 0, 1) ? 0 : 4;
  });
  // Closes the handle and removes the folder before the outcome is looked at, since the skip below
  // leaves the test at once. The folder lies outside the fixture's own.
  CloseHandle(writer);
  std::filesystem::remove_all(folder);
  if (result == kCannotDropRoot) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(0, result);
}

// Handle h locks bytes 2 and 3. A read of four bytes from 0 reaches them and fails as a whole: 0
// bytes are reported rather than the two free ones, and the position stays at 0 for the shorter
// read that follows.
TEST_F(EngineFileTest, LockedBytesRefuseReadsAndWritesOfOtherHandles) {
  Put("t.dat", "abcdefgh");
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  const THandle other = Open("t.dat", kReadWrite, kShareRW);
  ASSERT_TRUE(Lock(h, 2, 2));
  char buf[8];
  DWORD done = 99;
  EXPECT_FALSE(ReadFile(other, buf, 4, &done));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, GetLastError());
  EXPECT_EQ(0u, done);
  EXPECT_FALSE(WriteFile(other, "XXXX", 4, &done));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, GetLastError());
  EXPECT_TRUE(ReadFile(other, buf, 2, &done));  // bytes 0 and 1 are free
  EXPECT_EQ(2u, done);
  EXPECT_TRUE(ReadFile(h, buf, 4, &done));  // the holder itself may
  // The read just before left h at position 4, so this replaces "ef" and gives "abcdXYgh".
  EXPECT_TRUE(WriteFile(h, "XY", 2, &done));
  EXPECT_EQ("abcdXYgh", Get("t.dat"));
  CloseHandle(other);
  CloseHandle(h);
}

// A handle told that every lock lies at or past a floor still refuses what reaches a lock past it.
TEST_F(EngineFileTest, ALockFloorKeepsTheLocksAtAndPastIt) {
  Put("t.dat", "abcdefgh");
  const THandle h = Open("t.dat", kReadWrite, kShareRW);
  const THandle other = Open("t.dat", kReadWrite, kShareRW);
  // A promise about where locks lie, which the lock taken next keeps by starting exactly at 4.
  // Accesses of this handle that end at or below 4 then need no look for locks.
  ASSERT_TRUE(SetLockFloor(other, 4));
  ASSERT_TRUE(Lock(h, 4, 2));
  char buf[8];
  DWORD done = 0;
  EXPECT_TRUE(ReadFile(other, buf, 4, &done));  // ends at the floor
  EXPECT_EQ(4u, done);
  // From 2, four bytes reach to 6 and so overlap the lock on [4, 6). The start lies below the
  // floor, but it is the end that decides whether locks are looked for.
  SetFilePointer(other, 2, nullptr, FILE_BEGIN);
  EXPECT_FALSE(ReadFile(other, buf, 4, &done));  // crosses it onto the lock
  EXPECT_EQ(ERROR_LOCK_VIOLATION, GetLastError());
  SetFilePointer(other, 4, nullptr, FILE_BEGIN);
  EXPECT_FALSE(WriteFile(other, "XX", 2, &done));
  EXPECT_EQ(ERROR_LOCK_VIOLATION, GetLastError());
  SetFilePointer(other, 0, nullptr, FILE_BEGIN);
  EXPECT_TRUE(WriteFile(other, "XY", 2, &done));
  EXPECT_EQ("XYcdefgh", Get("t.dat"));
  CloseHandle(other);
  CloseHandle(h);
}

TEST_F(EngineFileTest, ReadWriteSeekSizeAndEndOfFile) {
  const THandle h = CreateFileA(Path("t.dat"), kReadWrite, 0, CREATE_ALWAYS, kOpenFlags);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // Starts at 99 so that the check for 0 shows the high part was really stored.
  DWORD done = 0, high = 99;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &done));
  EXPECT_EQ(5u, done);
  EXPECT_EQ(5u, GetFileSize(h, &high));
  EXPECT_EQ(0u, high);

  // Writing past the end extends the file; the gap reads as zeros.
  EXPECT_EQ(10u, SetFilePointer(h, 10, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(h, "x", 1, &done));
  EXPECT_EQ(0u, SetFilePointer(h, 0, nullptr, FILE_BEGIN));
  char buf[32];
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done));
  // Five letters, five zero bytes for positions 5 to 9 and the x at 10 make 11 bytes. The length
  // is given explicitly because a string built from the literal alone would stop at the first
  // zero.
  EXPECT_EQ(std::string("hello\0\0\0\0\0x", 11), std::string(buf, done));
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &done));  // at the end
  EXPECT_EQ(0u, done);
  EXPECT_EQ(100u, SetFilePointer(h, 100, nullptr, FILE_BEGIN));
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &done));  // past the end
  EXPECT_EQ(0u, done);

  // The low part alone is a signed distance.
  EXPECT_EQ(10u, SetFilePointer(h, -1, nullptr, FILE_END));
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -20, nullptr, FILE_CURRENT));
  EXPECT_EQ(ERROR_NEGATIVE_SEEK, GetLastError());
  EXPECT_EQ(10u, SetFilePointer(h, 0, nullptr, FILE_CURRENT));
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, 0, nullptr, 7));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

  // 64-bit positions: high:low, and SetEndOfFile far out (a sparse file).
  LONG moveHigh = 1;
  EXPECT_EQ(5u, SetFilePointer(h, 5, &moveHigh, FILE_BEGIN));
  EXPECT_EQ(1, moveHigh);
  Int64 pos = 0;
  EXPECT_TRUE(SetFilePointerEx(h, 0, &pos, FILE_CURRENT));
  EXPECT_EQ(0x100000005, pos);
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, 0, nullptr, FILE_CURRENT));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());  // does not fit in the low part alone
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(5u, GetFileSize(h, &high));
  EXPECT_EQ(1u, high);
  // High -1 with low -6 is the 64-bit distance -6. From the end at 0x100000005 this gives
  // 0xFFFFFFFF, the same value as INVALID_SET_FILE_POINTER, so only a last error of 0 tells this
  // success from a failure.
  LONG negHigh = -1;
  EXPECT_EQ(0xFFFFFFFFu, SetFilePointer(h, -6, &negHigh, FILE_END));  // 0xFFFFFFFF as a valid position
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  EXPECT_EQ(0, negHigh);

  EXPECT_EQ(3u, SetFilePointer(h, 3, nullptr, FILE_BEGIN));
  // The same call that extended the file past 4 GiB now cuts it to three bytes, which is why "hel"
  // is all that is left of "hello".
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(GetFileSizeEx(h, &pos));
  EXPECT_EQ(3, pos);
  CloseHandle(h);
  EXPECT_EQ("hel", Get("t.dat"));
}

// A read from an offset moves the handle's position there and past what it read, as a seek and a read do; a
// negative offset moves nothing and reads nothing; past the end it reads nothing and the position is there.
TEST_F(EngineFileTest, ReadFileAtReadsFromTheOffsetAndLeavesThePositionAfterWhatItRead) {
  const THandle h = CreateFileA(Path("t.dat"), kReadWrite, 0, CREATE_ALWAYS, kOpenFlags);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "abcdefghij", 10, &done));
  char buf[16];
  // Reads bytes 3 to 6 and leaves the position at 7, so the plain read after it continues with
  // "hi".
  ASSERT_TRUE(ReadFileAt(h, 3, buf, 4, &done));
  EXPECT_EQ("defg", std::string(buf, done));
  ASSERT_TRUE(ReadFile(h, buf, 2, &done));
  EXPECT_EQ("hi", std::string(buf, done));
  ASSERT_TRUE(ReadFileAt(h, 8, buf, 8, &done));  // short at the end
  EXPECT_EQ("ij", std::string(buf, done));
  EXPECT_EQ(10u, SetFilePointer(h, 0, nullptr, FILE_CURRENT));
  // Puts the position at 2, a place the refused read from -1 must leave unchanged. The count is
  // checked as well: it has to be 0, not the 1 from this read.
  ASSERT_TRUE(ReadFileAt(h, 1, buf, 1, &done));
  EXPECT_FALSE(ReadFileAt(h, -1, buf, 4, &done));
  EXPECT_EQ(ERROR_NEGATIVE_SEEK, GetLastError());
  EXPECT_EQ(0u, done);
  EXPECT_EQ(2u, SetFilePointer(h, 0, nullptr, FILE_CURRENT));
  ASSERT_TRUE(ReadFileAt(h, 40, buf, 4, &done));
  EXPECT_EQ(0u, done);
  EXPECT_EQ(40u, SetFilePointer(h, 0, nullptr, FILE_CURRENT));
  CloseHandle(h);
}

// The writer stands at 6 after its first write and the reader at 3 after its own read. With a
// shared position, the "g" would overwrite "d" and the reader would miss what lies between.
TEST_F(EngineFileTest, EachHandleHasItsOwnPosition) {
  const THandle writer = CreateFileA(Path("t.dat"), kReadWrite, kShareRW, CREATE_ALWAYS, kOpenFlags);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(writer, "abcdef", 6, &done));
  const THandle reader = Open("t.dat", kRead, kShareRW);
  char buf[8];
  ASSERT_TRUE(ReadFile(reader, buf, 3, &done));
  EXPECT_EQ("abc", std::string(buf, done));
  ASSERT_TRUE(WriteFile(writer, "g", 1, &done));  // at 6, not at the reader's 3
  ASSERT_TRUE(ReadFile(reader, buf, 8, &done));
  EXPECT_EQ("defg", std::string(buf, done));
  CloseHandle(reader);
  CloseHandle(writer);
}

TEST_F(EngineFileTest, CallsThroughAHandleWithoutTheAccessAreDenied) {
  Put("t.dat", "abcd");
  const THandle readOnly = Open("t.dat", kRead, kShareRW);
  const THandle writeOnly = Open("t.dat", GENERIC_WRITE, kShareRW);
  const THandle noAccess = Open("t.dat", 0, kShareRW);
  // Closed at once, so that its value stands for a handle that was valid and no longer is; it is
  // expected to give ERROR_INVALID_HANDLE rather than an access error.
  const THandle closed = Open("t.dat", kReadWrite, kShareRW);
  CloseHandle(closed);
  char buf[4];
  DWORD done = 0;
  struct Case {
    const char* what;
    std::function<bool()> call;
    DWORD error;
  };
  // The calls are stored as functions and run in the loop below, so that the last error is read
  // straight after each. They capture by reference, so the handles, buf and done must outlive the
  // table.
  const std::vector<Case> cases = {
      {"read through a write-only handle", [&] { return ReadFile(writeOnly, buf, 4, &done); }, ERROR_ACCESS_DENIED},
      {"write through a read-only handle", [&] { return WriteFile(readOnly, "x", 1, &done); }, ERROR_ACCESS_DENIED},
      {"end of file through a read-only handle", [&] { return SetEndOfFile(readOnly); }, ERROR_ACCESS_DENIED},
      {"flush through a read-only handle", [&] { return FlushFileBuffers(readOnly); }, ERROR_ACCESS_DENIED},
      {"lock through a handle without access", [&] { return Lock(noAccess, 0, 1); }, ERROR_ACCESS_DENIED},
      {"read through a closed handle", [&] { return ReadFile(closed, buf, 4, &done); }, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(c.error, GetLastError());
  }
  EXPECT_EQ("abcd", Get("t.dat"));
  for (THandle h : {readOnly, writeOnly, noAccess}) CloseHandle(h);
}

TEST_F(EngineFileTest, AFullDiskIsAFailureWithTheBytesWritten) {
  // On Linux /dev/full accepts an open for writing and fails each write as if the disk had no
  // space left, which gives the error without filling a disk.
  const THandle full = CreateFileA("Z:\\dev\\full", GENERIC_WRITE, kShareRW, OPEN_EXISTING, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, full);
  DWORD done = 99;
  EXPECT_FALSE(WriteFile(full, "0123456789", 10, &done));
  EXPECT_EQ(ERROR_DISK_FULL, GetLastError());
  EXPECT_EQ(0u, done);
  CloseHandle(full);

  // A write the host cuts short (here by a file size limit) reports the bytes it wrote, and fails.
  const AnsiString name = Path("t.dat");
  EXPECT_EQ(0, InChild([&] {
              // Going past the file size limit raises SIGXFSZ, whose default action ends the
              // process. Ignored, it lets the write come back with an error that the code can turn
              // into a result.
              signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{10000, 10000};
              // Set in a child because the limit holds for the whole process, and a lowered hard
              // limit cannot be raised again without privilege.
              setrlimit(RLIMIT_FSIZE, &limit);
              const THandle h = CreateFileA(name, kReadWrite, 0, CREATE_ALWAYS, kOpenFlags);
              if (h == INVALID_HANDLE_VALUE) return kChildOpenFailed;
              const std::string block(16384, 'z');
              DWORD written = 0;
              // Asks for 16384 bytes where 10000 fit. The host stores the first 10000, and the
              // call must report failure together with that count.
              if (WriteFile(h, block.data(), 16384, &written)) return 1;
              if (GetLastError() != ERROR_DISK_FULL) return 2;
              return written == 10000 ? 0 : 3;
            }));
}

// The rows build on each other: a.dat becomes sub\a2.dat, which the second row then runs into, and
// b.dat is renamed to B.DAT before the last row deletes it as b.dat.
TEST_F(EngineFileTest, MoveAndDeleteOutcomes) {
  Put("a.dat", "A");
  Put("b.dat", "B");
  Put("ro.dat", "R");
  Put("open.dat", "O");
  chmod(Host("ro.dat").c_str(), 0444);
  std::filesystem::create_directory(Host("sub"));
  // Shares both reading and writing and still has to block the move and the delete: sharing of
  // that kind allows further opens, not the removal of the name.
  const THandle open = Open("open.dat", kReadWrite, kShareRW);
  struct Case {
    const char* what;
    std::function<bool()> call;
    DWORD error;  // ERROR_SUCCESS: the call succeeds
  };
  const std::vector<Case> cases = {
      {"move into another folder", [&] { return MoveFileA(Path("a.dat"), Path("sub\\a2.dat")); }, ERROR_SUCCESS},
      {"move onto an existing file", [&] { return MoveFileA(Path("b.dat"), Path("sub\\a2.dat")); },
       ERROR_ALREADY_EXISTS},
      {"move a missing file", [&] { return MoveFileA(Path("none.dat"), Path("x.dat")); }, ERROR_FILE_NOT_FOUND},
      {"move into a missing folder", [&] { return MoveFileA(Path("b.dat"), Path("nodir\\b.dat")); },
       ERROR_PATH_NOT_FOUND},
      {"move an open file", [&] { return MoveFileA(Path("open.dat"), Path("moved.dat")); },
       ERROR_SHARING_VIOLATION},
      {"move to another case of the name", [&] { return MoveFileA(Path("b.dat"), Path("B.DAT")); }, ERROR_SUCCESS},
      {"delete a missing file", [&] { return DeleteFileA(Path("none.dat")); }, ERROR_FILE_NOT_FOUND},
      {"delete in a missing folder", [&] { return DeleteFileA(Path("nodir\\x.dat")); }, ERROR_PATH_NOT_FOUND},
      {"delete a folder", [&] { return DeleteFileA(Path("sub")); }, ERROR_ACCESS_DENIED},
      {"delete a read-only file", [&] { return DeleteFileA(Path("ro.dat")); }, ERROR_ACCESS_DENIED},
      {"delete an open file", [&] { return DeleteFileA(Path("open.dat")); }, ERROR_SHARING_VIOLATION},
      {"delete by another case of the name", [&] { return DeleteFileA(Path("b.dat")); }, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(c.error == ERROR_SUCCESS, c.call());
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(c.error, GetLastError());
    }
    // Checked in the middle of the table because the last row deletes this file. The exact host
    // spellings are used, since a look-up that ignores case would find the file under either name.
    if (std::string(c.what) == "move to another case of the name") {
      EXPECT_TRUE(std::filesystem::exists(host_ + "/B.DAT"));
      EXPECT_FALSE(std::filesystem::exists(host_ + "/b.dat"));
    }
  }
  // Still "A": the refused move of b.dat onto this name did not replace it.
  EXPECT_EQ("A", Get("sub\\a2.dat"));
  EXPECT_FALSE(std::filesystem::exists(Host("a.dat")));
  EXPECT_FALSE(std::filesystem::exists(host_ + "/B.DAT"));
  EXPECT_EQ("R", Get("ro.dat"));
  EXPECT_EQ("O", Get("open.dat"));
  CloseHandle(open);
  EXPECT_TRUE(DeleteFileA(Path("open.dat")));  // no longer open
}

TEST_F(EngineFileTest, AttributesReadOnlyDirectoryAndHidden) {
  Put("f.dat", "");
  Put("ro.dat", "");
  Put(".hidden", "");
  chmod(Host("ro.dat").c_str(), 0444);
  std::filesystem::create_directory(Host("sub"));
  struct Case {
    const char* what;
    AnsiString name;
    DWORD attributes;
    DWORD error;
  };
  // A folder reports the directory bit alone, without archive. The leading dot is what makes
  // .hidden count as hidden, as the host has no such attribute to store.
  const std::vector<Case> cases = {
      {"file", Path("f.dat"), FILE_ATTRIBUTE_ARCHIVE, 0},
      {"read-only file", Path("ro.dat"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0},
      {"folder", Path("sub"), FILE_ATTRIBUTE_DIRECTORY, 0},
      {"dot name", Path(".hidden"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
      {"missing file", Path("none.dat"), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"missing folder", Path("nodir\\x.dat"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.attributes, GetFileAttributesA(c.name));
    if (c.error != 0) {
      EXPECT_EQ(c.error, GetLastError());
    }
  }

  // Read-only is set and then cleared with NORMAL, and an open for writing is tried in both states
  // to show that the attribute governs access and is not merely reported.
  ASSERT_TRUE(SetFileAttributesA(Path("f.dat"), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, GetFileAttributesA(Path("f.dat")));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("f.dat", kReadWrite, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  ASSERT_TRUE(SetFileAttributesA(Path("f.dat"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesA(Path("f.dat")));
  const THandle h = Open("f.dat", kReadWrite, 0);
  EXPECT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  EXPECT_TRUE(SetFileAttributesA(Path("f.dat"), FILE_ATTRIBUTE_HIDDEN));  // accepted, cannot be kept
  EXPECT_FALSE(SetFileAttributesA(Path("none.dat"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

  // Created read-only: the creating handle may still write, later opens for writing may not.
  const THandle created =
      CreateFileA(Path("new.dat"), kReadWrite, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY | FILE_FLAG_SEQUENTIAL_SCAN);
  ASSERT_NE(INVALID_HANDLE_VALUE, created);
  DWORD done = 0;
  // Access is settled when a file is opened, so the handle that created the file can still fill
  // it; the read-only bit counts from the next open on.
  EXPECT_TRUE(WriteFile(created, "n", 1, &done));
  CloseHandle(created);
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, GetFileAttributesA(Path("new.dat")));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("new.dat", kReadWrite, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

TEST_F(EngineFileTest, DeleteOnCloseRemovesTheFileAtClose) {
  const THandle h = CreateFileA(Path("tmp.dat"), kReadWrite, 0, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // The file keeps its name and can be found as long as the handle is open; the name disappears
  // with CloseHandle.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Path("tmp.dat")));
  CloseHandle(h);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Path("tmp.dat")));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(EngineFileTest, AnUnnamedFileKeepsItsBytesAndLeavesNothingInTheFolder) {
  TPlainFile file;
  ASSERT_TRUE(file.CreateUnnamed(host_));
  const char text[] = "units";
  // Written at 4096 in an empty file, so the bytes must come back from the offset they were given
  // and not from the start.
  ASSERT_TRUE(file.WriteAt(4096, text, 5));
  char back[5] = {};
  EXPECT_EQ(5, file.ReadAt(4096, back, 5));
  EXPECT_EQ(std::string(text), std::string(back, 5));
  // Checked while the file is open and again after Close, so a name that was merely removed at
  // closing would be noticed.
  EXPECT_TRUE(std::filesystem::is_empty(host_));
  file.Close();
  EXPECT_TRUE(std::filesystem::is_empty(host_));
  // Even a file without a name needs an existing folder, since the folder decides which file
  // system holds its bytes.
  EXPECT_FALSE(file.CreateUnnamed(host_ + "/missing"));
}

}  // namespace
