#include "platform/os/named_mutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/system_info.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr off_t kNameByte = 0;
constexpr off_t kOwnerByte = 1;
constexpr size_t kMaxFileName = 200;  // well inside NAME_MAX; longer names are shortened with a hash

// One byte-range OFD lock (or unlock) on fd; with wait, blocks until it is granted.
bool SetLock(int fd, short type, off_t byte, bool wait) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool IsBusy(int error) { return error == EAGAIN || error == EACCES; }

// The user's runtime folder, or "" with error set when there is no safe one.
std::string RuntimeFolder(DWORD& error) {
  struct stat st;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/' && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) return xdg;
  const std::string folder = "/tmp/zimra-" + std::to_string(geteuid());
  mkdir(folder.c_str(), 0700);
  // Anyone may make a name in /tmp first: use the folder only when it is ours and closed to others.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    error = ERROR_ACCESS_DENIED;
    return std::string();
  }
  return folder;
}

bool StartsWithNoCase(const AnsiString& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// The file of a name. Escaping every byte but letters, digits, '_' and '-' keeps the name from choosing a
// folder ('/', "..") and keeps distinct names distinct ('%' is escaped too).
std::string MutexPath(const AnsiString& name, DWORD& error) {
  AnsiString bare = name;
  if (StartsWithNoCase(bare, "local\\")) bare.erase(0, 6);
  else if (StartsWithNoCase(bare, "global\\")) bare.erase(0, 7);
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : bare) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  if (escaped.size() > kMaxFileName) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the whole name
    for (unsigned char c : bare) hash = (hash ^ c) * 1099511628211ull;
    std::string tail = "~";
    for (int shift = 60; shift >= 0; shift -= 4) tail += kHex[(hash >> shift) & 15];
    escaped = escaped.substr(0, kMaxFileName - tail.size()) + tail;
  }
  std::string folder = RuntimeFolder(error);
  if (folder.empty()) return folder;
  return folder + "/zimra-mutex-" + escaped;
}

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the file of a name and takes this process's hold on it (a read lock on byte 0). created tells
// whether nobody held the name before. Without create, a name nobody holds is ERROR_FILE_NOT_FOUND. With
// own, a creator takes the owner byte before it lets anyone else hold the name, so no waiter of another
// process can get in between.
DWORD HoldName(const std::string& path, bool create, bool own, int& fd, bool& created) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWinError(errno);
    const bool first = SetLock(fd, F_WRLCK, kNameByte, false);
    // A write lock held by another is only ever a creator about to turn it into a read lock, or a last
    // holder removing the file: the wait is short.
    if (!first && (!IsBusy(errno) || !SetLock(fd, F_RDLCK, kNameByte, true))) {
      DWORD error = ErrnoToWinError(errno);
      close(fd);
      return error;
    }
    // The last holder of a name removes its file while it holds the write lock; a hold taken on a removed
    // file holds nothing, so start again.
    if (!SameFile(fd, path)) {
      close(fd);
      continue;
    }
    if (first) {
      if (!create) {
        unlink(path.c_str());
        close(fd);
        return ERROR_FILE_NOT_FOUND;
      }
      // A new name: forget what an earlier holder that died left in the file (its abandoned mark). Only a
      // holder of the name takes the owner byte, and nobody else holds it now: the wait is for nothing.
      const char mark = 1;
      bool ok = ftruncate(fd, 0) == 0;
      if (ok && own) ok = SetLock(fd, F_WRLCK, kOwnerByte, true) && pwrite(fd, &mark, 1, 0) == 1;
      if (!ok || !SetLock(fd, F_RDLCK, kNameByte, false)) {
        DWORD error = ErrnoToWinError(errno);
        close(fd);
        return error;
      }
    }
    created = first;
    return ERROR_SUCCESS;
  }
  return ERROR_ACCESS_DENIED;
}

class TMutexState;

std::mutex gNamesLock;
std::map<std::string, std::weak_ptr<TMutexState>>& Names() {
  static std::map<std::string, std::weak_ptr<TMutexState>> names;
  return names;
}

// The mutexes the calling thread owns. When the thread ends, each is left abandoned, as on Windows: the next
// wait on it, in any thread or process, gets it with WAIT_ABANDONED instead of waiting for ever.
class TThreadOwnership {
 public:
  ~TThreadOwnership();
  void Add(TMutexState* state, std::weak_ptr<TMutexState> ref) {
    // Mutexes whose last handle closed while owned are gone: drop them so the list stays short.
    FStates.erase(std::remove_if(FStates.begin(), FStates.end(), [](const auto& e) { return e.second.expired(); }),
                  FStates.end());
    FStates.emplace_back(state, std::move(ref));
  }
  void Remove(const TMutexState* state) {
    FStates.erase(std::remove_if(FStates.begin(), FStates.end(), [&](const auto& e) { return e.first == state; }),
                  FStates.end());
  }

 private:
  std::vector<std::pair<TMutexState*, std::weak_ptr<TMutexState>>> FStates;
};

thread_local TThreadOwnership tOwned;

// One mutex as this process sees it: the file hold and the owner record, shared by all its handles here.
class TMutexState : public std::enable_shared_from_this<TMutexState> {
 public:
  // fd < 0 makes a mutex of this process alone.
  TMutexState(std::string path, int fd) : FPath(std::move(path)), FFd(fd), FPid(getpid()) {}

  ~TMutexState() {
    if (FFd < 0) return;
    if (FPid == getpid()) {
      std::lock_guard<std::mutex> guard(gNamesLock);
      auto it = Names().find(FPath);
      if (it != Names().end() && it->second.expired()) Names().erase(it);
      // No holder anywhere else: the name ends with us, and so does its file.
      if (SetLock(FFd, F_WRLCK, kNameByte, false)) unlink(FPath.c_str());
    }
    close(FFd);
  }

  bool OfThisProcess() const { return FPid == getpid(); }

  DWORD Acquire(DWORD milliseconds) {
    if (!OfThisProcess()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    const DWORD me = GetCurrentThreadId();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(FLock);
    if (FOwner == me) {
      ++FCount;
      return WAIT_OBJECT_0;
    }
    // First among this process's threads, then (one thread at a time) against the other processes.
    while (FOwner != 0 || FAcquiring) {
      if (milliseconds == INFINITE) {
        FChanged.wait(lock);
      } else if (FChanged.wait_until(lock, deadline) == std::cv_status::timeout && (FOwner != 0 || FAcquiring)) {
        return WAIT_TIMEOUT;
      }
    }
    if (FFd < 0) {
      TakeOwnership(me);
      const bool abandoned = FAbandoned;
      FAbandoned = false;
      return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }
    FAcquiring = true;
    lock.unlock();
    int got = LockOwnerByte(milliseconds, deadline);
    int savedErrno = errno;
    bool abandoned = false;
    if (got > 0) {
      char mark = 0;
      abandoned = pread(FFd, &mark, 1, 0) == 1 && mark == 1;
      mark = 1;
      if (pwrite(FFd, &mark, 1, 0) != 1) {
        // Without the mark only a later WAIT_ABANDONED is lost; the ownership itself stands.
      }
    }
    lock.lock();
    FAcquiring = false;
    if (got > 0) TakeOwnership(me);
    FChanged.notify_all();
    if (got < 0) {
      SetLastError(ErrnoToWinError(savedErrno));
      return WAIT_FAILED;
    }
    if (got == 0) return WAIT_TIMEOUT;
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  bool Release() {
    if (!OfThisProcess()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    std::lock_guard<std::mutex> guard(FLock);
    if (FOwner != GetCurrentThreadId()) {
      SetLastError(ERROR_NOT_OWNER);
      return false;
    }
    if (--FCount == 0) {
      if (FFd >= 0) {
        char mark = 0;
        if (pwrite(FFd, &mark, 1, 0) != 1) {
          // The lock still goes; a later owner may then see the mutex as abandoned.
        }
        SetLock(FFd, F_UNLCK, kOwnerByte, false);
      }
      FOwner = 0;
      tOwned.Remove(this);
      FChanged.notify_all();
    }
    return true;
  }

  // Called as the thread ends: what it still owns is given up, marked abandoned.
  void Abandon(DWORD thread) {
    if (!OfThisProcess()) return;
    std::lock_guard<std::mutex> guard(FLock);
    if (FOwner != thread) return;
    FOwner = 0;
    FCount = 0;
    if (FFd >= 0) {
      SetLock(FFd, F_UNLCK, kOwnerByte, false);  // the mark in the file stays 1
    } else {
      FAbandoned = true;
    }
    FChanged.notify_all();
  }

  // REQUIRES: nobody owns or is acquiring this mutex; for a named one, the owner byte is already locked.
  // For a creator: ownership that no other process could take first.
  void TakeInitialOwnership() {
    std::lock_guard<std::mutex> guard(FLock);
    TakeOwnership(GetCurrentThreadId());
  }

 private:
  // REQUIRES: FLock held, and me is the calling thread.
  void TakeOwnership(DWORD me) {
    FOwner = me;
    FCount = 1;
    tOwned.Add(this, weak_from_this());
  }

  // 1 when the owner byte is locked, 0 on timeout, -1 on error. Between processes there is no wait with
  // a timeout on a lock, so a finite wait polls, backing off to 20 ms.
  int LockOwnerByte(DWORD milliseconds, Clock::time_point deadline) {
    if (milliseconds == INFINITE) return SetLock(FFd, F_WRLCK, kOwnerByte, true) ? 1 : -1;
    int backoffMs = 1;
    for (;;) {
      if (SetLock(FFd, F_WRLCK, kOwnerByte, false)) return 1;
      if (!IsBusy(errno)) return -1;
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (remaining <= 0) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(backoffMs, remaining)));
      backoffMs = std::min(backoffMs * 2, 20);
    }
  }

  const std::string FPath;
  const int FFd;
  const pid_t FPid;
  std::mutex FLock;
  std::condition_variable FChanged;
  DWORD FOwner = 0;  // thread id, 0 = none in this process
  unsigned FCount = 0;
  bool FAcquiring = false;
  bool FAbandoned = false;  // of a mutex of this process alone; a named one keeps the mark in its file
};

TThreadOwnership::~TThreadOwnership() {
  const DWORD me = GetCurrentThreadId();
  for (auto& entry : FStates) {
    if (std::shared_ptr<TMutexState> state = entry.second.lock()) state->Abandon(me);
  }
}

class TMutexObject : public TKernelObject {
 public:
  explicit TMutexObject(std::shared_ptr<TMutexState> state) : FState(std::move(state)) {}
  DWORD Wait(DWORD milliseconds) override { return FState->Acquire(milliseconds); }
  TMutexState& State() { return *FState; }

 private:
  std::shared_ptr<TMutexState> FState;
};

// The state of a name in this process, made (and the name held) when there is none. The state is returned
// through out so that its last reference is never dropped under gNamesLock, which its destructor takes.
DWORD FindOrHold(const AnsiString& name, bool create, bool initialOwner, std::shared_ptr<TMutexState>& out,
                 bool& existed) {
  DWORD error = ERROR_SUCCESS;
  const std::string path = MutexPath(name, error);
  if (path.empty()) return error;
  std::lock_guard<std::mutex> guard(gNamesLock);
  auto it = Names().find(path);
  if (it != Names().end()) out = it->second.lock();
  if (out && out->OfThisProcess()) {
    existed = true;
    return ERROR_SUCCESS;
  }
  // Held only by a parent we were forked from, or not at all: this process takes its own hold. (A state
  // inherited over fork closes only its descriptor when dropped, so dropping it here is safe.)
  out.reset();
  int fd = -1;
  bool created = false;
  error = HoldName(path, create, initialOwner, fd, created);
  if (error != ERROR_SUCCESS) return error;
  out = std::make_shared<TMutexState>(path, fd);
  Names()[path] = out;
  existed = !created;
  // Others in this process find the state only under gNamesLock, so nobody can take it first.
  if (created && initialOwner) out->TakeInitialOwnership();
  return ERROR_SUCCESS;
}

}  // namespace

THandle CreateMutex(bool initialOwner, const AnsiString& name) {
  if (name.empty()) {
    auto state = std::make_shared<TMutexState>(std::string(), -1);
    if (initialOwner) state->TakeInitialOwnership();
    THandle handle = RegisterHandle(std::make_shared<TMutexObject>(state));
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  std::shared_ptr<TMutexState> state;
  bool existed = false;
  DWORD error = FindOrHold(name, true, initialOwner, state, existed);
  if (error != ERROR_SUCCESS) {
    state.reset();  // outside gNamesLock
    SetLastError(error);
    return 0;
  }
  THandle handle = RegisterHandle(std::make_shared<TMutexObject>(std::move(state)));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

THandle OpenMutex(DWORD, bool, const AnsiString& name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<TMutexState> state;
  bool existed = false;
  DWORD error = FindOrHold(name, false, false, state, existed);
  if (error != ERROR_SUCCESS) {
    state.reset();  // outside gNamesLock
    SetLastError(error);
    return 0;
  }
  THandle handle = RegisterHandle(std::make_shared<TMutexObject>(std::move(state)));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

bool ReleaseMutex(THandle mutex) {
  std::shared_ptr<TMutexObject> object = LookupHandleAs<TMutexObject>(mutex);
  return object && object->State().Release();
}

TInstanceMutex::TInstanceMutex(const AnsiString& name) {
  const THandle other = OpenMutex(MUTEX_ALL_ACCESS, false, name);
  if (other != 0) {
    CloseHandle(other);
    return;
  }
  FHandle = CreateMutex(false, name);
}

TInstanceMutex::~TInstanceMutex() {
  if (FHandle == 0) return;
  ReleaseMutex(FHandle);
  CloseHandle(FHandle);
}
