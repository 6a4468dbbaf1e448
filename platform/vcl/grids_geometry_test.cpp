// Where a grid's cells lie after the changes a program makes to a grid it has already laid out: row
// heights (hidden rows too), rows moved, deleted, added and cut, scrolling, the default height, the lines,
// fixed rows and columns, and the grid's own size. Every cell is looked up once before the change, so that
// what the grid remembered of the old layout has to give way.
#include "platform/vcl/grids.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// Writes down every cell it is asked to paint and where.
class TPaintedGrid : public TStringGrid {
 public:
  using TStringGrid::TStringGrid;
  struct TPainted {
    Integer Col, Row;
    TRect Rect;
  };
  std::vector<TPainted> Painted;

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override {
    Painted.push_back({ACol, ARow, ARect});
    TStringGrid::DrawCell(ACol, ARow, ARect, AState);
  }
};

std::string Text(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

// A grid of 6 columns x 40 rows of 64 x 24 with a line of 1 after each cell, one fixed row and column and
// no scroll bars. At 320 x 200 its client area inside the 2-pixel border is 316 x 196: column c starts at
// 65 c and row r at 25 r; rows 1-6 show whole and row 7 is cut at 196.
class GridGeometryTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(500);
    form->SetClientHeight(400);
    form->Show();
  }
  void TearDown() override {
    form.reset();
    DialogService().Reset();
  }

  TPaintedGrid* NewGrid() {
    auto* grid = new TPaintedGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 320, 200);
    grid->SetScrollBars(ssNone);
    grid->SetColCount(6);
    grid->SetRowCount(40);
    return grid;
  }
  // Every cell's rectangle and the cell under every point of column 1's middle, so that the grid has
  // worked out the whole layout before it changes.
  static void LookEverywhere(TCustomGrid* grid) {
    for (Integer r = 0; r < grid->RowCount(); ++r) {
      for (Integer c = 0; c < grid->ColCount(); ++c) grid->CellRect(c, r);
    }
    Integer col = 0;
    Integer row = 0;
    for (Integer y = 0; y < grid->ClientHeight(); ++y) grid->MouseToCell(97, y, col, row);
  }

  std::unique_ptr<TForm> form;
};

TEST_F(GridGeometryTest, CellsPointsAndVisibleRowsFollowEveryChangeOfTheLayout) {
  struct TCellCase {
    Integer Col, Row;
    TRect Rect;  // all 0: not on screen
  };
  struct TPointCase {
    Integer X, Y, Col, Row;
  };
  const struct {
    const char* Name;
    std::function<void(TCustomGrid*)> Change;
    Integer TopRow, LeftCol, VisibleRows;
    std::vector<TCellCase> Cells;
    std::vector<TPointCase> Points;
  } kCases[] = {
      {"nothing changed", [](TCustomGrid*) {}, 1, 1, 6,
       {{1, 1, Rect(65, 25, 129, 49)}, {1, 7, Rect(65, 175, 129, 196)}, {1, 8, TRect{}}, {0, 0, Rect(0, 0, 64, 24)},
        {5, 1, TRect{}}, {4, 2, Rect(260, 50, 316, 74)}},
       {{70, 30, 1, 1}, {70, 49, -1, -1}, {70, 195, 1, 7}, {70, 196, -1, -1}}},
      {"a row in the view grows", [](TCustomGrid* g) { g->SetRowHeights(2, 40); }, 1, 1, 6,
       {{1, 2, Rect(65, 50, 129, 90)}, {1, 3, Rect(65, 91, 129, 115)}, {1, 7, Rect(65, 191, 129, 196)},
        {1, 8, TRect{}}},
       {{70, 89, 1, 2}, {70, 90, -1, -1}, {70, 100, 1, 3}}},
      {"a row hidden by a height of 0", [](TCustomGrid* g) { g->SetRowHeights(2, 0); }, 1, 1, 7,
       {{1, 2, TRect{}}, {1, 3, Rect(65, 50, 129, 74)}, {1, 8, Rect(65, 175, 129, 196)}},
       {{70, 55, 1, 3}, {70, 180, 1, 8}}},
      {"a row hidden by a height of -1", [](TCustomGrid* g) { g->SetRowHeights(2, -1); }, 1, 1, 7,
       {{1, 2, TRect{}}, {1, 3, Rect(65, 50, 129, 74)}, {1, 8, Rect(65, 175, 129, 196)}},
       {{70, 55, 1, 3}}},
      {"scrolled down, then a row in the view hidden",
       [](TCustomGrid* g) {
         g->SetTopRow(20);
         g->SetRowHeights(25, 0);
       },
       20, 1, 7,
       {{1, 20, Rect(65, 25, 129, 49)}, {1, 24, Rect(65, 125, 129, 149)}, {1, 25, TRect{}},
        {1, 26, Rect(65, 150, 129, 174)}, {1, 10, TRect{}}, {0, 20, Rect(0, 25, 64, 49)}, {1, 0, Rect(65, 0, 129, 24)}},
       {{70, 160, 1, 26}, {10, 30, 0, 20}}},
      {"a row below the view grows, then the view scrolls to it",
       [](TCustomGrid* g) {
         g->SetRowHeights(30, 60);
         g->SetTopRow(29);
       },
       29, 1, 5,
       {{1, 29, Rect(65, 25, 129, 49)}, {1, 30, Rect(65, 50, 129, 110)}, {1, 31, Rect(65, 111, 129, 135)},
        {1, 33, Rect(65, 161, 129, 185)}, {1, 34, Rect(65, 186, 129, 196)}},
       {{70, 109, 1, 30}, {70, 111, 1, 31}}},
      {"a tall row deleted",
       [](TCustomGrid* g) {
         g->SetRowHeights(3, 40);
         LookEverywhere(g);
         g->DeleteRow(3);
       },
       1, 1, 6,
       {{1, 3, Rect(65, 75, 129, 99)}, {1, 6, Rect(65, 150, 129, 174)}, {1, 39, TRect{}}},
       {{70, 80, 1, 3}}},
      {"a tall row moved down",
       [](TCustomGrid* g) {
         g->SetRowHeights(1, 60);
         LookEverywhere(g);
         g->MoveRow(1, 5);
       },
       1, 1, 5,
       {{1, 1, Rect(65, 25, 129, 49)}, {1, 5, Rect(65, 125, 129, 185)}, {1, 6, Rect(65, 186, 129, 196)}},
       {{70, 184, 1, 5}, {70, 190, 1, 6}}},
      {"a tall row moved up",
       [](TCustomGrid* g) {
         g->SetRowHeights(30, 60);
         LookEverywhere(g);
         g->MoveRow(30, 2);
       },
       1, 1, 5,
       {{1, 2, Rect(65, 50, 129, 110)}, {1, 3, Rect(65, 111, 129, 135)}, {1, 6, Rect(65, 186, 129, 196)}},
       {{70, 100, 1, 2}}},
      {"rows added, then the view scrolled past the end",
       [](TCustomGrid* g) {
         g->SetRowCount(60);
         g->SetTopRow(100);
       },
       54, 1, 6,
       {{1, 54, Rect(65, 25, 129, 49)}, {1, 59, Rect(65, 150, 129, 174)}, {1, 39, TRect{}}},
       {{70, 170, 1, 59}, {70, 180, -1, -1}}},
      {"rows cut while the view shows them",
       [](TCustomGrid* g) {
         g->SetTopRow(30);
         g->SetRowCount(20);
       },
       14, 1, 6,
       {{1, 14, Rect(65, 25, 129, 49)}, {1, 19, Rect(65, 150, 129, 174)}, {1, 30, TRect{}}},
       {{70, 170, 1, 19}, {70, 180, -1, -1}}},
      {"rows cut and added again take the default height",
       [](TCustomGrid* g) {
         g->SetRowHeights(12, 50);
         LookEverywhere(g);
         g->SetRowCount(10);
         g->SetRowCount(40);
         g->SetTopRow(10);
       },
       10, 1, 6,
       {{1, 12, Rect(65, 75, 129, 99)}, {1, 13, Rect(65, 100, 129, 124)}},
       {{70, 101, 1, 13}}},
      {"the default height changed",
       [](TCustomGrid* g) {
         g->SetRowHeights(5, 50);
         LookEverywhere(g);
         g->SetDefaultRowHeight(30);
       },
       1, 1, 5,
       {{1, 5, Rect(65, 155, 129, 185)}, {1, 6, Rect(65, 186, 129, 196)}, {0, 0, Rect(0, 0, 64, 30)}},
       {{70, 186, 1, 6}}},
      {"thicker lines", [](TCustomGrid* g) { g->SetGridLineWidth(3); }, 1, 1, 6,
       {{1, 2, Rect(67, 54, 131, 78)}, {4, 1, Rect(268, 27, 316, 51)}, {1, 7, Rect(67, 189, 131, 196)}},
       {{66, 30, -1, -1}, {67, 30, 1, 1}, {70, 53, -1, -1}}},
      {"no horizontal lines", [](TCustomGrid* g) { g->SetOptions(g->Options() & ~goHorzLine); }, 1, 1, 7,
       {{1, 2, Rect(65, 48, 129, 72)}, {1, 8, Rect(65, 192, 129, 196)}},
       {{70, 48, 1, 2}, {70, 47, 1, 1}}},
      {"two fixed rows, one of them tall, scrolled",
       [](TCustomGrid* g) {
         g->SetFixedRows(2);
         g->SetRowHeights(1, 40);
         g->SetTopRow(10);
       },
       10, 1, 5,
       {{1, 1, Rect(65, 25, 129, 65)}, {1, 10, Rect(65, 66, 129, 90)}, {1, 2, TRect{}},
        {1, 14, Rect(65, 166, 129, 190)}, {1, 15, Rect(65, 191, 129, 196)}},
       {{70, 70, 1, 10}, {70, 65, -1, -1}, {70, 30, 1, 1}}},
      {"a wide column moved right",
       [](TCustomGrid* g) {
         g->SetColWidths(1, 100);
         LookEverywhere(g);
         g->MoveColumn(1, 3);
       },
       1, 1, 6,
       {{1, 1, Rect(65, 25, 129, 49)}, {3, 1, Rect(195, 25, 295, 49)}, {4, 1, Rect(296, 25, 316, 49)}},
       {{290, 30, 3, 1}, {300, 30, 4, 1}}},
      {"scrolled right, then a column deleted",
       [](TCustomGrid* g) {
         g->SetLeftCol(3);
         LookEverywhere(g);
         g->DeleteColumn(1);
       },
       1, 2, 6,
       {{2, 1, Rect(65, 25, 129, 49)}, {4, 1, Rect(195, 25, 259, 49)}, {1, 1, TRect{}}},
       {{70, 30, 2, 1}}},
      {"a hidden column", [](TCustomGrid* g) { g->SetColWidths(2, 0); }, 1, 1, 6,
       {{2, 1, TRect{}}, {3, 1, Rect(130, 25, 194, 49)}, {5, 1, Rect(260, 25, 316, 49)}},
       {{135, 30, 3, 1}}},
      {"the grid made taller", [](TCustomGrid* g) { g->SetBounds(0, 0, 320, 300); }, 1, 1, 10,
       {{1, 10, Rect(65, 250, 129, 274)}, {1, 11, Rect(65, 275, 129, 296)}, {1, 12, TRect{}}},
       {{70, 290, 1, 11}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    TPaintedGrid* grid = NewGrid();
    LookEverywhere(grid);
    c.Change(grid);
    EXPECT_EQ(c.TopRow, grid->TopRow());
    EXPECT_EQ(c.LeftCol, grid->LeftCol());
    EXPECT_EQ(c.VisibleRows, grid->VisibleRowCount());
    for (const TCellCase& cell : c.Cells) {
      SCOPED_TRACE("cell " + std::to_string(cell.Col) + "," + std::to_string(cell.Row));
      EXPECT_EQ(Text(cell.Rect), Text(grid->CellRect(cell.Col, cell.Row)));
    }
    for (const TPointCase& point : c.Points) {
      SCOPED_TRACE("point " + std::to_string(point.X) + "," + std::to_string(point.Y));
      const TGridCoord under = grid->MouseCoord(point.X, point.Y);
      EXPECT_EQ(point.Col, under.X);
      EXPECT_EQ(point.Row, under.Y);
    }
    // Painting puts every cell where CellRect says it is, and paints exactly the cells it says are on
    // screen (a cell cut at the edge is painted whole and clipped).
    grid->Painted.clear();
    const std::unique_ptr<TBitmap> image(GrabControl(grid));
    Integer onScreen = 0;
    for (Integer r = 0; r < grid->RowCount(); ++r) {
      for (Integer col = 0; col < grid->ColCount(); ++col) {
        if (grid->CellRect(col, r) != TRect{}) ++onScreen;
      }
    }
    EXPECT_EQ(onScreen, static_cast<Integer>(grid->Painted.size()));
    for (const auto& painted : grid->Painted) {
      SCOPED_TRACE("painted " + std::to_string(painted.Col) + "," + std::to_string(painted.Row));
      const TRect rect = grid->CellRect(painted.Col, painted.Row);
      EXPECT_EQ(rect.Left, painted.Rect.Left);
      EXPECT_EQ(rect.Top, painted.Rect.Top);
      EXPECT_EQ(grid->ColWidths(painted.Col), painted.Rect.Width());
      EXPECT_EQ(grid->RowHeights(painted.Row), painted.Rect.Height());
    }
    delete grid;
  }
}

}  // namespace
