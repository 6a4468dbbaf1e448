// Clock, identity and GUID calls of the Windows API as the program uses them: tick counts, the local and
// universal time as a SYSTEMTIME, the computer and user names, the temporary folder (a Windows path) and
// random GUIDs with their text form. Every function is thread-safe and keeps no state of its own.
#pragma once

#include <cstdint>

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// Milliseconds of a monotonic clock; the 32-bit count wraps after about 49.7 days.
DWORD GetTickCount();
std::uint64_t GetTickCount64();
void Sleep(DWORD milliseconds);

// The host name in upper case, cut to the 15 bytes a Windows computer name can hold.
AnsiString GetComputerName();
// The name the user logged in with (CP932).
AnsiString GetUserName();
// $TMPDIR (else /tmp) as a Windows path with a trailing '\', e.g. "Z:\tmp\".
AnsiString GetTempPath();

DWORD GetCurrentProcessId();
// The kernel's id of the calling thread; never 0.
DWORD GetCurrentThreadId();

struct SYSTEMTIME {
  Word wYear = 0;
  Word wMonth = 0;      // 1..12
  Word wDayOfWeek = 0;  // 0 = Sunday
  Word wDay = 0;
  Word wHour = 0;
  Word wMinute = 0;
  Word wSecond = 0;
  Word wMilliseconds = 0;
};
using TSystemTime = SYSTEMTIME;

void GetLocalTime(SYSTEMTIME& time);
// The time in UTC.
void GetSystemTime(SYSTEMTIME& time);

struct TGUID {
  Cardinal D1 = 0;
  Word D2 = 0;
  Word D3 = 0;
  Byte D4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

bool operator==(const TGUID& a, const TGUID& b);
inline bool operator!=(const TGUID& a, const TGUID& b) { return !(a == b); }
inline bool IsEqualGUID(const TGUID& a, const TGUID& b) { return a == b; }

// A random GUID (version 4) from the system's random source; S_OK, or E_FAIL when no random source answers.
HRESULT CreateGUID(TGUID& guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hex.
AnsiString GUIDToString(const TGUID& guid);
// The GUID of that text (hex digits of either case); raises EConvertError for any other text.
TGUID StringToGUID(const AnsiString& text);
