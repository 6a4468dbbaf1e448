#include "app/days/survey_day.h"

TDateTime DaySel_Call(const AnsiString&, const AnsiString&, const AnsiString&, TDateTime) { return 0; }
