/*
 * Runs a server and its raw clients inside one test process. The fixture constructor prepares the
 * engine, the log hook and a configuration file name of the test's own; MakeServer then creates
 * the server from those, and PointAt, SetConfig and AllDetached need it made. A raw client must
 * connect or reconnect before it logs in, and its one packet object serves both directions, so
 * each exchange builds, sends and receives before the next begins. Server threads add log records
 * while the test thread reads or waits for them, under the collector's lock.
 */
#include "db/server/server_test_support.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "db/remote/remote_connection.h"
#include "db/remote/remote_requests.h"
#include "db/server/configuration.h"
#include "db/storage/digest.h"
#include "platform/mailnet/testing/test_server_support.h"
#include "platform/os/tls_channel.h"
#include "platform/rtl/exceptions.h"

namespace server_test {

namespace {

// The longest WaitFor blocks; a test whose entries arrive goes on as soon as they do.
constexpr auto kWait = std::chrono::seconds(10);

// Copies the value's bytes as they lie in memory. On a little-endian machine the Integer 7 becomes
// 07 00 00 00, the order in which the server's ReadRequestInteger puts it together again.
template <typename T>
std::string Raw(T Value) {
  return std::string(reinterpret_cast<const char*>(&Value), sizeof(T));
}

}  // namespace

std::string Int64Item(Int64 Value) { return Raw(Value); }
std::string IntegerItem(Integer Value) { return Raw(Value); }
std::string WordItem(Word Value) { return Raw(Value); }
std::string ByteItem(Byte Value) { return Raw(Value); }

// ---- TLogCollector ----

void TLogCollector::Add(const TLogRecord& Record) {
  // Adding and notifying share the lock that WaitFor's check runs under, so an entry cannot slip
  // in between a failed check and the start of the wait.
  std::lock_guard<std::mutex> guard(FLock);
  FRecords.push_back(Record);
  FChanged.notify_all();
}

std::vector<TLogRecord> TLogCollector::Records() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRecords;
}

std::vector<TLogRecord> TLogCollector::WithMessage(const AnsiString& Message) const {
  std::vector<TLogRecord> out;
  // Goes through the copy that Records returns, so the lock is not held during the comparisons and
  // threads that log are not held up.
  for (const TLogRecord& r : Records())
    if (r.Message == Message) out.push_back(r);
  return out;
}

bool TLogCollector::WaitFor(const AnsiString& Message, size_t Count) const {
  std::unique_lock<std::mutex> guard(FLock);
  // The condition is checked before the first wait and after each wake-up, so entries logged
  // before the call count too. On time-out the result is that of a last check; a Count of 0 is met
  // at once.
  return FChanged.wait_for(guard, kWait, [&] {
    size_t n = 0;
    for (const TLogRecord& r : FRecords)
      if (r.Message == Message) ++n;
    return n >= Count;
  });
}

void TLogCollector::Clear() {
  std::lock_guard<std::mutex> guard(FLock);
  FRecords.clear();
}

// ---- ServerFixture ----

ServerFixture::ServerFixture() {
  Engine.SetEngineType(etServer);
  // The hook holds a pointer to this fixture and fills Log, so neither may go away while the
  // engine can still log.
  Engine.SetServerLogEventHook(
      [this](TObject*, const TServerLogRecord& Record) { Log.Add(TLogRecord::Unpack(Record)); });
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // One file name per test. Names of parameterised tests contain slashes, which would read as
  // folders: suite "Login/Modes" with test "Works/0" gives srv_Login_Modes_Works_0.
  AnsiString name = AnsiString("srv_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  // Under the test folder, whatever folder the binary was started in: a run cut short leaves its file there.
  ConfigFile = AnsiString(TAVELIN_TEST_SANDBOX) + "/" + name;
  // A file left by a run cut short would otherwise bring its old users and settings into this
  // test.
  std::remove((ConfigFile + ".scf").c_str());
  std::remove((ConfigFile + ".scb").c_str());
  Options.Clock = [this] { return Clock.Now(); };
  Options.ConnectTimeoutMs = 5000;
  Options.MaxRequestLength = 1024 * 1024;
}

ServerFixture::~ServerFixture() {
  // The server goes first, so that nothing uses the files when they are deleted, and while the
  // engine, log and clock it refers to still exist.
  Server.reset();
  std::remove((ConfigFile + ".scf").c_str());
  std::remove((ConfigFile + ".scb").c_str());
}

void ServerFixture::MakeServer(bool Start, TEngineServerSettings Settings) {
  // Defaults fill only what the test left empty, so a test can pass a key or certificate of its
  // own and keep it.
  if (Settings.PlainProtocol) {
    if (Settings.EncryptionPassword.empty()) Settings.EncryptionPassword = kTestPlainKey;
  } else if (Settings.CertificateFile.empty()) {
    const auto certificate = TestServerCertificate("localhost");
    Settings.CertificateFile = certificate.first;
    Settings.PrivateKeyFile = certificate.second;
  }
  Settings.MainAddress = "127.0.0.1";
  // Port 0 lets the system pick a free port, so that tests running side by side don't collide;
  // Port() tells which one it became.
  Settings.MainPort = 0;
  Settings.AdminAddress = "127.0.0.1";
  Settings.AdminPort = 0;
  Settings.ConfigurationFileName = ConfigFile;
  Server = std::make_unique<TDataServer>(Engine, Settings, Options);
  // The user is there before the listener starts, so the first client can already log in.
  Server->Configuration().AddUser("guest", "secret", "", false, 100);
  if (Start) Server->StartServer();
}

void ServerFixture::PointAt(TDataSession& Session) const {
  Session.RemotePort = Port();
  Session.RemoteCAFile = TestCAFile();
  Session.RemotePlainProtocol = Server->Settings().PlainProtocol;
  if (Session.RemotePlainProtocol) Session.SetRemoteEncryptionPassword(Server->Settings().EncryptionPassword);
}

void ServerFixture::SetConfig(const std::function<void(TConfigSettings&)>& Change) {
  // Changes a copy of the whole settings and puts it back, so settings that Change leaves alone
  // keep their values.
  TConfigSettings settings = Server->Configuration().GetConfig();
  Change(settings);
  Server->Configuration().SetConfig(settings);
}

bool ServerFixture::AllDetached() const {
  // 500 rounds of 10 ms make about 5 seconds at most.
  for (int i = 0; i < 500; ++i) {
    if (Server->GetConnectedCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// ---- TRawClient ----

TRawClient::TRawClient(TDataEngine& Engine, Integer Port, TWire Wire)
    : FEngine(Engine), FWire(Wire), FPacket(Engine) {
  EXPECT_TRUE(FSocket.Connect("127.0.0.1", Port, 5000));
  if (Wire == TWire::Tls) {
    AnsiString error;
    // Made once, by the first TLS client, and shared by the later ones.
    static const std::unique_ptr<TTlsContext> context = TTlsContext::ForClient(TestCAFile(), error);
    EXPECT_TRUE(context) << error;
    if (context) {
      EXPECT_TRUE(FSocket.StartTls(*context, "localhost", 5000)) << FSocket.TlsError();
    }
    return;
  }
  // The plain protocol's context is keyed with the 16 bytes of the text's MD5 digest. The key is
  // the one MakeServer gives a plain server by default.
  TMD5Digest digest = MD5DigestOfText(kTestPlainKey);
  Engine.DoCryptoInit(digest.data(), static_cast<Integer>(digest.size()), FContextSize, FContext);
  FPacket.CryptoContext = FContext;
}

TRawClient::~TRawClient() {
  FSocket.Close();
  TDataEngine::FreeCryptoContext(FContext, FContextSize);
}

std::vector<Byte> TRawClient::Build(Word Code, const TItems& Items) {
  FPacket.ServerVersion = Version;
  FPacket.RemoteCompression = Compression;
  // Inside TLS the packets are never enciphered a second time; in the plain protocol the first
  // exchange stays readable even when encryption was asked for.
  FPacket.RemoteEncryption = FEncrypted && FWire != TWire::Tls;
  FPacket.EncryptionSuspended = FFirst;
  FPacket.SetRequestCode(Code);
  FPacket.BeginRequest();
  for (const std::string& item : Items) FPacket.WriteRequestItem(item.data(), static_cast<Integer>(item.size()));
  FPacket.FinishRequest();
  return std::vector<Byte>(FPacket.RequestBuffer(), FPacket.RequestBuffer() + FPacket.RequestLength());
}

void TRawClient::SendBytes(const std::vector<Byte>& Bytes) {
  // The result is not looked at: after a failed send the test sees the outcome in Receive.
  FSocket.SendAll(Bytes.data(), static_cast<Integer>(Bytes.size()), 5000);
}

Word TRawClient::Receive() {
  FPacket.RemoteEncryption = FEncrypted && FWire != TWire::Tls;
  FPacket.EncryptionSuspended = FFirst;
  // Every failure to read a reply that throws this exception type ends here, so kConnectionClosed
  // also covers a reply that could not be taken as a packet.
  try {
    FPacket.ReceiveReply(FSocket, 10000, nullptr);
  } catch (const Exception&) {
    return LastReply = kConnectionClosed;
  }
  FFirst = false;
  return LastReply = FPacket.GetReplyCode();
}

bool TRawClient::ClosedByServer() {
  if (!FSocket.Connected()) return true;
  Byte byte;
  Integer got = 0;
  // Waits for one byte: if one arrives, or none does in time, the answer is false.
  return FSocket.ReceiveAll(&byte, 1, 10000, got) == TTcpSocket::srClosed;
}

bool TRawClient::ClosedWithin(Integer TimeoutMs) {
  if (!FSocket.Connected()) return true;
  // A closed connection becomes readable as well, so the read that follows tells a close from a
  // reply.
  if (FSocket.WaitReadable(TimeoutMs) != TTcpSocket::srDone) return false;
  Byte byte = 0;
  Integer got = 0;
  return FSocket.Receive(&byte, 1, got) == TTcpSocket::srClosed;
}

Word TRawClient::RunSql(Integer Database, const std::string& Sql) {
  constexpr Word kCreateStatement = 790;
  constexpr Word kPrepareStatement = 800;
  constexpr Word kExecuteStatement = 810;
  constexpr Word kFreeStatement = 820;
  if (Exchange(kCreateStatement, {IntegerItem(Database)}) != 0) return LastReply;
  const Integer statement = FPacket.ReadReplyInteger();
  // The reply is kept in a local because freeing the statement is an exchange too and overwrites
  // LastReply. The text goes after its length in bytes.
  Word reply = Exchange(kPrepareStatement, {IntegerItem(statement), IntegerItem(static_cast<Integer>(Sql.size())),
                                            Sql, ByteItem(0), IntegerItem(-1), IntegerItem(1), IntegerItem(1)});
  if (reply == 0) {
    reply = Exchange(kExecuteStatement,
                     {IntegerItem(statement), WordItem(0), ByteItem(0), ByteItem(0), ByteItem(0), ByteItem(0)});
  }
  Exchange(kFreeStatement, {IntegerItem(statement)});
  return reply;
}

LongWord TRawClient::Connect(bool Encrypted, Int64 Version, const AnsiString& ClientId, LongWord ClientThread) {
  this->Version = Version;
  Word code = Exchange(REQUEST_CONNECTPARAMS,
                       {Int64Item(Version), ByteItem(Encrypted ? 1 : 0), ClientId, IntegerItem(ClientThread)});
  if (code != 0) return 0;
  // Set after the reply, since the connect exchange itself is not enciphered; the next packet
  // built is the first that can be.
  FEncrypted = Encrypted;
  SessionID = static_cast<LongWord>(FPacket.ReadReplyInteger());
  return SessionID;
}

Word TRawClient::Reconnect(LongWord SessionID, bool Encrypted, const AnsiString& ClientId, LongWord ClientThread) {
  Word code = Exchange(REQUEST_RECONNECT, {Int64Item(Version), IntegerItem(static_cast<Integer>(SessionID)),
                                           ByteItem(Encrypted ? 1 : 0), ClientId, IntegerItem(ClientThread)});
  if (code == 0) {
    FEncrypted = Encrypted;
    this->SessionID = SessionID;
  }
  return code;
}

Word TRawClient::Login(const AnsiString& User, const AnsiString& Password) {
  // Over TLS the block is made without a cipher context; in the plain protocol it takes the
  // client's own. Its length goes ahead as an item of its own.
  std::vector<Byte> block = MakeLoginBlock(FEngine, FWire == TWire::Tls ? nullptr : FContext, User, Password);
  return Exchange(REQUEST_LOGIN, {IntegerItem(static_cast<Integer>(block.size())),
                                  std::string(block.begin(), block.end())});
}

}  // namespace server_test
