// The runtime's date and time routines over TDateTime (days since 1899-12-30, the fraction the time of day;
// before that day the value is negative and its fraction is still the time: -1.25 is 1899-12-29 06:00).
// Formatting and scanning read the global settings of format_settings.h at each call, so they belong to the
// main thread like those settings; the calendar arithmetic is pure and may run on any thread.
#pragma once

#include "platform/rtl/sys_types.h"

// Days of each month, [IsLeapYear(y)][month - 1].
extern const Word MonthDays[2][12];

bool IsLeapYear(Word year);
// The days of month (1..12) of year; 0 for a month out of range.
Word DaysInAMonth(Word year, Word month);

// Years 1..9999. The Try forms return false on an invalid date or time; the others raise EConvertError.
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);
TDateTime EncodeDate(Word year, Word month, Word day);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999.
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time);
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
bool TryEncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec,
                       TDateTime& value);
TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec);

// Decoding rounds to the nearest millisecond; a time that rounds up to midnight belongs to the next day, so
// a second is never 60. A value outside 0001-01-01 .. 9999-12-31 decodes to zeros.
void DecodeDate(TDateTime dt, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime dt, Word& hour, Word& min, Word& sec, Word& msec);
void DecodeDateTime(TDateTime dt, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec);

// The host's local clock, to the millisecond.
TDateTime Date();
TDateTime Time();
TDateTime Now();

// 1 = Sunday .. 7 = Saturday.
Word DayOfWeek(TDateTime dt);
// The same time of day, months later (or earlier when negative); the day is cut to the last of the month.
TDateTime IncMonth(TDateTime dt, Integer months = 1);
// The same time of day, days later; counts calendar days also across 1899-12-30.
TDateTime IncDay(TDateTime dt, Integer days = 1);
TDateTime DateOf(TDateTime dt);  // the day at 00:00
TDateTime TimeOf(TDateTime dt);  // the time of day, 0 <= result < 1
// The whole days between two moments, whichever comes first.
Integer DaysBetween(TDateTime now, TDateTime then);
Word YearOf(TDateTime dt);
Word MonthOf(TDateTime dt);
Word DayOf(TDateTime dt);

// Specifiers (either case): c d dd ddd dddd ddddd dddddd e ee g gg m mm mmm mmmm (minutes right after h)
// y yy yyy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm aaa aaaa / : "..." '...'; anything else is copied.
// An empty format means "c". Double-byte characters are copied whole, inside quotes or not.
AnsiString FormatDateTime(const AnsiString& format, TDateTime dt);
void DateTimeToString(AnsiString& result, const AnsiString& format, TDateTime dt);
AnsiString DateToStr(TDateTime dt);      // ShortDateFormat
AnsiString TimeToStr(TDateTime dt);      // LongTimeFormat
AnsiString DateTimeToStr(TDateTime dt);  // "c"

// Scanning: numbers separated by DateSeparator in the order of ShortDateFormat, blanks allowed around them;
// two numbers are month and day of the current year; a year of one or two digits goes through
// TwoDigitYearCenturyWindow. A time is h[:n[:s[.z]]] with TimeAMString/TimePMString or AM/PM before or
// after it. Invalid text raises EConvertError with the runtime's message.
bool TryStrToDate(const AnsiString& s, TDateTime& value);
TDateTime StrToDate(const AnsiString& s);
TDateTime StrToDateDef(const AnsiString& s, TDateTime def);
bool TryStrToTime(const AnsiString& s, TDateTime& value);
TDateTime StrToTime(const AnsiString& s);
TDateTime StrToTimeDef(const AnsiString& s, TDateTime def);
bool TryStrToDateTime(const AnsiString& s, TDateTime& value);
TDateTime StrToDateTime(const AnsiString& s);
TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime def);

// The year date scanning takes as the current one (for two-number dates and the century window). 0, the
// default, reads the clock; tests set a fixed year so that their cases do not depend on the day they run.
void SetScanCurrentYear(Word year);
