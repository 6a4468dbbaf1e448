/*
 * Draws stepped colour gradients, for a plain control and for a header with a label on top. Both
 * controls only store their settings and invalidate; the drawing happens in Paint, which passes
 * the stored values to PaintGradient. The header then writes its label over the finished bands.
 * PaintGradient changes the canvas brush and leaves it solid, so whoever draws afterwards has to
 * set the brush again.
 */
#include "platform/jvcl/gradient.h"

#include <algorithm>

#include "platform/vcl/canvas.h"

void PaintGradient(TCanvas* Canvas, const TRect& Rect, TJvGradientStyle Style, TColor StartColor, TColor EndColor,
                   Integer Steps) {
  const Integer w = Rect.Width();
  const Integer h = Rect.Height();
  // A band is at least a pixel wide, so the first pixel has the start colour and the last the end colour.
  Integer n = std::max<Integer>(Steps, 1);
  // With 100 steps on a width of 90, n becomes 90. The outer max keeps n at 1 for a zero width,
  // since the band edges are divided by n.
  if (Style == grHorizontal) n = std::max<Integer>(std::min(n, w), 1);
  if (Style == grVertical) n = std::max<Integer>(std::min(n, h), 1);
  // System colour constants are resolved to real RGB values first, as the channels are taken apart
  // below.
  const TColor start = ColorToRGB(StartColor);
  const TColor end = ColorToRGB(EndColor);
  auto band = [&](Integer k) {
    // Avoids dividing by n - 1 = 0; a single band takes the start colour.
    if (n == 1) return start;
    // Multiplies before dividing to keep precision: from 0 to 200 with n = 3, band 1 gets 200 * 1
    // / 2 = 100. The signed int lets a channel fall as well as rise.
    auto part = [&](int s, int e) { return s + (e - s) * static_cast<int>(k) / static_cast<int>(n - 1); };
    return RGB(part(GetRValue(start), GetRValue(end)), part(GetGValue(start), GetGValue(end)),
               part(GetBValue(start), GetBValue(end)));
  };
  TBrush* brush = Canvas->Brush();
  brush->SetStyle(bsSolid);
  for (Integer k = 0; k < n; ++k) {
    TRect r = Rect;
    switch (Style) {
      case grHorizontal:
        // The right edge of band k uses the same formula as the left edge of band k + 1, so
        // rounding leaves no gap: width 10 in 3 bands gives edges 0, 3, 6, 10.
        r.Left = Rect.Left + k * w / n;
        r.Right = Rect.Left + (k + 1) * w / n;
        break;
      case grVertical:
        r.Top = Rect.Top + k * h / n;
        r.Bottom = Rect.Top + (k + 1) * h / n;
        break;
      // For 90 x 30 and n = 3 the rings are inset by 0, 15, 30 across and 0, 5, 10 down, so the
      // last is 30 x 10. They must be painted in rising k.
      case grPyramid:
        // Each ring lies inside the one before: the inner bands paint over the middle of the outer ones.
        r.Left = Rect.Left + k * w / (2 * n);
        r.Right = Rect.Right - k * w / (2 * n);
        r.Top = Rect.Top + k * h / (2 * n);
        r.Bottom = Rect.Bottom - k * h / (2 * n);
        break;
    }
    if (r.Width() <= 0 || r.Height() <= 0) continue;
    brush->SetColor(band(k));
    Canvas->FillRect(r);
  }
}

// ---- TJvGradient -----------------------------------------------------------------------------------------

TJvGradient::TJvGradient(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetControlStyle(ControlStyle() | csOpaque);
  SetBounds(0, 0, 100, 100);
  SetAlign(alClient);
}

void TJvGradient::SetStyle(TJvGradientStyle Value) {
  FStyle = Value;
  Invalidate();
}

void TJvGradient::SetStartColor(TColor Value) {
  FStartColor = Value;
  Invalidate();
}

void TJvGradient::SetEndColor(TColor Value) {
  FEndColor = Value;
  Invalidate();
}

void TJvGradient::SetSteps(Integer Value) {
  FSteps = std::max<Integer>(Value, 1);
  Invalidate();
}

void TJvGradient::Paint() { PaintGradient(Canvas(), ClientRect(), FStyle, FStartColor, FEndColor, FSteps); }

// ---- TJvGradientHeaderPanel ------------------------------------------------------------------------------

TJvGradientHeaderPanel::TJvGradientHeaderPanel(TComponent* AOwner)
    : TCustomControl(AOwner), FLabelFont(std::make_unique<TFont>()) {
  SetControlStyle(ControlStyle() | csOpaque);
  FLabelFont->SetColor(clWhite);
  FLabelFont->SetStyle(fsBold);
  // Repaints when a caller changes the font through LabelFont(); SetLabelFont relies on it as
  // well.
  FLabelFont->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 185, 41);
}

TJvGradientHeaderPanel::~TJvGradientHeaderPanel() = default;

void TJvGradientHeaderPanel::SetGradientStyle(TJvGradientStyle Value) {
  FGradientStyle = Value;
  Invalidate();
}

void TJvGradientHeaderPanel::SetGradientStartColor(TColor Value) {
  FStartColor = Value;
  Invalidate();
}

void TJvGradientHeaderPanel::SetGradientEndColor(TColor Value) {
  FEndColor = Value;
  Invalidate();
}

void TJvGradientHeaderPanel::SetGradientSteps(Integer Value) {
  FSteps = std::max<Integer>(Value, 1);
  Invalidate();
}

void TJvGradientHeaderPanel::SetLabelCaption(const AnsiString& Value) {
  FLabelCaption = Value;
  Invalidate();
}

void TJvGradientHeaderPanel::SetLabelFont(const TFont* Value) { FLabelFont->Assign(Value); }

void TJvGradientHeaderPanel::SetLabelAlignment(TAlignment Value) {
  FLabelAlignment = Value;
  Invalidate();
}

void TJvGradientHeaderPanel::Paint() {
  TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  PaintGradient(canvas, client, FGradientStyle, FStartColor, FEndColor, FSteps);
  // A solid brush would fill the text's background and hide the gradient behind the label.
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(FLabelFont.get());
  TRect box = client;
  InflateRect(box, -kLabelMargin, 0);
  // DT_VCENTER works only together with DT_SINGLELINE; DT_NOPREFIX shows an ampersand as it is.
  // Left alignment needs no flag of its own.
  Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (FLabelAlignment == taCenter) flags |= DT_CENTER;
  if (FLabelAlignment == taRightJustify) flags |= DT_RIGHT;
  canvas->DrawText(FLabelCaption, box, flags);
}
