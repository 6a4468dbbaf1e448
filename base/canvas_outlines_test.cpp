/*
 * Draws each outline on a small bitmap in memory and reads single pixels back, on the edges and
 * just beside them. The pixels beside an edge prove its exact place, and those in the middle that
 * nothing is filled. The pen is read afterwards where its state is part of the promise.
 */
#include "base/canvas_outlines.h"

#include <gtest/gtest.h>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"

namespace {

class CanvasOutlinesTest : public testing::Test {
 protected:
  // The white ground lets a pixel that was not drawn on be told from every pen colour used here.
  void SetUp() override {
    Picture.SetSize(40, 30);
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(Rect(0, 0, 40, 30));
  }
  TCanvas* Canvas() { return Picture.Canvas(); }
  TColor At(Integer x, Integer y) { return Canvas()->Pixels(x, y); }
  TBitmap Picture;
};

TEST_F(CanvasOutlinesTest, ALineRunsFromTheTopLeftTowardsTheBottomRightPoint) {
  // Equal top and bottom make the line horizontal, with 14 as its last sure pixel before the end
  // point at 15.
  DrawCanvasLine(Canvas(), Rect(5, 5, 15, 5), 1, psSolid, clRed);
  EXPECT_EQ(At(5, 5), clRed);
  EXPECT_EQ(At(14, 5), clRed);
  EXPECT_EQ(At(5, 6), clWhite);
  EXPECT_EQ(Canvas()->Pen()->Color(), clRed);
}

TEST_F(CanvasOutlinesTest, AFrameIsPulledInByThePenWidthAndThePenComesBack) {
  // Colour and width both differ from those passed to DrawFrameRect, so a pen that was not
  // restored would show.
  Canvas()->Pen()->SetColor(clGreen);
  Canvas()->Pen()->SetWidth(3);
  DrawFrameRect(Canvas(), Rect(10, 10, 30, 25), 1, psSolid, clBlue);
  EXPECT_EQ(At(10, 10), clBlue);
  EXPECT_EQ(At(29, 10), clBlue);  // right edge pulled in by one
  EXPECT_EQ(At(30, 10), clWhite);
  EXPECT_EQ(At(10, 24), clBlue);
  EXPECT_EQ(At(20, 24), clBlue);
  EXPECT_EQ(At(20, 25), clWhite);
  EXPECT_EQ(At(20, 17), clWhite);  // an outline only
  EXPECT_EQ(Canvas()->Pen()->Color(), clGreen);
  EXPECT_EQ(Canvas()->Pen()->Width(), 3);
}

TEST_F(CanvasOutlinesTest, ABevelFrameHasTwoColoursOfEdges) {
  DrawBevelFrame(Canvas(), Rect(10, 10, 20, 20), 1, psSolid, clYellow, clBlack);
  EXPECT_EQ(At(10, 15), clYellow);  // left
  EXPECT_EQ(At(15, 10), clYellow);  // top
  EXPECT_EQ(At(10, 10), clYellow);
  // The closing bottom line ends on this pixel without drawing it, so the colour of the left edge
  // stays.
  EXPECT_EQ(At(10, 19), clYellow);  // bottom-left corner
  EXPECT_EQ(At(19, 15), clBlack);   // right
  EXPECT_EQ(At(15, 19), clBlack);   // bottom
  EXPECT_EQ(At(19, 10), clBlack);   // top-right corner
  EXPECT_EQ(At(19, 19), clBlack);
  EXPECT_EQ(At(20, 15), clWhite);
  EXPECT_EQ(At(15, 15), clWhite);
}

}  // namespace
