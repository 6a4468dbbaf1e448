#include "db/storage/locale_string_list.h"

#include "db/storage/engine_locale.h"

namespace {

int CompareNoCase(LongWord localeID, const AnsiString& s1, const AnsiString& s2, Integer maxLength) {
  return CompareLocaleText(localeID, s1.c_str(), s2.c_str(), true, maxLength);
}

bool IsPrefixItem(const AnsiString& item) { return !item.empty() && item.back() == '*'; }

}  // namespace

TLocaleStringList::TLocaleStringList() {
  SetSorted(true);
  SetDuplicates(dupIgnore);
}

void TLocaleStringList::SetLocaleID(LongWord localeID) {
  if (localeID == FLocaleID) return;
  FLocaleID = localeID;
  Sort();
}

void TLocaleStringList::Sort() {
  // A list that keeps itself sorted would not sort again; the order must follow the current locale.
  const bool sorted = Sorted();
  SetSorted(false);
  CustomSort(CompareLocaleListItems);
  if (sorted) SetSorted(true);
}

int TLocaleStringList::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
  return CompareNoCase(FLocaleID, s1, s2, 0);
}

bool TLocaleStringList::Find(const AnsiString& text, Integer& index) const { return TStringList::Find(text, index); }

int TLocaleStringList::CompareMatch(const AnsiString& item, const AnsiString& text) const {
  if (!IsPrefixItem(item)) return CompareNoCase(FLocaleID, item, text, 0);
  const AnsiString prefix = item.substr(0, item.size() - 1);
  if (prefix.empty()) return 0;  // "*" alone matches every text
  return CompareNoCase(FLocaleID, prefix, text, static_cast<Integer>(prefix.size()));
}

bool TLocaleStringList::FindMatch(const AnsiString& text, Integer& index) const {
  Integer lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const Integer mid = lo + (hi - lo) / 2;
    const int c = CompareMatch(Strings(mid), text);
    if (c == 0) {
      index = mid;
      return true;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  // The list is sorted by whole items, so the halving can pass a prefix item by when other items share its
  // prefix ("ab*", "abc", "abd" for "abz"); look at the prefix items themselves before giving up.
  for (Integer i = 0; i < Count(); ++i) {
    const AnsiString item = Strings(i);
    if (IsPrefixItem(item) && CompareMatch(item, text) == 0) {
      index = i;
      return true;
    }
  }
  index = lo;
  return false;
}

bool TLocaleStringList::FindPrefix(const AnsiString& text, Integer& index, Integer length) const {
  const Integer maxLength = length > 0 ? length : 0;
  Integer lo = index < 0 ? 0 : index, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const Integer mid = lo + (hi - lo) / 2;
    const int c = CompareNoCase(FLocaleID, Strings(mid), text, maxLength);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // Keep halving towards the first item that matches.
      if (c == 0) found = true;
      hi = mid - 1;
    }
  }
  index = lo;
  return found;
}

int CompareLocaleListItems(TStringList* list, Integer index1, Integer index2) {
  const TLocaleStringList* localeList = dynamic_cast<const TLocaleStringList*>(list);
  const LongWord localeID = localeList != nullptr ? localeList->GetLocaleID() : 0;
  return CompareNoCase(localeID, list->Strings(index1), list->Strings(index2), 0);
}

bool SameLocaleLists(LongWord localeID, const TStrings* list1, const TStrings* list2) {
  if (list1 == nullptr || list2 == nullptr) return list1 == list2;
  if (list1->Count() != list2->Count()) return false;
  for (Integer i = 0; i < list1->Count(); ++i) {
    if (CompareNoCase(localeID, list1->Strings(i), list2->Strings(i), 0) != 0) return false;
  }
  return true;
}
