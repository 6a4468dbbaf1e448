// Opening a document or an address with the program the desktop gives it, as ShellExecute with the verb
// "open" does: the target goes to the desktop's opener ("xdg-open") as its one argument, never through a
// shell, and the call does not wait for it. A Windows path is handed over as its host path; an address
// ("http://...", "mailto:...") as it stands. Main thread (the opener and the launcher are plain globals).
#pragma once

#include <functional>
#include <vector>

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

constexpr Integer SW_HIDE = 0;
constexpr Integer SW_SHOWNORMAL = 1;

// What ShellExecute answers: above 32 when the target was handed to the opener, else one of these.
constexpr THandle SE_ERR_FNF = 2;        // no such file, or nothing to open
constexpr THandle SE_ERR_NOASSOC = 31;   // no opener, or a verb other than "open"
constexpr THandle kShellExecuteOk = 33;

// operation: "open" or "" (the default verb). parameters, directory and showCmd are taken as the desktop
// takes them for a document: not at all. A file that does not exist gives SE_ERR_FNF without starting
// anything.
THandle ShellExecute(THandle hwnd, const AnsiString& operation, const AnsiString& file, const AnsiString& parameters,
                     const AnsiString& directory, Integer showCmd);

// True for "scheme:..." with a scheme of two or more letters (a drive letter makes a path).
bool IsAddress(const AnsiString& target);

// Starts program with args (CP932); true when it started. The default is StartDetachedProcess.
using TShellLauncher = std::function<bool(const AnsiString& program, const std::vector<AnsiString>& args)>;
// The opener program; "" leaves nothing to open with.
void SetShellOpener(const AnsiString& program);
AnsiString ShellOpener();
// Replaces the launcher (tests record the calls); an empty function restores the default.
void SetShellLauncher(TShellLauncher launcher);
