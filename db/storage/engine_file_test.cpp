/*
 * Checks TEngineFile from the outside: which code and details a refused open, read or write
 * carries, what short reads and zero-length writes do, and who may open a file already in use.
 * ErrorOf turns a raised engine error into a value, so that its fields can be compared one by one.
 * Apart from the one on the full device, the files are set InMemory.
 */
#include "db/storage/engine_file.h"

#include <gtest/gtest.h>

#include "db/storage/engine_error.h"

namespace {

// When f raises nothing, a value-initialized info comes back and the caller's comparison of codes
// fails; an exception of another type passes through.
template <typename F>
TEngineErrorInfo ErrorOf(F f) {
  try {
    f();
  } catch (const EEngineError& e) {
    return e.Info();
  }
  return {};
}

// Call it only inside a running test: current_test_info() is null outside one.
AnsiString TestFileName() {
  return AnsiString("Z:\\engine_file\\") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".bak";
}

TEST(EngineFile, FailuresRaiseTheirCodesWithTheFileName) {
  const AnsiString name = TestFileName();
  // The read row allows a short result and must still raise: a closed file does not count as zero
  // bytes read.
  struct {
    const char* Name;
    std::function<void(TEngineFile&)> Act;
    Word Code;
  } cases[] = {
      {"open of a missing file", [](TEngineFile& f) { f.Open(); }, 11010},
      {"read of a closed file", [](TEngineFile& f) { char b[1]; f.Read(b, 1, true); }, kReadErrorCode},
      {"write to a closed file", [](TEngineFile& f) { f.Write("x", 1); }, kWriteErrorCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TEngineFile file;
    file.InMemory = true;
    file.FileName = name;
    const TEngineErrorInfo info = ErrorOf([&] { c.Act(file); });
    EXPECT_EQ(c.Code, info.Code);
    EXPECT_EQ(name, info.TableName);
    EXPECT_FALSE(file.IsOpen());
  }
}

// A write the system refuses keeps the code and text of 9218 and carries the system's error number and its
// words; a file in memory, which no system call serves, carries none.
TEST(EngineFile, AWriteToAFullDiskCarriesTheSystemsReason) {
  TEngineFile full;
  full.FileName = "Z:\\dev\\full";
  full.Open();
  const TEngineErrorInfo info = ErrorOf([&] {
    // The guard ends with the lambda, before the error reaches ErrorOf's handler and before Close.
    TFileAccessGuard guard(full);
    full.Write("0123456789", 10);
  });
  full.Close();
  EXPECT_EQ(kWriteErrorCode, info.Code);
  EXPECT_EQ("Z:\\dev\\full", info.TableName);
  EXPECT_EQ(112, info.OSErrorCode);
  EXPECT_EQ("There is not enough space on the disk.", info.MessageText);

  TEngineFile closed;
  closed.InMemory = true;
  const TEngineErrorInfo none = ErrorOf([&] { closed.Write("x", 1); });
  EXPECT_EQ(kWriteErrorCode, none.Code);
  EXPECT_EQ(0, none.OSErrorCode);
  EXPECT_EQ("", none.MessageText);
}

TEST(EngineFile, ShortReadsRaiseUnlessAllowed) {
  TEngineFile file;
  file.InMemory = true;
  file.FileName = TestFileName();
  file.CreateFile();
  file.Write("abcdef", 6);
  // Position 4 of 6 bytes leaves 2, so a read of 4 falls short.
  file.Seek(0, 4);
  char buffer[8] = {};
  EXPECT_EQ(kReadErrorCode, ErrorOf([&] { file.Read(buffer, 4); }).Code);
  file.Seek(0, 4);
  EXPECT_EQ(2, file.Read(buffer, 4, true));
  EXPECT_EQ("ef", AnsiString(buffer, 2));
  file.Close();
}

TEST(EngineFile, SizeLeavesThePositionAndAZeroWriteCutsTheFile) {
  TEngineFile file;
  file.InMemory = true;
  file.FileName = TestFileName();
  file.CreateFile();
  file.Write("0123456789", 10);
  file.Seek(0, 3);
  EXPECT_EQ(10, file.GetSize());
  EXPECT_EQ(3, file.Seek(1, 0));
  // At position 3 a write of no bytes makes 3 the new size, dropping the other 7 bytes.
  file.Write(nullptr, 0);
  EXPECT_EQ(3, file.GetSize());
  file.Close();
}

TEST(EngineFile, ASecondUserSharesTheFileUnlessEitherIsExclusive) {
  const AnsiString name = TestFileName();
  TEngineFile first;
  first.InMemory = true;
  first.FileName = name;
  first.CreateFile();
  first.Write("data", 4);
  // The contents outlast this Close: the second user reads them after the reopening.
  first.Close();
  first.Open();

  TEngineFile second;
  second.InMemory = true;
  second.FileName = name;
  second.Open();
  char buffer[4] = {};
  EXPECT_EQ(4, second.Read(buffer, 4));
  EXPECT_EQ("data", AnsiString(buffer, 4));
  second.Close();

  TEngineFile exclusive;
  exclusive.InMemory = true;
  exclusive.FileName = name;
  exclusive.Exclusive = true;
  EXPECT_EQ(11013, ErrorOf([&] { exclusive.Open(); }).Code);
  // Once the last other user is gone, the same object can retry its refused open.
  first.Close();
  exclusive.Open();
  EXPECT_TRUE(exclusive.IsOpen());
}

}  // namespace
