/*
 * Turns stored day records and weight lines into the data of the calendar and the two charts, and
 * writes an edited week back to the weight diary. MonthWindowFrame lays out the dates,
 * ReadMonthWindow fills them from the tables, and the chart and note functions then work from that
 * window alone. Window indexes count days from the previous month's grid start, so a chart can
 * reach back before the shown month. Saved changes appear in a window only after its days are read
 * again.
 */
#include "app/days/monthly_record_model.h"

#include "app/data_module.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "base/date_texts.h"
#include "base/folders.h"
#include "base/month_calendar.h"
#include "base/text_split.h"
#include "db/components/table_component.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"

namespace {

const char* const kWeightTitles[kWeightValues] = {"起床直後", "就寝直前", "y1", "y2", "y3"};

// The weight line is read before the day record is looked for, so a day with a weight but no day
// record still carries it. Without a day record, Score stays 0 and HasScores false.
TMonthDay ReadDay(const AnsiString& Code, TDateTime Day) {
  TMonthDay d;
  d.Day = Day;
  d.WeightLine = WeightLine(Code, true, Day);
  Integer hyouka = 0;
  d.HasRecord = LocateDay(Code, Day, hyouka);
  if (!d.HasRecord) return d;
  d.Score = hyouka;
  Integer scores[11];
  d.HasScores = StoredDayScores(Code, Day, scores);
  // The scores are used from index 1 to 10; element 0 is left out.
  if (d.HasScores) std::copy(scores + 1, scores + 11, d.Scores.begin());
  return d;
}

// A weight value of a line as a chart point; false for an empty field, one that is no number, and 0.
bool WeightValue(const AnsiString& Text, Double& Value) {
  Value = 0;
  return !Text.empty() && TryStrToFloat(Text, Value) && Value > 0;
}

}  // namespace

const TMonthDay& TMonthWindow::At(Integer Index) const {
  // One static empty day serves every index outside the window, so the returned reference stays
  // valid and callers need no range check.
  static const TMonthDay kNone;
  return Holds(Index) ? Days[Index] : kNone;
}

Integer TMonthWindow::IndexOf(TDateTime Day) const {
  // Trunc drops the time of day, so any moment of a date finds the same index.
  const Integer k = static_cast<Integer>(Trunc(Day) - Trunc(Start));
  return Holds(k) ? k : -1;
}

TMonthWindow MonthWindowFrame(TDateTime Date) {
  TMonthWindow w;
  // Must come first: the grid values read below are globals that belong to the month set last.
  SetMonthCalendar(Date);
  w.CalStart = CalendarStart;
  w.Start = PrevCalendarStart;
  w.PrevRows = PrevWeekRows;
  w.Offset = DaysFromPrevStart;
  w.WeekRows = CalendarWeekRows(Date);
  for (Integer k = 0; k < kMonthWindowDays; ++k) w.Days[k].Day = w.Start + k;
  return w;
}

TMonthWindow ReadMonthWindow(const AnsiString& Code, TDateTime Date) {
  TMonthWindow w = MonthWindowFrame(Date);
  for (TMonthDay& d : w.Days) d = ReadDay(Code, d.Day);
  return w;
}

void RereadMonthDay(const AnsiString& Code, TMonthWindow& Window, Integer Index) {
  if (Window.Holds(Index)) Window.Days[Index] = ReadDay(Code, Window.Start + Index);
}

Integer WeekFirstIndex(const TMonthWindow& Window, Integer WeekRow) { return (WeekRow - 1) * 7 + Window.Offset; }

Integer ChartFirstIndex(const TMonthWindow& Window, Integer WeekRow) {
  // With Offset 35, week row 2 starts at index 42; its chart starts at 42 + 7 - 21 = 28 and ends
  // at 48, that week's Saturday.
  return WeekFirstIndex(Window, WeekRow) + 7 - kChartDays;
}

bool ScoreOffTarget(Integer Score) { return Score <= 7 || Score >= 13; }

TMealChartData MealChartData(const TMonthWindow& Window, Integer WeekRow) {
  TMealChartData data;
  std::array<Integer, kAveragedScores> sums{};
  const Integer first = ChartFirstIndex(Window, WeekRow);
  for (Integer k = first; k < first + kChartDays; ++k) {
    const TMonthDay& d = Window.At(k);
    // Days without scores, and indexes outside the window, are not counted in Days and so do not
    // lower the averages.
    if (!d.HasScores) continue;
    data.Points.push_back({d.Day, static_cast<Double>(d.Score), FormatDateByLayout(4, d.Day), ScoreOffTarget(d.Score)});
    for (Integer i = 0; i < kAveragedScores; ++i) sums[i] += d.Scores[i];
    ++data.Days;
  }
  if (data.Days > 0) {
    // The division drops the fraction: a sum of 25 over 3 days gives 8.
    for (Integer i = 0; i < kAveragedScores; ++i) data.Averages[i] = sums[i] / data.Days;
  }
  return data;
}

TWeightChartData WeightChartData(const TMonthWindow& Window, Integer WeekRow) {
  TWeightChartData data;
  const Integer first = ChartFirstIndex(Window, WeekRow);
  data.FirstDay = Window.Start + first;
  data.LastDay = data.FirstDay + kChartDays - 1;
  for (Integer k = first; k < first + kChartDays; ++k) {
    if (!Window.Holds(k)) continue;
    const TMonthDay& d = Window.Days[k];
    const TWeightFields f = SplitWeightLine(d.WeightLine);
    const AnsiString label = f.DateText.empty() ? AnsiString() : FormatDateByLayout(4, d.Day);
    // Each day inside the window gets a score point; one without a day record stands at 0 and is
    // marked red.
    data.Scores.push_back({d.Day, static_cast<Double>(d.Score), label, ScoreOffTarget(d.Score)});
    Double v = 0;
    if (WeightValue(f.Values[0], v)) data.Morning.push_back({d.Day, v, label, false});
    if (WeightValue(f.Values[1], v)) data.Night.push_back({d.Day, v, label, false});
  }
  return data;
}

TWeightFields SplitWeightLine(const AnsiString& Line) {
  TWeightFields f;
  const std::vector<AnsiString> parts = SplitFields(',', Line);
  if (!parts.empty()) f.DateText = parts[0];
  // Fields that are missing stay empty, and those past the fifth value are ignored.
  for (Integer i = 0; i < kWeightValues && i + 1 < static_cast<Integer>(parts.size()); ++i) f.Values[i] = parts[i + 1];
  return f;
}

AnsiString CalendarCellNote(const TMonthWindow& Window, Integer Index) {
  const TMonthDay& d = Window.At(Index);
  const AnsiString label = d.HasRecord ? MakeHyouka(d.Score).Text : AnsiString();
  // Days before the shown grid get a negative offset: with Offset 35, index 34 gives -1.
  return Format("%d,,%s,%s,%s", {Index - Window.Offset, label, AnsiString(), FormatDateByLayout(4, d.Day)});
}

bool TWeightEntry::Empty() const {
  for (const AnsiString& c : Cells) {
    if (!c.empty()) return false;
  }
  return true;
}

AnsiString CheckWeightEntries(const std::vector<TWeightEntry>& Week) {
  for (const TWeightEntry& e : Week) {
    for (Integer i = 0; i < kWeightValues; ++i) {
      const AnsiString& cell = e.Cells[i];
      double value = 0;
      if (cell.empty() || TryStrToFloat(cell, value)) continue;
      return Format("%sの%s「%s」は数値ではありません。\r\n数値を入力してください。",
                    {FormatDateByLayout(5, e.Day), AnsiString(kWeightTitles[i]), cell});
    }
  }
  return AnsiString();
}

AnsiString WeightEntryLine(const TWeightEntry& Entry) {
  AnsiString line = Entry.DateText + ",";
  // The last cell gets a comma too, so a lone morning weight of 62.4 gives the date text, then
  // ",62.4,,,,,".
  for (const AnsiString& c : Entry.Cells) line += c + ",";
  return line;
}

void SaveWeightEntries(const AnsiString& Code, const std::vector<TWeightEntry>& Week) {
  for (const TWeightEntry& e : Week) {
    // An entry without a date keeps Day 0 and is neither written nor deleted.
    if (e.Day < 1) continue;
    if (e.Empty()) {
      WeightDelete(Code, e.Day);
    } else {
      WeightSave(Code, WeightEntryLine(e), e.Day);
    }
  }
}

bool WeightDelete(const AnsiString& Code, TDateTime Day) {
  // WeightLine makes the client the current one, so that the diary follows it.
  WeightLine(Code, true, Day);
  if (!LocateKcodeHkday(2, Code, Day)) return false;
  // Delete acts on the table's current record, so a failed locate has to return before this.
  D_M1->Table(stTaijyuu)->Delete();
  return true;
}

AnsiString LettrioProgramPath() { return ProgramFolder + "\\Lettrio.exe"; }

std::vector<AnsiString> SendWeekArguments(const TtensouKoz& Tensou) {
  return {"dpath", Format("0,%s,%d,%d", {Tensou.Block.Kojin.Kcode, Tensou.StartDay, Tensou.Days})};
}
