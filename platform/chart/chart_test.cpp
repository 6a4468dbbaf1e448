/*
 * Draws charts into bitmaps, onto a form and onto a PDF page, then checks single pixels against
 * the places their axes calculate. Drawing settles the chart area and the axes' scales, so each
 * test draws first and reads ChartRect, the axis items and the legend's rectangle afterwards.
 * Expected places come from the same CalcXPosValue and CalcYPosValue that the series use, which
 * lets the checks hold at different sizes and resolutions. MakeWeightChart builds the scene shared
 * by the screen and print tests, and WeightSpots turns its last layout into places with expected
 * colours.
 */
#include "platform/chart/chart.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "platform/chart/chart_test_util.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/test_harness.h"

namespace {

const char* const kGroupLabels[10] = {"主食", "副菜", "主菜", "乳製", "果実", "朝食", "昼食", "夕食", "合計", "熱量"};

// A day score outside 8 to 12 is marked red, as the record screens mark it.
TColor ScoreColor(int Score) { return Score <= 7 || Score >= 13 ? clRed : clTeeColor; }

// The band of good scores, as the record screens draw it after the chart: a red dotted frame across the chart
// area from the height of 12 down to the height of 8 on the scores' axis.
void DrawScoreBand(TChart* Chart, const TChartAxis* Axis) {
  // The chart's canvas is the one being drawn on while OnAfterDraw runs, so the same code marks a
  // bitmap, the form or a printed page.
  TCanvas* canvas = Chart->Canvas();
  canvas->Pen()->SetColor(clRed);
  canvas->Pen()->SetStyle(psDot);
  canvas->Pen()->SetWidth(1);
  // A clear brush leaves the inside of the frame alone; a filled one would cover the series
  // already drawn there.
  canvas->Brush()->SetStyle(bsClear);
  const TRect r = Chart->ChartRect();
  // Rectangle leaves out its right and bottom bounds, so the + 1 puts the lower edge exactly on
  // the row of 8. ChartRect's Right is already one past the last column and needs no such step.
  canvas->Rectangle(r.Left, Axis->CalcYPosValue(12), r.Right, Axis->CalcYPosValue(8) + 1);
}

template <class Kind>
Kind* NewSeries(TComponent* Owner, TChart* Chart, TColor Color) {
  // The owner frees the series, while the parent chart draws it; the two may differ, as in
  // MakeWeightChart. The colour is set after joining the chart and so replaces the one the chart
  // hands to a series without a colour.
  auto* s = new Kind(Owner);
  s->SetParentChart(Chart);
  s->SetSeriesColor(Color);
  return s;
}

TEST(ChartDrawing, ScoresStandWhereTheAxesPutThemAndTheBandLiesBetween8And12) {
  TChart chart(nullptr);
  auto* averaged = NewSeries<TAreaSeries>(&chart, &chart, clGreen);
  auto* scores = NewSeries<TPointSeries>(&chart, &chart, clBlue);
  scores->SetVertAxis(aRightAxis);
  scores->Pointer()->SetStyle(psCircle);
  // A fixed range makes the scores' rows independent of the data, and it holds both 8 and 12 for
  // the band.
  chart.RightAxis()->SetMinMax(1, 20);
  const Double averages[10] = {13.5, 15.5, 17.5, 19.5, 21.5, 19.5, 17.5, 15.5, 14.5, 16.5};
  // Both limits and their neighbours are here: 8 and 12 must stay blue, 7 and 13 must turn red.
  const int dayScores[10] = {10, 8, 12, 7, 13, 9, 11, 3, 10, 10};
  for (int i = 0; i < 10; ++i) {
    // Added without an X, the ten points of both series get X values 0 to 9, so they share the
    // places of the bottom axis.
    averaged->Add(averages[i], kGroupLabels[i]);
    scores->Add(dayScores[i], kGroupLabels[i], ScoreColor(dayScores[i]));
  }
  // Drawn before OnAfterDraw is set, this picture is the reference that the banded one is compared
  // with further down.
  const std::unique_ptr<TBitmap> plain = DrawChart(&chart, 400, 300);
  const TRect r = chart.ChartRect();
  const TChartAxis* left = chart.LeftAxis();
  const TChartAxis* right = chart.RightAxis();
  const TChartAxis* bottom = chart.BottomAxis();

  // The ends of each axis are the edges of the chart area.
  EXPECT_EQ(right->CalcYPosValue(1), r.Bottom - 1);
  // Bottom is exclusive and rows grow downwards: the minimum falls on Bottom - 1 and the maximum
  // on Top.
  EXPECT_EQ(right->CalcYPosValue(20), r.Top);
  EXPECT_EQ(left->CalcYPosValue(left->Minimum()), r.Bottom - 1);
  EXPECT_EQ(left->CalcYPosValue(left->Maximum()), r.Top);
  EXPECT_LE(left->Minimum(), 13.5);
  EXPECT_GE(left->Maximum(), 21.5);
  EXPECT_EQ(bottom->CalcXPosValue(0), r.Left);
  EXPECT_EQ(bottom->CalcXPosValue(9), r.Right - 1);
  ASSERT_EQ(bottom->Items().size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bottom->Items()[i].Text, kGroupLabels[i]);

  // Each score's circle is centred where the axes put it, red outside 8 to 12, blue inside.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const Integer x = bottom->CalcXPosValue(i), y = right->CalcYPosValue(dayScores[i]);
    // For a good score ScoreColor gives clTeeColor, which is no colour to paint but means the
    // series' own, here blue.
    EXPECT_EQ(PixelAt(*plain, x, y), ScoreColor(dayScores[i]) == clRed ? clRed : clBlue);
    // Two pixels to the side is still inside the circle, so a lone dot or a bare outline would not
    // pass.
    EXPECT_EQ(PixelAt(*plain, x + 2, y), PixelAt(*plain, x, y));
  }
  // Between two points the area is green just below both of its heights and not just above them.
  for (int i = 0; i + 1 < 10; ++i) {
    SCOPED_TRACE(i);
    const Integer x = (bottom->CalcXPosValue(i) + bottom->CalcXPosValue(i + 1)) / 2;
    const Integer y1 = left->CalcYPosValue(averages[i]), y2 = left->CalcYPosValue(averages[i + 1]);
    // Rows grow downwards, so the larger of y1 and y2 is the lower point. The area's edge at the
    // midpoint runs between the two rows, and two pixels beyond either one is clear of it.
    EXPECT_EQ(PixelAt(*plain, x, std::max(y1, y2) + 2), clGreen);
    EXPECT_EQ(PixelAt(*plain, x, r.Bottom - 3), clGreen);
    EXPECT_NE(PixelAt(*plain, x, std::min(y1, y2) - 2), clGreen);
  }
  // The band: what the handler adds is red and lies on the frame from the height of 12 to that of 8.
  int handled = 0;
  chart.OnAfterDraw = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &chart);
    ++handled;
    // GetVertAxis gives the right axis here, since the scores were put on it; the left axis would
    // place 8 and 12 on the scale of the averages.
    DrawScoreBand(&chart, scores->GetVertAxis());
  };
  const std::unique_ptr<TBitmap> banded = DrawChart(&chart, 400, 300);
  EXPECT_EQ(handled, 1);
  // The handler must not change the layout, or comparing the two bitmaps pixel by pixel would mean
  // nothing.
  EXPECT_EQ(chart.ChartRect(), r);
  const Integer y12 = right->CalcYPosValue(12), y8 = right->CalcYPosValue(8);
  ASSERT_LT(y12, y8);
  int top = 0, bottomRow = 0, sides = 0, elsewhere = 0;
  for (Integer y = 0; y < 300; ++y) {
    for (Integer x = 0; x < 400; ++x) {
      // A dot of the frame that falls on an already red pixel makes no difference and goes
      // uncounted, which the loose limits on the counts below allow for.
      if (PixelAt(*banded, x, y) == PixelAt(*plain, x, y)) continue;
      EXPECT_EQ(PixelAt(*banded, x, y), clRed);
      const bool across = x >= r.Left && x < r.Right;
      if (y == y12 && across) {
        ++top;
      } else if (y == y8 && across) {
        ++bottomRow;
      } else if ((x == r.Left || x == r.Right - 1) && y > y12 && y < y8) {
        // The strict comparisons leave the corners to the top and bottom counts, so no pixel is
        // counted twice.
        ++sides;
      } else {
        ++elsewhere;
      }
    }
  }
  EXPECT_EQ(elsewhere, 0);
  EXPECT_GT(sides, 0);
  // Dotted: about every other pixel of each edge.
  for (int n : {top, bottomRow}) {
    // With an area 300 pixels wide the count must be 101 to 199: a solid edge would give about
    // 300, a missing one 0.
    EXPECT_GT(n, r.Width() / 3);
    EXPECT_LT(n, r.Width() * 2 / 3);
  }
}

TEST(ChartDrawing, LineTakesEachPointsColourOnAnAxisWithAFixedMaximum) {
  TChart chart(nullptr);
  auto* averaged = NewSeries<TAreaSeries>(&chart, &chart, clTeal);
  auto* target = new TLineSeries(&chart);
  target->SetParentChart(&chart);
  averaged->SetVertAxis(aRightAxis);
  target->SetVertAxis(aRightAxis);
  // Just the maximum is fixed. The minimum still has to follow the data, whose lowest value is 3.
  chart.RightAxis()->SetMaximum(20);
  for (int i = 0; i < 10; ++i) {
    averaged->Add(3 + i, kGroupLabels[i]);
    target->Add(10, kGroupLabels[i], clRed);
  }
  // The line's own colour came from the chart when it joined. It must differ from red, or the red
  // pixels below would not prove that the points' colours are used.
  ASSERT_NE(target->SeriesColor(), clRed);
  const std::unique_ptr<TBitmap> bitmap = DrawChart(&chart);
  const TChartAxis* right = chart.RightAxis();
  EXPECT_DOUBLE_EQ(right->Maximum(), 20);
  EXPECT_LE(right->Minimum(), 3);
  // The left axis has no series and gives its room to the chart area.
  EXPECT_TRUE(chart.LeftAxis()->Items().empty());
  // Every target value is 10, so the line runs along this one row. From i = 7 on the area is as
  // high as 10 or higher, and red there also shows that the line is painted over the area.
  const Integer y = right->CalcYPosValue(10);
  for (int i = 0; i + 1 < 10; ++i) {
    SCOPED_TRACE(i);
    const Integer x = chart.BottomAxis()->CalcXPosValue(i);
    EXPECT_EQ(PixelAt(*bitmap, x, y), clRed);
    EXPECT_EQ(PixelAt(*bitmap, (x + chart.BottomAxis()->CalcXPosValue(i + 1)) / 2, y), clRed);
  }
}

TEST(ChartDrawing, EmptyAndInactiveSeriesDrawNothingAndOnlyTheEmptyOneIsListed) {
  TChart chart(nullptr);
  NewSeries<TAreaSeries>(&chart, &chart, clGreen);
  auto* hidden = NewSeries<TLineSeries>(&chart, &chart, clRed);
  for (int i = 0; i < 5; ++i) hidden->Add(i);
  // The points stay in the series; being inactive alone must keep it out of both the chart area
  // and the legend.
  hidden->SetActive(false);
  auto* cleared = NewSeries<TBarSeries>(&chart, &chart, clFuchsia);
  cleared->Add(4);
  // A series emptied by Clear must behave like the green one that never had a point.
  cleared->Clear();
  const std::unique_ptr<TBitmap> bitmap = DrawChart(&chart);
  const TRect area = chart.ChartRect();
  for (TColor c : {clGreen, clRed, clFuchsia}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(CountColor(*bitmap, area, c), 0);
  }
  const TRect legend = chart.Legend()->RectLegend();
  EXPECT_GT(CountColor(*bitmap, legend, clGreen), 0);
  EXPECT_GT(CountColor(*bitmap, legend, clFuchsia), 0);
  EXPECT_EQ(CountColor(*bitmap, legend, clRed), 0);
}

TEST(ChartDrawing, TitleLegendAndAxesTakeTheirRoomFromTheChartArea) {
  TChart chart(nullptr);
  auto* series = NewSeries<TLineSeries>(&chart, &chart, clBlue);
  series->Add(5);
  series->Add(7);
  chart.Legend()->SetVisible(false);
  // The bitmap is dropped at once: these calls serve to lay out the chart anew after each change.
  // Each step below changes one part, compares with this plain layout and then puts the part back.
  DrawChart(&chart);
  const TRect plain = chart.ChartRect();
  EXPECT_TRUE(IsRectEmpty(chart.Legend()->RectLegend()));
  ASSERT_FALSE(IsRectEmpty(plain));

  chart.Title()->Text()->Add("体重測定値");
  DrawChart(&chart);
  EXPECT_GT(chart.ChartRect().Top, plain.Top);
  // Hiding the title while its text remains must give back exactly the plain area, not merely a
  // larger one.
  chart.Title()->SetVisible(false);
  DrawChart(&chart);
  EXPECT_EQ(chart.ChartRect(), plain);

  chart.Legend()->SetVisible(true);
  DrawChart(&chart);
  EXPECT_LT(chart.ChartRect().Right, plain.Right);
  EXPECT_GE(chart.Legend()->RectLegend().Left, chart.ChartRect().Right);
  chart.Legend()->SetVisible(false);

  chart.LeftAxis()->SetVisible(false);
  DrawChart(&chart);
  // Without its labels the left axis gives up its room, so the area's left edge moves outwards.
  EXPECT_LT(chart.ChartRect().Left, plain.Left);
  EXPECT_TRUE(chart.LeftAxis()->Items().empty());
  // The hidden axis still maps its series.
  EXPECT_EQ(chart.LeftAxis()->CalcYPosValue(chart.LeftAxis()->Maximum()), chart.ChartRect().Top);
  chart.LeftAxis()->SetVisible(true);

  // With its one series moved over, the right axis gets labels and takes room on the right side.
  series->SetVertAxis(aRightAxis);
  DrawChart(&chart);
  EXPECT_LT(chart.ChartRect().Right, plain.Right);
  EXPECT_FALSE(chart.RightAxis()->Items().empty());

  // Without room for its parts a chart still draws, its area shrunk to a sliver.
  DrawChart(&chart, 12, 8);
  EXPECT_GE(chart.ChartRect().Width(), 2);
  EXPECT_GE(chart.ChartRect().Height(), 2);
}

// ---- A weight chart: areas of weights on the top axis, bars and scores on the right axis, a legend -------

struct TWeightScene {
  // Plain pointers: the component given to MakeWeightChart owns the chart and the series, so a
  // scene must not be used after that owner is gone.
  TChart* Chart = nullptr;
  TAreaSeries* Morning = nullptr;
  TBarSeries* Extra = nullptr;
  TPointSeries* Scores = nullptr;
  TDateTime Start = 0;
  // Scores avoid 8 and 12, the heights the band's dotted edges run at.
  int Score(int Day) const { return 5 + Day % 6 == 8 ? 9 : 5 + Day % 6; }
  // Repeats 61, 62, 63, 64, so neighbouring days differ in height and the area has slopes.
  Double Weight(int Day) const { return 61 + (Day % 4); }
};

TWeightScene MakeWeightChart(TComponent* Owner) {
  TWeightScene scene;
  scene.Chart = new TChart(Owner);
  scene.Chart->SetName("Chart1");
  scene.Chart->Title()->Text()->Add("体重測定値");
  // The last day of a month, so that the day labels run 31, 01, 02 and a plain count of days would
  // be noticed.
  scene.Start = EncodeDate(2009, 5, 31);
  scene.Morning = NewSeries<TAreaSeries>(Owner, scene.Chart, clTeal);
  scene.Morning->SetName("Series7");
  scene.Morning->SetTitle("起床直後");
  scene.Morning->SetHorizAxis(aTopAxis);
  scene.Extra = NewSeries<TBarSeries>(Owner, scene.Chart, clFuchsia);
  scene.Extra->SetTitle("ｙ1");
  scene.Extra->SetVertAxis(aRightAxis);
  // The bars are still drawn; they are just kept out of the legend.
  scene.Extra->SetShowInLegend(false);
  scene.Scores = NewSeries<TPointSeries>(Owner, scene.Chart, clBlue);
  scene.Scores->SetTitle("食事評価");
  scene.Scores->SetVertAxis(aRightAxis);
  scene.Scores->Pointer()->SetStyle(psCircle);
  // The fixed ranges keep the series apart. A weight of 61 lies (61 - 40) / 25 = 84 % up the area,
  // the band's top at 12 lies (12 - 1) / 15 = 73 % up, and the highest bar, 4, reaches 20 %.
  scene.Chart->LeftAxis()->SetMinMax(40, 65);
  scene.Chart->RightAxis()->SetMinMax(1, 16);
  scene.Chart->BottomAxis()->SetDateTimeFormat("dd");
  for (int i = 0; i < 21; ++i) {
    const TDateTime day = scene.Start + i;
    // Add numbers the weights 0 to 20 on the top axis, whereas the bars and scores below stand at
    // real dates on the bottom axis. Anything that looks up a place must use the matching kind of
    // X.
    scene.Morning->Add(scene.Weight(i), FormatDateTime("dd", day));
    scene.Extra->AddXY(day, 2 + i % 3);
    // The scores repeat 5, 6, 7, 9, 9, 10; the first three are red and the others take the series'
    // blue.
    scene.Scores->AddXY(day, scene.Score(i), "", ScoreColor(scene.Score(i)));
  }
  TChart* chart = scene.Chart;
  const TChartAxis* axis = scene.Scores->GetVertAxis();
  // Captures copies of the pointers, because the handler runs long after the local scene is gone.
  chart->OnAfterDraw = [chart, axis](TObject*) { DrawScoreBand(chart, axis); };
  return scene;
}

// A place of the scene and the colour it must have.
struct TSpot {
  // Shown in the trace when a check on this place fails.
  const char* Name;
  Integer X;
  Integer Y;
  TColor Color;
};

std::vector<TSpot> WeightSpots(const TWeightScene& Scene) {
  // The axes answer for the chart's latest drawing, so this must be called after the draw under
  // test: the places are bitmap pixels after DrawChart and printer dots after printing.
  const TChart* chart = Scene.Chart;
  const TChartAxis* top = chart->TopAxis();
  const TChartAxis* bottom = chart->BottomAxis();
  const TChartAxis* left = chart->LeftAxis();
  const TChartAxis* right = chart->RightAxis();
  std::vector<TSpot> spots;
  // These days have scores 5, 9, 10 and 9, giving one red circle and three blue ones, and bars of
  // 2, 3, 4 and 2.
  for (int i : {0, 4, 5, 15}) {
    const Integer x = (top->CalcXPosValue(i) + top->CalcXPosValue(i + 1)) / 2;
    // The lower of the two ends, so that a few pixels further down is inside the area whichever
    // way it slopes.
    const Integer y = std::max(left->CalcYPosValue(Scene.Weight(i)), left->CalcYPosValue(Scene.Weight(i + 1)));
    spots.push_back({"morning weight", x, y + 3, clTeal});
    const Integer xb = bottom->CalcXPosValue(Scene.Start + i);
    // Halfway between the bar's top and the bottom of the area, well away from its outline.
    spots.push_back({"bar", xb, (right->CalcYPosValue(2 + i % 3) + chart->ChartRect().Bottom) / 2, clFuchsia});
    spots.push_back({"score", xb, right->CalcYPosValue(Scene.Score(i)),
                     ScoreColor(Scene.Score(i)) == clRed ? clRed : clBlue});
  }
  return spots;
}

TEST(ChartDrawing, WeightChartPaintsAsItDrawsListsOnlyItsLegendSeriesAndIsWrittenAsPng) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  const TWeightScene scene = MakeWeightChart(&form);
  TChart* chart = scene.Chart;
  chart->SetParent(&form);
  chart->SetBounds(0, 0, 400, 300);
  form.Show();

  // The control paints exactly what Draw draws.
  const std::unique_ptr<TBitmap> grab(GrabControl(chart));
  const std::unique_ptr<TBitmap> drawn = DrawChart(chart, 400, 300);
  // Asserted before the loop, which reads pixels up to 399 and 299 from both bitmaps.
  ASSERT_EQ(grab->Width(), 400);
  ASSERT_EQ(grab->Height(), 300);
  int differing = 0;
  for (Integer y = 0; y < 300; ++y) {
    for (Integer x = 0; x < 400; ++x) differing += PixelAt(*grab, x, y) != PixelAt(*drawn, x, y);
  }
  EXPECT_EQ(differing, 0);

  for (const TSpot& s : WeightSpots(scene)) {
    SCOPED_TRACE(s.Name);
    EXPECT_EQ(PixelAt(*drawn, s.X, s.Y), s.Color) << s.X << "," << s.Y;
  }
  // The top axis is labelled by the weights' days, the bottom one by its dates.
  ASSERT_EQ(chart->TopAxis()->Items().size(), 21u);
  // Item 0 is 31 May, so the next one must read 01.
  EXPECT_EQ(chart->TopAxis()->Items()[1].Text, "01");
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(chart->BottomAxis()->Items().empty());
  for (const TAxisItem& item : chart->BottomAxis()->Items()) EXPECT_EQ(item.Text, FormatDateTime("dd", item.Value));

  // The legend lists the weights and the scores, not the bars kept out of it.
  const TRect legend = chart->Legend()->RectLegend();
  ASSERT_FALSE(IsRectEmpty(legend));
  EXPECT_GE(legend.Left, chart->ChartRect().Right);
  EXPECT_GT(CountColor(*drawn, legend, clTeal), 0);
  EXPECT_GT(CountColor(*drawn, legend, clBlue), 0);
  EXPECT_EQ(CountColor(*drawn, legend, clFuchsia), 0);

  const std::string path = std::string(TAVELIN_TEST_SANDBOX) + "/grabs/weight_chart.png";
  ASSERT_TRUE(SavePng(chart, path));
  std::cout << "chart written to " << path << std::endl;
}

TEST(ChartDrawing, WeightChartPrintedOnAPdfPageKeepsItsSeriesInPlace) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  TForm form(nullptr);
  const TWeightScene scene = MakeWeightChart(&form);
  TChart* chart = scene.Chart;
  TPrinter printer;
  printer.SetPrintToFile("C:\\chart.pdf");
  bool bandOnThePage = false;
  // Keeps a copy of the scene's handler, so that the new one can note the canvas and still draw
  // the band.
  const auto band = chart->OnAfterDraw;
  chart->OnAfterDraw = [&](TObject* Sender) {
    bandOnThePage = chart->Canvas() == printer.Canvas();
    band(Sender);
  };

  // An inch in from the top-left corner, 400 x 300 screen pixels large: 2500 x 1875 dots at 600 an inch.
  printer.BeginDoc();
  // 400 screen pixels at 96 an inch are 400 / 96 * 600 = 2500 dots, and 300 are 1875, each added
  // to the offset of 600.
  chart->Draw(printer.Canvas(), Rect(600, 600, 3100, 2475));
  printer.EndDoc();
  EXPECT_TRUE(bandOnThePage);
  // After Draw the chart must be back on its control's own canvas. The cast reaches the base
  // class's Canvas, which knows nothing of the printer.
  EXPECT_EQ(chart->Canvas(), static_cast<const TCustomControl*>(chart)->Canvas());
  const TRect area = chart->ChartRect();
  EXPECT_GT(area.Width(), 1500);
  EXPECT_GT(area.Height(), 1000);

  // Rasterised at 96 dots an inch, every place on the page shrinks 6.25 times.
  const QString pdf = QString::fromStdString(HostPath("C:\\chart.pdf"));
  const QString prefix = QString::fromStdString(HostPath("C:\\chart_raster"));
  QProcess process;
  process.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), pdf, prefix});
  ASSERT_TRUE(process.waitForFinished(60000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  // pdftoppm adds the page number and the extension to the prefix it is given.
  const QImage page(prefix + QStringLiteral("-1.png"));
  ASSERT_FALSE(page.isNull());
  for (const TSpot& s : WeightSpots(scene)) {
    SCOPED_TRACE(s.Name);
    // The spots already include the page offset: 600 dots from the edge become pixel 96.
    const QColor got = page.pixelColor(static_cast<int>(s.X * 96 / 600), static_cast<int>(s.Y * 96 / 600));
    const QColor want = ColorToQColor(s.Color);
    // Rasterising may blend colours a little, so the three channel differences together may reach
    // 60; blue for red would give 510.
    EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                  std::abs(got.blue() - want.blue()),
              60)
        << s.X << "," << s.Y << ": " << got.name().toStdString();
  }
}

}  // namespace
