/*
 * Builds Windows-style locks, events and the version query on the C++ standard library and uname.
 * An event lives in a shared object behind a handle: creation registers it, and setting or
 * resetting looks it up by type and keeps a reference while working on it. Signallers and waiters
 * meet in one flag guarded by the object's mutex, with a condition variable to wake sleepers. The
 * version query passes the kernel's release text through the number parser.
 */
#include "platform/os/engine_system.h"

#include <sys/utsname.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>

void InitializeCriticalSection(CRITICAL_SECTION& section) {
  section.Mutex = std::make_unique<std::recursive_mutex>();
}

void EnterCriticalSection(CRITICAL_SECTION& section) { section.Mutex->lock(); }

void LeaveCriticalSection(CRITICAL_SECTION& section) { section.Mutex->unlock(); }

void DeleteCriticalSection(CRITICAL_SECTION& section) { section.Mutex.reset(); }

namespace {

class TEventObject : public TKernelObject {
 public:
  TEventObject(bool manualReset, bool initialState) : FManualReset(manualReset), FSignalled(initialState) {}

  void Set() {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FSignalled = true;
    }
    // One wake-up is enough for an automatic event, since the first waiter through clears the flag
    // again.
    if (FManualReset) FChanged.notify_all();
    else FChanged.notify_one();
  }

  void Reset() {
    std::lock_guard<std::mutex> guard(FLock);
    FSignalled = false;
  }

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> guard(FLock);
    // Tested under the lock before sleeping and after each wake-up, so an earlier signal is not
    // missed, a spurious wake-up is ignored, and a zero timeout simply polls.
    const auto signalled = [this] { return FSignalled; };
    if (milliseconds == INFINITE) {
      FChanged.wait(guard, signalled);
    } else if (!FChanged.wait_for(guard, std::chrono::milliseconds(milliseconds), signalled)) {
      return WAIT_TIMEOUT;
    }
    // Cleared before the lock is released, so two waiters cannot both take one signal.
    if (!FManualReset) FSignalled = false;
    return WAIT_OBJECT_0;
  }

 private:
  const bool FManualReset;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FSignalled;
};

}  // namespace

THandle CreateEvent(bool manualReset, bool initialState) {
  return RegisterHandle(std::make_shared<TEventObject>(manualReset, initialState));
}

bool SetEvent(THandle event) {
  std::shared_ptr<TEventObject> object = LookupHandleAs<TEventObject>(event);
  if (!object) return false;
  object->Set();
  return true;
}

bool ResetEvent(THandle event) {
  std::shared_ptr<TEventObject> object = LookupHandleAs<TEventObject>(event);
  if (!object) return false;
  object->Reset();
  return true;
}

bool ParseReleaseNumbers(const AnsiString& release, DWORD& major, DWORD& minor, DWORD& build) {
  major = minor = build = 0;
  if (release.empty() || release[0] < '0' || release[0] > '9') return false;
  DWORD* parts[3] = {&major, &minor, &build};
  size_t i = 0;
  for (DWORD* part : parts) {
    if (i >= release.size() || release[i] < '0' || release[i] > '9') break;
    DWORD value = 0;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
      // A number too long for 32 bits keeps its largest value rather than wrapping to a small one.
      const DWORD digit = static_cast<DWORD>(release[i] - '0');
      // With value 429496729, digit 5 still fits and gives 4294967295; digit 6 lowers the limit to
      // 429496728, so the value saturates and stays there.
      value = value > (0xFFFFFFFFu - digit) / 10 ? 0xFFFFFFFFu : value * 10 + digit;
      ++i;
    }
    *part = value;
    if (i >= release.size() || release[i] != '.') break;
    ++i;
  }
  return true;
}

bool GetVersionEx(OSVERSIONINFO& info) {
  utsname names{};
  if (uname(&names) != 0) {
    SetLastError(ErrnoToWinError(errno));
    return false;
  }
  // From here a failure leaves a zeroed record; a failed uname leaves the caller's values
  // untouched.
  info = OSVERSIONINFO();
  if (!ParseReleaseNumbers(names.release, info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  return true;
}
