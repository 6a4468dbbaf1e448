/*
 * Drives the database request handlers over real connections to a server in the same process, and
 * checks both the client's answers and the server's own state. Remote sessions go through the
 * engine's client classes, while a raw client sends hand-built items and reads back the reply code
 * and the reply's items in order. Both ends share one Engine, so a test can open a database
 * remotely and then inspect the served session's objects directly. The fixture makes server, user
 * and databases anew for each test, and a database must be opened before requests that carry its
 * handle can be sent.
 */
#include "db/server/database_requests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_database.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/server_session.h"
#include "db/server/server_test_support.h"
#include "db/server/session_requests.h"
#include "db/sql/query_statement.h"
#include "db/storage/base_file.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"

namespace {

using server_test::ByteItem;
using server_test::IntegerItem;
using server_test::TItems;
using server_test::TRawClient;

// A text item is its plain characters, so text sits in a TItems list beside the packed bytes and
// integers.
std::string TextItem(const std::string& Text) { return Text; }

// Gives the code of the engine error that Call raises, or 0 when it raises none, so a test
// expecting a code also fails when the call succeeds. Exceptions of other types pass through to
// the test.
template <typename F>
Word ErrorCode(F&& Call) {
  try {
    Call();
  } catch (const EROVADAEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

// A server with two databases: "Foods", whose rights the test sets, and "Closed", which Ann may not use.
class DatabaseRequestsTest : public server_test::ServerFixture {
 protected:
  // The process id in the folder name keeps test processes that run side by side out of each
  // other's files. MakeServer has to come before the first Config(), which reaches through Server.
  DatabaseRequestsTest() {
    Folder = "C:\\srvdb_" + std::to_string(getpid()) + "\\";
    ForceDirectories(Folder + "foods");
    ForceDirectories(Folder + "closed");
    MakeServer();
    bool failed;
    EXPECT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
    EXPECT_TRUE(Config().AddDatabase("Foods", "the food table", Folder + "foods", failed));
    // The "*" entry is how Ann gets at Foods; she has no entry of her own there, and Closed has no
    // entries at all.
    EXPECT_TRUE(Config().AddDatabaseUser("Foods", "*", TConfiguration::GetAllRights()));
    EXPECT_TRUE(Config().AddDatabase("Closed", "", Folder + "closed", failed));
    InstallRemoteChannels();
  }
  // The remote sessions go first, while the server they are connected to still exists, then the
  // server, then what is left in the engine, and the folder last. The error_code form of
  // remove_all reports a failure without throwing, which a destructor must not do.
  ~DatabaseRequestsTest() override {
    for (TDataSession* session : Remotes) Engine.FreeSession(session);
    Server.reset();
    Engine.FreeSessions();
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(Folder), ignored);
  }

  TConfiguration& Config() { return Server->Configuration(); }

  // A session logged in to the server as Ann. The fixture keeps the pointer and frees the session
  // in its destructor, so a test closes its databases but must not free the session itself.
  TDataSession* Remote() {
    TDataSession* session = Engine.CreateSession();
    session->SetRemote(true);
    PointAt(*session);
    session->RemoteUser = "Ann";
    session->RemotePassword = "pw";
    session->Connect();
    session->Login();
    Remotes.push_back(session);
    return session;
  }
  // The server's side of a connection, by its place in the server's session list: the tests pass 1
  // for the first remote session and 2 for the second. The result is null when there is no such
  // session, so callers assert it before use.
  TServerSession* Served(LongWord Index) {
    TServerSessionInfo info;
    if (!Server->GetSessionInfo(Index, info)) return nullptr;
    return Server->FindSession(info.SessionID);
  }

  // A raw client logged in as Ann with Foods open at Rights; the database handle.
  LongWord OpenFoods(TRawClient& Client, LongWord Rights) {
    // The rights are set before the open because OpenDatabase stores them in the database's Rights
    // at that moment.
    EXPECT_TRUE(Config().ModifyDatabaseUser("Foods", "*", Rights));
    Client.Connect();
    EXPECT_EQ(0, Client.Login("Ann", "pw"));
    // The byte is the keep-tables-open flag. Of the two reply items only the first, the handle, is
    // read; the read-only flag after it is left in the packet.
    EXPECT_EQ(0, Client.Exchange(REQUEST_OPENDATADIR, {TextItem("Foods"), ByteItem(0)}));
    return static_cast<LongWord>(Client.Packet().ReadReplyInteger());
  }

  // Makes a one-byte file that is no real table. That is enough for listing table names, but such
  // a table cannot be expected to open.
  void Touch(const AnsiString& Name) { std::ofstream(HostPath(Folder + Name)) << "x"; }

  AnsiString Folder;
  std::vector<TDataSession*> Remotes;
};

TEST_F(DatabaseRequestsTest, ARemoteSessionOpensListsAndClosesDatabases) {
  Touch("foods\\Rice.dat");
  Touch("foods\\Miso.dat");
  TDataSession* remote = Remote();
  TDataDirectory* foods = remote->OpenDataDirectory("Foods", "");
  ASSERT_NE(0u, foods->RemoteHandle);
  EXPECT_FALSE(foods->ReadOnly());
  TStringList names;
  foods->GetTableNames(&names);
  // Sorted so that the check does not depend on the order in which the server lists the files.
  names.Sort();
  ASSERT_EQ(2, names.Count());
  EXPECT_EQ("Miso", names.Strings(0));
  EXPECT_EQ("Rice", names.Strings(1));

  TServerSession* served = Served(1);
  ASSERT_NE(nullptr, served);
  ASSERT_EQ(1u, served->DataSession()->Databases().size());
  // This is the server's own object, not the client's foods, so the checks on it show what the
  // requests did at the far end.
  TDataDirectory* there = served->DataSession()->Databases()[0];
  EXPECT_EQ(TConfiguration::GetAllRights(), there->Rights);

  // Transactions run on the server's database; a commit whose end flag is clear still ends it.
  foods->StartTransaction(false);
  EXPECT_TRUE(there->TransactionActive());
  foods->CommitTransaction(true, false, false);
  EXPECT_FALSE(there->TransactionActive());
  foods->StartTransaction(false);
  foods->RollbackTransaction(false);
  EXPECT_FALSE(there->TransactionActive());

  // A name that is not there and one the user may not use get the same answer; so do the other users'
  // entries and the databases they have no entry for.
  for (const char* name : {"Closed", "Missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ROVADA_REMOTENODB, ErrorCode([&] { remote->OpenDataDirectory(name, ""); }));
  }
  EXPECT_EQ(1u, served->DataSession()->Databases().size()) << "a refused open leaves nothing open";

  remote->CloseDataDirectory(foods);
  // The client opened the database once, so this close releases its last open and CloseDatabase
  // drops the database together with its handle.
  EXPECT_TRUE(served->DataSession()->Databases().empty());
}

TEST_F(DatabaseRequestsTest, InMemoryDatabasesBelongToTheServerSessionAlone) {
  // Two clients that call themselves alike still get an in-memory database each.
  TDataSession* first = Remote();
  TDataSession* second = Remote();
  TServerSession* a = Served(1);
  TServerSession* b = Served(2);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  ASSERT_EQ(a->ClientId, b->ClientId);
  TEngineFileTable& files = Engine.FileTable();
  for (TServerSession* s : {a, b}) {
    // Two files for each table make the delete go through more than one of the handler's
    // extensions.
    for (const char* table : {"\\Cart.dat", "\\Cart.idx"}) {
      TBaseFile* file = nullptr;
      const Integer handle = files.CreateFile(MemoryDirectoryName(*s) + table, true, false, false, file);
      ASSERT_GE(handle, 0);
      // Closed at once, because the delete handler leaves a file that is still open where it is.
      files.CloseFile(file, true, handle);
    }
  }
  TDataDirectory* memory = first->OpenDataDirectory("memory", "");
  TStringList names;
  memory->GetTableNames(&names);
  // Four files exist by now, two for each session, yet one name comes back: the data and index
  // files count as one table, and the other session's Cart is not listed.
  ASSERT_EQ(1, names.Count());
  // No configuration entry grants anything on the in-memory database; its session has all rights
  // on it regardless.
  EXPECT_EQ(TConfiguration::GetAllRights(), a->DataSession()->Databases()[0]->Rights);

  // Deleting all in-memory tables clears the first session's database; the second keeps its table, whatever
  // prefix the client names.
  RemoteDeleteAllMemoryTables(*memory, "");
  memory->GetTableNames(&names);
  EXPECT_EQ(0, names.Count());
  EXPECT_TRUE(files.FileExists(MemoryDirectoryName(*b) + "\\Cart.dat", true));
  EXPECT_TRUE(files.FileExists(MemoryDirectoryName(*b) + "\\Cart.idx", true));
  first->CloseDataDirectory(memory);
  (void)second;
}

// Backup needs right 9, backup information and restore right 10: without it 11288, with it (and the right to
// read, without which the database does not open) the request runs.
TEST_F(DatabaseRequestsTest, BackupAndRestoreNeedTheirRights) {
  const struct {
    Word Code;
    Integer Right;
  } requests[] = {{REQUEST_BACKUP, 9}, {REQUEST_BACKUPINFO, 10}, {REQUEST_RESTORE, 10}};
  for (const auto& r : requests) {
    for (bool granted : {false, true}) {
      SCOPED_TRACE(GetRequestName(r.Code) + (granted ? " granted" : " denied"));
      const LongWord all = TConfiguration::GetAllRights();
      TRawClient client(Engine, Port());
      // The shift binds tighter than the or: for right 9 the granted mask is 1 | 512 = 513, which
      // is bit 0 for reading plus the bit under test. The denied mask has all rights but that one
      // bit, so a refusal can only come from it.
      const LongWord handle = OpenFoods(client, granted ? 1u | 1u << r.Right : all & ~(1u << r.Right));
      // The items follow the order in which the handlers read them: handle and file name for all
      // three, then description and compression for a backup, then an empty table list and the
      // progress and log flags for backup and restore. Backup information ends after the file
      // name.
      TItems items = {IntegerItem(static_cast<Integer>(handle)), TextItem("foods.bak")};
      if (r.Code == REQUEST_BACKUP) items.insert(items.end(), {TextItem("d"), ByteItem(0)});
      if (r.Code != REQUEST_BACKUPINFO) {
        items.insert(items.end(), {IntegerItem(0), ByteItem(0), ByteItem(0)});
      }
      const Word reply = client.Exchange(r.Code, items);
      // Only the reply code is compared. The boolean result inside a granted reply is not read, so
      // 0 means that the handler got past the right and ran to its end.
      EXPECT_EQ(granted ? 0 : ROVADA_REMOTENOTAUTH, reply);
    }
  }
}

TEST_F(DatabaseRequestsTest, FileNamesOutsideTheDatabaseFolderAreRefused) {
  TDataSession* remote = Remote();
  TDataDirectory* foods = remote->OpenDataDirectory("Foods", "");
  const std::vector<AnsiString> none;
  // The names climb out of the folder, name a drive or the root, go into a subfolder, or climb
  // from within a longer path. The empty name matters too: added to the folder's path it would
  // give the folder itself.
  for (const char* name : {"..\\x", "C:\\x", "sub\\x", "/x", "..", "", "x/../../y"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST,
              ErrorCode([&] { RemoteBackupDatabase(*foods, name, "", 0, none, false, false); }));
    TRemoteBackupInfo info;
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST, ErrorCode([&] { RemoteGetBackupInfo(*foods, name, info); }));
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST,
              ErrorCode([&] { RemoteRestoreDatabase(*foods, name, none, false, false); }));
  }
  // The first name, resolved from the foods folder, would have landed here.
  EXPECT_FALSE(std::filesystem::exists(HostPath(Folder + "x")));
  // The server keeps serving, and a plain name stays inside the folder.
  EXPECT_TRUE(RemoteBackupDatabase(*foods, "foods.bak", "all", 0, none, false, false));
  EXPECT_TRUE(std::filesystem::exists(HostPath(Folder + "foods\\foods.bak")));
  TRemoteBackupInfo info;
  EXPECT_TRUE(RemoteGetBackupInfo(*foods, "foods.bak", info));
  EXPECT_EQ("all", info.Description);
  // A bare name with no file behind it is a valid request: the answer is false, not an error.
  EXPECT_FALSE(RemoteGetBackupInfo(*foods, "missing.bak", info));
  remote->CloseDataDirectory(foods);
}

// The statements of Sql run one after another on a database; the rows the last one affected.
Integer RunStatements(TDataDirectory* Database, const std::vector<AnsiString>& Sql) {
  Integer rows = 0;
  for (const AnsiString& text : Sql) {
    // A statement lives for one pass of the loop, so it is destroyed before the next text is
    // prepared.
    TQueryStatement statement(Database);
    statement.Prepare(text);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
    rows = statement.RowsAffected();
  }
  return rows;
}

// The rows of Meals in the folder as Name, Kcal and Note, read through a local session; every index shows the
// same records and the table verifies.
std::map<std::string, std::pair<Integer, std::string>> ReadMeals(TDataEngine& Engine, const AnsiString& Folder) {
  std::map<std::string, std::pair<Integer, std::string>> rows;
  // A local session opens the folder directly, so what it reads is the state of the files and not
  // an answer of the server.
  TDataSession* local = Engine.CreateSession();
  TDataDirectory* database = local->OpenDataDirectory("Local", Folder);
  {
    // The block destroys this cursor before the next one asks for the table exclusively.
    TDataCursor c(database);
    c.SetTableName("Meals");
    c.OpenCursor();
    std::vector<Byte> r(c.RecordSize);
    // The loop ends at the count itself, because slot 0 comes before the secondary indexes: with
    // ByKcal as the only one, slots 0 and 1 are walked.
    for (Integer slot = 0; slot <= c.Table->GetSecondaryIndexCount(); ++slot) {
      c.SetIndexNo(slot);
      c.SetToBegin();
      Integer count = 0;
      while (c.GetNextRecord(r.data()) == ROVADA_NONE) {
        ++count;
        // The rows are collected on slot 0 alone; the other slots only have to reach the same
        // number of records.
        if (slot != 0) continue;
        char name[16] = {};
        Integer kcal = 0;
        bool isNull = true;
        c.GetField(1, r.data(), isNull, name);
        c.GetField(2, r.data(), isNull, &kcal);
        Integer size = -1;
        c.OpenBlob(3, r.data(), false, size, false, false, kBlobOpenRead);
        // A size that stays at -1 or comes back as 0 gives an empty note, and GetBlob is then
        // skipped. That is the path for natto.
        std::string note(static_cast<size_t>(std::max<Integer>(size, 0)), '\0');
        Integer got = 0;
        if (size > 0) c.GetBlob(3, r.data(), false, got, size, note.data(), 0);
        // Each OpenBlob is matched by a FreeBlob before the next GetNextRecord overwrites the
        // record buffer that both work on.
        c.FreeBlob(3, r.data(), false, false);
        rows[name] = {kcal, note};
      }
      EXPECT_EQ(c.GetTableRecordCount(), count) << "index " << slot;
    }
    c.CloseCursor(false);
  }
  {
    TDataCursor v(database);
    v.SetTableName("Meals");
    v.Exclusive = true;
    EXPECT_TRUE(v.RepairTable(true, false, false, false, 0, 0));
  }
  local->CloseDataDirectory(database);
  Engine.FreeSession(local);
  return rows;
}

// A real table with memos and an index is backed up, listed and restored through the server, over changes made
// after the backup, while another client goes on writing another table of the database.
TEST_F(DatabaseRequestsTest, ARealTableIsBackedUpListedAndRestoredThroughTheServer) {
  TDataSession* remote = Remote();
  TDataDirectory* foods = remote->OpenDataDirectory("Foods", "");
  // The notes are 21, 3000 and 0 characters long, so the backup has to carry short, long and empty
  // memos along with the records and the index.
  RunStatements(foods, {"CREATE TABLE Meals (Name VARCHAR(10), Kcal INTEGER, Note MEMO, PRIMARY KEY (Name))",
                        "CREATE INDEX ByKcal ON Meals (Kcal)",
                        "CREATE TABLE Log (Line INTEGER)",
                        "INSERT INTO Meals VALUES ('rice', 252, 'steamed, a bowl of it')",
                        "INSERT INTO Meals VALUES ('miso', 40, '" + std::string(3000, 'm') + "')",
                        "INSERT INTO Meals VALUES ('natto', 100, '')"});
  // The map is keyed by Name, so comparing it later does not depend on the order of the records in
  // the file.
  const auto atBackup = ReadMeals(Engine, Folder + "foods\\");
  ASSERT_EQ(3u, atBackup.size());

  // The writer thread gets a session and database of its own and shares only the two atomics with
  // the test's thread.
  TDataSession* other = Remote();
  TDataDirectory* otherFoods = other->OpenDataDirectory("Foods", "");
  std::atomic<bool> stop{false};
  std::atomic<Integer> lines{0};
  std::thread writer([&] {
    try {
      // The limit of 2000 rows ends the loop even if the backup takes very long.
      while (!stop && lines < 2000) {
        RunStatements(otherFoods, {"INSERT INTO Log VALUES (" + std::to_string(lines + 1) + ")"});
        ++lines;
      }
    } catch (const EROVADAEngineError&) {
      // An exception that leaves a thread's function ends the whole process, so an engine error is
      // turned into a count no successful run can have.
      lines = -1;
    }
  });
  while (lines < 5) std::this_thread::yield();
  // At least five rows are in Log by now and more keep coming. Log is itself in the backup, so one
  // of the copied tables is being changed by another session.
  const bool backedUp = RemoteBackupDatabase(*foods, "meals.rbk", "meals", 6, {"Meals", "Log"}, false, false);
  // Stopping and joining come before the assertion on backedUp. A failed ASSERT returns from the
  // test, and destroying a thread that is still joinable would terminate the process.
  stop = true;
  writer.join();
  ASSERT_TRUE(backedUp);
  EXPECT_GT(lines, 0);

  TRemoteBackupInfo info;
  ASSERT_TRUE(RemoteGetBackupInfo(*foods, "meals.rbk", info));
  EXPECT_EQ("meals", info.Description);
  EXPECT_EQ((std::vector<AnsiString>{"Meals", "Log"}), info.Tables);
  EXPECT_GT(info.BackupDateTime, 0);

  // The 1 is the answer of the DELETE, the last statement of the list.
  EXPECT_EQ(1, RunStatements(foods, {"INSERT INTO Meals VALUES ('tofu', 70, 'cold')",
                                     "DELETE FROM Meals WHERE Name = 'rice'"}));
  // One row in and one out leaves 3 again, so a count alone could not tell the changed table from
  // the saved one. The full comparison after the restore can: rice must be back and tofu gone.
  EXPECT_EQ(3u, ReadMeals(Engine, Folder + "foods\\").size());
  other->CloseDataDirectory(otherFoods);
  ASSERT_TRUE(RemoteRestoreDatabase(*foods, "meals.rbk", {"Meals"}, false, false));
  EXPECT_TRUE(ReadMeals(Engine, Folder + "foods\\") == atBackup);
  remote->CloseDataDirectory(foods);
}

// A script of statements runs through the server on a remote database: each step answers the rows
// affected that the same statement gives on a local database, or fails with the same error code.
TEST_F(DatabaseRequestsTest, StatementsGiveTheirRowsAffectedAndErrorsRemotely) {
  TDataSession* remote = Remote();
  TDataDirectory* foods = remote->OpenDataDirectory("Foods", "");

  // Describes the 17-byte value buffer that run fills. Each value is a flag byte followed by its
  // data: byte 0 and bytes 1 to 11 for the name, ten characters and a terminator, then byte 12 and
  // bytes 13 to 16 for the integer. Offset 12 thus points at the second flag byte, not at the
  // number.
  std::vector<TFieldDescriptor> definitions(2);
  definitions[0].DataType = kTypeString;
  definitions[0].PhysicalSize = 11;
  definitions[1].DataType = kTypeInteger;
  definitions[1].PhysicalSize = 4;
  definitions[1].Offset = 12;
  // The rows affected, or the negated error code.
  auto run = [&](const AnsiString& Sql, const char* Name, Integer Kcal) -> Integer {
    try {
      TQueryStatement statement(foods);
      statement.Prepare(Sql);
      std::vector<Byte> values(17, 0);
      values[0] = 1;
      std::memcpy(&values[1], Name, std::strlen(Name));
      values[12] = 1;
      std::memcpy(&values[13], &Kcal, 4);
      TDataCursor* result = nullptr;
      AnsiString plan;
      // An empty name marks a step without parameters; the buffer is still filled, but a count of
      // 0 goes with it.
      const Word count = Name[0] != 0 ? 2 : 0;
      statement.Execute(result, count, definitions.data(), count, values.data(), false, plan);
      return statement.RowsAffected();
    } catch (const EROVADAEngineError& error) {
      return -static_cast<Integer>(error.ErrorCode());
    }
  };
  const struct {
    const char* Sql;
    const char* Name;
    Integer Kcal;
    Integer Answer;  // rows affected, or the negated error code
  } steps[] = {
      {"CREATE TABLE Meals (Name VARCHAR(10), Kcal INTEGER)", "", 0, 0},
      {"INSERT INTO Meals VALUES (?, ?)", "rice", 252, 1},
      {"INSERT INTO Meals VALUES (?, ?)", "miso", 40, 1},
      {"INSERT INTO Meals VALUES (?, ?)", "natto", 100, 1},
      {"UPDATE Meals SET Kcal = Kcal + 1 WHERE Kcal < 200", "", 0, 2},
      {"DELETE FROM Meals WHERE Name = 'miso'", "", 0, 1},
      {"DELETE FROM Meals WHERE Name = 'miso'", "", 0, 0},
      {"INSERT INTO Missing VALUES (1)", "", 0, -11010},
      {"UPDATE Meals SET", "", 0, -11949},
  };
  // The steps build on one another and must stay in order. After the inserts Kcal is 252, 40 and
  // 100, so the update touches miso and natto and answers 2. The first delete takes miso and
  // answers 1, and the same delete then finds nothing and answers 0, which is no error.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Sql);
    EXPECT_EQ(step.Answer, run(step.Sql, step.Name, step.Kcal));
  }
  EXPECT_TRUE(std::filesystem::exists(HostPath(Folder + "foods\\Meals.dat")));
  // Every statement was freed on the server with its client object.
  TServerSession* served = Served(1);
  ASSERT_NE(nullptr, served);
  EXPECT_EQ(0, served->DataSession()->Databases()[0]->StatementCount());
  remote->CloseDataDirectory(foods);
}

// Parameters that do not hold together are refused before the statement runs, and the server goes on
// serving the connection.
TEST_F(DatabaseRequestsTest, HostileStatementRequestsGetAnErrorReply) {
  TRawClient client(Engine, Port());
  const LongWord database = OpenFoods(client, TConfiguration::GetAllRights());
  // The reply to 790 carries the statement's handle, which each later request on the statement
  // sends as its first item.
  ASSERT_EQ(0, client.Exchange(790, {IntegerItem(static_cast<Integer>(database))}));
  const Integer statement = client.Packet().ReadReplyInteger();
  const std::string sql = "CREATE TABLE Hostile (A INTEGER)";
  ASSERT_EQ(0, client.Exchange(800, {IntegerItem(statement), IntegerItem(static_cast<Integer>(sql.size())), sql,
                                     ByteItem(0),
                                     IntegerItem(-1), IntegerItem(1), IntegerItem(1)}));

  TFieldDescriptor blob;
  blob.DataType = 3;
  blob.PhysicalSize = 8;
  std::string raw(kFieldDescriptorSize, '\0');
  SaveFieldDescriptor(blob, reinterpret_cast<Byte*>(&raw[0]));
  // The value of a BLOB parameter: a flag byte and the 8 bytes of PhysicalSize, with the length it
  // claims in the first four of them. The BLOB's real bytes follow as a separate item, so the two
  // can be made to disagree.
  auto blobValue = [](Integer Length) {
    std::string value(9, '\0');
    value[0] = 1;
    std::memcpy(&value[1], &Length, 4);
    return value;
  };
  const std::string flags = ByteItem(0) + ByteItem(0) + ByteItem(0) + ByteItem(0);
  const struct {
    const char* What;
    TItems Items;
  } cases[] = {
      {"a BLOB length above its bytes", {IntegerItem(statement), server_test::WordItem(1), raw, blobValue(100), "abc"}},
      {"a BLOB length below its bytes", {IntegerItem(statement), server_test::WordItem(1), raw, blobValue(1), "abc"}},
      {"a definition cut short", {IntegerItem(statement), server_test::WordItem(1), raw.substr(0, 100)}},
      {"more parameters than sent", {IntegerItem(statement), server_test::WordItem(3), raw, blobValue(0), ""}},
      {"an unknown statement", {IntegerItem(statement + 1), server_test::WordItem(0)}},
  };
  // The first two cases claim 100 bytes and 1 byte for the three of "abc". The third sends 100
  // bytes of a definition, the fourth announces three parameters and sends one, and the last uses
  // a handle the session was not given.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TItems items = c.Items;
    // The four flags that end the request go as one item each.
    for (char flag : flags) items.push_back(std::string(1, flag));
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(810, items));
    // An ordinary request must succeed after each refusal, which shows that the connection still
    // pairs requests with replies. Without that the remaining cases would prove nothing, hence the
    // ASSERT.
    ASSERT_EQ(0, client.Exchange(REQUEST_GETSERVERNAME, {}));
  }
  // The refused requests left the statement in place, so freeing it works once; the second time
  // its handle is unknown.
  EXPECT_EQ(0, client.Exchange(820, {IntegerItem(statement)}));
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(820, {IntegerItem(statement)})) << "freed once";
}

TEST_F(DatabaseRequestsTest, TheUsersOwnAccountAndTheServersFacts) {
  // An entry of Ann's own, with rights that are easy to recognise in the reply below.
  ASSERT_TRUE(Config().AddDatabaseUser("Closed", "Ann", 0x5));
  TRawClient client(Engine, Port());
  client.Connect();
  ASSERT_EQ(0, client.Login("Ann", "pw"));

  ASSERT_EQ(0, client.Exchange(REQUEST_GETDBNAMES, {}));
  // Foods counts through its "*" entry and Closed through Ann's own.
  EXPECT_EQ(2, client.Packet().ReadReplyInteger());

  // The handler compares the user first, ignoring case, then looks for the database and then for
  // the entry. So "ann" is accepted, guest is refused although Closed exists, and Ann has no entry
  // on Foods because "*" does not count as hers.
  const struct {
    const char* Database;
    const char* User;
    Word Reply;
  } users[] = {{"Closed", "ann", 0},
               {"Closed", "guest", ROVADA_REMOTENODBUSER},
               {"Missing", "Ann", ROVADA_REMOTENODB},
               {"Foods", "Ann", ROVADA_REMOTENODBUSER}};
  for (const auto& u : users) {
    SCOPED_TRACE(std::string(u.Database) + "/" + u.User);
    EXPECT_EQ(u.Reply, client.Exchange(REQUEST_GETDBUSER, {TextItem(u.Database), TextItem(u.User)}));
    if (u.Reply == 0) {
      EXPECT_EQ(0x5, client.Packet().ReadReplyInteger());
    }
  }

  // Another user's password stays as it was.
  EXPECT_EQ(ROVADA_REMOTENOUSER, client.Exchange(840, {TextItem("guest"), TextItem("new")}));
  EXPECT_TRUE(Config().CheckLogin("guest", "secret"));
  // The name is matched without regard to case, and the password is stored under the session's own
  // user name, so the login as Ann has to accept it.
  EXPECT_EQ(0, client.Exchange(840, {TextItem("ANN"), TextItem("new pw")}));
  EXPECT_TRUE(Config().CheckLogin("Ann", "new pw"));

  ASSERT_EQ(0, client.Exchange(REQUEST_GETSERVERNAME, {}));
  EXPECT_EQ(Server->Name(), client.Packet().ReadReplyText());
  ASSERT_EQ(0, client.Exchange(REQUEST_GETDATETIME, {}));
  double now = 0;
  client.Packet().ReadReplyItem(&now, sizeof(now));
  // The server takes its time from the fixture's clock, so the value can be compared exactly.
  EXPECT_DOUBLE_EQ(Clock.Now(), now);
  ASSERT_EQ(0, client.Exchange(REQUEST_GETUTCDATETIME, {}));
  client.Packet().ReadReplyItem(&now, sizeof(now));
  // UTC comes from the system clock instead, so only a lower bound is possible. UtcNow adds 25569
  // days to the days since 1970; a count without them would fall below the bound.
  EXPECT_GT(now, 46000.0);
}

}  // namespace
