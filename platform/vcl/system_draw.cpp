/*
 * Draws by composing calls the canvas already has. DrawEdge picks a colour pair for each line and
 * frames the rectangle twice, while the other two functions paint on a transparent image first,
 * rework its pixels and put the result on the caller's canvas. Those images are painted through a
 * canvas of their own, so the caller's font and brush are only read.
 */
#include "platform/vcl/system_draw.h"

#include <QImage>
#include <QTransform>

#include "platform/vcl/bitmap.h"

namespace {

struct TEdgeColours {
  TColor Top;
  TColor Bottom;
};

// A pair of clNone means there is no such line, and DrawEdge skips it. Should both outer bits be
// set, raised wins.
TEdgeColours OuterColours(Cardinal Edge) {
  if (Edge & BDR_RAISEDOUTER) return {cl3DLight, cl3DDkShadow};
  if (Edge & BDR_SUNKENOUTER) return {clBtnShadow, clBtnHighlight};
  return {clNone, clNone};
}

TEdgeColours InnerColours(Cardinal Edge) {
  if (Edge & BDR_RAISEDINNER) return {clBtnHighlight, clBtnShadow};
  if (Edge & BDR_SUNKENINNER) return {cl3DDkShadow, cl3DLight};
  return {clNone, clNone};
}

}  // namespace

void DrawEdge(TCanvas* Canvas, const TRect& Rect, Cardinal Edge, Cardinal Flags) {
  if (Canvas == nullptr || (Flags & BF_RECT) != BF_RECT) return;
  TRect r = Rect;
  TEdgeColours outer = OuterColours(Edge);
  TEdgeColours inner = InnerColours(Edge);
  if (Flags & BF_FLAT) {
    if (outer.Top != clNone) outer = {clBtnShadow, clBtnShadow};
    if (inner.Top != clNone) inner = {clBtnFace, clBtnFace};
  }
  for (const TEdgeColours& line : {outer, inner}) {
    if (line.Top == clNone) continue;
    // Frame3D moves r in by the line's width, so the second pass lands one pixel inside the first;
    // hence the working copy of Rect.
    Canvas->Frame3D(r, line.Top, line.Bottom, 1);
  }
}

void DrawGraphicDisabled(TCanvas* Canvas, Integer X, Integer Y, const TGraphic* Graphic) {
  if (Canvas == nullptr || Graphic == nullptr || Graphic->Empty()) return;
  const int w = Graphic->Width();
  const int h = Graphic->Height();
  QImage picture(w, h, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  {
    TCanvas painter;
    painter.BeginPaint(&picture);
    // Painting on picture has to end on both paths, so an error from Draw is passed on only after
    // EndPaint.
    try {
      Graphic->Draw(&painter, Rect(0, 0, w, h));
    } catch (...) {
      painter.EndPaint();
      throw;
    }
    painter.EndPaint();
  }
  // The shape, once in each colour.
  const QRgb light = ColorToQColor(clBtnHighlight).rgba();
  const QRgb dark = ColorToQColor(clBtnShadow).rgba();
  QImage lightShape(w, h, QImage::Format_ARGB32);
  QImage darkShape(w, h, QImage::Format_ARGB32);
  lightShape.fill(Qt::transparent);
  darkShape.fill(Qt::transparent);
  for (int y = 0; y < h; ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    auto* toLight = reinterpret_cast<QRgb*>(lightShape.scanLine(y));
    auto* toDark = reinterpret_cast<QRgb*>(darkShape.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Alpha 128 is still part of the shape and 127 is not. White is tested without its alpha.
      if (qAlpha(from[x]) < 128 || (from[x] & 0xFFFFFFu) == 0xFFFFFFu) continue;
      toLight[x] = light;
      toDark[x] = dark;
    }
  }
  // The light copy goes first, so that the dark one covers it where they overlap.
  Canvas->DrawImage(Bounds(X + 1, Y + 1, w, h), lightShape);
  Canvas->DrawImage(Bounds(X, Y, w, h), darkShape);
}

void TextOutUpwards(TCanvas* Canvas, Integer X, Integer Y, const AnsiString& Text) {
  if (Canvas == nullptr || Text.empty()) return;
  const TSize size = Canvas->TextExtent(Text);
  if (size.cx <= 0 || size.cy <= 0) return;
  // The line as TextOut paints it, on an image of its own, then turned a quarter counter-clockwise.
  QImage line(size.cx, size.cy, QImage::Format_ARGB32);
  line.fill(Qt::transparent);
  {
    TCanvas painter;
    painter.SetFont(Canvas->Font());
    painter.SetBrush(Canvas->Brush());
    painter.BeginPaint(&line);
    painter.TextOut(0, 0, Text);
    painter.EndPaint();
  }
  const QImage turned = line.transformed(QTransform().rotate(-90));
  // The turn swaps the sides: a cell 30 wide and 12 high, drawn at (5, 37), covers x 5 to 17 and y
  // 7 to 37.
  Canvas->DrawImage(Rect(X, Y - size.cx, X + size.cy, Y), turned);
}
