/*
 * Plays a picture by re-arming one timer for each frame. A tick runs NextFrame, which picks the
 * next index and hands it to SetFrameIndex; that sets the timer for the new frame and repaints.
 * SetImage and SetAnimate go through UpdateTimer too, so a still or empty picture leaves the timer
 * off even with FAnimate set.
 */
#include "platform/jvcl/gif_animator.h"

#include "platform/vcl/canvas.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/timer.h"

TJvGIFAnimator::TJvGIFAnimator(TComponent* AOwner)
    : TGraphicControl(AOwner), FImage(std::make_unique<TGIFImage>()), FTimer(new TTimer(this)) {
  FTimer->SetEnabled(false);
  FTimer->OnTimer = [this](TObject*) { NextFrame(); };
  SetBounds(0, 0, 32, 32);
}

TJvGIFAnimator::~TJvGIFAnimator() = default;

void TJvGIFAnimator::SetImage(const TGIFImage* Value) {
  FImage->Assign(Value);
  // Must come before UpdateTimer, which reads the delay at this index: an index kept from a longer
  // picture could lie outside this one.
  FFrameIndex = 0;
  UpdateTimer();
  Invalidate();
}

void TJvGIFAnimator::SetAnimate(bool Value) {
  FAnimate = Value;
  UpdateTimer();
}

void TJvGIFAnimator::SetFrameIndex(Integer Value) {
  if (Value < 0 || Value >= FImage->FrameCount()) return;
  FFrameIndex = Value;
  UpdateTimer();
  Invalidate();
}

// The shown frame's time is the next tick's interval.
void TJvGIFAnimator::UpdateTimer() {
  const bool play = FAnimate && FImage->FrameCount() > 1;
  if (play) FTimer->SetInterval(static_cast<Cardinal>(FImage->FrameDelay(FFrameIndex)));
  FTimer->SetEnabled(play);
}

void TJvGIFAnimator::NextFrame() {
  if (!FAnimate || FImage->FrameCount() <= 1) return;
  Integer next = FFrameIndex + 1;
  if (next >= FImage->FrameCount()) {
    if (!FLoop) {
      SetAnimate(false);
      return;
    }
    next = 0;
  }
  SetFrameIndex(next);
}

void TJvGIFAnimator::Paint() {
  if (FImage->FrameCount() == 0) return;
  const QImage& frame = FImage->Frame(FFrameIndex);
  Canvas()->DrawImage(Bounds(0, 0, frame.width(), frame.height()), frame);
}
