// The provider operations of the engine's datasets, called directly on a table over a folder database and
// over the in-memory database.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/components/database_component.h"
#include "db/components/provider_update_object.h"
#include "db/components/query_component.h"
#include "db/components/table_component.h"
#include "db/engine/engine_exception.h"
#include "platform/data/field_defs.h"
#include "platform/data/params.h"
#include "platform/data/provider.h"
#include "platform/data/string_field.h"

namespace {

// Day records K_Ssav (Kcode, Sday, Memo): primary index on Kcode;Sday, index "Kcode" on Kcode and the
// unique index "ByMemo" on Memo.
class ProviderTest : public ComponentTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Each test runs on a fresh table with these four records, and the row lists and counts expected
  // below lean on them. The field and index definitions have to be complete before CreateTable,
  // which builds the table from them, and the table must be open before AddDay can append.
  ProviderTest() {
    Session()->SetActive(true);
    days = NewTable("K_Ssav");
    AddDef("Kcode", ftString, 10);
    AddDef("Sday", ftInteger, 0);
    AddDef("Memo", ftString, 20);
    days->IndexDefs()->Add("", "Kcode;Sday", {ixPrimary});
    days->IndexDefs()->Add("Kcode", "Kcode", {});
    days->IndexDefs()->Add("ByMemo", "Memo", {ixUnique});
    days->CreateTable();
    days->Open();
    AddDay("0001", 1, "a");
    AddDay("0001", 2, "b");
    AddDay("0002", 1, "c");
    AddDay("0100", 5, "d");
  }

  // The component has no owner, so the returned pointer alone decides when it is freed; one test
  // frees a table early on purpose.
  std::unique_ptr<TROVADATable> NewTable(const AnsiString& Name) {
    auto table = std::make_unique<TROVADATable>(nullptr);
    table->SetDatabaseName(DatabaseName());
    table->SetTableName(Name);
    return table;
  }
  // The expected error texts are built with this name too, so the same checks hold for both
  // databases.
  AnsiString DatabaseName() const { return GetParam() ? AnsiString("Memory") : folder; }
  void AddDef(const AnsiString& Name, TFieldType Type, Integer Size) {
    TFieldDef* def = days->FieldDefs()->AddFieldDef();
    def->SetName(Name);
    def->SetDataType(Type);
    def->SetSize(Size);
  }
  // The values go by position and must follow the order of the AddDef calls. A record that breaks
  // a unique key raises, which the update error test uses.
  void AddDay(const AnsiString& Kcode, Integer Sday, const AnsiString& Memo) {
    days->AppendRecord({Variant(Kcode), Variant(Sday), Variant(Memo)});
  }
  // "Kcode/Sday/Memo" of every visible record in reading order.
  std::vector<AnsiString> Rows() {
    // Walks the table's own cursor from the first record to Eof, so a caller must not count on the
    // current record afterwards. A range that is set limits what is collected.
    std::vector<AnsiString> rows;
    days->First();
    while (!days->Eof()) {
      rows.push_back(days->FieldByName("Kcode")->AsString() + "/" + days->FieldByName("Sday")->AsString() + "/" +
                     days->FieldByName("Memo")->AsString());
      days->Next();
    }
    return rows;
  }
  // A flag is a bit number, not a mask: flag n is bit n of the word, so the word is shifted right
  // by n and the lowest bit kept.
  bool ProviderFlag() const { return (days->DatabaseFlags() >> kFlagProviderTransaction) & 1; }

  std::unique_ptr<TROVADATable> days;
};

using Rows_t = std::vector<AnsiString>;

TEST_P(ProviderTest, KeyFieldsComeFromFlagsElseTheFirstUniqueIndexOverExistingFields) {
  EXPECT_EQ("Kcode;Sday", days->PSGetKeyFields());
  // One field marked pfInKey is enough to outweigh the primary index: the answer is Sday alone,
  // not Kcode;Sday.
  days->FieldByName("Sday")->SetProviderFlags({pfInKey});
  EXPECT_EQ("Sday", days->PSGetKeyFields());

  // Without a field object for Kcode the primary index cannot serve; the unique one over Memo does.
  days->Close();
  // The field objects made here are the only ones the closed table has. The index on Kcode drops
  // out twice over, being neither unique nor covered by a field object.
  for (const char* name : {"Sday", "Memo"}) {
    auto* field = new TStringField(days.get());
    field->SetFieldName(name);
    field->SetSize(10);
    field->SetDataSet(days.get());
  }
  EXPECT_EQ("Memo", days->PSGetKeyFields());
  // With the definitions cleared and marked as not updated, nothing known about K_Ssav can answer
  // for the table that does not exist. The result is an empty string, not an error.
  days->IndexDefs()->Clear();
  days->IndexDefs()->SetUpdated(false);
  days->SetTableName("Nowhere");
  EXPECT_EQ("", days->PSGetKeyFields());
}

TEST_P(ProviderTest, DefaultOrderFollowsTheChosenIndexElseThePrimaryOne) {
  struct Case {
    const char* IndexName;
    const char* IndexFieldNames;
    const char* Fields;
  };
  // The cases run one after another on the same open table with no reset between them, so each
  // choice has to take the place of the one before.
  for (const Case& c : {Case{"", "", "Kcode;Sday"}, Case{"Kcode", "", "Kcode"}, Case{"ByMemo", "", "Memo"},
                        Case{"", "Memo", "Memo"}, Case{"", "Kcode;Sday", "Kcode;Sday"}}) {
    SCOPED_TRACE(AnsiString(c.IndexName) + "|" + c.IndexFieldNames);
    // Tests the first character for the terminating zero. In the first case both texts are empty,
    // so an empty index name is set, which stands for the primary index.
    if (*c.IndexFieldNames != 0) {
      days->SetIndexFieldNames(c.IndexFieldNames);
    } else {
      days->SetIndexName(c.IndexName);
    }
    const std::unique_ptr<TIndexDef> order = days->PSGetDefaultOrder();
    ASSERT_NE(nullptr, order);
    EXPECT_EQ(c.Fields, order->Fields());
    // The definition handed back is a free-standing copy outside the table's list. The caller owns
    // it and can free it without taking an index from the table.
    EXPECT_EQ(nullptr, order->Collection());
  }
  EXPECT_EQ(3, days->IndexDefs()->Count());

  // An index name the table does not have falls back to the primary index; on a closed table without
  // field objects no index has its fields, so there is no order.
  days->Close();
  days->SetIndexName("Missing");
  EXPECT_EQ(nullptr, days->PSGetDefaultOrder());
  // Only the field names matter for finding an index here, so a string field also stands in for
  // the integer Sday. The field is owned by the table given to its constructor, hence the plain
  // pointer.
  auto* code = new TStringField(days.get());
  code->SetFieldName("Kcode");
  code->SetDataSet(days.get());
  auto* day = new TStringField(days.get());
  day->SetFieldName("Sday");
  day->SetDataSet(days.get());
  // The name "Missing" is still set, but both key fields now exist, so the primary index can
  // serve.
  const std::unique_ptr<TIndexDef> fallback = days->PSGetDefaultOrder();
  ASSERT_NE(nullptr, fallback);
  EXPECT_EQ("Kcode;Sday", fallback->Fields());

  // The primary index was added with ixPrimary only and still counts as unique, while the plain
  // index on Kcode is left out. The order of definition is kept.
  const std::unique_ptr<TIndexDefs> unique = days->PSGetIndexDefs({ixUnique});
  ASSERT_EQ(2, unique->Count());
  EXPECT_EQ("Kcode;Sday", unique->Items(0)->Fields());
  EXPECT_EQ("ByMemo", unique->Items(1)->Name());
}

TEST_P(ProviderTest, ParametersBecomeARangeOnTheActiveIndex) {
  // Parameters without a name go to the index fields by position: "0001" to Kcode and 2 to Sday,
  // which leaves exactly one record.
  TParams params;
  params.CreateParam(ftString, "", ptInput)->SetAsString("0001");
  params.CreateParam(ftInteger, "", ptInput)->SetAsInteger(2);
  days->PSSetParams(&params);
  EXPECT_EQ((Rows_t{"0001/2/b"}), Rows());

  // Named parameters set the fields of those names, on the index the table is read in.
  days->SetIndexName("Kcode");
  // This index has Kcode as its only field, so the one value selects both days of "0001".
  TParams named;
  named.CreateParam(ftString, "Kcode", ptInput)->SetAsString("0001");
  days->PSSetParams(&named);
  EXPECT_EQ((Rows_t{"0001/1/a", "0001/2/b"}), Rows());

  // An empty list lifts the range set before, so all four records are visible again.
  TParams none;
  days->PSSetParams(&none);
  EXPECT_EQ(4u, Rows().size());

  // A closed table opens for the range.
  days->Close();
  days->PSSetParams(&named);
  EXPECT_TRUE(days->Active());
  EXPECT_EQ(2u, Rows().size());

  TParams unknown;
  unknown.CreateParam(ftString, "Kname", ptInput)->SetAsString("x");
  EXPECT_EQ("項目 'Kname' が見つかりません", ErrorOf([&] { days->PSSetParams(&unknown); }));
  days->Cancel();
  // The active index is still the one on Kcode alone. The first value fits its single field, the
  // second has no field to go to.
  TParams tooMany;
  tooMany.CreateParam(ftString, "", ptInput)->SetAsString("0001");
  tooMany.CreateParam(ftInteger, "", ptInput)->SetAsInteger(1);
  EXPECT_EQ("Field index out of range", ErrorOf([&] { days->PSSetParams(&tooMany); }));
}

TEST_P(ProviderTest, ProviderTransactionHoldsTheDatabaseUntilItEnds) {
  days->Close();
  EXPECT_FALSE(days->PSInTransaction());
  // The rollback comes first: its record is gone again, so the commit starts from four records and
  // ends with five. The same key "0003"/1 can be added in both rounds for that reason.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    days->PSStartTransaction();
    EXPECT_TRUE(ProviderFlag());
    EXPECT_TRUE(days->PSInTransaction());
    days->Open();
    AddDay("0003", 1, "e");
    // The table closes while the transaction is still running. The provider flag alone then keeps
    // the database open, so the transaction lives on until PSEndTransaction.
    days->Close();
    days->PSEndTransaction(commit);
    EXPECT_FALSE(ProviderFlag());
    // The table is closed and the provider flag is clear, so nothing holds the database any longer
    // and the link to it is gone.
    EXPECT_EQ(nullptr, days->Database());
    days->Open();
    EXPECT_EQ(commit ? 5u : 4u, Rows().size());
    days->Close();
  }

  // A transaction begun elsewhere on the same database refuses the provider's and leaves the flag clear.
  days->Open();
  days->Database()->StartTransaction();
  EXPECT_EQ("Database '" + DatabaseName() + "' already has an active transaction",
            ErrorOf([&] { days->PSStartTransaction(); }));
  EXPECT_FALSE(ProviderFlag());
  days->Database()->Rollback();

  days->PSStartTransaction();
  // The transaction is ended on the database itself, so the provider's own end finds none. It
  // raises, yet it must still clear the flag, or the table would go on holding the database.
  days->Database()->Commit();
  EXPECT_EQ("Database '" + DatabaseName() + "' has no active transaction",
            ErrorOf([&] { days->PSEndTransaction(true); }));
  EXPECT_FALSE(ProviderFlag());
  days->Close();
  EXPECT_EQ("Database '" + DatabaseName() + "' has no active transaction",
            ErrorOf([&] { days->PSEndTransaction(false); }));
}

TEST_P(ProviderTest, StatementsRunWithTheirValuesAsParameters) {
  TParams params;
  // The value carries quotes of its own and must be stored exactly as given, which the row list
  // after the update shows.
  params.CreateParam(ftString, "m", ptInput)->SetAsString("x' OR 'a'='a");
  params.CreateParam(ftString, "k", ptInput)->SetAsString("0001");
  EXPECT_EQ(1, days->PSExecuteStatement("UPDATE K_Ssav SET Memo = :m WHERE Kcode = :k AND Sday = 2", &params));
  // The statement changed the records outside this table component, so the open table has to read
  // them again.
  days->Refresh();
  EXPECT_EQ((Rows_t{"0001/1/a", "0001/2/x' OR 'a'='a", "0002/1/c", "0100/5/d"}), Rows());

  // A quoted value is a value: it matches no record and changes nothing.
  TParams quoted;
  // Pasted into the text, this value would make the condition Kcode = '0002' OR 'a'='a', which is
  // true for every record. As a parameter it is compared as one string.
  quoted.CreateParam(ftString, "k", ptInput)->SetAsString("0002' OR 'a'='a");
  EXPECT_EQ(0, days->PSExecuteStatement("DELETE FROM K_Ssav WHERE Kcode = :k", &quoted));
  // A statement without markers takes a null parameter list.
  EXPECT_EQ(0, days->PSExecuteStatement("DELETE FROM K_Ssav WHERE Kcode = '9999'", nullptr));
  EXPECT_FALSE(ProviderFlag());

  // A result set asked for is the query that ran the statement, open on its result.
  std::unique_ptr<TDataSet> result;
  TParams code;
  code.CreateParam(ftString, "k", ptInput)->SetAsString("0001");
  // The pointer passes the result set to the caller, who owns it from then on. Its two records are
  // days 1 and 2 of "0001", and it stands on the first, whose Memo is still "a".
  days->PSExecuteStatement("SELECT Sday, Memo FROM K_Ssav WHERE Kcode = :k ORDER BY Sday", &code, &result);
  ASSERT_NE(nullptr, result);
  ASSERT_TRUE(result->Active());
  EXPECT_EQ(2, result->RecordCount());
  EXPECT_EQ("a", result->FieldByName("Memo")->AsString());

  // Inside a provider transaction the flag stays set; a failing statement passes its error on.
  days->PSStartTransaction();
  TParams day;
  day.CreateParam(ftInteger, "d", ptInput)->SetAsInteger(5);
  // Only 0100/5/d has day 5, so one record is deleted. The rollback below brings it back.
  EXPECT_EQ(1, days->PSExecuteStatement("DELETE FROM K_Ssav WHERE Sday = :d", &day));
  EXPECT_TRUE(ProviderFlag());
  days->PSEndTransaction(false);
  days->Close();
  EXPECT_NE(0, EngineCode([&] { days->PSExecuteStatement("DELETE FROM Missing", nullptr); }));
  // The table was closed before the failing call, so a flag word of zero shows that the error left
  // no hold on the database behind.
  EXPECT_EQ(0, days->DatabaseFlags());
}

TEST_P(ProviderTest, UpdateErrorsCarryTheEngineCode) {
  std::exception_ptr engineError;
  try {
    // The key "0001"/1 is already taken while the Memo "z" is new, so it is the primary index that
    // refuses the record.
    AddDay("0001", 1, "z");
  } catch (const EROVADAEngineError&) {
    engineError = std::current_exception();
  }
  ASSERT_NE(nullptr, engineError);
  days->Cancel();
  // Of this earlier error only the code is passed on: 10241 comes back as PreviousError of the new
  // one.
  const EUpdateError earlier("Record locked", "", 10241, 0, nullptr);
  const std::unique_ptr<EUpdateError> update = days->PSGetUpdateException(engineError, &earlier);
  // Throwing the kept exception again is the way to look at it by its class. One of another class
  // would leave this block uncaught and fail the test.
  try {
    std::rethrow_exception(update->OriginalException());
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), update->ErrorCode());
    EXPECT_NE(0, update->ErrorCode());
    EXPECT_EQ(e.Message(), update->Message());
  }
  EXPECT_EQ("", update->Context());
  EXPECT_EQ(10241, update->PreviousError());

  // A plain database error has no engine code and there is no earlier error, so both numbers are 0
  // while the message is kept.
  const std::unique_ptr<EUpdateError> other =
      days->PSGetUpdateException(std::make_exception_ptr(EDatabaseError("Field 'Sday' must have a value")), nullptr);
  EXPECT_EQ("Field 'Sday' must have a value", other->Message());
  EXPECT_EQ(0, other->ErrorCode());
  EXPECT_EQ(0, other->PreviousError());
}

TEST_P(ProviderTest, ChangesAreAppliedThroughOnUpdateRecord) {
  // Without a handler the answer is false: the dataset has not applied the change.
  EXPECT_FALSE(days->PSUpdateRecord(ukModify, days.get()));
  struct Case {
    TUpdateAction Answer;
    bool Applied;
  };
  for (const Case& c : {Case{uaFail, false}, Case{uaSkip, false}, Case{uaAbort, false}, Case{uaApplied, true}}) {
    // The starting values differ from the expected ones on purpose, so a handler that was not
    // called, or got the wrong arguments, would show.
    TDataSet* seenDelta = nullptr;
    TUpdateKind seenKind = ukModify;
    TUpdateAction seenStart = uaApplied;
    days->OnUpdateRecord = [&](TDataSet* Delta, TUpdateKind Kind, TUpdateAction& Action) {
      seenDelta = Delta;
      seenKind = Kind;
      seenStart = Action;
      // For uaFail the handler leaves Action alone, which checks that the answer it starts with
      // already counts as not applied.
      if (c.Answer != uaFail) Action = c.Answer;
    };
    EXPECT_EQ(c.Applied, days->PSUpdateRecord(ukDelete, days.get())) << c.Answer;
    EXPECT_EQ(days.get(), seenDelta);
    EXPECT_EQ(ukDelete, seenKind);
    EXPECT_EQ(uaFail, seenStart);
  }
}

TEST_P(ProviderTest, AnUpdateObjectServesOneDatasetAtATime) {
  auto other = NewTable("K_Ssav");
  auto object = std::make_unique<TROVADADataSetUpdateObject>(nullptr);
  days->SetUpdateObject(object.get());
  EXPECT_EQ(days.get(), object->GetDataSet());
  // Giving the object to a second table takes it from the first, so the two tables cannot both
  // apply changes through it.
  other->SetUpdateObject(object.get());
  EXPECT_EQ(nullptr, days->UpdateObject());
  EXPECT_EQ(other.get(), object->GetDataSet());
  other->SetUpdateObject(nullptr);
  EXPECT_EQ(nullptr, object->GetDataSet());

  // Freeing either side clears the other's link.
  days->SetUpdateObject(object.get());
  object.reset();
  EXPECT_EQ(nullptr, days->UpdateObject());
  auto second = std::make_unique<TROVADADataSetUpdateObject>(nullptr);
  other->SetUpdateObject(second.get());
  other.reset();
  EXPECT_EQ(nullptr, second->GetDataSet());
}

TEST_P(ProviderTest, CommandTextNamesOnlyATableOfTheBoundDatabase) {
  days->Close();
  days->PSSetCommandText("Kdata");
  EXPECT_EQ("Kdata", days->PSGetTableName());
  // An empty command text is ignored and the table name set before stays.
  days->PSSetCommandText("");
  EXPECT_EQ("Kdata", days->TableName());
  // The four texts cover a full path, a step to the parent folder, a forward slash and a bare
  // drive prefix. Each is refused before the table or database name changes.
  for (const char* text : {"C:\\other\\Kdata", "..\\Kdata", "sub/Kdata", "D:Kdata"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(AnsiString("Table name '") + text + "' must not name a folder",
              ErrorOf([&] { days->PSSetCommandText(text); }));
    EXPECT_EQ("Kdata", days->TableName());
    EXPECT_EQ(DatabaseName(), days->DatabaseName());
  }
}

TEST_P(ProviderTest, AQueryTakesItsCommandAndParametersFromTheProvider) {
  TROVADAQuery query(nullptr);
  query.SetDatabaseName(DatabaseName());
  query.PSSetCommandText("SELECT Sday, Memo FROM K_Ssav WHERE Kcode = :Kcode ORDER BY Sday DESC");
  EXPECT_EQ("K_Ssav", query.PSGetTableName());
  const std::unique_ptr<TIndexDef> order = query.PSGetDefaultOrder();
  ASSERT_NE(nullptr, order);
  // A descending field is listed twice: in Fields as part of the order and in DescFields for its
  // direction.
  EXPECT_EQ("Sday", order->Fields());
  EXPECT_EQ("Sday", order->DescFields());

  TParams* params = query.PSGetParams();
  ASSERT_EQ(1, params->Count());
  EXPECT_EQ("Kcode", params->Items(0)->Name());
  TParams values;
  values.CreateParam(ftString, "Kcode", ptInput)->SetAsString("0001");
  query.PSSetParams(&values);
  EXPECT_EQ("0001", query.PSGetParams()->Items(0)->AsString());
  query.Open();
  EXPECT_EQ(2, query.RecordCount());
  // The query sorts by Sday descending, so the first record is day 2 with Memo "b".
  EXPECT_EQ("b", query.FieldByName("Memo")->AsString());
  // New values close the open query, since its result belongs to the old ones; the next run picks
  // the new ones up.
  query.PSSetParams(&values);
  EXPECT_FALSE(query.Active());

  // The provider's own command runs the query's text; an empty text keeps it.
  query.PSSetCommandText("DELETE FROM K_Ssav WHERE Kcode = :Kcode");
  query.PSSetParams(&values);
  query.PSSetCommandText("");
  query.PSStartTransaction();
  EXPECT_TRUE(query.PSInTransaction());
  // The text is still the DELETE, as the empty command did not replace it. It removes the two
  // records of "0001".
  query.PSExecute();
  EXPECT_EQ(2, query.RowsAffected());
  query.PSEndTransaction(true);
  EXPECT_FALSE(query.PSInTransaction());
  days->Refresh();
  EXPECT_EQ((Rows_t{"0002/1/c", "0100/5/d"}), Rows());
}

// Bool() yields false and true, so each test runs once as "Files" and once as "Memory".
INSTANTIATE_TEST_SUITE_P(FilesAndMemory, ProviderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Memory" : "Files"; });

}  // namespace
