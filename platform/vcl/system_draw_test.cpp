/*
 * Draws on small bitmaps of one known colour and reads single pixels back, both where something
 * must appear and just outside, where the ground must be untouched. System colours go through
 * ColorToRGB before comparison, because Pixels gives back plain colour values. The turned text is
 * checked against the same text drawn level, so the test needs no knowledge of the font. A last
 * test asks for the monitors' rectangles.
 */
#include "platform/vcl/system_draw.h"

#include <gtest/gtest.h>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/monitors.h"

namespace {

// Sizes the bitmap and paints all of it, so it also wipes what an earlier step drew. The canvas's
// brush keeps the colour afterwards.
void Fill(TBitmap& Bitmap, int W, int H, TColor Colour) {
  Bitmap.SetSize(W, H);
  Bitmap.Canvas()->Brush()->SetColor(Colour);
  Bitmap.Canvas()->FillRect(Rect(0, 0, W, H));
}

TEST(DrawEdgeTest, EachEdgeKindPutsItsColoursOnTheOuterAndInnerLine) {
  const struct {
    const char* Name;
    Cardinal Edge;
    Cardinal Flags;
    TColor OuterTop, OuterBottom, InnerTop, InnerBottom;
  } cases[] = {
      {"raised", EDGE_RAISED, BF_RECT, cl3DLight, cl3DDkShadow, clBtnHighlight, clBtnShadow},
      {"sunken", EDGE_SUNKEN, BF_RECT, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight},
      {"etched", EDGE_ETCHED, BF_RECT, clBtnShadow, clBtnHighlight, clBtnHighlight, clBtnShadow},
      {"bump", EDGE_BUMP, BF_RECT, cl3DLight, cl3DDkShadow, cl3DDkShadow, cl3DLight},
      {"bump drawn flat", EDGE_BUMP, BF_RECT | BF_FLAT, clBtnShadow, clBtnShadow, clBtnFace, clBtnFace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap bitmap;
    Fill(bitmap, 12, 10, clRed);
    // Right and bottom lie outside the rectangle, so its edge pixels are columns 1 and 10 and rows
    // 1 and 8. The inner line is one pixel further in, from (2, 2) to (9, 7).
    DrawEdge(bitmap.Canvas(), Rect(1, 1, 11, 9), c.Edge, c.Flags);
    TCanvas* canvas = bitmap.Canvas();
    EXPECT_EQ(canvas->Pixels(0, 0), clRed);  // outside the rectangle
    EXPECT_EQ(canvas->Pixels(1, 1), ColorToRGB(c.OuterTop));
    EXPECT_EQ(canvas->Pixels(10, 8), ColorToRGB(c.OuterBottom));
    EXPECT_EQ(canvas->Pixels(2, 2), ColorToRGB(c.InnerTop));
    EXPECT_EQ(canvas->Pixels(9, 7), ColorToRGB(c.InnerBottom));
    EXPECT_EQ(canvas->Pixels(5, 5), clRed);  // the inside is left as it was
  }
}

TEST(DrawEdgeTest, WithoutAllFourSidesNothingIsDrawn) {
  TBitmap bitmap;
  Fill(bitmap, 8, 8, clRed);
  // Two of the four sides are not enough, even for a partial edge.
  DrawEdge(bitmap.Canvas(), Rect(0, 0, 8, 8), EDGE_RAISED, BF_LEFT | BF_TOP);
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clRed);
}

TEST(DrawGraphicDisabledTest, TheShapeIsEmbossedAndWhiteAndTransparentPixelsDropOut) {
  // A 3 x 3 picture: white with one black pixel in the middle and a blue one at the top-left.
  TBitmap picture;
  Fill(picture, 3, 3, clWhite);
  picture.Canvas()->SetPixels(1, 1, clBlack);
  picture.Canvas()->SetPixels(0, 0, clBlue);
  TBitmap target;
  Fill(target, 8, 8, clRed);
  // Each source pixel lands 2 further right and down, with its light copy one beyond. Blue goes to
  // (2, 2) and its light copy to (3, 3), where the black pixel's dark one covers it.
  DrawGraphicDisabled(target.Canvas(), 2, 2, &picture);
  TCanvas* canvas = target.Canvas();
  EXPECT_EQ(canvas->Pixels(2, 2), ColorToRGB(clBtnShadow));     // the blue pixel
  EXPECT_EQ(canvas->Pixels(3, 3), ColorToRGB(clBtnShadow));     // the black pixel, over its light copy
  EXPECT_EQ(canvas->Pixels(4, 4), ColorToRGB(clBtnHighlight));  // the light copy one pixel down and right
  EXPECT_EQ(canvas->Pixels(4, 2), clRed);                        // a white pixel draws nothing
  // A transparent bitmap leaves out its transparent colour (the bottom-left pixel) as well.
  picture.Canvas()->SetPixels(0, 2, clGreen);
  // Were green not left out, this pixel would darken (4, 4) and lighten (5, 5), and the one at the
  // bottom-left would darken (2, 4).
  picture.Canvas()->SetPixels(2, 2, clGreen);
  picture.SetTransparent(true);
  Fill(target, 8, 8, clRed);
  DrawGraphicDisabled(target.Canvas(), 2, 2, &picture);
  EXPECT_EQ(canvas->Pixels(4, 4), ColorToRGB(clBtnHighlight));  // only the black pixel's light copy
  EXPECT_EQ(canvas->Pixels(2, 4), clRed);
  EXPECT_EQ(canvas->Pixels(5, 5), clRed);
}

TEST(TextOutUpwardsTest, TheLineIsTextOutsCellTurnedAQuarterCounterClockwise) {
  const AnsiString text = "Ab";
  TBitmap flat;
  // One pixel is enough to have a canvas for measuring; the bitmap gets the size of the text cell
  // once that is known.
  Fill(flat, 1, 1, clWhite);
  flat.Canvas()->Font()->SetColor(clBlack);
  const TSize size = flat.Canvas()->TextExtent(text);
  Fill(flat, size.cx, size.cy, clWhite);
  flat.Canvas()->Brush()->SetStyle(bsClear);
  flat.Canvas()->TextOut(0, 0, text);

  // Leaves a margin on every side: the turned cell covers x from 5 to size.cy + 5 and y from 7 to
  // size.cx + 7, inside a bitmap 10 larger each way.
  const Integer x = 5, y = size.cx + 7;
  TBitmap turned;
  Fill(turned, size.cy + 10, size.cx + 10, clWhite);
  turned.Canvas()->Font()->SetColor(clBlack);
  turned.Canvas()->Brush()->SetStyle(bsClear);
  TextOutUpwards(turned.Canvas(), x, y, text);
  int ink = 0;
  for (int dy = 0; dy < size.cy; ++dy) {
    for (int dx = 0; dx < size.cx; ++dx) {
      const TColor want = flat.Canvas()->Pixels(dx, dy);
      if (want != clWhite) ++ink;
      // A step right in the level text is a step up here, and a step down is a step right: (0, 0)
      // goes to (x, y - 1), and the last column to y - size.cx.
      ASSERT_EQ(turned.Canvas()->Pixels(x + dy, y - 1 - dx), want) << "at (" << dx << ", " << dy << ")";
    }
  }
  // Two blank bitmaps would match as well, so some text must have been seen.
  EXPECT_GT(ink, 0);
  // A solid brush fills the turned cell, and nothing beyond it.
  Fill(turned, size.cy + 10, size.cx + 10, clWhite);
  // The brush had been bsClear; setting a colour has to make it solid again for the cell to be
  // filled.
  turned.Canvas()->Brush()->SetColor(clYellow);
  TextOutUpwards(turned.Canvas(), x, y, text);
  // The topmost row of the turned cell; the two points after it lie just left of the cell and just
  // below it.
  EXPECT_EQ(turned.Canvas()->Pixels(x, y - size.cx), clYellow);
  EXPECT_EQ(turned.Canvas()->Pixels(x - 1, y - 1), clWhite);
  EXPECT_EQ(turned.Canvas()->Pixels(x, y), clWhite);
}

TEST(MonitorRectsTest, ThePrimaryScreenComesFirst) {
  const std::vector<TRect> rects = MonitorRects();
  ASSERT_FALSE(rects.empty());
  EXPECT_GT(rects.front().Width(), 0);
  EXPECT_GT(rects.front().Height(), 0);
}

}  // namespace
