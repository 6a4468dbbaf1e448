// The main program's entry routine: one instance at a time (the named mutex "Tavelin_Mutex"), the titles and
// program-wide texts, the data folder on the fixed drive, the data module and the five forms that live for the
// whole run, the services the screens expect installed, and the message loop. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/sys_types.h"

extern const char kTavelinMutexName[];  // "Tavelin_Mutex"

// Runs the program and returns its exit code: 0 after the main menu closed, and at once, touching nothing,
// while another instance holds the mutex. StartWindows, when given, is called once the mutex is held and
// before any window is made (the program's main starts the window system there). An error while the data
// module connects is shown by the application's handler and ends the run with 1. However the run ends, the
// forms and the data module are freed, the exit procedures run, the task bar is shown again and the mutex
// is let go before it returns.
int TavelinMain(const std::function<void()>& StartWindows = nullptr);

// The line the program prints when there is no screen to show its windows on (Variable reads the
// environment: neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM set and non-empty); empty when there is
// one.
std::string NoDisplayLine(const std::function<const char*(const char* Name)>& Variable);
