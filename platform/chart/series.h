// The series a chart draws: TChartSeries holds the points (an X and a Y value, a label and a colour each) and
// the axes they are drawn against; TAreaSeries, TLineSeries, TPointSeries and TBarSeries draw them. A series
// is a component owned by whoever made it (usually the form) and drawn by the chart set as its ParentChart;
// the two unlink themselves when either goes. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/vcl/graphics.h"

class TCanvas;
class TChart;
class TChartAxis;

// The colour a point is added with when it takes the series colour.
inline constexpr TColor clTeeColor = clDefault;

enum TVertAxis { aLeftAxis, aRightAxis };
enum THorizAxis { aTopAxis, aBottomAxis };

class TChartSeries : public TComponent {
 public:
  explicit TChartSeries(TComponent* AOwner);
  ~TChartSeries() override;
  AnsiString ClassName() const override { return "TChartSeries"; }

  TChart* ParentChart() const { return FParentChart; }
  // Moves the series onto Value's list of series (last), or off any chart with nullptr. A series whose
  // colour was never set takes the next colour of the chart's palette.
  void SetParentChart(TChart* Value);

  void Clear();
  // A point at X = the last point's X + 1 (0 for the first). Returns its index.
  Integer Add(Double AValue, const AnsiString& ALabel = "", TColor AColor = clTeeColor);
  Integer AddXY(Double AXValue, Double AYValue, const AnsiString& ALabel = "", TColor AColor = clTeeColor);
  Integer Count() const { return static_cast<Integer>(FPoints.size()); }
  // REQUIRES: 0 <= Index < Count(), else EListError "List index out of bounds (n)".
  Double XValue(Integer Index) const;
  Double YValue(Integer Index) const;
  const AnsiString& XLabel(Integer Index) const;
  // The point's colour: the one it was added with, the series colour for clTeeColor.
  TColor ValueColor(Integer Index) const;

  TColor SeriesColor() const { return FSeriesColor; }
  void SetSeriesColor(TColor Value);
  // The name the legend shows (the component's Name when empty).
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& Value);
  AnsiString LegendText() const;
  bool ShowInLegend() const { return FShowInLegend; }
  void SetShowInLegend(bool Value);
  // An inactive series is neither drawn, counted for the axes' ranges, nor listed in the legend.
  bool Active() const { return FActive; }
  void SetActive(bool Value);

  TVertAxis VertAxis() const { return FVertAxis; }
  void SetVertAxis(TVertAxis Value);
  THorizAxis HorizAxis() const { return FHorizAxis; }
  void SetHorizAxis(THorizAxis Value);
  // The chart's axes the series is drawn against (nullptr without a chart).
  TChartAxis* GetVertAxis() const;
  TChartAxis* GetHorizAxis() const;

 protected:
  friend class TChart;
  friend class TChartAxis;

  // Draws the points on the chart's canvas by the positions of its axes; Scale is the device's pixels per
  // screen pixel. Only called with points.
  virtual void DrawValues(TCanvas* Canvas, Double Scale) const = 0;
  // The smallest and largest X (Horizontal) or Y values the series needs its axis to span.
  // REQUIRES: Count() > 0.
  virtual void ValueExtent(bool Horizontal, Double& Min, Double& Max) const;
  // How far past the chart area the series may draw (a pointer standing on the edge).
  virtual Integer ClipMargin(Double /*Scale*/) const { return 0; }
  // The positions of point Index on the axes.
  Integer XPos(Integer Index) const;
  Integer YPos(Integer Index) const;
  void Changed();

 private:
  struct TPointValue {
    Double X;
    Double Y;
    AnsiString Label;
    TColor Color;
  };
  void CheckIndex(Integer Index) const;

  std::vector<TPointValue> FPoints;
  TChart* FParentChart = nullptr;
  TColor FSeriesColor = clTeeColor;
  AnsiString FTitle;
  bool FShowInLegend = true;
  bool FActive = true;
  TVertAxis FVertAxis = aLeftAxis;
  THorizAxis FHorizAxis = aBottomAxis;
};

// The points joined by a line and the ground below it filled down to the bottom of the chart area; each
// stretch takes the colour of the point it ends at.
class TAreaSeries : public TChartSeries {
 public:
  using TChartSeries::TChartSeries;
  AnsiString ClassName() const override { return "TAreaSeries"; }

 protected:
  void DrawValues(TCanvas* Canvas, Double Scale) const override;
};

// The points joined by a line; each stretch takes the colour of the point it ends at.
class TLineSeries : public TChartSeries {
 public:
  using TChartSeries::TChartSeries;
  AnsiString ClassName() const override { return "TLineSeries"; }

 protected:
  void DrawValues(TCanvas* Canvas, Double Scale) const override;
};

enum TSeriesPointerStyle { psRectangle, psCircle };

// The mark a point series draws at each point, filled with the point's colour and framed in black.
// HorizSize and VertSize are half its width and height in screen pixels.
class TSeriesPointer : public TPersistent {
 public:
  explicit TSeriesPointer(TChartSeries* Series) : FSeries(Series) {}
  AnsiString ClassName() const override { return "TSeriesPointer"; }
  TSeriesPointerStyle Style() const { return FStyle; }
  void SetStyle(TSeriesPointerStyle Value);
  Integer HorizSize() const { return FHorizSize; }
  void SetHorizSize(Integer Value);
  Integer VertSize() const { return FVertSize; }
  void SetVertSize(Integer Value);

 private:
  void Changed();
  TChartSeries* FSeries;
  TSeriesPointerStyle FStyle = psRectangle;
  Integer FHorizSize = 4;
  Integer FVertSize = 4;
};

// A mark at each point, not joined.
class TPointSeries : public TChartSeries {
 public:
  explicit TPointSeries(TComponent* AOwner);
  AnsiString ClassName() const override { return "TPointSeries"; }
  TSeriesPointer* Pointer() const { return FPointer.get(); }

 protected:
  void DrawValues(TCanvas* Canvas, Double Scale) const override;
  Integer ClipMargin(Double Scale) const override;

 private:
  std::unique_ptr<TSeriesPointer> FPointer;
};

// A bar from 0 to each value (from the edge of the chart area when 0 lies outside the axis), 70 percent of one
// X step wide, centred on the point's X and framed in black. Its axes span 0 and half a step on either side
// of the first and last X.
class TBarSeries : public TChartSeries {
 public:
  using TChartSeries::TChartSeries;
  AnsiString ClassName() const override { return "TBarSeries"; }

 protected:
  void DrawValues(TCanvas* Canvas, Double Scale) const override;
  void ValueExtent(bool Horizontal, Double& Min, Double& Max) const override;
};
