// TEngineFile: one opener's handle on an entry of the engine's file table. Every table, lock and backup file is
// reached through one; the file table owns the shared TBaseFile behind it, and this object owns only its
// handle. Failures are raised as engine errors carrying the file's display name. One thread at a time uses an
// engine file; the TBaseFile behind it is shared, so a seek and the read or write after it are bracketed by
// LockAccess / UnlockAccess.
#pragma once

#include "platform/rtl/sys_types.h"

class TBaseFile;

constexpr Word kReadErrorCode = 9217;   // "Error reading from the table or backup file '%s'"
constexpr Word kWriteErrorCode = 9218;  // "Error writing to the table or backup file '%s'"

class TEngineFile : public TObject {
 public:
  TEngineFile() = default;
  // Gives its handle back when still open.
  ~TEngineFile() override;
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  // The name messages use for this file: the file name, or the table's display name for table files.
  virtual AnsiString GetDisplayName() const;
  // The database named in messages; empty for files that belong to no table.
  virtual AnsiString GetDatabaseName() const;

  // Opens the file for this user: 11010 when it does not exist, else the file table's own refusal
  // (11012, 11013, ...). ReadOnly and ReadOnlyByAttribute come back from the open.
  virtual void Open();
  // Gives the handle back; nothing when closed.
  virtual void Close();
  // Creates (or empties) the file, exclusively, and opens it.
  virtual void CreateFile();
  virtual void DeleteFile();
  // On success FileName becomes NewName.
  virtual void RenameFile(const AnsiString& NewName);
  // Reads at the current position; fewer bytes than Count raise 9217 unless AllowShort (a closed file always
  // raises). Returns the bytes read. A read or write the system refused raises with its error number.
  virtual Integer Read(void* Buffer, Integer Count, bool AllowShort = false);
  // Read from Offset, the position moved there first (as Seek from the beginning would), in one call of the
  // file object.
  virtual Integer ReadAt(Int64 Offset, void* Buffer, Integer Count, bool AllowShort = false);
  // Writes at the current position; fewer bytes than Count, or a closed file, raise 9218. Count 0 cuts the
  // file at the current position.
  virtual void Write(const void* Buffer, Integer Count);
  // Asks the system to write its buffers of the file through to the disk (9218 when it refuses a file open
  // for writing; nothing for a file open read-only, which has nothing to write).
  virtual void FlushToDisk();

  // Origin 0 begin, 1 current, 2 end. The new position; 0 when not open.
  Int64 Seek(Integer Origin, Int64 Offset);
  // The size in bytes, the position left where it was even when the size query fails; 0 when not open.
  Int64 GetSize();
  bool Exists() const;
  void LockAccess();
  void UnlockAccess();
  // The file object's byte-range lock (never waits); false when closed.
  bool LockRegion(Int64 Offset, Int64 Length);
  bool UnlockRegion(Int64 Offset, Int64 Length);
  // Count adjacent regions of Length bytes from Offset, all or none (TBaseFile::LockRanges, UnlockRanges).
  bool LockRegions(Int64 Offset, Int64 Length, Integer Count);
  bool UnlockRegions(Int64 Offset, Int64 Length, Integer Count);

  // Raises the engine error Code with this file's display name and database name.
  [[noreturn]] void RaiseFileError(Word Code) const;
  // The same after a system call on the file failed: the error also carries the system's error number (the
  // thread's last error) and the system's words for it. A file in memory has no system error.
  [[noreturn]] void RaiseSystemFileError(Word Code) const;

  TBaseFile* File() const { return FFile; }
  // Open on a file that this process holds in memory: an in-memory file, or a spill-later one not yet
  // moved to disk.
  bool KeptInMemory() const;
  Integer Handle() const { return FHandle; }
  bool IsOpen() const { return FIsOpen; }

  bool InMemory = false;
  // A file this object creates in a disk folder stays in memory until it outgrows it (TSpillFile).
  bool SpillLater = false;
  AnsiString FileName;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool Temporary = false;
  bool Hidden = false;
  bool ReadOnlyByAttribute = false;

 private:
  // Raises a negated engine code of the file table; nothing for 0 or more.
  void CheckResult(Integer Result) const;

  TBaseFile* FFile = nullptr;
  Integer FHandle = 0;
  bool FIsOpen = false;
};

// Holds a file's access lock for a scope (no lock when the file is closed); the lock taken is the one given
// back, even when the file closes meanwhile.
class TFileAccessGuard {
 public:
  explicit TFileAccessGuard(TEngineFile& File);
  ~TFileAccessGuard();
  TFileAccessGuard(const TFileAccessGuard&) = delete;
  TFileAccessGuard& operator=(const TFileAccessGuard&) = delete;

 private:
  TBaseFile* FFile;
};
