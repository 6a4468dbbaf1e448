/*
 * Runs a real server on loopback and sends it the main port's session requests, checking reply
 * codes, log entries, session counts and the rights behind the requests. The fixture builds the
 * server from settings that a test changes first, and counts the ends of connections in a hook, so
 * a test can wait for work the server finishes on its own threads. Raw clients send single
 * handshake steps, malformed ones included, and turn each outcome into one number. One test
 * compares several hundred random steps with a small model of the session rules, and the last
 * drives the engine's own remote session through a cut connection.
 */
#include "db/server/session_requests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_connection.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/log_record.h"
#include "db/server/server_session.h"
#include "db/server/server_test_support.h"
#include "db/storage/data_directory.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

using server_test::kConnectionClosed;
using server_test::TRawClient;
using TItem = std::string;

// An item is the raw memory of the value, so the template argument decides its width in the
// request: Item<Byte>(9) is one byte, while Item<Integer>(9) is wider and is refused where a byte
// belongs. Name the type at each call, since a bare literal would be sent as an int.
template <typename T>
TItem Item(T Value) {
  return TItem(reinterpret_cast<const char*>(&Value), sizeof(T));
}

// The raw client with each handshake step answering its reply code, -1 when the server closed the connection
// instead; its steps hide the raw client's own, which answer less.
class TWireClient : public TRawClient {
 public:
  // Encrypted is what the connect and reconnect requests ask for; Wire is how the socket itself
  // talks. The two are independent: a TLS client may ask for no encryption and still pass where it
  // is required.
  TWireClient(TDataEngine& Engine, Integer Port, bool Encrypted, server_test::TWire Wire)
      : TRawClient(Engine, Port, Wire), FEncrypted(Encrypted) {}

  Integer Request(Word Code, const std::vector<TItem>& Items) {
    Exchange(Code, Items);
    return ReplyOrClosed();
  }
  // The defaults here match those of Reconnect, so a client that drops and comes back with default
  // arguments names the same client id and thread. 42800 is a version the server accepts; the
  // refusal table passes 39000 and 50000 for the ones it rejects.
  Integer Connect(const AnsiString& ClientId = "HOST-1", LongWord ClientThread = 7, Int64 Version = 42800) {
    TRawClient::Connect(FEncrypted, Version, ClientId, ClientThread);
    return ReplyOrClosed();
  }
  Integer Reconnect(LongWord Session, const AnsiString& ClientId = "HOST-1", LongWord ClientThread = 7) {
    TRawClient::Reconnect(Session, FEncrypted, ClientId, ClientThread);
    return ReplyOrClosed();
  }
  Integer Login(const AnsiString& User, const AnsiString& Password) {
    TRawClient::Login(User, Password);
    return ReplyOrClosed();
  }
  void Close() { Socket().Close(); }

 private:
  // Folds a closed connection into -1, so one comparison covers both outcomes. Tests that only ask
  // whether the connection still answers compare with -1 and accept a reply of any code.
  Integer ReplyOrClosed() const { return LastReply == kConnectionClosed ? -1 : LastReply; }
  bool FEncrypted;
};

// The cases of a table reach the fixture through a reference, so its helpers are public.
class SessionRequestsTest : public server_test::ServerFixture {
 public:
  SessionRequestsTest() {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    Folder = "C:\\srvhs_" + std::to_string(getpid()) + "\\";
    ForceDirectories(Folder);
    // One function serves both hooks, so the count says that a connection ended but not whether by
    // logout or by disconnect. It runs under the registry's lock and therefore does no more than
    // count and notify.
    auto ended = [this](TObject*, TObject*) {
      std::lock_guard<std::mutex> guard(FEndLock);
      ++SessionEnds;
      FEnded.notify_all();
    };
    Engine.SetServerLogoutHook(ended);
    Engine.SetServerDisconnectHook(ended);
    Settings.AdminPassword = "admin pw";
  }
  // The server goes first, because its threads may still call the hook, which uses this fixture's
  // members. The sessions are freed before their folder is removed, and the error code overload
  // keeps a failed removal from throwing out of the destructor.
  ~SessionRequestsTest() override {
    Server.reset();
    Engine.FreeSessions();
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(Folder), ignored);
  }

  // Settings is handed over here, so a test changes it before this call. Config() reaches through
  // Server and Client() asks for its port, so both are used only after it.
  void Start() { MakeServer(true, Settings); }
  TConfiguration& Config() { return Server->Configuration(); }
  // Takes Wire as it stands at the call; a test that switches protocols sets Wire before it makes
  // the client.
  std::unique_ptr<TWireClient> Client(bool Encrypted = false) {
    return std::make_unique<TWireClient>(Engine, Port(), Encrypted, Wire);
  }

  // A session's connection has ended when the server has detached it (its logout or disconnect event, which
  // the registry raises under its lock once the counts are down). Call Ends() before the step, then this.
  Integer Ends() {
    std::lock_guard<std::mutex> guard(FEndLock);
    return SessionEnds;
  }
  // Count is a total since the fixture began, not a number of further ends: read Ends() before the
  // step and pass that plus one. The test on the total means an end that came before the wait is
  // not missed. False after ten seconds without it.
  bool WaitForEnds(Integer Count) {
    std::unique_lock<std::mutex> lock(FEndLock);
    return FEnded.wait_for(lock, std::chrono::seconds(10), [&] { return SessionEnds >= Count; });
  }
  // Searches from the newest record back, so warnings logged earlier do not hide the one a test
  // has just caused. Without a warning the answer is an empty record, which then fails the
  // comparison of the message.
  TLogRecord LastWarning() {
    std::vector<TLogRecord> records = Log.Records();
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (it->EventType == kLogWarning) return *it;
    }
    return {};
  }

  TEngineServerSettings Settings;
  server_test::TWire Wire = server_test::TWire::Tls;
  AnsiString Folder;
  // Guards SessionEnds, which the server's threads raise while the test thread reads it.
  std::mutex FEndLock;
  std::condition_variable FEnded;
  Integer SessionEnds = 0;
};

// Each case gets its own server and configuration, does one refused step, and is checked for the
// reply code, the newest warning and what becomes of the connection.
TEST_F(SessionRequestsTest, EachRefusalHasItsReplyCodeAndLogEntry) {
  using TClients = std::vector<std::unique_ptr<TWireClient>>;
  struct TCase {
    const char* Name;
    bool EncryptedOnly;  // and the plain protocol, where a client may ask for no encryption
    std::function<void(TConfigSettings&)> Configure;
    // The number of connections Ann may have at once. With 1, a single logged-in client is enough
    // to have her next login or reconnect refused.
    Word AnnsLimit;
    // The step refused, on the last client; the clients before it stay open until the case ends.
    std::function<Integer(SessionRequestsTest&, TClients&)> Act;
    Word Code;
    Byte Category;
    const char* Message;
    // Refused connects and reconnects end the connection; a refused login leaves it open for
    // another try.
    bool Closes;
  };
  // The vector owns the clients through pointers, so the returned reference stays good when a
  // later client makes the vector grow. Cases rely on this when they hold one client while adding
  // another.
  auto fresh = [](SessionRequestsTest& T, TClients& Clients) -> TWireClient& {
    Clients.push_back(T.Client());
    return *Clients.back();
  };
  auto connected = [&](SessionRequestsTest& T, TClients& Clients) -> TWireClient& {
    TWireClient& client = fresh(T, Clients);
    EXPECT_EQ(0, client.Connect());
    return client;
  };
  auto loggedIn = [&](SessionRequestsTest& T, TClients& Clients, const AnsiString& ClientId) -> TWireClient& {
    TWireClient& client = fresh(T, Clients);
    EXPECT_EQ(0, client.Connect(ClientId));
    EXPECT_EQ(0, client.Login("Ann", "pw"));
    return client;
  };
  // A logged-in client whose connection broke: its session waits for a reconnect.
  auto dropped = [&](SessionRequestsTest& T, TClients& Clients, const AnsiString& ClientId) {
    TWireClient& client = loggedIn(T, Clients, ClientId);
    // Read before the close: the server may detach the session at once, and a count read
    // afterwards could already include that end, leaving the wait to run out.
    const Integer ends = T.Ends();
    client.Close();
    // Without this wait a reconnect could arrive while the server still holds the old connection,
    // and would be refused as a reconnect to a live session.
    EXPECT_TRUE(T.WaitForEnds(ends + 1));
    return client.SessionID;
  };
  auto defaults = [](TConfigSettings&) {};
  auto oneConnection = [](TConfigSettings& S) { S.MaxConnections = 1; };
  const TCase cases[] = {
      {"a 3.x client", false, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) { return fresh(T, C).Connect("HOST-1", 7, 39000); },
       ROVADA_REMOTEVERSION, kLogClientVersion, "Connection rejected, incorrect client version", true},
      {"a 5.x client", false, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) { return fresh(T, C).Connect("HOST-1", 7, 50000); },
       ROVADA_REMOTEVERSION, kLogClientVersion, "Connection rejected, incorrect client version", true},
      {"a plain connect where encryption is required", true, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) { return fresh(T, C).Connect(); },
       ROVADA_REMOTEENCRYPTREQ, kLogEncryptionRequired, "Connection rejected, encrypted connection required", true},
      {"a connect beyond MaxConnections", false, oneConnection, 5,
       [&](SessionRequestsTest& T, TClients& C) {
         // A connection counts towards the limit once it has logged in, so this client takes the
         // only place and the fresh connect is the one refused.
         loggedIn(T, C, "HOST-1");
         return fresh(T, C).Connect();
       },
       ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Connection rejected, max connections reached", true},
      // Connections that have not logged in are not counted: the limit is checked again at the login.
      {"a login beyond MaxConnections", false, oneConnection, 5,
       [&](SessionRequestsTest& T, TClients& C) {
         // Connects while nobody is logged in and so passes the first check. The HOST-2 client
         // then takes the only place, and the login of this one meets the second check.
         TWireClient& early = connected(T, C);
         loggedIn(T, C, "HOST-2");
         return early.Login("Ann", "pw");
       },
       ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Login rejected, max connections reached", false},
      {"a blocked address", false, [](TConfigSettings& S) { S.AuthorizedAddresses = {"10.*"}; }, 5,
       [&](SessionRequestsTest& T, TClients& C) { return fresh(T, C).Connect(); },
       ROVADA_REMOTEADDRESSBLOCK, kLogAddressBlocked, "Connection rejected, address is blocked", true},
      {"a wrong password", false, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) { return connected(T, C).Login("Ann", "PW"); },
       ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Invalid login", false},
      {"an unknown user", false, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) { return connected(T, C).Login("Bob", "pw"); },
       ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Invalid login", false},
      {"the default administrator without a configured password", false, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) { return connected(T, C).Login("Admin", ""); },
       ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Invalid login", false},
      {"a login while DenyLogins is set", false, [](TConfigSettings& S) { S.DenyLogins = 1; }, 5,
       [&](SessionRequestsTest& T, TClients& C) { return connected(T, C).Login("Ann", "pw"); },
       ROVADA_REMOTENOLOGIN, kLogLoginDenied, "Login denied", false},
      {"a user at the limit of his connections", false, defaults, 1,
       [&](SessionRequestsTest& T, TClients& C) {
         loggedIn(T, C, "HOST-1");
         return connected(T, C).Login("Ann", "pw");
       },
       ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Connection rejected, max user connections reached", false},
      {"a reconnect to an unknown session", false, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) { return fresh(T, C).Reconnect(12345); },
       ROVADA_REMOTECONNECT, kLogSessionNotFound, "Re-connection rejected, session not found", true},
      {"a reconnect from another client thread", false, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) {
         // The session belongs to HOST-1 and client thread 7. The reconnect gives the right number
         // and id but thread 8, and is answered just as an unknown session is.
         const LongWord session = dropped(T, C, "HOST-1");
         return fresh(T, C).Reconnect(session, "HOST-1", 8);
       },
       ROVADA_REMOTECONNECT, kLogSessionNotFound, "Re-connection rejected, session not found", true},
      {"a reconnect to a session whose connection is alive", false, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) {
         // This session is still attached, so the right number, id and thread are not enough to
         // take it over.
         TWireClient& owner = loggedIn(T, C, "HOST-1");
         const Integer code = fresh(T, C).Reconnect(owner.SessionID);
         // The client that owns the session keeps it and is served.
         EXPECT_NE(-1, owner.Login("Ann", "pw"));
         return code;
       },
       ROVADA_REMOTECONNECT, kLogSessionNotFound, "Re-connection rejected, session not found", true},
      {"a plain reconnect where encryption is required", true, defaults, 5,
       [&](SessionRequestsTest& T, TClients& C) { return fresh(T, C).Reconnect(1); },
       ROVADA_REMOTEENCRYPTREQ, kLogEncryptionRequired, "Re-connection rejected, encrypted connection required",
       true},
      {"a reconnect beyond MaxConnections", false, oneConnection, 5,
       [&](SessionRequestsTest& T, TClients& C) {
         // The session lookup would refuse this reconnect too, as no dropped session exists. The
         // expected code shows that the connection limit is checked before the lookup.
         loggedIn(T, C, "HOST-1");
         return fresh(T, C).Reconnect(1);
       },
       ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Re-connection rejected, max connections reached", true},
      {"a reconnect from a blocked address", false, [](TConfigSettings& S) { S.BlockedAddresses = {"127.*"}; }, 5,
       [&](SessionRequestsTest& T, TClients& C) { return fresh(T, C).Reconnect(1); },
       ROVADA_REMOTEADDRESSBLOCK, kLogAddressBlocked, "Re-connection rejected, address is blocked", true},
      {"a reconnect of a user at his limit", false, defaults, 1,
       [&](SessionRequestsTest& T, TClients& C) {
         // Dropping HOST-A gives back Ann's one connection, HOST-B then uses it, and the reconnect
         // finds its session but no connection left for the user.
         const LongWord session = dropped(T, C, "HOST-A");
         loggedIn(T, C, "HOST-B");
         return fresh(T, C).Reconnect(session, "HOST-A");
       },
       ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Connection rejected, max user connections reached", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A refusal for lack of encryption can only be had on the plain protocol, since a TLS
    // connection counts as encrypted whatever it asks for. Those cases therefore switch the server
    // and the client to plain together.
    Settings.EncryptedOnly = c.EncryptedOnly;
    Settings.PlainProtocol = c.EncryptedOnly;
    Wire = c.EncryptedOnly ? server_test::TWire::Plain : server_test::TWire::Tls;
    Start();
    ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, c.AnnsLimit));
    // The case edits a copy of the running configuration and hands it back whole, so settings it
    // does not name keep their values.
    TConfigSettings settings = Config().GetConfig();
    c.Configure(settings);
    Config().SetConfig(settings);
    // Drops what the setup logged, so the warning read below comes from the case's own steps.
    Log.Clear();
    TClients clients;
    EXPECT_EQ(c.Code, c.Act(*this, clients));
    TLogRecord warning = LastWarning();
    EXPECT_EQ(c.Category, warning.Category);
    EXPECT_EQ(c.Message, warning.Message);
    if (c.Closes) {
      EXPECT_TRUE(clients.back()->ClosedByServer());
    } else {
      // The refused client may try again on the same connection.
      EXPECT_NE(-1, clients.back()->Login("Ann", "pw"));
    }
    // Passwords must not reach the log, whatever the outcome; the messages of the whole case are
    // searched, not just the warning.
    for (const TLogRecord& line : Log.Records()) EXPECT_EQ(AnsiString::npos, line.Message.find("pw")) << line.Message;
    // The clients go before the server, and the server before its configuration file is deleted.
    // With the file left in place, the next case would start from this one's users and settings.
    clients.clear();
    Server.reset();
    ASSERT_TRUE(DeleteFile(ConfigFile + ".scf"));
  }
}

// Follows the count of refused logins on one connection up to kMaxRefusedLogins, then shows that
// one refusal fewer leaves the connection usable.
TEST_F(SessionRequestsTest, TheThirdRefusedLoginClosesTheConnection) {
  Start();
  ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
  auto client = Client();
  ASSERT_EQ(0, client->Connect());
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, client->Login("Ann", "guess 1"));
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, client->Login("Ann", "guess 2"));
  const Integer ends = Ends();
  // The third refusal is still answered with its code; the close comes after the reply.
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, client->Login("Ann", "guess 3"));
  EXPECT_TRUE(client->ClosedByServer());
  // The session without user ends with its connection.
  ASSERT_TRUE(WaitForEnds(ends + 1));
  EXPECT_EQ(0, Server->GetSessionCount());
  EXPECT_EQ(0, Config().UserConnectionCount("Ann"));

  // Two refusals and then, once their delay has passed, the right password: in.
  auto again = Client();
  ASSERT_EQ(0, again->Connect());
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, again->Login("Ann", "guess 1"));
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, again->Login("Ann", "guess 2"));
  // Moves the test's clock on instead of waiting. Refused logins hold up later ones of the same
  // user and address, so without this step even the right password would be turned away.
  Clock.AddSeconds(60);
  EXPECT_EQ(0, again->Login("Ann", "pw"));
  EXPECT_EQ(1, Config().UserConnectionCount("Ann"));
  // A second login on a logged-in session would count the user twice.
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, again->Login("Ann", "pw"));
  EXPECT_EQ(1, Config().UserConnectionCount("Ann"));
}

TEST_F(SessionRequestsTest, AnEncryptedClientPassesWhereEncryptionIsRequired) {
  Settings.EncryptedOnly = true;
  for (server_test::TWire wire : {server_test::TWire::Tls, server_test::TWire::Plain}) {
    const bool plain = wire == server_test::TWire::Plain;
    SCOPED_TRACE(plain ? "plain, asking for encryption" : "TLS, whatever the connect asks for");
    Settings.PlainProtocol = plain;
    Wire = wire;
    // The old server has to be gone before its configuration file is removed and a new one
    // started. The result of the removal is ignored because the first pass may find no file.
    Server.reset();
    std::remove((ConfigFile + ".scf").c_str());
    Start();
    ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
    // Only the plain client asks for encryption. The TLS client asks for none and must be accepted
    // all the same.
    auto client = Client(plain);
    ASSERT_EQ(0, client->Connect());
    // The connect reply: the session, the server version, the value 6 for a 4.23 client or later, the edition.
    EXPECT_EQ(kServerVersion, [&] {
      // The reply's items are read in sequence, so the version has to be taken before the value
      // and the text below. The client already holds the session number.
      Int64 version = 0;
      client->Packet().ReadReplyItem(&version, 8);
      return version;
    }());
    EXPECT_EQ(6, client->Packet().ReadReplyInteger());
    EXPECT_EQ(12u, client->Packet().ReadReplyText().size());
    EXPECT_EQ(0, client->Login("Ann", "pw"));
    // Six items of fixed widths: 1, 1, 1, 2, 1 and 2 bytes. The third is the lock retry count,
    // read back as 5 below to show that the request arrived whole through the cipher or TLS.
    EXPECT_EQ(0, client->Request(REQUEST_SESSIONPARAMS, {Item<Byte>(1), Item<Byte>(0), Item<Byte>(5),
                                                          Item<SmallInt>(200), Item<Byte>(1), Item<Word>(10)}));
    TServerSession* session = Server->FindSession(client->SessionID);
    ASSERT_NE(nullptr, session);
    EXPECT_TRUE(session->IsEncrypted);
    EXPECT_EQ(5, session->DataSession()->LockRetryCount());
  }
}

TEST_F(SessionRequestsTest, RequestsShortOfTheirItemsAreNotCarriedOut) {
  Start();
  ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
  auto client = Client();
  ASSERT_EQ(0, client->Connect());
  ASSERT_EQ(0, client->Login("Ann", "pw"));
  TDataSession* data = Server->FindSession(client->SessionID)->DataSession();
  // Kept to show that a refused request changes nothing. The bad requests below carry a retry
  // count of 9 in third place, so one applied in part would show.
  const Byte before = data->LockRetryCount();
  const struct {
    const char* Name;
    std::vector<TItem> Items;
  } cases[] = {
      {"one item short", {Item<Byte>(1), Item<Byte>(1), Item<Byte>(9), Item<SmallInt>(5), Item<Byte>(0)}},
      {"an item wider than its place", {Item<Byte>(1), Item<Byte>(1), Item<Integer>(9), Item<SmallInt>(5), Item<Byte>(0),
                                        Item<Word>(1)}},
      {"a lock protocol that does not exist", {Item<Byte>(1), Item<Byte>(1), Item<Byte>(9), Item<SmallInt>(5),
                                               Item<Byte>(7), Item<Word>(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client->Request(REQUEST_SESSIONPARAMS, c.Items));
    EXPECT_EQ(before, data->LockRetryCount());
  }
  // The block length of 4000 is far above the 520 of kMaxLoginBlockSize. The refusal must leave
  // the connection in step, which the next request on it proves.
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client->Request(REQUEST_LOGIN, {Item<Integer>(4000), TItem(4000, 1)}));
  // The same six items, now complete and each of its proper width, so the 9 that was refused above
  // is taken.
  EXPECT_EQ(0, client->Request(REQUEST_SESSIONPARAMS, {Item<Byte>(0), Item<Byte>(0), Item<Byte>(9), Item<SmallInt>(5),
                                                        Item<Byte>(0), Item<Word>(1)}));
  EXPECT_EQ(9, data->LockRetryCount());

  // A connect short of its items is an error reply, and no session is made.
  auto other = Client();
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, other->Request(REQUEST_CONNECTPARAMS, {Item<Int64>(42800), Item<Byte>(0)}));
  EXPECT_TRUE(other->ClosedByServer());
  // The one session is the first client's; the refused connect has registered none.
  EXPECT_EQ(1, Server->GetSessionCount());
}

TEST_F(SessionRequestsTest, TheEngineSessionsHandlersAnswerForTheUsersRights) {
  Start();
  bool failed;
  ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
  ASSERT_TRUE(Config().AddDatabase("Shared", "", Folder + "shared", failed));
  // Rights are a bit mask with bit n for right n. 0x3 holds rights 0 and 1, so Ann may open the
  // database and append records but not modify them.
  ASSERT_TRUE(Config().AddDatabaseUser("Shared", "*", 0x3));
  ASSERT_TRUE(Config().AddDatabase("Closed", "", Folder + "closed", failed));
  // 0x2 holds right 1 without right 0, the one for opening, so the name is answered as if the
  // database did not exist.
  ASSERT_TRUE(Config().AddDatabaseUser("Closed", "*", 0x2));
  auto client = Client();
  ASSERT_EQ(0, client->Connect("Client-Machine42"));
  ASSERT_EQ(0, client->Login("Ann", "pw"));
  TDataSession* data = Server->FindSession(client->SessionID)->DataSession();

  // The in-memory database is the server session's, whatever the client calls itself.
  EXPECT_EQ("Session_" + std::to_string(client->SessionID), data->DoResolveDatabase("memory"));
  EXPECT_EQ(TConfiguration::GetAllRights(), data->DoGetDatabaseRights("MEMORY"));
  EXPECT_EQ(Folder + "shared", data->DoResolveDatabase("shared"));
  EXPECT_EQ(0x3u, data->DoGetDatabaseRights("Shared"));
  // One answer for a name that is not there and one the user may not open.
  for (const char* name : {"Closed", "Missing"}) {
    SCOPED_TRACE(name);
    // The failure inside the try reports a call that returned normally; it throws nothing, so the
    // catch sees only the engine's error.
    try {
      data->DoResolveDatabase(name);
      ADD_FAILURE() << "resolved";
    } catch (const EROVADAEngineError& error) {
      EXPECT_EQ(ROVADA_REMOTENODB, error.ErrorCode());
      EXPECT_EQ(name, error.ErrorDatabaseName());
    }
  }
  TDataDirectory* database = data->OpenDataDirectory("Shared", Folder + "shared");
  // The check below reads the rights from the directory object, so the test fills them in as the
  // configuration gives them.
  database->Rights = data->DoGetDatabaseRights("Shared");
  for (Integer right = 0; right <= kMaxRightNumber; ++right) {
    SCOPED_TRACE(right);
    // From the mask 0x3: rights 0 and 1 pass, and from 2 up to kMaxRightNumber each is refused
    // with the user's and the database's names.
    if (right <= 1) {
      EXPECT_NO_THROW(data->DoCheckDatabaseRight(database, right));
      continue;
    }
    try {
      data->DoCheckDatabaseRight(database, right);
      ADD_FAILURE() << "allowed";
    } catch (const EROVADAEngineError& error) {
      EXPECT_EQ(ROVADA_REMOTENOTAUTH, error.ErrorCode());
      EXPECT_EQ("Ann", error.ErrorUserName());
      EXPECT_EQ("Shared", error.ErrorDatabaseName());
    }
  }

  // Each request that changes or maintains a table needs its one right; the others need none.
  auto& thread = static_cast<TServerThread&>(*Server->FindSession(client->SessionID)->Thread());
  // The right's number is also its bit position in the mask; -1 marks a request that needs none.
  const struct {
    Word Code;
    Integer Right;
  } requests[] = {
      {REQUEST_OPENCURSOR, 0},        {REQUEST_APPENDRECORD, 1},      {REQUEST_ADDRECORDBLOCK, 1},
      {REQUEST_IMPORTTABLE, 1},       {REQUEST_LOADFROMSTREAM, 1},    {REQUEST_MODIFYRECORD, 2},
      {REQUEST_UPDATERECORDBLOCK, 2}, {REQUEST_DELETERECORD, 3},      {REQUEST_DELETERECORDBLOCK, 3},
      {REQUEST_EMPTYTABLE, 3},        {REQUEST_CREATETABLE, 4},       {REQUEST_COPYTABLE, 4},
      {REQUEST_ADDPRIMARYINDEX, 4},   {REQUEST_ADDSECONDARYINDEX, 4}, {REQUEST_SAVERESULT, 4},
      {REQUEST_ALTERTABLE, 5},        {REQUEST_DELETETABLE, 6},       {REQUEST_DELETEINDEX, 6},
      {REQUEST_DELETEALLINDEXES, 6},  {REQUEST_RENAMETABLE, 7},       {REQUEST_REPAIRTABLE, 8},
      {REQUEST_UPGRADETABLE, 8},      {REQUEST_OPTIMIZETABLE, 8},     {REQUEST_BACKUP, 9},
      {REQUEST_BACKUPINFO, 10},       {REQUEST_RESTORE, 10},          {REQUEST_LOGIN, -1},
      {REQUEST_PING, -1},
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(GetRequestName(r.Code));
    // First the needed right alone, which must be enough, then the others without it, which must
    // not be. For REQUEST_ALTERTABLE with right 5 the first mask is 0x20, and the second has just
    // that bit missing. A request with -1 must pass with no rights at all.
    database->Rights = r.Right < 0 ? 0 : 1u << r.Right;
    EXPECT_NO_THROW(CheckRequestRight(thread, r.Code, database));
    database->Rights = r.Right < 0 ? 0 : TConfiguration::GetAllRights() & ~(1u << r.Right);
    if (r.Right >= 0) {
      EXPECT_THROW(CheckRequestRight(thread, r.Code, database), EROVADAEngineError);
    }
  }
  data->CloseDataDirectory(database);
}

// Many clients connect, log in, drop, reconnect, log out and are swept, in a random order; after every step
// each user's connection count, the registered sessions and the attached ones match a model of the rules.
TEST_F(SessionRequestsTest, UserConnectionCountsFollowEveryRoadOfASession) {
  Start();
  TConfigSettings settings = Config().GetConfig();
  // Eight clients cannot reach 100 connections, nor the limit of 100 for u2, so only the limits of
  // u0 and u1 cause refusals. The model of a sweep goes by the number of dead sessions alone.
  settings.MaxConnections = 100;
  settings.MaxDeadSessions = 3;
  settings.DeadSessionExpiration = 0;
  Config().SetConfig(settings);
  const std::vector<std::pair<AnsiString, Word>> users = {{"u0", 1}, {"u1", 2}, {"u2", 100}};
  for (const auto& [name, limit] : users) ASSERT_TRUE(Config().AddUser(name, "p", "", false, limit));

  // Client and Session together give the slot's state: neither set is idle, both set is connected,
  // and Session alone is a dropped session that a later step tries to reconnect.
  struct TSlot {
    std::unique_ptr<TWireClient> Client;  // the live connection
    LongWord Session = 0;                 // the registered session, attached or not
    AnsiString User;
    // Belongs to the connection, not the session, so a connect and a reconnect both start it at
    // zero.
    Integer Refused = 0;
  };
  struct TModelSession {
    LongWord ID;
    AnsiString User;
    bool Attached;
  };
  std::vector<TSlot> slots(8);
  std::vector<TModelSession> sessions;  // in registration order
  std::map<AnsiString, Integer> counts;
  // The pointer goes into the vector and is good only until a session is added or erased; callers
  // use it at once. Null means that the session has been swept.
  auto modelOf = [&](LongWord ID) {
    for (TModelSession& s : sessions)
      if (s.ID == ID) return &s;
    return static_cast<TModelSession*>(nullptr);
  };
  auto forget = [&](LongWord ID) {
    for (size_t i = 0; i < sessions.size(); ++i)
      if (sessions[i].ID == ID) sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(i));
  };
  // With its own id, and its own thread number at the calls, a slot's reconnect can match no
  // session but its own.
  auto clientId = [](size_t Slot) { return "HOST-" + std::to_string(Slot); };
  auto limitOf = [&](const AnsiString& User) {
    for (const auto& [name, limit] : users)
      if (name == User) return static_cast<Integer>(limit);
    return 0;
  };

  // A fixed seed, so a failing step comes up again with the same choices before it.
  std::mt19937 random(20261216);
  for (Integer step = 0; step < 400; ++step) {
    const size_t n = random() % slots.size();
    TSlot& slot = slots[n];
    // Taken before each step, so the branches that end a connection can wait for exactly one more.
    const Integer ends = Ends();
    std::string what;
    if (slot.Client == nullptr && slot.Session == 0) {
      what = "connect";
      slot.Client = Client();
      ASSERT_EQ(0, slot.Client->Connect(clientId(n), static_cast<LongWord>(n + 1)));
      slot.Session = slot.Client->SessionID;
      slot.Refused = 0;
      // Registered without a user, and not counted against one until its login.
      sessions.push_back({slot.Session, "", true});
    } else if (slot.Client == nullptr) {
      what = "reconnect";
      slot.Client = Client();
      slot.Refused = 0;
      const Integer code = slot.Client->Reconnect(slot.Session, clientId(n), static_cast<LongWord>(n + 1));
      TModelSession* model = modelOf(slot.Session);
      if (model == nullptr) {
        // The slot does not learn of a sweep; it finds out here by trying the number it kept, and
        // starts over as idle.
        ASSERT_EQ(ROVADA_REMOTECONNECT, code) << "swept";
        slot = TSlot();
      } else if (counts[model->User] >= limitOf(model->User)) {
        ASSERT_EQ(ROVADA_REMOTEMAXCONNECT, code);
        // The server attaches the session before it counts the user, so this refusal detaches it
        // again and raises one end. The session remains registered, and the slot keeps its number
        // for a later try.
        ASSERT_TRUE(WaitForEnds(ends + 1));
        slot.Client.reset();
      } else {
        ASSERT_EQ(0, code);
        ++counts[model->User];
        model->Attached = true;
      }
    } else {
      // A draw that does not fit the slot's state falls through to the next one that does. A
      // logged-in client drops on 0 and 1, logs out on 2 and is swept around on 3; one without a
      // user logs in on 0, drops on 1 and sweeps on 2 and 3.
      switch (random() % 4) {
        case 0:
          if (slot.User.empty()) {
            what = "login";
            const AnsiString user = users[random() % users.size()].first;
            const Integer code = slot.Client->Login(user, "p");
            // The password is right, so only the user's limit can refuse the login.
            if (counts[user] < limitOf(user)) {
              ASSERT_EQ(0, code);
              ++counts[user];
              slot.User = user;
              modelOf(slot.Session)->User = user;
            } else {
              ASSERT_EQ(ROVADA_REMOTEMAXCONNECT, code);
              // Refusals for the user's limit count towards the three as well. The third closes
              // the connection, and a session without a user goes with it.
              if (++slot.Refused == kMaxRefusedLogins) {
                ASSERT_TRUE(WaitForEnds(ends + 1));
                forget(slot.Session);
                slot = TSlot();
              }
            }
            break;
          }
          [[fallthrough]];
        case 1:
          what = "drop";
          slot.Client->Close();
          ASSERT_TRUE(WaitForEnds(ends + 1));
          slot.Client.reset();
          // A session without a user ends with its connection, while a logged-in one stays
          // registered as dead. Its user gets the connection back at once, not when the session is
          // swept.
          if (slot.User.empty()) {
            forget(slot.Session);
            slot = TSlot();
          } else {
            --counts[slot.User];
            modelOf(slot.Session)->Attached = false;
          }
          break;
        case 2:
          if (!slot.User.empty()) {
            what = "logout";
            // Sent without waiting for a reply, because the server answers a logout by closing the
            // connection.
            slot.Client->Send(REQUEST_LOGOUT, {});
            ASSERT_TRUE(slot.Client->ClosedByServer());
            ASSERT_TRUE(WaitForEnds(ends + 1));
            --counts[slot.User];
            forget(slot.Session);
            slot = TSlot();
            break;
          }
          [[fallthrough]];
        default: {
          what = "sweep";
          Server->SweepDeadSessions();
          // Walks the model in registration order: the first three unattached sessions stay and
          // later ones go. With dead sessions A, B, C and D, only D is erased. Slots are left
          // alone, so their next reconnect is expected to fail.
          Integer dead = 0;
          for (size_t i = 0; i < sessions.size();) {
            if (!sessions[i].Attached && ++dead > settings.MaxDeadSessions) {
              sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
              // Moves on only when nothing was erased, as an erase brings the next session to the
              // same index.
              ++i;
            }
          }
          break;
        }
      }
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what + " of client " + std::to_string(n));
    for (const auto& [name, limit] : users) ASSERT_EQ(counts[name], Config().UserConnectionCount(name)) << name;
    ASSERT_EQ(static_cast<Integer>(sessions.size()), Server->GetSessionCount());
    Integer attached = 0;
    for (const TModelSession& s : sessions) attached += s.Attached ? 1 : 0;
    ASSERT_EQ(attached, Server->GetConnectedCount());
  }
}

// A remote session of the engine against the server on loopback: connect, login, settings, ping, a cut
// connection that the session reconnects to the same server session, and logout.
TEST_F(SessionRequestsTest, ARemoteSessionKeepsItsServerSessionAcrossACutConnection) {
  Start();
  ASSERT_TRUE(Config().AddUser("Kato", "secret", "", false, 5));
  InstallRemoteChannels();
  // Client and server share one engine and process, so the test can compare the client's settings
  // directly with those of the server's session.
  TDataSession* session = Engine.CreateSession();
  session->SetRemote(true);
  PointAt(*session);
  session->RemoteUser = "Kato";
  session->RemotePassword = "secret";
  // The setters work on the client's side; the server's session takes the values over when
  // SendSessionParams carries them.
  session->SetLockRetryCount(9);
  session->SetLockWaitTime(250);
  session->SetLockProtocol(lpOptimistic);
  session->SetProgressSteps(4);
  session->SetForceBufferFlush(true);
  session->Connect();
  session->Login();
  session->SendSessionParams();

  TServerSessionInfo info;
  ASSERT_TRUE(Server->GetSessionInfo(1, info));
  EXPECT_EQ("Kato", info.UserName);
  // Keeps the server session's address, so that the reconnect below can be shown to reach this
  // very object and not a new one of the same user.
  TServerSession* served = Server->FindSession(info.SessionID);
  ASSERT_NE(nullptr, served);
  TDataSession* data = served->DataSession();
  EXPECT_EQ(9, data->LockRetryCount());
  EXPECT_EQ(250, data->LockWaitTime());
  EXPECT_EQ(lpOptimistic, data->LockProtocol());
  EXPECT_EQ(4, data->ProgressSteps());
  EXPECT_TRUE(data->ForceBufferFlush());
  EXPECT_FALSE(data->StrictChangeDetection());
  EXPECT_EQ("Kato_" + std::to_string(info.SessionID), data->Name);
  EXPECT_EQ(1, Config().UserConnectionCount("Kato"));
  // Waits, because the log entry may be written after the client already has its reply.
  ASSERT_TRUE(Log.WaitFor("Login"));

  // A ping gets no reply: were there one, the next request would read it as its own.
  TRemoteConnection* connection = RemoteConnectionOf(*session);
  ASSERT_NE(nullptr, connection);
  connection->SendPing();
  session->SetLockRetryCount(3);
  session->SendSessionParams();
  EXPECT_EQ(3, data->LockRetryCount());

  // The connection is cut under the session; its next request reconnects to the same server session.
  const Integer ends = Ends();
  connection->Disconnect();
  session->SetLockRetryCount(4);
  session->SendSessionParams();
  // No wait is needed: the reconnect is accepted only once the old connection is detached, so its
  // end is counted before the reply arrives. The equality also catches an end raised twice.
  EXPECT_EQ(ends + 1, Ends()) << "the old connection was let go once";
  EXPECT_EQ(4, data->LockRetryCount());
  EXPECT_EQ(1, Server->GetSessionCount());
  EXPECT_EQ(served, Server->FindSession(info.SessionID));
  // The cut took one off the user's count and the reconnect put one back. A count of 2 would mean
  // that the old connection was never given up.
  EXPECT_EQ(1, Config().UserConnectionCount("Kato"));
  EXPECT_TRUE(Log.WaitFor("Re-connection accepted"));

  session->Logout();
  // Two ends since the count was read: the cut connection's and now the logout's.
  ASSERT_TRUE(WaitForEnds(ends + 2));
  EXPECT_EQ(0, Server->GetSessionCount());
  EXPECT_EQ(0, Config().UserConnectionCount("Kato"));
  EXPECT_TRUE(Log.WaitFor("Logout"));
  Engine.FreeSession(session);
}

}  // namespace
