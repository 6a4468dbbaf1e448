// Date texts in the fixed layouts of the screens, file names and printouts (chosen by a kind or layout
// number), weekday names, digit texts such as yymmdd read as dates, and the calendar parts of a date.
// Dates are the runtime's TDateTime; a date below 1 is "no date" where a routine says so. Formatting and
// scanning read the runtime's format settings, so these routines belong to the main thread.
#pragma once

#include "platform/rtl/sys_types.h"

// The day the routines take as today: the clock's unless fixed (tests fix it; 0 goes back to the clock).
TDateTime TodayDate();
void SetTodayDate(TDateTime day);

// The date by the pattern of kind: 1 "yyyy/mm/dd", 2 "yyyy年mm月dd日", 3 "yyyymmdd", 5 "yymmdd",
// 6 "yymmddhhnnss", 7 "yymm", 11 "yyyy-mm-dd", 12 "yy-mm-dd", any other "yy/mm/dd"; "" for a date below 1.
AnsiString FormatDateByCode(Integer kind, TDateTime date);

// The year, month and day in a Format pattern by layout:
//   1 "%.2d年%.2d月%.2d日" yy,m,d   2 "%.2d/%.2d/%.2d" yy,m,d   3 "%.2d/%.2d" yy,m   4 "%.2d/%.2d" m,d
//   5 "%.2d月%.2d日" m,d          6 "%.2d%.2d%.2d" yy,m,d     40 "%.2d%.2d" yy,m   41 "%.2d" d
//   42 "%.2d%.2d" m,d             62 "%.4d/%.2d/%.2d" y,m,d   90 "%.4d-%.2d-%.2d" y,m,d
//   2000 "%4d年%2d月%2d日" y,m,d; any other layout "".
// yy is the year's last two digits. A date below 1 counts as year 2000, month 0, day 0.
AnsiString FormatDateByLayout(Integer layout, TDateTime date);
AnsiString FormatNowByLayout(Integer layout);
// The two dates joined by "～" when their texts differ, else the first.
AnsiString FormatDateRange(Integer layout, TDateTime from, TDateTime to);

// The weekday name w of the date in a pattern by kind: 1 "%S曜日" 2 "%S" 11 "%S曜" 41 "%.2d %S" d,w
// 42 "%.2d(%S)" d,w 100 "%d/%d %S" m,d,w 101 "%.2d/%.2d %S" 102 "%.2d/%.2d%S" 103 "%.2d/%.2d/%.2d(%S)" y,m,d,w
// 2000 "%4d年%2d月%2d日 %S曜日" 2001 "%4d年%2d月%2d日 (%2S)" (blanks in place of every value for no date);
// any other kind "".
AnsiString FormatDateWithWeekday(Integer kind, TDateTime date);
AnsiString FormatDateTextWithWeekday(Integer kind, const AnsiString& text);
// "日" .. "土" for 0 (Sunday) .. 6; "" outside.
AnsiString WeekdayName(Integer index);

// The runtime's text-to-date conversion; 0 for an empty text, the blank mask "  /  /  " or a text that
// does not convert.
TDateTime StrToDateSafe(const AnsiString& text);
// A text of 6 digits (yymmdd, the century by the runtime's two-digit-year window) or 8 digits (yyyymmdd,
// its own century) as a date; 0 for any other text and for a month or day of 0 or an impossible date.
TDateTime DigitsToDate(const AnsiString& text);

// year - 1900 for 1900..1999, year - 2000 from 2000 on; ERangeError below 1900.
Integer TwoDigitYear(Integer year);
// The two-digit year, month and day of the date (or of today); returns the day.
Integer DecodeShortYear(Integer& yy, Integer& month, Integer& day, TDateTime date);
Integer DecodeShortYearToday(Integer& yy, Integer& month, Integer& day);

struct TDateRec {
  TDateTime Date = 0;  // cut to whole days
  Word Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // DayOfWeek 1 = Sunday
};
TDateRec DecodeDateRec(TDateTime date);

bool IsLeapYearOf(Integer year);
Integer DaysInMonthOf(Integer year, Integer month);  // 0 for a month outside 1..12
Integer ClampDayToMonth(Integer year, Integer month, Integer day);
// Day 0 becomes 1 and a day past the month's end its last day.
TDateTime EncodeDateClamped(Integer year, Integer month, Integer day);

// Counts from 0 to n and returns n: a short pause.
Integer DelayLoop(Integer n);
