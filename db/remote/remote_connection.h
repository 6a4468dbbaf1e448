// TRemoteConnection, the connection of one remote session to its database server: the socket, the packet
// buffers, the connect, reconnect, login, settings and logout exchanges, the keep-alive and the trace. It is
// the session's request channel, through which cursors and statements make their requests; the session owns
// it. Every exchange runs under the session lock (callers of the request routines hold it; the session-level
// routines take it themselves), so one thread at a time uses the object; the keep-alive thread takes the lock
// for each of its pings.
//
// A request that is lost is sent again only when its own send failed: once the server may have received it,
// a lost reply stays the connection error (11276), so that an append or a statement never runs twice.
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "db/engine/data_session.h"
#include "db/remote/remote_packet.h"
#include "platform/os/tcp_socket.h"

class TThreadTimer;
class TRemoteConnection;

// The event kinds of a trace record.
constexpr Byte kTraceConnect = 0;
constexpr Byte kTraceReconnect = 1;
constexpr Byte kTraceDisconnect = 2;
constexpr Byte kTraceRequest = 3;
constexpr Byte kTraceReply = 4;

// Holds a session's lock for the life of the object.
class TSessionLock {
 public:
  explicit TSessionLock(TDataSession& Session) : FSession(Session) { FSession.Lock(); }
  ~TSessionLock() { FSession.Unlock(); }
  TSessionLock(const TSessionLock&) = delete;
  TSessionLock& operator=(const TSessionLock&) = delete;

 private:
  TDataSession& FSession;
};

// The engine version the client announces (the version x 10000).
constexpr Int64 kClientEngineVersion = 42800;

// The login block: a length byte and the user name, a length byte and the password (each cut to 255 bytes),
// zero-padded to a multiple of 8 and enciphered with Context in one fresh chain; left plain without a Context
// (inside TLS, which enciphers it).
std::vector<Byte> MakeLoginBlock(TStorageEngine& Engine, void* Context, const AnsiString& UserName,
                                 const AnsiString& Password);

// The keep-alive thread of a remote session: each wake sends one ping through the connection. It ends when
// freed.
class TPingThread {
 public:
  explicit TPingThread(TRemoteConnection& Connection);
  // Terminates the thread, wakes it and waits until it has ended.
  ~TPingThread();
  TPingThread(const TPingThread&) = delete;
  TPingThread& operator=(const TPingThread&) = delete;
  void Wake();

 private:
  void Execute();

  TRemoteConnection& FConnection;
  std::mutex FLock;
  std::condition_variable FWakeEvent;
  bool FWoken = false;
  bool FTerminated = false;
  std::thread FThread;
};

class TRemoteConnection : public TRemoteRequestChannel {
 public:
  // REQUIRES: Session outlives the connection.
  explicit TRemoteConnection(TDataSession& Session);
  // Stops the keep-alive and closes the socket.
  ~TRemoteConnection() override;
  TRemoteConnection(const TRemoteConnection&) = delete;
  TRemoteConnection& operator=(const TRemoteConnection&) = delete;

  // ---- The request channel (the caller holds the session lock) ----
  // Reconnects (asking the reconnect handler) when the connection is gone. A connection whose last exchange
  // was left in the middle of a call-back is out of step with the server and is dropped first.
  void CheckConnection() override;
  // A request other than a call-back's answer, begun while an exchange is left in the middle of a call-back,
  // drops the connection: its send then fails and goes again after a reconnect.
  void BeginRequest(Word Code) override;
  void WriteRequestItem(const void* Data, Integer Length) override;
  void FinishRequest() override;
  void GetRequestHeader(Byte* Header) const override;
  // Sends the finished request in chunks of 64 KB with send progress; a failure closes the connection and
  // raises 11276.
  void SendRequest() override;
  // Receives replies until one is final or carries a call-back for the caller (kinds 1 to 6 and 8);
  // kinds 0 and 7 are answered here. An unknown kind closes the connection and raises 11279. Every wait lasts
  // at most the wait slice; an expired one asks the time-out handler (declined: an abort).
  Word WaitForReply(Byte& CallbackKind) override;
  Integer NextReplyItemLength() override;
  void ReadReplyItem(void* Destination) override;
  void GetReply(std::vector<Byte>& Reply) const override;
  // After a failed exchange: when the request's own send failed, reconnects so that it can be sent again;
  // otherwise passes the exchange's failure on, since the server may have run the request.
  void Reconnect() override;
  // The packet buffers back to 64 KB.
  void ReleaseBuffers() override { FPacket.ReleaseBuffers(); }

  // SendRequest then WaitForReply, once more after a reconnect when the send failed.
  Word ExecuteRequest();
  // Raises the engine error of the reply when its code is not 0.
  void CheckReply();
  TRemotePacket& Packet() { return FPacket; }
  TDataSession& Session() const { return FSession; }

  // ---- The session's exchanges ----
  bool Connected() const { return FConnected && FSocket.Connected(); }
  bool LoggedIn() const { return FLoggedIn; }
  // Opens the socket and, unless the session asks for the plain protocol, runs the TLS handshake, which checks
  // the server's certificate (11280 when either fails, the reason in the error's message text); then runs the
  // connect exchange unencrypted.
  void Connect();
  // Up to three tries, asking the login handler for what is missing; 11287 when they are used up.
  void Login();
  void SendSessionParams();
  // Sends the logout without waiting and closes the connection; a failure is traced, never raised.
  void Logout();
  void Disconnect();
  // Opens the socket again when it is closed and attaches it to the server session (request 10); the pending
  // request survives.
  void DoReconnect();
  // The session-level reconnect: a refused or declined one aborts silently.
  void ReconnectSession();
  // A failure that is not raised goes to the trace: a reply record of the request with the failure's code
  // and message. REQUIRES: called inside a catch block.
  void TraceCurrentFailure(Word RequestCode);

  Int64 ServerVersion() const { return FPacket.ServerVersion; }
  LongWord ServerSessionNumber() const { return FServerSessionNumber; }
  LongWord ServerExtra() const { return FServerExtra; }

  // ---- Keep-alive ----
  void SetRemotePing(bool Value);
  void SetRemotePingInterval(Word Seconds);
  // Only when logged in and pinging is on.
  void StartPing();
  // REQUIRES: the caller does not hold the session lock (the thread may be waiting for it).
  void StopPing();
  bool Pinging() const { return FPingThread != nullptr; }
  // One keep-alive: the ping request sent under the session lock, no reply awaited; failures swallowed.
  void SendPing();

  // The length of one wait in milliseconds; RemoteTimeout seconds unless set (0 restores that).
  void SetWaitSlice(Integer Milliseconds) { FWaitSliceMs = Milliseconds; }
  Integer WaitSlice() const;

 private:
  enum TFailure { fNone, fOwnSendFailed, fExchangeLost };

  void SyncPacketSettings();
  void OpenSocket(Byte TraceKind);
  [[noreturn]] void CannotConnect(Integer SocketError, const AnsiString& Reason);
  void SendPacket();
  void ReceiveOne();
  void AnswerCallback(const std::vector<Byte>& Answer);
  void SendUnencrypted(Word Code, const std::function<void()>& WriteItems);
  // A request without items whose reply is not awaited, sent once more after a reconnect when its send fails.
  void SendWithoutReply(Word Code);
  void WriteText(const AnsiString& Text);
  AnsiString ClientText() const;
  [[noreturn]] void ConnectionLost(Integer SocketError);
  [[noreturn]] void RaiseCode(Word Code, const AnsiString& UserName = "");
  void Trace(Byte Kind, Integer Duration, Word RequestCode, Integer RequestSize, Word ReplyCode, Integer ReplySize);
  void FreeCryptoContext();

  TDataSession& FSession;
  TRemotePacket FPacket;
  TTcpSocket FSocket;
  bool FConnected = false;
  bool FLoggedIn = false;
  bool FReconnectRefused = false;
  bool FExchangeOpen = false;
  bool FSecured = false;  // the last connection ran inside TLS: packets and the login block go as they are
  Word FServedRequest = 0;  // the request whose replies are awaited  // a call-back was handed to the caller and the final reply has not come
  LongWord FServerSessionNumber = 0;
  LongWord FServerExtra = 0;
  void* FCryptoContext = nullptr;
  Integer FCryptoContextSize = 0;
  Integer FWaitSliceMs = 0;
  TFailure FFailure = fNone;
  std::exception_ptr FFailureException;
  std::unique_ptr<TThreadTimer> FPingTimer;
  std::unique_ptr<TPingThread> FPingThread;
};
