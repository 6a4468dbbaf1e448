// TPanel: a container that paints its bevels, border and one caption line. The client area its aligned
// children share lies inside the border (BorderStyle bsSingle, a sunken two-pixel frame), the outer bevel,
// BorderWidth and the inner bevel. Main thread only.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using TPanelBevel = TBevelCut;
using TBevelWidth = Integer;
using TBorderWidth = Integer;

class TCustomPanel : public TCustomControl {
 public:
  // 185 x 41, caption centred, outer bevel raised and one pixel wide, no border, colour clBtnFace. Naming
  // the panel sets its caption while the caption still equals the old name (so a new panel shows its name).
  explicit TCustomPanel(TComponent* AOwner);
  AnsiString ClassName() const override { return "TCustomPanel"; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TPanelBevel BevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel Value);
  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel Value);
  TBevelWidth BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(TBevelWidth Value);
  TBorderWidth BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(TBorderWidth Value);
  // bsNone or bsSingle.
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // Inside the bevels and the border, where the caption is painted.
  TRect CaptionRoom() const override;

 protected:
  // Outer bevel, border in Color, inner bevel, the rest filled with Color, then the caption one text line
  // high, centred vertically, placed by Alignment.
  void Paint() override;
  // The outer bevel, the border and the inner bevel; the rectangle inside them.
  TRect PaintBevels();
  void AdjustClientRect(TRect& Rect) const override;
  Integer BorderInset() const override { return FBorderStyle == bsSingle ? 2 : 0; }

 private:
  void Changed();

  TAlignment FAlignment = taCenter;
  TPanelBevel FBevelInner = bvNone;
  TPanelBevel FBevelOuter = bvRaised;
  TBevelWidth FBevelWidth = 1;
  TBorderWidth FBorderWidth = 0;
  TBorderStyle FBorderStyle = bsNone;
};

class TPanel : public TCustomPanel {
 public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
  AnsiString ClassName() const override { return "TPanel"; }
};
