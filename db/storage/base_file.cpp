/*
 * Implements the engine's file objects and the operating-system calls under them. TBaseFile hands
 * out numbered handles and keeps a position for each, a size and a list of locked ranges;
 * TMemoryFile adds storage in chunks, TPhysicalFile works on a disk file, and TSpillFile starts in
 * memory and moves to disk when it grows past its limits. In all of them a Write of zero bytes
 * ends the file at the current position. FAccessLock guards handles, size and contents and is
 * recursive, because methods call one another while holding it. Handles of one TPhysicalFile share
 * a single system position, so a Seek and the Read or Write after it belong under one hold of the
 * access lock.
 */
#include "db/storage/base_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "db/storage/engine_text.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"

namespace {

constexpr size_t kHandleTableStart = 64;
// A memory file's capacity is a signed 32-bit count of whole chunks.
constexpr Int64 kMemoryFileLimit = std::numeric_limits<Integer>::max() / kMemoryFileChunkSize *
                                   static_cast<Int64>(kMemoryFileChunkSize);

DWORD AttributeFlags(bool Temporary, bool Hidden) {
  DWORD flags = 0;
  if (Temporary) flags |= FILE_ATTRIBUTE_TEMPORARY;
  if (Hidden) flags |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is valid only when no other attribute is set, so it is used only when
  // neither flag applies.
  if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
  return flags | FILE_FLAG_SEQUENTIAL_SCAN;
}

// A file of the engine is locked only in its lock regions, which lie beyond the largest file: its reads and
// writes need not look for the locks of others.
THandle ValidOrInvalid(THandle h) {
  // Zero is turned into the invalid value because the classes here use FHandle 0 for "no system
  // file open" and test for it with FHandle > 0.
  if (h == 0) return INVALID_HANDLE_VALUE;
  if (h != INVALID_HANDLE_VALUE) SetLockFloor(h, static_cast<std::uint64_t>(StorageEngine().Limits().MaxFileSize));
  return h;
}

}  // namespace

// ---- TBaseFile ----

TBaseFile::TBaseFile(TStorageEngine& Engine) : FEngine(Engine) { FHandles.reserve(kHandleTableStart); }

TBaseFile::~TBaseFile() = default;

Int64 TBaseFile::GetSize() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  return FSize;
}

Integer TBaseFile::AddHandle() {
  ++FOpenCount;
  // Numbers count up and are not given back on close, so a stale handle does not match one opened
  // later. The caller holds FAccessLock.
  FHandles.push_back(TFileHandleEntry{++FLastHandleID, 0});
  return FLastHandleID;
}

Integer TBaseFile::CreateFile() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  // Handles that are already open stay valid and keep their positions, which may now lie past the
  // end.
  FSize = 0;
  return AddHandle();
}

Integer TBaseFile::OpenFile() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  return AddHandle();
}

void TBaseFile::CloseFile(Integer Handle) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  const Integer i = FindHandle(Handle);
  // An unknown or already closed handle is ignored, so closing twice does not lower the open count
  // twice.
  if (i < 0) return;
  FHandles.erase(FHandles.begin() + i);
  --FOpenCount;
}

Integer TBaseFile::RenameFile(const AnsiString& NewName) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  FileName = NewName;
  return 0;
}

Integer TBaseFile::DeleteFile() { return 0; }

Integer TBaseFile::Read(Integer Handle, void*, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  const Integer i = FindHandle(Handle);
  if (i < 0 || Count <= 0) return 0;
  Int64& pos = FHandles[i].Position;
  // Only the count and the position are worked out here; derived classes move the bytes. With a
  // size of 100 and a position of 90, a request for 20 gives 10; from position 120 the difference
  // is negative and gives 0.
  const Int64 n = std::max<Int64>(0, std::min<Int64>(Count, FSize - pos));
  pos += n;
  return static_cast<Integer>(n);
}

Integer TBaseFile::Write(Integer Handle, const void*, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  const Integer i = FindHandle(Handle);
  if (i < 0 || Count < 0) return 0;
  Int64& pos = FHandles[i].Position;
  if (Count == 0) {
    // The cut works both ways: a position past the end makes the file longer.
    FSize = pos;
    return 0;
  }
  pos += Count;
  // Writing inside the file must not shorten it, so the size only grows here.
  FSize = std::max(FSize, pos);
  return Count;
}

bool TBaseFile::Flush() { return true; }

Int64 TBaseFile::Seek(Integer Handle, Integer Origin, Int64 Offset) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  const Integer i = FindHandle(Handle);
  if (i < 0) return 0;
  Int64& pos = FHandles[i].Position;
  Int64 next = pos;
  switch (Origin) {
    case kSeekBegin: next = Offset; break;
    case kSeekCurrent: next = pos + Offset; break;
    case kSeekEnd: next = FSize + Offset; break;
    // An unknown origin leaves the position alone and returns it.
    default: break;
  }
  // A position before the start would make the next read or write reach outside the file.
  if (next < 0) return -1;
  pos = next;
  return pos;
}

Integer TBaseFile::ReadAt(Integer Handle, Int64 Offset, void* Buffer, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  // The seek and the read share one hold of the lock, so no other thread can move the position
  // between them. The handle ends up after the bytes read.
  Seek(Handle, kSeekBegin, Offset);
  return Read(Handle, Buffer, Count);
}

bool TBaseFile::LockRange(Int64 Offset, Int64 Length) {
  if (Length <= 0 || Offset < 0) return false;
  std::lock_guard<std::mutex> guard(FRangeListLock);
  // The range ends at the last byte a signed 64-bit offset can name when it would run past it.
  const Int64 end = Offset > std::numeric_limits<Int64>::max() - (Length - 1) ? std::numeric_limits<Int64>::max()
                                                                             : Offset + Length - 1;
  // The held ranges never overlap and are sorted by start, so only the two neighbours can collide.
  // With 10..19 and 30..39 held, offset 20 with length 10 ends at 29 and is granted; length 11
  // reaches 30 and is refused. Even the holder of a range cannot lock it again.
  const auto next = FRanges.lower_bound(Offset);
  if (next != FRanges.end() && next->second.Start <= end) return false;
  if (next != FRanges.begin() && std::prev(next)->second.End >= Offset) return false;
  FRanges.emplace_hint(next, Offset, TFileRange{Offset, end, Length});
  return true;
}

bool TBaseFile::LockRanges(Int64 Offset, Int64 Length, Integer Count) {
  if (Count <= 0) return true;
  // Dividing instead of multiplying keeps the test itself from overflowing. Once it passes, each
  // Offset + i * Length below fits in 64 bits.
  if (Length <= 0 || Offset < 0 || Length > (std::numeric_limits<Int64>::max() - Offset) / Count) return false;
  for (Integer i = 0; i < Count; ++i) {
    if (LockRange(Offset + i * Length, Length)) continue;
    // All or nothing: the i ranges already taken are given back. FRangeListLock is not recursive,
    // so it must not be held here while LockRange and UnlockRanges take it themselves.
    if (i > 0) UnlockRanges(Offset, Length, i);
    return false;
  }
  return true;
}

bool TBaseFile::UnlockRange(Int64 Offset, Int64 Length) { return UnlockRanges(Offset, Length, 1); }

bool TBaseFile::UnlockRanges(Int64 Offset, Int64 Length, Integer Count) {
  std::lock_guard<std::mutex> guard(FRangeListLock);
  if (Count <= 0) return true;
  auto first = FRanges.find(Offset);
  auto it = first;
  // The whole run is checked before anything is erased, so a missing range leaves the list as it
  // was. The ranges must follow one another at steps of Length with no other range between them.
  for (Integer i = 0; i < Count; ++i, ++it) {
    if (it == FRanges.end() || it->first != Offset + i * Length) return false;
  }
  FRanges.erase(first, it);
  return true;
}

Integer TBaseFile::FindHandle(Integer Handle) const {
  // The result is an index into FHandles, not a handle number, and it holds only until an earlier
  // entry is erased.
  if (FOpenCount == 0) return -1;
  for (size_t i = 0; i < FHandles.size(); ++i) {
    if (FHandles[i].HandleID == Handle) return static_cast<Integer>(i);
  }
  return -1;
}

Integer TBaseFile::RangeCount() {
  std::lock_guard<std::mutex> guard(FRangeListLock);
  return static_cast<Integer>(FRanges.size());
}

Integer CompareRangeStart(const TFileRange& Range, Int64 Offset) {
  return Range.Start < Offset ? -1 : Range.Start > Offset ? 1 : 0;
}

// ---- TMemoryFile ----

TMemoryFile::TMemoryFile(TStorageEngine& Engine) : TBaseFile(Engine) {}

TMemoryFile::~TMemoryFile() { SetCapacity(0); }

bool TMemoryFile::SetCapacity(Int64 N) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  // Capacity never shrinks partly: zero or less frees everything, and a size below the present
  // capacity changes nothing.
  if (N <= 0) {
    FChunks.clear();
    FCapacity = 0;
    return true;
  }
  if (N > kMemoryFileLimit) return false;
  // Rounds up to whole chunks: an exact multiple stays as it is, and one byte more takes another
  // chunk.
  const Int64 rounded = (N + kMemoryFileChunkSize - 1) / kMemoryFileChunkSize * kMemoryFileChunkSize;
  // The chunks are not cleared: no byte at or past the size is ever read, and a write past the size clears
  // the gap it leaves first (ZeroRange).
  while (static_cast<Int64>(FCapacity) < rounded) {
    // Plain new leaves the bytes unset, where make_unique would clear them. The capacity is raised
    // after the chunk is stored, so if an allocation throws it still matches the chunks held.
    FChunks.push_back(std::unique_ptr<Byte[]>(new Byte[kMemoryFileChunkSize]));
    FCapacity += kMemoryFileChunkSize;
  }
  return true;
}

Integer TMemoryFile::CreateFile() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  SetCapacity(0);
  return TBaseFile::CreateFile();
}

Integer TMemoryFile::Read(Integer Handle, void* Buffer, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  const Integer n = TBaseFile::Read(Handle, Buffer, Count);
  if (n <= 0) return n;
  // The base read has already moved the position past the n bytes, so the copy starts n bytes
  // before it.
  Int64 start = FHandles[FindHandle(Handle)].Position - n;
  Byte* out = static_cast<Byte*>(Buffer);
  Integer left = n;
  while (left > 0) {
    const size_t chunk = static_cast<size_t>(start / kMemoryFileChunkSize);
    const Integer at = static_cast<Integer>(start % kMemoryFileChunkSize);
    // A copy stops at the end of its chunk and goes on at the start of the next, since chunks are
    // not adjacent in memory.
    const Integer part = std::min(left, kMemoryFileChunkSize - at);
    std::memcpy(out, FChunks[chunk].get() + at, static_cast<size_t>(part));
    out += part;
    start += part;
    left -= part;
  }
  return n;
}

Integer TMemoryFile::Write(Integer Handle, const void* Buffer, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  const Integer i = FindHandle(Handle);
  if (i < 0 || Count < 0) return 0;
  if (Count == 0) {
    // A cut past the end makes the file longer: the new bytes read as zeros.
    const Int64 position = FHandles[i].Position;
    if (position > FSize) {
      if (position > FCapacity && !SetCapacity(position)) return -1;
      // Must come before the base write, which overwrites FSize and with it the start of the gap.
      ZeroRange(FSize, position);
    }
    TBaseFile::Write(Handle, Buffer, 0);
    // Truncating to 0 releases the memory; a larger size keeps its chunks.
    if (FSize == 0) SetCapacity(0);
    return 0;
  }
  const Int64 end = FHandles[i].Position + Count;
  // Room first, so a file that cannot grow is left exactly as it was.
  if (end > FCapacity && !SetCapacity(end)) return -1;
  // Bytes between the old end and the write position may hold data of an earlier, longer life of the file
  // (a truncate keeps the chunks): they must read as zeros.
  if (FHandles[i].Position > FSize) ZeroRange(FSize, FHandles[i].Position);
  TBaseFile::Write(Handle, Buffer, Count);
  // Worked out from end, because the base write has already moved the handle's position.
  Int64 start = end - Count;
  const Byte* in = static_cast<const Byte*>(Buffer);
  Integer left = Count;
  while (left > 0) {
    const size_t chunk = static_cast<size_t>(start / kMemoryFileChunkSize);
    const Integer at = static_cast<Integer>(start % kMemoryFileChunkSize);
    const Integer part = std::min(left, kMemoryFileChunkSize - at);
    std::memcpy(FChunks[chunk].get() + at, in, static_cast<size_t>(part));
    in += part;
    start += part;
    left -= part;
  }
  return Count;
}

void TMemoryFile::ZeroRange(Int64 From, Int64 To) {
  // Bytes beyond the capacity have no chunk to clear.
  To = std::min<Int64>(To, FCapacity);
  while (From < To) {
    const size_t chunk = static_cast<size_t>(From / kMemoryFileChunkSize);
    const Integer at = static_cast<Integer>(From % kMemoryFileChunkSize);
    const Int64 part = std::min<Int64>(To - From, kMemoryFileChunkSize - at);
    std::memset(FChunks[chunk].get() + at, 0, static_cast<size_t>(part));
    From += part;
  }
}

// ---- TPhysicalFile ----

TPhysicalFile::TPhysicalFile(TStorageEngine& Engine) : TBaseFile(Engine) {}

TPhysicalFile::~TPhysicalFile() {
  // The engine closes the file before it frees the object; this only guards against a handle left open.
  if (FHandle > 0) CloseOSFile(FHandle);
}

Int64 TPhysicalFile::GetSize() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  if (FHandle <= 0) return 0;
  // Measuring the size moves the system position to the end. FPosition records that, so a later
  // Seek to another place is really carried out. A failing seek returns -1 and leaves the position
  // unknown.
  FPosition = SeekOSFile(FHandle, kSeekEnd, 0);
  return FPosition;
}

Integer TPhysicalFile::CreateFile() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  if (FOpenCount == 0) {
    // The first user creates the file without sharing and empties one that already exists.
    const THandle h = CreateOSFile(FileName, Temporary, Hidden);
    if (h == INVALID_HANDLE_VALUE) return -FEngine.SaveOSError();
    FHandle = h;
    // -1 means the position is not known, and it makes the next Seek ask the system instead of
    // answering from FPosition.
    FPosition = -1;
    ReadOnly = false;
    ReadOnlyByAttribute = false;
  } else {
    // Another user has the file open through this object: empty it in place.
    FPosition = SeekOSFile(FHandle, kSeekBegin, 0);
    if (FPosition < 0 || !TruncateOSFile(FHandle)) return -FEngine.SaveOSError();
  }
  return TBaseFile::CreateFile();
}

Integer TPhysicalFile::OpenFile() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  // Only the first open reaches the system. Later users share its handle, and so the access and
  // sharing chosen then.
  if (FOpenCount == 0) {
    ReadOnlyByAttribute = false;
    // A file marked read-only never opens for writing, so one that does carries no such mark: the mark is
    // looked up only for a file to be read only, or one that would not open for writing.
    THandle h = ReadOnly ? INVALID_HANDLE_VALUE : OpenOSFile(FileName, false, Exclusive, Temporary, Hidden);
    if (h == INVALID_HANDLE_VALUE) {
      const Integer state = GetFileReadOnlyState(FileName);
      // A file that is missing or cannot be looked at ends the attempt here, with the system's
      // error kept for the caller.
      if (state < 0) return -FEngine.SaveOSError();
      if (state == 1) {
        ReadOnly = true;
        ReadOnlyByAttribute = true;
      }
      h = OpenOSFile(FileName, ReadOnly, Exclusive, Temporary, Hidden);
      if (h == INVALID_HANDLE_VALUE) {
        if (ReadOnly) return -FEngine.SaveOSError();
        // Last resort for a file without the read-only mark that still refuses writing. ReadOnly
        // is then set so that the caller can see what it got, while ReadOnlyByAttribute stays
        // false.
        h = OpenOSFile(FileName, true, Exclusive, Temporary, Hidden);
        if (h == INVALID_HANDLE_VALUE) return -FEngine.SaveOSError();
        ReadOnly = true;
      }
    }
    FHandle = h;
    FPosition = -1;
  }
  return TBaseFile::OpenFile();
}

void TPhysicalFile::CloseFile(Integer Handle) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  TBaseFile::CloseFile(Handle);
  // The system handle belongs to all users together and is closed with the last one. An unknown
  // handle leaves the count, and so the file, untouched.
  if (FOpenCount == 0 && FHandle > 0) {
    CloseOSFile(FHandle);
    FHandle = 0;
    FPosition = -1;
  }
}

Integer TPhysicalFile::RenameFile(const AnsiString& NewName) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  // The disk comes first: if the system refuses, FileName still names the file as it is.
  if (!RenameOSFile(FileName, NewName)) return -FEngine.SaveOSError();
  return TBaseFile::RenameFile(NewName);
}

Integer TPhysicalFile::DeleteFile() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  if (!DeleteOSFile(FileName)) return -FEngine.SaveOSError();
  return 0;
}

// A failing read, write or flush keeps the system's error as the engine's (SaveOSError) for the error the
// caller raises; a handle that is not open is an invalid handle.
Integer TPhysicalFile::Read(Integer Handle, void* Buffer, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  if (FindHandle(Handle) < 0 || FHandle <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const Integer done = ReadOSFile(FHandle, Buffer, Count);
  // After a failure the system position is uncertain, so it becomes unknown. An unknown position
  // stays unknown after a good read too, until a Seek or a ReadAt sets it.
  FPosition = done >= 0 && FPosition >= 0 ? FPosition + done : -1;
  if (done < 0) FEngine.SaveOSError();
  return done;
}

Integer TPhysicalFile::Write(Integer Handle, const void* Buffer, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  if (FindHandle(Handle) < 0 || FHandle <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (Count == 0) {
    // Cuts at the system position, so the caller must have done its Seek just before. The position
    // itself does not move, and FPosition stays right.
    if (TruncateOSFile(FHandle)) return 0;
    FEngine.SaveOSError();
    return -1;
  }
  const Integer done = WriteOSFile(FHandle, Buffer, Count);
  FPosition = done >= 0 && FPosition >= 0 ? FPosition + done : -1;
  if (done < 0) FEngine.SaveOSError();
  return done;
}

bool TPhysicalFile::Flush() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  if (FHandle <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (FlushOSFile(FHandle)) return true;
  FEngine.SaveOSError();
  return false;
}

Int64 TPhysicalFile::Seek(Integer Handle, Integer Origin, Int64 Offset) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  if (FindHandle(Handle) < 0 || FHandle <= 0) return 0;
  // Only this object moves the handle's position: a seek to where it stands, or the question where that is,
  // needs no call of the system (a unit written is seeked to, asked for and seeked to again).
  if (FPosition >= 0 && ((Origin == kSeekBegin && Offset == FPosition) || (Origin == kSeekCurrent && Offset == 0)))
    return FPosition;
  // The -1 of a failed seek serves both as the result and as the mark for an unknown position.
  FPosition = SeekOSFile(FHandle, Origin, Offset);
  return FPosition;
}

Integer TPhysicalFile::ReadAt(Integer Handle, Int64 Offset, void* Buffer, Integer Count) {
  // A position before the start is refused by the seek, which leaves the position where it was.
  if (Offset < 0) return TBaseFile::ReadAt(Handle, Offset, Buffer, Count);
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  if (FindHandle(Handle) < 0 || FHandle <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const Integer done = ReadOSFileAt(FHandle, Offset, Buffer, Count);
  // A plain Read that follows goes on after these bytes, as it would after a Seek and a Read.
  FPosition = done >= 0 ? Offset + done : -1;
  if (done < 0) FEngine.SaveOSError();
  return done;
}

bool TPhysicalFile::LockRange(Int64 Offset, Int64 Length) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  // These locks are held by the system and not in FRanges, so they also count against other
  // processes that have the file open.
  return FHandle > 0 && LockOSFileRange(FHandle, Offset, Length);
}

bool TPhysicalFile::LockRanges(Int64 Offset, Int64 Length, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  // Signs are checked before the casts, since a negative value would turn into a huge unsigned
  // one.
  return FHandle > 0 && Count >= 0 && Offset >= 0 && Length > 0 &&
         LockFileRanges(FHandle, static_cast<std::uint64_t>(Offset), static_cast<std::uint64_t>(Length),
                        static_cast<DWORD>(Count));
}

bool TPhysicalFile::UnlockRange(Int64 Offset, Int64 Length) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  return FHandle > 0 && UnlockOSFileRange(FHandle, Offset, Length);
}

bool TPhysicalFile::UnlockRanges(Int64 Offset, Int64 Length, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  return FHandle > 0 && Count >= 0 && Offset >= 0 && Length >= 0 &&
         UnlockFileRanges(FHandle, static_cast<std::uint64_t>(Offset), static_cast<std::uint64_t>(Length),
                          static_cast<DWORD>(Count));
}

// ---- TSpillFile ----

namespace {

// Memory held by all spill files together. It counts capacity in whole chunks, not file sizes, and
// is kept up to date by Account.
std::atomic<Int64> gSpillMemory{0};
std::atomic<Int64> gSpillFileSize{kSpillFileSize};
std::atomic<Int64> gSpillFilesSize{kSpillFilesSize};

// The same rounding as SetCapacity, so Write can tell beforehand how much memory a write would
// add.
Int64 WholeChunks(Int64 N) { return (N + kMemoryFileChunkSize - 1) / kMemoryFileChunkSize * kMemoryFileChunkSize; }

}  // namespace

TSpillFile::TSpillFile(TStorageEngine& Engine) : TMemoryFile(Engine) {}

TSpillFile::~TSpillFile() {
  DropDiskFile();
  // Freed here and not left to the base destructor, which does no accounting: the shared total
  // would keep counting this file's memory.
  SetCapacity(0);
  Account();
}

Int64 TSpillFile::MemoryInUse() { return gSpillMemory.load(); }

std::pair<Int64, Int64> TSpillFile::SetLimits(Int64 FileSize, Int64 FilesSize) {
  // Returns the former limits so that a caller can put them back. The two values are swapped one
  // after the other, not as a pair.
  return {gSpillFileSize.exchange(FileSize), gSpillFilesSize.exchange(FilesSize)};
}

void TSpillFile::Account() {
  const Int64 now = Capacity();
  // Adds only the change since the last call: from 2 chunks to 5 adds 3, and freeing them takes 5
  // off. Each change of capacity must be followed by this call.
  gSpillMemory += now - FAccounted;
  FAccounted = now;
}

void TSpillFile::DropDiskFile() {
  // With no disk file there is nothing to do, so this may be called in either state.
  if (FHandle <= 0) return;
  CloseOSFile(FHandle);
  DeleteOSFile(FDiskName);
  FHandle = 0;
  FDiskName.clear();
}

bool TSpillFile::Spill() {
  THandle h = INVALID_HANDLE_VALUE;
  AnsiString name;
  // Tries FileName, then FileName.1, FileName.2 and so on up to .1000. A file already there is
  // never overwritten, because CreateNewOSFile refuses it. Any other error gives up at once and
  // leaves the data in memory.
  for (Integer n = 0; h == INVALID_HANDLE_VALUE; ++n) {
    name = n == 0 ? FileName : FileName + "." + std::to_string(n);
    h = CreateNewOSFile(name, true, Hidden);
    if (h != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || n >= 1000) return false;
  }
  std::vector<Byte> chunk(kMemoryFileChunkSize);
  // The bytes go out through a handle of the memory file's own, whose position the reads move.
  const Integer own = TBaseFile::OpenFile();
  bool written = true;
  for (Int64 at = 0; at < FSize && written;) {
    // The base class is named so that the bytes come from the chunks, whatever state this object
    // is in.
    const Integer n = TMemoryFile::Read(own, chunk.data(), kMemoryFileChunkSize);
    written = n > 0 && WriteOSFile(h, chunk.data(), n) == n;
    at += n;
  }
  TBaseFile::CloseFile(own);
  // The chunks are still complete at this point, so after a failed copy the file simply goes on in
  // memory.
  if (!written) {
    FEngine.SaveOSError();
    CloseOSFile(h);
    DeleteOSFile(name);
    return false;
  }
  // A handle above 0 is what makes Read and Write use the disk, so it is set only once every byte
  // is out. Freeing the chunks leaves FSize and the positions alone, and open handles carry on
  // where they were.
  FHandle = h;
  FDiskName = name;
  SetCapacity(0);
  Account();
  return true;
}

Integer TSpillFile::CreateFile() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  // Made anew, it starts in memory again.
  DropDiskFile();
  const Integer r = TMemoryFile::CreateFile();
  Account();
  return r;
}

Integer TSpillFile::DeleteFile() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  DropDiskFile();
  SetCapacity(0);
  // Handles still open find an empty file that is back in memory.
  FSize = 0;
  Account();
  return 0;
}

Integer TSpillFile::Read(Integer Handle, void* Buffer, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  if (FHandle <= 0) return TMemoryFile::Read(Handle, Buffer, Count);
  const Integer i = FindHandle(Handle);
  if (i < 0 || Count <= 0) return 0;
  const Int64 pos = FHandles[i].Position;
  const Integer n = static_cast<Integer>(std::max<Int64>(0, std::min<Int64>(Count, FSize - pos)));
  if (n == 0) return 0;
  // One system handle serves all handles of the file, so the position is set again before each
  // read.
  const Integer done = SeekOSFile(FHandle, kSeekBegin, pos) < 0 ? -1 : ReadOSFile(FHandle, Buffer, n);
  if (done < 0) {
    FEngine.SaveOSError();
    return -1;
  }
  // Moves by what was really read, which can be less than n.
  FHandles[i].Position = pos + done;
  return done;
}

Integer TSpillFile::Write(Integer Handle, const void* Buffer, Integer Count) {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  const Integer i = FindHandle(Handle);
  if (i < 0 || Count < 0) return 0;
  if (FHandle <= 0) {
    const Int64 end = FHandles[i].Position + Count;
    const Int64 growth = end > Capacity() ? WholeChunks(end) - Capacity() : 0;
    // A write that needs no new chunk is not measured against the shared total, so memory used by
    // other files does not push it to disk. The limit for a single file applies either way.
    const bool fits =
        end <= gSpillFileSize.load() && (growth == 0 || gSpillMemory.load() + growth <= gSpillFilesSize.load());
    if (fits || !Spill()) {
      // A file that cannot move to disk stays in memory rather than fail.
      const Integer r = TMemoryFile::Write(Handle, Buffer, Count);
      Account();
      return r;
    }
  }
  // Taken only after Spill, which can move the entries of FHandles. From here on the file is on
  // disk.
  Int64& pos = FHandles[i].Position;
  if (SeekOSFile(FHandle, kSeekBegin, pos) < 0) {
    FEngine.SaveOSError();
    return -1;
  }
  if (Count == 0) {
    if (!TruncateOSFile(FHandle)) {
      FEngine.SaveOSError();
      return -1;
    }
    FSize = pos;
    return 0;
  }
  const Integer done = WriteOSFile(FHandle, Buffer, Count);
  if (done < 0) {
    FEngine.SaveOSError();
    return -1;
  }
  pos += done;
  // The size is kept here as well as on disk, because Read and Seek work from FSize.
  FSize = std::max(FSize, pos);
  return done;
}

bool TSpillFile::Flush() {
  std::lock_guard<std::recursive_mutex> guard(FAccessLock);
  // In memory there is nothing to flush, which counts as success.
  if (FHandle <= 0 || FlushOSFile(FHandle)) return true;
  FEngine.SaveOSError();
  return false;
}

// ---- Operating-system file routines ----

Integer GetFileReadOnlyState(const AnsiString& Name) {
  const DWORD attr = GetFileAttributesA(Name);
  // The last error stays as the system left it: a file that is there but cannot be looked at reports why,
  // not that it is missing.
  if (attr == INVALID_FILE_ATTRIBUTES) return -1;
  if ((attr & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // The attribute call succeeded for a directory and so left no error of its own; one is set for
    // the caller to report.
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return (attr & FILE_ATTRIBUTE_READONLY) != 0 ? 1 : 0;
}

THandle OpenOSFile(const AnsiString& Name, bool ReadOnly, bool Exclusive, bool Temporary, bool Hidden) {
  const DWORD access = ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // Exclusive means that no other open is allowed at all; otherwise others may read and write, and
  // the lock ranges keep them apart.
  const DWORD share = Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  return ValidOrInvalid(CreateFileA(Name, access, share, OPEN_EXISTING, AttributeFlags(Temporary, Hidden)));
}

THandle CreateOSFile(const AnsiString& Name, bool Temporary, bool Hidden) {
  return ValidOrInvalid(
      CreateFileA(Name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, AttributeFlags(Temporary, Hidden)));
}

THandle CreateNewOSFile(const AnsiString& Name, bool Temporary, bool Hidden) {
  return ValidOrInvalid(
      CreateFileA(Name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, AttributeFlags(Temporary, Hidden)));
}

bool CloseOSFile(THandle Handle) { return CloseHandle(Handle); }

bool DeleteOSFile(const AnsiString& Name) { return DeleteFileA(Name); }

bool RenameOSFile(const AnsiString& OldName, const AnsiString& NewName) { return MoveFileA(OldName, NewName); }

bool LockOSFileRange(THandle Handle, Int64 Offset, Int64 Length) {
  const auto o = static_cast<std::uint64_t>(Offset);
  const auto l = static_cast<std::uint64_t>(Length);
  // The system takes each 64-bit value as two halves, low first: offset 4294967301 is passed as 5
  // and 1.
  return LockFile(Handle, static_cast<DWORD>(o), static_cast<DWORD>(o >> 32), static_cast<DWORD>(l),
                  static_cast<DWORD>(l >> 32));
}

bool UnlockOSFileRange(THandle Handle, Int64 Offset, Int64 Length) {
  const auto o = static_cast<std::uint64_t>(Offset);
  const auto l = static_cast<std::uint64_t>(Length);
  return UnlockFile(Handle, static_cast<DWORD>(o), static_cast<DWORD>(o >> 32), static_cast<DWORD>(l),
                    static_cast<DWORD>(l >> 32));
}

Int64 SeekOSFile(THandle Handle, Integer Origin, Int64 Offset) {
  Int64 pos = 0;
  // An unknown origin becomes a question for the current position and moves nothing.
  if (Origin < kSeekBegin || Origin > kSeekEnd) Origin = kSeekCurrent, Offset = 0;
  if (!SetFilePointerEx(Handle, Offset, &pos, static_cast<DWORD>(Origin))) return -1;
  return pos;
}

Integer ReadOSFile(THandle Handle, void* Buffer, Integer Count) {
  // Refused before the cast, where -1 would become a request for 4294967295 bytes. A result of 0
  // from the read itself means the end of the file.
  if (Count < 0) return -1;
  DWORD done = 0;
  if (!ReadFile(Handle, Buffer, static_cast<DWORD>(Count), &done)) return -1;
  return static_cast<Integer>(done);
}

Integer ReadOSFileAt(THandle Handle, Int64 Offset, void* Buffer, Integer Count) {
  if (Count < 0) return -1;
  DWORD done = 0;
  // The offset goes along with the call, so no separate seek is needed.
  if (!ReadFileAt(Handle, Offset, Buffer, static_cast<DWORD>(Count), &done)) return -1;
  return static_cast<Integer>(done);
}

Integer WriteOSFile(THandle Handle, const void* Buffer, Integer Count) {
  if (Count < 0) return -1;
  DWORD done = 0;
  if (!WriteFile(Handle, Buffer, static_cast<DWORD>(Count), &done)) return -1;
  return static_cast<Integer>(done);
}

bool TruncateOSFile(THandle Handle) { return SetEndOfFile(Handle); }

bool FlushOSFile(THandle Handle) { return FlushFileBuffers(Handle); }

Integer FileAgeOnDisk(const AnsiString& Name) { return FileAge(Name); }

// FileAge gives -1 for a file it cannot find.
bool FileExistsOnDisk(const AnsiString& Name) { return FileAgeOnDisk(Name) != -1; }

void ListFileNames(TStrings* List, const AnsiString& Mask, bool WithExtensions) {
  List->Clear();
  TSearchRec sr;
  // Hidden and system files are not asked for, so only normal and read-only files come back.
  if (FindFirst(Mask, faReadOnly | faArchive, sr) == 0) {
    do {
      // Continue jumps to the loop's condition, so FindNext still moves on to the next entry.
      if ((sr.Attr & (faDirectory | faHidden | faSysFile)) != 0) continue;
      List->Add(WithExtensions ? sr.Name : StripFileExtension(sr.Name, ""));
    } while (FindNext(sr) == 0);
  }
  FindClose(sr);
}

Integer OSErrorCodeToEngineError(DWORD Error) {
  switch (Error) {
    case 2: case 3: return kFileNotFoundCode;
    case 4: return kTooManyFilesCode;
    // Several system errors share one engine code here. OSErrorText starts from the system's own
    // number and can still tell some of them apart.
    case 5: case 32: case 65: case 80: case 183: return kAccessDeniedCode;
    case 6: return kInvalidHandleCode;
    case 8: case 14: return kOutOfMemoryCode;
    case 15: return kInvalidDriveCode;
    case 17: return kFileMovedCode;
    default: return kUnknownOSErrorCode;
  }
}

// Reads the calling thread's last error, so it must come before any other system call that could
// replace it.
Integer OSErrorToEngineError() { return OSErrorCodeToEngineError(GetLastError()); }

AnsiString OSErrorText(DWORD Error) {
  switch (Error) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_WRITE_PROTECT: return "The media is write protected.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_LOCK_VIOLATION:
      return "The process cannot access the file because another process has locked a portion of the file.";
    case ERROR_HANDLE_EOF: return "Reached the end of the file.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    // An error without a text of its own still shows its number: 1234 gives "System error 1234."
    default: return "System error " + std::to_string(Error) + ".";
  }
}
