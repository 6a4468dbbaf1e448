// The request threads of the database server: one per accepted connection, for its whole life. TBaseThread
// holds what both ports share: the connection loop, receiving and decoding a request, reading its items,
// building, finishing and sending the reply, error replies with their log entries and the call-backs that the
// server sends its client in the middle of a request. TServerThread serves the main port: its requests go to
// the handlers of the server's request table. A thread and its buffers are used only by the connection's own
// thread; the registry reaches it only to close its connection.
//
// Requests and replies share the packet format of the remote protocol (db/remote/remote_packet.h), inside TLS
// unless the server speaks the plain protocol; a plain packet that comes to a TLS port gets the refusal 11277
// in the plain form. Outside input is checked before it is trusted: a packet of a foreign digest, a length
// below 27, not a multiple of 8 or above the largest request taken (before login: what a login needs), or a
// payload past the packet closes the connection, and a buffer grows only with the bytes that have come; a
// compressed payload unpacks to at most that size; every wait ends at ConnectTimeout, and so does a packet's
// whole arrival; a connection must have logged in within ConnectTimeout of its start, pings or not, and is
// expendable to its listener until then; an item longer than its place or past the request's end fails the
// request with 11308. No file the connection opens by name is opened through a link at its last name.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "db/remote/remote_packet.h"
#include "db/server/log_record.h"
#include "platform/os/tcp_server.h"
#include "platform/rtl/sys_types.h"

class TBaseSession;
class TDataDirectory;
class TDataServer;
class TServerSession;
class TServerThread;
class TAdminThread;

// The largest request a connection takes unless the server is set otherwise.
constexpr Integer kDefaultMaxRequestLength = 64 * 1024 * 1024;
// The request and reply buffers grow in these steps and fall back to one step after each request.
constexpr Integer kServerBufferStep = 65536;
// Call-backs that wait for their answer nest at most this deep (the requests served while one waits may ask
// again); one more fails with 11285.
constexpr Integer kMaxCallbackDepth = 16;
// The largest packet taken before a login: the connect, reconnect and login requests fit in it.
constexpr Integer kMaxLoginPacketLength = 1024;
// Call-back kinds.
constexpr Word kCallbackPassword = 0;
constexpr Word kCallbackFilter = 1;
constexpr Word kCallbackProgress = 2;
constexpr Word kCallbackQueryProgress = 3;
constexpr Word kCallbackStatusProgress = 4;
constexpr Word kCallbackLogMessage = 5;
constexpr Word kCallbackDataLoss = 6;
constexpr Word kCallbackProcedureProgress = 7;
constexpr Word kCallbackRecordError = 8;

// A main-port request handler: reads the request's items, does its work and builds the reply (BeginReply,
// WriteReplyItem..., FinishReply) or an error reply. What it raises becomes an error reply. A connect or
// reconnect handler returns false when it refused: the connection closes after that reply. Other handlers'
// results are not used.
template <typename TThread>
class TRequestTableOf {
 public:
  using THandler = std::function<bool(TThread& Thread)>;
  void Add(Word Code, THandler Handler) { FHandlers[Code] = std::move(Handler); }
  // nullptr when the code has no handler.
  const THandler* Find(Word Code) const {
    auto i = FHandlers.find(Code);
    return i == FHandlers.end() ? nullptr : &i->second;
  }

 private:
  std::unordered_map<Word, THandler> FHandlers;
};

using TRequestHandler = std::function<bool(TServerThread& Thread)>;
using TRequestTable = TRequestTableOf<TServerThread>;
using TAdminRequestTable = TRequestTableOf<TAdminThread>;

class TBaseThread {
 public:
  TBaseThread(TDataServer& Server, TTcpServerConnection& Connection);
  virtual ~TBaseThread();
  TBaseThread(const TBaseThread&) = delete;
  TBaseThread& operator=(const TBaseThread&) = delete;

  TDataServer& Server() const { return FServer; }
  TTcpServerConnection& Connection() const { return FConnection; }

  // The connection loop: BeginConnection, requests until the connection ends, EndConnection.
  void ClientExecute();

  // ---- Per-connection state ----
  TBaseSession* Session = nullptr;
  bool FirstExchange = false;
  bool CloseAfterReply = false;
  Int64 ClientVersion = 0;
  bool IsEncrypted = false;
  Byte CompressionLevel = 0;
  AnsiString RemoteAddress;
  AnsiString ClientId;
  LongWord ClientThread = 0;
  LongWord ThreadID() const { return FConnection.ThreadID(); }
  // Whether the connection runs inside TLS: its packets and login block go as they are, and it counts as
  // encrypted whatever the client's connect says.
  bool SecuredChannel() const { return FSecured; }
  // The attached session has a user.
  bool LoggedIn() const;
  bool Terminated() const { return FConnection.Terminated(); }
  bool Connected() const { return FConnection.Socket().Connected() && !FConnection.Closed(); }
  // This connection's copy of the server's cipher.
  void* CryptoContext() const { return FCryptoContext; }

  // ---- The request ----
  Word RequestCode() const { return Current().RequestCode; }
  // Copies the next item into Buffer and returns its length. 11308 when the item is longer than Capacity or
  // runs past the request's end; the request is then not carried out.
  Integer ReadRequestItem(void* Buffer, Integer Capacity);
  // Typed items: each must have exactly its width (11308 otherwise).
  Byte ReadRequestByte();
  bool ReadRequestBoolean() { return ReadRequestByte() != 0; }
  Word ReadRequestWord();
  Integer ReadRequestInteger();
  LongWord ReadRequestLongWord() { return static_cast<LongWord>(ReadRequestInteger()); }
  Int64 ReadRequestInt64();
  // A text of at most MaxLength characters (11308 for a longer one).
  AnsiString ReadRequestText(Integer MaxLength = 255);
  // A block of at most MaxLength bytes.
  std::vector<Byte> ReadRequestBytes(Integer MaxLength);
  // The length of the next item without reading it; -1 when the request has no more items, 11308 when the
  // item runs past the request's end.
  Integer NextRequestItemLength() const;

  // ---- The reply ----
  void SetReplyCode(Word Code) { Current().ReplyCode = Code; }
  Word ReplyCode() const { return Current().ReplyCode; }
  void BeginReply();
  void WriteReplyItem(const void* Data, Integer Length);
  void WriteReplyByte(Byte Value) { WriteReplyItem(&Value, 1); }
  void WriteReplyBoolean(bool Value) { WriteReplyByte(Value ? 1 : 0); }
  void WriteReplyWord(Word Value);
  void WriteReplyInteger(Integer Value);
  void WriteReplyInt64(Int64 Value);
  void WriteReplyText(const AnsiString& Text);
  // Compresses at the client's level, fills the header and enciphers (not during the first exchange).
  void FinishReply();
  // The finished reply packet.
  const Byte* ReplyBuffer() const { return Current().Packet.RequestBuffer(); }
  Integer ReplyLength() const { return Current().Packet.RequestLength(); }
  // Logs the failure (engine errors 8708, 8709, 8710 and 9729 excepted) and makes it the reply: its code
  // (11279 for anything but an engine error) and the error items.
  void ReplyError(const std::exception_ptr& Error, const AnsiString& Context = "");
  // The error items of a failure as error replies and record-error call-backs carry them.
  void WriteErrorItems(const std::exception_ptr& Error);
  // Reply code 11308 with empty error items; nothing is logged.
  void ReplyInvalidRequest();
  // The attached session is valid; otherwise ReplyInvalidRequest and false.
  bool CheckSession();
  // The session has a user; otherwise ReplyInvalidRequest and false.
  bool CheckLoggedIn();
  AnsiString GetUserName() const;
  // The longest wait for the client in milliseconds (ConnectTimeout).
  Integer WaitTimeoutMs() const;
  // Whether the caller runs on this connection's thread.
  bool IsCurrentThread() const { return std::this_thread::get_id() == FOwner; }
  // Closes the connection; safe from any thread. When the system had reported the connection closed by its
  // peer first (the end of its stream, or a reset), that is remembered (PeerEnded).
  void CloseConnection();
  // Whether the connection ended from its client's side: the client is gone, not merely silent.
  bool PeerEnded() const { return FPeerEnded.load(); }
  bool SendReply();

  // ---- Log ----
  // The thread's data for a log entry: session, thread, request, user, encryption, address, client version.
  TLogContext LogContext() const;
  void WriteLog(Byte EventType, Byte Category, const AnsiString& Message) const;

  // ---- Call-backs ----
  // Sends a call-back of Kind whose items WriteItems adds. With WaitForAnswer the connection is served until
  // the client's answer (request 780) arrives; Answer then reads its items and the result is true. False
  // when no answer came (the kind's default applies). The reply and request under way are set aside and put
  // back around it, each nesting level on its own.
  bool Callback(Word Kind, const std::function<void()>& WriteItems, bool WaitForAnswer,
                const std::function<void()>& Answer = nullptr);
  // Kind 0: whether the client retries with a new password (false without an answer).
  bool PasswordCallback();
  // Kind 2: percent of a cursor or statement operation; no answer.
  void ProgressCallback(Word Percent);
  // Kind 3: percent of a query; Abort comes back from the client, true when the thread is terminating.
  void QueryProgressCallback(Word Percent, bool& Abort);
  // Kind 4: status and percent of table maintenance, backup or restore; no answer.
  void StatusProgressCallback(const AnsiString& Status, Word Percent);
  // Kind 5: a log line of table maintenance, backup or restore; no answer.
  void LogMessageCallback(const AnsiString& Text);
  // Kind 7: status and percent of a server procedure; Abort as for kind 3.
  void ProcedureProgressCallback(const AnsiString& Status, Word Percent, bool& Abort);
  // How deep call-backs are nested now.
  Integer CallbackDepth() const { return static_cast<Integer>(FLevels.size()) - 1; }

 protected:
  virtual void BeginConnection();
  virtual void EndConnection();
  virtual void DispatchRequest(Word Code) = 0;
  // The dispatch rules both ports share. False when the request is settled without its handler: a ping
  // (nothing to do), a request without an attached session or, but for login, without a logged-in one, and
  // a second connect or reconnect on one connection (those get ReplyInvalidRequest).
  bool MayDispatch(Word Code);
  // Runs the request's handler (none: ReplyInvalidRequest); what it raises becomes an error reply. A connect
  // or reconnect that is refused, fails or has no handler closes the connection after its reply.
  void RunHandler(Word Code, const std::function<bool()>& Handler);

 protected:
  // One level of exchange: the connection's own, and one more for each call-back that waits for its answer,
  // so that the requests served while it waits leave the request and reply under way untouched.
  struct TLevel {
    explicit TLevel(TStorageEngine& Engine) : Packet(Engine) {}
    TRemotePacket Packet;  // its reply side holds the received request, its request side the reply we build
    Word RequestCode = 0;
    Word ReplyCode = 0;
    bool ReplyFinished = false;
  };
  TLevel& Current() const { return *FLevels.back(); }

 private:
  // The TLS handshake of a TLS server's connection, within the login's time; false when the connection is
  // to close (no handshake in time, a failed one, or a plain packet, which is refused in its own form).
  bool StartChannel();
  // Milliseconds left until the connection must have logged in.
  Integer LoginTimeLeftMs() const;
  // The plain protocol's encipherment is on for this connection's packets.
  bool Enciphers() const { return IsEncrypted && !SecuredChannel(); }
  // 0 nothing within the time-out, 1 a request, 2 a broken, foreign or oversized one.
  Integer ReceiveRequest();
  void ProcessRequest();
  [[noreturn]] void RaiseInvalidItem() const;
  void LogRequestError(const std::exception_ptr& Error, const AnsiString& Context);
  void LogInternalError(const char* What, const std::exception_ptr& Error);

  TDataServer& FServer;
  TTcpServerConnection& FConnection;
  void* FCryptoContext = nullptr;
  Integer FCryptoContextSize = 0;
  std::vector<std::unique_ptr<TLevel>> FLevels;
  std::thread::id FOwner;
  std::chrono::steady_clock::time_point FLoginDeadline;
  bool FSecured = false;
  std::atomic<bool> FPeerEnded{false};
};

class TServerThread : public TBaseThread {
 public:
  using TBaseThread::TBaseThread;

  TServerSession* ServerSession() const;

  // Logins refused on this connection; the third closes it.
  Integer RefusedLogins = 0;

  // ---- The engine session's handlers (pointed here while the session is attached) ----
  // The folder of a database name for this session's user; 11294 for a name the user may not have.
  void ResolveDatabase(const AnsiString& DatabaseName, AnsiString& Directory);
  // The user's rights on a database (bit n = right n).
  LongWord DatabaseRights(const AnsiString& DatabaseName);
  // Raises 11288 when the user lacks the right on the database.
  void CheckDatabaseRight(TDataDirectory* Database, Integer Right);

 protected:
  // Lowers the user's connection count and hands the session back to the registry.
  void EndConnection() override;
  void DispatchRequest(Word Code) override;
};

// The administration port's thread: the same loop and dispatch rules, with the administration handlers.
class TAdminThread : public TBaseThread {
 public:
  using TBaseThread::TBaseThread;

 protected:
  // Hands the session back to the administration registry.
  void EndConnection() override;
  void DispatchRequest(Word Code) override;
};
