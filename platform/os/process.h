// Starting a program and waiting for it, as the screens start the mail program: StartProcess with an
// argument list, CreateProcess in the Windows shape with its command-line splitting, and a process handle
// that WaitForSingleObject, GetExitCodeProcess and TerminateProcess take. Programs start with posix_spawn,
// never through a shell. A handle owns its child: the child is reaped once waited for, or when the handle
// closes. Thread-safe.
#pragma once

#include <vector>

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

constexpr DWORD STILL_ACTIVE = 259;

struct PROCESS_INFORMATION {
  THandle hProcess = 0;
  THandle hThread = 0;  // always 0: there is no separate handle to the child's first thread
  DWORD dwProcessId = 0;
  DWORD dwThreadId = 0;
};

// Starts program (a Windows path) with args (CP932, handed to the child as UTF-8, one element each) in the
// folder dir (the current one when empty). A name ending in ".exe" whose file is missing runs the name
// without ".exe"; a name without a folder is looked for beside the running program, then on PATH.
// Returns the process handle, or 0 with the last error set (ERROR_FILE_NOT_FOUND when there is no such
// program, ERROR_ACCESS_DENIED when it cannot be run, ERROR_PATH_NOT_FOUND for a missing dir).
THandle StartProcess(const AnsiString& program, const std::vector<AnsiString>& args, const AnsiString& dir = "");

// StartProcess, then lets the child go: it lives on its own and is reaped when it ends. True when it started.
bool StartDetachedProcess(const AnsiString& program, const std::vector<AnsiString>& args);

// Splits a command line by the Windows rules: blanks separate; double quotes group; 2n backslashes before a
// quote give n backslashes and the quote groups, 2n+1 give n backslashes and a literal quote; "" inside a
// quoted part is a literal quote; other backslashes are literal. The first word (the program) ends at the
// next blank, or at the closing quote when it starts with one, and takes backslashes literally. Double-byte
// characters are whole (the trail byte 0x5C of 表 is no backslash).
std::vector<AnsiString> CommandLineToArgs(const AnsiString& commandLine);

// The Windows call: the program is applicationName, or the first word of commandLine when that is empty;
// the words of commandLine after the first are the arguments. False with the last error set on failure.
bool CreateProcess(const AnsiString& applicationName, const AnsiString& commandLine,
                   const AnsiString& currentDirectory, PROCESS_INFORMATION& info);

// The exit code of an ended process, STILL_ACTIVE while it runs. A process ended by signal N gives 128 + N;
// one ended by TerminateProcess gives the code passed to it.
bool GetExitCodeProcess(THandle process, DWORD& exitCode);

// Kills the process (SIGKILL); its exit code becomes exitCode. False with ERROR_ACCESS_DENIED when it had
// already ended.
bool TerminateProcess(THandle process, DWORD exitCode);

// The host process id behind a process handle, 0 when it is none.
DWORD GetProcessId(THandle process);
