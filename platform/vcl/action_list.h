// Actions: a TAction is one command of a screen (caption, enabled, checked, visible, hint, shortcut) that
// menu items, tool buttons and other controls follow through an action link, and that runs OnExecute when any
// of them is chosen. OnUpdate lets the screen set the state before use; a TActionList gathers the actions of
// a form, updates them when the application is idle and may handle their events itself. An action's owner
// frees it; a link ends when either side goes. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/vcl/controls.h"

class TActionList;
class TApplicationEvents;
class TBasicAction;
class TImageList;

// The client side of an action: told when the action changes, it makes its client follow.
class TActionLink {
 public:
  TActionLink() = default;
  virtual ~TActionLink();
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;

  TBasicAction* Action() const { return FAction; }
  // Registers with Value (and leaves the former action), then calls Changed so the client follows at once.
  void SetAction(TBasicAction* Value);
  // Runs the action; false without one.
  bool Execute();
  // The action's properties changed: the client takes them over.
  virtual void Changed() = 0;

 private:
  friend class TBasicAction;
  TBasicAction* FAction = nullptr;
};

class TBasicAction : public TComponent {
 public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  // Its links let go (their clients keep what they show).
  ~TBasicAction() override;
  AnsiString ClassName() const override { return "TBasicAction"; }

  // Fires OnExecute; true when it was set.
  virtual bool Execute();
  // Fires OnUpdate; true when it was set.
  virtual bool Update();

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  int ClientCount() const { return static_cast<int>(FClients.size()); }

 protected:
  // Tells every client that a property changed.
  void Change();

 private:
  friend class TActionLink;
  std::vector<TActionLink*> FClients;
};

// An action that belongs to an action list (or to none).
class TContainedAction : public TBasicAction {
 public:
  explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
  ~TContainedAction() override;
  AnsiString ClassName() const override { return "TContainedAction"; }

  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* Value);
  const AnsiString& Category() const { return FCategory; }
  void SetCategory(const AnsiString& Value) { FCategory = Value; }
  // The place in its list (-1 without one).
  Integer Index() const;

  // The list's OnExecute (OnUpdate) first; when it leaves the action unhandled, the action's own.
  bool Execute() override;
  bool Update() override;

 private:
  friend class TActionList;
  TActionList* FActionList = nullptr;
  AnsiString FCategory;
};

class TCustomAction : public TContainedAction {
 public:
  explicit TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}
  AnsiString ClassName() const override { return "TCustomAction"; }

  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& Value);
  // Checking an action of a group (GroupIndex > 0) unchecks the others of that group in its list.
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  const AnsiString& Hint() const { return FHint; }
  void SetHint(const AnsiString& Value);
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  Word ShortCut() const { return FShortCut; }
  void SetShortCut(Word Value);
  Integer GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Integer Value);
  // Execute flips Checked first (a checked action of a group stays checked).
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  Integer HelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer Value) { FHelpContext = Value; }

  // Update first; nothing runs (false) when the action is then disabled or its list is suspended.
  bool Execute() override;
  bool Update() override;

 private:
  AnsiString FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  AnsiString FHint;
  Integer FImageIndex = -1;
  Word FShortCut = 0;
  Integer FGroupIndex = 0;
  bool FAutoCheck = false;
  Integer FHelpContext = 0;
};

class TAction : public TCustomAction {
 public:
  explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}
  AnsiString ClassName() const override { return "TAction"; }
};

enum TActionListState { asNormal, asSuspended, asSuspendedEnabled };

// Handled starts false; a handler that sets it keeps the action's own event from running.
using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TActionList : public TComponent {
 public:
  // Updates its actions whenever the application goes idle.
  explicit TActionList(TComponent* AOwner);
  // Its actions stay (their owner frees them) but belong to no list.
  ~TActionList() override;
  AnsiString ClassName() const override { return "TActionList"; }

  Integer ActionCount() const { return static_cast<Integer>(FActions.size()); }
  // REQUIRES: 0 <= Index < ActionCount(), else EListError.
  TContainedAction* Actions(Integer Index) const;
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* Value) { FImages = Value; }
  // asSuspended: nothing executes or updates; asSuspendedEnabled: the same, and every action is enabled.
  TActionListState State() const { return FState; }
  void SetState(TActionListState Value);

  // OnExecute (OnUpdate) for Action; true when the handler said it handled it.
  bool ExecuteAction(TBasicAction* Action);
  bool UpdateAction(TBasicAction* Action);
  // Update on every action, as the idle time does.
  void UpdateActions();

  TActionEvent OnExecute;
  TActionEvent OnUpdate;
  TNotifyEvent OnChange;

 private:
  friend class TContainedAction;
  std::vector<TContainedAction*> FActions;
  TImageList* FImages = nullptr;
  TActionListState FState = asNormal;
  TApplicationEvents* FIdle = nullptr;
};

// Links a control to an action: its Caption, Enabled, Visible and Hint follow the action, and a click runs
// the action unless the control has an OnClick of its own. nullptr ends the link. The link lives as long as
// both do.
void SetControlAction(TControl* Control, TBasicAction* Action);
TBasicAction* ControlAction(const TControl* Control);
