#include "db/storage/system_services.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "db/storage/engine_error.h"
#include "platform/os/system_info.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"

namespace {

constexpr Word kErrorOutOfMemory = 11016;

// The handler call running on this thread, named by its timer's call lock; a timer asked to stop from inside
// its own handler must not wait for that handler.
thread_local const std::mutex* tRunningTimerCall = nullptr;

}  // namespace

// --- Locks and events ---

TRTLCriticalSection* NewLock() { return new TRTLCriticalSection(); }

void InitializeLock(TRTLCriticalSection* lock) { InitializeCriticalSection(*lock); }

void EnterLock(TRTLCriticalSection* lock) { EnterCriticalSection(*lock); }

void LeaveLock(TRTLCriticalSection* lock) { LeaveCriticalSection(*lock); }

void DeleteLock(TRTLCriticalSection* lock) { DeleteCriticalSection(*lock); }

void FreeLock(TRTLCriticalSection*& lock) {
  delete lock;
  lock = nullptr;
}

THandle NewManualEvent() { return CreateEvent(true, false); }

void SignalEvent(THandle event) { SetEvent(event); }

void ClearEvent(THandle event) { ResetEvent(event); }

Integer WaitForHandle(THandle handle, DWORD milliseconds) {
  switch (WaitForSingleObject(handle, milliseconds)) {
    case WAIT_OBJECT_0: return kWaitSignalled;
    case WAIT_ABANDONED: return kWaitAbandoned;
    case WAIT_TIMEOUT: return kWaitTimedOut;
    default: return kWaitFailed;
  }
}

void CloseAndClearHandle(THandle& handle) {
  if (handle != 0) CloseHandle(handle);
  handle = 0;
}

// --- System facts ---

AnsiString GetCurrentFolder() { return GetCurrentDir(); }

AnsiString GetTempFolder() { return GetTempPath(); }

AnsiString GetMachineName() { return GetComputerName(); }

DWORD GetProcessNumber() { return GetCurrentProcessId(); }

DWORD GetThreadNumber() { return GetCurrentThreadId(); }

Currency OSVersionNumber(DWORD major, DWORD minor) {
  // Joining the two numbers as a text would read a minor version 10 as .1, below 9; as numbers they keep
  // their order.
  const Int64 shownMinor = minor > 99 ? 99 : minor;
  return Currency{static_cast<Int64>(major) * 10000 + shownMinor * 100};
}

Currency GetOSVersion() {
  OSVERSIONINFO info;
  if (!GetVersionEx(info)) return Currency{};
  return OSVersionNumber(info.dwMajorVersion, info.dwMinorVersion);
}

DWORD GetOSPlatform() {
  OSVERSIONINFO info;
  return GetVersionEx(info) ? info.dwPlatformId : 0;
}

DWORD GetTickCounter() { return GetTickCount(); }

DWORD TicksBetween(DWORD start, DWORD finish) { return finish - start; }

TDateTime CurrentUtcDateTime() {
  SYSTEMTIME now;
  GetSystemTime(now);
  return EncodeDateTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                        now.wMilliseconds);
}

AnsiString NewGuidText() {
  TGUID guid;
  if (CreateGUID(guid) != S_OK) throw EOSError(rtl_msg::SUnkOSError, 0);
  return GUIDToString(guid);
}

// --- Memory blocks ---

void ResizeBlock(Integer newSize, void*& block, Integer& blockSize, bool allowShrink) {
  if (newSize <= 0) {
    if (blockSize > 0) std::free(block);
    block = nullptr;
    blockSize = 0;
    return;
  }
  if (newSize == blockSize || (newSize < blockSize && !allowShrink)) return;
  void* grown = blockSize == 0 ? std::malloc(static_cast<size_t>(newSize))
                               : std::realloc(block, static_cast<size_t>(newSize));
  if (grown == nullptr) {
    RaiseEngineError(kErrorOutOfMemory,
                     "There is insufficient operating system memory available for the current operation");
  }
  if (newSize > blockSize) {
    std::memset(static_cast<char*>(grown) + blockSize, 0, static_cast<size_t>(newSize - blockSize));
  }
  block = grown;
  blockSize = newSize;
}

void ReleaseBlock(void*& block) {
  if (block != nullptr) std::free(block);
  block = nullptr;
}

// --- TSafeObject ---

const char* const kSafeObjectMarker = "ROVADA-ENG";

namespace {

// Live objects by handle and by address; one lock for both.
struct TSafeObjectTable {
  std::mutex Lock;
  std::map<LongWord, TSafeObject*> ByHandle;
  std::unordered_map<const void*, LongWord> ByAddress;
  LongWord LastHandle = 0;
};

TSafeObjectTable& SafeObjects() {
  static TSafeObjectTable* table = new TSafeObjectTable();  // never destroyed: objects may outlive statics
  return *table;
}

}  // namespace

TSafeObject::TSafeObject() {
  const size_t length = std::strlen(kSafeObjectMarker);
  FMarker[0] = static_cast<char>(length);
  std::memcpy(FMarker + 1, kSafeObjectMarker, length);
  TSafeObjectTable& table = SafeObjects();
  std::lock_guard<std::mutex> guard(table.Lock);
  // A new number each time; after going round, numbers still in use are skipped.
  do {
    ++table.LastHandle;
  } while (table.LastHandle == 0 || table.ByHandle.count(table.LastHandle) != 0);
  FHandle = table.LastHandle;
  table.ByHandle[FHandle] = this;
  table.ByAddress[this] = FHandle;
}

TSafeObject::~TSafeObject() {
  {
    TSafeObjectTable& table = SafeObjects();
    std::lock_guard<std::mutex> guard(table.Lock);
    table.ByHandle.erase(FHandle);
    table.ByAddress.erase(this);
  }
  FMarker[0] = 0;
}

bool TSafeObject::IsValid() const {
  const size_t length = std::strlen(kSafeObjectMarker);
  return static_cast<size_t>(static_cast<unsigned char>(FMarker[0])) == length &&
         std::memcmp(FMarker + 1, kSafeObjectMarker, length) == 0;
}

TSafeObject* TSafeObject::FindHandle(LongWord handle) {
  if (handle == 0) return nullptr;
  TSafeObjectTable& table = SafeObjects();
  std::lock_guard<std::mutex> guard(table.Lock);
  const auto it = table.ByHandle.find(handle);
  return it != table.ByHandle.end() && it->second->IsValid() ? it->second : nullptr;
}

bool TSafeObject::IsLiveObject(const void* object) {
  if (object == nullptr) return false;
  TSafeObjectTable& table = SafeObjects();
  std::lock_guard<std::mutex> guard(table.Lock);
  return table.ByAddress.count(object) != 0;
}

// --- TTimerThread ---

std::shared_ptr<TTimerThread> TTimerThread::Start(TThreadTimer* timer, LongWord interval,
                                                  std::shared_ptr<std::mutex> callLock) {
  std::shared_ptr<TTimerThread> thread(new TTimerThread(timer, interval, std::move(callLock)));
  // The running thread holds a reference of its own, so a thread let go from inside its handler frees
  // itself when it ends. It starts once FThread is set, which Stop reads.
  std::lock_guard<std::mutex> started(thread->FStartLock);
  thread->FThread = std::thread([self = thread] {
    { std::lock_guard<std::mutex> wait(self->FStartLock); }
    self->Execute();
  });
  return thread;
}

TTimerThread::TTimerThread(TThreadTimer* timer, LongWord interval, std::shared_ptr<std::mutex> callLock)
    : FTimer(timer), FInterval(interval), FCallLock(std::move(callLock)), FEvent(NewManualEvent()) {}

TTimerThread::~TTimerThread() {
  if (FThread.joinable()) FThread.detach();
  CloseAndClearHandle(FEvent);
}

void TTimerThread::Execute() {
  while (!FTerminated) {
    const Integer result = WaitForHandle(FEvent, FInterval);
    ClearEvent(FEvent);
    if (result != kWaitTimedOut) break;
    std::lock_guard<std::mutex> call(*FCallLock);
    if (FTerminated) break;
    tRunningTimerCall = FCallLock.get();
    try {
      FTimer->DoTimer();
    } catch (...) {
      // An exception must not end the process from a background thread; the timer stops firing instead.
      FTerminated = true;
    }
    tRunningTimerCall = nullptr;
  }
}

void TTimerThread::Stop() {
  FTerminated = true;
  SignalEvent(FEvent);
  if (!FThread.joinable()) return;
  // Inside a handler of the same timer (on this thread or on an older one of its threads) the call lock is
  // held, which this thread would wait for before it could see that it was stopped: let it end by itself.
  if (FThread.get_id() == std::this_thread::get_id() || tRunningTimerCall == FCallLock.get()) FThread.detach();
  else FThread.join();
}

// --- TThreadTimer ---

TThreadTimer::TThreadTimer() = default;

TThreadTimer::~TThreadTimer() {
  FEnabled = false;
  UpdateTimer();
}

void TThreadTimer::SetInterval(LongWord interval) {
  if (interval == FInterval) return;
  FInterval = interval;
  UpdateTimer();
}

void TThreadTimer::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  UpdateTimer();
}

TNotifyEvent TThreadTimer::OnTimer() const {
  std::lock_guard<std::mutex> guard(FHandlerLock);
  return FOnTimer;
}

void TThreadTimer::SetOnTimer(const TNotifyEvent& handler) {
  {
    std::lock_guard<std::mutex> guard(FHandlerLock);
    FOnTimer = handler;
  }
  UpdateTimer();
}

void TThreadTimer::DoTimer() {
  // A copy: the handler may free this timer, and with it the member it was called through.
  const TNotifyEvent handler = OnTimer();
  if (handler) handler(this);
}

bool TThreadTimer::InOwnHandler() const { return tRunningTimerCall == FCallLock.get(); }

void TThreadTimer::StopThread() {
  if (!FTimerThread) return;
  FTimerThread->Stop();
  FTimerThread.reset();
  // A period let go from inside its handler may still be finishing that call on its own thread; from
  // outside, wait for it too, so that no handler runs once this returns.
  if (!InOwnHandler()) std::lock_guard<std::mutex> wait(*FCallLock);
}

void TThreadTimer::UpdateTimer() {
  StopThread();
  if (FInterval != 0 && FEnabled && OnTimer()) {
    FTimerThread = TTimerThread::Start(this, FInterval, FCallLock);
  }
}
