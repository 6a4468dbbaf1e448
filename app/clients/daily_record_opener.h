// The way from the client screens to the daily meal record screen. The screen itself lives above this folder,
// so the program installs its opener here at start-up; until then opening it does nothing. Main thread only.
#pragma once

#include <functional>

#include "platform/rtl/sys_types.h"

// Opens the daily record of client Code in Mode for Day (0: yesterday) and returns the day it showed last.
using TDailyRecordOpener = std::function<TDateTime(const AnsiString& Code, Integer Mode, TDateTime Day)>;

// Installs the opener (CkDay_Call in the program); an empty one takes it away again.
void SetDailyRecordOpener(TDailyRecordOpener Opener);
bool DailyRecordOpenerSet();

// Runs the installed opener; 0 without one.
TDateTime OpenDailyRecord(const AnsiString& Code, Integer Mode, TDateTime Day);
