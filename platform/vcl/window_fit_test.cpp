#include "platform/vcl/window_fit.h"

#include <gtest/gtest.h>

namespace {

const TRect kWorkArea = Rect(0, 0, 1280, 768);  // a 1280 x 800 screen above a 32-pixel task bar
const TFrameMargins kFrame{1, 24, 1, 4};

TEST(WindowFitTest, TheWholeFrameComesInsideTheAvailableArea) {
  struct Case {
    const char* What;
    Integer Left, Top, Width, Height;
    TRect Frame;
    TPoint View;
    bool Horz, Vert;
  };
  const Case cases[] = {
      // At the origin the client's corner was the screen's, the title bar above it.
      {"placed at the origin", 0, 0, 560, 420, Bounds(0, 0, 562, 448), Point(560, 420), false, false},
      {"hanging past the right and the bottom", 1000, 700, 560, 420, Bounds(718, 320, 562, 448), Point(560, 420),
       false, false},
      {"left of the screen", -300, 10, 560, 420, Bounds(0, 10, 562, 448), Point(560, 420), false, false},
      // Too high for the area by more than the least scale allows: the client is cut to what fits and
      // scrolls, with a bar taking width.
      {"far taller than the area", 0, 0, 1180, 900, Bounds(0, 0, 1182 + 15, 768), Point(1180 + 15, 740), false,
       true},
      {"wider and taller", 40, 40, 1300, 900, Bounds(0, 0, 1280, 768), Point(1278, 740), true, true},
      {"far wider only", 0, 100, 1600, 600, Bounds(0, 100, 1280, 615 + 28), Point(1278, 615), true, false},
  };
  for (const Case& c : cases) {
    const TWindowFit fit = FitWindow(kWorkArea, kFrame, c.Left, c.Top, c.Width, c.Height, 15);
    EXPECT_EQ(fit.Frame, c.Frame) << c.What;
    EXPECT_EQ(fit.View.X, c.View.X) << c.What;
    EXPECT_EQ(fit.View.Y, c.View.Y) << c.What;
    EXPECT_EQ(fit.HorzBar, c.Horz) << c.What;
    EXPECT_EQ(fit.VertBar, c.Vert) << c.What;
    EXPECT_EQ(fit.Scale, 1) << c.What;
  }
}

// The client room on the 1280 x 800 screen is 1278 x 740: a window that fits it at no less than 85 percent of
// its size shows scaled down to fit whole, without bars; one that would need more keeps its size and scrolls.
TEST(WindowFitTest, AWindowAFewPercentTooLargeShowsScaledToFitAndOneFarTooLargeScrolls) {
  struct Case {
    const char* What;
    Integer Width, Height;
    double Scale;  // 0: it scrolls
  };
  const Case cases[] = {
      {"fits", 1278, 740, 1},
      {"the goal wizard's height", 1000, 832, 0.889},
      {"a few pixels too tall", 1100, 760, 0.973},
      {"too wide", 1400, 600, 0.912},
      {"at the least scale", 1000, 870, 0.85},
      {"just below it", 1000, 871, 0},
      {"far too wide", 1600, 600, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(FitScale(c.Width, c.Height, 1278, 740), c.Scale) << c.What;
    const TWindowFit fit = FitWindow(kWorkArea, kFrame, 0, 0, c.Width, c.Height, 15);
    EXPECT_FALSE(fit.HorzBar && c.Scale > 0) << c.What;
    EXPECT_FALSE(fit.VertBar && c.Scale > 0) << c.What;
    if (c.Scale > 0 && c.Scale < 1) {
      EXPECT_DOUBLE_EQ(fit.Scale, c.Scale) << c.What;
      // The whole client shows in the room, as large as the scale makes it.
      EXPECT_LE(fit.View.X, 1278) << c.What;
      EXPECT_LE(fit.View.Y, 740) << c.What;
      EXPECT_GE(fit.View.X, static_cast<Integer>(c.Width * c.Scale)) << c.What;
      EXPECT_GE(fit.View.Y, static_cast<Integer>(c.Height * c.Scale)) << c.What;
      EXPECT_LE(fit.Frame.Bottom, kWorkArea.Bottom) << c.What;
    }
  }
}

TEST(WindowFitTest, ADialogIsCentredOverItsCallerInsideTheArea) {
  EXPECT_EQ(CentreOver(Bounds(100, 100, 600, 400), kWorkArea, 200, 100).X, 300);
  EXPECT_EQ(CentreOver(Bounds(100, 100, 600, 400), kWorkArea, 200, 100).Y, 250);
  // A caller at the corner: the dialog stays whole on the screen.
  EXPECT_EQ(CentreOver(Bounds(1100, 700, 100, 60), kWorkArea, 400, 300).X, 880);
  EXPECT_EQ(CentreOver(Bounds(1100, 700, 100, 60), kWorkArea, 400, 300).Y, 468);
  EXPECT_EQ(CentreOver(Bounds(-50, -50, 100, 60), kWorkArea, 400, 300).X, 0);
}

}  // namespace
