// The main port's handshake: connect, reconnect, login, logout and the session settings; and the database
// names and rights the engine session asks its thread for.
#include "db/server/session_requests.h"

#include <string>
#include <vector>

#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/log_record.h"
#include "db/server/server_session.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"

namespace {

// The edition text sent with an accepted connect; clients read it and pass over it.
const char* const kServerEdition = "Standard Srv";
// Servers send a fourth connect item to clients from this version.
constexpr Int64 kConnectExtraVersion = 42300;
constexpr Integer kConnectExtraValue = 6;

}  // namespace

bool RefuseRequest(TBaseThread& Thread, Word Code, Byte Category, const AnsiString& Message,
                   const TLogContext* Context) {
  if (Context != nullptr) {
    Thread.Server().WriteLog(kLogWarning, Category, Message, *Context);
  } else {
    Thread.WriteLog(kLogWarning, Category, Message);
  }
  Thread.SetReplyCode(Code);
  Thread.BeginReply();
  Thread.FinishReply();
  return false;
}

bool ReadConnectItems(TBaseThread& Thread, LongWord* SessionID) {
  const Int64 version = Thread.ReadRequestInt64();
  if (SessionID != nullptr) *SessionID = Thread.ReadRequestLongWord();
  const bool encrypted = Thread.ReadRequestBoolean();
  const AnsiString clientId = Thread.ReadRequestText();
  const LongWord clientThread = Thread.ReadRequestLongWord();
  if (Thread.Session != nullptr) {
    Thread.ReplyInvalidRequest();
    return false;
  }
  Thread.ClientVersion = version;
  Thread.IsEncrypted = encrypted || Thread.SecuredChannel();
  Thread.ClientId = clientId;
  Thread.ClientThread = clientThread;
  return true;
}

bool ReadLoginBlock(TBaseThread& Thread, std::vector<Byte>& Block, AnsiString& User, AnsiString& Password) {
  const Integer size = static_cast<Integer>(Block.size());
  if (!Thread.SecuredChannel()) Thread.Server().Engine().DecryptBuffer(Thread.CryptoContext(), Block.data(), size);
  if (size < 2) return false;
  const Integer userLength = Block[0];
  if (1 + userLength + 1 > size) return false;
  const Integer passwordLength = Block[1 + userLength];
  if (2 + userLength + passwordLength > size) return false;
  User.assign(reinterpret_cast<const char*>(&Block[1]), static_cast<size_t>(userLength));
  Password.assign(reinterpret_cast<const char*>(&Block[2 + userLength]), static_cast<size_t>(passwordLength));
  return true;
}

bool ReadLoginRequest(TBaseThread& Thread, AnsiString& User, AnsiString& Password) {
  const Integer size = Thread.ReadRequestInteger();
  if (size < 0 || size > kMaxLoginBlockSize) {
    Thread.ReplyInvalidRequest();
    return false;
  }
  std::vector<Byte> block = Thread.ReadRequestBytes(size);
  // A second login on a logged-in session would count its user twice.
  if (static_cast<Integer>(block.size()) != size || !ReadLoginBlock(Thread, block, User, Password) ||
      Thread.Session == nullptr || !Thread.Session->UserName.empty()) {
    Thread.ReplyInvalidRequest();
    return false;
  }
  return true;
}

TLoginCheck CheckLoginPassword(TBaseThread& Thread, const AnsiString& User, const AnsiString& Password) {
  TDataServer& server = Thread.Server();
  TLoginBrake& brake = server.LoginBrake();
  if (brake.Wait(Thread.RemoteAddress, User, server.Now()) > 0) return lcDelayed;
  if (!server.Configuration().CheckLogin(User, Password)) {
    brake.Refused(Thread.RemoteAddress, User, server.Now());
    return lcRefused;
  }
  brake.Passed(Thread.RemoteAddress, User);
  return lcPassed;
}

bool ReattachAllowed(TBaseThread& Thread, const AnsiString& DelayedMessage) {
  TDataServer& server = Thread.Server();
  if (server.LoginBrake().WaitAddress(Thread.RemoteAddress, server.Now()) == 0) return true;
  return RefuseRequest(Thread, ROVADA_REMOTECONNECT, kLogInvalidLogin, DelayedMessage);
}

void CountRefusedReattach(TBaseThread& Thread) {
  TDataServer& server = Thread.Server();
  server.LoginBrake().RefusedAddress(Thread.RemoteAddress, server.Now());
}

bool CountReattachedUser(TBaseThread& Thread) {
  TBaseSession* session = Thread.Session;
  if (session->UserName.empty()) return true;
  if (!Thread.Server().Configuration().AddUserConnection(session->UserName)) {
    // The session stays attached until the connection closes after this reply; it was not counted, so
    // the detach lowers nothing.
    return RefuseRequest(Thread, ROVADA_REMOTEMAXCONNECT, kLogMaxConnections,
                         "Connection rejected, max user connections reached");
  }
  session->UserCounted = true;
  return true;
}

void ReplyConnectAccepted(TBaseThread& Thread, LongWord SessionID) {
  Thread.SetReplyCode(0);
  Thread.BeginReply();
  Thread.WriteReplyInteger(static_cast<Integer>(SessionID));
  Thread.WriteReplyInt64(kServerVersion);
  if (Thread.ClientVersion >= kConnectExtraVersion) Thread.WriteReplyInteger(kConnectExtraValue);
  Thread.WriteReplyText(kServerEdition);
  Thread.FinishReply();
}

void ReplyEmpty(TBaseThread& Thread) {
  Thread.SetReplyCode(0);
  Thread.BeginReply();
  Thread.FinishReply();
}

namespace {

// Runs a handshake handler: whatever it raises becomes the error reply and, for connect and reconnect, a
// refusal.
bool Guarded(TServerThread& Thread, bool (*Handler)(TServerThread&)) {
  try {
    return Handler(Thread);
  } catch (...) {
    Thread.ReplyError(std::current_exception());
    return false;
  }
}

// The tests a connect and a reconnect share; Kind starts their log texts ("Connection", "Re-connection").
// False when one refused.
bool Admitted(TServerThread& Thread, const AnsiString& Kind) {
  TDataServer& server = Thread.Server();
  if (server.EncryptedOnly() && !Thread.IsEncrypted) {
    return RefuseRequest(Thread, ROVADA_REMOTEENCRYPTREQ, kLogEncryptionRequired,
                  Kind + " rejected, encrypted connection required");
  }
  if (!server.CanAcceptConnection()) {
    return RefuseRequest(Thread, ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, Kind + " rejected, max connections reached");
  }
  if (!server.Configuration().IsAddressAllowed(Thread.RemoteAddress)) {
    return RefuseRequest(Thread, ROVADA_REMOTEADDRESSBLOCK, kLogAddressBlocked, Kind + " rejected, address is blocked");
  }
  return true;
}

bool Connect(TServerThread& Thread) {
  if (!ReadConnectItems(Thread, nullptr)) return false;
  if (Thread.ClientVersion / 10000 != 4) {
    return RefuseRequest(Thread, ROVADA_REMOTEVERSION, kLogClientVersion, "Connection rejected, incorrect client version");
  }
  if (!Admitted(Thread, "Connection")) return false;
  TServerSession* session = Thread.Server().AddSession(Thread);
  Thread.WriteLog(kLogInformation, kLogConnect, "Connection accepted");
  ReplyConnectAccepted(Thread, session->SessionID());
  return true;
}

bool Reconnect(TServerThread& Thread) {
  LongWord sessionID = 0;
  if (!ReadConnectItems(Thread, &sessionID) || !Admitted(Thread, "Re-connection")) return false;
  if (!ReattachAllowed(Thread, "Login delayed after refused logins")) return false;
  TDataServer& server = Thread.Server();
  // A session still served by a live connection is not taken from it: the client that owns it is there.
  if (server.ReattachSession(Thread, sessionID) != raAttached) {
    CountRefusedReattach(Thread);
    return RefuseRequest(Thread, ROVADA_REMOTECONNECT, kLogSessionNotFound, "Re-connection rejected, session not found");
  }
  if (!CountReattachedUser(Thread)) return false;
  Thread.WriteLog(kLogInformation, kLogReconnect, "Re-connection accepted");
  ReplyEmpty(Thread);
  return true;
}

bool Login(TServerThread& Thread) {
  AnsiString user, password;
  if (!ReadLoginRequest(Thread, user, password)) return true;
  TServerSession* session = Thread.ServerSession();

  TDataServer& server = Thread.Server();
  TConfiguration& config = server.Configuration();
  TLogContext context = Thread.LogContext();
  context.UserName = user;
  auto refuse = [&](Word Code, Byte Category, const char* Message) {
    // Whoever keeps guessing loses the connection.
    if (++Thread.RefusedLogins >= kMaxRefusedLogins) Thread.CloseAfterReply = true;
    return RefuseRequest(Thread, Code, Category, Message, &context);
  };
  if (config.DenyLogins() != 0) return refuse(ROVADA_REMOTENOLOGIN, kLogLoginDenied, "Login denied");
  switch (CheckLoginPassword(Thread, user, password)) {
    case lcDelayed:
      return refuse(ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Login delayed after refused logins");
    case lcRefused:
      return refuse(ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Invalid login");
    case lcPassed:
      break;
  }
  if (!config.AddUserConnection(user)) {
    return refuse(ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Connection rejected, max user connections reached");
  }
  // The limit counts sessions that have logged in: it is checked again here, under the registry's lock.
  if (!server.SetSessionUser(*session, user)) {
    config.RemoveUserConnection(user);
    return refuse(ROVADA_REMOTEMAXCONNECT, kLogMaxConnections, "Login rejected, max connections reached");
  }
  session->UserCounted = true;
  Thread.WriteLog(kLogInformation, kLogLogin, "Login");
  ReplyEmpty(Thread);
  return true;
}

bool Logout(TServerThread& Thread) {
  TServerSession* session = Thread.ServerSession();
  if (session == nullptr) {
    Thread.ReplyInvalidRequest();
    return true;
  }
  Thread.WriteLog(kLogInformation, kLogLogout, "Logout");
  if (Thread.CallbackDepth() > 0) {
    // Sent while a call-back waits: the operation under way below still uses the session. The connection
    // ends, that operation unwinds, and the thread frees the session as it hands it back.
    Thread.Server().LockSessions();
    session->RemovePending = true;
    Thread.Server().UnlockSessions();
    Thread.CloseConnection();
    return true;
  }
  // Removing the session detaches it, which lowers its user's count and closes the connection: the client
  // waits for no reply.
  Thread.Server().RemoveSession(session);
  Thread.CloseConnection();
  return true;
}

bool SessionParams(TServerThread& Thread) {
  const bool flush = Thread.ReadRequestBoolean();
  const bool strict = Thread.ReadRequestBoolean();
  const Byte retries = Thread.ReadRequestByte();
  const SmallInt wait = static_cast<SmallInt>(Thread.ReadRequestWord());
  const Byte protocol = Thread.ReadRequestByte();
  const Word steps = Thread.ReadRequestWord();
  TServerSession* session = Thread.ServerSession();
  if (session == nullptr || protocol > lpOptimistic) {
    Thread.ReplyInvalidRequest();
    return true;
  }
  TDataSession* data = session->DataSession();
  data->SetForceBufferFlush(flush);
  data->SetStrictChangeDetection(strict);
  data->SetLockRetryCount(retries);
  data->SetLockWaitTime(wait);
  data->SetLockProtocol(static_cast<TLockProtocol>(protocol));
  data->SetProgressSteps(steps);
  ReplyEmpty(Thread);
  return true;
}

[[noreturn]] void RaiseServerError(TServerThread& Thread, Word Code, const AnsiString& DatabaseName) {
  TEngineErrorInfo info;
  info.Code = Code;
  info.ServerName = Thread.Server().Name();
  info.UserName = Thread.GetUserName();
  info.DatabaseName = DatabaseName;
  RaiseEngineError(info);
}

}  // namespace

void InstallSessionRequests(TRequestTable& Table) {
  Table.Add(REQUEST_CONNECTPARAMS, [](TServerThread& Thread) { return Guarded(Thread, Connect); });
  Table.Add(REQUEST_RECONNECT, [](TServerThread& Thread) { return Guarded(Thread, Reconnect); });
  Table.Add(REQUEST_LOGIN, [](TServerThread& Thread) { return Guarded(Thread, Login); });
  Table.Add(REQUEST_LOGOUT, [](TServerThread& Thread) { return Guarded(Thread, Logout); });
  Table.Add(REQUEST_SESSIONPARAMS, [](TServerThread& Thread) { return Guarded(Thread, SessionParams); });
}

AnsiString MemoryDirectoryName(const TServerSession& Session) {
  return "Session_" + std::to_string(Session.SessionID());
}

Integer RequestRight(Word RequestCode) {
  switch (RequestCode) {
    case REQUEST_OPENCURSOR:
      return 0;
    case REQUEST_APPENDRECORD:
    case REQUEST_ADDRECORDBLOCK:
    case REQUEST_IMPORTTABLE:
    case REQUEST_LOADFROMSTREAM:
      return 1;
    case REQUEST_MODIFYRECORD:
    case REQUEST_UPDATERECORDBLOCK:
      return 2;
    case REQUEST_DELETERECORD:
    case REQUEST_DELETERECORDBLOCK:
    case REQUEST_EMPTYTABLE:
      return 3;
    case REQUEST_CREATETABLE:
    case REQUEST_COPYTABLE:
    case REQUEST_ADDPRIMARYINDEX:
    case REQUEST_ADDSECONDARYINDEX:
    case REQUEST_SAVERESULT:
      return 4;
    case REQUEST_ALTERTABLE:
      return 5;
    case REQUEST_DELETETABLE:
    case REQUEST_DELETEINDEX:
    case REQUEST_DELETEALLINDEXES:
      return 6;
    case REQUEST_RENAMETABLE:
      return 7;
    case REQUEST_REPAIRTABLE:
    case REQUEST_UPGRADETABLE:
    case REQUEST_OPTIMIZETABLE:
      return 8;
    case REQUEST_BACKUP:
      return 9;
    case REQUEST_BACKUPINFO:
    case REQUEST_RESTORE:
      return 10;
    default:
      return -1;
  }
}

void CheckRequestRight(TServerThread& Thread, Word RequestCode, TDataDirectory* Database) {
  const Integer right = RequestRight(RequestCode);
  if (right >= 0) Thread.CheckDatabaseRight(Database, right);
}

void TServerThread::ResolveDatabase(const AnsiString& DatabaseName, AnsiString& Directory) {
  TServerSession* session = ServerSession();
  if (session == nullptr) RaiseServerError(*this, ROVADA_REMOTENODB, DatabaseName);
  // Every session has an in-memory database of its own, named by the server's session number: the client's
  // identification is the client's to choose, so two clients naming themselves alike must not share one.
  if (IsMemoryDatabaseName(DatabaseName)) {
    Directory = MemoryDirectoryName(*session);
    return;
  }
  // A name the user may not open gets the same answer as one that does not exist.
  if (!Server().Configuration().GetDatabaseDirectory(session->UserName, DatabaseName, Directory)) {
    RaiseServerError(*this, ROVADA_REMOTENODB, DatabaseName);
  }
}

LongWord TServerThread::DatabaseRights(const AnsiString& DatabaseName) {
  if (IsMemoryDatabaseName(DatabaseName)) return TConfiguration::GetAllRights();
  return Server().Configuration().GetDatabaseRights(GetUserName(), DatabaseName);
}

void TServerThread::CheckDatabaseRight(TDataDirectory* Database, Integer Right) {
  if (Database != nullptr && TConfiguration::HasRight(Database->Rights, Right)) return;
  RaiseServerError(*this, ROVADA_REMOTENOTAUTH, Database == nullptr ? AnsiString() : Database->DatabaseName());
}
