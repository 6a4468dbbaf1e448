// TTimer: a component that fires OnTimer every Interval milliseconds while Enabled, over a QTimer, in the
// main thread's event loop (so a tick never interrupts a handler). An exception from OnTimer goes to the
// default handler and the timer goes on. Main thread only.
#pragma once

#include <memory>

#include "platform/rtl/classes.h"

class QTimer;

class TTimer : public TComponent {
 public:
  // Enabled, 1000 ms.
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  AnsiString ClassName() const override { return "TTimer"; }

  bool Enabled() const { return FEnabled; }
  // Switching on (or setting a new Interval) starts the count from zero.
  void SetEnabled(bool Value);
  Cardinal Interval() const { return FInterval; }
  // 0 stops the ticks while keeping Enabled.
  void SetInterval(Cardinal Value);

  // True while ticks are coming (Enabled and an Interval above 0).
  bool Running() const;
  // One tick now: fires OnTimer as the running timer does (tests tick without waiting).
  void Timer();

  TNotifyEvent OnTimer;

 private:
  void UpdateTimer();

  std::unique_ptr<QTimer> FTimer;
  bool FEnabled = true;
  Cardinal FInterval = 1000;
};
