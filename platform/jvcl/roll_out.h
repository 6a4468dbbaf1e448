// TJvRollOut: a panel under a button bar that rolls up to the bar and out again. A click on the bar (or
// Collapse, Expand, SetCollapsed) rolls it; it rolls out to the height it had when it rolled up, and a height
// set while it is rolled up is the height it rolls out to. Its aligned children share the part under the
// bar. The image list it draws from is not owned. Main thread only.
#pragma once

#include "platform/vcl/controls.h"

class TImageList;

class TJvRollOut : public TCustomControl {
 public:
  // 145 x 170, a bar 20 pixels high, rolled out, colour clBtnFace.
  explicit TJvRollOut(TComponent* AOwner);
  ~TJvRollOut() override;
  AnsiString ClassName() const override { return "TJvRollOut"; }

  // The bar's height; a rolled-up roll-out takes it as its height. Below 0 counts as 0.
  Integer ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(Integer Value);

  bool Collapsed() const { return FCollapsed; }
  void SetCollapsed(bool Value);
  void Collapse() { SetCollapsed(true); }
  void Expand() { SetCollapsed(false); }
  // The height it has rolled out: its height now, or the one it rolls out to.
  Integer ExpandedHeight() const { return FCollapsed ? FExpandedHeight : Height(); }

  // A picture of Images at the left of the bar, before the caption (-1: none).
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* Value);
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);

  // The bar, in client coordinates.
  TRect ButtonRect() const { return Rect(0, 0, Width(), FButtonHeight); }

  static constexpr Integer kCaptionMargin = 4;

 protected:
  void Paint() override;
  void AdjustClientRect(TRect& Rect) const override;
  bool CanResize(Integer& NewWidth, Integer& NewHeight) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  Integer FButtonHeight = 20;
  bool FCollapsed = false;
  Integer FExpandedHeight = 0;
  bool FRolling = false;
  bool FBarPressed = false;
  TImageList* FImages = nullptr;
  Integer FImageIndex = -1;
};
