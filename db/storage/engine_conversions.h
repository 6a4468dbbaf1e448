// The engine's text forms of values: the engine-neutral forms of dates, times, numbers and Booleans that
// defaults, constraints, expression constants, SQL literals and remote parameters use whatever the user's
// regional settings ("yyyy-mm-dd", times with ":", numbers with "."); the conversions driven by an explicit
// format and decimal character that table import and export use; and the in-place conversions of a field
// value buffer between text and the stored forms of engine_numbers.h. They read the runtime's format
// settings, so they belong to the thread that owns those settings. Bad text raises EConvertError with the
// runtime's "'%s' is not a valid ..." message; the field buffer conversions and the Is...Text tests never
// raise.
#pragma once

#include "db/storage/engine_numbers.h"
#include "platform/rtl/sys_types.h"

// Field data types whose values these routines convert.
constexpr Byte kFieldTypeDate = 2;
constexpr Byte kFieldTypeFloat = 7;
constexpr Byte kFieldTypeBcd = 8;
constexpr Byte kFieldTypeTime = 10;
constexpr Byte kFieldTypeTimestamp = 11;

// The least size of a field value buffer the in-place conversions work on: a text of up to 255 bytes and
// its terminating zero.
constexpr Integer kFieldBufferSize = 256;

// --- Integers and floats ---

AnsiString IntegerToText(Integer value);
// Raises EConvertError "'%s' is not a valid integer value".
Integer TextToInteger(const AnsiString& text);
// The runtime's general float form (15 significant digits, the user's decimal separator).
AnsiString FormatFloatValue(double value);

// --- Engine-neutral forms ---

// "yyyy-mm-dd", the year padded to 4 digits.
AnsiString DateToAnsiText(TDateTime date);
// "hh:nn", then ":ss" when the seconds are not 0 and then ".z" (milliseconds, unpadded) when the
// milliseconds are not 0 too: 10:30:00.500 is "10:30", 13:05:07.005 is "13:05:07.5". Without use24Hour the
// hour runs 12, 01 .. 11 and " AM" or " PM" follows (PM from 12:00 on).
AnsiString TimeToAnsiText(bool use24Hour, TDateTime time);
// The date form, a blank and the time form.
AnsiString DateTimeToAnsiText(bool use24Hour, TDateTime value);

// "y-m-d", each a decimal number (2007-1-31 reads).
TDateTime AnsiTextToDate(const AnsiString& text);
// "h:n", "h:n:s" or "h:n:s.z" with an optional AM or PM (either case) anywhere; the milliseconds are read
// as the whole number they are written as, the form TimeToAnsiText writes.
TDateTime AnsiTextToTime(const AnsiString& text);
// The date, a blank and the time; or a time alone (the text holds ":"), or a date alone.
TDateTime AnsiTextToDateTime(const AnsiString& text);

// "True" or "False".
AnsiString BooleanToText(bool value);
// "TRUE" or "FALSE" in any case; raises EConvertError "'%s' is not a valid boolean".
bool TextToBoolean(const AnsiString& text);

// The runtime's general forms with "." for the decimal separator, and back.
AnsiString FloatToAnsiText(double value);
AnsiString CurrencyToAnsiText(Currency value);
double AnsiTextToFloat(const AnsiString& text);
Currency AnsiTextToCurrency(const AnsiString& text);

// --- Text tests: true when the conversion would succeed ---

bool IsIntegerText(const AnsiString& text);
bool IsSmallIntText(const AnsiString& text);
bool IsWordText(const AnsiString& text);
bool IsLargeIntText(const AnsiString& text);
bool IsBooleanText(const AnsiString& text);
bool IsAnsiFloatText(const AnsiString& text);
bool IsAnsiCurrencyText(const AnsiString& text);
bool IsAnsiDateText(const AnsiString& text);
bool IsAnsiDateTimeText(const AnsiString& text);
bool IsAnsiTimeText(const AnsiString& text);
// By the user's regional settings (StrToDate and friends).
bool IsDateText(const AnsiString& text);
bool IsDateTimeText(const AnsiString& text);
bool IsTimeText(const AnsiString& text);

// --- Format-driven conversions (table import and export) ---

// The order of D, M and Y in the format (either case) gives the order of the parts; the first other
// character that is not a blank separates them. A year of 1 or 2 digits takes the century of the runtime's
// two-digit-year window. Raises EConvertError "'%s' is not a valid date".
TDateTime TextToDateByFormat(const AnsiString& text, const AnsiString& dateFormat);
// H, M, S and Z (either case) give the order of hours, minutes, seconds and milliseconds; "AM"/"PM" in the
// format marks 12-hour text. A part the text does not reach counts 0. Raises EConvertError
// "'%s' is not a valid time".
TDateTime TextToTimeByFormat(const AnsiString& text, const AnsiString& timeFormat);
// The text's date and time, cut at its first blank. Raises EConvertError "'%s' is not a valid date and time"
// when a part or a format is missing, else the error of the part that does not read.
TDateTime TextToDateTimeByFormat(const AnsiString& text, const AnsiString& dateFormat,
                                 const AnsiString& timeFormat);

// --- Field value buffers ---
// REQUIRES: buffer holds at least kFieldBufferSize bytes. Text in a buffer is zero-terminated (at most 255
// bytes are read); a text written is cut to 255 bytes, never inside a double-byte character. Types other
// than the ones a routine converts are left alone and give true. A failed conversion to a stored form leaves
// the stored form of date-time 0 (day number 693594, time 0) or of the number 0 and gives false; a failed
// conversion to text leaves the empty text and gives false.

bool AnsiTextToDateTimeField(char* buffer, Byte dataType);
bool TextToDateTimeField(char* buffer, Byte dataType, const AnsiString& dateFormat, const AnsiString& timeFormat);
bool DateTimeFieldToText(char* buffer, Byte dataType, const AnsiString& dateFormat, const AnsiString& timeFormat);
// Float (7): the text read with decimalChar as its decimal separator; BCD (8): the text read as Currency, then
// CurrencyToBcdValue with decimals.
bool TextToNumberField(char* buffer, Byte dataType, Byte decimals, char decimalChar);
// Float or BCD to the runtime's general form with decimalChar as the decimal separator.
bool NumberFieldToText(char* buffer, Byte dataType, char decimalChar);
