// One piece on purpose: the calendar arithmetic, the formatter and the scanner all go through the same
// split of a TDateTime into day and millisecond (Split, Combine), and keeping them together keeps the
// rounding and the sign convention before 1899-12-30 in one place.
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/japanese_era.h"
#include "platform/rtl/mbcs.h"

const Word MonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

namespace {

constexpr Int64 kMSecsPerDay = 86400000;
// Days from 0001-01-01 to 1899-12-30, and the range of days the calendar covers.
constexpr Int64 kDaysTo1899 = 693594;
constexpr Int64 kMinDay = -693593;  // 0001-01-01
constexpr Int64 kMaxDay = 2958465;  // 9999-12-31

// A TDateTime taken apart: the calendar day (days since 1899-12-30, negative before it) and the time of day
// in whole milliseconds.
struct TDaySplit {
  bool Valid = false;
  Int64 Day = 0;
  Int64 MSec = 0;
};

TDaySplit Split(TDateTime dt) {
  TDaySplit r;
  if (!std::isfinite(dt)) return r;
  const double whole = std::trunc(dt);
  if (whole < kMinDay - 1 || whole > kMaxDay + 1) return r;
  r.Day = static_cast<Int64>(whole);
  r.MSec = std::llround(std::fabs(dt - whole) * kMSecsPerDay);
  // A time that rounds up to midnight is the start of the next calendar day.
  if (r.MSec >= kMSecsPerDay) {
    r.MSec -= kMSecsPerDay;
    r.Day += 1;
  }
  r.Valid = r.Day >= kMinDay && r.Day <= kMaxDay;
  return r;
}

// The runtime's encoding: before 1899-12-30 the time is subtracted, so the fraction stays the time of day.
TDateTime Combine(Int64 day, TDateTime time) {
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

// The moment as a continuous count of milliseconds, for spans between two values.
Int64 MSecsOf(TDateTime dt) {
  const TDaySplit s = Split(dt);
  return s.Day * kMSecsPerDay + s.MSec;
}

void DayToDate(Int64 day, Word& year, Word& month, Word& dayOfMonth) {
  Int64 n = day + kDaysTo1899 - 1;  // days since 0001-01-01
  const Int64 n400 = n / 146097;
  n %= 146097;
  Int64 n100 = n / 36524;
  if (n100 == 4) n100 = 3;  // the last day of a 400-year cycle
  n -= n100 * 36524;
  const Int64 n4 = n / 1461;
  n %= 1461;
  Int64 n1 = n / 365;
  if (n1 == 4) n1 = 3;  // the leap day closing a 4-year cycle
  n -= n1 * 365;
  year = static_cast<Word>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
  const Word* days = MonthDays[IsLeapYear(year)];
  month = 1;
  while (n >= days[month - 1]) {
    n -= days[month - 1];
    ++month;
  }
  dayOfMonth = static_cast<Word>(n + 1);
}

Word CurrentYearOverride = 0;

Word CurrentYear() { return CurrentYearOverride != 0 ? CurrentYearOverride : YearOf(Date()); }

char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Case-insensitive comparison of the n bytes at s[i] with the ASCII word w.
bool SameAsciiAt(const char* s, size_t len, size_t i, const char* w) {
  for (size_t k = 0; w[k] != '\0'; ++k) {
    if (i + k >= len || UpCase(s[i + k]) != UpCase(w[k])) return false;
  }
  return true;
}

AnsiString Number(Integer value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", digits, value);
  return buf;
}

// The runtime's nesting limit: a format may name a nested format (c, ddddd, t ...) once, which keeps a
// ShortDateFormat that names itself from expanding without end.
constexpr int kMaxFormatDepth = 2;

class TDateTimeFormatter {
 public:
  explicit TDateTimeFormatter(TDateTime dt) : FDateTime(dt), FSplit(Split(dt)) {
    if (FSplit.Valid) {
      DayToDate(FSplit.Day, FYear, FMonth, FDay);
      Int64 ms = FSplit.MSec;
      FHour = static_cast<Word>(ms / 3600000);
      FMin = static_cast<Word>(ms / 60000 % 60);
      FSec = static_cast<Word>(ms / 1000 % 60);
      FMSec = static_cast<Word>(ms % 1000);
    }
  }

  void Append(const AnsiString& format, int level);
  AnsiString Result;

 private:
  AnsiString ShortDayName() const { return FSplit.Valid ? ShortDayNames[DayOfWeek(FDateTime) - 1] : ""; }
  AnsiString LongDayName() const { return FSplit.Valid ? LongDayNames[DayOfWeek(FDateTime) - 1] : ""; }
  const TJapaneseEra* Era() const { return FSplit.Valid ? JapaneseEraOf(FDateTime) : nullptr; }

  TDateTime FDateTime;
  TDaySplit FSplit;
  Word FYear = 0, FMonth = 0, FDay = 0, FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
};

void TDateTimeFormatter::Append(const AnsiString& format, int level) {
  if (level >= kMaxFormatDepth) return;
  const char* f = format.data();
  const size_t n = format.size();
  size_t i = 0;
  char lastToken = ' ';
  bool use12Hour = false;
  while (i < n) {
    const char starter = f[i];
    if (IsLeadByte(starter)) {
      // A double-byte character goes out whole: its trail byte (年 is 0x94 'N') is no specifier.
      const size_t len = CharLengthAt(format, i);
      Result.append(f + i, len);
      i += len;
      lastToken = ' ';
      continue;
    }
    ++i;
    char token = UpCase(starter);
    if (token >= 'A' && token <= 'Z') {
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    int count = 1;
    auto getCount = [&] {
      while (i < n && f[i] == starter) {
        ++i;
        ++count;
      }
    };
    switch (token) {
      case 'Y':
        getCount();
        Result += count <= 2 ? Number(FYear % 100, 2) : Number(FYear, 4);
        break;
      case 'G': {
        getCount();
        const TJapaneseEra* era = Era();
        if (era != nullptr) Result += count == 1 ? era->Name.substr(0, CharLengthAt(era->Name, 0)) : era->Name;
        break;
      }
      case 'E': {
        getCount();
        const Integer year = Era() != nullptr ? JapaneseEraYear(FDateTime) : FYear;
        Result += Number(year, count == 1 ? 1 : 2);
        break;
      }
      case 'M':
        getCount();
        if (count <= 2) {
          Result += Number(FMonth, count);
        } else if (FMonth >= 1 && FMonth <= 12) {
          Result += count == 3 ? ShortMonthNames[FMonth - 1] : LongMonthNames[FMonth - 1];
        }
        break;
      case 'D':
        getCount();
        switch (count) {
          case 1:
          case 2: Result += Number(FDay, count); break;
          case 3: Result += ShortDayName(); break;
          case 4: Result += LongDayName(); break;
          case 5: Append(ShortDateFormat, level + 1); break;
          default: Append(LongDateFormat, level + 1); break;
        }
        break;
      case 'H': {
        getCount();
        // An am/pm marker later in the format, before the next hour, makes this hour 12-hour.
        bool quoted = false;
        for (size_t p = i; p < n;) {
          const char c = f[p];
          if (IsLeadByte(c)) {
            p += CharLengthAt(format, p);
            continue;
          }
          if ((c == 'A' || c == 'a') && !quoted) {
            if (SameAsciiAt(f, n, p, "AM/PM") || SameAsciiAt(f, n, p, "A/P") || SameAsciiAt(f, n, p, "AMPM")) {
              use12Hour = true;
            }
            break;
          }
          if (c == 'H' || c == 'h') break;
          if (c == '\'' || c == '"') quoted = !quoted;
          ++p;
        }
        Word h = FHour;
        if (use12Hour) {
          if (h == 0) h = 12;
          else if (h > 12) h -= 12;
        }
        Result += Number(h, count > 2 ? 2 : count);
        break;
      }
      case 'N':
        getCount();
        Result += Number(FMin, count > 2 ? 2 : count);
        break;
      case 'S':
        getCount();
        Result += Number(FSec, count > 2 ? 2 : count);
        break;
      case 'T':
        getCount();
        Append(count == 1 ? ShortTimeFormat : LongTimeFormat, level + 1);
        break;
      case 'Z':
        getCount();
        Result += Number(FMSec, count <= 2 ? 1 : 3);
        break;
      case 'A': {
        const size_t p = i - 1;
        if (SameAsciiAt(f, n, p, "AM/PM")) {
          // The marker keeps the letter case the format wrote it in.
          Result.append(f + p + (FHour >= 12 ? 3 : 0), 2);
          i += 4;
          use12Hour = true;
        } else if (SameAsciiAt(f, n, p, "A/P")) {
          Result.append(f + p + (FHour >= 12 ? 2 : 0), 1);
          i += 2;
          use12Hour = true;
        } else if (SameAsciiAt(f, n, p, "AMPM")) {
          Result += FHour < 12 ? TimeAMString : TimePMString;
          i += 3;
          use12Hour = true;
        } else if (SameAsciiAt(f, n, p, "AAAA")) {
          Result += LongDayName();
          i += 3;
        } else if (SameAsciiAt(f, n, p, "AAA")) {
          Result += ShortDayName();
          i += 2;
        } else {
          Result += starter;
        }
        break;
      }
      case 'C':
        getCount();
        Append(ShortDateFormat, level + 1);
        if (FHour != 0 || FMin != 0 || FSec != 0) {
          Result += ' ';
          Append(LongTimeFormat, level + 1);
        }
        break;
      case '/':
        if (DateSeparator != '\0') Result += DateSeparator;
        break;
      case ':':
        if (TimeSeparator != '\0') Result += TimeSeparator;
        break;
      case '\'':
      case '"': {
        const size_t from = i;
        while (i < n && f[i] != starter) i += CharLengthAt(format, i);
        Result.append(f + from, i - from);
        if (i < n) ++i;
        break;
      }
      default:
        Result += starter;
        break;
    }
  }
}

// ---- Scanning ----

enum class TDateOrder { MDY, DMY, YMD };

// The order of the first year, month or day letter of the format; quoted text and double-byte characters
// are passed over.
TDateOrder GetDateOrder(const AnsiString& format) {
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '\'' || c == '"') {
      ++i;
      while (i < format.size() && format[i] != c) i += CharLengthAt(format, i);
      ++i;
      continue;
    }
    if (IsLeadByte(c)) {
      i += CharLengthAt(format, i);
      continue;
    }
    switch (UpCase(c)) {
      case 'E':
      case 'Y': return TDateOrder::YMD;
      case 'M': return TDateOrder::MDY;
      case 'D': return TDateOrder::DMY;
      default: break;
    }
    ++i;
  }
  return TDateOrder::MDY;
}

void ScanBlanks(const AnsiString& s, size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

void ScanToNumber(const AnsiString& s, size_t& pos) {
  while (pos < s.size() && !(s[pos] >= '0' && s[pos] <= '9')) pos += CharLengthAt(s, pos);
}

// Up to four digits (the runtime stops once the number reaches 1000).
bool ScanNumber(const AnsiString& s, size_t& pos, Word& number, size_t& digits) {
  ScanBlanks(s, pos);
  size_t i = pos;
  Word value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && value < 1000) {
    value = static_cast<Word>(value * 10 + (s[i] - '0'));
    ++i;
  }
  if (i == pos) return false;
  digits = i - pos;
  pos = i;
  number = value;
  return true;
}

bool ScanChar(const AnsiString& s, size_t& pos, char c) {
  ScanBlanks(s, pos);
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// Whether symbol stands at s[pos] (after blanks), ASCII letters in either case; on a match pos passes it.
// An empty symbol never matches, so that an empty TimeAMString cannot turn every time into a morning one.
bool ScanString(const AnsiString& s, size_t& pos, const AnsiString& symbol) {
  ScanBlanks(s, pos);
  if (symbol.empty() || pos + symbol.size() > s.size()) return false;
  for (size_t k = 0; k < symbol.size();) {
    if (IsLeadByte(symbol[k])) {
      const size_t len = CharLengthAt(symbol, k);
      if (s.compare(pos + k, len, symbol, k, len) != 0) return false;
      k += len;
    } else {
      if (UpCase(s[pos + k]) != UpCase(symbol[k])) return false;
      ++k;
    }
  }
  pos += symbol.size();
  return true;
}

bool ScanAM(const AnsiString& s, size_t& pos) { return ScanString(s, pos, TimeAMString) || ScanString(s, pos, "AM"); }
bool ScanPM(const AnsiString& s, size_t& pos) { return ScanString(s, pos, TimePMString) || ScanString(s, pos, "PM"); }

bool ContainsNoCase(const AnsiString& s, const char* word) {
  for (size_t i = 0; i < s.size(); i += CharLengthAt(s, i)) {
    if (SameAsciiAt(s.data(), s.size(), i, word)) return true;
  }
  return false;
}

bool ScanDate(const AnsiString& s, size_t& pos, TDateTime& date) {
  const TDateOrder order = GetDateOrder(ShortDateFormat);
  // A format that opens with the era name takes an era name before the numbers, and its year in that era.
  const TJapaneseEra* era = nullptr;
  if (!ShortDateFormat.empty() && UpCase(ShortDateFormat[0]) == 'G') {
    const size_t from = pos;
    ScanToNumber(s, pos);
    AnsiString name = s.substr(from, pos - from);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) {
      era = FindJapaneseEra(name);
      if (era == nullptr) return false;
    }
  }
  Word n1 = 0, n2 = 0, n3 = 0;
  size_t l1 = 0, l2 = 0, l3 = 0;
  if (!(ScanNumber(s, pos, n1, l1) && ScanChar(s, pos, DateSeparator) && ScanNumber(s, pos, n2, l2))) return false;
  Integer y = 0, m = 0, d = 0;
  if (ScanChar(s, pos, DateSeparator)) {
    if (!ScanNumber(s, pos, n3, l3)) return false;
    size_t yearLen = 0;
    switch (order) {
      case TDateOrder::MDY: y = n3; yearLen = l3; m = n1; d = n2; break;
      case TDateOrder::DMY: y = n3; yearLen = l3; m = n2; d = n1; break;
      case TDateOrder::YMD: y = n1; yearLen = l1; m = n2; d = n3; break;
    }
    if (era != nullptr) {
      Word gregorian = 0;
      if (!TryJapaneseEraToYear(*era, y, gregorian)) return false;
      y = gregorian;
    } else if (yearLen <= 2) {
      const Integer base = static_cast<Integer>(CurrentYear()) - TwoDigitYearCenturyWindow;
      y += base / 100 * 100;
      if (TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
    }
  } else {
    y = CurrentYear();
    if (order == TDateOrder::DMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  }
  ScanChar(s, pos, DateSeparator);
  ScanBlanks(s, pos);
  // A short date that shows the day's name ("yyyy/mm/dd (ddd)") is read back with the name passed over:
  // words are skipped up to a time, that is a word that opens with a digit or with an am/pm marker.
  if (ContainsNoCase(ShortDateFormat, "ddd")) {
    while (pos < s.size() && !(s[pos] >= '0' && s[pos] <= '9')) {
      size_t probe = pos;
      if (ScanAM(s, probe) || ScanPM(s, probe)) break;
      while (pos < s.size() && s[pos] != ' ') pos += CharLengthAt(s, pos);
      ScanBlanks(s, pos);
    }
  }
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
}

bool ScanTime(const AnsiString& s, size_t& pos, TDateTime& time) {
  Integer baseHour = -1;
  if (ScanAM(s, pos)) baseHour = 0;
  else if (ScanPM(s, pos)) baseHour = 12;
  if (baseHour >= 0) ScanBlanks(s, pos);
  Word hour = 0, min = 0, sec = 0, msec = 0;
  size_t digits = 0;
  if (!ScanNumber(s, pos, hour, digits)) return false;
  if (ScanChar(s, pos, TimeSeparator)) {
    if (!ScanNumber(s, pos, min, digits)) return false;
    if (ScanChar(s, pos, TimeSeparator)) {
      if (!ScanNumber(s, pos, sec, digits)) return false;
      // As the runtime reads it, the part after the decimal point is a count of milliseconds.
      if (ScanChar(s, pos, DecimalSeparator) && !ScanNumber(s, pos, msec, digits)) return false;
    }
  }
  if (baseHour < 0) {
    if (ScanAM(s, pos)) baseHour = 0;
    else if (ScanPM(s, pos)) baseHour = 12;
  }
  if (baseHour >= 0) {
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour = static_cast<Word>(hour + baseHour);
  }
  ScanBlanks(s, pos);
  return TryEncodeTime(hour, min, sec, msec, time);
}

}  // namespace

bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

Word DaysInAMonth(Word year, Word month) {
  if (month < 1 || month > 12) return 0;
  return MonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) {
    return false;
  }
  Int64 dayOfYear = day;
  for (Word m = 1; m < month; ++m) dayOfYear += DaysInAMonth(year, m);
  const Int64 y = year - 1;
  date = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - kDaysTo1899);
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) throw EConvertError(rtl_msg::SDateEncodeError);
  return date;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time) {
  if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
  const Int64 ms = hour * Int64{3600000} + min * Int64{60000} + sec * Int64{1000} + msec;
  time = static_cast<double>(ms) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
  TDateTime time = 0;
  if (!TryEncodeTime(hour, min, sec, msec, time)) throw EConvertError(rtl_msg::STimeEncodeError);
  return time;
}

bool TryEncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec,
                       TDateTime& value) {
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time)) return false;
  value = Combine(static_cast<Int64>(date), time);
  return true;
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec) {
  return Combine(static_cast<Int64>(EncodeDate(year, month, day)), EncodeTime(hour, min, sec, msec));
}

void DecodeDate(TDateTime dt, Word& year, Word& month, Word& day) {
  const TDaySplit s = Split(dt);
  if (!s.Valid) {
    year = month = day = 0;
    return;
  }
  DayToDate(s.Day, year, month, day);
}

void DecodeTime(TDateTime dt, Word& hour, Word& min, Word& sec, Word& msec) {
  const TDaySplit s = Split(dt);
  const Int64 ms = s.Valid ? s.MSec : 0;
  hour = static_cast<Word>(ms / 3600000);
  min = static_cast<Word>(ms / 60000 % 60);
  sec = static_cast<Word>(ms / 1000 % 60);
  msec = static_cast<Word>(ms % 1000);
}

void DecodeDateTime(TDateTime dt, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec) {
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, min, sec, msec);
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  struct tm local = {};
  localtime_r(&secs, &local);
  TDateTime result = 0;
  TryEncodeDateTime(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                    static_cast<Word>(local.tm_mday), static_cast<Word>(local.tm_hour),
                    static_cast<Word>(local.tm_min), static_cast<Word>(local.tm_sec > 59 ? 59 : local.tm_sec),
                    static_cast<Word>(ms < 0 ? 0 : ms), result);
  return result;
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

Word DayOfWeek(TDateTime dt) {
  const TDaySplit s = Split(dt);
  const Int64 stamp = s.Day + kDaysTo1899;  // 0001-01-01 is day 1, a Monday
  return static_cast<Word>(((stamp % 7) + 7) % 7 + 1);
}

TDateTime IncMonth(TDateTime dt, Integer months) {
  Word year = 0, month = 0, day = 0;
  DecodeDate(dt, year, month, day);
  if (year == 0) throw EConvertError(rtl_msg::SDateEncodeError);
  Int64 total = Int64{year} * 12 + (month - 1) + months;
  const Int64 newYear = total >= 0 ? total / 12 : -1;
  if (newYear < 1 || newYear > 9999) throw EConvertError(rtl_msg::SDateEncodeError);
  const Word newMonth = static_cast<Word>(total % 12 + 1);
  const Word last = DaysInAMonth(static_cast<Word>(newYear), newMonth);
  const TDateTime date = EncodeDate(static_cast<Word>(newYear), newMonth, day > last ? last : day);
  return Combine(static_cast<Int64>(date), TimeOf(dt));
}

TDateTime IncDay(TDateTime dt, Integer days) {
  // Adding to the raw value would count backwards through the time of day once the sum turned negative.
  return Combine(static_cast<Int64>(DateOf(dt)) + days, TimeOf(dt));
}

// Both go through the millisecond rounding of the decoders, so that DateOf agrees with DecodeDate about
// a time a hair before midnight. A value beyond the calendar is split without rounding.
TDateTime DateOf(TDateTime dt) {
  const TDaySplit s = Split(dt);
  return s.Valid ? static_cast<double>(s.Day) : std::trunc(dt);
}

TDateTime TimeOf(TDateTime dt) {
  const TDaySplit s = Split(dt);
  return s.Valid ? static_cast<double>(s.MSec) / kMSecsPerDay : std::fabs(dt - std::trunc(dt));
}

Integer DaysBetween(TDateTime now, TDateTime then) {
  Int64 span = MSecsOf(now) - MSecsOf(then);
  if (span < 0) span = -span;
  return static_cast<Integer>(span / kMSecsPerDay);
}

Word YearOf(TDateTime dt) {
  Word y, m, d;
  DecodeDate(dt, y, m, d);
  return y;
}

Word MonthOf(TDateTime dt) {
  Word y, m, d;
  DecodeDate(dt, y, m, d);
  return m;
}

Word DayOf(TDateTime dt) {
  Word y, m, d;
  DecodeDate(dt, y, m, d);
  return d;
}

void DateTimeToString(AnsiString& result, const AnsiString& format, TDateTime dt) {
  TDateTimeFormatter formatter(dt);
  formatter.Append(format.empty() ? AnsiString("C") : format, 0);
  result = std::move(formatter.Result);
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime dt) {
  AnsiString result;
  DateTimeToString(result, format, dt);
  return result;
}

AnsiString DateToStr(TDateTime dt) { return FormatDateTime(ShortDateFormat, dt); }
AnsiString TimeToStr(TDateTime dt) { return FormatDateTime(LongTimeFormat, dt); }
AnsiString DateTimeToStr(TDateTime dt) { return FormatDateTime("", dt); }

bool TryStrToDate(const AnsiString& s, TDateTime& value) {
  size_t pos = 0;
  TDateTime date = 0;
  if (!ScanDate(s, pos, date) || pos != s.size()) return false;
  value = date;
  return true;
}

TDateTime StrToDate(const AnsiString& s) {
  TDateTime value = 0;
  if (!TryStrToDate(s, value)) throw EConvertError(Format(rtl_msg::SInvalidDate, {s}));
  return value;
}

TDateTime StrToDateDef(const AnsiString& s, TDateTime def) {
  TDateTime value = 0;
  return TryStrToDate(s, value) ? value : def;
}

bool TryStrToTime(const AnsiString& s, TDateTime& value) {
  size_t pos = 0;
  TDateTime time = 0;
  if (!ScanTime(s, pos, time) || pos != s.size()) return false;
  value = time;
  return true;
}

TDateTime StrToTime(const AnsiString& s) {
  TDateTime value = 0;
  if (!TryStrToTime(s, value)) throw EConvertError(Format(rtl_msg::SInvalidTime, {s}));
  return value;
}

TDateTime StrToTimeDef(const AnsiString& s, TDateTime def) {
  TDateTime value = 0;
  return TryStrToTime(s, value) ? value : def;
}

bool TryStrToDateTime(const AnsiString& s, TDateTime& value) {
  size_t pos = 0;
  TDateTime date = 0, time = 0;
  // Text after the date must be a whole time: "2026/01/02 10:00xyz" is no date and time.
  if (ScanDate(s, pos, date) && (pos == s.size() || (ScanTime(s, pos, time) && pos == s.size()))) {
    value = Combine(static_cast<Int64>(date), time);
    return true;
  }
  return TryStrToTime(s, value);
}

TDateTime StrToDateTime(const AnsiString& s) {
  TDateTime value = 0;
  if (!TryStrToDateTime(s, value)) throw EConvertError(Format(rtl_msg::SInvalidDateTime, {s}));
  return value;
}

TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime def) {
  TDateTime value = 0;
  return TryStrToDateTime(s, value) ? value : def;
}

void SetScanCurrentYear(Word year) { CurrentYearOverride = year; }
