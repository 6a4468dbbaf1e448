// The pixel work behind TShineSpeedButton, kept free of any control so that it can be checked pixel by
// pixel: the glyph effects of the hot, up, down and disabled looks, the disabled glyph's edge mask, the face
// gradient and the placing of glyph and caption. Every colour here is RGB (0x00BBGGRR); callers turn system
// colours into RGB first. Pure functions; any thread.
#pragma once

#include <vector>

#include "platform/vcl/buttons.h"
#include "platform/vcl/graphics.h"

// The look of the glyph in the up, down and disabled states.
enum TDecorationImageType { diDefault, diGrayscale, diAlphaHalfTrans, diAlphaQuaterTrans, diMaskTrans };
// The light on the glyph in the hot and hot down states.
enum TActiveImageType {
  aiNoLight, aiXorLight, aiHalfLight, aiQuaterLight, aiAddLight, aiFrameLight, aiFrameLight2, aiMaskLight
};

// A glyph's pixels, row by row from the top. Its background is the colour of its bottom-left pixel; every
// pixel of another colour belongs to the glyph's shape.
struct TGlyphPixels {
  Integer Width = 0;
  Integer Height = 0;
  std::vector<TColor> Pixels;

  TGlyphPixels() = default;
  TGlyphPixels(Integer AWidth, Integer AHeight, TColor Fill)
      : Width(AWidth), Height(AHeight), Pixels(static_cast<size_t>(AWidth) * AHeight, Fill) {}
  bool Empty() const { return Width <= 0 || Height <= 0; }
  // REQUIRES: 0 <= X < Width, 0 <= Y < Height.
  TColor At(Integer X, Integer Y) const { return Pixels[static_cast<size_t>(Y) * Width + X]; }
  void Set(Integer X, Integer Y, TColor Value) { Pixels[static_cast<size_t>(Y) * Width + X] = Value; }
  // REQUIRES: !Empty().
  TColor Background() const { return At(0, Height - 1); }
};

// The glyph lit by Shine as the hot look shows it; background pixels stay, except those the frame lights
// turn into a glow around the shape.
TGlyphPixels ApplyActiveImage(const TGlyphPixels& Glyph, TActiveImageType Type, TColor Shine);
// The glyph as the up, down or disabled look shows it, Face being the face colour of the button.
// diDefault returns it unchanged (the disabled look draws it through DisabledEdgeMask instead).
TGlyphPixels ApplyDecorationImage(const TGlyphPixels& Glyph, TDecorationImageType Type, TColor Face);
// The edges of the glyph: true at (X, Y) where the pixel differs from its lower-right neighbour or the pixel
// right of it differs from the one below it. The bottom row and the rightmost column are never edges.
// Row by row, as the pixels.
std::vector<bool> DisabledEdgeMask(const TGlyphPixels& Glyph);

// The colour of line I of N of a gradient from Start to End: each of red, green and blue is
// start + (end - start) * I div N, so the last line (I = N - 1) stops one step short of End.
// REQUIRES: N > 0.
TColor GradientLineColor(TColor Start, TColor End, Integer I, Integer N);

// Where the glyph's top-left and the caption's rectangle go on a face of Width x Height, for a glyph and a
// caption of those sizes (0 x 0 when absent). Spacing lies between them only when both are there; Margin
// -1 centres the pair, otherwise it stands Margin from the edge the glyph is on (the caption's edge for
// blGlyphRight and blGlyphBottom being the far one). AlMargin 0 or more widens the caption's rectangle: to
// reach AlMargin from the right edge beside a glyph with a positive Margin, and to stand AlMargin from both
// sides above or below a glyph.
struct TShineFaceLayout {
  TPoint GlyphPos;
  TRect TextRect;
};
TShineFaceLayout ShineFaceLayout(Integer Width, Integer Height, const TPoint& GlyphSize, const TPoint& TextSize,
                                 TButtonLayout Layout, Integer Margin, Integer Spacing, Integer AlMargin);
