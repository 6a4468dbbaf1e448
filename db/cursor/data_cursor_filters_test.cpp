// Cursor filters checked against a brute-force model: for each filter text the records the cursor shows (in an
// index and in physical order) must be exactly those for which the condition holds, whether an index answers
// the condition, narrows it or the records are read, and also after records were appended, changed and
// deleted through the filtered cursor. Also the errors of adding and dropping filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/storage/buffered_file.h"
#include "db/storage/index_file.h"
#include "db/storage/index_page.h"
#include "db/storage/storage_engine.h"

namespace {

using cursor_test::EngineErrorCode;
using cursor_test::EngineErrorInfo;

// Field 1 "Id" integer (primary, unique), 2 "Qty" integer (secondary "ByQty"), 3 "Name" string of 10
// (secondary "ByName"), 4 "Price" integer (no index).
struct TRow {
  Integer Id = 0;
  Integer Qty = 0;
  std::string Name;
  Integer Price = 0;
};

using TModel = std::map<Integer, TRow>;

class FiltersTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MakeTable("Zaiko", Spec(), Db());
    C = OpenCursor("Zaiko", Db());
  }

  static cursor_test::TTableSpec Spec() {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Qty", ftInteger),
                   cursor_test::Field(3, "Name", ftString, 10), cursor_test::Field(4, "Price", ftInteger)};
    spec.Primary = cursor_test::Index("", {1}, true);
    spec.Secondary = {cursor_test::Index("ByQty", {2}), cursor_test::Index("ByName", {3})};
    spec.IndexPageSize = 1024;  // small pages: every range crosses leaves and levels
    return spec;
  }

  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  std::vector<Byte> Record(const TRow& Row) {
    std::vector<Byte> r(C->RecordSize, 0);
    C->InitRecord(r.data());
    C->PutField(1, r.data(), false, false, &Row.Id);
    C->PutField(2, r.data(), false, false, &Row.Qty);
    std::vector<char> text(C->GetFieldDefinition(3)->PhysicalSize, 0);
    std::memcpy(text.data(), Row.Name.data(), Row.Name.size());
    C->PutField(3, r.data(), false, false, text.data());
    C->PutField(4, r.data(), false, false, &Row.Price);
    return r;
  }

  TRow RowOf(const Byte* R) {
    TRow row;
    bool isNull = false;
    C->GetField(1, R, isNull, &row.Id);
    C->GetField(2, R, isNull, &row.Qty);
    std::vector<char> text(C->GetFieldDefinition(3)->PhysicalSize + 1, 0);
    C->GetField(3, R, isNull, text.data());
    row.Name = text.data();
    C->GetField(4, R, isNull, &row.Price);
    return row;
  }

  static TRow MakeRow(Integer Id) {
    return TRow{Id, Id % 50, "N" + std::to_string(Id % 100), (Id * 37) % 1000};
  }

  void Append(const TRow& Row) {
    std::vector<Byte> r = Record(Row);
    C->AppendRecord(r.data(), true, false, false, false, true);
    Model[Row.Id] = Row;
  }

  // The ids the cursor shows walking the index in Slot, sorted.
  std::vector<Integer> Shown(Integer Slot) {
    C->SetIndexNo(Slot);
    C->SetToBegin();
    std::vector<Integer> ids;
    std::vector<Byte> r(C->RecordSize);
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) ids.push_back(RowOf(r.data()).Id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::vector<Integer> Expected(const std::function<bool(const TRow&)>& Passes) const {
    std::vector<Integer> ids;
    for (const auto& entry : Model) {
      if (Passes(entry.second)) ids.push_back(entry.first);
    }
    return ids;
  }

  void ExpectShown(const std::function<bool(const TRow&)>& Passes) {
    const std::vector<Integer> want = Expected(Passes);
    for (Integer slot : {0, 1, 2, 255}) {
      SCOPED_TRACE("index " + std::to_string(slot));
      EXPECT_EQ(want, Shown(slot));
      if (slot != 255) {
        EXPECT_EQ(static_cast<Integer>(want.size()), C->GetRecordCount());
      }
    }
    C->SetIndexNo(0);
  }

  TDataCursor* C = nullptr;
  TModel Model;
};

struct TFilterCase {
  const char* Text;
  Byte Level;  // worked out by hand: 2 an index answers, 1 an index narrows, 0 records are read
  std::function<bool(const TRow&)> Passes;
};

bool StartsWith(const std::string& S, const std::string& Prefix) { return S.compare(0, Prefix.size(), Prefix) == 0; }

TEST_P(FiltersTest, FilteredRecordsAreThoseTheConditionHoldsForAtEveryLevelAndAfterWrites) {
  constexpr Integer kRecords = 2000;
  for (Integer id = 1; id <= kRecords; ++id) Append(MakeRow(id));

  const std::vector<TFilterCase> cases = {
      {"Qty = 7", 2, [](const TRow& r) { return r.Qty == 7; }},
      {"5 = Qty", 2, [](const TRow& r) { return r.Qty == 5; }},
      {"Qty > 45", 2, [](const TRow& r) { return r.Qty > 45; }},
      {"Qty < 3", 2, [](const TRow& r) { return r.Qty < 3; }},
      {"Qty >= 10 AND Qty <= 12", 2, [](const TRow& r) { return r.Qty >= 10 && r.Qty <= 12; }},
      {"Qty <> 4", 2, [](const TRow& r) { return r.Qty != 4; }},
      {"Qty IN (1, 5, 9)", 2, [](const TRow& r) { return r.Qty == 1 || r.Qty == 5 || r.Qty == 9; }},
      {"Qty BETWEEN 5 AND 8", 2, [](const TRow& r) { return r.Qty >= 5 && r.Qty <= 8; }},
      {"Qty NOT BETWEEN 5 AND 45", 2, [](const TRow& r) { return r.Qty < 5 || r.Qty > 45; }},
      {"NOT (Qty = 3)", 1, [](const TRow& r) { return r.Qty != 3; }},
      {"Qty > 40 AND Price < 300", 1, [](const TRow& r) { return r.Qty > 40 && r.Price < 300; }},
      {"Price < 300 AND Qty > 40", 1, [](const TRow& r) { return r.Qty > 40 && r.Price < 300; }},
      {"Price > 900", 0, [](const TRow& r) { return r.Price > 900; }},
      {"Qty < 3 OR Price > 900", 0, [](const TRow& r) { return r.Qty < 3 || r.Price > 900; }},
      {"Qty < 3 OR Qty > 47", 2, [](const TRow& r) { return r.Qty < 3 || r.Qty > 47; }},
      {"Name = 'N7'", 2, [](const TRow& r) { return r.Name == "N7"; }},
      {"Name > 'N95'", 2, [](const TRow& r) { return r.Name > "N95"; }},
      {"Name = 'N1*'", 2, [](const TRow& r) { return StartsWith(r.Name, "N1"); }},
      {"Name <> 'N1*'", 1, [](const TRow& r) { return !StartsWith(r.Name, "N1"); }},
      {"Name = 'N1*' AND Price < 300", 1, [](const TRow& r) { return StartsWith(r.Name, "N1") && r.Price < 300; }},
      {"Name = 'N1*' OR Price > 900", 0, [](const TRow& r) { return StartsWith(r.Name, "N1") || r.Price > 900; }},
      {"1 = 0 AND Price > 0", 1, [](const TRow&) { return false; }},
  };

  Integer nextId = kRecords + 1;
  // With cost estimation a dear operand of an AND may be read instead of searched; the records stay the same.
  for (const bool estimate : {false, true})
  for (const TFilterCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + (estimate ? " estimated" : ""));
    TFilter* filter = nullptr;
    C->AddFilter(nullptr, c.Text, filter, false, false, estimate, false, {}, nullptr, false, nullptr);
    ASSERT_NE(nullptr, filter);
    if (!estimate) {
      EXPECT_EQ(c.Level, filter->OptimizeLevel);
    }
    C->ActivateFilter(filter);
    ExpectShown(c.Passes);

    // Writes through the filtered cursor: new records, and visible ones changed or deleted.
    for (Integer i = 0; i < 20; ++i) Append(MakeRow(nextId++ * 7));
    C->SetIndexNo(0);
    C->SetToBegin();
    std::vector<Byte> r(C->RecordSize);
    std::vector<Integer> visible;
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) visible.push_back(RowOf(r.data()).Id);
    for (size_t i = 0; i < visible.size() && i < 12; i += 3) {
      const Integer id = visible[i];
      std::vector<Byte> key = Record(Model[id]);
      std::vector<Byte> found(C->RecordSize);
      ASSERT_TRUE(C->FindRecordByKey(key.data(), found.data()));
      ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(found.data(), false));
      if (i % 2 == 0) {
        TRow changed = Model[id];
        changed.Qty = (changed.Qty + 1) % 50;
        changed.Price = (changed.Price + 450) % 1000;
        changed.Name = "N" + std::to_string((id + 3) % 100);
        ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(found.data(), true));
        std::vector<Byte> write = Record(changed);
        std::memcpy(write.data(), found.data(), kRecordHeaderSize);
        C->ModifyRecord(write.data(), true, false, true);
        Model[id] = changed;
      } else {
        C->DeleteRecord(found.data(), true);
        Model.erase(id);
      }
    }
    ExpectShown(c.Passes);
    C->DropFilter(filter);
  }
  ExpectShown([](const TRow&) { return true; });
}

// Another cursor on the table appends, changes and deletes records; the filtered cursor must show exactly
// the records that hold now, whether an index answers its filter or its records are read.
TEST_P(FiltersTest, RecordsWrittenThroughAnotherCursorAreFilteredAgain) {
  for (Integer id = 1; id <= 200; ++id) Append(MakeRow(id));
  TDataCursor* other = OpenCursor("Zaiko", Db());
  // In passes the filter, Out fails every one of them.
  struct TCase {
    TFilterCase Filter;
    TRow In;
  };
  const TRow out{0, 3, "Nq", 500};
  const std::vector<TCase> cases = {
      {{"Qty = 7", 2, [](const TRow& r) { return r.Qty == 7; }}, TRow{0, 7, "Nx", 950}},
      {{"Price > 900", 0, [](const TRow& r) { return r.Price > 900; }}, TRow{0, 7, "Nx", 950}},
      {{"Qty > 40 AND Price < 300", 1, [](const TRow& r) { return r.Qty > 40 && r.Price < 300; }},
       TRow{0, 45, "Ny", 100}},
  };
  auto with = [](TRow Row, Integer Id) {
    Row.Id = Id;
    return Row;
  };
  Integer nextId = 1000;
  for (const TCase& tc : cases) {
    const TFilterCase& c = tc.Filter;
    SCOPED_TRACE(c.Text);
    TFilter* filter = nullptr;
    C->AddFilter(nullptr, c.Text, filter, false, false, false, false, {}, nullptr, false, nullptr);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(c.Level, filter->OptimizeLevel);
    C->ActivateFilter(filter);
    ExpectShown(c.Passes);

    // A new record that passes and one that does not.
    for (const TRow& row : {with(tc.In, nextId), with(out, nextId + 1)}) {
      std::vector<Byte> r = Record(row);
      other->AppendRecord(r.data(), true, false, false, false, true);
      Model[row.Id] = row;
    }
    nextId += 2;
    ExpectShown(c.Passes);

    // A passing record changed so that it fails, a failing one so that it passes, and a passing one deleted.
    std::vector<Integer> passing, failing;
    for (const auto& entry : Model) (c.Passes(entry.second) ? passing : failing).push_back(entry.first);
    ASSERT_GE(passing.size(), 2u);
    ASSERT_GE(failing.size(), 1u);
    auto seek = [&](Integer Id, std::vector<Byte>& Found, bool Lock) {
      std::vector<Byte> key = Record(Model[Id]);
      ASSERT_TRUE(other->FindRecordByKey(key.data(), Found.data()));
      ASSERT_EQ(ROVADA_NONE, other->GetCurrentRecord(Found.data(), Lock));
    };
    for (const TRow& changed : {with(out, passing[0]), with(tc.In, failing[0])}) {
      std::vector<Byte> found(C->RecordSize);
      seek(changed.Id, found, true);
      std::vector<Byte> write = Record(changed);
      std::memcpy(write.data(), found.data(), kRecordHeaderSize);
      other->ModifyRecord(write.data(), true, false, true);
      Model[changed.Id] = changed;
    }
    ExpectShown(c.Passes);
    std::vector<Byte> found(C->RecordSize);
    seek(passing[1], found, false);
    other->DeleteRecord(found.data(), true);
    Model.erase(passing[1]);
    ExpectShown(c.Passes);
    C->DropFilter(filter);
  }
}

// A filter activated under a range, then the range moved and cancelled, as a detail table under a moving
// master does: each time the cursor shows the passing records of the range it has now, and every passing
// record once the range is gone.
TEST_P(FiltersTest, AFilterUnderAMovingRangeShowsThePassingRecordsOfEachRangeAndAllAfterIt) {
  for (Integer id = 1; id <= 400; ++id) Append(MakeRow(id));
  const std::vector<TFilterCase> filters = {
      {"Qty <> 11", 2, [](const TRow& r) { return r.Qty != 11; }},
      {"Price > 500", 0, [](const TRow& r) { return r.Price > 500; }},
  };
  struct TRange {
    Integer Low, High;
  };
  C->SetIndexNo(1);  // ByQty
  auto setRange = [&](const TRange& R) {
    std::vector<Byte> start = Record(TRow{0, R.Low, "", 0});
    std::vector<Byte> end = Record(TRow{0, R.High, "", 0});
    C->SetRange(false, start.data(), 1, end.data(), 1);
  };
  auto expectShown = [&](const std::function<bool(const TRow&)>& Passes) {
    C->SetToBegin();
    std::vector<Integer> ids = cursor_test::NextIds(C);
    std::sort(ids.begin(), ids.end());
    const std::vector<Integer> want = Expected(Passes);
    EXPECT_EQ(want, ids);
    EXPECT_EQ(static_cast<Integer>(want.size()), C->GetRecordCount());
  };
  for (const TFilterCase& c : filters) {
    SCOPED_TRACE(c.Text);
    setRange({10, 12});
    TFilter* filter = nullptr;
    C->AddFilter(nullptr, c.Text, filter, false, false, false, false, {}, nullptr, false, nullptr);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(c.Level, filter->OptimizeLevel);
    C->ActivateFilter(filter);
    for (const TRange& r : {TRange{10, 12}, TRange{30, 45}, TRange{10, 12}, TRange{49, 49}}) {
      SCOPED_TRACE(std::to_string(r.Low) + ".." + std::to_string(r.High));
      setRange(r);
      expectShown([&](const TRow& Row) { return c.Passes(Row) && Row.Qty >= r.Low && Row.Qty <= r.High; });
    }
    C->ResetRange();
    expectShown(c.Passes);
    C->DropFilter(filter);
  }
}

// A filter that ignores case finds every spelling, whether the name has only a case-sensitive index (the
// records are read), also a case-insensitive one (that index answers), or none; a filter that minds case
// still takes the case-sensitive index.
TEST_P(FiltersTest, ACaseInsensitiveFilterUsesOnlyAnIndexThatIgnoresCaseToo) {
  auto upper = [](std::string S) {
    for (char& ch : S) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return S;
  };
  const std::vector<std::string> names = {"ABE", "abe", "Abe", "ABC", "abx", "ab", "ZZ", "ABEL", "aB"};
  struct TCase {
    const char* Text;
    bool CaseInsensitive;
    std::function<bool(const std::string&)> Passes;
  };
  const std::vector<TCase> cases = {
      {"Name = 'abe'", true, [&](const std::string& n) { return upper(n) == "ABE"; }},
      {"Name = 'ab*'", true, [&](const std::string& n) { return upper(n).compare(0, 2, "AB") == 0; }},
      {"Name <> 'abe'", true, [&](const std::string& n) { return upper(n) != "ABE"; }},
      {"Name = 'abe'", false, [](const std::string& n) { return n == "abe"; }},
      {"Name = 'ab*'", false, [](const std::string& n) { return n.compare(0, 2, "ab") == 0; }},
  };
  struct TIndexes {
    const char* Table;
    bool CaseSensitive, CaseInsensitive;
  };
  for (const TIndexes& t : {TIndexes{"Namae1", true, false}, TIndexes{"Namae2", true, true},
                            TIndexes{"Namae3", false, true}, TIndexes{"Namae4", false, false}}) {
    SCOPED_TRACE(t.Table);
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Name", ftString, 10)};
    spec.Primary = cursor_test::Index("", {1}, true);
    if (t.CaseSensitive) spec.Secondary.push_back(cursor_test::Index("ByName", {2}));
    if (t.CaseInsensitive) {
      spec.Secondary.push_back(cursor_test::Index("ByNameNoCase", {2}));
      spec.Secondary.back().SetCaseInsensitive(true);
    }
    MakeTable(t.Table, spec, Db());
    TDataCursor* c = OpenCursor(t.Table, Db());
    std::map<Integer, std::string> model;
    for (Integer id = 1; id <= 180; ++id) {
      std::vector<Byte> r(c->RecordSize, 0);
      c->InitRecord(r.data());
      std::vector<char> text(c->GetFieldDefinition(2)->PhysicalSize, 0);
      const std::string& name = names[static_cast<size_t>(id) % names.size()];
      std::memcpy(text.data(), name.data(), name.size());
      c->PutField(1, r.data(), false, false, &id);
      c->PutField(2, r.data(), false, false, text.data());
      c->AppendRecord(r.data(), true, false, false, false, true);
      model[id] = name;
    }
    for (const TCase& k : cases) {
      SCOPED_TRACE(std::string(k.Text) + (k.CaseInsensitive ? " ignoring case" : ""));
      TFilter* filter = nullptr;
      c->AddFilter(nullptr, k.Text, filter, false, k.CaseInsensitive, false, false, {}, nullptr, false, nullptr);
      ASSERT_NE(nullptr, filter);
      const bool indexed = k.CaseInsensitive ? t.CaseInsensitive : t.CaseSensitive;
      EXPECT_EQ(indexed, filter->OptimizeLevel != kFilterNotOptimized);
      c->ActivateFilter(filter);
      std::vector<Integer> want;
      for (const auto& entry : model) {
        if (k.Passes(entry.second)) want.push_back(entry.first);
      }
      std::vector<Integer> shown = cursor_test::IdsInOrder(c, 0);
      EXPECT_EQ(want, shown);
      EXPECT_EQ(static_cast<Integer>(want.size()), c->GetRecordCount());
      c->DropFilter(filter);
    }
  }
}

TEST_P(FiltersTest, PlaceLastCallbackSeesOnlyTheRecordsThatPassedTheExpressions) {
  for (Integer id = 1; id <= 300; ++id) Append(MakeRow(id));
  TFilter* expression = nullptr;
  TFilter* callback = nullptr;
  std::vector<Integer> seen;
  auto odd = [&](void*, Integer, const Byte* R, Integer) {
    seen.push_back(RowOf(R).Qty);
    return RowOf(R).Id % 2 == 1;
  };
  C->AddFilter(nullptr, "", callback, false, false, false, true, odd, nullptr, false, nullptr);
  C->AddFilter(nullptr, "Qty = 7", expression, false, false, false, false, {}, nullptr, false, nullptr);
  ASSERT_EQ(expression, C->Filters.front());  // the callback stays last
  C->ActivateFilter(nullptr);
  // Qty = 7 holds for 6 of the 300 records; the callback is asked about those and no other.
  EXPECT_GE(seen.size(), 6u);
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](Integer Qty) { return Qty == 7; }));
  ExpectShown([](const TRow& r) { return r.Qty == 7 && r.Id % 2 == 1; });
  C->DeactivateFilter(callback);
  ExpectShown([](const TRow& r) { return r.Qty == 7; });
}

TEST_P(FiltersTest, AFilterWhoseEvaluationFailsIsSwitchedOffAndShowsNothingUnchecked) {
  for (Integer id = 1; id <= 50; ++id) Append(MakeRow(id));
  TFilter* filter = nullptr;
  Integer calls = 0;
  auto failing = [&](void*, Integer, const Byte*, Integer) -> bool {
    if (++calls == 10) throw Exception("callback failed");
    return true;
  };
  C->AddFilter(nullptr, "", filter, false, false, false, false, failing, nullptr, false, nullptr);
  EXPECT_THROW(C->ActivateFilter(filter), Exception);
  EXPECT_FALSE(filter->Active);
  EXPECT_FALSE(C->FilterActive);
  ExpectShown([](const TRow&) { return true; });
}

TEST_P(FiltersTest, AddAndDropRefuseWhatTheyCannotDo) {
  for (Integer id = 1; id <= 10; ++id) Append(MakeRow(id));
  struct TTextCase {
    const char* Text;
    const char* Message;
  };
  const std::vector<TTextCase> bad = {
      {"Qty + 1", "filter expression must be a boolean expression"},
      {"Qty = ", nullptr},
      {"Nothing = 1", nullptr},
  };
  for (const TTextCase& c : bad) {
    SCOPED_TRACE(c.Text);
    TFilter* filter = nullptr;
    const TEngineErrorInfo info = EngineErrorInfo(
        [&] { C->AddFilter(nullptr, c.Text, filter, false, false, false, false, {}, nullptr, false, nullptr); });
    EXPECT_EQ(ROVADA_INVALIDFILTER, info.Code);
    if (c.Message != nullptr) {
      EXPECT_EQ(c.Message, info.MessageText);
    }
    EXPECT_EQ(nullptr, filter);
  }
  EXPECT_TRUE(C->Filters.empty());

  TFilter* none = nullptr;
  EXPECT_EQ(ROVADA_INVALIDFILTER, EngineErrorCode([&] {
              C->AddFilter(nullptr, "", none, false, false, false, false, {}, nullptr, false, nullptr);
            }));

  TFilter* filter = nullptr;
  for (Integer i = 0; i < kMaxCursorFilters; ++i) {
    C->AddFilter(nullptr, "Qty > 0", filter, false, false, false, false, {}, nullptr, false, nullptr);
  }
  EXPECT_EQ(ROVADA_INTERNALLIMIT, EngineErrorCode([&] {
              C->AddFilter(nullptr, "Qty > 0", filter, false, false, false, false, {}, nullptr, false, nullptr);
            }));
  EXPECT_EQ(kMaxCursorFilters, static_cast<Integer>(C->Filters.size()));

  TDataCursor* other = OpenCursor("Zaiko", Db());
  TFilter* foreign = nullptr;
  other->AddFilter(nullptr, "Qty = 1", foreign, false, false, false, false, {}, nullptr, false, nullptr);
  EXPECT_EQ(ROVADA_NOSUCHFILTER, EngineErrorCode([&] { C->DropFilter(foreign); }));
  EXPECT_EQ(ROVADA_NOSUCHFILTER, EngineErrorCode([&] { C->ActivateFilter(foreign); }));
  C->DropAllFilters();
  EXPECT_TRUE(C->Filters.empty());

  // A cursor that was never opened knows no field yet: its filter text is refused like an unknown name.
  TDataCursor closed(Db());
  closed.SetTableName("Zaiko");
  TFilter* early = nullptr;
  EXPECT_EQ(ROVADA_INVALIDFILTER, EngineErrorCode([&] {
              closed.AddFilter(nullptr, "Qty = 1", early, false, false, false, false, {}, nullptr, false, nullptr);
            }));
  EXPECT_EQ(nullptr, early);
}

// Dropping a filter that takes no part changes nothing that is shown: the records, their count and the
// position stay; dropping the active one shows every record again.
TEST_P(FiltersTest, DroppingAnInactiveFilterKeepsTheVisibleRecordsAndThePosition) {
  for (Integer id = 1; id <= 60; ++id) Append(MakeRow(id));
  TFilter* active = nullptr;
  TFilter* idle = nullptr;
  C->AddFilter(nullptr, "Qty = 7", active, false, false, false, false, {}, nullptr, false, nullptr);
  C->AddFilter(nullptr, "Qty = 8", idle, false, false, false, false, {}, nullptr, false, nullptr);
  C->ActivateFilter(active);
  C->SetToBegin();
  std::vector<Byte> r(C->RecordSize);
  ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
  EXPECT_EQ(7, RowOf(r.data()).Id);
  C->DropFilter(idle);
  EXPECT_EQ(2, C->GetRecordCount());
  ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
  EXPECT_EQ(57, RowOf(r.data()).Id);
  EXPECT_NE(ROVADA_NONE, C->GetNextRecord(r.data()));
  C->DropFilter(active);
  ExpectShown([](const TRow&) { return true; });
}

TEST_P(FiltersTest, SmallFilteredSetsGetASortedKeyListOnlyBelowTheThreshold) {
  // 1000 records, threshold 1 percent: 10 passing records build the list, 11 do not.
  for (Integer id = 1; id <= 1000; ++id) Append(TRow{id, id, "N", id});
  struct TCase {
    const char* Text;
    size_t Keys;
  };
  for (const TCase& c : {TCase{"Qty <= 10", 10}, TCase{"Qty <= 11", 0}}) {
    SCOPED_TRACE(c.Text);
    TFilter* filter = nullptr;
    C->AddFilter(nullptr, c.Text, filter, false, false, false, false, {}, nullptr, false, nullptr);
    C->ActivateFilter(filter);
    EXPECT_EQ(c.Keys, C->FilteredKeyList.size());
    C->DropFilter(filter);
  }
}

// A small filtered set (within the 1 percent threshold) is put on its first record without its key list,
// walking the index against the filter's records; the list comes with the next step. Forward and back it
// shows the records of the index in its order, each with its number in the whole index (also where the
// list's keys lie side by side in a leaf, or share one key), and a write that gives it a new first record,
// or deletes that one, moves its first record along.
TEST_P(FiltersTest, ASmallFilteredSetStartsOnItsFirstRecordBeforeItsKeyListAndShowsTheIndexOrder) {
  for (Integer id = 1; id <= 2000; ++id) Append(MakeRow(id));
  struct TCase {
    const char* Text;  // 20 of the 2000 records pass
    std::function<bool(const TRow&)> Passes;
    bool NewFirst;  // a record appended with Id 0 passes too
  };
  const TCase cases[] = {
      {"Name = 'N7'", [](const TRow& r) { return r.Name == "N7"; }, true},  // answered by ByName
      {"Price < 10", [](const TRow& r) { return r.Price < 10; }, false},     // the records read
      // Side by side in the primary index, one key each: its list's steps stay within a leaf.
      {"Id > 990 and Id <= 1010", [](const TRow& r) { return r.Id > 990 && r.Id <= 1010; }, false},
  };
  std::vector<Byte> r(C->RecordSize);
  const auto firstShown = [&] {
    C->SetToBegin();
    return C->GetNextRecord(r.data()) == ROVADA_NONE ? RowOf(r.data()).Id : -1;
  };
  for (const TCase& c : cases) {
    for (Integer slot : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.Text) + " in index " + std::to_string(slot));
      C->SetIndexNo(slot);
      // The records that pass in the index's order, and their numbers in the whole index.
      std::vector<Integer> want;
      std::vector<Integer> wantRecNo;
      C->SetToBegin();
      for (Integer place = 1; C->GetNextRecord(r.data()) == ROVADA_NONE; ++place) {
        if (!c.Passes(Model[RowOf(r.data()).Id])) continue;
        want.push_back(RowOf(r.data()).Id);
        wantRecNo.push_back(place);
      }
      ASSERT_EQ(20u, want.size());
      // On the index's first record, as a dataset's First leaves it, before the filter comes on.
      C->SetToBegin();
      ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
      TFilter* filter = nullptr;
      C->AddFilter(nullptr, c.Text, filter, false, false, false, false, {}, nullptr, false, nullptr);
      C->ActivateFilter(filter);
      EXPECT_EQ(want.front(), RowOf(C->RecordBuffers[rbCurrent]->Data()).Id);
      EXPECT_EQ(want.front(), firstShown());
      EXPECT_TRUE(C->FKeyListDeferred);
      EXPECT_TRUE(C->FilteredKeyList.empty());
      EXPECT_EQ(20, C->GetRecordCount());
      if (slot == 0 && c.NewFirst) {
        // A new record before the first, through the filtered cursor before its list, then that record deleted.
        Append(TRow{0, 0, "N7", 0});
        EXPECT_EQ(0, firstShown());
        std::vector<Byte> key = Record(Model[0]);
        std::vector<Byte> found(C->RecordSize);
        ASSERT_TRUE(C->FindRecordByKey(key.data(), found.data()));
        C->DeleteRecord(found.data(), true);
        Model.erase(0);
        EXPECT_EQ(want.front(), firstShown());
      }
      std::vector<Integer> forward{RowOf(r.data()).Id};
      std::vector<Integer> forwardRecNo{C->GetRecNo()};
      while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
        forward.push_back(RowOf(r.data()).Id);
        forwardRecNo.push_back(C->GetRecNo());
      }
      EXPECT_EQ(want, forward);
      EXPECT_EQ(wantRecNo, forwardRecNo);
      EXPECT_EQ(20u, C->FilteredKeyList.size());
      std::vector<Integer> backward;
      std::vector<Integer> backwardRecNo;
      C->SetToEnd();
      while (C->GetPriorRecord(r.data()) == ROVADA_NONE) {
        backward.insert(backward.begin(), RowOf(r.data()).Id);
        backwardRecNo.insert(backwardRecNo.begin(), C->GetRecNo());
      }
      EXPECT_EQ(want, backward);
      EXPECT_EQ(wantRecNo, backwardRecNo);
      C->DropFilter(filter);
    }
  }
}

// A walk shows a record it reads from the file without asking its filter again only while the table is as the
// filter found it: when that read finds another session's change, the record is asked again, and one that no
// longer passes is passed over; the step after it, on the leaf as the change left it, reaches the next record
// (and not the one after). The cases: an index that answers the filter and a record changed so that it fails
// it, and a walk without a filter and a record deleted.
TEST_P(FiltersTest, AStepThatReadsAnotherSessionsChangeShowsTheNextRecordThatHolds) {
  TStorageSettings settings = Engine.Settings();
  settings.MaxTableDataBufferSize = 1;  // one record: each step reads its record from the file
  Engine.SetSettings(settings);
  struct TCase {
    const char* What;
    const char* Filter;  // null: none
    Integer Slot;
    Integer Step;  // the ids the walk shows: 7, 7 + Step, ...
  };
  const TCase cases[] = {{"Qty = 7 in ByQty, a record changed", "Qty = 7", 1, 50},
                         {"no filter, the primary index, a record deleted", nullptr, 0, 1}};
  Integer n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const AnsiString table = "Steps" + std::to_string(++n);
    MakeTable(table, Spec(), Db());
    C = OpenCursor(table, Db());
    Model.clear();
    for (Integer id = 1; id <= 400; ++id) Append(MakeRow(id));
    TDataSession* session = Engine.CreateSession();
    TDataDirectory* otherDb =
        GetParam() ? session->OpenDataDirectory("Memory", "") : session->OpenDataDirectory("Other", Folder);
    TDataCursor* other = OpenCursor(table, otherDb);
    C->SetIndexNo(c.Slot);
    if (c.Filter != nullptr) {
      TFilter* filter = nullptr;
      C->AddFilter(nullptr, c.Filter, filter, false, false, false, false, {}, nullptr, false, nullptr);
      C->ActivateFilter(filter);
      ASSERT_EQ(kFilterFullyOptimized, filter->OptimizeLevel);
    }
    std::vector<Byte> r(C->RecordSize);
    C->SetToBegin();
    do {
      ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
    } while (RowOf(r.data()).Id < 7);
    ASSERT_EQ(7, RowOf(r.data()).Id);
    // The first record after it that the walk reads from the file (records are numbered as their ids).
    Integer next = 7 + c.Step;
    while (next <= 400 && C->Table->DataFile->FindCached(next) != nullptr) next += c.Step;
    ASSERT_LE(next, 350);
    std::vector<Byte> key = Record(Model[next]);
    std::vector<Byte> found(C->RecordSize);
    ASSERT_TRUE(other->FindRecordByKey(key.data(), found.data()));
    if (c.Filter != nullptr) {
      TRow changed = Model[next];
      changed.Qty = 8;
      ASSERT_EQ(ROVADA_NONE, other->GetCurrentRecord(found.data(), true));
      std::vector<Byte> write = Record(changed);
      std::memcpy(write.data(), found.data(), kRecordHeaderSize);
      other->ModifyRecord(write.data(), true, false, true);
      Model[next] = changed;
    } else {
      other->DeleteRecord(found.data(), true);
      Model.erase(next);
    }
    std::vector<Integer> shown{7};
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) shown.push_back(RowOf(r.data()).Id);
    std::vector<Integer> want;
    for (const auto& entry : Model) {
      if (entry.first >= 7 && (c.Filter == nullptr || entry.second.Qty == 7)) want.push_back(entry.first);
    }
    EXPECT_EQ(want, shown);
  }
}

// A filtered walk over more leaves than the index cache holds (eight pages here) hands back the leaves it
// passed beyond the first few: it shows the records of the index in its order forward and back, as with a
// cache that holds every page, and the pages cached before the walk to the first record stay: the path from
// the index's root to its first leaf, which the next walk from the start reads first. The cases: a
// small set at the index's end (its first record found by a walk from the start) and a set with a gap of most
// of the table between its two ends (a step crosses the gap), in the primary index and in ByQty.
TEST_P(FiltersTest, AWalkOverMoreLeavesThanTheIndexCacheShowsTheIndexOrderAndKeepsItsFirstLeafCached) {
  TStorageSettings settings = Engine.Settings();
  settings.MaxTableIndexBufferSize = 8 * (Spec().IndexPageSize + kBufferOverheadSize);
  Engine.SetSettings(settings);
  MakeTable("Tana", Spec(), Db());
  C = OpenCursor("Tana", Db());
  Model.clear();
  for (Integer id = 1; id <= 3000; ++id) Append(MakeRow(id));
  const TFilterCase cases[] = {
      {"Id > 2980", 2, [](const TRow& r) { return r.Id > 2980; }},
      {"Id < 30 OR Id > 2970", 2, [](const TRow& r) { return r.Id < 30 || r.Id > 2970; }},
      {"Qty = 49 AND Id > 2900", 2, [](const TRow& r) { return r.Qty == 49 && r.Id > 2900; }},
  };
  // The path from the root to the index's first leaf, looked up without a read.
  const auto FirstLeafCached = [&](Integer Slot) {
    TIndexFile& pages = *C->Table->IndexFile;
    auto* page = static_cast<TPage*>(pages.FindCached(C->Table->GetRootPage(Slot)));
    while (page != nullptr && !page->IsLeaf()) page = static_cast<TPage*>(pages.FindCached(page->GetEntryPointer(1)));
    return page != nullptr;
  };
  std::vector<Byte> r(C->RecordSize);
  for (const TFilterCase& c : cases) {
    for (Integer slot : {0, 1}) {
      SCOPED_TRACE(std::string(c.Text) + " in index " + std::to_string(slot));
      C->SetIndexNo(slot);
      std::vector<Integer> want;
      C->SetToBegin();
      while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
        if (c.Passes(Model[RowOf(r.data()).Id])) want.push_back(RowOf(r.data()).Id);
      }
      ASSERT_FALSE(want.empty());
      C->SetToBegin();
      ASSERT_EQ(ROVADA_NONE, C->GetNextRecord(r.data()));
      TFilter* filter = nullptr;
      C->AddFilter(nullptr, c.Text, filter, false, false, false, false, {}, nullptr, false, nullptr);
      C->ActivateFilter(filter);
      EXPECT_EQ(want.front(), RowOf(C->RecordBuffers[rbCurrent]->Data()).Id);
      EXPECT_TRUE(FirstLeafCached(slot));
      std::vector<Integer> forward;
      C->SetToBegin();
      while (C->GetNextRecord(r.data()) == ROVADA_NONE) forward.push_back(RowOf(r.data()).Id);
      EXPECT_EQ(want, forward);
      std::vector<Integer> backward;
      C->SetToEnd();
      while (C->GetPriorRecord(r.data()) == ROVADA_NONE) backward.insert(backward.begin(), RowOf(r.data()).Id);
      EXPECT_EQ(want, backward);
      C->DropFilter(filter);
    }
  }
}

// A descending index meets the one-sided comparisons the other way round; NULL values never pass them, and
// pass <> (NULL <> 3 is true) as reading the records gives.
TEST_P(FiltersTest, OneSidedComparisonsOnADescendingIndexGiveTheSameRecordsAsReadingThem) {
  cursor_test::TTableSpec spec;
  spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Qty", ftInteger)};
  spec.Primary = cursor_test::Index("", {1}, true);
  TIndexDescriptor down = cursor_test::Index("QtyDown", {2});
  down.SetDescending(true);
  down.SetFieldDescending(0, true);
  spec.Secondary = {down};
  spec.IndexPageSize = 1024;
  MakeTable("Gyaku", spec, Db());
  TDataCursor* d = OpenCursor("Gyaku", Db());
  std::map<Integer, Integer> model;  // Id -> Qty, -1 for NULL
  for (Integer id = 1; id <= 600; ++id) {
    std::vector<Byte> r(d->RecordSize, 0);
    d->InitRecord(r.data());
    d->PutField(1, r.data(), false, false, &id);
    const Integer qty = id % 40;
    if (id % 17 == 0) {
      d->PutField(2, r.data(), false, false, nullptr);
      model[id] = -1;
    } else {
      d->PutField(2, r.data(), false, false, &qty);
      model[id] = qty;
    }
    d->AppendRecord(r.data(), true, false, false, false, true);
  }
  const std::vector<std::pair<const char*, std::function<bool(Integer)>>> cases = {
      {"Qty > 30", [](Integer q) { return q > 30; }},
      {"Qty < 5", [](Integer q) { return q >= 0 && q < 5; }},
      {"Qty >= 38", [](Integer q) { return q >= 38; }},
      {"Qty <= 1", [](Integer q) { return q >= 0 && q <= 1; }},
      {"Qty BETWEEN 10 AND 12", [](Integer q) { return q >= 10 && q <= 12; }},
      {"Qty <> 3", [](Integer q) { return q != 3; }},
      {"Qty NOT BETWEEN 2 AND 38", [](Integer q) { return q < 2 || q > 38; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    TFilter* filter = nullptr;
    d->AddFilter(nullptr, c.first, filter, false, false, false, false, {}, nullptr, false, nullptr);
    EXPECT_EQ(kFilterFullyOptimized, filter->OptimizeLevel);
    d->ActivateFilter(filter);
    std::vector<Integer> want;
    for (const auto& e : model) {
      if (c.second(e.second)) want.push_back(e.first);
    }
    d->SetIndexNo(0);
    d->SetToBegin();
    std::vector<Integer> got;
    std::vector<Byte> r(d->RecordSize);
    while (d->GetNextRecord(r.data()) == ROVADA_NONE) {
      Integer id = 0;
      bool isNull = false;
      d->GetField(1, r.data(), isNull, &id);
      got.push_back(id);
    }
    EXPECT_EQ(want, got);
    d->DropFilter(filter);
  }
}

// The estimate of a comparison is the number of index keys it selects, counted from the node statistics of a
// tree of several levels (8000 keys on 1024-byte pages); it must equal the brute-force count for any bound.
TEST_P(FiltersTest, EstimatedCountsEqualTheRecordsAComparisonSelectsForRandomBounds) {
  std::mt19937 random(7);
  for (Integer id = 1; id <= 8000; ++id) {
    Append(TRow{id, static_cast<Integer>(random() % 1000), "N" + std::to_string(random() % 1000), 0});
  }
  const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
  for (Integer i = 0; i < 120; ++i) {
    const std::string op = ops[random() % 6];
    const bool byName = i % 2 == 1;
    const Integer v = static_cast<Integer>(random() % 1100);
    const std::string constant = byName ? "N" + std::to_string(v) : std::to_string(v);
    const std::string text = byName ? "Name " + op + " '" + constant + "'" : "Qty " + op + " " + constant;
    SCOPED_TRACE(text);
    Integer want = 0;
    for (const auto& e : Model) {
      const Integer c = byName ? e.second.Name.compare(constant) : (e.second.Qty > v) - (e.second.Qty < v);
      if ((op == "=" && c == 0) || (op == "<>" && c != 0) || (op == "<" && c < 0) || (op == ">" && c > 0) ||
          (op == "<=" && c <= 0) || (op == ">=" && c >= 0))
        ++want;
    }
    TFilter* filter = nullptr;
    C->AddFilter(nullptr, text.c_str(), filter, false, false, true, false, {}, nullptr, false, nullptr);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(want, filter->Expression->EstimatedRecords);
    C->DropFilter(filter);
  }
}

// Counts, costs and levels worked out by hand on four records with Qty 1, 2, 2, 3: P = 4, R the record size,
// K the key length of ByQty (not compressed: index cost of n keys n x K + trunc(n x K x 0.4)).
TEST_P(FiltersTest, EstimatedCountsAndCostsFollowTheCombinationAndDemotionRules) {
  const Integer qty[] = {1, 2, 2, 3};
  for (Integer id = 1; id <= 4; ++id) Append(TRow{id, qty[id - 1], "N" + std::to_string(id), 10 * id});
  const Int64 R = C->RecordSize;
  const TIndexDescriptor byQty = C->GetIndexDefinition(1);
  ASSERT_EQ(0, byQty.Compression());
  const Int64 K = byQty.KeyLength();
  auto cost = [&](Int64 n) { return n * K + n * K * 4 / 10; };
  ASSERT_LT(cost(2), 2 * R);   // reading two records costs more than finding them
  ASSERT_GT(2 * R, cost(3));   // so a cheap AND operand does not demote an indexed one

  struct TCase {
    const char* Text;
    Byte Level;
    Integer Count;
    Int64 Cost;
  };
  const std::vector<TCase> cases = {
      {"Price > 25", 0, 4, 4 * R},                     // no index: every record read
      {"1 = 1", 2, 4, 4 * R},                          // no column
      {"Qty = 2", 2, 2, cost(2)},
      {"Qty <> 2", 2, 2, cost(2)},                     // one key below, one above
      {"Qty > 1", 2, 3, cost(3)},
      {"NOT (Qty = 2)", 1, 2, cost(2) + 2 * R},        // never answered by the index alone
      {"-Qty = -2", 0, 4, 4 * R},
      {"Qty BETWEEN 2 AND 3", 2, 3, cost(3)},          // min(3 keys >= 2, 4 keys <= 3)
      {"Qty IN (1, 3, 7)", 2, 2, cost(2)},             // 1 + 1 + 0
      {"Qty NOT IN (2, 3)", 2, 5, cost(5)},            // 2 + 3: a sum, not a set
      {"Qty = 1 OR Qty = 3", 2, 2, 2 * cost(1)},
      {"Qty = 1 OR Price > 25", 0, 4, 4 * R},          // a read operand: defaults
      {"Qty = 2 AND Price > 25", 1, 2, cost(2) + 2 * R},  // Price demoted to the 2 records of Qty
      {"Price > 25 AND Qty = 2", 1, 2, cost(2) + 2 * R},
      {"Qty = 2 AND Qty < 3", 2, 2, cost(2) + cost(3)},   // reading 2 records costs more than cost(3)
      {"Qty = 2 AND Qty = 2", 2, 2, cost(2)},             // equal costs: the left cost
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFilter* filter = nullptr;
    C->AddFilter(nullptr, c.Text, filter, false, false, true, false, {}, nullptr, false, nullptr);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(c.Level, filter->OptimizeLevel);
    EXPECT_EQ(c.Count, filter->Expression->EstimatedRecords);
    EXPECT_EQ(c.Cost, filter->Expression->EstimatedCost);
    EXPECT_EQ(0, C->ActiveIndex);  // the index the estimates chose is put back
    C->DropFilter(filter);
  }

  // The demoted operand is read on the records of the cheap one.
  TFilter* filter = nullptr;
  C->AddFilter(nullptr, "Qty = 2 AND Price > 25", filter, false, false, true, false, {}, nullptr, false, nullptr);
  const TExpToken* price = filter->Expression->Right;
  EXPECT_EQ(kFilterNotOptimized, price->OptimizeLevel);
  EXPECT_EQ(2, price->EstimatedRecords);
  EXPECT_EQ(2 * R, price->EstimatedCost);
  C->ActivateFilter(filter);
  ExpectShown([](const TRow& r) { return r.Qty == 2 && r.Price > 25; });
  C->DropFilter(filter);
}

// An index without key statistics estimates 0 for everything it answers.
TEST_P(FiltersTest, AnIndexWithoutKeyStatisticsEstimatesNothing) {
  cursor_test::TTableSpec spec;
  spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Qty", ftInteger)};
  spec.Primary = cursor_test::Index("", {1}, true);
  TIndexDescriptor plain = cursor_test::Index("QtyPlain", {2});
  plain.SetNoKeyStatistics(true);
  spec.Secondary = {plain};
  MakeTable("Tokei", spec, Db());
  TDataCursor* d = OpenCursor("Tokei", Db());
  for (Integer id = 1; id <= 50; ++id) {
    std::vector<Byte> r(d->RecordSize, 0);
    d->InitRecord(r.data());
    d->PutField(1, r.data(), false, false, &id);
    const Integer q = id % 5;
    d->PutField(2, r.data(), false, false, &q);
    d->AppendRecord(r.data(), true, false, false, false, true);
  }
  for (const char* text : {"Qty = 3", "Qty > 1", "Qty BETWEEN 1 AND 2", "Qty IN (1, 2)"}) {
    SCOPED_TRACE(text);
    TFilter* filter = nullptr;
    d->AddFilter(nullptr, text, filter, false, false, true, false, {}, nullptr, false, nullptr);
    EXPECT_EQ(kFilterFullyOptimized, filter->OptimizeLevel);
    EXPECT_EQ(0, filter->Expression->EstimatedRecords);
    EXPECT_EQ(0, filter->Expression->EstimatedCost);
    d->DropFilter(filter);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, FiltersTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Memory" : "Files"; });

}  // namespace
