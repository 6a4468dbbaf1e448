/*
 * Checks the picture list through what it draws: a strip of three 4 x 4 pictures is added, drawn
 * onto a white ground and read back pixel by pixel. White therefore means that nothing was drawn
 * at that spot, which is how transparency and bad indexes are recognised. The tests set the list's
 * size before adding, since a later change would empty it.
 */
#include "platform/vcl/image_list.h"

#include <gtest/gtest.h>

namespace {

// Pieces of 4 x 4: the first red, the second blue with a fuchsia top-left pixel, the third green.
void MakeStrip(TBitmap& strip) {
  strip.SetSize(12, 4);
  TCanvas* cv = strip.Canvas();
  const TColor colors[] = {clRed, clBlue, clGreen};
  for (int i = 0; i < 3; ++i) {
    cv->Brush()->SetColor(colors[i]);
    cv->FillRect(Rect(i * 4, 0, i * 4 + 4, 4));
  }
  cv->SetPixels(4, 0, clFuchsia);
}

// The picture is drawn at (1, 1), and x and y count from its own corner. A 4 x 4 picture covers
// 1..4 of the 6 x 6 ground, so x = 4 reads ground column 5, just outside it.
TColor DrawnPixel(const TImageList& list, int index, int x, int y, bool enabled = true) {
  TBitmap ground;
  ground.SetSize(6, 6);
  ground.Canvas()->Brush()->SetColor(clWhite);
  ground.Canvas()->FillRect(Rect(0, 0, 6, 6));
  list.Draw(ground.Canvas(), 1, 1, index, enabled);
  return ground.Canvas()->Pixels(x + 1, y + 1);
}

}  // namespace

TEST(ImageList, StripIsCutIntoPicturesOfTheListWidth) {
  TImageList list(nullptr);
  list.SetWidth(4);
  list.SetHeight(4);
  TBitmap strip;
  MakeStrip(strip);
  EXPECT_EQ(0, list.Add(&strip, nullptr));
  EXPECT_EQ(3, list.Count());
  // The second strip starts after the first three pictures, so the result is 3 and its green piece
  // gets index 3 + 2 = 5.
  EXPECT_EQ(3, list.Add(&strip, nullptr));
  EXPECT_EQ(6, list.Count());
  struct Case {
    int index, x, y;
    TColor color;
  };
  for (const Case& c : {Case{0, 0, 0, clRed}, Case{1, 3, 3, clBlue}, Case{1, 0, 0, clFuchsia}, Case{2, 2, 1, clGreen},
                        Case{5, 3, 3, clGreen}}) {
    SCOPED_TRACE(testing::Message() << "picture " << c.index << " at (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(c.color, DrawnPixel(list, c.index, c.x, c.y));
  }
  // Outside the picture the ground stays.
  EXPECT_EQ(clWhite, DrawnPixel(list, 0, 4, 0));
}

TEST(ImageList, MaskColourAndMaskBitmapMakeTransparentParts) {
  TBitmap strip;
  MakeStrip(strip);
  TImageList byColour(nullptr);
  byColour.SetWidth(4);
  byColour.SetHeight(4);
  // The fuchsia pixel at strip column 4 is column 0 of picture 1, so that pixel alone should let
  // the white ground through.
  byColour.AddMasked(&strip, clFuchsia);
  EXPECT_EQ(clWhite, DrawnPixel(byColour, 1, 0, 0));
  EXPECT_EQ(clBlue, DrawnPixel(byColour, 1, 1, 0));

  TBitmap mask;
  mask.SetSize(12, 4);
  mask.Canvas()->Brush()->SetColor(clBlack);
  mask.Canvas()->FillRect(Rect(0, 0, 12, 4));
  // Column 9 is 2 * 4 + 1, so this marks pixel (1, 2) of picture 2.
  mask.Canvas()->SetPixels(9, 2, clWhite);
  TImageList byMask(nullptr);
  byMask.SetWidth(4);
  byMask.SetHeight(4);
  byMask.Add(&strip, &mask);
  EXPECT_EQ(clWhite, DrawnPixel(byMask, 2, 1, 2));
  EXPECT_EQ(clGreen, DrawnPixel(byMask, 2, 0, 2));
  // Given a mask bitmap, colour plays no part: the fuchsia pixel lies under black and stays
  // visible.
  EXPECT_EQ(clFuchsia, DrawnPixel(byMask, 1, 0, 0));

  // Unmasked drawing fills the transparent part instead of letting the ground show.
  byMask.SetMasked(false);
  EXPECT_NE(clWhite, DrawnPixel(byMask, 2, 1, 2));
}

TEST(ImageList, BadIndexesAndResizing) {
  TImageList list(nullptr);
  list.SetWidth(4);
  list.SetHeight(4);
  TBitmap strip;
  MakeStrip(strip);
  list.Add(&strip, nullptr);
  EXPECT_EQ(clWhite, DrawnPixel(list, 3, 0, 0));
  EXPECT_EQ(clWhite, DrawnPixel(list, -1, 0, 0));
  EXPECT_THROW(list.Delete(3), EInvalidGraphicOperation);
  TBitmap out;
  EXPECT_FALSE(list.GetBitmap(3, &out));
  ASSERT_TRUE(list.GetBitmap(2, &out));
  EXPECT_EQ(4, out.Width());
  EXPECT_EQ(clGreen, out.Canvas()->Pixels(3, 3));

  list.Delete(0);
  EXPECT_EQ(2, list.Count());
  // The blue picture has moved from index 1 to 0. Pixel (1, 1) avoids its fuchsia corner.
  EXPECT_EQ(clBlue, DrawnPixel(list, 0, 1, 1));
  EXPECT_EQ(-1, list.Add(nullptr, nullptr));
  list.SetWidth(8);
  EXPECT_EQ(0, list.Count());
  // The size check comes before any change, so a height of 0 raises even though the list is
  // already empty.
  EXPECT_THROW(list.SetHeight(0), EInvalidGraphic);
}
