/*
 * Works out and paints an arrow inside a control's own rectangle. The option setters store a value
 * and ask for a repaint only when it really changed; Paint then derives the whole drawing from the
 * stored options, the pen and the current size. DrawHead fills a triangle whose corners come from
 * ArrowHead, which needs no canvas and can be tested by itself.
 */
#include "controls/arrow_line.h"

#include <cmath>
#include <utility>

#include "platform/rtl/numbers.h"
#include "platform/vcl/canvas.h"

std::vector<TPoint> ArrowHead(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer Radius) {
  // The angle is counted in whole degrees, and the corners with pi taken to five places.
  constexpr Extended kTwoPi = 6.283185307179586477L;
  constexpr Extended kPi = 3.14159L;
  const Extended degrees = std::atan2(static_cast<Extended>(Y1 - Y2), static_cast<Extended>(X2 - X1)) * 360 / kTwoPi;
  const Int64 beta = Round(degrees);
  std::vector<TPoint> corners;
  for (int i = 0; i < 3; ++i) {
    // Corner 1 lies at minus beta, along the line, because the 120 degrees taken off cancel its
    // third of a turn; beta is counted with Y upwards, so its sign flips for the screen. From (0,
    // 0) to (10, 0) with radius 6, beta is 0 and the corners are (7, -5), (16, 0) and (7, 5).
    const Extended t = 2 * kPi * i / 3 - 2 * kPi * (beta + 30 + 90) / 360;
    corners.push_back(Point(static_cast<Integer>(Round(X2 + Radius * std::cos(t))),
                            static_cast<Integer>(Round(Y2 + Radius * std::sin(t)))));
  }
  return corners;
}

TArrowLIne::TArrowLIne(TComponent* AOwner) : TGraphicControl(AOwner), FPen(std::make_unique<TPen>()) {
  // Pen() hands out the pen itself, so a change made directly on it must also lead to a repaint.
  FPen->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(Left(), Top(), 50, 50);
}

// The handler captures this, so it is taken off before the object goes.
TArrowLIne::~TArrowLIne() { FPen->OnChange = nullptr; }

void TArrowLIne::SetStartPos(TLIneStart Value) {
  if (Value == FStartPos) return;
  FStartPos = Value;
  Invalidate();
}

void TArrowLIne::SetArrowStyle(TArrowStyle Value) {
  if (Value == FArrowStyle) return;
  FArrowStyle = Value;
  Invalidate();
}

void TArrowLIne::SettateYoko(TtateYoko Value) {
  if (Value == FTateYoko) return;
  FTateYoko = Value;
  Invalidate();
}

void TArrowLIne::SetPX(Integer Value) {
  if (Value == FPX) return;
  FPX = Value;
  Invalidate();
}

void TArrowLIne::SetArrowWidth(Integer Value) {
  if (Value == FArrowWidth) return;
  FArrowWidth = Value;
  Invalidate();
}

void TArrowLIne::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  FX1 = Left();
  FX2 = Left() + Width();
  if (FStartPos == lsRightBottom || FStartPos == lsRightTop) std::swap(FX1, FX2);
  FY1 = Top();
  FY2 = Top() + Height();
  if (FStartPos == lsLeftBottom || FStartPos == lsRightBottom) std::swap(FY1, FY2);
}

void TArrowLIne::DrawHead(Integer FromX, Integer FromY, Integer X, Integer Y) {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FPen->Color());
  canvas->Polygon(ArrowHead(FromX, FromY, X, Y, FArrowWidth));
}

void TArrowLIne::Paint() {
  TCanvas* canvas = Canvas();
  const Integer pw = FPen->Width();
  const Integer o = pw / 2;
  const Integer w = Width() - pw + 1;
  const Integer h = Height() - pw + 1;
  const Integer a = FArrowWidth;
  // Twice the head radius stays free on each side, since a head sticks out past the line's end. At
  // 50 x 50 with pen 1 and radius 6 the line runs from 12 to 38.
  const Integer left = o + 2 * a;
  const Integer top = o + 2 * a;
  const Integer right = w - 2 * a;
  const Integer bottom = h - 2 * a;
  Integer x1 = left, y1 = top, x2 = right, y2 = bottom;
  switch (FStartPos) {
    case lsLeftTop: break;
    case lsLeftBottom: y1 = bottom; y2 = top; break;
    case lsRightBottom: x1 = right; y1 = bottom; x2 = left; y2 = top; break;
    case lsRightTop: x1 = right; x2 = left; y2 = bottom; break;
  }
  if (FTateYoko == lsTate) x1 = x2 = (w - a) / 2;
  if (FTateYoko == lsYoko) y1 = y2 = (h - a) / 2;

  canvas->SetPen(FPen.get());
  canvas->MoveTo(x1, y1);
  if (FTateYoko == lsBox) {
    canvas->LineTo(x2, y1);
    canvas->LineTo(x2, y2);
    canvas->LineTo(x1, y2);
    canvas->LineTo(x1, y1);
    return;
  }
  if (FPX == 0) {
    canvas->LineTo(x2, y2);
    if (FArrowStyle == lssingle || FArrowStyle == lsdouble) DrawHead(x1, y1, x2, y2);
    if (FArrowStyle == lsdouble) DrawHead(x2, y2, x1, y1);
    return;
  }
  canvas->LineTo(x1 + FPX, y1);
  canvas->LineTo(x1 + FPX, y2);
  canvas->LineTo(x2, y2);
  // The last leg is level, so the head is aimed from (x1, y2) rather than from the start point.
  if (FArrowStyle == lssingle || FArrowStyle == lsdouble) DrawHead(x1, y2, x2, y2);
  if (FArrowStyle == lsdouble) DrawHead(x2, y1, x1, y1);
}
