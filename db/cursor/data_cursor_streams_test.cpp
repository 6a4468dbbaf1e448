// Record streams: a table with BLOBs saved and loaded in the plain and the identical-copy modes, the layout of
// an empty table's stream, the refusals of damaged or foreign streams (nothing loaded), a string narrowed by
// conversion, the changes stream of a change-marking copy and its error callback, and the table-information
// getters. Every case runs on a folder and on the in-memory database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/numbers.h"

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

TEST_P(StreamTest, AModeOtherThanThePlainIdenticalAndChangesOnesIsRefusedBeforeAnythingIsLoaded) {
  Append(Src, 1, "a", nullptr);
  Append(Src, 2, "b", nullptr);
  TStream stream;
  Src->SaveToStream(stream.Block, stream.Length, 0, 1);
  TDataCursor* dst = OpenCursor("Dst", Db());
  Append(dst, 5, "e", nullptr);
  for (const Byte mode : {Byte(3), Byte(255)}) {
    SCOPED_TRACE(mode);
    const TEngineErrorInfo info =
        EngineErrorInfo([&] { dst->LoadFromStream(stream.Block, stream.Length, 0, 0, mode); });
    EXPECT_EQ(ROVADA_LOADSTREAMERROR, info.Code);
    EXPECT_EQ("Invalid stream mode", info.MessageText);
    const std::vector<TRow> rows = Rows(dst);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(5, rows[0].Id);
    EXPECT_EQ("e", rows[0].Name);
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

// ---- The changes stream (mode 2) ----

// What a ChangeMarking copy of a table does to one record: change its fields (Id, Name, Memo) or delete it.
struct TChange {
  Integer Id = 0;
  bool Delete = false;
  Integer NewId = 0;            // 0: Id unchanged
  const char* NewName = nullptr;  // nullptr: Name unchanged
  const char* NewMemo = nullptr;  // nullptr: Memo unchanged; "" empties it (NULL)
};

class ChangeStreamTest : public StreamTest {
 protected:
  // Src: Id 1 "a" memo "x", 2 "b" NULL, 3 "c" NULL, 4 "d" memo "古い"; slots and RecordIDs 1 to 4.
  void FillSmallSource() {
    const std::string x = "x", old = "古い";
    Append(Src, 1, "a", &x);
    Append(Src, 2, "b", nullptr);
    Append(Src, 3, "c", nullptr);
    Append(Src, 4, "d", &old);
  }

  // An identical copy of Src (mode 1) whose cursor then marks its changes, as a private copy does.
  TDataCursor* MakeMarkingCopy(const AnsiString& Name) {
    MakeTable(Name, Spec(20), Db());
    TStream stream;
    Src->SaveToStream(stream.Block, stream.Length, 0, 1);
    TDataCursor* copy = OpenCursor(Name, Db());
    copy->LoadFromStream(stream.Block, stream.Length, 0, 0, 1);
    copy->ChangeMarking = true;
    return copy;
  }

  // Positions on the record with the Id and reads it (locked for an edit); false when there is none.
  static bool Seek(TDataCursor* C, Integer Id, std::vector<Byte>& R, bool Lock) {
    R.assign(C->RecordSize, 0);
    C->SetToBegin();
    while (C->GetNextRecord(R.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = true;
      C->GetField(1, R.data(), isNull, &id);
      if (id == Id) return C->GetCurrentRecord(R.data(), Lock) == ROVADA_NONE;
    }
    return false;
  }

  static void Apply(TDataCursor* C, const TChange& Change) {
    std::vector<Byte> r;
    ASSERT_TRUE(Seek(C, Change.Id, r, !Change.Delete));
    if (Change.Delete) {
      C->DeleteRecord(r.data(), true);
      return;
    }
    if (Change.NewId != 0) C->PutField(1, r.data(), false, false, &Change.NewId);
    if (Change.NewName != nullptr) {
      std::vector<char> text(C->GetFieldDefinition(2)->PhysicalSize, 0);
      std::memcpy(text.data(), Change.NewName, std::strlen(Change.NewName));
      C->PutField(2, r.data(), false, false, text.data());
    }
    if (Change.NewMemo != nullptr) {
      Integer size = 0;
      C->OpenBlob(3, r.data(), false, size, true, false, kBlobOpenWrite);
      C->TruncateBlob(3, r.data(), false, 0);
      C->PutBlob(3, r.data(), false, static_cast<Integer>(std::strlen(Change.NewMemo)), Change.NewMemo, 0);
    }
    C->ModifyRecord(r.data(), true, false, true);
  }

  static std::vector<Byte> RawRecord(TDataCursor* C, Integer Id) {
    std::vector<Byte> r;
    EXPECT_TRUE(Seek(C, Id, r, false));
    return r;
  }
};

// Header 26 bytes + field entries 7 + 9 + 9; a record entry of these fields: the 25-byte header, Id (1 + 4),
// Name (1 + 21) and a NULL memo (1).
constexpr Integer kStreamFieldsEnd = 51;
constexpr Integer kNullMemoEntry = 25 + 5 + 22 + 1;

TEST_P(ChangeStreamTest, AChangesStreamHoldsOnlyTheMarkedSlotsInPhysicalOrder) {
  FillSmallSource();
  TDataCursor* copy = MakeMarkingCopy("Copy");
  const std::vector<Byte> source2 = RawRecord(Src, 2);
  Apply(copy, {3, true});                // slot 3 deleted
  Apply(copy, {2, false, 0, "bb"});      // slot 2 modified
  // Slots 1 and 4 untouched: not in the stream.
  copy->SetIndexNo(0);
  TStream stream;
  copy->SaveToStream(stream.Block, stream.Length, 0, 2);
  EXPECT_EQ(0, copy->ActiveIndex);  // physical order only for the call
  ASSERT_EQ(kStreamFieldsEnd + 2 * kNullMemoEntry, stream.Length);

  struct TEntry {
    Integer Number;
    Integer RecordID;
    Byte Status;
    Integer Id;
    const char* Name;
  };
  const TEntry entries[] = {{2, 2, 3, 2, "bb"}, {3, 3, 1, 3, "c"}};
  for (Integer i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TEntry& e = entries[i];
    const Byte* at = stream.Block + kStreamFieldsEnd + i * kNullMemoEntry;
    Integer number = 0, recordID = 0, id = 0;
    std::memcpy(&number, at, 4);
    std::memcpy(&recordID, at + 4, 4);
    EXPECT_EQ(e.Number, number);
    EXPECT_EQ(e.RecordID, recordID);
    EXPECT_EQ(e.Status, at[24]);
    EXPECT_EQ(1, at[25]);
    std::memcpy(&id, at + 26, 4);
    EXPECT_EQ(e.Id, id);
    EXPECT_EQ(1, at[30]);
    EXPECT_EQ(std::string(e.Name), std::string(reinterpret_cast<const char*>(at + 31)));
    EXPECT_EQ(0, at[52]);  // the memo is NULL
  }
  // A marked record keeps the RecordHash the copy took from the source.
  EXPECT_EQ(0, std::memcmp(stream.Block + kStreamFieldsEnd + 8, source2.data() + 9, 16));
}

TEST_P(ChangeStreamTest, LoadingAChangesStreamAppliesEachChangeToItsPhysicalRecord) {
  FillSmallSource();
  const std::vector<TRow> before = Rows(Src);
  TDataCursor* copy = MakeMarkingCopy("Copy");
  Apply(copy, {1, false, 0, nullptr, ""});          // memo emptied
  Apply(copy, {2, false, 0, "bb", "新しい"});        // name and a new memo
  Apply(copy, {3, true});
  TStream stream;
  copy->SaveToStream(stream.Block, stream.Length, 0, 2);

  Src->SetIndexNo(0);
  std::vector<Integer> progress;
  Src->SetProgressCallback([&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
  Src->LoadFromStream(stream.Block, stream.Length, 0, 0, 2);
  EXPECT_EQ(0, Src->ActiveIndex);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(100, progress.back());
  EXPECT_TRUE(Src->OpenBlobs.empty());

  const std::vector<TRow> after = Rows(Src);
  ASSERT_EQ(3u, after.size());
  EXPECT_EQ(3, Src->GetRecordCount());
  // Id, Name, memo, memo NULL, RecordID, physical record: each record stays in its own slot with its RecordID.
  struct TWant {
    Integer Id;
    const char* Name;
    const char* Memo;
    bool MemoNull;
    Integer Slot;
  };
  const TWant want[] = {{1, "a", "", true, 1}, {2, "bb", "新しい", false, 2}, {4, "d", "古い", false, 4}};
  for (Integer i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].Id);
    EXPECT_EQ(want[i].Id, after[i].Id);
    EXPECT_EQ(want[i].Name, after[i].Name);
    EXPECT_EQ(want[i].Memo, after[i].Memo);
    EXPECT_EQ(want[i].MemoNull, after[i].MemoNull);
    EXPECT_EQ(want[i].Slot, after[i].Physical);
    EXPECT_EQ(want[i].Slot, after[i].RecordID);
  }
  // The untouched record is untouched, hash included.
  EXPECT_EQ(before[3].Hash, after[2].Hash);
}

TEST_P(ChangeStreamTest, EntriesWithoutAPhysicalRecordAreAppendedOrSkipped) {
  FillSmallSource();
  TDataCursor* copy = MakeMarkingCopy("Copy");
  Apply(copy, {2, false, 5, "neu"});
  Apply(copy, {3, true});
  TStream stream;
  copy->SaveToStream(stream.Block, stream.Length, 0, 2);
  ASSERT_EQ(kStreamFieldsEnd + 2 * kNullMemoEntry, stream.Length);
  // Both entries lose their physical record number: the change becomes a new record, the delete nothing.
  std::memset(stream.Block + kStreamFieldsEnd, 0, 4);
  std::memset(stream.Block + kStreamFieldsEnd + kNullMemoEntry, 0, 4);
  Src->LoadFromStream(stream.Block, stream.Length, 0, 0, 2);

  const std::vector<TRow> after = Rows(Src);
  std::vector<Integer> ids;
  for (const TRow& r : after) ids.push_back(r.Id);
  EXPECT_EQ((std::vector<Integer>{1, 2, 3, 4, 5}), ids);
  EXPECT_EQ("b", after[1].Name);
  EXPECT_EQ("neu", after[4].Name);
  EXPECT_EQ(5, after[4].RecordID);  // a new RecordID, not the one of the stream
  EXPECT_EQ(5, after[4].Physical);
}

// The source gains Id 7 after the copy was made; the copy renames its Id 2 to 7 and deletes Id 3. Loading
// meets a key violation at slot 2, before the delete of slot 3.
TEST_P(ChangeStreamTest, AFailedChangeIsHandedToTheErrorCallbackWhoseAnswerDecides) {
  struct TCase {
    const char* Name;
    bool Callback;
    Byte Action;
    Integer Raised;            // engine error code, -1 for the silent abort, 0 none
    std::vector<Integer> Ids;  // the source's Ids afterwards
  };
  const TCase cases[] = {
      {"no callback", false, 0, ROVADA_KEYVIOL, {1, 2, 3, 4, 7}},
      {"0 raises the error", true, 0, ROVADA_KEYVIOL, {1, 2, 3, 4, 7}},
      {"1 stops silently", true, 1, -1, {1, 2, 3, 4, 7}},
      {"2 retries the record as the callback left it", true, 2, 0, {1, 4, 7, 8}},
      {"3 goes on with the next record", true, 3, 0, {1, 2, 4, 7}},
  };
  Integer n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const AnsiString src = "S" + IntToStr(++n), dup = "C" + IntToStr(n);
    MakeTable(src, Spec(20), Db());
    Src = OpenCursor(src, Db());
    FillSmallSource();
    TDataCursor* copy = MakeMarkingCopy(dup);
    Append(Src, 7, "g", nullptr);
    Apply(copy, {2, false, 7, "bb"});
    Apply(copy, {3, true});
    TStream stream;
    copy->SaveToStream(stream.Block, stream.Length, 0, 2);

    struct TCall {
      Integer Value;
      Byte Retry, Kind;
      Integer Code;
      Integer OldId;
    };
    std::vector<TCall> calls;
    if (c.Callback) {
      Src->SetTriggerCallback(
          [&](TObject*, Integer Value, Integer, Byte& Action, Byte Retry, Byte Kind, const TEngineErrorInfo* Error,
              Byte* Old, Byte* Record) {
            EXPECT_EQ(0, Action);
            Integer oldId = 0;
            bool isNull = true;
            Src->GetField(1, Old, isNull, &oldId);
            calls.push_back({Value, Retry, Kind, Error != nullptr ? Error->Code : 0, oldId});
            // A retry is asked for once (the record mended: another Id); a second call goes on.
            Action = calls.size() == 1 ? c.Action : 3;
            const Integer mended = 8;
            if (Action == 2) Src->PutField(1, Record, false, false, &mended);
          },
          nullptr);
    }
    Integer raised = 0;
    try {
      Src->LoadFromStream(stream.Block, stream.Length, 1, 0, 2);
    } catch (const EEngineError& e) {
      raised = e.Info().Code;
    } catch (const EAbort&) {
      raised = -1;
    }
    EXPECT_EQ(c.Raised, raised);
    if (c.Callback) {
      ASSERT_EQ(1u, calls.size());
      EXPECT_EQ(2, calls[0].Value);
      EXPECT_EQ(0, calls[0].Retry);
      EXPECT_EQ(1, calls[0].Kind);  // a modify
      EXPECT_EQ(ROVADA_KEYVIOL, calls[0].Code);
      EXPECT_EQ(2, calls[0].OldId);  // the old record is the source's current one
    }
    std::vector<Integer> ids;
    for (const TRow& r : Rows(Src)) ids.push_back(r.Id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(c.Ids, ids);
    EXPECT_TRUE(Src->OpenBlobs.empty());
    EXPECT_EQ(0, Src->ActiveIndex);
    EXPECT_FALSE(Src->Table->IsRecordLocked(2));  // the failed change left no lock behind
  }
}

// A trigger's own exception (not an engine error) is an apply failure like any other: the callback hears of
// it with its message, and its answer decides.
TEST_P(ChangeStreamTest, ATriggersExceptionIsHandedToTheErrorCallbackToo) {
  FillSmallSource();
  TDataCursor* copy = MakeMarkingCopy("Copy");
  Apply(copy, {2, false, 0, "bb"});
  Apply(copy, {3, false, 0, "cc"});
  TStream stream;
  copy->SaveToStream(stream.Block, stream.Length, 0, 2);

  Integer updates = 0;
  Engine.SetTriggerHook([&](Integer Kind, TDataSession*, TDataDirectory*, TObject*, Integer, void*, void*) {
    if (Kind == 2 && ++updates == 1) throw Exception("献立は変更できません");
  });
  struct TCall {
    Integer Value;
    Byte Kind;
    AnsiString Message;
  };
  std::vector<TCall> calls;
  Src->SetTriggerCallback(
      [&](TObject*, Integer Value, Integer, Byte& Action, Byte, Byte Kind, const TEngineErrorInfo* Error, Byte*,
          Byte*) {
        calls.push_back({Value, Kind, Error != nullptr ? Error->MessageText : AnsiString("(none)")});
        Action = 3;
      },
      nullptr);
  Src->LoadFromStream(stream.Block, stream.Length, 1, 0, 2);
  Engine.SetTriggerHook(nullptr);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(2, calls[0].Value);
  EXPECT_EQ(1, calls[0].Kind);
  EXPECT_EQ("献立は変更できません", calls[0].Message);
  std::vector<std::string> names;
  for (const TRow& r : Rows(Src)) names.push_back(r.Name);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "cc", "d"}), names);  // the refused change alone is left out
  EXPECT_FALSE(Src->Table->IsRecordLocked(2));
}

// Slot 2 is changed, then an entry names a slot the table lacks: the callback is told of the missing record
// with no old record, not with the one of the entry before.
TEST_P(ChangeStreamTest, AChangeToAMissingRecordReachesTheCallbackWithoutAnotherEntrysOldRecord) {
  FillSmallSource();
  TDataCursor* copy = MakeMarkingCopy("Copy");
  Apply(copy, {2, false, 0, "bb"});
  Apply(copy, {3, false, 0, "cc"});
  TStream stream;
  copy->SaveToStream(stream.Block, stream.Length, 0, 2);
  ASSERT_EQ(kStreamFieldsEnd + 2 * kNullMemoEntry, stream.Length);
  const Integer missing = 99;
  std::memcpy(stream.Block + kStreamFieldsEnd + kNullMemoEntry, &missing, 4);

  std::vector<Integer> oldIds;
  Src->SetTriggerCallback(
      [&](TObject*, Integer, Integer, Byte& Action, Byte, Byte, const TEngineErrorInfo*, Byte* Old, Byte*) {
        Integer id = -1;
        bool isNull = false;
        Src->GetField(1, Old, isNull, &id);
        oldIds.push_back(isNull ? 0 : id);
        Action = 3;
      },
      nullptr);
  Src->LoadFromStream(stream.Block, stream.Length, 1, 0, 2);
  EXPECT_EQ(std::vector<Integer>{0}, oldIds);
  std::vector<std::string> names;
  for (const TRow& r : Rows(Src)) names.push_back(r.Name);
  EXPECT_EQ((std::vector<std::string>{"a", "bb", "c", "d"}), names);
}

INSTANTIATE_TEST_SUITE_P(FolderAndMemory, ChangeStreamTest, ::testing::Bool());

}  // namespace
