/*
 * Fits a caption's window to its text and paints the text in it. Changes of caption, font,
 * accelerator display or auto-size run AdjustBounds, which measures with the same DT_EXPANDTABS
 * and LineFlags flags Paint draws with; change one without the other and the text no longer fits.
 * Alignment doesn't affect the size, so setting it only repaints.
 */
#include "platform/vcl/static_text.h"

#include <QWidget>

#include "platform/vcl/canvas.h"
#include "platform/vcl/label.h"

TStaticText::TStaticText(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle((ControlStyle() | csSetCaption | csOpaque) & ~csAcceptsControls);
  Widget()->setFocusPolicy(Qt::NoFocus);
  SetBounds(Left(), Top(), 65, 17);
}

void TStaticText::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TStaticText::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TStaticText::SetShowAccelChar(bool Value) {
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

void TStaticText::CMTextChanged() {
  Invalidate();
  AdjustBounds();
}

void TStaticText::CMFontChanged() {
  TCustomControl::CMFontChanged();
  AdjustBounds();
}

namespace {

// A caption with line breaks shows its lines one under another; one without them stays on one line.
Cardinal LineFlags(const AnsiString& Caption) {
  return Caption.find('\n') == AnsiString::npos ? DT_SINGLELINE : 0;
}

}  // namespace

void TStaticText::AdjustBounds() {
  if (!FAutoSize) return;
  TRect rect = ClientRect();
  DrawCaption(Canvas(), Font(), Caption(), rect, DT_EXPANDTABS | LineFlags(Caption()) | DT_CALCRECT, true,
              FShowAccelChar);
  // Width() is still the old width here, so the shift has to be worked out before SetBounds: at
  // Left 200, growing from 60 to 80 gives 200 + 60 - 80 = 180, and the right edge stays at 260.
  Integer x = Left();
  if (FAlignment == taRightJustify) x += Width() - rect.Right;
  SetBounds(x, Top(), rect.Right, rect.Bottom);
}

void TStaticText::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsClear);
  TRect rect = ClientRect();
  Cardinal flags = DT_EXPANDTABS | LineFlags(Caption());
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  DrawCaption(canvas, Font(), Caption(), rect, flags, Enabled(), FShowAccelChar);
}
