/*
 * Exercises how a series numbers, stores and colours its points, how it rejects bad indexes, and
 * how series and charts link and unlink. Most series are made with a null owner, as locals or with
 * new, so that the test itself decides which object goes first. The link test ends with the one
 * series that has an owner, to cover the case where the chart must free it. Expected points sit in
 * a table that is compared row by row.
 */
#include "platform/chart/series.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/chart/chart.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/numbers.h"

namespace {

TEST(ChartSeries, AddPutsPointsOneStepAfterTheLastAndKeepsLabelsAndColours) {
  TLineSeries series(nullptr);
  series.SetSeriesColor(clBlue);
  EXPECT_EQ(series.Add(10, "主食"), 0);
  EXPECT_EQ(series.Add(12, "", clRed), 1);
  EXPECT_EQ(series.AddXY(39965, 7, "06/01"), 2);
  // The automatic X continues from the last point's X, not from the count: 39965 + 1 = 39966,
  // although this is point 3.
  EXPECT_EQ(series.Add(8), 3);
  ASSERT_EQ(series.Count(), 4);

  // Points 0, 2 and 3 were added without a colour and must read back as clBlue; only point 1
  // carries its own.
  const struct {
    Double X, Y;
    const char* Label;
    TColor Color;
  } expected[] = {{0, 10, "主食", clBlue}, {1, 12, "", clRed}, {39965, 7, "06/01", clBlue}, {39966, 8, "", clBlue}};
  for (Integer i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(series.XValue(i), expected[i].X);
    EXPECT_DOUBLE_EQ(series.YValue(i), expected[i].Y);
    EXPECT_EQ(series.XLabel(i), expected[i].Label);
    EXPECT_EQ(series.ValueColor(i), expected[i].Color);
  }
  // Points added without a colour follow the series colour; a point's own colour stays.
  series.SetSeriesColor(clGreen);
  EXPECT_EQ(series.ValueColor(0), clGreen);
  EXPECT_EQ(series.ValueColor(1), clRed);

  series.Clear();
  EXPECT_EQ(series.Count(), 0);
  // After Clear the numbering starts afresh, so this point lands at X = 0 and not at 39967.
  EXPECT_EQ(series.Add(5), 0);
  EXPECT_DOUBLE_EQ(series.XValue(0), 0);
}

TEST(ChartSeries, IndexOutsideThePointsRaisesListError) {
  TPointSeries series(nullptr);
  series.Add(1);
  // With a single point only index 0 is valid, so -1 and 1 are the nearest wrong values on either
  // side.
  for (Integer index : {-1, 1}) {
    SCOPED_TRACE(index);
    // A plain try block is used because the message is compared as well as the type; FAIL covers
    // the case where nothing is thrown.
    try {
      series.YValue(index);
      FAIL() << "no error";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + IntToStr(index) + ")");
    }
    EXPECT_THROW(series.XValue(index), EListError);
    EXPECT_THROW(series.XLabel(index), EListError);
    EXPECT_THROW(series.ValueColor(index), EListError);
  }
}

TEST(ChartSeries, ChartAndSeriesUnlinkWhicheverGoesFirst) {
  auto chart = std::make_unique<TChart>(nullptr);
  auto* first = new TAreaSeries(nullptr);
  auto* second = new TBarSeries(nullptr);
  first->SetParentChart(chart.get());
  // The link can be made from either end, and both ways append to the same list, which puts this
  // series at index 1.
  chart->AddSeries(second);
  ASSERT_EQ(chart->SeriesCount(), 2);
  EXPECT_EQ(chart->Series(1), second);
  EXPECT_EQ(second->GetVertAxis(), chart->LeftAxis());
  second->SetVertAxis(aRightAxis);
  second->SetHorizAxis(aTopAxis);
  EXPECT_EQ(second->GetVertAxis(), chart->RightAxis());
  EXPECT_EQ(second->GetHorizAxis(), chart->TopAxis());
  EXPECT_THROW(chart->Series(2), EListError);

  // A series freed first leaves the chart's list.
  delete first;
  // The remaining series moves down from index 1 to 0.
  ASSERT_EQ(chart->SeriesCount(), 1);
  EXPECT_EQ(chart->Series(0), second);

  // Moving to another chart takes it off the first.
  TChart other(nullptr);
  second->SetParentChart(&other);
  EXPECT_EQ(chart->SeriesCount(), 0);
  EXPECT_EQ(other.SeriesCount(), 1);
  other.RemoveSeries(second);
  EXPECT_EQ(other.SeriesCount(), 0);
  EXPECT_EQ(second->ParentChart(), nullptr);

  // A chart freed first leaves its series without a chart or axes.
  chart->AddSeries(second);
  // The chart does not own this series, so the pointer stays valid after the reset and has to be
  // deleted by hand below.
  chart.reset();
  EXPECT_EQ(second->ParentChart(), nullptr);
  EXPECT_EQ(second->GetVertAxis(), nullptr);
  EXPECT_EQ(second->GetHorizAxis(), nullptr);
  delete second;

  // Series the chart owns go with it.
  auto owner = std::make_unique<TChart>(nullptr);
  (new TLineSeries(owner.get()))->SetParentChart(owner.get());
  // No expectation follows: the point is that tearing down a series that is both owned and listed
  // completes. A second delete here would be an error.
  owner.reset();
}

TEST(ChartSeries, SeriesWithoutAColourTakeTheNextOfThePalette) {
  TChart chart(nullptr);
  TLineSeries a(nullptr), b(nullptr), c(nullptr);
  // The colour is set before the series joins the chart, so joining must leave it alone.
  c.SetSeriesColor(clAqua);
  a.SetParentChart(&chart);
  b.SetParentChart(&chart);
  c.SetParentChart(&chart);
  // The palette's actual colours are not fixed here, only that an unset colour is replaced and
  // that two neighbours differ.
  EXPECT_NE(a.SeriesColor(), clTeeColor);
  EXPECT_NE(b.SeriesColor(), clTeeColor);
  EXPECT_NE(a.SeriesColor(), b.SeriesColor());
  EXPECT_EQ(c.SeriesColor(), clAqua);
  // The legend names a series by its title, else by its name.
  a.SetName("Series1");
  EXPECT_EQ(a.LegendText(), "Series1");
  a.SetTitle("食事評価");
  EXPECT_EQ(a.LegendText(), "食事評価");
}

}  // namespace
