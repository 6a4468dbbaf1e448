// The mail program's entry routine: one instance at a time (the named mutex "Lettrio_Mutex"), the title, the
// first-run copy of the database, the mail edition of the data module, the main form and the message loop,
// and the process's exit code. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"

extern const char kLettrioMutexName[];  // "Lettrio_Mutex"
extern const char kLettrioTitle[];      // "食事バランス（送受信）"

// Runs the program for the arguments Args (without the program name) and returns its exit code
// (kMailExit..., mail_start.h). While another instance holds the mutex it ends at once with kMailExitDone and
// touches nothing. StartWindows, when given, is called once the mutex is held and before any window is
// made (the program's main starts the window system there). An error while the data module connects is
// shown by the application's handler and ends the run with kMailExitJobFailed. Every form and the data
// module are freed, and the mutex let go, before it returns.
int LettrioMain(const std::vector<AnsiString>& Args, const std::function<void()>& StartWindows = nullptr);
