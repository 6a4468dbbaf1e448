// The program's own data path end to end, through the components alone: an encrypted client table Kdata and
// its meal records K_Ssav linked master/detail on Kcode, edited, filtered, searched, given BLOB text, closed
// and reopened; on a folder database and on the in-memory database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/components/database_component.h"
#include "db/engine/engine_exception.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "db/storage/engine_error.h"
#include "platform/data/data_source.h"
#include "platform/data/field_defs.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_codec.h"

namespace {

using Rows = std::vector<AnsiString>;

// The data module's table password; the program hands it in from its settings.
const AnsiString kPassword = "9462";

// Each test runs twice: the parameter is true for the in-memory database and false for a folder.
// The constructor leaves both tables open, filled and linked, with three clients and three meals,
// so a test starts from known rows and needs no setup of its own.
class RoadTest : public ComponentTest, public ::testing::WithParamInterface<bool> {
 protected:
  RoadTest() {
    // The session comes first because adding a password to an inactive session raises an error,
    // and the encrypted tables below need that password to open.
    Session()->SetActive(true);
    Session()->AddPassword(kPassword);
    // In the memory run no database component is made and the pointer stays null; the tests rely
    // on that when they ask whether there is one to rebuild.
    if (!InMemory()) {
      database = std::make_unique<TROVADADatabase>(nullptr);
      database->SetDatabaseName("Road");
      database->SetDirectory(folder);
    }
    CreateTables();
    OpenTables();
    AddClient("0001", "山田", "朝は食べない");
    AddClient("0002", "佐藤", "");
    AddClient("0003", "山本", "");
    AddMeal("0001", Day(1), "朝");
    AddMeal("0001", Day(2), "昼");
    AddMeal("0002", Day(1), "夕");
    // Adding the last meal left the master on 0002. Back on 0001, a test begins with that client's
    // two meals in view.
    clients->First();
  }
  // The detail goes first because it points to the source, and the database goes last, after the
  // tables that use it. Left to reverse declaration order, the source would be destroyed while the
  // detail still referred to it.
  ~RoadTest() override {
    days.reset();
    clients.reset();
    source.reset();
    database.reset();
  }

  bool InMemory() const { return GetParam(); }
  // The folder name must stay the same as the one given to the database component, since the
  // tables find their database by this text alone.
  AnsiString DatabaseName() const { return InMemory() ? AnsiString("Memory") : AnsiString("Road"); }
  static TDateTime Day(Word D) { return EncodeDate(2026, 4, D); }

  std::unique_ptr<TROVADATable> NewTable(const AnsiString& Name) {
    auto table = std::make_unique<TROVADATable>(nullptr);
    table->SetDatabaseName(DatabaseName());
    table->SetTableName(Name);
    return table;
  }
  static void AddDef(TROVADATable* Table, const AnsiString& Name, TFieldType Type, Integer Size) {
    TFieldDef* def = Table->FieldDefs()->AddFieldDef();
    def->SetName(Name);
    def->SetDataType(Type);
    def->SetSize(Size);
  }

  // Kcode leads the primary key of the meals, so the link on Kcode selects one client's run of
  // rows, already in day order. The key also allows one meal per client and day, so a test that
  // adds a meal must pick a free day: 0001 has days 1 and 2 taken.
  void CreateTables() {
    auto k = NewTable("Kdata");
    AddDef(k.get(), "Kcode", ftString, 4);
    AddDef(k.get(), "Kname", ftString, 20);
    AddDef(k.get(), "Kmemo", ftMemo, 0);
    k->IndexDefs()->Add("", "Kcode", {ixPrimary});
    k->CreateTable(kPassword);
    auto s = NewTable("K_Ssav");
    AddDef(s.get(), "Kcode", ftString, 4);
    AddDef(s.get(), "Sday", ftDate, 0);
    AddDef(s.get(), "Memo", ftString, 20);
    s->IndexDefs()->Add("", "Kcode;Sday", {ixPrimary});
    s->CreateTable(kPassword);
  }

  // Opens both tables and links the meals to the current client, as the data module does.
  void OpenTables() {
    clients = NewTable("Kdata");
    days = NewTable("K_Ssav");
    source = std::make_unique<TDataSource>(nullptr);
    source->SetDataSet(clients.get());
    days->SetMasterFields("Kcode");
    days->SetMasterSource(source.get());
    clients->Open();
    days->Open();
  }
  // The detail closes before its master, and both are freed before the source they share. The
  // database is closed but not freed, so the caller can still tell a folder run from a memory run.
  void CloseEverything() {
    days->Close();
    clients->Close();
    days.reset();
    clients.reset();
    source.reset();
    if (database) database->Close();
  }

  // An empty memo is never written, so such a client has a BLOB field that was not touched. The
  // master is left on the new client.
  void AddClient(const AnsiString& Kcode, const AnsiString& Kname, const AnsiString& Memo) {
    clients->Append();
    clients->FieldByName("Kcode")->SetAsString(Kcode);
    clients->FieldByName("Kname")->SetAsString(Kname);
    if (!Memo.empty()) WriteMemo(Memo);
    clients->Post();
  }
  // A meal of the current client: the link fills in Kcode; the check says so.
  void AddMeal(const AnsiString& Kcode, TDateTime Sday, const AnsiString& Memo) {
    // The append below takes its Kcode from the master's current record, so the master has to
    // stand on the right client first. A failed check leaves only this helper, not the test that
    // called it.
    ASSERT_TRUE(clients->Locate("Kcode", Variant(Kcode), {}));
    days->Append();
    EXPECT_EQ(Kcode, days->FieldByName("Kcode")->AsString());
    days->FieldByName("Sday")->SetAsDateTime(Sday);
    days->FieldByName("Memo")->SetAsString(Memo);
    days->Post();
  }

  // The record must be in edit or insert state. The stream is freed on return, and so before the
  // caller posts. Lengths are bytes, not characters: "減塩" counts as 4.
  void WriteMemo(const AnsiString& Text) {
    std::unique_ptr<TStream> stream(clients->CreateBlobStream(clients->FieldByName("Kmemo"), bmWrite));
    EXPECT_EQ(static_cast<Integer>(Text.size()), stream->Write(Text.data(), static_cast<Integer>(Text.size())));
  }
  // The buffer takes its length from the stream, so bytes left over from an older, longer text
  // would show up in the result. An empty BLOB gives length 0 and an empty string.
  AnsiString ReadMemo() {
    std::unique_ptr<TStream> stream(clients->CreateBlobStream(clients->FieldByName("Kmemo"), bmRead));
    AnsiString text(static_cast<size_t>(stream->Size()), '\0');
    EXPECT_EQ(static_cast<Integer>(text.size()), stream->Read(text.data(), static_cast<Integer>(text.size())));
    return text;
  }

  // "Kcode/day of month/Memo" of every visible meal.
  Rows MealRows() {
    // The walk leaves the detail at its end; 2 April comes out as "0001/2/昼".
    Rows rows;
    days->First();
    while (!days->Eof()) {
      Word y = 0, m = 0, d = 0;
      DecodeDate(days->FieldByName("Sday")->AsDateTime(), y, m, d);
      rows.push_back(days->FieldByName("Kcode")->AsString() + "/" + std::to_string(d) + "/" +
                     days->FieldByName("Memo")->AsString());
      days->Next();
    }
    return rows;
  }
  // This moves the master to its end and the detail follows, so a test has to position the clients
  // again before it looks at meals.
  Rows ClientRows() {
    Rows rows;
    clients->First();
    while (!clients->Eof()) {
      rows.push_back(clients->FieldByName("Kcode")->AsString() + ":" + clients->FieldByName("Kname")->AsString());
      clients->Next();
    }
    return rows;
  }

  std::unique_ptr<TROVADADatabase> database;
  std::unique_ptr<TROVADATable> clients;
  std::unique_ptr<TROVADATable> days;
  std::unique_ptr<TDataSource> source;
};

TEST_P(RoadTest, DetailShowsOnlyTheCurrentClientsMealsAndNothingOnceTheMasterCloses) {
  clients->First();
  EXPECT_EQ((Rows{"0001/1/朝", "0001/2/昼"}), MealRows());
  clients->Next();
  EXPECT_EQ((Rows{"0002/1/夕"}), MealRows());
  clients->Next();
  EXPECT_TRUE(days->IsEmpty());
  clients->Prior();
  EXPECT_EQ((Rows{"0002/1/夕"}), MealRows());

  // The detail is not closed here; it stays open and merely has no rows. Reopening puts the master
  // on 0001 and its meals return without touching the detail.
  clients->Close();
  EXPECT_TRUE(days->IsEmpty());
  EXPECT_EQ(Rows{}, MealRows());
  clients->Open();
  EXPECT_EQ((Rows{"0001/1/朝", "0001/2/昼"}), MealRows());
}

TEST_P(RoadTest, EditsPostsAndDeletesAreFoundAfterClosingAndReopeningEverything) {
  // Edit a client's name, a meal of another, delete one meal and one client with no meals.
  ASSERT_TRUE(clients->Locate("Kcode", Variant("0002"), {}));
  clients->Edit();
  clients->FieldByName("Kname")->SetAsString("佐藤花子");
  clients->Post();
  // The link shows only the meals of 0002, so the first row is its single meal 夕. In the same way
  // the last row of 0001 further down is day 2.
  days->First();
  days->Edit();
  days->FieldByName("Memo")->SetAsString("夕食");
  days->Post();
  ASSERT_TRUE(clients->Locate("Kcode", Variant("0001"), {}));
  days->Last();
  days->Delete();
  ASSERT_TRUE(clients->Locate("Kcode", Variant("0003"), {}));
  clients->Delete();
  AddMeal("0001", Day(3), "間食");
  // A cancelled edit writes nothing.
  clients->First();
  clients->Edit();
  clients->FieldByName("Kname")->SetAsString("x");
  clients->Cancel();

  CloseEverything();
  if (database) {
    // The new component is built before the old one is freed, so for a moment the session has
    // both. The name may be set only afterwards: while the old one lives, "Road" is taken and
    // setting it raises an error.
    database = std::make_unique<TROVADADatabase>(nullptr);
    database->SetDatabaseName("Road");
    database->SetDirectory(folder);
  }
  OpenTables();
  EXPECT_EQ((Rows{"0001:山田", "0002:佐藤花子"}), ClientRows());
  clients->First();
  EXPECT_EQ((Rows{"0001/1/朝", "0001/3/間食"}), MealRows());
  EXPECT_EQ("朝は食べない", ReadMemo());
  clients->Next();
  EXPECT_EQ((Rows{"0002/1/夕食"}), MealRows());
  // Without the link every stored meal shows. Three were added, one deleted and one added, so 3
  // remain, and no stray row hides under another client.
  days->SetMasterSource(nullptr);
  EXPECT_EQ(3u, MealRows().size());
}

// The detail's filter holds while the master moves: each client shows its own passing meals, also back on
// the first one and after a refresh, and every passing meal once the link is gone.
TEST_P(RoadTest, FilteredDetailShowsEachClientsPassingMealsAsTheMasterMoves) {
  AddMeal("0001", Day(3), "夕");
  days->SetFilterText("[Memo] <> '昼'");
  days->SetFiltered(true);
  clients->First();
  EXPECT_EQ((Rows{"0001/1/朝", "0001/3/夕"}), MealRows());
  clients->Next();
  EXPECT_EQ((Rows{"0002/1/夕"}), MealRows());
  clients->Next();
  EXPECT_EQ(Rows{}, MealRows());
  clients->First();
  EXPECT_EQ((Rows{"0001/1/朝", "0001/3/夕"}), MealRows());
  days->Refresh();
  EXPECT_EQ((Rows{"0001/1/朝", "0001/3/夕"}), MealRows());
  // The count follows both link and filter: of four stored meals, 0001 has three and one of those
  // is 昼, which leaves 2.
  EXPECT_EQ(2, days->RecordCount());
  days->SetMasterSource(nullptr);
  EXPECT_EQ((Rows{"0001/1/朝", "0001/3/夕", "0002/1/夕"}), MealRows());
}

TEST_P(RoadTest, FilterOnTheClientCodeShowsThatClientOnly) {
  clients->SetFilterText("[Kcode]='0001'");
  clients->SetFiltered(true);
  EXPECT_EQ((Rows{"0001:山田"}), ClientRows());
  // Switching the filter off is enough to bring all three clients back; its text stays set.
  clients->SetFiltered(false);
  EXPECT_EQ(3u, ClientRows().size());
}

// A trailing '*' matches the names that begin with the text before it; the leading 山 is a double-byte
// character whose trail byte is an ASCII letter.
TEST_P(RoadTest, PartialNameFilterMatchesTheNamesThatBeginWithIt) {
  clients->SetFilterText("[Kname]='山*'");
  clients->SetFiltered(true);
  EXPECT_EQ((Rows{"0001:山田", "0003:山本"}), ClientRows());
}

TEST_P(RoadTest, LocateOnCodeAndDayAndLookupFindTheMeal) {
  // The link would confine the detail to the meals of 0001, and the case for 0002 could not be
  // found.
  days->SetMasterSource(nullptr);
  struct Case {
    const char* kcode;
    Word day;
    bool found;
    const char* memo;
  };
  // The third case pairs a client and a day that both occur, but not in one meal, so a search that
  // matched only one of the two fields would fail here. The fourth names no client at all.
  for (const Case& c : {Case{"0001", 2, true, "昼"}, Case{"0002", 1, true, "夕"}, Case{"0002", 2, false, ""},
                        Case{"0009", 1, false, ""}}) {
    SCOPED_TRACE(AnsiString(c.kcode) + "/" + std::to_string(c.day));
    days->First();
    EXPECT_EQ(c.found, days->Locate("Kcode;Sday", VarArrayOf({c.kcode, Variant::FromDate(Day(c.day))}), {}));
    if (c.found) {
      EXPECT_EQ(c.memo, days->FieldByName("Memo")->AsString());
    }
    // Locate may have moved the record. Starting again on 0001's first meal, 朝, gives the last
    // check of the loop a known row to compare with.
    days->First();
    const Variant looked = days->Lookup("Kcode;Sday", VarArrayOf({c.kcode, Variant::FromDate(Day(c.day))}), "Memo");
    EXPECT_EQ(c.found, !looked.IsNull());
    if (c.found) {
      EXPECT_EQ(c.memo, looked.AsString());
    }
    // Lookup leaves the current record where it was.
    EXPECT_EQ("朝", days->FieldByName("Memo")->AsString());
  }
}

TEST_P(RoadTest, MemoRoundTripsAndAShorterRewriteLeavesNoTail) {
  clients->First();
  EXPECT_EQ("朝は食べない", ReadMemo());
  clients->Edit();
  // The old text has 12 bytes and the new one 4, so a rewrite that kept the old length would leave
  // 8 bytes of tail.
  WriteMemo("減塩");
  clients->Post();
  EXPECT_EQ("減塩", ReadMemo());
  clients->Next();
  EXPECT_EQ("", ReadMemo());
  clients->First();
  EXPECT_EQ("減塩", ReadMemo());

  CloseEverything();
  if (database) {
    database = std::make_unique<TROVADADatabase>(nullptr);
    database->SetDatabaseName("Road");
    database->SetDirectory(folder);
  }
  OpenTables();
  EXPECT_EQ("減塩", ReadMemo());
}

TEST_P(RoadTest, AWrongPasswordIsRefusedWithTheEngineErrorAndNothingOpens) {
  // The files are read only after the tables and the database have closed.
  CloseEverything();
  // On disk, neither a name nor the memo text stands in the clear.
  if (!InMemory()) {
    for (const auto& entry : std::filesystem::directory_iterator(HostPath(folder))) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      // The extra parentheses around the first iterator keep this from being parsed as a function
      // declaration.
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const char* plain : {"山田", "朝は食べない"}) {
        EXPECT_EQ(std::string::npos, bytes.find(plain)) << Cp932ToUtf8(plain);
      }
    }
  }
  // The constructor's password is still in the session and would open the tables, so it has to go
  // before the wrong one is tried.
  Session()->RemoveAllPasswords();
  Session()->AddPassword("1111");
  if (database) {
    database = std::make_unique<TROVADADatabase>(nullptr);
    database->SetDatabaseName("Road");
    database->SetDirectory(folder);
  }
  for (const char* name : {"Kdata", "K_Ssav"}) {
    SCOPED_TRACE(name);
    auto table = NewTable(name);
    // The code stays 0 if the open succeeds, so a missing error fails the comparison just as a
    // different engine error does.
    Integer code = 0;
    try {
      table->Open();
    } catch (const EROVADAEngineError& e) {
      code = e.Info().Code;
    }
    EXPECT_EQ(10498, code);
    EXPECT_FALSE(table->Active());
  }
}

INSTANTIATE_TEST_SUITE_P(FilesAndMemory, RoadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Memory" : "Files"; });

}  // namespace
