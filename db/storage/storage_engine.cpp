/*
 * Holds the process-wide engine pointer and implements the built-in engine that stands in while
 * none is installed. The limits are derived from the large-file flag, in the constructor and again
 * in SetSettings, so settings and lock layout change together. Buffers run block by block through
 * a replaceable set of cipher routines, and a failed zlib call becomes an engine error.
 */
#include "db/storage/storage_engine.h"

#include <algorithm>
#include <atomic>

#include "db/storage/base_file.h"
#include "db/storage/cipher.h"
#include "db/storage/data_locale.h"
#include "db/storage/digest.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file_table.h"
#include "platform/os/handle.h"
#include "platform/os/zlib_codec.h"

const char* const kDefaultEngineSignature = "ROVADA";

TSignatureDigest DefaultSignatureDigest() {
  const TMD5Digest d = MD5DigestOfText(kDefaultEngineSignature);
  TSignatureDigest out;
  std::copy(d.begin(), d.end(), out.begin());
  return out;
}

// The area sizes and slot count used here are the struct's own initialisers, and each top is built
// from one assigned above it, so the order of the lines matters. Without large files TransLockTop
// is 4294967295 - 65535 = 4294901760, and the slot and read tops are 4096 lower, 4294897664.
TStorageLimits ComputeStorageLimits(bool LargeFileSupport) {
  TStorageLimits l;
  l.MaxFileSize = LargeFileSupport ? 128000000000LL : 4000000000LL;
  l.MaxRecordCount = LargeFileSupport ? 1000000000u : 200000000u;
  l.LockRegionTop = LargeFileSupport ? 0x7FFFFFFFFFFFFFFFLL : 0xFFFFFFFFLL;
  l.RecordLockTop = l.LockRegionTop;
  l.RecordLockAreaSize = l.MaxRecordCount;
  l.TransLockTop = l.LockRegionTop - l.TableTransLockAreaSize;
  l.TableSlotLockTop = l.TransLockTop - l.MaxTableSlots;
  l.ReadLockTop = l.TransLockTop - l.MaxTableSlots;
  // Even the smaller layout leaves this above MaxFileSize: 4294967295 - 200000000 = 4094967295,
  // against 4000000000.
  l.SemaphoreTop = l.RecordLockTop - l.MaxRecordCount;
  return l;
}

namespace {

std::atomic<TStorageEngine*> gInstalled{nullptr};

// Constructed on the first call, so it does not depend on the order in which other files' statics
// are initialised.
TDefaultStorageEngine& BuiltInEngine() {
  static TDefaultStorageEngine engine;
  return engine;
}

}  // namespace

TStorageEngine& StorageEngine() {
  // Loaded once, so the null test and the dereference see the same pointer even if another thread
  // installs an engine in between.
  TStorageEngine* e = gInstalled.load();
  return e != nullptr ? *e : BuiltInEngine();
}

void SetStorageEngine(TStorageEngine* Engine) { gInstalled.store(Engine); }

// The file table gets a reference to an engine still under construction: settings, limits and
// digest are ready, but the locale list and cipher slots, declared after it, are not.
TDefaultStorageEngine::TDefaultStorageEngine()
    : FLimits(ComputeStorageLimits(false)),
      FSignatureDigest(::DefaultSignatureDigest()),
      FFileTable(std::make_unique<TEngineFileTable>(*this)) {
  // The engine's cipher: a context is a password's TBlowfishContext, each unit a CBC stream from the zero IV.
  SetCipher([](void* Context, void* Block) { BlowfishEncryptCBC(*static_cast<TBlowfishContext*>(Context), Block, Block); },
            [](void* Context, void* Block) { BlowfishDecryptCBC(*static_cast<TBlowfishContext*>(Context), Block, Block); },
            [](void* Context) { BlowfishResetChain(*static_cast<TBlowfishContext*>(Context)); });
}

// Defined here because unique_ptr needs the complete TEngineFileTable, which the header only
// forward-declares.
TDefaultStorageEngine::~TDefaultStorageEngine() = default;

void TDefaultStorageEngine::SetSettings(const TStorageSettings& Settings) {
  FSettings = Settings;
  FLimits = ComputeStorageLimits(Settings.LargeFileSupport);
}

const std::vector<std::unique_ptr<TDataLocale>>& TDefaultStorageEngine::Locales() { return FLocales.All(); }

TDataLocale* TDefaultStorageEngine::GetLocale(LongWord LocaleID) { return FLocales.Find(LocaleID); }

Integer TDefaultStorageEngine::SaveOSError() {
  // Read before anything else, since another system call could overwrite the thread's error.
  const DWORD error = GetLastError();
  FLastOSError.store(error);
  return OSErrorCodeToEngineError(error);
}

// One value for the whole engine: a later SaveOSError on another thread replaces it.
LongWord TDefaultStorageEngine::LastOSErrorNumber() const { return FLastOSError.load(); }

void TDefaultStorageEngine::SetCipher(TBlockRoutine Encrypt, TBlockRoutine Decrypt, TResetRoutine Reset) {
  FEncryptBlock = std::move(Encrypt);
  FDecryptBlock = std::move(Decrypt);
  FCryptoReset = std::move(Reset);
}

void TDefaultStorageEngine::CipherBuffer(const TBlockRoutine& Block, void* Context, void* Buffer,
                                         Integer Length) {
  if (!Block || !FCryptoReset) RaiseEngineError(kNoCipherErrorCode, "no cipher installed");
  Byte* p = static_cast<Byte*>(Buffer);
  // Every buffer starts a fresh chain, whatever happened to the one before, so the reset runs on every path.
  try {
    // A length of 20 ciphers offsets 0 and 8 and leaves 4 bytes; a length below 8 ciphers nothing
    // but still reaches the reset.
    for (Integer i = 0; i + 8 <= Length; i += 8) Block(Context, p + i);
  } catch (...) {
    // Blocks finished before the exception stay changed in the buffer.
    FCryptoReset(Context);
    throw;
  }
  FCryptoReset(Context);
}

void TDefaultStorageEngine::EncryptBuffer(void* Context, void* Buffer, Integer Length) {
  CipherBuffer(FEncryptBlock, Context, Buffer, Length);
}

void TDefaultStorageEngine::DecryptBuffer(void* Context, void* Buffer, Integer Length) {
  CipherBuffer(FDecryptBlock, Context, Buffer, Length);
}

void TDefaultStorageEngine::DoCompress(const void* Data, Integer Length, std::vector<Byte>& Out, Integer Level) {
  if (!ZlibCompress(Data, Length, Level, Out)) RaiseEngineError(kCompressErrorCode, "Error compressing data");
}

void TDefaultStorageEngine::DoDecompress(const void* Data, Integer Length, std::vector<Byte>& Out,
                                         Integer MaxLength) {
  if (!ZlibDecompress(Data, Length, MaxLength, Out)) {
    RaiseEngineError(kDecompressErrorCode, "Error uncompressing data");
  }
}
