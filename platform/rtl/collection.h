// TCollection, the runtime's owning list of TCollectionItem objects of one item class, and TOwnedCollection,
// a collection that names the persistent object it belongs to. A collection frees its items; an item freed
// on its own leaves its collection first. Changes are reported through Update, held back between
// BeginUpdate and EndUpdate. Not thread-safe: the thread that owns the collection uses it.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
 public:
  // With a collection the item joins it at once (as the last item). Notify and SetItemName of that
  // collection then run while the item is still being built, so they may only use its TCollectionItem part;
  // TCollection::Add builds the item whole first and is the safe road.
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  AnsiString ClassName() const override { return "TCollectionItem"; }

  TCollection* Collection() const { return FCollection; }
  // Leaves the current collection (if any) and joins Value (if any) as its last item.
  virtual void SetCollection(TCollection* Value);
  // Unique within the collection, in the order the items joined it; -1 outside a collection.
  Integer ID() const { return FID; }
  // The position in the collection; -1 outside one.
  Integer Index() const;
  // Moves the item to Value (clamped to the collection's range).
  virtual void SetIndex(Integer Value);
  AnsiString DisplayName() const { return GetDisplayName(); }
  virtual void SetDisplayName(const AnsiString& Value);

 protected:
  // The class name unless a descendant knows better.
  virtual AnsiString GetDisplayName() const { return ClassName(); }
  // Reports a change of this item (or, with AllItems, of the whole collection) unless updates are held.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  Integer FID = -1;
};

class TCollection : public TPersistent {
 public:
  using TItemClass = std::function<TCollectionItem*(TCollection*)>;

  // ItemClass builds one item of the collection's class outside any collection (it is given nullptr).
  explicit TCollection(TItemClass ItemClass);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  AnsiString ClassName() const override { return "TCollection"; }

  // A new item of the item class at the end (Add) or at Index (Insert; REQUIRES 0 <= Index <= Count()).
  TCollectionItem* Add();
  TCollectionItem* Insert(Integer Index);
  // Frees the item at Index; EListError "List index out of bounds (n)" outside the range.
  void Delete(Integer Index);
  // Frees every item, last first, with one change report.
  void Clear();

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TCollectionItem* Items(Integer Index) const;
  // Items(Index) takes Value's state (Assign).
  void SetItems(Integer Index, const TCollectionItem* Value);
  TCollectionItem* FindItemID(Integer ID) const;

  virtual void BeginUpdate();
  virtual void EndUpdate();
  Integer UpdateCount() const { return FUpdateCount; }

  // From another collection: the items are cleared and rebuilt one by one with Assign. Anything else goes
  // to TPersistent's rule.
  void Assign(const TPersistent* Source) override;

  // The object this collection belongs to; nullptr for a plain collection.
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  // Called after a change (Item is the changed item, nullptr for the whole collection) when no update is
  // held; EndUpdate of the outermost bracket calls Update(nullptr).
  virtual void Update(TCollectionItem* /*Item*/) {}
  // Called as an item joins (cnAdded, after) or leaves (cnExtracting or cnDeleting, before).
  virtual void Notify(TCollectionItem* /*Item*/, TCollectionNotification /*Action*/) {}
  // Gives a new item a name when the collection's kind of items has names.
  virtual void SetItemName(TCollectionItem* /*Item*/) {}
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item, TCollectionNotification Action);

  TItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  Integer FUpdateCount = 0;
  Integer FNextID = 0;
};

// The item class of T for a TCollection constructor: ItemClassOf<TParam>().
template <class T>
TCollection::TItemClass ItemClassOf() {
  return [](TCollection* collection) -> TCollectionItem* { return new T(collection); };
}

class TOwnedCollection : public TCollection {
 public:
  TOwnedCollection(TPersistent* AOwner, TItemClass ItemClass) : TCollection(std::move(ItemClass)), FOwner(AOwner) {}
  AnsiString ClassName() const override { return "TOwnedCollection"; }
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};
