/*
 * Drives the engine's file objects through their public calls and compares the bytes, positions,
 * sizes and return codes that come back. One fixture starts each test with an in-memory file and
 * one open handle; another gives each test a disk folder and removes it afterwards; a third builds
 * on the folder fixture and lowers the process-wide memory limits, so that a small write already
 * forces the move to disk. Contents are mostly checked by reading the whole file through a shared
 * helper, which moves the handle's position, so a test seeks again before its next positioned
 * step. The access-denied cases run in a forked child, because changing the user would otherwise
 * affect the whole test process.
 */
#include "db/storage/base_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "db/storage/storage_engine.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

// Leaves the handle's position where the read ended. The buffer starts as '?' so that bytes a read
// counts but does not fill show up as '?' instead of passing for the zeros of a gap. A failed read
// (-1) gives an empty string.
std::string ReadAll(TBaseFile& f, Integer h) {
  // A disk file's size query moves its one position, so the size comes first.
  std::string out(static_cast<size_t>(f.GetSize()), '?');
  f.Seek(h, kSeekBegin, 0);
  const Integer n = f.Read(h, out.data(), static_cast<Integer>(out.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Runs body in a forked child and returns its exit code.
int InChild(const std::function<int()>& body) {
  // The child leaves through _exit, so it does not return into the test runner, run the fixture's
  // destructor (which would delete the parent's folder) or flush output buffers copied from the
  // parent.
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit status carries only 8 bits, so body must return 0 to 254; 255 stands for a child that
  // did not exit normally, such as one ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class MemoryFileTest : public ::testing::Test {
 protected:
  // The handle is assigned in the body, after the member initializers have run, so the initial 0
  // does not overwrite it.
  MemoryFileTest() : file(engine) { handle = file.CreateFile(); }
  // Overwrites from the start without cutting, so a longer old text would keep its tail; the
  // position ends just after the text. A failed ASSERT here returns from Put only, and the test
  // goes on.
  void Put(const std::string& text) {
    file.Seek(handle, kSeekBegin, 0);
    ASSERT_EQ(static_cast<Integer>(text.size()), file.Write(handle, text.data(), static_cast<Integer>(text.size())));
  }
  // Declared before the file, which keeps a reference to it: members are built in this order and
  // destroyed in reverse, so the engine outlives the file.
  TDefaultStorageEngine engine;
  TMemoryFile file;
  Integer handle = 0;
};

// The end is 6, so an offset of -2 lands on 4, and the empty write makes that position the new
// size. The buffer may be null because no byte is taken from it.
TEST_F(MemoryFileTest, SeekFromTheEndAndWriteNothingCutsTheFile) {
  Put("abcdef");
  EXPECT_EQ(4, file.Seek(handle, kSeekEnd, -2));
  EXPECT_EQ(0, file.Write(handle, nullptr, 0));
  EXPECT_EQ(4, file.GetSize());
  EXPECT_EQ("abcd", ReadAll(file, handle));
}

// The chunks are not cleared when they are made: a cut past the end must clear what it adds, within the
// chunks and beyond them.
TEST_F(MemoryFileTest, ACutPastTheEndLengthensTheFileWithZeros) {
  Put("abcdef");
  file.Seek(handle, kSeekBegin, 2);
  EXPECT_EQ(0, file.Write(handle, nullptr, 0));
  // The size is 2 here, but the chunk still holds "cde" at 2 to 4 from the first write;
  // lengthening to 5 must zero those three bytes.
  file.Seek(handle, kSeekBegin, 5);
  EXPECT_EQ(0, file.Write(handle, nullptr, 0));
  EXPECT_EQ(std::string("ab\0\0\0", 5), ReadAll(file, handle));
  // 131079, seven bytes into the third chunk, so this cut must add chunks as well as clear the
  // rest of the first one.
  const Int64 far = 2 * kMemoryFileChunkSize + 7;
  file.Seek(handle, kSeekBegin, far);
  EXPECT_EQ(0, file.Write(handle, nullptr, 0));
  EXPECT_EQ(far, file.GetSize());
  const std::string all = ReadAll(file, handle);
  ASSERT_EQ(static_cast<size_t>(far), all.size());
  EXPECT_EQ(std::string("ab"), all.substr(0, 2));
  // Finding no byte other than zero from index 2 on proves the whole added part is cleared, across
  // all three chunks.
  EXPECT_EQ(std::string::npos, all.find_first_not_of('\0', 2));
}

TEST_F(MemoryFileTest, ReadsStopAtTheEnd) {
  Put("abcdef");
  struct Case {
    const char* name;
    Int64 position;
    Integer count;
    std::string expected;
  } cases[] = {
      {"inside", 1, 3, "bcd"},
      {"across the end", 4, 10, "ef"},
      {"at the end", 6, 4, ""},
      {"after the end", 100, 4, ""},
  };
  // Seeking past the end is allowed and does not change the size; only the read comes back short.
  // From 4, a request for 10 bytes gets the 2 that are left of 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file.Seek(handle, kSeekBegin, c.position);
    char buf[16] = {};
    const Integer n = file.Read(handle, buf, c.count);
    EXPECT_EQ(c.expected, std::string(buf, n < 0 ? 0 : n));
  }
}

// Position 70000 lies 4464 bytes into the second chunk, so the gap covers all of the first chunk
// and part of the second. The size counts bytes (70001) while the capacity counts whole chunks
// (131072).
TEST_F(MemoryFileTest, WritingPastTheEndLeavesAZeroGapAndWholeChunks) {
  file.Seek(handle, kSeekBegin, 70000);
  ASSERT_EQ(1, file.Write(handle, "x", 1));
  EXPECT_EQ(70001, file.GetSize());
  EXPECT_EQ(2 * kMemoryFileChunkSize, file.Capacity());
  const std::string all = ReadAll(file, handle);
  EXPECT_EQ(std::string(70000, '\0') + "x", all);
}

// The write starts at 65531: "01234" fills the first chunk and "56789AB" goes to the start of the
// second, so both Write and Read must split their copy.
TEST_F(MemoryFileTest, DataAcrossAChunkBoundaryReadsBackWhole) {
  const std::string text = "0123456789AB";
  file.Seek(handle, kSeekBegin, kMemoryFileChunkSize - 5);
  ASSERT_EQ(12, file.Write(handle, text.data(), 12));
  char buf[12];
  file.Seek(handle, kSeekBegin, kMemoryFileChunkSize - 5);
  ASSERT_EQ(12, file.Read(handle, buf, 12));
  EXPECT_EQ(text, std::string(buf, 12));
}

// 100000 bytes need two chunks. Cutting to 10 leaves both allocated, since capacity does not
// shrink by parts; only a cut to 0 gives the memory back.
TEST_F(MemoryFileTest, TruncatingToZeroFreesTheChunksAndToAPartKeepsThem) {
  Put(std::string(100000, 'a'));
  file.Seek(handle, kSeekBegin, 10);
  file.Write(handle, nullptr, 0);
  EXPECT_EQ(2 * kMemoryFileChunkSize, file.Capacity());
  file.Seek(handle, kSeekBegin, 0);
  file.Write(handle, nullptr, 0);
  EXPECT_EQ(0, file.Capacity());
  EXPECT_EQ(0, file.GetSize());
}

// After the cut to 2 the chunk still holds "cdefgh". Writing at 6 replaces the 'g' and makes the
// size 7, so positions 2 to 5 become part of the file again and must read as zeros.
TEST_F(MemoryFileTest, OldBytesBeyondATruncationNeverReappearInAGap) {
  Put("abcdefgh");
  file.Seek(handle, kSeekBegin, 2);
  file.Write(handle, nullptr, 0);
  file.Seek(handle, kSeekBegin, 6);
  file.Write(handle, "Z", 1);
  EXPECT_EQ(std::string("ab\0\0\0\0Z", 7), ReadAll(file, handle));
}

TEST_F(MemoryFileTest, ASeekBeforeTheStartIsRefusedAndKeepsThePosition) {
  Put("abc");
  file.Seek(handle, kSeekBegin, 1);
  // 1 - 5 gives -4, and the next seek gives 3 - 4 = -1; both fall before 0. Reading 'b' afterwards
  // shows that the position is still 1.
  EXPECT_EQ(-1, file.Seek(handle, kSeekCurrent, -5));
  EXPECT_EQ(-1, file.Seek(handle, kSeekEnd, -4));
  char c = 0;
  ASSERT_EQ(1, file.Read(handle, &c, 1));
  EXPECT_EQ('b', c);
}

TEST_F(MemoryFileTest, EachHandleKeepsItsOwnPositionAndUnknownHandlesMoveNothing) {
  Put("abcdef");
  const Integer second = file.OpenFile();
  EXPECT_NE(handle, second);
  EXPECT_EQ(2, file.OpenCount());
  file.Seek(handle, kSeekBegin, 4);
  char a = 0, b = 0;
  file.Read(second, &b, 1);
  file.Read(handle, &a, 1);
  EXPECT_EQ('e', a);
  EXPECT_EQ('a', b);
  // No handle has this number, so the calls return 0 and must leave the data, the size and the
  // count of open users as they were.
  const Integer unknown = 999;
  char buf[4];
  EXPECT_EQ(0, file.Read(unknown, buf, 4));
  EXPECT_EQ(0, file.Write(unknown, "zz", 2));
  EXPECT_EQ(0, file.Seek(unknown, kSeekBegin, 3));
  file.CloseFile(unknown);
  EXPECT_EQ(2, file.OpenCount());
  EXPECT_EQ("abcdef", ReadAll(file, handle));
  file.CloseFile(second);
  // Handles 1 and 2 were given out and 2 is closed by now, so a count that took back closed
  // numbers would give 2 here.
  EXPECT_EQ(3, file.OpenFile()) << "handle numbers are never reused";
}

TEST_F(MemoryFileTest, CreatingAgainEmptiesTheFile) {
  Put("abcdef");
  // Creating adds a handle beside the one the fixture opened; it does not close that one. Both now
  // refer to the emptied file.
  const Integer h = file.CreateFile();
  EXPECT_EQ(0, file.GetSize());
  EXPECT_EQ(0, file.Capacity());
  EXPECT_EQ("", ReadAll(file, h));
}

// The steps share one range table, so their order matters: each expectation depends on the ranges
// left by the steps before it. The range 0..99 must be refused although neither of its ends lies
// in a held range, so comparing end points alone is not enough.
TEST_F(MemoryFileTest, ByteRangesConflictOnASharedByteOrStartOnly) {
  struct Step {
    const char* name;
    bool lock;
    Int64 offset, length;
    bool expected;
  } steps[] = {
      {"first range 10..14", true, 10, 5, true},
      {"touching after, 15", true, 15, 1, true},
      {"touching before, 5..9", true, 5, 5, true},
      {"shares byte 14", true, 14, 1, false},
      {"same start, other length", true, 10, 1, false},
      {"covers a whole range", true, 0, 100, false},
      {"far above", true, 0xFFFFFFFFLL, 1, true},
      {"unlock by start, other length", false, 10, 99, true},
      {"unlock a start not held", false, 11, 1, false},
      {"byte 14 is free again", true, 14, 1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.expected, s.lock ? file.LockRange(s.offset, s.length) : file.UnlockRange(s.offset, s.length));
  }
  // Five locks succeeded and one range was released, which leaves those starting at 5, 14, 15 and
  // 0xFFFFFFFF.
  EXPECT_EQ(4, file.RangeCount());
}

TEST(OSErrorToEngineErrorTest, MapsTheSystemErrorsToTheFileCodes) {
  struct Case {
    DWORD error;
    Integer code;
  } cases[] = {{2, 11010}, {3, 11010}, {4, 11012}, {5, 11013}, {32, 11013}, {65, 11013}, {80, 11013},
               {183, 11013}, {6, 11014}, {8, 11016}, {14, 11016}, {15, 11023}, {17, 11025}, {33, 11047},
               {112, 11047}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Set right before the call, because the mapping reads the thread's last error and another
    // system call in between could replace it.
    SetLastError(c.error);
    EXPECT_EQ(c.code, OSErrorToEngineError());
  }
}

class PhysicalFileTest : public ::testing::Test {
 protected:
  PhysicalFileTest() {
    // The process number keeps test runs that go on at the same time apart. Tests within one
    // process reuse the same folder name, so each must leave it removed.
    folder = "C:\\files_" + std::to_string(getpid()) + "\\";
    ForceDirectories(folder);
  }
  // Tests leave read-only files and closed folders behind, so access is given back before the
  // removal: first to the folder, or it could not be listed, then to each entry. A subfolder gets
  // its rights in the loop body, before the iterator steps into it.
  ~PhysicalFileTest() override {
    std::error_code ignored;
    std::filesystem::permissions(HostPath(folder), std::filesystem::perms::owner_all, ignored);
    for (const auto& e : std::filesystem::recursive_directory_iterator(HostPath(folder), ignored)) {
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, ignored);
    }
    std::filesystem::remove_all(HostPath(folder), ignored);
  }
  TDefaultStorageEngine engine;
  AnsiString folder;
};

TEST_F(PhysicalFileTest, WrittenBytesReadBackThroughASecondUser) {
  TPhysicalFile f(engine);
  f.FileName = folder + "表.dat";
  const Integer h = f.CreateFile();
  ASSERT_GT(h, 0);
  ASSERT_EQ(5, f.Write(h, "hello", 5));
  const Integer h2 = f.OpenFile();
  ASSERT_GT(h2, 0);
  EXPECT_EQ(5, f.GetSize());
  EXPECT_EQ("hello", ReadAll(f, h2));
  // A disk file has one position for all its users, and ReadAll left it at 5. The seek must come
  // directly before the empty write, which cuts wherever the position stands.
  f.Seek(h, kSeekBegin, 2);
  EXPECT_EQ(0, f.Write(h, nullptr, 0));
  EXPECT_EQ(2, f.GetSize());
  f.CloseFile(h);
  EXPECT_GT(f.OSHandle(), 0) << "the system handle stays while a user is left";
  f.CloseFile(h2);
  EXPECT_EQ(0, f.OSHandle());
}

// ReadAt reads as a seek from the start and a read would, in memory and on disk (where the file object keeps
// the system's position to spare seeks to where it stands): the bytes from the offset, short at the end, and
// the next read, or a seek to where the read ended, goes on after them.
TEST_F(PhysicalFileTest, ReadAtReadsFromTheOffsetAndTheNextReadGoesOnAfterIt) {
  TMemoryFile memory(engine);
  TPhysicalFile disk(engine);
  disk.FileName = folder + "at.dat";
  // Both objects go through the base class, so the same steps and expectations hold for memory and
  // disk.
  for (TBaseFile* f : {static_cast<TBaseFile*>(&memory), static_cast<TBaseFile*>(&disk)}) {
    SCOPED_TRACE(f == &disk ? "disk" : "memory");
    const Integer h = f->CreateFile();
    ASSERT_GT(h, 0);
    ASSERT_EQ(10, f->Write(h, "abcdefghij", 10));
    char buf[16];
    ASSERT_EQ(4, f->ReadAt(h, 3, buf, 4));
    EXPECT_EQ("defg", std::string(buf, 4));
    ASSERT_EQ(2, f->Read(h, buf, 2));
    EXPECT_EQ("hi", std::string(buf, 2));
    // Seeks back to where the position stood before a read from an offset, to the offset, and to where that
    // read ended: each next read takes the bytes from there.
    struct TStep {
      Int64 Before;
      Int64 At;
      Integer Count;
      Int64 SeekTo;
      const char* Then;
    };
    // In the first step the position is 8, ReadAt takes "bcd" and ends at 4, and the seek back to
    // 8 must really happen: an object that still believed it stood at 8 would skip it and read
    // "ef" instead of "ij". The second step returns to the offset itself, the third to where the
    // read ended (5 + 2 = 7).
    for (const TStep& step : {TStep{8, 1, 3, 8, "ij"}, TStep{0, 2, 2, 2, "cd"}, TStep{0, 5, 2, 7, "hi"}}) {
      SCOPED_TRACE(step.At);
      EXPECT_EQ(step.Before, f->Seek(h, kSeekBegin, step.Before));
      ASSERT_EQ(step.Count, f->ReadAt(h, step.At, buf, step.Count));
      EXPECT_EQ(std::string("abcdefghij").substr(static_cast<size_t>(step.At), static_cast<size_t>(step.Count)),
                std::string(buf, static_cast<size_t>(step.Count)));
      EXPECT_EQ(step.SeekTo, f->Seek(h, kSeekBegin, step.SeekTo));
      const Integer n = static_cast<Integer>(std::strlen(step.Then));
      ASSERT_EQ(n, f->Read(h, buf, n));
      EXPECT_EQ(step.Then, std::string(buf, static_cast<size_t>(n)));
    }
    EXPECT_EQ(2, f->ReadAt(h, 8, buf, 8));  // short at the end
    EXPECT_EQ("ij", std::string(buf, 2));
    // An offset beyond the end is no failure: it reads 0 bytes, not -1.
    EXPECT_EQ(0, f->ReadAt(h, 30, buf, 4));
    EXPECT_EQ(0, f->ReadAt(h + 100, 0, buf, 4)) << "an unknown handle reads nothing";
    f->CloseFile(h);
  }
}

TEST_F(PhysicalFileTest, AReadOnlyFileOpensForReadingAndSaysWhy) {
  const AnsiString name = folder + "ro.dat";
  {
    TPhysicalFile f(engine);
    f.FileName = name;
    const Integer h = f.CreateFile();
    f.Write(h, "data", 4);
    f.CloseFile(h);
  }
  // Set only after the first object has written and closed the file, since a read-only file could
  // not be filled.
  ASSERT_TRUE(SetFileAttributesA(name, FILE_ATTRIBUTE_READONLY));
  TPhysicalFile f(engine);
  f.FileName = name;
  const Integer h = f.OpenFile();
  ASSERT_GT(h, 0);
  EXPECT_TRUE(f.ReadOnly);
  EXPECT_TRUE(f.ReadOnlyByAttribute);
  EXPECT_EQ("data", ReadAll(f, h));
  f.Seek(h, kSeekBegin, 0);
  // The handle is valid, so the result is -1 for a refusal by the system, not the 0 of an unknown
  // handle.
  EXPECT_EQ(-1, f.Write(h, "x", 1));
  f.CloseFile(h);
  SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL);
}

TEST_F(PhysicalFileTest, AMissingFileFailsAsMissing) {
  TPhysicalFile f(engine);
  f.FileName = folder + "none.dat";
  EXPECT_EQ(-11010, f.OpenFile());
  EXPECT_EQ(2u, engine.LastOSErrorNumber());
  // A failed open must leave no handle entry behind, or the object would count a user that does
  // not exist.
  EXPECT_EQ(0, f.OpenCount());
}

TEST_F(PhysicalFileTest, AFileTheUserMayNotReadFailsAsAccessDeniedNotAsMissing) {
  // Root reads everything, so the open runs as another user on files of a folder only root may enter or
  // files nobody may read.
  const std::string host = HostPath(folder);
  // Others may pass through the folder but not list it, so the child can reach both names and the
  // refusal comes from the file or the inner folder, not from this one.
  std::filesystem::permissions(host, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  std::filesystem::create_directory(host + "/closed");
  for (const char* n : {"closed/in.dat", "unreadable.dat"}) {
    TPhysicalFile f(engine);
    f.FileName = folder + (std::string(n) == "closed/in.dat" ? "closed\\in.dat" : n);
    f.CloseFile(f.CreateFile());
  }
  // Access is taken away only now, after the files have been created inside.
  chmod((host + "/unreadable.dat").c_str(), 0);
  chmod((host + "/closed").c_str(), 0700);
  // Differs from the 0 and 1 of the check itself and from the 255 of a child that ended
  // abnormally, so the parent can tell a skip from a failure.
  constexpr int kCannotDropRoot = 200;
  struct Case {
    const char* name;
    AnsiString file;
  } cases[] = {{"a file nobody may read", folder + "unreadable.dat"}, {"a file in a closed folder", folder + "closed\\in.dat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The child reports through its exit code, since a failed expectation recorded in its copy of
    // the test would not reach the parent. Its change of user ends with it.
    const int result = InChild([&] {
      if (getuid() == 0 && setuid(65534) != 0) return kCannotDropRoot;
      TDefaultStorageEngine childEngine;
      TPhysicalFile f(childEngine);
      f.FileName = c.file;
      return f.OpenFile() == -11013 ? 0 : 1;
    });
    if (result == kCannotDropRoot) GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(0, result);
  }
}

TEST_F(PhysicalFileTest, ByteRangeLocksOfTwoFileObjectsExcludeEachOther) {
  TPhysicalFile a(engine), b(engine);
  a.FileName = b.FileName = folder + "lock.dat";
  const Integer ha = a.CreateFile();
  // CreateFile opens the file unshared, so the first object closes and reopens it; otherwise the
  // second could not open it at all.
  a.CloseFile(ha);
  const Integer h1 = a.OpenFile();
  const Integer h2 = b.OpenFile();
  ASSERT_GT(h1, 0);
  ASSERT_GT(h2, 0);
  const Int64 top = 0xFFFFFFFFLL;
  EXPECT_TRUE(a.LockRange(top - 10, 1));
  EXPECT_FALSE(b.LockRange(top - 10, 1));
  EXPECT_FALSE(a.LockRange(top - 10, 1)) << "the same object's second lock of a byte fails too";
  // The neighbouring byte is free, so the refusals above come from the one shared byte and not
  // from a lock on the whole file.
  EXPECT_TRUE(b.LockRange(top - 9, 1));
  EXPECT_TRUE(a.UnlockRange(top - 10, 1));
  EXPECT_TRUE(b.LockRange(top - 10, 1));
  a.CloseFile(h1);
  b.CloseFile(h2);
}

}  // namespace

// A query's result lives in memory until it outgrows a limit, then on disk under its own name: the bytes must
// read the same on both sides of the move, and nothing may stay on disk once the file goes.
class SpillFileTest : public PhysicalFileTest {
 protected:
  // The first limit is three chunks (196608 bytes); the second is so large that only the size of a
  // single file can cause a move. The limits belong to the process, so the old ones are kept and
  // put back for the tests that follow.
  SpillFileTest() : limits(TSpillFile::SetLimits(3 * kMemoryFileChunkSize, Int64{1} << 40)) {}
  ~SpillFileTest() override { TSpillFile::SetLimits(limits.first, limits.second); }
  // The period of 251 does not divide the chunk size, so each chunk starts at another point of the
  // pattern: with seed 'a', byte 0 is 'a' and byte 65536 is 'z' (65536 % 251 = 25). Swapped or
  // repeated chunks therefore fail the comparison.
  static std::string Pattern(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 251);
    return s;
  }
  std::pair<Int64, Int64> limits;
};

TEST_F(SpillFileTest, ASmallFileNeverTouchesTheDiskAndALargeOneMovesThereWhole) {
  // The count covers all such files of the process, so the test compares against its value at the
  // start and not against 0.
  const Int64 before = TSpillFile::MemoryInUse();
  {
    TSpillFile f(engine);
    f.FileName = folder + "result.dat";
    const Integer h = f.CreateFile();
    ASSERT_GT(h, 0);
    // 131172 bytes occupy three chunks, exactly the limit, so the file stays in memory. Memory is
    // counted in whole chunks, hence the three below. The second write brings the size to 196708,
    // 100 bytes over.
    const std::string first = Pattern(2 * kMemoryFileChunkSize + 100, 'a');
    ASSERT_EQ(static_cast<Integer>(first.size()), f.Write(h, first.data(), static_cast<Integer>(first.size())));
    EXPECT_FALSE(f.Spilled());
    EXPECT_FALSE(FileExists(folder + "result.dat")) << "in memory only";
    EXPECT_EQ(before + 3 * kMemoryFileChunkSize, TSpillFile::MemoryInUse());
    // A write past the limit moves everything to disk, this write included.
    const std::string second = Pattern(kMemoryFileChunkSize, 'k');
    f.Seek(h, kSeekEnd, 0);
    ASSERT_EQ(static_cast<Integer>(second.size()), f.Write(h, second.data(), static_cast<Integer>(second.size())));
    EXPECT_TRUE(f.Spilled());
    EXPECT_TRUE(FileExists(folder + "result.dat"));
    EXPECT_EQ(before, TSpillFile::MemoryInUse()) << "the memory goes with the move";
    const Integer h2 = f.OpenFile();
    EXPECT_EQ(first + second, ReadAll(f, h2));
    // Each user keeps its own position on disk as in memory.
    f.Seek(h, kSeekBegin, 10);
    // The two positions are set before either is used, so the write at 10 to 12 would disturb the
    // read at 20 if both users shared the disk file's position.
    f.Seek(h2, kSeekBegin, 20);
    ASSERT_EQ(3, f.Write(h, "XYZ", 3));
    char got[4] = {};
    ASSERT_EQ(4, f.Read(h2, got, 4));
    EXPECT_EQ(first.substr(20, 4), std::string(got, 4));
    f.Seek(h, kSeekBegin, 8);
    ASSERT_EQ(4, f.Read(h, got, 4));
    // Bytes 8 and 9 are old and 10 and 11 come from the write, which also shows that the write
    // landed at its own user's position.
    EXPECT_EQ(first.substr(8, 2) + "XY", std::string(got, 4));
    // Cutting and writing past the end behave as in memory.
    f.Seek(h, kSeekBegin, 50);
    EXPECT_EQ(0, f.Write(h, nullptr, 0));
    EXPECT_EQ(50, f.GetSize());
    f.CloseFile(h2);
    f.CloseFile(h);
  }
  // Closing the last user keeps the contents; it is the end of the block, destroying the object,
  // that removes the disk file.
  EXPECT_FALSE(FileExists(folder + "result.dat")) << "the disk file goes with the object";
  EXPECT_EQ(before, TSpillFile::MemoryInUse());
}

TEST_F(SpillFileTest, ANameTakenOnDiskIsLeftAloneAndDeletingOrCreatingAgainDropsTheDiskFile) {
  // The stream is a temporary, so the text is written and the file closed by the end of this
  // statement, before the move looks for a free name.
  std::ofstream(HostPath(folder + "taken.dat")) << "another's";
  TSpillFile f(engine);
  f.FileName = folder + "taken.dat";
  Integer h = f.CreateFile();
  const std::string big = Pattern(4 * kMemoryFileChunkSize, 'p');
  ASSERT_EQ(static_cast<Integer>(big.size()), f.Write(h, big.data(), static_cast<Integer>(big.size())));
  ASSERT_TRUE(f.Spilled());
  EXPECT_EQ(folder + "taken.dat.1", f.DiskName());
  std::ifstream other(HostPath(folder + "taken.dat"));
  EXPECT_EQ("another's", std::string(std::istreambuf_iterator<char>(other), {}));
  EXPECT_EQ(big, ReadAll(f, h));
  f.CloseFile(h);
  // Creating anew must remove the numbered disk file too, which frees that name; the next large
  // write can then move to disk again.
  h = f.CreateFile();
  EXPECT_FALSE(f.Spilled()) << "made anew, it starts in memory again";
  EXPECT_FALSE(FileExists(folder + "taken.dat.1"));
  ASSERT_EQ(static_cast<Integer>(big.size()), f.Write(h, big.data(), static_cast<Integer>(big.size())));
  ASSERT_TRUE(f.Spilled());
  f.CloseFile(h);
  EXPECT_EQ(0, f.DeleteFile());
  // The object may have forgotten its disk name after the delete, so an empty one is replaced by
  // the name expected from the first move. The file "taken.dat" itself still exists and must not
  // be the one checked.
  EXPECT_FALSE(FileExists(f.DiskName().empty() ? folder + "taken.dat.1" : f.DiskName()));
  EXPECT_EQ(0, f.GetSize());
}
