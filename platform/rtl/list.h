// TList, the runtime's growable list of untyped pointers, and the stable sort order the string lists share.
// The list never owns what its pointers point at. A list is not thread-safe: one thread at a time.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

using Pointer = void*;

// Returns < 0, 0 or > 0 as item1 sorts before, with or after item2.
using TListSortCompare = int (*)(Pointer item1, Pointer item2);

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// The order that sorts count items: result[k] is the index of the item that goes to place k. Stable (items
// that compare equal keep their order) and safe with any compare function, even an inconsistent one.
std::vector<Integer> SortedOrder(Integer count, const std::function<int(Integer, Integer)>& compare);

class TList : public TObject {
 public:
  TList() = default;
  ~TList() override;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  // Raises EListError with msg and its "%d" replaced by data.
  [[noreturn]] static void Error(const char* msg, Integer data);

  Integer Add(Pointer item);
  // REQUIRES: 0 <= index <= Count(), else EListError.
  void Insert(Integer index, Pointer item);
  void Delete(Integer index);
  // Deletes the first occurrence of item; its former index, or -1 when absent.
  Integer Remove(Pointer item);
  // Takes the first occurrence of item out of the list; item, or nullptr when absent.
  Pointer Extract(Pointer item);
  Integer IndexOf(Pointer item) const;

  Pointer Items(Integer index) const;
  void SetItems(Integer index, Pointer item);
  Pointer operator[](Integer index) const { return Items(index); }

  Integer Count() const { return static_cast<Integer>(FList.size()); }
  // Growing adds nullptr items; shrinking drops the last ones.
  void SetCount(Integer newCount);
  Integer Capacity() const { return FCapacity; }
  // REQUIRES: newCapacity >= Count(), else EListError (SListCapacityError).
  void SetCapacity(Integer newCapacity);

  virtual void Clear();
  void Exchange(Integer index1, Integer index2);
  void Move(Integer curIndex, Integer newIndex);
  Pointer First() const { return Items(0); }
  Pointer Last() const { return Items(Count() - 1); }
  // Removes every nullptr item.
  void Pack();
  void Sort(TListSortCompare compare);

  // The items as an array (nullptr for an empty list); valid until the list changes.
  Pointer* List() { return FList.empty() ? nullptr : FList.data(); }

 protected:
  // Called after an item enters the list and before one leaves it; descendants that own items act here.
  virtual void Notify(Pointer /*item*/, TListNotification /*action*/) {}

 private:
  void CheckIndex(Integer index) const;

  std::vector<Pointer> FList;
  Integer FCapacity = 0;
};
