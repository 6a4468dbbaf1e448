// Dates written as year, month, day in the tests of the date routines.
#pragma once

#include "platform/rtl/date_time.h"

inline TDateTime D(Word y, Word m, Word d) { return EncodeDate(y, m, d); }
