// TROVADASession, the component through which a program owns one engine session: its settings, the core
// session TDataSession it creates on activation and frees on deactivation, the table passwords, the list of
// its database components (it owns only the temporary ones it made for datasets) and the core's call-backs
// as events. The default session "Default" comes with the program's engine (Session()). Main thread only;
// the engine component's lock guards the session list.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "db/engine/data_session.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sys_types.h"

class TROVADADatabase;
class TROVADAParams;

enum TSessionType { stLocal, stRemote };

using TPasswordEvent = std::function<void(TObject* Sender, bool& Continue)>;
using TLoginEvent = std::function<void(TObject* Sender, AnsiString& UserName, AnsiString& Password, bool& Continue)>;
using TTimeoutEvent = std::function<void(TObject* Sender, bool& StayConnected)>;
using TSendReceiveProgressEvent = std::function<void(TObject* Sender, Integer NumBytes, Word PercentDone)>;
using TTraceEvent = std::function<void(TObject* Sender, const TTraceRecord& TraceRecord)>;
using TReconnectEvent = std::function<void(TObject* Sender, bool& Continue, bool& StopAsking)>;
using TProcedureProgressEvent =
    std::function<void(TObject* Sender, const AnsiString& Status, Word PercentDone, bool& Abort)>;

class TROVADASession : public TComponent {
 public:
  // An owner that already has a session with AutoSessionName on refuses a second one (SAutoSessionExists).
  explicit TROVADASession(TComponent* AOwner);
  ~TROVADASession() override;
  AnsiString ClassName() const override { return "TROVADASession"; }
  // Renaming the component regenerates an automatic session name.
  void SetName(const AnsiString& NewName) override;

  AnsiString EngineVersion() const;
  void SetEngineVersion(const AnsiString& /*Value*/) {}

  // ---- State ----
  bool Active() const { return FCore != nullptr; }
  // While loading only remembered (Loaded applies it).
  void SetActive(bool Value);
  // The core session while active (or attached), else nullptr.
  TDataSession* Core() const { return FCore; }
  // Wraps a core session someone else owns (a trigger's, a server session); it is not activated here and
  // deactivating leaves it alone.
  void AttachCoreSession(TDataSession* CoreSession);

  // ---- Settings handed to the core session at once while active ----
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool Value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool Value);
  Byte LockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(Byte Value);
  Word LockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(Word Value);
  TLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol Value);
  const AnsiString& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const AnsiString& Value);
  // 0..100; a larger value is ignored.
  Word ProgressSteps() const { return FProgressSteps; }
  void SetProgressSteps(Word Value);
  Byte RemoteCompression() const { return FRemoteCompression; }
  void SetRemoteCompression(Byte Value);
  bool RemoteTrace() const { return FRemoteTrace; }
  void SetRemoteTrace(bool Value);
  // Below 60 becomes 60.
  Word RemoteTimeout() const { return FRemoteTimeout; }
  void SetRemoteTimeout(Word Value);
  bool RemotePing() const { return FRemotePing; }
  void SetRemotePing(bool Value);
  // Below 30 becomes 30.
  Word RemotePingInterval() const { return FRemotePingInterval; }
  void SetRemotePingInterval(Word Value);

  // ---- Settings refused while active ----
  TSessionType SessionType() const { return FSessionType; }
  void SetSessionType(TSessionType Value);
  bool RemoteEncryption() const { return FRemoteEncryption; }
  void SetRemoteEncryption(bool Value);
  // The plain protocol's key; empty by default (a plain connect then fails).
  const AnsiString& RemoteEncryptionPassword() const { return FRemoteEncryptionPassword; }
  void SetRemoteEncryptionPassword(const AnsiString& Value);
  // The CA certificates (a PEM file) the server's TLS certificate must chain to; empty: the system's roots.
  const AnsiString& RemoteCAFile() const { return FRemoteCAFile; }
  void SetRemoteCAFile(const AnsiString& Value);
  // The plain protocol in place of TLS, for a server that is set to speak it.
  bool RemotePlainProtocol() const { return FRemotePlainProtocol; }
  void SetRemotePlainProtocol(bool Value);
  const AnsiString& RemoteHost() const { return FRemoteHost; }
  void SetRemoteHost(const AnsiString& Value);
  const AnsiString& RemoteAddress() const { return FRemoteAddress; }
  void SetRemoteAddress(const AnsiString& Value);
  Integer RemotePort() const { return FRemotePort; }
  void SetRemotePort(Integer Value);
  const AnsiString& RemoteService() const { return FRemoteService; }
  void SetRemoteService(const AnsiString& Value);
  const AnsiString& RemoteUser() const { return FRemoteUser; }
  void SetRemoteUser(const AnsiString& Value);
  const AnsiString& RemotePassword() const { return FRemotePassword; }
  void SetRemotePassword(const AnsiString& Value);

  // ---- Names ----
  const AnsiString& SessionName() const { return FSessionName; }
  // Refused on an automatic session (unless generated), while active, and for a name another session has.
  void SetSessionName(const AnsiString& Value);
  bool AutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool Value);
  // The generated name is not part of the stored form.
  bool IsSessionNameStored() const { return !FAutoSessionName; }
  // Copied into the KeepConnection of the databases the session makes itself.
  bool KeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool Value) { FKeepConnections = Value; }

  // ---- Passwords (SSessionInactive while inactive; texts over 255 bytes are refused) ----
  void AddPassword(const AnsiString& Password);
  void RemovePassword(const AnsiString& Password);
  void RemoveAllPasswords();

  // ---- Databases ----
  // Activates the session, finds the database of the name or makes a temporary one, connects it and counts
  // one use. A temporary database made here goes again when the connect fails.
  TROVADADatabase* OpenDatabase(const AnsiString& DatabaseName);
  // One use less; at the last use without KeepConnection an application database closes and a temporary
  // one is freed.
  void CloseDatabase(TROVADADatabase* Database);
  // The database component of the name (case ignored), or nullptr.
  TROVADADatabase* FindDatabase(const AnsiString& DatabaseName) const;
  Integer DatabaseCount() const { return static_cast<Integer>(FDatabases.size()); }
  TROVADADatabase* Databases(Integer Index) const;
  // The database components keep this list themselves.
  void AddDatabase(TROVADADatabase* Database);
  void RemoveDatabase(TROVADADatabase* Database);

  // Parameters of a server procedure; owned by the session.
  TROVADAParams* ProcedureParams() const { return FProcedureParams.get(); }

  // ---- Events ----
  TPasswordEvent OnPassword;
  TNotifyEvent OnStartup, OnShutdown;
  TLoginEvent OnRemoteLogin;
  TTimeoutEvent OnRemoteTimeout;
  TSendReceiveProgressEvent OnRemoteSendProgress, OnRemoteReceiveProgress;
  TTraceEvent OnRemoteTrace;
  TReconnectEvent OnRemoteReconnect;
  TProcedureProgressEvent OnRemoteProcedureProgress;

 protected:
  void Loaded() override;

 private:
  void Activate();
  void Deactivate();
  // Frees (or lets go of) the core session and calls OnShutdown; the databases are closed already.
  void ReleaseCore();
  void CheckActive() const;
  void CheckInactive() const;
  void InstallPasswordHandler();
  bool DoPassword();
  void InstallRemoteHandlers();
  void GenerateSessionName();
  void PushSessionName();
  // Called by the engine when the session goes while databases still name it.
  void ForgetDatabases();

  TDataSession* FCore = nullptr;
  bool FAttached = false;
  Integer FInstance = 0;
  std::vector<TROVADADatabase*> FDatabases;
  Integer FAutoNumber = -1;
  bool FStreamedActive = false;
  bool FGeneratingName = false;
  std::unique_ptr<TROVADAParams> FProcedureParams;

  AnsiString FSessionName;
  bool FAutoSessionName = false;
  bool FForceBufferFlush = false;
  bool FKeepConnections = true;
  Byte FLockRetryCount = 15;
  Word FLockWaitTime = 100;
  TLockProtocol FLockProtocol = lpPessimistic;
  AnsiString FPrivateDir;
  Word FProgressSteps = 20;
  bool FStrictChangeDetection = false;
  TSessionType FSessionType = stLocal;
  bool FRemoteEncryption = false;
  bool FRemotePlainProtocol = false;
  AnsiString FRemoteCAFile;
  AnsiString FRemoteEncryptionPassword;
  Byte FRemoteCompression = 0;
  AnsiString FRemoteHost;
  AnsiString FRemoteAddress = "127.0.0.1";
  Integer FRemotePort = 12005;
  AnsiString FRemoteService;
  bool FRemoteTrace = false;
  AnsiString FRemoteUser;
  AnsiString FRemotePassword;
  Word FRemoteTimeout = 300;
  bool FRemotePing = false;
  Word FRemotePingInterval = 60;
};
