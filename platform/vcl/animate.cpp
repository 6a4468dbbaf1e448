/*
 * Plays a frame animation on a private timer and paints each frame from its number alone. Play
 * sets the range, the rounds and the first frame, each timer tick calls Step, and Step moves the
 * frame and asks for a repaint. Stop is the common way out: a new animation, a seek and the end of
 * the last round all go through it, so OnStop fires once for each time playing ends.
 */
#include "platform/vcl/animate.h"

#include <algorithm>

#include "platform/vcl/canvas.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/timer.h"

namespace {

constexpr Integer kCopyFrames = 16;

void PaintFolder(TCanvas* canvas, Integer left, Integer top) {
  canvas->Pen()->SetColor(clBlack);
  canvas->Brush()->SetColor(static_cast<TColor>(0x00C0FF));  // a yellow folder
  canvas->Polygon({TPoint{left, top + 4}, TPoint{left + 8, top + 4}, TPoint{left + 10, top}, TPoint{left + 18, top},
                   TPoint{left + 20, top + 4}, TPoint{left + 24, top + 4}, TPoint{left + 24, top + 20},
                   TPoint{left, top + 20}});
}

}  // namespace

TAnimate::TAnimate(TComponent* AOwner) : TCustomControl(AOwner), FTimer(std::make_unique<TTimer>(nullptr)) {
  SetBounds(0, 0, 80, 50);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(kFrameInterval);
  FTimer->OnTimer = [this](TObject*) { Step(); };
}

// Defined here because the header only declares TTimer, and unique_ptr needs the complete type to
// delete it.
TAnimate::~TAnimate() = default;

void TAnimate::SetCommonAVI(TCommonAVI Value) {
  Stop();
  FCommonAVI = Value;
  FFrame = 0;
  Invalidate();
}

Integer TAnimate::FrameCount() const { return FCommonAVI == aviCopyFiles ? kCopyFrames : 0; }

void TAnimate::SetActive(bool Value) {
  if (Value) {
    // Without frames the last index is -1, and Play returns before anything starts.
    Play(0, FrameCount() - 1, FRepetitions);
  } else {
    Stop();
  }
}

void TAnimate::Play(Integer From, Integer To, Integer Count) {
  const Integer last = FrameCount() - 1;
  if (last < 0) return;
  FFrom = std::clamp(From, 0, last);
  // The lower bound is FFrom, so a reversed range such as 10 to 5 shows just frame 10.
  FTo = std::clamp(To, FFrom, last);
  FRoundsLeft = Count < 0 ? 0 : Count;
  FFrame = FFrom;
  const bool was = FActive;
  FActive = true;
  FTimer->SetEnabled(true);
  Invalidate();
  // Calling Play while already playing restarts the range without a second OnStart.
  if (!was && OnStart) OnStart(this);
}

void TAnimate::Stop() {
  FTimer->SetEnabled(false);
  if (!FActive) return;
  // Cleared before OnStop, so the handler sees an inactive control and may call Play again.
  FActive = false;
  if (OnStop) OnStop(this);
}

void TAnimate::Seek(Integer Frame) {
  Stop();
  if (FrameCount() == 0) return;
  FFrame = std::clamp(Frame, 0, FrameCount() - 1);
  Invalidate();
}

void TAnimate::Step() {
  if (!FActive) return;
  // Frames 3 to 5 played twice give 3, 4, 5, 3, 4, 5, and one more step stops. Rounds left at 0
  // never reach 1, so the range repeats for ever.
  if (FFrame < FTo) {
    ++FFrame;
  } else if (FRoundsLeft == 1) {
    Stop();  // the last round ends on its last frame
    return;
  } else {
    if (FRoundsLeft > 1) --FRoundsLeft;
    FFrame = FFrom;
  }
  Invalidate();
}

void TAnimate::Paint() {
  if (FCommonAVI != aviCopyFiles) return;
  TCanvas* canvas = Canvas();
  const Integer width = ClientWidth();
  const Integer height = ClientHeight();
  const Integer top = height - 24;
  PaintFolder(canvas, 2, top);
  PaintFolder(canvas, width - 28, top);
  // The sheet rises from the left folder and falls into the right one along an arch.
  const Integer span = width - 44;
  const Integer x = 8 + span * FFrame / (kCopyFrames - 1);
  const Integer middle = (kCopyFrames - 1) / 2;
  // A parabola that is 0 at frames 0 and 14 and peaks at frame 7, where y becomes 4. At frame 15
  // it turns negative (49 - 64), which the max below cuts to 0.
  const Integer lift = (top - 4) * (middle * middle - (FFrame - middle) * (FFrame - middle)) / (middle * middle);
  const Integer y = top - std::max<Integer>(lift, 0);
  canvas->Pen()->SetColor(clBlack);
  canvas->Brush()->SetColor(clWhite);
  canvas->Rectangle(x, y, x + 12, y + 15);
  canvas->MoveTo(x + 3, y + 5);
  canvas->LineTo(x + 9, y + 5);
  canvas->MoveTo(x + 3, y + 9);
  canvas->LineTo(x + 9, y + 9);
}
