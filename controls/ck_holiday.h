// The Japanese national holidays from 20 July 1948 on, by the law as it stands now: the named holidays of
// each year (with the one-off ceremonies and the holidays moved for 2020 and 2021), the equinox days by
// formula, the substitute holiday (振替休日) and the citizens' holiday (国民の休日) on a day between two
// named holidays. Pure functions of the date; any thread.
#pragma once

#include "platform/rtl/date_time.h"
#include "platform/rtl/sys_types.h"

// The name of the holiday on the date (the time of day is dropped), the substitute holiday included; empty
// when the date is no holiday.
AnsiString HolidayName(TDateTime ADate);
// The name by the year rules alone: the named holidays and the citizens' holiday, without the substitute
// holiday of a named holiday on a Sunday (but with the 6 May rule from 2007).
AnsiString NationalHolidayName(TDateTime ADate);
// The day of March (September) of the year's equinox; 99 for years outside 1948 to 2150.
Integer VernalEquinoxDay(Integer AYear);
Integer AutumnalEquinoxDay(Integer AYear);
