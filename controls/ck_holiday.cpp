#include "controls/ck_holiday.h"

#include <cmath>

namespace {

// The first day of the holiday law.
constexpr int kLawStart = 19480720;
// The substitute holiday: from 12 April 1973 the Monday after a holiday on a Sunday; from 2007 the first
// day after it that is no named holiday.
constexpr int kSubstituteStart = 19730412;
// The citizens' holiday on a day between two named holidays, from 1986.
constexpr int kCitizensStart = 19860101;

struct TDay {
  int Year;
  int Month;
  int Day;
  int WeekDay;  // 1 Sunday .. 7 Saturday
  int Key() const { return Year * 10000 + Month * 100 + Day; }
};

TDay DayParts(TDateTime date) {
  Word y = 0;
  Word m = 0;
  Word d = 0;
  DecodeDate(date, y, m, d);
  return TDay{y, m, d, DayOfWeek(date)};
}

bool NthMonday(const TDay& day, int n) { return day.WeekDay == 2 && (day.Day - 1) / 7 + 1 == n; }

Integer EquinoxDay(Integer year, long double before1980, long double upTo2099, long double upTo2150) {
  if (year < 1948 || year > 2150) return 99;
  const long double t = 0.242194L * (year - 1980);
  if (year <= 1979) return static_cast<Integer>(std::trunc(before1980 + t - std::trunc((year - 1983) / 4.0L)));
  const long double leap = std::trunc((year - 1980) / 4.0L);
  if (year <= 2099) return static_cast<Integer>(std::trunc(upTo2099 + t - leap));
  return static_cast<Integer>(std::trunc(upTo2150 + t - leap));
}

// The named holidays (国民の祝日) of the law and the one-off ceremonies; empty for any other day.
const char* NamedHoliday(const TDay& day) {
  const int y = day.Year;
  const int d = day.Day;
  if (day.Key() < kLawStart) return "";
  switch (day.Month) {
    case 1:
      if (d == 1) return "元日";
      if (y <= 1999 ? d == 15 : NthMonday(day, 2)) return "成人の日";
      break;
    case 2:
      if (d == 11 && y >= 1967) return "建国記念の日";
      if (d == 23 && y >= 2020) return "天皇誕生日";
      if (day.Key() == 19890224) return "昭和天皇の大喪の礼";
      break;
    case 3:
      if (d == VernalEquinoxDay(y)) return "春分の日";
      break;
    case 4:
      if (d == 29) return y <= 1988 ? "天皇誕生日" : y <= 2006 ? "みどりの日" : "昭和の日";
      if (day.Key() == 19590410) return "皇太子明仁親王の結婚の儀";
      break;
    case 5:
      if (day.Key() == 20190501) return "天皇の即位の日";
      if (d == 3) return "憲法記念日";
      if (d == 4 && y >= 2007) return "みどりの日";
      if (d == 5) return "こどもの日";
      break;
    case 6:
      if (day.Key() == 19930609) return "皇太子徳仁親王の結婚の儀";
      break;
    case 7:
      if (y == 2020) {
        if (d == 23) return "海の日";
        if (d == 24) return "スポーツの日";
      } else if (y == 2021) {
        if (d == 22) return "海の日";
        if (d == 23) return "スポーツの日";
      } else if (y >= 1996 && (y <= 2002 ? d == 20 : NthMonday(day, 3))) {
        return "海の日";
      }
      break;
    case 8:
      if (y == 2020) return d == 10 ? "山の日" : "";
      if (y == 2021) return d == 8 ? "山の日" : "";
      if (d == 11 && y >= 2016) return "山の日";
      break;
    case 9:
      if (d == AutumnalEquinoxDay(y)) return "秋分の日";
      if (y >= 1966 && (y <= 2002 ? d == 15 : NthMonday(day, 3))) return "敬老の日";
      break;
    case 10:
      if (day.Key() == 20191022) return "即位礼正殿の儀";
      if (y == 2020 || y == 2021) break;  // moved to July for those years
      if (y >= 1966 && y <= 1999 && d == 10) return "体育の日";
      if (y >= 2000 && NthMonday(day, 2)) return y <= 2019 ? "体育の日" : "スポーツの日";
      break;
    case 11:
      if (d == 3) return "文化の日";
      if (d == 23) return "勤労感謝の日";
      if (day.Key() == 19901112) return "即位礼正殿の儀";
      break;
    case 12:
      if (d == 23 && y >= 1989 && y <= 2018) return "天皇誕生日";
      break;
  }
  return "";
}

bool IsNamed(TDateTime date) { return *NamedHoliday(DayParts(date)) != '\0'; }

// A day whose day before has a holiday that falls on a Sunday, or is followed by named holidays up to it.
bool IsSubstitute(TDateTime date, const TDay& day) {
  if (day.Key() < kSubstituteStart) return false;
  if (day.Year < 2007) return day.WeekDay == 2 && *NationalHolidayName(date - 1).c_str() != '\0';
  for (TDateTime before = date - 1; IsNamed(before); before -= 1) {
    if (DayOfWeek(before) == 1) return true;
  }
  return false;
}

}  // namespace

Integer VernalEquinoxDay(Integer AYear) { return EquinoxDay(AYear, 20.8357L, 20.8431L, 21.851L); }

Integer AutumnalEquinoxDay(Integer AYear) { return EquinoxDay(AYear, 23.2588L, 23.2488L, 24.2488L); }

AnsiString NationalHolidayName(TDateTime ADate) {
  const TDateTime date = DateOf(ADate);
  const TDay day = DayParts(date);
  const char* named = NamedHoliday(day);
  if (*named != '\0') return named;
  if (day.Key() < kLawStart) return "";
  if (day.Year >= 2007 && day.Month == 5 && day.Day == 6 && (day.WeekDay == 3 || day.WeekDay == 4)) {
    return "振替休日";
  }
  // Between two named holidays; before 2007 a Sunday or a substitute holiday stays what it is.
  if (day.Key() >= kCitizensStart && IsNamed(date - 1) && IsNamed(date + 1)) {
    const bool substitute = day.WeekDay == 2 && day.Key() >= kSubstituteStart;
    if (day.Year >= 2007 || (day.WeekDay != 1 && !substitute)) return "国民の休日";
  }
  return "";
}

AnsiString HolidayName(TDateTime ADate) {
  const TDateTime date = DateOf(ADate);
  const AnsiString name = NationalHolidayName(date);
  if (!name.empty()) return name;
  return IsSubstitute(date, DayParts(date)) ? "振替休日" : "";
}
