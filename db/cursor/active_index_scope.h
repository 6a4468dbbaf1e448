// TActiveIndexScope: makes another index of a cursor active for a while (or only guards the active one) and
// puts the cursor's own back when the scope ends, with the filter-active flag that choosing physical order
// would have set. Used by the filter evaluation and the optimizer, on the cursor's own thread.
#pragma once

#include "db/cursor/data_cursor.h"

class TActiveIndexScope {
 public:
  explicit TActiveIndexScope(TDataCursor& Cursor)
      : FCursor(Cursor), FSlot(Cursor.ActiveIndex), FFlag(Cursor.FilterActive) {}
  TActiveIndexScope(TDataCursor& Cursor, Byte Slot) : TActiveIndexScope(Cursor) {
    if (Slot != FSlot) FCursor.SelectIndex(Slot);
  }
  ~TActiveIndexScope() {
    if (FCursor.ActiveIndex != FSlot) FCursor.SelectIndex(FSlot);
    FCursor.FilterActive = FFlag;
  }
  TActiveIndexScope(const TActiveIndexScope&) = delete;
  TActiveIndexScope& operator=(const TActiveIndexScope&) = delete;

 private:
  TDataCursor& FCursor;
  Byte FSlot;
  bool FFlag;
};
