// TSGrid2, the owner-drawn grid with a month-calendar mode. In calendar mode it shows the month of
// ShownDate as seven day columns under a row of day names: each day cell shows its number (Sundays,
// Saturdays and holidays in their colours, a holiday's name after the number) and the note lines the host
// puts into CellNotes; days of the months before and after fill the first and last week rows on a tinted
// background. Outside calendar mode it is a TDefDrawGrid, and with nine columns it shows the note lines of
// each cell. It also prints a calendar cell on the print canvas. The grid owns its note list. Main thread.
#pragma once

#include <functional>

#include "controls/grid_draw_base.h"
#include "platform/rtl/date_time.h"

// 0 is Sunday, 6 Saturday.
using TDayOfWeek = Integer;
// IsHoliday starts false; true marks the day in the holiday colour.
using TCheckHolidayEvent = std::function<void(bool& IsHoliday, Integer AYear, Integer AMonth, Integer ADay)>;

// The colour indexes of SetColorProperty.
inline constexpr Integer kSundayColorIndex = 0;
inline constexpr Integer kSaturdayColorIndex = 6;
inline constexpr Integer kHolidayColorIndex = -1;
inline constexpr Integer kTouGetuColorIndex = 30;
inline constexpr Integer kMarkDblColorIndex = 31;

// The background of the days of the months before and after the shown one.
inline constexpr TColor kOtherMonthColor = static_cast<TColor>(0xFFDFDF);

class TSGrid2 : public TDefDrawGrid {
 public:
  // No fixed column, one fixed row, 7 x 7 cells, today's month, the week starting on Monday.
  explicit TSGrid2(TComponent* AOwner);
  AnsiString ClassName() const override { return "TSGrid2"; }

  // On, every change of size lays the columns and rows out anew (and switching it on does so at once).
  bool AutoResize() const { return FAutoResize; }
  void SetAutoResize(bool Value);
  // Week rows as high as the font allows rather than sharing the height; a change lays out again.
  bool AutoRowHeight() const { return FAutoRowHeight; }
  void SetAutoRowHeight(bool Value);
  // Day columns the layout shows; 0 shows all seven. Stores only.
  Integer CalenWeekW() const { return FCalenWeekW; }
  void SetCalenWeekW(Integer Value) { FCalenWeekW = Value; }
  bool CalendarFg() const { return FCalendarFg; }
  void SetCalendarFg(bool Value);
  // Note lines containing it are drawn bold in MarkDblColor.
  const AnsiString& SearchStr() const { return FSearchStr; }
  void SetSearchStr(const AnsiString& Value);
  TDayOfWeek StartOfWeek() const { return FStartOfWeek; }
  void SetStartOfWeek(TDayOfWeek Value);

  TColor SundayColor() const { return FSundayColor; }
  TColor SaturdayColor() const { return FSaturdayColor; }
  TColor HolidayColor() const { return FHolidayColor; }
  TColor TouGetuColor() const { return FTouGetuColor; }
  TColor MarkDblColor() const { return FMarkDblColor; }
  void SetSundayColor(TColor Value) { SetColorProperty(kSundayColorIndex, Value); }
  void SetSaturdayColor(TColor Value) { SetColorProperty(kSaturdayColorIndex, Value); }
  void SetHolidayColor(TColor Value) { SetColorProperty(kHolidayColorIndex, Value); }
  void SetTouGetuColor(TColor Value) { SetColorProperty(kTouGetuColorIndex, Value); }
  void SetMarkDblColor(TColor Value) { SetColorProperty(kMarkDblColorIndex, Value); }
  // A colour by its index (the k...ColorIndex constants; others do nothing); a change rebuilds the calendar.
  void SetColorProperty(Integer Index, TColor Value);

  TDateTime ShownDate() const { return FShownDate; }
  Integer Month() const;
  void SetMonth(Integer Value) { SetDatePart(1, Value); }
  Integer Year() const;
  void SetYear(Integer Value) { SetDatePart(2, Value); }
  // The day number column 0 of the first week row would carry, -5 to 1.
  Integer FirstCellDay() const { return FFirstCellDay; }

  // Shows the date's month: lays out the rows, rebuilds the calendar and fires OnChange.
  void SetCalendarDate(TDateTime ADate);
  // Index 0 sets the day, 1 the month, 2 the year of ShownDate (the day cut to the new month's length),
  // then rebuilds the calendar; the month and the year fire OnChange. A value below 1, a month above 12,
  // a day beyond the month, an unchanged value or another index change nothing.
  void SetDatePart(Integer Index, Integer Value);
  // The text of a cell: a day name in row 0, else the day number (of the month before or after when the
  // cell lies outside the shown month, which InMonth then tells).
  AnsiString CalendarCellText(Integer ACol, Integer ARow);
  // Whether the last CalendarCellText was a day of the shown month.
  bool InMonth() const { return FInMonth; }

  // 101 entries, one per cell (entry row x 7 + column): comma texts whose item 0 is the host's key and
  // whose further items are the note lines.
  TStringList* CellNotes() { return &FCellNotes; }
  void ClearCellLists();

  // Prints the cell into R on the print canvas of the running job: a day name centred at 10 points; a
  // day's text at FontSize + 1 and its note lines at FontSize, LineHeight dots apart.
  void PrintCalendarCell(Integer ACol, Integer ARow, const TRect& R, Integer FontSize, Integer LineHeight);

  // Every column takes its string; the answer is always true.
  bool SetRowStrings(Integer ARow, const TStrings* Strings) override;

  TNotifyEvent OnChange;
  TCheckHolidayEvent OnCheckHoliday;

 protected:
  // Fires OnChange.
  virtual void Change();
  // The size message: the resize layout while AutoResize is on.
  void Resize() override;
  // The whole rectangle is filled; the focus rectangle is one pixel lower at the top and at the bottom.
  void CellAreas(const TRect& R, const TDrawOptions* DrawOptions, TRect& Fill, TRect& Focus) const override;
  // Check cells first, then the calendar cell, then in a grid of nine columns the note lines, else the text.
  void DrawCellContent(Integer ACol, Integer ARow, const TRect& Content, TGridDrawState AState,
                       TDrawOptions* DrawOptions) override;

 private:
  void LayoutCalendarRows();
  void RebuildCalendar();
  void ComputeMonth();
  void ResizeLayout(Integer ClientW);
  // The entry's note items (item 0, the key, included); none for an entry the list does not hold.
  void NoteItems(Integer Entry, TStringList& Items) const;
  // The text colour of a day cell and, for a holiday of the shown month, the text with its name.
  TColor DayColor(Integer ACol, Integer ARow, bool Fixed, TColor Base, AnsiString& Text);
  void DrawCalendarCell(Integer ACol, Integer ARow, TGridDrawState AState, const TRect& R);
  void DrawNoteLines(Integer ACol, Integer ARow, const TRect& R);

  bool FAutoResize = false;
  bool FAutoRowHeight = false;
  Integer FCalenWeekW = 0;
  bool FCalendarFg = false;
  AnsiString FSearchStr;
  TDayOfWeek FStartOfWeek = 1;
  TColor FSundayColor = clRed;
  TColor FSaturdayColor = clMaroon;
  TColor FHolidayColor = clRed;
  TColor FMarkDblColor = clFuchsia;
  TColor FTouGetuColor = clBlack;
  TDateTime FShownDate = 0;
  Integer FFirstCellDay = 1;
  Integer FDaysInMonth = 31;
  Integer FDaysBefore = 31;
  Integer FDaysAfter = 31;
  bool FInMonth = true;
  TStringList FCellNotes;
};
