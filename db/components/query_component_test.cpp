/*
 * Runs the query component against a small table, once in a folder on disk and once in the
 * in-memory database. The fixture makes the table afresh for each test, and short-lived queries on
 * the same database set up data and read it back as text, so that a result is checked apart from
 * the query under test. The tests cover scripts of several statements with their parameters and
 * events, error handling and rollback, live and canned results, master-detail links, and the
 * clearing up after direct execution on a database.
 */
#include "db/components/query_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/components/database_component.h"
#include "db/engine/engine_params.h"
#include "platform/data/data_source.h"
#include "platform/rtl/string_list.h"

namespace {

// The bool parameter picks the database: false for files in the fixture's folder, true for memory.
class QueryTest : public ComponentTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The session is made active before the first query runs. GetParam already works in a
  // constructor, so Run can use DatabaseName here.
  QueryTest() {
    Session()->SetActive(true);
    Run("CREATE TABLE t (k INTEGER, s VARCHAR(10), PRIMARY KEY (k))");
    Run("INSERT INTO t VALUES (1, 'one'); INSERT INTO t VALUES (2, 'two'); INSERT INTO t VALUES (3, 'three')");
  }

  AnsiString DatabaseName() const { return GetParam() ? AnsiString("Memory") : folder; }

  // The query has no owner, so the unique_ptr alone decides when it goes.
  std::unique_ptr<TROVADAQuery> NewQuery(const AnsiString& Sql) {
    auto query = std::make_unique<TROVADAQuery>(nullptr);
    query->SetDatabaseName(DatabaseName());
    query->SQL()->SetText(Sql);
    return query;
  }

  // The temporary query lives until ExecSQL has returned and is destroyed at the end of the
  // statement, also when it throws.
  void Run(const AnsiString& Sql) { NewQuery(Sql)->ExecSQL(); }

  // The rows of a SELECT as "a,b;a,b".
  std::string Rows(const AnsiString& Sql) {
    // The query is local, so its result is closed with it and holds nothing open for the
    // statements that follow.
    auto query = NewQuery(Sql);
    query->Open();
    return RowsOf(*query);
  }

  // Starts from First, so it can be called again on the same data set, but it leaves the cursor at
  // the end. An empty result gives an empty string.
  static std::string RowsOf(TDataSet& DataSet) {
    std::string s;
    DataSet.First();
    while (!DataSet.Eof()) {
      if (!s.empty()) s += ";";
      for (Integer i = 0; i < DataSet.Fields()->Count(); ++i) {
        if (i > 0) s += ",";
        s += DataSet.Fields()->Fields(i)->AsString();
      }
      DataSet.Next();
    }
    return s;
  }
};

// The first UPDATE meets rows 1 and 2 and the second row 3, so RowsAffected has to be 2 + 1 = 3
// and not just the count of the last statement.
TEST_P(QueryTest, AScriptOfTwoUpdatesAddsBothCountsAndStartsAgainAtTheFirstStatement) {
  auto query = NewQuery("UPDATE t SET s = :a WHERE k < 3;\r\nUPDATE t SET s = :b WHERE k = 3");
  ASSERT_EQ(1, query->Params()->Count());
  EXPECT_EQ("a", query->Params()->Items(0)->Name());
  const Integer start = query->ScriptPosition().Position;
  query->Params()->ParamByName("a")->SetAsString("x");
  std::vector<std::string> seen;
  // By the time BeforeExecute fires, Params must already belong to the statement about to run: "a"
  // at the first call, "b" at the second. The value "y" set here is still in time for that
  // statement.
  query->BeforeExecute = [&](TObject*) {
    seen.push_back(query->Params()->Count() == 1 ? std::string(query->Params()->Items(0)->Name()) : "?");
    if (seen.size() == 2) query->Params()->Items(0)->SetAsString("y");
  };
  query->ExecSQL();
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(3, query->RowsAffected());
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), seen);
  EXPECT_EQ("1,x;2,x;3,y", Rows("SELECT k, s FROM t ORDER BY k"));
  // Back at the start: the first statement's parameter.
  ASSERT_EQ(1, query->Params()->Count());
  EXPECT_EQ("a", query->Params()->Items(0)->Name());
  EXPECT_EQ(start, query->ScriptPosition().Position);
  EXPECT_EQ(1, query->ScriptPosition().StatementLine);
}

// The middle one of three statements fails because table m is missing, and each case gives another
// answer to that. The rows show how far the script got: "3,c" means that it went past the failure,
// "3,three" that it stopped there.
TEST_P(QueryTest, TheAnswersOfTheErrorHandlerDecideHowTheScriptGoesOn) {
  struct Case {
    const char* Name;
    TAbortAction Answer;
    bool CreateOnFirstError;  // the handler mends the cause before its answer
    const char* Raised;       // "" none, "abort", "error"
    Integer Calls;
    const char* Rows;
  };
  // With a retry limit of 2, a statement that keeps failing calls the handler three times, once
  // for the first attempt and once for each retry, and then its error is raised.
  const Case cases[] = {
      {"continue", aaContinue, false, "", 1, "1,a;2,two;3,c"},
      {"retry that succeeds", aaRetry, true, "", 1, "1,a;2,two;3,c"},
      {"retry that always fails", aaRetry, false, "error", 3, "1,a;2,two;3,three"},
      {"abort", aaAbort, false, "abort", 1, "1,a;2,two;3,three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one table, so rows 1 and 3 get their first values back and m is dropped;
    // otherwise a case would see the changes of the one before.
    Run("UPDATE t SET s = 'one' WHERE k = 1; UPDATE t SET s = 'three' WHERE k = 3");
    Run("DROP TABLE IF EXISTS m");
    auto query = NewQuery("UPDATE t SET s = 'a' WHERE k = 1; UPDATE m SET v = 1; UPDATE t SET s = 'c' WHERE k = 3");
    query->SetRetryLimit(2);
    Integer calls = 0, afterCalls = 0;
    query->AfterExecute = [&](TObject*) { ++afterCalls; };
    query->OnQueryError = [&](TObject* Sender, const Exception&, TAbortAction& Action) {
      EXPECT_EQ(query.get(), Sender);
      // Another query creates m while the script waits in its handler, so the retry finds the
      // table.
      if (++calls == 1 && c.CreateOnFirstError) Run("CREATE TABLE m (v INTEGER)");
      Action = c.Answer;
    };
    std::string raised;
    try {
      query->ExecSQL();
    } catch (const EAbort&) {
      raised = "abort";
    } catch (const Exception&) {
      raised = "error";
    }
    EXPECT_EQ(c.Raised, raised);
    EXPECT_EQ(c.Calls, calls);
    EXPECT_EQ(c.Rows, Rows("SELECT k, s FROM t ORDER BY k"));
    if (std::string(c.Raised).empty()) {
      // AfterExecute is expected once per attempt, failed ones included: three for "continue",
      // four when the second statement fails once and then succeeds.
      EXPECT_EQ(3 + (c.CreateOnFirstError ? 1 : 0), afterCalls);
    }
    // Whether the script ended, was aborted or failed, the position must be back at its first
    // statement.
    EXPECT_EQ(1, query->ScriptPosition().StatementLine);
    EXPECT_EQ(1, query->ScriptPosition().StatementColumn);
  }
}

// The UPDATE inside the transaction changes all three rows, so finding the old texts afterwards
// proves the rollback.
TEST_P(QueryTest, AnErrorInAScriptThatStartedATransactionRollsItBack) {
  auto database = std::make_unique<TROVADADatabase>(nullptr);
  // Takes a reference of its own, so the database stays in the session's list while queries come
  // and go and FindDatabase can find it below.
  Session()->OpenDatabase(DatabaseName());
  auto query = NewQuery("START TRANSACTION; UPDATE t SET s = 'x'; UPDATE missing SET v = 1; COMMIT");
  EXPECT_ANY_THROW(query->ExecSQL());
  EXPECT_EQ("1,one;2,two;3,three", Rows("SELECT k, s FROM t ORDER BY k"));

  // A failed COMMIT the handler goes past leaves no open transaction: the run ends with its error.
  query->SQL()->SetText("START TRANSACTION; UPDATE t SET s = 'y'; UPDATE missing SET v = 1");
  // The handler steps past the missing table and the script ends with its transaction still open;
  // the run has to raise an error and roll back all the same.
  query->OnQueryError = [](TObject*, const Exception&, TAbortAction& Action) { Action = aaContinue; };
  EXPECT_ANY_THROW(query->ExecSQL());
  EXPECT_EQ("1,one;2,two;3,three", Rows("SELECT k, s FROM t ORDER BY k"));
  TROVADADatabase* db = Session()->FindDatabase(DatabaseName());
  ASSERT_NE(nullptr, db);
  EXPECT_FALSE(db->InTransaction());
}

// ExecSQL leaves the query open if the script's last statement is a SELECT, here with the rows the
// UPDATE before it has already changed.
TEST_P(QueryTest, ExecSqlEndingInASelectOpensALiveResultThatWritesThroughWhileACannedOneRefuses) {
  auto query = NewQuery("UPDATE t SET s = 'uno' WHERE k = 1; SELECT k, s FROM t WHERE k < 3");
  query->SetRequestLive(true);
  query->ExecSQL();
  ASSERT_TRUE(query->Active());
  EXPECT_EQ("1,uno;2,two", RowsOf(*query));
  EXPECT_TRUE(query->CanModify());
  query->First();
  query->Edit();
  query->FieldByName("s")->SetAsString("eins");
  query->Post();
  // The edit is checked through a second query after this one is closed, so the new text must have
  // reached the table itself.
  query->Close();
  EXPECT_EQ("1,eins;2,two;3,three", Rows("SELECT k, s FROM t ORDER BY k"));

  // A grouped result is canned: read-only, and only its visible columns are fields.
  auto canned = NewQuery("SELECT s, AVG(k) AS a, COUNT(*) AS n FROM t GROUP BY s");
  canned->SetRequestLive(true);
  canned->Open();
  EXPECT_EQ(3, canned->Fields()->Count());
  EXPECT_FALSE(canned->CanModify());
  EXPECT_ANY_THROW(canned->Edit());

  // A statement that is not a SELECT leaves the query closed; a live SELECT with computed columns opens.
  auto update = NewQuery("UPDATE t SET s = 'z' WHERE k = 9");
  update->ExecSQL();
  EXPECT_FALSE(update->Active());
  auto computed = NewQuery("SELECT s + '!', k * 10 FROM t WHERE k = 2");
  computed->SetRequestLive(true);
  computed->Open();
  // Both columns are computed from row 2: 'two' + '!' and 2 * 10.
  EXPECT_EQ("two!,20", RowsOf(*computed));
}

// Kcode gets no value from the test and takes the one of the master's current row, while Least is
// set by hand and must stay at 10.
TEST_P(QueryTest, AParameterFollowsTheMasterAtEveryScrollWhileABoundOneKeepsItsValue) {
  Run("CREATE TABLE Kdata (Kcode INTEGER, Name VARCHAR(10), PRIMARY KEY (Kcode))");
  Run("CREATE TABLE K_Ssav (Kcode INTEGER, Sday INTEGER, Val INTEGER, PRIMARY KEY (Kcode, Sday))");
  Run("INSERT INTO Kdata VALUES (1, 'a'); INSERT INTO Kdata VALUES (2, 'b'); INSERT INTO Kdata VALUES (3, 'c')");
  Run("INSERT INTO K_Ssav VALUES (1, 1, 10); INSERT INTO K_Ssav VALUES (1, 2, 11); INSERT INTO K_Ssav VALUES (3, 1, 30)");
  auto master = NewQuery("SELECT Kcode, Name FROM Kdata ORDER BY Kcode");
  TDataSource source(nullptr);
  source.SetDataSet(master.get());
  master->Open();
  auto detail = NewQuery("SELECT Sday, Val FROM K_Ssav WHERE Kcode = :Kcode AND Val > :Least");
  detail->SetDataSource(&source);
  detail->Params()->ParamByName("Least")->SetAsInteger(10);
  detail->Open();
  std::vector<std::string> seen;
  // Only the master is moved; the detail has to refresh itself. Code 1 has the values 10 and 11,
  // of which just 11 is above 10, code 2 has no rows, and code 3 has 30.
  for (master->First(); !master->Eof(); master->Next()) seen.push_back(RowsOf(*detail));
  EXPECT_EQ((std::vector<std::string>{"2,11", "", "1,30"}), seen);
  EXPECT_EQ(10, detail->Params()->ParamByName("Least")->AsInteger());
  // A value taken from the master must not count as bound, or the parameter would stop following.
  EXPECT_FALSE(detail->Params()->ParamByName("Kcode")->Bound());

  std::vector<TField*> masterFields, detailFields;
  // The link runs through a parameter, so there is a master field but no matching field on the
  // detail's side.
  detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(1u, masterFields.size());
  EXPECT_EQ("Kcode", masterFields[0]->FieldName());
  EXPECT_TRUE(detailFields.empty());

  TDataSource back(nullptr);
  back.SetDataSet(detail.get());
  // The detail already reads from the master, so this link would close a loop of two queries that
  // refresh each other.
  EXPECT_EQ("Circular data links are not allowed", ErrorOf([&] { master->SetDataSource(&back); }));
  detail->Close();
}

// Empty text gives the same message from ExecSQL and Prepare; a statement that does not parse must
// leave the query unprepared.
TEST_P(QueryTest, EmptyTextAndRefusedStatementsGiveTheirErrors) {
  auto query = NewQuery("");
  EXPECT_EQ("No SQL statement available", ErrorOf([&] { query->ExecSQL(); }));
  EXPECT_EQ("No SQL statement available", ErrorOf([&] { query->Prepare(); }));
  query->SQL()->SetText("SELEKT 1");
  EXPECT_ANY_THROW(query->Prepare());
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ("4.28 Build 6", query->EngineVersion());
}

// A data set count of zero after each call shows that the query Execute works with is gone, also
// when the statement raised an error.
TEST_P(QueryTest, DatabaseExecuteLeavesNoQueryBehindAlsoOnFailure) {
  TROVADADatabase* db = Session()->OpenDatabase(DatabaseName());
  EXPECT_EQ(2, db->Execute("UPDATE t SET s = 'q' WHERE k < 3"));
  EXPECT_EQ(0, db->DataSetCount());
  EXPECT_ANY_THROW(db->Execute("UPDATE missing SET v = 1"));
  EXPECT_EQ(0, db->DataSetCount());
  TROVADAParams params;
  params.AddParam()->SetName("v");
  params.Items(0)->SetAsString("p");
  // The caller's own parameter list supplies :v, and one row is affected.
  EXPECT_EQ(1, db->Execute("UPDATE t SET s = :v WHERE k = 3", &params));
  EXPECT_EQ("1,q;2,q;3,p", Rows("SELECT k, s FROM t ORDER BY k"));
  // Gives back the reference taken by OpenDatabase at the start.
  Session()->CloseDatabase(db);
}

// The suffixes "Files" and "Memory" stand in the test names in place of the indexes 0 and 1.
INSTANTIATE_TEST_SUITE_P(FilesAndMemory, QueryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Memory" : "Files"; });

}  // namespace
