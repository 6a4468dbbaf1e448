// TSplitter: a thin bar between an aligned control and the rest of its parent; dragging it resizes that
// control (the one it touches on the side it is aligned to). The new size is worked out while the mouse
// moves and applied when it is released (at once with rsUpdate), never below MinSize unless AutoSnap closes
// the control, never so large that the rest falls below MinSize. Main thread only.
#pragma once

#include <functional>

#include "platform/vcl/controls.h"

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };

// Accept starts true; the handler may change NewSize or refuse the size.
using TCanResizeSplitEvent = std::function<void(TObject* Sender, Integer& NewSize, bool& Accept)>;

class TSplitter : public TGraphicControl {
 public:
  // Aligned left, 3 wide, MinSize 30, AutoSnap on, not bevelled, the split pointer.
  explicit TSplitter(TComponent* AOwner);
  AnsiString ClassName() const override { return "TSplitter"; }

  Integer MinSize() const { return FMinSize; }
  void SetMinSize(Integer Value) { FMinSize = Value; }
  // A drag below MinSize closes the control (size 0) instead of stopping at MinSize.
  bool AutoSnap() const { return FAutoSnap; }
  void SetAutoSnap(bool Value) { FAutoSnap = Value; }
  bool Beveled() const { return FBeveled; }
  void SetBeveled(bool Value);
  TResizeStyle ResizeStyle() const { return FResizeStyle; }
  void SetResizeStyle(TResizeStyle Value) { FResizeStyle = Value; }

  // Fires after a drag changed the control's size.
  TNotifyEvent OnMoved;
  TCanResizeSplitEvent OnCanResize;

 protected:
  // The visible, enabled sibling the splitter touches on its aligned side; nullptr when none.
  TControl* FindControl() const;
  // The control being resized while the left button is down (nullptr otherwise).
  TControl* ResizeControl() const { return FControl; }
  // The size the control gets when the button is released, and the size it had; a size that equals the old
  // one is not applied (an old size of -1 makes any size new).
  Integer NewSize() const { return FNewSize; }
  void SetNewSize(Integer Value) { FNewSize = Value; }
  Integer OldSize() const { return FOldSize; }
  void SetOldSize(Integer Value) { FOldSize = Value; }

  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Resize() override;
  // Fills with Color; a bevelled splitter gets a light and a dark edge along its length.
  void Paint() override;
  // OnCanResize, then the MinSize and AutoSnap rule.
  virtual bool DoCanResize(Integer& NewSize);

 private:
  Integer ControlSize(const TControl* Control) const;
  void CalcSplitSize(Integer X, Integer Y, Integer& NewSize) const;
  void UpdateControlSize();

  Integer FMinSize = 30;
  bool FAutoSnap = true;
  bool FBeveled = false;
  TResizeStyle FResizeStyle = rsPattern;
  TControl* FControl = nullptr;
  TPoint FDownPos;
  Integer FMaxSize = 0;
  Integer FNewSize = 0;
  Integer FOldSize = 0;
};
