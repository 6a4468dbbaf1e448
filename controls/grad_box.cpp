/*
 * Splits a length into bands of one colour each and paints them as the background of a box.
 * GradientBands does the arithmetic without touching a canvas; Paint calls it afresh with the
 * current size and colours, so no band list can go stale. The setters store a value and go through
 * Changed.
 */
#include "controls/grad_box.h"

#include <algorithm>

#include "platform/rtl/numbers.h"
#include "platform/vcl/canvas.h"

std::vector<TGradBand> GradientBands(TColor StartColor, TColor EndColor, Integer Steps, Integer Extent) {
  std::vector<TGradBand> bands;
  if (Extent <= 0) return bands;
  const TColor start = ColorToRGB(StartColor);
  const TColor end = ColorToRGB(EndColor);
  const Integer n = Steps + 1;
  // At least 1, or a short box would get empty bands: 100 pixels over 129 steps round to 1.
  const Integer size = std::max<Integer>(static_cast<Integer>(Round(static_cast<Extended>(Extent) / n)), 1);
  // The difference is signed, so falling colours work: from 255 to 0 with n = 4, band 1 is 255 +
  // round(-63.75) = 191.
  const auto component = [n](int From, int To, Integer I) {
    return From + static_cast<int>(Round(static_cast<Extended>(To - From) / n * I));
  };
  for (Integer i = 0; i <= n; ++i) {
    const TColor colour = RGB(component(GetRValue(start), GetRValue(end), i),
                              component(GetGValue(start), GetGValue(end), i),
                              component(GetBValue(start), GetBValue(end), i));
    bands.push_back({i * size, size, colour});
  }
  // Bands that end short of the box leave no rows unpainted.
  const Integer covered = (n + 1) * size;
  // For 557 pixels and n = 129, 130 bands of 4 cover 520, and this one adds 37.
  if (covered < Extent) bands.push_back({covered, Extent - covered, bands.back().Colour});
  return bands;
}

TGradBox::TGradBox(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(Left(), Top(), 128, 128); }

// The repaint is requested before the handler runs.
void TGradBox::Changed() {
  Invalidate();
  if (OnChange) OnChange(this);
}

void TGradBox::SetStartColor(TColor Value) {
  FStartColor = Value;
  Changed();
}

void TGradBox::SetEndColor(TColor Value) {
  FEndColor = Value;
  Changed();
}

void TGradBox::SetGradStep(Byte Value) {
  FGradStep = Value;
  Changed();
}

void TGradBox::SetDirection(TGradDirection Value) {
  if (Value == FDirection) return;
  FDirection = Value;
  Changed();
}

void TGradBox::Paint() {
  TCanvas* canvas = Canvas();
  const bool vertical = FDirection == gdVertical;
  canvas->Brush()->SetStyle(bsSolid);
  // Direction only chooses which side is divided; each band spans the other side in full.
  for (const TGradBand& band : GradientBands(FStartColor, FEndColor, FGradStep, vertical ? Height() : Width())) {
    canvas->Brush()->SetColor(band.Colour);
    canvas->FillRect(vertical ? Rect(0, band.Start, Width(), band.Start + band.Size)
                              : Rect(band.Start, 0, band.Start + band.Size, Height()));
  }
}
