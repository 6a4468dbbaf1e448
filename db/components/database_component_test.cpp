#include "db/components/database_component.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/cursor/write_seam_test_support.h"
#include "db/engine/engine_exception.h"
#include "db/components/session_component.h"
#include "db/storage/data_directory.h"
#include "platform/data/memory_dataset_test_util.h"
#include "platform/rtl/classes.h"

namespace {

using DatabaseComponentTest = ComponentTest;

TEST_F(DatabaseComponentTest, TheStartUpRoadAddsThePasswordBeforeEveryConnectAndReconnectsToTheFolder) {
  TComponent module(nullptr);
  auto* database = new TROVADADatabase(&module);
  std::vector<AnsiString> log;
  // The data module's handler: the password is its setting, handed in here.
  const AnsiString tablePassword = "9462";
  database->BeforeConnect = [&](TObject*) {
    Session()->AddPassword(tablePassword);
    log.push_back("before " + database->Directory());
  };
  database->AfterConnect = [&](TObject*) { log.push_back("after"); };
  database->BeforeDisconnect = [&](TObject*) { log.push_back("before disconnect"); };
  database->AfterDisconnect = [&](TObject*) { log.push_back("after disconnect"); };
  database->SetDatabaseName("Revir");
  // In the program a table streamed open has activated the default session by now.
  Session()->SetActive(true);
  database->SetConnected(true);
  EXPECT_EQ("", database->DataDirectory()->DatabaseName() == "Revir" ? "" : "wrong database name");

  database->SetConnected(false);
  database->SetKeepConnection(false);
  database->SetDirectory(folder);
  database->SetConnected(true);
  database->SetKeepConnection(true);
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(folder + "\\", database->DataDirectory()->DirectoryPath());
  EXPECT_TRUE(Session()->Core()->PasswordExists("9462"));
  EXPECT_EQ(log, (std::vector<AnsiString>{"before ", "after", "before disconnect", "after disconnect",
                                          "before " + folder, "after"}));
}

TEST_F(DatabaseComponentTest, ThePasswordHandlerFailsWhileTheSessionIsInactiveAndTheDatabaseStaysClosed) {
  TROVADADatabase database(nullptr);
  database.SetDatabaseName("Revir");
  database.BeforeConnect = [](TObject*) { Session()->AddPassword("9462"); };
  EXPECT_EQ("Cannot perform this operation on an inactive session", ErrorOf([&] { database.SetConnected(true); }));
  EXPECT_FALSE(database.Connected());
}

TEST_F(DatabaseComponentTest, FolderAndNameTextsAreStoredInTheirOwnForm) {
  TROVADADatabase database(nullptr);
  struct TCase {
    const char* given;
    AnsiString directory;
    AnsiString remote;
  };
  // 表 ends in the byte of a backslash: only a real backslash may go.
  const TCase cases[] = {
      {"C:/Data/Db/", "C:\\Data\\Db", "C:\\Data\\Db"},
      {"\\Main\\", "\\Main", "Main"},
      {" C:\\表\\\\ ", "C:\\表", "C:\\表"},
      {"C:\\表", "C:\\表", "C:\\表"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.given);
    database.SetDirectory(c.given);
    EXPECT_EQ(c.directory, database.Directory());
    database.SetRemoteDatabase(c.given);
    EXPECT_EQ(c.remote, database.RemoteDatabase());
  }
  database.SetDatabaseName("Main.Part");
  EXPECT_EQ("Main.Part", database.DatabaseName());
  database.SetDatabaseName("");
  EXPECT_EQ("Database name 'Main\\Part' is not valid", ErrorOf([&] { database.SetDatabaseName("Main/Part"); }));
  EXPECT_EQ("Database name 'C:\\Data' is not valid", ErrorOf([&] { database.SetDatabaseName("C:/Data"); }));
  EXPECT_EQ("Database name '.\\Data' is not valid", ErrorOf([&] { database.SetDatabaseName(".\\Data"); }));
  EXPECT_EQ("DatabaseName cannot be longer than 255 characters",
            ErrorOf([&] { database.SetDatabaseName(AnsiString(256, 'd')); }));
  EXPECT_EQ("4.28 Build 6", database.EngineVersion());
}

TEST_F(DatabaseComponentTest, WhileConnectedTheFolderAndSettingsThatShapeItAreRefused) {
  TROVADADatabase database(nullptr);
  database.SetDatabaseName("Main");
  database.SetDirectory(folder);
  database.SetConnected(true);
  const AnsiString open = "Cannot perform this operation on an open database";
  EXPECT_EQ(open, ErrorOf([&] { database.SetDirectory("C:\\Other"); }));
  EXPECT_EQ(open, ErrorOf([&] { database.SetDatabaseName("Other"); }));
  EXPECT_EQ(open, ErrorOf([&] { database.SetKeepTablesOpen(false); }));
  EXPECT_EQ(open, ErrorOf([&] { database.SetSessionName("Other"); }));
  database.SetDirectory(folder);  // the same text is no change
  database.SetConnected(false);
  database.SetDirectory("C:\\Other");
  EXPECT_EQ("C:\\Other", database.Directory());
}

TEST_F(DatabaseComponentTest, NamesAreUniqueInASessionAndAnUnusedTemporaryDatabaseGivesWay) {
  TROVADADatabase main(nullptr), other(nullptr);
  main.SetDatabaseName("Main");
  EXPECT_EQ("Database name 'MAIN' already exists", ErrorOf([&] { other.SetDatabaseName("MAIN"); }));

  // A dataset named "Work" before any component had that name: the session made a temporary one.
  TROVADADatabase* temporary = Session()->OpenDatabase("Work");
  ASSERT_TRUE(temporary->Temporary());
  EXPECT_EQ("Database name 'Work' already exists", ErrorOf([&] { other.SetDatabaseName("Work"); }));
  Session()->CloseDatabase(temporary);  // still kept: KeepConnections is on
  ASSERT_EQ(temporary, Session()->FindDatabase("Work"));
  // Nobody uses it now: the application's database of that name takes its place.
  other.SetDatabaseName("Work");
  EXPECT_EQ(&other, Session()->FindDatabase("work"));
  EXPECT_EQ(2, Session()->DatabaseCount());
  EXPECT_EQ(0, Session()->ComponentCount()) << "the temporary database was freed";
}

TEST_F(DatabaseComponentTest, KeepConnectionOffWithoutUsersDisconnectsAtOnce) {
  TROVADADatabase database(nullptr);
  database.SetDatabaseName("Memory");
  database.SetConnected(true);
  database.SetKeepConnection(false);
  EXPECT_FALSE(database.Connected());

  // With a dataset using it the database stays until that use ends.
  TROVADADatabase* used = Session()->OpenDatabase("Memory");
  ASSERT_EQ(&database, used);
  database.SetKeepConnection(true);
  database.SetKeepConnection(false);
  EXPECT_TRUE(database.Connected());
  Session()->CloseDatabase(used);
  EXPECT_FALSE(database.Connected());
}

TEST_F(DatabaseComponentTest, DisconnectingClosesTheRegisteredDataSetsLastFirst) {
  TROVADADatabase database(nullptr);
  database.SetDatabaseName("Memory");
  database.SetConnected(true);
  std::vector<AnsiString> log;
  TMemoryDataSet first, second;
  for (TMemoryDataSet* table : {&first, &second}) {
    table->Columns = {{"Kcode", ftString, 10, false}};
    table->Open();
    table->AfterClose = [&log, table, &first](TDataSet*) { log.push_back(table == &first ? "first" : "second"); };
    database.RegisterClient(table);
  }
  database.SetConnected(false);
  EXPECT_FALSE(first.Active());
  EXPECT_FALSE(second.Active());
  EXPECT_EQ(log, (std::vector<AnsiString>{"second", "first"}));
}

TEST_F(DatabaseComponentTest, TransactionsNeedAnOpenDatabaseAndComeOneAtATime) {
  TROVADADatabase database(nullptr);
  database.SetDatabaseName("Memory");
  EXPECT_EQ("Cannot perform this operation on a closed database", ErrorOf([&] { database.StartTransaction(); }));
  EXPECT_FALSE(database.InTransaction());
  database.SetConnected(true);
  EXPECT_EQ("Database 'Memory' has no active transaction", ErrorOf([&] { database.Commit(); }));
  EXPECT_EQ("Database 'Memory' has no active transaction", ErrorOf([&] { database.Rollback(); }));
  database.StartTransaction();
  EXPECT_TRUE(database.InTransaction());
  EXPECT_EQ("Database 'Memory' already has an active transaction", ErrorOf([&] { database.StartTransaction(); }));
  database.Commit(true);
  EXPECT_FALSE(database.InTransaction());
  database.StartTransaction();
  database.Rollback();
  EXPECT_FALSE(database.InTransaction());
}

TEST_F(DatabaseComponentTest, AConnectThatFailsRaisesAndLeavesTheDatabaseClosed) {
  TROVADADatabase database(nullptr);
  bool after = false;
  database.AfterConnect = [&](TObject*) { after = true; };
  EXPECT_EQ("Database name is missing", ErrorOf([&] { database.SetConnected(true); }));
  database.SetDatabaseName("Revir");
  database.SetSessionName("Nowhere");
  EXPECT_EQ("Session name 'Nowhere' is not valid", ErrorOf([&] { database.SetConnected(true); }));
  // A remote session with no server to reach: the engine's error comes through.
  TROVADASession remote(nullptr);
  remote.SetSessionName("Remote");
  remote.SetSessionType(stRemote);
  database.SetSessionName("Remote");
  database.SetRemoteDatabase("Revir");
  EXPECT_THROW(database.SetConnected(true), EROVADAEngineError);
  EXPECT_FALSE(database.Connected());
  EXPECT_FALSE(remote.Active());
  EXPECT_FALSE(after);
}

TEST_F(DatabaseComponentTest, AFolderThatDoesNotExistIsRefusedInsteadOfOpeningReadOnly) {
  const AnsiString missing = folder + "\\Missing";
  struct Case {
    const char* name;
    std::function<void()> connect;
  } cases[] = {
      {"application database",
       [&] {
         TROVADADatabase database(nullptr);
         database.SetDatabaseName("Revir");
         database.SetDirectory(missing);
         try {
           database.SetConnected(true);
         } catch (...) {
           EXPECT_FALSE(database.Connected());
           throw;
         }
       }},
      {"temporary database named by the path", [&] { Session()->OpenDatabase(missing); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.connect();
      ADD_FAILURE() << "connected to a folder that does not exist";
    } catch (const EROVADAEngineError& e) {
      EXPECT_EQ(11010, e.ErrorCode());
      EXPECT_EQ(missing, e.ErrorTableName());
    }
    EXPECT_EQ(nullptr, Session()->FindDatabase(missing));
    EXPECT_FALSE(DirectoryExists(missing));
  }
}

TEST_F(DatabaseComponentTest, ADatabaseOfASessionThatGoesFallsBackToTheDefaultSession) {
  auto* session = new TROVADASession(nullptr);
  session->SetSessionName("Reports");
  TROVADADatabase database(nullptr);
  database.SetSessionName("reports");
  EXPECT_EQ(session, database.Session());
  database.SetDatabaseName("Memory");
  database.SetConnected(true);
  EXPECT_TRUE(session->Active());
  delete session;
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(Session(), database.Session());
  EXPECT_EQ("Default", database.SessionName());
  database.SetConnected(true);
  EXPECT_EQ(Session()->Core(), static_cast<TDataSession*>(database.DataDirectory()->Session()));
}

// A database whose exclusive table holds posts the disk has no room for: closing it reports the write error
// and closes everything all the same, and freeing it (which cannot report) neither throws nor aborts. The
// table is then whole, as at its last flush, and opens again.
class DatabaseWriteErrorTest : public ComponentTest {
 protected:
  void SetUp() override {
    Session()->SetActive(true);
    Database = new TROVADADatabase(nullptr);
    Database->SetDatabaseName("Shop");
    Database->SetDirectory(folder);
    Database->SetConnected(true);
    Table = std::make_unique<TROVADATable>(nullptr);
    Table->SetDatabaseName("Shop");
    Table->SetTableName("Notes");
    for (const auto& [name, type, size] : {std::tuple<const char*, TFieldType, Integer>{"Code", ftString, 10},
                                            {"Note", ftMemo, 0}}) {
      TFieldDef* def = Table->FieldDefs()->AddFieldDef();
      def->SetName(name);
      def->SetDataType(type);
      def->SetSize(size);
    }
    Table->IndexDefs()->Add("", "Code", {ixPrimary});
    Table->CreateTable();
    Table->SetExclusive(true);
    Table->Open();
    Append(0);
    Table->FlushBuffers();
    for (Integer n = 1; n <= 20; ++n) Append(n);
  }
  void TearDown() override { write_seam::ClearHook(); }

  void Append(Integer N) {
    Table->Append();
    Table->FieldByName("Code")->SetAsString("C" + std::to_string(N));
    Table->FieldByName("Note")->SetAsString(AnsiString(static_cast<size_t>(300 + N), 'n'));
    Table->Post();
  }
  static void DiskFull() {
    write_seam::SetHook([](const write_seam::TEvent& Event) { return Event.Call == write_seam::TCall::Write; });
  }
  // The table as at its last flush: the one record flushed, whole.
  void ExpectAsAtTheLastFlush() {
    TROVADATable again(nullptr);
    again.SetDatabaseName(folder);
    again.SetTableName("Notes");
    again.Open();
    ASSERT_EQ(1, again.RecordCount());
    EXPECT_EQ("C0", again.FieldByName("Code")->AsString());
    EXPECT_EQ(AnsiString(300, 'n'), again.FieldByName("Note")->AsString());
    again.Close();
  }

  TROVADADatabase* Database = nullptr;
  std::unique_ptr<TROVADATable> Table;
};

TEST_F(DatabaseWriteErrorTest, AClosingDatabaseReportsTheWriteErrorAndClosesAllTheSame) {
  DiskFull();
  try {
    Database->SetConnected(false);
    ADD_FAILURE() << "the close reported nothing";
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(9218, e.ErrorCode());
  }
  EXPECT_FALSE(Database->Connected());
  EXPECT_FALSE(Table->Active());
  write_seam::ClearHook();
  delete Database;
  Table.reset();
  ExpectAsAtTheLastFlush();
}

// What a flush that promises the disk reported is there when it returns, and a power cut at any file call
// on the way leaves the table whole as before or as after: a commit with the flush flag, the flush of an
// exclusive table, and a post of a session that flushes every write, all through the components the programs
// use. The fault layer lays what a power cut would leave into a folder of its own, where a new table component
// reads it.
class DurableFlushTest : public ComponentTest {
 protected:
  enum TKind { kCommit, kExclusiveFlush, kFlushingSession };

  // A database on Run's folder with Notes of three records; the table open as Kind needs it.
  void Start(TKind Kind, const AnsiString& Run) {
    ForceDirectories(Run);
    Session()->SetActive(true);
    Session()->SetForceBufferFlush(Kind == kFlushingSession);
    Database = std::make_unique<TROVADADatabase>(nullptr);
    Database->SetDatabaseName("Shop");
    Database->SetDirectory(Run);
    Database->SetConnected(true);
    Table = std::make_unique<TROVADATable>(nullptr);
    Table->SetDatabaseName("Shop");
    Table->SetTableName("Notes");
    for (const auto& [name, type, size] : {std::tuple<const char*, TFieldType, Integer>{"Code", ftString, 10},
                                            {"Note", ftMemo, 0}, {"Seq", ftInteger, 0}}) {
      TFieldDef* def = Table->FieldDefs()->AddFieldDef();
      def->SetName(name);
      def->SetDataType(type);
      def->SetSize(size);
    }
    Table->IndexDefs()->Add("", "Code", {ixPrimary});
    Table->IndexDefs()->Add("BySeq", "Seq", {});
    Table->CreateTable();
    Table->Open();
    for (Integer n = 1; n <= 3; ++n) Append(n);
    Table->Close();
    Table->SetExclusive(Kind == kExclusiveFlush);
    Table->Open();
  }
  void Append(Integer N) {
    Table->Append();
    Table->FieldByName("Code")->SetAsString("C" + std::to_string(N));
    Table->FieldByName("Note")->SetAsString(AnsiString(static_cast<size_t>(200 + 150 * N), 'a' + N % 26));
    Table->FieldByName("Seq")->SetAsInteger(10 - N);
    Table->Post();
  }
  // The operation that promises the disk: two more records.
  void Operate(TKind Kind) {
    if (Kind == kCommit) Database->StartTransaction();
    Append(4);
    Append(5);
    if (Kind == kCommit) Database->Commit(true);
    if (Kind == kExclusiveFlush) Table->FlushBuffers();
  }
  void Stop() {
    Table.reset();
    Database.reset();
    Session()->SetForceBufferFlush(false);
  }
  // The records of Notes in Folder, through the primary index; -1 when the table does not open or its
  // record count differs from what it shows.
  static Integer Records(const AnsiString& Folder) {
    try {
      TROVADATable t(nullptr);
      t.SetDatabaseName(Folder);
      t.SetTableName("Notes");
      t.Open();
      Integer shown = 0;
      for (t.First(); !t.Eof(); t.Next()) {
        const Integer n = std::stoi(t.FieldByName("Code")->AsString().substr(1));
        if (t.FieldByName("Note")->AsString() != AnsiString(static_cast<size_t>(200 + 150 * n), 'a' + n % 26))
          return -1;
        ++shown;
      }
      const Integer count = t.RecordCount();
      // The secondary index shows the same records.
      t.SetIndexName("BySeq");
      Integer bySeq = 0;
      for (t.First(); !t.Eof(); t.Next()) ++bySeq;
      t.Close();
      return count == shown && bySeq == shown ? shown : -1;
    } catch (const Exception&) {
      return -1;
    }
  }

  std::unique_ptr<TROVADADatabase> Database;
  std::unique_ptr<TROVADATable> Table;
};

TEST_F(DurableFlushTest, WhatTheFlushReportedSurvivesAPowerCutAndACutOnTheWayLeavesItWhole) {
  const struct {
    TKind Kind;
    const char* Name;
  } kinds[] = {{kCommit, "commit with flush"},
               {kExclusiveFlush, "flush of an exclusive table"},
               {kFlushingSession, "posts of a session that flushes every write"}};
  for (const auto& k : kinds) {
    // The calls of the operation, counted once.
    const AnsiString counted = folder + "\\counted" + std::to_string(static_cast<int>(k.Kind));
    Start(k.Kind, counted);
    write_seam::ArmFault(0, write_seam::TFault::None, 0, HostPath(counted));
    Operate(k.Kind);
    const long calls = write_seam::CallCount();
    write_seam::ClearHook();
    Stop();
    ASSERT_GT(calls, 0) << k.Name;
    for (long n = 1; n <= calls + 1; ++n) {
      SCOPED_TRACE(std::string(k.Name) + ", power cut at call " + std::to_string(n) + " of " + std::to_string(calls));
      const AnsiString run = folder + "\\run" + std::to_string(static_cast<int>(k.Kind)) + "_" + std::to_string(n);
      const AnsiString cut = run + "_cut";
      Start(k.Kind, run);
      ForceDirectories(cut);
      write_seam::ArmPicture(n, HostPath(run), HostPath(cut));
      Operate(k.Kind);
      // Past the last call: the cut comes right after the operation returned.
      if (n > calls) write_seam::TakePicture();
      write_seam::ClearHook();
      Stop();
      const Integer found = Records(cut);
      if (n > calls) {
        EXPECT_EQ(5, found);
      } else {
        // Each post of the flushing session is a unit of its own.
        EXPECT_TRUE(found == 3 || found == 5 || (k.Kind == kFlushingSession && found == 4)) << found;
      }
    }
  }
}

std::vector<Integer>& HandledCodes() {
  static std::vector<Integer> codes;
  return codes;
}

void RecordHandledException(TObject*) {
  try {
    throw;
  } catch (const EROVADAEngineError& e) {
    HandledCodes().push_back(e.ErrorCode());
  } catch (...) {
    HandledCodes().push_back(-1);
  }
}

TEST_F(DatabaseWriteErrorTest, AProgramEndingOnAFullDiskHandsTheErrorToTheProgramAndFreesEverything) {
  HandledCodes().clear();
  const THandleExceptionProc saved = ApplicationHandleException;
  ApplicationHandleException = &RecordHandledException;
  DiskFull();
  delete Database;
  EXPECT_FALSE(Table->Active());
  Table.reset();
  FreeEngine();
  write_seam::ClearHook();
  ApplicationHandleException = saved;
  EXPECT_EQ(std::vector<Integer>{9218}, HandledCodes());
  ExpectAsAtTheLastFlush();
}

}  // namespace
