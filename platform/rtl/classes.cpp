/*
 * Keeps the links of a component tree consistent in both directions while components join, leave,
 * load and are freed. Ownership runs through the owner's list and the child's back pointer, which
 * InsertComponent and RemoveComponent change together; free notifications are a second, mutual
 * link between components. The destructor cuts the free notifications first, then frees the
 * children, then leaves its own owner. Loading is a bracket: BeginLoading marks the tree from the
 * top down, EndLoading finishes it children first.
 */
#include "platform/rtl/classes.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName());
}

// The end of the road when no override of Assign or AssignTo took the pair. An override that
// doesn't know Dest can call this to raise the usual error.
void TPersistent::AssignTo(TPersistent* Dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + Dest->ClassName());
}

TComponent::TComponent(TComponent* AOwner) {
  // FName is still empty here, so the duplicate check can't refuse; a name clash shows up later,
  // in SetName.
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  FDestroying = true;
  // Those watching this component forget it before it goes.
  std::vector<TComponent*> watchers;
  // With the list moved out, a watcher that calls RemoveFreeNotification from its handler changes
  // the emptied member and not the list being walked.
  watchers.swap(FFreeNotifies);
  for (TComponent* watcher : watchers) {
    watcher->Remove(this);
    watcher->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) {
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  }
  return FComponents[Index];
}

int TComponent::ComponentIndex() const {
  if (FOwner == nullptr) return -1;
  const auto& list = FOwner->FComponents;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::SetName(const AnsiString& NewName) {
  // A change of case alone, such as Edit1 to EDIT1, can't create a duplicate and skips the search.
  if (SameText(NewName, FName)) {
    FName = NewName;
    return;
  }
  if (!NewName.empty() && FOwner != nullptr) {
    TComponent* other = FOwner->FindComponent(NewName);
    if (other != nullptr && other != this) {
      throw EComponentError("A component named " + NewName + " already exists");
    }
  }
  FName = NewName;
}

TComponent* TComponent::FindComponent(const AnsiString& AName) const {
  // Several components may be unnamed, so an empty name identifies none of them.
  if (AName.empty()) return nullptr;
  for (TComponent* component : FComponents) {
    if (SameText(component->FName, AName)) return component;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Leaving first keeps the component in one list at a time. Inserting it again into the same
  // owner therefore moves it to the end, and the name check below doesn't meet the component
  // itself.
  if (AComponent->FOwner != nullptr) AComponent->FOwner->RemoveComponent(AComponent);
  if (!AComponent->FName.empty()) {
    TComponent* other = FindComponent(AComponent->FName);
    if (other != nullptr) {
      throw EComponentError("A component named " + AComponent->FName + " already exists");
    }
  }
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  const auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it == FComponents.end()) return;
  FComponents.erase(it);
  // The list no longer holds the component, but its Owner() still answers during this call.
  Notification(AComponent, opRemove);
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // The last entry is read anew each turn, since freeing one child may free or remove others.
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    // The child's destructor removes it from this list.
    delete last;
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
  }
  // Registered on both sides, so whichever of the two is freed first can take itself out of the
  // other's list.
  if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
      AComponent->FFreeNotifies.end()) {
    AComponent->FFreeNotifies.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  Remove(AComponent);
  AComponent->Remove(this);
}

void TComponent::Notification(TComponent* /*AComponent*/, TOperation /*Operation*/) {}

void TComponent::Remove(TComponent* AComponent) {
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
}

TComponentState TComponent::ComponentState() const {
  TComponentState state = FState;
  if (FDestroying) state.Include(csDestroying);
  return state;
}

void TComponent::BeginLoading() {
  FState.Include(csLoading);
  for (TComponent* component : FComponents) component->BeginLoading();
}

void TComponent::EndLoading() {
  // A Loaded that frees or adds components must not upset the walk: take the list as it stands.
  const std::vector<TComponent*> children = FComponents;
  for (TComponent* component : children) {
    // Compares pointers without following them, so a child freed by an earlier Loaded is skipped
    // and not touched.
    if (std::find(FComponents.begin(), FComponents.end(), component) == FComponents.end()) continue;
    // A child inserted after BeginLoading may lack the mark; it then gets no Loaded call.
    if (component->FState.Contains(csLoading)) component->EndLoading();
  }
  Loaded();
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value) {
    FState.Include(csDesigning);
  } else {
    FState.Exclude(csDesigning);
  }
  if (!SetChildren) return;
  for (TComponent* component : FComponents) component->SetDesigning(Value, true);
}

void TComponent::Loaded() { FState.Exclude(csLoading); }

void IgnoreHandledException(TObject* /*Sender*/) {}

THandleExceptionProc ApplicationHandleException = &IgnoreHandledException;
