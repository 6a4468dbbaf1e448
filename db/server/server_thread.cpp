/*
 * Serves one client connection from accept to close: it sets up the channel, reads requests one at
 * a time, hands each to a handler from the port's table and sends the reply. ClientExecute drives
 * this on the connection's own thread, and EndConnection gives the session back at the end. The
 * packet, request code and reply state of a request live in a level on a stack; a call-back pushes
 * another level, so that requests served while it waits leave the interrupted one intact. Handlers
 * must read their items in the order sent and finish a reply, or an error reply goes out instead.
 */
#include "db/server/server_thread.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "db/engine/data_engine.h"
#include "db/engine/engine_errors.h"
#include "db/engine/engine_exception.h"
#include "db/remote/remote_requests.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/server_session.h"
#include "db/storage/engine_error.h"
#include "platform/os/engine_file.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace {

// Index, in the header of a received packet, of the byte that ReceiveRequest takes the client's
// compression level from.
constexpr Integer kCompressionOffset = 20;
// Clients from this version take the error's line and column.
constexpr Int64 kErrorPositionVersion = 40900;

// Engine errors that are everyday answers, not faults: the log leaves them out.
bool IsQuietError(Word Code) {
  return Code == ROVADA_KEYORRECDELETED || Code == ROVADA_NOCURRREC || Code == ROVADA_RECNOTFOUND ||
         Code == ROVADA_KEYVIOL;
}


// The comparison ignores case and only the end of the name counts: with the extension ".dat",
// "Orders.DAT" becomes "Orders", while "orders.dat.old" stays whole. An empty extension removes
// nothing.
AnsiString WithoutExtension(const AnsiString& Name, const AnsiString& Extension) {
  if (!Extension.empty() && Name.size() >= Extension.size()) {
    AnsiString tail = Name.substr(Name.size() - Extension.size());
    if (CompareText(tail, Extension) == 0) return Name.substr(0, Name.size() - Extension.size());
  }
  return Name;
}

}  // namespace

TBaseThread::TBaseThread(TDataServer& Server, TTcpServerConnection& Connection)
    : FServer(Server), FConnection(Connection) {
  // The bottom level lives as long as the thread object; call-backs push theirs above it and take
  // them off again.
  FLevels.push_back(std::make_unique<TLevel>(Server.Engine()));
}

TBaseThread::~TBaseThread() { TDataEngine::FreeCryptoContext(FCryptoContext, FCryptoContextSize); }

// The option is in milliseconds and wins when above 0; the configuration's value is in seconds, so
// 180 there gives 180000.
Integer TBaseThread::WaitTimeoutMs() const {
  if (FServer.Options().ConnectTimeoutMs > 0) return FServer.Options().ConnectTimeoutMs;
  return static_cast<Integer>(FServer.Configuration().ConnectTimeout()) * 1000;
}

// ---- The connection loop ----

void TBaseThread::ClientExecute() {
  FOwner = std::this_thread::get_id();
  if (Terminated() || !Connected()) return;
  // Every file this connection opens by name is opened without following a link at its last name.
  const TNoLinkScope noLinks;
  // Whatever is thrown during the connection is caught here, so the closing and EndConnection
  // below still run and the session goes back to the registry.
  try {
    BeginConnection();
    const bool open = StartChannel();
    if (!open) CloseConnection();
    while (open && !Terminated() && Connected()) {
      Integer received = 2;
      try {
        received = ReceiveRequest();
      } catch (...) {
        LogInternalError("Internal error receiving request", std::current_exception());
        CloseConnection();
        break;
      }
      // Neither a time-out (0) nor an unreadable packet (2) gets a reply: after a bad packet there
      // is no telling where the next one would begin.
      if (received != 1) {
        CloseConnection();
        break;
      }
      try {
        // Errors thrown by a handler are already answered in RunHandler. What arrives here went
        // wrong around it, for instance while a reply was built, so the connection ends without a
        // further reply.
        ProcessRequest();
      } catch (...) {
        LogRequestError(std::current_exception(), "");
        LogInternalError("Internal error processing request", std::current_exception());
        CloseConnection();
      }
    }
  } catch (...) {
    LogInternalError("Internal error", std::current_exception());
  }
  // A socket that failed under a send closed itself: whether its peer had gone is looked at here.
  CloseConnection();
  // Caught separately, so that a failure while giving the session back is logged and does not
  // leave the thread function.
  try {
    EndConnection();
  } catch (...) {
    LogInternalError("Internal error", std::current_exception());
  }
}

void TBaseThread::CloseConnection() {
  // Closed by this side first (the registry, the listener), the connection reads as ended by its peer: that
  // is not the client's doing. The socket itself is looked at only on its own thread.
  const bool peer = FConnection.PeerClosed() || (IsCurrentThread() && FConnection.Socket().PeerClosed());
  // Only the first close decides who ended the connection; later calls find it closed and leave
  // the flag as it is. TServerThread::EndConnection passes the answer on to the registry.
  if (peer && !FConnection.Closed()) FPeerEnded = true;
  FConnection.CloseConnection();
}

// Puts every per-connection value back to its start. The session pointer is only cleared, not
// freed, as sessions belong to the registry.
void TBaseThread::BeginConnection() {
  FirstExchange = true;
  Session = nullptr;
  CloseAfterReply = false;
  FPeerEnded = false;
  RemoteAddress = FConnection.RemoteAddress();
  ClientId.clear();
  ClientThread = 0;
  ClientVersion = 0;
  IsEncrypted = false;
  FSecured = false;
  CompressionLevel = 0;
  // A fixed point in time, shared by the wait for the first byte, the TLS handshake and the login
  // requests, so that a client cannot gain time by going slowly through the steps.
  FLoginDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitTimeoutMs());
  // Until it logs in, the connection may be closed to make room for another.
  FConnection.SetExpendable(true);
  TDataEngine::FreeCryptoContext(FCryptoContext, FCryptoContextSize);
  if (FServer.CryptoContextSize() > 0) {
    // The connection works on its own copy of the server's context, so that enciphering here does
    // not touch memory that other connections' threads use.
    FCryptoContext = std::malloc(static_cast<size_t>(FServer.CryptoContextSize()));
    if (FCryptoContext == nullptr) RaiseEngineError(ROVADA_OSENOMEM);
    std::memcpy(FCryptoContext, FServer.CryptoContext(), static_cast<size_t>(FServer.CryptoContextSize()));
    FCryptoContextSize = FServer.CryptoContextSize();
  }
}

void TBaseThread::EndConnection() {
  TDataEngine::FreeCryptoContext(FCryptoContext, FCryptoContextSize);
  // The bottom level has to stay: log entries written after this still read its request code.
  FLevels.resize(1);
  Current().Packet.ReleaseBuffers();
  FirstExchange = false;
  CloseAfterReply = false;
}

Integer TBaseThread::LoginTimeLeftMs() const {
  using std::chrono::milliseconds;
  // With a deadline 5000 ms after the start and 1200 ms gone, 3800 is left. A deadline that has
  // passed gives 0, not a negative wait.
  const auto left = std::chrono::duration_cast<milliseconds>(FLoginDeadline - std::chrono::steady_clock::now());
  return static_cast<Integer>(std::max<milliseconds::rep>(0, left.count()));
}

bool TBaseThread::StartChannel() {
  TTcpSocket& socket = FConnection.Socket();
  const TTlsContext* tls = FServer.TlsContext();
  // Without a TLS context the server speaks the plain protocol, and the first packet is left for
  // ReceiveRequest.
  if (tls == nullptr) return true;
  if (socket.WaitReadable(LoginTimeLeftMs()) != TTcpSocket::srDone) {
    // No entry when the client has gone by itself, since that is not a time-out.
    if (Connected()) WriteLog(kLogWarning, kLogDisconnect, "Connection closed, no login within the time-out");
    return false;
  }
  // Every TLS connection begins with a handshake record; a plain client's packet begins with its digest.
  constexpr Byte kTlsHandshakeRecord = 0x16;
  Byte first = 0;
  Integer got = 0;
  // Peek leaves the byte in the socket, so that StartTls still finds the whole handshake record.
  if (socket.Peek(&first, 1, got) == TTcpSocket::srDone && got == 1 && first != kTlsHandshakeRecord) {
    // What it sent is read first: a connection closed on unread bytes is reset, and the refusal with it.
    std::vector<Byte> unread(kMaxLoginPacketLength);
    socket.Receive(unread.data(), kMaxLoginPacketLength, got);
    WriteLog(kLogWarning, kLogEncryptionRequired, "Connection rejected, TLS required");
    // The refusal goes out as a plain packet, the form this client can read. No request was
    // received yet, so the reply code is set by hand and the reply carries no items.
    SetReplyCode(ROVADA_REMOTEENCRYPTREQ);
    BeginReply();
    FinishReply();
    SendReply();
    return false;
  }
  // The handshake gets what the wait for the first byte left over, not a fresh time-out.
  if (!socket.StartTls(*tls, "", LoginTimeLeftMs())) {
    WriteLog(kLogWarning, kLogConnect, "Connection closed, TLS handshake failed [" + socket.TlsError() + "]");
    return false;
  }
  // Set only after the handshake succeeded. IsEncrypted is also what log entries report and what
  // the session takes over when it is attached.
  FSecured = true;
  IsEncrypted = true;
  return true;
}

Integer TBaseThread::ReceiveRequest() {
  // Fills the topmost level, so a request that arrives during a call-back lands in the call-back's
  // level and not in that of the interrupted request.
  TLevel& level = Current();
  TTcpSocket& socket = FConnection.Socket();
  const Integer timeout = WaitTimeoutMs();
  // An idle client must send a request, or a ping, within the time-out; one that has not logged in must have
  // done so within the time-out of its start.
  const bool loggedIn = LoggedIn();
  // With a time-out of 5000 ms and 1200 ms gone, a client without login gets 3800 ms, while a
  // logged-in one gets the full 5000 ms anew for each request.
  const Integer left = loggedIn ? timeout : LoginTimeLeftMs();
  // A client that keeps sending never makes the wait expire: the login's time is looked at first.
  const TTcpSocket::TResult waited =
      left == 0 ? TTcpSocket::srTimeout : socket.WaitReadable(std::min(timeout, left));
  if (waited != TTcpSocket::srDone) {
    if (!loggedIn && left <= timeout && waited == TTcpSocket::srTimeout && Connected())
      WriteLog(kLogWarning, kLogDisconnect, "Connection closed, no login within the time-out");
    return 0;
  }
  // The packet class is written from the client's side: here its "reply" is the incoming request
  // and its "request" the outgoing reply.
  TRemotePacket& packet = level.Packet;
  packet.RemoteEncryption = Enciphers();
  packet.EncryptionSuspended = FirstExchange;
  packet.CryptoContext = FCryptoContext;
  // Before login a client may send no more than a login needs, so an unknown peer cannot make the
  // server hold a large request in memory.
  packet.MaxReplyLength = loggedIn ? FServer.Options().MaxRequestLength
                                   : std::min(kMaxLoginPacketLength, FServer.Options().MaxRequestLength);
  packet.PacketTimeoutMs = timeout;
  packet.ServerName = FServer.Name();
  try {
    // Checks the digest, the packet length and the payload length, grows its buffer with the bytes that
    // come, takes the whole packet within the time-out, and unpacks to no more than the largest request.
    packet.ReceiveReply(socket, timeout, nullptr);
  } catch (const Exception&) {
    return 2;
  }
  level.RequestCode = packet.GetReplyCode();
  const Byte c = packet.LastReplyHeader()[kCompressionOffset];
  // A value below 10 is the level itself; from a larger one the tens are taken: 6 gives 6, 64
  // gives 6, and 255 gives 25, which the next line cuts to 9.
  CompressionLevel = static_cast<Byte>(c < 10 ? c : c / 10);
  if (CompressionLevel > 9) CompressionLevel = 9;
  level.ReplyCode = 0;
  // Cleared for each request, so that ProcessRequest can tell whether the handler finished a
  // reply.
  level.ReplyFinished = false;
  return 1;
}

void TBaseThread::ProcessRequest() {
  TLevel& level = Current();
  // Gives the packet's buffers back on every way out, also when an exception passes through, so an
  // idle connection does not hold on to the memory of its last request.
  struct TRelease {
    TLevel& Level;
    ~TRelease() { Level.Packet.ReleaseBuffers(); }
  } release{level};
  DispatchRequest(level.RequestCode);
  // Looked at after every request, as a handler may have logged the user in or ended the session.
  FConnection.SetExpendable(!LoggedIn());
  // A ping gets no reply; it has served its purpose by ending the wait in ReceiveRequest. It also
  // leaves FirstExchange as it was.
  if (Terminated() || !Connected() || level.RequestCode == REQUEST_PING) return;
  // A client waits for a reply to each request, so a handler that finished none is answered with
  // an invalid-request error.
  if (!level.ReplyFinished) ReplyInvalidRequest();
  if (!SendReply() || CloseAfterReply) CloseConnection();
  // Cleared only after sending, because the first reply must go out unenciphered like the request
  // it answers.
  FirstExchange = false;
}

// On false the request is over: the refusal has already been written, except for a ping, which
// gets none. Connecting needs no session yet, login needs a session, and all other requests need a
// logged-in user too.
bool TBaseThread::MayDispatch(Word Code) {
  if (Code == REQUEST_PING) return false;
  if (Code == REQUEST_CONNECTPARAMS || Code == REQUEST_RECONNECT) {
    // One session per connection.
    if (Session == nullptr) return true;
    ReplyInvalidRequest();
    return false;
  }
  if (!CheckSession()) return false;
  return Code == REQUEST_LOGIN || CheckLoggedIn();
}

void TBaseThread::RunHandler(Word Code, const std::function<bool()>& Handler) {
  // A connect or reconnect that is refused, throws or has no handler leaves the connection without
  // a session to work with, so it closes once the client has its reply. Other requests may fail
  // and the connection goes on.
  const bool handshake = Code == REQUEST_CONNECTPARAMS || Code == REQUEST_RECONNECT;
  bool accepted = false;
  if (!Handler) {
    ReplyInvalidRequest();
  } else {
    try {
      accepted = Handler();
    } catch (...) {
      ReplyError(std::current_exception(), "");
    }
  }
  if (handshake && !accepted) CloseAfterReply = true;
}

// ---- Request items ----

void TBaseThread::RaiseInvalidItem() const {
  TEngineErrorInfo info;
  info.Code = ROVADA_REMOTEINVREQUEST;
  info.ServerName = FServer.Name();
  RaiseEngineError(info);
}

// Reads one item of at most Capacity bytes and returns its length. The length is checked before
// anything is copied, so the buffer cannot overflow; callers that need an exact size compare the
// result.
Integer TBaseThread::ReadRequestItem(void* Buffer, Integer Capacity) {
  TRemotePacket& packet = Current().Packet;
  Integer length = -1;
  try {
    length = packet.NextReplyItemLength();
  } catch (const Exception&) {
    RaiseInvalidItem();  // the item runs past the request
  }
  if (length < 0 || length > Capacity) RaiseInvalidItem();
  return packet.ReadReplyItem(Buffer, Capacity);
}

Byte TBaseThread::ReadRequestByte() {
  Byte value = 0;
  if (ReadRequestItem(&value, 1) != 1) RaiseInvalidItem();
  return value;
}

Word TBaseThread::ReadRequestWord() {
  Byte b[2];
  if (ReadRequestItem(b, 2) != 2) RaiseInvalidItem();
  // Low byte first: the bytes 34 12 give 0x1234, which is 4660.
  return static_cast<Word>(b[0] | (b[1] << 8));
}

Integer TBaseThread::ReadRequestInteger() {
  Byte b[4];
  if (ReadRequestItem(b, 4) != 4) RaiseInvalidItem();
  LongWord v = 0;
  // Widened to unsigned before the shift, so that a high top byte doesn't run into the sign bit:
  // FF FF FF FF becomes -1 only in the final cast.
  for (int i = 0; i < 4; ++i) v |= static_cast<LongWord>(b[i]) << (8 * i);
  return static_cast<Integer>(v);
}

Int64 TBaseThread::ReadRequestInt64() {
  Byte b[8];
  if (ReadRequestItem(b, 8) != 8) RaiseInvalidItem();
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return static_cast<Int64>(v);
}

AnsiString TBaseThread::ReadRequestText(Integer MaxLength) {
  // The item's length alone marks the end of the text; no terminator is expected, and a zero byte
  // would stay part of it.
  std::vector<Byte> bytes = ReadRequestBytes(MaxLength);
  return AnsiString(bytes.begin(), bytes.end());
}

std::vector<Byte> TBaseThread::ReadRequestBytes(Integer MaxLength) {
  TRemotePacket& packet = Current().Packet;
  Integer length = -1;
  try {
    length = packet.NextReplyItemLength();
  } catch (const Exception&) {
    RaiseInvalidItem();
  }
  // Checked before the vector is made, so a length claimed by the client cannot cause an
  // allocation beyond MaxLength. An empty item gives an empty vector.
  if (length < 0 || length > MaxLength) RaiseInvalidItem();
  std::vector<Byte> bytes(static_cast<size_t>(length));
  packet.ReadReplyItem(bytes.data(), length);
  return bytes;
}

// Looks at the next item without taking it, for handlers that choose by its size how to read it.
// An item that runs past the request is an error, as in the reads.
Integer TBaseThread::NextRequestItemLength() const {
  try {
    return Current().Packet.NextReplyItemLength();
  } catch (const Exception&) {
    RaiseInvalidItem();
  }
}

// ---- Replies ----

void TBaseThread::BeginReply() {
  TLevel& level = Current();
  level.Packet.BeginRequest();
  // Stays false until FinishReply, so a reply broken off halfway by an exception is not taken for
  // a finished one.
  level.ReplyFinished = false;
}

void TBaseThread::WriteReplyItem(const void* Data, Integer Length) { Current().Packet.WriteRequestItem(Data, Length); }

void TBaseThread::WriteReplyWord(Word Value) {
  // Low byte first, the counterpart of ReadRequestWord: 4660 goes out as 34 12.
  Byte b[2] = {static_cast<Byte>(Value), static_cast<Byte>(Value >> 8)};
  WriteReplyItem(b, 2);
}

void TBaseThread::WriteReplyInteger(Integer Value) {
  Byte b[4];
  LongWord v = static_cast<LongWord>(Value);
  // Shifted as an unsigned value, so negative numbers keep their bit pattern: -2 goes out as FE FF
  // FF FF.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<Byte>(v >> (8 * i));
  WriteReplyItem(b, 4);
}

void TBaseThread::WriteReplyInt64(Int64 Value) {
  Byte b[8];
  uint64_t v = static_cast<uint64_t>(Value);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<Byte>(v >> (8 * i));
  WriteReplyItem(b, 8);
}

void TBaseThread::WriteReplyText(const AnsiString& Text) {
  WriteReplyItem(Text.data(), static_cast<Integer>(Text.size()));
}

void TBaseThread::FinishReply() {
  TLevel& level = Current();
  TRemotePacket& packet = level.Packet;
  // The client's version and level choose the payload's compression exactly as a client chooses its own.
  packet.ServerVersion = ClientVersion;
  packet.RemoteCompression = CompressionLevel;
  packet.RemoteEncryption = Enciphers();
  packet.EncryptionSuspended = FirstExchange;
  packet.CryptoContext = FCryptoContext;
  packet.SetRequestCode(level.ReplyCode);
  packet.FinishRequest();
  level.ReplyFinished = true;
}

bool TBaseThread::SendReply() {
  const TRemotePacket& packet = Current().Packet;
  const Byte* data = packet.RequestBuffer();
  const Integer length = packet.RequestLength();
  const Integer timeout = WaitTimeoutMs();
  // Sent in pieces so that a stop of the server is noticed between them, and so that the time-out
  // applies to each piece and not to the whole reply. With pieces of 1000, a reply of 2500 bytes
  // goes out as 1000, 1000 and 500.
  for (Integer at = 0; at < length; at += kPacketChunkSize) {
    if (Terminated() || !Connected()) return false;
    const Integer chunk = std::min(kPacketChunkSize, length - at);
    if (FConnection.Socket().SendAll(data + at, chunk, timeout) != TTcpSocket::srDone) return false;
  }
  return true;
}

void TBaseThread::WriteErrorItems(const std::exception_ptr& Error) {
  // The client reads the items by position, so their number must fit its version: one at 42800
  // gets eight texts and two integers, one at 40800 only the eight texts.
  const bool positions = ClientVersion >= kErrorPositionVersion;
  try {
    std::rethrow_exception(Error);
  } catch (const EEngineError& e) {
    const TEngineErrorInfo& info = e.Info();
    WriteReplyText(info.UserName);
    WriteReplyText(info.DatabaseName);
    WriteReplyText(WithoutExtension(info.TableName, FServer.Engine().Settings().TableDataExtension));
    WriteReplyText(info.FieldName);
    WriteReplyText(info.IndexName);
    WriteReplyText(info.MessageText);
    WriteReplyText(info.ProcedureName);
    WriteReplyText(info.EventName);
    if (positions) {
      WriteReplyInteger(info.Line);
      WriteReplyInteger(info.Column);
    }
    return;
  } catch (...) {
  }
  // An exception that is no engine error has only a message. It goes into the sixth place, where
  // an engine error has its MessageText, and the other places stay empty.
  for (int i = 0; i < 5; ++i) WriteReplyText("");
  WriteReplyText(ExceptionMessage(Error));
  WriteReplyText("");
  WriteReplyText("");
  if (positions) {
    WriteReplyInteger(0);
    WriteReplyInteger(0);
  }
}

void TBaseThread::LogRequestError(const std::exception_ptr& Error, const AnsiString& Context) {
  try {
    std::rethrow_exception(Error);
  } catch (const EEngineError& e) {
    // Only engine errors can be quiet; any other exception goes on to the log.
    if (IsQuietError(e.ErrorCode())) return;
  } catch (...) {
  }
  AnsiString message = "Engine error [" + ExceptionMessage(Error) + "]";
  if (!Context.empty()) message += " Additional info [" + Context + "]";
  WriteLog(kLogError, kLogRequestError, message);
}

void TBaseThread::ReplyError(const std::exception_ptr& Error, const AnsiString& Context) {
  // Logged before the reply is built, so the entry exists even if building or sending the reply
  // fails.
  LogRequestError(Error, Context);
  Word code = ROVADA_REMOTEUNKNOWN;
  try {
    std::rethrow_exception(Error);
  } catch (const EEngineError& e) {
    code = e.ErrorCode();
  } catch (...) {
  }
  // The code must be set before FinishReply, which copies it into the packet. Exceptions other
  // than engine errors keep the general code chosen above.
  SetReplyCode(code);
  BeginReply();
  WriteErrorItems(Error);
  FinishReply();
}

void TBaseThread::ReplyInvalidRequest() {
  SetReplyCode(ROVADA_REMOTEINVREQUEST);
  BeginReply();
  // The same places as in WriteErrorItems, all empty, so that a client reads this reply like any
  // other error. A change to the layout there has to be made here too.
  for (int i = 0; i < 8; ++i) WriteReplyText("");
  if (ClientVersion >= kErrorPositionVersion) {
    WriteReplyInteger(0);
    WriteReplyInteger(0);
  }
  FinishReply();
}

bool TBaseThread::CheckSession() {
  // The session must also name this thread as the one serving it, so a connection cannot go on
  // using a session that was detached from it.
  if (Session != nullptr && Session->IsValid() && Session->Thread() == this) return true;
  ReplyInvalidRequest();
  return false;
}

bool TBaseThread::CheckLoggedIn() {
  // The user name is what marks a login: a session that is connected but not logged in has an
  // empty one.
  if (Session != nullptr && !Session->UserName.empty()) return true;
  ReplyInvalidRequest();
  return false;
}

// The same test as CheckLoggedIn without a reply, for places that only choose a limit or a
// time-out.
bool TBaseThread::LoggedIn() const { return Session != nullptr && !Session->UserName.empty(); }

AnsiString TBaseThread::GetUserName() const { return Session != nullptr ? Session->UserName : AnsiString(); }

// ---- Log ----

TLogContext TBaseThread::LogContext() const {
  // Everything is copied, so the context can still be used after the session has been released.
  // Without a session the user is empty and the number 0.
  TLogContext c;
  c.ClientVersion = ClientVersion;
  c.RemoteAddress = RemoteAddress;
  c.Encrypted = IsEncrypted;
  c.UserName = GetUserName();
  c.RequestCode = Current().RequestCode;
  c.ThreadID = ThreadID();
  c.SessionID = Session != nullptr ? Session->SessionID() : 0;
  return c;
}

void TBaseThread::WriteLog(Byte EventType, Byte Category, const AnsiString& Message) const {
  FServer.WriteLog(EventType, Category, Message, LogContext());
}

void TBaseThread::LogInternalError(const char* What, const std::exception_ptr& Error) {
  WriteLog(kLogError, kLogRequestError, AnsiString(What) + " [" + ExceptionMessage(Error) + "]");
}

// ---- Call-backs ----

bool TBaseThread::Callback(Word Kind, const std::function<void()>& WriteItems, bool WaitForAnswer,
                           const std::function<void()>& Answer) {
  if (!Connected()) return false;
  // Each call-back that waits serves the client's requests inside the operation that asked, so a client that
  // answers every one with a request asking again would nest them until the stack runs out: past the bound
  // the operation fails instead (an error reply to the request that asked).
  if (WaitForAnswer && CallbackDepth() >= kMaxCallbackDepth) {
    TEngineErrorInfo info;
    info.Code = ROVADA_REMOTECALLBACKERR;
    info.ServerName = FServer.Name();
    RaiseEngineError(info);
  }
  // The call-back and the requests served while it waits use a level of their own: the request and reply
  // under way below stay as they are.
  FLevels.push_back(std::make_unique<TLevel>(FServer.Engine()));
  // Takes the level off on every way out, also on an exception. The levels are held by pointer, so
  // growing the vector leaves the references that callers below hold to their own levels valid.
  struct TPop {
    std::vector<std::unique_ptr<TLevel>>& Levels;
    ~TPop() { Levels.pop_back(); }
  } pop{FLevels};
  TLevel& level = Current();
  // Log entries written before the client's next request then still name the request that caused
  // the call-back.
  level.RequestCode = FLevels[FLevels.size() - 2]->RequestCode;
  SetReplyCode(ROVADA_REMOTECALLBACK);
  BeginReply();
  WriteReplyWord(Kind);
  if (WriteItems) WriteItems();
  FinishReply();
  const bool sent = SendReply();
  // A one-way call-back has no answer to report, so it returns false whether or not it was sent.
  if (!WaitForAnswer) return false;
  if (!sent) {
    CloseConnection();
    return false;
  }
  // Until the answer comes, the client may send ordinary requests, and each is served in full
  // here. Call-backs nested in them have removed their levels by the time the loop goes on, so the
  // next request is again received into this level.
  while (!Terminated() && Connected()) {
    if (ReceiveRequest() != 1) {
      CloseConnection();
      return false;
    }
    if (level.RequestCode == REQUEST_CALLBACKRESPONSE) {
      // Answer reads its items from this level's packet, so it has to run before the level is
      // taken off.
      if (Answer) Answer();
      return true;
    }
    ProcessRequest();
  }
  return false;
}

bool TBaseThread::PasswordCallback() {
  // Stays false when the connection ends without an answer, so the operation does not try again.
  bool retry = false;
  Callback(kCallbackPassword, nullptr, true, [&] { retry = ReadRequestBoolean(); });
  return retry;
}

void TBaseThread::ProgressCallback(Word Percent) {
  Callback(kCallbackProgress, [&] { WriteReplyWord(Percent); }, false);
}

void TBaseThread::QueryProgressCallback(Word Percent, bool& Abort) {
  // Once the server is stopping, the operation is told to abort without asking the client.
  if (Terminated()) {
    Abort = true;
    return;
  }
  // The current value of Abort is sent along, and the client's answer replaces it. If the
  // connection ends first, Abort keeps the value it had.
  Callback(
      kCallbackQueryProgress,
      [&] {
        WriteReplyWord(Percent);
        WriteReplyBoolean(Abort);
      },
      true, [&] { Abort = ReadRequestBoolean(); });
}

void TBaseThread::StatusProgressCallback(const AnsiString& Status, Word Percent) {
  Callback(
      kCallbackStatusProgress,
      [&] {
        WriteReplyText(Status);
        WriteReplyWord(Percent);
      },
      false);
}

// One-way, like the progress call-backs without an Abort: the operation goes on without waiting
// for the client.
void TBaseThread::LogMessageCallback(const AnsiString& Text) {
  Callback(kCallbackLogMessage, [&] { WriteReplyText(Text); }, false);
}

void TBaseThread::ProcedureProgressCallback(const AnsiString& Status, Word Percent, bool& Abort) {
  // The same rule as in QueryProgressCallback: a stopping server aborts the operation by itself,
  // otherwise the client's answer decides.
  if (Terminated()) {
    Abort = true;
    return;
  }
  Callback(
      kCallbackProcedureProgress,
      [&] {
        WriteReplyText(Status);
        WriteReplyWord(Percent);
        WriteReplyBoolean(Abort);
      },
      true, [&] { Abort = ReadRequestBoolean(); });
}

// ---- The main port ----

TServerSession* TServerThread::ServerSession() const { return static_cast<TServerSession*>(Session); }

void TServerThread::DispatchRequest(Word Code) {
  // Comes before the frame below, so a refused request opens none.
  if (!MayDispatch(Code)) return;
  const TRequestHandler* handler = Server().MainRequests().Find(Code);
  TRequestFrame frame(*this);
  // The frame opened above lasts until the handler is done, so the handles it finds count as used
  // by it, also against requests that arrive during a call-back. A code without an entry in the
  // table becomes an empty function, which RunHandler answers as an invalid request.
  RunHandler(Code, handler == nullptr ? std::function<bool()>() : [&] { return (*handler)(*this); });
}

void TServerThread::EndConnection() {
  TBaseThread::EndConnection();
  // The closing entry belongs to no request, so the code of the last one is cleared before the
  // context is taken.
  Current().RequestCode = 0;
  // The entry goes out once the registry has the session back, with what the connection knew of it.
  const TLogContext context = LogContext();
  // The registry may free the session here, so nothing after this call may use it; the context was
  // copied beforehand for that reason.
  if (Session != nullptr) Server().ReleaseSession(ServerSession(), PeerEnded());
  Server().WriteLog(kLogInformation, kLogDisconnect, "Connection closed", context);
}

// ---- The administration port ----

void TAdminThread::DispatchRequest(Word Code) {
  if (!MayDispatch(Code)) return;
  const TAdminRequestTable::THandler* handler = Server().AdminRequests().Find(Code);
  // No request frame here, as an administration session keeps no table of handles.
  RunHandler(Code, handler == nullptr ? std::function<bool()>() : [&] { return (*handler)(*this); });
}

void TAdminThread::EndConnection() {
  TBaseThread::EndConnection();
  Current().RequestCode = 0;
  // Taken before the session is released, as on the main port, so that the entry can still name
  // the user and the session.
  const TLogContext context = LogContext();
  if (Session != nullptr) Server().ReleaseAdminSession(static_cast<TAdminSession*>(Session));
  Server().WriteLog(kLogInformation, kLogDisconnect, "Admin connection closed", context);
}
