/*
 * Implements a pointer list over a vector, with a capacity figure of its own and a Notify hook
 * that reports non-null items as they come and go. Add goes through Insert, and Remove and a
 * shrinking SetCount go through Delete, so those paths share their checks and notifications.
 * Exchange, Move, Pack and Sort rearrange the vector directly and notify nobody. Sort takes its
 * order from SortedOrder, which works on indices alone.
 */
#include "platform/rtl/list.h"
#include "platform/rtl/format.h"

#include <algorithm>
#include <string>

std::vector<Integer> SortedOrder(Integer count, const std::function<int(Integer, Integer)>& compare) {
  // A bottom-up merge sort over an index array. Every step is bounded by the run lengths, so a compare that
  // contradicts itself gives some order but never reads outside the arrays.
  std::vector<Integer> order(count > 0 ? count : 0);
  for (Integer i = 0; i < count; ++i) order[i] = i;
  std::vector<Integer> buffer(order.size());
  // Runs double in length on each pass: five items take passes of width 1, 2 and 4.
  for (size_t width = 1; width < order.size(); width *= 2) {
    for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
      const size_t mid = std::min(lo + width, order.size());
      const size_t hi = std::min(lo + 2 * width, order.size());
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) {
        // Take from the right run only when it sorts strictly before: equal items keep their order.
        if (compare(order[b], order[a]) < 0) {
          buffer[out++] = order[b++];
        } else {
          buffer[out++] = order[a++];
        }
      }
      while (a < mid) buffer[out++] = order[a++];
      while (b < hi) buffer[out++] = order[b++];
    }
    // The runs cover the whole array, so buffer is completely filled by now and becomes the input
    // of the next pass.
    order.swap(buffer);
  }
  return order;
}

// Virtual calls made here reach TList's own Clear and Notify, not a descendant's. A descendant
// that acts on lnDeleted must therefore empty the list in its own destructor.
TList::~TList() { Clear(); }

void TList::Error(const char* msg, Integer data) { throw EListError(Format(msg, {data})); }

void TList::CheckIndex(Integer index) const {
  if (index < 0 || index >= Count()) Error(rtl_msg::SListIndexError, index);
}

Integer TList::Add(Pointer item) {
  const Integer index = Count();
  Insert(index, item);
  return index;
}

void TList::Insert(Integer index, Pointer item) {
  if (index < 0 || index > Count()) Error(rtl_msg::SListIndexError, index);
  // From empty, the capacity grows 0, 4, 13, 24: below 4 it gains 4, after that a quarter plus 8.
  if (Count() == FCapacity) SetCapacity(FCapacity < 4 ? FCapacity + 4 : FCapacity + FCapacity / 4 + 8);
  FList.insert(FList.begin() + index, item);
  if (item != nullptr) Notify(item, lnAdded);
}

void TList::Delete(Integer index) {
  CheckIndex(index);
  Pointer item = FList[index];
  FList.erase(FList.begin() + index);
  // The item is already out of the list when Notify runs, so an override sees the shortened list.
  if (item != nullptr) Notify(item, lnDeleted);
}

Integer TList::Remove(Pointer item) {
  const Integer index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

Pointer TList::Extract(Pointer item) {
  const Integer index = IndexOf(item);
  if (index < 0) return nullptr;
  Pointer found = FList[index];
  FList.erase(FList.begin() + index);
  // lnExtracted rather than lnDeleted lets an override that frees deleted items leave this one to
  // the caller.
  Notify(found, lnExtracted);
  return found;
}

Integer TList::IndexOf(Pointer item) const {
  for (Integer i = 0; i < Count(); ++i) {
    if (FList[i] == item) return i;
  }
  return -1;
}

Pointer TList::Items(Integer index) const {
  CheckIndex(index);
  return FList[index];
}

void TList::SetItems(Integer index, Pointer item) {
  CheckIndex(index);
  Pointer old = FList[index];
  // Storing the same pointer again must not report it as deleted, or an owning override would free
  // an item that stays in the list.
  if (old == item) return;
  FList[index] = item;
  if (old != nullptr) Notify(old, lnDeleted);
  if (item != nullptr) Notify(item, lnAdded);
}

void TList::SetCount(Integer newCount) {
  if (newCount < 0) Error(rtl_msg::SListCountError, newCount);
  if (newCount > FCapacity) SetCapacity(newCount);
  if (newCount > Count()) {
    // The new items are null, so no notification is sent for them.
    FList.resize(newCount, nullptr);
  } else {
    while (Count() > newCount) Delete(Count() - 1);
  }
}

void TList::SetCapacity(Integer newCapacity) {
  if (newCapacity < Count()) Error(rtl_msg::SListCapacityError, newCapacity);
  FCapacity = newCapacity;
  // reserve never reduces the vector's storage, so a smaller capacity changes only FCapacity.
  // Clear asks for the memory back separately.
  FList.reserve(newCapacity);
}

void TList::Clear() {
  SetCount(0);
  SetCapacity(0);
  FList.shrink_to_fit();
}

void TList::Exchange(Integer index1, Integer index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(FList[index1], FList[index2]);
}

void TList::Move(Integer curIndex, Integer newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Pointer item = FList[curIndex];
  FList.erase(FList.begin() + curIndex);
  // newIndex is the item's final place: moving 0 to 2 in a, b, c, d gives b, c, a, d.
  FList.insert(FList.begin() + newIndex, item);
}

void TList::Pack() {
  FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end());
}

void TList::Sort(TListSortCompare compare) {
  if (Count() < 2) return;
  // FList stays unchanged while compare runs, so an exception from it leaves the list as it was.
  const std::vector<Integer> order =
      SortedOrder(Count(), [&](Integer a, Integer b) { return compare(FList[a], FList[b]); });
  std::vector<Pointer> sorted;
  // Reserving FCapacity keeps the storage in step with the reported capacity after the swap.
  sorted.reserve(FCapacity);
  for (Integer index : order) sorted.push_back(FList[index]);
  FList.swap(sorted);
}
