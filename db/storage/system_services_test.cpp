/*
 * Exercises the operating-system layer under the storage engine: locks, waits, system facts,
 * resizable memory, objects found by handle, and a timer whose handler runs on a thread of its
 * own. Tests that cover several inputs walk a table of cases under a trace, so a failure names its
 * row. The threaded tests are ordered by joins and events instead of sleeps, so a wait that is
 * never satisfied shows up as a hang. Timer handlers capture counters on the test's stack, which
 * means a timer has to be stopped or freed before those locals go.
 */
#include "db/storage/system_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>

#include "platform/os/named_mutex.h"

namespace {

// --- Locks and events ---

TEST(SystemServicesTest, LockExcludesOtherThreadsUntilLeftAsOftenAsEntered) {
  TRTLCriticalSection* lock = NewLock();
  ASSERT_NE(lock, nullptr);
  InitializeLock(lock);
  EnterLock(lock);
  // The lock counts its owner's entries: two enters and one leave still leave it held once.
  EnterLock(lock);
  LeaveLock(lock);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    EnterLock(lock);
    entered = true;
    LeaveLock(lock);
  });
  // Still held once; only the last leave lets the other thread in.
  EXPECT_FALSE(entered);
  // Has to come before the join: the other thread is blocked in EnterLock until this leave, so
  // joining first would hang.
  LeaveLock(lock);
  other.join();
  EXPECT_TRUE(entered);
  DeleteLock(lock);
  FreeLock(lock);
  EXPECT_EQ(lock, nullptr);
}

TEST(SystemServicesTest, WaitsReportSignalledAbandonedTimedOutAndFailed) {
  const THandle quiet = NewManualEvent();
  const THandle signalled = NewManualEvent();
  SignalEvent(signalled);
  const THandle cleared = NewManualEvent();
  SignalEvent(cleared);
  ClearEvent(cleared);
  THandle closed = NewManualEvent();
  // CloseAndClearHandle zeroes the variable it is given, so the old number is copied first for the
  // closed-handle row.
  const THandle closedNumber = closed;
  CloseAndClearHandle(closed);
  EXPECT_EQ(closed, 0);
  const THandle mutex = CreateMutex(false, "");
  // Joined at once, so the owner has certainly ended before the table waits on the mutex.
  // Abandonment is reported to one wait only, hence a single row for it.
  std::thread([mutex] { WaitForHandle(mutex, 0); }).join();  // ends owning it

  struct Case {
    const char* name;
    THandle handle;
    Integer result;
  } cases[] = {
      {"unsignalled event with no time to wait", quiet, kWaitTimedOut},
      {"signalled event", signalled, kWaitSignalled},
      {"signalled twice: a manual event stays signalled", signalled, kWaitSignalled},
      {"event cleared again", cleared, kWaitTimedOut},
      {"closed handle", closedNumber, kWaitFailed},
      {"mutex whose owner ended", mutex, kWaitAbandoned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A time-out of 0 makes each wait a poll, so the unsignalled rows return at once.
    EXPECT_EQ(WaitForHandle(c.handle, 0), c.result);
  }
  THandle none = 0;
  CloseAndClearHandle(none);
  EXPECT_EQ(none, 0);
  // A wait that reports abandonment still hands over ownership, so this thread now owns the mutex
  // and must release it.
  ReleaseMutex(mutex);
  for (THandle h : {quiet, signalled, cleared, mutex}) CloseHandle(h);
}

TEST(SystemServicesTest, EventSignalledFromAnotherThreadEndsAnEndlessWait) {
  THandle event = NewManualEvent();
  // The signal may come before or after the wait begins; a manual event stays signalled, so either
  // order ends the wait.
  std::thread signaller([event] { SignalEvent(event); });
  EXPECT_EQ(WaitForHandle(event, INFINITE), kWaitSignalled);
  // The wait can end while the other thread is still inside SignalEvent, so the handle is closed
  // only after the join.
  signaller.join();
  CloseAndClearHandle(event);
}

// --- System facts ---

TEST(SystemServicesTest, VersionNumbersCompareMajorAndMinorAsNumbers) {
  // The expected values are major * 10000 + minor * 100, with minor held to 99: 6.10 gives 61000,
  // and 6.150 gives 69900 instead of spilling into major version 7.
  struct Case {
    DWORD major, minor;
    Int64 value;
  } cases[] = {
      {4, 0, 40000}, {5, 1, 50100}, {6, 9, 60900}, {6, 10, 61000}, {6, 150, 69900}, {10, 0, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minor);
    EXPECT_EQ(OSVersionNumber(c.major, c.minor).Value, c.value);
  }
  EXPECT_GT(OSVersionNumber(6, 10).Value, OSVersionNumber(6, 9).Value);
}

TEST(SystemServicesTest, HostSystemIsReportedOnTheNtPlatform) {
  OSVERSIONINFO info;
  ASSERT_TRUE(GetVersionEx(info));
  EXPECT_EQ(GetOSVersion().Value, OSVersionNumber(info.dwMajorVersion, info.dwMinorVersion).Value);
  EXPECT_GT(GetOSVersion().Value, 0);
  EXPECT_EQ(GetOSPlatform(), 2u);
}

TEST(SystemServicesTest, SystemFactsHaveTheirWindowsForms) {
  const AnsiString machine = GetMachineName();
  EXPECT_FALSE(machine.empty());
  // Windows limits a NetBIOS computer name to 15 characters.
  EXPECT_LE(machine.size(), 15u);
  const AnsiString temp = GetTempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_EQ(GetCurrentFolder().substr(1, 2), ":\\");
  // Starts as this thread's own number, so the comparison fails if the other thread never stores
  // its result.
  DWORD otherThread = GetThreadNumber();
  std::thread([&] { otherThread = GetThreadNumber(); }).join();
  EXPECT_NE(otherThread, GetThreadNumber());
  EXPECT_NE(GetProcessNumber(), 0u);
}

TEST(SystemServicesTest, TicksBetweenCountsAcrossTheWrap) {
  EXPECT_EQ(TicksBetween(100, 350), 250u);
  // Unsigned subtraction carries over the wrap: 0x10 ticks up to 2^32 and 0x10 after it make 0x20.
  EXPECT_EQ(TicksBetween(0xFFFFFFF0u, 0x10u), 0x20u);
  const DWORD start = GetTickCounter();
  EXPECT_LT(TicksBetween(start, GetTickCounter()), 60000u);
}

TEST(SystemServicesTest, UtcTimeAgreesWithTheSystemClock) {
  const double unixDays = static_cast<double>(std::time(nullptr)) / 86400.0;
  const TDateTime expected = 25569.0 + unixDays;  // 1970-01-01 is day 25569 of the date-time scale
  // The tolerance is one minute, expressed in days; local time returned by mistake would miss it
  // wherever the zone differs from UTC.
  EXPECT_NEAR(CurrentUtcDateTime(), expected, 60.0 / 86400.0);
}

TEST(SystemServicesTest, GuidTextsAreBracedAndNew) {
  std::set<AnsiString> seen;
  for (int i = 0; i < 8; ++i) {
    const AnsiString text = NewGuidText();
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
}

// --- Memory blocks ---

bool AllZero(const void* block, Integer from, Integer to) {
  const unsigned char* bytes = static_cast<const unsigned char*>(block);
  // The range is half open and counted in bytes, so 16 to 4096 covers just the part added by
  // growing from 16.
  for (Integer i = from; i < to; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(SystemServicesTest, BlocksGrowZeroFilledAndShrinkOnlyWhenAllowed) {
  void* block = nullptr;
  Integer size = 0;
  ResizeBlock(16, block, size, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 16);
  EXPECT_TRUE(AllZero(block, 0, 16));
  // A nonzero pattern shows whether the old contents survive when the block is resized.
  std::memset(block, 0xAB, 16);

  ResizeBlock(4096, block, size, false);
  EXPECT_EQ(size, 4096);
  EXPECT_EQ(static_cast<unsigned char*>(block)[15], 0xAB);
  EXPECT_TRUE(AllZero(block, 16, 4096));

  // Without permission to shrink, a smaller request changes nothing: same address, same contents,
  // and size still reports 4096.
  void* before = block;
  ResizeBlock(8, block, size, false);
  EXPECT_EQ(size, 4096);
  EXPECT_EQ(block, before);
  EXPECT_EQ(static_cast<unsigned char*>(block)[15], 0xAB);

  ResizeBlock(8, block, size, true);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(static_cast<unsigned char*>(block)[7], 0xAB);

  // A size below zero frees the block even though shrinking is not allowed here.
  ResizeBlock(-1, block, size, false);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0);

  ResizeBlock(0, block, size, true);  // freeing nothing is harmless
  EXPECT_EQ(block, nullptr);
}

TEST(SystemServicesTest, ReleasingABlockClearsTheVariable) {
  Integer* words = nullptr;
  Integer size = 0;
  ResizeBlock(64, words, size, false);
  ASSERT_NE(words, nullptr);
  // Sizes are in bytes whatever the pointer type: 64 bytes hold 16 Integers, so index 15 is the
  // last.
  EXPECT_EQ(words[15], 0);
  ReleaseBlock(words);
  EXPECT_EQ(words, nullptr);
  ReleaseBlock(words);
  EXPECT_EQ(words, nullptr);
}

// --- TSafeObject ---

class TEngineThing : public TSafeObject {};
// A sibling of TEngineThing, so that a live handle can be looked up as the wrong type.
class TOtherThing : public TSafeObject {};

TEST(SystemServicesTest, SafeObjectsAreFoundByHandleOnlyWhileTheyLive) {
  TEngineThing* thing = new TEngineThing();
  const LongWord handle = thing->Handle();
  EXPECT_NE(handle, 0u);
  EXPECT_TRUE(thing->IsValid());
  EXPECT_EQ(TSafeObject::FindHandle(handle), thing);
  EXPECT_EQ(TSafeObject::FindHandleAs<TEngineThing>(handle), thing);
  EXPECT_EQ(TSafeObject::FindHandleAs<TOtherThing>(handle), nullptr) << "a handle of another kind of object";
  EXPECT_TRUE(TSafeObject::IsLiveObject(thing));
  // Kept only as a value to look up; after the delete nothing may read through it.
  const void* address = thing;
  delete thing;

  EXPECT_EQ(TSafeObject::FindHandle(handle), nullptr);
  EXPECT_FALSE(TSafeObject::IsValidHandle(handle));
  EXPECT_FALSE(TSafeObject::IsLiveObject(address));
}

TEST(SystemServicesTest, ValuesThatNameNoEngineObjectAreRefusedWithoutTouchingThem) {
  TEngineThing live;
  int notAnObject = 0;
  struct Case {
    const char* name;
    LongWord handle;
  } handles[] = {
      {"no handle", 0},
      {"a handle never given", 0xFFFFFFFFu},
      {"the live handle plus one", live.Handle() + 1},
  };
  for (const Case& c : handles) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TSafeObject::FindHandle(c.handle), nullptr);
    EXPECT_FALSE(TSafeObject::IsValidHandle(c.handle));
  }
  EXPECT_FALSE(TSafeObject::IsLiveObject(nullptr));
  EXPECT_FALSE(TSafeObject::IsLiveObject(&notAnObject));
  // Reading through such a low address would crash the test, so the answer has to come from
  // comparing addresses with those of known objects.
  EXPECT_FALSE(TSafeObject::IsLiveObject(reinterpret_cast<const void*>(0x10)));
  EXPECT_TRUE(TSafeObject::IsLiveObject(&live));
}

TEST(SystemServicesTest, HandlesOfFreedObjectsAreNotGivenAgain) {
  std::set<LongWord> given;
  for (int i = 0; i < 100; ++i) {
    // Destroyed at the end of each pass, so the next object can occupy the same address and must
    // still get a new handle.
    TEngineThing thing;
    EXPECT_TRUE(given.insert(thing.Handle()).second) << thing.Handle();
  }
}

// --- TThreadTimer ---

// A one-shot signal between threads.
class TSignal {
 public:
  TSignal() : FEvent(NewManualEvent()) {}
  ~TSignal() { CloseAndClearHandle(FEvent); }
  // The event stays signalled, so a Raise that comes before Await is not lost.
  void Raise() { SignalEvent(FEvent); }
  // A failed assertion here returns from Await only, and the test goes on.
  void Await() { ASSERT_EQ(WaitForHandle(FEvent, INFINITE), kWaitSignalled); }

 private:
  THandle FEvent;
};

TEST(SystemServicesTest, TimerStartsAThreadOnlyWithAnIntervalAHandlerAndEnabled) {
  TThreadTimer fresh;
  EXPECT_EQ(fresh.Interval(), 1000u);
  EXPECT_FALSE(fresh.Enabled());
  EXPECT_FALSE(fresh.OnTimer());
  EXPECT_EQ(fresh.TimerThread(), nullptr);

  const TNotifyEvent handler = [](TObject*) {};
  struct Case {
    const char* name;
    LongWord interval;
    bool withHandler, enabled, running;
  } cases[] = {
      {"interval 0", 0, true, true, false},
      {"no handler", 60000, false, true, false},
      {"not enabled", 60000, true, false, false},
      {"all three", 60000, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TThreadTimer timer;
    timer.SetInterval(c.interval);
    if (c.withHandler) timer.SetOnTimer(handler);
    // Enabled comes last, after the interval and handler are in place. The 60000 ms period keeps
    // the handler from firing during the test.
    timer.SetEnabled(c.enabled);
    EXPECT_EQ(timer.TimerThread() != nullptr, c.running);
  }
}

TEST(SystemServicesTest, SettingATimerToWhatItHasLeavesItsThreadAlone) {
  TThreadTimer timer;
  timer.SetInterval(60000);
  timer.SetOnTimer([](TObject*) {});
  timer.SetEnabled(true);
  // The thread object's address serves as its identity: if it is unchanged, the period was not
  // restarted.
  const TTimerThread* thread = timer.TimerThread();
  ASSERT_NE(thread, nullptr);
  timer.SetEnabled(true);
  EXPECT_EQ(timer.TimerThread(), thread);
  timer.SetInterval(60000);
  EXPECT_EQ(timer.TimerThread(), thread);
  // After a real change the new thread's interval is checked instead of its address, since a new
  // object may reuse the freed one's memory.
  timer.SetInterval(30000);
  ASSERT_NE(timer.TimerThread(), nullptr);
  EXPECT_EQ(timer.TimerThread()->Interval(), 30000u);
  timer.SetEnabled(false);
  EXPECT_EQ(timer.TimerThread(), nullptr);
}

TEST(SystemServicesTest, TimerCallsItsHandlerRepeatedlyWithItselfAsSender) {
  TThreadTimer timer;
  std::atomic<int> calls{0};
  std::atomic<bool> wrongSender{false};
  TSignal third;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TObject* sender) {
    if (sender != &timer) wrongSender = true;
    if (++calls == 3) third.Raise();
  });
  timer.SetEnabled(true);
  third.Await();
  // The counters and the signal are declared after the timer and so are destroyed before it; the
  // timer must be stopped while they still exist.
  timer.SetEnabled(false);
  EXPECT_FALSE(wrongSender);
  EXPECT_GE(calls, 3);
}

// Stopping a timer from another thread while its handler runs: the stop returns only after the handler has,
// so the handler never sees the stop as done, and a destroyed timer is never called again.
TEST(SystemServicesTest, StoppingFromAnotherThreadWaitsForTheRunningHandler) {
  enum TAction { kDestroy, kDisable, kNewInterval, kNewHandler };
  struct Case {
    const char* name;
    TAction action;
  } cases[] = {
      {"destroy", kDestroy},
      {"disable", kDisable},
      {"new interval", kNewInterval},
      {"new handler", kNewHandler},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On the heap, so that the destroy case can delete it from the actor's thread.
    TThreadTimer* timer = new TThreadTimer();
    std::atomic<int> calls{0}, running{0}, overlaps{0};
    std::atomic<bool> actionReturned{false}, sawActionReturned{false};
    TSignal entered, actorStarted, finished;
    timer->SetInterval(1);
    timer->SetOnTimer([&](TObject*) {
      if (++running > 1) ++overlaps;
      if (++calls == 1) {
        // Fetched before entered is raised, because from then on the actor may delete the timer or
        // replace its thread.
        const TTimerThread* period = timer->TimerThread();
        entered.Raise();
        actorStarted.Await();
        // Once the actor has asked the period to stop, a stop that did not wait would return at once.
        while (!period->Terminated()) std::this_thread::yield();
        // Gives a stop that returns too early time to set actionReturned before it is read below.
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        if (actionReturned) sawActionReturned = true;
        --running;
        finished.Raise();
        return;
      }
      --running;
    });
    timer->SetEnabled(true);
    // The actor starts only once the handler is running, so its action is sure to meet a call in
    // progress.
    entered.Await();
    std::thread actor([&] {
      actorStarted.Raise();
      switch (c.action) {
        // Nulling the pointer makes the common delete at the end of the pass do nothing.
        case kDestroy: delete timer; timer = nullptr; break;
        case kDisable: timer->SetEnabled(false); break;
        // Must differ from the current interval of 1, since setting the same value leaves the
        // thread alone.
        case kNewInterval: timer->SetInterval(2); break;
        case kNewHandler: timer->SetOnTimer([&](TObject*) { ++calls; }); break;
      }
      actionReturned = true;
    });
    actor.join();
    finished.Await();
    EXPECT_FALSE(sawActionReturned) << "the stop returned while the handler still ran";
    EXPECT_EQ(overlaps, 0);
    if (c.action == kDestroy || c.action == kDisable) {
      // The period's thread has ended: the handler was called once and can be called no more.
      EXPECT_EQ(calls, 1);
    }
    // In the restart cases this ends the new period while the counters its handler uses are still
    // alive.
    delete timer;
  }
}

TEST(SystemServicesTest, HandlerMayFreeItsOwnTimer) {
  TThreadTimer* timer = new TThreadTimer();
  std::atomic<int> calls{0};
  TSignal freed;
  timer->SetInterval(1);
  timer->SetOnTimer([&](TObject* sender) {
    ++calls;
    // The destructor runs on the timer's own thread, so waiting for that thread to end would hang.
    // The captures are read again after this line, so the handler object has to survive until its
    // call returns.
    delete static_cast<TThreadTimer*>(sender);
    freed.Raise();
  });
  timer->SetEnabled(true);
  freed.Await();
  EXPECT_EQ(calls, 1);
}

TEST(SystemServicesTest, HandlerThatRestartsItsTimerIsNeverOverlappedByTheNewPeriod) {
  TThreadTimer timer;
  std::atomic<int> calls{0}, running{0}, overlaps{0};
  TSignal done;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) {
    if (++running > 1) ++overlaps;
    const int call = ++calls;
    if (call == 1) {
      timer.SetInterval(1);  // the new period's thread starts while this call still runs
      // Holds this call open well into the new 1 ms period, giving an overlapping call the chance
      // to show itself.
      for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    }
    // Compares the local copy, so exactly one call raises the signal.
    if (call == 3) done.Raise();
    --running;
  });
  timer.SetEnabled(true);
  done.Await();
  timer.SetEnabled(false);
  EXPECT_EQ(overlaps, 0);
}

TEST(SystemServicesTest, HandlerThatRestartsAndThenFreesItsTimerDoesNotHang) {
  TThreadTimer* timer = new TThreadTimer();
  std::atomic<int> calls{0};
  TSignal freed;
  timer->SetInterval(5);
  timer->SetOnTimer([&](TObject* sender) {
    TThreadTimer* self = static_cast<TThreadTimer*>(sender);
    ++calls;
    self->SetInterval(1);  // a new period, whose first call waits for this one
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    // The new period's thread is waiting for this call to finish, so a destructor that waited for
    // that thread would deadlock.
    delete self;
    freed.Raise();
  });
  timer->SetEnabled(true);
  freed.Await();
  // The waiting period must give up its call once the timer is freed; otherwise the count could
  // reach 2.
  EXPECT_EQ(calls, 1);
}

}  // namespace
