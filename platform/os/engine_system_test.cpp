/*
 * Exercises the release parser, the host version query, events and critical sections through their
 * public calls. The event tests mostly poll with a zero timeout, which reads the state without
 * blocking, and one uses a second thread to end an endless wait. The critical section test also
 * needs other threads, because a recursive lock never refuses its owner.
 */
#include "platform/os/engine_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(EngineSystemTest, ReleaseTextsGiveTheirLeadingNumbers) {
  struct Case {
    const char* release;
    bool ok;
    DWORD major, minor, build;
  } cases[] = {
      {"6.1.0-18-amd64", true, 6, 1, 0},
      {"5.15.153.1-microsoft-standard-WSL2", true, 5, 15, 153},
      {"6.10", true, 6, 10, 0},
      {"4", true, 4, 0, 0},
      {"3.2-rc1", true, 3, 2, 0},
      {"99999999999.1", true, 0xFFFFFFFFu, 1, 0},
      {"", false, 0, 0, 0},
      {"v6.1", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    // Starting from 7 shows that the parser overwrites all three outputs, even when it returns
    // false.
    DWORD major = 7, minor = 7, build = 7;
    EXPECT_EQ(ParseReleaseNumbers(c.release, major, minor, build), c.ok);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(build, c.build);
  }
}

TEST(EngineSystemTest, HostVersionIsOnTheNtPlatform) {
  OSVERSIONINFO info;
  ASSERT_TRUE(GetVersionEx(info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GT(info.dwMajorVersion, 0u);
}

TEST(EngineSystemTest, ManualEventStaysSignalledUntilReset) {
  const THandle event = CreateEvent(true, false);
  ASSERT_NE(event, 0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  // A second successful wait proves that the first did not consume the signal.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));
}

TEST(EngineSystemTest, AutomaticEventReleasesOneWaitAndClears) {
  const THandle event = CreateEvent(false, true);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(EngineSystemTest, SignalFromAnotherThreadWakesAnEndlessWait) {
  const THandle event = CreateEvent(true, false);
  // The signal may come before or after the wait begins; the flag stays set, so either order
  // passes.
  std::thread setter([event] { SetEvent(event); });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  // Joining first ensures the setter has finished with the handle before it is closed.
  setter.join();
  CloseHandle(event);
}

TEST(EngineSystemTest, EventCallsOnAClosedHandleFail) {
  const THandle event = CreateEvent(true, false);
  CloseHandle(event);
  // Clears any earlier error, so the code checked below must come from the failed SetEvent.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetEvent(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

TEST(EngineSystemTest, CriticalSectionIsRecursiveAndFreedAfterAsManyLeaves) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(section);
  EnterCriticalSection(section);
  EnterCriticalSection(section);
  LeaveCriticalSection(section);
  // Two enters and one leave keep the section owned by this thread, so the probe's try_lock must
  // fail.
  std::atomic<bool> otherGotIn{false};
  // Still held once: another thread cannot enter.
  std::thread probe([&] { otherGotIn = section.Mutex->try_lock(); if (otherGotIn) section.Mutex->unlock(); });
  probe.join();
  EXPECT_FALSE(otherGotIn);
  LeaveCriticalSection(section);
  // The second leave brings the count to zero; were the section still held, this thread would
  // block and the join would hang.
  std::thread enterer([&] {
    EnterCriticalSection(section);
    otherGotIn = true;
    LeaveCriticalSection(section);
  });
  enterer.join();
  EXPECT_TRUE(otherGotIn);
  DeleteCriticalSection(section);
  DeleteCriticalSection(section);
  EXPECT_EQ(section.Mutex, nullptr);
}

}  // namespace
