// Gradients: PaintGradient fills a rectangle from one colour to another in a number of steps; TJvGradient is a
// control that shows one behind its siblings, and TJvGradientHeaderPanel a header that holds other controls
// over a gradient and a one-line label. Main thread only.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

enum TJvGradientStyle {
  grHorizontal,  // from the left edge to the right
  grVertical,    // from the top to the bottom
  grPyramid      // from the edges to the centre, in rings of the rectangle's shape
};

// Fills Rect in Steps bands (at least one, and for a horizontal or vertical gradient at most one a pixel);
// band k of n has each of red, green and blue at start + (end - start) * k div (n - 1), so the first band
// has StartColor and the last EndColor.
void PaintGradient(TCanvas* Canvas, const TRect& Rect, TJvGradientStyle Style, TColor StartColor, TColor EndColor,
                   Integer Steps);

class TJvGradient : public TGraphicControl {
 public:
  // Filling its parent's client area (alClient), horizontal, from blue to black in 100 steps.
  explicit TJvGradient(TComponent* AOwner);
  AnsiString ClassName() const override { return "TJvGradient"; }

  TJvGradientStyle Style() const { return FStyle; }
  void SetStyle(TJvGradientStyle Value);
  TColor StartColor() const { return FStartColor; }
  void SetStartColor(TColor Value);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor Value);
  Integer Steps() const { return FSteps; }
  // Below 1 counts as 1.
  void SetSteps(Integer Value);

 protected:
  void Paint() override;

 private:
  TJvGradientStyle FStyle = grHorizontal;
  TColor FStartColor = clBlue;
  TColor FEndColor = clBlack;
  Integer FSteps = 100;
};

class TJvGradientHeaderPanel : public TCustomControl {
 public:
  // 185 x 41, horizontal from blue to black in 100 steps; an empty label in white bold, left-aligned.
  explicit TJvGradientHeaderPanel(TComponent* AOwner);
  ~TJvGradientHeaderPanel() override;
  AnsiString ClassName() const override { return "TJvGradientHeaderPanel"; }

  TJvGradientStyle GradientStyle() const { return FGradientStyle; }
  void SetGradientStyle(TJvGradientStyle Value);
  TColor GradientStartColor() const { return FStartColor; }
  void SetGradientStartColor(TColor Value);
  TColor GradientEndColor() const { return FEndColor; }
  void SetGradientEndColor(TColor Value);
  Integer GradientSteps() const { return FSteps; }
  void SetGradientSteps(Integer Value);

  // The label: one line, centred in the height, kLabelMargin from the side Alignment names (or centred).
  const AnsiString& LabelCaption() const { return FLabelCaption; }
  void SetLabelCaption(const AnsiString& Value);
  TFont* LabelFont() const { return FLabelFont.get(); }
  void SetLabelFont(const TFont* Value);
  TAlignment LabelAlignment() const { return FLabelAlignment; }
  void SetLabelAlignment(TAlignment Value);

  static constexpr Integer kLabelMargin = 10;

 protected:
  void Paint() override;

 private:
  TJvGradientStyle FGradientStyle = grHorizontal;
  TColor FStartColor = clBlue;
  TColor FEndColor = clBlack;
  Integer FSteps = 100;
  AnsiString FLabelCaption;
  std::unique_ptr<TFont> FLabelFont;
  TAlignment FLabelAlignment = taLeftJustify;
};
