/*
 * Lays out and paints a bevelled panel with a single caption line. Setters that alter the frame go
 * through Changed, which realigns the children and repaints, while the caption alignment only
 * needs a repaint. CaptionRoom, AdjustClientRect and PaintBevels each work out the space inside
 * the bevels and border width, so a change to one has to be made in the others too.
 */
#include "platform/vcl/panel.h"

#include <QWidget>

#include "platform/vcl/canvas.h"

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(ControlStyle() | csSetCaption | csOpaque);
  SetBounds(Left(), Top(), 185, 41);
  SetColor(clBtnFace);
}

void TCustomPanel::Changed() {
  Realign();
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel Value) {
  FBevelInner = Value;
  Changed();
}

void TCustomPanel::SetBevelOuter(TPanelBevel Value) {
  FBevelOuter = Value;
  Changed();
}

void TCustomPanel::SetBevelWidth(TBevelWidth Value) {
  FBevelWidth = Value;
  Changed();
}

void TCustomPanel::SetBorderWidth(TBorderWidth Value) {
  FBorderWidth = Value;
  Changed();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // The border takes its frame from the client area: the children move inside it.
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    // A child's Left and Top stay relative to the client area; only its widget shifts. BorderInset
    // already reflects the new style, so on switching to bsSingle a child at 10 has its widget
    // moved to 12.
    child->Widget()->move(child->Left() + BorderInset(), child->Top() + BorderInset());
  }
  Changed();
}

TRect TCustomPanel::CaptionRoom() const {
  TRect room = ClientRect();
  Integer inset = FBorderWidth;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  // A border of 3 with both bevels 2 wide gives 3 + 2 + 2 = 7 pixels on each side.
  InflateRect(room, -inset, -inset);
  return room;
}

void TCustomPanel::AdjustClientRect(TRect& Rect) const {
  TCustomControl::AdjustClientRect(Rect);
  InflateRect(Rect, -FBorderWidth, -FBorderWidth);
  Integer bevel = 0;
  if (FBevelOuter != bvNone) bevel += FBevelWidth;
  if (FBevelInner != bvNone) bevel += FBevelWidth;
  InflateRect(Rect, -bevel, -bevel);
}

TRect TCustomPanel::PaintBevels() {
  auto colours = [](TPanelBevel Bevel, TColor& TopColor, TColor& BottomColor) {
    // Only bvLowered swaps the colours; other bevels drawn here get the light edge on top.
    TopColor = Bevel == bvLowered ? clBtnShadow : clBtnHighlight;
    BottomColor = Bevel == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  TColor top = clNone;
  TColor bottom = clNone;
  if (FBevelOuter != bvNone) {
    colours(FBevelOuter, top, bottom);
    // Frame3D shrinks rect by the width it draws, so the calls must run from the outside in.
    canvas->Frame3D(rect, top, bottom, FBevelWidth);
  }
  canvas->Frame3D(rect, Color(), Color(), FBorderWidth);
  if (FBevelInner != bvNone) {
    colours(FBevelInner, top, bottom);
    canvas->Frame3D(rect, top, bottom, FBevelWidth);
  }
  return rect;
}

void TCustomPanel::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = PaintBevels();
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(rect);
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(Font());
  const Integer fontHeight = canvas->TextHeight("W");
  // With Top 1, Bottom 40 and a 13-pixel line, the text runs from (40 + 1 - 13) / 2 = 14 to 27.
  rect.Top = (rect.Bottom + rect.Top - fontHeight) / 2;
  rect.Bottom = rect.Top + fontHeight;
  // Left alignment adds no flag, because DT_LEFT is 0.
  Cardinal flags = DT_EXPANDTABS | DT_VCENTER;
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  canvas->DrawText(Caption(), rect, flags);
}
