/*
 * Splits dates into year, month and day and compares the parts, so an age follows the calendar and
 * not a count of days. AgeToday and SyncBirthAndAge both rest on AgeYearsMonths, while
 * AgeYearsToday makes its own comparison. Nothing is kept between calls.
 */
#include "base/ages.h"

#include "base/date_texts.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/numbers.h"

namespace {

constexpr Integer kMaxAge = 255;

// Year 0 marks a date that could not be read; the parts are then of no use.
bool Decode(TDateTime date, Integer& y, Integer& m, Integer& d) {
  Word yy, mm, dd;
  DecodeDate(date, yy, mm, dd);
  y = yy, m = mm, d = dd;
  return yy != 0;
}

}  // namespace

bool AgeYearsMonths(bool monthEndRule, Integer& years, Integer& months, TDateTime birth, TDateTime to) {
  years = 0;
  months = 0;
  Integer Y, M, D, y, m, d;
  if (!Decode(birth, Y, M, D) || !Decode(to, y, m, d)) return false;
  if (!monthEndRule) {
    if (d < D) --m;
  } else {
    if (d == DaysInMonthOf(y, m)) {
      d = 0;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
    if (d + 1 < D) --m;
  }
  Integer mo = m - M;
  Integer yr = y - Y;
  // Borrows a year for negative months. From 31 Dec 2000 to 30 Jan 2001 the plain rule lowers m to
  // 0, so mo goes from -12 to 0 and yr from 1 to 0.
  if (mo >= -12 && mo <= -1) {
    --yr;
    mo += 12;
  }
  if (yr < 0) return false;
  years = yr;
  months = mo;
  return true;
}

Integer AgeToday(bool monthEndRule, TDateTime birth) {
  Integer years, months;
  // The result can be ignored, as years is 0 on failure.
  AgeYearsMonths(monthEndRule, years, months, birth, TodayDate());
  return years;
}

Integer AgeYearsToday(TDateTime date) {
  Integer y, m, d, ty, tm, td;
  if (!Decode(date, y, m, d) || !Decode(TodayDate(), ty, tm, td)) return 0;
  Integer years = ty - y;
  if (tm < m || (tm == m && td < d)) --years;
  if (years < 0) return 0;
  if (years > kMaxAge) throw ERangeError(rtl_msg::SRangeError);
  return years;
}

TDateTime YearEndYearsAgo(Integer n) {
  const TDateTime day = TodayDate() - (365.0 * n + n / 4);
  return EncodeDate(static_cast<Word>(YearOf(day) - 1), 12, 31);
}

void SyncBirthAndAge(Integer& birthDate, Integer& age) {
  if (birthDate > 0) {
    age = AgeToday(false, birthDate);
  } else if (age != 0) {
    // Checked before birthDate is written, so a throw leaves both values alone.
    if (age < 0 || age > kMaxAge) throw ERangeError(rtl_msg::SRangeError);
    birthDate = static_cast<Integer>(YearEndYearsAgo(age));
  }
}
