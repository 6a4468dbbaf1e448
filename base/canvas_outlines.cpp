/*
 * Draws outlines by setting the canvas's own pen and then moving it from point to point.
 * DrawFrameRect puts the old pen back; the other two leave theirs changed, so later drawing on the
 * canvas picks it up. A null canvas draws nothing.
 */
#include "base/canvas_outlines.h"

#include "platform/vcl/canvas.h"

namespace {

void SetPen(TCanvas* canvas, Integer width, TPenStyle style, TColor color) {
  canvas->Pen()->SetWidth(width);
  canvas->Pen()->SetStyle(style);
  canvas->Pen()->SetColor(color);
}

}  // namespace

void DrawCanvasLine(TCanvas* canvas, const TRect& rect, Integer width, TPenStyle style, TColor color) {
  if (canvas == nullptr) return;
  SetPen(canvas, width, style, color);
  canvas->MoveTo(rect.Left, rect.Top);
  canvas->LineTo(rect.Right, rect.Bottom);
}

void DrawFrameRect(TCanvas* canvas, const TRect& rect, Integer width, TPenStyle style, TColor color) {
  if (canvas == nullptr) return;
  TPen saved;
  saved.Assign(canvas->Pen());
  SetPen(canvas, width, style, color);
  // Rect(10, 10, 30, 25) with width 1 gives corners at 29 and 24, the last pixels inside.
  const Integer right = rect.Right - width;
  const Integer bottom = rect.Bottom - width;
  // The first point is repeated at the end because Polyline does not close the shape itself.
  canvas->Polyline({Point(rect.Left, rect.Top), Point(right, rect.Top), Point(right, bottom),
                    Point(rect.Left, bottom), Point(rect.Left, rect.Top)});
  canvas->Pen()->Assign(&saved);
}

void DrawBevelFrame(TCanvas* canvas, const TRect& rect, Integer width, TPenStyle style, TColor topLeft,
                    TColor bottomRight) {
  if (canvas == nullptr) return;
  const Integer right = rect.Right - 1;
  const Integer bottom = rect.Bottom - 1;
  SetPen(canvas, width, style, topLeft);
  // The order decides the corners, as LineTo leaves out its end pixel. The top edge stops short of
  // the top-right corner, which the second colour then takes; the last line stops short of the
  // bottom-left one, which keeps topLeft.
  canvas->MoveTo(rect.Left, bottom);
  canvas->LineTo(rect.Left, rect.Top);
  canvas->LineTo(right, rect.Top);
  canvas->Pen()->SetColor(bottomRight);
  canvas->LineTo(right, bottom);
  canvas->LineTo(rect.Left, bottom);
}
