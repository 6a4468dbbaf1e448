/*
 * Checks the arrow in three steps: the corners of a head as plain numbers, the line's ends against
 * the bounds, and the painted pixels. The painting test keeps one control on a form and changes
 * its options one after another, so an expectation there also rests on the settings left by the
 * steps before it.
 */
#include "controls/arrow_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(ArrowLine, AHeadIsATriangleWithOneCornerAlongTheLine) {
  const struct {
    const char* name;
    Integer x1, y1, x2, y2;
    std::vector<TPoint> corners;
  } cases[] = {
      {"to the right", 0, 0, 10, 0, {Point(7, -5), Point(16, 0), Point(7, 5)}},
      {"downwards", 0, 0, 0, 10, {Point(5, 7), Point(0, 16), Point(-5, 7)}},
      {"diagonal", 12, 12, 38, 38, {Point(40, 32), Point(42, 42), Point(32, 40)}},
      {"to the left", 10, 0, 0, 0, {Point(3, 5), Point(-6, 0), Point(3, -5)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The radius is 6, so the corner along the line lies 6 pixels past the end: (16, 0) for an end
    // at (10, 0). On the diagonal each axis gets 6 * 0.707, rounded to 4, hence (42, 42).
    EXPECT_EQ(ArrowHead(c.x1, c.y1, c.x2, c.y2, 6), c.corners);
  }
}

TEST(ArrowLine, TheEndsFollowTheBoundsByTheStartCorner) {
  const struct {
    TLIneStart start;
    Integer x1, y1, x2, y2;
  } cases[] = {
      {lsLeftTop, 10, 20, 60, 100},
      {lsLeftBottom, 10, 100, 60, 20},
      {lsRightBottom, 60, 100, 10, 20},
      {lsRightTop, 60, 20, 10, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    TArrowLIne line(nullptr);
    // The corner is set before the bounds because SetBounds reads it when it assigns the ends.
    line.SetStartPos(c.start);
    line.SetBounds(10, 20, 50, 80);
    EXPECT_EQ(line.X1(), c.x1);
    EXPECT_EQ(line.Y1(), c.y1);
    EXPECT_EQ(line.X2(), c.x2);
    EXPECT_EQ(line.Y2(), c.y2);
  }
}

TEST(ArrowLine, LinesElbowsAndBoxesAreDrawnBetweenTheCorners) {
  TForm form(nullptr);
  auto* line = new TArrowLIne(&form);
  line->SetParent(&form);
  EXPECT_EQ(line->Width(), 50);
  EXPECT_EQ(line->Height(), 50);
  const auto ink = [&](const std::vector<TPoint>& Points) {
    const std::unique_ptr<TBitmap> grab(GrabControl(line));
    std::string marks;
    for (const TPoint& p : Points) marks += grab->Canvas()->Pixels(p.X, p.Y) == clBlack ? 'x' : '.';
    return marks;
  };
  // From (12, 12) to (38, 38) with a head at the end only.
  EXPECT_EQ(ink({Point(12, 12), Point(25, 25), Point(41, 41), Point(10, 10), Point(12, 38)}), "xxx..");
  line->SetArrowStyle(lsdouble);
  // The start head reaches from (12, 12) back to (8, 8), so (9, 9) now lies inside it.
  EXPECT_EQ(ink({Point(9, 9)}), "x");
  // The box: no heads.
  line->SetArrowStyle(lsNone);
  line->SettateYoko(lsBox);
  EXPECT_EQ(ink({Point(12, 12), Point(30, 12), Point(38, 30), Point(30, 38), Point(12, 30), Point(25, 25)}), "xxxxx.");
  // The elbow: along, down 10 pixels right of the start, along again.
  line->SettateYoko(lsNone0);
  line->SetPX(10);
  EXPECT_EQ(ink({Point(17, 12), Point(22, 25), Point(30, 38), Point(30, 30), Point(25, 25)}), "xxx..");
  // Upright: both ends in the middle column.
  line->SetPX(0);
  line->SettateYoko(lsTate);
  EXPECT_EQ(ink({Point(22, 20), Point(12, 12)}), "x.");
  // A wider pen in another colour.
  TPen pen;
  pen.SetColor(clRed);
  pen.SetWidth(3);
  line->SetPen(&pen);
  const std::unique_ptr<TBitmap> grab(GrabControl(line));
  // With a pen of 3 the usable width is 48 and the column (48 - 6) / 2 = 21; the line covers 20 to
  // 22, so (22, 20) is still on it.
  EXPECT_EQ(grab->Canvas()->Pixels(22, 20), clRed);
}

}  // namespace
