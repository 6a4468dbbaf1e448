#include "app/days/month_calendar.h"

bool MonthCalendar_Call(TDateTime&, TDateTime&) { return false; }
