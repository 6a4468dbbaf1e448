// TROVADAEngine, the component face of the one engine object TDataEngine: the engine-wide settings as
// properties copied into the core, Active (starting and stopping the core), the core's replaceable hooks as
// events, the list of session components and the set of automatic session numbers. One object serves every
// reference: the program's own (Engine(), made on first use together with the default session Session())
// and at most one component placed on a data module. The session list and the number set are guarded by the
// engine lock; everything else belongs to the main thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "db/engine/data_engine.h"
#include "platform/data/db_types.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"
#include "platform/rtl/variant.h"

class TROVADADatabase;
class TROVADAFunctions;
class TROVADAParams;
class TROVADARecord;
class TROVADASession;

// The texts of the components' misuse errors (raised as EDatabaseError); the %-forms take a name.
namespace rovada_msg {
inline constexpr const char* SEngineExists = "An engine component already exists";
inline constexpr const char* SEngineActive = "Cannot perform this operation when the engine is active";
inline constexpr const char* SSessionInactive = "Cannot perform this operation on an inactive session";
inline constexpr const char* SSessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* SAutoSessionActive = "Cannot perform this operation on the active auto-session";
inline constexpr const char* SSessionNameExists = "Session name '%s' already exists";
inline constexpr const char* SSessionNameInvalid = "Session name '%s' is not valid";
inline constexpr const char* SSessionNameMissing = "Session name is missing";
inline constexpr const char* SRemoteServerEngine = "Cannot activate a remote session with the server engine";
inline constexpr const char* SAutoSessionOnly = "The active auto-session can be the only active session";
inline constexpr const char* SAutoSessionExists = "This auto-session already exists";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* SDatabaseNameMissing = "Database name is missing";
inline constexpr const char* SDatabaseNameInvalid = "Database name '%s' is not valid";
inline constexpr const char* SDatabaseNameExists = "Database name '%s' already exists";
inline constexpr const char* STransactionActive = "Database '%s' already has an active transaction";
inline constexpr const char* SNoTransaction = "Database '%s' has no active transaction";
// A text the engine keeps as a short string: the name of the setting and the limit.
inline constexpr const char* STextTooLong = "%s cannot be longer than %d characters";
inline constexpr const char* SExtensionMissing = "%s cannot be empty";
}  // namespace rovada_msg

// Texts the engine keeps as short strings hold at most this many bytes; longer ones are refused.
constexpr Integer kMaxEngineTextLength = 255;
// The version every component shows.
inline constexpr const char* kEngineVersionText = "4.28 Build 6";

// Raises STextTooLong for a text over kMaxEngineTextLength bytes; What names the setting.
void CheckEngineText(const AnsiString& Text, const AnsiString& What);

using TCryptoInitEvent =
    std::function<void(TObject* Sender, const void* Key, Integer KeyLen, void*& OutData, Integer& OutDataBytes)>;
using TCryptoBlockEvent = std::function<void(TObject* Sender, void* Data, void* BlockBuffer)>;
using TCryptoResetEvent = std::function<void(TObject* Sender, void* Data)>;
using TCompressEvent = std::function<void(TObject* Sender, const void* InBuffer, Integer InBytes, Byte Level,
                                          std::vector<Byte>& OutBuffer)>;
using TDecompressEvent =
    std::function<void(TObject* Sender, const void* InBuffer, Integer InBytes, std::vector<Byte>& OutBuffer)>;
using TTextIndexFilterEvent = std::function<void(TObject* Sender, const AnsiString& TableName,
                                                 const AnsiString& FieldName, AnsiString& TextToIndex)>;
using TTextIndexTokenFilterEvent =
    std::function<void(TObject* Sender, const AnsiString& TableName, const AnsiString& FieldName,
                       const AnsiString& TextIndexToken, bool& Include)>;
using TServerLogEvent = std::function<void(TObject* Sender, const TServerLogRecord& LogRecord)>;
using TServerLogCountEvent = std::function<void(TObject* Sender, Integer& LogCount)>;
using TServerLogRecordEvent = std::function<void(TObject* Sender, Integer Number, TServerLogRecord& LogRecord)>;
using TServerConnectEvent =
    std::function<void(TObject* Sender, bool IsEncrypted, const AnsiString& ConnectAddress, TObject*& UserData)>;
// A custom function of a filter or SQL statement: the handler sets Result (Null: the value is NULL).
using TCustomFunctionEvent = std::function<void(TObject* Sender, const AnsiString& FunctionName,
                                                TROVADAParams* FunctionParams, Variant& Result)>;
// Before or after an insert, update or delete: CurrentRecord shows the record being written.
using TTriggerEvent = std::function<void(TObject* Sender, TROVADASession* TriggerSession,
                                         TROVADADatabase* TriggerDatabase, const AnsiString& TableName,
                                         TROVADARecord* CurrentRecord)>;
// An insert, update or delete failed with E; Action answers what the engine does next.
using TErrorEvent = std::function<void(TObject* Sender, TROVADASession* ErrorSession, TROVADADatabase* ErrorDatabase,
                                       const AnsiString& TableName, TROVADARecord* CurrentRecord,
                                       const Exception& E, TDataAction& Action)>;
using TServerScheduledEvent = std::function<void(TObject* Sender, const AnsiString& EventName, bool& Completed)>;

class TROVADAEngine : public TComponent {
 public:
  // A reference to the one engine object (the program's engine, made first when none exists). With an owner
  // the engine is placed on it: a small component of the owner stands for it, so that the owner's loading
  // reaches the engine and the owner's free gives the reference back; the engine itself stays unowned. A
  // third reference raises SEngineExists; a placement while the engine is at design time resets it first.
  static TROVADAEngine* Create(TComponent* AOwner = nullptr);
  // The one engine object, or nullptr while none exists; never makes one (for those that go with it).
  static TROVADAEngine* Instance();
  // Gives one reference back; the last deactivates, frees the session components and the object.
  void Release();
  AnsiString ClassName() const override { return "TROVADAEngine"; }

  TDataEngine* Core() const { return FEngine.get(); }

  // ---- State ----
  bool Active() const { return FEngine->Active(); }
  // On: OnStartup, the core's start (a server engine then starts its admin and main listeners). Off: every
  // session component deactivated (last first), the core stopped, OnShutdown. While loading only remembered.
  void SetActive(bool Value);
  // Starts the core now, also while the engine is being loaded: a session that activates cannot wait for
  // the end of the loading (which then applies the stored Active all the same).
  void ActivateNow() { ApplyActive(true); }
  AnsiString EngineVersion() const { return kEngineVersionText; }
  void SetEngineVersion(const AnsiString& /*Value*/) {}

  // ---- Settings (a changed value is refused while active, except FilterRecordCounts) ----
  TEngineType EngineType() const { return FEngine->EngineType(); }
  void SetEngineType(TEngineType Value);
  const AnsiString& EngineSignature() const { return FEngine->Signature(); }
  void SetEngineSignature(const AnsiString& Value);
  bool LargeFileSupport() const { return FEngine->Settings().LargeFileSupport; }
  void SetLargeFileSupport(bool Value);
  bool FilterRecordCounts() const { return FFilterRecordCounts; }
  void SetFilterRecordCounts(bool Value) { FFilterRecordCounts = Value; }
  const AnsiString& LockFileName() const { return FLockFileName; }
  void SetLockFileName(const AnsiString& Value);
  // Below the minimum (8192, 16, 32768, 8, 8192, 32) a value becomes the minimum.
  Integer MaxTableDataBufferSize() const { return FEngine->Settings().MaxTableDataBufferSize; }
  void SetMaxTableDataBufferSize(Integer Value);
  Integer MaxTableDataBufferCount() const { return static_cast<Integer>(FEngine->Settings().MaxTableDataBufferCount); }
  void SetMaxTableDataBufferCount(Integer Value);
  Integer MaxTableIndexBufferSize() const { return FEngine->Settings().MaxTableIndexBufferSize; }
  void SetMaxTableIndexBufferSize(Integer Value);
  Integer MaxTableIndexBufferCount() const {
    return static_cast<Integer>(FEngine->Settings().MaxTableIndexBufferCount);
  }
  void SetMaxTableIndexBufferCount(Integer Value);
  Integer MaxTableBlobBufferSize() const { return FEngine->Settings().MaxTableBlobBufferSize; }
  void SetMaxTableBlobBufferSize(Integer Value);
  Integer MaxTableBlobBufferCount() const { return static_cast<Integer>(FEngine->Settings().MaxTableBlobBufferCount); }
  void SetMaxTableBlobBufferCount(Integer Value);
  // The twelve extensions: a "." is put in front of a text without one; an empty text is refused.
  const AnsiString& TableDataExtension() const { return FEngine->Settings().TableDataExtension; }
  void SetTableDataExtension(const AnsiString& Value);
  const AnsiString& TableIndexExtension() const { return FEngine->Settings().TableIndexExtension; }
  void SetTableIndexExtension(const AnsiString& Value);
  const AnsiString& TableBlobExtension() const { return FEngine->Settings().TableBlobExtension; }
  void SetTableBlobExtension(const AnsiString& Value);
  const AnsiString& TableDataBackupExtension() const { return FEngine->Settings().TableDataBackupExtension; }
  void SetTableDataBackupExtension(const AnsiString& Value);
  const AnsiString& TableIndexBackupExtension() const { return FEngine->Settings().TableIndexBackupExtension; }
  void SetTableIndexBackupExtension(const AnsiString& Value);
  const AnsiString& TableBlobBackupExtension() const { return FEngine->Settings().TableBlobBackupExtension; }
  void SetTableBlobBackupExtension(const AnsiString& Value);
  const AnsiString& TableDataUpgradeExtension() const { return FEngine->Settings().TableDataUpgradeExtension; }
  void SetTableDataUpgradeExtension(const AnsiString& Value);
  const AnsiString& TableIndexUpgradeExtension() const { return FEngine->Settings().TableIndexUpgradeExtension; }
  void SetTableIndexUpgradeExtension(const AnsiString& Value);
  const AnsiString& TableBlobUpgradeExtension() const { return FEngine->Settings().TableBlobUpgradeExtension; }
  void SetTableBlobUpgradeExtension(const AnsiString& Value);
  const AnsiString& TableDataTempExtension() const { return FEngine->Settings().TableDataTempExtension; }
  void SetTableDataTempExtension(const AnsiString& Value);
  const AnsiString& TableIndexTempExtension() const { return FEngine->Settings().TableIndexTempExtension; }
  void SetTableIndexTempExtension(const AnsiString& Value);
  const AnsiString& TableBlobTempExtension() const { return FEngine->Settings().TableBlobTempExtension; }
  void SetTableBlobTempExtension(const AnsiString& Value);
  bool CreateTempTablesInDatabase() const { return FEngine->Settings().CreateTempTablesInDatabase; }
  void SetCreateTempTablesInDatabase(bool Value);
  // 0..100; a larger value is not stored.
  Byte TableFilterIndexThreshhold() const { return FEngine->Settings().TableFilterIndexThreshhold; }
  void SetTableFilterIndexThreshhold(Byte Value);
  Word TableReadLockWaitTime() const { return FEngine->Settings().TableReadLockWaitTime; }
  void SetTableReadLockWaitTime(Word Value);
  Word TableReadLockRetryCount() const { return FEngine->Settings().TableReadLockRetryCount; }
  void SetTableReadLockRetryCount(Word Value);
  Word TableWriteLockWaitTime() const { return FEngine->Settings().TableWriteLockWaitTime; }
  void SetTableWriteLockWaitTime(Word Value);
  Word TableWriteLockRetryCount() const { return FEngine->Settings().TableWriteLockRetryCount; }
  void SetTableWriteLockRetryCount(Word Value);
  Word TableTransLockWaitTime() const { return FEngine->Settings().TableTransLockWaitTime; }
  void SetTableTransLockWaitTime(Word Value);
  Word TableTransLockRetryCount() const { return FEngine->Settings().TableTransLockRetryCount; }
  void SetTableTransLockRetryCount(Word Value);
  // 0 is not stored.
  Word TableMaxReadLockCount() const { return FEngine->Settings().TableMaxReadLockCount; }
  void SetTableMaxReadLockCount(Word Value);

  // ---- Server settings (stored; the core gets them when it starts) ----
  const TEngineServerSettings& ServerSettings() const { return FServer; }
  void SetServerName(const AnsiString& Value);
  void SetServerDescription(const AnsiString& Value);
  void SetServerMainAddress(const AnsiString& Value);
  void SetServerMainPort(Integer Value);
  void SetServerMainThreadCacheSize(Integer Value);
  void SetServerAdminAddress(const AnsiString& Value);
  void SetServerAdminPort(Integer Value);
  void SetServerAdminThreadCacheSize(Integer Value);
  void SetServerEncryptedOnly(bool Value);
  // The channel: TLS with the certificate chain and private key of two PEM files, or the plain protocol,
  // whose key ServerEncryptionPassword has no default.
  void SetServerCertificateFile(const AnsiString& Value);
  void SetServerPrivateKeyFile(const AnsiString& Value);
  void SetServerPlainProtocol(bool Value);
  void SetServerEncryptionPassword(const AnsiString& Value);
  void SetServerConfigFileName(const AnsiString& Value);
  void SetServerConfigPassword(const AnsiString& Value);
  void SetServerAdminPassword(const AnsiString& Value);

  // ---- Events that replace the core's built-in behaviour while assigned ----
  // A context OnCryptoInit hands back with a size above 0 is the core's to free, with std::free.
  void SetOnCryptoInit(TCryptoInitEvent Value);
  void SetOnEncryptBlock(TCryptoBlockEvent Value);
  void SetOnDecryptBlock(TCryptoBlockEvent Value);
  void SetOnCryptoReset(TCryptoResetEvent Value);
  void SetOnCompress(TCompressEvent Value);
  void SetOnDecompress(TDecompressEvent Value);
  void SetOnTextIndexFilter(TTextIndexFilterEvent Value);
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value);
  void SetOnCustomFunction(TCustomFunctionEvent Value);

  // ---- Custom functions (the declarations the core receives at each start) ----
  TROVADAFunctions* Functions() const { return FFunctions.get(); }
  // Assigns Value to the engine's own collection (refused while active).
  void SetFunctions(const TROVADAFunctions* Value);

  // ---- Triggers and record errors (called on the thread that writes the record) ----
  TTriggerEvent BeforeInsertTrigger, AfterInsertTrigger, BeforeUpdateTrigger, AfterUpdateTrigger,
      BeforeDeleteTrigger, AfterDeleteTrigger;
  TErrorEvent OnInsertError, OnUpdateError, OnDeleteError;

  TNotifyEvent OnStartup, OnShutdown;
  // Server events; the core calls them only in a server engine.
  TNotifyEvent OnServerStart, OnServerStop;
  TServerLogEvent OnServerLogEvent;
  TServerLogCountEvent OnServerLogCount;
  TServerLogRecordEvent OnServerLogRecord;
  TServerConnectEvent OnServerConnect;
  TServerScheduledEvent OnServerScheduledEvent;

  // ---- Session components (under the engine lock) ----
  void AddSession(TROVADASession* Session);
  void RemoveSession(TROVADASession* Session);
  // Empty: the default session; else the first whose SessionName equals Name (case ignored), or nullptr.
  TROVADASession* FindSession(const AnsiString& Name);
  // As FindSession; nothing found raises SSessionNameInvalid.
  TROVADASession* GetSession(const AnsiString& Name);
  // Last first.
  void DeactivateSessions();
  void FreeSessions();
  Integer SessionCount();
  TROVADASession* Sessions(Integer Index);
  // The lowest free number, marked used; giving back a number below 0 does nothing.
  Integer AllocAutoSessionNumber();
  void FreeAutoSessionNumber(Integer Number);
  // The default session ("Default"); nullptr until the program's engine made it.
  TROVADASession* DefaultSession() const { return FDefaultSession; }

 protected:
  void Loaded() override;

 private:
  friend TROVADAEngine* Engine();
  friend void FreeEngine();
  friend class TEnginePlacement;
  TROVADAEngine();
  ~TROVADAEngine() override;
  void SetDefaults();
  void CheckInactive() const;
  void RegisterServerHooks();
  void RegisterRecordHooks();
  void CustomFunctionAdapter(const TCustomFunctionCall& Call, std::vector<Byte>& Result, bool& HasResult);
  void TriggerAdapter(Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                      Integer RecordNo, void* Record, void* OtherRecord);
  void RecordErrorAdapter(Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                          Integer RecordNo, void* Record, const std::exception_ptr& Error, Byte& Action);
  void UpdateSettings(const std::function<void(TStorageSettings&)>& Change);
  void SetExtension(AnsiString TStorageSettings::*Member, const AnsiString& Value, const char* What);
  void SetBufferSetting(Integer TStorageSettings::*Member, Integer Value, Integer Minimum);
  void SetBufferCount(LongWord TStorageSettings::*Member, Integer Value, Integer Minimum);
  void SetWordSetting(Word TStorageSettings::*Member, Word Value);
  void SetServerText(AnsiString TEngineServerSettings::*Member, const AnsiString& Value, const char* What);
  void SetServerNumber(Integer TEngineServerSettings::*Member, Integer Value);
  void ApplyActive(bool Value);

  std::unique_ptr<TDataEngine> FEngine;
  Integer FReferences = 0;
  bool FStreamedActive = false;
  bool FFilterRecordCounts = true;
  AnsiString FLockFileName = "rovada.lck";
  TEngineServerSettings FServer;
  std::recursive_mutex FLock;
  std::vector<TROVADASession*> FSessions;
  std::vector<bool> FAutoNumbers;
  TROVADASession* FDefaultSession = nullptr;

  TCryptoInitEvent FOnCryptoInit;
  TCryptoBlockEvent FOnEncryptBlock, FOnDecryptBlock;
  TCryptoResetEvent FOnCryptoReset;
  TCompressEvent FOnCompress;
  TDecompressEvent FOnDecompress;
  TTextIndexFilterEvent FOnTextIndexFilter;
  TTextIndexTokenFilterEvent FOnTextIndexTokenFilter;
  TCustomFunctionEvent FOnCustomFunction;
  std::unique_ptr<TROVADAFunctions> FFunctions;
};

// The program's engine and its default session "Default", made together on the first call of either.
TROVADAEngine* Engine();
TROVADASession* Session();
// Gives the program's reference back at its end (the engine goes with the last reference); the next
// Engine() makes a new one. Does nothing while there is none.
void FreeEngine();

// The first uses of the engine after which its files are open.
enum class TEngineUse { DatabaseConnected, TableOpened };
// Arranges, once per use, that the program's end closes every session (their databases and datasets) and
// gives the program's engine back while the layers under the engine still serve it. A program's own globals
// (a database or table component, a data module) are destroyed after those layers; they then find nothing
// left to close, in whatever order they go. The arrangement made after the later first use runs first.
void CloseEngineAtProgramEnd(TEngineUse Use);
