// The mail program's own date formatters: patterns by code for file and folder names, fixed layouts and
// layouts with the weekday for the screens. Each writes its result into text; a code it does not know leaves
// text as it was. They read the runtime's format settings, so they belong to the main thread.
#pragma once

#include "platform/rtl/sys_types.h"

// Codes 1 "yyyy/mm/dd", 2 "yyyy年mm月dd日", 3 "yyyymmdd", 5 "yymmdd", 6 "yymmddhhnnss", 7 "yymm", any other
// "yy/mm/dd"; a date below 1 gives "".
void FormatDateByCodeInMail(Integer code, AnsiString& text, TDateTime date);

// Code 2000 "%4d年%2d月%2d日" with the full year; the others with the year shortened (year - 1900 below 2000,
// else year - 2000): 1 "%.2d年%.2d月%.2d日", 2 "%.2d/%.2d/%.2d", 6 "%.2d%.2d%.2d", 3 "%.2d/%.2d" (year, month),
// 4 "%.2d/%.2d" (month, day), 5 "%.2d月%.2d日", 41 "%.2d" (day), 42 "%.2d%.2d" (month, day). A date below 1 is
// taken as year 2000, month 0, day 0.
void FormatDateByLayoutInMail(Integer code, AnsiString& text, TDateTime date);

// With the one-character weekday name: 1 "%S曜日", 2 "%S", 11 "%S曜", 41 "%.2d %S" (day), 42 "%.2d(%S)",
// 101 "%.2d/%.2d %S" (month, day), 102 "%.2d/%.2d%S", 103 "%.2d/%.2d/%.2d(%S)" (year, month, day),
// 2000 "%4d年%2d月%2d日 %S曜日", 2001 "%4d年%2d月%2d日 (%2S)", which for the date 0 keeps every place blank.
void FormatDateWithWeekdayInMail(Integer code, AnsiString& text, TDateTime date);
