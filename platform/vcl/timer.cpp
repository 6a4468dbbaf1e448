/*
 * Runs OnTimer from a QTimer's timeouts. The constructor and both setters end in UpdateTimer,
 * which stops the count and starts it again only when enabled with an interval above zero.
 */
#include "platform/vcl/timer.h"

#include <QTimer>

#include <algorithm>

#include "platform/vcl/application.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(std::make_unique<QTimer>()) {
  QObject::connect(FTimer.get(), &QTimer::timeout, [this]() {
    try {
      Timer();
    } catch (...) {
      Application->HandleException(this);
    }
  });
  UpdateTimer();
}

TTimer::~TTimer() { FTimer->stop(); }

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

bool TTimer::Running() const { return FTimer->isActive(); }

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

void TTimer::UpdateTimer() {
  FTimer->stop();
  // QTimer takes a signed int, so a longer interval is capped at 0x7FFFFFFF instead of turning
  // negative.
  if (FEnabled && FInterval > 0) FTimer->start(static_cast<int>(std::min<Cardinal>(FInterval, 0x7FFFFFFF)));
}
