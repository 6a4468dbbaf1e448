#include "platform/os/file_mapping.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// ---- The copy out of a mapping, and the bus error of a page the file no longer holds ----

// What the calling thread is copying out of a mapping: a bus error inside those bytes ends the copy instead of
// the process.
struct TCopyGuard {
  sigjmp_buf Jump;
  const char* From;
  std::size_t Count;
  volatile sig_atomic_t Active;
};

__attribute__((tls_model("initial-exec"))) thread_local TCopyGuard tCopyGuard;

struct sigaction gPreviousBusAction;
std::once_flag gBusHandlerInstalled;

void OnBusError(int Signal, siginfo_t* Info, void* Context) {
  TCopyGuard& guard = tCopyGuard;
  const char* at = static_cast<const char*>(Info->si_addr);
  if (guard.Active && at >= guard.From && at < guard.From + guard.Count) {
    guard.Active = 0;
    siglongjmp(guard.Jump, 1);
  }
  // Not a copy of ours: what the process did before.
  if ((gPreviousBusAction.sa_flags & SA_SIGINFO) != 0 && gPreviousBusAction.sa_sigaction != nullptr) {
    gPreviousBusAction.sa_sigaction(Signal, Info, Context);
    return;
  }
  if (gPreviousBusAction.sa_handler != SIG_DFL && gPreviousBusAction.sa_handler != SIG_IGN &&
      gPreviousBusAction.sa_handler != nullptr) {
    gPreviousBusAction.sa_handler(Signal);
    return;
  }
  signal(SIGBUS, SIG_DFL);
  raise(SIGBUS);
}

void InstallBusHandler() {
  std::call_once(gBusHandlerInstalled, [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = &OnBusError;
    sigemptyset(&action.sa_mask);
    // Not deferred: the copy leaves the handler by a jump that does not restore the signal mask.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &action, &gPreviousBusAction);
  });
}

// Copies Count bytes, false when the file no longer held a page of them.
__attribute__((noinline)) bool CopyGuarded(void* To, const char* From, std::size_t Count) {
  TCopyGuard& guard = tCopyGuard;
  if (sigsetjmp(guard.Jump, 0) != 0) return false;
  guard.From = From;
  guard.Count = Count;
  guard.Active = 1;
  std::memcpy(To, From, Count);
  guard.Active = 0;
  return true;
}

std::atomic<std::uint64_t> gMappedReads{0};

// ---- Which files are mapped ----

constexpr std::uint64_t kMinimumReserve = std::uint64_t{64} << 20;
// Mappings kept for later opens after their last handle closed, and for how long.
constexpr std::size_t kIdleMappingsKept = 32;
constexpr auto kIdleMappingLife = std::chrono::seconds(60);
// Files whose reads are counted before they are mapped.
constexpr std::size_t kCountedFiles = 512;

// The local file systems, whose page cache every handle and process on the machine shares: a mapping there
// sees what a read would. Network and user-space file systems keep the system's reads.
bool IsLocalFileSystem(long Type) {
  switch (static_cast<unsigned long>(Type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlayfs
    case 0x2FC12FC1:  // zfs
    case 0xCA451A4E:  // bcachefs
    case 0x3153464A:  // jfs
      return true;
    default:
      return false;
  }
}

std::uint64_t PageRoundUp(std::uint64_t Size) {
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return (Size + page - 1) / page * page;
}

class TMappingRegistry {
 public:
  std::shared_ptr<TFileMapping> Find(dev_t Device, ino_t Inode, bool& Hot) {
    std::lock_guard<std::mutex> guard(FLock);
    Hot = false;
    auto it = FFiles.find({Device, Inode});
    if (it == FFiles.end()) return nullptr;
    it->second.LastUse = Clock::now();
    Hot = it->second.Reads >= file_mappings::kReadsBeforeMapping;
    return it->second.Mapping;
  }

  std::shared_ptr<TFileMapping> Obtain(int Descriptor, dev_t Device, ino_t Inode, std::uint64_t Wanted) {
    std::lock_guard<std::mutex> guard(FLock);
    TFile& file = FFiles[{Device, Inode}];
    file.LastUse = Clock::now();
    if (file.Mapping != nullptr && file.Mapping->Reserved() >= Wanted) return file.Mapping;
    if (file.Refused) return nullptr;
    std::shared_ptr<TFileMapping> made = Make(Descriptor, Device, Inode, Wanted);
    if (made == nullptr) {
      file.Refused = true;
      return nullptr;
    }
    file.Mapping = made;
    Trim();
    return made;
  }

  void NoteReads(dev_t Device, ino_t Inode, unsigned Reads) {
    if (Reads == 0) return;
    std::lock_guard<std::mutex> guard(FLock);
    TFile& file = FFiles[{Device, Inode}];
    file.LastUse = Clock::now();
    file.Reads = std::min<unsigned>(file.Reads + Reads, 1u << 30);
    Trim();
  }

  void SetLength(dev_t Device, ino_t Inode, std::uint64_t Size) {
    std::shared_ptr<TFileMapping> mapping;
    {
      std::lock_guard<std::mutex> guard(FLock);
      auto it = FFiles.find({Device, Inode});
      if (it == FFiles.end()) return;
      mapping = it->second.Mapping;
    }
    if (mapping != nullptr) mapping->SetLength(Size);
  }

  void Forget(dev_t Device, ino_t Inode) {
    std::lock_guard<std::mutex> guard(FLock);
    FFiles.erase({Device, Inode});
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct TFile {
    std::shared_ptr<TFileMapping> Mapping;
    unsigned Reads = 0;
    bool Refused = false;  // not a file the process can map
    Clock::time_point LastUse;
  };
  using TKey = std::pair<dev_t, ino_t>;

  bool IsLocalDevice(int Descriptor, dev_t Device) {
    auto it = FLocalDevices.find(Device);
    if (it != FLocalDevices.end()) return it->second;
    struct statfs fs;
    if (fstatfs(Descriptor, &fs) != 0) return false;
    const bool local = IsLocalFileSystem(static_cast<long>(fs.f_type));
    FLocalDevices.emplace(Device, local);
    return local;
  }

  // The mapping is made from a descriptor of its own, closed at once: the mapping then holds the file, but
  // not the open of any handle, whose share lock and byte-range locks go when the handle closes.
  std::shared_ptr<TFileMapping> Make(int Descriptor, dev_t Device, ino_t Inode, std::uint64_t Wanted) {
    if (!IsLocalDevice(Descriptor, Device)) return nullptr;
    char name[48];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", Descriptor);
    const int own = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (own < 0) return nullptr;
    struct stat st;
    if (fstat(own, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != Device || st.st_ino != Inode) {
      ::close(own);
      return nullptr;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t reserve = PageRoundUp(std::max({kMinimumReserve, size * 2, Wanted * 2}));
    void* base = mmap(nullptr, reserve, PROT_READ, MAP_SHARED, own, 0);
    ::close(own);
    if (base == MAP_FAILED) return nullptr;
    InstallBusHandler();
    return std::make_shared<TFileMapping>(static_cast<const char*>(base), reserve, size);
  }

  // Lets go of what no handle uses: mappings idle too long or beyond the number kept, and counts beyond theirs.
  void Trim() {
    const Clock::time_point now = Clock::now();
    std::vector<std::pair<Clock::time_point, TKey>> idle;
    std::vector<std::pair<Clock::time_point, TKey>> counted;
    for (auto it = FFiles.begin(); it != FFiles.end();) {
      const bool unused = it->second.Mapping == nullptr || it->second.Mapping.use_count() == 1;
      if (unused && now - it->second.LastUse > kIdleMappingLife) {
        it = FFiles.erase(it);
        continue;
      }
      if (it->second.Mapping != nullptr && unused) idle.emplace_back(it->second.LastUse, it->first);
      if (it->second.Mapping == nullptr) counted.emplace_back(it->second.LastUse, it->first);
      ++it;
    }
    auto dropOldest = [this](std::vector<std::pair<Clock::time_point, TKey>>& Files, std::size_t Kept) {
      if (Files.size() <= Kept) return;
      std::sort(Files.begin(), Files.end());
      for (std::size_t i = 0; i + Kept < Files.size(); ++i) FFiles.erase(Files[i].second);
    };
    dropOldest(idle, kIdleMappingsKept);
    dropOldest(counted, kCountedFiles);
  }

  std::mutex FLock;
  std::map<TKey, TFile> FFiles;
  std::map<dev_t, bool> FLocalDevices;
};

TMappingRegistry& Registry() {
  static TMappingRegistry* registry = new TMappingRegistry;  // lives as long as the mappings it hands out
  return *registry;
}

}  // namespace

// ---- TFileMapping ----

TFileMapping::TFileMapping(const char* Base, std::uint64_t Reserved, std::uint64_t Length)
    : FBase(Base), FReserved(Reserved), FLength(std::min(Length, Reserved)) {}

TFileMapping::~TFileMapping() { munmap(const_cast<char*>(FBase), FReserved); }

bool TFileMapping::Read(std::uint64_t Offset, void* Buffer, std::size_t Count) {
  const std::uint64_t length = FLength.load(std::memory_order_acquire);
  if (Offset > length || Count > length - Offset) return false;
  if (!CopyGuarded(Buffer, FBase + Offset, Count)) {
    // Another process cut the file: nothing more is served until the length is learnt again.
    SetLength(0);
    return false;
  }
  gMappedReads.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void TFileMapping::NoteLength(std::uint64_t End) {
  End = std::min(End, FReserved);
  if (End <= FLength.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(FUpdate);
  if (End > FLength.load(std::memory_order_relaxed)) FLength.store(End, std::memory_order_release);
}

void TFileMapping::SetLength(std::uint64_t Size) {
  std::lock_guard<std::mutex> guard(FUpdate);
  FGeneration.fetch_add(1, std::memory_order_acq_rel);
  FLength.store(std::min(Size, FReserved), std::memory_order_release);
}

void TFileMapping::ObserveLength(std::uint64_t Size, std::uint64_t Generation) {
  std::lock_guard<std::mutex> guard(FUpdate);
  if (FGeneration.load(std::memory_order_relaxed) != Generation) return;
  FLength.store(std::min(Size, FReserved), std::memory_order_release);
}

// ---- The registry ----

namespace file_mappings {

std::shared_ptr<TFileMapping> Find(dev_t Device, ino_t Inode, bool& Hot) { return Registry().Find(Device, Inode, Hot); }

std::shared_ptr<TFileMapping> Obtain(int Descriptor, dev_t Device, ino_t Inode, std::uint64_t Wanted) {
  return Registry().Obtain(Descriptor, Device, Inode, Wanted);
}

void NoteReads(dev_t Device, ino_t Inode, unsigned Reads) { Registry().NoteReads(Device, Inode, Reads); }

void SetLength(dev_t Device, ino_t Inode, std::uint64_t Size) { Registry().SetLength(Device, Inode, Size); }

void Forget(dev_t Device, ino_t Inode) { Registry().Forget(Device, Inode); }

std::uint64_t MappedReads() { return gMappedReads.load(std::memory_order_relaxed); }

}  // namespace file_mappings
