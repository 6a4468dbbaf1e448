/*
 * Paints a caption and keeps the label's size in step with it. The setters store a value, then
 * call AdjustBounds where the value can change the measured size and Invalidate where it changes
 * the look. Measuring and painting both go through DoDrawText to DrawCaption, told apart by
 * DT_CALCRECT, so the size found is that of the text drawn.
 */
#include "platform/vcl/label.h"

#include "platform/vcl/canvas.h"

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetControlStyle(ControlStyle() | csSetCaption | csOpaque);
  SetBounds(Left(), Top(), 65, 17);
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  // Wrapping changes the measured size, unlike alignment and layout, which only move the text
  // inside the bounds.
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  SetControlStyle(Value ? ControlStyle() & ~csOpaque : ControlStyle() | csOpaque);
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  // Switching it off leaves the bounds as they are, since AdjustBounds then returns at once.
  AdjustBounds();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::CMTextChanged() {
  // Invalidate comes first, while the bounds still cover the old text.
  Invalidate();
  AdjustBounds();
}

void TCustomLabel::CMFontChanged() {
  TGraphicControl::CMFontChanged();
  AdjustBounds();
}

void DrawCaption(TCanvas* Canvas, const TFont* Font, const AnsiString& Caption, TRect& Rect, Cardinal Flags,
                 bool Enabled, bool ShowAccelChar) {
  AnsiString text = Caption;
  // An empty caption (or a lone shortcut mark) still measures one blank high.
  if ((Flags & DT_CALCRECT) != 0 && (text.empty() || (ShowAccelChar && text == "&"))) text += " ";
  if (!ShowAccelChar) Flags |= DT_NOPREFIX;
  Canvas->SetFont(Font);
  if (!Enabled && (Flags & DT_CALCRECT) == 0) {
    // The highlight a pixel below and right is the text's emboss, not its text: where the control's edge
    // cuts that pixel off, none of the text is lost.
    const TTextTrace trace = Canvas->TextTrace();
    Canvas->SetTextTrace(nullptr);
    OffsetRect(Rect, 1, 1);
    Canvas->Font()->SetColor(clBtnHighlight);
    Canvas->DrawText(text, Rect, Flags);
    // Back to the caller's position, so Rect leaves here without the highlight's shift and the
    // shadow text lands on top.
    OffsetRect(Rect, -1, -1);
    Canvas->SetTextTrace(trace);
    Canvas->Font()->SetColor(clBtnShadow);
    Canvas->DrawText(text, Rect, Flags);
  } else {
    Canvas->DrawText(text, Rect, Flags);
  }
}

void TCustomLabel::DoDrawText(TRect& Rect, Cardinal Flags) {
  DrawCaption(Canvas(), Font(), Caption(), Rect, Flags, Enabled(), FShowAccelChar);
}

void TCustomLabel::AdjustBounds() {
  if (!FAutoSize) return;
  TRect rect = ClientRect();
  DoDrawText(rect, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
  Integer x = Left();
  // With Left 100, Width 65 and a text 40 wide, x becomes 125 and the right edge stays at 165.
  if (FAlignment == taRightJustify) x += Width() - rect.Right;
  SetBounds(x, Top(), rect.Right, rect.Bottom);
}

void TCustomLabel::Paint() {
  TCanvas* canvas = Canvas();
  if (!FTransparent) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(ClientRect());
  }
  canvas->Brush()->SetStyle(bsClear);
  TRect rect = ClientRect();
  Cardinal flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0);
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  if (FLayout != tlTop) {
    // Measured on a copy, because DT_CALCRECT overwrites the rectangle and the drawing needs the
    // full width to align in.
    TRect calc = rect;
    DoDrawText(calc, flags | DT_CALCRECT);
    // In a height of 60, a text 17 high moves down 43 for tlBottom and 21 for tlCenter.
    OffsetRect(rect, 0, FLayout == tlBottom ? Height() - calc.Bottom : (Height() - calc.Bottom) / 2);
  }
  DoDrawText(rect, flags);
}
