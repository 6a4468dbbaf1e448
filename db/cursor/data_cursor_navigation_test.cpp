// Navigation, bookmarks, searches and ranges of the cursor, checked against a sorted vector of the same
// records. Tables are filled through the data file and a small bulk loader of index pages (three entries a
// leaf, so that every walk crosses pages and levels), on the in-memory database and on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "db/storage/index_file.h"
#include "db/storage/index_page.h"

namespace {

using cursor_test::EngineErrorCode;

// Field 1 "Code" integer (primary key), 2 "Name" string of 10 (secondary index "ByName", not unique),
// 3 "Age" integer (no index).
struct TRow {
  Integer Code;
  AnsiString Name;
  Integer Age;
  Integer RecordID = 0;
  Integer Physical = 0;
  bool Deleted = false;
};

constexpr Integer kLeafEntries = 3;

class NavigationTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  ~NavigationTest() override {
    for (auto& c : Opened) {
      delete c->CurrentPage;
      c->CurrentPage = nullptr;
      Table->FreeRecordBuffer(c->RecordBuffers[rbCurrent]);
      c->Table = nullptr;
    }
    Table.reset();
  }

  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  static TFieldDescriptor MakeField(SmallInt No, const AnsiString& Name, Byte Type, Word Size, Word& Offset) {
    TFieldDescriptor f = cursor_test::Field(No, Name, Type, Size);
    ComputeFieldPhysicalSize(f);
    f.Offset = Offset;
    Offset = static_cast<Word>(Offset + f.PhysicalSize + 1);
    return f;
  }

  // Creates the table, writes Rows in the given physical order (deleted rows stay as free records) and
  // loads both indexes with the live rows.
  void MakeTable(std::vector<TRow> Rows_) {
    Rows = std::move(Rows_);
    TTableDefinition def;
    Word offset = kRecordFieldsStart;
    def.FieldDefinitions.push_back(MakeField(1, "Code", ftInteger, 0, offset));
    def.FieldDefinitions.push_back(MakeField(2, "Name", ftString, 10, offset));
    def.FieldDefinitions.push_back(MakeField(3, "Age", ftInteger, 0, offset));
    TIndexDescriptor primary = cursor_test::Index("", {1}, true);
    primary.SetFieldCount(1);
    primary.SetKeyLength(5);
    TIndexDescriptor byName = cursor_test::Index("ByName", {2}, false);
    byName.SetFieldCount(1);
    byName.SetKeyLength(12 + 4);
    def.IndexDescriptors = {primary, byName};
    def.SecondaryIndexCount = 1;
    def.IndexPageSize = 1024;
    Table = std::make_unique<TDataTable>(Db(), "Kokyaku", "Kokyaku");
    Table->CreateTable(def);
    TDataFile& data = *Table->DataFile;
    Integer live = 0;
    for (size_t i = 0; i < Rows.size(); ++i) {
      TRow& r = Rows[i];
      TRecord* record = nullptr;
      ASSERT_TRUE(Table->GetRecord(nullptr, data.GetBufferCount() + 1, record, 0, false));
      r.Physical = record->Number();
      r.RecordID = static_cast<Integer>(i) + 100;
      Byte* b = record->Data();
      std::memset(b, 0, static_cast<size_t>(record->DataSize()));
      b[0] = r.Deleted ? kRecordStatusFree : kRecordStatusInUse;
      std::memcpy(b + kRecordID, &r.RecordID, 4);
      const TFieldDescriptor* code = Table->FindFieldDefinition(1);
      const TFieldDescriptor* name = Table->FindFieldDefinition(2);
      const TFieldDescriptor* age = Table->FindFieldDefinition(3);
      b[code->Offset] = 1;
      std::memcpy(b + code->Offset + 1, &r.Code, 4);
      b[name->Offset] = 1;
      std::memcpy(b + name->Offset + 1, r.Name.data(), r.Name.size());
      b[age->Offset] = 1;
      std::memcpy(b + age->Offset + 1, &r.Age, 4);
      record->SetModified(true);
      Table->ReleaseRecord(record);
      if (!r.Deleted) ++live;
    }
    Table->SetRecordCount(live);
    Loader = NewCursor("Kokyaku", Db());
    Open(Loader);
    for (Integer slot : {0, 1}) LoadIndex(slot);
    Table->FlushBuffers();
  }

  // The bulk loader: leaves of kLeafEntries sorted keys, then node levels of the same fan-out whose entries
  // carry the first key of their child and its key count.
  void LoadIndex(Integer Slot) {
    Loader->SelectIndex(Slot);
    struct TEntry {
      std::vector<Byte> Key;
      Integer Pointer;
      Integer Count;
    };
    std::vector<TEntry> level;
    for (const TRow& r : Rows) {
      if (r.Deleted) continue;
      std::vector<Byte> key(Loader->KeySize);
      Loader->BuildKey(RecordOf(r).data(), key.data());
      level.push_back({key, r.Physical, 1});
    }
    TDataTable* table = Table.get();
    const TKeyComparison order(Table->GetIndexDefinition(Slot), Slot, 0,
                               [table](SmallInt No) -> const TFieldDescriptor* { return table->FindFieldDefinition(No); });
    std::sort(level.begin(), level.end(), [&](const TEntry& a, const TEntry& b) {
      return order.CompareKeys(a.Key.data(), b.Key.data(), Loader->KeySize) < 0;
    });
    if (level.empty()) return;
    TIndexFile& index = *Table->IndexFile;
    bool leaves = true;
    for (;;) {
      std::vector<TEntry> parents;
      const bool root = static_cast<Integer>(level.size()) <= kLeafEntries;
      Integer prior = 0;
      TPage* priorPage = nullptr;
      for (size_t i = 0; i < level.size(); i += kLeafEntries) {
        TBuffer* buffer = nullptr;
        EXPECT_TRUE(index.GetBuffer(nullptr, Slot, buffer, 0, false, index.GetBufferCount() + 1));
        TPage* page = static_cast<TPage*>(buffer);
        page->SetPageType(root ? (leaves ? ptRootLeaf : ptRootNode) : (leaves ? ptLeaf : ptNode));
        Integer count = 0;
        for (size_t j = i; j < level.size() && j < i + kLeafEntries; ++j) {
          Integer p = page->GetEntryCount();
          page->InsertEntry(level[j].Key.data(), p);
          page->SetEntryPointer(p, level[j].Pointer);
          if (!leaves) page->SetEntryKeyCount(p, level[j].Count);
          count += level[j].Count;
        }
        page->SetPriorPage(prior);
        if (priorPage != nullptr) {
          priorPage->SetNextPage(page->Number());
          ReleaseBuffer(nullptr, priorPage);
        }
        page->SetModified(true);
        parents.push_back({level[i].Key, page->Number(), count});
        prior = page->Number();
        priorPage = page;
      }
      ReleaseBuffer(nullptr, priorPage);
      if (root) {
        Table->SetRootPage(Slot, parents[0].Pointer);
        return;
      }
      level = parents;
      leaves = false;
    }
  }

  std::vector<Byte> RecordOf(const TRow& r) {
    std::vector<Byte> b(static_cast<size_t>(Table->GetRecordSize()), 0);
    std::memcpy(b.data() + kRecordID, &r.RecordID, 4);
    const TFieldDescriptor* code = Table->FindFieldDefinition(1);
    const TFieldDescriptor* name = Table->FindFieldDefinition(2);
    const TFieldDescriptor* age = Table->FindFieldDefinition(3);
    b[code->Offset] = 1;
    std::memcpy(b.data() + code->Offset + 1, &r.Code, 4);
    b[name->Offset] = 1;
    std::memcpy(b.data() + name->Offset + 1, r.Name.data(), r.Name.size());
    b[age->Offset] = 1;
    std::memcpy(b.data() + age->Offset + 1, &r.Age, 4);
    return b;
  }

  // Opens the cursor on the shared table by hand: the pieces the navigation needs.
  void Open(TDataCursor* c) {
    c->Table = Table.get();
    c->RecordBuffers[rbCurrent] = Table->NewRecordBuffer();
    c->RecordSize = static_cast<Word>(Table->GetRecordSize());
    c->IsOpen = true;
    c->SelectIndex(0);
    c->UpdateNavigationFilterFlag();
    c->ClearRange();
    c->RefreshBounds();
    c->SetToBegin();
    Opened.push_back(c);
  }

  TDataCursor* OpenCursor(Integer Slot = 0) {
    TDataCursor* c = NewCursor("Kokyaku", Db());
    Open(c);
    if (Slot != 0) c->SetIndexNo(Slot);
    return c;
  }

  Integer CodeOf(TDataCursor* c) {
    const TFieldDescriptor* code = Table->FindFieldDefinition(1);
    Integer v = 0;
    std::memcpy(&v, c->RecordBuffers[rbCurrent]->Data() + code->Offset + 1, 4);
    return v;
  }

  // Walks c from where it stands through the rows of M before Lost, each read as M has it, and returns the
  // engine error of the step that reaches Lost (ROVADA_NONE when it read).
  Integer WalkUpTo(TDataCursor* c, const std::vector<TRow>& M, std::vector<TRow>::const_iterator Lost) {
    for (auto r = M.begin(); r != Lost; ++r) {
      EXPECT_EQ(ROVADA_NONE, c->GetNextRecord(nullptr));
      EXPECT_EQ(r->Code, CodeOf(c));
    }
    return EngineErrorCode([&] { c->GetNextRecord(nullptr); });
  }

  // The live rows in the order of slot 0 (code) or slot 1 (name, then RecordID).
  std::vector<TRow> Model(Integer Slot) {
    std::vector<TRow> m;
    for (const TRow& r : Rows) {
      if (!r.Deleted) m.push_back(r);
    }
    std::sort(m.begin(), m.end(), [&](const TRow& a, const TRow& b) {
      if (Slot == 0) return a.Code < b.Code;
      return a.Name != b.Name ? a.Name < b.Name : a.RecordID < b.RecordID;
    });
    return m;
  }

  static std::vector<TRow> Standard() {
    // Physical order differs from both index orders; names repeat; two deleted records.
    return {{40, "ITO", 31},   {10, "SATO", 45},  {70, "ABE", 22},   {20, "KATO", 51, 0, 0, true},
            {50, "SATO", 19},  {30, "ENDO", 60},  {90, "ITO", 38},   {60, "ABE", 27},
            {80, "MORI", 44},  {15, "UENO", 33, 0, 0, true}, {25, "KATO", 29}, {95, "NODA", 50},
            {35, "SATO", 41}};
  }

  std::unique_ptr<TDataTable> Table;
  std::vector<TRow> Rows;
  TDataCursor* Loader = nullptr;
  std::vector<TDataCursor*> Opened;
};

TEST_P(NavigationTest, ForwardAndBackwardWalksMatchTheModelInBothIndexes) {
  MakeTable(Standard());
  for (Integer slot : {0, 1}) {
    SCOPED_TRACE(slot);
    TDataCursor* c = OpenCursor(slot);
    const std::vector<TRow> m = Model(slot);
    EXPECT_EQ(static_cast<Integer>(m.size()), c->GetRecordCount());
    c->SetToBegin();
    for (size_t i = 0; i < m.size(); ++i) {
      ASSERT_EQ(ROVADA_NONE, c->GetNextRecord(nullptr));
      EXPECT_EQ(m[i].Code, CodeOf(c));
      EXPECT_EQ(static_cast<Integer>(i) + 1, c->GetRecNo());
      EXPECT_EQ(m[i].Physical, c->GetPhysicalRecordNo());
    }
    EXPECT_EQ(ROVADA_EOF, c->GetNextRecord(nullptr));
    EXPECT_TRUE(c->EndCrack);
    // The end crack keeps the last record: the prior record from there is the last one again.
    ASSERT_EQ(ROVADA_NONE, c->GetPriorRecord(nullptr));
    EXPECT_EQ(m.back().Code, CodeOf(c));
    c->SetToEnd();
    for (size_t i = m.size(); i-- > 0;) {
      ASSERT_EQ(ROVADA_NONE, c->GetPriorRecord(nullptr));
      EXPECT_EQ(m[i].Code, CodeOf(c));
    }
    EXPECT_EQ(ROVADA_BOF, c->GetPriorRecord(nullptr));
    EXPECT_TRUE(c->BeginCrack);
  }
}

TEST_P(NavigationTest, MoveByAndSetToRecNoLandWhereTheModelSays) {
  MakeTable(Standard());
  TDataCursor* c = OpenCursor(1);
  const std::vector<TRow> m = Model(1);
  const Integer n = static_cast<Integer>(m.size());
  for (Integer recNo = 1; recNo <= n; ++recNo) {
    SCOPED_TRACE(recNo);
    EXPECT_TRUE(c->SetToRecNo(recNo));
    EXPECT_EQ(m[static_cast<size_t>(recNo - 1)].Code, CodeOf(c));
  }
  EXPECT_FALSE(c->SetToRecNo(n + 1));
  EXPECT_TRUE(c->EndCrack);
  struct Case {
    Integer From, By, Expected;  // expected record number, 0 past an end
    bool BeginCrack, EndCrack;
  } cases[] = {{1, 4, 5, false, false}, {5, -3, 2, false, false}, {2, 100, 0, false, true},
               {9, -100, 0, true, false}, {3, 1, 4, false, false}, {11, 0, 11, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.From) + " by " + std::to_string(k.By));
    ASSERT_TRUE(c->SetToRecNo(k.From));
    c->MoveBy(k.By);
    c->LoadCurrentRecord(0);
    EXPECT_EQ(k.BeginCrack, c->BeginCrack);
    EXPECT_EQ(k.EndCrack, c->EndCrack);
    const Integer expected = k.Expected != 0 ? k.Expected : (k.EndCrack ? n : 1);
    EXPECT_EQ(m[static_cast<size_t>(expected - 1)].Code, CodeOf(c));
    EXPECT_EQ(expected, c->GetRecNo());
  }
}

TEST_P(NavigationTest, BookmarksReturnToTheirRecordAndCompareInIndexOrder) {
  MakeTable(Standard());
  TDataCursor* c = OpenCursor(1);
  const std::vector<TRow> m = Model(1);
  std::vector<std::vector<Byte>> marks;
  c->SetToBegin();
  while (c->GetNextRecord(nullptr) == ROVADA_NONE) {
    marks.emplace_back(static_cast<size_t>(c->GetKeySize()));
    c->GetBookmark(marks.back().data());
  }
  ASSERT_EQ(m.size(), marks.size());
  for (size_t i = m.size(); i-- > 0;) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(c->SetToBookmark(marks[i].data(), false, false));
    EXPECT_EQ(m[i].Code, CodeOf(c));
    if (i > 0) {
      EXPECT_EQ(-1, c->CompareBookmarks(marks[i - 1].data(), marks[i].data()));
      EXPECT_EQ(1, c->CompareBookmarks(marks[i].data(), marks[i - 1].data()));
    }
    EXPECT_EQ(0, c->CompareBookmarks(marks[i].data(), marks[i].data()));
  }
}

TEST_P(NavigationTest, PhysicalOrderSkipsDeletedRecordsAndKeepsNoRecordNumber) {
  MakeTable(Standard());
  TDataCursor* c = OpenCursor();
  c->SetIndexNo(kPhysicalOrderIndex);
  EXPECT_EQ(4, c->GetKeySize());
  std::vector<Integer> seen;
  c->SetToBegin();
  while (c->GetNextRecord(nullptr) == ROVADA_NONE) {
    seen.push_back(c->GetPhysicalRecordNo());
    EXPECT_EQ(0, c->GetRecNo());
  }
  std::vector<Integer> expected;
  for (const TRow& r : Rows) {
    if (!r.Deleted) expected.push_back(r.Physical);
  }
  EXPECT_EQ(expected, seen);
  Integer three = 3;
  Integer seven = 7;
  EXPECT_EQ(-1, c->CompareBookmarks(reinterpret_cast<Byte*>(&three), reinterpret_cast<Byte*>(&seven)));
  // Record 4 is deleted: the bookmark lands on record 5 and reports that it did not find its record.
  Integer four = 4;
  EXPECT_FALSE(c->SetToBookmark(reinterpret_cast<Byte*>(&four), false, false));
  EXPECT_EQ(5, c->GetPhysicalRecordNo());
  // Record 10 is deleted too, but 11 follows it.
  Integer last = 13;
  EXPECT_TRUE(c->SetToBookmark(reinterpret_cast<Byte*>(&last), false, false));
  EXPECT_EQ(13, c->GetPhysicalRecordNo());
}

TEST_P(NavigationTest, FindKeyAndFindNearestAgreeWithTheModelsLowerBound) {
  MakeTable(Standard());
  TDataCursor* c = OpenCursor(0);
  const std::vector<TRow> m = Model(0);
  struct Case {
    Integer Code;
  } cases[] = {{10}, {11}, {5}, {95}, {96}, {50}, {49}, {36}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Code);
    TRow probe{k.Code, "", 0};
    const std::vector<Byte> values = RecordOf(probe);
    auto it = std::lower_bound(m.begin(), m.end(), k.Code, [](const TRow& r, Integer v) { return r.Code < v; });
    const bool exists = it != m.end() && it->Code == k.Code;
    // Exact search: a missing key leaves the cursor where it was.
    c->SetToRecNo(3);
    EXPECT_EQ(exists, c->Find(false, values.data(), nullptr, 0, false, 0));
    EXPECT_EQ(exists ? k.Code : m[2].Code, CodeOf(c));
    // Nearest: the first key not below the probe, or the last record past the end.
    c->Find(false, values.data(), nullptr, 0, true, 0);
    EXPECT_EQ(it != m.end() ? it->Code : m.back().Code, CodeOf(c));
  }
}

TEST_P(NavigationTest, SearchesOnLeadingFieldsOfTheNonUniqueIndexIgnoreTheRecordID) {
  MakeTable(Standard());
  TDataCursor* c = OpenCursor(1);
  const std::vector<TRow> m = Model(1);
  struct Case {
    AnsiString Name;
    Word Partial;
    bool Found;
    Integer Code;  // the first record in name order not below the probe
  } cases[] = {{"SATO", 0, true, 10}, {"ITO", 0, true, 40}, {"JO", 0, false, 25}, {"SA", 2, true, 10},
               {"K", 1, true, 25},    {"ZZ", 0, false, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TRow probe{0, k.Name, 0};
    probe.RecordID = 999999;  // a RecordID unlike any: it must not take part in the search
    const std::vector<Byte> values = RecordOf(probe);
    EXPECT_EQ(k.Found, c->Find(false, values.data(), nullptr, k.Partial, false, k.Partial > 0 ? 0 : 1));
    if (k.Found) {
      EXPECT_EQ(k.Code, CodeOf(c));
    }
    // SeekKey over the first field: a hit only on an equal name; past the last key the cursor stands on
    // the last record and reports no hit.
    if (k.Partial == 0) {
      EXPECT_EQ(k.Found, c->SeekKey(values.data(), 1));
      EXPECT_EQ(k.Code != 0 ? k.Code : m.back().Code, CodeOf(c));
    }
  }
}

TEST_P(NavigationTest, RangesHoldExactlyTheModelRecordsBetweenTheirBounds) {
  MakeTable(Standard());
  TDataCursor* c = OpenCursor(1);
  const std::vector<TRow> m = Model(1);
  struct Case {
    const char* Start;  // null: no start
    const char* End;    // null: no end
    std::vector<Integer> Codes;
  } cases[] = {
      {"ENDO", "KATO", {30, 40, 90, 25}},
      // Names from "SATO" on: three SATO records (UENO is deleted).
      {"SATO", nullptr, {10, 50, 35}},
      {nullptr, "BZ", {70, 60}},
      {"KATO", "ENDO", {}},
      {"JA", "JZ", {}},
      {"ITO", "ITO", {40, 90}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.Start ? k.Start : "-") + ".." + (k.End ? k.End : "-"));
    TRow start{0, k.Start ? k.Start : "", 0};
    TRow end{0, k.End ? k.End : "", 0};
    const std::vector<Byte> s = RecordOf(start);
    const std::vector<Byte> e = RecordOf(end);
    c->SetRange(false, k.Start ? s.data() : nullptr, 1, k.End ? e.data() : nullptr, 1);
    EXPECT_EQ(static_cast<Integer>(k.Codes.size()), c->GetRecordCount());
    std::vector<Integer> forward;
    c->SetToBegin();
    while (c->GetNextRecord(nullptr) == ROVADA_NONE) forward.push_back(CodeOf(c));
    EXPECT_EQ(k.Codes, forward);
    std::vector<Integer> backward;
    c->SetToEnd();
    while (c->GetPriorRecord(nullptr) == ROVADA_NONE) backward.insert(backward.begin(), CodeOf(c));
    EXPECT_EQ(k.Codes, backward);
    if (!k.Codes.empty()) {
      EXPECT_TRUE(c->SetToRecNo(static_cast<Integer>(k.Codes.size())));
      EXPECT_EQ(k.Codes.back(), CodeOf(c));
      EXPECT_EQ(static_cast<Integer>(k.Codes.size()), c->GetRecNo());
    }
  }
  c->ResetRange();
  EXPECT_EQ(static_cast<Integer>(m.size()), c->GetRecordCount());
}

TEST_P(NavigationTest, LocateUsesAnIndexOrScansAndLeavesThePositionWhenNothingMatches) {
  MakeTable(Standard());
  TDataCursor* c = OpenCursor(0);
  struct Case {
    SmallInt Field;
    AnsiString Name;
    Integer Age;
    Word Partial;
    bool CaseInsensitive;
    bool Found;
    Integer Code;
  } cases[] = {
      {2, "SATO", 0, 0, false, true, 10},  // through ByName: the first SATO in name order
      {2, "MO", 0, 2, false, true, 80},    // a prefix
      {2, "NOBODY", 0, 0, false, false, 0},
      {3, "", 60, 0, false, true, 30},     // no index on Age: a scan in code order
      {3, "", 51, 0, false, false, 0},     // age 51 belongs to a deleted record
      {2, "sato", 0, 0, true, true, 10},   // case-insensitive: no index fits, the scan finds it
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name + std::to_string(k.Age));
    ASSERT_TRUE(c->SetToRecNo(2));
    const Integer before = CodeOf(c);
    TRow probe{0, k.Name, k.Age};
    const std::vector<Byte> values = RecordOf(probe);
    std::vector<Byte> result(values.size(), 0);
    SmallInt fields[1] = {k.Field};
    EXPECT_EQ(k.Found, c->Locate(1, fields, values.data(), result.data(), k.Partial, k.CaseInsensitive));
    EXPECT_EQ(k.Found ? k.Code : before, CodeOf(c));
    EXPECT_EQ(0, c->ActiveIndex);
  }
}

// A case-blind search that no index serves compares by the table's own locale, as a case-insensitive index
// of that table would: in a table without a locale a full-width name is not its lower-case twin, whatever
// the user's collation folds.
TEST_P(NavigationTest, ACaseBlindScanComparesByTheTablesLocale) {
  std::vector<TRow> rows = Standard();
  rows.push_back({45, "ＳＡＴＯ", 52});
  MakeTable(rows);
  TDataCursor* c = OpenCursor(0);
  struct Case {
    AnsiString Name;
    bool Found;
    Integer Code;
  } cases[] = {
      {"sato", true, 10},
      {"ＳＡＴＯ", true, 45},
      {"ｓａｔｏ", false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    ASSERT_TRUE(c->SetToRecNo(1));
    TRow probe{0, k.Name, 0};
    const std::vector<Byte> values = RecordOf(probe);
    std::vector<Byte> result(values.size(), 0);
    SmallInt fields[1] = {2};
    EXPECT_EQ(k.Found, c->Locate(1, fields, values.data(), result.data(), 0, true));
    if (k.Found) {
      EXPECT_EQ(k.Code, CodeOf(c));
    }
  }
}

TEST_P(NavigationTest, IndexNamesSelectSlotsAndAnUnknownNameIsRefused) {
  MakeTable(Standard());
  TDataCursor* c = OpenCursor(0);
  c->SetIndexName("byname");
  EXPECT_EQ(1, c->ActiveIndex);
  c->SetIndexName("");
  EXPECT_EQ(0, c->ActiveIndex);
  const TEngineErrorInfo e = cursor_test::EngineErrorInfo([&] { c->SetIndexName("ByAge"); });
  EXPECT_EQ(ROVADA_INVALIDINDEXNAME, e.Code);
  EXPECT_EQ("ByAge", e.IndexName);
  EXPECT_EQ(1, c->GetIndexCount());
}

// The data file ends one record early while both indexes still hold that record: reaching it, by steps or
// by its number, is a read error, never an empty record; the records before it read as ever.
TEST_P(NavigationTest, AnIndexEntryPastTheEndOfTheDataFileIsAReadError) {
  MakeTable(Standard());
  const TRow lost = Rows.back();
  ASSERT_EQ(Table->DataFile->GetBufferCount(), lost.Physical);
  Table->DataFile->SetNextRecordNumber(lost.Physical);
  for (Integer slot : {0, 1}) {
    SCOPED_TRACE(slot);
    TDataCursor* c = OpenCursor(slot);
    const std::vector<TRow> m = Model(slot);
    const auto at = std::find_if(m.begin(), m.end(), [&](const TRow& r) { return r.Code == lost.Code; });
    ASSERT_NE(m.end(), at);
    c->SetToBegin();
    EXPECT_EQ(ROVADA_READERR, WalkUpTo(c, m, at));
    const Integer recNo = static_cast<Integer>(at - m.begin()) + 1;
    EXPECT_EQ(ROVADA_READERR, EngineErrorCode([&] { c->SetToRecNo(recNo); }));
  }
}

// The data file lost its last record on disk (cut behind the table's back) while its header and both indexes
// still name it: a walk that reads the records from the file, and with each one read from there those that
// the next entries of its leaf name, shows every record before the lost one, and only the step that reaches
// it fails.
TEST_P(NavigationTest, ARecordTheFileLostFailsOnlyTheStepThatReachesIt) {
  if (GetParam()) GTEST_SKIP() << "a file in memory cannot be cut behind the table's back";
  MakeTable(Standard());
  const TRow lost = Rows.back();
  TDataFile& data = *Table->DataFile;
  ASSERT_EQ(data.GetBufferCount(), lost.Physical);
  {
    TFileAccessGuard guard(data);
    data.Seek(0, data.GetDataOffset() + Int64{lost.Physical - 1} * data.GetBufferSize());
    data.Write(nullptr, 0);
  }
  for (Integer slot : {0, 1}) {
    SCOPED_TRACE(slot);
    TDataCursor* c = OpenCursor(slot);
    const std::vector<TRow> m = Model(slot);
    const auto at = std::find_if(m.begin(), m.end(), [&](const TRow& r) { return r.Code == lost.Code; });
    ASSERT_NE(m.end(), at);
    c->SetToBegin();
    Table->FreeBuffers(false, false, false);
    EXPECT_NE(ROVADA_NONE, WalkUpTo(c, m, at));
  }
}

// A walk that reads a record from the file reads with it the records that the walk reaches next, and goes on
// into the walk's next leaf for them (three entries a leaf here, so every read crosses leaves, and runs of
// consecutive records lie across leaf ends); a new range's bounds read the range's first records so. Each walk
// starts from an empty cache, forward and backward, in both indexes, with and without a range: every step
// still lands where the model says, from the position the reads ahead left, and no read lock stays held.
TEST_P(NavigationTest, WalksThatReadAheadIntoTheNextLeafLandWhereTheModelSays) {
  // Physical order follows the code in runs of five (so that runs cross the leaves' ends), the runs shuffled.
  std::vector<TRow> rows;
  const char* names[] = {"ABE", "ITO", "KATO", "SATO", "UENO", "MORI", "NODA"};
  for (Integer run : {3, 0, 5, 1, 4, 2}) {
    for (Integer k = 0; k < 5; ++k) {
      const Integer code = 10 * (run * 5 + k + 1);
      rows.push_back({code, names[(run * 5 + k) % 7], code / 10});
    }
  }
  MakeTable(rows);
  struct TRange {
    Integer Start;  // 0: no range
    Integer End;
  };
  for (Integer slot : {0, 1}) {
    for (const TRange range : {TRange{0, 0}, TRange{45, 255}, TRange{10, 300}, TRange{70, 90}}) {
      if (slot == 1 && range.Start != 0) continue;
      TDataCursor* c = OpenCursor(slot);
      SCOPED_TRACE(std::to_string(slot) + (range.Start != 0 ? " range " + std::to_string(range.Start) : ""));
      std::vector<TRow> m = Model(slot);
      if (range.Start != 0) {
        m.erase(std::remove_if(m.begin(), m.end(),
                               [&](const TRow& r) { return r.Code < range.Start || r.Code > range.End; }),
                m.end());
        const std::vector<Byte> s = RecordOf({range.Start, "", 0});
        const std::vector<Byte> e = RecordOf({range.End, "", 0});
        // Both cursors stand on the table's last record when the range is set.
        TDataCursor* cached = OpenCursor(slot);
        for (TDataCursor* x : {c, cached}) {
          x->SetToEnd();
          ASSERT_EQ(ROVADA_NONE, x->GetPriorRecord(nullptr));
        }
        Table->FreeBuffers(false, false, false);
        c->SetRange(false, s.data(), 1, e.data(), 1);
        EXPECT_EQ(0, Table->ReadLockDepth());
        // The range landed where a cursor that sets it with everything cached lands, and steps on from there
        // alike.
        cached->SetRange(false, s.data(), 1, e.data(), 1);
        EXPECT_EQ(CodeOf(cached), CodeOf(c));
        EXPECT_EQ(cached->GetRecNo(), c->GetRecNo());
        const Word step = cached->GetNextRecord(nullptr);
        EXPECT_EQ(step, c->GetNextRecord(nullptr));
        EXPECT_EQ(CodeOf(cached), CodeOf(c));
      }
      for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        if (forward) {
          c->SetToBegin();
        } else {
          c->SetToEnd();
        }
        Table->FreeBuffers(false, false, false);
        std::vector<Integer> walked;
        std::vector<Integer> physical;
        while ((forward ? c->GetNextRecord(nullptr) : c->GetPriorRecord(nullptr)) == ROVADA_NONE) {
          walked.push_back(CodeOf(c));
          physical.push_back(c->GetPhysicalRecordNo());
          EXPECT_EQ(0, Table->ReadLockDepth());
        }
        if (!forward) {
          std::reverse(walked.begin(), walked.end());
          std::reverse(physical.begin(), physical.end());
        }
        std::vector<Integer> want;
        std::vector<Integer> wantPhysical;
        for (const TRow& r : m) {
          want.push_back(r.Code);
          wantPhysical.push_back(r.Physical);
        }
        EXPECT_EQ(want, walked);
        EXPECT_EQ(wantPhysical, physical);
      }
    }
  }
}

TEST_P(NavigationTest, AnEmptyTableGivesTheEmptyPosition) {
  MakeTable({});
  TDataCursor* c = OpenCursor(1);
  c->SetToBegin();
  EXPECT_TRUE(c->BeginCrack);
  EXPECT_TRUE(c->EndCrack);
  EXPECT_EQ(ROVADA_EOF, c->GetNextRecord(nullptr));
  EXPECT_EQ(ROVADA_BOF, c->GetPriorRecord(nullptr));
  EXPECT_EQ(0, c->GetRecNo());
  EXPECT_EQ(0, c->GetRecordCount());
  EXPECT_FALSE(c->SetToRecNo(1));
}

INSTANTIATE_TEST_SUITE_P(Databases, NavigationTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Memory" : "Disk"; });

}  // namespace
