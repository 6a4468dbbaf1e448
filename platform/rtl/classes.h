// TPersistent and TComponent, the roots of the component tree that the data-access layer and the visual layer
// share. A component is owned by at most one owner, which frees it when the owner itself is freed; freeing a
// component first removes it from its owner and tells every component that asked for free notification.
// Components belong to the thread that made them (the main thread in both programs).
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

class TPersistent : public TObject {
 public:
  // Copies the state of the source. The default asks the source to AssignTo this object and, when neither
  // side knows the other, raises EConvertError "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TPersistent* Source);
  // The class name used in that message (the Pascal class name, such as "TFont").
  virtual AnsiString ClassName() const { return "TPersistent"; }

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
};

class TComponent;

// How a text stands in its box (a label's, a field's in a grid).
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TOperation { opInsert, opRemove };

// The states of a component that its setters look at: csLoading while its stored properties are being
// given to it (setters only store, Loaded applies), csDesigning in a form designer, csDestroying while it is
// being freed.
enum TComponentStateItem { csLoading, csDesigning, csDestroying };

class TComponentState {
 public:
  bool Contains(TComponentStateItem Item) const { return (FBits >> static_cast<unsigned>(Item)) & 1u; }
  void Include(TComponentStateItem Item) { FBits |= 1u << static_cast<unsigned>(Item); }
  void Exclude(TComponentStateItem Item) { FBits &= ~(1u << static_cast<unsigned>(Item)); }

 private:
  unsigned FBits = 0;
};

class TComponent : public TPersistent {
 public:
  // REQUIRES: AOwner is a live component or nullptr. The owner takes the new component into its list.
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  AnsiString ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // REQUIRES: 0 <= Index < ComponentCount(), else EListError "List index out of bounds (n)".
  TComponent* Components(int Index) const;
  int ComponentIndex() const;

  const AnsiString& Name() const { return FName; }
  // An empty name or a name no other component of the owner has (without regard to case); a duplicate raises
  // EComponentError "A component named <name> already exists".
  virtual void SetName(const AnsiString& NewName);
  Integer Tag() const { return FTag; }
  void SetTag(Integer Value) { FTag = Value; }

  // The owned component of that name (case ignored), or nullptr.
  TComponent* FindComponent(const AnsiString& AName) const;

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, last first.
  void DestroyComponents();

  // AComponent's Notification(this, opRemove) is called when this component is freed (and the other way).
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  bool Destroying() const { return FDestroying; }

  TComponentState ComponentState() const;
  // Reading a stored form: BeginLoading puts this component and every component it owns into csLoading;
  // the form's properties are then set; EndLoading calls Loaded on each owned component in their order and
  // then on this one. A program builds its forms in code, so this pair stands where the form reader would.
  // A component that stands for another (a placement) passes the marks on.
  virtual void BeginLoading();
  void EndLoading();
  // At design time, for this component and (with SetChildren) the components it owns.
  void SetDesigning(bool Value, bool SetChildren = true);

 protected:
  // The stored properties are all set: csLoading goes. A component that only remembered a value while
  // loading (an Active or a Connected) applies it here, after calling this.
  virtual void Loaded();

  // Called on the owner when a component is inserted or removed, and on every component registered with
  // FreeNotification when the component it watches is freed.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  void Remove(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  AnsiString FName;
  Integer FTag = 0;
  bool FDestroying = false;
  TComponentState FState;
};

// The program's handler of an exception that must not leave the place it was raised in (a filter callback, a
// stream being freed): called from inside the catch block with the object the exception arose in. The
// application object installs its HandleException while it exists; without an application the default
// does nothing, so a library used on its own drops such an exception quietly. A plain pointer, so that it
// holds its default before any constructor runs. Main thread only.
using THandleExceptionProc = void (*)(TObject* Sender);
extern THandleExceptionProc ApplicationHandleException;
// The default: does nothing.
void IgnoreHandledException(TObject* Sender);
