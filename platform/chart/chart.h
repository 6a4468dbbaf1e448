// TChart, the chart control of the record screens: a title, a legend, four axes and the series set onto it,
// painted through TCanvas so that the screen, a grab of the form, a printed page and a test see the same
// drawing. Draw paints the whole chart into any rectangle of any canvas (a bitmap's, a printer page's); the
// control paints itself by it. The chart owns its title, legend and axes; the series belong to whoever made
// them. Main thread only.
//
// Layout of a drawing, from the outside in: the background (Color), the title lines centred at the top, the
// legend at the right, the axes' labels around the chart area, and the chart area ChartRect (BackColor,
// grid lines, the frame and the axis lines on its edges, then the series over them). OnAfterDraw comes
// last, with Canvas and ChartRect still those of the drawing.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/chart/chart_axis.h"
#include "platform/chart/series.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/controls.h"

class TChartTitle : public TPersistent {
 public:
  explicit TChartTitle(TChart* Chart);
  AnsiString ClassName() const override { return "TChartTitle"; }
  // One line of the title per string; no lines, no title.
  TStrings* Text() const { return FText.get(); }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TFont* Font() const { return FFont.get(); }

 private:
  TChart* FChart;
  std::unique_ptr<TStringList> FText;
  std::unique_ptr<TFont> FFont;
  bool FVisible = true;
};

// The list of the chart's active series that show in the legend, each with a box of its colour and its
// title, in the order of the chart's series.
class TChartLegend : public TPersistent {
 public:
  explicit TChartLegend(TChart* Chart);
  AnsiString ClassName() const override { return "TChartLegend"; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TFont* Font() const { return FFont.get(); }
  // Where the last drawing put the legend (empty when it drew none).
  TRect RectLegend() const { return FRect; }

 private:
  friend class TChart;
  TChart* FChart;
  std::unique_ptr<TFont> FFont;
  bool FVisible = true;
  TRect FRect;
};

class TChart : public TCustomControl {
 public:
  explicit TChart(TComponent* AOwner);
  ~TChart() override;
  AnsiString ClassName() const override { return "TChart"; }

  TChartTitle* Title() const { return FTitle.get(); }
  TChartLegend* Legend() const { return FLegend.get(); }
  // The ground of the chart area; clNone leaves the chart's Color there.
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor Value);
  // The frame around the chart area.
  TChartPen* Frame() const { return FFrame.get(); }

  TChartAxis* LeftAxis() const { return FLeftAxis.get(); }
  TChartAxis* RightAxis() const { return FRightAxis.get(); }
  TChartAxis* TopAxis() const { return FTopAxis.get(); }
  TChartAxis* BottomAxis() const { return FBottomAxis.get(); }

  Integer SeriesCount() const { return static_cast<Integer>(FSeries.size()); }
  // REQUIRES: 0 <= Index < SeriesCount(), else EListError "List index out of bounds (n)".
  TChartSeries* Series(Integer Index) const;
  // The same as ASeries->SetParentChart(this) and, for a series on this chart, SetParentChart(nullptr).
  void AddSeries(TChartSeries* ASeries);
  void RemoveSeries(TChartSeries* ASeries);

  // The chart area of the last drawing, in the coordinates of its canvas (empty before the first).
  TRect ChartRect() const { return FChartRect; }
  // The canvas being drawn on while a drawing runs (the one OnAfterDraw paints on), the control's own
  // otherwise.
  TCanvas* Canvas() const;

  // Paints the chart into UserRect of UserCanvas. Sizes count in screen pixels and grow with the canvas'
  // resolution (its font's PixelsPerInch), so a printed chart keeps its proportions; the texts take their
  // fonts' point sizes. The canvas is clipped to UserRect while the chart paints and left without a clip.
  void Draw(TCanvas* UserCanvas, const TRect& UserRect);

  TNotifyEvent OnAfterDraw;

 protected:
  void Paint() override;

 private:
  friend class TChartSeries;
  // The palette a series takes its first colour from.
  TColor NextSeriesColor() const;
  std::vector<const TChartSeries*> LegendSeries() const;
  // Left, right, top, bottom.
  std::array<TChartAxis*, 4> Axes() const;
  void Layout(TCanvas* Canvas, const TRect& Rect, Double Scale);
  void DrawGrid(TCanvas* Canvas, const TChartAxis* Axis) const;
  void DrawAxis(TCanvas* Canvas, const TChartAxis* Axis, Double Scale) const;
  void DrawLegend(TCanvas* Canvas, Double Scale) const;
  void DrawTitle(TCanvas* Canvas, const TRect& Rect, Double Scale) const;

  std::unique_ptr<TChartTitle> FTitle;
  std::unique_ptr<TChartLegend> FLegend;
  std::unique_ptr<TChartPen> FFrame;
  std::unique_ptr<TChartAxis> FLeftAxis;
  std::unique_ptr<TChartAxis> FRightAxis;
  std::unique_ptr<TChartAxis> FTopAxis;
  std::unique_ptr<TChartAxis> FBottomAxis;
  std::vector<TChartSeries*> FSeries;
  TColor FBackColor = clWhite;
  TRect FChartRect;
  TCanvas* FDrawCanvas = nullptr;
};
