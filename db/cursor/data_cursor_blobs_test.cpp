// The cursor's BLOB fields: values of no, one and many blocks written with their records and read back
// (also after the table was closed), truncated and rewritten; the misuses that must be refused; references
// counted across re-opens; chains rewritten by another cursor; and deleted records whose chains are reused.
// Every case runs on a folder and on the in-memory database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"

namespace {

using cursor_test::EngineErrorCode;

// 64-byte blocks hold 46 data bytes each, so 300 bytes take seven blocks.
constexpr Integer kBlockData = 64 - 18;

std::string Pattern(Integer Size, char Seed) {
  std::string s(static_cast<size_t>(Size), '\0');
  for (Integer i = 0; i < Size; ++i) s[static_cast<size_t>(i)] = static_cast<char>(Seed + i % 23);
  return s;
}

// Field 1 "Id" integer (primary), 2 "Memo" memo BLOB.
class BlobTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Memo", ftBlob, 0, fstMemo)};
    spec.Primary = cursor_test::Index("", {1}, true);
    spec.BlobBlockSize = 64;
    MakeTable("Memo", spec, Db());
    A = OpenCursor("Memo", Db());
  }

  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  // Writes Value into the record's BLOB through a buffer opened for writing (left open for the post).
  static void WriteValue(TDataCursor* C, std::vector<Byte>& R, const std::string& Value, bool Truncate) {
    Integer size = -1;
    C->OpenBlob(2, R.data(), false, size, false, false, kBlobOpenWrite);
    if (Truncate) C->TruncateBlob(2, R.data(), false, 0);
    C->PutBlob(2, R.data(), false, static_cast<Integer>(Value.size()), Value.data(), 0);
  }

  void AppendWith(TDataCursor* C, Integer Id, const std::string& Value) {
    std::vector<Byte> r(C->RecordSize, 0);
    C->InitRecord(r.data());
    C->PutField(1, r.data(), false, false, &Id);
    if (!Value.empty()) WriteValue(C, r, Value, false);
    C->AppendRecord(r.data(), true, false, false, false, true);
    C->FreeAllBlobs(true, false);
  }

  // The current record of C after positioning on Id (by scanning in primary order).
  std::vector<Byte> RecordOf(TDataCursor* C, Integer Id) {
    std::vector<Byte> r(C->RecordSize, 0);
    C->SetToBegin();
    while (C->GetNextRecord(r.data()) == 0) {
      Integer id = 0;
      bool isNull = true;
      C->GetField(1, r.data(), isNull, &id);
      if (id == Id) return r;
    }
    ADD_FAILURE() << "no record " << Id;
    return r;
  }

  // The value as a fresh read sees it; the BLOB is freed again.
  std::string ReadValue(TDataCursor* C, std::vector<Byte> R) {
    Integer size = -1;
    C->OpenBlob(2, R.data(), false, size, false, false, kBlobOpenRead);
    std::string value(static_cast<size_t>(size), '\0');
    Integer count = -1;
    C->GetBlob(2, R.data(), false, count, size, value.data(), 0);
    EXPECT_EQ(size, count);
    C->FreeBlob(2, R.data(), true, false);
    return value;
  }

  std::string StoredValue(TDataCursor* C, Integer Id) { return ReadValue(C, RecordOf(C, Id)); }

  // Rewrites record Id's BLOB as a dataset edit does: lock, open for writing, change, post.
  void Rewrite(TDataCursor* C, Integer Id, const std::string& Value) {
    std::vector<Byte> r = RecordOf(C, Id);
    ASSERT_EQ(0, C->GetCurrentRecord(r.data(), true));
    WriteValue(C, r, Value, true);
    C->ModifyRecord(r.data(), true, false, true);
    C->FreeAllBlobs(true, false);
  }

  TDataCursor* A = nullptr;
};

TEST_P(BlobTest, ValuesOfNoOneAndManyBlocksSurviveWritesTruncationAndReopening) {
  struct TCase {
    const char* Name;
    Integer Size;
    Integer Rewritten;
  } cases[] = {
      {"empty", 0, 5},
      {"one block", 10, 0},
      {"exactly one full block", kBlockData, kBlockData + 1},
      {"many blocks shrunk to one", 300, 7},
      {"one block grown to many", 7, 400},
  };
  Integer id = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ++id;
    const std::string first = Pattern(c.Size, 'a');
    AppendWith(A, id, first);
    EXPECT_EQ(first, StoredValue(A, id));
    const std::string second = Pattern(c.Rewritten, 'K');
    Rewrite(A, id, second);
    EXPECT_EQ(second, StoredValue(A, id));
    // A second cursor reads the chain from the table, not from the first cursor's buffers.
    TDataCursor* other = OpenCursor("Memo", Db());
    EXPECT_EQ(second, StoredValue(other, id));
  }
  // Every record's value as the files hold them once all cursors closed the table.
  Cursors.clear();
  TDataCursor* reopened = OpenCursor("Memo", Db());
  id = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Pattern(c.Rewritten, 'K'), StoredValue(reopened, ++id));
  }
}

TEST_P(BlobTest, TruncatedToZeroTheFieldIsNullAndTheChainKeepsItsFirstBlock) {
  AppendWith(A, 1, Pattern(100, 'a'));
  std::vector<Byte> r = RecordOf(A, 1);
  Integer firstBlock = 0;
  bool isNull = true;
  A->GetField(2, r.data(), isNull, &firstBlock);
  ASSERT_GT(firstBlock, 0);
  const Integer blocks = A->GetBlobBlockCount();
  ASSERT_EQ(0, A->GetCurrentRecord(r.data(), true));
  Integer size = 0;
  A->OpenBlob(2, r.data(), false, size, false, false, kBlobOpenWrite);
  A->TruncateBlob(2, r.data(), false, 0);
  A->GetField(2, r.data(), isNull, nullptr);
  EXPECT_TRUE(isNull);
  A->ModifyRecord(r.data(), true, false, true);
  A->FreeAllBlobs(true, false);

  r = RecordOf(A, 1);
  Integer stored = 0;
  A->GetField(2, r.data(), isNull, &stored);
  EXPECT_TRUE(isNull);
  EXPECT_EQ(firstBlock, stored);
  EXPECT_EQ(blocks, A->GetBlobBlockCount());  // chains are not shortened in place
  EXPECT_EQ("", ReadValue(A, r));
}

TEST_P(BlobTest, MisusesAreRefusedAndLeaveTheValueAlone) {
  AppendWith(A, 1, "Miso");
  std::vector<Byte> r = RecordOf(A, 1);
  Integer size = 0;
  A->OpenBlob(2, r.data(), false, size, false, false, kBlobOpenRead);
  char buffer[8] = {};
  Integer count = -1;

  EXPECT_EQ(ROVADA_INVALIDBLOBHANDLE, EngineErrorCode([&] { A->PutBlob(2, r.data(), false, 3, "xyz", 0); }));
  EXPECT_EQ(ROVADA_INVALIDBLOBHANDLE, EngineErrorCode([&] { A->TruncateBlob(2, r.data(), false, 0); }));
  A->GetBlob(2, r.data(), false, count, 8, buffer, 0);
  EXPECT_EQ("Miso", std::string(buffer, static_cast<size_t>(count)));
  A->GetBlob(2, r.data(), false, count, 8, buffer, 4);
  EXPECT_EQ(0, count);
  A->GetBlob(2, r.data(), false, count, 8, buffer, 9);
  EXPECT_EQ(0, count);
  A->GetBlob(2, r.data(), false, count, 8, buffer, 2);
  EXPECT_EQ(2, count);
  A->FreeBlob(2, r.data(), true, false);

  // A handle that is not (or no longer) open in this cursor.
  std::vector<Byte> stale = r;
  Integer bogus = -123456;
  std::memcpy(stale.data() + A->GetFieldDefinition(2)->Offset + 1, &bogus, 4);
  EXPECT_EQ(ROVADA_INVALIDBLOBHANDLE, EngineErrorCode([&] { A->GetBlob(2, stale.data(), false, count, 1, buffer, 0); }));
  EXPECT_EQ(ROVADA_INVALIDBLOBOFFSET,
            EngineErrorCode([&] { A->OpenBlob(2, stale.data(), false, size, false, false, kBlobOpenRead); }));
  EXPECT_EQ(ROVADA_NOTABLOB, EngineErrorCode([&] { A->OpenBlob(1, r.data(), false, size, false, false, 1); }));
  EXPECT_EQ("Miso", StoredValue(A, 1));
}

TEST_P(BlobTest, AFilterOnTheMemoReadsItsWholeValueAndLetsItGo) {
  const std::string many = Pattern(150, 'a');  // four blocks
  AppendWith(A, 1, "short");
  AppendWith(A, 2, many);
  AppendWith(A, 3, "");
  struct TCase {
    std::string Text;
    std::vector<Integer> Ids;
  } cases[] = {
      {"Memo = 'short'", {1}},
      {"Memo = '" + many + "'", {2}},
      {"Memo <> 'short' AND Id < 3", {2}},
      {"Memo LIKE '" + many.substr(0, 60) + "%'", {2}},
      {"Memo IS NULL", {3}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 40));
    TFilter* filter = nullptr;
    A->AddFilter(nullptr, c.Text, filter, false, false, false, false, {}, nullptr, false, nullptr);
    A->ActivateFilter(filter);
    std::vector<Integer> ids;
    std::vector<Byte> r(A->RecordSize, 0);
    A->SetToBegin();
    while (A->GetNextRecord(r.data()) == 0) {
      Integer id = 0;
      bool isNull = true;
      A->GetField(1, r.data(), isNull, &id);
      ids.push_back(id);
    }
    EXPECT_EQ(c.Ids, ids);
    EXPECT_TRUE(A->OpenBlobs.empty());
    A->DropFilter(filter);
  }
}

TEST_P(BlobTest, TheHundredAndTwentyNinthOpenBlobIsRefused) {
  AppendWith(A, 1, "x");
  std::vector<std::vector<Byte>> copies(129, RecordOf(A, 1));
  Integer size = 0;
  for (Integer i = 0; i < 128; ++i) A->OpenBlob(2, copies[i].data(), false, size, false, false, kBlobOpenRead);
  EXPECT_EQ(ROVADA_OPENBLOBLIMIT,
            EngineErrorCode([&] { A->OpenBlob(2, copies[128].data(), false, size, false, false, kBlobOpenRead); }));
  A->FreeAllBlobs(true, false);
  EXPECT_TRUE(A->OpenBlobs.empty());
}

TEST_P(BlobTest, OnlyTheLastOfSeveralFreesGivesTheRecordItsBlockBack) {
  AppendWith(A, 1, "Natto");
  std::vector<Byte> r = RecordOf(A, 1);
  Integer block = 0;
  bool isNull = true;
  A->GetField(2, r.data(), isNull, &block);
  Integer size = 0;
  A->OpenBlob(2, r.data(), false, size, false, false, kBlobOpenRead);
  Integer handle = 0;
  A->GetField(2, r.data(), isNull, &handle);
  ASSERT_LT(handle, 0);
  A->OpenBlob(2, r.data(), false, size, false, false, kBlobOpenRead);
  EXPECT_EQ(1u, A->OpenBlobs.size());
  EXPECT_EQ(5, size);

  A->FreeBlob(2, r.data(), true, false);
  Integer now = 0;
  A->GetField(2, r.data(), isNull, &now);
  EXPECT_EQ(handle, now);
  A->FreeBlob(2, r.data(), true, false);
  A->GetField(2, r.data(), isNull, &now);
  EXPECT_EQ(block, now);
  EXPECT_TRUE(A->OpenBlobs.empty());
}

TEST_P(BlobTest, ABlobRewrittenByAnotherCursorIsReadFreshOrRefusedWhenItsRecordIsGone) {
  AppendWith(A, 1, Pattern(120, 'a'));
  AppendWith(A, 2, Pattern(120, 'b'));
  std::vector<Byte> seen1 = RecordOf(A, 1);
  std::vector<Byte> seen2 = RecordOf(A, 2);

  TDataCursor* B = OpenCursor("Memo", Db());
  Rewrite(B, 1, Pattern(60, 'Z'));
  EXPECT_EQ(Pattern(60, 'Z'), ReadValue(A, seen1));

  std::vector<Byte> gone = RecordOf(B, 2);
  B->DeleteRecord(gone.data(), true);
  Integer size = 0;
  EXPECT_EQ(ROVADA_KEYORRECDELETED,
            EngineErrorCode([&] { A->OpenBlob(2, seen2.data(), false, size, false, false, kBlobOpenRead); }));
  EXPECT_TRUE(A->OpenBlobs.empty());  // the half-opened buffer is freed
}

// NULL written into the BLOB field of an edited record marks it NULL and keeps its reference whole, stamp
// and all: the record stays readable (also by a cursor opened afterwards) and can be deleted.
TEST_P(BlobTest, ANullWrittenIntoAnEditedBlobLeavesItsRecordReadableAndDeletable) {
  AppendWith(A, 1, Pattern(120, 'a'));
  AppendWith(A, 2, Pattern(10, 'b'));
  std::vector<Byte> r = RecordOf(A, 1);
  ASSERT_EQ(0, A->GetCurrentRecord(r.data(), true));
  A->PutField(2, r.data(), false, false, nullptr);
  A->ModifyRecord(r.data(), true, false, true);

  Cursors.clear();
  TDataCursor* c = OpenCursor("Memo", Db());
  std::vector<Byte> stored = RecordOf(c, 1);
  bool isNull = false;
  c->GetField(2, stored.data(), isNull, nullptr);
  EXPECT_TRUE(isNull);
  Integer size = -1;
  EXPECT_EQ(0, EngineErrorCode([&] { c->OpenBlob(2, stored.data(), false, size, false, false, kBlobOpenRead); }));
  c->FreeAllBlobs(true, false);
  stored = RecordOf(c, 1);
  EXPECT_EQ(0, EngineErrorCode([&] { c->DeleteRecord(stored.data(), true); }));
  EXPECT_EQ(std::vector<Integer>{2}, cursor_test::IdsInOrder(c, 0));
}

// A delete that fails on a damaged BLOB (its record's stamp no longer that of its first block) changes
// nothing: the record keeps its index entry, the count stays, and a later delete after repair works.
TEST_P(BlobTest, ADeleteThatFailsOnADamagedBlobLeavesTheRecordAndItsKeysInPlace) {
  for (Integer id = 1; id <= 3; ++id) AppendWith(A, id, Pattern(80, static_cast<char>('a' + id)));
  std::vector<Byte> r = RecordOf(A, 2);
  const Integer stamp = A->GetBlobStamp(r.data(), 2, false);
  ASSERT_EQ(0, A->GetCurrentRecord(r.data(), true));
  A->SetBlobStamp(r.data(), 2, false, stamp + 1000);
  A->ModifyRecord(r.data(), true, false, true);

  r = RecordOf(A, 2);
  EXPECT_EQ(ROVADA_MEMOCORRUPT, EngineErrorCode([&] { A->DeleteRecord(r.data(), true); }));
  EXPECT_TRUE(A->OpenBlobs.empty());
  EXPECT_EQ(3, A->GetRecordCount());
  EXPECT_EQ((std::vector<Integer>{1, 2, 3}), cursor_test::IdsInOrder(A, 0));
  TDataCursor* other = OpenCursor("Memo", Db());
  EXPECT_EQ((std::vector<Integer>{1, 2, 3}), cursor_test::IdsInOrder(other, 0));
  std::vector<Byte> key(A->RecordSize, 0);
  A->InitRecord(key.data());
  const Integer two = 2;
  A->PutField(1, key.data(), false, false, &two);
  std::vector<Byte> found(A->RecordSize, 0);
  EXPECT_TRUE(A->FindRecordByKey(key.data(), found.data()));

  // The stamp put back, the record goes.
  r = RecordOf(A, 2);
  ASSERT_EQ(0, A->GetCurrentRecord(r.data(), true));
  A->SetBlobStamp(r.data(), 2, false, stamp);
  A->ModifyRecord(r.data(), true, false, true);
  r = RecordOf(A, 2);
  A->DeleteRecord(r.data(), true);
  EXPECT_EQ((std::vector<Integer>{1, 3}), cursor_test::IdsInOrder(other, 0));
  EXPECT_EQ(Pattern(80, 'd'), StoredValue(A, 3));
}

TEST_P(BlobTest, ARecordAppendedIntoADeletedSlotNeverShowsTheOldValue) {
  AppendWith(A, 1, Pattern(200, 'a'));
  std::vector<Byte> r = RecordOf(A, 1);
  A->DeleteRecord(r.data(), true);

  AppendWith(A, 2, "");
  EXPECT_EQ("", StoredValue(A, 2));
  AppendWith(A, 3, Pattern(90, 'q'));
  EXPECT_EQ(Pattern(90, 'q'), StoredValue(A, 3));
  EXPECT_EQ("", StoredValue(A, 2));
  EXPECT_TRUE(A->OpenBlobs.empty());
}

TEST_P(BlobTest, AppendingARecordWhoseBlobCameFromAnotherRecordCopiesTheValue) {
  AppendWith(A, 1, Pattern(100, 'a'));
  // A copy of record 1 as a new record 2, its BLOB opened for writing and extended.
  std::vector<Byte> r = RecordOf(A, 1);
  Integer id = 2;
  A->PutField(1, r.data(), false, false, &id);
  TDataCursor::SetRecordLink(r.data(), 0);
  Integer size = 0;
  A->OpenBlob(2, r.data(), false, size, false, false, kBlobOpenWrite);
  A->PutBlob(2, r.data(), false, 3, "END", size);
  A->AppendRecord(r.data(), true, false, false, false, true);
  A->FreeAllBlobs(true, false);

  EXPECT_EQ(Pattern(100, 'a'), StoredValue(A, 1));
  EXPECT_EQ(Pattern(100, 'a') + "END", StoredValue(A, 2));
  Rewrite(A, 2, "two");
  EXPECT_EQ(Pattern(100, 'a'), StoredValue(A, 1));
}

TEST_P(BlobTest, CloningTheCurrentRecordCopiesItsBlobIntoANewBuffer) {
  AppendWith(A, 1, Pattern(70, 'c'));
  RecordOf(A, 1);
  std::vector<Byte> copy(A->RecordSize, 0);
  ASSERT_EQ(0, A->CloneCurrentRecord(copy.data()));
  Integer id = 2;
  A->PutField(1, copy.data(), false, false, &id);
  A->AppendRecord(copy.data(), true, false, false, false, true);
  A->FreeAllBlobs(true, false);
  Rewrite(A, 1, "one");
  EXPECT_EQ(Pattern(70, 'c'), StoredValue(A, 2));
}

// The total size in a chain's first block is believed only as far as the chain could hold it: a damaged size
// is refused before a buffer of that size is made, a chain that ends before its size is short.
TEST_P(BlobTest, AStoredSizeTheFileCannotHoldIsRefusedBeforeAnythingIsAllocated) {
  const struct {
    const char* Name;
    Integer Size;
    Integer Code;
  } cases[] = {
      {"1.8 GB", 1800000000, ROVADA_MEMOCORRUPT},
      {"negative", -5, ROVADA_MEMOCORRUPT},
      {"one byte more than the chain", 301, ROVADA_ENDOFBLOB},
  };
  Integer id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    AppendWith(A, ++id, Pattern(300, 'q'));
    std::vector<Byte> r = RecordOf(A, id);
    Integer firstBlock = 0;
    bool isNull = true;
    A->GetField(2, r.data(), isNull, &firstBlock);
    TBlock* block = nullptr;
    ASSERT_TRUE(A->Table->GetBlock(nullptr, firstBlock, block, false));
    block->SetBlobSize(c.Size);
    A->Table->ReleaseBlock(block);
    A->Table->FlushBuffers();
    TDataCursor* reader = OpenCursor("Memo", Db());
    std::vector<Byte> seen = RecordOf(reader, id);
    Integer size = 0;
    EXPECT_EQ(c.Code,
              EngineErrorCode([&] { reader->OpenBlob(2, seen.data(), false, size, false, false, kBlobOpenRead); }));
  }
}

INSTANTIATE_TEST_SUITE_P(FolderAndMemory, BlobTest, ::testing::Bool());

}  // namespace
