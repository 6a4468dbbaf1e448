// TChartAxis, one of the four axes of a chart: the range of values it spans (fixed, or found from the series
// that use it and widened to round steps), the labels and grid lines at those steps, and the mapping of a
// value to a pixel of the chart's canvas. An axis belongs to its chart and lives as long as it; ranges,
// positions and labels are those of the chart's last drawing. Main thread only.
//
// Positions: a vertical axis puts Minimum on the bottom row of the chart area (ChartRect.Bottom - 1) and
// Maximum on its top row (ChartRect.Top); a horizontal one puts Minimum on the left column and Maximum on
// the right one (ChartRect.Right - 1).
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/graphics.h"

class TCanvas;
class TChart;
class TChartSeries;

// A pen that can be switched off as a whole (grid lines, the frame of the chart area).
class TChartPen : public TPen {
 public:
  AnsiString ClassName() const override { return "TChartPen"; }
  void Assign(const TPersistent* Source) override;
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

 private:
  bool FVisible = true;
};

// Sets the canvas' pen to a plain solid line of Color, Width pixels wide, as the chart draws its own parts.
void SetSolidPen(TCanvas* Canvas, TColor Color, Integer Width);

// One label of an axis: the value it stands at and its text.
struct TAxisItem {
  Double Value = 0;
  AnsiString Text;
};

class TChartAxis : public TPersistent {
 public:
  // REQUIRES: Chart outlives the axis (the chart makes its four axes).
  TChartAxis(TChart* Chart, bool Horizontal, bool OtherSide);
  AnsiString ClassName() const override { return "TChartAxis"; }

  TChart* ParentChart() const { return FChart; }
  bool Horizontal() const { return FHorizontal; }
  // The right axis and the top axis stand on the other side.
  bool OtherSide() const { return FOtherSide; }

  // A hidden axis draws neither its line, labels nor grid; its series still draw by its range.
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  // Each end is automatic (found from the series at each drawing) or fixed. Setting Minimum or Maximum
  // fixes that end; SetAutomatic(true) makes both ends automatic again. Read back, they give the range of
  // the last drawing (the fixed values until the chart is drawn).
  bool Automatic() const { return FAutomaticMinimum && FAutomaticMaximum; }
  void SetAutomatic(bool Value);
  bool AutomaticMinimum() const { return FAutomaticMinimum; }
  void SetAutomaticMinimum(bool Value);
  bool AutomaticMaximum() const { return FAutomaticMaximum; }
  void SetAutomaticMaximum(bool Value);
  Double Minimum() const { return FMinimum; }
  void SetMinimum(Double Value);
  Double Maximum() const { return FMaximum; }
  void SetMaximum(Double Value);
  void SetMinMax(Double AMin, Double AMax);

  // The smallest step between labels; 0 lets the axis choose a round step (1, 2 or 5 times a power of ten)
  // that fits its length. A step too small for the length is doubled until the labels fit. Negative values
  // count as 0.
  Double Increment() const { return FIncrement; }
  void SetIncrement(Double Value);
  // The step the last drawing used (0 when the labels came from the points).
  Double CalcIncrement() const { return FCalcIncrement; }

  // Labels shown or not, and their font.
  bool Labels() const { return FLabels; }
  void SetLabels(bool Value);
  TFont* LabelsFont() const { return FLabelsFont.get(); }
  // Grid lines across the chart area at the labels (dotted grey at first).
  TChartPen* Grid() const { return FGrid.get(); }
  // Not empty: the values are dates and the labels are formatted by FormatDateTime with this format
  // ("dd" gives the day of the month). Empty: numbers as "#,##0.###".
  const AnsiString& DateTimeFormat() const { return FDateTimeFormat; }
  void SetDateTimeFormat(const AnsiString& Value);

  // The labels of the last drawing, in order. A horizontal axis whose series have point labels shows those
  // labels at their points (the earlier series' one where two series have a point at one X); otherwise the
  // labels are values at the steps.
  const std::vector<TAxisItem>& Items() const { return FItems; }

  // The pixel of Value along this axis on the canvas of the last drawing: a row for a vertical axis, a
  // column for a horizontal one. The two names are the same mapping; each screen calls the one that names
  // its axis' direction.
  Integer CalcPosValue(Double Value) const;
  Integer CalcYPosValue(Double Value) const { return CalcPosValue(Value); }
  Integer CalcXPosValue(Double Value) const { return CalcPosValue(Value); }

 private:
  friend class TChart;

  void Changed();
  // True when the chart shows this axis: it is visible and an active series uses it, or no active series
  // uses an axis of its direction and it is the left or bottom one.
  bool IsShown() const;
  // The active series drawn against this axis, in the chart's order.
  std::vector<const TChartSeries*> ActiveSeries() const;
  // The smallest and largest values of the active series on this axis that have points.
  bool DataExtent(Double& Min, Double& Max) const;
  // The active series on this axis with a point label, in the chart's order (none for a vertical axis).
  std::vector<const TChartSeries*> LabelSources() const;
  // Finds the range, the step and the labels for an axis Length pixels long; Canvas measures the labels
  // (its font is set to LabelsFont) and Scale is the device's pixels per screen pixel.
  void AdjustRange(TCanvas* Canvas, Integer Length, Double Scale);
  // The pixels of Minimum and of Maximum.
  void SetPositions(Integer MinimumPos, Integer MaximumPos);
  AnsiString FormatValue(Double Value) const;

  TChart* FChart;
  bool FHorizontal;
  bool FOtherSide;
  bool FVisible = true;
  bool FAutomaticMinimum = true;
  bool FAutomaticMaximum = true;
  Double FMinimum = 0;
  Double FMaximum = 0;
  Double FIncrement = 0;
  Double FCalcIncrement = 0;
  bool FLabels = true;
  std::unique_ptr<TFont> FLabelsFont;
  std::unique_ptr<TChartPen> FGrid;
  AnsiString FDateTimeFormat;
  std::vector<TAxisItem> FItems;
  Integer FMinimumPos = 0;
  Integer FMaximumPos = 0;
};
