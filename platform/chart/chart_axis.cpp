/*
 * Settles the range, step and labels of a chart axis for one drawing and maps values to pixels by
 * them. AdjustRange gathers the active series' extents and point labels, then writes the result to
 * FMinimum and FMaximum, the same fields the setters fill with fixed ends. SetPositions supplies
 * the two end pixels, and CalcPosValue interpolates between the two pairs, so a mapping holds only
 * once both have run for the drawing. The setters just store their value and invalidate the chart.
 */
#include "platform/chart/chart_axis.h"

#include <algorithm>
#include <cmath>

#include "platform/chart/chart.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/float_conv.h"
#include "platform/vcl/canvas.h"

namespace {

// Values this close to a step count as on it (the steps are sums of binary fractions).
constexpr Double kEps = 1e-9;
// No axis draws more labels than this, whatever its step.
constexpr int kMaxItems = 1000;

// The round step (1, 2 or 5 times a power of ten) at or above Raw.
Double RoundStep(Double Raw) {
  // The negated test also catches NaN; a Raw without a usable logarithm gets step 1.
  if (!(Raw > 0) || !std::isfinite(Raw)) return 1;
  const Double power = std::pow(10.0, std::floor(std::log10(Raw)));
  // Raw 30 has power 10, and 10 and 20 fall short, so the step is 50; Raw 70 passes all three and
  // gets 100. The tolerance keeps a Raw just above a round step through rounding error from
  // jumping to the next one.
  for (const Double m : {1.0, 2.0, 5.0}) {
    if (m * power >= Raw * (1 - kEps)) return m * power;
  }
  return 10 * power;
}

}  // namespace

// ---- TChartPen -------------------------------------------------------------------------------------------

void TChartPen::Assign(const TPersistent* Source) {
  // A source that is a plain TPen carries no visibility, so the current one stays.
  if (const auto* p = dynamic_cast<const TChartPen*>(Source)) FVisible = p->FVisible;
  TPen::Assign(Source);
}

void TChartPen::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  if (OnChange) OnChange(this);
}

void SetSolidPen(TCanvas* Canvas, TColor Color, Integer Width) {
  Canvas->Pen()->SetColor(Color);
  Canvas->Pen()->SetWidth(Width);
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetMode(pmCopy);
}

// ---- TChartAxis ------------------------------------------------------------------------------------------

TChartAxis::TChartAxis(TChart* Chart, bool Horizontal, bool OtherSide)
    : FChart(Chart),
      FHorizontal(Horizontal),
      FOtherSide(OtherSide),
      FLabelsFont(std::make_unique<TFont>()),
      FGrid(std::make_unique<TChartPen>()) {
  FLabelsFont->SetColor(clBlack);
  FGrid->SetColor(clGray);
  FGrid->SetStyle(psDot);
  // Attached after the defaults are set, so that these do not invalidate a chart still
  // constructing its axes.
  FLabelsFont->OnChange = [this](TObject*) { Changed(); };
  FGrid->OnChange = [this](TObject*) { Changed(); };
}

void TChartAxis::Changed() { FChart->Invalidate(); }

void TChartAxis::SetVisible(bool Value) {
  FVisible = Value;
  Changed();
}

void TChartAxis::SetAutomatic(bool Value) {
  FAutomaticMinimum = Value;
  FAutomaticMaximum = Value;
  Changed();
}

// Turning this off fixes the end at whatever FMinimum holds, which after a drawing is the value
// that drawing found.
void TChartAxis::SetAutomaticMinimum(bool Value) {
  FAutomaticMinimum = Value;
  Changed();
}

void TChartAxis::SetAutomaticMaximum(bool Value) {
  FAutomaticMaximum = Value;
  Changed();
}

void TChartAxis::SetMinimum(Double Value) {
  FMinimum = Value;
  FAutomaticMinimum = false;
  Changed();
}

void TChartAxis::SetMaximum(Double Value) {
  FMaximum = Value;
  FAutomaticMaximum = false;
  Changed();
}

void TChartAxis::SetMinMax(Double AMin, Double AMax) {
  FMinimum = AMin;
  FMaximum = AMax;
  FAutomaticMinimum = false;
  FAutomaticMaximum = false;
  Changed();
}

void TChartAxis::SetIncrement(Double Value) {
  // NaN, infinity and negative values become 0, which AdjustRange takes as a step of its own
  // choosing.
  FIncrement = Value > 0 && std::isfinite(Value) ? Value : 0;
  Changed();
}

void TChartAxis::SetLabels(bool Value) {
  FLabels = Value;
  Changed();
}

void TChartAxis::SetDateTimeFormat(const AnsiString& Value) {
  FDateTimeFormat = Value;
  Changed();
}

std::vector<const TChartSeries*> TChartAxis::ActiveSeries() const {
  std::vector<const TChartSeries*> list;
  for (Integer i = 0; i < FChart->SeriesCount(); ++i) {
    const TChartSeries* s = FChart->Series(i);
    if (s->Active() && (FHorizontal ? s->GetHorizAxis() : s->GetVertAxis()) == this) list.push_back(s);
  }
  return list;
}

bool TChartAxis::IsShown() const {
  if (!FVisible) return false;
  if (!ActiveSeries().empty()) return true;
  if (FOtherSide) return false;
  // Only the opposite axis' series count, not its visibility: a hidden right axis with active
  // series still keeps an unused left axis off.
  const TChartAxis* other = FHorizontal ? FChart->TopAxis() : FChart->RightAxis();
  return other->ActiveSeries().empty();
}

// Returns false with Min and Max untouched when no series has points with finite extents.
bool TChartAxis::DataExtent(Double& Min, Double& Max) const {
  bool any = false;
  for (const TChartSeries* s : ActiveSeries()) {
    if (s->Count() == 0) continue;
    Double lo = 0, hi = 0;
    s->ValueExtent(FHorizontal, lo, hi);
    if (!std::isfinite(lo) || !std::isfinite(hi)) continue;
    Min = any ? std::min(Min, lo) : lo;
    Max = any ? std::max(Max, hi) : hi;
    any = true;
  }
  return any;
}

std::vector<const TChartSeries*> TChartAxis::LabelSources() const {
  std::vector<const TChartSeries*> list;
  if (!FHorizontal) return list;
  for (const TChartSeries* s : ActiveSeries()) {
    for (Integer j = 0; j < s->Count(); ++j) {
      if (s->XLabel(j).empty()) continue;
      list.push_back(s);
      break;
    }
  }
  return list;
}

AnsiString TChartAxis::FormatValue(Double Value) const {
  if (!FDateTimeFormat.empty()) return FormatDateTime(FDateTimeFormat, Value);
  return FormatFloat("#,##0.###", Value);
}

void TChartAxis::AdjustRange(TCanvas* Canvas, Integer Length, Double Scale) {
  Double lo = 0, hi = 1;
  const bool any = DataExtent(lo, hi);
  Double min = FAutomaticMinimum ? (any ? lo : 0.0) : FMinimum;
  Double max = FAutomaticMaximum ? (any ? hi : 1.0) : FMaximum;
  // One end that is not finite discards both, even if the other is fixed.
  if (!std::isfinite(min) || !std::isfinite(max)) {
    min = 0;
    max = 1;
  }
  if (max < min) {
    // Two fixed ends given the wrong way round draw as meant; an automatic end gives way to a fixed one.
    if (!FAutomaticMinimum && !FAutomaticMaximum) {
      std::swap(min, max);
    } else if (FAutomaticMaximum) {
      max = min;
    } else {
      min = max;
    }
  }
  // The divisions by the span need two different ends. Automatic ends around 10 become 9 and 11, a
  // fixed end stays while the automatic one moves, and two fixed ends at 5 give 5 to 6.
  if (max == min) {
    if (FAutomaticMinimum) min -= 1;
    if (FAutomaticMaximum) max += 1;
    if (max == min) max = min + 1;
  }

  FItems.clear();
  Canvas->SetFont(FLabelsFont.get());
  const std::vector<const TChartSeries*> sources = LabelSources();
  if (!sources.empty()) {
    // Labelled points: the axis spans them as they are and labels each one, in the order of their X; where
    // points of two series stand at one X, the earlier series' label stands there.
    FCalcIncrement = 0;
    for (const TChartSeries* source : sources) {
      for (Integer j = 0; j < source->Count(); ++j) {
        const Double x = source->XValue(j);
        // The comparison is negated so that a NaN X is skipped too.
        if (source->XLabel(j).empty() || !(x >= min && x <= max)) continue;
        const bool taken = std::any_of(FItems.begin(), FItems.end(), [x](const TAxisItem& i) { return i.Value == x; });
        if (!taken) FItems.push_back({x, source->XLabel(j)});
      }
    }
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const TAxisItem& a, const TAxisItem& b) { return a.Value < b.Value; });
  } else {
    const Integer textHeight = Canvas->TextHeight("0");
    const Integer spacing =
        FHorizontal ? std::max(Canvas->TextWidth(FormatValue(min)), Canvas->TextWidth(FormatValue(max))) +
                          static_cast<Integer>(std::lround(8 * Scale))
                    : textHeight + textHeight / 2;
    const Double fit = std::max<Integer>(1, Length / std::max<Integer>(1, spacing));
    // With Length 250 and spacing 21, fit is 11: a range of 0 to 100 gives 9.09 and so step 10,
    // while a fixed increment of 1 doubles to 16.
    Double step = FIncrement > 0 ? FIncrement : RoundStep((max - min) / fit);
    while ((max - min) / step > fit + kEps) step *= 2;
    // Only automatic ends widen: at step 5, 13.5 to 21.5 becomes 10 to 25. The tolerance keeps an
    // end already on a step from gaining another one.
    if (FAutomaticMinimum) min = std::floor(min / step + kEps) * step;
    if (FAutomaticMaximum) max = std::ceil(max / step - kEps) * step;
    FCalcIncrement = step;
    // A fixed minimum may lie off the steps: from 1 at step 5 the first label is 5.
    const Double first = std::ceil(min / step - kEps) * step;
    for (int k = 0; k < kMaxItems; ++k) {
      // Multiplying instead of adding up keeps rounding errors from accumulating along the axis.
      Double v = first + k * step;
      if (v > max + step * kEps) break;
      if (std::fabs(v) < step * kEps) v = 0;
      FItems.push_back({v, FormatValue(v)});
    }
  }
  // Automatic ends are found anew next time because their flags stay set; fixed ends given in
  // reverse are stored swapped.
  FMinimum = min;
  FMaximum = max;
}

void TChartAxis::SetPositions(Integer MinimumPos, Integer MaximumPos) {
  FMinimumPos = MinimumPos;
  FMaximumPos = MaximumPos;
}

Integer TChartAxis::CalcPosValue(Double Value) const {
  // Also covers an axis not yet drawn, whose ends are both 0.
  if (FMaximum == FMinimum) return FMinimumPos;
  // Works in either direction: with 10 at row 200 and 25 at row 50, 20 gives 200 + 10 * -150 / 15
  // = 100.
  const Double p = FMinimumPos + (Value - FMinimum) * (FMaximumPos - FMinimumPos) / (FMaximum - FMinimum);
  // Far-off values (and NaN) stay representable: well outside any canvas.
  constexpr Double kFar = 1e6;
  // NaN fails this comparison and lands on the low side, so lround gets only values it can
  // represent.
  if (!(p > -kFar)) return static_cast<Integer>(-kFar);
  if (!(p < kFar)) return static_cast<Integer>(kFar);
  return static_cast<Integer>(std::lround(p));
}
