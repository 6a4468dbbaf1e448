// The rules behind the monthly record screen, without a window: the month window of the previous and the
// shown month's calendar grids with each day's weight line and stored scores, the three weeks the two charts
// show for a week row, the cell notes of the calendar, the checking and saving of a week's weight entry, and
// the arguments that hand a week to the mail program. Reads and writes the data module's tables. Main thread.
#pragma once

#include <array>
#include <vector>

#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"

// The window covers the previous month's grid (5 or 6 weeks) and the shown month's (up to 6): 12 weeks.
constexpr Integer kMonthWindowDays = 84;
// The charts show three weeks.
constexpr Integer kChartDays = 21;
// The ten scores of the averaged chart: the five groups, the three meals, the total servings and energy.
constexpr Integer kAveragedScores = 10;
// The five values of a weight line: 起床直後, 就寝直前, y1, y2, y3.
constexpr Integer kWeightValues = 5;

// One day of the window.
struct TMonthDay {
  TDateTime Day = 0;
  // The date text, then the weight diary's five values when the day has a record.
  AnsiString WeightLine;
  bool HasRecord = false;
  // The stored evaluation (10 on target), 0 without a day record.
  Integer Score = 0;
  // The ten scores, set when the day record's target record was found too.
  bool HasScores = false;
  std::array<Integer, kAveragedScores> Scores{};
};

struct TMonthWindow {
  TDateTime CalStart = 0;  // the shown month's grid start (the Sunday on or before the 1st)
  TDateTime Start = 0;     // the previous month's grid start: window index 0
  Integer PrevRows = 0;    // week rows of the previous month's grid
  Integer Offset = 0;      // days from Start to CalStart
  Integer WeekRows = 0;    // week rows of the shown month
  std::array<TMonthDay, kMonthWindowDays> Days;

  bool Holds(Integer Index) const { return Index >= 0 && Index < kMonthWindowDays; }
  // The day of Index; an empty day (no date, no record) outside the window.
  const TMonthDay& At(Integer Index) const;
  // The index of Day, -1 outside the window.
  Integer IndexOf(TDateTime Day) const;
};

// Sets the program's calendar for Date's month (SetMonthCalendar): the window's grid values and the dates of
// its days, no record read.
TMonthWindow MonthWindowFrame(TDateTime Date);
// MonthWindowFrame with the client's 84 days read.
TMonthWindow ReadMonthWindow(const AnsiString& Code, TDateTime Date);
// Reads one day of the window again (after the daily record saved it).
void RereadMonthDay(const AnsiString& Code, TMonthWindow& Window, Integer Index);

// The window index of the Sunday of week row WeekRow (1-6) of the shown month.
Integer WeekFirstIndex(const TMonthWindow& Window, Integer WeekRow);
// The window index of the first of the three weeks that end with week row WeekRow's Saturday.
Integer ChartFirstIndex(const TMonthWindow& Window, Integer WeekRow);

// A score drawn in red: 7 or less, 13 or more.
bool ScoreOffTarget(Integer Score);

struct TChartPoint {
  TDateTime Day = 0;
  Double Value = 0;
  AnsiString Label;  // the date as "mm/dd"
  bool Red = false;
};

// The meal chart of a week row: a point for each day whose scores are stored, and the ten scores averaged
// over those days (integer division; all 0 when there is none).
struct TMealChartData {
  std::vector<TChartPoint> Points;
  std::array<Integer, kAveragedScores> Averages{};
  Integer Days = 0;
};
TMealChartData MealChartData(const TMonthWindow& Window, Integer WeekRow);

// The weight chart of a week row: a morning and a night point for each day with that weight, and the day
// score of every day, over the three weeks from FirstDay to LastDay that its date axes span.
struct TWeightChartData {
  TDateTime FirstDay = 0;
  TDateTime LastDay = 0;
  std::vector<TChartPoint> Morning;
  std::vector<TChartPoint> Night;
  std::vector<TChartPoint> Scores;
};
TWeightChartData WeightChartData(const TMonthWindow& Window, Integer WeekRow);

// A weight line split: its date text and five values (missing ones empty).
struct TWeightFields {
  AnsiString DateText;
  std::array<AnsiString, kWeightValues> Values;
};
TWeightFields SplitWeightLine(const AnsiString& Line);

// The calendar note of a day: "offset,,evaluation,,mm/dd", the offset counted from the shown grid's start.
AnsiString CalendarCellNote(const TMonthWindow& Window, Integer Index);

// One day of the week grid as entered.
struct TWeightEntry {
  TDateTime Day = 0;
  AnsiString DateText;
  std::array<AnsiString, kWeightValues> Cells;
  bool Empty() const;
};
// "" when every filled cell of the week is a number; else the message that names the first one that is not.
AnsiString CheckWeightEntries(const std::vector<TWeightEntry>& Week);
// The entered day as a weight line: the date text and each cell followed by ",".
AnsiString WeightEntryLine(const TWeightEntry& Entry);
// Writes each day with values to the weight diary and deletes the record of a day whose cells are all empty.
// REQUIRES: CheckWeightEntries(Week) is "".
void SaveWeightEntries(const AnsiString& Code, const std::vector<TWeightEntry>& Week);
// Deletes the client's weight diary record of Day; false when there was none.
bool WeightDelete(const AnsiString& Code, TDateTime Day);

// The mail program beside this one, and its arguments for sending the week of the transfer record.
AnsiString LettrioProgramPath();
std::vector<AnsiString> SendWeekArguments(const TtensouKoz& Tensou);
