// Filters, find, locate, lookup, ranges and master/detail links through the table components alone, on a
// folder database and on the in-memory database.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "db/storage/engine_error.h"
#include "platform/data/data_source.h"
#include "platform/data/field_defs.h"

namespace {

// A client table Kdata (Kcode, Name) and its day records K_Ssav (Kcode, Sday, Memo; primary index on
// Kcode;Sday, index "Kcode" on Kcode), as the program's data module links them.
class DataSetViewTest : public ComponentTest, public ::testing::WithParamInterface<bool> {
 protected:
  DataSetViewTest() {
    Session()->SetActive(true);
    clients = NewTable("Kdata");
    AddDef(clients.get(), "Kcode", ftString, 10);
    AddDef(clients.get(), "Name", ftString, 20);
    clients->IndexDefs()->Add("", "Kcode", {ixPrimary});
    clients->CreateTable();
    days = NewTable("K_Ssav");
    AddDef(days.get(), "Kcode", ftString, 10);
    AddDef(days.get(), "Sday", ftInteger, 0);
    AddDef(days.get(), "Memo", ftString, 20);
    days->IndexDefs()->Add("", "Kcode;Sday", {ixPrimary});
    days->IndexDefs()->Add("Kcode", "Kcode", {});
    days->CreateTable();
    clients->Open();
    days->Open();
    for (const char* c : {"0001", "0002", "0003", "0100"}) {
      clients->Append();
      clients->FieldByName("Kcode")->SetAsString(c);
      clients->FieldByName("Name")->SetAsString(AnsiString("N") + c);
      clients->Post();
    }
    AddDay("0001", 1, "a");
    AddDay("0001", 2, "b");
    AddDay("0002", 1, "c");
    AddDay("0100", 5, "d");
    clients->First();
    days->First();
  }

  std::unique_ptr<TROVADATable> NewTable(const AnsiString& Name) {
    auto table = std::make_unique<TROVADATable>(nullptr);
    table->SetDatabaseName(GetParam() ? AnsiString("Memory") : folder);
    table->SetTableName(Name);
    return table;
  }
  static void AddDef(TROVADATable* Table, const AnsiString& Name, TFieldType Type, Integer Size) {
    TFieldDef* def = Table->FieldDefs()->AddFieldDef();
    def->SetName(Name);
    def->SetDataType(Type);
    def->SetSize(Size);
  }
  void AddDay(const AnsiString& Kcode, Integer Sday, const AnsiString& Memo) {
    days->Append();
    days->FieldByName("Kcode")->SetAsString(Kcode);
    days->FieldByName("Sday")->SetAsInteger(Sday);
    days->FieldByName("Memo")->SetAsString(Memo);
    days->Post();
  }
  // "Kcode/Sday" of every visible day record in reading order.
  std::vector<AnsiString> DayRows() {
    std::vector<AnsiString> rows;
    days->First();
    while (!days->Eof()) {
      rows.push_back(days->FieldByName("Kcode")->AsString() + "/" + days->FieldByName("Sday")->AsString());
      days->Next();
    }
    return rows;
  }
  void LinkDaysToClients() {
    source = std::make_unique<TDataSource>(nullptr);
    source->SetDataSet(clients.get());
    days->SetIndexName("Kcode");
    days->SetMasterFields("Kcode");
    days->SetMasterSource(source.get());
  }

  std::unique_ptr<TROVADATable> clients;
  std::unique_ptr<TROVADATable> days;
  std::unique_ptr<TDataSource> source;
};

using Rows = std::vector<AnsiString>;

TEST_P(DataSetViewTest, DetailFollowsTheMasterAndNewDetailRecordsTakeTheMasterKey) {
  LinkDaysToClients();
  EXPECT_EQ((Rows{"0001/1", "0001/2"}), DayRows());
  clients->Next();
  EXPECT_EQ((Rows{"0002/1"}), DayRows());
  clients->Next();  // 0003 has no day records
  EXPECT_TRUE(days->IsEmpty());
  EXPECT_EQ(Rows{}, DayRows());
  clients->Next();
  EXPECT_EQ((Rows{"0100/5"}), DayRows());

  // A new detail record starts with the master's key before OnNewRecord runs.
  AnsiString seen;
  days->OnNewRecord = [&](TDataSet* d) { seen = d->FieldByName("Kcode")->AsString(); };
  days->Append();
  EXPECT_EQ("0100", seen);
  days->FieldByName("Sday")->SetAsInteger(6);
  days->Post();
  EXPECT_EQ((Rows{"0100/5", "0100/6"}), DayRows());

  // Closing the master leaves the detail empty rather than showing every client's records.
  clients->Close();
  EXPECT_TRUE(days->IsEmpty());
  clients->Open();
  EXPECT_EQ((Rows{"0001/1", "0001/2"}), DayRows());

  // Taking the link away shows every record again.
  days->SetMasterSource(nullptr);
  EXPECT_EQ(5u, DayRows().size());
}

// Kcode has case-sensitive indexes only: a filter that ignores case must still find every spelling.
TEST_P(DataSetViewTest, ACaseInsensitiveFilterFindsEverySpellingOverACaseSensitiveIndex) {
  AddDay("ABE", 1, "x");
  AddDay("abe", 2, "y");
  AddDay("Abel", 3, "z");
  struct Case {
    const char* filter;
    TFilterOptions options;
    Rows rows;
  };
  const std::vector<Case> cases = {
      {"[Kcode]='abe'", {foCaseInsensitive}, {"ABE/1", "abe/2"}},
      {"[Kcode]='ab*'", {foCaseInsensitive}, {"ABE/1", "Abel/3", "abe/2"}},
      {"[Kcode]='abe'", {}, {"abe/2"}},
  };
  days->SetFiltered(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    days->SetFilterOptions(c.options);
    days->SetFilterText(c.filter);
    EXPECT_EQ(c.rows, DayRows());
    EXPECT_EQ(static_cast<Integer>(c.rows.size()), days->RecordCount());
  }
}

TEST_P(DataSetViewTest, TableCannotBeItsOwnMaster) {
  TDataSource own(nullptr);
  own.SetDataSet(days.get());
  EXPECT_EQ("Circular data links are not allowed", ErrorOf([&] { days->SetMasterSource(&own); }));
}

TEST_P(DataSetViewTest, FilterTextsOfTheScreensSelectRecords) {
  struct Case {
    const char* filter;
    TFilterOptions options;
    Rows rows;
  };
  const std::vector<Case> cases = {
      {"[Kcode]='0001'", {}, {"0001/1", "0001/2"}},
      {"[Kcode]='00*'", {foNoPartialCompare}, {}},
      {"[Sday]>1", {}, {"0001/2", "0100/5"}},
      {"", {}, {"0001/1", "0001/2", "0002/1", "0100/5"}},
  };
  days->SetFiltered(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    days->SetFilterOptions(c.options);
    days->SetFilterText(c.filter);
    EXPECT_EQ(c.rows, DayRows());
  }
  // Switching Filtered off shows everything; a text set meanwhile is used when it goes on again.
  days->SetFilterOptions({});
  days->SetFiltered(false);
  days->SetFilterText("[Kcode]='0002'");
  EXPECT_EQ(4u, DayRows().size());
  days->SetFiltered(true);
  EXPECT_EQ((Rows{"0002/1"}), DayRows());
}

// A trailing '*' compares only the text before it (foNoPartialCompare turns that off), indexed field or not.
TEST_P(DataSetViewTest, PartialFilterTextsMatchPrefixes) {
  const std::vector<std::pair<const char*, Rows>> cases = {
      {"[Kcode]='00*'", {"0001/1", "0001/2", "0002/1"}},
      {"[Kcode]='01*'", {"0100/5"}},
      {"[Memo]='a*'", {"0001/1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // Changed while filtered, and set first and then switched on as the screens do.
    days->SetFiltered(true);
    days->SetFilterText(c.first);
    EXPECT_EQ(c.second, DayRows());
    days->SetFiltered(false);
    days->SetFilterText("");
    days->SetFilterText(c.first);
    days->SetFiltered(true);
    EXPECT_EQ(c.second, DayRows());
  }
}

TEST_P(DataSetViewTest, BadFilterTextIsRefusedAndKeepsThePreviousFilter) {
  days->SetFiltered(true);
  days->SetFilterText("[Kcode]='0001'");
  for (const char* text : {"[Kcode]='0001' OR", "[Kcode]", "[Nope]=1", "1; DELETE FROM K_Ssav"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(0, EngineCode([&] { days->SetFilterText(text); }));
    EXPECT_EQ("[Kcode]='0001'", days->Filter());
    EXPECT_EQ((Rows{"0001/1", "0001/2"}), DayRows());
  }
}

TEST_P(DataSetViewTest, OnFilterRecordJudgesEachRecordAndItsErrorStopsTheOperation) {
  days->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("Sday")->AsInteger() == 1; });
  days->SetFiltered(true);
  EXPECT_EQ((Rows{"0001/1", "0002/1"}), DayRows());
  // Expression and callback filters together.
  days->SetFilterText("[Kcode]='0002'");
  EXPECT_EQ((Rows{"0002/1"}), DayRows());

  days->SetFilterText("");
  bool raised = false;
  try {
    days->SetOnFilterRecord([](TDataSet*, bool&) { throw std::runtime_error("handler failed"); });
  } catch (const std::runtime_error&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
}

TEST_P(DataSetViewTest, FindNextWithFilteredOffFiltersTheSearchOnly) {
  days->SetFilterText("[Sday]=1");
  EXPECT_TRUE(days->FindFirst());
  EXPECT_EQ("0001", days->FieldByName("Kcode")->AsString());
  EXPECT_TRUE(days->FindNext());
  EXPECT_EQ("0002", days->FieldByName("Kcode")->AsString());
  EXPECT_FALSE(days->FindNext());
  EXPECT_TRUE(days->FindLast());
  EXPECT_EQ("0002", days->FieldByName("Kcode")->AsString());
  EXPECT_TRUE(days->FindPrior());
  EXPECT_EQ("0001", days->FieldByName("Kcode")->AsString());
  EXPECT_EQ(4u, DayRows().size());
}

TEST_P(DataSetViewTest, LocateAndLookupOnOneOrTwoFields) {
  EXPECT_TRUE(days->Locate("Kcode;Sday", VarArrayOf({"0001", 2}), {}));
  EXPECT_EQ("b", days->FieldByName("Memo")->AsString());
  EXPECT_FALSE(days->Locate("Kcode;Sday", VarArrayOf({"0001", 3}), {}));
  EXPECT_EQ("b", days->FieldByName("Memo")->AsString());
  // A single value sets only the first field; the second must be NULL to match.
  EXPECT_FALSE(days->Locate("Kcode;Sday", Variant("0002"), {}));
  EXPECT_TRUE(days->Locate("Kcode", Variant("0002"), {}));
  EXPECT_EQ("c", days->FieldByName("Memo")->AsString());
  // Partial keys act on the last string field.
  EXPECT_TRUE(days->Locate("Kcode", Variant("01"), {loPartialKey}));
  EXPECT_EQ("d", days->FieldByName("Memo")->AsString());
  EXPECT_FALSE(days->Locate("Kcode", Variant("01"), {}));

  // Lookup answers without moving the current record.
  days->First();
  EXPECT_EQ("c", days->Lookup("Kcode;Sday", VarArrayOf({"0002", 1}), "Memo").AsString());
  EXPECT_TRUE(days->Lookup("Kcode;Sday", VarArrayOf({"0009", 1}), "Memo").IsNull());
  EXPECT_EQ("a", days->FieldByName("Memo")->AsString());
  EXPECT_EQ(dsBrowse, days->State());

  EXPECT_EQ("No fields specified for locate", ErrorOf([&] { days->Locate("", Variant("x"), {}); }));
  EXPECT_EQ("Too few values for the fields of locate",
            ErrorOf([&] { days->Locate("Kcode;Sday", VarArrayOf({"0001"}), {}); }));
  EXPECT_EQ(dsBrowse, days->State());
}

TEST_P(DataSetViewTest, RangesBoundTheRecordsAndCancelRestoresThemAll) {
  days->SetIndexName("Kcode");
  days->SetRangeStart();
  days->FieldByName("Kcode")->SetAsString("0002");
  days->Post();
  days->SetRangeEnd();
  days->FieldByName("Kcode")->SetAsString("0100");
  days->Post();
  days->ApplyRange();
  EXPECT_EQ((Rows{"0002/1", "0100/5"}), DayRows());

  // Switching the index cancels the range.
  days->SetIndexName("");
  EXPECT_EQ(4u, DayRows().size());

  // An end not set leaves no upper bound.
  days->SetRangeStart();
  days->FieldByName("Kcode")->SetAsString("0001");
  days->FieldByName("Sday")->SetAsInteger(2);
  days->Post();
  days->SetRangeEnd();
  days->Post();
  days->ApplyRange();
  EXPECT_EQ((Rows{"0001/2", "0002/1", "0100/5"}), DayRows());

  // A cancelled key edit changes nothing.
  days->SetRangeStart();
  days->FieldByName("Kcode")->SetAsString("0100");
  days->Cancel();
  days->ApplyRange();
  EXPECT_EQ((Rows{"0001/2", "0002/1", "0100/5"}), DayRows());

  // Only index fields may be written in a key.
  days->SetRangeStart();
  EXPECT_EQ("Field 'Memo' is not in the current index", ErrorOf([&] { days->FieldByName("Memo")->SetAsString("x"); }));
  days->Cancel();

  days->CancelRange();
  EXPECT_EQ(4u, DayRows().size());
}

INSTANTIATE_TEST_SUITE_P(FilesAndMemory, DataSetViewTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Memory" : "Files"; });

}  // namespace
