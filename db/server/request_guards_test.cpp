/*
 * Sends requests to a running server, most of them packet by packet, and checks which are refused:
 * names that lead out of a database's folder, exports over table files, and locks or transactions
 * from a user who may only read. The fixture builds two neighbouring databases and three users
 * with different rights. A raw client logs in as one of them, keeps the handle of "data" and makes
 * cursors from it, while small builders put the items of a request in the order they are sent. The
 * same demands are repeated as SQL over the same connection. Besides the reply codes, the tests
 * compare file contents before and after and finish with ordinary work that must still succeed.
 */
#include "db/server/request_guards.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/server/configuration.h"
#include "db/server/server_test_support.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

// Hostile clients over the main port: names that try to leave their database, and users who read only but
// ask for what destroys or stops the work of others.
namespace request_guards_test {

using cursor_test::Field;
using server_test::ByteItem;
using server_test::IntegerItem;
using server_test::TItems;
using server_test::TRawClient;
using server_test::WordItem;

// Bit 0 of the rights mask, the value 1. It is all that "reader" holds; "writer" has it together
// with kRecordWriteRights.
constexpr LongWord kReadRight = 1u << 0;
// The three requests are sent in this order: the first gives a statement handle, the second
// attaches the SQL text to it and the third runs it.
constexpr Word kCreateStatement = 790;
constexpr Word kPrepareStatement = 800;
constexpr Word kExecuteStatement = 810;

// Left is taken by value, so it can be extended and returned while the caller's list, such as
// kStart, stays as it was. The order of the arguments is the order of the items in the request.
TItems Joined(TItems Left, const TItems& Right) {
  Left.insert(Left.end(), Right.begin(), Right.end());
  return Left;
}

std::string FieldItem(const TFieldDescriptor& Definition) {
  // The string is made at full size first because SaveFieldDescriptor writes straight into its
  // bytes.
  std::string raw(kFieldDescriptorSize, '\0');
  SaveFieldDescriptor(Definition, reinterpret_cast<Byte*>(&raw[0]));
  return raw;
}

// The position a client sends before it has moved: an empty key, before the first record.
const TItems kStart{std::string(4, '\0'), ByteItem(1), ByteItem(0)};

// The items of an export or import of FileName, field Id only, after the cursor.
TItems Transfer(const std::string& FileName) {
  // FileName is the one part that varies. The rest is a well-formed request that the server
  // accepts for a permitted target, so a refusal can be put down to the name or the user's rights.
  return Joined(kStart, {FileName, ByteItem(','), WordItem(1), FieldItem(Field(1, "Id", ftInteger)), "yyyy/mm/dd",
                         "hh:nn:ss", ByteItem('.'), ByteItem(0), ByteItem(0)});
}

// The table options and a definition of one integer field, as create and alter send them after the name.
TItems TableOptions() {
  return {IntegerItem(0), WordItem(1), WordItem(0), ByteItem(0), "", "", IntegerItem(4096), IntegerItem(512),
          IntegerItem(0), IntegerItem(-1), "", ""};
}
TItems OneFieldDefinition() {
  const std::string index(kIndexDescriptorSize, '\0');
  return {WordItem(1), FieldItem(Field(1, "Id", ftInteger)), ByteItem(0), index, index};
}

// Every file below Folder but those below Skip, with its bytes.
std::map<std::string, std::string> FilesBelow(const AnsiString& Folder, const AnsiString& Skip) {
  std::map<std::string, std::string> files;
  const std::string skip = HostPath(Skip);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(HostPath(Folder))) {
    const std::string path = entry.path().string();
    // rfind with position 0 can match only at the start of the path, so this asks whether path
    // begins with skip. When Skip is the folder of "data", t.dat in it is left out, while
    // secret.dat in the neighbouring folder is kept. Folders themselves are not recorded.
    if (!entry.is_regular_file() || path.rfind(skip, 0) == 0) continue;
    std::ifstream in(path, std::ios::binary);
    // The full path is the key and the bytes are the value, so comparing two such maps finds a
    // file that was added, removed or changed.
    files[path] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A client that speaks the packets by hand, logged in as one of the fixture's users, with "data" open.
struct THostileClient {
  // Each step needs the one before it: a connection, a login, then the open request, whose reply
  // carries the database handle. The EXPECT macros are used because gtest's ASSERT macros return
  // from the function and do not compile in a constructor.
  THostileClient(TDataEngine& Engine, Integer Port, const AnsiString& User) : Client(Engine, Port) {
    EXPECT_NE(0u, Client.Connect());
    EXPECT_EQ(0, Client.Login(User, "pw"));
    EXPECT_EQ(0, Client.Exchange(REQUEST_OPENDATADIR, {std::string("data"), ByteItem(0)}));
    Database = Client.Packet().ReadReplyInteger();
  }
  Word Exchange(Word Code, const TItems& Items) { return Client.Exchange(Code, Items); }
  // The new cursor is not open on a table yet. Requests that take a table name along with a cursor
  // are sent with one in this state.
  Integer NewCursor() {
    EXPECT_EQ(0, Exchange(REQUEST_CREATECURSOR, {IntegerItem(Database)}));
    return Client.Packet().ReadReplyInteger();
  }
  // A cursor open on Table, shared unless Exclusive; 0 when the open was refused.
  Integer OpenCursor(const std::string& Table) {
    const Integer cursor = NewCursor();
    // Both flags go out as 0. The test that needs an exclusive open sends the request itself, with
    // 1 in the first of them.
    return Exchange(REQUEST_OPENCURSOR, {IntegerItem(cursor), Table, ByteItem(0), ByteItem(0)}) == 0 ? cursor : 0;
  }
  // The reply is dropped, so passing the 0 of a refused open does not fail a test.
  void FreeCursor(Integer Cursor) { Exchange(REQUEST_FREECURSOR, {IntegerItem(Cursor)}); }
  // A statement of Sql prepared and run; the first reply that is not 0.
  Word RunSql(const std::string& Sql) { return Client.RunSql(Database, Sql); }

  TRawClient Client;
  // The server's handle for "data", sent by requests that work on the database and not on one
  // cursor.
  Integer Database = 0;
};

// The server with two databases in neighbouring folders below Root: "data", where "reader" may only read,
// "writer" may also insert, change and delete, and "owner" may do everything, and "other", where none of
// them has any right. Tables "t" (two records) and "t3" (one) are in data, "secret" (one) in other.
class RequestGuardsTest : public server_test::ServerFixture {
 protected:
  // The folders are placed so that the names tried below lead to real places. From dbs\data,
  // "../other/secret" is the table in the neighbouring database and "../../x" would be a file
  // directly in Root. Both lie below Root, so a file written there shows up in FilesBelow.
  RequestGuardsTest() {
    Root = "C:\\guard_" + std::to_string(getpid()) + "\\";
    Data = Root + "dbs\\data\\";
    Other = Root + "dbs\\other\\";
    ForceDirectories(Data);
    ForceDirectories(Other);
    InstallDataTableFactory();
    InstallRemoteChannels();
    MakeServer();
    TConfiguration& config = Server->Configuration();
    bool failed = false;
    config.AddDatabase("data", "", Data, failed);
    config.AddDatabase("other", "", Other, failed);
    config.AddUser("reader", "pw", "", false, 100);
    config.AddUser("writer", "pw", "", false, 100);
    config.AddUser("owner", "pw", "", false, 100);
    config.AddDatabaseUser("data", "reader", kReadRight);
    config.AddDatabaseUser("data", "writer", kReadRight | kRecordWriteRights);
    config.AddDatabaseUser("data", "owner", TConfiguration::GetAllRights());
    // The tables are made through a local session that works on the folders directly, so their
    // setup does not depend on the users' rights or on the server's checks of names.
    Local = Engine.CreateSession();
    MakeTable(Local->OpenDataDirectory("data", Data), "t", {1, 2});
    MakeTable(Local->OpenDataDirectory("data", Data), "t3", {7});
    MakeTable(Local->OpenDataDirectory("other", Other), "secret", {42});
  }
  // The server and the sessions go before the folder, so their files are no longer in use when it
  // is removed. A failed removal is ignored, since a destructor should not throw.
  ~RequestGuardsTest() override {
    Server.reset();
    Engine.FreeSessions();
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(Root), ignored);
  }

  // A table of one integer field Id holding Ids.
  void MakeTable(TDataDirectory* Database, const AnsiString& Name, const std::vector<Integer>& Ids) {
    std::vector<TFieldDescriptor> fields{Field(1, "Id", ftInteger)};
    // The list has its full number of slots, all left at their defaults, and the count of 0 passed
    // below means no secondary index is defined.
    std::vector<TIndexDescriptor> indexes(kIndexSlotCount);
    TDataCursor checker(Database);
    checker.SetTableName(Name);
    checker.ValidateTableDefinition(0, false, "", indexes.data(), 0, fields.data(), 1, 512, 4096);
    TTableDefinition definition;
    definition.FieldDefinitions = fields;
    definition.IndexDescriptors = indexes;
    definition.IndexPageSize = 4096;
    definition.BlobBlockSize = 512;
    TDataTable(Database, Name, Name).CreateTable(definition);
    TDataCursor cursor(Database);
    cursor.SetTableName(Name);
    cursor.OpenCursor();
    for (Integer id : Ids) {
      // A new zero-filled buffer for each id, so nothing of the previous record is carried into
      // the next.
      std::vector<Byte> record(cursor.RecordSize);
      cursor.PutField(1, record.data(), false, false, &id);
      cursor.AppendRecord(record.data(), false, false, false, false, true);
    }
    cursor.CloseCursor(true);
  }

  // Our own client, logged in as User, with "data" open.
  TDataDirectory* RemoteData(const AnsiString& User) {
    // Uses the project's own client instead of hand-made packets, so a test gets a TDataCursor to
    // append with. The session belongs to Engine and is freed in the destructor.
    TDataSession* remote = Engine.CreateSession();
    remote->SetRemote(true);
    PointAt(*remote);
    remote->RemoteUser = User;
    remote->RemotePassword = "pw";
    remote->Connect();
    remote->Login();
    return remote->OpenDataDirectory("data", "");
  }

  // Appends a record to t through Cursor; the engine code it meets, 0 when none.
  static Integer Append(TDataCursor& Cursor, Integer Id) {
    // EngineErrorCode turns the exception of a refused append into a number, so the caller can
    // compare it and go on.
    return cursor_test::EngineErrorCode([&] {
      std::vector<Byte> record(Cursor.RecordSize);
      Cursor.PutField(1, record.data(), false, false, &Id);
      Cursor.AppendRecord(record.data(), false, false, false, false, true);
    });
  }

  // A file that cannot be opened reads as an empty string, just like an empty file. Callers that
  // care about the difference use FileExists or first check that the contents are not empty.
  std::string FileOf(const AnsiString& Name) {
    std::ifstream in(HostPath(Data + Name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  AnsiString Root;
  AnsiString Data;
  AnsiString Other;
  TDataSession* Local = nullptr;
};

// Tries 8 names in 20 requests, 160 combinations, and then SQL statements with similar names. The
// client is "owner", who holds all rights on "data", so a refusal cannot come from a missing
// right.
TEST_F(RequestGuardsTest, NamesFromTheWireNeverReachAFileOutsideTheirDatabase) {
  // Taken when the fixture's tables are in place and before the first request. Files in the folder
  // of "data" are left out, as requests may change those.
  const std::map<std::string, std::string> outside = FilesBelow(Root, Data);
  THostileClient client(Engine, Port(), "owner");
  // A statement with a result, for the request that saves it under a name.
  ASSERT_EQ(0, client.Exchange(kCreateStatement, {IntegerItem(client.Database)}));
  const Integer statement = client.Client.Packet().ReadReplyInteger();
  const std::string select = "SELECT * FROM t";
  // The text is preceded by its length, here 15 for the select.
  ASSERT_EQ(0, client.Exchange(kPrepareStatement, {IntegerItem(statement), IntegerItem(static_cast<Integer>(select.size())),
                                                   select, ByteItem(0), IntegerItem(-1), IntegerItem(1), IntegerItem(1)}));
  ASSERT_EQ(0, client.Exchange(kExecuteStatement, {IntegerItem(statement), WordItem(0), ByteItem(0), ByteItem(0),
                                                   ByteItem(0), ByteItem(0)}));

  // The names cover both kinds of slash, climbing one and two folders, a subfolder, a drive
  // prefix, the parent alone and two control characters. The one with a zero byte needs its length
  // of 3 given: without it the string would end at that byte and become "t", a valid table name.
  // In the last, the escape stops before x, which is not a hex digit.
  const std::vector<std::string> names = {
      "../other/secret", "..\\other\\secret", "../../x", "sub/x", "C:x", "..", std::string("t\0x", 3), "t\x01x"};
  // Each request that takes a name, with the name in its place; Open is a cursor open on t, Closed a closed one.
  struct TCase {
    const char* Request;
    Word Code;
    // A function and not a ready list, because the cursors are new for each combination and the
    // name changes too.
    std::function<TItems(Integer Open, Integer Closed, const std::string& Name)> Items;
  };
  const Integer db = client.Database;
  const std::vector<TCase> cases = {
      {"open", REQUEST_OPENCURSOR, [](Integer, Integer C, const std::string& N) {
         return TItems{IntegerItem(C), N, ByteItem(0), ByteItem(0)}; }},
      {"data header", REQUEST_GETDATAHEADER, [](Integer, Integer C, const std::string& N) {
         return TItems{IntegerItem(C), N}; }},
      {"exists", REQUEST_TABLEEXISTS, [db](Integer, Integer, const std::string& N) {
         return TItems{IntegerItem(db), N}; }},
      {"create", REQUEST_CREATETABLE, [](Integer, Integer C, const std::string& N) {
         return Joined(Joined({IntegerItem(C), N, ByteItem(0)}, TableOptions()),
                       Joined({ByteItem(1)}, OneFieldDefinition())); }},
      {"alter", REQUEST_ALTERTABLE, [](Integer, Integer C, const std::string& N) {
         return Joined(Joined({IntegerItem(C), N}, TableOptions()),
                       Joined({ByteItem(1), ByteItem(0), ByteItem(0)}, OneFieldDefinition())); }},
      {"repair", REQUEST_REPAIRTABLE, [](Integer, Integer C, const std::string& N) {
         return TItems{IntegerItem(C), N, ByteItem(0), ByteItem(0), ByteItem(0), ByteItem(0), ByteItem(0)}; }},
      {"upgrade", REQUEST_UPGRADETABLE, [](Integer, Integer C, const std::string& N) {
         return TItems{IntegerItem(C), N, ByteItem(0), ByteItem(0)}; }},
      {"optimize", REQUEST_OPTIMIZETABLE, [](Integer, Integer C, const std::string& N) {
         return TItems{IntegerItem(C), N, "", ByteItem(1), ByteItem(0)}; }},
      {"delete", REQUEST_DELETETABLE, [](Integer, Integer C, const std::string& N) {
         return TItems{IntegerItem(C), N}; }},
      {"rename from", REQUEST_RENAMETABLE, [](Integer, Integer C, const std::string& N) {
         // Here and in the next case one of the two names is a good one, "moved" or "t3", so the
         // refusal has to come from the other.
         return TItems{IntegerItem(C), N, "moved"}; }},
      {"rename to", REQUEST_RENAMETABLE, [](Integer, Integer C, const std::string& N) {
         return TItems{IntegerItem(C), "t3", N}; }},
      {"copy to", REQUEST_COPYTABLE, [](Integer O, Integer, const std::string& N) {
         return TItems{IntegerItem(O), "", N, ByteItem(1), ByteItem(0)}; }},
      {"export to", REQUEST_EXPORTTABLE, [](Integer O, Integer, const std::string& N) {
         return Joined({IntegerItem(O)}, Transfer(N)); }},
      {"import from", REQUEST_IMPORTTABLE, [](Integer O, Integer, const std::string& N) {
         return Joined({IntegerItem(O)}, Transfer(N)); }},
      {"transaction over", REQUEST_STARTTRANS, [db](Integer, Integer, const std::string& N) {
         // The 1 is the number of table names that follow, so N is read as the one table of the
         // transaction.
         return TItems{IntegerItem(db), IntegerItem(1), N}; }},
      {"backup of", REQUEST_BACKUP, [db](Integer, Integer, const std::string& N) {
         // A list of table names is preceded by its count. Here the file name is good and the
         // count of 1 is followed by N; in the next case N is the file and the count is 0, so no
         // table name follows.
         return TItems{IntegerItem(db), "all.bak", "", ByteItem(0), IntegerItem(1), N, ByteItem(0), ByteItem(0)}; }},
      {"backup to", REQUEST_BACKUP, [db](Integer, Integer, const std::string& N) {
         return TItems{IntegerItem(db), N, "", ByteItem(0), IntegerItem(0), ByteItem(0), ByteItem(0)}; }},
      {"backup info of", REQUEST_BACKUPINFO, [db](Integer, Integer, const std::string& N) {
         return TItems{IntegerItem(db), N}; }},
      {"restore from", REQUEST_RESTORE, [db](Integer, Integer, const std::string& N) {
         return TItems{IntegerItem(db), N, IntegerItem(0), ByteItem(0), ByteItem(0)}; }},
      {"save result as", REQUEST_SAVERESULT, [statement](Integer, Integer, const std::string& N) {
         // Works on the statement that was executed once at the top; its handle is captured by
         // value and serves each name.
         return TItems{IntegerItem(statement), N, "", ByteItem(0)}; }},
  };
  for (const std::string& name : names) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Request) + " " + name);
      // Both cursors are made afresh for each combination, so what one request did to its cursor
      // cannot influence the next.
      const Integer open = client.OpenCursor("t");
      const Integer closed = client.NewCursor();
      // The exact code is required. A refusal for another reason, such as a table that does not
      // exist, would mean the name had got past the check.
      EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(c.Code, c.Items(open, closed, name)));
      // Had a transaction been started after all, it would stay open and disturb the cases that
      // follow. Normally there is none, so the reply is not looked at.
      client.Exchange(REQUEST_ROLLBACKTRANS, {IntegerItem(db)});
      client.FreeCursor(open);
      client.FreeCursor(closed);
    }
  }
  // The same names in the statements the server runs for the client.
  for (const char* sql : {"SELECT * FROM \"../other/secret\"", "INSERT INTO \"../other/secret\" VALUES (9)",
                                 "DELETE FROM \"../other/secret\"", "DROP TABLE \"../other/secret\"",
                                 "CREATE TABLE \"../../x\" (Id INTEGER)", "RENAME TABLE t TO \"../other/moved\"",
                                 "EXPORT TABLE t TO \"../../x.txt\"", "IMPORT TABLE t FROM \"../other/secret.dat\"",
                                 "START TRANSACTION WITH \"../other/secret\""}) {
    SCOPED_TRACE(sql);
    // Through SQL a refusal with whatever code will do, unlike the single code demanded of the
    // requests above.
    EXPECT_NE(0, client.RunSql(sql));
    client.Exchange(REQUEST_ROLLBACKTRANS, {IntegerItem(db)});
  }
  EXPECT_EQ(outside, FilesBelow(Root, Data)) << "nothing outside the database's folder changed";
  // Table t has been the target of deletes by bad names and of a refused RENAME. Opening it and
  // moving to its start on the same connection shows that the table and the connection have both
  // survived.
  const Integer t = client.OpenCursor("t");
  ASSERT_NE(0, t);
  EXPECT_EQ(0, client.Exchange(REQUEST_SETTOBEGIN, {IntegerItem(t)}));
}

// Table files are told by their names, so they are refused for reader and writer alike. For other
// files it matters whether the target exists: "reader" may create one but not replace one,
// "writer" may do both.
TEST_F(RequestGuardsTest, AnExportNeverOverwritesATableFileAndReplacesAFileOnlyForAWriter) {
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before the server looks at it.
  std::ofstream(HostPath(Data + "notes.txt")) << "keep";
  const std::string t3Data = FileOf("t3.dat");
  const std::string t3Index = FileOf("t3.idx");
  // FileOf gives an empty string for a missing file; without this check the comparison at the end
  // could match two empty strings and prove nothing.
  ASSERT_FALSE(t3Data.empty());
  THostileClient reader(Engine, Port(), "reader");
  THostileClient writer(Engine, Port(), "writer");
  // Among the refused names, t9.blb and t3.jnl do not exist and T3.DAT differs in case, so neither
  // existence nor spelling in capitals lets a table file through. The row for fresh.txt appears
  // once because after it the file exists, and a second export by "reader" would be a replacement.
  const struct {
    THostileClient* Client;
    const char* Target;
    Word Reply;
  } cases[] = {
      {&reader, "t3.dat", kTableAccessCode},     {&reader, "T3.DAT", kTableAccessCode},
      {&reader, "t3.idx", kTableAccessCode},     {&reader, "t9.blb", kTableAccessCode},
      {&reader, "t3.jnl", kTableAccessCode},     {&reader, "rovada.lck", kTableAccessCode},
      {&reader, "notes.txt", ROVADA_REMOTENOTAUTH}, {&reader, "fresh.txt", 0},
      {&writer, "t3.dat", kTableAccessCode},     {&writer, "notes.txt", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    const Integer cursor = c.Client->OpenCursor("t");
    ASSERT_NE(0, cursor);
    EXPECT_EQ(c.Reply, c.Client->Exchange(REQUEST_EXPORTTABLE, Joined({IntegerItem(cursor)}, Transfer(c.Target))));
    c.Client->FreeCursor(cursor);
  }
  // The SQL statement takes its own way to the export, so the targets are tried again there with
  // the same outcome: three refusals for "reader" and a replacement allowed for "writer".
  EXPECT_NE(0, reader.RunSql("EXPORT TABLE t TO \"t3.dat\""));
  EXPECT_NE(0, reader.RunSql("EXPORT TABLE t TO \"t3.idx\""));
  EXPECT_NE(0, reader.RunSql("EXPORT TABLE t TO \"notes.txt\""));
  EXPECT_EQ(0, writer.RunSql("EXPORT TABLE t TO \"notes.txt\""));
  // Nor does a backup, whose file is replaced too.
  THostileClient owner(Engine, Port(), "owner");
  // "owner" holds all rights, so it is the name of the target that is refused here.
  EXPECT_EQ(kTableAccessCode, owner.Exchange(REQUEST_BACKUP, {IntegerItem(owner.Database), "t3.dat", "", ByteItem(0),
                                                              IntegerItem(1), "t", ByteItem(0), ByteItem(0)}));

  // Compares all bytes of both files, which would also reveal an export that was refused after it
  // had begun to write.
  EXPECT_EQ(t3Data, FileOf("t3.dat"));
  EXPECT_EQ(t3Index, FileOf("t3.idx"));
  // These two did not exist before, so a refused export must not leave even an empty file under
  // their names.
  EXPECT_FALSE(FileExists(Data + "t9.blb"));
  EXPECT_FALSE(FileExists(Data + "t3.jnl"));
  EXPECT_NE("keep", FileOf("notes.txt"));
  EXPECT_FALSE(FileOf("fresh.txt").empty());
  // The table whose files were the targets must still open and take a position.
  const Integer t3 = reader.OpenCursor("t3");
  ASSERT_NE(0, t3);
  EXPECT_EQ(0, reader.Exchange(REQUEST_SETTOBEGIN, {IntegerItem(t3)}));
}

// Each request of a reader that would make a writer's append wait or fail is refused; a writer's own are not.
TEST_F(RequestGuardsTest, LocksAndTransactionsThatStopOthersNeedAWriteRight) {
  // The appends come from a session of their own, apart from the reader's connection, so a lock
  // that the reader was given by mistake would stand in their way.
  TDataDirectory* writerData = RemoteData("writer");
  TDataCursor writes(writerData);
  writes.SetTableName("t");
  writes.OpenCursor();
  THostileClient reader(Engine, Port(), "reader");
  const Integer cursor = reader.OpenCursor("t");
  ASSERT_NE(0, cursor);
  // A zero-filled buffer of the table's record size, sent as the record bytes of the record lock
  // request.
  std::vector<Byte> record(writes.RecordSize);
  const struct {
    const char* Request;
    // Send is a function so that the request goes out inside the loop, right before the append
    // that tests its effect. Plain results in the table would have sent all requests before the
    // first append.
    std::function<Word()> Send;
  } cases[] = {
      {"table lock", [&] { return reader.Exchange(REQUEST_LOCKTABLE, {IntegerItem(cursor)}); }},
      {"transaction", [&] { return reader.Exchange(REQUEST_STARTTRANS, {IntegerItem(reader.Database), IntegerItem(0)}); }},
      {"transaction over t", [&] {
         return reader.Exchange(REQUEST_STARTTRANS, {IntegerItem(reader.Database), IntegerItem(1), std::string("t")}); }},
      {"record lock", [&] {
         // The items are the cursor, its position before the first record, the record bytes and
         // last the flag that asks for the lock.
         return reader.Exchange(REQUEST_GETCURRECORD,
                                Joined(Joined({IntegerItem(cursor)}, kStart),
                                       {std::string(reinterpret_cast<char*>(record.data()), record.size()), ByteItem(1)})); }},
      {"exclusive open", [&] {
         // Uses t3, which no cursor in this test holds open. Table t is open in both clients, so
         // an exclusive open of it could be refused for that reason instead of the missing right.
         return reader.Exchange(REQUEST_OPENCURSOR, {IntegerItem(reader.NewCursor()), std::string("t3"), ByteItem(1),
                                                     ByteItem(0)}); }},
      {"SQL transaction", [&] { return reader.RunSql("START TRANSACTION"); }},
      {"SQL exclusive read", [&] { return reader.RunSql("SELECT * FROM t EXCLUSIVE"); }},
      {"SQL exclusive export", [&] { return reader.RunSql("EXPORT TABLE t EXCLUSIVE TO \"e.txt\""); }},
  };
  // Incremented before each use, so the 8 cases append 11 to 18 and the last append of the test is
  // 19.
  Integer id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Request);
    // Stops before the writer would wait for a lock that should never have been given.
    ASSERT_EQ(ROVADA_REMOTENOTAUTH, c.Send());
    // A refusal code alone would not show whether a lock was left behind; the append has to go
    // through as well.
    EXPECT_EQ(0, Append(writes, ++id));
  }
  EXPECT_EQ(0, reader.Exchange(REQUEST_SETTOBEGIN, {IntegerItem(cursor)})) << "the reader still reads";

  // A writer locks and starts transactions as before.
  THostileClient writer(Engine, Port(), "writer");
  const Integer own = writer.OpenCursor("t");
  // The locks and transactions of this client are ended one by one, since the session behind
  // writes is a separate one, even though it has the same user, and would be held up by them.
  EXPECT_EQ(0, writer.Exchange(REQUEST_LOCKTABLE, {IntegerItem(own)}));
  EXPECT_EQ(0, writer.Exchange(REQUEST_UNLOCKTABLE, {IntegerItem(own)}));
  EXPECT_EQ(0, writer.Exchange(REQUEST_STARTTRANS, {IntegerItem(writer.Database), IntegerItem(0)}));
  EXPECT_EQ(0, writer.Exchange(REQUEST_ROLLBACKTRANS, {IntegerItem(writer.Database)}));
  // The same through SQL. The ROLLBACK has to come before the last append, or the open transaction
  // would stand in its way.
  EXPECT_EQ(0, writer.RunSql("START TRANSACTION"));
  EXPECT_EQ(0, writer.RunSql("ROLLBACK"));
  // Succeeds only if the unlock and both rollbacks have really released the table.
  EXPECT_EQ(0, Append(writes, ++id));
}

}  // namespace request_guards_test
