/*
 * Exercises the data file's header counters, its growth limits, truncation, the link of a free
 * record and its byte-range locks. The files are kept in memory, where objects opened under one
 * name see the same bytes, so a second object plays another user of the table and a raw read shows
 * what was really written. Tests that touch records first set the definitions, which fix the
 * record size, then set up the cache, and only then ask for buffers.
 */
#include "db/storage/data_file.h"

#include <gtest/gtest.h>

#include "db/storage/table_files_test_support.h"

namespace {

using namespace table_files_test;

// Name at 25, Qty at 37, Memo at 42: 56 bytes a record.
std::vector<TFieldDescriptor> OrderFields() {
  // A string of 10 stores 11 bytes after its NULL byte, so Name takes 25 to 36 and Qty starts at
  // 37; the integer's 1 + 4 bytes put Memo at 42.
  return {MakeField("Name", ftString, 10), MakeField("Qty", ftInteger), MakeField("Memo", ftBlob, 0, fstMemo)};
}

// ---- Counters, header writes, growth, truncation ----

TEST(DataFileCounters, RecordIDAndBlobStampWrapAfterTheLargestInteger) {
  TFakeOwner owner;
  TDataFile file(&owner);
  file.InMemory = true;
  file.FileName = TableFileName(nullptr, ".dat");
  file.CreateFile();
  // One below the largest integer, so the first call below returns the limit itself and the second
  // has to wrap to 1, not to 0 or a negative number.
  file.SetLastRecordID(2147483646);
  EXPECT_EQ(2147483647, file.NextRecordID());
  EXPECT_EQ(1, file.NextRecordID());
  EXPECT_EQ(1, file.NextBlobChangeID());
  file.WriteHeader(true);
  EXPECT_EQ(1, file.GetLastRecordID());
}

TEST(DataFileCounters, HeaderWritesCountAndMarkWhetherTheHeaderChanged) {
  TFakeOwner owner;
  const AnsiString name = TableFileName(nullptr, ".dat");
  TDataFile file(&owner);
  file.InMemory = true;
  file.FileName = name;
  file.CreateFile();
  EXPECT_TRUE(file.WriteHeader(false)) << "a created header is a changed one";
  EXPECT_FALSE(file.WriteHeader(false));
  // The creator holds the file alone; opened again it is shared.
  file.Close();
  file.Open();
  file.SetRecordCount(0);
  file.SetAutoIncValue(0);
  EXPECT_FALSE(file.HeaderModified()) << "setting a value it already has changes nothing";
  EXPECT_TRUE(file.WriteHeader(true));
  EXPECT_EQ(0, ReadRaw(name, true)[197]) << "forced without a change";
  file.SetRecordCount(4);
  EXPECT_TRUE(file.WriteHeader(false));
  std::vector<Byte> raw = ReadRaw(name, true);
  // The creation write, the forced write and the changed write count one each; the two calls that
  // returned false or merely set equal values left the counter alone.
  EXPECT_EQ(3, HeaderInt32(raw.data(), 0));
  EXPECT_EQ(1, raw[197]);
  EXPECT_TRUE(owner.Written);

  // Another opener sees the counter move.
  TFakeOwner other;
  TDataFile second(&other);
  second.InMemory = true;
  second.FileName = name;
  second.Open();
  EXPECT_FALSE(second.ReadHeaderChanged());
  file.TouchHeader();
  file.WriteHeader(false);
  EXPECT_TRUE(second.ReadHeaderChanged());
  EXPECT_EQ(5, second.GetUpdateCounter()) << "touch and write both count";
  // The call before took over the counter it found, 5, so the same file no longer counts as
  // changed.
  EXPECT_FALSE(second.ReadHeaderChanged());
}

TEST(DataFileCounters, AppendingStopsAtTheRecordAndFileSizeLimits) {
  auto& engine = dynamic_cast<TDefaultStorageEngine&>(StorageEngine());
  const TStorageSettings saved = engine.Settings();
  // The settings belong to the engine and not to this test, so a destructor puts them back however
  // the test is left.
  struct TRestore {
    TDefaultStorageEngine& Engine;
    TStorageSettings Settings;
    ~TRestore() { Engine.SetSettings(Settings); }
  } restore{engine, saved};
  // 127 strings of 512 and bytes of 224: 25 + 127 x 514 + 225 = 65528 bytes a record, data at 512 + 128 x 768.
  std::vector<TFieldDescriptor> wide(127, MakeField("S", ftString, 512));
  wide.push_back(MakeField("B", ftBytes, 224));
  struct Case {
    const char* Name;
    bool LargeFiles;
    bool WideRecords;
    Integer Records;  // already in the file
    bool Refused;
  } cases[] = {
      // 512 + 768 + 199,999,999 x 32 is past 4,000,000,000 already
      {"200,000,001st record", false, false, 200000000, true},
      {"999,999,999 records with large files", true, false, 999999999, false},
      {"1,000,000,001st record with large files", true, false, 1000000000, true},
      // 98,816 + 61,041 x 65,528 = 3,999,993,464: still within the size
      {"file end just within the size", false, true, 61041, false},
      // 98,816 + 61,042 x 65,528 = 4,000,058,992
      {"file end past the size", false, true, 61042, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStorageSettings s = saved;
    s.LargeFileSupport = c.LargeFiles;
    engine.SetSettings(s);
    TFakeOwner owner;
    TDataFile file(&owner);
    file.InMemory = true;
    file.FileName = TableFileName(nullptr, ".dat");
    file.CreateFile();
    const TFieldDescriptor one = MakeField("A", ftString, 1);
    if (c.WideRecords) file.SetFieldDefinitions(128, wide.data());
    else file.SetFieldDefinitions(1, &one);
    file.InitCache();
    // No records are written: moving the next record number alone makes the file count as holding
    // c.Records records.
    file.SetNextRecordNumber(c.Records + 1);
    TBuffer* b = nullptr;
    // Asking for the next record number is an append, so the growth check runs. It measures the
    // file before the new record: with 61,041 wide records the append passes, although it brings
    // the end to 4,000,058,992, and the following one is refused.
    const TEngineErrorInfo info =
        ErrorOf([&] { file.GetBuffer(nullptr, 0, b, kReadNoDirection, false, c.Records + 1); });
    EXPECT_EQ(c.Refused ? 9479 : 0, info.Code);
    // A refused append must leave the next record number where it was; a successful one moves it
    // on by one.
    EXPECT_EQ(c.Refused ? c.Records + 1 : c.Records + 2, file.GetNextRecordNumber());
    ReleaseBuffer(nullptr, b);
    file.FreeBuffers();
  }
}

TEST(DataFileCounters, TruncateEmptiesTheTableAndResetsItsCounters) {
  TFakeOwner owner;
  const AnsiString name = TableFileName(nullptr, ".dat");
  TDataFile file(&owner);
  file.InMemory = true;
  file.FileName = name;
  file.CreateFile();
  std::vector<TFieldDescriptor> fields = OrderFields();
  file.SetFieldDefinitions(3, fields.data());
  file.WriteHeader(true);
  file.WriteFieldDefinitions();
  file.InitCache();
  for (Integer n = 1; n <= 4; ++n) {
    TBuffer* b = nullptr;
    // n equals the next record number on each pass, so every call appends a record.
    ASSERT_TRUE(file.GetBuffer(nullptr, 0, b, kReadNoDirection, false, n));
    static_cast<TRecord*>(b)->SetRecordID(file.NextRecordID());
    file.IncRecordCount();
    ReleaseBuffer(nullptr, b);
  }
  // Only the header value is set; record 2 itself is not marked free, which is enough to see the
  // head reset.
  file.SetFreeRecordHead(2);
  file.SetAutoIncValue(40);
  file.WriteModifiedBuffers(false);
  file.WriteHeader(false);
  file.Truncate();
  EXPECT_EQ(0, file.GetRecordCount());
  EXPECT_EQ(0, file.GetLastRecordID());
  EXPECT_EQ(0, file.GetAutoIncValue());
  EXPECT_EQ(0, file.GetFreeRecordHead());
  EXPECT_EQ(1, file.GetNextRecordNumber());
  EXPECT_EQ(0, file.GetUpdateCounter());
  EXPECT_TRUE(file.HeaderModified());
  file.Close();
  // Header and three definitions make 2816 bytes. Closing writes modified records first, so a
  // record left in the cache by the truncation would make the file longer.
  EXPECT_EQ(512u + 3 * 768, ReadRaw(name, true).size()) << "closing writes no record back";
}

TEST(DataFileRecord, TheFreeLinkIsReadOnlyFromAFreeRecord) {
  TFakeOwner owner;
  TDataFile file(&owner);
  file.InMemory = true;
  file.FileName = TableFileName(nullptr, ".dat");
  file.CreateFile();
  file.SetFieldDefinitions(0, nullptr);
  file.InitCache();
  TRecord record(&file);
  // The link is stored although the status is 0; the getter hides it until the record is free, and
  // the 7 survives both status changes.
  record.SetNextFreeNoModify(7);
  EXPECT_FALSE(record.Modified());
  EXPECT_EQ(0, record.GetNextFree()) << "status 0: in use";
  record.SetStatus(kRecordStatusMarked);
  EXPECT_EQ(0, record.GetNextFree());
  record.SetStatus(kRecordStatusFree);
  EXPECT_EQ(7, record.GetNextFree());
  EXPECT_TRUE(record.Modified());
}

// ---- Locks ----

TEST(DataFileLocks, RecordTableAndSemaphoreLocksUseTheirOwnBytes) {
  const AnsiString name = TableFileName(nullptr, ".dat");
  TFakeOwner ownerA, ownerB;
  TDataFile a(&ownerA), b(&ownerB);
  a.InMemory = b.InMemory = true;
  a.FileName = b.FileName = name;
  a.CreateFile();
  a.WriteHeader(true);
  a.Close();
  a.Open();
  b.Open();
  TEngineFile raw;
  raw.InMemory = true;
  raw.FileName = name;
  raw.Open();

  ASSERT_TRUE(a.LockRecord(5));
  // The raw file knows nothing of records, so its refusal proves the byte itself: 4294967295 - 5 =
  // 4294967290.
  EXPECT_FALSE(raw.LockRegion(0xFFFFFFFFLL - 5, 1)) << "record 5 is the byte D - 5";
  EXPECT_FALSE(b.LockRecord(5));
  EXPECT_TRUE(b.LockRecord(6));
  // At this point b still holds record 6, whose byte lies inside the table's range.
  EXPECT_FALSE(a.LockTable()) << "the table lock covers every record";
  EXPECT_TRUE(b.UnlockRecord(6));
  EXPECT_TRUE(a.UnlockRecord(5));
  EXPECT_TRUE(b.LockTable());
  EXPECT_FALSE(a.LockRecord(200000000)) << "the last record byte is D - M";
  EXPECT_TRUE(a.LockSemaphore(3)) << "semaphores lie below the table range";
  // 0xFFFFFFFF - 200,000,000 - 3
  EXPECT_FALSE(raw.LockRegion(4094967292LL, 1));
  EXPECT_FALSE(b.LockSemaphore(3));
  EXPECT_TRUE(a.UnlockSemaphore(3));
  EXPECT_TRUE(b.LockSemaphore(3));
  EXPECT_TRUE(b.UnlockSemaphore(3));
  EXPECT_TRUE(b.UnlockTable());
  raw.Close();
}

}  // namespace
