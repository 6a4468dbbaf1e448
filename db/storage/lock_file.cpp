/*
 * Coordinates the processes and sessions that share a database folder through byte-range locks in
 * one file. Open creates or opens that file and loads the table list; GetTableLocks then turns a
 * table name into a slot, and the slot alone fixes which bytes the table's locks use. A reader
 * locks one random byte of an area and a writer the whole area, so readers seldom meet each other
 * but any reader keeps a writer out. The lock requests end in LockRandomByte or LockRange, which
 * retry with LockWait between tries. Open has to come first: it creates the file object that these
 * primitives use unchecked.
 */
#include "db/storage/lock_file.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <utility>

#include "db/storage/base_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file.h"
#include "db/storage/engine_locale.h"
#include "db/storage/storage_engine.h"
#include "platform/os/system_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace {

// The directory's own locks do not follow the engine's settings.
constexpr Integer kDirectoryLockRetries = 32768;
// The pauses add up to 32768 * 3 = 98304 ms, about 98 seconds, before a directory lock gives up.
constexpr Integer kDirectoryLockWait = 3;
// Opening the lock file while another process is creating it.
constexpr Integer kOpenAttempts = 11;
// No pause follows the last attempt, so 11 attempts wait 10 * 100 = 1000 ms, apart from waits for
// the directory lock within an attempt.
constexpr Integer kOpenPause = 100;
constexpr Integer kMaxChangeCounter = 2147483647;

// Guards gWaitRoutine, which any thread may replace while others are waiting for locks.
std::mutex gWaitLock;
TLockWaitRoutine gWaitRoutine;

// The writers of this process waiting for a table's read area, by the lock file and the area. A reader of the
// same process lets them in before it takes a read byte of its own: readers that take and give back their
// bytes on and on would otherwise leave a writer, which needs the whole area free at once, hardly a moment
// to take it. The reader waits a short while at most, so a writer that waits long (for another process's
// reader) holds no one up for long.
using TAreaKey = std::pair<const void*, Int64>;
constexpr auto kMostWriterTurnWait = std::chrono::milliseconds(20);

// Lock guards Waiting. A key is present only while its count is above zero, so a reader can test
// for presence alone.
struct TWriterTurns {
  std::mutex Lock;
  std::condition_variable Changed;
  std::map<TAreaKey, Integer> Waiting;
};

TWriterTurns& WriterTurns() {
  static TWriterTurns turns;
  return turns;
}

// Counts a writer as waiting for as long as the object lives, so an exception during the wait also
// takes it off the count. A null identity means locking is off, and nothing is counted.
class TWaitingWriter {
 public:
  explicit TWaitingWriter(const TAreaKey& Key) : FKey(Key) {
    if (FKey.first == nullptr) return;
    TWriterTurns& turns = WriterTurns();
    std::lock_guard<std::mutex> guard(turns.Lock);
    ++turns.Waiting[FKey];
  }
  ~TWaitingWriter() {
    if (FKey.first == nullptr) return;
    TWriterTurns& turns = WriterTurns();
    {
      std::lock_guard<std::mutex> guard(turns.Lock);
      const auto it = turns.Waiting.find(FKey);
      // With two writers waiting the count goes from 2 to 1 and the key stays; the second one to
      // leave erases it.
      if (it != turns.Waiting.end() && --it->second <= 0) turns.Waiting.erase(it);
    }
    // Readers of all tables share this condition, so all are woken: a single wake could go to a
    // reader waiting on another key.
    turns.Changed.notify_all();
  }
  TWaitingWriter(const TWaitingWriter&) = delete;
  TWaitingWriter& operator=(const TWaitingWriter&) = delete;

 private:
  TAreaKey FKey;
};

// A courtesy and not a lock: after 20 ms the reader goes on whether or not the writers are
// through, and the byte locks alone decide who gets in.
void LetWaitingWritersIn(const TAreaKey& Key) {
  if (Key.first == nullptr) return;
  TWriterTurns& turns = WriterTurns();
  std::unique_lock<std::mutex> guard(turns.Lock);
  turns.Changed.wait_for(guard, kMostWriterTurnWait, [&] { return turns.Waiting.count(Key) == 0; });
}

// r from 1 to 65534. The generator is seeded per process, so that a forked process never repeats its
// parent's draws.
Word DrawLockByte() {
  // One generator per thread, so drawing needs no mutex.
  thread_local std::mt19937 generator;
  thread_local DWORD seededFor = 0;
  const DWORD process = GetCurrentProcessId();
  if (seededFor != process) {
    std::random_device device;
    generator.seed(device() ^ (process * 2654435761u) ^ GetCurrentThreadId());
    seededFor = process;
  }
  // Zero is turned into 1 because the byte locked is AreaStart + r - 1: r = 0 would reach the byte
  // before the area, which belongs to another lock.
  const Word r = static_cast<Word>(std::uniform_int_distribution<Integer>(0, 65534)(generator));
  return r == 0 ? 1 : r;
}

// Writes the low byte first whatever the host's byte order: 258 becomes 2, 1, 0, 0.
void PutInt32(Byte* p, Integer v) {
  const LongWord u = static_cast<LongWord>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(u >> (8 * i));
}

Integer GetInt32(const Byte* p) {
  LongWord u = 0;
  // The cast comes before the shift, so that a top byte of 128 or more does not shift into the
  // sign of an int.
  for (int i = 0; i < 4; ++i) u |= static_cast<LongWord>(p[i]) << (8 * i);
  return static_cast<Integer>(u);
}

}  // namespace

TLockWaitRoutine SetLockWaitRoutine(TLockWaitRoutine Routine) {
  std::lock_guard<std::mutex> guard(gWaitLock);
  TLockWaitRoutine previous = std::move(gWaitRoutine);
  gWaitRoutine = std::move(Routine);
  return previous;
}

// The routine is copied out and called without the mutex, so a long pause in one thread does not
// hold up the others, and the routine may itself call SetLockWaitRoutine.
void LockWait(Integer Milliseconds) {
  TLockWaitRoutine routine;
  {
    std::lock_guard<std::mutex> guard(gWaitLock);
    routine = gWaitRoutine;
  }
  // The default sleep raises a negative pause to 0, since the cast to DWORD would turn -1 into an
  // endless wait. An installed routine gets the value as it is.
  if (routine) routine(Milliseconds);
  else Sleep(static_cast<DWORD>(std::max(Milliseconds, 0)));
}

// ---- TDataTableLocks ----

TDataTableLocks::TDataTableLocks(TDataDirectoryLocks* Owner, Integer Slot, const AnsiString& TableName)
    : FOwner(Owner), FSlot(Slot), FTableName(TableName) {}

// Slots count from 1 and go downwards. With B = 4294967295, T is 4294901760 and R is 4294897664,
// so the area of slot 1 starts at 4294832129 and ends just below R.
Int64 TDataTableLocks::ReadAreaStart() const { return FOwner->ReadLockTop() - FSlot * kLockAreaSize; }

Int64 TDataTableLocks::TransByte() const { return FOwner->TransLockTop() - FSlot; }

void TDataTableLocks::RaiseTableError(Word Code) const {
  RaiseEngineError(Code, "", FTableName, FOwner->Directory()->GetDisplayName());
}

bool TDataTableLocks::ReadLock() {
  if ((Flags & (kReadLockHeld | kWriteLockHeld | kTransLockHeld)) != 0) return false;
  const TStorageSettings& settings = StorageEngine().Settings();
  Word r = 0;
  // Comes before the draw, while this reader holds no byte that could keep the writer out. The key
  // includes the area, so writers of other tables cause no delay.
  LetWaitingWritersIn(TAreaKey(FOwner->LockFileIdentity(), ReadAreaStart()));
  if (!FOwner->LockRandomByte(ReadAreaStart(), settings.TableReadLockRetryCount, settings.TableReadLockWaitTime, r))
    RaiseTableError(kTableReadLockCode);
  // Unlocking must name the very byte that was locked, so the draw is kept until ReadUnlock.
  ReadByte = r;
  Flags |= kReadLockHeld;
  return true;
}

void TDataTableLocks::ReadUnlock() {
  if ((Flags & kReadLockHeld) == 0) return;
  // A failed unlock raises before the flag is cleared, so the table still counts as read-locked.
  if (!FOwner->UnlockRandomByte(ReadByte, ReadAreaStart())) RaiseTableError(kTableReadUnlockCode);
  Flags &= static_cast<Byte>(~kReadLockHeld);
}

bool TDataTableLocks::WriteLock(bool WithTransByte) {
  if ((Flags & kWriteLockHeld) != 0) return false;
  const TStorageSettings& settings = StorageEngine().Settings();
  bool took = false;
  if (WithTransByte && (Flags & kTransLockHeld) == 0) {
    if (!FOwner->LockRange(settings.TableWriteLockRetryCount, settings.TableWriteLockWaitTime, 1, TransByte()))
      RaiseTableError(kTableWriteLockCode);
    Flags |= kTransLockHeld;
    took = true;
  }
  bool areaTaken = false;
  {
    // The inner block ends the writer's turn as soon as the tries are over, taken or not, so that
    // readers are not held back during the error handling below.
    const TWaitingWriter waiting(TAreaKey(FOwner->LockFileIdentity(), ReadAreaStart()));
    areaTaken = FOwner->LockRange(settings.TableWriteLockRetryCount, settings.TableWriteLockWaitTime, kLockAreaSize,
                                  ReadAreaStart());
  }
  if (!areaTaken) {
    // Only a byte taken here is given back: one held before belongs to a transaction.
    if (took) {
      // The result is not looked at: the caller gets the write-lock error either way.
      FOwner->UnlockRange(1, TransByte());
      Flags &= static_cast<Byte>(~kTransLockHeld);
    }
    RaiseTableError(kTableWriteLockCode);
  }
  Flags |= kWriteLockHeld;
  return took;
}

bool TDataTableLocks::TryWriteLock() {
  // Zero retries still make one try, as LockRange checks the count after trying.
  if ((Flags & kWriteLockHeld) != 0 || !FOwner->LockRange(0, 0, kLockAreaSize, ReadAreaStart())) return false;
  Flags |= kWriteLockHeld;
  return true;
}

// Unlike ReadUnlock, clears the flags even when an unlock fails, and reports the failure after
// both releases have been tried.
void TDataTableLocks::WriteUnlock(bool WithTransByte) {
  bool ok = true;
  if ((Flags & kWriteLockHeld) != 0) {
    ok = FOwner->UnlockRange(kLockAreaSize, ReadAreaStart());
    Flags &= static_cast<Byte>(~kWriteLockHeld);
  }
  if (WithTransByte && (Flags & kTransLockHeld) != 0) {
    // The call stands before "&& ok", so a failed area unlock does not skip the transaction byte.
    ok = FOwner->UnlockRange(1, TransByte()) && ok;
    Flags &= static_cast<Byte>(~kTransLockHeld);
  }
  if (!ok) RaiseTableError(kTableWriteUnlockCode);
}

// Uses the same byte as WriteLock(true) and one within the range of TransLockAll, so these exclude
// each other; WriteLock(false) does not touch it.
bool TDataTableLocks::TransLock() {
  if ((Flags & kTransLockHeld) != 0) return false;
  const TStorageSettings& settings = StorageEngine().Settings();
  if (!FOwner->LockRange(settings.TableTransLockRetryCount, settings.TableTransLockWaitTime, 1, TransByte()))
    RaiseEngineError(kTransLockCode, "", FTableName, FOwner->Directory()->GetDisplayName());
  Flags |= kTransLockHeld;
  return true;
}

void TDataTableLocks::TransUnlock() {
  if ((Flags & kTransLockHeld) == 0) return;
  if (!FOwner->UnlockRange(1, TransByte()))
    RaiseEngineError(kTransUnlockCode, "", FTableName, FOwner->Directory()->GetDisplayName());
  Flags &= static_cast<Byte>(~kTransLockHeld);
}

// ---- TDataDirectoryLocks ----

TDataDirectoryLocks::TDataDirectoryLocks(TDataDirectory* Directory) : FDirectory(Directory) {}

// The table entries belong to this object, so pointers handed out by GetTableLocks end here.
TDataDirectoryLocks::~TDataDirectoryLocks() {
  for (TDataTableLocks* table : FTables) delete table;
  // Closing the lock file gives back every lock still held through it.
  if (FLockFile) FLockFile->Close();
}

// Every lock offset derives from this value. Processes sharing a folder must agree on it, or their
// locks would fall on different bytes and not meet.
Int64 TDataDirectoryLocks::LockBase() const { return StorageEngine().Limits().LockRegionTop; }

void TDataDirectoryLocks::RaiseDirectoryError(Word Code) const {
  RaiseEngineError(Code, "", "", FDirectory->GetDisplayName());
}

void TDataDirectoryLocks::Open() {
  FLockFile = std::make_unique<TEngineFile>();
  FLockFile->FileName = FDirectory->DirectoryPath() + StorageEngine().Settings().LockFileName;
  FLockFile->InMemory = FDirectory->IsMemoryDatabase();
  FLockFile->Hidden = true;
  FLockingDisabled = false;

  // Created only when missing, never emptied: two processes starting together both find the list whole.
  if (!FLockFile->Exists()) {
    if (FLockFile->InMemory) {
      try {
        // Exclusive serves the creation alone; the file is closed again and reopened as shared
        // below.
        FLockFile->Exclusive = true;
        FLockFile->CreateFile();
      } catch (const Exception&) {
      }
      FLockFile->Close();
    } else {
      // An invalid handle is no error yet: another process may have created the file in between,
      // and the Exists check that follows decides.
      const THandle handle = CreateNewOSFile(FLockFile->FileName, false, true);
      if (handle != INVALID_HANDLE_VALUE) CloseOSFile(handle);
    }
    if (!FLockFile->Exists()) {
      FLockingDisabled = true;
      return;
    }
  }

  FLockFile->Exclusive = false;
  for (Integer attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    try {
      // True means the matter is settled, which includes a read-only file with locking turned off.
      // An exception leads to the next attempt.
      if (TryOpenShared()) return;
    } catch (const Exception&) {
    }
    if (attempt < kOpenAttempts) LockWait(kOpenPause);
  }
  FLockFile->Close();
  FLockingDisabled = true;
}

// Every return is true; failures leave as exceptions. It may be called again after one: an open
// file is not reopened, and tables already listed are not added twice.
bool TDataDirectoryLocks::TryOpenShared() {
  if (!FLockFile->IsOpen()) {
    FLockFile->ReadOnly = false;
    FLockFile->Open();
  }
  // A lock file that can only be read cannot carry locks or a growing list.
  FLockingDisabled = FLockFile->ReadOnlyByAttribute || FLockFile->ReadOnly;
  if (FLockingDisabled) return true;

  // The read lock keeps out a process that is rewriting the list, so the counter and entries read
  // belong together.
  DirectoryReadLock();
  bool empty = false;
  try {
    empty = FLockFile->GetSize() == 0;
    if (!empty) ReadList();
  } catch (...) {
    // Released before the exception goes on, since the file may stay open and a byte left locked
    // would block directory writers.
    DirectoryReadUnlock();
    throw;
  }
  DirectoryReadUnlock();
  if (!empty) return true;

  // A new file: the first process to hold the write lock lists the tables already in the folder.
  DirectoryWriteLock();
  try {
    // The size is checked again because another process may have written the list between the
    // release of the read lock and the grant of the write lock.
    if (FLockFile->GetSize() == 0) {
      TStringList names;
      FDirectory->GetTableNames(&names);
      for (Integer i = 0; i < names.Count() && static_cast<Integer>(FTables.size()) < kMaxTableSlots; ++i) {
        if (FindTable(names[i]) == nullptr) {
          // The slot is the size before the push plus one, which keeps slot s at FTables[s - 1].
          // ReadList and GetTableLocks keep the same rule.
          FTables.push_back(new TDataTableLocks(this, static_cast<Integer>(FTables.size()) + 1, names[i]));
        }
      }
      WriteList();
    } else {
      ReadList();
    }
  } catch (...) {
    DirectoryWriteUnlock();
    throw;
  }
  DirectoryWriteUnlock();
  return true;
}

// Callers here hold a directory lock. An unchanged counter ends the call after the 8 header bytes,
// which keeps repeated lookups cheap.
void TDataDirectoryLocks::ReadList() {
  if (FLockingDisabled || !FLockFile || !FLockFile->IsOpen()) return;
  TFileAccessGuard guard(*FLockFile);
  FLockFile->Seek(kSeekBegin, 0);
  Byte head[8] = {};
  const Integer got = FLockFile->Read(head, 8, true);
  // A file too short for a counter reads as 0, the value a new object starts with, so nothing is
  // loaded.
  const Integer counter = got >= 4 ? GetInt32(head) : 0;
  if (counter == FChangeCounter) return;
  FChangeCounter = counter;
  if (got < 8) return;
  // The list is taken as far as the file holds whole entries, however its length field reads.
  const Integer length = GetInt32(head + 4);
  // The length field counts its own 4 bytes, hence the minus 4. The cap is 4096 * 256 = 1048576
  // bytes, a length byte and 255 characters for each slot, so a damaged field cannot ask for a
  // huge buffer.
  const Integer wanted = std::clamp<Integer>(length - 4, 0, kMaxTableSlots * 256);
  FListBlock.assign(static_cast<size_t>(wanted), 0);
  const Integer have = wanted > 0 ? FLockFile->Read(FListBlock.data(), wanted, true) : 0;
  Integer position = 0;
  Integer slot = 1;
  while (position < have && slot <= kMaxTableSlots) {
    const Integer n = FListBlock[static_cast<size_t>(position)];
    // For entries "abc" and "x" the position goes 0, 4, 6. Had just 5 bytes been read, 4 + 1 + 1 >
    // 5 would end the walk before "x".
    if (position + 1 + n > have) break;
    // Entries already known are stepped over and kept, so pointers handed out earlier stay valid.
    if (slot > static_cast<Integer>(FTables.size())) {
      const AnsiString name(reinterpret_cast<const char*>(FListBlock.data()) + position + 1, static_cast<size_t>(n));
      FTables.push_back(new TDataTableLocks(this, slot, name));
    }
    position += 1 + n;
    ++slot;
  }
}

// Rewrites the file from the start and needs the directory write lock. Because the list only
// grows, the new block covers the old one.
void TDataDirectoryLocks::WriteList() {
  if (FLockingDisabled) return;
  // Wraps to 1 and not 0, since 0 is the counter of an object that has read nothing and would look
  // unchanged to it.
  const Integer counter = FChangeCounter >= kMaxChangeCounter ? 1 : FChangeCounter + 1;
  std::vector<Byte> block(8, 0);
  for (const TDataTableLocks* table : FTables) {
    const AnsiString name = table->TableName().substr(0, 255);
    block.push_back(static_cast<Byte>(name.size()));
    block.insert(block.end(), name.begin(), name.end());
  }
  PutInt32(block.data(), counter);
  // Entries "abc" and "x" make a block of 8 + 4 + 2 = 14 bytes and a length field of 10.
  PutInt32(block.data() + 4, static_cast<Integer>(block.size()) - 4);
  {
    TFileAccessGuard guard(*FLockFile);
    FLockFile->Seek(kSeekBegin, 0);
    FLockFile->Write(block.data(), static_cast<Integer>(block.size()));
  }
  FLockFile->FlushToDisk();
  // Taken over last, so a failed write leaves the old counter in place.
  FChangeCounter = counter;
}

TDataTableLocks* TDataDirectoryLocks::FindTable(const AnsiString& TableName) const {
  for (TDataTableLocks* table : FTables) {
    if (SameTextNoCase(table->TableName(), TableName)) return table;
  }
  return nullptr;
}

// Takes the write lock even for a lookup, because a missing name is appended under the same lock.
// While locking is disabled the list lives in memory alone.
TDataTableLocks* TDataDirectoryLocks::GetTableLocks(const AnsiString& TableName) {
  DirectoryWriteLock();
  TDataTableLocks* table = nullptr;
  try {
    // Slots added by other processes must be known first, or the new name could get a number
    // already in use.
    ReadList();
    table = FindTable(TableName);
    if (table == nullptr) {
      if (static_cast<Integer>(FTables.size()) >= kMaxTableSlots) RaiseDirectoryError(kDatabaseFullCode);
      table = new TDataTableLocks(this, static_cast<Integer>(FTables.size()) + 1, TableName);
      FTables.push_back(table);
      try {
        WriteList();
      } catch (...) {
        // A slot the file does not hold could be given to another name by another process.
        FTables.pop_back();
        delete table;
        throw;
      }
    }
  } catch (...) {
    DirectoryWriteUnlock();
    throw;
  }
  DirectoryWriteUnlock();
  return table;
}

// Covers the bytes of all 4096 slots, including those not yet given to a table, while the flags
// can be set just for the tables known here.
void TDataDirectoryLocks::TransLockAll() {
  const TStorageSettings& settings = StorageEngine().Settings();
  if (!LockRange(settings.TableTransLockRetryCount, settings.TableTransLockWaitTime, kMaxTableSlots,
                 TransLockTop() - kMaxTableSlots))
    RaiseDirectoryError(kTransLockCode);
  for (TDataTableLocks* table : FTables) table->Flags |= kTransLockHeld;
}

void TDataDirectoryLocks::TransUnlockAll() {
  if (!UnlockRange(kMaxTableSlots, TransLockTop() - kMaxTableSlots)) RaiseDirectoryError(kTransUnlockCode);
  for (TDataTableLocks* table : FTables) table->Flags &= static_cast<Byte>(~kTransLockHeld);
}

void TDataDirectoryLocks::WriteLockAll() {
  const TStorageSettings& settings = StorageEngine().Settings();
  // 4096 * 65535 = 268431360 bytes, ending just below R, so a single reader of any table makes the
  // try fail.
  const Int64 length = kMaxTableSlots * kLockAreaSize;
  if (!LockRange(settings.TableWriteLockRetryCount, settings.TableWriteLockWaitTime, length, ReadLockTop() - length))
    RaiseDirectoryError(kTransLockCode);
  for (TDataTableLocks* table : FTables) table->Flags |= kWriteLockHeld;
}

void TDataDirectoryLocks::WriteUnlockAll() {
  const Int64 length = kMaxTableSlots * kLockAreaSize;
  if (!UnlockRange(length, ReadLockTop() - length)) RaiseDirectoryError(kTransUnlockCode);
  for (TDataTableLocks* table : FTables) table->Flags &= static_cast<Byte>(~kWriteLockHeld);
}

// The byte is kept in one field, so directory read locks must not be nested: a second would
// overwrite the first one's byte.
void TDataDirectoryLocks::DirectoryReadLock() {
  if (!LockRandomByte(LockBase() - kLockAreaSize, kDirectoryLockRetries, kDirectoryLockWait, FDirectoryReadByte))
    RaiseDirectoryError(kDirectoryReadLockCode);
}

void TDataDirectoryLocks::DirectoryReadUnlock() {
  if (!UnlockRandomByte(FDirectoryReadByte, LockBase() - kLockAreaSize)) RaiseDirectoryError(kDirectoryReadUnlockCode);
}

void TDataDirectoryLocks::DirectoryWriteLock() {
  if (!LockRange(kDirectoryLockRetries, kDirectoryLockWait, kLockAreaSize, LockBase() - kLockAreaSize))
    RaiseDirectoryError(kDirectoryWriteLockCode);
}

void TDataDirectoryLocks::DirectoryWriteUnlock() {
  if (!UnlockRange(kLockAreaSize, LockBase() - kLockAreaSize)) RaiseDirectoryError(kDirectoryWriteUnlockCode);
}

const void* TDataDirectoryLocks::LockFileIdentity() const {
  return FLockingDisabled || !FLockFile ? nullptr : static_cast<const void*>(FLockFile->File());
}

// RetryCount 2 makes up to three tries with two pauses. R is set only when a byte was locked; on
// failure, or while locking is disabled, it keeps its value.
bool TDataDirectoryLocks::LockRandomByte(Int64 AreaStart, Integer RetryCount, Integer Wait, Word& R) {
  if (FLockingDisabled) return true;
  for (Integer attempt = 0;; ++attempt) {
    const Word r = DrawLockByte();
    if (FLockFile->LockRegion(AreaStart + r - 1, 1)) {
      R = r;
      return true;
    }
    if (attempt >= RetryCount) return false;
    LockWait(Wait);
  }
}

bool TDataDirectoryLocks::UnlockRandomByte(Word R, Int64 AreaStart) {
  if (FLockingDisabled) return true;
  return FLockFile->UnlockRegion(AreaStart + R - 1, 1);
}

// Takes the length before the offset, the reverse of LockRegion; both are Int64, so swapped
// arguments would compile.
bool TDataDirectoryLocks::LockRange(Integer RetryCount, Integer Wait, Int64 Length, Int64 Offset) {
  if (FLockingDisabled) return true;
  for (Integer attempt = 0;; ++attempt) {
    if (FLockFile->LockRegion(Offset, Length)) return true;
    if (attempt >= RetryCount) return false;
    LockWait(Wait);
  }
}

bool TDataDirectoryLocks::UnlockRange(Int64 Length, Int64 Offset) {
  if (FLockingDisabled) return true;
  return FLockFile->UnlockRegion(Offset, Length);
}
