/*
 * Prints a small string grid to a PDF and checks the result in two ways. The first test compares
 * the column boxes and the cells found from them with rectangles worked out by hand. The second
 * turns the page into a raster and samples its pixels for shades and rules. The fixture builds a
 * new printer and grid for each test, and both tests print into the same rectangle.
 */
#include "services/calendar_print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "base/pdf_test_tools.h"
#include "base/print_job.h"
#include "platform/rtl/files.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/printers.h"

namespace {

using pdf_test_tools::PdfRaster;
using pdf_test_tools::TRaster;

constexpr const char* kCalendarPrintFolder = "C:\\CalendarPrint";

// Allows a difference of 3 in each channel. The three shades and white still stay apart, since any
// two of them differ by at least 11 in some channel.
bool Close(TColor c, TColor expected) {
  return std::abs(GetRValue(c) - GetRValue(expected)) <= 3 && std::abs(GetGValue(c) - GetGValue(expected)) <= 3 &&
         std::abs(GetBValue(c) - GetBValue(expected)) <= 3;
}

// A grid of four columns (50, hidden, 100, 50) and five rows of 20 in a grid 100 high, printed into a
// rectangle of 1000 x 800 dots: each column unit is 5 dots and each row 160.
class CalendarPrintTest : public testing::Test {
 protected:
  void SetUp() override {
    printer = std::make_unique<pdf_test_tools::TPdfPrinter>(Pdf());
    grid = std::make_unique<TStringGrid>(nullptr);
    grid->SetColCount(4);
    grid->SetRowCount(5);
    grid->SetFixedCols(1);
    grid->SetFixedRows(1);
    // The hidden column stands between visible ones, so its empty box must share an edge with both
    // neighbours.
    const Integer widths[] = {50, 0, 100, 50};
    for (Integer c = 0; c < 4; ++c) grid->SetColWidths(c, widths[c]);
    for (Integer r = 0; r < 5; ++r) grid->SetRowHeights(r, 20);
    // Equal to the sum of the row heights, so the scaled rows fill the rectangle without the last
    // one being stretched.
    grid->SetHeight(100);
  }
  void TearDown() override {
    grid.reset();
    printer.reset();
  }
  static AnsiString Pdf() { return AnsiString(kCalendarPrintFolder) + "\\calendar.pdf"; }
  const TRect kRect = Rect(1000, 1000, 2000, 1800);
  std::unique_ptr<pdf_test_tools::TPdfPrinter> printer;
  std::unique_ptr<TStringGrid> grid;
};

TEST_F(CalendarPrintTest, ColumnsAndRowsScaleIntoTheRectangleAndCellsAreFoundAgain) {
  PrnBeginDoc(poPortrait);
  std::vector<TRect> boxes;
  PrnGridCalendar(kRect, grid.get(), boxes, TPrnRowSet(), TPrnRowSet(), false, false);
  PrnEndDoc();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], Rect(1000, 1000, 1250, 1800));
  EXPECT_EQ(boxes[1], Rect(1250, 1000, 1250, 1800));  // a hidden column takes no room
  EXPECT_EQ(boxes[2], Rect(1250, 1000, 1750, 1800));
  EXPECT_EQ(boxes[3], Rect(1750, 1000, 2000, 1800));

  struct Case {
    Integer Col, Row;
    bool Found;
    TRect Box;
  };
  // The cells found include the first and the last corner; the others lie one past the last
  // column, one past the last row and before the first column.
  for (const Case& c : std::vector<Case>{{2, 1, true, Rect(1250, 1160, 1750, 1320)},
                                         {0, 0, true, Rect(1000, 1000, 1250, 1160)},
                                         {3, 4, true, Rect(1750, 1640, 2000, 1800)},
                                         {4, 0, false, TRect()},
                                         {0, 5, false, TRect()},
                                         {-1, 2, false, TRect()}}) {
    SCOPED_TRACE(testing::Message() << c.Col << "," << c.Row);
    // A recognisable value, to show that a refused cell leaves the output as it was.
    TRect box = Rect(1, 2, 3, 4);
    EXPECT_EQ(GridCellBoxRect(c.Col, c.Row, boxes, box), c.Found);
    EXPECT_EQ(box, c.Found ? c.Box : Rect(1, 2, 3, 4));
  }

  // A grid higher than its rows ends its last row at the rectangle's bottom all the same.
  grid->SetHeight(200);
  // The scale is now 800 / 200 = 4, so a row takes 80 dots: row 4 starts at 1000 + 4 * 80 = 1320
  // and is stretched from 1400 to 1800.
  PrnBeginDoc(poPortrait);
  PrnGridCalendar(kRect, grid.get(), boxes, TPrnRowSet(), TPrnRowSet(), false, false);
  PrnEndDoc();
  TRect last;
  ASSERT_TRUE(GridCellBoxRect(0, 4, boxes, last));
  EXPECT_EQ(last, Rect(1000, 1320, 1250, 1800));
}

TEST_F(CalendarPrintTest, ShadingRulesAndTheRedLineShowOnThePage) {
  // Repeated here because the printing code keeps its shades in an unnamed namespace; a change
  // there must be made here too.
  constexpr TColor kFixed = static_cast<TColor>(0xFFF5EC);
  constexpr TColor kFilled = static_cast<TColor>(0xF4F8FF);
  constexpr TColor kAlternate = static_cast<TColor>(0xE6FFFF);
  struct Case {
    const char* Name;
    TPrnRowSet Filled;
    bool Alternate, ShadeFixed;
    TColor Row2, Row3, Row4, FixedRow3;
  };
  // The first case also asks for alternate shading, so a white row 4 proves that the filled row 2
  // switched it off.
  const std::vector<Case> cases = {
      {"filled rows switch the alternate shading off", TPrnRowSet().set(2), true, true, kFilled, clWhite, clWhite,
       kFixed},
      {"alternate shading on even rows", TPrnRowSet(), true, false, kAlternate, clWhite, kAlternate, clWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removes the page of the case before, so that it cannot be read in place of this one.
    DeleteFile(Pdf());
    PrnBeginDoc(poPortrait);
    std::vector<TRect> boxes;
    PrnGridCalendar(kRect, grid.get(), boxes, TPrnRowSet().set(1), c.Filled, c.Alternate, c.ShadeFixed);
    // Turns printer dots into raster pixels: at 600 dots an inch the factor is 0.25, and x 1500
    // falls on pixel 375.
    const double s = 150.0 / Printer()->DeviceCaps(LOGPIXELSX);
    PrnEndDoc();
    TRaster page;
    // Skipping leaves the whole test, not just this case.
    if (!PdfRaster(Pdf(), page)) GTEST_SKIP() << "poppler-utils is not installed";
    auto at = [&page, s](Integer x, Integer y) {
      return page.Pixel(static_cast<int>(x * s), static_cast<int>(y * s));
    };
    // The samples lie in the middle of column 2 and of rows 2, 3 and 4, well away from the rules.
    EXPECT_TRUE(Close(at(1500, 1400), c.Row2));
    EXPECT_TRUE(Close(at(1500, 1560), c.Row3));
    EXPECT_TRUE(Close(at(1500, 1720), c.Row4));
    EXPECT_TRUE(Close(at(1125, 1560), c.FixedRow3));
    // Row 1's lower rule is red; the column rules stand right of columns 0 and 2.
    bool red = false;
    // The rule is at 1000 + 2 * 160 = 1320; the scan takes 10 dots on either side because a thin
    // line may land on a neighbouring pixel.
    for (Integer y = 1310; y <= 1330; ++y) {
      const TColor p = at(1500, y);
      red = red || (GetRValue(p) > 180 && GetGValue(p) < 90 && GetBValue(p) < 90);
    }
    EXPECT_TRUE(red);
    for (Integer x : {1250, 1750}) {
      SCOPED_TRACE(x);
      bool dark = false;
      // Height 1560 is the middle of row 3, so a row rule cannot pass for the column rule.
      for (Integer dx = -8; dx <= 8; ++dx) dark = dark || pdf_test_tools::Dark(at(x + dx, 1560));
      EXPECT_TRUE(dark);
    }
  }
}

}  // namespace
