/*
 * Checks gradients by reading single pixels back, first from PaintGradient on a bitmap and then
 * from the two controls grabbed off a form. The sample points are chosen well inside a band or
 * exactly on an outer edge, so that each expected colour follows from the band arithmetic. The
 * control tests also cover the clamping of steps, the fill of the parent and the place of the
 * label.
 */
#include "platform/jvcl/gradient.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

TColor PixelOf(const QImage& Image, int X, int Y) { return QColorToColor(Image.pixelColor(X, Y)); }

TEST(Gradient, BandsRunFromTheStartColourToTheEndColourBySide) {
  const TColor start = RGB(0, 0, 0);
  const TColor end = RGB(200, 100, 50);
  const TColor middle = RGB(100, 50, 25);  // band 1 of 3
  // On 90 x 30 with 3 steps, horizontal bands are 30 wide and vertical ones 10 high. The pyramid's
  // rings start at (0, 0), (15, 5) and (30, 10), so (45, 6) is inside the second ring but still
  // above the third.
  const struct {
    const char* name;
    TJvGradientStyle style;
    Integer steps;
    TPoint at;
    TColor colour;
  } cases[] = {
      {"horizontal left", grHorizontal, 3, Point(0, 29), start},
      {"horizontal middle", grHorizontal, 3, Point(45, 0), middle},
      {"horizontal right", grHorizontal, 3, Point(89, 15), end},
      {"vertical top", grVertical, 3, Point(89, 0), start},
      {"vertical middle", grVertical, 3, Point(0, 15), middle},
      {"vertical bottom", grVertical, 3, Point(45, 29), end},
      {"pyramid corner", grPyramid, 3, Point(89, 29), start},
      {"pyramid edge", grPyramid, 3, Point(45, 0), start},
      {"pyramid ring", grPyramid, 3, Point(45, 6), middle},
      {"pyramid centre", grPyramid, 3, Point(45, 15), end},
      {"one step", grPyramid, 1, Point(45, 15), start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    bitmap.SetSize(90, 30);
    PaintGradient(bitmap.Canvas(), Rect(0, 0, 90, 30), c.style, start, end, c.steps);
    EXPECT_EQ(bitmap.Canvas()->Pixels(c.at.X, c.at.Y), c.colour);
  }
}

TEST(Gradient, AGradientControlFillsItsParentBehindItsSiblings) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* gradient = new TJvGradient(&form);
  gradient->SetParent(&form);
  gradient->SetStyle(grVertical);
  gradient->SetStartColor(clWhite);
  gradient->SetEndColor(clNavy);
  gradient->SetSteps(0);
  EXPECT_EQ(gradient->Steps(), 1);
  // Two bands split the height in half: row 10 falls in the white one and the last row in the navy
  // one.
  gradient->SetSteps(2);
  EXPECT_EQ(gradient->BoundsRect(), form.ClientRect());
  const std::unique_ptr<TBitmap> grab(GrabControl(&form));
  EXPECT_EQ(PixelOf(grab->Image(), 10, 10), clWhite);
  EXPECT_EQ(PixelOf(grab->Image(), 10, form.ClientHeight() - 1), clNavy);
}

TEST(Gradient, AHeaderPanelShowsItsLabelOverTheGradientAndHoldsControls) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 340, 120);
  auto* header = new TJvGradientHeaderPanel(&form);
  header->SetParent(&form);
  header->SetAlign(alBottom);
  header->SetHeight(51);
  header->SetGradientStyle(grVertical);
  // The default 100 steps are cut to the 51 rows of the header, one row a band, so rows 0 and 50
  // carry exactly these two colours.
  header->SetGradientStartColor(16773862);
  header->SetGradientEndColor(13264128);
  header->LabelFont()->SetColor(clRed);
  header->LabelFont()->SetSize(13);
  header->SetLabelCaption("■■■■");
  auto* inside = new TJvGradientHeaderPanel(&form);
  inside->SetParent(header);
  inside->SetBounds(240, 10, 20, 20);
  EXPECT_EQ(inside->Parent(), header);

  const std::unique_ptr<TBitmap> grab(GrabControl(header));
  const QImage image = grab->Image();
  // Column 200 is left of the inner panel, which begins at 240, and right of the range searched
  // for the label.
  EXPECT_EQ(PixelOf(image, 200, 0), 16773862);
  EXPECT_EQ(PixelOf(image, 200, 50), 13264128);
  // The label's red starts at its margin from the left edge, in the middle of the height.
  int firstRed = -1;
  for (int x = 0; x < 120 && firstRed < 0; ++x) {
    if (PixelOf(image, x, 25) == clRed) firstRed = x;
  }
  // The inset puts the text box at the margin; the 3 pixels of slack allow for blank space at the
  // glyph's left side.
  EXPECT_GE(firstRed, TJvGradientHeaderPanel::kLabelMargin);
  EXPECT_LE(firstRed, TJvGradientHeaderPanel::kLabelMargin + 3);
}

}  // namespace
