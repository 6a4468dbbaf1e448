/*
 * Draws and prints a month calendar in a seven-column grid, with a list of notes under each day.
 * FShownDate is the source of the month: ComputeMonth derives from it the day number of the first
 * cell, and the cell texts and the current cell follow from that number. CalendarCellText also
 * sets FInMonth, which the colouring and background code reads, so it has to run first for each
 * cell. The notes sit in FCellNotes as one comma text per cell, counted row by row, and both
 * screen and printer fetch them through NoteItems. With the calendar switched off, a nine-column
 * grid shows only the notes, and other grids use the inherited drawing.
 */
#include "controls/s_grid2.h"

#include <cstdlib>

#include "base/print_job.h"
#include "base/print_layout.h"
#include "controls/ck_holiday.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/bitmap.h"

namespace {

// Entries run from 0 to 100. The calendar's 7 rows by 7 columns reach entry 48 at most.
constexpr Integer kNoteEntries = 101;
constexpr Integer kHeaderHeight = 20;
// Sunday comes first, matching the value 0 of FStartOfWeek and the weekday test in DayColor.
const char* const kDayNames[7] = {"日", "月", "火", "水", "木", "金", "土"};

}  // namespace

TSGrid2::TSGrid2(TComponent* AOwner) : TDefDrawGrid(AOwner, 1, false, false) {
  SetColCount(7);
  SetRowCount(7);
  SetFixedCols(0);
  SetFixedRows(1);
  FShownDate = Date();
  ComputeMonth();
  ClearCellLists();
}

// ---- Properties ------------------------------------------------------------------------------------------

void TSGrid2::SetAutoResize(bool Value) {
  FAutoResize = Value;
  // Switching it on lays the grid out at once; switching it off keeps the present sizes.
  if (Value) ResizeLayout(ClientWidth());
}

void TSGrid2::SetAutoRowHeight(bool Value) {
  if (Value == FAutoRowHeight) return;
  FAutoRowHeight = Value;
  if (FAutoResize) ResizeLayout(ClientWidth());
}

void TSGrid2::SetCalendarFg(bool Value) {
  FCalendarFg = Value;
  Invalidate();
}

void TSGrid2::SetSearchStr(const AnsiString& Value) {
  if (Value == FSearchStr) return;
  FSearchStr = Value;
  Invalidate();
}

void TSGrid2::SetStartOfWeek(TDayOfWeek Value) {
  // 0 is Sunday and 6 Saturday; other values are ignored. A change moves the first cell's day
  // number, so the month has to be rebuilt.
  if (Value < 0 || Value > 6 || Value == FStartOfWeek) return;
  FStartOfWeek = Value;
  RebuildCalendar();
}

void TSGrid2::SetColorProperty(Integer Index, TColor Value) {
  TColor* colour = nullptr;
  switch (Index) {
    case kSundayColorIndex: colour = &FSundayColor; break;
    case kSaturdayColorIndex: colour = &FSaturdayColor; break;
    case kHolidayColorIndex: colour = &FHolidayColor; break;
    case kTouGetuColorIndex: colour = &FTouGetuColor; break;
    case kMarkDblColorIndex: colour = &FMarkDblColor; break;
    default: return;
  }
  // An unchanged colour returns early, because RebuildCalendar also moves the current cell back to
  // the shown day.
  if (*colour == Value) return;
  *colour = Value;
  RebuildCalendar();
}

Integer TSGrid2::Month() const { return MonthOf(FShownDate); }
Integer TSGrid2::Year() const { return YearOf(FShownDate); }

bool TSGrid2::SetRowStrings(Integer ARow, const TStrings* Strings) {
  TDefDrawGrid::SetRowStrings(ARow, Strings);
  return true;
}

void TSGrid2::Change() {
  if (OnChange) OnChange(this);
}

// ---- The calendar ----------------------------------------------------------------------------------------

void TSGrid2::ComputeMonth() {
  Word y = 0;
  Word m = 0;
  Word d = 0;
  DecodeDate(FShownDate, y, m, d);
  const Integer w = DayOfWeek(EncodeDate(y, m, 1));
  // The day number of the cell in column 0, row 1; zero and negative numbers belong to the month
  // before. With weeks starting on Sunday and the 1st on a Wednesday, w is 4 and the result is 2 -
  // 4 = -2, which puts day 1 in column 3.
  FFirstCellDay = 2 - ((w - FStartOfWeek + 7) % 7);
  // A result of 2 would leave day 1 off the grid, so the start moves back a week: -5 puts day 1 in
  // column 6.
  if (FFirstCellDay == 2) FFirstCellDay = -5;
  FDaysInMonth = DaysInAMonth(y, m);
  FDaysBefore = m == 1 ? 31 : DaysInAMonth(y, m - 1);
  FDaysAfter = m == 12 ? 31 : DaysInAMonth(y, m + 1);
}

void TSGrid2::LayoutCalendarRows() {
  ComputeMonth();
  // Five week rows end at FFirstCellDay + 34. From -3 that is 31, enough for the longest month;
  // from -4 it is only 30, so a sixth week is added.
  SetRowCount(FFirstCellDay <= -4 ? 7 : 6);
  SetRowHeights(0, kHeaderHeight);
  const Integer h = (Height() - kHeaderHeight - RowCount() * GridLineWidth()) / (RowCount() - 1);
  for (Integer r = 1; r < RowCount(); ++r) SetRowHeights(r, h - 1);
}

void TSGrid2::RebuildCalendar() {
  ComputeMonth();
  // The inverse of CalendarCellText: for day 15 with a first cell of -2 the offset is 17, giving
  // column 3, row 3. FFirstCellDay is at most 1, so the offset is never negative.
  const Integer offset = DayOf(FShownDate) - FFirstCellDay;
  const Integer col = offset % 7;
  const Integer row = offset / 7 + 1;
  // The rows are laid out by SetCalendarDate; until then the shown day may lie below the last row.
  if (col < ColCount() && row < RowCount()) MoveCurrent(col, row, true, false);
  Invalidate();
}

// The rows are laid out first so that the shown day's row exists when RebuildCalendar moves to it.
// Change comes last, and its handler sees the finished month.
void TSGrid2::SetCalendarDate(TDateTime ADate) {
  FShownDate = DateOf(ADate);
  LayoutCalendarRows();
  RebuildCalendar();
  Change();
}

void TSGrid2::SetDatePart(Integer Index, Integer Value) {
  if (Value < 1) return;
  Word y = 0;
  Word m = 0;
  Word d = 0;
  DecodeDate(FShownDate, y, m, d);
  Integer year = y;
  Integer month = m;
  Integer day = d;
  // Index 0 is the day, 1 the month and 2 the year. Values that are out of range or unchanged
  // return without any effect.
  switch (Index) {
    case 0:
      if (Value > FDaysInMonth || Value == day) return;
      day = Value;
      break;
    case 1:
      if (Value > 12 || Value == month) return;
      month = Value;
      break;
    case 2:
      if (Value == year || Value > 9999) return;
      year = Value;
      break;
    default:
      return;
  }
  // Keeps the date valid when the month or year changes: 31 January moved to month 2 becomes the
  // 28th or 29th.
  day = std::min<Integer>(day, DaysInAMonth(year, month));
  FShownDate = EncodeDate(year, month, day);
  RebuildCalendar();
  // A new day within the month does not raise the change event.
  if (Index != 0) Change();
}

AnsiString TSGrid2::CalendarCellText(Integer ACol, Integer ARow) {
  FInMonth = true;
  if (ARow == 0) return kDayNames[((ACol + FStartOfWeek) % 7 + 7) % 7];
  // With a first cell of -2 and 31 days in the month before, column 0 of row 1 gives -2 + 31 = 29.
  // In a 30-day month, n = 31 shows as 1. FInMonth is false for both.
  const Integer n = ACol + FFirstCellDay + (ARow - 1) * 7;
  if (n >= 1 && n <= FDaysInMonth) return IntToStr(n);
  FInMonth = false;
  return IntToStr(n > FDaysInMonth ? n - FDaysInMonth : n + FDaysBefore);
}

void TSGrid2::ClearCellLists() {
  FCellNotes.Clear();
  for (Integer i = 0; i < kNoteEntries; ++i) FCellNotes.Add("");
}

void TSGrid2::NoteItems(Integer Entry, TStringList& Items) const {
  // Clearing first means an entry out of range yields an empty list rather than the caller's old
  // items.
  Items.Clear();
  if (Entry < 0 || Entry >= FCellNotes.Count()) return;
  Items.SetCommaText(FCellNotes.Strings(Entry));
}

// ---- Resize layout ---------------------------------------------------------------------------------------

void TSGrid2::Resize() {
  TDefDrawGrid::Resize();
  if (FAutoResize) ResizeLayout(ClientWidth());
}

void TSGrid2::ResizeLayout(Integer ClientW) {
  const Integer a = 6 * GridLineWidth();
  if (FCalenWeekW == 0) {
    SetDefaultColWidth((ClientW - a) / 7);
  } else {
    // The first FCalenWeekW columns share the width and the rest get 0, which hides them. With
    // 1-pixel lines, a width of 706 and a value of 5, each shown column gets 700 / 5 = 140.
    for (Integer c = 0; c < ColCount(); ++c) SetColWidths(c, c < FCalenWeekW ? (ClientW - a) / FCalenWeekW : 0);
  }
  // With only a header row, the division by RowCount() - 1 below would be by zero.
  if (RowCount() < 2) return;
  const Integer h = FAutoRowHeight ? std::abs(Font()->Height()) * 18
                                   : (Height() - kHeaderHeight - a) / (RowCount() - 1);
  for (Integer r = 1; r < RowCount(); ++r) SetRowHeights(r, h - 1);
}

// ---- Drawing ---------------------------------------------------------------------------------------------

void TSGrid2::CellAreas(const TRect& R, const TDrawOptions* /*DrawOptions*/, TRect& Fill, TRect& Focus) const {
  Fill = R;
  Focus = R;
  ++Focus.Top;
  --Focus.Bottom;
}

void TSGrid2::DrawCellContent(Integer ACol, Integer ARow, const TRect& Content, TGridDrawState AState,
                              TDrawOptions* DrawOptions) {
  // The order decides: check cells keep their inherited drawing even in calendar mode, and
  // calendar mode wins over the nine-column notes.
  if (IsCheckCell(ACol, ARow)) {
    TDefDrawGrid::DrawCellContent(ACol, ARow, Content, AState, DrawOptions);
  } else if (FCalendarFg) {
    DrawCalendarCell(ACol, ARow, AState, Content);
  } else if (ColCount() == 9) {
    DrawNoteLines(ACol, ARow, Content);
  } else {
    TDefDrawGrid::DrawCellContent(ACol, ARow, Content, AState, DrawOptions);
  }
}

TColor TSGrid2::DayColor(Integer ACol, Integer ARow, bool Fixed, TColor Base, AnsiString& Text) {
  TColor colour = Base;
  // The weekday follows the column and the week's start: with weeks starting on Monday (1), column
  // 6 gives 7 % 7 = 0, Sunday.
  const Integer k = (FStartOfWeek + ACol) % 7;
  if (k == 0) colour = FSundayColor;
  if (k == 6) colour = FSaturdayColor;
  const Integer day = Fixed || ARow == 0 ? 0 : StrToIntDef(Text, 0);
  // Days of neighbouring months stop here with at most a weekend colour, since the lookup below
  // would pair their number with the shown month. FInMonth must still be the one set for this
  // cell.
  if (!FInMonth || Fixed || day <= 0) return colour;
  const AnsiString name = HolidayName(EncodeDate(Year(), Month(), day));
  if (!name.empty()) {
    Text = IntToStr(day) + " " + name;
    colour = FHolidayColor;
  }
  // The handler can add a holiday but not cancel one: answering false keeps the colour already
  // chosen.
  if (OnCheckHoliday) {
    bool holiday = false;
    OnCheckHoliday(holiday, Year(), Month(), day);
    if (holiday) colour = FHolidayColor;
  }
  return colour;
}

void TSGrid2::DrawCalendarCell(Integer ACol, Integer ARow, TGridDrawState AState, const TRect& R) {
  // Columns that ResizeLayout hides have no width and need no bitmap.
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TBitmap bitmap;
  bitmap.SetSize(R.Width(), R.Height());
  TCanvas* canvas = bitmap.Canvas();
  canvas->SetFont(Font());
  // Must come before the background is chosen, as it sets FInMonth for this cell.
  AnsiString text = CalendarCellText(ACol, ARow);
  const bool fixed = (AState & gdFixed) != 0;

  TColor background = FInMonth ? Color() : kOtherMonthColor;
  if ((AState & gdFocused) != 0) {
    background = DefDrawOptions()->ddoFocusedBrush()->Color();
  } else if ((AState & gdSelected) != 0) {
    background = DefDrawOptions()->ddoSelectedBrush()->Color();
  } else if (fixed) {
    background = FixedColor();
  }
  const TRect whole = Rect(0, 0, R.Width(), R.Height());
  canvas->Brush()->SetColor(background);
  canvas->FillRect(whole);

  const Cardinal flags = fixed ? DT_CENTER | DT_VCENTER : DT_SINGLELINE;
  if (fixed) {
    canvas->Font()->SetColor(clNavy);
    canvas->Font()->SetSize(6);
  }
  // The base colour is the canvas font's, so header cells start from navy. DayColor may also
  // lengthen the text with a holiday name, so it has to run before DrawText.
  canvas->Font()->SetColor(DayColor(ACol, ARow, fixed, canvas->Font()->Color(), text));
  canvas->Brush()->SetStyle(bsClear);
  TRect textRect = whole;
  InflateRect(textRect, -2, -2);
  canvas->DrawText(text, textRect, flags);

  TStringList items;
  // The header row owns entries 0 to 6, so the first week starts at entry 7.
  NoteItems(ARow * 7 + ACol, items);
  canvas->SetFont(Font());
  TRect line = whole;
  InflateRect(line, -2, -2);
  line.Top += 5;
  Integer lineHeight = 16;
  if (items.Count() > 8) {
    canvas->Font()->SetSize(8);
    lineHeight = std::abs(canvas->Font()->Height());
  }
  // Item 0 is never drawn; the visible notes start at item 1. The line moves down before the empty
  // test, so an empty item leaves a blank line.
  for (Integer i = 1; i < items.Count(); ++i) {
    canvas->Font()->SetColor(clBlack);
    line.Top += lineHeight;
    const AnsiString item = items.Strings(i);
    if (item.empty()) continue;
    if (!FSearchStr.empty() && Pos(FSearchStr, item) > 0) {
      canvas->Font()->SetStyle(fsBold);
      canvas->Font()->SetColor(FMarkDblColor);
    } else {
      canvas->Font()->SetStyle(0);
    }
    TRect itemRect = line;
    canvas->DrawText(item, itemRect, flags);
  }
  Canvas()->Draw(R.Left, R.Top, &bitmap);
}

void TSGrid2::DrawNoteLines(Integer ACol, Integer ARow, const TRect& R) {
  TStringList items;
  // Entries are counted with the grid's own nine columns here, not seven: row 2, column 3 reads
  // entry 21.
  NoteItems(ARow * ColCount() + ACol, items);
  TCanvas* canvas = Canvas();
  const Integer lineHeight = items.Count() >= 9 ? std::abs(canvas->Font()->Height()) : 16;
  TRect line = R;
  line.Top += 5;
  for (Integer i = 1; i < items.Count(); ++i) {
    TRect itemRect = line;
    itemRect.Top = line.Top + (i - 1) * lineHeight;
    canvas->DrawText(items.Strings(i), itemRect, DT_SINGLELINE);
  }
}

// ---- Printing --------------------------------------------------------------------------------------------

void TSGrid2::PrintCalendarCell(Integer ACol, Integer ARow, const TRect& R, Integer FontSize, Integer LineHeight) {
  // The text comes first here too, because DayColor relies on the FInMonth it sets and may add the
  // holiday name to it.
  AnsiString text = CalendarCellText(ACol, ARow);
  TCanvas* canvas = PrintCanvas();
  canvas->Font()->Assign(Font());
  const TColor colour = DayColor(ACol, ARow, ARow < FixedRows(), Font()->Color(), text);
  if (ARow == 0) {
    PrnTextInBox(R, text, 10, colour);
    return;
  }
  const Integer x = R.Left + PrnCmToDot(0.2);
  const Integer y = R.Top + PrnCmToDot(0.05);
  PrnTextOut(x, y, text, FontSize + 1, colour);
  TStringList items;
  NoteItems(ARow * 7 + ACol, items);
  PrnSetFont(FontSize, clBlack);
  for (Integer i = 1; i < items.Count(); ++i) {
    const AnsiString item = items.Strings(i);
    if (item.empty()) continue;
    // The position comes from the item's index, so skipped empty items still keep their line. With
    // y = 100 and a LineHeight of 40, item 2 runs from 180 to 220; the day number has the space
    // above item 1.
    const Integer top = y + LineHeight * i;
    PrnTextRect(Rect(x, top, R.Right, y + LineHeight * (i + 1)), x + PrnCmToDot(0.2), top + PrnCmToDot(0.1), item);
  }
}
