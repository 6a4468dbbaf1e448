/*
 * Rolls a control up to its bar and out again by changing its real height, so that the parent's
 * alignment moves the neighbours. SetCollapsed does the change and the mouse handlers lead to it;
 * CanResize stands in the way of other height changes while the control is rolled up, storing them
 * in FExpandedHeight. FRolling marks the changes the class makes itself, which CanResize lets
 * through. AdjustClientRect keeps aligned children below the bar that Paint draws.
 */
#include "platform/jvcl/roll_out.h"

#include <algorithm>

#include "platform/vcl/canvas.h"
#include "platform/vcl/image_list.h"

TJvRollOut::TJvRollOut(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(ControlStyle() | csOpaque | csSetCaption);
  SetColor(clBtnFace);
  SetBounds(0, 0, 145, 170);
}

// Withdraws the free notification, or the list would later notify a control that is gone.
TJvRollOut::~TJvRollOut() { SetImages(nullptr); }

void TJvRollOut::SetButtonHeight(Integer Value) {
  FButtonHeight = std::max<Integer>(Value, 0);
  if (FCollapsed) {
    FRolling = true;
    SetHeight(FButtonHeight);
    FRolling = false;
  }
  // Needed even when the height stays the same, because the bar's height decides where the
  // children begin.
  Realign();
  Invalidate();
}

void TJvRollOut::SetCollapsed(bool Value) {
  // Without this, a second Collapse would store the bar's height as the height to roll out to.
  if (Value == FCollapsed) return;
  FRolling = true;
  if (Value) {
    FExpandedHeight = Height();
    FCollapsed = true;
    SetHeight(FButtonHeight);
  } else {
    FCollapsed = false;
    SetHeight(FExpandedHeight);
  }
  FRolling = false;
  Realign();
  Invalidate();
}

bool TJvRollOut::CanResize(Integer& NewWidth, Integer& NewHeight) {
  // Rolled up with a bar of 20, a request for 190 is remembered and the height stays 20; a request
  // for 20 leaves the remembered height as it was.
  if (FCollapsed && !FRolling) {
    // Rolled up it stays a bar; the height asked for is the one it rolls out to.
    if (NewHeight != FButtonHeight) FExpandedHeight = NewHeight;
    NewHeight = FButtonHeight;
  }
  return TCustomControl::CanResize(NewWidth, NewHeight);
}

void TJvRollOut::SetImages(TImageList* Value) {
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages != nullptr) FImages->FreeNotification(this);
  Invalidate();
}

void TJvRollOut::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  Invalidate();
}

void TJvRollOut::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // The list is being destroyed, so the pointer is dropped before Paint can use it again.
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}

void TJvRollOut::AdjustClientRect(TRect& Rect) const {
  TCustomControl::AdjustClientRect(Rect);
  // The minimum keeps Top from passing Bottom: rolled up, both are the bar's height and the
  // children get no room.
  Rect.Top = std::min(Rect.Bottom, Rect.Top + FButtonHeight);
}

void TJvRollOut::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FBarPressed = Button == mbLeft && PtInRect(ButtonRect(), Point(X, Y));
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TJvRollOut::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Press and release must both be on the bar. PtInRect leaves out the bottom edge, so with a bar
  // of 20 row 19 counts and row 20 does not.
  const bool roll = Button == mbLeft && FBarPressed && PtInRect(ButtonRect(), Point(X, Y));
  FBarPressed = false;
  if (roll) SetCollapsed(!FCollapsed);
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TJvRollOut::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(ClientRect());
  TRect bar = ButtonRect();
  if (bar.Height() <= 0) return;
  canvas->Brush()->SetColor(clBtnFace);
  canvas->FillRect(bar);
  // Frame3D shrinks the rectangle it is given, so it gets a copy and bar keeps its full size for
  // the layout below.
  TRect face = bar;
  canvas->Frame3D(face, clBtnHighlight, clBtnShadow, 1);
  Integer x = kCaptionMargin;
  if (FImages != nullptr && FImageIndex >= 0 && FImageIndex < FImages->Count()) {
    // A 16 pixel picture in a bar of 20 is drawn at 4, 2 and the caption then starts at 4 + 16 + 4
    // = 24.
    FImages->Draw(canvas, x, (bar.Height() - FImages->Height()) / 2, FImageIndex, Enabled());
    x += FImages->Width() + kCaptionMargin;
  }
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(Font());
  TRect text = Rect(x, 0, bar.Right - kCaptionMargin, bar.Bottom);
  // DT_NOPREFIX shows an ampersand in the caption as it is instead of underlining the next letter.
  canvas->DrawText(Caption(), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
