/*
 * Checks how datasets open, fetch, append, post, turn read-only and find their database. The first
 * two tests use a stub dataset that has no cursor and needs no session. The others build on a
 * fixture that activates the session first, then create a table through one component and open it,
 * sometimes through a second component that knows it only by name. Expected positions and counts
 * depend on the records posted earlier in the same test, so the statement order matters.
 */
#include "db/components/dataset.h"

#include <gtest/gtest.h>

#include <memory>

#include "db/components/component_test_fixture.h"
#include "db/components/database_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/data/field_defs.h"

namespace {

// A dataset whose cursor cannot be made.
class TNoCursorDataSet : public TROVADADataSet {
 public:
  TNoCursorDataSet() : TROVADADataSet(nullptr) {}
  // The tests on this class only open it and set its fetch count, so the import, export and stream
  // overrides can stay empty.
  void ImportTable(const AnsiString&, char, bool, const AnsiString&, const AnsiString&, const AnsiString&,
                   char) override {}
  void ExportTable(const AnsiString&, char, bool, const AnsiString&, const AnsiString&, const AnsiString&,
                   char) override {}
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream*) override {}
};

TEST(DataSetCoreTest, ADataSetWithoutCursorFailsToOpenAndStaysInactive) {
  TNoCursorDataSet dataset;
  // A try block instead of EXPECT_THROW, because the message is compared too. FAIL returns from
  // the test, so the state checks below run only after the expected error.
  try {
    dataset.Open();
    FAIL() << "opened without a cursor";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ("Error creating table handle", e.Message());
  }
  EXPECT_FALSE(dataset.Active());
  EXPECT_EQ(nullptr, dataset.Cursor());
}

TEST(DataSetCoreTest, FetchCountsOfZeroOrBelowChangeNothing) {
  TNoCursorDataSet dataset;
  for (Integer count : {0, -1, -100}) {
    SCOPED_TRACE(count);
    dataset.SetFetchCount(count);
    EXPECT_EQ(1, dataset.FetchCount());
  }
  // An accepted value shows that the setter works at all; otherwise a setter that ignored
  // everything would pass the loop above.
  dataset.SetFetchCount(20);
  EXPECT_EQ(20, dataset.FetchCount());
}

class DataSetTableTest : public ComponentTest {
 protected:
  DataSetTableTest() { Session()->SetActive(true); }

  // Returns the table created but still closed, so each caller decides when to open it. Id is
  // added first, which makes it item 0 of the field definitions.
  std::unique_ptr<TROVADATable> MakeTable(bool AutoIncRequired) {
    auto table = std::make_unique<TROVADATable>(nullptr);
    table->SetDatabaseName("Memory");
    table->SetTableName("People");
    auto add = [&](const AnsiString& Name, TFieldType Type, Integer Size, bool Required) {
      TFieldDef* def = table->FieldDefs()->AddFieldDef();
      def->SetName(Name);
      def->SetDataType(Type);
      def->SetSize(Size);
      def->SetRequired(Required);
    };
    add("Id", ftAutoInc, 0, AutoIncRequired);
    add("Code", ftString, 10, false);
    add("Name", ftString, 20, false);
    // The unnamed primary index on Id has to be defined before CreateTable, which builds the table
    // from these definitions.
    table->IndexDefs()->Add("", "Id", {ixPrimary});
    table->CreateTable();
    return table;
  }
};

TEST_F(DataSetTableTest, AnAutoIncrementFieldIsNeverRequiredAndNumbersItsRecords) {
  auto table = MakeTable(true);
  table->Open();
  // Id was defined with Required set to true, yet the opened table reports false.
  EXPECT_FALSE(table->FieldDefs()->Items(0)->Required());
  // Posting without an Id works: the engine numbers the record.
  table->Append();
  table->FieldByName("Code")->SetAsString("A");
  table->Post();
  table->Append();
  table->FieldByName("Code")->SetAsString("B");
  table->Post();
  table->First();
  EXPECT_EQ(1, table->FieldByName("Id")->AsInteger());
  table->Next();
  EXPECT_EQ(2, table->FieldByName("Id")->AsInteger());
}

TEST_F(DataSetTableTest, CopyOnAppendStartsTheNewRecordAsACopyOfTheCurrentOne) {
  auto table = MakeTable(false);
  table->Open();
  table->Append();
  table->FieldByName("Code")->SetAsString("A");
  table->FieldByName("Name")->SetAsString("Ann");
  table->Post();

  // Switched on only now, when a posted record is current and there is something to copy.
  table->SetCopyOnAppend(true);
  table->Append();
  EXPECT_EQ("A", table->FieldByName("Code")->AsString());
  EXPECT_EQ("Ann", table->FieldByName("Name")->AsString());
  // The auto-increment value is not copied: the new record gets its own.
  EXPECT_TRUE(table->FieldByName("Id")->IsNull());
  table->Post();
  EXPECT_EQ(2, table->RecordCount());

  // With the option off again, the next append starts blank although a filled record is current.
  table->SetCopyOnAppend(false);
  table->Append();
  EXPECT_TRUE(table->FieldByName("Name")->IsNull());
  table->Cancel();
}

// Append leaves the cursor where it was until something asks for its position: a cancel, a failed post and
// a post must each find the dataset where Append put it, past the last record, or on the new one.
TEST_F(DataSetTableTest, AfterAppendTheCancelAFailedPostAndThePostFindTheDataSetWhereTheyWould) {
  // The three codes leave gaps, so A sorts before them all, C falls between B and D, and a second
  // D is refused.
  auto table = CreateOpenTable(true, "Codes", {{"Code", ftString, 10}, {"Name", ftString, 20}});
  for (const char* code : {"B", "D", "F"}) table->AppendRecord({Variant(code), Variant("x")});
  auto current = [&] { return table->FieldByName("Code")->AsString(); };

  // Moving to B before each append makes the checks meaningful: a cursor that merely stayed put
  // would show B after the cancel, not F.
  table->First();
  table->Append();
  table->FieldByName("Code")->SetAsString("A");
  table->Cancel();
  EXPECT_EQ("F", current()) << "a cancelled append shows the last record";

  table->First();
  table->Append();
  table->FieldByName("Code")->SetAsString("D");
  EXPECT_THROW(table->Post(), EDatabaseError);
  // The refused post leaves the new record pending, so it has to be cancelled before the position
  // can be checked.
  table->Cancel();
  EXPECT_EQ("F", current()) << "after a refused post too";

  table->First();
  table->Append();
  table->FieldByName("Code")->SetAsString("C");
  table->Post();
  // The order is now B, C, D, F: Next goes from C to D, and two Prior calls go back through C to
  // B.
  EXPECT_EQ("C", current());
  table->Next();
  EXPECT_EQ("D", current());
  table->Prior();
  table->Prior();
  EXPECT_EQ("B", current());
  // Three original records plus C; the cancelled A and the refused D added nothing.
  EXPECT_EQ(4, table->RecordCount());
}

TEST_F(DataSetTableTest, AReadOnlyTableRefusesEdits) {
  // The returned component is destroyed at once, but the People table stays in the in-memory
  // database for the second component to open.
  MakeTable(false);
  auto table = std::make_unique<TROVADATable>(nullptr);
  table->SetDatabaseName("Memory");
  table->SetTableName("People");
  table->SetReadOnly(true);
  table->Open();
  EXPECT_FALSE(table->CanModify());
  EXPECT_THROW(table->Append(), EDatabaseError);
  // The read-only setting cannot be changed while the table is open, so it is set before Open
  // above.
  EXPECT_THROW(table->SetReadOnly(false), EDatabaseError);
  table->Close();
  EXPECT_EQ(0, table->DatabaseFlags());
}

TEST_F(DataSetTableTest, ATablePathGivesTheDatabaseItsFolder) {
  TROVADATable table(nullptr);
  // The name is split at its last separator and the folder comes back with backslashes. The table
  // is never opened, so no such folder has to exist.
  table.SetTableName("C:/Data/Rdata");
  EXPECT_EQ("C:\\Data", table.DatabaseName());
  EXPECT_EQ("Rdata", table.TableName());
}

// A database component that names a session made after it waits in the default session's list; a dataset
// of that session and database name moves it to its session and opens through it, in its folder.
TEST_F(DataSetTableTest, ADatabaseNamingALaterSessionIsMovedThereWhenADataSetOpensThroughIt) {
  {
    // This component only creates Items in the folder and is gone at the end of the block, so the
    // later open has to find the table through the Work database.
    auto maker = std::make_unique<TROVADATable>(nullptr);
    maker->SetDatabaseName(folder);
    maker->SetTableName("Items");
    TFieldDef* def = maker->FieldDefs()->AddFieldDef();
    def->SetName("Code");
    def->SetDataType(ftString);
    def->SetSize(10);
    maker->CreateTable();
  }
  auto database = std::make_unique<TROVADADatabase>(nullptr);
  database->SetSessionName("Second");
  database->SetDatabaseName("Work");
  database->SetDirectory(folder);
  // An assertion that ends the test, since the move checked below means nothing unless the
  // database starts in the default session.
  ASSERT_EQ(Session(), database->Session()) << "no session of that name yet";

  auto second = std::make_unique<TROVADASession>(nullptr);
  second->SetSessionName("Second");
  TROVADATable table(nullptr);
  table.SetSessionName("Second");
  table.SetDatabaseName("Work");
  table.SetTableName("Items");
  table.Open();
  EXPECT_EQ(database.get(), table.Database());
  EXPECT_EQ(second.get(), database->Session());
  // The database has left the default session's list, so it is not registered in both sessions.
  EXPECT_EQ(nullptr, Session()->FindDatabase("Work"));
  EXPECT_TRUE(table.IsEmpty());
  table.Close();
}

}  // namespace
