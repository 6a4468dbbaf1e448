/*
 * Draws a chart with title, legend, four axes and series onto a canvas, either the control's own
 * through Paint or one handed to Draw. Draw first has Layout measure the texts and divide the
 * rectangle, which sets the chart area, the legend's frame and the axes' ranges, positions and
 * items. The drawing steps then read those results, so they are valid only after Layout has run
 * for the same canvas and scale. They go from back to front: background, grid, frame, axes,
 * series, legend, title. Changes to the title, the legend or the frame's pen merely invalidate the
 * control, and the next paint lays it out anew.
 */
#include "platform/chart/chart.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/vcl/canvas.h"

namespace {

// Lengths of the layout in screen pixels.
constexpr Double kMargin = 8;     // around the whole chart, and between the legend and the axes
constexpr Double kTick = 4;       // the marks of the labels on an axis
constexpr Double kGap = 3;        // between a mark and its label, the title and what is below it
constexpr Double kLegendPad = 4;  // inside the legend's frame

// The colours series take in turn when they come onto a chart without one.
constexpr TColor kPalette[] = {clRed, clGreen, clBlue, clOlive, clFuchsia, clTeal, clNavy, clMaroon, clPurple, clGray};

// Rounds to the nearest pixel, halves away from zero: a gap of 3 at scale 1.5 is 4.5 and becomes
// 5.
Integer Px(Double Length, Double Scale) { return static_cast<Integer>(std::lround(Length * Scale)); }

}  // namespace

// ---- Title and legend ------------------------------------------------------------------------------------

TChartTitle::TChartTitle(TChart* Chart)
    : FChart(Chart), FText(std::make_unique<TStringList>()), FFont(std::make_unique<TFont>()) {
  // Set before OnChange is connected: the title is made in TChart's initializer list, when the
  // chart is not yet ready for Invalidate.
  FFont->SetColor(clBlue);
  FText->OnChange = [this](TObject*) { FChart->Invalidate(); };
  FFont->OnChange = [this](TObject*) { FChart->Invalidate(); };
}

void TChartTitle::SetVisible(bool Value) {
  FVisible = Value;
  FChart->Invalidate();
}

TChartLegend::TChartLegend(TChart* Chart) : FChart(Chart), FFont(std::make_unique<TFont>()) {
  // Before OnChange for the same reason as in the title's constructor.
  FFont->SetColor(clBlack);
  FFont->OnChange = [this](TObject*) { FChart->Invalidate(); };
}

void TChartLegend::SetVisible(bool Value) {
  FVisible = Value;
  FChart->Invalidate();
}

// ---- TChart ----------------------------------------------------------------------------------------------

TChart::TChart(TComponent* AOwner)
    : TCustomControl(AOwner),
      FTitle(std::make_unique<TChartTitle>(this)),
      FLegend(std::make_unique<TChartLegend>(this)),
      FFrame(std::make_unique<TChartPen>()),
      FLeftAxis(std::make_unique<TChartAxis>(this, false, false)),
      FRightAxis(std::make_unique<TChartAxis>(this, false, true)),
      FTopAxis(std::make_unique<TChartAxis>(this, true, true)),
      FBottomAxis(std::make_unique<TChartAxis>(this, true, false)) {
  // Draw fills the whole control.
  SetFillsBackground(false);
  SetColor(clBtnFace);
  FFrame->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 400, 250);
}

TChart::~TChart() {
  // The series are not deleted here; they just lose their pointer to the chart that is going away.
  // The field is set directly, so FSeries stays unchanged while the loop walks it.
  for (TChartSeries* s : FSeries) s->FParentChart = nullptr;
  FSeries.clear();
}

void TChart::SetBackColor(TColor Value) {
  FBackColor = Value;
  Invalidate();
}

TChartSeries* TChart::Series(Integer Index) const {
  if (Index < 0 || Index >= SeriesCount()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  return FSeries[Index];
}

void TChart::AddSeries(TChartSeries* ASeries) { ASeries->SetParentChart(this); }

// A series that belongs to another chart, or to none, is left as it is.
void TChart::RemoveSeries(TChartSeries* ASeries) {
  if (ASeries->ParentChart() == this) ASeries->SetParentChart(nullptr);
}

// While Draw runs this is the canvas being drawn on, so an OnAfterDraw handler that uses Canvas()
// reaches the right target for a foreign canvas too.
TCanvas* TChart::Canvas() const { return FDrawCanvas ? FDrawCanvas : TCustomControl::Canvas(); }

// Goes by the number of series, not by the colours in use: the eleventh series starts again with
// clRed.
TColor TChart::NextSeriesColor() const {
  constexpr size_t n = sizeof(kPalette) / sizeof(kPalette[0]);
  return kPalette[FSeries.size() % n];
}

// Used by both Layout and DrawLegend, so the frame is measured for the same rows that are drawn.
std::vector<const TChartSeries*> TChart::LegendSeries() const {
  std::vector<const TChartSeries*> list;
  for (const TChartSeries* s : FSeries) {
    if (s->Active() && s->ShowInLegend()) list.push_back(s);
  }
  return list;
}

std::array<TChartAxis*, 4> TChart::Axes() const {
  return {FLeftAxis.get(), FRightAxis.get(), FTopAxis.get(), FBottomAxis.get()};
}

void TChart::Paint() { Draw(TCustomControl::Canvas(), ClientRect()); }

// The order matters: title and legend take their room first, then the rows are fixed, since they
// need nothing but text heights. The height lets the vertical axes choose their items, whose
// widths then decide the columns.
void TChart::Layout(TCanvas* Canvas, const TRect& Rect, Double Scale) {
  const Integer margin = Px(kMargin, Scale), tick = Px(kTick, Scale), gap = Px(kGap, Scale);
  TRect area = Rect;
  InflateRect(area, -margin, -margin);

  if (FTitle->Visible() && FTitle->Text()->Count() > 0) {
    Canvas->SetFont(FTitle->Font());
    area.Top += FTitle->Text()->Count() * Canvas->TextHeight("0") + gap;
  }

  // Cleared first, so a legend that is hidden or has no series leaves an empty rectangle, which
  // makes DrawLegend return.
  FLegend->FRect = TRect{};
  const std::vector<const TChartSeries*> legend = LegendSeries();
  if (FLegend->Visible() && !legend.empty()) {
    Canvas->SetFont(FLegend->Font());
    const Integer pad = Px(kLegendPad, Scale);
    const Integer row = Canvas->TextHeight("0") + pad;
    Integer textWidth = 0;
    for (const TChartSeries* s : legend) textWidth = std::max(textWidth, Canvas->TextWidth(s->LegendText()));
    // The row height serves as the width of the colour box's column. At scale 1 with text 13 high,
    // two series and a widest text of 50, a row is 17 and the frame 4 + 17 + 3 + 50 + 4 = 78 wide
    // and 4 + 34 + 4 = 42 high.
    const Integer width = pad + row + gap + textWidth + pad;
    const Integer height = pad + row * static_cast<Integer>(legend.size()) + pad;
    FLegend->FRect = ::Rect(area.Right - width, area.Top, area.Right, area.Top + height);
    area.Right -= width + margin;
  }

  auto textHeight = [&](const TChartAxis* a) {
    Canvas->SetFont(a->LabelsFont());
    return Canvas->TextHeight("0");
  };
  // The room an axis takes beside the chart area: its marks and, when it shows them, its labels.
  auto room = [&](const TChartAxis* a) -> Integer {
    if (!a->IsShown()) return 0;
    if (!a->Labels()) return tick;
    Integer size = 0;
    if (a->Horizontal()) {
      size = textHeight(a);
    } else {
      Canvas->SetFont(a->LabelsFont());
      // Reads the axis' current items, so a vertical axis must have had its AdjustRange before its
      // room is asked for.
      for (const TAxisItem& item : a->Items()) size = std::max(size, Canvas->TextWidth(item.Text));
    }
    return tick + gap + size;
  };

  // Rows first: a vertical axis' labels stand centred on their values, so the top and bottom ones need
  // half a line beyond the area.
  Integer half = 0;
  for (const TChartAxis* a : {FLeftAxis.get(), FRightAxis.get()}) {
    if (a->IsShown() && a->Labels()) half = std::max(half, textHeight(a) / 2 + 1);
  }
  const Integer top = area.Top + std::max(room(FTopAxis.get()), half);
  // Keeps the area at least two pixels high when the control is too small for its texts.
  const Integer bottom = std::max(top + 2, area.Bottom - std::max(room(FBottomAxis.get()), half));
  FLeftAxis->AdjustRange(Canvas, bottom - top, Scale);
  FRightAxis->AdjustRange(Canvas, bottom - top, Scale);

  // Then columns: the vertical axes' labels, and half the first and last labels of a horizontal axis where
  // no vertical axis makes room for them.
  Integer left = area.Left + room(FLeftAxis.get());
  Integer right = area.Right - room(FRightAxis.get());
  // The first pass chooses items for a provisional width, and their end labels may then narrow the
  // area. The second chooses again for the narrowed width and stops before moving the edges, so
  // the ranges match the final left and right.
  for (int pass = 0; pass < 2; ++pass) {
    right = std::max(left + 2, right);
    FTopAxis->AdjustRange(Canvas, right - left, Scale);
    FBottomAxis->AdjustRange(Canvas, right - left, Scale);
    if (pass == 1) break;
    for (const TChartAxis* a : {FTopAxis.get(), FBottomAxis.get()}) {
      if (!a->IsShown() || !a->Labels() || a->Items().empty()) continue;
      Canvas->SetFont(a->LabelsFont());
      left = std::max(left, area.Left + Canvas->TextWidth(a->Items().front().Text) / 2);
      right = std::min(right, area.Right - Canvas->TextWidth(a->Items().back().Text) / 2);
    }
  }

  FChartRect = ::Rect(left, top, right, bottom);
  // The rectangle's right and bottom lie just outside it, hence the - 1. Vertical axes run from
  // the bottom row up.
  FLeftAxis->SetPositions(bottom - 1, top);
  FRightAxis->SetPositions(bottom - 1, top);
  FTopAxis->SetPositions(left, right - 1);
  FBottomAxis->SetPositions(left, right - 1);
  // Hidden axes get a range and positions like the others; dropping their items comes last.
  for (TChartAxis* a : Axes()) {
    if (!a->IsShown()) a->FItems.clear();
  }
}

void TChart::Draw(TCanvas* UserCanvas, const TRect& UserRect) {
  TCanvas* const canvas = UserCanvas;
  // Lengths grow with the canvas' resolution but do not shrink below screen size: at three times
  // kPixelsPerInch a tick of 4 becomes 12, at half of it the scale stays 1.
  const Double scale = std::max(1.0, canvas->Font()->PixelsPerInch() / static_cast<Double>(kPixelsPerInch));
  // Canvas() names this canvas until the drawing ends, however it ends.
  struct TRestore {
    TChart* Chart;
    TCanvas* Previous;
    ~TRestore() {
      // The clip is reset through FDrawCanvas, so this has to come before the previous canvas is
      // put back.
      Chart->FDrawCanvas->ResetClipRect();
      Chart->FDrawCanvas = Previous;
    }
  } restore{this, FDrawCanvas};
  FDrawCanvas = canvas;

  canvas->SetClipRect(UserRect);
  canvas->Pen()->SetMode(pmCopy);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(UserRect);
  Layout(canvas, UserRect, scale);

  if (FBackColor != clNone) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(FBackColor);
    canvas->FillRect(FChartRect);
  }
  for (const TChartAxis* a : Axes()) {
    if (a->IsShown()) DrawGrid(canvas, a);
  }
  if (FFrame->Visible()) {
    canvas->SetPen(FFrame.get());
    canvas->Pen()->SetWidth(FFrame->Width() * std::max<Integer>(1, Px(1, scale)));
    // A filled rectangle would cover the background and the grid already drawn.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(FChartRect);
  }
  for (const TChartAxis* a : Axes()) {
    if (a->IsShown()) DrawAxis(canvas, a, scale);
  }
  // The series last, over the frame: a point on an edge shows whole.
  for (const TChartSeries* s : FSeries) {
    if (!s->Active() || s->Count() == 0) continue;
    TRect clip = FChartRect;
    const Integer m = s->ClipMargin(scale);
    InflateRect(clip, m, m);
    // Back to the whole rectangle first: intersecting with the clip of the series before would cut
    // this one by that one's margin as well.
    canvas->SetClipRect(UserRect);
    canvas->IntersectClipRect(clip);
    s->DrawValues(canvas, scale);
  }
  // Legend and title lie outside the chart area and would be cut off by the last series' clip.
  canvas->SetClipRect(UserRect);

  DrawLegend(canvas, scale);
  DrawTitle(canvas, UserRect, scale);

  // Gives an OnAfterDraw handler a known pen and brush, whatever was drawn last. Canvas() still
  // names this canvas then, as restore acts when Draw ends.
  SetSolidPen(canvas, clBlack, 1);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clWhite);
  if (OnAfterDraw) OnAfterDraw(this);
}

void TChart::DrawGrid(TCanvas* Canvas, const TChartAxis* Axis) const {
  if (!Axis->Grid()->Visible()) return;
  Canvas->SetPen(Axis->Grid());
  Canvas->Pen()->SetWidth(1);
  const TRect& r = FChartRect;
  for (const TAxisItem& item : Axis->Items()) {
    const Integer p = Axis->CalcPosValue(item.Value);
    // The lines on the edges are the frame's.
    if (Axis->Horizontal()) {
      if (p <= r.Left || p >= r.Right - 1) continue;
      Canvas->MoveTo(p, r.Top + 1);
      Canvas->LineTo(p, r.Bottom - 1);
    } else {
      if (p <= r.Top || p >= r.Bottom - 1) continue;
      Canvas->MoveTo(r.Left + 1, p);
      Canvas->LineTo(r.Right - 1, p);
    }
  }
}

void TChart::DrawAxis(TCanvas* Canvas, const TChartAxis* Axis, Double Scale) const {
  const Integer tick = Px(kTick, Scale), gap = Px(kGap, Scale);
  const TRect& r = FChartRect;
  SetSolidPen(Canvas, clBlack, std::max<Integer>(1, Px(1, Scale)));
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->SetFont(Axis->LabelsFont());
  const Integer textHeight = Canvas->TextHeight("0");
  if (Axis->Horizontal()) {
    const Integer y = Axis->OtherSide() ? r.Top : r.Bottom - 1;
    Canvas->MoveTo(r.Left, y);
    Canvas->LineTo(r.Right, y);
    // Far enough to the left that the first label passes the overlap test below.
    Integer lastRight = r.Left - 1000000;
    for (const TAxisItem& item : Axis->Items()) {
      const Integer p = Axis->CalcPosValue(item.Value);
      Canvas->MoveTo(p, Axis->OtherSide() ? y - tick : y + 1);
      Canvas->LineTo(p, Axis->OtherSide() ? y : y + tick + 1);
      if (!Axis->Labels()) continue;
      const Integer w = Canvas->TextWidth(item.Text);
      // Labels that would run into the one before are left out.
      if (p - w / 2 < lastRight + gap) continue;
      Canvas->TextOut(p - w / 2, Axis->OtherSide() ? y - tick - gap - textHeight : y + tick + gap + 1, item.Text);
      // Moves on for drawn labels only. With labels 40 wide and a gap of 3, one at 100 ends at
      // 120; one at 130 would start at 110 and is left out, and one at 150 starts at 130 and is
      // drawn.
      lastRight = p - w / 2 + w;
    }
  } else {
    const Integer x = Axis->OtherSide() ? r.Right - 1 : r.Left;
    Canvas->MoveTo(x, r.Top);
    Canvas->LineTo(x, r.Bottom);
    for (const TAxisItem& item : Axis->Items()) {
      const Integer p = Axis->CalcPosValue(item.Value);
      Canvas->MoveTo(Axis->OtherSide() ? x + 1 : x - tick, p);
      Canvas->LineTo(Axis->OtherSide() ? x + tick + 1 : x, p);
      if (!Axis->Labels()) continue;
      const Integer w = Canvas->TextWidth(item.Text);
      // On the left the text ends at the mark, so its width is subtracted; on the right it starts
      // there. Unlike on a horizontal axis, labels are not tested for overlap.
      Canvas->TextOut(Axis->OtherSide() ? x + tick + gap + 1 : x - tick - gap - w, p - textHeight / 2, item.Text);
    }
  }
}

void TChart::DrawLegend(TCanvas* Canvas, Double Scale) const {
  const TRect& r = FLegend->FRect;
  if (IsRectEmpty(r)) return;
  const Integer pad = Px(kLegendPad, Scale), gap = Px(kGap, Scale);
  SetSolidPen(Canvas, clBlack, std::max<Integer>(1, Px(1, Scale)));
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(clWhite);
  Canvas->Rectangle(r);
  Canvas->SetFont(FLegend->Font());
  const Integer textHeight = Canvas->TextHeight("0");
  // Must be worked out as in Layout, or the rows would not fit the frame measured there.
  const Integer row = textHeight + pad;
  Integer top = r.Top + pad;
  for (const TChartSeries* s : LegendSeries()) {
    // The box is as high and wide as the text is high, which leaves pad pixels between the boxes
    // of neighbouring rows.
    const Integer box = row - pad;
    const Integer boxTop = top + (row - box) / 2;
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(s->SeriesColor());
    Canvas->Rectangle(r.Left + pad, boxTop, r.Left + pad + box, boxTop + box);
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->TextOut(r.Left + pad + row + gap, top + (row - textHeight) / 2, s->LegendText());
    top += row;
  }
}

void TChart::DrawTitle(TCanvas* Canvas, const TRect& Rect, Double Scale) const {
  if (!FTitle->Visible() || FTitle->Text()->Count() == 0) return;
  Canvas->SetFont(FTitle->Font());
  Canvas->Brush()->SetStyle(bsClear);
  const Integer lineHeight = Canvas->TextHeight("0");
  // Starts at the margin Layout left and uses the same line height, so the lines fill exactly the
  // room kept for them.
  Integer y = Rect.Top + Px(kMargin, Scale);
  for (Integer i = 0; i < FTitle->Text()->Count(); ++i) {
    const AnsiString line = FTitle->Text()->Strings(i);
    // Centred in the whole rectangle, not over the chart area. A line wider than that gets a
    // negative offset and is cut at both sides by the clip Draw has set.
    Canvas->TextOut(Rect.Left + (Rect.Width() - Canvas->TextWidth(line)) / 2, y, line);
    y += lineHeight;
  }
}
