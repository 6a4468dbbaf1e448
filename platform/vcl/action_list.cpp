/*
 * Keeps actions, their lists and the controls that follow them in step. A property setter on an
 * action calls Change, which reaches the registered links, and a control's link copies the new
 * state into the control. In the other direction a click goes through the link to the action's
 * Execute, which updates the action, checks that it is enabled, offers it to the list's handler
 * and then falls back to its own. Links and actions, like actions and lists, point at each other
 * without ownership, so whichever side is destroyed first clears the other's pointer.
 */
#include "platform/vcl/action_list.h"

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/vcl/application.h"

// ---- TActionLink -----------------------------------------------------------------------------------------

TActionLink::~TActionLink() {
  if (FAction != nullptr) {
    auto& clients = FAction->FClients;
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
  }
}

void TActionLink::SetAction(TBasicAction* Value) {
  // Setting the same action again neither registers the link twice nor calls Changed.
  if (Value == FAction) return;
  if (FAction != nullptr) {
    auto& clients = FAction->FClients;
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
  }
  FAction = Value;
  if (FAction != nullptr) {
    // FAction is already set at this point because Changed reads it through Action(). Detaching
    // with nullptr skips Changed, so the client keeps its last state.
    FAction->FClients.push_back(this);
    Changed();
  }
}

bool TActionLink::Execute() { return FAction != nullptr && FAction->Execute(); }

// ---- TBasicAction ----------------------------------------------------------------------------------------

TBasicAction::~TBasicAction() {
  // Clearing the back pointers keeps a link that outlives the action from reaching into the
  // destroyed client list in its own destructor.
  for (TActionLink* link : std::vector<TActionLink*>(FClients)) link->FAction = nullptr;
  FClients.clear();
}

bool TBasicAction::Execute() {
  // The result tells whether a handler was assigned, not whether it succeeded.
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::Change() {
  for (TActionLink* link : std::vector<TActionLink*>(FClients)) {
    // A client's Changed may end other links; only those still registered hear it.
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end()) link->Changed();
  }
}

// ---- TContainedAction ------------------------------------------------------------------------------------

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// Moving between lists fires OnChange on the old list after the removal and on the new one after
// the append. The destructor comes through here with nullptr, so destroying an action also
// notifies its list.
void TContainedAction::SetActionList(TActionList* Value) {
  if (Value == FActionList) return;
  if (FActionList != nullptr) {
    auto& list = FActionList->FActions;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (FActionList->OnChange) FActionList->OnChange(FActionList);
  }
  FActionList = Value;
  if (FActionList != nullptr) {
    FActionList->FActions.push_back(this);
    if (FActionList->OnChange) FActionList->OnChange(FActionList);
  }
}

Integer TContainedAction::Index() const {
  if (FActionList == nullptr) return -1;
  const auto& list = FActionList->FActions;
  return static_cast<Integer>(std::find(list.begin(), list.end(), this) - list.begin());
}

bool TContainedAction::Execute() {
  if (FActionList != nullptr && FActionList->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  if (FActionList != nullptr && FActionList->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

// ---- TCustomAction ---------------------------------------------------------------------------------------

void TCustomAction::SetCaption(const AnsiString& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Change();
}

void TCustomAction::SetChecked(bool Value) {
  if (Value == FChecked) return;
  // FChecked is set before the group is walked, and the others are unchecked with False, which
  // skips this loop, so the recursion ends after one level. If A is checked and B of the same
  // group gets checked, A's clients hear of it first, then B's. Unchecking may leave a group with
  // nothing checked.
  FChecked = Value;
  if (Value && FGroupIndex > 0 && ActionList() != nullptr) {
    for (Integer i = 0; i < ActionList()->ActionCount(); ++i) {
      auto* other = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
      if (other != nullptr && other != this && other->FGroupIndex == FGroupIndex) other->SetChecked(false);
    }
  }
  Change();
}

void TCustomAction::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Change();
}

void TCustomAction::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Change();
}

void TCustomAction::SetHint(const AnsiString& Value) {
  if (Value == FHint) return;
  FHint = Value;
  Change();
}

void TCustomAction::SetImageIndex(Integer Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Change();
}

void TCustomAction::SetShortCut(Word Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  Change();
}

void TCustomAction::SetGroupIndex(Integer Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  // A checked action entering a group takes the group's check for itself.
  if (FChecked) {
    // Without this reset SetChecked(true) would return at once as unchanged and the other actions
    // of the group would keep their check.
    FChecked = false;
    SetChecked(true);
  }
}

bool TCustomAction::Update() {
  if (ActionList() != nullptr && ActionList()->State() != asNormal) return false;
  return TContainedAction::Update();
}

bool TCustomAction::Execute() {
  if (ActionList() != nullptr && ActionList()->State() != asNormal) return false;
  // OnUpdate may change Enabled, so it has to run before the test below.
  Update();
  if (!FEnabled) return false;
  // A checked action flips off only outside a group: with GroupIndex 0 it becomes unchecked, with
  // GroupIndex 3 it stays checked. The flip comes before the handlers, which therefore see the new
  // state.
  if (FAutoCheck && (!FChecked || FGroupIndex == 0)) SetChecked(!FChecked);
  return TContainedAction::Execute();
}

// ---- TActionList -----------------------------------------------------------------------------------------

TActionList::TActionList(TComponent* AOwner) : TComponent(AOwner) {
  FIdle = new TApplicationEvents(this);
  FIdle->OnIdle = [this](TObject*, bool&) { UpdateActions(); };
}

TActionList::~TActionList() {
  // Runs before the base destructor, so actions destroyed later find no list and do not touch this
  // one. OnChange is not fired.
  for (TContainedAction* action : FActions) action->FActionList = nullptr;
  FActions.clear();
}

TContainedAction* TActionList::Actions(Integer Index) const {
  if (Index < 0 || Index >= ActionCount()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  return FActions[static_cast<size_t>(Index)];
}

void TActionList::SetState(TActionListState Value) {
  if (Value == FState) return;
  FState = Value;
  if (Value == asSuspendedEnabled) {
    // Works on a copy because SetEnabled notifies clients, whose reactions may alter the list.
    // Returning to asNormal does not restore the former Enabled values; that is left to the update
    // handlers.
    for (TContainedAction* action : std::vector<TContainedAction*>(FActions)) {
      if (auto* custom = dynamic_cast<TCustomAction*>(action)) custom->SetEnabled(true);
    }
  }
}

bool TActionList::ExecuteAction(TBasicAction* Action) {
  // Stays false without a handler, which sends the caller on to the action's own event.
  bool handled = false;
  if (OnExecute) OnExecute(Action, handled);
  return handled;
}

bool TActionList::UpdateAction(TBasicAction* Action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(Action, handled);
  return handled;
}

void TActionList::UpdateActions() {
  if (FState != asNormal) return;
  // The copy keeps the iteration valid while handlers add or remove actions; the lookup compares
  // pointers only, before the action is used.
  for (TContainedAction* action : std::vector<TContainedAction*>(FActions)) {
    // An update handler may free actions of the list.
    if (std::find(FActions.begin(), FActions.end(), action) != FActions.end()) action->Update();
  }
}

// ---- Controls linked to actions --------------------------------------------------------------------------

namespace {

class TControlActionLink;

// The OnClick a link gives a control that had none; recognised by its type when the link ends.
struct TActionClick {
  TControlActionLink* Link;
  void operator()(TObject* Sender) const;
};

// Owned by the control, so it goes with it.
class TControlActionLink : public TComponent, public TActionLink {
 public:
  explicit TControlActionLink(TControl* Control) : TComponent(Control), FControl(Control) {}
  ~TControlActionLink() override { Unhook(); }
  AnsiString ClassName() const override { return "TControlActionLink"; }

  void Changed() override {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    // A plain TBasicAction has no caption or state to copy, so the control keeps its own while
    // clicks still run the action.
    if (action == nullptr) return;
    FControl->SetCaption(action->Caption());
    FControl->SetEnabled(action->Enabled());
    FControl->SetVisible(action->Visible());
    FControl->SetHint(action->Hint());
  }

  void Hook() {
    if (!FControl->OnClick) FControl->OnClick = TActionClick{this};
  }
  void Unhook() {
    // target matches only the exact type stored by Hook, so a handler the screen assigned later is
    // left in place.
    if (FControl->OnClick.target<TActionClick>() != nullptr) FControl->OnClick = nullptr;
  }

 private:
  TControl* FControl;
};

void TActionClick::operator()(TObject*) const { Link->Execute(); }

// The link is found among the components the control owns, so no separate table is needed.
TControlActionLink* FindLink(const TControl* Control) {
  for (int i = 0; i < Control->ComponentCount(); ++i) {
    if (auto* link = dynamic_cast<TControlActionLink*>(Control->Components(i))) return link;
  }
  return nullptr;
}

}  // namespace

void SetControlAction(TControl* Control, TBasicAction* Action) {
  TControlActionLink* link = FindLink(Control);
  if (Action == nullptr) {
    // Deleting the link unhooks the click and leaves the action's client list; with no link,
    // deleting nullptr does nothing. The control keeps its last caption and state.
    delete link;
    return;
  }
  // Reusing the existing link keeps a control from following two actions at once.
  if (link == nullptr) link = new TControlActionLink(Control);
  link->SetAction(Action);
  link->Hook();
}

TBasicAction* ControlAction(const TControl* Control) {
  const TControlActionLink* link = FindLink(Control);
  // An action destroyed earlier leaves its link on the control with no action, so nullptr can also
  // mean that the link is still there but idle.
  return link == nullptr ? nullptr : link->Action();
}
