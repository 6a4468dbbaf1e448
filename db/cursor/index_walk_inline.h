// The questions TIndexWalk answers at every step, defined where the cursor and the index page are complete so
// that the positioning operations that ask them on each record take them in line. Included by the cursor's
// sources that call them (after data_cursor.h).
#pragma once

#include "db/cursor/data_cursor.h"
#include "db/cursor/index_walk.h"
#include "db/storage/index_page.h"

inline bool TIndexWalk::HasPageEntry() const {
  return FCursor.CurrentPage != nullptr && FCursor.EntryIndex >= 1 &&
         FCursor.EntryIndex <= FCursor.CurrentPage->GetEntryCount();
}

inline const Byte* TIndexWalk::CurrentEntryKey() const { return FCursor.CurrentPage->GetEntry(FCursor.EntryIndex); }

inline bool TIndexWalk::UsingKeyList() const {
  return !FCursor.IsPhysicalOrder() && !FCursor.FilteredKeyList.empty() &&
         FCursor.FilterKeyIndex == FCursor.ActiveIndex;
}

inline bool TIndexWalk::KeyListDeferred() const {
  return FCursor.FKeyListDeferred && FCursor.FilterActive && !FCursor.RangeActive && !FCursor.IsPhysicalOrder() &&
         FCursor.FilterKeyIndex == FCursor.ActiveIndex;
}
