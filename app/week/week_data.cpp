#include "app/week/week_data.h"

TWeekOptions TavelinWeekOptions() { return TWeekOptions(); }

TWeekOptions LettrioWeekOptions() {
  TWeekOptions options;
  options.SummedValues = 10;
  options.BlankAfterText = true;
  options.WeightMinCommas = 2;
  return options;
}

Integer WeekDayCount(const TtensouKoz& Tensou) {
  if (Tensou.Days <= 0 || Tensou.Days > kWeekDays) return kWeekDays;
  return Tensou.Days;
}

void WeekClear(TWeekData&) {}
void WeekFillFromDatabase(TWeekData&, const TWeekOptions&) {}
bool WeekReadPackage(TWeekData&, const AnsiString&, TStringList&, AnsiString&) { return false; }
void WeekFillFromPackage(TWeekData&, const TWeekOptions&) {}
AnsiString WeekPhotoPath(const TWeekData&, Integer, Integer) { return AnsiString(); }
std::vector<AnsiString> WeekDishPictures(const TWeekData&, Integer, Integer) { return {}; }
AnsiString WeekDishPicturePath(const TWeekData&, Integer, Integer, Integer) { return AnsiString(); }
AnsiString WeekDayTitle(TDateTime) { return AnsiString(); }
TWeekCellLayout WeekCellLayout(const TRect&) { return TWeekCellLayout(); }
TRect WeekMarkRect(const TRect&) { return TRect(); }
std::vector<AnsiString> WeekTextTable(const std::function<AnsiString(Integer, Integer)>&,
                                      const std::function<AnsiString(Integer)>&,
                                      const std::function<AnsiString(Integer)>&,
                                      const std::function<Integer(Integer)>&, Integer, Integer, Integer,
                                      Integer) {
  return {};
}
AnsiString WeekEmptyMealText() { return AnsiString(); }
AnsiString WeekEmptyWeightText() { return AnsiString(); }
