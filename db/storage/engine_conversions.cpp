/*
 * Converts numbers, currency, booleans, dates and times between typed values and text, in three
 * styles: a fixed form (year-month-day, "." as decimal point), the runtime's own form, and a form
 * given by date and time format strings. The Try readers report bad text as false; thin wrappers
 * turn that into EConvertError, and the text tests return it as it is. The field routines at the
 * end rewrite a value inside its own buffer: they read it out first, convert it, then store a
 * replacement even on failure and return false. Results depend on the runtime's DecimalSeparator
 * and TwoDigitYearCenturyWindow at the time of the call.
 */
#include "db/storage/engine_conversions.h"

#include <cstring>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

constexpr const char* kInvalidBoolean = "'%s' is not a valid boolean";
// One byte of the field buffer is kept for the terminating zero that WriteFieldText adds.
constexpr size_t kMaxFieldText = kFieldBufferSize - 1;

[[noreturn]] void RaiseConversionError(const char* message, const AnsiString& text) {
  throw EConvertError(Format(message, {text}));
}

// Changes ASCII letters alone. The format scanners step over double-byte characters before they
// call it, so half of such a character is not taken for a letter.
char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A piece of a date or time: decimal digits only, blanks around them allowed.
bool ReadDecimal(const AnsiString& piece, Integer& value) {
  const AnsiString digits = Trim(piece);
  // Nine digits reach at most 999999999, so the sum below cannot overflow a 32-bit Integer.
  // Leading zeros count towards the nine.
  if (digits.empty() || digits.size() > 9) return false;
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// No lower bound is needed: ReadDecimal refuses a sign, so number is at least 0 here.
bool ReadWord(const AnsiString& piece, Word& value) {
  Integer number;
  if (!ReadDecimal(piece, number) || number > 65535) return false;
  value = static_cast<Word>(number);
  return true;
}

// The part of s before the first sep (whole characters only) and, in rest, the part after it; false when
// sep is not in s.
bool CutAt(const AnsiString& s, char sep, AnsiString& piece, AnsiString& rest) {
  // AnsiPos counts from 1 and gives 0 for not found. For "12:30" and ':' it gives 3, so piece is
  // the first 2 bytes, "12", and rest starts at offset 3, "30". A zero sep means no separator and
  // counts as not found.
  const Integer at = sep == '\0' ? 0 : AnsiPos(AnsiString(1, sep), s);
  if (at == 0) return false;
  // Callers pass the same string as s and rest, so rest must be assigned last. piece must be a
  // different string from s, which is still read after piece is written.
  piece = s.substr(0, at - 1);
  rest = s.substr(at);
  return true;
}

bool TryAnsiTextToDate(const AnsiString& text, TDateTime& date) {
  AnsiString year, month, day, rest;
  // "2024-03-05" is cut into "2024" and "03-05", then "03" and "05". A third '-' stays in day,
  // where ReadDecimal refuses it. The year is taken as written: "24" means year 24, with no
  // century added.
  if (!CutAt(text, '-', year, rest) || !CutAt(rest, '-', month, day)) return false;
  Word y, m, d;
  return ReadWord(year, y) && ReadWord(month, m) && ReadWord(day, d) && TryEncodeDate(y, m, d, date);
}

// Removes "AM" or "PM" (whole characters, already upper-cased) from s; false when neither is there.
bool TakeAmPm(AnsiString& s, bool& pm) {
  for (const char* marker : {"AM", "PM"}) {
    const Integer at = AnsiPos(marker, s);
    if (at > 0) {
      Delete(s, at, 2);
      pm = marker[0] == 'P';
      return true;
    }
  }
  return false;
}

// 12 AM becomes 0, 12 PM stays 12, 3 PM becomes 15.
Word TwelveHourToDay(Word hour, bool pm) {
  if (!pm && hour == 12) return 0;
  if (pm && hour != 12) return static_cast<Word>(hour + 12);
  return hour;
}

bool TryAnsiTextToTime(const AnsiString& text, TDateTime& time) {
  // "3:05:07.250 pm" is upper-cased, since TakeAmPm looks for capitals, and loses its marker. The
  // cuts then give "3", "05", "07" and "250", and the result is 15:05:07.250.
  AnsiString s = UpperCase(text);
  bool pm = false;
  const bool twelveHour = TakeAmPm(s, pm);
  s = Trim(s);
  AnsiString hours, rest, minutes, seconds, tail, msecs;
  if (!CutAt(s, ':', hours, rest)) return false;
  // Once a second ":" or a "." is written, the number after it must be there too.
  bool hasSeconds = false, hasMsecs = false;
  if (CutAt(rest, ':', minutes, tail)) {
    hasSeconds = true;
    hasMsecs = CutAt(tail, '.', seconds, msecs);
    if (!hasMsecs) seconds = tail;
  } else {
    // With no second ':' the whole rest is the minutes, so "12:30.5" fails: the '.' is looked for
    // after seconds alone.
    minutes = rest;
  }
  Word h, n, sec = 0, ms = 0;
  if (!ReadWord(hours, h) || !ReadWord(minutes, n)) return false;
  if (hasSeconds && !ReadWord(seconds, sec)) return false;
  // The digits after '.' are a count of milliseconds, not a decimal fraction: ".5" is 5 ms.
  if (hasMsecs && !ReadWord(msecs, ms)) return false;
  if (twelveHour) h = TwelveHourToDay(h, pm);
  return TryEncodeTime(h, n, sec, ms, time);
}

bool TryAnsiTextToDateTime(const AnsiString& text, TDateTime& value) {
  const AnsiString s = Trim(text);
  AnsiString datePart, timePart;
  // The first blank ends the date, so a blank before AM or PM stays in the time part. Without a
  // blank, a ':' decides that the text is a time.
  if (CutAt(s, ' ', datePart, timePart)) {
    TDateTime date, time;
    if (!TryAnsiTextToDate(datePart, date) || !TryAnsiTextToTime(timePart, time)) return false;
    value = CombineDateAndTime(date, time);
    return true;
  }
  if (AnsiPos(":", s) > 0) return TryAnsiTextToTime(s, value);
  return TryAnsiTextToDate(s, value);
}

// The precision in "%.*d" comes from digits and sets a minimum width filled with zeros: 5 with 2
// digits gives "05", while a longer number is not shortened.
AnsiString Padded(Integer value, int digits) { return Format("%.*d", {digits, value}); }

AnsiString ReplaceChar(AnsiString s, char from, char to) {
  if (from == to) return s;
  // Steps by whole characters, because the second byte of a double-byte character can have the
  // same value as from and must stay unchanged.
  for (size_t i = 0; i < s.size(); i += CharLengthAt(s, i)) {
    if (s[i] == from) s[i] = to;
  }
  return s;
}

// A number written with decimalChar, rewritten with the runtime's separator; false when it also holds the
// runtime's separator, which would then be read as a decimal point it is not.
bool ToRuntimeSeparator(const AnsiString& text, char decimalChar, AnsiString& result) {
  if (decimalChar == '\0' || decimalChar == DecimalSeparator) {
    result = text;
    return true;
  }
  // With '.' as decimalChar and ',' as DecimalSeparator, "1.5" becomes "1,5", while "1,234.5" is
  // refused.
  if (AnsiPos(AnsiString(1, DecimalSeparator), text) > 0) return false;
  result = ReplaceChar(text, decimalChar, DecimalSeparator);
  return true;
}

Word CurrentYear() { return YearOf(Date()); }

// The bound stops the scan when the buffer holds no terminating zero.
AnsiString ReadFieldText(const char* buffer) { return AnsiString(buffer, strnlen(buffer, kMaxFieldText)); }

void WriteFieldText(char* buffer, const AnsiString& text) {
  const AnsiString cut = CutToBytes(text, kMaxFieldText);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
}

// Copies bytes instead of casting the pointer, since a char buffer need not be aligned for T. T
// must be trivially copyable, and the buffer must have room for sizeof(T) bytes.
template <typename T>
void Store(char* buffer, const T& value) {
  std::memcpy(buffer, &value, sizeof value);
}

template <typename T>
T Load(const char* buffer) {
  T value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

// Day 1 is 0001-01-01: 9999 years of 365 days plus 2424 leap days make 3652059.
constexpr Integer kLastDayNumber = 3652059;  // 9999-12-31

bool ValidDayNumber(Integer day) { return day >= 1 && day <= kLastDayNumber; }
// The upper bound is excluded, as a full day of milliseconds is already midnight of the next day.
bool ValidDayMSecs(Integer msecs) { return msecs >= 0 && msecs < kMSecsPerDay; }

// Converts the text of a date, time or timestamp field in place with the parser given; on failure the
// stored form of date-time 0.
template <typename Parser>
bool TextToDateTimeStored(char* buffer, Byte dataType, Parser parse) {
  // Other field types are not an error: their bytes stay as they are and the result is true.
  if (dataType != kFieldTypeDate && dataType != kFieldTypeTime && dataType != kFieldTypeTimestamp) return true;
  const AnsiString text = ReadFieldText(buffer);
  TTimeStamp stamp{0, kDayNumberOf18991230};
  bool ok = true;
  try {
    stamp = DateTimeToTimeStamp(parse(text, dataType));
  } catch (const Exception&) {
    stamp = TTimeStamp{0, kDayNumberOf18991230};
    ok = false;
  }
  // The stored form depends on the type: the day number for a date, milliseconds since midnight
  // for a time (06:00 is 21600000), and for a timestamp both joined into one count of
  // milliseconds. DateTimeFieldToText must read the same forms back.
  if (dataType == kFieldTypeDate) Store(buffer, stamp.Date);
  else if (dataType == kFieldTypeTime) Store(buffer, stamp.Time);
  else Store(buffer, TimeStampToMSecs(stamp));
  return ok;
}

}  // namespace

// --- Integers and floats ---

AnsiString IntegerToText(Integer value) { return IntToStr(value); }

Integer TextToInteger(const AnsiString& text) { return StrToInt(text); }

// Keeps the runtime's decimal separator; FloatToAnsiText is the variant that writes '.' whatever
// the runtime uses.
AnsiString FormatFloatValue(double value) { return FloatToStr(value); }

// --- Engine-neutral forms ---

AnsiString DateToAnsiText(TDateTime date) {
  Word year, month, day;
  DecodeDate(date, year, month, day);
  return Padded(year, 4) + "-" + Padded(month, 2) + "-" + Padded(day, 2);
}

AnsiString TimeToAnsiText(bool use24Hour, TDateTime time) {
  Word hour, minute, second, msec;
  DecodeTime(time, hour, minute, second, msec);
  Word shownHour = hour;
  if (!use24Hour) {
    // Hour 0 shows as 12 and 13 as 1. The AM or PM below is chosen from hour, since shownHour no
    // longer tells the halves of the day apart.
    shownHour = hour % 12;
    if (shownHour == 0) shownHour = 12;
  }
  AnsiString text = Padded(shownHour, 2) + ":" + Padded(minute, 2);
  if (second != 0) {
    text += ":" + Padded(second, 2);
    // Written without padding, to match TryAnsiTextToTime, which reads these digits as a whole
    // number: 7 ms is ".7" and reads back as 7 ms.
    if (msec != 0) text += "." + IntToStr(static_cast<Integer>(msec));
  }
  if (!use24Hour) text += hour >= 12 ? " PM" : " AM";
  return text;
}

AnsiString DateTimeToAnsiText(bool use24Hour, TDateTime value) {
  return DateToAnsiText(value) + " " + TimeToAnsiText(use24Hour, value);
}

TDateTime AnsiTextToDate(const AnsiString& text) {
  TDateTime date;
  // RaiseConversionError does not return, so date has been set by the parser whenever the return
  // below is reached.
  if (!TryAnsiTextToDate(text, date)) RaiseConversionError(rtl_msg::SInvalidDate, text);
  return date;
}

TDateTime AnsiTextToTime(const AnsiString& text) {
  TDateTime time;
  if (!TryAnsiTextToTime(text, time)) RaiseConversionError(rtl_msg::SInvalidTime, text);
  return time;
}

TDateTime AnsiTextToDateTime(const AnsiString& text) {
  TDateTime value;
  if (!TryAnsiTextToDateTime(text, value)) RaiseConversionError(rtl_msg::SInvalidDateTime, text);
  return value;
}

AnsiString BooleanToText(bool value) { return value ? "True" : "False"; }

// Accepts the two words in either case but does not trim, so "1" or " True" raises. IsBooleanText
// accepts the same texts.
bool TextToBoolean(const AnsiString& text) {
  const AnsiString upper = UpperCase(text);
  if (upper == "TRUE") return true;
  if (upper == "FALSE") return false;
  RaiseConversionError(kInvalidBoolean, text);
}

AnsiString FloatToAnsiText(double value) { return ReplaceChar(FloatToStr(value), DecimalSeparator, '.'); }

AnsiString CurrencyToAnsiText(Currency value) { return ReplaceChar(CurrToStr(value), DecimalSeparator, '.'); }

double AnsiTextToFloat(const AnsiString& text) {
  return static_cast<double>(StrToFloat(ReplaceChar(text, '.', DecimalSeparator)));
}

Currency AnsiTextToCurrency(const AnsiString& text) { return StrToCurr(ReplaceChar(text, '.', DecimalSeparator)); }

// --- Text tests ---

bool IsIntegerText(const AnsiString& text) {
  Integer value;
  return TryStrToInt(text, value);
}

bool IsSmallIntText(const AnsiString& text) {
  Integer value;
  // The text is parsed as a full Integer first and then held to 16 bits: "32768" parses but fails
  // the range.
  return TryStrToInt(text, value) && value >= -32768 && value <= 32767;
}

bool IsWordText(const AnsiString& text) {
  Integer value;
  return TryStrToInt(text, value) && value >= 0 && value <= 65535;
}

bool IsLargeIntText(const AnsiString& text) {
  Int64 value;
  return TryStrToInt64(text, value);
}

bool IsBooleanText(const AnsiString& text) {
  const AnsiString upper = UpperCase(text);
  return upper == "TRUE" || upper == "FALSE";
}

bool IsAnsiFloatText(const AnsiString& text) {
  Extended value;
  // Rewrites the separator just as AnsiTextToFloat does, so test and conversion look at the same
  // text.
  return TryStrToFloat(ReplaceChar(text, '.', DecimalSeparator), value);
}

bool IsAnsiCurrencyText(const AnsiString& text) {
  Currency value;
  return TryStrToCurr(ReplaceChar(text, '.', DecimalSeparator), value);
}

bool IsAnsiDateText(const AnsiString& text) {
  TDateTime value;
  // Shares its parser with AnsiTextToDate, so a text that passes here converts there without
  // raising.
  return TryAnsiTextToDate(text, value);
}

bool IsAnsiDateTimeText(const AnsiString& text) {
  TDateTime value;
  return TryAnsiTextToDateTime(text, value);
}

bool IsAnsiTimeText(const AnsiString& text) {
  TDateTime value;
  return TryAnsiTextToTime(text, value);
}

bool IsDateText(const AnsiString& text) {
  TDateTime value;
  // Asks the runtime's own date parser, not the year-month-day reader behind IsAnsiDateText; a
  // text may pass one and fail the other.
  return TryStrToDate(text, value);
}

bool IsDateTimeText(const AnsiString& text) {
  TDateTime value;
  return TryStrToDateTime(text, value);
}

bool IsTimeText(const AnsiString& text) {
  TDateTime value;
  return TryStrToTime(text, value);
}

// --- Format-driven conversions ---

TDateTime TextToDateByFormat(const AnsiString& text, const AnsiString& dateFormat) {
  // The format is reduced to the order of its parts and one separator: "dd/mm/yyyy" gives D, M, Y
  // and '/'. A run of the same letter counts once, through last, and the first other character
  // that is not a blank becomes the separator.
  char order[3] = {0, 0, 0};
  int slots = 0;
  char last = 0, separator = 0;
  for (size_t i = 0; i < dateFormat.size(); i += CharLengthAt(dateFormat, i)) {
    if (IsLeadByte(dateFormat[i]) && i + 1 < dateFormat.size()) continue;  // never a letter or separator
    const char letter = UpCase(dateFormat[i]);
    if (letter == 'D' || letter == 'M' || letter == 'Y') {
      if (letter != last && slots < 3) order[slots++] = letter;
      last = letter;
    } else if (dateFormat[i] != ' ' && separator == 0) {
      separator = dateFormat[i];
    }
  }
  AnsiString pieces[3], rest = text;
  for (AnsiString& piece : pieces) {
    // The last part has no separator after it and takes all that is left. A fourth part stays in
    // rest and makes ok false below.
    if (!CutAt(rest, separator, piece, rest)) {
      piece = rest;
      rest.clear();
    }
  }
  Integer year = 0, month = 0, day = 0;
  // Starts at 4 so that a format without a year skips the century step.
  size_t yearLength = 4;
  bool ok = Trim(rest).empty();
  for (int k = 0; k < slots && ok; ++k) {
    Integer* target = order[k] == 'D' ? &day : order[k] == 'M' ? &month : &year;
    ok = ReadDecimal(pieces[k], *target);
    if (order[k] == 'Y') yearLength = Trim(pieces[k]).size();
  }
  // Years typed with one or two digits get a century. In 2024 with a window of 50 the pivot is
  // 1974 and the base 1900: "80" becomes 1980, while "30" gives 1930, below the pivot, and moves
  // to 2030. A window of 0 keeps the current century. The typed length decides, so "0024" stays
  // year 24.
  if (ok && yearLength <= 2) {
    const Integer pivot = static_cast<Integer>(CurrentYear()) - TwoDigitYearCenturyWindow;
    year += pivot / 100 * 100;
    if (TwoDigitYearCenturyWindow != 0 && year < pivot) year += 100;
  }
  TDateTime date;
  // The limits are checked before the casts: ReadDecimal lets nine digits through, and a month of
  // 65537 would wrap to 1 as a Word.
  if (!ok || year > 9999 || month > 12 || day > 31 ||
      !TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date)) {
    RaiseConversionError(rtl_msg::SInvalidDate, text);
  }
  return date;
}

// Works like TextToDateByFormat, with up to four parts, but the text may stop early: "10:20" read
// with "hh:mm:ss" gives 10:20:00.
TDateTime TextToTimeByFormat(const AnsiString& text, const AnsiString& timeFormat) {
  char order[4] = {0, 0, 0, 0};
  int slots = 0;
  char last = 0, separator = 0;
  bool twelveHour = false;
  for (size_t i = 0; i < timeFormat.size(); i += CharLengthAt(timeFormat, i)) {
    if (IsLeadByte(timeFormat[i]) && i + 1 < timeFormat.size()) continue;
    const char letter = UpCase(timeFormat[i]);
    // Must come before the slot test, or the M of the marker would be taken for minutes.
    if ((letter == 'A' || letter == 'P') && i + 1 < timeFormat.size() && UpCase(timeFormat[i + 1]) == 'M') {
      twelveHour = true;
      ++i;  // the M of AM/PM is no minutes slot
      continue;
    }
    if (letter == 'H' || letter == 'M' || letter == 'S' || letter == 'Z') {
      if (letter != last && slots < 4) order[slots++] = letter;
      last = letter;
    } else if (timeFormat[i] != ' ' && separator == 0) {
      separator = timeFormat[i];
    }
  }
  Integer values[4] = {0, 0, 0, 0};  // hours, minutes, seconds, milliseconds
  bool ok = slots > 0, pm = false, amPmSeen = false;
  AnsiString rest = text;
  for (int k = 0; k < slots && ok; ++k) {
    AnsiString piece;
    // The format yields one separator, so '.' is tried second: with "hh:mm:ss.zzz", "10:20:30.250"
    // is cut twice at ':' and then at '.', giving 30 and 250.
    if (!CutAt(rest, separator, piece, rest) && !CutAt(rest, '.', piece, rest)) {
      piece = rest;
      rest.clear();
    }
    // The marker is looked for in each piece, as it sits on whichever comes last in the text:
    // "3:05 pm" leaves "05 PM" for the minutes.
    if (twelveHour) {
      piece = UpperCase(piece);
      bool piecePm = false;
      if (TakeAmPm(piece, piecePm)) {
        amPmSeen = true;
        pm = piecePm;
      }
    }
    // Parts the text does not reach count 0; a part that is there must be a number.
    if (k > 0 && Trim(piece).empty() && Trim(rest).empty()) continue;
    const char letter = order[k];
    const int slot = letter == 'H' ? 0 : letter == 'M' ? 1 : letter == 'S' ? 2 : 3;
    // The bound keeps the casts to Word below from wrapping.
    ok = ReadDecimal(piece, values[slot]) && values[slot] <= 65535;
  }
  ok = ok && Trim(rest).empty();
  Word hour = static_cast<Word>(values[0]);
  // Without a marker in the text the hour is taken as a 24-hour one, even if the format asks for
  // AM/PM.
  if (ok && twelveHour && amPmSeen) hour = TwelveHourToDay(hour, pm);
  TDateTime time;
  if (!ok || !TryEncodeTime(hour, static_cast<Word>(values[1]), static_cast<Word>(values[2]),
                            static_cast<Word>(values[3]), time)) {
    RaiseConversionError(rtl_msg::SInvalidTime, text);
  }
  return time;
}

TDateTime TextToDateTimeByFormat(const AnsiString& text, const AnsiString& dateFormat,
                                 const AnsiString& timeFormat) {
  AnsiString datePart, timePart;
  // Both formats and both parts are required here; a date alone is refused. Errors inside a part
  // are raised by its own reader, with the date or time message and that part's text.
  if (dateFormat.empty() || timeFormat.empty() || !CutAt(Trim(text), ' ', datePart, timePart) ||
      datePart.empty() || Trim(timePart).empty()) {
    RaiseConversionError(rtl_msg::SInvalidDateTime, text);
  }
  const TDateTime date = TextToDateByFormat(datePart, dateFormat);
  return CombineDateAndTime(date, TextToTimeByFormat(Trim(timePart), timeFormat));
}

// --- Field value buffers ---

bool AnsiTextToDateTimeField(char* buffer, Byte dataType) {
  // The last return needs no test: TextToDateTimeStored has already turned away types other than
  // date, time and timestamp.
  return TextToDateTimeStored(buffer, dataType, [](const AnsiString& text, Byte type) {
    if (type == kFieldTypeDate) return AnsiTextToDate(text);
    if (type == kFieldTypeTime) return AnsiTextToTime(text);
    return AnsiTextToDateTime(text);
  });
}

bool TextToDateTimeField(char* buffer, Byte dataType, const AnsiString& dateFormat, const AnsiString& timeFormat) {
  // Capturing by reference is sound because the parser is called before TextToDateTimeStored
  // returns.
  return TextToDateTimeStored(buffer, dataType, [&](const AnsiString& text, Byte type) {
    if (type == kFieldTypeDate) return TextToDateByFormat(text, dateFormat);
    if (type == kFieldTypeTime) return TextToTimeByFormat(text, timeFormat);
    return TextToDateTimeByFormat(text, dateFormat, timeFormat);
  });
}

// The text replaces the binary value in the same buffer, so buffer needs room for kFieldBufferSize
// bytes, not just for the value. A value out of range leaves an empty text and gives false.
bool DateTimeFieldToText(char* buffer, Byte dataType, const AnsiString& dateFormat, const AnsiString& timeFormat) {
  AnsiString text;
  bool ok = true;
  try {
    if (dataType == kFieldTypeDate) {
      const Integer day = Load<Integer>(buffer);
      ok = ValidDayNumber(day);
      if (ok) text = FormatDateTime(dateFormat, TimeStampToDateTime(TTimeStamp{0, day}));
    } else if (dataType == kFieldTypeTime) {
      const Integer msecs = Load<Integer>(buffer);
      ok = ValidDayMSecs(msecs);
      // A time is a fraction of a day: 21600000 ms / 86400000 is 0.25, or 06:00.
      if (ok) text = FormatDateTime(timeFormat, static_cast<double>(msecs) / kMSecsPerDay);
    } else if (dataType == kFieldTypeTimestamp) {
      const double msecs = Load<double>(buffer);
      const TTimeStamp stamp = MSecsToTimeStamp(msecs);
      ok = msecs >= 0 && ValidDayNumber(stamp.Date);
      if (ok) {
        const TDateTime value = TimeStampToDateTime(stamp);
        text = FormatDateTime(dateFormat, value) + " " + FormatDateTime(timeFormat, value);
      }
    } else {
      // Returns before WriteFieldText, so fields of other types keep their bytes.
      return true;
    }
  } catch (const Exception&) {
    ok = false;
  }
  WriteFieldText(buffer, ok ? text : AnsiString());
  return ok;
}

bool TextToNumberField(char* buffer, Byte dataType, Byte decimals, char decimalChar) {
  if (dataType != kFieldTypeFloat && dataType != kFieldTypeBcd) return true;
  AnsiString text;
  const bool readable = ToRuntimeSeparator(ReadFieldText(buffer), decimalChar, text);
  if (dataType == kFieldTypeFloat) {
    double value = 0;
    const bool ok = readable && TryStrToFloat(text, value);
    // A failed conversion still stores a number, so the buffer does not keep text where a double
    // is expected.
    Store(buffer, ok ? value : 0.0);
    return ok;
  }
  TBcd bcd;
  Currency value;
  bool ok = readable && TryStrToCurr(text, value);
  try {
    // The text reaches BCD by way of Currency, so a number that Currency cannot hold fails even if
    // the BCD could.
    if (ok) CurrencyToBcdValue(decimals, bcd, value);
  } catch (const Exception&) {
    ok = false;
  }
  if (!ok) {
    // On failure a zero with the field's decimals is tried first; if decimals itself is what
    // raises, a default TBcd is stored instead.
    try {
      CurrencyToBcdValue(decimals, bcd, Currency{});
    } catch (const Exception&) {
      bcd = TBcd();
    }
  }
  Store(buffer, bcd);
  return ok;
}

bool NumberFieldToText(char* buffer, Byte dataType, char decimalChar) {
  if (dataType != kFieldTypeFloat && dataType != kFieldTypeBcd) return true;
  // A zero decimalChar means the runtime's separator; ReplaceChar then gets two equal characters
  // and returns the text unchanged.
  const char separator = decimalChar == '\0' ? DecimalSeparator : decimalChar;
  AnsiString text;
  bool ok = true;
  try {
    if (dataType == kFieldTypeFloat) text = FloatToStr(Load<double>(buffer));
    else text = CurrToStr(BcdValueToCurrency(Load<TBcd>(buffer)));
  } catch (const Exception&) {
    ok = false;
  }
  WriteFieldText(buffer, ok ? ReplaceChar(text, DecimalSeparator, separator) : AnsiString());
  return ok;
}
