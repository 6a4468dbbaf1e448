// TToolBar and its TToolButton: a row of small picture buttons (and any other control placed on the bar)
// laid out left to right in the order they were put there, wrapping to a new row when the bar is too narrow
// (a vertical bar holds one per row). Check buttons stay down; grouped ones let one of their run be down.
// A button may follow an action and open a menu item's command. The bar frees what it holds. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"

class TBasicAction;
class TImageList;
class TMenuItem;
class TPopupMenu;
class TToolBar;
class TToolButtonActionLink;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public TGraphicControl {
 public:
  // 23 x 22; a separator or divider is 8 wide.
  explicit TToolButton(TComponent* AOwner);
  ~TToolButton() override;
  AnsiString ClassName() const override { return "TToolButton"; }

  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle Value);
  // A check button's state. Putting a grouped one down raises the others of its run of grouped check
  // buttons; without AllowAllUp a click on the one down keeps it down.
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  bool Grouped() const { return FGrouped; }
  void SetGrouped(bool Value) { FGrouped = Value; }
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value) { FAllowAllUp = Value; }
  // The picture of the bar's Images (-1: none).
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  // The row ends after this button.
  bool Wrap() const { return FWrap; }
  void SetWrap(bool Value);
  bool Indeterminate() const { return FIndeterminate; }
  void SetIndeterminate(bool Value);
  bool Marked() const { return FMarked; }
  void SetMarked(bool Value);
  // A click runs the item's Click when the button has no OnClick.
  TMenuItem* MenuItem() const { return FMenuItem; }
  void SetMenuItem(TMenuItem* Value) { FMenuItem = Value; }
  // The menu a tbsDropDown button's arrow opens below the button.
  TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* Value) { FDropdownMenu = Value; }
  // Caption, hint, enabled, visible, picture and (check buttons) Down follow the action.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);

  // Inside its one-pixel frame.
  TRect CaptionRoom() const override;

  TToolBar* ToolBar() const;
  // The place in its bar's order (-1 on none).
  Integer Index() const;

  // A check button changes Down first; then OnClick, else the action, else the menu item. Separators and
  // disabled buttons do nothing.
  void Click() override;
  void CMMouseEnter() override;
  void CMMouseLeave() override;
  bool BlankButton() const override;

 protected:
  void Paint() override;

 private:
  friend class TToolButtonActionLink;
  void GroupDown();

  TToolButtonStyle FStyle = tbsButton;
  bool FDown = false;
  bool FGrouped = false;
  bool FAllowAllUp = false;
  Integer FImageIndex = -1;
  bool FWrap = false;
  bool FIndeterminate = false;
  bool FMarked = false;
  bool FHot = false;
  TMenuItem* FMenuItem = nullptr;
  TPopupMenu* FDropdownMenu = nullptr;
  std::unique_ptr<TToolButtonActionLink> FActionLink;
};

class TToolBar : public TCustomControl {
 public:
  // Aligned to the top, 29 high, buttons 23 x 22, flat off, colour clBtnFace, wrapping on.
  explicit TToolBar(TComponent* AOwner);
  ~TToolBar() override;
  AnsiString ClassName() const override { return "TToolBar"; }

  Integer ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(Integer Value);
  Integer ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(Integer Value);
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  // Captions under the pictures (beside them with List).
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool Value);
  bool List() const { return FList; }
  void SetList(bool Value);
  bool Wrapable() const { return FWrapable; }
  void SetWrapable(bool Value);
  Integer Indent() const { return FIndent; }
  void SetIndent(Integer Value);

  // The tool buttons, in the bar's order.
  Integer ButtonCount() const;
  TToolButton* Buttons(Integer Index) const;
  // Every control on the bar in its order.
  const std::vector<TControl*>& OrderedControls() const { return FOrder; }

 protected:
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void Paint() override;

 private:
  void SyncOrder();

  Integer FButtonWidth = 23;
  Integer FButtonHeight = 22;
  TImageList* FImages = nullptr;
  bool FFlat = false;
  bool FShowCaptions = false;
  bool FList = false;
  bool FWrapable = true;
  Integer FIndent = 0;
  std::vector<TControl*> FOrder;
};
