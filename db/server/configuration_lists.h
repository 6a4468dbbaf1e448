// The sorted lists of the server configuration: named objects and user-pattern entries, kept in the order
// of AnsiCompareText with each name once. Used under the configuration's lock only.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "db/server/configuration.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace config_lists {

// Names and texts of the configuration are short strings.
inline AnsiString Short(const AnsiString& Text) { return CutToBytes(Text, 255); }

// Gives the first item not less than Name, which is both the place of a match and the place to
// insert. The binary search relies on the list being sorted by this same comparison, so a name
// must not be changed in place.
template <typename T>
typename TConfigList<T>::iterator LowerBound(TConfigList<T>& List, const AnsiString& Name) {
  return std::lower_bound(List.begin(), List.end(), Name, [](const std::pair<AnsiString, T>& Item,
                                                              const AnsiString& Key) {
    return AnsiCompareText(Item.first, Key) < 0;
  });
}

template <typename T>
inline T* Find(TConfigList<T>& List, const AnsiString& Name) {
  auto it = LowerBound(List, Name);
  // The bound is just a candidate: among "Admin" and "boss" a search for "B" stops at "boss", so
  // equality must be tested.
  if (it == List.end() || AnsiCompareText(it->first, Name) != 0) return nullptr;
  // Points into the list itself; do not keep it across an Insert or Erase.
  return &it->second;
}

template <typename T>
inline const T* Find(const TConfigList<T>& List, const AnsiString& Name) {
  // The cast is sound because the other Find changes nothing, and the result is const again.
  return Find(const_cast<TConfigList<T>&>(List), Name);
}

// Inserts at the sorted place; nullptr when the name is listed already.
template <typename T>
inline T* Insert(TConfigList<T>& List, const AnsiString& Name, T Value) {
  // Cut before the search, so that two names differing only after byte 255 count as one.
  AnsiString name = Short(Name);
  auto it = LowerBound(List, name);
  if (it != List.end() && AnsiCompareText(it->first, name) == 0) return nullptr;
  return &List.insert(it, {name, std::move(Value)})->second;
}

template <typename T>
inline bool Erase(TConfigList<T>& List, const AnsiString& Name) {
  auto it = LowerBound(List, Name);
  if (it == List.end() || AnsiCompareText(it->first, Name) != 0) return false;
  List.erase(it);
  return true;
}

using TEntries = std::vector<TConfigUserRights>;

// Patterns are compared as plain text here; a "*" has no special meaning for the order.
inline TEntries::iterator EntryBound(TEntries& Entries, const AnsiString& Pattern) {
  return std::lower_bound(Entries.begin(), Entries.end(), Pattern,
                          [](const TConfigUserRights& Entry, const AnsiString& Key) {
                            return AnsiCompareText(Entry.Pattern, Key) < 0;
                          });
}

inline TConfigUserRights* FindEntry(TEntries& Entries, const AnsiString& Pattern) {
  auto it = EntryBound(Entries, Pattern);
  if (it == Entries.end() || AnsiCompareText(it->Pattern, Pattern) != 0) return nullptr;
  return &*it;
}

inline const TConfigUserRights* FindEntry(const TEntries& Entries, const AnsiString& Pattern) {
  return FindEntry(const_cast<TEntries&>(Entries), Pattern);
}

// A pattern listed already keeps its rights and gives false: after "Kato", adding "kato" changes
// nothing.
inline bool AddEntry(TEntries& Entries, const AnsiString& Pattern, LongWord Rights) {
  AnsiString pattern = Short(Pattern);
  auto it = EntryBound(Entries, pattern);
  if (it != Entries.end() && AnsiCompareText(it->Pattern, pattern) == 0) return false;
  Entries.insert(it, TConfigUserRights{pattern, Rights});
  return true;
}

}  // namespace config_lists
