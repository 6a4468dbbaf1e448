// Record streams: a table with BLOBs saved and loaded in the plain and the identical-copy modes, the layout of
// an empty table's stream, the refusals of damaged or foreign streams (nothing loaded), a string narrowed by
// conversion, and the table-information getters. Every case runs on a folder and on the in-memory database.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/storage_engine.h"

namespace {

using cursor_test::EngineErrorCode;
using cursor_test::EngineErrorInfo;

struct TRow {
  Integer Id = 0;
  std::string Name;
  std::string Memo;
  bool MemoNull = true;
  Integer RecordID = 0;
  Integer Physical = 0;
  std::string Hash;
};

// The block a cursor gave out, freed as the caller must.
struct TStream {
  Byte* Block = nullptr;
  Integer Length = 0;
  ~TStream() { delete[] Block; }
  std::vector<Byte> Bytes() const { return std::vector<Byte>(Block, Block + Length); }
};

// Field 1 "Id" integer (primary), 2 "Name" string of 20, 3 "Memo" memo BLOB.
class StreamTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MakeTable("Src", Spec(20), Db());
    MakeTable("Dst", Spec(20), Db());
    Src = OpenCursor("Src", Db());
  }

  static cursor_test::TTableSpec Spec(Word NameSize) {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Name", ftString, NameSize),
                   cursor_test::Field(3, "Memo", ftBlob, 0, fstMemo)};
    spec.Primary = cursor_test::Index("", {1}, true);
    spec.BlobBlockSize = 64;
    return spec;
  }

  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  static void Append(TDataCursor* C, Integer Id, const std::string& Name, const std::string* Memo) {
    std::vector<Byte> r(C->RecordSize, 0);
    C->InitRecord(r.data());
    C->PutField(1, r.data(), false, false, &Id);
    std::vector<char> text(C->GetFieldDefinition(2)->PhysicalSize, 0);
    std::memcpy(text.data(), Name.data(), Name.size());
    C->PutField(2, r.data(), false, false, text.data());
    if (Memo != nullptr) {
      Integer size = 0;
      C->OpenBlob(3, r.data(), false, size, false, false, kBlobOpenWrite);
      C->PutBlob(3, r.data(), false, static_cast<Integer>(Memo->size()), Memo->data(), 0);
    }
    C->AppendRecord(r.data(), true, false, false, false, true);
    C->FreeAllBlobs(true, false);
  }

  static std::vector<TRow> Rows(TDataCursor* C) {
    std::vector<TRow> rows;
    std::vector<Byte> r(C->RecordSize, 0);
    C->SetToBegin();
    while (C->GetNextRecord(r.data()) == 0) {
      TRow row;
      bool isNull = true;
      C->GetField(1, r.data(), isNull, &row.Id);
      std::vector<char> text(C->GetFieldDefinition(2)->PhysicalSize + 1, 0);
      C->GetField(2, r.data(), isNull, text.data());
      row.Name = text.data();
      C->GetField(3, r.data(), row.MemoNull, nullptr);
      Integer size = 0;
      C->OpenBlob(3, r.data(), false, size, false, false, kBlobOpenRead);
      row.Memo.assign(static_cast<size_t>(size), '\0');
      Integer count = 0;
      C->GetBlob(3, r.data(), false, count, size, row.Memo.data(), 0);
      C->FreeBlob(3, r.data(), true, false);
      row.RecordID = TDataCursor::GetRecordID(r.data());
      row.Physical = C->PhysicalRecordNo;
      row.Hash.assign(reinterpret_cast<const char*>(r.data()) + 9, 16);
      rows.push_back(row);
    }
    return rows;
  }

  // Three rows: a long memo over several blocks, a NULL memo, a one-block memo; record 2 of five deleted so
  // that RecordIDs and slots are not simply 1, 2, 3.
  void FillSource() {
    const std::string longMemo(150, 'm'), shortMemo = "短い";
    Append(Src, 10, "Gohan", &longMemo);
    Append(Src, 20, "Gone", &shortMemo);
    Append(Src, 30, "Miso", nullptr);
    Append(Src, 40, "Natto", &shortMemo);
    std::vector<Byte> r(Src->RecordSize, 0);
    Src->SetToBegin();
    Src->GetNextRecord(r.data());
    Src->GetNextRecord(r.data());
    Src->DeleteRecord(r.data(), true);
  }

  TDataCursor* Src = nullptr;
};

TEST_P(StreamTest, ATableWithBlobsRoundTripsInPlainAndIdenticalModes) {
  FillSource();
  const std::vector<TRow> source = Rows(Src);
  ASSERT_EQ(3u, source.size());
  for (Byte mode : {Byte(0), Byte(1)}) {
    SCOPED_TRACE(mode);
    TStream stream;
    Src->SaveToStream(stream.Block, stream.Length, 0, mode);
    const AnsiString target = mode == 0 ? "Dst" : "Dst1";
    if (mode == 1) MakeTable(target, Spec(20), Db());
    TDataCursor* dst = OpenCursor(target, Db());
    std::vector<Integer> progress;
    dst->SetProgressCallback([&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
    dst->LoadFromStream(stream.Block, stream.Length, 0, 0, mode);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(100, progress.back());
    const std::vector<TRow> copy = Rows(dst);
    ASSERT_EQ(source.size(), copy.size());
    for (size_t i = 0; i < source.size(); ++i) {
      EXPECT_EQ(source[i].Id, copy[i].Id);
      EXPECT_EQ(source[i].Name, copy[i].Name);
      EXPECT_EQ(source[i].Memo, copy[i].Memo);
      EXPECT_EQ(source[i].MemoNull, copy[i].MemoNull);
      if (mode == 1) {
        EXPECT_EQ(source[i].RecordID, copy[i].RecordID);
        EXPECT_EQ(source[i].Hash, copy[i].Hash);
      }
    }
    EXPECT_TRUE(dst->OpenBlobs.empty());
  }
}

TEST_P(StreamTest, AnIdenticalCopyIntoAnEmptyTableKeepsThePhysicalRecordNumbers) {
  const std::string memo = "x";
  Append(Src, 1, "a", &memo);
  Append(Src, 2, "b", nullptr);
  TStream stream;
  Src->SaveToStream(stream.Block, stream.Length, 0, 1);
  TDataCursor* dst = OpenCursor("Dst", Db());
  dst->LoadFromStream(stream.Block, stream.Length, 0, 0, 1);
  const std::vector<TRow> source = Rows(Src), copy = Rows(dst);
  ASSERT_EQ(source.size(), copy.size());
  for (size_t i = 0; i < source.size(); ++i) EXPECT_EQ(source[i].Physical, copy[i].Physical);
}

TEST_P(StreamTest, AnEmptyTableSavesItsHeaderAndFieldEntriesOnly) {
  TStream stream;
  Src->SaveToStream(stream.Block, stream.Length, 0, 0);
  // 26 bytes, then per field type, size (2), decimals and the name with its length byte.
  const Integer expected = 26 + (5 + 2) + (5 + 4) + (5 + 4);
  ASSERT_EQ(expected, stream.Length);
  const TSignatureDigest digest = StorageEngine().SignatureDigest();
  EXPECT_EQ(0, std::memcmp(stream.Block, digest.data(), 16));
  Int64 version = 0;
  std::memcpy(&version, stream.Block + 16, 8);
  EXPECT_EQ(42800, version);
  EXPECT_EQ(3, stream.Block[24] | stream.Block[25] << 8);
  EXPECT_EQ(ftString, stream.Block[26 + 7]);
  Word nameSize = 0;
  std::memcpy(&nameSize, stream.Block + 26 + 8, 2);
  EXPECT_EQ(21, nameSize);  // 20 characters and the terminating zero

  TDataCursor* dst = OpenCursor("Dst", Db());
  std::vector<Integer> progress;
  dst->SetProgressCallback([&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
  dst->LoadFromStream(stream.Block, stream.Length, 0, 0, 0);
  EXPECT_EQ(0, dst->GetRecordCount());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(100, progress.back());
}

TEST_P(StreamTest, DamagedOrForeignStreamsAreRefusedWithTheirReason) {
  const std::string memo(80, 'z');
  Append(Src, 1, "a", &memo);
  TStream stream;
  Src->SaveToStream(stream.Block, stream.Length, 0, 0);
  const std::vector<Byte> good = stream.Bytes();
  const Integer fields = 26 + 7 + 9 + 9;  // where the record entry begins
  const Integer blobLength = fields + 1 + 4 + 1 + 21 + 1;  // null byte + Id, null byte + Name, null byte

  struct TCase {
    const char* Name;
    std::vector<Byte> Bytes;
    const char* Reason;
  };
  std::vector<TCase> cases;
  const auto changed = [&](Integer At, Byte Value) {
    std::vector<Byte> b = good;
    b[static_cast<size_t>(At)] = Value;
    return b;
  };
  const auto cut = [&](Integer Length) { return std::vector<Byte>(good.begin(), good.begin() + Length); };
  std::vector<Byte> negative = good;
  const Integer minusOne = -1;
  std::memcpy(negative.data() + blobLength, &minusOne, 4);
  std::vector<Byte> tooLong = good;
  const Integer huge = 1 << 30;
  std::memcpy(tooLong.data() + blobLength, &huge, 4);
  cases.push_back({"another signature", changed(3, good[3] ^ 0xFF), "Invalid signature in stream data"});
  cases.push_back({"shorter than a signature", cut(10), "Invalid signature in stream data"});
  cases.push_back({"no version", cut(20), "Invalid engine version number in stream data"});
  cases.push_back({"no field count", cut(25), "Invalid field count in stream data"});
  cases.push_back({"too many fields", changed(25, 0x10), "Invalid field count in stream data"});
  cases.push_back({"a field entry cut short", cut(26 + 7 + 3), "Invalid field definitions in stream data"});
  cases.push_back({"a value cut short", cut(fields + 3), "Invalid data value in stream data"});
  cases.push_back({"a BLOB of negative length", negative, "Invalid BLOB field size in stream data"});
  cases.push_back({"a BLOB longer than the stream", tooLong, "Invalid BLOB data value in stream data"});
  cases.push_back({"a BLOB's data cut short", cut(blobLength + 4 + 10), "Invalid BLOB data value in stream data"});

  TDataCursor* dst = OpenCursor("Dst", Db());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TEngineErrorInfo info = EngineErrorInfo(
        [&] { dst->LoadFromStream(c.Bytes.data(), static_cast<Integer>(c.Bytes.size()), 0, 0, 0); });
    EXPECT_EQ(ROVADA_LOADSTREAMERROR, info.Code);
    EXPECT_EQ(c.Reason, info.MessageText);
    EXPECT_EQ(0, dst->GetRecordCount());
    EXPECT_TRUE(dst->OpenBlobs.empty());
  }
}

TEST_P(StreamTest, AFieldTheTableLacksFailsBeforeAnyRecordIsLoaded) {
  Append(Src, 1, "a", nullptr);
  TStream stream;
  Src->SaveToStream(stream.Block, stream.Length, 0, 0);
  std::vector<Byte> bytes = stream.Bytes();
  bytes[26 + 7 + 5] = 'X';  // "Name" becomes "XName"-like: "Xame"
  TDataCursor* dst = OpenCursor("Dst", Db());
  EXPECT_EQ(ROVADA_OUTOFRANGE,
            EngineErrorCode([&] { dst->LoadFromStream(bytes.data(), static_cast<Integer>(bytes.size()), 0, 0, 0); }));
  EXPECT_EQ(0, dst->GetRecordCount());
}

TEST_P(StreamTest, ALongerStringIsConvertedIntoANarrowerField) {
  MakeTable("Narrow", Spec(10), Db());
  Append(Src, 1, "ABCDEFGHIJKLMNOPQRST", nullptr);
  TStream stream;
  Src->SaveToStream(stream.Block, stream.Length, 0, 0);
  TDataCursor* dst = OpenCursor("Narrow", Db());
  dst->LoadFromStream(stream.Block, stream.Length, 0, 0, 0);
  const std::vector<TRow> rows = Rows(dst);
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("ABCDEFGHIJ", rows[0].Name);
}

TEST_P(StreamTest, TableInformationAnswersForOpenAndClosedCursors) {
  const std::string memo(100, 'b');
  Append(Src, 1, "a", &memo);
  EXPECT_EQ(1, Src->GetPhysicalRecordCount());
  EXPECT_EQ(3, Src->GetBlobBlockCount());  // 100 bytes in 46-byte blocks
  EXPECT_GE(Src->GetIndexPageCount(), 1);
  EXPECT_FALSE(Src->IsEncrypted());
  EXPECT_EQ("", Src->GetTablePassword());
  const TDateTime updated = Src->GetLastUpdated();
  const AnsiString description = Src->GetTableDescription();
  Cursors.clear();
  TDataCursor* closed = NewCursor("Src", Db());
  EXPECT_EQ(description, closed->GetTableDescription());
  EXPECT_DOUBLE_EQ(updated, closed->GetLastUpdated());
  EXPECT_FALSE(closed->IsEncrypted());
}

INSTANTIATE_TEST_SUITE_P(FolderAndMemory, StreamTest, ::testing::Bool());

}  // namespace
