/*
 * Runs a control's OnDblClick one system double-click time after it was asked for, unless it is
 * cancelled first. StartDelayedDblClick finds or makes the timer of the owning form or frame,
 * which notes the control in PendingDblClickControl and calls it when the time is up. That pointer
 * and gRunning are shared by all owners, so one control waits at a time and a later request
 * replaces an earlier one.
 */
#include "base/delayed_dbl_click.h"

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timer.h"

TControl* PendingDblClickControl = nullptr;

namespace {

// The delay of one owner. It hears when the pending control goes, so that nothing is left pointing at it.
class TDelayedDblClickTimer : public TTimer {
 public:
  explicit TDelayedDblClickTimer(TComponent* AOwner) : TTimer(AOwner) {
    SetEnabled(false);
    SetName(kDelayedDblClickTimerName);
    OnTimer = [this](TObject*) { Fire(); };
  }
  ~TDelayedDblClickTimer() override {
    if (gRunning == this) gRunning = nullptr;
    // The owner is going, and with it the control that waits here.
    if (PendingDblClickControl != nullptr && PendingDblClickControl == FWatched) PendingDblClickControl = nullptr;
  }

  void Start(TControl* control) {
    // One delay runs at a time: another owner's delay that still runs gives way.
    if (gRunning != nullptr && gRunning != this) gRunning->SetEnabled(false);
    gRunning = this;
    // Asks the control to report its destruction, which Notification needs to clear the pointers
    // in time.
    control->FreeNotification(this);
    FWatched = control;
    SetInterval(GetDoubleClickTime());
    // Switching off and on again restarts the count, so a repeated request waits the full
    // interval.
    SetEnabled(false);
    SetEnabled(true);
    PendingDblClickControl = control;
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TTimer::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == PendingDblClickControl) PendingDblClickControl = nullptr;
    if (AComponent == FWatched) FWatched = nullptr;
  }

 private:
  void Fire() {
    SetEnabled(false);
    if (gRunning == this) gRunning = nullptr;
    TControl* control = PendingDblClickControl;
    // Cleared before the handler runs, so a new delay started inside it is not wiped out
    // afterwards.
    PendingDblClickControl = nullptr;
    if (control != nullptr && control->OnDblClick) control->OnDblClick(control);
  }

  TControl* FWatched = nullptr;
  static TDelayedDblClickTimer* gRunning;
};

TDelayedDblClickTimer* TDelayedDblClickTimer::gRunning = nullptr;

TDelayedDblClickTimer* TimerOf(TComponent* owner) {
  // Reuses the owner's timer, recognised by its type; the owner frees it with its other
  // components.
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    if (auto* timer = dynamic_cast<TDelayedDblClickTimer*>(owner->Components(i))) return timer;
  }
  return new TDelayedDblClickTimer(owner);
}

}  // namespace

void StartDelayedDblClick(TControl* control) {
  if (control == nullptr) return;
  TComponent* owner = control->Owner();
  // With no owner, or one of another kind, nothing starts and a control already waiting stays so.
  if (dynamic_cast<TCustomForm*>(owner) == nullptr && dynamic_cast<TCustomFrame*>(owner) == nullptr) return;
  TimerOf(owner)->Start(control);
}

bool CancelDelayedDblClick(const TControl* control) {
  const bool pending = PendingDblClickControl != nullptr && PendingDblClickControl == control;
  // Drops whichever control waits, even when the result is false. The timer runs on, and Fire then
  // finds nothing to call.
  PendingDblClickControl = nullptr;
  return pending;
}
