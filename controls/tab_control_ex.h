// TTabControlEx and TPageControlEx, the platform's tab and page controls with tabs on any of the four sides
// and owner-drawn tabs: with OwnerDraw each tab is filled with the canvas brush and then drawn by OnDrawTab,
// or gets its text at its top-left when no handler is set. Main thread only.
#pragma once

#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/owner_draw.h"
#include "platform/vcl/std_lists.h"

enum TTabPositionEx { tpeTop, tpeBottom, tpeLeft, tpeRight };

// The platform's tab side for a side of these controls.
TTabPosition PlatformTabPosition(TTabPositionEx Value);

class TTabControlEx : public TTabControl {
 public:
  explicit TTabControlEx(TComponent* AOwner) : TTabControl(AOwner) {}
  AnsiString ClassName() const override { return "TTabControlEx"; }

  TTabPositionEx TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPositionEx Value);

  // Draws tab Index (among those shown) into Rect of the control's Canvas; State has odSelected for the
  // chosen tab.
  TDrawItemEvent OnDrawTab;

 protected:
  // Fills Rect with the canvas brush, then OnDrawTab, or the tab's text at (Rect.Left + 2, Rect.Top + 2).
  virtual void DrawTabItem(Integer Index, const TRect& Rect, TOwnerDrawState State);
  void DrawTab(Integer TabIndex, const TRect& Rect, bool Active) override;

 private:
  TTabPositionEx FTabPosition = tpeTop;
};

class TPageControlEx : public TPageControl {
 public:
  explicit TPageControlEx(TComponent* AOwner) : TPageControl(AOwner) {}
  AnsiString ClassName() const override { return "TPageControlEx"; }

  TTabPositionEx TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPositionEx Value);

  // Draws tab Index (among those shown) into Rect of the control's Canvas; State has odSelected for the
  // chosen tab.
  TDrawItemEvent OnDrawTab;

 protected:
  // As TTabControlEx's; the text is the caption of the page whose tab it is.
  virtual void DrawTabItem(Integer Index, const TRect& Rect, TOwnerDrawState State);
  void DrawTab(Integer TabIndex, const TRect& Rect, bool Active) override;

 private:
  TTabPositionEx FTabPosition = tpeTop;
};
