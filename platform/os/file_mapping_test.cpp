#include "platform/os/file_mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/os/engine_file.h"
#include "platform/os/os_test_support.h"
#include "platform/rtl/host_path.h"

namespace file_mapping_test {

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL;

using os_test::InChild;

class FileMappingTest : public os_test::FolderTest {
 protected:
  FileMappingTest() : FolderTest("file_mapping") {}

  // A file of Size bytes, byte i being 'a' + i % 26, through a handle that then reads it often enough that
  // its reads come from the file's mapping; the handle stays open.
  THandle MappedFile(const AnsiString& Name, std::size_t Size) {
    std::string bytes(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::ofstream(Host(Name), std::ios::binary) << bytes;
    const THandle h = CreateFileA(Path(Name), kReadWrite, kShareRW, OPEN_EXISTING, kOpenFlags);
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    char byte = 0;
    DWORD done = 0;
    for (unsigned i = 0; i <= file_mappings::kReadsBeforeMapping; ++i) ReadFileAt(h, 0, &byte, 1, &done);
    const std::uint64_t before = file_mappings::MappedReads();
    EXPECT_TRUE(ReadFileAt(h, 1, &byte, 1, &done));
    EXPECT_EQ(before + 1, file_mappings::MappedReads()) << "the file is not read through its mapping";
    return h;
  }

  // What Count bytes at Offset read through h: the bytes the read gave.
  static std::string ReadAt(THandle h, Int64 Offset, DWORD Count) {
    std::string buffer(Count, '\0');
    DWORD done = 0;
    EXPECT_TRUE(ReadFileAt(h, Offset, buffer.data(), Count, &done));
    buffer.resize(done);
    return buffer;
  }

  static void WriteAt(THandle h, Int64 Offset, const std::string& Bytes) {
    DWORD done = 0;
    ASSERT_TRUE(SetFilePointerEx(h, Offset, nullptr, FILE_BEGIN));
    ASSERT_TRUE(WriteFile(h, Bytes.data(), static_cast<DWORD>(Bytes.size()), &done));
  }
};

// A mapped file read through it shows what the file holds after each change, by this handle, another handle or
// another process: a write in place, an append past the end the mapping knew, a cut, an emptying open. A read
// past the end gives nothing, as the system's read would, never the bytes the file held before.
TEST_F(FileMappingTest, ReadsShowWhatTheFileHoldsAfterEveryChange) {
  const THandle reader = MappedFile("t.dat", 100000);
  const THandle other = CreateFileA(Path("t.dat"), kReadWrite, kShareRW, OPEN_EXISTING, kOpenFlags);
  ASSERT_NE(INVALID_HANDLE_VALUE, other);

  WriteAt(other, 5000, "WRITTEN");
  EXPECT_EQ("WRITTEN", ReadAt(reader, 5000, 7));
  EXPECT_EQ(0, InChild([&] {
    const THandle h = CreateFileA(Path("t.dat"), kReadWrite, kShareRW, OPEN_EXISTING, kOpenFlags);
    DWORD done = 0;
    return SetFilePointerEx(h, 60000, nullptr, FILE_BEGIN) && WriteFile(h, "CHILD", 5, &done) ? 0 : 1;
  }));
  EXPECT_EQ("CHILD", ReadAt(reader, 60000, 5));

  WriteAt(other, 100000, "APPENDED");
  EXPECT_EQ("APPENDED", ReadAt(reader, 100000, 8));
  EXPECT_EQ("cdAPPENDED", ReadAt(reader, 99998, 20));  // short at the new end

  // Cut by another handle: nothing past the cut, the rest as it was.
  ASSERT_TRUE(SetFilePointerEx(other, 30000, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(other));
  EXPECT_EQ(2u, ReadAt(reader, 29998, 10).size());
  EXPECT_EQ("", ReadAt(reader, 60000, 5));
  EXPECT_EQ("abc", ReadAt(reader, 26 * 1000, 3));

  // Cut by another process, which nothing here hears of: a read of what went gives nothing and no bus error
  // ends the process.
  const std::uint64_t before = file_mappings::MappedReads();
  EXPECT_EQ("abc", ReadAt(reader, 26 * 100, 3));
  EXPECT_EQ(before + 1, file_mappings::MappedReads());
  ASSERT_EQ(0, InChild([&] { return truncate(Host("t.dat").c_str(), 4096) == 0 ? 0 : 1; }));
  EXPECT_EQ("", ReadAt(reader, 20000, 5));
  EXPECT_EQ("abc", ReadAt(reader, 26 * 100, 3));
  EXPECT_EQ(1u, ReadAt(reader, 4095, 10).size());

  // An open that empties the file: the reader sees the bytes written after it.
  CloseHandle(other);
  const THandle fresh = CreateFileA(Path("t.dat"), kReadWrite, kShareRW, CREATE_ALWAYS, kOpenFlags);
  ASSERT_NE(INVALID_HANDLE_VALUE, fresh);
  WriteAt(fresh, 0, "NEW");
  EXPECT_EQ("NEW", ReadAt(reader, 0, 5));
  CloseHandle(fresh);
  CloseHandle(reader);
}

// The mapping is the process's, kept after its handles close, but it holds neither their share lock nor their
// byte-range locks: once they close, another process opens the file alone and locks its bytes, and the file
// can be deleted; a new file of the same name is read as itself.
TEST_F(FileMappingTest, AFileReadThroughItsMappingIsFreeOnceItsHandlesClose) {
  const THandle h = MappedFile("t.dat", 8192);
  ASSERT_TRUE(LockFile(h, 0x7FFFFF00u, 0, 16, 0));
  CloseHandle(h);
  EXPECT_EQ(0, InChild([&] {
    const THandle alone = CreateFileA(Path("t.dat"), kReadWrite, 0, OPEN_EXISTING, kOpenFlags);
    if (alone == INVALID_HANDLE_VALUE) return 1;
    return LockFile(alone, 0x7FFFFF00u, 0, 16, 0) ? 0 : 2;
  }));
  ASSERT_TRUE(DeleteFileA(Path("t.dat")));

  std::ofstream(Host("t.dat"), std::ios::binary) << "second file";
  const THandle again = CreateFileA(Path("t.dat"), kReadWrite, kShareRW, OPEN_EXISTING, kOpenFlags);
  ASSERT_NE(INVALID_HANDLE_VALUE, again);
  for (unsigned i = 0; i <= file_mappings::kReadsBeforeMapping; ++i) EXPECT_EQ("second", ReadAt(again, 0, 6));
  CloseHandle(again);
}

// A bus error that is not a read of a mapping ends the process as it did before: by the signal, or by the
// report of a sanitizer's handler that was there first. The read never returns, and the process does not hang
// on a fault it keeps meeting again.
TEST_F(FileMappingTest, ABusErrorOutsideTheMappingsStillEndsTheProcess) {
  CloseHandle(MappedFile("t.dat", 8192));  // the handler is in place
  constexpr int kNoMapping = 4;
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    const int fd = open(Host("t.dat").c_str(), O_RDWR);
    char* at = static_cast<char*>(mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
    if (at == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(kNoMapping);
    _exit(at[5000] == 0 ? 2 : 3);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(SIGBUS, WTERMSIG(status));
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(kNoMapping, WEXITSTATUS(status));
    EXPECT_TRUE(WEXITSTATUS(status) != 2 && WEXITSTATUS(status) != 3) << "the read returned";
  }
}

}  // namespace file_mapping_test
