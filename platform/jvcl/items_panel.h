// TJvItemsPanel: a column (or, across, a row) of items of equal size, each drawn as a button with its text; a
// click on an item fires OnItemClick with its index. In a column item i covers the rows i * ItemHeight to
// (i + 1) * ItemHeight - 1 from the panel's top, ItemHeight being (height - item count) div item count; in a
// row the same holds of the columns from the left. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/string_list.h"
#include "platform/vcl/controls.h"

enum TJvItemsOrientation { ioVertical, ioHorizontal };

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

  TJvItemsOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TJvItemsOrientation Value);

  // The size of an item along the panel (its height in a column, its width in a row); 0 without items.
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
  TJvItemsOrientation FOrientation = ioVertical;
};
