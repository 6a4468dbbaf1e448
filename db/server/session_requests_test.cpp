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
#include "db/remote/remote_packet.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/log_record.h"
#include "db/server/server_session.h"
#include "db/storage/data_directory.h"
#include "db/storage/digest.h"
#include "platform/os/tcp_socket.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

using TItem = std::vector<Byte>;

template <typename T>
TItem Item(T Value) {
  const Byte* p = reinterpret_cast<const Byte*>(&Value);
  return TItem(p, p + sizeof(T));
}
TItem TextItem(const AnsiString& Text) { return TItem(Text.begin(), Text.end()); }

constexpr Integer kWaitMs = 10000;

// One client connection that speaks the protocol item by item, as a client of any version could.
class TWireClient {
 public:
  TWireClient(TDataEngine& Engine, Integer Port, bool Encrypted = false)
      : FEngine(Engine), FPacket(Engine), FEncrypted(Encrypted) {
    const TMD5Digest key = MD5DigestOfText(Engine.DefaultEncryptionPassword());
    Engine.DoCryptoInit(key.data(), kDigestSize, FContextSize, FContext);
    FPacket.CryptoContext = FContext;
    FPacket.RemoteEncryption = Encrypted;
    FPacket.EncryptionSuspended = true;
    FPacket.ServerVersion = kServerVersion;
    EXPECT_TRUE(FSocket.Connect("127.0.0.1", Port, kWaitMs));
  }
  ~TWireClient() { TDataEngine::FreeCryptoContext(FContext, FContextSize); }

  // Sends one request; the reply's code, or -1 when the server closed the connection instead.
  Integer Request(Word Code, const std::vector<TItem>& Items) {
    Send(Code, Items);
    return Receive();
  }
  void Send(Word Code, const std::vector<TItem>& Items) {
    FPacket.SetRequestCode(Code);
    FPacket.BeginRequest();
    for (const TItem& item : Items) FPacket.WriteRequestItem(item.data(), static_cast<Integer>(item.size()));
    FPacket.FinishRequest();
    FSocket.SendAll(FPacket.RequestBuffer(), FPacket.RequestLength(), kWaitMs);
  }
  Integer Receive() {
    try {
      FPacket.ReceiveReply(FSocket, kWaitMs, [] { return false; });
    } catch (...) {
      return -1;
    }
    // After the first exchange the client's requests and the server's replies are enciphered as asked.
    FPacket.EncryptionSuspended = false;
    return FPacket.GetReplyCode();
  }
  // Whether the server has closed the connection (waits for it).
  bool ClosedByServer() {
    Byte b;
    Integer received = 0;
    return FSocket.ReceiveAll(&b, 1, kWaitMs, received) == TTcpSocket::srClosed;
  }

  Integer Connect(const AnsiString& ClientId = "HOST-1", LongWord ClientThread = 7, Int64 Version = 42800) {
    const Integer code = Request(REQUEST_CONNECTPARAMS, {Item<Int64>(Version), Item<Byte>(FEncrypted ? 1 : 0),
                                                         TextItem(ClientId), Item<LongWord>(ClientThread)});
    if (code == 0) SessionID = static_cast<LongWord>(FPacket.ReadReplyInteger());
    return code;
  }
  Integer Reconnect(LongWord Session, const AnsiString& ClientId = "HOST-1", LongWord ClientThread = 7) {
    return Request(REQUEST_RECONNECT, {Item<Int64>(42800), Item<LongWord>(Session), Item<Byte>(FEncrypted ? 1 : 0),
                                       TextItem(ClientId), Item<LongWord>(ClientThread)});
  }
  Integer Login(const AnsiString& User, const AnsiString& Password) {
    const std::vector<Byte> block = MakeLoginBlock(FEngine, FContext, User, Password);
    return Request(REQUEST_LOGIN, {Item<Integer>(static_cast<Integer>(block.size())), block});
  }
  TRemotePacket& Packet() { return FPacket; }
  void Close() { FSocket.Close(); }

  LongWord SessionID = 0;

 private:
  TDataEngine& FEngine;
  TRemotePacket FPacket;
  bool FEncrypted;
  TTcpSocket FSocket;
  void* FContext = nullptr;
  Integer FContextSize = 0;
};

struct TSeenLog {
  Byte EventType;
  Byte Category;
  AnsiString Message;
  AnsiString UserName;
};

// The cases of a table reach the fixture through a reference, so its helpers are public.
class SessionRequestsTest : public ::testing::Test {
 public:
  SessionRequestsTest() {
    Folder = "C:\\srvhs_" + std::to_string(getpid()) + "\\";
    ForceDirectories(Folder);
    Engine.SetEngineType(etServer);
    Engine.SetServerLogEventHook([this](TObject*, const TServerLogRecord& Bytes) {
      TLogRecord record = TLogRecord::Unpack(Bytes);
      std::lock_guard<std::mutex> guard(FLogLock);
      Log.push_back({record.EventType, record.Category, record.Message, record.UserName});
      FLogged.notify_all();
    });
    auto ended = [this](TObject*, TObject*) {
      std::lock_guard<std::mutex> guard(FLogLock);
      ++SessionEnds;
      FLogged.notify_all();
    };
    Engine.SetServerLogoutHook(ended);
    Engine.SetServerDisconnectHook(ended);
    Settings.MainPort = 0;
    Settings.AdminPort = 0;
    Settings.ConfigurationFileName = Folder + "server";
    Settings.AdminPassword = "admin pw";
  }
  ~SessionRequestsTest() override {
    Server.reset();
    Engine.FreeSessions();
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(Folder), ignored);
  }

  void Start() {
    TServerOptions options;
    options.Clock = [this] { return Clock; };
    Server = std::make_unique<TDataServer>(Engine, Settings, options);
    Server->StartServer();
    Port = Server->MainListenPort();
  }
  TConfiguration& Config() { return Server->Configuration(); }
  std::unique_ptr<TWireClient> Client(bool Encrypted = false) {
    return std::make_unique<TWireClient>(Engine, Port, Encrypted);
  }

  // Waits until the server log holds Message (the server writes it from a connection's thread).
  bool WaitForLog(const AnsiString& Message, size_t Count = 1) {
    std::unique_lock<std::mutex> lock(FLogLock);
    return FLogged.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
      size_t n = 0;
      for (const TSeenLog& line : Log) n += line.Message == Message ? 1 : 0;
      return n >= Count;
    });
  }
  // A session's connection has ended when the server has detached it (its logout or disconnect event, which
  // the registry raises under its lock once the counts are down). Call Ends() before the step, then this.
  Integer Ends() {
    std::lock_guard<std::mutex> guard(FLogLock);
    return SessionEnds;
  }
  bool WaitForEnds(Integer Count) {
    std::unique_lock<std::mutex> lock(FLogLock);
    return FLogged.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return SessionEnds >= Count; });
  }
  TSeenLog LastWarning() {
    std::lock_guard<std::mutex> guard(FLogLock);
    for (auto it = Log.rbegin(); it != Log.rend(); ++it) {
      if (it->EventType == kLogWarning) return *it;
    }
    return {};
  }
  size_t LogCount(const AnsiString& Message) {
    std::lock_guard<std::mutex> guard(FLogLock);
    size_t n = 0;
    for (const TSeenLog& line : Log) n += line.Message == Message ? 1 : 0;
    return n;
  }

  TDataEngine Engine;
  TEngineServerSettings Settings;
  std::unique_ptr<TDataServer> Server;
  Integer Port = 0;
  AnsiString Folder;
  TDateTime Clock = 46000.5;
  std::mutex FLogLock;
  std::condition_variable FLogged;
  std::vector<TSeenLog> Log;
  Integer SessionEnds = 0;
};


TEST_F(SessionRequestsTest, EachRefusalHasItsReplyCodeAndLogEntry) {
  struct TCase {
    const char* Name;
    bool EncryptedOnly;
    std::function<void(SessionRequestsTest&)> Configure;
    // The step refused; the clients before it stay open until the case ends.
    std::function<Integer(SessionRequestsTest&, std::vector<std::unique_ptr<TWireClient>>&)> Act;
    Word Code;
    Byte Category;
    const char* Message;
    bool Closes;
  };
  auto connected = [](SessionRequestsTest& T, std::vector<std::unique_ptr<TWireClient>>& Clients) -> TWireClient& {
    Clients.push_back(T.Client());
    EXPECT_EQ(0, Clients.back()->Connect());
    return *Clients.back();
  };
  auto loggedIn = [&](SessionRequestsTest& T, std::vector<std::unique_ptr<TWireClient>>& Clients,
                      const AnsiString& ClientId = "HOST-1") -> TWireClient& {
    Clients.push_back(T.Client());
    EXPECT_EQ(0, Clients.back()->Connect(ClientId));
    EXPECT_EQ(0, Clients.back()->Login("Ann", "pw"));
    return *Clients.back();
  };
  auto nothing = [](SessionRequestsTest&) {};
  const TCase cases[] = {
      {"a 3.x client", false, nothing,
       [&](SessionRequestsTest& T, auto& C) {
         C.push_back(T.Client());
         return C.back()->Connect("HOST-1", 7, 39000);
       },
       ROVADA_REMOTEVERSION, kLogClientVersion, "Connection rejected, incorrect client version", true},
      {"a 5.x client", false, nothing,
       [&](SessionRequestsTest& T, auto& C) {
         C.push_back(T.Client());
         return C.back()->Connect("HOST-1", 7, 50000);
       },
       ROVADA_REMOTEVERSION, kLogClientVersion, "Connection rejected, incorrect client version", true},
      {"a plain connect where encryption is required", true, nothing,
       [&](SessionRequestsTest& T, auto& C) {
         C.push_back(T.Client());
         return C.back()->Connect();
       },
       ROVADA_REMOTEENCRYPTREQ, kLogEncryptionRequired, "Connection rejected, encrypted connection required", true},
      {"a connect beyond MaxConnections", false,
       [](SessionRequestsTest& T) {
         TConfigSettings settings = T.Config().GetConfig();
         settings.MaxConnections = 1;
         T.Config().SetConfig(settings);
       },
       [&](SessionRequestsTest& T, auto& C) {
         connected(T, C);
         C.push_back(T.Client());
         return C.back()->Connect();
       },
       ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Connection rejected, max connections reached", true},
      {"a blocked address", false,
       [](SessionRequestsTest& T) {
         TConfigSettings settings = T.Config().GetConfig();
         settings.AuthorizedAddresses = {"10.*"};
         T.Config().SetConfig(settings);
       },
       [&](SessionRequestsTest& T, auto& C) {
         C.push_back(T.Client());
         return C.back()->Connect();
       },
       ROVADA_REMOTEADDRESSBLOCK, kLogAddressBlocked, "Connection rejected, address is blocked", true},
      {"a wrong password", false, nothing,
       [&](SessionRequestsTest& T, auto& C) { return connected(T, C).Login("Ann", "PW"); },
       ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Invalid login", false},
      {"an unknown user", false, nothing,
       [&](SessionRequestsTest& T, auto& C) { return connected(T, C).Login("Bob", "pw"); },
       ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Invalid login", false},
      {"the default administrator without a configured password", false, nothing,
       [&](SessionRequestsTest& T, auto& C) { return connected(T, C).Login("Admin", ""); },
       ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Invalid login", false},
      {"a login while DenyLogins is set", false,
       [](SessionRequestsTest& T) {
         TConfigSettings settings = T.Config().GetConfig();
         settings.DenyLogins = 1;
         T.Config().SetConfig(settings);
       },
       [&](SessionRequestsTest& T, auto& C) { return connected(T, C).Login("Ann", "pw"); },
       ROVADA_REMOTENOLOGIN, kLogLoginDenied, "Login denied", false},
      {"a user at the limit of his connections", false,
       [](SessionRequestsTest& T) { T.Config().ModifyUser("Ann", "pw", "", false, 1); },
       [&](SessionRequestsTest& T, auto& C) {
         loggedIn(T, C);
         return connected(T, C).Login("Ann", "pw");
       },
       ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Connection rejected, max user connections reached", false},
      {"a reconnect to an unknown session", false, nothing,
       [&](SessionRequestsTest& T, auto& C) {
         C.push_back(T.Client());
         return C.back()->Reconnect(12345);
       },
       ROVADA_REMOTECONNECT, kLogSessionNotFound, "Re-connection rejected, session not found", true},
      {"a reconnect from another client thread", false, nothing,
       [&](SessionRequestsTest& T, auto& C) {
         TWireClient& first = loggedIn(T, C);
         const Integer ends = T.Ends();
         first.Close();
         EXPECT_TRUE(T.WaitForEnds(ends + 1));
         C.push_back(T.Client());
         return C.back()->Reconnect(first.SessionID, "HOST-1", 8);
       },
       ROVADA_REMOTECONNECT, kLogSessionNotFound, "Re-connection rejected, session not found", true},
      {"a reconnect to a session whose connection is alive", false, nothing,
       [&](SessionRequestsTest& T, auto& C) {
         TWireClient& first = loggedIn(T, C);
         C.push_back(T.Client());
         const Integer code = C.back()->Reconnect(first.SessionID);
         // The client that owns the session keeps it and is served.
         EXPECT_NE(-1, first.Login("Ann", "pw"));
         return code;
       },
       ROVADA_REMOTECONNECT, kLogSessionNotFound, "Re-connection rejected, session not found", true},
      {"a plain reconnect where encryption is required", true, nothing,
       [&](SessionRequestsTest& T, auto& C) {
         C.push_back(T.Client());
         return C.back()->Reconnect(1);
       },
       ROVADA_REMOTEENCRYPTREQ, kLogEncryptionRequired, "Re-connection rejected, encrypted connection required",
       true},
      {"a reconnect beyond MaxConnections", false,
       [](SessionRequestsTest& T) {
         TConfigSettings settings = T.Config().GetConfig();
         settings.MaxConnections = 1;
         T.Config().SetConfig(settings);
       },
       [&](SessionRequestsTest& T, auto& C) {
         connected(T, C);
         C.push_back(T.Client());
         return C.back()->Reconnect(1);
       },
       ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Re-connection rejected, max connections reached", true},
      {"a reconnect from a blocked address", false,
       [](SessionRequestsTest& T) {
         TConfigSettings settings = T.Config().GetConfig();
         settings.BlockedAddresses = {"127.*"};
         T.Config().SetConfig(settings);
       },
       [&](SessionRequestsTest& T, auto& C) {
         C.push_back(T.Client());
         return C.back()->Reconnect(1);
       },
       ROVADA_REMOTEADDRESSBLOCK, kLogAddressBlocked, "Re-connection rejected, address is blocked", true},
      {"a reconnect of a user at his limit", false,
       [](SessionRequestsTest& T) { T.Config().ModifyUser("Ann", "pw", "", false, 1); },
       [&](SessionRequestsTest& T, auto& C) {
         TWireClient& first = loggedIn(T, C, "HOST-A");
         const Integer ends = T.Ends();
         first.Close();
         EXPECT_TRUE(T.WaitForEnds(ends + 1));
         loggedIn(T, C, "HOST-B");
         C.push_back(T.Client());
         return C.back()->Reconnect(first.SessionID, "HOST-A");
       },
       ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Connection rejected, max user connections reached", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings.EncryptedOnly = c.EncryptedOnly;
    Start();
    ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
    c.Configure(*this);
    {
      std::lock_guard<std::mutex> guard(FLogLock);
      Log.clear();
    }
    std::vector<std::unique_ptr<TWireClient>> clients;
    EXPECT_EQ(c.Code, c.Act(*this, clients));
    TSeenLog warning = LastWarning();
    EXPECT_EQ(c.Category, warning.Category);
    EXPECT_EQ(c.Message, warning.Message);
    if (c.Closes) {
      EXPECT_TRUE(clients.back()->ClosedByServer());
    } else {
      // The refused client may try again on the same connection.
      EXPECT_NE(-1, clients.back()->Login("Ann", "pw"));
    }
    {
      std::lock_guard<std::mutex> guard(FLogLock);
      for (const TSeenLog& line : Log) EXPECT_EQ(AnsiString::npos, line.Message.find("pw")) << line.Message;
    }
    clients.clear();
    Server.reset();
    ASSERT_TRUE(DeleteFile(Folder + "server.scf"));
  }
}

TEST_F(SessionRequestsTest, TheThirdRefusedLoginClosesTheConnection) {
  Start();
  ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
  auto client = Client();
  ASSERT_EQ(0, client->Connect());
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, client->Login("Ann", "guess 1"));
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, client->Login("Ann", "guess 2"));
  const Integer ends = Ends();
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, client->Login("Ann", "guess 3"));
  EXPECT_TRUE(client->ClosedByServer());
  // The session without user ends with its connection.
  ASSERT_TRUE(WaitForEnds(ends + 1));
  EXPECT_EQ(0, Server->GetSessionCount());
  EXPECT_EQ(0, Config().UserConnectionCount("Ann"));

  // Two refusals and then the right password: in.
  auto again = Client();
  ASSERT_EQ(0, again->Connect());
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, again->Login("Ann", "guess 1"));
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, again->Login("Ann", "guess 2"));
  EXPECT_EQ(0, again->Login("Ann", "pw"));
  EXPECT_EQ(1, Config().UserConnectionCount("Ann"));
  // A second login on a logged-in session would count the user twice.
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, again->Login("Ann", "pw"));
  EXPECT_EQ(1, Config().UserConnectionCount("Ann"));
}

TEST_F(SessionRequestsTest, AnEncryptedClientPassesWhereEncryptionIsRequired) {
  Settings.EncryptedOnly = true;
  Start();
  ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
  auto client = Client(true);
  ASSERT_EQ(0, client->Connect());
  // The connect reply: the session, the server version, the value 6 for a 4.23 client or later, the edition.
  EXPECT_EQ(kServerVersion, [&] {
    Int64 version = 0;
    client->Packet().ReadReplyItem(&version, 8);
    return version;
  }());
  EXPECT_EQ(6, client->Packet().ReadReplyInteger());
  EXPECT_EQ(12u, client->Packet().ReadReplyText().size());
  EXPECT_EQ(0, client->Login("Ann", "pw"));
  EXPECT_EQ(0, client->Request(REQUEST_SESSIONPARAMS, {Item<Byte>(1), Item<Byte>(0), Item<Byte>(5), Item<SmallInt>(200),
                                                        Item<Byte>(1), Item<Word>(10)}));
  TServerSession* session = Server->FindSession(client->SessionID);
  ASSERT_NE(nullptr, session);
  EXPECT_TRUE(session->IsEncrypted);
  EXPECT_EQ(5, session->DataSession()->LockRetryCount());
}

TEST_F(SessionRequestsTest, RequestsShortOfTheirItemsAreNotCarriedOut) {
  Start();
  ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
  auto client = Client();
  ASSERT_EQ(0, client->Connect());
  ASSERT_EQ(0, client->Login("Ann", "pw"));
  TDataSession* data = Server->FindSession(client->SessionID)->DataSession();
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
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client->Request(REQUEST_LOGIN, {Item<Integer>(4000), TItem(4000, 1)}));
  EXPECT_EQ(0, client->Request(REQUEST_SESSIONPARAMS, {Item<Byte>(0), Item<Byte>(0), Item<Byte>(9), Item<SmallInt>(5),
                                                        Item<Byte>(0), Item<Word>(1)}));
  EXPECT_EQ(9, data->LockRetryCount());

  // A connect short of its items is an error reply, and no session is made.
  auto other = Client();
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, other->Request(REQUEST_CONNECTPARAMS, {Item<Int64>(42800), Item<Byte>(0)}));
  EXPECT_TRUE(other->ClosedByServer());
  EXPECT_EQ(1, Server->GetSessionCount());
}

TEST_F(SessionRequestsTest, TheEngineSessionsHandlersAnswerForTheUsersRights) {
  Start();
  bool failed;
  ASSERT_TRUE(Config().AddUser("Ann", "pw", "", false, 5));
  ASSERT_TRUE(Config().AddDatabase("Shared", "", Folder + "shared", failed));
  ASSERT_TRUE(Config().AddDatabaseUser("Shared", "*", 0x3));
  ASSERT_TRUE(Config().AddDatabase("Closed", "", Folder + "closed", failed));
  ASSERT_TRUE(Config().AddDatabaseUser("Closed", "*", 0x2));
  auto client = Client();
  ASSERT_EQ(0, client->Connect("Client-Machine42"));
  ASSERT_EQ(0, client->Login("Ann", "pw"));
  TDataSession* data = Server->FindSession(client->SessionID)->DataSession();

  EXPECT_EQ("Client-Machine42", data->DoResolveDatabase("memory"));
  EXPECT_EQ(TConfiguration::GetAllRights(), data->DoGetDatabaseRights("MEMORY"));
  EXPECT_EQ(Folder + "shared", data->DoResolveDatabase("shared"));
  EXPECT_EQ(0x3u, data->DoGetDatabaseRights("Shared"));
  // One answer for a name that is not there and one the user may not open.
  for (const char* name : {"Closed", "Missing"}) {
    SCOPED_TRACE(name);
    try {
      data->DoResolveDatabase(name);
      ADD_FAILURE() << "resolved";
    } catch (const EROVADAEngineError& error) {
      EXPECT_EQ(ROVADA_REMOTENODB, error.ErrorCode());
      EXPECT_EQ(name, error.ErrorDatabaseName());
    }
  }
  TDataDirectory* database = data->OpenDataDirectory("Shared", Folder + "shared");
  database->Rights = data->DoGetDatabaseRights("Shared");
  for (Integer right = 0; right <= kMaxRightNumber; ++right) {
    SCOPED_TRACE(right);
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
  settings.MaxConnections = 100;
  settings.MaxDeadSessions = 3;
  settings.DeadSessionExpiration = 0;
  Config().SetConfig(settings);
  const std::vector<std::pair<AnsiString, Word>> users = {{"u0", 1}, {"u1", 2}, {"u2", 100}};
  for (const auto& [name, limit] : users) ASSERT_TRUE(Config().AddUser(name, "p", "", false, limit));

  struct TSlot {
    std::unique_ptr<TWireClient> Client;  // the live connection
    LongWord Session = 0;                 // the registered session, attached or not
    AnsiString User;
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
  auto modelOf = [&](LongWord ID) {
    for (TModelSession& s : sessions)
      if (s.ID == ID) return &s;
    return static_cast<TModelSession*>(nullptr);
  };
  auto forget = [&](LongWord ID) {
    for (size_t i = 0; i < sessions.size(); ++i)
      if (sessions[i].ID == ID) sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(i));
  };
  auto clientId = [](size_t Slot) { return "HOST-" + std::to_string(Slot); };
  auto limitOf = [&](const AnsiString& User) {
    for (const auto& [name, limit] : users)
      if (name == User) return static_cast<Integer>(limit);
    return 0;
  };

  std::mt19937 random(20261216);
  for (Integer step = 0; step < 400; ++step) {
    const size_t n = random() % slots.size();
    TSlot& slot = slots[n];
    const Integer ends = Ends();
    std::string what;
    if (slot.Client == nullptr && slot.Session == 0) {
      what = "connect";
      slot.Client = Client();
      ASSERT_EQ(0, slot.Client->Connect(clientId(n), static_cast<LongWord>(n + 1)));
      slot.Session = slot.Client->SessionID;
      slot.Refused = 0;
      sessions.push_back({slot.Session, "", true});
    } else if (slot.Client == nullptr) {
      what = "reconnect";
      slot.Client = Client();
      slot.Refused = 0;
      const Integer code = slot.Client->Reconnect(slot.Session, clientId(n), static_cast<LongWord>(n + 1));
      TModelSession* model = modelOf(slot.Session);
      if (model == nullptr) {
        ASSERT_EQ(ROVADA_REMOTECONNECT, code) << "swept";
        slot = TSlot();
      } else if (counts[model->User] >= limitOf(model->User)) {
        ASSERT_EQ(ROVADA_REMOTEMAXCONNECT, code);
        ASSERT_TRUE(WaitForEnds(ends + 1));
        slot.Client.reset();
      } else {
        ASSERT_EQ(0, code);
        ++counts[model->User];
        model->Attached = true;
      }
    } else {
      switch (random() % 4) {
        case 0:
          if (slot.User.empty()) {
            what = "login";
            const AnsiString user = users[random() % users.size()].first;
            const Integer code = slot.Client->Login(user, "p");
            if (counts[user] < limitOf(user)) {
              ASSERT_EQ(0, code);
              ++counts[user];
              slot.User = user;
              modelOf(slot.Session)->User = user;
            } else {
              ASSERT_EQ(ROVADA_REMOTEMAXCONNECT, code);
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
          Integer dead = 0;
          for (size_t i = 0; i < sessions.size();) {
            if (!sessions[i].Attached && ++dead > settings.MaxDeadSessions) {
              sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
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
  TDataSession* session = Engine.CreateSession();
  session->SetRemote(true);
  session->RemotePort = Port;
  session->RemoteUser = "Kato";
  session->RemotePassword = "secret";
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
  ASSERT_TRUE(WaitForLog("Login"));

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
  EXPECT_EQ(ends + 1, Ends()) << "the old connection was let go once";
  EXPECT_EQ(4, data->LockRetryCount());
  EXPECT_EQ(1, Server->GetSessionCount());
  EXPECT_EQ(served, Server->FindSession(info.SessionID));
  EXPECT_EQ(1, Config().UserConnectionCount("Kato"));
  EXPECT_TRUE(WaitForLog("Re-connection accepted"));

  session->Logout();
  ASSERT_TRUE(WaitForEnds(ends + 2));
  EXPECT_EQ(0, Server->GetSessionCount());
  EXPECT_EQ(0, Config().UserConnectionCount("Kato"));
  EXPECT_TRUE(WaitForLog("Logout"));
  Engine.FreeSession(session);
}

}  // namespace
