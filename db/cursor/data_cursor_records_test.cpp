// Record reading and writing of the cursor: appends, modifies and deletes checked against a model of the
// table by walking every index, refused writes that must leave nothing behind, change detection between
// cursors, and the trigger and record-error hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_directory.h"
#include "db/storage/data_file.h"
#include "db/storage/lock_file.h"
#include "platform/rtl/exceptions.h"

namespace {

using cursor_test::EngineErrorCode;
using cursor_test::EngineErrorInfo;

// Field 1 "Id" integer (primary, unique), 2 "Code" string of 10 (secondary "ByCode", unique), 3 "Grp"
// integer (secondary "ByGrp", not unique).
struct TRow {
  Integer Id = 0;
  std::string Code;
  Integer Grp = 0;
  Integer RecordID = 0;
  Integer Physical = 0;
};

constexpr Integer kPhysicalOrder = 255;

class RecordsTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MakeTable("Shokuhin", Spec(), Db());
    A = OpenCursor("Shokuhin", Db());
  }

  static cursor_test::TTableSpec Spec() {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Code", ftString, 10),
                   cursor_test::Field(3, "Grp", ftInteger)};
    spec.Primary = cursor_test::Index("", {1}, true);
    spec.Secondary = {cursor_test::Index("ByCode", {2}, true), cursor_test::Index("ByGrp", {3})};
    spec.IndexPageSize = 1024;  // small pages: a few hundred records already split every index
    return spec;
  }

  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  // Counts the waits for a lock while it stands.
  struct TLockWaits {
    Integer Count = 0;
    TLockWaitRoutine Previous;
    TLockWaits() : Previous(SetLockWaitRoutine([this](Integer) { ++Count; })) {}
    ~TLockWaits() { SetLockWaitRoutine(Previous); }
    TLockWaits(const TLockWaits&) = delete;
    TLockWaits& operator=(const TLockWaits&) = delete;
  };

  // Table "Big" of 600 records with a cache of one index page, so that every search reads its pages from the
  // file: Mine appended them and walks the primary index, Other is a cursor on it of another session.
  void OpenBigTableOfOneCachedIndexPage(TDataCursor*& Mine, TDataCursor*& Other) {
    TStorageSettings settings = Engine.Settings();
    settings.MaxTableIndexBufferSize = 1;  // one page
    Engine.SetSettings(settings);
    MakeTable("Big", Spec(), Db());
    Mine = OpenCursor("Big", Db());
    for (Integer id = 1; id <= 600; ++id) Append(Mine, id, CodeOf(id), id % 7);
    TDataSession* other = Engine.CreateSession();
    TDataDirectory* otherDb =
        GetParam() ? other->OpenDataDirectory("Memory", "") : other->OpenDataDirectory("Shop2", Folder);
    Other = OpenCursor("Big", otherDb);
    Mine->SetIndexNo(0);
  }

  // Every level of Mine's read lock is given back: the other session can write at once.
  static void ExpectTheReadLockGivenBack(TDataCursor* Mine, TDataCursor* Other) {
    EXPECT_EQ(0, Mine->Table->ReadLockDepth());
    Other->Table->WriteLockAndCheck();
    Other->Table->WriteUnlock();
  }

  std::vector<Byte> Record(TDataCursor* C, Integer Id, const std::string& Code, Integer Grp) {
    std::vector<Byte> r(C->RecordSize, 0);
    C->InitRecord(r.data());
    C->PutField(1, r.data(), false, false, &Id);
    std::vector<char> text(C->GetFieldDefinition(2)->PhysicalSize, 0);
    std::memcpy(text.data(), Code.data(), Code.size());
    C->PutField(2, r.data(), false, false, text.data());
    C->PutField(3, r.data(), false, false, &Grp);
    return r;
  }

  static TRow RowOf(TDataCursor* C, const Byte* R) {
    TRow row;
    bool isNull = false;
    C->GetField(1, R, isNull, &row.Id);
    std::vector<char> text(C->GetFieldDefinition(2)->PhysicalSize + 1, 0);
    C->GetField(2, R, isNull, text.data());
    row.Code = text.data();
    C->GetField(3, R, isNull, &row.Grp);
    row.RecordID = TDataCursor::GetRecordID(R);
    row.Physical = TDataCursor::GetRecordLink(R);
    return row;
  }

  // Appends like a dataset post and notes the row with the RecordID and slot it got.
  TRow Append(TDataCursor* C, Integer Id, const std::string& Code, Integer Grp) {
    std::vector<Byte> r = Record(C, Id, Code, Grp);
    C->AppendRecord(r.data(), true, false, false, false, true);
    std::vector<Byte> current(C->RecordSize);
    EXPECT_EQ(ROVADA_NONE, C->GetCurrentRecord(current.data(), false));
    TRow row = RowOf(C, current.data());
    EXPECT_EQ(row.Physical, TDataCursor::GetRecordLink(r.data()));
    return row;
  }

  // Positions C on the record with the Id through the primary index; false when it is not there.
  bool Seek(TDataCursor* C, Integer Id) {
    C->SetIndexNo(0);
    C->SetToBegin();  // takes in the other cursors' changes first
    std::vector<Byte> r = Record(C, Id, "", 0);
    std::vector<Byte> found(C->RecordSize);
    return C->FindRecordByKey(r.data(), found.data());
  }

  // Edits the record with the Id as a dataset does: read with the lock, change, post.
  void Modify(TDataCursor* C, Integer Id, const std::string& Code, Integer Grp) {
    ASSERT_TRUE(Seek(C, Id));
    std::vector<Byte> r(C->RecordSize);
    ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(r.data(), false));
    ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(r.data(), true));
    std::vector<Byte> changed = Record(C, Id, Code, Grp);
    std::memcpy(changed.data(), r.data(), kRecordHeaderSize);
    C->ModifyRecord(changed.data(), true, false, true);
  }

  void Delete(TDataCursor* C, Integer Id) {
    ASSERT_TRUE(Seek(C, Id));
    std::vector<Byte> r(C->RecordSize);
    ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(r.data(), false));
    C->DeleteRecord(r.data(), true);
  }

  // The rows as the index (or physical order) walks them with First/Next.
  std::vector<TRow> Walk(TDataCursor* C, Integer Slot) {
    C->SetIndexNo(Slot);
    C->SetToBegin();
    std::vector<TRow> rows;
    std::vector<Byte> r(C->RecordSize);
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) rows.push_back(RowOf(C, r.data()));
    return rows;
  }

  // Every index of C walks exactly the model, in each index's order.
  void ExpectIndexesEqual(TDataCursor* C, std::vector<TRow> Model) {
    const auto same = [](const std::vector<TRow>& Want, const std::vector<TRow>& Got) {
      EXPECT_EQ(Want.size(), Got.size());
      for (size_t i = 0; i < std::min(Want.size(), Got.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Want[i].Id, Got[i].Id);
        EXPECT_EQ(Want[i].Code, Got[i].Code);
        EXPECT_EQ(Want[i].Grp, Got[i].Grp);
        EXPECT_EQ(Want[i].RecordID, Got[i].RecordID);
        EXPECT_EQ(Want[i].Physical, Got[i].Physical);
      }
    };
    std::sort(Model.begin(), Model.end(), [](const TRow& x, const TRow& y) { return x.Id < y.Id; });
    {
      SCOPED_TRACE("primary");
      same(Model, Walk(C, 0));
    }
    std::sort(Model.begin(), Model.end(), [](const TRow& x, const TRow& y) { return x.Code < y.Code; });
    {
      SCOPED_TRACE("ByCode");
      same(Model, Walk(C, 1));
    }
    // Equal keys of a non-unique index follow the RecordID.
    std::sort(Model.begin(), Model.end(), [](const TRow& x, const TRow& y) {
      return x.Grp != y.Grp ? x.Grp < y.Grp : x.RecordID < y.RecordID;
    });
    {
      SCOPED_TRACE("ByGrp");
      same(Model, Walk(C, 2));
    }
    std::sort(Model.begin(), Model.end(), [](const TRow& x, const TRow& y) { return x.Physical < y.Physical; });
    {
      SCOPED_TRACE("physical order");
      same(Model, Walk(C, kPhysicalOrder));
    }
    EXPECT_EQ(static_cast<Integer>(Model.size()), C->GetTableRecordCount());
    C->SetIndexNo(0);
  }

  static std::string CodeOf(Integer N) { return "K" + std::to_string(100000 + N); }

  void RunRandomWrites(Integer Rounds, Integer Appends, Integer Modifies, Integer Deletes, bool Reopen);

  TDataCursor* A = nullptr;
};

// A record read checks the data header's counter on disk first: an unchanged table is read without the read
// lock (so a writer elsewhere holding the write lock does not hold the read up), a changed one under it, with
// the other session's change taken in.
TEST_P(RecordsTest, ARecordReadLocksOnlyWhenAnotherSessionWrote) {
  Append(A, 1, "ONE", 1);
  ASSERT_TRUE(Seek(A, 1));
  TDataSession* other = Engine.CreateSession();
  TDataDirectory* otherDb =
      GetParam() ? other->OpenDataDirectory("Memory", "") : other->OpenDataDirectory("Shop2", Folder);
  TDataCursor* B = OpenCursor("Shokuhin", otherDb);
  TLockWaits waits;
  B->Table->WriteLockAndCheck();
  std::vector<Byte> r(A->RecordSize);
  EXPECT_EQ(ROVADA_NONE, A->GetCurrentRecord(r.data(), false));
  EXPECT_EQ(0, waits.Count);
  B->Table->WriteUnlock();

  Modify(B, 1, "ONE", 2);
  ASSERT_EQ(ROVADA_NONE, A->GetCurrentRecord(r.data(), false));
  EXPECT_EQ(2, RowOf(A, r.data()).Grp);
  EXPECT_EQ(0, A->Table->ReadLockDepth());
}

// With a cache of one index page every search reads each page of its descent from the file, each after the
// change check under the read lock; the search gives every level of that lock back, so that another session
// can write at once afterwards, and finds what it should.
TEST_P(RecordsTest, SearchesThroughUncachedPagesGiveTheReadLockBack) {
  TDataCursor* C = nullptr;
  TDataCursor* B = nullptr;
  OpenBigTableOfOneCachedIndexPage(C, B);
  TLockWaits waits;
  std::vector<Byte> found(C->RecordSize);
  for (const Integer id : {1, 599, 300, 2, 451}) {
    SCOPED_TRACE(id);
    const std::vector<Byte> key = Record(C, id, "", 0);
    ASSERT_TRUE(C->Find(false, key.data(), found.data(), 0, false, 1));
    EXPECT_EQ(id, RowOf(C, found.data()).Id);
    ExpectTheReadLockGivenBack(C, B);
  }
  EXPECT_EQ(0, waits.Count) << "no search kept the read lock";
}

// The counts of keys between bounds, which estimate a condition's records, read the pages they miss under one
// change check as a search does, and give every level of the read lock back when they are done.
TEST_P(RecordsTest, CountsThroughUncachedPagesGiveTheReadLockBack) {
  TDataCursor* C = nullptr;
  TDataCursor* B = nullptr;
  OpenBigTableOfOneCachedIndexPage(C, B);
  TLockWaits waits;
  struct Case {
    Integer low, high;
  } cases[] = {{1, 600}, {300, 300}, {2, 451}, {599, 600}, {120, 480}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.low) + ".." + std::to_string(k.high));
    std::vector<Byte> low(kMaxKeyLength, 0), high(kMaxKeyLength, 0);
    C->BuildKey(Record(C, k.low, "", 0).data(), low.data());
    C->BuildKey(Record(C, k.high, "", 0).data(), high.data());
    EXPECT_EQ(k.high - k.low + 1, C->CountKeysInRange(low.data(), high.data()));
    ExpectTheReadLockGivenBack(C, B);
  }
  EXPECT_EQ(0, waits.Count) << "no count kept the read lock";
}

// A range's two bounds are counted under the change check of the first page they miss: through uncached pages
// the range counts what it holds, gives every level of the read lock back, and takes in what another session
// wrote into it since.
TEST_P(RecordsTest, RangeBoundsThroughUncachedPagesGiveTheReadLockBack) {
  TDataCursor* C = nullptr;
  TDataCursor* B = nullptr;
  OpenBigTableOfOneCachedIndexPage(C, B);
  TLockWaits waits;
  struct Case {
    Integer Low, High, Appended, Count;  // Appended: an Id the other session appends first (0: none)
  } cases[] = {{1, 600, 0, 600}, {300, 300, 0, 1}, {2, 451, 0, 450}, {599, 650, 0, 2}, {120, 480, 0, 361},
               {590, 700, 601, 12}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.Low) + ".." + std::to_string(k.High));
    if (k.Appended != 0) Append(B, k.Appended, CodeOf(k.Appended), 0);
    const std::vector<Byte> low = Record(C, k.Low, "", 0), high = Record(C, k.High, "", 0);
    C->SetRange(false, low.data(), 1, high.data(), 1);
    EXPECT_EQ(k.Count, C->GetRecordCount());
    std::vector<Byte> r(C->RecordSize);
    C->SetToBegin();
    Integer walked = 0;
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) ++walked;
    EXPECT_EQ(k.Count, walked);
    ExpectTheReadLockGivenBack(C, B);
  }
  EXPECT_EQ(0, waits.Count) << "no range kept the read lock";
}

// The rows of a walk in a few words: runs of consecutive Ids whose Code and Grp are the ones AppendRows gave
// them as "first-last", any other row as "Id:Code/Grp".
std::string DescribeRows(const std::vector<TRow>& Rows) {
  std::string text;
  for (size_t i = 0; i < Rows.size();) {
    const TRow& r = Rows[i];
    const auto plain = [](const TRow& x) { return x.Code == "K" + std::to_string(100000 + x.Id) && x.Grp == x.Id % 7; };
    if (!text.empty()) text += " ";
    if (!plain(r)) {
      text += std::to_string(r.Id) + ":" + r.Code + "/" + std::to_string(r.Grp);
      ++i;
      continue;
    }
    size_t j = i;
    while (j + 1 < Rows.size() && plain(Rows[j + 1]) && Rows[j + 1].Id == Rows[j].Id + 1) ++j;
    text += j == i ? std::to_string(r.Id) : std::to_string(r.Id) + "-" + std::to_string(Rows[j].Id);
    i = j + 1;
  }
  return text;
}

// A step that fails (here its leaf's read, which cannot take the read lock while another session writes)
// closes its read bracket: the walk's next steps check for changes again and count what the other session
// wrote meanwhile, and no level of the lock is left held.
TEST_P(RecordsTest, AStepThatFailsLeavesTheNextStepsTheirChangeCheck) {
  TDataCursor* C = nullptr;
  TDataCursor* B = nullptr;
  OpenBigTableOfOneCachedIndexPage(C, B);
  TLockWaits waits;
  std::vector<Byte> r(C->RecordSize);
  C->SetToBegin();
  Integer walked = 0;
  bool failed = false;
  B->Table->WriteLockAndCheck();
  while (!failed && walked < 600) {
    if (EngineErrorCode([&] { ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data())); }) != ROVADA_NONE) {
      failed = true;
    } else {
      EXPECT_EQ(++walked, RowOf(C, r.data()).Id);
    }
  }
  B->Table->WriteUnlock();
  ASSERT_TRUE(failed) << "a step into an uncached leaf waits for the read lock";
  ASSERT_GT(walked, 0);
  EXPECT_EQ(0, C->Table->ReadLockDepth());
  Append(B, 601, CodeOf(601), 0);
  while (C->GetNextRecord(r.data()) == ROVADA_NONE) EXPECT_EQ(++walked, RowOf(C, r.data()).Id);
  EXPECT_EQ(601, walked);
  EXPECT_EQ(601, C->GetRecordCount());
  ExpectTheReadLockGivenBack(C, B);
}

// A filtered step that walks past many leaves the cache does not hold reads them under one change check: it
// gives every level of the read lock back when it ends, and a change another session made before it (a
// record the filter shows deleted, one appended) is seen by that step, forward and back.
TEST_P(RecordsTest, AFilteredStepPastUncachedLeavesGivesTheReadLockBackAndSeesAChange) {
  TDataCursor* C = nullptr;
  TDataCursor* B = nullptr;
  OpenBigTableOfOneCachedIndexPage(C, B);
  TLockWaits waits;
  TFilter* filter = nullptr;
  // 15 of the 600 records, at both ends of the index: the step from 5 to 591 passes every leaf between.
  C->AddFilter(nullptr, "Id <= 5 or Id > 590", filter, false, false, false, false, {}, nullptr, false, nullptr);
  C->ActivateFilter(filter);
  std::vector<Byte> r(C->RecordSize);
  const auto walk = [&](bool Forward) {
    std::vector<Integer> shown;
    if (Forward) {
      C->SetToBegin();
    } else {
      C->SetToEnd();
    }
    while ((Forward ? C->GetNextRecord(r.data()) : C->GetPriorRecord(r.data())) == ROVADA_NONE) {
      shown.push_back(RowOf(C, r.data()).Id);
      EXPECT_EQ(0, C->Table->ReadLockDepth()) << shown.back();
      if (shown.back() == (Forward ? 5 : 592)) {
        // Before the step across the leaves, another session deletes the record it would reach and appends
        // one the filter shows at the far end.
        Delete(B, Forward ? 591 : 5);
        Append(B, Forward ? 601 : 0, CodeOf(Forward ? 601 : 0), 0);
      }
    }
    return shown;
  };
  EXPECT_EQ((std::vector<Integer>{1, 2, 3, 4, 5, 592, 593, 594, 595, 596, 597, 598, 599, 600, 601}), walk(true));
  ExpectTheReadLockGivenBack(C, B);
  EXPECT_EQ((std::vector<Integer>{601, 600, 599, 598, 597, 596, 595, 594, 593, 592, 4, 3, 2, 1, 0}), walk(false));
  ExpectTheReadLockGivenBack(C, B);
  EXPECT_EQ(0, waits.Count) << "no step kept the read lock";
  C->DropFilter(filter);
}
// Another session's append, edit or delete, seen by a cursor with and without a range, with an index cache of
// one page and of a hundred. Under StrictChangeDetection every read takes the change in at once: the range's
// bounds, the count, the walk and the table's record count. Without it a read compares only the cursor's change
// stamps, and the change is found when a read misses the cache; the cursor then shows the table either as it was
// or as it is, but its count always agrees with what it walks, also in the operation whose read found the
// change, and a Refresh takes the change in whatever is cached.
TEST_P(RecordsTest, AnotherSessionsChangeIsSeenUnderARangeAsWithout) {
  enum TKind { kAppend, kEdit, kDelete };
  struct TCase {
    const char* Name;
    TKind Kind;
    Integer Id;  // the record the other session appends, edits or deletes
  };
  const TCase changes[] = {
      {"append in the range", kAppend, 601},
      {"append before the range", kAppend, 0},
      {"edit in the range", kEdit, 595},
      {"delete in the range", kDelete, 595},
      {"delete before the range", kDelete, 10},
  };
  Integer tableNo = 0;
  for (const bool strict : {true, false}) {
    Session->SetStrictChangeDetection(strict);
    for (const Integer pages : {1, 100}) {
      TStorageSettings settings = Engine.Settings();
      settings.MaxTableIndexBufferSize = pages * (Spec().IndexPageSize + kBufferOverheadSize);
      Engine.SetSettings(settings);
      for (const bool range : {false, true}) {
        for (const TCase& c : changes) {
          SCOPED_TRACE(std::string(c.Name) + (range ? ", range 589..700, " : ", no range, ") +
                       std::to_string(pages) + " index pages cached" + (strict ? ", strict" : ""));
          const std::string name = "Hanni" + std::to_string(++tableNo);
          MakeTable(name, Spec(), Db());
          TDataCursor* C = OpenCursor(name, Db());
          std::vector<TRow> model;
          for (Integer id = 1; id <= 600; ++id) model.push_back(Append(C, id, CodeOf(id), id % 7));
          const auto visible = [&](std::vector<TRow> Rows) {
            std::sort(Rows.begin(), Rows.end(), [](const TRow& x, const TRow& y) { return x.Id < y.Id; });
            if (range) {
              Rows.erase(std::remove_if(Rows.begin(), Rows.end(), [](const TRow& r) { return r.Id < 589; }),
                         Rows.end());
            }
            return Rows;
          };
          const std::vector<TRow> before = visible(model);
          TDataSession* other = Engine.CreateSession();
          TDataDirectory* otherDb = GetParam() ? other->OpenDataDirectory("Memory", "")
                                               : other->OpenDataDirectory("Shop" + std::to_string(tableNo), Folder);
          TDataCursor* B = OpenCursor(name, otherDb);
          const auto at = std::find_if(model.begin(), model.end(), [&](const TRow& r) { return r.Id == c.Id; });
          if (c.Kind == kAppend) model.push_back(Append(B, c.Id, CodeOf(c.Id), c.Id % 7));
          if (c.Kind == kEdit) {
            Modify(B, c.Id, "EDITED", 99);
            at->Code = "EDITED";
            at->Grp = 99;
          }
          if (c.Kind == kDelete) {
            Delete(B, c.Id);
            model.erase(at);
          }
          const std::vector<TRow> after = visible(model);
          const Integer tableCount = static_cast<Integer>(model.size());

          const auto walk = [&] {
            C->SetToBegin();
            const Integer counted = C->GetRecordCount();
            std::vector<Byte> r(C->RecordSize);
            std::vector<TRow> rows;
            while (C->GetNextRecord(r.data()) == ROVADA_NONE) rows.push_back(RowOf(C, r.data()));
            EXPECT_EQ(static_cast<Integer>(rows.size()), counted) << "counted after SetToBegin";
            EXPECT_EQ(static_cast<Integer>(rows.size()), C->GetRecordCount()) << "counted after the walk";
            return DescribeRows(rows);
          };
          C->SetIndexNo(0);
          if (range) {
            const std::vector<Byte> low = Record(C, 589, "", 0), high = Record(C, 700, "", 0);
            C->SetRange(false, low.data(), 1, high.data(), 1);
            if (strict) EXPECT_EQ(static_cast<Integer>(after.size()), C->GetRecordCount()) << "after SetRange";
          }
          const std::string walked = walk();
          if (strict) {
            EXPECT_EQ(DescribeRows(after), walked);
            EXPECT_EQ(tableCount, C->GetTableRecordCount());
          } else {
            EXPECT_TRUE(walked == DescribeRows(after) || walked == DescribeRows(before)) << walked;
          }
          C->Refresh();
          EXPECT_EQ(DescribeRows(after), walk()) << "after Refresh";
          EXPECT_EQ(tableCount, C->GetTableRecordCount()) << "after Refresh";
          B->CloseCursor(false);
          C->CloseCursor(false);
        }
      }
    }
  }
}

// A small filtered set shows its first record through a walk of the index from its start. When the walk read a
// page from the file, the record comes under that page's change check; when every page was cached, with a check
// of its own. Either way another session's edit of that record (of its key too), its deletion, or its deletion
// and a new record is seen in the first record the filter shows, and no level of the read lock stays held.
TEST_P(RecordsTest, AnotherSessionsChangeIsSeenInTheFirstRecordAFilterShows) {
  enum TKind { kEdit, kRenumber, kDelete, kReplace };
  const struct {
    const char* Name;
    TKind Kind;
  } changes[] = {
      {"the first record edited", kEdit},
      {"the first record given a key after the others", kRenumber},
      {"the first record deleted", kDelete},
      {"the first record deleted and another appended", kReplace},
  };
  Integer tableNo = 0;
  for (const Integer pages : {1, 1000}) {
    TStorageSettings settings = Engine.Settings();
    settings.MaxTableIndexBufferSize = pages * (Spec().IndexPageSize + kBufferOverheadSize);
    // Two records: the index's first and one more.
    settings.MaxTableDataBufferSize = 2 * (A->RecordSize + kBufferOverheadSize);
    Engine.SetSettings(settings);
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(pages) + " index pages cached");
      const std::string name = "Sara" + std::to_string(++tableNo);
      MakeTable(name, Spec(), Db());
      TDataCursor* C = OpenCursor(name, Db());
      for (Integer id = 1; id <= 2000; ++id) Append(C, id, CodeOf(id), id % 7);
      TDataSession* other = Engine.CreateSession();
      TDataDirectory* otherDb = GetParam() ? other->OpenDataDirectory("Memory", "")
                                           : other->OpenDataDirectory("Sara" + std::to_string(tableNo), Folder);
      TDataCursor* B = OpenCursor(name, otherDb);
      C->SetIndexNo(0);
      TFilter* filter = nullptr;
      // 20 of the 2000 records, all at the end of the index: the walk passes every leaf before them.
      C->AddFilter(nullptr, "Id > 1980", filter, false, false, false, false, {}, nullptr, false, nullptr);
      const auto firstShown = [&] {
        std::vector<Byte> r(C->RecordSize);
        // On the index's first record, as a dataset's First leaves it, before the filter comes on.
        C->SetToBegin();
        EXPECT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
        C->ActivateFilter(filter);
        C->SetToBegin();
        const TRow row = C->GetNextRecord(r.data()) == ROVADA_NONE ? RowOf(C, r.data()) : TRow{};
        C->DeactivateFilter(filter);
        return row;
      };
      EXPECT_EQ(1981, firstShown().Id);
      ExpectTheReadLockGivenBack(C, B);
      // The records of the index's start are read again: the shown one leaves the data cache, the index's first
      // stays, and the next look at the index's start reads nothing from the file.
      std::vector<Byte> r(C->RecordSize);
      C->SetToBegin();
      for (Integer i = 0; i < 3; ++i) ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
      C->SetToBegin();
      ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
      ASSERT_EQ(2, C->Table->DataFile->CacheCapacity());
      ASSERT_EQ(nullptr, C->Table->DataFile->FindCached(1981));
      ASSERT_NE(nullptr, C->Table->DataFile->FindCached(1));
      if (c.Kind == kEdit) Modify(B, 1981, "EDITED", 99);
      if (c.Kind == kRenumber) {
        // Still within the filter, now at the index's end: the entry where it stood names no record.
        ASSERT_TRUE(Seek(B, 1981));
        std::vector<Byte> r(B->RecordSize);
        ASSERT_EQ(ROVADA_NONE, B->GetCurrentRecord(r.data(), false));
        ASSERT_EQ(ROVADA_NONE, B->GetCurrentRecord(r.data(), true));
        std::vector<Byte> changed = Record(B, 2600, CodeOf(1981), 1981 % 7);
        std::memcpy(changed.data(), r.data(), kRecordHeaderSize);
        B->ModifyRecord(changed.data(), true, false, true);
      }
      if (c.Kind == kDelete || c.Kind == kReplace) Delete(B, 1981);
      if (c.Kind == kReplace) Append(B, 2500, "LAST", 0);
      const TRow first = firstShown();
      EXPECT_EQ(c.Kind == kEdit ? 1981 : 1982, first.Id);
      EXPECT_EQ(c.Kind == kEdit ? std::string("EDITED") : CodeOf(1982), first.Code);
      ExpectTheReadLockGivenBack(C, B);
      C->DropFilter(filter);
      B->CloseCursor(false);
      C->CloseCursor(false);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, RecordsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

// Random appends, modifies (of every kind of key) and deletes; after each round every index is walked, and
// with Reopen walked again after the table was closed and opened anew.
void RecordsTest::RunRandomWrites(Integer Rounds, Integer Appends, Integer Modifies, Integer Deletes,
                                  bool Reopen) {
  std::mt19937 random(7103);
  std::vector<TRow> model;
  Integer nextId = 1;
  Integer nextCode = 1;
  for (Integer round = 0; round < Rounds; ++round) {
    SCOPED_TRACE(round);
    for (Integer i = 0; i < Appends; ++i) {
      const Integer id = static_cast<Integer>(random() % 2 == 0 ? nextId : 1000000 - nextId);
      ++nextId;
      model.push_back(Append(A, id, CodeOf(nextCode++), static_cast<Integer>(random() % 7)));
    }
    for (Integer i = 0; i < Modifies && !model.empty(); ++i) {
      TRow& row = model[random() % model.size()];
      switch (random() % 3) {
        case 0:  // only the non-unique key changes
          row.Grp = static_cast<Integer>(random() % 7);
          break;
        case 1:  // the unique secondary key changes
          row.Code = CodeOf(nextCode++);
          break;
        default:  // no key changes at all
          break;
      }
      Modify(A, row.Id, row.Code, row.Grp);
    }
    for (Integer i = 0; i < Deletes && !model.empty(); ++i) {
      const size_t at = random() % model.size();
      Delete(A, model[at].Id);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ExpectIndexesEqual(A, model);
    if (Reopen) {
      SCOPED_TRACE("reopened");
      A->CloseCursor(false);
      A = OpenCursor("Shokuhin", Db());
      ExpectIndexesEqual(A, model);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_P(RecordsTest, WritesKeepEveryIndexEqualToTheModel) { RunRandomWrites(4, 120, 40, 50, false); }

// Tens of thousands of writes over trees many levels deep, each batch also checked from the reopened table.
TEST_P(RecordsTest, ManyWritesKeepEveryIndexEqualToTheModelAcrossReopens) {
  RunRandomWrites(6, 3000, 1000, 1000, true);
}

// An append that repositions stands on its record with the record number of its place in the active index,
// between its neighbours, through page splits at every level of trees three levels deep, in a unique, a
// string and a non-unique index.
TEST_P(RecordsTest, ARepositionedAppendStandsOnItsRecordWithItsNumberBetweenItsNeighbours) {
  for (const Integer slot : {0, 1, 2}) {
    SCOPED_TRACE(slot);
    const std::string name = "Place" + std::to_string(slot);
    MakeTable(name, Spec(), Db());
    TDataCursor* C = OpenCursor(name, Db());
    C->SetIndexNo(slot);
    std::mt19937 random(6301 + slot);
    std::vector<TRow> model;
    const auto before = [slot](const TRow& x, const TRow& y) {
      if (slot == 0) return x.Id < y.Id;
      if (slot == 1) return x.Code < y.Code;
      return x.Grp != y.Grp ? x.Grp < y.Grp : x.RecordID < y.RecordID;
    };
    std::vector<Byte> r(C->RecordSize);
    const auto idHere = [&] { return RowOf(C, r.data()).Id; };
    for (Integer i = 0; i < 2500; ++i) {
      const Integer id = static_cast<Integer>(random() % 1000000);
      if (std::any_of(model.begin(), model.end(), [&](const TRow& m) { return m.Id == id; })) continue;
      // A code of its own for every id, in another order than the ids.
      const Integer code = static_cast<Integer>((static_cast<Int64>(id) * 7919) % 1000003);
      const TRow row = Append(C, id, CodeOf(code), static_cast<Integer>(random() % 5));
      if (::testing::Test::HasFailure()) return;
      model.insert(std::upper_bound(model.begin(), model.end(), row, before), row);
      const size_t rank = static_cast<size_t>(
          std::find_if(model.begin(), model.end(), [&](const TRow& m) { return m.Id == id; }) - model.begin());
      ASSERT_EQ(static_cast<Integer>(rank + 1), C->GetRecNo()) << "append " << i;
      if (i % 25 != 0) continue;
      // The neighbours, and back onto the record.
      if (rank > 0) {
        ASSERT_EQ(ROVADA_NONE, C->GetPriorRecord(r.data()));
        EXPECT_EQ(model[rank - 1].Id, idHere());
        ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
        EXPECT_EQ(id, idHere());
      }
      if (rank + 1 < model.size()) {
        ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
        EXPECT_EQ(model[rank + 1].Id, idHere());
        EXPECT_EQ(static_cast<Integer>(rank + 2), C->GetRecNo());
      }
    }
    ExpectIndexesEqual(C, model);
    C->CloseCursor(false);
  }
}

TEST_P(RecordsTest, DeletedSlotIsReusedByTheNextAppend) {
  std::vector<TRow> model;
  for (Integer i = 1; i <= 5; ++i) model.push_back(Append(A, i, CodeOf(i), 0));
  EXPECT_EQ(3, model[2].Physical);
  Delete(A, 3);
  Delete(A, 2);
  model.erase(model.begin() + 1, model.begin() + 3);
  // The chain is last freed first: slot 2, then slot 3, then the file end.
  model.push_back(Append(A, 10, CodeOf(10), 0));
  EXPECT_EQ(2, model.back().Physical);
  model.push_back(Append(A, 11, CodeOf(11), 0));
  EXPECT_EQ(3, model.back().Physical);
  model.push_back(Append(A, 12, CodeOf(12), 0));
  EXPECT_EQ(6, model.back().Physical);
  EXPECT_EQ(6, A->GetPhysicalCount());
  ExpectIndexesEqual(A, model);
}

// Appends that leave the position alone (an import's) are counted after a refresh as well; an exclusive
// cursor, which sees no change stamps, counts them too.
TEST_P(RecordsTest, RefreshCountsTheAppendsThatKeptThePosition) {
  Integer id = 0;
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    A->CloseCursor(false);
    A->Exclusive = exclusive;
    A->OpenCursor();
    for (Integer i = 0; i < 30; ++i, ++id) {
      std::vector<Byte> r = Record(A, id, CodeOf(id), id % 3);
      A->AppendRecord(r.data(), false, false, false, false, true);
    }
    A->Refresh();
    EXPECT_EQ(id, A->GetRecordCount());
    EXPECT_EQ(static_cast<size_t>(id), Walk(A, 0).size());
  }
}

// Appends that keep the position still count at once: the record count, the record numbers of SetToRecNo and a
// First/Next walk see every record, whichever of the appends repositioned, in index order, in physical order
// and under a range.
TEST_P(RecordsTest, AppendsThatKeepThePositionAreCountedAtOnce) {
  struct TCase {
    const char* Name;
    std::vector<bool> Reposition;  // one append each, Id 1, 2, ...
    Integer Slot;
    bool Range;  // Id 2 .. 4
  };
  const std::vector<TCase> cases = {
      {"none repositions", {false, false, false, false, false}, 0, false},
      {"only the first repositions", {true, false, false, false, false}, 0, false},
      {"only the last repositions", {false, false, false, false, true}, 0, false},
      {"every one repositions", {true, true, true, true, true}, 0, false},
      {"none repositions, secondary index", {false, false, false, false}, 1, false},
      {"none repositions, physical order", {false, false, false}, kPhysicalOrder, false},
      {"none repositions, under a range", {false, false, false, false, false, false}, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = "Kazu" + std::to_string(&c - cases.data());
    MakeTable(name, Spec(), Db());
    TDataCursor* C = OpenCursor(name, Db());
    C->SetIndexNo(c.Slot);
    if (c.Range) {
      const std::vector<Byte> low = Record(C, 2, "", 0), high = Record(C, 4, "", 0);
      C->SetRange(false, low.data(), 1, high.data(), 1);
    }
    ASSERT_EQ(0, C->GetRecordCount());
    Integer id = 0;
    for (const bool reposition : c.Reposition) {
      ++id;
      std::vector<Byte> r = Record(C, id, CodeOf(id), 0);
      C->AppendRecord(r.data(), reposition, false, false, false, true);
    }
    std::vector<Integer> want;
    for (Integer i = 1; i <= id; ++i) {
      if (!c.Range || (i >= 2 && i <= 4)) want.push_back(i);
    }
    EXPECT_EQ(static_cast<Integer>(want.size()), C->GetRecordCount());
    std::vector<Byte> r(C->RecordSize);
    if (c.Slot != kPhysicalOrder) {
      for (size_t n = 1; n <= want.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(C->SetToRecNo(static_cast<Integer>(n)));
        ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(r.data(), false));
        EXPECT_EQ(want[n - 1], RowOf(C, r.data()).Id);
      }
      EXPECT_FALSE(C->SetToRecNo(static_cast<Integer>(want.size()) + 1));
    }
    C->SetToBegin();
    std::vector<Integer> walked;
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) walked.push_back(RowOf(C, r.data()).Id);
    EXPECT_EQ(want, walked);
    C->CloseCursor(false);
  }
}

// A cursor that writes in physical order, as a statement over a whole table does, walks and counts exactly the
// live records after every write: changes and deletes of the record it stands on, then appends into freed
// slots and at the end, with runs of freed records at both ends of the file and in the middle longer than a
// cursor steps over one by one. A second cursor in physical order sees the same.
TEST_P(RecordsTest, WritesInPhysicalOrderKeepItsWalkAndCountEqualToTheModel) {
  std::vector<TRow> model;
  for (Integer i = 1; i <= 200; ++i) model.push_back(Append(A, i, CodeOf(i), i % 7));
  for (Integer i = 1; i <= 200; ++i) {
    if (i <= 50 || (i > 90 && i <= 130) || i > 160) Delete(A, i);
  }
  model.erase(std::remove_if(model.begin(), model.end(),
                             [](const TRow& r) { return r.Id <= 50 || (r.Id > 90 && r.Id <= 130) || r.Id > 160; }),
              model.end());
  TDataCursor* B = OpenCursor("Shokuhin", Db());
  B->SetIndexNo(kPhysicalOrder);
  A->SetIndexNo(kPhysicalOrder);
  const auto expectPhysical = [&](TDataCursor* C, const char* Who) {
    SCOPED_TRACE(Who);
    std::sort(model.begin(), model.end(), [](const TRow& x, const TRow& y) { return x.Physical < y.Physical; });
    std::vector<Integer> want, forward, backward;
    for (const TRow& r : model) want.push_back(r.Id);
    std::vector<Byte> r(C->RecordSize);
    C->SetToBegin();
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) forward.push_back(RowOf(C, r.data()).Id);
    C->SetToEnd();
    while (C->GetPriorRecord(r.data()) == ROVADA_NONE) backward.insert(backward.begin(), RowOf(C, r.data()).Id);
    EXPECT_EQ(want, forward);
    EXPECT_EQ(want, backward);
    EXPECT_EQ(static_cast<Integer>(model.size()), C->GetRecordCount());
  };
  expectPhysical(A, "writer, before");
  expectPhysical(B, "reader, before");

  std::vector<Byte> r(A->RecordSize);
  size_t visited = 0;
  const size_t live = model.size();
  A->SetToBegin();
  while (A->GetNextRecord(r.data()) == ROVADA_NONE) {
    const TRow row = RowOf(A, r.data());
    const auto at = std::find_if(model.begin(), model.end(), [&](const TRow& m) { return m.Id == row.Id; });
    ASSERT_NE(model.end(), at);
    if (++visited % 3 == 0) {
      // Left in place, the position moves on with the next read.
      A->DeleteRecord(r.data(), false);
      model.erase(at);
    } else {
      ASSERT_EQ(ROVADA_NONE, A->GetCurrentRecord(r.data(), true));
      std::vector<Byte> changed = Record(A, row.Id, row.Code, row.Grp + 100);
      std::memcpy(changed.data(), r.data(), kRecordHeaderSize);
      A->ModifyRecord(changed.data(), true, false, true);
      at->Grp += 100;
    }
    ASSERT_EQ(static_cast<Integer>(model.size()), A->GetRecordCount());
  }
  EXPECT_EQ(live, visited);
  expectPhysical(A, "writer, after the changes");
  expectPhysical(B, "reader, after the changes");

  for (Integer i = 0; i < 150; ++i) {
    model.push_back(Append(A, 1000 + i, CodeOf(1000 + i), 3));
    ASSERT_EQ(static_cast<Integer>(model.size()), A->GetRecordCount());
  }
  expectPhysical(A, "writer, after the appends");
  expectPhysical(B, "reader, after the appends");

  // The last free slots filled and the file grown past them: as many records as slots, every one of them live,
  // for the cursors that walked before and for one that walks the table for the first time.
  for (Integer i = 150; i < 160; ++i) model.push_back(Append(A, 1000 + i, CodeOf(1000 + i), 4));
  ASSERT_EQ(A->GetRecordCount(), A->GetPhysicalCount());
  expectPhysical(A, "writer, every slot live");
  expectPhysical(B, "reader, every slot live");
  TDataCursor* C = OpenCursor("Shokuhin", Db());
  C->SetIndexNo(kPhysicalOrder);
  expectPhysical(C, "new reader, every slot live");
  ExpectIndexesEqual(A, model);
}

// A refused write changes nothing: no record, key, slot, RecordID or record count.
TEST_P(RecordsTest, DuplicateKeyInAUniqueIndexLeavesNothingWritten) {
  std::vector<TRow> model;
  model.push_back(Append(A, 1, "AAA", 1));
  model.push_back(Append(A, 2, "BBB", 1));
  Delete(A, 2);
  model.pop_back();
  model.push_back(Append(A, 3, "CCC", 2));  // takes slot 2 again
  model.push_back(Append(A, 4, "DDD", 2));
  struct Case {
    const char* name;
    bool modify;  // else append
    Integer id;
    const char* code;
    const char* index;
  } cases[] = {
      {"append, same primary key", false, 3, "ZZZ", "Primary"},
      {"append, same unique secondary key", false, 9, "DDD", "ByCode"},
      {"modify, unique secondary key of another record", true, 1, "CCC", "ByCode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Integer lastID = A->GetLastRecordID();
    const Integer physical = A->GetPhysicalCount();
    const Integer freeSlot = A->GetFreeRecordNumber();
    TEngineErrorInfo info;
    if (c.modify) {
      info = EngineErrorInfo([&] { Modify(A, c.id, c.code, 5); });
      A->CancelRecord();
    } else {
      std::vector<Byte> r = Record(A, c.id, c.code, 5);
      info = EngineErrorInfo([&] { A->AppendRecord(r.data(), true, false, false, false, true); });
    }
    EXPECT_EQ(ROVADA_KEYVIOL, info.Code);
    EXPECT_EQ(c.index, info.IndexName);
    EXPECT_EQ("Shokuhin", info.TableName);
    EXPECT_EQ(lastID, A->GetLastRecordID());
    EXPECT_EQ(physical, A->GetPhysicalCount());
    EXPECT_EQ(freeSlot, A->GetFreeRecordNumber());
    ExpectIndexesEqual(A, model);
  }
}

// A second cursor on the same table follows each kind of write of the first.
TEST_P(RecordsTest, SecondCursorSeesEveryChange) {
  TDataCursor* B = OpenCursor("Shokuhin", Db());
  std::vector<TRow> model;
  ExpectIndexesEqual(B, model);
  for (Integer i = 1; i <= 30; ++i) model.push_back(Append(A, i, CodeOf(i), i % 4));
  ExpectIndexesEqual(B, model);
  Modify(A, 7, "NEW7", 9);
  model[6].Code = "NEW7";
  model[6].Grp = 9;
  ExpectIndexesEqual(B, model);
  Delete(A, 8);
  model.erase(model.begin() + 7);
  ExpectIndexesEqual(B, model);
  // And the other way round, B's writes seen by A.
  model.push_back(Append(B, 50, "FROM-B", 1));
  ExpectIndexesEqual(A, model);
}

// A cursor that appends without moving stays in its leaf, which the append changed: its next steps walk the
// leaf as it is now, not the copy it took when it came there.
TEST_P(RecordsTest, AStepAfterAnAppendThatKeptThePositionWalksTheChangedLeaf) {
  for (Integer id : {10, 20, 30, 40, 50}) Append(A, id, CodeOf(id), 1);
  A->SetIndexNo(0);
  A->SetToBegin();
  std::vector<Byte> r(A->RecordSize);
  ASSERT_EQ(ROVADA_NONE, A->GetNextRecord(r.data()));
  ASSERT_EQ(10, RowOf(A, r.data()).Id);
  std::vector<Byte> added = Record(A, 15, CodeOf(15), 1);
  A->AppendRecord(added.data(), false, false, false, false, true);
  std::vector<Integer> rest;
  while (A->GetNextRecord(r.data()) == ROVADA_NONE) rest.push_back(RowOf(A, r.data()).Id);
  EXPECT_EQ(std::vector<Integer>({15, 20, 30, 40, 50}), rest);
}

TEST_P(RecordsTest, ReadingAtACrackGivesItsCodeAndAClearedBuffer) {
  std::vector<Byte> r(A->RecordSize, 0xEE);
  EXPECT_EQ(ROVADA_NOCURRREC, A->GetCurrentRecord(r.data(), false));
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](Byte b) { return b == 0; }));
  EXPECT_EQ(ROVADA_NOCURRREC, A->CloneCurrentRecord(r.data()));
  Append(A, 1, "ONE", 0);
  A->SetToBegin();
  std::fill(r.begin(), r.end(), 0xEE);
  EXPECT_EQ(ROVADA_BOF, A->GetCurrentRecord(r.data(), true));
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](Byte b) { return b == 0; }));
  A->SetToEnd();
  std::fill(r.begin(), r.end(), 0xEE);
  EXPECT_EQ(ROVADA_EOF, A->GetCurrentRecord(r.data(), false));
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](Byte b) { return b == 0; }));
  // No current record: nothing to delete or modify.
  std::vector<Byte> stale = Record(A, 1, "ONE", 0);
  EXPECT_EQ(ROVADA_NOCURRREC, EngineErrorCode([&] { A->DeleteRecord(stale.data(), true); }));
  EXPECT_TRUE(std::all_of(stale.begin(), stale.end(), [](Byte b) { return b == 0; }));
  std::vector<Byte> changed = Record(A, 1, "TWO", 0);
  EXPECT_EQ(ROVADA_NOCURRREC, EngineErrorCode([&] { A->ModifyRecord(changed.data(), true, false, true); }));
  EXPECT_EQ(1, A->GetTableRecordCount());
  ASSERT_TRUE(Seek(A, 1));
  ASSERT_EQ(ROVADA_NONE, A->GetCurrentRecord(r.data(), false));
  EXPECT_EQ("ONE", RowOf(A, r.data()).Code);
}

// The image a writer read is compared with the stored record: a change by another cursor in between is
// refused with 8708, and the refused write leaves the other cursor's change in place.
TEST_P(RecordsTest, WriteOverAChangedRecordIsRefused) {
  TDataCursor* B = OpenCursor("Shokuhin", Db());
  std::vector<TRow> model{Append(A, 1, "ONE", 1), Append(A, 2, "TWO", 2)};
  struct Case {
    const char* name;
    TLockProtocol protocol;
    bool deleteIt;
  } cases[] = {{"optimistic modify", lpOptimistic, false},
               {"optimistic delete", lpOptimistic, true},
               {"pessimistic delete", lpPessimistic, true}};
  Integer grp = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session->SetLockProtocol(c.protocol);
    ASSERT_TRUE(Seek(A, 1));
    std::vector<Byte> read(A->RecordSize);
    ASSERT_EQ(ROVADA_NONE, A->GetCurrentRecord(read.data(), false));
    if (!c.deleteIt) {
      ASSERT_EQ(ROVADA_NONE, A->GetCurrentRecord(read.data(), true));
    }
    Modify(B, 1, "ONE", ++grp);  // B changes the record after A read it
    model[0].Grp = grp;
    Integer code = 0;
    if (c.deleteIt) {
      code = EngineErrorCode([&] { A->DeleteRecord(read.data(), true); });
    } else {
      std::vector<Byte> changed = Record(A, 1, "MINE", 0);
      std::memcpy(changed.data(), read.data(), kRecordHeaderSize);
      code = EngineErrorCode([&] { A->ModifyRecord(changed.data(), true, false, true); });
      A->CancelRecord();
    }
    EXPECT_EQ(ROVADA_KEYORRECDELETED, code);
    ExpectIndexesEqual(B, model);
    // The record lock taken for the check is gone: B can edit again.
    Session->SetLockProtocol(lpPessimistic);
    Modify(B, 1, "ONE", grp);
  }
  // Under the pessimistic protocol the stale image is found when the edit begins.
  ASSERT_TRUE(Seek(A, 2));
  std::vector<Byte> read(A->RecordSize);
  ASSERT_EQ(ROVADA_NONE, A->GetCurrentRecord(read.data(), false));
  Modify(B, 2, "TWO", 77);
  EXPECT_EQ(ROVADA_KEYORRECDELETED, EngineErrorCode([&] { A->GetCurrentRecord(read.data(), true); }));
}

// Under the pessimistic protocol an edit under the table's lock takes no record lock of its own: the table
// lock keeps another session out of the record all the same, and a write by another cursor of the session
// after the edit's read is still found when the edit begins. Without the table lock the record lock does it.
TEST_P(RecordsTest, AnEditUnderTheTableLockKeepsOthersOutAndFindsAStaleImage) {
  Session->SetLockProtocol(lpPessimistic);
  TDataCursor* B = OpenCursor("Shokuhin", Db());
  Append(A, 1, "ONE", 1);
  Append(A, 2, "TWO", 2);
  TDataSession* other = Engine.CreateSession();
  TDataDirectory* otherDb =
      GetParam() ? other->OpenDataDirectory("Memory", "") : other->OpenDataDirectory("Shop2", Folder);
  TDataCursor* Theirs = OpenCursor("Shokuhin", otherDb);
  TLockWaits waits;
  // The other session's record lock as its edit takes it, inside a read bracket: the error code, 0 when had.
  auto theirLock = [&](Integer N) {
    Theirs->Table->ReadLockAndCheck();
    const Integer code = EngineErrorCode([&] { Theirs->LockRecord(N); });
    Theirs->Table->ReadUnlock();
    return code;
  };
  for (const bool tableLocked : {true, false}) {
    SCOPED_TRACE(tableLocked ? "under the table lock" : "record lock");
    if (tableLocked) A->LockTable();
    ASSERT_TRUE(Seek(A, 1));
    std::vector<Byte> read(A->RecordSize);
    ASSERT_EQ(ROVADA_NONE, A->GetCurrentRecord(read.data(), false));
    ASSERT_EQ(ROVADA_NONE, A->GetCurrentRecord(read.data(), true));
    EXPECT_EQ(ROVADA_RECLOCKFAILED, theirLock(1));
    std::vector<Byte> changed = Record(A, 1, "ONE", tableLocked ? 10 : 20);
    std::memcpy(changed.data(), read.data(), kRecordHeaderSize);
    A->ModifyRecord(changed.data(), true, false, true);
    if (tableLocked) {
      // Still the table's: the other session's lock is refused until it is given back.
      EXPECT_EQ(ROVADA_RECLOCKFAILED, theirLock(1));
      ASSERT_TRUE(Seek(A, 2));
      ASSERT_EQ(ROVADA_NONE, A->GetCurrentRecord(read.data(), false));
      Modify(B, 2, "TWO", 77);  // B writes the record after A read it
      EXPECT_EQ(ROVADA_KEYORRECDELETED, EngineErrorCode([&] { A->GetCurrentRecord(read.data(), true); }));
      A->UnlockTable();
    }
    ASSERT_TRUE(Seek(Theirs, 1));
    std::vector<Byte> seen(Theirs->RecordSize);
    ASSERT_EQ(ROVADA_NONE, Theirs->GetCurrentRecord(seen.data(), false));
    EXPECT_EQ(tableLocked ? 10 : 20, RowOf(Theirs, seen.data()).Grp);
    EXPECT_EQ(0, theirLock(1));
    Theirs->UnlockRecord(1);
  }
}

TEST_P(RecordsTest, ReadOnlyCursorRefusesEveryWrite) {
  Append(A, 1, "ONE", 0);
  TDataCursor* R = NewCursor("Shokuhin", Db());
  R->ReadOnly = true;
  R->OpenCursor();
  ASSERT_TRUE(Seek(R, 1));
  std::vector<Byte> r(R->RecordSize);
  ASSERT_EQ(ROVADA_NONE, R->GetCurrentRecord(r.data(), false));
  std::vector<Byte> copy = r;
  EXPECT_EQ(kTableAccessCode, EngineErrorCode([&] { R->AppendRecord(copy.data(), true, false, false, false, true); }));
  EXPECT_EQ(kTableAccessCode, EngineErrorCode([&] { R->ModifyRecord(copy.data(), true, false, true); }));
  EXPECT_EQ(kTableAccessCode, EngineErrorCode([&] { R->DeleteRecord(copy.data(), true); }));
  EXPECT_EQ(1, A->GetTableRecordCount());
}

// The hooks see each write with the before- and after-images; a record-error handler can retry (after
// mending the record), abort silently or let the error stand.
TEST_P(RecordsTest, TriggerAndRecordErrorHooksFrameEachWrite) {
  std::vector<std::string> calls;
  Engine.SetTriggerHook([&](Integer Kind, TDataSession*, TDataDirectory*, TObject*, Integer RecordNo, void* Before,
                            void* After) {
    const TRow before = RowOf(A, static_cast<Byte*>(Before));
    const TRow after = RowOf(A, static_cast<Byte*>(After));
    calls.push_back(std::to_string(Kind) + ":" + std::to_string(RecordNo) + ":" + before.Code + ">" + after.Code);
  });
  Append(A, 1, "ONE", 0);
  Modify(A, 1, "UNO", 0);
  Delete(A, 1);
  const std::vector<std::string> expected{"0:-1:>ONE", "1:1:>ONE", "2:1:ONE>UNO", "3:1:ONE>UNO",
                                          "4:1:UNO>UNO", "5:1:UNO>"};
  EXPECT_EQ(expected, calls);

  Append(A, 2, "TWO", 0);
  struct Case {
    const char* name;
    Byte action;
    bool raises;       // the key violation stands
    bool aborts;       // silent abort
    Integer appended;  // records added by the try
  } cases[] = {{"retry with a mended record", kRecordErrorRetry, false, false, 1},
               {"abort", kRecordErrorAbort, false, true, 0},
               {"fail", kRecordErrorFail, true, false, 0}};
  Integer nextId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    Integer errors = 0;
    Engine.SetRecordErrorHook([&](Integer Kind, TDataSession*, TDataDirectory*, TObject*, Integer RecordNo,
                                  void* Record, const std::exception_ptr&, Byte& Action) {
      ++errors;
      EXPECT_EQ(0, Kind);
      EXPECT_EQ(-1, RecordNo);
      Action = c.action;
      if (c.action == kRecordErrorRetry) {
        std::vector<char> code(11, 'M');
        code[10] = 0;
        A->PutField(2, static_cast<Byte*>(Record), false, false, code.data());
      }
    });
    const Integer before = A->GetTableRecordCount();
    std::vector<Byte> r = Record(A, nextId++, "TWO", 0);
    bool aborted = false;
    Integer code = 0;
    try {
      A->AppendRecord(r.data(), true, false, false, false, true);
    } catch (const EAbort&) {
      aborted = true;
    } catch (const EEngineError& e) {
      code = e.Info().Code;
    }
    EXPECT_EQ(c.aborts, aborted);
    EXPECT_EQ(c.raises ? ROVADA_KEYVIOL : 0, code);
    EXPECT_EQ(1, errors);
    EXPECT_EQ(before + c.appended, A->GetTableRecordCount());
    // A retry runs the before-trigger again.
    EXPECT_EQ(c.action == kRecordErrorRetry ? 3u : 1u, calls.size());
  }
  // A cursor without triggers calls neither hook.
  calls.clear();
  A->NoTriggers = true;
  std::vector<Byte> r = Record(A, 99, "TWO", 0);
  EXPECT_EQ(ROVADA_KEYVIOL, EngineErrorCode([&] { A->AppendRecord(r.data(), true, false, false, false, true); }));
  EXPECT_TRUE(calls.empty());
  Engine.SetTriggerHook({});
  Engine.SetRecordErrorHook({});
}

TEST_P(RecordsTest, CloneCopiesTheValuesOfTheCurrentRecord) {
  Append(A, 5, "FIVE", 3);
  ASSERT_TRUE(Seek(A, 5));
  std::vector<Byte> clone(A->RecordSize, 0xEE);
  ASSERT_EQ(ROVADA_NONE, A->CloneCurrentRecord(clone.data()));
  const TRow row = RowOf(A, clone.data());
  EXPECT_EQ(5, row.Id);
  EXPECT_EQ("FIVE", row.Code);
  EXPECT_EQ(3, row.Grp);
  EXPECT_EQ(0, row.RecordID);  // identity is not copied
  EXPECT_EQ(0, row.Physical);
}

}  // namespace
