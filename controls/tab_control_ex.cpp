/*
 * Matches the four sides to the platform's tab positions and finds a tab's text for drawing
 * without a handler.
 */
#include "controls/tab_control_ex.h"

TTabPosition PlatformTabPosition(TTabPositionEx Value) {
  switch (Value) {
    case tpeBottom: return tpBottom;
    case tpeLeft: return tpLeft;
    case tpeRight: return tpRight;
    default: return tpTop;
  }
}

AnsiString TTabControlEx::TabText(Integer Index) const {
  return Index >= 0 && Index < Tabs()->Count() ? Tabs()->Strings(Index) : AnsiString();
}

AnsiString TPageControlEx::TabText(Integer Index) const {
  // With the second of three pages hidden, Index 1 gives the third page's caption.
  for (Integer i = 0, shown = 0; i < PageCount(); ++i) {
    if (!Pages(i)->TabVisible()) continue;
    if (shown++ == Index) return Pages(i)->Caption();
  }
  return AnsiString();
}
