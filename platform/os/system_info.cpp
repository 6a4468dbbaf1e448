/*
 * Answers Windows-style questions about time, identity and GUIDs with Linux calls. Both tick
 * counts come from one monotonic clock, and both calendar functions share FillSystemTime and
 * differ only in the zone. Names read from the system as UTF-8 leave as CP932 strings. CreateGUID
 * and StringToGUID build the fields from 16 bytes in the same big-endian order that GUIDToString
 * prints, so text and value convert both ways. The one value kept between calls is the process id,
 * which a fork handler clears.
 */
#include "platform/os/system_info.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/text_codec.h"
#include "platform/rtl/files.h"

namespace {

constexpr const char* kInvalidGUID = "'%s' is not a valid GUID value";
constexpr size_t kMaxComputerName = 15;

std::uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast comes first so that the multiplication runs in 64 bits. 2 s and 345678901 ns give
  // 2345.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Cuts CP932 text to at most max bytes without leaving the first half of a double-byte character.
void FillSystemTime(const tm& parts, long nanoseconds, SYSTEMTIME& time) {
  // A tm counts years from 1900 and months from 0: tm_year 125 and tm_mon 0 become 2025 and 1.
  time.wYear = static_cast<Word>(parts.tm_year + 1900);
  time.wMonth = static_cast<Word>(parts.tm_mon + 1);
  time.wDayOfWeek = static_cast<Word>(parts.tm_wday);
  time.wDay = static_cast<Word>(parts.tm_mday);
  time.wHour = static_cast<Word>(parts.tm_hour);
  time.wMinute = static_cast<Word>(parts.tm_min);
  // A leap second shows as second 59, which is all a SYSTEMTIME can hold.
  time.wSecond = static_cast<Word>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  time.wMilliseconds = static_cast<Word>(nanoseconds / 1000000);
}

bool ReadRandom(void* buffer, size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    // getrandom may deliver fewer bytes than asked, so the loop goes on from done. On another
    // error the device below fills only the rest.
    ssize_t n = getrandom(out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == size) return true;
  // Kernels without getrandom still have the device.
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == size;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Keeping the low 32 bits means a DWORD subtraction of two ticks stays right across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(MonotonicMs()); }

std::uint64_t GetTickCount64() { return MonotonicMs(); }

void Sleep(DWORD milliseconds) {
  timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // An interrupted nanosleep writes the time left into ts, so the next round sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

AnsiString GetComputerName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return AnsiString();
  AnsiString name = Utf8ToCp932(buf);
  // Steps by character: the second byte of a double-byte character may fall in a..z, and changing
  // it would give another character.
  for (size_t i = 0; i < name.size(); i += CharLengthAt(name, i)) {
    if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 32);
  }
  return CutToBytes(name, kMaxComputerName);
}

AnsiString GetUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    // pw_name points into buf, so it is converted before buf goes away. No entry for the effective
    // user leaves found null with result 0, and $USER is tried instead.
    return Utf8ToCp932(found->pw_name);
  }
  const char* env = std::getenv("USER");
  return env != nullptr ? Utf8ToCp932(env) : AnsiString();
}

AnsiString GetTempPath() {
  const char* env = std::getenv("TMPDIR");
  AnsiString path = WinPath(env != nullptr && *env != '\0' ? env : "/tmp");
  path = IncludeTrailingPathDelimiter(path);
  return path;
}

namespace {

// The process id, asked of the system once: a child made by fork forgets it (a child started by posix_spawn
// runs another program).
std::atomic<pid_t> gProcessId{0};

void ForgetProcessId() { gProcessId.store(0, std::memory_order_relaxed); }

}  // namespace

DWORD GetCurrentProcessId() {
  pid_t pid = gProcessId.load(std::memory_order_relaxed);
  if (pid == 0) {
    // Registered once, before the id is first stored, so that a child forked later finds 0 and
    // asks again. Two threads may both get here; they store the same id.
    static const int registered = pthread_atfork(nullptr, nullptr, &ForgetProcessId);
    (void)registered;
    pid = getpid();
    gProcessId.store(pid, std::memory_order_relaxed);
  }
  return static_cast<DWORD>(pid);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

void GetLocalTime(SYSTEMTIME& time) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts;
  localtime_r(&ts.tv_sec, &parts);
  FillSystemTime(parts, ts.tv_nsec, time);
}

void GetSystemTime(SYSTEMTIME& time) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts;
  gmtime_r(&ts.tv_sec, &parts);
  FillSystemTime(parts, ts.tv_nsec, time);
}

bool operator==(const TGUID& a, const TGUID& b) {
  return a.D1 == b.D1 && a.D2 == b.D2 && a.D3 == b.D3 && std::memcmp(a.D4, b.D4, sizeof a.D4) == 0;
}

HRESULT CreateGUID(TGUID& guid) {
  unsigned char bytes[16];
  if (!ReadRandom(bytes, sizeof bytes)) return E_FAIL;
  guid.D1 = static_cast<Cardinal>(bytes[0]) << 24 | static_cast<Cardinal>(bytes[1]) << 16 |
            static_cast<Cardinal>(bytes[2]) << 8 | bytes[3];
  guid.D2 = static_cast<Word>(bytes[4] << 8 | bytes[5]);
  // Twelve random bits stay under the version nibble: 0xABCD becomes 0x4BCD.
  guid.D3 = static_cast<Word>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);  // version 4
  std::memcpy(guid.D4, bytes + 8, 8);
  guid.D4[0] = static_cast<Byte>((guid.D4[0] & 0x3F) | 0x80);  // the RFC 4122 variant
  return S_OK;
}

AnsiString GUIDToString(const TGUID& guid) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.D1, guid.D2, guid.D3,
                guid.D4[0], guid.D4[1], guid.D4[2], guid.D4[3], guid.D4[4], guid.D4[5], guid.D4[6], guid.D4[7]);
  return buf;
}

TGUID StringToGUID(const AnsiString& text) {
  // The digit positions of the 32 nibbles in the 38-byte text.
  static const char kLayout[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  auto fail = [&text]() -> EConvertError {
    AnsiString message = kInvalidGUID;
    return EConvertError(message.replace(message.find("%s"), 2, text));
  };
  // sizeof counts the closing null, so this is 38. With the length settled, kLayout and text can
  // share the index i.
  if (text.size() != sizeof kLayout - 1) throw fail();
  unsigned char bytes[16] = {};
  int nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kLayout[i] != 'X') {
      if (text[i] != kLayout[i]) throw fail();
      continue;
    }
    int v = HexValue(text[i]);
    if (v < 0) throw fail();
    // Two digits make a byte, high one first: '4' gives 0x04, then 'A' gives 0x4A. The layout's 32
    // X places fill the 16 bytes exactly.
    bytes[nibble / 2] = static_cast<unsigned char>(bytes[nibble / 2] << 4 | v);
    ++nibble;
  }
  TGUID guid;
  guid.D1 = static_cast<Cardinal>(bytes[0]) << 24 | static_cast<Cardinal>(bytes[1]) << 16 |
            static_cast<Cardinal>(bytes[2]) << 8 | bytes[3];
  guid.D2 = static_cast<Word>(bytes[4] << 8 | bytes[5]);
  guid.D3 = static_cast<Word>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid.D4, bytes + 8, 8);
  return guid;
}
