/*
 * Carries a session's requests to its database server and brings back the replies, with
 * connecting, login and keep-alive around that. A request is built in FPacket, finished, sent by
 * SendRequest and answered through WaitForReply, which settles some call-backs itself and hands
 * others to the caller. Both record in FFailure how an exchange failed, and Reconnect reads it to
 * choose between a new connection and passing the error on. Connect comes before Login, since it
 * obtains the server session number and makes the plain protocol's key. The ping thread uses the
 * same buffers and socket, so exchanges depend on the session lock.
 */
#include "db/remote/remote_connection.h"

#include <cstring>

#include "db/engine/data_engine.h"
#include "db/engine/engine_errors.h"
#include "db/engine/remote_exchange.h"
#include "db/remote/remote_requests.h"
#include "db/storage/digest.h"
#include "db/storage/engine_error.h"
#include "db/storage/system_services.h"
#include "platform/os/system_info.h"
#include "platform/os/tls_channel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"

namespace {

constexpr Integer kLoginTries = 3;
// Servers from this version add a 4-byte value to the connect reply.
constexpr Int64 kConnectExtraVersion = 42300;

// The length stands in header bytes 16 to 19, lowest byte first: 00 01 00 00 gives 256.
Integer PacketLengthOf(const Byte* Header) {
  LongWord v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<LongWord>(Header[16 + i]) << (8 * i);
  return static_cast<Integer>(v);
}

// The code stands in header bytes 21 and 22, low byte first: 10 27 (hex) gives 10000.
Word CodeOf(const Byte* Header) { return static_cast<Word>(Header[21] | (Header[22] << 8)); }

// Keeps the request being built aside while a reconnect exchange uses the buffer.
struct TPendingRequest {
  // Copies the code, the bytes, the payload length and the last header, because the reconnect
  // exchange builds its own request in the same packet.
  explicit TPendingRequest(TRemotePacket& Packet)
      : FPacket(Packet),
        FCode(Packet.GetRequestCode()),
        FBytes(Packet.RequestBuffer(), Packet.RequestBuffer() + Packet.RequestLength()),
        FPayloadLength(Packet.RequestPayloadLength()) {
    std::memcpy(FHeader, Packet.LastRequestHeader(), kPacketHeaderSize);
  }
  // Restoring in the destructor puts the request back when the reconnect exchange raises, too.
  ~TPendingRequest() {
    FPacket.RestoreRequest(FCode, FBytes.data(), static_cast<Integer>(FBytes.size()), FPayloadLength, FHeader);
  }
  TPendingRequest(const TPendingRequest&) = delete;
  TPendingRequest& operator=(const TPendingRequest&) = delete;

  TRemotePacket& FPacket;
  Word FCode;
  std::vector<Byte> FBytes;
  Integer FPayloadLength;
  Byte FHeader[kPacketHeaderSize];
};

// Sets the flag for the life of the object.
struct TSuspendEncryption {
  explicit TSuspendEncryption(bool& Flag) : FFlag(Flag) { FFlag = true; }
  // Clears the flag instead of restoring its earlier value, so two of these on one flag must not
  // be nested.
  ~TSuspendEncryption() { FFlag = false; }
  bool& FFlag;
};

}  // namespace

std::vector<Byte> MakeLoginBlock(TStorageEngine& Engine, void* Context, const AnsiString& UserName,
                                 const AnsiString& Password) {
  // The cut to 255 bytes keeps each length within its single length byte.
  const AnsiString user = CutToBytes(UserName, 255);
  const AnsiString password = CutToBytes(Password, 255);
  std::vector<Byte> block;
  block.push_back(static_cast<Byte>(user.size()));
  block.insert(block.end(), user.begin(), user.end());
  block.push_back(static_cast<Byte>(password.size()));
  block.insert(block.end(), password.begin(), password.end());
  // Rounds up to whole blocks of 8: a 5-byte name and a 6-byte password take 1 + 5 + 1 + 6 = 13
  // bytes, padded to 16.
  block.resize((block.size() + 7) / 8 * 8, 0);
  if (Context != nullptr) Engine.EncryptBuffer(Context, block.data(), static_cast<Integer>(block.size()));
  return block;
}

// ---- TPingThread ----

TPingThread::TPingThread(TRemoteConnection& Connection) : FConnection(Connection) {
  // Started in the constructor's body, when the lock, the event and the flags that Execute uses
  // have been built.
  FThread = std::thread([this] { Execute(); });
}

TPingThread::~TPingThread() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FTerminated = true;
    // Execute waits on FWoken alone, so FTerminated without it would leave the thread asleep and
    // the join below waiting forever.
    FWoken = true;
  }
  FWakeEvent.notify_all();
  if (FThread.joinable()) FThread.join();
}

// The wake is a flag and not a count: several wakes before the thread gets to run lead to one
// ping.
void TPingThread::Wake() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FWoken = true;
  }
  FWakeEvent.notify_all();
}

void TPingThread::Execute() {
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(FLock);
      // Testing the flag under the lock means that a wake given before the thread began to wait is
      // not lost.
      FWakeEvent.wait(guard, [this] { return FWoken; });
      FWoken = false;
      if (FTerminated) return;
    }
    // The ping is sent with FLock released, so Wake does not have to wait for the network or the
    // session lock.
    FConnection.SendPing();
  }
}

// ---- TRemoteConnection ----

TRemoteConnection::TRemoteConnection(TDataSession& Session)
    : FSession(Session), FPacket(*Session.Engine()), FPingTimer(std::make_unique<TThreadTimer>()) {}

// The keep-alive goes first, because its thread uses the packet and the socket. FConnected is
// cleared directly instead of through Disconnect, so no disconnect record reaches the session's
// trace from here.
TRemoteConnection::~TRemoteConnection() {
  StopPing();
  FPingTimer.reset();
  FSocket.Close();
  FConnected = false;
  FreeCryptoContext();
}

void TRemoteConnection::FreeCryptoContext() {
  // A size above 0 marks a context that is held; resetting both fields makes a second call do
  // nothing.
  if (FCryptoContextSize > 0) TDataEngine::FreeCryptoContext(FCryptoContext, FCryptoContextSize);
  FCryptoContext = nullptr;
  FCryptoContextSize = 0;
}

Integer TRemoteConnection::WaitSlice() const {
  return FWaitSliceMs > 0 ? FWaitSliceMs : static_cast<Integer>(FSession.RemoteTimeout) * 1000;
}

// Copies the session's current settings into the packet. It runs before a request is finished and
// before a reply is received, so a changed setting or a new key takes effect with the next packet.
// A compression level above 9, such as 12, is taken as 9.
void TRemoteConnection::SyncPacketSettings() {
  FPacket.RemoteCompression = FSession.RemoteCompression > 9 ? 9 : FSession.RemoteCompression;
  // Inside TLS the packets go as they are: the channel enciphers and seals them.
  FPacket.RemoteEncryption = FSession.RemoteEncryption() && !FSecured && FCryptoContext != nullptr;
  FPacket.CryptoContext = FCryptoContext;
  FPacket.ServerName = FSession.GetServerName();
  FPacket.ProgressStep = FSession.GetProgressStepPercent();
}

[[noreturn]] void TRemoteConnection::RaiseCode(Word Code, const AnsiString& UserName) {
  FSession.Engine()->Errors().RaiseError(Code, FSession.GetServerName(), UserName);
}

// The socket error comes in as an argument, so it has been read before Disconnect closes the
// socket.
[[noreturn]] void TRemoteConnection::ConnectionLost(Integer SocketError) {
  Disconnect();
  TEngineErrorInfo info;
  info.Code = ROVADA_REMOTECOMMLOST;
  info.SocketErrorCode = SocketError;
  info.ServerName = FSession.GetServerName();
  FSession.Engine()->Errors().RaiseError(info);
}

void TRemoteConnection::Trace(Byte Kind, Integer Duration, Word RequestCode, Integer RequestSize, Word ReplyCode,
                              Integer ReplySize) {
  if (!FSession.RemoteTrace) return;
  TTraceRecord r;
  // Zeroing the record first leaves the request and reply fields at 0 for events that have
  // neither, such as a connect.
  std::memset(&r, 0, sizeof r);
  r.EventDateTime = Now();
  r.EventKind = Kind;
  r.EventDuration = Duration;
  r.RemoteEncryption = FSession.RemoteEncryption() ? 1 : 0;
  r.RemoteCompression = FSession.RemoteCompression;
  PutShortString(r.RemoteHost, FSession.RemoteHost);
  PutShortString(r.RemoteAddress, FSession.RemoteAddress);
  r.RemotePort = FSession.RemotePort;
  PutShortString(r.RemoteService, FSession.RemoteService);
  PutShortString(r.RemoteUser, FSession.RemoteUser);
  if (Kind == kTraceRequest || RequestCode != 0) {
    r.RequestCode = RequestCode;
    PutShortString(r.RequestName, GetRequestName(RequestCode));
    r.RequestSize = RequestSize;
  }
  if (Kind == kTraceReply || ReplyCode != 0) {
    r.ReplyCode = ReplyCode;
    PutShortString(r.ReplyName, TEngineErrors::GetErrorName(ReplyCode));
    r.ReplySize = ReplySize;
  }
  FSession.DoTrace(r);
}

void TRemoteConnection::TraceCurrentFailure(Word RequestCode) {
  Word code = 0;
  AnsiString message;
  DescribeCurrentFailure(code, message);
  TraceRemoteFailure(FSession, RequestCode, GetRequestName(RequestCode), code, message);
}

// ---- Requests ----

void TRemoteConnection::CheckConnection() {
  // Disconnect makes Connected() false, so the next line then reconnects.
  if (FExchangeOpen) Disconnect();
  if (!Connected()) ReconnectSession();
}

void TRemoteConnection::BeginRequest(Word Code) {
  // A call-back's answer is exempt because it continues the open exchange instead of starting a
  // new one.
  if (FExchangeOpen && Code != REQUEST_CALLBACKRESPONSE) Disconnect();
  FPacket.SetRequestCode(Code);
  FPacket.BeginRequest();
}

void TRemoteConnection::WriteRequestItem(const void* Data, Integer Length) {
  // A negative length is written as an empty item.
  FPacket.WriteRequestItem(Data, Length < 0 ? 0 : Length);
}

void TRemoteConnection::WriteText(const AnsiString& Text) {
  FPacket.WriteRequestItem(Text.data(), static_cast<Integer>(Text.size()));
}

void TRemoteConnection::FinishRequest() {
  // The settings must be current here, before the packet is finished with them.
  SyncPacketSettings();
  FPacket.FinishRequest();
}

void TRemoteConnection::GetRequestHeader(Byte* Header) const {
  std::memcpy(Header, FPacket.LastRequestHeader(), kPacketHeaderSize);
}

void TRemoteConnection::SendPacket() {
  if (!Connected()) ConnectionLost(FSocket.LastError());
  // Bytes or an end of stream waiting before the request goes out mean the server has dropped the
  // connection (or broken the protocol): nothing of this request has reached it yet.
  if (FSocket.WaitReadable(0) == TTcpSocket::srDone) {
    Byte stray = 0;
    Integer got = 0;
    // The byte is not used: whatever this read brings, the connection is given up.
    FSocket.Receive(&stray, 1, got);
    ConnectionLost(FSocket.LastError());
  }
  const DWORD start = GetTickCount();
  const Integer length = FPacket.RequestLength();
  const Byte* bytes = FPacket.RequestBuffer();
  TTransferProgress progress(
      [this](Integer Bytes, Integer Percent) { FSession.DoSendProgress(Bytes, Percent); },
      FSession.GetProgressStepPercent(), length);
  // With chunks of 65536 bytes, a request of 150000 goes out as 65536, 65536 and 18928. The wait
  // slice applies to each chunk, so a long request may take longer than one slice in total.
  for (Integer at = 0; at < length; at += kPacketChunkSize) {
    const Integer chunk = std::min(kPacketChunkSize, length - at);
    if (FSocket.SendAll(bytes + at, chunk, WaitSlice()) != TTcpSocket::srDone) ConnectionLost(FSocket.LastError());
    progress.Moved(at + chunk);
  }
  progress.Done();
  Trace(kTraceRequest, static_cast<Integer>(GetTickCount() - start), FPacket.GetRequestCode(), length, 0, 0);
}

void TRemoteConnection::SendRequest() {
  // The answer to a call-back belongs to a request the server is already running. Its failed send
  // therefore counts as a lost exchange, which must not be repeated, while a request's own failed
  // send may be. FServedRequest keeps the outer request's code while answers go out.
  const bool own = FPacket.GetRequestCode() != REQUEST_CALLBACKRESPONSE;
  if (own) FServedRequest = FPacket.GetRequestCode();
  FFailure = fNone;
  FFailureException = nullptr;
  try {
    SendPacket();
  } catch (...) {
    FFailure = own ? fOwnSendFailed : fExchangeLost;
    FFailureException = std::current_exception();
    throw;
  }
}

void TRemoteConnection::ReceiveOne() {
  const DWORD start = GetTickCount();
  std::function<bool()> onTimeout;
  if (FSession.TimeoutHandler()) {
    onTimeout = [this] {
      // The wait ends unless the handler sets this to true. Without a handler onTimeout stays
      // empty.
      bool stay = false;
      FSession.TimeoutHandler()(stay);
      return stay;
    };
  }
  FPacket.OnReceiveProgress = [this](Integer Bytes, Integer Percent) { FSession.DoReceiveProgress(Bytes, Percent); };
  SyncPacketSettings();
  try {
    FPacket.ReceiveReply(FSocket, WaitSlice(), onTimeout);
  } catch (...) {
    // When the socket has closed, Disconnect brings FConnected into line with it and records the
    // event. A failure that leaves the socket open does not drop the connection here.
    if (!FSocket.Connected()) Disconnect();
    throw;
  }
  const Byte* header = FPacket.LastReplyHeader();
  Trace(kTraceReply, static_cast<Integer>(GetTickCount() - start), 0, 0, CodeOf(header), PacketLengthOf(header));
}

void TRemoteConnection::AnswerCallback(const std::vector<Byte>& Answer) {
  BeginRequest(REQUEST_CALLBACKRESPONSE);
  // Each answer byte becomes an item of its own, with length 1.
  for (Byte b : Answer) WriteRequestItem(&b, 1);
  FinishRequest();
  SendRequest();
}

// Loops over incoming replies: a call-back answered here leads to another receive, while a final
// reply or a call-back for the caller returns. After such a call-back the caller sends its answer
// as REQUEST_CALLBACKRESPONSE and calls this again.
Word TRemoteConnection::WaitForReply(Byte& CallbackKind) {
  CallbackKind = 0;
  try {
    for (;;) {
      ReceiveOne();
      const Word code = FPacket.GetReplyCode();
      if (code != ROVADA_REMOTECALLBACK) {
        FFailure = fNone;
        FExchangeOpen = false;
        return code;
      }
      // Stays 0xFFFF when the first item is not 2 bytes long, which leads to the default case and
      // ends the connection.
      Word kind = 0xFFFF;
      if (FPacket.NextReplyItemLength() == 2) FPacket.ReadReplyItem(&kind, sizeof kind);
      switch (kind) {
        case 0:
          AnswerCallback({static_cast<Byte>(FSession.DoPassword() ? 1 : 0)});
          break;
        case 7: {
          // Kind 7 carries a status text, a 2-byte percentage and a 1-byte abort flag, read in
          // that order. The lengths are checked before each read into a fixed-size variable.
          const AnsiString status = FPacket.ReadReplyText();
          Word percent = 0;
          Byte abort = 0;
          if (FPacket.NextReplyItemLength() != 2) RaiseEngineError(ROVADA_UNCOMPRESS);
          FPacket.ReadReplyItem(&percent, sizeof percent);
          if (FPacket.NextReplyItemLength() != 1) RaiseEngineError(ROVADA_UNCOMPRESS);
          FPacket.ReadReplyItem(&abort, sizeof abort);
          // The answer starts as the server's own abort flag, so without a handler that flag goes
          // back unchanged.
          bool stop = abort != 0;
          if (FSession.ProcedureProgressHandler()) FSession.ProcedureProgressHandler()(status, percent, stop);
          AnswerCallback({static_cast<Byte>(stop ? 1 : 0)});
          break;
        }
        case 1: case 2: case 3: case 4: case 5: case 6: case 8:
          CallbackKind = static_cast<Byte>(kind);
          // Stays set until the final reply comes; meanwhile BeginRequest drops the connection for
          // anything but the answer.
          FExchangeOpen = true;
          return code;
        default: {
          // The server and the client no longer agree on the exchange: it cannot go on.
          Disconnect();
          TEngineErrorInfo info;
          info.Code = ROVADA_REMOTEUNKNOWN;
          info.ServerName = FSession.GetServerName();
          info.MessageText = "call-back kind " + IntToStr(kind) + " during request " + IntToStr(FServedRequest);
          FSession.Engine()->Errors().RaiseError(info);
        }
      }
    }
  } catch (...) {
    // The request has been sent by now, so any failure here, including one raised by a handler,
    // rules out sending it again.
    FFailure = fExchangeLost;
    FFailureException = std::current_exception();
    throw;
  }
}

Integer TRemoteConnection::NextReplyItemLength() { return FPacket.NextReplyItemLength(); }

// Destination must have room for the whole next item, so callers ask NextReplyItemLength first. A
// negative length reads nothing.
void TRemoteConnection::ReadReplyItem(void* Destination) {
  const Integer length = FPacket.NextReplyItemLength();
  FPacket.ReadReplyItem(Destination, length < 0 ? 0 : length);
}

void TRemoteConnection::GetReply(std::vector<Byte>& Reply) const {
  const Byte* buffer = FPacket.GetReplyBuffer();
  Reply.assign(buffer, buffer + FPacket.ReplyLength());
}

void TRemoteConnection::Reconnect() {
  if (FFailure == fExchangeLost && FFailureException) {
    // The request reached the server: sending it again could run it twice.
    std::exception_ptr failure = FFailureException;
    // Cleared before the rethrow, so the stored failure is reported once and a further call goes
    // on to reconnect.
    FFailure = fNone;
    FFailureException = nullptr;
    std::rethrow_exception(failure);
  }
  FFailure = fNone;
  FFailureException = nullptr;
  ReconnectSession();
}

// Reconnect decides what a failure means: after a lost exchange it rethrows and the second send is
// not reached; after a failed send it returns with the request back in the packet. A failure of
// the second attempt goes to the caller.
Word TRemoteConnection::ExecuteRequest() {
  Byte kind = 0;
  try {
    SendRequest();
    return WaitForReply(kind);
  } catch (...) {
    Reconnect();
  }
  SendRequest();
  return WaitForReply(kind);
}

void TRemoteConnection::CheckReply() {
  SyncPacketSettings();
  FPacket.CheckReply();
}

// ---- Connecting ----

AnsiString TRemoteConnection::ClientText() const {
  // The process number follows the name directly: PC1 and process 4321 give PC14321.
  return GetComputerName() + IntToStr(static_cast<Integer>(GetCurrentProcessId()));
}

void TRemoteConnection::OpenSocket(Byte TraceKind) {
  const DWORD start = GetTickCount();
  // The host name takes precedence over the address, and the same text is used for the TLS
  // handshake.
  const AnsiString host = FSession.RemoteHost.empty() ? FSession.RemoteAddress : FSession.RemoteHost;
  if (FSession.RemotePlainProtocol && FSession.RemoteEncryptionPassword().empty())
    CannotConnect(0, "the plain protocol needs an encryption password");
  if (!FSocket.Connect(host, FSession.RemotePort, WaitSlice())) CannotConnect(FSocket.LastError(), "");
  if (!FSession.RemotePlainProtocol) {
    // The server proves who it is before anything of the session goes out.
    AnsiString error;
    const std::unique_ptr<TTlsContext> context =
        TTlsContext::ForClient(FSession.RemoteCAFile.empty() ? AnsiString() : HostPath(FSession.RemoteCAFile), error);
    if (!context) CannotConnect(0, error);
    if (!FSocket.StartTls(*context, host, WaitSlice())) CannotConnect(FSocket.LastError(), FSocket.TlsError());
  }
  // Set only after the handshake; SyncPacketSettings reads it to leave the packets unenciphered
  // inside TLS.
  FSecured = !FSession.RemotePlainProtocol;
  FConnected = true;
  Trace(TraceKind, static_cast<Integer>(GetTickCount() - start), 0, 0, 0, 0);
}

void TRemoteConnection::CannotConnect(Integer SocketError, const AnsiString& Reason) {
  FSocket.Close();
  Disconnect();
  TEngineErrorInfo info;
  info.Code = ROVADA_REMOTECONNECT;
  info.SocketErrorCode = SocketError;
  info.ServerName = FSession.GetServerName();
  info.MessageText = Reason;
  FSession.Engine()->Errors().RaiseError(info);
}

void TRemoteConnection::SendUnencrypted(Word Code, const std::function<void()>& WriteItems) {
  // Lasts to the end of the method, so the reply is received under the same setting as the request
  // was sent.
  TSuspendEncryption suspended(FPacket.EncryptionSuspended);
  BeginRequest(Code);
  WriteItems();
  FinishRequest();
  SendRequest();
  Byte kind = 0;
  const Word reply = WaitForReply(kind);
  if (reply != 0) {
    // A refused connect or reconnect leaves no half-open connection behind: it is closed before
    // the error is raised.
    Disconnect();
    RaiseCode(reply);
  }
}

void TRemoteConnection::Connect() {
  TSessionLock guard(FSession);
  if (Connected()) return;
  FReconnectRefused = false;
  // A connect asks for a new server session, so the old number is dropped until the reply brings
  // another.
  FServerSessionNumber = 0;
  OpenSocket(kTraceConnect);
  try {
    // The plain protocol's key, made whether or not its packets are enciphered: its login block always is.
    FreeCryptoContext();
    if (!FSecured) {
      const TMD5Digest key = MD5DigestOfText(FSession.RemoteEncryptionPassword());
      FSession.Engine()->DoCryptoInit(key.data(), kDigestSize, FCryptoContextSize, FCryptoContext);
    }
  } catch (...) {
    Disconnect();
    RaiseCode(ROVADA_REMOTECONNECT);
  }
  SendUnencrypted(REQUEST_CONNECTPARAMS, [this] {
    const Int64 version = kClientEngineVersion;
    WriteRequestItem(&version, 8);
    // Sent as 1 inside TLS even when the session's own encryption is off.
    const Byte encryption = FSession.RemoteEncryption() || FSecured ? 1 : 0;
    WriteRequestItem(&encryption, 1);
    WriteText(ClientText());
    const LongWord thread = GetCurrentThreadId();
    WriteRequestItem(&thread, 4);
  });
  LongWord number = 0;
  Int64 version = 0;
  // The reply must hold a 4-byte session number and then an 8-byte version; checking the lengths
  // keeps the reads within the two variables.
  if (FPacket.NextReplyItemLength() != 4) RaiseEngineError(ROVADA_UNCOMPRESS);
  FPacket.ReadReplyItem(&number, 4);
  if (FPacket.NextReplyItemLength() != 8) RaiseEngineError(ROVADA_UNCOMPRESS);
  FPacket.ReadReplyItem(&version, 8);
  // DoReconnect sends this number to attach to the same server session.
  FServerSessionNumber = number;
  FPacket.ServerVersion = version;
  FServerExtra = 0;
  if (version >= kConnectExtraVersion && FPacket.NextReplyItemLength() == 4) FPacket.ReadReplyItem(&FServerExtra, 4);
}

void TRemoteConnection::DoReconnect() {
  if (Connected()) return;
  // Must be made before SendUnencrypted begins its own request in the packet. The key made by
  // Connect is used again, and the login is not repeated here.
  TPendingRequest pending(FPacket);
  OpenSocket(kTraceReconnect);
  SendUnencrypted(REQUEST_RECONNECT, [this] {
    const Int64 version = kClientEngineVersion;
    WriteRequestItem(&version, 8);
    WriteRequestItem(&FServerSessionNumber, 4);
    const Byte encryption = FSession.RemoteEncryption() || FSecured ? 1 : 0;
    WriteRequestItem(&encryption, 1);
    WriteText(ClientText());
    const LongWord thread = GetCurrentThreadId();
    WriteRequestItem(&thread, 4);
  });
}

void TRemoteConnection::ReconnectSession() {
  if (FReconnectRefused) Abort();
  // Without a handler the answer is yes, so the reconnect goes ahead unasked.
  bool cont = true;
  bool stopAsking = false;
  if (FSession.ReconnectHandler()) FSession.ReconnectHandler()(cont, stopAsking);
  if (!cont) {
    // A refusal with stopAsking makes later calls abort at the first line without asking, until
    // Connect clears the flag. A plain refusal asks again next time.
    FReconnectRefused = stopAsking;
    Abort();
  }
  FReconnectRefused = false;
  DoReconnect();
}

// May be called repeatedly: only the call that finds FConnected set writes a trace record.
// FLoggedIn is left alone, so Logout still tries to send its request after a lost connection.
void TRemoteConnection::Disconnect() {
  FExchangeOpen = false;
  if (FConnected) {
    const DWORD start = GetTickCount();
    FSocket.Close();
    FConnected = false;
    Trace(kTraceDisconnect, static_cast<Integer>(GetTickCount() - start), 0, 0, 0, 0);
  }
  // Also covers a socket that was opened before FConnected was set.
  FSocket.Close();
}

// ---- Logging in and out ----

void TRemoteConnection::Login() {
  {
    TSessionLock guard(FSession);
    Integer failures = 0;
    for (;;) {
      AnsiString user = FSession.RemoteUser;
      AnsiString password = FSession.RemotePassword;
      if (user.empty() || password.empty()) {
        // Without a handler this stays false and the login ends with ROVADA_REMOTEINVLOGIN.
        bool cont = false;
        if (FSession.LoginHandler()) FSession.LoginHandler()(user, password, cont);
        if (!cont) break;
        user = CutToBytes(user, 255);
        password = CutToBytes(password, 255);
        // The name given by the handler is kept in the session, the password only in this call.
        FSession.RemoteUser = user;
      }
      CheckConnection();
      const std::vector<Byte> block =
          MakeLoginBlock(*FSession.Engine(), FSecured ? nullptr : FCryptoContext, user, password);
      BeginRequest(REQUEST_LOGIN);
      const Integer size = static_cast<Integer>(block.size());
      WriteRequestItem(&size, 4);
      WriteRequestItem(block.data(), size);
      FinishRequest();
      const Word code = ExecuteRequest();
      if (code == 0) {
        FLoggedIn = true;
        break;
      }
      // Only a rejected name or password is worth another try; any other code ends the login at
      // once.
      if (code != ROVADA_REMOTEINVLOGIN) {
        Disconnect();
        RaiseCode(code, user);
      }
      // Emptying both makes the next round ask the handler instead of sending the rejected pair
      // again.
      FSession.RemoteUser.clear();
      FSession.RemotePassword.clear();
      // The third rejection makes the count 3 and leaves the loop.
      if (++failures >= kLoginTries) break;
    }
    if (!FLoggedIn) {
      Disconnect();
      RaiseCode(ROVADA_REMOTEINVLOGIN);
    }
  }
  // The block above has ended, so the session lock taken there is released before the keep-alive
  // starts.
  StartPing();
}

void TRemoteConnection::SendSessionParams() {
  TSessionLock guard(FSession);
  CheckConnection();
  BeginRequest(REQUEST_SESSIONPARAMS);
  // Each value is put in a variable of the exact width sent, since the items are written from
  // memory: 1, 1, 1, 2, 1 and 2 bytes, in this order.
  const Byte flush = FSession.ForceBufferFlush() ? 1 : 0;
  const Byte strict = FSession.StrictChangeDetection() ? 1 : 0;
  const Byte retries = FSession.LockRetryCount();
  const SmallInt wait = FSession.LockWaitTime();
  const Byte protocol = static_cast<Byte>(FSession.LockProtocol());
  const Word steps = FSession.ProgressSteps();
  WriteRequestItem(&flush, 1);
  WriteRequestItem(&strict, 1);
  WriteRequestItem(&retries, 1);
  WriteRequestItem(&wait, 2);
  WriteRequestItem(&protocol, 1);
  WriteRequestItem(&steps, 2);
  FinishRequest();
  // The returned code is not needed, because CheckReply raises the reply's error.
  ExecuteRequest();
  CheckReply();
}

// The caller holds the session lock. A second failed send is not caught here.
void TRemoteConnection::SendWithoutReply(Word Code) {
  CheckConnection();
  BeginRequest(Code);
  FinishRequest();
  try {
    SendRequest();
  } catch (...) {
    Reconnect();
    SendRequest();
  }
}

void TRemoteConnection::Logout() {
  if (!FLoggedIn) return;
  // Done before taking the lock: StopPing waits for the thread, which may itself be waiting for
  // that lock.
  StopPing();
  TSessionLock guard(FSession);
  try {
    SendWithoutReply(REQUEST_LOGOUT);
  } catch (...) {
    TraceCurrentFailure(REQUEST_LOGOUT);
  }
  FLoggedIn = false;
  Disconnect();
}

// ---- Keep-alive ----

void TRemoteConnection::SetRemotePing(bool Value) {
  if (Value == FSession.RemotePing) return;
  FSession.RemotePing = Value;
  // Before a login StartPing does nothing, but the setting is kept and Login then starts the
  // keep-alive.
  if (Value)
    StartPing();
  else
    StopPing();
}

void TRemoteConnection::SetRemotePingInterval(Word Seconds) {
  if (Seconds == FSession.RemotePingInterval) return;
  FSession.RemotePingInterval = Seconds;
  // StartPing does nothing while a thread exists, so the old one has to go before the new interval
  // can apply.
  StopPing();
  StartPing();
}

void TRemoteConnection::StartPing() {
  if (!FLoggedIn || !FSession.RemotePing || FPingThread) return;
  // The thread is made before the timer is enabled, because the timer's handler wakes it.
  FPingThread = std::make_unique<TPingThread>(*this);
  FPingTimer->SetOnTimer([this](TObject*) {
    // A tick that finds the previous ping still pending is dropped, so pings do not pile up behind
    // a long exchange.
    if (FSession.PingPending.exchange(true)) return;
    FPingThread->Wake();
  });
  FPingTimer->SetInterval(static_cast<LongWord>(FSession.RemotePingInterval) * 1000);
  FPingTimer->SetEnabled(true);
}

void TRemoteConnection::StopPing() {
  // The timer is switched off first because its handler uses FPingThread. Freeing the thread waits
  // for a ping in progress.
  FPingTimer->SetEnabled(false);
  FPingThread.reset();
}

void TRemoteConnection::SendPing() {
  {
    TSessionLock guard(FSession);
    try {
      SendWithoutReply(REQUEST_PING);
    } catch (...) {
      // A keep-alive that fails is given up; the next request reconnects.
    }
  }
  // Cleared after a failed ping as well; otherwise the timer would drop all later ticks.
  FSession.PingPending = false;
}
