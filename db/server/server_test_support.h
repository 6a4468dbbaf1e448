// What the server's tests share: an engine running as a server with a log that the test can wait on, a
// server on free loopback ports with a clock the test moves, and a raw client that speaks the packet format
// by hand, so that a test can send what no well-behaved client would. The server speaks TLS with a
// certificate for "localhost" from the test CA, and the raw client too, unless a test asks both for the plain
// protocol. The test thread and the server's threads meet only in the log collector's lock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/remote/remote_packet.h"
#include "db/server/data_server.h"
#include "db/server/configuration.h"
#include "db/server/log_record.h"
#include "platform/os/tcp_socket.h"

namespace server_test {

using TItems = std::vector<std::string>;

std::string Int64Item(Int64 Value);
std::string IntegerItem(Integer Value);
std::string WordItem(Word Value);
std::string ByteItem(Byte Value);

// Collects the log entries the server hands to the engine's log event.
class TLogCollector {
 public:
  void Add(const TLogRecord& Record);
  std::vector<TLogRecord> Records() const;
  // The entries whose message is Message.
  std::vector<TLogRecord> WithMessage(const AnsiString& Message) const;
  // Waits at most a few seconds until Count entries carry Message.
  bool WaitFor(const AnsiString& Message, size_t Count = 1) const;
  void Clear();

 private:
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::vector<TLogRecord> FRecords;
};

// A clock the test sets and moves; it starts on a Wednesday morning.
class TTestClock {
 public:
  TDateTime Now() const { return FNow.load(); }
  void Set(TDateTime Value) { FNow = Value; }
  void AddSeconds(double Seconds) { FNow = FNow.load() + Seconds / 86400.0; }

 private:
  std::atomic<TDateTime> FNow{46006.375};  // 2025-12-10 09:00
};

// The engine as a server, its log and clock, and a server on loopback ports that the test starts.
class ServerFixture : public ::testing::Test {
 protected:
  ServerFixture();
  ~ServerFixture() override;

  // Makes the server (and starts its main listener unless told not to). A guest user "guest" / "secret"
  // is configured. Without a certificate of its own in Settings the server gets the test CA's one for
  // "localhost"; with PlainProtocol and no key it gets kTestPlainKey.
  void MakeServer(bool Start = true, TEngineServerSettings Settings = {});
  // Points a remote session at the server: its port, and the test CA (or, for a plain server, the plain
  // protocol with the server's key).
  void PointAt(TDataSession& Session) const;
  // Changes the server-wide settings through the configuration.
  void SetConfig(const std::function<void(TConfigSettings&)>& Change);
  Integer Port() const { return Server->MainListenPort(); }
  // Waits at most a few seconds until the server has taken every connection back: a client gone from the
  // test's side may still be served for a moment on the server's.
  bool AllDetached() const;

  TDataEngine Engine;
  TLogCollector Log;
  TTestClock Clock;
  TServerOptions Options;
  std::unique_ptr<TDataServer> Server;
  AnsiString ConfigFile;
};

// The plain protocol's key in the tests that ask for it.
constexpr const char* kTestPlainKey = "test plain key";

// What a raw client takes for the reply's code when the connection closed instead of replying.
constexpr Word kConnectionClosed = 0xFFFF;

// How a raw client talks to the server: inside TLS (checking the server's certificate for "localhost"
// against the test CA), or in the plain protocol with kTestPlainKey.
enum class TWire { Tls, Plain };

// A client that builds its packets with the shared packet routines but sends whatever the test wants.
class TRawClient {
 public:
  TRawClient(TDataEngine& Engine, Integer Port, TWire Wire = TWire::Tls);
  ~TRawClient();

  TTcpSocket& Socket() { return FSocket; }
  TRemotePacket& Packet() { return FPacket; }

  // A finished request packet (enciphered once encryption is on and the first exchange is over).
  std::vector<Byte> Build(Word Code, const TItems& Items);
  void SendBytes(const std::vector<Byte>& Bytes);
  void Send(Word Code, const TItems& Items) { SendBytes(Build(Code, Items)); }
  // The next reply's code; kConnectionClosed when the connection closed instead.
  Word Receive();
  Word Exchange(Word Code, const TItems& Items) {
    Send(Code, Items);
    return Receive();
  }
  // Whether the server closes the connection (rather than sending anything) within a few seconds.
  bool ClosedByServer();

  // The connect exchange; the session number, 0 when refused.
  LongWord Connect(bool Encrypted = false, Int64 Version = 42800, const AnsiString& ClientId = "host4711",
                   LongWord ClientThread = 7);
  Word Reconnect(LongWord SessionID, bool Encrypted = false, const AnsiString& ClientId = "host4711",
                 LongWord ClientThread = 7);
  Word Login(const AnsiString& User = "guest", const AnsiString& Password = "secret");
  // Whether the server closes the connection within TimeoutMs, rather than staying silent or replying.
  bool ClosedWithin(Integer TimeoutMs);
  // A statement of Sql made, prepared and run on the database of handle Database, then freed; the first
  // reply that is not 0.
  Word RunSql(Integer Database, const std::string& Sql);

  Byte Compression = 0;
  Int64 Version = 42800;
  LongWord SessionID = 0;
  // The code of the last reply, kConnectionClosed when the connection closed instead.
  Word LastReply = 0;

 private:
  TDataEngine& FEngine;
  TWire FWire;
  TTcpSocket FSocket;
  TRemotePacket FPacket;
  void* FContext = nullptr;
  Integer FContextSize = 0;
  bool FEncrypted = false;
  bool FFirst = true;
};

}  // namespace server_test
