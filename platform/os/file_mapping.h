// Reads of the engine's files served from memory: a file that a process reads often gets one read-only shared
// mapping, which every handle on it in the process uses in place of a system call for each read. The mapping
// sees what the file holds as the system's page cache does, the writes of every handle and process included,
// and is made from a descriptor of its own, so that it holds none of the handles' share locks or byte-range
// locks. It serves only the bytes known to be in the file; a read past them, or one that the file no longer
// holds because another process cut it short (the system's bus error), is left to the system's read. The
// mappings are kept by file (device and inode) for later opens, a few of them after their last handle closed.
// Every call may be made from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

// One file's mapping. Its address range is reserved beyond the file's end, so that the file can grow into it;
// Length says how much of it the file is known to hold.
class TFileMapping {
 public:
  TFileMapping(const char* Base, std::uint64_t Reserved, std::uint64_t Length);
  ~TFileMapping();
  TFileMapping(const TFileMapping&) = delete;
  TFileMapping& operator=(const TFileMapping&) = delete;

  // Copies Count bytes from Offset into Buffer when the file is known to hold them all: true when they were
  // copied, false when nothing was (past the known end, or the file no longer holds them).
  bool Read(std::uint64_t Offset, void* Buffer, std::size_t Count);

  // The file holds at least End bytes: a read or a write reached there.
  void NoteLength(std::uint64_t End);
  // The file holds exactly Size bytes now: it was cut or set to that size through this process.
  void SetLength(std::uint64_t Size);
  // The file held Size bytes when the system was asked (Generation taken before asking): taken unless the
  // length was set in between.
  void ObserveLength(std::uint64_t Size, std::uint64_t Generation);
  std::uint64_t Generation() const { return FGeneration.load(std::memory_order_acquire); }

  std::uint64_t Reserved() const { return FReserved; }

 private:
  const char* const FBase;
  const std::uint64_t FReserved;
  std::atomic<std::uint64_t> FLength;
  std::atomic<std::uint64_t> FGeneration{0};
  std::mutex FUpdate;  // orders the updates of the length; reads take none
};

namespace file_mappings {

// Reads of a file through the system before the process maps it: a file read once or twice (a probe, a
// header) is not worth a mapping.
constexpr unsigned kReadsBeforeMapping = 16;

// For a handle just opened on the file: its mapping when the process made one, else null; Hot tells whether
// the process has read the file often enough that the handle's next read should make one.
std::shared_ptr<TFileMapping> Find(dev_t Device, ino_t Inode, bool& Hot);

// The file's mapping, made from the file open on Descriptor when there is none yet or the one there does not
// reach Wanted bytes: null where the file cannot be mapped (not a regular file, not on a local file system, not
// readable, or the system refuses).
std::shared_ptr<TFileMapping> Obtain(int Descriptor, dev_t Device, ino_t Inode, std::uint64_t Wanted);

// A handle closes, having read the file Reads times through the system.
void NoteReads(dev_t Device, ino_t Inode, unsigned Reads);

// The file is exactly Size bytes now (cut or emptied through this process).
void SetLength(dev_t Device, ino_t Inode, std::uint64_t Size);

// The file is gone from its folder: its mapping is let go once no handle uses it.
void Forget(dev_t Device, ino_t Inode);

// How many reads the mappings have served in this process, for tests and measurements.
std::uint64_t MappedReads();

}  // namespace file_mappings
