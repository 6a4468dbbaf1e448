// Critical sections, unnamed events and the system version, as the Windows calls the engine is written
// against give them. A CRITICAL_SECTION is recursive, as on Windows: its owning thread may enter it again and
// leaves it as often. Events are kernel objects of handle.h, waited on with WaitForSingleObject and closed with
// CloseHandle. Every function is thread-safe.
#pragma once

#include <memory>
#include <mutex>

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

// A zero-filled record is "not initialised"; InitializeCriticalSection makes it usable and
// DeleteCriticalSection releases what it holds (a second delete does nothing).
struct CRITICAL_SECTION {
  std::unique_ptr<std::recursive_mutex> Mutex;
};
using TRTLCriticalSection = CRITICAL_SECTION;

void InitializeCriticalSection(CRITICAL_SECTION& section);
// REQUIRES: the section is initialised.
void EnterCriticalSection(CRITICAL_SECTION& section);
// REQUIRES: the calling thread has entered the section.
void LeaveCriticalSection(CRITICAL_SECTION& section);
void DeleteCriticalSection(CRITICAL_SECTION& section);

// An unnamed event. A manual-reset event stays signalled until ResetEvent and releases every waiter; an
// automatic one releases one waiter and clears itself. 0 with the last error set on failure.
THandle CreateEvent(bool manualReset, bool initialState);
// false with ERROR_INVALID_HANDLE when the handle is not a live event.
bool SetEvent(THandle event);
bool ResetEvent(THandle event);

constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
};

// The host system's release ("6.1.0-18-amd64" gives major 6, minor 1, build 0) on the NT platform id.
// false with the last error set when the release cannot be read.
bool GetVersionEx(OSVERSIONINFO& info);

// The numbers at the start of a release text such as "6.1.0-18-amd64" or "10.0.19045": major, minor and
// build, each 0 when missing. false when the text does not start with a digit.
bool ParseReleaseNumbers(const AnsiString& release, DWORD& major, DWORD& minor, DWORD& build);
