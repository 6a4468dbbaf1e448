#include "platform/chart/chart_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/chart/chart_test_util.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/numbers.h"

namespace {

class ChartAxisTest : public testing::Test {
 public:
  void SetUp() override { chart = std::make_unique<TChart>(nullptr); }

  // A series of Kind on Chart with the values; owned by the chart.
  template <class Kind>
  Kind* AddSeries(const std::vector<Double>& Values) {
    auto* s = new Kind(chart.get());
    s->SetParentChart(chart.get());
    for (Double v : Values) s->Add(v);
    return s;
  }

  std::unique_ptr<TChart> chart;
};

TEST_F(ChartAxisTest, RangeFollowsTheSeriesOrTheFixedEnds) {
  struct Case {
    const char* Name;
    std::function<void(ChartAxisTest&, TChartAxis*)> Setup;
    Double Min;
    Double Max;
  };
  const Case cases[] = {
      {"no series: 0 to 1", [](ChartAxisTest&, TChartAxis*) {}, 0, 1},
      {"no series keeps its fixed range", [](ChartAxisTest&, TChartAxis* a) { a->SetMinMax(1, 20); }, 1, 20},
      {"an empty series counts as none",
       [](ChartAxisTest& t, TChartAxis*) { t.AddSeries<TAreaSeries>({}); }, 0, 1},
      {"values widened to the steps",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetIncrement(5);
         t.AddSeries<TAreaSeries>({13.5, 21.5, 17});
       },
       10, 25},
      {"values on the steps stay",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetIncrement(5);
         t.AddSeries<TLineSeries>({10, 20});
       },
       10, 20},
      {"equal values get a step either side",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetIncrement(1);
         t.AddSeries<TLineSeries>({10, 10, 10});
       },
       9, 11},
      {"fixed maximum, automatic minimum",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetIncrement(5);
         a->SetMaximum(20);
         t.AddSeries<TAreaSeries>({3, 15});
       },
       0, 20},
      {"fixed minimum, automatic maximum",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetIncrement(5);
         a->SetMinimum(1);
         t.AddSeries<TAreaSeries>({3, 12});
       },
       1, 15},
      {"fixed maximum without points: the automatic end is 0",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetMaximum(20);
         t.AddSeries<TPointSeries>({});
       },
       0, 20},
      {"fixed ends given the wrong way round", [](ChartAxisTest&, TChartAxis* a) { a->SetMinMax(20, 1); }, 1, 20},
      {"fixed ends ignore the values",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetMinMax(1, 16);
         t.AddSeries<TPointSeries>({0, 30});
       },
       1, 16},
      {"bars stand on 0",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetIncrement(2);
         t.AddSeries<TBarSeries>({3, 8});
       },
       0, 8},
      {"an inactive series does not count",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetIncrement(1);
         t.AddSeries<TLineSeries>({5, 6});
         t.AddSeries<TLineSeries>({100})->SetActive(false);
       },
       5, 6},
      {"a series on the other axis does not count",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetIncrement(1);
         t.AddSeries<TLineSeries>({5, 6});
         t.AddSeries<TLineSeries>({100})->SetVertAxis(aRightAxis);
       },
       5, 6},
      {"back to automatic after a fixed range",
       [](ChartAxisTest& t, TChartAxis* a) {
         a->SetMinMax(1, 20);
         a->SetAutomatic(true);
         a->SetIncrement(1);
         t.AddSeries<TLineSeries>({5, 6});
       },
       5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    c.Setup(*this, chart->LeftAxis());
    DrawChart(chart.get());
    EXPECT_DOUBLE_EQ(chart->LeftAxis()->Minimum(), c.Min);
    EXPECT_DOUBLE_EQ(chart->LeftAxis()->Maximum(), c.Max);
    // Whatever the range, its ends are the bottom and top rows of the chart area.
    EXPECT_EQ(chart->LeftAxis()->CalcYPosValue(c.Min), chart->ChartRect().Bottom - 1);
    EXPECT_EQ(chart->LeftAxis()->CalcYPosValue(c.Max), chart->ChartRect().Top);
  }
}

TEST_F(ChartAxisTest, AutomaticStepIsRoundAndItsLabelsFitTheAxis) {
  AddSeries<TAreaSeries>({13.5, 15.5, 21.5, 14.5});
  DrawChart(chart.get());
  const TChartAxis* axis = chart->LeftAxis();
  const Double step = axis->CalcIncrement();
  ASSERT_GT(step, 0);
  // 1, 2 or 5 times a power of ten.
  const Double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
  EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
      << step;
  // The range is the values widened to the nearest steps outside them.
  EXPECT_LE(axis->Minimum(), 13.5);
  EXPECT_GT(axis->Minimum(), 13.5 - step);
  EXPECT_GE(axis->Maximum(), 21.5);
  EXPECT_LT(axis->Maximum(), 21.5 + step);
  EXPECT_NEAR(std::remainder(axis->Minimum(), step), 0, 1e-9);
  EXPECT_NEAR(std::remainder(axis->Maximum(), step), 0, 1e-9);
  // Labels at every step from end to end, spaced at least a line and a half apart.
  const std::vector<TAxisItem>& items = axis->Items();
  ASSERT_GE(items.size(), 2u);
  EXPECT_DOUBLE_EQ(items.front().Value, axis->Minimum());
  EXPECT_DOUBLE_EQ(items.back().Value, axis->Maximum());
  EXPECT_EQ(items.front().Text, FormatFloat("#,##0.###", axis->Minimum()));
  const Integer spacing = axis->CalcYPosValue(items[0].Value) - axis->CalcYPosValue(items[1].Value);
  TCanvas measure;
  measure.SetFont(axis->LabelsFont());
  EXPECT_GE(spacing, measure.TextHeight("0") * 3 / 2);
}

TEST_F(ChartAxisTest, FixedIncrementTooFineForTheLengthIsDoubled) {
  chart->LeftAxis()->SetIncrement(1);
  AddSeries<TLineSeries>({0, 100});
  DrawChart(chart.get());
  const Double step = chart->LeftAxis()->CalcIncrement();
  // 100 labels cannot stand on some 250 rows; the step doubles to a power of two.
  EXPECT_GE(step, 8);
  EXPECT_DOUBLE_EQ(std::exp2(std::round(std::log2(step))), step);
  EXPECT_DOUBLE_EQ(chart->LeftAxis()->Minimum(), 0);
}

TEST_F(ChartAxisTest, LabelsComeFromThePointsElseFromTheValuesOrDates) {
  // Without series the axes run from 0 to 1 and say so.
  DrawChart(chart.get());
  ASSERT_FALSE(chart->BottomAxis()->Items().empty());
  EXPECT_EQ(chart->BottomAxis()->Items().front().Text, "0");
  EXPECT_EQ(chart->BottomAxis()->Items().back().Text, "1");

  // Dates: one point a day from 31 May 2009 (day 39964) for three weeks, labelled by the day of the month.
  auto* scores = AddSeries<TPointSeries>({});
  for (int i = 0; i < 21; ++i) scores->AddXY(EncodeDate(2009, 5, 31) + i, 10);
  chart->BottomAxis()->SetDateTimeFormat("dd");
  chart->BottomAxis()->SetIncrement(1);
  DrawChart(chart.get());
  const std::vector<TAxisItem>& days = chart->BottomAxis()->Items();
  ASSERT_GE(days.size(), 2u);
  EXPECT_EQ(days[0].Text, "31");
  for (const TAxisItem& item : days) {
    SCOPED_TRACE(item.Value);
    EXPECT_EQ(item.Text, FormatDateTime("dd", item.Value));
    EXPECT_EQ(item.Text.size(), 2u);
  }
  EXPECT_EQ(days[1].Text, FormatDateTime("dd", EncodeDate(2009, 5, 31) + chart->BottomAxis()->CalcIncrement()));

  // Labelled points win over the values: each labelled point is labelled, an unlabelled one is not.
  auto* groups = AddSeries<TAreaSeries>({});
  groups->Add(4, "主食");
  groups->Add(5, "");
  groups->Add(6, "副菜");
  scores->SetParentChart(nullptr);
  delete scores;
  DrawChart(chart.get());
  const std::vector<TAxisItem>& labels = chart->BottomAxis()->Items();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].Text, "主食");
  EXPECT_DOUBLE_EQ(labels[0].Value, 0);
  EXPECT_EQ(labels[1].Text, "副菜");
  EXPECT_DOUBLE_EQ(labels[1].Value, 2);
  EXPECT_DOUBLE_EQ(chart->BottomAxis()->CalcIncrement(), 0);
  // The labelled axis spans its points exactly.
  EXPECT_EQ(chart->BottomAxis()->CalcXPosValue(0), chart->ChartRect().Left);
  EXPECT_EQ(chart->BottomAxis()->CalcXPosValue(2), chart->ChartRect().Right - 1);
  // The vertical axis still labels values.
  EXPECT_EQ(chart->LeftAxis()->Items().front().Text, FormatFloat("#,##0.###", chart->LeftAxis()->Minimum()));
}

// Two series on one date axis, the first with points on a few days only (the weights of some days), the
// second on every day (the scores): every day keeps its label, each at its own day, whichever series came
// first; where both have a point the first one's label stands.
TEST_F(ChartAxisTest, TheLabelsOfEverySeriesOnTheAxisStandAtTheirPoints) {
  const TDateTime first = EncodeDate(2009, 5, 31);
  auto* weights = AddSeries<TAreaSeries>({});
  weights->AddXY(first + 9, 61.5, "06/09");
  weights->AddXY(first + 2, 62, "06/02 weight");
  auto* scores = AddSeries<TPointSeries>({});
  for (int i = 0; i < 21; ++i) scores->AddXY(first + i, 10, FormatDateTime("mm/dd", first + i));
  DrawChart(chart.get());
  const std::vector<TAxisItem>& labels = chart->BottomAxis()->Items();
  ASSERT_EQ(labels.size(), 21u);
  for (int i = 0; i < 21; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(labels[i].Value, first + i);
    EXPECT_EQ(labels[i].Text, i == 2 ? "06/02 weight" : FormatDateTime("mm/dd", first + i));
  }
}

TEST_F(ChartAxisTest, BarsLeaveHalfAStepBeyondTheirFirstAndLastPoint) {
  auto* bars = AddSeries<TBarSeries>({});
  for (int i = 0; i < 5; ++i) bars->Add(3 + i, "d" + IntToStr(i));
  DrawChart(chart.get());
  EXPECT_DOUBLE_EQ(chart->BottomAxis()->Minimum(), -0.5);
  EXPECT_DOUBLE_EQ(chart->BottomAxis()->Maximum(), 4.5);
}

}  // namespace
