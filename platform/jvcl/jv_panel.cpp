/*
 * Paints the bevels, then the background unless transparent, then the caption centred as a block.
 * SetTransparent keeps the background filling and csOpaque in step with FTransparent, which Paint
 * reads.
 */
#include "platform/jvcl/jv_panel.h"

#include "platform/vcl/canvas.h"

TJvPanel::TJvPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}

void TJvPanel::SetMultiLine(bool Value) {
  FMultiLine = Value;
  Invalidate();
}

void TJvPanel::SetTransparent(bool Value) {
  FTransparent = Value;
  SetFillsBackground(!Value);
  SetControlStyle(Value ? ControlStyle() & ~static_cast<unsigned>(csOpaque) : ControlStyle() | csOpaque);
  Invalidate();
}

void TJvPanel::Paint() {
  TCanvas* canvas = Canvas();
  const TRect inner = PaintBevels();
  if (!FTransparent) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(inner);
  }
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(Font());
  Cardinal flags = DT_EXPANDTABS | (FMultiLine ? DT_WORDBREAK : DT_SINGLELINE);
  if (Alignment() == taCenter) flags |= DT_CENTER;
  if (Alignment() == taRightJustify) flags |= DT_RIGHT;
  // The block of lines, measured at the panel's width, stands in the middle of the height.
  TRect box = inner;
  // DT_CALCRECT only measures: it resizes box and draws nothing, so box is rebuilt from inner
  // afterwards.
  canvas->DrawText(Caption(), box, flags | DT_CALCRECT);
  const Integer height = box.Height();
  box = inner;
  // An inner height of 100 and a text height of 40 put the top 30 below inner.Top.
  box.Top = inner.Top + (inner.Height() - height) / 2;
  box.Bottom = box.Top + height;
  canvas->DrawText(Caption(), box, flags);
}
