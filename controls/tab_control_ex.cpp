#include "controls/tab_control_ex.h"

#include "platform/vcl/canvas.h"

namespace {

// What both controls do with a tab: the fill, then the handler or the text.
void DrawOneTab(TCustomTabControl* Control, const TDrawItemEvent& Handler, Integer Index, const TRect& Rect,
                TOwnerDrawState State, const AnsiString& Text) {
  TCanvas* canvas = Control->Canvas();
  canvas->FillRect(Rect);
  if (Handler) {
    Handler(Control, Index, Rect, State);
  } else {
    canvas->TextOut(Rect.Left + 2, Rect.Top + 2, Text);
  }
}

}  // namespace

TTabPosition PlatformTabPosition(TTabPositionEx Value) {
  switch (Value) {
    case tpeBottom: return tpBottom;
    case tpeLeft: return tpLeft;
    case tpeRight: return tpRight;
    default: return tpTop;
  }
}

void TTabControlEx::SetTabPosition(TTabPositionEx Value) {
  if (Value == FTabPosition) return;
  FTabPosition = Value;
  TTabControl::SetTabPosition(PlatformTabPosition(Value));
}

void TTabControlEx::DrawTab(Integer TabIndex, const TRect& Rect, bool Active) {
  DrawTabItem(TabIndex, Rect, Active ? TOwnerDrawState{odSelected} : TOwnerDrawState{0});
}

void TTabControlEx::DrawTabItem(Integer Index, const TRect& Rect, TOwnerDrawState State) {
  const AnsiString text = Index >= 0 && Index < Tabs()->Count() ? Tabs()->Strings(Index) : AnsiString();
  DrawOneTab(this, OnDrawTab, Index, Rect, State, text);
}

void TPageControlEx::SetTabPosition(TTabPositionEx Value) {
  if (Value == FTabPosition) return;
  FTabPosition = Value;
  TPageControl::SetTabPosition(PlatformTabPosition(Value));
}

void TPageControlEx::DrawTab(Integer TabIndex, const TRect& Rect, bool Active) {
  DrawTabItem(TabIndex, Rect, Active ? TOwnerDrawState{odSelected} : TOwnerDrawState{0});
}

void TPageControlEx::DrawTabItem(Integer Index, const TRect& Rect, TOwnerDrawState State) {
  AnsiString text;
  for (Integer i = 0, shown = 0; i < PageCount(); ++i) {
    if (!Pages(i)->TabVisible()) continue;
    if (shown++ == Index) {
      text = Pages(i)->Caption();
      break;
    }
  }
  DrawOneTab(this, OnDrawTab, Index, Rect, State, text);
}
