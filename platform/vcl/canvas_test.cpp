/*
 * Draws on small bitmaps through TCanvas and reads the result back, so that shape edges, pen
 * modes, clipping, copying and text layout are fixed to the pixel. A drawing test whitens or
 * patterns a bitmap, sets pen, brush or font, draws, and then compares chosen pixels on both sides
 * of an edge, the whole image, or the bounding box of the ink. MakeWhite leaves the brush white,
 * so a test sets its own brush after that call. Text is judged by measured cells and ink bounds,
 * not by the shape of its glyphs.
 */
#include "platform/vcl/canvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/vcl/bitmap.h"

namespace {

struct PixelCase {
  int x, y;
  TColor expected;
};

void ExpectPixels(TBitmap& bmp, const std::vector<PixelCase>& cases) {
  for (const PixelCase& c : cases) {
    // The trace names the coordinates in a failure, and EXPECT_EQ lets the remaining pixels of the
    // list be checked after a wrong one.
    SCOPED_TRACE(testing::Message() << "pixel (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(c.expected, bmp.Canvas()->Pixels(c.x, c.y));
  }
}

// A white bitmap of the given size.
void MakeWhite(TBitmap& bmp, int w, int h) {
  bmp.SetSize(w, h);
  bmp.Canvas()->Brush()->SetColor(clWhite);
  bmp.Canvas()->FillRect(Rect(0, 0, w, h));
}

// Every pixel different, so that an operation that restores the picture is seen to restore each one.
void MakePattern(TBitmap& bmp, int w, int h) {
  bmp.SetSize(w, h);
  // Red grows by 17 a column and green by 23 a row, so both fit a byte up to 16 columns and 12
  // rows (15 * 17 = 255, 11 * 23 = 253). A larger pattern would run past 255.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmp.Canvas()->SetPixels(x, y, RGB(x * 17, y * 23, (x * y * 7) & 0xFF));
}

// The bounding box of the pixels that are not white.
TRect InkBox(TBitmap& bmp) {
  // The box starts inside out, so the first ink pixel replaces all four sides. An all-white bitmap
  // gives this start box back, with Right and Bottom at -1. The mask below drops alpha, so colour
  // alone decides what is ink.
  TRect box{1 << 20, 1 << 20, -1, -1};
  const QImage& img = bmp.Image();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        // Right and Bottom are exclusive, as in Rect: a single ink pixel at (3, 2) gives (3, 2, 4,
        // 3).
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

}  // namespace

TEST(CanvasShapes, FillRectLeavesRightAndBottomEdgeUnpainted) {
  TBitmap bmp;
  MakeWhite(bmp, 12, 12);
  bmp.Canvas()->Brush()->SetColor(clRed);
  // Covers columns 1 to 4 and rows 1 to 3: (4, 3) is the last red pixel, (5, 3) and (4, 4) are the
  // first ones past the edges.
  bmp.Canvas()->FillRect(Rect(1, 1, 5, 4));
  ExpectPixels(bmp, {{1, 1, clRed}, {4, 3, clRed}, {5, 3, clWhite}, {4, 4, clWhite}, {0, 0, clWhite}, {0, 1, clWhite}});
}

TEST(CanvasShapes, RectangleFrameLiesInsideItsRectangle) {
  struct Case {
    const char* name;
    int penWidth;
    TPenStyle penStyle;
    std::vector<PixelCase> pixels;
  };
  // The rectangle (2, 2, 8, 7) spans columns 2 to 7 and rows 2 to 6. A wider pen grows inwards: at
  // width 2 it takes columns 2, 3, 6 and 7 and rows 2, 3, 5 and 6, which leaves just (4, 4) and
  // (5, 4) for the fill.
  const std::vector<Case> cases = {
      {"one-pixel pen", 1, psSolid,
       {{2, 2, clBlack}, {7, 2, clBlack}, {2, 6, clBlack}, {7, 6, clBlack}, {8, 2, clWhite}, {2, 7, clWhite},
        {3, 3, clYellow}, {6, 5, clYellow}, {1, 1, clWhite}}},
      {"two-pixel pen", 2, psSolid,
       {{2, 2, clBlack}, {3, 3, clBlack}, {7, 6, clBlack}, {6, 5, clBlack}, {4, 4, clYellow}, {8, 7, clWhite},
        {1, 1, clWhite}}},
      // Without a pen the fill stops one pixel short to the right and below.
      {"clear pen", 1, psClear, {{2, 2, clYellow}, {6, 5, clYellow}, {7, 6, clWhite}, {7, 3, clWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bmp;
    MakeWhite(bmp, 10, 10);
    // The pen colour is not set, so the black expected in the frame is the default of a new
    // canvas.
    TCanvas* cv = bmp.Canvas();
    cv->Pen()->SetWidth(c.penWidth);
    cv->Pen()->SetStyle(c.penStyle);
    cv->Brush()->SetColor(clYellow);
    cv->Rectangle(2, 2, 8, 7);
    ExpectPixels(bmp, c.pixels);
  }
}

TEST(CanvasShapes, LineToLeavesOutItsLastPixelAndMovesThePen) {
  struct Case {
    TPoint from, to;
    std::vector<PixelCase> pixels;
  };
  // Right, left, diagonal and upward: the pixel left out is the one at the end point whatever the
  // direction, not the rightmost or lowest one.
  const std::vector<Case> cases = {
      {{1, 1}, {6, 1}, {{1, 1, clBlack}, {5, 1, clBlack}, {6, 1, clWhite}}},
      {{6, 2}, {1, 2}, {{6, 2, clBlack}, {2, 2, clBlack}, {1, 2, clWhite}}},
      {{0, 0}, {4, 4}, {{0, 0, clBlack}, {3, 3, clBlack}, {4, 4, clWhite}}},
      {{3, 7}, {3, 3}, {{3, 7, clBlack}, {3, 4, clBlack}, {3, 3, clWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "to (" << c.to.X << ", " << c.to.Y << ")");
    TBitmap bmp;
    MakeWhite(bmp, 10, 10);
    bmp.Canvas()->MoveTo(c.from.X, c.from.Y);
    bmp.Canvas()->LineTo(c.to.X, c.to.Y);
    ExpectPixels(bmp, c.pixels);
    // The pen stands on the unpainted end point, so a following LineTo would start with that pixel
    // and leave no gap.
    EXPECT_EQ(c.to, bmp.Canvas()->PenPos());
  }
}

TEST(CanvasShapes, DottedAndDashedPensLeaveGaps) {
  struct Case {
    TPenStyle style;
    std::vector<PixelCase> pixels;
  };
  // Dots are 3 pixels on and 3 off, so black returns at 6. Dashes are 18 on and 6 off: 0 to 17
  // black, 18 to 23 white, black again from 24.
  const std::vector<Case> cases = {
      {psDot, {{0, 0, clBlack}, {2, 0, clBlack}, {3, 0, clWhite}, {5, 0, clWhite}, {6, 0, clBlack}}},
      {psDash, {{0, 0, clBlack}, {17, 0, clBlack}, {18, 0, clWhite}, {23, 0, clWhite}, {24, 0, clBlack}}},
      {psClear, {{0, 0, clWhite}, {10, 0, clWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    TBitmap bmp;
    MakeWhite(bmp, 40, 2);
    bmp.Canvas()->Pen()->SetStyle(c.style);
    bmp.Canvas()->MoveTo(0, 0);
    // The end point lies one column past the 40-pixel picture, so the pixel LineTo leaves out is
    // not a visible one.
    bmp.Canvas()->LineTo(40, 0);
    ExpectPixels(bmp, c.pixels);
  }
}

TEST(CanvasShapes, EllipseStaysInsideItsRectangleAndTouchesEachSide) {
  TBitmap bmp;
  MakeWhite(bmp, 14, 12);
  bmp.Canvas()->Brush()->SetStyle(bsClear);
  bmp.Canvas()->Ellipse(1, 2, 11, 10);
  // Equality checks two things at once: no ink outside columns 1 to 10 and rows 2 to 9, and at
  // least one ink pixel on each of the four sides.
  EXPECT_EQ(Rect(1, 2, 11, 10), InkBox(bmp));
  // Hollow: the centre keeps the ground.
  EXPECT_EQ(clWhite, bmp.Canvas()->Pixels(6, 6));
}

TEST(CanvasShapes, FrameRectDrawsOnePixelFrameInBrushColour) {
  TBitmap bmp;
  MakeWhite(bmp, 8, 8);
  bmp.Canvas()->Brush()->SetColor(clBlue);
  // The frame takes columns and rows 1 and 4. The inside stays white although the brush is blue,
  // which tells this call from FillRect.
  bmp.Canvas()->FrameRect(Rect(1, 1, 5, 5));
  ExpectPixels(bmp, {{1, 1, clBlue}, {4, 1, clBlue}, {1, 4, clBlue}, {4, 4, clBlue}, {2, 2, clWhite}, {5, 5, clWhite},
                     {5, 1, clWhite}});
}

TEST(CanvasShapes, Frame3DColoursCornersAndShrinksTheRectangle) {
  TBitmap bmp;
  MakeWhite(bmp, 8, 8);
  TRect r = Rect(0, 0, 5, 4);
  // Red runs along the top and left, blue along the bottom and right. The two shared corners, (4,
  // 0) and (0, 3), go to blue.
  bmp.Canvas()->Frame3D(r, clRed, clBlue, 1);
  ExpectPixels(bmp, {{0, 0, clRed}, {3, 0, clRed}, {4, 0, clBlue}, {0, 2, clRed}, {0, 3, clBlue}, {4, 3, clBlue},
                     {2, 3, clBlue}, {2, 2, clWhite}, {5, 0, clWhite}});
  // The rectangle is changed in place, one pixel in on each side for a width of 1, so a second
  // call with it would draw a frame nested in the first.
  EXPECT_EQ(Rect(1, 1, 4, 3), r);
}

TEST(CanvasPenModes, XorModesDrawnTwiceRestoreEveryPixel) {
  struct Case {
    const char* name;
    TPenMode mode;
    TColor color;
  };
  // XOR with the same colour twice cancels out: a red value of 0x11 becomes 0x11 ^ 0x12 = 0x03,
  // and 0x03 ^ 0x12 is 0x11 again. The negated form cancels likewise, and pmNot inverts without
  // regard to the pen colour.
  const std::vector<Case> cases = {
      {"not xor, black pen", pmNotXor, clBlack},
      {"xor, white pen", pmXor, clWhite},
      {"xor, coloured pen", pmXor, RGB(0x12, 0x34, 0x56)},
      {"not", pmNot, clBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bmp;
    MakePattern(bmp, 16, 12);
    // copy() gives the saved image pixels of its own, which later drawing on the bitmap cannot
    // reach.
    const QImage before = bmp.Image().copy();
    TCanvas* cv = bmp.Canvas();
    cv->Pen()->SetMode(c.mode);
    cv->Pen()->SetColor(c.color);
    cv->Brush()->SetStyle(bsClear);
    // The shapes cross, so one pass may change a pixel more than once. Both passes change it
    // equally often, which makes the total even and brings the old value back.
    auto rubberBand = [&] {
      cv->Rectangle(2, 1, 13, 10);
      cv->MoveTo(0, 0);
      cv->LineTo(15, 11);
      cv->Polyline({Point(1, 11), Point(8, 4), Point(15, 11)});
    };
    rubberBand();
    // Without this check a mode that painted nothing would pass as restoring the picture.
    EXPECT_NE(before, bmp.Image());
    rubberBand();
    EXPECT_EQ(before, bmp.Image());
  }
}

TEST(CanvasPenModes, NotXorWithBlackPenInvertsOnceAndPolylineJoinsOnce) {
  TBitmap bmp;
  MakeWhite(bmp, 8, 8);
  // With the default black pen, NOT (white XOR black) is black and a second go gives white again,
  // so a corner drawn by both segments would read white at (5, 0).
  bmp.Canvas()->Pen()->SetMode(pmNotXor);
  bmp.Canvas()->Polyline({Point(0, 0), Point(5, 0), Point(5, 5)});
  // The corner belongs to both segments but is inverted only once; the last point is left out.
  ExpectPixels(bmp, {{0, 0, clBlack}, {5, 0, clBlack}, {5, 4, clBlack}, {5, 5, clWhite}, {6, 0, clWhite}});
}

TEST(CanvasPenModes, FocusRectInvertsDotsAndSecondDrawErases) {
  TBitmap bmp;
  MakeWhite(bmp, 10, 10);
  const QImage before = bmp.Image().copy();
  // Border pixels with an even x + y are inverted: (2, 2), (4, 2) and (7, 7) turn black, (3, 2)
  // and (2, 3) do not. (4, 4) is even as well but lies inside the border.
  bmp.Canvas()->DrawFocusRect(Rect(2, 2, 8, 8));
  ExpectPixels(bmp, {{2, 2, clBlack}, {3, 2, clWhite}, {4, 2, clBlack}, {7, 7, clBlack}, {2, 3, clWhite},
                     {4, 4, clWhite}});
  bmp.Canvas()->DrawFocusRect(Rect(2, 2, 8, 8));
  EXPECT_EQ(before, bmp.Image());
}

TEST(CanvasPixels, WindowOrgShiftsAndClipKeepsPaintingInside) {
  TBitmap bmp;
  MakeWhite(bmp, 10, 10);
  TCanvas* cv = bmp.Canvas();
  cv->SetWindowOrg(Point(5, 5));
  // The origin is subtracted from the coordinates, so (6, 6) lands on bitmap pixel (1, 1). The
  // origin goes back to zero before the pixel is read there.
  cv->SetPixels(6, 6, clRed);
  cv->SetWindowOrg(Point(0, 0));
  EXPECT_EQ(clRed, cv->Pixels(1, 1));
  EXPECT_EQ(clNone, cv->Pixels(10, 0));
  EXPECT_EQ(clNone, cv->Pixels(-1, 0));

  EXPECT_EQ(Rect(0, 0, 10, 10), cv->ClipRect());
  cv->IntersectClipRect(Rect(0, 0, 3, 4));
  EXPECT_EQ(Rect(0, 0, 3, 4), cv->ClipRect());
  cv->Brush()->SetColor(clGreen);
  cv->FillRect(Rect(0, 0, 10, 10));
  // The clip is lifted first, so the pixels outside it are read with no clip in force. (2, 3) is
  // the last pixel inside the 3 by 4 clip.
  cv->ResetClipRect();
  ExpectPixels(bmp, {{2, 3, clGreen}, {3, 3, clWhite}, {2, 4, clWhite}, {9, 9, clWhite}});
}

TEST(CanvasPictures, CopyRectAndStretchDrawPlaceSourcePixels) {
  TBitmap src;
  MakeWhite(src, 2, 2);
  src.Canvas()->SetPixels(0, 0, clRed);
  src.Canvas()->SetPixels(1, 1, clBlue);

  TBitmap dest;
  MakeWhite(dest, 10, 10);
  // Each source pixel becomes a 2 by 2 block with no blending at the seams: red from (2, 2), white
  // from (4, 2), blue from (4, 4).
  dest.Canvas()->StretchDraw(Rect(2, 2, 6, 6), &src);
  ExpectPixels(dest, {{2, 2, clRed}, {3, 3, clRed}, {4, 3, clWhite}, {4, 4, clBlue}, {5, 5, clBlue}, {6, 6, clWhite}});

  dest.Canvas()->CopyRect(Rect(7, 0, 9, 2), src.Canvas(), Rect(0, 0, 2, 2));
  ExpectPixels(dest, {{7, 0, clRed}, {8, 1, clBlue}, {8, 0, clWhite}, {9, 0, clWhite}});

  // The inverting copy mode drawn twice gives the picture back.
  const QImage before = dest.Image().copy();
  // This mode XORs the source into the destination, so a white source pixel inverts what it
  // covers. Both calls must stretch the 2 by 2 source over the same 5 by 5 blocks to cancel out.
  dest.Canvas()->SetCopyMode(cmSrcInvert);
  dest.Canvas()->CopyRect(Rect(0, 0, 10, 10), src.Canvas(), Rect(0, 0, 2, 2));
  EXPECT_NE(before, dest.Image());
  dest.Canvas()->CopyRect(Rect(0, 0, 10, 10), src.Canvas(), Rect(0, 0, 2, 2));
  EXPECT_EQ(before, dest.Image());
}

TEST(CanvasPictures, TransparentBitmapLeavesItsKeyColourOut) {
  TBitmap src;
  src.SetSize(2, 1);
  src.Canvas()->SetPixels(0, 0, clRed);
  src.Canvas()->SetPixels(1, 0, clGreen);
  src.SetTransparent(true);
  EXPECT_EQ(clRed, src.TransparentColor());  // bottom-left pixel
  TBitmap dest;
  MakeWhite(dest, 3, 1);
  dest.Canvas()->Draw(0, 0, &src);
  ExpectPixels(dest, {{0, 0, clWhite}, {1, 0, clGreen}});

  // A key colour set by hand takes the place of the one read from the bottom-left pixel, so red is
  // now drawn and green left out.
  src.SetTransparentColor(clGreen);
  // Whitened anew, because the first Draw left green at (1, 0), where white is expected next.
  MakeWhite(dest, 3, 1);
  dest.Canvas()->Draw(0, 0, &src);
  ExpectPixels(dest, {{0, 0, clRed}, {1, 0, clWhite}});
}

// ---- Text ------------------------------------------------------------------------------------------------
// "ＭＳ ゴシック" maps to a fixed-pitch face: at 12 pixels a full-width character is 12 wide, a half-width 6.

namespace {

void UseGothic12(TCanvas* cv) {
  cv->Font()->SetName("ＭＳ ゴシック");
  // A negative height asks for the size of the characters themselves, without the internal
  // leading, as with GDI fonts.
  cv->Font()->SetHeight(-12);
}

}  // namespace

TEST(CanvasText, JapaneseFontsMeasureByTheirDesign) {
  TCanvas cv;  // no device: measuring only
  UseGothic12(&cv);
  // Widths add up by character: three full-width make 3 * 12 = 36, three half-width 3 * 6 = 18,
  // and mixed text sums both, such as 2 * 12 + 2 * 6 = 36.
  EXPECT_EQ(36, cv.TextWidth("あいう"));
  EXPECT_EQ(18, cv.TextWidth("abc"));
  EXPECT_EQ(36, cv.TextWidth("漢字ｶﾅ"));
  EXPECT_EQ(24, cv.TextWidth("ｶﾅ漢"));
  EXPECT_EQ(0, cv.TextWidth(""));
  const int h = cv.TextHeight("あ");
  // The height is held to a range only, so the tests below ask TextHeight for the line height and
  // do not assume 12.
  EXPECT_GE(h, 12);
  EXPECT_LE(h, 14);

  // The proportional face gives narrow letters less room than wide ones.
  cv.Font()->SetName("ＭＳ Ｐゴシック");
  EXPECT_LT(cv.TextWidth("iiii"), cv.TextWidth("WWWW"));
  cv.Font()->SetName("ＭＳ 明朝");
  EXPECT_EQ(24, cv.TextWidth("明朝"));
}

TEST(CanvasText, TextOutFillsCellWithSolidBrushAndMovesPen) {
  TBitmap bmp;
  MakeWhite(bmp, 20, 20);
  TCanvas* cv = bmp.Canvas();
  UseGothic12(cv);
  const int h = cv->TextHeight(" ");
  cv->Brush()->SetColor(clRed);
  // Spaces leave no ink, so the brush shows in the whole cell: two half-width ones cover columns 2
  // to 13 and rows 1 to h.
  cv->TextOut(2, 1, "  ");
  ExpectPixels(bmp, {{2, 1, clRed}, {13, h, clRed}, {14, 1, clWhite}, {2, h + 1, clWhite}, {1, 1, clWhite}});
  EXPECT_EQ(Point(14, 1), cv->PenPos());

  cv->Brush()->SetStyle(bsClear);
  // Pixel (2, 1) is still red from the first part, so this fill has to paint over it. The call
  // also sets the brush colour, and the clear style is set once more after it.
  MakeWhite(bmp, 20, 20);
  cv->Brush()->SetStyle(bsClear);
  cv->TextOut(2, 1, "  ");
  EXPECT_EQ(clWhite, cv->Pixels(2, 1));
}

TEST(CanvasText, DrawTextCalcRectMeasuresLinesByFlags) {
  TCanvas cv;
  UseGothic12(&cv);
  const int lh = cv.TextHeight("a");
  struct Case {
    const char* name;
    const char* text;
    int boxWidth;
    Cardinal flags;
    // The width of the widest line, counted from the left edge of the box, and the number of
    // lines.
    int right, lines;
  };
  // At 6 pixels a letter, "aaa bbb" takes 42 of 45 and the third word would make 66, so it wraps,
  // and the space at the break is not counted. Two Japanese characters take 24 of 30 and a third
  // would need 36, so five fill three lines. Only DT_EDITCONTROL splits a long word, here into 5 +
  // 5 letters of 30 pixels each.
  const std::vector<Case> cases = {
      {"one line", "abcd", 100, DT_SINGLELINE, 24, 1},
      {"hard breaks", "ab\r\ncdef", 100, 0, 24, 2},
      {"lone LF and CR break too", "a\nbb\rccc", 100, 0, 18, 3},
      {"single line ignores breaks", "ab\r\ncdef", 100, DT_SINGLELINE, 36, 1},
      {"word break at spaces", "aaa bbb ccc", 45, DT_WORDBREAK, 42, 2},
      {"no word break keeps line", "aaa bbb ccc", 45, 0, 66, 1},
      {"word break between Japanese characters", "あいうえお", 30, DT_WORDBREAK, 24, 3},
      {"long word stays whole", "abcdefghij", 30, DT_WORDBREAK, 60, 1},
      {"edit control breaks long word", "abcdefghij", 30, DT_WORDBREAK | DT_EDITCONTROL, 30, 2},
      {"prefix is not measured", "&File", 100, DT_SINGLELINE, 24, 1},
      {"double ampersand is one", "a&&b", 100, DT_SINGLELINE, 18, 1},
      {"no prefix measures ampersand", "&File", 100, DT_SINGLELINE | DT_NOPREFIX, 30, 1},
      {"empty text", "", 100, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The box starts away from zero and with no height, so the checks show that Right and Bottom
    // are worked out from Left and Top, which stay put.
    TRect r = Rect(10, 5, 10 + c.boxWidth, 5);
    const int height = cv.DrawText(c.text, r, c.flags | DT_CALCRECT);
    EXPECT_EQ(10 + c.right, r.Right);
    EXPECT_EQ(5 + c.lines * lh, r.Bottom);
    EXPECT_EQ(c.lines * lh, height);
    EXPECT_EQ(10, r.Left);
    EXPECT_EQ(5, r.Top);
  }
}

TEST(CanvasText, DrawTextPlacesTextByAlignmentFlags) {
  TCanvas probe;
  UseGothic12(&probe);
  const int lh = probe.TextHeight("■");
  struct Case {
    const char* name;
    Cardinal flags;
    TRect cell;  // where the text's 12-pixel cell lies in the 60 x 40 box
  };
  // The box leaves 60 - 12 = 48 pixels beside the cell: half of it, 24, lies to the left when
  // centred, all of it when aligned right.
  const std::vector<Case> cases = {
      {"left top", DT_SINGLELINE, Rect(0, 0, 12, lh)},
      {"centre", DT_SINGLELINE | DT_CENTER, Rect(24, 0, 36, lh)},
      {"right", DT_SINGLELINE | DT_RIGHT, Rect(48, 0, 60, lh)},
      {"vertical centre", DT_SINGLELINE | DT_VCENTER, Rect(0, (40 - lh) / 2, 12, (40 - lh) / 2 + lh)},
      {"bottom right", DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, Rect(48, 40 - lh, 60, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bmp;
    MakeWhite(bmp, 60, 40);
    UseGothic12(bmp.Canvas());
    bmp.Canvas()->Brush()->SetStyle(bsClear);
    TRect r = Rect(0, 0, 60, 40);
    bmp.Canvas()->DrawText("■", r, c.flags);
    const TRect ink = InkBox(bmp);
    // Only bounds are checked, since a glyph need not fill its cell.
    EXPECT_GE(ink.Left, c.cell.Left);
    EXPECT_LE(ink.Right, c.cell.Right);
    EXPECT_GE(ink.Top, c.cell.Top);
    EXPECT_LE(ink.Bottom, c.cell.Bottom);
    // A blank bitmap would give a negative width here and fail.
    EXPECT_GT(ink.Right - ink.Left, 6);  // the square was drawn
  }
}

TEST(CanvasText, EndEllipsisKeepsLongTextInsideTheBox) {
  // The run without the flag is the control: the text is 10 * 6 = 60 pixels wide and must overrun
  // the box of 30.
  for (Cardinal extra : {Cardinal{0}, DT_END_ELLIPSIS}) {
    SCOPED_TRACE(extra);
    TBitmap bmp;
    MakeWhite(bmp, 80, 20);
    UseGothic12(bmp.Canvas());
    bmp.Canvas()->Brush()->SetStyle(bsClear);
    TRect r = Rect(0, 0, 30, 20);
    // DT_NOCLIP keeps clipping from hiding the overrun, so only the shortened text can hold the
    // ink within 30.
    bmp.Canvas()->DrawText("abcdefghij", r, DT_SINGLELINE | DT_NOCLIP | extra);
    const TRect ink = InkBox(bmp);
    if (extra) {
      EXPECT_LE(ink.Right, 30);
    } else {
      EXPECT_GT(ink.Right, 30);
    }
  }
}

TEST(CanvasText, DrawTextClipsToItsRectangleUnlessNoClip) {
  TBitmap bmp;
  MakeWhite(bmp, 80, 20);
  UseGothic12(bmp.Canvas());
  bmp.Canvas()->Brush()->SetStyle(bsClear);
  TRect r = Rect(0, 0, 20, 20);
  // Four full-width letters need 48 pixels, so the edge at 20 cuts through the second one, whose
  // cell runs from 12 to 24.
  bmp.Canvas()->DrawText("ＷＷＷＷ", r, DT_SINGLELINE);
  EXPECT_LE(InkBox(bmp).Right, 20);
}
