// What the chart tests share: a chart drawn into a bitmap and the colours of its pixels.
#pragma once

#include <memory>

#include "platform/chart/chart.h"
#include "platform/vcl/bitmap.h"

// Chart drawn into a new bitmap of Width x Height.
inline std::unique_ptr<TBitmap> DrawChart(TChart* Chart, Integer Width = 400, Integer Height = 300) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(Width, Height);
  Chart->Draw(bitmap->Canvas(), Rect(0, 0, Width, Height));
  return bitmap;
}

inline TColor PixelAt(const TBitmap& Bitmap, Integer X, Integer Y) {
  return QColorToColor(Bitmap.Image().pixelColor(X, Y));
}

// How many pixels of R have the colour Color.
inline int CountColor(const TBitmap& Bitmap, const TRect& R, TColor Color) {
  int n = 0;
  for (Integer y = R.Top; y < R.Bottom; ++y) {
    for (Integer x = R.Left; x < R.Right; ++x) {
      if (PixelAt(Bitmap, x, y) == Color) ++n;
    }
  }
  return n;
}
