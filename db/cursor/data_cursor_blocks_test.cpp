// Tests of the record blocks: block reads from every start, in both directions and in every order (indexes,
// physical order, a filter) against single-record navigation; refresh, add, update and delete blocks with
// their status bytes; and the requests of a remote cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"

namespace {

using cursor_test::Field;

constexpr Integer kRecords = 14;

// Items: Id, Name (ByName, not unique), Memo; ById is unique. Ids 1..14 with every fifth deleted again.
class BlockTest : public cursor_test::CursorTest {
 protected:
  // The names follow from (id * 7) % 5: 1 gives 'c', 2 'e', 3 'b', 4 'd', 5 'a', and then they
  // repeat. Deleting 5 and 10 takes away both 'a' records. Twelve remain, three under each of four
  // names, so ByName has equal keys to step through, and physical order has had records removed
  // from its middle.
  void SetUp() override {
    cursor_test::TTableSpec spec;
    spec.Fields = {Field(1, "Id", ftInteger), Field(2, "Name", ftString, 10), Field(3, "Memo", ftBlob, 0, fstMemo)};
    spec.Secondary = {cursor_test::Index("ByName", {2}), cursor_test::Index("ById", {1}, true)};
    spec.IndexPageSize = 1024;
    MakeTable("Items", spec, MemoryDatabase);
    C = OpenCursor("Items", MemoryDatabase);
    for (Integer id = 1; id <= kRecords; ++id) Append(id, std::string(1, static_cast<char>('a' + (id * 7) % 5)), "memo " + std::to_string(id));
    for (Integer id = 5; id <= kRecords; id += 5) DeleteId(id);
  }

  // Builds the record in a buffer without storing it. The name is copied into a zeroed buffer of
  // the field's PhysicalSize with no length check, so it must be short enough for the field.
  std::vector<Byte> RecordOf(Integer Id, const std::string& Name) {
    std::vector<Byte> r(C->RecordSize, 0);
    C->InitRecord(r.data());
    C->PutField(1, r.data(), false, false, &Id);
    std::vector<char> text(C->GetFieldDefinition(2)->PhysicalSize, 0);
    std::memcpy(text.data(), Name.data(), Name.size());
    C->PutField(2, r.data(), false, false, text.data());
    return r;
  }

  void Append(Integer Id, const std::string& Name, const std::string& Memo) {
    std::vector<Byte> r = RecordOf(Id, Name);
    Integer size = 0;
    // The memo is opened and written on the record buffer before AppendRecord, so that the record
    // goes in together with its BLOB. FreeAllBlobs then closes what was opened, and later checks
    // that OpenBlobs is empty start from a clean state.
    C->OpenBlob(3, r.data(), false, size, false, false, kBlobOpenWrite);
    C->PutBlob(3, r.data(), false, static_cast<Integer>(Memo.size()), Memo.data(), 0);
    C->AppendRecord(r.data(), true, false, false, false, true);
    C->FreeAllBlobs(true, false);
  }

  // Positions on the record of Id in C's order and gives its record.
  std::vector<Byte> Find(TDataCursor* Cursor, Integer Id) {
    // Callers rely on the position this leaves: they take a bookmark or delete right after it. It
    // walks from the beginning, so it works in whatever index or filter is set, but a record
    // hidden by the filter is not found. A miss is recorded as a failure and the test runs on.
    std::vector<Byte> r(Cursor->RecordSize);
    Cursor->SetToBegin();
    while (Cursor->GetNextRecord(r.data()) == ROVADA_NONE) {
      if (IdOf(r.data()) == Id) return r;
    }
    ADD_FAILURE() << "no record " << Id;
    return r;
  }

  void DeleteId(Integer Id) {
    // Leaves C where the deletion puts it, so a test that needs a certain position has to set it
    // again afterwards.
    std::vector<Byte> r = Find(C, Id);
    C->DeleteRecord(r.data(), true);
  }

  Integer IdOf(const Byte* Record) {
    // Reads the field through C even for records fetched by another cursor, which works because
    // those cursors are open on the same table.
    Integer id = 0;
    bool isNull = false;
    C->GetField(1, Record, isNull, &id);
    return id;
  }

  std::string MemoOf(TDataCursor* Cursor, Integer Id) {
    std::vector<Byte> r = Find(Cursor, Id);
    // OpenBlob reports the length in size, which then sets the size of the string. An empty memo
    // skips GetBlob, as there is nothing to fetch. FreeBlob at the end keeps the helper from
    // leaving an open BLOB that a later check would count.
    Integer size = 0;
    Cursor->OpenBlob(3, r.data(), false, size, false, false, kBlobOpenRead);
    std::string memo(static_cast<size_t>(size), '\0');
    Integer count = 0;
    if (size > 0) Cursor->GetBlob(3, r.data(), false, count, size, &memo[0], 0);
    Cursor->FreeBlob(3, r.data(), true, false);
    return memo;
  }

  // What single-record navigation gives: up to Count records from the position (Forward or backward, the
  // result kept in the order a backward block holds them: ascending).
  struct TSteps {
    std::vector<Integer> Ids;
    std::vector<std::string> Bookmarks;
    // Stays ROVADA_NONE when the full Count was reached, even on the last record, just as a block
    // that fills exactly does.
    Word Result = ROVADA_NONE;
  };
  TSteps Step(TDataCursor* Cursor, bool Forward, Integer Count) {
    TSteps s;
    std::vector<Byte> r(Cursor->RecordSize);
    std::string bookmark(static_cast<size_t>(Cursor->GetKeySize()), '\0');
    for (Integer i = 0; i < Count; ++i) {
      // An end reached early stops the loop and becomes the result; the records gathered before it
      // are kept, as in a short block.
      const Word result = Forward ? Cursor->GetNextRecord(r.data()) : Cursor->GetPriorRecord(r.data());
      if (result != ROVADA_NONE) {
        s.Result = result;
        break;
      }
      Cursor->GetBookmark(reinterpret_cast<Byte*>(&bookmark[0]));
      s.Ids.push_back(IdOf(r.data()));
      s.Bookmarks.push_back(bookmark);
    }
    // Stepping back two from Id 4 meets 3 and then 2. Reversed, that is 2, 3, the order
    // FillBlockBackward leaves in its arrays. The bookmarks are turned round too, so that they
    // still match their Ids.
    if (!Forward) {
      std::reverse(s.Ids.begin(), s.Ids.end());
      std::reverse(s.Bookmarks.begin(), s.Bookmarks.end());
    }
    return s;
  }

  // Runs one block read and unpacks it into the form Step gives, so the two can be compared
  // directly. Read takes the count, the records and the bookmarks in that order; calls whose own
  // parameters are ordered differently swap them in their lambda.
  TSteps Block(TDataCursor* Cursor, Integer Count, const std::function<Word(Integer&, Byte*, Byte*)>& Read) {
    // One byte more than the room announced. It keeps its 0xEE unless the call writes too far,
    // which the checks at the end look for.
    std::vector<Byte> records(static_cast<size_t>(Count) * Cursor->RecordSize + 1, 0xEE);
    std::vector<Byte> bookmarks(static_cast<size_t>(Count) * Cursor->GetKeySize() + 1, 0xEE);
    // Goes in as the room and comes back as the number filled, the convention of the Fill methods.
    Integer got = Count;
    TSteps s;
    s.Result = Read(got, records.data(), bookmarks.data());
    EXPECT_LE(got, Count);
    for (Integer i = 0; i < got; ++i) {
      s.Ids.push_back(IdOf(records.data() + static_cast<size_t>(i) * Cursor->RecordSize));
      s.Bookmarks.emplace_back(reinterpret_cast<const char*>(bookmarks.data()) + static_cast<size_t>(i) * Cursor->GetKeySize(),
                               static_cast<size_t>(Cursor->GetKeySize()));
    }
    // Nothing is written past the room the call was given.
    EXPECT_EQ(0xEE, records.back());
    EXPECT_EQ(0xEE, bookmarks.back());
    return s;
  }

  // Puts the cursor K records after the beginning (Forward) or before the end.
  void Place(TDataCursor* Cursor, bool Forward, Integer K) {
    if (Forward) {
      Cursor->SetToBegin();
    } else {
      Cursor->SetToEnd();
    }
    std::vector<Byte> r(Cursor->RecordSize);
    // Results are ignored on purpose: a K greater than the number of records runs the cursor off
    // the end, and the tests use that as a starting position too.
    for (Integer i = 0; i < K; ++i) Forward ? Cursor->GetNextRecord(r.data()) : Cursor->GetPriorRecord(r.data());
  }

  std::vector<Byte> FieldBlock(Integer Id, const std::string& Name, const TFieldBlockBlob* Memo) {
    // Packs the entries as ApplyFieldBlock reads them: Id in bytes 0 to 4, Name in 5 to 16, Memo
    // in 17 to 25, 26 bytes in all. The block starts zeroed, which pads the name. Without a Memo
    // its flag, length and handle are 0, and a write of the block empties that BLOB.
    std::vector<Byte> block(static_cast<size_t>(C->GetFieldBlockSize()), 0);
    block[0] = 1;
    std::memcpy(&block[1], &Id, 4);
    block[5] = 1;
    std::memcpy(&block[6], Name.data(), Name.size());
    // Past the Id entry (1 + 4) and the Name entry (1 + 11), so at byte 17.
    Byte* memo = block.data() + 1 + 4 + 1 + 11;
    memo[0] = Memo != nullptr ? 1 : 0;
    const Integer length = Memo != nullptr ? Memo->Length : 0;
    const LongWord handle = Memo != nullptr ? Memo->Handle() : 0;
    std::memcpy(memo + 1, &length, 4);
    std::memcpy(memo + 5, &handle, 4);
    return block;
  }

  // Reads what SetStatus puts after the status byte. In a record with status 0 the same bytes are
  // ordinary record data.
  static Integer CodeOf(const std::vector<Byte>& Record) {
    Integer code = 0;
    std::memcpy(&code, Record.data() + 1, 4);
    return code;
  }

  TDataCursor* C = nullptr;
};

// Two cursors on one table are set to the same order and position; one steps record by record, the
// other reads a block, and Ids, bookmarks and results must agree. The single steps serve as the
// reference, so no expected lists are written out.
TEST_F(BlockTest, BlockReadsFromEveryStartGiveWhatSingleStepsGive) {
  TDataCursor* other = OpenCursor("Items", MemoryDatabase);
  struct TOrder {
    const char* Name;
    Integer Slot;
    const char* Filter;
  };
  // The slot numbers go to SetIndexNo: 0 is the primary order, 1 and 2 the secondary indexes as
  // SetUp lists them, 255 physical order. The filter leaves Ids 4, 6, 7, 8, 9 and 11, since 5 and
  // 10 were deleted.
  const TOrder orders[] = {{"primary", 0, ""}, {"by name", 1, ""}, {"by id", 2, ""}, {"physical", 255, ""},
                           {"filtered", 1, "Id > 3 AND Id < 12"}};
  for (const TOrder& o : orders) {
    for (TDataCursor* cursor : {C, other}) {
      cursor->DropAllFilters();
      cursor->SetIndexNo(o.Slot);
      if (*o.Filter != 0) {
        TFilter* filter = nullptr;
        cursor->AddFilter(nullptr, o.Filter, filter, false, false, false, false, {}, nullptr, false, nullptr);
        cursor->ActivateFilter(filter);
      }
    }
    // SetToBegin runs before the steps through the comma operator. A limit of 100 is more than the
    // table holds, so this counts what the order shows: 12 records, or 6 under the filter.
    const Integer visible = static_cast<Integer>(Step((other->SetToBegin(), other), true, 100).Ids.size());
    // One record, a few, and more than the table holds, so that both full and short blocks occur.
    for (const Integer count : {1, 3, 50}) {
      for (const bool forward : {true, false}) {
        // 0 starts on the crack before the first record, visible on the last record, and visible +
        // 1 beyond it. The last two must give empty blocks.
        for (Integer k = 0; k <= visible + 1; ++k) {
          SCOPED_TRACE(testing::Message() << o.Name << ", " << count << (forward ? " forward" : " backward")
                                          << " after " << k);
          Place(C, forward, k);
          Place(other, forward, k);
          const TSteps want = Step(other, forward, count);
          const TSteps got = Block(C, count, [&](Integer& N, Byte* R, Byte* B) {
            return forward ? C->ReadNextRecordBlock(N, R, B) : C->ReadPriorRecordBlock(N, R, B);
          });
          EXPECT_EQ(want.Ids, got.Ids);
          EXPECT_EQ(want.Bookmarks, got.Bookmarks);
          EXPECT_EQ(want.Result, got.Result);
          // Both stand in the same place afterwards.
          EXPECT_EQ(Step(other, forward, 1).Ids, Step(C, forward, 1).Ids);
        }
        // From the ends, wherever the cursor stood.
        Place(C, !forward, 2);
        Place(other, forward, 0);
        const TSteps want = Step(other, forward, count);
        const TSteps got = Block(C, count, [&](Integer& N, Byte* R, Byte* B) {
          return forward ? C->ReadFirstRecordBlock(N, R, B) : C->ReadLastRecordBlock(N, R, B);
        });
        EXPECT_EQ(want.Ids, got.Ids) << o.Name << (forward ? " first" : " last");
        EXPECT_EQ(want.Result, got.Result) << o.Name;
      }
      // From every record number, and from every bookmark at offsets 0 to 2.
      for (Integer n = 1; n <= visible + 1; ++n) {
        SCOPED_TRACE(testing::Message() << o.Name << ", " << count << " from record " << n);
        // Record n is the one SetToRecNo gives: the first visible one from the n-th key of the order on.
        other->SetToRecNo(n);
        TSteps want;
        std::vector<Byte> current(other->RecordSize);
        // The result picks one of three expectations: the cursor stands on a record, before the
        // first one, or past the end.
        const Word at = other->GetCurrentRecord(current.data(), false);
        if (at == ROVADA_NONE) {
          want.Ids.push_back(IdOf(current.data()));
          // The current record already fills one place, so count - 1 steps remain. With count 1 no
          // step is made and the result stays ROVADA_NONE, as for a full block.
          const TSteps rest = Step(other, true, count - 1);
          want.Ids.insert(want.Ids.end(), rest.Ids.begin(), rest.Ids.end());
          want.Result = rest.Result;
        } else if (at == ROVADA_BOF) {
          // Every record from the n-th key on is hidden before the first visible one.
          want = Step(other, true, count);
        } else {
          want.Result = ROVADA_EOF;
        }
        const TSteps got = Block(C, count, [&](Integer& N, Byte* R, Byte* B) { return C->ReadAbsoluteRecordBlock(n, N, B, R); });
        EXPECT_EQ(want.Ids, got.Ids);
        EXPECT_EQ(want.Result, got.Result);
        // The number visible + 1 tests a read past the end, but there is no such record to take a
        // bookmark from.
        if (n > visible) continue;
        Place(other, true, n);
        std::string bookmark(static_cast<size_t>(other->GetKeySize()), '\0');
        other->GetBookmark(reinterpret_cast<Byte*>(&bookmark[0]));
        for (Integer offset = 0; offset <= 2; ++offset) {
          // The step that follows goes one further, so the first record compared is number n +
          // offset. For n = 3 and offset 2, other is placed on the fourth record and the expected
          // Ids begin with the fifth. For n = 1 and offset 0 it stays at the beginning, and they
          // begin with the bookmarked record itself.
          Place(other, true, std::min(n + offset - 1, visible + 1));
          const TSteps from = Step(other, true, count);
          const TSteps block = Block(C, count, [&](Integer& N, Byte* R, Byte* B) {
            return C->ReadBookmarkRecordBlock(offset, reinterpret_cast<const Byte*>(bookmark.data()), R, B, N, true);
          });
          EXPECT_EQ(from.Ids, block.Ids) << "offset " << offset;
          // Restored: the cursor stands on the bookmarked record again.
          std::string now(bookmark.size(), '\0');
          C->GetBookmark(reinterpret_cast<Byte*>(&now[0]));
          EXPECT_EQ(bookmark, now);
        }
      }
    }
  }
}

// An offset that leads past the last record gives an empty block in every order; one that leads to the last
// record gives that record alone.
TEST_F(BlockTest, ABookmarkBlockFromPastTheEndIsEmptyInEveryOrder) {
  struct TOrder {
    const char* Name;
    Integer Slot;
    const char* Filter;
  };
  const TOrder orders[] = {{"primary", 0, ""}, {"by name", 1, ""}, {"physical", 255, ""},
                           {"filtered physical", 255, "Id > 3"}, {"filtered", 2, "Id > 3"}};
  for (const TOrder& o : orders) {
    C->DropAllFilters();
    C->SetIndexNo(o.Slot);
    if (*o.Filter != 0) {
      TFilter* filter = nullptr;
      C->AddFilter(nullptr, o.Filter, filter, false, false, false, false, {}, nullptr, false, nullptr);
      C->ActivateFilter(filter);
    }
    // Taken anew in each order, because the last Id and the number of visible records depend on
    // the index and the filter.
    const std::vector<Integer> all = Step((C->SetToBegin(), C), true, 100).Ids;
    const Integer visible = static_cast<Integer>(all.size());
    Place(C, true, 2);
    std::vector<Byte> bookmark(C->GetKeySize());
    C->GetBookmark(bookmark.data());
    // The block starts Offset records after the bookmarked second record.
    for (const Integer offset : {visible - 2, visible - 1, visible, visible + 3, 1000}) {
      SCOPED_TRACE(testing::Message() << o.Name << ", offset " << offset);
      const TSteps block = Block(C, 4, [&](Integer& N, Byte* R, Byte* B) {
        return C->ReadBookmarkRecordBlock(offset, bookmark.data(), R, B, N, false);
      });
      // Just the first offset has a record to give. Its block is short as well, with one of four
      // places filled, so ROVADA_EOF is expected in both cases.
      const std::vector<Integer> want =
          offset == visible - 2 ? std::vector<Integer>{all.back()} : std::vector<Integer>{};
      EXPECT_EQ(want, block.Ids);
      EXPECT_EQ(ROVADA_EOF, block.Result);
    }
  }
}

TEST_F(BlockTest, ShortBlocksAtTheEndsAndAMissingBookmark) {
  C->SetIndexNo(2);
  Integer count = 10;
  std::vector<Byte> records(10 * C->RecordSize), bookmarks(10 * C->GetKeySize());
  Place(C, true, 4);  // on Id 4
  // The backward fill puts 3, 2 and 1 into slots 9, 8 and 7 of the ten, then moves them to 0 to 2.
  // The checks on slots 0 and 2 would fail if they stayed at the end or came in reverse.
  EXPECT_EQ(ROVADA_BOF, C->ReadPriorRecordBlock(count, records.data(), bookmarks.data()));
  ASSERT_EQ(3, count);  // Ids 1, 2, 3 before the position, at the start of the arrays
  EXPECT_EQ(1, IdOf(records.data()));
  EXPECT_EQ(3, IdOf(records.data() + 2 * C->RecordSize));

  std::vector<Byte> gone = Find(C, 3);
  std::vector<Byte> bookmark(C->GetKeySize());
  // Relies on Find having left C on Id 3. The bookmark must be taken before the deletion, as it is
  // meant to lead to a record that no longer exists.
  C->GetBookmark(bookmark.data());
  C->DeleteRecord(gone.data(), true);
  count = 5;
  EXPECT_EQ(ROVADA_EOF, C->ReadBookmarkRecordBlock(1, bookmark.data(), records.data(), bookmarks.data(), count, false));
  EXPECT_EQ(0, count);

  TDataCursor* empty = nullptr;
  {
    cursor_test::TTableSpec spec;
    spec.Fields = {Field(1, "Id", ftInteger)};
    MakeTable("Empty", spec, MemoryDatabase);
    empty = OpenCursor("Empty", MemoryDatabase);
  }
  // Nonzero on entry, so the 0 expected below has to come from the call. An empty table gives the
  // end result at the first slot.
  count = 4;
  EXPECT_EQ(ROVADA_EOF, empty->ReadFirstRecordBlock(count, records.data(), bookmarks.data()));
  EXPECT_EQ(0, count);
}

TEST_F(BlockTest, RefreshMarksAGoneRecordAndRereadsTheOthers) {
  C->SetIndexNo(2);
  TDataCursor* writer = OpenCursor("Items", MemoryDatabase);
  const Integer ids[] = {2, 3, 4};
  const Integer rs = C->RecordSize, ks = C->GetKeySize();
  // Filled before the other cursor changes anything, so they stand for what a client still shows
  // while the table moves on.
  std::vector<Byte> records(3 * rs), bookmarks(3 * ks);
  for (Integer i = 0; i < 3; ++i) {
    const std::vector<Byte> r = Find(C, ids[i]);
    std::memcpy(records.data() + i * rs, r.data(), rs);
    C->GetBookmark(bookmarks.data() + i * ks);
  }
  // Another cursor renames record 2 and deletes record 3; a new record takes record 3's slot.
  writer->SetIndexNo(2);
  std::vector<Byte> r = Find(writer, 2);
  std::vector<Byte> changed = r;
  char name[11] = "zz";
  writer->PutField(2, changed.data(), false, false, name);
  // Reads the record with the lock flag set, as UpdateRecordBlock does before it calls
  // ModifyRecord. It goes into r, so the new name in changed is not overwritten.
  writer->GetCurrentRecord(r.data(), true);
  writer->ModifyRecord(changed.data(), true, false, true);
  r = Find(writer, 3);
  writer->DeleteRecord(r.data(), true);
  // Has the same Id as the deleted record, so under ById the old bookmark leads to it. The record
  // IDs are then what tells the two apart in FindBlockRecord.
  std::vector<Byte> taker = RecordOf(3, "q");
  writer->AppendRecord(taker.data(), true, false, false, false, true);

  C->RefreshRecordBlock(3, records.data(), bookmarks.data());
  EXPECT_EQ(0, records[0]);
  char got[11] = {};
  bool isNull = false;
  C->GetField(2, records.data(), isNull, got);
  EXPECT_STREQ("zz", got);
  // Id 3 now names another record (a new RecordID): the slot reports it gone.
  std::vector<Byte> second(records.begin() + rs, records.begin() + 2 * rs);
  EXPECT_EQ(1, second[0]);
  EXPECT_EQ(ROVADA_KEYORRECDELETED, CodeOf(second));
  // The slot after the gone one was still read again, so a gone record does not end the loop.
  EXPECT_EQ(0, records[2 * rs]);
  EXPECT_EQ(4, IdOf(records.data() + 2 * rs));
}

TEST_F(BlockTest, AddAndUpdateWriteTheFieldBlockWithItsBlobsAndReportFailuresPerRecord) {
  C->SetIndexNo(2);
  const std::string text = "献立のメモ";
  // The field block carries just the handle, so this object has to live until the call returns.
  // The length is in bytes, not characters, which matters for this text.
  TFieldBlockBlob memo(text.data(), static_cast<Integer>(text.size()));
  std::vector<Byte> record(C->RecordSize, 0);
  std::vector<Byte> bookmark(C->GetKeySize(), 0);
  // Starts at a value no successful call gives, so that the 1 expected below must have been
  // written by the call.
  Integer count = -1;
  std::vector<Byte> block = FieldBlock(40, "new", &memo);
  C->AddRecordBlock(count, block.data(), bookmark.data(), record.data());
  EXPECT_EQ(1, count);
  EXPECT_EQ(0, record[0]);
  EXPECT_EQ(40, IdOf(record.data()));
  EXPECT_EQ(text, MemoOf(C, 40));
  EXPECT_TRUE(C->OpenBlobs.empty());

  // A duplicate Id: status 2 with 9729, nothing added.
  const Integer before = C->GetRecordCount();
  std::vector<Byte> again(C->RecordSize, 0);
  block = FieldBlock(40, "dup", &memo);
  C->AddRecordBlock(count, block.data(), bookmark.data(), again.data());
  EXPECT_EQ(0, count);
  EXPECT_EQ(2, again[0]);
  EXPECT_EQ(ROVADA_KEYVIOL, CodeOf(again));
  // The failed record must not stay behind half added, and the BLOB opened for it must be closed
  // again.
  EXPECT_EQ(before, C->GetRecordCount());
  EXPECT_TRUE(C->OpenBlobs.empty());

  // An update replaces the fields and the memo of the bookmarked record only.
  C->SetToBookmark(bookmark.data(), false, false);
  C->GetCurrentRecord(record.data(), false);
  const std::string changed = "変更";
  TFieldBlockBlob memo2(changed.data(), static_cast<Integer>(changed.size()));
  // Changes the Id from 40 to 41 and with it the key in ById. The update returns a fresh bookmark
  // in the same buffer, and the next SetToBookmark depends on that.
  block = FieldBlock(41, "upd", &memo2);
  C->UpdateRecordBlock(count, block.data(), bookmark.data(), record.data());
  EXPECT_EQ(1, count);
  EXPECT_EQ(0, record[0]);
  EXPECT_EQ(41, IdOf(record.data()));
  EXPECT_EQ(changed, MemoOf(C, 41));
  // A failing update (a duplicate Id) gives status 2 and leaves no record lock behind.
  C->SetToBookmark(bookmark.data(), false, false);
  C->GetCurrentRecord(record.data(), false);
  // Taken before the call that fails, because the lock check needs the number of the record the
  // update had locked, wherever the cursor stands afterwards.
  const Integer physical = C->GetPhysicalRecordNo();
  // Id 2 is taken, so the unique index refuses the write. The block has no memo, so
  // ApplyFieldBlock empties the BLOB in the buffer before ModifyRecord fails; the final check
  // shows that the stored memo survived.
  block = FieldBlock(2, "upd", nullptr);
  C->UpdateRecordBlock(count, block.data(), bookmark.data(), record.data());
  EXPECT_EQ(0, count);
  EXPECT_EQ(2, record[0]);
  EXPECT_EQ(ROVADA_KEYVIOL, CodeOf(record));
  EXPECT_FALSE(C->Table->IsRecordLocked(physical));
  EXPECT_EQ(changed, MemoOf(C, 41));
}

TEST_F(BlockTest, DeleteCountsWhatWentAndMarksWhatWasGone) {
  C->SetIndexNo(2);
  const Integer rs = C->RecordSize, ks = C->GetKeySize();
  std::vector<Byte> records(3 * rs), bookmarks(3 * ks);
  const Integer ids[] = {1, 2, 3};
  for (Integer i = 0; i < 3; ++i) {
    const std::vector<Byte> r = Find(C, ids[i]);
    std::memcpy(records.data() + i * rs, r.data(), rs);
    C->GetBookmark(bookmarks.data() + i * ks);
  }
  // Removes the middle record after its bookmark was saved, so the block meets a record that is
  // gone between two that still exist.
  DeleteId(2);
  Integer deleted = -1;
  C->DeleteRecordBlock(3, deleted, bookmarks.data(), records.data());
  EXPECT_EQ(2, deleted);
  // Status 1 in the three records alike: the first and third were deleted by this call, the second
  // was gone before it. The count of 2 and the error code in the second make the difference.
  EXPECT_EQ(1, records[0]);
  EXPECT_EQ(1, records[rs]);
  EXPECT_EQ(ROVADA_KEYORRECDELETED, CodeOf(std::vector<Byte>(records.begin() + rs, records.begin() + 2 * rs)));
  EXPECT_EQ(1, records[2 * rs]);
  C->SetToBegin();
  for (Integer id : cursor_test::NextIds(C)) EXPECT_GT(id, 3);
}

// ---- The remote requests ----

class RemoteBlockTest : public cursor_test::RemoteTest {
 protected:
  // Id (NULL byte at 25) and Memo (NULL byte at 30, reference and stamp after it): 39 bytes.
  RemoteBlockTest() {
    TCursorField fields[2];
    static_cast<TFieldDescriptor&>(fields[0]) = Field(1, "Id", ftInteger);
    fields[0].PhysicalSize = 4;
    fields[0].Offset = 25;
    static_cast<TFieldDescriptor&>(fields[1]) = Field(2, "Memo", ftBlob, 0, fstMemo);
    fields[1].PhysicalSize = 8;
    fields[1].Offset = 30;
    // The layout is set by hand, since no table is opened in these tests. Record and key sizes
    // matter beyond the fields: they decide how many bytes a reply must hold for a given count.
    Cursor->SetFieldDefinitions(2, fields);
    Cursor->RecordSize = 39;
    Cursor->KeySize = 6;
    Cursor->ActiveIndex = 0;
  }
  static std::vector<std::string> Position() { return PositionItems(kMaxKeyLength); }
};

TEST_F(RemoteBlockTest, ReadsSendTheirItemsAndTakeOnlyWhatFitsTheRoomAsked) {
  const Integer rs = Cursor->RecordSize;
  // A block reply holds the result, the position items, the number of records, the records and
  // then the bookmarks. Two records take 2 * 39 = 78 bytes and their bookmarks 2 * 6 = 12.
  std::vector<std::string> reply = {F::WordItem(ROVADA_EOF)};
  for (const std::string& p : Position()) reply.push_back(p);
  reply.push_back(F::IntegerItem(2));
  reply.push_back(std::string(static_cast<size_t>(2 * rs), 'r'));
  reply.push_back(std::string(12, 'b'));
  Channel->Replies.push_back({0, 0, reply});
  std::vector<Byte> records(3 * rs), bookmarks(3 * 6);
  Integer count = 3;
  EXPECT_EQ(ROVADA_EOF, Cursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data()));
  EXPECT_EQ(2, count);
  EXPECT_EQ('r', records[0]);
  // The last byte of the second bookmark, so both were copied and not just the first.
  EXPECT_EQ('b', bookmarks[11]);
  ASSERT_EQ(1u, Channel->Requests.size());
  EXPECT_EQ(1290, Channel->Requests[0].Code);
  EXPECT_EQ((std::vector<std::string>{F::IntegerItem(5), F::IntegerItem(3)}), Channel->Requests[0].Items);

  // The bookmark read sends offset, bookmark, restore flag and count; its reply has the bookmarks first.
  reply[reply.size() - 2] = std::string(12, 'b');
  reply.back() = std::string(static_cast<size_t>(2 * rs), 'r');
  Channel->Replies.push_back({0, 0, reply});
  count = 3;
  const Byte bookmark[6] = {1, 2, 3, 4, 5, 6};
  Cursor->ReadBookmarkRecordBlock(2, bookmark, records.data(), bookmarks.data(), count, true);
  EXPECT_EQ(2, count);
  EXPECT_EQ(1320, Channel->Requests[1].Code);
  EXPECT_EQ((std::vector<std::string>{F::IntegerItem(5), F::IntegerItem(2),
                                      std::string(reinterpret_cast<const char*>(bookmark), 6), F::ByteItem(1),
                                      F::IntegerItem(3)}),
            Channel->Requests[1].Items);

  // More records than asked for is a damaged reply.
  reply = {F::WordItem(0)};
  for (const std::string& p : Position()) reply.push_back(p);
  // The lengths below agree with four records, so the reply is consistent in itself. What is wrong
  // is that four are more than the three the arrays have room for.
  reply.push_back(F::IntegerItem(4));
  reply.push_back(std::string(static_cast<size_t>(4 * rs), 'r'));
  reply.push_back(std::string(24, 'b'));
  Channel->Replies.push_back({0, 0, reply});
  count = 3;
  EXPECT_EQ(ROVADA_UNCOMPRESS, cursor_test::EngineErrorCode([&] { Cursor->ReadNextRecordBlock(count, records.data(), bookmarks.data()); }));
}

TEST_F(RemoteBlockTest, AWriteSendsEachFieldEntryAndTheBlobContentsAsTheirOwnItems) {
  const Integer rs = Cursor->RecordSize;
  const std::string text = "メモ";
  TFieldBlockBlob memo(text.data(), static_cast<Integer>(text.size()));
  std::vector<Byte> block(static_cast<size_t>(Cursor->GetFieldBlockSize()), 0);
  // The Id entry takes 1 + 4 bytes and the memo entry 9, so the memo's flag is at 5, its length at
  // 6 and its handle at 10.
  ASSERT_EQ(5u + 9u, block.size());
  block[0] = 1;
  const Integer id = 9;
  std::memcpy(&block[1], &id, 4);
  block[5] = 1;
  const Integer length = memo.Length;
  const LongWord handle = memo.Handle();
  std::memcpy(&block[6], &length, 4);
  std::memcpy(&block[10], &handle, 4);
  std::vector<Byte> record(rs, 0), bookmark(6, 0);
  // Unlike the reply to a block read, this one has no result in front: the position comes first,
  // then the count, the record and its bookmark.
  std::vector<std::string> reply = Position();
  reply.push_back(F::IntegerItem(1));
  reply.push_back(std::string(static_cast<size_t>(rs), 'n'));
  reply.push_back(std::string(6, 'k'));
  Channel->Replies.push_back({0, 0, reply});
  Integer count = 0;
  Cursor->AddRecordBlock(count, block.data(), bookmark.data(), record.data());
  EXPECT_EQ(1, count);
  EXPECT_EQ('n', record[0]);
  EXPECT_EQ('k', bookmark[5]);
  ASSERT_EQ(1u, Channel->Requests.size());
  EXPECT_EQ(1340, Channel->Requests[0].Code);
  const std::vector<std::string>& items = Channel->Requests[0].Items;
  // The two field entries are items 3 and 4, cut from the block unchanged, and the memo's bytes
  // follow as item 5. The contents have to travel themselves, as a handle means something just in
  // the process that made it.
  ASSERT_EQ(6u, items.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[0]), 5), items[3]);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[5]), 9), items[4]);
  EXPECT_EQ(text, items[5]);

  // An entry that names no contents is refused before anything is sent.
  const LongWord stale = 0x7FFFFFF0;
  std::memcpy(&block[10], &stale, 4);
  EXPECT_EQ(ROVADA_INVALIDBLOBHANDLE, cursor_test::EngineErrorCode([&] {
              Cursor->UpdateRecordBlock(count, block.data(), bookmark.data(), record.data());
            }));
}

}  // namespace
