/*
 * Wraps a session of the engine's core in a component and keeps the list of databases that work on
 * it. The settings live in the component's fields: activation copies them into a new core session,
 * and while that exists the setters of the changeable ones pass new values on, whereas the others
 * refuse a change. Activation goes through the engine, the default session and, for a remote
 * session, connection and login; deactivation disconnects the databases first and then lets the
 * core session go. A core session made elsewhere can be attached instead, and is then detached
 * rather than freed. Databases are opened by name and counted by reference, and connecting or
 * deleting them can change the list while it is being walked.
 */
#include "db/components/session_component.h"

#include <algorithm>
#include <exception>

#include "db/components/database_component.h"
#include "db/components/engine_component.h"
#include "db/engine/engine_params.h"
#include "db/storage/engine_text.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

// Tells session components apart in their core sessions' names.
Integer g_nextInstance = 0;

// A second automatic session on one owner is refused before anything of the new one exists.
TComponent* CheckNoAutoSession(TComponent* AOwner) {
  if (AOwner == nullptr) return nullptr;
  for (Integer i = 0; i < AOwner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TROVADASession*>(AOwner->Components(i));
    // This runs while the base constructor's argument is worked out, so the new session is not yet
    // among the owner's components and cannot find itself.
    if (other != nullptr && other->AutoSessionName()) DatabaseError(rovada_msg::SAutoSessionExists);
  }
  return AOwner;
}

// The in-memory database's name is never taken for a path, even if it looks like one.
bool IsPathName(const AnsiString& Name) { return PathHasDirectory(Name) && !IsMemoryDatabaseName(Name); }

}  // namespace

// The engine learns of the session last, when its members are built and can be used.
TROVADASession::TROVADASession(TComponent* AOwner)
    : TComponent(CheckNoAutoSession(AOwner)),
      FInstance(++g_nextInstance),
      FProcedureParams(std::make_unique<TROVADAParams>(this)) {
  TROVADAEngine* engine = Engine();
  engine->AddSession(this);
}

// The order matters: databases are disconnected while the core session still exists, then the
// number goes back, and the engine forgets the session at the end. The engine may already be gone,
// so Instance is checked for null.
TROVADASession::~TROVADASession() {
  try {
    Deactivate();
  } catch (...) {
    // A session that goes is gone whatever its last disconnect said.
  }
  TROVADAEngine* engine = TROVADAEngine::Instance();
  if (FAutoSessionName && engine != nullptr) engine->FreeAutoSessionNumber(FAutoNumber);
  ForgetDatabases();
  if (engine != nullptr) engine->RemoveSession(this);
}

void TROVADASession::ForgetDatabases() {
  // The databases that still name this session must not keep a pointer to it: the temporary ones go with
  // it, the application's fall back to the default session (or to none when this is the default one).
  const std::vector<TROVADADatabase*> databases = FDatabases;
  for (TROVADADatabase* database : databases) {
    // The loop walks a copy because deleting a database changes FDatabases. Deleting one may take
    // others along, so each pointer is looked up in the live list before it is used.
    if (std::find(FDatabases.begin(), FDatabases.end(), database) == FDatabases.end()) continue;
    if (database->Temporary()) {
      delete database;
    } else {
      database->SessionGone(this);
    }
  }
  FDatabases.clear();
}

AnsiString TROVADASession::EngineVersion() const { return kEngineVersionText; }

void TROVADASession::SetName(const AnsiString& NewName) {
  TComponent::SetName(NewName);
  // A generated session name contains the component's name and has to follow it.
  if (FAutoSessionName) GenerateSessionName();
}

// ---- State ----

void TROVADASession::CheckActive() const {
  if (!Active()) DatabaseError(rovada_msg::SSessionInactive);
}

void TROVADASession::CheckInactive() const {
  if (Active()) DatabaseError(rovada_msg::SSessionActive);
}

// While the component is being loaded the value is just noted, since other properties may still be
// unread; Loaded applies it. Setting the present state again does nothing, so the startup and
// shutdown events do not fire twice.
void TROVADASession::SetActive(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    FStreamedActive = Value;
    return;
  }
  if (Value == Active()) return;
  if (Value) {
    Activate();
  } else {
    Deactivate();
  }
}

void TROVADASession::Activate() {
  TROVADAEngine* engine = Engine();
  // A remote session is refused if the engine itself runs as a server.
  if (engine->EngineType() == etServer && FSessionType == stRemote) DatabaseError(rovada_msg::SRemoteServerEngine);
  engine->ActivateNow();
  // The name is checked after OnStartup, which gives the handler the chance to set it.
  if (OnStartup) OnStartup(this);
  if (FSessionName.empty()) DatabaseError(rovada_msg::SSessionNameMissing);
  // The instance number keeps core names distinct: session "Main" with instance 3 becomes
  // "Main_3". The length check below therefore covers the suffix too.
  const AnsiString coreName = FSessionName + "_" + IntToStr(FInstance);
  // The core keeps the name as a short string; a name that does not fit is refused rather than cut.
  if (static_cast<Integer>(coreName.size()) > kMaxEngineTextLength) {
    DatabaseErrorFmt(rovada_msg::SSessionNameInvalid, {FSessionName});
  }
  TROVADASession* defaultSession = engine->DefaultSession();
  // The default session is brought up before any other. Leaving out this session itself stops the
  // call from going round in circles.
  if (defaultSession != nullptr && defaultSession != this) defaultSession->SetActive(true);
  FCore = engine->Core()->CreateSession();
  // Marks the core session as this component's own, so that ReleaseCore frees it, also when a step
  // below fails.
  FAttached = false;
  try {
    FCore->Name = coreName;
    FCore->SetPrivateDir(FPrivateDir);
    FCore->SetStrictChangeDetection(FStrictChangeDetection);
    FCore->SetForceBufferFlush(FForceBufferFlush);
    FCore->SetLockRetryCount(FLockRetryCount);
    // The core takes a signed 16-bit value: 40000 is capped to 32767, where a plain cast would
    // give -25536.
    FCore->SetLockWaitTime(static_cast<SmallInt>(std::min<Word>(FLockWaitTime, 32767)));
    FCore->SetLockProtocol(FLockProtocol);
    FCore->SetProgressSteps(FProgressSteps);
    InstallPasswordHandler();
    FCore->SetInsideHandler(true);
    // A local session is complete at this point; all that follows concerns the connection to a
    // server.
    if (FSessionType == stLocal) {
      FCore->SetRemote(false);
      return;
    }
    FCore->SetRemoteEncryption(FRemoteEncryption);
    FCore->SetRemoteEncryptionPassword(FRemoteEncryptionPassword);
    FCore->RemoteCAFile = FRemoteCAFile;
    FCore->RemotePlainProtocol = FRemotePlainProtocol;
    FCore->RemoteCompression = FRemoteCompression;
    FCore->RemoteHost = FRemoteHost;
    FCore->RemoteAddress = FRemoteAddress;
    FCore->RemotePort = FRemotePort;
    FCore->RemoteService = FRemoteService;
    FCore->RemoteTrace = FRemoteTrace;
    FCore->RemoteUser = FRemoteUser;
    FCore->RemotePassword = FRemotePassword;
    FCore->RemoteTimeout = FRemoteTimeout;
    FCore->RemotePing = FRemotePing;
    FCore->RemotePingInterval = FRemotePingInterval;
    // Set before Connect, so if connecting or logging in fails, ReleaseCore already sees a remote
    // session and takes the logout path.
    FCore->SetRemote(true);
    FCore->Connect();
    // Installed between Connect and Login, because Login needs the login handler.
    InstallRemoteHandlers();
    try {
      FCore->Login();
      FCore->SendSessionParams();
    } catch (...) {
      // The login handler serves this one login and is taken off again whether it succeeds or
      // fails.
      FCore->SetLoginHandler(nullptr);
      throw;
    }
    FCore->SetLoginHandler(nullptr);
  } catch (...) {
    // Frees the half-prepared core session. ReleaseCore also fires OnShutdown, so a failure after
    // CreateSession still gives the application its counterpart to OnStartup.
    Deactivate();
    throw;
  }
}

void TROVADASession::Deactivate() {
  // One database's failing disconnect does not keep the others open. The core session is freed unless a
  // database is still connected on it (its BeforeDisconnect refused); the first error is raised either way.
  std::exception_ptr firstError;
  // Goes backwards because a database may leave the list when it is closed. If one takes others
  // with it, say from four entries to two at i = 3, then i = 2 is skipped and the walk goes on at
  // 1.
  for (Integer i = DatabaseCount() - 1; i >= 0; --i) {
    if (i >= DatabaseCount()) continue;
    TROVADADatabase* database = FDatabases[static_cast<size_t>(i)];
    try {
      if (database->Temporary()) {
        // A database whose destructor is already running must not be deleted a second time.
        if (!database->BeingDestroyed()) delete database;
      } else {
        database->SetConnected(false);
      }
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  // An error alone does not keep the core session. It stays only if a database in the list is
  // still connected; otherwise it is released below and the error raised after that.
  if (firstError) {
    for (TROVADADatabase* database : FDatabases) {
      if (database->Connected()) std::rethrow_exception(firstError);
    }
  }
  ReleaseCore();
  if (firstError) std::rethrow_exception(firstError);
}

// Does nothing without a core session, so a repeated call fires no second OnShutdown.
void TROVADASession::ReleaseCore() {
  if (FCore == nullptr) return;
  if (FAttached) {
    // The core session outlives this wrapper: a handler left on it would call a freed component.
    FCore->SetPasswordHandler(nullptr);
    FAttached = false;
  } else {
    // The handlers hold a pointer to this component, so they are taken off before the core session
    // is handed back to be freed.
    if (FCore->IsRemote()) {
      FCore->Logout();
      FCore->SetLoginHandler(nullptr);
      FCore->SetTimeoutHandler(nullptr);
      FCore->SetSendProgressHandler(nullptr);
      FCore->SetReceiveProgressHandler(nullptr);
      FCore->SetTraceHandler(nullptr);
      FCore->SetReconnectHandler(nullptr);
      FCore->SetProcedureProgressHandler(nullptr);
    }
    if (TROVADAEngine* engine = TROVADAEngine::Instance()) engine->Core()->FreeSession(FCore);
  }
  // Cleared before the event, so an OnShutdown handler does not meet a session that still points
  // to the freed core.
  FCore = nullptr;
  if (OnShutdown) OnShutdown(this);
}

// Takes over a core session that belongs to someone else. Its settings are read into the fields,
// because the setters compare with those and would otherwise skip a value the core does not have
// yet. FCore is simply overwritten, so no other core session may be held at this point.
void TROVADASession::AttachCoreSession(TDataSession* CoreSession) {
  FCore = CoreSession;
  FAttached = true;
  FSessionName = CoreSession->Name;
  FPrivateDir = CoreSession->GetPrivateDir();
  FStrictChangeDetection = CoreSession->StrictChangeDetection();
  FForceBufferFlush = CoreSession->ForceBufferFlush();
  FLockRetryCount = CoreSession->LockRetryCount();
  // A negative wait time becomes 0; cast straight to the unsigned Word, -1 would turn into 65535.
  FLockWaitTime = static_cast<Word>(std::max<SmallInt>(CoreSession->LockWaitTime(), 0));
  FLockProtocol = CoreSession->LockProtocol();
  FProgressSteps = CoreSession->ProgressSteps();
  InstallPasswordHandler();
}

void TROVADASession::Loaded() {
  TComponent::Loaded();
  // The name goes to the owner's databases before the session is activated, now that the
  // components are loaded.
  if (FAutoSessionName) PushSessionName();
  if (FStreamedActive) SetActive(true);
}

// ---- Handlers ----

void TROVADASession::InstallPasswordHandler() {
  // The lambda captures this, so it has to come off a core session that lives longer than the
  // component.
  FCore->SetPasswordHandler([this](bool& Continue) { Continue = DoPassword(); });
}

bool TROVADASession::DoPassword() {
  if (OnPassword) {
    // Starts as false, so a handler that leaves it alone keeps the table closed.
    bool carryOn = false;
    OnPassword(this, carryOn);
    return carryOn;
  }
  // No password dialog in this build: the table stays closed.
  return false;
}

// Each lambda looks at its event when it is called, not when it is installed, so the application
// can assign or clear events while the session is active.
void TROVADASession::InstallRemoteHandlers() {
  FCore->SetSendProgressHandler([this](Integer Bytes, Integer Percent) {
    if (OnRemoteSendProgress) OnRemoteSendProgress(this, Bytes, static_cast<Word>(Percent));
  });
  FCore->SetReceiveProgressHandler([this](Integer Bytes, Integer Percent) {
    if (OnRemoteReceiveProgress) OnRemoteReceiveProgress(this, Bytes, static_cast<Word>(Percent));
  });
  FCore->SetTraceHandler([this](const TTraceRecord& Record) {
    if (OnRemoteTrace) OnRemoteTrace(this, Record);
  });
  FCore->SetTimeoutHandler([this](bool& StayConnected) {
    if (OnRemoteTimeout) OnRemoteTimeout(this, StayConnected);
  });
  FCore->SetReconnectHandler([this](bool& Continue, bool& StopAsking) {
    if (OnRemoteReconnect) OnRemoteReconnect(this, Continue, StopAsking);
  });
  FCore->SetProcedureProgressHandler([this](const AnsiString& Status, Integer Percent, bool& Abort) {
    if (OnRemoteProcedureProgress) OnRemoteProcedureProgress(this, Status, static_cast<Word>(Percent), Abort);
  });
  FCore->SetLoginHandler([this](AnsiString& UserName, AnsiString& Password, bool& Continue) {
    Continue = true;
    if (OnRemoteLogin) {
      OnRemoteLogin(this, UserName, Password, Continue);
    } else {
      // With nobody to ask for a name and password, the login is called off.
      Continue = false;
    }
    // What the handler entered is cut to the engine's text length, unlike the properties, whose
    // setters refuse a longer text.
    UserName = CutToBytes(UserName, kMaxEngineTextLength);
    Password = CutToBytes(Password, kMaxEngineTextLength);
  });
}

// ---- Settings ----

void TROVADASession::SetForceBufferFlush(bool Value) {
  if (Value == FForceBufferFlush) return;
  FForceBufferFlush = Value;
  if (Active()) FCore->SetForceBufferFlush(Value);
}

void TROVADASession::SetStrictChangeDetection(bool Value) {
  if (Value == FStrictChangeDetection) return;
  FStrictChangeDetection = Value;
  if (Active()) FCore->SetStrictChangeDetection(Value);
}

void TROVADASession::SetLockRetryCount(Byte Value) {
  if (Value == FLockRetryCount) return;
  FLockRetryCount = Value;
  if (Active()) FCore->SetLockRetryCount(Value);
}

void TROVADASession::SetLockWaitTime(Word Value) {
  if (Value == FLockWaitTime) return;
  // The field keeps the full value; only what goes to the core is capped at 32767, as in Activate.
  FLockWaitTime = Value;
  if (Active()) FCore->SetLockWaitTime(static_cast<SmallInt>(std::min<Word>(Value, 32767)));
}

void TROVADASession::SetLockProtocol(TLockProtocol Value) {
  if (Value == FLockProtocol) return;
  FLockProtocol = Value;
  if (Active()) FCore->SetLockProtocol(Value);
}

void TROVADASession::SetPrivateDir(const AnsiString& Value) {
  if (Value == FPrivateDir) return;
  // Checked before the field is touched, so a refused text leaves the old directory in force.
  CheckEngineText(Value, "PrivateDir");
  FPrivateDir = Value;
  if (Active()) FCore->SetPrivateDir(Value);
}

void TROVADASession::SetProgressSteps(Word Value) {
  // A value above 100 is ignored without an error: after 250 the old setting still holds.
  if (Value > 100 || Value == FProgressSteps) return;
  FProgressSteps = Value;
  if (Active()) FCore->SetProgressSteps(Value);
}

void TROVADASession::SetRemoteCompression(Byte Value) {
  if (Value == FRemoteCompression) return;
  FRemoteCompression = Value;
  if (Active()) FCore->RemoteCompression = Value;
}

void TROVADASession::SetRemoteTrace(bool Value) {
  if (Value == FRemoteTrace) return;
  FRemoteTrace = Value;
  if (Active()) FCore->RemoteTrace = Value;
}

void TROVADASession::SetRemoteTimeout(Word Value) {
  // Raised to the minimum before the comparison, so setting 10 when 60 is already in force changes
  // nothing.
  Value = std::max<Word>(Value, 60);
  if (Value == FRemoteTimeout) return;
  FRemoteTimeout = Value;
  if (Active()) FCore->RemoteTimeout = Value;
}

void TROVADASession::SetRemotePing(bool Value) {
  if (Value == FRemotePing) return;
  FRemotePing = Value;
  if (Active()) FCore->RemotePing = Value;
}

void TROVADASession::SetRemotePingInterval(Word Value) {
  // As with the timeout, a value below the minimum, here 30, is raised rather than refused.
  Value = std::max<Word>(Value, 30);
  if (Value == FRemotePingInterval) return;
  FRemotePingInterval = Value;
  if (Active()) FCore->RemotePingInterval = Value;
}

// From here on the settings are read by Activate alone, so changing them on an active session is
// an error. Assigning the present value returns before that check and is allowed at any time.
void TROVADASession::SetSessionType(TSessionType Value) {
  if (Value == FSessionType) return;
  CheckInactive();
  FSessionType = Value;
}

void TROVADASession::SetRemoteEncryption(bool Value) {
  if (Value == FRemoteEncryption) return;
  CheckInactive();
  FRemoteEncryption = Value;
}

void TROVADASession::SetRemoteEncryptionPassword(const AnsiString& Value) {
  if (Value == FRemoteEncryptionPassword) return;
  CheckInactive();
  // The text is checked last before it is stored, so a refused one leaves the old value.
  CheckEngineText(Value, "RemoteEncryptionPassword");
  FRemoteEncryptionPassword = Value;
}

void TROVADASession::SetRemoteCAFile(const AnsiString& Value) {
  if (Value == FRemoteCAFile) return;
  CheckInactive();
  CheckEngineText(Value, "RemoteCAFile");
  FRemoteCAFile = Value;
}

void TROVADASession::SetRemotePlainProtocol(bool Value) {
  if (Value == FRemotePlainProtocol) return;
  CheckInactive();
  FRemotePlainProtocol = Value;
}

void TROVADASession::SetRemoteHost(const AnsiString& Value) {
  if (Value == FRemoteHost) return;
  CheckInactive();
  CheckEngineText(Value, "RemoteHost");
  FRemoteHost = Value;
}

void TROVADASession::SetRemoteAddress(const AnsiString& Value) {
  if (Value == FRemoteAddress) return;
  CheckInactive();
  CheckEngineText(Value, "RemoteAddress");
  FRemoteAddress = Value;
}

void TROVADASession::SetRemotePort(Integer Value) {
  if (Value == FRemotePort) return;
  CheckInactive();
  FRemotePort = Value;
}

void TROVADASession::SetRemoteService(const AnsiString& Value) {
  if (Value == FRemoteService) return;
  CheckInactive();
  CheckEngineText(Value, "RemoteService");
  FRemoteService = Value;
}

void TROVADASession::SetRemoteUser(const AnsiString& Value) {
  if (Value == FRemoteUser) return;
  CheckInactive();
  CheckEngineText(Value, "RemoteUser");
  FRemoteUser = Value;
}

void TROVADASession::SetRemotePassword(const AnsiString& Value) {
  if (Value == FRemotePassword) return;
  CheckInactive();
  CheckEngineText(Value, "RemotePassword");
  FRemotePassword = Value;
}

// ---- Names ----

void TROVADASession::SetSessionName(const AnsiString& Value) {
  if (Value == FSessionName) return;
  if (FAutoSessionName && !FGeneratingName) DatabaseError(rovada_msg::SAutoSessionActive);
  CheckInactive();
  CheckEngineText(Value, "SessionName");
  if (!Value.empty()) {
    TROVADAEngine* engine = Engine();
    for (Integer i = 0; i < engine->SessionCount(); ++i) {
      TROVADASession* other = engine->Sessions(i);
      if (other != this && AnsiSameText(other->FSessionName, Value)) {
        DatabaseErrorFmt(rovada_msg::SSessionNameExists, {Value});
      }
    }
  }
  FSessionName = Value;
}

// Automatic naming is allowed only if the owner holds no other session. Switching it off returns
// the number but keeps the name last generated, which can then be changed by hand.
void TROVADASession::SetAutoSessionName(bool Value) {
  if (Value == FAutoSessionName) return;
  if (Value) {
    CheckInactive();
    if (Owner() != nullptr) {
      for (Integer i = 0; i < Owner()->ComponentCount(); ++i) {
        auto* other = dynamic_cast<TROVADASession*>(Owner()->Components(i));
        if (other != nullptr && other != this) DatabaseError(rovada_msg::SAutoSessionOnly);
      }
    }
    FAutoNumber = Engine()->AllocAutoSessionNumber();
    FAutoSessionName = true;
    try {
      GenerateSessionName();
    } catch (...) {
      // If the generated name is refused, for instance because another session has it, the flag
      // and the number are taken back as if nothing had been set.
      FAutoSessionName = false;
      Engine()->FreeAutoSessionNumber(FAutoNumber);
      FAutoNumber = -1;
      throw;
    }
  } else {
    Engine()->FreeAutoSessionNumber(FAutoNumber);
    FAutoNumber = -1;
    FAutoSessionName = false;
  }
}

// The flag is cleared on both ways out; left set, it would let later callers overwrite the
// automatic name.
void TROVADASession::GenerateSessionName() {
  FGeneratingName = true;
  try {
    // Numbers count from 0 and names from 1: a component "Session1" with number 0 becomes
    // "Session1_1".
    SetSessionName(Format("%s_%d", {Name(), FAutoNumber + 1}));
  } catch (...) {
    FGeneratingName = false;
    throw;
  }
  FGeneratingName = false;
  PushSessionName();
}

// Covers the databases on the same owner, whatever session they named before. Those that already
// match, apart from case, are left alone.
void TROVADASession::PushSessionName() {
  if (Owner() == nullptr) return;
  for (Integer i = 0; i < Owner()->ComponentCount(); ++i) {
    auto* database = dynamic_cast<TROVADADatabase*>(Owner()->Components(i));
    if (database != nullptr && !AnsiSameText(database->SessionName(), FSessionName)) {
      database->SetSessionName(FSessionName);
    }
  }
}

// ---- Passwords ----

void TROVADASession::AddPassword(const AnsiString& Password) {
  CheckActive();
  // A longer text cut to the engine's length could open a table under another password.
  CheckEngineText(Password, "Password");
  FCore->AddPassword(Password);
}

// Checked like AddPassword, so a longer text is refused and not cut to one that might match
// another password.
void TROVADASession::RemovePassword(const AnsiString& Password) {
  CheckActive();
  CheckEngineText(Password, "Password");
  FCore->RemovePassword(Password);
}

void TROVADASession::RemoveAllPasswords() {
  CheckActive();
  FCore->RemoveAllPasswords();
}

// ---- Databases ----

TROVADADatabase* TROVADASession::Databases(Integer Index) const {
  // An index out of range gives null instead of an error.
  if (Index < 0 || Index >= DatabaseCount()) return nullptr;
  return FDatabases[static_cast<size_t>(Index)];
}

void TROVADASession::AddDatabase(TROVADADatabase* Database) {
  // A database is listed once, however often it is added.
  if (std::find(FDatabases.begin(), FDatabases.end(), Database) == FDatabases.end()) FDatabases.push_back(Database);
}

void TROVADASession::RemoveDatabase(TROVADADatabase* Database) {
  FDatabases.erase(std::remove(FDatabases.begin(), FDatabases.end(), Database), FDatabases.end());
}

// Returns the first match in the list, or null. Paths and plain names are compared by different
// functions, both without regard to case.
TROVADADatabase* TROVADASession::FindDatabase(const AnsiString& DatabaseName) const {
  const bool path = IsPathName(DatabaseName);
  for (TROVADADatabase* database : FDatabases) {
    const bool same = path ? SameText(database->DatabaseName(), DatabaseName)
                           : AnsiSameText(database->DatabaseName(), DatabaseName);
    if (same) return database;
  }
  return nullptr;
}

// Activates the session if need be and reuses a listed database of that name, or makes a temporary
// one. Each successful call adds a reference that CloseDatabase has to give back.
TROVADADatabase* TROVADASession::OpenDatabase(const AnsiString& DatabaseName) {
  SetActive(true);
  TROVADADatabase* database = FindDatabase(DatabaseName);
  TROVADADatabase* made = nullptr;
  try {
    if (database == nullptr) {
      made = new TROVADADatabase(this);
      database = made;
      made->SetTemporary(true);
      made->SetDatabaseName(DatabaseName);
      // A remote session passes the name on as the server's database, a local one takes a path as
      // the directory. For other names, the in-memory database among them, neither is set.
      if (FSessionType == stRemote) {
        made->SetRemoteDatabase(DatabaseName);
      } else if (IsPathName(DatabaseName)) {
        made->SetDirectory(DatabaseName);
      }
      made->SetKeepConnection(FKeepConnections);
    }
    database->SetConnected(true);
    // Counted after connecting, so a failed attempt leaves no reference behind.
    database->AddReference();
  } catch (...) {
    // Set only for a database made in this call, so one that was already in the list survives the
    // failure; deleting null does nothing.
    delete made;
    throw;
  }
  return database;
}

// After two calls of OpenDatabase for one name, the first close leaves a reference and returns. At
// zero, KeepConnection still keeps the database open; without it a temporary one is deleted, so
// the caller must not use the pointer afterwards.
void TROVADASession::CloseDatabase(TROVADADatabase* Database) {
  if (Database == nullptr) return;
  Database->ReleaseReference();
  if (Database->ReferenceCount() > 0 || Database->KeepConnection()) return;
  if (Database->Temporary()) {
    if (!Database->BeingDestroyed()) delete Database;
  } else {
    Database->SetConnected(false);
  }
}
