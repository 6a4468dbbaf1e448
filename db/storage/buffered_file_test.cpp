#include "db/storage/buffered_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>

#include "db/storage/engine_error.h"
#include "db/storage/table_files_test_support.h"

namespace {

constexpr Integer kUnit = 8;
constexpr Int64 kHeaderSize = 512;

struct TFakeTable : TBufferTable {
  AnsiString GetDisplayName() const override { return "Orders"; }
  AnsiString GetDatabaseName() const override { return "Shop"; }
  bool InTransaction() const override { return Transaction; }
  bool IsWritten() const override { return Written; }
  void MarkWritten() override { Written = true; }
  bool StrictChangeDetection() const override { return Strict; }
  bool ForceBufferFlush() const override { return false; }

  bool Transaction = false;
  bool Written = false;
  bool Strict = false;
};

struct TFakeCursor : TBufferCursor {
  bool CheckTableChanged() override {
    ++Checks;
    return OnCheck ? OnCheck() : false;
  }
  Integer GetReadAheadCount(Integer Count, Integer /*Direction*/) override { return std::min(Count, Wanted); }
  Integer GetBlobReadAheadCount(Integer Count) override { return Count; }
  bool KeepsUnit(Integer Number) override { return !Keeps || Keeps(Number); }

  std::function<bool()> OnCheck;
  std::function<bool(Integer)> Keeps;
  Integer Checks = 0;
  Integer Wanted = 1;
};

// A table file of 8-byte units after a 512-byte header that holds the update counter at offset 0 and the next
// unit number at offset 4. It logs the position and size of every disk write of units.
class TUnitFile : public TBufferedFile {
 public:
  TUnitFile(TFakeTable* Table, const AnsiString& Name, Integer MaxBuffers, Integer ReadAhead = 1)
      : TBufferedFile(Table), FMaxBuffers(MaxBuffers), FReadAhead(ReadAhead) {
    InMemory = true;
    FileName = Name;
  }
  ~TUnitFile() override { Close(); }

  void CreateFile() override {
    TBufferedFile::CreateFile();
    Header.fill(0);
    PutNext(1);
    WriteHeader(true);
    InitCache();
  }
  void Open() override {
    TBufferedFile::Open();
    ReadHeader();
    InitCache();
  }
  Integer Read(void* Buffer, Integer Count, bool AllowShort) override {
    if (Seek(1, 0) >= kHeaderSize) {
      ++UnitReads;
      UnitBytesRead += Count;
    }
    return TBufferedFile::Read(Buffer, Count, AllowShort);
  }
  Integer ReadAt(Int64 Offset, void* Buffer, Integer Count, bool AllowShort) override {
    if (Offset >= kHeaderSize) {
      ++UnitReads;
      UnitBytesRead += Count;
    }
    return TBufferedFile::ReadAt(Offset, Buffer, Count, AllowShort);
  }
  void Write(const void* Buffer, Integer Count) override {
    const Int64 at = Seek(1, 0);
    if (at >= kHeaderSize) {
      if (FailWrites) RaiseFileError(kWriteErrorCode);
      UnitWrites.push_back({at, Count});
    }
    TBufferedFile::Write(Buffer, Count);
  }

  TBuffer* NewBufferObject() override { return new TBuffer(this); }
  void RaiseBuffersCorrupt() override { RaiseEngineError(8962, "", GetTableDisplayName(), GetDatabaseName()); }
  void CheckCanGrow() override {}
  void AfterAppend() override {
    PutNext(GetBufferCount() + 2);
    HeaderModified = true;
  }
  Integer GetMaxBufferCount() override { return FMaxBuffers; }
  Integer GetMaxReadAhead() override { return FReadAhead; }
  Integer GetBufferSize() override { return kUnit; }
  Integer GetBufferDataSize() override { return kUnit; }
  Int64 GetDataOffset() override { return kHeaderSize; }
  Integer GetBufferCount() override { return Int32At(4) - 1; }
  Integer GetUpdateCounter() override { return Int32At(0); }
  Integer GetRecentScanDepth() override { return 2; }
  Integer GetCapacityStep() override { return 2; }
  Integer GetReadAheadCount(TBufferCursor* Cursor, Integer Direction) override {
    return Cursor != nullptr ? Cursor->GetReadAheadCount(MaxReadAhead(), Direction) : 1;
  }
  void ReadHeader() override {
    TFileAccessGuard guard(*this);
    Seek(0, 0);
    TBufferedFile::Read(Header.data(), kHeaderSize, false);
    HeaderModified = false;
  }
  bool WriteHeader(bool Force) override {
    if (!Force && !HeaderModified) return false;
    PutInt32(0, GetUpdateCounter() + 1);
    {
      TFileAccessGuard guard(*this);
      Seek(0, 0);
      TBufferedFile::Write(Header.data(), kHeaderSize);
    }
    HeaderModified = false;
    return true;
  }
  void TouchHeader() override {}
  void VerifyHeader() override {}
  bool VerifyAndRepair(TBufferCursor*, bool) override { return true; }
  bool ReadHeaderChanged() override {
    const Integer before = GetUpdateCounter();
    ReadHeader();
    return GetUpdateCounter() != before;
  }

  std::array<Byte, kHeaderSize> Header{};
  bool HeaderModified = false;
  Integer UnitReads = 0;
  Integer UnitBytesRead = 0;
  std::vector<std::pair<Int64, Integer>> UnitWrites;
  bool FailWrites = false;

 private:
  Integer Int32At(size_t at) const {
    Integer v;
    std::memcpy(&v, Header.data() + at, 4);
    return v;
  }
  void PutInt32(size_t at, Integer v) { std::memcpy(Header.data() + at, &v, 4); }
  void PutNext(Integer n) { PutInt32(4, n); }

  Integer FMaxBuffers;
  Integer FReadAhead;
};

std::array<Byte, kUnit> UnitOf(Byte value) {
  std::array<Byte, kUnit> unit;
  unit.fill(value);
  return unit;
}

// The bytes of the files without a name in Folder that this process holds open.
Int64 UnnamedBytesIn(const std::string& Folder) {
  Int64 bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    const std::string deleted = " (deleted)";
    if (error || target.rfind(Folder + "/", 0) != 0 || target.size() < deleted.size() ||
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) != 0)
      continue;
    struct stat st {};
    if (stat(entry.path().c_str(), &st) == 0) bytes += st.st_size;
  }
  return bytes;
}

// Unit Number's first byte through File's cache, released again.
Byte ReadFirstByte(TBufferedFile& File, Integer Number, TBufferCursor* Cursor = nullptr) {
  TBuffer* buffer = nullptr;
  EXPECT_TRUE(File.GetBuffer(Cursor, 0, buffer, kReadNoDirection, false, Number));
  if (buffer == nullptr) return 0;
  const Byte b = buffer->Data()[0];
  ReleaseBuffer(nullptr, buffer);
  return b;
}

template <typename F>
Word ErrorCodeOf(F f) {
  try {
    f();
  } catch (const EEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Each test works on an in-memory file of its own name.
AnsiString TestFileName() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return AnsiString("Z:\\cache\\") + info->name() + ".dat";
}

class BufferedFileTest : public testing::Test {
 protected:
  // Units 1..Count holding the bytes 1, 2, ... on disk, written by a file that is then closed.
  void Seed(Integer Count) {
    TUnitFile writer(&FWriterTable, FName, 64);
    writer.CreateFile();
    for (Integer n = 1; n <= Count; ++n) {
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(writer.GetBuffer(nullptr, 0, buffer, kReadNoDirection, false, n));
      buffer->SetData(UnitOf(static_cast<Byte>(n)).data());
      ReleaseBuffer(nullptr, buffer);
    }
    writer.Close();
  }
  // The header counts unit Number, the next after the file's last, which the file never gets.
  void CountUnitNeverWritten(Integer Number) {
    TUnitFile other(&FWriterTable, FName, 8);
    other.Open();
    TBuffer* lost = nullptr;
    ASSERT_TRUE(other.GetBuffer(nullptr, 0, lost, kReadNoDirection, false, Number));
    ReleaseBuffer(nullptr, lost);
    other.WriteHeader(true);
    other.Close();
  }
  // A file on the seeded units, open.
  std::unique_ptr<TUnitFile> OpenFile(Integer MaxBuffers, Integer ReadAhead = 1) {
    auto file = std::make_unique<TUnitFile>(&Table, FName, MaxBuffers, ReadAhead);
    file->Open();
    return file;
  }
  // The unit's first byte through the cache, released again.
  Byte FirstByte(TUnitFile& File, Integer Number, TBufferCursor* Cursor = nullptr) {
    return ReadFirstByte(File, Number, Cursor);
  }
  void Modify(TUnitFile& File, Integer Number, Byte Value) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(File.GetBuffer(nullptr, 0, buffer, kReadNoDirection, false, Number));
    buffer->SetData(UnitOf(Value).data());
    ReleaseBuffer(nullptr, buffer);
  }

  TFakeTable Table;
  TFakeTable FWriterTable;
  AnsiString FName = TestFileName();
};

TEST_F(BufferedFileTest, AppendMakesAnEmptyUnitWithoutReadingAndAdvancesTheCount) {
  Seed(3);
  auto file = OpenFile(8);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, buffer, kReadNoDirection, false, 4));
  EXPECT_EQ(4, buffer->Number());
  EXPECT_FALSE(buffer->Modified());
  EXPECT_EQ(1, buffer->PinCount());
  EXPECT_TRUE(buffer->EqualsData(UnitOf(0).data()));
  EXPECT_EQ(0, file->UnitReads);
  EXPECT_EQ(4, file->GetBufferCount());
  EXPECT_EQ(kHeaderSize + 4 * kUnit, file->GetFileEnd());
  ReleaseBuffer(nullptr, buffer);
}

TEST_F(BufferedFileTest, BadUnitNumbersRaiseTheFileKindsErrors) {
  struct {
    const char* Name;
    Integer Number;
    bool ShortReadAllowed;
    Word Code;
  } cases[] = {
      {"unit 0", 0, false, 8962},
      {"negative unit", -1, false, 8962},
      {"beyond the end", 6, false, kReadErrorCode},
      {"beyond the end, short reads allowed", 6, true, 8962},
  };
  Seed(4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto file = OpenFile(8);
    file->Exclusive = c.ShortReadAllowed;
    Table.Written = c.ShortReadAllowed;
    TBuffer* buffer = nullptr;
    EXPECT_EQ(c.Code, ErrorCodeOf([&] { file->GetBuffer(nullptr, 0, buffer, kReadNoDirection, false, c.Number); }));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0, file->CachedCount());
  }
}

TEST_F(BufferedFileTest, ReadAheadFetchesTheWindowInOneReadAndStopsAtTheFileEnd) {
  struct {
    const char* Name;
    Integer Number;
    Integer Direction;
    Integer Wanted;
    std::vector<Integer> Cached;
  } cases[] = {
      {"forward, cut at the last unit", 7, kReadForward, 8, {7, 8, 9, 10}},
      {"forward inside the file", 2, kReadForward, 3, {2, 3, 4}},
      {"backward", 5, kReadBackward, 3, {3, 4, 5}},
      {"backward, cut at unit 1", 2, kReadBackward, 3, {1, 2}},
      {"no direction reads one unit", 5, kReadNoDirection, 3, {5}},
  };
  Seed(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto file = OpenFile(16, 8);
    TFakeCursor cursor;
    cursor.Wanted = c.Wanted;
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBuffer(&cursor, 0, buffer, c.Direction, true, c.Number));
    EXPECT_EQ(c.Number, buffer->Number());
    EXPECT_EQ(c.Number, buffer->Data()[0]);
    EXPECT_EQ(buffer, file->MostRecent());
    ReleaseBuffer(nullptr, buffer);
    EXPECT_EQ(1, file->UnitReads);
    ASSERT_EQ(static_cast<Integer>(c.Cached.size()), file->CachedCount());
    for (Integer n : c.Cached) {
      TBuffer* cached = file->FindCached(n);
      ASSERT_NE(nullptr, cached) << n;
      EXPECT_EQ(n, cached->Data()[0]);
      EXPECT_EQ(0, cached->PinCount());
    }
  }
}

TEST_F(BufferedFileTest, AReadAheadIntoUnitsAppendedOnlyInTheCacheEndsAtTheFileWithoutAnError) {
  // Outside a transaction and before any write of its own the file must hold every unit it counts, except
  // those just appended in the cache: a window that runs into them ends where the file does.
  Seed(4);
  auto file = OpenFile(16, 8);
  TBuffer* appended = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, appended, kReadNoDirection, false, 5));
  appended->SetData(UnitOf(0x55).data());
  ReleaseBuffer(nullptr, appended);
  TFakeCursor cursor;
  cursor.Wanted = 8;
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file->GetBuffer(&cursor, 0, buffer, kReadForward, true, 2));
  EXPECT_EQ(2, buffer->Data()[0]);
  ReleaseBuffer(nullptr, buffer);
  for (Integer n = 3; n <= 4; ++n) {
    ASSERT_NE(nullptr, file->FindCached(n));
    EXPECT_EQ(n, file->FindCached(n)->Data()[0]);
  }
  EXPECT_EQ(0x55, file->FindCached(5)->Data()[0]);
}

TEST_F(BufferedFileTest, AReadAheadOverAUnitTheFileLostIsAReadError) {
  Seed(4);
  CountUnitNeverWritten(5);
  auto file = OpenFile(16, 8);
  ASSERT_EQ(5, file->GetBufferCount());
  TFakeCursor cursor;
  cursor.Wanted = 8;
  TBuffer* buffer = nullptr;
  EXPECT_EQ(kReadErrorCode, ErrorCodeOf([&] { file->GetBuffer(&cursor, 0, buffer, kReadForward, true, 2); }));
  EXPECT_EQ(nullptr, buffer);
}

// A copy of units past the cache gives each as a read would: a cached one (modified, or appended and not yet
// in the file) from its buffer, the others from the file; it takes none into the cache. A unit that the file
// lost is a read error, as for a read.
TEST_F(BufferedFileTest, ACopyOfUnitsGivesEachAsAReadWouldAndCachesNone) {
  Seed(4);
  {
    auto file = OpenFile(16, 8);
    Modify(*file, 2, 0x22);
    Modify(*file, 5, 0x55);
    std::vector<Byte> units(5 * kUnit, 0);
    file->CopyUnits(1, 5, units.data());
    std::vector<Byte> firsts;
    for (Integer n = 0; n < 5; ++n) firsts.push_back(units[static_cast<size_t>(n * kUnit)]);
    EXPECT_EQ((std::vector<Byte>{1, 0x22, 3, 4, 0x55}), firsts);
    EXPECT_TRUE(std::equal(units.begin() + 2 * kUnit, units.begin() + 3 * kUnit, UnitOf(3).begin()));
    for (Integer n : {1, 3, 4}) EXPECT_EQ(nullptr, file->FindCached(n)) << n;
    file->CopyUnits(3, 0, units.data());
    EXPECT_EQ(8962, ErrorCodeOf([&] { file->CopyUnits(4, 3, units.data()); })) << "past the count";
  }
  CountUnitNeverWritten(6);
  auto file = OpenFile(16, 8);
  std::vector<Byte> units(6 * kUnit, 0);
  EXPECT_EQ(kReadErrorCode, ErrorCodeOf([&] { file->CopyUnits(1, 6, units.data()); }));
}

TEST_F(BufferedFileTest, ReadAheadKeepsAModifiedBufferAndRefreshesACleanOne) {
  Seed(3);
  auto file = OpenFile(8, 8);
  Modify(*file, 2, 0x22);
  EXPECT_EQ(3, FirstByte(*file, 3));
  // Another writer changes units 2 and 3 on disk.
  {
    TUnitFile other(&FWriterTable, FName, 8);
    other.Open();
    Modify(other, 2, 0x52);
    Modify(other, 3, 0x53);
    other.Close();
  }
  TFakeCursor cursor;
  cursor.Wanted = 3;
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file->GetBuffer(&cursor, 0, buffer, kReadForward, true, 1));
  ReleaseBuffer(nullptr, buffer);
  EXPECT_EQ(0x22, file->FindCached(2)->Data()[0]);
  EXPECT_TRUE(file->FindCached(2)->Modified());
  EXPECT_EQ(0x53, file->FindCached(3)->Data()[0]);
}

// A read ahead caches, besides the unit asked for, only the units its cursor keeps; of the others, one cached
// already is refreshed from the file as any read ahead refreshes it, and a later read of one that is not
// cached reads it from the file.
TEST_F(BufferedFileTest, AReadAheadCachesOnlyTheUnitsItsCursorKeepsAndRefreshesTheCachedOnes) {
  struct {
    const char* Name;
    Integer Number;
    Integer Direction;
    std::vector<Integer> Cached;
  } cases[] = {
      {"forward", 2, kReadForward, {2, 3, 4, 6}},
      {"backward, the asked unit not kept", 7, kReadBackward, {3, 4, 6, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Seed(16);
    auto file = OpenFile(16, 8);
    EXPECT_EQ(3, FirstByte(*file, 3));  // cached before; the cursor below does not keep it
    // Another writer changes units 3 and 5 on disk.
    {
      TUnitFile other(&FWriterTable, FName, 8);
      other.Open();
      Modify(other, 3, 0x33);
      Modify(other, 5, 0x55);
      other.Close();
    }
    TFakeCursor cursor;
    cursor.Wanted = 5;
    cursor.Keeps = [](Integer n) { return n % 2 == 0; };
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBuffer(&cursor, 0, buffer, c.Direction, true, c.Number));
    EXPECT_EQ(c.Number, buffer->Number());
    ReleaseBuffer(nullptr, buffer);
    EXPECT_EQ(2, file->UnitReads);
    ASSERT_EQ(static_cast<Integer>(c.Cached.size()), file->CachedCount());
    for (Integer n : c.Cached) EXPECT_NE(nullptr, file->FindCached(n)) << n;
    EXPECT_EQ(0x33, file->FindCached(3)->Data()[0]);
    EXPECT_EQ(nullptr, file->FindCached(5));
    EXPECT_EQ(0x55, FirstByte(*file, 5));
    EXPECT_EQ(3, file->UnitReads);
  }
}

TEST_F(BufferedFileTest, AFullCacheReusesTheLeastRecentlyUsedCleanBuffer) {
  Seed(5);
  auto file = OpenFile(3);
  FirstByte(*file, 1);
  FirstByte(*file, 2);
  FirstByte(*file, 3);
  FirstByte(*file, 1);  // 2 is now the least recent
  EXPECT_EQ(4, FirstByte(*file, 4));
  EXPECT_EQ(3, file->CachedCount());
  EXPECT_EQ(3, file->CacheCapacity());
  EXPECT_EQ(nullptr, file->FindCached(2));
  EXPECT_NE(nullptr, file->FindCached(1));
  EXPECT_NE(nullptr, file->FindCached(3));
  EXPECT_EQ(file->FindCached(3), file->LeastRecent());
}

TEST_F(BufferedFileTest, AFullCacheReusesTheBufferUsedLongestAgo) {
  // Units read in turn from a cache of three; every read of a unit not cached pushes out the one whose last
  // use lies furthest back, however the uses of the others were ordered.
  struct {
    const char* Name;
    std::vector<Integer> Reads;
    std::vector<Integer> Cached;
  } cases[] = {
      {"each read once", {1, 2, 3, 4}, {2, 3, 4}},
      {"the first used again twice", {1, 2, 3, 1, 1, 4}, {1, 3, 4}},
      {"all used again, the last one first", {1, 2, 3, 3, 2, 1, 4}, {1, 2, 4}},
      {"two pushed out in a row", {1, 2, 3, 1, 4, 5}, {1, 4, 5}},
      {"used again after a reuse", {1, 2, 3, 4, 2, 3, 5}, {2, 3, 5}},
      {"a unit pushed out comes back", {1, 2, 3, 4, 1, 3, 2}, {1, 2, 3}},
  };
  Seed(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto file = OpenFile(3);
    for (Integer n : c.Reads) EXPECT_EQ(n, FirstByte(*file, n));
    EXPECT_EQ(3, file->CachedCount());
    EXPECT_EQ(file->FindCached(c.Reads.back()), file->MostRecent());
    for (Integer n = 1; n <= 5; ++n) {
      const bool cached = std::find(c.Cached.begin(), c.Cached.end(), n) != c.Cached.end();
      EXPECT_EQ(cached, file->FindCached(n) != nullptr) << n;
    }
  }
}

// An index operation takes a page the cache holds without the read's checks: the unit must come pinned and
// counted as a use, as a read of it leaves it, and a unit the cache does not hold gives nothing and reads nothing.
TEST_F(BufferedFileTest, AUnitTakenFromTheCacheIsPinnedAndUsedAsAReadLeavesIt) {
  Seed(5);
  auto file = OpenFile(3);
  FirstByte(*file, 1);
  FirstByte(*file, 2);
  FirstByte(*file, 3);
  const Integer reads = file->UnitReads;
  EXPECT_EQ(nullptr, file->PinCached(4));
  EXPECT_EQ(reads, file->UnitReads);
  EXPECT_EQ(nullptr, file->FindCached(4));
  TBuffer* one = file->PinCached(1);
  ASSERT_NE(nullptr, one);
  EXPECT_EQ(1, one->Data()[0]);
  EXPECT_EQ(1, one->PinCount());
  EXPECT_EQ(one, file->MostRecent());
  // While pinned it is not reused, and once released its use keeps it: 2 is the unit used longest ago.
  EXPECT_EQ(4, FirstByte(*file, 4));
  EXPECT_EQ(5, FirstByte(*file, 5));
  EXPECT_EQ(one, file->FindCached(1));
  ReleaseBuffer(nullptr, one);
  EXPECT_EQ(nullptr, file->FindCached(2));
  EXPECT_EQ(nullptr, file->FindCached(3));
  // Its use came before those of 4 and 5: it is the next to go.
  EXPECT_EQ(2, FirstByte(*file, 2));
  EXPECT_EQ(nullptr, file->FindCached(1));
  EXPECT_NE(nullptr, file->FindCached(4));
  EXPECT_NE(nullptr, file->FindCached(5));
}

// A walk over more units than the cache holds hands back those it has passed: each one handed back is the
// next a full cache reuses, whatever its place and mark, so that the walk reuses its own buffers and the others
// stay. A use after the hand-back counts as any use.
TEST_F(BufferedFileTest, ABufferHandedBackIsTheFirstAFullCacheReuses) {
  struct {
    const char* Name;
    std::vector<Integer> Steps;  // n > 0 reads unit n, n < 0 hands unit -n back
    std::vector<Integer> Cached;
  } cases[] = {
      {"the most recent handed back", {1, 2, 3, -3, 4}, {1, 2, 4}},
      {"one used again handed back", {1, 2, 3, 1, -1, 4}, {2, 3, 4}},
      {"the least recent handed back", {1, 2, 3, -1, 4}, {2, 3, 4}},
      {"a walk hands back each unit it passes", {1, 2, 3, -3, 4, -4, 5, -5, 6}, {1, 2, 6}},
      {"used again after the hand-back", {1, 2, 3, -3, 3, 4}, {2, 3, 4}},
  };
  Seed(6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto file = OpenFile(3);
    for (Integer n : c.Steps) {
      if (n > 0) {
        EXPECT_EQ(n, FirstByte(*file, n));
      } else {
        file->ReuseFirst(file->FindCached(-n));
      }
    }
    EXPECT_EQ(3, file->CachedCount());
    for (Integer n = 1; n <= 6; ++n) {
      const bool cached = std::find(c.Cached.begin(), c.Cached.end(), n) != c.Cached.end();
      EXPECT_EQ(cached, file->FindCached(n) != nullptr) << n;
    }
  }
}

// A modified or pinned buffer cannot be reused: handing it back changes nothing, and the clean buffers go in
// their order.
TEST_F(BufferedFileTest, AModifiedOrPinnedBufferHandedBackStays) {
  Seed(6);
  auto file = OpenFile(3);
  Modify(*file, 1, 0x41);
  EXPECT_EQ(3, FirstByte(*file, 3));
  TBuffer* pinned = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, pinned, kReadNoDirection, false, 2));
  file->ReuseFirst(file->FindCached(1));
  file->ReuseFirst(pinned);
  EXPECT_EQ(file->FindCached(3), file->LeastRecent());
  EXPECT_EQ(4, FirstByte(*file, 4));
  EXPECT_EQ(nullptr, file->FindCached(3));
  EXPECT_TRUE(file->FindCached(1)->Modified());
  EXPECT_EQ(pinned, file->FindCached(2));
  ReleaseBuffer(nullptr, pinned);
  EXPECT_EQ(0x41, FirstByte(*file, 1));
}

TEST_F(BufferedFileTest, PinnedBuffersAreNeverReusedAndTheCacheGrowsByItsStep) {
  Seed(4);
  auto file = OpenFile(2);
  TBuffer* one = nullptr;
  TBuffer* two = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, one, kReadNoDirection, false, 1));
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, two, kReadNoDirection, false, 2));
  EXPECT_EQ(3, FirstByte(*file, 3));
  EXPECT_EQ(4, file->CacheCapacity());
  EXPECT_EQ(3, file->CachedCount());
  EXPECT_EQ(1, one->Data()[0]);
  EXPECT_EQ(2, two->Data()[0]);
  ReleaseBuffer(nullptr, one);
  ReleaseBuffer(nullptr, two);
}

TEST_F(BufferedFileTest, ModifiedBuffersMakeRoomOnlyOutsideATransaction) {
  struct {
    const char* Name;
    bool InTransaction;
    size_t Writes;
    Integer Capacity;
  } cases[] = {
      {"outside: written, then reused", false, 1, 2},
      {"inside: kept, the cache grows", true, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Seed(3);
    Table.Transaction = c.InTransaction;
    auto file = OpenFile(2);
    Modify(*file, 1, 0x11);
    Modify(*file, 2, 0x12);
    EXPECT_EQ(3, FirstByte(*file, 3));
    EXPECT_EQ(c.Writes, file->UnitWrites.size());
    EXPECT_EQ(c.Capacity, file->CacheCapacity());
    file->FreeBuffers();
    Table.Transaction = false;
  }
}

// Before an exclusive table's held writes, a cache whose modified buffers fill its limit writes those used
// longest ago, until a quarter of the limit is clean: the buffers every write comes back to are written once,
// at the end, instead of at every pass. A grown cache shrinks back to its limit on the clean buffers.
TEST_F(BufferedFileTest, MakingRoomForHeldWritesWritesTheModifiedBuffersUsedLongestAgo) {
  Seed(8);
  auto file = OpenFile(4);
  file->SetHoldWrites(true);
  for (Integer n = 1; n <= 6; ++n) Modify(*file, n, static_cast<Byte>(0x50 + n));
  for (Integer n : {5, 2, 6, 1}) Modify(*file, n, static_cast<Byte>(0x60 + n));
  EXPECT_EQ(6, file->ModifiedCount());
  EXPECT_TRUE(file->UnitWrites.empty());
  file->SetHoldWrites(false);
  file->MakeRoomForHeldWrites();
  // Units 3 and 4, then 5, were used longest ago (one run); 2, 6 and 1 stay modified.
  const std::vector<std::pair<Int64, Integer>> writes = {{kHeaderSize + 2 * kUnit, 3 * kUnit}};
  EXPECT_EQ(writes, file->UnitWrites);
  EXPECT_EQ(3, file->ModifiedCount());
  EXPECT_TRUE(file->FindCached(2)->Modified());
  EXPECT_TRUE(file->FindCached(6)->Modified());
  EXPECT_TRUE(file->FindCached(1)->Modified());
  EXPECT_EQ(4, file->CachedCount());
  EXPECT_EQ(4, file->CacheCapacity());
  // Below the limit nothing is written.
  file->UnitWrites.clear();
  file->MakeRoomForHeldWrites();
  EXPECT_TRUE(file->UnitWrites.empty());
  EXPECT_TRUE(file->WriteModifiedBuffers(false));
  file->FreeBuffers();
  for (Integer n = 1; n <= 6; ++n) {
    const bool again = n == 1 || n == 2 || n == 5 || n == 6;
    EXPECT_EQ((again ? 0x60 : 0x50) + n, FirstByte(*file, n)) << n;
  }
}

// An exclusive open holds its modified buffers from one post to the next up to a bound above the cache limit:
// below the bound nothing is written and only the clean buffers are given back (a quarter of the limit stays
// clean beside the modified ones); at the bound those used longest ago are written until a quarter of the
// bound is clean, and every change reaches the file whole.
TEST_F(BufferedFileTest, HeldWritesAboveTheCacheLimitWaitForTheirBound) {
  Seed(20);
  auto file = OpenFile(4);
  auto post = [&](std::initializer_list<Integer> Numbers, Byte Base) {
    file->MakeRoomForHeldWrites(12);
    file->SetHoldWrites(true);
    for (Integer n : Numbers) Modify(*file, n, static_cast<Byte>(Base + n));
    file->SetHoldWrites(false);
  };
  for (Integer n = 1; n <= 10; ++n) {
    post({n}, 0x70);
    EXPECT_EQ(10 + n, FirstByte(*file, 10 + n));  // a read beside each post, which leaves a clean buffer
  }
  file->MakeRoomForHeldWrites(12);
  EXPECT_TRUE(file->UnitWrites.empty());
  EXPECT_EQ(10, file->ModifiedCount());
  EXPECT_EQ(11, file->CachedCount());  // the ten modified and one clean, a quarter of the limit
  EXPECT_EQ(11, file->CacheCapacity());
  post({3, 1}, 0x80);
  post({11, 12}, 0x70);
  file->MakeRoomForHeldWrites(12);
  // Units 2, 4 and 5 were used longest ago: 2, then 4 and 5 in one run; nine stay modified.
  const std::vector<std::pair<Int64, Integer>> writes = {{kHeaderSize + 1 * kUnit, kUnit},
                                                          {kHeaderSize + 3 * kUnit, 2 * kUnit}};
  EXPECT_EQ(writes, file->UnitWrites);
  EXPECT_EQ(9, file->ModifiedCount());
  for (Integer n : {1, 3, 6, 7, 8, 9, 10, 11, 12}) EXPECT_TRUE(file->FindCached(n)->Modified()) << n;
  EXPECT_EQ(10, file->CachedCount());
  EXPECT_TRUE(file->WriteModifiedBuffers(false));
  file->FreeBuffers();
  for (Integer n = 1; n <= 12; ++n) {
    const bool again = n == 1 || n == 3;
    EXPECT_EQ((again ? 0x80 : 0x70) + n, FirstByte(*file, n)) << n;
  }
}

// Inside a transaction the modified buffers stay in the cache: the search for a buffer to reuse never meets
// them, so that a full cache of them costs each new unit no walk over the cache. Written, they are reusable
// again, the most recently written last.
TEST_F(BufferedFileTest, TheSearchForABufferToReusePassesOverNoModifiedBuffer) {
  Seed(9);
  Table.Transaction = true;
  auto file = OpenFile(4);
  for (Integer n = 1; n <= 6; ++n) Modify(*file, n, static_cast<Byte>(0x30 + n));
  EXPECT_EQ(7, FirstByte(*file, 7));
  // The clean unit is the one a full cache reuses, although every modified one was used before it.
  EXPECT_EQ(file->FindCached(7), file->LeastRecent());
  EXPECT_EQ(8, FirstByte(*file, 8));
  // The cache has grown by its step twice; the next unit takes the place of the oldest clean one.
  EXPECT_EQ(9, FirstByte(*file, 9));
  EXPECT_EQ(8, file->CacheCapacity());
  EXPECT_EQ(nullptr, file->FindCached(7));
  for (Integer n = 1; n <= 6; ++n) EXPECT_TRUE(file->FindCached(n)->Modified()) << n;
  Table.Transaction = false;
  file->WriteModifiedBuffers(true);
  EXPECT_EQ(file->FindCached(8), file->LeastRecent());
  for (Integer n = 1; n <= 6; ++n) EXPECT_EQ(0x30 + n, FirstByte(*file, n)) << n;
}

TEST_F(BufferedFileTest, ConsecutiveModifiedUnitsAreWrittenAsOneRun) {
  // The modified list keeps its buffers newest first: the orders of change that come out of it in order,
  // reversed and mixed are all written in ascending runs.
  const std::vector<std::vector<Integer>> orders = {{9, 3, 5, 4}, {3, 4, 5, 9}, {9, 5, 4, 3}, {4, 9, 3, 5}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::PrintToString(order));
    Seed(10);
    auto file = OpenFile(16);
    for (Integer n : order) Modify(*file, n, static_cast<Byte>(0x40 + n));
    FirstByte(*file, 6);
    EXPECT_TRUE(file->WriteModifiedBuffers(false));
    ASSERT_EQ(2u, file->UnitWrites.size());
    EXPECT_EQ(std::make_pair(kHeaderSize + 2 * kUnit, 3 * kUnit), file->UnitWrites[0]);
    EXPECT_EQ(std::make_pair(kHeaderSize + 8 * kUnit, kUnit), file->UnitWrites[1]);
    EXPECT_FALSE(file->WriteModifiedBuffers(false));
    EXPECT_TRUE(Table.Written);
    file->FreeBuffers();
    EXPECT_EQ(0x44, FirstByte(*file, 4));
    EXPECT_EQ(0x49, FirstByte(*file, 9));
    EXPECT_EQ(6, FirstByte(*file, 6));
  }
}

TEST_F(BufferedFileTest, ALongRunGoesOutInPiecesThatMeetEndToEnd) {
  // Two pieces and a bit: a piece takes as many whole units as fit in 64 KB.
  constexpr Integer kPerPiece = 65536 / kUnit;
  constexpr Integer kCount = 2 * kPerPiece + 5;
  Seed(0);
  auto file = OpenFile(kCount);
  for (Integer n = 1; n <= kCount; ++n) Modify(*file, n, static_cast<Byte>(n % 251));
  EXPECT_TRUE(file->WriteModifiedBuffers(false));
  const std::vector<std::pair<Int64, Integer>> pieces = {{kHeaderSize, kPerPiece * kUnit},
                                                         {kHeaderSize + kPerPiece * kUnit, kPerPiece * kUnit},
                                                         {kHeaderSize + 2 * kPerPiece * kUnit, 5 * kUnit}};
  EXPECT_EQ(pieces, file->UnitWrites);
  EXPECT_EQ(0, file->ModifiedCount());
  file->FreeBuffers();
  for (Integer n : {1, kPerPiece, kPerPiece + 1, 2 * kPerPiece + 1, kCount})
    EXPECT_EQ(n % 251, FirstByte(*file, n)) << n;
}

TEST_F(BufferedFileTest, AFlushWritesExactlyTheBuffersStillModifiedInTheCache) {
  Seed(8);
  auto file = OpenFile(4);
  Modify(*file, 7, 0x47);
  Modify(*file, 2, 0x42);
  // A full cache reuses the clean buffers around the two modified ones.
  for (Integer n : {1, 3, 4, 5, 6}) FirstByte(*file, n);
  EXPECT_EQ(2, file->ModifiedCount());
  TBuffer* held = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, held, kReadNoDirection, false, 8));
  held->SetData(UnitOf(0x48).data());
  EXPECT_EQ(3, file->ModifiedCount());

  // The pinned one is left for later; the others are written in order, one run each.
  EXPECT_TRUE(file->WriteModifiedBuffers(true));
  ASSERT_EQ(2u, file->UnitWrites.size());
  EXPECT_EQ(std::make_pair(kHeaderSize + 1 * kUnit, kUnit), file->UnitWrites[0]);
  EXPECT_EQ(std::make_pair(kHeaderSize + 6 * kUnit, kUnit), file->UnitWrites[1]);
  EXPECT_EQ(1, file->ModifiedCount());

  // Dropped while pinned, the buffer leaves the cache's account, and so do later changes to it.
  file->FreeBuffers();
  EXPECT_EQ(0, file->ModifiedCount());
  held->SetData(UnitOf(0x49).data());
  EXPECT_EQ(0, file->ModifiedCount());
  ReleaseBuffer(nullptr, held);
  EXPECT_FALSE(file->WriteModifiedBuffers(false));
  EXPECT_EQ(0x42, FirstByte(*file, 2));
  EXPECT_EQ(0x47, FirstByte(*file, 7));
  EXPECT_EQ(8, FirstByte(*file, 8));
}

TEST_F(BufferedFileTest, APinnedModifiedBufferStopsAStrictWritePassOnly) {
  Seed(2);
  auto file = OpenFile(8);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, buffer, kReadNoDirection, false, 1));
  buffer->SetData(UnitOf(0x31).data());
  EXPECT_EQ(8962, ErrorCodeOf([&] { file->WriteModifiedBuffers(false); }));
  EXPECT_FALSE(file->WriteModifiedBuffers(true));
  EXPECT_TRUE(buffer->Modified());
  ReleaseBuffer(nullptr, buffer);
  EXPECT_TRUE(file->WriteModifiedBuffers(false));
}

TEST_F(BufferedFileTest, AFailedWriteLeavesItsBuffersModified) {
  Seed(3);
  auto file = OpenFile(8);
  Modify(*file, 2, 0x72);
  file->FailWrites = true;
  EXPECT_EQ(kWriteErrorCode, ErrorCodeOf([&] { file->WriteModifiedBuffers(false); }));
  EXPECT_TRUE(file->FindCached(2)->Modified());
  file->FailWrites = false;
  EXPECT_TRUE(file->WriteModifiedBuffers(false));
}

TEST_F(BufferedFileTest, CloseWritesModifiedBuffersAndTheHeaderInsteadOfDroppingThem) {
  Seed(2);
  {
    auto file = OpenFile(8);
    Modify(*file, 2, 0x62);
    Modify(*file, 3, 0x63);  // appended
    file->Close();
  }
  auto file = OpenFile(8);
  EXPECT_EQ(3, file->GetBufferCount());
  EXPECT_EQ(0x62, FirstByte(*file, 2));
  EXPECT_EQ(0x63, FirstByte(*file, 3));
}

TEST_F(BufferedFileTest, CloseThatCannotWriteRaisesAndKeepsTheChanges) {
  Seed(2);
  auto file = OpenFile(8);
  Modify(*file, 1, 0x51);
  file->FailWrites = true;
  EXPECT_EQ(kWriteErrorCode, ErrorCodeOf([&] { file->Close(); }));
  EXPECT_TRUE(file->IsOpen());
  EXPECT_TRUE(file->FindCached(1)->Modified());
  file->FailWrites = false;
}

TEST_F(BufferedFileTest, ASecondWritersHeaderWriteMakesTheNextMissStartAgain) {
  Seed(3);
  auto reader = OpenFile(8);
  TFakeCursor cursor;
  cursor.OnCheck = [&] {
    if (!reader->ReadHeaderChanged()) return false;
    reader->FreeBuffers();
    return true;
  };
  EXPECT_EQ(1, FirstByte(*reader, 1, &cursor));
  EXPECT_EQ(1, cursor.Checks);
  {
    TUnitFile writer(&FWriterTable, FName, 8);
    writer.Open();
    Modify(writer, 1, 0x81);
    writer.WriteModifiedBuffers(false);
    writer.WriteHeader(true);
  }
  // A hit is served from the cache; the change shows at the next disk read.
  EXPECT_EQ(1, FirstByte(*reader, 1, &cursor));
  EXPECT_EQ(1, cursor.Checks);
  TBuffer* buffer = nullptr;
  EXPECT_FALSE(reader->GetBuffer(&cursor, 0, buffer, kReadNoDirection, false, 2));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(0, reader->CachedCount());
  EXPECT_EQ(0x81, FirstByte(*reader, 1, &cursor));
  EXPECT_EQ(3, cursor.Checks);
}

TEST_F(BufferedFileTest, StrictChangeDetectionLeavesTheCheckToTheReadBracket) {
  Seed(2);
  Table.Strict = true;
  auto file = OpenFile(8);
  TFakeCursor cursor;
  cursor.OnCheck = [] { return true; };
  EXPECT_EQ(2, FirstByte(*file, 2, &cursor));
  EXPECT_EQ(0, cursor.Checks);
}

TEST_F(BufferedFileTest, FreeBuffersKeepsAPinnedBufferAliveUntilItIsReleased) {
  Seed(2);
  auto file = OpenFile(8);
  TBuffer* held = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, held, kReadNoDirection, false, 1));
  file->FreeBuffers();
  EXPECT_EQ(0, file->CachedCount());
  EXPECT_EQ(1, held->Data()[0]);
  EXPECT_EQ(1, held->Number());
  ReleaseBuffer(nullptr, held);
  EXPECT_EQ(1, FirstByte(*file, 1));
}

// A walk that changes each unit it reads, inside a transaction, with the cache full of modified buffers: every
// window of the read-ahead fits the room the cache has or grows by, so that no unit of it is pushed out before
// the walk reaches it, and each unit is read from the file once.
TEST_F(BufferedFileTest, AReadAheadIntoAFullyModifiedCacheReadsEachUnitOnce) {
  Seed(40);
  Table.Transaction = true;
  auto file = OpenFile(4, 8);
  for (Integer n = 1; n <= 4; ++n) Modify(*file, n, 0x70);
  file->UnitBytesRead = 0;
  TFakeCursor cursor;
  cursor.Wanted = 8;
  for (Integer n = 5; n <= 40; ++n) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBuffer(&cursor, 0, buffer, kReadForward, true, n));
    EXPECT_EQ(n, buffer->Data()[0]);
    buffer->SetData(UnitOf(0x70).data());
    ReleaseBuffer(nullptr, buffer);
  }
  EXPECT_EQ(36 * kUnit, file->UnitBytesRead);
  EXPECT_TRUE(file->UnitWrites.empty());
  file->FreeBuffers();
  Table.Transaction = false;
}

TEST_F(BufferedFileTest, TrimBuffersShrinksACacheATransactionGrew) {
  Seed(6);
  Table.Transaction = true;
  auto file = OpenFile(2);
  for (Integer n = 1; n <= 5; ++n) Modify(*file, n, static_cast<Byte>(0x90 + n));
  EXPECT_EQ(6, file->CacheCapacity());
  EXPECT_TRUE(file->UnitWrites.empty());
  Table.Transaction = false;
  file->TrimBuffers();
  EXPECT_EQ(2, file->CachedCount());
  EXPECT_EQ(2, file->CacheCapacity());
  // The trim wrote what it dropped, and kept the two most recent units.
  EXPECT_NE(nullptr, file->FindCached(4));
  EXPECT_NE(nullptr, file->FindCached(5));
  file->FreeBuffers();
  for (Integer n = 1; n <= 5; ++n) EXPECT_EQ(0x90 + n, FirstByte(*file, n)) << n;
}

// ---- A transaction's units in the spill ----

struct TSpillCase {
  const char* Name;
  bool Commit;  // or roll back, which drops the cache
};

TEST(BufferedFileSpillTest, ATransactionsUnitsPastItsHeldSizeWaitInTheSpillForItsEnd) {
  for (const TSpillCase& t : {TSpillCase{"committed", true}, TSpillCase{"rolled back", false}}) {
    SCOPED_TRACE(t.Name);
    table_files_test::TDiskFolder folder;
    const AnsiString name = folder.Path() + "units.dat";
    TFakeTable table;
    TUnitFile file(&table, name, 4, 8);
    file.InMemory = false;
    file.CreateFile();
    for (Integer n = 1; n <= 8; ++n) {
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(file.GetBuffer(nullptr, 0, buffer, kReadNoDirection, false, n));
      buffer->SetData(UnitOf(static_cast<Byte>(n)).data());
      ReleaseBuffer(nullptr, buffer);
    }
    file.Close();
    // Opened again as tables are, shared with other handles.
    file.Open();
    file.UnitWrites.clear();

    table.Transaction = true;
    file.SetTransactionHeldSize(1);
    // Changed units among units only read, and units appended after the file's end.
    for (Integer n = 1; n <= 20; ++n) {
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(file.GetBuffer(nullptr, 0, buffer, kReadNoDirection, false, n));
      if (n % 3 != 0 || n > 8) buffer->SetData(UnitOf(static_cast<Byte>(100 + n)).data());
      ReleaseBuffer(nullptr, buffer);
    }
    const auto expected = [](Integer n, bool Changed) {
      return static_cast<Byte>(Changed && (n % 3 != 0 || n > 8) ? 100 + n : n);
    };
    EXPECT_GT(file.SpilledCount(), 8);
    EXPECT_LE(file.ModifiedCount(), 8) << "the cache does not grow with the transaction";
    EXPECT_TRUE(file.UnitWrites.empty()) << "nothing reaches the table file before the commit";

    // Read back one by one, in read-ahead windows over spilled and cached units, and past the cache.
    TFakeCursor cursor;
    cursor.Wanted = 8;
    for (Integer n = 1; n <= 20; ++n) {
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(file.GetBuffer(&cursor, 0, buffer, kReadForward, true, n));
      EXPECT_EQ(expected(n, true), buffer->Data()[0]) << n;
      ReleaseBuffer(nullptr, buffer);
    }
    std::vector<Byte> units(20 * kUnit, 0);
    file.CopyUnits(1, 20, units.data());
    for (Integer n = 1; n <= 20; ++n) EXPECT_EQ(expected(n, true), units[static_cast<size_t>((n - 1) * kUnit)]) << n;
    {
      TFakeTable otherTable;
      TUnitFile other(&otherTable, name, 4);
      other.InMemory = false;
      other.Open();
      for (Integer n = 1; n <= 8; ++n) EXPECT_EQ(n, ReadFirstByte(other, n)) << "another handle sees unit " << n;
    }

    std::string host = HostPath(folder.Path());
    if (!host.empty() && host.back() == '/') host.pop_back();
    EXPECT_GT(UnnamedBytesIn(host), 0);
    if (t.Commit) {
      file.WriteModifiedBuffers(false);
      file.WriteHeader(true);
      // The transaction's end: every file written.
      file.TrimBuffers();
    } else {
      file.FreeBuffers();
    }
    table.Transaction = false;
    EXPECT_EQ(0, file.SpilledCount());
    EXPECT_EQ(0, UnnamedBytesIn(host)) << "the spill gave its bytes back";
    TFakeTable afterTable;
    TUnitFile after(&afterTable, name, 4);
    after.InMemory = false;
    after.Open();
    ASSERT_EQ(t.Commit ? 20 : 8, after.GetBufferCount());
    for (Integer n = 1; n <= after.GetBufferCount(); ++n)
      EXPECT_EQ(expected(n, t.Commit), ReadFirstByte(after, n)) << n;
    file.FreeBuffers();
  }
}

TEST(BufferedFileLimits, CacheLimitFollowsTheBufferSettings) {
  struct {
    const char* Name;
    Integer SizeSetting;
    LongWord CountSetting;
    Integer DataSize;
    Integer Expected;
  } cases[] = {
      {"512-byte records in 32 KB", 32768, 8192, 512, 56},  // 32768 / (512 + 64)
      {"index pages in 64 KB", 65536, 8192, 4096 - 13, 15},  // 65536 / (4083 + 64)
      {"count setting caps", 32768, 10, 512, 10},
      {"at least one", 100, 8192, 512, 1},
      {"no data size: the count setting", 32768, 8192, 0, 8192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Expected, TBufferedFile::BufferCountForSettings(c.SizeSetting, c.CountSetting, c.DataSize));
  }
}

}  // namespace

TEST(BufferIndexTest, FindsEachBufferByItsNumberAndForgetsRemovedOnes) {
  TFakeTable table;
  TUnitFile file(&table, "Z:\\cache\\index.dat", 8);
  std::vector<std::unique_ptr<TBuffer>> buffers;
  TBufferIndex index;
  for (Integer n : {1, 1024, 1025, 5000, 2048}) {
    buffers.push_back(std::make_unique<TBuffer>(&file));
    buffers.back()->SetNumber(n);
    index.Add(buffers.back().get());
  }
  EXPECT_EQ(5, index.Size());
  for (const auto& b : buffers) EXPECT_EQ(b.get(), index.Find(b->Number())) << b->Number();
  for (Integer n : {0, -3, 2, 1023, 1026, 4999, 5001, 1 << 30}) EXPECT_EQ(nullptr, index.Find(n)) << n;
  std::vector<Integer> order;
  index.ForEach([&](TBuffer* b) { order.push_back(b->Number()); });
  std::sort(order.begin(), order.end());
  EXPECT_EQ((std::vector<Integer>{1, 1024, 1025, 2048, 5000}), order);

  // Another buffer of a number is not the one in the index: removing it leaves the index as it is.
  TBuffer stranger(&file);
  stranger.SetNumber(1025);
  EXPECT_FALSE(index.Remove(&stranger));
  EXPECT_TRUE(index.Remove(buffers[2].get()));
  EXPECT_TRUE(index.Remove(buffers[3].get()));
  EXPECT_EQ(nullptr, index.Find(1025));
  EXPECT_EQ(nullptr, index.Find(5000));
  EXPECT_EQ(buffers[1].get(), index.Find(1024));
  EXPECT_EQ(3, index.Size());
  index.Clear();
  EXPECT_EQ(0, index.Size());
  EXPECT_EQ(nullptr, index.Find(1));
}

// Buffers cached and dropped in a random order, as a cache's misses and reuses do, the table growing and its
// pairs moving back over the slots of removed ones: after every step the index finds exactly the buffers a
// plain map holds, over numbers close together and far apart.
TEST(BufferIndexTest, FindsWhatAMapHoldsThroughRandomAddsAndRemoves) {
  TFakeTable table;
  TUnitFile file(&table, "Z:\\cache\\random.dat", 8);
  for (Integer spread : {64, 100000}) {
    SCOPED_TRACE(spread);
    std::mt19937 random(static_cast<unsigned>(spread));
    std::map<Integer, std::unique_ptr<TBuffer>> model;
    TBufferIndex index;
    for (int step = 0; step < 4000; ++step) {
      const Integer n = 1 + static_cast<Integer>(random() % static_cast<unsigned>(spread));
      auto it = model.find(n);
      // Mostly adds early on, then as many removes as adds.
      if (it == model.end() && (step < 1000 || random() % 2 == 0)) {
        auto buffer = std::make_unique<TBuffer>(&file);
        buffer->SetNumber(n);
        index.Add(buffer.get());
        model[n] = std::move(buffer);
      } else if (it != model.end()) {
        ASSERT_TRUE(index.Remove(it->second.get())) << step;
        model.erase(it);
      }
      ASSERT_EQ(static_cast<Integer>(model.size()), index.Size()) << step;
      if (step % 97 != 0 && spread > 64) continue;
      for (Integer m = 1; m <= std::min<Integer>(spread, 200); ++m) {
        auto found = model.find(m);
        ASSERT_EQ(found == model.end() ? nullptr : found->second.get(), index.Find(m)) << step << " " << m;
      }
      for (const auto& [number, buffer] : model) ASSERT_EQ(buffer.get(), index.Find(number)) << step << " " << number;
    }
    index.Clear();
    EXPECT_EQ(0, index.Size());
    for (const auto& entry : model) EXPECT_EQ(nullptr, index.Find(entry.first));
  }
}
