/*
 * Draws a panel with a caption bar, lets the user drag it by that bar and handles its close and
 * minimise buttons. CaptionRect and ButtonRect are the single source of the layout: painting and
 * mouse handling both use them, so what is drawn is also what reacts. A press on the left button
 * records either a pressed button or the start of a move, and the later mouse events act on that
 * record.
 */
#include "platform/jvcl/caption_panel.h"

#include "platform/vcl/canvas.h"

TJvCaptionPanel::TJvCaptionPanel(TComponent* AOwner)
    : TCustomControl(AOwner), FCaptionFont(std::make_unique<TFont>()) {
  SetControlStyle(ControlStyle() | csOpaque | csSetCaption);
  SetColor(clBtnFace);
  FCaptionFont->SetColor(clWhite);
  FCaptionFont->SetStyle(fsBold);
  FCaptionFont->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 185, 105);
}

TJvCaptionPanel::~TJvCaptionPanel() = default;

void TJvCaptionPanel::SetButtons(TJvCapBtnStyles Value) {
  // Bits other than these two are dropped, since nothing here draws or hits them.
  FButtons = Value & (capClose | capMin);
  Invalidate();
}

void TJvCaptionPanel::SetCaptionColor(TColor Value) {
  FCaptionColor = Value;
  Invalidate();
}

// Copies into the panel's own font; the repaint comes from the OnChange handler set in the
// constructor.
void TJvCaptionPanel::SetCaptionFont(const TFont* Value) { FCaptionFont->Assign(Value); }

TRect TJvCaptionPanel::CaptionRect() const {
  return Rect(kBorder, kBorder, Width() - kBorder, kBorder + kCaptionHeight);
}

TRect TJvCaptionPanel::ButtonRect(TJvCapBtnStyle Button) const {
  // A button that is not shown has an empty rectangle, so ButtonAt cannot hit it and Paint skips
  // it.
  if (!(FButtons & Button)) return TRect();
  const TRect bar = CaptionRect();
  const Integer size = kCaptionHeight - 4;
  // Close stands rightmost; minimise to its left when both are there.
  Integer slot = 0;
  if (Button == capMin && (FButtons & capClose)) slot = 1;
  // Slot 1 lies one button width plus a gap of 2 further left than slot 0.
  const Integer right = bar.Right - 2 - slot * (size + 2);
  return Rect(right - size, bar.Top + 2, right, bar.Top + 2 + size);
}

unsigned TJvCaptionPanel::ButtonAt(const TPoint& P) const {
  for (TJvCapBtnStyle button : {capClose, capMin}) {
    if (PtInRect(ButtonRect(button), P)) return button;
  }
  return 0;
}

void TJvCaptionPanel::AdjustClientRect(TRect& Rect) const {
  TCustomControl::AdjustClientRect(Rect);
  InflateRect(Rect, -kBorder, -kBorder);
  // On a very low panel the top stops at the bottom edge, so the client area never gets a negative
  // height.
  Rect.Top = std::min(Rect.Bottom, Rect.Top + kCaptionHeight);
}

void TJvCaptionPanel::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) {
    const TPoint at = Point(X, Y);
    FPressedButton = ButtonAt(at);
    FMoving = FPressedButton == 0 && PtInRect(CaptionRect(), at);
    if (FMoving) {
      // Kept in screen coordinates, because client coordinates shift along with the panel while it
      // moves.
      FMoveStart = ClientToScreen(at);
      FStartPlace = Point(Left(), Top());
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TJvCaptionPanel::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FMoving && (Shift & ssLeft)) {
    const TPoint now = ClientToScreen(Point(X, Y));
    // Each move is reckoned from the starting place, so no error adds up. With Left 100 and the
    // pointer going from 300 to 320 on screen, the new Left is 100 + 320 - 300 = 120.
    SetBounds(FStartPlace.X + now.X - FMoveStart.X, FStartPlace.Y + now.Y - FMoveStart.Y, Width(), Height());
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TJvCaptionPanel::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) {
    FMoving = false;
    // The state is cleared before the handler runs, so a handler that causes further mouse events
    // finds no button pressed.
    const unsigned pressed = FPressedButton;
    FPressedButton = 0;
    // Counts as a click only when released over the button it began on; sliding off cancels it.
    if (pressed != 0 && ButtonAt(Point(X, Y)) == pressed) {
      if (OnButtonClick) OnButtonClick(this, static_cast<TJvCapBtnStyle>(pressed));
      // Hiding comes after the handler, which still sees the panel shown. Minimise only raises the
      // event.
      if (pressed == capClose) Hide();
    }
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TJvCaptionPanel::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(ClientRect());
  canvas->Pen()->SetColor(clBtnShadow);
  canvas->Brush()->SetStyle(bsClear);
  canvas->Rectangle(ClientRect());
  const TRect bar = CaptionRect();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FCaptionColor);
  canvas->FillRect(bar);
  // The buttons: faces with a cross (close) or a bar (minimise) in the caption's colour.
  Integer textRight = bar.Right - 2;
  for (TJvCapBtnStyle button : {capClose, capMin}) {
    TRect r = ButtonRect(button);
    if (r.Width() <= 0) continue;
    // Ends up left of the leftmost button, so the caption text cannot run under one.
    textRight = std::min(textRight, r.Left - 2);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(r);
    // Frame3D works on a copy, since r is still needed to place the cross or bar.
    TRect face = r;
    canvas->Frame3D(face, clBtnHighlight, clBtnShadow, 1);
    canvas->Pen()->SetColor(clBtnText);
    if (button == capClose) {
      canvas->MoveTo(r.Left + 4, r.Top + 4);
      canvas->LineTo(r.Right - 4, r.Bottom - 4);
      // LineTo leaves out its end point, hence the different offsets: both strokes cover the
      // columns from Left + 4 to Right - 5.
      canvas->MoveTo(r.Right - 5, r.Top + 4);
      canvas->LineTo(r.Left + 3, r.Bottom - 4);
    } else {
      canvas->MoveTo(r.Left + 4, r.Bottom - 5);
      canvas->LineTo(r.Right - 4, r.Bottom - 5);
    }
  }
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(FCaptionFont.get());
  TRect text = Rect(bar.Left + 4, bar.Top, textRight, bar.Bottom);
  canvas->DrawText(Caption(), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
