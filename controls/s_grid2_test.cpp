/*
 * Exercises the calendar grid through its public interface, on a live form and on a print job. The
 * fixture builds a grid in calendar mode, and each test then picks a date, changes one part or
 * layout setting and reads back cell texts, sizes or the current cell. The painting tests render
 * the control into a bitmap and count or sample pixels, since colours are visible nowhere else.
 * The print test writes a PDF and reads its words back with an outside tool, so it is skipped when
 * that tool cannot run.
 */
#include "controls/s_grid2.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/print_job.h"
#include "platform/os/handle.h"
#include "platform/os/process.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/test_harness.h"

namespace {

// The calendar as the monthly frame sets it up: calendar mode, 7 x 60 pixels wide, 300 high.
class SGrid2Test : public testing::Test {
 protected:
  // The size and calendar mode are set before Show, so a test meets a grid that is already laid
  // out. The 427 pixels hold seven columns of 60 with a few pixels over for the lines between
  // them.
  SGrid2Test() {
    Form.SetBounds(0, 0, 500, 400);
    Grid->SetParent(&Form);
    Grid->SetBorderStyle(bsNone);
    Grid->SetBounds(0, 0, 427, 300);
    Grid->SetDefaultColWidth(60);
    Grid->SetCalendarFg(true);
    Form.Show();
  }
  // How many pixels of a colour a cell shows.
  static Integer CountIn(TBitmap* grab, const TRect& r, TColor colour) {
    // The match is exact, so blended edge pixels do not count. Tests therefore ask for more than
    // zero, or for none at all.
    Integer n = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y) {
      for (Integer x = r.Left; x < r.Right; ++x) n += grab->Canvas()->Pixels(x, y) == colour ? 1 : 0;
    }
    return n;
  }

  // Form must stay declared before Grid, whose initializer takes its address. The form owns the
  // grid and frees it, so the fixture has no delete.
  TForm Form{nullptr};
  TSGrid2* Grid = new TSGrid2(&Form);
};

// Runs each month under both week starts, so the 1st lands in every one of the seven columns.
// February 2015 is the short case: 28 days from a Sunday fill exactly four weeks, and the grid
// still has six rows.
TEST_F(SGrid2Test, TheMonthStartsInTheColumnOfItsFirstWeekdayAndTakesSixOrSevenRows) {
  // The 1st of these months falls on Sunday, Monday, ... Saturday.
  const struct {
    Word Year, Month;
  } months[] = {{2024, 9}, {2024, 7}, {2024, 10}, {2024, 5}, {2024, 8}, {2024, 3}, {2024, 6}, {2015, 2}};
  for (TDayOfWeek start : {0, 1}) {
    Grid->SetStartOfWeek(start);
    for (const auto& m : months) {
      SCOPED_TRACE(Format("start %d, %d-%d", {start, m.Year, m.Month}));
      const TDateTime first = EncodeDate(m.Year, m.Month, 1);
      // DayOfWeek counts from 1 for Sunday, while TDayOfWeek counts from 0.
      const Integer weekday = DayOfWeek(first) - 1;  // 0 Sunday
      // Adding 7 keeps the left side of the remainder from going negative: a Sunday with weeks
      // starting on Monday gives (0 - 1 + 7) % 7 = 6, the last column.
      const Integer column = (weekday - start + 7) % 7;
      Grid->SetCalendarDate(first);
      EXPECT_EQ(Grid->FirstCellDay(), 1 - column);
      // The seventh row depends on the starting column alone, not on the month's length. June 2024
      // with Monday first starts in column 5 and its day 30 already falls in row 5, yet seven rows
      // are expected.
      EXPECT_EQ(Grid->RowCount(), column >= 5 ? 7 : 6);
      EXPECT_EQ(Grid->CalendarCellText(column, 1), "1");
      // InMonth reports on the latest CalendarCellText call, so it has to be asked right after the
      // cell it is meant for.
      EXPECT_TRUE(Grid->InMonth());
      EXPECT_EQ(Grid->Col(), column);
      EXPECT_EQ(Grid->Row(), 1);
      if (column > 0) {
        // The cell before the 1st shows the last day of the month before.
        const Integer before = DaysInAMonth(m.Month == 1 ? m.Year - 1 : m.Year, m.Month == 1 ? 12 : m.Month - 1);
        EXPECT_EQ(Grid->CalendarCellText(column - 1, 1), IntToStr(before));
        EXPECT_FALSE(Grid->InMonth());
      }
      const Integer days = DaysInAMonth(m.Year, m.Month);
      // The zero-based position of the last day among the day cells. September 2024 with Sunday
      // first gives 30 - 1 = 29, which is column 1 of row 5.
      const Integer last = days - Grid->FirstCellDay();
      EXPECT_EQ(Grid->CalendarCellText(last % 7, last / 7 + 1), IntToStr(days));
      EXPECT_EQ(Grid->CalendarCellText(0, 0), start == 0 ? "日" : "月");
      EXPECT_EQ(Grid->CalendarCellText(6, 0), start == 0 ? "土" : "日");
      // The header keeps 20 pixels and the week rows share the rest of the height.
      EXPECT_EQ(Grid->RowHeights(0), 20);
      // Six rows give (300 - 20 - 6) / 5 - 1 = 53 pixels, seven give (300 - 20 - 7) / 6 - 1 = 44;
      // both divisions drop the remainder.
      EXPECT_EQ(Grid->RowHeights(1), (300 - 20 - Grid->RowCount()) / (Grid->RowCount() - 1) - 1);
    }
  }
}

// Each case starts from its own date, sets one part and checks both the date shown and how often
// OnChange fired. A day change fires nothing, and neither does a refused value.
TEST_F(SGrid2Test, DatePartsCutTheDayToTheMonthAndIgnoreValuesOutOfRange) {
  int changes = 0;
  Grid->OnChange = [&changes](TObject*) { ++changes; };
  const struct {
    const char* Name;
    TDateTime Start;
    Integer Index;
    Integer Value;
    TDateTime Shown;
    int Changes;
  } cases[] = {
      {"February of a leap year", EncodeDate(2024, 1, 31), 1, 2, EncodeDate(2024, 2, 29), 1},
      {"February of a common year", EncodeDate(2023, 1, 31), 1, 2, EncodeDate(2023, 2, 28), 1},
      {"29 February into a common year", EncodeDate(2024, 2, 29), 2, 2023, EncodeDate(2023, 2, 28), 1},
      {"a day", EncodeDate(2024, 1, 31), 0, 15, EncodeDate(2024, 1, 15), 0},
      {"month 13", EncodeDate(2024, 1, 31), 1, 13, EncodeDate(2024, 1, 31), 0},
      {"month 0", EncodeDate(2024, 1, 31), 1, 0, EncodeDate(2024, 1, 31), 0},
      {"day 32", EncodeDate(2024, 1, 31), 0, 32, EncodeDate(2024, 1, 31), 0},
      {"day 31 of April", EncodeDate(2024, 4, 5), 0, 31, EncodeDate(2024, 4, 5), 0},
      {"the same month", EncodeDate(2024, 1, 31), 1, 1, EncodeDate(2024, 1, 31), 0},
      {"another index", EncodeDate(2024, 1, 31), 3, 5, EncodeDate(2024, 1, 31), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->SetCalendarDate(c.Start);
    // SetCalendarDate fires OnChange itself, so the counter is cleared after it and before the
    // call under test.
    changes = 0;
    Grid->SetDatePart(c.Index, c.Value);
    EXPECT_EQ(Grid->ShownDate(), c.Shown);
    EXPECT_EQ(changes, c.Changes);
  }
  // The month and year properties are the same parts.
  Grid->SetCalendarDate(EncodeDate(2024, 3, 31));
  // June cuts day 31 to 30, and the year change then keeps that 30.
  Grid->SetMonth(6);
  Grid->SetYear(2025);
  EXPECT_EQ(Grid->ShownDate(), EncodeDate(2025, 6, 30));
  EXPECT_EQ(Grid->Month(), 6);
  EXPECT_EQ(Grid->Year(), 2025);
}

TEST_F(SGrid2Test, AMonthOfSevenRowsChosenBeforeTheLayoutKeepsTheCurrentCellInsideTheGrid) {
  // June 2024 begins on a Saturday and needs seven rows; the grid still has the six of May.
  Grid->SetStartOfWeek(0);
  Grid->SetCalendarDate(EncodeDate(2024, 5, 30));
  ASSERT_EQ(Grid->RowCount(), 6);
  // SetMonth rebuilds the calendar without laying out rows. With Sunday first, 30 June sits at
  // position 30 - (-5) = 35, that is column 0 of row 6, which a grid of six rows does not have;
  // the current cell must still stay inside.
  Grid->SetMonth(6);
  EXPECT_EQ(Grid->ShownDate(), EncodeDate(2024, 6, 30));
  EXPECT_LT(Grid->Row(), Grid->RowCount());
  // Setting the same date again goes through the row layout, after which the seventh row exists
  // and the current cell can reach its real place.
  Grid->SetCalendarDate(Grid->ShownDate());
  EXPECT_EQ(Grid->RowCount(), 7);
  EXPECT_EQ(Grid->Col(), 0);
  EXPECT_EQ(Grid->Row(), 6);
}

TEST_F(SGrid2Test, TheResizeLayoutSharesTheWidthAmongTheShownDays) {
  Grid->SetCalendarDate(EncodeDate(2024, 9, 4));
  Grid->SetAutoResize(true);
  // Switching AutoResize on lays out at once: (427 - 6) / 7 is 60, with one pixel left over.
  EXPECT_EQ(Grid->DefaultColWidth(), (427 - 6) / 7);
  Grid->SetCalenWeekW(5);
  // SetCalenWeekW only stores its value; this change of size is what applies it. Five days share
  // 400 pixels at 80 each, and the two hidden columns get width 0.
  Grid->SetBounds(0, 0, 406, 330);
  EXPECT_EQ(Grid->ColWidths(0), (406 - 6) / 5);
  EXPECT_EQ(Grid->ColWidths(4), (406 - 6) / 5);
  EXPECT_EQ(Grid->ColWidths(5), 0);
  EXPECT_EQ(Grid->ColWidths(6), 0);
  EXPECT_EQ(Grid->RowHeights(1), (330 - 20 - 6) / (Grid->RowCount() - 1) - 1);
  EXPECT_EQ(Grid->RowHeights(0), 20);
  // The setter lays out again by itself, so no new size is needed. Row height then comes from the
  // font and no longer from the grid's height.
  Grid->SetAutoRowHeight(true);
  EXPECT_EQ(Grid->RowHeights(2), 12 * 18 - 1);
  // Without AutoResize a new size changes no width.
  Grid->SetAutoResize(false);
  // Had the layout run, the columns would now be (300 - 6) / 5 = 58 wide instead of the 80 they
  // keep.
  Grid->SetBounds(0, 0, 300, 330);
  EXPECT_EQ(Grid->ColWidths(0), (406 - 6) / 5);
}

// Paints one known month and checks its colours cell by cell. With Sunday first, September 2024
// starts in column 0, so the day in a cell is (row - 1) * 7 + column + 1.
TEST_F(SGrid2Test, SeptemberOf2024ShowsRedSundaysHolidayNamesMarkedNotesAndTintedOctoberDays) {
  Grid->SetStartOfWeek(0);
  Grid->SetSearchStr("昼食");
  Grid->SetCalendarDate(EncodeDate(2024, 9, 4));
  Grid->CellNotes()->Put(2 * 7 + 3, "k11,朝食,昼食");  // 11 September
  Grid->CellNotes()->Put(2 * 7 + 4, "k12,朝食");      // 12 September
  bool asked = false;
  // The 13th is an ordinary Friday, so red in its cell can only come from this handler.
  Grid->OnCheckHoliday = [&asked](bool& isHoliday, Integer y, Integer m, Integer d) {
    asked = true;
    isHoliday = y == 2024 && m == 9 && d == 13;
  };
  ASSERT_TRUE(SavePng(Grid, "grabs/calendar_2024_09.png"));
  std::unique_ptr<TBitmap> grab(GrabControl(Grid));
  EXPECT_TRUE(asked);
  EXPECT_EQ(Grid->CalendarCellText(0, 1), "1");
  EXPECT_EQ(Grid->CalendarCellText(2, 5), "1");
  EXPECT_FALSE(Grid->InMonth());
  // Sunday numbers in red, a plain Wednesday without.
  EXPECT_GT(CountIn(grab.get(), Grid->CellRect(0, 2), clRed), 0);
  EXPECT_EQ(CountIn(grab.get(), Grid->CellRect(3, 3), clRed), 0);
  // 16 September (敬老の日), 23 September (振替休日) and the host's 13 September in the holiday colour.
  EXPECT_GT(CountIn(grab.get(), Grid->CellRect(1, 3), clRed), 0);
  EXPECT_GT(CountIn(grab.get(), Grid->CellRect(1, 4), clRed), 0);
  EXPECT_GT(CountIn(grab.get(), Grid->CellRect(5, 2), clRed), 0);
  // Saturday in its own colour.
  EXPECT_GT(CountIn(grab.get(), Grid->CellRect(6, 2), clMaroon), 0);
  // The note line with the search text in MarkDblColor, none elsewhere.
  EXPECT_GT(CountIn(grab.get(), Grid->CellRect(3, 2), clFuchsia), 0);
  // The 12th has a note line too, but one without the search text, so its lack of fuchsia shows
  // that lines are marked one by one.
  EXPECT_EQ(CountIn(grab.get(), Grid->CellRect(4, 2), clFuchsia), 0);
  // 1 to 5 October on the tinted background, 30 September on the grid's colour.
  for (Integer c = 2; c < 7; ++c) {
    SCOPED_TRACE(c);
    const TRect r = Grid->CellRect(c, 5);
    // A point six pixels in from the bottom right corner stands for the cell's background, away
    // from the number at the top and the grid line at the edge.
    EXPECT_EQ(grab->Canvas()->Pixels(r.Right - 6, r.Bottom - 6), kOtherMonthColor);
  }
  const TRect sept30 = Grid->CellRect(1, 5);
  EXPECT_EQ(grab->Canvas()->Pixels(sept30.Right - 6, sept30.Bottom - 6), ColorToRGB(Grid->Color()));
  // The shown day is the current cell, in the focused brush.
  const TRect today = Grid->CellRect(3, 1);
  EXPECT_EQ(grab->Canvas()->Pixels(today.Right - 6, today.Bottom - 6),
            ColorToRGB(Grid->DefDrawOptions()->ddoFocusedBrush()->Color()));
}

TEST_F(SGrid2Test, ACellOfManyNoteLinesDrawsThemSmallerAndCloserAndNoLineIsMarkedWithoutASearch) {
  // At this height a week row is (900 - 20 - 6) / 5 - 1 = 173 pixels, enough for both lists, so
  // the row's edge does not cut off the ink being measured.
  Grid->SetBounds(0, 0, 427, 900);
  Grid->SetStartOfWeek(0);
  Grid->SetCalendarDate(EncodeDate(2024, 9, 4));
  // 10 September has eight lines after its key, 11 September seven.
  Grid->CellNotes()->Put(2 * 7 + 2, "k,a1,a2,a3,a4,a5,a6,a7,a8");
  Grid->CellNotes()->Put(2 * 7 + 3, "k,b1,b2,b3,b4,b5,b6,b7");
  std::unique_ptr<TBitmap> grab(GrabControl(Grid));
  // Gives the offset from the cell's top of the lowest black pixel, or -1 for none. Three pixels
  // at the sides and the bottom are left out so that lines and frames do not count as text.
  auto lowestInk = [&](Integer col) {
    const TRect r = Grid->CellRect(col, 2);
    Integer lowest = -1;
    for (Integer y = r.Top; y < r.Bottom - 3; ++y) {
      for (Integer x = r.Left + 3; x < r.Right - 3; ++x) {
        if (grab->Canvas()->Pixels(x, y) == clBlack) lowest = y - r.Top;
      }
    }
    return lowest;
  };
  // Eight lines at the 11-pixel height of 8 points end above where seven lines 16 pixels apart do.
  EXPECT_LT(lowestInk(2), 7 + 8 * 11 + 14);
  // The two limits do not overlap: eight lines must end above 7 + 88 + 14 = 109 and seven must
  // reach below 7 + 112 = 119, so the longer list really is the shorter one on screen.
  EXPECT_GT(lowestInk(3), 7 + 7 * 16);
  EXPECT_EQ(CountIn(grab.get(), Grid->CellRect(2, 2), clFuchsia), 0);
}

// In nine columns the 101 entries end at row 11, column 1 (11 * 9 + 1 = 100), while 14 rows have
// cells up to number 125. At 16 pixels a row all of them are painted, including those without an
// entry.
TEST_F(SGrid2Test, NoteLinesOfCellsPastTheListPaintAsEmptyInEveryMode) {
  Grid->SetCalendarFg(false);
  Grid->SetColCount(9);
  Grid->SetRowCount(14);
  Grid->SetDefaultRowHeight(16);
  Grid->CellNotes()->Put(1 * 9 + 2, "k,abc");  // column 2 of row 1 in nine-column numbering
  std::unique_ptr<TBitmap> grab;
  EXPECT_NO_THROW(grab.reset(GrabControl(Grid)));
  Grid->SetCalendarFg(true);
  Grid->SetColCount(7);
  Grid->SetTopRow(10);
  EXPECT_NO_THROW(grab.reset(GrabControl(Grid)));
}

// ---- Printing --------------------------------------------------------------------------------------------

constexpr const char* kPrintFolder = "C:\\CalenPrint";

// Runs a program to its end and tells whether it exited with 0. The wait must come before the exit
// code is read, and code starts at 1 so that an unread code counts as failure.
bool RunTool(const AnsiString& program, const std::vector<AnsiString>& args) {
  const THandle process = StartProcess(program, args);
  if (process == 0) return false;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process, code);
  CloseHandle(process);
  return code == 0;
}

TEST_F(SGrid2Test, APrintedMonthGivesBackItsDayNamesNumbersHolidaysAndNotes) {
  ForceDirectories(kPrintFolder);
  const AnsiString pdf = AnsiString(kPrintFolder) + "\\month.pdf";
  // SetPrinter hands back the printer it replaces, which the caller deletes. The printer,
  // PrinterMetrics and PrnCanvas are global, so they are reset here and again after the job to
  // keep tests apart.
  delete SetPrinter(new TPrinter);
  Printer()->SetPrintToFile(pdf);
  PrinterMetrics = TPrinterMetrics();
  PrnCanvas = nullptr;

  Grid->SetStartOfWeek(0);
  Grid->SetCalendarDate(EncodeDate(2024, 9, 4));
  // The empty item between the two dishes checks that a blank note line does not end the printing
  // of those after it.
  Grid->CellNotes()->Put(2 * 7 + 3, "k11,野菜いため,,みそ汁");
  PrnBeginDoc(poLandscape);
  // Seven columns of 3.5 cm and the 1 cm margin take 25.5 cm across, hence the landscape page.
  const Integer w = PrnCmToDotX(3.5);
  const Integer h = PrnCmToDotY(2.5);
  const Integer lineHeight = PrnCmToDotY(0.5);
  for (Integer r = 0; r < Grid->RowCount(); ++r) {
    for (Integer c = 0; c < 7; ++c) {
      // The day names take the band from 1 to 2 cm, so the first week row begins at 2 cm.
      const Integer top = r == 0 ? PrnCmToDotY(1) : PrnCmToDotY(2) + (r - 1) * h;
      Grid->PrintCalendarCell(c, r, Bounds(PrnCmToDotX(1) + c * w, top, w, r == 0 ? PrnCmToDotY(1) : h), 10,
                              lineHeight);
    }
  }
  PrnEndDoc();
  // The globals are restored before the tool runs, so the skip below cannot leave them changed.
  delete SetPrinter(new TPrinter);
  PrinterMetrics = TPrinterMetrics();
  PrnCanvas = nullptr;

  const std::string text = HostPath(AnsiString(kPrintFolder) + "\\month.txt");
  if (!RunTool("pdftotext", {"-layout", HostPath(pdf), text})) GTEST_SKIP() << "poppler-utils is not installed";
  std::ifstream in(text);
  // pdftotext writes UTF-8, while the expected words are compared as code page 932 bytes.
  const AnsiString words = Utf8ToCp932(std::string(std::istreambuf_iterator<char>(in), {}));
  for (const char* expected : {"日", "月", "土", "16 敬老の日", "22 秋分の日", "23 振替休日", "30", "野菜いため",
                               "みそ汁"}) {
    SCOPED_TRACE(expected);
    EXPECT_NE(words.find(expected), AnsiString::npos) << Cp932ToUtf8(words);
  }
}

}  // namespace
