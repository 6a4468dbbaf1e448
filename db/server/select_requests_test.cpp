#include "db/server/select_requests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/server/configuration.h"
#include "db/server/server_session.h"
#include "db/server/server_test_support.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_model.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

using server_test::ByteItem;
using server_test::IntegerItem;
using server_test::TRawClient;

constexpr LongWord kAllRights = 0xFFFFFFFFu;

// One database twice: "data" served from one folder to remote sessions, and a local session of the
// server's own process on a folder of its own, so that one script runs on both and their answers compare.
class SelectRequestsTest : public server_test::ServerFixture {
 protected:
  SelectRequestsTest() {
    Folder = "C:\\srvsel_" + std::to_string(getpid()) + "\\";
    ForceDirectories(Folder + "served");
    ForceDirectories(Folder + "local");
    ForceDirectories(Folder + "other");
    ForceDirectories(Folder + "localtemp");
    ForceDirectories(Folder + "servertemp");
    InstallDataTableFactory();
    InstallRemoteChannels();
    MakeServer();
    SetConfig([this](TConfigSettings& Settings) { Settings.TempDirectory = Folder + "servertemp"; });
    bool failed = false;
    Config().AddDatabase("data", "", Folder + "served", failed);
    Config().AddDatabaseUser("data", "*", TConfiguration::GetAllRights());
    Config().AddDatabase("other", "", Folder + "other", failed);
    Config().AddDatabaseUser("other", "*", TConfiguration::GetAllRights());
    Local = Engine.CreateSession();
    // The server's own process has every right on its local databases.
    Local->SetCheckDatabaseRightHandler([](TDataDirectory*, Integer) {});
    Local->SetPrivateDir(Folder + "localtemp\\");
    LocalDatabase = Local->OpenDataDirectory("data", Folder + "local");
  }
  ~SelectRequestsTest() override {
    Statements.clear();
    for (TDataSession* session : Remotes) Engine.FreeSession(session);
    Server.reset();
    Engine.FreeSessions();
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(Folder), ignored);
  }

  TConfiguration& Config() { return Server->Configuration(); }

  TDataDirectory* RemoteDatabase(const AnsiString& Name = "data") {
    TDataSession* session = Engine.CreateSession();
    session->SetRemote(true);
    PointAt(*session);
    session->RemoteUser = "guest";
    session->RemotePassword = "secret";
    session->Connect();
    session->Login();
    Remotes.push_back(session);
    return session->OpenDataDirectory(Name, "");
  }
  TServerSession* Served() {
    TServerSessionInfo info;
    if (!Server->GetSessionInfo(1, info)) return nullptr;
    return Server->FindSession(info.SessionID);
  }

  // The rows of a result as "a,b;a,b" (NULL as "-").
  static std::string Rows(TDataCursor& Cursor) {
    std::string s;
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(Cursor.GetRecordSize(), Cursor.RecordSize)), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(record.data()) == 0) {
      if (!s.empty()) s += ";";
      for (Integer f = 1; f <= Cursor.FieldCount; ++f) {
        const TCursorField* field = Cursor.GetFieldDefinition(f);
        std::vector<Byte> value(1024, 0);
        bool isNull = false;
        Cursor.GetField(f, record.data(), isNull, value.data());
        if (f > 1) s += ",";
        if (isNull) {
          s += "-";
        } else if (field->DataType == kTypeString) {
          s += reinterpret_cast<const char*>(value.data());
        } else if (field->DataType == kTypeFloat) {
          double v = 0;
          std::memcpy(&v, value.data(), sizeof v);
          s += std::to_string(v);
        } else {
          Integer v = 0;
          std::memcpy(&v, value.data(), sizeof v);
          s += std::to_string(v);
        }
      }
    }
    return s;
  }

  // One statement's answer: the rows of a result with its count, the rows affected, or the error code.
  std::string Run(TDataDirectory* Database, const AnsiString& Sql, bool Live = false) {
    try {
      auto statement = std::make_unique<TQueryStatement>(Database);
      statement->RequestLive = Live ? 1 : 0;
      statement->Prepare(Sql);
      TDataCursor* result = nullptr;
      AnsiString plan;
      statement->Execute(result, 0, nullptr, 0, nullptr, false, plan);
      std::string answer = std::to_string(statement->RowsAffected());
      if (statement->StatementKind() == kStatementSelect) {
        if (result == nullptr) return "no result";
        answer += " [" + Rows(*result) + "] " + std::to_string(result->GetRecordCount());
      }
      Statements.push_back(std::move(statement));
      return answer;
    } catch (const EEngineError& e) {
      return "#" + std::to_string(e.ErrorCode()) + " " + std::string(e.what());
    }
  }

  AnsiString Folder;
  TDataSession* Local = nullptr;
  TDataDirectory* LocalDatabase = nullptr;
  std::vector<TDataSession*> Remotes;
  std::vector<std::unique_ptr<TQueryStatement>> Statements;
};

// The script of statements a remote session must answer as a local one does.
const char* const kScript[] = {
    "CREATE TABLE visits (Id INTEGER, Client INTEGER, Month INTEGER, Kcal INTEGER, Name VARCHAR(12), "
    "PRIMARY KEY (Id))",
    "CREATE INDEX ByClient ON visits (Client, Month)",
    "CREATE TABLE clients (Client INTEGER, Town VARCHAR(10), PRIMARY KEY (Client))",
    "INSERT INTO clients VALUES (1, 'Sapporo')",
    "INSERT INTO clients VALUES (2, 'Naha')",
    "INSERT INTO clients VALUES (3, 'Kobe')",
    "INSERT INTO visits VALUES (1, 1, 4, 1800, 'rice')",
    "INSERT INTO visits VALUES (2, 1, 5, 2100, 'miso')",
    "INSERT INTO visits VALUES (3, 2, 4, 1650, 'natto')",
    "INSERT INTO visits VALUES (4, 2, 5, 2400, 'tofu')",
    "INSERT INTO visits VALUES (5, 1, 5, 1900, 'soba')",
    "INSERT INTO visits VALUES (6, 3, 6, NULL, NULL)",
    "SELECT * FROM visits",
    "SELECT Name, Kcal FROM visits WHERE Client = 1 AND Month = 5",
    "SELECT Id, Kcal / 100 AS Hundreds FROM visits WHERE Kcal > 1800 ORDER BY Hundreds DESC, Id",
    "SELECT Client, COUNT(*) AS Visits, SUM(Kcal) AS Total FROM visits GROUP BY Client",
    "SELECT Client, MAX(Kcal) AS Most FROM visits GROUP BY Client HAVING MAX(Kcal) > 2000",
    "SELECT DISTINCT Month FROM visits",
    "SELECT v.Name, c.Town FROM visits v JOIN clients c ON v.Client = c.Client WHERE v.Month = 4",
    "SELECT c.Town, v.Id FROM clients c LEFT OUTER JOIN visits v ON v.Client = c.Client AND v.Month = 6",
    "SELECT Id FROM visits WHERE Name LIKE 's%' ORDER BY Id",
    "UPDATE visits SET Kcal = Kcal + 100 WHERE Client = 2",
    "SELECT Id, Kcal FROM visits WHERE Client = 2",
    "DELETE FROM visits WHERE Kcal IS NULL",
    "DELETE FROM visits WHERE Id = 99",
    "SELECT COUNT(*) FROM visits",
    "SELECT Missing FROM visits",
    "SELECT * FROM nowhere",
    "INSERT INTO visits VALUES (1, 1, 1, 1, 'again')",
    "SELECT Id FROM visits WHERE",
};

TEST_F(SelectRequestsTest, AScriptOfStatementsAnswersRemotelyAsItDoesLocally) {
  TDataDirectory* remote = RemoteDatabase();
  for (const char* sql : kScript) {
    SCOPED_TRACE(sql);
    const std::string local = Run(LocalDatabase, sql);
    const std::string served = Run(remote, sql);
    EXPECT_EQ(local, served);
  }
  // Live results where the query allows them, canned ones where it does not, on both sides alike.
  for (const char* sql : {"SELECT * FROM visits WHERE Kcal < 2000", "SELECT Id, Name FROM visits ORDER BY Id",
                          "SELECT Id, Kcal * 2 AS Twice FROM visits WHERE Client = 1",
                          "SELECT Client, COUNT(*) FROM visits GROUP BY Client"}) {
    SCOPED_TRACE(sql);
    const std::string local = Run(LocalDatabase, sql, true);
    const std::string served = Run(remote, sql, true);
    EXPECT_EQ(local, served);
  }
}

// A statement run again reads the table as it is then, through the same result cursor.
TEST_F(SelectRequestsTest, AResultRunAgainShowsTheRowsOfItsNewRun) {
  TDataDirectory* remote = RemoteDatabase();
  for (TDataDirectory* database : {LocalDatabase, remote}) {
    for (size_t i = 0; i < 12; ++i) ASSERT_NE('#', Run(database, kScript[i])[0]) << kScript[i];
  }
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "canned");
    std::vector<std::string> answers[2];
    const TDataDirectory* databases[] = {LocalDatabase, remote};
    for (int side = 0; side < 2; ++side) {
      TDataDirectory* database = const_cast<TDataDirectory*>(databases[side]);
      TQueryStatement statement(database);
      statement.RequestLive = live ? 1 : 0;
      statement.Prepare("SELECT Id, Name FROM visits WHERE Client = 2");
      TDataCursor* result = nullptr;
      AnsiString plan;
      for (const char* change : {"INSERT INTO visits VALUES (20, 2, 7, 1500, 'udon')",
                                 "DELETE FROM visits WHERE Id = 3", "DELETE FROM visits WHERE Client = 2"}) {
        statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
        answers[side].push_back(Rows(*result) + " " + std::to_string(result->GetRecordCount()));
        Run(database, change);
      }
      statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
      answers[side].push_back(Rows(*result) + " " + std::to_string(result->GetRecordCount()));
      Run(database, "INSERT INTO visits VALUES (3, 2, 4, 1650, 'natto')");
      Run(database, "INSERT INTO visits VALUES (4, 2, 5, 2400, 'tofu')");
    }
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ("3,natto;4,tofu 2", answers[1][0]);
    EXPECT_EQ(" 0", answers[1][3]);
  }
}

// A canned result of many replies' worth of rows is walked in both directions across the ends of its replies
// and its own, by record number in the middle, and again after another session has changed the table: the
// remote walk meets the records, results and record numbers that the local one does at every step.
TEST_F(SelectRequestsTest, AWalkOverACannedResultOfManyRepliesMeetsWhatTheLocalWalkMeets) {
  TDataDirectory* remote = RemoteDatabase();
  TDataDirectory* other = RemoteDatabase();
  TDataDirectory* databases[] = {LocalDatabase, remote};
  for (TDataDirectory* database : databases) {
    for (const char* sql : {"CREATE TABLE digits (D INTEGER, PRIMARY KEY (D))",
                            "CREATE TABLE wide (Id INTEGER, Grp INTEGER, Note VARCHAR(200), PRIMARY KEY (Id))"}) {
      ASSERT_NE('#', Run(database, sql)[0]) << sql;
    }
    for (int d = 0; d < 10; ++d) Run(database, "INSERT INTO digits VALUES (" + std::to_string(d) + ")");
    ASSERT_EQ("1000", Run(database, "INSERT INTO wide SELECT a.D * 100 + b.D * 10 + c.D, c.D, 'note' "
                                    "FROM digits a, digits b, digits c"));
  }
  // Steps: n next, p prior, b to the beginning, e to the end, r to a record number.
  const std::vector<std::pair<char, Integer>> walk = {{'b', 0}, {'n', 450}, {'p', 20},  {'n', 700},
                                                      {'p', 3}, {'r', 480}, {'n', 5},   {'p', 300},
                                                      {'e', 0}, {'p', 250}, {'n', 260}, {'b', 0},
                                                      {'p', 1}, {'n', 2}};
  auto walked = [&walk](TDataCursor& Cursor) {
    std::string log;
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(Cursor.GetRecordSize(), Cursor.RecordSize)));
    for (const auto& step : walk) {
      if (step.first == 'b') Cursor.SetToBegin();
      if (step.first == 'e') Cursor.SetToEnd();
      if (step.first == 'r') Cursor.SetToRecNo(step.second);
      const Integer count = step.first == 'n' || step.first == 'p' ? step.second : 1;
      for (Integer i = 0; i < count; ++i) {
        Word result = 0;
        if (step.first == 'p') result = Cursor.GetPriorRecord(record.data());
        if (step.first == 'n' || step.first == 'r') result = Cursor.GetNextRecord(record.data());
        Integer id = -1;
        bool isNull = false;
        if (result == 0) Cursor.GetField(1, record.data(), isNull, &id);
        log += std::to_string(result) + ":" + std::to_string(id) + "@" + std::to_string(Cursor.GetRecNo()) + " ";
      }
    }
    return log + "of " + std::to_string(Cursor.GetRecordCount());
  };
  std::vector<std::unique_ptr<TQueryStatement>> statements;
  std::string answers[2][2];
  for (int side = 0; side < 2; ++side) {
    statements.push_back(std::make_unique<TQueryStatement>(databases[side]));
    statements.back()->Prepare("SELECT Id, Grp, Note FROM wide WHERE Grp <> 3");
    ASSERT_EQ(0, statements.back()->LiveResult());
  }
  for (int run = 0; run < 2; ++run) {
    for (int side = 0; side < 2; ++side) {
      TDataCursor* result = nullptr;
      AnsiString plan;
      statements[side]->Execute(result, 0, nullptr, 0, nullptr, false, plan);
      answers[run][side] = walked(*result);
    }
    SCOPED_TRACE(run);
    EXPECT_EQ(answers[run][0], answers[run][1]);
    // Between the runs another session adds rows at both ends and takes one out of the middle.
    for (TDataDirectory* database : {LocalDatabase, other}) {
      for (const char* sql : {"INSERT INTO wide VALUES (-5, 1, 'first')", "INSERT INTO wide VALUES (5000, 2, 'last')",
                              "DELETE FROM wide WHERE Id = 500"}) {
        Run(database, sql);
      }
    }
  }
  EXPECT_NE(answers[0][1], answers[1][1]);
  EXPECT_NE(std::string::npos, answers[0][1].find("of 900"));
  EXPECT_NE(std::string::npos, answers[1][1].find("of 901"));
}

// A SELECT with a parameter marker answers for the value of each run, canned or live.
TEST_F(SelectRequestsTest, ASelectWithAParameterAnswersForTheValueOfEachRun) {
  TDataDirectory* remote = RemoteDatabase();
  TFieldDescriptor parameter;
  parameter.DataType = kTypeInteger;
  parameter.PhysicalSize = 4;
  for (bool live : {false, true}) {
    std::vector<std::string> answers[2];
    TDataDirectory* databases[] = {LocalDatabase, remote};
    for (int side = 0; side < 2; ++side) {
      if (!live) {
        for (size_t i = 0; i < 12; ++i) ASSERT_NE('#', Run(databases[side], kScript[i])[0]) << kScript[i];
      }
      TQueryStatement statement(databases[side]);
      statement.RequestLive = live ? 1 : 0;
      statement.Prepare("SELECT Id, Kcal FROM visits WHERE Client = ?");
      EXPECT_EQ(1, statement.ParameterCount());
      for (Integer client : {1, 2, 9}) {
        Byte values[5] = {1};
        std::memcpy(values + 1, &client, 4);
        TDataCursor* result = nullptr;
        AnsiString plan;
        statement.Execute(result, 1, &parameter, 1, values, false, plan);
        answers[side].push_back(Rows(*result));
      }
    }
    SCOPED_TRACE(live ? "live" : "canned");
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ((std::vector<std::string>{"1,1800;2,2100;5,1900", "3,1650;4,2400", ""}), answers[1]);
  }
}

// A live result is its table: a row appended through it is in the table, remotely as locally.
TEST_F(SelectRequestsTest, ARowAppendedThroughALiveResultIsInItsTable) {
  TDataDirectory* remote = RemoteDatabase();
  for (TDataDirectory* database : {LocalDatabase, remote}) {
    SCOPED_TRACE(database == remote ? "remote" : "local");
    for (size_t i = 0; i < 12; ++i) ASSERT_NE('#', Run(database, kScript[i])[0]) << kScript[i];
    TQueryStatement statement(database);
    statement.RequestLive = 1;
    statement.Prepare("SELECT * FROM visits WHERE Client = 3");
    ASSERT_EQ(1, statement.LiveResult());
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(result->GetRecordSize(), result->RecordSize)), 0);
    result->InitRecord(record.data());
    const Integer values[] = {7, 3, 7, 1234};
    for (Integer f = 1; f <= 4; ++f) result->PutField(f, record.data(), false, false, &values[f - 1]);
    result->AppendRecord(record.data(), false, false, false, false, true);
    EXPECT_EQ("6,3,6,-,-;7,3,7,1234,- 2", Rows(*result) + " " + std::to_string(result->GetRecordCount()));
    EXPECT_EQ("1 [1234] 1", Run(database, "SELECT Kcal FROM visits WHERE Id = 7"));
  }
}

// The client holds a table's info once per table: a live result on a table it has open comes without it,
// and a table it opens while a statement of its own reads the same table comes with it.
TEST_F(SelectRequestsTest, TableInfoComesWithTheClientsFirstCursorOnATable) {
  TDataDirectory* remote = RemoteDatabase();
  for (TDataDirectory* database : {LocalDatabase, remote}) {
    for (size_t i = 0; i < 12; ++i) ASSERT_NE('#', Run(database, kScript[i])[0]) << kScript[i];
  }
  const char* canned = "SELECT Client, COUNT(*) FROM visits GROUP BY Client";
  const char* live = "SELECT Id, Name FROM visits WHERE Month = 5";
  for (TDataDirectory* database : {LocalDatabase, remote}) {
    SCOPED_TRACE(database == remote ? "remote" : "local");
    // The canned statement keeps its own cursor on the table, which the client never sees.
    EXPECT_EQ("3 [1,3;2,2;3,1] 3", Run(database, canned));
    TDataCursor visits(database);
    visits.SetTableName("visits");
    visits.OpenCursor();
    EXPECT_EQ(6, visits.GetRecordCount());
    EXPECT_EQ("3 [2,miso;4,tofu;5,soba] 3", Run(database, live, true));
    EXPECT_EQ(1, Statements.back()->LiveResult());
    Statements.clear();
    visits.CloseCursor(true);
    EXPECT_EQ("3 [2,miso;4,tofu;5,soba] 3", Run(database, live, true));
  }
}

// The result's cursor and its database are the statement's: the client may read them by their handles but
// never close or free them. A SELECT INTO, whose table exists only once it has run, is refused, and so is new
// text for a statement that has its query already.
TEST_F(SelectRequestsTest, AResultsHandlesCannotBeClosedOrFreedByTheClient) {
  TDataDirectory* writer = RemoteDatabase();
  for (size_t i = 0; i < 12; ++i) ASSERT_NE('#', Run(writer, kScript[i])[0]) << kScript[i];
  TRawClient client(Engine, Port());
  client.Connect();
  ASSERT_EQ(0, client.Login());
  ASSERT_EQ(0, client.Exchange(REQUEST_OPENDATADIR, {std::string("data"), ByteItem(0)}));
  const Integer database = client.Packet().ReadReplyInteger();
  auto create = [&] {
    EXPECT_EQ(0, client.Exchange(790, {IntegerItem(database)}));
    return client.Packet().ReadReplyInteger();
  };
  auto prepare = [&](Integer Statement, const std::string& Sql, Byte Live) {
    return client.Exchange(800, {IntegerItem(Statement), IntegerItem(static_cast<Integer>(Sql.size())), Sql,
                                 ByteItem(Live), IntegerItem(-1), IntegerItem(1), IntegerItem(1)});
  };
  auto execute = [&](Integer Statement) {
    return client.Exchange(810, {IntegerItem(Statement), server_test::WordItem(0), ByteItem(0), ByteItem(0),
                                 ByteItem(0), ByteItem(0)});
  };
  for (Byte live : {0, 1}) {
    SCOPED_TRACE(live ? "live" : "canned");
    const Integer statement = create();
    ASSERT_EQ(0, prepare(statement, "SELECT Id, Name FROM visits WHERE Client = 1", live));
    for (int i = 0; i < 4; ++i) client.Packet().ReadReplyBytes();
    client.Packet().ReadReplyInteger();  // the parameter count
    if (live) {
      client.Packet().ReadReplyText();
      EXPECT_EQ(database, client.Packet().ReadReplyInteger()) << "the result's database is the client's own";
    }
    const Integer cursor = client.Packet().ReadReplyInteger();
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(REQUEST_FREECURSOR, {IntegerItem(cursor)}));
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(REQUEST_CLOSECURSOR, {IntegerItem(cursor)}));
    ASSERT_EQ(0, execute(statement));
    EXPECT_EQ(kSqlExecutionError, prepare(statement, "SELECT Name FROM clients", live));
    ASSERT_EQ(0, execute(statement));
    ASSERT_EQ(0, client.Exchange(REQUEST_SETTOBEGIN, {IntegerItem(cursor)}));
    EXPECT_EQ(0, client.Exchange(820, {IntegerItem(statement)}));
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(REQUEST_SETTOBEGIN, {IntegerItem(cursor)}))
        << "the result went with its statement";
  }
  const Integer into = create();
  EXPECT_EQ(kSqlExecutionError, prepare(into, "SELECT Id INTO copied FROM visits", 0));
  EXPECT_EQ(0, client.Exchange(820, {IntegerItem(into)}));
  EXPECT_FALSE(FileExists(Folder + "served\\copied.dat"));
  // The client's own database handle stays its own to close.
  EXPECT_EQ(0, client.Exchange(REQUEST_CLOSEDATADIR, {IntegerItem(database)}));
  EXPECT_EQ(0, client.Exchange(REQUEST_GETSERVERNAME, {}));
}

// A statement keeps the database it was made on: the client can close its own open once, not the
// statement's reference as well.
TEST_F(SelectRequestsTest, TheClientClosesOnlyTheDatabaseOpensItMade) {
  TDataDirectory* writer = RemoteDatabase();
  for (size_t i = 0; i < 12; ++i) ASSERT_NE('#', Run(writer, kScript[i])[0]) << kScript[i];
  TRawClient client(Engine, Port());
  client.Connect();
  ASSERT_EQ(0, client.Login());
  ASSERT_EQ(0, client.Exchange(REQUEST_OPENDATADIR, {std::string("data"), ByteItem(0)}));
  const Integer database = client.Packet().ReadReplyInteger();
  ASSERT_EQ(0, client.Exchange(790, {IntegerItem(database)}));
  const Integer statement = client.Packet().ReadReplyInteger();
  EXPECT_EQ(0, client.Exchange(REQUEST_CLOSEDATADIR, {IntegerItem(database)}));
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(REQUEST_CLOSEDATADIR, {IntegerItem(database)}));
  const std::string sql = "SELECT Id FROM visits";
  EXPECT_EQ(0, client.Exchange(800, {IntegerItem(statement), IntegerItem(static_cast<Integer>(sql.size())), sql,
                                     ByteItem(0), IntegerItem(-1), IntegerItem(1), IntegerItem(1)}))
      << "the statement's database is still open";
  EXPECT_EQ(0, client.Exchange(820, {IntegerItem(statement)}));
  EXPECT_EQ(0, client.Exchange(REQUEST_GETSERVERNAME, {}));
}

// The all-rights of a canned result are the private folder's; a database of the configuration that shares
// the folder keeps the user's own rights.
TEST_F(SelectRequestsTest, ACannedResultGrantsNoRightsOnADatabaseSharingItsFolder) {
  SetConfig([this](TConfigSettings& Settings) { Settings.TempDirectory = Folder + "served"; });
  TDataDirectory* writer = RemoteDatabase();
  for (size_t i = 0; i < 12; ++i) ASSERT_NE('#', Run(writer, kScript[i])[0]) << kScript[i];
  ASSERT_TRUE(Config().ModifyDatabaseUser("data", "*", 1u));
  TDataDirectory* reader = RemoteDatabase();
  TDataCursor visits(reader);
  visits.SetTableName("visits");
  visits.OpenCursor();
  EXPECT_EQ("3 [1,3;2,2;3,1] 3", Run(reader, "SELECT Client, COUNT(*) FROM visits GROUP BY Client"));
  std::vector<Byte> record(visits.RecordSize, 0);
  Integer id = 30;
  visits.PutField(1, record.data(), false, false, &id);
  try {
    visits.AppendRecord(record.data(), false, false, false, false, true);
    ADD_FAILURE() << "appended without the right";
  } catch (const EEngineError& e) {
    EXPECT_EQ(ROVADA_REMOTENOTAUTH, e.ErrorCode());
  }
  EXPECT_EQ("1 [6] 1", Run(writer, "SELECT COUNT(*) FROM visits"));
}

class SaveResultTest : public SelectRequestsTest {
 protected:
  // Runs the first steps of the script (the tables and their rows) on Database.
  void Fill(TDataDirectory* Database) {
    for (size_t i = 0; i < 12; ++i) ASSERT_EQ(i < 3 ? "0" : "1", Run(Database, kScript[i])) << kScript[i];
  }
  // SAVERESULT of a grouped SELECT; "" or the error.
  std::string Save(TDataDirectory* Database, const AnsiString& Table, const AnsiString& Target) {
    try {
      TQueryStatement statement(Database);
      statement.Prepare("SELECT Client, SUM(Kcal) AS Total FROM visits GROUP BY Client");
      TDataCursor* result = nullptr;
      AnsiString plan;
      statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
      Integer percent = -1;
      statement.SetProgressCallback(nullptr, [&percent](TObject*, Integer Percent) { percent = Percent; });
      statement.SaveResult(Table, Target, true);
      return percent == 100 ? "" : "progress " + std::to_string(percent);
    } catch (const EEngineError& e) {
      return "#" + std::to_string(e.ErrorCode());
    }
  }
};

TEST_F(SaveResultTest, ASavedResultIsTheSameTableRemotelyAsLocally) {
  TDataDirectory* remote = RemoteDatabase();
  Fill(LocalDatabase);
  Fill(remote);
  // Into the statement's own database (by its folder locally, by its name or none remotely), and into the
  // session's in-memory one.
  EXPECT_EQ("", Save(LocalDatabase, "totals", Folder + "local"));
  EXPECT_EQ("", Save(remote, "totals", ""));
  EXPECT_EQ("", Save(remote, "named", "data"));
  EXPECT_EQ(Run(remote, "SELECT * FROM named"), Run(remote, "SELECT * FROM totals"));
  EXPECT_EQ(Run(LocalDatabase, "SELECT * FROM totals"), Run(remote, "SELECT * FROM totals"));
  EXPECT_EQ("3 [1,5800;2,4050;3,-] 3", Run(remote, "SELECT * FROM totals"));
  EXPECT_TRUE(FileExists(Folder + "served\\totals.dat"));

  EXPECT_EQ("", Save(remote, "kept", "Memory"));
  TDataDirectory* memory = Remotes.back()->OpenDataDirectory("Memory", "");
  EXPECT_EQ("3 [1,5800;2,4050;3,-] 3", Run(memory, "SELECT * FROM kept"));
  // Another client's in-memory database is its own.
  TDataDirectory* stranger = RemoteDatabase("Memory");
  EXPECT_EQ("#11010", Run(stranger, "SELECT * FROM kept").substr(0, 6));
}

TEST_F(SaveResultTest, SavingNeedsTheRightToCreateATableInTheTargetDatabase) {
  TDataDirectory* remote = RemoteDatabase();
  Fill(remote);
  constexpr LongWord kCreateRight = 1u << 4;
  struct TCase {
    const char* Name;
    LongWord DataRights;
    LongWord OtherRights;
    const char* Target;
    const char* Answer;
  };
  const TCase cases[] = {
      {"the statement's database without the right", kAllRights & ~kCreateRight, kAllRights, "", "#11288"},
      {"another database without the right", kAllRights, kAllRights & ~kCreateRight, "other", "#11288"},
      // Reading the statement's database is enough to save its result elsewhere.
      {"another database with the right", 1u, kAllRights, "other", ""},
      {"a database that does not exist", kAllRights, kAllRights, "nowhere", "#11294"},
      {"a folder of the server", kAllRights, kAllRights, "C:\\", "#11294"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Config().ModifyDatabaseUser("data", "*", c.DataRights));
    ASSERT_TRUE(Config().ModifyDatabaseUser("other", "*", c.OtherRights));
    EXPECT_EQ(c.Answer, Save(remote, "saved", c.Target));
    EXPECT_EQ(c.Answer[0] == 0 && std::string(c.Target) == "other", FileExists(Folder + "other\\saved.dat"));
    DeleteFile(Folder + "other\\saved.dat");
  }
}

// A result over aggregates makes its rows with hidden helper columns; the client's cursor, opened on the
// result's table when the statement is prepared, has the columns the statement names and no more, run after
// run.
TEST_F(SelectRequestsTest, AResultOverAggregatesShowsTheClientItsColumnsOnly) {
  TDataDirectory* remote = RemoteDatabase();
  for (TDataDirectory* database : {LocalDatabase, remote}) {
    Run(database, "CREATE TABLE items (Name VARCHAR(10), Qty INTEGER)");
    Run(database, "INSERT INTO items VALUES ('x', 40)");
    Run(database, "INSERT INTO items VALUES ('y', 2)");
  }
  struct Case {
    const char* Sql;
    Integer Fields;
    const char* Rows;
  };
  const std::vector<Case> cases = {
      {"SELECT CAST(COUNT(*) AS VARCHAR(20)), CAST(SUM(Qty) AS VARCHAR(20)), MAX(Name) FROM items", 3, "2,42,y"},
      {"SELECT COUNT(*) + 1, MAX(Name) FROM items", 2, "3,y"},
      {"SELECT AVG(Qty), MAX(Name) FROM items", 2, "21,y"},
  };
  for (const Case& c : cases) {
    for (TDataDirectory* database : {LocalDatabase, remote}) {
      SCOPED_TRACE(std::string(c.Sql) + (database == remote ? " (remote)" : ""));
      TQueryStatement statement(database);
      statement.Prepare(c.Sql);
      TDataCursor* result = nullptr;
      AnsiString plan;
      for (int run = 0; run < 2; ++run) {
        statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
        EXPECT_EQ(c.Fields, result->FieldCount);
        EXPECT_EQ(c.Fields, result->GetFieldCount());
        EXPECT_EQ(c.Rows, Rows(*result));
      }
    }
  }
}

}  // namespace
