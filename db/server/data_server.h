// TDataServer, the database server of a server engine: its settings, the configuration, the main and
// administration listeners, the registries of main and administration sessions, the dead-session sweep with the
// thread that frees a dead session as its hold on locks expires, the scheduled events and the gate of every log
// entry. The engine makes it (through the factory this module installs) when it starts as a server and frees
// it when it stops. Connection threads, the two timers, the lock-expiry thread, the scheduled-event threads and
// the engine's own thread call in; the session lock guards the main registry and its counts, the admin-session
// lock the other registry, the log lock the log. The clock can be replaced, so that the sweep and the event
// checks can be driven by hand.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/server/log_record.h"
#include "db/server/login_brake.h"
#include "db/server/server_thread.h"
#include "platform/os/tcp_server.h"
#include "platform/os/tls_channel.h"
#include "platform/rtl/sys_types.h"

class TAdminSession;
class TAdminThread;
class TBaseSession;
class TConfiguration;
struct TConfigEvent;
class TServerSession;
class TThreadTimer;
class TScheduledEventThread;

using TServerClock = std::function<TDateTime()>;

// The configuration file's name: trimmed, ".scf" appended unless the extension is ".scf" in some case (then
// written ".scf"); "riruve.scf" when empty.
AnsiString ServerConfigFileName(const AnsiString& Name);

// What the administration learns of one registered session.
struct TServerSessionInfo {
  LongWord SessionID = 0;
  TDateTime CreatedAt = 0;
  TDateTime LastActivity = 0;
  AnsiString UserName;
  AnsiString ConnectAddress;
  bool IsEncrypted = false;
  AnsiString LastConnectAddress;
};

// How a reconnect's request to reattach a session ended.
enum TReattachResult {
  raAttached,  // the session is this thread's now
  raNotFound,  // no registered session of that number, client identification and client thread
  raBusy       // the session is attached to a connection that is still alive
};

// The options that only a test changes.
struct TServerOptions {
  // Replaces the system clock; with one set the sweep and event timers, and the expiry of dead sessions'
  // locks, do not run by themselves.
  TServerClock Clock;
  // The largest request packet a connection takes.
  Integer MaxRequestLength = kDefaultMaxRequestLength;
  // Overrides the configuration's ConnectTimeout (in milliseconds) when above 0.
  Integer ConnectTimeoutMs = 0;
};

class TDataServer : public TEngineServer, public TObject {
 public:
  // Stores the settings, keys the cipher, loads the configuration and starts both timers (unless a clock is
  // given). REQUIRES: Engine outlives the server.
  TDataServer(TDataEngine& Engine, const TEngineServerSettings& Settings, TServerOptions Options = {});
  // Stops both listeners, saves the configuration and frees every session.
  ~TDataServer() override;

  TDataEngine& Engine() const { return FEngine; }
  const TEngineServerSettings& Settings() const { return FSettings; }
  const AnsiString& Name() const { return FSettings.ServerName; }
  const AnsiString& Description() const { return FSettings.ServerDescription; }
  const AnsiString& ConfigFileName() const { return FConfigFileName; }
  bool EncryptedOnly() const { return FSettings.EncryptedOnly; }
  // The TLS side of both ports, made when the first listener starts; nullptr for the plain protocol.
  const TTlsContext* TlsContext() const { return FTlsContext.get(); }
  // The plain protocol's cipher, keyed with the MD5 digest of the encryption password (none without one);
  // connections copy it.
  const void* CryptoContext() const { return FCryptoContext; }
  Integer CryptoContextSize() const { return FCryptoContextSize; }
  TConfiguration& Configuration() const { return *FConfiguration; }
  // The main port's handlers by request code.
  TRequestTable& MainRequests() { return FMainRequests; }
  // The administration port's handlers by request code.
  TAdminRequestTable& AdminRequests() { return FAdminRequests; }
  const TServerOptions& Options() const { return FOptions; }
  TDateTime Now() const;
  // The brake on password guessing of both ports' logins.
  TLoginBrake& LoginBrake() { return FLoginBrake; }

  // ---- Listeners ----
  void StartAdminServer() override;
  void StopAdminServer();
  void StartServer() override;
  void StopServer();
  bool Stopped() const;
  // The ports listened on (the system's choice for a configured port 0); 0 while inactive.
  Integer MainListenPort() const { return FMainListener.Port(); }
  Integer AdminListenPort() const { return FAdminListener.Port(); }
  // Whole seconds since the main listener started; -1 while it is stopped.
  Int64 GetUptime() const;

  // ---- Log ----
  // Builds the record (texts cut to their places, the request's name filled in) and hands it to the engine's
  // log event under the log lock; without a handler the entry is dropped.
  void WriteLog(Byte EventType, Byte Category, const AnsiString& Message, const TLogContext& Context = {});
  Integer GetLogCount();
  void GetLogRecord(Integer Number, TServerLogRecord& Record);

  // ---- Main registry ----
  // A new session attached to Thread, with a random number and the engine session's handlers pointed at
  // the thread.
  TServerSession* AddSession(TServerThread& Thread);
  // Logs the session in as User unless MaxConnections sessions are logged in and attached already (false).
  bool SetSessionUser(TServerSession& Session, const AnsiString& User);
  // Attaches the registered session of SessionID to Thread when its client identification (case ignored)
  // and client thread are the thread's. A session still attached to a live connection is left alone; one
  // whose connection has gone is taken over once its old thread has let go.
  TReattachResult ReattachSession(TServerThread& Thread, LongWord SessionID);
  // The connection of Session has ended: a session with a user stays registered, detached; one without is
  // freed. PeerEnded tells that the client ended the connection (the system reported its end of stream or a
  // reset): the client is gone, and a session that holds a transaction or locks goes at once (with a
  // DeadSessionLockExpiration above 0); one whose client fell silent keeps them for that many seconds.
  // Called for a session that another thread is serving, it only closes that connection: the serving thread
  // hands the session back when its request is done. False when Session is not registered.
  bool ReleaseSession(TServerSession* Session, bool PeerEnded = false);
  // Frees a registered session, attached or not (its connection is closed). One that another thread is
  // serving is marked and freed by that thread once its request is done. False when not registered.
  bool RemoveSession(TServerSession* Session);
  // ReleaseSession and RemoveSession for the session of a number, looked up and acted on under one lock.
  // False when no session has that number.
  bool DisconnectSessionByID(LongWord SessionID);
  bool RemoveSessionByID(LongWord SessionID);
  // The registered session of a number, nullptr when none. The pointer is valid only while the caller can
  // be sure the session is not freed (its own attached thread, or under LockSessions).
  TServerSession* FindSession(LongWord SessionID);
  Integer GetSessionCount();
  // Attached sessions; 0 while the main listener is stopped.
  Integer GetConnectedCount();
  // Fewer attached sessions with a user than MaxConnections: connections that have not logged in yet do not
  // count (they are bounded by the listener and by the time-out of their login).
  bool CanAcceptConnection();
  // Position is 1-based, in registration order.
  bool GetSessionInfo(Integer Position, TServerSessionInfo& Info);
  void LockSessions() { FSessionLock.lock(); }
  void UnlockSessions() { FSessionLock.unlock(); }

  // ---- Administration registry ----
  TAdminSession* AddAdminSession(TBaseThread& Thread);
  void SetAdminSessionUser(TAdminSession& Session, const AnsiString& User);
  TReattachResult ReattachAdminSession(TBaseThread& Thread, LongWord SessionID);
  bool ReleaseAdminSession(TAdminSession* Session);
  bool RemoveAdminSession(TAdminSession* Session);
  Integer GetAdminSessionCount();

  // ---- Timers ----
  // Gives the dead-session timer a new period (in seconds, at least 1).
  void SetDeadSessionInterval(Word Seconds);
  // Frees detached sessions beyond MaxDeadSessions (the oldest stay), those idle for more than
  // DeadSessionExpiration seconds and those that have held locks for DeadSessionLockExpiration seconds.
  // Without a clock of the test's the last go as their time runs out, whenever the sweep runs.
  void SweepDeadSessions();
  // Starts every configured event that is due now (at most once per matching day for daily, weekly and
  // monthly events).
  void CheckScheduledEvents();
  // Whether the event, as configured, is due at Now (its running flag aside).
  static bool EventIsDue(const TConfigEvent& Event, TDateTime Now);
  void RunScheduledEvent(const AnsiString& EventName);
  // Waits until every scheduled-event thread has ended.
  void WaitForScheduledEvents();

 private:
  friend class TScheduledEventThread;
  void ScheduledEventEnded(TScheduledEventThread* Thread);
  // Frees a session taken out of its registry; a failure is logged with FailureText.
  void FreeSession(TBaseSession* Session, const char* FailureText, Byte Category);
  // A random number, never 0, that no registered session of either registry has. REQUIRES: the lock of the
  // registry the session goes into.
  static LongWord NewSessionID(const std::function<bool(LongWord)>& Taken);
  std::vector<TServerSession*>::iterator Registered(TServerSession* Session);
  // ReleaseSession and RemoveSession. REQUIRES: the session lock.
  bool ReleaseLocked(TServerSession* Session, bool PeerEnded = false);
  bool RemoveLocked(TServerSession* Session);
  // Frees a detached session as the sweep does: logged out, freed, "Dead session removed" logged. REQUIRES:
  // the session lock.
  void RemoveDeadLocked(std::vector<TServerSession*>::iterator Position);
  // Seconds until a detached session that holds a transaction or locks must let them go (0: now); -1 for one
  // that is attached or holds none, or when locks do not expire. REQUIRES: the session lock.
  double LockTimeLeftLocked(const TServerSession& Session, TDateTime Now) const;
  // The lock-expiry thread: waits for the next dead session's locks to expire and frees it then.
  void WatchLockExpiry();
  // Lowers the session's user count once. When another connection is serving the session, marks it, closes
  // that connection (its thread frees the session after its request) and answers false; otherwise true.
  bool ReadyForRemoval(TBaseSession* Session);
  void PointHandlersAt(TServerSession& Session);
  // Makes the TLS context, unless the plain protocol is asked for (which needs its key); raises when it
  // cannot. Both listeners share it.
  void PrepareChannel();
  // Attached sessions with a user. REQUIRES: the session lock.
  Integer LoggedInCountLocked() const;

  TDataEngine& FEngine;
  TEngineServerSettings FSettings;
  TServerOptions FOptions;
  AnsiString FConfigFileName;
  void* FCryptoContext = nullptr;
  Integer FCryptoContextSize = 0;
  std::unique_ptr<TTlsContext> FTlsContext;
  TLoginBrake FLoginBrake;
  std::unique_ptr<TConfiguration> FConfiguration;
  TRequestTable FMainRequests;
  TAdminRequestTable FAdminRequests;

  TTcpServer FMainListener;
  TTcpServer FAdminListener;
  mutable std::mutex FStateLock;
  bool FStopped = true;
  TDateTime FStartedAt = 0;

  std::mutex FSessionLock;
  std::condition_variable FSessionChanged;
  std::vector<TServerSession*> FSessions;
  Integer FConnectedCount = 0;
  std::mutex FAdminSessionLock;
  std::vector<TAdminSession*> FAdminSessions;
  std::recursive_mutex FLogLock;

  std::mutex FEventLock;
  std::condition_variable FEventsChanged;
  std::list<std::unique_ptr<TScheduledEventThread>> FEventThreads;
  std::map<AnsiString, Integer> FEventStartDays;  // the day each daily, weekly or monthly event last started

  std::unique_ptr<TThreadTimer> FDeadSessionTimer;
  std::unique_ptr<TThreadTimer> FScheduleTimer;
  bool FClosing = false;  // under the session lock: the lock-expiry thread ends
  std::thread FLockExpiryThread;
};

// One run of a scheduled event on a thread of its own; the server keeps it until it has ended.
class TScheduledEventThread {
 public:
  TScheduledEventThread(TDataServer& Server, const AnsiString& EventName);
  ~TScheduledEventThread();
  TScheduledEventThread(const TScheduledEventThread&) = delete;
  TScheduledEventThread& operator=(const TScheduledEventThread&) = delete;
  const AnsiString& EventName() const { return FEventName; }

 private:
  void Execute();

  friend class TDataServer;
  TDataServer& FServer;
  AnsiString FEventName;
  bool FFinished = false;  // under the server's event lock
  std::thread FThread;
};

// Makes the engine's server factory build a TDataServer.
void InstallDataServerFactory();
