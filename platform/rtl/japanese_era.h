// The Japanese era calendar as the platform knows it: 明治, 大正, 昭和, 平成 and 令和 with the day each began,
// and the lookups date formatting and scanning need. The table is built once and never changes; the
// pointers the lookups return stay valid for the life of the program. Any thread may read it.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

struct TJapaneseEra {
  AnsiString Name;     // CP932, e.g. "平成"
  TDateTime FirstDay;  // the era's first day (a whole day)
  Word FirstYear;      // the Gregorian year of FirstDay: year 1 of the era
};

// Every era, oldest first. 明治 is taken to start on 1868-01-01, as the platform has it.
const std::vector<TJapaneseEra>& JapaneseEras();

// The era the day of dt falls in; nullptr before 1868-01-01.
const TJapaneseEra* JapaneseEraOf(TDateTime dt);

// The year of dt within its era (the first year is 1); 0 before 1868-01-01.
Integer JapaneseEraYear(TDateTime dt);

// The Gregorian year of year eraYear of era. False when eraYear is below 1 or falls in a later era
// (昭和65 does not exist; 平成31 does, as 2019 began in 平成).
bool TryJapaneseEraToYear(const TJapaneseEra& era, Integer eraYear, Word& year);

// The era named name: its full name ("平成") or its first character ("平"). nullptr when none matches.
const TJapaneseEra* FindJapaneseEra(const AnsiString& name);
