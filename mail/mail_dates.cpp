#include "mail/mail_dates.h"

#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"

namespace {

AnsiString WeekdayName(Integer index) {
  static const char* const kNames[7] = {"日", "月", "火", "水", "木", "金", "土"};
  return index >= 0 && index < 7 ? kNames[index] : "";
}

Integer ShortYear(Integer year) { return year < 2000 ? year - 1900 : year - 2000; }

}  // namespace

void FormatDateByCodeInMail(Integer code, AnsiString& text, TDateTime date) {
  if (date < 1) {
    text = "";
    return;
  }
  const char* pattern;
  switch (code) {
    case 1: pattern = "yyyy/mm/dd"; break;
    case 2: pattern = "yyyy年mm月dd日"; break;
    case 3: pattern = "yyyymmdd"; break;
    case 5: pattern = "yymmdd"; break;
    case 6: pattern = "yymmddhhnnss"; break;
    case 7: pattern = "yymm"; break;
    default: pattern = "yy/mm/dd"; break;
  }
  text = FormatDateTime(pattern, date);
}

void FormatDateByLayoutInMail(Integer code, AnsiString& text, TDateTime date) {
  Integer year = 2000, month = 0, day = 0;
  if (date >= 1) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    year = y;
    month = m;
    day = d;
  }
  if (code == 2000) {
    text = Format("%4d年%2d月%2d日", {year, month, day});
    return;
  }
  const Integer yy = ShortYear(year);
  switch (code) {
    case 1: text = Format("%.2d年%.2d月%.2d日", {yy, month, day}); break;
    case 2: text = Format("%.2d/%.2d/%.2d", {yy, month, day}); break;
    case 6: text = Format("%.2d%.2d%.2d", {yy, month, day}); break;
    case 3: text = Format("%.2d/%.2d", {yy, month}); break;
    case 4: text = Format("%.2d/%.2d", {month, day}); break;
    case 5: text = Format("%.2d月%.2d日", {month, day}); break;
    case 41: text = Format("%.2d", {day}); break;
    case 42: text = Format("%.2d%.2d", {month, day}); break;
    default: break;
  }
}

void FormatDateWithWeekdayInMail(Integer code, AnsiString& text, TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  const Integer year = y, month = m, day = d;
  const AnsiString weekday = WeekdayName(DayOfWeek(date) - 1);
  switch (code) {
    case 1: text = Format("%S曜日", {weekday}); break;
    case 2: text = Format("%S", {weekday}); break;
    case 11: text = Format("%S曜", {weekday}); break;
    case 41: text = Format("%.2d %S", {day, weekday}); break;
    case 42: text = Format("%.2d(%S)", {day, weekday}); break;
    case 101: text = Format("%.2d/%.2d %S", {month, day, weekday}); break;
    case 102: text = Format("%.2d/%.2d%S", {month, day, weekday}); break;
    case 103: text = Format("%.2d/%.2d/%.2d(%S)", {ShortYear(year), month, day, weekday}); break;
    case 2000: text = Format("%4d年%2d月%2d日 %S曜日", {year, month, day, weekday}); break;
    case 2001:
      if (date < 1) {
        text = Format("%4s年%2s月%2s日 (%2S)", {"", "", "", weekday});
      } else {
        text = Format("%4d年%2d月%2d日 (%2S)", {year, month, day, weekday});
      }
      break;
    default: break;
  }
}
