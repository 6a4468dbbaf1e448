/*
 * Keeps one engine object alive by counting references, carries its settings and events into the
 * TDataEngine it owns, and tracks the session components. Create adds a reference and Release
 * takes one back; the last Release stops the core, frees the sessions and deletes the object.
 * Storage settings go into the core as soon as they are set, while the lock file name and the
 * server settings wait here until ApplyActive hands them to the core's start. An owner's loading
 * arrives through TEnginePlacement and postpones Active until Loaded. At program end the sessions
 * are closed before the program's own reference is given back.
 */
#include "db/components/engine_component.h"

#include <algorithm>
#include <cstdlib>

#include "db/components/custom_functions.h"
#include "db/components/session_component.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/strings.h"

namespace {

// Set by Create when no engine exists and cleared by the last Release. The engine lock does not
// cover it, so Create, Engine and Release belong on the main thread.
TROVADAEngine* g_engine = nullptr;
// Whether the program's own reference (made by Engine()) is held.
bool g_programReference = false;

}  // namespace

// Stands for the engine on the component it was placed on: the owner's loading and free reach the engine
// through it, while the engine itself belongs to no owner.
class TEnginePlacement : public TComponent {
 public:
  // An owner that is already loading when the placement is made has its loading state passed on
  // here by hand; otherwise a stored Active would start the core before the remaining properties
  // have arrived.
  TEnginePlacement(TComponent* AOwner, TROVADAEngine* Engine) : TComponent(AOwner), FEngine(Engine) {
    if (AOwner->ComponentState().Contains(csLoading)) BeginLoading();
  }
  // Gives back the reference that Create counted just before it made this placement.
  ~TEnginePlacement() override { FEngine->Release(); }
  AnsiString ClassName() const override { return "TEnginePlacement"; }
  // Puts the engine into loading too, so that SetActive only remembers its value and CheckInactive
  // lets the stored settings through.
  void BeginLoading() override {
    TComponent::BeginLoading();
    FEngine->BeginLoading();
  }

 protected:
  // Ends the loading that BeginLoading passed on; the engine's own Loaded then applies the
  // remembered Active.
  void Loaded() override {
    TComponent::Loaded();
    FEngine->EndLoading();
  }

 private:
  TROVADAEngine* FEngine;
};

void CheckEngineText(const AnsiString& Text, const AnsiString& What) {
  // The length counts bytes: a text of 255 passes, one of 256 raises.
  if (static_cast<Integer>(Text.size()) > kMaxEngineTextLength) {
    DatabaseErrorFmt(rovada_msg::STextTooLong, {What, kMaxEngineTextLength});
  }
}

// FEngine is declared before FFunctions and so exists first, and it is destroyed after it. The
// hooks registered below capture this, which holds because the core belongs to this object.
TROVADAEngine::TROVADAEngine()
    : TComponent(nullptr),
      FEngine(std::make_unique<TDataEngine>()),
      FFunctions(std::make_unique<TROVADAFunctions>(this)) {
  // The locale list is made when a locale other than "ANSI Standard" is first asked for, not at start.
  SetDefaults();
  RegisterServerHooks();
  RegisterRecordHooks();
  // The core asks for the declarations at each start; a declaration it cannot take stops the start.
  FEngine->SetFunctionListHook([this](std::vector<TCustomFunctionEntry>& List, Integer Capacity) {
    FFunctions->BuildDescriptors(List, Capacity);
  });
}

TROVADAEngine::~TROVADAEngine() = default;

// With an owner, Engine() first secures the program's reference, so the count is 1 before the
// placement adds its own and makes it 2. A further Create then finds 2 and raises before it
// changes anything.
TROVADAEngine* TROVADAEngine::Create(TComponent* AOwner) {
  // A placed engine configures the program's one, which comes first.
  if (AOwner != nullptr) Engine();
  if (g_engine == nullptr) {
    g_engine = new TROVADAEngine();
  } else {
    if (g_engine->FReferences >= 2) DatabaseError(rovada_msg::SEngineExists);
    // SetDefaults writes to the core without asking whether it runs, so the engine is switched off
    // first.
    if (g_engine->ComponentState().Contains(csDesigning)) {
      g_engine->SetActive(false);
      g_engine->SetDefaults();
    }
  }
  // Counted before the placement exists, because the placement's destructor releases one
  // reference.
  ++g_engine->FReferences;
  if (AOwner != nullptr) {
    try {
      new TEnginePlacement(AOwner, g_engine);
    } catch (...) {
      // A constructor that throws does not get its destructor run, so the reference counted above
      // has to be given back here.
      g_engine->Release();
      throw;
    }
  }
  return g_engine;
}

TROVADAEngine* TROVADAEngine::Instance() { return g_engine; }

void TROVADAEngine::Release() {
  // With a placement and the program both holding the engine, the first Release takes the count
  // from 2 to 1 and returns; the second reaches 0 and goes on to the teardown.
  if (--FReferences > 0) return;
  // The last reference: nothing of the engine may outlive it.
  try {
    // ApplyActive is called directly because SetActive would merely store the value if the engine
    // were still loading.
    ApplyActive(false);
  } catch (...) {
    // Stopping at the end never keeps the engine alive.
  }
  // The sessions go while g_engine still points here, so a destructor that looks the engine up
  // through Instance() finds it.
  FreeSessions();
  if (g_engine == this) g_engine = nullptr;
  // No member may be touched after this, nor may a caller use its pointer once its Release was the
  // last.
  delete this;
}

// Takes the program's reference once and makes the default session with it; later calls just
// return the object.
TROVADAEngine* Engine() {
  if (!g_programReference) {
    TROVADAEngine* engine = TROVADAEngine::Create(nullptr);
    // Set before the session is made, so that a call of Engine() during its construction returns
    // the engine at hand instead of taking a second reference.
    g_programReference = true;
    // A default session can already be there: when FreeEngine gave the program's reference back
    // while a placement kept the engine alive, the sessions stayed with it.
    if (engine->FDefaultSession == nullptr) {
      try {
        auto* session = new TROVADASession(nullptr);
        session->SetSessionName("Default");
        // Stored after the name is set, so FindSession with an empty name does not return a
        // half-prepared session.
        engine->FDefaultSession = session;
      } catch (...) {
        // Undoes the reference, so that the next Engine() starts over instead of finding the flag
        // set without a default session.
        g_programReference = false;
        engine->Release();
        throw;
      }
    }
  }
  return g_engine;
}

TROVADASession* Session() { return Engine()->DefaultSession(); }

void FreeEngine() {
  if (!g_programReference || g_engine == nullptr) return;
  // Lowered so that a second FreeEngine returns at once. The engine itself lives on if a placement
  // still holds it.
  g_programReference = false;
  g_engine->Release();
}

namespace {

void CloseEngineAtExit() {
  // Instance() rather than Engine(), which would make a new engine just to close it.
  TROVADAEngine* engine = TROVADAEngine::Instance();
  if (engine == nullptr) return;
  // Runs from the last session to the first. Closing one may shorten the list, and Sessions(i)
  // answers nullptr for an index past its end, hence the test below.
  for (Integer i = engine->SessionCount() - 1; i >= 0; --i) {
    TROVADASession* session = engine->Sessions(i);
    try {
      if (session != nullptr) session->SetActive(false);
    } catch (...) {
      // The program is ending: a session that fails to close leaves the others to close.
    }
  }
  // Comes after the loop because this may delete the engine and the sessions with it.
  FreeEngine();
}

}  // namespace

void CloseEngineAtProgramEnd(TEngineUse Use) {
  // Registered after the first files were opened, the close runs before the objects those files needed
  // (made on their first use) are destroyed.
  static bool registered[2] = {false, false};
  // Gives each of the two uses its own slot: DatabaseConnected takes 0, TableOpened takes 1.
  bool& done = registered[Use == TEngineUse::DatabaseConnected ? 0 : 1];
  if (done) return;
  done = true;
  // Handlers run in reverse order of registration, so with both uses registered the later one does
  // the closing. The other then finds no engine and returns, or, if a placement still holds the
  // engine, walks the sessions again.
  std::atexit(CloseEngineAtExit);
}

// Writes straight to the core without CheckInactive, so the core must be stopped: the constructor
// calls this on a new one, Create after switching it off. Events, sessions and custom functions
// keep their state.
void TROVADAEngine::SetDefaults() {
  FEngine->SetEngineType(etClient);
  FEngine->SetSignature(kDefaultEngineSignature);
  FEngine->SetSettings(TStorageSettings());
  FFilterRecordCounts = true;
  FLockFileName = "rovada.lck";
  // Resets the whole structure first, so that fields not named below return to their own defaults.
  FServer = TEngineServerSettings();
  FServer.ServerName = "RIRUVE";
  FServer.ServerDescription = "ROVADA Database Server";
  FServer.ConfigurationFileName = "riruve.scf";
  FServer.ConfigurationPassword = FEngine->DefaultEncryptionPassword();
}

// While loading, changes pass even if ActivateNow has already started the core. Server values and
// the lock file name set then reach the core at its next start.
void TROVADAEngine::CheckInactive() const {
  if (ComponentState().Contains(csLoading)) return;
  if (FEngine->Active()) DatabaseError(rovada_msg::SEngineActive);
}

// Change works on a copy and the core receives the complete structure in one call; if Change
// throws, the core's settings stay as they were. Change is run before this returns, so callers may
// capture their arguments by reference.
void TROVADAEngine::UpdateSettings(const std::function<void(TStorageSettings&)>& Change) {
  TStorageSettings settings = FEngine->Settings();
  Change(settings);
  FEngine->SetSettings(settings);
}

// ---- Active ----

void TROVADAEngine::SetActive(bool Value) {
  // A loading that does not set Active leaves FStreamedActive as it was, False at first, and
  // Loaded applies that.
  if (ComponentState().Contains(csLoading)) {
    FStreamedActive = Value;
    return;
  }
  ApplyActive(Value);
}

void TROVADAEngine::ApplyActive(bool Value) {
  // Asking for the present state does nothing, so OnStartup and OnShutdown fire only on a real
  // change.
  if (Value == FEngine->Active()) return;
  if (Value) {
    // Runs while the core is still stopped and before FServer is copied, so a handler may change
    // settings for this very start. An exception from it cancels the start.
    if (OnStartup) OnStartup(this);
    // The texts are cut in a copy, which leaves the properties as they were set.
    TEngineServerSettings server = FServer;
    // The setters refuse texts over the limit, but SetDefaults assigns its texts without that
    // check; here each is brought down to at most 255 bytes.
    for (AnsiString* text : {&server.ServerName, &server.ServerDescription, &server.MainAddress,
                             &server.AdminAddress, &server.CertificateFile, &server.PrivateKeyFile,
                             &server.EncryptionPassword, &server.ConfigurationFileName,
                             &server.ConfigurationPassword, &server.AdminPassword}) {
      *text = CutToBytes(*text, kMaxEngineTextLength);
    }
    FEngine->Start(FLockFileName, server);
    if (FEngine->IsServer()) {
      FEngine->StartAdminServer();
      FEngine->StartServer();
    }
  } else {
    // Sessions close while the core still runs to serve them. If one raises, the core is not
    // stopped and OnShutdown is not called.
    DeactivateSessions();
    FEngine->Stop();
    if (OnShutdown) OnShutdown(this);
  }
}

void TROVADAEngine::Loaded() {
  TComponent::Loaded();
  // The stored value holds either way: a stored False stops an engine something started while loading.
  ApplyActive(FStreamedActive);
}

// ---- Settings ----

void TROVADAEngine::SetEngineType(TEngineType Value) {
  // The equality test precedes CheckInactive here and in the setters below, so assigning the
  // present value to a running engine is accepted silently.
  if (Value == FEngine->EngineType()) return;
  CheckInactive();
  FEngine->SetEngineType(Value);
}

void TROVADAEngine::SetEngineSignature(const AnsiString& Value) {
  if (Value == FEngine->Signature()) return;
  CheckInactive();
  CheckEngineText(Value, "EngineSignature");
  FEngine->SetSignature(Value);
}

void TROVADAEngine::SetLargeFileSupport(bool Value) {
  if (Value == LargeFileSupport()) return;
  CheckInactive();
  UpdateSettings([Value](TStorageSettings& s) { s.LargeFileSupport = Value; });
}

void TROVADAEngine::SetLockFileName(const AnsiString& Value) {
  // Kept in the component; the core gets the name as an argument of Start.
  if (Value == FLockFileName) return;
  CheckInactive();
  CheckEngineText(Value, "LockFileName");
  FLockFileName = Value;
}

// Member selects the field, so one routine serves the three buffer sizes. The value is compared
// before it is raised to the minimum: with 8192 stored, 4096 counts as a change, needs a stopped
// engine and ends as 8192 again.
void TROVADAEngine::SetBufferSetting(Integer TStorageSettings::*Member, Integer Value, Integer Minimum) {
  if (Value == FEngine->Settings().*Member) return;
  CheckInactive();
  UpdateSettings([&](TStorageSettings& s) { s.*Member = std::max(Value, Minimum); });
}

void TROVADAEngine::SetBufferCount(LongWord TStorageSettings::*Member, Integer Value, Integer Minimum) {
  // A negative value must not reach the cast: -1 would become 4294967295 and could match a stored
  // count.
  if (Value >= 0 && static_cast<LongWord>(Value) == FEngine->Settings().*Member) return;
  CheckInactive();
  // The maximum is taken while both values are signed, so -1 with a minimum of 16 gives 16; the
  // cast then cannot wrap.
  UpdateSettings([&](TStorageSettings& s) { s.*Member = static_cast<LongWord>(std::max(Value, Minimum)); });
}

void TROVADAEngine::SetMaxTableDataBufferSize(Integer Value) {
  SetBufferSetting(&TStorageSettings::MaxTableDataBufferSize, Value, 8192);
}
void TROVADAEngine::SetMaxTableDataBufferCount(Integer Value) {
  SetBufferCount(&TStorageSettings::MaxTableDataBufferCount, Value, 16);
}
void TROVADAEngine::SetMaxTableIndexBufferSize(Integer Value) {
  SetBufferSetting(&TStorageSettings::MaxTableIndexBufferSize, Value, 32768);
}
void TROVADAEngine::SetMaxTableIndexBufferCount(Integer Value) {
  SetBufferCount(&TStorageSettings::MaxTableIndexBufferCount, Value, 8);
}
void TROVADAEngine::SetMaxTableBlobBufferSize(Integer Value) {
  SetBufferSetting(&TStorageSettings::MaxTableBlobBufferSize, Value, 8192);
}
void TROVADAEngine::SetMaxTableBlobBufferCount(Integer Value) {
  SetBufferCount(&TStorageSettings::MaxTableBlobBufferCount, Value, 32);
}

void TROVADAEngine::SetExtension(AnsiString TStorageSettings::*Member, const AnsiString& Value, const char* What) {
  // Compares the text as given: "dat" against a stored ".dat" counts as a change and so needs a
  // stopped engine.
  if (Value == FEngine->Settings().*Member) return;
  CheckInactive();
  // An empty extension would give a table's files one name; it is refused rather than guessed at.
  if (Value.empty() || Value == ".") DatabaseErrorFmt(rovada_msg::SExtensionMissing, {What});
  // "dat" becomes ".dat", while ".dat" stays as it is. Reading Value[0] relies on the empty text
  // having been refused above.
  const AnsiString extension = Value[0] == '.' ? Value : "." + Value;
  // Checked after the dot is added, because the dot counts: 255 bytes without one make 256 and are
  // refused.
  CheckEngineText(extension, What);
  UpdateSettings([&](TStorageSettings& s) { s.*Member = extension; });
}

// This setter and the eleven after it differ in the field they pick and in the property name that
// an error message shows.
void TROVADAEngine::SetTableDataExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableDataExtension, Value, "TableDataExtension");
}
void TROVADAEngine::SetTableIndexExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableIndexExtension, Value, "TableIndexExtension");
}
void TROVADAEngine::SetTableBlobExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableBlobExtension, Value, "TableBlobExtension");
}
void TROVADAEngine::SetTableDataBackupExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableDataBackupExtension, Value, "TableDataBackupExtension");
}
void TROVADAEngine::SetTableIndexBackupExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableIndexBackupExtension, Value, "TableIndexBackupExtension");
}
void TROVADAEngine::SetTableBlobBackupExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableBlobBackupExtension, Value, "TableBlobBackupExtension");
}
void TROVADAEngine::SetTableDataUpgradeExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableDataUpgradeExtension, Value, "TableDataUpgradeExtension");
}
void TROVADAEngine::SetTableIndexUpgradeExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableIndexUpgradeExtension, Value, "TableIndexUpgradeExtension");
}
void TROVADAEngine::SetTableBlobUpgradeExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableBlobUpgradeExtension, Value, "TableBlobUpgradeExtension");
}
void TROVADAEngine::SetTableDataTempExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableDataTempExtension, Value, "TableDataTempExtension");
}
void TROVADAEngine::SetTableIndexTempExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableIndexTempExtension, Value, "TableIndexTempExtension");
}
void TROVADAEngine::SetTableBlobTempExtension(const AnsiString& Value) {
  SetExtension(&TStorageSettings::TableBlobTempExtension, Value, "TableBlobTempExtension");
}

void TROVADAEngine::SetCreateTempTablesInDatabase(bool Value) {
  if (Value == CreateTempTablesInDatabase()) return;
  CheckInactive();
  UpdateSettings([Value](TStorageSettings& s) { s.CreateTempTablesInDatabase = Value; });
}

void TROVADAEngine::SetTableFilterIndexThreshhold(Byte Value) {
  if (Value == TableFilterIndexThreshhold()) return;
  CheckInactive();
  UpdateSettings([Value](TStorageSettings& s) {
    // 101 raises no error and leaves the old threshold in place, though the engine must be
    // inactive even for that. Byte has no negative values, so the upper bound is enough.
    if (Value <= 100) s.TableFilterIndexThreshhold = Value;
  });
}

void TROVADAEngine::SetWordSetting(Word TStorageSettings::*Member, Word Value) {
  if (Value == FEngine->Settings().*Member) return;
  CheckInactive();
  UpdateSettings([&](TStorageSettings& s) { s.*Member = Value; });
}

void TROVADAEngine::SetTableReadLockWaitTime(Word Value) {
  SetWordSetting(&TStorageSettings::TableReadLockWaitTime, Value);
}
void TROVADAEngine::SetTableReadLockRetryCount(Word Value) {
  SetWordSetting(&TStorageSettings::TableReadLockRetryCount, Value);
}
void TROVADAEngine::SetTableWriteLockWaitTime(Word Value) {
  SetWordSetting(&TStorageSettings::TableWriteLockWaitTime, Value);
}
void TROVADAEngine::SetTableWriteLockRetryCount(Word Value) {
  SetWordSetting(&TStorageSettings::TableWriteLockRetryCount, Value);
}
void TROVADAEngine::SetTableTransLockWaitTime(Word Value) {
  SetWordSetting(&TStorageSettings::TableTransLockWaitTime, Value);
}
void TROVADAEngine::SetTableTransLockRetryCount(Word Value) {
  SetWordSetting(&TStorageSettings::TableTransLockRetryCount, Value);
}
void TROVADAEngine::SetTableMaxReadLockCount(Word Value) {
  // Leaves before CheckInactive, so 0 is ignored without an error even while the engine is active.
  if (Value == 0) return;
  SetWordSetting(&TStorageSettings::TableMaxReadLockCount, Value);
}

// ---- Server settings ----

void TROVADAEngine::SetServerText(AnsiString TEngineServerSettings::*Member, const AnsiString& Value,
                                  const char* What) {
  if (Value == FServer.*Member) return;
  CheckInactive();
  CheckEngineText(Value, What);
  // Changes the component's copy; ApplyActive passes it to the core at the next start.
  FServer.*Member = Value;
}

void TROVADAEngine::SetServerNumber(Integer TEngineServerSettings::*Member, Integer Value) {
  if (Value == FServer.*Member) return;
  CheckInactive();
  FServer.*Member = Value;
}

void TROVADAEngine::SetServerName(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::ServerName, Value, "ServerName");
}
void TROVADAEngine::SetServerDescription(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::ServerDescription, Value, "ServerDescription");
}
void TROVADAEngine::SetServerMainAddress(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::MainAddress, Value, "ServerMainAddress");
}
void TROVADAEngine::SetServerMainPort(Integer Value) { SetServerNumber(&TEngineServerSettings::MainPort, Value); }
void TROVADAEngine::SetServerMainThreadCacheSize(Integer Value) {
  SetServerNumber(&TEngineServerSettings::MainThreadCacheSize, Value);
}
void TROVADAEngine::SetServerAdminAddress(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::AdminAddress, Value, "ServerAdminAddress");
}
void TROVADAEngine::SetServerAdminPort(Integer Value) { SetServerNumber(&TEngineServerSettings::AdminPort, Value); }
void TROVADAEngine::SetServerAdminThreadCacheSize(Integer Value) {
  SetServerNumber(&TEngineServerSettings::AdminThreadCacheSize, Value);
}
// Follows the same steps as the two helpers, which take pointers to text and Integer fields and so
// cannot serve a bool.
void TROVADAEngine::SetServerEncryptedOnly(bool Value) {
  if (Value == FServer.EncryptedOnly) return;
  CheckInactive();
  FServer.EncryptedOnly = Value;
}
void TROVADAEngine::SetServerCertificateFile(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::CertificateFile, Value, "ServerCertificateFile");
}
void TROVADAEngine::SetServerPrivateKeyFile(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::PrivateKeyFile, Value, "ServerPrivateKeyFile");
}
void TROVADAEngine::SetServerPlainProtocol(bool Value) {
  if (Value == FServer.PlainProtocol) return;
  CheckInactive();
  FServer.PlainProtocol = Value;
}
void TROVADAEngine::SetServerEncryptionPassword(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::EncryptionPassword, Value, "ServerEncryptionPassword");
}
void TROVADAEngine::SetServerConfigFileName(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::ConfigurationFileName, Value, "ServerConfigFileName");
}
void TROVADAEngine::SetServerConfigPassword(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::ConfigurationPassword, Value, "ServerConfigPassword");
}
void TROVADAEngine::SetServerAdminPassword(const AnsiString& Value) {
  SetServerText(&TEngineServerSettings::AdminPassword, Value, "ServerAdminPassword");
}

// ---- Events over the core's hooks ----

void TROVADAEngine::SetOnCryptoInit(TCryptoInitEvent Value) {
  FOnCryptoInit = std::move(Value);
  // Without a handler the hook is removed, which brings back the core's built-in behaviour; the
  // other event setters do the same. None of them calls CheckInactive, so events can be exchanged
  // while the engine runs.
  if (!FOnCryptoInit) return FEngine->SetCryptoInitHook(nullptr);
  FEngine->SetCryptoInitHook([this](const void* Key, Integer KeyLength, Integer& ContextSize, void*& Context) {
    // The hook has the size before the context and the event has them the other way round, so the
    // two change places here. Both are references, through which the handler returns its results.
    if (FOnCryptoInit) FOnCryptoInit(this, Key, KeyLength, Context, ContextSize);
  });
}

void TROVADAEngine::SetOnEncryptBlock(TCryptoBlockEvent Value) {
  FOnEncryptBlock = std::move(Value);
  if (!FOnEncryptBlock) return FEngine->SetEncryptBlockHook(nullptr);
  // The hook's Context reaches the handler as the event's Data argument.
  FEngine->SetEncryptBlockHook([this](void* Context, void* Block) {
    if (FOnEncryptBlock) FOnEncryptBlock(this, Context, Block);
  });
}

void TROVADAEngine::SetOnDecryptBlock(TCryptoBlockEvent Value) {
  FOnDecryptBlock = std::move(Value);
  if (!FOnDecryptBlock) return FEngine->SetDecryptBlockHook(nullptr);
  FEngine->SetDecryptBlockHook([this](void* Context, void* Block) {
    if (FOnDecryptBlock) FOnDecryptBlock(this, Context, Block);
  });
}

void TROVADAEngine::SetOnCryptoReset(TCryptoResetEvent Value) {
  FOnCryptoReset = std::move(Value);
  if (!FOnCryptoReset) return FEngine->SetCryptoResetHook(nullptr);
  FEngine->SetCryptoResetHook([this](void* Context) {
    if (FOnCryptoReset) FOnCryptoReset(this, Context);
  });
}

void TROVADAEngine::SetOnCompress(TCompressEvent Value) {
  FOnCompress = std::move(Value);
  if (!FOnCompress) return FEngine->SetCompressHook(nullptr);
  // Level is narrowed from Integer to Byte for the event, so it has to lie within 0..255 to arrive
  // unchanged.
  FEngine->SetCompressHook([this](const void* Data, Integer Length, Integer Level, std::vector<Byte>& Out) {
    if (FOnCompress) FOnCompress(this, Data, Length, static_cast<Byte>(Level), Out);
  });
}

void TROVADAEngine::SetOnDecompress(TDecompressEvent Value) {
  FOnDecompress = std::move(Value);
  if (!FOnDecompress) return FEngine->SetDecompressHook(nullptr);
  // The event has no parameter for the hook's third argument; the handler delivers its result
  // through Out alone.
  FEngine->SetDecompressHook([this](const void* Data, Integer Length, Integer /*MaxLength*/, std::vector<Byte>& Out) {
    if (FOnDecompress) FOnDecompress(this, Data, Length, Out);
  });
}

void TROVADAEngine::SetOnTextIndexFilter(TTextIndexFilterEvent Value) {
  FOnTextIndexFilter = std::move(Value);
  if (!FOnTextIndexFilter) return FEngine->SetTextIndexFilterHook(nullptr);
  // Text is passed by reference, so the handler filters it by changing it in place.
  FEngine->SetTextIndexFilterHook([this](const AnsiString& Table, const AnsiString& Field, AnsiString& Text) {
    if (FOnTextIndexFilter) FOnTextIndexFilter(this, Table, Field, Text);
  });
}

void TROVADAEngine::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value) {
  FOnTextIndexTokenFilter = std::move(Value);
  if (!FOnTextIndexTokenFilter) return FEngine->SetTextIndexTokenFilterHook(nullptr);
  FEngine->SetTextIndexTokenFilterHook(
      [this](const AnsiString& Table, const AnsiString& Field, const AnsiString& Word, bool& Include) {
        // A handler that leaves Include alone keeps the value the core passed in.
        if (FOnTextIndexTokenFilter) FOnTextIndexTokenFilter(this, Table, Field, Word, Include);
      });
}

// Registered once for the engine's life, unlike the hooks above: these events are public fields
// that can be assigned without a setter, so each call tests whether a handler is there. The sender
// the core passes is replaced by this component.
void TROVADAEngine::RegisterServerHooks() {
  FEngine->SetServerStartHook([this](TObject*) {
    if (OnServerStart) OnServerStart(this);
  });
  FEngine->SetServerStopHook([this](TObject*) {
    if (OnServerStop) OnServerStop(this);
  });
  FEngine->SetServerLogEventHook([this](TObject*, const TServerLogRecord& Record) {
    if (OnServerLogEvent) OnServerLogEvent(this, Record);
  });
  // With no handler, Count goes back to the core as it came; the other reference arguments in
  // these hooks behave alike.
  FEngine->SetServerLogCountHook([this](TObject*, Integer& Count) {
    if (OnServerLogCount) OnServerLogCount(this, Count);
  });
  FEngine->SetServerLogRecordHook([this](TObject*, Integer Number, TServerLogRecord& Record) {
    if (OnServerLogRecord) OnServerLogRecord(this, Number, Record);
  });
  FEngine->SetServerConnectHook([this](TObject*, bool Encrypted, const AnsiString& Address, TObject*& UserData) {
    if (OnServerConnect) OnServerConnect(this, Encrypted, Address, UserData);
  });
  FEngine->SetServerScheduledEventHook([this](TObject*, const AnsiString& EventName, bool& Completed) {
    if (OnServerScheduledEvent) OnServerScheduledEvent(this, EventName, Completed);
  });
}

// ---- Session components ----

void TROVADAEngine::AddSession(TROVADASession* Session) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Adding a session twice keeps one entry, at its first place. The order of adding matters to
  // FindSession, which takes the first match, and to closing, which runs backwards.
  if (std::find(FSessions.begin(), FSessions.end(), Session) == FSessions.end()) FSessions.push_back(Session);
}

void TROVADAEngine::RemoveSession(TROVADASession* Session) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Takes the session out without freeing it; one that is not in the list changes nothing.
  FSessions.erase(std::remove(FSessions.begin(), FSessions.end(), Session), FSessions.end());
  // Cleared so that no pointer to a removed session remains. Engine() makes a new default only
  // when it next takes the program's reference.
  if (Session == FDefaultSession) FDefaultSession = nullptr;
}

TROVADASession* TROVADAEngine::FindSession(const AnsiString& Name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Can be nullptr, as long as no default session has been made or after it was removed.
  if (Name.empty()) return FDefaultSession;
  for (TROVADASession* session : FSessions) {
    if (AnsiSameText(session->SessionName(), Name)) return session;
  }
  return nullptr;
}

TROVADASession* TROVADAEngine::GetSession(const AnsiString& Name) {
  TROVADASession* session = FindSession(Name);
  // An empty name ends here too when there is no default session. The error leaves the method, so
  // callers need not test for nullptr.
  if (session == nullptr) DatabaseErrorFmt(rovada_msg::SSessionNameInvalid, {Name});
  return session;
}

void TROVADAEngine::DeactivateSessions() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  for (Integer i = static_cast<Integer>(FSessions.size()) - 1; i >= 0; --i) {
    // Closing a session may remove others, so the index is tested again. With three sessions, if
    // closing index 2 leaves one entry, index 1 is skipped and index 0 is still closed. The lock
    // is recursive, which lets such removals on this thread pass.
    if (i < static_cast<Integer>(FSessions.size())) FSessions[static_cast<size_t>(i)]->SetActive(false);
  }
}

void TROVADAEngine::FreeSessions() {
  // Held across the deletes; a destructor can still call RemoveSession on this thread because the
  // lock is recursive. The loop ends only if each one does leave the list.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Each session's destructor takes it out of the list.
  while (!FSessions.empty()) delete FSessions.back();
}

Integer TROVADAEngine::SessionCount() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return static_cast<Integer>(FSessions.size());
}

TROVADASession* TROVADAEngine::Sessions(Integer Index) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Returns nullptr rather than raising, since the list may have shrunk after the caller read
  // SessionCount().
  if (Index < 0 || Index >= static_cast<Integer>(FSessions.size())) return nullptr;
  return FSessions[static_cast<size_t>(Index)];
}

Integer TROVADAEngine::AllocAutoSessionNumber() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // With 0 and 2 in use and 1 given back, this finds 1; with 0 to 2 all in use, the list grows and
  // 3 is returned.
  for (size_t i = 0; i < FAutoNumbers.size(); ++i) {
    if (!FAutoNumbers[i]) {
      FAutoNumbers[i] = true;
      return static_cast<Integer>(i);
    }
  }
  FAutoNumbers.push_back(true);
  return static_cast<Integer>(FAutoNumbers.size() - 1);
}

void TROVADAEngine::FreeAutoSessionNumber(Integer Number) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The slot is marked free and the list keeps its length, so the other numbers stay valid. A
  // number beyond the list is ignored, and giving one back twice has no further effect.
  if (Number >= 0 && static_cast<size_t>(Number) < FAutoNumbers.size()) FAutoNumbers[static_cast<size_t>(Number)] = false;
}
