/*
 * Holds the strings and objects of a list control and reports changes to the owning control. Add,
 * AddObject and Insert end in InsertObject, so an insertion is checked and reported in one place.
 * Each report follows the change to FItems, so an owner that reads the list back sees its new
 * state. The two functions at the end compute where a control's ItemIndex goes after such a
 * report.
 */
#include "platform/vcl/item_strings.h"

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

void TItemStrings::CheckIndex(Integer Index, bool AllowEnd) const {
  // With 3 items, 0..2 can be read or deleted, while an insertion may also use 3, the place after
  // the last.
  const Integer last = AllowEnd ? Count() : Count() - 1;
  if (Index < 0 || Index > last) throw EStringListError(Format(rtl_msg::SListIndexError, {Index}));
}

AnsiString TItemStrings::Strings(Integer Index) const {
  CheckIndex(Index, false);
  return FItems[static_cast<size_t>(Index)].first;
}

void TItemStrings::Put(Integer Index, const AnsiString& S) {
  CheckIndex(Index, false);
  FItems[static_cast<size_t>(Index)].first = S;
  FOwner->ItemChanged(Index);
}

TObject* TItemStrings::Objects(Integer Index) const {
  CheckIndex(Index, false);
  return FItems[static_cast<size_t>(Index)].second;
}

void TItemStrings::PutObject(Integer Index, TObject* AObject) {
  CheckIndex(Index, false);
  // The owner is not told, as its ItemChanged stands for a new string.
  FItems[static_cast<size_t>(Index)].second = AObject;
}

Integer TItemStrings::SortedPlace(const AnsiString& S) const {
  // After the items that sort equal, as a list that keeps itself sorted adds a duplicate.
  Integer place = 0;
  while (place < Count() && AnsiCompareText(FItems[static_cast<size_t>(place)].first, S) <= 0) ++place;
  // The scan stops at the first greater item, so it relies on the items being in order. Adding
  // "pear" to "apple", "Pear", "plum" gives 2.
  return place;
}

Integer TItemStrings::Add(const AnsiString& S) { return AddObject(S, nullptr); }

Integer TItemStrings::AddObject(const AnsiString& S, TObject* AObject) {
  const Integer index = FSorted ? SortedPlace(S) : Count();
  InsertObject(index, S, AObject);
  return index;
}

void TItemStrings::Insert(Integer Index, const AnsiString& S) { InsertObject(Index, S, nullptr); }

void TItemStrings::InsertObject(Integer Index, const AnsiString& S, TObject* AObject) {
  CheckIndex(Index, true);
  FItems.insert(FItems.begin() + Index, {S, AObject});
  FOwner->ItemInserted(Index);
}

void TItemStrings::Delete(Integer Index) {
  CheckIndex(Index, false);
  FItems.erase(FItems.begin() + Index);
  FOwner->ItemDeleted(Index);
}

void TItemStrings::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  FOwner->ItemsCleared();
}

void TItemStrings::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  if (!Value || FItems.empty()) return;
  // The copy must be taken before Clear, and FSorted set before AddObject, which reads it to
  // choose the place. The owner hears one ItemsCleared, then an ItemInserted for each item. Items
  // that compare equal keep their order.
  auto items = FItems;
  Clear();
  for (const auto& item : items) AddObject(item.first, item.second);
}

Integer IndexAfterInsert(Integer ItemIndex, Integer Inserted) {
  // With item 2 chosen, an insertion at 2 gives 3 and one at 3 leaves 2. No choice (-1) stays -1.
  return ItemIndex >= 0 && Inserted <= ItemIndex ? ItemIndex + 1 : ItemIndex;
}

Integer IndexAfterDelete(Integer ItemIndex, Integer Deleted) {
  if (ItemIndex < 0) return ItemIndex;
  if (Deleted == ItemIndex) return -1;
  // With item 2 chosen, deleting 0 gives 1 and deleting 3 leaves 2.
  return Deleted < ItemIndex ? ItemIndex - 1 : ItemIndex;
}
