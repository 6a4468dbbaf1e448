// Hostile clients against rovada-server running as a process of its own: clients that close things out of
// order, nest call-backs, name files outside their database, ask for locks they have no right to, guess
// passwords, never log in or trickle their packets, and clients that leave inside their transaction, killed,
// closing or falling silent. After each the program still runs and serves; killed without warning and started
// again it keeps every acknowledged write. The program runs with short time-outs, set by its import text and
// options.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cmake/test_child.h"
#include "db/cursor/data_table.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/server/program/server_process_test_support.h"
#include "db/server/server_test_support.h"
#include "db/server/server_thread.h"
#include "db/storage/engine_error.h"
#include "platform/mailnet/testing/test_server_support.h"

namespace {

using server_program_test::EngineErrorCodeOf;
using server_program_test::LoggedIn;
using server_program_test::RecordCount;
using server_program_test::RunStatement;
using server_program_test::TServerProcess;
using server_test::ByteItem;
using server_test::IntegerItem;
using server_test::TItems;
using server_test::TRawClient;
using TClock = std::chrono::steady_clock;

constexpr const char* kChildVariable = "TAVELIN_SERVER_PROGRAM_PORT";

Integer MillisecondsSince(TClock::time_point Start) {
  return static_cast<Integer>(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count());
}

// A client that speaks the packets by hand, logged in as User.
struct THostile {
  THostile(TDataEngine& Engine, Integer Port, const AnsiString& User, const AnsiString& Password)
      : Client(Engine, Port) {
    EXPECT_NE(0u, Client.Connect());
    EXPECT_EQ(0, Client.Login(User, Password));
  }
  Word Exchange(Word Code, const TItems& Items) { return Client.Exchange(Code, Items); }
  Integer Reply() { return Client.Packet().ReadReplyInteger(); }
  Integer OpenDatabase(const std::string& Name) {
    EXPECT_EQ(0, Exchange(REQUEST_OPENDATADIR, {Name, ByteItem(0)}));
    return Reply();
  }
  // The reply code of opening Table on a new cursor of Database; the cursor's handle in Cursor.
  Word OpenCursor(Integer Database, const std::string& Table, Integer& Cursor) {
    EXPECT_EQ(0, Exchange(REQUEST_CREATECURSOR, {IntegerItem(Database)}));
    Cursor = Reply();
    return Exchange(REQUEST_OPENCURSOR, {IntegerItem(Cursor), Table, ByteItem(0), ByteItem(0)});
  }
  Word RunSql(Integer Database, const std::string& Sql) { return Client.RunSql(Database, Sql); }

  TRawClient Client;
};

// The position a client sends before it has moved: an empty key, before the first record.
TItems AtStart(Integer Cursor) { return {IntegerItem(Cursor), std::string(4, '\0'), ByteItem(1), ByteItem(0)}; }

// "owner" may do anything in "data" and "other", "reader" only read "data", "nobody" has no right on any
// database but the in-memory one of each session, and "victim" is the user whose password is guessed.
// Idle connections go after 2 s, dead sessions are looked at every second, and one holding locks goes after
// a second.
class ServerProgramHostileTest : public server_program_test::ProgramFixture {
 protected:
  ServerProgramHostileTest() {
    ImportText("user owner ownerpw\n"
               "user reader readerpw\n"
               "user nobody nobodypw\n"
               "user victim victimpw\n"
               "database data dbs/data\n"
               "database other dbs/other\n"
               "rights data owner all\n"
               "rights other owner all\n"
               "rights data reader read\n"
               "setting MaxConnections 50\n"
               "setting ConnectTimeout 2\n"
               "setting DeadSessionInterval 1\n");
  }
  std::unique_ptr<TServerProcess> StartServer(bool Import) {
    return Start(Import, {"--dead-session-lock-expiration", "1"});
  }

  // The program still runs, and a new client logs in and reads the visits it was told of.
  void ExpectServing(TServerProcess& Process, Integer Port, Integer Visits) {
    ASSERT_TRUE(Process.Running()) << Process.Output() << Process.ErrorText();
    EXPECT_EQ(Visits, RecordCount(Data(Port, "reader", "readerpw"), "visits"));
  }
};

TEST_F(ServerProgramHostileTest, HostileClientsNeitherEndTheProgramNorReachPastTheirRights) {
  auto process = StartServer(true);
  const Integer port = process->Port();
  ASSERT_NE(0, port) << process->Output() << process->ErrorText();
  TDataDirectory* owner = Data(port, "owner", "ownerpw");
  Run(owner, "CREATE TABLE visits (Id INTEGER, Kcal INTEGER)");
  for (Integer id = 1; id <= 5; ++id) Run(owner, "INSERT INTO visits VALUES (" + std::to_string(id) + ", 0)");
  TDataDirectory* other = LoggedIn(Engine, port, "owner", "ownerpw")->OpenDataDirectory("other", "");
  Run(other, "CREATE TABLE secret (Id INTEGER)");
  Run(other, "INSERT INTO secret VALUES (42)");

  {
    SCOPED_TRACE("a cursor left on a closed database, then a request on it, a logout or a dropped connection");
    for (int end = 0; end < 3; ++end) {
      THostile nobody(Engine, port, "nobody", "nobodypw");
      const Integer memory = nobody.OpenDatabase("Memory");
      ASSERT_EQ(0, nobody.RunSql(memory, "CREATE TABLE t (Id INTEGER)"));
      Integer cursor = 0;
      ASSERT_EQ(0, nobody.OpenCursor(memory, "t", cursor));
      ASSERT_EQ(0, nobody.Exchange(REQUEST_CLOSEDATADIR, {IntegerItem(memory)}));
      if (end == 0) {
        EXPECT_EQ(ROVADA_REMOTEINVREQUEST, nobody.Exchange(REQUEST_SETTOBEGIN, AtStart(cursor)));
        EXPECT_EQ(ROVADA_REMOTEINVREQUEST, nobody.Exchange(REQUEST_FREECURSOR, {IntegerItem(cursor)}));
      } else if (end == 1) {
        nobody.Client.Send(REQUEST_LOGOUT, {});
        EXPECT_TRUE(nobody.Client.ClosedByServer());
      }
    }
    ExpectServing(*process, port, 5);
  }
  {
    SCOPED_TRACE("an encrypted table opened again and again inside its password call-back");
    THostile nobody(Engine, port, "nobody", "nobodypw");
    const Integer memory = nobody.OpenDatabase("Memory");
    ASSERT_EQ(0, nobody.RunSql(memory, "CREATE TABLE k (Id INTEGER, ENCRYPTED WITH 'kome')"));
    ASSERT_EQ(0, nobody.Exchange(REQUEST_DELALLPASSWORDS, {}));
    Integer waiting = 0;
    Word last = 0;
    for (Integer i = 0; i < 3 * kMaxCallbackDepth; ++i) {
      Integer cursor = 0;
      last = nobody.OpenCursor(memory, "k", cursor);
      if (last != ROVADA_REMOTECALLBACK) break;
      ++waiting;
    }
    EXPECT_EQ(ROVADA_REMOTECALLBACKERR, last);
    EXPECT_EQ(kMaxCallbackDepth, waiting);
    ExpectServing(*process, port, 5);
  }
  {
    SCOPED_TRACE("a reader's names outside its database, its export onto a table file, its locks");
    THostile reader(Engine, port, "reader", "readerpw");
    const Integer data = reader.OpenDatabase("data");
    Integer cursor = 0;
    for (const char* name : {"../other/secret", "..\\other\\secret", "../../x", "C:x", ".."}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ROVADA_REMOTEINVREQUEST, reader.OpenCursor(data, name, cursor));
      EXPECT_NE(0, reader.RunSql(data, std::string("SELECT * FROM \"") + name + "\""));
    }
    EXPECT_NE(0, reader.RunSql(data, "EXPORT TABLE visits TO \"visits.dat\""));
    EXPECT_NE(0, reader.RunSql(data, "EXPORT TABLE visits TO \"visits.idx\""));
    ASSERT_EQ(0, reader.OpenCursor(data, "visits", cursor));
    EXPECT_EQ(ROVADA_REMOTENOTAUTH, reader.Exchange(REQUEST_LOCKTABLE, {IntegerItem(cursor)}));
    EXPECT_EQ(ROVADA_REMOTENOTAUTH, reader.Exchange(REQUEST_STARTTRANS, {IntegerItem(data), IntegerItem(0)}));
    EXPECT_EQ(ROVADA_REMOTENOTAUTH, reader.RunSql(data, "START TRANSACTION"));
    // The writer is not held up by any of it.
    Run(owner, "INSERT INTO visits VALUES (6, 0)");
    ExpectServing(*process, port, 6);
    EXPECT_EQ(1, RecordCount(other, "secret"));
  }
  {
    SCOPED_TRACE("connections that never log in, a 64 MB announcement and a request trickled a byte at a time");
    std::vector<std::unique_ptr<TRawClient>> squatters;
    for (int i = 0; i < 5; ++i) {
      squatters.push_back(std::make_unique<TRawClient>(Engine, port));
      ASSERT_NE(0u, squatters.back()->Connect());
    }
    // A legitimate client is served beside them: only logins count against MaxConnections.
    ExpectServing(*process, port, 6);
    TRawClient announcer(Engine, port);
    ASSERT_NE(0u, announcer.Connect());
    std::vector<Byte> header = announcer.Build(REQUEST_LOGIN, {});
    header.resize(20);
    const Integer announced = 64 * 1024 * 1024;
    std::memcpy(&header[16], &announced, 4);
    announcer.SendBytes(header);
    EXPECT_TRUE(announcer.ClosedWithin(1000));

    THostile trickler(Engine, port, "reader", "readerpw");
    const std::vector<Byte> packet = trickler.Client.Build(REQUEST_SESSIONPARAMS, {std::string(200, 'x')});
    const TClock::time_point start = TClock::now();
    bool closed = false;
    for (size_t i = 0; i < packet.size() && !closed; ++i) {
      trickler.Client.SendBytes({packet[i]});
      closed = trickler.Client.ClosedWithin(100);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(MillisecondsSince(start), 6000);
    for (auto& squatter : squatters) EXPECT_TRUE(squatter->ClosedWithin(4000));
    EXPECT_FALSE(process->WaitForLine("Connection closed, no login within the time-out").empty());
  }
  {
    SCOPED_TRACE("password guessing");
    for (const char* guess : {"guess 1", "guess 2"}) {
      TRawClient guesser(Engine, port);
      ASSERT_NE(0u, guesser.Connect());
      EXPECT_EQ(ROVADA_REMOTEINVLOGIN, guesser.Login("victim", guess));
    }
    // Held up by the refusals, the right password is not even looked at for a while.
    TRawClient guesser(Engine, port);
    ASSERT_NE(0u, guesser.Connect());
    EXPECT_EQ(ROVADA_REMOTEINVLOGIN, guesser.Login("victim", "victimpw"));
    EXPECT_FALSE(process->WaitForLine("Login delayed after refused logins (user victim").empty()) << process->Output();
    ExpectServing(*process, port, 6);
  }

  // Killed without warning and started again, it keeps every acknowledged write and its configuration.
  process->Signal(SIGKILL);
  EXPECT_EQ(128 + SIGKILL, process->Wait());
  Engine.FreeSessions();
  process = StartServer(false);
  const Integer again = process->Port();
  ASSERT_NE(0, again) << process->Output() << process->ErrorText();
  ExpectServing(*process, again, 6);
  THostile reader(Engine, again, "reader", "readerpw");
  Integer cursor = 0;
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, reader.OpenCursor(reader.OpenDatabase("data"), "../other/secret", cursor));
  process->Signal(SIGTERM);
  EXPECT_EQ(0, process->Wait());
}

// Links planted in a database's folder, by whoever may write there, to another database's table and to files
// outside every database: the program follows none of them, for a table's open or creation, an export or a
// backup, and the files they point at are left as they were.
TEST_F(ServerProgramHostileTest, ALinkPlantedInADatabaseFolderLeadsNowhereOutsideIt) {
  namespace fs = std::filesystem;
  auto process = StartServer(true);
  const Integer port = process->Port();
  ASSERT_NE(0, port) << process->Output() << process->ErrorText();
  TDataDirectory* owner = Data(port, "owner", "ownerpw");
  Run(owner, "CREATE TABLE visits (Id INTEGER, Kcal INTEGER)");
  Run(owner, "INSERT INTO visits VALUES (1, 0)");
  TDataDirectory* other = LoggedIn(Engine, port, "owner", "ownerpw")->OpenDataDirectory("other", "");
  Run(other, "CREATE TABLE secret (Id INTEGER)");
  Run(other, "INSERT INTO secret VALUES (42)");
  const fs::path data = Folder / "dbs" / "data";
  for (const char* extension : {".dat", ".idx", ".blb"}) {
    const fs::path table = Folder / "dbs" / "other" / (std::string("secret") + extension);
    if (fs::exists(table)) fs::create_symlink(table, data / (std::string("lnk") + extension));
  }
  const auto contents = [](const fs::path& File) {
    std::ifstream in(File);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  THostile reader(Engine, port, "reader", "readerpw");
  const Integer readerData = reader.OpenDatabase("data");
  THostile writer(Engine, port, "owner", "ownerpw");
  const Integer writerData = writer.OpenDatabase("data");
  {
    SCOPED_TRACE("a table of another database");
    Integer cursor = 0;
    EXPECT_NE(0, reader.OpenCursor(readerData, "lnk", cursor));
    EXPECT_NE(0, reader.RunSql(readerData, "SELECT * FROM lnk"));
    EXPECT_NE(0, writer.RunSql(writerData, "INSERT INTO lnk VALUES (7)"));
    EXPECT_EQ(1, RecordCount(other, "secret"));
  }
  // A backup that fails answers false.
  const auto backup = [&](const std::string& Name) {
    const Word code = writer.Exchange(REQUEST_BACKUP, {IntegerItem(writerData), Name, "", ByteItem(0),
                                                       IntegerItem(1), "visits", ByteItem(0), ByteItem(0)});
    return code != 0 ? code : writer.Client.Packet().ReadReplyBytes() == std::vector<Byte>{1} ? 0 : 1;
  };
  const struct {
    const char* Name;
    const char* Link;
    bool Existing;  // the file it points at is there
    std::function<Word()> Write;
  } cases[] = {
      {"an export", "exp.txt", true, [&] { return writer.RunSql(writerData, "EXPORT TABLE visits TO \"exp.txt\""); }},
      {"a reader's export to a new file", "new.txt", false,
       [&] { return reader.RunSql(readerData, "EXPORT TABLE visits TO \"new.txt\""); }},
      {"a new table's index", "victim.idx", true,
       [&] { return writer.RunSql(writerData, "CREATE TABLE victim (Id INTEGER)"); }},
      {"a backup", "b.bak", true, [&] { return backup("b.bak"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path target = Folder / (std::string("outside_") + c.Link);
    if (c.Existing) std::ofstream(target) << "keep";
    fs::create_symlink(target, data / c.Link);
    EXPECT_NE(0, c.Write());
    EXPECT_EQ(c.Existing, fs::exists(target));
    EXPECT_EQ(c.Existing ? "keep" : "", contents(target));
  }
  // The database itself is served as before.
  ExpectServing(*process, port, 1);
  process->Signal(SIGTERM);
  EXPECT_EQ(0, process->Wait());
}

// Names from the wire that the host cannot hold as they are written: a byte CP932 lacks, which the host would
// spell "?" like any other such byte, and a name longer than a table's, which would be cut to another's. They
// are refused and make no file; a name just within the length still works.
TEST_F(ServerProgramHostileTest, ANameTheHostCannotHoldExactlyIsRefused) {
  namespace fs = std::filesystem;
  auto process = StartServer(true);
  const Integer port = process->Port();
  ASSERT_NE(0, port) << process->Output() << process->ErrorText();
  TDataDirectory* owner = Data(port, "owner", "ownerpw");
  Run(owner, "CREATE TABLE visits (Id INTEGER, Kcal INTEGER)");
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder / "dbs" / "data")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();
  THostile client(Engine, port, "owner", "ownerpw");
  const Integer data = client.OpenDatabase("data");
  const std::string lossy = "\x80\x80";
  for (const std::string& name : {lossy, std::string(61, 'a'), std::string(300, 'a'), std::string(5000, 'a')}) {
    SCOPED_TRACE(name.substr(0, 8) + "... of " + std::to_string(name.size()) + " bytes");
    EXPECT_NE(0, client.RunSql(data, "CREATE TABLE \"" + name + "\" (Id INTEGER)"));
    EXPECT_NE(0, client.RunSql(data, "SELECT * FROM \"" + name + "\""));
    if (name.size() <= 255) {
      Integer cursor = 0;
      EXPECT_NE(0, client.OpenCursor(data, name, cursor));
    }
  }
  EXPECT_NE(0, client.RunSql(data, "EXPORT TABLE visits TO \"" + lossy + ".txt\""));
  EXPECT_EQ(before, files());
  EXPECT_EQ(0, client.RunSql(data, "CREATE TABLE \"" + std::string(60, 'a') + "\" (Id INTEGER)"));
  EXPECT_EQ(0, client.RunSql(data, "SELECT * FROM \"" + std::string(60, 'a') + "\""));
  process->Signal(SIGTERM);
  EXPECT_EQ(0, process->Wait());
}

// The client of the tests below, in a process of its own: it logs in as "owner" at the port the variable
// names (with the parent's test CA on its second line), appends visit 100 inside a transaction, says so on
// descriptor 3 and waits to be killed.
TEST(ServerProgramChild, AppendsInsideATransactionUntilKilled) {
  const char* value = std::getenv(kChildVariable);
  if (value == nullptr) GTEST_SKIP() << "started by the killed-client test only";
  const std::string lines = value;
  InstallDataTableFactory();
  InstallRemoteChannels();
  TDataEngine engine;
  TDataSession* session = LoggedIn(engine, std::stoi(lines.substr(0, lines.find('\n'))), "owner", "ownerpw",
                                   lines.substr(lines.find('\n') + 1));
  TDataDirectory* data = session->OpenDataDirectory("data", "");
  data->StartTransaction(false);
  RunStatement(data, "INSERT INTO visits VALUES (100, 0)");
  ASSERT_EQ(1, ::write(3, "\n", 1));
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
}

// Starts the child above and kills it once it has appended; false when it never said so.
bool KillAClientInsideItsTransaction(Integer Port) {
  int ready[2], hold[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  if (pipe2(hold, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  posix_spawn_file_actions_adddup2(&actions, hold[0], 0);
  const pid_t child = StartChildTest("ServerProgramChild.AppendsInsideATransactionUntilKilled", kChildVariable,
                                     std::to_string(Port) + "\n" + TestCAFile(), &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  ::close(hold[0]);
  char byte = 0;
  pollfd item{ready[0], POLLIN, 0};
  const bool appended = child != 0 && ::poll(&item, 1, 20000) > 0 && ::read(ready[0], &byte, 1) == 1;
  if (child != 0) {
    ::kill(child, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, WaitForChildTest(child));
  }
  ::close(ready[0]);
  ::close(hold[1]);
  return appended;
}

// "owner" may do anything in "data". A connection that stays silent for 2 s is cut; dead sessions are swept
// every 30 s (the default), so what goes sooner goes by its own rule.
class ServerProgramGoneClientTest : public server_program_test::ProgramFixture {
 protected:
  ServerProgramGoneClientTest() {
    ImportText("user owner ownerpw\n"
               "database data dbs/data\n"
               "rights data owner all\n"
               "setting MaxConnections 20\n"
               "setting ConnectTimeout 2\n");
  }

  // Appends visit Id until the append goes through or BoundMs have passed: the milliseconds it took, -1 when
  // it never went through. (The server holds each try for a while, waiting for the lock.)
  Integer MillisecondsUntilAppended(TDataDirectory* Writer, Integer Id, Integer BoundMs) {
    const TClock::time_point start = TClock::now();
    while (MillisecondsSince(start) < BoundMs) {
      if (EngineErrorCodeOf([&] { Run(Writer, "INSERT INTO visits VALUES (" + std::to_string(Id) + ", 0)"); }) == 0)
        return MillisecondsSince(start);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }
};

// The system reports the connection ended by its client: the client is gone, and its session goes at once with
// its transaction, though the lock expiration is the default minute.
TEST_F(ServerProgramGoneClientTest, AClientGoneInsideItsTransactionGivesItsLocksUpAtOnce) {
  auto process = Start(true);
  const Integer port = process->Port();
  ASSERT_NE(0, port) << process->Output() << process->ErrorText();
  TDataDirectory* owner = Data(port, "owner", "ownerpw");
  Run(owner, "CREATE TABLE visits (Id INTEGER, Kcal INTEGER)");
  Run(owner, "INSERT INTO visits VALUES (1, 0)");
  Integer next = 2;
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "the client's process is killed" : "the client closes its connection");
    if (killed) {
      ASSERT_TRUE(KillAClientInsideItsTransaction(port)) << "the child appended inside its transaction";
    } else {
      THostile client(Engine, port, "owner", "ownerpw");
      const Integer data = client.OpenDatabase("data");
      ASSERT_EQ(0, client.Exchange(REQUEST_STARTTRANS, {IntegerItem(data), IntegerItem(0)}));
      ASSERT_EQ(0, client.RunSql(data, "INSERT INTO visits VALUES (100, 0)"));
      client.Client.Socket().Close();
    }
    // Well inside the minute the expiration would give a silent one. (An append may wait on the server for
    // the lock well past the bound, and then go through.)
    const Integer took = MillisecondsUntilAppended(owner, next, 20000);
    EXPECT_NE(-1, took) << process->Output();
    EXPECT_LT(took, 20000);
    EXPECT_FALSE(process->WaitForLine("Dead session removed (user owner").empty()) << process->Output();
    ++next;
    EXPECT_EQ(next - 1, RecordCount(owner, "visits")) << "visit 100 went with the gone client's transaction";
  }
  ASSERT_TRUE(process->Running());
  process->Signal(SIGTERM);
  EXPECT_EQ(0, process->Wait());
}

// A client that falls silent inside its transaction may be back: cut after ConnectTimeout, its session keeps
// the transaction for the lock expiration (2 s here), and no longer, whenever the next sweep comes.
TEST_F(ServerProgramGoneClientTest, ASilentClientKeepsItsLocksForTheExpirationAndNoLonger) {
  auto process = Start(true, {"--dead-session-lock-expiration", "2"});
  const Integer port = process->Port();
  ASSERT_NE(0, port) << process->Output() << process->ErrorText();
  TDataDirectory* owner = Data(port, "owner", "ownerpw");
  Run(owner, "CREATE TABLE visits (Id INTEGER, Kcal INTEGER)");
  THostile client(Engine, port, "owner", "ownerpw");
  const Integer data = client.OpenDatabase("data");
  ASSERT_EQ(0, client.Exchange(REQUEST_STARTTRANS, {IntegerItem(data), IntegerItem(0)}));
  ASSERT_EQ(0, client.RunSql(data, "INSERT INTO visits VALUES (100, 0)"));
  // From here on the client sends nothing, and its connection stays open.
  const Integer took = MillisecondsUntilAppended(owner, 1, 20000);
  ASSERT_NE(-1, took) << process->Output();
  // Not before the 2 s of ConnectTimeout and the 2 s of the expiration (less what the client's last request
  // took to be answered), and long before the sweep 30 s after the start.
  EXPECT_GE(took, 3000);
  EXPECT_LT(took, 15000);
  EXPECT_FALSE(process->WaitForLine("Dead session removed (user owner").empty()) << process->Output();
  EXPECT_EQ(1, RecordCount(owner, "visits"));
  ASSERT_TRUE(process->Running());
  process->Signal(SIGTERM);
  EXPECT_EQ(0, process->Wait());
}

}  // namespace
