/*
 * Converts dates, timestamps, BCD records and currency amounts between their forms, and does the
 * calendar and rounding arithmetic on them. Calendar routines first pass a floating date-time
 * through DateTimeToTimeStamp, which gives an integer day number and milliseconds, so that
 * differences, weekdays and ISO weeks are worked out on integers. Currency routines work on the
 * integer Value, which counts ten-thousandths, and therefore meet no binary fractions. Float
 * rounding scales the value up, corrects the scaling error with SnapToHalves, truncates and scales
 * back.
 */
#include "db/storage/engine_numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/numbers.h"

namespace {

constexpr Int64 kMSecsPerDay64 = kMSecsPerDay;
constexpr Int64 kMSecsPerHour = 3600000;
constexpr Int64 kMSecsPerWeek = 7 * kMSecsPerDay64;
constexpr Int64 kMSecsPer365Days = 365 * kMSecsPerDay64;

// The row is picked by IsLeap and the column by month - 1, so months must be 1 to 12 when
// DayNumberOf reads it.
constexpr Word kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

bool IsLeap(Int64 year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The day number of a date of the proleptic Gregorian calendar; years from 1 on, and also year 10000, which
// the ISO week start of 9999 needs.
Int64 DayNumberOf(Int64 year, Int64 month, Int64 day) {
  // Whole years before this one, their leap days, then the days of this year. For 1899-12-30: 1898
  // * 365 + 474 - 18 + 4 is 693230, and 334 + 30 more give 693594, the epoch constant.
  const Int64 y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeap(year)][month - 1] + day;
}

// Monday = 1 .. Sunday = 7 of a day number (day 1, 0001-01-01, was a Monday).
Int64 IsoWeekdayOfDayNumber(Int64 dayNumber) { return (dayNumber - 1) % 7 + 1; }

Int64 IsoWeekStartDay(Int64 year) {
  const Int64 first = DayNumberOf(year, 1, 1);
  const Int64 weekday = IsoWeekdayOfDayNumber(first);
  // The first Monday on or after 1 January: a Saturday (6) gives an offset of 2, so 3 January, and
  // a Monday gives 7 % 7 = 0. An offset above 3 means 4 January falls in the week before, hence
  // the step back by 7 days.
  const Int64 firstMonday = first + (8 - weekday) % 7;
  // The week that holds 4 January is week 1.
  return firstMonday - first <= 3 ? firstMonday : firstMonday - 7;
}

Int64 DayNumberOfDate(TDateTime date) { return DateTimeToTimeStamp(date).Date; }

// The total milliseconds of a moment, on one continuous scale.
Int64 TotalMSecs(TDateTime value) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  // The day number is widened before the multiplication, since day 732707 times 86,400,000 is far
  // beyond 32 bits.
  return static_cast<Int64>(stamp.Date) * kMSecsPerDay64 + stamp.Time;
}

Int64 PowerOfTen(int exponent) {
  Int64 result = 1;
  for (int i = 0; i < exponent; ++i) result *= 10;
  return result;
}

// A value scaled by a power of ten, moved onto the nearest whole or half number when it lies within the
// error of the binary float it came from: 0.29 is held as 0.28999999999999998, which scaled by 100 gives
// 28.999999999999996 and would truncate to 28. A value that truly lies below (2.2999999) stays where it is.
Extended SnapToHalves(Extended scaled) {
  const Extended nearest = std::round(scaled * 2) / 2;
  // The tolerance is relative, so it grows with the scaled value just as the float's own error
  // does. At 29 it is about 3e-14, enough to catch 28.999999999999996 but not 28.99999.
  return std::fabs(scaled - nearest) <= std::fabs(scaled) * 1e-15L ? nearest : scaled;
}

[[noreturn]] void BcdOverflow() { throw EConvertError("BCD overflow"); }
[[noreturn]] void InvalidBcd() { throw EConvertError("Invalid BCD value"); }

}  // namespace

// --- Stored forms ---

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  TTimeStamp stamp;
  // NaN, infinities and huge values give the zeroed stamp (Date 0); they must be stopped here
  // because the conversions to integer below are undefined for them.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return stamp;  // far outside 0001..9999
  // Truncation, not floor, matches the encoding before the epoch: -1.25 splits into day -1 and
  // 0.25 of a day, while floor would give day -2.
  const double whole = std::trunc(value);
  Int64 day = static_cast<Int64>(whole);
  Int64 msec = std::llround(std::fabs(value - whole) * kMSecsPerDay);
  // Rounding can reach a full day: 0.999999999999 gives 86,400,000 ms. Carrying it over keeps Time
  // below one day.
  if (msec >= kMSecsPerDay64) {
    msec -= kMSecsPerDay64;
    day += 1;
  }
  stamp.Date = static_cast<Integer>(day + kDayNumberOf18991230);
  stamp.Time = static_cast<Integer>(msec);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  const double day = static_cast<double>(stamp.Date) - kDayNumberOf18991230;
  return CombineDateAndTime(day, static_cast<double>(stamp.Time) / kMSecsPerDay);
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  // The sum stays exact in a double: the last day of year 9999 gives about 3.2e14, well under
  // 2^53.
  return static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  TTimeStamp stamp;
  // The upper limit keeps the day count, at most about 11.6 million, within an Integer. Rejected
  // input gives the zeroed stamp, and a fraction of a millisecond is dropped below.
  if (!std::isfinite(msecs) || msecs < 0 || msecs > 1.0e15) return stamp;
  const Int64 total = static_cast<Int64>(msecs);
  stamp.Date = static_cast<Integer>(total / kMSecsPerDay64);
  stamp.Time = static_cast<Integer>(total % kMSecsPerDay64);
  return stamp;
}

TDateTime CombineDateAndTime(TDateTime date, TDateTime time) {
  // Day 0 takes the adding branch, so noon of 1899-12-30 is encoded as 0.5 and not as -0.5.
  return date >= 0 ? date + time : date - time;
}

// --- Calendar ---

Int64 DateTimeDiffSeconds(TDateTime a, TDateTime b) { return (TotalMSecs(a) - TotalMSecs(b)) / 1000; }

Int64 DateTimeDiffHours(TDateTime a, TDateTime b) { return (TotalMSecs(a) - TotalMSecs(b)) / kMSecsPerHour; }

Int64 DateTimeDiffDays(TDateTime a, TDateTime b) { return (TotalMSecs(a) - TotalMSecs(b)) / kMSecsPerDay64; }

Int64 DateTimeDiffWeeks(TDateTime a, TDateTime b) { return (TotalMSecs(a) - TotalMSecs(b)) / kMSecsPerWeek; }

Word IsoDayOfWeek(TDateTime date) { return static_cast<Word>(IsoWeekdayOfDayNumber(DayNumberOfDate(date))); }

Word DayNumberInYear(TDateTime date) {
  Word year, month, day;
  DecodeDate(date, year, month, day);
  return static_cast<Word>(DayNumberOfDate(date) - DayNumberOf(year, 1, 1) + 1);
}

TDateTime IsoWeekStart(Word year) {
  return static_cast<double>(IsoWeekStartDay(year) - kDayNumberOf18991230);
}

Word IsoWeekNumber(TDateTime date) {
  Word year, month, day;
  DecodeDate(date, year, month, day);
  const Int64 dayNumber = DayNumberOfDate(date);
  Int64 start = IsoWeekStartDay(year);
  const Int64 nextStart = IsoWeekStartDay(static_cast<Int64>(year) + 1);
  // The days around New Year may belong to a neighbouring ISO year. 2007-12-31 is itself the start
  // of 2008's week 1, and 2005-01-01 lies before 2005-01-03, so it is counted from 2003-12-29.
  if (dayNumber >= nextStart) start = nextStart;
  else if (dayNumber < start) start = IsoWeekStartDay(static_cast<Int64>(year) - 1);
  // A one-based day count divided by 7 and rounded up: 2005-01-01 is day 370 from 2003-12-29, and
  // 370 / 7 is 52 with a rest, so week 53.
  const Int64 d = dayNumber - start + 1;
  return static_cast<Word>(d / 7 + (d % 7 != 0 ? 1 : 0));
}

bool MonthHasWeekdayOccurrence(char occurrence, Word weekday, TDateTime date) {
  Word year, month, day;
  DecodeDate(date, year, month, day);
  // A date that decodes to year 0 has no month to search, and DayNumberOf must not be reached with
  // it.
  if (year == 0) return false;
  const Int64 first = DayNumberOf(year, month, 1);
  const Word days = DaysInAMonth(year, month);
  // 1 = Sunday .. 7 = Saturday of a day of this month.
  const auto weekdayOf = [first](Word d) { return IsoWeekdayOfDayNumber(first + d - 1) % 7 + 1; };
  Word found = 0;
  if (occurrence >= kFirstOccurrence && occurrence <= kFourthOccurrence) {
    // The codes for first to fourth are consecutive characters, so the distance from
    // kFirstOccurrence plus one is the number of matches to count.
    int wanted = occurrence - kFirstOccurrence + 1;
    for (Word d = 1; d <= days; ++d) {
      // The counter drops only on a matching weekday, because && skips the decrement otherwise.
      if (weekdayOf(d) == weekday && --wanted == 0) {
        found = d;
        break;
      }
    }
  } else if (occurrence == kLastOccurrence) {
    for (Word d = days; d >= 1; --d) {
      if (weekdayOf(d) == weekday) {
        found = d;
        break;
      }
    }
  }
  // Day 0 stands for no match, as after an unknown code or a weekday outside 1 to 7.
  return found != 0 && found == day;
}

Int64 MsecSpanYears(Int64 msecs) { return msecs / kMSecsPer365Days; }

Int64 MsecSpanDays(Int64 msecs) { return msecs % kMSecsPer365Days / kMSecsPerDay64; }

// Taking the rest of a day is enough here, since a 365-day year is a whole number of days.
// Division and remainder both truncate toward zero, so a negative span gives parts that are
// negative or zero.
Int64 MsecSpanHours(Int64 msecs) { return msecs % kMSecsPerDay64 / kMSecsPerHour; }

Int64 MsecSpanMinutes(Int64 msecs) { return msecs % kMSecsPerHour / 60000; }

Int64 MsecSpanSeconds(Int64 msecs) { return msecs % 60000 / 1000; }

Int64 MsecSpanMsecs(Int64 msecs) { return msecs % 1000; }

// --- Numeric helpers ---

Integer MaxOfIntegers(Integer a, Integer b) { return a > b ? a : b; }
Integer MinOfIntegers(Integer a, Integer b) { return a < b ? a : b; }
Int64 MaxOfLargeInts(Int64 a, Int64 b) { return a > b ? a : b; }
Int64 MinOfLargeInts(Int64 a, Int64 b) { return a < b ? a : b; }
Word MaxOfWords(Word a, Word b) { return a > b ? a : b; }
Word MinOfWords(Word a, Word b) { return a < b ? a : b; }
SmallInt MaxOfSmallInts(SmallInt a, SmallInt b) { return a > b ? a : b; }
SmallInt MinOfSmallInts(SmallInt a, SmallInt b) { return a < b ? a : b; }
Currency MaxOfCurrencies(Currency a, Currency b) { return a > b ? a : b; }
Currency MinOfCurrencies(Currency a, Currency b) { return a < b ? a : b; }
// A NaN on either side makes the comparison false, so b is returned; the argument order matters
// then.
double MaxOfFloats(double a, double b) { return a > b ? a : b; }
double MinOfFloats(double a, double b) { return a < b ? a : b; }
Byte MaxOfBytes(Byte a, Byte b) { return a > b ? a : b; }

Integer RoundUpToMultiple(Integer value, Integer unit) {
  // The remainder has the sign of value. 1000 to 512 leaves 488 and goes up to 1024; -1000 leaves
  // -488, and removing that already lands on -512, the next multiple above.
  const Integer rest = value % unit;
  if (rest == 0) return value;
  return rest > 0 ? value - rest + unit : value - rest;
}

Integer NextWrappedCounter(Integer value) {
  return value == std::numeric_limits<Integer>::max() ? 1 : value + 1;
}

Integer NegateHandle(Integer value) {
  // Unsigned subtraction wraps where signed negation of the smallest Integer would overflow; that
  // value maps to itself.
  return static_cast<Integer>(0u - static_cast<std::uint32_t>(value));
}

// --- Rounding and truncation ---

double TruncateFloatDecimals(Byte decimals, double value) {
  if (value == 0) return 0;
  if (decimals > 20) decimals = 20;
  if (decimals == 0) return static_cast<double>(std::trunc(static_cast<Extended>(value)));
  // Powers of ten up to 10^20 are exactly representable, so the scale factor adds no error of its
  // own.
  Extended power = 1;
  for (int i = 0; i < decimals; ++i) power *= 10;
  return static_cast<double>(std::trunc(SnapToHalves(value * power)) / power);
}

double RoundFloatDecimals(Byte decimals, double value) {
  if (value == 0) return 0;
  if (decimals > 20) decimals = 20;
  // The half carries the sign of the value because trunc cuts toward zero: -2.5 - 0.5 is -3.
  const Extended half = value > 0 ? 0.5L : -0.5L;
  if (decimals == 0) return static_cast<double>(std::trunc(value + half));
  // Scaling by the exact power of ten (rather than dividing by the inexact 0.1^decimals) keeps a value that
  // lies exactly on a half, such as 0.25 to one decimal, on that half so that it rounds away from zero.
  Extended power = 1;
  for (int i = 0; i < decimals; ++i) power *= 10;
  // 0.35 to 1 decimal scales to just under 3.5, is snapped to 3.5, becomes 4 with the half and
  // gives 0.4. Without the snap it would truncate to 3.
  return static_cast<double>(std::trunc(SnapToHalves(value * power) + half) / power);
}

Currency TruncateCurrencyDecimals(Byte decimals, Currency value) {
  if (value.Value == 0 || decimals >= 4) return value;
  // The unit is one step of the last kept decimal in ten-thousandths: 100 for 2 decimals, 10000
  // for 0. The early return above keeps the exponent between 1 and 4.
  const Int64 unit = PowerOfTen(4 - decimals);
  return Currency{value.Value / unit * unit};
}

Currency RoundCurrencyDecimals(Byte decimals, Currency value) {
  if (value.Value == 0 || decimals >= 4) return value;
  const Int64 unit = PowerOfTen(4 - decimals);
  const Int64 rest = value.Value % unit;
  Int64 result = value.Value - rest;
  // For -12350 to 2 decimals the rest is -50 and the result so far -12300; twice 50 reaches the
  // unit, so another -100 gives -12400.
  if (rest != 0 && (rest >= 0 ? rest : -rest) * 2 >= unit) {
    if (__builtin_add_overflow(result, rest > 0 ? unit : -unit, &result)) throw EOverflow(rtl_msg::SOverflow);
  }
  return Currency{result};
}

// --- BCD and Currency ---

void CurrencyToBcdValue(Byte decimals, TBcd& bcd, Currency value) {
  if (decimals > kBcdPrecision) BcdOverflow();
  if (decimals < 4) value = RoundCurrencyDecimals(decimals, value);
  // The sign is read after rounding, so a small negative amount that rounds to 0 gets no sign bit.
  const bool negative = value.Value < 0;
  // Negating as unsigned also gives the right magnitude, 2^63, for the smallest Int64.
  std::uint64_t magnitude = negative ? 0u - static_cast<std::uint64_t>(value.Value)
                                     : static_cast<std::uint64_t>(value.Value);
  // The digits of the amount at `decimals` places, most significant first.
  AnsiString digits = std::to_string(magnitude);
  if (decimals >= 4) {
    digits.append(decimals - 4, '0');
  } else {
    // The rounding above left zeros in the places cut off here: 30000 at 0 places becomes "3". A
    // value of 0 has fewer digits than are cut and ends up as "0".
    digits.resize(digits.size() > static_cast<size_t>(4 - decimals) ? digits.size() - (4 - decimals) : 0);
    if (digits.empty()) digits = "0";
  }
  if (digits.size() > kBcdPrecision) BcdOverflow();
  digits.insert(0, kBcdPrecision - digits.size(), '0');
  // Cleared only after the last check, so an exception leaves the caller's record untouched; the
  // digits are then ORed into zeroed bytes.
  bcd = TBcd();
  bcd.Precision = kBcdPrecision;
  bcd.SignSpecialPlaces = static_cast<Byte>(decimals | (negative ? 0x80 : 0));
  for (size_t i = 0; i < kBcdPrecision; ++i) {
    const Byte digit = static_cast<Byte>(digits[i] - '0');
    bcd.Fraction[i / 2] |= static_cast<Byte>(i % 2 == 0 ? digit << 4 : digit);
  }
}

Currency BcdValueToCurrency(const TBcd& bcd) {
  if (bcd.Precision == 0) return Currency{};
  const int precision = bcd.Precision;
  const int places = bcd.SignSpecialPlaces & 0x3F;
  // Fraction has room for 64 digits in its 32 bytes, so a larger precision would read past it.
  if (precision > 64 || places > precision) InvalidBcd();
  // Worked out on the digits themselves, so that reading a value (once per record in a filter) neither builds
  // a text nor depends on the user's decimal separator: the digits down to the fourth decimal give the
  // Currency units, the digits below that round them half to even.
  constexpr __int128 kBeyond = static_cast<__int128>(1) << 64;
  __int128 units = 0;
  int round_digit = 0;
  bool rest_nonzero = false;
  // 12345 at 2 places keeps 7 digits, two of them zeros supplied by the loop: 1234500. 123456 at 5
  // places keeps 5 and leaves the 6 as the rounding digit.
  const int kept = precision - places + 4;  // digits down to the fourth decimal
  for (int i = 0; i < std::max(precision, kept); ++i) {
    int digit = 0;
    if (i < precision) {
      const Byte pair = bcd.Fraction[i / 2];
      digit = i % 2 == 0 ? pair >> 4 : pair & 0x0F;
      if (digit > 9) InvalidBcd();
    }
    if (i < kept) {
      // Growth stops once the value passes 2^64. It is out of range by then whatever follows, and
      // the 128-bit number cannot overflow, while the remaining digits are still checked.
      if (units < kBeyond) units = units * 10 + digit;
    } else if (i == kept) {
      round_digit = digit;
    } else if (digit != 0) {
      rest_nonzero = true;
    }
  }
  // An exact half goes up only from an odd unit: 0.00005 becomes 0, and 0.00015 becomes 0.0002.
  if (round_digit > 5 || (round_digit == 5 && (rest_nonzero || units % 2 != 0))) ++units;
  if ((bcd.SignSpecialPlaces & 0x80) != 0) units = -units;
  // Checked after the sign is applied, since a magnitude of 2^63 fits only as a negative value.
  if (units > std::numeric_limits<Int64>::max() || units < std::numeric_limits<Int64>::min()) BcdOverflow();
  return Currency{static_cast<Int64>(units)};
}

Currency DigitScaledToCurrency(Int64 value) {
  AnsiString digits = IntToStr(value);
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  const size_t places = static_cast<size_t>(digits.back() - '0');
  digits.pop_back();
  // Zeros make up for digits the places call for: 53 leaves "5" with 3 places, which becomes "005"
  // and then "0.005".
  if (digits.size() < places) digits.insert(0, places - digits.size(), '0');
  if (places > 0) {
    // The text must carry the current DecimalSeparator because StrToCurr parses it by the same
    // settings.
    digits.insert(digits.size() - places, 1, DecimalSeparator);
    if (digits[0] == DecimalSeparator) digits.insert(0, 1, '0');
  }
  if (digits.empty()) digits = "0";
  if (negative) digits.insert(0, 1, '-');
  return StrToCurr(digits);
}
