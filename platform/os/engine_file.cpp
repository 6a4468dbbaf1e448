// One piece for the engine's file calls: every call goes through the handle's file object, the table of
// byte-range locks and the share modes, all kept in this file's anonymous namespace.
#include "platform/os/engine_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/file_mapping.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/text_codec.h"

namespace {

using UInt64 = std::uint64_t;
using UInt128 = unsigned __int128;

// The last byte a host lock can name (off_t is 64-bit signed).
constexpr Int64 kHostLastByte = INT64_MAX;

// A range as the caller gave it to LockFile, kept exactly for matching UnlockFile.
struct TLockRange {
  UInt64 Offset;
  UInt64 Length;
};

// Inclusive host byte span of a non-empty range, clamped to the host's last byte.
struct THostSpan {
  Int64 First;
  Int64 Last;
};

THostSpan HostSpan(UInt64 offset, UInt128 length) {
  const UInt128 last = static_cast<UInt128>(offset) + length - 1;
  THostSpan span;
  span.First = offset > static_cast<UInt64>(kHostLastByte) ? kHostLastByte : static_cast<Int64>(offset);
  span.Last = last > static_cast<UInt128>(kHostLastByte) ? kHostLastByte : static_cast<Int64>(last);
  return span;
}

// The ranges locked through one handle, exactly as LockFile was given them. The non-empty ones never overlap
// (LockFile refuses that); they are kept as runs, each a number of ranges of one length lying end to end, in an
// ordered map by the run's first offset. A table's record locks (one byte each, next to each other) make one
// run however many there are, and locking, unlocking and the overlap test cost the logarithm of the number of
// runs. No run ends where another of the same length begins: such runs are joined. In offset order the runs'
// ends and host spans ascend too, so the runs that can share a host byte with a span are its neighbours.
// Empty ranges lock nothing and are only counted.
class TLockTable {
 public:
  bool Overlaps(const TLockRange& r) const {
    if (r.Length == 0 || FRuns.empty()) return false;
    const auto next = FRuns.upper_bound(r.Offset);
    if (next != FRuns.end() && static_cast<UInt128>(next->first) < static_cast<UInt128>(r.Offset) + r.Length)
      return true;
    return next != FRuns.begin() && End(*std::prev(next)) > r.Offset;
  }

  // Count ranges of r.Length bytes, the first at r.Offset and each starting where the one before ends.
  // REQUIRES: none of them overlaps a held range (Overlaps of their whole span is false).
  void Add(const TLockRange& r, UInt64 Count = 1) {
    if (r.Length == 0) {
      FEmpty[r.Offset] += Count;
      return;
    }
    auto next = FRuns.upper_bound(r.Offset);
    const UInt128 end = static_cast<UInt128>(r.Offset) + static_cast<UInt128>(r.Length) * Count;
    const bool joinsNext = next != FRuns.end() && next->second.Length == r.Length && end == next->first;
    if (next != FRuns.begin()) {
      const auto prior = std::prev(next);
      if (prior->second.Length == r.Length && End(*prior) == r.Offset) {
        prior->second.Count += Count;
        if (joinsNext) {
          prior->second.Count += next->second.Count;
          FRuns.erase(next);
        }
        return;
      }
    }
    TRun run{r.Length, Count};
    if (joinsNext) {
      run.Count += next->second.Count;
      next = FRuns.erase(next);
    }
    FRuns.emplace_hint(next, r.Offset, run);
  }

  // Whether Count ranges of Length bytes, the first at Offset and each starting where the one before ends,
  // are all held exactly so.
  bool HoldsRun(UInt64 Offset, UInt64 Length, UInt64 Count) const {
    if (Length == 0) {
      const auto it = FEmpty.find(Offset);
      return it != FEmpty.end() && it->second >= Count;
    }
    const auto run = Containing(Offset);
    if (run == FRuns.end() || run->second.Length != Length || (Offset - run->first) % Length != 0) return false;
    // Runs of one length never touch, so a sequence of held ranges lies in one run.
    return static_cast<UInt128>(Offset) + static_cast<UInt128>(Length) * Count <= End(*run);
  }

  // REQUIRES: HoldsRun(Offset, Length, Count).
  void RemoveRun(UInt64 Offset, UInt64 Length, UInt64 Count) {
    if (Length == 0) {
      auto it = FEmpty.find(Offset);
      if ((it->second -= Count) == 0) FEmpty.erase(it);
      return;
    }
    auto run = Containing(Offset);
    const UInt64 before = (Offset - run->first) / Length;
    const UInt64 after = run->second.Count - before - Count;
    if (after > 0) FRuns.emplace_hint(std::next(run), Offset + Length * Count, TRun{Length, after});
    if (before > 0) {
      run->second.Count = before;
    } else {
      FRuns.erase(run);
    }
  }

  // The host spans of the runs still held that share a host byte with Span, in ascending order. Distinct
  // ranges share host bytes only where they are clamped onto the host's last byte.
  std::vector<THostSpan> HostSpansMeeting(const THostSpan& Span) const {
    std::vector<THostSpan> met;
    const auto next = FRuns.lower_bound(static_cast<UInt64>(Span.First));
    for (auto it = next; it != FRuns.begin();) {
      --it;
      const THostSpan s = HostSpan(it->first, static_cast<UInt128>(it->second.Length) * it->second.Count);
      if (s.Last < Span.First) break;
      met.insert(met.begin(), s);
    }
    for (auto it = next; it != FRuns.end(); ++it) {
      const THostSpan s = HostSpan(it->first, static_cast<UInt128>(it->second.Length) * it->second.Count);
      if (s.First > Span.Last) break;
      met.push_back(s);
    }
    return met;
  }

  void Clear() {
    FRuns.clear();
    FEmpty.clear();
  }

 private:
  struct TRun {
    UInt64 Length;  // of each range
    UInt64 Count;   // ranges, end to end
  };
  using TRuns = std::map<UInt64, TRun>;

  static UInt128 End(const TRuns::value_type& Run) {
    return static_cast<UInt128>(Run.first) + static_cast<UInt128>(Run.second.Length) * Run.second.Count;
  }
  // The run holding byte Offset, or end().
  TRuns::const_iterator Containing(UInt64 Offset) const {
    auto it = FRuns.upper_bound(Offset);
    if (it == FRuns.begin()) return FRuns.end();
    --it;
    return End(*it) > Offset ? it : FRuns.end();
  }
  TRuns::iterator Containing(UInt64 Offset) {
    auto it = FRuns.upper_bound(Offset);
    if (it == FRuns.begin()) return FRuns.end();
    --it;
    return End(*it) > Offset ? it : FRuns.end();
  }

  TRuns FRuns;
  std::map<UInt64, UInt64> FEmpty;  // offset -> how many empty ranges
};

struct flock HostFlock(short type, THostSpan span) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = span.First;
  // Length 0 means "to the host's end". It is used only for the one span whose count does not fit in off_t
  // (byte 0 through the last byte), where it names exactly that span.
  fl.l_len = span.First == 0 && span.Last == kHostLastByte ? 0 : span.Last - span.First + 1;
  return fl;
}

DWORD HostError(int error) {
  switch (error) {
    case EFBIG: return ERROR_DISK_FULL;  // past the largest file the host allows
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    default: return ErrnoToWinError(error);
  }
}

std::string ParentOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::string BaseName(const std::string& host) {
  const size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

// ENOENT stands for a missing file when its folder exists, and for a missing path otherwise.
DWORD PathError(int error, const std::string& host) {
  if (error != ENOENT) return HostError(error);
  struct stat st;
  return stat(ParentOf(host).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                       : ERROR_PATH_NOT_FOUND;
}

// The error for a name Windows would refuse, or 0. Characters are stepped whole, so a trail byte such as
// 0x7C in ポ is not taken for '|'.
DWORD NameError(const AnsiString& name) {
  if (name.empty()) return ERROR_PATH_NOT_FOUND;
  for (size_t i = 0; i < name.size(); i += CharLengthAt(name, i)) {
    if (IsLeadByte(name[i])) continue;
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || std::strchr("*?\"<>|", c) != nullptr || (c == ':' && i != 1)) return ERROR_INVALID_NAME;
  }
  return 0;
}

// The last component of a Windows name as written ("" when it ends with a separator).
AnsiString LastComponent(const AnsiString& name) {
  size_t start = 0;
  for (size_t i = 0; i < name.size(); i += CharLengthAt(name, i)) {
    if (name[i] == '\\' || name[i] == '/' || (name[i] == ':' && i == 1)) start = i + 1;
  }
  return name.substr(start);
}

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

THandle FailHandle(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

bool SharesReadWrite(DWORD share) {
  return (share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == (FILE_SHARE_READ | FILE_SHARE_WRITE);
}

// One open of a file. The descriptor is opened for writing whenever the file allows it, whatever access the
// caller asked for, because a host write lock needs one; the access the caller asked for is checked here.
class TEngineFile final : public TKernelObject {
 public:
  ~TEngineFile() override {
    if (Fd >= 0) ::close(Fd);
  }

  bool Close() override {
    std::lock_guard<std::mutex> guard(Lock);
    if (Fd < 0) return true;
    if (DeleteOnClose) {
      struct stat st;
      if (stat(HostName.c_str(), &st) == 0 && st.st_dev == Dev && st.st_ino == Ino && unlink(HostName.c_str()) == 0) {
        file_mappings::Forget(Dev, Ino);
      }
    }
    if (Mapping == nullptr) file_mappings::NoteReads(Dev, Ino, SystemReads);
    Mapping.reset();
    Locks.Clear();
    // Closing the only descriptor of the open file description releases its flock and byte-range locks.
    const int rc = ::close(Fd);
    const int error = errno;
    Fd = -1;
    if (rc != 0 && error != EINTR) return Fail(HostError(error));
    return true;
  }

  // True when a handle other than this one holds a lock on a byte of [offset, offset + count).
  bool LockedByOthers(Int64 offset, DWORD count) const {
    struct flock fl = HostFlock(F_WRLCK, HostSpan(static_cast<UInt64>(offset), count));
    if (fcntl(Fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
  }

  std::mutex Lock;  // serialises the calls on this handle
  int Fd = -1;
  DWORD Access = 0;
  // Opened without sharing: no other handle has the file open, so no other handle holds a lock on it.
  bool Unshared = false;
  // Every lock on the file, through any handle, lies at or beyond this offset (the users' own protocol):
  // a transfer that ends at or below it meets no lock.
  UInt64 LockFloor = 0;
  bool HostWritable = true;
  bool DeleteOnClose = false;
  std::string HostName;
  dev_t Dev = 0;
  ino_t Ino = 0;
  Int64 Position = 0;
  TLockTable Locks;  // the ranges locked through this handle
  // Reads served from the file's mapping once the process reads the file often (file_mapping.h).
  std::shared_ptr<TFileMapping> Mapping;
  unsigned SystemReads = 0;  // reads made through the system while the handle had no mapping
  bool MappingWanted = false;  // the process reads the file often: the next read maps it
  bool MappingRefused = false;  // the file cannot be mapped
};

// The file object of a handle, locked; null with the last error set when the handle is not an open file.
// The files a thread used last, by handle. A handle is never given out twice, so the object kept for it is the
// handle's own for good (once closed it is seen closed), and a call on it skips the lookup in the process's
// table of handles (its lock, its search and the type test).
class TRecentFiles {
 public:
  std::shared_ptr<TEngineFile> Find(THandle h) {
    for (size_t i = 0; i < kSlots; ++i) {
      if (handles_[i] == h && files_[i]) return files_[i];
    }
    std::shared_ptr<TEngineFile> file = LookupHandleAs<TEngineFile>(h);
    if (file) {
      handles_[next_] = h;
      files_[next_] = file;
      next_ = (next_ + 1) % kSlots;
    }
    return file;
  }

 private:
  static constexpr size_t kSlots = 4;
  THandle handles_[kSlots] = {};
  std::shared_ptr<TEngineFile> files_[kSlots];
  size_t next_ = 0;
};

thread_local TRecentFiles tRecentFiles;
thread_local int tNoLinkScopes = 0;

class TFileAccess {
 public:
  explicit TFileAccess(THandle h) : file_(tRecentFiles.Find(h)) {
    if (!file_) return;
    guard_ = std::unique_lock<std::mutex>(file_->Lock);
    if (file_->Fd < 0) {  // closed by another thread meanwhile
      guard_.unlock();
      file_.reset();
      SetLastError(ERROR_INVALID_HANDLE);
    }
  }
  TEngineFile* operator->() const { return file_.get(); }
  explicit operator bool() const { return file_ != nullptr; }

 private:
  std::shared_ptr<TEngineFile> file_;
  std::unique_lock<std::mutex> guard_;
};

// Opens an existing file, for writing when the host allows it (see TEngineFile).
int OpenExisting(const std::string& host, bool needRead, bool needWrite, int extra, bool* writable) {
  *writable = true;
  int fd = open(host.c_str(), O_RDWR | extra);
  if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM && errno != ETXTBSY)) return fd;
  if (needWrite && needRead) return -1;
  *writable = needWrite;
  return open(host.c_str(), (needWrite ? O_WRONLY : O_RDONLY) | extra);
}

// Moves the position of a handle; a target above limit fails without moving.
bool MovePointer(THandle h, Int64 distance, DWORD method, Int64 limit, Int64* target) {
  TFileAccess file(h);
  if (!file) return false;
  Int64 base = 0;
  switch (method) {
    case FILE_BEGIN: break;
    case FILE_CURRENT: base = file->Position; break;
    case FILE_END: {
      struct stat st;
      if (fstat(file->Fd, &st) != 0) return Fail(HostError(errno));
      base = st.st_size;
      break;
    }
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  Int64 to = 0;
  if (__builtin_add_overflow(base, distance, &to)) return Fail(ERROR_INVALID_PARAMETER);
  if (to < 0) return Fail(ERROR_NEGATIVE_SEEK);
  if (to > limit) return Fail(ERROR_INVALID_PARAMETER);
  file->Position = to;
  if (target != nullptr) *target = to;
  return true;
}

// Opens a regular file for the sharing check of DeleteFileA and MoveFileA: an exclusive flock that fails
// while any handle has the file open. Returns the descriptor holding it, -1 when the check cannot be made (no
// permission to open), or -2 when the file is open.
int TakeExclusiveOpen(const std::string& host) {
  const int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -2;
  }
  return fd;
}

}  // namespace

TNoLinkScope::TNoLinkScope() { ++tNoLinkScopes; }
TNoLinkScope::~TNoLinkScope() { --tNoLinkScopes; }

THandle CreateFileA(const AnsiString& name, DWORD access, DWORD share, DWORD creation, DWORD flagsAndAttributes) {
  if (DWORD bad = NameError(name)) return FailHandle(bad);
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) return FailHandle(ERROR_INVALID_PARAMETER);
  const bool wantRead = (access & GENERIC_READ) != 0;
  const bool wantWrite = (access & GENERIC_WRITE) != 0;
  if (creation == TRUNCATE_EXISTING && !wantWrite) return FailHandle(ERROR_INVALID_PARAMETER);
  const bool truncates = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
  const bool creates = creation == CREATE_NEW || creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
  // An existing file is opened by its name as written, which is what HostPath finds when that name exists;
  // only a name missing so is looked for as HostPath looks for it (a name differing in case).
  bool resolved = creates;
  std::string host = resolved ? HostPath(name) : HostPathAsWritten(name);
  const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  // O_CREAT with O_EXCL never follows a link; O_NOFOLLOW keeps the open of an existing name from doing so
  // (it fails with ELOOP, which reads as access denied).
  const int extra = O_CLOEXEC | O_NOCTTY | ((flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) != 0 ? O_DSYNC : 0) |
                    (tNoLinkScopes > 0 ? O_NOFOLLOW : 0);

  // Another process may delete or rename the name between our open and our flock; then open it again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = -1;
    bool existed = false;
    bool writable = true;
    if (creates) {
      fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | extra, mode);
      if (fd < 0 && errno != EEXIST) return FailHandle(PathError(errno, host));
      if (fd < 0 && creation == CREATE_NEW) return FailHandle(ERROR_FILE_EXISTS);
    }
    if (fd < 0) {
      existed = true;
      fd = OpenExisting(host, wantRead, wantWrite || truncates, extra, &writable);
      if (fd < 0) {
        if ((errno == ENOENT || errno == ENOTDIR) && !resolved) {
          resolved = true;
          host = HostPath(name);
          continue;
        }
        if (errno == ENOENT && creates) continue;  // deleted since our create found it
        return FailHandle(PathError(errno, host));
      }
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      const int error = errno;
      ::close(fd);
      return FailHandle(HostError(error));
    }
    if (S_ISDIR(st.st_mode) || (existed && (wantWrite || truncates) && (st.st_mode & S_IWUSR) == 0)) {
      ::close(fd);
      return FailHandle(ERROR_ACCESS_DENIED);
    }
    // A handle without read or write access takes part in no sharing check, whatever it shares.
    if (access != 0) {
      if (flock(fd, (SharesReadWrite(share) ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return FailHandle(error == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : HostError(error));
      }
    }
    struct stat now;
    if (stat(host.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    // Only now, with the sharing check passed, may an existing file lose its data.
    if (existed && truncates) {
      if (ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return FailHandle(HostError(error));
      }
      file_mappings::SetLength(st.st_dev, st.st_ino, 0);
    }
    if ((flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) != 0) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    auto file = std::make_shared<TEngineFile>();
    file->Fd = fd;
    file->Access = access;
    file->Unshared = access != 0 && !SharesReadWrite(share);
    file->HostWritable = writable;
    file->DeleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    file->HostName = host;
    file->Dev = st.st_dev;
    file->Ino = st.st_ino;
    if ((access & GENERIC_READ) != 0 && S_ISREG(st.st_mode)) {
      file->Mapping = file_mappings::Find(st.st_dev, st.st_ino, file->MappingWanted);
    } else {
      file->MappingRefused = true;
    }
    const THandle handle = RegisterHandle(std::move(file));
    SetLastError(existed && (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                   : ERROR_SUCCESS);
    return handle;
  }
  return FailHandle(ERROR_SHARING_VIOLATION);
}

namespace {

// A read of count bytes at the handle's position out of the file's mapping, the mapping made first when the
// process has read the file often enough: false when the mapping does not serve it (the read then goes to the
// system, which also tells where the file ends).
bool ReadMapped(TEngineFile& file, char* buf, DWORD count) {
  const UInt64 end = static_cast<UInt64>(file.Position) + count;
  if (file.Mapping == nullptr || file.Mapping->Reserved() < end) {
    if (file.MappingRefused) return false;
    if (!file.MappingWanted && file.SystemReads + 1 < file_mappings::kReadsBeforeMapping) return false;
    if (file.Mapping == nullptr) file_mappings::NoteReads(file.Dev, file.Ino, file.SystemReads);
    file.SystemReads = 0;
    std::shared_ptr<TFileMapping> mapping = file_mappings::Obtain(file.Fd, file.Dev, file.Ino, end);
    if (mapping == nullptr) {
      file.MappingRefused = file.Mapping == nullptr;
      return false;
    }
    file.Mapping = std::move(mapping);
  }
  if (!file.Mapping->Read(static_cast<UInt64>(file.Position), buf, count)) return false;
  file.Position += count;
  return true;
}

// ReadFile and WriteFile: count bytes at the handle's position, which then moves past what was moved. A read
// stops at the end of the file; a write that moves fewer bytes than asked (a full disk) is a failure, with
// *done saying how many did move.
bool Transfer(THandle h, char* buf, DWORD count, DWORD* done, bool write, const Int64* at = nullptr) {
  if (done != nullptr) *done = 0;
  TFileAccess file(h);
  if (!file) return false;
  if (at != nullptr) {
    if (*at < 0) return Fail(ERROR_NEGATIVE_SEEK);
    file->Position = *at;
  }
  if ((file->Access & (write ? GENERIC_WRITE : GENERIC_READ)) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (count == 0) return true;
  if (buf == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const bool belowLocks = static_cast<UInt64>(file->Position) + count <= file->LockFloor;
  if (!file->Unshared && !belowLocks && file->LockedByOthers(file->Position, count)) {
    return Fail(ERROR_LOCK_VIOLATION);
  }
  if (!write && ReadMapped(*file.operator->(), buf, count)) {
    if (done != nullptr) *done = count;
    return true;
  }
  DWORD total = 0;
  int error = 0;
  while (total < count) {
    const off_t at = file->Position + total;
    const ssize_t n = write ? pwrite(file->Fd, buf + total, count - total, at)
                            : pread(file->Fd, buf + total, count - total, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) {
      if (write) error = ENOSPC;
      break;
    }
    total += static_cast<DWORD>(n);
  }
  if (total > 0 && file->Mapping != nullptr) file->Mapping->NoteLength(static_cast<UInt64>(file->Position) + total);
  if (!write) ++file->SystemReads;
  file->Position += total;
  if (done != nullptr) *done = total;
  return error == 0 ? true : Fail(HostError(error));
}

}  // namespace

bool ReadFile(THandle h, void* buf, DWORD count, DWORD* done) {
  return Transfer(h, static_cast<char*>(buf), count, done, false);
}

bool ReadFileAt(THandle h, Int64 offset, void* buf, DWORD count, DWORD* done) {
  return Transfer(h, static_cast<char*>(buf), count, done, false, &offset);
}

bool WriteFile(THandle h, const void* buf, DWORD count, DWORD* done) {
  // Transfer only reads from buf when it writes.
  return Transfer(h, const_cast<char*>(static_cast<const char*>(buf)), count, done, true);
}

DWORD SetFilePointer(THandle h, LONG low, LONG* high, DWORD method) {
  Int64 distance = low;  // sign-extended when there is no high part
  Int64 limit = 0xFFFFFFFF;
  if (high != nullptr) {
    distance = static_cast<Int64>((static_cast<UInt64>(static_cast<DWORD>(*high)) << 32) | static_cast<DWORD>(low));
    limit = INT64_MAX;
  }
  Int64 to = 0;
  if (!MovePointer(h, distance, method, limit, &to)) return INVALID_SET_FILE_POINTER;
  if (high != nullptr) *high = static_cast<LONG>(static_cast<UInt64>(to) >> 32);
  // A low part of 0xFFFFFFFF is a valid position: callers tell it from a failure by the last error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(to);
}

bool SetFilePointerEx(THandle h, Int64 distance, Int64* newPos, DWORD method) {
  return MovePointer(h, distance, method, INT64_MAX, newPos);
}

bool SetEndOfFile(THandle h) {
  TFileAccess file(h);
  if (!file) return false;
  if ((file->Access & GENERIC_WRITE) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (ftruncate(file->Fd, file->Position) != 0) return Fail(HostError(errno));
  file_mappings::SetLength(file->Dev, file->Ino, static_cast<UInt64>(file->Position));
  return true;
}

bool FlushFileBuffers(THandle h) {
  TFileAccess file(h);
  if (!file) return false;
  if ((file->Access & GENERIC_WRITE) == 0) return Fail(ERROR_ACCESS_DENIED);
  // EINVAL: a special file (a device) that has nothing to write back.
  if (fsync(file->Fd) != 0 && errno != EINVAL) return Fail(HostError(errno));
  return true;
}

bool GetFileSizeEx(THandle h, Int64* size) {
  TFileAccess file(h);
  if (!file) return false;
  const UInt64 generation = file->Mapping != nullptr ? file->Mapping->Generation() : 0;
  struct stat st;
  if (fstat(file->Fd, &st) != 0) return Fail(HostError(errno));
  // The size the system gives is where the mapping's reads end, also when another process cut the file.
  if (file->Mapping != nullptr) file->Mapping->ObserveLength(static_cast<UInt64>(st.st_size), generation);
  if (size != nullptr) *size = st.st_size;
  return true;
}

DWORD GetFileSize(THandle h, DWORD* high) {
  Int64 size = 0;
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (high != nullptr) *high = static_cast<DWORD>(static_cast<UInt64>(size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

bool LockFile(THandle h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
  const TLockRange range{(static_cast<UInt64>(offsetHigh) << 32) | offsetLow,
                         (static_cast<UInt64>(lengthHigh) << 32) | lengthLow};
  TFileAccess file(h);
  if (!file) return false;
  if ((file->Access & (GENERIC_READ | GENERIC_WRITE)) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (range.Length > 0) {
    // The host merges the locks of one description instead of refusing them, so the handle's own ranges
    // are checked here.
    if (file->Locks.Overlaps(range)) return Fail(ERROR_LOCK_VIOLATION);
    struct flock fl = HostFlock(file->HostWritable ? F_WRLCK : F_RDLCK, HostSpan(range.Offset, range.Length));
    if (fcntl(file->Fd, F_OFD_SETLK, &fl) != 0) {
      const int error = errno;
      return Fail(error == EAGAIN || error == EACCES ? ERROR_LOCK_VIOLATION : HostError(error));
    }
  }
  file->Locks.Add(range);
  return true;
}

bool SetLockFloor(THandle h, UInt64 floor) {
  TFileAccess file(h);
  if (!file) return false;
  file->LockFloor = floor;
  return true;
}

bool LockFileRanges(THandle h, UInt64 offset, UInt64 length, DWORD count) {
  TFileAccess file(h);
  if (!file) return false;
  if ((file->Access & (GENERIC_READ | GENERIC_WRITE)) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (count == 0) return true;
  const UInt128 total = static_cast<UInt128>(length) * count;
  if (length > 0) {
    // Every range must lie inside the 64-bit offsets, as LockFile can name it.
    if (static_cast<UInt128>(offset) + total - 1 > UINT64_MAX) return Fail(ERROR_INVALID_PARAMETER);
    const TLockRange span{offset, static_cast<UInt64>(total)};
    if (file->Locks.Overlaps(span)) return Fail(ERROR_LOCK_VIOLATION);
    struct flock fl = HostFlock(file->HostWritable ? F_WRLCK : F_RDLCK, HostSpan(offset, total));
    if (fcntl(file->Fd, F_OFD_SETLK, &fl) != 0) {
      const int error = errno;
      return Fail(error == EAGAIN || error == EACCES ? ERROR_LOCK_VIOLATION : HostError(error));
    }
  }
  file->Locks.Add(TLockRange{offset, length}, count);
  return true;
}

bool UnlockFileRanges(THandle h, UInt64 offset, UInt64 length, DWORD count) {
  TFileAccess file(h);
  if (!file) return false;
  if (count == 0) return true;
  // The ranges must lie inside the 64-bit offsets, as each of them does when it was locked.
  if (length > 0 && static_cast<UInt128>(offset) + static_cast<UInt128>(length) * count - 1 > UINT64_MAX) {
    return Fail(ERROR_NOT_LOCKED);
  }
  if (!file->Locks.HoldsRun(offset, length, count)) return Fail(ERROR_NOT_LOCKED);
  file->Locks.RemoveRun(offset, length, count);
  if (length == 0) return true;

  // Release the run's host bytes except those another range of this handle still covers: ranges past the
  // host's last byte are clamped onto it, so distinct ranges can share host bytes.
  const THostSpan span = HostSpan(offset, static_cast<UInt128>(length) * count);
  Int64 from = span.First;
  bool covered = false;
  std::vector<THostSpan> release;
  for (const THostSpan& k : file->Locks.HostSpansMeeting(span)) {
    if (k.Last < from) continue;
    if (k.First > from) release.push_back({from, k.First - 1});
    if (k.Last >= span.Last) {
      covered = true;
      break;
    }
    from = k.Last + 1;
  }
  if (!covered) release.push_back({from, span.Last});
  for (const THostSpan& piece : release) {
    struct flock fl = HostFlock(F_UNLCK, piece);
    if (fcntl(file->Fd, F_OFD_SETLK, &fl) != 0) return Fail(HostError(errno));
  }
  return true;
}

bool UnlockFile(THandle h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
  return UnlockFileRanges(h, (static_cast<UInt64>(offsetHigh) << 32) | offsetLow,
                          (static_cast<UInt64>(lengthHigh) << 32) | lengthLow, 1);
}

bool MoveFileA(const AnsiString& oldName, const AnsiString& newName) {
  if (DWORD bad = NameError(oldName)) return Fail(bad);
  if (DWORD bad = NameError(newName)) return Fail(bad);
  const std::string from = HostPath(oldName);
  std::string to = HostPath(newName);
  struct stat src;
  if (lstat(from.c_str(), &src) != 0) return Fail(PathError(errno, from));
  bool respell = false;
  struct stat dst;
  if (lstat(to.c_str(), &dst) == 0) {
    if (dst.st_dev != src.st_dev || dst.st_ino != src.st_ino) return Fail(ERROR_ALREADY_EXISTS);
    // The new name differs from the old only in case, so HostPath found the file itself: rename it to the
    // spelling asked for.
    const AnsiString last = LastComponent(newName);
    if (!last.empty()) to = ParentOf(to) + "/" + Cp932ToUtf8(last);
    if (to == from) return true;
    respell = true;
  }
  int fd = -1;
  if (S_ISREG(src.st_mode)) {
    fd = TakeExclusiveOpen(from);
    if (fd == -2) return Fail(ERROR_SHARING_VIOLATION);
  }
  int rc = respell ? rename(from.c_str(), to.c_str())
                   : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && !respell && errno == EINVAL) rc = rename(from.c_str(), to.c_str());  // no RENAME_NOREPLACE here
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (rc == 0) return true;
  if (error == EEXIST || error == ENOTEMPTY) return Fail(ERROR_ALREADY_EXISTS);
  if (error == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);  // the source exists: the new folder is missing
  return Fail(HostError(error));
}

bool DeleteFileA(const AnsiString& name) {
  if (DWORD bad = NameError(name)) return Fail(bad);
  const std::string host = HostPath(name);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return Fail(PathError(errno, host));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return Fail(ERROR_ACCESS_DENIED);
  int fd = -1;
  if (S_ISREG(st.st_mode)) {
    fd = TakeExclusiveOpen(host);
    if (fd == -2) return Fail(ERROR_SHARING_VIOLATION);
  }
  const int rc = unlink(host.c_str());
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (rc == 0 && S_ISREG(st.st_mode)) file_mappings::Forget(st.st_dev, st.st_ino);
  return rc == 0 ? true : Fail(PathError(error, host));
}

DWORD GetFileAttributesA(const AnsiString& name) {
  if (DWORD bad = NameError(name)) {
    SetLastError(bad);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::string host = HostPath(name);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(PathError(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  const std::string base = BaseName(host);
  if (base.size() > 1 && base[0] == '.' && base != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes;
}

bool SetFileAttributesA(const AnsiString& name, DWORD attributes) {
  if (DWORD bad = NameError(name)) return Fail(bad);
  const std::string host = HostPath(name);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return Fail(PathError(errno, host));
  // As on Windows, read-only does not stop files being made in a folder: folders keep their permissions.
  if (S_ISDIR(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (mode != (st.st_mode & 07777) && chmod(host.c_str(), mode) != 0) return Fail(HostError(errno));
  return true;
}

bool SetOwnerOnlyAccess(const AnsiString& name) {
  if (DWORD bad = NameError(name)) return Fail(bad);
  const std::string host = HostPath(name);
  const mode_t mode = S_IRUSR | S_IWUSR;
  const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  if (fd >= 0) {
    // The process's umask may have taken more than the others' bits.
    const bool done = fchmod(fd, mode) == 0;
    const int error = errno;
    close(fd);
    return done || Fail(HostError(error));
  }
  if (errno != EEXIST) return Fail(PathError(errno, host));
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return Fail(PathError(errno, host));
  if (!S_ISREG(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if ((st.st_mode & 07777) != mode && chmod(host.c_str(), mode) != 0) return Fail(HostError(errno));
  return true;
}
