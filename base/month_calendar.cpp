/*
 * Computes the Sunday-first week grid of a month and converts between its cells and dates.
 * SetMonthCalendar must run before WeekStartDate and WeekIndexOfDate, which count from
 * CalendarStart; the other functions work from their argument alone.
 */
#include "base/month_calendar.h"

#include "base/date_texts.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"

TDateTime CalendarStart = 0;
TDateTime PrevCalendarStart = 0;
Integer PrevWeekRows = 0;
Integer DaysFromPrevStart = 0;

namespace {

TDateTime FirstOfMonth(TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  return EncodeDate(y, m, 1);
}

TDateTime SameDayPreviousMonth(TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  if (m == 1) {
    m = 12;
    --y;
  } else {
    --m;
  }
  return EncodeDateClamped(y, m, d);
}

}  // namespace

TDateTime CalendarStartDate(TDateTime date) {
  const TDateTime first = FirstOfMonth(date);
  // DayOfWeek is 1 for Sunday: 1 May 2009, a Friday, gives 6, and five days back is 26 April.
  return first - (DayOfWeek(first) - 1);
}

TDateTime PrevCalendarStartDate(TDateTime date) { return CalendarStartDate(SameDayPreviousMonth(date)); }

Integer CalendarWeekRows(TDateTime date) {
  const Word dow = DayOfWeek(FirstOfMonth(date));
  // Five rows have 35 cells. A Friday start leaves 30 of them for the month and a Saturday start
  // 29, so 31 days need a sixth row.
  return dow == 6 || dow == 7 ? 6 : 5;
}

Integer PrevMonthWeekRows(TDateTime date) { return CalendarWeekRows(SameDayPreviousMonth(date)); }

Integer SetMonthCalendar(TDateTime date) {
  CalendarStart = CalendarStartDate(date);
  PrevCalendarStart = PrevCalendarStartDate(date);
  PrevWeekRows = PrevMonthWeekRows(date);
  DaysFromPrevStart = static_cast<Integer>(Round(CalendarStart - PrevCalendarStart));
  return DaysFromPrevStart;
}

TDateTime WeekStartDate(Integer d, Integer w) {
  // In floating point: (w - 1) * 7 in 32 bits overflows for a row near the top of the range.
  return CalendarStart + (static_cast<double>(w) - 1) * 7 + d;
}

void WeekIndexOfDate(Integer& column, Integer& row, TDateTime date) {
  const Integer n = static_cast<Integer>(Round(date - CalendarStart));
  column = n % 7;
  row = n / 7 + 1;
}
