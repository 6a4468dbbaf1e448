// TTabControlEx and TPageControlEx, the platform's tab and page controls with tabs on any of the four sides
// and owner-drawn tabs: with OwnerDraw each tab is filled with the canvas brush and then drawn by OnDrawTab,
// or gets its text at its top-left when no handler is set. Main thread only.
#pragma once

#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/owner_draw.h"
#include "platform/vcl/std_lists.h"

enum TTabPositionEx { tpeTop, tpeBottom, tpeLeft, tpeRight };

// The platform's tab side for a side of these controls.
TTabPosition PlatformTabPosition(TTabPositionEx Value);

// What the two twins add to their platform control (TTabControl or TPageControl).
template <class TBase>
class TTabSidesEx : public TBase {
 public:
  explicit TTabSidesEx(TComponent* AOwner) : TBase(AOwner) {}

  TTabPositionEx TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPositionEx Value) {
    if (Value == FTabPosition) return;
    FTabPosition = Value;
    TBase::SetTabPosition(PlatformTabPosition(Value));
  }

  // Draws tab Index (among those shown) into Rect of the control's Canvas; State has odSelected for the
  // chosen tab.
  TDrawItemEvent OnDrawTab;

 protected:
  // Fills Rect with the canvas brush, then OnDrawTab, or the tab's text at (Rect.Left + 2, Rect.Top + 2).
  virtual void DrawTabItem(Integer Index, const TRect& Rect, TOwnerDrawState State) {
    TCanvas* canvas = this->Canvas();
    canvas->FillRect(Rect);
    if (OnDrawTab) {
      OnDrawTab(this, Index, Rect, State);
    } else {
      canvas->TextOut(Rect.Left + 2, Rect.Top + 2, TabText(Index));
    }
  }
  // The text of tab Index among those shown.
  virtual AnsiString TabText(Integer Index) const = 0;
  void DrawTab(Integer TabIndex, const TRect& Rect, bool Active) override {
    DrawTabItem(TabIndex, Rect, Active ? TOwnerDrawState{odSelected} : TOwnerDrawState{0});
  }

 private:
  TTabPositionEx FTabPosition = tpeTop;
};

class TTabControlEx : public TTabSidesEx<TTabControl> {
 public:
  explicit TTabControlEx(TComponent* AOwner) : TTabSidesEx(AOwner) {}
  AnsiString ClassName() const override { return "TTabControlEx"; }

 protected:
  AnsiString TabText(Integer Index) const override;
};

class TPageControlEx : public TTabSidesEx<TPageControl> {
 public:
  explicit TPageControlEx(TComponent* AOwner) : TTabSidesEx(AOwner) {}
  AnsiString ClassName() const override { return "TPageControlEx"; }

 protected:
  // The caption of the page whose tab it is.
  AnsiString TabText(Integer Index) const override;
};
