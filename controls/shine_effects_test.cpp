/*
 * Checks the glyph effects, edge mask, gradient and layout against results worked out by hand. The
 * tests that try many inputs loop over a table of cases and name the current one through
 * SCOPED_TRACE, so that a failure tells which row broke. The effect cases share one 3 x 3 glyph,
 * built afresh for each case, and compare all nine pixels, so a change to the background shows up
 * as well as one to the shape.
 */
#include "controls/shine_effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr TColor O = clOlive;                // the glyph's background (its bottom-left pixel)
// Red plus the shine passes 255, which exercises the cap. Green equals the shine's green, so xor
// turns it to 0 and the blends leave it at 100.
constexpr TColor P = RGB(200, 100, 50);      // shape pixels
constexpr TColor Q = RGB(30, 60, 90);
constexpr TColor S = RGB(100, 100, 100);     // the shine (and the face colour)

// P Q O
// O P O
// O O O
TGlyphPixels SampleGlyph() {
  // The bottom-left pixel must stay O, or Background() would give another colour. Q is the only
  // shape pixel with an odd x + y, so the checkered cases change it alone.
  TGlyphPixels glyph(3, 3, O);
  glyph.Set(0, 0, P);
  glyph.Set(1, 0, Q);
  glyph.Set(1, 1, P);
  return glyph;
}

// Spells the pixels out as red, green and blue for the failure message.
std::string Describe(const std::vector<TColor>& Pixels) {
  std::string text;
  for (TColor c : Pixels) text += "(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
                                   std::to_string(GetBValue(c)) + ") ";
  return text;
}

TEST(ShineEffects, EachLightAndDecorationChangesTheShapeAsItsRuleSays) {
  const TColor xorP = RGB(200 ^ 100, 100 ^ 100, 50 ^ 100);
  const TColor xorQ = RGB(30 ^ 100, 60 ^ 100, 90 ^ 100);
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing: S is a namespace
    // constant.
    TGlyphPixels (*apply)(const TGlyphPixels&);
    // Nine pixels, row by row. Fractions are dropped: the blue of P in the quarter case is (300 +
    // 50) / 4 = 87, and its grey is 350 / 3 = 116. The one-pixel glow leaves the two bottom
    // corners alone, since they touch the shape only diagonally; the two-pixel glow reaches them
    // through the first ring.
    std::vector<TColor> expected;
  } cases[] = {
      {"no light", [](const TGlyphPixels& g) { return ApplyActiveImage(g, aiNoLight, S); },
       {P, Q, O, O, P, O, O, O, O}},
      {"xor", [](const TGlyphPixels& g) { return ApplyActiveImage(g, aiXorLight, S); },
       {xorP, xorQ, O, O, xorP, O, O, O, O}},
      {"half", [](const TGlyphPixels& g) { return ApplyActiveImage(g, aiHalfLight, S); },
       {RGB(150, 100, 75), RGB(65, 80, 95), O, O, RGB(150, 100, 75), O, O, O, O}},
      {"quarter", [](const TGlyphPixels& g) { return ApplyActiveImage(g, aiQuaterLight, S); },
       {RGB(125, 100, 87), RGB(82, 90, 97), O, O, RGB(125, 100, 87), O, O, O, O}},
      {"add, capped at 255", [](const TGlyphPixels& g) { return ApplyActiveImage(g, aiAddLight, S); },
       {RGB(255, 200, 150), RGB(130, 160, 190), O, O, RGB(255, 200, 150), O, O, O, O}},
      {"one-pixel glow", [](const TGlyphPixels& g) { return ApplyActiveImage(g, aiFrameLight, S); },
       {P, Q, S, S, P, S, O, S, O}},
      {"two-pixel glow", [](const TGlyphPixels& g) { return ApplyActiveImage(g, aiFrameLight2, S); },
       {P, Q, S, S, P, S, S, S, S}},
      {"checkered light", [](const TGlyphPixels& g) { return ApplyActiveImage(g, aiMaskLight, S); },
       {P, S, O, O, P, O, O, O, O}},
      {"default look", [](const TGlyphPixels& g) { return ApplyDecorationImage(g, diDefault, S); },
       {P, Q, O, O, P, O, O, O, O}},
      {"grey", [](const TGlyphPixels& g) { return ApplyDecorationImage(g, diGrayscale, S); },
       {RGB(116, 116, 116), RGB(60, 60, 60), O, O, RGB(116, 116, 116), O, O, O, O}},
      {"half faded", [](const TGlyphPixels& g) { return ApplyDecorationImage(g, diAlphaHalfTrans, S); },
       {RGB(150, 100, 75), RGB(65, 80, 95), O, O, RGB(150, 100, 75), O, O, O, O}},
      {"quarter faded", [](const TGlyphPixels& g) { return ApplyDecorationImage(g, diAlphaQuaterTrans, S); },
       {RGB(125, 100, 87), RGB(82, 90, 97), O, O, RGB(125, 100, 87), O, O, O, O}},
      {"checkered holes", [](const TGlyphPixels& g) { return ApplyDecorationImage(g, diMaskTrans, S); },
       {P, O, O, O, P, O, O, O, O}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TGlyphPixels result = c.apply(SampleGlyph());
    EXPECT_EQ(result.Pixels, c.expected) << Describe(result.Pixels);
  }
}

TEST(ShineEffects, TheDisabledMaskMarksWhereDiagonalNeighboursDiffer) {
  // P P O
  // P P O     edges:  . x .
  // O O O             x x .
  //                   . . .
  TGlyphPixels glyph(3, 3, O);
  for (Integer y = 0; y < 2; ++y) {
    for (Integer x = 0; x < 2; ++x) glyph.Set(x, y, P);
  }
  // The top-left square is all P and so no edge; the other three squares with a right and a lower
  // neighbour each mix P and O.
  const std::vector<bool> expected = {false, true, false, true, true, false, false, false, false};
  EXPECT_EQ(DisabledEdgeMask(glyph), expected);
  // A plain glyph has no edges; the bottom row and the right column never have any.
  EXPECT_EQ(DisabledEdgeMask(TGlyphPixels(3, 3, O)), std::vector<bool>(9, false));
  // Here the mark at (1, 1) comes from the second comparison alone: the pixel equals its
  // lower-right neighbour, but P to its right differs from O below it.
  TGlyphPixels stripes(3, 3, O);
  stripes.Set(2, 0, P);
  stripes.Set(2, 1, P);
  stripes.Set(0, 2, O);
  EXPECT_EQ(DisabledEdgeMask(stripes), (std::vector<bool>{false, true, false, false, true, false, false, false, false}));
}

TEST(ShineEffects, AGradientLineStopsOneStepShortOfItsEndColour) {
  const TColor start = RGB(0, 0, 0);
  const TColor end = RGB(200, 100, 50);
  const struct {
    Integer i;
    TColor colour;
  } cases[] = {{0, start}, {1, RGB(20, 10, 5)}, {5, RGB(100, 50, 25)}, {9, RGB(180, 90, 45)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(GradientLineColor(start, end, c.i, 10), c.colour);
  }
  // Downwards as well as upwards.
  EXPECT_EQ(GradientLineColor(end, start, 9, 10), RGB(20, 10, 5));
}

TEST(ShineEffects, GlyphAndCaptionArePlacedByLayoutMarginAndAlMargin) {
  const TPoint glyph = Point(16, 16);
  const TPoint text = Point(30, 12);
  const struct {
    const char* name;
    Integer width, height;
    TPoint glyph;
    TButtonLayout layout;
    Integer margin, alMargin;
    TPoint glyphPos;
    // In the first case the block is 16 + 4 + 30 = 50 wide, so it starts at (75 - 50) / 2 = 12 and
    // the caption at 12 + 16 + 4 = 32. An absent glyph still gets a position: it has no height, so
    // it lands at the caption's middle, 6 + 12 / 2 = 12. An alMargin of -1 leaves the caption at
    // its measured width.
    TRect textRect;
  } cases[] = {
      {"left, centred", 75, 25, glyph, blGlyphLeft, -1, -1, Point(12, 4), Rect(32, 6, 62, 18)},
      {"left, margin", 75, 25, glyph, blGlyphLeft, 3, -1, Point(3, 4), Rect(23, 6, 53, 18)},
      {"right, margin from the right", 75, 25, glyph, blGlyphRight, 3, -1, Point(56, 4), Rect(22, 6, 52, 18)},
      {"top, centred", 75, 40, glyph, blGlyphTop, -1, -1, Point(29, 4), Rect(22, 24, 52, 36)},
      {"bottom, margin from the bottom", 75, 40, glyph, blGlyphBottom, 2, -1, Point(29, 22), Rect(22, 6, 52, 18)},
      {"no glyph: no spacing", 75, 25, Point(0, 0), blGlyphLeft, -1, -1, Point(22, 12), Rect(22, 6, 52, 18)},
      {"AlMargin reaches the right edge", 75, 25, glyph, blGlyphLeft, 3, 5, Point(3, 4), Rect(23, 6, 70, 18)},
      {"AlMargin needs a margin beside", 75, 25, glyph, blGlyphLeft, -1, 5, Point(12, 4), Rect(32, 6, 62, 18)},
      {"AlMargin on both sides above", 75, 40, glyph, blGlyphTop, -1, 5, Point(29, 4), Rect(5, 24, 70, 36)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Spacing is 4 in all cases, so the row without a glyph shows it being dropped: the caption
    // starts at (75 - 30) / 2 = 22.
    const TShineFaceLayout layout = ShineFaceLayout(c.width, c.height, c.glyph, text, c.layout, c.margin, 4, c.alMargin);
    EXPECT_EQ(layout.GlyphPos, c.glyphPos);
    EXPECT_EQ(layout.TextRect, c.textRect);
  }
}

}  // namespace
