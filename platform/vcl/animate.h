// TAnimate: a small control that plays one of the system's common animations frame by frame on a timer of
// its own. The only animation drawn here is the copy of files (a sheet flying from one folder to another).
// Playing runs in the main thread's event loop; tests step it with Step. Main thread only.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

class TTimer;

enum TCommonAVI { aviNone, aviCopyFiles };

class TAnimate : public TCustomControl {
 public:
  // 80 x 50, aviNone, not active, repeating for ever.
  explicit TAnimate(TComponent* AOwner);
  ~TAnimate() override;
  AnsiString ClassName() const override { return "TAnimate"; }

  TCommonAVI CommonAVI() const { return FCommonAVI; }
  // Stops and shows the first frame of the new animation.
  void SetCommonAVI(TCommonAVI Value);
  // The frames of the animation (0 for aviNone).
  Integer FrameCount() const;
  // The frame shown now, 0-based.
  Integer CurrentFrame() const { return FFrame; }
  // Milliseconds between frames.
  static constexpr Integer kFrameInterval = 70;

  // True while playing. Setting it plays from the first frame with the set repetitions, or stops.
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  // Plays frames From..To (clipped to the animation) Count times, 0 for ever. Nothing without frames.
  void Play(Integer From, Integer To, Integer Count);
  // Stops at the frame shown; OnStop follows when it was playing.
  void Stop();
  // Shows the frame without playing.
  void Seek(Integer Frame);
  Integer Repetitions() const { return FRepetitions; }
  void SetRepetitions(Integer Value) { FRepetitions = Value < 0 ? 0 : Value; }

  // The next frame now, as the timer gives it (tests step without waiting).
  void Step();

  TNotifyEvent OnStart;
  TNotifyEvent OnStop;

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TTimer> FTimer;
  TCommonAVI FCommonAVI = aviNone;
  bool FActive = false;
  Integer FFrame = 0;
  Integer FFrom = 0;
  Integer FTo = 0;
  Integer FRepetitions = 0;
  Integer FRoundsLeft = 0;  // 0 for ever
};
