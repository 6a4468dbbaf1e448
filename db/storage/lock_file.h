// The lock file of a database folder and the locks every process that uses the folder takes in it.
// TDataDirectoryLocks owns the open lock file and one TDataTableLocks per table name met; a table's slot is
// the position of its name in the file's list, which only grows. All locks are exclusive byte-range locks
// far beyond the file's end, which never wait: the primitives retry with a pause between tries. A directory's
// locks belong to its session and are used by one thread at a time.
//
// Lock file (little-endian):
//
// | offset | size  | field                                                                       |
// |--------|-------|-----------------------------------------------------------------------------|
// | 0      | 4     | change counter: + 1 at every write of the list, after 2147483647 back to 1  |
// | 4      | 4     | L = 4 + the size of the entries                                             |
// | 8      | L - 4 | one entry per slot in slot order: a length byte n, then n name characters   |
//
// Lock layout, with B the lock base (0xFFFFFFFF, or 0x7FFFFFFFFFFFFFFF with large-file support),
// T = B - 65535 and R = T - 4096; r is drawn afresh for every try from 1 to 65534:
//
// | lock                           | bytes                                             |
// |--------------------------------|---------------------------------------------------|
// | directory read lock            | (B - 65535) + r - 1                               |
// | directory write lock           | [B - 65535, B)                                    |
// | transaction lock of slot s     | T - s                                             |
// | transaction lock of all tables | [T - 4096, T)                                     |
// | read lock of slot s            | (R - s * 65535) + r - 1                           |
// | write lock of slot s           | [R - s * 65535, R - (s - 1) * 65535)              |
// | write lock of all tables       | [R - 4096 * 65535, R)                             |
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/sys_types.h"

class TDataDirectory;
class TDataDirectoryLocks;
class TEngineFile;

constexpr Integer kMaxTableSlots = 4096;
constexpr Int64 kLockAreaSize = 65535;

// Flags of a table's locks.
constexpr Byte kReadLockHeld = 1;
constexpr Byte kWriteLockHeld = 2;
constexpr Byte kTransLockHeld = 4;

constexpr Word kDatabaseFullCode = 9480;  // "The database '%s' is full and cannot contain any more tables"
constexpr Word kDirectoryReadLockCode = 10221;
constexpr Word kDirectoryReadUnlockCode = 10222;
constexpr Word kDirectoryWriteLockCode = 10223;
constexpr Word kDirectoryWriteUnlockCode = 10224;
constexpr Word kTableReadLockCode = 10225;
constexpr Word kTableReadUnlockCode = 10226;
constexpr Word kTableWriteLockCode = 10227;
constexpr Word kTableWriteUnlockCode = 10228;
constexpr Word kTransLockCode = 10229;
constexpr Word kTransUnlockCode = 10230;

// The pause between two tries of a lock, in milliseconds. The default sleeps; a test installs one that does
// not. Returns the routine it replaces; an empty routine restores the default.
using TLockWaitRoutine = std::function<void(Integer Milliseconds)>;
TLockWaitRoutine SetLockWaitRoutine(TLockWaitRoutine Routine);
void LockWait(Integer Milliseconds);

// One table's share of the locks.
class TDataTableLocks : public TObject {
 public:
  TDataTableLocks(TDataDirectoryLocks* Owner, Integer Slot, const AnsiString& TableName);

  // False, without locking, when the table already holds a read, write or transaction lock. Else locks a
  // random byte of its read area (read-lock settings); 10225 when the tries run out.
  bool ReadLock();
  // 10226 when the byte cannot be unlocked.
  void ReadUnlock();
  // False when the write lock is held. With WithTransByte, first takes the slot's transaction byte when not
  // held (write-lock settings). Then the whole read area; on failure a byte taken here is given back and
  // 10227 raised. The result tells whether the transaction byte was newly taken.
  bool WriteLock(bool WithTransByte);
  // Releases the area, then (when asked) the transaction byte; 10228 when either fails.
  void WriteUnlock(bool WithTransByte);
  // The write lock (without the transaction byte) in one try, without waiting: false when it is held already
  // or anyone else holds a byte of it. Given back with WriteUnlock(false).
  bool TryWriteLock();
  // False when held; else the slot's transaction byte (transaction settings); 10229 when the tries run out.
  bool TransLock();
  void TransUnlock();

  TDataDirectoryLocks* Owner() const { return FOwner; }
  Integer Slot() const { return FSlot; }
  const AnsiString& TableName() const { return FTableName; }

  Byte Flags = 0;
  Word ReadByte = 0;

 private:
  Int64 ReadAreaStart() const;
  Int64 TransByte() const;
  [[noreturn]] void RaiseTableError(Word Code) const;

  TDataDirectoryLocks* FOwner;
  Integer FSlot;
  AnsiString FTableName;
};

class TDataDirectoryLocks : public TObject {
 public:
  explicit TDataDirectoryLocks(TDataDirectory* Directory);
  ~TDataDirectoryLocks() override;
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  // Opens the folder's lock file, creating it (and listing the tables already in the folder) when it does
  // not exist. A lock file that cannot be created or opened, or that can only be read, disables locking.
  void Open();
  // The entry of the table name (compared without regard to case), a new slot at the end of the list when
  // the name is new; under the directory write lock. 9480 beyond 4096 slots.
  TDataTableLocks* GetTableLocks(const AnsiString& TableName);
  // The all-tables transaction range (transaction settings; 10229 / 10230), setting or clearing flag 4 of
  // every known table.
  void TransLockAll();
  void TransUnlockAll();
  // The all-tables write range (write settings; failures raise 10229 / 10230), setting or clearing flag 2.
  void WriteLockAll();
  void WriteUnlockAll();

  // The directory's own locks: fixed tries (32768 retries, 3 ms apart); 10221 .. 10224.
  void DirectoryReadLock();
  void DirectoryReadUnlock();
  void DirectoryWriteLock();
  void DirectoryWriteUnlock();

  // The primitives; each tries once and then up to RetryCount more times, Wait milliseconds apart, and
  // succeeds at once without touching the file while locking is disabled. LockRandomByte draws r afresh for
  // every try and hands back the one it locked.
  bool LockRandomByte(Int64 AreaStart, Integer RetryCount, Integer Wait, Word& R);
  bool UnlockRandomByte(Word R, Int64 AreaStart);
  bool LockRange(Integer RetryCount, Integer Wait, Int64 Length, Int64 Offset);
  bool UnlockRange(Int64 Length, Int64 Offset);

  // Re-reads the list when the file's counter moved (nothing while locking is disabled).
  void ReadList();

  TDataDirectory* Directory() const { return FDirectory; }
  bool LockingDisabled() const { return FLockingDisabled; }
  Integer ChangeCounter() const { return FChangeCounter; }
  const std::vector<TDataTableLocks*>& Tables() const { return FTables; }
  TEngineFile* LockFile() const { return FLockFile.get(); }
  // The file object the sessions of this process share for the lock file; null while locking is off.
  const void* LockFileIdentity() const;
  Word DirectoryReadByte() const { return FDirectoryReadByte; }

  // B, T and R of the layout.
  Int64 LockBase() const;
  Int64 TransLockTop() const { return LockBase() - kLockAreaSize; }
  Int64 ReadLockTop() const { return TransLockTop() - kMaxTableSlots; }

 private:
  void WriteList();
  TDataTableLocks* FindTable(const AnsiString& TableName) const;
  [[noreturn]] void RaiseDirectoryError(Word Code) const;
  bool TryOpenShared();

  TDataDirectory* FDirectory;
  std::unique_ptr<TEngineFile> FLockFile;
  std::vector<Byte> FListBlock;
  Integer FChangeCounter = 0;
  Word FDirectoryReadByte = 0;
  std::vector<TDataTableLocks*> FTables;
  bool FLockingDisabled = false;
};
