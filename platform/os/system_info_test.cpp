/*
 * Tests the time, name, path, GUID and id calls against the running system, so several expected
 * values are computed from the same host rather than fixed. Clock tests read the clock before and
 * after the call and check that the answer lies between. TScopedEnv lets the path and zone tests
 * change the environment for one scope, and SystemTimeToUnix turns a SYSTEMTIME back into seconds
 * for comparison.
 */
#include "platform/os/system_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>

#include "platform/rtl/exceptions.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value) : FName(name) {
    const char* old = std::getenv(name);
    FHad = old != nullptr;
    // Copied at once, because setenv and unsetenv below may invalidate the pointer getenv gave.
    if (FHad) FOld = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~TScopedEnv() {
    if (FHad) setenv(FName, FOld.c_str(), 1);
    else unsetenv(FName);
  }

 private:
  // Kept as a pointer, not a copy: the name must outlive the object, as a string literal does.
  const char* FName;
  bool FHad = false;
  std::string FOld;
};

// Undoes the 1900 and month offsets and reads the fields as UTC. Given a local time, it therefore
// yields the UTC seconds plus the zone's offset. Milliseconds are dropped.
time_t SystemTimeToUnix(const SYSTEMTIME& t) {
  tm parts = {};
  parts.tm_year = t.wYear - 1900;
  parts.tm_mon = t.wMonth - 1;
  parts.tm_mday = t.wDay;
  parts.tm_hour = t.wHour;
  parts.tm_min = t.wMinute;
  parts.tm_sec = t.wSecond;
  return timegm(&parts);
}

}  // namespace

TEST(SystemInfoTest, GuidTextPutsFieldsInWindowsOrderInUpperCase) {
  TGUID guid;
  guid.D1 = 0x0012AB34;
  guid.D2 = 0x4A5B;
  guid.D3 = 0x0c7d;
  const Byte d4[8] = {0x88, 0x09, 0xAA, 0xbb, 0xCC, 0x0D, 0xEE, 0xFF};
  for (int i = 0; i < 8; ++i) guid.D4[i] = d4[i];
  EXPECT_EQ(GUIDToString(guid), "{0012AB34-4A5B-0C7D-8809-AABBCC0DEEFF}");
  EXPECT_EQ(StringToGUID("{0012AB34-4A5B-0C7D-8809-AABBCC0DEEFF}"), guid);
  EXPECT_EQ(StringToGUID("{0012ab34-4a5b-0c7d-8809-aabbcc0deeff}"), guid);
}

TEST(SystemInfoTest, StringToGUIDRejectsMalformedText) {
  // Several cases keep the 38-byte length, so they pass the length check and must fail on a single
  // position: the moved dash leaves a '0' at index 14, where '-' belongs.
  const char* cases[] = {
      "",
      "0012AB34-4A5B-0C7D-8809-AABBCC0DEEFF",     // no braces
      "{0012AB34-4A5B-0C7D-8809-AABBCC0DEEF}",    // one digit short
      "{0012AB34-4A5B-0C7D-8809-AABBCC0DEEFF0}",  // one digit more
      "{0012AB34-4A5B-0C7D-8809-AABBCC0DEEFG}",   // not hex
      "{0012AB34-4A5B0-C7D-8809-AABBCC0DEEFF}",   // dash moved
      "{0012AB34 4A5B-0C7D-8809-AABBCC0DEEFF}",   // blank for a dash
      "{0012AB34-4A5B-0C7D-8809-AABBCC0DEE表}",   // double-byte character for two digits
      "(0012AB34-4A5B-0C7D-8809-AABBCC0DEEFF)",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      StringToGUID(text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid GUID value");
    }
  }
}

TEST(SystemInfoTest, CreateGUIDGivesDistinctVersion4Guids) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    TGUID guid;
    ASSERT_EQ(CreateGUID(guid), S_OK);
    // D3 holds the version in its top four bits, so the shift leaves 4; in D4[0] the top two bits
    // are binary 10, which is 2.
    EXPECT_EQ(guid.D3 >> 12, 4) << "version nibble";
    EXPECT_EQ(guid.D4[0] >> 6, 2) << "variant bits";
    EXPECT_EQ(StringToGUID(GUIDToString(guid)), guid);
    seen.insert(GUIDToString(guid));
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(SystemInfoTest, TempPathIsWindowsFormWithOneTrailingBackslash) {
  const std::string sandbox = TAVELIN_TEST_SANDBOX;
  // "表" ends in the byte 0x5C: the folder still needs its own trailing separator.
  const std::string kanjiDir = sandbox + "/\xE8\xA1\xA8";  // UTF-8 of 表
  mkdir(kanjiDir.c_str(), 0755);
  struct Case {
    const char* tmpdir;
    AnsiString expected;
  } cases[] = {
      {nullptr, "Z:\\tmp\\"},
      {"", "Z:\\tmp\\"},
      {"/var/tmp/", "Z:\\var\\tmp\\"},
      {"/", "Z:\\"},
      {kanjiDir.c_str(), "<kanji>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir == nullptr ? "(unset)" : c.tmpdir);
    TScopedEnv env("TMPDIR", c.tmpdir);
    AnsiString expected = c.expected;
    // The marker stands for a path that depends on the sandbox. With a sandbox of /a/b the loop
    // appends \a and \b to Z:, and the last line adds the folder with its separator.
    if (expected == "<kanji>") {
      expected = "Z:";
      size_t from = 1;
      while (from < sandbox.size()) {
        size_t to = sandbox.find('/', from);
        if (to == std::string::npos) to = sandbox.size();
        expected += "\\" + sandbox.substr(from, to - from);
        from = to + 1;
      }
      expected += "\\表\\";
    }
    EXPECT_EQ(GetTempPath(), expected);
  }
  rmdir(kanjiDir.c_str());
}

TEST(SystemInfoTest, ComputerNameIsUpperCasedHostNameOfAtMost15Bytes) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string upper = host;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const AnsiString name = GetComputerName();
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name, upper.substr(0, 15));
}

TEST(SystemInfoTest, TickCountIsLow32BitsOfTheMonotonicCountAndAdvances) {
  const std::uint64_t before = GetTickCount64();
  const DWORD tick = GetTickCount();
  const std::uint64_t after = GetTickCount64();
  // Both differences are taken in 32 bits, so the check holds when the count wraps between the
  // readings: from 0xFFFFFFFF to 1 is 2.
  EXPECT_LE(static_cast<DWORD>(tick - static_cast<DWORD>(before)), static_cast<DWORD>(after - before));
  Sleep(25);
  EXPECT_GE(GetTickCount64() - after, 25u) << "Sleep returned early";
}

TEST(SystemInfoTest, SystemTimeIsUtcAndLocalTimeFollowsTheZone) {
  // POSIX zone strings give the hours to add to local time to reach UTC, so JST-9 lies nine hours
  // ahead of UTC.
  TScopedEnv zone("TZ", "JST-9");
  tzset();
  SYSTEMTIME utc, local;
  const time_t before = time(nullptr);
  GetSystemTime(utc);
  GetLocalTime(local);
  const time_t after = time(nullptr);
  const time_t utcSeconds = SystemTimeToUnix(utc);
  EXPECT_GE(utcSeconds, before);
  EXPECT_LE(utcSeconds, after);
  // 1970-01-01 was a Thursday (4).
  EXPECT_EQ(utc.wDayOfWeek, (utcSeconds / 86400 + 4) % 7);
  EXPECT_LT(utc.wMilliseconds, 1000);
  const time_t localSeconds = SystemTimeToUnix(local);
  EXPECT_GE(localSeconds, before + 9 * 3600);
  EXPECT_LE(localSeconds, after + 9 * 3600);
  EXPECT_EQ(local.wDayOfWeek, (localSeconds / 86400 + 4) % 7);
}

TEST(SystemInfoTest, AForkedChildHasItsOwnProcessId) {
  // The parent's id is known before the fork, as a lock drawn by the parent would have asked for it.
  ASSERT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit leaves without running the parent's exit handlers or flushing its copied buffers; the
  // verdict travels in the exit status.
  if (child == 0) _exit(GetCurrentProcessId() == static_cast<DWORD>(getpid()) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child took its parent's id";
}

TEST(SystemInfoTest, ThreadIdDiffersBetweenThreadsOfOneProcess) {
  const DWORD mine = GetCurrentThreadId();
  DWORD other = 0, otherPid = 0;
  std::thread t([&] {
    other = GetCurrentThreadId();
    otherPid = GetCurrentProcessId();
  });
  t.join();
  // Read after join, so the thread's writes are visible. This thread was alive throughout, so the
  // kernel could not give its id to the other.
  EXPECT_NE(mine, 0u);
  EXPECT_NE(other, 0u);
  EXPECT_NE(mine, other);
  EXPECT_EQ(otherPid, static_cast<DWORD>(getpid()));
}
