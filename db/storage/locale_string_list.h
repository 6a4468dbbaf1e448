// TLocaleStringList, a sorted list of texts that ignores duplicates and sorts and searches by a locale
// without regard to case (locale 0: plain byte order of upper-cased texts), with two extra searches: items
// ending in "*" that match every text with their prefix, and a search over a number of leading bytes.
// Cursors and filters keep word lists in it; like TStringList, one thread at a time uses a list.
#pragma once

#include "platform/rtl/string_list.h"

class TLocaleStringList : public TStringList {
 public:
  TLocaleStringList();

  LongWord GetLocaleID() const { return FLocaleID; }
  // Sorts the list again by the new locale.
  void SetLocaleID(LongWord localeID);

  // Sorts by CompareLocaleListItems, also while the list keeps itself sorted.
  void Sort();
  // Binary search by the list's comparison: true when found; index is the match or the insertion point.
  bool Find(const AnsiString& text, Integer& index) const;
  // As Find, but an item ending in "*" matches every text that starts with the item before its "*" (in any
  // case); index is the item that matched.
  bool FindMatch(const AnsiString& text, Integer& index) const;
  // Binary search from index (the lower bound) comparing at most length bytes (never half a character; 0 or
  // less compares whole texts): true with index at the first item that matches, else false with index at
  // the insertion point.
  bool FindPrefix(const AnsiString& text, Integer& index, Integer length) const;

 protected:
  int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;

 private:
  // -1, 0 or 1 of item against text; a "*" item over its prefix only.
  int CompareMatch(const AnsiString& item, const AnsiString& text) const;

  LongWord FLocaleID = 0;
};

// CompareLocaleText of the two items with the list's locale (0 for a list of another class), case ignored.
int CompareLocaleListItems(TStringList* list, Integer index1, Integer index2);

// Both missing: true; one missing: false; else the same count and items equal position by position by the
// locale, case ignored.
bool SameLocaleLists(LongWord localeID, const TStrings* list1, const TStrings* list2);
