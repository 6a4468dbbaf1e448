// Ages by the birthday rules: whole years and months between two dates (optionally with the month-end rule),
// years up to today, and keeping a client's birth date and age in step. Today is TodayDate() of
// date_texts.h. Pure functions of their arguments and today; main thread like the rest of the date layer.
#pragma once

#include "platform/rtl/sys_types.h"

// Whole years and months from birth to to. Without the month-end rule a month is complete on the birth
// day of the month; with it, on the day before, and the last day of a month counts as day 0 of the next
// (so at a month's end every later birth day counts as reached). False, with 0 and 0, when to lies before
// birth or a date cannot be read.
bool AgeYearsMonths(bool monthEndRule, Integer& years, Integer& months, TDateTime birth, TDateTime to);
// The years of AgeYearsMonths up to today.
Integer AgeToday(bool monthEndRule, TDateTime birth);
// Whole years from date to today, the birthday itself counting as reached; 0 for a date after today.
// ERangeError for an age beyond 255.
Integer AgeYearsToday(TDateTime date);
// 31 December of the year before the day 365 * n + n div 4 days before today.
TDateTime YearEndYearsAgo(Integer n);
// A birth date above 0 sets age to AgeToday (no month-end rule); else an age other than 0 sets the birth
// date to YearEndYearsAgo(age); with neither the birth date stays unset (0). An age outside 0..255 is
// ERangeError and changes nothing.
void SyncBirthAndAge(Integer& birthDate, Integer& age);
