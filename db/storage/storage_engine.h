// TStorageEngine: what the storage layer needs of the engine object (settings, lock layout, locale list,
// operating-system error record, file table, cipher and compression hooks). The engine object implements it
// and installs itself with SetStorageEngine; until then StorageEngine() is a built-in TDefaultStorageEngine with
// the default settings, which the storage tests also use. The installer owns the installed object; settings are
// changed while no table is open, the rest may be called from any thread.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "db/storage/data_locale.h"
#include "platform/rtl/sys_types.h"

class TDataLocale;
class TEngineFileTable;

// A 16-byte MD5 digest as table headers, streams and packets carry it.
using TSignatureDigest = std::array<Byte, 16>;

// The engine's default signature text; its digest marks every file the engine writes.
extern const char* const kDefaultEngineSignature;
TSignatureDigest DefaultSignatureDigest();

// The settings the storage layer reads, with the engine's defaults.
struct TStorageSettings {
  AnsiString LockFileName = "rovada.lck";
  bool LargeFileSupport = false;
  AnsiString TableDataExtension = ".dat";
  AnsiString TableIndexExtension = ".idx";
  AnsiString TableBlobExtension = ".blb";
  AnsiString TableDataBackupExtension = ".dbk";
  AnsiString TableIndexBackupExtension = ".ibk";
  AnsiString TableBlobBackupExtension = ".bbk";
  AnsiString TableDataUpgradeExtension = ".dup";
  AnsiString TableIndexUpgradeExtension = ".iup";
  AnsiString TableBlobUpgradeExtension = ".bup";
  AnsiString TableDataTempExtension = ".dat";
  AnsiString TableIndexTempExtension = ".idx";
  AnsiString TableBlobTempExtension = ".blb";
  bool CreateTempTablesInDatabase = false;
  Integer MaxTableDataBufferSize = 32768;
  LongWord MaxTableDataBufferCount = 8192;
  Integer MaxTableIndexBufferSize = 65536;
  LongWord MaxTableIndexBufferCount = 8192;
  Integer MaxTableBlobBufferSize = 32768;
  LongWord MaxTableBlobBufferCount = 8192;
  Byte TableFilterIndexThreshhold = 1;
  Word TableReadLockWaitTime = 3;  // milliseconds
  Word TableReadLockRetryCount = 32768;
  Word TableWriteLockWaitTime = 3;
  Word TableWriteLockRetryCount = 32768;
  Word TableTransLockWaitTime = 3;
  Word TableTransLockRetryCount = 32768;
  Word TableMaxReadLockCount = 100;
};

// File-size limits and the lock layout, fixed when the engine starts (ComputeStorageLimits). B is the lock
// region top (directory and table locks on the lock file), D the record lock top (locks on data files):
//
// | value                     | without large files | with large files      |
// |---------------------------|---------------------|-----------------------|
// | MaxFileSize               | 4,000,000,000       | 128,000,000,000       |
// | MaxRecordCount            | 200,000,000         | 1,000,000,000         |
// | LockRegionTop B           | 0xFFFFFFFF          | 0x7FFFFFFFFFFFFFFF    |
// | RecordLockTop D           | 0xFFFFFFFF          | 0x7FFFFFFFFFFFFFFF    |
// | TransLockTop T            | B - 65535           | B - 65535             |
// | TableSlotLockTop, ReadLockTop R | T - 4096      | T - 4096              |
// | SemaphoreTop              | D - MaxRecordCount  | D - MaxRecordCount    |
struct TStorageLimits {
  Int64 MaxFileSize = 0;
  LongWord MaxRecordCount = 0;
  Int64 LockRegionTop = 0;
  Int64 RecordLockTop = 0;
  Int64 DirectoryLockAreaSize = 65535;
  Integer MaxTableSlots = 4096;
  Int64 TableTransLockAreaSize = 65535;
  Int64 TableReadLockAreaSize = 65535;
  Int64 AllTablesReadLockAreaSize = 4096LL * 65535;
  Int64 RecordLockAreaSize = 0;
  Int64 TransLockTop = 0;
  Int64 TableSlotLockTop = 0;
  Int64 ReadLockTop = 0;
  Int64 SemaphoreTop = 0;
  Integer MaxSemaphores = 1024;
};

TStorageLimits ComputeStorageLimits(bool LargeFileSupport);

// The engine object as the storage layer sees it.
class TStorageEngine {
 public:
  virtual ~TStorageEngine() = default;

  virtual const TStorageSettings& Settings() const = 0;
  virtual const TStorageLimits& Limits() const = 0;
  // The digest of the engine's signature text, and of the default text (both are accepted on reading).
  virtual TSignatureDigest SignatureDigest() const = 0;
  virtual TSignatureDigest DefaultSignatureDigest() const = 0;
  // Always false on this platform; kept because the locale casing asks for it.
  virtual bool IsWindows95() const = 0;

  // The locale list entry with that id; the first entry ("ANSI Standard") when none has it. Never null.
  virtual TDataLocale* GetLocale(LongWord LocaleID) = 0;

  // Maps the calling thread's last operating-system error (OSErrorToEngineError), keeps it as the engine's
  // last operating-system error and returns the engine code (positive). Never fails.
  virtual Integer SaveOSError() = 0;
  // The operating-system error number behind the code SaveOSError last kept (for message 11047's "%u").
  virtual LongWord LastOSErrorNumber() const = 0;

  virtual TEngineFileTable& FileTable() = 0;

  // Cipher of a buffer in place with a password's context: length / 8 blocks in order, the last length mod 8
  // bytes left as they are; the context's chain is reset afterwards in every case.
  virtual void EncryptBuffer(void* Context, void* Buffer, Integer Length) = 0;
  virtual void DecryptBuffer(void* Context, void* Buffer, Integer Length) = 0;

  // Compression of the engine's BLOBs, backups and packets: Out receives the whole result (the caller owns
  // it). Failures raise engine error 15001 / 15002. DoDecompress refuses (15002) a result longer than
  // MaxLength bytes, the size the caller knows the data must have at most.
  virtual void DoCompress(const void* Data, Integer Length, std::vector<Byte>& Out, Integer Level) = 0;
  virtual void DoDecompress(const void* Data, Integer Length, std::vector<Byte>& Out, Integer MaxLength) = 0;
};

// The engine the storage layer talks to: the installed one, else the built-in default. Never null.
TStorageEngine& StorageEngine();
// Installs the engine object (nullptr goes back to the built-in default). The caller keeps ownership and
// must install nullptr before freeing it.
void SetStorageEngine(TStorageEngine* Engine);

constexpr Word kCompressErrorCode = 15001;    // "Error compressing data"
constexpr Word kDecompressErrorCode = 15002;  // "Error uncompressing data"
constexpr Word kNoCipherErrorCode = 11047;

// The built-in engine: default settings (which tests may change), its own file table and locale list, the
// engine's Blowfish cipher (a context is a TBlowfishContext) in a replaceable block-cipher slot, and zlib
// compression.
class TDefaultStorageEngine : public TStorageEngine {
 public:
  TDefaultStorageEngine();
  ~TDefaultStorageEngine() override;
  TDefaultStorageEngine(const TDefaultStorageEngine&) = delete;
  TDefaultStorageEngine& operator=(const TDefaultStorageEngine&) = delete;

  const TStorageSettings& Settings() const override { return FSettings; }
  // Changes the settings and recomputes the limits from LargeFileSupport.
  void SetSettings(const TStorageSettings& Settings);
  const TStorageLimits& Limits() const override { return FLimits; }
  TSignatureDigest SignatureDigest() const override { return FSignatureDigest; }
  void SetSignatureDigest(const TSignatureDigest& Digest) { FSignatureDigest = Digest; }
  TSignatureDigest DefaultSignatureDigest() const override { return ::DefaultSignatureDigest(); }
  bool IsWindows95() const override { return false; }

  TDataLocale* GetLocale(LongWord LocaleID) override;
  // The locale list, "ANSI Standard" first (built on first use, as the engine builds it at start).
  const std::vector<std::unique_ptr<TDataLocale>>& Locales();

  Integer SaveOSError() override;
  LongWord LastOSErrorNumber() const override;

  TEngineFileTable& FileTable() override { return *FFileTable; }

  // One 8-byte block in place, and the chain reset; while they are empty EncryptBuffer and DecryptBuffer raise
  // kNoCipherErrorCode, so nothing meant to be enciphered is ever written plain.
  using TBlockRoutine = std::function<void(void* Context, void* Block)>;
  using TResetRoutine = std::function<void(void* Context)>;
  void SetCipher(TBlockRoutine Encrypt, TBlockRoutine Decrypt, TResetRoutine Reset);
  void EncryptBuffer(void* Context, void* Buffer, Integer Length) override;
  void DecryptBuffer(void* Context, void* Buffer, Integer Length) override;

  void DoCompress(const void* Data, Integer Length, std::vector<Byte>& Out, Integer Level) override;
  void DoDecompress(const void* Data, Integer Length, std::vector<Byte>& Out, Integer MaxLength) override;

 private:
  void CipherBuffer(const TBlockRoutine& Block, void* Context, void* Buffer, Integer Length);

  TStorageSettings FSettings;
  TStorageLimits FLimits;
  TSignatureDigest FSignatureDigest;
  std::atomic<LongWord> FLastOSError{0};
  std::unique_ptr<TEngineFileTable> FFileTable;
  TLazyLocaleList FLocales{this};
  TBlockRoutine FEncryptBlock, FDecryptBlock;
  TResetRoutine FCryptoReset;
};
