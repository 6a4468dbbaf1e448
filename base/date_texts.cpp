/*
 * Turns dates into fixed text layouts and weekday texts, reads typed or digit texts back as dates,
 * and splits or builds dates by their calendar parts. The readers give 0 for a text that is no
 * date, and the formatters meet that 0 differently: FormatDateByCode gives "", FormatDateByLayout
 * zeros, and weekday kind 2001 blanks. An unknown number gives "" too, except in FormatDateByCode,
 * which falls back to a short layout. The one piece of state is the fixed today, which TodayDate
 * and FormatNowByLayout look at before the clock.
 */
#include "base/date_texts.h"

#include "base/text_utils.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"

namespace {

// 0 means "not fixed", so day number 0 itself cannot be fixed as today.
TDateTime gFixedToday = 0;

const char* const kWeekdayNames[7] = {"日", "月", "火", "水", "木", "金", "土"};

// The date's year, month and day; false when the runtime cannot decode it.
bool DecodeParts(TDateTime date, Integer& year, Integer& month, Integer& day) {
  // DecodeDate fills Words while the callers and Format work with Integers, hence the copies. A
  // year of 0 is the sign of failure, and the three results are overwritten even then.
  Word y, m, d;
  DecodeDate(date, y, m, d);
  year = y, month = m, day = d;
  return y != 0;
}

// The last two digits of the year as the short layouts show them; before 1900 the same two digits.
Integer ShortYear(Integer year) { return year >= 1900 ? TwoDigitYear(year) : year % 100; }

}  // namespace

TDateTime TodayDate() { return gFixedToday != 0 ? gFixedToday : Date(); }
void SetTodayDate(TDateTime day) { gFixedToday = day; }

AnsiString FormatDateByCode(Integer kind, TDateTime date) {
  // A bare time such as 0.5 counts as no date here, as do 0 and negative values.
  if (date < 1) return "";
  const char* pattern;
  switch (kind) {
    case 1: pattern = "yyyy/mm/dd"; break;
    case 2: pattern = "yyyy年mm月dd日"; break;
    case 3: pattern = "yyyymmdd"; break;
    case 5: pattern = "yymmdd"; break;
    // Minutes are "nn" because "mm" is the month: 2008-03-15 14:05:09 gives "080315140509".
    case 6: pattern = "yymmddhhnnss"; break;
    case 7: pattern = "yymm"; break;
    case 11: pattern = "yyyy-mm-dd"; break;
    case 12: pattern = "yy-mm-dd"; break;
    default: pattern = "yy/mm/dd"; break;
  }
  return FormatDateTime(pattern, date);
}

AnsiString FormatDateByLayout(Integer layout, TDateTime date) {
  Integer y = 2000, m = 0, d = 0;
  // A date below 1 skips the decoding and keeps the starting values, so layout 2 gives "00/00/00"
  // and not "". Only a failed decoding of a real date number ends in "".
  if (date >= 1 && !DecodeParts(date, y, m, d)) return "";
  const Integer yy = ShortYear(y);
  switch (layout) {
    case 1: return Format("%.2d年%.2d月%.2d日", {yy, m, d});
    case 2: return Format("%.2d/%.2d/%.2d", {yy, m, d});
    case 3: return Format("%.2d/%.2d", {yy, m});
    case 4: return Format("%.2d/%.2d", {m, d});
    case 5: return Format("%.2d月%.2d日", {m, d});
    case 6: return Format("%.2d%.2d%.2d", {yy, m, d});
    case 40: return Format("%.2d%.2d", {yy, m});
    case 41: return Format("%.2d", {d});
    case 42: return Format("%.2d%.2d", {m, d});
    case 62: return Format("%.4d/%.2d/%.2d", {y, m, d});
    case 90: return Format("%.4d-%.2d-%.2d", {y, m, d});
    // Blanks pad the numbers here where the other layouts use zeros: 2019-05-01 gives "2019年 5月
    // 1日".
    case 2000: return Format("%4d年%2d月%2d日", {y, m, d});
    default: return "";
  }
}

AnsiString FormatNowByLayout(Integer layout) {
  return FormatDateByLayout(layout, gFixedToday != 0 ? gFixedToday : Now());
}

AnsiString FormatDateRange(Integer layout, TDateTime from, TDateTime to) {
  const AnsiString a = FormatDateByLayout(layout, from);
  const AnsiString b = FormatDateByLayout(layout, to);
  // The texts are compared, not the dates, so two days that look alike in the layout collapse into
  // one: layout 3 shows 2019-05-01 to 2019-05-31 as "19/05".
  return a == b ? a : a + "～" + b;
}

AnsiString FormatDateWithWeekday(Integer kind, TDateTime date) {
  // Must come before the decoding, which would otherwise put a real year, month and day in place
  // of the blanks. The widths match the filled form below, so both texts line up.
  if (kind == 2001 && date >= 0 && date < 1) return Format("%4s年%2s月%2s日 (%2S)", {"", "", "", ""});
  Integer y, m, d;
  if (!DecodeParts(date, y, m, d)) return "";
  // DayOfWeek counts from 1 for Sunday, the name table from 0.
  const AnsiString w = WeekdayName(DayOfWeek(date) - 1);
  switch (kind) {
    case 1: return Format("%S曜日", {w});
    case 2: return Format("%S", {w});
    case 11: return Format("%S曜", {w});
    case 41: return Format("%.2d %S", {d, w});
    case 42: return Format("%.2d(%S)", {d, w});
    case 100: return Format("%d/%d %S", {m, d, w});
    case 101: return Format("%.2d/%.2d %S", {m, d, w});
    case 102: return Format("%.2d/%.2d%S", {m, d, w});
    case 103: return Format("%.2d/%.2d/%.2d(%S)", {y, m, d, w});
    case 2000: return Format("%4d年%2d月%2d日 %S曜日", {y, m, d, w});
    case 2001: return Format("%4d年%2d月%2d日 (%2S)", {y, m, d, w});
    default: return "";
  }
}

AnsiString FormatDateTextWithWeekday(Integer kind, const AnsiString& text) {
  // A text that does not convert arrives as 0, so kind 2001 shows its blank form for it.
  return FormatDateWithWeekday(kind, StrToDateSafe(text));
}

AnsiString WeekdayName(Integer index) { return index >= 0 && index < 7 ? kWeekdayNames[index] : ""; }

TDateTime StrToDateSafe(const AnsiString& text) {
  if (text.empty() || text == "  /  /  ") return 0;
  TDateTime date = 0;
  // The result is taken from the return value, so whatever a failed conversion may leave in date
  // is not passed on.
  return TryStrToDate(text, date) ? date : 0;
}

TDateTime DigitsToDate(const AnsiString& text) {
  if (text.size() != 6 && text.size() != 8) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  // The last four characters are month and day, the rest the year: "080315" has 2 year digits and
  // splits into 08, 03, 15.
  const size_t yearDigits = text.size() - 4;
  const Integer year = StrToIntLoose(text.substr(0, yearDigits));
  const Integer month = StrToIntLoose(text.substr(yearDigits, 2));
  const Integer day = StrToIntLoose(text.substr(yearDigits + 2, 2));
  if (month == 0 || day == 0) return 0;
  TDateTime date = 0;
  if (yearDigits == 4) {
    // A four-digit year is encoded directly, so the two-digit-year window cannot move it;
    // "00000315" is refused for its year 0.
    if (year == 0 || !TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date)) {
      return 0;
    }
    return date;
  }
  // Going through text leaves the century to the runtime: "080315" becomes "08/03/15" and is read
  // like a typed date. This needs the format settings to read year, month, day in that order.
  return TryStrToDate(Format("%.2d/%.2d/%.2d", {year, month, day}), date) ? date : 0;
}

Integer TwoDigitYear(Integer year) {
  if (year < 1900) throw ERangeError(rtl_msg::SRangeError);
  return year < 2000 ? year - 1900 : year - 2000;
}

Integer DecodeShortYear(Integer& yy, Integer& month, Integer& day, TDateTime date) {
  Integer year;
  // The result is not tested: a date that cannot be decoded leaves year 0, and TwoDigitYear then
  // throws ERangeError with month and day already overwritten.
  DecodeParts(date, year, month, day);
  yy = TwoDigitYear(year);
  return day;
}

Integer DecodeShortYearToday(Integer& yy, Integer& month, Integer& day) {
  return DecodeShortYear(yy, month, day, TodayDate());
}

TDateRec DecodeDateRec(TDateTime date) {
  TDateRec rec;
  rec.Date = static_cast<TDateTime>(Trunc(date));
  DecodeDate(date, rec.Year, rec.Month, rec.Day);
  rec.DayOfWeek = DayOfWeek(date);
  return rec;
}

bool IsLeapYearOf(Integer year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

Integer DaysInMonthOf(Integer year, Integer month) {
  static const Integer kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // The leap day is decided before the table is read, whose February entry stays 28.
  return month == 2 && IsLeapYearOf(year) ? 29 : kDays[month - 1];
}

Integer ClampDayToMonth(Integer year, Integer month, Integer day) {
  // Only the upper end is limited: day 31 in April gives 30, while a day of 0 or less passes
  // through. A month outside 1..12 has length 0 and so gives at most 0.
  return std::min(day, DaysInMonthOf(year, month));
}

TDateTime EncodeDateClamped(Integer year, Integer month, Integer day) {
  // Days below 1 are raised here because ClampDayToMonth does not do so: for February 2009, day 0
  // gives 1 and day 31 gives 28.
  const Integer d = day < 1 ? 1 : ClampDayToMonth(year, month, day);
  return EncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(d));
}

Integer DelayLoop(Integer n) {
  // volatile makes each store count, so the compiler may not drop the loop.
  volatile Integer counter = 0;
  for (Integer i = 0; i <= n; ++i) counter = i;
  (void)counter;
  return n;
}
