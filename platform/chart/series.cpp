/*
 * Holds the points of a chart's series and paints them as areas, lines, marks or bars. A series
 * enters its chart's list through SetParentChart, and later changes to its points or settings
 * invalidate that chart. To paint, DrawValues turns values into pixels through the two axes the
 * series is assigned to, so it needs a parent chart, axes already laid out and at least one point.
 * ValueExtent gives the range of the values, which bars widen for their own shape.
 */
#include "platform/chart/series.h"

#include <algorithm>
#include <cmath>

#include "platform/chart/chart.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/vcl/canvas.h"

namespace {

// A length in screen pixels on a device of Scale pixels per screen pixel, at least one pixel.
Integer Scaled(Double Length, Double Scale) {
  // The floor of one keeps thin lines visible: 3 at a scale of 6.25 gives 19, while 1 at 0.3 gives
  // 1 and not 0.
  return std::max<Integer>(1, static_cast<Integer>(std::lround(Length * Scale)));
}

}  // namespace

// ---- TChartSeries ----------------------------------------------------------------------------------------

TChartSeries::TChartSeries(TComponent* AOwner) : TComponent(AOwner) {}

// Leaves the chart's list, which would otherwise keep a pointer to a destroyed series.
TChartSeries::~TChartSeries() { SetParentChart(nullptr); }

void TChartSeries::SetParentChart(TChart* Value) {
  // Setting the same chart again must not add the series to the list twice or move it to the end.
  if (Value == FParentChart) return;
  if (FParentChart) {
    auto& list = FParentChart->FSeries;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FParentChart->Invalidate();
  }
  FParentChart = Value;
  if (FParentChart) {
    // clTeeColor stands for no colour chosen yet. A colour set before joining is kept, and one
    // received here stays when the series moves to another chart.
    if (FSeriesColor == clTeeColor) FSeriesColor = FParentChart->NextSeriesColor();
    FParentChart->FSeries.push_back(this);
    FParentChart->Invalidate();
  }
}

void TChartSeries::Changed() {
  if (FParentChart) FParentChart->Invalidate();
}

void TChartSeries::CheckIndex(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
}

void TChartSeries::Clear() {
  FPoints.clear();
  Changed();
}

Integer TChartSeries::Add(Double AValue, const AnsiString& ALabel, TColor AColor) {
  // Continues one past the last X, not from the count: after a point at 5 the next gets 6. An
  // empty or cleared series starts at 0.
  return AddXY(FPoints.empty() ? 0.0 : FPoints.back().X + 1, AValue, ALabel, AColor);
}

Integer TChartSeries::AddXY(Double AXValue, Double AYValue, const AnsiString& ALabel, TColor AColor) {
  FPoints.push_back(TPointValue{AXValue, AYValue, ALabel, AColor});
  Changed();
  return Count() - 1;
}

Double TChartSeries::XValue(Integer Index) const {
  CheckIndex(Index);
  return FPoints[Index].X;
}

Double TChartSeries::YValue(Integer Index) const {
  CheckIndex(Index);
  return FPoints[Index].Y;
}

const AnsiString& TChartSeries::XLabel(Integer Index) const {
  CheckIndex(Index);
  return FPoints[Index].Label;
}

TColor TChartSeries::ValueColor(Integer Index) const {
  CheckIndex(Index);
  const TColor c = FPoints[Index].Color;
  // Resolved on reading, so a later SetSeriesColor also recolours the points that have no colour
  // of their own.
  return c == clTeeColor ? FSeriesColor : c;
}

void TChartSeries::SetSeriesColor(TColor Value) {
  FSeriesColor = Value;
  Changed();
}

void TChartSeries::SetTitle(const AnsiString& Value) {
  FTitle = Value;
  Changed();
}

AnsiString TChartSeries::LegendText() const { return FTitle.empty() ? Name() : FTitle; }

void TChartSeries::SetShowInLegend(bool Value) {
  FShowInLegend = Value;
  Changed();
}

void TChartSeries::SetActive(bool Value) {
  FActive = Value;
  Changed();
}

void TChartSeries::SetVertAxis(TVertAxis Value) {
  FVertAxis = Value;
  Changed();
}

void TChartSeries::SetHorizAxis(THorizAxis Value) {
  FHorizAxis = Value;
  Changed();
}

TChartAxis* TChartSeries::GetVertAxis() const {
  // Without a chart there are no axes. XPos and YPos use the result unchecked and so must be
  // called only on a series that has one.
  if (!FParentChart) return nullptr;
  return FVertAxis == aRightAxis ? FParentChart->RightAxis() : FParentChart->LeftAxis();
}

TChartAxis* TChartSeries::GetHorizAxis() const {
  if (!FParentChart) return nullptr;
  return FHorizAxis == aTopAxis ? FParentChart->TopAxis() : FParentChart->BottomAxis();
}

void TChartSeries::ValueExtent(bool Horizontal, Double& Min, Double& Max) const {
  // Starts from the first point, so the series must not be empty.
  Min = Max = Horizontal ? FPoints[0].X : FPoints[0].Y;
  for (const TPointValue& p : FPoints) {
    const Double v = Horizontal ? p.X : p.Y;
    Min = std::min(Min, v);
    Max = std::max(Max, v);
  }
}

Integer TChartSeries::XPos(Integer Index) const { return GetHorizAxis()->CalcXPosValue(FPoints[Index].X); }

Integer TChartSeries::YPos(Integer Index) const { return GetVertAxis()->CalcYPosValue(FPoints[Index].Y); }

// ---- The kinds of series ---------------------------------------------------------------------------------

void TAreaSeries::DrawValues(TCanvas* Canvas, Double /*Scale*/) const {
  // Down to the bottom of the chart area, where the vertical axis has its minimum.
  const Integer base = GetVertAxis()->CalcYPosValue(GetVertAxis()->Minimum());
  SetSolidPen(Canvas, ValueColor(0), 1);
  Canvas->Brush()->SetStyle(bsSolid);
  // One point spans no area, so it becomes an upright line. LineTo stops short of its end, hence
  // base + 1.
  if (Count() == 1) {
    Canvas->MoveTo(XPos(0), YPos(0));
    Canvas->LineTo(XPos(0), base + 1);
    return;
  }
  for (Integer i = 1; i < Count(); ++i) {
    const TColor color = ValueColor(i);
    // Each stretch takes the colour of its right-hand point. With two or more points, the first
    // point's own colour is therefore not seen.
    Canvas->Pen()->SetColor(color);
    Canvas->Brush()->SetColor(color);
    const Integer x0 = XPos(i - 1), x1 = XPos(i);
    Canvas->Polygon({Point(x0, YPos(i - 1)), Point(x1, YPos(i)), Point(x1, base), Point(x0, base)});
  }
}

void TLineSeries::DrawValues(TCanvas* Canvas, Double Scale) const {
  SetSolidPen(Canvas, clBlack, Scaled(1, Scale));
  for (Integer i = 1; i < Count(); ++i) {
    // As in the area, a stretch has the colour of the point it leads to.
    Canvas->Pen()->SetColor(ValueColor(i));
    Canvas->MoveTo(XPos(i - 1), YPos(i - 1));
    Canvas->LineTo(XPos(i), YPos(i));
  }
  // LineTo leaves out the last pixel of each stretch; the last point still gets its pixel.
  const Integer last = Count() - 1;
  // This also makes a series of a single point visible, as the loop above draws nothing for it.
  Canvas->Pen()->SetColor(ValueColor(last));
  Canvas->MoveTo(XPos(last), YPos(last));
  Canvas->LineTo(XPos(last) + 1, YPos(last));
}

void TSeriesPointer::Changed() {
  if (FSeries->ParentChart()) FSeries->ParentChart()->Invalidate();
}

void TSeriesPointer::SetStyle(TSeriesPointerStyle Value) {
  FStyle = Value;
  Changed();
}

void TSeriesPointer::SetHorizSize(Integer Value) {
  // A size below 1 is raised to 1, so a mark cannot vanish or turn inside out.
  FHorizSize = std::max<Integer>(1, Value);
  Changed();
}

void TSeriesPointer::SetVertSize(Integer Value) {
  FVertSize = std::max<Integer>(1, Value);
  Changed();
}

TPointSeries::TPointSeries(TComponent* AOwner)
    : TChartSeries(AOwner), FPointer(std::make_unique<TSeriesPointer>(this)) {}

Integer TPointSeries::ClipMargin(Double Scale) const {
  // Follows the larger of the two sizes plus one: sizes 4 and 3 give 5 at scale 1.
  return Scaled(std::max(FPointer->HorizSize(), FPointer->VertSize()) + 1, Scale);
}

void TPointSeries::DrawValues(TCanvas* Canvas, Double Scale) const {
  // The sizes are distances from the centre: 4 gives a mark 2 * 4 + 1 = 9 pixels wide. The + 1 on
  // the far sides below makes up for the bounds the canvas leaves out.
  const Integer hs = Scaled(FPointer->HorizSize(), Scale), vs = Scaled(FPointer->VertSize(), Scale);
  SetSolidPen(Canvas, clBlack, 1);
  Canvas->Brush()->SetStyle(bsSolid);
  for (Integer i = 0; i < Count(); ++i) {
    Canvas->Brush()->SetColor(ValueColor(i));
    const Integer x = XPos(i), y = YPos(i);
    if (FPointer->Style() == psCircle) {
      Canvas->Ellipse(x - hs, y - vs, x + hs + 1, y + vs + 1);
    } else {
      Canvas->Rectangle(x - hs, y - vs, x + hs + 1, y + vs + 1);
    }
  }
}

void TBarSeries::ValueExtent(bool Horizontal, Double& Min, Double& Max) const {
  TChartSeries::ValueExtent(Horizontal, Min, Max);
  if (Horizontal) {
    // Half a unit on either side leaves room for the first and last bars, which are centred on
    // their X.
    Min -= 0.5;
    Max += 0.5;
  } else {
    // Bars grow from 0, so 0 belongs to the range even when the values are all above or all below
    // it.
    Min = std::min(Min, 0.0);
    Max = std::max(Max, 0.0);
  }
}

void TBarSeries::DrawValues(TCanvas* Canvas, Double /*Scale*/) const {
  const TChartAxis* vert = GetVertAxis();
  const TChartAxis* horiz = GetHorizAxis();
  // The origin, kept inside the chart area when 0 lies outside the axis' range.
  const Integer lowest = vert->CalcYPosValue(vert->Minimum()), highest = vert->CalcYPosValue(vert->Maximum());
  // On an axis from 1 to 16 the origin becomes the row of 1. The min and max put the limits in
  // order, as clamp requires, whichever end has the smaller row.
  const Integer origin = std::clamp(vert->CalcYPosValue(0), std::min(lowest, highest), std::max(lowest, highest));
  SetSolidPen(Canvas, clBlack, 1);
  Canvas->Brush()->SetStyle(bsSolid);
  for (Integer i = 0; i < Count(); ++i) {
    const Double x = XValue(i);
    // The pixels that one unit of X takes up, measured around this bar.
    const Integer step = std::abs(horiz->CalcXPosValue(x + 0.5) - horiz->CalcXPosValue(x - 0.5));
    // Bars fill 70 % of their step: 10 pixels give a width of 7, from 3 left of the centre to 3
    // right of it. Very narrow steps still give one pixel.
    const Integer width = std::max<Integer>(1, static_cast<Integer>(std::lround(step * 0.7)));
    const Integer left = XPos(i) - width / 2;
    const Integer y = YPos(i);
    Canvas->Brush()->SetColor(ValueColor(i));
    // Values below the origin hang down from it, so the two rows are put in order first; the + 1
    // includes the lower one.
    Canvas->Rectangle(left, std::min(y, origin), left + width, std::max(y, origin) + 1);
  }
}
