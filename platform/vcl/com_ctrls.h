// Tabs and pages: TTabControl (a row of tabs over one area whose controls the program changes itself) and
// TPageControl with its TTabSheet pages (each page a container of its own; only the active one shows). A
// choice of tab by the person asks OnChanging first and fires OnChange after; setting TabIndex or ActivePage
// in code fires neither. A page control frees its pages with itself, as any control frees what it parents.
// The status bar and the tool bar come with this header. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/string_list.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/tool_bar.h"

class QTabBar;
class TCanvas;
class TImageList;
class TPageControl;
class TTabBarWidget;
class TTabStrings;

enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };

class TCustomTabControl;
// AllowChange starts true; clearing it keeps the present tab.
using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;
// Draws tab TabIndex (among the tabs shown) into Rect of the control's Canvas when OwnerDraw is on.
using TDrawTabEvent =
    std::function<void(TCustomTabControl* Control, Integer TabIndex, const TRect& Rect, bool Active)>;

// What the tab and the page control share: the row of tabs, its place and look, and the area below it.
class TCustomTabControl : public TWinControl {
 public:
  ~TCustomTabControl() override;
  AnsiString ClassName() const override { return "TCustomTabControl"; }

  TTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition Value);
  TTabStyle Style() const { return FStyle; }
  void SetStyle(TTabStyle Value);
  // The tabs are drawn by DrawTab (OnDrawTab) over a plain face.
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool Value);
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool Value) { FHotTrack = Value; }
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value) { FMultiLine = Value; }
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* Value);
  // The canvas owner drawing paints tabs on.
  TCanvas* Canvas() const { return FCanvas.get(); }

  // The area below the tabs (inside the frame) in client coordinates; aligned controls share it.
  TRect DisplayRect() const;
  // The tab (among those shown) under the client point, -1 when none.
  Integer IndexOfTabAt(Integer X, Integer Y) const;
  // The rectangle of tab Index (among those shown) in client coordinates; empty for a bad index.
  TRect TabRect(Integer Index) const;

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  TDrawTabEvent OnDrawTab;

  // The platform's own access: the row of tabs.
  QTabBar* TabBar() const;

 protected:
  explicit TCustomTabControl(TComponent* AOwner);
  // OnChanging's answer.
  virtual bool CanChange();
  virtual void Change();
  // Fires OnDrawTab, or fills Rect when it is unset.
  virtual void DrawTab(Integer TabIndex, const TRect& Rect, bool Active);
  // The person chose the tab at BarIndex (an index of the row, hidden tabs counted).
  virtual void TabChosen(Integer BarIndex) = 0;

  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void AdjustClientRect(TRect& Rect) const override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  bool PaintWidget() override;
  void CMFontChanged() override;

  // Row indexes and the indexes of the tabs shown.
  Integer VisibleIndexOf(Integer BarIndex) const;
  Integer BarIndexOf(Integer VisibleIndex) const;
  // Places the row after its tabs or the control's size changed.
  void PlaceTabBar();
  void SetBarIndex(Integer BarIndex);
  // The picture of Images the tab at BarIndex shows (-1: none).
  virtual Integer ImageIndexOfTab(Integer BarIndex) const;
  void RefreshTabIcons();

 private:
  friend class TTabBarWidget;
  void PaintOwnerTabs();
  Integer BarThickness() const;

  TTabBarWidget* FTabBar = nullptr;
  std::unique_ptr<TCanvas> FCanvas;
  TTabPosition FTabPosition = tpTop;
  TTabStyle FStyle = tsTabs;
  bool FOwnerDraw = false;
  bool FHotTrack = false;
  bool FMultiLine = false;
  TImageList* FImages = nullptr;
};

// A row of tabs: Tabs holds their captions, TabIndex the one chosen (-1 when there are none).
class TTabControl : public TCustomTabControl {
 public:
  // 289 x 193.
  explicit TTabControl(TComponent* AOwner);
  ~TTabControl() override;
  AnsiString ClassName() const override { return "TTabControl"; }

  // Adding the first tab chooses it; taking tabs away keeps TabIndex inside the row.
  TStrings* Tabs() const;
  void SetTabs(const TStrings* Value);
  Integer TabIndex() const { return FTabIndex; }
  // -1 or an index of Tabs; any other value is ignored. No event fires.
  void SetTabIndex(Integer Value);

 protected:
  void TabChosen(Integer BarIndex) override;

 private:
  friend class TTabStrings;
  void TabsChanged();

  std::unique_ptr<TTabStrings> FTabs;
  Integer FTabIndex = -1;
};

class TTabSheet : public TWinControl {
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  AnsiString ClassName() const override { return "TTabSheet"; }

  TPageControl* PageControl() const { return FPageControl; }
  // Puts the page last on Value (or on none); the same as SetParent(Value).
  void SetPageControl(TPageControl* Value);
  // The place among the pages (-1 on none); setting it moves the page and its tab.
  Integer PageIndex() const;
  void SetPageIndex(Integer Value);
  // The tab's place among the tabs shown (-1 when hidden or on no page control).
  Integer TabIndex() const;
  // A hidden tab leaves its page where it is: an active page stays active.
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  bool Highlighted() const { return FHighlighted; }
  void SetHighlighted(bool Value) { FHighlighted = Value; }

  // A tab sheet's parent is always its page control (or nothing).
  void SetParent(TWinControl* AParent) override;
  void CMTextChanged() override;

  // The page became (stopped being) the active one.
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

 private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
  Integer FImageIndex = -1;
  bool FHighlighted = false;
};

class TPageControl : public TCustomTabControl {
 public:
  // 289 x 193.
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  AnsiString ClassName() const override { return "TPageControl"; }

  Integer PageCount() const { return static_cast<Integer>(FPages.size()); }
  // REQUIRES: 0 <= Index < PageCount(), else EListError.
  TTabSheet* Pages(Integer Index) const;
  // The page shown. The first page added becomes active; when the active page goes, the next one (else the
  // one before) takes over. Setting a page of another control, or nullptr, shows none. No event fires.
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* Value);
  Integer ActivePageIndex() const;
  // -1 shows none; an index outside the pages is ignored.
  void SetActivePageIndex(Integer Value);
  // The active page's tab among those shown (-1 when it has none).
  Integer TabIndex() const;

  // The page after (before) CurPage in order, wrapping round; with CheckTabVisible only pages whose tab
  // shows. nullptr when there is none other.
  TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const;
  // As the person's move to the next tab: asks OnChanging, moves to the next page and fires OnChange.
  void SelectNextPage(bool GoForward, bool CheckTabVisible = true);

 protected:
  void TabChosen(Integer BarIndex) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  Integer ImageIndexOfTab(Integer BarIndex) const override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void MovePage(TTabSheet* Page, Integer NewIndex);
  void UpdateTab(TTabSheet* Page);
  // Makes Value the page shown; events come from the callers.
  void ChangeActivePage(TTabSheet* Value);

  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
};
