/*
 * Recolours glyph pixels for the button's looks, finds the glyph's edges, and works out gradient
 * colours and the placing of glyph and caption. Most effects run through MapShape, which changes
 * shape pixels only, often with PerChannel doing the arithmetic on red, green and blue. The frame
 * lights go the other way: they build bit masks with ShapeOf and GlowAround and paint background
 * pixels. Input glyphs are left untouched, and results come back as new values.
 */
#include "controls/shine_effects.h"

#include <algorithm>

namespace {

// Applies Channel to red, green and blue of Pixel and Other.
template <class F>
TColor PerChannel(TColor Pixel, TColor Other, F Channel) {
  return RGB(Channel(GetRValue(Pixel), GetRValue(Other)), Channel(GetGValue(Pixel), GetGValue(Other)),
             Channel(GetBValue(Pixel), GetBValue(Other)));
}

// True when one of the four neighbours of (X, Y) is marked.
bool TouchesMarked(const std::vector<bool>& Marked, Integer Width, Integer Height, Integer X, Integer Y) {
  // The bounds are tested before the index is formed, so a neighbour outside the glyph counts as
  // unmarked.
  const auto marked = [&](Integer x, Integer y) {
    return x >= 0 && y >= 0 && x < Width && y < Height && Marked[static_cast<size_t>(y) * Width + x];
  };
  return marked(X - 1, Y) || marked(X + 1, Y) || marked(X, Y - 1) || marked(X, Y + 1);
}

// The background pixels that touch a marked pixel, as a new mark.
std::vector<bool> GlowAround(const TGlyphPixels& Glyph, const std::vector<bool>& Shape,
                             const std::vector<bool>& Marked) {
  // The new mark is kept apart from Marked, so a pixel marked in this pass cannot spread further
  // in the same pass; one call grows the mark by one pixel.
  std::vector<bool> glow(Marked.size(), false);
  for (Integer y = 0; y < Glyph.Height; ++y) {
    for (Integer x = 0; x < Glyph.Width; ++x) {
      const size_t i = static_cast<size_t>(y) * Glyph.Width + x;
      if (!Shape[i] && !Marked[i] && TouchesMarked(Marked, Glyph.Width, Glyph.Height, x, y)) glow[i] = true;
    }
  }
  return glow;
}

// The glyph must not be empty, since Background() reads a pixel; the frame lights get here only
// after ApplyActiveImage has tested for that.
std::vector<bool> ShapeOf(const TGlyphPixels& Glyph) {
  const TColor background = Glyph.Background();
  std::vector<bool> shape(Glyph.Pixels.size());
  for (size_t i = 0; i < shape.size(); ++i) shape[i] = Glyph.Pixels[i] != background;
  return shape;
}

// Each pixel of the shape through Effect(pixel, x, y).
template <class F>
TGlyphPixels MapShape(const TGlyphPixels& Glyph, F Effect) {
  TGlyphPixels result = Glyph;
  if (Glyph.Empty()) return result;
  const TColor background = Glyph.Background();
  for (Integer y = 0; y < Glyph.Height; ++y) {
    for (Integer x = 0; x < Glyph.Width; ++x) {
      const TColor pixel = Glyph.At(x, y);
      // The test looks at the source pixel, so an effect may return the background colour, as
      // diMaskTrans does, without disturbing later pixels.
      if (pixel != background) result.Set(x, y, Effect(pixel, x, y));
    }
  }
  return result;
}

}  // namespace

TGlyphPixels ApplyActiveImage(const TGlyphPixels& Glyph, TActiveImageType Type, TColor Shine) {
  if (Glyph.Empty()) return Glyph;
  switch (Type) {
    case aiNoLight:
      return Glyph;
    case aiXorLight:
      // The mask keeps the result to the three colour bytes.
      return MapShape(Glyph, [&](TColor p, Integer, Integer) { return (p ^ Shine) & 0xFFFFFF; });
    case aiHalfLight:
      return MapShape(Glyph, [&](TColor p, Integer, Integer) {
        // Equal weights: a channel of 200 under a shine of 100 becomes 150. The division drops the
        // fraction.
        return PerChannel(p, Shine, [](int c, int s) { return (s + c) / 2; });
      });
    case aiQuaterLight:
      return MapShape(Glyph, [&](TColor p, Integer, Integer) {
        // Shine has three parts and the pixel one: 200 under 100 gives (300 + 200) / 4 = 125.
        return PerChannel(p, Shine, [](int c, int s) { return (3 * s + c) / 4; });
      });
    case aiAddLight:
      return MapShape(Glyph, [&](TColor p, Integer, Integer) {
        // Capped per channel, as 200 + 100 would not fit in a byte.
        return PerChannel(p, Shine, [](int c, int s) { return std::min(c + s, 255); });
      });
    case aiMaskLight:
      return MapShape(Glyph, [&](TColor p, Integer x, Integer y) { return (x + y) % 2 == 1 ? Shine : p; });
    case aiFrameLight:
    case aiFrameLight2: {
      const std::vector<bool> shape = ShapeOf(Glyph);
      // The first ring grows from the shape itself, so the shape serves as both arguments.
      std::vector<bool> glow = GlowAround(Glyph, shape, shape);
      if (Type == aiFrameLight2) {
        // The second ring grows from the first one; passing the shape as well keeps it from
        // running back over the glyph. The rings are joined only afterwards.
        const std::vector<bool> outer = GlowAround(Glyph, shape, glow);
        for (size_t i = 0; i < glow.size(); ++i) glow[i] = glow[i] || outer[i];
      }
      TGlyphPixels result = Glyph;
      for (size_t i = 0; i < glow.size(); ++i) {
        // The bottom-left pixel can be part of the glow. Background() of the result is then Shine,
        // so another effect applied on top would take a different set of pixels for the shape.
        if (glow[i]) result.Pixels[i] = Shine;
      }
      return result;
    }
  }
  return Glyph;
}

TGlyphPixels ApplyDecorationImage(const TGlyphPixels& Glyph, TDecorationImageType Type, TColor Face) {
  if (Glyph.Empty()) return Glyph;
  switch (Type) {
    case diDefault:
      return Glyph;
    case diGrayscale:
      return MapShape(Glyph, [](TColor p, Integer, Integer) {
        const int grey = (GetRValue(p) + GetGValue(p) + GetBValue(p)) / 3;
        return RGB(grey, grey, grey);
      });
    case diAlphaHalfTrans:
      return MapShape(Glyph, [&](TColor p, Integer, Integer) {
        return PerChannel(p, Face, [](int c, int f) { return (f + c) / 2; });
      });
    case diAlphaQuaterTrans:
      return MapShape(Glyph, [&](TColor p, Integer, Integer) {
        return PerChannel(p, Face, [](int c, int f) { return (3 * f + c) / 4; });
      });
    case diMaskTrans: {
      const TColor background = Glyph.Background();
      // Shape pixels with an odd x + y take the background colour, which leaves a checkerboard of
      // holes.
      return MapShape(Glyph, [&](TColor p, Integer x, Integer y) { return (x + y) % 2 == 1 ? background : p; });
    }
  }
  return Glyph;
}

// Compares the two diagonals of each 2 x 2 square and records the result at its top-left pixel.
// The loops stop one short of the last row and column because they read x + 1 and y + 1. A
// negative size is taken as 0 and gives an empty mask.
std::vector<bool> DisabledEdgeMask(const TGlyphPixels& Glyph) {
  std::vector<bool> mask(static_cast<size_t>(std::max(Glyph.Width, 0)) * std::max(Glyph.Height, 0), false);
  for (Integer y = 0; y + 1 < Glyph.Height; ++y) {
    for (Integer x = 0; x + 1 < Glyph.Width; ++x) {
      if (Glyph.At(x, y) != Glyph.At(x + 1, y + 1) || Glyph.At(x + 1, y) != Glyph.At(x, y + 1)) {
        mask[static_cast<size_t>(y) * Glyph.Width + x] = true;
      }
    }
  }
  return mask;
}

TColor GradientLineColor(TColor Start, TColor End, Integer I, Integer N) {
  // Multiplying before dividing keeps small differences alive: a difference of 50 over 100 lines
  // would give a step of 0 if divided first. The difference may be negative, for a channel that
  // falls.
  return PerChannel(Start, End, [&](int s, int e) { return s + (e - s) * I / N; });
}

TShineFaceLayout ShineFaceLayout(Integer Width, Integer Height, const TPoint& GlyphSize, const TPoint& TextSize,
                                 TButtonLayout Layout, Integer Margin, Integer Spacing, Integer AlMargin) {
  const bool sideBySide = Layout == blGlyphLeft || Layout == blGlyphRight;
  const Integer spacing = GlyphSize.X > 0 && TextSize.X > 0 ? Spacing : 0;
  Integer textWidth = TextSize.X;
  if (AlMargin >= 0) {
    // The caption takes what the face has left: 75 - 3 - 16 - 4 - 5 = 47 for a margin of 3, a
    // glyph 16 wide, spacing 4 and AlMargin 5. With blGlyphRight this same width puts the
    // caption's left edge at AlMargin.
    if (sideBySide && Margin > 0) textWidth = Width - Margin - GlyphSize.X - spacing - AlMargin;
    if (!sideBySide) textWidth = Width - 2 * AlMargin;
    // A face too narrow for the margins gives an empty caption rectangle rather than a negative
    // width.
    textWidth = std::max(textWidth, 0);
  }
  const Integer textHeight = TextSize.Y;
  const Integer blockWidth = sideBySide ? GlyphSize.X + spacing + textWidth : std::max(GlyphSize.X, textWidth);
  const Integer blockHeight = sideBySide ? std::max(GlyphSize.Y, textHeight) : GlyphSize.Y + spacing + textHeight;

  // Both axes start out centred, and a margin then replaces only the one along which glyph and
  // caption are lined up. A block larger than the face gets a negative start and overhangs on both
  // sides.
  Integer left = (Width - blockWidth) / 2;
  Integer top = (Height - blockHeight) / 2;
  if (Margin >= 0) {
    switch (Layout) {
      case blGlyphLeft: left = Margin; break;
      case blGlyphRight: left = Width - Margin - blockWidth; break;
      case blGlyphTop: top = Margin; break;
      case blGlyphBottom: top = Height - Margin - blockHeight; break;
    }
  }

  TShineFaceLayout result;
  TPoint textPos;
  switch (Layout) {
    case blGlyphLeft:
      // Across the line of the pair, the smaller part is centred in the block: a caption 12 high
      // beside a glyph 16 high starts 2 lower than the glyph.
      result.GlyphPos = Point(left, top + (blockHeight - GlyphSize.Y) / 2);
      textPos = Point(left + GlyphSize.X + spacing, top + (blockHeight - textHeight) / 2);
      break;
    case blGlyphRight:
      textPos = Point(left, top + (blockHeight - textHeight) / 2);
      result.GlyphPos = Point(left + textWidth + spacing, top + (blockHeight - GlyphSize.Y) / 2);
      break;
    case blGlyphTop:
      result.GlyphPos = Point(left + (blockWidth - GlyphSize.X) / 2, top);
      textPos = Point(left + (blockWidth - textWidth) / 2, top + GlyphSize.Y + spacing);
      break;
    case blGlyphBottom:
      textPos = Point(left + (blockWidth - textWidth) / 2, top);
      result.GlyphPos = Point(left + (blockWidth - GlyphSize.X) / 2, top + textHeight + spacing);
      break;
  }
  result.TextRect = Bounds(textPos.X, textPos.Y, textWidth, textHeight);
  return result;
}
