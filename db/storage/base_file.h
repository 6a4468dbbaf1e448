// The file objects of the engine file table: TBaseFile (handles, positions and an in-process byte-range
// table), TMemoryFile (a file kept in 64 KB chunks) and TPhysicalFile (a disk file), with the thin
// operating-system file routines they call and the mapping of operating-system errors to engine codes.
// One object stands for one file and is shared by every engine file that uses it; the file table owns it.
// Any thread may call it: the access lock (re-entrant) guards handles, size and data, and a caller that seeks
// and then reads or writes holds LockAccess around the pair, since a disk file has one position.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/os/engine_file.h"
#include "platform/rtl/sys_types.h"

class TStorageEngine;
class TStrings;

// One open user of a file object.
struct TFileHandleEntry {
  Integer HandleID = 0;
  Int64 Position = 0;
};

// One byte range locked in this process; End is inclusive (Start + Length - 1).
struct TFileRange {
  Int64 Start = 0;
  Int64 End = 0;
  Int64 Length = 0;
};

// Seek origins.
constexpr Integer kSeekBegin = 0;
constexpr Integer kSeekCurrent = 1;
constexpr Integer kSeekEnd = 2;

// Results are a handle number (> 0) or 0 for success and a negated engine code for failure, unless said
// otherwise. Handle numbers start at 1 and are never reused during the object's life.
class TBaseFile : public TObject {
 public:
  explicit TBaseFile(TStorageEngine& Engine);
  ~TBaseFile() override;
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  virtual Int64 GetSize();
  // A new handle at position 0 with the file emptied.
  virtual Integer CreateFile();
  // A new handle at position 0.
  virtual Integer OpenFile();
  // Drops the handle; an unknown handle is ignored.
  virtual void CloseFile(Integer Handle);
  virtual Integer RenameFile(const AnsiString& NewName);
  virtual Integer DeleteFile();
  // The bytes moved (short at the end of the file); 0 for an unknown handle; -1 when the system fails.
  // Write with Count 0 ends the file at the handle's position.
  virtual Integer Read(Integer Handle, void* Buffer, Integer Count);
  virtual Integer Write(Integer Handle, const void* Buffer, Integer Count);
  virtual bool Flush();
  // The new position; 0 for an unknown handle; -1, the position unchanged, when it would fall before 0.
  virtual Int64 Seek(Integer Handle, Integer Origin, Int64 Offset);
  // Read from Offset, the position moved there first: the Seek and the Read.
  virtual Integer ReadAt(Integer Handle, Int64 Offset, void* Buffer, Integer Count);
  // Exclusive lock of [Offset, Offset + Length) that never waits: false when any byte of it is held, by
  // anyone, this process included.
  virtual bool LockRange(Int64 Offset, Int64 Length);
  // Locks Count ranges of Length bytes, the first at Offset and each starting where the one before ends, as
  // Count calls of LockRange would; false, locking none, when any byte of them is held.
  virtual bool LockRanges(Int64 Offset, Int64 Length, Integer Count);
  // Releases the range that starts at Offset (the length is not compared); false when there is none.
  virtual bool UnlockRange(Int64 Offset, Int64 Length);
  // Releases Count ranges of Length bytes, the first at Offset and each starting where the one before ends,
  // as Count calls of UnlockRange would; false, releasing none, when any of them is not held.
  virtual bool UnlockRanges(Int64 Offset, Int64 Length, Integer Count);
  // Whether the object keeps its contents when its last user closes it, as an in-memory file does.
  virtual bool KeepsContentsClosed() const { return false; }

  void LockAccess() { FAccessLock.lock(); }
  void UnlockAccess() { FAccessLock.unlock(); }
  void LockRangeList() { FRangeListLock.lock(); }
  void UnlockRangeList() { FRangeListLock.unlock(); }

  // Index in the handle table; -1 when unknown or nothing is open.
  Integer FindHandle(Integer Handle) const;
  // Whether a range of the range table starts at Offset. REQUIRES: the range-list lock is held.
  bool FindRange(Int64 Offset) const { return FRanges.count(Offset) != 0; }

  TStorageEngine& Engine() const { return FEngine; }
  Word OpenCount() const { return FOpenCount; }
  Integer LastHandleID() const { return FLastHandleID; }
  Integer RangeCount();

  // Set by the file table before the first open or create; ReadOnly and ReadOnlyByAttribute are also set by
  // OpenFile of a disk file.
  bool Exclusive = false;
  bool ReadOnly = false;
  bool ReadOnlyByAttribute = false;
  bool Temporary = false;
  bool Hidden = false;
  AnsiString FileName;

 protected:
  // A new handle entry (OpenCount + 1). REQUIRES: the access lock is held.
  Integer AddHandle();

  TStorageEngine& FEngine;
  std::recursive_mutex FAccessLock;
  std::mutex FRangeListLock;
  Int64 FSize = 0;
  // The ranges by start; an ordered tree, so that a transaction's many record locks cost the logarithm of
  // their number each, locked and unlocked in any order.
  std::map<Int64, TFileRange> FRanges;
  Word FOpenCount = 0;
  std::vector<TFileHandleEntry> FHandles;
  Integer FLastHandleID = 0;
};

// A file in memory, in chunks of kMemoryFileChunkSize bytes; it holds less than 2 GB. Bytes it never wrote
// below its size (a gap, a cut past the end) read as zeros.
constexpr Integer kMemoryFileChunkSize = 65536;

class TMemoryFile : public TBaseFile {
 public:
  explicit TMemoryFile(TStorageEngine& Engine);
  ~TMemoryFile() override;

  Integer CreateFile() override;
  Integer Read(Integer Handle, void* Buffer, Integer Count) override;
  Integer Write(Integer Handle, const void* Buffer, Integer Count) override;

  // N > 0: grows the chunks to cover N bytes (rounded up to whole chunks; never shrinks). N <= 0: frees
  // them all. False when N is beyond what a memory file can hold.
  bool SetCapacity(Int64 N);
  Integer Capacity() const { return FCapacity; }

 private:
  // Zeros [From, To) of the chunks. REQUIRES: the access lock is held.
  void ZeroRange(Int64 From, Int64 To);

  std::vector<std::unique_ptr<Byte[]>> FChunks;
  Integer FCapacity = 0;
};

// A file of a disk folder that lives in memory while it is small: the temporary table of a query's result,
// which no other process opens. It is a TMemoryFile until a write would make it hold more than the limit of
// one such file, or all of them together more than theirs; then its bytes move to a disk file, made new in
// the folder under the file's name (or, when another file has that name, the name with a number after it),
// on which it works from then on. It keeps its contents between users until it is deleted, and its disk file,
// if any, goes with it. Its ranges are locked in this process only.
constexpr Int64 kSpillFileSize = Int64{16} << 20;    // one file's limit
constexpr Int64 kSpillFilesSize = Int64{128} << 20;  // all files' limit

class TSpillFile : public TMemoryFile {
 public:
  explicit TSpillFile(TStorageEngine& Engine);
  ~TSpillFile() override;

  Integer CreateFile() override;
  Integer DeleteFile() override;
  Integer Read(Integer Handle, void* Buffer, Integer Count) override;
  Integer Write(Integer Handle, const void* Buffer, Integer Count) override;
  bool Flush() override;
  bool KeepsContentsClosed() const override { return true; }

  // Whether its bytes are on disk, and under which name.
  bool Spilled() const { return FHandle > 0; }
  const AnsiString& DiskName() const { return FDiskName; }
  // The bytes all such files hold in memory now.
  static Int64 MemoryInUse();
  // Replaces the two limits (tests of a move to disk) and gives back the ones it replaces.
  static std::pair<Int64, Int64> SetLimits(Int64 FileSize, Int64 FilesSize);

 private:
  // Moves the bytes to a new disk file; false, nothing changed, when none can be made or written.
  bool Spill();
  // Brings the process-wide count in line with this file's memory.
  void Account();
  void DropDiskFile();

  THandle FHandle = 0;
  AnsiString FDiskName;
  Int64 FAccounted = 0;
};

// A disk file; the operating-system handle is held from the first open to the last close.
class TPhysicalFile : public TBaseFile {
 public:
  explicit TPhysicalFile(TStorageEngine& Engine);
  ~TPhysicalFile() override;

  Int64 GetSize() override;
  Integer CreateFile() override;
  Integer OpenFile() override;
  void CloseFile(Integer Handle) override;
  Integer RenameFile(const AnsiString& NewName) override;
  Integer DeleteFile() override;
  // Read, Write and Seek work at the one operating-system position (the handle is only checked).
  Integer Read(Integer Handle, void* Buffer, Integer Count) override;
  Integer Write(Integer Handle, const void* Buffer, Integer Count) override;
  bool Flush() override;
  Int64 Seek(Integer Handle, Integer Origin, Int64 Offset) override;
  // One look-up of the handle and one positional read of the system.
  Integer ReadAt(Integer Handle, Int64 Offset, void* Buffer, Integer Count) override;
  bool LockRange(Int64 Offset, Int64 Length) override;
  // One system call for the whole run (LockFileRanges).
  bool LockRanges(Int64 Offset, Int64 Length, Integer Count) override;
  bool UnlockRange(Int64 Offset, Int64 Length) override;
  // One system call for the whole run (UnlockFileRanges).
  bool UnlockRanges(Int64 Offset, Int64 Length, Integer Count) override;

  THandle OSHandle() const { return FHandle; }

 private:
  THandle FHandle = 0;
  // The handle's position as this object last left it; -1 when unknown (a new handle, a failed call).
  Int64 FPosition = -1;
};

// ---- Operating-system file routines (Windows names; failures leave the thread's last error) ----

// -1 when the attributes cannot be read (last error 2 when the file is missing, else the real error); 1 when
// the file is read-only (by attribute, or because this user may not write it); else 0.
Integer GetFileReadOnlyState(const AnsiString& Name);
// INVALID_HANDLE_VALUE on failure.
THandle OpenOSFile(const AnsiString& Name, bool ReadOnly, bool Exclusive, bool Temporary, bool Hidden);
// Creates or empties the file, unshared.
THandle CreateOSFile(const AnsiString& Name, bool Temporary, bool Hidden);
// Creates the file only when no file of that name exists (ERROR_FILE_EXISTS otherwise), unshared.
THandle CreateNewOSFile(const AnsiString& Name, bool Temporary, bool Hidden);
bool CloseOSFile(THandle Handle);
bool DeleteOSFile(const AnsiString& Name);
bool RenameOSFile(const AnsiString& OldName, const AnsiString& NewName);
bool LockOSFileRange(THandle Handle, Int64 Offset, Int64 Length);
bool UnlockOSFileRange(THandle Handle, Int64 Offset, Int64 Length);
// The new position, -1 on failure.
Int64 SeekOSFile(THandle Handle, Integer Origin, Int64 Offset);
Integer ReadOSFile(THandle Handle, void* Buffer, Integer Count);
// ReadOSFile from Offset, the position moved there first.
Integer ReadOSFileAt(THandle Handle, Int64 Offset, void* Buffer, Integer Count);
Integer WriteOSFile(THandle Handle, const void* Buffer, Integer Count);
bool TruncateOSFile(THandle Handle);
bool FlushOSFile(THandle Handle);
// The last-write time as a packed DOS date and time; -1 for a missing file or a folder.
Integer FileAgeOnDisk(const AnsiString& Name);
bool FileExistsOnDisk(const AnsiString& Name);
// Clears List and adds the names (without folder) of the normal and read-only files matching Mask, with or
// without their extension.
void ListFileNames(TStrings* List, const AnsiString& Mask, bool WithExtensions);

// The engine code for the calling thread's last operating-system error:
//
// | system error                                                        | engine code |
// |---------------------------------------------------------------------|-------------|
// | 2 file not found, 3 path not found                                  | 11010       |
// | 4 too many open files                                               | 11012       |
// | 5 access denied, 32 sharing violation, 65 network access denied,    | 11013       |
// | 80 file exists, 183 already exists                                  |             |
// | 6 invalid handle                                                    | 11014       |
// | 8 not enough memory, 14 out of memory                               | 11016       |
// | 15 invalid drive                                                    | 11023       |
// | 17 not same device                                                  | 11025       |
// | any other (33 lock violation too)                                   | 11047       |
Integer OSErrorToEngineError();
Integer OSErrorCodeToEngineError(DWORD Error);
// The system's own words for an error number, as a read or write error carries them beside the number
// ("There is not enough space on the disk." for 112); an error without words of its own is "System error N.".
AnsiString OSErrorText(DWORD Error);

constexpr Word kFileNotFoundCode = 11010;
constexpr Word kTooManyFilesCode = 11012;
constexpr Word kAccessDeniedCode = 11013;
constexpr Word kInvalidHandleCode = 11014;
constexpr Word kOutOfMemoryCode = 11016;
constexpr Word kInvalidDriveCode = 11023;
constexpr Word kFileMovedCode = 11025;
constexpr Word kUnknownOSErrorCode = 11047;

// Orders the range table: a range's start against an offset.
Integer CompareRangeStart(const TFileRange& Range, Int64 Offset);
