// TJvItemsPanel: a column of items of equal height, each drawn as a button with its text; a click on an item
// fires OnItemClick with its index. Item i covers the rows i * ItemHeight to (i + 1) * ItemHeight - 1 from the
// panel's top, ItemHeight being (height - item count) div item count. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/string_list.h"
#include "platform/vcl/controls.h"

using TJvPanelItemClickEvent = std::function<void(TObject* Sender, Integer ItemIndex)>;

class TJvItemsPanel : public TCustomControl {
 public:
  // 185 x 41, no items, colour clBtnFace.
  explicit TJvItemsPanel(TComponent* AOwner);
  ~TJvItemsPanel() override;
  AnsiString ClassName() const override { return "TJvItemsPanel"; }

  // A change of the items repaints them.
  TStrings* Items() const;
  void SetItems(const TStrings* Value);

  // 0 without items.
  Integer ItemHeight() const;
  // Empty for an index outside the items.
  TRect ItemRect(Integer Index) const;
  // The item at a client point, -1 for none.
  Integer ItemAtPos(const TPoint& P) const;

  TJvPanelItemClickEvent OnItemClick;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 private:
  std::unique_ptr<TStringList> FItems;
  Integer FPressedItem = -1;
};
