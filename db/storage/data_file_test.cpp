/*
 * Tests TDataFile, the record file of a table, by driving it through its public calls and then
 * comparing both what it reports and the raw bytes it stored. A test that builds a table with
 * records follows one order: CreateFile, SetTableOptions, SetFieldDefinitions, WriteHeader(true),
 * WriteFieldDefinitions, InitCache, then GetBuffer and ReleaseBuffer per record, and Close. The
 * expected numbers rest on one layout: a 512-byte header, 768 bytes per field definition, then
 * records whose fields start at byte 25. Later tests reopen the stored file under a new TDataFile,
 * some after damaging its bytes, changing its passwords or swapping the engine's limits or
 * signature.
 */
#include "db/storage/data_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "db/storage/table_files_test_support.h"

namespace {

using namespace table_files_test;

// The table most tests share. Name sits at offset 25, Qty at 37 and Memo at 42, so the fields end
// at 51 and a record takes 56 bytes. Those numbers are written out in the tests below, so a change
// to a type or length here must be carried over to them.
std::vector<TFieldDescriptor> OrderFields() {
  TFieldDescriptor name = MakeField("Name", ftString, 10);
  name.Description = "顧客名";
  name.Required = true;
  name.CharCase = kCharCaseUpper;
  name.DefaultValue = "なし";
  TFieldDescriptor qty = MakeField("Qty", ftInteger);
  qty.MinValue = "0";
  qty.MaxValue = "999";
  TFieldDescriptor memo = MakeField("Memo", ftBlob, 0, fstMemo);
  memo.CompressionLevel = 6;
  return {name, qty, memo};
}

// An offset names the field's null byte, with the value right after it. A string of 10 takes 1 +
// 11 bytes, an integer 1 + 4 and a BLOB 1 + 8, so the three together start at 25, 37 and 42. The
// end, 51, is rounded up to 56.
TEST(DataFileLayout, RecordSizeCountsEachFieldsNullByteAndRoundsUpToEight) {
  struct Case {
    const char* Name;
    std::vector<TFieldDescriptor> Fields;
    Integer RecordSize;
    std::vector<Word> Offsets;
  } cases[] = {
      {"no fields", {}, 32, {}},
      {"string of 10", {MakeField("A", ftString, 10)}, 40, {25}},
      {"two-byte string of 10", {MakeField("A", ftString, 10, fstWideString)}, 48, {25}},
      // 25 + 12 + 5 + 9 = 51
      {"string, integer, BLOB", {MakeField("A", ftString, 10), MakeField("B", ftInteger), MakeField("C", ftBlob)},
       56, {25, 37, 42}},
      // 25 + 5 + 35 = 65
      {"integer and BCD", {MakeField("A", ftInteger), MakeField("B", ftBCD)}, 72, {25, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeOwner owner;
    TDataFile file(&owner);
    file.InMemory = true;
    file.FileName = TableFileName(nullptr, ".dat");
    file.CreateFile();
    EXPECT_EQ(c.RecordSize, file.SetFieldDefinitions(static_cast<Integer>(c.Fields.size()), c.Fields.data()));
    EXPECT_EQ(c.RecordSize, file.GetRecordSize());
    // The records begin after the header and one 768-byte definition per field: 512 with no
    // fields, 512 + 3 x 768 = 2816 with three.
    EXPECT_EQ(512 + 768 * static_cast<Int64>(c.Fields.size()), file.GetDataOffset());
    for (size_t i = 0; i < c.Offsets.size(); ++i) {
      // Field positions count from 1, hence i + 1 for the zero-based list.
      EXPECT_EQ(c.Offsets[i], file.GetFieldDefinition(static_cast<Integer>(i + 1))->Offset) << "field " << i + 1;
    }
  }
}

TEST(DataFileLayout, AComputedFieldTakesNoRecordSpace) {
  TFakeOwner owner;
  TDataFile file(&owner);
  file.InMemory = true;
  file.FileName = TableFileName(nullptr, ".dat");
  file.CreateFile();
  TFieldDescriptor computed = MakeField("Total", ftInteger);
  // The computed field stands between two stored ones, so the offset of B shows whether it was
  // skipped: B lands at 37, directly behind A, where an integer that took space would have pushed
  // it to 42.
  computed.NoSpace = true;
  const TFieldDescriptor fields[] = {MakeField("A", ftString, 10), computed, MakeField("B", ftInteger)};
  EXPECT_EQ(48, file.SetFieldDefinitions(3, fields));  // 25 + 12 + 5 = 42
  EXPECT_EQ(37, file.GetFieldDefinition(3)->Offset);
}

// Each limit is tried on both sides. 128 BLOB fields need only 25 + 128 x 9 = 1177 bytes, so the
// refusal at 129 comes from their number and not from the record size. The string cases do the
// opposite: 65304 still fits a 16-bit record size and 65817 does not.
TEST(DataFileLayout, BlobFieldAndRecordSizeLimits) {
  struct Case {
    const char* Name;
    std::vector<TFieldDescriptor> Fields;
    Word Code;  // 0: accepted
  } cases[] = {
      {"128 BLOB fields", std::vector<TFieldDescriptor>(128, MakeField("B", ftBlob)), 0},
      {"129 BLOB fields", std::vector<TFieldDescriptor>(129, MakeField("B", ftBlob)), 9498},
      // 25 + 127 x 514 = 65303, rounded up to 65304
      {"127 strings of 512", std::vector<TFieldDescriptor>(127, MakeField("S", ftString, 512)), 0},
      // 25 + 128 x 514 = 65817
      {"128 strings of 512", std::vector<TFieldDescriptor>(128, MakeField("S", ftString, 512)), 9477},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeOwner owner;
    TDataFile file(&owner);
    file.InMemory = true;
    file.FileName = TableFileName(nullptr, ".dat");
    file.CreateFile();
    const TEngineErrorInfo info =
        ErrorOf([&] { file.SetFieldDefinitions(static_cast<Integer>(c.Fields.size()), c.Fields.data()); });
    EXPECT_EQ(c.Code, info.Code);
    if (c.Code != 0) {
      EXPECT_EQ("Orders", info.TableName);
      // The file had no definitions before the call, so a count of 0 shows that the fields were
      // not taken over in part before the error was raised.
      EXPECT_EQ(0, file.GetFieldCount()) << "a refused set leaves the definitions as they were";
    }
  }
}

TEST(FieldDescriptor, EveryItemSitsAtItsOffsetAndReadsBack) {
  TFieldDescriptor f = OrderFields()[0];
  // The two bytes of FieldNo and of Offset differ so that the stored order shows: 0x0102 must
  // appear as 02 01, low byte first.
  f.FieldNo = 0x0102;
  f.Decimals = 3;
  f.PhysicalDecimals = 4;
  f.Offset = 0x0A0B;
  f.MinValue = "A";
  f.MaxValue = "Z";
  f.NoSpace = true;
  Byte raw[kFieldDescriptorSize];
  // The filler makes a byte that SaveFieldDescriptor leaves unwritten visible as 0xEE. The check
  // of raw[767] relies on it: the last byte must have been cleared, not just passed over.
  std::memset(raw, 0xEE, sizeof raw);
  SaveFieldDescriptor(f, raw);
  // Texts are stored as a length byte followed by their characters, so the four letters of Name
  // appear as 4, 'N', 'a', 'm', 'e'. Japanese text takes two bytes per character in Shift-JIS,
  // which gives the three-character description a length of 6.
  struct Item {
    Integer Offset;
    std::vector<Byte> Bytes;
  } items[] = {
      {0, {0x02, 0x01}},           {2, {4, 'N', 'a', 'm', 'e'}}, {63, {6, 0x8C, 0xDA, 0x8B, 0x71, 0x96, 0xBC}},
      {164, {ftString, 0}},        {166, {10, 0}},               {168, {3}},
      {169, {11, 0}},              {171, {4}},                   {172, {0x0B, 0x0A}},
      {174, {1, kCharCaseUpper}},  {176, {1, 'A'}},              {277, {1, 'Z'}},
      {378, {4, 0x82, 0xC8, 0x82, 0xB5}}, {479, {0, 1}},         {481, {0, 0, 0}},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.Offset);
    EXPECT_EQ(item.Bytes, std::vector<Byte>(raw + item.Offset, raw + item.Offset + item.Bytes.size()));
  }
  EXPECT_EQ(0, raw[767]);
  TFieldDescriptor back;
  LoadFieldDescriptor(raw, back);
  EXPECT_EQ(f.FieldNo, back.FieldNo);
  EXPECT_EQ(f.Name, back.Name);
  EXPECT_EQ(f.Description, back.Description);
  EXPECT_EQ(f.Size, back.Size);
  EXPECT_EQ(f.PhysicalSize, back.PhysicalSize);
  EXPECT_EQ(f.Offset, back.Offset);
  EXPECT_TRUE(back.Required);
  EXPECT_EQ(f.DefaultValue, back.DefaultValue);
  EXPECT_TRUE(back.NoSpace);
}

// A name holds at most 60 bytes. A cut at exactly 60 would keep the first half of the double-byte
// character, so the whole character is dropped and the length byte at offset 2 reads 59.
TEST(FieldDescriptor, LongTextsAreCutOnACharacterBoundary) {
  TFieldDescriptor f;
  f.Name = std::string(59, 'A') + "表";  // 61 bytes: the double-byte character does not fit
  Byte raw[kFieldDescriptorSize];
  SaveFieldDescriptor(f, raw);
  EXPECT_EQ(59, raw[2]);
}

// Positions from 1 up are the table's own fields, negative ones are the system fields, and 0 means
// that no field has the name. A caller must therefore compare with 0 and not test for a positive
// result.
TEST(DataFileDefinitions, SystemFieldsAndNamesInAnyCase) {
  TFakeOwner owner;
  TDataFile file(&owner);
  file.InMemory = true;
  file.FileName = TableFileName(nullptr, ".dat");
  file.CreateFile();
  std::vector<TFieldDescriptor> fields = OrderFields();
  file.SetFieldDefinitions(3, fields.data());
  struct Case {
    const char* Name;
    Integer Position;
  } cases[] = {{"recordid", -1}, {"RECORDHASH", -2}, {"qty", 2}, {"MEMO", 3}, {"Price", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Position, file.GetFieldPosition(c.Name));
    const TFieldDescriptor* d = file.FindFieldDefinitionByName(c.Name);
    EXPECT_EQ(c.Position != 0, d != nullptr);
  }
  // The system fields have real places in the record: the 4-byte id at 5 to 8 and the 16-byte hash
  // at 9 to 24, which is why the table's own fields start at 25.
  const TFieldDescriptor* id = file.FindFieldDefinition(-1);
  ASSERT_NE(nullptr, id);
  EXPECT_EQ(ftInteger, id->DataType);
  EXPECT_EQ(4, id->PhysicalSize);
  EXPECT_EQ(5, id->Offset);
  const TFieldDescriptor* hash = file.GetFieldDefinition(-2);
  ASSERT_NE(nullptr, hash);
  EXPECT_EQ(ftBytes, hash->DataType);
  EXPECT_EQ(fstHash, hash->SubType);
  EXPECT_EQ(16, hash->PhysicalSize);
  EXPECT_EQ(9, hash->Offset);
  // With three fields, 4 is just past the end and 0 belongs to neither kind of field. Both give a
  // null pointer instead of an error.
  EXPECT_EQ(nullptr, file.GetFieldDefinition(4));
  EXPECT_EQ(nullptr, file.GetFieldDefinition(0));
}

TEST(DataFileDefinitions, UpdateChangesOnlyTheDescriptiveItems) {
  TFakeOwner owner;
  TDataFile file(&owner);
  file.InMemory = true;
  file.FileName = TableFileName(nullptr, ".dat");
  file.CreateFile();
  std::vector<TFieldDescriptor> fields = OrderFields();
  file.SetFieldDefinitions(3, fields.data());
  file.WriteHeader(true);
  file.WriteFieldDefinitions();
  // Writing the definitions clears the modified flag. Without this check the final one would prove
  // nothing, as the flag could still be set from SetFieldDefinitions.
  EXPECT_FALSE(file.DefinitionsModified());
  // The new descriptor asks for a 40-character string in place of an integer. Stored records are
  // read by type, size and offset, so only the name, the limits and the required flag may come
  // through; the field stays a 4-byte integer at 37.
  TFieldDescriptor changed = MakeField("Count", ftString, 40);
  changed.FieldNo = 2;
  changed.MaxValue = "500";
  changed.Required = true;
  file.UpdateFieldDefinition(2, changed);
  const TFieldDescriptor* d = file.GetFieldDefinition(2);
  EXPECT_EQ("Count", d->Name);
  EXPECT_EQ("500", d->MaxValue);
  EXPECT_TRUE(d->Required);
  EXPECT_EQ(ftInteger, d->DataType) << "the layout of a stored field never changes here";
  EXPECT_EQ(4, d->PhysicalSize);
  EXPECT_EQ(37, d->Offset);
  EXPECT_TRUE(file.DefinitionsModified());
}

// ---- Round trips ----

struct TRoundTrip {
  // Also becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* Name;
  bool OnDisk;
  bool Encrypted;
};

// Runs each round trip in memory and on disk, plain and encrypted. FName is fixed once per test,
// so every file made by NewFile reaches the same stored bytes, and FFolder stays null for the
// memory runs.
class DataFileRoundTrip : public testing::TestWithParam<TRoundTrip> {
 protected:
  DataFileRoundTrip() {
    // The folder must exist before the name is made, because TableFileName builds the name from
    // it.
    if (GetParam().OnDisk) FFolder = std::make_unique<TDiskFolder>();
    FName = TableFileName(FFolder.get(), ".dat");
  }
  // The file keeps a pointer to Owner and Owner gets one back, so Owner must outlive the file.
  // Callers declare the owner first, which destroys the file before it.
  std::unique_ptr<TDataFile> NewFile(TFakeOwner& Owner) {
    auto file = std::make_unique<TDataFile>(&Owner);
    file->InMemory = !GetParam().OnDisk;
    file->FileName = FName;
    Owner.Data = file.get();
    return file;
  }
  // The record bytes of record n as the test writes them.
  static std::vector<Byte> FieldBytes(Integer n) {
    // Covers the record from its first field to its end, 56 - 25 = 31 bytes, so index 0 here is
    // record byte 25. The bytes left at zero include Memo's null byte at 42 - 25 = 17 and the
    // padding behind Memo.
    std::vector<Byte> bytes(56 - 25, 0);
    bytes[0] = 1;  // Name present
    const std::string text = "品" + std::to_string(n);
    // One double-byte character and a digit make 3 bytes, well within the 10 that Name allows; the
    // rest of the field stays zero.
    std::memcpy(&bytes[1], text.data(), text.size());
    bytes[12] = 1;  // Qty present
    // Only the low byte of the integer is set: record 3 gets 30 and the three higher bytes stay
    // zero. This holds up to n = 25, beyond which n * 10 no longer fits a byte.
    bytes[13] = static_cast<Byte>(n * 10);
    return bytes;  // Memo NULL
  }

  std::unique_ptr<TDiskFolder> FFolder;
  AnsiString FName;
};

TEST_P(DataFileRoundTrip, HeaderDefinitionsAndRecordsReadBackAfterReopen) {
  const bool encrypted = GetParam().Encrypted;
  std::vector<TFieldDescriptor> fields = OrderFields();
  {
    TFakeOwner owner;
    auto file = NewFile(owner);
    Byte check[16] = {};
    // UsePassword fills check, which SetTableOptions then stores in the header, so it has to come
    // first.
    if (encrypted) owner.UsePassword("秘密", check);
    file->CreateFile();
    file->SetTableOptions(0, 2, 7, 100, 512, 4096, "注文の表", encrypted, encrypted ? check : nullptr);
    EXPECT_EQ(56, file->SetFieldDefinitions(3, fields.data()));
    file->WriteHeader(true);
    file->WriteFieldDefinitions();
    file->InitCache();
    for (Integer n = 1; n <= 3; ++n) {
      TBuffer* buffer = nullptr;
      // GetFreeRecordNumber gives the next number past the end while no record is free, so asking
      // for it appends records 1, 2 and 3 in turn. Each buffer obtained has to be handed back with
      // ReleaseBuffer.
      ASSERT_TRUE(file->GetBuffer(nullptr, 0, buffer, kReadNoDirection, false, file->GetFreeRecordNumber()));
      auto* record = static_cast<TRecord*>(buffer);
      EXPECT_EQ(n, record->Number());
      record->SetStatus(kRecordStatusInUse);
      record->SetRecordID(file->NextRecordID());
      Byte hash[16];
      std::memset(hash, 0x40 + n, 16);
      record->SetRecordHash(hash);
      const std::vector<Byte> bytes = FieldBytes(n);
      std::memcpy(record->Data() + 25, bytes.data(), bytes.size());
      // The count of records in use is kept apart from the number of records in the file, so
      // appending a buffer does not raise it.
      file->IncRecordCount();
      ReleaseBuffer(nullptr, buffer);
    }
    EXPECT_TRUE(file->WriteModifiedBuffers(false));
    EXPECT_TRUE(file->WriteHeader(false));
    file->Close();
  }

  const std::vector<Byte> raw = ReadRaw(FName, !GetParam().OnDisk);
  // 512 + 2304 + 168 = 2984 bytes, with nothing behind the last record.
  ASSERT_EQ(512u + 3 * 768 + 3 * 56, raw.size());
  EXPECT_EQ(2, HeaderInt32(raw.data(), 0)) << "two header writes";
  EXPECT_EQ(6, raw[8]) << "the data header is never enciphered";
  const TSignatureDigest digest = StorageEngine().SignatureDigest();
  EXPECT_EQ(0, std::memcmp(raw.data() + 9, digest.data(), 16));
  // One past the last record, the number the next append would take; the reopened file returns the
  // same 4 from GetFreeRecordNumber.
  EXPECT_EQ(4, HeaderInt32(raw.data(), 29));
  EXPECT_EQ(3, HeaderInt32(raw.data(), 41));
  EXPECT_EQ(56, HeaderWord(raw.data(), 45));
  EXPECT_EQ(3, HeaderWord(raw.data(), 47));
  EXPECT_EQ(1, HeaderWord(raw.data(), 49));
  EXPECT_EQ(encrypted ? 1 : 0, raw[172]);
  EXPECT_EQ(1, raw[197]) << "the last write was of a changed header";
  // The definitions area and each record: enciphered unit by unit from the zero IV, or plain.
  std::vector<Byte> area(raw.begin() + 512, raw.begin() + 512 + 3 * 768);
  // Record 2 lies at 2816 + 56 = 2872 and ends before 2928.
  std::vector<Byte> record2(raw.begin() + 512 + 3 * 768 + 56, raw.begin() + 512 + 3 * 768 + 112);
  if (encrypted) {
    TBlowfishContext c;
    BlowfishInitForPassword(c, "秘密");
    BlowfishDecryptUnit(c, area.data(), static_cast<Integer>(area.size()));
    // Record 2 is deciphered without touching record 1, which works only because no cipher state
    // runs from one record into the next. At 56 bytes it is exactly seven Blowfish blocks.
    BlowfishDecryptUnit(c, record2.data(), 56);
  }
  EXPECT_EQ(4, area[2]);
  EXPECT_EQ(0, std::memcmp(&area[3], "Name", 4));
  EXPECT_EQ(2, HeaderInt32(record2.data(), 5)) << "RecordID of record 2";
  EXPECT_EQ(FieldBytes(2), std::vector<Byte>(record2.begin() + 25, record2.end()));

  TFakeOwner reader;
  // The wrong password comes first, so opening the encrypted table succeeds only if Open goes on
  // to the next one. The plain runs open whatever the list holds.
  reader.Passwords = {"別", "秘密"};
  auto file = NewFile(reader);
  file->Open();
  EXPECT_EQ(3, file->GetRecordCount());
  EXPECT_EQ(3, file->GetLastRecordID());
  EXPECT_EQ(4, file->GetFreeRecordNumber());
  EXPECT_EQ(100, file->GetAutoIncValue());
  EXPECT_EQ(2, file->GetUserMajorVersion());
  EXPECT_EQ(7, file->GetUserMinorVersion());
  EXPECT_EQ(512, file->GetBlobBlockSize());
  EXPECT_EQ(4096, file->GetIndexPageSize());
  EXPECT_EQ("注文の表", file->GetDescription());
  EXPECT_EQ(encrypted, file->IsEncrypted());
  EXPECT_EQ(1, file->GetBlobFieldCount());
  EXPECT_NEAR(HeaderDouble(raw.data(), 63) + 693594.0, file->GetLastUpdated(), 1e-9);
  ASSERT_EQ(3, file->GetFieldCount());
  for (Integer i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const TFieldDescriptor& want = fields[static_cast<size_t>(i - 1)];
    const TFieldDescriptor* got = file->GetFieldDefinition(i);
    EXPECT_EQ(want.Name, got->Name);
    EXPECT_EQ(want.Description, got->Description);
    EXPECT_EQ(want.DataType, got->DataType);
    EXPECT_EQ(want.SubType, got->SubType);
    EXPECT_EQ(want.Size, got->Size);
    EXPECT_EQ(want.PhysicalSize, got->PhysicalSize);
    EXPECT_EQ(want.Required, got->Required);
    EXPECT_EQ(want.CharCase, got->CharCase);
    EXPECT_EQ(want.MinValue, got->MinValue);
    EXPECT_EQ(want.MaxValue, got->MaxValue);
    EXPECT_EQ(want.DefaultValue, got->DefaultValue);
    EXPECT_EQ(want.CompressionLevel, got->CompressionLevel);
  }
  EXPECT_EQ(42, file->GetFieldDefinition(3)->Offset);
  // Reads backwards, so each record has to be found by its number and not by following the order
  // in which it was written.
  for (Integer n = 3; n >= 1; --n) {
    SCOPED_TRACE(n);
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBuffer(nullptr, 0, buffer, kReadNoDirection, false, n));
    auto* record = static_cast<TRecord*>(buffer);
    EXPECT_EQ(n, record->GetRecordID());
    Byte hash[16];
    record->GetRecordHash(hash);
    EXPECT_EQ(0x40 + n, hash[15]);
    EXPECT_EQ(FieldBytes(n), std::vector<Byte>(record->Data() + 25, record->Data() + 56));
    ReleaseBuffer(nullptr, buffer);
  }
}

// The free records form a chain: the header holds the head and each free record the number of the
// next. Freeing 5 and then 9 gives 9 -> 5 -> 0, so the numbers handed out are 9, 5 and, with the
// chain used up, 11, one past the ten records.
TEST_P(DataFileRoundTrip, FreedRecordsAreReusedLastFreedFirst) {
  std::vector<TFieldDescriptor> fields = OrderFields();
  TFakeOwner owner;
  Byte check[16] = {};
  if (GetParam().Encrypted) owner.UsePassword("pw", check);
  {
    auto file = NewFile(owner);
    file->CreateFile();
    file->SetTableOptions(0, 0, 0, 0, 512, 4096, "", GetParam().Encrypted, check);
    file->SetFieldDefinitions(3, fields.data());
    file->WriteHeader(true);
    file->WriteFieldDefinitions();
    file->InitCache();
    for (Integer n = 1; n <= 10; ++n) {
      TBuffer* b = nullptr;
      ASSERT_TRUE(file->GetBuffer(nullptr, 0, b, kReadNoDirection, false, n));
      static_cast<TRecord*>(b)->SetRecordID(n);
      ReleaseBuffer(nullptr, b);
    }
    // Free 5, then 9: each becomes the head and links to the one before.
    for (Integer n : {5, 9}) {
      TBuffer* b = nullptr;
      ASSERT_TRUE(file->GetBuffer(nullptr, 0, b, kReadNoDirection, false, n));
      auto* r = static_cast<TRecord*>(b);
      r->SetStatus(kRecordStatusFree);
      // The old head must be linked in before the head moves to n; the other way round the record
      // would point to itself and the rest of the chain would be lost.
      r->SetNextFree(file->GetFreeRecordHead());
      file->SetFreeRecordHead(n);
      ReleaseBuffer(nullptr, b);
    }
    file->WriteModifiedBuffers(false);
    file->WriteHeader(false);
    file->Close();
  }
  owner.Passwords = {"pw"};
  auto file = NewFile(owner);
  file->Open();
  std::vector<Integer> taken;
  for (int i = 0; i < 3; ++i) {
    const Integer n = file->GetFreeRecordNumber();
    taken.push_back(n);
    TBuffer* b = nullptr;
    ASSERT_TRUE(file->GetBuffer(nullptr, 0, b, kReadNoDirection, false, n));
    auto* r = static_cast<TRecord*>(b);
    // The link has to be read before the status changes, because putting the record in use clears
    // it. The third number, 11, is an append and not the head, so the chain is left alone.
    if (n == file->GetFreeRecordHead()) file->SetFreeRecordHead(r->GetNextFree());
    r->SetStatus(kRecordStatusInUse);
    EXPECT_EQ(0, r->GetNextFree()) << "a record in use has no link";
    ReleaseBuffer(nullptr, b);
  }
  EXPECT_EQ((std::vector<Integer>{9, 5, 11}), taken);
}

INSTANTIATE_TEST_SUITE_P(Files, DataFileRoundTrip,
                         testing::Values(TRoundTrip{"Memory", false, false}, TRoundTrip{"MemoryEncrypted", false, true},
                                         TRoundTrip{"Disk", true, false}, TRoundTrip{"DiskEncrypted", true, true}),
                         [](const testing::TestParamInfo<TRoundTrip>& i) { return std::string(i.param.Name); });

// ---- Opening ----

class DataFileOpen : public testing::Test {
 protected:
  // A sound table of three fields and two records, closed.
  void MakeTable(bool Encrypted = false) {
    TFakeOwner owner;
    TDataFile file(&owner);
    owner.Data = &file;
    file.InMemory = true;
    file.FileName = FName;
    Byte check[16] = {};
    if (Encrypted) owner.UsePassword("pw", check);
    // The damage test calls MakeTable once per case under one FName, so this has to start a fresh
    // file over whatever the last case left.
    file.CreateFile();
    file.SetTableOptions(0, 0, 0, 0, 512, 4096, "", Encrypted, check);
    std::vector<TFieldDescriptor> fields = OrderFields();
    file.SetFieldDefinitions(3, fields.data());
    file.WriteHeader(true);
    file.WriteFieldDefinitions();
    file.InitCache();
    for (Integer n = 1; n <= 2; ++n) {
      TBuffer* b = nullptr;
      ASSERT_TRUE(file.GetBuffer(nullptr, 0, b, kReadNoDirection, false, n));
      static_cast<TRecord*>(b)->SetRecordID(n);
      ReleaseBuffer(nullptr, b);
    }
    // Nothing here writes the buffers or the header a second time, so Close must put out what is
    // pending; the append test relies on it when it finds two records after reopening.
    file.Close();
  }
  // Opens the stored table and returns the error, with code 0 for success. The file is a local, so
  // Owner.Data must not be used once this returns.
  TEngineErrorInfo OpenError(TFakeOwner& Owner) {
    TDataFile file(&Owner);
    Owner.Data = &file;
    file.InMemory = true;
    file.FileName = FName;
    const TEngineErrorInfo info = ErrorOf([&] { file.Open(); });
    EXPECT_EQ(info.Code != 0, !file.IsOpen()) << "a refused file is left closed";
    return info;
  }

  AnsiString FName = TableFileName(nullptr, ".dat");
};

// Every append asks whether the file may grow by one record: at the record count limit, or once the file
// reaches past its size limit, the append is refused as a full table and the records stay.
TEST_F(DataFileOpen, AnAppendPastTheRecordOrFileSizeLimitIsRefusedAsTableFull) {
  // Overrides the limits alone and leaves everything else to the default engine, so a table can be
  // filled with a few records.
  struct TLimitedEngine : TDefaultStorageEngine {
    TStorageLimits Limited;
    const TStorageLimits& Limits() const override { return Limited; }
  };
  MakeTable();
  const struct {
    const char* Name;
    LongWord MaxRecords;
    Integer FileRecords;  // the size limit, short of this many records past the two the table has, by a byte
  } cases[] = {{"record count", 3, 100}, {"file size", 100, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeOwner owner;
    TDataFile file(&owner);
    owner.Data = &file;
    file.InMemory = true;
    file.FileName = FName;
    file.Open();
    file.InitCache();
    ASSERT_EQ(2, file.GetBufferCount());
    TLimitedEngine engine;
    engine.Limited = StorageEngine().Limits();
    engine.Limited.MaxRecordCount = c.MaxRecords;
    // In the size case the limit is 2816 + 3 x 56 - 1 = 2983. With two records the file ends at
    // 2928, so the third is taken; with three it ends at 2984, past the limit, and the fourth is
    // refused. In the count case the limit is 8527 and plays no part.
    engine.Limited.MaxFileSize = file.GetDataOffset() + static_cast<Int64>(2 + c.FileRecords) * file.GetRecordSize() - 1;
    SetStorageEngine(&engine);
    TBuffer* b = nullptr;
    const TEngineErrorInfo taken = ErrorOf([&] { file.GetBuffer(nullptr, 0, b, kReadNoDirection, false, 3); });
    if (b != nullptr) ReleaseBuffer(nullptr, b);
    // Cleared so that the later check shows the refused call handed out no buffer, rather than
    // finding the pointer of the third record.
    b = nullptr;
    const TEngineErrorInfo refused = ErrorOf([&] { file.GetBuffer(nullptr, 0, b, kReadNoDirection, false, 4); });
    // The engine is a local of this loop pass, so the default has to be back before the pass ends.
    // ErrorOf turns the refusal into a value, so this line is still reached.
    SetStorageEngine(nullptr);
    EXPECT_EQ(0, taken.Code) << "the third record fits";
    EXPECT_EQ(kTableFullCode, refused.Code);
    EXPECT_EQ(nullptr, b);
    EXPECT_EQ(3, file.GetBufferCount());
    file.Close();
  }
}

// Byte 8 is the format, bytes 9 to 24 the signature and the word at 47 the field count. An older
// format has its own code, 12035, while an unknown format and a foreign signature share 12036. The
// cut to 2148 bytes ends inside the third definition, which spans 2048 to 2815.
TEST_F(DataFileOpen, ForeignOldCorruptOrCutFilesAreRefused) {
  struct Case {
    const char* Name;
    std::function<void(std::vector<Byte>&)> Damage;
    Word Code;
  } cases[] = {
      {"sound", [](std::vector<Byte>&) {}, 0},
      {"older format 5", [](std::vector<Byte>& b) { b[8] = 5; }, 12035},
      {"format 0", [](std::vector<Byte>& b) { b[8] = 0; }, 12035},
      {"unknown format 7", [](std::vector<Byte>& b) { b[8] = 7; }, 12036},
      {"foreign signature", [](std::vector<Byte>& b) { b[12] ^= 0xFF; }, 12036},
      {"1025 fields", [](std::vector<Byte>& b) { SetHeaderWord(b.data(), 47, 1025); }, 8961},
      {"shorter than the header", [](std::vector<Byte>& b) { b.resize(300); }, 8961},
      {"cut inside the definitions", [](std::vector<Byte>& b) { b.resize(512 + 2 * 768 + 100); }, 8961},
      {"empty file", [](std::vector<Byte>& b) { b.clear(); }, 8961},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Built anew for each case so that damage does not add up. The sound case shows that reading
    // and rewriting the bytes does not itself spoil the table.
    MakeTable();
    std::vector<Byte> bytes = ReadRaw(FName, true);
    c.Damage(bytes);
    WriteRaw(FName, true, bytes);
    TFakeOwner owner;
    const TEngineErrorInfo info = OpenError(owner);
    EXPECT_EQ(c.Code, info.Code);
    if (c.Code != 0) {
      EXPECT_EQ("Orders", info.TableName);
    }
  }
}

// Having no password and having a wrong one give the same code, and "PW" fails for "pw", so case
// counts. The table is made once: the last case also shows that refused opens leave it usable.
TEST_F(DataFileOpen, AnEncryptedTableNeedsAKnownPassword) {
  MakeTable(true);
  struct Case {
    const char* Name;
    std::vector<AnsiString> Passwords;
    Word Code;
  } cases[] = {{"no password", {}, 10498}, {"wrong password", {"PW"}, 10498}, {"its password", {"x", "pw"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeOwner owner;
    owner.Passwords = c.Passwords;
    EXPECT_EQ(c.Code, OpenError(owner).Code);
  }
}

TEST_F(DataFileOpen, TheDefaultSignatureIsAcceptedUnderACustomOneAndKeptAsStored) {
  // The cast to a reference throws if the current engine is not the default one, so the test stops
  // there instead of changing the wrong object.
  auto& engine = dynamic_cast<TDefaultStorageEngine&>(StorageEngine());
  const TSignatureDigest standard = engine.DefaultSignatureDigest();
  TSignatureDigest custom = standard;
  custom[0] ^= 0x5A;
  MakeTable();  // under the default signature
  engine.SetSignatureDigest(custom);
  // The engine outlives this test, so its digest is put back in a destructor, which also runs when
  // a call below throws; otherwise later tests would create tables under the custom signature.
  struct TRestore {
    TDefaultStorageEngine& Engine;
    TSignatureDigest Digest;
    ~TRestore() { Engine.SetSignatureDigest(Digest); }
  } restore{engine, standard};
  {
    TFakeOwner owner;
    TDataFile file(&owner);
    file.InMemory = true;
    file.FileName = FName;
    file.Open();
    // Changes the header so that the following write has something new to store, with the custom
    // signature in force at that moment.
    file.SetRecordCount(9);
    file.WriteHeader(false);
    file.Close();
  }
  std::vector<Byte> raw = ReadRaw(FName, true);
  EXPECT_EQ(0, std::memcmp(raw.data() + 9, standard.data(), 16)) << "rewriting keeps the stored digest";
  {
    TFakeOwner owner;
    TDataFile file(&owner);
    file.InMemory = true;
    file.FileName = TableFileName(nullptr, ".new.dat");
    file.CreateFile();
    file.WriteHeader(true);
    file.Close();
    raw = ReadRaw(file.FileName, true);
  }
  EXPECT_EQ(0, std::memcmp(raw.data() + 9, custom.data(), 16)) << "a new table carries the current digest";
}

}  // namespace
