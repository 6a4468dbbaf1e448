// The channel between a remote session and the server, watched and tampered with by a relay in the middle: it
// reads nothing, a captured login replayed on a new connection does not log in, and an altered request is
// refused rather than carried out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_connection.h"
#include "db/remote/remote_session.h"
#include "db/server/server_session.h"
#include "db/server/server_test_support.h"
#include "db/sql/query_statement.h"
#include "db/storage/digest.h"
#include "db/storage/engine_error.h"
#include "platform/mailnet/testing/test_server_support.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace server_test;

// The code of the engine error the call raises, 0 when it raises none.
template <class F>
Integer ErrorOf(F&& Call) {
  try {
    Call();
  } catch (const EEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// A relay on a loopback port that passes its first connection on to the server and keeps what went each way.
// It can flip one bit of what the client sends next, and send the server the client's last bytes once more.
class TRelay {
 public:
  explicit TRelay(Integer Target) : FTarget(Target) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListen, 4) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(FWake, O_CLOEXEC) != 0)
      std::abort();
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Run(); });
  }
  ~TRelay() {
    const char stop = kStop;
    if (::write(FWake[1], &stop, 1) != 1) std::abort();
    FThread.join();
    ::close(FListen);
    ::close(FWake[0]);
    ::close(FWake[1]);
  }

  Integer Port() const { return FPort; }
  // What the client sent, and what the server sent, on the relay's first connection.
  std::string FromClient() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FFromClient;
  }
  std::string FromServer() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FFromServer;
  }
  // Sends the server what the client sent in its last piece again, as someone on the path replaying it.
  void ReplayLast() {
    const char replay = kReplay;
    if (::write(FWake[1], &replay, 1) != 1) std::abort();
  }
  // Flips the low bit of the byte that the client sends Offset bytes from now.
  void FlipAhead(size_t Offset) {
    std::lock_guard<std::mutex> guard(FLock);
    FFlipAt = FFromClient.size() + Offset;
  }

 private:
  void Run() {
    pollfd first[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (::poll(first, 2, -1) <= 0 || first[1].revents != 0) return;
    const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(FTarget));
    if (client < 0 || server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      std::abort();
    char buffer[65536];
    std::string last;
    for (bool open = true; open;) {
      pollfd items[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {FWake[0], POLLIN, 0}};
      if (::poll(items, 3, -1) <= 0) break;
      if (items[2].revents != 0) {
        char wake = kStop;
        if (::read(FWake[0], &wake, 1) != 1 || wake == kStop) break;
        if (::send(server, last.data(), last.size(), MSG_NOSIGNAL) != ssize_t(last.size())) break;
        continue;
      }
      for (int side = 0; side < 2 && open; ++side) {
        if (items[side].revents == 0) continue;
        const ssize_t n = ::recv(items[side].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          open = false;
          break;
        }
        {
          std::lock_guard<std::mutex> guard(FLock);
          std::string& kept = side == 0 ? FFromClient : FFromServer;
          if (side == 0 && FFlipAt >= kept.size() && FFlipAt < kept.size() + size_t(n)) {
            buffer[FFlipAt - kept.size()] ^= 1;
            FFlipAt = std::string::npos;
          }
          kept.append(buffer, static_cast<size_t>(n));
          if (side == 0) last.assign(buffer, static_cast<size_t>(n));
        }
        const int to = side == 0 ? server : client;
        if (::send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) open = false;
      }
    }
    ::close(client);
    ::close(server);
  }

  static constexpr char kStop = 1;
  static constexpr char kReplay = 2;

  Integer FTarget;
  int FListen = -1;
  int FWake[2] = {-1, -1};
  Integer FPort = 0;
  mutable std::mutex FLock;
  std::string FFromClient;
  std::string FFromServer;
  size_t FFlipAt = std::string::npos;
  std::thread FThread;
};

// What someone on the path learns from a stream of packets with the engine's built-in key: every packet as it
// came and deciphered, and every item of either deciphered once more (the login block is enciphered again).
std::string ReadWithBuiltInKey(TDataEngine& Engine, const std::string& Stream) {
  const TMD5Digest key = MD5DigestOfText("quarndibbex");
  void* context = nullptr;
  Integer size = 0;
  Engine.DoCryptoInit(key.data(), static_cast<Integer>(key.size()), size, context);
  auto decipher = [&](std::string Bytes) {
    Engine.DecryptBuffer(context, &Bytes[0], static_cast<Integer>(Bytes.size() / 8 * 8));
    return Bytes;
  };
  std::string read;
  for (size_t at = 0; at + 27 <= Stream.size();) {
    Integer length = 0;
    std::memcpy(&length, &Stream[at + 16], 4);
    if (length < 27 || at + size_t(length) > Stream.size()) break;
    const std::string packet = Stream.substr(at, static_cast<size_t>(length));
    for (const std::string& body : {packet.substr(20), decipher(packet.substr(20))}) {
      read += body;
      for (size_t item = 7; item + 4 <= body.size();) {
        Integer itemLength = 0;
        std::memcpy(&itemLength, &body[item], 4);
        if (itemLength < 0 || item + 4 + size_t(itemLength) > body.size()) break;
        read += decipher(body.substr(item + 4, static_cast<size_t>(itemLength)));
        item += 4 + static_cast<size_t>(itemLength);
      }
    }
    at += static_cast<size_t>(length);
  }
  TDataEngine::FreeCryptoContext(context, size);
  return read;
}

constexpr const char* kUser = "relay-user-7f3";
constexpr const char* kPassword = "pw-Qx81-zz";
constexpr const char* kTableKey = "table-key-Kq9";

class ServerChannelTest : public ServerFixture {
 protected:
  ServerChannelTest() {
    InstallDataTableFactory();
    InstallRemoteChannels();
  }
  ~ServerChannelTest() override {
    Server.reset();
    Engine.FreeSessions();
  }

  void Start() {
    MakeServer();
    ASSERT_TRUE(Server->Configuration().AddUser(kUser, kPassword, "", false, 10));
  }
  // A remote session at Port with the test's user, not yet connected.
  TDataSession* Session(Integer AtPort, bool Encrypted = false) {
    TDataSession* session = Engine.CreateSession();
    session->SetRemote(true);
    session->SetRemoteEncryption(Encrypted);
    PointAt(*session);
    session->RemotePort = AtPort;
    session->RemoteUser = kUser;
    session->RemotePassword = kPassword;
    return session;
  }
  TDataSession* LoggedIn(Integer AtPort, bool Encrypted = false) {
    TDataSession* session = Session(AtPort, Encrypted);
    session->Connect();
    session->Login();
    return session;
  }
};

TEST_F(ServerChannelTest, ARelayInTheMiddleReadsNeitherTheLoginNorTheRequests) {
  Start();
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encryption on" : "encryption off");
    TRelay relay(Port());
    TDataSession* session = LoggedIn(relay.Port(), encrypted);
    session->AddPassword(kTableKey);
    session->Logout();
    const std::string wire = relay.FromClient() + relay.FromServer();
    ASSERT_FALSE(wire.empty());
    const std::string read = wire + ReadWithBuiltInKey(Engine, relay.FromClient());
    for (const char* secret : {kUser, kPassword, kTableKey}) EXPECT_EQ(std::string::npos, read.find(secret)) << secret;
  }
}

TEST_F(ServerChannelTest, ACapturedLoginReplayedOnANewConnectionDoesNotLogIn) {
  Start();
  TRelay relay(Port());
  TDataSession* session = LoggedIn(relay.Port(), true);
  const std::string captured = relay.FromClient();
  ASSERT_EQ(1u, Log.WithMessage("Login").size());

  TTcpSocket replay;
  ASSERT_TRUE(replay.Connect("127.0.0.1", Port(), 5000));
  ASSERT_EQ(TTcpSocket::srDone, replay.SendAll(captured.data(), static_cast<Integer>(captured.size()), 5000));
  // Whatever comes back, until the server closes or falls silent.
  char buffer[4096];
  Integer got = 0;
  while (replay.WaitReadable(1000) == TTcpSocket::srDone &&
         replay.Receive(buffer, sizeof buffer, got) == TTcpSocket::srDone) {
  }
  EXPECT_EQ(1u, Log.WithMessage("Login").size());
  session->Logout();
}

TEST_F(ServerChannelTest, AnAlteredRequestIsRefusedAndNotCarriedOut) {
  Start();
  TRelay relay(Port());
  TDataSession* session = LoggedIn(relay.Port(), true);
  const LongWord number = RemoteConnectionOf(*session)->ServerSessionNumber();
  // One bit of the next request, inside its item, is flipped on the way.
  relay.FlipAhead(40);
  EXPECT_NE(0, ErrorOf([&] { session->AddPassword(kTableKey); }));
  Log.WaitFor("Connection closed");
  TServerSession* served = Server->FindSession(number);
  ASSERT_NE(nullptr, served);
  for (TDataPassword* p : served->DataSession()->Passwords()) EXPECT_EQ(kTableKey, p->Text());
}

// An append the client sent once, sent again by the relay on the same connection, is not stored twice.
TEST_F(ServerChannelTest, AnAppendReplayedInsideTheConnectionIsRefusedAndNotStored) {
  Start();
  TRelay relay(Port());
  TDataSession* session = LoggedIn(relay.Port());
  // The relay serves one connection: the client's tries to reach the server again afterwards give up soon.
  session->RemoteTimeout = 1;
  const LongWord number = RemoteConnectionOf(*session)->ServerSessionNumber();
  TDataDirectory* memory = session->OpenDataDirectory("Memory", "");
  {
    TQueryStatement create(memory);
    create.Prepare("CREATE TABLE t (Id INTEGER)");
    TDataCursor* result = nullptr;
    AnsiString plan;
    create.Execute(result, 0, nullptr, 0, nullptr, false, plan);
  }
  TDataCursor cursor(memory);
  cursor.SetTableName("t");
  cursor.OpenCursor();
  std::vector<Byte> record(cursor.RecordSize);
  const Integer id = 7;
  cursor.InitRecord(record.data());
  cursor.PutField(1, record.data(), false, false, &id);
  cursor.AppendRecord(record.data(), false, false, false, false, true);
  relay.ReplayLast();
  ASSERT_TRUE(Log.WaitFor("Connection closed"));

  TDataSession* local = Engine.CreateSession();
  TDataCursor stored(local->OpenDataDirectory("Memory", "Session_" + std::to_string(number)));
  stored.SetTableName("t");
  stored.OpenCursor();
  EXPECT_EQ(1, stored.GetRecordCount());
}

TEST_F(ServerChannelTest, AClientTakesOnlyACertificateOfItsCAForTheServerItNamed) {
  struct TCase {
    const char* Name;
    std::pair<std::string, std::string> Certificate;
    const char* Host;  // the session's RemoteHost; empty: its RemoteAddress 127.0.0.1
    Integer Expected;
  };
  const TCase cases[] = {
      {"its address", TestServerCertificate("localhost"), "", 0},
      {"its name", TestServerCertificate("localhost"), "localhost", 0},
      {"a certificate for another host", TestServerCertificate("elsewhere.test"), "localhost", ROVADA_REMOTECONNECT},
      {"a certificate from another CA", TestSelfSignedCertificate("localhost"), "localhost", ROVADA_REMOTECONNECT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEngineServerSettings settings;
    settings.CertificateFile = c.Certificate.first;
    settings.PrivateKeyFile = c.Certificate.second;
    MakeServer(true, settings);
    ASSERT_TRUE(Server->Configuration().AddUser(kUser, kPassword, "", false, 10));
    Log.Clear();
    TDataSession* session = Session(Port());
    session->RemoteHost = c.Host;
    TEngineErrorInfo info;
    try {
      session->Connect();
      session->Login();
    } catch (const EEngineError& e) {
      info = e.Info();
    }
    EXPECT_EQ(c.Expected, info.Code);
    if (c.Expected != 0) {
      // Nothing of the session went to a server it could not trust.
      EXPECT_NE(AnsiString::npos, info.MessageText.find("certificate")) << info.MessageText;
      EXPECT_FALSE(session->Connected());
      EXPECT_TRUE(Log.WaitFor("Connection closed"));
      EXPECT_EQ(0, Server->GetSessionCount());
    }
    Server.reset();
    std::remove((ConfigFile + ".scf").c_str());
  }
}

TEST_F(ServerChannelTest, APlainClientAndATlsServerOrTheReverseFailAtOnceWithAnError) {
  struct TCase {
    const char* Name;
    bool PlainServer;
    bool PlainClient;
    Integer Expected;
    const char* Logged;
  };
  const TCase cases[] = {
      {"a plain client, a TLS server", false, true, ROVADA_REMOTEENCRYPTREQ, "Connection rejected, TLS required"},
      {"a TLS client, a plain server", true, false, ROVADA_REMOTECONNECT, "Connection closed"},
      // Both asking for the plain protocol, with one key: the protocol as older peers speak it.
      {"both plain", true, true, 0, "Login"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEngineServerSettings settings;
    settings.PlainProtocol = c.PlainServer;
    MakeServer(true, settings);
    ASSERT_TRUE(Server->Configuration().AddUser(kUser, kPassword, "", false, 10));
    Log.Clear();
    TDataSession* session = Session(Port(), true);
    session->RemotePlainProtocol = c.PlainClient;
    session->SetRemoteEncryptionPassword(kTestPlainKey);
    // However long the session would wait for a reply, the failure comes at once.
    session->RemoteTimeout = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Expected, ErrorOf([&] {
      session->Connect();
      session->Login();
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(c.Expected == 0, session->Connected());
    EXPECT_TRUE(Log.WaitFor(c.Logged));
    session->Logout();
    Server.reset();
    std::remove((ConfigFile + ".scf").c_str());
  }
}

TEST_F(ServerChannelTest, AServerStartsOnlyWithItsCertificateOrThePlainProtocolsKey) {
  struct TCase {
    const char* Name;
    bool Plain;
    const char* Certificate;
    const char* Message;
  };
  const TCase cases[] = {
      {"TLS without a certificate", false, "",
       "Internal error starting server [TLS: the certificate file '' cannot be read]"},
      {"TLS with a certificate that is not there", false, "C:\\none.pem",
       "Internal error starting server [TLS: the certificate file '"},
      {"the plain protocol without a key", true, "",
       "Internal error starting server [the plain protocol needs an encryption password]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEngineServerSettings settings;
    settings.PlainProtocol = c.Plain;
    settings.CertificateFile = c.Certificate;
    settings.PrivateKeyFile = c.Certificate;
    settings.MainAddress = "127.0.0.1";
    settings.MainPort = 0;
    settings.ConfigurationFileName = ConfigFile;
    Log.Clear();
    TDataServer server(Engine, settings, Options);
    EXPECT_THROW(server.StartServer(), Exception);
    EXPECT_TRUE(server.Stopped());
    const std::vector<TLogRecord> records = Log.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(0u, records.back().Message.find(c.Message)) << records.back().Message;
  }
}

}  // namespace
