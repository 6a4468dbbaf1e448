// TDataSession, the engine's session: its open databases (folders of tables or the in-memory database
// "Memory"), its table passwords (TDataPassword, each with its digest and crypto context), its lock and
// progress settings, its handler slots and, for a remote session, the settings of its connection. The engine
// creates and frees sessions; a session owns its databases and passwords and is used by the thread that owns
// it (the session lock serialises the remote exchanges). The remote work itself goes through a
// TRemoteSessionChannel, which the remote module attaches; without one a remote session cannot connect.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "db/storage/data_directory.h"
#include "db/storage/digest.h"
#include "db/storage/system_services.h"
#include "platform/rtl/sys_types.h"

class TDataEngine;
class TDataSession;
class TStrings;

// The lock protocol of a session.
enum TLockProtocol { lpPessimistic, lpOptimistic };

// One table password: its text, the text's MD5 digest and a crypto context keyed with the digest. A
// context borrowed from another password (Assign) has size 0 and is never freed by the borrower.
class TDataPassword : public TObject {
 public:
  explicit TDataPassword(TDataSession* Session);
  ~TDataPassword() override;
  TDataPassword(const TDataPassword&) = delete;
  TDataPassword& operator=(const TDataPassword&) = delete;

  // Stores the text, its digest and a new context made by the engine from the digest.
  void SetPassword(const AnsiString& Text);
  // Shares the other's text, digest and context (the context stays the other's).
  void Assign(const TDataPassword& Other);
  // True when the 16-byte check block deciphers with this password's context to its digest; the block is
  // not changed.
  bool MatchesDigest(const Byte* CheckBlock) const;

  TDataSession* Session() const { return FSession; }
  const AnsiString& Text() const { return FText; }
  const TMD5Digest& Digest() const { return FDigest; }
  void* CryptoContext() const { return FCryptoContext; }
  Integer CryptoContextSize() const { return FCryptoContextSize; }

 private:
  void FreeContext();

  TDataSession* FSession;
  AnsiString FText;
  TMD5Digest FDigest{};
  void* FCryptoContext = nullptr;
  Integer FCryptoContextSize = 0;
};

// The record handed to the trace handler of a remote session (packed, 1567 bytes; texts are short strings
// of a length byte and up to 255 characters).
//
// | offset | size | field                                                        |
// |--------|------|--------------------------------------------------------------|
// | 0      | 8    | EventDateTime (days)                                         |
// | 8      | 1    | EventKind: 0 connect, 1 reconnect, 2 disconnect, 3 request, 4 reply |
// | 9      | 4    | EventDuration, milliseconds                                  |
// | 13     | 1    | RemoteEncryption                                             |
// | 14     | 1    | RemoteCompression                                            |
// | 15     | 256  | RemoteHost                                                   |
// | 271    | 256  | RemoteAddress                                                |
// | 527    | 4    | RemotePort                                                   |
// | 531    | 256  | RemoteService                                                |
// | 787    | 256  | RemoteUser                                                   |
// | 1043   | 2    | RequestCode                                                  |
// | 1045   | 256  | RequestName                                                  |
// | 1301   | 4    | RequestSize                                                  |
// | 1305   | 2    | ReplyCode                                                    |
// | 1307   | 256  | ReplyName                                                    |
// | 1563   | 4    | ReplySize                                                    |
#pragma pack(push, 1)
struct TTraceRecord {
  double EventDateTime;
  Byte EventKind;
  Integer EventDuration;
  Byte RemoteEncryption;
  Byte RemoteCompression;
  Byte RemoteHost[256];
  Byte RemoteAddress[256];
  Integer RemotePort;
  Byte RemoteService[256];
  Byte RemoteUser[256];
  Word RequestCode;
  Byte RequestName[256];
  Integer RequestSize;
  Word ReplyCode;
  Byte ReplyName[256];
  Integer ReplySize;
};
#pragma pack(pop)
static_assert(sizeof(TTraceRecord) == 1567, "the trace record is 1567 bytes");

// Writes Text as a short string (cut to 255 bytes, never inside a character) into a 256-byte slot.
void PutShortString(Byte (&Slot)[256], const AnsiString& Text);
AnsiString GetShortString(const Byte (&Slot)[256]);

// The remote half of a session: the connection, the requests and the keep-alive. The remote module
// implements it; the session owns the channel it is given.
class TRemoteSessionChannel {
 public:
  virtual ~TRemoteSessionChannel() = default;
  virtual bool Connected() const = 0;
  virtual bool LoggedIn() const = 0;
  virtual void Connect() = 0;
  virtual void Login() = 0;
  virtual void Logout() = 0;
  virtual void Disconnect() = 0;
  virtual void SendSessionParams() = 0;
  virtual void AddPassword(const AnsiString& Text) = 0;
  virtual void RemovePassword(const AnsiString& Text) = 0;
  virtual void RemoveAllPasswords() = 0;
  // Request 60: the server's handle of the database and whether it is read-only.
  virtual void OpenDatabase(const AnsiString& DatabaseName, bool KeepTablesOpen, LongWord& ServerHandle,
                            bool& ReadOnly) = 0;
  // Request 70; failures are the channel's to swallow.
  virtual void CloseDatabase(LongWord ServerHandle) = 0;
  virtual Integer ServerVersion() const = 0;
  virtual void GetTableNames(LongWord ServerHandle, TStrings* List) = 0;
  virtual bool TableExists(LongWord ServerHandle, const AnsiString& Name) = 0;
  virtual void StartTransaction(LongWord ServerHandle, const std::vector<AnsiString>& Names) = 0;
  virtual void CommitTransaction(LongWord ServerHandle, bool End, bool Flush) = 0;
  virtual void RollbackTransaction(LongWord ServerHandle) = 0;
};

// The request exchange of a remote session, used by cursors and statements under the session lock, one
// request at a time: a request is a code and items (each sent as a 4-byte length and the bytes) after a
// 27-byte header (signature digest 16, packet length 4, compression byte 1, request code 2, payload length
// 4); its reply is a code and items read back in order. The remote module implements it; the session owns
// the channel it is given.
class TRemoteRequestChannel {
 public:
  virtual ~TRemoteRequestChannel() = default;
  // Connects again when the connection is gone.
  virtual void CheckConnection() = 0;
  // Starts a new request of the code; a request being built is dropped.
  virtual void BeginRequest(Word Code) = 0;
  virtual void WriteRequestItem(const void* Data, Integer Length) = 0;
  // The request is complete; its header is filled in.
  virtual void FinishRequest() = 0;
  // The 27-byte header of the finished request.
  virtual void GetRequestHeader(Byte* Header) const = 0;
  virtual void SendRequest() = 0;
  // Waits for the next reply and returns its code; for the call-back code 11284 CallbackKind names what the
  // server asks. The reply's items are then read in order.
  virtual Word WaitForReply(Byte& CallbackKind) = 0;
  // The length of the next reply item, -1 when the reply has no more.
  virtual Integer NextReplyItemLength() = 0;
  // Copies the next reply item (NextReplyItemLength bytes) and moves past it.
  virtual void ReadReplyItem(void* Destination) = 0;
  // The whole last reply: its 27-byte header, then its items.
  virtual void GetReply(std::vector<Byte>& Reply) const = 0;
  // Connects again after a failed exchange; raises when that fails or is refused.
  virtual void Reconnect() = 0;
  // Called when the session lock is released by its outermost holder: large buffers go back to their
  // first size.
  virtual void ReleaseBuffers() {}
};

// Makes the table objects of every session's databases until a session is given its own; the tables module
// installs it. Without one, opening a table raises 11010.
void SetDefaultTableFactory(TDirectoryTableFactory* Factory);

// Gives a session that becomes remote its session and request channels (SetRemoteChannel, SetRequestChannel)
// while it has none; the remote module installs it. Without one, a remote session cannot connect.
using TRemoteChannelMaker = void (*)(TDataSession& Session);
void SetDefaultRemoteChannelMaker(TRemoteChannelMaker Maker);

// What a layer above keeps for a session between its statements (the SQL engine's spare result tables). The
// session frees it before its databases, and when its private folder changes.
class TSessionKeep {
 public:
  virtual ~TSessionKeep() = default;
};

class TDataSession : public TSafeObject, public TDirectorySession {
 public:
  using TPasswordHandler = std::function<void(bool& Continue)>;
  using TProgressHandler = std::function<void(Integer Bytes, Integer Percent)>;
  using TTraceHandler = std::function<void(const TTraceRecord& Record)>;
  using TLoginHandler = std::function<void(AnsiString& UserName, AnsiString& Password, bool& Continue)>;
  using TReconnectHandler = std::function<void(bool& Continue, bool& StopAsking)>;
  using TTimeoutHandler = std::function<void(bool& StayConnected)>;
  using TProcedureProgressHandler = std::function<void(const AnsiString& Status, Integer Percent, bool& Abort)>;
  // A server's answers for its sessions: the folder of a database name, the user's rights on a database (bit n
  // is right n), and the test of one right, which raises when the user lacks it.
  using TResolveDatabaseHandler = std::function<void(const AnsiString& DatabaseName, AnsiString& Directory)>;
  using TDatabaseRightsHandler = std::function<void(const AnsiString& DatabaseName, LongWord& Rights)>;
  using TCheckDatabaseRightHandler = std::function<void(TDataDirectory* Database, Integer Right)>;

  // REQUIRES: Engine outlives the session.
  explicit TDataSession(TDataEngine* Engine);
  // Removes and frees the passwords, frees the databases and the remote channel.
  ~TDataSession() override;

  TDataEngine* Engine() const { return FEngine; }
  AnsiString Name;
  // The last auto-increment value a cursor of this session wrote.
  Integer LastAutoIncValue = 0;

  // ---- Settings ----
  Word ProgressSteps() const { return FProgressSteps; }
  void SetProgressSteps(Word Value);
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool Value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool Value);
  Byte LockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(Byte Value);
  SmallInt LockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(SmallInt Value);
  TLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol Value);
  // 100 / ProgressSteps; 100 for 0 steps.
  Integer GetProgressStepPercent() const;
  // Empty stays empty; else the trimmed folder with a trailing backslash.
  void SetPrivateDir(const AnsiString& Folder);
  // PrivateDir, or the current folder (with a trailing backslash) while it is empty.
  AnsiString GetPrivateDir() const;

  // The statements' keep: null until the layer above sets one; set to null frees it.
  TSessionKeep* StatementKeep() const { return FStatementKeep.get(); }
  void SetStatementKeep(std::unique_ptr<TSessionKeep> Keep) { FStatementKeep = std::move(Keep); }

  // ---- Remote settings (changeable only while not connected where said) ----
  bool IsRemote() const override { return FIsRemote; }
  void SetRemote(bool Value);
  bool RemoteEncryption() const { return FRemoteEncryption; }
  void SetRemoteEncryption(bool Value);
  // The key of the plain protocol; empty (the default) makes a plain connect fail.
  const AnsiString& RemoteEncryptionPassword() const { return FRemoteEncryptionPassword; }
  void SetRemoteEncryptionPassword(const AnsiString& Value);
  // The channel is TLS: the server's certificate must chain to a certificate of RemoteCAFile (a program
  // path; empty: the system's roots) and be for RemoteHost, else RemoteAddress. RemotePlainProtocol asks for
  // the plain protocol instead, which the server must be set to speak too.
  AnsiString RemoteCAFile;
  bool RemotePlainProtocol = false;
  Byte RemoteCompression = 0;
  AnsiString RemoteHost;
  AnsiString RemoteAddress = "127.0.0.1";
  Integer RemotePort = 12005;
  AnsiString RemoteService;
  AnsiString RemoteUser;
  AnsiString RemotePassword;
  bool RemoteTrace = false;
  bool RemotePing = false;
  Word RemotePingInterval = 60;
  Word RemoteTimeout = 300;
  // The remote host when set, else the remote address; empty for a local session.
  AnsiString GetServerName() const;

  // ---- Remote connection (through the channel) ----
  void SetRemoteChannel(std::unique_ptr<TRemoteSessionChannel> Channel);
  TRemoteSessionChannel* RemoteChannel() const { return FRemote.get(); }
  // The request exchange of cursors and statements; null until the remote module attaches one.
  void SetRequestChannel(std::unique_ptr<TRemoteRequestChannel> Channel) { FRequests = std::move(Channel); }
  TRemoteRequestChannel* RequestChannel() const { return FRequests.get(); }
  bool Connected() const { return FRemote && FRemote->Connected(); }
  bool LoggedIn() const { return FRemote && FRemote->LoggedIn(); }
  // Raises 11280 with the server name when no channel is attached.
  void Connect();
  void Login();
  void SendSessionParams();
  // Never reports failures.
  void Logout();
  void Disconnect();
  // The session lock, held around every remote exchange. Its outermost release lets the request channel
  // shrink its buffers.
  void Lock() {
    FLock.lock();
    ++FLockDepth;
  }
  void Unlock() {
    if (--FLockDepth == 0 && FRequests) FRequests->ReleaseBuffers();
    FLock.unlock();
  }

  // ---- Passwords ----
  void AddPassword(const AnsiString& Text);
  void RemovePassword(const AnsiString& Text);
  void RemoveAllPasswords();
  // Exact, case-sensitive comparison.
  TDataPassword* FindPassword(const AnsiString& Text) const;
  bool PasswordExists(const AnsiString& Text) const { return FindPassword(Text) != nullptr; }
  // The first active password whose context deciphers the 16-byte check block to its digest; nullptr when
  // none does.
  TDataPassword* FindPasswordForDigest(const Byte* CheckBlock) const;
  const std::vector<TDataPassword*>& Passwords() const { return FPasswords; }
  const std::vector<TDataPassword*>& RemovedPasswords() const { return FRemovedPasswords; }

  // ---- Databases ----
  // The database of the folder (or "Memory"), opened once and counted by reference.
  TDataDirectory* OpenDataDirectory(const AnsiString& DatabaseName, const AnsiString& Directory,
                                    bool KeepTablesOpen = false, bool RegisterOnly = false, bool MatchName = false);
  // Releases one reference; the last frees the database.
  void CloseDataDirectory(TDataDirectory* Database, bool Force = false);
  const std::vector<TDataDirectory*>& Databases() const { return FDatabases; }
  void SetTableFactory(TDirectoryTableFactory* Factory) { FTableFactory = Factory; }

  // ---- Handlers ----
  void SetPasswordHandler(TPasswordHandler Handler) { FOnPassword = std::move(Handler); }
  void SetLoginHandler(TLoginHandler Handler) { FOnLogin = std::move(Handler); }
  void SetTimeoutHandler(TTimeoutHandler Handler) { FOnTimeout = std::move(Handler); }
  void SetSendProgressHandler(TProgressHandler Handler) { FOnSendProgress = std::move(Handler); }
  void SetReceiveProgressHandler(TProgressHandler Handler) { FOnReceiveProgress = std::move(Handler); }
  void SetTraceHandler(TTraceHandler Handler) { FOnTrace = std::move(Handler); }
  void SetReconnectHandler(TReconnectHandler Handler) { FOnReconnect = std::move(Handler); }
  void SetProcedureProgressHandler(TProcedureProgressHandler Handler) { FOnProcedureProgress = std::move(Handler); }
  void SetResolveDatabaseHandler(TResolveDatabaseHandler Handler) { FOnResolveDatabase = std::move(Handler); }
  void SetDatabaseRightsHandler(TDatabaseRightsHandler Handler) { FOnDatabaseRights = std::move(Handler); }
  void SetCheckDatabaseRightHandler(TCheckDatabaseRightHandler Handler) { FOnCheckDatabaseRight = std::move(Handler); }
  const TLoginHandler& LoginHandler() const { return FOnLogin; }
  const TReconnectHandler& ReconnectHandler() const { return FOnReconnect; }
  const TTimeoutHandler& TimeoutHandler() const { return FOnTimeout; }
  const TProcedureProgressHandler& ProcedureProgressHandler() const { return FOnProcedureProgress; }
  // The password handler's answer; false without one.
  bool DoPassword();
  // The handler's folder, cut to Capacity bytes on a character boundary; empty without a handler.
  AnsiString DoResolveDatabase(const AnsiString& DatabaseName, Integer Capacity = 255);
  // The handler's rights; none (0) without a handler.
  LongWord DoGetDatabaseRights(const AnsiString& DatabaseName);
  // Raises what the handler raises for a right the user lacks. A server session without a handler refuses
  // every right (11288); any other session has no rights to check.
  void DoCheckDatabaseRight(TDataDirectory* Database, Integer Right);
  // Not while a keep-alive is pending.
  void DoSendProgress(Integer Bytes, Integer Percent);
  void DoReceiveProgress(Integer Bytes, Integer Percent);
  // Only with RemoteTrace on; whatever the handler raises is swallowed.
  void DoTrace(const TTraceRecord& Record);
  // Set by the keep-alive timer's thread, cleared by the keep-alive thread.
  std::atomic<bool> PingPending{false};

  // Setting the mark puts the password handler aside; clearing it brings it back.
  void SetInsideHandler(bool Value);
  bool InsideHandler() const { return FInsideHandler; }
  // The engine is a server engine and the session is not marked inside a handler.
  bool IsServerSession() const override;

  // ---- TDirectorySession ----
  Integer GetServerVersion() const override;
  void RemoteGetTableNames(LongWord RemoteHandle, TStrings* List) override;
  bool RemoteTableExists(LongWord RemoteHandle, const AnsiString& Name) override;
  void RemoteStartTransaction(LongWord RemoteHandle, const std::vector<AnsiString>& Names) override;
  void RemoteCommitTransaction(LongWord RemoteHandle, bool End, bool Flush) override;
  void RemoteRollbackTransaction(LongWord RemoteHandle) override;

 private:
  TRemoteSessionChannel& Channel();
  void SettingsChanged();
  TDirectoryTableFactory* TableFactory();

  TDataEngine* FEngine;
  std::vector<TDataDirectory*> FDatabases;
  AnsiString FPrivateDir;
  Word FProgressSteps = 20;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  Byte FLockRetryCount = 15;
  SmallInt FLockWaitTime = 100;
  TLockProtocol FLockProtocol = lpPessimistic;
  std::vector<TDataPassword*> FPasswords;
  std::vector<TDataPassword*> FRemovedPasswords;
  bool FIsRemote = false;
  bool FInsideHandler = false;
  std::recursive_mutex FLock;
  Integer FLockDepth = 0;  // changed only by the holder of FLock
  bool FRemoteEncryption = false;
  AnsiString FRemoteEncryptionPassword;
  std::unique_ptr<TRemoteSessionChannel> FRemote;
  std::unique_ptr<TRemoteRequestChannel> FRequests;
  TDirectoryTableFactory* FTableFactory = nullptr;
  std::unique_ptr<TSessionKeep> FStatementKeep;

  TPasswordHandler FOnPassword, FSavedOnPassword;
  TLoginHandler FOnLogin;
  TTimeoutHandler FOnTimeout;
  TProgressHandler FOnSendProgress, FOnReceiveProgress;
  TTraceHandler FOnTrace;
  TReconnectHandler FOnReconnect;
  TProcedureProgressHandler FOnProcedureProgress;
  TResolveDatabaseHandler FOnResolveDatabase;
  TDatabaseRightsHandler FOnDatabaseRights;
  TCheckDatabaseRightHandler FOnCheckDatabaseRight;
};
