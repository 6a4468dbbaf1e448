// TDataEngine, the one engine object of a program, reached through DataEngine(): the engine-wide settings,
// the signature and its digest, the locale list and the locales' formats, the engine locks, the session list,
// the numbered-error record, the file table, the custom function table and the replaceable hooks with their
// built-in defaults (Blowfish encryption, zlib compression). It installs itself as the storage layer's engine
// and its error record as the raiser of every engine error for its whole life. Any thread may call it; the
// hooks run on the calling thread outside the engine's locks.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "db/engine/engine_errors.h"
#include "db/expr/custom_function_table.h"
#include "db/storage/engine_text.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/sys_types.h"

class TDataDirectory;
class TDataLocale;
class TDataSession;
class TEngineFileTable;
class TLocaleStringList;
class TStrings;

// The engine type of the engine component.
enum TEngineType { etClient, etServer };

// The shape of the program-wide format settings, as a locale gives them.
struct TEngineFormatSettings {
  AnsiString CurrencyString;
  Byte CurrencyFormat = 0;
  Byte NegCurrFormat = 0;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  Byte CurrencyDecimals = 0;
  char DateSeparator = '-';
  AnsiString ShortDateFormat;
  AnsiString LongDateFormat;
  char TimeSeparator = ':';
  AnsiString TimeAMString;
  AnsiString TimePMString;
  AnsiString ShortTimeFormat;
  AnsiString LongTimeFormat;
  AnsiString ShortMonthNames[12];
  AnsiString LongMonthNames[12];
  AnsiString ShortDayNames[7];  // Sunday first
  AnsiString LongDayNames[7];
};

// The settings a server engine is started with (the server itself is made by its own module).
struct TEngineServerSettings {
  AnsiString ServerName;
  AnsiString ServerDescription;
  AnsiString MainAddress;
  Integer MainPort = 12005;
  Integer MainThreadCacheSize = 10;
  AnsiString AdminAddress;
  Integer AdminPort = 12006;
  Integer AdminThreadCacheSize = 1;
  bool EncryptedOnly = false;
  // The channel is TLS with the certificate chain and private key of two PEM files (program paths), unless
  // PlainProtocol asks for the plain protocol, which is enciphered with EncryptionPassword: there is no
  // default key, and a plain server does not start without one.
  AnsiString CertificateFile;
  AnsiString PrivateKeyFile;
  bool PlainProtocol = false;
  AnsiString EncryptionPassword;
  // Each refused login of a user from an address holds up the next tries of that pair, for LoginDelayMs
  // after the first refusal, doubled with each further one up to MaxLoginDelayMs (0: no delays). An address
  // whose refusals across all users (failed reattaches of sessions among them) reach AddressLoginRefusals is
  // held up itself, with the same delays (0: no brake per address). The brake keeps at most
  // LoginBrakeEntries pairs, and as many addresses.
  Integer LoginDelayMs = 1000;
  Integer MaxLoginDelayMs = 60000;
  Integer AddressLoginRefusals = 10;
  Integer LoginBrakeEntries = 10000;
  // The most connections each port serves at once, logged in or not (0: no bound).
  Integer MaxOpenConnections = 200;
  AnsiString ConfigurationFileName;
  AnsiString ConfigurationPassword;
  // The password of the administrator "Admin" that a new configuration gets; none by default, and while it
  // is empty that administrator cannot log in.
  AnsiString AdminPassword;
  // How long, in seconds, a session whose client fell silent keeps a transaction or table, record or
  // semaphore locks before it is freed (its transaction rolled back, its locks given back). One whose client
  // ended the connection (end of stream or a reset) is freed at once. 0 leaves both to the configuration's
  // dead-session expiration like any other session.
  Word DeadSessionLockExpiration = 60;
};

// The database server as the engine starts and stops it.
class TEngineServer {
 public:
  virtual ~TEngineServer() = default;
  virtual void StartAdminServer() = 0;
  virtual void StartServer() = 0;
};
using TEngineServerFactory = std::function<std::unique_ptr<TEngineServer>(const TEngineServerSettings&)>;

// A server log record as the log hooks pass it.
using TServerLogRecord = std::array<Byte, 416>;

// What a server procedure hands back: parameter descriptors, their value buffer and their count.
struct TServerProcedureResult {
  std::vector<Byte> Descriptors;
  std::vector<Byte> Values;
  Integer Count = 0;
};

// Record-error actions a handler answers.
constexpr Byte kRecordErrorFail = 0;
constexpr Byte kRecordErrorAbort = 1;
constexpr Byte kRecordErrorRetry = 2;
// A handler that keeps answering "retry" gets this many retries; then the error stands.
constexpr Integer kMaxRecordErrorRetries = 16;

// The scrambler seeds of the tables older engine versions wrote (formats 1.00 to 3.00): one pair for the
// password and description in the data header, one for the field definitions, records, index header,
// text-index parameter pages and BLOB blocks. No values are known for them: until they are set to the seeds
// the old files were written with, an old encrypted table cannot be upgraded.
struct TScramblerSeeds {
  bool Known = false;
  Byte HeaderLow = 0;
  Byte HeaderHigh = 0;
  Byte DataLow = 0;
  Byte DataHigh = 0;
};

// The hooks. Each empty slot means the built-in default.
using TCryptoInitHook = std::function<void(const void* Key, Integer KeyLength, Integer& ContextSize, void*& Context)>;
using TCryptoBlockHook = std::function<void(void* Context, void* Block)>;
using TCryptoResetHook = std::function<void(void* Context)>;
using TCompressHook = std::function<void(const void* Data, Integer Length, Integer Level, std::vector<Byte>& Out)>;
// MaxLength is the most the caller will take; a hook should stop there (the engine refuses more anyway).
using TDecompressHook =
    std::function<void(const void* Data, Integer Length, Integer MaxLength, std::vector<Byte>& Out)>;
using TTextIndexFilterHook =
    std::function<void(const AnsiString& TableName, const AnsiString& FieldName, AnsiString& Text)>;
using TTextIndexTokenFilterHook = std::function<void(const AnsiString& TableName, const AnsiString& FieldName,
                                                     const AnsiString& Word, bool& Include)>;
// One call of a custom function as the evaluator makes it (descriptors, argument record, BLOB bytes, the
// declared result type). Sets HasResult and Result.
using TCustomFunctionHook =
    std::function<void(const TCustomFunctionCall& Call, std::vector<Byte>& Result, bool& HasResult)>;
using TFunctionListHook = std::function<void(std::vector<TCustomFunctionEntry>& Functions, Integer Capacity)>;
using TTriggerHook = std::function<void(Integer Kind, TDataSession* Session, TDataDirectory* Database,
                                        TObject* Cursor, Integer RecordNo, void* Record, void* OtherRecord)>;
using TRecordErrorHook =
    std::function<void(Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                       Integer RecordNo, void* Record, const std::exception_ptr& Error, Byte& Action)>;
using TServerNotifyHook = std::function<void(TObject* Server)>;
using TServerSessionHook = std::function<void(TObject* Server, TObject* ServerSession)>;
using TServerLogEventHook = std::function<void(TObject* Server, const TServerLogRecord& Record)>;
using TServerLogCountHook = std::function<void(TObject* Server, Integer& Count)>;
using TServerLogRecordHook = std::function<void(TObject* Server, Integer Number, TServerLogRecord& Record)>;
using TServerConnectHook =
    std::function<void(TObject* Server, bool Encrypted, const AnsiString& Address, TObject*& UserData)>;
using TServerScheduledEventHook = std::function<void(TObject* Server, const AnsiString& EventName, bool& Completed)>;
using TServerProcedureHook = std::function<void(TObject* Server, TDataSession* Session,
                                                const AnsiString& ProcedureName, TServerProcedureResult& Result)>;

// The engine's table of custom functions holds at most this many entries.
constexpr Integer kMaxCustomFunctions = 1023;
// A text-index word holds at most this many bytes.
constexpr Integer kMaxTextIndexWordLength = 60;

class TDataEngine : public TStorageEngine {
 public:
  // Installs itself (storage engine, error raiser). Only one engine may live at a time: a second raises
  // Exception.
  TDataEngine();
  // Stops, frees the sessions, and uninstalls itself.
  ~TDataEngine() override;
  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // ---- State ----
  // Seeds the random numbers, stores the lock file name (when not empty), computes the limits, loads the
  // custom functions and, for a server engine, makes the server through the installed server factory.
  void Start(const AnsiString& LockFileName = "", const TEngineServerSettings& ServerSettings = {});
  // Frees the custom functions, the server and every listed file (in-memory tables end with the engine).
  void Stop();
  bool Active() const { return FActive; }
  bool IsServer() const { return FEngineType == etServer; }
  TEngineType EngineType() const { return FEngineType; }
  void SetEngineType(TEngineType Value) { FEngineType = Value; }
  TEngineServer* Server() const { return FServer.get(); }
  // The maker of servers; the server module installs it.
  static void SetServerFactory(TEngineServerFactory Factory);
  void StartAdminServer();
  void StartServer();

  // ---- Settings ----
  const TStorageSettings& Settings() const override { return FSettings; }
  // Any setting may be stored at any time; the limits follow LargeFileSupport only at Start.
  void SetSettings(const TStorageSettings& Settings) { FSettings = Settings; }
  const TStorageLimits& Limits() const override { return FLimits; }
  bool IsWindows95() const override { return FIsWindows95; }
  // The engine's built-in password ("quarndibbex"), which the server's configuration file is enciphered with
  // until one is given. The remote channel never falls back on it.
  const AnsiString& DefaultEncryptionPassword() const { return FDefaultEncryptionPassword; }
  void SetDefaultEncryptionPassword(const AnsiString& Value) { FDefaultEncryptionPassword = Value; }
  const TScramblerSeeds& OldTableScramblerSeeds() const { return FOldTableSeeds; }
  void SetOldTableScramblerSeeds(const TScramblerSeeds& Value) { FOldTableSeeds = Value; }

  // ---- Signature ----
  const AnsiString& Signature() const { return FSignature; }
  // Stores the text (cut to 255 bytes) and its MD5 digest.
  void SetSignature(const AnsiString& Text);
  TSignatureDigest SignatureDigest() const override;
  TSignatureDigest DefaultSignatureDigest() const override { return ::DefaultSignatureDigest(); }

  // ---- Locales and formats ----
  // The system's locales sorted by name, "ANSI Standard" (0) first: made by the first call that needs a locale
  // other than "ANSI Standard" (LoadLocales makes it at once).
  void LoadLocales();
  const std::vector<std::unique_ptr<TDataLocale>>& Locales();
  bool IsValidLocaleId(LongWord LocaleID) const;
  bool LocaleNameExists(const AnsiString& Name);
  // 0 for an unknown name.
  LongWord GetLocaleId(const AnsiString& Name);
  TDataLocale* GetLocale(LongWord LocaleID) override;
  void GetLocaleFormats(LongWord LocaleID, TEngineFormatSettings& Formats) const;
  static void SaveFormatSettings(TEngineFormatSettings& Formats);
  static void RestoreFormatSettings(const TEngineFormatSettings& Formats);
  // The main lock, held while the program-wide formats are switched to a table's locale.
  void Lock() { FMainLock.lock(); }
  void Unlock() { FMainLock.unlock(); }

  // ---- Table versions ----
  static bool IsValidTableVersion(Integer Index);
  static AnsiString GetTableVersionText(Integer Index);

  // ---- Errors ----
  TEngineErrors& Errors() { return FErrors; }
  Integer SaveOSError() override;
  LongWord LastOSErrorNumber() const override;

  // ---- Files ----
  TEngineFileTable& FileTable() override { return *FFileTable; }

  // ---- Sessions ----
  TDataSession* CreateSession();
  // Frees a listed session; one not in the list is left alone.
  void FreeSession(TDataSession* Session);
  // Frees all, last first.
  void FreeSessions();
  void LockSessions() { FSessionLock.lock(); }
  void UnlockSessions() { FSessionLock.unlock(); }
  Integer SessionCount();
  TDataSession* Sessions(Integer Index);

  // ---- Encryption ----
  // A new context keyed with Key; the owner frees it with FreeCryptoContext when ContextSize is above 0.
  void DoCryptoInit(const void* Key, Integer KeyLength, Integer& ContextSize, void*& Context);
  static void FreeCryptoContext(void*& Context, Integer& ContextSize);
  void EncryptBlock(void* Context, void* Block);
  void DecryptBlock(void* Context, void* Block);
  void CryptoReset(void* Context);
  void EncryptBuffer(void* Context, void* Buffer, Integer Length) override;
  void DecryptBuffer(void* Context, void* Buffer, Integer Length) override;

  // ---- Compression ----
  void DoCompress(const void* Data, Integer Length, std::vector<Byte>& Out, Integer Level) override;
  void DoDecompress(const void* Data, Integer Length, std::vector<Byte>& Out, Integer MaxLength) override;

  // ---- Text indexes ----
  // The 22 default stop words, and the default space and include characters.
  static void GetTextIndexDefaults(TStrings* StopWords, TCharSet& SpaceChars, TCharSet& IncludeChars);
  static TCharSet GetDefaultSpaceChars();
  static TCharSet GetDefaultIncludeChars();
  // The text after the filter hook; the input unchanged without one or when it raises.
  AnsiString DoTextIndexFilter(const AnsiString& TableName, const AnsiString& FieldName, const AnsiString& Text);
  bool DoTextIndexTokenFilter(const AnsiString& TableName, const AnsiString& FieldName, const AnsiString& Word);
  // Clears Words and fills it with the words of Text. CountMode: each word's number counts its occurrences
  // (at most 65535); else it is the 0-based offset of its first occurrence. A CP932 double-byte character is
  // taken whole: its trail byte is never read as a separator.
  void SplitTextIndexWords(const AnsiString& TableName, const AnsiString& FieldName, bool Wildcards,
                           bool CountMode, const TCharSet& IncludeChars, const TCharSet& SpaceChars,
                           TLocaleStringList* Words, const AnsiString& Text);
  // The number attached to a word of the list SplitTextIndexWords filled.
  static Integer TextIndexWordNumber(const TLocaleStringList* Words, Integer Index);

  // ---- Custom functions ----
  void LoadCustomFunctions();
  void FreeCustomFunctions();
  Integer CustomFunctionCount() const;
  // The entry of the name (case ignored), nullptr when absent. Valid until the engine stops.
  const TCustomFunctionEntry* FindCustomFunction(const AnsiString& Name) const;
  // False and Result empty when there is no hook or it gives no result. The evaluator's custom function
  // calls reach it while the engine lives.
  bool DoCustomFunction(const TCustomFunctionCall& Call, std::vector<Byte>& Result);

  // ---- Triggers and record errors ----
  // Kinds 0 before insert .. 5 after delete. The session is marked inside a handler for the call.
  void DoTrigger(Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                 Integer RecordNo, void* Record, void* OtherRecord);
  // Kinds 0 insert, 1 update, 3 delete. kRecordErrorFail without a hook.
  Byte DoRecordError(Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                     Integer RecordNo, void* Record, const std::exception_ptr& Error);
  // Runs Operation; when it raises, asks DoRecordError: fail lets the error stand, abort raises EAbort,
  // retry runs it again, at most kMaxRecordErrorRetries times before the error stands.
  void RunRecordOperation(Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                          Integer RecordNo, void* Record, const std::function<void()>& Operation);

  // ---- Server events (only for a server engine with the hook set) ----
  void DoServerStart(TObject* Server);
  void DoServerStop(TObject* Server);
  void DoServerLogEvent(TObject* Server, const TServerLogRecord& Record);
  Integer DoServerLogCount(TObject* Server);
  void DoServerLogRecord(TObject* Server, Integer Number, TServerLogRecord& Record);
  TObject* DoServerConnect(TObject* Server, bool Encrypted, const AnsiString& Address);
  void DoServerReconnect(TObject* Server, TObject* ServerSession);
  void DoServerLogin(TObject* Server, TObject* ServerSession);
  void DoServerLogout(TObject* Server, TObject* ServerSession);
  void DoServerDisconnect(TObject* Server, TObject* ServerSession);
  bool DoServerScheduledEvent(TObject* Server, const AnsiString& EventName);
  void DoServerProcedure(TObject* Server, TDataSession* Session, const AnsiString& ProcedureName,
                         TServerProcedureResult& Result);

  // ---- Hook slots ----
  void SetCryptoInitHook(TCryptoInitHook Hook) { FCryptoInitHook = std::move(Hook); }
  void SetEncryptBlockHook(TCryptoBlockHook Hook) { FEncryptBlockHook = std::move(Hook); }
  void SetDecryptBlockHook(TCryptoBlockHook Hook) { FDecryptBlockHook = std::move(Hook); }
  void SetCryptoResetHook(TCryptoResetHook Hook) { FCryptoResetHook = std::move(Hook); }
  void SetCompressHook(TCompressHook Hook) { FCompressHook = std::move(Hook); }
  void SetDecompressHook(TDecompressHook Hook) { FDecompressHook = std::move(Hook); }
  void SetTextIndexFilterHook(TTextIndexFilterHook Hook) { FTextIndexFilterHook = std::move(Hook); }
  void SetTextIndexTokenFilterHook(TTextIndexTokenFilterHook Hook) { FTextIndexTokenFilterHook = std::move(Hook); }
  void SetCustomFunctionHook(TCustomFunctionHook Hook) { FCustomFunctionHook = std::move(Hook); }
  void SetFunctionListHook(TFunctionListHook Hook) { FFunctionListHook = std::move(Hook); }
  void SetTriggerHook(TTriggerHook Hook) { FTriggerHook = std::move(Hook); }
  void SetRecordErrorHook(TRecordErrorHook Hook) { FRecordErrorHook = std::move(Hook); }
  void SetServerStartHook(TServerNotifyHook Hook) { FServerStartHook = std::move(Hook); }
  void SetServerStopHook(TServerNotifyHook Hook) { FServerStopHook = std::move(Hook); }
  void SetServerLogEventHook(TServerLogEventHook Hook) { FServerLogEventHook = std::move(Hook); }
  void SetServerLogCountHook(TServerLogCountHook Hook) { FServerLogCountHook = std::move(Hook); }
  void SetServerLogRecordHook(TServerLogRecordHook Hook) { FServerLogRecordHook = std::move(Hook); }
  void SetServerConnectHook(TServerConnectHook Hook) { FServerConnectHook = std::move(Hook); }
  void SetServerReconnectHook(TServerSessionHook Hook) { FServerReconnectHook = std::move(Hook); }
  void SetServerLoginHook(TServerSessionHook Hook) { FServerLoginHook = std::move(Hook); }
  void SetServerLogoutHook(TServerSessionHook Hook) { FServerLogoutHook = std::move(Hook); }
  void SetServerDisconnectHook(TServerSessionHook Hook) { FServerDisconnectHook = std::move(Hook); }
  void SetServerScheduledEventHook(TServerScheduledEventHook Hook) { FServerScheduledEventHook = std::move(Hook); }
  void SetServerProcedureHook(TServerProcedureHook Hook) { FServerProcedureHook = std::move(Hook); }

 private:
  // Marks the session inside a handler for the call; the mark comes off only when it was off before.
  void CallMarked(TDataSession* Session, const std::function<void()>& Call);

  bool FActive = false;
  TEngineType FEngineType = etClient;
  bool FIsWindows95 = false;
  TStorageSettings FSettings;
  TStorageLimits FLimits;
  AnsiString FDefaultEncryptionPassword;
  TScramblerSeeds FOldTableSeeds;
  AnsiString FSignature;
  TSignatureDigest FSignatureDigest{};
  mutable std::mutex FSignatureLock;

  std::recursive_mutex FMainLock;
  TEngineErrors FErrors;
  std::unique_ptr<TEngineFileTable> FFileTable;

  TLazyLocaleList FLocales{this};

  std::recursive_mutex FSessionLock;
  std::vector<TDataSession*> FSessions;

  mutable std::mutex FFunctionLock;
  std::vector<TCustomFunctionEntry> FFunctions;

  std::unique_ptr<TEngineServer> FServer;

  TCryptoInitHook FCryptoInitHook;
  TCryptoBlockHook FEncryptBlockHook, FDecryptBlockHook;
  TCryptoResetHook FCryptoResetHook;
  TCompressHook FCompressHook;
  TDecompressHook FDecompressHook;
  TTextIndexFilterHook FTextIndexFilterHook;
  TTextIndexTokenFilterHook FTextIndexTokenFilterHook;
  TCustomFunctionHook FCustomFunctionHook;
  TFunctionListHook FFunctionListHook;
  TTriggerHook FTriggerHook;
  TRecordErrorHook FRecordErrorHook;
  TServerNotifyHook FServerStartHook, FServerStopHook;
  TServerLogEventHook FServerLogEventHook;
  TServerLogCountHook FServerLogCountHook;
  TServerLogRecordHook FServerLogRecordHook;
  TServerConnectHook FServerConnectHook;
  TServerSessionHook FServerReconnectHook, FServerLoginHook, FServerLogoutHook, FServerDisconnectHook;
  TServerScheduledEventHook FServerScheduledEventHook;
  TServerProcedureHook FServerProcedureHook;
};

// The live engine object; nullptr while none exists.
TDataEngine* DataEngine();
