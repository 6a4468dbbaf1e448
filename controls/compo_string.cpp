#include "controls/compo_string.h"

#include "base/kana.h"

struct TCompoString::THook {
  TCompoString* Owner = nullptr;  // nullptr once the component has let go
  TImeCommitEvent Previous;       // the control's handler before the component's
};

// What the component puts into the control's OnImeCommit: the reading goes out first, then the commit goes
// on to the handler that was there before.
struct TCompoString::THandler {
  std::shared_ptr<THook> Hook;

  void operator()(TObject* Sender, const AnsiString& Text) const {
    // A handler may free the component or replace this one: work on copies from here on.
    const std::shared_ptr<THook> hook = Hook;
    const TImeCommitEvent previous = hook->Previous;
    TCompoString* owner = hook->Owner;
    if (owner != nullptr && owner->OnCompositionStr) {
      const AnsiString reading = MsImeReading(Text, true);
      if (!reading.empty()) owner->OnCompositionStr(owner, reading);
    }
    if (previous) previous(Sender, Text);
  }
};

TCompoString::~TCompoString() { Unhook(); }

void TCompoString::SetControl(TWinControl* Value) {
  if (Value == FControl) return;
  Unhook();
  if (Value == nullptr || ComponentState().Contains(csDesigning)) return;
  FControl = Value;
  FHook = std::make_shared<THook>();
  FHook->Owner = this;
  FHook->Previous = Value->OnImeCommit;
  Value->OnImeCommit = THandler{FHook};
  Value->FreeNotification(this);
}

void TCompoString::Unhook() {
  if (FControl == nullptr) return;
  // Only the component's own handler is taken out; one chained in after it keeps passing commits on.
  const THandler* installed = FControl->OnImeCommit.target<THandler>();
  if (installed != nullptr && installed->Hook == FHook) FControl->OnImeCommit = FHook->Previous;
  FHook->Owner = nullptr;
  FHook.reset();
  FControl->RemoveFreeNotification(this);
  FControl = nullptr;
}

void TCompoString::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove || AComponent != FControl) return;
  // The control is going and its handler with it.
  FHook->Owner = nullptr;
  FHook.reset();
  FControl = nullptr;
}
