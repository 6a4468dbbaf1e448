// TJvGIFAnimator: shows a GIF picture and plays its frames. It keeps its own copy of the picture; while
// Animate is on, a timer shows each frame for the time the file gives it, and after the last frame the
// animation starts again (Loop) or stops on it. Main thread only.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

class TGIFImage;
class TTimer;

class TJvGIFAnimator : public TGraphicControl {
 public:
  // 32 x 32, no picture, not animating, looping.
  explicit TJvGIFAnimator(TComponent* AOwner);
  ~TJvGIFAnimator() override;
  AnsiString ClassName() const override { return "TJvGIFAnimator"; }

  // Never nullptr; empty until a picture is set.
  TGIFImage* Image() const { return FImage.get(); }
  // A copy of Value (nullptr empties the picture); the first frame shows.
  void SetImage(const TGIFImage* Value);

  // Playing needs a picture of more than one frame; a still picture shows its frame whatever Animate is.
  bool Animate() const { return FAnimate; }
  void SetAnimate(bool Value);
  bool Loop() const { return FLoop; }
  void SetLoop(bool Value) { FLoop = Value; }
  // The frame shown; an index outside the picture's frames is ignored.
  Integer FrameIndex() const { return FFrameIndex; }
  void SetFrameIndex(Integer Value);

  // The platform's own access: each tick of the timer shows the next frame.
  TTimer* FrameTimer() const { return FTimer; }

 protected:
  // The frame at the top-left corner, over what stands behind through its transparency.
  void Paint() override;

 private:
  void NextFrame();
  void UpdateTimer();

  std::unique_ptr<TGIFImage> FImage;
  TTimer* FTimer;
  bool FAnimate = false;
  bool FLoop = true;
  Integer FFrameIndex = 0;
};
