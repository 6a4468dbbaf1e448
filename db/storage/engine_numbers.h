// The engine's number and calendar routines and the stored forms of dates, times, timestamps and BCD values in
// record buffers: day numbers counted from 0001-01-01, milliseconds of the day, timestamps as milliseconds,
// the 34-byte BCD record, rounding and truncation to decimals, and small numeric helpers. Pure functions with
// no state; DigitScaledToCurrency reads the runtime's DecimalSeparator and so belongs to the thread that owns
// the format settings, every other routine may run on any thread.
//
// Stored forms (little-endian, as every engine file):
//   date (type 2)       Integer day number: days since 0001-01-01, plus 1 (1899-12-30 is 693594)
//   time (type 10)      Integer milliseconds since midnight
//   timestamp (type 11) 8-byte double of milliseconds: day number x 86,400,000 + milliseconds of the day
//   BCD (type 8)        TBcd, 34 bytes:
//     byte 0      precision: number of digits (the engine writes 32)
//     byte 1      bit 7 sign (set = negative), bits 0-5 number of decimal places
//     bytes 2-33  the digits, two per byte, high half first; the value is the first `precision` digits read
//                 as an integer and divided by 10^places
#pragma once

#include "platform/rtl/sys_types.h"

constexpr Integer kDayNumberOf18991230 = 693594;
constexpr Integer kMSecsPerDay = 86400000;

// --- Stored forms of dates and times ---

// A moment taken apart: the day number and the milliseconds of that day.
struct TTimeStamp {
  Integer Time = 0;  // milliseconds since midnight, 0..86,399,999
  Integer Date = 0;  // day number, 1 = 0001-01-01
};

// The moment rounded to the millisecond; a time that rounds up to midnight belongs to the next day. Before
// 1899-12-30 the fraction of a date-time is still its time of day (-1.25 is 1899-12-29 06:00).
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// The timestamp field's form and back.
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

// A date (whole days) and a time of day (0 <= time < 1) joined as the runtime encodes a moment: before
// 1899-12-30 the time is subtracted, so 1899-12-29 06:00 is -1.25, not -0.75.
TDateTime CombineDateAndTime(TDateTime date, TDateTime time);

// --- Calendar ---

// Whole seconds, hours, days or weeks of A - B, truncated toward zero once, on the total milliseconds: from
// 23:59:59.900 to 00:00:00.500 of the next day is 0 seconds, not 1.
Int64 DateTimeDiffSeconds(TDateTime a, TDateTime b);
Int64 DateTimeDiffHours(TDateTime a, TDateTime b);
Int64 DateTimeDiffDays(TDateTime a, TDateTime b);
Int64 DateTimeDiffWeeks(TDateTime a, TDateTime b);

// 1 = Monday .. 7 = Sunday.
Word IsoDayOfWeek(TDateTime date);
// 1 for 1 January.
Word DayNumberInYear(TDateTime date);
// The Monday that starts ISO week 1 of the year (possibly in December of the year before).
TDateTime IsoWeekStart(Word year);
// The ISO 8601 week number, 1..53 (1 January 2005 is in week 53, 31 December 2007 in week 1).
Word IsoWeekNumber(TDateTime date);

// Occurrence codes of MonthHasWeekdayOccurrence.
constexpr char kFirstOccurrence = ' ';
constexpr char kSecondOccurrence = '!';
constexpr char kThirdOccurrence = '"';
constexpr char kFourthOccurrence = '#';
constexpr char kLastOccurrence = '$';

// Whether the date is that occurrence of the weekday (1 = Sunday .. 7 = Saturday) in its month; an unknown
// occurrence code gives false.
bool MonthHasWeekdayOccurrence(char occurrence, Word weekday, TDateTime date);

// A span of milliseconds split into whole 365-day years, then days, hours, minutes, seconds and the
// milliseconds left; each routine gives one part, taken from what the larger parts leave.
Int64 MsecSpanYears(Int64 msecs);
Int64 MsecSpanDays(Int64 msecs);
Int64 MsecSpanHours(Int64 msecs);
Int64 MsecSpanMinutes(Int64 msecs);
Int64 MsecSpanSeconds(Int64 msecs);
Int64 MsecSpanMsecs(Int64 msecs);

// --- Numeric helpers ---

Integer MaxOfIntegers(Integer a, Integer b);
Integer MinOfIntegers(Integer a, Integer b);
Int64 MaxOfLargeInts(Int64 a, Int64 b);
Int64 MinOfLargeInts(Int64 a, Int64 b);
Word MaxOfWords(Word a, Word b);
Word MinOfWords(Word a, Word b);
SmallInt MaxOfSmallInts(SmallInt a, SmallInt b);
SmallInt MinOfSmallInts(SmallInt a, SmallInt b);
Currency MaxOfCurrencies(Currency a, Currency b);
Currency MinOfCurrencies(Currency a, Currency b);
double MaxOfFloats(double a, double b);
double MinOfFloats(double a, double b);
Byte MaxOfBytes(Byte a, Byte b);

// value when it is a multiple of unit, else the next multiple above it. REQUIRES: unit > 0.
Integer RoundUpToMultiple(Integer value, Integer unit);
// value + 1, or 1 after the largest Integer: a change counter never becomes 0 or negative.
Integer NextWrappedCounter(Integer value);
// Turns a BLOB block number into the reference of an open BLOB buffer and back (32-bit wrap, never a trap).
Integer NegateHandle(Integer value);

// --- Rounding and truncation to decimals ---

// Decimals above 20 count as 20; 0 stays 0. Truncation is toward zero (-2.349 to 2 decimals is -2.34);
// rounding takes halves away from zero (2.5 to 0 decimals is 3, -2.5 is -3). A value is taken as the decimal
// its float stands for: 0.29 truncated to 2 decimals stays 0.29, 0.35 rounded to 1 decimal is 0.4.
double TruncateFloatDecimals(Byte decimals, double value);
double RoundFloatDecimals(Byte decimals, double value);
// The same on Currency; decimals from 4 on leave the value as it is. Raise EOverflow when rounding leaves the
// Currency range.
Currency TruncateCurrencyDecimals(Byte decimals, Currency value);
Currency RoundCurrencyDecimals(Byte decimals, Currency value);

// --- BCD and Currency ---

constexpr Byte kBcdPrecision = 32;

struct TBcd {
  Byte Precision = 0;
  Byte SignSpecialPlaces = 0;
  Byte Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34, "the stored BCD record is 34 bytes");

// The BCD form with precision 32 and that many decimal places; a value with more decimals than places is
// rounded, halves away from zero. Raises EConvertError "BCD overflow" when places exceed 32 or the value's
// integer digits do not fit beside them.
void CurrencyToBcdValue(Byte decimals, TBcd& bcd, Currency value);
// 0 when the precision byte is 0; else the value rounded to 4 decimals (halves to even). Raises EConvertError
// for a record that holds no valid BCD value or a value outside the Currency range.
Currency BcdValueToCurrency(const TBcd& bcd);

// A 64-bit value whose last decimal digit is the number of decimal places of the digits before it: 123452
// is 123.45, -123452 is -123.45, 53 is 0.005. Raises EConvertError when the result leaves the Currency range.
Currency DigitScaledToCurrency(Int64 value);
