// TRy_CkMonthF, the monthly record "食事・体重の記録表": one client's month as a calendar with each recorded
// day's evaluation, a page with the chosen day's dishes and the meal scores of three weeks, a page with the
// body weights of three weeks and the week grid in which they are entered, and "送信", which hands one week to
// the mail program as a request for guidance. Made for each opening and released afterwards. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"

// Opens the monthly record of the client Code in Mode (1 main menu, 2 daily record) on Date (0: today).
// Returns the screen's date when the window answered 1, else 0 (callers ignore it).
TDateTime CkMonth_Call(const AnsiString& Code, Integer Mode, TDateTime Date);

// The screen's date kept for the whole run: the calendar date when the screen was last left through "戻る"
// (or by a double click in mode 2); today before the first opening. The main menu passes it back to
// CkMonth_Call.
TDateTime CkMonthScreenDate();
