#include "platform/rtl/streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// getenv gives null for an unset variable and a std::string cannot be built from null, so the
// environment must be prepared before the file tests run.
std::string DriveC() { return std::getenv("ZIMRA_DRIVE_C"); }

// Reads through the host's own file API, so a mistake in TFileStream cannot hide itself. A file
// that cannot be opened gives an empty string, as an empty file does.
std::string HostFileBytes(const std::string& name) {
  std::ifstream in(DriveC() + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Fails when op returns normally or when the message differs. An exception that is not an E passes
// through to gtest, which fails the test.
template <class E>
void ExpectMessage(const std::function<void()>& op, const AnsiString& message) {
  try {
    op();
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

}  // namespace

TEST(TMemoryStream, SeekOriginsSizeAndWritesPastTheEnd) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Position(), 6);
  EXPECT_EQ(m.Seek(Int64{-2}, soFromEnd), 4);
  EXPECT_EQ(m.Seek(Int64{-1}, soCurrent), 3);
  EXPECT_EQ(m.Seek(Int64{1}, soFromBeginning), 1);
  // The zero fill ends the text after the five bytes read, which EXPECT_STREQ needs.
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 5);  // only what is left
  EXPECT_STREQ(buf, "bcdef");
  EXPECT_EQ(m.Read(buf, 8), 0);

  m.SetPosition(8);  // a gap of two bytes before the new ones
  m.WriteBuffer("X", 1);
  EXPECT_EQ(m.Size(), 9);
  // memcmp with the full length is needed because a string comparison would stop at the first zero
  // of the gap.
  EXPECT_EQ(std::memcmp(m.Memory(), "abcdef\0\0X", 9), 0);

  m.SetSize(3);  // the position past the new end comes back to it
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(m.Size(), 3);
  m.SetPosition(0);
  ExpectMessage<EReadError>([&] { m.ReadBuffer(buf, 4); }, "Stream read error");

  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Memory(), nullptr);
}

TEST(TMemoryStream, WriteAtAPositionNoBufferCanReachRaisesWriteError) {
  // The end of the write would overflow, or ask for more memory than can exist: no bytes land anywhere.
  const Int64 positions[] = {INT64_MAX - 2, Int64{1} << 62};
  // INT64_MAX - 2 plus 8 does not fit an Int64; 2^62 plus 8 does, and fails on its size alone.
  for (Int64 position : positions) {
    SCOPED_TRACE(position);
    TMemoryStream m;
    m.WriteBuffer("ab", 2);
    m.Seek(position, soBeginning);
    EXPECT_EQ(m.Write("abcdefgh", 8), 0);
    ExpectMessage<EWriteError>([&] { m.WriteBuffer("abcdefgh", 8); }, "Stream write error");
    EXPECT_EQ(m.Size(), 2);
  }
}

TEST(TStringStream, WritingInsideKeepsTheTailAndSeekIsClamped) {
  TStringStream s("hello world");
  s.SetPosition(6);
  s.WriteString("W");
  EXPECT_EQ(s.DataString(), "hello World");
  // 11 + 5 is cut back to the length 11, and 11 - 20 is raised to 0.
  EXPECT_EQ(s.Seek(Int64{5}, soEnd), 11);
  EXPECT_EQ(s.Seek(Int64{-20}, soCurrent), 0);
  EXPECT_EQ(s.ReadString(5), "hello");
  EXPECT_EQ(s.ReadString(100), " World");
  EXPECT_EQ(s.ReadString(1), "");
  s.WriteString("!!");
  EXPECT_EQ(s.DataString(), "hello World!!");
  s.SetSize(5);
  EXPECT_EQ(s.DataString(), "hello");
  EXPECT_EQ(s.Position(), 5);
}

TEST(TStream, CopyFromZeroCopiesAllFromTheStartOtherwiseFromThePosition) {
  TStringStream source("0123456789");
  // Position 7 would leave three bytes, so a result of 10 proves that count 0 rewinds the source.
  source.SetPosition(7);
  TMemoryStream all;
  EXPECT_EQ(all.CopyFrom(&source, 0), 10);
  EXPECT_EQ(std::memcmp(all.Memory(), "0123456789", 10), 0);

  source.SetPosition(2);
  TStringStream part;
  EXPECT_EQ(part.CopyFrom(&source, 3), 3);
  EXPECT_EQ(part.DataString(), "234");
  EXPECT_EQ(source.Position(), 5);

  TStringStream more;
  // The source stands at 5 of 10, one byte short of the six asked for.
  EXPECT_THROW(more.CopyFrom(&source, 6), EReadError);
}

TEST(TStream, CopyFromLargerThanItsBuffer) {
  AnsiString big(200000, '\0');
  // 7 and 256 share no factor, so the pattern repeats only every 256 bytes and a smaller shift
  // between copied blocks shows.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  TStringStream source(big);
  TStringStream target;
  EXPECT_EQ(target.CopyFrom(&source, 0), 200000);
  EXPECT_EQ(target.DataString(), big);
}

TEST(TFileStream, CreateWriteReopenAndResize) {
  {
    TFileStream f("C:\\streams_file.bin", fmCreate | fmShareExclusive);
    f.WriteBuffer("abcdef", 6);
    EXPECT_EQ(f.Size(), 6);
    EXPECT_EQ(f.FileName(), "C:\\streams_file.bin");
  }
  EXPECT_EQ(HostFileBytes("streams_file.bin"), "abcdef");
  {
    // The upper-case name must reach the file created in lower case, as Windows names ignore case.
    TFileStream f("C:\\STREAMS_FILE.BIN", fmOpenReadWrite | fmShareDenyNone);
    EXPECT_EQ(f.Seek(Int64{2}, soFromBeginning), 2);
    f.WriteBuffer("XY", 2);
    // The file holds "abXYef" here, so the cut to 5 drops the "f".
    f.SetSize(5);
    EXPECT_EQ(f.Position(), 5);
    f.SetPosition(0);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 5);
    EXPECT_STREQ(buf, "abXYe");
  }
  {
    TFileStream f("C:\\streams_file.bin", fmOpenRead);
    EXPECT_THROW(f.WriteBuffer("z", 1), EWriteError);  // opened for reading only
  }
  {
    TFileStream f("C:\\streams_file.bin", fmCreate);  // truncates
  }
  EXPECT_EQ(HostFileBytes("streams_file.bin"), "");
}

TEST(TFileStream, FailuresNameTheWindowsFile) {
  // The result is ignored because the folder may exist from an earlier run.
  mkdir((DriveC() + "/streams_dir").c_str(), 0755);
  ExpectMessage<EFOpenError>([] { TFileStream("C:\\streams_missing.bin", fmOpenRead); },
                             "Cannot open file C:\\streams_missing.bin");
  ExpectMessage<EFOpenError>([] { TFileStream("C:\\streams_dir", fmOpenRead); },
                             "Cannot open file C:\\streams_dir");
  ExpectMessage<EFCreateError>([] { TFileStream("C:\\no folder\\表.bin", fmCreate); },
                               "Cannot create file C:\\no folder\\表.bin");
}

TEST(TMemoryStream, SaveToFileAndLoadFromFileRoundTripBytes) {
  TMemoryStream m;
  // The length is passed because the data holds a zero byte; the CR LF pair would expose any
  // line-end translation.
  m.WriteBuffer("\x95\x5C\0\r\n", 5);
  m.SaveToFile("C:\\streams_memory.bin");
  EXPECT_EQ(HostFileBytes("streams_memory.bin"), std::string("\x95\x5C\0\r\n", 5));
  TMemoryStream loaded;
  loaded.LoadFromFile("C:\\streams_memory.bin");
  // ASSERT stops the test here, before memcmp could read past a shorter buffer.
  ASSERT_EQ(loaded.Size(), 5);
  EXPECT_EQ(std::memcmp(loaded.Memory(), "\x95\x5C\0\r\n", 5), 0);
}
