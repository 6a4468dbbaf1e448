/*
 * Runs an owning list whose items point back to their collection, so joining and leaving can start
 * from either end. Both ways meet in InsertItem and RemoveItem, which keep the list, the back
 * pointer and the ID in step and call Notify. Change reports pass a check of FUpdateCount, so
 * Insert, Clear and Assign can hold back the reports of their steps and give one when the
 * outermost bracket closes.
 */
#include "platform/rtl/collection.h"

#include <algorithm>

#include "platform/rtl/format.h"

namespace {

[[noreturn]] void IndexError(Integer index) { throw EListError(Format(rtl_msg::SListIndexError, {index})); }

}  // namespace

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

TCollectionItem::~TCollectionItem() {
  // FCollection is already nullptr when the collection itself deletes the item, so Notify isn't
  // called a second time.
  if (FCollection != nullptr) FCollection->RemoveItem(this, cnExtracting);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  if (FCollection != nullptr) FCollection->RemoveItem(this, cnExtracting);
  if (Value != nullptr) Value->InsertItem(this);
}

Integer TCollectionItem::Index() const {
  if (FCollection == nullptr) return -1;
  const auto& items = FCollection->FItems;
  const auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<Integer>(it - items.begin());
}

void TCollectionItem::SetIndex(Integer Value) {
  const Integer current = Index();
  if (current < 0) return;
  auto& items = FCollection->FItems;
  // Value is the final position, counted after the item is taken out: in A B C D, moving A to 2
  // gives B C D, then B C A D.
  Value = std::clamp<Integer>(Value, 0, static_cast<Integer>(items.size()) - 1);
  if (Value == current) return;
  items.erase(items.begin() + current);
  items.insert(items.begin() + Value, this);
  Changed(true);
}

// Stores nothing here, only reports the change; a descendant with a name of its own keeps the
// text.
void TCollectionItem::SetDisplayName(const AnsiString& /*Value*/) { Changed(false); }

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection != nullptr && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(TItemClass ItemClass) : FItemClass(std::move(ItemClass)) {}

TCollection::~TCollection() {
  FUpdateCount = 1;  // a collection going away reports nothing
  while (!FItems.empty()) {
    TCollectionItem* item = FItems.back();
    // Detaching before the delete makes the action cnDeleting; the item's destructor alone would
    // report cnExtracting.
    RemoveItem(item, cnDeleting);
    delete item;
  }
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = FItemClass(nullptr);
  try {
    item->SetCollection(this);
  } catch (...) {
    // If the item had already joined when the exception came, its destructor takes it out of the
    // list again.
    delete item;
    throw;
  }
  return item;
}

TCollectionItem* TCollection::Insert(Integer Index) {
  // Index equal to Count() is allowed and leaves the new item at the end.
  if (Index < 0 || Index > Count()) IndexError(Index);
  BeginUpdate();
  TCollectionItem* item = nullptr;
  try {
    item = Add();
    item->SetIndex(Index);
  } catch (...) {
    // The bracket is closed on failure too, or the collection would stay silent for good.
    EndUpdate();
    throw;
  }
  EndUpdate();
  return item;
}

void TCollection::Delete(Integer Index) {
  TCollectionItem* item = Items(Index);
  RemoveItem(item, cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  try {
    while (!FItems.empty()) Delete(Count() - 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[Index];
}

void TCollection::SetItems(Integer Index, const TCollectionItem* Value) { Items(Index)->Assign(Value); }

TCollectionItem* TCollection::FindItemID(Integer ID) const {
  for (TCollectionItem* item : FItems) {
    if (item->FID == ID) return item;
  }
  return nullptr;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  // An unmatched call leaves the count at 0 and still reports a change.
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TCollection::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TCollection*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Clearing would destroy the very items to be copied.
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    // FNextID isn't reset by Clear, so the rebuilt items get fresh IDs: a collection that held 0
    // to 2 continues with 3.
    for (TCollectionItem* item : source->FItems) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
  // Back pointer and ID are set by now, so SetItemName and Notify can use Index() and ID().
  SetItemName(Item);
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item, TCollectionNotification Action) {
  Notify(Item, Action);
  // Searched only after Notify, whose handler may have moved entries; during that call the item
  // still had its place and ID.
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
  Item->FID = -1;
  Changed();
}
