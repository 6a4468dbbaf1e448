// One piece, past the usual length: the registry, the dead-session sweep and the expiry of dead sessions'
// locks share the session lock and the sessions' life cycle, and the listeners, the log and the scheduled
// events are the server object's other duties, each a few functions long.
#include "db/server/data_server.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/admin_requests.h"
#include "db/server/blob_requests.h"
#include "db/server/configuration.h"
#include "db/server/cursor_requests.h"
#include "db/server/database_requests.h"
#include "db/server/maintenance_requests.h"
#include "db/server/record_block_requests.h"
#include "db/server/server_session.h"
#include "db/server/session_requests.h"
#include "db/storage/digest.h"
#include "db/storage/engine_error.h"
#include "db/storage/system_services.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

// Time between two runs of CheckScheduledEvents, so an event starts up to a minute after it falls
// due, and its time window has to be at least this wide to be sure of catching a check.
constexpr LongWord kScheduleIntervalMs = 60000;
// Day fractions come out of floating-point differences: a hair more keeps a whole count whole.
constexpr double kCountSlack = 1e-7;

// The two texts are built differently: All must already end with the words before the port number,
// while Named ends before the address and gets " and port " added here.
AnsiString AddressText(const AnsiString& Address, Integer Port, const char* Named, const char* All) {
  if (Address.empty()) return AnsiString(All) + std::to_string(Port);
  return AnsiString(Named) + Address + " and port " + std::to_string(Port);
}


Int64 WholeCount(double Value) { return static_cast<Int64>(Value + kCountSlack); }

}  // namespace

// Makes sure the name ends in a lower-case ".scf": "main" and "main.SCF" both become "main.scf",
// while "main.cfg" becomes "main.cfg.scf" because a foreign extension is kept as part of the name.
// A blank name gives the default.
AnsiString ServerConfigFileName(const AnsiString& Name) {
  AnsiString name = Trim(Name);
  if (name.empty()) return kDefaultConfigFileName;
  size_t slash = name.find_last_of("\\/");
  size_t dot = name.rfind('.');
  // The dot counts only when it comes after the last slash. In "data.scf\main" it belongs to the
  // directory, so the result is "data.scf\main.scf".
  if (dot != AnsiString::npos && (slash == AnsiString::npos || dot > slash) &&
      CompareText(name.substr(dot), ".scf") == 0)
    return name.substr(0, dot) + ".scf";
  return name + ".scf";
}

// ---- Life cycle ----

TDataServer::TDataServer(TDataEngine& Engine, const TEngineServerSettings& Settings, TServerOptions Options)
    : FEngine(Engine),
      FSettings(Settings),
      FOptions(std::move(Options)),
      FLoginBrake(FSettings.LoginDelayMs, FSettings.MaxLoginDelayMs, FSettings.AddressLoginRefusals,
                  FSettings.LoginBrakeEntries) {
  // The plain protocol has no key but the one it is given.
  if (!FSettings.EncryptionPassword.empty()) {
    // The key is the MD5 digest of the password, 16 bytes whatever the password's length.
    // PrepareChannel refuses the plain protocol when this step has left no context.
    TMD5Digest digest = MD5DigestOfText(FSettings.EncryptionPassword);
    FEngine.DoCryptoInit(digest.data(), static_cast<Integer>(digest.size()), FCryptoContextSize, FCryptoContext);
  }

  // The log callback, clock, file name and passwords are all set before Load, so they are in place
  // for whatever it reads or reports. The threads started further down read the configuration and
  // therefore have to come after it.
  FConfigFileName = ServerConfigFileName(FSettings.ConfigurationFileName);
  FConfiguration = std::make_unique<TConfiguration>(this);
  FConfiguration->SetOnLog(
      [this](Byte EventType, Byte Category, const AnsiString& Message) { WriteLog(EventType, Category, Message); });
  FConfiguration->SetClock([this] { return Now(); });
  FConfiguration->SetFileName(FConfigFileName);
  FConfiguration->SetConfigPassword(FSettings.ConfigurationPassword);
  FConfiguration->SetAdminPassword(FSettings.AdminPassword);
  FConfiguration->Load();
  FConfiguration->EnsureTempDirectory();
  // Two separate tables: the administration requests go into FAdminRequests alone, so a lookup in
  // the main table does not find what InstallAdminRequests adds.
  InstallSessionRequests(FMainRequests);
  InstallCursorRequests(FMainRequests);
  InstallBlobRequests(FMainRequests);
  InstallRecordBlockRequests(FMainRequests);
  InstallDatabaseRequests(FMainRequests);
  InstallMaintenanceRequests(FMainRequests);
  InstallAdminRequests(FAdminRequests);

  // With a clock supplied from outside, no timer and no watch thread is started. Sweeps and event
  // checks then happen only when SweepDeadSessions and CheckScheduledEvents are called directly.
  if (!FOptions.Clock) {
    FDeadSessionTimer = std::make_unique<TThreadTimer>();
    FDeadSessionTimer->SetOnTimer([this](TObject*) { SweepDeadSessions(); });
    // A configured interval of 0 is raised to one second, which keeps the timer from being given a
    // zero period. SetDeadSessionInterval applies the same floor.
    FDeadSessionTimer->SetInterval(std::max<LongWord>(1, FConfiguration->DeadSessionInterval()) * 1000);
    FDeadSessionTimer->SetEnabled(true);
    FScheduleTimer = std::make_unique<TThreadTimer>();
    FScheduleTimer->SetOnTimer([this](TObject*) { CheckScheduledEvents(); });
    FScheduleTimer->SetInterval(kScheduleIntervalMs);
    FScheduleTimer->SetEnabled(true);
    if (FSettings.DeadSessionLockExpiration > 0) FLockExpiryThread = std::thread([this] { WatchLockExpiry(); });
  }
}

// The order matters. The timers go first so that no new sweep or event begins, then the lock
// watch, the listeners with their connection threads, and the event threads. Only when none of
// these can touch a session or the configuration are the settings saved and the sessions freed.
TDataServer::~TDataServer() {
  FDeadSessionTimer.reset();
  FScheduleTimer.reset();
  {
    std::lock_guard<std::mutex> guard(FSessionLock);
    // Set under the session lock because WatchLockExpiry tests it under that lock. Otherwise the
    // notification could fall between its test and its wait, and the join below would hang.
    FClosing = true;
  }
  FSessionChanged.notify_all();
  if (FLockExpiryThread.joinable()) FLockExpiryThread.join();
  // An exception leaving a destructor would end the process. The two stops have separate try
  // blocks so that a failure of the first does not skip the second.
  try {
    StopServer();
  } catch (...) {
  }
  try {
    StopAdminServer();
  } catch (...) {
  }
  // Must come before Save: a running event still writes its last run and its running flag into the
  // configuration.
  WaitForScheduledEvents();
  FConfiguration->Save();
  {
    std::lock_guard<std::mutex> guard(FSessionLock);
    // What is left here is mostly sessions of logged-in users kept for a reattach. The list is
    // cleared after the loop, since erasing inside it would invalidate the iteration.
    for (TServerSession* s : FSessions) FreeSession(s, "Internal error removing session [", kLogDisconnect);
    FSessions.clear();
    FConnectedCount = 0;
  }
  {
    std::lock_guard<std::mutex> guard(FAdminSessionLock);
    for (TAdminSession* s : FAdminSessions)
      FreeSession(s, "Internal error removing admin session [", kLogDisconnect);
    FAdminSessions.clear();
  }
  TDataEngine::FreeCryptoContext(FCryptoContext, FCryptoContextSize);
}

// Idle times, uptime, log entries and event checks all take the time from here, so a supplied
// clock moves them together. The "::" picks the library function; without it the method would call
// itself.
TDateTime TDataServer::Now() const { return FOptions.Clock ? FOptions.Clock() : ::Now(); }

// ---- Listeners ----

void TDataServer::PrepareChannel() {
  // Both listeners call this before opening. The plain protocol needs nothing but the crypto
  // context made in the constructor.
  if (FSettings.PlainProtocol) {
    if (FCryptoContext == nullptr) throw Exception("the plain protocol needs an encryption password");
    return;
  }
  // The TLS context is made by whichever listener starts first and then shared. After a failure it
  // stays empty, so the next start tries again.
  if (FTlsContext) return;
  AnsiString error;
  FTlsContext = TTlsContext::ForServer(FSettings.CertificateFile.empty() ? "" : HostPath(FSettings.CertificateFile),
                                       FSettings.PrivateKeyFile.empty() ? "" : HostPath(FSettings.PrivateKeyFile),
                                       error);
  if (!FTlsContext) throw Exception("TLS: " + error);
}

// The entry of a listener's start names the port it listens on, the system's choice for a configured port 0;
// one that could not start names the port it was to take.
void TDataServer::StartAdminServer() {
  const auto starting = [this](Integer Port) {
    WriteLog(kLogInformation, kLogStart,
             AddressText(FSettings.AdminAddress, Port, "Starting admin server on address ",
                         "Starting admin server on all addresses and port "));
  };
  try {
    PrepareChannel();
    FAdminListener.SetMaxConnections(FSettings.MaxOpenConnections);
    // The lambda serves one connection from start to end: the thread object lives on its stack and
    // is gone as soon as ClientExecute returns.
    if (!FAdminListener.Open(FSettings.AdminAddress, FSettings.AdminPort, [this](TTcpServerConnection& C) {
          TAdminThread thread(*this, C);
          thread.ClientExecute();
        }))
      throw Exception(std::strerror(FAdminListener.LastError()));
  } catch (...) {
    // A failed start leaves two entries, the attempt with the configured port and then the error,
    // and the caller still gets the exception.
    starting(FSettings.AdminPort);
    WriteLog(kLogError, kLogStart, "Internal error starting admin server [" + ExceptionMessage(std::current_exception()) + "]");
    throw;
  }
  starting(FAdminListener.Port());
}

// A listener that is not active makes this a no-op, which is what lets the destructor call it
// unconditionally. The entry is written before Close, while the listener still has its port to
// report.
void TDataServer::StopAdminServer() {
  if (!FAdminListener.Active()) return;
  WriteLog(kLogInformation, kLogStop,
           AddressText(FSettings.AdminAddress, FAdminListener.Port(), "Stopping admin server on address ",
                       "Stopping admin server on all addresses and port "));
  try {
    FAdminListener.Close();
  } catch (...) {
    WriteLog(kLogError, kLogStop, "Internal error stopping admin server [" + ExceptionMessage(std::current_exception()) + "]");
    throw;
  }
}

// Starting a running server does nothing. The state changes only once the listener is open, and
// the engine hears of the start last, so a failed Open leaves the server marked as stopped.
void TDataServer::StartServer() {
  if (!Stopped()) return;
  const auto starting = [this](Integer Port) {
    WriteLog(kLogInformation, kLogStart,
             AddressText(FSettings.MainAddress, Port, "Starting server on address ",
                         "Starting server on all addresses and port "));
  };
  try {
    PrepareChannel();
    FMainListener.SetMaxConnections(FSettings.MaxOpenConnections);
    if (!FMainListener.Open(FSettings.MainAddress, FSettings.MainPort, [this](TTcpServerConnection& C) {
          TServerThread thread(*this, C);
          thread.ClientExecute();
        }))
      throw Exception(std::strerror(FMainListener.LastError()));
  } catch (...) {
    starting(FSettings.MainPort);
    WriteLog(kLogError, kLogStart, "Internal error starting server [" + ExceptionMessage(std::current_exception()) + "]");
    throw;
  }
  starting(FMainListener.Port());
  {
    // Start time and flag change under one lock, so GetUptime cannot pair a running state with the
    // start time of an earlier run.
    std::lock_guard<std::mutex> guard(FStateLock);
    FStartedAt = Now();
    FStopped = false;
  }
  FEngine.DoServerStart(this);
}

void TDataServer::StopServer() {
  if (Stopped()) return;
  WriteLog(kLogInformation, kLogStop,
           AddressText(FSettings.MainAddress, FMainListener.Port(), "Stopping server on address ",
                       "Stopping server on all addresses and port "));
  {
    // The flag goes up before the listener closes, so while connections are winding down GetUptime
    // already answers -1 and GetConnectedCount 0. The lock is released first because Close can
    // take long.
    std::lock_guard<std::mutex> guard(FStateLock);
    FStopped = true;
  }
  try {
    // Waits for every connection thread: none may hold the session lock meanwhile, and none does.
    FMainListener.Close();
  } catch (...) {
    WriteLog(kLogError, kLogStop, "Internal error stopping server [" + ExceptionMessage(std::current_exception()) + "]");
    throw;
  }
  FEngine.DoServerStop(this);
}

bool TDataServer::Stopped() const {
  std::lock_guard<std::mutex> guard(FStateLock);
  return FStopped;
}

Int64 TDataServer::GetUptime() const {
  TDateTime started;
  {
    std::lock_guard<std::mutex> guard(FStateLock);
    if (FStopped) return -1;
    started = FStartedAt;
  }
  return WholeCount((Now() - started) * 86400.0);
}

// ---- Log ----

void TDataServer::WriteLog(Byte EventType, Byte Category, const AnsiString& Message, const TLogContext& Context) {
  // The mutex is recursive, so code the engine runs while storing an entry can log or read the log
  // again on the same thread. Some callers, such as RemoveDeadLocked, already hold the session
  // lock, so nothing run under this lock may take the session lock in turn.
  std::lock_guard<std::recursive_mutex> guard(FLogLock);
  TLogRecord r;
  r.DateTime = Now();
  r.EventType = EventType;
  r.Category = Category;
  r.Message = Message;
  r.ClientVersion = Context.ClientVersion;
  r.RemoteAddress = Context.RemoteAddress;
  r.Encrypted = Context.Encrypted;
  r.UserName = Context.UserName;
  r.RequestCode = Context.RequestCode;
  r.RequestName = GetRequestName(Context.RequestCode);
  r.ThreadID = Context.ThreadID;
  r.SessionID = Context.SessionID;
  FEngine.DoServerLogEvent(this, r.Pack());
}

Integer TDataServer::GetLogCount() {
  std::lock_guard<std::recursive_mutex> guard(FLogLock);
  return FEngine.DoServerLogCount(this);
}

void TDataServer::GetLogRecord(Integer Number, TServerLogRecord& Record) {
  std::lock_guard<std::recursive_mutex> guard(FLogLock);
  // Cleared first, so that a record the engine does not fill comes back as zeros and not as the
  // caller's old bytes.
  Record.fill(0);
  FEngine.DoServerLogRecord(this, Number, Record);
}

// ---- Main registry ----

LongWord TDataServer::NewSessionID(const std::function<bool(LongWord)>& Taken) {
  // Numbers a client cannot guess: another session's number gives nothing away about its neighbours.
  static std::mutex lock;
  static std::random_device source;
  // The main and the administration registry call this under different locks, so the shared random
  // source needs a lock of its own.
  std::lock_guard<std::mutex> guard(lock);
  for (;;) {
    LongWord id = static_cast<LongWord>(source());
    // Zero is never handed out, and a number in use is drawn again. Taken reads the caller's list,
    // so the caller must hold its registry lock until the new session is in that list, or two
    // sessions could get the same number.
    if (id != 0 && !Taken(id)) return id;
  }
}

// Compares pointers without following them, so a session that has already been freed is simply not
// found. The caller holds the session lock.
std::vector<TServerSession*>::iterator TDataServer::Registered(TServerSession* Session) {
  return std::find(FSessions.begin(), FSessions.end(), Session);
}

// Serves both registries. FailureText must end with an open bracket, which is closed here after
// the exception's message. An exception while freeing is logged and goes no further, so callers
// can finish their own bookkeeping.
void TDataServer::FreeSession(TBaseSession* Session, const char* FailureText, Byte Category) {
  try {
    delete Session;
  } catch (...) {
    WriteLog(kLogError, Category, AnsiString(FailureText) + ExceptionMessage(std::current_exception()) + "]");
  }
}

void TDataServer::PointHandlersAt(TServerSession& Session) {
  // The handlers go through whichever thread the session is attached to now, so a reattach takes them along.
  TServerSession* s = &Session;
  TDataSession* d = Session.DataSession();
  // Looks the thread up at the time of the call, not when the handlers are set. It yields null
  // while the session is detached, and each handler then answers with a refusal: no password
  // retry, an error for the database or the right check, no rights, or an abort.
  auto thread = [s] { return static_cast<TServerThread*>(s->Thread()); };
  d->SetPasswordHandler([thread](bool& Continue) {
    TServerThread* t = thread();
    Continue = t != nullptr && t->PasswordCallback();
  });
  d->SetResolveDatabaseHandler([thread](const AnsiString& Name, AnsiString& Directory) {
    TServerThread* t = thread();
    if (t == nullptr) RaiseEngineError(ROVADA_REMOTENODB, "", "", Name);
    t->ResolveDatabase(Name, Directory);
  });
  d->SetDatabaseRightsHandler([thread](const AnsiString& Name, LongWord& Rights) {
    TServerThread* t = thread();
    Rights = t != nullptr ? t->DatabaseRights(Name) : 0;
  });
  d->SetCheckDatabaseRightHandler([thread](TDataDirectory* Database, Integer Right) {
    TServerThread* t = thread();
    if (t == nullptr) RaiseEngineError(ROVADA_REMOTENOTAUTH);
    t->CheckDatabaseRight(Database, Right);
  });
  d->SetProcedureProgressHandler([thread](const AnsiString& Status, Integer Percent, bool& Abort) {
    TServerThread* t = thread();
    if (t == nullptr) {
      Abort = true;
      return;
    }
    t->ProcedureProgressCallback(Status, static_cast<Word>(Percent), Abort);
  });
}

TServerSession* TDataServer::AddSession(TServerThread& Thread) {
  // Held from the choice of the number until the session is in the list and attached, so no other
  // thread sees it half set up. The user name stays empty until SetSessionUser; a session released
  // before that is freed, not kept.
  std::lock_guard<std::mutex> guard(FSessionLock);
  LongWord id = NewSessionID([this](LongWord Id) {
    for (TServerSession* s : FSessions)
      if (s->SessionID() == Id) return true;
    return false;
  });
  auto* session = new TServerSession(*this, id);
  FSessions.push_back(session);
  session->UserName.clear();
  PointHandlersAt(*session);
  session->AttachThread(&Thread);
  // Counts attached sessions whether or not a user has logged in. The connection limit uses
  // LoggedInCountLocked instead.
  ++FConnectedCount;
  session->DoConnect();
  return session;
}

bool TDataServer::SetSessionUser(TServerSession& Session, const AnsiString& User) {
  std::lock_guard<std::mutex> guard(FSessionLock);
  // Check and login share one lock, so two clients cannot both take the last place. With a limit
  // of 10 and ten users attached, the eleventh gets false and its session is left unchanged.
  if (LoggedInCountLocked() >= FConfiguration->MaxConnections()) return false;
  Session.UserName = User;
  // The session number makes the name unique among several sessions of one user: user "ops" in
  // session 42 becomes "ops_42".
  Session.DataSession()->Name = User + "_" + std::to_string(Session.SessionID());
  Session.DataSession()->RemoteUser = User;
  Session.DoLogin();
  return true;
}

TServerSession* TDataServer::FindSession(LongWord SessionID) {
  std::lock_guard<std::mutex> guard(FSessionLock);
  for (TServerSession* s : FSessions)
    if (s->SessionID() == SessionID) return s;
  return nullptr;
}

TReattachResult TDataServer::ReattachSession(TServerThread& Thread, LongWord SessionID) {
  std::unique_lock<std::mutex> guard(FSessionLock);
  // A lookup that can be repeated, because the session may be freed while the wait below has let
  // go of the lock.
  auto find = [&]() -> TServerSession* {
    for (TServerSession* s : FSessions)
      if (s->SessionID() == SessionID) return s;
    return nullptr;
  };
  // The number alone is not enough: client id and client thread must match too. A mismatch, or a
  // session already marked for removal, gets the same answer as an unknown number.
  TServerSession* session = find();
  if (session == nullptr || session->RemovePending || CompareText(session->ClientId, Thread.ClientId) != 0 ||
      session->ClientThread != Thread.ClientThread)
    return raNotFound;
  if (session->Attached()) {
    // A live connection keeps its session: a reconnect never cuts a client that is still there. One whose
    // peer has gone is closed, and its thread hands the session back.
    TTcpServerConnection& old = session->Thread()->Connection();
    if (!old.Closed() && !old.PeerClosed()) return raBusy;
    // Through the thread: a connection its client ended makes a session that holds locks go at once, however
    // soon the client is back.
    session->Thread()->CloseConnection();
    // Waiting releases the session lock, which the old thread needs for ReleaseSession. The
    // condition searches by number again and does not trust the old pointer, since that release
    // may free the session, for example when it held locks. If time runs out the client gets
    // raBusy, although the old connection has been told to close.
    const bool released = FSessionChanged.wait_for(guard, std::chrono::milliseconds(Thread.WaitTimeoutMs()), [&] {
      session = find();
      return session == nullptr || !session->Attached();
    });
    if (!released) return raBusy;
    if (session == nullptr) return raNotFound;
  }
  session->AttachThread(&Thread);
  ++FConnectedCount;
  session->DoReconnect();
  return raAttached;
}

bool TDataServer::ReleaseSession(TServerSession* Session, bool PeerEnded) {
  std::lock_guard<std::mutex> guard(FSessionLock);
  return ReleaseLocked(Session, PeerEnded);
}

// False means only that the session is not registered. True covers several outcomes: the close was
// passed on to the serving thread, the session was freed, or it was detached and kept for
// ReattachSession. The caller must not use the pointer afterwards without looking it up again.
bool TDataServer::ReleaseLocked(TServerSession* Session, bool PeerEnded) {
  auto i = Registered(Session);
  if (i == FSessions.end()) return false;
  if (Session->Attached() && !Session->Thread()->IsCurrentThread()) {
    // The serving thread may be in the middle of a request that uses the session: it detaches the session
    // itself once its connection has ended.
    Session->Thread()->CloseConnection();
    return true;
  }
  // Lowered while Attached still tells the truth. Releasing a session that is already detached
  // therefore does not count it down twice.
  if (Session->Attached()) --FConnectedCount;
  // Completes a removal that ReadyForRemoval had to leave to this thread: with the name cleared,
  // the branch below frees the session where it would otherwise keep it.
  if (Session->RemovePending) Session->UserName.clear();
  Session->DetachThread();
  if (Session->UserName.empty()) {
    FSessions.erase(i);
    FreeSession(Session, "Internal error removing session [", kLogDisconnect);
  } else if (PeerEnded && FSettings.DeadSessionLockExpiration > 0 && Session->HoldsLocks()) {
    // Its client is gone, not merely silent: the others need not wait for what it holds.
    RemoveDeadLocked(i);
  }
  // Wakes a ReattachSession waiting for this session, and WatchLockExpiry, which must now reckon
  // with a newly detached session.
  FSessionChanged.notify_all();
  return true;
}

bool TDataServer::RemoveSession(TServerSession* Session) {
  std::lock_guard<std::mutex> guard(FSessionLock);
  return RemoveLocked(Session);
}

// True means the caller may erase and free the session now; false means its serving thread will do
// so on release. Both registries use it, each under its own lock.
bool TDataServer::ReadyForRemoval(TBaseSession* Session) {
  // The name is needed to give the user's connection back, so this comes before it is cleared.
  // Resetting the flag keeps a second removal request, made while the first is still pending, from
  // giving it back twice.
  if (Session->UserCounted) {
    FConfiguration->RemoveUserConnection(Session->UserName);
    Session->UserCounted = false;
  }
  if (Session->Attached() && !Session->Thread()->IsCurrentThread()) {
    // Another connection is using the session right now and reads its fields without the lock: closing
    // the connection makes that thread hand the session back, and it is freed then.
    Session->RemovePending = true;
    Session->Thread()->CloseConnection();
    return false;
  }
  Session->UserName.clear();
  return true;
}

// Unlike ReleaseLocked, this ends a logged-in session for good. It also returns true when the
// removal is only pending, so true does not mean the session is already gone.
bool TDataServer::RemoveLocked(TServerSession* Session) {
  auto i = Registered(Session);
  if (i == FSessions.end()) return false;
  if (!ReadyForRemoval(Session)) return true;
  if (Session->Attached()) --FConnectedCount;
  Session->DetachThread();
  FSessions.erase(i);
  FreeSession(Session, "Internal error removing session [", kLogDisconnect);
  FSessionChanged.notify_all();
  return true;
}

bool TDataServer::DisconnectSessionByID(LongWord SessionID) {
  std::lock_guard<std::mutex> guard(FSessionLock);
  // The loop must end with the call: ReleaseLocked can erase from the list being walked, and going
  // on would use an invalid iterator. RemoveSessionByID returns at once for the same reason.
  for (TServerSession* s : FSessions)
    if (s->SessionID() == SessionID) return ReleaseLocked(s);
  return false;
}

bool TDataServer::RemoveSessionByID(LongWord SessionID) {
  std::lock_guard<std::mutex> guard(FSessionLock);
  for (TServerSession* s : FSessions)
    if (s->SessionID() == SessionID) return RemoveLocked(s);
  return false;
}

Integer TDataServer::GetSessionCount() {
  std::lock_guard<std::mutex> guard(FSessionLock);
  return static_cast<Integer>(FSessions.size());
}

Integer TDataServer::GetConnectedCount() {
  // Stopped takes and releases the state lock before the session lock is taken, so the two are not
  // held together here.
  if (Stopped()) return 0;
  std::lock_guard<std::mutex> guard(FSessionLock);
  return FConnectedCount;
}

// Dead sessions and connections that have not logged in take up no place under the limit. The
// caller holds the session lock.
Integer TDataServer::LoggedInCountLocked() const {
  Integer count = 0;
  for (const TServerSession* s : FSessions)
    if (s->Attached() && !s->UserName.empty()) ++count;
  return count;
}

// Only a snapshot, since the count can change once the lock is released. The binding check is the
// one in SetSessionUser.
bool TDataServer::CanAcceptConnection() {
  std::lock_guard<std::mutex> guard(FSessionLock);
  return LoggedInCountLocked() < FConfiguration->MaxConnections();
}

bool TDataServer::GetSessionInfo(Integer Position, TServerSessionInfo& Info) {
  std::lock_guard<std::mutex> guard(FSessionLock);
  // Positions run from 1 to the session count; 0 or anything past the end gives false and leaves
  // Info untouched. Removing a session shifts the later ones down, so a position is no lasting
  // handle.
  if (Position < 1 || Position > static_cast<Integer>(FSessions.size())) return false;
  const TServerSession& s = *FSessions[static_cast<size_t>(Position - 1)];
  Info.SessionID = s.SessionID();
  Info.CreatedAt = s.CreatedAt;
  Info.LastActivity = s.LastActivity;
  Info.UserName = s.UserName;
  Info.ConnectAddress = s.ConnectAddress;
  Info.IsEncrypted = s.IsEncrypted;
  Info.LastConnectAddress = s.LastConnectAddress;
  return true;
}

// ---- Administration registry ----

TAdminSession* TDataServer::AddAdminSession(TBaseThread& Thread) {
  std::lock_guard<std::mutex> guard(FAdminSessionLock);
  LongWord id = NewSessionID([this](LongWord Id) {
    for (TAdminSession* s : FAdminSessions)
      if (s->SessionID() == Id) return true;
    return false;
  });
  auto* session = new TAdminSession(*this, id);
  FAdminSessions.push_back(session);
  session->AttachThread(&Thread);
  return session;
}

// Under the lock because ReleaseAdminSession reads the name to decide whether the session is kept.
// No connection limit applies here.
void TDataServer::SetAdminSessionUser(TAdminSession& Session, const AnsiString& User) {
  std::lock_guard<std::mutex> guard(FAdminSessionLock);
  Session.UserName = User;
}

TReattachResult TDataServer::ReattachAdminSession(TBaseThread& Thread, LongWord SessionID) {
  std::lock_guard<std::mutex> guard(FAdminSessionLock);
  for (TAdminSession* s : FAdminSessions) {
    if (s->SessionID() != SessionID) continue;
    if (s->RemovePending || CompareText(s->ClientId, Thread.ClientId) != 0 || s->ClientThread != Thread.ClientThread) break;
    // Simpler than the main registry: an attached session is reported busy at once, without
    // testing the old connection or waiting for it.
    if (s->Attached()) return raBusy;
    s->AttachThread(&Thread);
    return raAttached;
  }
  return raNotFound;
}

bool TDataServer::ReleaseAdminSession(TAdminSession* Session) {
  std::lock_guard<std::mutex> guard(FAdminSessionLock);
  auto i = std::find(FAdminSessions.begin(), FAdminSessions.end(), Session);
  if (i == FAdminSessions.end()) return false;
  // As in the main registry, a pending removal ends here: an empty name has the session freed, any
  // other keeps it for a reattach.
  if (Session->RemovePending) Session->UserName.clear();
  Session->DetachThread();
  if (Session->UserName.empty()) {
    FAdminSessions.erase(i);
    FreeSession(Session, "Internal error removing admin session [", kLogDisconnect);
  }
  return true;
}

bool TDataServer::RemoveAdminSession(TAdminSession* Session) {
  std::lock_guard<std::mutex> guard(FAdminSessionLock);
  auto i = std::find(FAdminSessions.begin(), FAdminSessions.end(), Session);
  if (i == FAdminSessions.end()) return false;
  if (!ReadyForRemoval(Session)) return true;
  Session->DetachThread();
  FAdminSessions.erase(i);
  FreeSession(Session, "Internal error removing admin session [", kLogDisconnect);
  return true;
}

Integer TDataServer::GetAdminSessionCount() {
  std::lock_guard<std::mutex> guard(FAdminSessionLock);
  return static_cast<Integer>(FAdminSessions.size());
}

// ---- Dead-session sweep ----

void TDataServer::SetDeadSessionInterval(Word Seconds) {
  // Without a timer, as when a clock was supplied, the call has no effect.
  if (FDeadSessionTimer) FDeadSessionTimer->SetInterval(std::max<LongWord>(1, Seconds) * 1000);
}

void TDataServer::RemoveDeadLocked(std::vector<TServerSession*>::iterator Position) {
  TServerSession* s = *Position;
  // Copied before the session is deleted, because the log entry is written afterwards.
  TLogContext context;
  context.SessionID = s->SessionID();
  context.UserName = s->UserName;
  context.RemoteAddress = s->LastConnectAddress;
  // Erased before the logout, so that a logout that throws cannot leave the entry for the sweep to
  // pick again and again. Position is invalid from here on, and both callers start over from the
  // beginning.
  FSessions.erase(Position);
  try {
    s->DoLogout();
    delete s;
    WriteLog(kLogWarning, kLogDeadSession, "Dead session removed", context);
  } catch (...) {
    WriteLog(kLogError, kLogDeadSession,
             "Internal error removing dead session [" + ExceptionMessage(std::current_exception()) + "]", context);
  }
}

// Seconds until a dead session's locks run out, or -1 when the limit does not apply. With an
// expiration of 30, 12 idle seconds leave 18, and 45 give 0. The clamp matters: callers test for
// exactly 0, and a negative result would pass for "does not apply".
double TDataServer::LockTimeLeftLocked(const TServerSession& Session, TDateTime Now) const {
  const Integer expiration = FSettings.DeadSessionLockExpiration;
  if (expiration <= 0 || Session.Attached() || !Session.HoldsLocks()) return -1;
  const double left = expiration - (Now - Session.LastActivity) * 86400.0;
  return std::max(0.0, left);
}

void TDataServer::SweepDeadSessions() {
  const Integer maxDead = FConfiguration->MaxDeadSessions();
  const Integer expiration = FConfiguration->DeadSessionExpiration();
  std::lock_guard<std::mutex> guard(FSessionLock);
  const TDateTime now = Now();
  bool removed = true;
  // Each removal invalidates the iterator and lowers the count of dead sessions, so the walk
  // starts again until one pass removes nothing. With a maximum of 2 and four dead sessions that
  // are neither old nor blocking, the third in list order goes, then the former fourth, and two
  // stay.
  while (removed) {
    removed = false;
    Integer detached = 0;
    for (auto i = FSessions.begin(); i != FSessions.end(); ++i) {
      TServerSession* s = *i;
      if (s->Attached()) continue;
      ++detached;
      const bool tooMany = detached > maxDead;
      const Int64 idle = WholeCount((now - s->LastActivity) * 86400.0);
      // The limit itself is still allowed: with 300, a session idle for 300 seconds stays and one
      // idle for 301 goes. An expiration of 0 switches this test off.
      const bool tooOld = expiration > 0 && idle > expiration;
      // A dead session must not stop every other client for hours: one that holds a transaction or locks
      // goes after a short while, which rolls the transaction back and gives the locks up.
      const bool blocking = LockTimeLeftLocked(*s, now) == 0;
      if (!tooMany && !tooOld && !blocking) continue;
      RemoveDeadLocked(i);
      removed = true;
      break;
    }
  }
  FSessionChanged.notify_all();
}

void TDataServer::WatchLockExpiry() {
  // Between sweeps: a dead session that holds locks goes as its time runs out, not at the sweep after that.
  std::unique_lock<std::mutex> guard(FSessionLock);
  // The lock is held throughout except during the waits. An attached session has no time limit and
  // can gain one only by being detached, which ReleaseLocked announces, so waiting without a
  // timeout misses nothing.
  while (!FClosing) {
    const TDateTime now = Now();
    double next = -1;
    for (auto i = FSessions.begin(); i != FSessions.end();) {
      const double left = LockTimeLeftLocked(**i, now);
      // The removal invalidates the iterator, so the scan restarts and the minimum found so far is
      // dropped with it.
      if (left == 0) {
        RemoveDeadLocked(i);
        i = FSessions.begin();
        next = -1;
        continue;
      }
      // Keeps the shortest time left, which sets the length of the wait; -1 means nothing is due
      // to expire. The extra millisecond makes up for the cut fraction, so 2.5 seconds become 2501
      // ms and the watch does not wake just too early.
      if (left > 0 && (next < 0 || left < next)) next = left;
      ++i;
    }
    // A session detached, released or removed, or the server closing, wakes the watch before its time.
    if (next < 0)
      FSessionChanged.wait(guard);
    else
      FSessionChanged.wait_for(guard, std::chrono::milliseconds(static_cast<Int64>(next * 1000.0) + 1));
  }
}

// ---- Scheduled events ----

bool TDataServer::EventIsDue(const TConfigEvent& Event, TDateTime Now) {
  // Time windows run from StartTime to EndTime of one day; they do not wrap past midnight.
  const TDateTime time = TimeOf(Now);
  // Both ends are included. A window from 22:00 to 02:00 matches no time at all, since no time of
  // day is both after the one and before the other.
  const bool inTime = time >= TimeOf(Event.StartTime) && time <= TimeOf(Event.EndTime);
  const TDateTime day = DateOf(Now);
  // Compares whole days, so the end date counts up to its last minute.
  const bool inDates = day >= DateOf(Event.StartDate) && day <= DateOf(Event.EndDate);
  // An event that has not run has a LastRun of 0, which makes this tens of thousands of days and
  // so satisfies any ordinary interval.
  const double sinceLastRun = Now - Event.LastRun;
  switch (Event.RunType) {
    case kEventOnce:
      return Event.LastRun == 0 && inTime && inDates;
    // Counts full hours since the last run, not changes of the clock hour: with an interval of 2
    // and a last run at 09:10, 11:09 gives 1 and 11:10 gives 2.
    case kEventHourly:
      return WholeCount(sinceLastRun * 24.0) >= Event.Interval && inTime && inDates;
    // Full days of 24 hours: after a run at 02:05:30, a check at 02:05:00 the next day still
    // counts 0, and the event waits for a later check inside its window.
    case kEventDaily:
      return WholeCount(sinceLastRun) >= Event.Interval && inTime && inDates;
    // Needs both the full weeks and a chosen weekday. DayOfWeek starts at 1, the array at 0.
    case kEventWeekly:
      return WholeCount(sinceLastRun / 7.0) >= Event.Interval && Event.Days[DayOfWeek(Now) - 1] != 0 && inTime &&
             inDates;
    // Neither Interval nor LastRun is looked at here, so the event is due at every check of a
    // matching day. CheckScheduledEvents is what holds it to one start.
    case kEventMonthly: {
      if (!inDates || Event.Months[MonthOf(Now) - 1] == 0) return false;
      const Word dayOfMonth = DayOf(Now);
      bool dayMatches = false;
      // One field holds two kinds of day. 1 to 31 is a date, so 31 does not match in a 30-day
      // month. 32 to 35 mean the first to fourth given weekday of the month, and 36 the last.
      if (Event.DayOfMonth >= 1 && Event.DayOfMonth <= 31) {
        dayMatches = dayOfMonth == Event.DayOfMonth;
      } else if (Event.DayOfMonth >= 32 && Event.DayOfMonth <= 36) {
        if (DayOfWeek(Now) == Event.DayOfWeek) {
          // The last such weekday is the one with no other a week later: in a 30-day month the
          // 24th qualifies (31 > 30), the 23rd does not. For the others the date gives the
          // ordinal: the 15th yields 14 / 7 + 1 = 3, which matches 34.
          if (Event.DayOfMonth == 36)
            dayMatches = dayOfMonth + 7 > DaysInAMonth(YearOf(Now), MonthOf(Now));
          else
            dayMatches = (dayOfMonth - 1) / 7 + 1 == Event.DayOfMonth - 31;
        }
      }
      return dayMatches && inTime;
    }
    default:
      return false;
  }
}

void TDataServer::CheckScheduledEvents() {
  TStringList names;
  FConfiguration->GetEventNames(&names);
  // Taken once, so all events in this pass are judged by the same moment and the same day.
  const TDateTime now = Now();
  const Integer today = static_cast<Integer>(std::floor(now));
  for (Integer n = 0; n < names.Count(); ++n) {
    const AnsiString name = names[n];
    TConfigEvent event;
    // Skips an event that can no longer be read or whose earlier run has not ended, so a long run
    // does not overlap itself.
    if (!FConfiguration->GetEvent(name, event) || event.Running != 0) continue;
    if (!EventIsDue(event, now)) continue;
    // A daily, weekly or monthly event starts once on a day it is due, however often the check runs.
    const bool oncePerDay =
        event.RunType == kEventDaily || event.RunType == kEventWeekly || event.RunType == kEventMonthly;
    // LastRun is set only when a run succeeds, so without the noted day a failed daily event would
    // start again at every check. Hourly and one-time events are not held back this way and are
    // tried again at the next check.
    if (oncePerDay) {
      std::lock_guard<std::mutex> guard(FEventLock);
      auto i = FEventStartDays.find(name);
      if (i != FEventStartDays.end() && i->second == today) continue;
      // Covers what the map cannot know: a new server object starts with it empty, though the
      // event may already have run today.
      if (event.LastRun != 0 && static_cast<Integer>(std::floor(event.LastRun)) == today) continue;
      FEventStartDays[name] = today;
    }
    // Called after the guard's block has ended, because RunScheduledEvent takes the same
    // non-recursive lock.
    RunScheduledEvent(name);
  }
}

void TDataServer::RunScheduledEvent(const AnsiString& EventName) {
  // The flag goes up before the thread starts, so that the next check cannot start the event twice.
  FConfiguration->SetEventRunning(EventName, true);
  // Declared before the guard so that it is destroyed after it: the joins in the thread objects'
  // destructors then happen without the event lock, and other events can report their end
  // meanwhile.
  std::list<std::unique_ptr<TScheduledEventThread>> finished;
  std::lock_guard<std::mutex> guard(FEventLock);
  for (auto i = FEventThreads.begin(); i != FEventThreads.end();) {
    if ((*i)->FFinished) {
      finished.push_back(std::move(*i));
      i = FEventThreads.erase(i);
    } else {
      ++i;
    }
  }
  // The thread starts inside the constructor, but cannot report its end until this lock is
  // released, and by then it is in the list.
  FEventThreads.push_back(std::make_unique<TScheduledEventThread>(*this, EventName));
}

void TDataServer::ScheduledEventEnded(TScheduledEventThread* Thread) {
  std::lock_guard<std::mutex> guard(FEventLock);
  // Only marks the thread, because a thread cannot join itself. The object is cleared away by the
  // next RunScheduledEvent or by WaitForScheduledEvents.
  Thread->FFinished = true;
  FEventsChanged.notify_all();
}

void TDataServer::WaitForScheduledEvents() {
  // Lives outside the locked block, so the threads are joined after the lock is released. No new
  // events may start by then, which the destructor ensures by dropping the timer first.
  std::list<std::unique_ptr<TScheduledEventThread>> all;
  {
    std::unique_lock<std::mutex> guard(FEventLock);
    FEventsChanged.wait(guard, [this] {
      for (auto& t : FEventThreads)
        if (!t->FFinished) return false;
      return true;
    });
    all.swap(FEventThreads);
  }
}

TScheduledEventThread::TScheduledEventThread(TDataServer& Server, const AnsiString& EventName)
    : FServer(Server), FEventName(EventName) {
  // Started in the body, when the server reference and the name that Execute reads are already
  // set.
  FThread = std::thread([this] { Execute(); });
}

TScheduledEventThread::~TScheduledEventThread() {
  if (FThread.joinable()) FThread.join();
}

// Runs on the event's own thread. Everything that can fail in the event is caught here, since an
// exception leaving a thread function would end the process.
void TScheduledEventThread::Execute() {
  TConfiguration& configuration = FServer.Configuration();
  const AnsiString prefix = "Scheduled event " + FEventName;
  try {
    FServer.WriteLog(kLogInformation, kLogScheduledEvent, prefix + " started");
    if (FServer.Engine().DoServerScheduledEvent(&FServer, FEventName)) {
      configuration.SetEventLastRun(FEventName);
      FServer.WriteLog(kLogInformation, kLogScheduledEvent, prefix + " completed");
    } else {
      FServer.WriteLog(kLogWarning, kLogScheduledEvent, prefix + " did not complete");
    }
  } catch (...) {
    FServer.WriteLog(kLogError, kLogScheduledEvent, prefix + " error [" + ExceptionMessage(std::current_exception()) + "]");
  }
  // Outside the try block so that the flag falls after success, refusal and error alike; otherwise
  // the event would be skipped from then on. It must precede ScheduledEventEnded, which lets a
  // closing server go on to save the configuration.
  configuration.SetEventRunning(FEventName, false);
  FServer.ScheduledEventEnded(this);
}

// ---- Factory ----

void InstallDataServerFactory() {
  // DataEngine() is evaluated when a server is made, not when the factory is installed, so the
  // engine has to exist only by then.
  TDataEngine::SetServerFactory([](const TEngineServerSettings& Settings) -> std::unique_ptr<TEngineServer> {
    return std::make_unique<TDataServer>(*DataEngine(), Settings);
  });
}
