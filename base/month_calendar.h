// The month-calendar layout the month record and survey-day screens share: the Sunday-first grid of weeks
// of a month, the start of the previous month's grid, and the cell of a date. The calendar state is
// program-wide, set only by SetMonthCalendar and kept until its next call. Main thread.
#pragma once

#include "platform/rtl/sys_types.h"

extern TDateTime CalendarStart;      // the first cell of the month's grid: the Sunday on or before the 1st
extern TDateTime PrevCalendarStart;  // the same for the previous month
extern Integer PrevWeekRows;         // week rows of the previous month's grid
extern Integer DaysFromPrevStart;    // whole days from PrevCalendarStart to CalendarStart

// The 1st of the date's month minus (its day of week - 1) days.
TDateTime CalendarStartDate(TDateTime date);
// CalendarStartDate of the same day a month earlier, the day cut to that month's end.
TDateTime PrevCalendarStartDate(TDateTime date);
// 6 when the month's 1st is a Friday or a Saturday, else 5.
Integer CalendarWeekRows(TDateTime date);
Integer PrevMonthWeekRows(TDateTime date);
// Sets the four values above for the date's month; returns DaysFromPrevStart.
Integer SetMonthCalendar(TDateTime date);
// The date in column d (0 = Sunday) of week row w (from 1) of the current grid.
TDateTime WeekStartDate(Integer d, Integer w);
// The column (0..6) and row (from 1) of the date in the current grid.
void WeekIndexOfDate(Integer& column, Integer& row, TDateTime date);
