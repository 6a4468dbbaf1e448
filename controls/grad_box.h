// TGradBox, a painted box filled with a colour gradient in GradStep + 1 steps, the background of the main
// menu and the settings screens. Main thread only.
#pragma once

#include <vector>

#include "platform/vcl/controls.h"

enum TGradDirection { gdHorizontal, gdVertical };

// One band of the gradient: Size pixels of Colour starting Start pixels from the top (or the left).
struct TGradBand {
  Integer Start = 0;
  Integer Size = 0;
  TColor Colour = clBlack;
};

// The bands that fill Extent pixels from StartColor to EndColor in Steps + 1 steps: Steps + 2 bands of
// round(Extent / (Steps + 1)) pixels (at least 1), band i of each of red, green and blue
// start + round((end - start) / (Steps + 1) * i), so that the last one has EndColor; bands may run past the
// extent, and when they end short of it one more band of EndColor fills the rest. System colours count as
// their RGB values.
std::vector<TGradBand> GradientBands(TColor StartColor, TColor EndColor, Integer Steps, Integer Extent);

class TGradBox : public TGraphicControl {
 public:
  // 128 x 128, white to black from top to bottom in 129 steps (GradStep 128).
  explicit TGradBox(TComponent* AOwner);
  AnsiString ClassName() const override { return "TGradBox"; }

  // Setting StartColor, EndColor or GradStep repaints and fires OnChange even for the same value; Direction
  // only when it changed.
  TColor StartColor() const { return FStartColor; }
  void SetStartColor(TColor Value);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor Value);
  // The number of colour steps less one.
  Byte GradStep() const { return FGradStep; }
  void SetGradStep(Byte Value);
  // gdVertical changes colour from top to bottom, gdHorizontal from left to right.
  TGradDirection Direction() const { return FDirection; }
  void SetDirection(TGradDirection Value);

  TNotifyEvent OnChange;

 protected:
  void Paint() override;

 private:
  void Changed();

  TColor FStartColor = clWhite;
  TColor FEndColor = clBlack;
  Byte FGradStep = 128;
  TGradDirection FDirection = gdVertical;
};
