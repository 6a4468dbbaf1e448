// Small services the engine's layers share: critical sections, events and waits, facts about the system,
// growable memory blocks, TSafeObject (the base of the engine objects a remote peer names by a handle) and
// TThreadTimer, whose handler runs on a thread of its own. The free functions are thread-safe. A
// TSafeObject's handle table is thread-safe; whoever frees an object makes sure no other thread is still
// using a pointer it looked up. A TThreadTimer is configured by one thread at a time (its owner or its own
// handler).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/engine_system.h"
#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

// --- Locks and events ---

// A zero-filled critical-section record; InitializeLock makes it usable.
TRTLCriticalSection* NewLock();
void InitializeLock(TRTLCriticalSection* lock);
// Recursive: the owning thread may enter again and leaves as often.
void EnterLock(TRTLCriticalSection* lock);
void LeaveLock(TRTLCriticalSection* lock);
void DeleteLock(TRTLCriticalSection* lock);
// Frees the record (deleting the section when that was not done) and sets the variable to nullptr.
void FreeLock(TRTLCriticalSection*& lock);

// An unnamed manual-reset event, not signalled.
THandle NewManualEvent();
void SignalEvent(THandle event);
void ClearEvent(THandle event);

constexpr Integer kWaitAbandoned = 0;
constexpr Integer kWaitSignalled = 1;
constexpr Integer kWaitTimedOut = 2;
constexpr Integer kWaitFailed = 3;

// Waits for the handle (INFINITE for no limit): kWaitSignalled, kWaitAbandoned, kWaitTimedOut or kWaitFailed.
Integer WaitForHandle(THandle handle, DWORD milliseconds);
// Closes the handle (when it is not 0) and sets the variable to 0.
void CloseAndClearHandle(THandle& handle);

// --- System facts ---

AnsiString GetCurrentFolder();
// The temporary-files folder, with a trailing "\".
AnsiString GetTempFolder();
// The computer name, at most 15 characters.
AnsiString GetMachineName();
DWORD GetProcessNumber();
DWORD GetThreadNumber();
// The host system's version as a number in which major and minor compare as numbers: major + minor / 100
// (minors above 99 count as 99), so 4.0 is 40000 in fixed point, 6.1 is 6.01 and 6.10 is 6.10. 0 when the
// system does not say.
Currency GetOSVersion();
// The version number GetOSVersion gives for a major and minor version.
Currency OSVersionNumber(DWORD major, DWORD minor);
// 1 the Windows 9x family, 2 the NT family (which this platform reports); 0 when the system does not say.
DWORD GetOSPlatform();
// Milliseconds of a monotonic clock, wrapping at 32 bits; TicksBetween counts across the wrap.
DWORD GetTickCounter();
DWORD TicksBetween(DWORD start, DWORD finish);
TDateTime CurrentUtcDateTime();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; raises EOSError when the system gives no random GUID.
AnsiString NewGuidText();

// --- Memory blocks ---

// newSize <= 0 frees the block (when its size is above 0) and sets size 0; a larger size allocates or grows
// it, zero-filling the new bytes; a smaller size shrinks it only with allowShrink, else block and size stay.
// Raises engine error 11016 when the memory is not there (the block is then unchanged).
void ResizeBlock(Integer newSize, void*& block, Integer& blockSize, bool allowShrink);
// Frees the block when it is not nullptr and sets the variable to nullptr.
void ReleaseBlock(void*& block);

template <typename T>
void ResizeBlock(Integer newSize, T*& block, Integer& blockSize, bool allowShrink) {
  void* raw = block;
  ResizeBlock(newSize, raw, blockSize, allowShrink);
  block = static_cast<T*>(raw);
}

template <typename T>
void ReleaseBlock(T*& block) {
  void* raw = block;
  ReleaseBlock(raw);
  block = nullptr;
}

// --- TSafeObject ---

// The engine's fixed text that a live TSafeObject carries, 10 characters.
extern const char* const kSafeObjectMarker;

// The base of the engine objects that a remote peer may name: sessions, directories, cursors, statements and
// BLOB buffers. A peer never sends a pointer: each object has a 4-byte handle, listed in a table of live
// objects from construction until its destructor, and the server finds the object through that table, so a
// stale, forged or mistyped handle finds nothing rather than touching freed memory.
class TSafeObject : public TObject {
 public:
  TSafeObject();
  ~TSafeObject() override;
  TSafeObject(const TSafeObject&) = delete;
  TSafeObject& operator=(const TSafeObject&) = delete;

  // True while the object still carries the engine's marker; its destructor clears it.
  virtual bool IsValid() const;
  // Never 0; not given to another object until the handle numbers have gone once round all 32 bits.
  LongWord Handle() const { return FHandle; }

  // The live object of a handle, or nullptr for 0, an unknown handle or one whose object is gone.
  static TSafeObject* FindHandle(LongWord handle);
  template <typename T>
  static T* FindHandleAs(LongWord handle) {
    return dynamic_cast<T*>(FindHandle(handle));
  }
  static bool IsValidHandle(LongWord handle) { return FindHandle(handle) != nullptr; }
  // Whether a pointer is a live engine object; the table is searched, the pointer never dereferenced.
  static bool IsLiveObject(const void* object);

 private:
  char FMarker[11];  // a length byte and the characters, as the engine's short string
  LongWord FHandle;
};

// --- TThreadTimer ---

class TThreadTimer;

// One running period of a TThreadTimer: a thread that waits on its event for the interval and calls the
// timer's DoTimer on every timeout, until it is stopped. It keeps itself alive while it runs.
class TTimerThread {
 public:
  static std::shared_ptr<TTimerThread> Start(TThreadTimer* timer, LongWord interval,
                                             std::shared_ptr<std::mutex> callLock);
  ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // Ends the thread at once: no handler call starts after it. Called from another thread it also waits
  // until a handler call that is running has returned and the thread has ended; called from inside a
  // handler of the same timer it lets the thread end by itself once that handler has returned.
  void Stop();
  LongWord Interval() const { return FInterval; }
  // Whether Stop has been called (or the handler raised): the thread calls no handler any more.
  bool Terminated() const { return FTerminated; }

 private:
  TTimerThread(TThreadTimer* timer, LongWord interval, std::shared_ptr<std::mutex> callLock);
  void Execute();

  TThreadTimer* FTimer;
  const LongWord FInterval;
  const std::shared_ptr<std::mutex> FCallLock;
  THandle FEvent;
  std::atomic<bool> FTerminated{false};
  std::mutex FStartLock;
  std::thread FThread;
};

// A timer that calls OnTimer every Interval milliseconds from a background thread while Enabled. Two handler
// calls never overlap, and once SetEnabled(false), a change that restarts the timer, or the destructor has
// returned on another thread, no call of the old period runs any more; a handler may itself reconfigure or
// free its timer.
class TThreadTimer : public TObject {
 public:
  TThreadTimer();
  ~TThreadTimer() override;
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  LongWord Interval() const { return FInterval; }
  void SetInterval(LongWord interval);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer() const;
  void SetOnTimer(const TNotifyEvent& handler);
  // The thread of the current period, or nullptr when the timer is not running.
  const TTimerThread* TimerThread() const { return FTimerThread.get(); }

  // Calls OnTimer with the timer as sender when one is set.
  void DoTimer();

 private:
  void UpdateTimer();
  void StopThread();
  bool InOwnHandler() const;

  LongWord FInterval = 1000;
  std::shared_ptr<TTimerThread> FTimerThread;
  TNotifyEvent FOnTimer;
  bool FEnabled = false;
  mutable std::mutex FHandlerLock;                                  // guards FOnTimer
  std::shared_ptr<std::mutex> FCallLock = std::make_shared<std::mutex>();  // held around each handler call
};
