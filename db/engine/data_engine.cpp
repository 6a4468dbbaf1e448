/*
 * Implements the engine object's lifetime and the services the storage and expression layers reach
 * through it. The constructor claims a global pointer and then installs the object as storage
 * engine, error raiser and custom function target; the destructor undoes this in a fixed order.
 * Start prepares limits, functions and the server, and Stop releases them but leaves the sessions
 * listed. Most services follow one pattern: call the hook if one is set, otherwise use the
 * built-in or an empty answer. Sessions, functions and the signature each have their own lock, and
 * hooks are called with none of these taken here.
 */
#include "db/engine/data_engine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "db/engine/data_session.h"
#include "db/storage/cipher.h"
#include "db/storage/data_locale.h"
#include "db/storage/digest.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/engine_locale.h"
#include "db/storage/locale_string_list.h"
#include "platform/os/handle.h"
#include "platform/os/zlib_codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

// Claimed by compare-and-exchange in the constructor and cleared as the last step of the
// destructor, so code that runs during the teardown still finds the engine.
std::atomic<TDataEngine*> gEngine{nullptr};

// A local static is built on first use, so a factory can be installed from another module's static
// initializer whatever the initialization order.
TEngineServerFactory& ServerFactory() {
  static TEngineServerFactory factory;
  return factory;
}

// The operating-system error number each thread last saved through the engine.
thread_local LongWord tLastOSError = 0;

constexpr const char* kDefaultEncryptionPassword = "quarndibbex";
constexpr Integer kMaxSignatureLength = 255;

const char* const kEnglishLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
const char* const kEnglishLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                         "Saturday"};

// Short names are the first three letters of the long ones, as in "September" and "Sep". Day 0 is
// Sunday, which the order of the name table has to keep.
void SetEnglishNames(TEngineFormatSettings& f) {
  for (int i = 0; i < 12; ++i) {
    f.LongMonthNames[i] = kEnglishLongMonths[i];
    f.ShortMonthNames[i] = f.LongMonthNames[i].substr(0, 3);
  }
  for (int i = 0; i < 7; ++i) {
    f.LongDayNames[i] = kEnglishLongDays[i];
    f.ShortDayNames[i] = f.LongDayNames[i].substr(0, 3);
  }
}

// The finder is installed as a plain function without an object, so it looks the engine up on
// every call and finds nothing once the engine is gone.
const TCustomFunctionEntry* FindThroughEngine(const AnsiString& Name) {
  TDataEngine* engine = gEngine.load();
  return engine != nullptr ? engine->FindCustomFunction(Name) : nullptr;
}

bool CallThroughEngine(const TCustomFunctionCall& Call, std::vector<Byte>& Result) {
  TDataEngine* engine = gEngine.load();
  return engine != nullptr && engine->DoCustomFunction(Call, Result);
}

}  // namespace

TDataEngine* DataEngine() { return gEngine.load(); }

TDataEngine::TDataEngine()
    : FLimits(ComputeStorageLimits(false)),
      FDefaultEncryptionPassword(kDefaultEncryptionPassword),
      FFileTable(std::make_unique<TEngineFileTable>(*this)) {
  TDataEngine* expected = nullptr;
  // The slot is claimed before anything is installed. A second engine therefore throws without
  // touching what the first one installed, and since its constructor did not finish, its
  // destructor does not run and uninstall it either.
  if (!gEngine.compare_exchange_strong(expected, this)) {
    throw Exception("An engine object already exists");
  }
  SetSignature(kDefaultEngineSignature);
  SetStorageEngine(this);
  InstallEngineErrors(&FErrors);
  SetCustomFunctionFinder(&FindThroughEngine);
  SetCustomFunctionCaller(&CallThroughEngine);
}

TDataEngine::~TDataEngine() {
  // An exception that left a destructor would end the program.
  try {
    Stop();
  } catch (const std::exception&) {
    // Leaving anyway: what Stop could not free goes with the members below.
  }
  // Sessions go while the error record, the storage engine and the file table are still in place
  // for their destructors to use.
  FreeSessions();
  SetCustomFunctionFinder(nullptr);
  SetCustomFunctionCaller(nullptr);
  InstallEngineErrors(nullptr);
  SetStorageEngine(nullptr);
  // Freed by hand rather than with the other members, so that the table goes while DataEngine()
  // still returns this object.
  FFileTable.reset();
  gEngine.store(nullptr);
}

// ---- State ----

void TDataEngine::SetServerFactory(TEngineServerFactory Factory) { ServerFactory() = std::move(Factory); }

void TDataEngine::Start(const AnsiString& LockFileName, const TEngineServerSettings& ServerSettings) {
  Randomize();
  // The platform is never the Windows 9x family.
  FIsWindows95 = false;
  if (!LockFileName.empty()) FSettings.LockFileName = LockFileName;
  FLimits = ComputeStorageLimits(FSettings.LargeFileSupport);
  LoadCustomFunctions();
  // A server left from an earlier Start is kept. The factory is only asked to make the server
  // here; StartServer and StartAdminServer set it going.
  if (IsServer() && !FServer && ServerFactory()) FServer = ServerFactory()(ServerSettings);
  // Set last, so an exception from the function list hook or the factory leaves the flag as it
  // was.
  FActive = true;
}

// May run more than once: the destructor calls it again after an explicit Stop, and by then the
// lists are empty and the server pointer is null.
void TDataEngine::Stop() {
  FreeCustomFunctions();
  FServer.reset();
  // What the sessions' statements keep between them (open result tables) closes on the files, before they go.
  {
    // The lock is recursive, so a thread that already holds LockSessions can stop the engine. The
    // block ends it before the files are freed.
    std::lock_guard<std::recursive_mutex> guard(FSessionLock);
    for (TDataSession* session : FSessions) session->SetStatementKeep(nullptr);
  }
  FFileTable->FreeDiskFiles();
  FFileTable->FreeMemoryFiles();
  FActive = false;
}

void TDataEngine::StartAdminServer() {
  if (IsServer() && FServer) FServer->StartAdminServer();
}

void TDataEngine::StartServer() {
  if (IsServer() && FServer) FServer->StartServer();
}

// ---- Signature ----

void TDataEngine::SetSignature(const AnsiString& Text) {
  // Text and digest change under one lock, so SignatureDigest cannot return a half-copied digest.
  std::lock_guard<std::mutex> guard(FSignatureLock);
  FSignature = CutToBytes(Text, kMaxSignatureLength);
  // Taken from the stored, already cut text: two signatures that differ only behind the cut have
  // the same digest.
  const TMD5Digest d = MD5DigestOfText(FSignature);
  std::copy(d.begin(), d.end(), FSignatureDigest.begin());
}

TSignatureDigest TDataEngine::SignatureDigest() const {
  std::lock_guard<std::mutex> guard(FSignatureLock);
  return FSignatureDigest;
}

// ---- Locales and formats ----

void TDataEngine::LoadLocales() { FLocales.All(); }

const std::vector<std::unique_ptr<TDataLocale>>& TDataEngine::Locales() { return FLocales.All(); }

// Locale 0 is accepted without asking the system, and the check does not go through the locale
// list.
bool TDataEngine::IsValidLocaleId(LongWord LocaleID) const { return LocaleID == 0 || IsLocaleInstalled(LocaleID); }

bool TDataEngine::LocaleNameExists(const AnsiString& Name) {
  for (const auto& l : Locales()) {
    if (SameText(l->LocaleName, Name)) return true;
  }
  return false;
}

// 0 is also the number of "ANSI Standard", so a caller who must tell that name from an unknown one
// asks LocaleNameExists.
LongWord TDataEngine::GetLocaleId(const AnsiString& Name) {
  for (const auto& l : Locales()) {
    if (SameText(l->LocaleName, Name)) return l->LocaleID;
  }
  return 0;
}

TDataLocale* TDataEngine::GetLocale(LongWord LocaleID) { return FLocales.Find(LocaleID); }

void TDataEngine::GetLocaleFormats(LongWord LocaleID, TEngineFormatSettings& f) const {
  // Starts from the defaults, so nothing the caller had in the structure survives. Fields not set
  // below keep those defaults, such as ',' and '.' as separators for a locale other than 0.
  f = TEngineFormatSettings();
  SetEnglishNames(f);
  f.TimeSeparator = ':';
  f.TimeAMString = "AM";
  f.TimePMString = "PM";
  if (LocaleID == 0) {
    f.ThousandSeparator = ',';
    f.DecimalSeparator = '.';
    f.CurrencyDecimals = 2;
    f.DateSeparator = '-';
    f.ShortDateFormat = "yyyy-mm-dd";
    f.LongDateFormat = "dddd, mmmm dd, yyyy";
    f.ShortTimeFormat = "hh:mm";
    f.LongTimeFormat = "hh:mm:ss";
    return;
  }
  // The platform's locale data holds no number, date or time formats, so every locale takes the values
  // used when the system has none: 12-hour time without leading zeros.
  f.CurrencyString = "$";
  f.CurrencyDecimals = 0;
  f.DateSeparator = '/';
  f.ShortDateFormat = "M/d/yyyy";
  f.LongDateFormat = "dddd, MMMM dd, yyyy";
  const AnsiString hour = "h";
  const AnsiString suffix = " AMPM";
  f.ShortTimeFormat = hour + ":mm" + suffix;
  f.LongTimeFormat = hour + ":mm:ss" + suffix;
}

// Copies the program-wide variables without locking. A caller that saves, switches and restores
// them holds Lock() throughout, or another thread could format with the wrong locale.
void TDataEngine::SaveFormatSettings(TEngineFormatSettings& f) {
  f.CurrencyString = CurrencyString;
  f.CurrencyFormat = CurrencyFormat;
  f.NegCurrFormat = NegCurrFormat;
  f.ThousandSeparator = ThousandSeparator;
  f.DecimalSeparator = DecimalSeparator;
  f.CurrencyDecimals = CurrencyDecimals;
  f.DateSeparator = DateSeparator;
  f.ShortDateFormat = ShortDateFormat;
  f.LongDateFormat = LongDateFormat;
  f.TimeSeparator = TimeSeparator;
  f.TimeAMString = TimeAMString;
  f.TimePMString = TimePMString;
  f.ShortTimeFormat = ShortTimeFormat;
  f.LongTimeFormat = LongTimeFormat;
  for (int i = 0; i < 12; ++i) {
    f.ShortMonthNames[i] = ShortMonthNames[i];
    f.LongMonthNames[i] = LongMonthNames[i];
  }
  for (int i = 0; i < 7; ++i) {
    f.ShortDayNames[i] = ShortDayNames[i];
    f.LongDayNames[i] = LongDayNames[i];
  }
}

// Has to mirror SaveFormatSettings field by field: one missing here would leave the switched
// locale's value in force for the whole program.
void TDataEngine::RestoreFormatSettings(const TEngineFormatSettings& f) {
  CurrencyString = f.CurrencyString;
  CurrencyFormat = f.CurrencyFormat;
  NegCurrFormat = f.NegCurrFormat;
  ThousandSeparator = f.ThousandSeparator;
  DecimalSeparator = f.DecimalSeparator;
  CurrencyDecimals = f.CurrencyDecimals;
  DateSeparator = f.DateSeparator;
  ShortDateFormat = f.ShortDateFormat;
  LongDateFormat = f.LongDateFormat;
  TimeSeparator = f.TimeSeparator;
  TimeAMString = f.TimeAMString;
  TimePMString = f.TimePMString;
  ShortTimeFormat = f.ShortTimeFormat;
  LongTimeFormat = f.LongTimeFormat;
  for (int i = 0; i < 12; ++i) {
    ShortMonthNames[i] = f.ShortMonthNames[i];
    LongMonthNames[i] = f.LongMonthNames[i];
  }
  for (int i = 0; i < 7; ++i) {
    ShortDayNames[i] = f.ShortDayNames[i];
    LongDayNames[i] = f.LongDayNames[i];
  }
}

// ---- Table versions ----

bool TDataEngine::IsValidTableVersion(Integer Index) { return Index >= 0 && Index <= 6; }

AnsiString TDataEngine::GetTableVersionText(Integer Index) {
  // The seven texts match the range 0 to 6 that IsValidTableVersion accepts, so a new version
  // changes both. Index 4 gives "2.00", and an index outside gives an empty text.
  static const char* const kVersions[7] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  return IsValidTableVersion(Index) ? kVersions[Index] : "";
}

// ---- Errors ----

Integer TDataEngine::SaveOSError() {
  // Read first, before any other call can replace the system's error number. It is kept per
  // thread, so threads failing at the same time do not overwrite each other's number.
  tLastOSError = GetLastError();
  return FErrors.SaveOSError();
}

LongWord TDataEngine::LastOSErrorNumber() const { return tLastOSError; }

// ---- Sessions ----

TDataSession* TDataEngine::CreateSession() {
  std::lock_guard<std::recursive_mutex> guard(FSessionLock);
  // Until the list has taken the pointer, the unique_ptr owns the session and frees it if
  // push_back throws. From then on FreeSession or FreeSessions deletes it.
  auto session = std::make_unique<TDataSession>(this);
  FSessions.push_back(session.get());
  return session.release();
}

void TDataEngine::FreeSession(TDataSession* Session) {
  std::lock_guard<std::recursive_mutex> guard(FSessionLock);
  // Compares addresses without following the pointer, so one that is not listed is not
  // dereferenced.
  auto it = std::find(FSessions.begin(), FSessions.end(), Session);
  if (it == FSessions.end()) return;
  // Taken off the list before it is deleted, so code reached from the session's destructor does
  // not find a half-destroyed entry.
  FSessions.erase(it);
  delete Session;
}

void TDataEngine::FreeSessions() {
  std::lock_guard<std::recursive_mutex> guard(FSessionLock);
  // Reads the end of the list afresh each round, so the loop holds even if a session's destructor
  // takes others off the list.
  while (!FSessions.empty()) {
    TDataSession* last = FSessions.back();
    FSessions.pop_back();
    delete last;
  }
}

Integer TDataEngine::SessionCount() {
  std::lock_guard<std::recursive_mutex> guard(FSessionLock);
  return static_cast<Integer>(FSessions.size());
}

// The lock ends with the call. A loop over SessionCount and Sessions needs LockSessions around it,
// or an index may shift and a returned session may be freed by another thread.
TDataSession* TDataEngine::Sessions(Integer Index) {
  std::lock_guard<std::recursive_mutex> guard(FSessionLock);
  return Index >= 0 && Index < static_cast<Integer>(FSessions.size()) ? FSessions[Index] : nullptr;
}

// ---- Encryption ----

void TDataEngine::DoCryptoInit(const void* Key, Integer KeyLength, Integer& ContextSize, void*& Context) {
  // Cleared first, so if the setup raises before a context is handed over, the caller holds a pair
  // that FreeCryptoContext accepts.
  ContextSize = 0;
  Context = nullptr;
  if (FCryptoInitHook) {
    // A hook that reports a size above 0 hands its context over to std::free, so it has to
    // allocate with malloc or calloc. With size 0 the memory stays the hook's own concern.
    FCryptoInitHook(Key, KeyLength, ContextSize, Context);
    return;
  }
  auto* context = static_cast<TBlowfishContext*>(std::calloc(1, sizeof(TBlowfishContext)));
  if (context == nullptr) FErrors.RaiseError(ROVADA_OSENOMEM);
  BlowfishInit(*context, Key, KeyLength, nullptr);
  Context = context;
  ContextSize = static_cast<Integer>(sizeof(TBlowfishContext));
}

void TDataEngine::FreeCryptoContext(void*& Context, Integer& ContextSize) {
  if (ContextSize > 0 && Context != nullptr) {
    std::memset(Context, 0, static_cast<size_t>(ContextSize));
    std::free(Context);
  }
  // Cleared on every path, so a second call on the same pair does nothing.
  Context = nullptr;
  ContextSize = 0;
}

// Works in place on one 8-byte block. The init, block and reset hooks belong together: with only
// some of them set, the built-in code would read a hook's context as a TBlowfishContext.
void TDataEngine::EncryptBlock(void* Context, void* Block) {
  if (FEncryptBlockHook) {
    FEncryptBlockHook(Context, Block);
  } else {
    BlowfishEncryptCBC(*static_cast<TBlowfishContext*>(Context), Block, Block);
  }
}

void TDataEngine::DecryptBlock(void* Context, void* Block) {
  if (FDecryptBlockHook) {
    FDecryptBlockHook(Context, Block);
  } else {
    BlowfishDecryptCBC(*static_cast<TBlowfishContext*>(Context), Block, Block);
  }
}

void TDataEngine::CryptoReset(void* Context) {
  if (FCryptoResetHook) {
    FCryptoResetHook(Context);
  } else {
    BlowfishResetChain(*static_cast<TBlowfishContext*>(Context));
  }
}

void TDataEngine::EncryptBuffer(void* Context, void* Buffer, Integer Length) {
  Byte* p = static_cast<Byte*>(Buffer);
  // Every buffer starts a fresh chain, whatever happened to the one before, so the reset runs on every path.
  try {
    // Takes whole 8-byte blocks: with Length 20 those at 0 and 8 are enciphered, and bytes 16 to
    // 19 stay as they are. DecryptBuffer steps the same way, so the two match.
    for (Integer i = 0; i + 8 <= Length; i += 8) EncryptBlock(Context, p + i);
  } catch (...) {
    CryptoReset(Context);
    throw;
  }
  CryptoReset(Context);
}

// Undoes EncryptBuffer only for the same start and length, because each block's result depends on
// the blocks chained before it.
void TDataEngine::DecryptBuffer(void* Context, void* Buffer, Integer Length) {
  Byte* p = static_cast<Byte*>(Buffer);
  try {
    for (Integer i = 0; i + 8 <= Length; i += 8) DecryptBlock(Context, p + i);
  } catch (...) {
    CryptoReset(Context);
    throw;
  }
  CryptoReset(Context);
}

// ---- Compression ----

void TDataEngine::DoCompress(const void* Data, Integer Length, std::vector<Byte>& Out, Integer Level) {
  bool ok = false;
  try {
    Out.clear();
    if (FCompressHook) {
      FCompressHook(Data, Length, Level, Out);
      ok = true;
    } else {
      ok = ZlibCompress(Data, Length, Level, Out);
    }
  } catch (...) {
    ok = false;
  }
  // Raised outside the try block, where the catch-all would swallow it. A false return and an
  // exception of whatever type both reach the caller as this one error, with Out empty.
  if (!ok) {
    Out.clear();
    FErrors.RaiseError(ROVADA_COMPRESS);
  }
}

void TDataEngine::DoDecompress(const void* Data, Integer Length, std::vector<Byte>& Out, Integer MaxLength) {
  bool ok = false;
  try {
    Out.clear();
    if (FDecompressHook) {
      FDecompressHook(Data, Length, MaxLength, Out);
      // The hook's output is measured afterwards: with MaxLength 65536, a result of 65537 bytes is
      // refused. The comparison is in 64 bits, so a huge size cannot wrap into range.
      ok = static_cast<Int64>(Out.size()) <= MaxLength;
    } else {
      ok = ZlibDecompress(Data, Length, MaxLength, Out);
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    Out.clear();
    FErrors.RaiseError(ROVADA_UNCOMPRESS);
  }
}

// ---- Custom functions ----

void TDataEngine::LoadCustomFunctions() {
  // The hook fills a local list with no lock held, and the lock covers just the swap. Without a
  // hook the engine ends up with an empty table.
  std::vector<TCustomFunctionEntry> list;
  if (FFunctionListHook) {
    FFunctionListHook(list, kMaxCustomFunctions);
    // A hook that ignores the capacity loses the surplus: of 1100 entries the first 1023 stay.
    if (static_cast<Integer>(list.size()) > kMaxCustomFunctions) list.resize(kMaxCustomFunctions);
  }
  std::lock_guard<std::mutex> guard(FFunctionLock);
  FFunctions = std::move(list);
}

void TDataEngine::FreeCustomFunctions() {
  std::lock_guard<std::mutex> guard(FFunctionLock);
  FFunctions.clear();
}

Integer TDataEngine::CustomFunctionCount() const {
  std::lock_guard<std::mutex> guard(FFunctionLock);
  return static_cast<Integer>(FFunctions.size());
}

// The pointer leads into the engine's own list and outlives the lock, so LoadCustomFunctions and
// FreeCustomFunctions both invalidate it. Where names repeat, the first entry wins.
const TCustomFunctionEntry* TDataEngine::FindCustomFunction(const AnsiString& Name) const {
  std::lock_guard<std::mutex> guard(FFunctionLock);
  for (const TCustomFunctionEntry& e : FFunctions) {
    if (SameText(e.Name, Name)) return &e;
  }
  return nullptr;
}

bool TDataEngine::DoCustomFunction(const TCustomFunctionCall& Call, std::vector<Byte>& Result) {
  Result.clear();
  if (!FCustomFunctionHook) return false;
  bool hasResult = false;
  FCustomFunctionHook(Call, Result, hasResult);
  // Bytes the hook wrote without reporting a result are dropped, so false goes with an empty
  // Result.
  if (!hasResult) Result.clear();
  return hasResult;
}

// ---- Triggers and record errors ----

void TDataEngine::CallMarked(TDataSession* Session, const std::function<void()>& Call) {
  // Only the outermost call sets and clears the mark. When a handler's work leads to another
  // handler, the inner call finds it set and leaves it, so the session still counts as inside once
  // the inner one returns. A null session is run unmarked.
  const bool wasInside = Session != nullptr && Session->InsideHandler();
  if (Session != nullptr && !wasInside) Session->SetInsideHandler(true);
  try {
    Call();
  } catch (...) {
    if (Session != nullptr && !wasInside) Session->SetInsideHandler(false);
    throw;
  }
  if (Session != nullptr && !wasInside) Session->SetInsideHandler(false);
}

// What the hook raises passes on to the caller once the mark is back as it was.
void TDataEngine::DoTrigger(Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                            Integer RecordNo, void* Record, void* OtherRecord) {
  if (!FTriggerHook) return;
  // Twice for every record write: marked as CallMarked marks a handler, without a function object of its own
  // for the call.
  const bool wasInside = Session != nullptr && Session->InsideHandler();
  if (Session != nullptr && !wasInside) Session->SetInsideHandler(true);
  try {
    FTriggerHook(Kind, Session, Database, Cursor, RecordNo, Record, OtherRecord);
  } catch (...) {
    if (Session != nullptr && !wasInside) Session->SetInsideHandler(false);
    throw;
  }
  if (Session != nullptr && !wasInside) Session->SetInsideHandler(false);
}

Byte TDataEngine::DoRecordError(Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                                Integer RecordNo, void* Record, const std::exception_ptr& Error) {
  // Preset, so a handler that does not touch the action lets the error stand.
  Byte action = kRecordErrorFail;
  if (!FRecordErrorHook) return action;
  CallMarked(Session, [&] { FRecordErrorHook(Kind, Session, Database, Cursor, RecordNo, Record, Error, action); });
  return action;
}

void TDataEngine::RunRecordOperation(Integer Kind, TDataSession* Session, TDataDirectory* Database,
                                     TObject* Cursor, Integer RecordNo, void* Record,
                                     const std::function<void()>& Operation) {
  // The operation runs at most 17 times: once, then 16 retries while the counter goes from 0 to
  // 15. It has to be repeatable after a failure, since nothing is undone here between tries.
  for (Integer retries = 0;; ++retries) {
    try {
      Operation();
      return;
    } catch (const EAbort&) {
      // EAbort passes straight through without the handler being asked.
      throw;
    } catch (...) {
      // Keeps the exception object itself, so the later rethrow delivers the original type and
      // data even though the handler ran in between.
      const std::exception_ptr error = std::current_exception();
      const Byte action = DoRecordError(Kind, Session, Database, Cursor, RecordNo, Record, error);
      // Raises EAbort in place of the original error.
      if (action == kRecordErrorAbort) Abort();
      // A handler that answers "retry" forever would hang the caller: after the last retry the error stands.
      if (action != kRecordErrorRetry || retries >= kMaxRecordErrorRetries) std::rethrow_exception(error);
    }
  }
}

// ---- Server events ----

void TDataEngine::DoServerStart(TObject* Server) {
  if (IsServer() && FServerStartHook) FServerStartHook(Server);
}

void TDataEngine::DoServerStop(TObject* Server) {
  if (IsServer() && FServerStopHook) FServerStopHook(Server);
}

void TDataEngine::DoServerLogEvent(TObject* Server, const TServerLogRecord& Record) {
  if (!IsServer() || !FServerLogEventHook) return;
  // The hook gets a copy, so it does not see changes made to the caller's record while it runs.
  const TServerLogRecord copy = Record;
  FServerLogEventHook(Server, copy);
}

Integer TDataEngine::DoServerLogCount(TObject* Server) {
  Integer count = 0;
  if (IsServer() && FServerLogCountHook) FServerLogCountHook(Server, count);
  return count;
}

void TDataEngine::DoServerLogRecord(TObject* Server, Integer Number, TServerLogRecord& Record) {
  // Zeroed first, so without a hook, or with one that fills nothing, the caller does not read
  // leftovers of an earlier record.
  Record.fill(0);
  if (IsServer() && FServerLogRecordHook) FServerLogRecordHook(Server, Number, Record);
}

// The object the hook supplies is handed back as it is, and null means that none was given. The
// engine keeps no reference to it.
TObject* TDataEngine::DoServerConnect(TObject* Server, bool Encrypted, const AnsiString& Address) {
  TObject* userData = nullptr;
  if (IsServer() && FServerConnectHook) FServerConnectHook(Server, Encrypted, Address, userData);
  return userData;
}

void TDataEngine::DoServerReconnect(TObject* Server, TObject* ServerSession) {
  if (IsServer() && FServerReconnectHook) FServerReconnectHook(Server, ServerSession);
}

void TDataEngine::DoServerLogin(TObject* Server, TObject* ServerSession) {
  if (IsServer() && FServerLoginHook) FServerLoginHook(Server, ServerSession);
}

void TDataEngine::DoServerLogout(TObject* Server, TObject* ServerSession) {
  if (IsServer() && FServerLogoutHook) FServerLogoutHook(Server, ServerSession);
}

void TDataEngine::DoServerDisconnect(TObject* Server, TObject* ServerSession) {
  if (IsServer() && FServerDisconnectHook) FServerDisconnectHook(Server, ServerSession);
}

bool TDataEngine::DoServerScheduledEvent(TObject* Server, const AnsiString& EventName) {
  // An event counts as completed only when the hook says so; with no hook, or on a client engine,
  // the answer is false.
  bool completed = false;
  if (IsServer() && FServerScheduledEventHook) FServerScheduledEventHook(Server, EventName, completed);
  return completed;
}

void TDataEngine::DoServerProcedure(TObject* Server, TDataSession* Session, const AnsiString& ProcedureName,
                                    TServerProcedureResult& Result) {
  // Reset before the checks, so a caller that reuses its structure gets an empty result when no
  // hook runs.
  Result = TServerProcedureResult();
  if (!IsServer() || !FServerProcedureHook) return;
  // Marked like a trigger, because a server procedure runs on behalf of a session.
  CallMarked(Session, [&] { FServerProcedureHook(Server, Session, ProcedureName, Result); });
}
